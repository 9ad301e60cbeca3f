// Memory packets of the brush: the 20-byte notifications that answer a memory read.
//
// Input: bytes 0-1 the start address, bytes 2-3 the read length (little-endian); then the
// notifications, each a length byte followed by that many bytes (a well-formed packet is
// 20 bytes: 0, count, address low, address high, 16 data bytes).
// Invariants: no crash and no write outside the 16 KiB mirror; the mirror holds exactly the
// bytes of the well-formed packets that fit the memory, later packets over earlier ones;
// the read succeeds exactly when the packets carried the bytes asked for; MemoryImage()
// blanks every byte not received.

#include <algorithm>

#include "device/protocol/ov_api_interface.h"
#include "fuzz_check.h"
#include "fuzz_transport.h"

using namespace Ondavi;
using Err = APInterface::APIErr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto start = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  const auto length = static_cast<std::uint16_t>(data[2] | data[3] << 8);
  constexpr int kSize = APInterface::OndaviMemorySize;

  fuzzutil::InstantClock clock;
  fuzzutil::QueueTransport transport;
  std::vector<std::uint8_t> expected(kSize, 0);
  std::vector<bool> expectedValid(kSize, false);
  long carried = 0;
  for (std::size_t at = 4; at < size;) {
    const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
    std::vector<std::uint8_t> packet(data + at + 1, data + at + 1 + n);
    at += 1 + n;
    if (packet.size() == 20 && packet[1] <= 16) {
      const int count = packet[1];
      const int address = packet[2] | packet[3] << 8;
      carried += count;
      if (address + count <= kSize)
        for (int i = 0; i < count; ++i) {
          expected[static_cast<std::size_t>(address + i)] = packet[static_cast<std::size_t>(4 + i)];
          expectedValid[static_cast<std::size_t>(address + i)] = true;
        }
    }
    transport.packets.push_back(std::move(packet));
  }

  APInterface api(transport, (length & 1) != 0, &clock);
  const Err err = api.ReadMemory(start, length);
  FUZZ_CHECK(err != Err::ThreadAborted);
  FUZZ_CHECK((err == Err::Ok) == (carried >= length));
  FUZZ_CHECK(transport.writes.size() == 1 && transport.writes[0] == APInterface::EncodeReadMemory(start, length));
  FUZZ_CHECK(!transport.sink);  // the read hands the notifications back when it ends

  const auto memory = api.DeviceMemory();
  const auto valid = api.DeviceMemoryValid();
  const auto image = api.MemoryImage();
  FUZZ_CHECK(memory.size() == static_cast<std::size_t>(kSize) && valid.size() == memory.size() &&
             image.size() == memory.size());
  // Whole-vector comparisons: a loop over the bits here would cost most of each run.
  FUZZ_CHECK(valid == expectedValid);
  FUZZ_CHECK(memory == expected);
  std::vector<std::uint8_t> blanked = expected;
  for (std::size_t i = 0; i < blanked.size(); ++i)
    if (blanked[i] != 0 && !expectedValid[i]) blanked[i] = 0;
  FUZZ_CHECK(image == blanked);
  const int firstMissing = api.GetFirstMissingMemory();
  FUZZ_CHECK(firstMissing >= 0 && firstMissing <= kSize);
  (void)api.IsBatchEmpty(start, length);
  (void)api.IsBatchEmpty(-static_cast<int>(length), start);
  return 0;
}
