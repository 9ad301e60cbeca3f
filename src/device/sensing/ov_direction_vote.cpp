/*
 * Smooths the side decisions of each brush by voting over its latest five. Each decision is pushed
 * into the brush's own ring, where a sixth one pushes out the oldest, and the vote is taken over
 * what the ring then holds.
 */
#include "device/sensing/ov_direction_vote.h"

namespace Ondavi {

void OVDirectionVote::ResetRing(const std::string& address) {
  brushingClusters.insert_or_assign(address, Ring(RingCapacity));
}

BrushingDirection OVDirectionVote::SetBrushingDirection(const std::string& address, int lastCluster,
                                                        int forceCluster) {
  int value = forceCluster != -1 ? forceCluster : lastCluster;
  // A forced value out of range, such as 7, becomes None; it does not fall back to lastCluster.
  if (value < 0 || value > 4) value = static_cast<int>(BrushingDirection::None);
  auto it = brushingClusters.find(address);
  if (it == brushingClusters.end()) it = brushingClusters.emplace(address, Ring(RingCapacity)).first;
  it->second.push_back(value);
  return Majority(it->second);
}

BrushingDirection OVDirectionVote::Majority(const Ring& ring) {
  int counts[5] = {0, 0, 0, 0, 0};
  for (int v : ring)
    if (v >= 0 && v <= 4) ++counts[v];
  int best = -1;
  int bestCount = 0;
  for (int v : ring) {
    if (v < 0 || v > 4) continue;
    // Strictly greater keeps the first of a tie: the ring 1, 3, 3, 1, 0 counts two each for 1 and
    // 3 and gives 1.
    if (counts[v] > bestCount) {
      best = v;
      bestCount = counts[v];
    }
  }
  return best < 0 ? BrushingDirection::None : static_cast<BrushingDirection>(best);
}

const OVDirectionVote::Ring* OVDirectionVote::GetRing(const std::string& address) const {
  auto it = brushingClusters.find(address);
  return it == brushingClusters.end() ? nullptr : &it->second;
}

}  // namespace Ondavi
