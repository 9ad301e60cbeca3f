#pragma once
// One child's game profile. This is its shell: who the child is, the brushes used, the
// level and rewards; the profile issue adds the brushing figures and their rules.

#include <array>
#include <string>
#include <vector>

#include "app/games/games_shell_seam.h"

namespace app {

class BrusherProfile {
 public:
  static constexpr int kRewardCount = 9;

  BrusherProfile() { CreateTime.SetDateTimeForFuture(); }

  bool Alive = false;                  // the slot holds a real profile
  gseam::MorventDate CreateTime;       // year 3000 until the profile is created
  std::vector<std::string> DeviceIDs;  // brush serials used with this profile, first seen first
  std::string Name;                    // the profile name
  int Age = 0;
  std::string m_displayName;
  int Image = 0;  // avatar picture index: 1 the girl figure, any other value the boy figure
  int Games = 0;  // recorded games
  int Score = 0;
  int WeeklyScore = 0;
  int level = 1;                            // from 1
  std::array<bool, kRewardCount> reward{};  // rewards held at the current level
  std::string parseID;                      // the profile's id on the family backend

  const std::string& displayName() const { return m_displayName; }
  void SetDisplayName(std::string value) { m_displayName = std::move(value); }
};

}  // namespace app
