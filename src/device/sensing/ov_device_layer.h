#pragma once
// The device layer's bootstrap.
//
//   Ondavi::InstallDeviceLayer();   // once, before the first OVCore::Initialise
//   Ondavi::OVCore::Initialise();
//
// Installs every hook through which OVCore's creation step builds the layer, in this order:
// the device-data backend client (OVBackend), the BLE interface (OVBluetoothManager) and the
// device manager (OVDeviceManager, with its connection state machine, firmware store and
// pressure calibrator, and the API service of each brush), then OVInput on the OVCore object,
// and the developer overlay and the battery-discharge recorder when their switches are on. It
// also makes every brush object record its sessions. Calling it again installs the same hooks
// again.

namespace Ondavi {

void InstallDeviceLayer();

}  // namespace Ondavi
