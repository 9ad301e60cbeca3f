#include <utility>

#include "app/shell/seam_account.h"
#include "app/shell/seam_games.h"
#include "app/shell/seam_screens.h"
#include "app/shell/shell_stand_ins.h"

namespace app {

namespace {

// A function-local static is built on first use, so an install made during static initialisation
// elsewhere still finds it ready.
GameSeams& InstalledGames() {
  static GameSeams seams;
  return seams;
}
GameSeams& FilledGames() {
  static GameSeams seams;
  return seams;
}
// Starts true so that a read before any install still fills the slots.
bool& GamesDirty() {
  static bool dirty = true;
  return dirty;
}

ScreenSeams& InstalledScreens() {
  static ScreenSeams seams;
  return seams;
}
ScreenSeams& FilledScreens() {
  static ScreenSeams seams;
  return seams;
}
bool& ScreensDirty() {
  static bool dirty = true;
  return dirty;
}

std::shared_ptr<IAccountSeam>& InstalledAccount() {
  static std::shared_ptr<IAccountSeam> seam;
  return seam;
}
std::shared_ptr<IAccountSeam>& StandInAccount() {
  static std::shared_ptr<IAccountSeam> seam = std::make_shared<AccountStandIn>();
  return seam;
}

template <class T, class S>
void Fill(std::shared_ptr<T>& slot, std::shared_ptr<S>& standIn) {
  if (!slot) {
    if (!standIn) standIn = std::make_shared<S>();
    slot = standIn;
  }
}

}  // namespace

void InstallGameSeams(GameSeams seams) {
  InstalledGames() = std::move(seams);
  GamesDirty() = true;
}

const GameSeams& Games() {
  if (GamesDirty()) {
    // The stand-ins live as long as the process, so state kept in them (the target time)
    // survives a second install of other slots.
    static std::shared_ptr<ChronosStandIn> chronos;
    static std::shared_ptr<GameDataStandIn> gameData;
    static std::shared_ptr<GameSystemStandIn> gameSystem;
    static std::shared_ptr<FontControllerStandIn> font;
    static std::shared_ptr<RecommendationStandIn> recommendation;
    static std::shared_ptr<MenuEmailStandIn> menuEmail;
    GameSeams s = InstalledGames();
    Fill(s.chronos, chronos);
    Fill(s.gameData, gameData);
    Fill(s.gameSystem, gameSystem);
    Fill(s.fontController, font);
    Fill(s.recommendation, recommendation);
    Fill(s.menuEmail, menuEmail);
    if (!s.createEditionRoot) s.createEditionRoot = CreateStandInEditionRoot;
    if (!s.editionScenes) s.editionScenes = StandInEditionScenes;
    FilledGames() = std::move(s);
    // Cleared last, so an exception while filling leaves the flag up and the next call tries
    // again.
    GamesDirty() = false;
  }
  return FilledGames();
}

void InstallScreenSeams(ScreenSeams seams) {
  InstalledScreens() = std::move(seams);
  ScreensDirty() = true;
}

// Follows the same steps as Games(), with its own flag, so installing one set does not refill the
// other.
const ScreenSeams& Screens() {
  if (ScreensDirty()) {
    static std::shared_ptr<LocalNotificationStandIn> notifications;
    static std::shared_ptr<RateAppPopupStandIn> rate;
    static std::shared_ptr<ModeSelectStandIn> modeSelect;
    static std::shared_ptr<ParentAreaStandIn> parentArea;
    static std::shared_ptr<SettingsMenuStandIn> settings;
    static std::shared_ptr<DeviceManualStandIn> deviceManual;
    ScreenSeams s = InstalledScreens();
    Fill(s.localNotifications, notifications);
    Fill(s.rateAppPopup, rate);
    Fill(s.modeSelect, modeSelect);
    Fill(s.parentArea, parentArea);
    Fill(s.settingsMenu, settings);
    Fill(s.deviceManual, deviceManual);
    FilledScreens() = std::move(s);
    ScreensDirty() = false;
  }
  return FilledScreens();
}

void InstallAccountSeam(std::shared_ptr<IAccountSeam> seam) { InstalledAccount() = std::move(seam); }

IAccountSeam& Account() {
  if (auto& s = InstalledAccount()) return *s;
  return *StandInAccount();
}

EditionRootName StandInEditionRoot(AppStartHook::AppType edition) {
  using A = AppStartHook::AppType;
  switch (edition) {
    case A::VELLORA:
    case A::LANTERN:
      return {"GAMESYSTEM", "GAMESYSTEM"};
    case A::HARBOR:
      return {"GameManager", "GameManager"};
    case A::MOSAIC:
      return {"Untagged", "MainGameController"};
    case A::CAROUSEL:
      return {"Untagged", "GameSystem"};
    case A::ONDAVIAPP:
      return {"Untagged", "AppManager"};
    // Leaves the switch for the return below, which also serves a value outside the enum.
    case A::GROWNUPAPP:
      break;
  }
  return {"Untagged", "AppSys"};
}

}  // namespace app
