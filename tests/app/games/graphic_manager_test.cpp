// The names of the level's sprite sets: backgrounds by level and season, the player's set by
// avatar.

#include "app/games/graphic_manager_script.h"

#include <gtest/gtest.h>

namespace {

using app::GraphicManagerScript;

// Levels count from 0 and names from 01, so level 3 gives 04. Without the season the eleven
// regular names repeat: 25 leaves 3 after division by 11 and gives 04 again. Level 11 gets name 12
// only in season, and -1 falls back to 01.
TEST(GraphicManagerTest, BackgroundByLevelAndSeason) {
  struct Case {
    int level;
    bool seasonal;
    const char* name;
  };
  for (const Case& c : {Case{0, false, "BackgroundLevel01"}, Case{3, false, "BackgroundLevel04"},
                        Case{10, false, "BackgroundLevel11"}, Case{11, false, "BackgroundLevel01"},
                        Case{11, true, "BackgroundLevel12"}, Case{10, true, "BackgroundLevel11"},
                        Case{25, false, "BackgroundLevel04"}, Case{-1, false, "BackgroundLevel01"},
                        Case{-1, true, "BackgroundLevel01"}}) {
    EXPECT_EQ(GraphicManagerScript::BackgroundName(c.level, c.seasonal), c.name) << c.level << " " << c.seasonal;
  }
}

// Only avatar 0 has the boy's set; 2, a value past the first two, gets the girl's like 1.
TEST(GraphicManagerTest, PlayerSetByAvatar) {
  EXPECT_EQ(GraphicManagerScript::PlayerSetName(0), "BoySprites");
  EXPECT_EQ(GraphicManagerScript::PlayerSetName(1), "GirlSprites");
  EXPECT_EQ(GraphicManagerScript::PlayerSetName(2), "GirlSprites");
}

}  // namespace

// ---- the effect wrapper ----

#include "app/games/enemy_script.h"
#include "games_fixture.h"

namespace gamestest {
namespace {

using FXTest = GamesTest;

TEST_F(FXTest, PlaysOnlyWhenAskedAndAPlayingEffectIsNotRestarted) {
  // The layer list is shared by the whole process, so it is set before the effect picks its layer
  // and put back at the end.
  platform::ui::SortingLayers::SetLayers({"BACKGROUND", "Default", "CHARACTERS", "OVERGROUND"});
  GameObject* g = GameObject::Create("Effect");
  auto* particles = g->AddComponent<platform::ui::ParticleSystem>();
  // A looping system would not end by itself, which the later check relies on.
  particles->loop = false;
  auto* fx = g->AddComponent<app::FXScript>();
  fx->Duration = 1;
  EXPECT_EQ(particles->SortingLayerName(), "CHARACTERS");
  EXPECT_EQ(particles->sortingOrder, 100);
  Frame(0.1);
  EXPECT_FALSE(fx->PLAYING());  // no automatic play
  fx->PLAY();
  EXPECT_TRUE(fx->PLAYING());
  Frames(5, 0.1);
  fx->PLAY();  // goes on untouched
  EXPECT_EQ(particles->StartCount(), 1);
  EXPECT_NEAR(particles->Time(), 0.5f, 1e-4);
  // Together with the five frames before, 1.1 s have passed, just over the duration of 1 s.
  Frames(6, 0.1);
  EXPECT_FALSE(fx->PLAYING());  // the effect ended by itself
  fx->PLAY();
  // PLAY was called three times, but the call made during playback is not counted.
  EXPECT_EQ(fx->plays, 2);
  fx->STOP();
  EXPECT_FALSE(fx->PLAYING());
  platform::ui::SortingLayers::ResetToDefaults();
}

}  // namespace
}  // namespace gamestest
