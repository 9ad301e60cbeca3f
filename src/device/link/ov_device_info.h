#pragma once
// DeviceInfo: a brush's identity from the Device Information service.

#include <optional>
#include <string>
#include <string_view>

#include "device/core/ov_types.h"
#include "device/core/ov_version.h"

namespace Ondavi {

class DeviceInfo {
 public:
  // All fields unset: empty texts, no versions, model Unknown.
  DeviceInfo() = default;
  // Both texts as given, the model parsed from modelNumber, each revision a version or
  // 0.0.0 when its text is not one.
  DeviceInfo(std::string serial, std::string modelNumber, std::string_view software, std::string_view firmware);
  // The model only; both revisions 0.0.0, both texts empty.
  explicit DeviceInfo(Ondavi::DeviceModel deviceModel);

  // First matching prefix or exact text of the model table; Unknown otherwise.
  static Ondavi::DeviceModel ParseModel(const std::string& modelNumber);

  // Revisions as dotted text; "" while unset.
  std::string SoftwareRevisionText() const;
  std::string FirmwareRevisionText() const;
  // Model number begins with "OVAV3" or "OVJV3".
  bool IsPlatform3() const;

  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;

  std::string SerialNumber;
  std::string ModelNumber;
  Ondavi::DeviceModel DeviceModel = Ondavi::DeviceModel::Unknown;
  std::optional<Version> SoftwareRevision;
  std::optional<Version> FirmwareRevision;
};

}  // namespace Ondavi
