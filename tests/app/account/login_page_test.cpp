// The log-in page built from its template and driven as a user drives it: taps on fields,
// typed text, the terms box and the buttons, the password eyes, the links behind the age
// gate, the dismissal of the result popup; and the page's looks per edition (the dark
// grown-up form with its age line, the landscape table of CAROUSEL).

#include <gtest/gtest.h>

#include "app/account/account_addresses.h"
#include "app/account/regist_manager.h"
#include "app/account/start_login.h"
#include "app/games/games_account_seam.h"
#include "app/shell/region_loader.h"
#include "forms_fixture.h"
#include "platform/ui/device_facts.h"
#include "platform/ui/input.h"

namespace accounttest {
namespace {

using app::RegistManager;
using platform::ui::InputField;
using platform::ui::InputInjector;
using platform::ui::RectTransform;
using platform::ui::Vector2;

// Drives one log-in page through the tests. The tests put the edition, the backend and the global
// UI in place first where they need them, then OpenPage builds the page under the fixture's
// canvas, and the helpers turn taps and typing into input events followed by frames. What a test
// sets on classes rather than on the page outlives the page, so TearDown undoes it.
class LoginPageTest : public FormsEnv {
 protected:
  void SetUp() override {
    FormsEnv::SetUp();
    // The client is set on the class, not on a page, so it has to be in place before OpenPage
    // builds one.
    RegistManager::SetHttpClient(http);
    app::StartLogin::ResetForTesting();
    SetOnline(true);
  }
  // The class-wide state goes back before the base fixture comes down, so the next test does not
  // start with this one's game accounts, log-in flags or device facts.
  void TearDown() override {
    RegistManager::ResetForTesting();
    app::StartLogin::ResetForTesting();
    app::SetGamesAccounts(nullptr);
    platform::ui::DeviceFacts::ResetToDefaults();
    FormsEnv::TearDown();
  }

  // The edition's page from its template, started by one frame.
  RegistManager* OpenPage(bool grownUp = false) {
    // BuildPage hands back the root object and the manager is looked up on it. The pointer is also
    // kept in the member the helpers and tests share. A second call overwrites it without
    // destroying the earlier page, so a test that opens several must destroy each itself.
    GameObject* root = RegistManager::BuildPage(canvas->gameObject(), grownUp);
    page = root->GetComponent<RegistManager>();
    Frame(1.0 / 60);
    return page;
  }
  // A tap on the field, the text typed into it.
  void Type(const RegistManager::InputRef& field, const std::string& text) {
    // The injector is not told which field it types into, so the tap has to come first to give the
    // field the focus. The frame afterwards lets the typed text arrive before the test reads it.
    TapOn(field.Get());
    InputInjector::TypeText(text);
    Frame(1.0 / 60);
  }
  // The tap goes to the box graphic, because the terms text beside it is a link and does not tick
  // anything.
  void TapOnBox(const RegistManager::ToggleRef& toggle) { TapOn(toggle->TargetGraphic()); }
  void TapLabel(const RegistManager::TextRef& label) { TapOn(label.Get()); }
  void TapExit() {
    GameObject* exit = nullptr;
    // The button is found by its object's name among the buttons under the popup. The ASSERT below
    // leaves just this helper, so on failure the calling test still runs on and reports its own
    // later checks.
    for (auto* b : Alert()->gameObject()->GetComponentsInChildren<platform::ui::Button>())
      if (b->gameObject()->Name() == "ExitButton") exit = b->gameObject();
    ASSERT_NE(exit, nullptr);
    TapOn(exit->GetComponent<platform::ui::Button>());
  }
  std::string Shown(const RegistManager::TextRef& t) { return t->GetText(); }

  // A plain pointer that does not notice when the page is destroyed. After the popup is dismissed
  // it must not be followed.
  RegistManager* page = nullptr;
};

// Follows one registration from the form to the backend, into the account, and, after the popup is
// dismissed, on to the game accounts and the stored log-in flag.
TEST_F(LoginPageTest, ANewFamilyRegistersByTapsAndTheGameEditionTakesItOver) {
  UseEdition(AppType::VELLORA);
  StartBackend();
  BuildGlobalUI();
  MakeAccount();
  auto games = std::make_shared<app::GamesAccountStandIn>();
  app::SetGamesAccounts(games);
  OpenPage();
  ASSERT_TRUE(page->registPage->ActiveSelf());
  Type(page->firstName_inputTMP, "Ann");
  Type(page->lastName_inputTMP, "Lee");
  // Typed in mixed case on purpose: the account and the backend are both expected to hold it in
  // lower case below.
  Type(page->emailAddress_inputTMP, "Ann@Example.com");
  Type(page->regist_password_inputTMP, "secret1");
  Type(page->regist_confirm_password_inputTMP, "secret1");
  // Seven characters typed, seven stars drawn. The text component holds what is shown, not the
  // field's value.
  EXPECT_EQ(page->regist_password_inputTMP->TextComponent()->GetText(), "*******");

  // Confirm before the terms are ticked: the box's message; again: the repeat animation.
  TapLabel(page->regist_confirmTMP);
  EXPECT_EQ(Shown(page->errorMessageTMP), "_PCUATTC");
  // The label would read the same after a second refusal, so the repeat can be told from the first
  // by its log line alone.
  TapLabel(page->regist_confirmTMP);
  EXPECT_TRUE(Logged("Repeat Error : _PCUATTC"));

  TapOnBox(page->termsAgree);
  // The toggle's own state and the page's flag are separate values, and one tap must move both.
  EXPECT_TRUE(page->termsAgree->IsOn());
  EXPECT_TRUE(page->isTermsAccopted);
  TapLabel(page->regist_confirmTMP);
  // The answer comes back over several frames, so they are run until the popup is up. It is an
  // ASSERT because the exit button is searched for inside that popup.
  ASSERT_TRUE(Until([&] { return AlertShown(); }));
  EXPECT_EQ(page->popupCase, 1);
  EXPECT_EQ(account->playerEmail(), "ann@example.com");
  const auto stored = backend->AccountByToken(account->token());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->email, "ann@example.com");

  // This reference turns false once the object is destroyed, which lets the test ask whether the
  // page is gone without touching it.
  platform::engine::ObjectRef<RegistManager> held(page);
  TapExit();
  Frame(0);
  EXPECT_FALSE(held);
  EXPECT_TRUE(app::StartLogin::loginComplete);
  EXPECT_EQ(PlayerPrefs::GetInt("isPlayerLogin"), 1);
  std::size_t scores = 0;
  // Counted instead of searched for: a second GetScores would fail the test, while requests of
  // other names are left alone.
  for (const auto& r : games->requests) scores += r.name == "GetScores" ? 1 : 0;
  EXPECT_EQ(scores, 1u);
}

// Walks register, log-in, reset and back to register. At each link the new view is on and the
// header has changed with it.
TEST_F(LoginPageTest, TheViewsFollowTheLinksAndTheLogInAnswersInItsLine) {
  StartBackend();
  BuildGlobalUI();
  MakeAccount();
  OpenPage();
  TapLabel(page->signinTipTMP);
  ASSERT_TRUE(page->loginPage->ActiveSelf());
  EXPECT_FALSE(page->registPage->ActiveSelf());
  EXPECT_EQ(Shown(page->formHeaderTMP), "_LOGINAPP8");
  Type(page->login_email_inputTMP, "nobody@example.com");
  Type(page->login_password_inputTMP, "x");
  TapLabel(page->login_confirmTMP);
  // The backend holds no such account, so the log-in is refused, and the refusal appears in the
  // view's own response line.
  ASSERT_TRUE(Until([&] { return Shown(page->loginResponseTMP) == "_Login_Error_IncorrectUsernameLogin"; }));
  // The next tap as soon as the loading layer lets touches through again.
  ASSERT_TRUE(Until([] { return !app::GlobalUIController::loadingLayer()->ActiveInHierarchy(); }));

  TapLabel(page->login_forgotPasswordTMP);
  ASSERT_TRUE(page->resetPasswordPage->ActiveSelf());
  EXPECT_FALSE(page->loginPage->ActiveSelf());
  EXPECT_EQ(Shown(page->formHeaderTMP), "_LOGINAPP5");
  TapLabel(page->reset_registTMP);
  EXPECT_TRUE(page->registPage->ActiveSelf());
  EXPECT_EQ(Shown(page->formHeaderTMP), "_Login_RegisterHeader");
}

TEST_F(LoginPageTest, TheEyesShowAndHideThePasswords) {
  OpenPage();
  Type(page->regist_password_inputTMP, "abc123");
  Type(page->regist_confirm_password_inputTMP, "abc123");
  // Reads the drawn text, which is stars or clear letters, so the eye's effect can be seen in it.
  auto shown = [](const RegistManager::InputRef& f) { return f->TextComponent()->GetText(); };
  EXPECT_EQ(shown(page->regist_password_inputTMP), "******");
  // One eye serves both register fields: a tap uncovers the password and its confirmation
  // together, and the next tap covers both again.
  TapOn(page->displayPassword_regist.Get());
  EXPECT_EQ(shown(page->regist_password_inputTMP), "abc123");
  EXPECT_EQ(shown(page->regist_confirm_password_inputTMP), "abc123");
  EXPECT_EQ(page->displayPassword_regist->GetSprite(), page->pOn);
  TapOn(page->displayPassword_regist.Get());
  EXPECT_EQ(shown(page->regist_confirm_password_inputTMP), "******");
  EXPECT_EQ(page->displayPassword_regist->GetSprite(), page->pOff);

  // The log-in view has an eye of its own, which starts closed, so a single tap is enough to show
  // the text.
  page->OpenLoginPage();
  Frame(1.0 / 60);
  Type(page->login_password_inputTMP, "pw");
  TapOn(page->displayPassword.Get());
  EXPECT_EQ(shown(page->login_password_inputTMP), "pw");
  EXPECT_EQ(page->displayPassword->GetSprite(), page->pOn);
}

TEST_F(LoginPageTest, ChildrensLinksWaitForTheAgeGate) {
  BuildGlobalUI();
  OpenPage();
  TapLabel(page->agreeTermsTMP);
  EXPECT_TRUE(Application::OpenedUrls().empty());
  ASSERT_TRUE(layer->ageGate->ActiveSelf());
  EXPECT_FALSE(page->termsAgree->IsOn());  // the text is the link, not the box
  // The year is put straight into the gate's field and the check is called directly. 1980 passes,
  // and the link tapped earlier is opened at that moment, not at the tap.
  layer->yearCheckFieldTMP->SetText("1980");
  layer->CheckAge();
  EXPECT_EQ(Application::OpenedUrls(), std::vector<std::string>{"https://www.ondavi.invalid/en/terms"});

  // A year that fails the gate opens nothing.
  Application::ClearOpenedUrls();
  TapLabel(page->agreePrivacyTMP);
  layer->yearCheckFieldTMP->SetText("2024");
  layer->CheckAge();
  EXPECT_TRUE(Application::OpenedUrls().empty());
}

TEST_F(LoginPageTest, LinkAddressesPerEditionAndLanguage) {
  // The grown-up app switches shop host for German and keeps the path. The other two editions
  // change the path instead, and a language such as ja gets the English page.
  struct Case {
    AppType app;
    app::ELanguage language;
    bool terms;
    std::string url;
  } cases[] = {
      {AppType::GROWNUPAPP, app::ELanguage::de, true, "https://eu.shop.ondavi.invalid/pages/agb"},
      {AppType::GROWNUPAPP, app::ELanguage::fr, true, "https://shop.ondavi.invalid/pages/agb"},
      {AppType::GROWNUPAPP, app::ELanguage::de, false, "https://eu.shop.ondavi.invalid/pages/datenschutz"},
      {AppType::GROWNUPAPP, app::ELanguage::en, false, "https://shop.ondavi.invalid/pages/datenschutz"},
      {AppType::HARBOR, app::ELanguage::de, true, "https://www.ondavi.invalid/agb"},
      {AppType::HARBOR, app::ELanguage::en, true, "https://www.ondavi.invalid/en/terms"},
      {AppType::ONDAVIAPP, app::ELanguage::de, false, "https://www.ondavi.invalid/de/datenschutz/"},
      {AppType::ONDAVIAPP, app::ELanguage::ja, false, "https://www.ondavi.invalid/en/privacypolicy/"},
  };
  // The language holder exists before the page, and a single page serves every case, so the
  // address must be worked out on each call and not remembered from when the page was built.
  auto* holder = GameObject::Create("Language")->AddComponent<app::LocalizationLanguage>();
  OpenPage();
  for (const Case& c : cases) {
    app::AppStartHook::ResetForTesting();
    UseEdition(c.app);
    holder->SetLanguage(c.language);
    Application::ClearOpenedUrls();
    // Without the parents' check (the grown-up app never asks for it).
    if (c.terms)
      page->OpenTCLink(c.app == AppType::GROWNUPAPP);
    else
      page->OpenPrivacyLink(c.app == AppType::GROWNUPAPP);
    // Comparing the whole list also proves that each call opened exactly one address.
    EXPECT_EQ(Application::OpenedUrls(), std::vector<std::string>{c.url}) << c.url;
  }
}

TEST_F(LoginPageTest, TheChildrensPageTakesTheThemeColoursAndGreenButtons) {
  BuildGlobalUI();
  OpenPage();
  const app::Color text = app::GlobalUIController::ThemeColours::textColour();
  // Bridges the two colour types and compares red, green and blue exactly. Alpha is left out, so a
  // differing opacity would pass.
  auto same = [](platform::ui::Color a, app::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  EXPECT_TRUE(same(page->firstName_inputTMP->TextComponent()->color, text));
  EXPECT_TRUE(same(page->errorMessageTMP->color, app::CorporateColors::RebrandColours::pink));
  EXPECT_TRUE(same(page->signinTipTMP->color, text));
  // The tint belongs to the button's image, which sits on the label's parent object.
  auto* confirm = page->regist_confirmTMP->gameObject()->Parent()->GetComponent<platform::ui::Image>();
  EXPECT_TRUE(same(confirm->color, app::CorporateColors::RebrandColours::lightGreen));
  EXPECT_NE(confirm->gameObject()->FindChild("Drop Shadow"), nullptr);
  auto* box = dynamic_cast<platform::ui::Image*>(page->termsAgree->TargetGraphic());
  EXPECT_EQ(box->GetSprite(), layer->whiteBorder_4w_6r);
  EXPECT_TRUE(same(box->color, app::CorporateColors::RebrandColours::darkBlue));  // the Light accent
  // The references tell the templates apart: this page has a header and a background but no age
  // line, so agreeAge stays empty.
  EXPECT_TRUE(page->headerRect);
  EXPECT_TRUE(page->backgroundRect);
  EXPECT_FALSE(page->agreeAge);
}

TEST_F(LoginPageTest, TheGrownUpPageIsDarkWithAnAgeLineUnderThePrivacyText) {
  UseEdition(AppType::GROWNUPAPP);
  BuildGlobalUI();
  // The argument picks the page's template, while UseEdition picks the edition the theme follows.
  // The dark look needs both.
  OpenPage(true);
  EXPECT_EQ(app::GlobalUIController::appTheme(), app::GlobalUIController::UITheme::Dark);
  const app::Color main = app::GlobalUIController::ThemeColours::mainColour();
  auto same = [](platform::ui::Color a, app::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  EXPECT_TRUE(same(page->backgroundRect->gameObject()->GetComponent<platform::ui::Image>()->color, main));
  EXPECT_TRUE(same(page->firstName_inputTMP->TextComponent()->color,
                   app::GlobalUIController::ThemeColours::brightBlue()));
  EXPECT_TRUE(same(page->firstName_inputTMP->gameObject()->GetComponent<platform::ui::Image>()->color,
                   app::GlobalUIController::ThemeColours::darkFormAccent()));
  EXPECT_TRUE(same(page->login_confirmTMP->color, main));
  // An anchor at 1 ties the field to the top edge of its parent, so its position counts down from
  // there.
  EXPECT_EQ(RectTransform::Of(page->firstName_inputTMP.Get())->anchorMin.y, 1.0f);
  // Texts of closed parts too: the new-terms popup's title in the grown-up font and white.
  ASSERT_FALSE(page->newTermPopup->ActiveSelf());
  EXPECT_EQ(page->termTitleTMP->Font(), layer->monserratFontAsset);
  EXPECT_TRUE(same(page->termTitleTMP->color, app::Color::White()));
  EXPECT_EQ(page->signinTipTMP->fontSizeMin, 20);
  EXPECT_EQ(page->signinTipTMP->fontSizeMax, 44);
  // With automatic sizing off the privacy text keeps the size of the terms text, which keeps the
  // two lines alike.
  EXPECT_FALSE(page->agreePrivacyTMP->enableAutoSizing);
  EXPECT_EQ(page->agreePrivacyTMP->fontSize, page->agreeTermsTMP->fontSize);

  ASSERT_TRUE(page->agreeAge);
  EXPECT_EQ(page->agreeAge->GetText(), "_Login_AgeConfirm");
  EXPECT_EQ(page->agreePrivacyTMP->GetText(), "_PrivacyPolicy_Orbit");
  // World rectangles put both texts in the same coordinates whatever their parents are.
  const auto privacy = RectTransform::Of(page->agreePrivacyTMP.Get())->WorldRect();
  const auto age = RectTransform::Of(page->agreeAge.Get())->WorldRect();
  EXPECT_NEAR(age.xMax(), privacy.xMax(), 0.01);
  EXPECT_NEAR(age.width, privacy.width, 0.01);
  EXPECT_LT(age.yMax(), privacy.yMax());
  EXPECT_NEAR(privacy.yMax() - age.yMax(), page->agreePrivacyTMP->Lines()[0].height, 0.5);
  // Its button is off: a tap on it opens nothing.
  TapLabel(page->agreeAge);
  EXPECT_TRUE(Application::OpenedUrls().empty());
}

TEST_F(LoginPageTest, LandscapePositionsFollowTheCanvasWidth) {
  UseEdition(AppType::CAROUSEL);
  BuildGlobalUI();
  // The column width is half the canvas less 80: 1920 / 2 - 80 = 880 and 2040 / 2 - 80 = 940.
  struct Case {
    float canvasWidth, W;
  } cases[] = {{1920, 880}, {2040, 940}};
  for (const Case& c : cases) {
    // Set before the page is opened, so that the layout is worked out from this width.
    app::RegionLoader::screenCanvasSize = {c.canvasWidth, 1080};
    OpenPage();
    RectTransform* first = RectTransform::Of(page->firstName_inputTMP.Get());
    EXPECT_EQ(first->Size().x, c.W);
    EXPECT_EQ(first->Size().y, 145);
    // With the pivot on its right edge the field ends 30 left of its anchor and grows leftwards.
    // The terms row below has its pivot on the left and grows the other way.
    EXPECT_EQ(first->pivot.x, 1.0f);
    EXPECT_EQ(first->anchoredPosition.x, -30);
    EXPECT_EQ(first->anchoredPosition.y, 227);
    RectTransform* terms = RectTransform::Of(page->termsAgree.Get());
    EXPECT_EQ(terms->pivot.x, 0.0f);
    EXPECT_EQ(terms->anchoredPosition.y, -143);
    EXPECT_EQ(terms->Size().x, c.W);
    EXPECT_EQ(RectTransform::Of(page->termsAgree->TargetGraphic())->Size().x, 145);
    EXPECT_FALSE(page->headerRect->gameObject()->ActiveSelf());
    RectTransform* logo = RectTransform::Of(page->companyLogo.Get());
    EXPECT_EQ(logo->anchoredPosition.x, 75);
    RectTransform* header = RectTransform::Of(page->formHeaderTMP.Get());
    // The header keeps the logo's width plus its 75 margin free on both sides, so it stays
    // centred. With a logo 200 wide on a 1920 canvas that is 2 * (960 - 275) = 1370.
    EXPECT_EQ(header->Size().x, 2 * (c.canvasWidth / 2 - (logo->Size().x + 75)));
    RectTransform* tip = RectTransform::Of(page->signinTipTMP.Get());
    RectTransform* loginRegist = RectTransform::Of(page->login_registTMP.Get());
    RectTransform* resetRegist = RectTransform::Of(page->reset_registTMP.Get());
    EXPECT_EQ(tip->Size().x, 1700);
    EXPECT_EQ(loginRegist->anchoredPosition.y, tip->anchoredPosition.y);
    EXPECT_EQ(resetRegist->sizeDelta.x, tip->sizeDelta.x);
    EXPECT_EQ(RectTransform::Of(page->loginResponseTMP.Get())->Size().y, 85);
    // Destroyed at once, so the next round's page does not share the canvas with this one.
    platform::engine::DestroyImmediate(page->gameObject());
  }
}

}  // namespace
}  // namespace accounttest
