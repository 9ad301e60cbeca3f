// `ondavi app`: the app in an edition, headless, with screenshots and a timed script.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>
#include <utility>
#include <variant>
#include <string>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/engine/player_prefs.h"
#include "support/test_support.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

std::vector<std::string> Pngs(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".png") out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

bool IsPng(const std::filesystem::path& file) {
  std::string bytes = testing_support::ReadFile(file);
  return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

// Scene 1 carries the connection screen until the editions' menus exist: its picture once
// the virtual brush is Ready comes last.
TEST(AppCommandTest, FamilyAndGrownUpEditionsWriteTheSplashSceneOneAndTheReadyBrush) {
  for (const char* edition : {"ONDAVIAPP", "GROWNUPAPP"}) {
    testing_support::TempDir shots, data;
    RunResult r = tooltest::Run(
        {"app", "--headless", "--edition", edition, "--screenshot", shots.str(), "--data-dir", data.str(), "--seconds",
         "6"});
    ASSERT_EQ(r.code, 0) << edition << "\n" << r.out << r.err;
    auto files = Pngs(shots.path());
    ASSERT_EQ(files.size(), 3u) << edition << "\n" << r.out;
    EXPECT_EQ(files[0], "00_Boot_Scene.png");
    EXPECT_EQ(files[1], "01_Start_Scene.png");
    EXPECT_EQ(files[2], "brush_ready.png");
    EXPECT_NE(r.out.find("brush Ready"), std::string::npos) << r.out;
    for (auto& f : files) EXPECT_TRUE(IsPng(shots.path() / f)) << f;
    EXPECT_NE(r.out.find("scene 1 \"Start Scene\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sound on (master volume 1)"), std::string::npos) << r.out;
  }
}

TEST(AppCommandTest, StoredSoundSettingIsAppliedAtStart) {
  testing_support::TempDir data;
  {
    auto prefs = platform::engine::MakeSqlitePrefs((data.path() / "HARBOR" / "prefs.sqlite").string());
    prefs->Set("SoundOn", 0);
    ASSERT_TRUE(prefs->Save());
  }
  RunResult r = tooltest::Run({"app", "--headless", "--edition", "HARBOR", "--data-dir", data.str(), "--seconds", "3"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("sound off (master volume 0)"), std::string::npos) << r.out;
}

TEST(AppCommandTest, FirstStartTakesThePhoneLanguageAndLaterStartsKeepIt) {
  testing_support::TempDir data;
  RunResult r = tooltest::Run({"app", "--headless", "--edition", "MOSAIC", "--data-dir", data.str(), "--seconds",
                               "3", "--phone-language", "Ukrainian"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("texts: shared table"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("language uk (11)"), std::string::npos) << r.out;
  r = tooltest::Run({"app", "--headless", "--edition", "MOSAIC", "--data-dir", data.str(), "--seconds", "3",
                     "--phone-language", "German"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("language uk (11)"), std::string::npos) << r.out;
  r = tooltest::Run({"app", "--headless", "--edition", "MOSAIC", "--phone-language", "Klingon"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("unknown phone language 'Klingon'"), std::string::npos) << r.err;
}

TEST(AppCommandTest, GameRoadFromANewProfileThroughALevelBackToTheMenu) {
  testing_support::TempDir dir, data;
  // Create button, name and age fields, Done, the alert of the unanswered post, the new
  // profile, the first use's manual tip in the menu, Start, "just right" on the first game's
  // recommendation question, and the score page's way back.
  testing_support::WriteFile(dir.path() / "road.txt",
                             "3 tap 310 1440\n"
                             "3.5 tap 540 810\n"
                             "3.7 type Mia\n"
                             "4 tap 540 640\n"
                             "4.2 type 7\n"
                             "5 tap 540 420\n"
                             "6.5 tap 890 1261\n"
                             "7 tap 310 1440\n"
                             "9 tap 540 831\n"
                             "10 tap 540 300\n"
                             "70 screenshot level\n"
                             "149 tap 540 780\n"
                             "151 tap 240 260\n"
                             "153 screenshot rewards\n");
  // A summer day: in the seasonal window the menu would first greet the user.
  RunResult r = tooltest::Run({"app", "--headless", "--edition", "VELLORA", "--date", "2026-06-15", "--email",
                               "parent@example.com",
                               "--brushing", "--script", (dir.path() / "road.txt").string(), "--data-dir",
                               data.str(), "--seconds", "155", "--screenshot", (dir.path() / "shots").string()});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const auto login = r.out.find("scene 2 \"Login Scene\"");
  const auto menu = r.out.find("scene 3 \"Menu Scene\"");
  const auto level = r.out.find("scene 4 \"Level Scene\"");
  const auto back = r.out.find("scene 3 \"Menu Scene\"", level);
  ASSERT_NE(login, std::string::npos) << r.out;
  ASSERT_NE(menu, std::string::npos) << r.out;
  ASSERT_NE(level, std::string::npos) << r.out;
  EXPECT_LT(login, menu);
  EXPECT_LT(menu, level);
  EXPECT_NE(back, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("type Mia"), std::string::npos);
  // A picture of each screen: the scenes as they arrive, the level in play and the rewards page
  // the menu opens after the game.
  for (const char* shot : {"02_Login_Scene.png", "03_Menu_Scene.png", "04_Level_Scene.png", "level.png", "rewards.png"})
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "shots" / shot)) << shot;
}

TEST(AppCommandTest, ScriptStepsAndRefusals) {
  testing_support::TempDir shots, data;
  testing_support::WriteFile(shots.path() / "steps.txt",
                             "# a tap, a picture and the back key (which quits on the profile screen)\n"
                             "2.5 tap 540 960\n"
                             "2.8 screenshot later\n"
                             "3 back\n");
  RunResult r = tooltest::Run({"app", "--headless", "--edition", "VELLORA", "--script",
                               (shots.path() / "steps.txt").string(), "--screenshot", shots.str(),
                               "--data-dir", data.str()});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("tap 540 960"), std::string::npos);
  EXPECT_NE(r.out.find("back"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(shots.path() / "later.png"));
  EXPECT_NE(r.out.find("3.02 s  end"), std::string::npos) << r.out;

  testing_support::WriteFile(shots.path() / "bad.txt", "1 tap 10\n");
  r = tooltest::Run({"app", "--edition", "VELLORA", "--script", (shots.path() / "bad.txt").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("script line 1"), std::string::npos) << r.err;
  testing_support::WriteFile(shots.path() / "bad.txt", "1 type  \n");
  r = tooltest::Run({"app", "--edition", "VELLORA", "--script", (shots.path() / "bad.txt").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("type takes the text"), std::string::npos) << r.err;
  testing_support::WriteFile(shots.path() / "bad.txt", "1 screenshot ../escape\n");
  r = tooltest::Run({"app", "--edition", "VELLORA", "--script", (shots.path() / "bad.txt").string()});
  EXPECT_EQ(r.code, 1);

  r = tooltest::Run({"app", "--edition", "vellora"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("unknown edition"), std::string::npos) << r.err;
  r = tooltest::Run({"app", "--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("SECONDS tap X Y"), std::string::npos);
}

int Mode(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Each edition keeps its own private folder below the data folder; a second run on the same
// folder meets a returning user. The summary comes as one JSON object with --json, the
// progress on stderr, and the headless run's pictures go into the data folder's "screens".
TEST(AppCommandTest, DataFolderPerEditionReturningUserAndJsonSummary) {
  testing_support::TempDir data;
  auto summary = [&](const std::string& edition) {
    RunResult r = tooltest::Run({"app", "--headless", "--edition", edition, "--data-dir", data.str(), "--seconds",
                                 "3", "--json"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("scene 1 \"Start Scene\""), std::string::npos) << r.err;
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_TRUE(j.is_object()) << r.out;
    return j;
  };
  nlohmann::json first = summary("VELLORA");
  ASSERT_TRUE(first.is_object());
  EXPECT_EQ(first["ok"], true);
  EXPECT_EQ(first["edition"], "VELLORA");
  EXPECT_EQ(first["mode"], "script");
  EXPECT_EQ(first["returningUser"], false);
  EXPECT_EQ(first["dataFolder"], (data.path() / "VELLORA").string());
  ASSERT_GE(first["screens"].size(), 3u);
  EXPECT_EQ(first["screens"][1]["name"], "Start Scene");
  EXPECT_EQ(first["screens"][1]["picture"], (data.path() / "screens" / "01_Start_Scene.png").string());
  EXPECT_TRUE(IsPng(data.path() / "screens" / "01_Start_Scene.png"));
  EXPECT_TRUE(first["game"].is_null());
  EXPECT_EQ(first["uploads"]["device data"]["sensors"], 0);
  EXPECT_GT(first["wallSeconds"].get<double>(), 0.0);
  EXPECT_NEAR(first["appSeconds"].get<double>(), 3.0, 0.05);
  EXPECT_EQ(Mode(data.path() / "VELLORA"), 0700);
  EXPECT_EQ(Mode(data.path() / "VELLORA" / "prefs.sqlite"), 0600);

  EXPECT_EQ(summary("VELLORA")["returningUser"], true);
  EXPECT_EQ(summary("MOSAIC")["returningUser"], false);
}

// Headless without --data-dir: a fresh temporary folder each time, a new user each time.
// Without --edition the app is the family app (the edition of the product name "Ondavi").
TEST(AppCommandTest, HeadlessDefaultIsAFreshTemporaryFolder) {
  testing_support::TempDir tmp;
  std::vector<std::string> folders;
  for (int run = 0; run < 2; ++run) {
    RunResult r = tooltest::Run({"app", "--headless", "--seconds", "1", "--json"}, {"TMPDIR=" + tmp.str()});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["edition"], "ONDAVIAPP");
    EXPECT_EQ(j["returningUser"], false);
    folders.push_back(j["dataFolder"].get<std::string>());
    EXPECT_EQ(folders.back().rfind(tmp.str(), 0), 0u) << folders.back();
  }
  EXPECT_NE(folders[0], folders[1]);
}

TEST(AppCommandTest, BrushScriptIsTheConsolesFormat) {
  RunResult r = tooltest::Run({"app", "--headless", "--edition", "VELLORA", "--brush-script",
                               Fixture("script-short.txt"), "--seconds", "1"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  r = tooltest::Run({"app", "--headless", "--edition", "VELLORA", "--brush-script", Fixture("script-bad.txt")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("line"), std::string::npos) << r.err;
  r = tooltest::Run({"app", "--headless", "--edition", "VELLORA", "--brush-script", "/nonexistent/script"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
}

// A brush one revision behind the image of the local device-data backend: the script's taps
// confirm the offer and the completion; every state of the update popup gets its picture.
TEST(AppCommandTest, FirmwareUpdateFromTheConnectionScreen) {
  testing_support::TempDir shots, data;
  RunResult r = tooltest::Run({"app", "--headless", "--edition", "LANTERN", "--date", "2026-06-15",
                               "--firmware-update", "--script",
                               Fixture("script-firmware-update.txt"), "--screenshot", shots.str(), "--data-dir",
                               data.str()});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  for (const char* line : {"firmware image fetched", "update popup UPGRADEAVAILABLE", "update popup INPROGRESS",
                           "update popup COMPLETE", "update popup closed"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(r.out.find("update popup FAILED"), std::string::npos) << r.out;
  // Offered once: after the update the brush is not offered it again.
  EXPECT_EQ(r.out.find("update popup UPGRADEAVAILABLE"), r.out.rfind("update popup UPGRADEAVAILABLE")) << r.out;
  for (const char* file : {"update_UPGRADEAVAILABLE.png", "update_INPROGRESS.png", "update_progress.png",
                           "update_COMPLETE.png", "updated.png"})
    EXPECT_TRUE(IsPng(shots.path() / file)) << file << "\n" << r.out;
}

// The parent area from the profile screen: the gate, the settings main page after "1980",
// and the gate shaking on "2020" and then closed.
TEST(AppCommandTest, ParentAreaOpensTheSettingsBehindItsGate) {
  testing_support::TempDir shots, data;
  RunResult r = tooltest::Run({"app", "--headless", "--edition", "VELLORA", "--date", "2026-06-15", "--email",
                               "parent@example.com", "--script", Fixture("script-parent-area.txt"), "--screenshot", shots.str(), "--data-dir",
                               data.str()});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("type 1980"), std::string::npos) << r.out;
  for (const char* file :
       {"parent_gate.png", "parent_settings.png", "parent_gate_shaking.png", "parent_gate_closed.png"})
    EXPECT_TRUE(IsPng(shots.path() / file)) << file << "\n" << r.out;
}

TEST(AppCommandTest, SeasonalDayGreetsOnceAndALeaveEndsWithTheBrushReadyAgain) {
  testing_support::TempDir shots, data;
  testing_support::WriteFile(shots.path() / "leave.txt", "8 leave\n13 return\n");
  RunResult r = tooltest::Run({"app", "--headless", "--edition", "HARBOR", "--date", "2025-12-01", "--script",
                               (shots.path() / "leave.txt").string(), "--screenshot", shots.str(), "--data-dir",
                               data.str(), "--seconds", "22"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("clock starts on 2025-12-01"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("seasonal toggle off"), std::string::npos) << r.out;
  const auto greeting = r.out.find("seasonal greeting shown");
  ASSERT_NE(greeting, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("seasonal greeting shown", greeting + 1), std::string::npos) << r.out;
  const auto back = r.out.find("return");
  ASSERT_NE(back, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("brush no longer Ready"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("brush Ready", back), std::string::npos) << r.out;

  // The same folder on a later day of the window: the greeting was seen already.
  r = tooltest::Run({"app", "--headless", "--edition", "HARBOR", "--date", "2025-12-02", "--data-dir", data.str(),
                     "--seconds", "8"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("seasonal toggle"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("seasonal greeting shown"), std::string::npos) << r.out;

  r = tooltest::Run({"app", "--headless", "--edition", "HARBOR", "--date", "2025-10-31", "--seconds", "8"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("seasonal toggle"), std::string::npos) << r.out;
  for (const char* bad : {"2025-13-01", "1.12.2025", "2025-12-01x"}) {
    r = tooltest::Run({"app", "--edition", "VELLORA", "--date", bad});
    EXPECT_EQ(r.code, 1) << bad;
    EXPECT_NE(r.err.find("--date takes a day"), std::string::npos) << r.err;
  }
}

// The headless default: the tour of a new family, then the same folder again for a returning
// child. The tour checks what the app keeps and sends at each step.
TEST(AppCommandTest, TourOfANewFamilyAndTheReturningChild) {
  testing_support::TempDir data;
  auto tour = [&](const std::string& day) {
    RunResult r = tooltest::Run({"app", "--headless", "--edition", "VELLORA", "--date", day, "--data-dir", data.str(),
                                 "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_TRUE(j.is_object()) << r.out << r.err;
    return std::make_pair(j, r.err);
  };
  auto steps = [](const nlohmann::json& j) {
    std::map<std::string, bool> out;
    for (const auto& s : j["tour"]) out[s["step"].get<std::string>()] = s["done"].get<bool>();
    return out;
  };
  auto [first, log] = tour("2026-06-15");
  ASSERT_TRUE(first.is_object());
  EXPECT_EQ(first["ok"], true);
  EXPECT_EQ(first["mode"], "tour");
  for (const auto& [step, done] : steps(first)) EXPECT_TRUE(done) << step << "\n" << log;
  for (const char* step : {"account signed up on the local family backend", "device manual played through",
                           "brusher profile created", "firmware flashed", "laser game", "score page", "settings",
                           "parent area", "settings: brushing time", "settings: language", "parent area closed"})
    EXPECT_TRUE(steps(first).count(step)) << step;
  // The profile and its first game, kept in the "GameData" preference of the edition's store.
  EXPECT_EQ(first["profile"]["name"], "Mia");
  EXPECT_EQ(first["profile"]["games"], 1);
  const auto stored = platform::engine::MakeSqlitePrefs((data.path() / "VELLORA" / "prefs.sqlite").string())->Get("GameData");
  ASSERT_TRUE(stored && std::holds_alternative<std::string>(*stored));
  const std::string gameData = std::get<std::string>(*stored);
  EXPECT_NE(gameData.find("Mia"), std::string::npos) << gameData;
  // The parent area's brushing-time page: the drum turned one label on from two minutes.
  const auto target = platform::engine::MakeSqlitePrefs((data.path() / "VELLORA" / "prefs.sqlite").string())
                          ->Get("target_duration");
  ASSERT_TRUE(target && std::holds_alternative<int>(*target));
  EXPECT_EQ(std::get<int>(*target), 135);
  // The two-minute game: every side brushed, the score page's score and stars.
  EXPECT_EQ(first["games"], 1);
  EXPECT_NEAR(first["game"]["seconds"].get<double>(), 120.0, 1.0);
  for (const char* side : {"Up", "Down", "Left", "Right"})
    EXPECT_GT(first["game"]["secondsPerSide"][side].get<double>(), 25.0) << side;
  EXPECT_GT(first["game"]["score"].get<int>(), 0);
  EXPECT_GE(first["game"]["stars"].get<int>(), 1);
  EXPECT_GE(first["game"]["rewardsEarned"].get<int>(), 1);
  // The game editions' brush is the children's electric one: its pressure is Good most of the
  // game and High for the few seconds the script presses too hard.
  const auto& pressure = first["game"]["pressureSeconds"];
  EXPECT_NEAR(pressure["High"].get<double>(), 5.0, 1.0) << pressure;
  EXPECT_GT(pressure["Good"].get<double>(), 110.0) << pressure;
  EXPECT_EQ(pressure["Low"].get<double>(), 0.0) << pressure;
  // The game's recordings on the device-data backend, the reminders, the new firmware.
  EXPECT_EQ(first["uploads"]["device data"]["sensors"], 1);
  EXPECT_EQ(first["uploads"]["device data"]["pressure"], 1);
  // The two sessions the brush recorded without the phone, read from it and uploaded.
  EXPECT_EQ(first["uploads"]["device data"]["offline"], 2);
  EXPECT_GT(first["notificationsScheduled"].get<int>(), 0);
  EXPECT_GE(first["uploads"]["family"]["scores"].get<int>(), 1);
  EXPECT_EQ(first["brushFirmware"], "3.3.0");
  // Numbered pictures of the screens on the way, in the data folder's "screens".
  for (const char* file : {"tour_01_first_start.png", "03_Menu_Scene.png", "04_Level_Scene.png",
                           "update_UPGRADEAVAILABLE.png", "update_COMPLETE.png"})
    EXPECT_TRUE(IsPng(data.path() / "screens" / file)) << file;
  const auto pictures = Pngs(data.path() / "screens");
  for (const char* step : {"_sign_up.png", "_manual.png", "_parent_settings.png", "_language_german.png"})
    EXPECT_TRUE(std::any_of(pictures.begin(), pictures.end(),
                            [step](const std::string& png) { return png.ends_with(step); }))
        << step;
  EXPECT_GE(Pngs(data.path() / "screens").size(), 15u);

  // The next day: the same child, no new profile; a second game counted, the pictures of this run.
  auto [second, log2] = tour("2026-06-16");
  ASSERT_TRUE(second.is_object());
  EXPECT_EQ(second["returningUser"], true);
  const auto done = steps(second);
  EXPECT_FALSE(done.at("account signed up on the local family backend"));
  EXPECT_FALSE(done.at("brusher profile created"));
  for (const auto& png : Pngs(data.path() / "screens"))
    for (const char* first : {"sign_up", "manual", "new_profile"})
      EXPECT_EQ(png.find(first), std::string::npos) << png;
  EXPECT_TRUE(done.at("laser game")) << log2;
  EXPECT_EQ(second["profile"]["name"], "Mia");
  EXPECT_EQ(second["profile"]["games"], 2);
}

// A new family registers on the log-in page of a game edition: the fields filled by taps and
// typing, the terms ticked, confirm; the registration-complete popup, its dismissal, the
// account on the local backend. The next start on the same folder skips the page.
TEST(AppCommandTest, ANewFamilyRegistersOnThePageAndTheNextStartSkipsIt) {
  testing_support::TempDir shots, data;
  testing_support::WriteFile(shots.path() / "register.txt",
                             "3.0 tap 540 1500\n3.1 type Ann\n"
                             "3.3 tap 540 1360\n3.4 type Lee\n"
                             "3.6 tap 540 1220\n3.7 type ann@example.com\n"
                             "3.9 tap 540 1080\n4.0 type secret1\n"
                             "4.2 tap 540 940\n4.3 type secret1\n"
                             "4.5 tap 150 800\n"
                             "4.8 tap 540 340\n"
                             "5.5 screenshot registered\n"
                             "6 tap 890 1261\n");
  RunResult r = tooltest::Run({"app", "--headless", "--edition", "VELLORA", "--script",
                               (shots.path() / "register.txt").string(), "--screenshot", shots.str(),
                               "--data-dir", data.str(), "--seconds", "7"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const auto shown = r.out.find("log-in page shown (registration view)");
  const auto popup = r.out.find("alert: Your account is ready.");
  const auto closed = r.out.find("log-in page closed");
  ASSERT_NE(shown, std::string::npos) << r.out;
  ASSERT_NE(popup, std::string::npos) << r.out;
  ASSERT_NE(closed, std::string::npos) << r.out;
  EXPECT_LT(shown, popup);
  EXPECT_LT(popup, closed);
  EXPECT_NE(r.out.find("local family backend got POST /api/v1/account/register"), std::string::npos) << r.out;
  EXPECT_TRUE(IsPng(shots.path() / "registered.png"));
  // The popup's dismissal fetches the new account's score sets, and the loading layer goes.
  const auto loading = r.out.find("score cache: Loading");
  const auto fetched = r.out.find("score cache: Success");
  const auto gone = r.out.find("loading layer gone after the score cache");
  ASSERT_NE(loading, std::string::npos) << r.out;
  ASSERT_NE(fetched, std::string::npos) << r.out;
  ASSERT_NE(gone, std::string::npos) << r.out;
  EXPECT_LT(closed, fetched);
  EXPECT_LT(fetched, gone);
  EXPECT_NE(r.out.find("local family backend got GET /api/v1/data/scores"), std::string::npos) << r.out;

  r = tooltest::Run({"app", "--headless", "--edition", "VELLORA", "--data-dir", data.str(), "--seconds", "4"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("a returning user"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("log-in page shown"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("alert:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("local family backend got GET /api/v1/account/info"), std::string::npos) << r.out;
}

// The grown-up app's dark page: from the sign-in tip to the log-in view, an account of the
// local grown-up backend logs in.
TEST(AppCommandTest, TheGrownUpPageLogsInAgainstTheLocalBackend) {
  testing_support::TempDir shots;
  testing_support::WriteFile(shots.path() / "login.txt",
                             "2.5 tap 540 200\n"
                             "2.7 tap 540 1260\n2.8 type adult@example.org\n"
                             "3.0 tap 540 1120\n3.1 type pw-123456\n"
                             "3.3 tap 540 960\n");
  RunResult r = tooltest::Run({"app", "--headless", "--edition", "GROWNUPAPP", "--script",
                               (shots.path() / "login.txt").string(), "--known-account",
                               "adult@example.org:pw-123456", "--seconds", "5"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("log-in page shown (registration view)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("alert: You are logged in."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("local grown-up backend got POST /api/v1/user/login"), std::string::npos) << r.out;
  r = tooltest::Run({"app", "--headless", "--edition", "GROWNUPAPP", "--known-account", "nocolon"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--known-account takes EMAIL:PASSWORD"), std::string::npos) << r.err;
}

TEST(AppCommandTest, RegistrationPlaysTheAnimatedManualAndGoesOnIntoTheApp) {
  testing_support::TempDir dir, data;
  // The registration fields, the terms, Confirm, the result's close; then the manual: the
  // clip-on brush, two taps a second apart, a tap on its picture and the end button.
  testing_support::WriteFile(dir.path() / "register.txt",
                             "2.5 tap 527 1501\n2.7 type Anna\n3 tap 527 1360\n3.2 type Berg\n"
                             "3.5 tap 527 1220\n3.7 type anna.berg@example.com\n"
                             "4 tap 400 1080\n4.2 type Secret123!\n4.5 tap 400 940\n4.7 type Secret123!\n"
                             "5 tap 149 800\n5.5 tap 539 342\n7.2 tap 890 1261\n"
                             "10.2 tap 300 710\n11.5 tap 540 1500\n13 tap 540 1500\n14.3 tap 540 660\n");
  RunResult r = tooltest::Run({"app", "--headless", "--edition", "VELLORA", "--date", "2026-06-15", "--script",
                               (dir.path() / "register.txt").string(), "--data-dir", data.str(), "--seconds",
                               "17"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const auto playing = r.out.find("device manual playing");
  const auto ended = r.out.find("device manual ended");
  ASSERT_NE(playing, std::string::npos) << r.out;
  ASSERT_NE(ended, std::string::npos) << r.out;
  EXPECT_LT(r.out.find("log-in page closed"), playing);
  EXPECT_LT(playing, ended);
  EXPECT_NE(r.out.find("got POST /api/v1/account/register"), std::string::npos) << r.out;
}

// The family and grown-up apps' tour of a new family: the sign-up on the log-in page (the
// family app's manual played through), the connection screen after log-in with the firmware
// update flashed, the settings pages with a brush-head change date chosen in the date picker.
// The same folder again is a returning family: the saved log-in goes straight on to the
// connection screen and the settings.
TEST(AppCommandTest, FamilyAndGrownUpToursOfANewAndAReturningFamily) {
  for (const std::string edition : {"ONDAVIAPP", "GROWNUPAPP"}) {
    SCOPED_TRACE(edition);
    testing_support::TempDir data;
    auto tour = [&](const std::string& day) {
      RunResult r = tooltest::Run(
          {"app", "--headless", "--edition", edition, "--date", day, "--data-dir", data.str(), "--json"});
      EXPECT_EQ(r.code, 0) << r.err;
      auto j = nlohmann::json::parse(r.out, nullptr, false);
      EXPECT_TRUE(j.is_object()) << r.out << r.err;
      std::map<std::string, bool> steps;
      if (j.is_object())
        for (const auto& s : j["tour"]) steps[s["step"].get<std::string>()] = s["done"].get<bool>();
      return std::make_tuple(j, steps, r.err);
    };
    auto storedReminder = [&] {
      const auto v = platform::engine::MakeSqlitePrefs((data.path() / edition / "prefs.sqlite").string())
                         ->Get("reminderDate");
      return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : std::string();
    };

    const std::string signUp = edition == "ONDAVIAPP" ? "account signed up on the local family backend"
                                                      : "account signed up on the local grown-up backend";
    auto [first, steps, log] = tour("2026-06-15");
    ASSERT_TRUE(first.is_object());
    for (const std::string& step :
         std::vector<std::string>{signUp, "connection screen after log-in", "firmware flashed",
                                  "new firmware running", "settings", "brush-head reminder page",
                                  "brushing-time page", "language page"})
      EXPECT_TRUE(steps[step]) << step << "\n" << log;
    if (edition == "ONDAVIAPP") {
      EXPECT_TRUE(steps["device manual played through"]) << log;
    }
    EXPECT_EQ(first["brushFirmware"], "3.4.0");
    const std::string registered = edition == "ONDAVIAPP" ? "family backend got POST /api/v1/account/register"
                                                          : "grown-up backend got POST /api/v1/user/register";
    EXPECT_NE(log.find(registered), std::string::npos) << log;
    // The 15th of the month before (15 May) chosen as the change date: the next head is due
    // 60 days later, stored in place of the default of 60 days from the first look.
    EXPECT_EQ(storedReminder().rfind("2026-07-14", 0), 0u) << storedReminder();
    EXPECT_NE(log.find("reminder date stored: " + storedReminder() + " (was 2026-08-14"), std::string::npos)
        << log;
    for (const char* picture :
         {"_reminder_page.png", "_reminder_manual_date.png", "_reminder_date_picker.png",
          "_brushing_time_page.png", "_language_page.png"}) {
      auto files = Pngs(data.path() / "screens");
      EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const std::string& f) {
        const std::size_t n = std::strlen(picture);
        return f.size() > n && f.compare(f.size() - n, std::string::npos, picture) == 0;
      })) << picture;
    }

    auto [second, again, log2] = tour("2026-06-16");
    ASSERT_TRUE(second.is_object());
    EXPECT_EQ(second["returningUser"], true);
    ASSERT_TRUE(again.count(signUp)) << log2;
    EXPECT_FALSE(again[signUp]);
    for (const char* step :
         {"connection screen after log-in", "firmware flashed", "settings", "language page"})
      EXPECT_TRUE(again[step]) << step << "\n" << log2;
    EXPECT_EQ(log2.find("log-in page shown"), std::string::npos) << log2;
    EXPECT_EQ(log2.find("alert:"), std::string::npos) << log2;
    if (edition == "ONDAVIAPP") {
      EXPECT_TRUE(again["first start (Home Scene)"]) << log2;
      EXPECT_LT(log2.find("StartGamesMenu received"), log2.find("scene 2 \"Home Scene\"")) << log2;
    }
  }
}

}  // namespace
}  // namespace tooltest
