/*
 * Answers device-data requests from in-memory lists and maps that the public methods fill and read
 * back. The constructor puts one handler on a GET and a POST route; it takes the endpoint name
 * from the path and passes the request to Impl::Handle, which records it, applies a scripted fault
 * and then picks the endpoint's branch. A client logs in first, because uploads, firmware and
 * calibration look its bearer token up in the set that login fills. Handle and the methods that
 * touch this state share one mutex, while starting, stopping and releasing held requests go
 * straight to the server.
 */
#include "sim/backend/device_data_backend.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <random>
#include <set>

#include "sim/backend/scripted_http_server.h"

namespace sim {

namespace {

constexpr const char* kPrefix = "/ovcore/";

std::string First(const FieldList& list, const std::string& name) {
  for (const auto& [k, v] : list)
    if (k == name) return v;
  return "";
}

// A hexadecimal version text read as a signed 32-bit number; 0 when it is none.
std::int32_t HexVersion(const std::string& text) {
  // Eight digits are the most that fit 32 bits. The whole text has to be digits: "1F" gives 31,
  // while "0x1F" stops at the "x" and gives 0.
  std::uint32_t v = 0;
  if (text.empty() || text.size() > 8) return 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (ec != std::errc() || p != text.data() + text.size()) return 0;
  // Values from 80000000 up turn negative, so "FFFFFFFF" is -1 and ranks below the 0 of an
  // unreadable text.
  return static_cast<std::int32_t>(v);
}

// "1.6.2" gives {1, 6, 2}. One bad piece voids the whole text, and the empty result tells the
// caller so.
std::vector<long> VersionParts(const std::string& text) {
  std::vector<long> parts;
  std::size_t start = 0;
  // With "<=" a trailing dot still yields an empty piece, which is refused; with "<" the text "1."
  // would pass as {1}.
  while (start <= text.size()) {
    auto dot = text.find('.', start);
    std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    long n = 0;
    auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    // from_chars accepts a minus sign, hence the separate test for negative parts.
    if (ec != std::errc() || p != piece.data() + piece.size() || n < 0) return {};
    parts.push_back(n);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool IsUploadEndpoint(const std::string& e) {
  return e == "logs" || e == "sensors" || e == "offline" || e == "pressure";
}

}  // namespace

std::string ReceivedRequest::Field(const std::string& name) const { return First(form, name); }
std::string ReceivedRequest::Query(const std::string& name) const { return First(query, name); }

// Parts are compared as numbers, so "1.10.0" ranks above "1.9.9", and "1.6" ranks below "1.6.0".
// An unreadable version counts as 0.0.0, so a device that sends one is offered an image of any
// higher version.
int DeviceDataBackend::CompareVersions(const std::string& a, const std::string& b) {
  auto pa = VersionParts(a), pb = VersionParts(b);
  if (pa.empty()) pa = {0, 0, 0};
  if (pb.empty()) pb = {0, 0, 0};
  for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    if (i >= pa.size()) return -1;
    if (i >= pb.size()) return 1;
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  }
  return 0;
}

struct DeviceDataBackend::Impl {
  explicit Impl(Options o) : options(std::move(o)) {}

  Options options;
  ScriptedHttpServer server{ScriptedHttpServer::Options{.keepAlive = true}};

  // Guards the fields below and the options; mutable so that const readers can lock it.
  mutable std::mutex m;
  std::set<std::string> validTokens;
  // Kept apart from unknown tokens because the two get different 401 texts.
  std::set<std::string> expiredTokens;
  std::vector<std::string> issued;
  std::vector<ReceivedRequest> requests;
  std::vector<ReceivedRequest> uploads;
  std::vector<FirmwareImage> firmware;
  std::map<std::string, nlohmann::json> calibrations;
  struct FaultSlot {
    Fault fault = Fault::None;
    int count = 0;  // negative: until cleared
  };
  std::map<std::string, FaultSlot> faults;
  std::uint64_t tokenCounter = 0;
  std::mt19937_64 rng{std::random_device{}()};

  // Uses up one count of the endpoint's fault; the caller holds the lock. With a count of 2, two
  // requests meet the fault and the second erases the slot, so the third is served normally. A
  // negative count is not decremented.
  Fault TakeFault(const std::string& endpoint) {
    auto it = faults.find(endpoint);
    if (it == faults.end() || it->second.fault == Fault::None || it->second.count == 0) return Fault::None;
    // Copied first, since the erase below destroys the slot.
    Fault f = it->second.fault;
    if (it->second.count > 0 && --it->second.count == 0) faults.erase(it);
    return f;
  }

  // The counter keeps tokens of one backend distinct even if the random part repeats. Called under
  // the lock.
  std::string NewToken() {
    char buf[40];
    std::snprintf(buf, sizeof buf, "sim-%llu-%016llx", static_cast<unsigned long long>(++tokenCounter),
                  static_cast<unsigned long long>(rng()));
    return buf;
  }

  static Answer Json(int status, const nlohmann::json& body) { return Answer::Json(status, body); }

  // Checks the bearer token; fills the 401 answer and returns false when it is not accepted.
  bool Authorised(const ReceivedRequest& rq, Answer& answer) {
    // Stays empty without a "Bearer" header, and an empty token is refused because issued ones
    // start with "sim-".
    std::string token;
    if (rq.authorization && rq.authorization->rfind("Bearer", 0) == 0) {
      token = rq.authorization->substr(6);
      // If nothing but spaces follows "Bearer", the search returns npos and the erase empties the
      // token.
      token.erase(0, token.find_first_not_of(' '));
    }
    if (validTokens.count(token)) return true;
    if (expiredTokens.count(token)) {
      answer = Json(401, {{"msg", "Token has expired"}});
    } else {
      answer = Json(401, {{"msg", "Invalid token"}});
    }
    return false;
  }

  Answer Handle(const RecordedRequest& req, const std::string& endpoint) {
    ReceivedRequest rq;
    rq.method = req.method;
    rq.endpoint = endpoint;
    rq.rawQuery = req.rawQuery;
    rq.query = ParsePairs(rq.rawQuery, false);
    if (req.HasHeader("Authorization")) rq.authorization = req.Header("Authorization");
    rq.bodyBytes = req.body.size();
    if (req.method == "POST") rq.form = ParsePairs(req.body, true);

    // Parsing is done before the lock; from here to the return the stores stay consistent for this
    // request. Returning Answer::Hang() gives the lock up, so a held request does not block
    // others.
    std::unique_lock lock(m);
    // Recorded before faults and token checks, so refused requests show up in Requests() too.
    requests.push_back(rq);
    // Taken before the method is looked at, so a request that would end in 404 also uses up a
    // count.
    Fault fault = TakeFault(rq.endpoint);
    if (fault == Fault::Hang) return Answer::Hang();
    if (fault == Fault::ServerError) return Answer::ServerError();
    if (fault == Fault::TokenExpired) return Json(401, {{"msg", "Token has expired"}});
    if (fault == Fault::TooLarge || rq.bodyBytes > options.maxBodyBytes)
      return Json(413, {{"message", "Request Entity Too Large"}});
    // Unlike the other faults this one goes on through the usual checks: a bad token still gets
    // its 401.
    const bool malformed = fault == Fault::MalformedBody;
    Answer answer;

    if (rq.endpoint == "networktest" && req.method == "GET")
      return Answer::Text(200, malformed ? "Hello" : "Success");
    if (rq.endpoint == "login" && req.method == "POST") {
      if (rq.Field("access_key") != options.accessKey || rq.Field("access_secret") != options.accessSecret)
        return Json(401, {{"msg", "Bad access key or secret"}});
      // Leaves before a token is made, so a garbled login adds nothing to IssuedTokens().
      if (malformed) return Answer::Text(200, "<html>login</html>", "text/html");
      std::string token = NewToken();
      validTokens.insert(token);
      issued.push_back(token);
      return Json(200, {{"access_token", token}});
    }
    if (IsUploadEndpoint(rq.endpoint) && req.method == "POST") {
      if (!Authorised(rq, answer)) return answer;
      // Stored before the answer is chosen; a client that repeats an upload after a garbled reply
      // appears here twice.
      uploads.push_back(rq);
      return malformed ? Answer::Text(200, "{{{") : Json(200, {{"message", "Success"}});
    }
    if ((rq.endpoint == "firmware" || rq.endpoint == "firmware-test") && req.method == "GET") {
      if (!Authorised(rq, answer)) return answer;
      std::string hw = rq.Query("hw"), sw = rq.Query("sw"), fw = rq.Query("fw");
      // Points into the firmware list, which the lock keeps unchanged. Of two images with equal
      // versions the one registered first stays, as the comparison is strict.
      const FirmwareImage* best = nullptr;
      for (const auto& img : firmware)
        if (img.hw == hw && img.sw == sw && (!best || CompareVersions(img.version, best->version) > 0))
          best = &img;
      if (malformed) return Answer::Text(200, "not an image", "application/octet-stream");
      // An image 1.6.10 is sent to a device on 1.6.2, but not to one already on 1.6.10.
      if (!best || CompareVersions(best->version, fw) <= 0) {
        answer = Answer::Text(200, "", "application/octet-stream");
        answer.headers.emplace_back("Content-Disposition", "attachment; filename=");
        return answer;
      }
      answer =
          Answer::Text(200, std::string(best->bytes.begin(), best->bytes.end()), "application/octet-stream");
      if (!best->omitContentDisposition)
        answer.headers.emplace_back("Content-Disposition", best->contentDisposition
                                                               ? *best->contentDisposition
                                                               : "attachment; filename=" + best->fileName);
      return answer;
    }
    if (rq.endpoint == "pressure-calibration" && req.method == "GET") {
      if (!Authorised(rq, answer)) return answer;
      if (malformed) return Answer::Text(200, "{\"OndaviID\": ", "application/json");
      auto it = calibrations.find(rq.Query("ondavi-id"));
      if (it == calibrations.end()) return Answer::Text(200, "", "application/json");
      // Stays empty when the record has no text version, which then counts as 0. A stored "1F"
      // (31) is sent to a client with "1E" (30); equal versions get the empty body.
      std::string stored;
      // A const json lookup needs the key to exist, so the condition below asks contains() before
      // each lookup.
      const auto& record = it->second;
      if (record.contains("CalibrationData") && record["CalibrationData"].is_object() &&
          record["CalibrationData"].contains("Version") && record["CalibrationData"]["Version"].is_string())
        stored = record["CalibrationData"]["Version"].get<std::string>();
      if (HexVersion(stored) <= HexVersion(rq.Query("cb-version")))
        return Answer::Text(200, "", "application/json");
      return Answer::Text(200, record.dump(), "application/json");
    }
    return Json(404, {{"message", "Not Found"}});
  }
};

DeviceDataBackend::DeviceDataBackend() : DeviceDataBackend(Options{}) {}

DeviceDataBackend::DeviceDataBackend(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  auto handle = [this](const RecordedRequest& req, const PathParams& params) {
    const std::string& endpoint = params.at("endpoint");
    // Endpoint names with other characters, such as "a.b", get a 404 without being recorded or
    // using up a fault.
    bool plain = !endpoint.empty() && std::all_of(endpoint.begin(), endpoint.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
    return plain ? impl_->Handle(req, endpoint) : Impl::Json(404, {{"message", "Not Found"}});
  };
  impl_->server.Route("GET", std::string(kPrefix) + "{endpoint}", handle);
  impl_->server.Route("POST", std::string(kPrefix) + "{endpoint}", handle);
  impl_->server.SetFallback([](const RecordedRequest&, const PathParams&) {
    return Impl::Json(404, {{"message", "Not Found"}});
  });
}

// The routes call into impl_, so the server is stopped before impl_ is destroyed.
DeviceDataBackend::~DeviceDataBackend() { Stop(); }

bool DeviceDataBackend::Start() { return impl_->server.Start(); }
void DeviceDataBackend::Stop() { impl_->server.Stop(); }
bool DeviceDataBackend::IsRunning() const { return impl_->server.IsRunning(); }
int DeviceDataBackend::Port() const { return impl_->server.Port(); }

// Reads the port at the time of the call, so ask for it after Start().
std::string DeviceDataBackend::BaseURL() const {
  return "http://127.0.0.1:" + std::to_string(Port()) + kPrefix;
}

void DeviceDataBackend::SetCredentials(std::string accessKey, std::string accessSecret) {
  std::lock_guard g(impl_->m);
  impl_->options.accessKey = std::move(accessKey);
  impl_->options.accessSecret = std::move(accessSecret);
}

void DeviceDataBackend::SetMaxBodyBytes(std::size_t bytes) {
  std::lock_guard g(impl_->m);
  impl_->options.maxBodyBytes = bytes;
}

// Moves the accepted tokens over to the expired set; IssuedTokens() still lists them, and a new
// login gets a working one.
void DeviceDataBackend::ExpireTokens() {
  std::lock_guard g(impl_->m);
  impl_->expiredTokens.insert(impl_->validTokens.begin(), impl_->validTokens.end());
  impl_->validTokens.clear();
}

std::vector<std::string> DeviceDataBackend::IssuedTokens() const {
  std::lock_guard g(impl_->m);
  return impl_->issued;
}

std::vector<ReceivedRequest> DeviceDataBackend::Uploads(const std::string& endpoint) const {
  std::lock_guard g(impl_->m);
  std::vector<ReceivedRequest> out;
  for (const auto& u : impl_->uploads)
    if (endpoint.empty() || u.endpoint == endpoint) out.push_back(u);
  return out;
}

std::vector<ReceivedRequest> DeviceDataBackend::Requests(const std::string& endpoint) const {
  std::lock_guard g(impl_->m);
  std::vector<ReceivedRequest> out;
  for (const auto& r : impl_->requests)
    if (endpoint.empty() || r.endpoint == endpoint) out.push_back(r);
  return out;
}

// Clears the two records alone; tokens, faults, firmware and calibrations stay.
void DeviceDataBackend::ClearRecords() {
  std::lock_guard g(impl_->m);
  impl_->requests.clear();
  impl_->uploads.clear();
}

void DeviceDataBackend::AddFirmware(FirmwareImage image) {
  std::lock_guard g(impl_->m);
  impl_->firmware.push_back(std::move(image));
}

void DeviceDataBackend::ClearFirmware() {
  std::lock_guard g(impl_->m);
  impl_->firmware.clear();
}

void DeviceDataBackend::SetCalibration(const std::string& ondaviId, nlohmann::json record) {
  std::lock_guard g(impl_->m);
  impl_->calibrations[ondaviId] = std::move(record);
}

// Replaces the endpoint's earlier fault together with its remaining count; a count of 0 leaves the
// endpoint without a fault.
void DeviceDataBackend::SetFault(const std::string& endpoint, Fault fault, int count) {
  std::lock_guard g(impl_->m);
  impl_->faults[endpoint] = {fault, count};
}

void DeviceDataBackend::ClearFaults() {
  std::lock_guard g(impl_->m);
  impl_->faults.clear();
}

int DeviceDataBackend::HeldNow() const { return impl_->server.HeldNow(); }
int DeviceDataBackend::HeldTotal() const { return impl_->server.HeldTotal(); }
void DeviceDataBackend::ReleaseHung() { impl_->server.ReleaseHung(); }

}  // namespace sim
