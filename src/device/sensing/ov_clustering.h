#pragma once
// Direction clustering: which side of the teeth the brush is on, from its tilt.
//
// Each sample passes a quick low-pass (L), whose remainder is the linear acceleration, a
// smoothed magnitude of that remainder (N, the dynamics) and a slow low-pass (F, the tilt).
// While the brush moves enough (dynamics at least param_rMin), the tilt in the x-y plane is
// matched against four centroids; the previous cluster gets a bonus of param_cHyst radians.

#include <atomic>
#include <cstdint>
#include <span>

namespace Ondavi {

class OVClustering {
 public:
  static constexpr float param_cHyst = 0.4f;
  static constexpr float K_lpL = 0.3552f;
  static constexpr float K_lp = 0.9177f;
  static constexpr float Kf = 0.8957f;
  static constexpr int ClusterCount = 4;

  // Packet bytes 0 to 2 (signed, 1/64 g), scaled to the 16-bit form. A packet shorter than
  // 3 bytes changes nothing and gives the last cluster.
  int ProcessMeasurement(std::span<const std::uint8_t> accData);
  // Three signed 16-bit values (x, y, z; 16384 per g). Returns the cluster 0 (none) to 4.
  int ProcessMeasurement(std::span<const std::int16_t> accData);

  int GetCluster() const { return iLastCluster; }
  // Set by a motor-mode command on a worker thread while packets are matched on the main thread.
  void SetMinDynamics(float rMin) { param_rMin.store(rMin, std::memory_order_relaxed); }
  float GetMinDynamics() const { return param_rMin.load(std::memory_order_relaxed); }

  std::atomic<float> param_rMin{0.1f};
  // Centroids in cluster order Up, Down, Left, Right.
  float param_c_x[ClusterCount] = {-1.0f, 1.0f, 0.0f, 0.0f};
  float param_c_y[ClusterCount] = {0.0f, 0.0f, 1.0f, -1.0f};

  float accDataFilteredL[3] = {0.0f, 0.0f, 0.0f};
  float accDataFiltered[3] = {0.0f, 0.0f, 0.0f};
  float accDataLin[3] = {0.0f, 0.0f, 0.0f};
  float accDataLinFiltered[3] = {0.0f, 0.0f, 0.0f};
  float dynamicsFiltered = 0.0f;
  int iLastCluster = 0;
};

}  // namespace Ondavi
