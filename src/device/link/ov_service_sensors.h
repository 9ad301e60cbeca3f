#pragma once
// OVServiceSensors: the brush's sensor stream (notifications of one characteristic).

#include <string>

#include "device/link/ov_service.h"

namespace Ondavi {

class OVServiceSensors : public OVService {
 public:
  static inline const std::string SensorsServiceUUID = FullUUID("2202");
  static inline const std::string SensorsReadUUID = FullUUID("E628");

  explicit OVServiceSensors(std::string address);
  // Nothing to repeat: the stream has no reads.
  void ReadCharacteristic() override;
  using OVService::ReadCharacteristic;
};

}  // namespace Ondavi
