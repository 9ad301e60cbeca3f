/*
 * Drives a page that lists related apps and either starts the chosen one or leads to its store
 * entry. Start lays the page out: it checks which apps have a launch intent, then makes a tile for
 * each entry of AppOrder except the running app. A tap goes from the tile to LaunchApp, which
 * tries the app first and otherwise keeps the target in storeTarget and asks the shared age gate,
 * whose callback opens the store entry. Bundle ids, install flags and store links sit in one table
 * shared by all pages and filled on first use.
 */
#include "app/screens/store_manager.h"

#include <algorithm>

#include "app/games/games_ui_seam.h"
#include "device/core/ov_core.h"
#include "device/core/ov_log.h"
#include "device/sensing/ov_input.h"
#include "platform/android/package_manager.h"
#include "platform/engine/application.h"
#include "platform/ui/canvas.h"

namespace app {

namespace {

const Ondavi::Logger logger{"App.StoreManager"};

using platform::engine::GameObject;
using UIColor = platform::ui::Color;
using platform::ui::RectTransform;
using platform::ui::Vector2;
using AppType = StoreManager::AppType;
using StoreType = StoreManager::StoreType;
using Axis = RectTransform::Axis;

struct Tables {
  bool filled = false;
  std::map<AppType, std::string> bundleIds;
  std::map<AppType, bool> installStatus;
  std::map<AppType, std::map<StoreType, std::string>> storeLinks;
};

Tables& TheTables() {
  static Tables t;
  if (!t.filled) {
    // Set before the loop, so a call that comes back here during AppStoreSettings gets the partly
    // filled table instead of starting the fill again.
    t.filled = true;
    for (int i = 0; i < StoreManager::AppTypeCount; ++i) {
      const auto app = static_cast<AppType>(i);
      const gseam::AppStoreIdentity id = GamesShell().AppStoreSettings(app);
      t.bundleIds[app] = id.packageId;
      t.storeLinks[app] = {{StoreType::ANDROID, id.androidLink},
                           {StoreType::IOS, id.iosLink},
                           {StoreType::AMAZON, id.amazonLink}};
      // The grown-up app has no flag until an install check includes it.
      if (app != AppType::GROWNUPAPP) t.installStatus[app] = false;
    }
    // The grown-up app's Amazon entry is the family app's.
    t.storeLinks[AppType::GROWNUPAPP][StoreType::AMAZON] =
        t.storeLinks[AppType::ONDAVIAPP][StoreType::AMAZON];
  }
  return t;
}

// The rectangle of an object, or nullptr.
RectTransform* RectOf(GameObject* o) { return o ? RectTransform::Of(o) : nullptr; }

}  // namespace

// ---------------- static tables ----------------

std::map<AppType, std::string>& StoreManager::appBundleID() { return TheTables().bundleIds; }
std::map<AppType, bool>& StoreManager::appInstallStatus() { return TheTables().installStatus; }
std::map<AppType, std::map<StoreType, std::string>>& StoreManager::appStoreLinks() {
  return TheTables().storeLinks;
}

void StoreManager::ResetTables() {
  // The fresh value also clears filled, so the next call reads the settings again. References to
  // the maps stay valid, but references to their entries do not.
  TheTables() = Tables{};
  TheTables();
}

std::string StoreManager::AppTypeName(AppType app) {
  static constexpr const char* kNames[] = {"VELLORA",  "LANTERN",   "HARBOR",    "MOSAIC",
                                           "CAROUSEL", "ONDAVIAPP", "GROWNUPAPP"};
  // The names become part of localization keys such as _BundlePage_HARBOR_AppTitle, so renaming
  // one changes which text is looked up. A value outside the range comes back as its digits.
  const int i = static_cast<int>(app);
  return i >= 0 && i < AppTypeCount ? kNames[i] : std::to_string(i);
}

// ---------------- install check and launch ----------------

bool StoreManager::CheckAppInstalled(const std::string& bundleId) {
  // Despite the name, true means the app cannot be launched: there is no launch intent, or the
  // query failed. CheckAppStatus negates the answer, so a package with an intent gives false here
  // and true in the table.
  const auto answer = platform::android::PackageManager::Current()->GetLaunchIntentForPackage(bundleId);
  if (answer.failed) {
    logger.Warn(Ondavi::LogContext().Add("package", bundleId).Add("error", answer.error),
                "The install check failed; the app counts as not installed.");
    return true;
  }
  return !answer.intent.has_value();
}

void StoreManager::CheckAppStatus() {
  for (AppType app : AppOrder) appInstallStatus()[app] = !CheckAppInstalled(appBundleID()[app]);
}

bool StoreManager::IsAppInstalled(AppType targetApp) const {
  // A lookup with find adds no entry, and an app without a flag counts as not installed.
  const auto& status = appInstallStatus();
  auto it = status.find(targetApp);
  return it != status.end() && it->second;
}

// Reads the launch intent again instead of using the flag from layout time, so an app installed or
// removed since then is handled by its present state. A missing intent leads quietly to the store;
// a failed read or start is logged first.
void StoreManager::LaunchApp(AppType targetApp) {
  auto pm = platform::android::PackageManager::Current();
  const std::string& bundleId = appBundleID()[targetApp];
  const auto answer = pm->GetLaunchIntentForPackage(bundleId);
  if (answer.intent) {
    std::string error;
    if (pm->StartActivity(*answer.intent, &error)) return;
    logger.Warn(Ondavi::LogContext().Add("package", bundleId).Add("error", error),
                "The app could not be started; its store page is offered instead.");
  } else if (answer.failed) {
    logger.Warn(Ondavi::LogContext().Add("package", bundleId).Add("error", answer.error),
                "The launch intent could not be read; the store page is offered instead.");
  }
  // Set before the gate is asked, because the callback reads storeTarget only when it runs.
  // Tapping HARBOR and then MOSAIC while the gate waits leaves one callback, and it opens MOSAIC.
  storeTarget = targetApp;
  // One store page per valid year: while our callback still waits in the shared gate (the
  // gate is open, or was closed unanswered), a further tap only changes the target.
  if (gateCallbackId_ == 0 || !GamesShell().HasAgeCallback(gateCallbackId_)) {
    // The shared gate can hold the callback longer than the page lives; the reference is then
    // empty and no store opens.
    platform::engine::ObjectRef<StoreManager> self(this);
    gateCallbackId_ = GamesShell().AddAgeCallback([self] {
      if (StoreManager* page = self.Get()) page->OpenStoreLinkLocal();
    });
  }
  GamesShell().GenericAgeRequest();
}

void StoreManager::OpenStoreLink(AppType appTarget) {
  std::string link;
  // Kindle takes the stored Amazon link, which for GROWNUPAPP is the one copied from ONDAVIAPP.
  // Elsewhere the link is built from the bundle id, and the stored ANDROID and IOS links are not
  // used.
  if (GamesShell().isKindle())
    link = appStoreLinks()[appTarget][StoreType::AMAZON];
  else
    link = MarketLinkPrefix + appBundleID()[appTarget];
  platform::engine::Application::OpenURL(link);
}

void StoreManager::OpenStoreLinkLocal() { OpenStoreLink(storeTarget); }

// ---------------- the page's own gate ----------------

platform::ui::InputField* StoreManager::YearField() const {
  // The rich field wins when both are set. ShowAgeGate, CheckAge and the focus tracking all ask
  // here, so they agree on one field.
  if (auto* rich = birthYearRich.Get()) return rich;
  return birthYear.Get();
}

void StoreManager::ShowAgeGate() {
  if (GameObject* gate = ageGate.Get()) {
    gate->SetActive(true);
    if (!ageGatePanelRect)
      if (GameObject* panel = gate->FindChild("AgePanel")) ageGatePanelRect = RectOf(panel);
  }
  // Drops the year typed at an earlier opening.
  if (auto* field = YearField()) field->SetText("");
  auto fill = [](const platform::engine::ObjectRef<platform::ui::TextLabel>& rich,
                 const platform::engine::ObjectRef<platform::ui::TextLabel>& plain) {
    return rich ? rich.Get() : plain.Get();
  };
  if (auto* header = fill(birthYearTitleRich, birthYearTitle))
    header->SetText(GamesShell().GetCommonLocalization("_BundlePage_AgeGate_Header"));
  if (auto* question = fill(birthYearInfoRich, birthYearInfo)) {
    question->SetText(GamesShell().GetCommonLocalization("_BundlePage_AgeGate_YearCheck"));
    gseam::SetTextSize(*question, gseam::TextSize::LARGE);
  }
  if (auto* hint = fill(birthYearTipRich, birthYearTip)) {
    hint->SetText(GamesShell().GetCommonLocalization("_BundlePage_AgeGate_Info"));
    hint->color = gseam::CorporateColors::ondaviLightGrey();
    gseam::SetTextSize(*hint, gseam::TextSize::SMALL);
  }
  if (auto* placeholder = fill(birthYeadPlaceHolderRich, birthYeadPlaceHolder))
    placeholder->SetText(GamesShell().GetCommonLocalization("_BundlePage_AgeGate_Placeholder"));
}

// Expects storeTarget to be set already, as LaunchApp does. A rejected year leaves the gate open
// for the shake, and ShowFailAnimation closes it after the delay; a missing field is read as empty
// text.
void StoreManager::CheckAge() {
  auto* field = YearField();
  userYear = gseam::ReadBirthYear(field ? field->GetText() : std::string());
  if (ValidYear(userYear)) {
    OpenStoreLink(storeTarget);
    CloseAgeGate();
  } else {
    StartCoroutine(ShowFailAnimation());
  }
}

bool StoreManager::ValidYear(int year) const {
  gseam::MorventDate now;
  now.SetDateTimeNow();
  // Compares calendar years and ignores the birthday: in 2024 the year 2006 passes from January on
  // and 2007 fails. The lower limit is the later of OldestYear and 150 years back, which is 1874
  // in 2024.
  return year >= OldestYear && now.Year >= year + 18 && year >= now.Year - 150;
}

void StoreManager::CloseAgeGate() {
  if (GameObject* gate = ageGate.Get()) gate->SetActive(false);
}

platform::engine::Coroutine StoreManager::ShowFailAnimation() {
  // Without a known panel only the shake is skipped; the gate still closes after the delay.
  if (RectTransform* panel = ageGatePanelRect.Get())
    GamesShell().Shake(panel, {1, 0}, ShakeDuration, ShakeSpeed, ShakeAmplitude);
  co_await platform::engine::WaitForSeconds(FailCloseDelay);
  CloseAgeGate();
}

// ---------------- page ----------------

void StoreManager::Login() {
  // Signs nobody in: this is what the Back button calls to allow the loading layer again and
  // remove the page.
  GamesShell().SetAllowLoadingLayer(true);
  platform::engine::Destroy(gameObject());
}

void StoreManager::Start() { LayoutPage(); }

void StoreManager::Update() {
  // The device layer asks from any thread whether the field takes typing; it reads this.
  auto* field = YearField();
  yearFieldFocused_->store(field && field->IsFocused());
}

// Runs once, from Start. It neither removes earlier tiles nor clears linkedApps, so a second call
// would add another full set.
void StoreManager::LayoutPage() {
  // 1. The year field's focus does not count as the app losing focus.
  if (auto* input = Ondavi::OVCore::Input.Get()) {
    auto focused = yearFieldFocused_;
    if (auto* field = YearField()) {
      Ondavi::OVRichTextInputField ref;
      ref.field = platform::engine::ObjectRef<platform::engine::Component>(field);
      // Captures the flag's handle and not the page or the field, so a call from another thread
      // touches no UI object. Update refreshes the flag every frame.
      ref.isFocused = [focused] { return focused->load(); };
      if (birthYearRich) {
        input->RegisterInputField(ref);
      } else {
        Ondavi::OVTextInputField plain;
        plain.field = ref.field;
        plain.isFocused = ref.isFocused;
        input->RegisterInputField(plain);
      }
    }
  }

  auto& shell = GamesShell();
  const AppType running = shell.currentApp();
  RectTransform* page = RectOf(gameObject());
  RectTransform* parent = page ? dynamic_cast<RectTransform*>(page->Parent()) : nullptr;
  RectTransform* header = headerArea.Get();
  RectTransform* scroll = scrollArea ? RectOf(scrollArea->gameObject()) : nullptr;
  RectTransform* playing = nullptr;  // the running app's label's parent
  if (playingTextRich)
    if (GameObject* holder = playingTextRich->gameObject()->Parent()) playing = RectOf(holder);
  auto toTopRight = [](RectTransform* r) {
    if (!r) return;
    r->anchorMin = r->anchorMax = r->pivot = {1, 1};
    r->anchoredPosition = {-20, -20};
  };
  const float W = shell.clampedCanvasWidth();

  if (shell.isPortrait()) {
    // 2. Portrait: header and list as wide as the clamped canvas.
    if (header) header->SetSizeWithCurrentAnchors(Axis::Horizontal, W);
    if (scroll) {
      scroll->SetSizeWithCurrentAnchors(Axis::Horizontal, W);
      // The 100 covers a gap of 50 above the list and 50 below it. A parent 1920 high with a
      // header of 320 leaves 1920 - 420 = 1500.
      const float parentH = parent ? parent->Size().y : 0;
      const float headerH = header ? header->Size().y : 0;
      scroll->SetSizeWithCurrentAnchors(Axis::Vertical, parentH - (headerH + 100));
    }
    // 0.5625 is 9/16, so the label moves up only on screens narrower than that. With W at 1080, a
    // canvas height of 2400 gives 1350 and moves it, while 1920 gives exactly 1080 and does not.
    if (W < 0.5625f * shell.screenCanvasSize()[1]) toTopRight(playing);
  } else {
    // 3. Landscape: header on the right, list on the left.
    const Vector2 P = parent ? parent->Size() : Vector2{};
    // The shares of 0.4 and 0.6, each less 80, leave a margin of 40 on every side. For a parent of
    // 1920 by 1080 the header is 688 wide and the list 1072, both 1000 high, with 80 between them.
    if (header) {
      header->anchorMin = header->anchorMax = header->pivot = {1, 0.5f};
      header->anchoredPosition = {-40, 0};
      header->sizeDelta = {0.4f * P.x - 80, P.y - 80};
    }
    toTopRight(playing);
    if (RectTransform* image = headerImage ? RectOf(headerImage->gameObject()) : nullptr) {
      image->anchorMin = image->anchorMax = {0.5f, 0.5f};
      image->pivot = {0.5f, 0};
      image->anchoredPosition = {0, 0};
    }
    // The picture stands with its bottom edge on the header's middle and Play hangs below it. In
    // the page template Play is also the label's parent that toTopRight has just moved, so this
    // has to come later to take effect.
    if (header)
      if (GameObject* play = header->gameObject()->FindChild("Play"))
        if (RectTransform* r = RectOf(play)) {
          r->anchorMin = r->anchorMax = {0.5f, 0.5f};
          r->pivot = {0.5f, 1};
          r->anchoredPosition = {0, 0};
        }
    if (scroll) {
      scroll->anchorMin = scroll->anchorMax = scroll->pivot = {0, 0.5f};
      scroll->anchoredPosition = {40, 0};
      scroll->sizeDelta = {0.6f * P.x - 80, P.y - 80};
    }
  }

  // 4. The running edition's header picture.
  if (auto* image = headerImage.Get()) {
    image->color = UIColor::white();
    const int i = static_cast<int>(running);
    // An app without a header name gets an empty sprite, so no picture of another edition stays
    // visible.
    if (i >= 0 && i < static_cast<int>(headerSprites.size()) && !headerSprites[i].empty())
      image->SetSprite(headerSprites[i]);
    else
      image->SetSprite(platform::ui::SpritePtr{});
    image->preserveAspect = true;
  }

  // 5. Which apps are on the phone.
  CheckAppStatus();

  // 6. One tile per other app, S apart from the top of the list.
  RectTransform* content = scrollArea ? scrollArea->Content() : nullptr;
  float S = 0;
  int k = 0;
  for (AppType app : AppOrder) {
    if (app == running) continue;
    linkedApps.push_back(app);
    // Without a scroll area the tiles go directly under the page, and Tiles looks in the same
    // place.
    GameObject* tile = platform::ui::Instantiate(AppItem, content ? content->gameObject() : gameObject());
    if (!tile) {
      logger.Error(Ondavi::LogContext().Add("template", AppItem.Path()), "The app tile could not be made.");
      break;
    }
    ++k;
    tile->SetName("App Link " + AppTypeName(app));
    RectTransform* r = RectOf(tile);
    const float H = r ? r->sizeDelta.y : 0;
    S = H + 50;
    if (r) {
      // The first tile starts 50 below the top and each next one S lower. With H = 200, S is 250,
      // so six tiles start at 50, 300 and so on to 1300; the last ends at 1500, and the content
      // height of 6 * 250 + 20 = 1520 leaves 20 below it.
      r->anchoredPosition = {0, -(S * static_cast<float>(k - 1) + 50)};
      // Has to come before SetAppLink, which takes the text width from the tile: W = 1080 gives a
      // tile of 980 and texts of 530.
      if (shell.isPortrait()) r->sizeDelta = {W - 100, H};
    }
    if (auto* link = tile->GetComponent<AppLinkObject>())
      link->SetAppLink(this, app, IsAppInstalled(app), true);
  }

  // 7. The list is as long as its tiles; the running app's label.
  if (content) content->SetSizeWithCurrentAnchors(Axis::Vertical, S * static_cast<float>(k) + 20);
  if (auto* label = playingTextRich.Get())
    label->SetText(shell.GetCommonLocalization("_BundlePage_Button_Playing"));
}

std::vector<AppLinkObject*> StoreManager::Tiles() const {
  // Reads the live children instead of linkedApps, leaving out tiles that are already waiting to
  // be destroyed.
  std::vector<AppLinkObject*> out;
  RectTransform* content = scrollArea ? scrollArea->Content() : nullptr;
  GameObject* holder = content ? content->gameObject() : gameObject();
  for (GameObject* child : holder->Children())
    if (auto* link = child->GetComponent<AppLinkObject>())
      if (!child->DestroyPending()) out.push_back(link);
  return out;
}

StoreManager* StoreManager::OpenPage(GameObject* parent) {
  GameObject* page = platform::ui::Instantiate(PageTemplatePath, parent);
  return page ? page->GetComponent<StoreManager>() : nullptr;
}

// ---------------- tile ----------------

void AppLinkObject::SetAppLink(StoreManager* bundlePageSource, gseam::AppType target, bool isAppInstalled,
                               bool setTextAreaSize) {
  bundlePage = bundlePageSource;
  targetApp = target;
  appInstalled = isAppInstalled;
  // SetTextArea reads thisRect, and the label and button colours below read buttonBlue, so both
  // are set first.
  thisRect = RectTransform::Of(gameObject());
  buttonBlue = UIColor::ParseHtml(ButtonBlueHex).value_or(UIColor::white());
  if (setTextAreaSize) SetTextArea();

  auto& shell = GamesShell();
  const std::string name = StoreManager::AppTypeName(target);
  if (auto* title = appTitleRich.Get())
    title->SetText(shell.GetCommonLocalization("_BundlePage_" + name + "_AppTitle"));
  if (auto* text = appDescriptionRich.Get())
    text->SetText(shell.GetCommonLocalization("_BundlePage_" + name + "_AppDescription"));
  if (auto* label = buttonLabelRich.Get()) {
    label->SetText(
        shell.GetCommonLocalization(appInstalled ? "_BundlePage_Button_Play" : "_BundlePage_Button_Get"));
    // Label and button swap colours: an installed app has white text on blue, any other has blue
    // text on white.
    label->color = appInstalled ? UIColor::white() : buttonBlue;
  }
  if (auto* ribbon = externalAppLabel.Get())
    ribbon->SetText(shell.GetCommonLocalization("_BundlePage_ExternalAppRibbon"));
  if (auto* button = appButton.Get()) {
    if (auto* image = dynamic_cast<platform::ui::Image*>(button->TargetGraphic())) {
      image->SetSprite(appInstalled ? playButtonImage : getButtonImage);
      image->color = appInstalled ? buttonBlue : UIColor::white();
    }
  }
  if (auto* icon = appIcon.Get()) icon->SetSprite(shell.GetAppSprite(target, true));
}

void AppLinkObject::SetTextArea() {
  RectTransform* tile = thisRect.Get();
  if (!tile) return;
  // Keeps 220 units on the left for the icon and 230 on the right for the button and its gaps.
  const float width = tile->Size().x - 450;
  for (auto* label : {appTitleRich.Get(), appDescriptionRich.Get()})
    if (label)
      if (RectTransform* r = RectTransform::Of(label->gameObject()))
        r->SetSizeWithCurrentAnchors(Axis::Horizontal, width);
}

// Does nothing once the page is gone or before SetAppLink has named one.
void AppLinkObject::ButtonAction() {
  if (StoreManager* page = bundlePage.Get()) page->LaunchApp(targetApp);
}

// ---------------- opener ----------------

void BundlePageOpener::Awake() {
  if (auto* button = GetComponent<platform::ui::Button>())
    button->onClick.AddListener([this] { OpenBundlePage(); });
}

void BundlePageOpener::OpenBundlePage() {
  if (page) return;  // one page at a time
  // The page goes under the root canvas, not a nested one around the opener; with no canvas above,
  // the parent passed on is nullptr.
  auto* canvas = gameObject()->GetComponentInParent<platform::ui::Canvas>();
  if (canvas) canvas = canvas->RootCanvas();
  page = StoreManager::OpenPage(canvas ? canvas->gameObject() : nullptr);
}

}  // namespace app
