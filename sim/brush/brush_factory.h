#pragma once
// Ready-made brushes. Each one advertises as "Ondavi", carries its model's identity and
// services, and streams the given script (by default the two-minute session, then rest).

#include <memory>
#include <string>
#include <vector>

#include "device/core/ov_types.h"
#include "platform/ble/virtual_ble_central.h"
#include "sim/brush/brushing_script.h"
#include "sim/brush/virtual_brush.h"

namespace sim {

// The seven models, in DeviceModel order.
const std::vector<Ondavi::DeviceModel>& AllModels();

// A default address per model: "C0:FF:EE:00:00:0n" with n the model number.
std::string DefaultAddress(Ondavi::DeviceModel model);

std::shared_ptr<VirtualBrush> MakeBrush(Ondavi::DeviceModel model, std::string address = "",
                                        std::shared_ptr<platform::Clock> clock = platform::Clock::DefaultShared());
std::shared_ptr<VirtualBrush> MakeBrush(Ondavi::DeviceModel model, BrushingScript script, std::string address = "",
                                        std::shared_ptr<platform::Clock> clock = platform::Clock::DefaultShared());

// An adult brush whose model number is "rev1.1": an OrbitPro by model, but not a platform-3
// brush (earlier API and bootloader identifiers, no side byte).
std::shared_ptr<VirtualBrush> MakeRev11Brush(std::string address = "C0:FF:EE:00:01:01",
                                             std::shared_ptr<platform::Clock> clock = platform::Clock::DefaultShared());

// A brush without a name, found by the test payload: manufacturer data 540254657374.
std::shared_ptr<VirtualBrush> MakeTestPayloadBrush(Ondavi::DeviceModel model, std::string address = "",
                                                   std::shared_ptr<platform::Clock> clock = platform::Clock::DefaultShared());

// A device of another maker: its own name and company id; the app must ignore it.
std::shared_ptr<VirtualBrush> MakeForeignDevice(std::string address = "11:22:33:44:55:66",
                                                std::shared_ptr<platform::Clock> clock = platform::Clock::DefaultShared());

}  // namespace sim
