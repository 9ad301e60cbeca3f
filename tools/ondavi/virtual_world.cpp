/*
 * Obtains a device object filled from a simulated brush, and translates between model names and
 * values. ReadIdentity registers the brush, starts the radio, connects and reads the information,
 * in that order. Each of the last three steps reports through a callback that sets a flag, and
 * RunUntil drives the world until the flag is set or the step's limit ends the wait with a
 * ToolError.
 */
#include "tools/ondavi/virtual_world.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "device/link/ov_device.h"
#include "device/link/ov_service_device_info.h"
#include "platform/tasks/task_distributor.h"
#include "sim/brush/brush_factory.h"
#include "tools/ondavi/tool_common.h"

namespace ondavi_tool {

IdentifiedBrush ReadIdentity(VirtualWorld& world, Ondavi::DeviceModel model, const BrushIdentity& identity) {
  const std::string address = sim::DefaultAddress(model);
  auto brush = sim::MakeBrush(model, address, world.clock);
  // The overrides are applied before the brush joins the radio, so the later read meets the
  // requested values; an unset field leaves the model's default alone.
  if (identity.serial) brush->SetSerialNumber(*identity.serial);
  if (identity.modelNumber) brush->SetModelNumber(*identity.modelNumber);
  if (identity.firmware) brush->SetFirmwareRevision(*identity.firmware);
  if (identity.software) brush->SetSoftwareRevision(*identity.software);
  world.central->AddPeripheral(brush);

  bool up = false;
  world.central->Initialise(true, false, [&] { up = true; }, [](const std::string&) {});
  if (!world.RunUntil([&] { return up; }, 10)) throw ToolError("the virtual radio did not start");
  bool linked = false;
  world.central->Connect(
      address, [&](const std::string&) { linked = true; }, [](const std::string&, const std::string&) {},
      [](const std::string&, const std::string&, const std::string&) {}, [](const std::string&) {});
  if (!world.RunUntil([&] { return linked; }, 30)) throw ToolError("the virtual brush did not connect");

  auto service = std::make_shared<Ondavi::OVServiceDeviceInfo>(address);
  // Atomic because the read runs in a dispatched task, which may set the flag from another thread
  // while this one polls it.
  std::atomic<bool> done{false};
  platform::TaskDistributor::Dispatch("ReadDeviceInfoTask", 0, [&, service](std::stop_token) {
    service->ReadDeviceInfo([&](const std::string&, std::shared_ptr<Ondavi::DeviceInfo>) { done = true; });
  });
  if (!world.RunUntil([&] { return done.load(); }, 30)) throw ToolError("the device information was not read");
  auto device = std::make_shared<Ondavi::OVDevice>();
  // The service is attached only after its read has completed, so the caller does not receive a
  // device still waiting for its information.
  device->Services.Set(Ondavi::OVDevice::ServiceDeviceInfoKey, service);
  device->Address = address;
  return {device, brush};
}

Ondavi::DeviceModel ParseModelName(const std::string& name) {
  auto lower = [](std::string s) {
    // Taking the character as unsigned matters, because tolower is undefined for negative values
    // other than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  for (auto model : sim::AllModels()) {
    // Names match in any case, but a number must match its decimal text exactly, so "05" is not
    // accepted for 5.
    if (lower(Ondavi::EnumName(model)) == lower(name) || std::to_string(static_cast<int>(model)) == name)
      return model;
  }
  throw ToolError("unknown model '" + name + "' (one of " + ModelNames() + ")");
}

std::string ModelNames() {
  std::string out;
  for (auto model : sim::AllModels()) {
    if (!out.empty()) out += ", ";
    out += Ondavi::EnumName(model);
  }
  return out;
}

}  // namespace ondavi_tool
