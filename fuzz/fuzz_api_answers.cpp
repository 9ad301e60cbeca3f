// Answers of the brush's command protocol, as the API characteristic notifies them.
//
// Input: byte 0 picks the command (GetTime, ReadParameter, ReadCalibrationValues for a child
// or an adult brush, GetOfflineMode, GetMemoryStatus), byte 1 the parameter index; the rest
// is the brush's answer.
// Invariants: no crash; an answer is accepted only when it echoes the command's opcode (and,
// for a parameter, its index); a refused answer leaves the documented empty results.

#include "device/protocol/ov_api_interface.h"
#include "fuzz_check.h"
#include "fuzz_transport.h"

using namespace Ondavi;
using Err = APInterface::APIErr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzzutil::InstantClock clock;
  fuzzutil::QueueTransport transport;
  const std::vector<std::uint8_t> answer(data + 2, data + size);
  transport.answers.push_back(answer);
  APInterface api(transport, false, &clock);

  switch (data[0] % 6) {
    case 0: {
      std::uint32_t time = 1;
      bool valid = true;
      Err err = api.GetTime(time, valid);
      if (err == Err::Ok) {
        FUZZ_CHECK(answer.size() >= 6 && answer[0] == APInterface::CmdGetTime);
        FUZZ_CHECK(valid == (answer[5] != 0));
      } else {
        FUZZ_CHECK(time == 0 && !valid);
      }
      break;
    }
    case 1: {
      const int index = data[1] % 64;  // also indices beyond the 50 parameters
      int value = 1;
      Err err = api.ReadParameter(index, value);
      if (err == Err::Ok) {
        FUZZ_CHECK(index < 50);
        FUZZ_CHECK(answer.size() >= 6 && answer[0] == APInterface::CmdReadParameter && answer[1] == index);
      } else {
        FUZZ_CHECK(value == 0);
      }
      break;
    }
    case 2:
    case 3: {
      std::optional<CalibrationData> calibration = CalibrationData();
      Err err = api.ReadCalibrationValues(calibration, data[0] % 6 == 3);
      if (err == Err::Ok) {
        FUZZ_CHECK(answer.size() >= 5 && answer[0] == APInterface::CmdReadCalibrationValues);
        FUZZ_CHECK(calibration.has_value());
        (void)calibration->ToJson().dump();
      } else {
        FUZZ_CHECK(!calibration.has_value());
      }
      break;
    }
    case 4: {
      std::uint8_t mode = 1;
      Err err = api.GetOfflineMode(mode);
      if (err == Err::Ok) {
        FUZZ_CHECK(answer.size() >= 2 && answer[0] == APInterface::CmdGetOfflineMode && mode == answer[1]);
      } else {
        FUZZ_CHECK(mode == 0);
      }
      break;
    }
    case 5: {
      int written = 1, pending = 1;
      bool overflowed = true;
      Err err = api.GetMemoryStatus(written, overflowed, pending);
      if (err == Err::Ok) {
        FUZZ_CHECK(answer.size() >= 6 && answer[0] == APInterface::CmdGetMemoryStatus);
        FUZZ_CHECK(written >= 0 && written <= 0xFFFF && pending >= 0 && pending <= 0xFF);
      } else {
        FUZZ_CHECK(written == 0 && !overflowed && pending == 0);
      }
      break;
    }
  }
  // Exactly one command went out, whatever the answer.
  FUZZ_CHECK(transport.writes.size() == 1);
  return 0;
}
