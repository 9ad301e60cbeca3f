// The sound half of the shell's services behind the games' seam (see shell_bridge.h).

#include "app/games/shell_bridge.h"
#include "app/shell/game_sound.h"
#include "app/shell/global_sound_manager.h"
#include "app/shell/shipped_sounds.h"
#include "app/shell/voice_over.h"

namespace app {

using platform::audio::AudioClip;

bool ShellServicesForGames::SoundOn() { return GlobalSoundManager::allowSound(); }

void ShellServicesForGames::ToggleSound() { GlobalSoundManager::ToggleSound(); }

// The owner gets one click player however often this runs, because the check skips a second one; a
// GAMESOUND is added on each call and is what the caller gets back.
platform::engine::Component* ShellServicesForGames::AddGameSound(GameObject& owner) {
  if (!owner.GetComponent<ButtonSoundPlayerScript>()) {
    ShippedSounds::RegisterLengths();
    auto* clicks = owner.AddComponent<ButtonSoundPlayerScript>();
    clicks->Sound = {AudioClip::Load(ShippedSounds::ClickForward), AudioClip::Load(ShippedSounds::ClickBack)};
  }
  return owner.AddComponent<GAMESOUND>();
}

void ShellServicesForGames::PlayGameMusic(const std::shared_ptr<platform::audio::AudioClip>& clip,
                                          float volumeSpeed, float volumeMax) {
  // Without a live GAMESOUND the request is dropped, not queued, so music asked for before
  // AddGameSound has run is not heard later.
  if (GAMESOUND::instance) GAMESOUND::instance->PlaySound(clip, volumeSpeed, volumeMax);
}

void ShellServicesForGames::StopGameMusic() {
  if (GAMESOUND::instance) GAMESOUND::instance->StopSound();
}

void ShellServicesForGames::PlayButtonSound(int soundIndex) {
  // OfGameSound may find no click player; the click is then skipped silently.
  if (auto* clicks = ButtonSoundPlayerScript::OfGameSound()) clicks->PlaySound(soundIndex);
}

void ShellServicesForGames::ForcePlayButtonSound(int soundIndex) {
  if (auto* clicks = ButtonSoundPlayerScript::OfGameSound()) clicks->ForcePlaySound(soundIndex);
}

// Creates the voice object on first use and reuses it while VoiceOver::Instance is set. The return
// reads Instance, not the local pointer, so it relies on the new component having registered
// itself there by then.
VoiceOver& ShellServicesForGames::Voice() {
  if (!VoiceOver::Instance) {
    ShippedSounds::RegisterLengths();
    auto* voice = platform::engine::GameObject::Create("VoiceOver")->AddComponent<VoiceOver>();
    voice->LoadShippedClips();
  }
  return *VoiceOver::Instance;
}

void ShellServicesForGames::PlayCount(int countNum, bool forcePlay) {
  // Going through Voice() means that whichever prompt comes first also creates the object and
  // loads its clips.
  Voice().PlayCount(countNum, forcePlay);
}
void ShellServicesForGames::PlayMilestoneVoice(int milestoneLv, bool forcePlay) {
  Voice().PlayMilestoneVoice(milestoneLv, forcePlay);
}
void ShellServicesForGames::PlaySlowDown() { Voice().PlaySlowDown(); }
void ShellServicesForGames::PlayTooHardPrompt() { Voice().PlayTooHardPrompt(); }
void ShellServicesForGames::PlayWellDone() { Voice().PlayWellDone(); }
void ShellServicesForGames::PlayHalfTimeVoice() { Voice().PlayHalfTimeVoice(); }
void ShellServicesForGames::PlayMissonAborted() { Voice().PlayMissonAborted(); }
void ShellServicesForGames::PlayFinishVoice() { Voice().PlayFinishVoice(); }

}  // namespace app
