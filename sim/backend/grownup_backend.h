#pragma once
// A local stand-in for the grown-up backend: plain HTTP on 127.0.0.1, port chosen at run
// time, with in-memory users and their dental insurance. JSON bodies; refusals are
// {"detail": "..."}, invalid bodies and queries 422 {"detail": [{"loc", "msg", "type"}]}.
//
// Under the REST root "/api/v1":
//   POST /user/register                 {"email", "password", "first_name", "family_name",
//                                       "language", "country"} -> the user record; a known
//                                       address 409 "user already exists with email: <address>"
//   POST /user/login/json               {"email", "password"} -> the user record with a new
//                                       token; 401 "no user with that email", "password
//                                       incorrect", or "username and password incorrect" (both blank)
//   POST /user/reset_password?email=    -> {"email", "sent_reset_email"}
// With "Authorization: Bearer <token>" (else 401 "could not validate API token") and a
// "target_user_id" naming the token's own user (else 403):
//   GET  /user/                         the user record
//   POST /user/                         any of "target_duration" (every profile), "email",
//                                       "first_name", "family_name", "DOB", "language"
//   POST /user/device                   {"device_model", "device_id", "device_os", "firebase_token"}
//   GET  /insurance/eligibility         the eligibility record
//   GET  /insurance/customer/           the insurance customer, 404 when there is none
//   POST /insurance/customer/           {"first_name", "family_name", "email", "DOB", "country"}
//   POST /insurance/claim/?policy_id=   the claim form -> the claim with its "claim_id"
//   POST /insurance/claim/doc           multipart parts "file", "file_name", "file_type",
//                                       "claim_id" -> {"claim_id", "file_id", "file_name", "file_type"}
//   GET  /brush_data/?n=                the user's last n sessions (bare array, oldest first);
//                                       n missing or not a number 422
//   GET  /brush_data/recommendations    the recommendations a test set (bare array)
//   GET  /brush_data/streak             the streak a test set, 404 when none
//   GET  /brush_data/benchmarks         the benchmark a test set, 404 when none
//   GET  /brush_data/rewards            {"points", "euros"}
//   POST /brush_data/report             {"coverage", "durations", "frequencies", "pressure"},
//                                       each {"start_date", "end_date"}, both given (else 422) -> the
//                                       report a test set, 404 when none
//   GET  /game_data/quiz/questions?n=&language=&category=  the first n questions of that
//                                       language and category (bare array)
//   GET  /game_data/?game_name=         the text stored for the user and game, 404 when none
//   POST /game_data/?game_name=         a JSON body (else 422) stored for the user and game: 201, no body
//   GET  /game_data/shared              the user's currency text ("{}" when none)
//   POST /game_data/currency            a JSON body (else 422) stored as the user's currency,
//                                       answered back
// Everything is recorded by the underlying ScriptedHttpServer, where a test also scripts
// answers and faults.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/backend/scripted_http_server.h"

namespace sim {

struct GrownUpProfile {
  std::string name;
  int targetDuration = 120;
};

struct GrownUpUser {
  std::string id;  // issued by AddUser when empty
  std::string email;
  std::string password;
  std::string firstName;
  std::string familyName;
  bool confirmed = true;
  std::string registeredAt;
  std::string dob;  // "DOB"
  std::string language = "en";
  std::string country = "DE";
  std::string confirmedAt;
  std::vector<GrownUpProfile> profiles;
};

// What the eligibility answer says besides whether the user is insured (that follows from
// the user having an insurance customer).
struct GrownUpEligibility {
  bool fullyRegistered = true;
  bool registered = true;
  bool subscribed = false;
  std::string oldEnough = "true";
  std::string residenceEligible = "true";
  std::string eligible = "true";
};

struct InsuranceCustomer {
  std::string qlCustomerId;
  std::string subscriptionId;
  std::string policyId;
};

struct InsuranceClaim {
  std::string claimId;
  std::string userId;
  std::string policyId;
  nlohmann::json form;  // the claim form as received
};

struct ClaimDocument {
  std::string claimId;
  std::string fileId;
  std::string fileName;     // the "file_name" field
  std::string fileType;     // the "file_type" field
  std::string uploadName;   // file name of the "file" part
  std::string contentType;  // content type of the "file" part
  std::string bytes;
};

struct GrownUpDevice {
  std::string userId;
  nlohmann::json info;
};

struct GrownUpReset {
  std::string email;
  bool known = false;
};

class GrownUpBackend {
 public:
  static constexpr const char* kRestRoot = "/api/v1";

  GrownUpBackend();
  ~GrownUpBackend();
  GrownUpBackend(const GrownUpBackend&) = delete;
  GrownUpBackend& operator=(const GrownUpBackend&) = delete;

  bool Start();
  void Stop();
  int Port() const;
  // "http://127.0.0.1:<port>/api/v1".
  std::string ApiRoot() const;

  // Scripts, faults and the recording of every request.
  ScriptedHttpServer& Server();

  // Adds (or, for a known id, replaces) a user; returns a token that logs it in.
  std::string AddUser(GrownUpUser user);
  std::optional<GrownUpUser> User(const std::string& id) const;
  std::optional<GrownUpUser> UserByEmail(const std::string& email) const;
  bool EditUser(const std::string& id, const std::function<void(GrownUpUser&)>& edit);
  // Every token of the user stops being accepted.
  void RevokeTokens(const std::string& id);

  void SetEligibility(const std::string& userId, GrownUpEligibility eligibility);
  void SetCustomer(const std::string& userId, InsuranceCustomer customer);
  std::optional<InsuranceCustomer> Customer(const std::string& userId) const;
  std::vector<InsuranceClaim> Claims() const;
  std::vector<ClaimDocument> ClaimDocuments() const;
  std::vector<GrownUpDevice> Devices() const;
  std::vector<GrownUpReset> PasswordResets() const;

  // The date text the backend writes for "now" (registrations, claims).
  void SetNow(std::string dateText);

  // Brushing data a test sets per user: JSON bodies in the backend's own form.
  void AddBrushSessions(const std::string& userId, std::vector<nlohmann::ordered_json> sessions);
  void SetRecommendations(const std::string& userId, nlohmann::ordered_json list);
  void SetStreak(const std::string& userId, nlohmann::ordered_json streak);
  void SetBenchmark(const std::string& userId, nlohmann::ordered_json benchmark);
  void SetPoints(const std::string& userId, int points, float euros);
  void SetBrushReport(const std::string& userId, nlohmann::ordered_json report);
  // Quiz questions, each with its "category" and "language".
  void AddQuizQuestions(std::vector<nlohmann::ordered_json> questions);
  // The stores of "/game_data/".
  std::optional<std::string> GameData(const std::string& userId, const std::string& gameName) const;
  void SetGameData(const std::string& userId, const std::string& gameName, std::string text);
  std::optional<std::string> CurrencyData(const std::string& userId) const;

  // Adds a path below the REST root. UserRoute checks the bearer token and the
  // "target_user_id" first and runs `handler` on that user with the store locked.
  void Route(std::string method, std::string apiPath, RouteHandler handler);
  using UserHandler =
      std::function<Answer(GrownUpUser& user, const RecordedRequest& request, const PathParams& params)>;
  void UserRoute(std::string method, std::string apiPath, UserHandler handler);

  // The refusal answer of this backend: status with {"detail": detail}.
  static Answer Detail(int status, const std::string& detail);
  // 422 with one entry: {"loc": ["body" or "query", field], "msg", "type"}.
  static Answer Invalid(const std::string& where, const std::string& field, const std::string& msg,
                        const std::string& type);
  static nlohmann::ordered_json UserRecord(const GrownUpUser& user, const std::string& token);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
