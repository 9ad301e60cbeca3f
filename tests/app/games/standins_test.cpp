// The stand-ins behind the games' seams to the shell and the accounts.

#include "app/games/minor_components.h"
#include "games_fixture.h"

namespace gamestest {
namespace {

using app::gseam::MorventDate;
using app::gseam::ServerDataState;
using app::gseam::TextHelpers;

// Writes down every answer it receives.
class Receiver : public Behaviour {
 public:
  // Answers in order of arrival, kept as untyped values because one request may be answered by a
  // list, a number or a failure record.
  std::vector<Value> answers;

 protected:
  void Awake() override {
    // The name registered here must match the method name handed to the request, since the answer
    // is delivered as a message of that name.
    RegisterMessage("EditProfileResult", [this](const Value& v) { answers.push_back(v); });
  }
};

class StandInTest : public GamesTest {
 protected:
  // Sets the wall clock so that local time (TZ=UTC in tests) is this date at noon.
  void SetToday(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    // Noon is midnight of the day plus 12 hours. Tests of the current time therefore expect
    // 12:00:00.
    clock->SetUtc(platform::Clock::UtcTimePoint(sys_days(year{y} / month{m} / day{d}) + hours(12)));
  }
};

TEST_F(StandInTest, TextsAnswerTheirKey) {
  EXPECT_EQ(app::GamesShell().GetLocalization("_LOADING"), "_LOADING");
  EXPECT_EQ(app::GamesShell().GetCommonLocalization("_Leaderboard_RemoveFriend_Remove", 1),
            "_Leaderboard_RemoveFriend_Remove");
}

TEST_F(StandInTest, PopupsSoundsVoicesAndLogOutAreRecorded) {
  auto& s = app::GamesShell();
  s.ShowTextAlert("hello");
  s.PlayButtonSound(1);
  s.ToggleSound();
  s.PlayButtonSound(0);  // sound is off now: silent
  // Forced clicks are written under the same name as ordinary ones. The single PlayButtonSound(0)
  // in the journal is this call, as the muted one before it leaves no entry.
  s.ForcePlayButtonSound(0);
  s.PlayTooHardPrompt();
  s.PlayWellDone();
  s.PlayCount(3, false);
  // The type of the second value decides the entry: an AppType record is written as app 0, the
  // plain number 2 as minigame 2, and a text gives no entry.
  s.ShowRecommendation({1, 2, 3, 4}, Value::Record(app::gseam::AppType::VELLORA), "Kid", 7);
  s.ShowRecommendation({1, 2, 3, 4}, Value(2), "Kid", 7);
  s.ShowRecommendation({1, 2, 3, 4}, Value("x"), "Kid", 7);  // neither: nothing
  s.MenuAnimationStop(nullptr);
  s.PlayGameMusic(platform::audio::AudioClip::Create("LevelMusic", 30), 1, 0.25f);
  s.LogoutAndReset();
  // The whole journal is compared, so both the order and any extra entry matter. ShowRateAppPopup
  // is not called by the test itself, yet its entry is expected between the menu animation and the
  // music.
  EXPECT_EQ(shell->journal,
            (std::vector<std::string>{
                "ShowTextAlert(hello)", "PlayButtonSound(1)", "ToggleSound(off)", "PlayButtonSound(0)",
                "VoiceOver.PlayTooHardPrompt()", "VoiceOver.PlayWellDone()", "VoiceOver.PlayCount(3)",
                "ShowRecommendation([1 2 3 4], app 0, Kid, 7)",
                "ShowRecommendation([1 2 3 4], minigame 2, Kid, 7)", "MenuAnimation.Stop()",
                "ShowRateAppPopup()", "PlayGameMusic(LevelMusic, 1, 0.25)", "LogoutAndReset()"}));
  EXPECT_EQ(shell->logoutAndResetCalls, 1);
}

TEST_F(StandInTest, TipSystemRequestsTheLevelSceneOnItsFirstSetUpOnly) {
  RegisterScenes();
  ASSERT_TRUE(engine->LoadScene(1));
  // Ten frames let the start-up scene change finish, so that the request below is not mixed up
  // with it.
  for (int i = 0; i < 10; ++i) Frame();
  Host* tip = KeptHost();
  app::GamesShell().TipSystemSetup(tip, false);
  // The second set-up on the same host must do nothing, so one call is recorded and the level is
  // requested once.
  app::GamesShell().TipSystemSetup(tip, false);
  EXPECT_EQ(shell->Calls("TipSystem.Setup").size(), 1u);
  EXPECT_EQ(system->NextSceneName, "Level Scene");

  Host* withTip = KeptHost();
  for (int i = 0; i < 10; ++i) Frame();
  app::GamesShell().TipSystemSetup(withTip, true);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(system->NextSceneName, "Level Scene");
  // This name is the telling one: a fresh request for the level turns it into Old Scene, as the
  // tap below does. It still reads Level Scene, so a set-up with true waits for the tap.
  EXPECT_EQ(system->CurrentSceneName, "Level Scene");
  app::GamesShell().TipTapped(withTip);
  EXPECT_EQ(system->CurrentSceneName, "Old Scene");  // the level is loaded again
}

TEST_F(StandInTest, SeasonalWindowAndPreference) {
  struct Case {
    int y;
    unsigned m, d;
    bool available;
  };
  // The window runs from 1 November to 7 January, both included, and crosses the new year. The
  // cases sit on both sides of each edge: 31 October is out, 1 November in, 7 January in, 8
  // January out.
  for (const Case& c : {Case{2026, 10, 31, false}, Case{2026, 11, 1, true}, Case{2026, 12, 31, true},
                        Case{2027, 1, 7, true}, Case{2027, 1, 8, false}, Case{2027, 6, 1, false}}) {
    SetToday(c.y, c.m, c.d);
    EXPECT_EQ(shell->IsChristmasAvailable(), c.available) << c.m << "/" << c.d;
  }
  SetToday(2026, 12, 1);
  EXPECT_FALSE(shell->IsChristmasActive());  // no preference yet
  shell->ToggleChristmasState();
  EXPECT_TRUE(shell->IsChristmasActive());
  EXPECT_EQ(PlayerPrefs::GetInt("ChristmasModeActive"), 1);
  // Unlike the toggle, this call sets the given state whatever it was before.
  shell->UpdateChristmasActiveState(false);
  EXPECT_FALSE(shell->IsChristmasActive());
  shell->UpdateChristmasActiveState(true);
  SetToday(2027, 2, 1);
  // Active needs both the preference and the date: the preference is still on here, but 1 February
  // lies outside the window.
  EXPECT_FALSE(shell->IsChristmasActive());  // outside the window
}

TEST(TextHelpersTest, FormatNames) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A name loses spaces and signs such as @ and the dot, is put in lower case with a capital first
  // letter, and is cut to 11 characters. The limit counts characters and not bytes: £ takes two
  // bytes in UTF-8, yet the fifth case still keeps 11 characters.
  for (const Case& c : {Case{"", ""}, Case{"anna", "Anna"}, Case{"ANNA MARIA", "Annamaria"},
                        Case{" anna", "anna"},  // position 0 dropped: nothing upper-cased
                        Case{"jo!£$^&*()-_+=x", "Jo!£$^&*()-"}, Case{"abcdefghijklmno", "Abcdefghijk"},
                        Case{"émile@home", "Émilehome"}, Case{"ov-12.4", "Ov-124"}}) {
    EXPECT_EQ(TextHelpers::FormatProfileName(c.in), c.out) << c.in;
    EXPECT_EQ(TextHelpers::FormatOndaviName(c.in), c.out) << c.in;
  }
  // Digits are collected from the left until there are four: 1, 9, 8 and 4 are kept, letters and
  // the hyphen are skipped, and the final 2 is dropped. A shorter text is not padded.
  EXPECT_EQ(TextHelpers::FormatNumberString("19a8-4x2", 4), "1984");
  EXPECT_EQ(TextHelpers::FormatNumberString("12", 4), "12");
  EXPECT_EQ(TextHelpers::FormatNumberString("٣12", 4), "12");  // other scripts' digits are not kept
}

TEST_F(StandInTest, MorventDateRoundTrip) {
  MorventDate d;
  // An unset date is 14 zeros: four digits for the year and two for each of the other five parts.
  EXPECT_EQ(d.GetInString(), "00000000000000");
  d.SetDateTimeForFuture();
  // The far future is the year 3000 with the other parts left at zero, so as text or number it
  // sorts after present dates.
  EXPECT_EQ(d.GetInString(), "30000000000000");
  SetToday(2026, 3, 5);
  d.SetDateTimeNow();
  EXPECT_EQ(d.GetInString(), "20260305120000");
  // The number has 14 digits and does not fit in 32 bits, so the 64-bit type has to be kept
  // wherever this value goes.
  EXPECT_EQ(d.GetInInt(), 20260305120000LL);
  MorventDate e;
  ASSERT_TRUE(e.SetDateFromString("20241231235958"));
  EXPECT_EQ(e.Year, 2024);
  EXPECT_EQ(e.Month, 12);
  EXPECT_EQ(e.Second, 58);
  EXPECT_FALSE(e.SetDateFromString("2024123123595"));  // too short: nothing changes
  // The length of 14 is right here, but the x makes it invalid. A refused text must leave the
  // earlier values in place, as the year checked next shows.
  EXPECT_FALSE(e.SetDateFromString("2024x231235958"));
  EXPECT_EQ(e.Year, 2024);
  MorventDate big;
  big.Year = 12345;
  big.Month = 123;
  // The width stays at 14 digits: 12345 becomes 2345, 123 becomes 23, and the remaining parts are
  // zeros.
  EXPECT_EQ(big.GetInString(), "23452300000000");  // a longer part keeps its last digits
}

TEST_F(StandInTest, WeekStartsOnTheMostRecentSunday) {
  using platform::ui::DateTime;
  // 1 March 2026 is a Sunday. The 5th goes back four days, the 7th goes back six, and the 1st
  // stays where it is.
  const DateTime sunday = *DateTime::Create(2026, 3, 1);
  for (unsigned d : {5u, 1u, 7u}) {  // a Thursday, the Sunday itself, a Saturday
    SetToday(2026, 3, d);
    const DateTime start = app::gseam::Morvent_StartOfWeek();
    EXPECT_EQ(start, sunday) << d;
    // The clock stands at noon, so an hour of 0 shows that the time of day is cut off as well.
    EXPECT_EQ(start.Hour(), 0);
  }
}

TEST(IsoDate, UniversalTimeEndsInZ) {
  using platform::ui::DateTime;
  using platform::ui::DateTimeKind;
  const DateTime utc = DateTime::Create(2024, 3, 4, 23, 0, 0)->WithKind(DateTimeKind::Utc);
  // The kind alone decides on the Z; the hour is not converted, so 23 stays 23.
  EXPECT_EQ(app::gseam::ConvertDateToISO8601(utc), "2024-03-04T23:00:00Z");
  const DateTime plain = *DateTime::Create(2024, 3, 4, 23, 5, 6);
  EXPECT_EQ(app::gseam::ConvertDateToISO8601(plain), "2024-03-04T23:05:06");
}

TEST_F(StandInTest, AccountHoldsSettableValuesOrIsAbsent) {
  auto& a = app::GamesAccounts();
  EXPECT_TRUE(a.HasAccount());
  a.SetPlayerEmail("kid@example.org");
  a.SetPlayerEmail("");  // ignored
  EXPECT_EQ(a.playerEmail(), "kid@example.org");
  EXPECT_TRUE(a.userLoggedin());
  a.SetUser_id("u1");
  a.SetGoodCoverageCount(3);
  EXPECT_EQ(a.user_id(), "u1");
  EXPECT_EQ(a.goodCoverageCount(), 3);
  accounts->present = false;
  EXPECT_FALSE(a.HasAccount());
}

TEST_F(StandInTest, BackendRequestsAnswerTheReceiverAFrameLaterAsScripted) {
  Receiver* r = GameObject::Create("Profiles")->AddComponent<Receiver>();
  // Scripted answers form a queue for each request name: every EditProfile call takes the next
  // one.
  accounts->Script("EditProfile", Value(ValueList{Value("Anna"), Value("Ben")}));
  accounts->Script("EditProfile", Value(-2));
  accounts->Script("EditProfile", Value::Record(app::gseam::responseFailJSON{"bad name"}));
  // An empty entry still uses up its turn, so the fourth request stays unanswered and the fifth
  // does not receive its place in the queue.
  accounts->Script("EditProfile", std::nullopt);  // never answered
  auto& a = app::GamesAccounts();
  for (int i = 0; i < 5; ++i)
    a.EditProfile("u1", "Anna", {"Ann"}, 7, r->gameObject(), "EditProfileResult", false);
  // Answers are never delivered inside the request call itself; a caller that expects one must let
  // a frame pass.
  EXPECT_TRUE(r->answers.empty());
  Frame();
  // Five requests give four answers: three scripted ones, none for the fourth, and -1 for the
  // fifth because the queue is empty.
  ASSERT_EQ(r->answers.size(), 4u);  // the fifth is unscripted: -1
  EXPECT_EQ(r->answers[0].As<ValueList>().size(), 2u);
  EXPECT_EQ(r->answers[1].As<int>(), -2);
  EXPECT_EQ(r->answers[2].As<app::gseam::responseFailJSON>().reason, "bad name");
  EXPECT_EQ(r->answers[3].As<int>(), -1);
  ASSERT_EQ(accounts->requests.size(), 5u);
  // Arguments are recorded as text in call order: the list with one name becomes Ann, the number
  // becomes 7 and the flag becomes false.
  EXPECT_EQ(accounts->requests[0].args, (std::vector<std::string>{"u1", "Anna", "Ann", "7", "false"}));
  EXPECT_EQ(accounts->requests[0].method, "EditProfileResult");

  // An inactive or destroyed receiver gets nothing.
  a.EditProfile("u1", "Anna", {}, 0, r->gameObject(), "EditProfileResult", false);
  // What counts is the state at delivery: the receiver was active when asking but is not when the
  // answer is due. That answer is lost, not kept until it is active again.
  r->gameObject()->SetActive(false);
  Frame();
  r->gameObject()->SetActive(true);
  EXPECT_EQ(r->answers.size(), 4u);
  a.DeleteProfile("u1", "Anna", r->gameObject(), "EditProfileResult");
  // The receiver is destroyed while an answer is still on its way. The last frame has only to run
  // without touching it, and r must not be used from here on.
  DestroyImmediate(r->gameObject());
  Frame();
}

TEST_F(StandInTest, ScoreCacheFollowsItsStates) {
  using M = app::OVAPI_GameDataModel;
  auto& a = app::GamesAccounts();
  std::vector<M::Vellora> records(1);
  records[0].Name = "Anna";
  M::gameScoreSetJSON_Vellora set;
  set.display_name = "Anna";  // scores_data without names: filled from display_name

  accounts->Script("PostAllGameData", Value(ValueList{Value::Record(set)}));
  // A list with records is posted, while an empty one further down downloads the scores instead.
  // The state changes to Loading within the call, before any answer.
  a.SyncAll(records);
  EXPECT_EQ(a.serverState(), ServerDataState::Loading);
  // The loading layer is counted: one request while the synchronisation runs, and back to 0 once
  // it has ended.
  EXPECT_EQ(shell->loadingLayerRequests, 1);
  a.SyncAll(records);  // under way: nothing more is posted
  Frame();
  EXPECT_EQ(a.serverState(), ServerDataState::Success);
  ASSERT_TRUE(a.scores_vellora());
  ASSERT_EQ(a.scores_vellora()->size(), 1u);
  EXPECT_EQ((*a.scores_vellora())[0].scores_data.Name, "Anna");
  EXPECT_EQ((*a.scores_vellora())[0].scores_data.displayName, "Anna");
  EXPECT_EQ(shell->loadingLayerRequests, 0);
  // The second SyncAll came while the first was loading, so one request in all proves that it was
  // ignored.
  ASSERT_EQ(accounts->requests.size(), 1u);
  ASSERT_TRUE(accounts->requests[0].payload.Is<std::vector<M::Vellora>>());
  EXPECT_EQ(accounts->requests[0].payload.As<std::vector<M::Vellora>>()[0].Name, "Anna");

  // The reader empties the cache after taking the scores, so the same set is not taken in twice.
  a.SetScores_vellora(std::nullopt);  // the profile store has read them
  EXPECT_FALSE(a.scores_vellora());

  accounts->Script("PostAllGameData", Value(ValueList{Value::Record(set)}));
  a.SyncAll(records);
  // Fills the cache again, so that the next synchronisation has something to clear when it starts.
  Frame();
  accounts->Script("PostAllGameData", Value(-1));
  a.SyncAll(records);
  EXPECT_FALSE(a.scores_vellora());  // cleared when a synchronisation starts
  // The answer -1 arrives in this frame and turns the state to Failed; the scores cleared at the
  // start are not brought back.
  Frame();
  EXPECT_EQ(a.serverState(), ServerDataState::Failed);

  accounts->Script("GetScores", Value::Record(std::vector<M::AllProfiles>(2)));
  a.SyncAll({});  // an empty list downloads instead
  Frame();
  EXPECT_EQ(a.serverState(), ServerDataState::Success);
  ASSERT_TRUE(a.scores_general());
  EXPECT_EQ(a.scores_general()->size(), 2u);

  // A list whose entries are not score sets counts as a failure, although an answer did arrive.
  accounts->Script("GetScores", Value(ValueList{Value("not a set")}));
  a.SyncAll({});
  Frame();
  EXPECT_EQ(a.serverState(), ServerDataState::Failed);

  accounts->internet = false;
  // Without internet the state is Failed at once, with no frame needed in between.
  a.SyncAll(records);
  EXPECT_EQ(a.serverState(), ServerDataState::Failed);
  a.SetServerState(ServerDataState::None);
  EXPECT_EQ(a.serverState(), ServerDataState::None);
}

TEST_F(StandInTest, MinorComponentsAreInert) {
  GameObject* g = GameObject::Create("Message");
  auto* font = g->AddComponent<app::FontControllerScript>();
  EXPECT_FALSE(font->ANIM);
  g->AddComponent<app::UIManager>();
  // False means that no component on the object handled the message, so adding UIManager registers
  // no handler for it.
  EXPECT_FALSE(g->SendMessage("UpdateUI"));
  EXPECT_FALSE(g->SendMessage("UpdateModeSelectText"));
  app::Background::StartTask();
  app::Background::StopTask();
  auto* training = g->AddComponent<app::TrainingMenuScript>();
  // These calls have no result to check; they must simply run through, and the frame after them as
  // well.
  training->OnTrainLeft();
  Frame();
}

}  // namespace
}  // namespace gamestest
