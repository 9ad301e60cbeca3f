/*
 * Answers HTTP requests on the loopback interface with what a test has scripted and keeps a record
 * of each one. The library's worker threads bring a request to Impl::Serve, which records it,
 * wakes waiting tests, picks a handler and turns its Answer into a response, a held request or a
 * cut connection. One mutex guards the tables, recordings and hold counters that workers and tests
 * share; one condition variable announces new requests, holds and releases. Handlers run without
 * that mutex. Stop must let held requests go before it joins the listening thread, because they
 * occupy workers that the join waits for.
 */
#include "sim/backend/scripted_http_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

namespace sim {

namespace {

// Gives -1 for a character that is no hex digit, so PercentDecode can test and convert with the
// same call.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The casts matter: std::tolower is undefined for negative values, which a plain char above 0x7F
// may have.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Empty segments are kept: "/a//b/" gives "a", "", "b", "", and both "" and "/" give one empty
// segment. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (true) {
    auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Headers that the HTTP library adds to a request itself; they were not sent.
bool IsLibraryHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Closes the server's side of the loopback connection between these two ports, so that the
// client sees the connection end without any answer. The HTTP library keeps the socket to
// itself; the process's open sockets are searched for it.
void ShutDownConnection(int localPort, int remotePort) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor that this directory listing
    // itself uses.
    if (end == entry->d_name || *end != '\0' || fd == dirfd(dir)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    // Fails for descriptors that are not sockets, which is how files and pipes drop out of the
    // search.
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    if (local.ss_family != AF_INET || peer.ss_family != AF_INET) continue;
    const auto& l = reinterpret_cast<const sockaddr_in&>(local);
    const auto& p = reinterpret_cast<const sockaddr_in&>(peer);
    // The order of the ports picks the right end: a client in the same process has a socket with
    // the same two ports the other way round.
    if (ntohs(l.sin_port) == localPort && ntohs(p.sin_port) == remotePort) {
      // shutdown ends the connection but leaves the descriptor open. The library still owns it and
      // closes it later; a close here could let the number be reused in between.
      shutdown(static_cast<int>(fd), SHUT_RDWR);
      break;
    }
  }
  closedir(dir);
}

}  // namespace

// Decodes in one pass, so "%2541" becomes "%41" and no further. An incomplete or non-hex escape
// such as "%4" or "%zz" is kept literally; nothing is reported as an error.
std::string PercentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+' && plusIsSpace) {
      out += ' ';
    } else if (c == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter "A". The index then skips the two digits, and the
      // loop skips the "%".
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Splits before it decodes, so an escaped "%26" or "%3D" stays inside its name or value. Only the
// first "=" separates: "x=a=b" gives the value "a=b". Empty parts vanish: "a=1&&b" gives a with
// "1" and b with "".
FieldList ParsePairs(std::string_view text, bool plusIsSpace) {
  FieldList out;
  while (!text.empty()) {
    auto amp = text.find('&');
    std::string_view part = text.substr(0, amp);
    if (!part.empty()) {
      auto eq = part.find('=');
      std::string name = PercentDecode(part.substr(0, eq), plusIsSpace);
      std::string value = eq == std::string_view::npos ? "" : PercentDecode(part.substr(eq + 1), plusIsSpace);
      out.emplace_back(std::move(name), std::move(value));
    }
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
  return out;
}

// Works on unsigned bytes, so the shift yields a valid index into kHex: 0xC3 gives 12 and 3,
// written "%C3". A blank becomes "%20", not "+".
std::string PercentEncode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A header that was sent empty also gives ""; HasHeader tells the two cases apart.
std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (EqualsNoCase(k, name)) return v;
  return "";
}

bool RecordedRequest::HasHeader(std::string_view name) const {
  for (const auto& h : headers)
    if (EqualsNoCase(h.first, name)) return true;
  return false;
}

// Names are compared exactly and in decoded form, unlike header names. HasQuery separates a
// missing parameter from an empty one.
std::string RecordedRequest::Query(std::string_view name) const {
  for (const auto& [k, v] : query)
    if (k == name) return v;
  return "";
}

bool RecordedRequest::HasQuery(std::string_view name) const {
  for (const auto& q : query)
    if (q.first == name) return true;
  return false;
}

// The pointer leads into this record's own parts, so it must not outlive the record. Take care
// with the temporary copies that Requests and Last return.
const MultipartPart* RecordedRequest::Part(std::string_view name) const {
  for (const auto& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

// Keeps the default content type, which is JSON. dump() throws on text that is not valid UTF-8;
// inside a route handler, Serve turns that into a 500.
Answer Answer::Json(int status, const nlohmann::ordered_json& body) {
  Answer a;
  a.status = status;
  a.body = body.dump();
  return a;
}

Answer Answer::Text(int status, std::string body, std::string contentType) {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  a.contentType = std::move(contentType);
  return a;
}

Answer Answer::ServerError() { return Text(500, "Internal Server Error"); }
Answer Answer::Unavailable() { return Text(503, "Service Unavailable"); }
Answer Answer::RedirectWithoutLocation() { return Text(302, ""); }

Answer Answer::Html(int status) {
  return Text(status,
              "<!DOCTYPE html><html><head><title>Error</title></head><body><h1>" + std::to_string(status) +
                  "</h1><p>The page could not be shown.</p></body></html>",
              "text/html");
}

// The status and text are used only after the hold ends, when Serve goes on to send this as a
// normal answer.
Answer Answer::Hang() {
  Answer a = Text(503, "Released");
  a.kind = Kind::Hang;
  return a;
}

// The other fields keep their defaults and are not sent; Serve returns before it would read them.
Answer Answer::Drop() {
  Answer a;
  a.kind = Kind::Drop;
  return a;
}

bool ScriptedHttpServer::MethodMatches(std::string_view pattern, std::string_view method) {
  return pattern.empty() || pattern == "*" || EqualsNoCase(pattern, method);
}

// Literal segments are compared raw and with case, so "%41" does not match "A". The lengths must
// agree unless a final "*" takes the rest: "/a" does not match "/a/", which has a second, empty
// segment. Placeholders are gathered in a local map and handed over only on success, so a failed
// attempt leaves `params` as it was.
bool ScriptedHttpServer::PathMatches(std::string_view pattern, std::string_view rawPath, PathParams* params) {
  if (pattern == "*") return true;
  auto want = Segments(pattern);
  auto have = Segments(rawPath);
  PathParams found;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (i >= have.size()) return false;
    if (want[i] == "*" && i + 1 == want.size()) {
      if (params) *params = std::move(found);
      return true;
    }
    if (want[i].size() > 2 && want[i].front() == '{' && want[i].back() == '}') {
      if (have[i].empty()) return false;
      // The name is the text between the braces. For "/a/{id}" and "/a/x%2Fy" this stores id =
      // "x/y": the split came first, so the escaped slash could not divide the segment.
      found[std::string(want[i].substr(1, want[i].size() - 2))] = PercentDecode(have[i], false);
    } else if (want[i] != have[i]) {
      return false;
    }
  }
  if (want.size() != have.size()) return false;
  if (params) *params = std::move(found);
  return true;
}

// Everything from `routes` to `stopping` is read and written under `m`. The port is atomic
// instead, so that it can be read without the lock.
struct ScriptedHttpServer::Impl {
  explicit Impl(Options o) : options(o) {}

  struct Entry {
    int id = 0;
    std::string method;
    std::string pattern;
    RouteHandler handler;
    int times = -1;  // negative: until removed
  };

  Options options;
  httplib::Server server;
  std::thread thread;
  std::atomic<int> port{0};

  mutable std::mutex m;
  mutable std::condition_variable cv;
  std::vector<Entry> routes;
  std::vector<Entry> scripts;  // newest last
  RouteHandler fallback;
  int nextId = 0;
  std::vector<RecordedRequest> requests;
  std::uint64_t sequence = 0;
  int heldNow = 0;
  int heldTotal = 0;
  std::uint64_t releases = 0;  // every ReleaseHung() frees the requests held before it
  bool stopping = false;

  // Builds the record from the target as sent, since raw path and query must keep their escapes
  // for matching. `reader` is null for methods whose body the library has already handled;
  // otherwise the body has to be pulled through it here. Touches no shared state, so a slow upload
  // does not hold the lock.
  RecordedRequest Record(const httplib::Request& req, const httplib::ContentReader* reader) {
    RecordedRequest rq;
    rq.method = req.method;
    rq.target = req.target;
    auto q = req.target.find('?');
    rq.rawPath = req.target.substr(0, q);
    if (q != std::string::npos) rq.rawQuery = req.target.substr(q + 1);
    rq.path = PercentDecode(rq.rawPath, false);
    rq.query = ParsePairs(rq.rawQuery, true);
    for (const auto& [k, v] : req.headers)
      if (!IsLibraryHeader(k)) rq.headers.emplace_back(k, v);
    if (!reader) {
      rq.body = req.body;
    } else if (req.is_multipart_form_data()) {
      // The first callback opens a part and the second appends to the newest one, since the
      // content of a part may come in several pieces. On a parse failure the parts read so far
      // stay in the record.
      bool ok = (*reader)(
          [&rq](const httplib::MultipartFormData& part) {
            rq.parts.push_back({part.name, part.filename, part.content_type, {}});
            return true;
          },
          [&rq](const char* data, std::size_t length) {
            if (rq.parts.empty()) return false;
            rq.parts.back().bytes.append(data, length);
            return true;
          });
      rq.multipartUnreadable = !ok;
    } else {
      (*reader)([&rq](const char* data, std::size_t length) {
        rq.body.append(data, length);
        return true;
      });
    }
    return rq;
  }

  // The handler that answers this request: a script (using one of its turns), a route or the
  // fallback.
  RouteHandler Choose(const RecordedRequest& rq, PathParams& params) {
    std::lock_guard g(m);
    // Walks backwards because new scripts are appended and the newest must win. `params` is filled
    // only by the entry that matches.
    for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
      if (it->times == 0 || !MethodMatches(it->method, rq.method) ||
          !PathMatches(it->pattern, rq.rawPath, &params))
        continue;
      // Copied before the erase below destroys the entry. The copy also lets the caller run the
      // handler after the lock is gone, even if the tables change meanwhile.
      RouteHandler h = it->handler;
      // A reverse iterator's base() points one element further on, hence the std::next. Negative
      // counts are never decremented and so stay until removed.
      if (it->times > 0 && --it->times == 0) scripts.erase(std::next(it).base());
      return h;
    }
    for (const auto& r : routes)
      if (MethodMatches(r.method, rq.method) && PathMatches(r.pattern, rq.rawPath, &params)) return r.handler;
    params.clear();
    return fallback;
  }

  // Runs on a library worker thread, possibly several at a time. The request is recorded before a
  // handler is chosen, so a test may see it while its answer is still being computed or held.
  void Serve(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
    RecordedRequest rq = Record(req, reader);
    {
      std::lock_guard g(m);
      // Number and position are given under one lock, so the list stays sorted by sequence. The
      // order is that in which bodies were fully read.
      rq.sequence = ++sequence;
      requests.push_back(rq);
    }
    cv.notify_all();

    PathParams params;
    RouteHandler handler = Choose(rq, params);
    Answer answer;
    try {
      answer = handler ? handler(rq, params) : Answer::Json(404, {{"detail", "Not Found"}});
    } catch (const std::exception& e) {
      // A fault of the stand-in itself: answered, so that the test sees it instead of a hang.
      answer = Answer::Text(500, std::string("local backend failed: ") + e.what());
    }

    if (answer.kind == Answer::Kind::Hang) {
      std::unique_lock lock(m);
      ++heldNow;
      ++heldTotal;
      cv.notify_all();
      // The release count is noted under the lock, so only a later ReleaseHung ends this wait.
      // With `releases` at 3 the request waits until it is 4; one that is held afterwards notes 4
      // and waits for the next release.
      std::uint64_t seen = releases;
      cv.wait(lock, [this, seen] { return releases != seen || stopping; });
      --heldNow;
    } else if (answer.kind == Answer::Kind::Drop) {
      // The socket is shut down first, so the 500 that the library then tries to write does not
      // reach the client.
      ShutDownConnection(req.local_port, req.remote_port);
      res.status = 500;
      return;
    }
    res.status = answer.status;
    for (const auto& [k, v] : answer.headers) res.set_header(k, v);
    res.set_content(answer.body, answer.contentType);
  }
};

ScriptedHttpServer::ScriptedHttpServer() : ScriptedHttpServer(Options{}) {}

// The handlers capture `this`, which stays valid because the class can be neither copied nor
// moved. The pattern uses a character class because "." would not match a line break in a decoded
// path.
ScriptedHttpServer::ScriptedHttpServer(Options options) : impl_(std::make_unique<Impl>(options)) {
  // Every path reaches the one dispatcher; the library's own matching is not used.
  const std::string any = "[\\s\\S]*";
  auto plain = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->Serve(req, res, nullptr);
  };
  // Bodies are read by the dispatcher itself: the library's own reading refuses form bodies
  // above 8 KiB and files multipart parts by name, losing their order.
  auto withBody = [this](const httplib::Request& req, httplib::Response& res,
                         const httplib::ContentReader& reader) { impl_->Serve(req, res, &reader); };
  impl_->server.Get(any, plain);
  impl_->server.Options(any, plain);
  impl_->server.Post(any, withBody);
  impl_->server.Put(any, withBody);
  impl_->server.Patch(any, withBody);
  impl_->server.Delete(any, withBody);
  impl_->server.set_tcp_nodelay(true);
  if (options.keepAlive) {
    // Stop() waits for idle kept-alive connections to time out; keep that short.
    impl_->server.set_keep_alive_timeout(1);
  } else {
    impl_->server.set_keep_alive_max_count(1);
  }
  // A pool needs at least one thread. Once every thread is holding a hung request, further
  // requests wait unrecorded, so `threads` must exceed the number of holds a test wants.
  const int threads = std::max(1, options.threads);
  impl_->server.new_task_queue = [threads] {
    return new httplib::ThreadPool(static_cast<std::size_t>(threads));
  };
}

ScriptedHttpServer::~ScriptedHttpServer() { Stop(); }

// Calling it again while the thread exists changes nothing and returns true. The stopping flag is
// cleared first; left over from an earlier Stop, it would let every hang go at once.
bool ScriptedHttpServer::Start() {
  if (impl_->thread.joinable()) return true;
  {
    std::lock_guard g(impl_->m);
    impl_->stopping = false;
  }
  int port = impl_->server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return false;
  impl_->port.store(port);
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // Binding fixed the port, but the new thread still has to begin listening. Polls for about two
  // seconds at most.
  for (int i = 0; i < 2000 && !impl_->server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return impl_->server.is_running();
}

// The order matters: flag, wake-up, stop, join. Setting the flag under the lock keeps a worker
// from missing the wake-up between its check and its sleep. A second call finds no thread to join
// and does nothing more.
void ScriptedHttpServer::Stop() {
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

bool ScriptedHttpServer::IsRunning() const { return impl_->server.is_running(); }
int ScriptedHttpServer::Port() const { return impl_->port.load(); }
std::string ScriptedHttpServer::Origin() const { return "http://127.0.0.1:" + std::to_string(Port()); }

void ScriptedHttpServer::Route(std::string method, std::string pattern, RouteHandler handler) {
  std::lock_guard g(impl_->m);
  impl_->routes.push_back({++impl_->nextId, std::move(method), std::move(pattern), std::move(handler), -1});
}

void ScriptedHttpServer::SetFallback(RouteHandler handler) {
  std::lock_guard g(impl_->m);
  impl_->fallback = std::move(handler);
}

// The handler keeps its own copy of the answer and returns a fresh copy for each request.
int ScriptedHttpServer::Script(std::string method, std::string pattern, Answer answer, int times) {
  return ScriptHandler(
      std::move(method), std::move(pattern),
      [answer = std::move(answer)](const RecordedRequest&, const PathParams&) { return answer; }, times);
}

int ScriptedHttpServer::ScriptHandler(std::string method, std::string pattern, RouteHandler handler,
                                      int times) {
  std::lock_guard g(impl_->m);
  int id = ++impl_->nextId;
  // With zero uses nothing is stored, yet the caller still gets an id; Unscript simply finds no
  // entry for it.
  if (times != 0)
    impl_->scripts.push_back({id, std::move(method), std::move(pattern), std::move(handler), times});
  return id;
}

void ScriptedHttpServer::Unscript(int id) {
  std::lock_guard g(impl_->m);
  std::erase_if(impl_->scripts, [id](const Impl::Entry& e) { return e.id == id; });
}

void ScriptedHttpServer::ClearScripts() {
  std::lock_guard g(impl_->m);
  impl_->scripts.clear();
}

std::vector<RecordedRequest> ScriptedHttpServer::Requests() const {
  std::lock_guard g(impl_->m);
  return impl_->requests;
}

std::vector<RecordedRequest> ScriptedHttpServer::Requests(std::string_view method,
                                                          std::string_view pattern) const {
  std::lock_guard g(impl_->m);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->requests)
    if (MethodMatches(method, r.method) && PathMatches(pattern, r.rawPath)) out.push_back(r);
  return out;
}

// Searches from the back and returns a copy, so the result stays valid after ClearRequests.
std::optional<RecordedRequest> ScriptedHttpServer::Last(std::string_view method,
                                                        std::string_view pattern) const {
  std::lock_guard g(impl_->m);
  for (auto it = impl_->requests.rbegin(); it != impl_->requests.rend(); ++it)
    if (MethodMatches(method, it->method) && PathMatches(pattern, it->rawPath)) return *it;
  return std::nullopt;
}

std::size_t ScriptedHttpServer::RequestCount() const {
  std::lock_guard g(impl_->m);
  return impl_->requests.size();
}

// The sequence counter goes on, so numbers stay unique across a clear. WaitForRequests, in
// contrast, counts only what has arrived since.
void ScriptedHttpServer::ClearRequests() {
  std::lock_guard g(impl_->m);
  impl_->requests.clear();
}

// Returns true as soon as at least `count` requests are in the list, at once if they already are,
// and false when the time runs out first.
bool ScriptedHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->m);
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

int ScriptedHttpServer::HeldNow() const {
  std::lock_guard g(impl_->m);
  return impl_->heldNow;
}

int ScriptedHttpServer::HeldTotal() const {
  std::lock_guard g(impl_->m);
  return impl_->heldTotal;
}

// Counting releases rather than setting a flag means nothing has to be reset. HeldNow may lag
// briefly, since each worker lowers it only after waking.
void ScriptedHttpServer::ReleaseHung() {
  {
    std::lock_guard g(impl_->m);
    ++impl_->releases;
  }
  impl_->cv.notify_all();
}

// Looks at the requests held at this moment, not the total, so one that was already released does
// not count.
bool ScriptedHttpServer::WaitForHeld(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->m);
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->heldNow >= count; });
}

}  // namespace sim
