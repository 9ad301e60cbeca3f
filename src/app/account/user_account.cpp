/*
 * Holds the state of the one current account, keeps it in PlayerPrefs across restarts and brings
 * it up to date from the backend. Awake makes the first object the shared instance, and
 * CustomStart gives it an API client and starts RefreshAll. That reads the saved values back and
 * then, online, asks for the account record and after it the profiles; the answers come back as
 * the messages AccountInfoResponse and ProfileInfoResponse. accountDataRetrievalStatus follows
 * this chain, and the log-in gate waits on it. Brush serials from several sources meet in
 * ondaviID, the list that decides whether a brush is foreign.
 */
#include "app/account/user_account.h"

#include <algorithm>
#include <cstdio>

#include "app/account/account_addresses.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/global_ui_controller.h"
#include "platform/android/android_bridge.h"
#include "platform/engine/application.h"
#include "platform/http/http_client.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/player_prefs.h"
#include "platform/text/text.h"
#include "platform/ui/culture.h"

namespace app {

using Ondavi::OVDebug;
using platform::engine::PlayerPrefs;
using platform::ui::CultureInfo;
using DateTime = platform::ui::DateTime;

namespace {

// Whole seconds and no time zone: 5 March 2024, 9:07 becomes "2024-03-05T09:07:00". Saved dates
// depend on this form, so a changed format must still be able to read the old one.
constexpr const char* kDateFormat = "yyyy-MM-ddTHH:mm:ss";

// A lazily read int: the key's value when it exists, else `fallback`.
int LoadInt(int& cache, const std::string& key, int fallback) {
  // -1 means "not read yet", so a cache has to start at -1 and -1 is no use as a stored value: it
  // would be read from the key again at each call.
  if (cache == -1) cache = PlayerPrefs::HasKey(key) ? PlayerPrefs::GetInt(key, fallback) : fallback;
  return cache;
}

// A text cache filled from the key when it is empty and the key exists.
const std::string& LoadText(std::string& cache, const std::string& key) {
  // Empty stands for "not read yet". After a setter has stored an empty text the key is read again
  // at each call, which gives the same empty text.
  if (cache.empty() && PlayerPrefs::HasKey(key)) cache = PlayerPrefs::GetString(key);
  return cache;
}

// A number written as text; 0 when absent or unreadable.
int TextNumber(const std::string& text) {
  int value = 0;
  // Reads a leading number and ignores what follows: "12x" gives 12, "x12" gives 0.
  if (std::sscanf(text.c_str(), "%d", &value) != 1) return 0;
  return value;
}

}  // namespace

// ---- InsuranceDetails ----

namespace {
std::string ReadInsurance(std::string& cache, const std::string& key) { return LoadText(cache, key); }
void WriteInsurance(std::string& cache, const std::string& key, const std::string& value) {
  // An empty value is ignored, so an answer that lacks a field can't wipe the insurance number
  // saved earlier.
  if (value.empty()) return;
  cache = value;
  PlayerPrefs::SetString(key, value);
}
}  // namespace

std::string UserAccount::InsuranceDetails::ql_customer_id() { return ReadInsurance(customerId_, CustomerIDKey); }
void UserAccount::InsuranceDetails::SetQl_customer_id(const std::string& value) {
  WriteInsurance(customerId_, CustomerIDKey, value);
}
std::string UserAccount::InsuranceDetails::subscription_id() {
  return ReadInsurance(subscriptionId_, SubscriptionIDKey);
}
void UserAccount::InsuranceDetails::SetSubscription_id(const std::string& value) {
  WriteInsurance(subscriptionId_, SubscriptionIDKey, value);
}
std::string UserAccount::InsuranceDetails::policy_id() { return ReadInsurance(policyId_, PolicyIDKey); }
void UserAccount::InsuranceDetails::SetPolicy_id(const std::string& value) {
  WriteInsurance(policyId_, PolicyIDKey, value);
}

// ---- statics ----

void UserAccount::FillDefaultColours() {
  defaultOVColours = {CorporateColors::ondaviLightBlue, CorporateColors::ondaviPurple,
                      CorporateColors::ondaviOrange,    CorporateColors::ondaviDarkGreen,
                      CorporateColors::signalRed,       CorporateColors::ondaviGreen};
}

Color UserAccount::DefaultColourAt(std::size_t index) {
  // Indexes 0 to 5 have a colour of their own and later ones share light grey. The size check
  // covers a call made before FillDefaultColours.
  if (index < defaultOVColours.size() && index < 6) return defaultOVColours[index];
  return CorporateColors::ondaviLightGrey;
}

DateTime UserAccount::defaultReminderDate() { return DateTime::Now().AddDays(60); }

std::string UserAccount::DateText(const DateTime& date) {
  return date.ToString(kDateFormat, CultureInfo::InvariantCulture());
}

std::optional<DateTime> UserAccount::ReadDateText(const std::string& text) {
  // The stored form is tried first, then a general invariant parse for dates written in another
  // form. The result is empty when both fail, and the caller picks the substitute.
  if (auto exact = DateTime::ParseExact(text, kDateFormat, CultureInfo::InvariantCulture())) return exact;
  return DateTime::Parse(text, CultureInfo::InvariantCulture());
}

DateTime UserAccount::StoredDate(const std::string& key) {
  // Two different substitutes: MinValue for a date that was never saved, placeholderDate() for
  // saved text that can't be read.
  if (!PlayerPrefs::HasKey(key)) return DateTime::MinValue();
  return ReadDateText(PlayerPrefs::GetString(key)).value_or(placeholderDate());
}

void UserAccount::StoreDate(const std::string& key, const DateTime& date) {
  PlayerPrefs::SetString(key, DateText(date));
}

void UserAccount::ResetForTesting() {
  instance = nullptr;
  apiConnect = nullptr;
  apiConnect_OVA = nullptr;
  defaultOVColours.clear();
}

// ---- lifecycle ----

void UserAccount::Awake() {
  // The names must match the texts handed to apiConnect with each request. They are registered
  // before CustomStart, because its RefreshAll can be answered inside the call.
  RegisterMessage("AccountInfoResponse", [this](const platform::engine::Value& v) { AccountInfoResponse(v); });
  RegisterMessage("ProfileInfoResponse", [this](const platform::engine::Value& v) { ProfileInfoResponse(v); });
  // The first object wins, except during a forced reset, when the newcomer takes over. A duplicate
  // removes only its own component and leaves the object it sits on, which may carry others.
  if (!instance || AppStartHook::forceReset) {
    CustomStart();
    return;
  }
  OVDebug::LogError("Duplicate " + gameObject()->Name());
  platform::engine::Destroy(this);
}

void UserAccount::CustomStart() {
  instance = this;
  viewedRateAppPopup = false;
  ondaviID.clear();
  FillDefaultColours();
  defaultBrushMode = Ondavi::MotorMode::None;
  // Without a bridge deviceID keeps its value; with one that has no such setting it becomes empty.
  if (auto bridge = platform::android::AndroidBridge::Current())
    deviceID = bridge->GetSecureSetting(platform::android::AndroidBridge::kAndroidIdSetting).value_or("");
  gameObject()->AddComponent<OndaviAPIHandler>();
  // A client left by an earlier account (outside a reset) keeps serving; the new one went.
  apiConnect = OndaviAPIHandler::instance;
  AddGrownUpClient();
  // Both calls depend on the lines above: DeviceLookUp sends deviceID, and RefreshAll makes its
  // requests through apiConnect.
  DeviceLookUp();
  RefreshAll();
}

void UserAccount::OnDestroy() {
  // A duplicate is destroyed too, and that must not clear the entry of the real account object.
  if (instance == this) instance = nullptr;
}

void UserAccount::StampLastLaunch() {
  // Stores the day without a time, so launches on one day give equal values. The save is forced
  // because a paused app may be ended without further notice.
  SetLastAppLaunch(DateTime::Today());
  PlayerPrefs::Save();
}

void UserAccount::OnApplicationPause(bool) { StampLastLaunch(); }
void UserAccount::OnApplicationQuit() { StampLastLaunch(); }

// ---- log-in values ----

std::string UserAccount::token() { return LoadText(token_, TokenKey); }
void UserAccount::SetToken(const std::string& value) {
  token_ = value;
  PlayerPrefs::SetString(TokenKey, value);
}

std::string UserAccount::user_id() { return LoadText(userId_, UserIdKey); }
void UserAccount::SetUser_id(const std::string& value) {
  userId_ = value;
  PlayerPrefs::SetString(UserIdKey, value);
  // RefreshAll passes the saved id through this setter, so a restored session counts as logged in
  // as well.
  userLogedin = true;
}

// Looks in the cache, then under the edition's own key, where the text is lower-cased, and in
// CAROUSEL also under the older key. An e-mail found there is copied to the edition's key, so the
// next start finds it at the second step.
std::string UserAccount::playerEmail() {
  if (!m_emailAddress.empty()) return m_emailAddress;
  const std::string key = AppStartHook::savedEmailKey();
  if (PlayerPrefs::HasKey(key)) m_emailAddress = platform::text::ToLower(PlayerPrefs::GetString(key));
  if (m_emailAddress.empty() && AppStartHook::currentApp() == AppStartHook::AppType::CAROUSEL &&
      PlayerPrefs::HasKey(LegacyEmailKey)) {
    m_emailAddress = PlayerPrefs::GetString(LegacyEmailKey);
    PlayerPrefs::SetString(key, m_emailAddress);
  }
  return m_emailAddress;
}

void UserAccount::SetPlayerEmail(const std::string& value) {
  // Empty input leaves the saved e-mail as it is; this setter can't be used to log out.
  if (value.empty()) return;
  PlayerPrefs::SetString(AppStartHook::savedEmailKey(), value);
  m_emailAddress = value;
  // tempEmail holds an address only until one is settled; SetUserAccountLoginData takes it from
  // there.
  tempEmail.clear();
  userLogedin = true;
}

std::string UserAccount::accountLevel() { return LoadText(accountLevel_, AccountLevelKey); }
void UserAccount::SetAccountLevel(const std::string& value) {
  accountLevel_ = value;
  PlayerPrefs::SetString(AccountLevelKey, value);
}

// ---- counters and dates ----

int UserAccount::goodCoverageCount() { return LoadInt(goodCoverageCount_, GoodCoverageCountKey, 0); }
void UserAccount::SetGoodCoverageCount(int value) {
  goodCoverageCount_ = value;
  PlayerPrefs::SetInt(GoodCoverageCountKey, value);
}

bool UserAccount::ratedApp() { return LoadInt(ratedApp_, RatedAppKey, 0) == 1; }
void UserAccount::SetRatedApp(bool value) {
  ratedApp_ = value ? 1 : 0;
  PlayerPrefs::SetInt(RatedAppKey, ratedApp_);
}

int UserAccount::rateAppViewCount() { return LoadInt(rateAppViewCount_, RateAppViewCountKey, 0); }
void UserAccount::SetRateAppViewCount(int value) {
  rateAppViewCount_ = value;
  PlayerPrefs::SetInt(RateAppViewCountKey, value);
}

// The dates made with StoredDate are read from PlayerPrefs at each call and have no cache that
// could go stale.
DateTime UserAccount::rateAppViewDate() { return StoredDate(RateAppViewDateKey); }
void UserAccount::SetRateAppViewDate(const DateTime& value) { StoreDate(RateAppViewDateKey, value); }

// "0" stands for a version that was never recorded.
std::string UserAccount::lastAppVersion() { return PlayerPrefs::GetString(LastAppVersionKey, "0"); }
void UserAccount::SetLastAppVersion(const std::string& value) { PlayerPrefs::SetString(LastAppVersionKey, value); }

DateTime UserAccount::lastAppLaunch() { return StoredDate(LastAppLaunchKey); }
void UserAccount::SetLastAppLaunch(const DateTime& value) { StoreDate(LastAppLaunchKey, value); }

DateTime UserAccount::lastInsuranceRegSkipDate() { return StoredDate(LastInsuranceRegSkipKey); }
void UserAccount::SetLastInsuranceRegSkipDate(const DateTime& value) { StoreDate(LastInsuranceRegSkipKey, value); }

int UserAccount::insuranceRegSkipCount() { return PlayerPrefs::GetInt(InsuranceRegSkipCountKey, 0); }
void UserAccount::SetInsuranceRegSkipCount(int value) { PlayerPrefs::SetInt(InsuranceRegSkipCountKey, value); }

// Reading can also write. A cached date later than the placeholder is returned at once, then the
// saved one is tried, and if neither is usable a date 60 days ahead is made and saved: a first
// call on 1 March gives 30 April. A reminder date that has passed is still later than the
// placeholder and is kept, so overdue reminders stay overdue.
DateTime UserAccount::currentReminderDate() {
  if (reminderDate_ > placeholderDate()) return reminderDate_;
  if (PlayerPrefs::HasKey(ReminderDateKey)) {
    const std::string text = PlayerPrefs::GetString(ReminderDateKey);
    reminderDate_ = ReadDateText(text).value_or(placeholderDate());
    OVDebug::Log("READ Toothbrush Reminder Date : " + text);
  }
  // Covers both a missing key and unreadable text, as the latter was turned into the placeholder
  // just above.
  if (reminderDate_ <= placeholderDate()) SetCurrentReminderDate(defaultReminderDate());
  return reminderDate_;
}

void UserAccount::SetCurrentReminderDate(const DateTime& value) {
  reminderDate_ = value;
  OVDebug::Log("WRITE Toothbrush Reminder Date : " + DateText(value));
  StoreDate(ReminderDateKey, value);
  PlayerPrefs::Save();
}

DateTime UserAccount::lastReminderViewDate() { return StoredDate(LastReminderViewDateKey); }
void UserAccount::SetLastReminderViewDate(const DateTime& value) {
  StoreDate(LastReminderViewDateKey, value);
  PlayerPrefs::Save();
}

int UserAccount::overdueReminderViewCount() {
  if (!PlayerPrefs::HasKey(OverdueReminderViewCountKey)) return 0;
  // This counter is saved as text, not as an int, so getter and setter have to change together.
  return TextNumber(PlayerPrefs::GetString(OverdueReminderViewCountKey));
}
void UserAccount::SetOverdueReminderViewCount(int value) {
  PlayerPrefs::SetString(OverdueReminderViewCountKey, std::to_string(value));
  PlayerPrefs::Save();
}

// ---- profiles and brushes ----

std::string UserAccount::activeProfile() {
  if (activeProfile_.empty() && PlayerPrefs::HasKey(ActiveProfileKey))
    activeProfile_ = PlayerPrefs::GetString(ActiveProfileKey);
  // The name is checked only when there is a list to check it against: online and with a first
  // profile that has a name. Offline the saved name is taken as it is.
  if (AppStartHook::internetConnection() && !profileInfo.empty() && !profileInfo.front().name.empty()) {
    const bool known = std::any_of(profileInfo.begin(), profileInfo.end(),
                                   [this](const OndaviAPIHandler::ProfileInfo& p) { return p.name == activeProfile_; });
    // Clears only the cache. The key keeps the name, so the next call reads and checks it again,
    // and the profile is back as soon as the list contains it.
    if (!known) activeProfile_.clear();
  }
  return activeProfile_;
}

void UserAccount::SetActiveProfile(const std::string& value) {
  activeProfile_ = value;
  PlayerPrefs::SetString(ActiveProfileKey, value);
}

void UserAccount::ResetCurrentProfile() { SetActiveProfile(""); }

std::string UserAccount::lastOndaviDevice() {
  if (lastOndaviDevice_.empty()) lastOndaviDevice_ = PlayerPrefs::GetString(LastOndaviDeviceKey);
  return lastOndaviDevice_;
}

void UserAccount::SetLastOndaviDevice(const std::string& value) {
  lastOndaviDevice_ = value;
  // Only the first brush is taken into the account by itself. Once ondaviID has an entry, a new
  // serial is remembered as the last device but not added, so isAlienBrush can still report it.
  if (ondaviID.empty()) LogOndaviID(value);
  PlayerPrefs::SetString(LastOndaviDeviceKey, value);
  PlayerPrefs::Save();
}

std::string UserAccount::lastOndaviFirmware() {
  if (lastOndaviFirmware_.empty()) lastOndaviFirmware_ = PlayerPrefs::GetString(LastOndaviFirmwareKey);
  return lastOndaviFirmware_;
}

void UserAccount::SetLastOndaviFirmware(const std::string& value) {
  lastOndaviFirmware_ = value;
  PlayerPrefs::SetString(LastOndaviFirmwareKey, value);
  PlayerPrefs::Save();
}

// The answer can go from no to yes but not back while the object lives. A staff e-mail counts as
// yes without writing the key; otherwise a cached 1 is final, while a cached 0 is checked against
// the key at the next call.
bool UserAccount::hasP3Brush() {
  const std::string email = platform::text::ToLower(playerEmail());
  const std::string staff = "@" + platform::text::ToLower(AccountAddresses::StaffEmailDomain());
  if (email.find(staff) != std::string::npos) {
    hasP3Brush_ = 1;
    return true;
  }
  if (hasP3Brush_ == 1) return true;
  if (PlayerPrefs::HasKey(HasP3BrushKey)) hasP3Brush_ = PlayerPrefs::GetInt(HasP3BrushKey);
  if (hasP3Brush_ == -1) hasP3Brush_ = 0;
  return hasP3Brush_ == 1;
}

void UserAccount::SetHasP3Brush(bool value) {
  // A one-way switch: false is ignored, so connecting another kind of brush later doesn't take the
  // mark away.
  if (!value) return;
  hasP3Brush_ = 1;
  PlayerPrefs::SetInt(HasP3BrushKey, 1);
}

bool UserAccount::isLastBrushP3() {
  const std::string serial = lastOndaviDevice();
  // The comparison is case-sensitive and expects the serial in upper case, unlike the lower-cased
  // keys of linkedOndavis.
  return serial.starts_with("OVN") || serial.starts_with("OVA");
}

bool UserAccount::hideFeedbackMessages() { return LoadInt(hideFeedback_, HideFeedbackKey, 0) == 1; }

void UserAccount::SetHideFeedbackMessages(bool value) {
  hideFeedback_ = value ? 1 : 0;
  PlayerPrefs::SetInt(HideFeedbackKey, hideFeedback_);
  // Before the device layer has started there is no brushing input to switch yet; the log-in
  // gate applies the setting when it starts it.
  if (Ondavi::OVInput* input = Ondavi::OVCore::Input.Get()) input->SetPressureFeedback(!value);
}

void UserAccount::LogOndaviID(const std::string& serial) {
  // An empty serial would make every real brush look foreign.
  if (serial.empty()) return;
  // Keeps each serial in the list once, however often the brush connects.
  if (std::find(ondaviID.begin(), ondaviID.end(), serial) != ondaviID.end()) return;
  ondaviID.push_back(serial);
  // The whole list is written again, joined with the same separator that RefreshAll splits it by.
  PlayerPrefs::SetString(ConnectedOVIDKey, platform::text::Join(ondaviID, newsIDSeparator.front()));
  PlayerPrefs::Save();
}

// Name and colour follow from the number of brushes already in the record: with two present, n is
// 2, so the new one gets the prefix with "3" and the third default colour, orange. The entry is
// appended without a search for the serial, so call this once per brush. Nothing is sent here;
// accountInfoChanged makes the next UpdateAccountInfo do that.
void UserAccount::AddOndaviDefaultName(const std::string& serial) {
  if (serial.empty()) return;
  const std::size_t n = accountInfo.named_ondavis.size();
  OndaviAPIHandler::AccountInfo::ondaviData entry;
  entry.ondavi_id = serial;
  entry.name = ovDefaultNamePrefix + std::to_string(n + 1);
  entry.colour = DefaultColourAt(n);
  accountInfo.named_ondavis.push_back(std::move(entry));
  LogOndaviID(serial);
  accountInfoChanged = true;
}

void UserAccount::UpdateAccountInfo() {
  // While the record is the stand-in of a failed refresh, sending it would replace the names
  // the backend holds with the few known here; the change waits for a real record.
  if (!accountInfoChanged || accountInfoIsFallback) return;
  accountInfoChanged = false;
  // The reply takes the same way as a refresh, so a record in it replaces accountInfo and the
  // profiles are fetched anew.
  if (apiConnect) apiConnect->UpdateAccountInfo(user_id(), gameObject(), "AccountInfoResponse");
}

// Asking for the name of an unknown serial creates one: with two names held, the third brush gets
// the prefix with "3". UpdateOndaviName also logs the serial, so after this call isAlienBrush no
// longer reports that brush. These names are kept apart from accountInfo.named_ondavis.
std::string UserAccount::GetOndaviName(const std::string& serial) {
  if (serial.empty()) return {};
  if (!ondaviNames.contains(serial))
    UpdateOndaviName(serial, ovDefaultNamePrefix + std::to_string(ondaviNames.size() + 1));
  return ondaviNames[serial];
}

void UserAccount::UpdateOndaviName(const std::string& serial, const std::string& name) {
  if (serial.empty()) return;
  ondaviNames[serial] = name;
  LogOndaviID(serial);
}

// ---- refresh and synchronisation ----

namespace {

// A POST of a compact JSON body to the family host, with only "Content-Type" and no time-out
// of the account's own (the HTTP layer's request limit still ends a dead connection).
platform::http::RequestPtr PostToHost(const std::string& path, const std::string& body) {
  auto request = platform::http::Request::PostRaw(AccountAddresses::FamilyHostURL(path), body, "application/json");
  request.headers.Set("Content-Type", "application/json");
  return OndaviAPIHandler::HttpClientInUse()->Send(std::move(request));
}

bool IsTransportError(const platform::http::Response& r) {
  // An error status still means that the server answered, so such a reply can be read; the other
  // kinds brought no usable answer.
  return r.error_kind != platform::http::ErrorKind::None && r.error_kind != platform::http::ErrorKind::Status;
}

// Ends a request still in flight when its task goes away with the account object.
struct AbortOnExit {
  platform::http::RequestPtr handle;
  ~AbortOnExit() {
    if (handle && !handle->IsDone()) handle->Abort();
  }
};

std::vector<std::string> SplitStored(const std::string& text, const std::string& separator, bool dropEmpty) {
  // Answered here so that empty text gives an empty list, whatever dropEmpty says, and not a list
  // with one empty piece.
  if (text.empty()) return {};
  return platform::text::Split(text, separator, dropEmpty);
}

}  // namespace

void UserAccount::DeviceLookUp() {
  StartCoroutine(SendDevice(OndaviAPIHandler::ToJsonTextOf(nlohmann::ordered_json{{"device_id", deviceID}})));
}

// The body is taken by value because the coroutine goes on after its caller's temporary text is
// gone; a reference would dangle after the first wait.
platform::engine::Coroutine UserAccount::SendDevice(std::string body) {
  OVDebug::Log(body);
  // The guard lives in the coroutine's frame, so stopping the coroutine ends the request as well.
  AbortOnExit guard{PostToHost("/device", body)};
  platform::http::RequestPtr handle = guard.handle;
  platform::engine::WaitUntil done([handle] { return handle->IsDone(); });
  co_await done;
  const platform::http::Response response = handle->Result();
  // Without an answer the earlier isDeviceRegisted stands. Any other reply is compared as a whole
  // with the expected body, so an error page counts as not registered.
  if (IsTransportError(response)) co_return;
  isDeviceRegisted = response.Text() == DeviceExistsBody;
}

void UserAccount::SendVersionRequest() {
  // The ordered form keeps the fields in the sequence written here when the record is turned into
  // text.
  const nlohmann::ordered_json record{{"email", playerEmail()},
                                      {"game", platform::engine::Application::ProductName()},
                                      {"os_version", platform::engine::SystemInfo::OperatingSystem()},
                                      {"game_version", AppStartHook::appVersion},
                                      {"device_id", deviceID}};
  StartCoroutine(SendVersion(OndaviAPIHandler::ToJsonTextOf(record)));
}

platform::engine::Coroutine UserAccount::SendVersion(std::string body) {
  AbortOnExit guard{PostToHost("/heartbeat", body)};
  platform::http::RequestPtr handle = guard.handle;
  platform::engine::WaitUntil done([handle] { return handle->IsDone(); });
  // Waits for the end of the request, not for its success: the result isn't looked at, and the
  // grown-up app's device info follows either way.
  co_await done;
  OVDebug::Log(body);
  if (AppStartHook::currentApp() == AppStartHook::AppType::GROWNUPAPP && !fcmDeviceToken.empty())
    SendGrownUpDeviceInfo();
}

// Does nothing without an e-mail, that is, before the first log-in. Otherwise it restores the
// saved values first, because the requests that follow need the user id, and then either asks the
// backend or, offline, falls back on the saved copy of the record.
void UserAccount::RefreshAll() {
  if (playerEmail().empty()) return;
  SendVersionRequest();
  // Passing the saved values through the setters fills the caches and, for the user id, marks the
  // user as logged in.
  if (PlayerPrefs::HasKey(TokenKey)) SetToken(PlayerPrefs::GetString(TokenKey));
  if (PlayerPrefs::HasKey(UserIdKey)) SetUser_id(PlayerPrefs::GetString(UserIdKey));
  // An empty serial is no brush: it would make every real brush look foreign.
  if (PlayerPrefs::HasKey(ConnectedOVIDKey))
    ondaviID = SplitStored(PlayerPrefs::GetString(ConnectedOVIDKey), newsIDSeparator.front(), true);
  if (PlayerPrefs::HasKey(ViewedNewsItemsKey))
    viewedNewsIDs = SplitStored(PlayerPrefs::GetString(ViewedNewsItemsKey), newsIDSeparator.front(), false);
  if (PlayerPrefs::HasKey(ViewedNewsDatesKey)) {
    newsViewDates.clear();
    for (const std::string& record :
         SplitStored(PlayerPrefs::GetString(ViewedNewsDatesKey), viewedNewsRecordSeparator.front(), true)) {
      // A record is the news id, a separator and the date, for example "0042" and
      // "2024-03-05T00:00:00"; it is cut at the first separator, so an id must not contain one.
      const std::size_t at = record.find(viewedNewsRecDataSeparator.front());
      if (at == std::string::npos) continue;  // not a record this object writes
      const std::string id = record.substr(0, at);
      const std::string text = record.substr(at + viewedNewsRecDataSeparator.front().size());
      // An unreadable date becomes MinValue, so the item stays in the list as one seen long ago.
      DateTime date = ReadDateText(text).value_or(DateTime::Parse(text).value_or(DateTime::MinValue()));
      // One entry per id: a later record replaces the date of an earlier one and keeps its place.
      auto known = std::find_if(newsViewDates.begin(), newsViewDates.end(),
                                [&id](const auto& entry) { return entry.first == id; });
      if (known != newsViewDates.end())
        known->second = date;
      else
        newsViewDates.emplace_back(id, date);
    }
  }
  if (AppStartHook::internetConnection()) {
    RefreshAccountInfo();
    return;
  }
  if (AppStartHook::currentApp() != AppStartHook::AppType::GROWNUPAPP && PlayerPrefs::HasKey(AccountInfoBackupKey)) {
    const std::string backup = PlayerPrefs::GetString(AccountInfoBackupKey);
    OVDebug::Log("RESTORING ACCOUNT INFO FROM BACKUP");
    OVDebug::Log(OndaviAPIHandler::LoggableBody(backup));
    if (auto record = ReadRecordText<OndaviAPIHandler::AccountInfoJSON>(backup)) {
      accountInfo = OndaviAPIHandler::ConvertAccountInfoFromJSON(*record);
      // The backup was a real record, so changes made to it may be sent later. If it can't be
      // read, accountInfo stays as it was.
      accountInfoIsFallback = false;
    }
  }
}

// Status 0 holds back the log-in gate until an answer handler sets -1, so each way out of here has
// to lead to an answer. That is why a request that can't be made is answered at once with an empty
// value, which the handler treats as a failure.
void UserAccount::RefreshAccountInfo() {
  waitingForAccountInfo = true;
  accountDataRetrievalStatus = 0;
  GlobalUIController::ShowLoadingLayer(true);
  if (AppStartHook::currentApp() == AppStartHook::AppType::GROWNUPAPP) {
    if (!RequestGrownUpUserInfo()) OVA_UserInfoResponse(platform::engine::Value());
    return;
  }
  if (apiConnect)
    apiConnect->RetrieveAccountInfo(user_id(), gameObject(), "AccountInfoResponse");
  else
    AccountInfoResponse(platform::engine::Value());
}

void UserAccount::AccountInfoResponse(const platform::engine::Value& result) {
  // Takes down the layer that RefreshAccountInfo put up; a second one is shown below for the
  // profiles and taken down by ProfileInfoResponse.
  GlobalUIController::HideLoadingLayer();
  if (const auto* info = result.TryAs<OndaviAPIHandler::AccountInfo>()) {
    // The backend's record replaces the local one, so there is no local change left to send.
    accountInfoChanged = false;
    accountInfo = *info;
    accountInfoIsFallback = false;
    // Brushes named in the account count as its own even if they were never connected to this
    // device.
    for (const auto& o : accountInfo.named_ondavis) LogOndaviID(o.ondavi_id);
    // Set before the request goes: an answer inside the call (offline) ends the refresh.
    accountDataRetrievalStatus = 1;
    GlobalUIController::ShowLoadingLayer(true);
    if (apiConnect)
      apiConnect->RetrieveProfiles(user_id(), gameObject(), "ProfileInfoResponse");
    else
      ProfileInfoResponse(platform::engine::Value());
  } else {
    OndaviAPIHandler::AccountInfo fallback;
    fallback.email = playerEmail();
    if (PlayerPrefs::HasKey(TargetDurationKey)) fallback.targed_duration = PlayerPrefs::GetInt(TargetDurationKey);
    if (PlayerPrefs::HasKey(TokenKey)) {
      SetToken(PlayerPrefs::GetString(TokenKey));
      fallback.token = token();
    }
    if (PlayerPrefs::HasKey(UserIdKey)) {
      SetUser_id(PlayerPrefs::GetString(UserIdKey));
      fallback.user_id = user_id();
    }
    accountInfo = fallback;
    accountInfoIsFallback = true;
    accountDataRetrievalStatus = -1;
  }
  waitingForAccountInfo = false;
}

void UserAccount::ProfileInfoResponse(const platform::engine::Value& result) {
  GlobalUIController::HideLoadingLayer();
  OVDebug::Log("Set Profile Info result");
  // A failed answer leaves the earlier profiles and brush links in place.
  if (const auto* profiles = result.TryAs<std::vector<OndaviAPIHandler::ProfileInfo>>()) {
    profileInfo = *profiles;
    OVDebug::Log("Profile Info Length = " + std::to_string(profileInfo.size()));
    linkedOndavis.clear();
    const std::string prefix = platform::text::ToLower(OndaviAPIHandler::offlineProfilePrefixGeneric);
    for (const auto& profile : profileInfo) {
      for (const std::string& id : profile.profile_ids) {
        const std::string lower = platform::text::ToLower(id);
        OVDebug::Log("Brush Detail: " + lower);
        // Only ids that carry the prefix stand for a brush. They are lower-cased as a whole before
        // the prefix is cut off, so the prefix followed by "OVN12" gives the key "ovn12"; look-ups
        // in linkedOndavis need lower case. If two profiles hold the same serial, the later one
        // wins.
        if (lower.find(prefix) == std::string::npos) continue;
        const std::string serial = platform::text::Replace(lower, prefix, "");
        linkedOndavis[serial] = profile.name;
        OVDebug::Log("Add Named Brush: " + serial + " | " + profile.name);
      }
    }
  }
  // Set for success and failure alike, since the log-in gate would otherwise wait for ever.
  accountDataRetrievalStatus = -1;
}

void UserAccount::SetUserAccountLoginData() {
  if (AppStartHook::currentApp() == AppStartHook::AppType::GROWNUPAPP) {
    TakeGrownUpLoginData();
    return;
  }
  SetToken(tempLoginResponseData.token);
  SetUser_id(tempLoginResponseData.user_id);
  accountInfo = OndaviAPIHandler::ConvertAccountInfoFromJSON(tempLoginResponseData);
  accountInfoIsFallback = false;
  // Has to come before the next two steps: the version request carries the e-mail, and the device
  // layer gets it as the account id when there is no user id. An e-mail that is already saved is
  // kept.
  if (playerEmail().empty() && !tempEmail.empty()) SetPlayerEmail(tempEmail);
  SendVersionRequest();
  Ondavi::OVCore::SetAccountID(user_id().empty() ? playerEmail() : user_id());
}

bool UserAccount::isAlienBrush(const std::string& serial) const {
  // With an empty list no brush is foreign, so the first one can be accepted. Serials are compared
  // exactly, including case.
  return !ondaviID.empty() && std::find(ondaviID.begin(), ondaviID.end(), serial) == ondaviID.end();
}

void UserAccount::LogViewedNewsItem(int newsID) {
  UserAccount* account = instance;
  if (!account) {
    OVDebug::LogWarning("No account object to record the viewed news item " + std::to_string(newsID));
    return;
  }
  char id[16];
  // Pads to four digits: 42 becomes "0042", while 12345 keeps its five. The buffer has room for
  // any 32-bit number with its sign.
  std::snprintf(id, sizeof id, "%04d", newsID);
  // Each view adds an entry here, repeats included, while newsViewDates below holds one entry per
  // id with the day of the latest view.
  account->viewedNewsIDs.emplace_back(id);
  const DateTime today = DateTime::Today();
  auto known = std::find_if(account->newsViewDates.begin(), account->newsViewDates.end(),
                            [&id](const auto& entry) { return entry.first == id; });
  if (known != account->newsViewDates.end())
    known->second = today;
  else
    account->newsViewDates.emplace_back(id, today);

  PlayerPrefs::SetString(ViewedNewsItemsKey, platform::text::Join(account->viewedNewsIDs, newsIDSeparator.front()));
  std::vector<std::string> records;
  // Must produce the form that RefreshAll takes apart: id, separator, date, with the records
  // joined by the record separator.
  for (const auto& [newsId, date] : account->newsViewDates)
    records.push_back(newsId + viewedNewsRecDataSeparator.front() + DateText(date));
  PlayerPrefs::SetString(ViewedNewsDatesKey, platform::text::Join(records, viewedNewsRecordSeparator.front()));
  PlayerPrefs::Save();
}

}  // namespace app
