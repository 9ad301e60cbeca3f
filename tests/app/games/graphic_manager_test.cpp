// The names of the level's sprite sets: backgrounds by level and season, the player's set by
// avatar.

#include "app/games/graphic_manager_script.h"

#include <gtest/gtest.h>

namespace {

using app::GraphicManagerScript;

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

TEST(GraphicManagerTest, PlayerSetByAvatar) {
  EXPECT_EQ(GraphicManagerScript::PlayerSetName(0), "BoySprites");
  EXPECT_EQ(GraphicManagerScript::PlayerSetName(1), "GirlSprites");
  EXPECT_EQ(GraphicManagerScript::PlayerSetName(2), "GirlSprites");
}

}  // namespace
