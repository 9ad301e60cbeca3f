/*
 * Checks the store that keeps a calibration record and pressure coefficients per serial number in
 * a text file, refreshes them by download and hands newer ones to a brush. Most cases go through a
 * fixture whose manual clock, radio state and download list are driven by the test, while the
 * fetch tasks run on worker threads. Tests therefore wait until a worker has reached a known point
 * before they move the clock or answer a download. A second fixture replaces the fake download
 * with a local HTTP backend. In both, the store must be destroyed and its tasks ended before the
 * clock is removed.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_local_store.h"
#include "device/sensing/ov_pressure.h"
#include "device/sensing/ov_pressure_calibrator.h"
#include "platform/engine/application.h"
#include "platform/engine/resources.h"
#include "platform/http/http_client.h"
#include "platform/tasks/clock.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"
#include "platform/text/text.h"
#include "sensing_fakes.h"
#include "sim/backend/device_data_backend.h"
#include "support/test_support.h"

using namespace Ondavi;
using sensing_test::FakeDevice;
using sensing_test::LogCapture;
using testing_support::Eventually;

namespace {

// Collects every log event from any thread.
class SafeLog {
 public:
  SafeLog()
      : id_(AddLogObserver([this](const LogEvent& e) {
          std::lock_guard g(m_);
          events_.push_back(e);
        })) {}
  // The observer captures this object, so it has to be unregistered before the mutex and the
  // vector go away.
  ~SafeLog() { RemoveLogObserver(id_); }
  int Count(const std::string& message) const {
    std::lock_guard g(m_);
    int n = 0;
    for (const auto& e : events_) n += e.message == message ? 1 : 0;
    return n;
  }
  // Gives the context of the first event with that message. An empty result can also mean that no
  // such event was logged.
  std::string Context(const std::string& message) const {
    std::lock_guard g(m_);
    for (const auto& e : events_)
      if (e.message == message) return e.context;
    return "";
  }

 private:
  mutable std::mutex m_;
  std::vector<LogEvent> events_;
  // Declared after the mutex and the vector: members are initialised in declaration order, and the
  // observer may run as soon as it is registered.
  int id_;
};

// The download seam: requests are kept, the test answers them on its own (main) thread.
class FakeDownloads {
 public:
  struct Call {
    std::string ondaviId;
    std::string version;
    OVPressureCalibrator::CalibrationCallback callback;
  };
  // Runs on the thread of the fetch task. It stores the callback without calling it, so the task
  // stays in its wait until the test answers or moves the clock on.
  void Add(const std::string& id, const std::string& version, OVPressureCalibrator::CalibrationCallback cb) {
    std::lock_guard g(m_);
    calls_.push_back({id, version, std::move(cb)});
  }
  std::size_t Count() const {
    std::lock_guard g(m_);
    return calls_.size();
  }
  void Clear() {
    std::lock_guard g(m_);
    calls_.clear();
  }
  // Returns a copy, because a later Add from a worker may reallocate the vector and would leave a
  // reference dangling. An index out of range throws.
  Call At(std::size_t i) const {
    std::lock_guard g(m_);
    return calls_.at(i);
  }

 private:
  mutable std::mutex m_;
  std::vector<Call> calls_;
};

// A ready brush as the store sees it, with a real pressure detector.
struct FakeBrush : OVCalibrationTarget {
  // Without a record the device keeps default data and hasCalibration is false, so
  // GetCalibrationData returns nothing. The fields are set directly, which leaves calibrationSet
  // at 0.
  FakeBrush(std::string serialNumber, std::optional<CalibrationData> record) : serial(std::move(serialNumber)) {
    device.calibration = record.value_or(CalibrationData{});
    device.hasCalibration = record.has_value();
  }
  bool IsElectric() const override { return electric; }
  std::string SerialNumber() const override { return serial; }
  std::optional<CalibrationData> GetCalibrationData() const override {
    if (!device.hasCalibration) return std::nullopt;
    return device.calibration;
  }
  void SetCalibrationData(const CalibrationData& data) override {
    device.calibration = data;
    device.hasCalibration = true;
    ++calibrationSet;
  }
  OVPressure* PressureDetector() override { return &detector; }

  bool electric = true;
  std::string serial;
  FakeDevice device;
  // Has to follow the device it is constructed from, since members are initialised in declaration
  // order.
  OVPressure detector{device};
  // Counts records written through SetCalibrationData, which lets a test tell an applied record
  // from one the brush had from the start.
  int calibrationSet = 0;
};

// Builds records that differ in version, validity and loaded current. Tests use the current as a
// marker: 100 for the brush's own record, 120 or 130 for one that comes from the store.
CalibrationData Record(const std::string& version, bool valid = true, int loadedCurrent = 100) {
  CalibrationData c;
  c.UnloadedCurrent = 60;
  c.LoadedCurrent = loadedCurrent;
  c.UnloadedVoltage = 170;
  c.LoadedVoltage = 150;
  c.CalibrationForce = 5.0f;
  c.IsValid = valid;
  c.Version = version;
  return c;
}

// Builds a download answer in the form ProcessNewCalibrationData accepts: the serial number and
// both records in one JSON object. The serial number is not checked here, so tests can pass
// unusable ones.
std::string Answer(const std::string& serial, const CalibrationData& data, float thresholdForce = 2.5f) {
  PressureCoefficients k;
  k.ThresholdForce = thresholdForce;
  nlohmann::ordered_json j;
  j["OndaviID"] = serial;
  j["CalibrationData"] = data.ToJson();
  j["PressureCoefficients"] = k.ToJson(true);
  return j.dump();
}

class PressureCalibratorTest : public ::testing::Test {
 protected:
  // The clock and the data path must be in place before Make, because the constructor already
  // reads the file and may start a fetch task that waits on the clock.
  void SetUp() override {
    clock_ = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock_);
    OVCore::ResetForTesting();
    OVLocalStore::SetDataPath(data_.str());
  }
  void TearDown() override {
    // Destroying the store makes its waiting fetch tasks stop. Without this the wait below could
    // not succeed, as nobody moves the manual clock any more.
    calibrator_.reset();
    EXPECT_TRUE(Eventually([] { return platform::TaskDistributor::Running() == 0; }));
    platform::Clock::SetDefault(nullptr);
  }

  // Builds a store on the current file and replaces the previous one, so calling it twice in a
  // test acts as a restart. The new store is constructed before the old one is destroyed, and
  // references from an earlier call dangle afterwards.
  OVPressureCalibrator& Make() {
    OVPressureCalibrator::Options options;
    options.interfaceState = [this] { return radio_.load(); };
    options.download = [this](const std::string& id, const std::string& version,
                              OVPressureCalibrator::CalibrationCallback cb) { downloads_.Add(id, version, cb); };
    calibrator_ = std::make_unique<OVPressureCalibrator>(options);
    return *calibrator_;
  }

  std::filesystem::path FilePath() const { return data_.path() / "PressureCalibration" / "CalibrationData.dat"; }
  // Creates the folder itself, since tests write the file before a store exists. Binary mode keeps
  // CR and LF exactly as given, which the line-end test depends on.
  void WriteFile(const std::string& text) const {
    std::filesystem::create_directories(FilePath().parent_path());
    std::ofstream(FilePath(), std::ios::binary) << text;
  }
  std::string ReadFile() const {
    std::ifstream in(FilePath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> FileLines() const { return platform::text::Split(ReadFile(), '\n', true); }
  bool WaitForDownloads(std::size_t n) {
    return Eventually([&] { return downloads_.Count() >= n; });
  }
  // Called before the clock is advanced, so that time moves only once a worker is really waiting
  // on it.
  bool WaitForWaiter() {
    return Eventually([&] { return clock_->Waiters() >= 1; });
  }

  testing_support::TempDir data_;
  // Outlives the fetch tasks, which TearDown waits for.
  SafeLog log_;
  std::shared_ptr<platform::ManualClock> clock_;
  // Atomic because the test changes it while fetch tasks read it through the interfaceState
  // callback.
  std::atomic<BLEInterfaceState> radio_{BLEInterfaceState::Initialised};
  FakeDownloads downloads_;
  // Declared last and so destroyed first, because its callbacks use the radio state and the
  // download list above.
  std::unique_ptr<OVPressureCalibrator> calibrator_;
};

}  // namespace

// Eight hex digits fill the 32 bits, so 80000000 becomes the smallest negative value and FFFFFFFF
// becomes -1. Leading zeros do not count towards the width, but a ninth significant digit gives 0.
// Empty text, a sign, a trailing blank or a non-hex letter also give 0, while the 0x prefix is
// accepted.
TEST(OVPressureCalibratorVersion, HexTextReadAsSigned32Bit) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"00000000", 0},  {"00000001", 1},         {"0000000a", 10},     {"7FFFFFFF", 2147483647},
      {"80000000", -2147483647 - 1},            {"FFFFFFFF", -1},     {"0x10", 16},
      {"", 0},          {"zz", 0},             {"12 ", 0},           {"-1", 0},
      {"100000000", 0}, {"000000000001", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(OVPressureCalibrator::VersionNumber(c.text), c.value) << '"' << c.text << '"';
  EXPECT_LT(OVPressureCalibrator::VersionNumber("00000000"), OVPressureCalibrator::VersionNumber("00000001"));
}

// FormatLine does not escape the serial number, so "SN;1" yields four parts instead of three and
// the line cannot be read back. Blanks around a whole line are dropped.
TEST(OVPressureCalibratorLine, ParseLineReadsWhatFormatLineWrites) {
  PressureCoefficients k;
  k.ThresholdForce = 2.5f;
  const std::string line = OVPressureCalibrator::FormatLine("SN;1", Record("0000000A"), k);
  EXPECT_FALSE(OVPressureCalibrator::ParseLine(line)) << "a serial number with a ';' splits the line";
  const std::string good = OVPressureCalibrator::FormatLine("SN1", Record("0000000A"), k);
  const auto parsed = OVPressureCalibrator::ParseLine("  " + good + " ");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->serialNumber, "SN1");
  EXPECT_EQ(OVPressureCalibrator::FormatLine(parsed->serialNumber, parsed->data, parsed->coefficients), good);

  const std::string parts = R"({"Version":"1"};{})";
  // In order: no parts, two parts, four parts, a blank serial number, an array where an object is
  // needed, text that is not JSON, and a field of the wrong type.
  const std::vector<std::string> bad = {"", "SN1;{}", "SN1;{};{};{}", " ;" + parts, "SN1;[];{}",
                                        "SN1;{};not json", R"(SN1;{"LoadedCurrent":"x"};{})"};
  for (const std::string& line : bad) EXPECT_FALSE(OVPressureCalibrator::ParseLine(line)) << line;
  // Fields may be missing: a record with just a version and an empty coefficients object still
  // parse.
  EXPECT_TRUE(OVPressureCalibrator::ParseLine("SN1;" + parts));
}

TEST_F(PressureCalibratorTest, MissingFileIsCreatedEmptyAndNothingIsFetched) {
  SafeLog& log = log_;
  auto& calibrator = Make();
  EXPECT_TRUE(std::filesystem::exists(FilePath()));
  EXPECT_EQ(ReadFile(), "");
  // The constructor starts the first fetch itself; with no serial number known it ends at once and
  // leaves no task running.
  EXPECT_EQ(log.Count("Nothing to fetch, haven't seen any devices yet."), 1);
  EXPECT_EQ(calibrator.RunningFetchTasks(), 0);
  EXPECT_FALSE(calibrator.GetCalibrationData("SN1"));
}

TEST_F(PressureCalibratorTest, LoadsLinesTrimsPartsAndTheLaterDuplicateWins) {
  const std::string a1 = OVPressureCalibrator::FormatLine("A", Record("00000001"), PressureCoefficients{});
  const std::string b = OVPressureCalibrator::FormatLine("B", Record("00000002"), PressureCoefficients{});
  PressureCoefficients k;
  k.ThresholdForce = 4.5f;
  k.DirectionModifiers = {{"None", 0.0f}, {"Up", 0.5f}};
  std::string a2 = OVPressureCalibrator::FormatLine("A", Record("00000003"), k);
  a2 = platform::text::Replace(a2, ";", " ;\t");  // blanks around every part
  // Mixes all three line ends: CR LF after the first line, a lone CR after the second, then LF.
  // The CR followed by CR LF leaves an empty line between them.
  WriteFile(a1 + "\r\n" + b + "\r" + "\r\n" + "only;two\n" + "  " + a2 + "  \n");

  SafeLog& log = log_;
  auto& calibrator = Make();
  // A keeps the place of its first line although the data comes from its last one.
  EXPECT_EQ(calibrator.SerialNumbers(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(calibrator.GetCalibrationData("A")->Version, "00000003");
  EXPECT_EQ(calibrator.GetPressureCoefficients("A")->ThresholdForce, 4.5f);
  EXPECT_EQ(calibrator.GetPressureCoefficients("A")->GetDirectionModifier("Up"), 0.5f);
  // The loaded table holds just "None" and "Up"; another direction gives no value rather than
  // zero.
  EXPECT_FALSE(calibrator.GetPressureCoefficients("A")->GetDirectionModifier("Down"));
  EXPECT_EQ(calibrator.GetCalibrationData("B")->Version, "00000002");
  // The empty line between CR and CR LF, and the two-part line.
  EXPECT_EQ(log.Count("Invalid line, should contain 3 values."), 2);

  // The next save writes one line per serial number, in first-seen order, with LF only.
  FakeBrush c("C", Record("00000000"));
  // C is not in the file yet, so meeting it adds a record and rewrites the whole file.
  calibrator.UpdateCalibrationData(c);
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], OVPressureCalibrator::FormatLine("A", Record("00000003"), k));
  EXPECT_EQ(lines[1], b);
  EXPECT_EQ(lines[2].substr(0, 2), "C;");
  EXPECT_EQ(ReadFile().find('\r'), std::string::npos);
  // Spells the line out in full, so a change of key order or number format is noticed even if
  // FormatLine and ParseLine change together.
  const std::string expectedA =
      R"(A;{"UnloadedCurrent":60,"LoadedCurrent":100,"UnloadedVoltage":170,"LoadedVoltage":150,)"
      R"("CalibrationForce":5.0,"CalibrationProgress":0,"CalibrationTip":"","IsValid":true,"Version":"00000003"};)"
      R"({"ThresholdForce":4.5,"FilterAlpha":0.9,"VoltageSlope":0.55,"PastSamplesCount":30,)"
      R"("PastSamplesThreshold":10,"TimeoutSeconds":2.5,"DirectionModifiers":{"None":0.0,"Up":0.5}})";
  EXPECT_EQ(lines[0], expectedA);
}

TEST_F(PressureCalibratorTest, UnreadableRecordsAreSkippedNotFatal) {
  const std::string good = OVPressureCalibrator::FormatLine("G", Record("00000001"), PressureCoefficients{});
  // X is not JSON, Y is an array and Z has text where a number belongs; these three count as
  // unreadable. The fourth line has an empty serial number and gets its own message. The good line
  // after them must still load.
  WriteFile("X;{not json;{}\n" "Y;[1,2];{}\n" "Z;{\"LoadedCurrent\":\"x\"};{}\n" ";{};{}\n" + good + "\n");
  SafeLog& log = log_;
  auto& calibrator = Make();
  EXPECT_EQ(calibrator.SerialNumbers(), (std::vector<std::string>{"G"}));
  EXPECT_EQ(log.Count("Calibration line could not be read, skipped."), 3);
  EXPECT_EQ(log.Count("Calibration line without a usable serial number skipped."), 1);
}

TEST_F(PressureCalibratorTest, SemicolonsInsideRecordsSurviveAReload) {
  CalibrationData data = Record("0000000A");
  // A semicolon also separates the parts of a line, so one is placed in a text value here and
  // another in a table key below.
  data.CalibrationTip = "Press; then hold";
  PressureCoefficients k;
  k.DirectionModifiers = {{"Up;Left", 0.75f}, {"Down", 1.0f}};
  nlohmann::ordered_json answer;
  answer["OndaviID"] = "SN1";
  answer["CalibrationData"] = data.ToJson();
  answer["PressureCoefficients"] = k.ToJson(true);
  ASSERT_TRUE(Make().ProcessNewCalibrationData(answer.dump()));
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 1u);
  // The semicolons inside the records are written as JSON escapes, so a plain split still finds
  // three parts, and the JSON parser turns the escapes back on reload.
  EXPECT_EQ(platform::text::Split(lines[0], ';').size(), 3u);
  EXPECT_NE(lines[0].find("Press\\u003b then hold"), std::string::npos);

  // A second store reads the file again, so the checks below see what was written and not what the
  // first one held in memory.
  auto& reloaded = Make();
  ASSERT_TRUE(reloaded.GetCalibrationData("SN1"));
  EXPECT_EQ(reloaded.GetCalibrationData("SN1")->CalibrationTip, "Press; then hold");
  EXPECT_EQ(reloaded.GetPressureCoefficients("SN1")->GetDirectionModifier("Up;Left"), 0.75f);
}

TEST_F(PressureCalibratorTest, SerialNumbersALineCannotHoldAreRefused) {
  SafeLog& log = log_;
  auto& calibrator = Make();
  // An empty serial number cannot identify a line, a semicolon would add a part, and CR or LF
  // would break the line in two.
  for (const char* serial : {"", "SN;2", "SN\n3", "SN\r4"}) {
    FakeBrush brush(serial, Record("00000000"));
    calibrator.UpdateCalibrationData(brush);
    // Kept in memory for this run, never written.
    EXPECT_TRUE(calibrator.GetCalibrationData(serial)) << serial;
  }
  EXPECT_EQ(ReadFile(), "");
  EXPECT_GE(log.Count("Calibration data of a serial number that cannot be stored not saved."), 4);

  // A download with such a serial number is refused outright, unlike a connected brush, whose
  // record is at least kept in memory.
  for (const char* serial : {"", "X;Y", "X\nY", "X\rY"})
    EXPECT_FALSE(calibrator.ProcessNewCalibrationData(Answer(serial, Record("00000005")))) << serial;
  EXPECT_EQ(log.Count("Downloaded calibration data for a serial number that cannot be stored."), 4);
  EXPECT_FALSE(calibrator.GetCalibrationData("X;Y"));
  EXPECT_EQ(ReadFile(), "");
}

TEST_F(PressureCalibratorTest, BadDownloadsAreNotStored) {
  auto& calibrator = Make();
  const std::string good = Answer("SN1", Record("00000005"));
  // Covers text that is not JSON, a non-object, a serial number that is a number or missing,
  // either record missing, and a field of the wrong type. Each must be refused without leaving a
  // partial entry.
  for (const std::string& bad : {std::string("not json"), std::string("[]"), std::string(R"({"OndaviID":7})"),
                                std::string(R"({"CalibrationData":{},"PressureCoefficients":{}})"),
                                std::string(R"({"OndaviID":"SN1","PressureCoefficients":{}})"),
                                std::string(R"({"OndaviID":"SN1","CalibrationData":{}})"),
                                std::string(R"({"OndaviID":"SN1","CalibrationData":{"IsValid":"yes"},"PressureCoefficients":{}})")})
    EXPECT_FALSE(calibrator.ProcessNewCalibrationData(bad)) << bad;
  EXPECT_TRUE(calibrator.SerialNumbers().empty());

  // Without "DirectionModifiers" the coefficients keep the default table.
  ASSERT_TRUE(calibrator.ProcessNewCalibrationData(
      R"({"OndaviID":"SN1","CalibrationData":{"Version":"2"},"PressureCoefficients":{"ThresholdForce":1.5}})"));
  EXPECT_EQ(calibrator.GetPressureCoefficients("SN1")->ThresholdForce, 1.5f);
  EXPECT_EQ(calibrator.GetPressureCoefficients("SN1")->DirectionModifiers.size(), 5u);
  EXPECT_TRUE(calibrator.ProcessNewCalibrationData(good));
  EXPECT_EQ(calibrator.GetCalibrationData("SN1")->Version, "00000005");
}

TEST_F(PressureCalibratorTest, NewElectricBrushIsStoredAndFetchedManualBrushIsNot) {
  SafeLog& log = log_;
  auto& calibrator = Make();
  FakeBrush manual("M1", Record("00000000"));
  manual.electric = false;
  // A manual brush is ignored even though it carries a record: no entry is made and no fetch
  // starts.
  calibrator.UpdateCalibrationData(manual);
  EXPECT_TRUE(calibrator.SerialNumbers().empty());
  EXPECT_EQ(calibrator.RunningFetchTasks(), 0);

  FakeBrush brush("SN1", Record("00000000"));
  calibrator.UpdateCalibrationData(brush);
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], OVPressureCalibrator::FormatLine("SN1", Record("00000000"), PressureCoefficients{}));
  // The stored record came from this brush, so nothing is written back to it.
  EXPECT_EQ(brush.calibrationSet, 0);

  ASSERT_TRUE(WaitForDownloads(1));
  EXPECT_EQ(downloads_.At(0).ondaviId, "SN1");
  EXPECT_EQ(downloads_.At(0).version, "00000000");
  EXPECT_EQ(log.Context("Checking for calibration data updates."), R"({"ondaviCount":1})");
  // An empty answer means that the server has nothing newer. It ends the task and leaves the file
  // as it was.
  downloads_.At(0).callback("");
  EXPECT_TRUE(Eventually([&] { return calibrator.RunningFetchTasks() == 0; }));
  EXPECT_EQ(log.Context("Calibration data up to date."), R"({"ondaviId":"SN1","calibrationVersion":"00000000"})");
  EXPECT_EQ(FileLines(), lines);
}

// A stored record is applied when it is valid and its version number is greater than the brush's
// own. 80000000 and FFFFFFFF read as negative and lose to 0, "zz" reads as 0 and only ties, and an
// empty own version counts as 0, so 00000001 beats it.
TEST_F(PressureCalibratorTest, StoredRecordIsUsedOnlyWhenValidAndNewer) {
  const struct {
    const char* stored;
    bool valid;
    const char* own;
    bool used;
  } cases[] = {
      {"00000001", true, "00000000", true},  {"00000001", false, "00000000", false},
      {"00000000", true, "00000000", false}, {"80000000", true, "00000000", false},
      {"FFFFFFFF", true, "00000000", false}, {"zz", true, "00000000", false},
      {"00000002", true, "00000003", false}, {"00000001", true, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " over " + c.own);
    WriteFile(OVPressureCalibrator::FormatLine("SN1", Record(c.stored, c.valid, 120), [] {
                PressureCoefficients k;
                k.ThresholdForce = 7.5f;
                return k;
              }()) + "\n");
    auto& calibrator = Make();
    ASSERT_TRUE(WaitForDownloads(1));  // the constructor's fetch
    FakeBrush brush("SN1", Record(c.own));
    // Disabled and muted beforehand, so the checks below can see that applying a record switches
    // the detector on and unmutes it, while a rejected record leaves both states alone.
    brush.detector.Disable();
    brush.detector.Mute();
    calibrator.UpdateCalibrationData(brush);
    EXPECT_EQ(brush.calibrationSet, c.used ? 1 : 0);
    EXPECT_EQ(brush.device.calibration.LoadedCurrent, c.used ? 120 : 100);
    // 7.5 comes from the stored line; 3.2 is the detector's own threshold force when no record was
    // applied.
    EXPECT_EQ(brush.detector.PressureCoefficients().ThresholdForce, c.used ? 7.5f : 3.2f);
    EXPECT_EQ(brush.detector.IsEnabled(), c.used);
    EXPECT_EQ(brush.detector.IsMuted(), !c.used);
    EXPECT_EQ(downloads_.Count(), 1u);  // a known serial number starts no fetch
    // The old store goes before the list is cleared, so the next round counts just the request of
    // its own constructor.
    calibrator_.reset();
    downloads_.Clear();
  }
}

TEST_F(PressureCalibratorTest, FetchWaitsForTheRadioAndGivesEachDownloadThirtySeconds) {
  WriteFile(OVPressureCalibrator::FormatLine("A", Record("00000001"), PressureCoefficients{}) + "\n" +
            OVPressureCalibrator::FormatLine("B", Record("00000002"), PressureCoefficients{}) + "\n");
  // Set before Make, because the constructor's fetch looks at the radio straight away.
  radio_ = BLEInterfaceState::Scanning;
  SafeLog& log = log_;
  auto& calibrator = Make();
  // Both busy states hold the fetch back. Each round lets the task look again after 100 ms and
  // find the radio still in use.
  for (BLEInterfaceState busy : {BLEInterfaceState::Scanning, BLEInterfaceState::Conecting}) {
    radio_ = busy;
    ASSERT_TRUE(WaitForWaiter());
    clock_->Advance(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(downloads_.Count(), 0u);
  radio_ = BLEInterfaceState::Initialised;
  ASSERT_TRUE(WaitForWaiter());
  clock_->Advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(WaitForDownloads(1));
  EXPECT_EQ(downloads_.At(0).ondaviId, "A");

  // A never answers: after 30 s the task asks for B.
  ASSERT_TRUE(WaitForWaiter());
  // Stops 1 ms short of the limit: 29999 ms must not bring the second request, and the next
  // millisecond makes it 30000.
  clock_->Advance(std::chrono::milliseconds(29999));
  EXPECT_EQ(downloads_.Count(), 1u);
  clock_->Advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(WaitForDownloads(2));
  EXPECT_EQ(log.Count("Fetching latest calibration data timed out."), 1);
  EXPECT_EQ(downloads_.At(1).ondaviId, "B");
  EXPECT_EQ(downloads_.At(1).version, "00000002");

  // A late answer for A is still stored; B's answer ends the task.
  downloads_.At(0).callback(Answer("A", Record("00000009")));
  // The callback stores the answer before it returns, so no wait is needed here.
  EXPECT_EQ(calibrator.GetCalibrationData("A")->Version, "00000009");
  downloads_.At(1).callback(Answer("B", Record("00000003")));
  EXPECT_TRUE(Eventually([&] { return calibrator.RunningFetchTasks() == 0; }));
  // The late answer for A counts as a download too, although its request had already timed out.
  EXPECT_EQ(log.Count("Downloaded latest calibration data."), 2);
  EXPECT_EQ(FileLines().size(), 2u);
  EXPECT_EQ(calibrator.GetCalibrationData("B")->Version, "00000003");
}

TEST_F(PressureCalibratorTest, StoppedFetchTasksLogTheirEnd) {
  WriteFile(OVPressureCalibrator::FormatLine("A", Record("00000001"), PressureCoefficients{}) + "\n");
  SafeLog& log = log_;
  radio_ = BLEInterfaceState::Scanning;
  Make();
  ASSERT_TRUE(WaitForWaiter());
  radio_ = BLEInterfaceState::Initialised;
  // The first task has already seen the radio busy and waits for its next look. As the clock
  // stands still, it stays there while the new task finds the radio free and goes on to its
  // download.
  calibrator_->FetchCalibrationData();  // a second task, which gets to its download
  ASSERT_TRUE(WaitForDownloads(1));
  // Two waiters mean that one task is in the radio wait and the other in the download wait, so the
  // reset below reaches each at a different point, with its own message.
  ASSERT_TRUE(Eventually([&] { return clock_->Waiters() == 2; }));
  calibrator_.reset();
  EXPECT_TRUE(Eventually([] { return platform::TaskDistributor::Running() == 0; }));
  EXPECT_EQ(log.Count("Calibration data fetch stopped, thread being aborted."), 1);
  EXPECT_EQ(log.Count("Fetching latest calibration data stopped on thread abort."), 1);
  // A late answer after the store is gone changes nothing and does not crash.
  downloads_.At(0).callback(Answer("A", Record("00000009")));
}

// The whole road over HTTP: the local device-data backend serves a newer record for a brush,
// the fetch stores it, and the brush uses it at its next Ready.
class PressureCalibratorBackendTest : public PressureCalibratorTest {
 protected:
  void SetUp() override {
    // Comes first because the base resets OVCore, and the backend is installed there further down.
    PressureCalibratorTest::SetUp();
    platform::MainThreadDispatcher::Create();
    platform::MainThreadDispatcher::SetMainThread(std::this_thread::get_id());
    OVBackend::ResetForTesting();
    Write(res_.path() / "access_key", "k-1");
    Write(res_.path() / "access_secret", "s-1");
    Write(res_.path() / "version", "4.2.1");
    platform::engine::Resources::SetRoot(res_.path());
    platform::engine::Application::SetInternetReachability(
        platform::engine::NetworkReachability::ViaLocalAreaNetwork);
    sim::DeviceDataBackend::Options options;
    // The key and secret must match the access files written above, which the client side reads
    // through Resources.
    options.accessKey = "k-1";
    options.accessSecret = "s-1";
    server_ = std::make_unique<sim::DeviceDataBackend>(options);
    ASSERT_TRUE(server_->Start());
    OVBackend::SetBaseURL(server_->BaseURL());
    platform::http::ClientOptions client;
    // Client and backend share the manual clock. The backend test does not advance it, so no limit
    // measured on that clock can run out during real network traffic.
    client.clock = clock_;
    http_ = std::make_shared<platform::http::HttpClient>(client);
    OVBackend::Options backend;
    backend.clock = clock_;
    backend.http = http_;
    OVCore::Backend = std::make_shared<OVBackend>(backend);
  }
  void TearDown() override {
    // Order matters: first the store and the backend stop making work, then the running tasks end,
    // and the queue is drained while the backend still exists. After that the client and the
    // server can go.
    calibrator_.reset();
    OVCore::Backend->Deinitialise();
    EXPECT_TRUE(Eventually([] { return platform::TaskDistributor::Running() == 0; }));
    platform::MainThreadDispatcher::Drain();
    OVCore::Backend.reset();
    http_->Shutdown();
    server_->Stop();
    // Drained once more for work queued while the client and the server were shutting down.
    platform::MainThreadDispatcher::Drain();
    platform::engine::Resources::SetRoot({});
    platform::engine::Application::ResetToDefaults();
    OVBackend::ResetForTesting();
    // Comes last because the base removes the default clock and expects that no task is left.
    PressureCalibratorTest::TearDown();
  }
  static void Write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }
  // The test thread plays the main thread, so queued work runs and the backend is updated only
  // while this loop turns. A plain Eventually would not move either of them on.
  bool RunUntil(const std::function<bool()>& pred) {
    return Eventually([&] {
      platform::MainThreadDispatcher::Drain();
      OVCore::Backend->Update();
      return pred();
    });
  }

  testing_support::TempDir res_;
  std::unique_ptr<sim::DeviceDataBackend> server_;
  std::shared_ptr<platform::http::HttpClient> http_;
};

TEST_F(PressureCalibratorBackendTest, DownloadedNewerRecordIsAppliedAtTheNextReady) {
  nlohmann::json record = nlohmann::json::parse(Answer("SN7", Record("00000002", true, 130), 6.5f));
  server_->SetCalibration("SN7", record);
  // Built without Make and without a download callback, so the store uses its own path through
  // OVCore::Backend.
  OVPressureCalibrator::Options options;
  options.interfaceState = [] { return BLEInterfaceState::Initialised; };
  calibrator_ = std::make_unique<OVPressureCalibrator>(options);

  FakeBrush brush("SN7", Record("00000000"));
  calibrator_->UpdateCalibrationData(brush);  // first meeting: own record stored, fetch started
  EXPECT_EQ(brush.calibrationSet, 0);
  // The lookup can be dereferenced because the meeting above has already stored the brush's own
  // record; the loop waits for its version to change.
  ASSERT_TRUE(RunUntil([&] { return calibrator_->GetCalibrationData("SN7")->Version == "00000002"; }));
  EXPECT_EQ(brush.device.calibration.LoadedCurrent, 100);  // a connected brush is not changed
  const auto requests = server_->Requests("pressure-calibration");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Query("ondavi-id"), "SN7");
  // The request carries the version known when the fetch ran, which was still the brush's own.
  EXPECT_EQ(requests[0].Query("cb-version"), "00000000");
  EXPECT_NE(ReadFile().find("\"LoadedCurrent\":130"), std::string::npos);

  calibrator_->UpdateCalibrationData(brush);  // the next Ready
  EXPECT_EQ(brush.calibrationSet, 1);
  EXPECT_EQ(brush.device.calibration.LoadedCurrent, 130);
  EXPECT_EQ(brush.detector.PressureCoefficients().ThresholdForce, 6.5f);

  // The next fetch asks with the stored version and gets the empty answer.
  SafeLog& log = log_;
  calibrator_->FetchCalibrationData();
  // The first fetch brought a record and did not log this message, so a count of 1 belongs to the
  // second fetch.
  ASSERT_TRUE(RunUntil([&] { return log.Count("Calibration data up to date.") == 1; }));
  EXPECT_EQ(server_->Requests("pressure-calibration").back().Query("cb-version"), "00000002");
}
