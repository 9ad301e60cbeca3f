/*
 * Runs a paged and an animated guide and scales artwork to the screen. In the paged guide a choice
 * of mode selects the picture list and opens page 0; after that, arrows and swipes both go through
 * SwitchStepPage, which turns the page or closes the guide. The animated guide keeps its place in
 * an integer parameter of its animator: clicks raise it, and events in the animation call back by
 * message name to change the header or finish. Both guides finish through ReportManualEnd. The
 * scaling is applied once, at Start.
 */
#include "app/screens/device_manual.h"

#include <algorithm>
#include <cmath>

#include "app/account/start_login.h"
#include "app/games/games_shell_seam.h"
#include "app/shell/data_file.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "platform/ui/animator.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input.h"

namespace app {

using platform::engine::GameObject;
using platform::engine::PlayerPrefs;
using platform::ui::RectTransform;
using platform::ui::Vector2;

namespace {

std::string Shared(const std::string& key) { return GamesShell().GetCommonLocalization(key); }

void SetText(const platform::engine::ObjectRef<platform::ui::TextLabel>& label, const std::string& text) {
  if (platform::ui::TextLabel* l = label.Get()) l->SetText(text);
}

void SetLabelSize(const platform::engine::ObjectRef<platform::ui::TextLabel>& label, Vector2 size) {
  if (RectTransform* r = RectTransform::Of(label.Get())) r->sizeDelta = size;
}

// Both guides write the same preference, so finishing either one marks the manual as viewed.
void ReportManualEnd() {
  PlayerPrefs::SetInt(ViewedOndaviManualKey, 1);
  OV_AnalyticsManager::LogTutorialEvent(OndaviManualTutorial, OV_AnalyticsManager::TutorialEvent::Finsh, -1);
}

}  // namespace

// ---------------------------------------------------------------- the paged manual

std::string ManualController::ModeName(tMode mode) { return mode == tMode::PULSAR ? "PULSAR" : "GEN"; }

std::string ManualController::KeyPrefix(tMode mode) { return "_OndaviManual_" + ModeName(mode); }

// Builds the full key from the current mode: "_Step1_Text" in GEN becomes
// "_OndaviManual_GEN_Step1_Text". The mode must therefore be set before any page text is fetched.
std::string ManualController::T(const std::string& key) const {
  return Shared(KeyPrefix(m_currentMode) + key);
}

// The object is switched on before the layout is measured and the choice is shown. The start event
// is logged at each opening, before a brush type is chosen.
void ManualController::ShowManual() {
  gameObject()->SetActive(true);
  InitialiseManual();
  ShowModeSelect();
  OV_AnalyticsManager::LogTutorialEvent(OndaviManualTutorial, OV_AnalyticsManager::TutorialEvent::Start, -1);
}

void ManualController::InitialiseManual() {
  // 1. At anchored position zero, with the rectangles of its parts.
  RectTransform* manual = RectTransform::Of(gameObject());
  if (manual) manual->anchoredPosition = {0, 0};
  manualRect = manual;
  imageRect = RectTransform::Of(stepImage.Get());
  textboxRect = RectTransform::Of(textboxObj.Get());
  controlAreaRect = RectTransform::Of(controlArea.Get());

  // 2. The height the picture may take.
  float parentHeight = 0;
  if (manual) parentHeight = manual->ParentRect().height;
  float used = 0;
  if (RectTransform* header = RectTransform::Of(stepHeaderRich.Get()))
    used += std::fabs(header->anchoredPosition.y) + header->Size().y;
  if (RectTransform* area = controlAreaRect.Get())
    used += std::fabs(area->anchoredPosition.y) + 0.5f * area->Size().y;
  // What the header and control area leave of the parent's height, less a margin of 60. Only the
  // CAROUSEL branch below reads it; the other branch uses fixed positions.
  maxContentHeight = parentHeight - used - 60;

  // 3. Picture above the text in portrait; side by side in the landscape edition.
  RectTransform* image = imageRect.Get();
  RectTransform* textbox = textboxRect.Get();
  if (GamesShell().currentApp() != gseam::AppType::CAROUSEL) {
    if (image) image->anchoredPosition = {0, 300};
    if (textbox) textbox->anchoredPosition = {0, -400};
  } else {
    if (image) {
      image->anchoredPosition = {-490, 0};
      // Shrinks the picture to a square and never enlarges it: 700 by 700 with 600 available
      // becomes 600 by 600.
      if (image->sizeDelta.y > maxContentHeight) image->sizeDelta = {maxContentHeight, maxContentHeight};
    }
    if (textbox) textbox->anchoredPosition = {490, 0};
    // The large text box is cut to the available height but not below the normal one. With 500
    // available, 800 by 650 becomes 800 by 500; with 400 it falls back to the normal 800 by 450.
    // The field itself changes, so the smaller size also holds for later openings.
    if (maxContentHeight < largeTextWindow.y) {
      largeTextWindow.y = maxContentHeight;
      if (largeTextWindow.y < normalTextWindow.y) largeTextWindow = normalTextWindow;
    }
  }
}

void ManualController::ShowModeSelect() {
  // No paging behind the choice: a manual opened again waits for a brush type first.
  manualReady = false;
  if (GameObject* o = modeSelect.Get()) o->SetActive(true);
  SetText(optionLabel_GenRich, Shared("_OndaviManual_ModeSelect_DeviceLabel_GEN"));
  SetText(optionLabel_PulsarRich, Shared("_OndaviManual_ModeSelect_DeviceLabel_PULSAR"));
  SetText(selectHeaderRich, Shared("_OndaviManual_ModeSelect_Header"));
  SetText(selectCaptionRich, Shared("_OndaviManual_ModeSelect_Caption"));
  if (GamesShell().currentApp() == gseam::AppType::CAROUSEL) {
    // The list holds copies of the two references, which still point at the same buttons, so the
    // new size reaches the real objects.
    for (const auto& button : {optionButton_Gen, optionButton_Pulsar})
      if (RectTransform* r = RectTransform::Of(button.Get())) r->sizeDelta = {500, 500};
    SetLabelSize(selectHeaderRich, {1600, 120});
    SetLabelSize(selectCaptionRich, {1200, 120});
    if (RectTransform* r = RectTransform::Of(selectCaptionRich.Get())) r->anchoredPosition = {0, 100};
  }
}

void ManualController::SetcurrentMode(tMode mode) {
  m_currentMode = mode;
  // The length of this list is also the page count that SwitchStepPage works with.
  manualImageSequence = mode == tMode::PULSAR ? etbImageSource : stepImageSource;
}

// Any id other than 1 selects GEN. The mode comes first because SetCurrentPage reads it for texts
// and pictures; manualReady then lets Update accept swipes.
void ManualController::SelectMode(int modeID) {
  SetcurrentMode(modeID == 1 ? tMode::PULSAR : tMode::GEN);
  SetCurrentPage(0);
  manualReady = true;
  if (GameObject* o = modeSelect.Get()) o->SetActive(false);
}

// Yields six entries for GEN and five for PULSAR. These must match the picture lists, because the
// progress label counts texts while SwitchStepPage counts pictures.
void ManualController::UpdateManualStepText() {
  const std::string pp = "\n\n";
  manualText.clear();
  manualText.push_back(T("_Step1_Text"));
  std::string two =
      "1) " + T("_Step2_Text_1") + "\n\n2) " + T("_Step2_Text_2") + "\n\n3) " + T("_Step2_Text_3");
  if (m_currentMode == tMode::GEN) two += pp + T("_Step2_Text_4");
  manualText.push_back(two);
  manualText.push_back(T("_Step3_Text"));
  manualText.push_back(T("_Step4_Text_1") + pp + T("_Step4_Text_2"));
  std::string five = T("_Step5_Text_1") + pp + T("_Step5_Text_2");
  if (m_currentMode == tMode::PULSAR) five += pp + T("_Step5_Text_3");
  manualText.push_back(five);
  if (m_currentMode == tMode::GEN) manualText.push_back(T("_Step6_Text_1") + pp + T("_Step6_Text_2"));
}

// Pages count from 0 but keys and the progress label count from 1: page 0 of GEN uses
// "_Step1_Header" and shows step 1 of 6. The page is not clamped; one outside the lists gets an
// empty text and no picture.
void ManualController::SetCurrentPage(int page) {
  m_currentPage = page;
  SetText(stepHeaderRich, T("_Step" + std::to_string(page + 1) + "_Header"));
  UpdateManualStepText();
  const auto index = static_cast<std::size_t>(page);
  SetText(slideTextRich, page >= 0 && index < manualText.size() ? manualText[index] : std::string());
  SetText(stepProgressRich, Shared("_OndaviManual_Step") + " " + std::to_string(page + 1) + " " +
                                Shared("_OndaviManual_Of") + " " + std::to_string(manualText.size()));
  if (platform::ui::Image* image = stepImage.Get())
    image->SetSprite(page >= 0 && index < manualImageSequence.size() ? manualImageSequence[index] : nullptr);
  // The second page holds three or four numbered points and needs the taller box.
  if (RectTransform* box = RectTransform::Of(textboxObj.Get()))
    box->sizeDelta = page == 1 ? largeTextWindow : normalTextWindow;
  // Only the left arrow is ever disabled. The right one must keep working on the last page, where
  // it closes the manual.
  if (platform::ui::Button* left = m_leftArrow.Get()) left->SetInteractable(page > 0);
}

void ManualController::MoveStep(bool moveRight) { SwitchStepPage(moveRight ? 1 : -1); }

// With six GEN pictures, +1 on page 5 gives 6 and closes the manual, while -1 on page 0 gives -1
// and is ignored. With an empty picture list a step forward closes at once.
void ManualController::SwitchStepPage(int amount) {
  const int target = m_currentPage + amount;
  const int pages = static_cast<int>(manualImageSequence.size());
  if (target >= pages) {
    CloseManual();
  } else if (target >= 0) {
    SetCurrentPage(target);
  }
}

void ManualController::CloseManual() {
  ReportManualEnd();
  gameObject()->SetActive(false);
}

// A swipe counts when a single touch delta reaches the threshold of 200. Deltas are not added up,
// so a slow drag turns no page.
void ManualController::Update() {
  if (!manualReady) return;
  const std::vector<platform::ui::Touch> touches = platform::ui::Input::Touches();
  if (touches.empty()) {
    // Swipes are armed again only once all fingers are lifted, so one long flick cannot turn
    // several pages.
    m_isSwipeReady = true;
    return;
  }
  for (const platform::ui::Touch& touch : touches) {
    const float dx = touch.deltaPosition.x;
    if (std::fabs(dx) >= m_swipeThreshold && m_isSwipeReady) {
      // A flick to the right goes back a page.
      SwitchStepPage(dx > 0 ? -1 : 1);
      m_isSwipeReady = false;
    }
  }
}

// ---------------------------------------------------------------- the animated manual

void MD_Logic::Awake() {
  // These names are the link to the animation controller, whose events call ChangeFramedHeader and
  // AnimationEnded by string. A rename on one side alone breaks the link.
  RegisterMessage("PlayNextAnimation", [this](const platform::engine::Value&) { PlayNextAnimation(); });
  RegisterMessage("ChooseBrushType", [this](const platform::engine::Value& v) {
    // A message whose value is not a bool is dropped, as is a non-int value for ChangeFramedHeader
    // below.
    if (const bool* b = v.TryAs<bool>()) ChooseBrushType(*b);
  });
  RegisterMessage("ChangeFramedHeader", [this](const platform::engine::Value& v) {
    if (const int* i = v.TryAs<int>()) ChangeFramedHeader(*i);
  });
  RegisterMessage("ReplayAnimation", [this](const platform::engine::Value&) { ReplayAnimation(); });
  RegisterMessage("AnimationEnded", [this](const platform::engine::Value&) { AnimationEnded(); });
  RegisterMessage("AllowUserInput", [this](const platform::engine::Value&) { AllowUserInput(); });
}

void MD_Logic::Start() {
  anim = GetComponent<platform::ui::Animator>();
  SetText(chooseBrushText, Shared("_OndaviManual_ModeSelect_Header"));
  SetText(endButtonText, Shared("_OndaviManual_EndButton"));
  // The screen stays on while the animation waits for taps; AnimationEnded puts the shell's
  // default timeout back.
  platform::engine::Screen::SetSleepTimeout(platform::engine::Screen::kNeverSleep);
  GamesShell().HideLoadingLayer();
}

// Raises the step counter by one and then ignores calls for kInputBlockSeconds. A double tap at
// step 1 thus leads to 2, not 3, and no page is skipped.
void MD_Logic::PlayNextAnimation() {
  if (blockInputTemporarily) return;
  if (platform::ui::Animator* a = anim.Get())
    a->SetInteger(nameAnimOrderCounter, a->GetInteger(nameAnimOrderCounter) + 1);
  blockInputTemporarily = true;
  StartCoroutine(AllowInputLater());
}

platform::engine::Coroutine MD_Logic::AllowInputLater() {
  co_await platform::engine::WaitForSeconds(kInputBlockSeconds);
  AllowUserInput();
}

void MD_Logic::AllowUserInput() { blockInputTemporarily = false; }

// The flag and pictures are set before the counter moves, so they are ready when the animation
// reaches the step that depends on the brush. If input is blocked, the choice is still stored but
// the animation does not advance.
void MD_Logic::ChooseBrushType(bool isSonic) {
  if (platform::ui::Animator* a = anim.Get()) a->SetBool("IsSonic", isSonic);
  if (platform::ui::Image* front = BrushImageFront.Get())
    front->SetSprite(isSonic ? sonicBrushFront : genBrushFront);
  if (platform::ui::Image* back = BrushImageBack.Get())
    back->SetSprite(isSonic ? sonicBrushBack : genBrushBack);
  PlayNextAnimation();
}

// An unknown id leaves the header as it was.
void MD_Logic::ChangeFramedHeader(int idOrdered) {
  switch (idOrdered) {
    case 0:
      SetText(framedHeader, Shared("_OndaviManual_Title_Charge"));
      break;
    case 1:
      SetText(framedHeader, Shared("_OndaviManual_GEN_Step3_Header"));
      break;
    case 2:
      SetText(framedHeader, Shared("_OndaviManual_PULSAR_Step4_Header"));
      break;
    default:
      break;
  }
}

void MD_Logic::ReplayAnimation() {
  if (platform::ui::Animator* a = anim.Get()) {
    // The counter must go back to 0 before the replay; an old value of 3 would still satisfy the
    // "greater than" conditions and run past the brush choice.
    a->SetInteger(nameAnimOrderCounter, 0);
    a->SetTrigger("ReplayAnimation");
  }
}

void MD_Logic::AnimationEnded() {
  if (platform::ui::Animator* a = anim.Get()) a->SetTrigger("End");
  StartLogin::PostLoginStart(false);
  ReportManualEnd();
  platform::engine::Screen::SetSleepTimeout(GamesShell().defaultScreenTimeout());
  // Hides the parent when there is one, because this component sits on a child of the canvas
  // object; otherwise it hides its own object.
  GameObject* parent = gameObject()->Parent();
  (parent ? parent : gameObject())->SetActive(false);
}

// ---------------------------------------------------------------- artwork scaling

float MDResolutionHelper::ScaleFactor(int screenWidth, int screenHeight, bool landscapeReference) const {
  // Compares the screen's width minus height with that of the design size. With the defaults, 1080
  // by 1920 gives 480 - 840 = -360, a ratio of about -0.41 and a factor of about 0.91. 1920 by
  // 1080 gives 1320, a ratio of 1.5 clamped to 1 and a factor of 1.22.
  const float d = (devHeight - devWidth) + static_cast<float>(screenWidth - screenHeight);
  // A limit of 0 would divide by zero; it gives a ratio of 0 and so a factor of 1.
  const float ratio = maxPixelsToApplyScale != 0 ? d / maxPixelsToApplyScale : 0;
  float s = 0;
  // The two flags decide which side of zero survives the clamp. With both off, s stays 0 and
  // nothing is scaled.
  if (allowZoomIn && allowZoomOut)
    s = scaleBy * std::clamp(ratio, -1.0f, 1.0f);
  else if (allowZoomIn)
    s = scaleBy * std::clamp(ratio, 0.0f, 1.0f);
  else if (allowZoomOut)
    s = scaleBy * std::clamp(ratio, -1.0f, 0.0f);
  // Turns enlarging into shrinking and the reverse: 1.22 becomes 0.78.
  if (shrinkOnLandscape && landscapeReference) s = -s;
  return 1 + s;
}

void MDResolutionHelper::Start() {
  // Without a canvas scaler above, the reference counts as not landscape.
  bool landscape = false;
  if (auto* scaler = GetComponentInParent<platform::ui::CanvasScaler>())
    landscape = scaler->referenceResolution.x > scaler->referenceResolution.y;
  const float f =
      ScaleFactor(platform::engine::Screen::Width(), platform::engine::Screen::Height(), landscape);
  if (auto* t = platform::ui::Transform::Of(gameObject())) {
    const auto s = t->LocalScale();
    // Multiplies the scale already there, so running this twice would apply the factor twice.
    t->SetLocalScale({s.x * f, s.y * f, 1});
  }
  for (const auto& child : ignoreZoomChildren) {
    platform::ui::Transform* t = child.Get();
    if (!t) continue;
    const auto s = t->LocalScale();
    // For a transform below this object the division cancels the factor it inherits: at 1.22 its
    // own scale of 1 becomes about 0.82, and 0.82 times 1.22 is 1 again.
    t->SetLocalScale({s.x / f, s.y / f, 1});
  }
}

void MDResolutionHelper::SelfDisable() { gameObject()->SetActive(false); }

}  // namespace app
