// The update popup and the quiz as object templates, with placeholder art: sprites are
// registered by name and size only, so the renderer draws its named placeholders until
// pictures of those names are put under resources/sprites/.

#include <functional>

#include "app/screens/quiz_controller.h"
#include "app/screens/upgrade_popup.h"
#include "app/shell/screen_messenger.h"
#include "platform/ui/sprite.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::engine::ObjectRef;
using platform::ui::Color;
using platform::ui::RectTransform;
using platform::ui::TextAlignment;
using platform::ui::TextLabel;
using platform::ui::Vector2;

const Color kInk = Color::FromBytes(0x04, 0x27, 0x51);
const Color kTrack = Color::FromBytes(0xD9, 0xDE, 0xE6);
// Shared by the code that registers the frames and the code that lists them for the quiz, so each
// listed name has a sprite.
constexpr int kCharacterFrames = 4;

// The border applies to all four sides. The rounded square is 128 wide with a border of 50, which
// leaves a middle strip of 28 to stretch when the sprite is drawn sliced.
void RegisterSprite(const std::string& name, Vector2 size, float border = 0) {
  if (platform::ui::Sprites::Exists(name)) return;  // pictures of the shell or the build win
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  s.borderLeft = s.borderRight = s.borderTop = s.borderBottom = border;
  platform::ui::Sprites::Register(s);
}

// Frame names count from 0, so "Female" and "Win" give Quiz_Female_Win_0 to Quiz_Female_Win_3.
// RegisterArt and BuildQuiz both go through here, which keeps the registered and the used names
// the same.
std::vector<std::string> CharacterSet(const std::string& who, const std::string& what) {
  std::vector<std::string> names;
  for (int i = 0; i < kCharacterFrames; ++i) names.push_back("Quiz_" + who + "_" + what + "_" + std::to_string(i));
  return names;
}

void RegisterArt() {
  RegisterSprite("roundedSquare_50r", {128, 128}, 50);
  for (const char* name : {"OV_UpdateConfirm", "OV_UpdateCancel"}) RegisterSprite(name, {260, 100});
  for (const char* name : {"Quiz_FemaleButton", "Quiz_FemaleButton_Selected", "Quiz_MaleButton",
                           "Quiz_MaleButton_Selected"})
    RegisterSprite(name, {300, 300});
  for (const char* name : {"Quiz_StartButton", "Quiz_RestartButton", "Quiz_ContinueButton", "Quiz_HideButton"})
    RegisterSprite(name, {200, 100});
  // Two characters with three moods of four frames each make 24 sprites.
  for (const char* who : {"Female", "Male"})
    for (const char* what : {"Idle", "Win", "Lose"})
      for (const std::string& name : CharacterSet(who, what)) RegisterSprite(name, {320, 320});
}

// Both anchors go to one point, so the element keeps its own size instead of stretching with its
// parent. The position is then the offset from that point to the pivot.
void Pin(RectTransform* r, Vector2 anchor, Vector2 pivot, Vector2 position) {
  r->anchorMin = r->anchorMax = anchor;
  r->pivot = pivot;
  r->anchoredPosition = position;
}

void At(GameObject* g, Vector2 position) { RectTransform::Of(g)->anchoredPosition = position; }

TextLabel* Label(const char* name, GameObject* parent, Vector2 size, float fontSize, Vector2 at,
                 Color color = kInk) {
  TextLabel* label = platform::ui::CreateText(name, parent, "", size, fontSize);
  label->alignment = TextAlignment::Center;
  label->color = color;
  // Labels do not take part in hit tests, so a tap on the text reaches the control beneath it.
  label->raycastTarget = false;
  At(label->gameObject(), at);
  return label;
}

// A button drawn by its sprite (or colour) alone: its child label is hidden.
platform::ui::Button* ArtButton(const char* name, GameObject* parent, const std::string& sprite, Vector2 size,
                                Vector2 at, std::function<void()> action) {
  platform::ui::Button* button = platform::ui::CreateButton(name, parent, "", size);
  // A target graphic that is not an image, or an empty sprite name, leaves the button as
  // CreateButton made it.
  if (auto* image = dynamic_cast<platform::ui::Image*>(button->TargetGraphic()))
    if (!sprite.empty()) image->SetSprite(std::string_view(sprite));
  if (GameObject* text = button->gameObject()->FindChild("Text")) text->SetActive(false);
  At(button->gameObject(), at);
  button->onClick.AddListener(std::move(action));
  return button;
}

// A fill bar: a track with the fill "Fill" growing from its left edge.
OVCommonUIBar* Bar(const char* name, GameObject* parent, Vector2 size, Vector2 at) {
  platform::ui::Image* track = platform::ui::CreateImage(name, parent, size);
  track->color = kTrack;
  track->raycastTarget = false;
  At(track->gameObject(), at);
  platform::ui::Image* fill = platform::ui::CreateImage("Fill", track->gameObject(), size);
  fill->color = Color::FromBytes(0x3F, 0xE7, 0x76);
  fill->raycastTarget = false;
  // Anchor and pivot both sit at the middle of the track's left edge, so a change of the fill's
  // width or horizontal scale moves only its right end.
  Pin(RectTransform::Of(fill->gameObject()), {0, 0.5f}, {0, 0.5f}, {0, 0});
  auto* bar = track->gameObject()->AddComponent<OVCommonUIBar>();
  bar->innerBar = fill;
  return bar;
}

GameObject* BuildPopup(GameObject* parent) {
  platform::ui::Image* dim = platform::ui::CreatePanel("FirmwareUpdatePopup", parent, Color(0, 0, 0, 0.55f));
  GameObject* root = dim->gameObject();
  auto* popup = root->AddComponent<UpgradePopup>();
  // The button actions hold this reference and not the raw pointer, and look the popup up again at
  // each tap. A tap that comes after the popup is gone does nothing.
  ObjectRef<UpgradePopup> ref(popup);

  platform::ui::Image* panel = platform::ui::CreateImage("MainPanel", root, {900, 700}, "roundedSquare_50r");
  panel->type = platform::ui::Image::Type::Sliced;
  GameObject* main = panel->gameObject();
  popup->mainPanel = main;
  popup->header = Label("Header", main, {800, 90}, 44, {0, 270});
  popup->header->fontStyle = platform::ui::FontStyle::Bold;
  popup->PopupText = Label("PopupText", main, {800, 380}, 32, {0, 20});
  popup->cancelButton = ArtButton("CancelButton", main, "OV_UpdateCancel", {260, 100}, {-180, -260}, [ref] {
    if (UpgradePopup* p = ref.Get()) p->CancelButtonAction();
  });
  popup->confirmButton = ArtButton("ConfirmButton", main, "OV_UpdateConfirm", {260, 100}, {180, -260}, [ref] {
    if (UpgradePopup* p = ref.Get()) p->ConfirmButtonAction();
  });
  // The buttons sit on the panel's lower edge.
  for (platform::ui::Button* b : {popup->cancelButton.Get(), popup->confirmButton.Get()}) {
    // Keeps each button's x of -180 or 180 and measures y from the panel's bottom instead of its
    // centre. On the 700 high panel, 110 above the lower edge is 240 below the centre.
    auto* r = RectTransform::Of(b->gameObject());
    Pin(r, {0.5f, 0}, {0.5f, 0.5f}, {r->anchoredPosition.x, 110});
  }
  // Hangs on the root and not on the main panel, because the in-progress state hides that panel
  // while the bar stays visible.
  popup->progressBar = Bar("ProgressBar", root, {800, 40}, {0, -560});
  // Runs last, because Setup reads the positions the buttons have by now, hides the bar and, in
  // the grown-up app, restyles the labels found under the popup.
  popup->Setup();
  return root;
}

GameObject* BuildQuiz(GameObject* parent) {
  GameObject* root = platform::ui::CreateUIObject("QuizGame", parent);
  RectTransform::Of(root)->Stretch();
  auto* quiz = root->AddComponent<QuizController>();
  ObjectRef<QuizController> ref(quiz);
  // Turns a QuizController method into a click action. The reference is checked at each tap, so an
  // action that outlives the quiz does nothing.
  auto call = [ref](void (QuizController::*op)()) {
    return [ref, op] {
      if (QuizController* q = ref.Get()) (q->*op)();
    };
  };
  quiz->characterFPS = 8;
  quiz->femaleIdle = CharacterSet("Female", "Idle");
  quiz->femaleWin = CharacterSet("Female", "Win");
  quiz->femaleLose = CharacterSet("Female", "Lose");
  quiz->maleIdle = CharacterSet("Male", "Idle");
  quiz->maleWin = CharacterSet("Male", "Win");
  quiz->maleLose = CharacterSet("Male", "Lose");
  // The plain picture comes first and the selected one second.
  quiz->femaleButtonSprite = {"Quiz_FemaleButton", "Quiz_FemaleButton_Selected"};
  quiz->maleButtonSprite = {"Quiz_MaleButton", "Quiz_MaleButton_Selected"};

  // The quiz itself.
  platform::ui::Image* background = platform::ui::CreatePanel("Quiz", root);
  GameObject* q = background->gameObject();
  quiz->quizObject = q;
  quiz->quizBackground = background;
  quiz->quizHeader = Label("Header", q, {1000, 200}, 40, {0, 700});
  quiz->questionNumber = Label("QuestionNumber", q, {200, 80}, 48, {-420, 840});
  // Takes the first idle frame from the list filled above, so the character lists must be assigned
  // before this line; front() on an empty list is undefined.
  platform::ui::Image* character = platform::ui::CreateImage("Character", q, {320, 320}, quiz->femaleIdle.front());
  character->raycastTarget = false;
  At(character->gameObject(), {0, 380});
  quiz->characterObject = character;
  quiz->resultText = Label("ResultText", q, {960, 160}, 30, {0, 120});
  ArtButton("HideButton", q, "Quiz_HideButton", {200, 100}, {400, 880}, call(&QuizController::HideQuiz));

  // The start, main and end panels are separate full-size children of the quiz, so a stage can be
  // switched through one object. The header, character and progress parts hang on the quiz itself
  // and are not affected by that.
  GameObject* start = platform::ui::CreateUIObject("StartPanel", q);
  RectTransform::Of(start)->Stretch();
  quiz->startPanel = start;
  // Index 0 is the female character on the left and 1 the male one on the right. The same index
  // picks the slot in characterButton and goes to SelectCharacter, so the order must match in all
  // three places.
  for (int i = 0; i < 2; ++i) {
    quiz->characterButton[static_cast<std::size_t>(i)] = ArtButton(
        i == 0 ? "FemaleButton" : "MaleButton", start, i == 0 ? "Quiz_FemaleButton" : "Quiz_MaleButton",
        {300, 300}, {i == 0 ? -220.0f : 220.0f, 0}, [ref, i] {
          if (QuizController* c = ref.Get()) c->SelectCharacter(i);
        });
  }
  ArtButton("StartButton", start, "Quiz_StartButton", {400, 120}, {0, -400}, call(&QuizController::StartQuiz));

  GameObject* main = platform::ui::CreateUIObject("MainPanel", q);
  RectTransform::Of(main)->Stretch();
  quiz->mainPanel = main;
  for (int i = 0; i < 3; ++i) {
    // Adds one letter of "ABC" to the name, giving AnswerA, AnswerB and AnswerC. CreateButton is
    // used directly because ArtButton would hide the child label that has to show the answer.
    platform::ui::Button* answer = platform::ui::CreateButton(std::string("Answer") + "ABC"[i], main, "", {960, 150});
    // The centres lie at -120, -295 and -470. With a height of 150 and a step of 175, a gap of 25
    // remains between neighbours.
    At(answer->gameObject(), {0, -120.0f - 175.0f * static_cast<float>(i)});
    if (auto* label = answer->gameObject()->GetComponentInChildren<TextLabel>(true)) {
      label->fontSize = 30;
      label->alignment = TextAlignment::Left;
    }
    // The index is captured by value, so each button reports its own answer and not the loop's
    // last number.
    answer->onClick.AddListener([ref, i] {
      if (QuizController* c = ref.Get()) c->CheckAnswer(i);
    });
    quiz->answerButton[static_cast<std::size_t>(i)] = answer;
  }
  platform::ui::Button* next =
      ArtButton("ContinueButton", main, "Quiz_ContinueButton", {200, 100}, {0, 0}, call(&QuizController::Continue));
  // Starts hidden, so there is nothing to continue from until the button is switched on.
  next->gameObject()->SetActive(false);
  quiz->continueButton = next;

  GameObject* end = platform::ui::CreateUIObject("EndPanel", q);
  RectTransform::Of(end)->Stretch();
  quiz->endPanel = end;
  quiz->endQuizText = Label("EndText", end, {960, 300}, 36, {0, -150});
  ArtButton("RestartButton", end, "Quiz_RestartButton", {400, 120}, {0, -450}, call(&QuizController::RestartQuiz));

  quiz->progressText = Label("ProgressText", q, {960, 60}, 28, {0, 0});
  // Replaces the centred placing from Label: the text's lower edge now sits 260 above the bottom
  // of the screen area, whatever its height.
  Pin(RectTransform::Of(quiz->progressText->gameObject()), {0.5f, 0}, {0.5f, 0}, {0, 260});
  quiz->upgradeStatusBar = Bar("UpgradeStatusBar", q, {800, 30}, {0, 0});

  // The small panel while the quiz is hidden: a tap opens the quiz.
  platform::ui::Button* small = ArtButton("SmallPanel", root, "roundedSquare_50r", {900, 380}, {0, 0},
                                          call(&QuizController::ShowQuiz));
  // Drawn sliced, so the rounded corners keep their shape when the 128 by 128 sprite covers 900 by
  // 380.
  if (auto* image = dynamic_cast<platform::ui::Image*>(small->TargetGraphic()))
    image->type = platform::ui::Image::Type::Sliced;
  // Hangs from the top, with the panel's upper edge 180 below that of the quiz root.
  Pin(RectTransform::Of(small->gameObject()), {0.5f, 1}, {0.5f, 1}, {0, -180});
  quiz->popupObject = small->gameObject();
  // This text and the bar below are not stored in any controller field here, so their object names
  // are part of the template and should not be changed lightly.
  Label("InnerText", small->gameObject(), {820, 240}, 32, {0, 40});
  Bar("StatusBar", small->gameObject(), {760, 30}, {0, -130});
  // The template starts with the full quiz on and the small panel off; the two are alternatives
  // and should not be visible together.
  small->gameObject()->SetActive(false);
  return root;
}

}  // namespace

void RegisterUpdatePopupTemplates() {
  // The art goes in first, so the sprite names are known before either builder can run.
  RegisterArt();
  platform::ui::Templates::Register(UpgradePopup::TemplatePath, BuildPopup);
  platform::ui::Templates::Register(UpgradePopup::QuizTemplatePath, BuildQuiz);
}

}  // namespace app
