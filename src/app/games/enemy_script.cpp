/*
 * Runs one enemy from spawn to death, together with its sprites, health bar and particle effects,
 * and builds the templates for them. Awake prepares the object and parks it disabled; Respawn puts
 * it on a path, and Update then checks its life and walks it towards the target. Either lost life
 * or arrival leads through Kill to DeathTask, which plays the ending and calls ResetObject to make
 * the enemy free again. Alive marks an enemy in use, and Busy marks one whose ending is playing.
 */
#include "app/games/enemy_script.h"

#include <algorithm>

#include "app/games/games_shell_seam.h"
#include "app/games/level_actor_link.h"
#include "app/games/level_world_script.h"
#include "device/core/ov_debug.h"
#include "platform/engine/engine.h"
#include "platform/ui/transform.h"

namespace app {

using Ondavi::BrushingDirection;
using platform::engine::Coroutine;
using platform::engine::GameObject;
using platform::ui::SpriteRenderer;
using platform::ui::Transform;
using platform::ui::Vector2;
using platform::ui::Vector3;

namespace {

constexpr int kFramePixels = 128;

// Frames are registered under the prefix plus an index, such as EnemyUp_walk_0, the name
// EnemyTemplate falls back on when no holder supplies a sample.
SpriteFrames MakeFrames(const std::string& prefix, int count, Vector2 pivot = {0.5f, 0.5f}) {
  SpriteFrames frames;
  for (int i = 0; i < count; ++i) {
    platform::ui::Sprite s;
    s.name = prefix + "_" + std::to_string(i);
    s.size = {static_cast<float>(kFramePixels), static_cast<float>(kFramePixels)};
    s.pivot = pivot;
    frames.push_back(platform::ui::Sprites::Register(s));
  }
  return frames;
}

// The sprite's height in world units at scale 1 (1 without a sprite, so scales stay finite).
float SpriteHeight(const platform::ui::SpritePtr& sprite) {
  if (!sprite) return 1.0f;
  const float h = sprite->WorldSize().y;
  return h > 0 ? h : 1.0f;
}

platform::ui::SpritePtr BarSprite(const std::string& name) {
  // A bar sprite is registered once and then found by name, so the bars of all enemies share it.
  if (platform::ui::SpritePtr known = platform::ui::Sprites::Find(name)) return known;
  platform::ui::Sprite s;
  s.name = name;
  s.size = {100, 20};
  s.pivot = {0, 0.5f};  // the bar shrinks towards its left end
  return platform::ui::Sprites::Register(s);
}

// Null when no level world exists; callers check and fall back on default values.
LevelWorldScript* World() { return LevelWorldScript::instance; }


// The target's coordinates from a tagged object (the player's centre when it is missing).
Vector3 OriginOf(const char* tag) {
  if (GameObject* origin = GameObject::FindWithTag(tag)) return Transform::Of(origin)->Position();
  Ondavi::OVDebug::Log(std::string("GOEnemyScript: no object tagged ") + tag);
  return World() ? World()->PlayerPosition : Vector3();
}

}  // namespace

// ---- sprite holder ----

void EnemySpriteScript::Generate(int frames, int dieFrames, int effectFrames) {
  EnemyUpSprite = MakeFrames("EnemyUp_walk", frames);
  EnemyUpHurtSprite = MakeFrames("EnemyUp_hurt", frames);
  EnemyUpDieSprite = MakeFrames("EnemyUp_die", dieFrames);
  EnemyDownSprite = MakeFrames("EnemyDown_walk", frames);
  EnemyDownHurtSprite = MakeFrames("EnemyDown_hurt", frames);
  EnemyDownDieSprite = MakeFrames("EnemyDown_die", dieFrames);
  EnemyRightSprite = MakeFrames("EnemyRight_walk", frames);
  EnemyRightHurtSprite = MakeFrames("EnemyRight_hurt", frames);
  EnemyRightDieSprite = MakeFrames("EnemyRight_die", dieFrames);
  EnemyUpSprite2 = MakeFrames("EnemyUp2_walk", frames);
  EnemyUpHurtSprite2 = MakeFrames("EnemyUp2_hurt", frames);
  EnemyUpDieSprite2 = MakeFrames("EnemyUp2_die", dieFrames);
  EnemyDownSprite2 = MakeFrames("EnemyDown2_walk", frames);
  EnemyDownHurtSprite2 = MakeFrames("EnemyDown2_hurt", frames);
  EnemyDownDieSprite2 = MakeFrames("EnemyDown2_die", dieFrames);
  EnemyRightSprite2 = MakeFrames("EnemyRight2_walk", frames);
  EnemyRightHurtSprite2 = MakeFrames("EnemyRight2_hurt", frames);
  EnemyRightDieSprite2 = MakeFrames("EnemyRight2_die", dieFrames);
  EnemyDieEffect = MakeFrames("EnemyDieEffect", effectFrames);
  EnemyDieEffect2 = MakeFrames("EnemyDieEffect2", effectFrames);
}

// Takes over a particle system already on the object, or adds one that does not loop. An effect
// used by an enemy must come to an end, since DeathTask waits for PLAYING to turn false.
void FXScript::Awake() {
  particles_ = gameObject()->GetComponent<platform::ui::ParticleSystem>();
  if (!particles_) {
    particles_ = gameObject()->AddComponent<platform::ui::ParticleSystem>();
    particles_->loop = false;
  }
  particles_->playOnAwake = false;
  particles_->Stop();
  particles_->SetSortingLayerName("CHARACTERS");
  particles_->sortingOrder = 100;
}

void FXScript::PLAY() {
  // A running effect is not restarted, so plays counts real starts only. Duration is copied at
  // each start, and a change to it takes effect at the next one.
  if (!particles_ || particles_->IsPlaying()) return;
  particles_->duration = Duration;
  ++plays;
  particles_->Play();
}

bool FXScript::PLAYING() const { return particles_ && particles_->IsPlaying(); }

void FXScript::STOP() {
  if (particles_) particles_->Stop();
}

// ---- health bar ----

void GOHealthBarScript::Start() { SetUp(); }

// Runs once, from Start or from the first UpdateBar, whichever comes earlier. BarSize therefore
// has to be set before either of them, as later changes are not picked up.
void GOHealthBarScript::SetUp() {
  if (setUp_) return;
  setUp_ = true;
  if (Background) BGSRenderer = Background->GetComponent<SpriteRenderer>();
  if (Foreground) FGSRenderer = Foreground->GetComponent<SpriteRenderer>();
  // Scales a sprite to BarSize: one 2 units wide in a bar 1 unit wide gets an x scale of 0.5. An
  // axis with no size keeps scale 1, which avoids a division by zero.
  auto fit = [this](SpriteRenderer* r) {
    if (!r || !r->GetSprite()) return Vector3::one();
    const Vector2 size = r->GetSprite()->WorldSize();
    const Vector3 scale(size.x > 0 ? BarSize.x / size.x : 1, size.y > 0 ? BarSize.y / size.y : 1, 1);
    Transform::Of(r)->SetLocalScale(scale);
    return scale;
  };
  fit(BGSRenderer);
  // The full-length scale is kept as the base for UpdateBar.
  BarForegroundScale = fit(FGSRenderer);
}

void GOHealthBarScript::UpdateBar(float value) {
  SetUp();
  if (!Foreground) return;
  Transform* t = Transform::Of(Foreground);
  Vector3 scale = t->LocalScale();
  scale.x = BarForegroundScale.x * value;
  t->SetLocalScale(scale);
}

// ---- enemy ----

void GOEnemyScript::Awake() {
  SRenderer = gameObject()->GetComponent<SpriteRenderer>();
  if (!SRenderer) SRenderer = gameObject()->AddComponent<SpriteRenderer>();
  SoundPlayer = gameObject()->AddComponent<platform::audio::AudioSource>();
  SoundPlayer->SetClip(SoundDie);
  SoundPlayer->SetVolume(SoundVolume);
  SoundPlayer->SetLoop(false);
  SoundPlayer->SetPlayOnAwake(false);

  const LevelWorldScript* world = World();
  const Vector2 barSize = world ? world->EnemyHealthBarSize : Vector2();
  const float enemyHeight = world ? world->EnemySize.y : 1.0f;
  // Set before ResetObject, which measures DistToTarget from it.
  TargetPosition = world ? world->PlayerPosition : Vector3();
  SRenderer->SetSprite(SampleSprite);
  ResetObject();

  const float spriteHeight = SpriteHeight(SampleSprite);
  if (HealthBarTemplate) {
    HealthBar = platform::ui::Instantiate(HealthBarTemplate, gameObject());
    if (HealthBar) {
      // The bar sprites have their pivot at the left end, so shifting by half the width centres
      // the bar. A height of 0.75 puts it a quarter of the sprite's height above the top edge of a
      // centred sprite.
      Transform::Of(HealthBar)->SetLocalPosition(Vector3(-barSize.x / 2, 0.75f * spriteHeight, 0));
      HealthBarScript = HealthBar->GetComponent<GOHealthBarScript>();
      // Must happen before the bar's one-time SetUp reads the size.
      if (HealthBarScript) HealthBarScript->BarSize = barSize;
    }
  }

  // One factor for both axes keeps the proportions: a wanted height of 1.5 over a sprite height of
  // 1.2 gives 1.25. InvertScale has the same size with x negated, which mirrors the sprite for
  // Left.
  const float s = enemyHeight / spriteHeight;
  NormScale = Vector3(s, s, 1);
  InvertScale = Vector3(-s, s, 1);
  Transform::Of(this)->SetLocalScale(NormScale);

  SpriteIndex = 0;
  AnimFPS = 21;
  SpriteTimer = 0;
  SpriteDuration = 1.0f / static_cast<float>(AnimFPS);
  HurtTimer = 0;
  // Profile level 1 gives a life of 40, and level 7 gives 100.
  FullLife = 10.0f * static_cast<float>(LevelActors().ProfileLevel()) + 30.0f;
  DifferentEnemy = LevelActors().ChosenLevel() > 9;
}

// The component is disabled and enabled again with every reuse, so the flag limits this work to
// the first time. The colours and both effect objects have to be in place by then.
void GOEnemyScript::OnEnable() {
  if (enabledOnce_) return;
  enabledOnce_ = true;
  // Holding the difference lets SpriteStep blend from OriginalColor to TargetColor with one
  // multiplication.
  DeltaColor = platform::ui::Color(TargetColor.r - OriginalColor.r, TargetColor.g - OriginalColor.g,
                     TargetColor.b - OriginalColor.b, TargetColor.a - OriginalColor.a);
  FXDeadScript = FXDead ? FXDead->GetComponent<FXScript>() : nullptr;
  FXExpoScript = FXExpo ? FXExpo->GetComponent<FXScript>() : nullptr;
}

// Returns the enemy to the pool. Clearing Alive is what lets AttackRequest pick it again, so this
// may only run once the ending has finished.
void GOEnemyScript::ResetObject() {
  HurtTimer = 0;
  Life = 0;
  Direction = BrushingDirection::None;
  // Moving the object takes its health bar and effects along, as only the enemy's own renderer is
  // switched off below.
  Transform::Of(this)->SetPosition(Vector3(100, 100, 0));
  DistToTarget = (Transform::Of(this)->Position() - TargetPosition).SqrMagnitude();
  SetSprites(static_cast<int>(BrushingDirection::Up));
  Alive = false;
  Busy = false;
  LastInPattern = false;
  if (SRenderer) SRenderer->SetEnabled(false);
  // Life is 0 here and LifeCheck does not look at Alive, so Update must stay off until Respawn has
  // refilled Life.
  SetEnabled(false);
}

void GOEnemyScript::Respawn(int attackMode, int sortOrderNum) {
  // Cuts off a death sound still playing from the previous use.
  if (SoundPlayer) SoundPlayer->Stop();
  SetEnabled(true);
  if (SRenderer) {
    SRenderer->SetEnabled(true);
    SRenderer->sortingOrder = sortOrderNum;
  }
  Alive = true;
  Busy = false;
  Direction = static_cast<BrushingDirection>(attackMode);
  // Has to precede SetSprites, whose first SpriteStep tints the sprite by the share of life lost;
  // with Life still 0 the enemy would appear in the colour of a dying one.
  Life = FullLife;

  SetSprites(attackMode);

  const LevelWorldScript* world = World();
  // Shifts the start sideways by up to 5% of the screen width, at most 1 unit on a screen 20 units
  // wide. The target takes over the shifted coordinate, so the enemy walks parallel to the middle
  // of its path instead of slanting towards it.
  const float r = ActorRandom().Range(-0.05f, 0.05f);
  const float w = world ? world->ScreenSize.x : 0.0f;
  Transform* t = Transform::Of(this);
  Vector3 start;
  switch (Direction) {
    case BrushingDirection::Up: {
      start = (world ? world->UpPathPosition : Vector3()) + Vector3(w * r, 0, 0);
      const Vector3 o = OriginOf("UpLaserOrigin");
      TargetPosition = Vector3(start.x, o.y, o.z);
      break;
    }
    case BrushingDirection::Left: {
      start = (world ? world->LeftPathPosition : Vector3()) + Vector3(0, w * r, 0);
      const Vector3 o = OriginOf("LeftLaserOrigin");
      TargetPosition = Vector3(o.x, start.y, o.z);
      break;
    }
    case BrushingDirection::Right: {
      start = (world ? world->RightPathPosition : Vector3()) + Vector3(0, w * r, 0);
      const Vector3 o = OriginOf("RightLaserOrigin");
      TargetPosition = Vector3(o.x, start.y, o.z);
      break;
    }
    default: {  // Down, and None
      start = (world ? world->DownPathPosition : Vector3()) + Vector3(w * r, 0, 0);
      const Vector3 o = OriginOf("DownLaserOrigin");
      TargetPosition = Vector3(start.x, o.y, o.z);
      break;
    }
  }
  t->SetPosition(start);
  const Vector3 toTarget = TargetPosition - start;
  // Speed follows from the distance, so each path takes kWalkSeconds whatever its length: 8 units
  // in 4 s would mean 2 units per second.
  Velocity = toTarget.Normalized() * (toTarget.Magnitude() / kWalkSeconds);
  DistToTarget = toTarget.SqrMagnitude();
}

void GOEnemyScript::SetSprites(int side) {
  // Guards the cast below; a value outside 0 to 4 leaves the current sprites in place, and so does
  // a missing holder.
  if (side < 0 || side > 4) {
    Ondavi::OVDebug::Log("Bad Input");
    return;
  }
  GameObject* holder = GameObject::FindWithTag("EnemySprites");
  const EnemySpriteScript* sprites = holder ? holder->GetComponent<EnemySpriteScript>() : nullptr;
  if (!sprites) return;
  const bool second = DifferentEnemy;
  bool mirrored = false;
  switch (static_cast<BrushingDirection>(side)) {
    case BrushingDirection::Down:
      ObjectSprites = second ? sprites->EnemyDownSprite2 : sprites->EnemyDownSprite;
      ObjHurtSprites = second ? sprites->EnemyDownHurtSprite2 : sprites->EnemyDownHurtSprite;
      ObjDieSprites = second ? sprites->EnemyDownDieSprite2 : sprites->EnemyDownDieSprite;
      break;
    case BrushingDirection::Left:
    case BrushingDirection::Right:
      ObjectSprites = second ? sprites->EnemyRightSprite2 : sprites->EnemyRightSprite;
      ObjHurtSprites = second ? sprites->EnemyRightHurtSprite2 : sprites->EnemyRightHurtSprite;
      ObjDieSprites = second ? sprites->EnemyRightDieSprite2 : sprites->EnemyRightDieSprite;
      mirrored = static_cast<BrushingDirection>(side) == BrushingDirection::Left;
      break;
    default:  // Up, and None
      ObjectSprites = second ? sprites->EnemyUpSprite2 : sprites->EnemyUpSprite;
      ObjHurtSprites = second ? sprites->EnemyUpHurtSprite2 : sprites->EnemyUpHurtSprite;
      ObjDieSprites = second ? sprites->EnemyUpDieSprite2 : sprites->EnemyUpDieSprite;
      break;
  }
  const SpriteFrames& effect = second ? sprites->EnemyDieEffect2 : sprites->EnemyDieEffect;
  // The death effect plays as a continuation of the die frames: 8 die frames and 5 effect frames
  // make a sequence of 13. ObjDieSprites was assigned afresh above, so the effect frames do not
  // pile up from one spawn to the next.
  ObjDieSprites.insert(ObjDieSprites.end(), effect.begin(), effect.end());
  // During Awake the scales are not yet worked out, and a zero scale must not be applied.
  if (NormScale.SqrMagnitude() > 0 && InvertScale.SqrMagnitude() > 0)
    Transform::Of(this)->SetLocalScale(mirrored ? InvertScale : NormScale);
  // A random starting frame keeps enemies of one side from walking in step.
  SpriteIndex = ObjectSprites.empty() ? 0 : ActorRandom().Range(0, static_cast<int>(ObjectSprites.size()));
  // A full timer makes SpriteStep(0) advance at once, so a frame of the new set shows immediately
  // instead of one from the previous side.
  SpriteTimer = SpriteDuration;
  SpriteStep(0);
}

void GOEnemyScript::Update() {
  LevelActorLink& level = LevelActors();
  if (level.Paused()) return;
  const float dt = level.FrameTime();
  // After the level ends the enemy only animates on the spot; it neither walks nor dies.
  if (level.Over()) {
    if (!Busy) SpriteStep(dt);
  } else {
    // Comes before Walk, so an enemy that has run out of life is scored as killed even if it has
    // also reached the target.
    LifeCheck();
    Walk(dt);
    DistToTarget = (Transform::Of(this)->Position() - TargetPosition).SqrMagnitude();
  }
  if (HurtTimer > 0)
    HurtTimer -= dt;
  else
    HurtTimer = 0;
}

void GOEnemyScript::LifeCheck() {
  // Busy, set by DeathTask, keeps the following frames from killing and scoring the same enemy
  // again.
  if (Life <= 0 && !Busy) {
    Kill(1);
    LevelActorLink& level = LevelActors();
    level.CountEnemyKilled();
    // LastInPattern can still be read after Kill, because DeathTask waits for at least one frame
    // before ResetObject clears it.
    if (LastInPattern && level.LevelTime() < kPraiseUntil) {
      level.DisplayRequest(false, kPraiseSeconds, {GamesShell().GetLocalization("_WELLDONE"), "+100"});
      if (GamesShell().SoundOn()) {
        if (SoundPlayer && SoundGoodBrush) SoundPlayer->PlayOneShot(SoundGoodBrush, SoundGoodBrushVolume);
        GamesShell().PlayWellDone();
      }
    }
  }
  // The bar measures life against a fixed 100 rather than FullLife, so an enemy with a life of 40
  // starts at 0.4 of the bar's length.
  if (HealthBarScript) HealthBarScript->UpdateBar(Life / 100.0f);
}

void GOEnemyScript::Walk(float dt) {
  if (Alive && !Busy) {
    Transform* t = Transform::Of(this);
    const Vector3 position = t->Position();
    // The comparison works because the last step lands on the target itself. The enemy arrives in
    // one frame and ends in the next, and damage taken in between can still turn it into a kill.
    if (position == TargetPosition) {
      Kill(0);
    } else {
      const Vector3 step = Velocity * dt;
      const Vector3 remaining = TargetPosition - position;
      // Prevents overshooting: with 0.1 left and a step of 0.25 the enemy is put on the target.
      t->SetPosition(step.SqrMagnitude() < remaining.SqrMagnitude() ? position + step : TargetPosition);
    }
  }
  if (!Busy) SpriteStep(dt);
}

void GOEnemyScript::Show(const SpriteFrames& frames, int index) {
  if (!SRenderer || frames.empty()) return;
  // Each sequence is read within its own length, so a side whose walk and hurt sequences
  // differ in length never reads past the shorter one.
  SRenderer->SetSprite(frames[static_cast<std::size_t>(index) % frames.size()]);
}

void GOEnemyScript::SpriteStep(float dt) {
  SpriteTimer += dt;
  // Advances one frame at most per call and carries the remaining time over, which holds the
  // average rate at AnimFPS as long as calls come at least that often.
  if (SpriteTimer >= SpriteDuration) {
    ++SpriteIndex;
    if (SpriteIndex >= static_cast<int>(ObjHurtSprites.size())) SpriteIndex = 0;
    Show(HurtTimer > 0 ? ObjHurtSprites : ObjectSprites, SpriteIndex);
    SpriteTimer -= SpriteDuration;
  }
  if (SRenderer) {
    // With 10 of 40 life left, lost is 0.75 and the colour is three quarters of the way to
    // TargetColor. Before FullLife is set it counts as fully lost, which avoids dividing by zero.
    const float lost = FullLife > 0 ? 1.0f - Life / FullLife : 1.0f;
    SRenderer->color = OriginalColor + DeltaColor * lost;
  }
}

// A positive point means killed by brushing and 0 means the enemy reached the target. Both are
// passed to RegisterScore, but only a kill plays the death sound.
void GOEnemyScript::Kill(int point) {
  if (point > 0 && GamesShell().SoundOn() && SoundPlayer) SoundPlayer->Play();
  LevelActors().RegisterScore(point);
  StartCoroutine(DeathTask(point > 0));
}

// Plays the ending over several frames. Alive stays true and Busy is set meanwhile, so the enemy
// is neither respawned nor damaged until ResetObject.
Coroutine GOEnemyScript::DeathTask(bool killed) {
  Busy = true;
  std::size_t frame = 0;
  if (SRenderer && !ObjDieSprites.empty()) SRenderer->SetSprite(ObjDieSprites[0]);
  if (FXScript* fx = killed ? FXDeadScript : FXExpoScript) fx->PLAY();
  while (true) {
    platform::engine::NextFrame next;
    co_await next;
    ++frame;
    // One die frame is shown per engine frame, whatever the level's FrameTime. An empty sequence
    // leaves after the first wait.
    if (frame >= ObjDieSprites.size()) break;
    if (SRenderer) SRenderer->SetSprite(ObjDieSprites[frame]);
  }
  if (SRenderer) SRenderer->SetEnabled(false);
  // The effects are children of the enemy, so resetting earlier would carry them off with it while
  // they are still playing.
  while ((FXDeadScript && FXDeadScript->PLAYING()) || (FXExpoScript && FXExpoScript->PLAYING())) {
    platform::engine::NextFrame next;
    co_await next;
  }
  ResetObject();
}

void GOEnemyScript::SetDAMAGE(float frameTime) {
  // Renewed on each damaged frame, so the hurt sprites stay for about a second after the last hit.
  // The death itself is left to the next LifeCheck.
  HurtTimer = 1;
  // Scaling by the frame time makes the damage depend on how long the side is brushed, not on the
  // frame rate.
  Life -= kDamagePerSecond * frameTime;
}

// ---- templates ----

platform::ui::Template HealthBarTemplate() {
  return platform::ui::Template("Level/EnemyHealthBar", [](GameObject* parent) {
    GameObject* bar = GameObject::Create("HealthBar", parent);
    // Kept inactive until Background and Foreground are assigned, because SetUp looks up their
    // renderers only once.
    bar->SetActive(false);
    GameObject* back = GameObject::Create("Background", bar);
    auto* bg = back->AddComponent<SpriteRenderer>();
    bg->SetSprite(BarSprite("EnemyHealthBarBack"));
    bg->color = platform::ui::Color(0.15f, 0.15f, 0.15f, 0.8f);
    bg->sortingOrder = 300;
    GameObject* front = GameObject::Create("Foreground", bar);
    auto* fg = front->AddComponent<SpriteRenderer>();
    fg->SetSprite(BarSprite("EnemyHealthBarFront"));
    fg->color = platform::ui::Color(0.3f, 0.9f, 0.3f, 1);
    // One above the background, so the two overlapping sprites have a fixed order.
    fg->sortingOrder = 301;
    auto* script = bar->AddComponent<GOHealthBarScript>();
    script->Background = back;
    script->Foreground = front;
    bar->SetActive(true);
    return bar;
  });
}

platform::ui::Template EnemyTemplate() {
  return platform::ui::Template("Level/Enemy", [](GameObject* parent) {
    GameObject* enemy = GameObject::Create("Enemy", parent);
    // Inactive while it is being put together: Awake reads SampleSprite and HealthBarTemplate, and
    // OnEnable looks up the effects a single time, so all of them must be assigned before
    // SetActive(true).
    enemy->SetActive(false);
    enemy->AddComponent<SpriteRenderer>();
    auto makeFx = [enemy](const char* name, platform::ui::Color colour) {
      GameObject* fx = GameObject::Create(name, enemy);
      // Added before FXScript, whose Awake then takes over this system with its colour instead of
      // creating another.
      auto* particles = fx->AddComponent<platform::ui::ParticleSystem>();
      particles->playOnAwake = false;
      particles->loop = false;
      particles->startColor = colour;
      particles->sortingOrder = 200;
      fx->AddComponent<FXScript>();
      return fx;
    };
    auto* script = enemy->AddComponent<GOEnemyScript>();
    script->FXDead = makeFx("FXDead", platform::ui::Color(1, 0.8f, 0.2f, 1));
    script->FXExpo = makeFx("FXExpo", platform::ui::Color(1, 0.3f, 0.1f, 1));
    script->HealthBarTemplate = HealthBarTemplate();
    GameObject* holder = GameObject::FindWithTag("EnemySprites");
    const EnemySpriteScript* sprites = holder ? holder->GetComponent<EnemySpriteScript>() : nullptr;
    script->SampleSprite = sprites && !sprites->EnemyUpSprite.empty() ? sprites->EnemyUpSprite[0]
                                                                        : platform::ui::Sprites::Get("EnemyUp_walk_0");
    enemy->SetActive(true);
    return enemy;
  });
}

}  // namespace app
