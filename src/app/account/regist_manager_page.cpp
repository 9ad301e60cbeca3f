// The log-in page templates of the children's editions and of the grown-up app: one
// portrait form (1080 x 1920 canvas units) with a header band, the logo and the form
// header, the registration, log-in and reset views, and the new-terms popup, every scene
// field of RegistManager set and every button and toggle bound to its operation. The
// page's set-up then styles it for the edition (and lays it out anew on a landscape canvas).
//
// Texts start in the brand colours that the set-up recolours (signal blue for texts,
// signal red for the message lines), so the template and the theme stay apart.

#include <optional>

#include "app/account/regist_manager.h"
#include "app/shell/colors.h"
#include "app/shell/global_ui_controller.h"
#include "platform/ui/sprite.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::ui::Image;
using platform::ui::InputField;
using platform::ui::RectTransform;
using platform::ui::TextAlignment;
using platform::ui::TextLabel;
using platform::ui::Vector2;
using UiColor = platform::ui::Color;

constexpr Vector2 kTopCentre{0.5f, 1.0f};
constexpr Vector2 kBottomCentre{0.5f, 0.0f};
constexpr Vector2 kFieldSize{860, 115};

UiColor Ui(Color c) { return {c.r, c.g, c.b, c.a}; }

// A picture by name: the build's own when it has one, else a plain stand-in of that size.
platform::ui::SpritePtr Picture(const std::string& name, Vector2 size) {
  if (platform::ui::SpritePtr found = platform::ui::Sprites::Find(name)) return found;
  platform::ui::Sprite sprite;
  sprite.name = name;
  sprite.size = size;
  sprite.placeholder = true;
  return platform::ui::Sprites::Register(sprite);
}

void Place(platform::engine::Component* c, Vector2 position, std::optional<Vector2> anchor = std::nullopt) {
  RectTransform* rt = RectTransform::Of(c);
  if (anchor) rt->anchorMin = rt->anchorMax = *anchor;
  rt->anchoredPosition = position;
}

// The edition's rounded font, so that the set-up's font update finds its family.
void UseMainFont(TextLabel* label) {
  if (GlobalUIController* layer = GlobalUIController::instance)
    if (platform::ui::Fonts::Exists(layer->gothamRoundedFontAsset)) label->SetFont(layer->gothamRoundedFontAsset);
}

TextLabel* Label(const char* name, GameObject* parent, Vector2 size, float fontSize, Vector2 position,
                 std::optional<Vector2> anchor = std::nullopt, Color colour = CorporateColors::signalBlue) {
  TextLabel* label = platform::ui::CreateText(name, parent, "", size, fontSize);
  label->alignment = TextAlignment::Center;
  label->color = Ui(colour);
  UseMainFont(label);
  Place(label, position, anchor);
  return label;
}

InputField* Field(const char* name, GameObject* parent, Vector2 position, std::optional<Vector2> anchor) {
  InputField* field = platform::ui::CreateInputField(name, parent, "", kFieldSize);
  if (auto* background = field->gameObject()->GetComponent<Image>())
    background->color = Ui(CorporateColors::RebrandColours::lightGrey);
  if (TextLabel* text = field->TextComponent()) {
    text->fontSize = 44;
    text->alignment = TextAlignment::Left;
    text->color = Ui(CorporateColors::signalBlue);
    UseMainFont(text);
  }
  if (auto* placeholder = dynamic_cast<TextLabel*>(field->Placeholder())) {
    placeholder->fontSize = 40;
    placeholder->alignment = TextAlignment::Left;
    placeholder->color = Ui(CorporateColors::ondaviLightGrey);
    UseMainFont(placeholder);
  }
  Place(field, position, anchor);
  return field;
}

// A button with its label; the label is what the page keeps.
TextLabel* ConfirmButton(const char* name, GameObject* parent, Vector2 position, std::optional<Vector2> anchor,
                         std::function<void()> action) {
  platform::ui::Button* button = platform::ui::CreateButton(name, parent, "", {600, 120});
  Place(button, position, anchor);
  button->onClick.AddListener(std::move(action));
  auto* label = button->GetComponentInChildren<TextLabel>(true);
  label->fontSize = 48;
  label->alignment = TextAlignment::Center;
  label->color = Ui(CorporateColors::mainBlue);
  UseMainFont(label);
  return label;
}

// A text that is its own button (the links of the form).
TextLabel* Link(const char* name, GameObject* parent, Vector2 size, float fontSize, Vector2 position,
                std::optional<Vector2> anchor, std::function<void()> action) {
  TextLabel* label = Label(name, parent, size, fontSize, position, anchor);
  auto* button = label->gameObject()->AddComponent<platform::ui::Button>();
  button->SetTargetGraphic(label);
  button->onClick.AddListener(std::move(action));
  return label;
}

// A show-password icon at the right end of a password field (its child, so that it moves
// with the field).
Image* EyeIcon(const char* name, InputField* field, const platform::ui::SpritePtr& sprite,
               std::function<void()> action) {
  Image* icon = platform::ui::CreateImage(name, field->gameObject(), {80, 80});
  icon->SetSprite(sprite);
  icon->color = Ui(CorporateColors::signalBlue);
  Place(icon, {-55, 0}, Vector2{1, 0.5f});
  auto* button = icon->gameObject()->AddComponent<platform::ui::Button>();
  button->onClick.AddListener(std::move(action));
  return icon;
}

// A wide toggle: a check box at its left (the toggle's background) with its check mark, and
// the texts beside it placed by the caller.
platform::ui::Toggle* CheckBox(const char* name, GameObject* parent, Vector2 size, Vector2 position,
                               std::optional<Vector2> anchor) {
  GameObject* object = platform::ui::CreateUIObject(name, parent);
  RectTransform::Of(object)->sizeDelta = size;
  Image* box = platform::ui::CreateImage("Background", object, {80, 80});
  box->color = Ui(CorporateColors::signalBlue);
  RectTransform* boxRect = RectTransform::Of(box);
  boxRect->anchorMin = boxRect->anchorMax = {0, 0.5f};
  boxRect->anchoredPosition = {40, 0};
  Image* check = platform::ui::CreateImage("Checkmark", box->gameObject(), {56, 56});
  check->color = Ui(CorporateColors::signalBlue);
  auto* toggle = object->AddComponent<platform::ui::Toggle>();
  toggle->SetTargetGraphic(box);
  toggle->SetGraphic(check);
  toggle->SetIsOnWithoutNotify(false);
  Place(toggle, position, anchor);
  return toggle;
}

TextLabel* BoxText(const char* name, platform::ui::Toggle* toggle, float width, float y) {
  TextLabel* label = Label(name, toggle->gameObject(), {width, 50}, 32, {110, y}, Vector2{0, 0.5f});
  RectTransform::Of(label)->pivot = {0, 0.5f};
  label->alignment = TextAlignment::Left;
  return label;
}

GameObject* View(const char* name, GameObject* parent) {
  GameObject* view = platform::ui::CreateUIObject(name, parent);
  RectTransform::Of(view)->Stretch();
  return view;
}

}  // namespace

GameObject* RegistManager::BuildPage(GameObject* parent, bool grownUp) {
  GameObject* root = platform::ui::CreateUIObject(grownUp ? "UserLogin_Adults" : "UserLogin_Kids", parent);
  RectTransform::Of(root)->Stretch();
  auto* page = root->AddComponent<RegistManager>();
  Ref<RegistManager> self(page);
  auto bind = [self](void (RegistManager::*op)()) {
    return [self, op] {
      if (RegistManager* p = self.Get()) (p->*op)();
    };
  };
  auto bindFlag = [self](void (RegistManager::*op)(bool), bool flag) {
    return [self, op, flag] {
      if (RegistManager* p = self.Get()) (p->*op)(flag);
    };
  };

  // The frame: background, header band, logo and form header.
  platform::ui::CreatePanel("BackGround", root, UiColor::white());
  Image* head = platform::ui::CreatePanel("HeadBG", root,
                                          grownUp ? Ui(GlobalUIController::ThemeColours::darkAccent())
                                                  : Ui(CorporateColors::RebrandColours::lightBlue));
  RectTransform* headRect = RectTransform::Of(head);
  headRect->anchorMin = {0, 1};
  headRect->anchorMax = {1, 1};
  headRect->pivot = kTopCentre;
  headRect->sizeDelta = {0, 340};
  headRect->anchoredPosition = {0, 0};
  head->raycastTarget = false;
  Image* logo = platform::ui::CreateImage("CompanyLogo", root, {420, 140});
  logo->preserveAspect = true;
  logo->raycastTarget = false;
  Place(logo, {0, -110}, kTopCentre);
  page->companyLogo = Ref<Image>(logo);
  page->formHeaderTMP =
      TextRef(Label("FormHeader", root, {960, 90}, 60, {0, -270}, kTopCentre, CorporateColors::RebrandColours::darkBlue));
  page->pOn = Picture("PasswordShown", {80, 80});
  page->pOff = Picture("PasswordHidden", {80, 80});

  // Registration: five fields from the top, the two check boxes, then from the bottom the
  // message line, the confirm button and the sign-in tip.
  GameObject* regist = View("RegistPage", root);
  page->registPage = Ref<GameObject>(regist);
  page->firstName_inputTMP = InputRef(Field("FirstName", regist, {0, -420}, kTopCentre));
  page->lastName_inputTMP = InputRef(Field("LastName", regist, {0, -560}, kTopCentre));
  page->emailAddress_inputTMP = InputRef(Field("Email", regist, {0, -700}, kTopCentre));
  page->regist_password_inputTMP = InputRef(Field("Password", regist, {0, -840}, kTopCentre));
  page->regist_confirm_password_inputTMP = InputRef(Field("ConfirmPassword", regist, {0, -980}, kTopCentre));
  page->displayPassword_regist = Ref<Image>(EyeIcon("ShowPassword", page->regist_password_inputTMP.Get(), page->pOff,
                                                    bind(&RegistManager::SwitchPasswordDisplay_regist)));
  platform::ui::Toggle* terms = CheckBox("TermsToggle", regist, {860, 110}, {0, -1120}, kTopCentre);
  page->termsAgree = ToggleRef(terms);
  terms->onValueChanged.AddListener([self](bool on) {
    if (RegistManager* p = self.Get()) p->ConfirmTerms(on);
  });
  TextLabel* agreeTerms = BoxText("AgreeTerms", terms, 740, 25);
  agreeTerms->gameObject()->AddComponent<platform::ui::Button>()->onClick.AddListener(
      bindFlag(&RegistManager::OpenTCLink, true));
  page->agreeTermsTMP = TextRef(agreeTerms);
  TextLabel* agreePrivacy = BoxText("AgreePrivacy", terms, 740, -28);
  // Auto-sized in the template; the set-up gives it the size of the terms text.
  agreePrivacy->enableAutoSizing = true;
  agreePrivacy->fontSize = 28;
  agreePrivacy->gameObject()->AddComponent<platform::ui::Button>()->onClick.AddListener(
      bindFlag(&RegistManager::OpenPrivacyLink, true));
  page->agreePrivacyTMP = TextRef(agreePrivacy);
  platform::ui::Toggle* marketing = CheckBox("MarketingToggle", regist, {860, 100}, {0, -1290}, kTopCentre);
  page->newTermsAgree = ToggleRef(marketing);
  page->marketTermsTMP = TextRef(BoxText("MarketTerms", marketing, 740, 0));
  page->errorMessageTMP =
      TextRef(Label("ErrorMessage", regist, {860, 60}, 34, {0, 470}, kBottomCentre, CorporateColors::signalRed));
  page->regist_confirmTMP =
      TextRef(ConfirmButton("RegistConfirm", regist, {0, 340}, kBottomCentre, bind(&RegistManager::Button_SignUp)));
  page->signinTipTMP = TextRef(Link("SignInTip", regist, {860, 70}, 40, {0, 200}, kBottomCentre,
                                    bind(&RegistManager::OpenLoginPage)));

  // Log-in: the message line above the two fields, then confirm and the two links.
  GameObject* login = View("LoginPage", root);
  page->loginPage = Ref<GameObject>(login);
  page->loginResponseTMP =
      TextRef(Label("LoginResponse", login, {860, 70}, 34, {0, 420}, std::nullopt, CorporateColors::signalRed));
  page->login_email_inputTMP = InputRef(Field("LoginEmail", login, {0, 300}, std::nullopt));
  page->login_password_inputTMP = InputRef(Field("LoginPassword", login, {0, 160}, std::nullopt));
  page->displayPassword = Ref<Image>(EyeIcon("ShowPassword", page->login_password_inputTMP.Get(), page->pOff,
                                             bind(&RegistManager::SwitchPasswordDisplay)));
  page->login_confirmTMP =
      TextRef(ConfirmButton("LoginConfirm", login, {0, 0}, std::nullopt, bind(&RegistManager::Button_Login)));
  page->login_forgotPasswordTMP = TextRef(
      Link("ForgotPassword", login, {860, 60}, 36, {0, -130}, std::nullopt, bind(&RegistManager::OpenResetPage)));
  page->login_registTMP = TextRef(
      Link("LoginRegist", login, {860, 60}, 36, {0, -230}, std::nullopt, bind(&RegistManager::OpenRegistPage)));
  login->SetActive(false);

  // Password reset: the e-mail field, its message line, confirm and the way to registration.
  GameObject* reset = View("ResetPasswordPage", root);
  page->resetPasswordPage = Ref<GameObject>(reset);
  page->resetResponseTMP =
      TextRef(Label("ResetResponse", reset, {860, 70}, 34, {0, 420}, std::nullopt, CorporateColors::signalRed));
  page->reset_password_inputTMP = InputRef(Field("ResetEmail", reset, {0, 300}, std::nullopt));
  page->reset_confirmTMP =
      TextRef(ConfirmButton("ResetConfirm", reset, {0, 160}, std::nullopt, bind(&RegistManager::Button_reset)));
  page->reset_registTMP = TextRef(
      Link("ResetRegist", reset, {860, 60}, 36, {0, 30}, std::nullopt, bind(&RegistManager::OpenRegistPage)));
  reset->SetActive(false);

  // The new-terms popup over everything, closed.
  Image* termsBackdrop = platform::ui::CreatePanel("NewTermPopup", root, UiColor(0, 0, 0, 0.6f));
  GameObject* popup = termsBackdrop->gameObject();
  page->newTermPopup = Ref<GameObject>(popup);
  Image* window = platform::ui::CreateImage("Window", popup, {960, 1300});
  window->color = UiColor::white();
  GameObject* w = window->gameObject();
  page->termTitleTMP = TextRef(Label("TermTitle", w, {880, 90}, 52, {0, 560}, std::nullopt,
                                     CorporateColors::RebrandColours::darkBlue));
  TextLabel* termText = Label("TermText", w, {880, 320}, 32, {0, 330});
  termText->alignment = TextAlignment::TopLeft;
  page->termTextTMP = TextRef(termText);
  platform::ui::Toggle* agreeToTerms = CheckBox("AgreeToTerms", w, {880, 120}, {0, 90}, std::nullopt);
  page->agreeToTerms = ToggleRef(agreeToTerms);
  page->termCheckBoxText1TMP = TextRef(BoxText("TermCheckBoxText1", agreeToTerms, 760, 28));
  page->termCheckBoxText2TMP = TextRef(BoxText("TermCheckBoxText2", agreeToTerms, 760, -28));
  platform::ui::Toggle* agreeToMarketing = CheckBox("AgreeToMarketing", w, {880, 110}, {0, -90}, std::nullopt);
  page->agreeToMarketing = ToggleRef(agreeToMarketing);
  page->marketCheckBoxTextTMP = TextRef(BoxText("MarketCheckBoxText", agreeToMarketing, 760, 0));
  page->termErrorTMP =
      TextRef(Label("TermError", w, {880, 60}, 34, {0, -230}, std::nullopt, CorporateColors::signalRed));
  page->newTermsConfirmTMP =
      TextRef(ConfirmButton("NewTermsConfirm", w, {0, -380}, std::nullopt, bind(&RegistManager::Button_UpdateTerms)));
  popup->SetActive(false);
  return root;
}

}  // namespace app
