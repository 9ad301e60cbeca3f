#pragma once
// The laser game's player character (GOPlayerScript) and the holder of its frames
// (PlayerSpriteScript, on the player set that GraphicManagerScript loads and tags
// "PlayerSprites").
//
// The player loops the frames of the side player 1 brushes; the left side shows the right
// side's frames mirrored (the PlayerSprite child's scale with x negated), and up, down and
// no side keep the mirroring as it was. A change of side restarts the new loop at frame 0 in
// the same frame; otherwise the loop moves on by one frame each 0.05 s of engine time (at
// most one frame per engine frame), and stands still while the level is paused or over. An
// enemy reaching the player plays the hurt frames of the side shown (a side change during
// them goes on with the new side's hurt frames from the same index). At the end of a game
// GameEnd plays the cheer, one pass of the winner frames and one of the idle frames, then
// sends its message ("TimeEndFinish") to the level controller.
//
// AddPlayer builds the player's part of the level scene: the script, the PlayerSprite child
// with its renderer, the two sounds, and the enemies' targets and laser muzzles as children
// of the player object (placed in the player's own units, so that they follow its size).
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/games/level_collaborators.h"
#include "device/core/ov_types.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/math.h"
#include "platform/ui/sprite.h"
#include "platform/ui/world2d.h"

namespace app {

using SpriteFrames = std::vector<platform::ui::SpritePtr>;

// The player set's frames, filled in the set's template ("GirlSprites", "BoySprites").
class PlayerSpriteScript : public platform::engine::Behaviour {
 public:
  SpriteFrames PlayerIdleSprite, PlayerUpSprite, PlayerDownSprite, PlayerRightSprite;
  SpriteFrames PlayerIdleHurtSprite, PlayerUpHurtSprite, PlayerDownHurtSprite, PlayerRightHurtSprite;
  SpriteFrames PlayerWinnerSprite;
};

class GOPlayerScript : public GOPlayerSeam {
 public:
  // Set in the scene.
  std::shared_ptr<platform::audio::AudioClip> SoundHurt, SoundCheer;
  float SoundHurtVolume = 1, SoundCheerVolume = 1;
  platform::engine::GameObject* PlayerSprite = nullptr;

  // Made at start.
  platform::audio::AudioSource* SoundPlayer = nullptr;
  platform::ui::SpriteRenderer* SRenderer = nullptr;

  // Copied from the holder at start (left is the right set).
  SpriteFrames IdleSprite, UpSprite, DownSprite, LeftSprite, RightSprite;
  SpriteFrames IdleHurtSprite, UpHurtSprite, DownHurtSprite, LeftHurtSprite, RightHurtSprite;
  SpriteFrames WinnerSprites;

  SpriteFrames ObjSprites;  // the loop now playing
  SpriteFrames HurtSprite;  // the hurt frames of the side shown
  int HurtIndex = 0;
  bool GettingHurt = false;
  Ondavi::BrushingDirection Direction = Ondavi::BrushingDirection::None;
  int AnimIndex = 0;
  int AnimFPS = 20;
  float AnimDuration = 0.05f;
  float AnimTimer = 0;
  platform::ui::Vector3 RightScale, LeftScale;

  // Shows the sets of `side` (mirrored for the left) and its first frame at once.
  void UpdateSprite(Ondavi::BrushingDirection side);
  // Adds the engine's frame time and moves the loop or the hurt frames on by at most one.
  void UpdateSRenderer();

  void StartHurt() override;
  // The cheer, one winner pass, one idle pass, then funcName to receiverObj (victory is not
  // read: the same animation either way).
  void GameEnd(bool victory, platform::engine::GameObject* receiverObj, const std::string& funcName) override;

 protected:
  void Start() override;
  void Update() override;

 private:
  void Show(const SpriteFrames& frames, int index);
  platform::engine::Coroutine EndGameSRendererCoroutine(platform::engine::ObjectRef<platform::engine::GameObject> receiver,
                                                        std::string funcName);
  // One pass through ObjSprites from AnimIndex, one step a frame each AnimDuration.
  bool PassStep();
};

// The placeholder player frames are this many world units high at scale 1 (256 pixels at 100
// pixels a unit); the markers around the player are placed in these units.
inline constexpr float kPlayerFrameUnits = 2.56f;

// The addPlayer slot of the level parts: GOPlayerScript with its PlayerSprite child, sounds
// and markers.
GOPlayerSeam* AddPlayer(platform::engine::GameObject& player);
// The enemies' targets ("UpLaserOrigin" ... "RightLaserOrigin") at half a frame above, below,
// left and right of the player's centre, and the muzzles ("IronsightUP", "IronsightDOWN",
// "IronsightSIDE") at 0.6 of that up and down and at the centre: children of `player`.
void AddPlayerMarkers(platform::engine::GameObject& player);

}  // namespace app
