// The renderer against the 16.7 ms frame budget of 60 frames per second, headless on a
// phone-sized screen (1080 x 1920): one engine frame plus one drawn frame of
//   BM_RenderControls  a full screen of controls (panel, title, twelve buttons with
//                      labels and placeholder sprites, input fields, a radial timer, rich
//                      text paragraphs)
//   BM_RenderWorld     a world scene of `sprites` sprite renderers through the main camera
//                      (placeholders, a few mirrored and turned) under a small HUD canvas
//   BM_FrameNoRender   the controls screen with the engine frame only (the host's headless
//                      loop with drawing switched off)
// Counters: budget_ns, the frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/render/renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/world2d.h"

namespace {

using namespace platform;
using ui::Color;
using ui::RectTransform;

// Seconds per frame, used both as the step given to Tick and, times 1e9, as the budget of about
// 16.67 million ns. Each tick advances the engine by this fixed step, however long the iteration
// really takes.
constexpr double kFrame = 1.0 / 60.0;

// Both anchors sit on the parent's lower left corner, so x and y count up from there and sizeDelta
// is the whole size, not a margin. The callers' numbers fit a centred pivot: x 540 with width 1000
// spans 40 to 1040 of the 1080 wide screen.
void Place(engine::Component* c, float x, float y, float w, float h) {
  RectTransform* rt = RectTransform::Of(c);
  rt->anchorMin = rt->anchorMax = {0, 0};
  rt->anchoredPosition = {x, y};
  rt->sizeDelta = {w, h};
}

void BuildControls() {
  ui::Canvas* canvas = ui::CreateCanvas("Canvas");
  ui::CreatePanel("Background", canvas->gameObject(), Color(0.95f, 0.97f, 1.0f));
  ui::TextLabel* title = ui::CreateText("Title", canvas->gameObject(), "<b>Brushing</b> <color=#1565C0>games</color>",
                                        {1000, 120}, 72);
  Place(title, 540, 1820, 1000, 120);
  title->alignment = ui::TextAlignment::Center;
  for (int i = 0; i < 12; ++i) {
    ui::Button* b = ui::CreateButton("Button " + std::to_string(i), canvas->gameObject(),
                                     "Level " + std::to_string(i + 1), {460, 110});
    // Two columns, with i / 2 as the row in integer division. Button 7 is in the right column, row
    // 3, at y 1620 - 450 = 1170; the last row ends up at 870, above the input fields.
    Place(b, i % 2 == 0 ? 290.0f : 790.0f, 1620.0f - 150.0f * static_cast<float>(i / 2), 460, 110);
    b->GetComponent<ui::Image>()->SetSprite("UI_Resources/LevelButton" + std::to_string(i % 3));
    b->GetComponent<ui::Image>()->type = ui::Image::Type::Sliced;
  }
  for (int i = 0; i < 2; ++i) {
    ui::InputField* f = ui::CreateInputField("Field " + std::to_string(i), canvas->gameObject(),
                                             i == 0 ? "E-mail" : "Password", {900, 100});
    Place(f, 540, 620.0f - 130.0f * static_cast<float>(i), 900, 100);
    // Only the second field gets text, so the screen holds one empty and one filled field.
    if (i == 1) {
      f->contentType = ui::InputField::ContentType::Password;
      f->SetText("secret");
    }
  }
  ui::Image* timer = ui::CreateImage("Timer", canvas->gameObject(), {220, 220});
  Place(timer, 540, 230, 220, 220);
  timer->type = ui::Image::Type::Filled;
  timer->SetFillAmount(0.65f);
  timer->color = Color(0.2f, 0.7f, 0.4f);
  ui::TextLabel* body = ui::CreateText(
      "Body", canvas->gameObject(),
      "Brush <i>every</i> side for two minutes. <u>Good speed</u> fights the enemies; pressing too hard "
      "slows you down. Stars and rewards wait at the end of each level.",
      {1000, 160}, 36);
  // A bottom margin of 60 plus half the height of 160.
  Place(body, 540, 60 + 80, 1000, 160);
}

void BuildWorld(int sprites) {
  engine::GameObject* cam = engine::GameObject::Create("Main Camera");
  cam->SetTag("MainCamera");
  // Half the visible height in world units: 10 units high and, at 1080 x 1920, 5.625 wide, so x
  // runs from about -2.8 to 2.8.
  cam->AddComponent<ui::Camera>()->orthographicSize = 5;
  ui::Transform::Of(cam)->SetPosition({0, 0, -10});
  // The layers are shared state and outlive the scene; ~Env puts the defaults back. They are set
  // before the sprites below pick theirs by name.
  ui::SortingLayers::SetLayers({"BACKGROUND", "Default", "OVERGROUND"});
  for (int i = 0; i < sprites; ++i) {
    engine::GameObject* g = engine::GameObject::Create("Enemy " + std::to_string(i));
    auto* sr = g->AddComponent<ui::SpriteRenderer>();
    sr->SetSprite("EnemySprites/Enemy_" + std::to_string(i % 6));
    sr->sortingOrder = i;
    sr->SetSortingLayerName(i % 3 == 0 ? "BACKGROUND" : "Default");
    ui::Transform* t = ui::Transform::Of(g);
    // Rows of six, one unit apart from -2.5 to 2.5. Sprite 35 lands at x 2.5, y -4 + 5 * 1.1 =
    // 1.5. From sprite 54 on (row 9, y 5.9) the centres lie above the camera's top edge at 5.
    t->SetPosition({-2.5f + static_cast<float>(i % 6), -4.0f + static_cast<float>(i / 6) * 1.1f, 0});
    // A negative x scale mirrors the sprite. The two conditions overlap: sprite 17 is both
    // mirrored and turned.
    if (i % 4 == 1) t->SetLocalScale({-1, 1, 1});
    if (i % 5 == 2) t->SetLocalEulerAngles({0, 0, 30});
  }
  ui::Canvas* hud = ui::CreateCanvas("HUD");
  ui::TextLabel* score = ui::CreateText("Score", hud->gameObject(), "Score 1200", {400, 90}, 60);
  Place(score, 240, 1850, 400, 90);
}

struct Env {
  Env() {
    engine::Screen::SetSize(1080, 1920);
    engine = std::make_unique<engine::Engine>();
  }
  // The explicit resets destroy the renderer and then the engine while the screen size and sorting
  // layers are still the scene's. Left to the members' own destruction, both would go only after
  // the shared settings had been reset.
  ~Env() {
    renderer.reset();
    engine.reset();
    ui::SortingLayers::ResetToDefaults();
    engine::Screen::ResetToDefaults();
  }
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<render::Renderer> renderer = std::make_unique<render::Renderer>();
};

void BM_RenderControls(benchmark::State& state) {
  Env env;
  BuildControls();
  // Three untimed frames keep the work of the first ones out of the measurement.
  for (int i = 0; i < 3; ++i) {
    env.engine->Tick(kFrame);
    env.renderer->RenderFrame();
  }
  for (auto _ : state) {
    env.engine->Tick(kFrame);
    env.renderer->RenderFrame();
  }
  state.counters["budget_ns"] = kFrame * 1e9;
}

void BM_RenderWorld(benchmark::State& state) {
  Env env;
  BuildWorld(static_cast<int>(state.range(0)));
  for (int i = 0; i < 3; ++i) {
    env.engine->Tick(kFrame);
    env.renderer->RenderFrame();
  }
  for (auto _ : state) {
    env.engine->Tick(kFrame);
    env.renderer->RenderFrame();
  }
  state.counters["budget_ns"] = kFrame * 1e9;
}

// Env still creates a renderer, but it is never called here, so the difference from
// BM_RenderControls is roughly the cost of drawing.
void BM_FrameNoRender(benchmark::State& state) {
  Env env;
  BuildControls();
  for (auto _ : state) env.engine->Tick(kFrame);
  state.counters["budget_ns"] = kFrame * 1e9;
}

}  // namespace

BENCHMARK(BM_RenderControls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderWorld)->ArgName("sprites")->Arg(36)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameNoRender)->Unit(benchmark::kMillisecond);
