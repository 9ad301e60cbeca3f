#pragma once
// Firmware image files: the three header layouts, their choice by the brush's software
// revision, parsing with its checks, and a writer that builds valid images (for the local
// backend, the virtual brush and tests).
//
// The firmware manager's ParseFirmware*/GetLocalFirmware operations are these functions;
// they log through the manager's logger ("Ondavi.OVFirmwareManager").

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/core/ov_version.h"
#include "device/firmware/ov_firmware_file.h"

namespace Ondavi {

enum class FirmwareLayout : int { None = 0, Layout2_5 = 1, Electric = 2, Platform3 = 3 };
enum class BootloaderProtocol : int { None = 0, Serial = 1, Opcode = 2, RequestNumbered = 3 };

std::string EnumName(FirmwareLayout v);
std::string EnumName(BootloaderProtocol v);

// One row of the choice by software revision; the image parser and the flashing sequence
// both take it from here so that they stay in step.
struct FirmwareLayoutChoice {
  FirmwareLayout layout = FirmwareLayout::None;
  // Expected tag; empty for the platform-3 layout, whose tag follows the model number.
  std::string_view tag;
  Version hwType = Version(0, 0);
  BootloaderProtocol protocol = BootloaderProtocol::None;
  int headerSize = 0;
  int rowSize = 0;  // row (block) size of the protocol
};

// By the exact text of the software revision ("2.5", "8.6.17", ...); layout None otherwise.
FirmwareLayoutChoice ChooseFirmwareLayout(std::string_view softwareRevision);

// The platform-3 tag for a model number: "OVSN" for "OVAV...", "OVJN" for "OVJV...", else none.
std::optional<std::string_view> Platform3Tag(std::string_view modelNumber);

// 32-bit sum of the bytes, each 0 to 255, modulo 2^32.
std::uint32_t FirmwarePayloadChecksum(std::span<const std::uint8_t> payload);

class OVFirmwareImage {
 public:
  static constexpr int HeaderSize2_5 = 32;
  static constexpr int HeaderSizeElectric = 32;
  static constexpr int HeaderSizePlatform3 = 28;

  // Chooses the layout by `sw` and parses; `hw` is the brush's model-number text. A software
  // revision outside the table gives none without a message.
  static std::optional<OVFirmwareFile> ParseFirmware(const std::string& hw, const std::string& sw,
                                                     std::span<const std::uint8_t> firmware);
  static std::optional<OVFirmwareFile> ParseFirmware2_5(std::span<const std::uint8_t> firmware);
  // `header` is the expected tag, "OVAE" or "OVAA".
  static std::optional<OVFirmwareFile> ParseFirmwareElectric(std::span<const std::uint8_t> firmware,
                                                             const std::string& header);
  static std::optional<OVFirmwareFile> ParseFirmwarePlatform3(const std::string& hw,
                                                              std::span<const std::uint8_t> firmware);

  // The store's lookup of the newest listed image (FindLatestLocalFirmware).
  using FindLatest = std::function<OVFirmwareFile(const std::string& hw, const std::string& sw)>;
  // Reads a stored image file's bytes by its name (in folder "Firmware"); empty when none.
  using ReadImage = std::function<std::vector<std::uint8_t>(const std::string& fileName)>;

  // The newest stored image for the model number and software revision, read and parsed.
  // readImage defaults to the binary local-store file in "Firmware".
  static std::optional<OVFirmwareFile> GetLocalFirmware(const std::string& hw, const std::string& sw,
                                                        const FindLatest& findLatest,
                                                        const ReadImage& readImage = {});
  // The bytes of a stored image file; empty when it is missing, empty or unreadable. Never
  // creates a file.
  static std::vector<std::uint8_t> ReadStoredImage(const std::string& fileName);
  // Path of a stored image file ("" for a name that may not be a file name).
  static std::string StoredImagePath(const std::string& fileName);
  // The image file exists and holds at least one byte.
  static bool StoredImagePresent(const std::string& fileName);
};

// Header fields of an image to write. Unused fields of a layout are ignored.
struct FirmwareImageFields {
  std::string tag;                           // cut or zero-padded to the layout's tag width
  std::array<std::uint8_t, 4> version{};     // major, minor, build; the fourth only in the electric layout
  std::array<std::uint8_t, 3> bootVersion{}; // major, minor; build only in the platform-3 layout
  std::uint16_t type = 0;
  std::int64_t buildDate = 0;
  std::uint32_t reserved = 0;               // not in the platform-3 layout
  std::optional<std::uint32_t> checksum;     // default: the payload's sum
  std::optional<std::uint32_t> payloadLength;// default: the payload's length
};

class FirmwareImageWriter {
 public:
  // Fields with the tag the layout expects ("OVA01"; "OVAE" for electric unless aa; the
  // platform-3 tag of modelNumber) and the version given.
  static FirmwareImageFields Fields(FirmwareLayout layout, Version version, std::string_view modelNumber = {},
                                    bool electricOVAA = false);
  // Header and payload; an empty image for FirmwareLayout::None.
  static std::vector<std::uint8_t> Write(FirmwareLayout layout, const FirmwareImageFields& fields,
                                         std::span<const std::uint8_t> payload);
  // The image for a brush's software revision and model number (valid for ParseFirmware).
  static std::vector<std::uint8_t> WriteFor(std::string_view softwareRevision, std::string_view modelNumber,
                                            Version version, std::span<const std::uint8_t> payload);
};

}  // namespace Ondavi
