/*
 * Keeps the state of the BLE interface and drives the plugin's start, stop and restart. Initialise
 * and Deinitialise decide under stateMutex_ on the calling thread, then queue the plugin call to
 * the main thread. Answers that touch the manager come back through a Token, which the destructor
 * empties so that late ones do nothing. stored_ records the plugin's own progress, while
 * InterfaceState lays scanning and connecting over it. A restart runs on a worker and chains
 * Deinitialise, the helper plugin and Initialise.
 */
#include "device/link/ov_bluetooth_manager.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_ble_android_utils.h"
#include "device/link/ov_connector.h"
#include "device/link/ov_scanner.h"
#include "platform/ble/ble_central.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVBluetoothManager"};
  return logger;
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The instance OVCore created, for the backend client's radio check.
std::mutex g_currentMutex;
// Weak, so that the radio check never keeps a manager alive that its owner has released.
std::weak_ptr<OVBluetoothManager> g_current;

constexpr int kRestartWaitSeconds = 3;
constexpr int kRestartPollMs = 200;

}  // namespace

// Plugin answers reach the manager through this token; the destructor cuts it.
struct OVBluetoothManager::Token {
  // Recursive, because a step run by With may cause another With on the same thread, for example
  // when an Initialise callback makes a request that is answered at once.
  std::recursive_mutex m;
  OVBluetoothManager* owner = nullptr;

  template <class F>
  static void With(const std::shared_ptr<Token>& token, F&& f) {
    // Held while f runs, so a destructor on another thread waits for the running step to finish
    // before the owner goes away.
    std::lock_guard g(token->m);
    if (token->owner) f(*token->owner);
  }
};

void OVBluetoothManager::InstallCoreHooks() {
  OVCore::ManagerHooks().CreateBluetoothManager = [] {
    auto manager = std::make_shared<OVBluetoothManager>();
    std::lock_guard g(g_currentMutex);
    g_current = manager;
    return manager;
  };
  OVBackend::SetRadioBusyCheck([] {
    std::shared_ptr<OVBluetoothManager> manager;
    {
      std::lock_guard g(g_currentMutex);
      // Promoted under the lock but asked outside it: the shared pointer keeps the manager alive
      // while IsRadioBusy visits the scanner, the connector and the connection manager's hook.
      manager = g_current.lock();
    }
    return manager && manager->IsRadioBusy();
  });
}

OVBluetoothManager::OVBluetoothManager()
    : Scanner(std::make_shared<OVScanner>()),
      Connector(std::make_shared<OVConnector>()),
      token_(std::make_shared<Token>()) {
  token_->owner = this;
  if (OVSettings::AndroidAPI >= 30) {
    Log().Debug("Skipping AndroidUtils plugin initialisation.");
    return;
  }
  std::shared_ptr<Token> token = token_;
  // Initialise belongs on the main thread, so AndroidUtils stays null until this closure has run.
  // Users of the pointer must therefore check it, below API level 30 too.
  platform::MainThreadDispatcher::Enqueue([token] {
    OVAndroidUtils* utils = OVAndroidUtils::Initialise();
    Token::With(token, [utils](OVBluetoothManager& self) { self.AndroidUtils = utils; });
  });
}

OVBluetoothManager::~OVBluetoothManager() {
  std::lock_guard g(token_->m);
  token_->owner = nullptr;
}

BLEInterfaceState OVBluetoothManager::InterfaceState() const {
  BLEInterfaceState stored = stored_.load();
  if (!Scanner || !Connector) return stored;
  std::optional<bool> managerConnecting = ConnectionManagerConnecting();
  if (!managerConnecting) return stored;  // no device manager or connection manager yet
  // Scanning wins when the scanner and the connector are both active. With Initialised stored and
  // a scan running, callers see Scanning, so a test for exactly Initialised also means the radio
  // is idle.
  if (Scanner->ScanForDevices()) return BLEInterfaceState::Scanning;
  if (Connector->Connecting() || *managerConnecting) return BLEInterfaceState::Conecting;
  return stored;
}

void OVBluetoothManager::SetInterfaceState(BLEInterfaceState state) { stored_.store(state); }

bool OVBluetoothManager::IsRadioBusy() const {
  BLEInterfaceState state = InterfaceState();
  return state == BLEInterfaceState::Scanning || state == BLEInterfaceState::Conecting;
}

void OVBluetoothManager::Initialise(Action callback) {
  {
    std::lock_guard g(stateMutex_);
    BLEInterfaceState state = InterfaceState();
    if (state == BLEInterfaceState::Initialised) {
      Log().Warn("BLE interface already initialised.");
      return;
    }
    if (state == BLEInterfaceState::Initialising) {
      Log().Warn("BLE interface already initialising.");
      return;
    }
    if (!platform::MainThreadDispatcher::Exists()) {
      Log().Warn("Main-thread dispatcher missing, BLE interface initialisation aborted.");
      return;
    }
    Log().Debug("Initialising BLE interface.");
    // Stored under stateMutex_ before anything is queued, so a second caller sees Initialising and
    // is refused instead of starting the plugin twice.
    stored_.store(BLEInterfaceState::Initialising);
  }
  std::shared_ptr<Token> token = token_;
  platform::MainThreadDispatcher::Enqueue([token, callback] {
    auto central = platform::ble::BleCentral::Current();
    if (!central) {
      // Not left Initialising for good: the interface counts as stopped, so that a later
      // Initialise tries again and Deinitialise answers as for an interface that never started.
      Log().Error("No BLE central, BLE interface not initialised.");
      Token::With(token, [&](OVBluetoothManager& self) {
        BLEInterfaceState expected = BLEInterfaceState::Initialising;
        // Writes only if the state is still Initialising; a state stored in the meantime is kept.
        self.stored_.compare_exchange_strong(expected, BLEInterfaceState::Deinitialised);
      });
      return;
    }
    Log().Debug("Setting low latency scan mode.");
    central->SetScanMode(platform::ble::ScanMode::LowLatency);
    central->Initialise(
        true, false,
        [token, callback] { Token::With(token, [&](OVBluetoothManager& self) { self.OnInitialised(callback); }); },
        [token](const std::string& error) {
          Token::With(token, [&](OVBluetoothManager& self) { self.ErrorHandler(error); });
        });
  });
}

void OVBluetoothManager::OnInitialised(const Action& callback) {
  Log().Debug("Initialised BLE interface.");
  // Stored before the callback runs, so a callback that checks the interface or starts a scan
  // already finds it initialised. Bonded brushes are forgotten before the callback as well.
  stored_.store(BLEInterfaceState::Initialised);
  if (OVAndroidUtils* utils = AndroidUtils.load()) {
    utils->ForgetOndavies();
  } else {
    Log().Debug("AndroidUtils plugin not initialised.");
  }
  if (callback) callback();
}

void OVBluetoothManager::Deinitialise(Action callback) {
  {
    std::lock_guard g(stateMutex_);
    BLEInterfaceState state = InterfaceState();
    // Read from stored_ directly, since InterfaceState could report Scanning or Conecting in its
    // place. The comparison below relies on the order of the enum: states before Initialised are
    // refused unless a restart is under way.
    bool restarting = stored_.load() == BLEInterfaceState::Restarting;
    if (!restarting && state < BLEInterfaceState::Initialised) {
      Log().Warn("BLE interface not initialised.");
      return;
    }
    Log().Debug("Deinitialising BLE interface.");
    if (!restarting) stored_.store(BLEInterfaceState::Deinitialising);
  }
  Scanner->Deinitialise();
  Connector->Deinitialise();
  std::shared_ptr<Token> token = token_;
  platform::MainThreadDispatcher::Enqueue([token, callback] {
    auto central = platform::ble::BleCentral::Current();
    if (!central) {
      Log().Error("No BLE central, BLE interface not deinitialised.");
      return;
    }
    central->Deinitialise(
        [token, callback] { Token::With(token, [&](OVBluetoothManager& self) { self.OnDeinitialised(callback); }); });
  });
}

void OVBluetoothManager::OnDeinitialised(const Action& callback) {
  Log().Debug("Deinitialised BLE interface.");
  // A restart keeps its state through the stop, so the interface does not look finished before the
  // worker initialises it again.
  if (stored_.load() != BLEInterfaceState::Restarting) stored_.store(BLEInterfaceState::Deinitialised);
  if (callback) callback();
}

void OVBluetoothManager::RequestMTUChange(const std::string& address, int size, MtuAction callback) {
  Log().Debug("Changing MTU size.");
  platform::MainThreadDispatcher::Enqueue([address, size, callback] {
    auto central = platform::ble::BleCentral::Current();
    if (!central) {
      Log().Error("No BLE central, MTU not changed.");
      return;
    }
    // Uses no member and so no Token: the callback can run even after this manager is gone. It
    // does not run when there is no central.
    central->RequestMtu(address, size, [size, callback](const std::string& deviceAddress, int mtu) {
      Log().Debug(OV_CTX(deviceAddress, size, mtu), "MTU size changed.");
      if (callback) callback(deviceAddress, mtu);
    });
  });
}

void OVBluetoothManager::FocusLost() {
  // Unlike Deinitialise, this leaves the plugin and stored_ alone, so no new Initialise is needed
  // afterwards.
  Scanner->Deinitialise();
  Connector->Deinitialise();
}

void OVBluetoothManager::DisconnectAll() {
  Log().Debug("Disconnecting all.");
  if (auto central = platform::ble::BleCentral::Current()) central->DisconnectAll();
}

void OVBluetoothManager::RestartBluetooth() {
  OVAndroidUtils* utils = AndroidUtils.load();
  if (!utils) {
    Log().Debug("AndroidUtils plugin not initialised.");
    return;
  }
  Log().Debug("Restarting Bluetooth.");
  // Set before the worker starts, because Deinitialise accepts Restarting whatever state came
  // before it.
  stored_.store(BLEInterfaceState::Restarting);
  std::shared_ptr<Token> token = token_;
  platform::TaskDistributor::Dispatch("", 0, [token, utils](std::stop_token stop) {
    struct Restart {
      std::atomic<bool> done{false};
      std::atomic<platform::Clock::TimePoint> end{platform::Clock::TimePoint::max()};
    };
    // Shared with the stop callback, which may run after a stopped worker has already returned.
    auto restart = std::make_shared<Restart>();
    Token::With(token, [&](OVBluetoothManager& self) {
      self.Deinitialise([restart, utils] {
        // `end` is written before `done`, and the worker reads them the other way round, so once
        // it sees done the deadline is valid. A restart requested at second 10 is not checked for
        // success before second 13.
        restart->end = platform::Clock::Default().Now() + std::chrono::seconds(kRestartWaitSeconds);
        utils->RestartBluetooth();
        restart->done = true;
      });
    });
    Log().Debug("Waiting for Bluetooth to restart.");
    for (;;) {
      if (platform::Clock::Default().SleepFor(platform::Millis(kRestartPollMs), stop) == platform::WaitStatus::Aborted)
        return;
      if (!restart->done.load()) continue;
      if (platform::Clock::Default().Now() < restart->end.load()) continue;
      // Asked outside the Token lock: this call blocks until the main thread answers, and the main
      // thread may itself be waiting for that lock in With.
      if (utils->IsBluetoothEnabled()) break;
      // IsBluetoothEnabled also returns false for a stop, so the two reasons are told apart here.
      if (stop.stop_requested()) return;
    }
    Log().Debug("Finished waiting for Bluetooth to restart.");
    Token::With(token, [](OVBluetoothManager& self) { self.Initialise([] {}); });
  });
}

void OVBluetoothManager::SetErrorCallbacks(Action read, Action write, Action notification) {
  OnCharacteristicReadError = std::move(read);
  OnCharacteristicWriteError = std::move(write);
  OnNotificationEnablingError = std::move(notification);
}

void OVBluetoothManager::ErrorHandler(const std::string& error) {
  Log().Error(OV_CTX(error), "BLE plugin error.");
  if (error == BluetoothOffMessage) {
    stored_.store(BLEInterfaceState::Off);
    if (auto central = platform::ble::BleCentral::Current()) central->FinishDeinitialise();
    // With the limit of 2, the first two Bluetooth-off errors get past this test; a third still
    // sets Off but asks no more.
    if (EnableBluetoothAsked.load() < MaxEnableBluetoothTries) {
      if (OVAndroidUtils* utils = AndroidUtils.load()) {
        utils->EnableBluetooth();
      } else {
        Log().Debug("AndroidUtils plugin not initialised.");
      }
      ++EnableBluetoothAsked;
    }
  }
  std::string lower = Lower(error);
  // Read and write errors are matched without regard to case and anywhere in the text, so "FAILED
  // TO READ CHARACTERISTIC x" counts. An unset handler does nothing when called.
  if (Contains(lower, Lower(CharacteristicReadError))) {
    OnCharacteristicReadError();
  } else if (Contains(lower, Lower(CharacteristicWriteError))) {
    OnCharacteristicWriteError();
  }
  if (error == NotificationDescriptorError || Contains(error, DescriptorWriteError)) OnNotificationEnablingError();
}

}  // namespace Ondavi
