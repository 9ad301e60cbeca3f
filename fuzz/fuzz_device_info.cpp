// Device Information strings as a brush answers them: model number, serial number, firmware
// and software revision, cleaned and corrected as the Device Information service does, then
// read into the brush's identity and the choices made from it.
//
// Input: four fields, each a length byte followed by that many bytes, in the order model
// number, serial number, firmware revision, software revision.
// Invariants: a cleaned value holds only printable ASCII and cleaning it again changes
// nothing; the model-number correction gives the value or the electric model number and is
// settled after one step; a corrected software revision holds only digits and dots and never
// ends in a dot; a revision that parses as a version prints as a text that parses the same;
// the sensor packet length of a known model is one of the four layouts.

#include "device/core/ov_version.h"
#include "device/firmware/ov_firmware_image.h"
#include "device/link/ov_device_info.h"
#include "device/link/ov_device_model_manager.h"
#include "device/link/ov_service_device_info.h"
#include "fuzz_answer_queue.h"
#include "fuzz_check.h"

using namespace Ondavi;
using Info = OVServiceDeviceInfo;

namespace {

std::string Clean(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> replaced;
  const std::string text = Info::CleanValue(bytes, &replaced);
  FUZZ_CHECK(text.size() <= bytes.size());
  std::size_t bs = 0;
  for (char c : text) {
    FUZZ_CHECK(c >= 32 && c <= 126);
    bs += c == 'b';
  }
  FUZZ_CHECK(replaced.size() <= bs);
  for (std::uint8_t r : replaced) FUZZ_CHECK(r < 32 || r > 126);
  FUZZ_CHECK(Info::CleanValue(std::vector<std::uint8_t>(text.begin(), text.end())) == text);
  return text;
}

void CheckVersionText(const std::string& text) {
  if (auto v = Version::Parse(text)) {
    auto again = Version::Parse(v->ToString());
    FUZZ_CHECK(again && *again == *v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzutil::AnswerQueue fields(data, size);
  std::string values[4];
  for (std::string& v : values) v = Clean(fields.Next().value_or(std::vector<std::uint8_t>{}));

  const std::string model = Info::CorrectModelNumber(values[0]);
  FUZZ_CHECK(model == values[0] || model == Info::ElectricModelNumber);
  FUZZ_CHECK(Info::CorrectModelNumber(model) == model);

  const std::string software = Info::CorrectSoftwareRevision(model, values[3]);
  for (char c : software) FUZZ_CHECK((c >= '0' && c <= '9') || c == '.');
  FUZZ_CHECK(software.empty() || software.back() != '.');
  CheckVersionText(software);
  CheckVersionText(values[2]);

  const DeviceInfo info(values[1], model, software, values[2]);
  FUZZ_CHECK(info.DeviceModel == DeviceInfo::ParseModel(model));
  (void)info.SoftwareRevisionText();
  (void)info.FirmwareRevisionText();
  const std::size_t packet = OVDeviceModelManager::RequiredPacketLength(info);
  if (info.DeviceModel == DeviceModel::Unknown) {
    FUZZ_CHECK(packet == 0);
  } else {
    FUZZ_CHECK(packet == 7 || packet == 8 || packet == 11 || packet == 12);
  }
  (void)OVDeviceModelManager::IsGen2016Doubled(info);
  (void)ChooseFirmwareLayout(software);
  (void)Platform3Tag(model);
  return 0;
}
