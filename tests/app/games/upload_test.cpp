// The brush-serial upload to "/update" on the family backend's host, over a recording
// transport and over real HTTP to a loopback server.

#include "app/games/game_data.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_settings.h"
#include "games_fixture.h"
#include "platform/engine/console.h"
#include "platform/http/http_client.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "sim/backend/family_backend.h"
#include "support/test_support.h"

namespace gamestest {
namespace {

using app::GAMESYSTEM;

// Keeps a copy of one request as the transport received it. Body() turns the raw bytes into text,
// so tests can compare the whole JSON including the order of its fields.
struct Sent {
  platform::http::Request request;
  std::string Body() const { return std::string(request.raw.begin(), request.raw.end()); }
};

// Swaps the upload transport for one that records. It answers inside the call with status 200 and
// the body "ok", so a test can look at the sent list straight after SendOndaviIDRequest without
// running frames.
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
  // Loads the game system's scene with the given email in its fields, then replaces the profiles
  // with kSlots blank ones. Tests may therefore index any slot and see only the serials they set
  // themselves.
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

// Serials count only when they start with upper-case OV, and each goes out once, in slot order.
// From slot 0 the repeated OV1 and the lower-case ov2 fall away; from slot 3 the empty entry and
// XOV3, which has OV only in the middle.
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
  // A token was set above, yet neither header may carry it: the upload names the user only by the
  // email in the body.
  EXPECT_FALSE(rq.headers.Has("Auth"));
  EXPECT_FALSE(rq.headers.Has("Authorization"));
  EXPECT_EQ(system->ondaviID, (std::vector<std::string>{"OV1", "OV4"}));
}

// The collected list lives on the game system and only grows. The third body still holds OV1,
// although slot 0 is empty by then.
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
  // The first half left OV1 and OV2 in the collected list. Without this line they would now go out
  // with the new email, and the test would say nothing about the two rejected serials.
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

TEST_F(UploadTest, ConsoleLinesWithTheEmailOnlyOutsideProductionBuilds) {
  std::vector<std::string> lines;
  // Subscribed before Boot, so a line written while the scene loads would also fail the silent
  // half.
  const int id = platform::engine::ConsoleMessages::Subscribe(
      [&](const platform::engine::ConsoleMessage& m) { lines.push_back(m.text); });
  Boot("kid@example.org");
  data->PROFILE[0].DeviceIDs = {"OV1"};

  Ondavi::OVDebug::ResetForTesting();  // production build: silent
  system->SendOndaviIDRequest();
  Frames(2);
  EXPECT_TRUE(lines.empty());

  Ondavi::OVSettings::IsProductionBuild = false;
  // The reset follows each change of the build setting, so that the debug output works with the
  // new value.
  Ondavi::OVDebug::ResetForTesting();
  system->SendOndaviIDRequest();
  Frames(2);
  Ondavi::OVSettings::IsProductionBuild = true;
  Ondavi::OVDebug::ResetForTesting();
  // The subscriber writes to a local vector, so it has to be gone before the test ends. The build
  // setting is put back before the checks as well, for the tests that follow.
  platform::engine::ConsoleMessages::Unsubscribe(id);
  EXPECT_EQ(lines,
            (std::vector<std::string>{R"({"login_email":"kid@example.org","ondavi_id":["OV1"]})", "ok"}));
  // Both calls sent their request; the build type changes only what is logged.
  EXPECT_EQ(sent.size(), 2u);
}

// The path of the root is dropped and replaced by /update, while an explicit port such as 8443
// stays. A refused or unreadable root gives an empty string.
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

// The email and the serial are both valid here, so only the plain-http root can be what stops the
// request.
TEST_F(UploadTest, RefusedRootSendsNothing) {
  accounts->root = "http://family.example.org/api/v1";
  Boot("kid@example.org");
  data->PROFILE[0].DeviceIDs = {"OV1"};
  system->SendOndaviIDRequest();
  Frames(2);
  EXPECT_TRUE(sent.empty());
}

TEST_F(UploadTest, PostsOverHttpToTheLocalFamilyBackend) {
  GAMESYSTEM::SetUploadTransport({});  // the real client
  sim::FamilyBackend backend;
  ASSERT_TRUE(backend.Start());
  auto client = std::make_shared<platform::http::HttpClient>();
  // With no transport set, the upload goes through the default client. The test keeps its own
  // pointer to that client to ask for requests still in flight.
  platform::http::HttpClient::SetDefault(client);
  accounts->root = backend.ApiRoot();
  accounts->tokenValue = "secret-token";
  Boot("kid@example.org");
  data->PROFILE[2].DeviceIDs = {"OV1", "ov2"};
  data->PROFILE[5].DeviceIDs = {"OV4"};
  system->SendOndaviIDRequest();
  // Frames until the answer has been handed back to the main thread.
  const bool answered = testing_support::Eventually([&] {
    // Frames of zero length let the main thread take its queued work without moving game time. The
    // wait ends only when the backend has the upload, the client has nothing in flight and no
    // hand-back is queued.
    Frame(0.0);
    return backend.SerialUploads().size() == 1 && client->InFlight() == 0 &&
           platform::MainThreadDispatcher::Pending() == 0;
  });
  Frame(0.0);
  // Comes before the assertion, which would leave the test on failure with the local client still
  // installed as default.
  platform::http::HttpClient::SetDefault(nullptr);
  ASSERT_TRUE(answered);
  const auto uploads = backend.SerialUploads();
  EXPECT_EQ(uploads[0].loginEmail, "kid@example.org");
  EXPECT_EQ(uploads[0].ondaviIds, (std::vector<std::string>{"OV1", "OV4"}));
  const auto rq = backend.Server().Last("POST", "/update");
  ASSERT_TRUE(rq.has_value());
  EXPECT_EQ(rq->body, R"({"login_email":"kid@example.org","ondavi_id":["OV1","OV4"]})");
  EXPECT_EQ(rq->Header("Content-Type"), "application/json");
  EXPECT_FALSE(rq->HasHeader("Auth"));
}

}  // namespace
}  // namespace gamestest
