/*
 * Runs the scripted server on a local port and talks to it through a plain httplib client, so that
 * what goes over the wire is checked without the app's own client in between. A request is
 * recorded, then answered by the newest matching script that still has turns, next by a route, and
 * last by the fallback. The tests follow that order and also cover held and dropped connections,
 * the raw and decoded parts of the records, and calls from several threads. The last test needs no
 * running server, since it calls the path, method and percent-coding helpers directly.
 */
#include "sim/backend/scripted_http_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <stdexcept>
#include <string>

namespace {

using sim::Answer;
using sim::ScriptedHttpServer;

// Time limit for the waits on requests that other threads send. It bounds a failing run and is no
// delay that a passing one has to sit through.
constexpr std::chrono::seconds kSafety{10};

class ScriptedHttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The route sends the placeholder's value back as JSON, which lets a test read from the body
    // what the server made of the path. Its status of 200 also shows when no script was in the
    // way.
    server_.Route("GET", "/items/{id}", [](const sim::RecordedRequest&, const sim::PathParams& p) {
      return Answer::Json(200, {{"id", p.at("id")}});
    });
    ASSERT_TRUE(server_.Start());
    // The client needs the port of the running server, so it is built after Start.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_.Port());
    client_->set_url_encode(false);  // paths and queries go out as written
  }

  ScriptedHttpServer server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ScriptedHttpServerTest, RoutesTakeDecodedPlaceholdersAndUnknownPathsFallBack) {
  EXPECT_EQ(server_.Origin(), "http://127.0.0.1:" + std::to_string(server_.Port()));
  // The path is split before it is decoded: "a%2Fb%20c" is one segment and fills {id} with "a/b
  // c", while the plain slash in "/items/a/b" below makes two segments, which the route does not
  // take.
  auto r = client_->Get("/items/a%2Fb%20c");
  ASSERT_TRUE(r);
  EXPECT_EQ(nlohmann::json::parse(r->body)["id"], "a/b c");
  auto none = client_->Get("/items/a/b");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 404);
  EXPECT_EQ(nlohmann::json::parse(none->body)["detail"], "Not Found");
  // The new fallback replaces the 404 answer for paths without a route, even while the server is
  // running.
  server_.SetFallback(
      [](const sim::RecordedRequest&, const sim::PathParams&) { return Answer::Text(418, "x"); });
  EXPECT_EQ(client_->Post("/nowhere", "", "text/plain")->status, 418);
  // A handler that throws is answered 500, not left hanging.
  server_.Route("GET", "/broken", [](const sim::RecordedRequest&, const sim::PathParams&) -> Answer {
    throw std::runtime_error("oops");
  });
  auto broken = client_->Get("/broken");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 500);
  EXPECT_NE(broken->body.find("oops"), std::string::npos);
}

TEST_F(ScriptedHttpServerTest, EachScriptedFaultReachesTheClient) {
  struct Case {
    const char* name;
    Answer answer;
    int status;
    std::string bodyHas;
    std::string contentType;
  } cases[] = {
      {"500", Answer::ServerError(), 500, "Internal Server Error", "text/plain"},
      {"503", Answer::Unavailable(), 503, "Service Unavailable", "text/plain"},
      {"302", Answer::RedirectWithoutLocation(), 302, "", "text/plain"},
      {"html", Answer::Html(404), 404, "<html>", "text/html"},
      {"json", Answer::Json(401, {{"reason", "Unauthorised"}}), 401, "{\"reason\":\"Unauthorised\"}",
       "application/json"},
  };
  for (const auto& c : cases) {
    // One turn per script: the first GET gets the fault and the second one reaches the route
    // again.
    int id = server_.Script("GET", "/items/{id}", c.answer, 1);
    auto r = client_->Get("/items/7");
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name;
    EXPECT_NE(r->body.find(c.bodyHas), std::string::npos) << c.name << ": " << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), c.contentType) << c.name;
    // This matters most for the 302, whose point is that the client gets a redirect without a
    // target.
    EXPECT_FALSE(r->has_header("Location")) << c.name;
    // The script is used up: the route answers again.
    EXPECT_EQ(client_->Get("/items/7")->status, 200) << c.name;
    // Taking back a script whose turns are spent must do no harm.
    server_.Unscript(id);
  }
}

TEST_F(ScriptedHttpServerTest, NewestScriptWinsAndCountsItsTurns) {
  // Without a count a script goes on answering. The GETs get "new" twice, which uses up its two
  // turns, and then fall through to this older wildcard. The POST skips "new" because of its
  // method and gets "post" until that script is taken back, then "old" as well.
  server_.Script("*", "/items/*", Answer::Text(500, "old"));
  server_.Script("GET", "/items/{id}", Answer::Text(201, "new"), 2);
  int other = server_.Script("POST", "/items/{id}", Answer::Text(202, "post"));
  EXPECT_EQ(client_->Get("/items/1")->body, "new");
  EXPECT_EQ(client_->Get("/items/1")->body, "new");
  EXPECT_EQ(client_->Get("/items/1")->body, "old");
  EXPECT_EQ(client_->Post("/items/1", "", "text/plain")->body, "post");
  server_.Unscript(other);
  EXPECT_EQ(client_->Post("/items/1", "", "text/plain")->body, "old");
  // With the scripts gone, the route from SetUp answers again.
  server_.ClearScripts();
  EXPECT_EQ(client_->Get("/items/1")->status, 200);
}

TEST_F(ScriptedHttpServerTest, HangHoldsUntilReleasedAndStopLetsEveryHeldRequestGo) {
  server_.Script("GET", "/items/{id}", Answer::Hang(), 1);
  // The thread gets the port by value and builds its own client, because the fixture's client is
  // used on the test thread while this request is held.
  auto held = std::async(std::launch::async, [port = server_.Port()] {
    httplib::Client c("127.0.0.1", port);
    auto r = c.Get("/items/1");
    return r ? r->status : -1;
  });
  ASSERT_TRUE(server_.WaitForHeld(1, kSafety));
  // Other requests are still answered while one is held.
  EXPECT_EQ(client_->Get("/items/2")->status, 200);
  server_.ReleaseHung();
  EXPECT_EQ(held.get(), 503);
  // HeldNow falls back to 0 on release, whereas HeldTotal goes on counting the request that was
  // held.
  EXPECT_EQ(server_.HeldNow(), 0);
  EXPECT_EQ(server_.HeldTotal(), 1);

  // The first Hang had a single turn and is used up, so a second script is needed to hold another
  // request.
  server_.Script("GET", "/items/{id}", Answer::Hang());
  auto forgotten = std::async(std::launch::async, [port = server_.Port()] {
    httplib::Client c("127.0.0.1", port);
    return static_cast<bool>(c.Get("/items/3"));
  });
  ASSERT_TRUE(server_.WaitForHeld(1, kSafety));
  // Stop is called with a request still held and has to let it go by itself, as nobody calls
  // ReleaseHung here.
  server_.Stop();
  forgotten.get();  // ends, with or without an answer
  EXPECT_FALSE(server_.IsRunning());
}

TEST_F(ScriptedHttpServerTest, DroppedConnectionEndsWithoutAnAnswer) {
  server_.Script("POST", "/items/{id}", Answer::Drop(), 1);
  auto r = client_->Post("/items/1", "{\"a\":1}", "application/json");
  // The result converts to false when no response came back, which is different from a response
  // with an error status.
  EXPECT_FALSE(r);
  // The request was read and recorded before the drop; the server goes on serving.
  EXPECT_EQ(server_.Last("POST", "/items/{id}")->body, "{\"a\":1}");
  EXPECT_EQ(client_->Get("/items/1")->status, 200);
}

TEST_F(ScriptedHttpServerTest, RecordsRawAndDecodedRequestParts) {
  httplib::Headers headers{{"Auth", "tok en"}, {"X-Extra", "1"}};
  auto r =
      client_->Post("/a%20b/c%2Fd?user_id=u%2B1&x=a+b&flag", headers, "{\"k\":\"v\"}", "application/json");
  // No route matches this path, and the request is recorded all the same.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  auto rq = server_.Last();
  ASSERT_TRUE(rq);
  EXPECT_EQ(rq->method, "POST");
  // The target is kept as sent, and the path and query are derived from it. In the query "%2B"
  // becomes "+" and a bare "+" becomes a space, so "u%2B1" reads "u+1" and "a+b" reads "a b". A
  // name without "=", such as flag, stays in the list with an empty value.
  EXPECT_EQ(rq->target, "/a%20b/c%2Fd?user_id=u%2B1&x=a+b&flag");
  EXPECT_EQ(rq->rawPath, "/a%20b/c%2Fd");
  EXPECT_EQ(rq->path, "/a b/c/d");
  EXPECT_EQ(rq->rawQuery, "user_id=u%2B1&x=a+b&flag");
  EXPECT_EQ(rq->query, (sim::FieldList{{"user_id", "u+1"}, {"x", "a b"}, {"flag", ""}}));
  // Header names are looked up without regard to case: "Auth" was sent and "auth" finds it.
  EXPECT_EQ(rq->Header("auth"), "tok en");
  EXPECT_EQ(rq->Header("content-type"), "application/json");
  // httplib can add this entry itself on the receiving side. The record must hold what the client
  // sent.
  EXPECT_FALSE(rq->HasHeader("REMOTE_ADDR"));
  EXPECT_EQ(rq->body, "{\"k\":\"v\"}");

  // Multipart parts keep their order, names, file names, types and bytes.
  const std::string png("\x89PNG\r\n\x1a\n\0\r\n--x", 14);
  httplib::MultipartFormDataItems items{
      {"file", png, "file.png", "image/png"}, {"file_name", "invoice", "", ""}, {"claim_id", "c-1", "", ""}};
  ASSERT_TRUE(client_->Post("/upload?target_user_id=7", items));
  auto up = server_.Last("POST", "/upload");
  ASSERT_TRUE(up);
  EXPECT_FALSE(up->multipartUnreadable);
  ASSERT_EQ(up->parts.size(), 3u);
  EXPECT_EQ(up->parts[0].name, "file");
  EXPECT_EQ(up->parts[0].fileName, "file.png");
  EXPECT_EQ(up->parts[0].contentType, "image/png");
  // The payload has 14 bytes, with a zero byte in the middle and a line break plus "--" near the
  // end, which looks like the start of a part boundary. Comparing the whole string shows that
  // neither cuts the part short.
  EXPECT_EQ(up->parts[0].bytes, png);
  EXPECT_EQ(up->parts[1].name, "file_name");
  EXPECT_EQ(up->parts[1].bytes, "invoice");
  EXPECT_EQ(up->Part("claim_id")->bytes, "c-1");
  EXPECT_EQ(up->Query("target_user_id"), "7");

  // Both POSTs of this test match "*", the one answered 404 included.
  EXPECT_EQ(server_.Requests("POST", "*").size(), 2u);
  EXPECT_EQ(server_.RequestCount(), 2u);
  // Sequence numbers follow the order of recording without a gap.
  EXPECT_EQ(server_.Requests()[1].sequence, server_.Requests()[0].sequence + 1);
  server_.ClearRequests();
  EXPECT_FALSE(server_.Last());
}

TEST_F(ScriptedHttpServerTest, RecordsRequestsFromManyThreads) {
  std::vector<std::future<int>> all;
  // Eight threads ask for the ids 0 to 7 at once, each with its own client, so the server has to
  // record while it serves several connections.
  for (int i = 0; i < 8; ++i)
    all.push_back(std::async(std::launch::async, [port = server_.Port(), i] {
      httplib::Client c("127.0.0.1", port);
      auto r = c.Get("/items/" + std::to_string(i));
      return r ? r->status : -1;
    }));
  for (auto& f : all) EXPECT_EQ(f.get(), 200);
  EXPECT_TRUE(server_.WaitForRequests(8, kSafety));
  EXPECT_EQ(server_.Requests("GET", "/items/{id}").size(), 8u);
}

TEST(ScriptedHttpServerPaths, Patterns) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
    const char* param;  // value of {p}, when the pattern has it
  } cases[] = {
      {"/api/v1/user/", "/api/v1/user/", true, nullptr},
      {"/api/v1/user/", "/api/v1/user", false, nullptr},
      {"/a/{p}", "/a/x%2Fy", true, "x/y"},
      {"/a/{p}", "/a/", false, nullptr},
      {"/a/{p}", "/a/b/c", false, nullptr},
      {"/a/{p}/c", "/a/%2E%2E/c", true, ".."},
      {"/a/*", "/a", false, nullptr},
      {"/a/*", "/a/", true, nullptr},
      {"/a/*", "/a/b/c", true, nullptr},
      {"*", "/anything/at/all", true, nullptr},
      {"/a", "/A", false, nullptr},
  };
  for (const auto& c : cases) {
    sim::PathParams params;
    // A placeholder takes exactly one segment that is not empty, and the segment is decoded after
    // matching: "x%2Fy" fits {p} and gives "x/y", but "b/c" does not fit. A "*" at the end takes
    // the rest, even nothing, yet the slash before it must be there. Letter case and a trailing
    // slash count.
    EXPECT_EQ(ScriptedHttpServer::PathMatches(c.pattern, c.path, &params), c.match)
        << c.pattern << " " << c.path;
    if (c.param) {
      EXPECT_EQ(params["p"], c.param) << c.pattern << " " << c.path;
    }
  }
  // Unlike paths, methods match without regard to case.
  EXPECT_TRUE(ScriptedHttpServer::MethodMatches("post", "POST"));
  EXPECT_TRUE(ScriptedHttpServer::MethodMatches("", "DELETE"));
  EXPECT_FALSE(ScriptedHttpServer::MethodMatches("GET", "POST"));
  EXPECT_EQ(sim::PercentEncode("a+b@x.de"), "a%2Bb%40x.de");
  // Broken escapes pass through unchanged: "zz" is not hexadecimal, and "%4" ends one digit short.
  EXPECT_EQ(sim::PercentDecode("%zz%4", false), "%zz%4");
}

}  // namespace
