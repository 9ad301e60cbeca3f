#include "sim/backend/device_data_backend.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace sim {

namespace {

constexpr const char* kPrefix = "/ovcore/";

std::string PercentDecode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+' && plus_is_space) {
      out += ' ';
    } else if (c == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

FieldList ParsePairs(std::string_view text, bool plus_is_space) {
  FieldList out;
  while (!text.empty()) {
    auto amp = text.find('&');
    std::string_view part = text.substr(0, amp);
    if (!part.empty()) {
      auto eq = part.find('=');
      std::string name = PercentDecode(part.substr(0, eq), plus_is_space);
      std::string value =
          eq == std::string_view::npos ? "" : PercentDecode(part.substr(eq + 1), plus_is_space);
      out.emplace_back(std::move(name), std::move(value));
    }
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
  return out;
}

std::string First(const FieldList& list, const std::string& name) {
  for (const auto& [k, v] : list)
    if (k == name) return v;
  return "";
}

// A hexadecimal version text read as a signed 32-bit number; 0 when it is none.
std::int32_t HexVersion(const std::string& text) {
  std::uint32_t v = 0;
  if (text.empty() || text.size() > 8) return 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (ec != std::errc() || p != text.data() + text.size()) return 0;
  return static_cast<std::int32_t>(v);
}

std::vector<long> VersionParts(const std::string& text) {
  std::vector<long> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto dot = text.find('.', start);
    std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    long n = 0;
    auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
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
  httplib::Server server;
  std::thread thread;
  std::atomic<int> port{0};

  mutable std::mutex m;
  std::condition_variable cv;
  std::set<std::string> validTokens;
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
  int heldNow = 0;
  int heldTotal = 0;
  std::uint64_t releases = 0;  // every ReleaseHung() frees the requests held before it
  bool stopping = false;
  std::uint64_t tokenCounter = 0;
  std::mt19937_64 rng{std::random_device{}()};

  Fault TakeFault(const std::string& endpoint) {
    auto it = faults.find(endpoint);
    if (it == faults.end() || it->second.fault == Fault::None || it->second.count == 0) return Fault::None;
    Fault f = it->second.fault;
    if (it->second.count > 0 && --it->second.count == 0) faults.erase(it);
    return f;
  }

  std::string NewToken() {
    char buf[40];
    std::snprintf(buf, sizeof buf, "sim-%llu-%016llx", static_cast<unsigned long long>(++tokenCounter),
                  static_cast<unsigned long long>(rng()));
    return buf;
  }

  static void Json(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
  }

  // Checks the bearer token; answers 401 and returns false when it is not accepted.
  bool Authorised(const ReceivedRequest& rq, httplib::Response& res) {
    std::string token;
    if (rq.authorization && rq.authorization->rfind("Bearer", 0) == 0) {
      token = rq.authorization->substr(6);
      token.erase(0, token.find_first_not_of(' '));
    }
    if (validTokens.count(token)) return true;
    if (expiredTokens.count(token)) {
      Json(res, 401, {{"msg", "Token has expired"}});
    } else {
      Json(res, 401, {{"msg", "Invalid token"}});
    }
    return false;
  }

  void Handle(const httplib::Request& req, const std::string& body, httplib::Response& res) {
    ReceivedRequest rq;
    rq.method = req.method;
    rq.endpoint = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
    auto q = req.target.find('?');
    if (q != std::string::npos) rq.rawQuery = req.target.substr(q + 1);
    rq.query = ParsePairs(rq.rawQuery, false);
    if (req.has_header("Authorization")) rq.authorization = req.get_header_value("Authorization");
    rq.bodyBytes = body.size();
    if (req.method == "POST") rq.form = ParsePairs(body, true);

    std::unique_lock lock(m);
    requests.push_back(rq);
    Fault fault = TakeFault(rq.endpoint);
    if (fault == Fault::Hang) {
      ++heldNow;
      ++heldTotal;
      cv.notify_all();
      std::uint64_t seen = releases;
      cv.wait(lock, [this, seen] { return releases != seen || stopping; });
      --heldNow;
      res.status = 503;
      res.set_content("Released", "text/plain");
      return;
    }
    if (fault == Fault::ServerError) {
      res.status = 500;
      res.set_content("Internal Server Error", "text/plain");
      return;
    }
    if (fault == Fault::TokenExpired) {
      Json(res, 401, {{"msg", "Token has expired"}});
      return;
    }
    if (fault == Fault::TooLarge || rq.bodyBytes > options.maxBodyBytes) {
      Json(res, 413, {{"message", "Request Entity Too Large"}});
      return;
    }
    const bool malformed = fault == Fault::MalformedBody;

    if (rq.endpoint == "networktest" && req.method == "GET") {
      res.set_content(malformed ? "Hello" : "Success", "text/plain");
      return;
    }
    if (rq.endpoint == "login" && req.method == "POST") {
      if (rq.Field("access_key") != options.accessKey || rq.Field("access_secret") != options.accessSecret) {
        Json(res, 401, {{"msg", "Bad access key or secret"}});
        return;
      }
      if (malformed) {
        res.set_content("<html>login</html>", "text/html");
        return;
      }
      std::string token = NewToken();
      validTokens.insert(token);
      issued.push_back(token);
      Json(res, 200, {{"access_token", token}});
      return;
    }
    if (IsUploadEndpoint(rq.endpoint) && req.method == "POST") {
      if (!Authorised(rq, res)) return;
      uploads.push_back(rq);
      if (malformed)
        res.set_content("{{{", "text/plain");
      else
        Json(res, 200, {{"message", "Success"}});
      return;
    }
    if ((rq.endpoint == "firmware" || rq.endpoint == "firmware-test") && req.method == "GET") {
      if (!Authorised(rq, res)) return;
      std::string hw = rq.Query("hw"), sw = rq.Query("sw"), fw = rq.Query("fw");
      const FirmwareImage* best = nullptr;
      for (const auto& img : firmware)
        if (img.hw == hw && img.sw == sw && (!best || CompareVersions(img.version, best->version) > 0))
          best = &img;
      if (malformed) {
        res.set_content("not an image", "application/octet-stream");
        return;
      }
      if (!best || CompareVersions(best->version, fw) <= 0) {
        res.set_header("Content-Disposition", "attachment; filename=");
        res.set_content("", "application/octet-stream");
        return;
      }
      if (!best->omitContentDisposition)
        res.set_header("Content-Disposition", best->contentDisposition
                                                  ? *best->contentDisposition
                                                  : "attachment; filename=" + best->fileName);
      res.set_content(std::string(best->bytes.begin(), best->bytes.end()), "application/octet-stream");
      return;
    }
    if (rq.endpoint == "pressure-calibration" && req.method == "GET") {
      if (!Authorised(rq, res)) return;
      if (malformed) {
        res.set_content("{\"OndaviID\": ", "application/json");
        return;
      }
      auto it = calibrations.find(rq.Query("ondavi-id"));
      if (it == calibrations.end()) {
        res.set_content("", "application/json");
        return;
      }
      std::string stored;
      const auto& record = it->second;
      if (record.contains("CalibrationData") && record["CalibrationData"].is_object() &&
          record["CalibrationData"].contains("Version") && record["CalibrationData"]["Version"].is_string())
        stored = record["CalibrationData"]["Version"].get<std::string>();
      if (HexVersion(stored) <= HexVersion(rq.Query("cb-version"))) {
        res.set_content("", "application/json");
        return;
      }
      res.set_content(record.dump(), "application/json");
      return;
    }
    Json(res, 404, {{"message", "Not Found"}});
  }
};

DeviceDataBackend::DeviceDataBackend() : DeviceDataBackend(Options{}) {}

DeviceDataBackend::DeviceDataBackend(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  std::string pattern = std::string(kPrefix) + "([A-Za-z0-9_-]+)";
  impl_->server.Get(pattern, [this](const httplib::Request& req, httplib::Response& res) {
    impl_->Handle(req, std::string(), res);
  });
  // Posts read their body themselves: the library's own reading refuses form bodies above
  // 8 KiB, far below what uploads carry.
  impl_->server.Post(pattern, [this](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
    std::string body;
    reader([&body](const char* data, std::size_t length) {
      body.append(data, length);
      return true;
    });
    impl_->Handle(req, body, res);
  });
  impl_->server.set_tcp_nodelay(true);
  // Stop() waits for idle kept-alive connections to time out; keep that short.
  impl_->server.set_keep_alive_timeout(1);
}

DeviceDataBackend::~DeviceDataBackend() { Stop(); }

bool DeviceDataBackend::Start() {
  if (impl_->thread.joinable()) return true;
  {
    std::lock_guard g(impl_->m);
    impl_->stopping = false;
  }
  int port = impl_->server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return false;
  impl_->port.store(port);
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  for (int i = 0; i < 2000 && !impl_->server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return impl_->server.is_running();
}

void DeviceDataBackend::Stop() {
  {
    std::lock_guard g(impl_->m);
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  if (impl_->thread.joinable()) {
    impl_->server.stop();
    impl_->thread.join();
  }
}

bool DeviceDataBackend::IsRunning() const { return impl_->server.is_running(); }
int DeviceDataBackend::Port() const { return impl_->port.load(); }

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

void DeviceDataBackend::SetFault(const std::string& endpoint, Fault fault, int count) {
  std::lock_guard g(impl_->m);
  impl_->faults[endpoint] = {fault, count};
}

void DeviceDataBackend::ClearFaults() {
  std::lock_guard g(impl_->m);
  impl_->faults.clear();
}

int DeviceDataBackend::HeldNow() const {
  std::lock_guard g(impl_->m);
  return impl_->heldNow;
}

int DeviceDataBackend::HeldTotal() const {
  std::lock_guard g(impl_->m);
  return impl_->heldTotal;
}

void DeviceDataBackend::ReleaseHung() {
  {
    std::lock_guard g(impl_->m);
    ++impl_->releases;
  }
  impl_->cv.notify_all();
}

}  // namespace sim
