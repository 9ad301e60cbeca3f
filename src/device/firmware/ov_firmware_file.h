#pragma once
// A firmware image as the firmware store lists it, or as it is parsed for flashing.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "device/core/ov_version.h"

namespace Ondavi {

class OVFirmwareFile {
 public:
  // List entry: the firmware version of a stored image and its file name.
  OVFirmwareFile(Version fwVersion, std::string fileName)
      : FwVersion(fwVersion), FileName(std::move(fileName)) {}
  // Parsed image: the payload without its header and the hardware type that the electric
  // bootloader must report. FwVersion stays 0.0.0 and FileName empty.
  OVFirmwareFile(std::vector<std::uint8_t> data, Version hwType) : HWType(hwType), Data(std::move(data)) {}

  Version FwVersion = Version::Zero();
  std::string FileName;
  Version HWType = Version(0, 0);
  std::vector<std::uint8_t> Data;
};

}  // namespace Ondavi
