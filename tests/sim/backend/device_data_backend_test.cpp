/*
 * Talks to a simulated device-data server over loopback HTTP, then compares the client's replies
 * with what the server recorded. The fixture starts one server with a single key pair and a
 * 1000-byte body limit. Apart from the network check, requests carry the token from a login as a
 * Bearer header. Direct calls on the server expire tokens, add firmware or set faults between
 * requests, so the order of statements inside a test matters. Version comparison is a static
 * function and is tested without a server.
 */
#include "sim/backend/device_data_backend.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <string>

namespace {

using sim::DeviceDataBackend;

class DeviceDataBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeviceDataBackend::Options options;
    options.accessKey = "k";
    options.accessSecret = "s";
    options.maxBodyBytes = 1000;
    server_ = std::make_unique<DeviceDataBackend>(options);
    // The port is read after Start has succeeded. A fatal failure here makes gtest skip the test
    // body, so no test runs against a server that is down.
    ASSERT_TRUE(server_->Start());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
  }
  // Uses EXPECT because the ASSERT macros return without a value and don't compile in a function
  // that returns a string.
  std::string Login() {
    auto r =
        client_->Post("/ovcore/login", "access_key=k&access_secret=s", "application/x-www-form-urlencoded");
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    return nlohmann::json::parse(r->body)["access_token"].get<std::string>();
  }
  httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

  std::unique_ptr<DeviceDataBackend> server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(DeviceDataBackendTest, LogInUploadAndExpiry) {
  EXPECT_EQ(server_->BaseURL(), "http://127.0.0.1:" + std::to_string(server_->Port()) + "/ovcore/");
  auto net = client_->Get("/ovcore/networktest");
  ASSERT_TRUE(net);
  EXPECT_EQ(net->body, "Success");

  auto bad =
      client_->Post("/ovcore/login", "access_key=k&access_secret=wrong", "application/x-www-form-urlencoded");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 401);

  std::string token = Login();
  // The data field covers three decoding rules: %2B becomes a plus, a bare plus becomes a space
  // and %0A a newline, so a%2Bb+c%0A must be stored as "a+b c\n".
  const std::string form = "application=App&app-id=7&data=a%2Bb+c%0A&ovcore-version=1.0";
  auto up = client_->Post("/ovcore/sensors", Bearer(token), form, "application/x-www-form-urlencoded");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->status, 200);
  auto uploads = server_->Uploads("sensors");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].form,
            (sim::FieldList{
                {"application", "App"}, {"app-id", "7"}, {"data", "a+b c\n"}, {"ovcore-version", "1.0"}}));

  auto none = client_->Post("/ovcore/logs", form, "application/x-www-form-urlencoded");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 401);

  // The token worked for the sensors upload above, so the 401 comes from expiry alone. The body
  // text is checked too because the request without a token also answers 401.
  server_->ExpireTokens();
  auto expired = client_->Post("/ovcore/logs", Bearer(token), form, "application/x-www-form-urlencoded");
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->status, 401);
  EXPECT_NE(expired->body.find("Token has expired"), std::string::npos);

  std::string fresh = Login();
  EXPECT_NE(fresh, token);
  // Five bytes of "data=" plus 1200 make 1205, over the fixture's limit of 1000.
  auto large = client_->Post("/ovcore/logs", Bearer(fresh), "data=" + std::string(1200, 'x'),
                             "application/x-www-form-urlencoded");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 413);
  EXPECT_NE(large->body.find("Request Entity Too Large"), std::string::npos);
  // Still the one sensors upload: the two 401 posts and the 413 post left nothing behind.
  EXPECT_EQ(server_->Uploads().size(), 1u);

  // Form bodies far above the HTTP library's own 8 KiB form limit are taken.
  server_->SetMaxBodyBytes(1 << 20);
  auto big = client_->Post("/ovcore/logs", Bearer(fresh), "data=" + std::string(100000, 'y'),
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 200);
  // Index 0 is this upload, since the earlier posts to logs were refused and not kept.
  EXPECT_EQ(server_->Uploads("logs").at(0).Field("data").size(), 100000u);
}

TEST_F(DeviceDataBackendTest, FirmwareAndCalibrationAnswers) {
  std::string token = Login();
  // The first two values are matched against hw and sw in the query, the third is the version.
  // Versions rank by number, so 1.10 beats 1.6 although it sorts lower as text, and 9.0 must not
  // be offered because its second value is 2.
  server_->AddFirmware({"M", "1", "1.6", "m16.bin", {1, 2, 3}, std::nullopt, false});
  server_->AddFirmware({"M", "1", "1.10", "m110.bin", {4}, std::nullopt, false});
  server_->AddFirmware({"M", "2", "9.0", "other.bin", {5}, std::nullopt, false});

  auto newest = client_->Get("/ovcore/firmware?hw=M&sw=1&fw=1.6", Bearer(token));
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->get_header_value("Content-Disposition"), "attachment; filename=m110.bin");
  EXPECT_EQ(newest->body, std::string("\x04"));
  // With nothing newer the reply still has the attachment header, but with an empty file name and
  // an empty body.
  auto current = client_->Get("/ovcore/firmware?hw=M&sw=1&fw=1.10", Bearer(token));
  ASSERT_TRUE(current);
  EXPECT_EQ(current->get_header_value("Content-Disposition"), "attachment; filename=");
  EXPECT_TRUE(current->body.empty());

  // A client at version 00000009 gets the stored document, one at 0000000a gets an empty body. The
  // stored version is 0000000A, so letter case must not count as a difference.
  server_->SetCalibration("SN 1", {{"OndaviID", "SN 1"}, {"CalibrationData", {{"Version", "0000000A"}}}});
  auto older =
      client_->Get("/ovcore/pressure-calibration?ondavi-id=SN%201&cb-version=00000009", Bearer(token));
  ASSERT_TRUE(older);
  EXPECT_EQ(nlohmann::json::parse(older->body)["OndaviID"], "SN 1");
  auto same =
      client_->Get("/ovcore/pressure-calibration?ondavi-id=SN%201&cb-version=0000000a", Bearer(token));
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->body.empty());
  auto unknown = client_->Get("/ovcore/pressure-calibration?ondavi-id=SN2&cb-version=0", Bearer(token));
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->body.empty());
  // The recorded query keeps %20 as sent, while the lookup above matched the decoded "SN 1".
  EXPECT_EQ(server_->Requests("pressure-calibration")[0].rawQuery, "ondavi-id=SN%201&cb-version=00000009");
}

TEST_F(DeviceDataBackendTest, FaultsApplyForTheirCount) {
  // A count of 1 spends the fault on the first request. Without a count, as below, it stays until
  // ClearFaults.
  server_->SetFault("networktest", sim::Fault::ServerError, 1);
  EXPECT_EQ(client_->Get("/ovcore/networktest")->status, 500);
  EXPECT_EQ(client_->Get("/ovcore/networktest")->status, 200);
  server_->SetFault("networktest", sim::Fault::MalformedBody);
  EXPECT_EQ(client_->Get("/ovcore/networktest")->body, "Hello");
  EXPECT_EQ(client_->Get("/ovcore/networktest")->body, "Hello");
  server_->ClearFaults();

  server_->SetFault("networktest", sim::Fault::Hang, 1);
  // A hung request blocks its caller, so it runs on a second thread with a client of its own. A
  // transport failure becomes -1, which can't pass for a status.
  auto held = std::async(std::launch::async, [port = server_->Port()] {
    httplib::Client c("127.0.0.1", port);
    auto r = c.Get("/ovcore/networktest");
    return r ? r->status : -1;
  });
  // Waits up to about five seconds (5000 steps of 1 ms) for the request to reach the server.
  // Releasing before it arrives could leave it held, and held.get() would then block.
  for (int i = 0; i < 5000 && server_->HeldNow() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(server_->HeldNow(), 1);
  server_->ReleaseHung();
  EXPECT_EQ(held.get(), 503);
  EXPECT_EQ(server_->HeldTotal(), 1);
}

// Parts compare as numbers, so 1.10 is above 1.9. A missing part ranks below a zero, so 1.1 is
// less than 1.1.0. Text that is no version compares like 0.0.0: "x" equals it and "junk" is below
// 0.0.1.
TEST(DeviceDataBackendVersions, Compare) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {{"1.1", "1.1.0", -1}, {"1.1.0", "1.1.0.0", -1}, {"1.10", "1.9", 1},
               {"2.0", "2.0", 0},    {"x", "0.0.0", 0},        {"0.0.1", "junk", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(DeviceDataBackend::CompareVersions(c.a, c.b), c.want) << c.a << " " << c.b;
}

}  // namespace
