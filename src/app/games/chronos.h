#pragma once
// The target brushing time of a game, shared by the whole games room: the play time in
// whole seconds (preference "target_duration", 120 at least), the seconds that count for
// one side, and the factor by which enemy counts and points grow with a longer target.
// Read many times per frame: after the first read each value is a cached field.

namespace app {

class Chronos {
 public:
  static constexpr int DEFAULT_PLAY_TIME = 120;
  static constexpr int TOTAL_SIDES = 4;
  static constexpr int DEFAULT_SIDES_TIME = 30;
  static constexpr const char* kPrefKey = "target_duration";

  // 120 while no account object exists; else the cached value when 120 or more, else the
  // stored preference when 120 or more, else 120 (a missing preference is stored as 120).
  static int playTime();
  // Caches the value; stores it only when it is 120 or more.
  static void SetPlayTime(int value);
  static float sidesTime();
  static void SetSidesTime(float value);
  static float relativityMultiplier();
  static void SetRelativityMultiplier(float value);

  // Play time newTime (stored only from 120 on); side time and factor computed from newTime
  // itself.
  static void Relativify(int newTime);
  // Clears the three caches; the next reads compute them again from the preference.
  static void Reset();

 private:
  static inline int m_playTime = 0;
  static inline float m_sidesTime = 0.0f;
  static inline float m_relativityMultiplier = 0.0f;
};

}  // namespace app
