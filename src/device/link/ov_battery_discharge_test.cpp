/*
 * Runs as a small state machine stepped once per frame: search for a ready brush, open its file,
 * start the clock, write rows on schedule, then finish on disconnection and search again. A held
 * device pointer marks the end of the search, and the row counter tells whether the test has begun
 * and when the next row is due. File errors are caught and logged, so the frame loop and the test
 * go on without the file.
 */
#include "device/link/ov_battery_discharge_test.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>

#include "device/core/ov_core.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/sensing/ov_collector.h"
#include "device/sensing/ov_pressure_collector.h"
#include "device/sensing/ov_sensing_device.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/tasks/clock.h"
#include "platform/text/format.h"

namespace Ondavi {

namespace {

const Logger logger{"Ondavi.BatteryDischargeTest"};

// Shared by all components, so a TestInterval changed after the first one was created is not
// overwritten by a later one.
std::once_flag intervalCopied;

// Relies on the order of the enumerators: each state declared with a value up to Disconnected
// counts as a lost link.
bool IsDisconnectedOrLower(ConnectionState state) { return state <= ConnectionState::Disconnected; }

}  // namespace

BatteryDischargeTest::Hooks& BatteryDischargeTest::DeviceHooks() {
  static Hooks hooks;
  return hooks;
}

void BatteryDischargeTest::InstallCoreHooks() {
  OVCore::ManagerHooks().AttachBatteryTest = [](platform::engine::GameObject& host) {
    auto* test = host.AddComponent<BatteryDischargeTest>();
    return OVComponentRef<BatteryDischargeTest>(test, test);
  };
}

BatteryDischargeTest::BatteryDischargeTest() {
  std::call_once(intervalCopied, [] { TestInterval = OVSettings::BatteryTestInterval; });
}

// The screen time-out is restored only while a test runs, because screenTimeout holds a saved
// value only from the start of a test, and Finish() has already restored it for a completed one.
BatteryDischargeTest::~BatteryDischargeTest() {
  // A test still running when the component goes keeps what it has written.
  if (testRunning) platform::engine::Screen::SetSleepTimeout(screenTimeout);
  if (csv) {
    // An exception leaving a destructor would terminate the program, so it ends here.
    try {
      csv->Close();
    } catch (const std::exception& e) {
      logger.Warn(e, "Battery test file could not be closed.");
    }
  }
}

std::string BatteryDischargeTest::FileName(bool electric, bool motorRunning, MotorMode mode) {
  if (!electric) return "BatteryTest";
  // The number is the default power of the mode, not a value read from the brush; modes other than
  // Sensitive share the power-mode default.
  const int power = mode == MotorMode::Sensitive ? OVSettings::Defaults::MotorPowerSensitiveMode
                                                 : OVSettings::Defaults::MotorPowerPowerMode;
  return platform::text::Format("BatteryTest({0} - {1})", motorRunning ? "on" : "off", power);
}

std::string BatteryDischargeTest::GeneralDateTime(std::int64_t localSecondsSinceEpoch) {
  using namespace std::chrono;
  const sys_seconds t{seconds{localSecondsSinceEpoch}};
  // Rounds towards the earlier day, so the time of day stays non-negative even before 1970: -1
  // gives 12/31/1969 23:59:59, where truncation would pick the wrong day.
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04d %02d:%02d:%02d", static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()), static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
  return buf;
}

// Unscaled time keeps the runtime in real seconds when the engine's time scale is changed or
// paused.
void BatteryDischargeTest::Update() { Step(platform::engine::Time::UnscaledDeltaTime()); }

void BatteryDischargeTest::Step(double frameSeconds) {
  if (testRunning) {
    // Runs before the state is looked at, so time also passes while a started test waits in a
    // state that is neither Ready nor disconnected. Summing in double keeps short frame times from
    // being rounded away in a long test.
    runtimeTotal_ += frameSeconds;
    runtime = static_cast<float>(runtimeTotal_);
  }

  if (!device) {
    // Sampling starts on the next frame. The clock is still stopped then, so the first row has
    // runtime 0.
    FindDevice();
    return;
  }

  const ConnectionState state = device->GetConnectionState();
  if (state == ConnectionState::Ready) {
    batteryValue = device->GetBatteryVoltageRaw();
    const Hooks& hooks = DeviceHooks();
    batteryLevel = EnumName(hooks.PlayerBatteryLevel ? hooks.PlayerBatteryLevel() : device->GetBatteryLevel());
    if (electric_) currentValue = device->GetMotorCurrentRaw();

    // True once per test: the first row, written further down in this same pass, raises counter to
    // 1.
    if (counter == 0 && !testRunning) {
      testRunning = true;
      const auto local = platform::Clock::Default().LocalNow();
      const std::string startDateTime =
          GeneralDateTime(std::chrono::duration_cast<std::chrono::seconds>(local.time_since_epoch()).count());
      logger.Debug(OV_CTX(startDateTime), "Battery test started.");
      logger.Debug("Setting screen timeout to infinite.");
      // Must be read before the override below, since this is the value put back when the test
      // ends.
      screenTimeout = platform::engine::Screen::SleepTimeout();
      platform::engine::Screen::SetSleepTimeout(platform::engine::Screen::kNeverSleep);
    }
    // Rows are due at multiples of the interval from the start, so a late row does not shift the
    // next: with interval 1, a row written at 1.2 s is still followed by the one due at 2 s. After
    // a gap, one row is written per frame until counter has caught up.
    if (static_cast<double>(runtime) >= static_cast<double>(TestInterval) * counter) {
      ++counter;
      WriteRow();
    }
  } else if (IsDisconnectedOrLower(state) && !finalRead && counter != 0) {
    // Needs at least one row. A brush lost before that stays held, and its test starts once it is
    // Ready again.
    Finish();
  }
}

void BatteryDischargeTest::FindDevice() {
  const Hooks& hooks = DeviceHooks();
  const std::string address = hooks.PlayerAddress ? hooks.PlayerAddress() : std::string();
  if (address.empty()) return;

  std::shared_ptr<OVSensingDevice> found;
  if (hooks.GetDevice) {
    found = hooks.GetDevice(address);
  } else if (std::shared_ptr<OVDeviceManager> manager = OVCore::DeviceManager) {
    // The local shared_ptr keeps the manager alive for the length of the lookup.
    found = manager->GetDevice(address);
  }
  if (!found || found->GetConnectionState() != ConnectionState::Ready) return;

  logger.Debug("Obtained device for battery test.");
  electric_ = found->IsElectric();
  const std::string name = FileName(electric_, found->IsMotorRunning(), found->GetMotorMode());
  std::shared_ptr<OVLocalStore> file;
  try {
    // If opening throws, file stays null and the test runs anyway, with its values going to the
    // log only.
    file = OVLocalStore::Open(Directory, name, false, false);
    if (file) file->Append(electric_ ? HeaderElectric : HeaderOther);
  } catch (const std::exception& e) {
    logger.Warn(e, "Battery test file could not be written.");
  }
  // Setting device ends the search, so it comes after everything that reads from found.
  device = std::move(found);
  csv = std::move(file);
  // Every test starts afresh: a brush that is Ready again after a finished test gets a file
  // of its own and its own finishing row.
  runtimeTotal_ = 0.0;
  runtime = 0.0f;
  counter = 0;
  testRunning = false;
  finalRead = false;
}

void BatteryDischargeTest::EndRecordings(OVSensingDevice& brush) {
  const Hooks& hooks = DeviceHooks();
  if (hooks.EndRecordings) {
    hooks.EndRecordings(brush);
    // An installed hook replaces the default handling altogether.
    return;
  }
  auto* ondavi = dynamic_cast<OVDevice*>(&brush);
  // A sensing device of another type has no collectors to end here.
  if (!ondavi) return;
  try {
    if (ondavi->DataCollector) ondavi->DataCollector->SessionEnded();
    if (ondavi->PressureCollector) ondavi->PressureCollector->SessionEnded();
  } catch (const std::exception& e) {
    logger.Warn(e, "Recordings of the battery test could not be saved.");
  }
}

std::string BatteryDischargeTest::Row() const {
  if (electric_)
    return platform::text::FormatFloatG(runtime, 7) + "," + std::to_string(batteryValue) + "," +
           std::to_string(currentValue) + "," + batteryLevel + "\n";
  return platform::text::FormatFloatG(runtime, 7) + "," + std::to_string(batteryValue) + "," + batteryLevel + "\n";
}

void BatteryDischargeTest::WriteRow() {
  if (csv) {
    try {
      csv->Append(Row());
    } catch (const std::exception& e) {
      // The row is not tried again, because counter was already advanced by the caller.
      logger.Warn(e, "Battery test row could not be written.");
    }
  }
  if (electric_)
    logger.Debug(OV_CTX(runtime, batteryValue, currentValue, batteryLevel), "Battery level read.");
  else
    logger.Debug(OV_CTX(runtime, batteryValue, batteryLevel), "Battery level read.");
}

// The closing row pairs the current runtime with the last values read while the brush was Ready,
// since Step() does not refresh them after a disconnection. The row has to precede closing the
// file, and the recordings have to end before the device is released.
void BatteryDischargeTest::Finish() {
  finalRead = true;
  testRunning = false;
  WriteRow();
  if (csv) {
    try {
      csv->Close();
    } catch (const std::exception& e) {
      logger.Warn(e, "Battery test file could not be closed.");
    }
    csv.reset();
  }
  if (electric_)
    logger.Debug(OV_CTX(runtime, batteryValue, currentValue), "Battery test finished.");
  else
    logger.Debug(OV_CTX(runtime, batteryValue), "Battery test finished.");
  EndRecordings(*device);
  // Sends Step() back to searching, so the same brush can start another test when it is Ready
  // again.
  device.reset();
  platform::engine::Screen::SetSleepTimeout(screenTimeout);
}

}  // namespace Ondavi
