/*
 * Reads the identity texts of a brush one after the other and turns their raw bytes into a
 * DeviceInfo. ReadDeviceInfo asks for a field and sleeps on infoChanged_; the plugin's answer
 * passes through OnRead, which checks the UUID and cleans the bytes, to StoreValue, which
 * corrects, parses and stores the value and wakes the reader. infoMutex_ guards the info, the
 * answered flags and the note of the current read, from which a failed read is repeated. The model
 * number has to come before the software revision, whose correction depends on it.
 */
#include "device/link/ov_service_device_info.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "device/core/ov_log.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVServiceDeviceInfo"};
  return logger;
}

// uuid points at the static strings of the class, and terminating is the trace text for a read
// stopped while waiting at this field.
struct FieldRow {
  const char* field;
  const std::string* uuid;
  const char* terminating;
};

// The row order is the order of reading, and the row number is also the index into answered_ and
// the case number in StoreValue and FieldValue. Moving or adding a row means changing all of these
// together.
const std::array<FieldRow, 4>& Rows() {
  static const std::array<FieldRow, 4> rows = {{
      {"ModelNumber", &OVServiceDeviceInfo::ModelNumberUUID, "Thread terminating, should respawn at model number."},
      {"SerialNumber", &OVServiceDeviceInfo::SerialNumberUUID,
       "Thread terminating, should respawn at serial number."},
      {"FirmwareRevision", &OVServiceDeviceInfo::FirmwareRevisionUUID,
       "Thread terminating, should respawn at firmware revision."},
      {"SoftwareRevision", &OVServiceDeviceInfo::SoftwareRevisionUUID,
       "Thread terminating, should respawn at software revision."},
  }};
  return rows;
}

// Gives -1 for an unknown name, so the result has to be checked before it is used as an index.
int FieldIndex(const std::string& field) {
  for (std::size_t i = 0; i < Rows().size(); ++i)
    if (field == Rows()[i].field) return static_cast<int>(i);
  return -1;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The range from space to tilde in ASCII.
bool Printable(std::uint8_t b) { return b >= 32 && b <= 126; }

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// A waiting read re-checks its condition at least this often; answers and stops wake it
// at once.
constexpr auto kWaitSlice = std::chrono::hours(1);

}  // namespace

// Only the service UUID is set here, because the reads of this class pass their characteristic
// along.
OVServiceDeviceInfo::OVServiceDeviceInfo(std::string address) : OVService(std::move(address)) {
  SetServiceUUID(DeviceInfoServiceUUID);
}

// The bytes 41 00 42 00 00 become "AbB" with one 00 in `replaced`. Empty input, or input without a
// printable byte, gives "".
std::string OVServiceDeviceInfo::CleanValue(const std::vector<std::uint8_t>& bytes,
                                            std::vector<std::uint8_t>* replaced) {
  // The tail is cut first, so padding at the end neither turns into 'b' characters nor shows up in
  // `replaced`.
  std::size_t end = bytes.size();
  while (end > 0 && !Printable(bytes[end - 1])) --end;
  std::string text;
  text.reserve(end);
  for (std::size_t i = 0; i < end; ++i) {
    if (Printable(bytes[i])) {
      text.push_back(static_cast<char>(bytes[i]));
    } else {
      text.push_back('b');
      if (replaced) replaced->push_back(bytes[i]);
    }
  }
  return text;
}

// The last letter 'c' (0x63) received as 'b' (0x62) differs in one bit and is corrected; received
// as 'd' (0x64) it differs in three bits and the text is returned as it came.
std::string OVServiceDeviceInfo::CorrectModelNumber(const std::string& modelNumber) {
  const std::string& e = ElectricModelNumber;
  if (modelNumber.size() != e.size() || modelNumber == e) return modelNumber;
  int positions = 0;
  int bits = 0;
  for (std::size_t i = 0; i < e.size(); ++i) {
    // Without the unsigned casts a negative char would be sign-extended and add its upper bits to
    // the count.
    unsigned diff = static_cast<unsigned char>(modelNumber[i]) ^ static_cast<unsigned char>(e[i]);
    if (diff == 0) continue;
    ++positions;
    bits += __builtin_popcount(diff);
  }
  if (positions != 1 || bits != 1) return modelNumber;
  const std::string& value = modelNumber;
  const std::string& changed = e;
  Log().Debug(OV_CTX(value, changed), "Changed model number value.");
  return e;
}

// With a model starting "OndaviAdult", "A.6.12" becomes "9.7.14"; with another model the letter is
// merely dropped, giving ".6.12".
std::string OVServiceDeviceInfo::CorrectSoftwareRevision(const std::string& modelNumber, const std::string& text) {
  std::string original = text;
  // The fixed corrections run before the filter, which would remove the 'A' this comparison needs.
  if (StartsWith(modelNumber, "OndaviAdult") && original == "A.6.12") original = "9.7.14";
  bool platform3 = StartsWith(modelNumber, "OVAV3") || StartsWith(modelNumber, "OVJV3");
  if (platform3 && original == "1.0.0") original = "1.0";
  std::string value;
  for (char c : original)
    if ((c >= '0' && c <= '9') || c == '.') value.push_back(c);
  if (value.size() != original.size()) Log().Debug(OV_CTX(original, value), "Replaced forbidden characters.");
  // Leading dots go only when there is a trailing one: ".1.2." becomes "1.2", while ".1.2" stays.
  if (!value.empty() && value.back() == '.') {
    std::size_t first = value.find_first_not_of('.');
    // A text of dots alone has no first kept position, and substr would throw on npos.
    if (first == std::string::npos) {
      value.clear();
    } else {
      std::size_t last = value.find_last_not_of('.');
      value = value.substr(first, last - first + 1);
    }
  }
  return value;
}

// Blocks until the brush has answered, so it must not run on the main thread, where the answers
// are delivered.
void OVServiceDeviceInfo::ReadDeviceInfo(InfoRetrievedAction infoRetrieved, std::stop_token stop) {
  Log().Debug("Reading device info.");
  // A default token can never be stopped, so the running task's own token takes its place.
  if (!stop.stop_possible()) stop = platform::TaskDistributor::CurrentStopToken();
  for (std::size_t i = 0; i < Rows().size(); ++i) {
    const FieldRow& row = Rows()[i];
    // The same UUID is the characteristic to read and the one the answer must carry. The call
    // takes infoMutex_ itself, so it comes before the lock below. For a field answered earlier it
    // asks nothing, and the wait finds its condition already true.
    ReadCharacteristic(*row.uuid, *row.uuid, row.field);
    std::unique_lock lock(infoMutex_);
    platform::WaitStatus status;
    // A slice that runs out just starts the next wait; this loop does not ask the brush again. A
    // repeat comes through the ReadCharacteristic without arguments.
    do {
      status = platform::Clock::Default().WaitFor(lock, infoChanged_, kWaitSlice, stop,
                                                  [&] { return answered_[i]; });
    } while (status == platform::WaitStatus::TimedOut);
    if (status == platform::WaitStatus::Aborted) {
      // Released before the callback, which may call Info or FieldValue and would otherwise block
      // on the same mutex.
      lock.unlock();
      Log().Trace(row.terminating);
      if (infoRetrieved) infoRetrieved(deviceAddress, nullptr);
      return;
    }
  }
  // A copy of its own, so what the receiver does with it does not reach info_.
  auto info = std::make_shared<DeviceInfo>(Info());
  std::string address = deviceAddress;
  if (!platform::MainThreadDispatcher::Enqueue([infoRetrieved, address, info] {
        if (infoRetrieved) infoRetrieved(address, info);
      })) {
    Log().Warn("No main-thread dispatcher, device info reported on the read task.");
    if (infoRetrieved) infoRetrieved(address, info);
  }
}

void OVServiceDeviceInfo::ReadCharacteristic(const std::string& characteristic, const std::string& characteristicCheck,
                                             const std::string& field) {
  {
    // The current read is noted even when the field is already answered; a repeat then returns
    // here as well. The block ends before the base class runs the retry handler and queues the
    // read, so neither happens under infoMutex_.
    std::lock_guard g(infoMutex_);
    currentCharacteristic_ = characteristic;
    currentCharacteristicCheck_ = characteristicCheck;
    currentField_ = field;
    if (AnsweredLocked(field)) return;
  }
  Log().Trace(OV_CTX(field), "Reading characteristic.");
  // Field and expected UUID are captured by value, so a late answer is filed under the field it
  // was asked for, even if the current read has moved on.
  OVService::ReadCharacteristic(characteristic,
                                [this, field, characteristicCheck](const std::string& uuid, const Bytes& bytes) {
                                  OnRead(field, characteristicCheck, uuid, bytes);
                                });
}

// Copies the noted read under the lock and releases it, because the call below locks the same
// non-recursive mutex.
void OVServiceDeviceInfo::ReadCharacteristic() {
  std::string characteristic, check, field;
  {
    std::lock_guard g(infoMutex_);
    characteristic = currentCharacteristic_;
    check = currentCharacteristicCheck_;
    field = currentField_;
  }
  // No read has been started yet, so there is nothing to repeat.
  if (field.empty()) return;
  ReadCharacteristic(characteristic, check, field);
}

void OVServiceDeviceInfo::OnRead(const std::string& field, const std::string& expected,
                                 const std::string& reportedUUID, const std::vector<std::uint8_t>& bytes) {
  std::string characteristicUUID = Upper(reportedUUID);
  Log().Trace(OV_CTX(characteristicUUID), "Characteristic read.");
  // Compared in upper case, since the plugin may spell the UUID differently. A mismatch is
  // ignored: the field stays unanswered and the reader keeps waiting.
  if (characteristicUUID != Upper(expected)) return;
  bool known = false;
  // The expected UUID comes from the caller of a public method, so it must also be one of the four
  // in the table.
  for (const auto& row : Rows()) known = known || characteristicUUID == Upper(*row.uuid);
  if (!known) return;

  std::vector<std::uint8_t> replaced;
  std::string value = CleanValue(bytes, &replaced);
  if (!replaced.empty()) {
    // Replaced bytes 00 and 1F are logged as "0x001F".
    std::string nonAlphanumerics = "0x";
    for (auto b : replaced) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", b);
      nonAlphanumerics += hex;
    }
    // Taken before StoreValue, so the log shows the info without the value now arriving.
    DeviceInfo so_far = Info();
    std::string SerialNumber = so_far.SerialNumber;
    std::string hw = so_far.ModelNumber;
    std::string sw = so_far.SoftwareRevisionText();
    std::string fw = so_far.FirmwareRevisionText();
    Log().Debug(OV_CTX(nonAlphanumerics, SerialNumber, hw, sw, fw), "Non-alphanumerics replaced.");
  }
  StoreValue(field, value);
}

// Locks twice, once to fetch the model number and once to store, with the corrections and parsing
// in between.
void OVServiceDeviceInfo::StoreValue(const std::string& field, const std::string& value) {
  int index = FieldIndex(field);
  if (index < 0) return;
  std::string modelNumber;
  {
    std::lock_guard g(infoMutex_);
    // Needed for the software revision. While it is still empty, no model-specific correction
    // applies.
    modelNumber = info_.ModelNumber;
  }
  // Work out the value outside the lock (the rules log).
  DeviceInfo update;
  switch (index) {
    case 0:
      update.ModelNumber = CorrectModelNumber(value);
      // Parsed from the corrected text, so a one-bit error does not lead to a different model.
      update.DeviceModel = DeviceInfo::ParseModel(update.ModelNumber);
      break;
    case 1:
      update.SerialNumber = value;
      break;
    case 2: {
      auto version = Version::Parse(value);
      if (!version) Log().Warn(OV_CTX(value), "Invalid firmware revision string.");
      // An unreadable version is stored as zero and still counts as answered, so the reader goes
      // on to the next field.
      update.FirmwareRevision = version.value_or(Version::Zero());
      break;
    }
    case 3: {
      std::string cleaned = CorrectSoftwareRevision(modelNumber, value);
      auto version = Version::Parse(cleaned);
      if (!version) {
        const std::string& value = cleaned;
        Log().Warn(OV_CTX(value), "Invalid software revision string.");
      }
      update.SoftwareRevision = version.value_or(Version::Zero());
      break;
    }
    default:
      return;
  }
  {
    std::lock_guard g(infoMutex_);
    switch (index) {
      case 0:
        info_.ModelNumber = update.ModelNumber;
        info_.DeviceModel = update.DeviceModel;
        break;
      case 1:
        info_.SerialNumber = update.SerialNumber;
        break;
      case 2:
        info_.FirmwareRevision = update.FirmwareRevision;
        break;
      case 3:
        info_.SoftwareRevision = update.SoftwareRevision;
        break;
    }
    // Set in the same locked section as the value, so a reader that sees the flag also finds the
    // value. Nothing here resets it, which lets a new read task skip the field.
    answered_[index] = true;
  }
  // Sent after the lock is released, so the woken reader does not run straight into a held mutex.
  infoChanged_.notify_all();
}

// The caller must hold infoMutex_. An unknown field counts as not answered.
bool OVServiceDeviceInfo::AnsweredLocked(const std::string& field) const {
  int index = FieldIndex(field);
  return index >= 0 && answered_[index];
}

DeviceInfo OVServiceDeviceInfo::Info() const {
  std::lock_guard g(infoMutex_);
  return info_;
}

std::string OVServiceDeviceInfo::FieldValue(const std::string& field) const {
  std::lock_guard g(infoMutex_);
  switch (FieldIndex(field)) {
    case 0: return info_.ModelNumber;
    case 1: return info_.SerialNumber;
    case 2: return info_.FirmwareRevisionText();
    case 3: return info_.SoftwareRevisionText();
    default: return "";
  }
}

// Tells an empty answer from a missing one, which FieldValue reports alike as "" for the model and
// serial number.
bool OVServiceDeviceInfo::FieldAnswered(const std::string& field) const {
  std::lock_guard g(infoMutex_);
  return AnsweredLocked(field);
}

}  // namespace Ondavi
