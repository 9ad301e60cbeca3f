// The firmware fetch against the local device-data backend, over real HTTP.

#include <gtest/gtest.h>

#include "device/backend/backend_fixture.h"
#include "device/firmware/ov_firmware_image.h"
#include "device/firmware/ov_firmware_manager.h"

namespace {

using Ondavi::OVFirmwareManager;
using Ondavi::Version;

// Runs one firmware fetch from start to finish against a local HTTP server. The test writes the
// list of seen devices, gives the server one good image, one damaged image and one with a harmful
// file name, then logs in and lets a store fetch. It then checks three things: the requests sent,
// the files left in the Firmware folder, and which devices the store offers an update to.
class FirmwareBackendTest : public backendtest::BackendTest {
 protected:
  std::string ReadFirmwareFile(const std::string& name) const {
    std::ifstream in(data_.path() / "Firmware" / name, std::ios::binary);
    // A file that is missing or cannot be opened reads as an empty string, so a failed comparison
    // may mean that nothing was written.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(FirmwareBackendTest, FetchStoresTheNewerImagesTheBackendSends) {
  WriteText(data_.path() / "Firmware" / "SeenDevices.dat",
            "A1,OVAV3100,1.0,1.0.5\nB1,OV2017,2.5,2.1.0\nC1,OndaviAdult,9.7.14,3.3.21\n");
  const std::vector<std::uint8_t> image = Ondavi::FirmwareImageWriter::WriteFor(
      "1.0", "OVAV3100", Version(1, 0, 9), std::vector<std::uint8_t>(4112, 5));
  std::vector<std::uint8_t> corrupt = Ondavi::FirmwareImageWriter::WriteFor(
      "2.5", "OV2017", Version(2, 2, 0), std::vector<std::uint8_t>(131, 5));
  // Inverting one byte keeps the length, so the size alone cannot give the damage away.
  corrupt[40] ^= 0xFF;
  server_->AddFirmware({"OVAV3100", "1.0", "1.0.9", "OVAV3100~1.0~1.0.9", image, std::nullopt, false});
  server_->AddFirmware({"OV2017", "2.5", "2.2.0", "OV2017~2.5~2.2.0", corrupt, std::nullopt, false});
  // A name that would add a line to the list.
  server_->AddFirmware(
      {"OndaviAdult", "9.7.14", "3.4.0", "x", image, "attachment; filename=Ondavi,1~9.7.14~3.4.0", false});

  StartAndLogIn();
  Ondavi::OVCore::Backend = backend_;
  OVFirmwareManager::Options options;
  options.clock = clock_;
  OVFirmwareManager store(options);
  store.FetchFirmwareUpdates();
  const platform::TaskHandle task = store.FetchTask();
  ASSERT_TRUE(RunUntil([&] { return task.HasEnded(); }));

  const auto requests = server_->Requests("firmware");
  ASSERT_EQ(requests.size(), 3u);
  std::vector<std::string> sent;
  // Nothing is stored yet, so each request carries the firmware version from the seen list, in the
  // order of its lines.
  for (const auto& r : requests) sent.push_back(r.Query("hw") + "|" + r.Query("sw") + "|" + r.Query("fw"));
  EXPECT_EQ(sent, (std::vector<std::string>{"OVAV3100|1.0|1.0.5", "OV2017|2.5|2.1.0",
                                            "OndaviAdult|9.7.14|3.3.21"}));

  EXPECT_EQ(ReadFirmwareFile("AvailableFirmware.dat"), "OVAV3100,1.0,1.0.9\n");
  const std::string stored = ReadFirmwareFile("OVAV3100~1.0~1.0.9.bin");
  EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.end()), image);
  EXPECT_FALSE(std::filesystem::exists(data_.path() / "Firmware" / "OV2017~2.5~2.2.0.bin"));
  // A1 runs 1.0.5 and 1.0.9 is now stored, so an update is on offer. B1 gets none because its
  // 2.2.0 image was turned down.
  EXPECT_TRUE(store.RegisterDevice(Ondavi::DeviceInfo("A1", "OVAV3100", "1.0", "1.0.5")));
  EXPECT_FALSE(store.RegisterDevice(Ondavi::DeviceInfo("B1", "OV2017", "2.5", "2.1.0")));
  EXPECT_FALSE(store.ShouldFetchFirmware());
}

}  // namespace
