#pragma once
// The opcode bootloader of the electric brushes (software revisions "8.6.17", "8.4.25",
// "9.7.13", "9.7.14"). Requests start with an opcode, answers with a status (0x1A success).
// A row of 144 bytes arrives as chunks (each with its length and 8-bit sum checked) and is
// written by the block write, whose answer counts the blocks written (one byte, wrapping).
// The memory clear starts a bootload operation; the reboot request restarts the brush (into
// the new application only when the image passes the payload-sum check).
//
//   F0                 identify        -> 1A hw hw bl bl app app 00 00
//   F1                 clear memory    -> 1A
//   F2 L data sum 00.. chunk           -> 1A pointer     (E2: the same without answer)
//   F3 00 00 00 00 F3  write block     -> 1A blocks
//   F5                 restart block   -> 1A
//   F4                 reboot          (no answer)
//   E0 i i t t         connection parameters (no answer)

#include <array>
#include <memory>

#include "device/firmware/ov_bootloader_opcode.h"
#include "sim/brush/bootloader_common.h"

namespace sim {

class OpcodeBootloader final : public VirtualBootloader {
 public:
  // The status of every refusal.
  static constexpr std::uint8_t kErrorStatus = 0x1E;

  static std::shared_ptr<OpcodeBootloader> Attach(
      const std::shared_ptr<VirtualBrush>& brush,
      std::shared_ptr<platform::Clock> clock = platform::Clock::DefaultShared());
  OpcodeBootloader(const std::shared_ptr<VirtualBrush>& brush, std::shared_ptr<platform::Clock> clock);

  // The identity answered; by default the hardware type that images for the brush's
  // software revision carry, bootloader 1.0, application 0.0, bootloader active.
  void SetIdentity(const Ondavi::BootloaderInterface2018::Identity& identity);
  // Starts the blocks-written count at n (long flashings without long images).
  void SetBlocksWritten(int n);
  int BlocksWritten() const;
  // The last connection parameters asked for.
  std::optional<Ondavi::BootloaderInterface2018::ConnectionParameters> ConnectionParameters() const;

 protected:
  int CodeOf(const Bytes& request) const override;
  Outcome Handle(const Bytes& request) override;
  std::optional<Bytes> ErrorAnswer(const Bytes& request) const override;
  void Corrupt(Bytes& answer) const override;
  void ResetSession() override;

 private:
  Ondavi::BootloaderInterface2018::Identity identity_;
  bool cleared_ = false;
  Bytes block_;
  int blocks_ = 0;
  std::optional<Ondavi::BootloaderInterface2018::ConnectionParameters> parameters_;
};

}  // namespace sim
