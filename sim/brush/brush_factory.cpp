/*
 * Builds virtual brushes ready for use. The ordinary variants end in the MakeBrush overload that
 * takes a script, which fills in a missing address, creates the brush and gives it the script; the
 * special variants then override single properties. The foreign device bypasses that path and is
 * created directly.
 */
#include "sim/brush/brush_factory.h"

#include <cstdio>

namespace sim {

using Ondavi::DeviceModel;

// Built on the first call and kept for the rest of the program, so callers may hold on to the
// reference. DeviceModel::Unknown is left out.
const std::vector<DeviceModel>& AllModels() {
  static const std::vector<DeviceModel> kModels = {DeviceModel::Gen2015, DeviceModel::Gen2016, DeviceModel::Gen2017,
                                                   DeviceModel::Pulsar,  DeviceModel::Orbit,   DeviceModel::PulsarTwo,
                                                   DeviceModel::OrbitPro};
  return kModels;
}

std::string DefaultAddress(DeviceModel model) {
  char buf[32];
  // The model number fills the last byte as two hex digits, so 4 ends in 04.
  std::snprintf(buf, sizeof buf, "C0:FF:EE:00:00:%02X", static_cast<unsigned>(model));
  return buf;
}

std::shared_ptr<VirtualBrush> MakeBrush(DeviceModel model, std::string address, std::shared_ptr<platform::Clock> clock) {
  return MakeBrush(model, TwoMinuteSession(), std::move(address), std::move(clock));
}

std::shared_ptr<VirtualBrush> MakeBrush(DeviceModel model, BrushingScript script, std::string address,
                                        std::shared_ptr<platform::Clock> clock) {
  // Two brushes of one model get the same default address; pass distinct addresses to tell them
  // apart.
  if (address.empty()) address = DefaultAddress(model);
  auto brush = VirtualBrush::Create(model, std::move(address), std::move(clock));
  brush->SetScript(std::move(script));
  return brush;
}

std::shared_ptr<VirtualBrush> MakeRev11Brush(std::string address, std::shared_ptr<platform::Clock> clock) {
  auto brush = MakeBrush(DeviceModel::OrbitPro, std::move(address), std::move(clock));
  // Set these before attaching a bootloader, which reads them in its constructor. This model
  // number lacks the prefixes that IsPlatform3ModelNumber looks for.
  brush->SetModelNumber("rev1.1");
  brush->SetSoftwareRevision("9.7.14");
  return brush;
}

std::shared_ptr<VirtualBrush> MakeTestPayloadBrush(DeviceModel model, std::string address,
                                                   std::shared_ptr<platform::Clock> clock) {
  auto brush = MakeBrush(model, std::move(address), std::move(clock));
  brush->SetName(std::nullopt);
  brush->SetManufacturerData({0x54, 0x02, 0x54, 0x65, 0x73, 0x74});
  return brush;
}

std::shared_ptr<VirtualBrush> MakeForeignDevice(std::string address, std::shared_ptr<platform::Clock> clock) {
  // No script is set, and an empty address is passed on as it is, since the default is filled in
  // only by MakeBrush.
  auto device = VirtualBrush::Create(DeviceModel::Unknown, std::move(address), std::move(clock));
  device->SetName(std::string("Fitness Band"));
  device->SetManufacturerData({0x4C, 0x00, 0x02, 0x15, 0x01});
  device->SetConnectable(false);
  return device;
}

}  // namespace sim
