/*
 * Runs position, scale, fade and rotation tweens together on one panel, then destroys the panel
 * and checks that no tween outlives it.
 */
#include "platform/ui/tween_ui.h"

#include <gmock/gmock.h>

#include "anim_fixture.h"
#include "platform/engine/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"

namespace ui_anim_test {
namespace {

using namespace platform::ui;
using platform::engine::GameObject;

using UiTweenTest = EngineFixture;

TEST_F(UiTweenTest, RectPropertiesMoveAndDieWithTheirObject) {
  Canvas* canvas = CreateCanvas("Canvas");
  Image* panel = CreatePanel("Panel", canvas->gameObject(), Color::white());
  RectTransform* rect = RectTransform::Of(panel->gameObject());
  rect->anchoredPosition = {0, 0};

  UiTweens::AnchorPos(rect, {100, -50}, 1.0f).SetEase(Ease::Linear);
  UiTweens::Scale(rect, 2.0f, 1.0f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo);
  UiTweens::Fade(panel, 0.0f, 1.0f).SetEase(Ease::Linear);
  UiTweens::LocalRotate(rect, {0, 0, 90}, 1.0f).SetEase(Ease::Linear);
  Frame(0.5);
  EXPECT_FLOAT_EQ(rect->anchoredPosition.x, 50);
  EXPECT_FLOAT_EQ(rect->anchoredPosition.y, -25);
  EXPECT_FLOAT_EQ(rect->LocalScale().x, 1.5f);
  EXPECT_FLOAT_EQ(panel->color.a, 0.5f);
  EXPECT_NEAR(rect->LocalEulerAngles().z, 45, 1e-3f);
  // At 1.5 s the three single-pass tweens have ended, which leaves the yoyo scale as the one
  // active tween.
  Frame(1.0);  // scale on its way back
  EXPECT_FLOAT_EQ(rect->LocalScale().y, 1.5f);
  EXPECT_EQ(Tweens::ActiveCount(), 1);

  // The scale tween would run until 2 s and the two short frames only reach 1.7 s, so the count
  // drops to 0 through the destruction, not by finishing.
  platform::engine::Destroy(panel->gameObject());
  Frame(0.1);
  Frame(0.1);
  EXPECT_EQ(Tweens::ActiveCount(), 0);
  // A null target yields an inactive handle.
  EXPECT_FALSE(UiTweens::Scale(nullptr, 1.0f, 1.0f).IsActive());
}

}  // namespace
}  // namespace ui_anim_test
