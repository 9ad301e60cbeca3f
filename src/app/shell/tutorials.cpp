/*
 * Runs two kinds of tutorial. The paged one shows one page object at a time, with title and step
 * text, and destroys its own object when the player goes past the last page. The animated one is a
 * set of parts that callers switch with direction words: player, enemies, helper pictures, brush,
 * lasers, banners and skip buttons. Its Start fits the lasers to the screen, looks up images and
 * sprites and then hides everything. Fades run as coroutines beside this and can report their end
 * to a receiver, while Update keeps the laser pictures cycling.
 */
#include "app/shell/tutorials.h"

#include <algorithm>
#include <cmath>

#include "app/shell/localization.h"
#include "app/shell/seam_games.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"

namespace app {

using platform::engine::GameObject;
using platform::engine::ObjectRef;
using platform::ui::Image;

namespace {

void Show(GameObject* object, bool on) {
  if (object) object->SetActive(on);
}

}  // namespace

// ---- the paged tutorial ----

void TutorialManager::OnEnable() {
  m_allSeen.assign(m_tutorialPages.size(), false);
  SetCurrentPage(0);
  // Labels and keys are paired by index; whatever one list has beyond the other is ignored.
  const std::size_t n = std::min(m_tutorialTextLabel.size(), m_tutorialTexts.size());
  for (std::size_t i = 0; i < n; ++i)
    if (m_tutorialTextLabel[i])
      m_tutorialTextLabel[i]->SetText(LocalizationDataFile::GetLocalization(m_tutorialTexts[i]));
}

// Callers check the range first, since a page outside the list would hide all pages. Pages count
// from 0, so page 2 reads as step 3; the total is a constant, not the number of pages. One space
// is added, before the kOfKey text, so other gaps have to come from the texts.
void TutorialManager::SetCurrentPage(int page) {
  m_currentPage = page;
  for (int i = 0; i < static_cast<int>(m_tutorialPages.size()); ++i)
    if (m_tutorialPages[i]) m_tutorialPages[i]->SetActive(i == page);
  // A page without a title key (scene data shorter than the pages) keeps the title as it is.
  if (title && page >= 0 && page < static_cast<int>(m_tutorialTitleText.size()))
    title->SetText(LocalizationDataFile::GetLocalization(m_tutorialTitleText[page]));
  if (step)
    step->SetText(LocalizationDataFile::GetLocalization(kStepKey) + std::to_string(page + 1) + " " +
                  LocalizationDataFile::GetLocalization(kOfKey) + kFixedTotal);
  if (m_leftArrow) m_leftArrow->SetInteractable(page > 0);
}

void TutorialManager::GoLeftByAmount(int amount) {
  const int page = m_currentPage - amount;
  if (page < 0 || page >= static_cast<int>(m_tutorialPages.size())) return;
  SetCurrentPage(page);
}

// Going past the last page is how the tutorial ends: with four pages, page 3 plus 1 gives 4, and
// RegisterPage destroys the object. GoLeftByAmount ignores a target outside the pages instead.
void TutorialManager::GoRightByAmount(int amount) {
  const int page = m_currentPage + amount;
  if (page < 0) return;
  if (page < static_cast<int>(m_tutorialPages.size()))
    SetCurrentPage(page);
  else
    RegisterPage();
}

void TutorialManager::RegisterPage() { platform::engine::Destroy(gameObject()); }

// ---- the animated tutorial ----

TutorialControllerScript::DISPLAY TutorialControllerScript::DisplayClass(int width, int height) {
  // One factor is widened first so the product cannot overflow int. The limits are exclusive, and
  // orientation plays no part: 1024 x 768 = 786432 is past 756736 but under 893466, so XGA, and
  // 1920 x 1080 = 2073600 is FHD.
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  if (pixels < 512160) return DISPLAY::P480;
  if (pixels < 670720) return DISPLAY::DVGA;
  if (pixels < 756736) return DISPLAY::P640;
  if (pixels < 893466) return DISPLAY::XGA;
  if (pixels < 1537050) return DISPLAY::P750;
  if (pixels < 2609664) return DISPLAY::FHD;
  return DISPLAY::QXGA;
}

// Anchors are fractions of the parent, so values under 0 or over 1 reach past its edges: a maximum
// x of 1.52 ends 52% of the parent's width beyond the right side.
TutorialControllerScript::LaserLayout TutorialControllerScript::LaserLayoutFor(DISPLAY display) {
  switch (display) {
    case DISPLAY::XGA:
    case DISPLAY::QXGA:
      return {{{0.32f, -0.05f}, {0.62f, 0.4f}},
              {{0.35f, 0.565f}, {0.65f, 1.0f}},
              {{0.23f, 0.25f}, {1.52f, 0.69f}},
              {{-0.03f, 0.25f}, {0.28f, 0.69f}}};
    case DISPLAY::DVGA:
      return {{{0.32f, -0.03f}, {0.62f, 0.41f}},
              {{0.35f, 0.56f}, {0.65f, 1.0f}},
              {{0.26f, 0.25f}, {1.56f, 0.69f}},
              {{-0.06f, 0.25f}, {0.24f, 0.69f}}};
    default:  // P480, P640, P750, FHD
      return {{{0.32f, -0.017f}, {0.62f, 0.423f}},
              {{0.35f, 0.55f}, {0.65f, 1.0f}},
              {{0.33f, 0.25f}, {1.62f, 0.69f}},
              {{-0.12f, 0.25f}, {0.17f, 0.69f}}};
  }
}

void TutorialControllerScript::FitLasers() {
  const LaserLayout layout =
      LaserLayoutFor(DisplayClass(platform::engine::Screen::Width(), platform::engine::Screen::Height()));
  auto fit = [](platform::ui::RectTransform* rt, const LaserAnchors& a) {
    if (!rt) return;
    rt->anchorMin = a.min;
    rt->anchorMax = a.max;
  };
  fit(LaserDownRT, layout.down);
  fit(LaserUpRT, layout.up);
  fit(LaserRightRT, layout.right);
  fit(LaserLeftRT, layout.left);
}

// Without an active profile the boy's sprites are used. There is no left sprite, because
// UpdatePlayer mirrors the right one. A new choice becomes visible at the next UpdatePlayer.
void TutorialControllerScript::PickPlayerSprites() {
  const auto profile = Games().gameData->GetActiveProfile();
  const bool girl = profile && profile->Image == 1;
  PlayerIdleSprite = girl ? GirlIdleSprite : BoyIdleSprite;
  PlayerShootUpSprite = girl ? GirlUpSprite : BoyUpSprite;
  PlayerShootDownSprite = girl ? GirlDownSprite : BoyDownSprite;
  PlayerShootRightSprite = girl ? GirlRightSprite : BoyRightSprite;
}

// The order matters: HideAll goes through UpdatePlayer, which uses the image found by take and the
// idle sprite picked just before. A pointer set beforehand survives when its object lacks the
// component.
void TutorialControllerScript::Start() {
  FitLasers();
  auto take = [](GameObject* object, Image*& image, platform::ui::RectTransform*& rt) {
    if (!object) return;
    if (auto* found = object->GetComponent<Image>()) image = found;
    if (auto* found = platform::ui::RectTransform::Of(object)) rt = found;
  };
  take(PlayerObject, PlayerImage, PlayerRT);
  take(EnemyUpObject, EnemyUpImage, EnemyUpRT);
  take(EnemyDownObject, EnemyDownImage, EnemyDownRT);
  take(EnemyLeftObject, EnemyLeftImage, EnemyLeftRT);
  take(EnemyRightObject, EnemyRightImage, EnemyRightRT);
  PickPlayerSprites();
  HideAll();
}

// "NONE" is no special word: the methods called here treat a direction they do not know as a
// request to hide. The banner labels are looked up before UpdateBanner so that it can empty them.
void TutorialControllerScript::HideAll() {
  UpdatePlayer("NONE");
  UpdateEnemy("NONE");
  UpdateTutorialFairy("NONE");
  UpdateTutorialBrush("NONE");
  UpdateTutorialBillBoard("NONE");
  FireRequest("NONE", 0);
  if (TopMessengerObject && !TopBannerText)
    TopBannerText = TopMessengerObject->GetComponentInChildren<platform::ui::TextLabel>(true);
  if (BottomMessengerObject && !BottomBannerText)
    BottomBannerText = BottomMessengerObject->GetComponentInChildren<platform::ui::TextLabel>(true);
  UpdateBanner("NONE", "");
  InitializeSkipButton();
}

void TutorialControllerScript::UpdatePlayer(const std::string& direction, bool fadeBool, float startFadeAlpha,
                                            float finalFadeAlpha, float fadeSpeed, GameObject* receiverObj,
                                            const std::string& functionName) {
  platform::ui::SpritePtr sprite = PlayerIdleSprite;
  bool shown = true;
  float scaleX = 1;
  if (direction == "UP") {
    sprite = PlayerShootUpSprite;
  } else if (direction == "DOWN") {
    sprite = PlayerShootDownSprite;
  } else if (direction == "RIGHT") {
    sprite = PlayerShootRightSprite;
  } else if (direction == "LEFT") {
    sprite = PlayerShootRightSprite;
    // The scale is written on each call, so the next direction takes the mirroring back.
    scaleX = -1;
  } else if (direction == "IDLE") {
    // The only direction of the player that fades.
    SubmitFadeObj(fadeBool, PlayerImage, startFadeAlpha, finalFadeAlpha, fadeSpeed, receiverObj,
                  functionName);
  } else {
    shown = false;
  }
  if (PlayerImage) PlayerImage->SetSprite(sprite);
  if (PlayerRT) PlayerRT->SetLocalScale({scaleX, 1, 1});
  Show(PlayerObject, shown);
}

void TutorialControllerScript::UpdateEnemy(const std::string& direction, bool fadeBool, float startFadeAlpha,
                                           float finalFadeAlpha, float fadeSpeed, GameObject* receiverObj,
                                           const std::string& functionName) {
  // All four go off first, so at most one enemy shows and an unknown direction leaves none.
  Show(EnemyUpObject, false);
  Show(EnemyDownObject, false);
  Show(EnemyLeftObject, false);
  Show(EnemyRightObject, false);
  GameObject* enemy = nullptr;
  Image* image = nullptr;
  if (direction == "UP") {
    enemy = EnemyUpObject;
    image = EnemyUpImage;
  } else if (direction == "DOWN") {
    enemy = EnemyDownObject;
    image = EnemyDownImage;
  } else if (direction == "LEFT") {
    enemy = EnemyLeftObject;
    image = EnemyLeftImage;
  } else if (direction == "RIGHT") {
    enemy = EnemyRightObject;
    image = EnemyRightImage;
  } else {
    return;
  }
  Show(enemy, true);
  SubmitFadeObj(fadeBool, image, startFadeAlpha, finalFadeAlpha, fadeSpeed, receiverObj, functionName);
}

// Four directions share two objects: UP and RIGHT use the first, DOWN and LEFT the second. Another
// word hides both and starts no fade.
void TutorialControllerScript::ShowPair(GameObject* upRight, GameObject* downLeft, Image* upRightImage,
                                        Image* downLeftImage, const std::string& direction, bool fadeBool,
                                        float startFadeAlpha, float finalFadeAlpha, float fadeSpeed,
                                        GameObject* receiverObj, const std::string& functionName) {
  const bool isUpRight = direction == "UP" || direction == "RIGHT";
  const bool isDownLeft = direction == "DOWN" || direction == "LEFT";
  Show(upRight, isUpRight);
  Show(downLeft, isDownLeft);
  if (isUpRight || isDownLeft)
    SubmitFadeObj(fadeBool, isUpRight ? upRightImage : downLeftImage, startFadeAlpha, finalFadeAlpha,
                  fadeSpeed, receiverObj, functionName);
}

void TutorialControllerScript::UpdateTutorialFairy(const std::string& direction, bool fadeBool,
                                                   float startFadeAlpha, float finalFadeAlpha,
                                                   float fadeSpeed, GameObject* receiverObj,
                                                   const std::string& functionName) {
  ShowPair(ToothfairyUpRight, ToothfairyDownLeft, ToothfairyUpRightImage, ToothfairyDownLeftImage, direction,
           fadeBool, startFadeAlpha, finalFadeAlpha, fadeSpeed, receiverObj, functionName);
}

void TutorialControllerScript::UpdateTutorialBillBoard(const std::string& direction, bool fadeBool,
                                                       float startFadeAlpha, float finalFadeAlpha,
                                                       float fadeSpeed, GameObject* receiverObj,
                                                       const std::string& functionName) {
  ShowPair(BillboardUpRight, BillboardDownLeft, BillboardUpRightImage, BillboardDownLeftImage, direction,
           fadeBool, startFadeAlpha, finalFadeAlpha, fadeSpeed, receiverObj, functionName);
}

void TutorialControllerScript::UpdateTutorialBrush(const std::string& direction) {
  Show(TutorialUpObject, direction == "UP");
  Show(TutorialDownObject, direction == "DOWN");
  Show(TutorialLeftObject, direction == "LEFT");
  Show(TutorialRightObject, direction == "RIGHT");
}

void TutorialControllerScript::UpdateBanner(const std::string& direction, const std::string& message) {
  // UP and RIGHT put the message in the bottom banner, DOWN and LEFT in the top one. Both banners
  // are written on each call, so the unused one is emptied and hidden, as is one given an empty
  // message.
  std::string top, bottom;
  if (direction == "UP" || direction == "RIGHT")
    bottom = message;
  else if (direction == "DOWN" || direction == "LEFT")
    top = message;
  auto put = [](GameObject* banner, platform::ui::TextLabel* text, const std::string& value) {
    if (text) text->SetText(value);
    Show(banner, !value.empty());
  };
  put(TopMessengerObject, TopBannerText, top);
  put(BottomMessengerObject, BottomBannerText, bottom);
}

// 1 lights the laser in the good colour, 0 in the bad one, and another number switches it off.
// Just the image is disabled; its object stays active.
void TutorialControllerScript::FireOne(Image* laser, int condition) {
  if (!laser) return;
  if (condition == 1) {
    laser->color = GoodLaserColor;
    laser->SetEnabled(true);
  } else if (condition == 0) {
    laser->color = BadLaserColor;
    laser->SetEnabled(true);
  } else {
    laser->SetEnabled(false);
  }
}

// Clears all four before lighting one, so at most one laser is on. FireAll does not go through
// here because its lasers have to stay on together.
void TutorialControllerScript::FireRequest(const std::string& direction, int condition) {
  for (Image* laser : {LaserUpImage, LaserDownImage, LaserLeftImage, LaserRightImage})
    if (laser) laser->SetEnabled(false);
  if (direction == "UP")
    FireUp(condition);
  else if (direction == "DOWN")
    FireDown(condition);
  else if (direction == "LEFT")
    FireLeft(condition);
  else if (direction == "RIGHT")
    FireRight(condition);
}

void TutorialControllerScript::FireAll(int condition) {
  FireUp(condition);
  FireDown(condition);
  FireLeft(condition);
  FireRight(condition);
}

void TutorialControllerScript::FireUp(int condition) { FireOne(LaserUpImage, condition); }
void TutorialControllerScript::FireDown(int condition) { FireOne(LaserDownImage, condition); }
void TutorialControllerScript::FireLeft(int condition) { FireOne(LaserLeftImage, condition); }
void TutorialControllerScript::FireRight(int condition) { FireOne(LaserRightImage, condition); }

void TutorialControllerScript::InitializeSkipButton() {
  Show(TBSkipButtonObject, false);
  Show(BBSkipButtonObject, false);
}

void TutorialControllerScript::UpdateSkipButton(bool topActive) {
  Show(TBSkipButtonObject, topActive);
  Show(BBSkipButtonObject, !topActive);
}

// A hidden button is left alone. The control is locked before the fade, since the object stays
// active and could otherwise still be tapped for about a second.
void TutorialControllerScript::KillSkipButton() {
  for (GameObject* button : {TBSkipButtonObject, BBSkipButtonObject}) {
    if (!button || !button->ActiveSelf()) continue;
    if (auto* control = button->GetComponent<platform::ui::Button>()) control->SetInteractable(false);
    FadeOutButton(button);
  }
}

void TutorialControllerScript::FadeOutButton(GameObject* button) {
  Image* image = button ? button->GetComponent<Image>() : nullptr;
  if (image) FadeSystem(image, image->color.a, 0, 1);
}

// With fade off nothing happens at all: the alpha stays and functionName is not sent, so a caller
// waiting for that message must ask for a fade.
void TutorialControllerScript::SubmitFadeObj(bool fade, Image* objImage, float startAlpha, float finalAlpha,
                                             float speed, GameObject* receiverObj,
                                             const std::string& functionName, GameObject* fadeObj,
                                             std::optional<bool> active) {
  if (fade) FadeSystem(objImage, startAlpha, finalAlpha, speed, receiverObj, functionName, fadeObj, active);
}

void TutorialControllerScript::FadeSystem(Image* objImage, float startAlpha, float finalAlpha, float speed,
                                          GameObject* receiverObj, const std::string& functionName,
                                          GameObject* fadeObj, std::optional<bool> active) {
  if (!objImage) return;
  // Set at once, so the image cannot show its old alpha before the coroutine's first step.
  objImage->color.a = startAlpha;
  StartCoroutine(
      Fade(objImage, std::clamp(finalAlpha, 0.0f, 1.0f), speed, receiverObj, functionName, fadeObj, active));
}

// Parameters are taken by value because the coroutine outlives the call; a reference to the
// caller's string could dangle after the first wait. The image is looked up again in each pass, so
// one destroyed during the wait ends the fade without a message.
platform::engine::Coroutine TutorialControllerScript::Fade(ObjectRef<Image> image, float finalAlpha,
                                                           float speed, ObjectRef<GameObject> receiver,
                                                           std::string functionName,
                                                           ObjectRef<GameObject> fadeObj,
                                                           std::optional<bool> active) {
  // Checked from this frame on: a fade that is already there ends at once.
  while (image) {
    Image& target = *image.Get();
    // An exact comparison works because the last step assigns finalAlpha itself. The object is
    // switched before the receiver hears of the end.
    if (target.color.a == finalAlpha) {
      if (active && fadeObj) fadeObj->SetActive(*active);
      if (!functionName.empty() && receiver) platform::engine::SendMessage(receiver, functionName);
      co_return;
    }
    // A speed of 0 or less holds the alpha instead of running it away from the target.
    const float stepSize = std::max(0.0f, speed) * platform::engine::Time::DeltaTime();
    const float distance = finalAlpha - target.color.a;
    // Moves toward the target from either side without passing it. From 0 to 1 at speed 2 with
    // frames of 0.2 s a step is 0.4: the alpha goes 0.4, 0.8, then the remaining 0.2 is less than
    // a step and it becomes 1. The next pass, a frame later, reports the end.
    target.color.a =
        std::abs(distance) <= stepSize ? finalAlpha : target.color.a + std::copysign(stepSize, distance);
    co_await platform::engine::NextFrame();
  }
}

platform::ui::Color TutorialControllerScript::GetColorWithNewAlpha(platform::ui::Color oldColor,
                                                                   float newAlpha) {
  oldColor.a = newAlpha;
  return oldColor;
}

void TutorialControllerScript::Update() {
  AnimeTimer += platform::engine::Time::DeltaTime();
  if (AnimeTimer <= AnimDelay) return;
  // Subtracting instead of resetting keeps the overshoot, so uneven frames do not slow the average
  // pace: with a delay of 0.1, a timer at 0.13 carries 0.03 over. One call advances one picture at
  // most.
  AnimeTimer -= AnimDelay;
  if (LaserSprite.empty()) return;
  // Three sprites run 0, 1, 2, 0. Lasers that are off get the picture too, so one switched on
  // later is in step with the others.
  AnimIndex = AnimIndex + 1 >= static_cast<int>(LaserSprite.size()) ? 0 : AnimIndex + 1;
  for (Image* laser : {LaserUpImage, LaserDownImage, LaserLeftImage, LaserRightImage})
    if (laser) laser->SetSprite(LaserSprite[static_cast<std::size_t>(AnimIndex)]);
}

}  // namespace app
