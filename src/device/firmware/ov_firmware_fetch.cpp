// The firmware fetch of the firmware store: "FirmwareFetchTask" asks the device-data backend,
// once per start, for a newer image for each model and software revision seen before, and
// the download callback stores what arrives.

#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_settings.h"
#include "device/firmware/ov_firmware_image.h"
#include "device/firmware/ov_firmware_manager.h"
#include "device/firmware/ov_firmware_manager_shared.h"
#include "device/link/ov_bluetooth_manager.h"

namespace Ondavi {

using firmwarestore::Log;

namespace {

// The one-shot signal of one request, shared by the waiting task and the download callback;
// a callback that comes after the wait has ended signals it harmlessly.
struct RequestSignal {
  std::mutex m;
  std::condition_variable_any cv;
  bool set = false;

  void Set() {
    {
      std::lock_guard g(m);
      set = true;
    }
    cv.notify_all();
  }
};

}  // namespace

OVFirmwareManager::FetchEnvironment OVFirmwareManager::MakeFetchEnvironment() const {
  if (fetchEnvironment_) return fetchEnvironment_();
  FetchEnvironment env;
  std::shared_ptr<OVBackend> backend = OVCore::Backend;
  std::shared_ptr<OVBluetoothManager> bluetooth = OVCore::BluetoothManager;
  env.IsLoggedIn = [backend] { return backend && backend->IsLoggedIn(); };
  env.InterfaceState = [bluetooth] {
    return bluetooth ? bluetooth->InterfaceState() : BLEInterfaceState::None;
  };
  env.TryFirmwareDownload = [backend](const std::string& hw, const std::string& sw, const std::string& fw,
                                      DownloadCallback callback) {
    if (backend) backend->TryFirmwareDownload(hw, sw, fw, std::move(callback));
  };
  return env;
}

void OVFirmwareManager::FetchFirmwareUpdates() {
  SetShouldFetchFirmware(false);
  if (distinctHW.empty()) {
    Log().Debug("Nothing to fetch, haven't seen any devices yet.");
    return;
  }
  FetchEnvironment env = MakeFetchEnvironment();
  std::lock_guard g(taskMutex_);
  if (fetchFirmwareTask.IsValid()) fetchFirmwareTask.Abort();
  const std::uint64_t generation = ++shared_->fetchGeneration;
  auto shared = shared_;
  DistinctHWMap hwMap = distinctHW;
  fetchFirmwareTask = platform::TaskDistributor::Dispatch(
      "FirmwareFetchTask", 0,
      [shared, env = std::move(env), hwMap = std::move(hwMap), generation](std::stop_token stop) {
        RunFetchTask(shared, env, hwMap, generation, stop);
      });
}

void OVFirmwareManager::RunFetchTask(const std::shared_ptr<Shared>& shared, const FetchEnvironment& env,
                                     const DistinctHWMap& hwMap, std::uint64_t generation,
                                     std::stop_token stop) {
  platform::Clock& clock = *shared->clock;
  // The fetch was stopped before its pass was done: the next frame step starts it again,
  // unless a newer fetch has already taken its place.
  auto StopEarly = [&](bool interrupted) {
    if (interrupted) {
      const std::runtime_error abort("Thread was being aborted.");
      Log().Debug(abort, LogContext(), "Fetching latest firmware stopped on thread abort.");
    } else {
      Log().Debug("Firmware fetch stopped, thread being aborted.");
    }
    if (shared->fetchGeneration.load() == generation) shared->shouldFetch = true;
  };
  // Waits in steps of the poll interval until `ready` holds; false when stopped meanwhile.
  auto waitFor = [&](const std::function<bool()>& ready) {
    while (!ready()) {
      if (stop.stop_requested()) {
        StopEarly(false);
        return false;
      }
      if (clock.SleepFor(shared->fetchPollInterval, stop) == platform::WaitStatus::Aborted) {
        StopEarly(true);
        return false;
      }
    }
    return true;
  };
  if (!waitFor([&] { return env.IsLoggedIn && env.IsLoggedIn(); })) return;
  if (!waitFor([&] { return !env.InterfaceState || env.InterfaceState() < BLEInterfaceState::Scanning; }))
    return;

  const std::size_t hwCount = hwMap.size();
  Log().Debug(OV_CTX(hwCount), "Checking for firmware updates.");
  for (const auto& [hw, revisions] : hwMap) {
    if (stop.stop_requested()) return StopEarly(false);
    for (const auto& [software, seenFirmware] : revisions) {
      const std::string sw = software.ToString();
      Version newest = Version::Zero();
      if (!OVSettings::UseTestFirmware) {
        OVFirmwareFile stored = shared->FindLatest(hw, sw);
        // A listed image whose file has gone is asked for again, so that it can be restored.
        if (stored.FwVersion != Version::Zero() && !OVFirmwareImage::StoredImagePresent(stored.FileName)) {
          const std::string fileName = stored.FileName;
          Log().Debug(OV_CTX(fileName), "Stored firmware file missing.");
          stored.FwVersion = Version::Zero();
        }
        newest = seenFirmware > stored.FwVersion ? seenFirmware : stored.FwVersion;
      }
      const platform::WaitStatus status = GetLatestFirmware(shared, env, hw, sw, newest.ToString(), stop);
      if (status == platform::WaitStatus::Aborted) return StopEarly(true);
    }
  }
}

platform::WaitStatus OVFirmwareManager::GetLatestFirmware(const std::shared_ptr<Shared>& shared,
                                                          const FetchEnvironment& env, const std::string& hw,
                                                          const std::string& sw, const std::string& fw,
                                                          std::stop_token stop) {
  auto signal = std::make_shared<RequestSignal>();
  std::weak_ptr<Shared> weak = shared;
  DownloadCallback callback = [weak, signal, hw, sw, fw](const std::string& filename,
                                                         const std::vector<std::uint8_t>& bytes) {
    if (!filename.empty()) {
      Log().Debug(OV_CTX(hw, sw, filename), "Downloaded latest firmware.");
      std::shared_ptr<Shared> s = weak.lock();
      if (s && s->owner) {
        try {
          s->owner->StoreDownloadedFirmware(filename, bytes);
        } catch (const std::exception& ex) {
          Log().Error(ex, OV_CTX(filename), "Could not store the downloaded firmware.");
        }
      }
    } else {
      Log().Debug(OV_CTX(hw, sw, fw), "Firmware up to date.");
    }
    signal->Set();
  };
  if (env.TryFirmwareDownload) env.TryFirmwareDownload(hw, sw, fw, std::move(callback));

  std::unique_lock lock(signal->m);
  const platform::WaitStatus status =
      shared->clock->WaitFor(lock, signal->cv, shared->downloadTimeout, stop, [&] { return signal->set; });
  if (status == platform::WaitStatus::TimedOut) Log().Debug("Fetching latest firmware timed out.");
  return status;
}

void OVFirmwareManager::StoreDownloadedFirmware(const std::string& filename,
                                                const std::vector<std::uint8_t>& bytes) {
  if (OVSettings::UseTestFirmware) {
    // The test image replaces every stored one, but only once it is known to be usable.
    const std::vector<std::string> parts = firmwarestore::Split(filename, '~');
    if (parts.size() != 3 || !OVFirmwareImage::ParseFirmware(firmwarestore::Trim(parts[0]),
                                                             firmwarestore::Trim(parts[1]), bytes)) {
      const std::size_t length = bytes.size();
      Log().Warn(OV_CTX(filename, length), "Firmware image refused, it does not parse.");
      return;
    }
    RemoveAllLocalFirmware();
  }
  ProcessNewFirmwareFile(filename, bytes);
}

}  // namespace Ondavi
