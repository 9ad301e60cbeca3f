#pragma once
// The two tutorials of the game scenes.
//
// TutorialManager is a paged tutorial: one page shown at a time, a title and a step line
// from the edition text table, arrows to page back and forth; paging past the last page
// removes the tutorial's object.
//
//   manager->GoRight();        // next page; on the last page the tutorial ends
//
// TutorialControllerScript holds the figures of the laser game's screen (player, an enemy
// per side, the fairy figure and the billboard in two corners, the brushing hints, four
// lasers, two banners and two skip buttons) and shows, orients, colours and fades them by
// direction word ("UP", "DOWN", "LEFT", "RIGHT"; "IDLE" for the player; any other word
// hides). The sequence that calls these operations is scene data:
//
//   tutorial->UpdatePlayer("LEFT");                 // the shoot-right sprite, mirrored
//   tutorial->UpdateEnemy("UP", true, 0, 1, 2);     // the up enemy fades in over half a second
//   tutorial->FireRequest("UP", 1);                 // only the up laser, in the good colour
//
// At its start it fits the lasers to the screen's resolution class and takes the girl's or
// the boy's sprites after the active child profile. Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

class TutorialManager : public platform::engine::Behaviour {
 public:
  // The step line: text of kStepKey, the page number from 1, a blank, text of kOfKey and the
  // fixed total (always 6, whatever the page count).
  static constexpr const char* kStepKey = "_TUTORIALBNEW21";
  static constexpr const char* kOfKey = "_TUTORIALBNEW22";
  static constexpr const char* kFixedTotal = " 6 ";

  platform::ui::Button* m_leftArrow = nullptr;
  platform::ui::Button* m_rightArrow = nullptr;  // left as the scene set it
  std::vector<platform::engine::GameObject*> m_tutorialPages;
  // Plain text elements filled with the edition text of the key at the same position.
  std::vector<platform::ui::TextLabel*> m_tutorialTextLabel;
  std::vector<std::string> m_tutorialTexts;
  platform::ui::TextLabel* title = nullptr;
  std::vector<std::string> m_tutorialTitleText;  // one title key per page
  platform::ui::TextLabel* step = nullptr;
  bool m_isSwipeReady = true;
  std::vector<bool> m_allSeen;  // one per page, made when enabled

  int CurrentPage() const { return m_currentPage; }
  // Shows only that page, its title and step line; the left arrow is clickable on every page
  // but the first.
  void SetCurrentPage(int page);

  void GoLeft() { GoLeftByAmount(1); }
  // `amount` pages back when the result stays at 0 or above (and on a page); else nothing.
  void GoLeftByAmount(int amount);
  void GoRight() { GoRightByAmount(1); }
  // `amount` pages forward when the result stays below the page count; past the last page the
  // tutorial ends (RegisterPage). A result below 0 does nothing.
  void GoRightByAmount(int amount);
  // Ends the tutorial: destroys its object.
  void RegisterPage();

 protected:
  void OnEnable() override;

 private:
  int m_currentPage = 0;
};

class TutorialControllerScript : public platform::engine::Behaviour {
 public:
  // Screen resolution classes by pixel count (width x height).
  enum class DISPLAY { P480 = 0, DVGA = 1, P640 = 2, XGA = 3, P750 = 4, FHD = 5, QXGA = 6 };
  static DISPLAY DisplayClass(int width, int height);

  // One laser's anchor box, as fractions of its parent.
  struct LaserAnchors {
    platform::ui::Vector2 min, max;
  };
  struct LaserLayout {
    LaserAnchors down, up, right, left;
  };
  static LaserLayout LaserLayoutFor(DISPLAY display);

  // The figures (set in the scene).
  platform::engine::GameObject* TutorialUpObject = nullptr;  // brushing hints
  platform::engine::GameObject* TutorialDownObject = nullptr;
  platform::engine::GameObject* TutorialLeftObject = nullptr;
  platform::engine::GameObject* TutorialRightObject = nullptr;
  platform::engine::GameObject* PlayerObject = nullptr;
  platform::engine::GameObject* EnemyUpObject = nullptr;
  platform::engine::GameObject* EnemyDownObject = nullptr;
  platform::engine::GameObject* EnemyLeftObject = nullptr;
  platform::engine::GameObject* EnemyRightObject = nullptr;
  platform::engine::GameObject* ToothfairyUpRight = nullptr;
  platform::engine::GameObject* ToothfairyDownLeft = nullptr;
  platform::engine::GameObject* BillboardUpRight = nullptr;
  platform::engine::GameObject* BillboardDownLeft = nullptr;
  platform::engine::GameObject* TopMessengerObject = nullptr;  // banners
  platform::engine::GameObject* BottomMessengerObject = nullptr;
  platform::engine::GameObject* TBSkipButtonObject = nullptr;  // top and bottom skip buttons
  platform::engine::GameObject* BBSkipButtonObject = nullptr;

  // Images and layout; those of the player and the enemies are found from their objects at
  // the start, the banner texts in the banner objects.
  platform::ui::Image* PlayerImage = nullptr;
  platform::ui::Image* EnemyUpImage = nullptr;
  platform::ui::Image* EnemyDownImage = nullptr;
  platform::ui::Image* EnemyLeftImage = nullptr;
  platform::ui::Image* EnemyRightImage = nullptr;
  platform::ui::RectTransform* PlayerRT = nullptr;
  platform::ui::RectTransform* EnemyUpRT = nullptr;
  platform::ui::RectTransform* EnemyDownRT = nullptr;
  platform::ui::RectTransform* EnemyLeftRT = nullptr;
  platform::ui::RectTransform* EnemyRightRT = nullptr;
  platform::ui::Image* ToothfairyUpRightImage = nullptr;
  platform::ui::Image* ToothfairyDownLeftImage = nullptr;
  platform::ui::Image* BillboardUpRightImage = nullptr;
  platform::ui::Image* BillboardDownLeftImage = nullptr;
  platform::ui::Image* LaserUpImage = nullptr;
  platform::ui::Image* LaserDownImage = nullptr;
  platform::ui::Image* LaserLeftImage = nullptr;
  platform::ui::Image* LaserRightImage = nullptr;
  platform::ui::RectTransform* LaserUpRT = nullptr;
  platform::ui::RectTransform* LaserDownRT = nullptr;
  platform::ui::RectTransform* LaserLeftRT = nullptr;
  platform::ui::RectTransform* LaserRightRT = nullptr;
  platform::ui::TextLabel* TopBannerText = nullptr;
  platform::ui::TextLabel* BottomBannerText = nullptr;

  // Colours and sprites.
  platform::ui::Color GoodLaserColor = platform::ui::Color::green();
  platform::ui::Color BadLaserColor = platform::ui::Color::red();
  platform::ui::SpritePtr BoyIdleSprite, BoyUpSprite, BoyDownSprite, BoyRightSprite;
  platform::ui::SpritePtr GirlIdleSprite, GirlUpSprite, GirlDownSprite, GirlRightSprite;
  // The player's sprites, chosen at the start.
  platform::ui::SpritePtr PlayerIdleSprite, PlayerShootUpSprite, PlayerShootRightSprite,
      PlayerShootDownSprite;
  std::vector<platform::ui::SpritePtr> LaserSprite;  // the laser animation frames

  // The laser animation: seconds per frame (set in the scene), the time and the frame shown.
  float AnimeTimer = 0;
  float AnimDelay = 0.1f;
  int AnimIndex = 0;

  // Sets the four lasers' anchor boxes for the screen's resolution class.
  void FitLasers();
  // The active profile's figure: the girl's sprites for Image 1, the boy's otherwise (and
  // without an active profile).
  void PickPlayerSprites();

  // The figure operations. After the direction come the fade arguments: with fadeBool a fade
  // task starts on the figure's image (FadeSystem, no object switched at its end).
  void UpdatePlayer(const std::string& direction, bool fadeBool = false, float startFadeAlpha = 0,
                    float finalFadeAlpha = 1, float fadeSpeed = 1,
                    platform::engine::GameObject* receiverObj = nullptr,
                    const std::string& functionName = "");
  void UpdateEnemy(const std::string& direction, bool fadeBool = false, float startFadeAlpha = 0,
                   float finalFadeAlpha = 1, float fadeSpeed = 1,
                   platform::engine::GameObject* receiverObj = nullptr, const std::string& functionName = "");
  void UpdateTutorialFairy(const std::string& direction, bool fadeBool = false, float startFadeAlpha = 0,
                           float finalFadeAlpha = 1, float fadeSpeed = 1,
                           platform::engine::GameObject* receiverObj = nullptr,
                           const std::string& functionName = "");
  void UpdateTutorialBillBoard(const std::string& direction, bool fadeBool = false, float startFadeAlpha = 0,
                               float finalFadeAlpha = 1, float fadeSpeed = 1,
                               platform::engine::GameObject* receiverObj = nullptr,
                               const std::string& functionName = "");
  void UpdateTutorialBrush(const std::string& direction);
  // "UP"/"RIGHT": the message on the bottom banner; "DOWN"/"LEFT": on the top one; the other
  // banner (other words: both) emptied. An empty banner is hidden, one with text shown.
  void UpdateBanner(const std::string& direction, const std::string& message);

  // All lasers off, then the one of the direction: condition 1 in the good colour, 0 in the
  // bad one, any other value off.
  void FireRequest(const std::string& direction, int condition);
  void FireAll(int condition);
  void FireUp(int condition);
  void FireDown(int condition);
  void FireLeft(int condition);
  void FireRight(int condition);

  void InitializeSkipButton();
  void UpdateSkipButton(bool topActive);
  // Each visible skip button stops taking taps and fades out.
  void KillSkipButton();
  // The button's image from its current alpha to 0 at 1 per second.
  void FadeOutButton(platform::engine::GameObject* button);

  // A fade task on objImage: alpha set to startAlpha, finalAlpha clamped to 0..1; from this
  // frame on, once per frame, the alpha moves toward the final value by speed x frame time
  // without passing it; once there, fadeObj is switched by `active` (when both are given),
  // functionName is sent to receiverObj (when both are given) and the task ends.
  void FadeSystem(platform::ui::Image* objImage, float startAlpha, float finalAlpha, float speed,
                  platform::engine::GameObject* receiverObj = nullptr, const std::string& functionName = "",
                  platform::engine::GameObject* fadeObj = nullptr, std::optional<bool> active = std::nullopt);
  // FadeSystem only when `fade` is true.
  void SubmitFadeObj(bool fade, platform::ui::Image* objImage, float startAlpha, float finalAlpha,
                     float speed, platform::engine::GameObject* receiverObj = nullptr,
                     const std::string& functionName = "", platform::engine::GameObject* fadeObj = nullptr,
                     std::optional<bool> active = std::nullopt);
  static platform::ui::Color GetColorWithNewAlpha(platform::ui::Color oldColor, float newAlpha);

 protected:
  void Start() override;
  void Update() override;

 private:
  platform::engine::Coroutine Fade(platform::engine::ObjectRef<platform::ui::Image> image, float finalAlpha,
                                   float speed,
                                   platform::engine::ObjectRef<platform::engine::GameObject> receiver,
                                   std::string functionName,
                                   platform::engine::ObjectRef<platform::engine::GameObject> fadeObj,
                                   std::optional<bool> active);
  void ShowPair(platform::engine::GameObject* upRight, platform::engine::GameObject* downLeft,
                platform::ui::Image* upRightImage, platform::ui::Image* downLeftImage,
                const std::string& direction, bool fadeBool, float startFadeAlpha, float finalFadeAlpha,
                float fadeSpeed, platform::engine::GameObject* receiverObj, const std::string& functionName);
  void FireOne(platform::ui::Image* laser, int condition);
  void HideAll();
};

}  // namespace app
