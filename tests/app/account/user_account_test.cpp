// The account object: its stored values and their read modes, the brush list, viewed news,
// the duplicate rule, the launch date at pause and quit, and the shell's view of it.

#include <string>
#include <vector>

#include "account_fixture.h"

namespace accounttest {
namespace {

using platform::ui::DateTime;

// VELLORA is the default here because it keeps the email under "playerEmail" and ignores the
// legacy "PlayerEmail". Tests that depend on another edition choose it themselves.
class UserAccountTest : public AccountEnv {
 protected:
  void SetUp() override {
    AccountEnv::SetUp();
    UseEdition(AppType::VELLORA);
  }
  DateTime Today() { return DateTime::Today(); }
};

TEST_F(UserAccountTest, AFreshInstallReadsTheDefaultsAndStoresOnlyTheReminderDate) {
  UserAccount* a = MakeAccount();
  EXPECT_EQ(UserAccount::instance, a);
  // All values are turned into text, so that numbers, flags and dates fit one table and a failure
  // names the value concerned.
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  };
  // A date that was never stored reads as the smallest date, so callers can compare dates without
  // a separate check for a missing one.
  const std::string min = UserAccount::DateText(DateTime::MinValue());
  const std::vector<Case> cases = {
      {"playerEmail", a->playerEmail(), ""},
      {"token", a->token(), ""},
      {"user_id", a->user_id(), ""},
      {"accountLevel", a->accountLevel(), ""},
      {"goodCoverageCount", std::to_string(a->goodCoverageCount()), "0"},
      {"rateAppViewCount", std::to_string(a->rateAppViewCount()), "0"},
      {"ratedApp", std::to_string(a->ratedApp()), "0"},
      {"lastAppVersion", a->lastAppVersion(), "0"},
      {"lastReminderViewDate", UserAccount::DateText(a->lastReminderViewDate()), min},
      {"rateAppViewDate", UserAccount::DateText(a->rateAppViewDate()), min},
      {"lastAppLaunch", UserAccount::DateText(a->lastAppLaunch()), min},
      {"lastInsuranceRegSkipDate", UserAccount::DateText(a->lastInsuranceRegSkipDate()), min},
      {"insuranceRegSkipCount", std::to_string(a->insuranceRegSkipCount()), "0"},
      {"overdueReminderViewCount", std::to_string(a->overdueReminderViewCount()), "0"},
      {"activeProfile", a->activeProfile(), ""},
      {"lastOndaviDevice", a->lastOndaviDevice(), ""},
      {"lastOndaviFirmware", a->lastOndaviFirmware(), ""},
      {"hasP3Brush", std::to_string(a->hasP3Brush()), "0"},
      {"isLastBrushP3", std::to_string(a->isLastBrushP3()), "0"},
      {"hideFeedbackMessages", std::to_string(a->hideFeedbackMessages()), "0"},
      {"accountDataRetrievalStatus", std::to_string(a->accountDataRetrievalStatus), "-1"},
      {"defaultOVColours", std::to_string(UserAccount::defaultOVColours.size()), "6"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  EXPECT_TRUE(a->accountInfo.named_ondavis.empty());
  EXPECT_EQ(a->defaultBrushMode, Ondavi::MotorMode::None);
  // Reading wrote nothing.
  for (const char* key : {"token", "user_id", "playerEmail", "goodCoverageCount", "ratedApp", "hasP3Brush",
                          "HideETBFeedback", "lastAppVersion", "ConnectedOVID", "reminderDate"})
    EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;

  // The first read of the reminder date stores a date 60 days ahead.
  const DateTime reminder = a->currentReminderDate();
  EXPECT_EQ(reminder.Date(), DateTime::Now().AddDays(60).Date());
  // Both sides are cut to whole seconds, because the stored text, such as 2025-03-04T17:05:06,
  // carries no fraction while the date in memory may.
  EXPECT_EQ(UserAccount::ReadDateText(PlayerPrefs::GetString("reminderDate"))->Ticks() /
                platform::ui::TimeSpan::TicksPerSecond,
            reminder.Ticks() / platform::ui::TimeSpan::TicksPerSecond);
  EXPECT_TRUE(Logged("WRITE Toothbrush Reminder Date : "));
}

TEST_F(UserAccountTest, DatesThatDoNotReadCountAsNotSet) {
  // The text fails in several ways: 31 February, a letter in the year and hour 99. It must be
  // treated like a missing date and not stop the account from loading.
  for (const char* key : {"rateAppViewedDate", "lastAppLaunch", "lastInsRegSkip", "LastReminderViewDate"})
    PlayerPrefs::SetString(key, "31.02.20x5 99:00");
  PlayerPrefs::SetString("reminderDate", "no date");
  UserAccount* a = MakeAccount();
  EXPECT_EQ(a->rateAppViewDate(), UserAccount::placeholderDate());
  EXPECT_EQ(a->lastAppLaunch(), UserAccount::placeholderDate());
  EXPECT_EQ(a->lastInsuranceRegSkipDate(), UserAccount::placeholderDate());
  EXPECT_EQ(a->lastReminderViewDate(), UserAccount::placeholderDate());
  // The reminder falls back to the default date, and stores it.
  EXPECT_EQ(a->currentReminderDate().Date(), DateTime::Now().AddDays(60).Date());
  // The unreadable text is logged as it was stored, before the default takes its place.
  EXPECT_TRUE(Logged("READ Toothbrush Reminder Date : no date"));
  EXPECT_TRUE(UserAccount::ReadDateText(PlayerPrefs::GetString("reminderDate")).has_value());
}

TEST_F(UserAccountTest, DatesAreStoredInvariantAndReadBackInAnyCulture) {
  UserAccount* a = MakeAccount();
  // The cultures differ in how they write dates: German puts the day first with dots, Japanese the
  // year first. Writing under one and reading under the other would fail if either step used the
  // current culture.
  ASSERT_TRUE(platform::ui::CultureInfo::SetCurrentCulture("de-DE"));
  const DateTime when(2025, 3, 4, 17, 5, 6);
  a->SetRateAppViewDate(when);
  a->SetLastReminderViewDate(when);
  a->SetOverdueReminderViewCount(3);
  EXPECT_EQ(PlayerPrefs::GetString("rateAppViewedDate"), "2025-03-04T17:05:06");
  // This counter is kept as a string, unlike goodCoverageCount, so it has to be read with
  // GetString; GetInt would not see a number stored this way.
  EXPECT_EQ(PlayerPrefs::GetString("OverdueReminderViewCount"), "3");
  ASSERT_TRUE(platform::ui::CultureInfo::SetCurrentCulture("ja-JP"));
  EXPECT_EQ(a->rateAppViewDate(), when);
  EXPECT_EQ(a->lastReminderViewDate(), when);
  EXPECT_EQ(a->overdueReminderViewCount(), 3);
  a->SetCurrentReminderDate(when);
  EXPECT_EQ(a->currentReminderDate(), when);
}

TEST_F(UserAccountTest, LazyValuesAreReadOnceAndOthersOnEveryAccess) {
  PlayerPrefs::SetString("token", "t1");
  PlayerPrefs::SetInt("goodCoverageCount", 4);
  PlayerPrefs::SetString("lastAppVersion", "1.2");
  UserAccount* a = MakeAccount();
  EXPECT_EQ(a->token(), "t1");
  EXPECT_EQ(a->goodCoverageCount(), 4);
  EXPECT_EQ(a->lastAppVersion(), "1.2");
  // The keys are changed behind the account's back. Token and coverage count were cached by the
  // first read above and keep t1 and 4, while lastAppVersion goes to the key each time and gives
  // 1.3.
  PlayerPrefs::SetString("token", "t2");
  PlayerPrefs::SetInt("goodCoverageCount", 9);
  PlayerPrefs::SetString("lastAppVersion", "1.3");
  EXPECT_EQ(a->token(), "t1");
  EXPECT_EQ(a->goodCoverageCount(), 4);
  EXPECT_EQ(a->lastAppVersion(), "1.3");
  // Writes go to memory and key.
  a->SetToken("t3");
  a->SetGoodCoverageCount(5);
  a->SetRatedApp(true);
  a->SetAccountLevel("gold");
  EXPECT_EQ(a->token(), "t3");
  EXPECT_EQ(PlayerPrefs::GetString("token"), "t3");
  EXPECT_EQ(PlayerPrefs::GetInt("goodCoverageCount"), 5);
  // Flags are stored as the integers 0 and 1.
  EXPECT_EQ(PlayerPrefs::GetInt("ratedApp"), 1);
  EXPECT_EQ(PlayerPrefs::GetString("account_level"), "gold");
  // A token alone does not make a log-in. A user id does, as the last line shows, and so does an
  // email without either.
  EXPECT_FALSE(a->userLoggedin());
  a->SetUser_id("u-1");
  EXPECT_EQ(PlayerPrefs::GetString("user_id"), "u-1");
  EXPECT_TRUE(a->userLoggedin());
}

TEST_F(UserAccountTest, TheEmailIsReadLowerCasedAndWrittenAsTyped) {
  PlayerPrefs::SetString("playerEmail", "Parent@Example.ORG");
  UserAccount* a = MakeAccount();
  // Lower case applies only to an address read from storage. One set during the session is kept as
  // typed, in memory and in the key, as the second half of the test shows.
  EXPECT_EQ(a->playerEmail(), "parent@example.org");
  a->tempEmail = "typed";
  // An empty address is no new log-in, so the half-typed tempEmail stays; a real address clears
  // it.
  a->SetPlayerEmail("");
  EXPECT_EQ(a->tempEmail, "typed");
  EXPECT_FALSE(a->userLoggedin());
  a->SetPlayerEmail("Other@Example.org");
  EXPECT_EQ(a->playerEmail(), "Other@Example.org");
  EXPECT_EQ(PlayerPrefs::GetString("playerEmail"), "Other@Example.org");
  EXPECT_EQ(a->tempEmail, "");
  EXPECT_TRUE(a->userLoggedin());
}

TEST_F(UserAccountTest, TheEmailKeyFollowsTheEdition) {
  struct Case {
    AppType edition;
    std::vector<std::pair<std::string, std::string>> stored;
    std::string read;
    std::string editionKeyAfter;  // the edition key's text after the read ("" = absent)
  };
  // MOSAIC's own key is "PlayerEmail", so it reads that as its normal one, in lower case, and
  // leaves the stored text alone. VELLORA finds the same key and ignores it.
  const std::vector<Case> cases = {
      {AppType::MOSAIC, {{"PlayerEmail", "Mo@X.org"}}, "mo@x.org", "Mo@X.org"},
      {AppType::VELLORA, {{"PlayerEmail", "Mo@X.org"}}, "", ""},
      // CAROUSEL takes the legacy key over as stored, case and all.
      {AppType::CAROUSEL, {{"PlayerEmail", "Caro@X.org"}}, "Caro@X.org", "Caro@X.org"},
      {AppType::CAROUSEL, {{"PlayerEmail", "Caro@X.org"}, {"playerEmail", "New@X.org"}}, "new@x.org", "New@X.org"},
  };
  for (const auto& c : cases) {
    // The account caches the email after the first read and the hook keeps the edition, so keys
    // and both sets of statics must be cleared before each case.
    PlayerPrefs::DeleteAll();
    UserAccount::ResetForTesting();
    app::AppStartHook::ResetForTesting();
    UseEdition(c.edition);
    for (const auto& [k, v] : c.stored) PlayerPrefs::SetString(k, v);
    GameObject* o = GameObject::Create("Account");
    UserAccount* a = o->AddComponent<UserAccount>();
    const std::string key = app::AppStartHook::savedEmailKey();
    EXPECT_EQ(a->playerEmail(), c.read) << app::AppStartHook::AppTypeName(c.edition);
    // Shows what the read left behind: CAROUSEL has copied the legacy address into its own key
    // only when that key was empty.
    EXPECT_EQ(PlayerPrefs::GetString(key), c.editionKeyAfter) << app::AppStartHook::AppTypeName(c.edition);
    // Removed at once and not at the end of a frame, so the next case does not begin beside a
    // living account.
    platform::engine::DestroyImmediate(o);
  }
}

TEST_F(UserAccountTest, TheActiveProfileMustNameAProfileOnlyWhileOnline) {
  PlayerPrefs::SetString("CurrentActiveProfile", "Ann");
  UserAccount* a = MakeAccount();
  // "Ann" is the beginning of "Anna" but names no profile, so this also shows that the whole name
  // has to match.
  a->profileInfo = {{"Anna", {}}, {"Ben", {}}};
  // Offline the profile list cannot be relied on, so the stored name is returned unchecked.
  // Online, a name missing from the list reads as empty.
  SetOnline(false);
  EXPECT_EQ(a->activeProfile(), "Ann");
  SetOnline(true);
  EXPECT_EQ(a->activeProfile(), "");
  EXPECT_EQ(PlayerPrefs::GetString("CurrentActiveProfile"), "Ann");  // the key is left
  a->SetActiveProfile("Ben");
  EXPECT_EQ(a->activeProfile(), "Ben");
  // A first profile without a name switches the check off.
  a->profileInfo = {{"", {}}, {"Anna", {}}};
  a->SetActiveProfile("Zed");
  EXPECT_EQ(a->activeProfile(), "Zed");
  a->ResetCurrentProfile();
  EXPECT_EQ(a->activeProfile(), "");
  // The fallback "x" tells an empty stored text from a missing key: the reset writes "" and does
  // not delete.
  EXPECT_EQ(PlayerPrefs::GetString("CurrentActiveProfile", "x"), "");
}

TEST_F(UserAccountTest, ThePlatform3FlagOnlyEverSwitchesOn) {
  UserAccount* a = MakeAccount();
  EXPECT_FALSE(a->hasP3Brush());
  // Writing false stores nothing even on a fresh install, and after a true it changes nothing.
  // Only clearing the stored values takes the flag back.
  a->SetHasP3Brush(false);
  EXPECT_FALSE(PlayerPrefs::HasKey("hasP3Brush"));
  a->SetHasP3Brush(true);
  a->SetHasP3Brush(false);
  EXPECT_TRUE(a->hasP3Brush());
  EXPECT_EQ(PlayerPrefs::GetInt("hasP3Brush"), 1);
  EXPECT_TRUE(app::Account().hasP3Brush());  // the shell's view

  // A staff address reads true without any brush; the domain is a setting.
  PlayerPrefs::DeleteAll();
  app::AccountAddresses::SetStaffEmailDomain("staff.example");
  // Clears the static instance; otherwise the account added next would count as a duplicate of the
  // first and remove itself.
  UserAccount::ResetForTesting();
  GameObject* o = GameObject::Create("Other");
  UserAccount* staff = o->AddComponent<UserAccount>();
  // The domain is set in lower case and the address typed in mixed case, so the comparison has to
  // ignore case.
  staff->SetPlayerEmail("Jo@Staff.Example");
  EXPECT_TRUE(staff->hasP3Brush());
  // The answer comes from the address each time and is not written down, so another address on the
  // same phone does not inherit it.
  EXPECT_FALSE(PlayerPrefs::HasKey("hasP3Brush"));
}

TEST_F(UserAccountTest, TheLastBrushIsPlatform3ByItsSerial) {
  UserAccount* a = MakeAccount();
  // In these cases serials starting with OVA or OVN read true and OVE reads false. The lower-case
  // "ova1" reads false as well, so the match depends on case.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"OVA123", true}, {"OVN9", true}, {"OVE1", false}, {"ova1", false}, {"", false}};
  for (const auto& [serial, p3] : cases) {
    a->SetLastOndaviDevice(serial);
    EXPECT_EQ(a->isLastBrushP3(), p3) << serial;
  }
}

TEST_F(UserAccountTest, KnownBrushesGrowOnlyByNewSerials) {
  UserAccount* a = MakeAccount();
  EXPECT_FALSE(a->isAlienBrush("OVA1"));  // nothing known: no brush is alien
  a->LogOndaviID("");                     // an empty serial is not a brush
  EXPECT_TRUE(a->ondaviID.empty());
  EXPECT_FALSE(PlayerPrefs::HasKey("ConnectedOVID"));

  a->SetLastOndaviDevice("OVA1");  // the first brush becomes known
  EXPECT_EQ(PlayerPrefs::GetString("ConnectedOVID"), "OVA1");
  EXPECT_EQ(PlayerPrefs::GetString("LastOndaviDevice"), "OVA1");
  a->SetLastOndaviDevice("OVA2");  // one known: the list stays
  EXPECT_EQ(PlayerPrefs::GetString("ConnectedOVID"), "OVA1");
  // OVA2 is the last brush used, yet still alien: setting the last device fills the known list
  // only while it is empty. Further brushes join through LogOndaviID.
  EXPECT_TRUE(a->isAlienBrush("OVA2"));
  EXPECT_FALSE(a->isAlienBrush("OVA1"));

  a->LogOndaviID("OVA2");
  a->LogOndaviID("OVA1");  // known: nothing written
  // Serials are joined with "|&|" in the order they were added, and the repeated OVA1 leaves the
  // text as it was.
  EXPECT_EQ(PlayerPrefs::GetString("ConnectedOVID"), "OVA1|&|OVA2");
  a->SetLastOndaviFirmware("1.2.3");
  EXPECT_EQ(PlayerPrefs::GetString("LastOndaviFirmware"), "1.2.3");
}

TEST_F(UserAccountTest, AViewedNewsItemIsAppendedEachTimeAndItsDateMoves) {
  // Without an account object nothing is recorded.
  UserAccount::LogViewedNewsItem(12);
  EXPECT_FALSE(PlayerPrefs::HasKey("ViewedNewsItems"));

  UserAccount* a = MakeAccount();
  UserAccount::LogViewedNewsItem(12);
  const std::string day1 = UserAccount::DateText(DateTime::Today());
  // Ids are padded with zeros to four digits, so 12 becomes "0012". Longer ids are not cut: 12345
  // stays as it is.
  EXPECT_EQ(PlayerPrefs::GetString("ViewedNewsItems"), "0012");
  EXPECT_EQ(PlayerPrefs::GetString("ViewedNewsDates"), "0012$*$" + day1);
  UserAccount::LogViewedNewsItem(7);
  // Two days of 86400 seconds move the clock on, so that the second viewing of item 12 gets a
  // different day text.
  clock->AdvanceSeconds(2 * 86400.0);
  UserAccount::LogViewedNewsItem(12);
  const std::string day3 = UserAccount::DateText(DateTime::Today());
  ASSERT_NE(day1, day3);
  EXPECT_EQ(PlayerPrefs::GetString("ViewedNewsItems"), "0012|&|0007|&|0012");
  // The dates hold one entry per item, with "$*$" between id and day and "%#%" between entries.
  // Item 12 keeps its first place and gets the new day, while the list of ids above has it twice.
  EXPECT_EQ(PlayerPrefs::GetString("ViewedNewsDates"), "0012$*$" + day3 + "%#%0007$*$" + day1);
  EXPECT_EQ(a->viewedNewsIDs.size(), 3u);
  UserAccount::LogViewedNewsItem(12345);
  EXPECT_EQ(a->viewedNewsIDs.back(), "12345");
}

TEST_F(UserAccountTest, InsuranceIdsIgnoreEmptyWrites) {
  UserAccount* a = MakeAccount();
  // Stored after the account was made and still found, so the id is read on first use and not when
  // the account starts.
  PlayerPrefs::SetString("PolicyID", "P-0");
  EXPECT_EQ(a->insurance.policy_id(), "P-0");
  a->insurance.SetPolicy_id("P-1");
  // An empty id, as a reply without one would give, must not wipe a known policy from memory or
  // key.
  a->insurance.SetPolicy_id("");
  EXPECT_EQ(a->insurance.policy_id(), "P-1");
  EXPECT_EQ(PlayerPrefs::GetString("PolicyID"), "P-1");
  a->insurance.SetQl_customer_id("C-1");
  a->insurance.SetSubscription_id("S-1");
  EXPECT_EQ(PlayerPrefs::GetString("InsuranceCustomerID"), "C-1");
  EXPECT_EQ(PlayerPrefs::GetString("InsuranceSubID"), "S-1");
}

TEST_F(UserAccountTest, HidingFeedbackWithoutBrushInputOnlyStoresTheFlag) {
  UserAccount* a = MakeAccount();
  a->SetHideFeedbackMessages(true);
  EXPECT_TRUE(a->hideFeedbackMessages());
  EXPECT_EQ(PlayerPrefs::GetInt("HideETBFeedback"), 1);
  a->SetHideFeedbackMessages(false);
  // The fallback of 7 shows that a 0 was really written; a missing key would return 7.
  EXPECT_EQ(PlayerPrefs::GetInt("HideETBFeedback", 7), 0);
}

TEST_F(UserAccountTest, ASecondAccountRemovesItselfUnlessAResetIsUnderWay) {
  UserAccount* first = MakeAccount();
  GameObject* other = GameObject::Create("Second");
  // A checked reference, since the component destroys itself and a plain pointer would be left
  // dangling.
  platform::engine::ObjectRef<UserAccount> second(other->AddComponent<UserAccount>());
  // The duplicate goes at the end of the frame, not inside AddComponent, so one frame has to pass
  // before the check.
  Frame(0);
  EXPECT_FALSE(second);
  EXPECT_EQ(UserAccount::instance, first);
  EXPECT_TRUE(Logged("Duplicate Second"));

  // With the reset flag up the rule turns round: the newcomer takes over as the instance although
  // the first account still exists.
  app::AppStartHook::forceReset = true;
  UserAccount* third = other->AddComponent<UserAccount>();
  EXPECT_EQ(UserAccount::instance, third);
}

TEST_F(UserAccountTest, TheShellSeesAndDestroysTheAccount) {
  EXPECT_FALSE(app::Account().HasInstance());
  MakeAccount();
  EXPECT_TRUE(app::Account().HasInstance());
  app::Account().DestroyInstance();
  // HasInstance answers false as soon as the shell asks for the removal, while the component
  // itself leaves the object only with the next frame.
  EXPECT_FALSE(app::Account().HasInstance());
  Frame(0);
  EXPECT_EQ(host->GetComponent<UserAccount>(), nullptr);
  EXPECT_EQ(UserAccount::instance, nullptr);
  // A new account without a reset keeps the family client that is still there.
  OndaviAPIHandler* first = client;
  GameObject* again = GameObject::Create("Again");
  again->AddComponent<UserAccount>();
  Frame(0);
  EXPECT_EQ(UserAccount::apiConnect, first);
  EXPECT_EQ(OndaviAPIHandler::instance, first);
  EXPECT_EQ(again->GetComponent<OndaviAPIHandler>(), nullptr);
}

TEST_F(UserAccountTest, PauseEitherWayAndQuitStampTheLaunchDay) {
  UserAccount* a = MakeAccount();
  // The clock moves at least a day before each event, so a stamp left by the event before cannot
  // pass for the new one.
  clock->AdvanceSeconds(86400.0 * 3);
  engine->SetPause(true);
  EXPECT_EQ(a->lastAppLaunch(), DateTime::Today());
  clock->AdvanceSeconds(86400.0);
  // Coming back stamps the day as well, which covers an app left in the background past midnight.
  engine->SetPause(false);
  EXPECT_EQ(a->lastAppLaunch(), DateTime::Today());
  clock->AdvanceSeconds(86400.0);
  engine->Quit();
  EXPECT_EQ(a->lastAppLaunch(), DateTime::Today());
}

}  // namespace
}  // namespace accounttest
