// The firmware update driven from the connection screen on the real device layer: a virtual
// brush one revision behind the image that the local device-data backend serves, its
// bootloader of each protocol family, taps on the update popup as a user makes them, and what
// the popup then shows. Faults of the virtual bootloader and the battery show the failure and
// recovery roads.

#include <algorithm>
#include <optional>

#include "connection_fixture.h"
#include "app/screens/quiz_controller.h"
#include "app/screens/upgrade_popup.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_version.h"
#include "device/firmware/ov_firmware_image.h"
#include "device/firmware/ov_firmware_manager.h"
#include "device/link/ov_device_manager.h"
#include "device/link/ov_service_device_info.h"
#include "platform/engine/engine.h"
#include "sim/brush/bootloader_common.h"
#include "sim/brush/brush_model.h"

namespace screenstest {
namespace {

using Ondavi::BootloaderProtocol;
using Ondavi::FirmwareUpdateStatus;
using Ondavi::Version;
using Phase = app::OVConnectUI::updatePhase;
using Shown = app::UpgradePopup::PopupState;

class FirmwareUpdateTest : public ConnectionTest {
 protected:
  void TearDown() override {
    app::Chronos::Reset();
    ConnectionTest::TearDown();
  }

  // A brush one minor revision behind the image on the local device-data backend, its
  // bootloader attached, known to the phone from an earlier connection and asleep until the
  // firmware store has the image. `battery`: the battery byte of its sensor packets.
  void PrepareBrush(DeviceModel model, std::optional<std::uint8_t> battery = {}) {
    const std::string software = sim::ProfileOf(model).software_revision;
    const auto layout = Ondavi::ChooseFirmwareLayout(software);
    protocol = layout.protocol;
    brush = world->AddBrush(model, Looping({Segment(5, false, battery)}), "OVFW0001");
    bootloader = sim::AttachBootloader(brush, world->world.clock);
    ASSERT_TRUE(bootloader);
    const std::string modelNumber = brush->DeviceInfoText(sim::DeviceInfoField::ModelNumber);
    const Version old = Version::ParseOrZero(brush->DeviceInfoText(sim::DeviceInfoField::FirmwareRevision));
    newer = Version(old.Major(), old.Minor() + 1, 0);
    rows = protocol == BootloaderProtocol::RequestNumbered ? 3 : 8;
    payload.resize(static_cast<std::size_t>(rows * layout.rowSize));
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 13 + 5);
    bootloader->ExpectFirmware({newer.ToString(), Ondavi::FirmwarePayloadChecksum(payload), payload.size()});

    // The app names software revisions as it reads them ("1.0.0" reads as "1.0" on platform 3).
    const std::string appSoftware =
        Version::ParseOrZero(Ondavi::OVServiceDeviceInfo::CorrectSoftwareRevision(modelNumber, software)).ToString();
    sim::FirmwareImage image;
    image.hw = modelNumber;
    image.sw = appSoftware;
    image.version = newer.ToString();
    image.fileName = modelNumber + "~" + appSoftware + "~" + image.version;
    image.bytes = Ondavi::FirmwareImageWriter::WriteFor(software, modelNumber, newer, payload);
    world->deviceData->AddFirmware(image);
    listed = modelNumber + "," + appSoftware + "," + image.version;
    Ondavi::OVLocalStore::Open(std::string(Ondavi::OVFirmwareManager::localFirmwareDirectory),
                               std::string(Ondavi::OVFirmwareManager::SeenDevicesFilename), true, false)
        ->Save("OVFW0001," + modelNumber + "," + appSoftware + "," + old.ToString() + "\n");
    brush->SetAdvertising(false);
  }

  std::shared_ptr<Ondavi::OVFirmwareManager> Store() {
    auto manager = Ondavi::OVCore::DeviceManager;
    return manager ? std::dynamic_pointer_cast<Ondavi::OVFirmwareManager>(manager->FirmwareManager) : nullptr;
  }

  // The app starts and the store fetches the image while the log-in page shows (the radio
  // rests once the first scan has found nothing); then the menu with the screen comes, the
  // brush wakes up and the user taps connect.
  void StartAndFetch() {
    Ondavi::OVCore::AppID = "TEST";
    Ondavi::OVCore::Initialise();
    ASSERT_TRUE(RunUntil(
        [&] {
          auto store = Store();
          return store && store->AvailableFirmwareText().find(listed) != std::string::npos;
        },
        120));
    platform::engine::GameObject* host = platform::engine::GameObject::Create("MenuHost");
    menu = host->AddComponent<MenuCounter>();
    app::ConnectionScreenScene scene;
    scene.menuLogic = host;
    ui = app::CreateConnectionScreen(scene);
    Run(0.05);
    ASSERT_NE(buttons(), nullptr);
    brush->SetAdvertising(true);
    TapConnect();
  }

  // ... and the brush is Ready, offered the update.
  void ToOffer() {
    StartAndFetch();
    ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready; }, 60)) << Ondavi::EnumName(State());
    readyAt = platform::engine::Time::GameTime();
    ASSERT_TRUE(RunUntil(
        [&] {
          Note();
          return ShownState() != Shown::NONE;
        },
        5));
  }

  app::UpgradePopup* popup() { return ui->ovUpdatePopup.Get(); }
  Shown ShownState() { return ui->UpdatePopupShown() ? popup()->currentState : Shown::NONE; }
  Phase phase() { return ui->updateState; }
  FirmwareUpdateStatus Update() { return input().GetFirmwareUpdateStatus(1); }
  bool Confirm() { return popup()->confirmButton->Click(); }
  bool Cancel() { return popup()->cancelButton->Click(); }
  bool NewFirmwareRuns() {
    auto info = input().GetDeviceInfo(1);
    return State() == ConnectionState::Ready && info && info->FirmwareRevision == newer;
  }
  // Runs until the popup shows `wanted`, noting what it showed on the way and the alerts.
  bool RunUntilShown(Shown wanted, double seconds) {
    return RunUntil(
        [&] {
          Note();
          return ShownState() == wanted;
        },
        seconds);
  }
  void Note() {
    alertSeen = alertSeen || AlertShown();
    if (State() != lastState) {
      lastState = State();
      road += Ondavi::EnumName(lastState) + " ";
    }
    const Shown s = ShownState();
    if (s != Shown::NONE && (seen.empty() || seen.back() != s)) seen.push_back(s);
    if (ShownState() == Shown::INPROGRESS && popup()->updateProgress > lastProgress) {
      lastProgress = popup()->updateProgress;
      lastStepAt = platform::engine::Time::GameTime();
      if (lastProgress > 0 && lastProgress < 1) midwayText = popup()->PopupText->GetText();
    }
  }
  int RowCode() const {
    switch (protocol) {
      case BootloaderProtocol::Serial:
        return 0x39;
      case BootloaderProtocol::Opcode:
        return 0xF3;
      default:
        return 0xF4;
    }
  }

  std::shared_ptr<sim::VirtualBrush> brush;
  std::shared_ptr<sim::VirtualBootloader> bootloader;
  BootloaderProtocol protocol = BootloaderProtocol::None;
  Version newer;
  int rows = 0;
  std::vector<std::uint8_t> payload;
  std::string listed;
  double readyAt = 0;
  bool alertSeen = false;
  std::vector<Shown> seen;
  float lastProgress = 0;
  double lastStepAt = 0;
  std::string midwayText;
  ConnectionState lastState = ConnectionState::None;
  std::string road;  // the states seen, in order
};

class FirmwareRoad : public FirmwareUpdateTest, public ::testing::WithParamInterface<DeviceModel> {};

TEST_P(FirmwareRoad, OfferedFlashedAndBackWithTheNewRevision) {
  PrepareBrush(GetParam());
  ToOffer();
  EXPECT_EQ(ShownState(), Shown::UPGRADEAVAILABLE);
  EXPECT_GE(platform::engine::Time::GameTime() - readyAt, 1.9);
  EXPECT_EQ(phase(), Phase::AVAILABLE);
  EXPECT_EQ(Update(), FirmwareUpdateStatus::Available);
  EXPECT_TRUE(ui->popupActive);
  Run(0.05);
  EXPECT_FALSE(ui->allowEtbAutoStart);
  EXPECT_TRUE(popup()->cancelButton->gameObject()->ActiveSelf());

  ASSERT_TRUE(Confirm());
  EXPECT_EQ(ShownState(), Shown::INPROGRESS);
  EXPECT_EQ(phase(), Phase::READY);
  ASSERT_TRUE(RunUntil([&] { return phase() == Phase::REBOOT; }, 2));
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), platform::engine::Screen::kNeverSleep);
  ASSERT_TRUE(RunUntil(
      [&] {
        Note();
        return phase() == Phase::UPDATING;
      },
      60))
      << road;
  EXPECT_EQ(State(), ConnectionState::Bootloader);

  ASSERT_TRUE(RunUntilShown(Shown::COMPLETE, 600)) << Ondavi::EnumName(State()) << " " << Ondavi::EnumName(Update());
  EXPECT_EQ(phase(), Phase::COMPLETE);
  EXPECT_EQ(seen, (std::vector<Shown>{Shown::UPGRADEAVAILABLE, Shown::INPROGRESS, Shown::COMPLETE}));
  EXPECT_GT(lastProgress, 0.0f);
  EXPECT_NE(midwayText.find("_Text_MenuMessage_FirmwareUpdate_RemainingTime"), std::string::npos) << midwayText;
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), platform::engine::Screen::kNeverSleep);
  // The quiz waited behind its small panel; the completion shows the popup's button.
  ASSERT_NE(popup()->quizGame.Get(), nullptr);
  EXPECT_TRUE(popup()->mainPanel->ActiveSelf());
  EXPECT_TRUE(popup()->confirmButton->gameObject()->ActiveInHierarchy());
  EXPECT_EQ(popup()->PopupText->GetText(), "_Text_MenuMessage_FirmwareUpdate_Complete");

  road += "| ";
  ASSERT_TRUE(Confirm());
  EXPECT_FALSE(ui->UpdatePopupShown());
  EXPECT_EQ(phase(), Phase::NONE);
  ASSERT_TRUE(RunUntil(
      [&] {
        Note();
        return NewFirmwareRuns();
      },
      120))
      << Ondavi::EnumName(State());
  Run(5);
  Note();
  EXPECT_FALSE(ui->UpdatePopupShown()) << road << " shown " << static_cast<int>(ShownState()) << " seen " << seen.size();
  EXPECT_EQ(phase(), Phase::NONE);
  EXPECT_TRUE(ui->firmwareUpdateChecked);
  EXPECT_FALSE(ui->isNewFirmwareAvailable);
  EXPECT_EQ(bootloader->FlashedImage(), payload);
  EXPECT_FALSE(alertSeen) << AlertText();
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), shell->screenTimeout);
}

INSTANTIATE_TEST_SUITE_P(Protocols, FirmwareRoad,
                         ::testing::Values(DeviceModel::OrbitPro, DeviceModel::Gen2017, DeviceModel::Pulsar),
                         [](const auto& info) { return Ondavi::EnumName(info.param); });

// The link drops at a row in the first attempt. The screen sees it only through the stall
// (a quarter of the target time without a step); confirming scans for the brush, which is
// found in its bootloader and flashed at once; confirming that shows the progress.
struct RecoveryCase {
  DeviceModel model;
  int targetSeconds;
  double stallSeconds;
};
class FirmwareRecovery : public FirmwareUpdateTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(FirmwareRecovery, StalledFlashFailsThenTheBrushInItsBootloaderIsFlashedAgain) {
  app::Chronos::SetPlayTime(GetParam().targetSeconds);
  PrepareBrush(GetParam().model);
  ToOffer();
  bootloader->InjectFault({sim::BootloaderFaultKind::DropLink, RowCode(), /*after=*/1, /*times=*/1});
  ASSERT_TRUE(Confirm());
  ASSERT_TRUE(RunUntilShown(Shown::FAILED, 300)) << road;
  EXPECT_EQ(phase(), Phase::FAILED);
  EXPECT_GT(lastProgress, 0.0f);
  EXPECT_LT(lastProgress, 1.0f);
  EXPECT_NEAR(platform::engine::Time::GameTime() - lastStepAt, GetParam().stallSeconds, 0.5);
  EXPECT_EQ(seen, (std::vector<Shown>{Shown::UPGRADEAVAILABLE, Shown::INPROGRESS, Shown::FAILED}));
  EXPECT_TRUE(popup()->confirmButton->gameObject()->ActiveSelf());
  EXPECT_FALSE(popup()->cancelButton->gameObject()->ActiveSelf());
  EXPECT_TRUE(brush->InBootloader());

  ASSERT_TRUE(Confirm());
  EXPECT_FALSE(ui->UpdatePopupShown());
  EXPECT_FALSE(popup()->failed);
  EXPECT_EQ(phase(), Phase::NONE);
  ASSERT_TRUE(RunUntilShown(Shown::RETRY, 120)) << road;
  EXPECT_EQ(phase(), Phase::AVAILABLE);
  EXPECT_EQ(State(), ConnectionState::Bootloader);
  // Flashing has started without a tap.
  ASSERT_TRUE(RunUntil([&] { return Update() == FirmwareUpdateStatus::Updating; }, 5)) << Ondavi::EnumName(Update());
  ASSERT_TRUE(Confirm());
  EXPECT_EQ(ShownState(), Shown::INPROGRESS);
  EXPECT_EQ(phase(), Phase::UPDATING);
  lastProgress = 0;
  ASSERT_TRUE(RunUntilShown(Shown::COMPLETE, 300)) << road;
  ASSERT_TRUE(Confirm());
  ASSERT_TRUE(RunUntil([&] { return NewFirmwareRuns(); }, 120)) << road;
  Run(5);
  EXPECT_FALSE(ui->UpdatePopupShown());
  EXPECT_EQ(bootloader->FlashedImage(), payload);
}

INSTANTIATE_TEST_SUITE_P(TargetTimes, FirmwareRecovery,
                         ::testing::Values(RecoveryCase{DeviceModel::OrbitPro, 120, 30},
                                           RecoveryCase{DeviceModel::Pulsar, 180, 45}));

// The last row (or the check of the serial bootloader) refused each time it is sent, after the
// progress has reached its end: the popup shows the failure, never the completion.
struct RefusalCase {
  const char* name;
  DeviceModel model;
  int code;
  bool lastRow;  // the fault lets the rows before the last one through
};
class FirmwareRefusal : public FirmwareUpdateTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FirmwareRefusal, ShowsFailedNeverComplete) {
  PrepareBrush(GetParam().model);
  ToOffer();
  bootloader->InjectFault(
      {sim::BootloaderFaultKind::ErrorStatus, GetParam().code, GetParam().lastRow ? rows - 1 : 0, /*times=*/-1});
  ASSERT_TRUE(Confirm());
  ASSERT_TRUE(RunUntil(
      [&] {
        Note();
        return ShownState() == Shown::FAILED || ShownState() == Shown::COMPLETE;
      },
      300))
      << road;
  EXPECT_EQ(ShownState(), Shown::FAILED) << road;
  RunUntil([&] {
    Note();
    return false;
  }, 20);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), Shown::COMPLETE), 0) << road;
  EXPECT_EQ(phase(), Phase::FAILED);
  EXPECT_FLOAT_EQ(lastProgress, 1.0f);  // the bar had reached its end
  EXPECT_EQ(bootloader->ApplicationStarts(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    LastSteps, FirmwareRefusal,
    ::testing::Values(RefusalCase{"OpcodeLastRow", DeviceModel::Pulsar, 0xF3, true},
                      RefusalCase{"RequestNumberedLastRow", DeviceModel::OrbitPro, 0xF4, true},
                      RefusalCase{"SerialVerify", DeviceModel::Gen2017, 0x31, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a Low battery holds the update back; a Critical one is offered it.
struct BatteryCase {
  const char* name;
  std::uint8_t battery;
  Ondavi::BatteryLevel level;
  Shown shown;
};
class FirmwareBattery : public FirmwareUpdateTest, public ::testing::WithParamInterface<BatteryCase> {};

TEST_P(FirmwareBattery, OfferByBatteryLevel) {
  PrepareBrush(DeviceModel::OrbitPro, GetParam().battery);
  ToOffer();
  EXPECT_EQ(input().GetBatteryLevel(1), GetParam().level);
  EXPECT_EQ(ShownState(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, FirmwareBattery,
    ::testing::Values(BatteryCase{"Low", 110, Ondavi::BatteryLevel::Low, Shown::LOWBATTERY},
                      BatteryCase{"Critical", 100, Ondavi::BatteryLevel::Critical, Shown::UPGRADEAVAILABLE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirmwareUpdateTest, LowBatteryButtonDisconnects) {
  PrepareBrush(DeviceModel::OrbitPro, /*battery=*/110);
  ToOffer();
  ASSERT_EQ(ShownState(), Shown::LOWBATTERY);
  EXPECT_EQ(popup()->PopupText->GetText(),
            "_Text_MenuMessage_FirmwareUpdate_LowBattery_1" + app::UpgradePopup::Separator +
                "_Text_MenuMessage_FirmwareUpdate_LowBattery_2");
  EXPECT_FALSE(popup()->cancelButton->gameObject()->ActiveSelf());
  ASSERT_TRUE(Confirm());
  EXPECT_FALSE(ui->UpdatePopupShown());
  EXPECT_EQ(phase(), Phase::AVAILABLE);  // until the brush is Disconnected
  ASSERT_TRUE(RunUntil([&] { return phase() == Phase::NONE; }, 10));
  EXPECT_EQ(State(), ConnectionState::Disconnected);
  EXPECT_FALSE(brush->InBootloader());
}

TEST_F(FirmwareUpdateTest, CancelDisconnectsAndTheNextConnectionOffersAgain) {
  PrepareBrush(DeviceModel::Gen2017);
  ToOffer();
  ASSERT_TRUE(Cancel());
  EXPECT_FALSE(ui->UpdatePopupShown());
  ASSERT_TRUE(RunUntil([&] { return phase() == Phase::NONE; }, 10));
  EXPECT_EQ(State(), ConnectionState::Disconnected);
  seen.clear();
  TapConnect();
  ASSERT_TRUE(RunUntilShown(Shown::UPGRADEAVAILABLE, 60)) << road;
}

TEST_F(FirmwareUpdateTest, LeavingReadyWithinTheTwoSecondsShowsNothing) {
  PrepareBrush(DeviceModel::Pulsar);
  StartAndFetch();
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready; }, 60));
  Run(0.5);
  EXPECT_EQ(phase(), Phase::AVAILABLE);
  TapConnect();  // the disconnect button
  Run(3);
  EXPECT_FALSE(ui->UpdatePopupShown());
  EXPECT_EQ(phase(), Phase::NONE);
}

// A brush switched on in its bootloader (its last update did not finish) is flashed without
// a question.
TEST_F(FirmwareUpdateTest, BrushFoundInItsBootloaderIsFlashedAtOnce) {
  PrepareBrush(DeviceModel::OrbitPro);
  brush->EnterBootloader();
  StartAndFetch();
  ASSERT_TRUE(RunUntilShown(Shown::RETRY, 60)) << road;
  EXPECT_EQ(phase(), Phase::AVAILABLE);
  ASSERT_TRUE(RunUntil([&] { return Update() == FirmwareUpdateStatus::Updating; }, 5)) << Ondavi::EnumName(Update());
  ASSERT_TRUE(Confirm());
  EXPECT_EQ(ShownState(), Shown::INPROGRESS);
  ASSERT_TRUE(RunUntilShown(Shown::COMPLETE, 300)) << road;
  ASSERT_TRUE(Confirm());
  ASSERT_TRUE(RunUntil([&] { return NewFirmwareRuns(); }, 120)) << road;
  EXPECT_FALSE(alertSeen) << AlertText();
}

struct NoOfferCase {
  const char* name;
  int language;
  bool singlePlayer;
};
class FirmwareNoOffer : public FirmwareUpdateTest, public ::testing::WithParamInterface<NoOfferCase> {};

TEST_P(FirmwareNoOffer, NothingOffered) {
  shell->language = GetParam().language;
  shell->singlePlayer = GetParam().singlePlayer;
  PrepareBrush(DeviceModel::Pulsar);
  StartAndFetch();
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready; }, 60));
  Run(5);
  EXPECT_FALSE(ui->UpdatePopupShown());
  EXPECT_EQ(phase(), Phase::NONE);
}

INSTANTIATE_TEST_SUITE_P(Conditions, FirmwareNoOffer,
                         ::testing::Values(NoOfferCase{"Russian", 4, true}, NoOfferCase{"TwoPlayers", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace screenstest
