/*
 * Checks how the texts a brush reports about itself become a DeviceInfo, first with tables over
 * the pure parsing and correction functions, then with whole reads over a simulated link. In the
 * link tests a worker task runs the blocking read while the test thread drives the central through
 * RunUntil. The result comes back through a callback into a list guarded by a mutex, and a test
 * looks at an entry only once the count shows it has arrived. The fixture needs a connected brush
 * before a read starts, and on the way out it ends the task before the objects it uses go away.
 */
#include "device/link/ov_service_device_info.h"

#include <gtest/gtest.h>

#include "ov_ble_test_env.h"
#include "platform/tasks/task_distributor.h"

namespace {

using Ondavi::DeviceInfo;
using Ondavi::DeviceModel;
using Ondavi::OVServiceDeviceInfo;
using Ondavi::Version;
using sim::DeviceInfoField;

// Matching depends on case, and tolerance for a suffix differs by model: "OVAV3-01" and
// "OndaviElectricX" still match, while "rev1.10" and "OV2017b" must not be taken for "rev1.1" and
// "OV2017".
TEST(DeviceInfoModel, ParsesTheModelNumber) {
  struct Case {
    std::string text;
    DeviceModel model;
  } cases[] = {
      {"OndaviAdult", DeviceModel::Orbit},       {"OndaviAdult v2", DeviceModel::Orbit},
      {"OndaviElectric", DeviceModel::Pulsar},   {"OndaviElectricX", DeviceModel::Pulsar},
      {"OVAV3", DeviceModel::OrbitPro},          {"OVAV3-01", DeviceModel::OrbitPro},
      {"rev1.1", DeviceModel::OrbitPro},         {"rev1.10", DeviceModel::Unknown},
      {"OVJV3-02", DeviceModel::PulsarTwo},      {"OV2015", DeviceModel::Gen2015},
      {"OV2016", DeviceModel::Gen2016},          {"OV2017", DeviceModel::Gen2017},
      {"OV2017b", DeviceModel::Unknown},         {"ov2017", DeviceModel::Unknown},
      {"", DeviceModel::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceInfo::ParseModel(c.text), c.model) << c.text;
}

TEST(DeviceInfoModel, ConstructorsAndEmptyInfo) {
  // The second argument decides the model, the third is the software revision and the fourth the
  // firmware revision. Only the third parses here, so swapping the last two would show up in the
  // checks.
  DeviceInfo seen("OV123", "OVJV3", "1.0", "2.x");
  EXPECT_EQ(seen.DeviceModel, DeviceModel::PulsarTwo);
  EXPECT_EQ(seen.SoftwareRevision, Version(1, 0));
  EXPECT_EQ(seen.FirmwareRevision, Version::Zero());  // not a version
  EXPECT_TRUE(seen.IsPlatform3());

  // Built from a model alone, the object still prints a revision as "0.0.0", and two separately
  // built ones compare equal by content.
  DeviceInfo key(DeviceModel::Pulsar);
  EXPECT_EQ(key.SoftwareRevisionText(), "0.0.0");
  EXPECT_EQ(key.ModelNumber, "");
  EXPECT_EQ(key, DeviceInfo(DeviceModel::Pulsar));

  // EmptyInfo holds no revision at all, unlike a text that fails to parse, which gives
  // Version::Zero(). Callers can therefore tell "nothing read" from "read but unusable".
  const DeviceInfo& empty = OVServiceDeviceInfo::EmptyInfo;
  EXPECT_EQ(empty.ModelNumber, "");
  EXPECT_FALSE(empty.SoftwareRevision.has_value());
  EXPECT_FALSE(empty.FirmwareRevision.has_value());
  EXPECT_EQ(empty.DeviceModel, DeviceModel::Unknown);
}

// A text is corrected only when it has the length of the electric model number and differs from it
// in a single bit. "OndaviElectrIC" has one flipped bit in each of two letters and stays as it is.
TEST(DeviceInfoCorrections, ModelNumbersOneBitFromTheElectricModelAreCorrected) {
  const std::string e = OVServiceDeviceInfo::ElectricModelNumber;
  struct Case {
    std::string text;
    std::string stored;
    DeviceModel model;
  } cases[] = {
      {e, e, DeviceModel::Pulsar},
      {"OndaviElectriC", e, DeviceModel::Pulsar},      // last letter in the other case: one bit
      {"OndaviElectrib", e, DeviceModel::Pulsar},      // c (0x63) and b (0x62): one bit
      {"0ndaviElectric", "0ndaviElectric", DeviceModel::Unknown},  // O and 0: three bits
      {"OndaviElectri`", "OndaviElectri`", DeviceModel::Unknown},  // c and `: two bits
      {"OndaviElectrIC", "OndaviElectrIC", DeviceModel::Unknown},  // two positions
      {e + "X", e + "X", DeviceModel::Pulsar},
      {"OndaviElectri", "OndaviElectri", DeviceModel::Unknown},
  };
  // The model is parsed from the corrected text, not from the raw one. The entry with the extra
  // "X" shows the two steps apart: the correction leaves it alone, yet parsing accepts it as
  // Pulsar.
  for (const auto& c : cases) {
    std::string stored = OVServiceDeviceInfo::CorrectModelNumber(c.text);
    EXPECT_EQ(stored, c.stored) << c.text;
    EXPECT_EQ(DeviceInfo::ParseModel(stored), c.model) << c.text;
  }
}

// The correction depends on the model number as well as the text: "1.0.0" loses its last part for
// OVAV3 and OVJV3 but not for rev1.1, and "A.6.12" becomes 9.7.14 for OndaviAdult only.
TEST(DeviceInfoCorrections, SoftwareRevisions) {
  struct Case {
    std::string model;
    std::string text;
    std::string version;
  } cases[] = {
      {"OVAV3", "1.0.0", "1.0"},
      {"OVJV3", "1.0.0", "1.0"},
      {"rev1.1", "1.0.0", "1.0.0"},  // an OrbitPro, but not platform 3
      {"OndaviAdult", "A.6.12", "9.7.14"},
      {"OV2017", "A.6.12", "0.0.0"},  // the letter goes, ".6.12" is no version
      {"OV2017", "v2.5", "2.5"},
      {"OV2017", "2.5.", "2.5"},
      {"OV2017", "5", "0.0.0"},
      {"OV2017", "1.2.3.4", "1.2.3.4"},
      {"OV2017", "", "0.0.0"},
  };
  // The comparison is made after parsing, so the table fixes the resulting version and not the
  // exact corrected text. Texts that do not parse, such as "5" or the empty one, end as "0.0.0".
  for (const auto& c : cases)
    EXPECT_EQ(Version::ParseOrZero(OVServiceDeviceInfo::CorrectSoftwareRevision(c.model, c.text)).ToString(),
              c.version)
        << c.model << " " << c.text;
}

// Non-printable bytes at the end vanish without being recorded, while those before the last
// printable byte become 'b' and are listed in order. In the third case 0x7F and 0x0A are recorded,
// but the closing 0x00 and 0xFF are not. Space and '~' are the outermost characters that count as
// printable.
TEST(DeviceInfoCorrections, CleaningDropsTrailingAndReplacesInnerNonPrintables) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
    std::vector<std::uint8_t> replaced;
  } cases[] = {
      {{'O', 'V', '1', 0x00}, "OV1", {}},
      {{'O', 'V', 0x00, '1'}, "OVb1", {0x00}},
      {{'O', 0x7F, 'V', 0x0A, '1', 0x00, 0xFF}, "ObVb1", {0x7F, 0x0A}},
      {{0x00, 0x00}, "", {}},
      {{}, "", {}},
      {{' ', '~'}, " ~", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> replaced;
    EXPECT_EQ(OVServiceDeviceInfo::CleanValue(c.bytes, &replaced), c.text);
    EXPECT_EQ(replaced, c.replaced);
  }
}

class OVServiceDeviceInfoTest : public linktest::BleTestEnv {
 protected:
  void SetUp() override {
    BleTestEnv::SetUp();
    central->Initialise(true, false, {}, [this](const std::string& error) {
      errors.push_back(error);
      if (onError) onError();
    });
    central->Deliver();
    // The hook is shared by all services and captures this fixture, so TearDown has to clear it.
    // It keeps just the latest pair, which is what a retry acts on.
    Ondavi::OVService::RetryMechanism = [this](const std::string& address, const std::string& name) {
      lastRetry = {address, name};
    };
  }
  // The task's callback writes into this fixture, so the task must have ended before the members
  // are destroyed. RunUntil keeps the link moving while the aborted read winds down.
  void TearDown() override {
    if (task.IsValid()) {
      task.Abort();
      RunUntil([&] { return task.HasEnded(); }, 5);
    }
    Ondavi::OVService::RetryMechanism = nullptr;
    BleTestEnv::TearDown();
  }
  void Connect(const std::shared_ptr<sim::VirtualBrush>& brush) {
    central->Connect(brush->Address(), {}, {}, {}, {});
    ASSERT_TRUE(RunUntil([&] { return central->IsConnected(brush->Address()); }));
  }
  // The read task as the connection state machine starts it.
  void StartRead(const std::shared_ptr<OVServiceDeviceInfo>& service) {
    // The service is captured by value, so the task shares its ownership and a test may let go of
    // its own pointer. The report is stored under the mutex because Reports() polls the list while
    // the task may still be running.
    task = platform::TaskDistributor::Dispatch("ReadDeviceInfoTask", 0, [this, service](std::stop_token) {
      service->ReadDeviceInfo([this](const std::string& address, std::shared_ptr<DeviceInfo> info) {
        std::lock_guard g(m);
        reports.emplace_back(address, std::move(info));
      });
    });
  }
  std::size_t Reports() {
    std::lock_guard g(m);
    return reports.size();
  }

  std::mutex m;
  // The pointer is null when the read was stopped before all values were there.
  std::vector<std::pair<std::string, std::shared_ptr<DeviceInfo>>> reports;
  std::vector<std::string> errors;
  // Runs after the error has been appended to the list, so a test can react to it from inside the
  // callback.
  std::function<void()> onError;
  std::pair<std::string, std::string> lastRetry;
  platform::TaskHandle task;
};

TEST_F(OVServiceDeviceInfoTest, ReadsTheFourValuesAndHandsThemToTheMainThread) {
  auto brush = AddBrush(DeviceModel::OrbitPro);
  brush->SetSerialNumber("OV0042");
  brush->SetFirmwareRevision("3.1.4");
  brush->SetSoftwareRevision("1.0.0");
  Connect(brush);
  auto service = std::make_shared<OVServiceDeviceInfo>(brush->Address());
  StartRead(service);
  ASSERT_TRUE(RunUntil([&] { return Reports() == 1; }));
  ASSERT_TRUE(reports[0].second);
  const DeviceInfo& info = *reports[0].second;
  EXPECT_EQ(reports[0].first, brush->Address());
  EXPECT_EQ(info.ModelNumber, brush->DeviceInfoText(DeviceInfoField::ModelNumber));
  EXPECT_EQ(info.DeviceModel, DeviceModel::OrbitPro);
  EXPECT_EQ(info.SerialNumber, "OV0042");
  EXPECT_EQ(info.FirmwareRevisionText(), "3.1.4");
  EXPECT_EQ(info.SoftwareRevisionText(), "1.0");  // platform-3 correction
  // FieldValue returns the corrected text, not the "1.0.0" the brush sent, and an unknown field
  // name gives an empty string.
  EXPECT_EQ(service->FieldValue("SoftwareRevision"), "1.0");
  EXPECT_EQ(service->FieldValue("Other"), "");
  // The retry pair is recorded even though no read failed, so it is already in place if one does.
  EXPECT_EQ(lastRetry, std::make_pair(brush->Address(), std::string("OVServiceDeviceInfo")));

  // Everything is read: a retry asks nothing more.
  int reads = central->Stats().reads;
  service->ReadCharacteristic();
  central->Deliver();
  EXPECT_EQ(central->Stats().reads, reads);
}

TEST_F(OVServiceDeviceInfoTest, MalformedValuesAreCleanedAndEmptyAnswersDoNotHangTheRead) {
  auto brush = AddBrush(DeviceModel::Pulsar);
  brush->SetModelNumber("OndaviElectriC");
  brush->SetDeviceInfoRaw(DeviceInfoField::SerialNumber, {'O', 'V', 0x00, '7', 0x00});
  // Cleaning leaves an empty text here. It must still count as an answer, or the read would wait
  // for this field without end.
  brush->SetDeviceInfoRaw(DeviceInfoField::FirmwareRevision, {0x00, 0x00});  // nothing printable
  brush->SetSoftwareRevision("A.6.12");
  Connect(brush);
  auto service = std::make_shared<OVServiceDeviceInfo>(brush->Address());
  StartRead(service);
  ASSERT_TRUE(RunUntil([&] { return Reports() == 1; }));
  ASSERT_TRUE(reports[0].second);
  const DeviceInfo& info = *reports[0].second;
  EXPECT_EQ(info.ModelNumber, "OndaviElectric");
  EXPECT_EQ(info.DeviceModel, DeviceModel::Pulsar);
  EXPECT_EQ(logs.Count("Changed model number value."), 1);
  EXPECT_EQ(info.SerialNumber, "OVb7");
  // The context shows the order of the read: the model number is already stored when the serial
  // number is cleaned, while the serial number itself and both revisions are still empty. The
  // closing 0x00 of the raw value is not listed.
  EXPECT_EQ(logs.Context("Non-alphanumerics replaced."),
            R"({"nonAlphanumerics":"0x00","SerialNumber":"","hw":"OndaviElectric","sw":"","fw":""})");
  EXPECT_EQ(info.FirmwareRevisionText(), "0.0.0");
  EXPECT_EQ(logs.Count("Invalid firmware revision string."), 1);
  EXPECT_EQ(info.SoftwareRevisionText(), "0.0.0");  // A.6.12 is corrected on OndaviAdult only
  EXPECT_EQ(logs.Count("Invalid software revision string."), 1);
  EXPECT_EQ(logs.Count("Replaced forbidden characters."), 1);
}

TEST_F(OVServiceDeviceInfoTest, AStoppedReadReportsNothingAndTheNextReadsOnlyWhatIsMissing) {
  auto brush = AddBrush(DeviceModel::Gen2017);
  Connect(brush);
  // With the serial number unanswered, the read stops right after the model number, which gives
  // the abort a known place to hit.
  central->InjectFault({platform::ble::GattOperation::Read, platform::ble::FaultAction::NoAnswer, 0, -1,
                        OVServiceDeviceInfo::SerialNumberUUID, ""});
  auto service = std::make_shared<OVServiceDeviceInfo>(brush->Address());
  StartRead(service);
  ASSERT_TRUE(RunUntil([&] { return service->FieldAnswered("ModelNumber"); }));
  // The condition is false on purpose: it drives the link for a while so that the read is already
  // waiting for the serial number when it is aborted.
  RunUntil([] { return false; }, 2);
  task.Abort();
  // A stopped read still calls back, with a null pointer, so the caller learns that it ended.
  ASSERT_TRUE(RunUntil([&] { return Reports() == 1; }));
  EXPECT_FALSE(reports[0].second);
  EXPECT_EQ(logs.Count("Thread terminating, should respawn at serial number."), 1);
  EXPECT_EQ(service->FieldValue("ModelNumber"), "OV2017");

  central->ClearFaults();
  int reads = central->Stats().reads;
  StartRead(service);
  ASSERT_TRUE(RunUntil([&] { return Reports() == 2; }));
  ASSERT_TRUE(reports[1].second);
  // The same service object is used again and keeps the model number, leaving three reads: serial
  // number, firmware and software revision.
  EXPECT_EQ(central->Stats().reads - reads, 3);
  EXPECT_EQ(reports[1].second->SerialNumber, brush->DeviceInfoText(DeviceInfoField::SerialNumber));
}

TEST_F(OVServiceDeviceInfoTest, AFailedReadIsRepeatedThroughTheRetryRecord) {
  auto brush = AddBrush(DeviceModel::Gen2016);
  Connect(brush);
  central->InjectFault({platform::ble::GattOperation::Read, platform::ble::FaultAction::Error, 0, 1,
                        OVServiceDeviceInfo::FirmwareRevisionUUID, ""});
  auto service = std::make_shared<OVServiceDeviceInfo>(brush->Address());
  onError = [&] {
    // What the connection state machine does with the recorded pair.
    if (lastRetry.second == "OVServiceDeviceInfo") service->ReadCharacteristic();
  };
  // The task is started once. It stays waiting through the failed read, and the repeated request
  // made from onError lets that same task finish with a full report.
  StartRead(service);
  ASSERT_TRUE(RunUntil([&] { return Reports() == 1; }));
  EXPECT_EQ(errors, std::vector<std::string>{"Failed to read characteristic"});
  ASSERT_TRUE(reports[0].second);
  EXPECT_EQ(reports[0].second->FirmwareRevisionText(), brush->DeviceInfoText(DeviceInfoField::FirmwareRevision));
}

}  // namespace
