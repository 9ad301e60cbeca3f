// The brush's 16 KiB session memory as a download delivers it, decoded into sessions.
//
// Input: byte 0 bits 0-1 pick the offline mode (2, 3, 5, 6), bit 2 marks only the bytes the
// input covers as read in this download, bit 3 fills the rest with 0xFF instead of 0x00;
// byte 1 (low 7 bits) is the ring page the input starts at; bytes 2-5 the time difference;
// the rest is laid into the image from that page on, wrapping around the ring.
// Invariants: no crash; every side time, fast time, high-pressure time and session duration
// is finite and not negative; block records are 16 bytes; a mode-3 record of even length
// holds one measurement per two bytes after its header; decoded without a time difference the
// same records come out, none of them corrected, and sessions only come from pages found.

#include <array>
#include <cstring>

#include "device/protocol/ov_api_interface.h"
#include "device/protocol/ov_offline_session.h"
#include "fuzz_check.h"

using namespace Ondavi;
using fuzzutil::FiniteNonNegative;

namespace {
constexpr std::array<std::uint8_t, 4> kModes = {2, 3, 5, 6};
constexpr std::array<BrushingDirection, 5> kDirections = {BrushingDirection::None, BrushingDirection::Up,
                                                          BrushingDirection::Down, BrushingDirection::Left,
                                                          BrushingDirection::Right};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const std::uint8_t mode = kModes[data[0] & 3];
  const bool withFlags = (data[0] & 4) != 0;
  const std::uint8_t blank = (data[0] & 8) ? 0xFF : 0x00;
  const int startPage = data[1] & 0x7F;
  std::int32_t timeDifference;
  std::memcpy(&timeDifference, data + 2, 4);

  constexpr int kSize = APInterface::OndaviMemorySize;
  std::vector<std::uint8_t> image(kSize, blank);
  std::vector<bool> flags(kSize, false);
  const std::size_t payload = std::min<std::size_t>(size - 6, kSize);
  for (std::size_t i = 0; i < payload; ++i) {
    const std::size_t at = (static_cast<std::size_t>(startPage) * APInterface::OndaviPageSize + i) % kSize;
    image[at] = data[6 + i];
    flags[at] = true;
  }

  const std::vector<OfflineBrushingSession> sessions =
      OfflineSessionDecoder::GetSessions(image, mode, timeDifference, withFlags ? &flags : nullptr);

  const OfflineSessionDecoder::Decoded uncorrected =
      OfflineSessionDecoder::Decode(image, mode, std::nullopt, withFlags ? &flags : nullptr);
  FUZZ_CHECK(uncorrected.sessions.size() == sessions.size());
  FUZZ_CHECK(uncorrected.pages <= static_cast<std::size_t>(kSize / APInterface::OndaviPageSize));
  FUZZ_CHECK(uncorrected.pages > 0 || sessions.empty());
  for (const OfflineBrushingSession& s : uncorrected.sessions) FUZZ_CHECK(s.timeCorrection == 0);

  for (const OfflineBrushingSession& s : sessions) {
    FUZZ_CHECK(FiniteNonNegative(s.GetSessionDuration()));
    auto direction = s.Stats.GetDirectionStats();
    for (BrushingDirection d : kDirections) FUZZ_CHECK(FiniteNonNegative(direction->GetTime(d)));
    if (s.mode == 5) FUZZ_CHECK(FiniteNonNegative(s.Stats.GetSpeedStats()->GetTime(BrushingSpeed::Fast)));
    if (s.mode == 6)
      for (std::size_t i = 1; i < kDirections.size(); ++i)
        FUZZ_CHECK(FiniteNonNegative(s.Stats.GetPressureStats(kDirections[i])->GetTime(BrushingPressure::High)));
    if (mode != 3) {
      FUZZ_CHECK(s.rawBytes.size() == static_cast<std::size_t>(OfflineBrushingSession::BlockRecordSize));
    } else if (!s.rawBytes.empty() && s.rawBytes.size() % 2 == 0 &&
               s.rawBytes.size() >= static_cast<std::size_t>(OfflineBrushingSession::Mode3HeaderSize)) {
      FUZZ_CHECK(std::equal(APInterface::Mode3Marker.begin(), APInterface::Mode3Marker.end(), s.rawBytes.begin()));
      FUZZ_CHECK(s.measurements.size() ==
                 (s.rawBytes.size() - OfflineBrushingSession::Mode3HeaderSize) / 2);
    }
    // The texts the read task logs and the debug screen shows.
    (void)s.ToString();
    s.LogSession();
  }
  return 0;
}
