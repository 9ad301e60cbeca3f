// The grown-up client's shared road: the three answer rules against the answers a backend
// gives, the withheld token failure with its alert and log-out, the shared timer, delivery to
// active receivers only, the headers, the duplicate rule and the date helpers.

#include <string>
#include <vector>

#include "adult_fixture.h"
#include "app/account/start_login.h"

namespace adulttest {
namespace {

using sim::Answer;
using sim::GrownUpBackend;
using Rule = Handler::AnswerRule;

// Only the path and the rule are set, so every other field of the spec keeps its default and the
// cases differ in nothing but the rule under test.
Handler::RequestSpec Probe(Rule rule) {
  Handler::RequestSpec spec;
  spec.path = "/probe";
  spec.rule = rule;
  return spec;
}

// One backend answer and what each of the three rules must make of it, in the notation of
// Describe. "none" is special: it stands for no delivery at all, with the alert shown instead.
struct RuleCase {
  const char* name;
  Answer answer;  // ignored when offline
  bool offline;
  const char* errorFirst;
  const char* statusFirst;
  const char* textOnly;
};

// Runs each answer under all three rules. In the table ErrorFirst and StatusFirst part only on the
// 302, which gives -1 and -2. TextOnly passes on the body of the 200 and turns everything else
// into -1, even the token refusal, which under the other two rules is withheld from the receiver.
TEST_F(AdultClientTest, EachRuleAnswersWhatTheBackendSaid) {
  // The wording decides the token case: this 400 detail is withheld, while the 401 "password
  // incorrect" reaches the receiver as an ordinary refusal.
  const std::string tokenDetail = "could not validate API token";
  const std::vector<RuleCase> cases = {
      {"200", Answer::Text(200, "{\"a\":1}", "application/json"), false, "text:{\"a\":1}", "text:{\"a\":1}",
       "text:{\"a\":1}"},
      {"302", Answer::RedirectWithoutLocation(), false, "-1", "-2", "-1"},
      {"400 token", GrownUpBackend::Detail(400, tokenDetail), false, "none", "none", "-1"},
      {"401 other", GrownUpBackend::Detail(401, "password incorrect"), false, "refused:password incorrect",
       "refused:password incorrect", "-1"},
      {"404", Answer::Text(404, "not here"), false, "text:not here", "text:not here", "-1"},
      {"422", GrownUpBackend::Invalid("body", "email", "field required", "value_error.missing"), false,
       "invalid:1", "invalid:1", "-1"},
      {"422 empty", Answer::Json(422, {{"detail", nlohmann::ordered_json::array()}}), false, "invalid:0",
       "invalid:0", "-1"},
      {"422 unreadable", Answer::Html(422), false, "invalid:0", "invalid:0", "-1"},
      {"401 unreadable", Answer::Html(401), false, "refused:", "refused:", "-1"},
      {"500", Answer::ServerError(), false, "-1", "-1", "-1"},
      {"dropped", Answer::Drop(), false, "-1", "-1", "-1"},
      // Held, so that it cannot have been answered before the first look.
      {"offline", Answer::Hang(), true, "-1", "-1", "-1"},
  };
  for (const RuleCase& c : cases) {
    for (Rule rule : {Rule::ErrorFirst, Rule::StatusFirst, Rule::TextOnly}) {
      const char* expected = rule == Rule::ErrorFirst    ? c.errorFirst
                             : rule == Rule::StatusFirst ? c.statusFirst
                                                         : c.textOnly;
      SCOPED_TRACE(std::string(c.name) + " rule " + std::to_string(static_cast<int>(rule)));
      // The same path is scripted anew for each pair of case and rule, so the previous script has
      // to go first.
      backend.Server().ClearScripts();
      backend.Server().Script("*", ApiPath("/probe"), c.answer);
      receiver->got.clear();
      // The server's request log is not emptied between cases, so the offline branch compares
      // against this count and not against 1.
      const std::size_t before = backend.Server().Requests("*", ApiPath("/probe")).size();
      // The network has to be down before the start, because the first look happens inside
      // StartRequest.
      if (c.offline) Offline();
      client->StartRequest(receiver->gameObject(), "Answer", Probe(rule));
      if (c.offline) {
        // The first look inside the call already answers; the request is sent all the same.
        ASSERT_EQ(receiver->got.size(), 1u);
        EXPECT_EQ(Describe(receiver->got[0]), expected);
        Online();
        ASSERT_TRUE(backend.Server().WaitForHeld(1, std::chrono::seconds(5)));
        backend.Server().ReleaseHung();
        Settle();
        // One more request than before shows that the early -1 neither stopped the request nor
        // caused a second one. The size check above ran before the release, so this count is the
        // proof that the request went out.
        EXPECT_EQ(backend.Server().Requests("*", ApiPath("/probe")).size(), before + 1);
        continue;
      }
      Settle();
      // The comparison goes through std::string, since two const char pointers would compare
      // addresses and not text.
      if (std::string(expected) == "none") {
        EXPECT_TRUE(receiver->got.empty());
        EXPECT_TRUE(AlertShown());
        EXPECT_EQ(Alert()->Body()->GetText(), "_ServerResponse_Error_AuthenticationFailed");
        // The alert would otherwise stay up into the next pass. After "400 token" under
        // StatusFirst comes TextOnly, which expects -1 and no alert.
        app::GlobalUIController::ForceHideAlertPopup();
        continue;
      }
      ASSERT_EQ(receiver->got.size(), 1u);
      EXPECT_EQ(Describe(receiver->got[0]), expected);
      EXPECT_FALSE(AlertShown());
    }
  }
}

// Status 200 alone is not success for a call that expects a record: the HTML body cannot be read
// as one, so the receiver gets the plain failure value.
TEST_F(AdultClientTest, ATwoHundredBodyThatIsNotTheRecordAnswersMinusOne) {
  backend.Server().Script("POST", ApiPath("/user/login/json"), Answer::Html(200));
  client->LoginUser(receiver->gameObject(), "Answer", {"a@x.de", "pw"});
  AnswersUntil(1);
  EXPECT_EQ(Describe(receiver->got[0]), "-1");
}

TEST_F(AdultClientTest, ATokenRefusalShowsTheAlertAndItsDismissalLogsOut) {
  SaveLogin("a@x.de", "stale", "u-1");
  // A key that has nothing to do with the log-in, so its loss further down shows that the log-out
  // clears more than the account's own keys.
  PlayerPrefs::SetString("SomethingElse", "kept until log-out");
  client->GetUserInfo(receiver->gameObject(), "Answer");
  Settle();
  EXPECT_TRUE(receiver->got.empty()) << "the receiver never hears of it";
  ASSERT_TRUE(AlertShown());
  EXPECT_EQ(Alert()->Body()->GetText(), "_ServerResponse_Error_AuthenticationFailed");
  // While the alert is still up nothing has been cleared; the log-out waits for the dismissal.
  EXPECT_TRUE(PlayerPrefs::HasKey("SomethingElse"));

  // Dismissing the alert answers the client, which logs out: preferences gone, the app
  // restarting.
  EXPECT_EQ(Alert()->exitFunction, "ServerSessionErrorResponse");
  ASSERT_TRUE(ExitButton()->Click());
  EXPECT_FALSE(PlayerPrefs::HasKey("SomethingElse"));
  EXPECT_FALSE(PlayerPrefs::HasKey("playerEmail"));
  EXPECT_TRUE(app::AppStartHook::forceReset);
}

TEST_F(AdultClientTest, ARegistrationRefusalQuotingAnAddressWithTokenReachesTheReceiver) {
  sim::GrownUpUser fan;
  fan.email = "tokenfan@x.de";
  fan.password = "pw";
  backend.AddUser(fan);
  client->RegisterNewUser(receiver->gameObject(), "Answer",
                          {"tokenfan@x.de", "secret", "Tia", "Fan", "en", "DE"});
  AnswersUntil(1);
  EXPECT_EQ(Describe(receiver->got[0]), "refused:user already exists with email: tokenfan@x.de");
  EXPECT_FALSE(AlertShown());

  // Any other refusal that names the token still counts as a failed log-in.
  backend.Server().Script("POST", ApiPath("/user/register"), GrownUpBackend::Detail(401, "token expired"));
  client->RegisterNewUser(receiver->gameObject(), "Answer", {"new@x.de", "secret", "A", "B", "en", "DE"});
  Settle();
  // The count stays at 1, the answer of the first registration: the second refusal went to the
  // alert alone.
  EXPECT_EQ(receiver->got.size(), 1u);
  EXPECT_TRUE(AlertShown());
}

TEST_F(AdultClientTest, AnAnswerInBeforeTheCallReturnsArrivesInTheNextFrame) {
  // Plain http to another host is refused by the HTTP layer at once: the request has its end
  // before the call returns, as a fast server's answer may.
  app::AccountAddresses::SetGrownUpApiRoot("http://backend.example.org/api/v1");
  client->GetUserInfo(receiver->gameObject(), "Answer");
  EXPECT_TRUE(receiver->got.empty());
  // A frame of zero length is enough, so delivery depends on a frame passing and not on time.
  Frame(0.0);
  ASSERT_EQ(receiver->got.size(), 1u);
  EXPECT_EQ(Describe(receiver->got[0]), "-1");
}

// The timer is a static of the client, so requests in flight together influence each other's
// time-out. A new start sets it back for all of them, and then each waiting request adds the frame
// time on its own look. At 15 both still wait, at 16 the first gives up.
TEST_F(AdultClientTest, RequestsShareOneTimerThatEachStartResets) {
  backend.Server().Script("*", ApiPath("/probe"), Answer::Hang());
  auto* second = GameObject::Create("Other")->AddComponent<Receiver>();
  client->StartRequest(receiver->gameObject(), "Answer", Probe(Rule::StatusFirst));
  for (int i = 0; i < 10; ++i) Frame(1.0);
  // The tolerance is wider here because the first look inside the call also adds a frame time, on
  // top of the ten full seconds.
  EXPECT_NEAR(Handler::requestTimer, 10.0f, 0.2f);
  client->StartRequest(second->gameObject(), "Answer", Probe(Rule::StatusFirst));
  EXPECT_NEAR(Handler::requestTimer, 1.0f, 0.01f) << "reset, then the second's first look";
  // Both add their frame time: the timer grows two seconds a frame.
  for (int i = 0; i < 6; ++i) Frame(1.0);
  // 1 after the second's first look, plus 6 frames of 2 seconds each, makes 13.
  EXPECT_NEAR(Handler::requestTimer, 13.0f, 0.01f);
  EXPECT_TRUE(receiver->got.empty()) << "alone, the first would have given up by now";
  Frame(1.0);  // 14, then 15 after the first's look
  EXPECT_TRUE(receiver->got.empty());
  Frame(1.0);  // the first's look reaches 16: it gives up; the second's 17 too
  ASSERT_EQ(receiver->got.size(), 1u);
  ASSERT_EQ(second->got.size(), 1u);
  EXPECT_EQ(Describe(receiver->got[0]), "-1");
  EXPECT_EQ(Describe(second->got[0]), "-1");
  // Both scripted answers are still held by the server after the clients gave up, so they are let
  // go before the test ends.
  backend.Server().ReleaseHung();
}

TEST_F(AdultClientTest, AnInactiveOrDestroyedReceiverGetsNothingAndLaterRequestsStillWork) {
  receiver->gameObject()->SetActive(false);
  client->StartRequest(receiver->gameObject(), "Answer", Probe(Rule::StatusFirst));
  Settle();
  // Activating the receiver again shows that the answer was dropped and not kept for later.
  receiver->gameObject()->SetActive(true);
  Frame();
  EXPECT_TRUE(receiver->got.empty());

  auto* gone = GameObject::Create("Gone")->AddComponent<Receiver>();
  client->StartRequest(gone->gameObject(), "Answer", Probe(Rule::StatusFirst));
  // Destroyed at once, while the request is still under way, so the answer finds no object left to
  // receive it.
  platform::engine::DestroyImmediate(gone->gameObject());
  Settle();

  // Nothing is scripted for the path, so the backend's own 404 comes back, and StatusFirst hands
  // its body on as text. This shows that the two lost deliveries left the client usable.
  client->StartRequest(receiver->gameObject(), "Answer", Probe(Rule::StatusFirst));
  AnswersUntil(1);
  EXPECT_EQ(Describe(receiver->got[0]), "text:{\"detail\":\"Not Found\"}");
}

TEST_F(AdultClientTest, HeadersCarryTheBearerOnlyOnceAnEmailIsSaved) {
  Handler::UserInfoResponseJSON reply;
  reply.token = "tok-reply";
  // A token is at hand from the start, so the missing Authorization header below can only be due
  // to the missing e-mail.
  account->tempUserResponseData = Value::Record(reply);
  client->StartRequest(receiver->gameObject(), "Answer", Probe(Rule::StatusFirst));
  Settle();
  auto first = backend.Server().Last();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Header("Content-Type"), "application/json");
  EXPECT_FALSE(first->HasHeader("Authorization"));

  // Once an e-mail is saved: the token of the last reply while none is stored, then the stored one.
  account->SetPlayerEmail("a@x.de");
  client->StartRequest(receiver->gameObject(), "Answer", Probe(Rule::StatusFirst));
  Settle();
  auto second = backend.Server().Last();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Header("Content-Type"), "application/json");
  EXPECT_EQ(second->Header("Authorization"), "Bearer tok-reply");
  EXPECT_TRUE(account->userLogedin);

  // The last reply still holds "tok-reply"; the stored token now takes precedence over it.
  account->SetToken("tok-stored");
  client->StartRequest(receiver->gameObject(), "Answer", Probe(Rule::StatusFirst));
  Settle();
  EXPECT_EQ(backend.Server().Last()->Header("Authorization"), "Bearer tok-stored");
}

TEST_F(AdultClientTest, UserLoggedInFollowsTheEditionsEmailKey) {
  EXPECT_FALSE(app::StartLogin::UserLoggedIn());
  PlayerPrefs::SetString("PlayerEmail", "old@x.de");
  EXPECT_FALSE(app::StartLogin::UserLoggedIn()) << "the older key counts in CAROUSEL only";
  Application::SetProductName(app::AppStartHook::ProductNameFor(AppType::CAROUSEL));
  // The edition has to be worked out again after the product name changes, so each switch is
  // followed by this reset.
  app::AppStartHook::ResetForTesting();
  EXPECT_TRUE(app::StartLogin::UserLoggedIn());
  EXPECT_TRUE(account->userLogedin);
  Application::SetProductName(app::AppStartHook::ProductNameFor(AppType::GROWNUPAPP));
  app::AppStartHook::ResetForTesting();
  EXPECT_FALSE(app::StartLogin::UserLoggedIn());
  // The older key is still stored, yet the flag falls back to false: UserLoggedIn writes its
  // result into the account both ways and does not only ever set it.
  EXPECT_FALSE(account->userLogedin);
  PlayerPrefs::SetString("playerEmail", "a@x.de");
  EXPECT_TRUE(app::StartLogin::UserLoggedIn());
}

// The duplicate rule removes the component alone. Its game object lives on, which is why it can
// still be asked for the component after the frame.
TEST_F(AdultClientTest, ASecondClientRemovesItselfAndTheLiveOneClearsItsSlotsWhenDestroyed) {
  EXPECT_EQ(Handler::instance, client);
  GameObject* other = GameObject::Create("Other");
  other->AddComponent<Handler>();
  Frame();
  EXPECT_EQ(other->GetComponent<Handler>(), nullptr);
  EXPECT_EQ(Handler::instance, client);
  EXPECT_TRUE(Logged("Duplicate Other"));

  platform::engine::Destroy(client);
  // Destroy takes effect with the frame, so the slots are checked only after it.
  Frame();
  EXPECT_EQ(Handler::instance, nullptr);
  EXPECT_EQ(UserAccount::apiConnect_OVA, nullptr);
}

TEST_F(AdultClientTest, DatesAndDurations) {
  using platform::ui::DateTime;
  using platform::ui::DateTimeKind;
  // The phone's culture reads days first; backend dates never are.
  platform::ui::CultureInfo::SetCurrentCulture("de-DE");
  struct DateCase {
    const char* text;
    DateTime expected;
  };
  // The slashed date is read month first, giving 4 March where the German culture would give 3
  // April. Fractions of a second are dropped. Anything unreadable gives the default date, and a
  // bad time part spoils the whole value: "2021-03-04Tab:06:07" does not fall back to its valid
  // day.
  const std::vector<DateCase> dates = {
      {"2021-03-04T05:06:07.123Z", DateTime(2021, 3, 4, 5, 6, 7)},
      {"2021-03-04T05:06:07", DateTime(2021, 3, 4, 5, 6, 7)},
      {"2021-03-04", DateTime(2021, 3, 4)},
      {"03/04/2021", DateTime(2021, 3, 4)},
      {"", DateTime()},
      {"null", DateTime()},
      {"2021-13-04T05:06:07", DateTime()},
      {"2021-03-04Tab:06:07", DateTime()},
  };
  for (const DateCase& c : dates) {
    SCOPED_TRACE(c.text);
    DateTime got = Handler::ConvertDateFromString(c.text);
    // Ticks leave the kind out of the comparison, so the kind has its own check below.
    EXPECT_EQ(got.Ticks(), c.expected.Ticks());
  }
  EXPECT_EQ(Handler::ConvertDateFromString("2021-03-04T05:06:07+02:00").Kind(), DateTimeKind::Unspecified);

  // Only a UTC date gets the trailing Z; one of unspecified kind is written without any zone.
  EXPECT_EQ(Handler::ConvertDateToISO8601(DateTime(2021, 3, 4, 5, 6, 7, 0, DateTimeKind::Utc)),
            "2021-03-04T05:06:07Z");
  EXPECT_EQ(Handler::ConvertDateToISO8601(DateTime(2021, 3, 4, 5, 6, 7)), "2021-03-04T05:06:07");

  struct SpanCase {
    const char* text;
    double seconds;
  };
  // A duration counts only when minutes and seconds are both present: PT2M30S gives 2 * 60 + 30 =
  // 150, while PT5M and PT30S alone give zero, as does unreadable text.
  for (const SpanCase& c : std::vector<SpanCase>{
           {"PT2M30S", 150}, {"PT0M5S", 5}, {"PT5M", 0}, {"PT30S", 0}, {"", 0}, {"null", 0}, {"PTxMyS", 0}}) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(Handler::ConvertFromISO8601(c.text).TotalSeconds(), c.seconds);
  }
}

TEST_F(AdultClientTest, BareArraysAreReadThroughTheWrapper) {
  auto profiles = Handler::JsonHelper::getJsonArray<Handler::Profile>(
      R"([{"name":"A","target_duration":150},{"name":"B"}])");
  ASSERT_TRUE(profiles);
  ASSERT_EQ(profiles->size(), 2u);
  EXPECT_EQ((*profiles)[0].target_duration, 150);
  // A field missing from the JSON keeps its zero and does not fail the array.
  EXPECT_EQ((*profiles)[1].target_duration, 0);
  auto empty = Handler::JsonHelper::getJsonArray<Handler::Profile>("[]");
  // An empty array is a successful read with no elements, distinct from the empty result that
  // malformed text gives.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(Handler::JsonHelper::getJsonArray<Handler::Profile>("{\"name\":\"A\"}"));
  EXPECT_FALSE(Handler::JsonHelper::getJsonArray<Handler::Profile>("[1,"));
  // This text begins with a complete empty array and then goes on, with braces that would balance
  // inside a wrapping object. It must be refused and not read as an empty list.
  EXPECT_FALSE(Handler::JsonHelper::getJsonArray<Handler::Profile>("[]}, \"x\": {"));
}

}  // namespace
}  // namespace adulttest
