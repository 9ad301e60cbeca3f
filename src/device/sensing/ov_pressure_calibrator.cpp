/*
 * Keeps calibration data and pressure coefficients per brush serial number in memory and in a
 * local text file, and refreshes them by download. Construction loads the file and then starts a
 * fetch task, which waits until the radio is neither scanning nor connecting and asks for each
 * known serial number in turn. An answer is parsed, put into the maps and written back to the file
 * under one mutex. Handing a brush to the store either adds it and starts a fetch, or copies a
 * newer stored calibration onto it. Tasks and download callbacks hold weak pointers to the shared
 * state, so the owner can go away while they are pending.
 */
#include "device/sensing/ov_pressure_calibrator.h"

#include <exception>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_exceptions.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/link/ov_connection_manager.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/sensing/ov_pressure.h"
#include "platform/tasks/task_distributor.h"
#include "platform/tasks/wait_handle.h"
#include "platform/text/json.h"
#include "platform/text/text.h"

namespace Ondavi {

namespace {

const Logger logger{"Ondavi.OVPressureCalibrator"};

using Json = nlohmann::ordered_json;

struct Entry {
  Ondavi::CalibrationData data;
  Ondavi::PressureCoefficients coefficients;
};

// Compact JSON of a record with every ";" as the escape \u003b. In JSON text a ";" can only
// stand inside a string, where the escape reads back as the same character.
std::string LinePart(const Json& json) {
  return platform::text::Replace(platform::text::DumpJson(json), ";", "\\u003b");
}

// The lines of a text as a line reader gives them: a line ends at LF, CR or CR LF, and the
// text after the last line end is a line only when it is not empty.
std::vector<std::string_view> ReadLines(std::string_view text) {
  // The views point into the caller's text, which must outlive them. For example "a\r\n\nb" gives
  // "a", an empty line and "b".
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Why a line of the store file was not read.
enum class LineFault { None, NotThreeParts, Serial, Records };

// Returns a value exactly when `fault` ends as None; Load relies on that when it dereferences the
// result. `serialNumber` is filled in before it is checked, so the caller can log it even for a
// rejected line.
std::optional<OVPressureCalibrator::StoreLine> ReadStoreLine(std::string_view line, LineFault& fault,
                                                             std::string& serialNumber) {
  std::vector<std::string> parts = platform::text::Split(line, ';');
  if (parts.size() != 3) {
    fault = LineFault::NotThreeParts;
    return std::nullopt;
  }
  for (std::string& part : parts) part = platform::text::Trim(part);
  serialNumber = parts[0];
  if (!OVPressureCalibrator::IsStorableSerial(serialNumber)) {
    fault = LineFault::Serial;
    return std::nullopt;
  }
  auto dataJson = platform::text::ParseJson<Json>(parts[1]);
  auto coefficientsJson = platform::text::ParseJson<Json>(parts[2]);
  std::optional<Ondavi::CalibrationData> record;
  std::optional<Ondavi::PressureCoefficients> coefficients;
  if (dataJson) record = Ondavi::CalibrationData::FromJson(*dataJson);
  if (coefficientsJson) coefficients = Ondavi::PressureCoefficients::FromJson(*coefficientsJson);
  // Both records must be readable: a line with only one good half is dropped whole, so an Entry
  // never mixes stored data with made-up coefficients.
  if (!record || !coefficients) {
    fault = LineFault::Records;
    return std::nullopt;
  }
  fault = LineFault::None;
  return OVPressureCalibrator::StoreLine{serialNumber, std::move(*record), std::move(*coefficients)};
}

// A brush object as the store sees it.
class DeviceTarget final : public OVCalibrationTarget {
 public:
  explicit DeviceTarget(OVDevice& device) : device_(device) {}
  bool IsElectric() const override { return OVDeviceManager::IsElectric(&device_); }
  std::string SerialNumber() const override { return device_.DeviceInfo().SerialNumber; }
  std::optional<Ondavi::CalibrationData> GetCalibrationData() const override { return device_.CalibrationData; }
  void SetCalibrationData(const Ondavi::CalibrationData& data) override { device_.CalibrationData = data; }
  // Points into the brush object, so it is valid only as long as the brush is.
  OVPressure* PressureDetector() override { return &device_.Peripherals.PressureSensor; }

 private:
  // Not owned; the target is meant to live only for the duration of one call, as in
  // UpdateCalibrationData.
  OVDevice& device_;
};

}  // namespace

// Held by shared_ptr so that weak_from_this works in Start and GetLatest. That is also why Start
// is called after construction and not from this constructor, where the weak pointer would still
// be empty.
struct OVPressureCalibrator::Impl : std::enable_shared_from_this<OVPressureCalibrator::Impl> {
  explicit Impl(Options o) : options(std::move(o)) {}

  Options options;

  // Guards the maps and the store file.
  mutable std::mutex m;
  // Serial numbers in the order they were first added, which is also the order of the file's lines
  // and of the fetches. Holds each key of `entries` exactly once; PutLocked keeps the two in step,
  // and SaveLocked's `at` depends on it.
  std::vector<std::string> order;
  std::unordered_map<std::string, Entry> entries;
  // Null when the file could not be opened; the maps then still work, but nothing outlives the
  // process.
  std::shared_ptr<OVLocalStore> file;

  std::mutex tasksMutex;
  // Guarded by `tasksMutex`, not by `m`. Kept so that the destructor can abort what still runs.
  std::vector<platform::TaskHandle> tasks;

  BLEInterfaceState InterfaceState() const {
    // A function given in the options replaces the real Bluetooth manager. With neither, the state
    // counts as Initialised, so a fetch does not wait for a radio.
    if (options.interfaceState) return options.interfaceState();
    std::shared_ptr<OVBluetoothManager> manager = OVCore::BluetoothManager;
    return manager ? manager->InterfaceState() : BLEInterfaceState::Initialised;
  }

  void Download(const std::string& ondaviId, const std::string& calibrationVersion, CalibrationCallback callback) {
    if (options.download) {
      options.download(ondaviId, calibrationVersion, std::move(callback));
      return;
    }
    // The local shared_ptr keeps the backend alive during the call. Without a backend the callback
    // is dropped uncalled, and GetLatest waits until its timeout or an abort.
    std::shared_ptr<OVBackend> backend = OVCore::Backend;
    if (backend) backend->TryPressureCalibrationDownload(ondaviId, calibrationVersion, std::move(callback));
  }

  // Adds or replaces a serial number's records; a serial number added again keeps its place.
  void PutLocked(const std::string& serial, Entry entry) {
    // The caller must hold `m`.
    auto it = entries.find(serial);
    if (it == entries.end()) {
      order.push_back(serial);
      entries.emplace(serial, std::move(entry));
    } else {
      it->second = std::move(entry);
    }
  }

  void Load(const std::string& data) {
    std::lock_guard g(m);
    order.clear();
    entries.clear();
    const std::size_t Length = platform::text::Utf16Length(data);
    logger.Debug(OV_CTX(Length), "Loading calibration data.");

    // Bad lines are skipped one by one, so one damaged line does not cost the others. When a
    // serial number occurs twice, the later line's records win but the first line's place is kept.
    for (std::string_view line : ReadLines(data)) {
      LineFault fault = LineFault::None;
      std::string serialNumber;
      auto read = ReadStoreLine(line, fault, serialNumber);
      switch (fault) {
        case LineFault::NotThreeParts:
          logger.Debug(OV_CTX(Length), "Invalid line, should contain 3 values.");
          // Inside the switch, `continue` goes on with the next line of the loop, while the
          // `break` under None only leaves the switch and reaches PutLocked.
          continue;
        case LineFault::Serial:
          logger.Warn(OV_CTX(serialNumber), "Calibration line without a usable serial number skipped.");
          continue;
        case LineFault::Records:
          logger.Warn(OV_CTX(serialNumber), "Calibration line could not be read, skipped.");
          continue;
        case LineFault::None:
          break;
      }
      PutLocked(read->serialNumber, Entry{std::move(read->data), std::move(read->coefficients)});
    }
  }

  // Rewrites the whole file from the maps (with `m` held).
  void SaveLocked() {
    logger.Debug("Saving calibration data.");
    std::string text;
    for (const std::string& serialNumber : order) {
      if (!IsStorableSerial(serialNumber)) {
        // The entry is left out of the file only; it stays in the maps for this run.
        logger.Warn(OV_CTX(serialNumber), "Calibration data of a serial number that cannot be stored not saved.");
        continue;
      }
      const Entry& entry = entries.at(serialNumber);
      text += FormatLine(serialNumber, entry.data, entry.coefficients);
      text += '\n';
    }
    if (!file) {
      logger.Warn("No calibration data file, nothing saved.");
      return;
    }
    try {
      // An empty text makes the store write what it holds again: what was loaded, or nothing.
      file->Save(text);
    } catch (const std::exception& e) {
      // A failed save is only logged. The maps keep the new records, and the next save writes them
      // again, since each save writes the whole store.
      logger.Warn(e, "Calibration data could not be saved.");
    }
  }

  void Start() {
    {
      // The inner block releases `m` before the task is dispatched, as the task itself locks it.
      std::lock_guard g(m);
      if (order.empty()) {
        logger.Debug("Nothing to fetch, haven't seen any devices yet.");
        return;
      }
    }
    // A task that has not begun does not keep the state alive. Once it runs, it holds a strong
    // pointer until FetchTask returns, so the state outlives the calibrator if need be.
    std::weak_ptr<Impl> weak = weak_from_this();
    platform::TaskHandle task =
        platform::TaskDistributor::Dispatch("CalibrationDataFetchTask", 0, [weak](std::stop_token stop) {
          if (auto self = weak.lock()) self->FetchTask(stop);
        });
    std::lock_guard g(tasksMutex);
    // Drops the handles of finished tasks, so repeated fetches don't make the list grow without
    // end. A task still running is kept, and the new one runs beside it.
    std::erase_if(tasks, [](const platform::TaskHandle& t) { return t.HasEnded(); });
    tasks.push_back(task);
  }

  void FetchTask(std::stop_token stop) {
    while (true) {
      const BLEInterfaceState state = InterfaceState();
      if (state != BLEInterfaceState::Scanning && state != BLEInterfaceState::Conecting) break;
      // The stop token is checked as well as the sleep's result, so a stop that arrives just as
      // the sleep ends is not missed.
      if (platform::Clock::Default().SleepFor(options.radioPoll, stop) == platform::WaitStatus::Aborted ||
          stop.stop_requested()) {
        logger.Debug("Calibration data fetch stopped, thread being aborted.");
        return;
      }
    }

    std::vector<std::string> serials;
    {
      std::lock_guard g(m);
      // Works on a copy so that `m` is free during the downloads: Process locks it to store an
      // answer. Serial numbers added meanwhile are left to the fetch that their own addition
      // starts.
      serials = order;
    }
    const std::size_t ondaviCount = serials.size();
    logger.Debug(OV_CTX(ondaviCount), "Checking for calibration data updates.");

    for (const std::string& serial : serials) {
      if (stop.stop_requested()) {
        logger.Debug("Calibration data fetch stopped, thread being aborted.");
        return;
      }
      std::string version;
      {
        std::lock_guard g(m);
        auto it = entries.find(serial);
        // Read just before each request, since an earlier answer or another fetch may have
        // replaced the record. An unknown serial number sends an empty version.
        if (it != entries.end()) version = it->second.data.Version;
      }
      // Only an abort ends the round; after a timeout the next serial number is still tried.
      if (GetLatest(serial, version, stop) == platform::WaitStatus::Aborted) {
        logger.Debug("Fetching latest calibration data stopped on thread abort.");
        return;
      }
    }
  }

  platform::WaitStatus GetLatest(const std::string& ondaviId, const std::string& calibrationVersion,
                                 std::stop_token stop) {
    // Turns the callback into a blocking call: the wait ends when the callback sets the handle, at
    // the timeout or on a stop request. The callback has its own copy of the handle, so an answer
    // that comes after the timeout still has one to set, and its data is still stored if the state
    // is alive.
    platform::WaitHandle handle(platform::WaitHandle::Mode::ManualReset);
    std::weak_ptr<Impl> weak = weak_from_this();
    Download(ondaviId, calibrationVersion, [weak, handle, ondaviId, calibrationVersion](const std::string& text) {
      auto self = weak.lock();
      if (!self) return;
      if (!text.empty()) {
        logger.Debug(OV_CTX(ondaviId), "Downloaded latest calibration data.");
        // An answer that is not a record is not stored, and its fetch waits out its time.
        if (!self->Process(text)) return;
      } else {
        // An empty answer means there is nothing newer; it ends the wait without touching the
        // store.
        logger.Debug(OV_CTX(ondaviId, calibrationVersion), "Calibration data up to date.");
      }
      handle.Set();
    });
    const platform::WaitStatus status = handle.Wait(options.downloadTimeout, stop);
    if (status == platform::WaitStatus::TimedOut) logger.Debug("Fetching latest calibration data timed out.");
    return status;
  }

  // True once the records are in the maps, even if writing the file then failed. Every check comes
  // before the lock and the first change, so a rejected answer leaves the old records as they
  // were.
  bool Process(const std::string& response) {
    auto json = platform::text::ParseJson<Json>(response);
    if (!json || !json->is_object()) {
      logger.Warn("Downloaded calibration data is not a JSON object, not stored.");
      return false;
    }
    auto id = json->find("OndaviID");
    if (id == json->end() || !id->is_string()) {
      logger.Warn("Downloaded calibration data without an OndaviID, not stored.");
      return false;
    }
    // The records go under the serial number named in the answer itself, not the one that was
    // asked for.
    const std::string serialNumber = id->get<std::string>();
    if (!IsStorableSerial(serialNumber)) {
      logger.Warn(OV_CTX(serialNumber), "Downloaded calibration data for a serial number that cannot be stored.");
      return false;
    }
    auto dataIt = json->find("CalibrationData");
    auto coefficientsIt = json->find("PressureCoefficients");
    std::optional<Ondavi::CalibrationData> record;
    std::optional<Ondavi::PressureCoefficients> coefficients;
    if (dataIt != json->end() && dataIt->is_object()) record = Ondavi::CalibrationData::FromJson(*dataIt);
    if (coefficientsIt != json->end() && coefficientsIt->is_object())
      coefficients = Ondavi::PressureCoefficients::FromJson(*coefficientsIt);
    if (!record || !coefficients) {
      logger.Warn(OV_CTX(serialNumber), "Downloaded calibration data could not be read, not stored.");
      return false;
    }
    // Dereferencing is valid here because `coefficients` is only set when the member was found and
    // is an object.
    if (!coefficientsIt->contains("DirectionModifiers"))
      logger.Debug(OV_CTX(serialNumber), "Downloaded coefficients without direction modifiers, using defaults.");

    // One lock covers both the change and the save, so two answers arriving together cannot write
    // the file out of order.
    std::lock_guard g(m);
    PutLocked(serialNumber, Entry{std::move(*record), std::move(*coefficients)});
    SaveLocked();
    return true;
  }
};

OVPressureCalibrator::OVPressureCalibrator() : OVPressureCalibrator(Options{}) {}

OVPressureCalibrator::OVPressureCalibrator(Options options) : impl_(std::make_shared<Impl>(std::move(options))) {
  try {
    impl_->file = OVLocalStore::Open(std::string(LocalPressureCalibrationDirectory),
                                     std::string(CalibrationDataFilename), true, false);
  } catch (const std::exception& e) {
    // Not fatal: the calibrator goes on with an empty store.
    logger.Warn(e, "Calibration data file could not be opened.");
  }
  // Loading must come before Start, which returns at once when no serial number is known.
  impl_->Load(impl_->file ? impl_->file->GetData() : std::string());
  impl_->Start();
}

OVPressureCalibrator::~OVPressureCalibrator() {
  std::lock_guard g(impl_->tasksMutex);
  // Asks running fetches to stop; they notice it in their waits or before the next serial number.
  for (const platform::TaskHandle& task : impl_->tasks) task.Abort();
}

std::optional<CalibrationData> OVPressureCalibrator::GetCalibrationData(const std::string& serialNumber) const {
  std::lock_guard g(impl_->m);
  auto it = impl_->entries.find(serialNumber);
  if (it == impl_->entries.end()) return std::nullopt;
  // Returns a copy made under the lock, so a later download cannot change it under the caller.
  return it->second.data;
}

std::optional<PressureCoefficients> OVPressureCalibrator::GetPressureCoefficients(
    const std::string& serialNumber) const {
  std::lock_guard g(impl_->m);
  auto it = impl_->entries.find(serialNumber);
  if (it == impl_->entries.end()) return std::nullopt;
  return it->second.coefficients;
}

std::vector<std::string> OVPressureCalibrator::SerialNumbers() const {
  std::lock_guard g(impl_->m);
  return impl_->order;
}

// Must run before a calibrator is wanted through these hooks. Neither lambda captures anything;
// the second works on the calibrator it is handed.
void OVPressureCalibrator::InstallDeviceManagerHook() {
  OVDeviceManager::Hooks().CreatePressureCalibrator = [] { return std::make_shared<OVPressureCalibrator>(); };
  OVConnectionManager::UpdateCalibrationData = [](OVPressureCalibrator& calibrator,
                                                  const std::shared_ptr<OVDevice>& device) {
    calibrator.UpdateCalibrationData(device);
  };
}

void OVPressureCalibrator::UpdateCalibrationData(OVDevice& device) {
  DeviceTarget target(device);
  UpdateCalibrationData(target);
}

void OVPressureCalibrator::UpdateCalibrationData(const std::shared_ptr<OVDevice>& device) {
  if (device) UpdateCalibrationData(*device);
}

// A brush new to the store is added and fetched for, and gets nothing from this call. A later call
// for the same brush applies what the download brought.
void OVPressureCalibrator::UpdateCalibrationData(OVCalibrationTarget& device) {
  if (!device.IsElectric()) return;
  const std::string serial = device.SerialNumber();
  const std::optional<Ondavi::CalibrationData> own = device.GetCalibrationData();

  // Copied out under the lock so that the brush is updated without holding `m`.
  std::optional<Entry> stored;
  {
    std::lock_guard g(impl_->m);
    auto it = impl_->entries.find(serial);
    if (it == impl_->entries.end()) {
      // A brush without a record of its own is kept with an empty one (version 0, not valid),
      // so that a fetch can still bring it a calibration.
      impl_->PutLocked(serial, Entry{own.value_or(Ondavi::CalibrationData{}), Ondavi::PressureCoefficients{}});
      impl_->SaveLocked();
    } else {
      stored = it->second;
    }
  }
  // Has to stand outside the locked block: FetchCalibrationData locks `m` again through Start, and
  // a std::mutex cannot be locked twice by one thread. The fetch covers all stored serial numbers,
  // not just this one.
  if (!stored) {
    FetchCalibrationData();
    return;
  }

  const std::int32_t currentVersion = own ? VersionNumber(own->Version) : 0;
  const std::int32_t latestVersion = VersionNumber(stored->data.Version);
  // Only a strictly newer, valid record is used. With own version "0A" (10) a stored "0B" (11) is
  // applied and a stored "0A" is not. A brush without a record counts as version 0, so it takes
  // any valid record with a positive number.
  if (!stored->data.IsValid || latestVersion <= currentVersion) return;

  logger.Debug(OV_CTX(currentVersion, latestVersion), "Using online calibration data.");
  device.SetCalibrationData(stored->data);
  if (OVPressure* detector = device.PressureDetector()) {
    detector->SetPressureCoefficients(stored->coefficients);
    // Enable has to follow the new coefficients, since a changed ring size only takes effect
    // there.
    detector->Disable();
    detector->Enable();
    detector->Unmute();
  }
}

void OVPressureCalibrator::FetchCalibrationData() { impl_->Start(); }

// Blocks the calling thread until the answer, the timeout or an abort of the task it runs on.
void OVPressureCalibrator::GetLatestCalibrationData(const std::string& ondaviId,
                                                    const std::string& calibrationVersion) {
  if (impl_->GetLatest(ondaviId, calibrationVersion, platform::TaskDistributor::CurrentStopToken()) ==
      platform::WaitStatus::Aborted)
    logger.Debug("Fetching latest calibration data stopped on thread abort.");
}

bool OVPressureCalibrator::ProcessNewCalibrationData(const std::string& response) { return impl_->Process(response); }

int OVPressureCalibrator::RunningFetchTasks() const {
  std::lock_guard g(impl_->tasksMutex);
  int n = 0;
  for (const platform::TaskHandle& task : impl_->tasks) n += task.HasEnded() ? 0 : 1;
  return n;
}

// Reads the version as hexadecimal with or without "0x": "0x1F" gives 1, then 1 * 16 + 15 = 31,
// and "10" gives 16. Empty text, a bare "0x", any other character and a value over 32 bits give 0,
// which UpdateCalibrationData treats as no newer than anything from 0 up.
std::int32_t OVPressureCalibrator::VersionNumber(std::string_view version) {
  if (version.size() >= 2 && version[0] == '0' && (version[1] == 'x' || version[1] == 'X')) version.remove_prefix(2);
  if (version.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : version) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so `value` is at most 32 bits wide before the next multiplication
    // and the 64-bit sum cannot overflow, however long the text is.
    if (value > 0xFFFFFFFFu) return 0;
  }
  // Values above 7FFFFFFF come out negative: "FFFFFFFF" gives -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

bool OVPressureCalibrator::IsStorableSerial(std::string_view serialNumber) {
  // These characters are the file's own separators: ";" divides the parts, and CR or LF ends a
  // line. The serial number is written without escaping, so it must not contain them.
  return !serialNumber.empty() && serialNumber.find_first_of(";\r\n") == std::string_view::npos;
}

// The same reading as Load uses, with the reason for a failure dropped.
std::optional<OVPressureCalibrator::StoreLine> OVPressureCalibrator::ParseLine(std::string_view line) {
  LineFault fault = LineFault::None;
  std::string serialNumber;
  return ReadStoreLine(line, fault, serialNumber);
}

std::string OVPressureCalibrator::FormatLine(const std::string& serialNumber, const Ondavi::CalibrationData& data,
                                             const Ondavi::PressureCoefficients& coefficients) {
  // The coefficients' record form leaves the modifier map out; it goes under "DirectionModifiers".
  Json coefficientsJson = coefficients.ToJson(false);
  // Takes only this one member from the full form; the rest of the line stays in the record form.
  coefficientsJson["DirectionModifiers"] = coefficients.ToJson(true)["DirectionModifiers"];
  // The line has no line end; SaveLocked adds it. The caller must have checked the serial number
  // with IsStorableSerial for the line to read back.
  return serialNumber + ";" + LinePart(data.ToJson()) + ";" + LinePart(coefficientsJson);
}

}  // namespace Ondavi
