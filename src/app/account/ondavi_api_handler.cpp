/*
 * Talks to the family backend for the account, its profiles and its ondavis, and supplies the
 * request machinery that the other requests of OndaviAPIHandler use. A request method fills a
 * RequestSpec with URL, body and readers; Send or RequestTask hands it to RunRequest, which sends
 * it, polls it once per frame and turns the outcome into one Value. SetMessage then passes that
 * Value to the named function of the receiving object: a record on success, mostly negative
 * numbers or a responseFailJSON on failure. A failure that speaks of missing authorisation goes to
 * a session error popup instead of the receiver. The instance pointer and the request timer are
 * shared by the requests.
 */
#include "app/account/ondavi_api_handler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "app/account/account_addresses.h"
#include "app/account/user_account.h"
#include "app/games/chronos.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "device/core/ov_debug.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/http/http_client.h"
#include "platform/text/text.h"
#include "platform/ui/culture.h"

namespace app {

using Ondavi::OVDebug;
using platform::engine::ObjectRef;
using platform::engine::PlayerPrefs;
using platform::engine::Value;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

// The static lives inside the function so that it exists at first use, whatever the order in which
// other statics are built.
std::shared_ptr<platform::http::HttpClient>& InstalledClient() {
  static std::shared_ptr<platform::http::HttpClient> client;
  return client;
}

// An installed client wins. Without one, or after a null one was installed, requests go through
// the default client.
std::shared_ptr<platform::http::HttpClient> Client() {
  if (auto& c = InstalledClient()) return c;
  return platform::http::HttpClient::Default();
}

// ---- lenient field reading ----
void Text(const json& j, const char* key, std::string& out) {
  if (j.is_object() && j.contains(key) && j[key].is_string()) out = j[key].get<std::string>();
}
void Flag(const json& j, const char* key, bool& out) {
  if (j.is_object() && j.contains(key) && j[key].is_boolean()) out = j[key].get<bool>();
}
void Number(const json& j, const char* key, int& out) {
  if (!j.is_object() || !j.contains(key)) return;
  const json& v = j[key];
  // A number outside the int range leaves the field at its default: 3000000000 is ignored, not
  // wrapped.
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= INT32_MIN && n <= INT32_MAX) out = static_cast<int>(n);
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    // The range test comes before the cast because converting a double that does not fit an int is
    // undefined behaviour. The cast cuts towards zero, so 12.9 reads as 12.
    if (std::isfinite(d) && d >= INT32_MIN && d <= INT32_MAX) out = static_cast<int>(d);
  }
}
template <class T>
void Array(const json& j, const char* key, std::vector<T>& out) {
  if (!j.is_object() || !j.contains(key) || !j[key].is_array()) return;
  // Entries are appended and none is dropped: an entry of the wrong kind becomes a default item.
  // Positions therefore match the JSON list, which ConvertAccountInfoFromJSON relies on when it
  // picks default colours.
  for (const auto& e : j[key]) {
    T item{};
    ReadRecord(e, item);
    out.push_back(std::move(item));
  }
}

// Values of the keys that carry secrets, replaced before a reply goes to the console.
void RedactSecrets(json& j) {
  if (j.is_object()) {
    for (auto& [key, value] : j.items()) {
      // Keys are compared in lower case, and any key containing "password" counts, so
      // "Old_Password" is caught. A match replaces the whole value, even a nested object; other
      // values are searched further down.
      const std::string k = platform::text::ToLower(key);
      if (k == "token" || k == "auth" || k.find("password") != std::string::npos)
        value = "***";
      else
        RedactSecrets(value);
    }
  } else if (j.is_array()) {
    for (auto& e : j) RedactSecrets(e);
  }
}


bool IsTransportError(const platform::http::Response& r) {
  using platform::http::ErrorKind;
  // ErrorKind::Status is left out because there the server did reply, only with an error status.
  // Such a reply still has a code and a body worth reading.
  return r.error_kind != ErrorKind::None && r.error_kind != ErrorKind::Status;
}

// Exactly the backend's success text.
constexpr std::string_view kSuccessBody = R"({"response": "success"})";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Ends a request still in flight when its task goes away (the client object destroyed).
struct AbortOnExit {
  // RunRequest clears this handle once the result is taken, so only a request that timed out or
  // lost its coroutine is aborted.
  platform::http::RequestPtr handle;
  ~AbortOnExit() {
    if (handle) handle->Abort();
  }
};

// The same list has two shapes: ProfileInfo records with ids, or bare names. A receiver must ask
// for the type that the request chose, since the two vectors are different record types.
Value ProfileAnswer(const OndaviAPIHandler::profileListJSON& list, bool records) {
  if (records) {
    std::vector<OndaviAPIHandler::ProfileInfo> out;
    for (const auto& p : list.profiles) out.push_back({p.name, p.profile_ids});
    return Value::Record(std::move(out));
  }
  std::vector<std::string> names;
  for (const auto& p : list.profiles) names.push_back(p.name);
  return Value::Record(std::move(names));
}

std::function<std::optional<Value>(const std::string&)> ProfileReader(bool records) {
  return [records](const std::string& body) -> std::optional<Value> {
    auto list = ReadRecordText<OndaviAPIHandler::profileListJSON>(body);
    if (!list) return std::nullopt;
    return ProfileAnswer(*list, records);
  };
}

std::optional<Value> AccountInfoReader(const std::string& body) {
  auto record = ReadRecordText<OndaviAPIHandler::AccountInfoJSON>(body);
  if (!record) return std::nullopt;
  // The conversion also refreshes the stored backup when the record belongs to the current user,
  // so each reader built on this function has that side effect.
  return Value::Record(OndaviAPIHandler::ConvertAccountInfoFromJSON(*record));
}

}  // namespace

// ---- records ----

void ReadRecord(const json& j, OndaviAPIHandler::responseFailJSON& out) { Text(j, "reason", out.reason); }

void ReadRecord(const json& j, OndaviAPIHandler::ondaviDataJSON& out) {
  Text(j, "ondavi_id", out.ondavi_id);
  Text(j, "name", out.name);
  Text(j, "colour", out.colour);
}

void ReadRecord(const json& j, OndaviAPIHandler::AccountInfoJSON& out) {
  Text(j, "token", out.token);
  Text(j, "user_id", out.user_id);
  Text(j, "email", out.email);
  Text(j, "first_name", out.first_name);
  Text(j, "last_name", out.last_name);
  Flag(j, "temporary", out.temporary);
  Flag(j, "confirmed", out.confirmed);
  Text(j, "agreed_to_terms_on", out.agreed_to_terms_on);
  Text(j, "agreed_to_marketing_on", out.agreed_to_marketing_on);
  Number(j, "times_declined_marketing", out.times_declined_marketing);
  Number(j, "targed_duration", out.targed_duration);
  Text(j, "registration_start", out.registration_start);
  Array(j, "named_ondavis", out.named_ondavis);
}

void ReadRecord(const json& j, OndaviAPIHandler::profileListJSON::profile& out) {
  Text(j, "name", out.name);
  Array(j, "profile_ids", out.profile_ids);
}

void ReadRecord(const json& j, OndaviAPIHandler::profileListJSON& out) { Array(j, "profiles", out.profiles); }

void ReadRecord(const json& j, OndaviAPIHandler::UserOndavi& out) {
  Text(j, "ondavi_id", out.ondavi_id);
  Text(j, "ondavi_name", out.ondavi_name);
}

// Lets Array read plain string lists such as profile_ids. An entry that is no string stays an
// empty string in the list.
void ReadRecord(const json& j, std::string& out) {
  if (j.is_string()) out = j.get<std::string>();
}

ojson ToJson(const OndaviAPIHandler::ondaviDataJSON& r) {
  return ojson{{"ondavi_id", r.ondavi_id}, {"name", r.name}, {"colour", r.colour}};
}

ojson ToJson(const OndaviAPIHandler::AccountInfoJSON& r) {
  ojson named = ojson::array();
  for (const auto& o : r.named_ondavis) named.push_back(ToJson(o));
  return ojson{{"token", r.token},
               {"user_id", r.user_id},
               {"email", r.email},
               {"first_name", r.first_name},
               {"last_name", r.last_name},
               {"temporary", r.temporary},
               {"confirmed", r.confirmed},
               {"agreed_to_terms_on", r.agreed_to_terms_on},
               {"agreed_to_marketing_on", r.agreed_to_marketing_on},
               {"times_declined_marketing", r.times_declined_marketing},
               {"targed_duration", r.targed_duration},
               {"registration_start", r.registration_start},
               {"named_ondavis", named}};
}

ojson ToJson(const OndaviAPIHandler::AccountInfoUpdateJSON& r) {
  ojson named = ojson::array();
  for (const auto& o : r.named_ondavis) named.push_back(ToJson(o));
  return ojson{{"has_agreed_to_terms", r.has_agreed_to_terms},
               {"has_agreed_to_marketing", r.has_agreed_to_marketing},
               {"target_duration", r.target_duration},
               {"named_ondavis", named}};
}

ojson ToJson(const OndaviAPIHandler::AccountTargetDurationJSON& r) {
  return ojson{{"target_duration", r.target_duration}};
}

ojson ToJson(const OndaviAPIHandler::editProfileJSON& r) {
  return ojson{{"previous_names", r.previous_names}, {"profile_ids", r.profile_ids}, {"age", r.age}};
}

ojson ToJson(const OndaviAPIHandler::UserOndavi& r) {
  return ojson{{"ondavi_id", r.ondavi_id}, {"ondavi_name", r.ondavi_name}};
}

ojson ToJson(const OndaviAPIHandler::RetrievePasswordJSON& r) { return ojson{{"login_email", r.login_email}}; }

std::optional<Color> ParseHtmlColour(std::string_view text) {
  // The "#" is required and every remaining character must be a hex digit; the helpers below index
  // the text without further tests and depend on that.
  if (text.empty() || text.front() != '#') return std::nullopt;
  text.remove_prefix(1);
  for (char c : text)
    if (HexDigit(c) < 0) return std::nullopt;
  auto pair = [&text](std::size_t at) { return (HexDigit(text[at]) * 16 + HexDigit(text[at + 1])) / 255.0f; };
  // A single digit stands for the same digit twice, hence the factor 17: "#F80" gives 255, 136 and
  // 0, the same as "#FF8800". Three or six digits mean full opacity.
  auto single = [&text](std::size_t at) { return HexDigit(text[at]) * 17 / 255.0f; };
  switch (text.size()) {
    case 3:
      return Color{single(0), single(1), single(2), 1.0f};
    case 4:
      return Color{single(0), single(1), single(2), single(3)};
    case 6:
      return Color{pair(0), pair(2), pair(4), 1.0f};
    case 8:
      return Color{pair(0), pair(2), pair(4), pair(6)};
    default:
      return std::nullopt;
  }
}

std::string ColourToHex8(const Color& colour) {
  auto byte = [](float channel) {
    // A channel that is not finite counts as 0, and the rest is held to 0..1. Each byte is thus 0
    // to 255 and prints as exactly two digits, which with the end mark fills the nine characters.
    // For example 0.5 becomes 127.5, rounds to 128 and prints as 80. No "#" is written;
    // ConvertAccountInfoFromJSON adds it when reading.
    const float clamped = std::clamp(std::isfinite(channel) ? channel : 0.0f, 0.0f, 1.0f);
    return static_cast<int>(std::lround(clamped * 255.0f));
  };
  char out[9];
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X", byte(colour.r), byte(colour.g), byte(colour.b),
                byte(colour.a));
  return out;
}

// ---- statics ----

std::string OndaviAPIHandler::currentGameID() {
  // The edition's enum value is the index, so the entries of ApiAppID must stay in the order of
  // AppType.
  return ApiAppID[static_cast<std::size_t>(AppStartHook::currentApp())];
}

// Offline the limit is 0, so a request without a fixed limit that loses the connection while
// waiting ends as soon as its timer has passed zero, instead of waiting out the full time.
float OndaviAPIHandler::maxRequestWait() { return AppStartHook::internetConnection() ? timeoutLimit : 0.0f; }

void OndaviAPIHandler::SetHttpClient(std::shared_ptr<platform::http::HttpClient> client) {
  InstalledClient() = std::move(client);
}

std::shared_ptr<platform::http::HttpClient> OndaviAPIHandler::HttpClientInUse() { return Client(); }

std::string OndaviAPIHandler::LoggableBody(const std::string& body) {
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded()) return body;
  RedactSecrets(j);
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string OndaviAPIHandler::ToJsonTextOf(const ojson& j) {
  // The replace handler puts a substitute character where a string is not valid UTF-8. The default
  // handler would throw, and a single bad name would then stop the whole request.
  return j.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

void OndaviAPIHandler::ResetForTesting() {
  instance = nullptr;
  requestTimer = 0.0f;
  InstalledClient().reset();
}

// ---- lifecycle ----

void OndaviAPIHandler::Awake() {
  // The first handler stays and a later one removes itself, unless forceReset is set: then the
  // newcomer takes over the instance pointer.
  if (instance && !AppStartHook::forceReset) {
    OVDebug::LogError("Duplicate " + gameObject()->Name());
    platform::engine::Destroy(this);
    return;
  }
  instance = this;
  RegisterMessage("ServerSessionErrorResponse", [this](const Value&) { ServerSessionErrorResponse(); });
}

void OndaviAPIHandler::OnDestroy() {
  // The pointers are cleared only if they still mean this object. Otherwise a duplicate or an
  // already replaced handler would, on its way out, disconnect the one in use.
  if (instance == this) instance = nullptr;
  if (UserAccount::apiConnect == this) UserAccount::apiConnect = nullptr;
}

// ---- answers ----

void OndaviAPIHandler::SetMessage(const ObjectRef<GameObject>& targetObject, const std::string& targetFunction,
                                  const Value& resultValue) {
  // An authorisation failure stops here and the receiver hears nothing, so a caller that shows a
  // waiting state must not count on an answer in that case.
  if (const auto* fail = resultValue.TryAs<responseFailJSON>())
    if (!CheckFailedResponse(*fail)) return;
  // The receiver may have been destroyed or switched off while the request ran; the answer is then
  // dropped without a trace.
  if (!targetObject || !targetObject->ActiveInHierarchy()) return;
  targetObject->SendMessage(targetFunction, resultValue);
}

bool OndaviAPIHandler::CheckFailedResponse(const responseFailJSON& fail) {
  // Looks for the word anywhere in the reason and in any case. True means an ordinary failure that
  // may be delivered, false that the popup has taken its place. The popup's response comes back
  // through the message registered in Awake and logs the user out.
  if (platform::text::ToLower(fail.reason).find("unauthorised") == std::string::npos) return true;
  if (instance) instance->ShowServerSessionError();
  return false;
}

void OndaviAPIHandler::ShowServerSessionError() {
  GlobalUIController::ShowErrorMessage(gameObject(), "ServerSessionErrorResponse",
                                       OVCommonLocalizationDataFile::GetLocalization(AuthenticationFailedKey), "");
}

void OndaviAPIHandler::ServerSessionErrorResponse() { AppStartHook::LogoutAndReset(); }

Value OndaviAPIHandler::RequestFailCheck(const std::string& status, const std::string& jsonRes) {
  // Only the first character of the status counts. One equal to cachedChar4 delivers the backend's
  // reason as a record, with an empty reason if the body is unreadable; cachedChar5 gives -1 and
  // everything else -2.
  const char first = status.empty() ? '\0' : status.front();
  if (first == cachedChar4) {
    responseFailJSON fail = ReadRecordText<responseFailJSON>(jsonRes).value_or(responseFailJSON{});
    OVDebug::Log(fail.reason);
    return Value::Record(std::move(fail));
  }
  if (first == cachedChar5) return Value(-1);
  return Value(-2);
}

// ---- conversions ----

std::string OndaviAPIHandler::ConvertDateToISO8601(const DateTime& date) {
  return date.ToString("yyyy-MM-ddTHH:mm:ssK", platform::ui::CultureInfo::InvariantCulture());
}

OndaviAPIHandler::TimeSpan OndaviAPIHandler::ConvertFromISO8601(const std::string& text) {
  if (text.empty() || text == "null" || !text.starts_with("PT")) return TimeSpan();
  std::string_view rest(text);
  rest.remove_prefix(2);
  int minutes = 0, seconds = 0;
  bool any = false;
  // Takes one "number plus unit" from the front of the text. A missing unit is fine and leaves its
  // value at 0, but digits that do not fill the space before the unit make the whole text invalid.
  auto take = [&rest, &any](char unit, int& out) {
    const std::size_t at = rest.find(unit);
    if (at == std::string_view::npos) return true;
    const std::string_view digits = rest.substr(0, at);
    if (digits.empty()) return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    if (ec != std::errc() || end != digits.data() + digits.size() || out < 0) return false;
    rest.remove_prefix(at + 1);
    any = true;
    return true;
  };
  // Minutes must come before seconds. "PT2M30S" gives 2 and 30, and "PT90S" gives 0 and 90.
  // "PT30S2M" fails because "30S2" is no number, "PT1H2M" fails on "1H2", and a bare "PT" has no
  // part at all; these yield a zero span.
  if (!take('M', minutes) || !take('S', seconds) || !rest.empty() || !any) return TimeSpan();
  return TimeSpan(0, minutes, seconds);
}

OndaviAPIHandler::DateTime OndaviAPIHandler::ConvertDateFromString(const std::string& text) {
  if (text.size() < 19) return DateTime::MinValue();
  // Reads a number at a fixed place and demands that it fills its full width. The characters
  // between the numbers are not compared, and text after the 19th character, such as a time zone,
  // is ignored.
  auto part = [&text](std::size_t at, std::size_t length, int& out) {
    const char* first = text.data() + at;
    auto [end, ec] = std::from_chars(first, first + length, out);
    return ec == std::errc() && end == first + length;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!part(0, 4, year) || !part(5, 2, month) || !part(8, 2, day) || !part(11, 2, hour) || !part(14, 2, minute) ||
      !part(17, 2, second))
    return DateTime::MinValue();
  return DateTime::Create(year, month, day, hour, minute, second).value_or(DateTime::MinValue());
}

OndaviAPIHandler::AccountInfo OndaviAPIHandler::ConvertAccountInfoFromJSON(const AccountInfoJSON& data) {
  AccountInfo info;
  info.token = data.token;
  info.user_id = data.user_id;
  info.email = data.email;
  info.first_name = data.first_name;
  info.last_name = data.last_name;
  info.temporary = data.temporary;
  info.confirmed = data.confirmed;
  auto date = [](const std::string& text) {
    return text.size() > 4 ? ConvertDateFromString(text) : DateTime::MinValue();
  };
  info.agreed_to_terms_on = date(data.agreed_to_terms_on);
  info.agreed_to_marketing_on = date(data.agreed_to_marketing_on);
  info.registration_start = date(data.registration_start);
  info.times_declined_marketing = data.times_declined_marketing;
  info.targed_duration = data.targed_duration;
  for (std::size_t i = 0; i < data.named_ondavis.size(); ++i) {
    const ondaviDataJSON& o = data.named_ondavis[i];
    // Entries without an id, or with one not starting with "OV" in either case, are left out of
    // the account.
    if (o.ondavi_id.empty() || !platform::text::ToUpper(o.ondavi_id).starts_with("OV")) continue;
    AccountInfo::ondaviData kept;
    kept.ondavi_id = o.ondavi_id;
    kept.name = o.name;
    // The index is that of the incoming list, not of the kept one: if entry 1 is skipped, entry 2
    // still gets DefaultColourAt(2). The default applies when the colour is empty, is malformed or
    // already brings its own "#".
    kept.colour = ParseHtmlColour("#" + o.colour).value_or(UserAccount::DefaultColourAt(i));
    info.named_ondavis.push_back(std::move(kept));
  }
  // Only the signed-in user's data is stored, since RetrieveAccountInfo later restores it for that
  // user. The unconverted record is saved, so entries skipped above survive in it.
  if (UserAccount::instance && UserAccount::instance->user_id() == info.user_id)
    PlayerPrefs::SetString(UserAccount::AccountInfoBackupKey, ToJsonText(data));
  return info;
}

// ---- request plumbing ----

std::string OndaviAPIHandler::PathSegment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: bytes above 127 would be negative as plain char, which isalnum and
  // the table index cannot take. Other characters are escaped byte by byte, so "Ann Lee" becomes
  // "Ann%20Lee" and a "/" in a name becomes "%2F" and cannot start a new path step.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // "." and ".." are path steps of their own, whatever their escaping.
  if (out == "." || out == "..") {
    std::string dots;
    for (std::size_t i = 0; i < out.size(); ++i) dots += "%2E";
    return dots;
  }
  return out;
}

std::string OndaviAPIHandler::RestURL(std::string_view path,
                                      const std::vector<std::pair<std::string, std::string>>& query) {
  // The path is used as given, so callers escape variable parts with PathSegment first. Query
  // values are encoded here, while their names are not.
  std::string url = AccountAddresses::FamilyApiRoot() + std::string(path);
  char separator = '?';
  for (const auto& [name, value] : query) {
    url += separator;
    url += name + "=" + platform::http::EncodeQueryComponent(value);
    separator = '&';
  }
  return url;
}

void OndaviAPIHandler::Send(RequestSpec spec, GameObject* rObj, const std::string& rFunction) {
  ObjectRef<GameObject> receiver(rObj);
  // Offline, the receiver is called with -1 before Send returns, so a caller must have its own
  // state ready before it calls a request method.
  if (!AppStartHook::internetConnection()) {
    SetMessage(receiver, rFunction, Value(-1));
    return;
  }
  StartCoroutine(RunRequest(std::make_shared<RequestSpec>(std::move(spec)), receiver, rFunction));
}

platform::engine::Coroutine OndaviAPIHandler::RequestTask(RequestSpec spec, GameObject* rObj,
                                                          std::string rFunction) {
  // Unlike Send, this leaves starting the coroutine to the caller. The spec is moved to shared
  // storage, which the coroutine keeps alive for as long as it runs.
  return RunRequest(std::make_shared<RequestSpec>(std::move(spec)), ObjectRef<GameObject>(rObj),
                    std::move(rFunction));
}

platform::engine::Coroutine OndaviAPIHandler::RunRequest(std::shared_ptr<RequestSpec> spec,
                                                         ObjectRef<GameObject> receiver, std::string function) {
  namespace http = platform::http;
  // Repeats the test made in Send because RequestTask comes here without one.
  if (!AppStartHook::internetConnection()) {
    SetMessage(receiver, function, Value(-1));
    co_return;
  }
  OVDebug::Log(spec->url);
  http::Request request;
  if (spec->method == "POST") {
    request = http::Request::PostRaw(spec->url, spec->body, "application/json");
  } else if (spec->method == "DELETE") {
    request = http::Request::Delete(spec->url);
  } else {
    request = http::Request::Get(spec->url);
  }
  if (spec->withContentType) {
    request.headers.Set("Content-Type", "application/json");
  } else {
    request.content_type.clear();
  }
  if (spec->withAuth) {
    const std::string token = UserAccount::instance ? UserAccount::instance->token() : std::string();
    request.headers.Set("Auth", token);
  }
  AbortOnExit guard{Client()->Send(std::move(request))};
  // The timer is shared, so a new send also restarts the count of a request that is still waiting.
  if (spec->usesSharedTimer) requestTimer = 0.0f;

  // The poll of the frame of the send only counts that frame: the request is looked at from
  // the next frame on, like every wait of the engine, so that an answer the HTTP worker has
  // already taken in (a fast server) is never delivered inside the call that sent it.
  for (bool sendFrame = true;; sendFrame = false) {
    if (!sendFrame && guard.handle->IsDone()) {
      const http::Response response = guard.handle->Result();
      // Giving up the handle here keeps the guard from aborting a request that has finished.
      guard.handle.reset();
      const std::string body = response.Text();
      if (spec->logBody) OVDebug::Log(LoggableBody(body));
      // A transport failure is answered as such only if the spec asks for it. Otherwise it goes on
      // with status 0 and, under the two status rules, ends in noStatusAnswer.
      const bool transportError = IsTransportError(response) && spec->readsTransportError;
      const long status = IsTransportError(response) ? 0 : response.status_code;
      if (status > 0) {
        OVDebug::Log(response.status_line);
        OVDebug::Log(std::to_string(status));
      }
      Value answer;
      bool is2xx = false;
      switch (spec->rule) {
        case AnswerRule::ExactSuccess:
          // The body alone decides, compared character by character; the status is not consulted.
          // After a transport failure the answer stays an empty Value.
          if (!transportError) answer = Value(body == kSuccessBody ? 0 : -1);
          break;
        case AnswerRule::Standard:
        case AnswerRule::StatusOrFail: {
          if (transportError) {
            answer = Value(-1);
            break;
          }
          if (status <= 0) {
            answer = spec->noStatusAnswer;
            break;
          }
          const std::string code = std::to_string(status);
          if (code.front() == cachedChar2) {
            is2xx = true;
            // A spec without a reader delivers an empty Value, while a reader that returns nullopt
            // turns a 2xx reply into -1.
            std::optional<Value> read = spec->read2xx ? spec->read2xx(body) : std::optional<Value>(Value());
            answer = read ? std::move(*read) : Value(-1);
            break;
          }
          // The spec may supply an answer of its own for an error status. If it returns nullopt,
          // the general rule below still applies.
          if (spec->onOtherStatus)
            if (auto other = spec->onOtherStatus(status, body)) {
              answer = std::move(*other);
              break;
            }
          // StatusOrFail reduces every other status to -1 and so never produces a
          // responseFailJSON, which means the session error popup cannot come from such a request.
          answer = spec->rule == AnswerRule::StatusOrFail ? Value(-1) : RequestFailCheck(code, body);
          break;
        }
      }
      // An int here means that the body could not be read, so the hook is skipped. It runs before
      // SetMessage so that the receiver already sees the changed state.
      if (is2xx && spec->before2xxDelivery && !answer.Is<int>()) spec->before2xxDelivery();
      SetMessage(receiver, function, answer);
      co_return;
    }
    if (spec->usesSharedTimer) requestTimer += platform::engine::Time::DeltaTime();
    // The finished test comes first in each round, so a reply that is there in the frame in which
    // the limit passes still counts. The limit is asked for again every frame and follows a change
    // of the connection.
    if (spec->timed && requestTimer > spec->fixedLimit.value_or(maxRequestWait())) {
      if (spec->logTimeout) OVDebug::Log("SERVER REQUEST TIMEOUT");
      SetMessage(receiver, function, Value(-1));
      co_return;  // the guard ends the request
    }
    platform::engine::NextFrame next;
    co_await next;
  }
}

// ---- account requests ----

void OndaviAPIHandler::RetrieveAccountInfo(const std::string& user, GameObject* rObj, const std::string& rFunction) {
  RequestSpec spec;
  spec.url = RestURL("/account/info", {{"user_id", user}, {"game_name", currentGameID()}});
  spec.read2xx = AccountInfoReader;
  // Called for a reply with a status outside 2xx, not when no reply came. The backup is used only
  // if the same user is still signed in and one was stored; nullopt, also from an unreadable
  // backup, leads on to the usual failure answer.
  spec.onOtherStatus = [user](long, const std::string&) -> std::optional<Value> {
    UserAccount* account = UserAccount::instance;
    if (!account || account->user_id() != user || !PlayerPrefs::HasKey(UserAccount::AccountInfoBackupKey))
      return std::nullopt;
    const std::string backup = PlayerPrefs::GetString(UserAccount::AccountInfoBackupKey);
    OVDebug::Log("RESTORING ACCOUNT INFO FROM BACKUP");
    OVDebug::Log(LoggableBody(backup));
    return AccountInfoReader(backup);
  };
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::UpdateAccountInfo(const std::string& user, GameObject* rObj, const std::string& rFunction) {
  AccountInfoUpdateJSON body;
  body.has_agreed_to_terms = false;
  body.has_agreed_to_marketing = false;
  body.target_duration = Chronos::playTime();
  if (UserAccount* account = UserAccount::instance)
    for (const auto& o : account->accountInfo.named_ondavis)
      body.named_ondavis.push_back({o.ondavi_id, o.name, ColourToHex8(o.colour)});
  RequestSpec spec;
  spec.method = "POST";
  spec.url = RestURL("/account/info", {{"user_id", user}});
  spec.body = ToJsonText(body);
  spec.read2xx = AccountInfoReader;
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::UpdateTargetDuration(const std::string& user, GameObject* rObj,
                                            const std::string& rFunction) {
  RequestSpec spec;
  spec.method = "POST";
  spec.url = RestURL("/account/info", {{"user_id", user}});
  // Posts to the same address as UpdateAccountInfo but with this one field. The answer is 0 or -1
  // by the success text, not an account record.
  spec.body = ToJsonText(AccountTargetDurationJSON{Chronos::playTime()});
  spec.rule = AnswerRule::ExactSuccess;
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::RetrieveProfileNames(const std::string& user, GameObject* rObj,
                                            const std::string& rFunction) {
  const auto edition = AppStartHook::currentApp();
  RequestSpec spec;
  spec.url = RestURL("/account/profiles", {{"user_id", user}});
  spec.logTimeout = true;
  // Two editions receive ProfileInfo records and the rest plain names, so a receiver shared
  // between editions has to handle both types.
  spec.read2xx = ProfileReader(edition == AppStartHook::AppType::ONDAVIAPP ||
                               edition == AppStartHook::AppType::GROWNUPAPP);
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::RetrieveProfiles(const std::string& user, GameObject* rObj, const std::string& rFunction) {
  RequestSpec spec;
  spec.url = RestURL("/account/profiles", {{"user_id", user}});
  spec.logTimeout = true;
  // Records in every edition, for callers that need the profile ids.
  spec.read2xx = ProfileReader(true);
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::EditProfile(const std::string& user, const std::string& targetProfile,
                                   const std::vector<std::string>& previousNames, int playerAge, GameObject* rObj,
                                   const std::string& rFunction, bool idReplaceNames) {
  // The given list fills just one of the two fields, ids or previous names, and the other is sent
  // empty.
  editProfileJSON body;
  (idReplaceNames ? body.profile_ids : body.previous_names) = previousNames;
  // An age below 1 is sent as 0.
  body.age = playerAge >= 1 ? playerAge : 0;
  RequestSpec spec;
  spec.method = "POST";
  spec.url = RestURL("/account/profiles/" + PathSegment(targetProfile), {{"user_id", user}});
  spec.body = ToJsonText(body);
  // Records go to ONDAVIAPP alone here; the other editions receive plain names.
  spec.read2xx = ProfileReader(AppStartHook::currentApp() == AppStartHook::AppType::ONDAVIAPP);
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::DeleteProfile(const std::string& user, const std::string& targetProfile, GameObject* rObj,
                                     const std::string& rFunction) {
  RequestSpec spec;
  spec.method = "DELETE";
  spec.url = RestURL("/account/profiles/" + PathSegment(targetProfile), {{"user_id", user}});
  spec.read2xx = ProfileReader(AppStartHook::currentApp() == AppStartHook::AppType::ONDAVIAPP);
  // A reply without a status gives -2 here, so a caller can tell it from a 2xx reply that could
  // not be read, which gives -1.
  spec.noStatusAnswer = Value(-2);
  // Resets the current profile if it was the deleted one, before the receiver gets the new list.
  // The name is captured by value because the caller's string may be gone by then, and the account
  // is looked up again for the same reason.
  spec.before2xxDelivery = [targetProfile] {
    if (UserAccount* account = UserAccount::instance)
      if (account->activeProfile() == targetProfile) account->ResetCurrentProfile();
  };
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::AddNewOndavi(const UserOndavi& ondaviData, GameObject* rObj, const std::string& rFunction) {
  RequestSpec spec;
  spec.method = "POST";
  spec.url = RestURL("/account/current_ondavi_id");
  spec.body = ToJsonText(ondaviData);
  // A refused change is a plain -1 without a reason; a readable 2xx reply delivers the ondavi that
  // the backend sent back.
  spec.rule = AnswerRule::StatusOrFail;
  spec.read2xx = [](const std::string& body) -> std::optional<Value> {
    auto record = ReadRecordText<UserOndavi>(body);
    if (!record) return std::nullopt;
    return Value::Record(std::move(*record));
  };
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::RetrieveLastOndavi(GameObject* rObj, const std::string& rFunction) {
  RequestSpec spec;
  spec.url = RestURL("/account/current_ondavi_id");
  spec.logTimeout = true;
  spec.read2xx = [](const std::string& body) -> std::optional<Value> {
    auto record = ReadRecordText<UserOndavi>(body);
    if (!record) return std::nullopt;
    return Value::Record(std::move(*record));
  };
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::ResetPassword(const std::string& /*user*/, GameObject* rObj, const std::string& rFunction) {
  RetrievePasswordJSON body;
  // The address comes from the account object, not from the user argument. Without an account the
  // field is sent as it stands in a new record.
  if (UserAccount* account = UserAccount::instance) body.login_email = platform::text::Trim(account->playerEmail());
  OVDebug::Log(body.login_email);
  RequestSpec spec;
  spec.method = "POST";
  spec.url = AccountAddresses::FamilyHostURL("/passwordreset");
  spec.body = ToJsonText(body);
  spec.withAuth = false;
  // With timed off the frame loop sets no limit of its own, so the wait lasts until the HTTP
  // request reports that it is done.
  spec.timed = false;
  spec.rule = AnswerRule::ExactSuccess;
  Send(std::move(spec), rObj, rFunction);
}

}  // namespace app
