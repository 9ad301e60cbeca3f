#pragma once
// The whole world around the app on one machine: the virtual world with the engine's frame
// loop (manual clock, virtual central, frames), virtual brushes in range of the phone, the
// three local backends (device data, family, grown-up), a scriptable Android, and a data
// folder. The device layer is installed the way the app installs it; OVCore starts when the
// app (or a test) calls OVCore::Initialise. Tests, benchmarks and `ondavi app` build their
// runs on it instead of each assembling the same pieces.
//
//   sim::AppWorld world({});
//   auto brush = world.AddBrush(Ondavi::DeviceModel::Pulsar);
//   Ondavi::OVCore::Initialise();
//   world.world.RunUntil([&] { return ...; }, 10);

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/core/ov_types.h"
#include "platform/android/fake_android_bridge.h"
#include "sim/backend/device_data_backend.h"
#include "sim/backend/family_backend.h"
#include "sim/backend/grownup_backend.h"
#include "sim/brush/api_responder.h"
#include "sim/brush/brushing_script.h"
#include "sim/brush/virtual_brush.h"
#include "sim/world/virtual_world.h"

namespace sim {

// A local device-data backend on loopback that takes this build's access key and secret
// (never printed), with the device layer's backend client pointed at it; null when it cannot
// start.
std::shared_ptr<DeviceDataBackend> StartLocalDeviceDataBackend();

// `dir` (created when missing, each new folder 0700: it will hold log-in tokens) as an
// absolute path, or a fresh folder (0700) under the system's temp folder; empty when neither
// can be made.
std::string MakeDataFolder(const std::string& dir);

// The file of the preferences store in an app's data folder.
inline constexpr const char* kPrefsFileName = "prefs.sqlite";

class AppWorld {
 public:
  struct Options {
    // Virtual time per real time; 0: as fast as the machine goes.
    double speed = 0.0;
    // The data folder; empty: a fresh temporary one, removed at the end.
    std::string dataDir;
    // The app's own folder below it (one per edition, as each edition is an app of its own on
    // the phone); empty: the data folder itself.
    std::string appFolder;
    // Preferences in memory instead of the store in the app's folder.
    bool memoryPrefs = false;
    // The local backends (off for runs that need no network).
    bool backends = true;
    int sdk = 33;
  };

  explicit AppWorld(Options options);
  ~AppWorld();
  AppWorld(const AppWorld&) = delete;
  AppWorld& operator=(const AppWorld&) = delete;

  // Every part came up (the data folder and, when asked for, the backends).
  bool Started() const { return started_; }
  // The app's folder held a preferences store before this world started: the app meets a
  // returning user.
  bool Returning() const { return returning_; }

  // A virtual brush in range of the phone (an empty serial keeps the model's), answering its
  // command protocol (ApiFor) as a real one does.
  std::shared_ptr<VirtualBrush> AddBrush(Ondavi::DeviceModel model, BrushingScript script = {},
                                         const std::string& serial = "");
  std::shared_ptr<ApiResponder> ApiFor(const std::shared_ptr<VirtualBrush>& brush) const;
  // The brush goes out of range: its link drops and it is no longer seen.
  void RemoveBrush(const std::shared_ptr<VirtualBrush>& brush);
  // The brush is brushed with `script` in every game: from its next sensor packet once a
  // brushing session starts (OVInput.InGameplay), at rest (no side, no motion, motor off)
  // while none runs. Replaces the brush's own script.
  void BrushInGames(const std::shared_ptr<VirtualBrush>& brush, BrushingScript script);

  // Orderly end: the device layer, engine, worker tasks, radio and backends; the hooks and
  // process-wide stand-ins go back to their defaults.
  void Shutdown();

  VirtualWorld world;
  std::shared_ptr<platform::android::FakeAndroidBridge> android;
  std::shared_ptr<DeviceDataBackend> deviceData;
  std::unique_ptr<FamilyBackend> family;
  std::unique_ptr<GrownUpBackend> grownUp;
  // The app's folder (the persistent data path): the preferences store and the device
  // layer's local store.
  std::string dataDir;

 private:
  void Step();
  Options options_;
  struct GameBrush {
    std::shared_ptr<VirtualBrush> brush;
    BrushingScript script;
  };
  std::vector<GameBrush> gameBrushes_;
  bool inGame_ = false;
  bool returning_ = false;
  std::string rootDir_;
  std::vector<std::pair<std::shared_ptr<VirtualBrush>, std::shared_ptr<ApiResponder>>> brushes_;
  bool started_ = false;
  bool ownDataDir_ = false;
  bool down_ = false;
};

}  // namespace sim
