/*
 * Exchanges data with the backend over HTTP: uploads the files of registered folders and fetches
 * firmware and pressure calibration. Update, called per frame, turns flags into actions: a network
 * test that succeeds lets the tasks start, a task that finds the token expired asks for a log-in,
 * and a successful log-in starts the tasks again. Each task runs on a worker, hands one request at
 * a time to the main thread and sleeps until the answer or the time limit. Instance state is
 * shared under one mutex, folders and URLs under another.
 */
#include "device/core/ov_backend.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <nlohmann/json.hpp>

#include "device/core/ov_core.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log.h"
#include "device/core/ov_log_collector.h"
#include "device/core/ov_settings.h"
#include "platform/engine/application.h"
#include "platform/http/http_client.h"
#include "platform/http/http_types.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"
#include "platform/text/text.h"

namespace Ondavi {

namespace {

namespace http = platform::http;
using platform::engine::NetworkReachability;

const Logger& Log() {
  static const Logger logger{"Ondavi.OVBackend"};
  return logger;
}

constexpr int kTaskPriority = 10;

// Class-level state: the folder registry and the settings shared by every client.
struct ClassState {
  // Not recursive, so it must be released before calling anything that locks it: the handler set
  // by BridgeCoreRegistry, for one, ends in RegisterFolderForUpload, which takes it.
  std::mutex m;
  std::vector<std::pair<std::string, OVBackend::Endpoint>> folders;
  std::string baseURL{OVBackend::DefaultBaseURL};
  std::string firmwareEndpoint{OVBackend::DefaultFirmwareEndpoint};
  std::function<bool()> radioBusy;
  std::atomic<bool> bridged{false};
};

ClassState& K() {
  // Allocated once and never deleted, so code running during static destruction still finds a live
  // mutex and registry.
  static ClassState* k = new ClassState;
  return *k;
}

// Hands the registrations the core collected (and every later one) to the registry here.
void BridgeCoreRegistry() {
  // Set first, because a registration handed over during SetHandler goes to
  // RegisterFolderForUpload, which would otherwise still read false and bridge again.
  K().bridged.store(true);
  OVUploadRegistry::SetHandler([](const std::string& path, int endpoint) {
    // The number comes in as a plain int and is cast below, so it must name an enumerator.
    // PRESSURE is the upper bound: an endpoint added after it is refused here until this test is
    // widened.
    if (endpoint < 0 || endpoint > static_cast<int>(OVBackend::Endpoint::PRESSURE)) {
      Log().Warn(OV_CTX(path, endpoint), "Unknown upload endpoint, folder not registered.");
      return;
    }
    OVBackend::RegisterFolderForUpload(path, static_cast<OVBackend::Endpoint>(endpoint));
  });
}

// The token is placed in an Authorization header, where a line break or other control character
// would spoil the header. Bytes from 0x80 up are let through.
bool ValidToken(const std::string& token) {
  if (token.empty()) return false;
  for (unsigned char c : token)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// The body is included because Upload and HandleDownloadError search this text for the backend's
// messages, such as the one for an expired token.
std::string FailureText(const http::Response& r) { return r.error + ": " + r.Text(); }

// The token of a log-in answer, or the reason there is none in `failure`.
std::optional<std::string> ReadLoginAnswer(std::string_view body, const char*& failure) {
  // With the last argument false, bad JSON gives a discarded value instead of an exception, so a
  // broken answer becomes an ordinary log-in failure.
  auto answer = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) {
    failure = "Login answer is not a JSON object.";
    return std::nullopt;
  }
  auto member = answer.find("access_token");
  if (member == answer.end() || !member->is_string() || !ValidToken(member->get<std::string>())) {
    failure = "Login answer has no usable access_token.";
    return std::nullopt;
  }
  return member->get<std::string>();
}

}  // namespace

// One queued download. The kind tells which fields count: the three versions and the firmware
// callback, or the id, calibration version and calibration callback. It is held by shared_ptr
// because the worker and the main-thread closures use it in turn.
struct OVBackend::DownloadRequest {
  enum class Kind { Firmware, Calibration };
  Kind kind = Kind::Firmware;
  std::string hardwareVersion;
  std::string softwareVersion;
  std::string firmwareVersion;
  FirmwareCallback onFirmwareDownload;
  std::string ondaviId;
  std::string calibrationVersion;
  CalibrationCallback onCalibrationDownload;
};

// The one upload or download task: whether one runs, its handle, and a generation that
// Deinitialise and each new task move on, so a task of an earlier generation never marks
// the current one ended. Guarded by the state mutex.
struct OVBackend::TaskSlot {
  platform::TaskHandle task;
  bool active = false;
  std::uint64_t generation = 0;
  // Example: a task started as generation 1 ends after Deinitialise has moved the slot to 2. The
  // numbers differ, so it leaves the flag of any newer task alone.
  void EndIf(std::uint64_t g) {
    if (generation == g) active = false;
  }
};

// Instance state. Everything below `m` is guarded by it; `cv` is notified whenever
// uploadInProgress or downloadInProgress falls.
struct OVBackend::State {
  std::shared_ptr<platform::Clock> clock;
  std::shared_ptr<http::HttpClient> http;
  std::function<std::string()> accessKey;
  std::function<std::string()> accessSecret;
  Timing timing;

  mutable std::mutex m;
  std::condition_variable_any cv;

  // These starting values set the first run in motion: the first Update tests the network, success
  // starts the tasks, and they find tokenExpired true and ask for the first log-in.
  bool testNetwork = true;
  bool networkAvailable = false;
  NetworkReachability netReachability = NetworkReachability::NotReachable;

  bool uploadPending = true;
  bool uploadInProgress = false;
  Result uploadResult = Result::ERROR;
  TaskSlot uploadSlot;
  std::uint64_t uploadRequestId = 0;  // the upload request in force; older completions are ignored

  bool downloadPending = false;
  bool downloadInProgress = false;
  TaskSlot downloadSlot;
  std::uint64_t downloadRequestId = 0;
  std::deque<std::shared_ptr<DownloadRequest>> downloadQueue;

  bool loginInProgress = false;
  bool tokenExpired = true;
  std::string token;
  platform::Clock::TimePoint loginStarted{};

  // The pending flags say what is wanted, this one says that now is the time. Update looks at them
  // only when it is set, so an upload waiting for a log-in stays pending until the log-in
  // succeeds.
  bool shouldSpawnTask = false;
  bool shouldLogin = false;

  // Request holders: aborting one abandons its request without a callback.
  http::RequestPtr networkCheckObject;
  http::RequestPtr loginObject;
  http::RequestPtr uploadObject;
  http::RequestPtr downloadObject;

  // The caller holds m. Before the first log-in the token is empty and the result is just the
  // scheme and a space.
  std::string BearerLocked() const { return "Bearer " + token; }
};

// ---- enumeration names ----

std::string EnumName(OVBackend::Endpoint v) {
  switch (v) {
    case OVBackend::Endpoint::LOGS:
      return "LOGS";
    case OVBackend::Endpoint::SENSORS:
      return "SENSORS";
    case OVBackend::Endpoint::OFFLINE_SESSIONS:
      return "OFFLINE_SESSIONS";
    case OVBackend::Endpoint::PRESSURE:
      return "PRESSURE";
  }
  return std::to_string(static_cast<int>(v));
}

std::string EnumName(OVBackend::Result v) {
  switch (v) {
    case OVBackend::Result::OK:
      return "OK";
    case OVBackend::Result::ERROR:
      return "ERROR";
    case OVBackend::Result::TOKEN_EXPIRED:
      return "TOKEN_EXPIRED";
    case OVBackend::Result::TOO_LARGE:
      return "TOO_LARGE";
  }
  return std::to_string(static_cast<int>(v));
}

// ---- class level ----

void OVBackend::RegisterFolderForUpload(const std::string& path, Endpoint endpoint) {
  // Allows folders to be registered before any backend exists. It stands outside the lock because
  // the handler it installs locks the same mutex.
  if (!K().bridged.load()) BridgeCoreRegistry();
  {
    std::lock_guard g(K().m);
    // The first registration of a path wins: the same path with a different endpoint changes
    // nothing. Paths are compared as written.
    for (const auto& f : K().folders)
      if (f.first == path) return;
    K().folders.emplace_back(path, endpoint);
  }
  Log().Debug(OV_CTX(path), "Folder registered.");
}

std::vector<std::pair<std::string, OVBackend::Endpoint>> OVBackend::RegisteredFolders() {
  std::lock_guard g(K().m);
  return K().folders;
}

std::string OVBackend::BaseURL() {
  std::lock_guard g(K().m);
  return K().baseURL;
}

void OVBackend::SetBaseURL(std::string url) {
  // The default also replaces an empty string so that back() below has a character to read. The
  // closing slash is needed because GetFullURL simply joins the parts: "host/api" becomes
  // "host/api/", and "x" then gives "host/api/x".
  if (url.empty()) url = std::string(DefaultBaseURL);
  if (url.back() != '/') url += '/';
  std::lock_guard g(K().m);
  K().baseURL = std::move(url);
}

std::string OVBackend::GetFullURL(std::string_view endpoint) { return BaseURL() + std::string(endpoint); }

std::string OVBackend::FirmwareEndpoint() {
  std::lock_guard g(K().m);
  return K().firmwareEndpoint;
}

std::string_view OVBackend::EndpointPath(Endpoint endpoint) {
  switch (endpoint) {
    case Endpoint::LOGS:
      return LogsEndpoint;
    case Endpoint::SENSORS:
      return SensorsEndpoint;
    case Endpoint::OFFLINE_SESSIONS:
      return OfflineSessionsEndpoint;
    case Endpoint::PRESSURE:
      return PressureDataEndpoint;
  }
  return LogsEndpoint;
}

void OVBackend::SetRadioBusyCheck(std::function<bool()> check) {
  std::lock_guard g(K().m);
  K().radioBusy = std::move(check);
}

bool OVBackend::IsRadioBusy() {
  // The check is copied and called without the mutex, so it may use this class's static functions
  // itself. The worker tasks call it too, so it must tolerate threads other than the main one.
  std::function<bool()> check;
  {
    std::lock_guard g(K().m);
    check = K().radioBusy;
  }
  return check && check();
}

void OVBackend::InstallCoreHooks() {
  auto& hooks = OVCore::ManagerHooks();
  // Shared ownership is required, not just convenient: the tasks call shared_from_this, which
  // throws on an object that no shared_ptr owns.
  hooks.CreateBackend = [] { return std::make_shared<OVBackend>(); };
  hooks.UpdateBackend = [](OVBackend& backend) { backend.Update(); };
  BridgeCoreRegistry();
}

void OVBackend::ResetForTesting() {
  // The bridge flag and the installed handler stay, so folders registered through the core keep
  // arriving after a reset. Existing backends keep their instance state.
  std::lock_guard g(K().m);
  K().folders.clear();
  K().baseURL = std::string(DefaultBaseURL);
  K().firmwareEndpoint = std::string(DefaultFirmwareEndpoint);
  K().radioBusy = nullptr;
}

std::optional<std::string> OVBackend::ParseLoginAnswer(std::string_view body) {
  const char* failure = "";
  // The reason is dropped here; Login calls ReadLoginAnswer directly because it logs the reason.
  return ReadLoginAnswer(body, failure);
}

// Replaces each run of white space with one space, so a multi-line answer fits on one log line: "a
// \n\t b" becomes "a b". A run at the start or end also leaves one space. Other characters are
// copied as their original bytes, so multi-byte ones stay whole.
std::string OVBackend::CollapseWhiteSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_space = false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t start = pos;
    char32_t cp = platform::text::NextCodePoint(text, pos);
    if (platform::text::IsWhiteSpace(cp)) {
      if (!in_space) out += ' ';
      in_space = true;
    } else {
      out.append(text.substr(start, pos - start));
      in_space = false;
    }
  }
  return out;
}

// Takes the file name out of a header value such as: attachment; filename="a.bin"; size=3, which
// gives a.bin when the name checks below accept it. The result has three cases: nothing when the
// marker is missing or the name is refused, an empty string when the marker has no name after it,
// and otherwise the trimmed name.
std::optional<std::string> OVBackend::FilenameFromContentDisposition(std::string_view value) {
  static constexpr std::string_view kMarker = "filename=";
  auto at = value.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = value.substr(at + kMarker.size());
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  std::string_view name;
  // A quoted name runs to the next quote, so it may contain a semicolon; without a closing quote
  // the rest of the value is taken. In "a.bin" the closing quote is at position 6, so five
  // characters are copied from position 1.
  if (!rest.empty() && rest.front() == '"') {
    auto close = rest.find('"', 1);
    name = close == std::string_view::npos ? rest.substr(1) : rest.substr(1, close - 1);
  } else {
    name = rest.substr(0, rest.find(';'));
  }
  std::string trimmed = platform::text::Trim(name, " \t\"'");
  // An empty name is a valid result and differs from a refused one: GetLatestFirmware then still
  // calls its callback, with an empty name.
  if (trimmed.empty()) return std::string();
  if (trimmed == "." || trimmed == "..") return std::nullopt;
  if (!platform::text::IsValidUtf8(trimmed)) return std::nullopt;
  // The name is chosen by the server, so path separators are refused along with control
  // characters; otherwise it could point outside the folder it is joined to.
  for (unsigned char c : trimmed)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return std::nullopt;
  // The limit counts UTF-16 units, not bytes: a two-byte é counts as one.
  if (platform::text::Utf16Length(trimmed) > MaxDownloadFilenameLength) return std::nullopt;
  if (!OVLocalStore::IsAcceptableFilename(trimmed)) return std::nullopt;
  return trimmed;
}

// ---- construction ----

OVBackend::OVBackend() : OVBackend(Options{}) {}

// Each option left empty gets the process-wide default; the key and secret defaults are functions,
// so they are read at each log-in rather than here. The network starts with the first Update, not
// in the constructor.
OVBackend::OVBackend(Options options) : s_(std::make_unique<State>()) {
  s_->clock = options.clock ? options.clock : platform::Clock::DefaultShared();
  s_->http = options.http ? options.http : http::HttpClient::Default();
  s_->accessKey = options.accessKey ? options.accessKey : [] { return OVCore::ACCESS_KEY(); };
  s_->accessSecret = options.accessSecret ? options.accessSecret : [] { return OVCore::ACCESS_SECRET(); };
  s_->timing = options.timing;
  {
    std::lock_guard g(K().m);
    // The firmware endpoint is shared by the whole class, so constructing a backend resets it for
    // existing ones as well.
    K().firmwareEndpoint =
        OVSettings::UseTestFirmware ? OVSettings::TestFirmwareEndpoint : std::string(DefaultFirmwareEndpoint);
  }
  BridgeCoreRegistry();
}

OVBackend::~OVBackend() {
  std::vector<http::RequestPtr> holders;
  platform::TaskHandle up, down;
  {
    // The holders and handles are copied under the lock and aborted after it is released, so no
    // Abort runs with the mutex held.
    std::lock_guard g(s_->m);
    holders = {s_->networkCheckObject, s_->loginObject, s_->uploadObject, s_->downloadObject};
    up = s_->uploadSlot.task;
    down = s_->downloadSlot.task;
  }
  for (auto& h : holders)
    if (h) h->Abort();
  up.Abort();
  down.Abort();
}

// ---- flags ----

void OVBackend::TryUploadNow() {
  // Only sets flags and returns at once. The next Update tests the network, and the upload starts
  // when that test has succeeded.
  std::lock_guard g(s_->m);
  s_->uploadPending = true;
  s_->testNetwork = true;
}

bool OVBackend::IsLoggedIn() const {
  std::lock_guard g(s_->m);
  return !s_->tokenExpired;
}

bool OVBackend::NetworkAvailable() const {
  std::lock_guard g(s_->m);
  return s_->networkAvailable;
}

std::size_t OVBackend::QueuedDownloads() const {
  // The download being worked on is not counted, as DownloadTask removes it from the queue before
  // sending it.
  std::lock_guard g(s_->m);
  return s_->downloadQueue.size();
}

void OVBackend::Deinitialise() {
  platform::TaskHandle up, down;
  {
    std::lock_guard g(s_->m);
    // Raising the generation cuts the running tasks off from their slots: when they end later,
    // EndIf no longer matches. The slots are free at once, so a new task can start before the old
    // ones have noticed the stop.
    for (TaskSlot* slot : {&s_->uploadSlot, &s_->downloadSlot}) {
      slot->active = false;
      ++slot->generation;
    }
    up = std::exchange(s_->uploadSlot.task, {});
    down = std::exchange(s_->downloadSlot.task, {});
  }
  up.Abort();
  down.Abort();
}

// ---- per frame ----

void OVBackend::Update() {
  // Comes first so that a log-in past its limit is cleared before Login is considered, and a new
  // one can start in the same frame. Below, each flag is taken and cleared under the lock and
  // acted on after it, since the functions called lock the same mutex.
  CheckLoginLimit();
  bool test = false;
  {
    std::lock_guard g(s_->m);
    test = std::exchange(s_->testNetwork, false);
  }
  if (test) StartNetworkTest();
  bool login = false;
  {
    std::lock_guard g(s_->m);
    login = std::exchange(s_->shouldLogin, false);
  }
  if (login) Login();
  bool upload = false, download = false;
  {
    std::lock_guard g(s_->m);
    // The pending flags are cleared only together with shouldSpawnTask. Without it they keep their
    // value for a later frame.
    if (std::exchange(s_->shouldSpawnTask, false)) {
      upload = std::exchange(s_->uploadPending, false);
      download = std::exchange(s_->downloadPending, false);
    }
  }
  if (upload) SpawnUploadTask();
  if (download) SpawnDownloadTask();
}

// ---- network test ----

void OVBackend::StartNetworkTest() {
  Log().Debug("Testing network reachability.");
  NetworkReachability reach = platform::engine::Application::InternetReachability();
  http::RequestPtr previous;
  {
    std::lock_guard g(s_->m);
    // The network counts as unavailable while the test runs, so a task that starts in the meantime
    // ends at its own check.
    s_->networkAvailable = false;
    s_->netReachability = reach;
    previous = std::move(s_->networkCheckObject);
    s_->networkCheckObject = nullptr;
  }
  // A newer test replaces one still running.
  if (previous) previous->Abort();
  // Returning here leaves networkAvailable false, which stops downloads as well as uploads.
  if (OVSettings::DisableBackendUpload) return;
  if (reach == NetworkReachability::NotReachable) {
    Log().Debug("Network not reachable.");
    return;
  }
  auto request =
      http::Request::Get(GetFullURL(NetworkTestEndpoint)).WithTimeout(s_->timing.networkTestTimeout);
  std::weak_ptr<OVBackend> weak = weak_from_this();
  auto handle = s_->http->Send(std::move(request), [weak](const http::Response& r) {
    auto self = weak.lock();
    if (!self) return;
    State& s = *self->s_;
    // The text of the answer decides, not the status code: a page from some other server that
    // answers in the backend's place does not count unless it contains the word.
    if (r.Text().find("Success") != std::string::npos) {
      Log().Debug("Network available.");
      std::lock_guard g(s.m);
      s.networkCheckObject = nullptr;
      s.networkAvailable = true;
      // Both tasks are asked for even if nothing is queued; each one finds out for itself whether
      // there is work.
      s.shouldSpawnTask = true;
      s.uploadPending = true;
      s.downloadPending = true;
    } else {
      std::string err = CollapseWhiteSpace(r.error);
      Log().Warn(OV_CTX(err), "Network not available.");
      std::lock_guard g(s.m);
      s.networkCheckObject = nullptr;
      s.networkAvailable = false;
    }
  });
  // Callbacks run on this thread, in a later frame: the holder is recorded before its end.
  std::lock_guard g(s_->m);
  s_->networkCheckObject = handle;
}

// ---- log-in ----

void OVBackend::Login() {
  std::string bearer;
  {
    std::lock_guard g(s_->m);
    if (s_->loginInProgress) return;
    // Both tasks may ask; a request made before the last log-in succeeded is already served.
    if (!s_->tokenExpired) return;
    s_->loginInProgress = true;
    s_->loginStarted = s_->clock->Now();
    // The old token goes along with the log-in request. It is read under the lock, while the key
    // and secret functions are called outside it.
    bearer = s_->BearerLocked();
  }
  Log().Debug("Logging into backend.");
  http::Fields form{{"access_key", s_->accessKey()}, {"access_secret", s_->accessSecret()}};
  auto request =
      http::Request::PostForm(GetFullURL(LoginEndpoint), std::move(form))
          .WithHeader("Authorization", std::move(bearer))
          // A backstop only: the per-frame step abandons the log-in at loginLimit.
          .WithTimeout(std::chrono::duration_cast<std::chrono::milliseconds>(s_->timing.loginLimit) +
                       std::chrono::seconds(10));
  std::weak_ptr<OVBackend> weak = weak_from_this();
  auto handle = s_->http->Send(std::move(request), [weak](const http::Response& r) {
    auto self = weak.lock();
    if (!self) return;
    State& s = *self->s_;
    // The token stays expired and no flag is raised, so a failed log-in is not repeated every
    // frame. The pending work waits for the next successful network test or queued download, whose
    // task asks for a log-in again.
    auto fail = [&s](const std::string& text) {
      {
        std::lock_guard g(s.m);
        s.loginInProgress = false;
        s.loginObject = nullptr;
      }
      std::string err = CollapseWhiteSpace(text);
      Log().Warn(OV_CTX(err), "Login failed.");
    };
    if (!r.Succeeded()) {
      fail(FailureText(r));
      return;
    }
    // The answer is never logged: it carries the token.
    const char* failure = "";
    std::optional<std::string> token = ReadLoginAnswer(r.Text(), failure);
    if (!token) {
      fail(failure);
      return;
    }
    Log().Debug("Login succeed.");
    // Token and flags change in one step, so a task that sees tokenExpired false also reads the
    // new token. shouldSpawnTask then releases the work that was waiting for the log-in.
    std::lock_guard g(s.m);
    s.token = std::move(*token);
    s.loginObject = nullptr;
    s.loginInProgress = false;
    s.tokenExpired = false;
    s.shouldSpawnTask = true;
  });
  std::lock_guard g(s_->m);
  if (s_->loginInProgress) s_->loginObject = handle;
}

void OVBackend::CheckLoginLimit() {
  http::RequestPtr holder;
  {
    std::lock_guard g(s_->m);
    // A log-in that has lasted exactly loginLimit is still left running. Clearing loginInProgress
    // below is what allows the next Login to start.
    if (!s_->loginInProgress || s_->clock->Now() - s_->loginStarted <= s_->timing.loginLimit) return;
    holder = std::move(s_->loginObject);
    s_->loginObject = nullptr;
    s_->loginInProgress = false;
  }
  if (holder) holder->Abort();
  std::string err = "Login timed out.";
  Log().Warn(OV_CTX(err), "Login failed.");
}

// ---- uploads ----

bool OVBackend::WaitWhileRadioBusy(std::stop_token stop, platform::Clock::Duration step) {
  // Returns true when the radio is free and false when the task should stop. An idle radio costs
  // no sleep, but a stop requested by then is still reported.
  while (IsRadioBusy()) {
    if (stop.stop_requested() || s_->clock->SleepFor(step, stop) == platform::WaitStatus::Aborted)
      return false;
  }
  return !stop.stop_requested();
}

void OVBackend::SpawnTask(TaskSlot& slot, const char* name, const char* already, const char* trying,
                          std::function<void(std::stop_token, std::uint64_t)> body) {
  std::uint64_t generation = 0;
  {
    std::lock_guard g(s_->m);
    // A task that has been told to stop does not block a new one, even if it has not ended yet.
    // The generation keeps the two apart.
    if (!slot.active || slot.task.StopRequested()) {
      generation = ++slot.generation;
      slot.active = true;
    }
  }
  // The counter is raised before use, so a task has generation 1 or higher and 0 can stand for an
  // unchanged slot.
  if (generation == 0) {
    Log().Debug(already);
    return;
  }
  Log().Debug(trying);
  auto handle = platform::TaskDistributor::Dispatch(
      name, kTaskPriority, [body = std::move(body), generation](std::stop_token st) { body(st, generation); });
  bool current;
  {
    std::lock_guard g(s_->m);
    // The task was dispatched without the lock, so Deinitialise may have run in between with no
    // handle to abort. The changed generation shows that, and the handle is aborted here instead
    // of being stored.
    current = slot.generation == generation;
    if (current) slot.task = handle;
  }
  if (!current) handle.Abort();  // Deinitialise came first
}

void OVBackend::SpawnUploadTask() {
  auto self = shared_from_this();
  SpawnTask(s_->uploadSlot, "UploadTask", "Already uploading.", "Trying to upload.",
            [self](std::stop_token st, std::uint64_t generation) {
              // A stop during this wait marks the upload as pending but does not set
              // shouldSpawnTask, so it resumes only when a network test, a log-in or a queued
              // download next starts tasks.
              if (!self->WaitWhileRadioBusy(st, self->s_->timing.radioWaitBeforeTask)) {
                std::lock_guard g(self->s_->m);
                self->s_->uploadPending = true;
                self->s_->uploadSlot.EndIf(generation);
                return;
              }
              self->UploadTask(st, generation);
            });
}

void OVBackend::EndTask(TaskSlot& slot, std::uint64_t generation) {
  std::lock_guard g(s_->m);
  slot.EndIf(generation);
}

void OVBackend::UploadTask(std::stop_token stop, std::uint64_t generation) {
  State& s = *s_;
  // Stopped or timed out: the next frame starts a new task, which sends the same file again.
  auto again = [&] {
    std::lock_guard g(s.m);
    s.uploadPending = true;
    s.shouldSpawnTask = true;
    s.uploadSlot.EndIf(generation);
  };
  try {
    auto folders = RegisteredFolders();
    if (folders.empty()) {
      Log().Debug("Nothing to upload.");
      EndTask(s_->uploadSlot, generation);
      return;
    }
    bool available;
    NetworkReachability reach;
    {
      std::lock_guard g(s.m);
      available = s.networkAvailable;
      reach = s.netReachability;
    }
    if (!available) {
      Log().Debug("Network not available.");
      EndTask(s_->uploadSlot, generation);
      return;
    }
    std::int64_t totalUploadSize = 0;
    for (const auto& folder : folders) totalUploadSize += OVLocalStore::GetDirectorySize(folder.first);
    // The limit applies to the sum over all folders, and a total equal to it still passes. Above
    // it nothing at all is sent unless the device is on a local network. The test precedes the
    // token check, so an upload that is held back does not cause a log-in.
    if (totalUploadSize > MaxCellularUploadSize && reach != NetworkReachability::ViaLocalAreaNetwork) {
      Log().Warn(OV_CTX(totalUploadSize), "Upload too large for mobile upload.");
      EndTask(s_->uploadSlot, generation);
      return;
    }
    bool expired;
    {
      std::lock_guard g(s.m);
      expired = s.tokenExpired;
      // The slot is released in the same step that asks for the log-in. Were it still active when
      // the log-in succeeds, SpawnTask would answer that an upload is already running and the
      // pending flag would be used up.
      if (expired) {
        s.uploadPending = true;
        s.shouldLogin = true;
        s.uploadSlot.EndIf(generation);
      }
    }
    if (expired) {
      Log().Debug("Login token expired.");
      return;
    }

    for (const auto& [folder, endpoint] : folders) {
      for (const auto& name : OVLocalStore::GetFilenamesFromDirectory(folder)) {
        if (stop.stop_requested()) {
          Log().Debug("Exiting upload task, thread aborted.");
          again();
          return;
        }
        auto file = OVLocalStore::Open(folder, name, true, false);
        if (!file) continue;
        // Nothing to send, so the file is removed rather than being found again on each run.
        if (file->GetData().empty()) {
          file->Delete();
          continue;
        }
        if (!WaitWhileRadioBusy(stop, s.timing.radioWaitBeforeFile)) {
          Log().Debug("Exiting upload task, thread aborted.");
          again();
          return;
        }
        // Taken before the request is handed over, so the limit also covers the time it waits for
        // the main thread.
        auto t0 = s.clock->Now();
        Upload(file->GetData(), endpoint);
        Result result;
        {
          std::unique_lock lock(s.m);
          // The generation is part of the condition because a newer task may already have set
          // uploadInProgress again; this worker would otherwise wait for an answer that is not its
          // own.
          auto status = s.clock->WaitUntil(lock, s.cv, t0 + s.timing.requestLimit, stop, [&s, generation] {
            return !s.uploadInProgress || s.uploadSlot.generation != generation;
          });
          if (status == platform::WaitStatus::Aborted || stop.stop_requested()) {
            lock.unlock();
            Log().Debug("Exiting upload task, thread aborted.");
            again();
            return;
          }
          if (s.uploadSlot.generation != generation) {
            // A newer upload task has taken over (a failure ended this run early and the
            // log-in started another): the answer and the files are the new task's now.
            lock.unlock();
            Log().Debug("Exiting upload task, a newer one took over.");
            return;
          }
          if (status == platform::WaitStatus::TimedOut) {
            lock.unlock();
            Log().Debug("Exiting upload task, upload taking too long.");
            CancelUpload();
            again();
            return;
          }
          result = s.uploadResult;
          // The answer's callback has normally released the slot already. This covers the case
          // where the request could not be queued and no callback ran.
          if (result != Result::OK && result != Result::TOO_LARGE) s.uploadSlot.EndIf(generation);
        }
        // A file that is too large is deleted like one that was delivered, so its data is dropped.
        // If it were kept, each later run would send it again and get the same answer.
        if (result == Result::OK || result == Result::TOO_LARGE) {
          file->Delete();
          continue;
        }
        // This file and the ones after it stay on disk. A plain ERROR requests no new run; for
        // TOKEN_EXPIRED the callback in Upload has already marked the upload as pending and asked
        // for a log-in.
        Log().Debug("Upload task failed.");
        return;
      }
    }
    Log().Debug("Upload task finished.");
    EndTask(s_->uploadSlot, generation);
  } catch (const std::exception& e) {
    Log().Error(e, "Upload task failed.");
    // Without this the slot would stay active and SpawnTask would turn away each later upload.
    EndTask(s_->uploadSlot, generation);
  }
}

void OVBackend::Upload(const std::string& data, Endpoint endpoint) {
  Log().Debug(OV_CTX(endpoint), "Uploading.");
  std::uint64_t id;
  {
    std::lock_guard g(s_->m);
    // Set before the hand-over because the answer can arrive before the worker starts to wait. The
    // wait then finds uploadInProgress false and ends at once.
    s_->uploadResult = Result::ERROR;
    s_->uploadInProgress = true;
    id = ++s_->uploadRequestId;
  }
  std::string url = GetFullURL(EndpointPath(endpoint));
  auto self = shared_from_this();
  // The closure owns a copy of the data and a reference to the backend, so both last until the
  // main thread runs it, even if the worker has given up by then.
  bool queued = platform::MainThreadDispatcher::Enqueue([self, id, url = std::move(url), data]() mutable {
    State& s = *self->s_;
    std::string bearer;
    {
      std::lock_guard g(s.m);
      if (s.uploadRequestId != id) return;  // given up before it was sent
      // Read when the request is sent, not when it is queued, so a log-in that finished in between
      // is used.
      bearer = s.BearerLocked();
    }
    http::Fields form{{"application", platform::engine::Application::ProductName()},
                      {"app-id", OVCore::AppID},
                      {"data", std::move(data)},
                      {"ovcore-version", OVCore::Version()}};
    auto request =
        http::Request::PostForm(std::move(url), std::move(form)).WithHeader("Authorization", bearer);
    std::weak_ptr<OVBackend> weak = self;
    auto handle = s.http->Send(std::move(request), [weak, id](const http::Response& r) {
      auto me = weak.lock();
      if (!me) return;
      State& st = *me->s_;
      Result result = Result::OK;
      if (r.Succeeded()) {
        std::string rsp = CollapseWhiteSpace(r.Text());
        Log().Debug(OV_CTX(rsp), "POST success.");
      } else {
        std::string text = FailureText(r);
        std::string err = CollapseWhiteSpace(text);
        Log().Error(OV_CTX(err), "Upload error.");
        // Only this failure repairs itself: the log-in it asks for leads to a new upload run,
        // which finds the file still on disk.
        if (text.find(TokenExpiredMessage) != std::string::npos) {
          result = Result::TOKEN_EXPIRED;
          std::lock_guard g(st.m);
          st.uploadPending = true;
          st.tokenExpired = true;
          st.shouldLogin = true;
        } else if (text.find(RequestTooLargeMessage) != std::string::npos || r.status_code == 413) {
          Log().Warn("Request too large.");
          result = Result::TOO_LARGE;
        } else {
          result = Result::ERROR;
        }
      }
      {
        std::lock_guard g(st.m);
        // Example: request 4 timed out and CancelUpload raised the id to 5. A late answer to 4
        // must not end the wait for a later request or overwrite its result.
        if (st.uploadRequestId != id) return;  // a request given up already
        st.uploadResult = result;
        st.uploadInProgress = false;
        st.uploadObject = nullptr;
        // A failure ends the task's run: it counts as ended from here, so the log-in that
        // follows can start a new task even before the worker has woken up.
        if (result == Result::ERROR || result == Result::TOKEN_EXPIRED) st.uploadSlot.active = false;
      }
      st.cv.notify_all();
    });
    bool keep;
    {
      std::lock_guard g(s.m);
      // The worker can give up while Send is running, when CancelUpload has no holder to abort
      // yet. The changed id reveals it, and the request is aborted here.
      keep = s.uploadRequestId == id;
      if (keep && s.uploadInProgress) s.uploadObject = handle;
    }
    if (!keep) handle->Abort();
  });
  // With no main thread to send it, the failure is recorded at once, so the worker does not wait
  // for the full request limit.
  if (!queued) {
    std::string err = "No main-thread dispatcher.";
    Log().Error(OV_CTX(err), "Upload error.");
    {
      std::lock_guard g(s_->m);
      if (s_->uploadRequestId == id) {
        s_->uploadResult = Result::ERROR;
        s_->uploadInProgress = false;
      }
    }
    s_->cv.notify_all();
  }
}

void OVBackend::CancelUpload() {
  http::RequestPtr holder;
  {
    std::lock_guard g(s_->m);
    // The holder is taken out under the lock and aborted after it. It is null when the request has
    // not been sent yet; the raised id deals with that case.
    holder = std::move(s_->uploadObject);
    s_->uploadObject = nullptr;
    ++s_->uploadRequestId;  // a request not sent yet is not sent; a late answer is ignored
  }
  if (holder) holder->Abort();
}

// ---- downloads ----

void OVBackend::TryFirmwareDownload(const std::string& hw, const std::string& sw, const std::string& fw,
                                    FirmwareCallback onResult) {
  // Queues the request and returns; the callback runs only after a good answer with a usable file
  // name, not on an error or a timeout. No network test is requested: if the network is
  // unavailable, the entry stays queued until a later test succeeds.
  auto request = std::make_shared<DownloadRequest>();
  request->kind = DownloadRequest::Kind::Firmware;
  request->hardwareVersion = hw;
  request->softwareVersion = sw;
  request->firmwareVersion = fw;
  request->onFirmwareDownload = std::move(onResult);
  std::lock_guard g(s_->m);
  s_->downloadQueue.push_back(std::move(request));
  s_->downloadPending = true;
  s_->shouldSpawnTask = true;
}

void OVBackend::TryPressureCalibrationDownload(const std::string& ondaviId,
                                               const std::string& calibrationVersion,
                                               CalibrationCallback onResult) {
  auto request = std::make_shared<DownloadRequest>();
  request->kind = DownloadRequest::Kind::Calibration;
  request->ondaviId = ondaviId;
  request->calibrationVersion = calibrationVersion;
  request->onCalibrationDownload = std::move(onResult);
  // Adding the entry and raising both flags under one lock means that a task about to end either
  // sees the entry or has already freed its slot for the next one.
  std::lock_guard g(s_->m);
  s_->downloadQueue.push_back(std::move(request));
  s_->downloadPending = true;
  s_->shouldSpawnTask = true;
}

void OVBackend::SpawnDownloadTask() {
  auto self = shared_from_this();
  SpawnTask(s_->downloadSlot, "DownloadTask", "Already downloading.", "Trying to download.",
            [self](std::stop_token st, std::uint64_t generation) { self->DownloadTask(st, generation); });
}

void OVBackend::DownloadTask(std::stop_token stop, std::uint64_t generation) {
  State& s = *s_;
  {
    std::unique_lock lock(s.m);
    if (!s.networkAvailable) {
      s.downloadSlot.EndIf(generation);
      lock.unlock();
      Log().Debug("Network not available.");
      return;
    }
    // Checked before the queue, so a log-in is requested even when no download is waiting. The
    // queue is untouched and is served by the task that the log-in starts.
    if (s.tokenExpired) {
      s.downloadPending = true;
      s.shouldLogin = true;
      s.downloadSlot.EndIf(generation);
      lock.unlock();
      Log().Debug("Token expired.");
      return;
    }
  }
  auto self = shared_from_this();
  for (;;) {
    std::shared_ptr<DownloadRequest> request;
    std::uint64_t id;
    {
      std::lock_guard g(s.m);
      // Finding the queue empty and releasing the slot happen under one lock. Otherwise a request
      // added between the two would be met by a slot that still looks active and would be left
      // waiting.
      if (s.downloadQueue.empty()) {
        s.downloadSlot.EndIf(generation);
        return;
      }
      // An entry is tried once: it leaves the queue before it is sent, and no error, timeout or
      // stop puts it back.
      request = std::move(s.downloadQueue.front());
      s.downloadQueue.pop_front();
      s.downloadInProgress = true;
      id = ++s.downloadRequestId;
    }
    auto t0 = s.clock->Now();
    if (!platform::MainThreadDispatcher::Enqueue([self, request, id] { self->StartDownload(request, id); })) {
      // Goes through the normal error path, which clears downloadInProgress, and the loop moves on
      // to the next entry.
      HandleDownloadError("No main-thread dispatcher.", id);
      continue;
    }
    std::unique_lock lock(s.m);
    auto status = s.clock->WaitUntil(lock, s.cv, t0 + s.timing.requestLimit, stop,
                                     [&s, id] { return !s.downloadInProgress || s.downloadRequestId != id; });
    if (status == platform::WaitStatus::Aborted) {
      // Asks for a new task in the next frame for the entries still in the queue.
      s.downloadPending = true;
      s.shouldSpawnTask = true;
      s.downloadSlot.EndIf(generation);
      lock.unlock();
      Log().Debug("Exiting download task, thread aborted.");
      return;
    }
    if (status == platform::WaitStatus::TimedOut) {
      // Abandoned without a callback; the task goes on with the next entry.
      http::RequestPtr holder = std::move(s.downloadObject);
      s.downloadObject = nullptr;
      s.downloadInProgress = false;
      // Makes a StartDownload that is still queued return without sending anything, and keeps a
      // late FinishDownload from ending the next download.
      ++s.downloadRequestId;
      lock.unlock();
      if (holder) holder->Abort();
      std::string err = "Download taking too long.";
      Log().Error(OV_CTX(err), "Download error.");
    }
  }
}

void OVBackend::StartDownload(const std::shared_ptr<DownloadRequest>& request, std::uint64_t id) {
  {
    std::lock_guard g(s_->m);
    if (s_->downloadRequestId != id) return;  // given up before it started
  }
  if (request->kind == DownloadRequest::Kind::Firmware)
    GetLatestFirmware(request, id);
  else
    GetCalibrationData(request, id);
}

void OVBackend::FinishDownload(std::uint64_t id) {
  {
    std::lock_guard g(s_->m);
    // Only the download in force may wake the worker as finished; an older id changes nothing.
    if (s_->downloadRequestId != id) return;
    s_->downloadInProgress = false;
    s_->downloadObject = nullptr;
  }
  s_->cv.notify_all();
}

void OVBackend::HandleDownloadError(const std::string& error, std::uint64_t id) {
  std::string err = CollapseWhiteSpace(error);
  Log().Error(OV_CTX(err), "Download error.");
  {
    std::lock_guard g(s_->m);
    // The original text is searched, not the version with collapsed white space. On a match, the
    // log-in requested here is followed by a new download task, as downloadPending is set.
    if (error.find(TokenExpiredMessage) != std::string::npos) {
      s_->downloadPending = true;
      s_->tokenExpired = true;
      s_->shouldLogin = true;
    }
  }
  // Last, because it wakes the worker: the token flags are already in place when the worker goes
  // on.
  FinishDownload(id);
}

// Sends one download GET with the bearer token and records its holder while the download is
// the one in force. A failed answer goes to HandleDownloadError; a good one to onSucceeded.
void OVBackend::SendDownload(std::string url, std::uint64_t id,
                             std::function<void(OVBackend&, const http::Response&)> onSucceeded) {
  std::string bearer;
  {
    std::lock_guard g(s_->m);
    bearer = s_->BearerLocked();
  }
  auto request = http::Request::Get(std::move(url)).WithHeader("Authorization", std::move(bearer));
  // A weak reference, so a request in flight does not keep the backend alive; an answer that comes
  // after its destruction is dropped.
  std::weak_ptr<OVBackend> weak = weak_from_this();
  auto handle = s_->http->Send(std::move(request), [weak, id, onSucceeded = std::move(onSucceeded)](
                                                       const http::Response& r) {
    auto self = weak.lock();
    if (!self) return;
    if (!r.Succeeded()) {
      self->HandleDownloadError(FailureText(r), id);
      return;
    }
    onSucceeded(*self, r);
  });
  std::lock_guard g(s_->m);
  if (s_->downloadRequestId == id && s_->downloadInProgress) s_->downloadObject = handle;
}

void OVBackend::GetLatestFirmware(const std::shared_ptr<DownloadRequest>& request, std::uint64_t id) {
  Log().Debug("Retrieving latest firmware.");
  std::string url = http::WithQuery(
      GetFullURL(FirmwareEndpoint()),
      {{"hw", request->hardwareVersion}, {"sw", request->softwareVersion}, {"fw", request->firmwareVersion}});
  SendDownload(std::move(url), id, [request, id](OVBackend& self, const http::Response& r) {
    // The header is the only source of the file name, so an answer without it counts as a failed
    // download even though the data arrived.
    auto disposition = r.headers.Get("Content-Disposition");
    if (!disposition) {
      self.HandleDownloadError("Firmware answer without Content-Disposition.", id);
      return;
    }
    auto filename = FilenameFromContentDisposition(*disposition);
    if (!filename) {
      self.HandleDownloadError("Firmware answer without a usable file name.", id);
      return;
    }
    Log().Debug(LogContext().Add("Length", r.body.size()), "GET success.");
    // The download is marked finished before the callback, so the worker can go on while the
    // callback runs. Taking the callback out of the request means it runs at most once.
    self.FinishDownload(id);
    if (auto callback = std::exchange(request->onFirmwareDownload, nullptr)) callback(*filename, r.body);
  });
}

void OVBackend::GetCalibrationData(const std::shared_ptr<DownloadRequest>& request, std::uint64_t id) {
  const std::string& ondaviId = request->ondaviId;
  const std::string& calibrationVersion = request->calibrationVersion;
  Log().Debug(OV_CTX(ondaviId, calibrationVersion), "Retrieving latest calibration data.");
  std::string url =
      http::WithQuery(GetFullURL(PressureCalibrationEndpoint), {{"app-id", OVCore::AppID},
                                                                {"ovcore-version", OVCore::Version()},
                                                                {"ondavi-id", ondaviId},
                                                                {"cb-version", calibrationVersion},
                                                                {"user_id", OVCore::AccountID()}});
  SendDownload(std::move(url), id, [request, id](OVBackend& self, const http::Response& r) {
    std::string text = r.Text();
    Log().Debug(LogContext().Add("Length", platform::text::Utf16Length(text)), "GET success.");
    // Same order as for firmware: the worker is released first, then the callback receives the
    // whole answer as text.
    self.FinishDownload(id);
    if (auto callback = std::exchange(request->onCalibrationDownload, nullptr)) callback(text);
  });
}

}  // namespace Ondavi
