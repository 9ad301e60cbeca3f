/*
 * Runs the pressure calibration of the brush in slot 1 and shows the outcome on a gauge. Update
 * watches the start view and opens ShowCalibrationPage, which asks OVInput for a measurement and
 * starts the Calibrating countdown beside it. The answer reaches TakeResult, which stores it and
 * goes back to Setup through EndCalibration; a refusal or a missing answer goes back through
 * GiveUp. run_ and calibrationInProgress tie answer, countdown and visit together. Initialise has
 * to run first, because it finds the labels, the arrow's rest pose and the colours.
 */
#include "app/screens/etb_calibration_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/screens/feedback_toggle_slide.h"
#include "app/screens/ov_connect_ui.h"
#include "device/core/ov_core.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/text/text.h"

namespace app {

using Ondavi::ConnectionState;
using platform::engine::Coroutine;
using platform::engine::Screen;
using UiColor = platform::ui::Color;

namespace {

Ondavi::OVInput* Input() { return Ondavi::OVCore::Input.Get(); }

// True also means that Input() is not null: ShowCalibrationPage, ShowUpdatedCalibrationLevel and
// Update dereference it afterwards without a test of their own.
bool ReadyElectric() {
  Ondavi::OVInput* input = Input();
  return input && input->GetConnectionState(1) == ConnectionState::Ready && input->IsElectric(1);
}

UiColor Hex(const char* rgba) { return UiColor::ParseHtml(std::string("#") + rgba).value_or(UiColor::white()); }

void Show(platform::engine::GameObject* g, bool on) {
  if (g) g->SetActive(on);
}

template <class T>
void ShowPart(const platform::engine::ObjectRef<T>& part, bool on) {
  if (T* p = part.Get()) Show(p->gameObject(), on);
}

platform::ui::TextLabel* LabelIn(platform::engine::GameObject* g) {
  return g ? g->GetComponentInChildren<platform::ui::TextLabel>(true) : nullptr;
}

}  // namespace

std::string ETB_CalibrationMenu::L(const std::string& key) const {
  return GamesShell().GetCommonLocalization(key, -1);
}

// The digit pairs are hundreds and the rest, not minutes and seconds: 75 gives "00:75". 9.5 rounds
// to 10 and 8.5 to 8. The clamp turns a small negative remainder at the end of the countdown into
// 0 and keeps the text at five characters, which fits the buffer.
std::string ETB_CalibrationMenu::TimerText(float seconds) {
  // Halves go to the even second (the default rounding mode).
  const long whole = std::clamp(std::lrint(static_cast<double>(seconds)), 0L, 9999L);
  char text[8];
  std::snprintf(text, sizeof text, "%02ld:%02ld", whole / 100, whole % 100);
  return text;
}

// ---- lifecycle ----

void ETB_CalibrationMenu::Start() { Initialise(); }

void ETB_CalibrationMenu::OnEnable() {
  Initialise();
  Setup();
}

void ETB_CalibrationMenu::OnDisable() {
  // A result still on its way belongs to a visit that has ended.
  ++run_;
  calibrationInProgress = false;
  // Neither EndCalibration nor GiveUp will run for this visit any more, so the sleep setting has
  // to be put back here.
  RestoreScreenTimeout();
}

void ETB_CalibrationMenu::RestoreScreenTimeout() {
  // Put back whatever the phone had before the calibration asked for no sleep, its own default
  // included, and only once.
  if (!timeoutSaved_) return;
  timeoutSaved_ = false;
  Screen::SetSleepTimeout(previousScreenTimeout);
}

// Called from both Start and OnEnable. initComplete keeps a later call from taking the arrow's
// rest pose after the gauge has already turned it.
void ETB_CalibrationMenu::Initialise() {
  if (initComplete) return;
  initComplete = true;
  if (Image* icon = brushModeIcon.Get()) brushModeLabel = LabelIn(icon->gameObject());
  if (Button* b = startCalibrationButton.Get()) calibrateButtonText = LabelIn(b->gameObject());
  for (std::size_t i = 0; i < gaugeSegment.size(); ++i)
    if (Image* s = gaugeSegment[i].Get()) segmentLabel[i] = LabelIn(s->gameObject());
  if (Image* bg = gameObject()->GetComponent<Image>()) {
    panelBG = bg;
    bg->raycastTarget = true;
    bg->SetEnabled(true);
    bg->color = UiColor::white();
  }
  if (GameObject* toggle = messageToggle.Get()) {
    messageToggleRect = RectTransform::Of(toggle);
    if (GameObject* bg = toggle->FindChild("BG")) messageToggleBG = bg->GetComponent<Image>();
    messageToggleButton = toggle->FindChild("ToggleButton") ? RectTransform::Of(toggle->FindChild("ToggleButton"))
                                                            : nullptr;
    messageToggleLabel = LabelIn(toggle);
  }
  if (RectTransform* arrow = gaugeArrow.Get()) {
    gaugeArrowStartPosition = arrow->LocalPosition();
    gaugeArrowStartRotation = arrow->LocalEulerAngles();
  }
  lowColor = Hex("E8CB55FF");
  midColor = Hex("649755FF");
  highColor = Hex("A03865FF");
  activeBG = Hex("6BBCE7FF");
  inactiveBG = Hex("D2D3D3FF");
}

// Clearing restoredCalibrationUpdate lets Update draw the gauge again after a return to the start
// view. The thresholds are left alone, so giving up does not lose an earlier value.
void ETB_CalibrationMenu::Setup() {
  Show(calibratePage.Get(), false);
  ShowPart(startView, true);
  preCheckCalibrationFound = false;
  calibrationInProgress = false;
  restoredCalibrationUpdate = false;
  if (Image* icon = brushModeIcon.Get()) icon->color = GamesShell().signalBlue();
  auto set = [](const Ref<TextLabel>& label, const std::string& text) {
    if (TextLabel* l = label.Get()) l->SetText(text);
  };
  set(calibrateInstructionText, L("_Settings_Pulsar_Calibration_CalibrateInstructions"));
  set(calibrateButtonText, L("_Settings_Pulsar_Calibration_Button_Start"));
  static const char* kSegments[] = {"_Settings_Pulsar_Calibration_Result_GaugeLevel_Low",
                                    "_Settings_Pulsar_Calibration_Result_GaugeLevel_Mid",
                                    "_Settings_Pulsar_Calibration_Result_GaugeLevel_High"};
  for (std::size_t i = 0; i < segmentLabel.size(); ++i) {
    set(segmentLabel[i], L(kSegments[i]));
    // The length is read back after the text was set and counts UTF-16 units: four units give 25.
    if (TextLabel* l = segmentLabel[i].Get())
      segmentCurveScale[i] = 6.25f * static_cast<float>(platform::text::Utf16Length(l->GetText()));
  }
}

// ---- a calibration ----

void ETB_CalibrationMenu::ShowCalibrationPage() {
  // Nothing changes, the sleep time-out included, without a ready electric brush.
  if (!ReadyElectric()) return;
  // Saves only when nothing is held yet. A second pass before RestoreScreenTimeout would otherwise
  // read back kNeverSleep and later restore that as the phone's own value.
  if (!timeoutSaved_) {
    previousScreenTimeout = Screen::SleepTimeout();
    timeoutSaved_ = true;
  }
  Screen::SetSleepTimeout(Screen::kNeverSleep);

  Show(calibratePage.Get(), true);
  ShowPart(startView, false);
  Show(calibrateGauge.Get(), true);
  // Blanked because Calibrating writes its first text one frame late, and the digits of the
  // previous run would show until then.
  if (TextLabel* timer = calibrateTimer.Get()) {
    Show(timer->gameObject(), true);
    timer->SetText("");
  }
  if (TextLabel* t = calibrationProgressText.Get()) t->SetText(L("_Settings_Pulsar_Calibration_ProgressHeader"));
  if (TextLabel* t = progressInstruction.Get()) t->SetText(L("_Settings_Pulsar_Calibration_ProgressMessage"));

  calibrationInProgress = true;
  if (Image* fill = calibrateGuageFill.Get()) fill->SetFillAmount(0);
  Ondavi::OVInput* input = Input();
  notedMode = input->GetMotorMode(1);
  const int run = ++run_;
  // The callback holds a reference instead of a bare this: the page may be gone when the answer
  // arrives, so Get() is tested on the main thread just before use.
  platform::engine::ObjectRef<ETB_CalibrationMenu> self(this);
  // The answer comes on the device layer's worker task; the page is touched on the main thread.
  auto onFinished = [self, run](float threshold) {
    Ondavi::OVCore::RunOnMainThread([self, run, threshold] {
      if (ETB_CalibrationMenu* page = self.Get()) page->TakeResult(run, threshold);
    });
  };
  if (!input->CalibratePressureThreshold(CalibrationSeconds, 1, onFinished)) {
    GiveUp();
    return;
  }
  StartCoroutine(Calibrating(static_cast<float>(CalibrationSeconds)));
}

// Only draws the progress; the result does not pass through here. The fill uses the time before
// the frame's step and the text the time after it: with 10 s, an elapsed 2.5 and a step of 0.1,
// the fill is 0.25 and the text "00:07".
Coroutine ETB_CalibrationMenu::Calibrating(float maxTime) {
  const int run = run_;
  float elapsed = 0;
  for (int frame = 0; elapsed < maxTime; ++frame) {
    if (Image* fill = calibrateGuageFill.Get()) fill->SetFillAmount(elapsed / maxTime);
    elapsed += platform::engine::Time::DeltaTime();
    if (frame > 0)
      if (TextLabel* timer = calibrateTimer.Get()) timer->SetText(TimerText(maxTime - elapsed));
    platform::engine::NextFrame next;
    co_await next;
  }
  if (Image* fill = calibrateGuageFill.Get()) fill->SetFillAmount(1);
  // No result (the brush was lost): the start view comes back after a while.
  platform::engine::WaitForSeconds wait(ResultGiveUpSeconds);
  co_await wait;
  // Both tests are needed: EndCalibration clears the flag without raising run_, while a newer
  // calibration sets the flag again under a higher number.
  if (calibrationInProgress && run == run_) GiveUp();
}

void ETB_CalibrationMenu::TakeResult(int run, float threshold) {
  // The flag also drops a second answer with the same number, since EndCalibration leaves run_ as
  // it is.
  if (run != run_ || !calibrationInProgress || !gameObject()->ActiveInHierarchy()) return;
  calibratedThreshold = restoredThreshold = threshold;
  // The key ends in the number of notedMode, so a mode switched during the measurement does not
  // change where the value goes. A mode numbered 1 is stored under "ETB_Calibration| 1".
  platform::engine::PlayerPrefs::SetFloat(PrefKeyPrefix + std::to_string(static_cast<int>(notedMode)), threshold);
  platform::engine::PlayerPrefs::Save();
  EndCalibration();
}

// Does not draw the gauge itself. In ONDAVIAPP the value is left with OVConnectUI, Setup clears
// restoredCalibrationUpdate, and the next Update with a ready brush reads the value back and draws
// it.
void ETB_CalibrationMenu::EndCalibration() {
  calibrationInProgress = false;
  if (GamesShell().currentApp() == gseam::AppType::ONDAVIAPP)
    if (OVConnectUI* connect = OVConnectUI::instance) {
      connect->calibrationFound = true;
      connect->calibrationThreshold = restoredThreshold;
    }
  RestoreScreenTimeout();
  Show(calibratePage.Get(), false);
  Setup();
}

// Raising run_ makes an answer that still arrives a stale one. restoredThreshold and the stored
// preference keep their earlier values.
void ETB_CalibrationMenu::GiveUp() {
  ++run_;
  calibrationInProgress = false;
  RestoreScreenTimeout();
  Show(calibratePage.Get(), false);
  Setup();
}

// ---- result gauge and switch ----

void ETB_CalibrationMenu::ShowUpdatedCalibrationLevel(bool show) {
  // The argument decides the gauge, the result header and the button text; the mode icon and the
  // message switch depend on the brush being ready, whatever show is.
  GamesShellSeam& shell = GamesShell();
  // 1.
  if (ReadyElectric()) {
    const bool sensitive = Input()->GetMotorMode(1) == Ondavi::MotorMode::Sensitive;
    if (Image* icon = brushModeIcon.Get()) {
      Show(icon->gameObject(), true);
      icon->SetSprite(std::string_view(brushModeSprite[sensitive ? 0 : 1]));
    }
    const std::string modeText = L(sensitive ? "_Settings_Pulsar_ModeSelect_IconLabel_Sensitive"
                                             : "_Settings_Pulsar_ModeSelect_IconLabel_Power");
    if (TextLabel* label = brushModeLabel.Get()) label->SetText(modeText);
    Show(messageToggle.Get(), true);
    if (TextLabel* t = toggleInstructionText.Get()) {
      Show(t->gameObject(), true);
      t->SetText(platform::text::Replace(L("_Settings_Pulsar_Calibration_DisableFeedback"), "%#BRUSHMODE#%", modeText));
    }
    ToggleEndState(GamesAccounts().hideFeedbackMessages());
  } else {
    ShowPart(brushModeIcon, false);
    Show(messageToggle.Get(), false);
    ShowPart(toggleInstructionText, false);
  }
  const std::array<UiColor, 3> active{lowColor, midColor, highColor};
  for (std::size_t i = 0; i < gaugeSegment.size(); ++i)
    if (Image* s = gaugeSegment[i].Get()) s->color = show ? active[i] : shell.ondaviLightGrey();
  if (Image* c = gaugeCentre.Get()) c->color = show ? lowColor : shell.ondaviLightGrey();
  if (Image* g = resultsGauge.Get()) g->color = show ? activeBG : inactiveBG;
  ShowPart(calibrateResultHeader, show);
  if (RectTransform* arrow = gaugeArrow.Get()) {
    Show(arrow->gameObject(), show);
    if (show) {
      // The rest pose comes back first because RotateAround adds to the present pose; otherwise a
      // second drawing would turn the arrow on from where the last one left it.
      arrow->SetLocalPosition(gaugeArrowStartPosition);
      arrow->SetLocalEulerAngles(gaugeArrowStartRotation);
      const platform::ui::Vector3 centre =
          gaugeCentre ? platform::ui::Transform::Of(gaugeCentre->gameObject())->Position() : arrow->Position();
      // Maps 0 to 10 onto half a turn: 2.5 gives 0.25 and 45 degrees, 12 is held at 1 and 180
      // degrees, and a negative value stays at 0.
      arrow->RotateAround(centre, {0, 0, -1}, std::clamp(restoredThreshold / 10.0f, 0.0f, 1.0f) * 180.0f);
    }
  }
  if (show)
    if (TextLabel* header = calibrateResultHeader.Get())
      header->SetText(L("_Settings_Pulsar_Calibration_Result_PressureLevel"));
  if (TextLabel* b = calibrateButtonText.Get())
    b->SetText(L(show ? "_Settings_Pulsar_Calibration_Button_Restart" : "_Settings_Pulsar_Calibration_Button_Start"));
}

void ETB_CalibrationMenu::TogglePowerModeMessages() {
  GamesAccountSeam& accounts = GamesAccounts();
  accounts.SetHideFeedbackMessages(!accounts.hideFeedbackMessages());
  const bool hidden = accounts.hideFeedbackMessages();
  // On this page the switch reads On while the messages are hidden.
  if (gameObject()->ActiveInHierarchy())
    StartCoroutine(AnimateToggle(hidden, false));
  else
    ToggleEndState(hidden);
  // When the messages come back, the last threshold is sent to the brush again. It starts as 0,
  // and then nothing is sent.
  if (!hidden && restoredThreshold > 0)
    if (Ondavi::OVInput* input = Input()) input->SetOnlinePressureThresholdForce(restoredThreshold, 1);
}

// Knob and text sit on opposite sides: at a width of 200, On puts the knob at 60 and the text at
// -50, and Off swaps the signs. Without a rect the width is 0 and both go to the middle.
void ETB_CalibrationMenu::ToggleEndState(bool turnOn) {
  const float width = messageToggleRect ? messageToggleRect->Size().x : 0.0f;
  if (RectTransform* k = messageToggleButton.Get()) k->anchoredPosition.x = (turnOn ? 0.3f : -0.3f) * width;
  if (TextLabel* label = messageToggleLabel.Get()) {
    label->color = UiColor::white();
    label->SetText(platform::text::ToUpper(L(turnOn ? "_GenericText_On" : "_GenericText_Off")));
    if (RectTransform* r = RectTransform::Of(label->gameObject()))
      r->anchoredPosition.x = (turnOn ? -0.25f : 0.25f) * width;
  }
  if (Image* bg = messageToggleBG.Get()) bg->color = turnOn ? GamesShell().signalBlue() : GamesShell().ondaviLightGrey();
}

Coroutine ETB_CalibrationMenu::AnimateToggle(bool turnOn, bool instant) {
  const FeedbackToggleSlide slide(messageToggleRect ? messageToggleRect->Size().x : 0.0f, turnOn);
  if (RectTransform* knob = messageToggleButton.Get()) knob->anchoredPosition.x = slide.startX;
  for (float t = 0; !instant && t < FeedbackToggleSlide::kLength;) {
    slide.Place(messageToggleButton.Get(), messageToggleLabel.Get(), t);
    const float step = platform::engine::Time::DeltaTime();
    platform::engine::WaitForSeconds wait(step);
    co_await wait;
    // A step of 0 would leave t where it was, so the delta is read again after the wait to keep
    // the loop moving.
    t += step > 0 ? step : platform::engine::Time::DeltaTime();
  }
  ToggleEndState(turnOn);
}

// ---- per frame ----

void ETB_CalibrationMenu::Update() {
  if (calibratePage && calibratePage->ActiveSelf()) return;
  Button* start = startCalibrationButton.Get();
  Image* startImage = start ? start->gameObject()->GetComponent<Image>() : nullptr;
  if (ReadyElectric()) {
    // 1.
    if (start && !start->Interactable()) {
      start->SetInteractable(true);
      if (startImage) startImage->color = GamesShell().signalBlue();
    }
    // 2. The family app's kept result lives on the connection screen, when one exists.
    if (GamesShell().currentApp() == gseam::AppType::ONDAVIAPP)
      if (OVConnectUI* connect = OVConnectUI::instance) {
        preCheckCalibrationFound = connect->calibrationFound;
        if (preCheckCalibrationFound) restoredThreshold = connect->calibrationThreshold;
      }
    if (preCheckCalibrationFound && !restoredCalibrationUpdate) {
      restoredCalibrationUpdate = true;
      ShowUpdatedCalibrationLevel(true);
    }
    // 3. Switching the motor on starts a calibration.
    etbMotorState = Input()->IsMotorRunning(1) ? 1 : 0;
    // Only the change from 0 to 1 counts. etbMotorLastState becomes 1 right after and stays so
    // while the calibration view holds Update back, so a motor still running on the return does
    // not start another calibration.
    if (!calibrationInProgress && etbMotorLastState == 0 && etbMotorState == 1) ShowCalibrationPage();
    etbMotorLastState = etbMotorState;
    return;
  }
  if (restoredCalibrationUpdate)
    if (TextLabel* b = calibrateButtonText.Get()) b->SetText(L("_Settings_Pulsar_Calibration_Button_Start"));
  // The button's state marks the change: the grey look and the empty gauge are set once when the
  // brush goes away, not on each frame without it.
  if (start && start->Interactable()) {
    start->SetInteractable(false);
    if (startImage) startImage->color = GamesShell().ondaviLightGrey();
    ShowUpdatedCalibrationLevel(false);
  }
  preCheckCalibrationFound = false;
}

}  // namespace app
