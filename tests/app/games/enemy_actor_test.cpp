// One enemy on the scripted level: respawn by side, the walk and its snap, the kill and the
// death task, the praise, the health bar, the frames and the tint; and the laser beams.

#include "app/games/games_shell_seam.h"
#include "world_fixture.h"

namespace gamestest {
namespace {

using app::GOEnemyScript;
using platform::ui::Transform;

// Keeps one enemy made from the template and reuses it through Respawn, as the pool does. The
// level, the random source and the shell are scripted, so a test sets their state directly and
// reads back what the enemy reported.
class EnemyTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The world has to stand before the enemy is created, because the enemy takes its scale and
    // health bar size from it.
    BuildWorld();
    enemy = platform::ui::Instantiate(app::EnemyTemplate())->GetComponent<GOEnemyScript>();
  }
  void Send(BrushingDirection side, float offset = 0) {
    // A respawn draws one float for the lane and one integer for the first walk frame. Both lists
    // are replaced on each call, so no draw is left over from an earlier one.
    random->floats = {offset};
    random->ints = {0};
    enemy->Respawn(static_cast<int>(side), 100);
  }
  Vector3 Position() const { return Transform::Of(enemy)->Position(); }
  std::string SpriteName() const { return enemy->SRenderer->SpriteName(); }
  GOEnemyScript* enemy = nullptr;
};

TEST_F(EnemyTest, CreatedScaledToTheEnemySizeWithItsBarAndParked) {
  const float size = world->EnemySize.y;
  // Both axes use the height, EnemySize.y / 1.28, so the sprite keeps its proportions. The
  // mirrored scale differs only in the sign of x.
  EXPECT_EQ(enemy->NormScale, Vector3(size / 1.28f, size / 1.28f, 1));
  EXPECT_EQ(enemy->InvertScale, Vector3(-size / 1.28f, size / 1.28f, 1));
  EXPECT_EQ(enemy->FullLife, 40.0f);
  EXPECT_EQ(enemy->AnimFPS, 21);
  EXPECT_FLOAT_EQ(enemy->SpriteDuration, 1.0f / 21);
  ASSERT_NE(enemy->HealthBar, nullptr);
  // The bar hangs half its width to the left, which centres it over the enemy, at a height of 0.75
  // x 1.28 = 0.96.
  EXPECT_EQ(Transform::Of(enemy->HealthBar)->LocalPosition(), Vector3(-world->EnemyHealthBarSize.x / 2, 0.75f * 1.28f, 0));
  EXPECT_FALSE(enemy->Alive);
  EXPECT_FALSE(enemy->Enabled());
  // This far-off place is where an idle enemy waits, and where it returns after its death.
  EXPECT_EQ(Position(), Vector3(100, 100, 0));
}

TEST_F(EnemyTest, RespawnBySide) {
  const float w = world->ScreenSize.x;
  // The walk ends half a player size from the centre, at the player's edge. The offset shifts the
  // lane by a share of the screen width, for the enemies from the left and right too.
  const float half = world->PlayerSize.y / 2;
  struct Case {
    BrushingDirection side;
    float offset;
    Vector3 start, target;
    std::string walk;
    bool mirrored;
  };
  const std::vector<Case> cases = {
      {BrushingDirection::Up, 0.05f, {w * 0.05f, 5, 0}, {w * 0.05f, half, 0}, "EnemyUp_walk", false},
      {BrushingDirection::Down, -0.05f, {-w * 0.05f, -5, 0}, {-w * 0.05f, -half, 0}, "EnemyDown_walk", false},
      {BrushingDirection::None, 0, {0, -5, 0}, {0, -half, 0}, "EnemyUp_walk", false},
      {BrushingDirection::Left, 0.05f, {-w / 2, w * 0.05f, 0}, {-half, w * 0.05f, 0}, "EnemyRight_walk", true},
      {BrushingDirection::Right, -0.02f, {w / 2, -w * 0.02f, 0}, {half, -w * 0.02f, 0}, "EnemyRight_walk", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.side));
    Send(c.side, c.offset);
    EXPECT_TRUE(enemy->Alive);
    EXPECT_FALSE(enemy->Busy);
    EXPECT_TRUE(enemy->Enabled());
    EXPECT_TRUE(enemy->SRenderer->Enabled());
    EXPECT_EQ(enemy->SRenderer->sortingOrder, 100);
    EXPECT_EQ(enemy->Life, 40.0f);
    EXPECT_EQ(Position(), c.start);
    EXPECT_EQ(enemy->TargetPosition, c.target);
    // 20 s to walk there.
    EXPECT_EQ(enemy->Velocity * 20.0f, c.target - c.start);
    EXPECT_EQ(Transform::Of(enemy)->LocalScale(), c.mirrored ? enemy->InvertScale : enemy->NormScale);
    // The random first frame (0) shown at once as the next one.
    EXPECT_EQ(SpriteName(), c.walk + "_1");
    // Puts the enemy back to idle, so the next row starts from a clean respawn.
    enemy->ResetObject();
  }
  // The second sprite set from the menu's eleventh level on.
  level->chosenLevel = 10;
  // The choice of sprite set is made when an enemy is created, so the changed level needs a new
  // one. chosenLevel counts from 0, which makes 10 the eleventh level.
  GOEnemyScript* later = platform::ui::Instantiate(app::EnemyTemplate())->GetComponent<GOEnemyScript>();
  EXPECT_TRUE(later->DifferentEnemy);
  // The drawn frame 2 is advanced once before it is shown, hence the name ending in 3.
  random->ints = {2};
  later->Respawn(static_cast<int>(BrushingDirection::Down), 100);
  EXPECT_EQ(later->SRenderer->SpriteName(), "EnemyDown2_walk_3");
}

TEST_F(EnemyTest, ReachingTheTargetSnapsKillsWithoutAPointAndExplodes) {
  Send(BrushingDirection::Up);
  enemy->FXExpoScript->Duration = 2.0f;  // outlasts the death frames
  // 159 steps of 0.125 seconds leave one step of the 20 second walk.
  Steps(159);  // 19.875 s
  EXPECT_TRUE(level->scores.empty());
  EXPECT_NE(Position(), enemy->TargetPosition);
  // Moving by velocity for 0.5 seconds would carry the enemy past its target, so this shows the
  // snap. Arriving does not kill yet: the score is still empty, and the kill follows on the next
  // step.
  Step(0.5);  // longer than the rest of the way: onto the target
  EXPECT_EQ(Position(), enemy->TargetPosition);
  EXPECT_TRUE(level->scores.empty());
  Step();
  // The score is called once with 0, which ends the enemy without counting a kill.
  EXPECT_EQ(level->scores, std::vector<int>{0});
  EXPECT_EQ(level->killed, 0);
  EXPECT_TRUE(enemy->Busy);
  EXPECT_TRUE(enemy->Alive);  // a dying enemy is never sent out again
  EXPECT_EQ(enemy->FXExpoScript->plays, 1);
  EXPECT_EQ(enemy->FXDeadScript->plays, 0);
  EXPECT_TRUE(level->messages.empty());
  // Death frames one per frame, then the effect's end, then back to the pool.
  EXPECT_EQ(SpriteName(), "EnemyUp_die_0");
  std::vector<std::string> shown;
  for (int i = 0; i < 6; ++i) {
    Step();
    shown.push_back(enemy->SRenderer->Enabled() ? SpriteName() : "off");
  }
  // The kill step already showed die_0, so six steps bring the other two death frames and then the
  // four effect frames.
  EXPECT_EQ(shown, (std::vector<std::string>{"EnemyUp_die_1", "EnemyUp_die_2", "EnemyDieEffect_0", "EnemyDieEffect_1",
                                             "EnemyDieEffect_2", "EnemyDieEffect_3"}));
  // The step after the last effect frame hides the sprite, but the enemy stays Alive until its
  // explosion has finished.
  Step();
  EXPECT_FALSE(enemy->SRenderer->Enabled());
  EXPECT_TRUE(enemy->Alive);
  Steps(4);
  EXPECT_TRUE(enemy->Alive);  // the effect plays on
  int more = 0;
  // The explosion lasts 2 / 0.125 = 16 steps, about 12 of which have gone by, so at most five
  // remain. The cap of 10 keeps the loop from running on.
  while (enemy->Alive && more < 10) {
    Step();
    ++more;
  }
  EXPECT_LE(more, 5);
  EXPECT_FALSE(enemy->FXExpoScript->PLAYING());
  EXPECT_FALSE(enemy->Alive);
  EXPECT_FALSE(enemy->Busy);
  EXPECT_EQ(Position(), Vector3(100, 100, 0));
}

TEST_F(EnemyTest, AKillCountsAndPraisesOnlyTheLastOfAWindowBefore110Seconds) {
  struct Case {
    bool last;
    double time;
    bool praised;
  };
  for (const Case& c : {Case{false, 10, false}, Case{true, 10, true}, Case{true, 109.9, true}, Case{true, 110, false}}) {
    SCOPED_TRACE(std::to_string(c.last) + " " + std::to_string(c.time));
    level->messages.clear();
    level->scores.clear();
    shell->journal.clear();
    Send(BrushingDirection::Down);
    enemy->LastInPattern = c.last;
    // The step that finds the enemy dead moves the time on by one frame, so setting it one frame
    // early puts the kill exactly at c.time. That is how 110 itself is shown to be too late.
    level->time = c.time - kWorldFrame;
    // A damage argument of 1 takes 75 life, well above the 40 the enemy has.
    enemy->SetDAMAGE(1);  // 75 of 40
    Step();
    EXPECT_EQ(level->scores, std::vector<int>{1});
    EXPECT_TRUE(enemy->Busy);
    // The play count is never cleared between the rows, so only its being above zero can be
    // checked.
    EXPECT_EQ(enemy->FXDeadScript->plays > 0, true);
    EXPECT_EQ(level->messages.size(), c.praised ? 1u : 0u);
    if (c.praised) {
      EXPECT_EQ(level->messages[0], shell->GetLocalization("_WELLDONE") + "\n+100 2.000000");
    }
    // 20 steps make 2.5 seconds, enough for the death to finish and free the enemy for the next
    // row.
    Steps(20);
    EXPECT_FALSE(enemy->Alive);
  }
  EXPECT_EQ(level->killed, 4);
}

// The bar shows life over 100 and not over the enemy's own full life, so an unhurt enemy with 40
// starts at 0.4, and after losing 15 it stands at 25 / 100 = 0.25.
TEST_F(EnemyTest, HealthBarAtLifeOverAHundred) {
  Send(BrushingDirection::Up);
  Step();
  auto* bar = enemy->HealthBarScript;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->BarForegroundScale, Vector3(world->EnemyHealthBarSize.x / 1.0f, world->EnemyHealthBarSize.y / 0.2f, 1));
  EXPECT_FLOAT_EQ(Transform::Of(bar->Foreground)->LocalScale().x, bar->BarForegroundScale.x * 0.4f);
  enemy->SetDAMAGE(0.2f);  // 15 lost
  Step();
  EXPECT_FLOAT_EQ(Transform::Of(bar->Foreground)->LocalScale().x, bar->BarForegroundScale.x * 0.25f);
  // Level 10 draws it wider than its background.
  level->profileLevel = 10;
  // The life is settled at creation, so the raised profile level needs a new enemy. A factor of
  // 1.3 stands for a life of 130, and the bar is not capped at its full width.
  GOEnemyScript* strong = platform::ui::Instantiate(app::EnemyTemplate())->GetComponent<GOEnemyScript>();
  strong->Respawn(static_cast<int>(BrushingDirection::Up), 100);
  Step();
  EXPECT_FLOAT_EQ(Transform::Of(strong->HealthBarScript->Foreground)->LocalScale().x,
                  strong->HealthBarScript->BarForegroundScale.x * 1.3f);
}

TEST_F(EnemyTest, FramesAt21PerSecondHurtFramesAndTheLifeTint) {
  Send(BrushingDirection::Right);
  EXPECT_EQ(SpriteName(), "EnemyRight_walk_1");
  Step(1.0 / 21);
  EXPECT_EQ(SpriteName(), "EnemyRight_walk_2");
  // Half a frame's time changes nothing but is kept, so the next half step completes a frame.
  Step(0.5 / 21);
  EXPECT_EQ(SpriteName(), "EnemyRight_walk_2");
  enemy->SetDAMAGE(0.2f);  // 25 % lost, hurt for a second
  Step(0.5 / 21);
  // The hurt sequence takes over the running frame index: walk frame 2 is followed by hurt frame
  // 3, not by hurt frame 0.
  EXPECT_EQ(SpriteName(), "EnemyRight_hurt_3");
  // The tint moves from the original colour by the share of life lost, here 15 / 40 = 0.375 of the
  // difference.
  const platform::ui::Color tint = enemy->OriginalColor + enemy->DeltaColor * (15.0f / 40);
  EXPECT_EQ(enemy->SRenderer->color, tint);
  Step(1.0 / 21);
  EXPECT_EQ(SpriteName(), "EnemyRight_hurt_0");  // wrapped at the hurt sequence's length
  // Eight steps of 0.125 use up the hurt second. How far the index has moved by then does not
  // matter, so only the start of the name is compared.
  Steps(8);                                       // the hurt second is over
  Step(1.0 / 21);
  EXPECT_EQ(enemy->SRenderer->SpriteName().rfind("EnemyRight_walk_", 0), 0u);
}

TEST_F(EnemyTest, FrameIndexesStayWithinSequencesOfUnequalLength) {
  Send(BrushingDirection::Up);
  // With 2 walk and 3 hurt frames, an index wrapped at the wrong sequence's length would run past
  // the walk frames. Twelve steps go round often enough to show it.
  enemy->ObjectSprites.resize(2);  // walk shorter than hurt
  enemy->ObjHurtSprites.resize(3);
  std::set<std::string> shown;
  for (int i = 0; i < 12; ++i) {
    Step(1.0 / 21);
    shown.insert(SpriteName());
  }
  EXPECT_EQ(shown, (std::set<std::string>{"EnemyUp_walk_0", "EnemyUp_walk_1"}));
  enemy->ObjectSprites = {platform::ui::Sprites::Get("EnemyUp_walk_0"), platform::ui::Sprites::Get("EnemyUp_walk_1"),
                          platform::ui::Sprites::Get("EnemyUp_walk_2"), platform::ui::Sprites::Get("EnemyUp_walk_3")};
  // The opposite case: the index may stand at 2 or 3 when the enemy switches to only two hurt
  // frames, so it has to be wrapped before it is used.
  enemy->ObjHurtSprites.resize(2);  // hurt shorter than walk
  // A tiny hit costs 0.75 life, enough to start the hurt frames without killing. The eight steps
  // take 0.38 seconds and stay inside the hurt second.
  enemy->SetDAMAGE(0.01f);
  shown.clear();
  for (int i = 0; i < 8; ++i) {
    Step(1.0 / 21);
    shown.insert(SpriteName());
  }
  EXPECT_EQ(shown, (std::set<std::string>{"EnemyUp_hurt_0", "EnemyUp_hurt_1"}));
}

// Three states are told apart: after the level's end the enemy stands still but animates, in a
// pause a living enemy freezes completely, and a dying one carries on through the pause.
TEST_F(EnemyTest, PausedNothingEndedOnlyFramesAndADyingEnemyAnimatesWhilePaused) {
  Send(BrushingDirection::Left);
  Step();
  const Vector3 at = Position();
  level->over = true;
  // With no life left, the enemy would die on the next running step. That it does not shows the
  // end of the level stops the check.
  enemy->Life = 0;
  const std::string before = SpriteName();
  Steps(3, 1.0 / 21);
  EXPECT_EQ(Position(), at);
  EXPECT_FALSE(enemy->Busy);  // no life check after the end
  EXPECT_NE(SpriteName(), before);
  level->over = false;
  level->paused = true;
  const std::string frozen = SpriteName();
  Steps(3);
  EXPECT_EQ(SpriteName(), frozen);
  EXPECT_FALSE(enemy->Busy);
  level->paused = false;
  // Life is still 0, so the first step with the level running again starts the death.
  Step();
  ASSERT_TRUE(enemy->Busy);
  level->paused = true;
  Step();
  EXPECT_EQ(SpriteName(), "EnemyRight_die_1");
  Step();
  EXPECT_EQ(SpriteName(), "EnemyRight_die_2");
}

TEST_F(EnemyTest, ABadSideSetsNoSprites) {
  Send(BrushingDirection::Up);
  const std::string before = SpriteName();
  random->floats = {0};
  // 7 matches none of the sides. The respawn still restores the life, but the sprites of the last
  // valid side stay in place.
  enemy->Respawn(7, 100);
  EXPECT_EQ(SpriteName(), before);
  EXPECT_EQ(enemy->Life, 40.0f);
}

// ---- lasers ----

class LaserTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    BuildWorld(/*withLasers=*/true);
    // The manager creates its beams in its first frame, so the script pointers can be read only
    // after this step.
    Step();  // the laser manager starts
    lasers = objects.LaserManager->GetComponent<app::WeaponManager>();
  }
  app::GOLaserScript* Beam(BrushingDirection side) const {
    switch (side) {
      case BrushingDirection::Up:
        return lasers->UpLaserScript;
      case BrushingDirection::Down:
        return lasers->DownLaserScript;
      case BrushingDirection::Left:
        return lasers->LeftLaserScript;
      // The right beam also stands in for a side of None, so callers should ask for a real side.
      default:
        return lasers->RightLaserScript;
    }
  }
  int Shown() const {
    int n = 0;
    for (auto side : {BrushingDirection::Up, BrushingDirection::Down, BrushingDirection::Left, BrushingDirection::Right})
      n += Beam(side)->SRenderer->Enabled();
    return n;
  }
  app::WeaponManager* lasers = nullptr;
};

TEST_F(LaserTest, FourBeamsAtTheirMuzzlesTurnedAndScaled) {
  struct Case {
    BrushingDirection side;
    const char* muzzle;
    float degrees;
  };
  // Left and right share one muzzle and differ only in their turn.
  for (const Case& c : {Case{BrushingDirection::Up, "IronsightUP", 0}, Case{BrushingDirection::Down, "IronsightDOWN", 180},
                        Case{BrushingDirection::Left, "IronsightSIDE", 90},
                        Case{BrushingDirection::Right, "IronsightSIDE", 270}}) {
    app::GOLaserScript* beam = Beam(c.side);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(Transform::Of(beam)->Position(), Transform::Of(GameObject::FindWithTag(c.muzzle))->Position());
    // The expected angle takes the same way through a quaternion, so both sides are compared in
    // the same form, whatever range the conversion returns.
    EXPECT_EQ(Transform::Of(beam)->Rotation().EulerAngles().z, platform::ui::Quaternion::Euler(0, 0, c.degrees).EulerAngles().z);
    // A beam is 0.75 x 10 = 7.5 units long, so a 4-unit frame is scaled by 1.875.
    EXPECT_EQ(Transform::Of(beam)->LocalScale(), Vector3(0.75f * 10 / 4, 0.75f * 10 / 4, 1));  // a 4-unit-high frame
    EXPECT_FALSE(beam->SRenderer->Enabled());
  }
  EXPECT_FALSE(lasers->SoundPlayer->IsPlaying());
}

TEST_F(LaserTest, TheBrushedSidesBeamBySpeedAndBonus) {
  struct Case {
    BrushingSpeed speed;
    float bonus;
    float factor;
    platform::ui::Color expected;  // before the factor
  };
  // The bonus blends from blue at 0 to pink at 1. At 0.5 red is (0.4 + 1) / 2 = 0.7, green (0.7 +
  // 0.3) / 2 = 0.5 and blue (1 + 0.5) / 2 = 0.75.
  const platform::ui::Color blue(0.4f, 0.7f, 1, 0.75f), pink(1, 0.3f, 0.5f, 0.75f);
  const std::vector<Case> cases = {
      {BrushingSpeed::Slow, 0, 0.3f, blue}, {BrushingSpeed::Fast, 0, 0.5f, blue}, {BrushingSpeed::Good, 0, 0.9f, blue},
      {BrushingSpeed::Good, 0, 1.0f, blue}, {BrushingSpeed::Good, 1, 0.95f, pink}, {BrushingSpeed::Slow, 1, 0.4f, pink},
      {BrushingSpeed::Good, 0.5f, 1.0f, platform::ui::Color(0.7f, 0.5f, 0.75f, 0.75f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.speed)) + " " + std::to_string(c.bonus));
    brush->Brush(BrushingDirection::Left, c.speed);
    level->bonus = c.bonus;
    random->floats = {c.factor, c.factor};
    random = std::make_shared<app::ScriptedActorRandom>();
    // The same factor is given several times, so the beam's colour does not depend on how many
    // draws come before it in the step.
    random->floats = {c.factor, c.factor, c.factor};
    app::SetActorRandom(random);
    // Just over the 33 milliseconds of a beam frame, so the colour is drawn anew in this step.
    Step(0.034);
    app::GOLaserScript* beam = Beam(BrushingDirection::Left);
    EXPECT_EQ(Shown(), 1);
    EXPECT_TRUE(beam->SRenderer->Enabled());
    EXPECT_EQ(beam->Power, c.speed == BrushingSpeed::Good);
    EXPECT_EQ(beam->SRenderer->color, c.expected * c.factor);
    EXPECT_TRUE(lasers->SoundPlayer->IsPlaying());
  }
  // The flicker's range by speed, from the UI layer's source.
  app::SetActorRandom(nullptr);
  for (BrushingSpeed speed : {BrushingSpeed::Slow, BrushingSpeed::Fast, BrushingSpeed::Good}) {
    brush->Brush(BrushingDirection::Up, speed);
    level->bonus = 0;
    for (int i = 0; i < 20; ++i) {
      Step(0.034);
      // Without a bonus the blue part of the colour is 1 before the flicker, so this channel reads
      // the factor directly.
      const float factor = Beam(BrushingDirection::Up)->SRenderer->color.b;
      if (speed == BrushingSpeed::Good) {
        EXPECT_GE(factor, 0.9f - 1e-6f);
        EXPECT_LE(factor, 1.0f + 1e-6f);
      } else {
        // Slow and fast brushing share the dim range from 0.3 to 0.5. Only good speed reaches 0.9
        // to 1.
        EXPECT_GE(factor, 0.3f - 1e-6f);
        EXPECT_LE(factor, 0.5f + 1e-6f);
      }
    }
  }
}

TEST_F(LaserTest, FramesEvery33MillisecondsOfEngineTimeAndNoBeamWithoutASide) {
  brush->Brush(BrushingDirection::Up, BrushingSpeed::Good);
  Step(0.02);
  app::GOLaserScript* beam = Beam(BrushingDirection::Up);
  EXPECT_EQ(beam->SRenderer->SpriteName(), "LaserBeam_0");  // set up on the first frame
  Step(0.02);                                               // 0.04 s: the first change shows frame 0
  EXPECT_EQ(beam->SpriteIndex, 0);
  Step(0.034);
  EXPECT_EQ(beam->SRenderer->SpriteName(), "LaserBeam_1");
  // Also before play begins (the count-in), on engine time.
  level->started = false;
  Step(0.034);
  EXPECT_EQ(beam->SRenderer->SpriteName(), "LaserBeam_2");
  level->started = true;

  brush->Brush(BrushingDirection::None, BrushingSpeed::Good);
  // The sound is stopped by hand, so the check below shows that the manager does not start it
  // again while no side is brushed.
  lasers->SoundPlayer->Stop();
  Step();
  EXPECT_EQ(Shown(), 0);
  EXPECT_FALSE(lasers->SoundPlayer->IsPlaying());
  // No sound with the sound off.
  shell->soundOn = false;
  brush->Brush(BrushingDirection::Down, BrushingSpeed::Good);
  Step();
  // The sound setting silences the laser but leaves the beam itself on.
  EXPECT_EQ(Shown(), 1);
  EXPECT_FALSE(lasers->SoundPlayer->IsPlaying());
  // Paused: nothing changes; ended: all off.
  level->paused = true;
  // The side changes to Up during the pause, yet the Down beam stays lit, because the manager does
  // not react until the pause is over.
  brush->Brush(BrushingDirection::Up, BrushingSpeed::Good);
  Step();
  EXPECT_TRUE(Beam(BrushingDirection::Down)->SRenderer->Enabled());
  level->paused = false;
  level->over = true;
  Step();
  // The end of the level wins over the brushing: Up is still being brushed, and no beam is drawn.
  EXPECT_EQ(Shown(), 0);
}

}  // namespace
}  // namespace gamestest
