/*
 * Sends log events to the engine console and to a log file. RouteLogEvent renders each event for
 * the targets in force; file lines go into a bounded buffer, which a writer task appends to the
 * file about every 100 ms. Initialise must succeed before Enable opens a file and starts the
 * writer; Update restarts a writer that has ended, and Disable writes what is left and finishes
 * the file. One recursive lock guards buffer and file, while flags are atomics. A small registry
 * keeps folder registrations until an upload handler is set.
 */
#include "device/core/ov_log_collector.h"

#include <boost/circular_buffer.hpp>
#include <thread>

#include "device/core/ov_core.h"
#include "device/core/ov_engine_bridge.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log_route.h"
#include "device/core/ov_settings.h"
#include "device/core/ov_text_util.h"
#include "platform/tasks/task_distributor.h"
#include "platform/text/hex.h"

namespace Ondavi {

std::atomic<int> OVLogCollector::MaxLogSize{2000000};

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVLogCollector"};
  return logger;
}

// The collector's state. Never destroyed: worker threads and late log calls may still
// reach it while the process ends.
struct CollectorState {
  // Guards logBuffer and LogFile. Re-entrant: a split logs the new file's header from
  // inside the writer's pass. Created once and never replaced.
  std::recursive_mutex logBufferLock;
  // Fixed capacity: once full, each new line overwrites the oldest one.
  boost::circular_buffer<std::string> logBuffer{OVLogCollector::LogBufferSize};
  std::shared_ptr<OVLocalStore> LogFile;
  // Set by CreateNewLogFile and kept after Disable, so the last name can still be read then.
  std::string fullFilename;

  std::atomic<bool> isEnabled{false};
  std::atomic<bool> isInitialised{false};
  // Decides whether CloseOrDelete keeps or deletes a file. Once set it stays set until
  // ResetForTesting.
  std::atomic<bool> shouldUploadLogs{false};

  // The active configuration: console rule (Off: no console) and file rule.
  std::atomic<bool> configured{false};
  // Off lies above each level that is routed, so the plain "level >= consoleLevel" test needs no
  // special case for it.
  std::atomic<LogLevel> consoleLevel{LogLevel::Off};
  std::atomic<bool> consoleProduction{true};
  std::atomic<bool> fileTarget{false};

  std::mutex gdcMutex;  // the global diagnostics context: "sessionID"
  std::string sessionID;

  std::mutex taskMutex;
  platform::TaskHandle writeLogsTask;
};

CollectorState& S() {
  static CollectorState* state = new CollectorState;
  return *state;
}

std::string NewSessionId() { return platform::text::NewHexId128(); }

void SetSessionId(std::string id) {
  std::lock_guard g(S().gdcMutex);
  S().sessionID = std::move(id);
}

std::string UpperLevel(LogLevel level) {
  std::string s(LogLevelName(level));
  // The cast matters because toupper is undefined for a negative char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void StartWriter();

void WriterBody(std::stop_token stop) {
  while (!stop.stop_requested()) {
    {
      // Enabled without a file: the pass has nothing to write to. The task ends and Update
      // starts a new one.
      std::lock_guard g(S().logBufferLock);
      if (S().isEnabled.load() && !S().LogFile) {
        Log().Debug("Log inserting task failed on null reference.");
        return;
      }
    }
    try {
      // The lock was released after the check above, so the pass tests the file and the enabled
      // flag again under its own lock.
      OVLogCollector::LogInsertTask();
    } catch (...) {
      // Any other failure ends the task; Update starts a new one at the next frame.
      return;
    }
    if (stop.stop_requested()) {
      // Aborted during its pass (an abort while it pauses ends it without a word).
      Log().Debug("Log inserting task failed on thread abort.");
      break;
    }
    if (platform::TaskDistributor::Sleep(platform::Millis(100)) == platform::WaitStatus::Aborted) break;
  }
}

void StartWriter() {
  Log().Debug("Restarting log inserting task.");
  std::lock_guard g(S().taskMutex);
  // Aborting the old task and storing the new one under one lock keeps two callers from each
  // leaving a writer that no handle refers to.
  S().writeLogsTask.Abort();
  S().writeLogsTask = platform::TaskDistributor::Dispatch("WriteLogsTask", 0, WriterBody);
}

void AbortWriter() {
  std::lock_guard g(S().taskMutex);
  S().writeLogsTask.Abort();
}

}  // namespace

// ---- routing ----

bool coredetail::LogRouteWanted(LogLevel level) {
  // Trace is not routed; only observers see it.
  if (level < LogLevel::Debug || level >= LogLevel::Off) return false;
  auto& s = S();
  if (!s.configured.load()) return false;
  // The file takes each level from Debug up. With the console at Warn and no file, Info gives
  // false and Write skips the call stack; with a file it gives true.
  return level >= s.consoleLevel.load() || s.fileTarget.load();
}

void coredetail::RouteLogEvent(const LogEvent& event) {
  auto& s = S();
  // Checked again because the configuration can change between LogRouteWanted and this call.
  if (event.level < LogLevel::Debug || event.level >= LogLevel::Off || !s.configured.load()) return;
  if (event.level >= s.consoleLevel.load()) EngineConsoleTarget::Write(event);
  if (s.fileTarget.load()) LocalStoreTarget::Write(event);
}

// ---- layouts and targets ----

std::string OVLogCollector::RenderFileLine(const LogEvent& event) {
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  auto put = [&](const char* key, const std::string& value) {
    if (!value.empty()) line[key] = value;
  };
  put("Timestamp", event.timestamp);
  put("Level", std::string(LogLevelName(event.level)));
  put("Callsite", event.callsite);
  put("Message", event.message);
  put("SessionID", SessionID());
  // The context is already JSON text and goes in as a string, so its quotes are escaped rather
  // than nested as an object. Line breaks are escaped as well, which keeps one event on one line.
  put("Context", event.context);
  put("Exception", event.exception);
  put("CallStack", event.callStack);
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string OVLogCollector::RenderConsoleLine(const LogEvent& event, bool production) {
  std::string out = "OVCore | [" + coredetail::Utf16PadOrCut(UpperLevel(event.level), 5) + "]";
  // The production form leaves out callsite, context, call stack and failure text.
  if (production) return out + " | " + coredetail::Utf16PadOrCut(event.message, 35);
  out += " | " + coredetail::Utf16PadOrCut(event.callsite, 45);
  out += " | " + coredetail::Utf16PadOrCut(event.message, 35);
  out += " | " + event.context;
  out += " | " + event.callStack;
  if (!event.exception.empty()) out += " | " + event.exception;
  return out;
}

void EngineConsoleTarget::SetSinkForTesting(Sink sink) {
  // An empty sink is passed on as an empty function; wrapped in the lambda below, it would throw
  // when called.
  if (!sink) {
    coredetail::SetEngineConsoleSink({});
    return;
  }
  // Only three kinds come back from the console, so a Debug event reaches the sink as Info and a
  // Fatal one as Error.
  coredetail::SetEngineConsoleSink([sink](coredetail::ConsoleKind kind, const std::string& line) {
    sink(kind == coredetail::ConsoleKind::Info      ? LogLevel::Info
         : kind == coredetail::ConsoleKind::Warning ? LogLevel::Warn
                                                    : LogLevel::Error,
         line);
  });
}

void EngineConsoleTarget::Write(const LogEvent& event) {
  std::string line = OVLogCollector::RenderConsoleLine(event, S().consoleProduction.load());
  auto kind = event.level <= LogLevel::Info   ? coredetail::ConsoleKind::Info
              : event.level == LogLevel::Warn ? coredetail::ConsoleKind::Warning
                                              : coredetail::ConsoleKind::Error;
  coredetail::EngineConsole(kind, line);
}

void LocalStoreTarget::Write(const LogEvent& event) {
  // Rendered before the lock is taken, so the writer is not held up by it. Without a file the line
  // is dropped.
  std::string line = OVLogCollector::RenderFileLine(event);
  std::lock_guard g(S().logBufferLock);
  if (S().LogFile) OVLogCollector::AppendLogBuffer(line);
}

// ---- the collector ----

LogEvent OVLogCollector::GenerateEventInfo(LogLevel level, const std::string& loggerName,
                                           const std::string& context, const std::string& message,
                                           const std::vector<std::string>& args) {
  // Only builds the event and sends it nowhere. Callsite, failure and call stack stay empty for
  // the caller to fill.
  LogEvent ev{};
  ev.level = level;
  ev.logger = loggerName;
  ev.message = logdetail::FillArgs(message, args.data(), args.size());
  ev.context = context;
  ev.timestamp = logdetail::TimestampNow();
  return ev;
}

bool OVLogCollector::IsInitialised() { return S().isInitialised.load(); }
bool OVLogCollector::IsEnabled() { return S().isEnabled.load(); }

std::string OVLogCollector::SessionID() {
  std::lock_guard g(S().gdcMutex);
  return S().sessionID;
}

std::string OVLogCollector::FullFilename() {
  std::lock_guard g(S().logBufferLock);
  return S().fullFilename;
}

std::shared_ptr<OVLocalStore> OVLogCollector::LogFile() {
  std::lock_guard g(S().logBufferLock);
  return S().LogFile;
}

std::size_t OVLogCollector::BufferedLines() {
  std::lock_guard g(S().logBufferLock);
  return S().logBuffer.size();
}

void OVLogCollector::ForceLogsUpload() { S().shouldUploadLogs.store(true); }

void OVLogCollector::AppendLogBuffer(const std::string& log) {
  std::lock_guard g(S().logBufferLock);
  S().logBuffer.push_back(log);
}

void OVLogCollector::Initialise() {
  auto& s = S();
  if (!OVSettings::LoggingEnabled) {
    coredetail::EngineConsole(coredetail::ConsoleKind::Info, "OVCore logging disabled.");
    return;
  }
  // A repeated call keeps the running configuration, buffer and session; OVCore enables
  // again right after.
  if (s.isInitialised.load()) return;

  OVUploadRegistry::RegisterFolderForUpload(localDebugDirectory, OVUploadRegistry::LogsEndpoint);

  bool production = OVSettings::IsProductionBuild;
  LogLevel console_level = production ? OVSettings::LogLevelConsoleProd : OVSettings::LogLevelConsoleDev;

  // Write test, before the new configuration is active: its lines go nowhere.
  bool write_failed = false;
  {
    std::lock_guard g(s.logBufferLock);
    try {
      CreateNewLogFile();
      // Opening alone is not enough proof; a real append shows whether the folder can be written.
      // Both this file and its name are discarded below, so no file is open until Enable.
      if (s.LogFile) s.LogFile->Append("Test");
    } catch (const IOException&) {
      write_failed = true;
    } catch (...) {
      if (s.LogFile) s.LogFile->Delete();
      s.LogFile.reset();
      throw;
    }
    if (s.LogFile) s.LogFile->Delete();
    s.LogFile.reset();
    s.fullFilename.clear();
  }

  s.consoleProduction.store(production);
  s.consoleLevel.store(console_level);
  if (write_failed) {
    s.fileTarget.store(false);
    // Set before the warning so that the console can show it. isInitialised stays false, so Enable
    // does nothing and a later Initialise repeats the test.
    s.configured.store(true);
    Log().Warn("Logging to file disabled, could not append to a file.");
    return;
  }
  {
    std::lock_guard g(s.logBufferLock);
    s.logBuffer.clear();
  }
  s.fileTarget.store(true);
  // Stored after the console and file rules, so a thread that sees it set also sees those rules.
  s.configured.store(true);
  s.isInitialised.store(true);
}

void OVLogCollector::CreateNewLogFile() {
  auto& s = S();
  std::lock_guard g(s.logBufferLock);
  s.fullFilename = localDebugFilenameBase + "_" + logdetail::TimestampNow();
  // The file must be in place before the header is logged below, since LocalStoreTarget drops
  // lines without one. The lock is held throughout, so no other thread's line gets in between.
  s.LogFile = OVLocalStore::Open(localDebugDirectory, s.fullFilename, false, false);
  std::string account = OVCore::AccountID();
  // An ID containing '@' is logged as empty, which keeps an e-mail address used as an account out
  // of the file.
  if (account.find('@') != std::string::npos) account.clear();
  // OV_CTX turns these variable names into the keys of the header line, so renaming one changes
  // the log format.
  std::string App = coredetail::EngineProductName();
  std::string AppID = OVCore::AppID;
  std::string AppVersion = coredetail::EngineAppVersion();
  std::string OVCoreVersion = OVCore::Version();
  std::string DeviceModel = coredetail::EngineDeviceModel();
  std::string OS = coredetail::EngineOperatingSystem();
  std::string AccountID = account;
  Log().Info(OV_CTX(App, AppID, AppVersion, OVCoreVersion, DeviceModel, OS, AccountID),
             "Creating new log file.");
}

void OVLogCollector::LogInsertTask() {
  auto& s = S();
  std::lock_guard g(s.logBufferLock);
  if (s.logBuffer.empty() || !s.isEnabled.load() || !s.LogFile) return;
  std::size_t count = s.logBuffer.size();
  std::string batch;
  for (const auto& line : s.logBuffer) {
    batch += line;
    batch += '\n';
  }
  try {
    int length = s.LogFile->Append(batch);
    // With the default limit a returned length of 2000000 keeps the file and 2000001 splits it.
    if (length > MaxLogSize.load()) {
      int max = MaxLogSize.load();
      // Built by hand and appended directly, so that it closes the old file. Through the logger it
      // would land in the buffer and so in the next file.
      LogEvent split = GenerateEventInfo(LogLevel::Debug, Log().Name(),
                                         LogContext().Add("length", length).Add("MaxLogSize", max).JSON(),
                                         "Splitting log file.");
      split.callsite = "OVLogCollector.LogInsertTask";
      s.LogFile->Append(RenderFileLine(split) + "\n");
      // The batch is written: take it out before the new file's header goes in, so a
      // full buffer cannot push the header out.
      s.logBuffer.erase_begin(count);
      CloseOrDelete();
      s.LogFile.reset();
      CreateNewLogFile();
      return;
    }
    s.logBuffer.erase_begin(count);
  } catch (const IOException&) {
    coredetail::EngineConsole(coredetail::ConsoleKind::Warning,
                              "Error during log writing, turning off logging to file.");
    // The unwritten lines and the open file stay; a later Enable finishes that file. The message
    // above goes straight to the console, not through the buffer.
    s.isEnabled.store(false);
  } catch (const std::logic_error&) {
    // An invalid operation ends the pass; the lines stay for the next one.
  }
}

// Leaves the LogFile pointer set; the callers reset it afterwards.
void OVLogCollector::CloseOrDelete() {
  auto& s = S();
  std::lock_guard g(s.logBufferLock);
  if (!s.LogFile) return;
  if (s.shouldUploadLogs.load()) {
    s.LogFile->Close();
  } else {
    s.LogFile->Delete();
  }
}

void OVLogCollector::Enable() {
  auto& s = S();
  if (s.isEnabled.load()) {
    Log().Debug("Logging already enabled.");
    return;
  }
  if (!s.isInitialised.load() || !OVSettings::LoggingEnabled) return;
  // Comes before the new file, because a line takes its session ID when it is rendered and the
  // header should carry the new one.
  SetSessionId(NewSessionId());
  try {
    std::lock_guard g(s.logBufferLock);
    // A file left open by a write failure is finished first, so it is uploaded too.
    if (s.LogFile) {
      ForceLogsUpload();
      CloseOrDelete();
      s.LogFile.reset();
    }
    CreateNewLogFile();
  } catch (const IOException& e) {
    // Taken anew: the guard inside the try block was released when the exception left it.
    std::lock_guard g(s.logBufferLock);
    s.LogFile.reset();
    coredetail::EngineConsole(coredetail::ConsoleKind::Warning,
                              "Error during log writing, turning off logging to file.");
    return;
  }
  // Set only once a file is open, since a writer that finds the collector enabled without a file
  // ends at once.
  s.isEnabled.store(true);
  ForceLogsUpload();
  StartWriter();
  Log().Debug("Logging enabled.");
}

void OVLogCollector::Disable() {
  auto& s = S();
  if (!s.isInitialised.load() || !OVSettings::LoggingEnabled) return;
  // Logged while the file is still open, so it goes out with the last batch.
  Log().Debug("Logging disabled.");
  AbortWriter();
  {
    std::lock_guard g(s.logBufferLock);
    // Must run before the enabled flag is cleared, because LogInsertTask returns at once when it
    // is off. Waiting for the lock above also lets a pass already under way finish first.
    LogInsertTask();
    s.isEnabled.store(false);
    try {
      CloseOrDelete();
    } catch (const std::exception& e) {
      Log().Error(e, "Error during file moving.");
    }
    s.LogFile.reset();
  }
  SetSessionId("");
}

void OVLogCollector::Update() {
  auto& s = S();
  if (!s.isEnabled.load()) return;
  bool ended;
  {
    std::lock_guard g(s.taskMutex);
    // Only read under the lock; StartWriter takes the same mutex, which is not recursive, so it is
    // called after the release.
    ended = !s.writeLogsTask.IsValid() || s.writeLogsTask.HasEnded();
  }
  if (ended) StartWriter();
}

void OVLogCollector::ResetForTesting() {
  auto& s = S();
  platform::TaskHandle task;
  {
    std::lock_guard g(s.taskMutex);
    // The handle is copied so that the wait below holds no lock. The writer needs logBufferLock to
    // finish its pass, and waiting with it held would deadlock.
    task = s.writeLogsTask;
    task.Abort();
    s.writeLogsTask = platform::TaskHandle();
  }
  s.isEnabled.store(false);
  s.configured.store(false);
  s.fileTarget.store(false);
  s.consoleLevel.store(LogLevel::Off);
  s.isInitialised.store(false);
  s.shouldUploadLogs.store(false);
  while (!task.HasEnded()) std::this_thread::yield();
  {
    std::lock_guard g(s.logBufferLock);
    s.logBuffer.clear();
    s.LogFile.reset();
    s.fullFilename.clear();
  }
  SetSessionId("");
  MaxLogSize.store(2000000);
}

// ---- upload registrations ----

namespace {
struct UploadRegistryState {
  std::mutex m;
  OVUploadRegistry::Handler handler;
  std::vector<std::pair<std::string, int>> pending;
};
UploadRegistryState& U() {
  static UploadRegistryState* u = new UploadRegistryState;
  return *u;
}
}  // namespace

void OVUploadRegistry::RegisterFolderForUpload(const std::string& path, int endpoint) {
  Handler handler;
  {
    std::lock_guard g(U().m);
    // Without a handler the folder waits in the pending list. With one, each call goes straight to
    // it, repeated paths included.
    if (!U().handler) {
      for (const auto& p : U().pending)
        if (p.first == path) return;  // the first registration of a folder stays
      U().pending.emplace_back(path, endpoint);
      return;
    }
    handler = U().handler;
  }
  // Called without the lock, so a handler may itself use the registry.
  handler(path, endpoint);
}

void OVUploadRegistry::SetHandler(Handler handler) {
  std::vector<std::pair<std::string, int>> pending;
  {
    std::lock_guard g(U().m);
    U().handler = handler;
    // An empty handler leaves the list alone and returns the registry to collecting. Otherwise the
    // swap empties it, so each waiting folder is delivered once, in the order of registration.
    if (handler) pending.swap(U().pending);
  }
  for (const auto& [path, endpoint] : pending) handler(path, endpoint);
}

std::vector<std::pair<std::string, int>> OVUploadRegistry::Pending() {
  std::lock_guard g(U().m);
  return U().pending;
}

}  // namespace Ondavi
