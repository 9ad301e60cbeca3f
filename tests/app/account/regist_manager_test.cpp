// The log-in page's model and flows: the checks of the three forms, the e-mail search, the
// family sign-up, log-in, terms and reset requests played against the local family backend,
// what dismissing the result popup does per edition, the repeat animation, and the grown-up
// receivers fed with the grown-up client's answer records.

#include "app/account/regist_manager.h"

#include "app/account/ov_adult_records.h"
#include "app/account/start_login.h"
#include "app/games/games_account_seam.h"
#include "forms_fixture.h"
#include "platform/ui/device_facts.h"
#include "platform/ui/transform.h"

namespace accounttest {
namespace {

using app::RegistManager;
using platform::engine::Value;
namespace ova = app::ovadult;

// Builds one log-in page, presses its buttons or calls its answer receivers, then reads back the
// text lines, the popup, the account and the requests that the local backend recorded. The page
// and StartLogin keep static state, so it is reset around each test. MakePage fills in the fields
// and normally runs the frame in which the page's set-up happens. Tests that need the popup or an
// account create these before the page. Backend answers come later, so a test that sends a request
// waits for a visible result before it checks further.
class RegistTest : public FormsEnv {
 protected:
  void SetUp() override {
    FormsEnv::SetUp();
    RegistManager::SetHttpClient(http);
    app::StartLogin::ResetForTesting();
    SetOnline(true);
  }
  // The static state is dropped before the base fixture takes down what it may refer to. The
  // device facts go back to their defaults because a test may have set a region code, which would
  // otherwise leak into the next one.
  void TearDown() override {
    RegistManager::ResetForTesting();
    app::StartLogin::ResetForTesting();
    platform::ui::DeviceFacts::ResetToDefaults();
    FormsEnv::TearDown();
  }

  // A page with every field the flows read, under the canvas.
  // `start`: one frame, so that the page's set-up runs.
  void MakePage(bool start = true) {
    // The component is added before its fields exist. That works because the set-up waits for the
    // first frame, so the references only have to be filled in before Frame(0) at the end.
    GameObject* root = platform::ui::CreateUIObject("UserLogin", canvas->gameObject());
    page = root->AddComponent<RegistManager>();
    GameObject* regist = platform::ui::CreateUIObject("Regist", root);
    GameObject* login = platform::ui::CreateUIObject("Login", root);
    GameObject* reset = platform::ui::CreateUIObject("Reset", root);
    GameObject* terms = platform::ui::CreateUIObject("NewTerms", root);
    // The terms popup starts hidden, so finding it active later proves that the page itself opened
    // it.
    terms->SetActive(false);
    page->registPage = RegistManager::Ref<GameObject>(regist);
    page->loginPage = RegistManager::Ref<GameObject>(login);
    page->resetPasswordPage = RegistManager::Ref<GameObject>(reset);
    page->newTermPopup = RegistManager::Ref<GameObject>(terms);
    auto in = [](const char* n, GameObject* p) {
      return RegistManager::InputRef(platform::ui::CreateInputField(n, p, "", {400, 80}));
    };
    auto text = [](const char* n, GameObject* p) {
      return RegistManager::TextRef(platform::ui::CreateText(n, p, ""));
    };
    auto toggle = [](const char* n, GameObject* p) {
      return RegistManager::ToggleRef(platform::ui::CreateToggle(n, p, ""));
    };
    page->firstName_inputTMP = in("First", regist);
    page->lastName_inputTMP = in("Last", regist);
    page->emailAddress_inputTMP = in("Email", regist);
    page->regist_password_inputTMP = in("Password", regist);
    page->regist_confirm_password_inputTMP = in("Confirm", regist);
    page->termsAgree = toggle("Terms", regist);
    page->newTermsAgree = toggle("Marketing", regist);
    page->errorMessageTMP = text("Error", regist);
    page->login_email_inputTMP = in("LoginEmail", login);
    page->login_password_inputTMP = in("LoginPassword", login);
    page->loginResponseTMP = text("LoginLine", login);
    // Despite its name this field takes an e-mail address: the reset test types the account's
    // address here and reads it back from the backend's list of resets.
    page->reset_password_inputTMP = in("ResetEmail", reset);
    page->resetResponseTMP = text("ResetLine", reset);
    page->termTitleTMP = text("Title", terms);
    page->termErrorTMP = text("TermError", terms);
    page->agreeToTerms = toggle("AgreeTerms", terms);
    page->agreeToMarketing = toggle("AgreeMarketing", terms);
    page->formHeaderTMP = text("Header", root);
    page->signinTipTMP = text("SignInTip", regist);
    // With start false the set-up is still pending on return, so the caller can take a reference
    // to the page before a set-up that may destroy it.
    if (start) Frame(0);
  }
  // The defaults pass the form's checks. The blanks around the first name and the capitals in the
  // address are deliberate, so that tests can see the trimming and the lower-casing.
  void FillRegistration(const std::string& email = "Ann@Example.com", const std::string& password = "secret1",
                        const std::string& confirmation = "secret1") {
    page->firstName_inputTMP->SetText(" Ann ");
    page->lastName_inputTMP->SetText("Lee");
    page->emailAddress_inputTMP->SetText(email);
    page->regist_password_inputTMP->SetText(password);
    page->regist_confirm_password_inputTMP->SetText(confirmation);
    page->termsAgree->SetIsOn(true);
    // ConfirmTerms gives the page the choice as a call. A later ConfirmTerms(false) is enough to
    // bring the terms refusal, without the test touching the toggle again.
    page->ConfirmTerms(true);
  }
  std::string ErrorLine() { return page->errorMessageTMP->GetText(); }
  std::string LoginLine() { return page->loginResponseTMP->GetText(); }
  // Takes the first non-empty of the popup's two text parts, so a test need not know which one is
  // in use. It gives an empty string when there is no popup.
  std::string AlertText() {
    if (!Alert()) return {};
    for (auto* t : {Alert()->innerTextTMP.Get(), Alert()->innerText.Get()})
      if (t && !t->GetText().empty()) return t->GetText();
    return {};
  }
  // The query is not part of the match: the sign-up request is found under its plain path although
  // its target also carries game_name=.
  std::vector<sim::RecordedRequest> Posts(const std::string& path) {
    return backend->Server().Requests("POST", path);
  }
  // Returns right after the press. A message from the local checks may already stand in the line,
  // but a backend answer does not, so callers wait for it.
  void Login(const std::string& email, const std::string& password) {
    page->login_email_inputTMP->SetText(email);
    page->login_password_inputTMP->SetText(password);
    page->Button_Login();
  }

  // A plain pointer to the latest page; each MakePage call overwrites it. It dangles once the page
  // is destroyed, which is why the saved e-mail test keeps an ObjectRef beside it.
  RegistManager* page = nullptr;
};

TEST(RegistEmail, ValidateEmailSearchesTheText) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"", false},
      {"ann@example.com", true},
      {"my mail is ann@example.com thanks", true},
      {"a.b-c_d%e+f@my-host_1.co.uk", true},
      {"ann@example", false},
      {"ann@", false},
      {"@example.com", false},
      {"ann example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(RegistManager::validateEmail(c.text), c.valid) << c.text;
}

// The rows show the order as well as the rules. An empty address would also fail the format check,
// yet it gives _PFIARF, so the test for empty fields comes first. In the fifth row only a trailing
// blank differs, so passwords are compared without trimming.
TEST_F(RegistTest, RegistrationChecksInOrder) {
  MakePage();
  struct Case {
    std::string email, password, confirmation;
    bool terms;
    std::string key;
  } cases[] = {
      {"", "secret1", "secret1", true, "_PFIARF"},
      {"ann@example", "secret1", "secret1", true, "_Login_Error_InvalidEmail"},
      {"ann@example.com", "12345", "12345", true, "_Login_Error_PasswordRequirements"},
      {"ann@example.com", std::string(21, 'x'), std::string(21, 'x'), true, "_Login_Error_PasswordRequirements"},
      {"ann@example.com", "secret1", "secret1 ", true, "_LOGINAPP10"},
      {"ann@example.com", "secret1", "secret1", false, "_PCUATTC"},
  };
  for (const Case& c : cases) {
    FillRegistration(c.email, c.password, c.confirmation);
    // This has to follow FillRegistration, which has just accepted the terms for the row.
    page->ConfirmTerms(c.terms);
    page->Button_SignUp();
    EXPECT_EQ(ErrorLine(), c.key) << c.password << "|" << c.confirmation;
    // Two neighbouring rows expect the same key. Without clearing the line, the text left by the
    // 5-character password would let the 21-character row pass unchecked.
    page->errorMessageTMP->SetText("");
  }
  // 6 and 20 characters pass the length check (and then stop at the network).
  SetOnline(false);
  // With 5 and 21 characters refused above, reaching the network message here fixes the allowed
  // length at 6 to 20, both ends included.
  for (const std::string& password : {std::string(6, 'p'), std::string(20, 'p')}) {
    FillRegistration("ann@example.com", password, password);
    page->Button_SignUp();
    EXPECT_EQ(ErrorLine(), "_ICR");
    page->errorMessageTMP->SetText("");
  }
  EXPECT_EQ(page->firstName_inputTMP->GetText(), "Ann");  // trimmed in its field
}

TEST_F(RegistTest, FamilySignUpSendsTheRecordAndTakesTheAccountOver) {
  UseEdition(AppType::VELLORA);
  StartBackend();
  BuildGlobalUI();
  MakeAccount();
  MakePage();
  // These two ids are there to be replaced: both the record sent and the static list afterwards
  // hold just the one id 123456789.
  RegistManager::ondaviID = {"OVAAA", "OVBBB"};
  FillRegistration("Ann@Example.com");
  page->newTermsAgree->SetIsOn(true);
  page->Button_SignUp();
  // The flag is set within the press and cleared once the answer has been handled. While it is set
  // a further press sends nothing, as the count of one request below confirms.
  EXPECT_TRUE(page->waitForResponse);
  page->Button_SignUp();  // ignored while the first is in flight
  ASSERT_TRUE(Until([&] { return AlertShown(); }));
  EXPECT_FALSE(page->waitForResponse);
  ASSERT_EQ(Posts("/api/v1/account/register").size(), 1u);
  const sim::RecordedRequest sent = Posts("/api/v1/account/register")[0];
  const nlohmann::json body = nlohmann::json::parse(sent.body);
  EXPECT_EQ(body["first_name"], "Ann");
  EXPECT_EQ(body["email"], "ann@example.com");
  EXPECT_EQ(body["ondavi_id"], nlohmann::json::array({"123456789"}));
  EXPECT_EQ(body["phoneNumber"], "00000000000000");
  EXPECT_EQ(body["device_id"], "phone-1");
  EXPECT_EQ(body["languageIndex"], 0);
  EXPECT_EQ(body["has_agreed_to_terms"], true);
  EXPECT_EQ(body["has_agreed_to_marketing"], true);
  EXPECT_EQ(RegistManager::ondaviID, std::vector<std::string>{"123456789"});
  EXPECT_NE(sent.target.find("game_name="), std::string::npos);
  // popupCase records which flow opened the popup, and PopupFunction acts on it at dismissal: 1
  // after a sign-up, 0 after a log-in, 2 after a reset request, 3 when the set-up finds no
  // network.
  EXPECT_EQ(page->popupCase, 1);
  EXPECT_EQ(AlertText(), "_Login_Message_RegistrationComplete\n\n_Login_Message_ContinueToGame");
  EXPECT_FALSE(account->token().empty());
  EXPECT_EQ(account->playerEmail(), "ann@example.com");
}

TEST_F(RegistTest, FamilySignUpFailures) {
  StartBackend();
  BuildGlobalUI();
  MakeAccount();
  MakePage();
  sim::FamilyAccount known;
  known.email = "ann@example.com";
  known.password = "secret1";
  // The address is already known to the backend, so the sign-up is refused with a reason that the
  // page can name.
  backend->AddAccount(known);
  FillRegistration("ann@example.com");
  page->Button_SignUp();
  ASSERT_TRUE(Until([&] { return !page->waitForResponse; }));
  EXPECT_EQ(ErrorLine(), "_Login_Message_AccountExists");

  // A refusal with a reason the page does not know falls back to the general message. The wait is
  // for a new text, so the line left by the previous attempt cannot satisfy it.
  backend->Server().Script("POST", "/api/v1/account/register", sim::Answer::Json(400, {{"reason", "other"}}));
  page->Button_SignUp();
  ASSERT_TRUE(Until([&] { return ErrorLine() == "_REGISTFAIL"; }));

  // With the server stopped there is no answer to read a reason from, and the page asks for a
  // later try instead.
  backend->Stop();
  page->Button_SignUp();
  ASSERT_TRUE(Until([&] { return ErrorLine() == "_Login_Error_TryAgainLater"; }));
  EXPECT_FALSE(AlertShown());
}

TEST_F(RegistTest, FamilyLogInReasonsAndNewTerms) {
  StartBackend();
  BuildGlobalUI();
  MakeAccount();
  MakePage();
  sim::FamilyAccount a;
  a.email = "ann@example.com";
  a.password = "secret1";
  // Accepted terms are what separates this account from Bob's, whose date stays empty and so leads
  // to the new-terms popup.
  a.agreedToTermsOn = "2024-05-06T07:08:09";
  backend->AddAccount(a);
  sim::FamilyAccount b;
  b.email = "bob@example.com";
  b.password = "secret2";
  const std::string bobToken = backend->AddAccount(b);
  sim::FamilyAccount t;
  t.email = "tmp@example.com";
  t.password = "x";
  t.temporary = true;
  backend->AddAccount(t);

  struct Case {
    std::string email, password, key;
  } cases[] = {
      {"", "x", "_PFIARF"},
      {"nobody@example", "x", "_Login_Error_InvalidEmail"},
      {"nobody@example.com", "x", "_Login_Error_IncorrectUsernameLogin"},
      {"ann@example.com", "wrong", "_Login_Error_IncorrectPasswordLogin"},
      {"tmp@example.com", "x", "_Login_Error_TempAccount"},
  };
  // The five keys all differ, so a line left by the row before cannot end the wait early. The
  // temporary account is refused although its password is right.
  for (const Case& c : cases) {
    Login(c.email, c.password);
    EXPECT_TRUE(Until([&] { return LoginLine() == c.key; })) << c.email << " " << LoginLine();
  }
  // "failed" shows nothing.
  page->loginResponseTMP->SetText("");
  backend->Server().Script("POST", "/api/v1/account/login", sim::Answer::Json(400, {{"reason", "failed"}}));
  // The "failed" answer leaves no visible sign to wait for. The test waits for one more recorded
  // request instead, then runs 20 frames to give the page time to handle the answer before the
  // line is checked.
  const std::size_t before = Posts("/api/v1/account/login").size();
  Login("ann@example.com", "secret1");
  ASSERT_TRUE(Until([&] { return Posts("/api/v1/account/login").size() > before; }));
  for (int i = 0; i < 20; ++i) Frame(0);
  EXPECT_EQ(LoginLine(), "");
  // The scripted refusal is removed so that the backend answers the next log-in from its own
  // accounts.
  backend->Server().ClearScripts();

  // Terms not accepted: the new-terms popup, the account saved only after the update.
  Login("Bob@Example.com ", "secret2");
  ASSERT_TRUE(Until([&] { return page->newTermPopup->ActiveSelf(); }));
  EXPECT_FALSE(AlertShown());
  // Until the terms are accepted the token waits on the page. An account token at this point would
  // mean that someone could play on without agreeing.
  EXPECT_EQ(page->m_token, bobToken);
  EXPECT_TRUE(account->token().empty());
  // Pressing without the tick is refused on the page itself. Only the second press reaches the
  // backend, which is why a single info request is expected at the end.
  page->Button_UpdateTerms();
  EXPECT_EQ(page->termErrorTMP->GetText(), "_PCUATTC");
  page->agreeToTerms->SetIsOn(true);
  page->Button_UpdateTerms();
  ASSERT_TRUE(Until([&] { return AlertShown(); }));
  EXPECT_FALSE(page->newTermPopup->ActiveSelf());
  EXPECT_EQ(page->popupCase, 0);
  EXPECT_EQ(account->token(), bobToken);
  EXPECT_EQ(account->playerEmail(), "bob@example.com");
  EXPECT_FALSE(backend->Account(page->m_userID)->agreedToTermsOn.empty());
  const auto terms = Posts("/api/v1/account/info");
  ASSERT_EQ(terms.size(), 1u);
  // The request carries the token that was held on the page, as the bare value of the Auth header.
  EXPECT_EQ(terms[0].Header("Auth"), bobToken);
}

TEST_F(RegistTest, TermsUpdateFailureAndLogInWithAcceptedTerms) {
  StartBackend();
  BuildGlobalUI();
  MakeAccount();
  MakePage();
  // Setting the id and token by hand skips the log-in and gives the backend an account it does not
  // know, so the update fails.
  page->m_userID = "nobody";
  page->m_token = "bad";
  page->agreeToTerms->SetIsOn(true);
  page->Button_UpdateTerms();
  ASSERT_TRUE(Until([&] { return page->termErrorTMP->GetText() == "_Login_Error_TryAgainLater"; }));

  sim::FamilyAccount a;
  a.email = "ann@example.com";
  a.password = "secret1";
  a.agreedToTermsOn = "2024-05-06T07:08:09";
  const std::string token = backend->AddAccount(a);
  Login("ann@example.com", "secret1");
  // Since the terms were accepted earlier, the log-in goes straight to the popup and saves the
  // token with no update in between. The failed update before it on the same page does not get in
  // the way.
  ASSERT_TRUE(Until([&] { return AlertShown(); }));
  EXPECT_EQ(AlertText(), "_Login_Message_LoginSuccess\n\n_Login_Message_ContinueToGame");
  EXPECT_EQ(account->token(), token);
}

TEST_F(RegistTest, ResetKeepsCapitals) {
  StartBackend();
  BuildGlobalUI();
  MakePage();
  sim::FamilyAccount a;
  a.email = "Ann@Example.com";
  a.password = "secret1";
  backend->AddAccount(a);
  // The reset form cuts the blanks but leaves capitals alone, unlike sign-up and log-in. The
  // malformed text is refused at once, so no wait is needed.
  page->reset_password_inputTMP->SetText(" nope ");
  page->Button_reset();
  EXPECT_EQ(page->resetResponseTMP->GetText(), "_Login_Error_InvalidEmail");
  page->reset_password_inputTMP->SetText(" Ann@Example.com ");
  page->Button_reset();
  ASSERT_TRUE(Until([&] { return AlertShown(); }));
  EXPECT_EQ(AlertText(), "_LOGINAPP6");
  EXPECT_EQ(page->popupCase, 2);
  EXPECT_EQ(backend->PasswordResets(), std::vector<std::string>{"Ann@Example.com"});
  // Dismissing a case 2 popup leads back to the log-in view and keeps the page, whereas cases 0
  // and 1 destroy it.
  page->PopupFunction();
  EXPECT_TRUE(page->loginPage->ActiveSelf());
  EXPECT_FALSE(page->resetPasswordPage->ActiveSelf());

  page->reset_password_inputTMP->SetText("x@unknown.com");
  page->Button_reset();
  ASSERT_TRUE(Until([&] { return page->resetResponseTMP->GetText() == "_Login_Error_EmailNotFound"; }));
}

TEST_F(RegistTest, PopupFunctionPerEdition) {
  struct Case {
    AppType app;
    int popupCase;
    bool score;
  } cases[] = {
      {AppType::VELLORA, 0, true},   {AppType::VELLORA, 1, true},    {AppType::ONDAVIAPP, 0, false},
      {AppType::ONDAVIAPP, 1, false}, {AppType::GROWNUPAPP, 0, false},
  };
  for (const Case& c : cases) {
    auto games = std::make_shared<app::GamesAccountStandIn>();
    app::SetGamesAccounts(games);
    app::AppStartHook::ResetForTesting();
    UseEdition(c.app);
    app::StartLogin::ResetForTesting();
    MakePage();
    page->popupCase = c.popupCase;
    page->PopupFunction();
    // Destruction is only marked here and carried out later, so the page can still be read after
    // PopupFunction returns.
    EXPECT_TRUE(page->gameObject()->DestroyPending());
    EXPECT_EQ(PlayerPrefs::GetInt("isPlayerLogin"), 1);
    std::size_t scores = 0;
    for (const auto& r : games->requests) scores += r.name == "GetScores" ? 1 : 0;
    EXPECT_EQ(scores, c.score ? 1u : 0u) << static_cast<int>(c.app) << " " << c.popupCase;
    // Log-in counts as complete in each of these rows: the one grown-up row has case 0, and the
    // other editions complete in both cases.
    EXPECT_EQ(app::StartLogin::loginComplete, c.app != AppType::GROWNUPAPP || c.popupCase == 0);
    // The frame lets the pending destruction finish, and clearing the preferences makes the next
    // row write isPlayerLogin itself.
    Frame(0);
    PlayerPrefs::DeleteAll();
  }
  app::SetGamesAccounts(nullptr);
}

TEST_F(RegistTest, RepeatedMessagePlaysTheAnimation) {
  MakePage();
  page->ChangeErrorText(page->errorMessageTMP, "Oops");
  // The second call finds the same text already in the line. The text alone would not show that
  // anything new happened, so the line is animated.
  page->ChangeErrorText(page->errorMessageTMP, "Oops");
  EXPECT_TRUE(Logged("Repeat Error : Oops"));
  auto scale = [&] { return platform::ui::Transform::Of(page->errorMessageTMP.Get())->LocalScale().x; };
  // Frames of 0.05 s: t steps 0, 0.2, 0.4, ... up to 1, then back down.
  std::vector<float> seen;
  // Each frame moves t by 0.2 and the scale is 1 + 0.05 t: 1.01 at index 1, 1.05 at index 5 where
  // t is 1, and 1.03 at index 7 where t is back at 0.6. The 14 frames leave room for the scale to
  // settle at exactly 1.
  for (int i = 0; i < 14; ++i) {
    Frame(0.05);
    seen.push_back(scale());
  }
  EXPECT_FLOAT_EQ(seen[0], 1.0f);
  EXPECT_NEAR(seen[1], 1.01f, 1e-4);
  EXPECT_NEAR(seen[5], 1.05f, 1e-4);
  EXPECT_NEAR(seen[7], 1.03f, 1e-4);
  EXPECT_FLOAT_EQ(seen.back(), 1.0f);
}

TEST_F(RegistTest, SetUpWithASavedEmailDestroysThePage) {
  struct Case {
    app::ELanguage language;
    bool complete;
  } cases[] = {{app::ELanguage::en, true}, {app::ELanguage::ru, false}};
  auto* language = GameObject::Create("Root")->AddComponent<app::LocalizationLanguage>();
  for (const Case& c : cases) {
    language->SetLanguage(c.language);
    // The first row leaves this true, so it has to be cleared for the Russian row to show that
    // nothing sets it.
    app::StartLogin::loginComplete = false;
    PlayerPrefs::SetString(app::AppStartHook::savedEmailKey(), "ann@example.com");
    MakePage(false);
    // The reference turns false once its object is destroyed, while the raw page pointer must not
    // be used after this frame.
    platform::engine::ObjectRef<RegistManager> held(page);
    Frame(0);  // the set-up runs in this frame, at whose end the page goes
    EXPECT_TRUE(Logged("USER ALREADY LOGGED IN"));
    EXPECT_FALSE(held);
    EXPECT_EQ(app::StartLogin::loginComplete, c.complete);
  }
}

TEST_F(RegistTest, SetUpChoosesTheViewAndRegistersTheFields) {
  InputProbe* input = MakeInput();
  MakeAccount();
  // This flag picks the first view: a registered device opens on the log-in form, a new one on the
  // sign-up form.
  account->isDeviceRegisted = true;
  MakePage();
  EXPECT_TRUE(page->loginPage->ActiveSelf());
  EXPECT_FALSE(page->registPage->ActiveSelf());
  EXPECT_EQ(page->formHeaderTMP->GetText(), "_LOGINAPP8");
  // Eight is the number of input fields built by MakePage: five for sign-up, two for log-in and
  // one for the reset.
  EXPECT_EQ(Registered(input->ifListTMP), 8u);
  EXPECT_EQ(page->lastName_inputTMP->contentType, platform::ui::InputField::ContentType::Standard);
  EXPECT_EQ(page->emailAddress_inputTMP->contentType, platform::ui::InputField::ContentType::EmailAddress);
  EXPECT_EQ(page->regist_password_inputTMP->contentType, platform::ui::InputField::ContentType::Password);

  account->isDeviceRegisted = false;
  // A second page is built because the view is chosen during set-up; changing the flag under the
  // first page would not be seen.
  MakePage();
  EXPECT_TRUE(page->registPage->ActiveSelf());
  EXPECT_EQ(page->formHeaderTMP->GetText(), "_Login_RegisterHeader");
}

TEST_F(RegistTest, SetUpOfflineShowsThePopupCase3) {
  BuildGlobalUI();
  // The fixture starts online, so this has to come before the page's set-up looks at the network.
  SetOnline(false);
  MakePage();
  Frame(0);
  EXPECT_TRUE(AlertShown());
  EXPECT_EQ(AlertText(), "_YPRAICTL");
  EXPECT_EQ(page->popupCase, 3);
}

// ---- grown-up receivers ----

class GrownUpPageTest : public RegistTest {
 protected:
  // The edition is chosen before the page is built because the set-up reads it: the sign-in tip
  // already differs between editions.
  void SetUp() override {
    RegistTest::SetUp();
    UseEdition(AppType::GROWNUPAPP);
    BuildGlobalUI();
    MakeAccount();
    MakePage();
  }
  // Wraps a typed record the way the receivers take it. They tell outcomes apart by what the value
  // holds: a user, an error record, or a bare negative number when the request gave no record.
  static Value User() {
    ova::UserInfoResponseJSON user;
    user.id = "u-1";
    user.email = "ann@example.com";
    user.token = "tok-1";
    return Value::Record(user);
  }
};

TEST_F(GrownUpPageTest, SignInTipMarkup) {
  const std::string tip = page->signinTipTMP->GetText();
  EXPECT_EQ(tip.rfind("<color=\"white\">_Login_Button_AlreadyRegistered_Orbit</color> <font=\"", 0), 0u) << tip;
  EXPECT_NE(tip.find("\" material=\""), std::string::npos) << tip;
  // The last 9 characters are the closing quote and bracket followed by the end tag, so the font
  // element encloses no text. The font and material names in between are left open.
  EXPECT_EQ(tip.substr(tip.size() - 9), "\"></font>") << tip;
}

TEST_F(RegistTest, SignInTipOutsideTheGrownUpApp) {
  MakePage();
  EXPECT_EQ(page->signinTipTMP->GetText(), "_Login_Button_AlreadyRegistered_Orbit? <b></b>");
}

TEST_F(GrownUpPageTest, RegistrationRefusals) {
  // The refusal has no code for this case; the page recognises it from the wording of the detail,
  // and other wordings get the general message.
  ova::UnauthorizedErrorJSON exists{"user already exists with email: ann@example.com"};
  page->OVA_RegistrationResponse(Value::Record(exists));
  EXPECT_EQ(ErrorLine(), "_Login_Message_AccountExists");
  ova::UnauthorizedErrorJSON other{"something else"};
  page->OVA_RegistrationResponse(Value::Record(other));
  EXPECT_EQ(ErrorLine(), "_REGISTFAIL");
  page->OVA_RegistrationResponse(Value(-1));
  EXPECT_EQ(ErrorLine(), "_Login_Error_TryAgainLater");
}

TEST_F(GrownUpPageTest, LogInOutsideTheInsuranceRegionsShowsThePopupAtOnce) {
  // With this region the log-in skips the insurance look-up, so popupCase is already set when the
  // receiver returns.
  platform::ui::DeviceFacts::SetRegionCode("GB");
  page->OVA_LoginResponse(User());
  EXPECT_EQ(page->popupCase, 0);
  Frame(0);
  EXPECT_TRUE(AlertShown());
  EXPECT_EQ(account->token(), "tok-1");
}

TEST_F(GrownUpPageTest, LogInReasons) {
  struct Case {
    std::string detail, key;
  } cases[] = {
      {"no user with that email", "_Login_Error_IncorrectUsernameLogin"},
      {"password incorrect", "_Login_Error_IncorrectPasswordLogin"},
      {"username and password incorrect", "_Login_Error_IncorrectLogin"},
      {"Password incorrect", "_Login_Error_TryAgainLater"},
  };
  // The details are matched with their case: "Password incorrect" with a capital is not recognised
  // and gets the general message.
  for (const Case& c : cases) {
    page->OVA_LoginResponse(Value::Record(ova::UnauthorizedErrorJSON{c.detail}));
    EXPECT_EQ(LoginLine(), c.key);
  }
  page->loginResponseTMP->SetText("");
  ova::HTTPValidationErrorJSON invalid;
  invalid.detail.push_back({{"body"}, "bad", "value_error"});
  page->OVA_LoginResponse(Value::Record(invalid));
  EXPECT_EQ(LoginLine(), "");
  // The first entry stays in the record, so this also shows that the page looks past it. Only the
  // entry with "internal server error" produces a message.
  invalid.detail.push_back({{"body"}, "x", "internal server error"});
  page->OVA_LoginResponse(Value::Record(invalid));
  EXPECT_EQ(LoginLine(), "_Login_Error_TryAgainLater");
}

TEST_F(GrownUpPageTest, PasswordResetAnswers) {
  // The address comes back in both answers; the flag beside it decides between the not-found line
  // and the popup.
  page->OVA_PasswordResetResponse(Value::Record(ova::PasswordResetResponse{"a@b.c", false}));
  EXPECT_EQ(page->resetResponseTMP->GetText(), "_Login_Error_EmailNotFound");
  page->OVA_PasswordResetResponse(Value(-2));
  EXPECT_EQ(page->resetResponseTMP->GetText(), "_Login_Error_TryAgainLater");
  page->OVA_PasswordResetResponse(Value::Record(ova::PasswordResetResponse{"a@b.c", true}));
  EXPECT_EQ(page->popupCase, 2);
}

TEST_F(GrownUpPageTest, InsuranceLookUpsWithoutAClientEndInThePopup) {
  // With no attempts left, the failed look-up is not tried again and the log-in ends in its normal
  // popup, as case 0.
  page->insuranceAttemptsRemaining = 0;
  page->OVA_CheckInsuranceResponse(Value(-1));
  Frame(0);
  EXPECT_TRUE(AlertShown());
  EXPECT_EQ(page->popupCase, 0);

  ova::CreateCustomerResponse customer;
  customer.ql_customer_id = "c-1";
  customer.policy_id = "p-1";
  customer.subscription_id = "s-1";
  // The three ids of the new customer are copied into the account's insurance record.
  page->OVA_RetrieveInsuranceResponse(Value::Record(customer));
  EXPECT_EQ(account->insurance.ql_customer_id(), "c-1");
  EXPECT_EQ(account->insurance.policy_id(), "p-1");
  EXPECT_EQ(account->insurance.subscription_id(), "s-1");

  // An eligibility record, even one with default values, opens the insurance page, placed beside
  // the log-in view under the same parent.
  page->OVA_CheckInsuranceResponse(Value::Record(ova::UserEligibility{}));
  ASSERT_TRUE(page->insurancePage);
  EXPECT_NE(page->insurancePage->Name().find("InsuranceRegPage"), std::string::npos);
  EXPECT_EQ(page->insurancePage->Parent(), page->loginPage->Parent());
}

}  // namespace
}  // namespace accounttest
