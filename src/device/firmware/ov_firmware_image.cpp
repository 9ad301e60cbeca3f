/*
 * Checks firmware bytes against one of three header layouts and hands back the bare payload, or
 * builds such an image around a payload. The exact text of the software revision picks a row of
 * the layout table, and that row decides which parser or writer branch runs. A parser checks size,
 * tag, length and sum in that order and gives no result at the first failure. A stored image is
 * found through a lookup callback, read from the local store and then put through the same parsers
 * as a new one. Apart from the logger, nothing is kept between calls.
 */
#include "device/firmware/ov_firmware_image.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "device/core/ov_local_store.h"
#include "device/core/ov_log.h"

namespace Ondavi {

namespace {

const Logger logger{"Ondavi.OVFirmwareManager"};

constexpr std::string_view kFirmwareDirectory = "Firmware";

// The low byte comes first, so the bytes 0x34, 0x12 give 0x1234. Neither this nor the other
// readers check bounds; the caller must have passed LongEnough first.
std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// Each byte is widened to unsigned before its shift, since a byte promoted to int and shifted by
// 24 could reach the sign bit.
std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Goes from the last byte down to the first, so that byte 7 ends up in the top eight bits. The
// value is built unsigned and becomes signed only at the end.
std::int64_t ReadI64(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return static_cast<std::int64_t>(v);
}
// Writes the low byte first, the order ReadU16 expects.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Takes the bits as unsigned, so a negative value shifts down without sign bits filling in from
// above.
void PutI64(std::vector<std::uint8_t>& out, std::int64_t v) {
  auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}
// Writes exactly `width` bytes whatever the tag's length, because the fields after it sit at fixed
// offsets. "OVAE" at width 5 gets one zero byte, and an empty tag becomes all zeros.
void PutTag(std::vector<std::uint8_t>& out, std::string_view tag, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(i < tag.size() ? static_cast<std::uint8_t>(tag[i]) : 0);
}

// Needs at least `width` bytes. A zero byte is kept as a character, so the text is `width` long
// and a zero-filled tag does not match any expected one.
std::string TagText(std::span<const std::uint8_t> b, std::size_t width) {
  std::string tag;
  for (std::size_t i = 0; i < width; ++i) {
    // ASCII decoding: bytes above 127 read as "?".
    tag += b[i] < 0x80 ? static_cast<char>(b[i]) : '?';
  }
  return tag;
}

// Repeats the hardware types of the electric rows in ChooseFirmwareLayout; the two places must be
// changed together.
Version HWTypeForTag(std::string_view tag) {
  if (tag == "OVAE") return Version(103, 1);
  if (tag == "OVAA") return Version(103, 5);
  return Version(0, 0);
}

// The header fields that the checks and the success message need.
struct ParsedHeader {
  Version version;
  Version bootVersion;
  std::uint16_t type = 0;
  std::uint32_t checksum = 0;
  // Counts the bytes after the header only.
  std::uint32_t payloadLength = 0;
};

// Steps 4 to 6 of every parser: the length field, the payload sum, and the result.
std::optional<OVFirmwareFile> FinishParse(std::span<const std::uint8_t> firmware, std::size_t headerSize,
                                          const ParsedHeader& h, Version hwType) {
  // Callers have checked the header size, so the subtraction cannot wrap below zero. A file of
  // 1032 bytes with a 32-byte header must state a length of exactly 1000; missing and surplus
  // bytes are both refused.
  const std::size_t totalBytes = firmware.size();
  if (static_cast<std::uint64_t>(h.payloadLength) != totalBytes - headerSize) {
    logger.Error(OV_CTX(totalBytes), "Invalid firmware file length.");
    return std::nullopt;
  }
  auto payload = firmware.subspan(headerSize);
  const std::uint32_t rChecksum = FirmwarePayloadChecksum(payload);
  const std::uint32_t checksum = h.checksum;
  if (rChecksum != checksum) {
    logger.Error(OV_CTX(rChecksum, checksum), "Invalid checksum.");
    return std::nullopt;
  }
  const Version version = h.version;
  const Version bootVersion = h.bootVersion;
  const std::uint16_t type = h.type;
  logger.Debug(OV_CTX(version, bootVersion, type), "Local firmware available.");
  // The payload is copied, so the result stays valid after the caller's buffer is gone.
  return OVFirmwareFile(std::vector<std::uint8_t>(payload.begin(), payload.end()), hwType);
}

// Has to run before a tag or field is read. A file of exactly the header size passes and leaves an
// empty payload for FinishParse.
bool LongEnough(std::span<const std::uint8_t> firmware, std::size_t headerSize) {
  if (firmware.size() >= headerSize) return true;
  logger.Error(LogContext().Add("Length", firmware.size()), "Firmware file too short.");
  return false;
}

bool TagMatches(const std::string& ID, std::string_view expected) {
  if (ID == expected) return true;
  logger.Error(OV_CTX(ID), "Wrong firmware header.");
  return false;
}

}  // namespace

std::string EnumName(FirmwareLayout v) {
  switch (v) {
    case FirmwareLayout::None: return "None";
    case FirmwareLayout::Layout2_5: return "Layout2_5";
    case FirmwareLayout::Electric: return "Electric";
    case FirmwareLayout::Platform3: return "Platform3";
  }
  // Reached for a number cast into the enum that has no name; 7 is shown as "7".
  return std::to_string(static_cast<int>(v));
}

std::string EnumName(BootloaderProtocol v) {
  switch (v) {
    case BootloaderProtocol::None: return "None";
    case BootloaderProtocol::Serial: return "Serial";
    case BootloaderProtocol::Opcode: return "Opcode";
    case BootloaderProtocol::RequestNumbered: return "RequestNumbered";
  }
  return std::to_string(static_cast<int>(v));
}

// Compares text, not parsed versions, so "2.5.0" does not find the "2.5" row. In the default row
// the layout None makes ParseFirmware give no result and the writer an empty image.
FirmwareLayoutChoice ChooseFirmwareLayout(std::string_view sw) {
  if (sw == "2.5")
    return {FirmwareLayout::Layout2_5, "OVA01", Version(0, 0), BootloaderProtocol::Serial,
            OVFirmwareImage::HeaderSize2_5, 131};
  if (sw == "8.6.17" || sw == "8.4.25")
    return {FirmwareLayout::Electric, "OVAE", Version(103, 1), BootloaderProtocol::Opcode,
            OVFirmwareImage::HeaderSizeElectric, 144};
  if (sw == "9.7.13" || sw == "9.7.14")
    return {FirmwareLayout::Electric, "OVAA", Version(103, 5), BootloaderProtocol::Opcode,
            OVFirmwareImage::HeaderSizeElectric, 144};
  if (sw == "1.0" || sw == "1.1" || sw == "1.0.0")
    return {FirmwareLayout::Platform3, "", Version(0, 0), BootloaderProtocol::RequestNumbered,
            OVFirmwareImage::HeaderSizePlatform3, 4112};
  return {};
}

std::optional<std::string_view> Platform3Tag(std::string_view modelNumber) {
  if (modelNumber.starts_with("OVAV")) return std::string_view("OVSN");
  if (modelNumber.starts_with("OVJV")) return std::string_view("OVJN");
  return std::nullopt;
}

// The bytes 1, 2 and 255 give 258. Reader and writer both call this, so they agree on what is
// summed.
std::uint32_t FirmwarePayloadChecksum(std::span<const std::uint8_t> payload) {
  std::uint32_t sum = 0;
  for (std::uint8_t b : payload) sum += b;
  return sum;
}

std::optional<OVFirmwareFile> OVFirmwareImage::ParseFirmware(const std::string& hw, const std::string& sw,
                                                            std::span<const std::uint8_t> firmware) {
  const FirmwareLayoutChoice choice = ChooseFirmwareLayout(sw);
  switch (choice.layout) {
    case FirmwareLayout::Layout2_5: return ParseFirmware2_5(firmware);
    // The tag comes from the revision's row, so an "OVAA" image is refused for revision 8.6.17
    // although both electric groups share one layout.
    case FirmwareLayout::Electric: return ParseFirmwareElectric(firmware, std::string(choice.tag));
    case FirmwareLayout::Platform3: return ParseFirmwarePlatform3(hw, firmware);
    case FirmwareLayout::None: break;
  }
  return std::nullopt;
}

// The tag fills bytes 0 to 4, the version 5 to 7 and the boot version 8 and 9. From the type at
// byte 10 to the length at 24 the offsets are the same in all three layouts.
std::optional<OVFirmwareFile> OVFirmwareImage::ParseFirmware2_5(std::span<const std::uint8_t> firmware) {
  if (!LongEnough(firmware, HeaderSize2_5)) return std::nullopt;
  if (!TagMatches(TagText(firmware, 5), "OVA01")) return std::nullopt;
  ParsedHeader h;
  h.version = Version(firmware[5], firmware[6], firmware[7]);
  h.bootVersion = Version(firmware[8], firmware[9]);
  h.type = ReadU16(firmware, 10);
  (void)ReadI64(firmware, 12);  // build date, not used
  h.checksum = ReadU32(firmware, 20);
  h.payloadLength = ReadU32(firmware, 24);
  (void)ReadU32(firmware, 28);  // reserved
  return FinishParse(firmware, HeaderSize2_5, h, Version(0, 0));
}

std::optional<OVFirmwareFile> OVFirmwareImage::ParseFirmwareElectric(std::span<const std::uint8_t> firmware,
                                                                     const std::string& header) {
  if (!LongEnough(firmware, HeaderSizeElectric)) return std::nullopt;
  if (!TagMatches(TagText(firmware, 4), header)) return std::nullopt;
  ParsedHeader h;
  h.version = Version(firmware[4], firmware[5], firmware[6]);  // the fourth byte is not used
  h.bootVersion = Version(firmware[8], firmware[9]);
  h.type = ReadU16(firmware, 10);
  (void)ReadI64(firmware, 12);
  h.checksum = ReadU32(firmware, 20);
  h.payloadLength = ReadU32(firmware, 24);
  (void)ReadU32(firmware, 28);
  return FinishParse(firmware, HeaderSizeElectric, h, HWTypeForTag(header));
}

// The boot version has three parts here, in bytes 7 to 9. There is no reserved field, so the
// payload starts at byte 28 instead of 32.
std::optional<OVFirmwareFile> OVFirmwareImage::ParseFirmwarePlatform3(const std::string& hw,
                                                                      std::span<const std::uint8_t> firmware) {
  if (!LongEnough(firmware, HeaderSizePlatform3)) return std::nullopt;
  const std::string ID = TagText(firmware, 4);
  const auto expected = Platform3Tag(hw);
  // An unknown model has no tag to compare with, so this must be settled before `expected` is
  // dereferenced below.
  if (!expected) {
    logger.Error(OV_CTX(hw), "Brush model not recognized");
    return std::nullopt;
  }
  if (!TagMatches(ID, *expected)) return std::nullopt;
  ParsedHeader h;
  h.version = Version(firmware[4], firmware[5], firmware[6]);
  h.bootVersion = Version(firmware[7], firmware[8], firmware[9]);
  h.type = ReadU16(firmware, 10);
  (void)ReadI64(firmware, 12);
  h.checksum = ReadU32(firmware, 20);
  h.payloadLength = ReadU32(firmware, 24);
  return FinishParse(firmware, HeaderSizePlatform3, h, Version(0, 0));
}

std::vector<std::uint8_t> OVFirmwareImage::ReadStoredImage(const std::string& fileName) {
  // Opening a store file that is missing would create it empty; a listed image whose file is
  // gone must stay missing, so that it is written again when it arrives again.
  if (!StoredImagePresent(fileName)) return {};
  // A store error ends as an empty result, which GetLocalFirmware treats like a missing image.
  try {
    auto file = OVLocalStore::Open(std::string(kFirmwareDirectory), fileName, true, true);
    if (!file) return {};
    return file->GetBytes();
  } catch (const std::exception& ex) {
    logger.Warn(ex, OV_CTX(fileName), "Could not read firmware file.");
    return {};
  }
}

// The path has to name the same file that OVLocalStore uses for this name in binary mode, since
// the presence checks look at the disk directly.
std::string OVFirmwareImage::StoredImagePath(const std::string& fileName) {
  if (!OVLocalStore::IsAcceptableFilename(fileName)) return {};
  return (std::filesystem::path(OVLocalStore::GetDirPath(std::string(kFirmwareDirectory))) /
          (OVLocalStore::GetSafeFilename(fileName) + std::string(OVLocalStore::ExtBin)))
      .string();
}

bool OVFirmwareImage::StoredImagePresent(const std::string& fileName) {
  const std::string path = StoredImagePath(fileName);
  if (path.empty()) return false;
  // With an error code these calls report a failure instead of throwing. After a failed size query
  // the size is a huge value, so the code is tested along with the size.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const auto size = std::filesystem::file_size(path, ec);
  return !ec && size > 0;
}

// `sw` is used twice: to find the newest listed image and then to choose the layout that its bytes
// must have.
std::optional<OVFirmwareFile> OVFirmwareImage::GetLocalFirmware(const std::string& hw, const std::string& sw,
                                                               const FindLatest& findLatest,
                                                               const ReadImage& readImage) {
  if (!findLatest) return std::nullopt;
  const OVFirmwareFile latest = findLatest(hw, sw);
  // Version zero is the lookup's way of saying that nothing matched.
  if (latest.FwVersion == Version::Zero()) {
    logger.Warn(OV_CTX(hw, sw), "Local firmware unavailable.");
    return std::nullopt;
  }
  const std::vector<std::uint8_t> bytes = readImage ? readImage(latest.FileName) : ReadStoredImage(latest.FileName);
  if (bytes.empty()) return std::nullopt;
  return ParseFirmware(hw, sw, bytes);
}

FirmwareImageFields FirmwareImageWriter::Fields(FirmwareLayout layout, Version version,
                                                std::string_view modelNumber, bool electricOVAA) {
  FirmwareImageFields f;
  switch (layout) {
    case FirmwareLayout::Layout2_5: f.tag = "OVA01"; break;
    case FirmwareLayout::Electric: f.tag = electricOVAA ? "OVAA" : "OVAE"; break;
    case FirmwareLayout::Platform3: f.tag = std::string(Platform3Tag(modelNumber).value_or("")); break;
    case FirmwareLayout::None: break;
  }
  // Each part is stored in one byte, so it is held to the range 0 to 255: -1 becomes 0 and 300
  // becomes 255.
  auto part = [](int p) { return static_cast<std::uint8_t>(p < 0 ? 0 : p > 255 ? 255 : p); };
  f.version = {part(version.Major()), part(version.Minor()), part(version.Build()), 0};
  f.bootVersion = {1, 0, 0};
  return f;
}

// Tag and versions take ten bytes in each layout: 5+3+2, 4+4+2 or 4+3+3. Type, date, sum and
// length add 18, giving the 28 bytes of platform 3, and the reserved field brings the other two to
// 32. The order of the writes is the file format and must match the parsers' offsets.
std::vector<std::uint8_t> FirmwareImageWriter::Write(FirmwareLayout layout, const FirmwareImageFields& f,
                                                     std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> out;
  if (layout == FirmwareLayout::None) return out;
  out.reserve(32 + payload.size());
  if (layout == FirmwareLayout::Layout2_5) {
    PutTag(out, f.tag, 5);
    out.insert(out.end(), f.version.begin(), f.version.begin() + 3);
    out.insert(out.end(), f.bootVersion.begin(), f.bootVersion.begin() + 2);
  } else if (layout == FirmwareLayout::Electric) {
    PutTag(out, f.tag, 4);
    out.insert(out.end(), f.version.begin(), f.version.end());
    out.insert(out.end(), f.bootVersion.begin(), f.bootVersion.begin() + 2);
  } else {
    PutTag(out, f.tag, 4);
    out.insert(out.end(), f.version.begin(), f.version.begin() + 3);
    out.insert(out.end(), f.bootVersion.begin(), f.bootVersion.end());
  }
  PutU16(out, f.type);
  PutI64(out, f.buildDate);
  // A checksum or length set in the fields is written as given, even when it does not fit the
  // payload; FinishParse then refuses the image.
  PutU32(out, f.checksum.value_or(FirmwarePayloadChecksum(payload)));
  PutU32(out, f.payloadLength.value_or(static_cast<std::uint32_t>(payload.size())));
  if (layout != FirmwareLayout::Platform3) PutU32(out, f.reserved);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Takes the layout from the same table as the parser. An unknown revision gives an empty image,
// and an unknown platform-3 model gives a zero-filled tag that does not parse.
std::vector<std::uint8_t> FirmwareImageWriter::WriteFor(std::string_view softwareRevision,
                                                        std::string_view modelNumber, Version version,
                                                        std::span<const std::uint8_t> payload) {
  const FirmwareLayoutChoice choice = ChooseFirmwareLayout(softwareRevision);
  FirmwareImageFields f = Fields(choice.layout, version, modelNumber, choice.tag == "OVAA");
  return Write(choice.layout, f, payload);
}

}  // namespace Ondavi
