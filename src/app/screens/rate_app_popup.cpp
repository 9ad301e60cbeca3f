/*
 * Runs two prompts that lead to the app's store page or to a feedback mail. In the rating popup,
 * OnEnable puts labels, colours and stars into their starting state, a star click only records the
 * choice, and the continue button acts on it. The feedback popup keeps its step in buttonF, and
 * the same two buttons mean something else at each step. Both take their links from the two shared
 * functions and destroy their own object after opening one. While it runs, the feedback popup also
 * holds the connection screen's popupActive flag.
 */
#include "app/screens/rate_app_popup.h"

#include "app/account/account_addresses.h"
#include "app/games/games_shell_seam.h"
#include "app/screens/ov_connect_ui.h"
#include "app/screens/settings_menu.h"
#include "app/shell/colors.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/seam_account.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_settings.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "platform/ui/date_time.h"
#include "platform/ui/transform.h"

namespace app {

using platform::engine::GameObject;
using UiColor = platform::ui::Color;
using Rebrand = CorporateColors::RebrandColours;

namespace {

UiColor Ui(const Color& c) { return {c.r, c.g, c.b, c.a}; }

std::string L(const std::string& key) { return GamesShell().GetCommonLocalization(key); }

bool GrownUp() { return GamesShell().currentApp() == gseam::AppType::GROWNUPAPP; }

// A label that is not set or no longer exists is skipped, so a template may leave one out.
void SetText(const platform::engine::ObjectRef<platform::ui::TextLabel>& label, const std::string& text) {
  if (platform::ui::TextLabel* l = label.Get()) l->SetText(text);
}

void SetColour(const platform::engine::ObjectRef<platform::ui::TextLabel>& label, const Color& colour) {
  if (platform::ui::TextLabel* l = label.Get()) l->color = Ui(colour);
}

platform::ui::TextLabel* FirstLabel(const platform::engine::ObjectRef<platform::ui::Button>& button) {
  platform::ui::Button* b = button.Get();
  return b ? b->GetComponentInChildren<platform::ui::TextLabel>(true) : nullptr;
}

}  // namespace

std::string EditionStoreLink() {
  GamesShellSeam& shell = GamesShell();
  const gseam::AppStoreIdentity id = shell.AppStoreSettings(shell.currentApp());
  if (shell.isKindle()) return id.amazonLink;
  return "market://details?id=" + id.packageId;
}

std::string FeedbackMailLink() {
  // The product name is escaped because a space or an ampersand in it would break up the query
  // part of the link.
  return "mailto:" + AccountAddresses::FeedbackEmail() +
         "?subject=" + RateAppPopup::MyEscapeURL(platform::engine::Application::ProductName() + " Feedback") +
         "&body=" + RateAppPopup::MyEscapeURL("");
}

// ---------------------------------------------------------------- rating popup

std::string RateAppPopup::MyEscapeURL(const std::string& url) { return SettingsMenu::MyEscapeURL(url); }

// The button labels are looked up first, since the colours and texts below are written through
// them.
void RateAppPopup::OnEnable() {
  // 1.
  continueLabel = FirstLabel(continueButton);
  skipLabel = FirstLabel(skipButton);
  if (platform::ui::TextLabel* e = errorMessage.Get()) e->gameObject()->SetActive(false);
  starFillColour = Ui(ColorHelper::HexToColor(FillColourCode));

  // 2.
  const bool grownUp = GrownUp();
  if (platform::ui::Button* b = continueButton.Get())
    if (auto* image = b->GetComponent<platform::ui::Image>())
      image->color = Ui(grownUp ? Rebrand::lightGreen : Rebrand::darkBlue);
  SetColour(headerText, Rebrand::darkBlue);
  SetColour(subheaderText, Rebrand::darkBlue);
  SetColour(skipLabel, Rebrand::darkBlue);
  SetColour(continueLabel, grownUp ? Rebrand::darkBlue : Color::White());

  // 3.
  if (auto* rect = platform::ui::RectTransform::Of(gameObject())) {
    // Anchors on the parent's corners with zero offsets make the popup exactly as large as its
    // parent.
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
    rect->SetLocalScale({1, 1, 1});
  }

  // 4. The grown-up app counts its views.
  if (grownUp) {
    // Each enabling counts as a view, so switching the object off and on again adds another.
    IAccountSeam& account = Account();
    account.SetRateAppViewCount(account.rateAppViewCount() + 1);
    account.SetRateAppViewDate(platform::ui::DateTime::Today());
  }

  // 5.
  SetText(headerText, L("_RateAppPopup_Header"));
  SetText(subheaderText, L("_RateAppPopup_SubHeader"));
  SetText(continueLabel, L("_RateAppPopup_ContinueButton"));
  SetText(skipLabel, L("_RateAppPopup_SkipButton"));

  // 6.
  if (platform::ui::Image* m = mascotImage.Get())
    if (mascotSequence.size() > 3) m->SetSprite(mascotSequence[3]);
  // -1 is below the first index, so all stars turn grey. The mascot picture set above does not
  // count as a choice.
  FillStars(-1);
  hasSelectedRating = false;
}

// Stars 0 to upTo get the fill colour and the rest turn grey: with five stars, upTo 2 lights three
// and greys two. The index is cast to int because an unsigned comparison would turn -1 into a huge
// number and light them all.
void RateAppPopup::FillStars(int upTo) {
  for (std::size_t i = 0; i < starGroup.size(); ++i)
    if (platform::ui::Image* star = starGroup[i].Get())
      star->color = static_cast<int>(i) <= upTo ? starFillColour : Ui(CorporateColors::ondaviLightGrey);
}

// Nothing is sent or opened here, so the user can change the rating until Continue. A value
// without a mascot picture keeps the current picture but is still stored.
void RateAppPopup::ButtonAction_StarClick(int starVal) {
  starRating = starVal;
  if (platform::ui::Image* m = mascotImage.Get())
    if (starVal >= 0 && static_cast<std::size_t>(starVal) < mascotSequence.size())
      m->SetSprite(mascotSequence[static_cast<std::size_t>(starVal)]);
  FillStars(starVal);
  hasSelectedRating = true;
  if (platform::ui::TextLabel* e = errorMessage.Get()) e->gameObject()->SetActive(false);
}

void RateAppPopup::ButtonAction_Continue(bool goToStore) {
  if (!goToStore) {
    ClosePopup();
    return;
  }
  // Skip has already returned above, so only Continue insists on a star. The popup stays open with
  // the error until a star click hides it.
  if (!hasSelectedRating) {
    if (platform::ui::TextLabel* e = errorMessage.Get()) {
      e->SetText(L("_RateAppPopup_NotSelectedError"));
      e->gameObject()->SetActive(true);
    }
    return;
  }
  // The rating counts from 0: 2 is three stars and goes to the mail, 3 is four stars and goes to
  // the store.
  if (starRating < 3) {
    SendEmail();
    return;
  }
  Account().SetRatedApp(true);
  platform::engine::Application::OpenURL(EditionStoreLink());
  ClosePopup();
}

void RateAppPopup::SendEmail() {
  platform::engine::Application::OpenURL(FeedbackMailLink());
  ClosePopup();
}

void RateAppPopup::ClosePopup() { platform::engine::Destroy(gameObject()); }

platform::engine::Coroutine RateAppPopup::AnimateLoop() {
  std::size_t index = 0;
  // The check for an empty sequence also protects the indexing and the modulo below, which would
  // divide by zero. With five pictures the index runs 0 to 4 and then returns to 0.
  while (gameObject()->ActiveInHierarchy() && !mascotSequence.empty()) {
    if (platform::ui::Image* m = mascotImage.Get()) m->SetSprite(mascotSequence[index]);
    FillStars(static_cast<int>(index));
    index = (index + 1) % mascotSequence.size();
    co_await platform::engine::WaitForSeconds(holdTime);
  }
}

// ---------------------------------------------------------------- feedback popup

std::string FeedBack::MyEscapeURL(const std::string& url) { return SettingsMenu::MyEscapeURL(url); }

void FeedBack::Start() { Reset(); }

void FeedBack::Reset() {
  platform::engine::PlayerPrefs::SetInt(ShownKey, 1);
  SetText(title, L("_FEEDBACK1") + " " + platform::engine::Application::ProductName() + "?");
  SetText(buttonText2, L("_FEEDBACK5"));
  SetText(buttonText1, L("_FEEDBACK4"));
}

void FeedBack::Update() {
  // Set again every frame, so the flag stays up even if other code clears it while the popup is
  // open.
  if (OVConnectUI* screen = OVConnectUI::instance) screen->popupActive = true;
}

// From the question, confirm moves to the store offer (buttonF 1); a second confirm opens the
// store. After a cancel on the question buttonF is 2, and confirm opens the mail instead.
void FeedBack::Button_Confrim() {
  switch (buttonF) {
    case 0:
      SetText(title, L("_FEEDBACK2"));
      SetText(buttonText2, L("_FEEDBACK6"));
      SetText(buttonText1, L("_FEEDBACK4"));
      buttonF = 1;
      break;
    case 1:
      StoreLink();
      break;
    case 2:
      SendEmailF();
      break;
    default:
      break;
  }
}

// Cancelling the question does not close the popup but moves on to the mail offer; only cancelling
// one of the two offers closes it.
void FeedBack::Button_Cancel() {
  switch (buttonF) {
    case 0:
      SetText(title, L("_FEEDBACK3"));
      SetText(buttonText2, L("_FEEDBACK6"));
      SetText(buttonText1, L("_FEEDBACK4"));
      buttonF = 2;
      break;
    case 1:
    case 2:
      CloseWindow();
      break;
    default:
      break;
  }
}

void FeedBack::StoreLink() {
  if (!Ondavi::OVSettings::IsProductionBuild)
    Ondavi::OVDebug::Log(platform::engine::Application::ProductName());
  platform::engine::Application::OpenURL(EditionStoreLink());
  CloseWindow();
}

void FeedBack::SendEmailF() {
  platform::engine::Application::OpenURL(FeedbackMailLink());
  CloseWindow();
}

void FeedBack::CloseWindow() {
  platform::engine::Destroy(gameObject());
  // A connection screen without its own alert object (the grown-up app's) has no alert of
  // its own showing.
  OVConnectUI* screen = OVConnectUI::instance;
  if (!screen) return;
  GenericPopupController* alert = screen->connectionPopup.Get();
  // The flag is shared with the screen's own alert. If that alert is still showing, the flag must
  // stay set, or the screen would count as free with an alert on it.
  if (!alert || !alert->gameObject()->ActiveInHierarchy()) screen->popupActive = false;
}

}  // namespace app
