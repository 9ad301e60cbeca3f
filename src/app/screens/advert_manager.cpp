/*
 * Decides once per game start whether the menu shows a sibling game's advert. Awake hides the
 * panels, then Start runs UseCheck, which counts the use in the preferences, loads the codes still
 * to advertise and ends in Setup, Shutdown or neither. Setup draws ActiveAdCode, and both the
 * picture and the store link are chosen from it, so it must be set first. The yes button removes
 * that code from the saved list before opening the store; the no button only closes the advert.
 */
#include "app/screens/advert_manager.h"

#include <algorithm>

#include "app/games/game_data.h"
#include "device/core/ov_debug.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "platform/ui/templates.h"

namespace app {

using platform::engine::GameObject;
using platform::engine::PlayerPrefs;

namespace {

constexpr const char* kWebStorePrefix = "https://play.google.com/store/apps/details?id=";

// Codes are compared by their first character; an empty code gives '\0' instead of reading past
// the string.
char FirstOf(const std::string& code) { return code.empty() ? '\0' : code.front(); }

}  // namespace

// ---------------------------------------------------------------- settings

AdvertSettings& AdvertSettings::Current() {
  static AdvertSettings settings;
  return settings;
}

std::string AdvertSettings::StorePage(gseam::AppType app) {
  const std::string id = GamesShell().AppStoreSettings(app).packageId;
  // An empty result tells OpenStorePage that there is nothing to open; the bare prefix would look
  // like a valid page.
  return id.empty() ? std::string() : kWebStorePrefix + id;
}

// ---------------------------------------------------------------- pictures

AdvertSprites* AdvertSprites::instance = nullptr;

void AdvertSprites::Awake() { instance = this; }

AdvertSprites::~AdvertSprites() {
  if (instance == this) instance = nullptr;
}

// ---------------------------------------------------------------- manager

std::string AdvertManager::CodeOf(gseam::AppType app) {
  const AdvertSettings& s = AdvertSettings::Current();
  switch (app) {
    case gseam::AppType::VELLORA: return s.velloraCode;
    case gseam::AppType::LANTERN: return s.lanternCode;
    case gseam::AppType::HARBOR: return s.harborCode;
    case gseam::AppType::MOSAIC: return s.mosaicCode;
    default: return NoCode;
  }
}

void AdvertManager::Awake() {
  ThisGameCode = CodeOf(GamesShell().currentApp());
  if (GameObject* o = BackgroundObject.Get()) o->SetActive(false);
  if (GameObject* o = AdvertObject.Get()) o->SetActive(false);
  if (GameObject* o = OndaviTipPanel.Get()) o->SetActive(false);
}

void AdvertManager::Start() { UseCheck(); }

void AdvertManager::UseCheck() {
  // One use per start of the game system: the game-data object comes with the flag set.
  // Without a game-data object there is no start to count.
  GAMEDATA* data = GAMEDATA::instance;
  if (data == nullptr || !data->NewGame) {
    Shutdown();
    return;
  }
  // Cleared before the early exits below, so coming back to the menu in the same run shuts the
  // manager down without counting again.
  data->NewGame = false;

  LoadAppUsedCount();
  AppCount += 1;
  PlayerPrefs::SetInt(DataKey1, AppCount);

  // The first use does not return here: it goes on to save the code list and then reaches Shutdown
  // through the "below 4" case, while the tip panel stays up.
  if (AppCount == 1) {
    SetupOndaviManual();
  } else if (AppCount > 100) {
    Shutdown();
    return;
  }

  LoadAdLiveCode();
  // An empty list means no game is left to advertise, for example after the user has followed each
  // advert.
  if (AdCode == NoGameCode || AdCode.empty()) {
    Shutdown();
    return;
  }

  // Use 3 is tested first because the next case shuts down for everything below 4. From there a
  // last digit of 0 or 8 shows an advert; uses such as 5 or 13 take no branch, and the panels stay
  // hidden as Awake left them.
  if (AppCount == 3) {
    Setup();
  } else if (AppCount < 4) {
    Shutdown();
  } else if (AppCount % 10 == 0 || AppCount % 10 == 8) {
    Setup();
  }
}

std::string AdvertManager::GetAllGameCode() const {
  // VELLORA's code can enter only as this game's own, which LoadAdLiveCode strips again, so a
  // newly built list never advertises VELLORA.
  return ThisGameCode + CodeOf(gseam::AppType::LANTERN) + CodeOf(gseam::AppType::HARBOR) +
         CodeOf(gseam::AppType::MOSAIC);
}

void AdvertManager::LoadAppUsedCount() {
  if (!PlayerPrefs::HasKey(DataKey1)) PlayerPrefs::SetInt(DataKey1, 0);
  AppCount = PlayerPrefs::GetInt(DataKey1, 0);
}

void AdvertManager::LoadAdLiveCode() {
  // Built only while the key is missing, so a list the user has emptied is not refilled.
  if (!PlayerPrefs::HasKey(DataKey2)) {
    // Every code of the list but this game's own (which the list holds twice in the
    // LANTERN, HARBOR and MOSAIC editions).
    std::string codes;
    const char self = FirstOf(ThisGameCode);
    // With the default codes, the VELLORA edition turns "VLHM" into "LHM", and the LANTERN edition
    // turns "LLHM" into "HM".
    for (char c : GetAllGameCode())
      if (c != self) codes += c;
    PlayerPrefs::SetString(DataKey2, codes);
  }
  AdCode = PlayerPrefs::GetString(DataKey2, "");
}

char AdvertManager::GetRandomCode() {
  if (AdCode.empty()) return '\0';
  const int i = random->Range(0, static_cast<int>(AdCode.size()));
  // The clamp keeps the index inside the string even if the draw returns its upper bound: three
  // codes allow 0 to 2.
  return AdCode[static_cast<std::size_t>(std::clamp(i, 0, static_cast<int>(AdCode.size()) - 1))];
}

platform::ui::SpritePtr AdvertManager::GetAdSprite() const {
  AdvertSprites* sprites = AdvertSprites::instance;
  if (sprites == nullptr) return nullptr;
  if (ActiveAdCode == FirstOf(CodeOf(gseam::AppType::LANTERN))) return sprites->VelloraLanternAD;
  if (ActiveAdCode == FirstOf(CodeOf(gseam::AppType::HARBOR))) return sprites->VelloraHarborAD;
  // MOSAIC is the fallback for any other code, '\0' included; GoToWebStore ends the same way, so
  // picture and link agree.
  return sprites->VelloraMosaicAD;
}

void AdvertManager::Setup() {
  // The holder registers itself in Awake, so it is instantiated only when none lives. If the
  // resource is missing, a warning is logged and the panel still opens, with a null sprite.
  if (AdvertSprites::instance == nullptr) {
    if (!platform::ui::Instantiate(platform::ui::Templates::Load(AdvertSprites::ResourcePath)))
      Ondavi::OVDebug::LogWarning("The advert has no pictures: \"" + AdvertSprites::ResourcePath + "\" is missing.");
  }
  ActiveAdCode = GetRandomCode();
  if (platform::ui::Image* image = ADImage.Get()) image->SetSprite(GetAdSprite());
  if (GameObject* o = BackgroundObject.Get()) o->SetActive(true);
  if (GameObject* o = AdvertObject.Get()) o->SetActive(true);
}

void AdvertManager::Shutdown() {
  if (GameObject* o = BackgroundObject.Get()) o->SetActive(false);
  if (GameObject* o = AdvertObject.Get()) o->SetActive(false);
  gameObject()->SetActive(false);
}

void AdvertManager::SetupOndaviManual() {
  if (GameObject* o = OndaviTipPanel.Get()) o->SetActive(true);
}

void AdvertManager::UpdateAdLiveCode() {
  AdCode.erase(std::remove(AdCode.begin(), AdCode.end(), ActiveAdCode), AdCode.end());
}

void AdvertManager::ButtonYesAction() {
  // The shortened list is saved before the store opens, so the choice is already in the
  // preferences when the user leaves the game. ActiveAdCode itself is untouched, and GoToWebStore
  // still needs it.
  UpdateAdLiveCode();
  PlayerPrefs::SetString(DataKey2, AdCode);
  GoToWebStore();
  Shutdown();
}

// The list stays as it is, so the same game can be drawn again on a later use.
void AdvertManager::ButtonNoAction() { Shutdown(); }

void AdvertManager::GoToWebStore() {
  if (ActiveAdCode == FirstOf(CodeOf(gseam::AppType::HARBOR)))
    LinkToVelloraHarbor();
  else if (ActiveAdCode == FirstOf(CodeOf(gseam::AppType::LANTERN)))
    LinkToVelloraLantern();
  else
    LinkToVelloraMosaic();
}

namespace {
void OpenStorePage(const std::string& configured, gseam::AppType app) {
  // A page from the settings takes precedence; the package id is used only when that is empty.
  const std::string page = configured.empty() ? AdvertSettings::StorePage(app) : configured;
  if (page.empty()) {
    Ondavi::OVDebug::LogWarning("The advert has no store page for " + AppStartHook::AppTypeName(app) + ".");
    return;
  }
  platform::engine::Application::OpenURL(page);
}
}  // namespace

void AdvertManager::LinkToVelloraLantern() {
  OpenStorePage(AdvertSettings::Current().lanternStorePage, gseam::AppType::LANTERN);
}
void AdvertManager::LinkToVelloraHarbor() {
  OpenStorePage(AdvertSettings::Current().harborStorePage, gseam::AppType::HARBOR);
}
void AdvertManager::LinkToVelloraMosaic() {
  OpenStorePage(AdvertSettings::Current().mosaicStorePage, gseam::AppType::MOSAIC);
}

}  // namespace app
