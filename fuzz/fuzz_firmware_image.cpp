// Firmware image files as the backend or the store hands them over.
//
// Input: byte 0 picks the brush's software revision (low 3 bits, which choose the layout) and
// its model number (bits 3-4); the rest is the image file.
// Invariant: an image the parser accepts, written again by FirmwareImageWriter with the
// header fields it carries and the parsed payload, gives the same bytes and parses the same.

#include <array>
#include <cstdint>
#include <string>

#include "device/firmware/ov_firmware_image.h"
#include "fuzz_check.h"

using namespace Ondavi;

namespace {

constexpr std::array<const char*, 8> kRevisions = {"2.5", "8.6.17", "8.4.25", "9.7.13",
                                                   "9.7.14", "1.0", "1.1", "1.0.0"};
constexpr std::array<const char*, 4> kModelNumbers = {"OVAV3-1", "OVJV3-2", "OV2016", ""};

std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}
std::int64_t I64(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(U32(b, at)) |
                                   static_cast<std::uint64_t>(U32(b, at + 4)) << 32);
}

// The header fields of an accepted image, read from the header table of its layout.
FirmwareImageFields FieldsOf(FirmwareLayout layout, std::span<const std::uint8_t> image) {
  FirmwareImageFields f;
  const std::size_t tagWidth = layout == FirmwareLayout::Layout2_5 ? 5 : 4;
  f.tag.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(tagWidth));
  std::size_t at = tagWidth;
  const std::size_t versionParts = layout == FirmwareLayout::Electric ? 4 : 3;
  for (std::size_t i = 0; i < versionParts; ++i) f.version[i] = image[at++];
  const std::size_t bootParts = layout == FirmwareLayout::Platform3 ? 3 : 2;
  for (std::size_t i = 0; i < bootParts; ++i) f.bootVersion[i] = image[at++];
  FUZZ_CHECK(at == 10);
  f.type = U16(image, 10);
  f.buildDate = I64(image, 12);
  f.checksum = U32(image, 20);
  f.payloadLength = U32(image, 24);
  if (layout != FirmwareLayout::Platform3) f.reserved = U32(image, 28);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string sw = kRevisions[data[0] & 7];
  const std::string hw = kModelNumbers[(data[0] >> 3) & 3];
  const auto image = fuzzutil::Span(data + 1, size - 1);
  const FirmwareLayoutChoice choice = ChooseFirmwareLayout(sw);
  FUZZ_CHECK(choice.layout != FirmwareLayout::None);

  const std::optional<OVFirmwareFile> parsed = OVFirmwareImage::ParseFirmware(hw, sw, image);
  if (!parsed) return 0;

  FUZZ_CHECK(image.size() >= static_cast<std::size_t>(choice.headerSize));
  FUZZ_CHECK(parsed->Data.size() == image.size() - static_cast<std::size_t>(choice.headerSize));
  FUZZ_CHECK(FirmwarePayloadChecksum(parsed->Data) == U32(image, 20));
  FUZZ_CHECK(parsed->HWType == choice.hwType);

  const FirmwareImageFields fields = FieldsOf(choice.layout, image);
  const std::vector<std::uint8_t> rewritten = FirmwareImageWriter::Write(choice.layout, fields, parsed->Data);
  FUZZ_CHECK(rewritten.size() == image.size());
  FUZZ_CHECK(std::equal(rewritten.begin(), rewritten.end(), image.begin()));

  const std::optional<OVFirmwareFile> again = OVFirmwareImage::ParseFirmware(hw, sw, rewritten);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->Data == parsed->Data);
  FUZZ_CHECK(again->HWType == parsed->HWType);
  return 0;
}
