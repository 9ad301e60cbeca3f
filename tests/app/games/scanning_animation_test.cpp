// The scanning dots under a connect button: the walk of the lit dot, its pauses, and the
// colours and height by edition and theme.

#include "app/games/scanning_animation.h"

#include "app/games/games_ui_seam.h"
#include "games_fixture.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"

namespace gamestest {
namespace {

namespace ui = platform::ui;
using app::gseam::AppType;
using app::gseam::UITheme;

class ScanningAnimationTest : public GamesTest {
 protected:
  // A connect button with its "ScanningAnimation" child, switched off until scanning starts;
  // three dots, each on a holder image placed at y = 10.
  void Build() {
    ui::Canvas* canvas = ui::CreateCanvas("Canvas");
    button = ui::CreateButton("Connect", canvas->gameObject(), "Connect")->gameObject();
    GameObject* host = ui::CreateUIObject("ScanningAnimation", button);
    host->SetActive(false);
    anim = host->AddComponent<app::ScanningAnimation>();
    for (int i = 0; i < 3; ++i) {
      ui::Image* holder = ui::CreateImage("Holder" + std::to_string(i), host);
      ui::RectTransform::Of(holder)->anchoredPosition = {static_cast<float>(30 * i), 10};
      holders.push_back(holder);
      ui::Image* dot = ui::CreateImage("Dot" + std::to_string(i), holder->gameObject());
      dot->color = template_;
      anim->scanningDot.push_back(dot);
    }
  }

  // The lit dot's index; -1 while none or more than one is lit.
  int Lit() const {
    int lit = -1;
    for (std::size_t i = 0; i < anim->scanningDot.size(); ++i) {
      if (anim->scanningDot[i]->color == anim->activeColor) {
        if (lit >= 0) return -1;
        lit = static_cast<int>(i);
      } else if (!(anim->scanningDot[i]->color == anim->inactiveColor)) {
        return -1;
      }
    }
    return lit;
  }

  // Frames of 0.1 s until the next step (at most a second).
  int FramesToStep() {
    const int before = anim->currentIndex;
    const bool dir = anim->moveRight;
    for (int n = 1; n <= 10; ++n) {
      Frame(0.1);
      if (anim->currentIndex != before || anim->moveRight != dir) return n;
    }
    return -1;
  }

  GameObject* button = nullptr;
  app::ScanningAnimation* anim = nullptr;
  std::vector<ui::Image*> holders;
  const ui::Color template_{1, 0, 0, 1};
};

TEST_F(ScanningAnimationTest, TheLitDotWalksToTheEndsAndBack) {
  shell->app = AppType::VELLORA;
  Build();
  anim->gameObject()->SetActive(true);
  EXPECT_TRUE(anim->scanActive);
  Frame(0.1);  // started: the dots keep their template colour until the first step
  EXPECT_EQ(anim->scanningDot[0]->color, template_);
  EXPECT_EQ(anim->inactiveColor, app::gseam::CorporateColors::signalBlue());
  EXPECT_EQ(anim->activeColor, ui::Color::white());
  for (ui::Image* holder : holders) {
    EXPECT_EQ(holder->color, anim->inactiveColor);
    EXPECT_FLOAT_EQ(ui::RectTransform::Of(holder)->anchoredPosition.y, 10);  // not moved here
  }

  // A step at the first frame after 1/3 s (0.4 s at 0.1 s frames; the rest is dropped).
  std::vector<int> walk;
  EXPECT_EQ(FramesToStep(), 3);  // 0.1 s had passed already
  walk.push_back(Lit());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(FramesToStep(), 4) << i;
    walk.push_back(Lit());
  }
  EXPECT_EQ(walk, (std::vector<int>{1, 2, 1, 0, 1, 2}));
  EXPECT_EQ(walk[2], 1);  // three steps after the start the middle dot is lit again
}

TEST_F(ScanningAnimationTest, SwitchedOffItPausesAndGoesOnFromTheLitDot) {
  shell->app = AppType::VELLORA;
  Build();
  anim->gameObject()->SetActive(true);
  Frame(0.1);
  for (int i = 0; i < 2; ++i) FramesToStep();  // lit 2, turning left next
  ASSERT_EQ(Lit(), 2);

  anim->gameObject()->SetActive(false);
  EXPECT_FALSE(anim->scanActive);
  Frames(20, 0.1);  // a long pause
  EXPECT_EQ(Lit(), 2);

  anim->gameObject()->SetActive(true);
  Frame(0.1);  // the time off counted: the first frame steps, on in the same walk
  EXPECT_EQ(Lit(), 1);
  EXPECT_FALSE(anim->moveRight);
  EXPECT_EQ(FramesToStep(), 4);
  EXPECT_EQ(Lit(), 0);

  // Disabling the component switches its object off, and it stays off when the button
  // comes back until a screen switches it on.
  anim->SetEnabled(false);
  EXPECT_FALSE(anim->gameObject()->ActiveSelf());
  anim->SetEnabled(true);
  anim->gameObject()->SetActive(true);
  button->SetActive(false);
  EXPECT_FALSE(anim->scanActive);
  EXPECT_FALSE(anim->gameObject()->ActiveSelf());
  button->SetActive(true);
  Frames(5, 0.1);
  EXPECT_EQ(Lit(), 0);
  anim->PlayScan();  // PlayScan alone does not step an object that is off
  Frames(5, 0.1);
  EXPECT_EQ(Lit(), 0);
}

TEST_F(ScanningAnimationTest, ColoursAndHeightByEditionAndTheme) {
  struct Case {
    AppType app;
    UITheme theme;
    ui::Color inactive, active, holder;
    float y;
  };
  const ui::Color accent = app::GamesShell().darkAccent();
  const ui::Color lightBlue = app::gseam::CorporateColors::RebrandColours::lightBlue();
  const ui::Color signalBlue = app::gseam::CorporateColors::signalBlue();
  const std::vector<Case> cases = {
      {AppType::GROWNUPAPP, UITheme::Dark, accent, lightBlue, ui::Color::clear(), -55},
      {AppType::GROWNUPAPP, UITheme::Light, lightBlue, accent, ui::Color::clear(), -55},
      {AppType::GROWNUPAPP, UITheme::Noir, accent, lightBlue, ui::Color::clear(), -55},
      {AppType::ONDAVIAPP, UITheme::Dark, signalBlue, ui::Color::white(), signalBlue, -55},
      {AppType::HARBOR, UITheme::Light, signalBlue, ui::Color::white(), signalBlue, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.app) * 10 + static_cast<int>(c.theme));
    shell->app = c.app;
    shell->theme = c.theme;
    holders.clear();
    Build();
    anim->gameObject()->SetActive(true);
    Frames(4, 0.1);  // started and one step
    EXPECT_EQ(anim->inactiveColor, c.inactive);
    EXPECT_EQ(anim->activeColor, c.active);
    EXPECT_EQ(Lit(), 1);
    EXPECT_EQ(anim->scanningDot[1]->color, c.active);
    EXPECT_EQ(anim->scanningDot[0]->color, c.inactive);
    for (ui::Image* holder : holders) {
      EXPECT_EQ(holder->color, c.holder);
      EXPECT_FLOAT_EQ(ui::RectTransform::Of(holder)->anchoredPosition.y, c.y);
    }
    EXPECT_FLOAT_EQ(ui::RectTransform::Of(holders[2])->anchoredPosition.x, 60);  // x unchanged
  }
}

}  // namespace
}  // namespace gamestest
