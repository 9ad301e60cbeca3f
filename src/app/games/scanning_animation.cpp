/*
 * Moves one lit dot back and forth along a row while its object is switched on. Start picks the
 * colours and placing, enabling the object sets the scan going, and Update lets Step advance the
 * dot whenever the timer has passed the interval. Disabling notes the game time so that the next
 * enabling can add the pause to the same timer.
 */
#include "app/games/scanning_animation.h"

#include "app/games/games_shell_seam.h"
#include "app/games/games_ui_seam.h"
#include "platform/engine/engine.h"
#include "platform/ui/transform.h"

namespace app {

void ScanningAnimation::StopScan() {
  scanActive = false;
  // OnDisable comes through here as well, so the ActiveSelf test keeps an object that is already
  // off from being switched off again.
  if (gameObject() && gameObject()->ActiveSelf()) gameObject()->SetActive(false);
}

void ScanningAnimation::OnEnable() {
  // With the timer at 0.1 and 2 s switched off it becomes 2.1, well past the interval. On the
  // first enabling disabledAt_ is -1 and nothing is added.
  if (disabledAt_ >= 0) scanTimer += static_cast<float>(platform::engine::Time::GameTime() - disabledAt_);
  disabledAt_ = -1;
  PlayScan();
}

void ScanningAnimation::OnDisable() {
  disabledAt_ = platform::engine::Time::GameTime();
  StopScan();
}

// Replaces any colours set earlier. Only the dots' parents are painted here; the dots themselves
// take their colours at the next Step.
void ScanningAnimation::Start() {
  GamesShellSeam& shell = GamesShell();
  const gseam::AppType app = shell.currentApp();
  const bool grownUp = app == gseam::AppType::GROWNUPAPP;
  if (grownUp) {
    const platform::ui::Color accent = shell.darkAccent();
    const platform::ui::Color lightBlue = gseam::CorporateColors::RebrandColours::lightBlue();
    const bool light = shell.appTheme() == gseam::UITheme::Light;
    // The light theme lights the accent on light blue, and other themes swap the two.
    inactiveColor = light ? lightBlue : accent;
    activeColor = light ? accent : lightBlue;
  } else {
    inactiveColor = gseam::CorporateColors::signalBlue();
    activeColor = platform::ui::Color::white();
  }
  const bool raised = grownUp || app == gseam::AppType::ONDAVIAPP;
  for (platform::ui::Image* dot : scanningDot) {
    platform::engine::GameObject* parent = dot && dot->gameObject() ? dot->gameObject()->Parent() : nullptr;
    if (!parent) continue;
    if (auto* image = parent->GetComponent<platform::ui::Image>())
      image->color = grownUp ? platform::ui::Color::clear() : inactiveColor;
    if (raised)
      if (auto* rect = platform::ui::RectTransform::Of(parent)) rect->anchoredPosition.y = kRaisedY;
  }
  sequenceInterval = kSequenceInterval;
}

void ScanningAnimation::Update() {
  scanTimer += platform::engine::Time::DeltaTime();
  if (scanActive && scanTimer > sequenceInterval) Step();
}

// At either end the direction turns and the dot moves in the same step, so an end dot is lit for
// one interval, not two.
void ScanningAnimation::Step() {
  if (moveRight) {
    if (currentIndex >= 2) {
      moveRight = false;
      --currentIndex;
    } else {
      ++currentIndex;
    }
  } else {
    if (currentIndex <= 0) {
      moveRight = true;
      ++currentIndex;
    } else {
      --currentIndex;
    }
  }
  for (std::size_t i = 0; i < scanningDot.size(); ++i)
    if (scanningDot[i])
      scanningDot[i]->color = static_cast<int>(i) == currentIndex ? activeColor : inactiveColor;
  // Starting from 0 drops any surplus time, so a long frame gives one step and not several.
  scanTimer = 0;
}

}  // namespace app
