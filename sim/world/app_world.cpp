/*
 * Sets up and tears down a simulated run of the app: a data folder, a prefs store, an Android
 * bridge, optional local backends and virtual brushes on the world's central. The constructor
 * installs these into process-wide holders such as PlayerPrefs, OVBackend and AndroidBridge, so
 * two worlds alive at once would overwrite each other's settings. While the world runs, its step
 * hook watches for gameplay starting or ending and swaps the brushes' scripts. Shutdown undoes the
 * setup in an order that depends on what still uses what.
 */
#include "sim/world/app_world.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log_collector.h"
#include "device/link/ov_device_manager.h"
#include "device/sensing/ov_device_layer.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "sim/brush/brush_factory.h"

namespace sim {

// Returns null when the server does not start, leaving the base URL as it was. The URL is taken
// only after Start has succeeded.
std::shared_ptr<DeviceDataBackend> StartLocalDeviceDataBackend() {
  auto backend = std::make_shared<DeviceDataBackend>();
  backend->SetCredentials(Ondavi::OVCore::ACCESS_KEY(), Ondavi::OVCore::ACCESS_SECRET());
  if (!backend->Start()) return nullptr;
  Ondavi::OVBackend::SetBaseURL(backend->BaseURL());
  return backend;
}

namespace {

// Creates the missing folders of `dir` one by one, each readable by its owner only.
bool MakePrivateFolders(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path path;
  for (const auto& part : dir) {
    path /= part;
    if (std::filesystem::is_directory(path, ec)) continue;
    // EEXIST is accepted because something may have created the entry since the check above. If
    // that entry is not a folder, the final is_directory check still returns false.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return std::filesystem::is_directory(dir, ec);
}

// The brush plays `script` from its next sensor packet on (the script's time counts from the
// first packet of the link).
BrushingScript FromNextPacket(const VirtualBrush& brush, const BrushingScript& script) {
  BrushingScript out;
  BrushingSegment lead;
  lead.side = Ondavi::BrushingDirection::None;
  lead.speed = Ondavi::BrushingSpeed::None;
  lead.motor_on = false;
  // Brushes rest through the time already streamed. With 49 packets sent at 25 per second the lead
  // lasts 50 / 25 = 2 s, so the script's first segment starts there instead of being partly
  // skipped.
  lead.duration = platform::Seconds((brush.PacketsSent() + 1) / brush.Format().sample_rate);
  out.Add(lead);
  // A looping script is laid out for an hour instead (a looping lead would rest again
  // at every round).
  const auto length = script.Length();
  int rounds = 1;
  // A 120 s script gets 30 + 1 = 31 rounds, the extra one covering the division's remainder. The
  // cap of 3600 rounds means scripts shorter than a second fill less than an hour. The zero check
  // also keeps the division valid.
  if (script.loop && length > platform::Clock::Duration::zero())
    rounds = static_cast<int>(std::min<std::int64_t>(3600, std::chrono::hours(1) / length + 1));
  for (int round = 0; round < rounds; ++round)
    for (const auto& s : script.segments) out.Add(s);
  return out;
}

}  // namespace

// Returns an empty string on failure. A given folder is created if missing, while an empty
// argument yields a fresh temporary one.
std::string MakeDataFolder(const std::string& dir) {
  std::error_code ec;
  if (!dir.empty()) {
    const std::filesystem::path path = std::filesystem::absolute(dir, ec);
    if (ec || !MakePrivateFolders(path)) return "";
    return path.lexically_normal().string();
  }
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "ondavi-run-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return "";
  return buf.data();
}

AppWorld::AppWorld(Options options)
    : world(VirtualWorld::Options{true, options.speed}),
      android(std::make_shared<platform::android::FakeAndroidBridge>()),
      options_(std::move(options)) {
  Ondavi::OVCore::ResetForTesting();
  Ondavi::OVBackend::ResetForTesting();
  Ondavi::OVLogCollector::ResetForTesting();
  // Only a folder made here is deleted at shutdown; one named by the caller stays.
  ownDataDir_ = options_.dataDir.empty();
  rootDir_ = MakeDataFolder(options_.dataDir);
  dataDir = rootDir_;
  if (!rootDir_.empty() && !options_.appFolder.empty())
    dataDir = MakeDataFolder((std::filesystem::path(rootDir_) / options_.appFolder).string());
  std::error_code ec;
  const std::filesystem::path prefsFile = std::filesystem::path(dataDir) / kPrefsFileName;
  // Checked before the store is opened, so that a file created by this run cannot count as a
  // returning user.
  returning_ = !dataDir.empty() && std::filesystem::exists(prefsFile, ec);
  // The store is opened here, in the app's folder, so that a store some earlier run left
  // open (at another path) is never written to; without a folder the values stay in memory.
  if (options_.memoryPrefs || dataDir.empty())
    platform::engine::PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
  else
    platform::engine::PlayerPrefs::SetStore(platform::engine::MakeSqlitePrefs(prefsFile.string()));
  platform::engine::Application::SetPersistentDataPath(dataDir);
  Ondavi::OVLocalStore::SetDataPath(dataDir);
  android->SetSdkInt(options_.sdk);
  platform::android::AndroidBridge::SetCurrent(android);
  Ondavi::InstallDeviceLayer();
  started_ = !dataDir.empty();
  if (options_.backends) {
    deviceData = StartLocalDeviceDataBackend();
    family = std::make_unique<FamilyBackend>();
    grownUp = std::make_unique<GrownUpBackend>();
    // Both results are stored first, so the second server is started even if the first fails.
    const bool familyUp = family->Start();
    const bool grownUpUp = grownUp->Start();
    started_ = started_ && deviceData && familyUp && grownUpUp;
  }
  world.worldStep = [this] { Step(); };
  world.heldRequests = [this] {
    return (deviceData ? deviceData->HeldNow() : 0) + (family ? family->Server().HeldNow() : 0) +
           (grownUp ? grownUp->Server().HeldNow() : 0);
  };
}

AppWorld::~AppWorld() { Shutdown(); }

std::shared_ptr<VirtualBrush> AppWorld::AddBrush(Ondavi::DeviceModel model, BrushingScript script,
                                                 const std::string& serial) {
  auto brush = MakeBrush(model, std::move(script), "", world.clock);
  if (!serial.empty()) brush->SetSerialNumber(serial);
  std::shared_ptr<ApiResponder> api;
  // Models without an API service are stored with a null responder, which ApiFor then returns.
  if (brush->HasApiService()) api = ApiResponder::Attach(brush, world.clock);
  brushes_.emplace_back(brush, api);
  world.central->AddPeripheral(brush);
  return brush;
}

std::shared_ptr<ApiResponder> AppWorld::ApiFor(const std::shared_ptr<VirtualBrush>& brush) const {
  for (const auto& [b, api] : brushes_)
    if (b == brush) return api;
  return nullptr;
}

void AppWorld::RemoveBrush(const std::shared_ptr<VirtualBrush>& brush) {
  // Only the central forgets the brush; brushes_ keeps it, so ApiFor still finds its responder.
  if (brush) world.central->RemovePeripheral(brush->Address());
}

void AppWorld::BrushInGames(const std::shared_ptr<VirtualBrush>& brush, BrushingScript script) {
  if (!brush) return;
  for (auto& g : gameBrushes_)
    if (g.brush == brush) {
      // A brush already listed keeps playing what it has; the new script is used when gameplay
      // next starts.
      g.script = std::move(script);
      return;
    }
  gameBrushes_.push_back({brush, std::move(script)});
  brush->SetScript(inGame_ ? FromNextPacket(*brush, gameBrushes_.back().script) : BrushingScript{});
}

void AppWorld::Step() {
  // inGame_ is not updated while the list is empty. A brush first added in mid-game may therefore
  // get an empty script, until the next step sees the change and starts it.
  if (gameBrushes_.empty()) return;
  auto* input = Ondavi::OVCore::Input.Get();
  const bool inGame = input && input->InGameplay();
  // Acts on changes only. Laying the script out again at every step would renew the resting lead
  // each time, and the brushing would never begin.
  if (inGame == inGame_) return;
  inGame_ = inGame;
  for (auto& g : gameBrushes_) g.brush->SetScript(inGame ? FromNextPacket(*g.brush, g.script) : BrushingScript{});
}

void AppWorld::Shutdown() {
  // The destructor calls this too, so a second call must do nothing.
  if (down_) return;
  down_ = true;
  // Held requests are let go first, so that no worker task waits on one while the world ends.
  if (family) family->Server().ReleaseHung();
  if (grownUp) grownUp->Server().ReleaseHung();
  if (deviceData) deviceData->ReleaseHung();
  world.heldRequests = nullptr;
  world.Shutdown();
  brushes_.clear();
  if (family) family->Stop();
  if (grownUp) grownUp->Stop();
  if (deviceData) deviceData->Stop();
  Ondavi::OVDeviceManager::Hooks() = {};
  Ondavi::OVCore::SetManagerHooks({});
  Ondavi::OVBackend::ResetForTesting();
  Ondavi::OVLogCollector::ResetForTesting();
  platform::android::AndroidBridge::SetCurrent(nullptr);
  gameBrushes_.clear();
  // Saves and closes the store of the app's folder.
  platform::engine::PlayerPrefs::SetStore(nullptr);
  // Comes after the store is closed, since the prefs file lies inside this folder. Removing
  // rootDir_ also takes the app's subfolder.
  if (ownDataDir_ && !rootDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(rootDir_, ec);
  }
}

}  // namespace sim
