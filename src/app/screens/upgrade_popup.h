#pragma once
// The firmware-update popup of the connection screen. The screen creates it from its template
// (or finds it placed in the scene) and switches it between states; while the brush is being
// flashed it shows a progress bar with an estimate of the remaining time and a quiz to pass
// the time. A progress that stops growing for a quarter of the target brushing time raises
// `failed`, which the screen turns into its failed phase. Its buttons forward to the live
// connection screen. Main thread only.

#include <chrono>
#include <string>

#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/math.h"
#include "platform/ui/text.h"

namespace app {

class OVCommonUIBar;
class QuizController;

class UpgradePopup : public platform::engine::Behaviour {
 public:
  enum class PopupState { LOWBATTERY = 0, UPGRADEAVAILABLE = 1, RETRY = 2, INPROGRESS = 3, COMPLETE = 4, FAILED = 5, NONE = 6 };
  // A span of time in seconds.
  using Duration = std::chrono::duration<double>;

  static inline const std::string TemplatePath = "UI_Resources/FirmwareUpdatePopup";
  static inline const std::string QuizTemplatePath = "UI_Resources/QuizGame";
  // Between two keys of a body text.
  static inline const std::string Separator = "\n \n ";
  // 99 hours, 99 minutes and 99 seconds: no estimate yet.
  static constexpr Duration placeholderTime{99 * 3600 + 99 * 60 + 99};

  // ---- state ----
  PopupState currentState = PopupState::NONE;
  float updateProgress = 0;
  Duration remainingTime = placeholderTime;
  bool failed = false;

  // ---- fields set in the scene ----
  platform::engine::ObjectRef<OVCommonUIBar> progressBar;
  platform::engine::ObjectRef<platform::ui::TextLabel> PopupText;
  platform::engine::ObjectRef<platform::ui::TextLabel> header;
  platform::engine::ObjectRef<platform::ui::Button> confirmButton;
  platform::engine::ObjectRef<platform::ui::Button> cancelButton;
  platform::engine::ObjectRef<platform::engine::GameObject> mainPanel;
  // Created in GROWNUPAPP by the set-up.
  platform::engine::ObjectRef<platform::ui::TextLabel> confirmLabel;
  platform::engine::ObjectRef<platform::ui::TextLabel> cancelLabel;
  // Created on the first update.
  platform::engine::ObjectRef<QuizController> quizGame;
  platform::ui::Vector3 leftButton, rightButton, singleButton;

  // The set-up of a new popup (button positions, bar, the grown-up restyle). The template
  // runs it once its parts are in place; later calls do nothing.
  void Setup();

  void SetPopupState(PopupState pState);
  void SetPopupState(int pState);
  // 0: cancel alone, 1: confirm alone, 2: both, -1: neither; other values change nothing.
  void SetButtons(int type);
  void SetPopupText(const std::string& popupText);
  void SetPopupHeader(const std::string& headerText);
  // Hides the quiz (when there is one) and the popup; the estimate ends with it.
  void Exit();
  void ConfirmButtonAction();
  void CancelButtonAction();
  void CancelAction() {}
  void SetProgressBar(float) {}

  // The estimate: run at the end of every frame from the start of flashing.
  platform::engine::Coroutine CalcRemainingTime();

  // The minutes shown for a remaining time: its minutes part plus one.
  static int ShownMinutes(Duration remaining);
  // The text of a key of the shared table.
  static std::string Text(const std::string& key);

 protected:
  void Start() override;
  void Update() override;

 private:
  void ShowQuiz();
  void HideQuizObject();
  bool QuizShown() const;

  bool setupDone_ = false;
};

// Registers the templates of the update popup and of the quiz (placeholder art).
void RegisterUpdatePopupTemplates();

}  // namespace app
