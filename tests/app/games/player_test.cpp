// The player character: its start (place, size, first frame), the loop by the brushed side with
// the left side mirrored, the advance on engine time, the hurt frames, and the end-of-game
// passes that end with the level's message. The level's visuals: the three sprite sets made
// and tagged when the level scene is built, and the background fitted to the view height.

#include <map>

#include "app/games/graphic_manager_script.h"
#include "app/games/player_script.h"
#include "level_fixture.h"
#include "platform/ui/templates.h"
#include "world_fixture.h"

namespace gamestest {
namespace {

using app::GOPlayerScript;

// Frames named "<what><i>", square, as high as the placeholders.
app::SpriteFrames Named(const std::string& what, int count) {
  app::SpriteFrames frames;
  for (int i = 0; i < count; ++i) {
    platform::ui::Sprite s;
    s.name = what + std::to_string(i);
    s.size = {256, 256};
    frames.push_back(platform::ui::Sprites::Register(s));
  }
  return frames;
}

struct SetSizes {
  int loop = 4;
  int hurt = 3;
  int winner = 6;
  int idle = 4;
};

class PlayerTest : public WorldTest {
 protected:
  // The world, a player set tagged "PlayerSprites" and the player, started (one frame).
  void StartPlayer(SetSizes sizes = {}) {
    app::UseGameSortingLayers();
    BuildWorld();
    GameObject* set = GameObject::Create("PlayerSet");
    set->SetTag("PlayerSprites");
    auto* holder = set->AddComponent<app::PlayerSpriteScript>();
    holder->PlayerIdleSprite = Named("Idle", sizes.idle);
    holder->PlayerUpSprite = Named("Up", sizes.loop);
    holder->PlayerDownSprite = Named("Down", sizes.loop);
    holder->PlayerRightSprite = Named("Right", sizes.loop);
    holder->PlayerIdleHurtSprite = Named("IdleHurt", sizes.hurt);
    holder->PlayerUpHurtSprite = Named("UpHurt", sizes.hurt);
    holder->PlayerDownHurtSprite = Named("DownHurt", sizes.hurt);
    holder->PlayerRightHurtSprite = Named("RightHurt", sizes.hurt);
    holder->PlayerWinnerSprite = Named("Winner", sizes.winner);
    playerObject = GameObject::Create("Player");
    player = static_cast<GOPlayerScript*>(app::AddPlayer(*playerObject));
    Step(0.02);  // the start, and 0.02 s towards the next frame
  }

  void TearDown() override {
    WorldTest::TearDown();
    platform::ui::SortingLayers::ResetToDefaults();
  }

  std::string Shown() const { return player->SRenderer ? player->SRenderer->SpriteName() : ""; }
  bool Mirrored() const { return platform::ui::Transform::Of(player->PlayerSprite)->LocalScale().x < 0; }
  // One engine frame with player 1 brushing `side`.
  void Brush(BrushingDirection side, double dt = 0.05) {
    brush->direction = side;
    Step(dt);
  }

  GameObject* playerObject = nullptr;
  GOPlayerScript* player = nullptr;
};

TEST_F(PlayerTest, StartsAtThePlayersPlaceAsHighAsThePlayerSizeFacingRight) {
  StartPlayer();
  const platform::ui::Transform* t = platform::ui::Transform::Of(playerObject);
  EXPECT_EQ(t->Position(), world->PlayerPosition);
  const float s = world->PlayerSize.y / app::kPlayerFrameUnits;
  EXPECT_EQ(t->LocalScale(), Vector3(s, s, 1));
  EXPECT_NEAR(player->SRenderer->GetBounds().size().y, world->PlayerSize.y, 1e-4);
  EXPECT_EQ(player->RightScale, Vector3(1, 1, 1));
  EXPECT_EQ(player->LeftScale, Vector3(-1, 1, 1));
  EXPECT_EQ(player->SRenderer->SortingLayerName(), "CHARACTERS");
  EXPECT_EQ(Shown(), "Idle0");
  EXPECT_EQ(player->Direction, BrushingDirection::None);
  EXPECT_EQ(player->AnimFPS, 20);
  EXPECT_FLOAT_EQ(player->AnimDuration, 0.05f);
  EXPECT_EQ(player->LeftSprite, player->RightSprite);
  EXPECT_EQ(player->SoundPlayer->Clip(), player->SoundHurt);
  // The markers follow the player's size: the targets half its height from the centre.
  EXPECT_EQ(platform::ui::Transform::Of(GameObject::FindWithTag("UpLaserOrigin"))->Position(),
            Vector3(0, world->PlayerSize.y / 2, 0));
}

TEST_F(PlayerTest, EachSideChangeShowsItsFirstFrameAtOnceAndOnlyLeftAndRightTurnTheFigure) {
  StartPlayer();
  struct Case {
    BrushingDirection side;
    const char* frame;
    bool mirrored;
  };
  // Each side twice (its loop moves on to frame 1), then the next: up, down and none keep the
  // mirroring as it was.
  for (const Case& c : {Case{BrushingDirection::Left, "Right", true}, Case{BrushingDirection::Up, "Up", true},
                        Case{BrushingDirection::Down, "Down", true}, Case{BrushingDirection::Right, "Right", false},
                        Case{BrushingDirection::Up, "Up", false}, Case{BrushingDirection::None, "Idle", false},
                        Case{BrushingDirection::Left, "Right", true}, Case{BrushingDirection::None, "Idle", true}}) {
    SCOPED_TRACE(static_cast<int>(c.side));
    Brush(c.side);
    EXPECT_EQ(Shown(), std::string(c.frame) + "0");
    EXPECT_EQ(player->Direction, c.side);
    EXPECT_EQ(Mirrored(), c.mirrored);
    Brush(c.side);
    EXPECT_EQ(Shown(), std::string(c.frame) + "1");
  }
  // Straight from left to up: still mirrored.
  Brush(BrushingDirection::Left);
  Brush(BrushingDirection::Up);
  EXPECT_EQ(Shown(), "Up0");
  EXPECT_TRUE(Mirrored());
}

TEST_F(PlayerTest, TheLoopMovesOneFrameEachTwentiethOfASecondAtMostOneAFrameAndStandsStillWhenPausedOrOver) {
  StartPlayer();
  Brush(BrushingDirection::Right, 0.035);  // Right0, 0.035 s towards the next
  std::vector<std::string> shown;
  for (int i = 0; i < 5; ++i) {
    Brush(BrushingDirection::Right, 0.035);
    shown.push_back(Shown());
  }
  // 0.07 (a step, 0.02 left), 0.055 (a step), 0.04, 0.075 (a step), 0.06 (a step, wrapped).
  EXPECT_EQ(shown, (std::vector<std::string>{"Right1", "Right2", "Right2", "Right3", "Right0"}));
  // Long frames: one step each.
  shown.clear();
  for (int i = 0; i < 3; ++i) {
    Brush(BrushingDirection::Right, 0.3);
    shown.push_back(Shown());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Right1", "Right2", "Right3"}));
  // Paused, or over: nothing moves, a side change is not seen.
  for (bool paused : {true, false}) {
    level->paused = paused;
    level->over = !paused;
    Brush(BrushingDirection::Right, 0.3);
    Brush(BrushingDirection::Left, 0.3);
    EXPECT_EQ(Shown(), "Right3");
    EXPECT_FALSE(Mirrored());
  }
}

TEST_F(PlayerTest, HurtShowsItsFirstFrameAtOnceWithTheSoundAndGoesOnWithTheNewSidesHurtFrames) {
  StartPlayer();
  Brush(BrushingDirection::Up);
  Brush(BrushingDirection::Up);  // Up1
  player->StartHurt();
  EXPECT_EQ(Shown(), "UpHurt0");
  EXPECT_TRUE(player->GettingHurt);
  EXPECT_TRUE(player->SoundPlayer->IsPlaying());
  // A side change during it: the left side's (the right set's) hurt frames from the same index.
  Brush(BrushingDirection::Left);
  EXPECT_EQ(Shown(), "RightHurt1");
  EXPECT_TRUE(Mirrored());
  Brush(BrushingDirection::Left);
  EXPECT_EQ(Shown(), "RightHurt2");
  EXPECT_FALSE(player->GettingHurt);  // ended with its last frame
  Brush(BrushingDirection::Left);
  EXPECT_EQ(Shown(), "Right1");  // the loop goes on from its start

  // Outside the hurt frames a side change restarts the loop at frame 0 in the same frame.
  Brush(BrushingDirection::Left);
  Brush(BrushingDirection::Down);
  EXPECT_EQ(Shown(), "Down0");

  // No hurt sound with the sound off.
  shell->soundOn = false;
  player->SoundPlayer->Stop();
  player->StartHurt();
  EXPECT_FALSE(player->SoundPlayer->IsPlaying());
}

TEST_F(PlayerTest, AOneFrameHurtSetEndsInTheSameStep) {
  StartPlayer({.hurt = 1});
  Brush(BrushingDirection::Down);
  player->StartHurt();
  EXPECT_EQ(Shown(), "DownHurt0");
  EXPECT_FALSE(player->GettingHurt);
  EXPECT_EQ(player->AnimIndex, 0);
  EXPECT_EQ(player->HurtIndex, 0);
}

// GameEnd: the cheer, frames 1 to n - 1 of the winner set, frames 1 to m - 1 of the idle set,
// one step each 0.05 s, then the message.
TEST_F(PlayerTest, GameEndSendsItsMessageAfterTheWinnerAndIdlePasses) {
  struct Case {
    int winner, idle;
    std::vector<std::string> shown;  // new frames, in order
  };
  for (const Case& c : {Case{3, 2, {"Winner1", "Winner2", "Idle1"}}, Case{0, 3, {"Idle1", "Idle2"}},
                        Case{0, 0, {}}}) {
    SCOPED_TRACE(std::to_string(c.winner) + " " + std::to_string(c.idle));
    TearDown();
    SetUp();
    StartPlayer({.winner = c.winner, .idle = c.idle});
    GameObject* receiver = GameObject::Create("Controller");
    int reports = 0;
    receiver->AddComponent<Host>()->RegisterMessage("TimeEndFinish", [&](const Value&) { ++reports; });
    level->over = true;  // as the level sets it before the call
    player->GameEnd(true, receiver, "TimeEndFinish");
    EXPECT_TRUE(player->SoundPlayer->IsPlaying());  // the cheer
    std::vector<std::string> shown;
    std::string last = Shown();
    // Frames of 0.025 s: each step takes two.
    const int frames = 2 * (c.winner + c.idle);
    for (int i = 0; i < frames; ++i) {
      EXPECT_EQ(reports, 0) << i;
      Step(0.025);
      if (Shown() != last) shown.push_back(last = Shown());
    }
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(shown, c.shown);
    Steps(4, 0.025);
    EXPECT_EQ(reports, 1);
  }
}

// Without a player set the player shows nothing and keeps its scale; a switched-off player,
// on which no task can run, still sends the level its message (at once).
TEST_F(PlayerTest, WithoutASetNothingBreaksAndASwitchedOffPlayerStillReports) {
  BuildWorld();
  playerObject = GameObject::Create("Player");
  player = static_cast<GOPlayerScript*>(app::AddPlayer(*playerObject));
  Step();
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(platform::ui::Transform::Of(playerObject)->LocalScale(), Vector3(1, 1, 1));
  Brush(BrushingDirection::Left);
  player->StartHurt();
  EXPECT_FALSE(player->GettingHurt);
  EXPECT_TRUE(Mirrored());

  GameObject* receiver = GameObject::Create("Controller");
  int reports = 0;
  receiver->AddComponent<Host>()->RegisterMessage("TimeEndFinish", [&](const Value&) { ++reports; });
  playerObject->SetActive(false);
  player->GameEnd(true, receiver, "TimeEndFinish");
  EXPECT_EQ(reports, 1);
}

// ---- the level's visuals ----

class LevelVisualsTest : public LevelTest {};

TEST_F(LevelVisualsTest, TheLevelMakesAndTagsItsThreeSetsBeforeItsActorsStart) {
  struct Case {
    int avatar;
    int selected;
    bool seasonal;
    const char* playerSet;
    const char* background;
  };
  for (const Case& c : {Case{0, 3, false, "BoySprites", "BackgroundLevel04"},
                        Case{1, 11, false, "GirlSprites", "BackgroundLevel01"},
                        Case{2, 11, true, "GirlSprites", "BackgroundLevel12"},
                        Case{5, -1, false, "GirlSprites", "BackgroundLevel01"}}) {
    SCOPED_TRACE(c.playerSet);
    TearDown();
    SetUp();
    platform::ui::SortingLayers::ResetToDefaults();
    Boot();
    ASSERT_FALSE(HasFatalFailure());
    Mia().Image = c.avatar;
    store->SetCurrentSelectedLevel(c.selected);
    shell->UpdateChristmasActiveState(c.seasonal);
    host->StartCoroutine(app::GAMESYSTEM::ChangeGameSceneCoroutine(app::GAMESYSTEM::LevelSceneName));
    ASSERT_TRUE(RunUntil([] { return app::LevelSceneScript::instance != nullptr; }, 3));
    GameObject* player = GameObject::FindWithTag("PlayerSprites");
    GameObject* enemies = GameObject::FindWithTag("EnemySprites");
    GameObject* background = GameObject::FindWithTag("BackgroundSprites");
    ASSERT_NE(player, nullptr);
    ASSERT_NE(enemies, nullptr);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(player->Name(), std::string(c.playerSet) + "(Clone)");
    EXPECT_EQ(background->Name(), std::string(c.background) + "(Clone)");
    // Drawn below everything: the level registered its sorting layers first.
    EXPECT_EQ(background->GetComponent<platform::ui::SpriteRenderer>()->SortingLayerName(), "BACKGROUND");
    const auto* holder = player->GetComponent<app::PlayerSpriteScript>();
    ASSERT_NE(holder, nullptr);
    EXPECT_FALSE(holder->PlayerWinnerSprite.empty());
    const auto* enemyHolder = enemies->GetComponent<app::EnemySpriteScript>();
    ASSERT_NE(enemyHolder, nullptr);
    EXPECT_FALSE(enemyHolder->EnemyDieEffect2.empty());
    GameObject* manager = nullptr;
    for (GameObject* root : engine->RootObjects())
      if (root->Name() == "GraphicManager") manager = root;
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->ActiveSelf());
  }
}

// The background at the origin, as high as the camera's view at its distance (width by the
// picture's proportions).
TEST_F(PlayerTest, TheBackgroundFitsTheViewHeight) {
  struct Case {
    bool orthographic;
    float viewHeight;
  };
  for (const Case& c : {Case{true, 10.0f}, Case{false, 2 * 10 * std::tan(30.0f * platform::ui::Mathf::Deg2Rad)}}) {
    SCOPED_TRACE(c.orthographic);
    TearDown();
    SetUp();
    BuildWorld();
    platform::ui::Camera::Main()->orthographic = c.orthographic;
    app::RegisterLevelSpriteSets();
    GameObject* background = platform::ui::Instantiate(platform::ui::Templates::Load("BackgroundLevel05"));
    ASSERT_NE(background, nullptr);
    background->SetTag("BackgroundSprites");
    platform::ui::Transform::Of(background)->SetPosition(Vector3(3, 2, 0));
    GameObject* owner = GameObject::Create("GOBackground");
    platform::ui::Transform::Of(owner)->SetPosition(Vector3(1, 1, 0));
    owner->AddComponent<app::GOBackgroundScript>();
    Step();
    EXPECT_EQ(platform::ui::Transform::Of(owner)->Position(), Vector3());
    const auto bounds = background->GetComponent<platform::ui::SpriteRenderer>()->GetBounds();
    EXPECT_EQ(bounds.center, Vector3());
    EXPECT_NEAR(bounds.size().y, c.viewHeight, 1e-4);
    EXPECT_NEAR(bounds.size().x, c.viewHeight * 1080 / 1920, 1e-4);
  }
}

}  // namespace
}  // namespace gamestest
