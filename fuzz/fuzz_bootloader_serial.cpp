// Answer frames of the serial bootloader (software revision "2.5").
//
// Input: byte 0 even: the rest is one frame for the codec checks; byte 0 odd: the rest is a
// queue of answers (length byte, bytes) for a run of the exchanges.
// Invariants: a frame DecodeFrame accepts is encoded again to the same bytes; ParseDCmdResult
// accepts (success or a bootloader status) exactly the sound frames of the expected data size
// and reports their status byte; an enter-bootloader answer round-trips through its parser and
// writer; any data framed by CreateCmd decodes back to its command and data.

#include <array>

#include "device/firmware/ov_bootloader_serial.h"
#include "fuzz_answer_queue.h"
#include "fuzz_check.h"

using namespace Ondavi;
using BI = BootloaderInterface;
using eCYRET = BI::eCYRET;

namespace {

void CheckCodec(std::span<const std::uint8_t> frame) {
  const std::optional<BI::Frame> decoded = BI::DecodeFrame(frame);
  if (decoded) {
    const Bytes again = BI::CreateFrame(decoded->code, decoded->data);
    FUZZ_CHECK(std::equal(again.begin(), again.end(), frame.begin(), frame.end()));
  }

  std::vector<int> sizes = {0, BI::VerifyChecksumAnswerSize, BI::EnterBootloaderAnswerSize};
  if (frame.size() >= 4) sizes.push_back(frame[2] | frame[3] << 8);
  for (int expectedSize : sizes) {
    std::uint8_t status = 0xEE;
    const eCYRET r = BI::ParseDCmdResult(frame, status, expectedSize);
    const bool sound = decoded && decoded->data.size() == static_cast<std::size_t>(expectedSize);
    const bool accepted = r == eCYRET::CYRET_SUCCESS ||
                          (static_cast<int>(r) & static_cast<int>(eCYRET::CYRET_ERR_BTLDR_MASK)) != 0;
    FUZZ_CHECK(accepted == sound);
    if (sound) {
      FUZZ_CHECK(status == decoded->code);
      FUZZ_CHECK((r == eCYRET::CYRET_SUCCESS) == (decoded->code == 0));
    } else {
      FUZZ_CHECK(status == 0);
    }
  }

  if (decoded && decoded->data.size() == static_cast<std::size_t>(BI::EnterBootloaderAnswerSize)) {
    const BI::EnterBootloaderInfo info = BI::ParseEnterBootLoaderData(decoded->data);
    const Bytes again = BI::CreateEnterBootLoaderAnswer(info, decoded->code);
    FUZZ_CHECK(std::equal(again.begin(), again.end(), frame.begin(), frame.end()));
  }

  // The other direction: a request carrying these bytes as its data.
  const Bytes request = BI::CreateCmd(BI::eCMD::CMD_SEND_DATA, frame);
  const std::optional<BI::Frame> back = BI::DecodeFrame(request);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(back->code == static_cast<std::uint8_t>(BI::eCMD::CMD_SEND_DATA));
  FUZZ_CHECK(std::equal(back->data.begin(), back->data.end(), frame.begin(), frame.end()));

  // The row packets of a row of these bytes carry the row in order.
  const std::vector<Bytes> packets = BI::CreateRowPackets(frame.first(std::min<std::size_t>(frame.size(), 131)));
  Bytes row;
  for (std::size_t i = 0; i + 1 < packets.size(); ++i) {
    FUZZ_CHECK(packets[i].size() <= static_cast<std::size_t>(BI::MAX_TRANSFER_SIZE));
    auto f = BI::DecodeFrame(packets[i]);
    FUZZ_CHECK(f.has_value());
    row.insert(row.end(), f->data.begin(), f->data.end());
  }
  FUZZ_CHECK(std::equal(row.begin(), row.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(row.size())));
  FUZZ_CHECK(row.size() == std::min<std::size_t>(frame.size(), 131));
}

void RunExchanges(const std::uint8_t* data, std::size_t size) {
  fuzzutil::AnswerQueue answers(data, size);
  BI bootloader;
  bootloader.WriteData = [](const Bytes&) { return true; };
  bootloader.ReadData = [&answers](int) { return answers.Next(); };
  std::array<std::uint8_t, 131> row{};
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i);

  (void)bootloader.SyncBootloader();
  (void)bootloader.StartBootloadOperation();
  (void)bootloader.EraseRow(0, 1);
  (void)bootloader.ProgramRow(row);
  (void)bootloader.VerifyApplication();
  (void)bootloader.ActivateApplication();
  (void)bootloader.EndBootloadOperation();
  (void)EnumName(bootloader.StartBootloadOperation());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  if (data[0] % 2 == 0) {
    CheckCodec(fuzzutil::Span(data + 1, size - 1));
  } else {
    RunExchanges(data + 1, size - 1);
  }
  return 0;
}
