// The update popup and its quiz driven on their own (no brush): the states and their texts
// and buttons, the progress text and the estimate on the manual clock, the stall time-out,
// the grown-up restyle, and the quiz played through as a child would.

#include <gtest/gtest.h>

#include <set>

#include "app/games/chronos.h"
#include "app/games/games_ui_seam.h"
#include "app/screens/ov_menu_buttons.h"
#include "app/screens/quiz_controller.h"
#include "app/screens/upgrade_popup.h"
#include "app/shell/screen_messenger.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"
#include "screens_fixture.h"

namespace screenstest {
namespace {

using app::QuizController;
using app::UpgradePopup;
using State = UpgradePopup::PopupState;

// Chronos and the template registry are global, so both are put back around each test. A target
// time left behind would move the stall limit of the next test.
class PopupTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    app::Chronos::Reset();
    // MakePopup instantiates the popup by its template path, so the templates must be registered
    // first.
    app::RegisterUpdatePopupTemplates();
  }
  void TearDown() override {
    platform::ui::Templates::Clear();
    app::Chronos::Reset();
    ScreensTest::TearDown();
  }

  // Must be called before Body() or Quiz(), which read the popup stored here. The running app has
  // to be set earlier still, because the grown-up restyle is done while the popup is being made.
  // The frame lets the popup finish setting itself up.
  UpgradePopup* MakePopup() {
    canvas = platform::ui::CreateCanvas("Canvas");
    GameObject* g = platform::ui::Instantiate(UpgradePopup::TemplatePath, canvas->gameObject());
    popup = g->GetComponent<UpgradePopup>();
    Frame();
    return popup;
  }

  bool Shown(const platform::engine::Component* c) { return c && c->gameObject()->ActiveInHierarchy(); }
  std::string Body() { return popup->PopupText->GetText(); }
  // The tests read this after the popup has entered INPROGRESS, the state that brings up the quiz.
  QuizController* Quiz() { return popup->quizGame.Get(); }
  std::string SmallPanelText() { return Quiz()->popupText->GetText(); }

  platform::ui::Canvas* canvas = nullptr;
  UpgradePopup* popup = nullptr;
};

TEST_F(PopupTest, ButtonsByType) {
  MakePopup();
  auto* confirm = popup->confirmButton.Get();
  auto* cancel = popup->cancelButton.Get();
  const auto pos = [](platform::ui::Button* b) { return platform::ui::RectTransform::Of(b->gameObject())->LocalPosition(); };
  // A lone button sits in the middle at the height of the pair, so just its x differs from the
  // left and right places.
  EXPECT_EQ(popup->singleButton.x, 0);
  EXPECT_EQ(popup->singleButton.y, popup->rightButton.y);
  EXPECT_LT(popup->leftButton.x, popup->rightButton.x);

  struct Case {
    int type;
    bool cancelShown, confirmShown;
  };
  // Type 0 shows cancel, 1 confirm, 2 both and -1 neither. Type 2 comes after the single ones on
  // purpose of the check: both buttons have been moved to the middle by then and must return to
  // their sides.
  for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}, Case{-1, false, false}}) {
    popup->SetButtons(c.type);
    EXPECT_EQ(cancel->gameObject()->ActiveSelf(), c.cancelShown) << c.type;
    EXPECT_EQ(confirm->gameObject()->ActiveSelf(), c.confirmShown) << c.type;
    if (c.type == 0) {
      EXPECT_EQ(pos(cancel).x, popup->singleButton.x);
    }
    if (c.type == 1) {
      EXPECT_EQ(pos(confirm).x, popup->singleButton.x);
    }
    if (c.type == 2) {
      EXPECT_EQ(pos(cancel).x, popup->leftButton.x);
      EXPECT_EQ(pos(confirm).x, popup->rightButton.x);
    }
  }
  // The loop ended with both buttons hidden. Showing them first makes it visible if the unknown
  // type 7 hid or moved to another set.
  popup->SetButtons(2);
  popup->SetButtons(7);  // other values change nothing
  EXPECT_TRUE(cancel->gameObject()->ActiveSelf());
  EXPECT_TRUE(confirm->gameObject()->ActiveSelf());
}

TEST_F(PopupTest, EachStateShowsItsTextsAndButtonsOnce) {
  MakePopup();
  struct Case {
    State state;
    std::string body;
    bool cancel, confirm;
  };
  const std::string s = UpgradePopup::Separator;
  const std::vector<Case> cases = {
      {State::LOWBATTERY,
       "_Text_MenuMessage_FirmwareUpdate_LowBattery_1" + s + "_Text_MenuMessage_FirmwareUpdate_LowBattery_2", false,
       true},
      {State::UPGRADEAVAILABLE,
       "_Text_MenuMessage_FirmwareUpdate_Available_1" + s + "_Text_MenuMessage_FirmwareUpdate_Available_2", true, true},
      {State::RETRY, "_Text_MenuMessage_FirmwareUpdate_Retry", false, true},
      {State::FAILED, "_Text_MenuMessage_FirmwareUpdate_Failed_1" + s + "_Text_MenuMessage_FirmwareUpdate_Failed_2",
       false, true},
      {State::COMPLETE, "_Text_MenuMessage_FirmwareUpdate_Complete", false, true},
  };
  for (const Case& c : cases) {
    popup->SetPopupState(c.state);
    EXPECT_EQ(popup->currentState, c.state);
    EXPECT_EQ(Body(), c.body);
    EXPECT_EQ(popup->header->GetText(), "_Text_MenuMessage_FirmwareUpdate_Header");
    EXPECT_EQ(popup->cancelButton->gameObject()->ActiveSelf(), c.cancel) << c.body;
    EXPECT_EQ(popup->confirmButton->gameObject()->ActiveSelf(), c.confirm) << c.body;
    EXPECT_TRUE(popup->mainPanel->ActiveSelf());
    EXPECT_FALSE(popup->progressBar->gameObject()->ActiveSelf());
    // Asking again for the state it shows changes nothing.
    popup->PopupText->SetText("kept");
    // The marker text shows whether the state was entered again: a second entry would write the
    // state's own text over "kept". This call also goes through the form that takes a plain
    // number.
    popup->SetPopupState(static_cast<int>(c.state));
    EXPECT_EQ(Body(), "kept");
  }
  // NONE has no text of its own, so the last body stays.
  popup->SetPopupState(State::NONE);
  EXPECT_EQ(Body(), "kept");
  popup->SetPopupState(99);  // not a state
  EXPECT_EQ(popup->currentState, State::NONE);
}

TEST_F(PopupTest, ProgressTextStartsThenShowsTheMinutesOfTheEstimate) {
  MakePopup();
  // Set by hand to show that entering INPROGRESS clears the failure of an earlier update.
  popup->failed = true;
  popup->SetPopupState(State::INPROGRESS);
  EXPECT_FALSE(popup->failed);
  EXPECT_EQ(popup->updateProgress, 0);
  // The main panel gives way to the quiz and the progress bar, and both of its buttons go with it.
  EXPECT_FALSE(popup->mainPanel->ActiveSelf());
  EXPECT_FALSE(popup->confirmButton->gameObject()->ActiveSelf());
  EXPECT_FALSE(popup->cancelButton->gameObject()->ActiveSelf());
  EXPECT_TRUE(popup->progressBar->gameObject()->ActiveSelf());
  ASSERT_NE(Quiz(), nullptr);
  EXPECT_EQ(Quiz()->gameObject()->Parent(), popup->gameObject());
  // The quiz waits behind its small panel.
  EXPECT_FALSE(Quiz()->quizObject->ActiveSelf());
  EXPECT_TRUE(Quiz()->popupObject->ActiveSelf());

  const std::string s = UpgradePopup::Separator;
  const std::string head = "_Text_MenuMessage_FirmwareUpdate_InProgress_1" + s +
                           "_Text_MenuMessage_FirmwareUpdate_InProgress_2" + s;
  // The progress text is written during a frame and not by SetPopupState, so it can be read from
  // here on.
  Frame();
  EXPECT_EQ(Body(), head + "_Text_MenuMessage_FirmwareUpdate_StartingUpdate");
  EXPECT_EQ(SmallPanelText(), "_Quiz_Update_Prompt\n \n (_Text_MenuMessage_FirmwareUpdate_StartingUpdate)");
  Frames(290);  // 30 s without a step would fail: a step just before
  // The estimate scales the time used so far by what is left: about 29 s for the first half gives
  // about 29 s for the second, within the tolerance of 1 s around 30.
  popup->updateProgress = 0.5f;
  Frames(2);
  // Half done in 30 s: about 30 s left, shown as its minutes part plus one.
  EXPECT_NEAR(popup->remainingTime.count(), 30.0, 1.0);
  EXPECT_EQ(Body(), head + "1 _Text_MenuMessage_FirmwareUpdate_RemainingTime");
  EXPECT_EQ(SmallPanelText(), "_Quiz_Update_Prompt\n \n (1 _Text_MenuMessage_FirmwareUpdate_RemainingTime)");
  // The fill is set through the bar's width, although the full length it is scaled from is called
  // maxHeight. Half the progress gives half that length.
  EXPECT_FLOAT_EQ(popup->progressBar->innerBar->GetRectTransform()->sizeDelta.x, popup->progressBar->maxHeight * 0.5f);
  EXPECT_FALSE(popup->failed);

  popup->updateProgress = 1;
  Frames(2);
  EXPECT_EQ(popup->remainingTime.count(), 0);
  // 400 frames are 40 s, longer than the 30 s without progress that would fail a running update.
  Frames(400);  // the estimate has ended: no stall any more
  EXPECT_FALSE(popup->failed);
}

TEST(PopupMinutes, MinutesPartPlusOne) {
  using D = UpgradePopup::Duration;
  EXPECT_EQ(UpgradePopup::ShownMinutes(D(30)), 1);
  // Even with no time left the text says 1 minute, so the popup does not show 0.
  EXPECT_EQ(UpgradePopup::ShownMinutes(D(0)), 1);
  // 150 s is 2 minutes and 30 seconds: the minutes part is 2 and one is added.
  EXPECT_EQ(UpgradePopup::ShownMinutes(D(150)), 3);
  // 3720 s is 1 hour and 2 minutes. The hour is dropped, so 2 + 1 = 3 is shown and not 63.
  EXPECT_EQ(UpgradePopup::ShownMinutes(D(3600 + 120)), 3);  // the minutes wrap above an hour
  EXPECT_EQ(UpgradePopup::placeholderTime.count(), 99 * 3600 + 99 * 60 + 99);
}

// stallSeconds is a quarter of targetSeconds: 120 / 4 = 30 and 180 / 4 = 45.
struct StallCase {
  int targetSeconds;
  double stallSeconds;
};
class PopupStall : public PopupTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(PopupStall, NoProgressForAQuarterOfTheTargetTimeFails) {
  // The target time is set before the popup exists, so the stall limit is in place when the update
  // starts.
  app::Chronos::SetPlayTime(GetParam().targetSeconds);
  MakePopup();
  popup->SetPopupState(State::INPROGRESS);
  // A frame is 0.1 s. For 30 s this runs 298 frames, or 29.8 s, just short of the limit, and the
  // three frames after it reach 30.1 s.
  Frames(static_cast<int>(GetParam().stallSeconds * 10) - 2);
  EXPECT_FALSE(popup->failed);
  Frames(3);
  EXPECT_TRUE(popup->failed);
  // A failure also ends the estimate, so no old remaining time is left behind.
  EXPECT_EQ(popup->remainingTime.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(TargetTimes, PopupStall, ::testing::Values(StallCase{120, 30}, StallCase{180, 45}));

TEST_F(PopupTest, ExitEndsTheEstimate) {
  MakePopup();
  popup->SetPopupState(State::INPROGRESS);
  Frames(5);
  popup->Exit();
  EXPECT_FALSE(popup->gameObject()->ActiveSelf());
  EXPECT_FALSE(Quiz()->gameObject()->ActiveSelf());
  // 40 s would be past the stall limit. The flag stays false because Exit has ended the estimate
  // that watches for it.
  Frames(400);
  EXPECT_FALSE(popup->failed);
}

TEST_F(PopupTest, CompleteShowsTheMainPanelUnlessTheChildIsPlaying) {
  MakePopup();
  // The quiz never opened: the panel with its button comes back.
  popup->SetPopupState(State::INPROGRESS);
  Frame();
  popup->SetPopupState(State::COMPLETE);
  EXPECT_TRUE(popup->mainPanel->ActiveSelf());
  EXPECT_TRUE(popup->confirmButton->gameObject()->ActiveSelf());
  EXPECT_FALSE(popup->progressBar->gameObject()->ActiveSelf());

  // The child is answering questions: the small panel tells the update is done, the main
  // panel waits until the quiz ends and is closed.
  popup->SetPopupState(State::INPROGRESS);
  Quiz()->ShowQuiz();
  // StartQuiz is what makes the difference from the first half of the test: the quiz is now in its
  // questions, so COMPLETE must not cover it with the main panel.
  Quiz()->StartQuiz();
  Frame();
  popup->SetPopupState(State::COMPLETE);
  EXPECT_FALSE(popup->mainPanel->ActiveSelf());
  // Checked through the hierarchy because the small panel is a child of the quiz, which must be
  // active too for the panel to be seen.
  EXPECT_TRUE(Quiz()->popupObject->ActiveInHierarchy());
  Frame();
  EXPECT_EQ(SmallPanelText(), "_Quiz_Update_Complete\n \n_Quiz_Quit_Prompt");
  EXPECT_FALSE(Quiz()->popupStatusBar->gameObject()->ActiveSelf());
  // Leaves the small panel and goes back to the questions, which carry on although the update is
  // complete.
  Quiz()->ShowQuiz();
  // The quiz has to reach its end before HideQuiz hands over to the main panel, so all questions
  // are answered from the key.
  for (int q = 0; q < QuizController::kQuestions; ++q) {
    Quiz()->CheckAnswer(static_cast<int>(Quiz()->answerKey[static_cast<std::size_t>(q)]));
    Quiz()->Continue();
  }
  Quiz()->HideQuiz();
  EXPECT_FALSE(Quiz()->gameObject()->ActiveSelf());
  EXPECT_TRUE(popup->mainPanel->ActiveSelf());
}

TEST_F(PopupTest, GrownUpRestyleWithCreatedLabels) {
  // Set before MakePopup, which applies the look of the running edition.
  shell->app = app::gseam::AppType::GROWNUPAPP;
  MakePopup();
  ASSERT_NE(popup->confirmLabel.Get(), nullptr);
  ASSERT_NE(popup->cancelLabel.Get(), nullptr);
  EXPECT_EQ(popup->confirmLabel->gameObject()->Name(), "Buttonlabel");
  EXPECT_EQ(popup->cancelLabel->gameObject()->Name(), "Buttonlabel");
  EXPECT_EQ(popup->confirmLabel->gameObject()->Parent(), popup->confirmButton->gameObject());
  EXPECT_EQ(popup->cancelLabel->gameObject()->Parent(), popup->cancelButton->gameObject());
  EXPECT_EQ(popup->confirmLabel->GetText(), "_GenericText_Confirm");
  EXPECT_EQ(popup->cancelLabel->GetText(), "_GenericText_Cancel");
  EXPECT_EQ(popup->confirmLabel->fontSize, 35);
  EXPECT_EQ(popup->confirmLabel->color, platform::ui::Color::white());
  EXPECT_EQ(popup->cancelLabel->color, app::gseam::CorporateColors::RebrandColours::darkBlue());
  auto* confirm = platform::ui::RectTransform::Of(popup->confirmButton->gameObject());
  auto* cancel = platform::ui::RectTransform::Of(popup->cancelButton->gameObject());
  EXPECT_EQ(confirm->sizeDelta, (platform::ui::Vector2{260, 100}));
  EXPECT_EQ(confirm->anchoredPosition, (platform::ui::Vector2{160, 100}));
  EXPECT_EQ(cancel->anchoredPosition, (platform::ui::Vector2{-160, 100}));
  // SetButtons moves the buttons to these stored places. They have to follow the restyle, or the
  // next call would put the buttons back where the other edition has them.
  EXPECT_EQ(popup->rightButton.x, confirm->LocalPosition().x);
  EXPECT_EQ(popup->leftButton.x, cancel->LocalPosition().x);
  auto* panel = popup->mainPanel->GetComponent<platform::ui::Image>();
  EXPECT_EQ(panel->GetSprite(), nullptr);
  auto* button = dynamic_cast<platform::ui::Image*>(popup->confirmButton->TargetGraphic());
  EXPECT_EQ(button->type, platform::ui::Image::Type::Sliced);
  EXPECT_EQ(button->SpriteName(), "roundedSquare_50r");
  // The header is hidden in the grown-up app.
  popup->SetPopupState(State::UPGRADEAVAILABLE);
  EXPECT_FALSE(popup->header->gameObject()->ActiveSelf());
}

// ---- the quiz ----

class QuizTest : public PopupTest {
 protected:
  // Leaves the quiz open at the character choice with the update running. Tests that want the
  // questions call StartQuiz next.
  QuizController* StartedQuiz() {
    MakePopup();
    popup->SetPopupState(State::INPROGRESS);
    QuizController* quiz = Quiz();
    quiz->ShowQuiz();
    return quiz;
  }
  // Depends on the current question, so it must be read before Continue moves on.
  static int Right(QuizController* q) { return static_cast<int>(q->answerKey[static_cast<std::size_t>(q->currentQuestion)]); }
  static platform::ui::Image* ImageOf(platform::ui::Button* b) { return dynamic_cast<platform::ui::Image*>(b->TargetGraphic()); }
};

TEST_F(QuizTest, AnswerKey) {
  // The key is there as soon as the object is constructed, without a scene. A, B and C stand for
  // the answer numbers 0, 1 and 2.
  QuizController quiz;
  std::string letters;
  for (auto a : quiz.answerKey) letters += "ABC"[static_cast<int>(a)];
  EXPECT_EQ(letters, "BACCBACBBABACCABABBCCACBA");
}

TEST_F(QuizTest, AWrongFirstTryDoesNotCount) {
  QuizController* quiz = StartedQuiz();
  EXPECT_EQ(quiz->currentState, QuizController::QuizState::Start);
  EXPECT_EQ(quiz->quizHeader->GetText(), "_Quiz_CharacterSelect");
  // The first character is chosen from the start, and the chosen one's button is locked. Picking
  // the other swaps the two.
  EXPECT_FALSE(quiz->characterButton[0]->Interactable());
  EXPECT_TRUE(quiz->characterButton[1]->Interactable());
  quiz->characterButton[1]->Click();
  EXPECT_EQ(quiz->quizCharacter, 1);
  EXPECT_TRUE(quiz->characterButton[0]->Interactable());
  EXPECT_EQ(ImageOf(quiz->characterButton[1].Get())->SpriteName(), "Quiz_MaleButton_Selected");
  quiz->startQuizButton->Click();
  EXPECT_EQ(quiz->currentState, QuizController::QuizState::Ingame);
  EXPECT_EQ(quiz->questionNumber->GetText(), "1.");
  EXPECT_EQ(quiz->quizHeader->GetText(), "_Quiz_Question_0");
  EXPECT_EQ(quiz->answerLabels[0]->GetText(), "A) _Quiz_Question_0_AnswerOption_0");
  EXPECT_EQ(quiz->answerLabels[2]->GetText(), "C) _Quiz_Question_0_AnswerOption_2");
  EXPECT_EQ(quiz->characterObject->SpriteName(), "Quiz_Male_Idle_0");

  for (int q = 0; q < QuizController::kQuestions; ++q) {
    EXPECT_EQ(quiz->questionNumber->GetText(), std::to_string(q + 1) + ".");
    // The key for index 7 is B, number 1, so the wrong answer tried is (1 + 1) % 3 = 2, C. The
    // remainder keeps the number within the three buttons for any right answer.
    if (q == 7) {
      // A wrong try: the button turns red and stays clickable, as do the others.
      const int wrong = (Right(quiz) + 1) % 3;
      ASSERT_TRUE(quiz->answerButton[static_cast<std::size_t>(wrong)]->Click());
      EXPECT_EQ(ImageOf(quiz->answerButton[static_cast<std::size_t>(wrong)].Get())->color, quiz->incorrectColour);
      EXPECT_EQ(quiz->resultText->GetText(), "_Quiz_IncorrectAnswer");
      EXPECT_EQ(quiz->failCount, 1);
      EXPECT_TRUE(quiz->answerButton[static_cast<std::size_t>(wrong)]->Click());
      // failCount counts wrong clicks, but a question can lose just one point. Two wrong clicks
      // here still leave a score of 24 out of 25.
      EXPECT_EQ(quiz->failCount, 2);
      EXPECT_FALSE(quiz->continueButton->gameObject()->ActiveSelf());
    }
    const int right = Right(quiz);
    ASSERT_TRUE(quiz->answerButton[static_cast<std::size_t>(right)]->Click());
    EXPECT_EQ(quiz->resultText->GetText(),
              "_Quiz_CorrectAnswer _Quiz_Question_" + std::to_string(q) + "_Explanation");
    // The right answer locks all three buttons, and the red of an earlier wrong try goes back to
    // the default colour.
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(quiz->answerButton[static_cast<std::size_t>(i)]->Interactable());
      EXPECT_EQ(ImageOf(quiz->answerButton[static_cast<std::size_t>(i)].Get())->color,
                i == right ? quiz->correctColour : quiz->defaultColour);
    }
    // One continue button serves all questions. It is moved under the right answer, so its place
    // tells the child which one that was.
    EXPECT_EQ(quiz->continueButton->gameObject()->Parent(), quiz->answerButton[static_cast<std::size_t>(right)]->gameObject());
    EXPECT_TRUE(quiz->continueButton->gameObject()->ActiveSelf());
    ASSERT_TRUE(quiz->continueButton->Click());
  }
  EXPECT_EQ(quiz->currentState, QuizController::QuizState::End);
  EXPECT_EQ(quiz->score, 24);
  EXPECT_EQ(quiz->quizHeader->GetText(), "_Quiz_Complete");
  EXPECT_EQ(quiz->endQuizText->GetText(), "_Quiz_YouScored 24 _Quiz_OutOf 25.\n_Quiz_Restart_Prompt");
  EXPECT_TRUE(quiz->endPanel->ActiveSelf());
  EXPECT_FALSE(quiz->mainPanel->ActiveSelf());
  // The message under the score follows the state of the update and is written during a frame.
  Frame();
  EXPECT_EQ(quiz->resultText->GetText(), "_Quiz_UpdatingMessage");

  // Restart goes back to the character choice.
  quiz->restartButton->Click();
  EXPECT_EQ(quiz->currentState, QuizController::QuizState::Start);
  EXPECT_TRUE(quiz->startPanel->ActiveSelf());
  EXPECT_FALSE(quiz->characterObject->gameObject()->ActiveSelf());
}

TEST_F(QuizTest, HidingTheFinishedQuizBeforeAndAfterTheUpdateCompleted) {
  QuizController* quiz = StartedQuiz();
  quiz->StartQuiz();
  for (int q = 0; q < QuizController::kQuestions; ++q) {
    // CheckAnswer and Continue are called directly here, which skips the buttons but takes the
    // quiz through the same questions.
    quiz->CheckAnswer(Right(quiz));
    quiz->Continue();
  }
  // Still updating: the small panel.
  quiz->HideQuiz();
  EXPECT_TRUE(quiz->gameObject()->ActiveSelf());
  EXPECT_FALSE(quiz->quizObject->ActiveSelf());
  EXPECT_TRUE(quiz->popupObject->ActiveSelf());
  EXPECT_FALSE(popup->mainPanel->ActiveSelf());
  // Complete: back to the update popup.
  quiz->ShowQuiz();
  popup->updateProgress = 1;
  // The progress set on the popup reaches the quiz through frames, so the quiz texts are read
  // after them.
  Frames(2);
  EXPECT_EQ(quiz->resultText->GetText(), "_Quiz_Update_Complete");
  EXPECT_EQ(quiz->progressText->GetText(), "");
  EXPECT_FALSE(quiz->upgradeStatusBar->gameObject()->ActiveSelf());
  quiz->HideQuiz();
  EXPECT_FALSE(quiz->gameObject()->ActiveSelf());
  EXPECT_TRUE(popup->mainPanel->ActiveSelf());

  // The next update starts at the character choice again, set up only once.
  popup->SetPopupState(State::FAILED);
  // The popup ignores a request for the state it is already in. FAILED in between makes this a new
  // start, which reuses the same quiz object and resets it.
  popup->SetPopupState(State::INPROGRESS);
  EXPECT_EQ(popup->quizGame.Get(), quiz);
  EXPECT_EQ(quiz->currentState, QuizController::QuizState::Start);
  EXPECT_TRUE(quiz->gameObject()->ActiveSelf());
  EXPECT_TRUE(quiz->popupObject->ActiveSelf());
}

TEST_F(QuizTest, ProgressMirrorAndIdleFramesWrap) {
  QuizController* quiz = StartedQuiz();
  quiz->StartQuiz();
  Frame();
  EXPECT_EQ(quiz->progressText->GetText(), "_Text_MenuMessage_FirmwareUpdate_StartingUpdate");
  popup->updateProgress = 0.25f;
  // 150 s has a minutes part of 2 and is shown as 3, by the same rule as in the popup.
  popup->remainingTime = UpgradePopup::Duration(150);
  Frame();
  EXPECT_EQ(quiz->progressText->GetText(), "_Quiz_UpdateProgress_Prefix - 3 _Text_MenuMessage_FirmwareUpdate_RemainingTime");
  EXPECT_FLOAT_EQ(quiz->upgradeStatusBar->innerBar->GetRectTransform()->sizeDelta.x, quiz->upgradeStatusBar->maxHeight * 0.25f);
  EXPECT_EQ(quiz->upgradeStatusBar->innerBar->color, quiz->barColour);

  // At 8 frames a second on frames of 0.05 s, the idle set of four goes round and starts again.
  quiz->characterFPS = 8;
  std::vector<std::string> seen;
  // 40 frames of 0.05 s are 2 s, which is 16 pictures at 8 a second, or four rounds of the idle
  // set.
  for (int i = 0; i < 40; ++i) {
    Frame(0.05);
    const std::string s = quiz->characterObject->SpriteName();
    // A picture lasts 0.125 s and so spans two or three frames. Repeats are left out, which leaves
    // one entry for each change.
    if (seen.empty() || seen.back() != s) seen.push_back(s);
  }
  // At least six entries are needed to see the set pass its fourth picture and begin again.
  ASSERT_GE(seen.size(), 6u);
  const auto index = [](const std::string& s) { return s.back() - '0'; };
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].substr(0, seen[i].size() - 1), "Quiz_Female_Idle_");
    // Picture 3 must be followed by picture 0, and no picture may be skipped.
    EXPECT_EQ(index(seen[i]), (index(seen[i - 1]) + 1) % 4) << i;
  }

  // A right answer plays the win frames once, then idles again.
  quiz->CheckAnswer(Right(quiz));
  EXPECT_FALSE(quiz->characterIdle);
  EXPECT_EQ(quiz->characterObject->SpriteName(), "Quiz_Female_Win_0");
  // 12 x 0.05 = 0.6 s, not quite five pictures at 8 a second, is long enough for the win pictures
  // to end.
  Frames(12, 0.05);
  EXPECT_TRUE(quiz->characterIdle);
}

TEST_F(QuizTest, LandscapeLayout) {
  // The layout is chosen by the running app, so it is set before the popup and its quiz are made.
  shell->app = app::gseam::AppType::CAROUSEL;
  QuizController* quiz = StartedQuiz();
  const auto at = [](const platform::engine::Component* c) { return platform::ui::RectTransform::Of(c->gameObject())->anchoredPosition; };
  EXPECT_EQ(at(quiz->answerButton[0].Get()), (platform::ui::Vector2{310, 185}));
  EXPECT_EQ(at(quiz->answerButton[1].Get()), (platform::ui::Vector2{310, 5}));
  EXPECT_EQ(at(quiz->answerButton[2].Get()), (platform::ui::Vector2{310, -170}));
  EXPECT_EQ(at(quiz->characterObject.Get()), (platform::ui::Vector2{-520, 80}));
  EXPECT_EQ(at(quiz->restartButton.Get()), (platform::ui::Vector2{400, -250}));
  EXPECT_EQ(at(quiz->questionNumber.Get()), (platform::ui::Vector2{-580, -40}));
  EXPECT_EQ(platform::ui::RectTransform::Of(quiz->quizHeader->gameObject())->sizeDelta, (platform::ui::Vector2{1000, 140}));
  auto* bar = platform::ui::RectTransform::Of(quiz->upgradeStatusBar->gameObject());
  EXPECT_EQ(bar->anchoredPosition, (platform::ui::Vector2{0, 240}));
  EXPECT_EQ(bar->pivot, (platform::ui::Vector2{0.5f, 1}));
}

// Every key the popup and the quiz look up has an English text in the room's list.
TEST_F(QuizTest, EveryKeyHasAnEnglishText) {
  for (auto edition : {app::gseam::AppType::VELLORA, app::gseam::AppType::GROWNUPAPP}) {
    shell->app = edition;
    QuizController* quiz = StartedQuiz();
    // Goes through all state numbers up to NONE so that the texts of each are looked up.
    for (int state = 0; state <= static_cast<int>(State::NONE); ++state) popup->SetPopupState(state);
    popup->SetPopupState(State::INPROGRESS);
    quiz->ShowQuiz();
    quiz->StartQuiz();
    Frame();
    popup->updateProgress = 0.5f;
    // Without progress and a remaining time the quiz would stay at its starting text, and the key
    // for the minutes would not be looked up.
    popup->remainingTime = UpgradePopup::Duration(40);
    Frame();
    for (int q = 0; q < QuizController::kQuestions; ++q) {
      // The wrong try comes first because the right answer locks the question. Together they look
      // up the texts for a wrong answer, a right answer and the explanation.
      quiz->CheckAnswer((Right(quiz) + 1) % 3);
      quiz->CheckAnswer(Right(quiz));
      quiz->Continue();
    }
    Frame();
    quiz->HideQuiz();
    Frame();
    // Set after the quiz was hidden during the update, so the small panel is seen both while
    // updating and when complete.
    popup->updateProgress = 1;
    Frame();
    // Takes the popup and quiz down with the canvas. The frame finishes this before the next
    // edition makes its own, and the stored pointers must not be used until then.
    Destroy(canvas->gameObject());
    Frame();
  }
  std::set<std::string> listed;
  for (const auto& [key, text] : app::ScreenTextsEnglish()) listed.insert(key);
  for (const std::string& key : shell->keys) EXPECT_TRUE(listed.count(key)) << "no English text: " << key;
  // Guards against passing because few keys were collected. The questions alone give 25 x 5 = 125:
  // the question, three answers and the explanation.
  EXPECT_GT(shell->keys.size(), 150u);
}

}  // namespace
}  // namespace screenstest
