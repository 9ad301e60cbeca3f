// Frames of the request-numbered bootloader of the platform-3 brushes: the brush's answers,
// and the requests as the virtual brush parses them.
//
// Input: byte 0 even: the rest is one frame for the codec checks; byte 0 odd: byte 1 is the
// MTU and the rest a queue of answers (length byte, bytes) for a run of the exchanges.
// Invariants: status and finish answers the parsers accept are written again to the same
// bytes by CreateAnswer; a request parses into number, opcode and arguments that make up the
// request again; connection parameters whose minimum follows the rule are rebuilt by their
// writer; the parts of a block put together give the block, none longer than MTU - 10; the
// exchanges report pages only from an Ok finish answer.

#include "device/firmware/ov_bootloader_nordic.h"
#include "fuzz_answer_queue.h"
#include "fuzz_check.h"

using namespace Ondavi;
using BI = BootloaderInterfaceNordic;

namespace {

bool Same(const Bytes& a, std::span<const std::uint8_t> b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

void CheckCodec(std::span<const std::uint8_t> frame) {
  if (BI::ParseStatusAnswer(frame)) FUZZ_CHECK(Same(BI::CreateAnswer(frame[0], frame[1], BI::StatusSuccess), frame));
  for (std::uint8_t family : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
    if (BI::ParseActivateAnswer(frame, family))
      FUZZ_CHECK(Same(BI::CreateAnswer(frame[0], frame[1], family, 1), frame));
  }
  const BI::FinishAnswer finish = BI::ParseFinishAnswer(frame);
  switch (finish.kind) {
    case BI::FinishAnswer::Kind::Failed: FUZZ_CHECK(frame.size() < 3); break;
    case BI::FinishAnswer::Kind::Ok:
      FUZZ_CHECK(Same(BI::CreateAnswer(frame[0], frame[1], BI::StatusSuccess, finish.pagesWritten), frame));
      break;
    case BI::FinishAnswer::Kind::Error:
      FUZZ_CHECK(frame.size() >= 3 && finish.status == frame[2]);
      FUZZ_CHECK(!BI::StatusText(finish.status).empty());
      break;
  }

  if (auto request = BI::ParseRequest(frame)) {
    Bytes again{request->id, request->opcode};
    again.insert(again.end(), request->args.begin(), request->args.end());
    FUZZ_CHECK(Same(again, frame));
    if (auto cp = BI::ParseConnectionParameters(request->args)) {
      if (cp->minimumInterval == BI::MinimumInterval(cp->maximumInterval) &&
          request->opcode == static_cast<std::uint8_t>(BI::Opcode::UpdateConnectionParameters))
        FUZZ_CHECK(Same(BI::CreateConnectionParametersRequest(request->id, cp->maximumInterval, cp->timeout), frame));
    }
  } else {
    FUZZ_CHECK(frame.size() < 2);
  }

  for (int mtu : {0, 10, 11, 23, 247, 517}) {
    auto parts = BI::SplitBlock(frame, mtu);
    FUZZ_CHECK(parts.has_value() == (mtu > BI::BlockPartOverhead));
    if (!parts) continue;
    Bytes joined;
    for (const Bytes& p : *parts) {
      FUZZ_CHECK(!p.empty() && p.size() <= static_cast<std::size_t>(mtu - BI::BlockPartOverhead));
      joined.insert(joined.end(), p.begin(), p.end());
    }
    FUZZ_CHECK(Same(joined, frame));
  }
}

void RunExchanges(int mtu, const std::uint8_t* data, std::size_t size) {
  fuzzutil::AnswerQueue answers(data, size);
  std::optional<Bytes> last;
  BI bootloader;
  bootloader.WriteData = [](const Bytes&) { return true; };
  bootloader.ReadData = [&](int) { return last = answers.Next(); };
  bootloader.Sleep = [](std::chrono::milliseconds) {};

  (void)bootloader.OTA_Activate("OVAV3-1");
  (void)bootloader.OTA_Prepare();
  std::uint32_t pages = 0xEEEE;
  last.reset();
  if (bootloader.OTA_FinishBlock(pages)) {
    FUZZ_CHECK(last && last->size() == 4 && (*last)[2] == BI::StatusSuccess && pages == (*last)[3]);
  } else {
    FUZZ_CHECK(pages == 0);
  }
  const Bytes block(BI::BlockSize, 0x5A);
  (void)bootloader.OTA_WriteBlock(block, pages, mtu);
  (void)bootloader.UpdateConnectionParameters(static_cast<std::uint16_t>(mtu * 3), 400);
  (void)bootloader.OTA_Reboot();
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
