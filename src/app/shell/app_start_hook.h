#pragma once
// AppStartHook: the app's static facade for facts fixed at start-up and for app-wide state.
//
// The edition (currentApp, from the product name), the screen-ratio class, the region, the
// languages of the edition, internet reachability, the first-launch flag, the key of the saved
// log-in e-mail, the seasonal (Christmas) mode, the store link and the version text. It also
// owns the start-up step run once per start or reset (Initialise), the reset of the whole app
// (Reset), log-out (LogoutAndReset), the capture of console output for the debug menu and the
// two readers of data that older game versions saved.
//
// Everything is static and belongs to the main thread. The class is an engine component type
// too, but nothing relies on an instance of it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/console.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"

namespace app {

// The kind of a console message, as the engine reports it.
using ConsoleMessageType = platform::engine::LogType;

class AppStartHook : public platform::engine::Behaviour {
 public:
  // The edition.
  enum class AppType {
    VELLORA = 0,
    LANTERN = 1,
    HARBOR = 2,
    MOSAIC = 3,
    CAROUSEL = 4,
    ONDAVIAPP = 5,
    GROWNUPAPP = 6
  };
  static constexpr int AppTypeCount = 7;
  // The screen-ratio class. OTHER is never produced.
  enum class AspectType { OTHER = 0, BOOK = 1, WIDE = 2, SUPERWIDE = 3 };
  // State of the legacy reader; only None is ever stored.
  enum class ESaveLoadState {
    None = 0,
    Loading = 1,
    Applying = 2,
    Saving = 3,
    ReadingData = 4,
    WritingData = 5,
    DeletingbyPlayer = 6,
    DeletingbySystem = 7,
    Waiting = 8
  };

  // Build settings: the app-store identity of each edition (indexed by AppType). The store
  // link is the Amazon link on Kindle devices, else "market://details?id=" + the package id.
  struct StoreSettings {
    std::array<std::string, AppTypeCount> packageIds;
    std::array<std::string, AppTypeCount> amazonLinks;
  };
  static StoreSettings& Store();

  // ---- editions and device facts ----
  // Computed on first use from the product name and kept for the process.
  static AppType currentApp();
  // The edition a product name selects (exact comparison; any other name is GROWNUPAPP).
  static AppType AppTypeFromProductName(std::string_view productName);
  // The enumerator's name ("VELLORA" ...), and back.
  static std::string AppTypeName(AppType app);
  static std::optional<AppType> ParseAppTypeName(std::string_view name);
  // A product name that selects the edition ("Vellora", ..., "Ondavi Kids" for ONDAVIAPP,
  // "Ondavi Adults" for GROWNUPAPP).
  static std::string ProductNameFor(AppType app);

  static std::string currentRegion();
  static bool isSinglePlayer() { return m_isSinglePlayer; }
  // Disconnects player 2's brush first when the flag is off now and that brush is Ready or
  // in its bootloader, then stores the value.
  static void SetIsSinglePlayer(bool value);
  static bool isPortrait();
  static AspectType deviceAspect();
  // The screen-ratio class of a screen of that size in that edition.
  static AspectType AspectFor(int width, int height, bool portrait);
  static std::string AspectTypeName(AspectType aspect);
  static float clampedCanvasWidth();
  static bool isKindle();
  static const std::vector<int>& appLanguages();
  static std::string GetLanguageNameString(int languageID);
  static bool internetConnection();
  static bool isFirstLaunch() { return m_isFirstTime; }
  static std::string savedEmailKey();
  static void OnRuntimeMethodLoad() {}

  // ---- seasonal mode (local date at each call) ----
  static bool IsChristmasAvailable();
  static bool IsChristmasActive();
  static void UpdateChristmasActiveState(bool isOn);
  static void ToggleChristmasState();

  static int GetGameAge(AppType uApp);
  static int GetMinigameAge(int minigameID);
  static ESaveLoadState State() { return m_state; }
  static void SetState(ESaveLoadState state) { m_state = state; }
  static std::string storeLink();

  // ---- start-up, reset, log-out ----
  static void Initialise();
  static void Reset();
  static void LogoutAndReset();
  static void RecordDebugLogs(const std::string& logString, const std::string& stackTrace,
                              ConsoleMessageType type);

  // ---- legacy readers ----
  static void GetOndaviSavedIDs();
  static void GetOVIDsFromProfileString(const std::string& profileData, std::vector<std::string>& targetList);
  static std::vector<std::pair<std::string, std::string>> TYPES(const std::string& DataType);
  static std::vector<int> FindDataTypeIndex(const std::string& DataType);
  static void LoadMosaicSavedData();
  static platform::engine::Coroutine LoadGameData();
  // Parses the legacy binary save; the serials read, or nothing when the stream is damaged
  // (the reason in `error`).
  static std::optional<std::vector<std::string>> ParseMosaicSave(const std::vector<std::uint8_t>& bytes,
                                                                 std::string* error = nullptr);

  // ---- static state ----
  static inline int m_currentAppIndex = -1;
  static inline std::string appVersion;
  static inline bool allowLogRecord = false;
  static inline std::string logOutput;
  static inline bool m_isFirstTime = false;
  static inline bool m_isSinglePlayer = true;
  static inline std::vector<int> supportedLanguageIDs;
  static inline std::array<float, 2> deviceCanvasSize{0, 0};
  static inline bool UIKitReady = false;
  static inline bool forceReset = false;
  static inline bool allowReset = false;
  static inline int defaultScreenTimeout = 0;
  static inline const std::string ChristmasKey = "ChristmasModeActive";

  // Legacy-reader state (filled per edition when GetOndaviSavedIDs runs).
  static inline std::string gameDataStringName = "GameData";
  static inline std::string dataSplitKey;
  static inline std::string varKey;
  static inline std::string profileSplitKey;
  static inline std::string arraySplitKey;
  static inline int ondaviIDindex = 0;
  static inline int gameCountIndex = 0;
  static inline const std::string ProfileType = "PROFILE";
  static inline std::vector<std::string> GameDataListType;
  static inline std::vector<std::string> GameDataListName;
  static inline std::vector<std::string> GameDataListValue;
  static inline std::vector<std::string> retrievedOVIDs;
  static inline bool dataOpInprogress = false;
  static inline ESaveLoadState m_state = ESaveLoadState::None;
  static inline std::string m_saveFilename = "//VelloraMosaicMainGameController.dat";
  static inline std::vector<std::uint8_t> m_loadBuffer;

  // Test support: every static back to its start value (the edition too).
  static void ResetForTesting();
};

}  // namespace app
