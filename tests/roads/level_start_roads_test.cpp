// The road from the game menu into a level: the child taps "play" on a game-menu stand-in,
// which starts the level the way the game menu does (TipSystem.Setup(false) through the
// games' shell services), on the stand-ins of the games' profile store and game system. The
// white cover fades in over the menu to full alpha, the loading text comes up with its dot
// rows running round it, "Level Scene" is requested once, and a screenshot shows the cover
// (the pictures stay in the build folder, "road_shots").

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/games/games_shell_seam.h"
#include "app/games/shell_bridge.h"
#include "app/shell/colors.h"
#include "app/shell/game_language.h"
#include "app/shell/localization.h"
#include "app/shell/shell_seam_fakes.h"
#include "app/shell/tip_system.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "platform/engine/resources.h"
#include "platform/render/renderer.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_factory.h"
#include "sim/world/virtual_world.h"
#include "support/test_support.h"

namespace roads {
namespace {

using platform::engine::GameObject;

// The game menu as far as this road needs it: a dark page with a play button that starts
// the level as the real menu does, with no tip.
class GameMenuStandIn : public platform::engine::Behaviour {
 public:
  platform::ui::Button* play = nullptr;
  int levelStarts = 0;

 protected:
  void Start() override {
    play->onClick.AddListener([this] {
      ++levelStarts;
      app::GamesShell().TipSystemSetup(this, /*showTip=*/false);
    });
  }
};

constexpr platform::ui::Color kMenuColour{0.05f, 0.1f, 0.35f, 1};

class LevelStartRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    world = std::make_unique<sim::VirtualWorld>(sim::VirtualWorld::Options{.engine = true});
    platform::engine::PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
    platform::engine::Screen::SetSize(1080, 1920);
    testing_support::WriteFile(res.path() / "LocalizationDataFile.csv", "key,en\n_LOADING,Loading\n");
    platform::engine::Resources::SetRoot(res.path());
    app::LocalizationDataFile::ResetForTesting();
    platform::engine::PlayerPrefs::SetInt("LanguageSetting", 1);  // English

    // The games' profile store and game system as their stand-ins: a child who has played
    // and has rewards left to earn; scene requests are written down.
    gameData = std::make_shared<app::FakeGameData>();
    app::BrusherProfileView child;
    child.Games = 3;
    child.reward[0] = true;
    gameData->active = child;
    gameSystem = std::make_shared<app::FakeGameSystem>();
    app::GameSeams seams;
    seams.gameData = gameData;
    seams.gameSystem = gameSystem;
    app::InstallGameSeams(seams);
    app::InstallShellIntoGames();

    world->engine->RegisterScene(0, "Boot", [] {
      app::CorporateColors::InitialiseColours();  // as the boot object does at every start
      GameObject* boot = GameObject::Create("Boot");
      boot->AddComponent<app::GAMELANGUAGE>();
      platform::engine::DontDestroyOnLoad(boot);
    });
    world->engine->RegisterScene(3, "Menu Scene", [this] {
      platform::ui::Canvas* canvas = platform::ui::CreateCanvas("MenuCanvas");
      platform::ui::CreatePanel("MenuPage", canvas->gameObject(), kMenuColour);
      platform::ui::Button* play =
          platform::ui::CreateButton("PlayButton", canvas->gameObject(), "Play", {300, 120});
      menu = canvas->gameObject()->AddComponent<GameMenuStandIn>();
      menu->play = play;
    });
    ASSERT_TRUE(world->engine->LoadScene(0));
    ASSERT_TRUE(world->engine->LoadScene("Menu Scene"));
  }
  void TearDown() override {
    world->Shutdown();
    world.reset();
    app::SetGamesShell(nullptr);
    app::InstallGameSeams({});
    app::LocalizationDataFile::ResetForTesting();
    platform::engine::Resources::SetRoot({});
    platform::engine::Screen::ResetToDefaults();
    platform::engine::PlayerPrefs::SetStore(nullptr);
  }

  testing_support::TempDir res;
  std::unique_ptr<sim::VirtualWorld> world;
  std::shared_ptr<app::FakeGameData> gameData;
  std::shared_ptr<app::FakeGameSystem> gameSystem;
  GameMenuStandIn* menu = nullptr;
};

bool White(const platform::render::Rgba& c) { return c.r > 0.95f && c.g > 0.95f && c.b > 0.95f; }

TEST_F(LevelStartRoad, PlayCoversTheMenuShowsTheLoadingTextAndRequestsTheLevel) {
  platform::render::Renderer renderer;
  world->RunFor(0.2);
  renderer.RenderFrame();
  const platform::render::Rgba before = renderer.ScreenPixel(100, 100);
  EXPECT_NEAR(before.b, kMenuColour.b, 0.02f);  // the menu page, no cover yet

  // The child taps "play" as soon as the menu shows.
  platform::ui::InputInjector::Tap({540, 960});
  ASSERT_TRUE(world->RunUntil([&] { return menu->levelStarts > 0; }, 1.0));
  auto* tips = menu->GetComponent<app::TipSystem>();
  ASSERT_NE(tips, nullptr);
  ASSERT_NE(tips->FaderImage, nullptr);
  EXPECT_TRUE(tips->FaderPanel->ActiveSelf());
  EXPECT_TRUE(tips->Loading);
  for (GameObject* tip : tips->Tips) EXPECT_FALSE(tip && tip->ActiveSelf());  // no tip on a level start

  // The cover fades in at frame time x 4: full after about a quarter of a second, and only then
  // is the level asked for.
  std::vector<float> alphas;
  world->onFrame = [&] { alphas.push_back(tips->FaderImage->color.a); };
  ASSERT_TRUE(world->RunUntil([&] { return tips->FaderImage->color.a >= 1.0f; }, 1.0));
  EXPECT_GE(alphas.size(), 10u);
  EXPECT_LE(alphas.size(), 20u);
  EXPECT_TRUE(std::is_sorted(alphas.begin(), alphas.end()));
  EXPECT_FLOAT_EQ(tips->FaderImage->color.a, 1.0f);

  // The loading text and its dots, each frame's text kept.
  const std::filesystem::path dir = std::filesystem::path(ONDAVI_BINARY_DIR) / "road_shots";
  std::filesystem::create_directories(dir);
  std::vector<std::string> texts;
  bool dotsShot = false;
  world->onFrame = [&] {
    texts.push_back(tips->FaderText->GetText());
    if (!dotsShot && texts.back().starts_with(".................")) {
      renderer.RenderFrame();  // the full rows round the text, for a person to look at
      dotsShot = renderer.Screenshot((dir / "level_start_dots.png").string());
    }
  };
  ASSERT_TRUE(world->RunUntil([&] { return !gameSystem->requestedScenes.empty(); }, 0.5));
  EXPECT_TRUE(tips->FaderText->Enabled());
  world->RunFor(1.0);  // the dots run for about two thirds of a second
  world->onFrame = {};
  EXPECT_EQ(gameSystem->requestedScenes, std::vector<std::string>{"Level Scene"});
  const std::set<std::string> seen(texts.begin(), texts.end());
  EXPECT_TRUE(seen.count("\nLoading\n"));
  EXPECT_TRUE(seen.count("               ..\nLoading\n..               "));
  EXPECT_TRUE(seen.count(".................\nLoading\n................."));
  EXPECT_TRUE(seen.count("..               \nLoading\n               .."));
  EXPECT_EQ(tips->FaderText->GetText(), "\nLoading\n");  // the last rows are empty; the text stays
  EXPECT_EQ(menu->levelStarts, 1);

  // A second tap on the cover starts nothing more.
  platform::ui::InputInjector::Tap({540, 960});
  world->RunFor(0.5);
  EXPECT_EQ(gameSystem->requestedScenes.size(), 1u);

  // The screenshot shows the white cover over the whole menu.
  EXPECT_TRUE(dotsShot);
  renderer.RenderFrame();
  EXPECT_TRUE(renderer.Screenshot((dir / "level_start_cover.png").string()));
  for (auto [x, y] : {std::pair{100.0f, 100.0f}, {980.0f, 1820.0f}, {540.0f, 300.0f}, {540.0f, 1600.0f}})
    EXPECT_TRUE(White(renderer.ScreenPixel(x, y))) << x << ", " << y;
  // The loading text in signal blue across the middle of the cover.
  int blue = 0;
  for (float x = 340; x < 740; x += 2) {
    const platform::render::Rgba c = renderer.ScreenPixel(x, 960);
    blue += c.b > c.r + 0.3f ? 1 : 0;
  }
  EXPECT_GT(blue, 5);
}

}  // namespace
}  // namespace roads
