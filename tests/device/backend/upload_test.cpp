/*
 * Follows data files from a registered folder to the server and off the disk, along with the
 * failures that can hold them up. A run starts when the client is created or on TryUploadNow; it
 * needs a passed network test and a log-in before it posts files one by one. A file leaves the
 * disk once it is accepted, or if it is empty or too large for the server, while the other
 * failures tested here leave it for a later run. Tests wait for the upload and for the deletion
 * separately, because the server records a file before the client removes it.
 */
#include <gtest/gtest.h>

#include <string>

#include "backend_fixture.h"
#include "device/core/ov_log_collector.h"

namespace backendtest {
namespace {

using Ondavi::OVBackend;
using platform::engine::Application;
using platform::engine::NetworkReachability;

// Runs without the fixture, so it resets the statics itself at both ends.
TEST(BackendRegistry, FirstEndpointStaysAndEarlyCoreRegistrationsAreHandedOver) {
  OVBackend::ResetForTesting();
  LogRecorder log;
  // Made through the core's registry before any client exists.
  Ondavi::OVUploadRegistry::SetHandler({});
  Ondavi::OVUploadRegistry::RegisterFolderForUpload("Logs", Ondavi::OVUploadRegistry::LogsEndpoint);
  // An endpoint number the client does not know. The folder must be missing from the list and from
  // the log.
  Ondavi::OVUploadRegistry::RegisterFolderForUpload("Bogus", 9);
  OVBackend::InstallCoreHooks();
  OVBackend::RegisterFolderForUpload("sensorsData", OVBackend::Endpoint::SENSORS);
  // Both repeats name another endpoint and change nothing, so Logs stays with LOGS and sensorsData
  // with SENSORS.
  OVBackend::RegisterFolderForUpload("Logs", OVBackend::Endpoint::PRESSURE);
  OVBackend::RegisterFolderForUpload("sensorsData", OVBackend::Endpoint::OFFLINE_SESSIONS);

  auto folders = OVBackend::RegisteredFolders();
  ASSERT_EQ(folders.size(), 2u);
  // Logs comes first because InstallCoreHooks handed it over before sensorsData was registered.
  EXPECT_EQ(folders[0], std::make_pair(std::string("Logs"), OVBackend::Endpoint::LOGS));
  EXPECT_EQ(folders[1], std::make_pair(std::string("sensorsData"), OVBackend::Endpoint::SENSORS));
  // Five registrations were made, but only the two that added a folder are logged.
  EXPECT_EQ(log.Count("Folder registered."), 2);
  EXPECT_TRUE(Ondavi::OVCore::ManagerHooks().CreateBackend);
  // The hooks are process-wide and would otherwise stay in place for later tests.
  Ondavi::OVCore::ManagerHooks().CreateBackend = nullptr;
  Ondavi::OVCore::ManagerHooks().UpdateBackend = nullptr;
  OVBackend::ResetForTesting();
}

TEST_F(BackendTest, StartUpTestsLogsInAndPostsEachFileWithItsFields) {
  // Folders and files are ready before the client exists, so its start-up run takes them without
  // TryUploadNow.
  OVBackend::RegisterFolderForUpload("sensorsData", OVBackend::Endpoint::SENSORS);
  OVBackend::RegisterFolderForUpload("OfflineSessions", OVBackend::Endpoint::OFFLINE_SESSIONS);
  // Quotes, ampersand, equals sign, plus, blanks and a line break would be damaged by missing or
  // wrong form encoding; the field must come back byte for byte.
  const std::string sensors = "{\"a\": 1, \"b\": \"x & y = z+\"}\n";
  WriteDat("sensorsData", "session_1", sensors);
  WriteDat("OfflineSessions", "offline_1", "line one\nline two");

  MakeBackend();
  ASSERT_TRUE(RunUntil([&] { return server_->Uploads().size() == 2; }));
  // A missing folder also counts as 0, so this says something only after the uploads have been
  // seen.
  ASSERT_TRUE(RunUntil([&] { return CountDat("sensorsData") + CountDat("OfflineSessions") == 0; }));

  auto requests = server_->Requests();
  // A lower bound: network test, log-in and two posts are certain, and further network tests may
  // come in between.
  ASSERT_GE(requests.size(), 4u);
  // Network test without any header, then the log-in with an empty bearer token.
  EXPECT_EQ(requests[0].endpoint, "networktest");
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_FALSE(requests[0].authorization.has_value());
  EXPECT_EQ(requests[1].endpoint, "login");
  ASSERT_TRUE(requests[1].authorization.has_value());
  EXPECT_EQ(*requests[1].authorization, "Bearer");  // "Bearer " on the wire; the server trims the blank
  EXPECT_EQ(requests[1].form, (sim::FieldList{{"access_key", kKey}, {"access_secret", kSecret}}));

  // One token serves both uploads; a log-in per file would show up here.
  ASSERT_EQ(server_->IssuedTokens().size(), 1u);
  const std::string bearer = "Bearer " + server_->IssuedTokens()[0];
  auto s = server_->Uploads("sensors");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].authorization, bearer);
  EXPECT_EQ(s[0].form, (sim::FieldList{{"application", "OndaviTest"},
                                       {"app-id", "app-7"},
                                       {"data", sensors},
                                       {"ovcore-version", "4.2.1"}}));
  auto o = server_->Uploads("offline");
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].Field("data"), "line one\nline two");
  EXPECT_EQ(log_.Count("Login succeed."), 1);
  EXPECT_TRUE(RunUntil([&] { return log_.Count("Upload task finished.") >= 1; }));
  // The secrets never reach the log.
  EXPECT_FALSE(log_.Contains(kSecret));
  EXPECT_FALSE(log_.Contains(kKey));
  EXPECT_FALSE(log_.Contains(server_->IssuedTokens()[0]));
}

// With 0 extra bytes the total is exactly 1,000,000, which may still go over a carrier; with 1 it
// is 1,000,001 and has to wait.
struct SizeCase {
  NetworkReachability reach;
  int extra;  // bytes beyond 1,000,000
  bool uploads;
};

class SizeRuleTest : public BackendTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeRuleTest, MoreThanAMillionBytesWaitForALocalNetwork) {
  const SizeCase c = GetParam();
  Application::SetInternetReachability(c.reach);
  OVBackend::RegisterFolderForUpload("sensorsData", OVBackend::Endpoint::SENSORS);
  OVBackend::RegisterFolderForUpload("PressureData", OVBackend::Endpoint::PRESSURE);
  // The start-up run ends while the folders are still empty, so the run asked for below is the one
  // that meets the large files.
  StartAndLogIn();
  // Spread over two folders: the rule counts the sum.
  WriteDat("sensorsData", "a", std::string(600000, 'a'));
  // At most 400,001 bytes, so neither file is over the limit alone; a rule applied per file would
  // let both through.
  WriteDat("PressureData", "b", std::string(400000 + c.extra, 'b'));
  backend_->TryUploadNow();
  if (c.uploads) {
    ASSERT_TRUE(RunUntil([&] { return server_->Uploads().size() == 2; }));
    ASSERT_TRUE(RunUntil([&] { return CountDat("sensorsData") + CountDat("PressureData") == 0; }));
    return;
  }
  ASSERT_TRUE(RunUntil([&] { return log_.Count("Upload too large for mobile upload.") == 1; }));
  // The logged total covers both folders: 600,000 + 400,001.
  EXPECT_TRUE(log_.Contains("\"totalUploadSize\":1000001"));
  RunFrames(20);
  EXPECT_EQ(server_->Uploads().size(), 0u);
  EXPECT_EQ(CountDat("sensorsData") + CountDat("PressureData"), 2);
  // Nothing tries again until asked; on a local network it goes.
  Application::SetInternetReachability(NetworkReachability::ViaLocalAreaNetwork);
  RunFrames(5);
  // The change of network must not start a run; the files wait for the call below.
  EXPECT_EQ(server_->Uploads().size(), 0u);
  backend_->TryUploadNow();
  ASSERT_TRUE(RunUntil([&] { return server_->Uploads().size() == 2; }));
  ASSERT_TRUE(RunUntil([&] { return CountDat("sensorsData") + CountDat("PressureData") == 0; }));
}

// Only the carrier with one byte too many waits. The same size on the local network shows that the
// limit depends on the kind of network.
INSTANTIATE_TEST_SUITE_P(Cases, SizeRuleTest,
                         ::testing::Values(SizeCase{NetworkReachability::ViaCarrierData, 0, true},
                                           SizeCase{NetworkReachability::ViaCarrierData, 1, false},
                                           SizeCase{NetworkReachability::ViaLocalAreaNetwork, 0, true},
                                           SizeCase{NetworkReachability::ViaLocalAreaNetwork, 1, true}));

TEST_F(BackendTest, ExpiredTokenKeepsTheFileLogsInAgainAndPostsItAgain) {
  OVBackend::RegisterFolderForUpload("sensorsData", OVBackend::Endpoint::SENSORS);
  StartAndLogIn();
  // Read before the tokens expire, because the second log-in is expected to carry this old token,
  // unlike the first one, which has none to send.
  const std::string old_token = server_->IssuedTokens().at(0);
  server_->ExpireTokens();
  WriteDat("sensorsData", "late", "late data");
  backend_->TryUploadNow();

  // Nothing asks for a second run here: the refused post leads to the new log-in and the repeat by
  // itself.
  ASSERT_TRUE(RunUntil([&] { return UploadsWithData("sensors", "late data") == 1; }));
  ASSERT_TRUE(RunUntil([&] { return CountDat("sensorsData") == 0; }));
  EXPECT_EQ(PostsWithData("sensors", "late data"), 2);  // refused once, then taken
  auto logins = server_->Requests("login");
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[1].authorization, "Bearer " + old_token);
  ASSERT_EQ(server_->IssuedTokens().size(), 2u);
  EXPECT_EQ(server_->Uploads("sensors").back().authorization, "Bearer " + server_->IssuedTokens()[1]);
  // The refusal is logged once, and the repeat adds no further error.
  EXPECT_EQ(log_.Count("Upload error."), 1);
  EXPECT_TRUE(backend_->IsLoggedIn());
}

TEST_F(BackendTest, TooLargeFileIsDroppedAndTheOthersGo) {
  OVBackend::RegisterFolderForUpload("sensorsData", OVBackend::Endpoint::SENSORS);
  // The 5000-byte file cannot fit, while the small one fits together with its other form fields.
  server_->SetMaxBodyBytes(2000);
  WriteDat("sensorsData", "big", std::string(5000, 'x'));
  WriteDat("sensorsData", "small", "small");
  MakeBackend();
  // Both files must go, though only one was accepted: keeping a file the server can never take
  // would make every later run fail on it.
  ASSERT_TRUE(RunUntil([&] { return CountDat("sensorsData") == 0; }));
  EXPECT_EQ(UploadsWithData("sensors", "small"), 1);
  EXPECT_EQ(server_->Uploads().size(), 1u);
  EXPECT_EQ(log_.Count("Request too large."), 1);
}

TEST_F(BackendTest, OtherErrorKeepsEveryFileAndStopsTheRun) {
  OVBackend::RegisterFolderForUpload("sensorsData", OVBackend::Endpoint::SENSORS);
  StartAndLogIn();
  // Only the first post fails, so a run that wrongly went on to the second file would succeed with
  // it and show up in the counts below.
  server_->SetFault("sensors", sim::Fault::ServerError, 1);
  WriteDat("sensorsData", "one", "one");
  WriteDat("sensorsData", "two", "two");
  backend_->TryUploadNow();
  ASSERT_TRUE(RunUntil([&] { return log_.Count("Upload task failed.") == 1; }));
  RunFrames(20);
  // Directory order is not fixed, so the checks use counts and do not say which file was tried.
  EXPECT_EQ(server_->Requests("sensors").size(), 1u);  // the run ended at the first failure
  EXPECT_EQ(server_->Uploads().size(), 0u);
  EXPECT_EQ(CountDat("sensorsData"), 2);
  EXPECT_TRUE(log_.Contains("500"));

  // Both files are still there, and this run takes the failed one as well as the one never tried.
  backend_->TryUploadNow();
  ASSERT_TRUE(RunUntil([&] { return server_->Uploads().size() == 2; }));
  ASSERT_TRUE(RunUntil([&] { return CountDat("sensorsData") == 0; }));
}

TEST_F(BackendTest, EmptyFileIsDeletedWithoutARequest) {
  OVBackend::RegisterFolderForUpload("sensorsData", OVBackend::Endpoint::SENSORS);
  WriteDat("sensorsData", "empty", "");
  WriteDat("sensorsData", "full", "full");
  MakeBackend();
  ASSERT_TRUE(RunUntil([&] { return CountDat("sensorsData") == 0; }));
  // Only the full file was posted; the empty one left the disk without reaching the server.
  EXPECT_EQ(server_->Requests("sensors").size(), 1u);
  EXPECT_EQ(UploadsWithData("sensors", "full"), 1);
}

TEST_F(BackendTest, HangingUploadIsGivenUpAfterTwentySecondsAndPostedAgain) {
  OVBackend::RegisterFolderForUpload("sensorsData", OVBackend::Endpoint::SENSORS);
  StartAndLogIn();
  server_->SetFault("sensors", sim::Fault::Hang, 1);
  WriteDat("sensorsData", "slow", "slow");
  backend_->TryUploadNow();
  // The post must be held by the server before the clock moves, so that the whole advance counts
  // against it.
  ASSERT_TRUE(RunUntil([&] { return server_->HeldNow() == 1; }));

  // At 19.9 seconds the upload must still be waiting. The frames give the client the chance to
  // give up too early.
  clock_->Advance(std::chrono::milliseconds(19900));
  RunFrames(10);
  EXPECT_EQ(log_.Count("Exiting upload task, upload taking too long."), 0);
  EXPECT_EQ(server_->Requests("sensors").size(), 1u);

  // Now 20.1 seconds in total, past the limit. The file is posted again without another
  // TryUploadNow.
  clock_->Advance(std::chrono::milliseconds(200));
  ASSERT_TRUE(RunUntil([&] { return UploadsWithData("sensors", "slow") == 1; }));
  ASSERT_TRUE(RunUntil([&] { return CountDat("sensorsData") == 0; }));
  EXPECT_EQ(log_.Count("Exiting upload task, upload taking too long."), 1);
  // The abandoned post and its repeat.
  EXPECT_EQ(server_->Requests("sensors").size(), 2u);
}

TEST_F(BackendTest, StoppedTaskLeavesTheFileForTheNextTask) {
  OVBackend::RegisterFolderForUpload("sensorsData", OVBackend::Endpoint::SENSORS);
  StartAndLogIn();
  server_->SetFault("sensors", sim::Fault::Hang, 1);
  WriteDat("sensorsData", "kept", "kept");
  backend_->TryUploadNow();
  ASSERT_TRUE(RunUntil([&] { return server_->HeldNow() == 1; }));
  backend_->Deinitialise();
  // The old task has to be gone before its held request is released, otherwise the late answer
  // would reach a task that still waits for it.
  ASSERT_TRUE(RunUntil([&] { return log_.Count("Exiting upload task, thread aborted.") == 1; }));
  // The stale request's late answer must not count for the new run.
  server_->ReleaseHung();
  // No TryUploadNow is needed after Deinitialise: pumping frames is enough for a new task to start
  // and take the file.
  ASSERT_TRUE(RunUntil([&] { return UploadsWithData("sensors", "kept") == 1; }));
  ASSERT_TRUE(RunUntil([&] { return CountDat("sensorsData") == 0; }));
}

TEST_F(BackendTest, RadioBusyHoldsTheUploadUntilItIsIdle) {
  // Atomic, as the check may be asked from a task's thread while the test changes it.
  std::atomic<bool> busy{true};
  OVBackend::SetRadioBusyCheck([&] { return busy.load(); });
  OVBackend::RegisterFolderForUpload("sensorsData", OVBackend::Endpoint::SENSORS);
  WriteDat("sensorsData", "f", "f");
  MakeBackend();
  ASSERT_TRUE(RunUntil([&] { return log_.Count("Trying to upload.") >= 1; }));
  // Eight steps of 250 ms give two seconds of manual time with a busy radio, and frames after each
  // step let the client act on it.
  for (int i = 0; i < 8; ++i) {
    clock_->Advance(std::chrono::milliseconds(250));
    RunFrames(2);
  }
  EXPECT_EQ(server_->Requests("sensors").size(), 0u);
  busy = false;
  ASSERT_TRUE(RunUntil([&] {
    // The clock moves only until the upload starts. At 250 ms a poll, 80 further polls would add
    // up to twenty seconds and could run the post into its time limit.
    if (log_.Count("Uploading.") == 0) clock_->Advance(std::chrono::milliseconds(250));
    return UploadsWithData("sensors", "f") == 1;
  }));
  EXPECT_EQ(server_->Requests("sensors").size(), 1u);
}

TEST_F(BackendTest, NetworkTestAnswers) {
  // An answer with "Success" anywhere counts; one without it does not.
  MakeBackend();
  ASSERT_TRUE(RunUntil([&] { return backend_->IsLoggedIn(); }));
  // The device still counts as reachable, so only the text of this one answer can turn the network
  // flag off.
  server_->SetFault("networktest", sim::Fault::MalformedBody, 1);
  backend_->TryUploadNow();
  ASSERT_TRUE(RunUntil([&] { return log_.Count(Ondavi::LogLevel::Warn, "Network not available.") == 1; }));
  RunFrames(3);
  EXPECT_FALSE(backend_->NetworkAvailable());
  // The fault is used up, so a single good answer must bring the flag back.
  backend_->TryUploadNow();
  ASSERT_TRUE(RunUntil([&] { return backend_->NetworkAvailable(); }));
}

struct LoginFault {
  sim::Fault fault;
  const char* err;  // part of the logged failure
};

class LoginFailureTest : public BackendTest, public ::testing::WithParamInterface<LoginFault> {};

TEST_P(LoginFailureTest, FailedLoginIsReportedAndALaterOneSucceeds) {
  OVBackend::RegisterFolderForUpload("sensorsData", OVBackend::Endpoint::SENSORS);
  WriteDat("sensorsData", "f", "payload");
  // Given without a count, the fault stays until ClearFaults, so a second log-in fails the same
  // way.
  server_->SetFault("login", GetParam().fault);
  MakeBackend();
  ASSERT_TRUE(RunUntil([&] { return server_->Requests("login").size() >= 1; }));
  // Only a hanging log-in stays open long enough to show that a second request joins it instead of
  // starting another.
  if (GetParam().fault == sim::Fault::Hang) {
    // Both tasks have asked by the time they have ended.
    ASSERT_TRUE(
        RunUntil([&] { return server_->HeldNow() == 1 && platform::TaskDistributor::Running() == 0; }));
    RunFrames(3);
    EXPECT_EQ(server_->Requests("login").size(), 1u);  // no second log-in while one runs
    // Past the log-in's time limit, which runs on the manual clock; without this step the wait
    // below would never end.
    clock_->Advance(std::chrono::seconds(21));
  }
  // Both tasks asked for a log-in; each failure is reported, none is retried by itself.
  ASSERT_TRUE(RunUntil(
      [&] { return log_.Count("Login failed.") >= 1 && platform::TaskDistributor::Running() == 0; }));
  EXPECT_TRUE(log_.Contains(GetParam().err));
  RunFrames(10);
  // Taken after ten quiet frames, so a log-in that retried by itself would have had time to show.
  const auto attempts = server_->Requests("login").size();
  // One attempt if the second task asked while the first log-in was still running, two if that one
  // had already failed.
  EXPECT_LE(attempts, 2u);
  EXPECT_EQ(static_cast<std::size_t>(log_.Count("Login failed.")), attempts);
  EXPECT_FALSE(backend_->IsLoggedIn());
  // A failed log-in must not cost the file; the later run uploads it.
  EXPECT_EQ(CountDat("sensorsData"), 1);

  server_->ClearFaults();
  backend_->TryUploadNow();
  ASSERT_TRUE(RunUntil([&] { return UploadsWithData("sensors", "payload") == 1; }));
  EXPECT_TRUE(backend_->IsLoggedIn());
  ASSERT_TRUE(RunUntil([&] { return CountDat("sensorsData") == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginFailureTest,
                         ::testing::Values(LoginFault{sim::Fault::MalformedBody, "not a JSON object"},
                                           LoginFault{sim::Fault::ServerError, "500"},
                                           LoginFault{sim::Fault::Hang, "Login timed out."}));

TEST_F(BackendTest, DisabledUploadsNeverLogIn) {
  // Set before the client exists, so it also covers the start-up run.
  Ondavi::OVSettings::DisableBackendUpload = true;
  OVBackend::RegisterFolderForUpload("sensorsData", OVBackend::Endpoint::SENSORS);
  WriteDat("sensorsData", "f", "f");
  MakeBackend();
  backend_->TryUploadNow();
  RunFrames(20);
  EXPECT_FALSE(backend_->IsLoggedIn());
  // Not even the network test goes out, neither at start-up nor for the explicit request.
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_EQ(CountDat("sensorsData"), 1);
}

}  // namespace
}  // namespace backendtest
