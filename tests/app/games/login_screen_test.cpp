// The profile selection screen: slot buttons by score, the edit page's name and age fields, the
// profile post and the synchronisation after it, the score cache's states, the terms check,
// the back key and the log-out.

#include "app/games/login_manager_script.h"

#include <gtest/gtest.h>

#include "app/games/games_screens_seam.h"
#include "app/games/menu_pages.h"
#include "platform/engine/application.h"
#include "platform/ui/device_facts.h"
#include "profiles_fixture.h"

namespace gamestest {
namespace {

using app::BrusherProfile;
using app::LoginManagerScript;
using M = app::OVAPI_GameDataModel;
using Pages = LoginManagerScript::Pages;
using State = app::gseam::ServerDataState;

// InitiateProfile runs first, so the name, score and image set after it win over whatever it
// writes.
BrusherProfile Living(const std::string& name, int score, int image = 0) {
  BrusherProfile p;
  p.InitiateProfile();
  p.Name = name;
  p.Score = score;
  p.Image = image;
  return p;
}

// The name goes in twice, as the display name and inside the scores record. Only name and score
// vary between sets, so the score alone decides the button order a test expects.
M::gameScoreSetJSON_Vellora Set(const std::string& name, int score) {
  M::gameScoreSetJSON_Vellora set;
  set.display_name = name;
  set.age = 6;
  set.scores_data.Name = name;
  set.scores_data.HighScore = score;
  set.scores_data.level = 2;
  set.scores_data.brushMonth = std::vector<int>(30, 0);
  return set;
}

// SetUp only prepares the scenes; `store` and `login` stay null until a test calls Open. Whatever
// the screen reads in its first frames, such as the user id, scripted answers or the web
// transport, has to be set before that call.
class LoginScreenTest : public ProfilesTest {
 protected:
  void SetUp() override {
    ProfilesTest::SetUp();
    screens = std::make_shared<app::GamesScreensStandIn>();
    app::SetGamesScreens(screens);
    app::AddLoginSceneToGameScenes();
    RegisterScenes();
  }
  // The transport, the login page and the reachability are static state that would carry over into
  // the next test. The transport matters most: tests install lambdas that capture their locals by
  // reference, and these must not be called once the test body has returned.
  void TearDown() override {
    LoginManagerScript::SetWebTransport({});
    LoginManagerScript::loginPage = {};
    platform::engine::Application::SetInternetReachability(
        platform::engine::NetworkReachability::ViaLocalAreaNetwork);
    ProfilesTest::TearDown();
    app::SetGamesScreens(nullptr);
  }

  // Scene 1, the stored slots, then the profile screen's first frames.
  void Open(std::vector<BrusherProfile> slots = {}, bool firstOpen = false) {
    // The slots must be in the store before the login scene comes up, because the screen reads
    // them in its first frames. The ASSERTs here only leave Open itself; the calling test body
    // goes on after a failure.
    ASSERT_TRUE(engine->LoadScene(1));
    Frame();
    store = app::GAMEDATA::instance;
    ASSERT_NE(store, nullptr);
    system->firstTimeOpenApp = firstOpen;
    // Pads a short list with default profiles up to the six slots; a longer list would be cut.
    slots.resize(6);
    store->PROFILE = slots;
    store->SaveData();
    // The scene change takes a few frames, so this waits for the screen's object, at most 20
    // frames.
    for (int i = 0; i < 20 && !Login(); ++i) Frame();
    ASSERT_NE(Login(), nullptr);
    login = Login();
    Frame();
  }
  static LoginManagerScript* Login() {
    GameObject* g = GameObject::Find("LoginManager");
    return g ? g->GetComponent<LoginManagerScript>() : nullptr;
  }

  // What the six buttons show: "-" hidden, "+" the create button, else the name.
  std::vector<std::string> Buttons() const {
    // Visibility is checked before the text, so a name left on a hidden button is not reported.
    // The entries are in button order, which is the order after sorting by score.
    std::vector<std::string> out;
    for (auto* b : login->ProfileButton) {
      if (!b->gameObject()->ActiveSelf()) {
        out.push_back("-");
        continue;
      }
      const std::string name = b->gameObject()->FindChild("Text")->GetComponent<platform::ui::TextLabel>()->GetText();
      out.push_back(name.empty() ? "+" : name);
    }
    return out;
  }

  // Opens the edit page of the create button and types into the fields as the user does.
  void TypeName(const std::string& text) {
    login->EditNameInputRich->ActivateInputField();
    login->EditNameInputRich->OnTextInput(text);
    login->EditNameInputRich->DeactivateInputField();
  }
  void TypeAge(const std::string& digits) {
    login->AgeInputFieldRich->ActivateInputField();
    // One digit per call, as from a keyboard, so the field's cleaning runs after each of them;
    // TypeName hands over its whole text in one call.
    for (char c : digits) login->AgeInputFieldRich->OnTextInput(std::string(1, c));
    login->AgeInputFieldRich->DeactivateInputField();
  }
  // `slot` counts from 0 in the sorted order: with one living profile, 0 is that profile and 1 the
  // create button.
  void Tap(int slot) { login->ProfileButton[static_cast<std::size_t>(slot)]->Click(); }

  std::shared_ptr<app::GamesScreensStandIn> screens;
  app::GAMEDATA* store = nullptr;
  LoginManagerScript* login = nullptr;
};

// `want` serves twice: as the six button texts, and, without its "+" and "-" entries, as the list
// of published names.
struct ButtonsCase {
  const char* name;
  std::vector<BrusherProfile> slots;
  std::vector<std::string> want;
};

class LoginButtonsTest : public LoginScreenTest, public ::testing::WithParamInterface<ButtonsCase> {};

TEST_P(LoginButtonsTest, SlotButtonsByScoreWithOneCreateButton) {
  const ButtonsCase& c = GetParam();
  Open(c.slots);
  EXPECT_EQ(Buttons(), c.want);
  // The store's own array was sorted, and the living names published in slot order.
  std::vector<std::string> living;
  for (const std::string& n : c.want)
    if (n != "+" && n != "-") living.push_back(n);
  EXPECT_EQ(screens->profileNamesList(), living);
  // Living profiles fill the store from index 0 without gaps, so a name's place in the list is
  // also its slot index.
  for (std::size_t i = 0; i < living.size(); ++i) EXPECT_EQ(store->PROFILE[i].Name, living[i]);
}

// Scores 10, 30, 20 give Ben, Cy, Ann, then one create button, and the last two stay hidden. With
// six living profiles there is no create button. Ties keep their stored order: D with 9, then A,
// C, F with 5, then B, E with 0, so a score of 0 still counts as a living slot.
INSTANTIATE_TEST_SUITE_P(
    Slots, LoginButtonsTest,
    ::testing::Values(
        ButtonsCase{"none", {}, {"+", "-", "-", "-", "-", "-"}},
        ButtonsCase{"three", {Living("Ann", 10), Living("Ben", 30), Living("Cy", 20)},
                    {"Ben", "Cy", "Ann", "+", "-", "-"}},
        ButtonsCase{"six_equal_scores_in_stored_order",
                    {Living("A", 5), Living("B", 0), Living("C", 5), Living("D", 9), Living("E", 0), Living("F", 5)},
                    {"D", "A", "C", "F", "B", "E"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginScreenTest, NameAndAgeFieldsAreCleanedAsTyped) {
  Open({Living("Ann", 3)});
  Tap(1);
  ASSERT_EQ(login->currentPage, Pages::Edit);
  EXPECT_EQ(login->InputPlaceHolderRich->GetText(), "_ENTER_NAME");
  EXPECT_EQ(login->AgePlaceholderRich->GetText(), "_ProfileMenu_Edit_EnterAge");
  EXPECT_EQ(login->EditBGManager->setSpriteCalls, 1);
  // " star fish " loses its spaces and gains a capital; the 14 letters of "bluewhalewaves" are cut
  // to 11; "#ben" loses the sign but keeps its small b.
  const std::pair<const char*, const char*> names[] = {
      {" star fish ", "Starfish"}, {"bluewhalewaves", "Bluewhalewa"}, {"#ben", "ben"}};
  for (auto [typed, want] : names) {
    // Each round starts from an empty field, or the new text would join the last. The final round
    // leaves "ben" behind, which is the name Done stores further down.
    login->EditNameInputRich->SetText("");
    TypeName(typed);
    EXPECT_EQ(login->EditNameInputRich->GetText(), want) << typed;
    EXPECT_EQ(login->EditedProfile()->Name, want);
  }
  // The third digit is dropped, so the field and the edited profile both hold 12.
  TypeAge("123");
  EXPECT_EQ(login->AgeInputFieldRich->GetText(), "12");
  EXPECT_EQ(login->EditedProfile()->Age, 12);

  // A single 0 stays in the field, is not taken while typing, and is stored as 0 by Done.
  login->EditedProfile()->Age = 0;
  login->AgeInputFieldRich->SetText("");
  TypeAge("0");
  EXPECT_EQ(login->AgeInputFieldRich->GetText(), "0");
  EXPECT_EQ(login->EditedProfile()->Age, 0);
  // A typed 0 counts as an age and Done goes through, whereas an empty age field is refused.
  login->EditDoneButtonAction();
  EXPECT_EQ(login->currentPage, Pages::Profile);
  EXPECT_EQ(store->PROFILE[1].Name, "ben");
  EXPECT_EQ(store->PROFILE[1].Age, 0);
}

TEST_F(LoginScreenTest, ADuplicateNameOrAnEmptyAgeIsRefusedWithAShake) {
  Open({Living("Ann", 3)});
  Tap(1);
  // Differs from the stored "Ann" only in case, so the comparison of names has to ignore case.
  TypeName("ANN");
  TypeAge("7");
  // Cleared after the typing, so that the exact list below holds only what Done itself caused.
  shell->journal.clear();
  login->EditDoneButtonAction();
  EXPECT_EQ(login->currentPage, Pages::Edit);
  EXPECT_EQ(login->InputPlaceHolderRich->GetText(), "_NAMETAKEN");
  EXPECT_EQ(login->EditNameInputRich->GetText(), "");
  // Both fields shake although the age 7 is valid: the refusal applies to the page as a whole.
  EXPECT_EQ(shell->journal, (std::vector<std::string>{"PlayButtonSound(1)", "Shake(EditNameInput, 1 0, 0.5, 10, 25)",
                                                      "Shake(AgeInputField, 1 0, 0.5, 10, 25)"}));
  // A free name without an age is refused too; nothing was posted.
  TypeName("Bo");
  login->AgeInputFieldRich->SetText("");
  login->EditDoneButtonAction();
  EXPECT_EQ(login->currentPage, Pages::Edit);
  EXPECT_EQ(accounts->Count("EditProfile"), 0);
}

TEST_F(LoginScreenTest, DonePostsStoresAtOnceAndSynchronisesAfterTheAnswer) {
  accounts->userId = "u-1";
  // A bare integer as the answer leads to the generic error alert. The synchronisation expected
  // below therefore follows even an answer that reports an error.
  accounts->Script("EditProfile", Value(-1));
  Open({Living("Ann", 3)});
  Tap(1);
  // The second avatar button gives image 1, found again in field 4 of the stored record.
  login->EditImageButton02Action();
  TypeName("Bo");
  TypeAge("6");
  login->EditDoneButtonAction();

  // Posted, and stored locally at once.
  ASSERT_EQ(accounts->Count("EditProfile"), 1);
  EXPECT_EQ(accounts->requests.back().args,
            (std::vector<std::string>{"u-1", "Bo", "6", "false"}));
  EXPECT_EQ(accounts->requests.back().method, "EditProfileResult");
  // Read back from the preferences before any frame has run, so the answer cannot have played a
  // part. The first index is the slot and the second the field within its record.
  auto stored = Records(PlayerPrefs::GetString("GameData"));
  EXPECT_EQ(stored[1][0], "TRUE");
  EXPECT_EQ(stored[1][3], "Bo");
  EXPECT_EQ(stored[1][4], "1");  // the girl avatar
  EXPECT_EQ(stored[1][30], "6");
  EXPECT_EQ(shell->Calls("ShowLoadingLayer").size(), 1u);
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"Ann", "Bo", "+", "-", "-", "-"}));

  // The answer arrives a frame later; the int code shows the alert, and the screen's next
  // step starts the synchronisation of all profiles.
  const int syncs = store->syncAllProfilesCalls;
  // No counter can be -1, so the comparison after the frame also fails if the handler was never
  // called.
  int syncsAtAnswer = -1;
  // Wraps the real handler under the method name the request carries, and samples the counter as
  // soon as it returns. An unchanged count there and one more at the end of the same frame show
  // that the screen's own step starts the synchronisation, not the handler.
  login->RegisterMessage("EditProfileResult", [&](const Value& v) {
    login->EditProfileResult(v);
    syncsAtAnswer = store->syncAllProfilesCalls;
  });
  Frame();
  EXPECT_EQ(syncsAtAnswer, syncs);
  EXPECT_EQ(shell->Calls("ShowTextAlert"), std::vector<std::string>{"ShowTextAlert(_ServerResponse_Error_Generic)"});
  EXPECT_EQ(shell->Calls("HideLoadingLayer").size(), 1u);
  EXPECT_EQ(store->syncAllProfilesCalls, syncs + 1);
  EXPECT_FALSE(login->editProfileOpActive);
  EXPECT_FALSE(login->editProfileResultDone);
  // With both flags down again, a further frame must not start a second synchronisation.
  Frame();
  EXPECT_EQ(store->syncAllProfilesCalls, syncs + 1);
}

TEST_F(LoginScreenTest, AFailedSynchronisationOpensAnEmptySlotZeroOnce) {
  accounts->userId = "u-1";
  accounts->internet = false;  // the cache fails at once
  Open({}, /*firstOpen=*/true);
  EXPECT_FALSE(system->firstTimeOpenApp);
  EXPECT_EQ(login->currentPage, Pages::Edit);
  EXPECT_EQ(login->EditProfileIndex, 0);
  EXPECT_EQ(accounts->serverState(), State::None);
  login->EditExitButtonAction();
  // A second failure in the same visit is put back to None like the first, but the edit page stays
  // closed.
  accounts->SetServerState(State::Failed);
  Frame();
  EXPECT_EQ(login->currentPage, Pages::Profile);
  EXPECT_EQ(accounts->serverState(), State::None);
}

// The scripted sets replace Ann and Ben altogether and are sorted like local ones: 50, 5, 0. Xia's
// score of 0 still gets a button.
TEST_F(LoginScreenTest, ASuccessfulSynchronisationShowsExactlyTheBackendsSets) {
  accounts->userId = "u-1";
  accounts->Script("PostAllGameData",
                   Value::Record(std::vector{Set("Zed", 5), Set("Yan", 50), Set("Xia", 0)}));
  Open({Living("Ann", 3), Living("Ben", 4)}, /*firstOpen=*/true);
  Frames(2);
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"Yan", "Zed", "Xia", "+", "-", "-"}));
  EXPECT_EQ(accounts->serverState(), State::None);
  EXPECT_EQ(login->currentPage, Pages::Profile);
  // The new sets are written to the preferences as well, in sorted order.
  EXPECT_EQ(Records(PlayerPrefs::GetString("GameData"))[0][3], "Yan");

  // A success that left no sets to load keeps the local profiles.
  accounts->SetServerState(State::Success);
  Frame();
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"Yan", "Zed", "Xia", "+", "-", "-"}));

  // An empty account opens the edit page for slot 0, once per visit.
  accounts->Script("GetScores", Value::Record(std::vector<M::AllProfiles>{}));
  // Here the backend does answer, with an empty list, so the slots are emptied; a success with no
  // sets to load, as above, leaves them alone. The edit page can still open because nothing
  // earlier in this visit has used up its one opening.
  accounts->SyncAll({});
  Frames(2);
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"+", "-", "-", "-", "-", "-"}));
  EXPECT_EQ(login->currentPage, Pages::Edit);

  // Loading is released at once.
  accounts->SetServerState(State::Loading);
  Frame();
  EXPECT_EQ(accounts->serverState(), State::None);
}

TEST_F(LoginScreenTest, EmptySlotWithoutInternetShowsTheTipAndLivingSlotOpensTheMenu) {
  platform::engine::Application::SetInternetReachability(platform::engine::NetworkReachability::NotReachable);
  Open({Living("Ann", 3)});
  Tap(1);
  EXPECT_EQ(login->currentPage, Pages::Profile);
  EXPECT_TRUE(login->noInternetTip->ActiveSelf());
  EXPECT_EQ(login->noInternetTipText->GetText(), "_NEEDINTERNET");
  login->noInternetTipDisabdle();
  EXPECT_FALSE(login->noInternetTip->ActiveSelf());

  // Only creating a profile needs the internet: the living slot opens the menu with the network
  // still unreachable.
  Tap(0);
  EXPECT_EQ(store->ActiveProfileIndex, 0);
  Frames(10);
  EXPECT_EQ(system->CurrentSceneName, app::GAMESYSTEM::MenuSceneName);
}

TEST_F(LoginScreenTest, BackKeyIsDoneOnTheEditPageAndQuitsOnTheProfilePage) {
  Open({Living("Ann", 3)});
  Tap(1);
  shell->journal.clear();
  Input::InjectKeyUp(KeyCode::Escape);
  Frame();
  EXPECT_EQ(login->currentPage, Pages::Edit);  // refused: no name
  // One shake for each field, which shows that the key went through the same refusal as the Done
  // button.
  EXPECT_EQ(shell->Calls("Shake").size(), 2u);
  EXPECT_FALSE(engine->QuitRequested());
  // Leaves without Done's checks, so the second key press meets the profile page and quits.
  login->EditExitButtonAction();
  Input::InjectKeyUp(KeyCode::Escape);
  Frame();
  EXPECT_TRUE(engine->QuitRequested());
}

// With `answered` false the reply is held back until the check has given up. `logouts` is the
// expected number of log-outs, and `agreed` whether the acceptance ends up in the preferences.
struct TermsCase {
  const char* name;
  long status;
  std::string body;
  bool answered;
  int logouts;
  bool agreed;
};

class TermsCheckTest : public LoginScreenTest, public ::testing::WithParamInterface<TermsCase> {};

TEST_P(TermsCheckTest, ReadsTheStatusAndTheAcceptanceDate) {
  const TermsCase& c = GetParam();
  // The space and the ampersand must arrive as %20 and %26; a bare ampersand would end the user_id
  // parameter early.
  accounts->userId = "u 1&x";
  accounts->tokenValue = "tok";
  std::vector<platform::http::Request> sent;
  std::function<void(const platform::http::Response&)> reply;
  // Keeps the callback instead of answering, so the test chooses when the reply comes. It is
  // installed before Open because the request goes out while the screen opens.
  LoginManagerScript::SetWebTransport([&](platform::http::Request r, auto done) {
    sent.push_back(std::move(r));
    reply = std::move(done);
  });
  Open();
  // Has to be an ASSERT: without a request `reply` is empty, and calling it below would throw.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].url, "https://family.invalid/api/v1/account/info?user_id=u%201%26x");
  EXPECT_EQ(sent[0].headers.Get("Auth").value_or(""), "tok");
  EXPECT_EQ(sent[0].headers.Get("Content-Type").value_or(""), "application/json");
  platform::http::Response r;
  r.status_code = c.status;
  // The response is built by hand, so the error kind that goes with a status of 400 or more is set
  // here too.
  if (c.status >= 400) r.error_kind = platform::http::ErrorKind::Status;
  r.body.assign(c.body.begin(), c.body.end());
  if (!c.answered) Frames(151);  // the check gives up after 15 s: a later answer changes nothing
  reply(r);
  Frame();
  EXPECT_EQ(shell->logoutAndResetCalls, c.logouts);
  EXPECT_EQ(PlayerPrefs::GetInt("agreeToTerms", 0), c.agreed ? 1 : 0);
}

// An empty and a missing date both log the user out, a date is remembered as agreement, and an
// unreadable body does neither. The 404 and late cases carry the same empty date that logs out at
// status 200, so only the status or the delay can explain why nothing happens.
INSTANTIATE_TEST_SUITE_P(
    Answers, TermsCheckTest,
    ::testing::Values(TermsCase{"empty_date", 200, R"({"agreed_to_terms_on": ""})", true, 1, false},
                      TermsCase{"no_date", 204, R"({"name": "x"})", true, 1, false},
                      TermsCase{"a_date", 200, R"({"agreed_to_terms_on": "2024-01-01"})", true, 0, true},
                      TermsCase{"unreadable", 200, "<html>", true, 0, false},
                      TermsCase{"status_404", 404, R"({"agreed_to_terms_on": ""})", true, 0, false},
                      TermsCase{"answer_after_15_s", 200, R"({"agreed_to_terms_on": ""})", false, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginScreenTest, NoTermsCheckWithoutAUser) {
  int sent = 0;
  LoginManagerScript::SetWebTransport([&](platform::http::Request, auto) { ++sent; });
  Open();
  EXPECT_EQ(sent, 0);
}

TEST_F(LoginScreenTest, NoTermsCheckOnceAgreed) {
  int sent = 0;
  LoginManagerScript::SetWebTransport([&](platform::http::Request, auto) { ++sent; });
  // With a user present, the stored agreement is the only thing left to hold the request back.
  accounts->userId = "u-1";
  PlayerPrefs::SetInt("agreeToTerms", 1);
  Open();
  EXPECT_EQ(sent, 0);
}

TEST_F(LoginScreenTest, LogOutEmptiesTheAccountTheSlotsAndThePreferences) {
  accounts->userId = "u-1";
  accounts->email = "p@x";
  accounts->tokenValue = "tok";
  accounts->level = "gold";
  accounts->loggedIn = true;
  // Keeps the terms check from starting during Open, and gives LogOut a key to remove.
  PlayerPrefs::SetInt("agreeToTerms", 1);
  Open({Living("Ann", 3), Living("Ben", 4)});
  login->LogOut();
  EXPECT_EQ(accounts->logOutCalls, 1);
  EXPECT_EQ(accounts->email, "");
  EXPECT_EQ(accounts->tokenValue, "");
  EXPECT_EQ(accounts->userId, "");
  EXPECT_EQ(accounts->level, "");
  EXPECT_FALSE(accounts->loggedIn);
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"+", "-", "-", "-", "-", "-"}));
  EXPECT_TRUE(screens->profileNamesList().empty());
  EXPECT_FALSE(store->PROFILE[0].Alive);
  // Asks for the key itself, since an emptied value would still count as present; Open had written
  // it through SaveData.
  EXPECT_FALSE(PlayerPrefs::HasKey("GameData"));
  EXPECT_FALSE(PlayerPrefs::HasKey("agreeToTerms"));
  ASSERT_TRUE(LoginManagerScript::loginPage);
  EXPECT_EQ(LoginManagerScript::loginPage->Parent(), login->targetCanvas);
}

}  // namespace
}  // namespace gamestest
