// The app's world: its data folder (one folder per app below it, private, the preferences
// store kept there so that a second world on the same folder meets a returning user) and a
// brush brushed by its script in every game.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "device/core/ov_core.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/player_prefs.h"
#include "sim/world/app_world.h"
#include "support/test_support.h"

namespace {

using Ondavi::BrushingDirection;
using platform::engine::PlayerPrefs;

int Mode(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

sim::AppWorld::Options Folder(const std::filesystem::path& root, const std::string& app) {
  sim::AppWorld::Options o;
  o.dataDir = root.string();
  o.appFolder = app;
  o.backends = false;
  return o;
}

TEST(AppWorldTest, EachAppKeepsItsPreferencesInItsOwnPrivateFolder) {
  testing_support::TempDir tmp;
  const auto root = tmp.path() / "new" / "data";
  {
    sim::AppWorld world(Folder(root, "VELLORA"));
    ASSERT_TRUE(world.Started());
    EXPECT_EQ(world.dataDir, (root / "VELLORA").string());
    EXPECT_FALSE(world.Returning());
    PlayerPrefs::SetString("GameData", "Mia");
  }  // the world's end saves the store
  for (const auto& made : {tmp.path() / "new", root, root / "VELLORA"}) EXPECT_EQ(Mode(made), 0700) << made;
  EXPECT_TRUE(std::filesystem::exists(root / "VELLORA" / sim::kPrefsFileName));
  {
    sim::AppWorld again(Folder(root, "VELLORA"));
    EXPECT_TRUE(again.Returning());
    EXPECT_EQ(PlayerPrefs::GetString("GameData"), "Mia");
  }
  {
    sim::AppWorld other(Folder(root, "MOSAIC"));
    EXPECT_FALSE(other.Returning());
    EXPECT_FALSE(PlayerPrefs::HasKey("GameData"));
  }
  // A folder that cannot be made (a file is in the way) is reported, not used.
  testing_support::WriteFile(tmp.path() / "file", "x");
  sim::AppWorld blocked(Folder(tmp.path() / "file", "VELLORA"));
  EXPECT_FALSE(blocked.Started());
  EXPECT_TRUE(blocked.dataDir.empty());
}

TEST(AppWorldTest, BrushFollowsItsScriptFromEachGameStartAndRestsBetweenGames) {
  sim::AppWorld::Options o;
  o.memoryPrefs = true;
  o.backends = false;
  sim::AppWorld world(o);
  ASSERT_TRUE(world.Started());
  auto brush = world.AddBrush(Ondavi::DeviceModel::Gen2017);
  sim::BrushingScript script;
  script.Add(BrushingDirection::Left, Ondavi::BrushingSpeed::Good, 20);
  world.BrushInGames(brush, script);
  Ondavi::OVCore::AppID = "TEST";
  Ondavi::OVCore::Initialise();
  auto input = [] { return Ondavi::OVCore::Input.Get(); };
  ASSERT_TRUE(world.world.RunUntil(
      [&] { return input() && input()->GetConnectionState(1) == Ondavi::ConnectionState::Ready; }, 30));
  world.world.RunFor(3);
  EXPECT_EQ(input()->GetDirection(1), BrushingDirection::None);

  for (int game = 0; game < 2; ++game) {
    SCOPED_TRACE(game);
    input()->SetInGameplay(true);
    EXPECT_TRUE(world.world.RunUntil([&] { return input()->GetDirection(1) == BrushingDirection::Left; }, 3));
    input()->SetInGameplay(false);
    EXPECT_TRUE(world.world.RunUntil([&] { return input()->GetDirection(1) == BrushingDirection::None; }, 3));
  }
  world.Shutdown();
}

// Each world is a new run of the app: the model tunables that a motor brush's connection
// writes for the rest of a run (an Orbit's Sensitive default motor mode among them) do not
// reach the next world's brushes.
TEST(AppWorldTest, ANewWorldStartsWithTheInitialModelTunables) {
  sim::AppWorld::Options o;
  o.memoryPrefs = true;
  o.backends = false;
  auto modeOfAReady = [&](Ondavi::DeviceModel model) {
    sim::AppWorld world(o);
    EXPECT_TRUE(world.Started());
    world.AddBrush(model);
    Ondavi::OVCore::AppID = "TEST";
    Ondavi::OVCore::Initialise();
    auto input = [] { return Ondavi::OVCore::Input.Get(); };
    EXPECT_TRUE(world.world.RunUntil(
        [&] { return input() && input()->GetConnectionState(1) == Ondavi::ConnectionState::Ready; }, 30));
    const Ondavi::MotorMode mode = input() ? input()->GetMotorMode(1) : Ondavi::MotorMode::None;
    world.Shutdown();
    return mode;
  };
  EXPECT_EQ(modeOfAReady(Ondavi::DeviceModel::Orbit), Ondavi::MotorMode::Sensitive);
  EXPECT_EQ(modeOfAReady(Ondavi::DeviceModel::Pulsar), Ondavi::MotorMode::Power);
}

}  // namespace
