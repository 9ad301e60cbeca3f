/*
 * Runs a multiple-choice quiz to play while an update is in progress, and mirrors that update's
 * state from the UpgradePopup on the parent object. InitialiseQuiz binds the parts and must come
 * first; a round then goes from StartQuiz through SetNextQuestion, CheckAnswer and Continue to
 * EndQuiz, with currentState marking the stage. Either the quiz or a small panel is shown, and
 * switching between them leaves the round as it was. Update refreshes progress and the idle
 * animation, which yields to the win and lose animations through the shared characterIdle flag.
 */
#include "app/screens/quiz_controller.h"

#include <algorithm>

#include "app/games/games_shell_seam.h"
#include "app/games/games_ui_seam.h"
#include "app/screens/upgrade_popup.h"
#include "app/shell/screen_messenger.h"
#include "platform/engine/engine.h"
#include "platform/ui/transform.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::ui::RectTransform;
using platform::ui::TextLabel;
using platform::ui::Vector2;
using A = QuizController::AnswerOption;

std::string L(const std::string& key) { return GamesShell().GetCommonLocalization(key, -1); }

// Ignores null, so callers can pass the result of a reference lookup unchecked; ObjectOf does the
// same for components.
void Show(GameObject* g, bool on) {
  if (g) g->SetActive(on);
}
GameObject* ObjectOf(const platform::engine::Component* c) { return c ? c->gameObject() : nullptr; }

// Drops one leading '#' before conversion: "#0092f8ff" is passed on as "0092f8ff".
platform::ui::Color Hex(std::string code) {
  if (!code.empty() && code.front() == '#') code.erase(0, 1);
  return gseam::HexToColor(code);
}

// Gives null for a missing button and also when its target graphic is not an Image, so callers
// test only once.
platform::ui::Image* ImageOf(platform::ui::Button* b) {
  return b ? dynamic_cast<platform::ui::Image*>(b->TargetGraphic()) : nullptr;
}

// The pivot moves to the top centre as well, so the position gives the element's top edge: {0,
// -40} leaves 40 between it and the parent's top.
void PinTopCentre(RectTransform* r, Vector2 position) {
  if (!r) return;
  r->anchorMin = r->anchorMax = r->pivot = {0.5f, 1};
  r->anchoredPosition = position;
}

// Leaves anchors and pivot alone, so the position counts from wherever the element is already
// anchored.
void MoveTo(const platform::engine::Component* c, Vector2 position) {
  if (auto* r = c ? RectTransform::Of(c->gameObject()) : nullptr) r->anchoredPosition = position;
}

double EngineSeconds() { return platform::engine::Time::GameTime(); }

}  // namespace

// Entry i is the right option for question i. CheckAnswer compares its integer value with the
// button index, so A, B and C must stay 0, 1 and 2. A new question needs an entry here, a matching
// kQuestions and its "_Quiz_Question_" texts.
QuizController::QuizController()
    : answerKey{A::B, A::A, A::C, A::C, A::B, A::A, A::C, A::B, A::B, A::A, A::B, A::A, A::C,
                A::C, A::A, A::B, A::A, A::B, A::B, A::C, A::C, A::A, A::C, A::B, A::A} {}

// ---- the popup's values ----

float QuizController::UpdateProgress() const {
  // Without a popup the update counts as not begun, so HideQuiz never takes its exit branch.
  UpgradePopup* popup = upgradePopupMain.Get();
  return popup ? popup->updateProgress : 0.0f;
}

bool QuizController::EstimateKnown() const {
  UpgradePopup* popup = upgradePopupMain.Get();
  // placeholderTime marks a remaining time that has not been estimated yet; check this before
  // showing RemainingMinutes, which would otherwise convert the placeholder.
  return popup && popup->remainingTime != UpgradePopup::placeholderTime;
}

int QuizController::RemainingMinutes() const {
  UpgradePopup* popup = upgradePopupMain.Get();
  return UpgradePopup::ShownMinutes(popup ? popup->remainingTime : UpgradePopup::placeholderTime);
}

// ---- set-up ----

void QuizController::SetupColours() {
  if (platform::ui::Image* bg = quizBackground.Get()) bg->color = platform::ui::Color::white();
  if (GameObject* small = popupObject.Get())
    if (auto* image = small->GetComponent<platform::ui::Image>()) image->color = platform::ui::Color::white();
  // These must be set before InitialiseQuiz colours the bars and before SetNextQuestion paints the
  // answer buttons.
  defaultColour = Hex("#0092f8ff");
  barColour = Hex("#3fe776ff");
  correctColour = Hex("#43da5fff");
  incorrectColour = Hex("#ff4f5bff");
}

// Can be called again: binding and layout happen once, while the restart and the hiding happen on
// each call.
void QuizController::InitialiseQuiz() {
  if (!quizInitialised) {
    quizInitialised = true;
    // 1. Colours, bars and the parts found by name.
    SetupColours();
    if (OVCommonUIBar* bar = upgradeStatusBar.Get()) {
      bar->gameObject()->SetActive(true);
      bar->Setup();
      bar->SetBarColor(barColour);
    }
    if (GameObject* small = popupObject.Get()) {
      popupStatusBar = small->GetComponentInChildren<OVCommonUIBar>(true);
      if (OVCommonUIBar* bar = popupStatusBar.Get()) {
        bar->Setup();
        bar->SetBarColor(correctColour);
      }
      if (GameObject* inner = small->FindChild("InnerText")) popupText = inner->GetComponent<TextLabel>();
    }
    if (TextLabel* t = popupText.Get()) t->SetText("");
    if (GameObject* start = startPanel.Get())
      if (GameObject* b = start->FindChild("StartButton")) startQuizButton = b->GetComponent<platform::ui::Button>();
    if (GameObject* end = endPanel.Get())
      if (GameObject* b = end->FindChild("RestartButton")) restartButton = b->GetComponent<platform::ui::Button>();
    for (std::size_t i = 0; i < answerButton.size(); ++i) {
      if (platform::ui::Button* b = answerButton[i].Get()) {
        answerLabels[i] = b->gameObject()->GetComponentInChildren<TextLabel>(true);
        answerRects[i] = RectTransform::Of(b->gameObject());
      }
    }
    // The quiz has to be a direct child of the popup's object by now, as the lookup is not
    // repeated.
    if (GameObject* parent = gameObject()->Parent()) upgradePopupMain = parent->GetComponent<UpgradePopup>();

    // 2. Layout.
    if (OVCommonUIBar* bar = upgradeStatusBar.Get()) {
      if (auto* r = RectTransform::Of(bar->gameObject())) {
        // Anchored to the bottom centre but hung by its top edge, so the bar's top sits 240 above
        // the parent's bottom.
        r->anchorMin = r->anchorMax = {0.5f, 0};
        r->pivot = {0.5f, 1};
        r->anchoredPosition = {0, 240};
      }
    }
    // Orientation is read on the first call only; a later rotation does not move anything.
    if (!GamesShell().isPortrait()) LayoutLandscape();
  }
  // Order matters: the restart sets the state to Start, so HideQuiz cannot exit even if the update
  // is complete, and it then swaps the quiz shown by the restart for the small panel.
  RestartQuiz();
  HideQuiz();
}

void QuizController::LayoutLandscape() {
  if (TextLabel* h = quizHeader.Get()) {
    auto* r = RectTransform::Of(h->gameObject());
    PinTopCentre(r, {0, -40});
    r->sizeDelta = {1000, 140};
  }
  MoveTo(characterObject.Get(), {-520, 80});
  MoveTo(resultText.Get(), {-520, -130});
  MoveTo(characterButton[0].Get(), {-450, 0});
  MoveTo(characterButton[1].Get(), {450, 0});
  MoveTo(startQuizButton.Get(), {0, 0});
  if (TextLabel* n = questionNumber.Get()) {
    PinTopCentre(RectTransform::Of(n->gameObject()), {-580, -40});
    n->alignment = platform::ui::TextAlignment::Top;
  }
  // Indexed by answer button, so it needs one position for each.
  const Vector2 answers[3] = {{310, 185}, {310, 5}, {310, -170}};
  for (std::size_t i = 0; i < answerButton.size(); ++i) MoveTo(answerButton[i].Get(), answers[i]);
  MoveTo(endQuizText.Get(), {400, 220});
  MoveTo(restartButton.Get(), {400, -250});
}

// ---- the rounds ----

void QuizController::RestartQuiz() {
  // Outside Ingame, CheckAnswer ignores taps; the score is kept until StartQuiz clears it.
  currentState = QuizState::Start;
  Show(quizObject.Get(), true);
  Show(popupObject.Get(), false);
  Show(startPanel.Get(), true);
  Show(mainPanel.Get(), false);
  Show(endPanel.Get(), false);
  Show(ObjectOf(resultText.Get()), false);
  Show(ObjectOf(characterObject.Get()), false);
  if (TextLabel* h = quizHeader.Get()) h->SetText(L("_Quiz_CharacterSelect"));
  idleAnimationFrame = 0;
  SelectCharacter(0);
}

// Character 0 uses the female sprites and 1 the male ones; other values change nothing. The chosen
// button takes sprite 1 of its pair and is disabled, leaving just the other one to tap.
void QuizController::SelectCharacter(int character) {
  if (character != 0 && character != 1) return;
  quizCharacter = character;
  for (int i = 0; i < 2; ++i) {
    platform::ui::Button* b = characterButton[static_cast<std::size_t>(i)].Get();
    if (!b) continue;
    const auto& sprites = i == 0 ? femaleButtonSprite : maleButtonSprite;
    const bool selected = i == character;
    if (platform::ui::Image* image = ImageOf(b)) image->SetSprite(std::string_view(sprites[selected ? 1 : 0]));
    b->SetInteractable(!selected);
  }
}

const std::vector<std::string>& QuizController::IdleSet() const { return quizCharacter == 0 ? femaleIdle : maleIdle; }

void QuizController::ShowCharacterSprite(const std::string& sprite) {
  if (platform::ui::Image* image = characterObject.Get()) image->SetSprite(std::string_view(sprite));
}

void QuizController::StartQuiz() {
  currentState = QuizState::Ingame;
  score = 0;
  Show(startPanel.Get(), false);
  Show(endPanel.Get(), false);
  Show(mainPanel.Get(), true);
  Show(ObjectOf(resultText.Get()), true);
  Show(ObjectOf(upgradeStatusBar.Get()), true);
  Show(ObjectOf(characterObject.Get()), true);
  idleAnimationFrame = 0;
  if (!IdleSet().empty()) ShowCharacterSprite(IdleSet().front());
  characterIdle = true;
  // The first idle frame is already showing, so the next is due one frame time later: 0.1 s at 10
  // frames per second. The lower bound of 1 prevents division by zero.
  nextCharacterFrame = EngineSeconds() + 1.0 / std::max(1, characterFPS);
  SetNextQuestion(0);
}

void QuizController::SetNextQuestion(int q) {
  currentQuestion = q;
  if (TextLabel* r = resultText.Get()) r->SetText("");
  if (platform::ui::Button* c = continueButton.Get()) {
    c->gameObject()->SetActive(false);
    // CheckAnswer moves this button onto the chosen answer, so it is brought back before the next
    // question.
    if (GameObject* panel = mainPanel.Get()) c->gameObject()->SetParent(panel);
  }
  // Shown from 1 but counted from 0: question 0 reads "1.".
  if (TextLabel* n = questionNumber.Get()) n->SetText(std::to_string(q + 1) + ".");
  const std::string question = "_Quiz_Question_" + std::to_string(q);
  if (TextLabel* h = quizHeader.Get()) h->SetText(L(question));
  static const char* const kLetters[3] = {"A", "B", "C"};
  for (std::size_t i = 0; i < answerButton.size(); ++i) {
    if (TextLabel* label = answerLabels[i].Get()) {
      // For question 3 and button 1 this looks up "_Quiz_Question_3_AnswerOption_1" and puts "B) "
      // before it.
      label->SetText(std::string(kLetters[i]) + ") " + L(question + "_AnswerOption_" + std::to_string(i)));
      label->color = platform::ui::Color::white();
    }
    if (platform::ui::Button* b = answerButton[i].Get()) {
      if (platform::ui::Image* image = ImageOf(b)) image->color = defaultColour;
      b->SetInteractable(true);
    }
  }
  failCount = 0;
}

void QuizController::CheckAnswer(int selectionID) {
  if (currentState != QuizState::Ingame || selectionID < 0 || selectionID > 2) return;
  if (currentQuestion < 0 || currentQuestion >= kQuestions) return;
  platform::ui::Button* chosen = answerButton[static_cast<std::size_t>(selectionID)].Get();
  // A wrong choice turns red and leaves all the buttons usable, so the player keeps trying until
  // the right one is found.
  if (static_cast<int>(answerKey[static_cast<std::size_t>(currentQuestion)]) != selectionID) {
    // Two one-shots running together would both write the character's sprite, so the old one is
    // stopped first.
    if (oneShot_.IsRunning()) StopCoroutine(oneShot_);
    oneShot_ = StartCoroutine(PlayOneShotAnimation(false));
    ++failCount;
    if (platform::ui::Image* image = ImageOf(chosen)) image->color = incorrectColour;
    if (TextLabel* r = resultText.Get()) r->SetText(L("_Quiz_IncorrectAnswer"));
    return;
  }
  if (oneShot_.IsRunning()) StopCoroutine(oneShot_);
  oneShot_ = StartCoroutine(PlayOneShotAnimation(true));
  if (TextLabel* r = resultText.Get())
    r->SetText(L("_Quiz_CorrectAnswer") + " " + L("_Quiz_Question_" + std::to_string(currentQuestion) + "_Explanation"));
  // Clears any red left by earlier tries and blocks further taps, so a question cannot score
  // twice. The chosen button is painted green only afterwards, or this loop would undo it.
  for (auto& ref : answerButton) {
    if (platform::ui::Button* b = ref.Get()) {
      b->SetInteractable(false);
      if (platform::ui::Image* image = ImageOf(b)) image->color = defaultColour;
    }
  }
  if (platform::ui::Image* image = ImageOf(chosen)) image->color = correctColour;
  if (platform::ui::Button* c = continueButton.Get(); c && chosen) {
    c->gameObject()->SetParent(chosen->gameObject());
    if (auto* r = RectTransform::Of(c->gameObject())) r->anchoredPosition = {0, 0};
    c->gameObject()->SetActive(true);
  }
  // Only a first try scores: one wrong answer followed by the right one leaves failCount at 1 and
  // the score unchanged.
  if (failCount == 0) ++score;
}

void QuizController::Continue() {
  // With 25 entries in the key, continuing from question 24 gives 25 and ends the quiz.
  const int next = currentQuestion + 1;
  if (next >= static_cast<int>(answerKey.size()))
    EndQuiz();
  else
    SetNextQuestion(next);
}

void QuizController::EndQuiz() {
  currentState = QuizState::End;
  Show(startPanel.Get(), false);
  Show(mainPanel.Get(), false);
  Show(endPanel.Get(), true);
  if (TextLabel* h = quizHeader.Get()) h->SetText(L("_Quiz_Complete"));
  // Kept visible because Update writes the end panel's status line into it on each frame.
  Show(ObjectOf(resultText.Get()), true);
  if (TextLabel* e = endQuizText.Get())
    e->SetText(L("_Quiz_YouScored") + " " + std::to_string(score) + " " + L("_Quiz_OutOf") + " " +
               std::to_string(kQuestions) + ".\n" + L("_Quiz_Restart_Prompt"));
  if (oneShot_.IsRunning()) StopCoroutine(oneShot_);
  oneShot_ = StartCoroutine(PlayOneShotAnimation(true));
}

// ---- shown, hidden, closed ----

void QuizController::ShowQuiz() {
  Show(quizObject.Get(), true);
  Show(popupObject.Get(), false);
}

void QuizController::HideQuiz() {
  // Once the round is over and the update is complete there is nothing to come back to, so hiding
  // closes the quiz and shows the popup's main panel again.
  if (currentState == QuizState::End && UpdateProgress() >= 1) {
    Exit();
    return;
  }
  Show(quizObject.Get(), false);
  Show(popupObject.Get(), true);
}

void QuizController::Exit() {
  if (UpgradePopup* popup = upgradePopupMain.Get()) Show(popup->mainPanel.Get(), true);
  gameObject()->SetActive(false);
}

// ---- animation and the per-frame mirror ----

platform::engine::Coroutine QuizController::PlayOneShotAnimation(bool good) {
  // Keeps Update from drawing idle frames over this animation. If the coroutine is stopped midway
  // the flag stays false, until a following one-shot finishes or StartQuiz sets it.
  characterIdle = false;
  // A copy held by the coroutine, so the list being walked stays the same across the waits.
  const std::vector<std::string> frames = quizCharacter == 0 ? (good ? femaleWin : femaleLose)
                                                             : (good ? maleWin : maleLose);
  const float frameTime = 1.0f / static_cast<float>(std::max(1, characterFPS));
  for (const std::string& sprite : frames) {
    ShowCharacterSprite(sprite);
    co_await platform::engine::WaitForSeconds(frameTime);
  }
  characterIdle = true;
}

void QuizController::Update() {
  const float progress = UpdateProgress();
  const std::string remaining = L("_Text_MenuMessage_FirmwareUpdate_RemainingTime");
  // 1. The small panel.
  if (GameObject* small = popupObject.Get(); small && small->ActiveInHierarchy()) {
    OVCommonUIBar* bar = popupStatusBar.Get();
    if (progress < 1) {
      // Before the first estimate the panel says the update is starting, as the quiz and
      // the popup do, instead of the minutes of the placeholder.
      const std::string when = EstimateKnown() ? std::to_string(RemainingMinutes()) + " " + remaining
                                               : L("_Text_MenuMessage_FirmwareUpdate_StartingUpdate");
      if (TextLabel* t = popupText.Get()) t->SetText(L("_Quiz_Update_Prompt") + "\n \n (" + when + ")");
      if (bar) {
        bar->gameObject()->SetActive(true);
        bar->SetBarValue(progress);
      }
    } else {
      if (TextLabel* t = popupText.Get()) t->SetText(L("_Quiz_Update_Complete") + "\n \n" + L("_Quiz_Quit_Prompt"));
      if (bar) bar->gameObject()->SetActive(false);
    }
  }
  // 2. The quiz itself.
  if (GameObject* quiz = quizObject.Get(); quiz && quiz->ActiveInHierarchy()) {
    OVCommonUIBar* bar = upgradeStatusBar.Get();
    if (TextLabel* t = progressText.Get()) {
      // Here a missing estimate is tested before progress, whereas the small panel looks at
      // progress first.
      if (!EstimateKnown())
        t->SetText(L("_Text_MenuMessage_FirmwareUpdate_StartingUpdate"));
      else if (progress < 1)
        t->SetText(L("_Quiz_UpdateProgress_Prefix") + " - " + std::to_string(RemainingMinutes()) + " " + remaining);
      else
        t->SetText("");
    }
    if (bar) {
      bar->SetBarValue(progress);
      // Update does not switch this bar on again; StartQuiz does, and the next pass hides it if
      // the update is still complete.
      if (progress >= 1) bar->gameObject()->SetActive(false);
    }
    platform::ui::Image* character = characterObject.Get();
    const auto& idle = IdleSet();
    if (character && character->gameObject()->ActiveInHierarchy() && characterIdle && !idle.empty()) {
      const double now = EngineSeconds();
      if (now > nextCharacterFrame) {
        // Wraps round, so with 4 frames 3 is followed by 0; the modulo also keeps the index in
        // range when the other character's set has a different length.
        idleAnimationFrame = (idleAnimationFrame + 1) % static_cast<int>(idle.size());
        ShowCharacterSprite(idle[static_cast<std::size_t>(idleAnimationFrame)]);
        // Counted from now rather than from the missed deadline, so a long pause advances one
        // frame instead of racing to catch up.
        nextCharacterFrame = now + 1.0 / std::max(1, characterFPS);
      }
    }
  }
  // 3. The end panel's line.
  if (currentState == QuizState::End)
    if (TextLabel* r = resultText.Get()) r->SetText(L(progress < 1 ? "_Quiz_UpdatingMessage" : "_Quiz_Update_Complete"));
}

}  // namespace app
