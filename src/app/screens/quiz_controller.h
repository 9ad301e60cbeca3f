#pragma once
// The quiz shown while the brush is being flashed: 25 questions with three answers each,
// played with one of two animated characters. It lives under the update popup, which creates
// it from "UI_Resources/QuizGame" when an update starts, and mirrors the popup's progress and
// remaining time every frame: in the quiz itself, or in a small panel while the quiz is
// hidden. Main thread only.

#include <array>
#include <string>
#include <vector>

#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/text.h"

namespace app {

class OVCommonUIBar;
class UpgradePopup;

class QuizController : public platform::engine::Behaviour {
 public:
  enum class AnswerOption { A = 0, B = 1, C = 2 };
  enum class QuizState { Start = 0, Ingame = 1, End = 2 };
  static constexpr int kQuestions = 25;

  // The right answer of each question.
  const std::array<AnswerOption, kQuestions> answerKey;

  QuizState currentState = QuizState::Start;
  int currentQuestion = 0;
  int quizCharacter = 0;  // 0 the female character, 1 the male character
  int score = 0;          // right at the first try
  int failCount = 0;      // wrong tries on the current question
  bool quizInitialised = false;

  // ---- character animation ----
  int characterFPS = 12;
  bool characterIdle = true;
  int idleAnimationFrame = 0;
  double nextCharacterFrame = 0;  // engine seconds
  std::vector<std::string> femaleIdle, femaleWin, femaleLose, maleIdle, maleWin, maleLose;
  // [0] normal, [1] selected.
  std::array<std::string, 2> femaleButtonSprite, maleButtonSprite;

  // ---- objects set in the scene ----
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  Ref<platform::engine::GameObject> quizObject, popupObject, startPanel, mainPanel, endPanel;
  std::array<Ref<platform::ui::Button>, 3> answerButton;
  std::array<Ref<platform::ui::Button>, 2> characterButton;
  Ref<platform::ui::Button> continueButton;
  Ref<platform::ui::Image> quizBackground, characterObject;
  Ref<platform::ui::TextLabel> quizHeader, questionNumber, resultText, endQuizText, progressText;
  Ref<OVCommonUIBar> upgradeStatusBar;

  // ---- found by InitialiseQuiz ----
  Ref<OVCommonUIBar> popupStatusBar;
  Ref<platform::ui::TextLabel> popupText;
  Ref<platform::ui::Button> startQuizButton, restartButton;
  std::array<Ref<platform::ui::TextLabel>, 3> answerLabels;
  std::array<Ref<platform::ui::RectTransform>, 3> answerRects;
  Ref<UpgradePopup> upgradePopupMain;

  // ---- colours ----
  platform::ui::Color defaultColour, barColour, correctColour, incorrectColour;

  QuizController();

  // One-time set-up on the first call; every call then goes back to the character choice and
  // hides the quiz behind the small panel.
  void InitialiseQuiz();
  void RestartQuiz();
  void SelectCharacter(int character);
  void StartQuiz();
  void SetNextQuestion(int q);
  void CheckAnswer(int selectionID);
  void Continue();
  void EndQuiz();
  void ShowQuiz();
  // Once the quiz has ended and the update is complete: closes it for good (Exit). Otherwise
  // it hides the quiz behind the small panel.
  void HideQuiz();
  // Shows the update popup's main panel again and deactivates the quiz's own object.
  void Exit();
  void SetupColours();

  // The popup's values (no popup: nothing done, no estimate).
  float UpdateProgress() const;
  bool EstimateKnown() const;
  int RemainingMinutes() const;

 protected:
  void Update() override;

 private:
  platform::engine::Coroutine PlayOneShotAnimation(bool good);
  const std::vector<std::string>& IdleSet() const;
  void ShowCharacterSprite(const std::string& sprite);
  void LayoutLandscape();

  platform::engine::CoroutineHandle oneShot_;
};

}  // namespace app
