#include "platform/http/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "loopback_server.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "support/test_support.h"

namespace {

using platform::MainThreadDispatcher;
using platform::http::BodyKind;
using platform::http::ErrorKind;
using platform::http::Fields;
using platform::http::FilePart;
using platform::http::HttpClient;
using platform::http::Method;
using platform::http::Request;
using platform::http::Response;
using testing_support::Eventually;

// Self-signed test certificate for IP 127.0.0.1 only (valid 2000 to 2099), test use only.
const char kCertPem[] = R"(-----BEGIN CERTIFICATE-----
MIIBXTCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjA5OTEyMzEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABOCdCEoScISZJGVY
jXrAYimMmmIdbRI7aUj/Utmc65gc+87uPfPc0HjsegZskkEiC4IMjy3tsOwMw8ie
wb88c+2jQzBBMA8GA1UdEQQIMAaHBH8AAAEwDwYDVR0TAQH/BAUwAwEB/zAdBgNV
HQ4EFgQUPmjFIWFSYIp4KDWS498UlMvefRkwCgYIKoZIzj0EAwIDSQAwRgIhALKg
03fP0kZEt8OOhJS4mKzdGpEuAQmbPnY3iiujq3iVAiEA6XsYubdjkm4o6tj1iQy5
ZA29AKavwS59SjZzNGpjU/c=
-----END CERTIFICATE-----
)";
const char kKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg010xZsGo4jFR5XX0
/Swg3h6s+d28nQdPyb42AOXHMVmhRANCAATgnQhKEnCEmSRlWI16wGIpjJpiHW0S
O2lI/1LZnOuYHPvO7j3z3NB47HoGbJJBIguCDI8t7bDsDMPInsG/PHPt
-----END PRIVATE KEY-----
)";

void WriteFile(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainThreadDispatcher::Create();
    MainThreadDispatcher::SetMainThread(std::this_thread::get_id());
    auto& r = server_.routes();
    r.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Multi", "one");
      res.set_header("X-Multi", "two");
      res.set_header("Content-Disposition", "attachment; filename=\"fw 1.2.bin\"");
      res.set_content(std::string("hi\0there", 8), "application/octet-stream");
    });
    r.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      std::string out = req.method + "|" + req.get_header_value("Content-Type") + "|" +
                        req.get_header_value("Authorization") + "|" + req.body;
      res.set_content(out, "text/plain");
    });
    r.Delete("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + "|" + req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    r.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_param_value("data") + "|" + req.get_param_value("app-id"), "text/plain");
    });
    r.Post("/multipart", [](const httplib::Request& req, httplib::Response& res) {
      auto field = req.get_file_value("application");
      auto file = req.get_file_value("upload");
      res.set_content(field.content + "|" + file.filename + "|" + file.content_type + "|" +
                          std::to_string(file.content.size()) + "|" + file.content,
                      "text/plain");
    });
    r.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("Request Entity Too Large", "text/plain");
    });
    r.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      server_.gate.Pass();
      res.set_content("late", "text/plain");
    });
    r.Post("/slow-upload", [this](const httplib::Request& req, httplib::Response& res) {
      server_.gate.Pass();
      auto field = req.get_file_value("claim_id");
      res.set_content(field.content + "|" + field.filename + "|" + field.content_type, "text/plain");
    });
    r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100, 'x'), "text/plain");
    });
    ASSERT_TRUE(server_.Start());
  }

  void TearDown() override {
    server_.Stop();
    MainThreadDispatcher::Destroy();
  }

  // Runs frame steps until pred holds.
  static bool DrainUntil(const std::function<bool()>& pred) {
    return Eventually([&] {
      MainThreadDispatcher::Drain();
      return pred();
    });
  }

  http_test::LoopbackServer server_;
};

TEST_F(HttpClientTest, GetCompletesOnTheMainThreadWithStatusHeadersAndBody) {
  HttpClient client;
  std::optional<Response> got;
  std::thread::id ran_on;
  auto handle = client.Send(Request::Get(server_.Http("/hello")), [&](const Response& r) {
    got = r;
    ran_on = std::this_thread::get_id();
  });
  ASSERT_TRUE(Eventually([&] { return handle->IsDone(); }));
  EXPECT_FALSE(got) << "the callback waits for the frame step";
  ASSERT_TRUE(DrainUntil([&] { return got.has_value(); }));
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  EXPECT_TRUE(got->Succeeded());
  EXPECT_EQ(got->error, "");
  EXPECT_EQ(got->status_code, 200);
  EXPECT_EQ(got->status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(got->Bytes(), std::vector<std::uint8_t>({'h', 'i', 0, 't', 'h', 'e', 'r', 'e'}));
  EXPECT_EQ(got->headers.GetOr("content-disposition"), "attachment; filename=\"fw 1.2.bin\"");
  EXPECT_EQ(got->headers.GetAll("x-MULTI"), (std::vector<std::string>{"one", "two"}));
  EXPECT_FALSE(got->headers.Get("X-Missing"));
  EXPECT_EQ(handle->Result().status_code, 200);
}

TEST_F(HttpClientTest, BodiesReachTheServerAsSent) {
  HttpClient client;
  // The first log-in of the backend client sends "Bearer " with an empty token; a value
  // ending in white space must not confuse the request.
  auto form =
      client.Perform(Request::PostForm(server_.Http("/form"), {{"data", "a b&c=d+é\n%"}, {"app-id", "42"}})
                         .WithHeader("Authorization", "Bearer "));
  EXPECT_EQ(form.Text(), "a b&c=d+é\n%|42");

  auto echo = client.Perform(
      Request::PostForm(server_.Http("/echo"), {{"k", "v w"}}).WithHeader("Authorization", "Bearer tok"));
  EXPECT_EQ(echo.Text(), "POST|application/x-www-form-urlencoded|Bearer tok|k=v+w");

  auto raw =
      client.Perform(Request::PostRaw(server_.Http("/echo"), std::string("{\"a\":1}"), "application/json"));
  EXPECT_EQ(raw.Text(), "POST|application/json||{\"a\":1}");

  Request del = Request::Delete(server_.Http("/echo"));
  del.body_kind = BodyKind::Raw;
  del.raw = {'i', 'd', '=', '7'};
  del.content_type = "text/plain";
  EXPECT_EQ(client.Perform(del).Text(), "DELETE|text/plain|id=7");

  std::vector<std::uint8_t> bytes = {0, 1, 2, 255, '\r', '\n', '-', '-'};
  auto mp = client.Perform(
      Request::PostMultipart(server_.Http("/multipart"), {{"application", "Ondavi"}},
                             {FilePart{"upload", "log 1.dat", "application/octet-stream", bytes}}));
  EXPECT_EQ(mp.Text(),
            "Ondavi|log 1.dat|application/octet-stream|8|" + std::string(bytes.begin(), bytes.end()));
}

TEST_F(HttpClientTest, UploadIsDoneOnceTheBodyHasGoneAndAPartWithoutFileNameIsAPlainField) {
  HttpClient client;
  // A file first, then a plain field, which carries neither a file name nor a content type.
  Request rq = Request::PostMultipart(
      server_.Http("/slow-upload"), {},
      {FilePart{"file", "file.png", "image/png", {1, 2, 3}}, FilePart{"claim_id", "", "", {'c', '7'}}});
  auto handle = client.Send(rq);
  ASSERT_TRUE(Eventually([&] { return server_.gate.Arrived() == 1; }));
  ASSERT_TRUE(Eventually([&] { return handle->IsUploadDone(); })) << "the body has gone, no answer yet";
  EXPECT_FALSE(handle->IsDone());
  server_.gate.Open();
  ASSERT_TRUE(Eventually([&] { return handle->IsDone(); }));
  EXPECT_TRUE(handle->IsUploadDone());

  EXPECT_EQ(handle->Result().Text(), "c7||");

  // A request without a body reads as uploaded only once the server answers.
  auto get = client.Send(Request::Get(server_.Http("/hello")));
  ASSERT_TRUE(Eventually([&] { return get->IsDone(); }));
  EXPECT_TRUE(get->IsUploadDone());
}

TEST_F(HttpClientTest, ErrorStatusGivesTheStatusLineAndKeepsTheBody) {
  HttpClient client;
  struct Case {
    int status;
    std::string error;
  };
  for (const Case& c : {Case{413, "HTTP/1.1 413 Payload Too Large"}, Case{401, "HTTP/1.1 401 Unauthorized"},
                        Case{500, "HTTP/1.1 500 Internal Server Error"}, Case{302, ""}}) {
    auto r = client.Perform(Request::Get(server_.Http("/status/" + std::to_string(c.status))));
    EXPECT_EQ(r.status_code, c.status);
    EXPECT_EQ(r.error, c.error) << c.status;
    EXPECT_EQ(r.error_kind, c.error.empty() ? ErrorKind::None : ErrorKind::Status);
    EXPECT_EQ(r.Text(), "Request Entity Too Large");
  }
}

TEST_F(HttpClientTest, TransportFailureAndOversizedResponse) {
  // A bound socket that never listens: connections to it are refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  HttpClient client;
  auto r = client.Perform(Request::Get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/"));
  ::close(fd);
  EXPECT_EQ(r.error_kind, ErrorKind::Transport);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(r.status_code, 0);

  platform::http::ClientOptions small;
  small.max_response_bytes = 10;
  HttpClient limited(small);
  auto big = limited.Perform(Request::Get(server_.Http("/big")));
  EXPECT_EQ(big.error_kind, ErrorKind::TooLarge);
}

TEST_F(HttpClientTest, TimeOutRunsOnTheClientsClock) {
  auto clock = std::make_shared<platform::ManualClock>();
  platform::http::ClientOptions options;
  options.clock = clock;
  HttpClient client(options);
  std::optional<Response> got;
  auto handle = client.Send(Request::Get(server_.Http("/slow")).WithTimeout(std::chrono::milliseconds(200)),
                            [&](const Response& r) { got = r; });
  ASSERT_TRUE(Eventually([&] { return server_.gate.Arrived() == 1; }));
  clock->Advance(std::chrono::milliseconds(199));
  EXPECT_FALSE(handle->IsDone());
  clock->Advance(std::chrono::milliseconds(2));
  ASSERT_TRUE(DrainUntil([&] { return got.has_value(); }));
  EXPECT_EQ(got->error_kind, ErrorKind::Timeout);
  EXPECT_EQ(got->error, "Timeout was reached");
  EXPECT_EQ(client.InFlight(), 0);
}

TEST_F(HttpClientTest, AbortedRequestsNeverCallBack) {
  HttpClient client;
  int calls = 0;
  // In flight.
  auto slow = client.Send(Request::Get(server_.Http("/slow")), [&](const Response&) { ++calls; });
  ASSERT_TRUE(Eventually([&] { return server_.gate.Arrived() == 1; }));
  slow->Abort();
  EXPECT_TRUE(slow->IsDone());
  EXPECT_EQ(slow->Result().error_kind, ErrorKind::Aborted);
  server_.gate.Open();
  // Finished, with its callback already queued for the next frame.
  auto quick = client.Send(Request::Get(server_.Http("/hello")), [&](const Response&) { ++calls; });
  ASSERT_TRUE(Eventually([&] { return quick->IsDone() && MainThreadDispatcher::Pending() > 0; }));
  quick->Abort();
  EXPECT_TRUE(quick->Result().Succeeded()) << "a finished result stays";
  ASSERT_TRUE(Eventually([&] { return client.InFlight() == 0; }));
  MainThreadDispatcher::Drain();
  EXPECT_EQ(calls, 0);
}

TEST_F(HttpClientTest, ShutdownEndsInFlightRequestsQuietly) {
  int calls = 0;
  platform::http::RequestPtr handle;
  {
    HttpClient client;
    handle = client.Send(Request::Get(server_.Http("/slow")), [&](const Response&) { ++calls; });
    ASSERT_TRUE(Eventually([&] { return server_.gate.Arrived() == 1; }));
  }
  EXPECT_TRUE(handle->IsDone());
  EXPECT_EQ(handle->Result().error_kind, ErrorKind::Aborted);
  server_.gate.Open();
  MainThreadDispatcher::Drain();
  EXPECT_EQ(calls, 0);
  // A polling worker sees the same through Wait.
  EXPECT_EQ(handle->Wait(std::chrono::seconds(1)), platform::WaitStatus::Signalled);
}

TEST_F(HttpClientTest, RefusedBeforeAnyTraffic) {
  HttpClient client;
  struct Case {
    std::string url;
    std::string header_value;
  };
  for (const Case& c : {Case{"http://example.com/ovcore/login", "x"}, Case{"http://10.0.0.1/", "x"},
                        Case{"http://127.0.0.1.example.com/", "x"}, Case{"ftp://127.0.0.1/", "x"},
                        Case{"file:///etc/passwd", "x"}, Case{"no url at all", "x"},
                        Case{server_.Http("/hello"), "x\r\nInjected: 1"}}) {
    std::optional<Response> got;
    auto handle = client.Send(Request::Get(c.url).WithHeader("X-Test", c.header_value),
                              [&](const Response& r) { got = r; });
    // Decided on the calling thread: nothing reached the worker or the network.
    EXPECT_TRUE(handle->IsDone()) << c.url;
    EXPECT_EQ(client.InFlight(), 0);
    EXPECT_EQ(handle->Result().error_kind, ErrorKind::Refused) << c.url;
    ASSERT_TRUE(DrainUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(got->error.empty());
  }
  auto plain = client.Perform(Request::Get("http://example.com/"));
  EXPECT_NE(plain.error.find("example.com"), std::string::npos);
  EXPECT_NE(plain.error.find("https"), std::string::npos);
}

TEST_F(HttpClientTest, RedirectsStayWithinSchemeAndDropCredentialsElsewhere) {
  auto& r = server_.routes();
  r.Post("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/whoami", 302); });
  r.Get("/to-localhost", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server_.Url("http", "localhost", "/whoami"), 307);
  });
  r.Get("/to-remote", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://example.com/", 302);
  });
  r.Get("/whoami", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + "|" + req.get_header_value("Authorization"), "text/plain");
  });
  HttpClient client;
  auto post = client.Perform(
      Request::PostForm(server_.Http("/moved"), {{"a", "1"}}).WithHeader("Authorization", "Bearer t"));
  EXPECT_EQ(post.Text(), "GET|Bearer t");
  EXPECT_EQ(post.final_url, server_.Http("/whoami"));

  auto other_host =
      client.Perform(Request::Get(server_.Http("/to-localhost")).WithHeader("Authorization", "Bearer t"));
  EXPECT_EQ(other_host.Text(), "GET|");

  auto remote = client.Perform(Request::Get(server_.Http("/to-remote")));
  EXPECT_EQ(remote.error_kind, ErrorKind::Refused);
}

class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.path() / "cert.pem", kCertPem);
    WriteFile(dir_.path() / "key.pem", kKeyPem);
    server_ = std::make_unique<http_test::LoopbackServer>((dir_.path() / "cert.pem").string(),
                                                          (dir_.path() / "key.pem").string());
    server_->routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secure", "text/plain");
    });
    server_->routes().Get("/down", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://127.0.0.1:1/", 302);
    });
    ASSERT_TRUE(server_->Start());
  }

  testing_support::TempDir dir_;
  std::unique_ptr<http_test::LoopbackServer> server_;
};

TEST_F(HttpsTest, PeerAndHostAreVerified) {
  HttpClient untrusting;
  auto r = untrusting.Perform(Request::Get(server_->Https("/ok")));
  EXPECT_EQ(r.error_kind, ErrorKind::Transport);
  EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;

  platform::http::ClientOptions options;
  options.ca_bundle_path = (dir_.path() / "cert.pem").string();
  HttpClient trusting(options);
  EXPECT_EQ(trusting.Perform(Request::Get(server_->Https("/ok"))).Text(), "secure");

  // The certificate names 127.0.0.1 only.
  auto wrong_host = trusting.Perform(Request::Get(server_->Url("https", "localhost", "/ok")));
  EXPECT_EQ(wrong_host.error_kind, ErrorKind::Transport) << wrong_host.Text();

  // https never steps down to http.
  auto down = trusting.Perform(Request::Get(server_->Https("/down")));
  EXPECT_EQ(down.error_kind, ErrorKind::Refused);
}

}  // namespace
