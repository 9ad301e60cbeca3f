#pragma once
// The request-numbered bootloader of the platform-3 brushes (software revisions "1.0",
// "1.1", "1.0.0"). Every request is [number, opcode, arguments]; the activation starts a
// count and every later request must carry the next number (modulo 256), else it is refused
// (a block part with a wrong number spoils its block). Answers echo number and opcode and
// carry the status in byte 2 (1 success) and a value in byte 3.
//
//   id FE family        activate         -> id FE family 01   (family echoed; 00 when foreign)
//   id F1               prepare memory   -> id F1 01
//   id F3               restart block    -> id F3 01
//   id F2 data..        block part       (no answer)
//   id F4               finish block     -> id F4 01 pages    (errors: id F4 Fx 00)
//   id FC               reboot           (no answer; the new application when the image passes)
//   id FC guard         reboot into the bootloader (no answer; also while the application runs)
//   id A0 min max t     connection parameters (no answer)
//
// A block is 4112 bytes; the finish request answers 0xFA before the memory was prepared and
// 0xFB when the block is short, long or spoilt.

#include <memory>

#include "device/firmware/ov_bootloader_nordic.h"
#include "sim/brush/bootloader_common.h"

namespace sim {

class NordicBootloader final : public VirtualBootloader {
 public:
  static constexpr std::uint8_t kGenericError = 0xF0;
  static constexpr std::uint8_t kCrcError = 0xF3;
  static constexpr std::uint8_t kNotCleared = 0xFA;
  static constexpr std::uint8_t kMissingData = 0xFB;

  static std::shared_ptr<NordicBootloader> Attach(
      const std::shared_ptr<VirtualBrush>& brush,
      std::shared_ptr<platform::Clock> clock = platform::Clock::DefaultShared());
  NordicBootloader(const std::shared_ptr<VirtualBrush>& brush, std::shared_ptr<platform::Clock> clock);

  // Starts the pages-written count at n (long flashings without long images).
  void SetPagesWritten(int n);
  int PagesWritten() const;
  // Requests refused for their number.
  int WrongNumbers() const;
  std::optional<Ondavi::BootloaderInterfaceNordic::ConnectionParameters> ConnectionParameters() const;

 protected:
  int CodeOf(const Bytes& request) const override;
  Outcome Handle(const Bytes& request) override;
  std::optional<Bytes> ErrorAnswer(const Bytes& request) const override;
  void Corrupt(Bytes& answer) const override;
  void ResetSession() override;

 private:
  Outcome HandleInApplication(const Ondavi::BootloaderInterfaceNordic::Request& request);

  std::optional<std::uint8_t> family_;
  bool activated_ = false;
  bool prepared_ = false;
  std::uint8_t lastId_ = 0;
  Bytes block_;
  bool blockSpoilt_ = false;
  int pages_ = 0;
  int wrongNumbers_ = 0;
  std::optional<Ondavi::BootloaderInterfaceNordic::ConnectionParameters> parameters_;
};

}  // namespace sim
