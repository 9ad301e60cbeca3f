// Tutorials: the paged tutorial with its step line, and the laser game's animated tutorial
// (figures by direction word, lasers, banners, skip buttons, fades, resolution classes).

#include "app/shell/tutorials.h"

#include <gtest/gtest.h>

#include "app/shell/game_language.h"
#include "platform/ui/ui_factory.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using platform::engine::GameObject;
using platform::engine::ObjectRef;
using platform::ui::Image;
using Tutorial = app::TutorialControllerScript;

// Has no behaviour of its own. It is only a component on which Receiver can register a message
// handler.
class Recorder : public platform::engine::Behaviour {};

// ---- the paged tutorial ----

class TutorialPagesTest : public ShellEnv {
 protected:
  // The text table and language setting are in place before GAMELANGUAGE is created, and the
  // manager is wired while its object is off. Switching the object on at the end is what opens the
  // first page, when all pages and labels are there.
  void SetUp() override {
    ShellEnv::SetUp();
    // Only pages 0 and 2 have a title in the table. The others are left out so that a test can see
    // the key shown in place of a text.
    testing_support::WriteFile(dir.path() / "res" / "LocalizationDataFile.csv",
                               "key,en\n_TUTORIALBNEW21,Step \n_TUTORIALBNEW22,of\n_T0,First\n_T2,Third\n"
                               "_BODY,Brush every side\n");
    platform::engine::Resources::SetRoot(dir.path() / "res");
    PlayerPrefs::SetInt("LanguageSetting", 1);  // English
    GameObject::Create("Boot")->AddComponent<app::GAMELANGUAGE>();
    auto* canvas = platform::ui::CreateCanvas("Canvas");
    host = platform::ui::CreateUIObject("Tutorial", canvas->gameObject());
    // Must be off before the manager is added. Otherwise enabling would run against empty page and
    // title lists.
    host->SetActive(false);
    manager = host->AddComponent<app::TutorialManager>();
    for (int i = 0; i < 6; ++i) {
      manager->m_tutorialPages.push_back(platform::ui::CreateUIObject("Page" + std::to_string(i), host));
      manager->m_tutorialTitleText.push_back("_T" + std::to_string(i));
    }
    manager->title = platform::ui::CreateText("Title", host);
    manager->step = platform::ui::CreateText("Step", host);
    manager->m_leftArrow = platform::ui::CreateButton("Left", host);
    manager->m_rightArrow = platform::ui::CreateButton("Right", host);
    body = platform::ui::CreateText("Body", host);
    // Labels and text keys are two lists matched by index, so entry 0 of one belongs to entry 0 of
    // the other.
    manager->m_tutorialTextLabel = {body};
    manager->m_tutorialTexts = {"_BODY"};
    host->SetActive(true);
  }
  // Returns the index of the active page, or -1 if none is active. Two active pages fail the test
  // but don't stop it, and the higher index is returned.
  int ShownPage() {
    int shown = -1;
    for (int i = 0; i < 6; ++i)
      if (manager->m_tutorialPages[i]->ActiveSelf()) {
        EXPECT_EQ(shown, -1) << "two pages shown";
        shown = i;
      }
    return shown;
  }
  GameObject* host = nullptr;
  app::TutorialManager* manager = nullptr;
  platform::ui::TextLabel* body = nullptr;
};

// Pages count from 0 and the step line from 1, so page 0 reads "Step 1" and page 2 "Step 3".
TEST_F(TutorialPagesTest, EnablingShowsTheFirstPageAndTheStepLineCountsToAFixedSix) {
  EXPECT_EQ(manager->CurrentPage(), 0);
  EXPECT_EQ(ShownPage(), 0);
  EXPECT_EQ(manager->m_allSeen.size(), 6u);
  EXPECT_EQ(body->GetText(), "Brush every side");
  EXPECT_EQ(manager->title->GetText(), "First");
  EXPECT_EQ(manager->step->GetText(), "Step 1 of 6 ");
  EXPECT_FALSE(manager->m_leftArrow->Interactable());
  // Called directly, past the disabled arrow, so the method itself has to refuse to go below page
  // 0.
  manager->GoLeft();  // first page: nothing
  EXPECT_EQ(manager->CurrentPage(), 0);
  manager->GoRight();
  manager->GoRight();
  EXPECT_EQ(ShownPage(), 2);
  EXPECT_EQ(manager->title->GetText(), "Third");
  EXPECT_EQ(manager->step->GetText(), "Step 3 of 6 ");
  EXPECT_TRUE(manager->m_leftArrow->Interactable());
  // A page without a text in the table shows its key, as every missing text does.
  manager->GoRight();
  EXPECT_EQ(manager->title->GetText(), "_T3");
  // Enabled again: back to the first page.
  host->SetActive(false);
  host->SetActive(true);
  // The reset comes from enabling: the tutorial was on page 3 when it was switched off.
  EXPECT_EQ(ShownPage(), 0);
  EXPECT_EQ(manager->step->GetText(), "Step 1 of 6 ");
}

// One paging call: the start page, the direction, the amount, which may be negative, and the page
// expected afterwards.
struct PagingCase {
  const char* name;
  int from;
  bool right;
  int amount;
  int expected;
};

// A move that would leave the pages is refused as a whole and not cut short: left by 2 from page 1
// gives -1, so page 1 stays. A negative amount turns the direction round: left by -3 from page 4
// would be 7 and does nothing, whereas going right past the end removes the tutorial.
TEST_F(TutorialPagesTest, PagingByAmounts) {
  const PagingCase cases[] = {
      {"RightByTwoFromPageThree", 3, true, 2, 5},
      {"LeftByTwoFromPageOneDoesNothing", 1, false, 2, 1},
      {"LeftByTwoFromPageTwo", 2, false, 2, 0},
      {"LeftFromTheFirstPageDoesNothing", 0, false, 1, 0},
      {"RightBelowTheFirstPageDoesNothing", 1, true, -3, 1},
      {"LeftPastTheLastPageDoesNothing", 4, false, -3, 4},
  };
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Switching off and on returns to the first page, so no case starts from the page where the
    // last one ended.
    host->SetActive(false);
    host->SetActive(true);
    manager->SetCurrentPage(c.from);
    ObjectRef<GameObject> alive(host);
    if (c.right)
      manager->GoRightByAmount(c.amount);
    else
      manager->GoLeftByAmount(c.amount);
    Frame();
    // The manager lives on the host, so its pointer may only be used below if the host still
    // exists. The frame before gives a deferred removal time to show.
    ASSERT_TRUE(alive);
    EXPECT_EQ(manager->CurrentPage(), c.expected);
    EXPECT_EQ(ShownPage(), c.expected);
  }
}

TEST_F(TutorialPagesTest, GoRightOnTheLastPageRemovesTheTutorial) {
  // Five steps lead from page 0 to page 5, the last one. The sixth, below, finds no page left and
  // removes the host.
  for (int i = 0; i < 5; ++i) manager->GoRight();
  EXPECT_EQ(manager->CurrentPage(), 5);
  ObjectRef<GameObject> alive(host);
  manager->GoRight();
  // The removal is checked after a frame, so it may be deferred to the frame's end.
  Frame();
  EXPECT_FALSE(alive);
}

TEST_F(TutorialPagesTest, GoRightByTwoFromPageFourRemovesTheTutorial) {
  // 4 + 2 = 6 is beyond the last index, 5. Overshooting by an amount ends the tutorial just as a
  // single step from the last page does.
  manager->SetCurrentPage(4);
  ObjectRef<GameObject> alive(host);
  manager->GoRightByAmount(2);
  Frame();
  EXPECT_FALSE(alive);
}

// ---- the animated tutorial ----

class TutorialFiguresTest : public ShellEnv {
 protected:
  // The fake game data is kept in a shared pointer as well as installed, so a test can change the
  // active profile later and the tutorial will see it. The sprites carry only a name, which is all
  // the tests compare.
  void SetUp() override {
    ShellEnv::SetUp();
    gameData = std::make_shared<app::FakeGameData>();
    app::GameSeams seams;
    seams.gameData = gameData;
    app::InstallGameSeams(std::move(seams));
    for (const char* name : {"BoyIdle", "BoyUp", "BoyDown", "BoyRight", "GirlIdle", "GirlUp", "GirlDown",
                             "GirlRight", "Laser0", "Laser1", "Laser2"}) {
      platform::ui::Sprite sprite;
      sprite.name = name;
      platform::ui::Sprites::Register(sprite);
    }
  }

  // The tutorial's screen, started (its first frame run) with the active profile as set.
  Tutorial* Build() {
    canvas = platform::ui::CreateCanvas("Canvas")->gameObject();
    GameObject* host = platform::ui::CreateUIObject("Tutorial", canvas);
    // The object stays off while its fields are filled, so Start finds each figure, laser and
    // sprite in place.
    host->SetActive(false);
    t = host->AddComponent<Tutorial>();
    auto figure = [&](const char* name) {
      GameObject* g = platform::ui::CreateImage(name, host)->gameObject();
      return g;
    };
    t->TutorialUpObject = figure("HintUp");
    t->TutorialDownObject = figure("HintDown");
    t->TutorialLeftObject = figure("HintLeft");
    t->TutorialRightObject = figure("HintRight");
    t->PlayerObject = figure("Player");
    t->EnemyUpObject = figure("EnemyUp");
    t->EnemyDownObject = figure("EnemyDown");
    t->EnemyLeftObject = figure("EnemyLeft");
    t->EnemyRightObject = figure("EnemyRight");
    t->ToothfairyUpRight = figure("FairyUR");
    t->ToothfairyDownLeft = figure("FairyDL");
    t->ToothfairyUpRightImage = t->ToothfairyUpRight->GetComponent<Image>();
    t->ToothfairyDownLeftImage = t->ToothfairyDownLeft->GetComponent<Image>();
    t->BillboardUpRight = figure("BoardUR");
    t->BillboardDownLeft = figure("BoardDL");
    t->BillboardUpRightImage = t->BillboardUpRight->GetComponent<Image>();
    t->BillboardDownLeftImage = t->BillboardDownLeft->GetComponent<Image>();
    // Two parallel lists of field addresses in the order up, down, left, right, so one loop fills
    // both the image and the transform of each laser. LasersOn reports in the same order.
    Image** lasers[] = {&t->LaserUpImage, &t->LaserDownImage, &t->LaserLeftImage, &t->LaserRightImage};
    platform::ui::RectTransform** rts[] = {&t->LaserUpRT, &t->LaserDownRT, &t->LaserLeftRT, &t->LaserRightRT};
    for (int i = 0; i < 4; ++i) {
      *lasers[i] = platform::ui::CreateImage("Laser" + std::to_string(i), host);
      *rts[i] = platform::ui::RectTransform::Of(*lasers[i]);
    }
    t->TopMessengerObject = figure("TopBanner");
    // The banner needs a text child: Start fills TopBannerText from it, which no line here sets.
    platform::ui::CreateText("Text", t->TopMessengerObject);
    t->BottomMessengerObject = figure("BottomBanner");
    platform::ui::CreateText("Text", t->BottomMessengerObject);
    t->TBSkipButtonObject = platform::ui::CreateButton("TopSkip", host)->gameObject();
    t->BBSkipButtonObject = platform::ui::CreateButton("BottomSkip", host)->gameObject();
    using platform::ui::Sprites;
    t->BoyIdleSprite = Sprites::Get("BoyIdle");
    t->BoyUpSprite = Sprites::Get("BoyUp");
    t->BoyDownSprite = Sprites::Get("BoyDown");
    t->BoyRightSprite = Sprites::Get("BoyRight");
    t->GirlIdleSprite = Sprites::Get("GirlIdle");
    t->GirlUpSprite = Sprites::Get("GirlUp");
    t->GirlDownSprite = Sprites::Get("GirlDown");
    t->GirlRightSprite = Sprites::Get("GirlRight");
    t->LaserSprite = {Sprites::Get("Laser0"), Sprites::Get("Laser1"), Sprites::Get("Laser2")};
    // The delay between two laser frames in seconds. The animation test counts its frame times
    // against this value.
    t->AnimDelay = 0.1f;
    // Two clearly different colours, so a test can tell from the image which condition a laser was
    // fired with.
    t->GoodLaserColor = {0, 1, 0, 1};
    t->BadLaserColor = {1, 0, 0, 1};
    host->SetActive(true);
    // This 0.05 s also counts towards the laser animation, and it is the frame time used by a fade
    // that takes its first step before another frame runs.
    Frame(0.05);  // Start
    return t;
  }
  app::BrusherProfileView Profile(int image) {
    app::BrusherProfileView p;
    p.Image = image;
    return p;
  }
  // Lasers are switched by enabling the image component, not the object, so Enabled is what
  // counts. The order is up, down, left, right.
  std::vector<bool> LasersOn() {
    return {t->LaserUpImage->Enabled(), t->LaserDownImage->Enabled(), t->LaserLeftImage->Enabled(),
            t->LaserRightImage->Enabled()};
  }
  // Enemies are switched as whole objects, unlike the lasers. The order is the same.
  std::vector<bool> Enemies() {
    return {t->EnemyUpObject->ActiveSelf(), t->EnemyDownObject->ActiveSelf(),
            t->EnemyLeftObject->ActiveSelf(), t->EnemyRightObject->ActiveSelf()};
  }
  // A receiver object that counts the messages named `method` it gets.
  GameObject* Receiver(const std::string& method, int* count) {
    GameObject* g = GameObject::Create("Receiver");
    // The handler keeps the raw address of the counter, so that variable must live as long as
    // messages can still reach the receiver.
    g->AddComponent<Recorder>()->RegisterMessage(method,
                                                 [count](const platform::engine::Value&) { ++*count; });
    return g;
  }
  std::shared_ptr<app::FakeGameData> gameData;
  GameObject* canvas = nullptr;
  Tutorial* t = nullptr;
};

// The class depends only on width times height: 480 x 1066 is 511680 pixels, just under the 512160
// where DVGA begins.
TEST(TutorialDisplayClass, ByPixelCount) {
  using D = Tutorial::DISPLAY;
  // A height of 1 makes the width the pixel count itself, which lets a case hit a threshold
  // exactly or miss it by one. 100000 x 100000 is 10 billion, more than a 32-bit integer holds,
  // and must still land in the top class.
  const struct {
    int w, h;
    D expected;
  } cases[] = {
      {1080, 1920, D::FHD},
      {1536, 2048, D::QXGA},
      {800, 480, D::P480},
      {640, 960, D::DVGA},
      {768, 1024, D::XGA},
      {720, 1280, D::P750},
      {480, 1066, D::P480},
      {720, 1000, D::P640},
      // Thresholds belong to the class above them.
      {512160, 1, D::DVGA},
      {2609664, 1, D::QXGA},
      {2609663, 1, D::FHD},
      // A very large screen does not overflow the count.
      {100000, 100000, D::QXGA},
  };
  for (const auto& c : cases) EXPECT_EQ(Tutorial::DisplayClass(c.w, c.h), c.expected) << c.w << " x " << c.h;
}

// Anchors are fractions of the parent, and values below 0 or above 1 reach past its edges: a right
// end of 1.62 extends the laser 62% of the parent's width beyond the right side.
TEST_F(TutorialFiguresTest, StartFitsTheLasersToTheResolutionClass) {
  const struct {
    int w, h;
    float downMinY, rightMaxX, leftMinX, upMinY;
  } cases[] = {
      {1080, 1920, -0.017f, 1.62f, -0.12f, 0.55f},  // FHD
      {1536, 2048, -0.05f, 1.52f, -0.03f, 0.565f},  // QXGA
      {640, 960, -0.03f, 1.56f, -0.06f, 0.56f},     // DVGA
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    // The size has to be set before Build, because Start picks the resolution class and writes the
    // anchors once.
    platform::engine::Screen::SetSize(c.w, c.h);
    Build();
    EXPECT_FLOAT_EQ(t->LaserDownRT->anchorMin.y, c.downMinY);
    // This value and the upper laser's top anchor are the same in all three classes. The others
    // vary with the class.
    EXPECT_FLOAT_EQ(t->LaserDownRT->anchorMin.x, 0.32f);
    EXPECT_FLOAT_EQ(t->LaserRightRT->anchorMax.x, c.rightMaxX);
    EXPECT_FLOAT_EQ(t->LaserLeftRT->anchorMin.x, c.leftMinX);
    EXPECT_FLOAT_EQ(t->LaserUpRT->anchorMin.y, c.upMinY);
    EXPECT_FLOAT_EQ(t->LaserUpRT->anchorMax.y, 1.0f);
    // Removes the whole screen at once, so the next pass has only one tutorial. The fixture's
    // pointers are stale until Build sets them again.
    platform::engine::DestroyImmediate(canvas);
  }
}

// Build leaves the figures switched on, so finding them hidden here is the work of Start.
TEST_F(TutorialFiguresTest, StartHidesEverything) {
  Build();
  for (GameObject* g :
       {t->PlayerObject, t->EnemyUpObject, t->EnemyLeftObject, t->ToothfairyUpRight, t->ToothfairyDownLeft,
        t->BillboardUpRight, t->BillboardDownLeft, t->TutorialUpObject, t->TutorialRightObject,
        t->TopMessengerObject, t->BottomMessengerObject, t->TBSkipButtonObject, t->BBSkipButtonObject})
    EXPECT_FALSE(g->ActiveSelf()) << g->Name();
  EXPECT_EQ(LasersOn(), std::vector<bool>(4, false));
  // A fatal check, since the next line dereferences the pointer.
  ASSERT_NE(t->TopBannerText, nullptr);
  EXPECT_EQ(t->TopBannerText->gameObject()->Parent(), t->TopMessengerObject);
  // Build sets only the objects. Start looks up their images and transforms and stores them, and
  // the update methods work on those.
  EXPECT_EQ(t->PlayerImage, t->PlayerObject->GetComponent<Image>());
  EXPECT_EQ(t->EnemyRightRT, platform::ui::RectTransform::Of(t->EnemyRightObject));
}

// Only image 1 selects the girl. 0, 2 and no active profile at all give the boy.
TEST_F(TutorialFiguresTest, PlayerFigureFollowsTheActiveProfile) {
  const struct {
    std::optional<int> image;
    const char* idle;
    const char* right;
  } cases[] = {{1, "GirlIdle", "GirlRight"},
               {0, "BoyIdle", "BoyRight"},
               {2, "BoyIdle", "BoyRight"},
               {std::nullopt, "BoyIdle", "BoyRight"}};
  for (const auto& c : cases) {
    if (c.image)
      gameData->active = Profile(*c.image);
    else
      gameData->active.reset();
    // The profile is set before this call because the figure's sprites are chosen during Start.
    Build();
    EXPECT_EQ(t->PlayerIdleSprite->name, c.idle);
    EXPECT_EQ(t->PlayerShootRightSprite->name, c.right);
    platform::engine::DestroyImmediate(canvas);
  }
}

// There is no sprite for the left: it is the right one mirrored by an x scale of -1. "NONE" and an
// unknown word hide the figure, but still give it the idle sprite and the normal scale.
TEST_F(TutorialFiguresTest, PlayerDirections) {
  gameData->active = Profile(0);
  Build();
  const struct {
    const char* word;
    bool shown;
    const char* sprite;
    float scaleX;
  } cases[] = {{"UP", true, "BoyUp", 1},         {"DOWN", true, "BoyDown", 1}, {"RIGHT", true, "BoyRight", 1},
               {"LEFT", true, "BoyRight", -1},   {"IDLE", true, "BoyIdle", 1}, {"NONE", false, "BoyIdle", 1},
               {"sideways", false, "BoyIdle", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    t->UpdatePlayer("LEFT");  // mirrored before each case: every other word sets the scale back
    t->UpdatePlayer(c.word);
    EXPECT_EQ(t->PlayerObject->ActiveSelf(), c.shown);
    EXPECT_EQ(t->PlayerImage->SpriteName(), c.sprite);
    EXPECT_FLOAT_EQ(t->PlayerRT->LocalScale().x, c.scaleX);
    EXPECT_FLOAT_EQ(t->PlayerRT->LocalScale().y, 1.0f);
  }
  // Only "IDLE" fades the player.
  t->PlayerImage->color.a = 1;
  t->UpdatePlayer("UP", true, 0, 1, 1);
  // The fade was asked for with a start of 0, but the word is not "IDLE", so the alpha is
  // untouched.
  EXPECT_FLOAT_EQ(t->PlayerImage->color.a, 1.0f);
  t->UpdatePlayer("IDLE", true, 0.25f, 1, 1);
  // The fade begins inside the call: from 0.25 it moves at 1 per second, still well below 1 at
  // this point.
  EXPECT_LT(t->PlayerImage->color.a, 1.0f);
}

TEST_F(TutorialFiguresTest, EnemiesCornerFiguresHintsAndBanners) {
  Build();
  t->UpdateEnemy("LEFT");
  // The order is up, down, left, right. Each word switches one enemy on and the other three off,
  // so no call to hide the last one is needed.
  EXPECT_EQ(Enemies(), (std::vector<bool>{false, false, true, false}));
  t->UpdateEnemy("UP");
  EXPECT_EQ(Enemies(), (std::vector<bool>{true, false, false, false}));
  t->UpdateEnemy("NONE");
  EXPECT_EQ(Enemies(), std::vector<bool>(4, false));

  // Two figures serve four directions: up and right share the upper right one, down and left the
  // lower left one. "IDLE" hides both here, although it shows the player.
  const struct {
    const char* word;
    bool upRight, downLeft;
  } corners[] = {{"UP", true, false},   {"RIGHT", true, false}, {"DOWN", false, true},
                 {"LEFT", false, true}, {"IDLE", false, false}, {"NONE", false, false}};
  for (const auto& c : corners) {
    SCOPED_TRACE(c.word);
    // The fairy and the billboard follow the same rule and are checked in step.
    t->UpdateTutorialFairy(c.word);
    t->UpdateTutorialBillBoard(c.word);
    EXPECT_EQ(t->ToothfairyUpRight->ActiveSelf(), c.upRight);
    EXPECT_EQ(t->ToothfairyDownLeft->ActiveSelf(), c.downLeft);
    EXPECT_EQ(t->BillboardUpRight->ActiveSelf(), c.upRight);
    EXPECT_EQ(t->BillboardDownLeft->ActiveSelf(), c.downLeft);
  }

  t->UpdateTutorialBrush("DOWN");
  EXPECT_TRUE(t->TutorialDownObject->ActiveSelf());
  EXPECT_FALSE(t->TutorialUpObject->ActiveSelf());
  t->UpdateTutorialBrush("NONE");
  EXPECT_FALSE(t->TutorialDownObject->ActiveSelf());

  t->UpdateBanner("RIGHT", "Brush the right side");
  EXPECT_EQ(t->BottomBannerText->GetText(), "Brush the right side");
  EXPECT_TRUE(t->BottomMessengerObject->ActiveSelf());
  EXPECT_FALSE(t->TopMessengerObject->ActiveSelf());
  t->UpdateBanner("DOWN", "Now the bottom");
  EXPECT_EQ(t->TopBannerText->GetText(), "Now the bottom");
  // The banner not in use loses its text as well as being hidden, so an old message can't reappear
  // with it.
  EXPECT_EQ(t->BottomBannerText->GetText(), "");
  EXPECT_TRUE(t->TopMessengerObject->ActiveSelf());
  EXPECT_FALSE(t->BottomMessengerObject->ActiveSelf());
  t->UpdateBanner("LEFT", "");  // an empty message hides its banner too
  EXPECT_FALSE(t->TopMessengerObject->ActiveSelf());
  // "NONE" wins over the message: even with a text given, both banners stay off.
  t->UpdateBanner("NONE", "ignored");
  EXPECT_FALSE(t->TopMessengerObject->ActiveSelf());
  EXPECT_FALSE(t->BottomMessengerObject->ActiveSelf());
}

TEST_F(TutorialFiguresTest, LasersFireByDirectionAndCondition) {
  Build();
  // Lights all four, so the next request has to switch three of them off and not merely switch one
  // on.
  t->FireAll(1);
  EXPECT_EQ(LasersOn(), std::vector<bool>(4, true));
  t->FireRequest("UP", 0);
  EXPECT_EQ(LasersOn(), (std::vector<bool>{true, false, false, false}));
  // Condition 0 fires in the bad colour, 1 in the good one. Another value switches the lasers off.
  EXPECT_EQ(t->LaserUpImage->color, t->BadLaserColor);
  t->FireRequest("LEFT", 1);
  EXPECT_EQ(LasersOn(), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(t->LaserLeftImage->color, t->GoodLaserColor);
  t->FireRequest("RIGHT", 2);  // neither good nor bad: all off
  EXPECT_EQ(LasersOn(), std::vector<bool>(4, false));
  // All lasers are lit again first. Otherwise they would be off already and the check after "NONE"
  // would prove nothing.
  t->FireAll(0);
  t->FireRequest("NONE", 1);
  EXPECT_EQ(LasersOn(), std::vector<bool>(4, false));
  t->FireAll(0);
  t->FireDown(5);  // one laser only
  // Only the second entry, down, went off. The single-laser method leaves the other three as
  // FireAll set them.
  EXPECT_EQ(LasersOn(), (std::vector<bool>{true, false, true, true}));
}

TEST_F(TutorialFiguresTest, LaserFramesAdvanceAfterTheirDelayAndWrap) {
  Build();
  EXPECT_EQ(t->AnimIndex, 0);
  Frame(0.05);  // 0.1 s in all: not past the delay yet
  EXPECT_EQ(t->AnimIndex, 0);
  // 0.16 s in all, now past the 0.1 s delay, so the index moves by one.
  Frame(0.06);
  EXPECT_EQ(t->AnimIndex, 1);
  // No laser has been fired in this test, yet the images change: the animation runs on lasers that
  // are off as well, and all share one index.
  EXPECT_EQ(t->LaserUpImage->SpriteName(), "Laser1");
  EXPECT_EQ(t->LaserRightImage->SpriteName(), "Laser1");
  // Two more frames take the index from 1 to 2 and then, as there are three sprites, back to 0.
  Frame(0.1);
  Frame(0.1);
  EXPECT_EQ(t->AnimIndex, 0);  // past the last frame: back to the first
  EXPECT_EQ(t->LaserDownImage->SpriteName(), "Laser0");
}

TEST_F(TutorialFiguresTest, FadesClampTheirTargetAndTellTheReceiverOnce) {
  Build();
  int told = 0;
  GameObject* receiver = Receiver("FadeDone", &told);
  Image* image = t->ToothfairyUpRightImage;
  // Start 0, target 1.5 and 2 per second. The target is cut to 1 because alpha runs from 0 to 1.
  // Without that the fade would aim at a value it can't show.
  t->UpdateTutorialFairy("UP", true, 0, 1.5f, 2.0f, receiver, "FadeDone");
  EXPECT_FLOAT_EQ(image->color.a, 0.1f);  // the first step in the same frame (2/s x 0.05 s)
  // From 0.1, each frame adds 0.2: 0.3, 0.5, 0.7, 0.9, then 1.1, which is held at 1 in the fifth
  // frame.
  for (int i = 0; i < 5; ++i) Frame(0.1);
  EXPECT_FLOAT_EQ(image->color.a, 1.0f);  // held at 1, not 1.5
  EXPECT_EQ(told, 0);                     // seen there at the next frame's step
  Frame(0.1);
  EXPECT_EQ(told, 1);
  for (int i = 0; i < 5; ++i) Frame(0.1);
  // Five more frames bring no second message, so the finished fade no longer runs.
  EXPECT_EQ(told, 1);

  // Already at the target: ends in its first frame, switching the object as asked.
  GameObject* fadeObj = platform::ui::CreateUIObject("FadeObj", canvas);
  // Start and target are equal, so the message and the switching of the object happen inside this
  // call, without a frame in between. The last argument is the state the object is given.
  t->FadeSystem(image, 0.5f, 0.5f, 1, receiver, "FadeDone", fadeObj, false);
  EXPECT_EQ(told, 2);
  EXPECT_FALSE(fadeObj->ActiveSelf());
  // Fading down below 0 stops at 0; a fade not asked for does nothing.
  t->SubmitFadeObj(true, image, 0.3f, -2, 10);
  Frame(0.1);
  EXPECT_FLOAT_EQ(image->color.a, 0.0f);
  t->SubmitFadeObj(false, image, 0.7f, 1, 1);
  // Not even the start value of 0.7 is written when the fade isn't asked for.
  EXPECT_FLOAT_EQ(image->color.a, 0.0f);
  EXPECT_EQ(Tutorial::GetColorWithNewAlpha({0.2f, 0.4f, 0.6f, 1}, 0.5f),
            (platform::ui::Color{0.2f, 0.4f, 0.6f, 0.5f}));
}

// One flag picks the button, true for the top and false for the bottom, and the other one is
// hidden. Killing then acts on whichever is visible.
TEST_F(TutorialFiguresTest, SkipButtons) {
  Build();
  t->UpdateSkipButton(true);
  EXPECT_TRUE(t->TBSkipButtonObject->ActiveSelf());
  EXPECT_FALSE(t->BBSkipButtonObject->ActiveSelf());
  t->UpdateSkipButton(false);
  EXPECT_FALSE(t->TBSkipButtonObject->ActiveSelf());
  EXPECT_TRUE(t->BBSkipButtonObject->ActiveSelf());
  auto* bottom = t->BBSkipButtonObject->GetComponent<platform::ui::Button>();
  auto* top = t->TBSkipButtonObject->GetComponent<platform::ui::Button>();
  t->KillSkipButton();
  // The button stops reacting at once, before its fade is over, so it can't be pressed while it is
  // still partly visible.
  EXPECT_FALSE(bottom->Interactable());
  EXPECT_TRUE(top->Interactable());  // hidden: left alone
  // The first step is taken within the call, with the 0.05 s of Build's frame. Nine frames add 0.9
  // s, so about 0.05 of the alpha is left.
  for (int i = 0; i < 9; ++i) Frame(0.1);
  Image* bottomImage = t->BBSkipButtonObject->GetComponent<Image>();
  EXPECT_GT(bottomImage->color.a, 0.0f);  // 1 per second: not yet gone
  Frame(0.2);
  EXPECT_FLOAT_EQ(bottomImage->color.a, 0.0f);
  // The hidden button was not faded, so it is fully opaque when it is shown again.
  EXPECT_FLOAT_EQ(t->TBSkipButtonObject->GetComponent<Image>()->color.a, 1.0f);
  t->InitializeSkipButton();
  // The bottom button was still an active object after fading to nothing. Only this call switches
  // it off.
  EXPECT_FALSE(t->BBSkipButtonObject->ActiveSelf());
}

}  // namespace
}  // namespace shelltest
