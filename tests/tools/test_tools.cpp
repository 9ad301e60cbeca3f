// The program's subcommands, each run as a separate process on a small fixture.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/firmware/ov_firmware_image.h"
#include "device/protocol/ov_memory_image_builder.h"
#include "support/test_support.h"
#include "tool_runner.h"

using tooltest::Fixture;


namespace {

// Binary mode keeps the bytes as they are. An existing file of that name is replaced.
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Writes the text without adding a line end, so a caller that needs one puts it into the text.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Hexadecimal text with the whitespace of a hand-made dump: pairs split across lines too.
std::string HexDump(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Two kinds of break are mixed in. After the high digit of bytes 13, 110, 207 and so on (i % 97
  // == 13) a bare line feed cuts the pair in two, and after every 16th byte a CR LF ends the row.
  // A reader that takes whole pairs from each line would misread byte 13.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += digits[bytes[i] >> 4];
    if (i % 97 == 13) out += "\n";  // a pair split by a line end
    out += digits[bytes[i] & 15];
    out += (i % 16 == 15) ? "\r\n" : " ";
  }
  return out;
}

// Two sessions of 2025-06-01 (07:30 and 19:45 UTC) in the 16-byte record layout of mode 2:
// 30 s a side, and a shorter one with 20, 10, 15 and 5 s.
std::vector<std::uint8_t> TwoSessionImage() {
  // Seconds counted from 2017-01-01 00:00 UTC: 265534200 is 2025-06-01 07:30, and the evening
  // value is 44100 s (12 h 15 min) later, 19:45.
  constexpr std::uint32_t morning = 265534200, evening = 265578300;
  Ondavi::MemoryImageBuilder builder;
  // The four side values count twentieths of a second in the order up, down, left, right: 600 is
  // 30 s, and {400, 200, 300, 100} gives 20, 10, 15 and 5 s. Their sum matches the span of the
  // record, 120 s and 50 s, so keep both in step when changing one.
  builder.BeginCycle(1, morning - 3600)
      .AddRecord(Ondavi::MemoryImageBuilder::Mode2Record(morning, morning + 120, {600, 600, 600, 600}))
      .AddRecord(Ondavi::MemoryImageBuilder::Mode2Record(evening, evening + 50, {400, 200, 300, 100}));
  return builder.Build();
}

// GoogleTest builds a new fixture object for each test, so each has its own temporary folder and
// names such as memory.bin can be used again without a clash.
class ToolTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::filesystem::path Path(const std::string& name) const { return dir.path() / name; }
};

// ---- decode-memory ----

TEST_F(ToolTest, DecodeMemoryPrintsTheOfflineSessionLines) {
  // The same image goes in as raw bytes and as a hex dump. Both must give the same two lines,
  // which also shows that the dump's odd line breaks do no harm.
  WriteFile(Path("memory.bin"), TwoSessionImage());
  WriteText(Path("memory.hex"), HexDump(TwoSessionImage()));
  // Compared as whole text and not as parsed JSON, so the order of the members, the seven decimals
  // of the time and the quoted "True" are part of what is checked.
  const std::vector<std::string> expected = {
      R"({"OndaviID":"OV123","TimestampValid":"True","Timestamp":"2025-06-01T07:30:00.0000000+00:00",)"
      R"("EmailID":"kid@example.org","UpTime":30,"DownTime":30,"LeftTime":30,"RightTime":30,"NoneTime":0,)"
      R"("PressureTimes":{"up":{"none":0,"low":0,"moderate":0,"high":0},"down":{"none":0,"low":0,"moderate":0,"high":0},)"
      R"("left":{"none":0,"low":0,"moderate":0,"high":0},"right":{"none":0,"low":0,"moderate":0,"high":0}},)"
      R"("ModelNumber":"OndaviElectric","FirmwareVersion":"3.3.21","TargetDuration":120})",
      R"({"OndaviID":"OV123","TimestampValid":"True","Timestamp":"2025-06-01T19:45:00.0000000+00:00",)"
      R"("EmailID":"kid@example.org","UpTime":20,"DownTime":10,"LeftTime":15,"RightTime":5,"NoneTime":0,)"
      R"("PressureTimes":{"up":{"none":0,"low":0,"moderate":0,"high":0},"down":{"none":0,"low":0,"moderate":0,"high":0},)"
      R"("left":{"none":0,"low":0,"moderate":0,"high":0},"right":{"none":0,"low":0,"moderate":0,"high":0}},)"
      R"("ModelNumber":"OndaviElectric","FirmwareVersion":"3.3.21","TargetDuration":120})",
  };
  for (const char* file : {"memory.bin", "memory.hex"}) {
    SCOPED_TRACE(file);
    // The timestamps are written in local time. Without the fixed TZ the expected +00:00 would
    // hold only on a machine that runs in UTC.
    auto r = tooltest::Run({"decode-memory", "--mode", "2", "--serial", "OV123", "--email", "kid@example.org",
                  "--model-number", "OndaviElectric", "--firmware", "3.3.21", "--target-duration", "120",
                  Path(file).string()},
                 {"TZ=UTC"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.Lines(), expected);
  }
}

TEST_F(ToolTest, DecodeMemoryCorrectsTheCurrentBootCycleAndWritesLocalTimes) {
  // Times counted from the boot: the older cycle stays so, the current one is moved by the
  // time difference onto 2025-06-01 07:30 UTC.
  Ondavi::MemoryImageBuilder builder;
  // Two boot cycles with small times since the boot. The record of cycle 1 lasts 60 s (4 x 300 /
  // 20) and that of cycle 2 lasts 120 s; cycle 2, the last one begun, is the current one.
  builder.BeginCycle(1, 500, /*sinceBoot=*/true)
      .AddRecord(Ondavi::MemoryImageBuilder::Mode2Record(600, 660, {300, 300, 300, 300}))
      .BeginCycle(2, 100, /*sinceBoot=*/true)
      .AddRecord(Ondavi::MemoryImageBuilder::Mode2Record(200, 320, {600, 600, 600, 600}));
  WriteFile(Path("memory.bin"), builder.Build());
  // The difference is added to the record's own time: 265534000 + 200 = 265534200, which is 07:30
  // UTC. Berlin is two hours ahead in June, hence 09:30 with +02:00 below.
  auto r = tooltest::Run({"decode-memory", "--mode", "2", "--time-difference", "265534000",
                          Path("memory.bin").string()},
                         {"TZ=Europe/Berlin"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto lines = r.Lines();
  ASSERT_EQ(lines.size(), 2u) << r.out;
  // The lines come out in the order of the cycles, the older one first.
  auto older = nlohmann::ordered_json::parse(lines[0]);
  auto current = nlohmann::ordered_json::parse(lines[1]);
  EXPECT_EQ(older["TimestampValid"], "False");
  // The record starts 600 s after its boot, which is ten minutes. With no way to place that boot
  // in time, the line carries this span in place of a Timestamp.
  EXPECT_EQ(older["TimeSinceBoot"], "00:10:00");
  EXPECT_FALSE(older.contains("Timestamp"));
  EXPECT_EQ(current["TimestampValid"], "True");
  EXPECT_EQ(current["Timestamp"], "2025-06-01T09:30:00.0000000+02:00");
  // Nothing given: the identity members are null, no target duration.
  EXPECT_TRUE(current["OndaviID"].is_null());
  // A null member is still present in the line, whereas TargetDuration is left out altogether; the
  // two cases are checked in different ways for that reason.
  EXPECT_TRUE(current["EmailID"].is_null());
  EXPECT_FALSE(current.contains("TargetDuration"));
}

TEST_F(ToolTest, DecodeMemoryRefusesWhatIsNoMemoryImage) {
  WriteText(Path("short.hex"), "00 11 22\n");
  struct Case {
    std::string file;
    std::string message;
  };
  // One case for each stage at which the input can fail: text that is not accepted as an image,
  // hex that can be read but gives only 3 bytes, and a file that is not there.
  const std::vector<Case> cases = {
      {Fixture("not-hex.txt"), "neither"},
      {Path("short.hex").string(), "holds 3 bytes"},
      {Path("missing.bin").string(), "cannot open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto r = tooltest::Run({"decode-memory", "--mode", "2", c.file});
    // Exit code 1 stands for input that was refused, 2 for a wrong command line, as the last check
    // of this test shows. Stdout must stay empty, so that whoever reads the session lines does not
    // take an error text for one.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_EQ(tooltest::Run({"decode-memory", Path("short.hex").string()}).code, 2);  // --mode missing
}

// ---- parse-firmware ----

TEST_F(ToolTest, ParseFirmwarePrintsTheHeaderOfEachLayout) {
  // The arguments without the subcommand, followed by the header values expected from them. The
  // file comes last in args, which lets the trace name it by args.back().
  struct Case {
    std::vector<std::string> args;
    std::string tag, firmware, bootloader, hwType;
    int payloadLength;
    unsigned payloadSum;
  };
  // Two cases use small fixtures with a payload of 16 bytes. This one reads the image from the
  // resources folder, so replacing that file means new expected values in the table.
  const std::string shipped = std::string(ONDAVI_SOURCE_DIR) + "/resources/firmware/OVJV3TEST~1.0~1.0.9";
  const std::vector<Case> cases = {
      {{"--sw", "2.5", "--model-number", "Ondavi2017", Fixture("fw-2.5.bin")}, "OVA01", "2.6.1", "1.2", "0.0", 16, 136},
      {{"--sw", "9.7.13", "--model-number", "OndaviAdult", Fixture("fw-electric.bin")}, "OVAA", "9.8.1", "3.1", "103.5",
       16, 136},
      {{"--sw", "1.0", "--model-number", "OVJV3TEST", shipped}, "OVJN", "1.0.9", "1.0.0", "0.0", 4112, 523128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"parse-firmware"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = tooltest::Run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    // The check comes before the parse, because the whole of stdout is parsed as one JSON value
    // and a second line would make the parser throw.
    ASSERT_EQ(r.Lines().size(), 1u) << r.out;
    auto j = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(j["Valid"], true);
    EXPECT_EQ(j["Tag"], c.tag);
    EXPECT_EQ(j["FirmwareVersion"], c.firmware);
    EXPECT_EQ(j["BootloaderVersion"], c.bootloader);
    EXPECT_EQ(j["HWType"], c.hwType);
    EXPECT_EQ(j["PayloadLength"], c.payloadLength);
    EXPECT_EQ(j["PayloadSum"], c.payloadSum);
  }
  // Type and BuildDate are checked for this layout alone, so they stand outside the table. The
  // model name "X" is accepted here, while the refusal test below shows a revision for which the
  // name matters.
  auto r = tooltest::Run({"parse-firmware", "--sw", "2.5", "--model-number", "X", Fixture("fw-2.5.bin")});
  auto j = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(j["Type"], 7);
  EXPECT_EQ(j["BuildDate"], 1717200000);
}

TEST_F(ToolTest, ParseFirmwareGivesTheRefusalAndItsReason) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  // The intact fixtures are the same ones that the test above accepts. fw-2.5.bin passes with --sw
  // 2.5 but is refused with 1.0 and with 7.7, so the outcome depends on the arguments and not on
  // the file alone.
  const std::vector<Case> cases = {
      {{"--sw", "2.5", "--model-number", "X", Fixture("fw-2.5-bad-sum.bin")}, "Invalid checksum."},
      {{"--sw", "8.6.17", "--model-number", "OndaviElectric", Fixture("fw-electric.bin")}, "Wrong firmware header."},
      {{"--sw", "1.0", "--model-number", "Ondavi2017", Fixture("fw-2.5.bin")}, "Brush model not recognized"},
      {{"--sw", "7.7", "--model-number", "X", Fixture("fw-2.5.bin")}, "Software revision selects no firmware layout."},
      {{"--sw", "2.5", "--model-number", "X", Path("short.bin").string()}, "Firmware file too short."},
  };
  // The table above holds only the path, so it is enough that the file exists before the loop
  // starts. Its content is 7 bytes: the five characters of the tag and two more.
  WriteText(Path("short.bin"), "OVA01\x02\x06");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::string> args = {"parse-firmware"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = tooltest::Run(args);
    EXPECT_EQ(r.code, 1);
    // A refusal still prints its JSON object on stdout, unlike decode-memory, which leaves stdout
    // empty. The reason is given there and again on stderr.
    auto j = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(j["Valid"], false);
    EXPECT_EQ(j["Reason"], c.reason);
    EXPECT_NE(r.err.find(c.reason), std::string::npos);
  }
  auto bad = nlohmann::ordered_json::parse(
      tooltest::Run({"parse-firmware", "--sw", "2.5", "--model-number", "X", Fixture("fw-2.5-bad-sum.bin")}).out);
  // 136 is the sum that the intact fixture reports as PayloadSum above. The other value, 0x1234
  // (4660), differs from it, and that is what makes the file fail.
  EXPECT_EQ(bad["ReasonContext"]["rChecksum"], 136);
  EXPECT_EQ(bad["ReasonContext"]["checksum"], 0x1234);
  // Leaving out --model-number is a wrong command line and gives 2. A file that cannot be opened
  // is found out later, by the command itself, and gives 1.
  EXPECT_EQ(tooltest::Run({"parse-firmware", "--sw", "2.5", Fixture("fw-2.5.bin")}).code, 2);
  EXPECT_EQ(tooltest::Run({"parse-firmware", "--sw", "2.5", "--model-number", "X", "/nonexistent/fw.bin"}).code, 1);
}

// ---- replay ----

std::vector<nlohmann::ordered_json> JsonLines(const tooltest::RunResult& r) {
  // Keeps the order of the output, so that an index into the result is the number of the packet. A
  // line that is not JSON makes parse throw, which GoogleTest reports as a failure of the calling
  // test.
  std::vector<nlohmann::ordered_json> out;
  for (const auto& line : r.Lines()) out.push_back(nlohmann::ordered_json::parse(line));
  return out;
}

TEST_F(ToolTest, ReplayGivesTheScriptedSidesAndSpeedsOfAClipOnSensor) {
  auto r = tooltest::Run({"replay", "--model", "Gen2015", Fixture("capture-gen2015.hex")});
  ASSERT_EQ(r.code, 0) << r.err;
  auto lines = JsonLines(r);
  // At 20 packets a second a part of 3 s has 60 packets. The 120 lines are thus two parts, and
  // indexes 59 and 119 are the last packet of each, where the detected side has had the longest
  // time to settle.
  ASSERT_EQ(lines.size(), 120u);  // the comment line is no packet
  EXPECT_EQ(lines[0]["packet"], 0);
  // Settled by the end of each 3 s part.
  EXPECT_EQ(lines[59]["direction"], "Up");
  EXPECT_EQ(lines[59]["speed"], "Good");
  EXPECT_EQ(lines[119]["direction"], "Right");
  EXPECT_EQ(lines[119]["speed"], "Fast");
  EXPECT_EQ(lines[119]["battery"], "High");
  // Null and not false: the value is unknown for this sensor, which differs from a motor that is
  // off.
  EXPECT_TRUE(lines[119]["motor"].is_null());
  EXPECT_EQ(lines[119]["pressure"], "None");
}

TEST_F(ToolTest, ReplayOfAMotorBrushMutesPressureWhileTheMotorStarts) {
  // The model is given in lower case here and as "Gen2015" in the test above; both spellings must
  // be accepted.
  auto r = tooltest::Run({"replay", "--model", "pulsar", Fixture("capture-pulsar.hex")});
  ASSERT_EQ(r.code, 0) << r.err;
  auto lines = JsonLines(r);
  ASSERT_EQ(lines.size(), 160u);
  EXPECT_EQ(lines[0]["motor"], true);
  // 2.5 s (50 packets) without pressure after the motor turned on.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(lines[i]["pressure"], "None") << i;
  // 160 packets are two halves of 80 (4 s each), and the side is again read at the last packet of
  // each half.
  EXPECT_EQ(lines[79]["direction"], "Left");
  EXPECT_EQ(lines[159]["direction"], "Down");
  // What the detector makes of the current afterwards depends on the calibration; it is a class.
  const std::vector<std::string> classes = {"None", "Low", "Good", "High"};
  for (const auto& line : lines)
    EXPECT_NE(std::find(classes.begin(), classes.end(), line["pressure"].get<std::string>()), classes.end());
}

TEST_F(ToolTest, ReplayRefusesBadCapturesAndNamesShortPackets) {
  WriteText(Path("bad.hex"), "# one good packet, then junk\n00 40 0a 00 00 00 aa\nxyz\n");
  auto r = tooltest::Run({"replay", "--model", "Gen2015", Path("bad.hex").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
  // An unknown model and a motor mode given for Gen2015 are values the command itself refuses, so
  // they give 1. The missing --model below gives 2.
  EXPECT_EQ(tooltest::Run({"replay", "--model", "Toaster", Fixture("capture-gen2015.hex")}).code, 1);
  EXPECT_EQ(tooltest::Run({"replay", "--model", "Gen2015", "--motor-mode", "Power", Fixture("capture-gen2015.hex")}).code,
            1);
  EXPECT_EQ(tooltest::Run({"replay", Fixture("capture-gen2015.hex")}).code, 2);
  // A Pulsar capture is one byte short for an Orbit: every packet is named and dropped.
  auto orbit = tooltest::Run({"replay", "--model", "Orbit", Fixture("capture-pulsar.hex")});
  // Short packets do not fail the run. Each leaves a line with its reason in place of a reading,
  // and the exit code stays 0.
  ASSERT_EQ(orbit.code, 0) << orbit.err;
  auto lines = JsonLines(orbit);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0]["dropped"], "packet of 11 bytes, 12 needed");
}

// ---- run ----

TEST_F(ToolTest, RunPlaysTheDefaultRoadAndUploadsEverything) {
  // No model and no script are named, so this checks the defaults as well: an Orbit and a road of
  // 120 s, 30 s on each side.
  auto r = tooltest::Run({"run", "--json", "--data-dir", Path("data").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.Lines().size(), 1u) << r.out;  // stdout holds the summary only
  auto j = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["model"], "Orbit");
  // The states are the keys of an object; contains() would return false for an array of names.
  for (const char* state : {"Scanning", "Connecting", "Connected", "Ready"}) EXPECT_TRUE(j["connectionStates"].contains(state));
  EXPECT_GT(j["secondsToReady"].get<double>(), 0.0);
  EXPECT_LT(j["secondsToReady"].get<double>(), 15.0);
  EXPECT_EQ(j["battery"], "High");
  for (const char* side : {"Up", "Down", "Left", "Right"}) {
    EXPECT_NEAR(j["secondsPerSide"][side].get<double>(), 30.0, 2.0) << side;
  }
  // Some seconds pass before the detectors settle, so the bounds leave room: more than 110 of the
  // 120 s must count as Good.
  EXPECT_GT(j["speedSeconds"]["Good"].get<double>(), 110.0);
  // The default road presses too hard for the last 5 s of the upper side.
  EXPECT_NEAR(j["pressureSeconds"]["High"].get<double>(), 5.0, 1.0);
  // About 5 s of the 120 are High, which leaves 115 at most for Good. The bound of 110 therefore
  // allows only 5 s more to fall into other classes.
  EXPECT_GT(j["pressureSeconds"]["Good"].get<double>(), 110.0);
  EXPECT_EQ(j["offlineSessionsStored"], 2);
  // The counts of files written are matched by the backend's counts below: one sensors file and
  // two offline sessions must have arrived. For the logs only a lower bound is checked.
  EXPECT_EQ(j["filesWritten"]["sensorsData"], 1);
  EXPECT_EQ(j["filesWritten"]["PressureData"], 1);
  EXPECT_EQ(j["filesWritten"]["OfflineSessions"], 2);
  EXPECT_GE(j["filesWritten"]["Logs"].get<int>(), 1);
  EXPECT_EQ(j["backendReceived"]["sensors"], 1);
  EXPECT_EQ(j["backendReceived"]["offline"], 2);
  EXPECT_GE(j["backendReceived"]["logs"].get<int>(), 1);
  // The program reports an absolute path, so the path given to it is made absolute before the two
  // are compared.
  EXPECT_EQ(j["dataFolder"], std::filesystem::absolute(Path("data")).string());
  // Everything uploaded is gone from the data folder.
  EXPECT_TRUE(std::filesystem::is_empty(Path("data") / "OfflineSessions"));
  // is_empty throws when the path does not exist, so these checks also need the folders themselves
  // to remain after their files are gone.
  EXPECT_TRUE(std::filesystem::is_empty(Path("data") / "sensorsData"));
  // The whole road in a few seconds of real time.
  EXPECT_LT(j["realSeconds"].get<double>(), 30.0);
  // More than 120 s of virtual time must pass in less than 30 s of real time, so the session
  // cannot be running on the wall clock.
  EXPECT_GT(j["virtualSeconds"].get<double>(), 120.0);
}

TEST_F(ToolTest, RunFollowsAScriptAndPrintsASummary) {
  // Without --json the summary on stdout is text for a reader, so only a few marks in it are
  // looked for and not its exact wording.
  auto r = tooltest::Run({"run", "--model", "Gen2017", "--script", Fixture("script-short.txt"), "--data-dir",
                          Path("data").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Road finished"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Gen2017"), std::string::npos);
  EXPECT_NE(r.out.find("Data folder"), std::string::npos);
  EXPECT_NE(r.err.find("Ready after"), std::string::npos) << r.err;  // the live lines go to stderr

  // The same script once more, now with --json for the figures and without --data-dir, to see
  // where the program puts its data when no folder is named.
  auto j = nlohmann::ordered_json::parse(
      tooltest::Run({"run", "--model", "Gen2017", "--script", Fixture("script-short.txt"), "--json"}).out);
  EXPECT_EQ(j["sessionSeconds"], 40.0);
  // The three sides come to about 34 of the 40 s and Down must stay below 1 s, so the session is
  // longer than the sum of its sides.
  EXPECT_NEAR(j["secondsPerSide"]["Up"].get<double>(), 12.0, 2.0);
  EXPECT_NEAR(j["secondsPerSide"]["Left"].get<double>(), 12.0, 2.0);
  EXPECT_NEAR(j["secondsPerSide"]["Right"].get<double>(), 10.0, 2.0);
  EXPECT_LT(j["secondsPerSide"]["Down"].get<double>(), 1.0);
  EXPECT_GT(j["speedSeconds"]["Fast"].get<double>(), 7.0);
  // A fresh temporary folder when none is named.
  EXPECT_NE(j["dataFolder"].get<std::string>().find("ondavi-run-"), std::string::npos);
  // This folder was made by the program and no TempDir owns it, so the test has to delete it.
  std::filesystem::remove_all(j["dataFolder"].get<std::string>());
}

TEST_F(ToolTest, RunRefusesBadOptionsAndScripts) {
  auto bad = tooltest::Run({"run", "--script", Fixture("script-bad.txt")});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("line 2"), std::string::npos) << bad.err;
  EXPECT_EQ(tooltest::Run({"run", "--model", "Toaster"}).code, 1);
  // A negative number of minutes is treated as a wrong command line (2), unlike the unknown model
  // above, which is refused with 1.
  EXPECT_EQ(tooltest::Run({"run", "--minutes", "-3"}).code, 2);
  EXPECT_EQ(tooltest::Run({"run", "--no-such-option"}).code, 2);
}

// ---- flash ----

TEST_F(ToolTest, FlashUpdatesAnOlderBrushWithTheBackendsImage) {
  struct Case {
    std::vector<std::string> args;
    const char* model;
    const char* protocol;
    const char* oldRevision;
    const char* newRevision;
  };
  // The two cases cover two bootloader protocols. The second also gives the model in lower case
  // and expects the proper spelling back in the summary.
  const Case cases[] = {
      {{"flash", "--json"}, "OrbitPro", "RequestNumbered", "1.0.5", "1.1.0"},  // the default model
      {{"flash", "--json", "--model", "gen2017"}, "Gen2017", "Serial", "2.1.0", "2.2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    auto r = tooltest::Run(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.Lines().size(), 1u) << r.out;
    auto j = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["model"], c.model);
    EXPECT_EQ(j["protocol"], c.protocol);
    EXPECT_EQ(j["oldRevision"], c.oldRevision);
    EXPECT_EQ(j["imageRevision"], c.newRevision);
    EXPECT_EQ(j["newRevision"], c.newRevision);  // read from the brush after it came back
    // The offer is noted when the brush becomes ready, which is why the image has to be fetched
    // before that; the times below check this order.
    EXPECT_EQ(j["offeredAtReady"], "Available");
    EXPECT_EQ(j["failAt"], nullptr);
    EXPECT_EQ(j["attempts"], 1);
    ASSERT_EQ(j["attemptResults"].size(), 1u);
    EXPECT_EQ(j["attemptResults"][0]["result"], "Success");
    // Progress is a fraction, so 1.0 is the whole image.
    EXPECT_EQ(j["attemptResults"][0]["progress"], 1.0);
    EXPECT_EQ(j["attemptResults"][0]["brushAfter"], "application");
    EXPECT_EQ(j["result"], "Success");
    // The road's steps come in order: image fetched, offer at Ready, bootloader, flashed.
    const double fetched = j["secondsToFetch"].get<double>();
    const double ready = j["secondsToReady"].get<double>();
    const double bootloader = j["secondsToBootloader"].get<double>();
    const double total = j["virtualSeconds"].get<double>();
    EXPECT_GT(fetched, 0.0);
    EXPECT_GT(ready, fetched);
    EXPECT_GT(bootloader, ready);
    EXPECT_GT(total, bootloader);
    EXPECT_LT(j["realSeconds"].get<double>(), 30.0);
    // The progress bar on stderr reaches its end; stdout holds the summary only.
    EXPECT_NE(r.err.find("100%"), std::string::npos) << r.err;
    // No --data-dir was given, so each case leaves a folder of its own behind.
    std::filesystem::remove_all(j["dataFolder"].get<std::string>());
  }
}

TEST_F(ToolTest, FlashFailAtAStepFailsTheFirstAttemptAndRecovers) {
  // No --fault is given, and the summary must then name "drop", the default. The data folder lies
  // in the fixture's folder, which spares the clean-up the other flash tests need.
  auto r = tooltest::Run({"flash", "--json", "--fail-at", "row", "--data-dir", Path("data").string()});
  // The exit code follows the final result: a failed first attempt that is made good by the second
  // still gives 0.
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["failAt"], "row");
  EXPECT_EQ(j["fault"], "drop");
  ASSERT_EQ(j["attempts"], 2) << r.out;
  // References into j, so j has to outlive them.
  const auto& first = j["attemptResults"][0];
  const auto& second = j["attemptResults"][1];
  EXPECT_EQ(first["result"], "Failed");
  EXPECT_EQ(first["brushAfter"], "bootloader");  // the brush waited in its bootloader
  // The first block went through before the link dropped at the second.
  EXPECT_GT(first["progress"].get<double>(), 0.0);
  EXPECT_LT(first["progress"].get<double>(), 1.0);
  EXPECT_EQ(second["result"], "Success");
  EXPECT_EQ(second["progress"], 1.0);
  EXPECT_EQ(second["brushAfter"], "application");
  // Both comparisons are needed. If the image had the revision the brush already runs, the first
  // would hold even without any flashing.
  EXPECT_EQ(j["newRevision"], j["imageRevision"]);
  EXPECT_NE(j["newRevision"], j["oldRevision"]);
  EXPECT_EQ(j["result"], "Success");
  EXPECT_NE(r.err.find("Attempt 1: Failed"), std::string::npos) << r.err;
}

// Every model with a bootloader, every step its protocol has and every fault that can act on
// that step's request: the first attempt meets the fault, and the brush must run the new
// firmware at the end, after two attempts at most; an attempt followed by another left the
// brush in its bootloader. The cases run sixteen at a time: each mostly waits (the local
// backend's stop waits out the idle connection of the run).
TEST_F(ToolTest, FlashRecoversFromEveryFaultWithinTwoAttempts) {
  // The models of one entry have the same steps with the same flags, so they share a list.
  struct Protocol {
    std::vector<const char*> models;
    std::vector<std::pair<const char*, bool>> steps;  // name, written without an answer
  };
  // The flag belongs to the step within its protocol and not to its name: "data" waits for an
  // answer in the first two entries but is only written in the third.
  const Protocol protocols[] = {
      {{"Gen2017"},
       {{"enter", false}, {"sync", true}, {"data", false}, {"row", false}, {"verify", false}, {"restart", true}}},
      {{"Pulsar", "Orbit"},
       {{"enter", false}, {"params", true}, {"erase", false}, {"data", false}, {"row", false}, {"restart", true}}},
      {{"PulsarTwo", "OrbitPro"},
       {{"enter", false}, {"params", true}, {"erase", false}, {"data", true}, {"row", false}, {"restart", true}}},
  };
  // The flag is true for faults that act on the brush's answer, by holding it back or damaging it.
  // They are left out for steps that have no answer; the program refuses such pairs.
  const std::pair<const char*, bool> faults[] = {
      {"drop", false}, {"no-confirmation", false}, {"no-answer", true}, {"corrupt", true}, {"error", false}};
  // A step with an answer takes all five faults, a write-only step three. The first two protocols
  // give 4 x 5 + 2 x 3 = 26 cases a model and the third 3 x 5 + 3 x 3 = 24, so 26 + 2 x 26 + 2 x
  // 24 = 126 runs.
  std::vector<std::vector<std::string>> runs;
  for (const auto& protocol : protocols)
    for (const char* model : protocol.models)
      for (const auto& [step, writeOnly] : protocol.steps)
        for (const auto& [fault, needsAnswer] : faults)
          if (!(writeOnly && needsAnswer))
            runs.push_back({"flash", "--json", "--model", model, "--fail-at", step, "--fault", fault});

  // Sized in full before the threads start. Each thread writes only to the slots whose index it
  // drew, so no lock is needed as long as the vector does not grow.
  std::vector<tooltest::RunResult> results(runs.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < 16; ++t)
    pool.emplace_back([&] {
      // next++ hands out each index once. With 126 runs, a thread that draws 126 or more stops.
      for (std::size_t i = next++; i < runs.size(); i = next++) results[i] = tooltest::Run(runs[i]);
    });
  // The results may be read only after all threads are joined. The checks therefore stand below,
  // on the test's own thread, where an ASSERT can end the test.
  for (auto& t : pool) t.join();

  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Positions 3, 5 and 7 are the model, the step and the fault in the argument list built above;
    // changing that list shifts them.
    SCOPED_TRACE(runs[i][3] + " " + runs[i][5] + " " + runs[i][7]);
    const auto& r = results[i];
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    auto j = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(j["ok"], true) << r.out;
    EXPECT_EQ(j["newRevision"], j["imageRevision"]);
    const auto& attempts = j["attemptResults"];
    ASSERT_GE(attempts.size(), 1u);
    EXPECT_LE(attempts.size(), 2u) << r.out;
    EXPECT_EQ(attempts.back()["brushAfter"], "application");
    EXPECT_EQ(attempts.back()["result"], "Success");
    // One attempt is also allowed, since not every fault has to spoil the flashing; back() is then
    // the first attempt itself. With two, the brush must have waited in its bootloader in between.
    if (attempts.size() == 2) {
      EXPECT_EQ(attempts[0]["brushAfter"], "bootloader") << r.out;
    }
    std::filesystem::remove_all(j["dataFolder"].get<std::string>());
  }
  // The 5 is plain text, unlike the counted number of cases, so a model added to the table needs
  // it changed by hand.
  std::printf("[ flash matrix ] %zu cases: 5 models x their steps x the faults that can act\n", runs.size());
}

TEST_F(ToolTest, FlashRefusesStepsModelsAndFaultsItDoesNotKnow) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Where no --model is given, OrbitPro is the default. "has no step" is the answer for a step
  // that another protocol knows, such as verify of the Serial one, and "unknown step" for a name
  // that no protocol has.
  const Case cases[] = {
      {{"flash", "--fail-at", "verify"}, "has no step 'verify'"},  // request-numbered: no such step
      {{"flash", "--model", "Pulsar", "--fail-at", "sync"}, "has no step 'sync'"},
      {{"flash", "--fail-at", "lunch"}, "unknown step 'lunch'"},
      {{"flash", "--model", "Gen2015"}, "has no bootloader"},
      {{"flash", "--model", "Toaster"}, "unknown model"},
      {{"flash", "--fail-at", "row", "--fault", "gremlin"}, "unknown fault 'gremlin'"},
      // A request that is only written has no answer to withhold or damage.
      {{"flash", "--model", "Gen2017", "--fail-at", "sync", "--fault", "corrupt"},
       "the fault 'corrupt' cannot act on step 'sync' of the Serial bootloader"},
      {{"flash", "--fail-at", "data", "--fault", "no-answer"},
       "the fault 'no-answer' cannot act on step 'data' of the RequestNumbered bootloader"},
      {{"flash", "--model", "Pulsar", "--fail-at", "restart", "--fault", "no-answer"},
       "(faults for it: drop, no-confirmation, error)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto r = tooltest::Run(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Each case is turned down with no summary printed, so stdout holds nothing that could be
    // taken for a result.
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // An option the command does not have is a wrong command line and gives 2, unlike the bad values
  // above.
  EXPECT_EQ(tooltest::Run({"flash", "--no-such-option"}).code, 2);
}

}  // namespace
