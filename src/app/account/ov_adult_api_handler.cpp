/*
 * Sends the account and insurance requests of the grown-up backend and turns their answers into
 * messages for a game object. An operation fills a RequestSpec for StartRequest; the RunRequest
 * coroutine sends it, looks at it once per frame against the shared requestTimer, has Classify
 * turn the response into a Value and delivers that through SetMessage. The invoice upload has its
 * own coroutine and classifier but shares the timer and SetMessage. User id, policy id and token
 * are read while a request is being built, so the account has to hold them before the operation is
 * called.
 */
#include "app/account/ov_adult_api_handler.h"

#include <cctype>
#include <chrono>
#include <utility>

#include "app/account/account_addresses.h"
#include "app/account/ov_adult_account_facts.h"
#include "app/account/start_login.h"
#include "app/account/user_account.h"
#include "app/games/chronos.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "device/core/ov_debug.h"
#include "platform/engine/engine.h"
#include "platform/http/http_client.h"
#include "platform/render/renderer.h"
#include "platform/text/json.h"
#include "platform/text/text.h"
#include "platform/text/url.h"
#include "platform/ui/culture.h"

namespace app {

using Ondavi::OVDebug;
using platform::engine::Coroutine;
using platform::engine::GameObject;
using platform::engine::ObjectRef;
using platform::engine::Value;
using platform::http::Method;
using platform::http::Response;
using platform::ui::DateTime;
using platform::ui::TimeSpan;

namespace {

// The status code as text ("" for a response without a status).
std::string StatusCode(const Response& r) { return r.status_code > 0 ? std::to_string(r.status_code) : ""; }

// Copies the bytes of the text without a terminating zero, so the body length is exactly that of
// the JSON.
std::vector<std::uint8_t> JsonBody(const ovadult::ojson& j) {
  std::string text = platform::text::DumpJson(j);
  return {text.begin(), text.end()};
}

// The user record of a 2xx answer; with `setTarget`, the first profile's target brushing time
// becomes the game's (a time below the game's minimum, or none, leaves it as it is).
OV_AdultAPIHandler::TwoHundredAnswer UserRecordAnswer(bool setTarget) {
  // Runs inside Classify, before SetMessage looks at the receiver: the game's brushing time
  // changes even when the receiver has gone by then.
  return [setTarget](const std::string& body) -> Value {
    auto record = ovadult::ReadRecord<ovadult::UserInfoResponseJSON>(body);
    if (!record) return -1;
    // The empty check has to stay ahead of front(), which is undefined on an empty list. The
    // target is read here, before the record is moved into the answer below.
    if (setTarget && !record->profiles.empty() &&
        record->profiles.front().target_duration >= Chronos::DEFAULT_PLAY_TIME)
      Chronos::Relativify(record->profiles.front().target_duration);
    return Value::Record(std::move(*record));
  };
}

template <class T>
OV_AdultAPIHandler::TwoHundredAnswer RecordAnswer() {
  // Has no side effect besides reading the body. The receiver gets the record as type T, so
  // changing T at a call also changes what its receiver must unpack.
  return [](const std::string& body) -> Value {
    auto record = ovadult::ReadRecord<T>(body);
    if (!record) return -1;
    return Value::Record(std::move(*record));
  };
}

// Signs and spaces fail, and so does an empty text, which the loop alone would let through. The
// cast is needed because isdigit is undefined for a negative char.
bool AllDigits(std::string_view s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return !s.empty();
}

// Relies on AllDigits having passed and does not check for overflow; the callers here hand over
// four digits at most. "2024" builds up as 2, 20, 202, 2024.
int Number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

// ---- lifecycle ----

OV_AdultAPIHandler::~OV_AdultAPIHandler() {
  // Repeats OnDestroy, so that neither static is left pointing at a freed client. The comparison
  // with this keeps an old client from clearing the pointers of the one that replaced it.
  if (instance == this) instance = nullptr;
  if (UserAccount::apiConnect_OVA == this) UserAccount::apiConnect_OVA = nullptr;
}

void OV_AdultAPIHandler::OnDestroy() {
  if (instance == this) instance = nullptr;
  if (UserAccount::apiConnect_OVA == this) UserAccount::apiConnect_OVA = nullptr;
}

void OV_AdultAPIHandler::Awake() {
  // The name must equal the one ShowServerSessionError hands to the alert; otherwise dismissing
  // the alert would not reach the log-out.
  RegisterMessage("ServerSessionErrorResponse", [this](const Value&) { ServerSessionErrorResponse(); });
  // Under forceReset a new client takes over even though an older one is still registered.
  if (instance == nullptr || AppStartHook::forceReset) {
    instance = this;
    return;
  }
  // CustomStart may have made this object the instance before Awake ran; in that case it stays.
  // Any other late client removes itself.
  if (instance != this) {
    OVDebug::LogError("Duplicate " + gameObject()->Name());
    platform::engine::Destroy(this);
  }
}

void OV_AdultAPIHandler::CustomStart() { instance = this; }

// Repeats the header's start values by hand, so a default changed there has to be changed here as
// well. Clearing http_ sends later requests through HttpClient::Default() again.
void OV_AdultAPIHandler::ResetForTesting() {
  instance = nullptr;
  requestTimer = 0.0f;
  timeoutLimit = 15.0f;
  invoiceAnswerLimit = 60.0f;
  http_.reset();
}

std::string OV_AdultAPIHandler::apiRoot() { return AccountAddresses::GrownUpApiRoot(); }

void OV_AdultAPIHandler::SetHttpClient(std::shared_ptr<platform::http::HttpClient> client) {
  http_ = std::move(client);
}

// Asked at each send, so a client set by SetHttpClient serves the requests sent afterwards and
// leaves those in flight on their old one.
std::shared_ptr<platform::http::HttpClient> OV_AdultAPIHandler::Http() {
  return http_ ? http_ : platform::http::HttpClient::Default();
}

// ---- shared members ----

float OV_AdultAPIHandler::maxRequestWait() {
  // RunRequest asks again at every look, so a connection lost in the middle of a wait drops the
  // limit to 0 and ends that request with -1 at its next look.
  return AppStartHook::internetConnection() ? timeoutLimit : 0.0f;
}

platform::http::Headers OV_AdultAPIHandler::GetBaseRequestHeaders() {
  platform::http::Headers headers;
  headers.Add("Content-Type", "application/json");
  // The header set is built anew for each request, so it carries the token of that moment, not one
  // from an earlier log-in.
  if (StartLogin::UserLoggedIn()) headers.Add(header_auth, "Bearer " + adultfacts::Token());
  return headers;
}

// The encoding keeps a character such as '&' in an id from ending the parameter. With no id to be
// found the result is empty and the request still goes out with an empty target_user_id.
std::string OV_AdultAPIHandler::QueryUserId(bool fallback) {
  std::string id = adultfacts::UserId();
  if (id.empty() && fallback) id = adultfacts::LastUserRecordId();
  return platform::text::PercentEncode(id);
}

Value OV_AdultAPIHandler::CheckResponseError(const Response& request) const {
  const std::string code = StatusCode(request);
  const std::string body = request.Text();
  // The emptiness test comes first because code[0] is read next. Of the statuses outside 4xx, 503
  // gives -1 and 302 gives -2.
  if (code.empty() || code[0] != cachedChar4) return !code.empty() && code[0] == cachedChar5 ? -1 : -2;
  OVDebug::Log(ovadult::RedactedForLog(body));
  if (code == response_badRequest || code == response_unauthorized || code == response_forbidden ||
      code == response_conflict || code == response_gone) {
    // Starts as a default record and stays one when the body does not read, so a 401 with an HTML
    // page still reaches the receiver as an UnauthorizedErrorJSON.
    UnauthorizedErrorJSON record;
    if (auto read = ovadult::ReadRecord<UnauthorizedErrorJSON>(body)) record = std::move(*read);
    // A refusal of a registration quotes the typed address, which may hold "token"
    // ("tokenfan@x.de"); only other refusals that name the token are a failed log-in.
    bool quotesAddress = record.detail.rfind(unauthorized_error_userExists, 0) == 0;
    // The bool false is a signal to SetMessage, not an answer. "could not validate API token"
    // takes this way; "password incorrect" goes on as a record. The search is case-sensitive.
    if (!quotesAddress && record.detail.find("token") != std::string::npos) return false;
    return Value::Record(std::move(record));
  }
  if (code == responseCode_validationError) {
    HTTPValidationErrorJSON record;
    if (auto read = ovadult::ReadRecord<HTTPValidationErrorJSON>(body)) record = std::move(*read);
    // Only the first entry is logged, while the receiver gets the whole list.
    if (!record.detail.empty()) OVDebug::Log(record.detail.front().msg);
    return Value::Record(std::move(record));
  }
  return body;
}

void OV_AdultAPIHandler::SetMessage(const ObjectRef<GameObject>& targetObject,
                                    const std::string& targetFunction, const Value& resultValue) {
  // Tested before the receiver is looked up, so a refused token raises the alert even when the
  // object that asked is gone. A classifier must therefore not return false for anything else.
  if (const bool* flag = resultValue.TryAs<bool>(); flag && !*flag) {
    (instance ? instance : this)->ShowServerSessionError();
    return;
  }
  // Resolved at delivery, not at the start of the request: a receiver destroyed or switched off
  // during the wait simply gets no message.
  GameObject* target = targetObject.Get();
  if (target && target->ActiveInHierarchy()) target->SendMessage(targetFunction, resultValue);
}

void OV_AdultAPIHandler::ShowServerSessionError() {
  // The alert is given this client's own game object as receiver, and the handler registered in
  // Awake picks up its answer.
  GlobalUIController::ShowErrorMessage(
      gameObject(), "ServerSessionErrorResponse",
      OVCommonLocalizationDataFile::GetLocalization("_ServerResponse_Error_AuthenticationFailed"), "");
}

void OV_AdultAPIHandler::ServerSessionErrorResponse() { AppStartHook::LogoutAndReset(); }

// ---- one request ----

void OV_AdultAPIHandler::StartRequest(GameObject* returnObject, const std::string& returnFunction,
                                      RequestSpec spec) {
  // The raw pointer becomes an ObjectRef before the first wait, because the receiver can be
  // destroyed while the request is in flight.
  StartCoroutine(RunRequest(ObjectRef<GameObject>(returnObject), returnFunction, std::move(spec)));
}

// The parameters are taken by value so that they live in the coroutine frame. References would
// dangle once the operation that started the task has returned.
Coroutine OV_AdultAPIHandler::RunRequest(ObjectRef<GameObject> target, std::string function,
                                         RequestSpec spec) {
  platform::http::Request rq;
  rq.method = spec.method;
  rq.url = apiRoot() + spec.path;
  rq.headers = GetBaseRequestHeaders();
  if (spec.hasBody) {
    rq.body_kind = platform::http::BodyKind::Raw;
    rq.raw = spec.body;
    rq.content_type = "application/json";
  }
  if (spec.logUrl) OVDebug::Log(rq.url);
  platform::http::RequestPtr handle = Http()->Send(std::move(rq));
  requestTimer = 0.0f;
  // The poll of the frame of the send only counts that frame: the request is looked at from
  // the next frame on, like every wait of the engine, so that an answer the HTTP worker has
  // already taken in (a fast server) is never delivered inside the call that sent it.
  for (bool sendFrame = true;; sendFrame = false) {
    // Completion is tested before the time limit, so an answer that arrives in the very frame in
    // which the limit runs out is still delivered.
    if (!sendFrame && handle->IsDone()) break;
    // The HTTP layer reports an error only together with completion; the check stays for the
    // requests whose wait is specified to end on one.
    if (!sendFrame && spec.waitEndsOnErrorText && !handle->Result().error.empty()) {
      SetMessage(target, function, -1);
      co_return;
    }
    // The timer is shared: with two requests waiting at 0.02 s per frame it gains 0.04 s a frame,
    // and 15 s are used up after about 7.5 s.
    requestTimer += platform::engine::Time::DeltaTime();
    const float limit = maxRequestWait();
    // The second test is needed offline: in a frame with a delta of 0 the timer is 0 and not
    // greater than a limit of 0, so the first test alone would keep waiting.
    if (requestTimer > limit || limit <= 0.0f) {
      SetMessage(target, function, -1);
      co_return;
    }
    platform::engine::NextFrame next;
    co_await next;
  }
  // Every path through this coroutine makes a single SetMessage call; a new early exit has to make
  // its own, or the receiver waits for an answer that does not come.
  Value answer = Classify(handle->Result(), spec);
  SetMessage(target, function, answer);
}

Value OV_AdultAPIHandler::Classify(const Response& response, const RequestSpec& spec) const {
  const std::string code = StatusCode(response);
  if (code.empty()) return -1;  // no status line: nothing answered
  OVDebug::Log(response.status_line);
  OVDebug::Log(code);
  const bool ok = code[0] == cachedChar2;
  // Kept as a lambda so that on2xx, which may change the brushing time, runs only for a 2xx answer
  // that the rule accepts.
  auto twoHundred = [&]() -> Value {
    const std::string body = response.Text();
    if (spec.log2xxAnswer) OVDebug::Log(ovadult::RedactedForLog(body));
    // Without an on2xx function the receiver gets the body text as it came.
    return spec.on2xx ? spec.on2xx(body) : Value(body);
  };
  switch (spec.rule) {
    case AnswerRule::ErrorFirst:
      // An error text from the HTTP layer outranks the status here. Without one, a status other
      // than 2xx gives plain -1, so a refusal becomes a record under this rule only when the layer
      // reports an error with it.
      if (!response.error.empty()) return CheckResponseError(response);
      return ok ? twoHundred() : Value(-1);
    case AnswerRule::StatusFirst:
      // Ignores the error text: a 409 is read as a refusal whether or not the HTTP layer reported
      // an error.
      return ok ? twoHundred() : CheckResponseError(response);
    case AnswerRule::TextOnly:
      // Skips CheckResponseError, so a 401 gives -1 and cannot raise the authentication alert.
      return ok ? Value(response.Text()) : Value(-1);
  }
  return -1;
}

// ---- account requests ----

void OV_AdultAPIHandler::RegisterNewUser(GameObject* returnObject, const std::string& returnFunction,
                                         const RegistrationRequestJSON& data) {
  RequestSpec spec;
  spec.method = Method::Post;
  spec.path = "/user/register";
  spec.hasBody = true;
  spec.body = JsonBody(ovadult::ToJson(data));
  spec.rule = AnswerRule::ErrorFirst;
  // Passes false, so a registration leaves the game's brushing time alone, while the log-in below
  // passes true and takes it over from the first profile.
  spec.on2xx = UserRecordAnswer(false);
  StartRequest(returnObject, returnFunction, std::move(spec));
}

void OV_AdultAPIHandler::LoginUser(GameObject* returnObject, const std::string& returnFunction,
                                   const LoginRequestJSON& data) {
  RequestSpec spec;
  spec.method = Method::Post;
  spec.path = "/user/login/json";
  spec.hasBody = true;
  spec.body = JsonBody(ovadult::ToJson(data));
  spec.rule = AnswerRule::ErrorFirst;
  spec.on2xx = UserRecordAnswer(true);
  StartRequest(returnObject, returnFunction, std::move(spec));
}

void OV_AdultAPIHandler::ResetPassword(GameObject* returnObject, const std::string& returnFunction,
                                       const std::string& email) {
  RequestSpec spec;
  spec.method = Method::Post;
  // Encoded because an address may hold characters with a meaning in a query, such as '+' or '&'.
  spec.path = "/user/reset_password?email=" + platform::text::PercentEncode(email);
  // The address travels in the query; the body is one zero byte.
  spec.hasBody = true;
  spec.body = {0};
  spec.rule = AnswerRule::ErrorFirst;
  spec.on2xx = RecordAnswer<PasswordResetResponse>();
  spec.log2xxAnswer = true;
  StartRequest(returnObject, returnFunction, std::move(spec));
}

void OV_AdultAPIHandler::GetUserInfo(GameObject* returnObject, const std::string& returnFunction) {
  // Answers before anything is sent. The operations that go straight to StartRequest hand their
  // request to the HTTP client first and give up at the first look.
  if (!AppStartHook::internetConnection()) {
    SetMessage(ObjectRef<GameObject>(returnObject), returnFunction, -1);
    return;
  }
  RequestSpec spec;
  // The method stays at the Get that RequestSpec starts with, and no body is set.
  spec.path = "/user/?target_user_id=" + QueryUserId(false);
  spec.rule = AnswerRule::StatusFirst;
  spec.on2xx = UserRecordAnswer(true);
  StartRequest(returnObject, returnFunction, std::move(spec));
}

namespace {
// Shared by the three user updates, which post to the same path and differ just in the fields
// ToJson writes. The answer is a whole user record, so even a change of name can set the game's
// brushing time anew.
OV_AdultAPIHandler::RequestSpec UserUpdateSpec(const ovadult::ojson& body) {
  OV_AdultAPIHandler::RequestSpec spec;
  spec.method = Method::Post;
  spec.path = "/user/?target_user_id=" + OV_AdultAPIHandler::QueryUserId(false);
  spec.hasBody = true;
  spec.body = JsonBody(body);
  spec.rule = OV_AdultAPIHandler::AnswerRule::ErrorFirst;
  spec.on2xx = UserRecordAnswer(true);
  OVDebug::Log(ovadult::RedactedForLog(platform::text::DumpJson(body)));
  return spec;
}
}  // namespace

void OV_AdultAPIHandler::UpdateUserInfo(GameObject* returnObject, const std::string& returnFunction,
                                        const UserUpdate& updateData) {
  StartRequest(returnObject, returnFunction, UserUpdateSpec(ovadult::ToJson(updateData)));
}

void OV_AdultAPIHandler::UpdateAccountName(GameObject* returnObject, const std::string& returnFunction,
                                           const NameUpdate& updateData) {
  StartRequest(returnObject, returnFunction, UserUpdateSpec(ovadult::ToJson(updateData)));
}

void OV_AdultAPIHandler::UpdateBrushingTimer(GameObject* returnObject, const std::string& returnFunction,
                                             const TimerUpdate& updateData) {
  StartRequest(returnObject, returnFunction, UserUpdateSpec(ovadult::ToJson(updateData)));
}

void OV_AdultAPIHandler::UpdateDeviceInfo(GameObject* returnObject, const std::string& returnFunction,
                                          const DeviceInfo& deviceInfo) {
  RequestSpec spec;
  spec.method = Method::Post;
  spec.path = "/user/device?target_user_id=" + QueryUserId(false);
  spec.hasBody = true;
  const ovadult::ojson body = ovadult::ToJson(deviceInfo);
  spec.body = JsonBody(body);
  OVDebug::Log(ovadult::RedactedForLog(platform::text::DumpJson(body)));
  spec.rule = AnswerRule::ErrorFirst;
  // The answer body is not read; 1 stands for success and cannot be taken for the failure values
  // -1 and -2.
  spec.on2xx = [](const std::string&) -> Value { return 1; };
  spec.log2xxAnswer = true;
  StartRequest(returnObject, returnFunction, std::move(spec));
}

// ---- insurance requests ----

void OV_AdultAPIHandler::GetInsuranceStatus(GameObject* returnObject, const std::string& returnFunction) {
  RequestSpec spec;
  // The insurance requests pass true: with an empty user id on the account they use the id of the
  // last user record, which the account requests do not.
  spec.path = "/insurance/eligibility?target_user_id=" + QueryUserId(true);
  spec.rule = AnswerRule::ErrorFirst;
  spec.on2xx = RecordAnswer<UserEligibility>();
  spec.log2xxAnswer = true;
  StartRequest(returnObject, returnFunction, std::move(spec));
}

void OV_AdultAPIHandler::GetInsurancePolicyDetails(GameObject* returnObject,
                                                   const std::string& returnFunction) {
  RequestSpec spec;
  spec.path = "/insurance/customer/?target_user_id=" + QueryUserId(true);
  // Under this rule a refusal reaches the receiver in detail, for instance a 404 as its body text,
  // where the error-first rule could reduce it to -1.
  spec.rule = AnswerRule::StatusFirst;
  spec.on2xx = RecordAnswer<CreateCustomerResponse>();
  spec.log2xxAnswer = true;
  StartRequest(returnObject, returnFunction, std::move(spec));
}

void OV_AdultAPIHandler::CreateInsurancePolicy(GameObject* returnObject, const std::string& returnFunction,
                                               const CreateCustomerRequest& newInsuranceCustomer) {
  RequestSpec spec;
  spec.method = Method::Post;
  // Same path as GetInsurancePolicyDetails, told apart by the method. Both answer with a
  // CreateCustomerResponse, so one receiver can handle either.
  spec.path = "/insurance/customer/?target_user_id=" + QueryUserId(true);
  spec.hasBody = true;
  spec.body = JsonBody(ovadult::ToJson(newInsuranceCustomer));
  spec.rule = AnswerRule::StatusFirst;
  spec.on2xx = RecordAnswer<CreateCustomerResponse>();
  spec.log2xxAnswer = true;
  StartRequest(returnObject, returnFunction, std::move(spec));
}

void OV_AdultAPIHandler::SendInsuranceClaimForm(GameObject* returnObject, const std::string& returnFunction,
                                                const ClaimRequest& userClaimData) {
  RequestSpec spec;
  spec.method = Method::Post;
  // Both values are encoded separately, after which the '&' between them is the only separator.
  // Without a policy the parameter is sent empty.
  spec.path = "/insurance/claim/?policy_id=" + platform::text::PercentEncode(adultfacts::PolicyId()) +
              "&target_user_id=" + QueryUserId(true);
  spec.hasBody = true;
  spec.body = JsonBody(ovadult::ToJson(userClaimData));
  spec.rule = AnswerRule::ErrorFirst;
  spec.on2xx = RecordAnswer<ClaimResponse>();
  spec.log2xxAnswer = true;
  StartRequest(returnObject, returnFunction, std::move(spec));
}

void OV_AdultAPIHandler::SendInsuranceClaimInvoice(GameObject* returnObject,
                                                   const std::string& returnFunction,
                                                   const InsuranceClaimReceiptData& userClaimData) {
  // The claim data, image included, is copied into the coroutine, so the caller may drop its own
  // copy as soon as this returns.
  StartCoroutine(
      UploadInsuranceClaimDocs(ObjectRef<GameObject>(returnObject), returnFunction, userClaimData));
}

// Does not go through RunRequest because its time limit starts elsewhere: first the body is sent
// without a limit from this coroutine, then the answer is awaited for up to invoiceAnswerLimit
// seconds.
Coroutine OV_AdultAPIHandler::UploadInsuranceClaimDocs(ObjectRef<GameObject> target, std::string function,
                                                       InsuranceClaimReceiptData data) {
  using platform::http::FilePart;
  const std::string url = apiRoot() + "/insurance/claim/doc?target_user_id=" + QueryUserId(true);
  const std::string token = adultfacts::Token();

  const RgbaImage& image = data.receiptImage;
  std::vector<std::uint8_t> png;
  // Four bytes per pixel: an image of 100 by 50 needs exactly 20000 bytes, and any other size
  // leaves png empty. Both sides are tested for being positive first, since a negative one would
  // turn huge in the cast; casting before multiplying avoids an int overflow.
  if (image.width > 0 && image.height > 0 &&
      image.pixels.size() ==
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    png = platform::render::EncodePng(image.pixels.data(), image.width, image.height);
  if (png.empty()) {
    // Nothing that could be sent as a picture: refused here instead of posting an empty file.
    OVDebug::LogError("The invoice image could not be encoded; nothing was uploaded.");
    SetMessage(target, function, -1);
    co_return;
  }

  // The empty file name and content type set these text parts apart from the "file" part, which
  // has both.
  auto field = [](const char* name, const std::string& text) {
    return FilePart{name, "", "", std::vector<std::uint8_t>(text.begin(), text.end())};
  };
  platform::http::Request rq = platform::http::Request::PostMultipart(
      url, {},
      {FilePart{"file", "file.png", "image/png", std::move(png)}, field("file_name", data.file_name),
       field("file_type", data.file_type), field("claim_id", data.claim_id)});
  // GetBaseRequestHeaders is not used here, as its JSON content type would not fit a multipart
  // body; the token is therefore added by hand.
  rq.headers.Add(header_auth, "Bearer " + token);
  // The HTTP layer's time-out counts from the send and ends a stalled transfer. It is
  // lengthened by the answer wait below, which counts only once the body has gone: at the
  // layer's usual limit alone it would end every upload that took any time before that wait
  // had run out.
  rq.timeout = platform::http::kDefaultTimeout +
               std::chrono::milliseconds(static_cast<long long>(invoiceAnswerLimit * 1000.0f));
  OVDebug::Log(url);
  platform::http::RequestPtr handle = Http()->Send(std::move(rq));

  // The transfer of the body has no limit of its own here (the HTTP layer's time-out ends a
  // stalled one); the answer is awaited on the shared timer from then on. The request is
  // looked at from the next frame on, never inside the call that sent it.
  do {
    platform::engine::NextFrame next;
    co_await next;
  } while (!handle->IsUploadDone());
  // Set to 0 only now, so the time the upload took is not counted against the wait for the answer.
  requestTimer = 0.0f;
  for (;;) {
    if (handle->IsDone()) break;
    requestTimer += platform::engine::Time::DeltaTime();
    // Compared with invoiceAnswerLimit instead of maxRequestWait(), so going offline does not cut
    // this wait to 0.
    if (requestTimer > invoiceAnswerLimit) {
      SetMessage(target, function, -1);
      co_return;
    }
    platform::engine::NextFrame next;
    co_await next;
  }
  Value answer = ClassifyInvoice(handle->Result());
  SetMessage(target, function, answer);
}

// Goes by the status alone, without an AnswerRule, and has no path that returns false, so
// SetMessage cannot raise the log-out alert for an upload.
Value OV_AdultAPIHandler::ClassifyInvoice(const Response& response) const {
  std::string headers;
  for (const auto& [name, value] : response.headers.Entries()) headers += name + ": " + value + "\n";
  OVDebug::Log(headers);
  const std::string code = StatusCode(response);
  const std::string body = response.Text();
  if (code.empty()) return -1;
  if (code[0] == cachedChar2) {
    OVDebug::Log("Form upload complete!");
    OVDebug::Log(ovadult::RedactedForLog(body));
    auto record = ovadult::ReadRecord<ClaimDocumentResponse>(body);
    if (!record) return -1;
    return Value::Record(std::move(*record));
  }
  if (code[0] == cachedChar4) {
    OVDebug::Log(ovadult::RedactedForLog(body));
    if (code == response_unauthorized) {
      // Delivered as it is, also when it names the token: this upload never logs out.
      UnauthorizedErrorJSON record;
      if (auto read = ovadult::ReadRecord<UnauthorizedErrorJSON>(body)) record = std::move(*read);
      return Value::Record(std::move(record));
    }
    if (code == responseCode_validationError) {
      HTTPValidationErrorJSON record;
      if (auto read = ovadult::ReadRecord<HTTPValidationErrorJSON>(body)) record = std::move(*read);
      return Value::Record(std::move(record));
    }
    // Other 4xx statuses, 403 and 409 among them, give the HTTP layer's error text here, whereas
    // CheckResponseError would give a record or the body.
    return response.error;
  }
  // Covers 5xx and also 3xx, for which CheckResponseError answers -2.
  return -1;
}

// ---- dates ----

DateTime OV_AdultAPIHandler::ConvertDateFromString(std::string_view text) {
  if (text.empty()) return DateTime();
  // The length is counted in UTF-16 units but the fields are cut by bytes, so the byte count is
  // checked as well; substr throws when its start lies past the end.
  if (platform::text::Utf16Length(text) >= 19) {
    if (text.size() < 19) return DateTime();
    auto part = [&](std::size_t at, std::size_t n) { return text.substr(at, n); };
    // "2024-03-05T07:08:09.123Z" gives 2024, 03, 05, 07, 08, 09. The separators between the fields
    // are not looked at.
    const std::string_view fields[] = {part(0, 4),  part(5, 2),  part(8, 2),
                                       part(11, 2), part(14, 2), part(17, 2)};
    for (std::string_view f : fields)
      if (!AllDigits(f)) return DateTime();
    // Digits alone do not make a date: a month of 13 passes the test above, so the result of
    // Create still has to be checked.
    auto made = DateTime::Create(Number(fields[0]), Number(fields[1]), Number(fields[2]), Number(fields[3]),
                                 Number(fields[4]), Number(fields[5]));
    return made ? *made : DateTime();
  }
  // Dates from the backend are never in the phone's culture.
  auto parsed = DateTime::Parse(text, platform::ui::CultureInfo::InvariantCulture());
  return parsed ? *parsed : DateTime();
}

std::string OV_AdultAPIHandler::ConvertDateToISO8601(const DateTime& date) {
  // The invariant culture keeps the phone's language settings out of the text.
  return date.ToString("yyyy-MM-ddTHH:mm:ssK", platform::ui::CultureInfo::InvariantCulture());
}

// "PT2M30S" loses "PT" and "S", leaving "2M30", which splits into 2 and 30 and gives 150 seconds.
// "PT45S" leaves "45", a single part, and so gives zero.
TimeSpan OV_AdultAPIHandler::ConvertFromISO8601(std::string_view text) {
  if (text.empty() || text == nullString) return TimeSpan();
  std::string rest(text);
  for (std::string_view cut : {std::string_view("PT"), std::string_view("S")}) {
    // Searches again after each cut, so every occurrence goes, not just a leading "PT" or a final
    // "S".
    for (auto at = rest.find(cut); at != std::string::npos; at = rest.find(cut)) rest.erase(at, cut.size());
  }
  auto parts = platform::text::Split(rest, 'M');
  if (parts.size() < 2) return TimeSpan();
  const auto& culture = platform::ui::CultureInfo::InvariantCulture();
  auto minutes = culture.ParseInt(parts[0]);
  auto seconds = culture.ParseInt(parts[1]);
  // The upper bounds keep the sum below in range: 1,000,000 minutes and 1,000,000 seconds make
  // 61,000,000, which fits a 32-bit int.
  if (!minutes || !seconds || *minutes < 0 || *seconds < 0 || *minutes > 1'000'000 || *seconds > 1'000'000)
    return TimeSpan();
  return TimeSpan::FromSeconds(static_cast<double>(*minutes * 60 + *seconds));
}

}  // namespace app
