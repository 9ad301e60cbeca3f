#include "app/games/shell_bridge.h"

#include <memory>

#include "app/games/chronos.h"
#include "app/games/game_data.h"
#include "app/games/game_system.h"
#include "app/games/level_scene.h"
#include "app/games/login_manager_script.h"
#include "app/games/menu_manager_script.h"
#include "app/games/recommendation_system.h"
#include "app/games/minor_components.h"
#include "app/games/time_script.h"
#include "app/shell/localization.h"
#include "app/shell/shell_stand_ins.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;

class ChronosBridge : public IChronosSeam {
 public:
  int playTime() override { return Chronos::playTime(); }
  void Relativify(int newTime) override { Chronos::Relativify(newTime); }
  void Reset() override { Chronos::Reset(); }
  // The cast cuts a fraction instead of rounding it, so 29.9 would come out as 29.
  int sidesTime() override { return static_cast<int>(Chronos::sidesTime()); }
  float relativityMultiplier() override { return Chronos::relativityMultiplier(); }
};

class GameDataBridge : public IGameDataSeam {
 public:
  bool HasInstance() override { return GAMEDATA::instance != nullptr; }
  // Empty both when there is no profile store and when the store has no active profile;
  // HasInstance tells the two cases apart.
  std::optional<BrusherProfileView> GetActiveProfile() override {
    if (!GAMEDATA::instance) return std::nullopt;
    const BrusherProfile* p = GAMEDATA::instance->GetActiveProfile();
    if (!p) return std::nullopt;
    BrusherProfileView view;
    view.Games = p->Games;
    view.level = p->level;
    // view.reward needs room for at least kRewardCount entries, since the profile's count sets the
    // bound.
    for (int i = 0; i < BrusherProfile::kRewardCount; ++i)
      view.reward[static_cast<std::size_t>(i)] = p->reward[i];
    view.Image = p->Image;
    view.DeviceIDs = p->DeviceIDs;
    return view;
  }
  int GetTotalGamesForAllProfiles() override {
    return GAMEDATA::instance ? GAMEDATA::instance->GetTotalGamesForAllProfiles() : 0;
  }
};

class GameSystemBridge : public IGameSystemSeam {
 public:
  platform::engine::Coroutine ChangeGameSceneCoroutine(std::string nextSceneName) override {
    return GAMESYSTEM::ChangeGameSceneCoroutine(std::move(nextSceneName));
  }
  std::string LevelSceneName() override { return GAMESYSTEM::LevelSceneName; }
  bool HasTimeScript() override { return TimeScript::instance != nullptr; }
  // Without a time script the frame time is 0, so a caller that adds it up stands still;
  // HasTimeScript tells that case from a real 0.
  float FrameTime() override { return TimeScript::instance ? TimeScript::instance->FrameTime : 0.0f; }
};

class FontControllerBridge : public IFontControllerSeam {
 public:
  // The pointer leads into the component itself, so writing through it changes the label's flag.
  // It must not be kept longer than the component lives.
  bool* FindANIM(GameObject& text) override {
    auto* font = text.GetComponent<FontControllerScript>();
    return font ? &font->ANIM : nullptr;
  }
  // Adds a component without looking for an existing one, so a caller that wants to reuse one asks
  // FindANIM first.
  bool* AddFontController(GameObject& text) override {
    return &text.AddComponent<FontControllerScript>()->ANIM;
  }
};

// For the game system's editions the list is built afresh from GameScenes on each call, so it
// holds just the scenes registered by then.
std::vector<GameSeams::SceneEntry> EditionScenes(AppStartHook::AppType edition) {
  if (!IsGameSystemEdition(edition)) return StandInEditionScenes(edition);
  std::vector<GameSeams::SceneEntry> out;
  for (GameSceneEntry& e : GameScenes()) out.push_back({e.buildIndex, e.name, e.build});
  return out;
}

}  // namespace

// Both the root and the scene list hang on this test, so an edition added here changes the two
// together.
bool IsGameSystemEdition(AppStartHook::AppType edition) {
  return edition == AppStartHook::AppType::VELLORA || edition == AppStartHook::AppType::LANTERN;
}

GameObject* CreateEditionRoot(AppStartHook::AppType edition) {
  if (!IsGameSystemEdition(edition)) return CreateStandInEditionRoot(edition);
  GameObject* root = GameObject::Create("GAMESYSTEM");
  root->SetTag(GAMESYSTEM::kSceneTag);
  GAMESYSTEM::SceneFields fields;
  // Must be on the root before AddGameSystemTo runs, which receives it through the fields.
  fields.m_localization = root->AddComponent<LocalizationLanguage>();
  // The load ring, shown over scene 1 while the first game scene loads. It belongs to scene 1
  // only (not to the kept root), so it goes with that scene instead of staying over the games.
  platform::ui::Canvas* canvas = platform::ui::CreateCanvas("LoadIconCanvas", {1080, 1920}, 0, 10);
  platform::ui::Image* ring = platform::ui::CreateImage("LoadIcon", canvas->gameObject(), {160, 160});
  ring->type = platform::ui::Image::Type::Filled;
  ring->fillMethod = platform::ui::Image::FillMethod::Radial360;
  ring->fillClockwise = true;
  // The ring starts empty.
  ring->SetFillAmount(0);
  ring->raycastTarget = false;
  AddGameSystemTo(*root, fields);
  return root;
}

GameSeams GamesShellSeams() {
  GameSeams seams;
  seams.chronos = std::make_shared<ChronosBridge>();
  seams.gameData = std::make_shared<GameDataBridge>();
  seams.gameSystem = std::make_shared<GameSystemBridge>();
  seams.fontController = std::make_shared<FontControllerBridge>();
  seams.recommendation = RecommendationSeam();
  seams.createEditionRoot = CreateEditionRoot;
  seams.editionScenes = EditionScenes;
  return seams;
}

void InstallGamesIntoShell() {
  // The scenes go in before the seams, so that EditionScenes finds them however soon the shell
  // asks.
  AddLoginSceneToGameScenes();
  AddMenuSceneToGameScenes();
  AddLevelSceneToGameScenes();
  InstallGameSeams(GamesShellSeams());
}

std::string ShellServicesForGames::GetCommonLocalization(const std::string& key, int forceLanguage) {
  return OVCommonLocalizationDataFile::GetLocalization(key, forceLanguage);
}

std::string ShellServicesForGames::GetLocalization(const std::string& key, int forceLanguage) {
  return LocalizationDataFile::GetLocalization(key, forceLanguage);
}

void ShellServicesForGames::ResetLanguage(Component* localization) {
  // Counts every call, also one whose component is null or of another type; the cast gives null
  // for both and nothing is reset.
  ++resetLanguageCalls;
  if (auto* language = dynamic_cast<LocalizationLanguage*>(localization)) language->ResetLanguage();
}

void InstallShellIntoGames() { SetGamesShell(std::make_shared<ShellServicesForGames>()); }

}  // namespace app
