/*
 * Animates the player character from sets of sprite frames and builds its objects for the level
 * scene. Start copies the sets from a tagged object and sizes the player; from then on Update,
 * StartHurt and the end-of-game coroutine share AnimIndex and AnimTimer, so each change of mode
 * rewrites both, and Update stands aside while the level is over. AddPlayer has to fill in the
 * sprite child and the hurt sound before Start runs, because Start reads them once.
 */
#include "app/games/player_script.h"

#include "app/games/game_input.h"
#include "app/games/games_shell_seam.h"
#include "app/games/level_actor_link.h"
#include "app/games/level_world_script.h"
#include "device/core/ov_debug.h"
#include "platform/engine/engine.h"
#include "platform/ui/transform.h"

namespace app {

using Ondavi::BrushingDirection;
using platform::engine::GameObject;
using platform::ui::Transform;
using platform::ui::Vector3;

namespace {

float FrameTime() { return platform::engine::Time::DeltaTime(); }

}  // namespace

// The steps build on each other: the sets must be copied before UpdateSprite can show a frame, and
// a frame must be showing before step 4 can measure it.
void GOPlayerScript::Start() {
  // 1. The hurt sound's player.
  SoundPlayer = gameObject()->AddComponent<platform::audio::AudioSource>();
  SoundPlayer->SetPlayOnAwake(false);
  SoundPlayer->SetClip(SoundHurt);
  SoundPlayer->SetVolume(SoundHurtVolume);
  SoundPlayer->SetLoop(false);

  // 2. The frames of the loaded player set.
  GameObject* set = GameObject::FindWithTag("PlayerSprites");
  const PlayerSpriteScript* holder = set ? set->GetComponent<PlayerSpriteScript>() : nullptr;
  if (holder) {
    IdleSprite = holder->PlayerIdleSprite;
    UpSprite = holder->PlayerUpSprite;
    DownSprite = holder->PlayerDownSprite;
    RightSprite = holder->PlayerRightSprite;
    LeftSprite = holder->PlayerRightSprite;
    IdleHurtSprite = holder->PlayerIdleHurtSprite;
    UpHurtSprite = holder->PlayerUpHurtSprite;
    DownHurtSprite = holder->PlayerDownHurtSprite;
    RightHurtSprite = holder->PlayerRightHurtSprite;
    LeftHurtSprite = holder->PlayerRightHurtSprite;
    WinnerSprites = holder->PlayerWinnerSprite;
  } else {
    Ondavi::OVDebug::Log("GOPlayerScript: no player sprite set tagged PlayerSprites");
  }

  // 3. At the player's place, showing the side brushed now.
  Transform* own = Transform::Of(this);
  if (const LevelWorldScript* world = LevelWorldScript::instance) own->SetPosition(world->PlayerPosition);
  SRenderer = PlayerSprite ? PlayerSprite->GetComponent<platform::ui::SpriteRenderer>() : nullptr;
  UpdateSprite(GameInput().GetDirection(1));

  // 4. As high as the level's player size; the width follows the frame's proportions.
  if (SRenderer && LevelWorldScript::instance) {
    // With a frame of 1.28 by 2.56 units and a PlayerSize.y of 5.12, both axes get the factor 2.
    // The scale goes on the player object, so it does not disturb the mirroring, which is done on
    // the PlayerSprite child.
    const Vector3 size = SRenderer->GetBounds().size();
    const float height = LevelWorldScript::instance->PlayerSize.y;
    if (size.x > 0 && size.y > 0)
      own->SetLocalScale(Vector3(height * (size.x / size.y) / size.x, height / size.y, 1));
    else
      Ondavi::OVDebug::Log("GOPlayerScript: the player's first frame has no size; the player keeps its scale");
  }

  // 5. Facing right; the loop from its start.
  if (PlayerSprite) {
    RightScale = Transform::Of(PlayerSprite)->LocalScale();
    LeftScale = Vector3(-RightScale.x, RightScale.y, RightScale.z);
  }
  // With None stored here, a side already being brushed counts as a change in the next Update,
  // which calls UpdateSprite again, this time with the scales known, so a left start is mirrored
  // then.
  Direction = BrushingDirection::None;
  AnimIndex = 0;
  HurtIndex = 0;
  AnimFPS = 20;
  AnimDuration = 0.05f;
  AnimTimer = 0;
  GettingHurt = false;
}

// Returning while Over() holds also keeps this method off the index and timer that the end-of-game
// coroutine advances; with both counting, the frames would run too fast.
void GOPlayerScript::Update() {
  LevelActorLink& level = LevelActors();
  if (level.Paused() || level.Over()) return;
  const BrushingDirection side = GameInput().GetDirection(1);
  if (side == Direction) {
    UpdateSRenderer();
  } else {
    UpdateSprite(side);
    Direction = side;
  }
}

void GOPlayerScript::UpdateSprite(BrushingDirection side) {
  const Vector3 zero;
  // Both scales are still zero when Start makes its first call. Applying them then would shrink
  // the sprite to nothing, and Start would go on to record that as RightScale.
  const bool canMirror = PlayerSprite && RightScale != zero && LeftScale != zero;
  switch (side) {
    case BrushingDirection::Up:
      ObjSprites = UpSprite;
      HurtSprite = UpHurtSprite;
      break;
    case BrushingDirection::Down:
      ObjSprites = DownSprite;
      HurtSprite = DownHurtSprite;
      break;
    case BrushingDirection::Left:
      ObjSprites = LeftSprite;
      HurtSprite = LeftHurtSprite;
      if (canMirror) Transform::Of(PlayerSprite)->SetLocalScale(LeftScale);
      break;
    case BrushingDirection::Right:
      ObjSprites = RightSprite;
      HurtSprite = RightHurtSprite;
      if (canMirror) Transform::Of(PlayerSprite)->SetLocalScale(RightScale);
      break;
    default:  // None
      ObjSprites = IdleSprite;
      HurtSprite = IdleHurtSprite;
      break;
  }
  // One past the end with a full frame's time: the advance wraps to frame 0 and shows it now.
  AnimIndex = static_cast<int>(ObjSprites.size());
  // This also forces a step while the player is hurt: the new side's hurt frame at HurtIndex shows
  // at once, or the hurt ends if that set has no such frame.
  AnimTimer = AnimDuration;
  UpdateSRenderer();
}

void GOPlayerScript::UpdateSRenderer() {
  AnimTimer += FrameTime();
  if (AnimTimer < AnimDuration) return;
  // Subtracting keeps the surplus for later calls: after a 0.12 s engine frame one picture is
  // shown and 0.07 s remains, so the next call steps again.
  AnimTimer -= AnimDuration;
  if (!GettingHurt) {
    ++AnimIndex;
    if (AnimIndex >= static_cast<int>(ObjSprites.size())) AnimIndex = 0;
    Show(ObjSprites, AnimIndex);
    return;
  }
  if (HurtIndex < static_cast<int>(HurtSprite.size())) {
    Show(HurtSprite, HurtIndex);
    ++HurtIndex;
  }
  // Tested after the frame is shown, so the last hurt frame ends the hurt in the same step and
  // stays up for one AnimDuration. An empty hurt set ends it at once.
  if (HurtIndex >= static_cast<int>(HurtSprite.size())) {
    AnimIndex = 0;
    HurtIndex = 0;
    GettingHurt = false;
  }
}

void GOPlayerScript::Show(const SpriteFrames& frames, int index) {
  // An empty set keeps the picture shown.
  if (!SRenderer || index < 0 || index >= static_cast<int>(frames.size())) return;
  SRenderer->SetSprite(frames[static_cast<std::size_t>(index)]);
}

// A hit during a running hurt starts it over from the first frame. The full timer makes
// UpdateSRenderer show that frame within this call.
void GOPlayerScript::StartHurt() {
  GettingHurt = true;
  HurtIndex = 0;
  AnimIndex = 0;
  AnimTimer = AnimDuration;
  UpdateSRenderer();
  if (GamesShell().SoundOn() && SoundPlayer && SoundHurt) SoundPlayer->PlayOneShot(SoundHurt, SoundHurtVolume);
}

void GOPlayerScript::GameEnd(bool /*victory*/, GameObject* receiverObj, const std::string& funcName) {
  ObjSprites = WinnerSprites;
  AnimIndex = 0;
  AnimDuration = 0.05f;
  AnimTimer = 0;
  platform::engine::ObjectRef<GameObject> receiver(receiverObj);
  if (!gameObject()->ActiveInHierarchy()) {
    // No task can run on a switched-off player; the level still gets its message, since its
    // end-of-game hand-off waits for it.
    Ondavi::OVDebug::Log("GOPlayerScript: the player is switched off; " + funcName + " is sent at once");
    platform::engine::SendMessage(receiver, funcName);
    return;
  }
  StartCoroutine(EndGameSRendererCoroutine(receiver, funcName));
}

// Returns false once the index reaches the set's size. With 3 frames the steps show 1 and 2, then
// the third moves the index to 3, which Show ignores, so a pass lasts about 3 x AnimDuration.
bool GOPlayerScript::PassStep() {
  AnimTimer += FrameTime();
  if (AnimTimer >= AnimDuration) {
    // The index moves before a frame is shown: a pass from 0 shows frames 1 to n - 1.
    ++AnimIndex;
    Show(ObjSprites, AnimIndex);
    AnimTimer -= AnimDuration;
  }
  return AnimIndex < static_cast<int>(ObjSprites.size());
}

// The receiver and the name are taken by value because the coroutine goes on after GameEnd has
// returned; a reference to the caller's string could dangle by then.
platform::engine::Coroutine GOPlayerScript::EndGameSRendererCoroutine(platform::engine::ObjectRef<GameObject> receiver,
                                                                      std::string funcName) {
  if (GamesShell().SoundOn() && SoundPlayer && SoundCheer) SoundPlayer->PlayOneShot(SoundCheer, SoundCheerVolume);
  // The winner pass.
  for (bool more = AnimIndex < static_cast<int>(ObjSprites.size()); more;) {
    platform::engine::NextFrame next;
    co_await next;
    more = PassStep();
  }
  // One idle pass.
  AnimTimer = 0;
  AnimIndex = 0;
  ObjSprites = IdleSprite;
  AnimDuration = AnimFPS > 0 ? 1.0f / static_cast<float>(AnimFPS) : 0.05f;
  // The condition is tested before the first wait, so an empty set is passed over without spending
  // a frame and the message is still sent.
  for (bool more = AnimIndex < static_cast<int>(ObjSprites.size()); more;) {
    platform::engine::NextFrame next;
    co_await next;
    more = PassStep();
  }
  platform::engine::SendMessage(receiver, funcName);
}

// ---- the player's part of the level scene ----

namespace {

GameObject* Marker(const char* tag, GameObject* parent, Vector3 at) {
  GameObject* g = GameObject::Create(tag, parent);
  g->SetTag(tag);
  Transform::Of(g)->SetLocalPosition(at);
  return g;
}

}  // namespace

// Half a frame is 1.28 units and the muzzles sit at 0.768. These are local positions: at a player
// scale of 2 the upper target is 2.56 world units from the centre.
void AddPlayerMarkers(GameObject& player) {
  const float half = kPlayerFrameUnits / 2;
  Marker("UpLaserOrigin", &player, Vector3(0, half, 0));
  Marker("DownLaserOrigin", &player, Vector3(0, -half, 0));
  Marker("LeftLaserOrigin", &player, Vector3(-half, 0, 0));
  Marker("RightLaserOrigin", &player, Vector3(half, 0, 0));
  Marker("IronsightUP", &player, Vector3(0, half * 0.6f, 0));
  Marker("IronsightDOWN", &player, Vector3(0, -half * 0.6f, 0));
  Marker("IronsightSIDE", &player, Vector3(0, 0, 0));
}

GOPlayerSeam* AddPlayer(GameObject& player) {
  GameObject* sprite = GameObject::Create("PlayerSprite", &player);
  auto* renderer = sprite->AddComponent<platform::ui::SpriteRenderer>();
  renderer->SetSortingLayerName("CHARACTERS");
  AddPlayerMarkers(player);
  auto* script = player.AddComponent<GOPlayerScript>();
  script->PlayerSprite = sprite;
  // Placeholder sounds: a short bump and the cheer.
  script->SoundHurt = platform::audio::AudioClip::Create("PlayerHurt", 0.4f);
  script->SoundHurtVolume = 0.8f;
  script->SoundCheer = platform::audio::AudioClip::Create("PlayerCheer", 1.5f);
  script->SoundCheerVolume = 1.0f;
  return script;
}

}  // namespace app
