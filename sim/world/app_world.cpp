#include "sim/world/app_world.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log_collector.h"
#include "device/link/ov_device_manager.h"
#include "device/sensing/ov_device_layer.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "sim/brush/brush_factory.h"

namespace sim {

std::shared_ptr<DeviceDataBackend> StartLocalDeviceDataBackend() {
  auto backend = std::make_shared<DeviceDataBackend>();
  backend->SetCredentials(Ondavi::OVCore::ACCESS_KEY(), Ondavi::OVCore::ACCESS_SECRET());
  if (!backend->Start()) return nullptr;
  Ondavi::OVBackend::SetBaseURL(backend->BaseURL());
  return backend;
}

std::string MakeDataFolder(const std::string& dir) {
  std::error_code ec;
  if (!dir.empty()) {
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) return "";
    return std::filesystem::absolute(dir, ec).string();
  }
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "ondavi-run-XXXXXX").string();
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
  ownDataDir_ = options_.dataDir.empty();
  dataDir = MakeDataFolder(options_.dataDir);
  if (options_.memoryPrefs) platform::engine::PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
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
    const bool familyUp = family->Start();
    const bool grownUpUp = grownUp->Start();
    started_ = started_ && deviceData && familyUp && grownUpUp;
  }
}

AppWorld::~AppWorld() { Shutdown(); }

std::shared_ptr<VirtualBrush> AppWorld::AddBrush(Ondavi::DeviceModel model, BrushingScript script,
                                                 const std::string& serial) {
  auto brush = MakeBrush(model, std::move(script), "", world.clock);
  if (!serial.empty()) brush->SetSerialNumber(serial);
  std::shared_ptr<ApiResponder> api;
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
  if (brush) world.central->RemovePeripheral(brush->Address());
}

void AppWorld::Shutdown() {
  if (down_) return;
  down_ = true;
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
  if (options_.memoryPrefs) platform::engine::PlayerPrefs::SetStore(nullptr);
  if (ownDataDir_ && !dataDir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }
}

}  // namespace sim
