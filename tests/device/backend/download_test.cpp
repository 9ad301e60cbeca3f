/*
 * Checks what the client takes in: first the parsing of a file name header and of a log-in answer,
 * called directly with text, then queued firmware and calibration downloads over HTTP. A download
 * test seeds the server with records, logs in, queues requests with callbacks and pumps frames
 * until the awaited callback has run. A failed request shows in a callback that stays silent,
 * whereas "nothing newer" does call back, with empty content. Downloads go out one at a time in
 * queue order, so a test can wait for the last one and then judge those before it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend_fixture.h"

namespace backendtest {
namespace {

using Ondavi::OVBackend;

// Here nullopt means no usable name, while an empty string is a valid answer: the firmware test
// below receives it when nothing newer exists. The two must not be merged.
struct DispositionCase {
  const char* value;
  std::optional<std::string> name;
};

// The parameter name is matched in lower case only, one pair of single or double quotes is
// removed, and a semicolon ends the name unless it stands inside quotes. Path separators, dot
// names, control bytes and invalid UTF-8 void the whole name; it is not repaired.
TEST(ContentDisposition, FileNameRule) {
  const std::string long128(128, 'n');
  // Two literals below are split because a hex escape takes every hex digit that follows: unsplit,
  // \x01 and the b after it would be read as the single byte 0x1b.
  const std::vector<DispositionCase> cases = {
      {"attachment; filename=fw_1.6.0.bin", "fw_1.6.0.bin"},
      {"attachment; filename=\"fw 1.6.0.bin\"", "fw 1.6.0.bin"},
      {"attachment; filename=  \"a.bin\"  ", "a.bin"},
      {"attachment; filename=a.bin; size=10", "a.bin"},
      {"attachment; filename=\"a;b.bin\"; size=10", "a;b.bin"},
      {"filename='q.bin'", "q.bin"},
      {"attachment; filename=", ""},
      {"attachment; filename=\"\"", ""},
      {"attachment;filename= ", ""},
      {"attachment", std::nullopt},
      {"attachment; FILENAME=x.bin", std::nullopt},
      {"attachment; filename=.", std::nullopt},
      {"attachment; filename=\"..\"", std::nullopt},
      {"attachment; filename=../../etc/passwd", std::nullopt},
      {"attachment; filename=/abs.bin", std::nullopt},
      {"attachment; filename=a\\b.bin", std::nullopt},
      {"attachment; filename=\"a\x01"
       "b.bin\"",
       std::nullopt},
      {"attachment; filename=\"a\x7f"
       "b.bin\"",
       std::nullopt},
      {"attachment; filename=\xff\xfe.bin", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OVBackend::FilenameFromContentDisposition(c.value), c.name) << c.value;
  // The limit is inclusive: 128 units pass and 129 are refused, not cut short.
  EXPECT_EQ(OVBackend::FilenameFromContentDisposition("attachment; filename=" + long128), long128);
  EXPECT_EQ(OVBackend::FilenameFromContentDisposition("attachment; filename=" + long128 + "x"), std::nullopt);
  // 64 characters of four bytes each count 128 UTF-16 units.
  std::string wide;
  // The name is 256 bytes long but only 64 code points. A byte count would refuse it, and a code
  // point count would let the longer one through at 65; UTF-16 units give 128 and then 129.
  for (int i = 0; i < 64; ++i) wide += "\xF0\x9F\x98\x80";
  EXPECT_EQ(OVBackend::FilenameFromContentDisposition("filename=" + wide), wide);
  EXPECT_EQ(OVBackend::FilenameFromContentDisposition("filename=" + wide + "a"), std::nullopt);
}

TEST(LoginAnswer, TokenRule) {
  const struct {
    const char* body;
    std::optional<std::string> token;
  } cases[] = {
      {R"({"access_token":"abc.def"})", "abc.def"},
      {R"({"token_type":"bearer","access_token":"t 1"})", "t 1"},
      {R"({"access_token":""})", std::nullopt},
      {R"({"access_token":"a\nb"})", std::nullopt},
      {R"({"access_token":"a\u007fb"})", std::nullopt},
      {R"({"access_token":42})", std::nullopt},
      {R"({"other":"abc"})", std::nullopt},
      {R"(["access_token","abc"])", std::nullopt},
      {R"({"access_token":"abc")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(OVBackend::ParseLoginAnswer(c.body), c.token) << c.body;
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The flag separates a callback with an empty name and no bytes from a callback that never came.
struct FirmwareAnswer {
  bool called = false;
  std::string name;
  std::vector<std::uint8_t> bytes;
};

class DownloadTest : public BackendTest {
 protected:
  // The answer is captured by reference, so it has to outlive the request. A second call is
  // reported before it overwrites the first result.
  OVBackend::FirmwareCallback Into(FirmwareAnswer& a) {
    return [&a](const std::string& name, const std::vector<std::uint8_t>& bytes) {
      EXPECT_FALSE(a.called) << "called twice";
      a.called = true;
      a.name = name;
      a.bytes = bytes;
    };
  }
  // OndaviID lets a test match an answer to its request. A caller that already names the stored
  // Version gets an empty answer.
  static nlohmann::json Calibration(const std::string& serial, const std::string& version) {
    return {{"OndaviID", serial},
            {"CalibrationData", {{"UnloadedCurrent", 1}, {"Version", version}}},
            {"PressureCoefficients", {{"ThresholdForce", 1.5}}}};
  }
};

TEST_F(DownloadTest, FirmwareAnswersInQueueOrderAndBadAnswersCallNothing) {
  // Both images are newer than the 1.4.0 asked about below, and the answer must be the newest,
  // 1.6.0, not merely the next one up.
  server_->AddFirmware({"OVAV3-1", "2.0", "1.6.0", "fw_1.6.0.bin", Bytes("IMAGE-1.6"), std::nullopt, false});
  server_->AddFirmware({"OVAV3-1", "2.0", "1.5.0", "fw_1.5.0.bin", Bytes("IMAGE-1.5"), std::nullopt, false});
  server_->AddFirmware({"NOHDR", "1", "2.0", "x.bin", Bytes("X"), std::nullopt, true});
  server_->AddFirmware(
      {"EVIL", "1", "2.0", "x.bin", Bytes("X"), std::string("attachment; filename=../x.bin"), false});
  server_->AddFirmware(
      {"QUOTED", "1", "2.0", "", Bytes("Q"), std::string("attachment; filename=\"q 1.bin\""), false});
  StartAndLogIn();

  // The two requests that fail are queued between good ones, so a queue that stopped at a failure
  // would never reach the last.
  FirmwareAnswer newer, current, no_header, evil, quoted;
  backend_->TryFirmwareDownload("OVAV3-1", "2.0", "1.4.0", Into(newer));
  backend_->TryFirmwareDownload("NOHDR", "1", "0.0.0", Into(no_header));
  backend_->TryFirmwareDownload("OVAV3-1", "2.0", "1.6.0", Into(current));
  backend_->TryFirmwareDownload("EVIL", "1", "0.0.0", Into(evil));
  backend_->TryFirmwareDownload("QUOTED", "1", "0.0.0", Into(quoted));
  // This request was queued last, so once it is answered the four before it are settled, including
  // the two whose callbacks must stay silent.
  ASSERT_TRUE(RunUntil([&] { return quoted.called; }));

  EXPECT_TRUE(newer.called);
  EXPECT_EQ(newer.name, "fw_1.6.0.bin");
  EXPECT_EQ(newer.bytes, Bytes("IMAGE-1.6"));
  EXPECT_TRUE(current.called);  // nothing newer: the empty name
  EXPECT_EQ(current.name, "");
  EXPECT_TRUE(current.bytes.empty());
  EXPECT_EQ(quoted.name, "q 1.bin");
  EXPECT_FALSE(no_header.called);
  EXPECT_FALSE(evil.called);
  // One event for the answer without a usable header and one for the name that leads out of the
  // folder.
  EXPECT_EQ(log_.Count("Download error."), 2);

  auto requests = server_->Requests("firmware");
  ASSERT_EQ(requests.size(), 5u);
  // Compared as raw text, which also fixes the order of the parameters.
  EXPECT_EQ(requests[0].rawQuery, "hw=OVAV3-1&sw=2.0&fw=1.4.0");
  EXPECT_EQ(requests[1].Query("hw"), "NOHDR");
  EXPECT_EQ(requests[0].authorization, "Bearer " + server_->IssuedTokens().at(0));
}

TEST_F(DownloadTest, TestFirmwareEndpointIsChosenWhenTheClientIsCreated) {
  Ondavi::OVSettings::UseTestFirmware = true;
  server_->AddFirmware({"OVAV3-1", "2.0", "1.6.0", "t.bin", Bytes("T"), std::nullopt, false});
  // The client must be made between the two changes of the flag. StartAndLogIn would otherwise
  // create it later, with the flag already off.
  MakeBackend();
  Ondavi::OVSettings::UseTestFirmware = false;  // read only at creation
  EXPECT_EQ(OVBackend::FirmwareEndpoint(), "firmware-test");
  StartAndLogIn();
  FirmwareAnswer a;
  backend_->TryFirmwareDownload("OVAV3-1", "2.0", "0.0.0", Into(a));
  ASSERT_TRUE(RunUntil([&] { return a.called; }));
  EXPECT_EQ(a.name, "t.bin");
  EXPECT_EQ(server_->Requests("firmware-test").size(), 1u);
  EXPECT_EQ(server_->Requests("firmware").size(), 0u);
}

TEST_F(DownloadTest, ParallelCalibrationFetchesEachGetTheirOwnAnswer) {
  // Plus and at sign need escaping in the query, and a plain plus may be read as a blank; the
  // check at the end expects %2B and %40.
  Ondavi::OVCore::SetAccountID("a+b@c.d");
  constexpr int kCallers = 6;
  for (int i = 0; i < kCallers; ++i)
    server_->SetCalibration("SN" + std::to_string(i), Calibration("SN" + std::to_string(i), "00000002"));
  StartAndLogIn();

  // Sized in advance, so each callback writes its own element and the vector never moves.
  std::vector<std::string> answers(kCallers);
  std::atomic<int> done{0};
  std::vector<std::thread> callers;
  // The index is captured by value because the loop changes it while the threads run.
  for (int i = 0; i < kCallers; ++i)
    callers.emplace_back([&, i] {
      // Every second caller already has the newest record.
      backend_->TryPressureCalibrationDownload("SN" + std::to_string(i), i % 2 ? "00000002" : "00000001",
                                               [&, i](const std::string& response) {
                                                 answers[i] = response;
                                                 // Counted after the answer is stored, so a count of
                                                 // six means that all six strings are in place.
                                                 ++done;
                                               });
    });
  // No frame is pumped until the callers are joined, so queuing a download must not wait for
  // main-thread work; it would hang here.
  for (auto& t : callers) t.join();
  ASSERT_TRUE(RunUntil([&] { return done.load() == kCallers; }));

  for (int i = 0; i < kCallers; ++i) {
    // Callers 1, 3 and 5 named the stored version and get an empty answer; 0, 2 and 4 get their
    // own record.
    if (i % 2) {
      EXPECT_EQ(answers[i], "") << i;
    } else {
      auto j = nlohmann::json::parse(answers[i]);
      EXPECT_EQ(j["OndaviID"], "SN" + std::to_string(i));
    }
  }
  auto requests = server_->Requests("pressure-calibration");
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(kCallers));
  const std::string& q = requests[0].rawQuery;
  // The threads race to queue, so any serial may come first. It is read back from the request, as
  // is its cb-version.
  const std::string serial = requests[0].Query("ondavi-id");
  EXPECT_EQ(q, "app-id=app-7&ovcore-version=4.2.1&ondavi-id=" + serial +
                   "&cb-version=" + requests[0].Query("cb-version") + "&user_id=a%2Bb%40c.d");
}

TEST_F(DownloadTest, HangingDownloadIsGivenUpAndTheQueueGoesOn) {
  server_->SetCalibration("SN1", Calibration("SN1", "00000002"));
  server_->SetCalibration("SN2", Calibration("SN2", "00000002"));
  StartAndLogIn();
  // Set after the log-in and for one request, so only the first download hangs.
  server_->SetFault("pressure-calibration", sim::Fault::Hang, 1);
  std::optional<std::string> first, second;
  backend_->TryPressureCalibrationDownload("SN1", "0", [&](const std::string& r) { first = r; });
  backend_->TryPressureCalibrationDownload("SN2", "0", [&](const std::string& r) { second = r; });
  // The request has to be on the server before the clock moves, or the jump would not count
  // towards its time limit.
  ASSERT_TRUE(RunUntil([&] { return server_->HeldNow() == 1; }));
  RunFrames(5);
  EXPECT_EQ(server_->Requests("pressure-calibration").size(), 1u);  // one in flight at a time
  // Just past twenty seconds. The download is dropped, not repeated, which frees the queue for the
  // second one.
  clock_->Advance(std::chrono::milliseconds(20100));
  ASSERT_TRUE(RunUntil([&] { return second.has_value(); }));
  EXPECT_FALSE(first.has_value());
  EXPECT_EQ(nlohmann::json::parse(*second)["OndaviID"], "SN2");
  EXPECT_EQ(log_.Count("Download error."), 1);
}

TEST_F(DownloadTest, QueuedWhileOfflineGoesOutAfterTheNextNetworkTest) {
  platform::engine::Application::SetInternetReachability(platform::engine::NetworkReachability::NotReachable);
  server_->SetCalibration("SN1", Calibration("SN1", "00000002"));
  MakeBackend();
  std::optional<std::string> answer;
  backend_->TryPressureCalibrationDownload("SN1", "0", [&](const std::string& r) { answer = r; });
  // The client has now found itself offline, and the request must still be queued instead of
  // failed.
  ASSERT_TRUE(RunUntil([&] { return log_.Count("Network not available.") >= 1; }));
  RunFrames(5);
  EXPECT_EQ(backend_->QueuedDownloads(), 1u);
  platform::engine::Application::SetInternetReachability(
      platform::engine::NetworkReachability::ViaCarrierData);
  // Being reachable again starts nothing by itself. This call brings a new network test, and its
  // success releases the download even though no folder is registered for upload.
  backend_->TryUploadNow();
  ASSERT_TRUE(RunUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(nlohmann::json::parse(*answer)["OndaviID"], "SN1");
}

TEST_F(DownloadTest, ExpiredTokenOnDownloadAsksForANewLogIn) {
  server_->SetCalibration("SN1", Calibration("SN1", "00000002"));
  StartAndLogIn();
  server_->ExpireTokens();
  std::optional<std::string> lost, later;
  backend_->TryPressureCalibrationDownload("SN1", "0", [&](const std::string& r) { lost = r; });
  // Both conditions are needed: the old log-in may still count until the refusal is seen, and the
  // second request reaches the server before its answer reaches the client.
  ASSERT_TRUE(RunUntil([&] { return server_->Requests("login").size() == 2 && backend_->IsLoggedIn(); }));
  EXPECT_FALSE(lost.has_value());  // the failed request is not repeated
  backend_->TryPressureCalibrationDownload("SN1", "0", [&](const std::string& r) { later = r; });
  ASSERT_TRUE(RunUntil([&] { return later.has_value(); }));
}

}  // namespace
}  // namespace backendtest
