#pragma once
// OVBackend: the device layer's client of the device-data backend.
//
// It tests whether the backend is reachable, logs in with the build's access key and secret
// for a bearer token, uploads every finished ".dat" file of the folders registered for
// upload (one form post per file, the file deleted once the backend has taken it or refused
// it as too large), and downloads firmware images and pressure calibrations on request.
//
// Everything is driven by flags that callers and finished requests raise and that the
// per-frame step Update() (main thread, run by OVCore) turns into a network test, a log-in
// or the start of the worker tasks "UploadTask" and "DownloadTask". Every HTTP request is
// started and completed on the main thread; the tasks hand requests over through the
// main-thread dispatcher and wait for their outcome.
//
// Wiring into the core (once, before OVCore::Initialise):
//
//   Ondavi::OVBackend::InstallCoreHooks();   // OVCore creates and steps the client
//
// An OVBackend must be owned by a std::shared_ptr (its tasks keep it alive while they run).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tasks/clock.h"

namespace platform::http {
class HttpClient;
struct Response;
}

namespace Ondavi {

class OVBackend : public std::enable_shared_from_this<OVBackend> {
 public:
  enum class Endpoint : int { LOGS = 0, SENSORS = 1, OFFLINE_SESSIONS = 2, PRESSURE = 3 };
  enum class Result : int { OK = 0, ERROR = 1, TOKEN_EXPIRED = 2, TOO_LARGE = 3 };

  // ---- constants ----
  static constexpr std::string_view DefaultBaseURL = "https://device-data.invalid/ovcore/";
  static constexpr std::string_view NetworkTestEndpoint = "networktest";
  static constexpr std::string_view LoginEndpoint = "login";
  static constexpr std::string_view LogsEndpoint = "logs";
  static constexpr std::string_view SensorsEndpoint = "sensors";
  static constexpr std::string_view OfflineSessionsEndpoint = "offline";
  static constexpr std::string_view PressureDataEndpoint = "pressure";
  static constexpr std::string_view DefaultFirmwareEndpoint = "firmware";
  static constexpr std::string_view PressureCalibrationEndpoint = "pressure-calibration";
  static constexpr std::string_view TokenExpiredMessage = "Token has expired";
  static constexpr std::string_view RequestTooLargeMessage = "Request Entity Too Large";
  static constexpr std::int64_t MaxCellularUploadSize = 1000000;
  // Longest file name accepted from a download's Content-Disposition (UTF-16 units).
  static constexpr std::size_t MaxDownloadFilenameLength = 128;

  // Waits and limits of the client.
  struct Timing {
    // An upload or download request still running after this is abandoned.
    platform::Clock::Duration requestLimit = std::chrono::seconds(20);
    // A log-in still running after this is abandoned and counts as failed.
    platform::Clock::Duration loginLimit = std::chrono::seconds(20);
    // Network test, on the HTTP client's clock.
    std::chrono::milliseconds networkTestTimeout{20000};
    platform::Clock::Duration uploadPoll = std::chrono::milliseconds(250);
    platform::Clock::Duration radioWaitBeforeTask = std::chrono::milliseconds(250);
    platform::Clock::Duration radioWaitBeforeFile = std::chrono::milliseconds(100);
  };

  struct Options {
    // Clock of every wait and limit; null means platform::Clock::DefaultShared().
    std::shared_ptr<platform::Clock> clock;
    // null means platform::http::HttpClient::Default().
    std::shared_ptr<platform::http::HttpClient> http;
    // The access key and secret; null reads OVCore::ACCESS_KEY / ACCESS_SECRET.
    std::function<std::string()> accessKey;
    std::function<std::string()> accessSecret;
    Timing timing;
  };

  using FirmwareCallback =
      std::function<void(const std::string& filename, const std::vector<std::uint8_t>& bytes)>;
  using CalibrationCallback = std::function<void(const std::string& response)>;

  OVBackend();
  explicit OVBackend(Options options);
  ~OVBackend();
  OVBackend(const OVBackend&) = delete;
  OVBackend& operator=(const OVBackend&) = delete;

  // ---- class-level registry and settings ----

  // Ties a local-store folder to an upload endpoint. A folder registered already keeps its
  // first endpoint (nothing logged). Works before any client exists. Any thread.
  static void RegisterFolderForUpload(const std::string& path, Endpoint endpoint);
  // The registered folders in registration order.
  static std::vector<std::pair<std::string, Endpoint>> RegisteredFolders();

  // The backend's base address, ending in "/" (DefaultBaseURL until set). A value without
  // the trailing "/" gets one.
  static std::string BaseURL();
  static void SetBaseURL(std::string url);
  // BaseURL() followed by the endpoint path, no separator added.
  static std::string GetFullURL(std::string_view endpoint);
  // "firmware", or OVSettings::TestFirmwareEndpoint when the last client was created while
  // OVSettings::UseTestFirmware was on.
  static std::string FirmwareEndpoint();
  // The path posted to for an upload endpoint.
  static std::string_view EndpointPath(Endpoint endpoint);

  // Whether the BLE radio scans or connects right now; filled by the BLE interface.
  // Default: never busy.
  static void SetRadioBusyCheck(std::function<bool()> check);
  static bool IsRadioBusy();

  // Makes OVCore create this client (first of its managers) and step it every frame, and
  // takes over the folder registrations the core collected before the client existed.
  static void InstallCoreHooks();

  // Test support: empties the registry and puts base URL, radio check and firmware
  // endpoint back.
  static void ResetForTesting();

  // ---- instance ----

  // The per-frame step (main thread only).
  void Update();
  // Asks for a network test and a new upload run. Any thread.
  void TryUploadNow();
  // True after a successful log-in until a request reports the token expired.
  bool IsLoggedIn() const;
  // Stops the running upload and download tasks and forgets them.
  void Deinitialise();

  // Queue a firmware or a calibration download; each call keeps its own parameters and
  // callback. The callback runs once, on the main thread, when the request succeeds; a
  // failed request calls nothing back. Any thread.
  void TryFirmwareDownload(const std::string& hw, const std::string& sw, const std::string& fw,
                           FirmwareCallback onResult);
  void TryPressureCalibrationDownload(const std::string& ondaviId, const std::string& calibrationVersion,
                                      CalibrationCallback onResult);

  bool NetworkAvailable() const;
  // Downloads waiting in the queue (not counting one in flight).
  std::size_t QueuedDownloads() const;

  // The file name a download's Content-Disposition value carries: the text after the first
  // "filename=" up to a ";" (or inside the quotes), blanks and quotes trimmed. nullopt when
  // there is no "filename=" or the name is not safe to use as a file name ("." or "..",
  // a "/" or "\", a control character, not UTF-8, longer than MaxDownloadFilenameLength).
  // An empty name is returned as "" (the backend has nothing newer).
  static std::optional<std::string> FilenameFromContentDisposition(std::string_view value);
  // Every run of white space replaced by one blank (log contexts of failures).
  static std::string CollapseWhiteSpace(std::string_view text);
  // The bearer token of a log-in answer: the string member "access_token" of a JSON object,
  // not empty and without control characters. nullopt for any other answer.
  static std::optional<std::string> ParseLoginAnswer(std::string_view body);

 private:
  struct State;
  struct DownloadRequest;
  struct TaskSlot;

  void StartNetworkTest();
  void Login();
  void CheckLoginLimit();
  void SpawnTask(TaskSlot& slot, const char* name, const char* already, const char* trying,
                 std::function<void(std::stop_token, std::uint64_t)> body);
  void SpawnUploadTask();
  void SpawnDownloadTask();
  void UploadTask(std::stop_token stop, std::uint64_t generation);
  void DownloadTask(std::stop_token stop, std::uint64_t generation);
  void Upload(const std::string& data, Endpoint endpoint);
  void CancelUpload();
  void StartDownload(const std::shared_ptr<DownloadRequest>& request, std::uint64_t id);
  void SendDownload(std::string url, std::uint64_t id,
                    std::function<void(OVBackend&, const platform::http::Response&)> onSucceeded);
  void GetLatestFirmware(const std::shared_ptr<DownloadRequest>& request, std::uint64_t id);
  void GetCalibrationData(const std::shared_ptr<DownloadRequest>& request, std::uint64_t id);
  void HandleDownloadError(const std::string& error, std::uint64_t id);
  void FinishDownload(std::uint64_t id);
  void EndTask(TaskSlot& slot, std::uint64_t generation);
  bool WaitWhileRadioBusy(std::stop_token stop, platform::Clock::Duration step);

  std::unique_ptr<State> s_;
};

std::string EnumName(OVBackend::Endpoint v);
std::string EnumName(OVBackend::Result v);

}  // namespace Ondavi
