#pragma once
// The subcommands' view of the shared virtual world, and the brush identities they read
// through it.

#include <memory>
#include <optional>
#include <string>

#include "device/core/ov_types.h"
#include "sim/brush/virtual_brush.h"
#include "sim/world/virtual_world.h"

namespace Ondavi {
class OVDevice;
}

namespace ondavi_tool {

using sim::VirtualWorld;

// The identity a brush reports over Device Information; a field left empty keeps what the
// virtual brush of the model reports.
struct BrushIdentity {
  std::optional<std::string> serial;
  std::optional<std::string> modelNumber;
  std::optional<std::string> firmware;
  std::optional<std::string> software;
};

struct IdentifiedBrush {
  std::shared_ptr<Ondavi::OVDevice> device;
  std::shared_ptr<sim::VirtualBrush> brush;
};

// A brush object whose Device Information service has been read, over the virtual radio,
// from a virtual brush of `model` reporting `identity` (world without engine). ToolError
// when the read does not complete.
IdentifiedBrush ReadIdentity(VirtualWorld& world, Ondavi::DeviceModel model, const BrushIdentity& identity);

// A model name as the program takes it ("Orbit", "orbit", "5"); ToolError otherwise.
Ondavi::DeviceModel ParseModelName(const std::string& name);
std::string ModelNames();

}  // namespace ondavi_tool
