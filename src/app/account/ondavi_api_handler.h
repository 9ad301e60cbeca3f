#pragma once
// OndaviAPIHandler: the client of the family backend (accounts, profiles, brushes, game data,
// and the device look-up and heartbeat of every edition), with the records it exchanges.
//
// Every request returns at once and runs as a main-thread task on the client's object,
// polled each frame; when it ends, the named method of the receiver object gets exactly one
// answer (only while the receiver exists and is active):
//   - the request's record (or array or list) for a 2xx status,
//   - an OndaviAPIHandler::responseFailJSON for a 4xx status, withheld when its reason
//     reports a rejected log-in token (then the authentication-failed alert is shown, and
//     dismissing it logs the user out),
//   - the int -1 when offline, for a 5xx status, for a transport error (the request ended
//     without a response), after more than `timeoutLimit` seconds of the shared request timer,
//     or for a 2xx body that does not read as its record,
//   - the int -2 for any other status, or nothing (a none value) without a status.
// Requests deviate where they say so.
//
// The shared timer is kept on purpose: each new request puts it back to 0, so it restarts the
// time-out of every request in flight.
//
//   UserAccount::apiConnect->RetrieveProfiles(account->user_id(), gameObject(), "ProfileInfoResponse");
//
// Main thread only.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/account/ondavi_report_records.h"
#include "app/games/game_data_model.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/colors.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/ui/date_time.h"

namespace platform::http {
class HttpClient;
struct Request;
struct Response;
}  // namespace platform::http

namespace app {

class OndaviAPIHandler : public platform::engine::Behaviour {
 public:
  using GameObject = platform::engine::GameObject;
  using Value = platform::engine::Value;
  using DateTime = platform::ui::DateTime;
  using TimeSpan = platform::ui::TimeSpan;

  // ---- records (JSON keys are the field names, in this order) ----

  // The failure record of a 4xx answer.
  struct responseFailJSON {
    std::string reason;
  };

  // A named brush as the backend sends it: colour as hexadecimal RRGGBB or RRGGBBAA, no "#".
  struct ondaviDataJSON {
    std::string ondavi_id;
    std::string name;
    std::string colour;
  };

  // The account record as the backend sends it (also the log-in and sign-up reply).
  struct AccountInfoJSON {
    std::string token;
    std::string user_id;
    std::string email;
    std::string first_name;
    std::string last_name;
    bool temporary = false;
    bool confirmed = false;
    std::string agreed_to_terms_on;
    std::string agreed_to_marketing_on;
    int times_declined_marketing = 0;
    int targed_duration = 0;  // the backend spells the key so
    std::string registration_start;
    std::vector<ondaviDataJSON> named_ondavis;
  };

  // The account record the app works with (UserAccount::accountInfo).
  struct AccountInfo {
    struct ondaviData {
      std::string ondavi_id;
      std::string name;
      Color colour;
    };
    std::string token;
    std::string user_id;
    std::string email;
    std::string first_name;
    std::string last_name;
    bool temporary = false;
    bool confirmed = false;
    DateTime agreed_to_terms_on;  // the minimum date when not given
    DateTime agreed_to_marketing_on;
    DateTime registration_start;
    int times_declined_marketing = 0;
    int targed_duration = 0;
    std::vector<ondaviData> named_ondavis;
  };

  // Body of the account update.
  struct AccountInfoUpdateJSON {
    bool has_agreed_to_terms = false;
    bool has_agreed_to_marketing = false;
    int target_duration = 0;
    std::vector<ondaviDataJSON> named_ondavis;
  };

  struct AccountTargetDurationJSON {
    int target_duration = 0;
  };

  // The profile-list reply.
  struct profileListJSON {
    struct profile {
      std::string name;
      std::vector<std::string> profile_ids;
    };
    std::vector<profile> profiles;
  };

  // A profile as callers get it.
  struct ProfileInfo {
    std::string name;
    std::vector<std::string> profile_ids;
    bool operator==(const ProfileInfo&) const = default;
  };

  // Body of a profile edit.
  struct editProfileJSON {
    std::vector<std::string> previous_names;
    std::vector<std::string> profile_ids;
    int age = 0;
  };

  // The account's current brush.
  struct UserOndavi {
    std::string ondavi_id;
    std::string ondavi_name;
  };

  struct RetrievePasswordJSON {
    std::string login_email;
  };

  // The backend's bare JSON arrays, read through a wrapper object {"array": [...]}.
  class JsonHelper {
   public:
    template <class T>
    struct Wrapper {
      std::vector<T> array;
    };
    // The elements of a bare JSON array; empty when the text is not one. Elements are read
    // with ReadRecord (below), fields that are missing or of another type keep their defaults.
    template <class T>
    static std::vector<T> getJsonArray(std::string_view json);
  };

  // Reports, rewards, recommendations, campaigns, flags and extras (ondavi_report_records.h).
  using RangeType = ondavi::RangeType;
  using RedemptionType = ondavi::RedemptionType;
  using RecommendationLogJSON = ondavi::RecommendationLogJSON;
  using weeklySummaryReportJSON = ondavi::weeklySummaryReportJSON;
  using WeekSummary = ondavi::WeekSummary;
  using weeklyBrushTimeReportJSON = ondavi::weeklyBrushTimeReportJSON;
  using weeklyBrushTimes = ondavi::weeklyBrushTimes;
  using monthlyBrushFrequencyReportJSON = ondavi::monthlyBrushFrequencyReportJSON;
  using MonthFrequencyReport = ondavi::MonthFrequencyReport;
  using surfaceCoverageReportJSON = ondavi::surfaceCoverageReportJSON;
  using surfaceCoverageReport = ondavi::surfaceCoverageReport;
  using rewardsDataJSON = ondavi::rewardsDataJSON;
  using RewardStatement = ondavi::RewardStatement;
  using RewardRedeemResult = ondavi::RewardRedeemResult;
  using campaignsResponseJSON = ondavi::campaignsResponseJSON;
  using campaignJSON = ondavi::campaignJSON;
  using campaignsResponse = ondavi::campaignsResponse;
  using campaign = ondavi::campaign;
  using flagJSON = ondavi::flagJSON;
  using userFlags = ondavi::userFlags;
  using FeaturedGameJSON = ondavi::FeaturedGameJSON;
  using JigsawPuzzlesJSON = ondavi::JigsawPuzzlesJSON;
  using Jigsaw = ondavi::Jigsaw;
  using SolvaneData = ondavi::SolvaneData;

  // ---- statics ----
  static inline OndaviAPIHandler* instance = nullptr;
  static constexpr float timeoutLimit = 15.0f;
  // Shared by every request: put back to 0 when one is sent, grown by the frame time at each poll.
  static inline float requestTimer = 0.0f;
  static inline const std::string offlineProfilePrefixGeneric = "Offline-";
  static inline const std::string offlineProfilePrefix = "offline-ov";
  static inline const std::string offlineProfilePrefixETB = "offline-ove";
  static inline const std::string cachedStringStatus = "STATUS";
  static constexpr char cachedChar2 = '2';
  static constexpr char cachedChar4 = '4';
  static constexpr char cachedChar5 = '5';
  // Text key of the alert shown for a rejected log-in token.
  static inline const std::string AuthenticationFailedKey = "_ServerResponse_Error_AuthenticationFailed";

  // The backend app id of each edition (indexed by AppStartHook::AppType).
  static inline const std::array<std::string, AppStartHook::AppTypeCount> ApiAppID{
      "Vellora", "VelloraLantern", "VelloraHarbor", "VelloraMosaic", "VelloraCarousel", "MiniGames", "GrownUpApp"};

  // The running edition's app id: the "game_name" query and OVCore.AppID.
  static std::string currentGameID();
  // timeoutLimit while online, else 0.
  static float maxRequestWait();

  // The HTTP client of every request (null: platform::http::HttpClient::Default()).
  static void SetHttpClient(std::shared_ptr<platform::http::HttpClient> client);
  static std::shared_ptr<platform::http::HttpClient> HttpClientInUse();
  // A reply or stored record as it may go to the console: the values of secret keys ("token",
  // "Auth", any "password") masked in JSON; other text as it stands.
  static std::string LoggableBody(const std::string& body);
  // Compact JSON text (ill-formed UTF-8 replaced).
  static std::string ToJsonTextOf(const nlohmann::ordered_json& j);

  // ---- answers ----
  // Delivers `resultValue` to `targetFunction` of `targetObject` while it exists and is
  // active; a failure record that reports a rejected token is withheld.
  static void SetMessage(const platform::engine::ObjectRef<GameObject>& targetObject,
                         const std::string& targetFunction, const Value& resultValue);
  // False when `fail` reports a rejected log-in token (the log-out alert is then shown).
  static bool CheckFailedResponse(const responseFailJSON& fail);
  void ShowServerSessionError();
  // Dismissal of the log-out alert: logs out and resets the app.
  void ServerSessionErrorResponse();
  // The answer for a status that is not 2xx: a failure record for '4' (an empty reason when
  // the body does not read), -1 for '5', -2 otherwise.
  static Value RequestFailCheck(const std::string& status, const std::string& jsonRes);

  // ---- conversions ----
  // "yyyy-MM-ddTHH:mm:ssK" with ':' and Western digits whatever the phone's culture: "Z" for a
  // universal date, the offset for a local one, nothing for a date without a kind.
  static std::string ConvertDateToISO8601(const DateTime& date);
  // "PT5M30S" as 5 minutes 30 seconds; "PT45S", "PT2M" too. Empty, "null" or unreadable: zero.
  static TimeSpan ConvertFromISO8601(const std::string& text);
  // Fixed positions of "yyyy-MM-ddTHH:mm:ss..." (anything after them ignored), no kind. A text
  // shorter than 19 characters, or one whose parts do not make a date, gives the minimum date.
  static DateTime ConvertDateFromString(const std::string& text);

  // The account record the app works with; when `data` is the own user's record it is also
  // kept as "AccountInfoBackup".
  static AccountInfo ConvertAccountInfoFromJSON(const AccountInfoJSON& data);

  // ---- account requests ----
  // GET /account/info?user_id=&game_name=; a failure for the own user answers the backup.
  void RetrieveAccountInfo(const std::string& user, GameObject* rObj, const std::string& rFunction);
  // POST /account/info?user_id= with the named brushes and the target time.
  void UpdateAccountInfo(const std::string& user, GameObject* rObj, const std::string& rFunction);
  // POST /account/info?user_id= with the target time; answers 0 for the backend's success
  // text, -1 otherwise, nothing after a transport error.
  void UpdateTargetDuration(const std::string& user, GameObject* rObj, const std::string& rFunction);
  // GET /account/profiles?user_id=: profile records in ONDAVIAPP and GROWNUPAPP, else names.
  void RetrieveProfileNames(const std::string& user, GameObject* rObj, const std::string& rFunction);
  // The same request, always answered with profile records.
  void RetrieveProfiles(const std::string& user, GameObject* rObj, const std::string& rFunction);
  // POST /account/profiles/<name>?user_id=: profile records in ONDAVIAPP, else names.
  void EditProfile(const std::string& user, const std::string& targetProfile,
                   const std::vector<std::string>& previousNames, int playerAge, GameObject* rObj,
                   const std::string& rFunction, bool idReplaceNames);
  // DELETE /account/profiles/<name>?user_id=; deleting the active profile clears it first.
  void DeleteProfile(const std::string& user, const std::string& targetProfile, GameObject* rObj,
                     const std::string& rFunction);
  // POST /account/current_ondavi_id: the record for a 2xx status, -1 for every other.
  void AddNewOndavi(const UserOndavi& ondaviData, GameObject* rObj, const std::string& rFunction);
  // GET /account/current_ondavi_id.
  void RetrieveLastOndavi(GameObject* rObj, const std::string& rFunction);
  // POST /passwordreset on the bare host with the saved e-mail; no "Auth", no time-out of its
  // own; answers 0 for the backend's success text, -1 otherwise, nothing after a transport error.
  void ResetPassword(const std::string& user, GameObject* rObj, const std::string& rFunction);

  // ---- reports, rewards and recommendations ----
  // Every query value and text path part is percent-encoded; numbers in paths are decimal.
  // POST /recommendations/given with the log as its body (`user` is not sent); any 2xx: 1.
  void LogRecommendationEvent(const std::string& user, const RecommendationLogJSON& loggedRecommendations,
                              GameObject* rObj, const std::string& rFunction);
  // GET /report/summary/week/<pastWeek>?user_id=&week_starts_on=Monday&include_offline=true&region=
  void RetrieveSummary(const std::string& user, GameObject* rObj, const std::string& rFunction, int pastWeek);
  // The three reports below wait without a time-out: neither the shared timer nor the HTTP
  // client's error is looked at, and a request that ends without a status answers nothing
  // (a none value). The HTTP layer's own request limit still ends a dead connection.
  // GET
  // /report/durations/week/<weeksBack>?user_id=&profile=&week_starts_on=Monday&include_offline=true&region=
  void RetrieveWeeklyBrushTimes(const std::string& user, const std::string& profile, int weeksBack,
                                GameObject* rObj, const std::string& rFunction);
  // GET /report/frequencies/month/<monthsBack>?user_id=&profile=&include_offline=true&region=
  void RetrieveFrequencyReport(const std::string& user, const std::string& profile, int monthsBack,
                               GameObject* rObj, const std::string& rFunction);
  // GET
  // /report/surfaces/<week|month>/<stepsBack>?user_id=&profile=&week_starts_on=Monday&include_offline=true&region=
  void RetrieveSurfaceAverages(const std::string& user, const std::string& profile, RangeType rType,
                               int stepsBack, GameObject* rObj, const std::string& rFunction);
  // GET /rewards/statement?user_id=
  void RetrieveRewardsSummary(const std::string& user, GameObject* rObj, const std::string& rFunction);
  // POST /rewards/redeem?user_id=&redeem_method=<ondavi|paypal>& (then "redeem_email=" for
  // PAYPAL), body one zero byte. Any status answers a RewardRedeemResult, successful exactly
  // for 2xx; a 4xx failure is only logged, so it never logs the user out.
  void RedeemRewards(const std::string& user, RedemptionType rMethod, const std::string& rMail,
                     GameObject* rObj, const std::string& rFunction);

  // ---- campaigns, flags and extras ----
  // The routines returned below are started by the caller on this client
  // (client->StartCoroutine(client->GetFeaturedGameGResult(obj, "Got"))).
  static constexpr float featuredGameLimit = 3.0f;    // seconds on the shared timer
  static constexpr float jigsawListLimit = 3.0f;      // seconds on the shared timer
  static constexpr float jigsawPictureLimit = 10.0f;  // seconds on the shared timer
  // GET /campaigns: campaignsResponse.
  void RetrieveCampaigns(GameObject* rObj, const std::string& rFunction);
  // The flag task for `campaign` and the own user id: 1 when the flags hold it (case
  // ignored), else 0.
  void PostCampaignFlag(const std::string& campaign, GameObject* rObj, const std::string& rFunction);
  // The flag task with an empty flag: the userFlags record.
  void CheckUserCampaignFlags(GameObject* rObj, const std::string& rFunction);
  // POST /account/flags?flag=<campaignFlag> with {"user_id", "user_email": "", "flag"}.
  platform::engine::Coroutine AccessCampaignFlags(GameObject* rObj, std::string rFunction, std::string user,
                                                  std::string campaignFlag);
  // GET /data/featured_game: FeaturedGameJSON; -1 after featuredGameLimit.
  platform::engine::Coroutine GetFeaturedGameGResult(GameObject* rObj, std::string rFunction);
  // GET /data/puzzle_pics (a bare array): JigsawPuzzlesJSON; -1 after jigsawListLimit.
  platform::engine::Coroutine GetAvailableJigsawsInformationResult(GameObject* rObj, std::string rFunction);
  // GET /data/puzzle_pics?pic_name=: the picture's bytes (std::vector<std::uint8_t>); -1
  // after jigsawPictureLimit.
  platform::engine::Coroutine GetJigsawsBytesResult(GameObject* rObj, std::string rFunction,
                                                    std::string jigsawNameReq);
  // GET /data/puzzle_reward with "Auth" only: the body text.
  platform::engine::Coroutine SendBonusFeatureCompletion(GameObject* rObj, std::string rFunction);
  // GET /data/solvane: the int total (`user` is not sent).
  void RetrieveSolvaneResult(const std::string& user, GameObject* rObj, const std::string& rFunction);

  // ---- game data (the scores endpoint) ----
  // A game record of any edition. The post sends each one as the running edition's record:
  // a record of another class is carried over through its JSON, keys of the same name kept.
  using GameRecord =
      std::variant<OVAPI_GameDataModel::Vellora, OVAPI_GameDataModel::VelloraLantern,
                   OVAPI_GameDataModel::VelloraHarbor, OVAPI_GameDataModel::VelloraMosaic,
                   OVAPI_GameDataModel::VelloraCarousel, OVAPI_GameDataModel::OndaviApp>;
  // The post of one record (an array of one).
  void PostSingleGameData(const std::string& user, const GameRecord& gameData, GameObject* rObj,
                          const std::string& rFunction);
  // Starts SendGameData on this client with the edition's app id.
  void PostAllGameData(const std::string& user, std::vector<GameRecord> gameDataArray, GameObject* rObj,
                       const std::string& rFunction);
  template <class Record>
  requires(!std::is_same_v<Record, GameRecord>) void PostAllGameData(const std::string& user,
                                                                      const std::vector<Record>& gameDataArray,
                                                                      GameObject* rObj,
                                                                      const std::string& rFunction) {
    PostAllGameData(user, std::vector<GameRecord>(gameDataArray.begin(), gameDataArray.end()), rObj, rFunction);
  }
  // POST /data/scores?user_id=&game_id= with GameDataBody. On a 2xx: the edition's score sets
  // (a std::vector of the edition's set class; names filled from display_name; the first
  // set's target_duration becomes the target brushing time when it is 120 or more), null in
  // GROWNUPAPP, -1 for a body that is not an array of sets.
  platform::engine::Coroutine SendGameData(GameObject* rObj, std::string rFunction, std::string user,
                                           std::vector<GameRecord> postData, std::string gameID);
  // Starts GetGameData on this client; `profile` may be empty.
  void RetrieveGameData(const std::string& user, GameObject* rObj, const std::string& rFunction,
                        const std::string& profile);
  // GET /data/scores?user_id=[&profile_name=]&game_id=. On a 2xx: ONDAVIAPP its sets (target
  // time as in the post, names as sent), VELLORA its sets as read, any other edition null.
  platform::engine::Coroutine GetGameData(GameObject* rObj, std::string rFunction, std::string user,
                                          std::string gameID, std::string profile);
  // "[ ", each record's score set of the running edition joined by " , ", then " ]"; each set
  // {display_name: the record's displayName, age: 0, target_duration: 0, scores_data}.
  // GROWNUPAPP has no score sets: "[  ]".
  static std::string GameDataBody(const std::vector<GameRecord>& records);

  // ---- request plumbing, for the other request groups of this client ----
  // How a finished request is turned into its answer.
  enum class AnswerRule {
    Standard,      // by status: 2xx read, 4xx failure, 5xx -1, other -2, none: nothing
    StatusOrFail,  // 2xx read, anything else -1 (no failure records)
    ExactSuccess,  // the body is exactly {"response": "success"}: 0, else -1; transport error: nothing
  };
  struct RequestSpec {
    std::string method = "GET";  // GET, POST or DELETE
    std::string url;
    std::string body;         // POST only
    bool withAuth = true;     // "Auth" with the bare log-in token
    bool timed = true;        // the shared time-out applies
    bool logTimeout = false;  // "SERVER REQUEST TIMEOUT" on a time-out
    // A limit of its own, in seconds on the shared timer, in place of maxRequestWait().
    std::optional<float> fixedLimit;
    // False (untimed requests only): the shared timer is neither reset nor advanced.
    bool usesSharedTimer = true;
    // False: a transport error counts as a reply without a status (noStatusAnswer).
    bool readsTransportError = true;
    bool withContentType = true;  // "Content-Type: application/json"
    bool logBody = true;          // the reply body to the console (non-production builds)
    AnswerRule rule = AnswerRule::Standard;
    // The answer of a finished reply without a status (nothing unless set).
    Value noStatusAnswer;
    // Reads a 2xx body; nullopt when it does not read (answered -1).
    std::function<std::optional<Value>(const std::string& body)> read2xx;
    // Optional: the answer for a finished status that is not 2xx (nullopt: the rule's answer).
    std::function<std::optional<Value>(long status, const std::string& body)> onOtherStatus;
    // Optional: runs on a 2xx answer right before it is delivered.
    std::function<void()> before2xxDelivery;
  };
  // Starts a request under the rules above (offline: -1 delivered at once).
  void Send(RequestSpec spec, GameObject* rObj, const std::string& rFunction);
  // The same request as a routine the caller starts (offline: -1 in its first step).
  platform::engine::Coroutine RequestTask(RequestSpec spec, GameObject* rObj, std::string rFunction);
  // The REST root followed by `path` and the query pairs, each value percent-encoded.
  static std::string RestURL(std::string_view path,
                             const std::vector<std::pair<std::string, std::string>>& query = {});
  // `text` as one path segment: everything but letters, digits and "-._~" percent-encoded, so
  // a profile name can never reach another path.
  static std::string PathSegment(std::string_view text);

  // Test support.
  static void ResetForTesting();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  platform::engine::Coroutine RunRequest(std::shared_ptr<RequestSpec> spec,
                                         platform::engine::ObjectRef<GameObject> receiver, std::string function);
};

// ---- JSON reading and writing of the records (lenient reading: unknown keys ignored, missing
// keys or keys of another type keep their defaults) ----
void ReadRecord(const nlohmann::json& j, OndaviAPIHandler::responseFailJSON& out);
void ReadRecord(const nlohmann::json& j, OndaviAPIHandler::ondaviDataJSON& out);
void ReadRecord(const nlohmann::json& j, OndaviAPIHandler::AccountInfoJSON& out);
void ReadRecord(const nlohmann::json& j, OndaviAPIHandler::profileListJSON::profile& out);
void ReadRecord(const nlohmann::json& j, OndaviAPIHandler::profileListJSON& out);
void ReadRecord(const nlohmann::json& j, OndaviAPIHandler::UserOndavi& out);
void ReadRecord(const nlohmann::json& j, std::string& out);
// The record read from a JSON object text; nullopt when the text is not a JSON object.
template <class T>
std::optional<T> ReadRecordText(std::string_view text);

nlohmann::ordered_json ToJson(const OndaviAPIHandler::ondaviDataJSON& r);
nlohmann::ordered_json ToJson(const OndaviAPIHandler::AccountInfoJSON& r);
nlohmann::ordered_json ToJson(const OndaviAPIHandler::AccountInfoUpdateJSON& r);
nlohmann::ordered_json ToJson(const OndaviAPIHandler::AccountTargetDurationJSON& r);
nlohmann::ordered_json ToJson(const OndaviAPIHandler::editProfileJSON& r);
nlohmann::ordered_json ToJson(const OndaviAPIHandler::UserOndavi& r);
nlohmann::ordered_json ToJson(const OndaviAPIHandler::RetrievePasswordJSON& r);
// Compact JSON text of a record, fields in declaration order.
template <class T>
std::string ToJsonText(const T& record) {
  return ToJson(record).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// An HTML colour "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA"; nullopt when it does not read.
std::optional<Color> ParseHtmlColour(std::string_view text);
// Eight upper-case hexadecimal digits, red, green, blue, alpha, without "#".
std::string ColourToHex8(const Color& colour);

template <class T>
std::optional<T> ReadRecordText(std::string_view text) {
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  T out{};
  ReadRecord(j, out);
  return out;
}

template <class T>
std::vector<T> OndaviAPIHandler::JsonHelper::getJsonArray(std::string_view json) {
  std::string wrapped = "{ \"array\": ";
  wrapped.append(json);
  wrapped += "}";
  nlohmann::json j = nlohmann::json::parse(wrapped, nullptr, false);
  Wrapper<T> wrapper;
  if (j.is_discarded() || !j.is_object() || !j.contains("array") || !j["array"].is_array()) return {};
  for (const auto& e : j["array"]) {
    T item{};
    ReadRecord(e, item);
    wrapper.array.push_back(std::move(item));
  }
  return wrapper.array;
}

}  // namespace app
