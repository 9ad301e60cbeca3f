/*
 * Drives the firmware store through real files and reads back its two lists and its images.
 * SeenDevices.dat has a line of serial, model, software and firmware for each brush;
 * AvailableFirmware.dat has lines of prefix, software and firmware, and an image's file name joins
 * the same three parts with "~". The tests write list fixtures before MakeStore, and make another
 * store where they need a fresh start. Images come in through the import at start or
 * ProcessNewFirmwareFile, a lookup picks the newest one that fits a brush, and an update hands its
 * payload to a flasher on a worker.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "firmware_manager_fixture.h"

namespace Ondavi::fwtest {
namespace {

// The arguments come in the order of the values in a seen-devices line.
DeviceInfo Brush(const std::string& serial, const std::string& model, const std::string& sw,
                 const std::string& fw) {
  return DeviceInfo(serial, model, sw, fw);
}

// A start creates missing lists and imports the images that firmware.txt names. Lines beginning
// with a dot and empty lines are skipped, and CRLF line ends are accepted. A name without a
// resource is warned about and stays out of the list, and it does not stop the import of the
// others.
TEST_F(FirmwareStoreTest, FirstStartCreatesEmptyListsAndImportsShippedImages) {
  WriteFile(res_.path() / "firmware.txt",
            ". shipped images\nOVJV3A~1.0~1.0.9\r\n\nMissing~1.0~1.0.1\n.OVJV3A~1.0~2.0\n");
  WriteBytes(res_.path() / "firmware" / "OVJV3A~1.0~1.0.9", ValidImage("OVJV3A", "1.0", Version(1, 0, 9)));

  OVFirmwareManager& store = MakeStore();

  EXPECT_EQ(SeenText(), "");
  EXPECT_EQ(ListText(), "OVJV3A,1.0,1.0.9\n");
  EXPECT_EQ(ReadBytes(ImagePath("OVJV3A~1.0~1.0.9")), ValidImage("OVJV3A", "1.0", Version(1, 0, 9)));
  EXPECT_FALSE(std::filesystem::exists(ImagePath("Missing~1.0~1.0.1")));
  EXPECT_EQ(log_.Count("Resource not found.", LogLevel::Warn), 1);
  EXPECT_EQ(log_.Count("Resource not found. resource=firmware/Missing~1.0~1.0.1.", LogLevel::Warn), 1);
  // No brush has been seen on a first start, so the map has nothing to report, yet a fetch is
  // still wanted.
  EXPECT_TRUE(store.DistinctHW().empty());
  EXPECT_TRUE(store.ShouldFetchFirmware());

  // No list resource at all.
  std::filesystem::remove(res_.path() / "firmware.txt");
  log_.Clear();
  MakeStore();
  EXPECT_EQ(log_.Count("Firmware list resource unavailable.", LogLevel::Warn), 1);
  // Without a list resource the import only warns. The image from the earlier start stays listed,
  // once.
  EXPECT_EQ(ListText(), "OVJV3A,1.0,1.0.9\n");
}

TEST_F(FirmwareStoreTest, ShippedResourceOfTheBuildImportsAndParses) {
  // The import happens while the store is made, so the root has to be changed before MakeStore.
  platform::engine::Resources::SetRoot(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources");
  OVFirmwareManager& store = MakeStore();
  EXPECT_EQ(ListText(), "OVJV3TEST,1.0,1.0.9\n");
  const auto image = store.GetLocalFirmware("OVJV3TEST", "1.0");
  ASSERT_TRUE(image.has_value());
  // 4112 bytes are one whole platform-3 row.
  EXPECT_EQ(image->Data.size(), 4112u);
  // It is what the image writer makes for the test model.
  Bytes payload(4112);
  // The comparison below covers the whole file, so this formula has to stay in step with the
  // shipped image. Values wrap at 256: byte 0 is 3, byte 36 is 255 and byte 37 is 6.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7 + 3);
  EXPECT_EQ(ReadBytes(ImagePath("OVJV3TEST~1.0~1.0.9")),
            FirmwareImageWriter::WriteFor("1.0", "OVJV3TEST", Version(1, 0, 9), payload));
  // The brush has 1.0.5 and the imported image is 1.0.9, so the import alone is enough for an
  // offer.
  EXPECT_TRUE(store.RegisterDevice(Brush("S1", "OVJV3TEST", "1.0", "1.0.5")));
}

// A bad line is dropped by itself and the lines after it still load. "bad line" has one value and
// the A4 line five, so both are logged for their count. The lines with "x.1" and ",,," do have
// four values but no readable revisions, which gives the other message.
TEST_F(FirmwareStoreTest, SeenDevicesFixtureWithBadLines) {
  WriteSeen(
      "A1,OVAV3100,1.0,1.0.5\n"
      "bad line\n"
      "A2 , OVAV3100 , 1.0 , 1.0.7 \r\n"
      "A3,OVAV3100,1.0,x.1\n"
      "A4,OVAV3100,1.1,1.0.2,extra\n"
      "A1,OVAV3100,1.0,1.0.9\n"
      "B1,OndaviAdult,9.7.14,3.3.21\n"
      ",,,\n"
      "A5,OVAV3100,1.1,1.0.1\n");

  OVFirmwareManager& store = MakeStore();

  std::vector<std::string> serials;
  for (const auto& d : store.SeenDevices()) serials.push_back(d.SerialNumber);
  EXPECT_EQ(serials, (std::vector<std::string>{"A1", "A2", "B1", "A5"}));
  EXPECT_EQ(store.SeenDevices()[0].FirmwareRevision,
            Version(1, 0, 5));  // a repeated serial keeps its first entry

  // Per model and software revision, the highest firmware seen (the repeated A1 counts).
  const OVFirmwareManager::DistinctHWMap expected = {
      {"OVAV3100", {{Version(1, 0), Version(1, 0, 9)}, {Version(1, 1), Version(1, 0, 1)}}},
      {"OndaviAdult", {{Version(9, 7, 14), Version(3, 3, 21)}}},
  };
  // Software 1.0 has 1.0.5, 1.0.7 and 1.0.9 to choose from. For 1.1 only A5's 1.0.1 is left,
  // because A4's higher 1.0.2 went with its bad line.
  EXPECT_EQ(store.DistinctHW(), expected);
  EXPECT_EQ(log_.Count("Invalid line, should contain 4 values.", LogLevel::Debug), 2);
  const auto malformed = log_.Events("SeenDevices file is malformated.");
  ASSERT_EQ(malformed.size(), 2u);  // "x.1" and the empty revisions
  EXPECT_EQ(malformed[0].level, LogLevel::Warn);
  EXPECT_EQ(malformed[0].context, R"({"software":"1.0","firmware":"x.1"})");
}

// A line fits when its prefix begins the model number and its software revision is equal; among
// those the highest firmware wins. With equal firmware the earlier line wins, even over a longer
// prefix: OndaviAdult gets the "Ondavi" image although a line with its full name follows. Lines
// that do not parse, "cleared" among them, are passed over.
TEST_F(FirmwareStoreTest, FindLatestLocalFirmwareOverTheListFixture) {
  WriteList(
      "cleared\n"
      "OVAV3,1.0,1.0.9\n"
      "OVAV3,1.0,1.0.10\n"
      "OVAV3 , 1.0 , 1.0.10\n"
      "OVAV3,1.0.0,2.0.0\n"
      "OVAV3,1.0\n"
      "OVAV3,1.0,bad\n"
      "OVJV3,1.1,1.4\r\n"
      "Ondavi,9.7.14,3.4.0\n"
      "OndaviAdult,9.7.14,3.4.0\n");
  OVFirmwareManager& store = MakeStore();
  struct Case {
    const char* hw;
    const char* sw;
    const char* fw;
    const char* fileName;
  };
  const Case cases[] = {
      {"OVAV3100", "1.0", "1.0.10", "OVAV3~1.0~1.0.10"},    // 1.10 above 1.9; the first of two equal ones
      {"OVAV3100", "1.0.0", "2.0.0", "OVAV3~1.0.0~2.0.0"},  // "1.0" and "1.0.0" are different revisions
      {"OVJV3200", "1.1", "1.4", "OVJV3~1.1~1.4"},          // CR of a CRLF line not in the name
      {"OndaviAdult", "9.7.14", "3.4.0", "Ondavi~9.7.14~3.4.0"},
      {"OVAV3100", "1.1", "0.0.0", ""},
      {"OV", "1.0", "0.0.0", ""},  // the prefix must begin the model number, not the other way round
      {"OVAV3100", "not a version", "0.0.0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hw) + " " + c.sw);
    // No match comes back as a zero version with an empty name, even for an unreadable software
    // revision. A caller has to test the name before it opens a file.
    const OVFirmwareFile found = store.FindLatestLocalFirmware(c.hw, c.sw);
    EXPECT_EQ(found.FwVersion.ToString(), c.fw);
    EXPECT_EQ(found.FileName, c.fileName);
  }
  EXPECT_GT(log_.Count("Invalid line, should contain 3 values.", LogLevel::Trace), 0);
  EXPECT_GT(log_.Count("Local firmware found."), 0);
}

// Blanks around a value are trimmed, but a line break within a value refuses the whole line, since
// such a value would split the record when written to a list. The wrong number of values or an
// unreadable revision refuses it too.
TEST(FirmwareListLines, ParsersTrimValuesAndRefuseWhatALineCannotHold) {
  const struct {
    const char* line;
    bool seen;  // read as a "SeenDevices" line
    bool accepted;
  } cases[] = {
      {" A1 , OVAV3100 ,1.0, 1.0.5 ", true, true},
      {"A1,OVAV3100,1.0", true, false},
      {"A1,OVAV3100,1.0,1.0.5,x", true, false},
      {"A1,OVAV3100,1.0,x.1", true, false},
      {"A\\r1,OVAV3100,1.0,1.0.5", true, true},  // a backslash is only a character
      {"A\r1,OVAV3100,1.0,1.0.5", true, false},
      {"A1,OV\nAV,1.0,1.0.5", true, false},
      {" OVAV3 ,1.0 , 1.0.10", false, true},
      {"OVAV3,1.0", false, false},
      {"OVAV3,1.0,bad", false, false},
      {"OV\rAV3,1.0,1.0.10", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.seen) {
      const auto line = OVFirmwareManager::ParseSeenDevicesLine(c.line);
      EXPECT_EQ(line.has_value(), c.accepted);
    } else {
      EXPECT_EQ(OVFirmwareManager::ParseAvailableFirmwareLine(c.line).has_value(), c.accepted);
    }
  }
  const auto seen = OVFirmwareManager::ParseSeenDevicesLine(" A1 , OVAV3100 ,1.0, 1.0.5 ");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->serial, "A1");
  EXPECT_EQ(seen->modelNumber, "OVAV3100");
  // A seen-devices line keeps its software revision as text, while an available-firmware line
  // turns it into a Version. Firmware is a Version in both.
  EXPECT_EQ(seen->software, "1.0");
  EXPECT_EQ(seen->firmwareVersion, Version(1, 0, 5));
  const auto listed = OVFirmwareManager::ParseAvailableFirmwareLine(" OVAV3 ,1.0 , 1.0.10");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->prefix, "OVAV3");
  EXPECT_EQ(listed->software, Version(1, 0));
  EXPECT_EQ(listed->firmware, Version(1, 0, 10));
}

// An offer needs an image that is strictly newer than the brush's firmware and made for exactly
// its software revision. Test firmware skips that comparison and does not even ask for an image,
// as the second OV2017 row shows.
TEST_F(FirmwareStoreTest, RegisterDeviceTable) {
  WriteList("OVAV3,1.0,1.0.7\nOndaviElectric,8.6.17,3.2.10\n");
  OVFirmwareManager& store = MakeStore();
  struct Case {
    const char* model;
    const char* sw;
    const char* fw;
    bool testFirmware;
    bool newer;
  };
  const Case cases[] = {
      {"OVAV3100", "1.0", "1.0.5", false, true},     // lower firmware
      {"OVAV3100", "1.0", "1.0.7", false, false},    // equal: not offered
      {"OVAV3100", "1.0", "1.0.8", false, false},    // higher
      {"OVAV3100", "1.0.0", "1.0.5", false, false},  // no image for "1.0.0"
      {"OndaviElectric", "8.6.17", "3.2.9", false, true},
      {"OV2017", "2.5", "2.1.0", false, false},  // no image at all
      {"OV2017", "2.5", "2.1.0", true, true},    // test firmware: always
      {"OVAV3100", "1.0", "1.0.8", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.fw + (c.testFirmware ? " test" : ""));
    // This setting is shared by the whole program and outlives the test, so it is put back to
    // false after the loop.
    OVSettings::UseTestFirmware = c.testFirmware;
    // The serial is made from the model, so rows with the same model are one brush and each
    // overwrites the values of the one before. The last OVAV3100 row therefore leaves 1.0.8 in the
    // file.
    const DeviceInfo brush = Brush("S-" + std::string(c.model), c.model, c.sw, c.fw);
    // Asking and registering have to agree: registering adds the record but must not change the
    // answer.
    EXPECT_EQ(store.CheckFirmwareBeforeUpdate(brush), c.newer);
    EXPECT_EQ(store.RegisterDevice(brush), c.newer);
  }
  OVSettings::UseTestFirmware = false;
  // Written whole after every registration: first seen first, a brush seen again keeps its
  // place and takes its new values.
  EXPECT_EQ(SeenText(),
            "S-OVAV3100,OVAV3100,1.0,1.0.8\n"
            "S-OndaviElectric,OndaviElectric,8.6.17,3.2.9\n"
            "S-OV2017,OV2017,2.5,2.1.0\n");
  // Seen brushes join the fetch only from the next start.
  EXPECT_TRUE(store.DistinctHW().empty());
  // The new store reads the file written above and finds its three models.
  EXPECT_EQ(MakeStore().DistinctHW().size(), 3u);
}

// Values go into the list without any escaping, so a comma in a serial would be read back as
// further values and a line break as a further brush.
TEST_F(FirmwareStoreTest, RegisterDeviceRefusesValuesThatWouldInjectLines) {
  WriteList("OVAV3,1.0,1.0.7\n");
  OVFirmwareManager& store = MakeStore();
  ASSERT_FALSE(store.RegisterDevice(Brush("S1", "OVAV3100", "1.0", "1.0.7")));
  // Taken after one valid registration, so a refusal that damaged or dropped the existing line
  // would show as well.
  const std::string before = SeenText();
  for (const DeviceInfo& bad : {Brush("S2,OVAV3100,1.0,0.0.1", "OVAV3100", "1.0", "1.0.5"),
                                Brush("S3", "OVAV3100\nX,OVAV3100,1.0,0.1", "1.0", "1.0.5"),
                                Brush("S4\r", "OVAV3100", "1.0", "1.0.5")}) {
    // Not recorded, but still told about its firmware.
    EXPECT_TRUE(store.RegisterDevice(bad));
  }
  EXPECT_EQ(SeenText(), before);
  EXPECT_EQ(store.SeenDevices().size(), 1u);
  EXPECT_EQ(log_.Count("Device not recorded, its identity holds a list separator.", LogLevel::Warn), 3);
}

// The name is judged before the image: the first eight cases are refused although their data is
// good, and the last four get as far as the parser. Of those four, only the image with the changed
// payload fails on its checksum.
TEST_F(FirmwareStoreTest, ProcessNewFirmwareFileRefusesBadNamesAndBrokenImages) {
  OVFirmwareManager& store = MakeStore();
  const Bytes good = ValidImage("OVAV3", "1.0", Version(1, 0, 9));
  Bytes badChecksum = good;
  // Flips one bit of the payload. The sum moves by one while tag and length stay right, so only
  // the checksum can refuse this image.
  badChecksum.back() ^= 0x01;
  struct Case {
    std::string name;
    Bytes data;
  };
  const std::vector<Case> cases = {
      {"OVAV3~1.0", good},            // two parts
      {"OVAV3~1.0~1.0.9~x", good},    // four parts
      {"OVAV3,1.0~1.0~1.0.9", good},  // a "," would split the list line
      {"OVAV3\n~1.0~1.0.9", good},    // a line break would add a line
      {"OVAV3~1.0~1.0.9\r", good},
      {"../OVAV3~1.0~1.0.9", good},      // not a plain file name
      {"OVAV3~one~1.0.9", good},         // revisions must be versions
      {"~1.0~1.0.9", good},              // an empty prefix would match every brush
      {"OVAV3~1.0~1.0.9", badChecksum},  // the image does not parse
      {"OVAV3~1.0~1.0.9", {}},
      {"OVJV3~1.0~1.0.9", good},    // platform-3 tag of another model
      {"OVAV3~2.5.0~1.0.9", good},  // a software revision with no layout
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.ProcessNewFirmwareFile(c.name, c.data);
  }
  EXPECT_EQ(ListText(), "");
  EXPECT_EQ(store.AvailableFirmwareText(), "");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(FirmwareDir()))
    files.push_back(e.path().filename());
  // directory_iterator has no fixed order, so the names are sorted before the comparison.
  std::sort(files.begin(), files.end());
  // Just the two lists are there: a refused image leaves no file in the directory.
  EXPECT_EQ(files, (std::vector<std::string>{"AvailableFirmware.dat", "SeenDevices.dat"}));
  EXPECT_EQ(log_.Count("Firmware file name not accepted.", LogLevel::Warn), 8);
  EXPECT_EQ(log_.Count("Firmware image refused, it does not parse.", LogLevel::Warn), 4);
  EXPECT_EQ(log_.Count("Invalid checksum.", LogLevel::Error), 1);
}

TEST_F(FirmwareStoreTest, ProcessNewFirmwareFileStoresOnceAndRestoresAMissingOrEmptyFile) {
  OVFirmwareManager& store = MakeStore();
  const std::string name = "OVAV3~1.0~1.0.9";
  const Bytes first = ValidImage("OVAV3", "1.0", Version(1, 0, 9), 1);
  // Same name and version as the first image but other content, so the bytes on disk tell which
  // call wrote them.
  const Bytes second = ValidImage("OVAV3", "1.0", Version(1, 0, 9), 2);

  store.ProcessNewFirmwareFile(name, first);
  EXPECT_EQ(ListText(), "OVAV3,1.0,1.0.9\n");
  EXPECT_EQ(ReadBytes(ImagePath(name)), first);

  // Listed and present: neither written nor listed again.
  store.ProcessNewFirmwareFile(name, second);
  EXPECT_EQ(ReadBytes(ImagePath(name)), first);
  EXPECT_EQ(ListText(), "OVAV3,1.0,1.0.9\n");

  // Listed but its file is empty or gone: written again, listed once.
  for (bool remove : {false, true}) {
    if (remove) {
      std::filesystem::remove(ImagePath(name));
    } else {
      WriteFile(ImagePath(name), "");
    }
    store.ProcessNewFirmwareFile(name, second);
    EXPECT_EQ(ReadBytes(ImagePath(name)), second);
    EXPECT_EQ(ListText(), "OVAV3,1.0,1.0.9\n");
    // Once repaired, the file counts as present again, so the other image offered under the same
    // name is not taken.
    store.ProcessNewFirmwareFile(name, first);
    EXPECT_EQ(ReadBytes(ImagePath(name)), second);
  }

  // A listed line that merely contains the new line belongs to another image.
  WriteList("XOVAV3,1.0,1.0.9\n");
  // The list was replaced on disk, so a new store starts from it. A plain text search for
  // "OVAV3,1.0,1.0.9" would find it inside the X line and leave the image unlisted; lines have to
  // be compared whole.
  MakeStore().ProcessNewFirmwareFile(name, first);
  EXPECT_EQ(ListText(), "XOVAV3,1.0,1.0.9\nOVAV3,1.0,1.0.9\n");
}

TEST_F(FirmwareStoreTest, GetLocalFirmwareNeverCreatesAMissingImage) {
  WriteList("OVAV3,1.0,1.0.9\nOV2017,2.5,2.2.0\n");
  WriteFile(ImagePath("OV2017~2.5~2.2.0"), "");
  OVFirmwareManager& store = MakeStore();

  // This image is listed without a file, and the 2.5 one below is listed with an empty file.
  // Neither counts as an image, but a list entry alone must not block a later delivery.
  EXPECT_FALSE(store.GetLocalFirmware("OVAV3100", "1.0").has_value());
  EXPECT_FALSE(std::filesystem::exists(ImagePath("OVAV3~1.0~1.0.9")));
  EXPECT_FALSE(store.GetLocalFirmware("OV2017", "2.5").has_value());
  EXPECT_FALSE(store.GetLocalFirmware("OV2017", "2.5.0").has_value());
  // The warning stands for a list without a match. The other two lookups did find a line and
  // failed on its file, which this message does not cover.
  EXPECT_EQ(log_.Count("Local firmware unavailable.", LogLevel::Warn), 1);  // only for 2.5.0

  // So the image can still arrive and be used.
  store.ProcessNewFirmwareFile("OVAV3~1.0~1.0.9", ValidImage("OVAV3", "1.0", Version(1, 0, 9)));
  // Both lines were there before the delivery, so only the file is new.
  EXPECT_EQ(ListText(), "OVAV3,1.0,1.0.9\nOV2017,2.5,2.2.0\n");
  const auto image = store.GetLocalFirmware("OVAV3100", "1.0");
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->Data.size(), 4112u);
}

// Deletion follows the list, so a file that is not listed survives. The "bad" line in the middle
// is skipped and the image listed after it is still deleted.
TEST_F(FirmwareStoreTest, RemoveAllLocalFirmwareDeletesListedImages) {
  WriteList("OVAV3,1.0,1.0.9\nbad\nOV2017,2.5,2.2.0\n");
  Preload("OVAV3", "1.0", "1.0.9");
  Preload("OV2017", "2.5", "2.2.0");
  WriteFile(FirmwareDir() / "Other.bin", "keep");
  OVFirmwareManager& store = MakeStore();

  store.RemoveAllLocalFirmware();
  // The marker has one value where a list line needs three, so lookups ignore it. Later images are
  // added behind it and it stays in place.
  EXPECT_EQ(ListText(), "cleared\n");
  EXPECT_FALSE(std::filesystem::exists(ImagePath("OVAV3~1.0~1.0.9")));
  EXPECT_FALSE(std::filesystem::exists(ImagePath("OV2017~2.5~2.2.0")));
  EXPECT_TRUE(std::filesystem::exists(FirmwareDir() / "Other.bin"));
  EXPECT_FALSE(store.RegisterDevice(Brush("S", "OVAV3100", "1.0", "1.0.1")));

  store.ProcessNewFirmwareFile("OVAV3~1.0~1.0.9", ValidImage("OVAV3", "1.0", Version(1, 0, 9)));
  EXPECT_EQ(ListText(), "cleared\nOVAV3,1.0,1.0.9\n");
  EXPECT_TRUE(store.CheckFirmwareBeforeUpdate(Brush("S", "OVAV3100", "1.0", "1.0.1")));
}

// Returns a fixed result and records what it was given. The strings and the size are plain members
// written on the worker, so a test may read them only once the task has ended.
class FakeFlasher : public IOVBootloaderFlasher {
 public:
  explicit FakeFlasher(bool result) : result_(result) {}
  // Records the payload's size instead of its bytes, and leaves the stop token unused because it
  // returns at once.
  bool LoadFirmware(const std::string& modelNum, const std::string& sw, const OVFirmwareFile& firmware,
                    std::stop_token) override {
    calls++;
    model = modelNum;
    software = sw;
    size = firmware.Data.size();
    return result_;
  }
  std::atomic<int> calls{0};
  std::string model, software;
  std::size_t size = 0;

 private:
  bool result_;
};

// A flasher that returns false, a missing flasher and a missing image all end in the same reported
// failure. The address and the reconnect flag come back through the callback as they were passed
// in, whatever the outcome.
TEST_F(FirmwareStoreTest, StartFirmwareUpdateReportsTheOutcomeOnItsWorker) {
  WriteList("OVAV3,1.0,1.0.9\n");
  Preload("OVAV3", "1.0", "1.0.9");
  OVFirmwareManager& store = MakeStore();
  struct Case {
    const char* model;
    bool flasherResult;
    bool withFlasher;
    bool success;
  };
  const Case cases[] = {
      {"OVAV3100", true, true, true},
      {"OVAV3100", false, true, false},
      {"OVAV3100", true, false, false},  // no bootloader service
      {"OV2017", true, true, false},     // no image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.flasherResult ? " ok" : " fails"));
    log_.Clear();
    // Each case gets its own flasher, so the call count starts at 0.
    auto flasher = std::make_shared<FakeFlasher>(c.flasherResult);
    // The callback fills result on the worker and the test thread reads it, so both hold m while
    // they touch it.
    std::mutex m;
    std::optional<std::tuple<std::string, bool, bool>> result;
    platform::TaskHandle task = store.StartFirmwareUpdate(
        "AA:BB", Brush("S", c.model, "1.0", "1.0.1"), c.withFlasher ? flasher : nullptr,
        [&](const std::string& address, bool success, bool autoReconnect) {
          std::lock_guard g(m);
          result.emplace(address, success, autoReconnect);
        },
        true);
    // The callback refers to m and result, locals of this loop pass, so the task has to be over
    // before the pass ends. It is also what makes the flasher's plain members readable below.
    ASSERT_TRUE(testing_support::Eventually([&] { return task.HasEnded(); }));
    std::lock_guard g(m);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::make_tuple(std::string("AA:BB"), c.success, true));
    // Each case logs exactly one of the two messages, so success and failure can never both be
    // reported.
    EXPECT_EQ(log_.Count("Firmware update successful.", LogLevel::Info), c.success ? 1 : 0);
    EXPECT_EQ(log_.Count("Firmware update failed.", LogLevel::Error), c.success ? 0 : 1);
    if (c.success) {
      // The flasher gets the brush's full model number, not the prefix OVAV3 under which the image
      // is listed. The size is that of the payload, 4112, without the 28-byte header.
      EXPECT_EQ(flasher->model, "OVAV3100");
      EXPECT_EQ(flasher->software, "1.0");
      EXPECT_EQ(flasher->size, 4112u);
      EXPECT_EQ(log_.Events("Firmware update successful.")[0].context, R"({"duration":0})");
    }
    if (std::string(c.model) == "OV2017") {
      // Without an image the update fails before the flasher is called, although one was supplied.
      EXPECT_EQ(flasher->calls, 0);
    }
  }
}

}  // namespace
}  // namespace Ondavi::fwtest
