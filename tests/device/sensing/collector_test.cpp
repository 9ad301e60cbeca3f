// The sensor recording: the file the backend reads (keys, order, types), the 30 s rule, the
// full-disk retry and the profile of consecutive sessions.

#include <nlohmann/json.hpp>

#include "device/core/ov_local_store.h"
#include "device/sensing/ov_collector.h"
#include "device/sensing/ov_statistics.h"
#include "recorder_fixture.h"

using namespace Ondavi;
using recorder_test::RecorderTest;

namespace {

// Same instant as Timestamp in the record below, with underscores for the colons and without
// fraction and offset.
const char* const kSessionFile = "session_2026-03-14T09_26_53.dat";

// Two samples, a profile id, the app's custom fields, 120.25 s of side time and some
// pressure time.
const char* const kGoldenSession =
    R"({"Samplerate":20,"OndaviID":"SN-0042","Timestamp":"2026-03-14T09:26:53.5000000+00:00",)"
    R"("ProfileID":"profile-17","ProfileName":"","EmailID":"parent@example.org",)"
    R"("LeftTime":30.0,"RightTime":30.25,"UpTime":29.5,"DownTime":28.0,"NoneTime":2.5,"TargetDuration":90,)"
    R"("OVCoreVersion":"@VERSION@","CustomFields":"{\"Region\":\"EU\",\"BuildVersion\":\"3.4.1\",)"
    R"(\"PressureTimes\":{\"up\":{\"none\":0.0,\"low\":0.0,\"moderate\":20.5,\"high\":3.25},)"
    R"(\"down\":{\"none\":0.0,\"low\":0.0,\"moderate\":0.0,\"high\":0.0},)"
    R"(\"left\":{\"none\":0.0,\"low\":0.0,\"moderate\":28.0,\"high\":0.1},)"
    R"(\"right\":{\"none\":0.0,\"low\":0.0,\"moderate\":0.0,\"high\":0.0}},)"
    R"(\"ModelNumber\":\"OndaviElectric\",\"FirmwareVersion\":\"1.6.2\"}",)"
    R"("AccData":[{"X":0.1,"Y":-0.98,"Z":0.25,"L":"N/A"},{"X":0.0,"Y":1.0,"Z":-0.5,"L":"N/A"}]})";

// Takes none first, then left, right, up, down, while the record lists none last. All five are
// floats, so the compiler would not notice a mixed-up order.
OVStatistics Stats(float none, float left, float right, float up, float down) {
  OVStatistics stats;
  stats.UpdateBrushingDirectionTimes(none, left, right, up, down);
  return stats;
}

// A session as the input facade runs it, up to the file.
void RunGoldenSession(OVCollector& c) {
  c.SetOndaviID("SN-0042");
  c.SetTargetDuration(90);
  // The id and target duration survive this call, but a custom field set earlier would be lost, so
  // those follow later.
  c.ClearData();
  c.SetDataCollection(true);
  c.AddReading(0.1f, -0.98f, 0.25f, "N/A");
  c.AddReading(0.0f, 1.0f, -0.5f, "N/A");
  c.SetDataCollection(false);
  c.AddReading(9.0f, 9.0f, 9.0f, "N/A");  // not collecting: dropped
  c.SetProfileID("profile-17", false);
  c.SetCustomField("Region", "EU");
  c.SetCustomField("BuildVersion", "3.4.1");
  OVStatistics stats = Stats(2.5f, 30.0f, 30.25f, 29.5f, 28.0f);
  stats.UpdateBrushingPressureTimes(BrushingDirection::Up, 0.0f, 20.5f, 3.25f);
  stats.UpdateBrushingPressureTimes(BrushingDirection::Left, 0.0f, 28.0f, 0.1f);
  stats.UpdateBrushingPressureTimes(BrushingDirection::None, 0.0f, 5.0f, 5.0f);  // counts nowhere
  // Adds PressureTimes to the custom fields at this point, which is why the record has it between
  // BuildVersion and ModelNumber. Custom fields keep insertion order, so moving this call changes
  // the expected string.
  c.SetStats(stats);
  c.SetCustomField("ModelNumber", "OndaviElectric");
  c.SetCustomField("FirmwareVersion", "1.6.2");
  c.SessionEnded();
}

}  // namespace

TEST_F(RecorderTest, SensorFileIsTheGoldenRecord) {
  OVCollector c(20);
  RunGoldenSession(c);

  auto files = Files(OVCollector::sensorsDir);
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(files.begin()->first, kSessionFile);
  // Compares the whole text, so key order and number format count too: 0.1f must come out as 0.1,
  // not as its widened double 0.10000000149, and TargetDuration stays an integer.
  EXPECT_EQ(files.begin()->second, WithVersion(kGoldenSession));
  EXPECT_EQ(logs.Count("Brushing sessison finished."), 1);
  EXPECT_EQ(logs.Context("Target session duration set."), R"({"duration":90})");

  // The folder is registered for the SENSORS endpoint.
  auto folders = OVBackend::RegisteredFolders();
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(folders.front(), std::make_pair(std::string("sensorsData"), OVBackend::Endpoint::SENSORS));
}

TEST_F(RecorderTest, SensorFileNeedsThirtySecondsOfSideTime) {
  struct Case {
    const char* name;
    OVStatistics stats;
    bool samples;
    bool written;
  };
  const Case cases[] = {
      {"29.9 s", Stats(0.0f, 10.0f, 10.0f, 9.9f, 0.0f), true, false},
      {"30 s", Stats(0.0f, 7.5f, 7.5f, 7.5f, 7.5f), true, true},
      {"30 s without a side", Stats(30.0f, 0.0f, 0.0f, 0.0f, 0.0f), true, true},
      {"30 s, no packet", Stats(6.0f, 6.0f, 6.0f, 6.0f, 6.0f), false, true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A new folder per case keeps the file of an earlier case out of the count.
    testing_support::TempDir folder;
    OVLocalStore::SetDataPath(folder.str());
    OVCollector c(20);
    c.SetDataCollection(true);
    if (tc.samples) c.AddReading(0.5f, 0.5f, 0.5f, "N/A");
    c.SetStats(tc.stats);
    c.SessionEnded();

    std::filesystem::path path = folder.path() / "sensorsData";
    std::vector<std::string> names;
    if (std::filesystem::exists(path))
      for (const auto& e : std::filesystem::directory_iterator(path))
        names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), tc.written ? 1u : 0u);
    if (!tc.written) {
      EXPECT_EQ(logs.Context("Sesison too short, dropping."),
                R"({"minSeconds":30,"Samplerate":20,"sampleCount":1})");
      continue;
    }
    std::ifstream in(path / names[0]);
    auto record = nlohmann::ordered_json::parse(in);
    EXPECT_EQ(record["AccData"].size(), tc.samples ? 1u : 0u);
  }
  // The path is global and the last case's folder is deleted by now, so it goes back to the
  // fixture's folder.
  OVLocalStore::SetDataPath(dir.str());
}

TEST_F(RecorderTest, FullDiskKeepsTheSensorFileWithoutAcceleration) {
  // Write 1 creates the empty file, write 2 is the record.
  FailWriteWithDiskFull("sensorsData", 2);
  OVCollector c(20);
  RunGoldenSession(c);

  auto files = Files(OVCollector::sensorsDir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->first, kSessionFile);
  // Parsing and dumping with ordered_json keeps the key order, where plain json would sort the
  // keys and break the text comparison. AccData is emptied, not removed: the shortened record
  // still carries the key.
  auto expected = nlohmann::ordered_json::parse(WithVersion(kGoldenSession));
  expected["AccData"] = nlohmann::ordered_json::array();
  EXPECT_EQ(files.begin()->second, expected.dump());
  EXPECT_EQ(logs.Count("Retrying save without acceleration data."), 1);
  EXPECT_TRUE(c.IsEmpty());
}

// The first write, which creates the empty file, passes; the full record and the retry without
// samples both fail. The exception then reaches the caller, and the empty file must be gone as
// well.
TEST_F(RecorderTest, FailedRetryReachesTheCallerAndLeavesNoFile) {
  // Shared, because the hook is stored beyond this statement and copies of it must count together.
  auto writes = std::make_shared<int>(0);
  OVLocalStore::SetFaultHook([writes](OVLocalStore::FileOperation op, const std::string& path) {
    bool sensors = path.find("/sensorsData/") != std::string::npos;
    return op == OVLocalStore::FileOperation::Write && sensors && ++*writes > 1 ? ENOSPC : 0;
  });
  OVCollector c(20);
  c.SetStats(Stats(0.0f, 30.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_THROW(c.SessionEnded(), DiskFullException);
  EXPECT_TRUE(Files(OVCollector::sensorsDir).empty());
}

// Id and name exclude each other: the flag picks which one is set, and the other is blanked.
// EmailID is taken from the account during the SetProfileID call, so a changed account shows in
// the record after the next call.
TEST_F(RecorderTest, NextChildsProfileReplacesTheFormerOne) {
  OVCollector c(20);
  c.SetProfileID("backend-id-1", false);
  EXPECT_EQ(c.data.ProfileID, "backend-id-1");
  EXPECT_EQ(c.data.EmailID, "parent@example.org");

  // The second child has no backend id: the first child's id must not stay in the record.
  OVCore::SetAccountID("other@example.org");
  c.SetProfileID("Mia", true);
  EXPECT_EQ(c.data.ProfileName, "Mia");
  EXPECT_EQ(c.data.ProfileID, "");
  EXPECT_EQ(c.data.EmailID, "other@example.org");

  c.SetProfileID("backend-id-3", false);
  EXPECT_EQ(c.data.ProfileID, "backend-id-3");
  EXPECT_EQ(c.data.ProfileName, "");
}

TEST_F(RecorderTest, ClearDataEmptiesOnlySamplesAndCustomFields) {
  OVCollector c(25);
  c.SetOndaviID("SN-1");
  c.SetTargetDuration(60);
  c.SetDataCollection(true);
  c.AddReading(1.0f, 2.0f, 3.0f, "N/A");
  c.SetCustomField("Region", "EU");
  c.SetCustomField("BuildVersion", "1");
  c.SetCustomField("Region", "US");  // replaced in place
  // Checked before SetStats, which would add a PressureTimes key.
  EXPECT_EQ(c.customFields.dump(), R"({"Region":"US","BuildVersion":"1"})");
  c.SetStats(Stats(1.0f, 2.0f, 3.0f, 4.0f, 5.0f));

  c.ClearData();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_TRUE(c.customFields.empty());
  EXPECT_EQ(c.GetSamplerate(), 25);
  EXPECT_EQ(c.data.OndaviID, "SN-1");
  EXPECT_EQ(c.GetTargetDuration(), 60);
  EXPECT_EQ(c.data.DownTime, 5.0f);
}

// The three values are low, moderate and high, so 1.5, 2.5 and 3.5 land there and none stays 0.
// Sides without an update are still listed, in the order up, down, left, right.
TEST_F(RecorderTest, PressureDictOrderAndNames) {
  OVStatistics stats;
  stats.UpdateBrushingPressureTimes(BrushingDirection::Right, 1.5f, 2.5f, 3.5f);
  auto dict = OVCollector::GetPressureDict(stats);
  EXPECT_EQ(OVCollector::PressureDictJson(dict).dump(),
            R"({"up":{"none":0.0,"low":0.0,"moderate":0.0,"high":0.0},)"
            R"("down":{"none":0.0,"low":0.0,"moderate":0.0,"high":0.0},)"
            R"("left":{"none":0.0,"low":0.0,"moderate":0.0,"high":0.0},)"
            R"("right":{"none":0.0,"low":1.5,"moderate":2.5,"high":3.5}})");
}
