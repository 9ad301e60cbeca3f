/*
 * Remembers the brushes seen and the firmware images stored, and uses both to tell whether a brush
 * can be updated and to start the update. Two text lists in the local store back this: one line
 * per brush, and one per image, whose commas turned into "~" give the image's file name. The
 * constructor loads both lists before it takes in the images shipped with the app, and then asks
 * for a fetch. What background tasks need sits in the shared state, which they hold themselves and
 * which can outlive the manager. Separate mutexes guard the seen brushes, the list text, the
 * writing of images and the fetch task.
 */
#include "device/firmware/ov_firmware_manager.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "device/core/ov_exceptions.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_settings.h"
#include "device/firmware/ov_firmware_image.h"
#include "device/firmware/ov_firmware_manager_shared.h"
#include "device/link/ov_device.h"
#include "device/link/ov_service.h"
#include "platform/engine/resources.h"

namespace Ondavi {

namespace firmwarestore {

// The logger is created at the first call, so it is ready however early another part of the
// program logs.
const Logger& Log() {
  static const Logger logger{"Ondavi.OVFirmwareManager"};
  return logger;
}

// Takes both "\n" and "\r\n" endings. A final line break adds no empty line, but an empty line in
// the middle is kept: "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = next;
  }
  return lines;
}

// Keeps empty parts, so the count is one more than the number of separators. "a~~b" gives three
// parts and an empty text gives one; callers rely on the exact count to refuse malformed lines and
// names.
std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string Trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

// Trims each value, so "OVAV, 1.0 ,1.2.0" reads the same as the line without blanks.
std::vector<std::string> SplitValues(std::string_view line) {
  std::vector<std::string> values = Split(line, ',');
  for (auto& v : values) v = Trim(v);
  return values;
}

// Tests for the characters that end a value or a line in the list files. Whatever goes into a list
// must pass this, or it would read back as different entries.
bool HasSeparator(std::string_view value) { return value.find_first_of(",\r\n") != std::string_view::npos; }

}  // namespace firmwarestore

using firmwarestore::Log;

namespace {

constexpr const char* kSeenLine = "{0},{1},{2},{3}\n";
constexpr const char* kListLine = "{0},{1},{2}\n";
// Holds one value instead of three, so ParseAvailableFirmwareLine skips it and the list counts as
// having no images. Its line break lets later entries be appended after it.
constexpr const char* kClearedList = "cleared\n";

std::string Dir() { return std::string(OVFirmwareManager::localFirmwareDirectory); }

// A revision that is not known counts as version zero.
Version RevisionOf(const std::optional<Version>& v) { return v.value_or(Version::Zero()); }

}  // namespace

// ---- shared state ----

std::string OVFirmwareManager::Shared::ListText() const {
  std::lock_guard g(listMutex_);
  return listText_;
}

void OVFirmwareManager::Shared::SetListText(std::string text) {
  std::lock_guard g(listMutex_);
  listText_ = std::move(text);
}

// The listed prefix only has to begin the model number, while the software revision must be equal.
// For a model "OVAV12" with revision 1.0, the lines "OVAV,1.0,1.2.0" and "OVAV,1.0,1.3.0" give the
// second one, with the file name "OVAV~1.0~1.3.0". Without a match, or when `sw` is not a version,
// the result has version zero and no file name.
OVFirmwareFile OVFirmwareManager::Shared::FindLatest(const std::string& hw, const std::string& sw) const {
  OVFirmwareFile best(Version::Zero(), std::string());
  Log().Debug(OV_CTX(hw, sw), "Checking latest local firmware.");
  const std::optional<Version> software = Version::Parse(sw);
  for (const std::string& line : firmwarestore::SplitLines(ListText())) {
    const std::optional<AvailableFirmwareLine> entry = ParseAvailableFirmwareLine(line);
    if (!entry) continue;
    if (!hw.starts_with(entry->prefix) || !software || entry->software != *software) continue;
    // Strictly greater, so the first of two equal versions stays, and an image listed as version
    // zero is not chosen.
    if (entry->firmware > best.FwVersion) {
      // The name comes from the line as written, not from the trimmed values, because the image
      // was stored under the untrimmed name.
      std::string fileName = line;
      for (char& c : fileName)
        if (c == ',') c = '~';
      best = OVFirmwareFile(entry->firmware, std::move(fileName));
    }
  }
  if (best.FwVersion != Version::Zero()) {
    const std::string fw = best.FwVersion.ToString();
    Log().Debug(OV_CTX(hw, sw, fw), "Local firmware found.");
  }
  return best;
}

std::optional<OVFirmwareFile> OVFirmwareManager::Shared::LocalFirmware(const std::string& hw,
                                                                       const std::string& sw) const {
  // The lambda may hold `this` because the lookup is used only while this call runs.
  return OVFirmwareImage::GetLocalFirmware(
      hw, sw, [this](const std::string& h, const std::string& s) { return FindLatest(h, s); },
      &OVFirmwareImage::ReadStoredImage);
}

// ---- construction ----

OVFirmwareManager::OVFirmwareManager() : OVFirmwareManager(Options{}) {}

// The order matters. The list text must be set before LoadInAppFirmware, because
// ProcessNewFirmwareFile looks there to see which images are already listed.
OVFirmwareManager::OVFirmwareManager(Options options) : shared_(std::make_shared<Shared>()) {
  shared_->clock = options.clock ? options.clock : platform::Clock::DefaultShared();
  shared_->fetchPollInterval = options.fetchPollInterval;
  shared_->downloadTimeout = options.downloadTimeout;
  shared_->owner = this;
  fetchEnvironment_ = std::move(options.fetchEnvironment);

  // Each use of the two files below allows for a null pointer, so the manager works on with lists
  // in memory when a file could not be opened.
  try {
    seenDevicesFile = OVLocalStore::Open(Dir(), std::string(SeenDevicesFilename), true, false);
    availableFirmwareFile = OVLocalStore::Open(Dir(), std::string(AvailableFirmwareFilename), true, false);
  } catch (const std::exception& ex) {
    // Only a full disk gets here (creating an absent list file); the lists count as empty.
    Log().Error(ex, "Could not open the firmware lists.");
  }
  shared_->SetListText(availableFirmwareFile ? availableFirmwareFile->GetData() : std::string());
  LoadDevices(seenDevicesFile ? seenDevicesFile->GetData() : std::string());
  LoadInAppFirmware();
  SetShouldFetchFirmware(true);
}

OVFirmwareManager::~OVFirmwareManager() {
  // Cleared before the abort: a download callback that finds no owner does not store its image.
  // The shared state itself stays alive as long as a task holds it.
  shared_->owner = nullptr;
  std::lock_guard g(taskMutex_);
  if (fetchFirmwareTask.IsValid()) fetchFirmwareTask.Abort();
}

// Fills two views of the list: one entry per serial number, and for each model and software
// revision the highest firmware version seen. The second one decides what the fetch asks for.
// Lines that do not parse are skipped and the rest still count.
void OVFirmwareManager::LoadDevices(const std::string& data) {
  std::lock_guard g(seenMutex_);
  seenDevices.clear();
  distinctHW.clear();
  Log().Debug(OV_CTX(data), "Loading seen devices.");
  for (const std::string& line : firmwarestore::SplitLines(data)) {
    const std::optional<SeenDevicesLine> entry = ParseSeenDevicesLine(line);
    if (!entry) continue;
    const std::string& serial = entry->serial;
    const std::string& modelNumber = entry->modelNumber;
    const std::string& software = entry->software;
    const std::string& firmware = entry->firmware;
    const Version& sw = entry->softwareVersion;
    const Version& fw = entry->firmwareVersion;
    bool known = false;
    for (const auto& [s, info] : seenDevices) known = known || s == serial;
    // The first line of a serial number wins here; a repeated line still counts for the revisions
    // below.
    if (!known) seenDevices.emplace_back(serial, DeviceInfo(serial, modelNumber, software, firmware));

    // Points into `distinctHW`, so nothing may be added to that container between here and the
    // last use in this round.
    RevisionMap* revisions = nullptr;
    for (auto& [model, map] : distinctHW)
      if (model == modelNumber) revisions = &map;
    if (!revisions) revisions = &distinctHW.emplace_back(modelNumber, RevisionMap{}).second;
    bool stored = false;
    for (auto& [s, f] : *revisions) {
      if (s != sw) continue;
      stored = true;
      // Two brushes of one model and revision with firmware 1.0.3 and 1.2.0 leave 1.2.0, whichever
      // line comes first.
      if (fw > f) f = fw;
    }
    if (!stored) revisions->emplace_back(sw, fw);
  }
}

// Goes through a text resource that names one image per line. A missing or failing image is logged
// and passed over, so it does not keep the others from being stored.
void OVFirmwareManager::LoadInAppFirmware() {
  Log().Debug("Loading in-app firmware.");
  const std::optional<std::string> list = platform::engine::Resources::LoadText(InAppFirmwareResource);
  if (!list) {
    Log().Warn("Firmware list resource unavailable.");
    return;
  }
  for (const std::string& rawLine : firmwarestore::SplitLines(*list)) {
    const std::string line = firmwarestore::Trim(rawLine);
    // Empty lines and names that begin with a dot are not images.
    if (line.empty() || line.starts_with(".")) continue;
    const std::string resource = std::string(InAppFirmwareResource) + "/" + line;
    const std::optional<std::vector<std::uint8_t>> bytes = platform::engine::Resources::LoadBytes(resource);
    if (!bytes) {
      Log().Warn(OV_CTX(resource), "Resource not found.");
      Log().Warn("Resource not found. resource={0}.", resource);
      continue;
    }
    Log().Trace(OV_CTX(resource), "Resource loaded.");
    try {
      // Runs at each start; an image that is already listed and still on disk is left alone there.
      ProcessNewFirmwareFile(line, *bytes);
    } catch (const std::exception& ex) {
      Log().Error(ex, OV_CTX(resource), "Could not store the in-app firmware.");
    }
  }
}

// ---- lines of the list files ----

std::optional<OVFirmwareManager::SeenDevicesLine> OVFirmwareManager::ParseSeenDevicesLine(
    std::string_view line) {
  // The order is serial number, model number, software revision, firmware revision, as kSeenLine
  // writes them.
  const std::vector<std::string> values = firmwarestore::SplitValues(line);
  if (values.size() != 4) {
    Log().Debug("Invalid line, should contain 4 values.");
    return std::nullopt;
  }
  const std::string& serial = values[0];
  const std::string& modelNumber = values[1];
  const std::string& software = values[2];
  const std::string& firmware = values[3];
  if (firmwarestore::HasSeparator(serial) || firmwarestore::HasSeparator(modelNumber)) {
    // Never written so (RegisterDevice refuses such brushes); saving it would split the line.
    Log().Debug("Invalid line, a value holds a line break.");
    return std::nullopt;
  }
  const std::optional<Version> sw = Version::Parse(software);
  const std::optional<Version> fw = Version::Parse(firmware);
  if (!sw || !fw) {
    // Names the value that failed, and the software revision when both did.
    const std::invalid_argument parseError("Not a version: '" + (sw ? firmware : software) + "'.");
    Log().Warn(parseError, OV_CTX(software, firmware), "SeenDevices file is malformated.");
    return std::nullopt;
  }
  return SeenDevicesLine{serial, modelNumber, software, firmware, *sw, *fw};
}

std::optional<OVFirmwareManager::AvailableFirmwareLine> OVFirmwareManager::ParseAvailableFirmwareLine(
    std::string_view line) {
  // The order is model prefix, software revision, firmware version. The "cleared" line ends here
  // as well, with one value.
  const std::vector<std::string> values = firmwarestore::SplitValues(line);
  if (values.size() != 3) {
    Log().Trace(LogContext().Add("Length", values.size()), "Invalid line, should contain 3 values.");
    return std::nullopt;
  }
  // Never written so (ProcessNewFirmwareFile refuses such names).
  if (firmwarestore::HasSeparator(values[0])) return std::nullopt;
  const std::optional<Version> sw = Version::Parse(values[1]);
  const std::optional<Version> fw = Version::Parse(values[2]);
  if (!sw || !fw) return std::nullopt;
  return AvailableFirmwareLine{values[0], *sw, *fw};
}

// ---- seen brushes ----

bool OVFirmwareManager::RegisterDevice(const DeviceInfo& deviceInfo) {
  const std::string& serial = deviceInfo.SerialNumber;
  const std::string& modelNumber = deviceInfo.ModelNumber;
  if (firmwarestore::HasSeparator(serial) || firmwarestore::HasSeparator(modelNumber)) {
    // A value with a separator would split or add lines of "SeenDevices".
    Log().Warn(OV_CTX(serial, modelNumber), "Device not recorded, its identity holds a list separator.");
  } else {
    {
      // This block must end before SaveSeenDevices is called, as that takes the same mutex.
      std::lock_guard g(seenMutex_);
      bool replaced = false;
      for (auto& [s, info] : seenDevices) {
        if (s != serial) continue;
        info = deviceInfo;
        replaced = true;
      }
      if (!replaced) seenDevices.emplace_back(serial, deviceInfo);
    }
    SaveSeenDevices();
  }
  // With test firmware on, each brush is offered the update, whatever its version and whether or
  // not an image is stored.
  if (OVSettings::UseTestFirmware) return true;
  return HasNewerFirmware(deviceInfo);
}

// Gives the same answer as RegisterDevice without recording the brush.
bool OVFirmwareManager::CheckFirmwareBeforeUpdate(const DeviceInfo& deviceInfo) const {
  if (OVSettings::UseTestFirmware) return true;
  return HasNewerFirmware(deviceInfo);
}

// A brush whose firmware revision is unknown counts as 0.0.0, so a matching stored image is newer.
// An equal version is not, and neither is the version zero that stands for no image.
bool OVFirmwareManager::HasNewerFirmware(const DeviceInfo& deviceInfo) const {
  const OVFirmwareFile latest =
      FindLatestLocalFirmware(deviceInfo.ModelNumber, RevisionOf(deviceInfo.SoftwareRevision).ToString());
  return latest.FwVersion > RevisionOf(deviceInfo.FirmwareRevision);
}

// The text is put together under the lock and saved after its release, so the disk write does not
// hold up other users of the list. The whole file is rewritten each time.
void OVFirmwareManager::SaveSeenDevices() {
  Log().Debug("Saving seen devices.");
  std::string text;
  {
    std::lock_guard g(seenMutex_);
    for (const auto& [serial, info] : seenDevices) {
      text += Logger::Fill(kSeenLine, {serial, info.ModelNumber, RevisionOf(info.SoftwareRevision).ToString(),
                                       RevisionOf(info.FirmwareRevision).ToString()});
    }
  }
  // With no brush recorded the file is left as it is.
  if (!seenDevicesFile || text.empty()) return;
  try {
    seenDevicesFile->Save(text);
  } catch (const std::exception& ex) {
    // A full disk: the store has logged it; the brush stays seen for this run.
    Log().Error(ex, "Could not save seen devices.");
  }
}

std::vector<DeviceInfo> OVFirmwareManager::SeenDevices() const {
  std::lock_guard g(seenMutex_);
  std::vector<DeviceInfo> out;
  out.reserve(seenDevices.size());
  for (const auto& [serial, info] : seenDevices) out.push_back(info);
  return out;
}

// ---- stored images ----

OVFirmwareFile OVFirmwareManager::FindLatestLocalFirmware(const std::string& hw,
                                                          const std::string& sw) const {
  return shared_->FindLatest(hw, sw);
}

std::string OVFirmwareManager::AvailableFirmwareText() const { return shared_->ListText(); }

// Takes an image in only when its name has three parts, the last two are versions, and its bytes
// parse for that model and revision. The image is saved first and listed second, so a failed save
// leaves no entry without a file. The lock spans the whole run, so two arrivals of one image
// cannot both find it unlisted and add it twice.
void OVFirmwareManager::ProcessNewFirmwareFile(const std::string& filename,
                                               const std::vector<std::uint8_t>& data) {
  std::lock_guard writing(writeMutex_);
  const std::vector<std::string> parts = firmwarestore::Split(filename, '~');
  if (parts.size() != 3 || !OVLocalStore::IsAcceptableFilename(filename)) {
    Log().Warn(OV_CTX(filename), "Firmware file name not accepted.");
    return;
  }
  // Commas and line breaks would damage the list, and a blank part would make a prefix that fits
  // every model or a version that does not parse.
  for (const std::string& part : parts) {
    if (firmwarestore::HasSeparator(part) || firmwarestore::Trim(part).empty()) {
      Log().Warn(OV_CTX(filename), "Firmware file name not accepted.");
      return;
    }
  }
  const std::string hw = firmwarestore::Trim(parts[0]);
  const std::string sw = firmwarestore::Trim(parts[1]);
  if (!Version::Parse(sw) || !Version::Parse(firmwarestore::Trim(parts[2]))) {
    Log().Warn(OV_CTX(filename), "Firmware file name not accepted.");
    return;
  }

  // Uses the parts untrimmed, so that swapping the commas back to "~" gives exactly `filename`
  // again.
  const std::string line = Logger::Fill(kListLine, {parts[0], parts[1], parts[2]});
  // SplitLines returns lines without their ending, so the line break is cut off for the
  // comparison.
  const std::string listedLine = line.substr(0, line.size() - 1);
  bool listed = false;
  for (const std::string& l : firmwarestore::SplitLines(shared_->ListText()))
    listed = listed || l == listedLine;
  // A listed image is written again only when its file has gone missing or empty.
  if (listed && OVFirmwareImage::StoredImagePresent(filename)) return;

  // Checked before it is kept: a broken image would be offered to every brush of its model
  // and fail each update.
  if (!OVFirmwareImage::ParseFirmware(hw, sw, data)) {
    const std::size_t length = data.size();
    Log().Warn(OV_CTX(filename, length), "Firmware image refused, it does not parse.");
    return;
  }

  // Opening can create the file, so it waits until the image has been accepted.
  std::shared_ptr<OVLocalStore> image = OVLocalStore::Open(Dir(), filename, true, true);
  if (!image->Save(data)) return;  // logged by the store; not listed, so it is taken again
  // An image that was already listed has only had its file restored; a second entry would repeat
  // it.
  if (listed || !availableFirmwareFile) return;
  try {
    availableFirmwareFile->Append(line);
  } catch (const IOException& ex) {
    Log().Error(ex, OV_CTX(filename), "Could not list the firmware image.");
    return;
  }
  // Comes after the append, so the text in memory does not name an image that the list file lacks.
  // Reading and setting are two steps, which the write lock holds together.
  shared_->SetListText(shared_->ListText() + line);
}

// Deletes the image files first and resets the list last, since the list is the only record of
// their names. Takes the write lock itself, so it must not be called with that lock held.
void OVFirmwareManager::RemoveAllLocalFirmware() {
  std::lock_guard writing(writeMutex_);
  Log().Debug("Removing locally stored firmware.");
  for (const std::string& line : firmwarestore::SplitLines(shared_->ListText())) {
    const std::optional<AvailableFirmwareLine> entry = ParseAvailableFirmwareLine(line);
    if (!entry) continue;
    // The name lookups use (the line as written) and the name of its versions' text forms.
    std::string asWritten = line;
    for (char& c : asWritten)
      if (c == ',') c = '~';
    // Differs from the written name when the line has blanks around a value: "OVAV, 1.0,1.2.0"
    // gives "OVAV~1.0~1.2.0" here.
    const std::string canonical =
        entry->prefix + "~" + entry->software.ToString() + "~" + entry->firmware.ToString();
    for (const std::string& name : {canonical, asWritten}) {
      const std::string path = OVFirmwareImage::StoredImagePath(name);
      std::error_code ec;
      // Opening a missing file would create it, so only files that exist are opened for deletion.
      // This also covers the usual case where both names are the same and the first round has
      // deleted the file.
      if (path.empty() || !std::filesystem::exists(path, ec)) continue;
      OVLocalStore::Open(Dir(), name, true, true)->Delete();
    }
  }
  if (availableFirmwareFile) availableFirmwareFile->Save(std::string(kClearedList));
  shared_->SetListText(kClearedList);
}

std::optional<OVFirmwareFile> OVFirmwareManager::GetLocalFirmware(const std::string& hw,
                                                                  const std::string& sw) const {
  return shared_->LocalFirmware(hw, sw);
}

std::optional<OVFirmwareFile> OVFirmwareManager::ParseFirmware(const std::string& hw, const std::string& sw,
                                                               std::span<const std::uint8_t> firmware) {
  return OVFirmwareImage::ParseFirmware(hw, sw, firmware);
}

// ---- update ----

platform::TaskHandle OVFirmwareManager::StartFirmwareUpdate(const std::string& address,
                                                            const DeviceInfo& deviceInfo,
                                                            std::shared_ptr<IOVBootloaderFlasher> flasher,
                                                            UpdateFinished onUpdateFinished,
                                                            bool autoReconnect) {
  // The task gets copies and the shared state, not `this`, so it can go on after the manager is
  // gone.
  auto shared = shared_;
  return platform::TaskDistributor::Dispatch(
      "", 0, [shared, address, deviceInfo, flasher, onUpdateFinished, autoReconnect](std::stop_token stop) {
        const auto started = shared->clock->Now();
        const std::string hw = deviceInfo.ModelNumber;
        const std::string sw = RevisionOf(deviceInfo.SoftwareRevision).ToString();
        bool ok = false;
        // Without a usable image or a flasher `ok` stays false and the flasher is not called; the
        // callback below still reports the failure.
        if (std::optional<OVFirmwareFile> image = shared->LocalFirmware(hw, sw); image && flasher) {
          ok = flasher->LoadFirmware(hw, sw, *image, stop);
        }
        const auto elapsed = shared->clock->Now() - started;
        // Set after failed attempts too, so LastFlashDuration tells how long the latest attempt
        // took, not the latest success.
        shared->lastFlashNanos = elapsed.count();
        if (!ok) {
          Log().Error("Firmware update failed.");
        } else {
          // Cuts to whole seconds: 90.9 seconds are logged as 90.
          const long long duration = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
          Log().Info(OV_CTX(duration), "Firmware update successful.");
        }
        if (onUpdateFinished) onUpdateFinished(address, ok, autoReconnect);
      });
}

platform::Clock::Duration OVFirmwareManager::LastFlashDuration() const {
  return platform::Clock::Duration(shared_->lastFlashNanos.load());
}

platform::TaskHandle OVFirmwareManager::StartFirmwareUpdate(const std::shared_ptr<OVDevice>& device,
                                                            UpdateFinishedAction onUpdateFinished,
                                                            bool autoReconnect) {
  // Without a device no task starts and `onUpdateFinished` is not called; the caller gets an empty
  // handle.
  if (!device) return {};
  auto flasher = device->Services.GetAs<IOVBootloaderFlasher>(OVDevice::ServiceBootloaderKey);
  return StartFirmwareUpdate(device->Address, device->DeviceInfo(), std::move(flasher),
                             std::move(onUpdateFinished), autoReconnect);
}

// ---- the device manager's view ----

void OVFirmwareManager::InstallCoreHooks() {
  // The hooks are shared by the whole program, so the factory is set under their mutex. It builds
  // a new manager with default options at each call.
  std::lock_guard g(FirmwareHooksMutex());
  FirmwareHooks().CreateFirmwareManager = []() -> std::shared_ptr<IOVFirmwareManager> {
    return std::make_shared<OVFirmwareManager>();
  };
}

// A null device gives false, and nothing is recorded.
bool OVFirmwareManager::RegisterDevice(const std::shared_ptr<OVDevice>& device) {
  return device && RegisterDevice(device->DeviceInfo());
}

bool OVFirmwareManager::CheckFirmwareBeforeUpdate(const std::shared_ptr<OVDevice>& device) {
  return device && CheckFirmwareBeforeUpdate(device->DeviceInfo());
}

// ---- fetch flag and task ----

bool OVFirmwareManager::ShouldFetchFirmware() const { return shared_->shouldFetch.load(); }

// The flag lives in the shared state because a fetch that is stopped early sets it again from its
// own task.
void OVFirmwareManager::SetShouldFetchFirmware(bool value) { shared_->shouldFetch = value; }

platform::TaskHandle OVFirmwareManager::FetchTask() const {
  // FetchFirmwareUpdates and Deinitialise replace the handle under this lock, so it is copied
  // under it too.
  std::lock_guard g(taskMutex_);
  return fetchFirmwareTask;
}

// Drops the handle after the abort, so a second call returns at once. The fetch generation is not
// raised, so a fetch that stops midway because of this still counts as the newest and sets the
// fetch flag again.
void OVFirmwareManager::Deinitialise() {
  std::lock_guard g(taskMutex_);
  if (!fetchFirmwareTask.IsValid()) return;
  fetchFirmwareTask.Abort();
  fetchFirmwareTask = platform::TaskHandle();
}

}  // namespace Ondavi
