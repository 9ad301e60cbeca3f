// The log-in page's looks and its small controls: fonts and colours of every text, the
// edition's styling (the grown-up app's dark form, the children's page with its green
// buttons), the landscape layout of CAROUSEL, the grown-up age line, the password
// show/hide switches and the terms and privacy links (behind the parental age gate outside
// the grown-up app).

#include "app/account/account_addresses.h"
#include "app/account/regist_manager.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/colors.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/region_loader.h"
#include "device/core/ov_debug.h"
#include "platform/engine/application.h"
#include "platform/ui/templates.h"

namespace app {

namespace {

using Ondavi::OVDebug;
using platform::ui::Image;
using platform::ui::InputField;
using platform::ui::RectTransform;
using platform::ui::TextLabel;
using platform::ui::Vector2;
using Anchor = GlobalUIController::UIAnchorRef;
using Theme = GlobalUIController::ThemeColours;

// Converts channel by channel so that theme and corporate colours can be assigned to the UI
// library's graphics.
platform::ui::Color Ui(Color c) { return {c.r, c.g, c.b, c.a}; }
// The comparison is exact and includes alpha, so a half-transparent version of a listed blue does
// not match and keeps its colour in StyleTexts.
bool Same(const platform::ui::Color& a, const Color& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
bool GrownUp() { return AppStartHook::currentApp() == AppStartHook::AppType::GROWNUPAPP; }

// Null in gives null out. Place, SetWidth and SetSize ignore a null rect, so a control absent from
// the page can be passed through them without a test.
RectTransform* RectOf(const platform::engine::Component* c) { return c ? RectTransform::Of(c) : nullptr; }
// The button behind a label: the image of the label's parent.
Image* ButtonBackground(const TextLabel* label) {
  if (!label || !label->gameObject()->Parent()) return nullptr;
  return label->gameObject()->Parent()->GetComponent<Image>();
}
RectTransform* ButtonRect(const TextLabel* label) {
  return label && label->gameObject()->Parent() ? RectTransform::Of(label->gameObject()->Parent()) : nullptr;
}
// An absent pivot or anchor leaves the present value alone. Given anchors collapse to one point,
// so the position is the offset from that point to the pivot, with y growing upwards: {75, -25}
// from the top left corner is 75 to the right and 25 down.
void Place(RectTransform* rt, std::optional<Vector2> pivot, std::optional<Vector2> anchors, Vector2 position) {
  if (!rt) return;
  if (pivot) rt->pivot = *pivot;
  if (anchors) rt->anchorMin = rt->anchorMax = *anchors;
  rt->anchoredPosition = position;
}
void SetWidth(RectTransform* rt, float width) {
  if (rt) rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, width);
}
void SetSize(RectTransform* rt, Vector2 size) {
  if (!rt) return;
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, size.x);
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, size.y);
}
// Returns the first exact name match, inactive children included, or null; with duplicate names
// the later ones are not reached.
RectTransform* FindChildRect(platform::engine::GameObject* root, const std::string& name) {
  for (RectTransform* rt : root->GetComponentsInChildren<RectTransform>(true))
    if (rt->gameObject()->Name() == name) return rt;
  return nullptr;
}

}  // namespace

// ---- step 3: fonts and colours of every text, inactive ones included ----

void RegistManager::StyleTexts() {
  const platform::ui::Color text = Ui(Theme::textColour());
  const platform::ui::Color pink = Ui(CorporateColors::RebrandColours::pink);
  for (TextLabel* label : gameObject()->GetComponentsInChildren<TextLabel>(true)) {
    GlobalUIController::UpdateFont(label);
    // The old colour is copied before anything is written. Three blues become the theme's text
    // colour and the signal red becomes pink; a label in another colour only gets the new font.
    const platform::ui::Color c = label->color;
    if (Same(c, CorporateColors::signalBlue) || Same(c, CorporateColors::mainBlue) ||
        Same(c, CorporateColors::RebrandColours::darkBlue))
      label->color = text;
    else if (Same(c, CorporateColors::signalRed))
      label->color = pink;
  }
}

// ---- steps 5 and 6: the edition's styling ----

void RegistManager::StyleForEdition(platform::ui::Color accent) {
  // LandscapeLayout reads these two references to hide the header and stretch the background, so
  // this method has to run before it. A child that is not found leaves its reference empty, and
  // the steps that use it are skipped.
  headerRect = Ref<RectTransform>(FindChildRect(gameObject(), "HeadBG"));
  backgroundRect = Ref<RectTransform>(FindChildRect(gameObject(), "BackGround"));
  const std::vector<InputField*> fields = gameObject()->GetComponentsInChildren<InputField>(true);
  const TextRef confirms[] = {regist_confirmTMP, login_confirmTMP, reset_confirmTMP};
  if (GrownUp()) {
    GlobalUIController::SetAppTheme(GlobalUIController::UITheme::Dark);
    // The theme is read back after being set. Should it be light, the fields keep their own
    // colours and the logo takes the other sprite.
    const bool light = GlobalUIController::appTheme() == GlobalUIController::UITheme::Light;
    if (RectTransform* bg = backgroundRect.Get())
      if (auto* image = bg->gameObject()->GetComponent<Image>()) image->color = Ui(Theme::mainColour());
    if (Image* logo = companyLogo.Get())
      logo->SetSprite(light ? RegionLoader::m_ondaviAdult : RegionLoader::m_ondaviAdult_White);
    for (InputField* field : fields) {
      // Only fields directly under the registration page move to the top centre. This stands
      // before the light-theme exit below, so it happens in both themes.
      if (registPage && field->gameObject()->Parent() == registPage.Get())
        if (RectTransform* rt = RectOf(field)) rt->anchorMin = rt->anchorMax = Anchor::TopCenter();
      if (light) continue;
      if (TextLabel* t = field->TextComponent()) t->color = Ui(Theme::brightBlue());
      if (auto* background = field->gameObject()->GetComponent<Image>()) background->color = accent;
      if (platform::ui::Graphic* placeholder = field->Placeholder()) placeholder->color = Ui(Theme::textColour());
    }
    // The confirm buttons are inverted: the label takes the page's main colour and the button
    // behind it takes the text colour.
    for (const TextRef& label : confirms) {
      if (TextLabel* l = label.Get()) l->color = Ui(Theme::mainColour());
      if (Image* background = ButtonBackground(label.Get())) background->color = Ui(Theme::textColour());
    }
  } else {
    for (InputField* field : fields)
      if (TextLabel* t = field->TextComponent()) t->color = Ui(Theme::textColour());
    if (Image* logo = companyLogo.Get()) logo->SetSprite(RegionLoader::m_ondaviGeneric);
    if (Image* icon = displayPassword_regist.Get()) icon->color = accent;
    for (const TextRef& label : confirms) {
      if (TextLabel* l = label.Get()) l->color = Ui(Theme::textColour());
      if (Image* background = ButtonBackground(label.Get())) {
        background->color = Ui(CorporateColors::RebrandColours::lightGreen);
        // The shadow needs the UI controller; without one the button still turns green.
        if (GlobalUIController* layer = GlobalUIController::instance) layer->AddDropShadow(background, true);
      }
    }
  }
  // 6. The terms box and the message lines.
  if (platform::ui::Toggle* terms = termsAgree.Get()) {
    // The toggle's target graphic need not be an image, hence the cast. The border sprite also
    // needs the UI controller, while the accent colour is set without it.
    if (auto* box = dynamic_cast<Image*>(terms->TargetGraphic())) {
      if (GlobalUIController* layer = GlobalUIController::instance) box->SetSprite(layer->whiteBorder_4w_6r);
      box->color = accent;
    }
    if (platform::ui::Graphic* check = terms->GetGraphic()) check->color = accent;
  }
  // StyleTexts turns only signal-red labels pink. Here the three message lines become pink
  // whatever colour they had.
  for (const TextRef& line : {errorMessageTMP, loginResponseTMP, resetResponseTMP})
    if (TextLabel* l = line.Get()) l->color = Ui(CorporateColors::RebrandColours::pink);
}

// ---- step 7: the landscape layout ----

void RegistManager::LandscapeLayout() {
  const float canvasWidth = RegionLoader::screenCanvasSize.x;
  // Width of one of the two columns. Each column starts 30 from the centre line, so a canvas of
  // 1920 gives (1920 - 160) / 2 = 880 and leaves 960 - 30 - 880 = 50 at the side. At 2040 the
  // formula reaches 940 exactly, so the cap sets in without a jump.
  const float W = canvasWidth >= 2040 ? 940.0f : (canvasWidth - 160) / 2;
  const Vector2 midLeft = Anchor::MidLeft(), midRight = Anchor::MidRight(), midCentre = Anchor::MidCenter();
  const Vector2 bottomMiddle{0.5f, 0.0f};

  if (RectTransform* head = headerRect.Get()) head->gameObject()->SetActive(false);
  if (RectTransform* bg = backgroundRect.Get()) {
    // Anchors on opposite corners with zero offsets make the background fill its parent at any
    // canvas size.
    bg->anchorMin = {0, 0};
    bg->anchorMax = {1, 1};
    bg->SetOffsetMin({0, 0});
    bg->SetOffsetMax({0, 0});
  }
  // Every field first gets the centre as pivot and anchor and the column size. The placements
  // further down pass no anchors and rely on this, so they have to come later. A field not placed
  // below keeps its position.
  for (InputField* field : gameObject()->GetComponentsInChildren<InputField>(true)) {
    RectTransform* rt = RectOf(field);
    Place(rt, midCentre, midCentre, rt->anchoredPosition);
    SetSize(rt, {W, 145});
  }
  // Stays 0 without a logo, and the header then gets the full canvas width.
  float logoRight = 0;
  if (Image* logo = companyLogo.Get()) {
    RectTransform* rt = RectOf(logo);
    Place(rt, Vector2{0, 1}, Vector2{0, 1}, {75, -25});
    logo->SetSprite(RegionLoader::m_ondaviKids);
    // The logo hangs from the left edge by its left side, so its width plus its x offset is its
    // right edge: 300 + 75 = 375.
    logoRight = rt->Size().x + rt->anchoredPosition.x;
  }
  if (RectTransform* header = RectOf(formHeaderTMP.Get())) {
    Place(header, anchor_TopMiddle, anchor_TopMiddle, {0, -100});
    // The header is centred, so the space taken by the logo is subtracted on both sides. With a
    // right edge of 375 on a canvas of 1920 this is 2 * (960 - 375) = 1170, and the text cannot
    // run under the logo.
    SetWidth(header, 2 * (canvasWidth / 2 - logoRight));
  }
  // Names and e-mail form the left column, passwords and the terms box the right one. The rows are
  // 185 apart (227, 42, -143): 145 of field height and a gap of 40. A changed field height needs
  // new row positions.
  Place(RectOf(firstName_inputTMP.Get()), midRight, std::nullopt, {-30, 227});
  Place(RectOf(regist_password_inputTMP.Get()), midLeft, std::nullopt, {30, 227});
  Place(RectOf(lastName_inputTMP.Get()), midRight, std::nullopt, {-30, 42});
  Place(RectOf(regist_confirm_password_inputTMP.Get()), midLeft, std::nullopt, {30, 42});
  Place(RectOf(emailAddress_inputTMP.Get()), midRight, std::nullopt, {-30, -143});
  if (platform::ui::Toggle* terms = termsAgree.Get()) {
    RectTransform* rt = RectOf(terms);
    // The terms box is a toggle, so the loop over the input fields has missed it; it gets its
    // anchors and size here, level with the e-mail field.
    Place(rt, midLeft, midCentre, {30, -143});
    SetSize(rt, {W, 145});
    SetSize(RectOf(terms->TargetGraphic()), {145, 145});
  }
  // The marketing box (not in the table) under the terms box.
  if (RectTransform* marketing = RectOf(newTermsAgree.Get())) {
    // The terms box ends at -143 - 72.5 = -215.5 and this one, 100 high, begins at -240, so they
    // stay 24.5 apart.
    Place(marketing, midLeft, midCentre, {30, -290});
    SetSize(marketing, {W, 100});
  }
  if (RectTransform* error = RectOf(errorMessageTMP.Get())) {
    Place(error, std::nullopt, std::nullopt, {-580, 220});
    SetWidth(error, 750);
  }
  // The label's parent is moved, so the button and its text move together.
  Place(ButtonRect(regist_confirmTMP.Get()), std::nullopt, std::nullopt, {0, 220});
  RectTransform* tip = RectOf(signinTipTMP.Get());
  if (tip) {
    Place(tip, std::nullopt, std::nullopt, {0, 100});
    SetWidth(tip, 1700);
  }
  if (RectTransform* line = RectOf(loginResponseTMP.Get())) {
    // The pivot is at the bottom edge, so the line grows upwards, from 180 to 265 above its
    // anchor.
    Place(line, Vector2{0.5f, 0}, std::nullopt, {0, 180});
    SetSize(line, {1700, 85});
  }
  // The log-in form uses the same two columns, with a single row at 95.
  Place(RectOf(login_email_inputTMP.Get()), midRight, std::nullopt, {-30, 95});
  Place(RectOf(login_password_inputTMP.Get()), midLeft, std::nullopt, {30, 95});
  Place(ButtonRect(login_confirmTMP.Get()), std::nullopt, midCentre, {0, -180});
  Place(RectOf(login_forgotPasswordTMP.Get()), std::nullopt, bottomMiddle, {0, 220});
  // Takes over pivot, position and size but sets the anchors to the bottom middle instead of
  // copying them. If either side is absent, nothing changes.
  auto copyPlacement = [bottomMiddle](RectTransform* from, RectTransform* to) {
    if (!from || !to) return;
    to->pivot = from->pivot;
    to->anchorMin = to->anchorMax = bottomMiddle;
    to->anchoredPosition = from->anchoredPosition;
    to->sizeDelta = from->sizeDelta;
  };
  RectTransform* loginRegist = RectOf(login_registTMP.Get());
  // The order matters: the tip has its final place by now, the log-in page's line copies it, and
  // the reset page's line copies that result. Without a tip, the reset line still follows the
  // log-in one.
  copyPlacement(tip, loginRegist);
  copyPlacement(loginRegist, RectOf(reset_registTMP.Get()));
}

// ---- step 8 in the grown-up app: the age line below the privacy text ----

void RegistManager::MakeAgeLine() {
  TextLabel* privacy = agreePrivacyTMP.Get();
  // An age line that already exists is kept, so a repeated call adds no second one.
  if (!privacy || agreeAge) return;
  RectTransform* from = RectOf(privacy);
  platform::engine::GameObject* parent = privacy->gameObject()->Parent();
  platform::engine::GameObject* copy = platform::ui::Instantiate(privacy->gameObject(), parent);
  if (!copy) return;
  copy->SetName("AgreeAge");
  RectTransform* rt = RectTransform::Of(copy);
  auto* age = copy->GetComponent<TextLabel>();
  if (!rt || !age) return;
  // The privacy text's rectangle in the parent's space, then the copy's top right corner on
  // it, one rendered text height (plus the model's line spacing, none) lower.
  const platform::ui::Rect own = from->GetRect();
  // The rectangle is relative to the text's pivot; adding the local position moves its corner into
  // the parent's space.
  const Vector2 topRight{from->LocalPosition().x + own.xMax(), from->LocalPosition().y + own.yMax()};
  const platform::ui::Rect parentRect = from->ParentRect();
  float rendered = 0;
  // The lines are summed instead of taking the rectangle's height, so wrapped text pushes the age
  // line down by what is really drawn: three lines of 40 give 120.
  for (const platform::ui::TextLine& line : privacy->Lines()) rendered += line.height;
  rt->pivot = rt->anchorMin = rt->anchorMax = {1, 1};
  rt->sizeDelta = own.size();
  // Pivot and anchors are top right corners, so the offset runs from the parent's corner to the
  // copy's. With a text corner at (400, -170), a parent corner at (500, 600) and 60 of text, it is
  // (-100, -830).
  rt->anchoredPosition = {topRight.x - parentRect.xMax(), topRight.y - parentRect.yMax() - rendered};
  // The copy brings the privacy text's button with it; disabled, the age line does not react as a
  // link.
  if (auto* button = copy->GetComponent<platform::ui::Button>()) button->SetEnabled(false);
  age->SetText(OVCommonLocalizationDataFile::GetLocalization("_Login_AgeConfirm", -1));
  agreeAge = TextRef(age);
}

// ---- the password switches ----

namespace {
// The field's content type is itself the record of shown or hidden, so no separate flag can
// disagree with it.
bool Masked(const InputField* field) { return field->contentType == InputField::ContentType::Password; }
void Mask(InputField* field, bool masked) {
  field->contentType = masked ? InputField::ContentType::Password : InputField::ContentType::Standard;
  // Text already typed has to be redrawn in the new mode.
  field->ForceLabelUpdate();
}
}  // namespace

void RegistManager::SwitchPasswordDisplay() {
  InputField* field = login_password_inputTMP.Get();
  if (!field) return;
  // The state to change to: a masked field is about to be shown, and the icon then becomes pOn.
  const bool show = Masked(field);
  Mask(field, !show);
  if (Image* icon = displayPassword.Get()) icon->SetSprite(show ? pOn : pOff);
}

void RegistManager::SwitchPasswordDisplay_regist() {
  InputField* password = regist_password_inputTMP.Get();
  if (!password) return;
  const bool show = Masked(password);
  Mask(password, !show);
  // The confirmation takes the password's new state instead of switching its own, so the two
  // cannot drift apart.
  if (InputField* confirmation = regist_confirm_password_inputTMP.Get()) Mask(confirmation, !show);
  if (Image* icon = displayPassword_regist.Get()) icon->SetSprite(show ? pOn : pOff);
}

// ---- the terms and privacy links ----

namespace {
// Without a loaded language this is false, and the links lead to the non-German pages.
bool German() {
  LocalizationLanguage* language = OVCommonLocalizationDataFile::mainLanguage();
  return language && language->Language() == ELanguage::de;
}
}  // namespace

// In the grown-up app the language picks the shop and the path stays the same; elsewhere the site
// stays and the path changes.
std::string RegistManager::TermsLinkURL() {
  const bool german = German();
  if (GrownUp()) return (german ? AccountAddresses::ShopSiteEU() : AccountAddresses::ShopSite()) + "/pages/agb";
  return AccountAddresses::MakerSite() + (german ? "/agb" : "/en/terms");
}

std::string RegistManager::PrivacyLinkURL() {
  const bool german = German();
  if (GrownUp())
    return (german ? AccountAddresses::ShopSiteEU() : AccountAddresses::ShopSite()) + "/pages/datenschutz";
  // The German path has a language prefix here but not for the terms, so the paths are written out
  // in full.
  return AccountAddresses::MakerSite() + (german ? "/de/datenschutz/" : "/en/privacypolicy/");
}

void RegistManager::OpenTCLink(bool requiresParentChecking) { OpenLink(true, requiresParentChecking); }
void RegistManager::OpenPrivacyLink(bool requiresParentChecking) { OpenLink(false, requiresParentChecking); }

// A gated call opens nothing: it queues a callback, asks for the age and returns, and the callback
// enters this method again. The grown-up app skips the gate whatever the flag says.
void RegistManager::OpenLink(bool terms, bool requiresParentChecking) {
  if (!GrownUp() && requiresParentChecking) {
    // The link opens once a grown-up has entered a valid birth year.
    GlobalUIController* layer = GlobalUIController::instance;
    if (!layer) {
      OVDebug::LogWarning("No age gate for the link: it stays closed");
      return;
    }
    // The answer may come after the page has gone, so the callback holds a reference it can test
    // instead of a bare pointer.
    Ref<RegistManager> self(this);
    // Queued before the request is made, so that the answer finds it.
    layer->myAgeMultiDelegateBool.push_back([self, terms](bool check) {
      if (RegistManager* page = self.Get()) page->OpenLink(terms, check);
    });
    layer->GenericAgeRequest();
    return;
  }
  platform::engine::Application::OpenURL(terms ? TermsLinkURL() : PrivacyLinkURL());
}

}  // namespace app
