#pragma once
// The majority vote over the last five side decisions of each brush
// (OVDeviceModelManager.brushingClusters and SetBrushingDirection).

#include <map>
#include <string>

#include <boost/circular_buffer.hpp>

#include "device/core/ov_types.h"

namespace Ondavi {

class OVDirectionVote {
 public:
  static constexpr int RingCapacity = 5;
  using Ring = boost::circular_buffer<int>;

  // A new, empty ring for the brush (each time its device information has been read).
  void ResetRing(const std::string& address);

  // Adds one side decision and answers the ring's majority: `forceCluster` when it is not -1
  // (the side a platform-3 brush reports), else `lastCluster` (the app's own clustering).
  // A value outside 0 to 4 enters the ring as 0 (None). A brush without a ring gets one.
  BrushingDirection SetBrushingDirection(const std::string& address, int lastCluster, int forceCluster);

  // The value with the highest count; of tied values the one met first from oldest to newest.
  // An empty ring gives None.
  static BrushingDirection Majority(const Ring& ring);

  // The brush's ring, or nullptr before its first connection.
  const Ring* GetRing(const std::string& address) const;

 private:
  std::map<std::string, Ring> brushingClusters;
};

}  // namespace Ondavi
