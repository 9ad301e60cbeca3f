/*
 * Works out which edition is running, derives the edition's facts from it, and drives start-up,
 * reset and log-out of the app. The product name is turned once into an index kept in a static,
 * and that index then picks the languages, the orientation, the store entry and the e-mail key.
 * Initialise does its work while UIKitReady is false and sets it at the end. Until it has run, the
 * version text is empty and the first-launch flag is false. LogoutAndReset clears the preferences
 * and hands over to Reset, which lowers UIKitReady and loads scene 0, so that the next Initialise
 * runs in full again.
 */
#include "app/shell/app_start_hook.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "app/shell/brush_input.h"
#include "app/shell/console_capture.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/region_loader.h"
#include "app/shell/seam_account.h"
#include "app/shell/seam_games.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_settings.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/tasks/clock.h"
#include "platform/ui/device_facts.h"

namespace app {

using platform::engine::Application;
using platform::engine::PlayerPrefs;
using platform::engine::Screen;
using platform::engine::SystemInfo;
using A = AppStartHook::AppType;
using Ondavi::OVDebug;

namespace {

// Indexed by the numeric value of AppType, so the order must follow the enum; AppTypeName and
// ParseAppTypeName both rely on it.
constexpr const char* kAppTypeNames[] = {"VELLORA",  "LANTERN",   "HARBOR",    "MOSAIC",
                                         "CAROUSEL", "ONDAVIAPP", "GROWNUPAPP"};

// Both lists are in AppType order because storeLink indexes them with the edition's number: MOSAIC
// is 3 and gets the fourth entry.
AppStartHook::StoreSettings DefaultStore() {
  AppStartHook::StoreSettings s;
  s.packageIds = {"com.ondavi.vellora",
                  "com.ondavi.vellora.lantern",
                  "com.ondavi.vellora.harbor",
                  "com.ondavi.vellora.mosaic",
                  "com.ondavi.vellora.carousel",
                  "com.ondavi.kids",
                  "com.ondavi.app"};
  s.amazonLinks = {"amzn://apps/android?p=com.ondavi.vellora",
                   "amzn://apps/android?p=com.ondavi.vellora.lantern",
                   "amzn://apps/android?p=com.ondavi.vellora.harbor",
                   "amzn://apps/android?p=com.ondavi.vellora.mosaic",
                   "amzn://apps/android?p=com.ondavi.vellora.carousel",
                   "amzn://apps/android?p=com.ondavi.kids",
                   "amzn://apps/android?p=com.ondavi.app"};
  return s;
}

// The local calendar date now.
std::chrono::year_month_day LocalDate() {
  auto local = platform::Clock::Default().LocalNow();
  return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(local));
}

}  // namespace

// Hands out a reference to one static built on the first call, so an assignment through it changes
// the links for the whole process until ResetForTesting restores the defaults.
AppStartHook::StoreSettings& AppStartHook::Store() {
  static StoreSettings s = DefaultStore();
  return s;
}

// ---- editions and device facts ----

AppStartHook::AppType AppStartHook::AppTypeFromProductName(std::string_view n) {
  if (n == "Vellora") return A::VELLORA;
  if (n == "Vellora Lantern") return A::LANTERN;
  if (n == "Vellora Harbor") return A::HARBOR;
  if (n == "Vellora Mosaic") return A::MOSAIC;
  if (n == "Vellora Carousel") return A::CAROUSEL;
  if (n == "Ondavi" || n == "Ondavi Kids") return A::ONDAVIAPP;
  return A::GROWNUPAPP;
}

AppStartHook::AppType AppStartHook::currentApp() {
  // A negative index means not worked out yet. Once set, a later change of the product name has no
  // effect.
  if (m_currentAppIndex < 0)
    m_currentAppIndex = static_cast<int>(AppTypeFromProductName(Application::ProductName()));
  return static_cast<AppType>(m_currentAppIndex);
}

std::string AppStartHook::AppTypeName(AppType app) {
  int i = static_cast<int>(app);
  // A value outside the enum comes back as its number, for example "7", which ParseAppTypeName
  // does not turn back into an edition.
  return i >= 0 && i < AppTypeCount ? kAppTypeNames[i] : std::to_string(i);
}

std::optional<AppStartHook::AppType> AppStartHook::ParseAppTypeName(std::string_view name) {
  for (int i = 0; i < AppTypeCount; ++i)
    if (name == kAppTypeNames[i]) return static_cast<AppType>(i);
  return std::nullopt;
}

std::string AppStartHook::ProductNameFor(AppType app) {
  switch (app) {
    case A::VELLORA:
      return "Vellora";
    case A::LANTERN:
      return "Vellora Lantern";
    case A::HARBOR:
      return "Vellora Harbor";
    case A::MOSAIC:
      return "Vellora Mosaic";
    case A::CAROUSEL:
      return "Vellora Carousel";
    case A::ONDAVIAPP:
      return "Ondavi Kids";
    case A::GROWNUPAPP:
      break;
  }
  // Reached for GROWNUPAPP and for values outside the enum. AppTypeFromProductName has no test for
  // this name; it maps to GROWNUPAPP by matching none of the others.
  return "Ondavi Adults";
}

std::string AppStartHook::currentRegion() { return platform::ui::DeviceFacts::RegionCode(); }

void AppStartHook::SetIsSinglePlayer(bool value) {
  // Tests the flag as it was before this call, not the new value, so setting false twice also
  // disconnects a ready second brush. The flag starts as true, so the first change to two players
  // leaves the brush alone.
  if (!m_isSinglePlayer) {
    auto& input = ShellBrushInput();
    // Both hooks may be unset, so they are checked before use. The comparison relies on the enum
    // order: states numbered above Connected count.
    if (input.GetConnectionState && input.GetConnectionState(2) > Ondavi::ConnectionState::Connected &&
        input.ToggleOndavi)
      input.ToggleOndavi(2);
  }
  m_isSinglePlayer = value;
}

bool AppStartHook::isPortrait() { return currentApp() != A::CAROUSEL; }

// Divides width by height in portrait and height by width in landscape. In portrait, 1536x2048
// gives 0.75 and BOOK, 1080x1920 gives 0.5625 and WIDE, 1080x2400 gives 0.45 and SUPERWIDE. A zero
// divisor gives 0 and so SUPERWIDE.
AppStartHook::AspectType AppStartHook::AspectFor(int width, int height, bool portrait) {
  float w = static_cast<float>(width), h = static_cast<float>(height);
  float r = portrait ? (h != 0 ? w / h : 0.0f) : (w != 0 ? h / w : 0.0f);
  if (r > 0.65f) return AspectType::BOOK;
  if (r > 0.55f) return AspectType::WIDE;
  return AspectType::SUPERWIDE;
}

AppStartHook::AspectType AppStartHook::deviceAspect() {
  int w = Screen::Width(), h = Screen::Height();
  bool portrait = isPortrait();
  float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // Computed here for the log line alone; the class comes from AspectFor, so the two formulas must
  // stay the same for the log to explain the result.
  float r = portrait ? (fh != 0 ? fw / fh : 0.0f) : (fw != 0 ? fh / fw : 0.0f);
  std::ostringstream line;
  line << "SCREEN REZ = " << w << " : " << h << "\naspect = : " << r;
  OVDebug::Log(line.str());
  return AspectFor(w, h, portrait);
}

std::string AppStartHook::AspectTypeName(AspectType aspect) {
  switch (aspect) {
    case AspectType::BOOK:
      return "BOOK";
    case AspectType::WIDE:
      return "WIDE";
    case AspectType::SUPERWIDE:
      return "SUPERWIDE";
    case AspectType::OTHER:
      break;
  }
  return "OTHER";
}

float AppStartHook::clampedCanvasWidth() { return RegionLoader::clampedCanvasWidth(); }

bool AppStartHook::isKindle() {
  std::string model = SystemInfo::DeviceModel();
  for (const char* mark : {"Amazon", "AMAZON", "Kindle", "KINDLE"})
    if (model.find(mark) != std::string::npos) return true;
  return false;
}

const std::vector<int>& AppStartHook::appLanguages() {
  // An empty list means not built yet. The list is built once for the current edition, and callers
  // get a reference to that shared static.
  if (supportedLanguageIDs.empty()) {
    std::vector<int> ids = {0, 1, 2, 9};  // en, de, fr, it
    A app = currentApp();
    if (app != A::GROWNUPAPP) ids.insert(ids.end(), {7, 8});  // ja, ko
    switch (app) {
      case A::VELLORA:
      case A::MOSAIC:
      case A::ONDAVIAPP:
        ids.insert(ids.end(), {4, 5, 10, 11, 12});  // ru, nl, uk, hr, hu
        break;
      case A::CAROUSEL:
        ids.push_back(4);
        break;
      case A::GROWNUPAPP:
        ids.insert(ids.end(), {4, 11, 12});
        break;
      case A::LANTERN:
      case A::HARBOR:
        break;
    }
    // The groups above are appended out of order. CAROUSEL collects 0, 1, 2, 9, 7, 8, 4 and ends
    // as 0, 1, 2, 4, 7, 8, 9.
    std::sort(ids.begin(), ids.end());
    supportedLanguageIDs = std::move(ids);
  }
  return supportedLanguageIDs;
}

std::string AppStartHook::GetLanguageNameString(int languageID) {
  static const char* names[] = {"English",   "German",   "French",   "Spanish", "Russian",
                                "Dutch",     "Polish",   "Japanese", "Korean",  "Italian",
                                "Ukrainian", "Croatian", "Hungarian"};
  // Zero falls outside the tested range but still gives English, as does any unknown ID.
  return languageID >= 1 && languageID <= 12 ? names[languageID] : "English";
}

bool AppStartHook::internetConnection() {
  return Application::InternetReachability() != platform::engine::NetworkReachability::NotReachable;
}

std::string AppStartHook::savedEmailKey() {
  return currentApp() == A::MOSAIC ? "PlayerEmail" : "playerEmail";
}

// ---- seasonal mode ----

bool AppStartHook::IsChristmasAvailable() {
  auto d = LocalDate();
  unsigned month = static_cast<unsigned>(d.month());
  unsigned day = static_cast<unsigned>(d.day());
  // The season runs from 1 November to 7 January inclusive, by the local date.
  return month == 11 || month == 12 || (month == 1 && day >= 1 && day <= 7);
}

bool AppStartHook::IsChristmasActive() {
  // The stored switch outlives the season: a 1 left in January reads as inactive from the 8th and
  // as active again in November.
  return IsChristmasAvailable() && PlayerPrefs::HasKey(ChristmasKey) &&
         PlayerPrefs::GetInt(ChristmasKey) == 1;
}

void AppStartHook::UpdateChristmasActiveState(bool isOn) {
  PlayerPrefs::SetInt(ChristmasKey, isOn ? 1 : 0);
  PlayerPrefs::Save();
}

// Out of season the mode reads as inactive, so a toggle then stores 1 whatever was stored before.
void AppStartHook::ToggleChristmasState() { UpdateChristmasActiveState(!IsChristmasActive()); }

int AppStartHook::GetGameAge(AppType uApp) { return uApp == A::VELLORA || uApp == A::CAROUSEL ? 6 : 3; }

int AppStartHook::GetMinigameAge(int minigameID) {
  // IDs 0, 2, 4 and 6 give 6. The range test keeps other even numbers, such as 8 or -2, at 3.
  return minigameID >= 0 && minigameID <= 6 && minigameID % 2 == 0 ? 6 : 3;
}

std::string AppStartHook::storeLink() {
  int i = static_cast<int>(currentApp());
  if (isKindle()) return Store().amazonLinks[i];
  return "market://details?id=" + Store().packageIds[i];
}

// ---- start-up, reset, log-out ----

void AppStartHook::Initialise() {
  if (UIKitReady) return;
  // OVDebug takes its copy of the production switch only at its first line, so both are read.
  const bool production = Ondavi::OVSettings::IsProductionBuild && OVDebug::ovSettingsProductionBuild;
  // Recording is on unless both production switches are set, and forceDebug turns it on even then.
  if (!production || OVDebug::forceDebug) {
    // Raised before the first log line below, since RecordDebugLogs drops messages while it is
    // false.
    allowLogRecord = true;
    ConsoleCapture::Subscribe(&AppStartHook::RecordDebugLogs);
  }
  defaultScreenTimeout = Screen::SleepTimeout();
  allowReset = false;
  appVersion = Application::Version();
  OVDebug::LogWarning("[[[[[[[[[ APP STARTED ]]]]]]]]");
  OVCommonLocalizationDataFile::GetLocalization("", -1);
  // The edition's own table is loaded with it, so a missing table shows at start-up.
  LocalizationDataFile::GetLocalization("", -1);
  std::string elapsed = PlayerPrefs::GetString(Application::SessionTimePrefKey, "");
  // A missing, empty or "0" session time counts as a first launch.
  m_isFirstTime = !PlayerPrefs::HasKey(Application::SessionTimePrefKey) || elapsed.empty() || elapsed == "0";
  OVDebug::Log(std::string("Is this the first app launch? ") + (m_isFirstTime ? "True" : "False"));
  OVDebug::Log("elapsedtime Check = " + elapsed);
  OVDebug::LogWarning("Screen Type = " + AspectTypeName(deviceAspect()));
  UIKitReady = true;
}

void AppStartHook::RecordDebugLogs(const std::string& logString, const std::string& stackTrace,
                                   ConsoleMessageType) {
  if (!allowLogRecord) return;
  logOutput += logString;
  logOutput += "\n";
  logOutput += stackTrace;
  logOutput += "\n";
}

void AppStartHook::Reset() {
  allowReset = false;
  OVCommonLocalizationDataFile::ForceReset();
  Games().chronos->Reset();
  // Must be lowered before Initialise is next called, or that call returns at once and the
  // version, first-launch flag and tables are not read again.
  UIKitReady = false;
  forceReset = true;
  if (Account().HasInstance()) Account().DestroyInstance();
  GlobalUIController::ForceHideAlertPopup();
  platform::engine::SceneManager::LoadScene(0);
}

void AppStartHook::LogoutAndReset() {
  // Initialise and Reset both lower this flag, so log-out does nothing until other code raises it,
  // and a second call right after a log-out is ignored.
  if (!allowReset) return;
  if (currentApp() == A::GROWNUPAPP) {
    GlobalUIController::SetAppTheme(GlobalUIController::UITheme::Dark);
    if (LocalizationLanguage* language = OVCommonLocalizationDataFile::mainLanguage())
      language->SetLanguage(LocalizationLanguage::ELanguage::debug);
  }
  // Also removes the seasonal switch and the session time, so the next Initialise reports a first
  // launch unless the time has been written again by then.
  PlayerPrefs::DeleteAll();
  if (PlayerPrefs::HasKey("PlayerEmail")) PlayerPrefs::DeleteKey("PlayerEmail");
  if (PlayerPrefs::HasKey(savedEmailKey())) PlayerPrefs::DeleteKey(savedEmailKey());
  Reset();
}

void AppStartHook::ResetForTesting() {
  // Forgets the edition, so the next currentApp reads the product name again; the language list is
  // cleared below because it depends on the edition.
  m_currentAppIndex = -1;
  appVersion.clear();
  allowLogRecord = false;
  logOutput.clear();
  m_isFirstTime = false;
  m_isSinglePlayer = true;
  supportedLanguageIDs.clear();
  deviceCanvasSize = {0, 0};
  UIKitReady = false;
  forceReset = false;
  allowReset = false;
  defaultScreenTimeout = 0;
  dataSplitKey.clear();
  varKey.clear();
  profileSplitKey.clear();
  arraySplitKey.clear();
  ondaviIDindex = 0;
  gameCountIndex = 0;
  GameDataListType.clear();
  GameDataListName.clear();
  GameDataListValue.clear();
  retrievedOVIDs.clear();
  dataOpInprogress = false;
  m_state = ESaveLoadState::None;
  m_loadBuffer.clear();
  Store() = DefaultStore();
  ConsoleCapture::UnsubscribeAll();
}

}  // namespace app
