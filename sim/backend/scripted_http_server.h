#pragma once
// The shared base of the local HTTP backends: a plain HTTP server on 127.0.0.1 with a port
// chosen at run time, a route table, answers and faults that a test scripts per method and
// path, and a recording of every request that reached it.
//
// Paths are matched on the raw path as sent, segment by segment, so an escaped "/" inside a
// segment ("%2F") never splits it. A pattern is a path whose segments may be "{name}" (any
// one non-empty segment, handed to the handler percent-decoded under that name) or, as the
// last segment, "*" (whatever follows, also nothing). A method of "" or "*" takes any method.
//
// Each request is answered by, in this order: the newest matching script that has uses left,
// the first matching route, the fallback. Route handlers run on the server's threads,
// outside the server's lock; whatever state they share with the test guards itself.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// Name/value pairs in the order they arrived.
using FieldList = std::vector<std::pair<std::string, std::string>>;

// Percent-decoding of a path segment or a query text ("+" read as a blank only when asked).
std::string PercentDecode(std::string_view text, bool plusIsSpace);
// "a=1&b=x%20y" as decoded pairs; a part without "=" has the empty value.
FieldList ParsePairs(std::string_view text, bool plusIsSpace);
// Every byte but letters, digits and "-._~" as %XX (upper-case hex).
std::string PercentEncode(std::string_view text);

struct MultipartPart {
  std::string name;
  std::string fileName;     // "" for a text field
  std::string contentType;  // "" when the part named none
  std::string bytes;
};

struct RecordedRequest {
  std::uint64_t sequence = 0;  // 1, 2, ... in arrival order
  std::string method;
  std::string target;                // path and query as sent
  std::string rawPath;               // as sent, without the query
  std::string path;                  // percent-decoded
  std::string rawQuery;              // as sent, without "?"
  FieldList query;                   // decoded, "+" read as a blank
  FieldList headers;                 // as received (names keep their case)
  std::string body;                  // empty for a multipart body, which is split into `parts`
  std::vector<MultipartPart> parts;  // in the order sent
  bool multipartUnreadable = false;  // a multipart body that did not parse

  // The first value of a header (name without regard to case); "" when missing.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // The first value of a query parameter; "" when missing.
  std::string Query(std::string_view name) const;
  bool HasQuery(std::string_view name) const;
  // The first part of that name, or null.
  const MultipartPart* Part(std::string_view name) const;
};

using PathParams = std::map<std::string, std::string>;

// What the server sends back: an answer, or one of two faults of the connection itself.
struct Answer {
  enum class Kind {
    Respond,
    Hang,  // held until the test releases it (or the server stops), then this answer is sent
    Drop,  // the connection is closed without any answer, after the request was read
  };
  Kind kind = Kind::Respond;
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  FieldList headers;

  static Answer Json(int status, const nlohmann::ordered_json& body);
  static Answer Text(int status, std::string body, std::string contentType = "text/plain");
  // The faults a test may script.
  static Answer ServerError();              // 500 with a short text
  static Answer Unavailable();              // 503 with a short text
  static Answer RedirectWithoutLocation();  // 302 and no Location header
  static Answer Html(int status = 200);     // an HTML error page where JSON is expected
  static Answer Hang();                     // held; 503 "Released" once let go
  static Answer Drop();
};

using RouteHandler = std::function<Answer(const RecordedRequest&, const PathParams&)>;

class ScriptedHttpServer {
 public:
  struct Options {
    // Off: every answer closes its connection, so stopping never waits for idle clients.
    bool keepAlive = false;
    // Server threads; each held request occupies one.
    int threads = 16;
  };

  ScriptedHttpServer();
  explicit ScriptedHttpServer(Options options);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  // Binds 127.0.0.1 on a free port and serves; false when it could not start.
  bool Start();
  // Releases held requests and stops serving. Called by the destructor.
  void Stop();
  bool IsRunning() const;
  int Port() const;
  // "http://127.0.0.1:<port>".
  std::string Origin() const;

  // Route table: later routes never shadow earlier ones for the same request.
  void Route(std::string method, std::string pattern, RouteHandler handler);
  // The answer for a request that no route takes (404 {"detail": "Not Found"} unless set).
  void SetFallback(RouteHandler handler);

  // The next `times` matching requests (negative: all until removed) get `answer`.
  // Returns an id for Unscript.
  int Script(std::string method, std::string pattern, Answer answer, int times = -1);
  // The same with an answer computed per request.
  int ScriptHandler(std::string method, std::string pattern, RouteHandler handler, int times = -1);
  void Unscript(int id);
  void ClearScripts();

  // Every request that arrived, in arrival order, or those matching method and pattern.
  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> Requests(std::string_view method, std::string_view pattern) const;
  std::optional<RecordedRequest> Last(std::string_view method = "*", std::string_view pattern = "*") const;
  std::size_t RequestCount() const;
  void ClearRequests();
  // Waits (up to `timeout` of real time, as a safety net) until `count` requests have arrived.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  // Requests held by a hang now, and in total since the start.
  int HeldNow() const;
  int HeldTotal() const;
  // Lets every request held so far go.
  void ReleaseHung();
  bool WaitForHeld(int count, std::chrono::milliseconds timeout) const;

  // Whether `rawPath` matches `pattern` (see the top of this file); fills the decoded
  // placeholders when `params` is given.
  static bool PathMatches(std::string_view pattern, std::string_view rawPath, PathParams* params = nullptr);
  static bool MethodMatches(std::string_view pattern, std::string_view method);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
