#pragma once
// Application, device and screen facts, and keyboard events. Every fact has a setter so
// tests and the command line can play any phone; all are safe to read from any thread.
// ResetToDefaults() puts a facade back as it was at start-up.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::engine {

enum class NetworkReachability { NotReachable = 0, ViaCarrierData = 1, ViaLocalAreaNetwork = 2 };

enum class RuntimePlatform {
  Android = 0,
  IPhonePlayer = 1,
  LinuxPlayer = 2,
  WindowsPlayer = 3,
  OSXPlayer = 4,
  LinuxEditor = 5,
  WindowsEditor = 6,
  OSXEditor = 7,
};

enum class SystemLanguage {
  Unknown = 0,
  Arabic,
  Chinese,
  ChineseSimplified,
  ChineseTraditional,
  Croatian,
  Czech,
  Danish,
  Dutch,
  English,
  Finnish,
  French,
  German,
  Greek,
  Hebrew,
  Hungarian,
  Italian,
  Japanese,
  Korean,
  Norwegian,
  Polish,
  Portuguese,
  Romanian,
  Russian,
  Slovak,
  Spanish,
  Swedish,
  Turkish,
  Ukrainian,
};

class Application {
 public:
  static std::string ProductName();  // default "Ondavi"
  static void SetProductName(std::string name);
  static std::string Version();  // default "1.0.0"
  static void SetVersion(std::string version);
  static std::string Identifier();  // default "com.ondavi.app"
  static void SetIdentifier(std::string id);

  // The folder for the app's own files. First of: the setter's value, the environment
  // variable ONDAVI_DATA_DIR, $XDG_DATA_HOME/<product>, ~/.local/share/<product>. The
  // folder is not created here.
  static std::string PersistentDataPath();
  static void SetPersistentDataPath(std::string path);  // "" goes back to the lookup

  static RuntimePlatform Platform();  // default Android
  static void SetPlatform(RuntimePlatform platform);
  static bool IsEditor();  // default false
  static void SetIsEditor(bool editor);
  static bool IsMobilePlatform();  // Android or iPhone

  static NetworkReachability InternetReachability();  // default ViaLocalAreaNetwork
  static void SetInternetReachability(NetworkReachability reachability);

  static SystemLanguage GetSystemLanguage();  // default English
  static void SetSystemLanguage(SystemLanguage language);

  static int TargetFrameRate();  // default -1 (platform default)
  static void SetTargetFrameRate(int fps);

  // Records the URL (see OpenedUrls). Only with SetSystemUrlOpening(true), and only for
  // http, https and mailto links, is it also handed to xdg-open (never through a shell).
  static void OpenURL(const std::string& url);
  static std::vector<std::string> OpenedUrls();
  static void ClearOpenedUrls();
  static void SetSystemUrlOpening(bool enabled);  // default false

  // The system clipboard (kept in memory on the desktop).
  static std::string SystemCopyBuffer();
  static void SetSystemCopyBuffer(std::string text);

  // The current engine's focus state (true without an engine).
  static bool IsFocused();

  // The engine's own preference that accumulates the app's running time, in whole
  // milliseconds as text; added to whenever the app is paused or quits and saved with the
  // other preferences. Absent until the first pause or quit of the first run.
  static constexpr const char* SessionTimePrefKey = "EngineSessionTime";
  // Quits through the current engine.
  static void Quit();

  static void ResetToDefaults();
};

class SystemInfo {
 public:
  static std::string DeviceModel();  // default "Ondavi Desktop"
  static void SetDeviceModel(std::string model);
  static std::string OperatingSystem();  // default from uname, e.g. "Linux 6.1.0 x86_64"
  static void SetOperatingSystem(std::string os);
  // Stable per machine and product: 32 hex digits derived from /etc/machine-id (never the
  // raw machine id), or from the host name when that is missing.
  static std::string DeviceUniqueIdentifier();
  static void SetDeviceUniqueIdentifier(std::string id);
  static std::string DeviceName();  // default the host name
  static void SetDeviceName(std::string name);
  static void ResetToDefaults();
};

class Screen {
 public:
  static constexpr int kNeverSleep = -1;
  static constexpr int kSystemSetting = -2;

  static int Width();   // default 1080
  static int Height();  // default 1920
  static void SetSize(int width, int height);
  static float Dpi();  // default 420
  static void SetDpi(float dpi);
  // Seconds before the screen dims; kNeverSleep or kSystemSetting (the default).
  static int SleepTimeout();
  static void SetSleepTimeout(int timeout);
  static void ResetToDefaults();
};

enum class KeyCode {
  None = 0,
  Backspace,
  Tab,
  Return,
  Escape,
  Space,
  Menu,
  UpArrow,
  DownArrow,
  LeftArrow,
  RightArrow,
};

// Key events are injected from any thread and belong to the next frame: GetKeyUp(key) is
// true throughout the first frame that starts after InjectKeyUp(key), false afterwards.
class Input {
 public:
  static bool GetKeyUp(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static void InjectKeyUp(KeyCode key);
  static void InjectKeyDown(KeyCode key);
  // Called by the engine at the start of a frame.
  static void BeginFrame();
  static void ResetToDefaults();
};

}  // namespace platform::engine
