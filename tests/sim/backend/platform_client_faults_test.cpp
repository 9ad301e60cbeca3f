// The scripted faults as the app's own HTTP client sees them.
#include <gtest/gtest.h>

#include <future>

#include "platform/http/http_client.h"
#include "sim/backend/scripted_http_server.h"

namespace {

using platform::http::ErrorKind;
using platform::http::HttpClient;
using platform::http::Request;
using sim::Answer;

// A local server hands out one scripted fault after another, and the app's client must turn it
// into the listed error kind and status. A dropped connection delivers no status at all, so its
// case expects 0 together with Transport.
TEST(ScriptedFaultsThroughTheAppClient, EachFaultArrivesAsItsKind) {
  sim::ScriptedHttpServer server;
  ASSERT_TRUE(server.Start());
  HttpClient client;
  const std::string url = server.Origin() + "/api/v1/x";
  struct Case {
    const char* name;
    Answer answer;
    ErrorKind kind;
    long status;
  } cases[] = {
      {"500", Answer::ServerError(), ErrorKind::Status, 500},
      {"503", Answer::Unavailable(), ErrorKind::Status, 503},
      {"302 without Location", Answer::RedirectWithoutLocation(), ErrorKind::None, 302},
      {"HTML 404", Answer::Html(404), ErrorKind::Status, 404},
      {"dropped", Answer::Drop(), ErrorKind::Transport, 0},
  };
  for (const auto& c : cases) {
    // The script is good for one turn, so nothing of it is left to catch the GET further down,
    // which "*" would also match.
    server.Script("*", "/api/v1/x", c.answer, 1);
    auto r = client.Perform(Request::PostRaw(url, std::string("{}"), "application/json"));
    EXPECT_EQ(r.error_kind, c.kind) << c.name << ": " << r.error;
    EXPECT_EQ(r.status_code, c.status) << c.name;
  }

  server.Script("GET", "/api/v1/x", Answer::Hang(), 1);
  // Perform blocks while the server holds the request, so it runs on its own thread. ReleaseHung
  // may come only after WaitForHeld has seen it arrive.
  auto held = std::async(std::launch::async, [&] { return client.Perform(Request::Get(url)); });
  ASSERT_TRUE(server.WaitForHeld(1, std::chrono::seconds(10)));
  server.ReleaseHung();
  EXPECT_EQ(held.get().status_code, 503);
}

}  // namespace
