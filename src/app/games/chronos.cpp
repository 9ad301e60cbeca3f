/*
 * Hands out the target play time and two values derived from it, the side time and the growth
 * factor, each computed on first read and then kept in a static cache. SetPlayTime refreshes only
 * the play time, so derived values already cached stay as they are until Relativify, their own
 * setters or Reset change them.
 */
#include "app/games/chronos.h"

#include "app/games/games_account_seam.h"
#include "platform/engine/player_prefs.h"

namespace app {

using platform::engine::PlayerPrefs;

int Chronos::playTime() {
  // Returned without touching the cache, so the stored preference is still read once an account
  // exists.
  if (!GamesAccounts().HasAccount()) return DEFAULT_PLAY_TIME;
  if (m_playTime >= DEFAULT_PLAY_TIME) return m_playTime;
  if (PlayerPrefs::HasKey(kPrefKey)) {
    m_playTime = PlayerPrefs::GetInt(kPrefKey, DEFAULT_PLAY_TIME);
    if (m_playTime >= DEFAULT_PLAY_TIME) return m_playTime;
    // A stored time below the minimum is never used; the preference stays as it is.
    m_playTime = DEFAULT_PLAY_TIME;
    return m_playTime;
  }
  PlayerPrefs::SetInt(kPrefKey, DEFAULT_PLAY_TIME);
  m_playTime = DEFAULT_PLAY_TIME;
  return m_playTime;
}

void Chronos::SetPlayTime(int value) {
  m_playTime = value;
  if (value >= DEFAULT_PLAY_TIME) PlayerPrefs::SetInt(kPrefKey, value);
}

float Chronos::sidesTime() {
  if (m_sidesTime > 0.0f) return m_sidesTime;
  m_sidesTime = static_cast<float>(playTime()) * 0.25f;
  return m_sidesTime;
}

void Chronos::SetSidesTime(float value) { m_sidesTime = value; }

float Chronos::relativityMultiplier() {
  if (m_relativityMultiplier > 0.01f) return m_relativityMultiplier;
  m_relativityMultiplier = static_cast<float>(playTime()) / static_cast<float>(DEFAULT_PLAY_TIME);
  return m_relativityMultiplier;
}

void Chronos::SetRelativityMultiplier(float value) { m_relativityMultiplier = value; }

void Chronos::Relativify(int newTime) {
  SetPlayTime(newTime);
  // A newTime of 180 gives 45 seconds a side and a factor of 1.5.
  m_sidesTime = static_cast<float>(newTime) * 0.25f;
  m_relativityMultiplier = static_cast<float>(newTime) / static_cast<float>(DEFAULT_PLAY_TIME);
}

void Chronos::Reset() {
  m_playTime = 0;
  m_sidesTime = 0.0f;
  m_relativityMultiplier = 0.0f;
}

}  // namespace app
