// Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/: byte vectors of the
// protocol tests and images made by the same writers the tests use. Run it again when a
// format changes:
//
//   build/fuzz/fuzz/fuzz_make_seeds fuzz/corpus

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/core/ov_version.h"
#include "device/firmware/ov_bootloader_nordic.h"
#include "device/firmware/ov_bootloader_opcode.h"
#include "device/firmware/ov_bootloader_serial.h"
#include "device/firmware/ov_firmware_image.h"
#include "device/protocol/ov_memory_image_builder.h"

using namespace Ondavi;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// Base folder for each write below; main sets it before it calls a seed function, and an unset
// value would put the target folders in the working directory.
fs::path g_root;

// Writes one seed file, creating the target's folder if needed. Opening the stream truncates, so
// running the tool again replaces the seeds in place, and two seeds that share target and name
// would leave only the later one.
void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  fs::create_directories(g_root / target);
  // Binary mode keeps 0x0A bytes from being turned into line ends on platforms that translate text
  // files.
  std::ofstream out(g_root / target / ("seed-" + name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Text overload: the characters go out as they are, without a terminating zero. A literal passed
// here ends at its first zero byte, so seeds holding zeros have to be given as Bytes.
void Seed(const std::string& target, const std::string& name, const std::string& text) {
  Seed(target, name, Bytes(text.begin(), text.end()));
}
// Joins the parts with no lengths or separators between them; the seeds use it to put selector
// bytes ahead of a body. In a call, {0x00} is one byte of value zero, not an empty part.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Length-prefixed fields (the input form of the queue-driven targets).
Bytes Fields(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) {
    // The length takes a single byte, so a part may hold at most 255 bytes. The parts {0x1A} and
    // {0x1A, 0x11} become 01 1A 02 1A 11, and an empty part becomes a lone 00.
    out.push_back(static_cast<std::uint8_t>(p.size()));
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

void FirmwareSeeds() {
  const Bytes payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Byte 0: revision index (0 "2.5", 1 "8.6.17", 3 "9.7.13", 5 "1.0") and model number
  // index (bits 3-4: 0 "OVAV3-1", 1 "OVJV3-2").
  Seed("fuzz_firmware_image", "layout2_5", Cat({{0x00}, FirmwareImageWriter::WriteFor("2.5", "", Version(2, 6, 1), payload)}));
  Seed("fuzz_firmware_image", "electric_ovae",
       Cat({{0x01}, FirmwareImageWriter::WriteFor("8.6.17", "", Version(8, 6, 18), payload)}));
  Seed("fuzz_firmware_image", "electric_ovaa",
       Cat({{0x03}, FirmwareImageWriter::WriteFor("9.7.13", "", Version(9, 7, 15), payload)}));
  Seed("fuzz_firmware_image", "platform3_ovsn",
       Cat({{0x05}, FirmwareImageWriter::WriteFor("1.0", "OVAV3-1", Version(1, 2, 0), payload)}));
  // 0x0D is 5 + (1 << 3): revision index 5 with model number index 1, so the selector agrees with
  // the OVJV3-2 given to the writer.
  Seed("fuzz_firmware_image", "platform3_ovjn",
       Cat({{0x0D}, FirmwareImageWriter::WriteFor("1.1", "OVJV3-2", Version(1, 2, 0), payload)}));
}

// Header of the offline target: mode index, start page, time difference; then the pages in
// use (the blank rest of the image is left out).
Bytes OfflineSeed(std::uint8_t modeIndex, std::uint8_t flags, const Bytes& image, std::uint8_t startPage = 0) {
  // Both 0x00 and 0xFF count as blank here, because the offline target can fill what the input
  // leaves uncovered with either of them.
  std::size_t end = image.size();
  while (end > 0 && (image[end - 1] == 0x00 || image[end - 1] == 0xFF)) --end;
  // Rounds up to whole 128-byte pages, so blank bytes that end a record stay in its last used
  // page: 130 becomes 256, 128 stays 128. The image size must itself be a multiple of 128, or the
  // rounded end could pass the image.
  end = (end + 127) / 128 * 128;
  // The mode index is a position in the target's list {2, 3, 5, 6}, not the mode number. It fills
  // bits 0-1 and the flags are 4 and 8, so index 3 with flag 4 gives 7: mode 6 with read flags.
  Bytes out = {static_cast<std::uint8_t>(modeIndex | flags), startPage, 0x10, 0x00, 0x00, 0x00};
  // Pages before the start page are dropped, since the target lays the payload down from that page
  // on. The start page must not lie beyond the trimmed end, or the range would run backwards.
  out.insert(out.end(), image.begin() + startPage * 128, image.begin() + static_cast<std::ptrdiff_t>(end));
  return out;
}

void OfflineSeeds() {
  using MIB = MemoryImageBuilder;
  {
    MIB b;
    b.BeginCycle(1, 5000).AddRecord(MIB::Mode2Record(1000, 1100, {400, 400, 400, 400}));
    b.AddRecord(MIB::Mode2Record(2000, 2130, {600, 500, 400, 300}));
    b.BeginCycle(2, 100, true).AddRecord(MIB::Mode2Record(10, 40, {100, 0, 0, 0}));
    Seed("fuzz_offline_sessions", "mode2_two_cycles", OfflineSeed(0, 0, b.Build()));
  }
  {
    MIB b;
    b.BeginCycle(0, 10).AddRecord(MIB::Mode3Record(100, {{10, 1}, {20, 2}, {30, 3}, {40, 4}, {50, 0}}));
    b.AddRecord(MIB::Mode3Record(400, {{5, 1}, {6, 1}}));
    Seed("fuzz_offline_sessions", "mode3_markers", OfflineSeed(1, 0, b.Build()));
  }
  {
    MIB b(0xFF);
    b.BeginCycle(3, 7000).AddRecord(MIB::Mode5Record(0, 100, {100, 200, 0, 20}, 0x123));
    b.WithUnwrittenLength();
    // Flag 8 makes the target fill the pages left out with 0xFF, the value the builder was given;
    // without it the image would be rebuilt with a 0x00 tail.
    Seed("fuzz_offline_sessions", "mode5_unwritten_length", OfflineSeed(2, 8, b.Build()));
  }
  {
    MIB b;
    b.BeginCycle(1, 50).AddRecord(MIB::Mode6Record(0, 100, {80, 0, 0, 40}, {3, 0, 0, 1}));
    b.WithBackup(true);
    // Flag 4 makes the target mark only the bytes in the seed as read, so the trimmed tail counts
    // as not delivered.
    Seed("fuzz_offline_sessions", "mode6_backup_flags", OfflineSeed(3, 4, b.Build()));
  }
}

void ApiSeeds() {
  // Byte 0 command, byte 1 parameter index, then the answer.
  Seed("fuzz_api_answers", "get_time", Bytes{0, 0, 0x1B, 0x10, 0x27, 0x00, 0x00, 0x01});
  // The 23 appears twice: as the parameter index for the target and again inside the answer, after
  // 0x10.
  Seed("fuzz_api_answers", "read_parameter", Bytes{1, 23, 0x10, 23, 120, 0, 0, 0});
  Seed("fuzz_api_answers", "calibration", Bytes{2, 0, 0x15, 30, 80, 160, 150});
  Seed("fuzz_api_answers", "offline_mode", Bytes{4, 0, 0x21, 0x02});
  Seed("fuzz_api_answers", "memory_status", Bytes{5, 0, 0x31, 0x00, 0x80, 0x01, 0x00, 0x03});

  // Start 0, length 32: two packets of 16 bytes, then one for the end of the memory.
  Bytes packets = {0x00, 0x00, 0x20, 0x00};
  // Each 20-byte packet has a 4-byte head and 16 data bytes. Byte 2 holds the low part of the
  // offset, 0 and then 16, so the two packets cover exactly the 32 bytes asked for.
  for (int n = 0; n < 2; ++n) {
    Bytes p(20, 0);
    p[1] = 16;
    p[2] = static_cast<std::uint8_t>(n * 16);
    for (int i = 0; i < 16; ++i) p[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(0x54 + i);
    packets.push_back(20);
    packets.insert(packets.end(), p.begin(), p.end());
  }
  Seed("fuzz_api_memory_packets", "two_packets", packets);
  // Start 0x3FF0 and length 16, low byte first, end exactly at 0x4000, the end of the 16 KiB
  // memory. The resize below adds the 16 data bytes that complete the 20-byte packet.
  Bytes edge = {0xF0, 0x3F, 0x10, 0x00, 20, 0x00, 0x10, 0xF0, 0x3F};
  edge.resize(edge.size() + 16, 0xAB);
  Seed("fuzz_api_memory_packets", "last_packet", edge);
}

// In all three formats byte 0 is 0 for a single message and 1 for an exchange, whose answers
// follow as length-prefixed fields. Seeds made with the Create functions follow a format change on
// the next run; those spelled out as bytes have to be edited by hand.
void BootloaderSeeds() {
  using S = BootloaderInterface;
  Seed("fuzz_bootloader_serial", "sync_request", Cat({{0x00}, {0x01, 0x35, 0x00, 0x00, 0xCA, 0xFF, 0x17}}));
  Seed("fuzz_bootloader_serial", "enter_answer",
       Cat({{0x00}, S::CreateEnterBootLoaderAnswer({0x2E123069, 0x11, 0x010203})}));
  Seed("fuzz_bootloader_serial", "status_answer", Cat({{0x00}, S::CreateAnswer(0x03)}));
  Seed("fuzz_bootloader_serial", "exchange_answers",
       Cat({{0x01}, Fields({S::CreateEnterBootLoaderAnswer({1, 2, 3}), S::CreateAnswer(0), S::CreateAnswer(0),
                            S::CreateAnswer(0, Bytes{1})})}));

  using O = BootloaderInterface2018;
  Seed("fuzz_bootloader_opcode", "identify", Bytes{0x00, 0x1A, 0x67, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00});
  Seed("fuzz_bootloader_opcode", "chunk", Bytes{0x00, 0xF2, 0x02, 0x01, 0x02, 0xF7, 0x00, 0x00});
  Seed("fuzz_bootloader_opcode", "connection", Bytes{0x00, 0xE0, 0x0C, 0x00, 0x0C, 0x00, 0x64, 0x00});
  Seed("fuzz_bootloader_opcode", "exchange_answers",
       Cat({{0x01, 23}, Fields({{0x1A, 0x67, 0x05, 0x01, 0x00, 0x02, 0x01, 0x00, 0x00}, {0x1A}, {0x1A, 0x11},
                                {0x1A, 0x22}, {0x1A, 0x01}, {0x1A}})}));

  using N = BootloaderInterfaceNordic;
  // If the model number yields no family byte, 0 is used and the seed is still written.
  const std::uint8_t av = N::ModelFamilyByte("OVAV3-1").value_or(0);
  Seed("fuzz_bootloader_nordic", "finish_ok", Bytes{0x00, 0x01, 0xF4, 0x01, 0x02});
  Seed("fuzz_bootloader_nordic", "finish_crc", Bytes{0x00, 0x01, 0xF4, 0xF3, 0x00});
  Seed("fuzz_bootloader_nordic", "connection", Cat({{0x00}, N::CreateConnectionParametersRequest(3, 36, 400)}));
  Seed("fuzz_bootloader_nordic", "exchange_answers",
       Cat({{0x01, 247}, Fields({{0x01, 0xFE, av, 0x01}, {0x02, 0xF1, 0x01}, {0x03, 0xF4, 0x01, 0x02},
                                 {0x04, 0xF3, 0x01}, {0x05, 0xF4, 0x01, 0x01}})}));
}

void TextSeeds() {
  Seed("fuzz_backend_filename", "attachment", "attachment; filename=\"OVAV3~1.0~1.2.0.bin\"");
  Seed("fuzz_backend_filename", "plain", "attachment; filename=fw.bin; size=12");
  Seed("fuzz_backend_filename", "empty", "attachment; filename=");
  Seed("fuzz_backend_filename", "traversal", "attachment; filename=\"../../etc/passwd\"");

  Seed("fuzz_backend_login", "token", R"({"access_token":"eyJhbGciOi.J9.x-y_z","token_type":"bearer"})");
  Seed("fuzz_backend_login", "escaped", R"({"access_token":"a\u0041\u00e9","expires_in":3600})");

  Seed("fuzz_firmware_lists", "seen", "A2 , OVAV3100 , 1.0 , 1.0.7 ");
  Seed("fuzz_firmware_lists", "listed", "OVJV3,1.1,1.4");

  // The target takes its text from byte 3 for each helper, so the two unit bytes must be present
  // even where they are ignored.
  Seed("fuzz_text", "hex", Cat({{0, 0, 0}, B("0A 1b ff\t00")}));
  // Asks for 3 units of a text of 5: a and é take one each, the emoji two, z one. The cut falls
  // inside the emoji's surrogate pair, so the result is "aé", one unit short, which the target
  // allows.
  Seed("fuzz_text", "utf16left", Cat({{1, 3, 0}, B("a\xC3\xA9\xF0\x9F\x98\x80z")}));
  // Expected form: a%2Bb%40c.d%20~%C3%A9, where the dot and tilde stay because they are
  // unreserved.
  Seed("fuzz_text", "percent", Cat({{2, 0, 0}, B("a+b@c.d ~\xC3\xA9")}));

  Seed("fuzz_device_info", "pulsar", Fields({B("OndaviElectric"), B("SN0001"), B("2.1.0"), B("8.6.17")}));
  Seed("fuzz_device_info", "adult_fix", Fields({B("OndaviAdult"), B("SN2"), B("3.3.21"), B("A.6.12")}));
  // The second field is given as Bytes because it ends in two zero bytes, which a literal passed
  // to B would lose.
  Seed("fuzz_device_info", "platform3", Fields({B("OVAV3-1"), Bytes{0x53, 0x4E, 0x33, 0x00, 0x00}, B("1.0.0"), B("1.0.0")}));
  // The last letter of the name differs from the usual spelling in one bit (0x63 against 0x43);
  // the other fields carry a control character and a byte that is not valid UTF-8.
  Seed("fuzz_device_info", "onebit", Fields({B("OndaviElectriC"), B("S\x01N"), B("1.1"), B("2.5\xFF")}));

  Seed("fuzz_advertisement", "named", Cat({{6}, B("Ondavi"), {0x54, 0x02, 0x42, 0x6F, 0x6F, 0x74}}));
  Seed("fuzz_advertisement", "test_payload", Bytes{0, 0x54, 0x02, 0x54, 0x65, 0x73, 0x74});

  Seed("fuzz_calibration_json", "record",
       Fields({B("SN0001"),
               B(R"({"UnloadedCurrent":30,"LoadedCurrent":80,"UnloadedVoltage":160,"LoadedVoltage":150,)"
                 R"("CalibrationForce":5.0,"IsValid":true,"Version":"0000000A"})"),
               B(R"({"ThresholdForce":3.2,"DirectionModifiers":{"None":0,"Up":1}})")}));

  Seed("fuzz_calibration_line", "stored",
       R"(SN0001;{"UnloadedCurrent":30,"LoadedCurrent":80,"UnloadedVoltage":160,"LoadedVoltage":150,)"
       R"("CalibrationForce":5.0,"CalibrationProgress":0,"CalibrationTip":"a\u003bb","IsValid":true,)"
       R"("Version":"0000000A"};{"ThresholdForce":3.2,"FilterAlpha":0.9,"VoltageSlope":0.55,)"
       R"("PastSamplesCount":30,"PastSamplesThreshold":10,"TimeoutSeconds":2.5,)"
       R"("DirectionModifiers":{"None":0.0,"Up":1.0,"Down":0.97}})");
  Seed("fuzz_calibration_line", "trimmed", " SN2 ; {} ; {\"DirectionModifiers\":{\"Up\":null}} ");
}

void SensorSeeds() {
  // Byte 0 family and motor mode, bytes 1-4 calibration, then packets.
  Bytes clip = {0x00, 30, 80, 160, 150};
  // The target cuts packets by the family's length, 7 bytes here, 11 for electric and 12 for
  // adult. A packet of another size would shift all that follow it. One byte changes with i, so
  // the readings move from packet to packet.
  for (int i = 0; i < 8; ++i) {
    Bytes p = {static_cast<std::uint8_t>(i * 9), 0xF0, 0x40, 0, 0, 0, 140};
    clip.insert(clip.end(), p.begin(), p.end());
  }
  Seed("fuzz_sensor_chain", "clip_on", clip);
  // 0x0D has 1 in its low two bits, the electric family, and 3 above them, the motor mode; 0x0F
  // below keeps mode 3 with family 3.
  Bytes electric = {0x0D, 30, 80, 160, 150};  // electric, Power
  for (int i = 0; i < 8; ++i) {
    Bytes p = {0x10, static_cast<std::uint8_t>(i * 17), 0x38, 0, 0, 0, 150, 150, 0x14, 90, 80};
    electric.insert(electric.end(), p.begin(), p.end());
  }
  Seed("fuzz_sensor_chain", "electric", electric);
  Bytes adult = {0x0F, 40, 95, 150, 141};  // adult, Power
  for (int i = 0; i < 8; ++i) {
    Bytes p = {0x05, 0x30, static_cast<std::uint8_t>(i * 13), 0, 2, 45, 150, 150, 0x14, 60, 80, 120};
    adult.insert(adult.end(), p.begin(), p.end());
  }
  Seed("fuzz_sensor_chain", "adult", adult);
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument is accepted; otherwise nothing is written and the exit code is 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  FirmwareSeeds();
  OfflineSeeds();
  ApiSeeds();
  BootloaderSeeds();
  TextSeeds();
  SensorSeeds();
  return 0;
}
