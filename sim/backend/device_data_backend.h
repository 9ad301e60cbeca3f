#pragma once
// A local stand-in for the device-data backend: plain HTTP on 127.0.0.1, port chosen at
// run time, started and stopped by its owner.
//
// Endpoints under "/ovcore/":
//   GET  networktest            "Success"
//   POST login                  form access_key, access_secret -> {"access_token": "..."}
//   POST logs|sensors|offline|pressure
//                               bearer token; form fields stored per endpoint; 413 with
//                               "Request Entity Too Large" above the body limit
//   GET  firmware|firmware-test ?hw&sw&fw: the newest registered image for hw/sw when it is
//                               newer than fw, with Content-Disposition; otherwise an empty
//                               body with "attachment; filename="
//   GET  pressure-calibration   ?app-id&ovcore-version&ondavi-id&cb-version&user_id: the
//                               record registered for ondavi-id when its version is newer
//                               than cb-version; otherwise an empty body
// An expired or unknown token is answered 401 with "Token has expired" / "Invalid token".
// Faults can be switched on per endpoint for a number of requests. Serving, recording and
// holding requests are those of ScriptedHttpServer.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/backend/scripted_http_server.h"

namespace sim {

struct ReceivedRequest {
  std::string method;
  std::string endpoint;  // path below "/ovcore/", e.g. "login"
  std::string rawQuery;  // as sent, without "?"
  FieldList query;       // decoded
  FieldList form;        // decoded form fields of a POST
  std::optional<std::string> authorization;
  std::size_t bodyBytes = 0;

  // The first value of a form field or query parameter ("" when missing).
  std::string Field(const std::string& name) const;
  std::string Query(const std::string& name) const;
};

struct FirmwareImage {
  std::string hw;       // model number
  std::string sw;       // software revision
  std::string version;  // firmware version of the image, e.g. "1.6.2"
  std::string fileName;
  std::vector<std::uint8_t> bytes;
  // The Content-Disposition value sent with it verbatim, instead of
  // "attachment; filename=<fileName>".
  std::optional<std::string> contentDisposition;
  bool omitContentDisposition = false;
};

enum class Fault {
  None,
  ServerError,    // 500 with a short text
  Hang,           // the request is held until ReleaseHung() or Stop(), then answered 503
  MalformedBody,  // 200 with a body that is not what the endpoint answers
  TokenExpired,   // 401 "Token has expired" whatever the token
  TooLarge,       // 413 "Request Entity Too Large"
};

class DeviceDataBackend {
 public:
  struct Options {
    std::string accessKey = "sim-access-key";
    std::string accessSecret = "sim-access-secret";
    // Request bodies above this many bytes are answered 413.
    std::size_t maxBodyBytes = 8u * 1024u * 1024u;
  };

  DeviceDataBackend();
  explicit DeviceDataBackend(Options options);
  ~DeviceDataBackend();
  DeviceDataBackend(const DeviceDataBackend&) = delete;
  DeviceDataBackend& operator=(const DeviceDataBackend&) = delete;

  // Binds 127.0.0.1 on a free port and serves; false when it could not start.
  bool Start();
  // Releases held requests and stops serving. Called by the destructor.
  void Stop();
  bool IsRunning() const;
  int Port() const;
  // "http://127.0.0.1:<port>/ovcore/".
  std::string BaseURL() const;

  void SetCredentials(std::string accessKey, std::string accessSecret);
  void SetMaxBodyBytes(std::size_t bytes);

  // Every token issued so far stops being accepted ("Token has expired").
  void ExpireTokens();
  std::vector<std::string> IssuedTokens() const;

  // Uploads accepted (200), in arrival order; an empty endpoint gives all of them.
  std::vector<ReceivedRequest> Uploads(const std::string& endpoint = "") const;
  // Every request that reached a handler, in arrival order.
  std::vector<ReceivedRequest> Requests(const std::string& endpoint = "") const;
  void ClearRecords();

  void AddFirmware(FirmwareImage image);
  void ClearFirmware();
  // The answer for one serial number: an object with "OndaviID", "CalibrationData" (whose
  // "Version" is a hexadecimal text) and "PressureCoefficients".
  void SetCalibration(const std::string& ondaviId, nlohmann::json record);

  // The next `count` requests to `endpoint` (negative: all until cleared) meet the fault.
  void SetFault(const std::string& endpoint, Fault fault, int count = -1);
  void ClearFaults();
  // Requests currently held by Fault::Hang, and the total held so far.
  int HeldNow() const;
  int HeldTotal() const;
  void ReleaseHung();

  // Dotted versions compared part by part; a missing part ranks below any present one.
  static int CompareVersions(const std::string& a, const std::string& b);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
