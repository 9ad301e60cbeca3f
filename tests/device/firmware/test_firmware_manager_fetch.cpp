/*
 * Tests the store's fetch task with a fake backend and radio and a clock that the test moves by
 * hand. A test writes the seen and stored lists, makes a store and starts the fetch. The task then
 * checks the log-in and the radio through the fake, which keeps each request until the test calls
 * its callback. Clock waiters tell the test that the task is parked, so time moves and answers
 * arrive at known points.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "firmware_manager_fixture.h"

namespace Ondavi::fwtest {
namespace {

using namespace std::chrono_literals;

// The backend client and the radio as the fetch task sees them; the test answers requests.
class FakeFetch {
 public:
  struct Request {
    std::string hw, sw, fw;
    OVFirmwareManager::DownloadCallback callback;
  };

  // The test changes these two while the fetch task reads them from its own thread, hence the
  // atomics.
  std::atomic<bool> loggedIn{true};
  std::atomic<BLEInterfaceState> state{BLEInterfaceState::Initialised};

  // The lambdas keep a bare pointer to this fake, so it must outlive every fetch that uses them.
  // Tests that call NewFake again do so only after the previous task has ended.
  OVFirmwareManager::FetchEnvironment Env() {
    OVFirmwareManager::FetchEnvironment env;
    env.IsLoggedIn = [this] { return loggedIn.load(); };
    env.InterfaceState = [this] { return state.load(); };
    env.TryFirmwareDownload = [this](const std::string& hw, const std::string& sw, const std::string& fw,
                                     OVFirmwareManager::DownloadCallback cb) {
      std::lock_guard g(m_);
      // The request is only kept, so the call returns at once and the task goes on to wait for an
      // answer that the test gives later, or not at all.
      requests_.push_back({hw, sw, fw, std::move(cb)});
    };
    return env;
  }
  std::size_t Count() const {
    std::lock_guard g(m_);
    return requests_.size();
  }
  // Returns a copy, so the callback runs without the lock held and stays usable when a later
  // request makes the vector grow. An index with no request throws.
  Request At(std::size_t i) const {
    std::lock_guard g(m_);
    return requests_.at(i);
  }
  std::vector<std::string> Sent() const {
    std::lock_guard g(m_);
    std::vector<std::string> out;
    for (const auto& r : requests_) out.push_back(r.hw + "|" + r.sw + "|" + r.fw);
    return out;
  }

 private:
  mutable std::mutex m_;
  std::vector<Request> requests_;
};

class FirmwareFetchTest : public FirmwareStoreTest {
 protected:
  OVFirmwareManager& MakeFetchingStore() {
    OVFirmwareManager::Options options;
    options.fetchEnvironment = [this] { return fake_->Env(); };
    return MakeStore(std::move(options));
  }
  // Lets the fetch task reach its next wait, then moves the clock on.
  void Step(platform::Clock::Duration d = 100ms) {
    // A failed assertion here leaves only Step, not the calling test, which then goes on with the
    // clock unmoved.
    ASSERT_TRUE(testing_support::Eventually([&] { return clock_->Waiters() > 0; }));
    clock_->Advance(d);
  }
  bool WaitForRequests(std::size_t n) {
    // Waits for the task to be parked as well as for the count, so a following Advance falls
    // within its answer wait. The second count makes the match exact: with n = 1, two requests
    // sent give false.
    return testing_support::Eventually([&] { return fake_->Count() >= n && clock_->Waiters() > 0; }) &&
           fake_->Count() == n;
  }
  // The handle is taken once, so a fetch started later is not watched. An invalid handle counts as
  // ended.
  bool TaskEnds(OVFirmwareManager& store) {
    const platform::TaskHandle task = store.FetchTask();
    return testing_support::Eventually([&] { return !task.IsValid() || task.HasEnded(); });
  }

  // A fresh fake for each store (the fetch environment is taken when a fetch starts).
  void NewFake() { fake_ = std::make_unique<FakeFetch>(); }

  std::unique_ptr<FakeFetch> fake_ = std::make_unique<FakeFetch>();
};

TEST_F(FirmwareFetchTest, NothingSeenStartsNoTask) {
  OVFirmwareManager& store = MakeFetchingStore();
  ASSERT_TRUE(store.ShouldFetchFirmware());
  // With no seen devices the call still uses up the pending fetch, so a caller that polls
  // ShouldFetchFirmware does not keep asking.
  store.FetchFirmwareUpdates();
  EXPECT_FALSE(store.ShouldFetchFirmware());
  EXPECT_FALSE(store.FetchTask().IsValid());
  EXPECT_EQ(log_.Count("Nothing to fetch, haven't seen any devices yet.", LogLevel::Debug), 1);
}

TEST_F(FirmwareFetchTest, WaitsForTheLogInAndAnIdleRadio) {
  WriteSeen("A1,OVAV3100,1.0,1.0.5\n");
  fake_->loggedIn = false;
  fake_->state = BLEInterfaceState::Scanning;
  OVFirmwareManager& store = MakeFetchingStore();
  store.FetchFirmwareUpdates();
  EXPECT_EQ(store.FetchTask().Name(), "FirmwareFetchTask");
  // Five steps of 100 ms give the task repeated chances to go ahead too early. The same is done
  // for each blocked state, and the request count must still be 0 after all of them.
  for (int i = 0; i < 5; ++i) Step();
  fake_->loggedIn = true;
  for (int i = 0; i < 5; ++i) Step();  // logged in, but the radio scans
  fake_->state = BLEInterfaceState::Conecting;
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(fake_->Count(), 0u);
  fake_->state = BLEInterfaceState::Initialised;
  Step();
  ASSERT_TRUE(WaitForRequests(1));
  EXPECT_EQ(log_.Events("Checking for firmware updates.").at(0).context, R"({"hwCount":1})");
  // An empty name with no bytes is the answer for nothing newer. The callback handles it on the
  // calling thread, so the log can be checked right away.
  fake_->At(0).callback("", {});
  EXPECT_EQ(log_.Count("Firmware up to date.", LogLevel::Debug), 1);
  ASSERT_TRUE(TaskEnds(store));
  EXPECT_FALSE(store.ShouldFetchFirmware());  // one complete pass per start
}

TEST_F(FirmwareFetchTest, RequestsOnePairAfterTheOtherWithTheNewestKnownFirmware) {
  WriteSeen(
      "A1,OVAV3100,1.0,1.0.4\n"
      "A2,OVAV3100,1.1,1.0.6\n"
      "B1,OVJV3100,1.0,1.0.7\n"
      "C1,OndaviAdult,9.7.14,3.3.21\n"
      "D1,OV2017,2.5,2.1.0\n");
  // The list says OVAV3 where the devices say OVAV3100. The expected versions hold only if the
  // store matches the two forms.
  WriteList("OVAV3,1.0,1.0.6\nOVAV3,1.1,1.0.6\nOVJV3,1.0,1.0.6\nOV2017,2.5,2.2.0\n");
  Preload("OVAV3", "1.0", "1.0.6");
  Preload("OVAV3", "1.1", "1.0.6");
  Preload("OVJV3", "1.0", "1.0.6");
  // "OV2017~2.5~2.2.0" is listed but its file is gone: the seen version is sent, so that the
  // backend sends the image again.
  const std::vector<std::string> expected = {
      "OVAV3100|1.0|1.0.6",         // seen 1.0.4, stored 1.0.6
      "OVAV3100|1.1|1.0.6",         // seen 1.0.6, stored 1.0.6
      "OVJV3100|1.0|1.0.7",         // seen 1.0.7, stored 1.0.6
      "OndaviAdult|9.7.14|3.3.21",  // nothing stored
      "OV2017|2.5|2.1.0",
  };
  for (bool testFirmware : {false, true}) {
    SCOPED_TRACE(testFirmware ? "test firmware" : "release firmware");
    OVSettings::UseTestFirmware = testFirmware;
    NewFake();
    OVFirmwareManager& store = MakeFetchingStore();
    store.FetchFirmwareUpdates();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_TRUE(WaitForRequests(i + 1));  // the next pair waits for this answer
      fake_->At(i).callback("", {});
    }
    ASSERT_TRUE(TaskEnds(store));
    std::vector<std::string> sent = expected;
    // For test firmware the known version is replaced by 0.0.0, so "OVAV3100|1.0|1.0.6" becomes
    // "OVAV3100|1.0|0.0.0".
    if (testFirmware)
      for (auto& s : sent) s = s.substr(0, s.rfind('|')) + "|0.0.0";
    EXPECT_EQ(fake_->Sent(), sent);
  }
}

TEST_F(FirmwareFetchTest, TimedOutRequestMovesOnAndALateAnswerIsStillStored) {
  WriteSeen("A1,OVAV3100,1.0,1.0.5\nA2,OVAV3100,1.1,1.0.5\n");
  OVFirmwareManager& store = MakeFetchingStore();
  store.FetchFirmwareUpdates();
  ASSERT_TRUE(WaitForRequests(1));
  // The answer wait lasts 30000 ms: after 29999 ms there is still one request, and the last
  // millisecond brings the second.
  clock_->Advance(29999ms);
  EXPECT_TRUE(WaitForRequests(1));
  clock_->Advance(1ms);
  ASSERT_TRUE(WaitForRequests(2));
  EXPECT_EQ(log_.Count("Fetching latest firmware timed out.", LogLevel::Debug), 1);
  fake_->At(1).callback("", {});
  ASSERT_TRUE(TaskEnds(store));

  const Bytes image = ValidImage("OVAV3", "1.0", Version(1, 0, 9));
  // The task has already ended, so the callback itself must store the image and update the list
  // before it returns.
  fake_->At(0).callback("OVAV3~1.0~1.0.9", image);
  EXPECT_EQ(log_.Count("Downloaded latest firmware.", LogLevel::Debug), 1);
  EXPECT_EQ(ListText(), "OVAV3,1.0,1.0.9\n");
  EXPECT_EQ(ReadBytes(ImagePath("OVAV3~1.0~1.0.9")), image);
  EXPECT_TRUE(store.RegisterDevice(DeviceInfo("A1", "OVAV3100", "1.0", "1.0.5")));

  // An answer after the store is gone does nothing.
  store_.reset();
  // 1.0.10 is newer than the listed 1.0.9, so an unchanged list shows that the answer was dropped,
  // not that it lost a version comparison.
  fake_->At(0).callback("OVAV3~1.0~1.0.10", ValidImage("OVAV3", "1.0", Version(1, 0, 10)));
  EXPECT_EQ(ListText(), "OVAV3,1.0,1.0.9\n");
}

TEST_F(FirmwareFetchTest, StopReArmsTheFetchAndASupersededTaskDoesNot) {
  WriteSeen("A1,OVAV3100,1.0,1.0.5\n");
  fake_->loggedIn = false;
  OVFirmwareManager& store = MakeFetchingStore();

  // Stopped while it waits for the log-in, then while it waits for an answer.
  store.FetchFirmwareUpdates();
  Step();
  store.Deinitialise();
  EXPECT_FALSE(store.FetchTask().IsValid());
  // Deinitialise lets go of the handle at once, but the task ends in its own time and only then
  // asks for a new fetch, so this has to be polled.
  ASSERT_TRUE(testing_support::Eventually([&] { return store.ShouldFetchFirmware(); }));
  fake_->loggedIn = true;
  store.FetchFirmwareUpdates();
  ASSERT_TRUE(WaitForRequests(1));
  // Taken before the stop, because afterwards the store no longer gives out a valid handle to
  // watch.
  const platform::TaskHandle waiting = store.FetchTask();
  store.Deinitialise();
  ASSERT_TRUE(testing_support::Eventually([&] { return waiting.HasEnded() && store.ShouldFetchFirmware(); }));
  // Two stops must give two messages in total; the sum leaves open which of the two texts each
  // stop logs.
  EXPECT_EQ(log_.Count("Firmware fetch stopped, thread being aborted.") +
                log_.Count("Fetching latest firmware stopped on thread abort."),
            2);

  // The next frame step starts from the beginning; a fetch started over a running one
  // replaces it without asking for yet another start.
  store.FetchFirmwareUpdates();
  ASSERT_TRUE(WaitForRequests(2));
  const platform::TaskHandle replaced = store.FetchTask();
  store.FetchFirmwareUpdates();
  ASSERT_TRUE(testing_support::Eventually([&] { return replaced.HasEnded(); }));
  ASSERT_TRUE(WaitForRequests(3));
  // If the replaced task asked for a new fetch as a stopped one does, the next poll would start
  // another over the one now running.
  EXPECT_FALSE(store.ShouldFetchFirmware());
  // The fake is kept for the whole test, so indexes 0 and 1 belong to the aborted fetches and 2 to
  // the live one.
  fake_->At(2).callback("", {});
  ASSERT_TRUE(TaskEnds(store));
  EXPECT_FALSE(store.ShouldFetchFirmware());
  EXPECT_EQ(fake_->Sent(), std::vector<std::string>(3, "OVAV3100|1.0|1.0.5"));
}

TEST_F(FirmwareFetchTest, CorruptDownloadIsNeverListed) {
  WriteSeen("A1,OVAV3100,1.0,1.0.5\n");
  WriteList("OVAV3,1.0,1.0.7\n");
  Preload("OVAV3", "1.0", "1.0.7");
  const Bytes kept = ReadBytes(ImagePath("OVAV3~1.0~1.0.7"));
  Bytes corrupt = ValidImage("OVAV3", "1.0", Version(1, 0, 9));
  // The name is well formed and 1.0.9 is newer than the stored 1.0.7, so only the missing last
  // byte can get this image refused.
  corrupt.resize(corrupt.size() - 1);

  // A good test-firmware download clears the store, so the second round also shows that a bad
  // image is refused before anything is cleared.
  for (bool testFirmware : {false, true}) {
    SCOPED_TRACE(testFirmware ? "test firmware" : "release firmware");
    OVSettings::UseTestFirmware = testFirmware;
    NewFake();
    log_.Clear();
    OVFirmwareManager& store = MakeFetchingStore();
    store.FetchFirmwareUpdates();
    ASSERT_TRUE(WaitForRequests(1));
    fake_->At(0).callback("OVAV3~1.0~1.0.9", corrupt);
    ASSERT_TRUE(TaskEnds(store));
    EXPECT_EQ(log_.Count("Firmware image refused, it does not parse.", LogLevel::Warn), 1);
    EXPECT_EQ(ListText(), "OVAV3,1.0,1.0.7\n");  // nothing removed either
    EXPECT_FALSE(std::filesystem::exists(ImagePath("OVAV3~1.0~1.0.9")));
    EXPECT_EQ(ReadBytes(ImagePath("OVAV3~1.0~1.0.7")), kept);
  }
}

TEST_F(FirmwareFetchTest, TestFirmwareDownloadReplacesEveryStoredImage) {
  OVSettings::UseTestFirmware = true;
  WriteSeen("A1,OVAV3100,1.0,1.0.5\n");
  WriteList("OVAV3,1.0,1.0.7\nOV2017,2.5,2.2.0\n");
  Preload("OVAV3", "1.0", "1.0.7");
  Preload("OV2017", "2.5", "2.2.0");
  OVFirmwareManager& store = MakeFetchingStore();
  store.FetchFirmwareUpdates();
  ASSERT_TRUE(WaitForRequests(1));
  // 1.0.3 is older than both the stored 1.0.7 and the device's own 1.0.5, yet in test mode it is
  // taken.
  fake_->At(0).callback("OVAV3~1.0~1.0.3", ValidImage("OVAV3", "1.0", Version(1, 0, 3)));
  ASSERT_TRUE(TaskEnds(store));
  // Clearing leaves a "cleared" line at the top of the list, and the new image is entered below
  // it.
  EXPECT_EQ(ListText(), "cleared\nOVAV3,1.0,1.0.3\n");
  EXPECT_FALSE(std::filesystem::exists(ImagePath("OVAV3~1.0~1.0.7")));
  // This model was neither seen nor requested, but its image goes too: the clearing covers the
  // whole store, not just the downloaded pair.
  EXPECT_FALSE(std::filesystem::exists(ImagePath("OV2017~2.5~2.2.0")));
  EXPECT_TRUE(store.GetLocalFirmware("OVAV3100", "1.0").has_value());
}

}  // namespace
}  // namespace Ondavi::fwtest
