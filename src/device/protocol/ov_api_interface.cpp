/*
 * Turns calls into little-endian command packets, checks the answers and keeps a mirror of the
 * brush's memory with a received flag for each byte. Apart from StartBootloader, commands hold
 * exchangeMutex_ through the busy poll, the write and the read of an answer. A memory read holds
 * it too while packets come in through a handler: OnPacket fills the mirror and signals the
 * ReadState on which ReadMemory waits. The full reads repeat such requests until the flags show no
 * gap or a blank page ends the data. Where both are held, ReadState::m is locked before
 * memoryMutex_.
 */
#include "device/protocol/ov_api_interface.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>

#include "device/core/ov_log.h"
#include "platform/tasks/task_distributor.h"

namespace Ondavi {

namespace {
const Logger logger{"Ondavi.APInterface"};

// Low byte first, as in the other multi-byte fields here: 0x0102 goes out as 02 01.
void PutU16(APInterface::Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(APInterface::Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Does no bounds check, so callers must first make sure that at + 3 is inside the answer. The
// casts come before the shifts so that a top byte of 0x80 or more is not shifted into the sign bit
// of an int.
std::uint32_t GetU32(const APInterface::Bytes& in, std::size_t at) {
  return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
         static_cast<std::uint32_t>(in[at + 2]) << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

// The integer part of value x 255, kept to its low 8 bits. Values whose product does not fit
// an int (and NaN) give the bits of the most negative int, as the conversion on the phone did.
std::uint8_t ColorByte(float value) {
  // 0.5 gives 127.5 and so 127, and 1.0 gives 255. Values outside 0 to 1 wrap instead of
  // saturating: 2.0 gives 510, whose low byte is 254. The range test must precede the integer
  // cast, which is undefined for a value that does not fit; the result 0 is the low byte of the
  // most negative int.
  double scaled = static_cast<double>(value) * 255.0;
  if (!std::isfinite(scaled) || scaled >= 2147483648.0 || scaled <= -2147483649.0) return 0;
  return static_cast<std::uint8_t>(static_cast<std::int64_t>(scaled) & 0xFF);
}

bool StopRequested() { return platform::TaskDistributor::StopRequested(); }
}  // namespace

std::string EnumName(APInterface::APIErr v) {
  switch (v) {
    case APInterface::APIErr::Ok:
      return "Ok";
    case APInterface::APIErr::IsNotOk:
      return "IsNotOk";
    case APInterface::APIErr::ThreadAborted:
      return "ThreadAborted";
  }
  // A value outside the enumerators, made by a cast, is shown as its number.
  return std::to_string(static_cast<int>(v));
}

// One memory read: what the packet handler hands to the waiting worker.
struct APInterface::ReadState {
  std::mutex m;
  std::condition_variable_any cv;
  bool active = true;
  // Set by the handler and cleared by the worker, both under m. A packet that arrives between two
  // waits leaves it true, so the next wait returns at once and the wake-up is not lost.
  bool signalled = false;
  // Payload bytes still expected. It can fall below zero when the last packet carries more than
  // was asked for, so the end test is <= 0.
  long remaining = 0;
};

// The mirror starts at its full size with each byte flagged as missing. Its size never changes
// afterwards, which the index arithmetic below depends on.
APInterface::APInterface(bool isPlatform3, platform::Clock* clock)
    : isPlatform3_(isPlatform3),
      clock_(clock),
      deviceMemory(OndaviMemorySize, 0),
      deviceMemoryValid(OndaviMemorySize, false) {}

APInterface::APInterface(APITransport& transport, bool isPlatform3, platform::Clock* clock)
    : APInterface(isPlatform3, clock) {
  transport_ = &transport;
  WriteData = [t = &transport](const Bytes& data) { return t->APIWriteCharacteristic(data); };
  ReadData = [t = &transport](int len) { return t->APIReadCharacteristic(len); };
  WriteBusy = [t = &transport]() { return t->isBusy(); };
}

platform::Clock& APInterface::clock() const { return clock_ ? *clock_ : platform::Clock::Default(); }

// Polls every 50 ms with no upper limit; only a stop of the current task ends the wait early, and
// it is reported as IsNotOk rather than ThreadAborted. An unset WriteBusy counts as not busy.
APInterface::APIErr APInterface::WaitWhileBusy() {
  while (WriteBusy && WriteBusy()) {
    if (clock().SleepFor(platform::Millis(ThreadWaitTime), platform::TaskDistributor::CurrentStopToken()) ==
        platform::WaitStatus::Aborted)
      return APIErr::IsNotOk;
  }
  return APIErr::Ok;
}

// ---- Sending ----

APInterface::APIErr APInterface::SendCustomRequest(const Bytes& cmd) {
  std::lock_guard lock(exchangeMutex_);
  return SendLocked(cmd);
}

// The caller must hold exchangeMutex_. ReadMemory calls this directly because it keeps the mutex
// for the whole read, not just for the write.
APInterface::APIErr APInterface::SendLocked(const Bytes& cmd) {
  if (!WriteData) return APIErr::IsNotOk;
  if (WaitWhileBusy() != APIErr::Ok) return APIErr::IsNotOk;
  logger.Trace("Sending custom request.");
  return WriteData(cmd) ? APIErr::Ok : APIErr::IsNotOk;
}

APInterface::APIErr APInterface::TransferData(const Bytes& outData, Bytes& inData) {
  std::lock_guard lock(exchangeMutex_);
  return TransferLocked(outData, inData);
}

// The caller must hold exchangeMutex_, so that no other command is written between this one and
// its answer. The size of inData is only the length asked for: the answer replaces the buffer and
// may have another size, so callers check the size again before indexing. On failure inData keeps
// its old content.
APInterface::APIErr APInterface::TransferLocked(const Bytes& outData, Bytes& inData) {
  if (!WriteData || !ReadData) return APIErr::IsNotOk;
  if (WaitWhileBusy() != APIErr::Ok) return APIErr::IsNotOk;
  if (!WriteData(outData)) return APIErr::IsNotOk;
  if (inData.empty()) return APIErr::Ok;
  std::optional<Bytes> answer = ReadData(static_cast<int>(inData.size()));
  if (!answer || answer->empty()) return APIErr::IsNotOk;
  inData = std::move(*answer);
  return APIErr::Ok;
}

// ---- Commands with one answer ----

APInterface::APIErr APInterface::ReadParameter(int paramIndex, int& parameterValue) {
  logger.Trace(OV_CTX(paramIndex), "Fetching parameter.");
  parameterValue = 0;
  Bytes answer(6);
  APIErr err = TransferData({CmdReadParameter, static_cast<std::uint8_t>(paramIndex)}, answer);
  if (err != APIErr::Ok) return err;
  // The answer repeats the opcode and the index before the value. For index 5, the bytes 10 05 2C
  // 01 00 00 give 300. The echoed byte is compared with the full int, so an index outside 0 to 255
  // never matches.
  if (answer.size() < 2 || answer[0] != CmdReadParameter || answer[1] != paramIndex) return APIErr::IsNotOk;
  // This limit is applied after the exchange, so the command for such an index has already been
  // sent and answered.
  if (paramIndex >= 50) {
    logger.Error(OV_CTX(paramIndex), "Parameter reading error.");
    return APIErr::IsNotOk;
  }
  if (answer.size() < 6) return APIErr::IsNotOk;
  parameterValue = static_cast<std::int32_t>(GetU32(answer, 2));
  return APIErr::Ok;
}

APInterface::APIErr APInterface::ReadCalibrationValues(std::optional<CalibrationData>& calibrationData,
                                                       bool isAdults) {
  logger.Debug("Reading calibration values.");
  calibrationData.reset();
  Bytes answer(5);
  APIErr err = TransferData({CmdReadCalibrationValues}, answer);
  if (err != APIErr::Ok) return err;
  // Reading answer[0] before the size test is possible because TransferLocked turns an empty
  // answer into IsNotOk.
  if (answer[0] != CmdReadCalibrationValues || answer.size() < 5) {
    logger.Debug("Reading calibration values failed.");
    return APIErr::IsNotOk;
  }
  // The five bytes handed over include the opcode in front, so CalibrationData gets the answer as
  // it was received, without any bytes after the fifth.
  CalibrationData data(std::span<const std::uint8_t>(answer.data(), 5), isAdults, "00000000");
  logger.Debug(OV_CTX(data.UnloadedCurrent, data.LoadedCurrent, data.UnloadedVoltage, data.LoadedVoltage),
               "Calibration values obtained.");
  calibrationData = std::move(data);
  return APIErr::Ok;
}

APInterface::APIErr APInterface::GetTime(std::uint32_t& time, bool& bTimeValidFlag) {
  logger.Debug("Getting device time.");
  time = 0;
  bTimeValidFlag = false;
  Bytes answer(6);
  APIErr err = TransferData({CmdGetTime}, answer);
  if (err != APIErr::Ok) return err;
  // Layout: opcode, four bytes of time, then the valid flag. Ok means only that the answer was
  // well formed; the caller must still look at bTimeValidFlag before using the time.
  if (answer.size() < 6 || answer[0] != CmdGetTime) return APIErr::IsNotOk;
  time = GetU32(answer, 1);
  bTimeValidFlag = answer[5] != 0;
  logger.Debug(OV_CTX(time), "Device time obtained.");
  return APIErr::Ok;
}

APInterface::APIErr APInterface::GetOfflineMode(std::uint8_t& mode) {
  logger.Debug("Getting offline mode.");
  mode = 0;
  Bytes answer(2);
  APIErr err = TransferData({CmdGetOfflineMode}, answer);
  if (err != APIErr::Ok) return err;
  if (answer.size() < 2 || answer[0] != CmdGetOfflineMode) return APIErr::IsNotOk;
  mode = answer[1];
  logger.Debug(OV_CTX(mode), "Offline mode obtained.");
  return APIErr::Ok;
}

APInterface::APIErr APInterface::GetMemoryStatus(int& bytesWritten, bool& memoryOverflowed,
                                                 int& bytesPending) {
  logger.Debug("Getting memory status.");
  bytesWritten = 0;
  memoryOverflowed = false;
  bytesPending = 0;
  Bytes answer(6);
  APIErr err = TransferData({CmdGetMemoryStatus, 0x00}, answer);
  if (err != APIErr::Ok) return err;
  if (answer.size() < 6 || answer[0] != CmdGetMemoryStatus) return APIErr::IsNotOk;
  // Byte 1 of the answer is not examined. Bytes 2 and 3 hold the count, low byte first: 80 02
  // gives 0x0280, or 640.
  bytesWritten = answer[2] | answer[3] << 8;
  memoryOverflowed = answer[4] != 0;
  bytesPending = answer[5];
  logger.Debug(OV_CTX(bytesWritten, memoryOverflowed, bytesPending), "Status obtained.");
  return APIErr::Ok;
}

// ---- Commands without an answer ----

APInterface::Bytes APInterface::EncodeWriteParameter(int paramIndex, std::int32_t parameterValue) {
  Bytes cmd{CmdWriteParameter, static_cast<std::uint8_t>(paramIndex)};
  PutU32(cmd, static_cast<std::uint32_t>(parameterValue));
  return cmd;
}

APInterface::APIErr APInterface::WriteParameter(int paramIndex, std::int32_t parameterValue) {
  logger.Trace(OV_CTX(paramIndex, parameterValue), "Setting parameter.");
  return SendCustomRequest(EncodeWriteParameter(paramIndex, parameterValue));
}

APInterface::APIErr APInterface::SaveParameters() {
  logger.Debug("Saving parameters.");
  return SendCustomRequest({CmdSaveParameters});
}

APInterface::APIErr APInterface::ClearParameters() {
  logger.Debug("Clearing memory.");
  return SendCustomRequest({CmdClearParameters});
}

APInterface::APIErr APInterface::SetTime(std::uint32_t time) {
  logger.Debug(OV_CTX(time), "Setting time.");
  Bytes cmd{CmdSetTime};
  PutU32(cmd, time);
  return SendCustomRequest(cmd);
}

APInterface::APIErr APInterface::SetOfflineMode(std::uint8_t mode) {
  logger.Debug(OV_CTX(mode), "Setting offline mode.");
  return SendCustomRequest({CmdSetOfflineMode, mode});
}

APInterface::APIErr APInterface::SaveUnsavedData() {
  logger.Debug("Saving unsaved data.");
  return SendCustomRequest({CmdSaveUnsavedData});
}

APInterface::APIErr APInterface::ClearDataMemory() {
  logger.Debug("Clearing data memory.");
  return SendCustomRequest({CmdClearDataMemory});
}

// Gives 12 bytes: opcode, period, count, duty, then red, green and blue of the on colour followed
// by those of the off colour. The alpha channel is not sent.
APInterface::Bytes APInterface::EncodeSetLEDEffect(std::uint16_t period, std::uint16_t count,
                                                   std::uint8_t duty, const OVColor& colorOn,
                                                   const OVColor& colorOff) {
  Bytes cmd{CmdSetLEDEffect};
  PutU16(cmd, period);
  PutU16(cmd, count);
  cmd.push_back(duty);
  for (const OVColor* c : {&colorOn, &colorOff}) {
    cmd.push_back(ColorByte(c->r));
    cmd.push_back(ColorByte(c->g));
    cmd.push_back(ColorByte(c->b));
  }
  return cmd;
}

APInterface::APIErr APInterface::SetLEDEffect(std::uint16_t period, std::uint16_t count, std::uint8_t duty,
                                              const OVColor& colorOn, const OVColor& colorOff) {
  logger.Debug("Activating LED effect.");
  return SendCustomRequest(EncodeSetLEDEffect(period, count, duty, colorOn, colorOff));
}

APInterface::APIErr APInterface::SetMotorEffect(std::uint16_t period, std::uint16_t count, std::uint8_t duty,
                                                std::uint8_t pwrLevelOn, std::uint8_t pwrLevelOff) {
  logger.Debug("Activating motor effect.");
  Bytes cmd{CmdSetMotorEffect};
  PutU16(cmd, period);
  PutU16(cmd, count);
  cmd.push_back(duty);
  cmd.push_back(pwrLevelOn);
  cmd.push_back(pwrLevelOff);
  return SendCustomRequest(cmd);
}

APInterface::APIErr APInterface::SetSectorLEDDuty(std::uint8_t dutyLeft, std::uint8_t dutyBottom,
                                                  std::uint8_t dutyTop, std::uint8_t dutyRight) {
  logger.Debug("Setting sector LEDs duty cycle.");
  return SendCustomRequest({CmdSetSectorLEDDuty, dutyLeft, dutyBottom, dutyTop, dutyRight});
}

APInterface::Bytes APInterface::EncodeSetConnectionInterval(int interval, int timeout) {
  // The lower bound sent with the interval is a multiple of 12, at least 12 below it where that is
  // possible. Interval 50 gives 38 / 12 = 3 and so 36; interval 20 gives 0, which is raised to 12.
  int minimum = (interval - 12) / 12 * 12;
  if (minimum <= 12) minimum = 12;
  Bytes cmd{CmdSetConnectionInterval};
  PutU16(cmd, static_cast<std::uint16_t>(minimum));
  PutU16(cmd, static_cast<std::uint16_t>(interval));
  PutU16(cmd, static_cast<std::uint16_t>(timeout));
  return cmd;
}

APInterface::APIErr APInterface::SetConnectionInterval(int interval, int timeout) {
  logger.Debug(OV_CTX(interval, timeout), "Changing connection interval.");
  return SendCustomRequest(EncodeSetConnectionInterval(interval, timeout));
}

APInterface::APIErr APInterface::PutDeviceBackIntoShelfModeForDeployment() {
  logger.Debug("Putting device into deployment mode.");
  return SendCustomRequest({CmdDeploymentMode});
}

APInterface::APIErr APInterface::EnableTravelMode() {
  logger.Debug("Putting device into travel mode, connect to charger to wake up.");
  return SendCustomRequest({CmdTravelMode});
}

APInterface::APIErr APInterface::StartBootloader() {
  logger.Debug("Starting bootloader.");
  // Takes no exchangeMutex_, so it does not wait for a running exchange to end. The result of the
  // write is dropped, and without a WriteData callback nothing is sent.
  if (WriteData) WriteData(Bytes(BootloaderCommandSize, 0x00));
  return APIErr::Ok;
}

// ---- Memory read ----

APInterface::Bytes APInterface::EncodeReadMemory(std::uint16_t startAddress, std::uint16_t readLength) {
  Bytes cmd{CmdReadMemory};
  PutU16(cmd, readLength);
  PutU16(cmd, startAddress);
  return cmd;
}

// Runs in the caller of the notification handler while ReadMemory waits. A packet holds a byte
// that is not examined, the payload length, a two-byte address and 16 payload bytes, of which the
// first n count. A packet of another form changes no data but still signals, which restarts the
// worker's time-out.
void APInterface::OnPacket(ReadState& state, const Bytes& packet) {
  std::lock_guard lock(state.m);
  if (!state.active) return;  // a late packet of a read that has ended
  if (packet.size() == static_cast<std::size_t>(MemoryPacketSize) && packet[1] <= MemoryPacketMaxPayload) {
    int n = packet[1];
    int address = packet[2] | packet[3] << 8;
    // Keeps the copy inside the mirror: address 16380 with 16 bytes would end at 16396 and is not
    // stored. Its bytes still come off remaining, so completeness must be judged by the valid
    // flags and not by the end of the read.
    if (address + n <= OndaviMemorySize) {
      std::lock_guard mem(memoryMutex_);
      std::copy_n(packet.begin() + 4, n, deviceMemory.begin() + address);
      std::fill_n(deviceMemoryValid.begin() + address, n, true);
    }
    state.remaining -= n;
  }
  state.signalled = true;
  state.cv.notify_all();
}

// Asks for one range and blocks until as many payload bytes as requested have been counted. Ok
// therefore does not prove that the whole range is in the mirror; callers find gaps through
// GetFirstMissingMemory. A length of 0 still sends the command and then returns Ok without
// waiting.
APInterface::APIErr APInterface::ReadMemory(std::uint16_t startAddress, std::uint16_t readLength,
                                            const PacketHandlerAction& action,
                                            const ProgressAction& progressAction) {
  std::lock_guard lock(exchangeMutex_);
  // Shared with the handler, since whoever received the handler may keep it and call it after this
  // method has returned.
  auto state = std::make_shared<ReadState>();
  state->remaining = readLength;
  PacketHandler handler = [this, state](const Bytes& packet) { OnPacket(*state, packet); };
  bool viaTransport = false;
  // The handler must be in place before the command is sent, or the first packets could arrive
  // with nobody to take them.
  if (action) {
    action(handler);
  } else if (transport_) {
    transport_->SetNotificationCallback(handler);
    viaTransport = true;
  }
  // Cleans up on each way out of the method. Clearing active makes OnPacket ignore later packets
  // even where an action installed the handler and nothing here can remove it. As finish is
  // declared after lock, it is destroyed first, so the transport's callback is cleared before
  // another read can install its own.
  struct Finish {
    APInterface* self;
    std::shared_ptr<ReadState> state;
    bool viaTransport;
    ~Finish() {
      {
        std::lock_guard l(state->m);
        state->active = false;
      }
      if (viaTransport) self->transport_->SetNotificationCallback({});
    }
  } finish{this, state, viaTransport};

  logger.Trace(OV_CTX(startAddress, readLength), "Reading memory.");
  {
    std::lock_guard mem(memoryMutex_);
    // The flags are cleared before the request so that bytes of an earlier read cannot pass for an
    // answer to this one. The index wraps at the end of the mirror to stay in range.
    for (int i = 0; i < readLength; ++i) deviceMemoryValid[(startAddress + i) % OndaviMemorySize] = false;
  }
  // The result is not used: if the write fails and no packet comes, the wait below times out and
  // the read ends with IsNotOk.
  SendLocked(EncodeReadMemory(startAddress, readLength));

  while (true) {
    {
      std::lock_guard l(state->m);
      if (state->remaining <= 0) break;
    }
    // Called without holding state->m, so a slow progress callback does not block OnPacket.
    UpdateProgress(progressAction);
    if (StopRequested()) {
      logger.Debug("Memory read thread aborted.");
      return APIErr::ThreadAborted;
    }
    std::unique_lock l(state->m);
    platform::WaitStatus status =
        clock().WaitFor(l, state->cv, platform::Millis(MemoryPacketTimeout),
                        platform::TaskDistributor::CurrentStopToken(), [&] { return state->signalled; });
    // Reset while l is still held. Doing it after the unlock could wipe out the signal of a packet
    // that had just arrived.
    state->signalled = false;
    if (status == platform::WaitStatus::Signalled) continue;
    l.unlock();
    if (status == platform::WaitStatus::Aborted) continue;  // the check above ends the read
    logger.Debug("Timeout on memory read.");
    // The abort flag is looked at only after a time-out, so a read whose packets keep coming runs
    // to its end. It is cleared here so that one request ends one read.
    if (StopRequested() || shouldAbortMemoryRead.load()) {
      shouldAbortMemoryRead = false;
      logger.Debug("Memory read thread aborted.");
      return APIErr::ThreadAborted;
    }
    return APIErr::IsNotOk;
  }
  return APIErr::Ok;
}

void APInterface::AbortMemoryRead() { shouldAbortMemoryRead = true; }

// Returns OndaviMemorySize when no byte is missing, which the full reads use as their end
// condition.
int APInterface::GetFirstMissingMemory() const {
  std::lock_guard mem(memoryMutex_);
  auto it = std::find(deviceMemoryValid.begin(), deviceMemoryValid.end(), false);
  return static_cast<int>(it - deviceMemoryValid.begin());
}

// Progress is the unbroken part from address 0: with the first gap at 4096 it is 0.25, even if
// later bytes have arrived. It can go back when a range is read again, because ReadMemory clears
// its flags.
void APInterface::UpdateProgress(const ProgressAction& progressAction) const {
  if (progressAction) progressAction(static_cast<float>(GetFirstMissingMemory()) / OndaviMemorySize);
}

// ---- Full reads ----

APInterface::APIErr APInterface::ReadAllMemory(const PacketHandlerAction& action,
                                               const ProgressAction& progressAction, bool fast,
                                               bool forceAll) {
  logger.Debug("Reading all memory.");
  // An abort meant for an earlier read must not end this one.
  shouldAbortMemoryRead = false;
  auto started = clock().Now();
  APIErr err = ReadAllOfflineSessions(action, progressAction, fast, true, forceAll);
  if (err != APIErr::Ok) {
    logger.Warn("Reading memory failed.");
    return err;
  }
  // Counts the bytes before the first gap, so after a read that stopped at a blank page it is less
  // than the full memory. The throughput is in bytes per millisecond.
  int size = GetFirstMissingMemory();
  double duration = std::chrono::duration<double, std::milli>(clock().Now() - started).count();
  float throughput = duration > 0 ? static_cast<float>(size / duration) : 0.0f;
  logger.Debug(OV_CTX(size, duration, throughput), "Reading memory succeed.");
  return APIErr::Ok;
}

// Each pass starts at the first gap and goes on to the end; IsNotOk ends just that pass, while
// ThreadAborted ends the whole read. With forceAll, fast asks for all the rest in one request,
// otherwise for one page at a time. Without forceAll, requests are always pages and fast only
// shortens the pause between them.
APInterface::APIErr APInterface::ReadAllOfflineSessions(const PacketHandlerAction& action,
                                                        const ProgressAction& progressAction, bool fast,
                                                        bool invalidate, bool forceAll) {
  if (invalidate) InvalidateMemory();
  auto pause = [this](int ms) {
    clock().SleepFor(platform::Millis(ms), platform::TaskDistributor::CurrentStopToken());
  };
  // The page test of a read that stops at the first empty page. A byte not read in this
  // download counts as written: the mirror may still hold an earlier download there, or
  // nothing yet, and a stop on it would leave written pages unread.
  auto emptyPage = [this](int start) {
    int end = std::min(start + OndaviPageSize, OndaviMemorySize);
    {
      // This lock must be released before IsBatchEmpty is called, which locks the same
      // non-recursive mutex.
      std::lock_guard mem(memoryMutex_);
      for (int i = start; i < end; ++i)
        if (!deviceMemoryValid[static_cast<std::size_t>(i)]) return false;
    }
    return IsBatchEmpty(start, OndaviPageSize);
  };
  for (int pass = 0; pass < 5; ++pass) {
    int address = GetFirstMissingMemory();
    // Also the exit when the previous pass filled the last gap.
    if (address >= OndaviMemorySize) return APIErr::Ok;
    if (forceAll) {
      int block = fast ? OndaviMemorySize : OndaviPageSize;
      while (address < OndaviMemorySize) {
        // Reads up to the next block boundary, so later requests are aligned again. A gap at 300
        // gives 128 - 44 = 84 bytes, up to 384; in fast mode a gap at 5000 gives the remaining
        // 11384 bytes.
        int length = block - address % block;
        APIErr err = ReadMemory(static_cast<std::uint16_t>(address), static_cast<std::uint16_t>(length),
                                action, fast ? progressAction : ProgressAction{});
        UpdateProgress(progressAction);
        if (err == APIErr::ThreadAborted) return err;
        if (err == APIErr::IsNotOk) break;
        pause(ThreadWaitTime);
        address += length;
      }
    } else {
      while (address < OndaviMemorySize) {
        int start = address;
        int length = OndaviPageSize - address % OndaviPageSize;
        APIErr err =
            ReadMemory(static_cast<std::uint16_t>(address), static_cast<std::uint16_t>(length), action);
        UpdateProgress(progressAction);
        if (err == APIErr::ThreadAborted) return err;
        if (err == APIErr::IsNotOk) break;
        pause(fast ? 1 : ThreadWaitTime);
        // The test covers 128 bytes from start, even when the request was shorter. After a pass
        // resumed at 300 it looks at 300 to 427 although only bytes up to 383 were requested, so a
        // missing byte beyond them keeps the read going.
        bool empty = emptyPage(start);
        address += length;
        if (empty) {
          // The flags alone would leave the progress low: with the blank page at 1280 the first
          // gap is at 1408, about 0.09.
          if (progressAction) progressAction(1.0f);
          return APIErr::Ok;
        }
      }
    }
  }
  // The last pass may have filled the final gap after its own check, so the flags decide once
  // more.
  return GetFirstMissingMemory() >= OndaviMemorySize ? APIErr::Ok : APIErr::IsNotOk;
}

APInterface::APIErr APInterface::GetMissingMemory(const PacketHandlerAction& action,
                                                  const ProgressAction& progressAction) {
  // A snapshot is enough, since the steps do not overlap and each is visited once.
  std::vector<bool> valid = DeviceMemoryValid();
  for (int address = GetFirstMissingMemory(); address < OndaviMemorySize; address += 16) {
    if (valid[address]) continue;
    APIErr err = ReadMemory(static_cast<std::uint16_t>(address), 16, action, progressAction);
    if (err != APIErr::Ok) return err;
  }
  return APIErr::Ok;
}

// Compares contents only and ignores the valid flags, so the caller must know that the range was
// received. The range is clamped: start 16320 with length 128 checks the last 64 bytes. An empty
// range, as from a negative len, counts as blank.
bool APInterface::IsBatchEmpty(int start, int len) const {
  std::uint8_t blank = isPlatform3_ ? 0xFF : 0x00;
  int from = std::clamp(start, 0, OndaviMemorySize);
  int to = std::clamp(start + std::max(len, 0), from, OndaviMemorySize);
  std::lock_guard mem(memoryMutex_);
  return std::all_of(deviceMemory.begin() + from, deviceMemory.begin() + to,
                     [blank](std::uint8_t b) { return b == blank; });
}

// ---- Mirror ----

APInterface::Bytes APInterface::DeviceMemory() const {
  std::lock_guard mem(memoryMutex_);
  return deviceMemory;
}

std::vector<bool> APInterface::DeviceMemoryValid() const {
  std::lock_guard mem(memoryMutex_);
  return deviceMemoryValid;
}

APInterface::Bytes APInterface::MemoryImage() const {
  // One lock covers both the copy and the flags, so a packet cannot change one between the two
  // steps.
  std::lock_guard mem(memoryMutex_);
  Bytes image = deviceMemory;
  for (int i = 0; i < OndaviMemorySize; ++i)
    if (!deviceMemoryValid[i]) image[i] = 0x00;
  return image;
}

// Clears the flags only; the old bytes stay in deviceMemory until packets overwrite them, which is
// why readers must go by the flags.
void APInterface::InvalidateMemory() {
  std::lock_guard mem(memoryMutex_);
  std::fill(deviceMemoryValid.begin(), deviceMemoryValid.end(), false);
}

}  // namespace Ondavi
