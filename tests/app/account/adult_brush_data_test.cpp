// The grown-up brushing-data and game-data requests over the local grown-up backend: sessions,
// recommendations, streak, benchmark, reward balance with its user-id fallback, the brushing
// report, quiz questions and the game-data stores, with their queries, conversions and answer
// rules.

#include <string>
#include <vector>

#include "adult_fixture.h"

namespace adulttest {
namespace {

using platform::ui::DateTime;
using sim::Answer;
using sim::GrownUpBackend;
using ojson = nlohmann::ordered_json;
using Sessions = std::vector<Handler::BrushDataResponse>;

// Builds one stored session as the backend's JSON. Just id and timestamp vary, so the tests can
// tell sessions apart by id and try several date forms. The user_id "someone" is deliberately not
// the logged-in user's id: finding it in a converted record proves that it was read from the JSON
// and not filled in from the account.
ojson Session(const std::string& id, const std::string& timestamp) {
  return ojson{{"profile_id", "p1"},
               {"ondavi_id", "OVA100"},
               {"left", 0.25},
               {"right", 0.5},
               {"up", 0.75},
               {"down", 1.0},
               {"stationary", 0.1},
               {"timestamp", timestamp},
               {"game_id", "g1"},
               {"game_name", "laser"},
               {"utc_offset", "+01:00"},
               {"offline", true},
               {"target_duration", 120},
               {"fake", false},
               {"id", id},
               {"user_id", "someone"}};
}

// Adds one registered and logged-in user to the shared set-up, because the requests here take
// their target_user_id from the account. A test that needs another state, such as an empty id or a
// second user, overwrites the saved log-in itself.
class AdultBrushDataTest : public AdultClientTest {
 protected:
  // The base set-up has to run first: it starts the backend that registers the user and creates
  // the account that SaveLogin writes to.
  void SetUp() override {
    AdultClientTest::SetUp();
    sim::GrownUpUser u;
    u.email = "brush@x.de";
    u.password = "pw";
    token = backend.AddUser(u);
    // The backend gives out the id, so it is looked up by e-mail after AddUser and not written
    // down as a constant.
    userId = backend.UserByEmail("brush@x.de")->id;
    SaveLogin("brush@x.de", token, userId);
  }
  // Starts a routine on the client, as its callers do.
  void Start(platform::engine::Coroutine routine) { client->StartCoroutine(std::move(routine)); }
  // Takes a path below the REST root and puts the root in front. The result is empty when no such
  // request was recorded, so a test should dereference it without a check just where an answer has
  // already proved that the request was made.
  std::optional<sim::RecordedRequest> Last(const char* method, const std::string& path) {
    return backend.Server().Last(method, ApiPath(path));
  }

  // Kept so that a test can check later that the account still holds the same token, which means
  // it was not logged out.
  std::string token;
  std::string userId;
};

// Goes through three replies to one request: no sessions, more sessions than asked for, and a body
// of the wrong shape.
TEST_F(AdultBrushDataTest, BrushDataAsksForTheLastSessionsAndConvertsThem) {
  client->GetBrushData(receiver->gameObject(), "Answer", 5);
  AnswersUntil(1);
  // The comparison is on the raw query, so it fixes the order of the parameters as well as their
  // values.
  EXPECT_EQ(Last("GET", "/brush_data/")->rawQuery, "target_user_id=" + userId + "&n=5");
  ASSERT_NE(receiver->got[0].TryAs<Sessions>(), nullptr);
  // A user without sessions gets an empty list and not -1, so callers can tell "nothing yet" from
  // a failure.
  EXPECT_TRUE(receiver->got[0].TryAs<Sessions>()->empty());

  std::vector<ojson> sessions;
  // Seven sessions, s1 to s7, against a request for five: s1 and s2 must drop out, leaving s3 at
  // index 0 and s7 at index 4.
  for (int i = 1; i <= 7; ++i) sessions.push_back(Session("s" + std::to_string(i), "2021-03-04T05:06:07"));
  // The newest session gets the other date form, with a fraction and a Z, so that one reply
  // carries both forms.
  sessions.back()["timestamp"] = "2021-03-04T05:06:07.123Z";
  backend.AddBrushSessions(userId, sessions);
  client->GetBrushData(receiver->gameObject(), "Answer", 5);
  AnswersUntil(2);
  const auto* got = receiver->got[1].TryAs<Sessions>();
  ASSERT_NE(got, nullptr);
  // Asserted and not just expected, since the next lines index up to element 4.
  ASSERT_EQ(got->size(), 5u);
  EXPECT_EQ((*got)[0].id, "s3");
  EXPECT_EQ((*got)[4].id, "s7");
  const Handler::BrushDataResponse& s = (*got)[0];
  EXPECT_EQ(s.timestamp, DateTime(2021, 3, 4, 5, 6, 7));
  // Neither the .123 fraction nor the Z may show in the converted value: it equals that of s3,
  // whose text had neither, and the hour is not shifted.
  EXPECT_EQ((*got)[4].timestamp, DateTime(2021, 3, 4, 5, 6, 7));
  EXPECT_EQ(s.profile_id, "p1");
  EXPECT_EQ(s.ondavi_id, "OVA100");
  EXPECT_FLOAT_EQ(s.left, 0.25f);
  EXPECT_FLOAT_EQ(s.down, 1.0f);
  // 0.1 has no exact binary form and is narrowed from the JSON number to a float, hence the
  // comparison with a tolerance.
  EXPECT_FLOAT_EQ(s.stationary, 0.1f);
  EXPECT_EQ(s.game_name, "laser");
  EXPECT_EQ(s.utc_offset, "+01:00");
  EXPECT_TRUE(s.offline);
  EXPECT_FALSE(s.fake);
  EXPECT_EQ(s.target_duration, 120);
  EXPECT_EQ(s.user_id, "someone");

  // A 2xx body that is not a bare array answers -1.
  backend.Server().Script("GET", ApiPath("/brush_data/"), Answer::Json(200, {{"array", ojson::array()}}), 1);
  client->GetBrushData(receiver->gameObject(), "Answer", 5);
  AnswersUntil(3);
  // The scripted body is an object that wraps the array under a key. Status 200 alone is therefore
  // not enough for a list.
  EXPECT_EQ(Describe(receiver->got[2]), "-1");
}

TEST_F(AdultBrushDataTest, RecommendationsWithoutAConnectionAnswerAtOnceUnsent) {
  // Stored before the connection goes, so the -1 below cannot come from missing data. The second
  // entry leaves out code, index and sample_text and must still be converted.
  backend.SetRecommendations(userId, ojson::array({{{"priority", 1},
                                                    {"category", "coverage"},
                                                    {"code", "C1"},
                                                    {"index", 3},
                                                    {"sample_text", "Brush the back teeth"}},
                                                   {{"priority", 2}, {"category", "speed"}}}));
  Offline();
  client->GetUserRecommendations(receiver->gameObject(), "Answer");
  // No frame has run since the call, so the answer must have been delivered inside it.
  ASSERT_EQ(receiver->got.size(), 1u);
  EXPECT_EQ(Describe(receiver->got[0]), "-1");
  // Runs the engine once without moving the clock, to give a request that was wrongly started a
  // chance to show up on the server.
  Frame(0);
  EXPECT_FALSE(Last("GET", "/brush_data/recommendations"));
  // Others are sent all the same and answer -1 at their first look.
  client->GetBrushStreakData(receiver->gameObject(), "Answer");
  // Again no frame lies between call and count: the routine runs up to its first look at the
  // connection within the call itself.
  ASSERT_EQ(receiver->got.size(), 2u);
  EXPECT_EQ(Describe(receiver->got[1]), "-1");

  Online();
  client->GetUserRecommendations(receiver->gameObject(), "Answer");
  // The receiver still holds the two offline answers, so the online one is the third and sits at
  // index 2.
  AnswersUntil(3);
  EXPECT_EQ(Last("GET", "/brush_data/recommendations")->rawQuery, "target_user_id=" + userId);
  const auto* list = receiver->got[2].TryAs<std::vector<Handler::Recommendation>>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].priority, 1);
  EXPECT_EQ((*list)[0].code, "C1");
  EXPECT_EQ((*list)[0].index, 3);
  EXPECT_EQ((*list)[0].sample_text, "Brush the back teeth");
  EXPECT_EQ((*list)[1].category, "speed");
}

// Reads three different records for one user, then repeats the benchmark request for a user who
// has none.
TEST_F(AdultBrushDataTest, StreakBenchmarkAndRewardBalance) {
  // The two dates use different forms, one without a zone and one with milliseconds and a Z. The
  // point and cent values differ from each other, so a mix-up of fields would show.
  backend.SetStreak(userId, ojson{{"user_id", userId},
                                  {"user_email", "brush@x.de"},
                                  {"date_first_brush", "2026-01-02T08:00:00"},
                                  {"date_today", "2026-02-03T00:00:00.000Z"},
                                  {"days_current_streak", 4},
                                  {"days_best_streak", 9},
                                  {"points_earned_total", 300},
                                  {"cents_earned_total", 150},
                                  {"points_earned_current_streak", 40},
                                  {"cents_earned_current_streak", 20}});
  // Both averages are sent incomplete, with different members present, which shows that a partial
  // record is accepted.
  backend.SetBenchmark(userId, ojson{{"user_id", userId},
                                     {"start_date", "2026-01-01"},
                                     {"user_secret_score", 71},
                                     {"user_score_percentile", 88},
                                     {"user_average", {{"n_syncs", 12}, {"coverage", 0.8}}},
                                     {"community_average", {{"duration", 101.5}}}});
  backend.SetPoints(userId, 450, 2.25f);
  // Each request is awaited before the next is sent. That ties got[0], got[1] and got[2] to
  // streak, benchmark and balance; sent together, they could arrive in another order, and
  // AnswersUntil could find more answers than it asserts.
  client->GetBrushStreakData(receiver->gameObject(), "Answer");
  AnswersUntil(1);
  client->GetBenchmarkData(receiver->gameObject(), "Answer");
  AnswersUntil(2);
  client->GetRewardStatus(receiver->gameObject(), "Answer");
  AnswersUntil(3);

  const auto* streak = receiver->got[0].TryAs<Handler::BrushStreakInfo>();
  ASSERT_NE(streak, nullptr);
  EXPECT_EQ(streak->date_first_brush, DateTime(2026, 1, 2, 8, 0, 0));
  // "2026-02-03T00:00:00.000Z" has to equal the plain date, that is, midnight with no shift for a
  // time zone.
  EXPECT_EQ(streak->date_today, DateTime(2026, 2, 3));
  EXPECT_EQ(streak->days_current_streak, 4);
  EXPECT_EQ(streak->days_best_streak, 9);
  EXPECT_EQ(streak->cents_earned_current_streak, 20);
  const auto* bench = receiver->got[1].TryAs<Handler::BenchmarkResponse>();
  ASSERT_NE(bench, nullptr);
  // Unlike the dates of the streak, this one stays text and is compared as such.
  EXPECT_EQ(bench->start_date, "2026-01-01");
  EXPECT_EQ(bench->user_score_percentile, 88);
  // The backend sends the whole number 12, while the record keeps it as a float like the other
  // averages.
  EXPECT_FLOAT_EQ(bench->user_average.n_syncs, 12.0f);
  EXPECT_FLOAT_EQ(bench->user_average.coverage, 0.8f);
  EXPECT_FLOAT_EQ(bench->community_average.duration, 101.5f);
  const auto* points = receiver->got[2].TryAs<Handler::PointsBalance>();
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->points, 450);
  EXPECT_FLOAT_EQ(points->euros, 2.25f);

  // Not set: the backend's 404 refusal arrives as its text (status-first).
  sim::GrownUpUser other;
  // A second user without a benchmark. SaveLogin then swaps e-mail, token and id together, so that
  // the request is made by this user for himself and fails just for want of data.
  other.email = "other@x.de";
  const std::string otherToken = backend.AddUser(other);
  SaveLogin("other@x.de", otherToken, backend.UserByEmail("other@x.de")->id);
  client->GetBenchmarkData(receiver->gameObject(), "Answer");
  AnswersUntil(4);
  // The whole JSON body arrives as a string, not the detail taken out of it. Describe adds the
  // "text:" in front.
  EXPECT_EQ(Describe(receiver->got[3]), "text:{\"detail\":\"no benchmark for this user\"}");
}

// Compares the reward request with the streak request twice: in where they find the user id, and
// in how they answer the same redirect.
TEST_F(AdultBrushDataTest, TheRewardBalanceFallsBackToTheLastRepliesIdAndReadsErrorFirst) {
  backend.SetPoints(userId, 10, 0.05f);
  // With the stored id emptied, the record placed in tempUserResponseData below is the one
  // remaining source of the id.
  account->SetUser_id("");
  Handler::UserInfoResponseJSON reply;
  reply.id = userId;
  account->tempUserResponseData = Value::Record(reply);
  client->GetRewardStatus(receiver->gameObject(), "Answer");
  AnswersUntil(1);
  EXPECT_EQ(Last("GET", "/brush_data/rewards")->rawQuery, "target_user_id=" + userId);
  ASSERT_NE(receiver->got[0].TryAs<Handler::PointsBalance>(), nullptr);
  // The streak takes no such fallback.
  client->GetBrushStreakData(receiver->gameObject(), "Answer");
  AnswersUntil(2);
  // The parameter is still sent, with an empty value. What the backend answers to that does not
  // matter here, so just the query is checked.
  EXPECT_EQ(Last("GET", "/brush_data/streak")->rawQuery, "target_user_id=");
  // Error-first: a 302 answers -1 here, -2 for a status-first request.
  backend.Server().Script("GET", ApiPath("/brush_data/*"), Answer::RedirectWithoutLocation());
  // The script above ends in a wildcard and has no use count, so the same redirect meets this
  // request and the streak request after it.
  client->GetRewardStatus(receiver->gameObject(), "Answer");
  AnswersUntil(3);
  client->GetBrushStreakData(receiver->gameObject(), "Answer");
  AnswersUntil(4);
  EXPECT_EQ(Describe(receiver->got[2]), "-1");
  EXPECT_EQ(Describe(receiver->got[3]), "-2");
}

// Follows a report from the request body through to the converted record, with a culture set that
// would upset date reading if it were used.
TEST_F(AdultBrushDataTest, TheReportKeepsTheAnswersOrderAndReadsItsDatesInvariantly) {
  // The phone's culture writes day before month; the backend's dates are ISO all the same.
  ASSERT_TRUE(platform::ui::CultureInfo::SetCurrentCulture("de-DE"));
  // The entries are built by index so that the checks can recompute them. For i = 1 the durations
  // entry is 2026-03-02 with am 101 and pm 111.
  ojson durations = ojson::array(), frequencies = ojson::array();
  for (int i = 0; i < 3; ++i)
    durations.push_back({{"date", "2026-03-0" + std::to_string(i + 1)}, {"am", 100 + i}, {"pm", 110 + i}});
  // Seven days, 2026-03-10 to 2026-03-16, with times_brushed equal to the index, so an entry out
  // of place would show.
  for (int i = 0; i < 7; ++i)
    frequencies.push_back({{"date", "2026-03-1" + std::to_string(i)},
                           {"times_brushed", i},
                           {"day_of_week", "d" + std::to_string(i)}});
  // Spoils the date of the last entry alone, to see what one unreadable date does to the rest of
  // the report.
  frequencies[6]["date"] = "not a date";
  // The sides down, left and right each carry a single pressure level, a different one per side,
  // so a mix-up of sides or levels would show. The coverage has one date with a time and one
  // without.
  backend.SetBrushReport(
      userId,
      ojson{
          {"pressure",
           {{"up", {{"low", 0.1}, {"moderate", 0.2}, {"high", 0.7}}},
            {"down", {{"low", 0.3}}},
            {"left", {{"moderate", 0.4}}},
            {"right", {{"high", 0.5}}}}},
          {"coverage",
           {{"start_date", "2026-03-01"}, {"end_date", "2026-03-07T00:00:00"}, {"up", 0.9}, {"total", 0.75}}},
          {"durations", durations},
          {"frequencies", frequencies}});
  // The ranges are given by position, in the order in which the body below writes them: coverage,
  // durations, frequencies, pressure.
  Handler::BrushDataRequestJSON dates{{"2026-03-01", "2026-03-07"},
                                      {"2026-03-01", "2026-03-03"},
                                      {"2026-03-10", "2026-03-16"},
                                      {"2026-03-01", "2026-03-07"}};
  client->GetBrushDataReport(receiver->gameObject(), "Answer", dates);
  AnswersUntil(1);
  auto rq = Last("POST", "/brush_data/report");
  ASSERT_TRUE(rq);
  EXPECT_EQ(rq->rawQuery, "target_user_id=" + userId);
  // Compared as a whole string, so key order and the absence of spaces are fixed along with the
  // values.
  const std::string body = R"({"coverage":{"start_date":"2026-03-01","end_date":"2026-03-07"},)"
                           R"("durations":{"start_date":"2026-03-01","end_date":"2026-03-03"},)"
                           R"("frequencies":{"start_date":"2026-03-10","end_date":"2026-03-16"},)"
                           R"("pressure":{"start_date":"2026-03-01","end_date":"2026-03-07"}})";
  EXPECT_EQ(rq->body, body);
  // This works because the fixture marks the build as non-production and catches the console
  // lines.
  EXPECT_TRUE(Logged("JSON REQUEST BODY: " + body));

  const auto* report = receiver->got[0].TryAs<Handler::BrushReport>();
  ASSERT_NE(report, nullptr);
  // The sizes are asserted before the loops, which index by a fixed count.
  ASSERT_EQ(report->durations.size(), 3u);
  ASSERT_EQ(report->frequencies.size(), 7u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(report->durations[i].date, DateTime(2026, 3, i + 1));
    EXPECT_EQ(report->durations[i].am, 100 + i);
    EXPECT_EQ(report->durations[i].pm, 110 + i);
  }
  // Stops before index 6, the entry with the spoiled date, which has its own check below.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(report->frequencies[i].date, DateTime(2026, 3, 10 + i));
    EXPECT_EQ(report->frequencies[i].times_brushed, i);
    EXPECT_EQ(report->frequencies[i].day_of_week, "d" + std::to_string(i));
  }
  // An unreadable date becomes the default value. The entry stays in the list, and the rest of the
  // report is still delivered.
  EXPECT_EQ(report->frequencies[6].date, DateTime());  // 0001-01-01 00:00:00
  EXPECT_EQ(report->coverage.start_date, DateTime(2026, 3, 1));
  // The end date was sent with T00:00:00 and the start date without a time; both come out as
  // midnight.
  EXPECT_EQ(report->coverage.end_date, DateTime(2026, 3, 7));
  EXPECT_FLOAT_EQ(report->coverage.up, 0.9f);
  EXPECT_FLOAT_EQ(report->coverage.total, 0.75f);
  EXPECT_FLOAT_EQ(report->pressure.up.high, 0.7f);
  EXPECT_FLOAT_EQ(report->pressure.down.low, 0.3f);
  EXPECT_FLOAT_EQ(report->pressure.left.moderate, 0.4f);
  EXPECT_FLOAT_EQ(report->pressure.right.high, 0.5f);

  // A report request without its ranges is refused with the validation record.
  client->GetBrushDataReport(receiver->gameObject(), "Answer", {});
  AnswersUntil(2);
  // Describe prints the number of entries in the validation detail: four, as many as the request
  // has ranges.
  EXPECT_EQ(Describe(receiver->got[1]), "invalid:4");
}

// Covers the query's escaping, the backend's filter and limit as they reach the client, and a lost
// connection.
TEST_F(AdultBrushDataTest, QuizQuestionsEscapeTheirQueryAndKeepTheirOrder) {
  // Four questions in one category, of which the first, third and fourth are English. The last
  // three leave out their answers.
  backend.AddQuizQuestions(
      {{{"category", "teeth & gums"},
        {"language", "en"},
        {"question_text", "How long?"},
        {"correct_answer", "2 min"},
        {"wrong_answers", {"10 s", "1 h"}}},
       {{"category", "teeth & gums"}, {"language", "de"}, {"question_text", "Wie lange?"}},
       {{"category", "teeth & gums"}, {"language", "en"}, {"question_text", "How often?"}},
       {{"category", "teeth & gums"}, {"language", "en"}, {"question_text", "Third"}}});
  client->GetQuizQuestions(receiver->gameObject(), "Answer", 2, "en", "teeth & gums");
  AnswersUntil(1);
  auto rq = Last("GET", "/game_data/quiz/questions");
  // An unescaped & would end the category after "teeth " and start a new parameter. The space goes
  // out as %20, not as a plus sign.
  EXPECT_EQ(rq->rawQuery, "n=2&language=en&category=teeth%20%26%20gums");
  // The server's decoded view of the same query, which shows that the escaping can be undone
  // without loss.
  EXPECT_EQ(rq->Query("category"), "teeth & gums");
  const auto* list = receiver->got[0].TryAs<std::vector<Handler::quizQuestionResponse>>();
  ASSERT_NE(list, nullptr);
  // Three questions match the language and the limit is 2: "Wie lange?" falls out by language and
  // "Third" by the limit.
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].question_text, "How long?");
  EXPECT_EQ((*list)[0].correct_answer, "2 min");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((*list)[0].wrong_answers, (std::vector<std::string>{"10 s", "1 h"}));
  EXPECT_EQ((*list)[1].question_text, "How often?");
  // A connection dropped without an answer ends the wait with -1.
  backend.Server().Script("GET", ApiPath("/game_data/quiz/questions"), Answer::Drop(), 1);
  client->GetQuizQuestions(receiver->gameObject(), "Answer", 2, "en", "x");
  AnswersUntil(2);
  EXPECT_EQ(Describe(receiver->got[1]), "-1");
}

// The send and retrieve calls return routines that have to be started, unlike the Get calls above.
// First comes a full round trip, then a table of failures, then a refused token on the currency
// store.
TEST_F(AdultBrushDataTest, GameDataStoresAnswerByTheirRules) {
  // The game name contains & and = on purpose, since both would break the query if they were sent
  // as they are.
  Start(client->SendGameData(receiver->gameObject(), "Answer", "laser&x=1", R"({"level":3})"));
  AnswersUntil(1);
  EXPECT_EQ(Describe(receiver->got[0]), "text:");  // 201: an empty text
  auto sent = Last("POST", "/game_data/");
  EXPECT_EQ(sent->rawQuery, "target_user_id=" + userId + "&game_name=laser%26x%3D1");
  // The backend holds the data under the decoded name. value_or turns a missing entry into a
  // failed comparison instead of an access to an empty optional.
  EXPECT_EQ(backend.GameData(userId, "laser&x=1").value_or(""), R"({"level":3})");

  Start(client->RetrieveGameData(receiver->gameObject(), "Answer", "laser&x=1"));
  AnswersUntil(2);
  // The stored JSON comes back as its text, unparsed.
  EXPECT_EQ(Describe(receiver->got[1]), R"(text:{"level":3})");
  Start(client->SendCurrencyData(receiver->gameObject(), "Answer", R"({"coins":7})"));
  AnswersUntil(3);
  // Sending currency answers with the stored text, while sending game data answered with an empty
  // one.
  EXPECT_EQ(Describe(receiver->got[2]), R"(text:{"coins":7})");
  Start(client->RetrieveCurrencyData(receiver->gameObject(), "Answer"));
  AnswersUntil(4);
  EXPECT_EQ(Describe(receiver->got[3]), R"(text:{"coins":7})");
  // Currency is read from /game_data/shared but sent to /game_data/currency, as the script at the
  // end of this test shows. No game name is in the query, so it belongs to the user and not to one
  // game.
  EXPECT_EQ(Last("GET", "/game_data/shared")->rawQuery, "target_user_id=" + userId);

  // One scripted failure: which call meets it and what Describe must print for the answer. The
  // name appears in the message when a case fails.
  struct Case {
    const char* name;
    bool send;  // SendGameData, else RetrieveGameData
    Answer answer;
    std::string want;
  };
  // The sends keep their failures apart: a 500 is -1, a 403 is a record with its detail, a 404 is
  // the body's text. The three retrievals all end in -1, whatever the status was.
  const std::vector<Case> cases = {
      {"send 500", true, Answer::ServerError(), "-1"},
      {"send 403", true, GrownUpBackend::Detail(403, "not allowed to act for another user"),
       "refused:not allowed to act for another user"},
      {"send 404", true, Answer::Text(404, "gone"), "text:gone"},
      {"retrieve 404", false, GrownUpBackend::Detail(404, "no game data"), "-1"},
      {"retrieve 401 token", false, GrownUpBackend::Detail(401, "could not validate API token"), "-1"},
      {"retrieve 302", false, Answer::RedirectWithoutLocation(), "-1"},
  };
  // Counts on from the four answers already held, so the six cases end at ten.
  std::size_t n = receiver->got.size();
  for (const Case& c : cases) {
    // The method "*" lets one script serve both the POST of a send and the GET of a retrieval.
    const int id = backend.Server().Script("*", ApiPath("/game_data/"), c.answer, 1);
    if (c.send)
      Start(client->SendGameData(receiver->gameObject(), "Answer", "laser", "{}"));
    else
      Start(client->RetrieveGameData(receiver->gameObject(), "Answer", "laser"));
    AnswersUntil(++n);
    EXPECT_EQ(Describe(receiver->got.back()), c.want) << c.name;
    // Takes the script away by its id, so that it cannot reach the next case.
    backend.Server().Unscript(id);
  }
  // The refused token of the retrieval neither alerts nor logs out.
  Frame();
  EXPECT_FALSE(AlertShown());
  // The token is unchanged, so the 401 in the table did not log the user out.
  EXPECT_EQ(account->token(), token);
  // Sending the same refusal to a status-first store does.
  backend.Server().Script("POST", ApiPath("/game_data/currency"),
                          GrownUpBackend::Detail(401, "could not validate API token"), 1);
  Start(client->SendCurrencyData(receiver->gameObject(), "Answer", "{}"));
  // Waits for the alert and not for an answer, because this path delivers none; AnswersUntil would
  // run into its time limit.
  ASSERT_TRUE(testing_support::Eventually([&] {
    Frame(0.0);
    return AlertShown();
  }));
  // n still stands at ten: the refused token ended in the alert, and the receiver was told
  // nothing.
  EXPECT_EQ(receiver->got.size(), n);
}

// Six requests of different kinds are made without a connection and without a single frame between
// them.
TEST_F(AdultBrushDataTest, OfflineTheStoresAnswerAtTheirFirstLook) {
  Offline();
  Start(client->RetrieveGameData(receiver->gameObject(), "Answer", "laser"));
  Start(client->SendGameData(receiver->gameObject(), "Answer", "laser", "{}"));
  Start(client->RetrieveCurrencyData(receiver->gameObject(), "Answer"));
  Start(client->SendCurrencyData(receiver->gameObject(), "Answer", "{}"));
  client->GetBrushData(receiver->gameObject(), "Answer", 1);
  client->GetQuizQuestions(receiver->gameObject(), "Answer", 1, "en", "x");
  // With no frame run, six answers mean that each call gave its own before it returned.
  ASSERT_EQ(receiver->got.size(), 6u);
  for (const Value& v : receiver->got) EXPECT_EQ(Describe(v), "-1");
}

}  // namespace
}  // namespace adulttest
