/*
 * Shows a tip before a level, fades over to the level scene, and runs a carousel of tutorial pages
 * turned by swipes. Setup either shows a tip, which waits for TouchScreenAction, or goes straight
 * to SceneChange; Active and Loading keep a repeated call or tap from starting a second change. In
 * the carousel a page change only sets ActiveIndex and new target positions, and Update then moves
 * the pages there frame by frame.
 */
#include "app/shell/tip_system.h"

#include <algorithm>
#include <cmath>

#include "app/shell/colors.h"
#include "app/shell/game_sound.h"
#include "platform/ui/input.h"
#include "platform/ui/transform.h"
#include "app/shell/localization.h"
#include "app/shell/seam_games.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui_factory.h"

namespace app {

// Frames of the dots under the loading text, indexed by position in SceneChange. The dots grow
// from the left to a full row at 5 and then leave to the right; each row with dots is padded to 17
// characters, so its width in characters stays the same.
const char* const TipSystem::kLowerDots[11] = {"",
                                               "..               ",
                                               ".....            ",
                                               ".........        ",
                                               ".............    ",
                                               ".................",
                                               "    .............",
                                               "        .........",
                                               "            .....",
                                               "               ..",
                                               ""};
// The same frames in mirror image, so the dots above the text run the opposite way.
const char* const TipSystem::kUpperDots[11] = {"",
                                               "               ..",
                                               "            .....",
                                               "        .........",
                                               "    .............",
                                               ".................",
                                               ".............    ",
                                               ".........        ",
                                               ".....            ",
                                               "..               ",
                                               ""};

void TipSystem::Awake() {
  for (auto* tip : Tips)
    if (tip) tip->SetActive(false);
  Active = false;
  Loading = false;
  if (FaderPanel) ResetFader();  // a cover made here would be replaced by the scene's own
}

// Hides the cover and makes it transparent. FaderPanel is set afterwards in either case, which
// SceneChange relies on; image and text may still be null.
void TipSystem::ResetFader() {
  if (!FaderPanel) {
    // A screen without its own cover gets a full-screen one, so the change still shows.
    auto* panel = platform::ui::CreatePanel("FaderPanel", gameObject());
    FaderPanel = panel->gameObject();
    FaderImage = panel;
    FaderText = platform::ui::CreateText("FaderText", FaderPanel, {}, {1000, 400}, 64);
    FaderText->alignment = platform::ui::TextAlignment::Center;  // the loading text mid-screen
    FaderText->raycastTarget = false;
  }
  if (!FaderImage) FaderImage = FaderPanel->GetComponent<platform::ui::Image>();
  if (!FaderText) FaderText = FaderPanel->GetComponentInChildren<platform::ui::TextLabel>(true);
  if (FaderText) {
    FaderText->SetText("");
    FaderText->SetEnabled(false);
    const Color blue = CorporateColors::signalBlue;
    FaderText->color = {blue.r, blue.g, blue.b, blue.a};
  }
  if (FaderImage) {
    FaderImage->SetEnabled(false);
    FaderImage->color = {1, 1, 1, 0};
  }
  FaderPanel->SetActive(false);
}

void TipSystem::Setup(bool showTip) {
  if (Active) return;
  Active = true;
  if (showTip) {
    SetupTip();
  } else {
    Loading = true;  // the change is under way: a tap on the cover starts no second one
    StartLevelScene();
  }
}

void TipSystem::SetupTip() {
  const int index = GetTipIndex();
  if (index < 0 || index >= static_cast<int>(Tips.size()) || !Tips[index]) {
    Loading = true;  // no tip to show: straight on, and no second change on a tap
    StartLevelScene();
    return;
  }
  Tips[index]->SetActive(true);
}

// Picks a tip for a reward the player doesn't have yet: with rewards 2 and 5 open, a pick of 1
// gives kRewardTips[5]. A profile without games gets the first-game tip; no profile or no open
// reward gives -1, which SetupTip takes as no tip.
int TipSystem::GetTipIndex() {
  const auto profile = Games().gameData->GetActiveProfile();
  if (!profile) return -1;
  if (profile->Games <= 0) return kFirstGameTip;
  std::vector<int> open;
  for (int i = 0; i < 9; ++i)
    if (!profile->reward[i]) open.push_back(i);
  if (open.empty()) return -1;
  const int max = static_cast<int>(open.size());
  const int pick = random ? random->Range(0, max) : platform::ui::Random::Range(0, max);
  // The clamp keeps the pick inside the list even if a random source returns its upper bound.
  return kRewardTips[open[std::clamp(pick, 0, max - 1)]];
}

void TipSystem::TouchScreenAction() {
  if (Loading) return;
  Loading = true;
  StartLevelScene();
}

void TipSystem::StartLevelScene() { StartCoroutine(SceneChange()); }

platform::engine::Coroutine TipSystem::SceneChange() {
  ResetFader();
  FaderPanel->SetActive(true);
  if (FaderImage) FaderImage->SetEnabled(true);
  float alpha = 0;
  while (alpha < 1) {
    // Four times the elapsed time fades in over 0.25 s. Frames of 0.1 s give 0.4, 0.8 and then 1,
    // cut from 1.2.
    alpha = std::min(1.0f, alpha + platform::engine::Time::DeltaTime() * 4);
    if (FaderImage) FaderImage->color.a = alpha;
    co_await platform::engine::NextFrame();
  }
  const std::string loading = LocalizationDataFile::GetLocalization("_LOADING");
  if (FaderText) {
    FaderText->SetEnabled(true);
    // The empty lines hold the places of the dot rows, so the loading line keeps its place when
    // they appear.
    FaderText->SetText("\n" + loading + "\n");
  }
  auto& system = *Games().gameSystem;
  // Runs as a task of its own beside the dots, which don't wait for it.
  StartCoroutine(system.ChangeGameSceneCoroutine(system.LevelSceneName()));
  std::string upper, lower;
  int position = 0;
  int frame = 0;
  float counter = 0;
  // The counter runs at three times real time, so the dots play for about 0.67 s.
  while (counter < 2) {
    if (FaderText) FaderText->SetText(upper + "\n" + loading + "\n" + lower);
    upper = kUpperDots[position];
    lower = kLowerDots[position];
    // One step every second frame: the last, empty row is reached after 20 frames and stays.
    if (++frame % 2 == 0 && position < 10) ++position;
    counter += platform::engine::Time::DeltaTime() * 3;
    co_await platform::engine::NextFrame();
  }
}

// ---- the tip carousel ----

void TipController::Start() {
  DisplaySize = {static_cast<float>(platform::engine::Screen::Width()),
                 static_cast<float>(platform::engine::Screen::Height())};
  // Both values turn from fractions into pixels in place, so a second Start would scale them
  // again.
  PageHeightPerCent *= DisplaySize.y;
  TouchWidthSensePerCent *= DisplaySize.x;
  ActiveIndex = 0;
  tipText.clear();
  for (auto* page : TipObject)
    tipText.push_back(page ? page->GetComponentInChildren<platform::ui::TextLabel>(true) : nullptr);
  // The order matters: targets are looked up in the slots, and the pages are then put on their
  // targets at once, without a glide.
  InitializeUIPos();
  SetTargetPosition();
  InitializeTipPosition();
}

// Lays out 2n - 1 slots one canvas width apart, enough for any page to be the active one. Three
// pages give -2, -1, 0, 1 and 2 widths, and ZeroIndex 2 is the slot in the middle.
void TipController::InitializeUIPos() {
  CanvasSize = DisplaySize;
  if (auto* canvas = platform::engine::GameObject::FindWithTag("Canvas"))
    if (auto* rt = platform::ui::RectTransform::Of(canvas)) CanvasSize = rt->Size();
  const int n = static_cast<int>(TipObject.size());
  ZeroIndex = n - 1;
  UIPosition.clear();
  for (int j = 0; j < 2 * n - 1; ++j) UIPosition.push_back({(j - (n - 1)) * CanvasSize.x, 0});
}

void TipController::SetTargetPosition() {
  const int n = static_cast<int>(TipObject.size());
  TargetPosition.assign(n, {});
  for (int i = 0; i < n; ++i) {
    // With three pages and page 1 active, pages 0, 1 and 2 take slots 1, 2 and 3: left, middle and
    // right.
    const int slot = ZeroIndex - ActiveIndex + i;
    if (slot >= 0 && slot < static_cast<int>(UIPosition.size())) TargetPosition[i] = UIPosition[slot];
  }
  UpdateArrowsAndMarkers();
  UpdateExitButton();
}

void TipController::InitializeTipPosition() {
  for (std::size_t i = 0; i < TipObject.size() && i < TargetPosition.size(); ++i)
    if (auto* rt = TipObject[i] ? platform::ui::RectTransform::Of(TipObject[i]) : nullptr)
      rt->anchoredPosition = TargetPosition[i];
}

void TipController::UpdateArrowsAndMarkers() {
  const int n = static_cast<int>(TipObject.size());
  if (LeftArrow) LeftArrow->SetSprite(ActiveIndex == 0 ? ArrowOff : ArrowOn);
  if (RightArrow) RightArrow->SetSprite(ActiveIndex >= n - 1 ? ArrowOff : ArrowOn);
  for (int i = 0; i < static_cast<int>(TipMarker.size()); ++i)
    if (TipMarker[i]) TipMarker[i]->SetSprite(i == ActiveIndex ? MarkOn : MarkOff);
  if (ActiveIndex >= 0 && ActiveIndex < static_cast<int>(tipText.size()) && tipText[ActiveIndex])
    tipText[ActiveIndex]->SetText(LocalizationDataFile::GetLocalization("_TUTORIAL") +
                                  std::to_string(ActiveIndex + 1));
}

// With exceptions {0, 1} the button is hidden on pages 0 and 1. Page 2 shows it and empties the
// list, so going back to page 0 leaves it visible.
void TipController::UpdateExitButton() {
  if (ExitExceptions.empty() || !ExitButton) return;
  const bool hidden =
      std::find(ExitExceptions.begin(), ExitExceptions.end(), ActiveIndex) != ExitExceptions.end();
  ExitButton->SetActive(!hidden);
  if (!hidden) ExitExceptions.clear();  // shown once, shown on every page from then on
}

// Takes a page index, not a step. A swipe past either end is clamped to the same page, and the
// pages glide back to where they were.
void TipController::InputSystemUpdate(int value) {
  const int n = static_cast<int>(TipObject.size());
  ActiveIndex = std::clamp(value, 0, std::max(0, n - 1));
  SetTargetPosition();
}

void TipController::ButtonActionExit() {
  if (auto* clicks = ButtonSoundPlayerScript::OfGameSound()) clicks->PlaySound(1);
  gameObject()->SetActive(false);
}

bool TipController::IsTouchOn() const { return ValidTouch && fingerDown_; }

bool TipController::ValidTouchEnd() {
  const bool was = ValidTouch;
  ValidTouch = false;
  return was;
}

void TipController::Update() {
  using platform::ui::Input;
  using platform::ui::TouchPhase;
  const bool touching = Input::TouchCount() > 0;
  platform::ui::Touch touch;
  if (touching) touch = Input::GetTouch(0);
  fingerDown_ = touching && touch.phase != TouchPhase::Ended && touch.phase != TouchPhase::Canceled;
  // Touch start: a swipe only below the top band of the screen.
  if (touching && touch.phase == TouchPhase::Began) {
    InputLastPosition = touch.position;
    ValidTouch = touch.position.y < PageHeightPerCent;
    if (ValidTouch) InputStartPosition = touch.position;
  }
  // Swipe: the pages follow the finger; on lifting, a long enough swipe turns the page.
  if (ValidTouch) {
    if (fingerDown_) {
      // Pixels become canvas units: 10 pixels on a screen 1080 wide move the pages by 5 on a
      // canvas of 540. In the frame of the touch start dx is 0, as InputLastPosition was just set.
      const float dx = (touch.position.x - InputLastPosition.x) * CanvasSize.x /
                       (DisplaySize.x > 0 ? DisplaySize.x : 1.0f);
      InputLastPosition = touch.position;
      ExTouchPosition = touch.position;
      for (auto* page : TipObject)
        if (auto* rt = page ? platform::ui::RectTransform::Of(page) : nullptr) rt->anchoredPosition.x += dx;
      // Leaving here keeps the glide from pulling the pages back while the finger holds them.
      return;
    }
    // If the touch is already gone, the position from the last frame stands in for the lifting
    // point.
    if (touching) InputLastPosition = touch.position;
    ValidTouchEnd();
    const float distance = InputLastPosition.x - InputStartPosition.x;
    // A swipe to the right goes to the previous page. A shorter one changes nothing, and the glide
    // below takes the pages back.
    if (std::abs(distance) > TouchWidthSensePerCent) InputSystemUpdate(ActiveIndex + (distance > 0 ? -1 : 1));
  }
  // Glide toward the targets, landing exactly.
  const float step = kGlideSpeed * platform::engine::Time::DeltaTime();
  for (std::size_t i = 0; i < TipObject.size() && i < TargetPosition.size(); ++i) {
    auto* rt = TipObject[i] ? platform::ui::RectTransform::Of(TipObject[i]) : nullptr;
    if (!rt) continue;
    const platform::ui::Vector2 to = TargetPosition[i];
    const platform::ui::Vector2 d = to - rt->anchoredPosition;
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // A page already on its target would otherwise divide by a length of 0 when the step is 0.
    if (len == 0) continue;
    // With 30 left and a step of 20, one frame moves 20 and the next lands on the target instead
    // of passing it.
    if (len < step)
      rt->anchoredPosition = to;
    else
      rt->anchoredPosition = rt->anchoredPosition + platform::ui::Vector2{d.x / len * step, d.y / len * step};
  }
}

}  // namespace app
