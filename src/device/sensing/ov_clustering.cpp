/*
 * Turns accelerometer packets into a brushing side, numbered 1 to 4, or 0 for no side. The byte
 * overload widens a packet and hands it to the 16-bit one, which updates the filters, gates on the
 * dynamics and then picks the centroid at the smallest angle. The filters and iLastCluster carry
 * over between calls, so packets must arrive in order and from one brush.
 */
#include "device/sensing/ov_clustering.h"

#include <algorithm>
#include <cmath>

namespace Ondavi {

int OVClustering::ProcessMeasurement(std::span<const std::uint8_t> accData) {
  if (accData.size() < 3) return iLastCluster;
  std::int16_t samples[3];
  for (int i = 0; i < 3; ++i)
    samples[i] = static_cast<std::int16_t>(static_cast<std::int8_t>(accData[i]) * 256);
  return ProcessMeasurement(std::span<const std::int16_t>(samples, 3));
}

int OVClustering::ProcessMeasurement(std::span<const std::int16_t> accData) {
  if (accData.size() < 3) return iLastCluster;

  for (int i = 0; i < 3; ++i) {
    const float a = static_cast<float>(accData[i]) / 16384.0f;
    accDataFilteredL[i] = (1.0f - K_lpL) * a + K_lpL * accDataFilteredL[i];
    accDataLin[i] = a - accDataFilteredL[i];
    accDataLinFiltered[i] = Kf * accDataLinFiltered[i] + (1.0f - Kf) * std::fabs(accDataLin[i]);
    accDataFiltered[i] = K_lp * accDataFiltered[i] + (1.0f - K_lp) * a;
  }

  const float nx = accDataLinFiltered[0], ny = accDataLinFiltered[1], nz = accDataLinFiltered[2];
  dynamicsFiltered = std::sqrt(nx * nx + ny * ny + nz * nz);

  int result = 0;
  if (dynamicsFiltered >= GetMinDynamics()) {
    const float fx = accDataFiltered[0], fy = accDataFiltered[1];
    const float e = std::sqrt(fx * fx + fy * fy);
    // A tilt this close to zero in the x-y plane has no usable direction, and e is the divisor
    // below.
    if (!(static_cast<double>(e) < 0.001)) {
      float best = 100.0f;
      for (int k = 1; k <= ClusterCount; ++k) {
        float q = (fx * param_c_x[k - 1] + fy * param_c_y[k - 1]) / e;
        // Rounding can push the cosine just past 1; its angle is then 0, not NaN.
        q = std::clamp(q, -1.0f, 1.0f);
        float angle = static_cast<float>(std::acos(static_cast<double>(q)));
        if (k == iLastCluster) {
          // With centroids 90 degrees apart, a tilt 0.9 rad from the last side and 0.67 from its
          // neighbour scores 0.5 against 0.67, so the last side stays.
          angle = angle - param_cHyst;
          if (angle < 0.0f) angle = 0.0f;
        }
        if (angle < best) {
          best = angle;
          result = k;
        }
      }
    }
  }
  // A still brush stores 0 here, which also drops the bonus for the next packet.
  iLastCluster = result;
  return result;
}

}  // namespace Ondavi
