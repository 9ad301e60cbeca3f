#include "device/firmware/ov_service_bootloader.h"

#include <algorithm>
#include <memory>

#include "device/core/ov_core.h"
#include "device/core/ov_log.h"
#include "device/firmware/ov_bootloader_nordic.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"

namespace Ondavi {

namespace {

const Logger logger{"Ondavi.OVServiceBootloader"};

// A one-shot signal from a plugin callback (main thread) to the waiting worker.
struct Signal {
  std::mutex m;
  std::condition_variable_any cv;
  bool done = false;
  int value = 0;

  void Raise(int v = 0) {
    {
      std::lock_guard g(m);
      done = true;
      value = v;
    }
    cv.notify_all();
  }
  // True when raised within `timeout` and before a stop was requested.
  bool Wait(platform::Clock::Duration timeout, std::stop_token stop) {
    std::unique_lock lock(m);
    return platform::Clock::Default().WaitFor(lock, cv, timeout, std::move(stop), [this] { return done; }) ==
           platform::WaitStatus::Signalled;
  }
};

bool IsPlatform3Brush(const std::string& address) {
  auto manager = OVCore::DeviceManager;
  if (!manager) return false;
  return OVDeviceManager::IsPlatform3(manager->GetDevice(address));
}

}  // namespace

std::string EnumName(OVServiceBootloader::BootloaderErr v) {
  return v == OVServiceBootloader::BootloaderErr::OK ? "OK" : "IsNotOk";
}

OVServiceBootloader::OVServiceBootloader(std::string address)
    : OVServiceBootloader(address, IsPlatform3Brush(address)) {}

OVServiceBootloader::OVServiceBootloader(std::string address, bool platform3)
    : OVService(std::move(address)) {
  SetServiceUUID(platform3 ? OVService::FullUUID("2407") : BootloaderServiceUUID);
  SetReadUUID(platform3 ? OVService::FullUUID("0001") : BootloaderReadUUID);
  writeUUID = ReadUUID();
}

void OVServiceBootloader::InstallCoreHooks() {
  std::lock_guard g(FirmwareHooksMutex());
  FirmwareHooks().CreateBootloaderService =
      [](const std::string& address) -> std::shared_ptr<IOVBootloaderService> {
    return std::make_shared<OVServiceBootloader>(address);
  };
}

void OVServiceBootloader::ReadCharacteristic() {}

void OVServiceBootloader::Close() {
  if (linkStop_.request_stop()) logger.Debug(OV_CTX(deviceAddress), "Bootloader link closed.");
  responseCv_.notify_all();
}

float OVServiceBootloader::UploadProgress() const {
  const int total = totalParts.load();
  if (total == 0) return 0.0f;
  return static_cast<float>(partCounter.load()) / static_cast<float>(total);
}

// ---- the channel ----

bool OVServiceBootloader::BootloaderWriteCharacteristic(const Bytes& data) {
  {
    std::lock_guard g(responseMutex_);
    response.reset();
  }
  // Stopped or closed: the request is not sent at all.
  if (Stopped()) return false;
  // Each write has its own signal, so that a late confirmation of an earlier write can
  // never confirm this one.
  auto confirmed = std::make_shared<Signal>();
  // A refused write (another in flight) is not looked at: it shows up as the time-out.
  (void)WriteCharacteristic(writeUUID, data, [confirmed](const std::string&) { confirmed->Raise(); });
  if (confirmed->Wait(platform::Millis(ReadWriteTimeout), waitStop_)) return true;
  if (!Stopped()) logger.Warn("Timeout on characteristic write.");
  // As the API service does: a write that was never confirmed (refused by the link, or its
  // confirmation lost) must not hold the busy flag, or no later request could go out.
  CancelWrite();
  return false;
}

std::optional<Bytes> OVServiceBootloader::BootloaderReadCharacteristic(int) {
  std::unique_lock lock(responseMutex_);
  // Woken by the notification itself; the outcome is that of re-reading it every 5 ms.
  auto status = platform::Clock::Default().WaitFor(lock, responseCv_, platform::Millis(ReadWriteTimeout),
                                                   waitStop_, [this] { return response.has_value(); });
  if (status != platform::WaitStatus::Signalled)
    logger.Warn("Timed out on receiving bootloader notification, thread aborting.");
  return response;
}

void OVServiceBootloader::OnCharacteristicNotification(const std::string&,
                                                       const OVCharacteristicNotification& notification) {
  if (LinkClosed()) return;
  {
    std::lock_guard g(responseMutex_);
    response = notification.Data;
  }
  responseCv_.notify_all();
}

int OVServiceBootloader::UpdateMtu(int size) {
  const int asked = std::min(size, MaxMtu);
  auto bluetooth = OVCore::BluetoothManager;
  if (!bluetooth) {
    logger.Warn(OV_CTX(asked), "No BLE interface, MTU not changed.");
    return 0;
  }
  auto reported = std::make_shared<Signal>();
  bluetooth->RequestMTUChange(deviceAddress, asked,
                              [reported](const std::string&, int mtu) { reported->Raise(mtu); });
  if (!reported->Wait(MtuTimeout, waitStop_)) {
    if (!Stopped()) logger.Warn(OV_CTX(asked), "Timeout on MTU change.");
    return 0;
  }
  int mtu = 0;
  {
    std::lock_guard g(reported->m);
    mtu = reported->value;
  }
  if (mtu < MinMtu || mtu > asked) {
    // A chunk loop sized by a nonsense MTU would stall (no room for data) or overrun.
    logger.Warn(OV_CTX(asked, mtu), "Unusable MTU reported, using the smallest.");
    return MinMtu;
  }
  return mtu;
}

// ---- flashing: the common steps ----

bool OVServiceBootloader::LoadFirmware(const std::string& modelNum, const std::string& sw,
                                       const OVFirmwareFile& firmware, std::stop_token stop) {
  return LoadFirmwareFor(modelNum, sw, firmware, std::move(stop)) == BootloaderErr::OK;
}

OVServiceBootloader::BootloaderErr OVServiceBootloader::LoadFirmwareFor(const std::string& modelNum,
                                                                        const std::string& sw,
                                                                        const OVFirmwareFile& firmware,
                                                                        std::stop_token stop) {
  // An earlier flashing on this object that was told to stop ends promptly; then this one
  // runs with a stop of its own: the link's and the caller's.
  std::lock_guard flashing(flashMutex_);
  std::stop_source flashStop;
  std::stop_callback onLink(linkStop_.get_token(), [&flashStop] { flashStop.request_stop(); });
  std::stop_callback onCaller(stop, [&flashStop] { flashStop.request_stop(); });
  waitStop_ = flashStop.get_token();
  BootloaderErr result = BootloaderErr::IsNotOk;
  if (Stopped()) {
    logger.Debug(OV_CTX(deviceAddress), "Bootloader link closed, nothing flashed.");
  } else if (sw == "2.5") {
    result = LoadFirmware2_5(firmware);
  } else if (sw == "8.6.17" || sw == "8.4.25" || sw == "9.7.13" || sw == "9.7.14") {
    result = LoadFirmwareElectric(firmware);
  } else if (sw == "1.0" || sw == "1.1" || sw == "1.0.0") {
    result = LoadFirmwarePlatform3(modelNum, firmware);
  }
  if (result == BootloaderErr::OK && flashStop.stop_requested()) {
    // Every row was confirmed before the stop (it came during the final restart request).
    logger.Debug(OV_CTX(deviceAddress), "Link closed after the image was written.");
  }
  waitStop_ = linkStop_.get_token();
  return result;
}

std::optional<std::vector<Bytes>> OVServiceBootloader::PrepareRows(const OVFirmwareFile& firmware,
                                                                   int rowSize) {
  ChunkSize = rowSize;
  const int Length = static_cast<int>(firmware.Data.size());
  // An empty payload would pass as zero rows and report a flashing that wrote nothing.
  std::optional<std::vector<Bytes>> rows;
  if (Length > 0) rows = SplitIntoRows(firmware.Data, rowSize);
  if (!rows) {
    logger.Warn(OV_CTX(Length), "Invalid firmware file size, should be multiple of {0}.", rowSize);
    return std::nullopt;
  }
  partCounter = 0;
  totalParts = static_cast<int>(rows->size());
  if (!EnableBootloaderNotifications()) return std::nullopt;
  return rows;
}

bool OVServiceBootloader::EnableBootloaderNotifications() {
  // Already on (an earlier sequence on this object): the plugin would confirm nothing.
  if (notificationsEnabled.load()) return true;
  auto enabled = std::make_shared<Signal>();
  std::weak_ptr<OVService> weak = weak_from_this();
  EnableNotifications([enabled](const std::string&, const std::string&) { enabled->Raise(); },
                      [weak](const std::string& address, const OVCharacteristicNotification& notification) {
                        auto self = std::dynamic_pointer_cast<OVServiceBootloader>(weak.lock());
                        if (self) self->OnCharacteristicNotification(address, notification);
                      });
  if (enabled->Wait(platform::Millis(ReadWriteTimeout), waitStop_)) return true;
  if (!Stopped()) logger.Warn("Timeout on enabling notifications.");
  return false;
}

void OVServiceBootloader::DisableBootloaderNotifications() {
  auto disabled = std::make_shared<Signal>();
  DisableNotifications([disabled](const std::string&, const std::string&) { disabled->Raise(); });
  if (!disabled->Wait(platform::Millis(ReadWriteTimeout), waitStop_) && !Stopped())
    logger.Warn("Timeout on disabling notifications.");
}

bool OVServiceBootloader::WaitForIdleWrite() {
  // Woken when the busy flag clears; the outcome is that of re-reading it every 50 ms.
  if (WaitWhileWriting(IdleWriteTimeout, waitStop_)) return true;
  if (!Stopped()) logger.Warn("Timeout on waiting for the last write.");
  return false;
}

// ---- restart into the bootloader (platform 3) ----

void OVServiceBootloader::StartBootloader() {
  if (platform::MainThreadDispatcher::IsMainThread()) {
    // The confirmation comes on the main thread: waiting for it here would block it.
    if (auto self = std::dynamic_pointer_cast<OVServiceBootloader>(weak_from_this().lock())) {
      platform::TaskDistributor::Dispatch([self](std::stop_token) { self->SendStartBootloader(); });
      return;
    }
  }
  SendStartBootloader();
}

void OVServiceBootloader::SendStartBootloader() {
  std::lock_guard flashing(flashMutex_);
  waitStop_ = linkStop_.get_token();
  BootloaderInterfaceNordic protocol;
  Wire(protocol);
  protocol.OTA_RebootToBootloader();
  protocol.WriteData = nullptr;
  protocol.WriteCommand = nullptr;
  protocol.ReadData = nullptr;
}

}  // namespace Ondavi
