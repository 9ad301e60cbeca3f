/*
 * Drives the firmware update popup through its states. SetPopupState chooses the text, the buttons
 * and which of main panel, bar and quiz is visible. While an update runs, CalcRemainingTime turns
 * the growth of updateProgress into remainingTime, and Update writes the estimate and the progress
 * to the screen each frame. Setup runs on demand from the methods that depend on it, so callers
 * need not wait for Start. Button taps are passed on to OVConnectUI, which decides what they mean.
 */
#include "app/screens/upgrade_popup.h"

#include <cmath>

#include "app/games/chronos.h"
#include "app/games/games_shell_seam.h"
#include "app/games/games_ui_seam.h"
#include "app/screens/ov_connect_ui.h"
#include "app/screens/quiz_controller.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/screen_messenger.h"
#include "device/core/ov_debug.h"
#include "platform/engine/engine.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"
#include "platform/ui/templates.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::ui::RectTransform;
using platform::ui::TextLabel;
using platform::ui::Vector2;
using platform::ui::Vector3;

// Passes null through, and Show ignores null, so a state can be applied to a popup that lacks some
// of its parts.
GameObject* ObjectOf(const platform::engine::Component* c) { return c ? c->gameObject() : nullptr; }

void Show(GameObject* g, bool on) {
  if (g) g->SetActive(on);
}

platform::ui::Image* ImageOf(platform::ui::Button* b) {
  return b ? dynamic_cast<platform::ui::Image*>(b->TargetGraphic()) : nullptr;
}

Vector3 LocalPositionOf(platform::ui::Button* b) {
  auto* r = b ? RectTransform::Of(b->gameObject()) : nullptr;
  return r ? r->LocalPosition() : Vector3{};
}

void PlaceAt(platform::ui::Button* b, Vector3 position) {
  if (auto* r = b ? RectTransform::Of(b->gameObject()) : nullptr) r->SetLocalPosition(position);
}

bool IsGrownUp() { return GamesShell().currentApp() == gseam::AppType::GROWNUPAPP; }

double EngineSeconds() { return platform::engine::Time::GameTime(); }

}  // namespace

std::string UpgradePopup::Text(const std::string& key) { return GamesShell().GetCommonLocalization(key); }

// Adding one keeps the text from promising 0 minutes: 0 seconds gives 1, 90 seconds gives 2 and
// 3599 seconds gives 60. Negative spans count as 0 and whole hours are dropped, so the result is
// always between 1 and 60.
int UpgradePopup::ShownMinutes(Duration remaining) {
  // The minutes part (0 to 59) of the span, as a clock shows it.
  const double seconds = std::max(0.0, remaining.count());
  const auto wholeMinutes = static_cast<long long>(std::floor(seconds / 60.0));
  return static_cast<int>(wholeMinutes % 60) + 1;
}

void UpgradePopup::Setup() {
  if (setupDone_) return;
  // Set before the work, so a nested call returns at once. A second run would add another pair of
  // button labels in the grown-up app and reset the current state.
  setupDone_ = true;
  platform::ui::Button* confirm = confirmButton.Get();
  platform::ui::Button* cancel = cancelButton.Get();
  // The left place is where the cancel button stands and the right place where the confirm button
  // stands. A button shown alone goes to x 0 at the confirm button's height.
  auto readPositions = [&] {
    leftButton = LocalPositionOf(cancel);
    rightButton = LocalPositionOf(confirm);
    singleButton = {0, LocalPositionOf(confirm).y, 0};
  };
  // 1.
  readPositions();
  // 2.
  if (OVCommonUIBar* bar = progressBar.Get()) {
    // The bar's object is switched on for the time of its own setup and then hidden until an
    // update is running.
    bar->gameObject()->SetActive(true);
    bar->Setup();
    bar->gameObject()->SetActive(false);
  }
  Show(mainPanel.Get(), true);
  currentState = PopupState::NONE;
  updateProgress = 0;

  // 3. The grown-up app's look.
  if (!IsGrownUp()) return;
  if (auto* panel = mainPanel.Get() ? mainPanel->GetComponent<platform::ui::Image>() : nullptr) {
    panel->SetSprite(platform::ui::SpritePtr{});
    const Color c = GlobalUIController::ThemeColours::brightBlue();
    panel->color = {c.r, c.g, c.b, c.a};
  }
  GlobalUIController* layer = GlobalUIController::instance;
  auto rounded = [&](platform::ui::Image* image) {
    if (!image) return;
    // Prefers the sprite held by the global UI layer and falls back to the registered name when
    // there is no layer or it has no such sprite.
    if (layer && layer->roundedSquare_50r)
      image->SetSprite(layer->roundedSquare_50r);
    else
      image->SetSprite(std::string_view("roundedSquare_50r"));
    image->type = platform::ui::Image::Type::Sliced;
  };
  const platform::ui::Color darkBlue = gseam::CorporateColors::RebrandColours::darkBlue();
  for (platform::ui::Button* b : {confirm, cancel}) {
    if (!b) continue;
    platform::ui::Image* image = ImageOf(b);
    rounded(image);
    if (image) image->color = darkBlue;
    if (auto* r = RectTransform::Of(b->gameObject())) {
      r->sizeDelta = {260, 100};
      r->anchoredPosition = {b == confirm ? 160.0f : -160.0f, 100};
    }
  }
  // The buttons were moved just above, so their places are read again. Otherwise SetButtons would
  // put them back where they stood before the restyling.
  readPositions();
  const std::string font = layer ? layer->monserratFontAsset : std::string();
  auto makeLabel = [&](platform::ui::Button* b) -> TextLabel* {
    if (!b) return nullptr;
    TextLabel* label = platform::ui::CreateText("Buttonlabel", b->gameObject(), "", {220, 60}, 35);
    auto* r = RectTransform::Of(label->gameObject());
    r->SetLocalScale({1, 1, 1});
    r->anchorMin = r->anchorMax = r->pivot = {0.5f, 0.5f};
    r->anchoredPosition = {0, 0};
    label->alignment = platform::ui::TextAlignment::Center;
    label->raycastTarget = false;
    if (!font.empty()) label->SetFont(font);
    return label;
  };
  if (TextLabel* label = makeLabel(confirm)) {
    confirmLabel = label;
    if (cancel) {
      // The cancel label is a copy of the confirm label, so both share size, anchors and font;
      // only colour and text are set separately below.
      if (GameObject* copy = platform::ui::Instantiate(label->gameObject(), cancel->gameObject())) {
        copy->SetName("Buttonlabel");
        cancelLabel = copy->GetComponent<TextLabel>();
      }
    }
  } else {
    // Without a confirm button there is nothing to copy, so the cancel label is built directly.
    cancelLabel = makeLabel(cancel);
  }
  if (TextLabel* l = cancelLabel.Get()) {
    l->color = darkBlue;
    l->SetText(Text("_GenericText_Cancel"));
  }
  if (TextLabel* l = confirmLabel.Get()) {
    l->color = platform::ui::Color::white();
    l->SetText(Text("_GenericText_Confirm"));
  }
  // Comes last so that the labels created above are included in the font update.
  for (TextLabel* l : gameObject()->GetComponentsInChildren<TextLabel>(true)) GlobalUIController::UpdateFont(l);
}

void UpgradePopup::Start() { Setup(); }

// Type 0 shows cancel alone, 1 confirm alone, 2 both side by side and -1 none; any other number
// leaves the buttons as they are. Setup runs first because it reads the places used here.
void UpgradePopup::SetButtons(int type) {
  Setup();
  platform::ui::Button* confirm = confirmButton.Get();
  platform::ui::Button* cancel = cancelButton.Get();
  switch (type) {
    case 0:
      Show(ObjectOf(cancel), true);
      PlaceAt(cancel, singleButton);
      Show(ObjectOf(confirm), false);
      break;
    case 1:
      Show(ObjectOf(cancel), false);
      Show(ObjectOf(confirm), true);
      PlaceAt(confirm, singleButton);
      break;
    case 2:
      Show(ObjectOf(cancel), true);
      PlaceAt(cancel, leftButton);
      Show(ObjectOf(confirm), true);
      PlaceAt(confirm, rightButton);
      break;
    case -1:
      Show(ObjectOf(cancel), false);
      Show(ObjectOf(confirm), false);
      break;
    default:
      break;
  }
}

void UpgradePopup::SetPopupText(const std::string& popupText) {
  if (TextLabel* body = PopupText.Get()) body->SetText(popupText);
  // The grown-up app has no header. In the other apps each call puts the standard header back, so
  // a different one must be set after this method and not before it.
  if (IsGrownUp()) {
    Show(ObjectOf(header.Get()), false);
  } else {
    SetPopupHeader(Text("_Text_MenuMessage_FirmwareUpdate_Header"));
  }
}

void UpgradePopup::SetPopupHeader(const std::string& headerText) {
  if (TextLabel* h = header.Get()) h->SetText(headerText);
}

// True while the quiz object is on and its question part is on too; a quiz without a question part
// counts as shown. When only the small panel is visible the question part is off and the result is
// false.
bool UpgradePopup::QuizShown() const {
  QuizController* quiz = quizGame.Get();
  GameObject* questions = quiz ? quiz->quizObject.Get() : nullptr;
  return quiz && quiz->gameObject()->ActiveSelf() && (!questions || questions->ActiveSelf());
}

void UpgradePopup::HideQuizObject() {
  if (QuizController* quiz = quizGame.Get()) quiz->gameObject()->SetActive(false);
}

void UpgradePopup::ShowQuiz() {
  QuizController* quiz = quizGame.Get();
  // The quiz is created on first use and kept in quizGame, so later updates reuse it.
  if (!quiz) {
    GameObject* made = platform::ui::Instantiate(QuizTemplatePath, gameObject());
    if (made) {
      if (auto* r = RectTransform::Of(made)) r->anchoredPosition = {0, 0};
      quiz = made->GetComponent<QuizController>();
      quizGame = quiz;
    }
    // Also reached when the template exists but carries no QuizController. The caller carries on,
    // so the update display works without a quiz.
    if (!quiz) {
      Ondavi::OVDebug::LogWarning("The update popup has no quiz: \"" + QuizTemplatePath + "\" is missing.");
      return;
    }
  }
  quiz->gameObject()->SetActive(true);
  quiz->InitialiseQuiz();
}

void UpgradePopup::SetPopupState(int pState) {
  // NONE serves as the upper bound, so a new state must be declared before it to be accepted here.
  // Numbers outside the range are ignored.
  if (pState < 0 || pState > static_cast<int>(PopupState::NONE)) return;
  SetPopupState(static_cast<PopupState>(pState));
}

void UpgradePopup::SetPopupState(PopupState pState) {
  // Asking for the current state again does nothing, which keeps a running update from being reset
  // and from starting a second estimate.
  if (pState == currentState) return;
  // The first run of Setup sets currentState to NONE, so it has to happen before the new state is
  // recorded.
  Setup();
  OVCommonUIBar* bar = progressBar.Get();
  auto join = [](const std::string& a, const std::string& b) { return Text(a) + Separator + Text(b); };
  // The states without a running update share this layout: main panel on, bar and quiz off, and
  // only text and buttons differ.
  auto plainState = [&](const std::string& text, int buttons) {
    SetPopupText(text);
    SetButtons(buttons);
    Show(ObjectOf(bar), false);
    Show(mainPanel.Get(), true);
    HideQuizObject();
  };
  switch (pState) {
    case PopupState::LOWBATTERY:
      plainState(join("_Text_MenuMessage_FirmwareUpdate_LowBattery_1", "_Text_MenuMessage_FirmwareUpdate_LowBattery_2"),
                 1);
      break;
    case PopupState::UPGRADEAVAILABLE:
      plainState(join("_Text_MenuMessage_FirmwareUpdate_Available_1", "_Text_MenuMessage_FirmwareUpdate_Available_2"),
                 2);
      break;
    case PopupState::RETRY:
      plainState(Text("_Text_MenuMessage_FirmwareUpdate_Retry"), 1);
      break;
    case PopupState::FAILED:
      plainState(join("_Text_MenuMessage_FirmwareUpdate_Failed_1", "_Text_MenuMessage_FirmwareUpdate_Failed_2"), 1);
      break;
    case PopupState::INPROGRESS:
      // Recorded before the work, so whatever is called below already sees the running state. This
      // branch returns on its own and does not reach the assignment at the end.
      currentState = pState;
      // Both values must be reset before the coroutine starts. A progress of 1 left by a finished
      // update, or a failure left by a stalled one, would end its loop at once.
      updateProgress = 0;
      failed = false;
      SetPopupText(join("_Text_MenuMessage_FirmwareUpdate_InProgress_1", "_Text_MenuMessage_FirmwareUpdate_InProgress_2"));
      SetButtons(-1);
      // Marks that no estimate exists yet; Update shows the starting text until the coroutine
      // replaces this value.
      remainingTime = placeholderTime;
      ShowQuiz();
      Show(ObjectOf(bar), true);
      Show(mainPanel.Get(), false);
      if (bar) bar->SetBarValue(0);
      StartCoroutine(CalcRemainingTime());
      return;
    case PopupState::COMPLETE:
      // The flashing is over: the estimate ends and the quiz reads the update as done, so a
      // finished quiz closes and a running one keeps its small panel until it ends.
      updateProgress = 1;
      SetPopupText(Text("_Text_MenuMessage_FirmwareUpdate_Complete"));
      SetButtons(1);
      Show(ObjectOf(bar), false);
      {
        // The main panel comes back unless the child is playing; a finished quiz closes
        // itself (and shows the panel) when told the update is done.
        const bool playing = QuizShown();
        // The quiz is told only after its visibility was read above, since hiding it can change
        // the answer.
        if (QuizController* quiz = quizGame.Get(); quiz && quiz->gameObject()->ActiveSelf()) quiz->HideQuiz();
        if (!playing) Show(mainPanel.Get(), true);
      }
      break;
    // Only records the state and leaves the screen as it is.
    case PopupState::NONE:
      break;
  }
  currentState = pState;
}

void UpgradePopup::Exit() {
  // The objects are switched off and not destroyed, so the quiz and the finished setup are still
  // there the next time.
  if (QuizController* quiz = quizGame.Get()) quiz->gameObject()->SetActive(false);
  gameObject()->SetActive(false);
}

// The instance may still be set while that UI is about to be destroyed, so the tap is dropped in
// that case as well as when there is none.
void UpgradePopup::ConfirmButtonAction() {
  if (OVConnectUI* ui = OVConnectUI::instance; ui && !ui->DestroyPending()) ui->ButtonOVUpdate_ConfirmAction();
}

void UpgradePopup::CancelButtonAction() {
  if (OVConnectUI* ui = OVConnectUI::instance; ui && !ui->DestroyPending()) ui->ButtonOVUpdate_CancelAction();
}

void UpgradePopup::Update() {
  if (currentState != PopupState::INPROGRESS) return;
  std::string body = Text("_Text_MenuMessage_FirmwareUpdate_InProgress_1") + Separator +
                     Text("_Text_MenuMessage_FirmwareUpdate_InProgress_2") + Separator;
  // The bar starts to move together with the first estimate; until then it stays at the 0 set on
  // entry.
  if (remainingTime != placeholderTime) {
    body += std::to_string(ShownMinutes(remainingTime)) + " " + Text("_Text_MenuMessage_FirmwareUpdate_RemainingTime");
    if (OVCommonUIBar* bar = progressBar.Get()) bar->SetBarValue(updateProgress);
  } else {
    body += Text("_Text_MenuMessage_FirmwareUpdate_StartingUpdate");
  }
  if (TextLabel* label = PopupText.Get()) label->SetText(body);
}

platform::engine::Coroutine UpgradePopup::CalcRemainingTime() {
  // Progress is measured from the moment the coroutine starts, with an amount of 0, so the first
  // step already yields an estimate.
  double lastUpdate = EngineSeconds();
  float lastAmount = 0;
  while (updateProgress < 1 && !failed) {
    co_await platform::engine::EndOfFrame();
    // Progress may have reached 1 during the wait. Leaving here keeps a finished update from being
    // marked as failed by the time check below.
    if (updateProgress >= 1) break;
    const double t = EngineSeconds();
    // Counts the time since progress last grew and not since the start, so a slow update goes on
    // as long as it keeps moving.
    if (t - lastUpdate >= static_cast<double>(Chronos::sidesTime())) {
      failed = true;
    } else if (updateProgress > lastAmount) {
      const float progress = updateProgress;
      // Assumes the rest runs at the speed of the last step. Going from 0.20 to 0.25 in 6 seconds
      // gives 6 * 0.75 / 0.05 = 90 seconds, shown as 2 minutes. The branch is entered only when
      // progress has grown, so the divisor is above zero.
      remainingTime = Duration((t - lastUpdate) * (1.0 - progress) / (progress - lastAmount));
      lastAmount = progress;
      lastUpdate = t;
    }
  }
  // Reached after completion and after a stall alike, so no old estimate remains.
  remainingTime = Duration::zero();
}

}  // namespace app
