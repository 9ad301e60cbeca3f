#pragma once
// The change from the game menu to the game scene: TipSystem can first show one tip about a
// reward the child has not earned yet, then fades a white cover over the screen, shows an
// animated loading text and starts the scene change to the level scene.
//
//   tips->Setup(false);   // the game menu starting a level: straight to the cover

#include <memory>
#include <vector>

#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/device_facts.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace app {

class TipSystem : public platform::engine::Behaviour {
 public:
  // Reward number -> tip number.
  static constexpr int kRewardTips[9] = {5, 6, 7, 8, 1, 3, 2, 0, 4};
  // The tip of a profile that has played no game.
  static constexpr int kFirstGameTip = 4;

  std::vector<platform::engine::GameObject*> Tips;  // by tip number (0 to 8)
  platform::engine::GameObject* FaderPanel = nullptr;
  platform::ui::Image* FaderImage = nullptr;
  platform::ui::TextLabel* FaderText = nullptr;
  bool Active = false;
  bool Loading = false;  // the scene change has started (by a tap, or by Setup without a tip)
  // Picks among the unearned rewards; null: the process-wide random source.
  std::shared_ptr<platform::ui::RandomSource> random;

  // Finds image and text of the cover when not set (a host without a cover gets one), empties
  // and hides them: text signalBlue, image white at alpha 0, panel hidden.
  void ResetFader();
  // Acts once: a tip (when showTip and there is one to show) or the scene change at once.
  void Setup(bool showTip);
  void SetupTip();
  // The tip of a random unearned reward; tip 4 for a profile without games; -1 when there is
  // no active profile or every reward is earned (no tip to show).
  int GetTipIndex();
  // A tap on the tip screen: starts the scene change once.
  void TouchScreenAction();
  void StartLevelScene();

  // The loading text's dot rows, by position.
  static const char* const kLowerDots[11];
  static const char* const kUpperDots[11];

 protected:
  void Awake() override;

 private:
  platform::engine::Coroutine SceneChange();
};

// A swipeable carousel of tip pages with arrows, page markers and an exit button.
class TipController : public platform::engine::Behaviour {
 public:
  static constexpr float kGlideSpeed = 2500;  // canvas units per second

  std::vector<platform::engine::GameObject*> TipObject;  // the pages, in order
  std::vector<platform::ui::Image*> TipMarker;           // one per page
  platform::ui::Image* LeftArrow = nullptr;
  platform::ui::Image* RightArrow = nullptr;
  platform::ui::SpritePtr MarkOn, MarkOff, ArrowOn, ArrowOff;
  platform::engine::GameObject* ExitButton = nullptr;
  std::vector<int> ExitExceptions;  // pages on which the exit button is hidden
  float PageHeightPerCent = 0.93f;  // fractions when created, pixels once started
  float TouchWidthSensePerCent = 0.13f;

  std::vector<platform::ui::TextLabel*> tipText;
  platform::ui::Vector2 DisplaySize;
  platform::ui::Vector2 CanvasSize;
  std::vector<platform::ui::Vector2> UIPosition;
  std::vector<platform::ui::Vector2> TargetPosition;
  int ZeroIndex = 0;
  int ActiveIndex = 0;
  platform::ui::Vector2 InputStartPosition, InputLastPosition, ExTouchPosition;
  bool ValidTouch = false;

  void InitializeUIPos();
  void SetTargetPosition();
  void InitializeTipPosition();
  void UpdateArrowsAndMarkers();
  void UpdateExitButton();
  // The page shown: value clamped to the pages.
  void InputSystemUpdate(int value);
  void ButtonActionLeft() { InputSystemUpdate(ActiveIndex - 1); }
  void ButtonActionRight() { InputSystemUpdate(ActiveIndex + 1); }
  void ButtonActionMarker(int pageNum) { InputSystemUpdate(pageNum); }
  void ButtonActionExit();
  bool IsTouchOn() const;
  bool ValidTouchEnd();

 protected:
  void Start() override;
  void Update() override;

 private:
  bool fingerDown_ = false;
};

}  // namespace app
