#pragma once
// The two older sound components of the game editions' game system object: GAMESOUND plays
// the looping background music of the menus and of the game and answers whether sound is on;
// ButtonSoundPlayerScript plays the short clicks of the game screens. Neither keeps a setting
// of its own: both follow GlobalSoundManager's (sound off = master volume 0, so the music
// still plays, silently).
//
//   auto* music = gameSystemObject->AddComponent<app::GAMESOUND>();
//   music->PlaySound(menuClip, 0.25f, 0.8f);
//   if (auto* clicks = app::ButtonSoundPlayerScript::OfGameSound()) clicks->PlaySound(0);
//
// Main thread only.

#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"

namespace app {

class GAMESOUND : public platform::engine::Behaviour {
 public:
  using AudioClipPtr = platform::audio::AudioClipPtr;
  using ObjectRef = platform::engine::ObjectRef<platform::engine::GameObject>;

  // The first one created; a later one switches itself off (it is not destroyed).
  static inline GAMESOUND* instance = nullptr;

  platform::engine::ObjectRef<platform::audio::AudioSource> SoundSource;  // looping, volume 0.5
  float MaxVolume = 1;
  float MinVolume = 0;

  // GlobalSoundManager::allowSound.
  static bool SoundOn();
  // The music: the playing clip of the same name goes on, a stopped one plays again, another
  // one replaces it at once. The volume stays (volumeSpeed is not used); MaxVolume = volumeMax.
  // An empty clip stops the music.
  void PlaySound(const AudioClipPtr& clip, float volumeSpeed, float volumeMax);
  void StopSound();
  // Lowers the volume by frame time x volumeSpeed each frame down to MinVolume, then stops the
  // music and sends funcName (no argument) to receiverObj when it still exists.
  void FadeOutStop(ObjectRef receiverObj, std::string funcName, float volumeSpeed);
  // A task (not started) that moves the volume toward volumeValue, held within
  // MinVolume..MaxVolume so that it always arrives, by frame time x volumeSpeed each frame
  // (at once for a speed that is not above 0); on arrival it sends funcName to receiverObj
  // when that exists, and ends.
  platform::engine::Coroutine VolumeSetCoroutine(float volumeValue, float volumeSpeed, ObjectRef receiverObj,
                                                 std::string funcName);

  ~GAMESOUND() override;

 protected:
  void Awake() override;

 private:
  void CustomAwake();
  platform::engine::Coroutine FadeOut(ObjectRef receiverObj, std::string funcName, float volumeSpeed);
};

class ButtonSoundPlayerScript : public platform::engine::Behaviour {
 public:
  using AudioClipPtr = platform::audio::AudioClipPtr;

  std::vector<AudioClipPtr> Sound;  // at least one clip
  float Volume = 1;                 // the player's volume, taken when the component wakes
  platform::engine::ObjectRef<platform::audio::AudioSource> SoundPlayer;

  // The one on GAMESOUND.instance's object, or nullptr.
  static ButtonSoundPlayerScript* OfGameSound();

  // Clip soundIndex once (clicks may overlap) while a GAMESOUND instance exists and sound is
  // on; an index outside the clips plays clip 0.
  void PlaySound(int soundIndex);
  // The same without the sound test.
  void ForcePlaySound(int soundIndex);

 protected:
  void Awake() override;

 private:
  void Play(int soundIndex);
};

}  // namespace app
