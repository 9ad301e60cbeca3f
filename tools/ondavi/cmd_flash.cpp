// ondavi flash: the road of a firmware update on a virtual brush through the whole device
// layer. The brush runs an older firmware revision and has been seen by this phone before;
// the local device-data backend serves a newer image. The firmware store fetches it once the
// backend client has logged in, the brush wakes up and connects, is offered the update at
// Ready, restarts into its bootloader, reconnects in Bootloader, is flashed (progress bar on
// stderr) and comes back with the new revision. With --fail-at a fault hits one step of the
// virtual bootloader during the first attempt; the road then shows the recovery: the brush
// stays in its bootloader and the next attempt flashes it.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "device/core/ov_core.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_version.h"
#include "device/firmware/ov_firmware_image.h"
#include "device/firmware/ov_firmware_manager.h"
#include "device/link/ov_device_manager.h"
#include "device/link/ov_service_device_info.h"
#include "device/sensing/ov_device_layer.h"
#include "device/sensing/ov_input.h"
#include "platform/android/android_bridge.h"
#include "platform/android/fake_android_bridge.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "sim/backend/device_data_backend.h"
#include "sim/brush/api_responder.h"
#include "sim/brush/bootloader_common.h"
#include "sim/brush/brush_factory.h"
#include "sim/brush/brush_model.h"
#include "tools/ondavi/commands.h"
#include "tools/ondavi/road_common.h"
#include "tools/ondavi/tool_common.h"
#include "tools/ondavi/virtual_world.h"

namespace ondavi_tool {

namespace {

using Ondavi::BootloaderProtocol;
using Ondavi::ConnectionState;
using Ondavi::FirmwareUpdateStatus;
using Ondavi::Version;

// Registers the flash command and, when it runs, checks the options, builds a virtual world with
// backend, brush and bootloader, and takes the device layer through four stages joined by &&, so
// the first that fails ends the road. Each stage advances the world with RunUntil until a
// condition on the app's state holds or its time limit passes. The stages leave times, revisions
// and attempts in members of FlashRoad, from which PrintSummary builds one JSON object that also
// feeds the text form. A wrong option throws ToolError and gets no summary; a failed stage records
// its reason through Fail and does get one.
struct FlashOptions {
  std::string model = "OrbitPro";
  std::string failAt;
  std::string fault = "drop";
  double speed = 0.0;
  std::string dataDir;
  bool json = false;
  bool verbose = false;
};

// A step of the bootloader dialogue and the request that carries it in each protocol
// (-1: the protocol has no such step), and which of them are only written (no answer).
struct Step {
  const char* name;
  int serial;
  int opcode;
  int requestNumbered;
  int after;  // matching requests let through first (the later rows fail, so the bar moves)
  const char* what;
  bool serialWriteOnly = false;
  bool opcodeWriteOnly = false;
  bool requestNumberedWriteOnly = false;
};

// The trailing flags are positional: serial, opcode, request-numbered, and those left out are
// false. A code has a meaning only together with its protocol: 0xF4 is "row" when request-numbered
// but "restart" in the opcode protocol. Names must stay lower case, because the option is lowered
// before it is compared.
const Step kSteps[] = {
    {"enter", 0x38, 0xF0, 0xFE, 0, "enter bootloader / identify / activate"},
    {"sync", 0x35, -1, -1, 0, "sync", true},
    {"params", -1, 0xE0, 0xA0, 0, "connection parameters", false, true, true},
    {"erase", -1, 0xF1, 0xF1, 0, "clear memory / prepare memory"},
    {"data", 0x37, 0xF2, 0xF2, 1, "send data / chunk / block part", false, false, true},
    {"row", 0x39, 0xF3, 0xF4, 1, "program row / write block / finish block"},
    {"verify", 0x31, -1, -1, 0, "verify checksum"},
    {"restart", 0x3B, 0xF4, 0xFC, 0, "exit bootloader / reboot / reboot", true, true, true},
};

struct FaultName {
  const char* name;
  sim::BootloaderFaultKind kind;
  bool needsAnswer;  // acts on the answer, so only on requests that get one
};
// The names must be lower case like the step names, and the default of --fault has to be one of
// them.
const FaultName kFaults[] = {
    {"drop", sim::BootloaderFaultKind::DropLink, false},
    {"no-confirmation", sim::BootloaderFaultKind::NoConfirmation, false},
    {"no-answer", sim::BootloaderFaultKind::NoAnswer, true},
    {"corrupt", sim::BootloaderFaultKind::CorruptAnswer, true},
    {"error", sim::BootloaderFaultKind::ErrorStatus, false},
};

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F may have.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Returns a negative code both for a step the protocol lacks and for a protocol without a
// bootloader dialogue, so callers test only for less than zero. "sync" gives 0x35 for Serial and
// -1 for Opcode.
int CodeFor(const Step& step, BootloaderProtocol protocol) {
  switch (protocol) {
    case BootloaderProtocol::Serial:
      return step.serial;
    case BootloaderProtocol::Opcode:
      return step.opcode;
    case BootloaderProtocol::RequestNumbered:
      return step.requestNumbered;
    default:
      return -1;
  }
}

bool WriteOnly(const Step& step, BootloaderProtocol protocol) {
  switch (protocol) {
    case BootloaderProtocol::Serial:
      return step.serialWriteOnly;
    case BootloaderProtocol::Opcode:
      return step.opcodeWriteOnly;
    case BootloaderProtocol::RequestNumbered:
      return step.requestNumberedWriteOnly;
    default:
      return false;
  }
}

// The faults that can act on a step's request: a written-only request has no answer to
// withhold or damage.
std::string FaultNamesFor(const Step& step, BootloaderProtocol protocol) {
  std::string out;
  for (const auto& f : kFaults) {
    // For "data" in the request-numbered protocol this skips "no-answer" and "corrupt" and leaves
    // "drop, no-confirmation, error".
    if (f.needsAnswer && WriteOnly(step, protocol)) continue;
    out += (out.empty() ? "" : ", ") + std::string(f.name);
  }
  return out;
}

// With the default None it lists the whole table, which suits a name that matched nothing. With a
// protocol it leaves out the steps coded -1, so Opcode gives "enter, params, erase, data, row,
// restart".
std::string StepNames(BootloaderProtocol protocol = BootloaderProtocol::None) {
  std::string out;
  for (const auto& s : kSteps) {
    if (protocol != BootloaderProtocol::None && CodeFor(s, protocol) < 0) continue;
    out += (out.empty() ? "" : ", ") + std::string(s.name);
  }
  return out;
}

std::string StepHelp() {
  std::string t = "Inject a fault at this bootloader step during the first attempt:";
  char buf[160];
  for (const auto& s : kSteps) {
    // Both returns build a std::string explicitly, since a lambda without a declared return type
    // needs the same type from each.
    auto hex = [](int c) {
      char h[16];
      // Tested before formatting, because %02X would print -1 as a long run of F digits. The dash
      // is padded to four characters, the width of "0x38", to keep the columns in line.
      if (c < 0) return std::string("  - ");
      std::snprintf(h, sizeof h, "0x%02X", c);
      return std::string(h);
    };
    // The temporary strings live until the end of this statement, so their c_str pointers hold for
    // the call. A line longer than the buffer would be cut, not overrun.
    std::snprintf(buf, sizeof buf, "\n  %-8s serial %s  opcode %s  request-numbered %s  (%s)", s.name,
                  hex(s.serial).c_str(), hex(s.opcode).c_str(), hex(s.requestNumbered).c_str(), s.what);
    t += buf;
  }
  return t;
}

std::string FaultNames() {
  std::string out;
  for (const auto& f : kFaults) out += (out.empty() ? "" : ", ") + std::string(f.name);
  return out;
}

// The models with a bootloader the app can flash.
bool Flashable(Ondavi::DeviceModel model) {
  // Both conditions are needed: the profile must have the API, and its software revision must
  // select a layout that comes with a bootloader protocol.
  const auto& p = sim::ProfileOf(model);
  return p.has_api && Ondavi::ChooseFirmwareLayout(p.software_revision).protocol != BootloaderProtocol::None;
}

std::string FlashableNames() {
  std::string out;
  for (auto m : sim::AllModels())
    if (Flashable(m)) out += (out.empty() ? "" : ", ") + Ondavi::EnumName(m);
  return out;
}

// An entry is stored only once the flashing has ended and the way back is decided. An attempt that
// is refused or never ends returns earlier and is not counted in the summary.
struct Attempt {
  std::string result;      // Success or Failed
  std::string brushAfter;  // application, bootloader or lost
  double progress = 0.0;   // the last progress seen while in Bootloader
  double seconds = 0.0;    // virtual
};

// Made for a single run: the chosen step, the attempts and the times start at their initial values
// and Run does not reset them.
class FlashRoad {
 public:
  // The live line goes to stderr, so stdout carries nothing but the summary and can be piped as
  // JSON.
  explicit FlashRoad(const FlashOptions& o) : o_(o), live_(stderr) {}

  // Option checks come before the data folder, the stores and the world are set up. Returns 0 only
  // if all four stages succeed, otherwise 1.
  int Run() {
    RouteDeviceConsole(o_.verbose);
    model_ = ParseModelName(o_.model);
    if (!Flashable(model_))
      throw ToolError("the " + Ondavi::EnumName(model_) + " has no bootloader to flash (one of " +
                      FlashableNames() + ")");
    const auto& profile = sim::ProfileOf(model_);
    software_ = profile.software_revision;
    const auto choice = Ondavi::ChooseFirmwareLayout(software_);
    protocol_ = choice.protocol;
    // Without --fail-at step_ stays null, and that null is what later means "inject nothing".
    if (!o_.failAt.empty()) {
      // The comparison ignores case, so "Erase" finds "erase".
      const std::string wanted = Lower(o_.failAt);
      for (const auto& s : kSteps)
        if (wanted == s.name) step_ = &s;
      if (!step_) throw ToolError("unknown step '" + o_.failAt + "' (one of " + StepNames() + ")");
      // The name is known but this model's protocol has no request for it, so the message lists
      // only the steps it does have.
      if (CodeFor(*step_, protocol_) < 0)
        throw ToolError("the " + Ondavi::EnumName(protocol_) + " bootloader of the " +
                        Ondavi::EnumName(model_) + " has no step '" + step_->name + "' (it has " +
                        StepNames(protocol_) + ")");
    }
    // Checked even when no step was given, so a misspelt --fault is refused although it would not
    // be used.
    const FaultName* fault = nullptr;
    for (const auto& f : kFaults)
      if (Lower(o_.fault) == f.name) fault = &f;
    if (!fault) throw ToolError("unknown fault '" + o_.fault + "' (one of " + FaultNames() + ")");
    faultKind_ = fault->kind;
    // A fault on the answer would never act on a request without one, and the run would pass as if
    // the recovery had been shown. "corrupt" at "restart" is refused for all three protocols.
    if (step_ && fault->needsAnswer && WriteOnly(*step_, protocol_))
      throw ToolError("the fault '" + std::string(fault->name) + "' cannot act on step '" + step_->name +
                      "' of the " + Ondavi::EnumName(protocol_) + " bootloader of the " +
                      Ondavi::EnumName(model_) + ": its request is only written, there is no answer (faults for it: " +
                      FaultNamesFor(*step_, protocol_) + ")");

    dataDir_ = PrepareDataFolder(o_.dataDir);
    // Preferences are kept in memory, so a run neither reads those of an earlier one nor leaves
    // its own behind.
    platform::engine::PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
    platform::engine::Application::SetPersistentDataPath(dataDir_);
    // Has to precede MakeBrush, which saves the seen-devices file through this store.
    Ondavi::OVLocalStore::SetDataPath(dataDir_);
    bridge_ = std::make_shared<platform::android::FakeAndroidBridge>();
    bridge_->SetSdkInt(33);
    platform::android::AndroidBridge::SetCurrent(bridge_);
    world_ = std::make_unique<VirtualWorld>(VirtualWorld::Options{true, o_.speed});
    // Has to precede MakeBrush too, because the image is added to the local backend there.
    backend_ = StartBackend("");

    // Done before the device layer is initialised, so that the image, the record of the brush and
    // the sleeping brush are in place when it starts.
    MakeBrush(choice.rowSize);
    Ondavi::InstallDeviceLayer();
    Ondavi::OVCore::AppID = "ondavi-console";
    Ondavi::OVCore::SetAccountID("console@ondavi.invalid");
    Ondavi::OVCore::Initialise();
    // The callback captures this object and keeps the progress line moving while a stage waits in
    // RunUntil.
    world_->onFrame = [this] { OnFrame(); };

    // Each stage relies on the state the one before it reached, and the one that fails has already
    // stored its reason in failure_.
    const bool ok = Fetch() && Offer() && EnterBootloader() && Flash();
    // The live line is closed before the summary, so the two do not run together on a terminal.
    live_.Finish();
    PrintSummary(ok);
    // Comes after PrintSummary, which still reads the elapsed time from the world. The bridge is
    // cleared last, after the world and the backend have stopped.
    world_->Shutdown();
    if (backend_.local) backend_.local->Stop();
    platform::android::AndroidBridge::SetCurrent(nullptr);
    return ok ? 0 : 1;
  }

 private:
  // May be null, so State and Update turn that into None and a wait condition simply stays false.
  Ondavi::OVInput* Input() const { return Ondavi::OVCore::Input.Get(); }
  ConnectionState State() const { return Input() ? Input()->GetConnectionState(1) : ConnectionState::None; }
  FirmwareUpdateStatus Update() const {
    return Input() ? Input()->GetFirmwareUpdateStatus(1) : FirmwareUpdateStatus::None;
  }
  // Finds the device by the brush's address and asks whether its update is still at work. Without
  // a device manager the answer is no.
  bool Running() const {
    auto manager = Ondavi::OVCore::DeviceManager;
    return manager && manager->IsFirmwareUpdateRunning(manager->GetDevice(brush_->Address()));
  }
  // The manager holds its firmware manager under another type, hence the cast. The result is null
  // when there is no manager or the type differs, and Fetch takes that as not ready yet.
  std::shared_ptr<Ondavi::OVFirmwareManager> Store() const {
    auto manager = Ondavi::OVCore::DeviceManager;
    return manager ? std::dynamic_pointer_cast<Ondavi::OVFirmwareManager>(manager->FirmwareManager) : nullptr;
  }
  // Returns false so that a stage can store its reason and end in one statement.
  bool Fail(const std::string& why) {
    failure_ = why;
    return false;
  }
  std::string Now() const { return "[" + Fixed(world_->Elapsed(), 1) + " s] "; }

  // The brush, its bootloader, the image on the backend, and the phone's memory of the brush.
  void MakeBrush(int rowSize) {
    // The brush, its API responder and its bootloader share the world's clock, so their delays
    // pass in the same virtual time as the app's.
    brush_ = sim::MakeBrush(model_, sim::BrushingScript{}, "", world_->clock);
    // Derived from the model's number, so a model gets the same serial in each run: value 3 gives
    // "OV-FLASH-3".
    serial_ = "OV-FLASH-" + std::to_string(static_cast<int>(model_));
    brush_->SetSerialNumber(serial_);
    api_ = sim::ApiResponder::Attach(brush_, world_->clock);
    bootloader_ = sim::AttachBootloader(brush_, world_->clock);
    if (!bootloader_) throw ToolError("no virtual bootloader for software revision " + software_);
    modelNumber_ = brush_->DeviceInfoText(sim::DeviceInfoField::ModelNumber);
    oldRevision_ = brush_->DeviceInfoText(sim::DeviceInfoField::FirmwareRevision);
    const Version old = Version::ParseOrZero(oldRevision_);
    // One minor step up with the last part reset, so the image is newer than what the brush runs:
    // 2.4.7 leads to 2.5.0.
    const Version newer(old.Major(), old.Minor() + 1, 0);
    imageRevision_ = newer.ToString();

    // A few rows (blocks) of a recognisable payload: enough for the bar to move.
    const int rows = protocol_ == BootloaderProtocol::RequestNumbered ? 3 : 8;
    // The size is a whole number of rows, so no row is partly filled: with rows of 128 bytes, 8
    // rows make 1024 bytes.
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(rows * rowSize));
    // The cast keeps the low eight bits: the payload starts 5, 18, 31, and byte 20 is 265 - 256 =
    // 9.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 13 + 5);
    payloadBytes_ = payload.size();
    // The virtual bootloader is told the revision, checksum and size of the bare payload, not of
    // the image file with its header. They must come from the same payload that is written into
    // the image below.
    bootloader_->ExpectFirmware({imageRevision_, Ondavi::FirmwarePayloadChecksum(payload), payload.size()});

    // The app names software revisions as it reads them ("1.0.0" reads as "1.0" on platform 3).
    appSoftware_ =
        Version::ParseOrZero(Ondavi::OVServiceDeviceInfo::CorrectSoftwareRevision(modelNumber_, software_))
            .ToString();
    sim::FirmwareImage image;
    image.hw = modelNumber_;
    image.sw = appSoftware_;
    image.version = imageRevision_;
    image.fileName = modelNumber_ + "~" + appSoftware_ + "~" + imageRevision_;
    // Takes the uncorrected software revision, the same text that chose the layout and protocol in
    // Run, while the image is filed under the corrected one.
    image.bytes = Ondavi::FirmwareImageWriter::WriteFor(software_, modelNumber_, newer, payload);
    backend_.local->AddFirmware(image);

    // The phone has met this brush before: the firmware store asks the backend for the
    // models and revisions it has seen.
    Ondavi::OVLocalStore::Open(std::string(Ondavi::OVFirmwareManager::localFirmwareDirectory),
                               std::string(Ondavi::OVFirmwareManager::SeenDevicesFilename), true, false)
        ->Save(serial_ + "," + modelNumber_ + "," + appSoftware_ + "," + old.ToString() + "\n");

    // Asleep until the image is in the store.
    brush_->SetAdvertising(false);
    // Added only after advertising is off, so no scan can find the brush before Fetch wakes it.
    world_->central->AddPeripheral(brush_);
  }

  bool Fetch() {
    phase_ = "fetching";
    // The store lists what it keeps, one "model,software,firmware" line an image.
    const std::string listed = modelNumber_ + "," + appSoftware_ + "," + imageRevision_;
    bool fetched = world_->RunUntil(
        [&] {
          // The store may not exist in the first frames; a null store counts as not fetched and
          // the wait goes on.
          auto store = Store();
          return store && store->AvailableFirmwareText().find(listed) != std::string::npos;
        },
        120);
    if (!fetched) return Fail("the firmware store did not fetch the image from the backend");
    fetchedAt_ = world_->Elapsed();
    live_.Note(Now() + "Firmware " + imageRevision_ + " for " + modelNumber_ + " (software " + appSoftware_ +
               ") fetched into the store");
    // The brush wakes up; the app's connect button looks for it once more (the first scans
    // have found nothing and the scanner rests).
    brush_->SetAdvertising(true);
    // This relies on the order of the enum: states below Scanning count as idle. From Scanning on,
    // a search or connection is already under way and no second one is started.
    if (State() < ConnectionState::Scanning) Input()->ConnectOndavi(1, false);
    return true;
  }

  bool Offer() {
    phase_ = "connecting";
    if (!world_->RunUntil([&] { return State() == ConnectionState::Ready; }, 60))
      return Fail("the brush did not reach Ready");
    // The offer is made while the connection finishes; give it the frame it needs.
    world_->RunUntil([&] { return Update() == FirmwareUpdateStatus::Available; }, 1);
    readyAt_ = world_->Elapsed();
    // Recorded before the status is judged, so the summary shows what the app really reported even
    // when that was not Available.
    offered_ = Ondavi::EnumName(Update());
    // The revision the app read over the link replaces the one taken from the brush model.
    if (auto info = Input()->GetDeviceInfo(1)) oldRevision_ = info->FirmwareRevisionText();
    live_.Note(Now() + "Ready, firmware " + oldRevision_ + ", update " + offered_);
    if (Update() != FirmwareUpdateStatus::Available) return Fail("the update was not offered at Ready");
    return true;
  }

  // Leaves the brush in the state Flash expects at its start; Flash itself never asks for the
  // reboot.
  bool EnterBootloader() {
    phase_ = "rebooting";
    if (!Input()->RebootToBootloader()) return Fail("OVInput.RebootToBootloader refused");
    if (!WaitForBootloader(60)) return Fail("the brush did not come back in its bootloader");
    bootloaderAt_ = world_->Elapsed();
    live_.Note(Now() + "Bootloader, update " + Ondavi::EnumName(Update()));
    return true;
  }

  // The connection state alone is not enough: flashing starts only when the update status has
  // become Ready as well.
  bool WaitForBootloader(double seconds) {
    return world_->RunUntil(
        [&] { return State() == ConnectionState::Bootloader && Update() == FirmwareUpdateStatus::Ready; },
        seconds);
  }

  // Each pass starts the update, waits for its end, then waits for the brush to return. A return
  // as application ends the loop, a return as bootloader leads to the next pass, and no return at
  // all gives up.
  bool Flash() {
    // The fault is armed only in the first pass, which leaves two passes without one for the
    // recovery.
    constexpr int kMaxAttempts = 3;
    constexpr double kIdleBeforeScan = 5.0;
    for (int n = 1; n <= kMaxAttempts; ++n) {
      if (n == 1 && step_) {
        const int code = CodeFor(*step_, protocol_);
        // For "row" in the opcode protocol this carries code 0xF3 and a count of 1: the first such
        // request passes and the second is hit.
        bootloader_->InjectFault({faultKind_, code, step_->after, -1});
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%02X", code);
        live_.Note(Now() + "Fault '" + o_.fault + "' armed at step '" + step_->name + "' (request " + hex +
                   ")");
      }
      Attempt a;
      // Taken before the update starts, so the attempt's seconds cover both the flashing and the
      // way back.
      const double start = world_->Elapsed();
      phase_ = "flashing";
      // Must be reset, since the value only ever grows within an attempt and the bar would
      // otherwise start where the last one stopped.
      progress_ = 0.0;
      if (!Input()->UpdateOndaviFirmware(true)) return Fail("OVInput.UpdateOndaviFirmware refused");
      // The attempt's own end: a link lost during the flashing shows Failed before the
      // update's worker has reported what it wrote.
      bool ended = world_->RunUntil(
          [&] {
            // Progress counts only while the app is in Bootloader, and the maximum keeps the
            // highest value should a later reading be lower. OnFrame samples it in the same way.
            if (State() == ConnectionState::Bootloader)
              progress_ = std::max<double>(progress_, Input()->FirmwareUpdateProgress());
            // Both parts are needed: a status of Failed with the worker still running keeps
            // waiting, so the result is read when it is final.
            return !Running() &&
                   (Update() == FirmwareUpdateStatus::Success || Update() == FirmwareUpdateStatus::Failed);
          },
          900);
      a.progress = progress_;
      // Drawn once more so that the bar left on screen shows the last progress and the final
      // status.
      live_.Show(FlashLine(), true);
      live_.Finish();
      if (!ended) return Fail("the flashing did not end");
      a.result = Ondavi::EnumName(Update());
      // The fault lasts for one attempt.
      bootloader_->ClearFaults();
      // Leaving "flashing" stops OnFrame from drawing the bar among the notes that follow.
      phase_ = "reconnecting";
      live_.Note(Now() + "Attempt " + std::to_string(n) + ": " + a.result);
      // Back with the new application, or in the bootloader again for the next attempt.
      // The device layer connects the brush again by its address and takes the road that
      // the brush's services show (application or bootloader). Should the brush stay idle
      // for a while, the console does what the connect button does: a scan.
      const Version wanted = Version::ParseOrZero(imageRevision_);
      // Negative means not idle at present; elapsed time is never negative, so the two cannot be
      // confused.
      double idleSince = -1.0;
      bool back = world_->RunUntil(
          [&] {
            // Idle from 40.0 s on, the brush is scanned for at 45.0 s. The timer is then cleared,
            // so another scan needs a new idle stretch of five seconds, and any busy state clears
            // it too.
            if (State() < ConnectionState::Scanning) {
              if (idleSince < 0) idleSince = world_->Elapsed();
              if (world_->Elapsed() - idleSince >= kIdleBeforeScan) {
                live_.Note(Now() + Ondavi::EnumName(State()) + " for " + Fixed(kIdleBeforeScan, 0) +
                           " s: scanning for the brush");
                ++scans_;
                Input()->ConnectOndavi(1, false);
                idleSince = -1.0;
              }
            } else {
              idleSince = -1.0;
            }
            // Ready alone does not count as back. The revision must have been read and equal the
            // image's, so a brush that returns with the old firmware keeps the wait going until
            // its limit.
            if (State() == ConnectionState::Ready) {
              auto info = Input()->GetDeviceInfo(1);
              return info && info->FirmwareRevision && *info->FirmwareRevision == wanted;
            }
            return State() == ConnectionState::Bootloader && Update() == FirmwareUpdateStatus::Ready;
          },
          120);
      a.seconds = world_->Elapsed() - start;
      // Stored as an attempt before failing, so the summary still shows its result and progress.
      if (!back) {
        a.brushAfter = "lost";
        attempts_.push_back(a);
        return Fail("the brush did not come back after attempt " + std::to_string(n));
      }
      // The wait ends well in just two ways, so Ready here means the new revision runs, and
      // otherwise the brush is in its bootloader.
      if (State() == ConnectionState::Ready) {
        a.brushAfter = "application";
        attempts_.push_back(a);
        if (auto info = Input()->GetDeviceInfo(1)) newRevision_ = info->FirmwareRevisionText();
        live_.Note(Now() + "Ready, firmware " + newRevision_);
        result_ = a.result;
        // The new firmware alone is no success: the app's own update status must agree.
        if (a.result != "Success")
          return Fail("the brush runs the new firmware, but the update reported " + a.result);
        return true;
      }
      a.brushAfter = "bootloader";
      attempts_.push_back(a);
      live_.Note(Now() + "The brush is still in its bootloader (update " + Ondavi::EnumName(Update()) +
                 "): trying again");
    }
    result_ = attempts_.empty() ? "None" : attempts_.back().result;
    return Fail("the brush was still in its bootloader after " + std::to_string(kMaxAttempts) + " attempts");
  }

  std::string FlashLine() const {
    return Now() + "Flashing " + ProgressBar(progress_) + " " + Ondavi::EnumName(State()) + ", update " +
           Ondavi::EnumName(Update());
  }

  // Runs on frames of all stages but draws only while flashing. The phase is compared as text, so
  // the word must match the one set in Flash.
  void OnFrame() {
    if (phase_ != "flashing") return;
    if (Input() && State() == ConnectionState::Bootloader)
      progress_ = std::max<double>(progress_, Input()->FirmwareUpdateProgress());
    live_.Show(FlashLine());
  }

  // Works after a failure in any stage: times not reached stay 0 and texts not set stay empty.
  // SummaryText reads the same keys back with fixed types, so a changed key or type has to be
  // changed there as well.
  void PrintSummary(bool ok) {
    nlohmann::ordered_json j;
    j["ok"] = ok;
    if (!ok) j["failure"] = failure_;
    j["model"] = Ondavi::EnumName(model_);
    j["protocol"] = Ondavi::EnumName(protocol_);
    j["serial"] = serial_;
    j["modelNumber"] = modelNumber_;
    j["softwareRevision"] = appSoftware_;
    j["oldRevision"] = oldRevision_;
    j["imageRevision"] = imageRevision_;
    // Null in JSON until the brush has come back with the new firmware; the text form shows it as
    // "-".
    j["newRevision"] = newRevision_.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(newRevision_);
    j["imageBytes"] = payloadBytes_;
    j["offeredAtReady"] = offered_;
    j["failAt"] = step_ ? nlohmann::ordered_json(step_->name) : nlohmann::ordered_json();
    // The key exists only together with a step, which is why SummaryText looks at failAt before it
    // reads the fault.
    if (step_) j["fault"] = Lower(o_.fault);
    j["attempts"] = attempts_.size();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& a : attempts_)
      list.push_back({{"result", a.result},
                      {"progress", Round(a.progress, 2)},
                      {"brushAfter", a.brushAfter},
                      {"seconds", Round(a.seconds, 1)}});
    j["attemptResults"] = list;
    j["rescans"] = scans_;
    j["secondsToFetch"] = Round(fetchedAt_, 2);
    j["secondsToReady"] = Round(readyAt_, 2);
    j["secondsToBootloader"] = Round(bootloaderAt_, 2);
    // A road that fails before any result was stored is reported as Failed.
    j["result"] = ok ? "Success" : (result_.empty() ? "Failed" : result_);
    j["virtualSeconds"] = Round(world_->Elapsed(), 1);
    j["realSeconds"] = Round(RealSeconds(), 2);
    j["dataFolder"] = dataDir_;

    if (o_.json) {
      std::printf("%s\n", j.dump().c_str());
    } else {
      std::printf("%s", SummaryText(j).c_str());
    }
    // Flushed first, so the reason on stderr follows the summary when both go to one terminal.
    std::fflush(stdout);
    if (!ok) std::fprintf(stderr, "ondavi flash: %s\n", failure_.c_str());
  }

  static std::string AfterText(const std::string& after) {
    if (after == "application") return "the new firmware runs";
    if (after == "bootloader") return "still in the bootloader";
    return "the brush was lost";
  }

  // Takes its values from the JSON object alone, so both output forms report the same run.
  static std::string SummaryText(const nlohmann::ordered_json& j) {
    auto num = [](const nlohmann::ordered_json& v, int digits) { return Fixed(v.get<double>(), digits); };
    auto text = [](const nlohmann::ordered_json& v) { return v.is_string() ? v.get<std::string>() : "-"; };
    std::string t;
    auto row = [&](const std::string& name, const std::string& value) {
      t += "  " + Pad(name, 16) + value + "\n";
    };
    t += j["ok"].get<bool>() ? "Firmware updated"
                             : "Firmware update FAILED: " + j["failure"].get<std::string>();
    t += " in " + num(j["virtualSeconds"], 1) + " s of brush time (" + num(j["realSeconds"], 2) + " s)\n";
    row("Brush", j["model"].get<std::string>() + "  " + j["serial"].get<std::string>() + "  model number " +
                     j["modelNumber"].get<std::string>() + "  software " +
                     j["softwareRevision"].get<std::string>());
    row("Protocol", j["protocol"].get<std::string>() + ", image of " +
                        std::to_string(j["imageBytes"].get<int>()) + " bytes");
    row("Firmware", text(j["oldRevision"]) + " -> " + text(j["newRevision"]) + " (image " +
                        j["imageRevision"].get<std::string>() + ")");
    row("Offer", "update " + j["offeredAtReady"].get<std::string>() + " at Ready after " +
                     num(j["secondsToReady"], 2) + " s (image fetched after " + num(j["secondsToFetch"], 2) +
                     " s)");
    row("Bootloader", "after " + num(j["secondsToBootloader"], 2) + " s");
    if (j["failAt"].is_string())
      row("Fault", "'" + j["fault"].get<std::string>() + "' at step '" + j["failAt"].get<std::string>() +
                       "' in the first attempt");
    int n = 0;
    for (const auto& a : j["attemptResults"]) {
      // Adding 0.5 before the cast rounds to the nearest percent: 0.29 * 100 can come out just
      // under 29 and would be cut to 28.
      row("Attempt " + std::to_string(++n),
          Pad(a["result"].get<std::string>(), 8) + "progress " +
              Pad(std::to_string(static_cast<int>(a["progress"].get<double>() * 100 + 0.5)) + "%", 5) +
              "then " + AfterText(a["brushAfter"].get<std::string>()) + ", " + num(a["seconds"], 1) + " s");
    }
    row("Result", j["result"].get<std::string>() + " after " + std::to_string(j["attempts"].get<int>()) +
                      " attempt(s)");
    row("Data folder", j["dataFolder"].get<std::string>());
    return t;
  }

  FlashOptions o_;
  LiveLine live_;
  Ondavi::DeviceModel model_ = Ondavi::DeviceModel::OrbitPro;
  BootloaderProtocol protocol_ = BootloaderProtocol::None;
  // Points into kSteps, which lives as long as the program, so nothing has to be freed.
  const Step* step_ = nullptr;
  // Has an effect only when step_ is set.
  sim::BootloaderFaultKind faultKind_ = sim::BootloaderFaultKind::DropLink;
  std::string dataDir_;
  std::shared_ptr<platform::android::FakeAndroidBridge> bridge_;
  std::unique_ptr<VirtualWorld> world_;
  BackendEndpoint backend_;
  std::shared_ptr<sim::VirtualBrush> brush_;
  std::shared_ptr<sim::ApiResponder> api_;
  std::shared_ptr<sim::VirtualBootloader> bootloader_;

  std::string phase_ = "starting";
  std::string failure_, result_;
  std::string serial_, modelNumber_, software_, appSoftware_, oldRevision_, imageRevision_, newRevision_;
  std::string offered_ = "None";
  std::size_t payloadBytes_ = 0;
  double fetchedAt_ = 0, readyAt_ = 0, bootloaderAt_ = 0;
  // The highest progress of the current attempt, written both by OnFrame and by the wait in Flash.
  double progress_ = 0.0;
  int scans_ = 0;  // scans the console started after an attempt
  std::vector<Attempt> attempts_;
};

}  // namespace

// The options are shared with the callback, which runs after this function has returned. The
// caller must keep exitCode alive until the command line has been parsed.
void AddFlash(CLI::App& app, int* exitCode) {
  auto o = std::make_shared<FlashOptions>();
  auto* cmd = app.add_subcommand(
      "flash", "Run the road of a firmware update on a virtual brush with an older firmware revision");
  // The list of models is computed here, while the command is registered, so it follows the
  // profiles without a second list to maintain.
  cmd->add_option("--model", o->model, "Brush model (" + FlashableNames() + ")")->capture_default_str();
  cmd->add_option("--fail-at", o->failAt, StepHelp());
  cmd->add_option("--fault", o->fault, "Kind of the --fail-at fault (" + FaultNames() + ")")
      ->capture_default_str();
  // Zero, the default, is within the range and means no pacing; negative values are refused by the
  // check.
  cmd->add_option("--speed", o->speed,
                  "Run the clock this many times faster than real time (default: flat out)")
      ->check(CLI::Range(0.0, 1e6));
  cmd->add_option("--data-dir", o->dataDir, "Data folder (default: a fresh temporary folder)");
  cmd->add_flag("--json", o->json, "Print the summary as one JSON object");
  cmd->add_flag("--verbose", o->verbose, "Show the device layer's log on stderr");
  // Only ToolError is turned into a message and exit code 1; other exceptions pass on to the
  // caller.
  cmd->callback([o, exitCode] {
    FlashRoad road(*o);
    try {
      *exitCode = road.Run();
    } catch (const ToolError& e) {
      std::fprintf(stderr, "ondavi flash: %s\n", e.what());
      *exitCode = 1;
    }
  });
}

}  // namespace ondavi_tool
