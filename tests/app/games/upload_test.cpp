// The brush-serial upload to "/update" on the family backend's host, over a recording
// transport and over real HTTP to a loopback server.

#include <httplib.h>

#include <mutex>
#include <thread>

#include "app/games/game_data.h"
#include "games_fixture.h"
#include "platform/http/http_client.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "support/test_support.h"

namespace gamestest {
namespace {

using app::GAMESYSTEM;

struct Sent {
  platform::http::Request request;
  std::string Body() const { return std::string(request.raw.begin(), request.raw.end()); }
};

class UploadTest : public GamesTest {
 protected:
  void SetUp() override {
    GamesTest::SetUp();
    GAMESYSTEM::SetUploadTransport([this](platform::http::Request request, auto done) {
      sent.push_back({request});
      platform::http::Response response;
      response.status_code = 200;
      const std::string text = "ok";
      response.body.assign(text.begin(), text.end());
      done(response);
    });
  }
  void Boot(const std::string& email) {
    GAMESYSTEM::SceneFields fields;
    fields.playerEmail = email;
    RegisterScenes(fields);
    ASSERT_TRUE(engine->LoadScene(1));
    data = app::GAMEDATA::instance;
    ASSERT_NE(data, nullptr);
    data->PROFILE.assign(app::GAMEDATA::kSlots, app::BrusherProfile());
  }
  std::vector<Sent> sent;
  app::GAMEDATA* data = nullptr;
};

TEST_F(UploadTest, SendsEveryCollectedOvSerialOnceWithoutLogInHeader) {
  accounts->root = "https://family.example.org/api/v1";
  accounts->tokenValue = "secret-token";
  Boot("kid@example.org");
  data->PROFILE[0].DeviceIDs = {"OV1", "ov2", "OV1"};
  data->PROFILE[3].DeviceIDs = {"", "XOV3", "OV4"};  // a slot that is not alive counts too
  system->SendOndaviIDRequest();
  Frame();
  ASSERT_EQ(sent.size(), 1u);
  const platform::http::Request& rq = sent[0].request;
  EXPECT_EQ(rq.method, platform::http::Method::Post);
  EXPECT_EQ(rq.url, "https://family.example.org/update");
  EXPECT_EQ(sent[0].Body(), R"({"login_email":"kid@example.org","ondavi_id":["OV1","OV4"]})");
  EXPECT_EQ(rq.headers.GetOr("Content-Type"), "application/json");
  EXPECT_FALSE(rq.headers.Has("Auth"));
  EXPECT_FALSE(rq.headers.Has("Authorization"));
  EXPECT_EQ(system->ondaviID, (std::vector<std::string>{"OV1", "OV4"}));
}

TEST_F(UploadTest, ASecondCallResendsEverySerialCollectedSoFar) {
  Boot("kid@example.org");
  data->PROFILE[0].DeviceIDs = {"OV1"};
  system->SendOndaviIDRequest();
  data->PROFILE[1].DeviceIDs = {"OV4"};
  system->SendOndaviIDRequest();
  data->PROFILE[0].DeviceIDs.clear();  // collected serials are never cleared
  system->SendOndaviIDRequest();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].Body(), R"({"login_email":"kid@example.org","ondavi_id":["OV1"]})");
  EXPECT_EQ(sent[1].Body(), R"({"login_email":"kid@example.org","ondavi_id":["OV1","OV4"]})");
  EXPECT_EQ(sent[2].Body(), sent[1].Body());
}

TEST_F(UploadTest, NothingIsSentWithoutAnEmailOrASerial) {
  Boot("");
  data->PROFILE[0].DeviceIDs = {"OV1", "OV2"};
  system->SendOndaviIDRequest();
  Frames(3);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(system->ondaviID.size(), 2u);  // collected all the same

  system->playerEmail = "kid@example.org";
  data->PROFILE[0].DeviceIDs = {"ov1", "X"};
  system->ondaviID.clear();
  system->SendOndaviIDRequest();
  EXPECT_TRUE(sent.empty());
}

TEST_F(UploadTest, WithoutProfilesNothingIsCollected) {
  Boot("kid@example.org");
  data->PROFILE.clear();
  system->SendOndaviIDRequest();
  EXPECT_TRUE(sent.empty());
}

TEST(UploadUrl, TakesSchemeHostAndPortOfTheFamilyRoot) {
  EXPECT_EQ(GAMESYSTEM::UpdateUrlFor("https://family.example.org/api/v1"),
            "https://family.example.org/update");
  EXPECT_EQ(GAMESYSTEM::UpdateUrlFor("https://family.example.org:8443/api/v1"),
            "https://family.example.org:8443/update");
  EXPECT_EQ(GAMESYSTEM::UpdateUrlFor("http://127.0.0.1:5000/api/v1"), "http://127.0.0.1:5000/update");
  // Plain http to anything but this machine is never used.
  EXPECT_EQ(GAMESYSTEM::UpdateUrlFor("http://family.example.org/api/v1"), "");
  EXPECT_EQ(GAMESYSTEM::UpdateUrlFor("not a url"), "");
}

TEST_F(UploadTest, RefusedRootSendsNothing) {
  accounts->root = "http://family.example.org/api/v1";
  Boot("kid@example.org");
  data->PROFILE[0].DeviceIDs = {"OV1"};
  system->SendOndaviIDRequest();
  Frames(2);
  EXPECT_TRUE(sent.empty());
}

// A loopback server that records what reaches "/update".
class LoopbackUpdateServer {
 public:
  LoopbackUpdateServer() {
    server_.Post("/update", [this](const httplib::Request& rq, httplib::Response& rs) {
      std::lock_guard g(m_);
      bodies_.push_back(rq.body);
      contentTypes_.push_back(rq.get_header_value("Content-Type"));
      hadAuth_ = hadAuth_ || rq.has_header("Auth");
      rs.set_content("updated", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LoopbackUpdateServer() {
    server_.stop();
    thread_.join();
  }
  std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }
  std::vector<std::string> Bodies() const {
    std::lock_guard g(m_);
    return bodies_;
  }
  std::vector<std::string> ContentTypes() const {
    std::lock_guard g(m_);
    return contentTypes_;
  }
  bool HadAuth() const {
    std::lock_guard g(m_);
    return hadAuth_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex m_;
  std::vector<std::string> bodies_;
  std::vector<std::string> contentTypes_;
  bool hadAuth_ = false;
};

TEST_F(UploadTest, PostsOverHttpToTheLoopbackBackend) {
  GAMESYSTEM::SetUploadTransport({});  // the real client
  LoopbackUpdateServer server;
  auto client = std::make_shared<platform::http::HttpClient>();
  platform::http::HttpClient::SetDefault(client);
  accounts->root = server.Root();
  Boot("kid@example.org");
  data->PROFILE[2].DeviceIDs = {"OV1", "ov2"};
  system->SendOndaviIDRequest();
  EXPECT_EQ(engine->RunningCoroutines() >= 1, true);
  // Frames until the answer has been handed back to the main thread and the task ended.
  bool ended = testing_support::Eventually([&] {
    Frame(0.0);
    return server.Bodies().size() == 1 && client->InFlight() == 0 &&
           platform::MainThreadDispatcher::Pending() == 0;
  });
  Frame(0.0);
  platform::http::HttpClient::SetDefault(nullptr);
  ASSERT_TRUE(ended);
  EXPECT_EQ(server.Bodies()[0], R"({"login_email":"kid@example.org","ondavi_id":["OV1"]})");
  EXPECT_EQ(server.ContentTypes()[0], "application/json");
  EXPECT_FALSE(server.HadAuth());
}

}  // namespace
}  // namespace gamestest
