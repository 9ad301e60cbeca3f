#pragma once
// Log collection: the console target, the file target and the collector that writes the
// file lines from the worker task "WriteLogsTask" into "Logs/OVCoreLog_<time>.tmp",
// splits files above MaxLogSize UTF-16 units and closes finished files (".dat") for upload.
//
// Life of the collector (all calls but the targets' come from the main thread):
//   Initialise()  once: configures the console rule and, after a write test, the file
//                 target; a repeated call keeps what runs (buffer, lock, current file)
//   Enable()      starts a session: new session id, new file, writer task
//   Disable()     writes what is buffered, closes the file for upload, ends the session
//   Update()      per frame: restarts the writer when it has ended while enabled

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/core/ov_log.h"

namespace Ondavi {

class OVLocalStore;

class OVLogCollector {
 public:
  static inline const std::string localDebugDirectory = "Logs";
  static inline const std::string localDebugFilenameBase = "OVCoreLog";
  static constexpr int LogBufferSize = 50;
  // Length in UTF-16 code units above which a log file is split (settable for tests).
  static std::atomic<int> MaxLogSize;

  // An event of that level and logger whose message has its "{0}".. placeholders filled
  // and whose context is the given JSON text.
  static LogEvent GenerateEventInfo(LogLevel level, const std::string& loggerName, const std::string& context,
                                    const std::string& message, const std::vector<std::string>& args = {});

  static void Initialise();
  static void Enable();
  static void Disable();
  static void Update();
  static void ForceLogsUpload();
  static void CreateNewLogFile();
  static void LogInsertTask();
  static void AppendLogBuffer(const std::string& log);
  static void CloseOrDelete();

  static bool IsInitialised();
  static bool IsEnabled();
  static std::string SessionID();
  static std::string FullFilename();
  static std::shared_ptr<OVLocalStore> LogFile();
  static std::size_t BufferedLines();

  // Layouts.
  static std::string RenderFileLine(const LogEvent& event);
  static std::string RenderConsoleLine(const LogEvent& event, bool production);

  // Test support: stops the writer and returns to the unconfigured state (files stay).
  static void ResetForTesting();
};

// The engine console target: one line per event, information up to Info, warning for
// Warn, error above.
class EngineConsoleTarget {
 public:
  static void Write(const LogEvent& event);
  // Test seam: every engine-console line of the core (with its kind as Info, Warn or Error)
  // goes to `sink` instead; an empty sink restores the console.
  using Sink = std::function<void(LogLevel level, const std::string& line)>;
  static void SetSinkForTesting(Sink sink);
};

// The file target: renders the JSON line and buffers it while a log file is open.
class LocalStoreTarget {
 public:
  static void Write(const LogEvent& event);
};

// Registrations of folders for upload. The device-data backend client takes them over when
// it installs its handler; registrations made before that are kept and handed over then.
class OVUploadRegistry {
 public:
  // The backend client's endpoint numbers (OVBackend::Endpoint): LOGS is 0.
  static constexpr int LogsEndpoint = 0;
  using Handler = std::function<void(const std::string& path, int endpoint)>;
  static void RegisterFolderForUpload(const std::string& path, int endpoint);
  // Installs the handler and hands it every registration made so far, in order.
  static void SetHandler(Handler handler);
  // Registrations waiting for a handler (path, endpoint), in order.
  static std::vector<std::pair<std::string, int>> Pending();
};

}  // namespace Ondavi
