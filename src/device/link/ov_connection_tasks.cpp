// The worker tasks of the connection state machine: the Device Information read, the
// pre-ready task that configures a brush with the API service, its restart, and the
// reconnect of a brush restarted into its bootloader. Everything a task decides that changes
// the machine is handed to the main thread.

#include "device/link/ov_connection_tasks.h"

#include <stdexcept>

#include "device/core/ov_core.h"
#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_connection_manager.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/link/ov_service.h"
#include "device/link/ov_service_device_info.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"

namespace Ondavi {

namespace {

const Logger logger{"Ondavi.OVConnectionManager"};

// Waits until the brush's earlier task has ended, so that two never run at once. False when
// this task was told to stop meanwhile.
bool AwaitEarlier(const platform::TaskHandle& earlier) {
  // Joining in rounds of at most TaskHandoverWait, 1 s by default, lets the waiting task look at
  // its own stop request between rounds. A single unlimited join would leave it deaf to an abort
  // until the earlier task had ended.
  while (earlier.IsValid() && !earlier.HasEnded()) {
    if (OVConnectionManager::ThreadKillCheck()) return false;
    earlier.Join(OVConnectionManager::TaskHandoverWait);
  }
  return !OVConnectionManager::ThreadKillCheck();
}

}  // namespace

bool OVConnectionManager::ThreadKillCheck() { return platform::TaskDistributor::StopRequested(); }

// ---- "ReadDeviceInfoTask" ----

void OVConnectionManager::ReadDeviceInfo(const DevicePtr& device) {
  if (!device) return;
  std::string address = device->Address;
  BrushTasks& tasks = TasksOf(address);
  // Numbers this read so that a report from an older one can be told apart. It must go up before
  // the dispatch, because the task carries the number with it.
  std::uint64_t generation = ++tasks.readGeneration;
  // Copied before the assignment below replaces it. The new task needs the old handle to wait on.
  platform::TaskHandle earlier = tasks.readTask;
  std::weak_ptr<OVConnectionManager> weak = weak_from_this();
  tasks.readTask = platform::TaskDistributor::Dispatch(
      "ReadDeviceInfoTask", 0, [weak, device, earlier, generation, address](std::stop_token) {
        // Even when stopped meanwhile, the read below reports its early end.
        AwaitEarlier(earlier);
        const std::string& Address = address;
        // Leaving here or at the missing service reports nothing, so the machine gets no
        // DeviceInfoRead event from this run.
        if (device->ConnectionState.load() < ConnectionState::Scanning) {
          logger.Debug(OV_CTX(Address), "Device not available anymore.");
          return;
        }
        auto service = device->Services.GetAs<OVServiceDeviceInfo>(OVDevice::ServiceDeviceInfoKey);
        if (!service) {
          std::out_of_range failure("The given key '" + OVDevice::ServiceDeviceInfoKey +
                                    "' was not present in the dictionary.");
          logger.Warn(failure, OV_CTX(Address), "Device not available anymore.");
          return;
        }
        // The report arrives on the worker, but the read counter and the machine belong to the
        // main thread, so it is posted there together with the read's number.
        service->ReadDeviceInfo(
            [weak, generation](const std::string& reported, std::shared_ptr<DeviceInfo> info) {
              PostTo(weak, [reported, info, generation](OVConnectionManager& m) {
                m.DeviceInfoReadFor(reported, info, generation);
              });
            });
      });
}

void OVConnectionManager::DeviceInfoReadFor(const std::string& address, std::shared_ptr<DeviceInfo> info,
                                            std::uint64_t generation) {
  // With two reads started, readGeneration is 2. A late report numbered 1 is dropped here, so an
  // outdated early end can't be taken for the result of the newer read.
  if (generation != TasksOf(address).readGeneration) {
    const std::string& Address = address;
    logger.Debug(OV_CTX(Address), "Device info of an earlier read ignored.");
    return;
  }
  StateMachine(FindDevice(address), ConnectionManagerState::DeviceInfoRead, info);
}

// Queues the restart instead of reading at once, so that several failures within one frame lead to
// one new read. The caller passes the number of the read it wants repeated.
void OVConnectionManager::RestartReadDeviceInfo(const DevicePtr& device, std::uint64_t generation) {
  BrushTasks& tasks = TasksOf(device->Address);
  if (tasks.readRestartPending) return;
  tasks.readRestartPending = true;
  std::weak_ptr<OVConnectionManager> weak = weak_from_this();
  std::string address = device->Address;
  bool queued = platform::MainThreadDispatcher::Enqueue([weak, address, generation] {
    if (auto self = weak.lock()) self->RunReadRestart(address, generation);
  });
  // The flag has to be taken back when nothing was queued, since no RunReadRestart will come to
  // clear it and later requests would all stop at the pending check.
  if (!queued) {
    tasks.readRestartPending = false;
    logger.Warn("No main-thread dispatcher, read task not restarted.");
  }
}

// Clears the pending flag before any check, so that a restart dropped as outdated doesn't block
// the next request.
void OVConnectionManager::RunReadRestart(const std::string& address, std::uint64_t generation) {
  BrushTasks& tasks = TasksOf(address);
  tasks.readRestartPending = false;
  // A new connection has started a read of its own.
  if (generation != tasks.readGeneration) return;
  // Looked up again by address, since the brush may have gone between the request and this frame.
  if (DevicePtr device = FindDevice(address)) ReadDeviceInfo(device);
}

// ---- "PreReadyTask" ----

void OVConnectionManager::ExecutePreReadyTask(const DevicePtr& device) {
  // Entry point for a first run and for restarts. Without an API service that offers the pre-ready
  // steps no task is started, and the brush isn't marked Ready from here.
  if (!device) return;
  if (!std::dynamic_pointer_cast<IOVPreReadyApi>(device->Services.Get(OVDevice::ServiceAPIKey))) {
    const std::string& Address = device->Address;
    logger.Warn(OV_CTX(Address), "API service not available, can't prepare the device.");
    return;
  }
  StartPreReadyTask(device, TasksOf(device->Address).connection);
}

// Starts the worker that configures the brush step by step. The task holds shared references to
// the brush and its API service, so both outlive a disconnection, and it carries the connection
// number, by which the main thread recognises results of an earlier link.
void OVConnectionManager::StartPreReadyTask(const DevicePtr& device, std::uint64_t connection) {
  auto steps = std::dynamic_pointer_cast<IOVPreReadyApi>(device->Services.Get(OVDevice::ServiceAPIKey));
  if (!steps) return;
  BrushTasks& tasks = TasksOf(device->Address);
  platform::TaskHandle earlier = tasks.preReadyTask;
  std::weak_ptr<OVConnectionManager> weak = weak_from_this();
  tasks.preReadyTask = platform::TaskDistributor::Dispatch(
      "PreReadyTask", 0, [weak, device, steps, earlier, connection](std::stop_token) {
        // Used wherever the task stops early. The request carries this task's connection number,
        // so RequestPreReadyRestart ignores it once the brush has been connected anew.
        auto restart = [&] {
          PostTo(weak, [device, connection](OVConnectionManager& m) {
            m.RequestPreReadyRestart(device, connection);
          });
        };
        if (!AwaitEarlier(earlier)) return restart();

        const std::string& Address = device->Address;
        std::string SerialNumber = device->DeviceInfo().SerialNumber;
        // Checked after the wait, because the earlier task may have finished the job meanwhile. A
        // brush already in use is not configured a second time.
        if (device->ConnectionState.load() == ConnectionState::Ready) {
          logger.Debug(OV_CTX(Address, SerialNumber), "Already ready.");
          return;
        }
        logger.Debug(OV_CTX(Address, SerialNumber), "Starting pre-ready task.");
        steps->SetFastConnectionInterval();

        if (OVDeviceManager::IsElectric(device)) {
          // The mode is settled in three steps. The brush's own answer comes first, then the
          // default if FixDefaultMotorMode wrote it to the brush, then the default again if the
          // answer was None. If GetMotorMode gives None and FixDefaultMotorMode gives false,
          // MotorMode still ends as OVSettings::Defaults::MotorMode.
          device->MotorMode = steps->GetMotorMode();
          // The calls block on the brush, so a stop request is noticed between them. Checking
          // after a call also keeps the task from going on to further requests once it has been
          // aborted.
          if (ThreadKillCheck()) return restart();
          if (steps->FixDefaultMotorMode()) device->MotorMode = OVSettings::Defaults::MotorMode;
          if (ThreadKillCheck()) return restart();
          if (device->MotorMode.load() == MotorMode::None)
            device->MotorMode = OVSettings::Defaults::MotorMode;
          device->OfflineVibrationNotifications = steps->GetOfflineVibrationNotifications();
          device->InitialOfflineTargetDuration = steps->GetOfflineTargetDuration();
          if (ThreadKillCheck()) return restart();
          std::optional<CalibrationData> calibration =
              steps->GetCalibrationData(OVDeviceManager::IsAdults(device));
          // Calibration is required on a motor brush. Without it the whole task runs again, as
          // long as the brush stays Connected on this connection, and the brush does not become
          // Ready.
          if (!calibration) return restart();
          // The sensing code reads the calibration on the main thread.
          PostTo(weak,
                 [device, calibration](OVConnectionManager&) { device->CalibrationData = calibration; });
        }

        if (ThreadKillCheck()) return restart();
        steps->SetDefaultParams();
        if (ThreadKillCheck()) return restart();
        // Looks at 16 bytes from position 0. A failed call gives false, so a brush that could not
        // be asked counts as having no stored sessions.
        device->AreOfflineSessionsAvailable =
            steps->IsOfflineDataAvailable(OfflineCheckStart, OfflineCheckLength);
        if (ThreadKillCheck()) return restart();
        // Ends what SetFastConnectionInterval began, and comes last so that all the requests above
        // run at the fast interval.
        steps->RestoreDefaultConnectionInterval();
        if (ThreadKillCheck()) return restart();
        // Posted after the calibration values, and the main thread handles posts in order, so
        // CalibrationData is in place before the brush is marked Ready.
        PostTo(weak, [device, connection](OVConnectionManager& m) {
          m.SetDeviceReadyFromTask(device, connection);
        });
      });
}

void OVConnectionManager::SetDeviceReadyFromTask(const DevicePtr& device, std::uint64_t connection) {
  // A task begun on connection 3 may end when the brush is already on connection 4. Marking it
  // Ready then would skip the configuration of the new link.
  if (connection != TasksOf(device->Address).connection) {
    const std::string& Address = device->Address;
    logger.Debug(OV_CTX(Address), "Pre-ready task of an earlier connection ended, ignored.");
    return;
  }
  SetDeviceReadyToUse(device);
}

void OVConnectionManager::RestartPreReadyTask(const DevicePtr& device) {
  if (!device) return;
  // The connection number is read inside the posted step because brushes_ belongs to the main
  // thread, while this method may be called from elsewhere. The restart therefore applies to the
  // connection current when the step runs.
  PostTo(weak_from_this(), [device](OVConnectionManager& m) {
    m.RequestPreReadyRestart(device, m.TasksOf(device->Address).connection);
  });
}

void OVConnectionManager::RequestPreReadyRestart(const DevicePtr& device, std::uint64_t connection) {
  // A brush that is Ready or has lost its link needs no restart, so requests that arrive late from
  // a stopped task end here.
  if (!device || device->ConnectionState.load() != ConnectionState::Connected) return;
  BrushTasks& tasks = TasksOf(device->Address);
  if (connection != tasks.connection) return;
  // The abort comes before the pending check, so the stored task is told to stop even when a
  // restart is already queued. That task's own restart request then meets the pending flag and
  // adds no second one.
  if (tasks.preReadyTask.IsValid()) tasks.preReadyTask.Abort();
  if (tasks.preReadyRestartPending) return;
  tasks.preReadyRestartPending = true;
  std::weak_ptr<OVConnectionManager> weak = weak_from_this();
  bool queued = platform::MainThreadDispatcher::Enqueue([weak, device, connection] {
    if (auto self = weak.lock()) self->RunPreReadyRestart(device, connection);
  });
  // As with the read restart, a flag left set without a queued step would block later restarts.
  if (!queued) {
    tasks.preReadyRestartPending = false;
    logger.Warn("No main-thread dispatcher, pre-ready task not restarted.");
  }
}

void OVConnectionManager::RunPreReadyRestart(const DevicePtr& device, std::uint64_t connection) {
  BrushTasks& tasks = TasksOf(device->Address);
  tasks.preReadyRestartPending = false;
  // Both conditions are tested again, since the brush may have disconnected or reconnected between
  // the request and this frame.
  if (device->ConnectionState.load() != ConnectionState::Connected || connection != tasks.connection) return;
  const std::string& Address = device->Address;
  std::string SerialNumber = device->DeviceInfo().SerialNumber;
  logger.Warn(OV_CTX(Address, SerialNumber), "Restarting pre-ready task.");
  // The new task first waits for the aborted one to end, so starting it here doesn't put two tasks
  // on the brush at once.
  ExecutePreReadyTask(device);
}

// ---- bootloader reconnect ----

void OVConnectionManager::StartBootloaderReconnect(const DevicePtr& device) {
  BrushTasks& tasks = TasksOf(device->Address);
  // A second request replaces the first, so the wait starts over and the brush has one reconnect
  // under way.
  if (tasks.reconnectTask.IsValid()) tasks.reconnectTask.Abort();
  std::weak_ptr<OVConnectionManager> weak = weak_from_this();
  // Delay and poll interval are copied here, so the worker doesn't read the changeable static
  // settings. The delay becomes seconds as a float, 3.0 by default, to match TimeSinceStart.
  float delay = std::chrono::duration<float>(BootloaderReconnectDelay).count();
  platform::Clock::Duration poll = BootloaderReconnectPoll;
  tasks.reconnectTask = platform::TaskDistributor::Dispatch([weak, device, delay, poll](std::stop_token) {
    // App time: it stands still while no frames run.
    float start = OVCore::TimeSinceStart.load();
    // Compares app time, not the number of sleeps. With frames running steadily, 3 s at 100 ms a
    // round takes about 30 rounds. While the app is paused the loop keeps polling without getting
    // nearer to its end.
    while (OVCore::TimeSinceStart.load() - start < delay) {
      // An abort during the sleep ends the task without a connection attempt.
      if (platform::TaskDistributor::Sleep(poll) == platform::WaitStatus::Aborted) return;
    }
    // GetOndavi belongs to the main thread, so the worker posts it there. If the manager has gone
    // by then, nothing happens.
    PostTo(weak, [device](OVConnectionManager& m) { m.GetOndavi(device); });
  });
}

}  // namespace Ondavi
