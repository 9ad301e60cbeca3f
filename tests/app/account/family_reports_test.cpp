// The family client's reports, rewards, recommendation log, campaigns, flags and extras over the
// local family backend: paths and queries (escaped), the answer records and their conversions,
// the timed, untimed and fixed-limit waits on the manual clock, and the failure answers.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account_fixture.h"
#include "platform/ui/device_facts.h"

namespace accounttest {
namespace {

using platform::ui::DateTime;
using platform::ui::DayOfWeek;
using platform::ui::TimeSpan;
using H = OndaviAPIHandler;
using ojson = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// Runs client requests end to end against a backend with one known family account, and checks both
// what the server received and what the caller was handed. A request is started with a receiver
// object and the method name "Got"; the answers pile up in that receiver's got list, and Answer(r,
// n) waits for the n-th. SetUp leaves the client online with a matching token and user id and an
// empty request list, so later lookups see the test's own traffic. Replies come from data set on
// the backend or from a scripted answer that replaces it for one request. Time moves through
// Frame, so the waiting tests count frames exactly.
class FamilyReportsTest : public AccountEnv {
 protected:
  void SetUp() override {
    AccountEnv::SetUp();
    UseEdition(AppType::ONDAVIAPP);
    SetOnline(true);
    // The region is sent with the reports: this value is the region=DE expected in their queries.
    platform::ui::DeviceFacts::SetRegionCode("DE");
    StartBackend();
    BuildGlobalUI();
    MakeAccount();
    sim::FamilyAccount family;
    family.email = "parent@example.org";
    family.profiles = {{"Anna", {}, 7}};
    // The 600 available points lie above the PayPal minimum of 500, so a PayPal redemption with an
    // address goes through and books 600 points. The statement test reads the same figures back.
    family.rewards.earned = 900;
    family.rewards.available = 600;
    family.rewards.minimumPointsForPaypal = 500;
    family.rewards.options = {{"paypal", 5.5f, "EUR"}, {"ondavi", 6.0f, "EUR"}};
    token = backend->AddAccount(family);
    userId = backend->AccountByToken(token)->userId;
    // The client's requests carry this token in their Auth header and the id in their queries, so
    // both must match the account just added to the backend.
    account->SetToken(token);
    account->SetUser_id(userId);
    Frame(0);
    // The account's start looks the phone up; once that request is in and forgotten, every
    // request the server records is the test's own.
    ASSERT_TRUE(Until([&] { return !Server().Requests("POST", "/device").empty(); }));
    Server().ClearRequests();
  }
  void TearDown() override {
    // The region was set through a static call and would otherwise outlive this test and reach the
    // next one.
    platform::ui::DeviceFacts::ResetToDefaults();
    AccountEnv::TearDown();
  }
  sim::ScriptedHttpServer& Server() { return backend->Server(); }
  // The server records and scripts full paths, so they need the REST root in front. Backend
  // setters such as SetReport take the path without it.
  std::string Api(const std::string& path) { return std::string(sim::FamilyBackend::kRestRoot) + path; }
  // Starts a routine on the client, as its callers do.
  void Start(platform::engine::Coroutine routine) { client->StartCoroutine(std::move(routine)); }
  // A hanging answer for `path`, the request sent and held.
  void HoldNext(const std::string& method, const std::string& path) {
    // The last argument limits the script to one request; a later request to the same path gets
    // the backend's normal answer again.
    Server().Script(method, Api(path), sim::Answer::Hang(), 1);
  }
  // No Frame runs in here, so the manual clock stands still until the request has reached the
  // server. Frames counted afterwards are therefore pure waiting time. A request the client has
  // given up on still counts: the picture test waits for 2 after its first request has ended.
  void WaitHeld(int n) { ASSERT_TRUE(Server().WaitForHeld(n, std::chrono::seconds(5))); }

  std::string token;
  std::string userId;
};

// ---- conversions ----

TEST(FamilyReportConversions, DatesWeekdaysAndDurations) {
  using app::ondavi::ReportDate;
  // Only the date part is kept, so a full timestamp and a bare date give the same midnight.
  EXPECT_EQ(ReportDate("2024-05-06T07:08:09Z"), DateTime(2024, 5, 6));
  EXPECT_EQ(ReportDate("2024-05-06"), DateTime(2024, 5, 6));
  // A date that cannot be read gives MinValue instead of throwing. The list covers empty and too
  // short text, letters in the month or year, month 13, and 30 February, which does not exist even
  // in the leap year 2024.
  for (const char* bad : {"", "2024-05-0", "2024-xx-06", "2024-13-06", "abcd-05-06", "2024-02-30"})
    EXPECT_EQ(ReportDate(bad), DateTime::MinValue()) << bad;

  // On the wire 1 to 7 run from Monday to Sunday. Numbers outside that range, here 0, 8 and -3,
  // fall back to Monday.
  const std::vector<std::pair<int, DayOfWeek>> days = {
      {0, DayOfWeek::Monday},   {1, DayOfWeek::Monday}, {2, DayOfWeek::Tuesday},  {3, DayOfWeek::Wednesday},
      {4, DayOfWeek::Thursday}, {5, DayOfWeek::Friday}, {6, DayOfWeek::Saturday}, {7, DayOfWeek::Sunday},
      {8, DayOfWeek::Monday},   {-3, DayOfWeek::Monday}};
  for (const auto& [wire, want] : days) EXPECT_EQ(app::ondavi::ReportWeekday(wire), want) << wire;

  // Units add up, so P1DT1S is 86400 + 1 = 86401, and a leading minus negates the whole. Text that
  // breaks the format gives zero: no P in front, units out of order (PT1S2M), a fraction on
  // minutes, a number with no unit (PT5). A caller thus cannot tell a malformed duration from a
  // real zero.
  const std::vector<std::pair<const char*, double>> durations = {
      {"PT1M50S", 110}, {"PT45S", 45},     {"PT2M", 120}, {"PT1H", 3600}, {"P1D", 86400}, {"PT0.5S", 0.5},
      {"-PT30S", -30},  {"P1DT1S", 86401}, {"", 0},       {"null", 0},    {"PT", 0},      {"P", 0},
      {"1M50S", 0},     {"PT1S2M", 0},     {"PT1.5M", 0}, {"PTxS", 0},    {"PT5", 0}};
  for (const auto& [text, seconds] : durations)
    EXPECT_DOUBLE_EQ(app::ondavi::XmlDuration(text).TotalSeconds(), seconds) << text;
}

// ---- paths, queries and headers ----

TEST_F(FamilyReportsTest, EachRequestGoesToItsPathWithItsQuery) {
  // One receiver serves the whole table, so the answer to case i is number i + 1 in its list.
  Receiver* r = MakeReceiver("Got");
  GameObject* o = r->gameObject();
  struct Case {
    std::function<void()> start;
    std::string method, path, rawQuery;
  };
  // The id goes into the expected text as it is, which holds as long as generated ids contain
  // nothing that needs escaping.
  const std::string u = "user_id=" + userId;
  // The expected queries differ in small ways that matter: the summary names no profile, the
  // frequency report sends no week_starts_on, and an ONDAVI redemption drops the address it was
  // given but keeps the trailing "&". Checking flags is the same POST as adding one, with an empty
  // flag.
  const std::vector<Case> cases = {
      {[&] { client->RetrieveSummary(userId, o, "Got", 3); }, "GET", "/report/summary/week/3",
       u + "&week_starts_on=Monday&include_offline=true&region=DE"},
      {[&] { client->RetrieveWeeklyBrushTimes(userId, "Anna", 1, o, "Got"); }, "GET",
       "/report/durations/week/1", u + "&profile=Anna&week_starts_on=Monday&include_offline=true&region=DE"},
      {[&] { client->RetrieveFrequencyReport(userId, "Anna", 0, o, "Got"); }, "GET",
       "/report/frequencies/month/0", u + "&profile=Anna&include_offline=true&region=DE"},
      {[&] { client->RetrieveSurfaceAverages(userId, "Anna", H::RangeType::MONTH, 2, o, "Got"); }, "GET",
       "/report/surfaces/month/2", u + "&profile=Anna&week_starts_on=Monday&include_offline=true&region=DE"},
      {[&] { client->RetrieveSurfaceAverages(userId, "Anna", H::RangeType::WEEK, 0, o, "Got"); }, "GET",
       "/report/surfaces/week/0", u + "&profile=Anna&week_starts_on=Monday&include_offline=true&region=DE"},
      {[&] { client->RetrieveRewardsSummary(userId, o, "Got"); }, "GET", "/rewards/statement", u},
      {[&] { client->RedeemRewards(userId, H::RedemptionType::ONDAVI, "ignored@x.de", o, "Got"); }, "POST",
       "/rewards/redeem", u + "&redeem_method=ondavi&"},
      {[&] { client->RedeemRewards(userId, H::RedemptionType::PAYPAL, "a+b@x.de", o, "Got"); }, "POST",
       "/rewards/redeem", u + "&redeem_method=paypal&redeem_email=a%2Bb%40x.de"},
      {[&] { client->LogRecommendationEvent(userId, {}, o, "Got"); }, "POST", "/recommendations/given", ""},
      {[&] { client->RetrieveCampaigns(o, "Got"); }, "GET", "/campaigns", ""},
      {[&] { client->CheckUserCampaignFlags(o, "Got"); }, "POST", "/account/flags", "flag="},
      {[&] { client->PostCampaignFlag("spring&x=1", o, "Got"); }, "POST", "/account/flags",
       "flag=spring%26x%3D1"},
      {[&] { Start(client->GetFeaturedGameGResult(o, "Got")); }, "GET", "/data/featured_game", ""},
      {[&] { Start(client->GetAvailableJigsawsInformationResult(o, "Got")); }, "GET", "/data/puzzle_pics",
       ""},
      {[&] { Start(client->GetJigsawsBytesResult(o, "Got", "sea side")); }, "GET", "/data/puzzle_pics",
       "pic_name=sea%20side"},
      {[&] { Start(client->SendBonusFeatureCompletion(o, "Got")); }, "GET", "/data/puzzle_reward", ""},
      {[&] { client->RetrieveSolvaneResult(userId, o, "Got"); }, "GET", "/data/solvane", ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.path + "?" + c.rawQuery);
    cases[i].start();
    // Waiting for the answer before the next case starts keeps one table request in flight at a
    // time, so Last finds this case's request. The value itself is not looked at; a failure record
    // for a report that was never set counts as well.
    ASSERT_NE(Answer(r, i + 1), nullptr);
    // (The account's own start requests may arrive in between.)
    auto rq = Server().Last(c.method, Api(c.path));
    ASSERT_TRUE(rq);
    // The raw text is compared, not the parsed parameters, so the order of the parameters and
    // their exact escapes are fixed too.
    EXPECT_EQ(rq->rawQuery, c.rawQuery);
    EXPECT_EQ(rq->Header("Auth"), token);
  }
  // What the server read back from the escaped texts.
  auto paypal = Server().Requests("POST", Api("/rewards/redeem"));
  // The table redeems with ONDAVI first and PayPal second, so index 0 is the request without an
  // address and index 1 the one with it.
  ASSERT_EQ(paypal.size(), 2u);
  // The plus sign had to travel as %2B, since a bare "+" in a query is commonly read as a space.
  EXPECT_EQ(paypal[1].Query("redeem_email"), "a+b@x.de");
  // The redemption's POST body is a single zero byte. It is built by count because a string made
  // from the literal "\0" would be empty.
  EXPECT_EQ(paypal[0].body, std::string(1, '\0'));
  auto flags = Server().Requests("POST", Api("/account/flags"));
  ASSERT_EQ(flags.size(), 2u);
  EXPECT_EQ(flags[1].Query("flag"), "spring&x=1");
  // Without escaping, "spring&x=1" would have split into a flag "spring" and a second parameter x.
  EXPECT_FALSE(flags[1].HasQuery("x"));
  // The body repeats the flag next to the user's id and e-mail. The e-mail is empty because SetUp
  // gives the account only a token and an id. Comparing parsed JSON leaves the key order open.
  EXPECT_EQ(nlohmann::json::parse(flags[0].body),
            (nlohmann::json{{"user_id", userId}, {"user_email", ""}, {"flag", ""}}));
  // A profile holding "&" stays one value.
  client->RetrieveFrequencyReport(userId, "Tom&Jerry", 0, o, "Got");
  ASSERT_NE(Answer(r, cases.size() + 1), nullptr);
  auto report = Server().Last("GET", Api("/report/frequencies/month/0"));
  EXPECT_EQ(report->Query("profile"), "Tom&Jerry");
  // The four are user_id, profile, include_offline and region. An unescaped "&" in the name would
  // have made "Jerry" a fifth.
  EXPECT_EQ(report->query.size(), 4u);
}

TEST_F(FamilyReportsTest, OnlyTheBonusGoesWithoutContentType) {
  Receiver* r = MakeReceiver("Got");
  Start(client->SendBonusFeatureCompletion(r->gameObject(), "Got"));
  const Value* v = Answer(r);
  ASSERT_NE(v, nullptr);
  // The reply's text reaches the receiver as a plain string, not as a parsed record.
  EXPECT_EQ(v->As<std::string>(""), "Bonus recorded");
  EXPECT_EQ(backend->PuzzleBonuses(), 1);
  auto bonus = Server().Last("GET", Api("/data/puzzle_reward"));
  EXPECT_FALSE(bonus->HasHeader("Content-Type"));
  EXPECT_EQ(bonus->Header("Auth"), token);
  client->RetrieveSolvaneResult(userId, r->gameObject(), "Got");
  ASSERT_NE(Answer(r, 2), nullptr);
  // The charity total is a GET to the same /data group and does carry the header, which shows that
  // the bonus is the exception and not GET requests as such.
  EXPECT_EQ(Server().Last("GET", Api("/data/solvane"))->Header("Content-Type"), "application/json");
}

TEST_F(FamilyReportsTest, OfflineEveryRequestAnswersMinusOneAtOnceAndSendsNothing) {
  // SetUp went online, so the client and account exist as usual and just the connection is
  // missing.
  SetOnline(false);
  Receiver* r = MakeReceiver("Got");
  GameObject* o = r->gameObject();
  client->RetrieveSummary(userId, o, "Got", 0);
  client->RetrieveWeeklyBrushTimes(userId, "Anna", 0, o, "Got");
  client->RetrieveFrequencyReport(userId, "Anna", 0, o, "Got");
  client->RetrieveSurfaceAverages(userId, "Anna", H::RangeType::WEEK, 0, o, "Got");
  client->RetrieveRewardsSummary(userId, o, "Got");
  client->RedeemRewards(userId, H::RedemptionType::ONDAVI, "", o, "Got");
  client->LogRecommendationEvent(userId, {}, o, "Got");
  client->RetrieveCampaigns(o, "Got");
  client->PostCampaignFlag("x", o, "Got");
  client->CheckUserCampaignFlags(o, "Got");
  Start(client->GetFeaturedGameGResult(o, "Got"));
  Start(client->GetAvailableJigsawsInformationResult(o, "Got"));
  Start(client->GetJigsawsBytesResult(o, "Got", "x"));
  Start(client->SendBonusFeatureCompletion(o, "Got"));
  client->RetrieveSolvaneResult(userId, o, "Got");
  // No frame has run since the first call, so the 15 answers must have been delivered inside the
  // calls themselves. Code that starts a request has to be ready for its receiver to be called
  // before the call returns.
  ASSERT_EQ(r->got.size(), 15u);
  // The fallback 0 differs from -1, so a value that is not an int fails the check as well.
  for (const Value& v : r->got) EXPECT_EQ(v.As<int>(0), -1);
  // One more frame gives a request that was merely put off the chance to show up before the
  // server's list is read.
  Frame(0);
  // The account may send requests of its own, so the list need not be empty; it must just hold
  // none of these paths. rfind with position 0 matches at the start alone, which makes it a prefix
  // test.
  for (const auto& rq : Server().Requests())
    for (const char* sent : {"/report", "/rewards", "/recommendations", "/campaigns", "/account/flags", "/data"})
      EXPECT_NE(rq.path.rfind(Api(sent), 0), 0u) << rq.path;
}

// ---- reports ----

TEST_F(FamilyReportsTest, TheWeekSummaryConvertsItsProfilesAndDates) {
  // The days are listed as 7, 1, 3 to show that the client keeps the server's order and does not
  // sort. Ben's average is the text "null", which must come out as a zero duration. The empty
  // profile argument goes with the summary query, which names no profile.
  backend->SetReport(userId, "/report/summary/week/0", "",
                     ojson{{"profiles",
                            {{{"name", "Anna"},
                              {"average_brushing_time", "PT1M50S"},
                              {"times_brushed", 9},
                              {"daily_frequencies",
                               {{{"day_of_week", 7}, {"day_of_month", 12}, {"frequency", 2}},
                                {{"day_of_week", 1}, {"day_of_month", 13}, {"frequency", 1}},
                                {{"day_of_week", 3}, {"day_of_month", 15}, {"frequency", 0}}}}},
                             {{"name", "Ben"}, {"average_brushing_time", "null"}, {"times_brushed", 0}}}},
                           {"start_date", "2026-04-13T00:00:00"},
                           {"end_date", "2026-04-19T23:59:59"}});
  // The empty array is spelled out because a brace list would not produce one in this JSON
  // library.
  backend->SetReport(
      userId, "/report/summary/week/1", "",
      ojson{{"profiles", ojson::array()}, {"start_date", "2026-04-06"}, {"end_date", "2026-04-12"}});
  Receiver* r = MakeReceiver("Got");
  client->RetrieveSummary(userId, r->gameObject(), "Got", 0);
  const Value* v = Answer(r);
  ASSERT_NE(v, nullptr);
  const auto* week = v->TryAs<H::WeekSummary>();
  ASSERT_NE(week, nullptr);
  ASSERT_EQ(week->profiles.size(), 2u);
  const auto& anna = week->profiles[0];
  EXPECT_EQ(anna.name, "Anna");
  EXPECT_EQ(anna.times_brushed, 9);
  EXPECT_EQ(anna.average_brushing_time, TimeSpan(0, 1, 50));
  ASSERT_EQ(anna.daily_frequencies.size(), 3u);
  EXPECT_EQ(anna.daily_frequencies[0].day, DayOfWeek::Sunday);
  EXPECT_EQ(anna.daily_frequencies[0].dayOfMonth, 12);
  EXPECT_EQ(anna.daily_frequencies[0].frequency, 2);
  EXPECT_EQ(anna.daily_frequencies[1].day, DayOfWeek::Monday);
  EXPECT_EQ(anna.daily_frequencies[2].day, DayOfWeek::Wednesday);
  EXPECT_EQ(week->profiles[1].average_brushing_time, TimeSpan());
  EXPECT_EQ(week->start_date, DateTime(2026, 4, 13));
  EXPECT_EQ(week->end_date, DateTime(2026, 4, 19));  // midnight, the time of day dropped

  client->RetrieveSummary(userId, r->gameObject(), "Got", 1);
  // This is the second value on the same receiver, hence the count of 2.
  v = Answer(r, 2);
  ASSERT_NE(v, nullptr);
  week = v->TryAs<H::WeekSummary>();
  ASSERT_NE(week, nullptr);
  EXPECT_TRUE(week->profiles.empty());
  EXPECT_EQ(week->start_date, DateTime(2026, 4, 6));
  EXPECT_EQ(week->end_date, DateTime(2026, 4, 12));
}

TEST_F(FamilyReportsTest, TheProfileReportsConvertTheirFigures) {
  // Tuesday's pm holds text that is no duration; it must become zero without spoiling the rest of
  // the report.
  backend->SetReport(userId, "/report/durations/week/0", "Anna",
                     ojson{{"days",
                            {{{"name", "Mon"}, {"am", "PT1M50S"}, {"pm", "PT2M"}},
                             {{"name", "Tue"}, {"am", "PT0S"}, {"pm", "garbage"}}}},
                           {"start_date", "2026-04-13"},
                           {"end_date", "2026-04-19"},
                           {"max_target_duration", 150}});
  // Weekday 8 is out of range and must arrive as Monday, while its day of the month stays 2.
  backend->SetReport(userId, "/report/frequencies/month/1", "Anna",
                     ojson{{"days",
                            {{{"day_of_week", 6}, {"day_of_month", 1}, {"frequency", 2}},
                             {{"day_of_week", 8}, {"day_of_month", 2}, {"frequency", 1}}}},
                           {"start_date", "2026-03-01T00:00:00"},
                           {"end_date", "2026-03-31T00:00:00"}});
  // The backend sends whole percentages, and the client hands them on as fractions of one.
  backend->SetReport(userId, "/report/surfaces/month/2", "Anna",
                     ojson{{"total", 75},
                           {"left", 0},
                           {"right", 100},
                           {"up", 50},
                           {"down", 5},
                           {"previous", "/report/surfaces/month/3"},
                           {"next", "/report/surfaces/month/1"},
                           {"start_date", "2026-02-01"},
                           {"end_date", "2026-02-28"}});
  Receiver* r = MakeReceiver("Got");
  client->RetrieveWeeklyBrushTimes(userId, "Anna", 0, r->gameObject(), "Got");
  client->RetrieveFrequencyReport(userId, "Anna", 1, r->gameObject(), "Got");
  client->RetrieveSurfaceAverages(userId, "Anna", H::RangeType::MONTH, 2, r->gameObject(), "Got");
  // The three requests run at the same time and their answers may arrive in any order, so the loop
  // below sorts them by type and not by index.
  ASSERT_NE(Answer(r, 3), nullptr);
  const H::weeklyBrushTimes* times = nullptr;
  const H::MonthFrequencyReport* month = nullptr;
  const H::surfaceCoverageReport* surfaces = nullptr;
  for (const Value& v : r->got) {
    if (auto* t = v.TryAs<H::weeklyBrushTimes>()) times = t;
    if (auto* m = v.TryAs<H::MonthFrequencyReport>()) month = m;
    if (auto* s = v.TryAs<H::surfaceCoverageReport>()) surfaces = s;
  }
  ASSERT_TRUE(times && month && surfaces);
  ASSERT_EQ(times->days.size(), 2u);
  EXPECT_EQ(times->days[0].name, "Mon");
  EXPECT_EQ(times->days[0].am, TimeSpan(0, 1, 50));
  EXPECT_EQ(times->days[0].pm, TimeSpan(0, 2, 0));
  EXPECT_EQ(times->days[1].pm, TimeSpan());  // not a duration
  // The target stays the plain number from the wire; it is not turned into a TimeSpan like am and
  // pm.
  EXPECT_EQ(times->maxTargetDuration, 150);
  EXPECT_EQ(times->startDate, DateTime(2026, 4, 13));
  ASSERT_EQ(month->days.size(), 2u);
  EXPECT_EQ(month->days[0].day, DayOfWeek::Saturday);
  EXPECT_EQ(month->days[1].day, DayOfWeek::Monday);
  EXPECT_EQ(month->days[1].dayOfMonth, 2);
  EXPECT_EQ(month->endDate, DateTime(2026, 3, 31));
  // 75 divided by 100 is 0.75, and the 5 below becomes 0.05. That one has no exact float form,
  // hence the tolerant comparison.
  EXPECT_FLOAT_EQ(surfaces->total, 0.75f);
  EXPECT_FLOAT_EQ(surfaces->left, 0.0f);
  EXPECT_FLOAT_EQ(surfaces->right, 1.0f);
  EXPECT_FLOAT_EQ(surfaces->up, 0.5f);
  EXPECT_FLOAT_EQ(surfaces->down, 0.05f);
  EXPECT_EQ(surfaces->startDate, DateTime(2026, 2, 1));
  EXPECT_EQ(surfaces->endDate, DateTime(2026, 2, 28));
}

TEST_F(FamilyReportsTest, ReportFailuresAnswerByTheirStatus) {
  Receiver* r = MakeReceiver("Got");
  // No report set: the backend's 404 failure record.
  client->RetrieveSurfaceAverages(userId, "Anna", H::RangeType::WEEK, 9, r->gameObject(), "Got");
  const Value* v = Answer(r);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->Is<H::responseFailJSON>());
  EXPECT_EQ(v->TryAs<H::responseFailJSON>()->reason, "No report");
  struct Case {
    sim::Answer answer;
    std::string want;
  };
  // A server error gives -1 and a redirect without a target -2. A 200 is not enough on its own: an
  // HTML page or a JSON array where a record is expected also gives -1. A dropped connection hands
  // this untimed report's receiver an empty value.
  const std::vector<Case> cases = {{sim::Answer::ServerError(), "-1"},
                                   {sim::Answer::RedirectWithoutLocation(), "-2"},
                                   {sim::Answer::Html(200), "-1"},
                                   {sim::Answer::Text(200, "[]", "application/json"), "-1"},
                                   {sim::Answer::Drop(), "none"}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int id = Server().Script("GET", Api("/report/*"), cases[i].answer, 1);
    client->RetrieveFrequencyReport(userId, "Anna", 0, r->gameObject(), "Got");
    // The 404 above was answer 1, so case i is answer i + 2.
    v = Answer(r, i + 2);
    ASSERT_NE(v, nullptr);
    // The fallback 99 is none of the expected codes, so a value of another type shows up as a
    // mismatch.
    EXPECT_EQ(v->IsNone() ? "none" : std::to_string(v->As<int>(99)), cases[i].want) << i;
    // Removing the script keeps one that was not used up from answering the next case.
    Server().Unscript(id);
  }
  // The timed summary reads a transport error as -1.
  Server().Script("GET", Api("/report/*"), sim::Answer::Drop(), 1);
  client->RetrieveSummary(userId, r->gameObject(), "Got", 0);
  // One 404 and five cases make six answers, so this is the seventh, cases.size() + 2.
  v = Answer(r, cases.size() + 2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->As<int>(99), -1);
}

// ---- waiting ----

TEST_F(FamilyReportsTest, UntimedReportsNeitherTimeOutNorTouchTheSharedTimer) {
  HoldNext("GET", "/report/surfaces/week/0");
  Receiver* r = MakeReceiver("Got");
  // The timer is static and shared by the requests. The odd starting value is a marker: a reset
  // would show as 0, and added frame time as more than 4.
  H::requestTimer = 4.0f;
  client->RetrieveSurfaceAverages(userId, "Anna", H::RangeType::WEEK, 0, r->gameObject(), "Got");
  WaitHeld(1);
  for (int i = 0; i < 80; ++i) Frame(0.5);  // 40 s, far past the shared 15 s
  EXPECT_TRUE(r->got.empty());
  EXPECT_FLOAT_EQ(H::requestTimer, 4.0f);
  // A timed summary started now does not end the untimed one either.
  HoldNext("GET", "/report/summary/week/0");
  Receiver* timed = MakeReceiver("Got");
  Frame(0);  // the first look, inside the call, adds the last frame's time
  client->RetrieveSummary(userId, timed->gameObject(), "Got", 0);
  WaitHeld(2);
  // Starting a timed request sets the shared timer back to zero, which wipes out the marker.
  EXPECT_FLOAT_EQ(H::requestTimer, 0.0f);
  // 31 frames of 0.5 s make 15.5 s, the first step beyond the 15 s limit.
  for (int i = 0; i < 31; ++i) Frame(0.5);
  ASSERT_EQ(timed->got.size(), 1u);
  EXPECT_EQ(timed->got[0].As<int>(0), -1);
  EXPECT_TRUE(r->got.empty());
  // The held reply, once let go, is read by its status (503 -> -1).
  Server().ReleaseHung();
  ASSERT_NE(Answer(r), nullptr);
  EXPECT_EQ(r->got[0].As<int>(0), -1);
}

TEST_F(FamilyReportsTest, TheFeaturedGameGivesUpAfterThreeSecondsAndAPictureAfterTen) {
  Receiver* game = MakeReceiver("Got");
  Receiver* picture = MakeReceiver("Got");
  HoldNext("GET", "/data/featured_game");
  Start(client->GetFeaturedGameGResult(game->gameObject(), "Got"));
  WaitHeld(1);
  for (int i = 0; i < 6; ++i) Frame(0.5);  // 3.0 s: not yet past the limit
  EXPECT_TRUE(game->got.empty());
  // The seventh frame brings the timer to 3.5 s. The limit has to be passed, not just reached.
  Frame(0.5);
  ASSERT_EQ(game->got.size(), 1u);
  EXPECT_EQ(game->got[0].As<int>(0), -1);

  HoldNext("GET", "/data/puzzle_pics");
  // A request adds the last frame's time at its first look. Without this empty frame the picture
  // would start at 0.5 s and give up within the 20 frames below, where it must still be waiting.
  Frame(0);
  Start(client->GetJigsawsBytesResult(picture->gameObject(), "Got", "sea"));
  WaitHeld(2);
  for (int i = 0; i < 20; ++i) Frame(0.5);  // 10.0 s
  EXPECT_TRUE(picture->got.empty());
  Frame(0.5);
  ASSERT_EQ(picture->got.size(), 1u);
  EXPECT_EQ(picture->got[0].As<int>(0), -1);
}

TEST_F(FamilyReportsTest, ALaterRequestRestartsTheFixedLimitsClock) {
  Receiver* game = MakeReceiver("Got");
  Receiver* other = MakeReceiver("Got");
  HoldNext("GET", "/data/featured_game");
  Start(client->GetFeaturedGameGResult(game->gameObject(), "Got"));
  WaitHeld(1);
  for (int i = 0; i < 5; ++i) Frame(0.5);  // 2.5 s
  HoldNext("GET", "/campaigns");
  // As above, an empty frame keeps the last 0.5 s from being added to the timer that the campaigns
  // request restarts.
  Frame(0);
  client->RetrieveCampaigns(other->gameObject(), "Got");
  WaitHeld(2);
  // Both requests add their frame time to the one timer, 2 x 0.5 s a frame.
  Frame(0.5);
  Frame(0.5);
  Frame(0.5);
  EXPECT_TRUE(game->got.empty());  // 4.0 s since it was sent; 2.5 s on the restarted timer at its look
  // The game was started first and looks first. After the restart it reads 0.5, 1.5, 2.5 and now
  // 3.5 s, because the campaigns request adds its own 0.5 s between looks. It therefore ends on
  // this fourth frame, 4.5 s after it was sent, while the campaigns request goes on waiting.
  Frame(0.5);
  ASSERT_EQ(game->got.size(), 1u);
  EXPECT_EQ(game->got[0].As<int>(0), -1);
  EXPECT_TRUE(other->got.empty());
}

// ---- rewards and recommendations ----

TEST_F(FamilyReportsTest, RewardsStatementAndRedemption) {
  Receiver* r = MakeReceiver("Got");
  client->RetrieveRewardsSummary(userId, r->gameObject(), "Got");
  const Value* v = Answer(r);
  ASSERT_NE(v, nullptr);
  const auto* statement = v->TryAs<H::RewardStatement>();
  ASSERT_NE(statement, nullptr);
  EXPECT_EQ(statement->earned, 900);
  EXPECT_EQ(statement->available, 600);
  EXPECT_EQ(statement->minimum_points_for_paypal, 500);
  ASSERT_EQ(statement->redeem_options.size(), 2u);
  EXPECT_EQ(statement->redeem_options[0].name, "paypal");
  EXPECT_FLOAT_EQ(statement->redeem_options[0].amount, 5.5f);
  EXPECT_EQ(statement->redeem_options[1].currency, "EUR");

  // Without an address the backend refuses paypal; the refusal is an unsuccessful result.
  client->RedeemRewards(userId, H::RedemptionType::PAYPAL, "", r->gameObject(), "Got");
  v = Answer(r, 2);
  ASSERT_NE(v, nullptr);
  // The refusal has the same type as a success, so callers must test the success member. A check
  // for the failure record would miss it.
  ASSERT_TRUE(v->Is<H::RewardRedeemResult>());
  EXPECT_FALSE(v->TryAs<H::RewardRedeemResult>()->success);
  EXPECT_EQ(v->TryAs<H::RewardRedeemResult>()->redeemMethod, H::RedemptionType::PAYPAL);
  // The result carries no reason; the backend's text goes to the log.
  EXPECT_TRUE(Logged("An e-mail is needed for paypal"));

  client->RedeemRewards(userId, H::RedemptionType::PAYPAL, "a+b@x.de", r->gameObject(), "Got");
  v = Answer(r, 3);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->TryAs<H::RewardRedeemResult>()->success);
  // The refused attempt left no entry behind. The one that went through took all 600 available
  // points.
  ASSERT_EQ(backend->Redemptions().size(), 1u);
  EXPECT_EQ(backend->Redemptions()[0].email, "a+b@x.de");
  EXPECT_EQ(backend->Redemptions()[0].points, 600);
}

TEST_F(FamilyReportsTest, ARedemptionAnswersItsResultForEveryStatus) {
  struct Case {
    sim::Answer answer;
    std::string want;  // "ok", "failed", "none", "-1"
  };
  // The status alone decides: 200 and 201 succeed though neither body is a proper reply, and the
  // error statuses and the redirect give a result marked failed. A dropped connection yields -1
  // with no result record, so callers have to handle both types.
  const std::vector<Case> cases = {
      {sim::Answer::Text(200, "whatever"), "ok"},
      {sim::Answer::Json(201, {{"a", 1}}), "ok"},
      {sim::FamilyBackend::Fail(400, "Not enough points"), "failed"},
      // A rejected token here is only logged: no alert, no log-out.
      {sim::FamilyBackend::Fail(401, "Unauthorised"), "failed"},
      {sim::Answer::ServerError(), "failed"},
      {sim::Answer::RedirectWithoutLocation(), "failed"},
      {sim::Answer::Drop(), "-1"},
  };
  Receiver* r = MakeReceiver("Got");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int id = Server().Script("POST", Api("/rewards/redeem"), cases[i].answer, 1);
    client->RedeemRewards(userId, H::RedemptionType::ONDAVI, "", r->gameObject(), "Got");
    const Value* v = Answer(r, i + 1);
    ASSERT_NE(v, nullptr) << i;
    // For a result record the int reading is just the fallback 99; the branch below replaces it.
    std::string got = v->IsNone() ? "none" : std::to_string(v->As<int>(99));
    if (auto* result = v->TryAs<H::RewardRedeemResult>()) {
      got = result->success ? "ok" : "failed";
      EXPECT_EQ(result->redeemMethod, H::RedemptionType::ONDAVI);
    }
    EXPECT_EQ(got, cases[i].want) << i;
    Server().Unscript(id);
  }
  // A further frame lets an alert or log-out that was put off appear before the checks.
  Frame(0);
  EXPECT_FALSE(AlertShown());
  EXPECT_TRUE(account->token() == token);
}

TEST_F(FamilyReportsTest, TheRecommendationLogAnswersOneWhateverTheBody) {
  H::RecommendationLogJSON log;
  // The values are, in order, the recommended game, the profile, the game played, its difficulty
  // and its performance, as the logged record further down shows. Numbers are sent as text.
  log.recommendations.push_back({"laser", "Anna", "quiz", "2", "0.8"});
  Receiver* r = MakeReceiver("Got");
  client->LogRecommendationEvent(userId, log, r->gameObject(), "Got");
  Server().Script("POST", Api("/recommendations/given"), sim::Answer::Html(200), 1);
  client->LogRecommendationEvent(userId, log, r->gameObject(), "Got");
  Server().Script("POST", Api("/recommendations/given"), sim::Answer::Text(204, ""), 1);
  client->LogRecommendationEvent(userId, log, r->gameObject(), "Got");
  ASSERT_NE(Answer(r, 3), nullptr);
  for (const Value& v : r->got) EXPECT_EQ(v.As<int>(0), 1);
  auto logs = backend->RecommendationLogs();
  // Three requests meet two one-use scripts, so at least one reaches the backend's own handler. An
  // exact count would depend on which request arrives first.
  ASSERT_GE(logs.size(), 1u);
  EXPECT_EQ(logs[0].dump(),
            R"({"recommendations":[{"played_game_difficulty":"2","played_game_id":"quiz",)"
            R"("played_game_performance":"0.8","profile_id":"Anna","recommended_game_id":"laser"}]})");
  const std::string body = Server().Requests("POST", Api("/recommendations/given"))[0].body;
  // The opening {"recommendations":[{" is 22 characters long, so the first key inside the entry
  // starts at index 22. In the backend's sorted dump played_game_difficulty stands there instead.
  EXPECT_EQ(body.find("recommended_game_id"), 22u);  // the record's own key order
  // The user id passed to the call is not sent in the body.
  EXPECT_EQ(body.find(userId), std::string::npos);
}

// ---- campaigns, flags and extras ----

TEST_F(FamilyReportsTest, CampaignsStartAndEndAtMidnight) {
  // The spring start has a time of 08:30 that must be dropped. The summer end cannot be read,
  // which must not cost the campaign its place in the list.
  backend->SetCampaigns({{"spring", "2026-03-20T08:30:00", "2026-06-20"}, {"summer", "2026-06-21", "bad"}});
  Receiver* r = MakeReceiver("Got");
  client->RetrieveCampaigns(r->gameObject(), "Got");
  const Value* v = Answer(r);
  ASSERT_NE(v, nullptr);
  const auto* list = v->TryAs<H::campaignsResponse>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->campaigns.size(), 2u);
  EXPECT_EQ(list->campaigns[0].name, "spring");
  EXPECT_EQ(list->campaigns[0].start, DateTime(2026, 3, 20));
  EXPECT_EQ(list->campaigns[0].end, DateTime(2026, 6, 20));
  EXPECT_EQ(list->campaigns[1].end, DateTime::MinValue());
}

TEST_F(FamilyReportsTest, FlagsAnswerTheRecordOrWhetherTheFlagIsThere) {
  backend->EditAccount(userId, [](sim::FamilyAccount& a) { a.flags = {"Spring2026"}; });
  Receiver* r = MakeReceiver("Got");
  // Asking without a flag returns the whole flag record, while asking with one returns 1 or 0.
  client->CheckUserCampaignFlags(r->gameObject(), "Got");
  const Value* v = Answer(r);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->Is<H::userFlags>());
  EXPECT_EQ(v->TryAs<H::userFlags>()->flags, std::vector<std::string>{"Spring2026"});

  // The backend adds the flag as sent; a flag differing only in case counts as found.
  client->PostCampaignFlag("spring2026", r->gameObject(), "Got");
  ASSERT_NE(Answer(r, 2), nullptr);
  // The fallback -9 keeps a value of the wrong type apart from a real 0 or 1.
  EXPECT_EQ(r->got[1].As<int>(-9), 1);
  // A flag the answer does not list gives 0.
  Server().Script("POST", Api("/account/flags"), sim::Answer::Json(200, {{"flags", {"other"}}}), 1);
  client->PostCampaignFlag("summer", r->gameObject(), "Got");
  ASSERT_NE(Answer(r, 3), nullptr);
  EXPECT_EQ(r->got[2].As<int>(-9), 0);
  // The routine form, started by its caller, answers the same way.
  Start(client->AccessCampaignFlags(r->gameObject(), "Got", userId, "SPRING2026"));
  ASSERT_NE(Answer(r, 4), nullptr);
  EXPECT_EQ(r->got[3].As<int>(-9), 1);
  // Failures: the record for 4xx, -1 for 5xx.
  Server().Script("POST", Api("/account/flags"), sim::FamilyBackend::Fail(409, "Flag locked"), 1);
  client->PostCampaignFlag("x", r->gameObject(), "Got");
  Server().Script("POST", Api("/account/flags"), sim::Answer::ServerError(), 1);
  client->PostCampaignFlag("y", r->gameObject(), "Got");
  // Both failing requests are in flight together and may finish in either order, so their answers
  // are gathered as text and sorted before the comparison. "-" sorts before "F", which puts -1
  // first.
  ASSERT_NE(Answer(r, 6), nullptr);
  std::vector<std::string> last;
  for (std::size_t i = 4; i < 6; ++i)
    last.push_back(r->got[i].Is<H::responseFailJSON>() ? r->got[i].TryAs<H::responseFailJSON>()->reason
                                                       : std::to_string(r->got[i].As<int>(99)));
  std::sort(last.begin(), last.end());
  EXPECT_EQ(last, (std::vector<std::string>{"-1", "Flag locked"}));
}

TEST_F(FamilyReportsTest, FeaturedGamePuzzlesAndCharityTotal) {
  backend->SetFeaturedGame("laser", 16, 2026);
  // The length is given because the data holds a zero byte, at which a string built from the bare
  // literal would end.
  const std::string png("\x89PNG\r\n\x1a\n\0\x01", 10);
  // The fourth field is the one that comes back as season_start, so the start follows the other
  // date here. The second puzzle leaves both dates empty and must still be listed.
  backend->SetPuzzles({{48, "sea", "2026-08-31", "2026-06-01", png}, {24, "forest", "", "", "F"}});
  backend->SetSolvaneTotal(12345);
  Receiver* r = MakeReceiver("Got");
  Start(client->GetFeaturedGameGResult(r->gameObject(), "Got"));
  // Waiting after each request fixes the order, so the checks below can use got[0] to got[4]
  // directly.
  ASSERT_NE(Answer(r, 1), nullptr);
  Start(client->GetAvailableJigsawsInformationResult(r->gameObject(), "Got"));
  ASSERT_NE(Answer(r, 2), nullptr);
  Start(client->GetJigsawsBytesResult(r->gameObject(), "Got", "sea"));
  ASSERT_NE(Answer(r, 3), nullptr);
  client->RetrieveSolvaneResult(userId, r->gameObject(), "Got");
  ASSERT_NE(Answer(r, 4), nullptr);
  Start(client->GetJigsawsBytesResult(r->gameObject(), "Got", "nowhere"));
  ASSERT_NE(Answer(r, 5), nullptr);

  const auto* game = r->got[0].TryAs<H::FeaturedGameJSON>();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->featured_game, "laser");
  EXPECT_EQ(game->week, 16);
  EXPECT_EQ(game->year, 2026);
  const auto* puzzles = r->got[1].TryAs<H::JigsawPuzzlesJSON>();
  ASSERT_NE(puzzles, nullptr);
  ASSERT_EQ(puzzles->jigsaws.size(), 2u);
  EXPECT_EQ(puzzles->jigsaws[0].name, "sea");
  EXPECT_EQ(puzzles->jigsaws[0].n_pieces, 48);
  // Puzzle dates are passed on as the server's text, unlike campaign dates, which become DateTime
  // values.
  EXPECT_EQ(puzzles->jigsaws[0].season_start, "2026-06-01");
  EXPECT_EQ(puzzles->jigsaws[1].name, "forest");
  const auto* bytes = r->got[2].TryAs<Bytes>();
  ASSERT_NE(bytes, nullptr);
  // The picture must arrive byte for byte, including the zero byte and the one after it.
  EXPECT_EQ(*bytes, Bytes(png.begin(), png.end()));
  EXPECT_EQ(r->got[3].As<int>(0), 12345);
  // An unknown picture name gives the failure record, so a caller must check the type before
  // reading bytes.
  ASSERT_TRUE(r->got[4].Is<H::responseFailJSON>());
  EXPECT_EQ(r->got[4].TryAs<H::responseFailJSON>()->reason, "Picture not found");
}

TEST_F(FamilyReportsTest, ExtrasFailByTheirStatus) {
  struct Case {
    const char* path;
    sim::Answer answer;
    std::string want;
  };
  // The codes follow the reports: -2 for a redirect without a target, -1 for a server error or an
  // unreadable body, and the record with its reason for a 404. A dropped connection gives -1 here,
  // not the empty value of the untimed reports.
  const std::vector<Case> cases = {
      {"/data/featured_game", sim::Answer::RedirectWithoutLocation(), "-2"},
      {"/data/featured_game", sim::Answer::Unavailable(), "-1"},
      {"/data/featured_game", sim::Answer::Html(200), "-1"},
      {"/data/puzzle_pics", sim::Answer::Json(200, {{"jigsaws", ojson::array()}}), "-1"},  // not a bare array
      {"/data/puzzle_pics", sim::Answer::Drop(), "-1"},
      {"/data/solvane", sim::FamilyBackend::Fail(404, "none yet"), "fail:none yet"},
      {"/campaigns", sim::Answer::Text(200, "[]"), "-1"},
  };
  Receiver* r = MakeReceiver("Got");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const int id = Server().Script("GET", Api(c.path), c.answer, 1);
    // The path is copied into a string because == on two char pointers would compare addresses,
    // not text.
    const std::string path = c.path;
    if (path == "/data/featured_game") Start(client->GetFeaturedGameGResult(r->gameObject(), "Got"));
    if (path == "/data/puzzle_pics")
      Start(client->GetAvailableJigsawsInformationResult(r->gameObject(), "Got"));
    if (path == "/data/solvane") client->RetrieveSolvaneResult(userId, r->gameObject(), "Got");
    if (path == "/campaigns") client->RetrieveCampaigns(r->gameObject(), "Got");
    const Value* v = Answer(r, i + 1);
    ASSERT_NE(v, nullptr) << i;
    const std::string got = v->Is<H::responseFailJSON>() ? "fail:" + v->TryAs<H::responseFailJSON>()->reason
                                                         : std::to_string(v->As<int>(99));
    EXPECT_EQ(got, c.want) << i << " " << c.path;
    Server().Unscript(id);
  }
  // A rejected token: nothing for the receiver, the log-out alert instead.
  Server().Script("GET", Api("/data/featured_game"), sim::FamilyBackend::Fail(401, "Unauthorised"), 1);
  Start(client->GetFeaturedGameGResult(r->gameObject(), "Got"));
  // No answer will come, so the test waits for the alert itself.
  ASSERT_TRUE(Until([&] { return AlertShown(); }));
  // The count still equals the number of cases, so the rejected token added nothing. A caller
  // waiting for its answer does not get one in this case.
  EXPECT_EQ(r->got.size(), cases.size());
}

}  // namespace
}  // namespace accounttest
