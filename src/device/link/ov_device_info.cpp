/*
 * Turns the raw identity texts of a brush into a model and two versions, and gives the versions
 * back as text. Parsing happens once, in the constructor, and failed parses end in Unknown or
 * 0.0.0 rather than an error.
 */
#include "device/link/ov_device_info.h"

#include "device/core/ov_log.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.DeviceInfo"};
  return logger;
}

// Searching backwards from position 0 can only match at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// The model is parsed from the member, since the parameter has been moved from by then. This needs
// ModelNumber to stay declared before DeviceModel.
DeviceInfo::DeviceInfo(std::string serial, std::string modelNumber, std::string_view software,
                       std::string_view firmware)
    : SerialNumber(std::move(serial)),
      ModelNumber(std::move(modelNumber)),
      DeviceModel(ParseModel(ModelNumber)),
      SoftwareRevision(Version::ParseOrZero(software)),
      FirmwareRevision(Version::ParseOrZero(firmware)) {}

DeviceInfo::DeviceInfo(Ondavi::DeviceModel deviceModel)
    : DeviceModel(deviceModel), SoftwareRevision(Version::Zero()), FirmwareRevision(Version::Zero()) {}

Ondavi::DeviceModel DeviceInfo::ParseModel(const std::string& modelNumber) {
  Ondavi::DeviceModel model = Ondavi::DeviceModel::Unknown;
  if (StartsWith(modelNumber, "OndaviAdult")) {
    model = Ondavi::DeviceModel::Orbit;
  } else if (StartsWith(modelNumber, "OndaviElectric")) {
    model = Ondavi::DeviceModel::Pulsar;
  } else if (StartsWith(modelNumber, "OVAV3") || modelNumber == "rev1.1") {
    // The text "rev1.1" gives OrbitPro here, while IsPlatform3 looks at the two prefixes only and
    // returns false for it.
    model = Ondavi::DeviceModel::OrbitPro;
  } else if (StartsWith(modelNumber, "OVJV3")) {
    model = Ondavi::DeviceModel::PulsarTwo;
  } else if (modelNumber == "OV2015") {
    model = Ondavi::DeviceModel::Gen2015;
  } else if (modelNumber == "OV2016") {
    model = Ondavi::DeviceModel::Gen2016;
  } else if (modelNumber == "OV2017") {
    model = Ondavi::DeviceModel::Gen2017;
  }
  const std::string& modelNum = modelNumber;
  Log().Debug(OV_CTX(modelNum, model), "Parsed device model value.");
  return model;
}

std::string DeviceInfo::SoftwareRevisionText() const {
  return SoftwareRevision ? SoftwareRevision->ToString() : std::string();
}

std::string DeviceInfo::FirmwareRevisionText() const {
  return FirmwareRevision ? FirmwareRevision->ToString() : std::string();
}

bool DeviceInfo::IsPlatform3() const { return StartsWith(ModelNumber, "OVAV3") || StartsWith(ModelNumber, "OVJV3"); }

}  // namespace Ondavi
