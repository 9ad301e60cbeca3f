/*
 * Each fake answers from public fields and writes back into those same fields, so what a test
 * plants is what the shell reads, and what the shell sets is what the test finds. Calls worth
 * checking are kept in call order: the play-time calls as text, the scene requests by name, the
 * backend requests as text and the password-reset answers as values. The lists are not cleared by
 * the fakes, so a test that reuses one object also sees the earlier entries.
 */
#pragma once
// Scriptable fakes of the shell's seams, for tests of any room: set their fields, install
// them, read back what was called.
//
//   auto chronos = std::make_shared<app::FakeChronos>();
//   chronos->play = 180;
//   app::GameSeams seams;
//   seams.chronos = chronos;
//   app::InstallGameSeams(seams);
//   ...
//   app::InstallGameSeams({});   // back to the stand-ins

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/seam_account.h"
#include "app/shell/seam_games.h"
#include "app/shell/seam_screens.h"
#include "platform/engine/engine.h"

namespace app {

// Keeps no lower limit and stores nothing outside the object, unlike ChronosStandIn:
// Relativify(60) here makes playTime() return 60.
class FakeChronos : public IChronosSeam {
 public:
  int play = 120;
  int sides = 30;
  float factor = 1.0f;
  std::vector<std::string> calls;
  // Reading the play time is logged too, so an expected call list must include these reads;
  // sidesTime() and relativityMultiplier() leave no entry.
  int playTime() override {
    calls.push_back("playTime");
    return play;
  }
  // Derives all three values from one number: 180 gives play 180, sides 45 and factor 1.5. The
  // division by 4 drops the remainder, so 90 gives sides 22 and factor 0.75.
  void Relativify(int newTime) override {
    calls.push_back("Relativify(" + std::to_string(newTime) + ")");
    play = newTime;
    sides = newTime / 4;
    factor = newTime / 120.0f;
  }
  // Ends at zero in all three values, not at the starting 120, 30 and 1; the call list is kept.
  void Reset() override {
    calls.push_back("Reset");
    play = sides = 0;
    factor = 0;
  }
  int sidesTime() override { return sides; }
  float relativityMultiplier() override { return factor; }
};

class FakeGameData : public IGameDataSeam {
 public:
  // Independent of `active`: clearing this flag does not empty the profile or the game total.
  bool hasInstance = true;
  std::optional<BrusherProfileView> active;
  int totalGames = 0;
  bool HasInstance() override { return hasInstance; }
  std::optional<BrusherProfileView> GetActiveProfile() override { return active; }
  int GetTotalGamesForAllProfiles() override { return totalGames; }
};

class FakeGameSystem : public IGameSystemSeam {
 public:
  std::vector<std::string> requestedScenes;
  // When set, the request also loads the scene (else it is only recorded).
  bool loadScenes = false;
  bool hasTimeScript = false;
  // Seen through FrameTime() only while hasTimeScript is true; 0.5 set here without the flag still
  // reads as 0.
  float frameTime = 0;
  platform::engine::Coroutine ChangeGameSceneCoroutine(std::string nextSceneName) override {
    requestedScenes.push_back(nextSceneName);
    if (loadScenes) platform::engine::SceneManager::LoadScene(nextSceneName);
    co_return;
  }
  std::string LevelSceneName() override { return "Level Scene"; }
  bool HasTimeScript() override { return hasTimeScript; }
  float FrameTime() override { return hasTimeScript ? frameTime : 0.0f; }
};

class FakeAccount : public IAccountSeam {
 public:
  bool hasInstance = false;
  bool p3 = false;
  int destroyed = 0;
  std::string placeholder = "123456789";
  std::vector<std::string> ids;
  int published = 0;
  bool HasInstance() override { return hasInstance; }
  // Only the flag falls; the ids and the popup values stay, so a test can still read them after a
  // log-out.
  void DestroyInstance() override {
    ++destroyed;
    hasInstance = false;
  }
  bool hasP3Brush() override { return p3; }
  std::string placeholderOVID() override { return placeholder; }
  std::vector<std::string> ondaviID() override { return ids; }
  // Counts each call, even one with an unchanged list. A test that fills `ids` directly leaves
  // `published` alone.
  void SetOndaviID(std::vector<std::string> v) override {
    ids = std::move(v);
    ++published;
  }

  // The popups' account values, and the backend requests written down.
  std::vector<std::string> viewedNews;
  bool rated = false;
  bool viewedRate = false;
  DateTime reminderDate, lastReminderView;
  int overdueCount = 0;
  int defaultBrushMode = 0;
  std::string userId, fcmToken;
  std::vector<std::string> requests;
  std::vector<std::string> viewedNewsIDs() override { return viewedNews; }
  // Pads to at least four digits: 7 becomes "0007", while 12345 keeps its five. Any int fits the
  // buffer with its sign and terminator. The same item logged twice appears twice.
  void LogViewedNewsItem(int newsID) override {
    char id[16];
    std::snprintf(id, sizeof id, "%04d", newsID);
    viewedNews.emplace_back(id);
  }
  bool ratedApp() override { return rated; }
  void SetRatedApp(bool v) override { rated = v; }
  int rateViewCount = 0;
  DateTime rateViewDate;
  int rateAppViewCount() override { return rateViewCount; }
  void SetRateAppViewCount(int v) override { rateViewCount = v; }
  void SetRateAppViewDate(const DateTime& v) override { rateViewDate = v; }
  bool viewedRateAppPopup() override { return viewedRate; }
  void SetViewedRateAppPopup(bool v) override { viewedRate = v; }
  DateTime currentReminderDate() override { return reminderDate; }
  DateTime lastReminderViewDate() override { return lastReminderView; }
  void SetLastReminderViewDate(const DateTime& v) override { lastReminderView = v; }
  int overdueReminderViewCount() override { return overdueCount; }
  void SetOverdueReminderViewCount(int v) override { overdueCount = v; }
  void SetDefaultBrushMode(int mode) override { defaultBrushMode = mode; }
  std::string user_id() override { return userId; }
  std::string fcmDeviceToken() override { return fcmToken; }
  // Only writes the request down; rFunction is not called on rObj, so a test that needs the answer
  // must deliver it itself. A null object is written as "null", as in "UpdateTargetDuration(u1,
  // null, OnDone)".
  void UpdateTargetDuration(const std::string& user, platform::engine::GameObject* rObj,
                            const std::string& rFunction) override {
    requests.push_back("UpdateTargetDuration(" + user + ", " + (rObj ? rObj->Name() : "null") + ", " + rFunction +
                       ")");
  }
  void UpdateBrushingTimer(platform::engine::GameObject* rObj, const std::string& rFunction,
                           int targetSeconds) override {
    requests.push_back("UpdateBrushingTimer(" + std::string(rObj ? rObj->Name() : "null") + ", " + rFunction + ", " +
                       std::to_string(targetSeconds) + ")");
  }
};

class FakeSettingsMenu : public ISettingsMenuSeam {
 public:
  std::vector<platform::engine::Value> results;
  void Account_PasswordResetResult(const platform::engine::Value& result) override {
    results.push_back(result);
  }
};

}  // namespace app
