#pragma once
// OV_AdultAPIHandler: the client of the grown-up backend (REST with JSON bodies) of the
// GROWNUPAPP edition: registration, log-in, password reset, the user record and its updates,
// the phone's push details, and the dental-insurance requests with the claim invoice upload.
//
// Every request operation has the shape Name(returnObject, returnFunction, arguments...): it
// starts one main-thread task on the client's object and returns. The task sends one HTTP
// request, looks at it once per frame and hands exactly one answer to returnFunction on
// returnObject (only while that object exists and is active in the hierarchy):
//   int -1   no answer in time, no connection, a server error (5xx), no status at all, or a
//            2xx body that does not read as the request's record; also the default
//   int -2   an unexpected status (not 2xx, 4xx or 5xx) under the status-first rule
//   int 1    device information stored
//   a record of the request (UserInfoResponseJSON, UserEligibility, ...), or a text
//   UnauthorizedErrorJSON for 400, 401, 403, 409, 410; HTTPValidationErrorJSON for 422;
//   the body text for any other 4xx.
// A refusal whose detail names the log-in token ("could not validate API token") never
// reaches the receiver: the client shows the authentication-failed alert, and its dismissal
// logs the user out (AppStartHook::LogoutAndReset).
//
// All requests share one timer (requestTimer): each start sets it to 0 and every request in
// flight adds the frame time at each of its looks; a request whose look finds the timer past
// maxRequestWait() (15 s online, 0 offline) answers -1. The first look happens inside the
// operation call, so without a connection the answer arrives before the call returns.
//
// The account model adds the client in GROWNUPAPP and keeps it in UserAccount::apiConnect_OVA.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/account/ov_adult_brush_records.h"
#include "app/account/ov_adult_records.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/http/http_types.h"
#include "platform/ui/date_time.h"

namespace platform::http {
class HttpClient;
class RequestHandle;
}  // namespace platform::http

namespace app {

class OV_AdultAPIHandler : public platform::engine::Behaviour {
 public:
  using GameObject = platform::engine::GameObject;
  using Value = platform::engine::Value;

  // ---- records ----
  using UnauthorizedErrorJSON = ovadult::UnauthorizedErrorJSON;
  using HTTPValidationErrorJSON = ovadult::HTTPValidationErrorJSON;
  using RegistrationRequestJSON = ovadult::RegistrationRequestJSON;
  using LoginRequestJSON = ovadult::LoginRequestJSON;
  using UserInfoResponseJSON = ovadult::UserInfoResponseJSON;
  using Profile = ovadult::Profile;
  using PasswordResetResponse = ovadult::PasswordResetResponse;
  using UserUpdate = ovadult::UserUpdate;
  using NameUpdate = ovadult::NameUpdate;
  using TimerUpdate = ovadult::TimerUpdate;
  using DeviceInfo = ovadult::DeviceInfo;
  using loginData = ovadult::loginData;
  using loginResponseJSON = ovadult::loginResponseJSON;
  using UserEligibility = ovadult::UserEligibility;
  using CreateCustomerRequest = ovadult::CreateCustomerRequest;
  using CreateCustomerResponse = ovadult::CreateCustomerResponse;
  using ClaimRequest = ovadult::ClaimRequest;
  using ClaimResponse = ovadult::ClaimResponse;
  using InsuranceClaimReceiptData = ovadult::InsuranceClaimReceiptData;
  using ClaimDocumentResponse = ovadult::ClaimDocumentResponse;
  using RgbaImage = ovadult::RgbaImage;
  // Brushing and game data (ov_adult_brush_records.h).
  using BrushDataResponseJSON = ovadult::BrushDataResponseJSON;
  using BrushDataResponse = ovadult::BrushDataResponse;
  using Recommendation = ovadult::Recommendation;
  using RecommendationsResponse = ovadult::RecommendationsResponse;
  using BrushStreakInfoJSON = ovadult::BrushStreakInfoJSON;
  using BrushStreakInfo = ovadult::BrushStreakInfo;
  using BenchmarkStats = ovadult::BenchmarkStats;
  using BenchmarkResponse = ovadult::BenchmarkResponse;
  using PointsBalance = ovadult::PointsBalance;
  using DateRange = ovadult::DateRange;
  using BrushDataRequestJSON = ovadult::BrushDataRequestJSON;
  using BrushReportResponseJSON = ovadult::BrushReportResponseJSON;
  using BrushReport = ovadult::BrushReport;
  using quizQuestionResponse = ovadult::quizQuestionResponse;
  using BrushReminderInfo = ovadult::BrushReminderInfo;

  // Reader of the lists the backend answers as a bare JSON array.
  struct JsonHelper {
    template <class T>
    struct Wrapper {
      std::vector<T> array;
    };
    // The text wrapped as { "array": <json>} and read element by element (an element that is
    // not an object reads as a default record); nullopt when it is not a JSON array.
    template <class T>
    static std::optional<std::vector<T>> getJsonArray(std::string_view json);
  };

  // ---- statics ----
  // The REST root: an https address ending in "/api/v1" (AccountAddresses::GrownUpApiRoot).
  static std::string apiRoot();
  static inline OV_AdultAPIHandler* instance = nullptr;
  static inline float requestTimer = 0.0f;
  static inline float timeoutLimit = 15.0f;
  static inline const std::string nullString = "null";
  static inline const std::string responseCode_validationError = "422";
  static inline const std::string response_badRequest = "400";
  static inline const std::string response_unauthorized = "401";
  static inline const std::string response_forbidden = "403";
  static inline const std::string response_conflict = "409";
  static inline const std::string response_gone = "410";
  static inline const std::string header_auth = "Authorization";
  // Texts the backend sends in "detail" or in a validation entry.
  static inline const std::string servererror = "internal server error";
  static inline const std::string unauthorized_error_invalidToken = "could not validate API token";
  static inline const std::string unauthorized_error_userExists = "user already exists with email:";
  static inline const std::string unauthorized_error_userOrPasswordIncorrect =
      "username and password incorrect";
  static inline const std::string unauthorized_error_userNotFound = "no user with that email";
  static inline const std::string unauthorized_error_passwordIncorrect = "password incorrect";
  static inline const std::string unauthorized_error_miscLoginError = "undocumented login error";
  static inline const std::string unauthorized_error_notEnoughPointsToClaim =
      "doesn't have enough points to make a claim";
  static inline const std::string unauthorized_error_notEligibleForQuillant = "is not eligible for Quillant";
  static inline const std::string unauthorized_error_IBAN_invalid = "invalid IBAN";
  static inline const std::string unauthorized_error_IBAN_wrongCountry =
      "IBAN must be for a bank account in one of";
  static inline const std::string unauthorized_error_BIC_invalid = "invalid BIC";
  static inline const std::string unauthorized_error_BIC_wrongCountry =
      "BIC must be for a bank account in one of";
  static inline const std::string unauthorized_error_fillingsAlreadyClaimed =
      "white_fillings already claimed this year";
  static inline const std::string unauthorized_error_prophylaxisAlreadyClaimed =
      "prophylaxis already claimed this year";
  // Seconds the invoice upload waits for its answer once its body has gone.
  static inline float invoiceAnswerLimit = 60.0f;

  // The HTTP client of the requests; null means HttpClient::Default().
  static void SetHttpClient(std::shared_ptr<platform::http::HttpClient> client);

  // ---- instance constants ----
  const std::string cachedStringStatus = "STATUS";
  const char cachedChar2 = '2';
  const char cachedChar4 = '4';
  const char cachedChar5 = '5';

  OV_AdultAPIHandler() = default;
  ~OV_AdultAPIHandler() override;
  OV_AdultAPIHandler(const OV_AdultAPIHandler&) = delete;
  OV_AdultAPIHandler& operator=(const OV_AdultAPIHandler&) = delete;

  // ---- shared members ----
  // timeoutLimit while the phone has a connection, else 0.
  static float maxRequestWait();
  // "Content-Type: application/json", and "Authorization: Bearer <token>" once a log-in
  // e-mail is saved.
  static platform::http::Headers GetBaseRequestHeaders();
  // The answer for a request that failed or did not answer 2xx (see the top); the token
  // failure is the bool false.
  Value CheckResponseError(const platform::http::Response& request) const;
  // Delivers one answer: the token failure shows the authentication-failed alert instead.
  void SetMessage(const platform::engine::ObjectRef<GameObject>& targetObject,
                  const std::string& targetFunction, const Value& resultValue);
  void ShowServerSessionError();
  void ServerSessionErrorResponse();
  void CustomStart();

  // ---- dates ----
  // 19 characters or more: the fixed positions of "yyyy-MM-ddTHH:mm:ss" (anything after them
  // ignored, no zone); shorter texts are read as invariant (ISO) dates. A text that gives no
  // valid date gives 0001-01-01 00:00:00.
  static platform::ui::DateTime ConvertDateFromString(std::string_view text);
  // "yyyy-MM-ddTHH:mm:ssK" in the invariant form.
  static std::string ConvertDateToISO8601(const platform::ui::DateTime& date);
  // "PT<minutes>M<seconds>S"; any other form, "" and "null" give zero.
  static platform::ui::TimeSpan ConvertFromISO8601(std::string_view text);

  // ---- account requests ----
  void RegisterNewUser(GameObject* returnObject, const std::string& returnFunction,
                       const RegistrationRequestJSON& data);
  void LoginUser(GameObject* returnObject, const std::string& returnFunction, const LoginRequestJSON& data);
  void ResetPassword(GameObject* returnObject, const std::string& returnFunction, const std::string& email);
  void GetUserInfo(GameObject* returnObject, const std::string& returnFunction);
  void UpdateUserInfo(GameObject* returnObject, const std::string& returnFunction,
                      const UserUpdate& updateData);
  void UpdateAccountName(GameObject* returnObject, const std::string& returnFunction,
                         const NameUpdate& updateData);
  void UpdateBrushingTimer(GameObject* returnObject, const std::string& returnFunction,
                           const TimerUpdate& updateData);
  void UpdateDeviceInfo(GameObject* returnObject, const std::string& returnFunction,
                        const DeviceInfo& deviceInfo);

  // ---- insurance requests ----
  void GetInsuranceStatus(GameObject* returnObject, const std::string& returnFunction);
  void GetInsurancePolicyDetails(GameObject* returnObject, const std::string& returnFunction);
  void CreateInsurancePolicy(GameObject* returnObject, const std::string& returnFunction,
                             const CreateCustomerRequest& newInsuranceCustomer);
  void SendInsuranceClaimForm(GameObject* returnObject, const std::string& returnFunction,
                              const ClaimRequest& userClaimData);
  void SendInsuranceClaimInvoice(GameObject* returnObject, const std::string& returnFunction,
                                 const InsuranceClaimReceiptData& userClaimData);

  // ---- brushing and game data requests ----
  // Texts put into a query (game name, language, category) are percent-encoded.
  // GET /brush_data/?target_user_id=&n=: an array of BrushDataResponse (newest as answered).
  void GetBrushData(GameObject* returnObject, const std::string& returnFunction, int sessionAmount);
  // GET /brush_data/recommendations: an array of Recommendation; offline -1 at once, unsent.
  void GetUserRecommendations(GameObject* returnObject, const std::string& returnFunction);
  // GET /brush_data/streak: BrushStreakInfo.
  void GetBrushStreakData(GameObject* returnObject, const std::string& returnFunction);
  // GET /brush_data/benchmarks: BenchmarkResponse.
  void GetBenchmarkData(GameObject* returnObject, const std::string& returnFunction);
  // GET /brush_data/rewards (the user id, else the last user record's): PointsBalance,
  // error-first.
  void GetRewardStatus(GameObject* returnObject, const std::string& returnFunction);
  // POST /brush_data/report with the four date ranges: BrushReport.
  void GetBrushDataReport(GameObject* returnObject, const std::string& returnFunction,
                          const BrushDataRequestJSON& requestDates);
  // GET /game_data/quiz/questions?n=&language=&category=: an array of quizQuestionResponse.
  void GetQuizQuestions(GameObject* returnObject, const std::string& returnFunction, int questionAmount,
                        const std::string& language, const std::string& category);
  // The game-data stores; routines the caller starts on this client
  // (client->StartCoroutine(client->RetrieveGameData(page, "Got", "laser"))). Each wait also
  // ends (-1) on an error of the HTTP layer.
  // GET /game_data/?target_user_id=&game_name=: the body text for 2xx, -1 for anything else
  // (a refused token too, which does not log out here).
  platform::engine::Coroutine RetrieveGameData(GameObject* rObj, std::string rFunction, std::string gameName);
  // POST /game_data/?target_user_id=&game_name= with `JsonStr`: "" for 2xx.
  platform::engine::Coroutine SendGameData(GameObject* rObj, std::string rFunction, std::string gameName,
                                           std::string JsonStr);
  // GET /game_data/shared: the body text.
  platform::engine::Coroutine RetrieveCurrencyData(GameObject* rObj, std::string rFunction);
  // POST /game_data/currency with `JsonStr`: the body text.
  platform::engine::Coroutine SendCurrencyData(GameObject* rObj, std::string rFunction, std::string JsonStr);

  // ---- how a request is read (shared with the other request groups of this client) ----
  enum class AnswerRule { ErrorFirst, StatusFirst, TextOnly };
  // What a 2xx body becomes (-1 when it does not read).
  using TwoHundredAnswer = std::function<Value(const std::string& body)>;
  struct RequestSpec {
    platform::http::Method method = platform::http::Method::Get;
    std::string path;  // below apiRoot, with its query
    bool hasBody = false;
    std::vector<std::uint8_t> body;
    AnswerRule rule = AnswerRule::StatusFirst;
    TwoHundredAnswer on2xx;
    // The wait also ends (-1) when the HTTP layer reports an error before the request reads
    // as complete.
    bool waitEndsOnErrorText = false;
    // Console lines (non-production builds): the URL, and the answer text of 2xx answers.
    bool logUrl = true;
    bool log2xxAnswer = false;
  };
  // Starts the task of one request on this client.
  void StartRequest(GameObject* returnObject, const std::string& returnFunction, RequestSpec spec);

  // The user id of a request: UserAccount::user_id, and with `fallback` the id of the last
  // user record when that is empty. Percent-encoded for the query.
  static std::string QueryUserId(bool fallback);

  // Test support: the statics back to their start values.
  static void ResetForTesting();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static inline std::shared_ptr<platform::http::HttpClient> http_;
  platform::engine::Coroutine RunRequest(platform::engine::ObjectRef<GameObject> target, std::string function,
                                         RequestSpec spec);
  platform::engine::Coroutine UploadInsuranceClaimDocs(platform::engine::ObjectRef<GameObject> target,
                                                       std::string function, InsuranceClaimReceiptData data);
  // The answer of a completed request under its rule.
  Value Classify(const platform::http::Response& response, const RequestSpec& spec) const;
  Value ClassifyInvoice(const platform::http::Response& response) const;
  static std::shared_ptr<platform::http::HttpClient> Http();
};

template <class T>
std::optional<std::vector<T>> OV_AdultAPIHandler::JsonHelper::getJsonArray(std::string_view json) {
  std::string wrapped = "{ \"array\": " + std::string(json) + "}";
  nlohmann::json j = nlohmann::json::parse(wrapped, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto list = j.find("array");
  if (list == j.end() || !list->is_array()) return std::nullopt;
  Wrapper<T> w;
  for (const auto& e : *list) {
    T item{};
    ovadult::FromJson(e, item);
    w.array.push_back(std::move(item));
  }
  return w.array;
}

}  // namespace app
