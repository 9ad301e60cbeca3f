/*
 * Keeps process-wide application, device, screen and key state behind static getters and setters.
 * The first three groups share one mutex; key events have their own. Getters return copies, so no
 * caller holds a reference into the state once the lock is released. Some values are worked out on
 * demand: the data path from the environment on each call, the system text, device id and device
 * name at first read, then stored. Injected keys wait in pending sets until BeginFrame makes them
 * visible.
 */
#include "platform/engine/application.h"

#include <spawn.h>
#include <spdlog/spdlog.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

#include "platform/engine/engine.h"

extern char** environ;

namespace platform::engine {

namespace {

// An unset variable and one set to the empty string both give the fallback.
std::string EnvOr(const char* name, const std::string& fallback = {}) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

std::string HostName() {
  // The buffer starts as zeros and gethostname is told it is one byte shorter, so the text ends in
  // a NUL even when a long name is cut.
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf;
}

std::string UnameText() {
  utsname u{};
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

// Two 64-bit FNV-1a hashes over a salted input: a stable id that does not reveal the input.
std::string HashedId(const std::string& input) {
  // Each byte is mixed in by xor, then multiply; the unsigned product wraps at 64 bits by design.
  // The byte is read as unsigned char so that values above 127 do not sign-extend into the upper
  // bits.
  auto fnv = [](const std::string& s, std::uint64_t h) {
    for (unsigned char ch : s) {
      h ^= ch;
      h *= 1099511628211ull;
    }
    return h;
  };
  std::uint64_t a = fnv("ondavi-device:" + input, 14695981039346656037ull);
  // The second hash puts the salt at the other end and starts from the first result, so the two
  // halves differ for the same input. Changing a salt or a start value changes the id of every
  // device that uses the default.
  std::uint64_t b = fnv(input + ":ondavi-device", a ^ 0x9e3779b97f4a7c15ull);
  // Two zero-padded groups of 16 hex digits plus the final NUL make 33 bytes.
  char out[33];
  std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return out;
}

std::string DefaultDeviceId() {
  std::ifstream in("/etc/machine-id");
  std::string id;
  // A missing, unreadable or blank file falls back to the host name; whichever text is used leaves
  // here only in hashed form.
  if (!(in >> id) || id.empty()) id = HostName();
  return HashedId(id);
}

// The initial values are the defaults: ResetToDefaults assigns a freshly built object, so a new
// field needs its default here and nothing else.
struct AppFacts {
  std::string product = "Ondavi";
  std::string version = "1.0.0";
  std::string identifier = "com.ondavi.app";
  std::string data_path;  // "" = look up
  RuntimePlatform platform = RuntimePlatform::Android;
  bool editor = false;
  NetworkReachability reachability = NetworkReachability::ViaLocalAreaNetwork;
  SystemLanguage language = SystemLanguage::English;
  int target_fps = -1;
  std::vector<std::string> opened;
  bool system_open = false;
  std::string clipboard;
};

// An empty optional means neither set nor looked up yet. An empty string given to a setter is a
// value like any other and does not bring the lookup back.
struct DeviceFacts {
  std::optional<std::string> model, os, id, name;
};

struct ScreenFacts {
  int width = 1080;
  int height = 1920;
  float dpi = 420;
  int sleep_timeout = Screen::kSystemSetting;
};

// Guards App(), Device() and Scr(). It is not recursive, so code that holds it must not call a
// public getter or setter that locks it again.
std::mutex g_mutex;
// Built on first use, so it does not depend on the initialisation order of other source files.
// Callers take g_mutex before using the reference.
AppFacts& App() {
  static AppFacts f;
  return f;
}
DeviceFacts& Device() {
  static DeviceFacts f;
  return f;
}
ScreenFacts& Scr() {
  static ScreenFacts f;
  return f;
}

bool AllowedForSystemOpen(const std::string& url) {
  auto lower = url.substr(0, std::min<size_t>(url.size(), 8));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  bool scheme =
      lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0;
  // Bytes below 0x20 and 0x7f are refused. Reading them as unsigned char lets UTF-8 bytes from
  // 0x80 up pass instead of counting as negative numbers.
  bool clean = std::none_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  return scheme && clean;
}

// Starts the opener with the URL as one argument of its own, so no shell parses it. The calling
// thread waits until the child exits, so this must not run while g_mutex is held.
void SystemOpen(const std::string& url) {
  std::string prog = "xdg-open";
  // The argument list must end in a null pointer, and both strings must outlive the spawn call.
  std::vector<char*> argv{prog.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns an error number instead of setting errno; on failure
  // there is no child to wait for.
  if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    spdlog::warn("Could not start xdg-open for a URL.");
    return;
  }
  // xdg-open hands the URL over and returns quickly; reap it so no zombie stays.
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

// ---- Application ----------------------------------------------------------------------

std::string Application::ProductName() {
  std::lock_guard g(g_mutex);
  return App().product;
}
void Application::SetProductName(std::string name) {
  std::lock_guard g(g_mutex);
  App().product = std::move(name);
}
std::string Application::Version() {
  std::lock_guard g(g_mutex);
  return App().version;
}
void Application::SetVersion(std::string version) {
  std::lock_guard g(g_mutex);
  App().version = std::move(version);
}
std::string Application::Identifier() {
  std::lock_guard g(g_mutex);
  return App().identifier;
}
void Application::SetIdentifier(std::string id) {
  std::lock_guard g(g_mutex);
  App().identifier = std::move(id);
}

// Copies the two stored values under the lock, then reads the environment without it. With nothing
// set and no HOME, the result is /tmp/.local/share/ followed by the product name, so
// SetProductName can move the folder.
std::string Application::PersistentDataPath() {
  std::string set, product;
  {
    std::lock_guard g(g_mutex);
    set = App().data_path;
    product = App().product;
  }
  if (!set.empty()) return set;
  std::string env = EnvOr("ONDAVI_DATA_DIR");
  if (!env.empty()) return env;
  std::string xdg = EnvOr("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is skipped, as the XDG rules ask, and the HOME lookup is used
  // instead.
  if (!xdg.empty() && xdg.front() == '/') return xdg + "/" + product;
  std::string home = EnvOr("HOME", "/tmp");
  return home + "/.local/share/" + product;
}
void Application::SetPersistentDataPath(std::string path) {
  std::lock_guard g(g_mutex);
  App().data_path = std::move(path);
}

RuntimePlatform Application::Platform() {
  std::lock_guard g(g_mutex);
  return App().platform;
}
void Application::SetPlatform(RuntimePlatform platform) {
  std::lock_guard g(g_mutex);
  App().platform = platform;
}
bool Application::IsEditor() {
  std::lock_guard g(g_mutex);
  return App().editor;
}
void Application::SetIsEditor(bool editor) {
  std::lock_guard g(g_mutex);
  App().editor = editor;
}
// Reads through Platform(), which takes the lock itself; locking here as well would deadlock.
bool Application::IsMobilePlatform() {
  auto p = Platform();
  return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

NetworkReachability Application::InternetReachability() {
  std::lock_guard g(g_mutex);
  return App().reachability;
}
void Application::SetInternetReachability(NetworkReachability reachability) {
  std::lock_guard g(g_mutex);
  App().reachability = reachability;
}

SystemLanguage Application::GetSystemLanguage() {
  std::lock_guard g(g_mutex);
  return App().language;
}
void Application::SetSystemLanguage(SystemLanguage language) {
  std::lock_guard g(g_mutex);
  App().language = language;
}

int Application::TargetFrameRate() {
  std::lock_guard g(g_mutex);
  return App().target_fps;
}
void Application::SetTargetFrameRate(int fps) {
  std::lock_guard g(g_mutex);
  App().target_fps = fps;
}

void Application::OpenURL(const std::string& url) {
  bool open = false;
  {
    std::lock_guard g(g_mutex);
    // Recorded before the checks, so a URL that is refused below still shows up in OpenedUrls. The
    // switch is read under the same lock, which ends before the opener starts.
    App().opened.push_back(url);
    open = App().system_open;
  }
  if (!open) return;
  if (!AllowedForSystemOpen(url)) {
    spdlog::warn("Refused to hand a URL with an unsupported scheme or control characters to the system.");
    return;
  }
  SystemOpen(url);
}
std::vector<std::string> Application::OpenedUrls() {
  std::lock_guard g(g_mutex);
  return App().opened;
}
void Application::ClearOpenedUrls() {
  std::lock_guard g(g_mutex);
  App().opened.clear();
}
void Application::SetSystemUrlOpening(bool enabled) {
  std::lock_guard g(g_mutex);
  App().system_open = enabled;
}

std::string Application::SystemCopyBuffer() {
  std::lock_guard g(g_mutex);
  return App().clipboard;
}
void Application::SetSystemCopyBuffer(std::string text) {
  std::lock_guard g(g_mutex);
  App().clipboard = std::move(text);
}

bool Application::IsFocused() {
  Engine* e = Engine::Current();
  return e ? e->IsFocused() : true;
}
void Application::Quit() {
  // Without a current engine this does nothing.
  if (Engine* e = Engine::Current()) e->Quit();
}

void Application::ResetToDefaults() {
  std::lock_guard g(g_mutex);
  // Replaces the whole record, so the clipboard and the recorded URLs are emptied and system
  // opening is switched off too.
  App() = AppFacts{};
}

// ---- SystemInfo -----------------------------------------------------------------------

std::string SystemInfo::DeviceModel() {
  std::lock_guard g(g_mutex);
  // The default is not stored, unlike the looked-up facts below.
  return Device().model.value_or("Ondavi Desktop");
}
void SystemInfo::SetDeviceModel(std::string model) {
  std::lock_guard g(g_mutex);
  Device().model = std::move(model);
}
std::string SystemInfo::OperatingSystem() {
  std::lock_guard g(g_mutex);
  // Looked up while the lock is held, so threads racing for the first read get one shared result.
  // It is kept until a setter or a reset replaces it.
  if (!Device().os) Device().os = UnameText();
  return *Device().os;
}
void SystemInfo::SetOperatingSystem(std::string os) {
  std::lock_guard g(g_mutex);
  Device().os = std::move(os);
}
std::string SystemInfo::DeviceUniqueIdentifier() {
  std::lock_guard g(g_mutex);
  // DefaultDeviceId reads a file but never takes g_mutex, which is what allows the call under the
  // lock. A later change of the machine id goes unnoticed until a reset.
  if (!Device().id) Device().id = DefaultDeviceId();
  return *Device().id;
}
void SystemInfo::SetDeviceUniqueIdentifier(std::string id) {
  std::lock_guard g(g_mutex);
  Device().id = std::move(id);
}
std::string SystemInfo::DeviceName() {
  std::lock_guard g(g_mutex);
  if (!Device().name) Device().name = HostName();
  return *Device().name;
}
void SystemInfo::SetDeviceName(std::string name) {
  std::lock_guard g(g_mutex);
  Device().name = std::move(name);
}
void SystemInfo::ResetToDefaults() {
  std::lock_guard g(g_mutex);
  // Emptying the optionals makes the next read look the values up again.
  Device() = DeviceFacts{};
}

// ---- Screen ---------------------------------------------------------------------------

int Screen::Width() {
  std::lock_guard g(g_mutex);
  return Scr().width;
}
int Screen::Height() {
  std::lock_guard g(g_mutex);
  return Scr().height;
}
void Screen::SetSize(int width, int height) {
  std::lock_guard g(g_mutex);
  // Negative sizes become 0: SetSize(-5, 800) stores 0 by 800.
  Scr().width = std::max(width, 0);
  Scr().height = std::max(height, 0);
}
float Screen::Dpi() {
  std::lock_guard g(g_mutex);
  return Scr().dpi;
}
void Screen::SetDpi(float dpi) {
  std::lock_guard g(g_mutex);
  Scr().dpi = dpi;
}
int Screen::SleepTimeout() {
  std::lock_guard g(g_mutex);
  return Scr().sleep_timeout;
}
void Screen::SetSleepTimeout(int timeout) {
  std::lock_guard g(g_mutex);
  Scr().sleep_timeout = timeout;
}
void Screen::ResetToDefaults() {
  std::lock_guard g(g_mutex);
  Scr() = ScreenFacts{};
}

// ---- Input ----------------------------------------------------------------------------

namespace {
// Injected events collect in the pending sets, while up and down hold what the current frame sees.
// Being sets, they merge repeated injections of one key before a frame into one event.
struct KeyState {
  std::mutex m;
  std::set<KeyCode> pending_up, pending_down, up, down;
};
KeyState& Keys() {
  static KeyState k;
  return k;
}
}  // namespace

bool Input::GetKeyUp(KeyCode key) {
  auto& k = Keys();
  std::lock_guard g(k.m);
  // Reading does not consume the event, so several callers in one frame get the same answer.
  return k.up.count(key) != 0;
}
bool Input::GetKeyDown(KeyCode key) {
  auto& k = Keys();
  std::lock_guard g(k.m);
  return k.down.count(key) != 0;
}
void Input::InjectKeyUp(KeyCode key) {
  auto& k = Keys();
  std::lock_guard g(k.m);
  k.pending_up.insert(key);
}
void Input::InjectKeyDown(KeyCode key) {
  auto& k = Keys();
  std::lock_guard g(k.m);
  k.pending_down.insert(key);
}
void Input::BeginFrame() {
  auto& k = Keys();
  std::lock_guard g(k.m);
  // Replaces the visible set instead of adding to it, which ends last frame's events. A key
  // injected during frame 5 is seen in frame 6 and gone in frame 7. A second call within one frame
  // would drop that frame's events early.
  k.up = std::exchange(k.pending_up, {});
  k.down = std::exchange(k.pending_down, {});
}
void Input::ResetToDefaults() {
  auto& k = Keys();
  std::lock_guard g(k.m);
  // The pending sets are cleared too, or an earlier injection would surface in the next frame.
  k.pending_up.clear();
  k.pending_down.clear();
  k.up.clear();
  k.down.clear();
}

}  // namespace platform::engine
