// Frames of the opcode bootloader of the electric brushes: the brush's answers, and the
// requests as the virtual brush parses them.
//
// Input: byte 0 even: the rest is one frame for the codec checks; byte 0 odd: byte 1 is the
// MTU and the rest a queue of answers (length byte, bytes) for a run of the exchanges.
// Invariants: answers the parsers accept are written again to the same bytes by the answer
// writers (identification: its first seven bytes); a chunk request the brush side accepts is
// rebuilt byte for byte by CreateChunkRequest; a connection-parameter request with equal
// intervals is rebuilt by its writer; the exchanges hand on what the answers said.

#include <array>

#include "device/firmware/ov_bootloader_opcode.h"
#include "fuzz_answer_queue.h"
#include "fuzz_check.h"

using namespace Ondavi;
using BI = BootloaderInterface2018;

namespace {

bool Prefix(const Bytes& a, std::span<const std::uint8_t> b, std::size_t n) {
  return a.size() >= n && b.size() >= n && std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

void CheckCodec(std::span<const std::uint8_t> frame) {
  if (auto id = BI::ParseIdentifyAnswer(frame)) {
    FUZZ_CHECK(frame.size() >= static_cast<std::size_t>(BI::IdentifyAnswerSize));
    FUZZ_CHECK(id->bootloaderActive == (frame[0] == BI::StatusSuccess));
    FUZZ_CHECK(Prefix(BI::CreateIdentifyAnswer(*id), frame, 7));
  }
  FUZZ_CHECK(BI::ParseStatusAnswer(frame) == (!frame.empty() && frame[0] == BI::StatusSuccess));
  if (auto v = BI::ParseValueAnswer(frame)) {
    const Bytes again = BI::CreateValueAnswer(v->ok ? BI::StatusSuccess : frame[0], v->value);
    FUZZ_CHECK(Prefix(again, frame, 2));
  } else {
    FUZZ_CHECK(frame.size() < 2);
  }

  if (auto chunk = BI::ParseChunkRequest(frame)) {
    const std::size_t n = chunk->data.size();
    FUZZ_CHECK(n == frame[1] && frame.size() >= n + 3);
    if (n <= static_cast<std::size_t>(BI::RowSize)) {
      const Bytes again = BI::CreateChunkRequest(chunk->data, 0, static_cast<int>(n) + 6, chunk->writeOnly);
      FUZZ_CHECK(again.size() == n + 3);
      FUZZ_CHECK(Prefix(again, frame, n + 3));
    }
  }
  if (auto cp = BI::ParseConnectionParametersRequest(frame)) {
    FUZZ_CHECK(frame.size() == 7);
    if (cp->interval == cp->interval2) {
      const Bytes again = BI::CreateConnectionParametersRequest(cp->interval, cp->timeout);
      FUZZ_CHECK(Prefix(again, frame, 7) && again.size() == 7);
    }
  }
  if (BI::IsWriteBlockRequest(frame)) FUZZ_CHECK(Prefix(BI::CreateWriteBlockRequest(), frame, frame.size()));
  if (BI::IsStartBootloaderRequest(frame)) FUZZ_CHECK(Prefix(BI::CreateStartBootloaderRequest(), frame, frame.size()));

  // The other direction: every chunk of a row of these bytes parses back to its part of the row.
  for (int mtu : {23, 27, 150, 247}) {
    for (int offset : BI::ChunkOffsets(mtu)) {
      for (bool writeOnly : {false, true}) {
        const Bytes request = BI::CreateChunkRequest(frame, offset, mtu, writeOnly);
        auto chunk = BI::ParseChunkRequest(request);
        FUZZ_CHECK(chunk.has_value() && chunk->writeOnly == writeOnly);
        FUZZ_CHECK(chunk->data.size() == static_cast<std::size_t>(BI::ChunkLength(offset, mtu)));
        for (std::size_t i = 0; i < chunk->data.size(); ++i) {
          const std::size_t at = static_cast<std::size_t>(offset) + i;
          FUZZ_CHECK(chunk->data[i] == (at < frame.size() ? frame[at] : 0));
        }
      }
    }
  }
}

void RunExchanges(int mtu, const std::uint8_t* data, std::size_t size) {
  fuzzutil::AnswerQueue answers(data, size);
  std::optional<Bytes> last;
  BI bootloader;
  bootloader.WriteData = [](const Bytes&) { return true; };
  bootloader.ReadData = [&](int) { return last = answers.Next(); };
  std::array<std::uint8_t, BI::RowSize> row{};
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 7);

  if (bootloader.IdentifyDevice()) {
    FUZZ_CHECK(last && last->size() >= static_cast<std::size_t>(BI::IdentifyAnswerSize));
    FUZZ_CHECK(bootloader.BootloaderActive == ((*last)[0] == BI::StatusSuccess));
  }
  (void)bootloader.ClearMemory();
  for (int offset : BI::ChunkOffsets(mtu)) {
    std::uint8_t pointer = 0xEE;
    last.reset();
    const bool ok = bootloader.TransferChunk(row, offset, pointer, mtu, false);
    if (ok) FUZZ_CHECK(last && last->size() >= 2 && (*last)[0] == BI::StatusSuccess && pointer == (*last)[1]);
    if (!last || last->size() < 2) FUZZ_CHECK(pointer == 0);
  }
  std::uint8_t blocks = 0xEE;
  (void)bootloader.WriteBlock(blocks);
  (void)bootloader.RestartBlock();
  (void)bootloader.RebootDevice();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  if (data[0] % 2 == 0) {
    CheckCodec(fuzzutil::Span(data + 1, size - 1));
  } else {
    RunExchanges(data[1], data + 2, size - 2);
  }
  return 0;
}
