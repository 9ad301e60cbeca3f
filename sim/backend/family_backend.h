#pragma once
// A local stand-in for the family backend: plain HTTP on 127.0.0.1, port chosen at run time,
// with an in-memory set of accounts. JSON bodies; failures are 4xx with {"reason": "..."}.
//
// Under the REST root "/api/v1" (header "Auth" with the bare log-in token, except log-in and
// registration; an unknown token gets 401 {"reason": "Unauthorised"}):
//   POST   /account/register?game_name=     sign-up record -> the account record; a known
//                                           address 400 "An account already exists for this username."
//   POST   /account/login?game_name=        {"username", "password"} -> the account record; 400
//                                           "The username incorrect.", "The password is
//                                           incorrect." or "Temporary account. The user has not
//                                           registered in the app."
// The account paths below want "user_id" to name the token's own account (else 403 "Forbidden").
//   GET    /account/info?user_id=&game_name= the account record
//   POST   /account/info?user_id=           a full update (named brushes, target time,
//                                           agreements) -> the account record; only
//                                           "target_duration" -> {"response": "success"};
//                                           only the agreements -> the account record
//   GET    /account/profiles?user_id=       {"profiles": [{"name", "profile_ids"}]}
//   POST   /account/profiles/<name>?user_id= {"previous_names", "profile_ids", "age"}: renames,
//                                           creates or links brush ids -> the profile list
//   DELETE /account/profiles/<name>?user_id= -> the remaining profile list
//   POST   /account/current_ondavi_id       {"ondavi_id", "ondavi_name"} -> the same record
//   GET    /account/current_ondavi_id       the account's current brush
// On the bare host, without log-in:
//   POST   /passwordreset   {"login_email"} -> {"response": "success"} for a known address
//   POST   /device          {"device_id"} -> {"response": "device exists"} for a known device
//   POST   /heartbeat       {"email", "game", "os_version", "game_version", "device_id"}
//   POST   /update          {"login_email", "ondavi_id": [...]}
// Reports, rewards, recommendations, campaigns, flags and extras (under the REST root, with "Auth"):
//   POST   /recommendations/given       {"recommendations": [...]} -> {"response": "success"}
//   GET    /report/summary/week/<n>, /report/durations/week/<n>, /report/frequencies/month/<n>,
//          /report/surfaces/<week|month>/<n>   the report a test set for that path and "profile"
//                                       ("user_id" naming the token's account); 404 "No report"
//   GET    /rewards/statement?user_id=  the account's reward statement
//   POST   /rewards/redeem?user_id=&redeem_method=&redeem_email= -> {"response": "success"} and
//                                       the available points move to "requested"; 400 "Unknown
//                                       redeem method", "No points to redeem", "An e-mail is
//                                       needed for paypal" or "Not enough points for paypal"
//   GET    /campaigns                   {"campaigns": [{"end", "name", "start"}]}
//   POST   /account/flags?flag=         {"user_id", "user_email", "flag"}; a non-empty flag is
//                                       added to the account's -> {"flags": [...]}
//   GET    /data/featured_game          {"featured_game", "week", "year"}; 404 when none is set
//   GET    /data/puzzle_pics            a bare array of {"n_pieces", "name", "season_end",
//                                       "season_start"}; with "pic_name" the picture's bytes
//                                       (404 "Picture not found")
//   GET    /data/puzzle_reward          "Bonus recorded" (text); each one counted
//   GET    /data/solvane                {"total": n}
// Game data (under the REST root, with "Auth"; "user_id" naming the token's account, "game_id" given):
//   POST   /data/scores?user_id=&game_id=  a bare array of score sets {"display_name", "age",
//                                       "target_duration", "scores_data"}: each kept for the
//                                       game by its display_name (a later one replaces it)
//                                       -> the account's sets of that game, as GET answers them
//   GET    /data/scores?user_id=[&profile_name=]&game_id=  a bare array of the account's sets
//                                       of that game (of that display_name with profile_name),
//                                       in the order first posted, each with the account's
//                                       target time as "target_duration" and, when the account
//                                       has a profile of that name, its age as "age"
//                                       (a later AccountRoute of either takes its place)
// Everything is recorded by the underlying ScriptedHttpServer, where a test also scripts
// answers and faults; later paths join through Route and AccountRoute.

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/backend/scripted_http_server.h"

namespace sim {

struct FamilyBrush {
  std::string ondaviId;
  std::string name;
  std::string colour;  // as stored: hexadecimal RRGGBB or RRGGBBAA without "#", or ""
};

struct FamilyProfile {
  std::string name;
  std::vector<std::string> profileIds;
  int age = 0;
};

struct FamilyRedeemOption {
  std::string name;
  float amount = 0;
  std::string currency;
};

struct FamilyRewards {
  int earned = 0;
  int requested = 0;
  int received = 0;
  int available = 0;
  int minimumPointsForPaypal = 0;
  std::vector<FamilyRedeemOption> options;
};

// A redemption that the backend took.
struct FamilyRedemption {
  std::string userId;
  std::string method;  // "ondavi" or "paypal"
  std::string email;   // "" for ondavi
  int points = 0;
};

struct FamilyCampaign {
  std::string name;
  std::string start;  // date texts as the backend writes them
  std::string end;
};

struct FamilyPuzzle {
  int pieces = 0;
  std::string name;
  std::string seasonEnd;
  std::string seasonStart;
  std::string picture;  // the picture file's bytes
};

struct FamilyAccount {
  std::string token;   // issued by AddAccount when empty
  std::string userId;  // issued by AddAccount when empty
  std::string email;
  std::string password;
  std::string firstName;
  std::string lastName;
  bool temporary = false;
  bool confirmed = true;
  std::string agreedToTermsOn;  // "" or a date text such as "2024-05-06T07:08:09"
  std::string agreedToMarketingOn;
  int timesDeclinedMarketing = 0;
  int targetDuration = 120;
  std::string registrationStart;
  std::vector<FamilyBrush> brushes;
  std::vector<FamilyProfile> profiles;
  std::string currentOndaviId;  // "" when the account has no current brush
  std::string currentOndaviName;
  std::string deviceId;  // the phone it signed up from
  std::vector<std::string> flags;
  FamilyRewards rewards;
  // Score sets by game id, as posted (one per display_name, in the order first posted).
  std::map<std::string, std::vector<nlohmann::ordered_json>> scoreSets;
};

// What "/update" received.
struct FamilySerialUpload {
  std::string loginEmail;
  std::vector<std::string> ondaviIds;
};

class FamilyBackend {
 public:
  static constexpr const char* kRestRoot = "/api/v1";

  FamilyBackend();
  ~FamilyBackend();
  FamilyBackend(const FamilyBackend&) = delete;
  FamilyBackend& operator=(const FamilyBackend&) = delete;

  bool Start();
  void Stop();
  int Port() const;
  // "http://127.0.0.1:<port>" (for "/passwordreset", "/device", "/heartbeat", "/update").
  std::string HostURL() const;
  // HostURL() + "/api/v1".
  std::string ApiRoot() const;

  // Scripts, faults and the recording of every request.
  ScriptedHttpServer& Server();

  // Adds (or, for a known user id, replaces) an account; returns its token.
  std::string AddAccount(FamilyAccount account);
  std::optional<FamilyAccount> Account(const std::string& userId) const;
  std::optional<FamilyAccount> AccountByToken(const std::string& token) const;
  // Changes a stored account in place; false for an unknown user id.
  bool EditAccount(const std::string& userId, const std::function<void(FamilyAccount&)>& edit);
  // The account's token stops being accepted; a later log-in issues a new one.
  void RevokeToken(const std::string& userId);

  void AddKnownDevice(const std::string& deviceId);
  // Addresses asked for a password reset, in order (known or not).
  std::vector<std::string> PasswordResets() const;
  std::vector<nlohmann::json> Heartbeats() const;
  std::vector<FamilySerialUpload> SerialUploads() const;

  // The date text the backend writes for "now" (agreements, registrations).
  void SetNow(std::string dateText);

  // The report answered for `reportPath` (below the REST root, e.g. "/report/surfaces/month/2")
  // of an account, and of a profile ("" for the account's own reports without one).
  void SetReport(const std::string& userId, const std::string& reportPath, const std::string& profile,
                 nlohmann::ordered_json report);
  std::vector<nlohmann::json> RecommendationLogs() const;
  std::vector<FamilyRedemption> Redemptions() const;
  void SetCampaigns(std::vector<FamilyCampaign> campaigns);
  // The featured game; nothing set answers 404.
  void SetFeaturedGame(std::string game, int week, int year);
  void SetPuzzles(std::vector<FamilyPuzzle> puzzles);
  int PuzzleBonuses() const;
  void SetSolvaneTotal(int total);

  // The account record as the backend sends it.
  static nlohmann::ordered_json AccountRecord(const FamilyAccount& account);
  static nlohmann::ordered_json ProfileList(const FamilyAccount& account);

  // Adds a path. `path` is a pattern below the host ("/passwordreset") or, for AccountRoute,
  // below the REST root ("/data/scores"); AccountRoute checks the "Auth" token first and runs
  // `handler` on the token's account with the account store locked.
  void Route(std::string method, std::string path, RouteHandler handler);
  using AccountHandler =
      std::function<Answer(FamilyAccount& account, const RecordedRequest& request, const PathParams& params)>;
  void AccountRoute(std::string method, std::string apiPath, AccountHandler handler);

  // The failure answer of this backend: status with {"reason": reason}.
  static Answer Fail(int status, const std::string& reason);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
