/*
 * Checks how a firmware file becomes rows to flash: the software revision picks a layout, the
 * header is checked for tag, length and checksum, and the payload is cut into rows in a separate
 * step. Three images written out by hand, one for each layout, are the reference for both parser
 * and writer, and the refusal cases start from them too. The lookup by model takes its finder and
 * file reader as functions, so the tests need no files. Log messages are checked along with the
 * results, because they tell one refusal from another.
 */
#include <gtest/gtest.h>

#include "device/firmware/ov_bootloader_channel.h"
#include "device/firmware/ov_firmware_image.h"
#include "firmware_test_util.h"

namespace Ondavi {
namespace {

using testutil::LogCapture;

// "OVA01", version 2.5.7, boot 1.0, type 3, date 0, checksum 6, length 3, reserved, payload 01 02 03.
const Bytes kImage2_5 = {0x4F, 0x56, 0x41, 0x30, 0x31, 0x02, 0x05, 0x07, 0x01, 0x00, 0x03, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
                         0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03};
// "OVAA", version 9.7.14 (+ unused byte), boot 2.1, type 16, date 01..08, checksum 0x1FE, length 2,
// reserved EE.., payload FF FF.
const Bytes kImageElectric = {0x4F, 0x56, 0x41, 0x41, 0x09, 0x07, 0x0E, 0x00, 0x02, 0x01, 0x10, 0x00,
                              0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFE, 0x01, 0x00, 0x00,
                              0x02, 0x00, 0x00, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xFF, 0xFF};
// "OVSN", version 1.2.3, boot 4.5.6, type 7, date 0, checksum 0x180, length 3, payload 80 80 80.
const Bytes kImagePlatform3 = {0x4F, 0x56, 0x53, 0x4E, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01,
                               0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80};

// Header numbers are low byte first. Type, date, checksum and length sit at offsets 10, 12, 20 and
// 24 in all three images. The payload starts at 32, or at 28 for platform 3, which has no reserved
// field. The checksum is the plain sum of the payload bytes: 1 + 2 + 3 = 6, FF + FF = 0x1FE, and
// three times 0x80 = 0x180.
TEST(FirmwareImage, ParsesOneImageOfEachLayout) {
  struct Case {
    const char* hw;
    const char* sw;
    const Bytes* image;
    Bytes payload;
    Version hwType;
    const char* context;  // of "Local firmware available."
  };
  const Case cases[] = {
      {"OV2016", "2.5", &kImage2_5, {1, 2, 3}, Version(0, 0), R"({"version":"2.5.7","bootVersion":"1.0","type":3})"},
      {"OndaviAdult", "9.7.14", &kImageElectric, {0xFF, 0xFF}, Version(103, 5),
       R"({"version":"9.7.14","bootVersion":"2.1","type":16})"},
      {"OVAV3-A", "1.0", &kImagePlatform3, {0x80, 0x80, 0x80}, Version(0, 0),
       R"({"version":"1.2.3","bootVersion":"4.5.6","type":7})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sw);
    LogCapture log;
    const auto parsed = OVFirmwareImage::ParseFirmware(c.hw, c.sw, *c.image);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Data, c.payload);
    EXPECT_EQ(parsed->HWType, c.hwType);
    // The header's version goes into the log context but not into the result, whose version stays
    // zero and whose file name stays empty.
    EXPECT_EQ(parsed->FwVersion, Version::Zero());
    EXPECT_TRUE(parsed->FileName.empty());
    const LogEvent* ok = log.Find("Local firmware available.");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->context, c.context);
    EXPECT_EQ(ok->logger, "Ondavi.OVFirmwareManager");
  }
  // The electric tag "OVAE" gives the other hardware type.
  Bytes ovae = kImageElectric;
  // Only the fourth byte of the tag changes. The checksum covers the payload alone, so it still
  // holds.
  ovae[3] = 'E';
  const auto parsed = OVFirmwareImage::ParseFirmware("OndaviElectric", "8.6.17", ovae);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->HWType, Version(103, 1));
}

// Checksum and length are not set in the fields, so Write has to derive both from the payload to
// match the reference bytes. Boot version 1.0 of the first image is not set either and comes from
// the defaults.
TEST(FirmwareImage, WriterBuildsTheSameBytes) {
  FirmwareImageFields f = FirmwareImageWriter::Fields(FirmwareLayout::Layout2_5, Version(2, 5, 7));
  f.type = 3;
  EXPECT_EQ(FirmwareImageWriter::Write(FirmwareLayout::Layout2_5, f, Bytes{1, 2, 3}), kImage2_5);

  f = FirmwareImageWriter::Fields(FirmwareLayout::Electric, Version(9, 7, 14), {}, true);
  f.bootVersion = {2, 1, 0};
  f.type = 16;
  // Stored low byte first, which puts 01 to 08 into the file in that order.
  f.buildDate = 0x0807060504030201;
  f.reserved = 0xEEEEEEEE;
  EXPECT_EQ(FirmwareImageWriter::Write(FirmwareLayout::Electric, f, Bytes{0xFF, 0xFF}), kImageElectric);

  // The platform-3 tag depends on the model, so the model is passed here.
  f = FirmwareImageWriter::Fields(FirmwareLayout::Platform3, Version(1, 2, 3), "OVAV3-A");
  f.bootVersion = {4, 5, 6};
  f.type = 7;
  EXPECT_EQ(FirmwareImageWriter::Write(FirmwareLayout::Platform3, f, Bytes{0x80, 0x80, 0x80}), kImagePlatform3);

  // Every row of the choice table round-trips through the parser.
  const Bytes payload(288, 0xA5);
  // Eight revisions with two platform-3 models make 16 images. The 288 bytes of 0xA5 sum to 47520,
  // so the checksum needs more than one byte. 288 is no multiple of 131 or 4112 and the parser
  // still accepts it: whole rows are a matter for SplitIntoRows.
  for (const char* sw : {"2.5", "8.6.17", "8.4.25", "9.7.13", "9.7.14", "1.0", "1.1", "1.0.0"}) {
    for (const char* hw : {"OVAV3x", "OVJV3x"}) {
      SCOPED_TRACE(std::string(sw) + " " + hw);
      const auto parsed = OVFirmwareImage::ParseFirmware(
          hw, sw, FirmwareImageWriter::WriteFor(sw, hw, Version(3, 0, 1), payload));
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(parsed->Data, payload);
    }
  }
}

// Sizes 31 and 27 are one below the headers of 32 and 28 bytes. The length field must fit the file
// exactly: 32 + 4 = 36 against 35 bytes is refused, and so is 28 + 2 = 30 against 31, so bytes
// after the payload are not tolerated either.
TEST(FirmwareImage, RefusesBadImagesWithOneErrorEach) {
  // b is taken by value, so the shared reference images stay unchanged.
  auto with = [](Bytes b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
  };
  Bytes longer2_5 = kImage2_5;
  longer2_5.push_back(0);  // payload one byte longer than its length field
  struct Case {
    const char* name;
    const char* hw;
    const char* sw;
    Bytes image;
    const char* error;  // nullptr: refused without a message
    const char* context;
  };
  const Case cases[] = {
      {"31 bytes", "OV2016", "2.5", Bytes(kImage2_5.begin(), kImage2_5.begin() + 31), "Firmware file too short.",
       R"({"Length":31})"},
      {"27 bytes platform 3", "OVAV3", "1.0", Bytes(kImagePlatform3.begin(), kImagePlatform3.begin() + 27),
       "Firmware file too short.", R"({"Length":27})"},
      {"tag for other model", "OVJV3", "1.1", kImagePlatform3, "Wrong firmware header.", R"({"ID":"OVSN"})"},
      {"unknown platform-3 model", "OV2017", "1.0", kImagePlatform3, "Brush model not recognized",
       R"({"hw":"OV2017"})"},
      {"OVAE for 9.7.13", "OndaviAdult", "9.7.13", with(kImageElectric, 3, 'E'), "Wrong firmware header.",
       R"({"ID":"OVAE"})"},
      {"2.5 tag", "OV2016", "2.5", with(kImage2_5, 4, '2'), "Wrong firmware header.", R"({"ID":"OVA02"})"},
      {"length field + 1", "OV2016", "2.5", with(kImage2_5, 24, 4), "Invalid firmware file length.",
       R"({"totalBytes":35})"},
      {"length field - 1", "OVAV3", "1.0", with(kImagePlatform3, 24, 2), "Invalid firmware file length.",
       R"({"totalBytes":31})"},
      {"payload longer", "OV2016", "2.5", longer2_5, "Invalid firmware file length.", R"({"totalBytes":36})"},
      {"sum + 1", "OV2016", "2.5", with(kImage2_5, 20, 7), "Invalid checksum.",
       R"({"rChecksum":6,"checksum":7})"},
      {"sum - 1", "OndaviAdult", "9.7.14", with(kImageElectric, 20, 0xFD), "Invalid checksum.",
       R"({"rChecksum":510,"checksum":509})"},
      {"software 2.5.0", "OV2016", "2.5.0", kImage2_5, nullptr, nullptr},
      {"software 2.05", "OV2016", "2.05", kImage2_5, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_FALSE(OVFirmwareImage::ParseFirmware(c.hw, c.sw, c.image).has_value());
    // Messages returns events of the given level and above, which is why errors show up in a query
    // for warnings.
    const auto errors = log.Messages(LogLevel::Warn);
    if (c.error == nullptr) {
      // A revision without a layout ends the parse before anything is logged. 2.05 is not taken
      // for 2.5: the revision has to match as written.
      EXPECT_TRUE(log.events.empty());
      continue;
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.error);
    EXPECT_EQ(log.events.back().level, LogLevel::Error);
    // totalBytes is the real size of the file. rChecksum is the sum computed from the payload,
    // checksum the value found in the header.
    EXPECT_EQ(log.events.back().context, c.context);
  }
}

// 1.0.0 has a layout but 1.1.0 has none, although 1.1 does, so a new revision needs its own entry
// in the table. Without a layout the row size is 0, and a caller has to rule that out before
// cutting rows.
TEST(FirmwareImage, LayoutChoiceMatchesTheProtocolTable) {
  struct Case {
    const char* sw;
    FirmwareLayout layout;
    BootloaderProtocol protocol;
    int rowSize;
  };
  const Case cases[] = {
      {"2.5", FirmwareLayout::Layout2_5, BootloaderProtocol::Serial, 131},
      {"8.4.25", FirmwareLayout::Electric, BootloaderProtocol::Opcode, 144},
      {"9.7.13", FirmwareLayout::Electric, BootloaderProtocol::Opcode, 144},
      {"1.0.0", FirmwareLayout::Platform3, BootloaderProtocol::RequestNumbered, 4112},
      {"1.1", FirmwareLayout::Platform3, BootloaderProtocol::RequestNumbered, 4112},
      {"1.1.0", FirmwareLayout::None, BootloaderProtocol::None, 0},
      {"2.5.0", FirmwareLayout::None, BootloaderProtocol::None, 0},
      {"", FirmwareLayout::None, BootloaderProtocol::None, 0},
  };
  for (const Case& c : cases) {
    const FirmwareLayoutChoice choice = ChooseFirmwareLayout(c.sw);
    EXPECT_EQ(choice.layout, c.layout) << c.sw;
    EXPECT_EQ(choice.protocol, c.protocol) << c.sw;
    EXPECT_EQ(choice.rowSize, c.rowSize) << c.sw;
  }
}

TEST(FirmwareImage, GetLocalFirmwareReadsTheNewestListedImage) {
  // Holds the last name that was read. The first block relies on it still being empty, so that
  // block has to run before the others.
  std::string asked;
  auto read = [&](const std::string& name) {
    asked = name;
    return name == "OV2016~2.5~2.5.7" ? kImage2_5 : Bytes{};
  };
  auto listed = [](const std::string&, const std::string&) {
    return OVFirmwareFile(Version(2, 5, 7), "OV2016~2.5~2.5.7");
  };
  auto nothing = [](const std::string&, const std::string&) { return OVFirmwareFile(Version::Zero(), ""); };
  auto emptyFile = [](const std::string&, const std::string&) {
    return OVFirmwareFile(Version(3, 0, 0), "OV2016~2.5~3.0.0");
  };

  {
    LogCapture log;
    // An empty file name from the finder means no match: it is logged and the reader is not
    // called.
    EXPECT_FALSE(OVFirmwareImage::GetLocalFirmware("OV2016", "2.5", nothing, read).has_value());
    ASSERT_NE(log.Find("Local firmware unavailable."), nullptr);
    EXPECT_EQ(log.Find("Local firmware unavailable.")->context, R"({"hw":"OV2016","sw":"2.5"})");
    EXPECT_TRUE(asked.empty());
  }
  {
    LogCapture log;
    EXPECT_FALSE(OVFirmwareImage::GetLocalFirmware("OV2016", "2.5", emptyFile, read).has_value());
    // The file the finder names is the last one asked for. When it reads as empty, the lookup
    // gives up without a message instead of trying an older image.
    EXPECT_EQ(asked, "OV2016~2.5~3.0.0");
    EXPECT_TRUE(log.Messages(LogLevel::Debug).empty());
  }
  const auto parsed = OVFirmwareImage::GetLocalFirmware("OV2016", "2.5", listed, read);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->Data, (Bytes{1, 2, 3}));
}

// An incomplete row is refused, not padded: 130 is one byte short of a row, 145 and 4113 are one
// byte over. An empty payload is accepted and gives no rows, so a caller that needs something to
// flash has to check for that itself.
TEST(FirmwareImage, PayloadIsCutIntoWholeRows) {
  struct Case {
    std::size_t payload;
    int rowSize;
    int rows;  // -1: refused
  };
  const Case cases[] = {{262, 131, 2}, {130, 131, -1}, {288, 144, 2}, {145, 144, -1},
                        {8224, 4112, 2}, {4113, 4112, -1}, {0, 131, 0}};
  for (const Case& c : cases) {
    Bytes payload(c.payload);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
    const auto rows = SplitIntoRows(payload, c.rowSize);
    // This has to come before the cast of c.rows to size_t below, where -1 would turn into a huge
    // count.
    if (c.rows < 0) {
      EXPECT_FALSE(rows.has_value()) << c.payload;
      continue;
    }
    ASSERT_TRUE(rows.has_value()) << c.payload;
    ASSERT_EQ(rows->size(), static_cast<std::size_t>(c.rows));
    if (c.rows == 2) {
      // The bytes count up from 0 and wrap at 256, so the second row starts with its offset modulo
      // 256: 131, 144, and for 4112 it is 4112 - 16 * 256 = 16.
      EXPECT_EQ((*rows)[1][0], static_cast<std::uint8_t>(c.rowSize));
    }
  }
}

}  // namespace
}  // namespace Ondavi
