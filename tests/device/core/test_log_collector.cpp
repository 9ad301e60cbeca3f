/*
 * Drives OVLogCollector through whole sessions and reads back the JSON lines it leaves on disk.
 * Log calls fill a buffer, a background writer moves the buffer to the session's .tmp file, and
 * that file becomes a .dat when it is split or the session ends. The writer sleeps on the test
 * clock, so the tests wait until it is asleep and then call LogInsertTask to run a pass at a known
 * moment. The last test checks the upload registry alone, without the fixture.
 */
#include <nlohmann/json.hpp>
#include <regex>

#include "core_test_env.h"
#include "platform/engine/application.h"

using namespace Ondavi;

namespace {

using Json = nlohmann::ordered_json;

class LogCollectorTest : public coretest::CoreEnv {
 protected:
  // Fixed product and device values make the file header predictable.
  void SetUp() override {
    CoreEnv::SetUp();
    platform::engine::Application::SetProductName("VELLORA");
    platform::engine::SystemInfo::SetDeviceModel("Pixel Test");
    platform::engine::SystemInfo::SetOperatingSystem("Android OS 13");
  }
  // The application and device values are process-wide, so they go back to their defaults for
  // later tests, once the base teardown is done.
  void TearDown() override {
    CoreEnv::TearDown();
    platform::engine::Application::ResetToDefaults();
    platform::engine::SystemInfo::ResetToDefaults();
  }

  // Starts a session and waits until the writer sleeps after its first pass, so the test
  // decides when the next pass runs.
  void StartSession() {
    OVLogCollector::Initialise();
    OVLogCollector::Enable();
    ASSERT_TRUE(OVLogCollector::IsEnabled());
    WaitForWriterToSleep();
  }
  void WaitForWriterToSleep() {
    // A waiter on the test clock is the sign that the writer is asleep. It runs on its own thread,
    // so the condition is polled instead of checked once.
    ASSERT_TRUE(testing_support::Eventually([&] { return clock_->Waiters() > 0; }));
  }

  // Demands a line feed after the last line too, so a line that was written only in part is
  // reported.
  static std::vector<Json> Lines(const std::string& path) {
    std::vector<Json> out;
    std::string text = ReadFile(path);
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      EXPECT_NE(end, std::string::npos) << "line without a line feed";
      // Without this break the next start would be npos + 1, which wraps to 0, and the loop would
      // begin again at the top of the text.
      if (end == std::string::npos) break;
      out.push_back(Json::parse(text.substr(start, end - start)));
      start = end + 1;
    }
    return out;
  }
  // Gives full paths. An ending of .tmp means a file still being written, .dat a finished one.
  std::vector<std::string> Logs(const std::string& ext) const {
    std::vector<std::string> out;
    for (auto& f : FilesIn("Logs"))
      if (f.ends_with(ext)) out.push_back(Path("Logs/" + f));
    return out;
  }
  // A line without a message yields an empty string, which keeps the positions equal to those in
  // lines; tests use an index from one in the other.
  static std::vector<std::string> Messages(const std::vector<Json>& lines) {
    std::vector<std::string> out;
    for (auto& l : lines) out.push_back(l.value("Message", ""));
    return out;
  }

  Logger log_{"Ondavi.CollectorProbe"};
};

TEST_F(LogCollectorTest, SessionFileStartsWithTheHeaderAndHoldsGoldenLines) {
  // Both ids are set before the session starts, because the header that carries them is the first
  // line written.
  OVCore::AppID = "app-7";
  OVCore::SetAccountID("user-1");
  StartSession();
  ASSERT_EQ(Logs(".tmp").size(), 1u);
  std::string file = Logs(".tmp")[0];
  EXPECT_TRUE(std::filesystem::path(file).filename().string().starts_with("OVCoreLog_"));
  EXPECT_EQ(std::filesystem::path(file).filename().string().find(':'), std::string::npos);

  int rssi = -60;
  // OV_CTX stores the variable under its own name, which is why Context later reads {"rssi":-60}.
  log_.Info(OV_CTX(rssi), "Device {0} found.", "OV1");
  log_.Trace("Never in a file.");
  std::runtime_error failure("boom");
  log_.Error(failure, "Write failed.");
  OVLogCollector::LogInsertTask();

  auto lines = Lines(file);
  ASSERT_GE(lines.size(), 3u);
  // The header: Info with the seven members in order.
  const Json& header = lines[0];
  EXPECT_EQ(header["Message"], "Creating new log file.");
  EXPECT_EQ(header["Level"], "Info");
  EXPECT_EQ(header["Callsite"], "OVLogCollector.CreateNewLogFile");
  // Context is a string that itself holds JSON, not a nested object, so it is parsed a second
  // time.
  auto ctx = Json::parse(header["Context"].get<std::string>());
  // The order can be compared because ordered_json keeps members as they stand in the file; the
  // plain json type would sort them.
  std::vector<std::string> keys;
  for (auto& [k, v] : ctx.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"App", "AppID", "AppVersion", "OVCoreVersion", "DeviceModel",
                                            "OS", "AccountID"}));
  EXPECT_EQ(ctx["App"], "VELLORA");
  EXPECT_EQ(ctx["AppID"], "app-7");
  EXPECT_EQ(ctx["DeviceModel"], "Pixel Test");
  EXPECT_EQ(ctx["OS"], "Android OS 13");
  EXPECT_EQ(ctx["AccountID"], "user-1");

  static const std::regex hex32("[0-9a-f]{32}");
  // Asks for seven fraction digits and an offset with a colon, as in
  // 2026-01-01T10:20:30.1234567+01:00.
  static const std::regex stamp(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{7}[+-]\d{2}:\d{2})");
  std::string session = OVLogCollector::SessionID();
  EXPECT_TRUE(std::regex_match(session, hex32));
  for (auto& l : lines) {
    EXPECT_EQ(l["SessionID"], session);
    EXPECT_TRUE(std::regex_match(l["Timestamp"].get<std::string>(), stamp));
  }

  auto messages = Messages(lines);
  auto found = std::find(messages.begin(), messages.end(), "Device OV1 found.");
  ASSERT_NE(found, messages.end());
  const Json& info = lines[found - messages.begin()];
  std::vector<std::string> members;
  for (auto& [k, v] : info.items()) members.push_back(k);
  EXPECT_EQ(members, (std::vector<std::string>{"Timestamp", "Level", "Callsite", "Message", "SessionID",
                                               "Context", "CallStack"}));
  EXPECT_EQ(info["Context"], "{\"rssi\":-60}");
  // googletest builds the class name from the test name, so the test name turns up in the callsite
  // of a call made here.
  EXPECT_NE(info["Callsite"].get<std::string>().find("SessionFileStartsWithTheHeaderAndHoldsGoldenLines"),
            std::string::npos);

  const Json& error = lines.back();
  EXPECT_EQ(error["Message"], "Write failed.");
  // The call had no OV_CTX, and the member is then left out altogether instead of being written
  // empty.
  EXPECT_FALSE(error.contains("Context"));
  EXPECT_EQ(error["Exception"], "std.runtime_error: boom");
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Never in a file."), 0);

  // The log folder registers itself with endpoint 0 and stays pending, as no handler has been set.
  EXPECT_EQ(OVUploadRegistry::Pending().at(0), (std::pair<std::string, int>{"Logs", 0}));
}

TEST_F(LogCollectorTest, ABurstAboveTheBufferKeepsTheLast50) {
  StartSession();
  OVLogCollector::LogInsertTask();  // header and start-up lines out of the way
  std::string file = Logs(".tmp")[0];
  auto before = Lines(file).size();
  for (int i = 0; i < 51; ++i) log_.Debug("Line {0}.", i);
  OVLogCollector::LogInsertTask();
  auto lines = Lines(file);
  ASSERT_EQ(lines.size(), before + 50);
  EXPECT_EQ(lines[before]["Message"], "Line 1.");
  EXPECT_EQ(lines.back()["Message"], "Line 50.");
}

TEST_F(LogCollectorTest, SplitKeepsTheSessionAndNeverDropsTheNewHeader) {
  StartSession();
  OVLogCollector::LogInsertTask();
  std::string session = OVLogCollector::SessionID();
  std::string first = Logs(".tmp")[0];
  // Sets the limit 100 bytes above the present size. Fifty filler lines go well beyond that, so
  // the next pass has to split the file.
  OVLogCollector::MaxLogSize.store(static_cast<int>(ReadFile(first).size()) + 100);
  // A full buffer: the header of the new file must still arrive.
  for (int i = 0; i < 50; ++i) log_.Debug("Filler {0}.", i);
  OVLogCollector::LogInsertTask();

  // Splitting keeps the file's name and changes only the extension.
  std::string finished = std::filesystem::path(first).replace_extension(".dat").string();
  ASSERT_EQ(Logs(".dat"), std::vector<std::string>{finished});
  auto old_lines = Lines(finished);
  ASSERT_GE(old_lines.size(), 2u);
  EXPECT_EQ(old_lines.back()["Message"], "Splitting log file.");
  auto split_ctx = Json::parse(old_lines.back()["Context"].get<std::string>());
  // The split line records the measured length and the limit; it comes after the last filler, so
  // no buffered line is lost to the split.
  EXPECT_GT(split_ctx["length"].get<int>(), split_ctx["MaxLogSize"].get<int>());
  EXPECT_EQ(old_lines[old_lines.size() - 2]["Message"], "Filler 49.");

  log_.Debug("After split.");
  OVLogCollector::LogInsertTask();
  ASSERT_EQ(Logs(".tmp").size(), 1u);
  auto fresh = Lines(Logs(".tmp")[0]);
  ASSERT_GE(fresh.size(), 2u);
  EXPECT_EQ(fresh.front()["Message"], "Creating new log file.");
  EXPECT_EQ(fresh.back()["Message"], "After split.");
  // A split changes the file but not the session, so the id stays the same, unlike after a change
  // of account.
  for (auto& l : fresh) EXPECT_EQ(l["SessionID"], session);
}

// A new account id ends the running session and opens another with its own file and id. The old
// file gets both the notice of the change and the closing line.
TEST_F(LogCollectorTest, ChangedAccountIdClosesTheFileAndStartsANewSession) {
  OVCore::SetAccountID("first");
  StartSession();
  std::string session = OVLogCollector::SessionID();
  log_.Info("Before.");
  OVCore::SetAccountID("mail@example.com");
  // The new session makes a first pass of its own, which has to be over before the next one is run
  // by hand.
  WaitForWriterToSleep();
  OVLogCollector::LogInsertTask();

  auto closed = Logs(".dat");
  ASSERT_EQ(closed.size(), 1u);
  auto old_lines = Lines(closed[0]);
  auto old_messages = Messages(old_lines);
  EXPECT_EQ(old_messages.back(), "Logging disabled.");
  EXPECT_NE(std::find(old_messages.begin(), old_messages.end(), "AccountID changed."), old_messages.end());

  auto open = Logs(".tmp");
  ASSERT_EQ(open.size(), 1u);
  auto lines = Lines(open[0]);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0]["Message"], "Creating new log file.");
  EXPECT_EQ(Json::parse(lines[0]["Context"].get<std::string>())["AccountID"], "");  // no e-mail in the header
  EXPECT_NE(lines[0]["SessionID"], session);
  EXPECT_NE(OVLogCollector::SessionID(), session);

  coretest::LogRecorder rec;
  // Setting the same account again is logged as a call but not as a change.
  OVCore::SetAccountID("mail@example.com");
  EXPECT_EQ(rec.Count("Setting AccountID."), 1);
  EXPECT_EQ(rec.Count("AccountID changed."), 0);
}

// A second start must not replace the file or empty the buffer. The buffered line is looked up in
// the .dat file, because Disable writes out the rest and finishes the file.
TEST_F(LogCollectorTest, RepeatedInitialiseKeepsTheRunningSession) {
  StartSession();
  std::string file = Logs(".tmp")[0];
  log_.Info("Buffered before the second start.");
  OVLogCollector::Initialise();
  OVLogCollector::Enable();  // only "Logging already enabled."
  EXPECT_EQ(Logs(".tmp"), std::vector<std::string>{file});
  OVLogCollector::Disable();
  auto messages = Messages(Lines(Logs(".dat").at(0)));
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Buffered before the second start."), messages.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Logging already enabled."), messages.end());
  EXPECT_TRUE(Logs(".tmp").empty());
  // The session id is empty while no session runs.
  EXPECT_EQ(OVLogCollector::SessionID(), "");
}

// A line logged while collection is off is dropped at once and does not wait for the next session.
// That differs from a failed write, after which lines stay buffered.
TEST_F(LogCollectorTest, DisabledLoggingDropsFileLines) {
  StartSession();
  OVLogCollector::Disable();
  log_.Info("While disabled.");
  EXPECT_EQ(OVLogCollector::BufferedLines(), 0u);
  OVLogCollector::Enable();
  WaitForWriterToSleep();
  OVLogCollector::Disable();
  for (auto& f : Logs(".dat")) {
    auto messages = Messages(Lines(f));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "While disabled."), 0);
  }
  // Each pair of Enable and Disable leaves one finished file.
  EXPECT_EQ(Logs(".dat").size(), 2u);
}

// Initialise tries an append before it accepts the folder. With that append failing, the collector
// stays uninitialised, removes its test file and ignores Enable, while the console still gets its
// lines.
TEST_F(LogCollectorTest, FailedWriteTestMeansConsoleOnly) {
  OVLocalStore::SetFaultHook([](OVLocalStore::FileOperation op, const std::string&) {
    return op == OVLocalStore::FileOperation::Append ? EIO : 0;
  });
  coretest::LogRecorder rec;
  OVLogCollector::Initialise();
  EXPECT_FALSE(OVLogCollector::IsInitialised());
  EXPECT_EQ(rec.Count("Logging to file disabled, could not append to a file."), 1);
  EXPECT_TRUE(FilesIn("Logs").empty());
  OVLogCollector::Enable();
  EXPECT_FALSE(OVLogCollector::IsEnabled());
  log_.Info("Console only.");
  auto console = Console();
  EXPECT_TRUE(std::any_of(console.begin(), console.end(),
                          [](const std::string& l) { return l.find("Console only.") != std::string::npos; }));
}

// A failed write ends file logging but keeps the buffered lines, so the next session can still
// write them.
TEST_F(LogCollectorTest, WriteFailureTurnsFileLoggingOffUntilTheNextEnable) {
  StartSession();
  OVLogCollector::LogInsertTask();
  std::string first = Logs(".tmp")[0];
  OVLocalStore::SetFaultHook([](OVLocalStore::FileOperation op, const std::string&) {
    return op == OVLocalStore::FileOperation::Append ? ENOSPC : 0;
  });
  log_.Info("Kept in the buffer.");
  OVLogCollector::LogInsertTask();
  EXPECT_FALSE(OVLogCollector::IsEnabled());
  EXPECT_GE(OVLogCollector::BufferedLines(), 1u);
  auto console = Console();
  EXPECT_NE(
      std::find(console.begin(), console.end(), "Error during log writing, turning off logging to file."),
      console.end());
  // The hook has to go before Enable, or the first append of the new session would fail in the
  // same way.
  OVLocalStore::SetFaultHook({});
  OVLogCollector::Enable();
  WaitForWriterToSleep();
  // The file of the failed session is finished for upload, the kept lines go to the new one.
  EXPECT_EQ(Logs(".dat"),
            std::vector<std::string>{std::filesystem::path(first).replace_extension(".dat").string()});
  OVLogCollector::LogInsertTask();
  auto messages = Messages(Lines(Logs(".tmp").at(0)));
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Kept in the buffer."), messages.end());
}

// Runs the same start twice with the setting flipped, and the reset in between gives the second
// run a new collector. Trace lines stay off the console even outside production.
TEST_F(LogCollectorTest, ProductionBuildsSendNothingToTheConsole) {
  OVSettings::IsProductionBuild = true;
  StartSession();
  log_.Error("Quiet.");
  EXPECT_TRUE(Console().empty());
  OVLogCollector::ResetForTesting();
  OVSettings::IsProductionBuild = false;
  StartSession();
  log_.Debug("Loud.");
  log_.Trace("Still quiet.");
  auto console = Console();
  ASSERT_FALSE(console.empty());
  // The debug line is the last one although a Trace call followed it, which already shows that
  // Trace printed nothing.
  EXPECT_TRUE(console.back().starts_with("OVCore | [DEBUG] | ")) << console.back();
  for (auto& l : console) EXPECT_EQ(l.find("Still quiet."), std::string::npos);
}

TEST_F(LogCollectorTest, LoggingSwitchedOffLeavesEverythingUnconfigured) {
  OVSettings::LoggingEnabled = false;
  OVLogCollector::Initialise();
  OVLogCollector::Enable();
  // The setting is process-wide, so it goes back as soon as the two calls are done.
  OVSettings::LoggingEnabled = true;
  EXPECT_FALSE(OVLogCollector::IsInitialised());
  EXPECT_TRUE(FilesIn("Logs").empty());
  // Compares the whole console: Initialise and Enable together may print this one line and no
  // more.
  EXPECT_EQ(Console(), std::vector<std::string>{"OVCore logging disabled."});
}

// Folders registered before a handler exists are held and passed on when it is set; later ones go
// to it directly. "Early" is registered twice and arrives with endpoint 3, the first one given.
TEST(UploadRegistry, RegistrationsWaitForTheHandler) {
  OVUploadRegistry::RegisterFolderForUpload("Early", 3);
  OVUploadRegistry::RegisterFolderForUpload("Early", 1);  // the first endpoint stays
  std::vector<std::pair<std::string, int>> got;
  OVUploadRegistry::SetHandler([&](const std::string& p, int e) { got.emplace_back(p, e); });
  OVUploadRegistry::RegisterFolderForUpload("Late", 2);
  // The handler writes to a local vector and must be removed before the test returns, or a later
  // registration would reach a dead object.
  OVUploadRegistry::SetHandler({});
  // A lower bound, not an exact count: the registry is process-wide, so folders registered
  // elsewhere may be passed on as well.
  ASSERT_GE(got.size(), 2u);
  EXPECT_NE(std::find(got.begin(), got.end(), std::pair<std::string, int>{"Early", 3}), got.end());
  EXPECT_EQ(got.back(), (std::pair<std::string, int>{"Late", 2}));
  EXPECT_TRUE(OVUploadRegistry::Pending().empty());
}

}  // namespace
