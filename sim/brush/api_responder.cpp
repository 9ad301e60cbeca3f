/*
 * Plays the device side of the brush's command protocol. A write enters OnWrite, which logs it,
 * asks TakeFault for a scripted fault, lets Handle change the state and build the answer, and then
 * notifies the brush. State, logs and faults share one mutex, which is released before any call
 * into the brush, so the helpers that expect it held must not be mixed with the public methods
 * that take it. Changes to calibration or motor power go to the brush through UpdateMotorLoad.
 * Attach makes the connection; the constructor alone installs no write handler.
 */
#include "sim/brush/api_responder.h"

#include <algorithm>

#include "sim/brush/brush_model.h"

namespace sim {

namespace {

using platform::ble::GattStatus;

// Opcodes of the command protocol (byte 0 of every command and of its answer).
constexpr std::uint8_t kReadParameter = 0x10;
constexpr std::uint8_t kWriteParameter = 0x11;
constexpr std::uint8_t kSaveParameters = 0x12;
constexpr std::uint8_t kClearParameters = 0x13;
constexpr std::uint8_t kReadCalibration = 0x15;
constexpr std::uint8_t kSetTime = 0x1A;
constexpr std::uint8_t kGetTime = 0x1B;
constexpr std::uint8_t kSetOfflineMode = 0x20;
constexpr std::uint8_t kGetOfflineMode = 0x21;
constexpr std::uint8_t kSaveUnsavedData = 0x30;
constexpr std::uint8_t kGetMemoryStatus = 0x31;
constexpr std::uint8_t kReadMemory = 0x32;
constexpr std::uint8_t kClearDataMemory = 0x35;
constexpr std::uint8_t kLedEffect = 0x40;
constexpr std::uint8_t kMotorEffect = 0x41;
constexpr std::uint8_t kSectorDuty = 0x42;
constexpr std::uint8_t kConnectionInterval = 0xA0;
constexpr std::uint8_t kDeployment = 0xA3;
constexpr std::uint8_t kTravel = 0xAA;
// A write of exactly this many zero bytes asks for the bootloader. OnWrite and Handle both test
// for it and must agree.
constexpr std::size_t kBootloaderRequestSize = 20;

// Low byte first: 0x2C, 0x01 gives 0x012C, which is 300. Nothing is checked here; the caller must
// know that both bytes exist.
std::uint16_t U16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
// Each byte is widened to unsigned before the shift; as a plain int, a high byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
void PutU16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The smallest length each command needs; shorter ones are ignored as the firmware does.
std::size_t MinimumLength(std::uint8_t opcode) {
  // Handle indexes into the command without further checks and relies on these values. A parameter
  // write needs opcode, index and four value bytes, so 6; an LED effect needs 1 + 2 + 2 + 1 + 3 +
  // 3 = 12. Raise the value here when a case starts to read more bytes.
  switch (opcode) {
    case kReadParameter:
      return 2;
    case kWriteParameter:
      return 6;
    case kSetTime:
      return 5;
    case kSetOfflineMode:
      return 2;
    case kReadMemory:
      return 5;
    case kLedEffect:
      return 12;
    case kMotorEffect:
      return 8;
    case kSectorDuty:
      return 5;
    case kConnectionInterval:
      return 7;
    default:
      return 1;
  }
}

}  // namespace

// The handler is installed last, so the first write meets a finished responder.
std::shared_ptr<ApiResponder> ApiResponder::Attach(const std::shared_ptr<VirtualBrush>& brush,
                                                   std::shared_ptr<platform::Clock> clock) {
  auto responder = std::make_shared<ApiResponder>(brush, std::move(clock));
  // The brush owns the handler and with it the responder; the responder sees the brush weakly.
  brush->SetApiWriteHandler([responder](const Bytes& data) { return responder->OnWrite(data); });
  return responder;
}

// `brush` and `clock` must not be null: both are used right here. The platform flag has to be set
// before the factory parameters and the blank memory, which depend on it.
ApiResponder::ApiResponder(const std::shared_ptr<VirtualBrush>& brush, std::shared_ptr<platform::Clock> clock)
    : brush_(brush), clock_(std::move(clock)) {
  const std::string modelNumber = brush->DeviceInfoText(DeviceInfoField::ModelNumber);
  platform3_ = IsPlatform3ModelNumber(modelNumber);
  const bool adult = ProfileOf(brush->Model()).adult;
  factory_ = FactoryParameters(brush->Model(), adult, platform3_);
  parameters_ = factory_;
  calibration_ = FactoryCalibration(adult);
  // The offline mode in force starts from parameter 43 but is kept in a field of its own.
  offlineMode_ = static_cast<std::uint8_t>(parameters_[43]);
  clockSetAt_ = clock_->Now();
  memory_.assign(kMemorySize, BlankByte());
  // Comes last because it reads the calibration and the motor power set above.
  UpdateMotorLoad();
}

// Starts from all zeros, so an index not named here reads as 0. The result is kept in factory_ and
// copied back when the parameters are cleared.
std::array<std::int32_t, ApiResponder::kParameterCount> ApiResponder::FactoryParameters(
    Ondavi::DeviceModel model, bool adult, bool platform3) {
  std::array<std::int32_t, kParameterCount> p{};
  p[23] = 120;  // target session duration
  p[31] = 12;   // tap threshold
  p[32] = 40;
  p[33] = 8;
  p[34] = 10;
  p[35] = 5;
  p[39] = 0;    // offline notifications: timed only
  p[40] = 3;    // offline activation time
  p[41] = 100;  // offline stop time as shipped: the app configures 200
  p[42] = 20;
  // Models without a case keep 0 in parameter 43, and therefore start in offline mode 0.
  switch (model) {
    case Ondavi::DeviceModel::Gen2017:
      p[43] = 2;
      break;
    case Ondavi::DeviceModel::Pulsar:
      p[43] = 5;
      break;
    case Ondavi::DeviceModel::PulsarTwo:
    case Ondavi::DeviceModel::Orbit:
      p[43] = 6;
      break;
    case Ondavi::DeviceModel::OrbitPro:
      p[43] = 3;
      break;
    default:
      break;
  }
  // Without a motor, parameter 46 stays 0, and that is the motor power UpdateMotorLoad passes on.
  if (ProfileOf(model).has_motor) {
    // Shipped in Power mode.
    p[49] = 3;
    p[46] = FactoryMotorPower(adult, platform3);
    p[44] = adult ? 31 : 255;
    // Only an adult brush on platform 3 gets 5; an adult brush on another platform and a non-adult
    // brush both get 34.
    p[47] = adult ? (platform3 ? 5 : 34) : 34;
    if (adult) {
      p[22] = 0;
      p[24] = 7268;
      p[45] = 18;
    }
  }
  return p;
}

// ---- state ----

std::int32_t ApiResponder::Parameter(int index) const {
  std::lock_guard lock(mutex_);
  // An index outside the table reads as 0, the same value a read command reports for it.
  return index >= 0 && index < kParameterCount ? parameters_[static_cast<std::size_t>(index)] : 0;
}

// An index outside the table is ignored. The inner block ends the lock first, because
// UpdateMotorLoad takes the same mutex.
void ApiResponder::SetParameter(int index, std::int32_t value) {
  {
    std::lock_guard lock(mutex_);
    if (index >= 0 && index < kParameterCount) parameters_[static_cast<std::size_t>(index)] = value;
  }
  UpdateMotorLoad();
}

void ApiResponder::SetCalibration(std::array<std::uint8_t, 4> values) {
  {
    std::lock_guard lock(mutex_);
    calibration_ = values;
  }
  UpdateMotorLoad();
}

// Copies the two values under the lock and calls the brush after releasing it, so the brush's code
// never runs with this mutex held. Once the brush is gone, nothing happens.
void ApiResponder::UpdateMotorLoad() {
  MotorLoad load;
  {
    std::lock_guard lock(mutex_);
    load.calibration = calibration_;
    load.motor_power = parameters_[46];
  }
  if (auto brush = brush_.lock()) brush->SetMotorLoad(load);
}

// The caller must hold mutex_. Time is not ticked but derived: with a base of 1000 set 90 seconds
// ago, this gives 1090.
std::uint32_t ApiResponder::ClockSecondsLocked() const {
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock_->Now() - clockSetAt_).count();
  // A clock that has moved back before the setting time counts as no time elapsed; without the
  // limit the negative difference would turn into a huge unsigned number.
  return clockBase_ + static_cast<std::uint32_t>(std::max<std::int64_t>(0, elapsed));
}

std::uint32_t ApiResponder::ClockSeconds() const {
  std::lock_guard lock(mutex_);
  return ClockSecondsLocked();
}

bool ApiResponder::ClockValid() const {
  std::lock_guard lock(mutex_);
  return clockValid_;
}

void ApiResponder::SetClock(std::uint32_t seconds, bool valid) {
  std::lock_guard lock(mutex_);
  clockBase_ = seconds;
  // Base and reference moment belong together; changing only one would make the clock jump.
  clockSetAt_ = clock_->Now();
  clockValid_ = valid;
}

std::uint8_t ApiResponder::OfflineMode() const {
  std::lock_guard lock(mutex_);
  return offlineMode_;
}

void ApiResponder::SetOfflineMode(std::uint8_t mode) {
  std::lock_guard lock(mutex_);
  offlineMode_ = mode;
}

// Needs no lock, since platform3_ is not changed after construction.
std::uint8_t ApiResponder::BlankByte() const { return platform3_ ? 0xFF : 0x00; }

void ApiResponder::LoadMemory(Bytes image) {
  // A short image is padded with blank bytes and a long one is cut, because memory reads index up
  // to kMemorySize.
  image.resize(kMemorySize, BlankByte());
  std::lock_guard lock(mutex_);
  memory_ = std::move(image);
}

Bytes ApiResponder::Memory() const {
  std::lock_guard lock(mutex_);
  return memory_;
}

// These values are simply what the status command will report; they are not derived from the
// memory image.
void ApiResponder::SetMemoryStatus(std::uint16_t bytesWritten, bool overflowed, std::uint8_t pending) {
  std::lock_guard lock(mutex_);
  statusWritten_ = bytesWritten;
  statusOverflow_ = overflowed;
  statusPending_ = pending;
}

// ---- faults ----

void ApiResponder::InjectFault(ApiFaultSpec fault) {
  std::lock_guard lock(mutex_);
  // Appended at the end: when several faults fit one command, TakeFault applies the one injected
  // first.
  faults_.push_back(ActiveFault{fault});
}

// Replaces whatever was left of an earlier call. Negative numbers count as 0.
void ApiResponder::LoseMemoryPackets(int skip, int count) {
  std::lock_guard lock(mutex_);
  packetSkip_ = std::max(0, skip);
  packetLoss_ = std::max(0, count);
}

void ApiResponder::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  packetSkip_ = 0;
  packetLoss_ = 0;
}

// The caller must hold mutex_. A negative opcode fits every command and a negative `times` never
// runs out. With after = 2 and times = 1, two fitting commands pass, the third is hit, and the
// fault stays in the list without effect.
std::optional<ApiFaultSpec> ApiResponder::TakeFault(std::uint8_t opcode) {
  std::optional<ApiFaultSpec> hit;
  for (auto& f : faults_) {
    if (f.spec.opcode >= 0 && f.spec.opcode != opcode) continue;
    if (f.spec.times >= 0 && f.hits >= f.spec.times) continue;
    if (f.seen++ < f.spec.after) continue;
    // Only the first fitting fault is used up. Later ones have still counted this command towards
    // their `after`, which is why the loop does not stop here.
    if (!hit) {
      ++f.hits;
      hit = f.spec;
    }
  }
  return hit;
}

// ---- the protocol ----

GattStatus ApiResponder::OnWrite(const Bytes& data) {
  // These outlive the locked block: they are filled under the mutex and sent once it is free.
  std::optional<Bytes> answer;
  std::vector<Bytes> packets;
  std::optional<ApiFaultSpec> fault;
  {
    std::lock_guard lock(mutex_);
    // Logged before anything can reject it, so empty, short and faulted writes also appear in
    // Commands.
    commands_.push_back(data);
    if (data.empty()) return GattStatus::Ok;
    fault = TakeFault(data[0]);
    // Leaves before Handle, so the command has no effect at all. The NoAnswer fault below differs:
    // the command is carried out and only its reply is lost.
    if (fault && fault->kind == ApiFault::NoConfirmation) return GattStatus::NoAnswer;
    answer = Handle(data, packets);
    if (fault && fault->kind == ApiFault::NoAnswer) {
      answer.reset();
      packets.clear();
    }
    if (answer && fault) {
      if (fault->kind == ApiFault::WrongEcho) {
        // For a parameter read the echoed index is changed instead of the opcode, so a read of 43
        // is answered as 44. Other answers get an opcode one too high.
        if ((*answer)[0] == kReadParameter && answer->size() > 1)
          (*answer)[1] = static_cast<std::uint8_t>((*answer)[1] + 1);
        else
          (*answer)[0] = static_cast<std::uint8_t>((*answer)[0] + 1);
      } else if (fault->kind == ApiFault::ShortAnswer) {
        // Drops the last byte only. Memory packets are kept apart from `answer`, so neither this
        // fault nor the wrong echo touches them.
        answer->pop_back();
      }
    }
    // Lost packets of memory reads.
    if (!packets.empty() && (packetSkip_ > 0 || packetLoss_ > 0)) {
      // Both counters run on across reads. With skip 2 and loss 1, a read of five packets delivers
      // the first, second, fourth and fifth; had it only two packets, the loss would fall on the
      // next read.
      std::vector<Bytes> kept;
      for (auto& p : packets) {
        if (packetSkip_ > 0) {
          --packetSkip_;
          kept.push_back(std::move(p));
        } else if (packetLoss_ > 0) {
          --packetLoss_;
        } else {
          kept.push_back(std::move(p));
        }
      }
      packets = std::move(kept);
    }
  }
  // A new motor power (a parameter write or the factory reset) changes the motor's current.
  if (data[0] == kWriteParameter || data[0] == kClearParameters) UpdateMotorLoad();
  // By now the command has taken effect and is logged, so a brush that no longer exists only means
  // that nobody is notified.
  auto brush = brush_.lock();
  if (!brush) return GattStatus::Ok;
  if (data.size() == kBootloaderRequestSize &&
      std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0; })) {
    // The brush confirms, then restarts into its bootloader.
    std::weak_ptr<VirtualBrush> weak = brush;
    // The delay lets this call return its confirmation first. The task holds the brush weakly, so
    // a pending restart does not keep it alive.
    brush->ScheduleAfter(std::chrono::milliseconds(50), [weak] {
      if (auto b = weak.lock()) b->EnterBootloader();
    });
    return GattStatus::Ok;
  }
  if (answer) {
    if (fault && fault->kind == ApiFault::LateAnswer) {
      std::weak_ptr<VirtualBrush> weak = brush;
      // The answer is copied into the task because the local one is gone when the delay ends.
      brush->ScheduleAfter(fault->delay, [weak, a = *answer] {
        if (auto b = weak.lock()) b->NotifyApi(a);
      });
    } else {
      brush->NotifyApi(*answer);
    }
  }
  // Sent in address order and at once, even under a late-answer fault.
  for (auto& p : packets) brush->NotifyApi(std::move(p));
  return GattStatus::Ok;
}

// The caller must hold mutex_ and pass at least one byte. Returns the single answer, if the
// command has one; a memory read fills `packets` instead. Commands that only set or record
// something return nothing, which the brush shows as a write without a notification.
std::optional<Bytes> ApiResponder::Handle(const Bytes& cmd, std::vector<Bytes>& packets) {
  const std::uint8_t op = cmd[0];
  // Only counts the request here; OnWrite schedules the restart, since that needs the brush and
  // must happen outside the lock.
  if (cmd.size() == kBootloaderRequestSize &&
      std::all_of(cmd.begin(), cmd.end(), [](auto b) { return b == 0; })) {
    ++bootloader_;
    return std::nullopt;
  }
  if (cmd.size() < MinimumLength(op)) return std::nullopt;
  switch (op) {
    case kReadParameter: {
      int index = cmd[1];
      parameterReads_.push_back(index);
      Bytes a{kReadParameter, cmd[1]};
      // An unknown index is still answered, with the value 0. Parameter 23 at its factory value of
      // 120 reads as 10 17 78 00 00 00 in hex.
      PutU32(a, index < kParameterCount
                    ? static_cast<std::uint32_t>(parameters_[static_cast<std::size_t>(index)])
                    : 0);
      return a;
    }
    case kWriteParameter: {
      int index = cmd[1];
      auto value = static_cast<std::int32_t>(U32(cmd, 2));
      parameterWrites_.push_back({index, value});
      // The write is logged even when the index lies outside the table and nothing is stored.
      if (index < kParameterCount) parameters_[static_cast<std::size_t>(index)] = value;
      // Parameter 43 also sets the mode in force, of which only the low byte is kept.
      if (index == 43) offlineMode_ = static_cast<std::uint8_t>(value);
      return std::nullopt;
    }
    case kSaveParameters:
      ++saves_;
      return std::nullopt;
    case kClearParameters:
      // OnWrite passes the restored motor power to the brush after the lock is released.
      parameters_ = factory_;
      return std::nullopt;
    case kReadCalibration:
      return Bytes{kReadCalibration, calibration_[0], calibration_[1], calibration_[2], calibration_[3]};
    case kSetTime:
      clockBase_ = U32(cmd, 1);
      clockSetAt_ = clock_->Now();
      clockValid_ = true;
      return std::nullopt;
    case kGetTime: {
      Bytes a{kGetTime};
      // Uses the locked variant because the mutex is already held here. The answer is six bytes:
      // opcode, four bytes of seconds, then the validity flag.
      PutU32(a, ClockSecondsLocked());
      a.push_back(clockValid_ ? 1 : 0);
      return a;
    }
    case kSetOfflineMode:
      offlineMode_ = cmd[1];
      return std::nullopt;
    case kGetOfflineMode:
      return Bytes{kGetOfflineMode, offlineMode_};
    case kSaveUnsavedData:
      ++flushes_;
      return std::nullopt;
    case kGetMemoryStatus: {
      // Six bytes in all: opcode, a fixed zero, the written count with its low byte first, the
      // overflow flag and the pending value.
      Bytes a{kGetMemoryStatus, 0x00};
      PutU16(a, statusWritten_);
      a.push_back(statusOverflow_ ? 1 : 0);
      a.push_back(statusPending_);
      return a;
    }
    case kReadMemory: {
      ++memoryReads_;
      int length = U16(cmd, 1);
      int address = U16(cmd, 3);
      // One packet per payload; a length of 0 sends none. A length one above kPacketPayload gives
      // two packets, the second carrying a single byte.
      for (int offset = 0; offset < length; offset += kPacketPayload) {
        int n = std::min(kPacketPayload, length - offset);
        int at = address + offset;
        Bytes p(kPacketSize, 0);
        p[0] = kReadMemory;
        // The count tells the receiver how much of the packet is data, since a short last packet
        // is filled up with zeros to full size.
        p[1] = static_cast<std::uint8_t>(n);
        p[2] = static_cast<std::uint8_t>(at & 0xFF);
        p[3] = static_cast<std::uint8_t>((at >> 8) & 0xFF);
        // The data wraps to the start of the memory at kMemorySize, so a read past the end stays
        // inside the buffer. The address in the header is not wrapped in that way.
        for (int i = 0; i < n; ++i)
          p[static_cast<std::size_t>(4 + i)] = memory_[static_cast<std::size_t>((at + i) % kMemorySize)];
        packets.push_back(std::move(p));
      }
      return std::nullopt;
    }
    case kClearDataMemory:
      ++clears_;
      // The size stays the same, which memory reads rely on; only the content becomes blank.
      std::fill(memory_.begin(), memory_.end(), BlankByte());
      return std::nullopt;
    case kLedEffect:
      // Effects are recorded, not played: two 16-bit values, one byte, then two groups of three
      // bytes, in the order sent.
      ledEffects_.push_back(
          {U16(cmd, 1), U16(cmd, 3), cmd[5], {cmd[6], cmd[7], cmd[8]}, {cmd[9], cmd[10], cmd[11]}});
      return std::nullopt;
    case kMotorEffect:
      motorEffects_.push_back({U16(cmd, 1), U16(cmd, 3), cmd[5], cmd[6], cmd[7]});
      return std::nullopt;
    case kSectorDuty:
      sectorDuties_.push_back({cmd[1], cmd[2], cmd[3], cmd[4]});
      return std::nullopt;
    case kConnectionInterval:
      intervals_.push_back({U16(cmd, 1), U16(cmd, 3), U16(cmd, 5)});
      return std::nullopt;
    case kDeployment:
      // Just remembers that the command came; nothing else in the responder changes.
      deployment_ = true;
      return std::nullopt;
    case kTravel:
      travel_ = true;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// ---- observation ----

std::vector<Bytes> ApiResponder::Commands() const {
  std::lock_guard lock(mutex_);
  // Returned as a copy made under the lock, as in the getters below, so a test can look through it
  // while further writes arrive.
  return commands_;
}
std::vector<ApiResponder::ParameterWrite> ApiResponder::ParameterWrites() const {
  std::lock_guard lock(mutex_);
  return parameterWrites_;
}
std::vector<int> ApiResponder::ParameterReads() const {
  std::lock_guard lock(mutex_);
  return parameterReads_;
}
std::vector<ApiResponder::LedEffect> ApiResponder::LedEffects() const {
  std::lock_guard lock(mutex_);
  return ledEffects_;
}
std::vector<ApiResponder::MotorEffect> ApiResponder::MotorEffects() const {
  std::lock_guard lock(mutex_);
  return motorEffects_;
}
std::vector<ApiResponder::SectorDuty> ApiResponder::SectorDuties() const {
  std::lock_guard lock(mutex_);
  return sectorDuties_;
}
std::vector<ApiResponder::ConnectionInterval> ApiResponder::ConnectionIntervals() const {
  std::lock_guard lock(mutex_);
  return intervals_;
}
int ApiResponder::SaveCount() const {
  std::lock_guard lock(mutex_);
  return saves_;
}
int ApiResponder::MemoryClears() const {
  std::lock_guard lock(mutex_);
  return clears_;
}
int ApiResponder::MemoryReads() const {
  std::lock_guard lock(mutex_);
  return memoryReads_;
}
int ApiResponder::UnsavedDataFlushes() const {
  std::lock_guard lock(mutex_);
  return flushes_;
}
bool ApiResponder::TravelModeRequested() const {
  std::lock_guard lock(mutex_);
  return travel_;
}
bool ApiResponder::DeploymentModeRequested() const {
  std::lock_guard lock(mutex_);
  return deployment_;
}
int ApiResponder::BootloaderRequests() const {
  std::lock_guard lock(mutex_);
  return bootloader_;
}

// Forgets what was observed but leaves the simulated device alone: parameters, memory, clock,
// offline mode and pending faults stay as they are.
void ApiResponder::ClearRecords() {
  std::lock_guard lock(mutex_);
  commands_.clear();
  parameterWrites_.clear();
  parameterReads_.clear();
  ledEffects_.clear();
  motorEffects_.clear();
  sectorDuties_.clear();
  intervals_.clear();
  saves_ = clears_ = memoryReads_ = flushes_ = bootloader_ = 0;
  travel_ = deployment_ = false;
}

}  // namespace sim
