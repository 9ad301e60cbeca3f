// Small screens of the UI model drawn headless, checked at chosen pixels: controls in
// their rects, canvas order, canvas groups, hidden objects, fills, mirrored world sprites,
// input fields, and a screenshot a person can look at.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/resources.h"
#include "platform/render/renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/gui.h"
#include "platform/ui/input.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/world2d.h"
#include "support/test_support.h"

namespace platform::render {
namespace {

using engine::GameObject;
using ui::Color;
using ui::RectTransform;
using ui::Vector2;

// A portrait screen in pixels. Tests use screen points with (0, 0) at the bottom left, so the
// centre is (180, 320).
constexpr int kW = 360, kH = 640;
const Rgba kBackground{0.1f, 0.1f, 0.12f, 1};

bool Near(Rgba a, Rgba b, float tol = 0.06f) {
  return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}
// Lets a drawn pixel be compared directly with a colour of the UI model; alpha is still ignored.
bool Near(Rgba a, Color b, float tol = 0.06f) { return Near(a, Rgba{b.r, b.g, b.b, b.a}, tol); }

std::string Show(Rgba c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

void PaintHalves(SDL_Surface* s) {
  SDL_Rect left{0, 0, 4, 8}, right{4, 0, 4, 8};
  SDL_FillRect(s, &left, SDL_MapRGBA(s->format, 255, 0, 0, 255));
  SDL_FillRect(s, &right, SDL_MapRGBA(s->format, 0, 0, 255, 255));
}

// Builds a UI with the real engine, draws it without a window and reads pixels back. A test
// creates its objects, calls Frame(), then probes with At() or Ink(). Changes made after a Frame()
// are checked after the next one.
class Scene : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Screen::SetSize(kW, kH);
    engine::Resources::SetRoot(res_.path());
    engine_ = std::make_unique<engine::Engine>();
    // With width and height 0 the renderer follows engine::Screen, which is why the screen size is
    // set first. The last test relies on this when it resizes the screen.
    renderer_ = std::make_unique<Renderer>(RendererOptions{0, 0, {}, kBackground});
  }
  // The renderer goes before the engine whose scene it draws. The rest is global state that would
  // otherwise leak into the next test: input, sprites, sorting layers, resource root and screen
  // size.
  void TearDown() override {
    renderer_.reset();
    engine_.reset();
    ui::InputInjector::Clear();
    ui::Sprites::Clear();
    ui::SortingLayers::ResetToDefaults();
    engine::Resources::SetRoot({});
    engine::Screen::ResetToDefaults();
  }
  // One engine frame and one drawn frame.
  void Frame() {
    // The tick comes first so that the drawn frame shows the scene after its update.
    engine_->Tick(1.0 / 60);
    renderer_->RenderFrame();
  }
  Rgba At(float x, float y) { return renderer_->ScreenPixel(x, y); }
  // Any pixel in the box differs from the background.
  bool Ink(float x0, float y0, float x1, float y1) {
    // The tolerance of 0.02 is strict on purpose: faint glyph edges count as ink, so a false
    // result means the box is really empty.
    for (float y = y0; y < y1; y += 1)
      for (float x = x0; x < x1; x += 1)
        if (!Near(At(x, y), kBackground, 0.02f)) return true;
    return false;
  }
  // A canvas at 1 canvas unit per screen pixel.
  ui::Canvas* Canvas(int order = 0) { return ui::CreateCanvas("Canvas", {kW, kH}, 0, order); }
  // Places a UI object's rect with its centre at screen point (x, y).
  static void Place(engine::Component* c, float x, float y, float w, float h) {
    RectTransform* rt = RectTransform::Of(c);
    // Both anchors sit on the parent's bottom-left corner and the pivot is the centre, so the
    // position is the centre and sizeDelta is the full size. On these canvases (180, 320, 160, 60)
    // covers x 100..260 and y 290..350.
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0.5f, 0.5f};
    rt->anchoredPosition = {x, y};
    rt->sizeDelta = {w, h};
  }
  // Writes an 8 x 8 picture where the renderer looks for a sprite of that name. A test that needs
  // its size in canvas or world units also registers a ui::Sprite under the same name.
  void SavePicture(const std::string& name, void (*paint)(SDL_Surface*)) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
    paint(s);
    std::filesystem::create_directories(res_.path() / "sprites");
    ASSERT_EQ(IMG_SavePNG(s, (res_.path() / "sprites" / (name + ".png")).c_str()), 0);
    SDL_FreeSurface(s);
  }

  // Members are destroyed in reverse order, so the temporary folder outlasts the engine and the
  // renderer.
  testing_support::TempDir res_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<Renderer> renderer_;
};

TEST_F(Scene, ButtonColourInsideItsRectAndBackgroundOutside) {
  ui::Canvas* canvas = Canvas();
  // The caption is empty so that no glyph covers the centre pixel probed below.
  ui::Button* button = ui::CreateButton("Play", canvas->gameObject(), "", {160, 60});
  Place(button, 180, 320, 160, 60);
  button->GetComponent<ui::Image>()->color = Color(0.9f, 0.2f, 0.1f);
  Frame();
  EXPECT_TRUE(Near(At(180, 320), Color(0.9f, 0.2f, 0.1f))) << Show(At(180, 320));
  // This probe and the next sit 5 pixels inside opposite corners; the four in the loop sit 5
  // pixels outside the edges.
  EXPECT_TRUE(Near(At(105, 295), Color(0.9f, 0.2f, 0.1f)));
  EXPECT_TRUE(Near(At(255, 345), Color(0.9f, 0.2f, 0.1f)));
  for (Vector2 out : {Vector2{95, 320}, Vector2{265, 320}, Vector2{180, 285}, Vector2{180, 355}})
    EXPECT_TRUE(Near(At(out.x, out.y), kBackground)) << out.x << "," << out.y;
}

TEST_F(Scene, LabelInkStaysInItsRect) {
  ui::Canvas* canvas = Canvas();
  ui::TextLabel* label = ui::CreateText("Title", canvas->gameObject(),
                                        "Brush <b>every</b> side of your teeth, twice a day, for two minutes",
                                        {200, 60}, 24);
  // The rect covers x 80..280 and y 370..430. The text needs more lines than 60 units can hold at
  // size 24, so cutting is really put to the test.
  Place(label, 180, 400, 200, 60);
  label->color = Color::white();
  Frame();
  EXPECT_TRUE(Ink(80, 370, 280, 430));
  EXPECT_FALSE(Ink(0, 300, 79, 500));     // left of it
  EXPECT_FALSE(Ink(282, 300, 360, 500));  // right of it
  EXPECT_FALSE(Ink(80, 300, 280, 368));   // below: lines that do not fit are cut
  EXPECT_FALSE(Ink(80, 432, 280, 500));   // above
  // A label that allows overflow shows the rest below its rect.
  label->allowOverflow = true;
  Frame();
  EXPECT_TRUE(Ink(80, 300, 280, 368));
}

TEST_F(Scene, CurvedTextBendsItsLineWithTheMiddleHighest) {
  ui::Canvas* canvas = Canvas();
  // Sixteen equal letters have equal heights, so any difference in the top of the ink comes from
  // the curve.
  ui::TextLabel* label = ui::CreateText("Banner", canvas->gameObject(), "HHHHHHHHHHHHHHHH", {300, 120}, 30);
  Place(label, 180, 320, 300, 120);
  label->color = Color::white();
  label->alignment = ui::TextAlignment::Center;
  label->enableWordWrapping = false;
  label->gameObject()->AddComponent<ui::CurvedText>()->curveScale = 1;
  // The highest ink in a column.
  auto top = [&](float x) {
    // Walks down from the rect's top edge, 320 + 60 = 380. Each step looks at seven columns, x - 3
    // to x + 3, so that a gap between letters is not taken for missing ink.
    for (float y = 380; y > 260; y -= 1)
      for (float dx = -3; dx <= 3; dx += 1)
        if (!Near(At(x + dx, y), kBackground, 0.05f)) return y;
    return 0.0f;
  };
  Frame();
  float middle = top(180), left = top(180 - 110), right = top(180 + 110);
  EXPECT_GT(middle, left + 5) << middle << " " << left;
  EXPECT_GT(middle, right + 5) << middle << " " << right;
  // Straight again without the component.
  label->GetComponent<ui::CurvedText>()->SetEnabled(false);
  Frame();
  // With the component disabled the line is flat again; 2 pixels are left for glyph edges.
  EXPECT_NEAR(top(180), top(180 - 110), 2.0f);
}

TEST_F(Scene, RadialFillAtAQuarterColoursOneQuadrant) {
  ui::Canvas* canvas = Canvas();
  ui::Image* ring = ui::CreateImage("Timer", canvas->gameObject(), {200, 200});
  // The image covers x 80..280 and y 220..420. Each probe lies 50 pixels from the centre on both
  // axes, well inside its quadrant.
  Place(ring, 180, 320, 200, 200);
  ring->color = Color::green();
  ring->type = ui::Image::Type::Filled;
  ring->fillMethod = ui::Image::FillMethod::Radial360;
  ring->fillOrigin = ui::Image::Origin360Top;
  ring->fillClockwise = true;
  ring->SetFillAmount(0.25f);
  Frame();
  EXPECT_TRUE(Near(At(230, 370), Color::green()));  // top right
  EXPECT_TRUE(Near(At(130, 370), kBackground));     // top left
  EXPECT_TRUE(Near(At(130, 270), kBackground));     // bottom left
  EXPECT_TRUE(Near(At(230, 270), kBackground));     // bottom right
}

TEST_F(Scene, ColourGradientShadesAnImageFromCornerToCorner) {
  ui::Canvas* canvas = Canvas();
  ui::Image* bar = ui::CreateImage("Bar", canvas->gameObject(), {200, 200});
  Place(bar, 180, 320, 200, 200);
  // Red is the top colour and blue the bottom one. The bar runs from y 220 to 420, so the probe at
  // 415 is (415 - 220) / 200 = 97.5% of the way to red, and the middle is an even mix.
  bar->gameObject()->AddComponent<ui::ColorGradient>()->SetVertical(Color::red(), Color::blue());
  Frame();
  Rgba top = At(180, 415), bottom = At(180, 225), mid = At(180, 320);
  EXPECT_GT(top.r, 0.85f) << Show(top);
  EXPECT_GT(bottom.b, 0.85f) << Show(bottom);
  EXPECT_TRUE(Near(mid, Rgba{0.5f, 0, 0.5f, 1}, 0.1f)) << Show(mid);
}

TEST_F(Scene, HiddenPanelsDisabledImagesAndInvisibleGroupsDrawNothing) {
  ui::Canvas* canvas = Canvas();
  ui::Image* hidden = ui::CreateImage("Hidden", canvas->gameObject(), {100, 100});
  Place(hidden, 80, 500, 100, 100);
  // The child is active itself, so it stays invisible only because its parent is inactive.
  ui::CreateImage("Child", hidden->gameObject(), {50, 50})->color = Color::red();
  hidden->color = Color::red();
  hidden->gameObject()->SetActive(false);
  ui::Image* disabled = ui::CreateImage("Disabled", canvas->gameObject(), {100, 100});
  Place(disabled, 280, 500, 100, 100);
  disabled->color = Color::red();
  disabled->SetEnabled(false);
  ui::Image* faded = ui::CreateImage("Faded", canvas->gameObject(), {100, 100});
  Place(faded, 80, 200, 100, 100);
  faded->color = Color::white();
  faded->gameObject()->AddComponent<ui::CanvasGroup>()->alpha = 0;
  ui::Image* half = ui::CreateImage("Half", canvas->gameObject(), {100, 100});
  Place(half, 280, 200, 100, 100);
  half->color = Color::white();
  half->gameObject()->AddComponent<ui::CanvasGroup>()->alpha = 0.5f;
  Frame();
  EXPECT_FALSE(Ink(40, 460, 120, 540));
  EXPECT_FALSE(Ink(240, 460, 320, 540));
  EXPECT_FALSE(Ink(40, 160, 120, 240));
  // White at alpha 0.5 over the background gives the average of the two, for example (1 + 0.1) / 2
  // = 0.55 for red.
  Rgba mid{(1 + kBackground.r) / 2, (1 + kBackground.g) / 2, (1 + kBackground.b) / 2, 1};
  EXPECT_TRUE(Near(At(280, 200), mid)) << Show(At(280, 200));
  // Shown again, it draws.
  hidden->gameObject()->SetActive(true);
  Frame();
  EXPECT_TRUE(Near(At(80, 500), Color::red()));
}

TEST_F(Scene, CanvasesDrawBySortingOrderAndChildrenBySiblingOrder) {
  // The canvas with the higher order is created first, so creation order cannot explain why its
  // image ends up on top.
  ui::Canvas* top = Canvas(5);
  ui::Canvas* bottom = Canvas(1);
  ui::Image* over = ui::CreateImage("Over", top->gameObject(), {100, 100});
  Place(over, 180, 320, 100, 100);
  over->color = Color::blue();
  ui::Image* under = ui::CreateImage("Under", bottom->gameObject(), {200, 200});
  Place(under, 180, 320, 200, 200);
  under->color = Color::red();
  ui::Image* first = ui::CreateImage("First", bottom->gameObject(), {40, 40});
  // The green square covers x 80..120 and y 220..260, wholly inside the red one, so whichever is
  // drawn later decides the pixel.
  Place(first, 100, 240, 40, 40);
  first->color = Color::green();
  Frame();
  EXPECT_TRUE(Near(At(180, 320), Color::blue()));
  EXPECT_TRUE(Near(At(100, 240), Color::green()));  // the later sibling is on top
  // The first sibling is drawn first, so the red square now covers the green one.
  RectTransform::Of(first)->SetAsFirstSibling();
  Frame();
  EXPECT_TRUE(Near(At(100, 240), Color::red()));
}

TEST_F(Scene, ScrollViewContentShowsOnlyInsideTheViewport) {
  ui::Canvas* canvas = Canvas();
  ui::ScrollRect* scroll = ui::CreateScrollView("List", canvas->gameObject(), {200, 200}, 600);
  Place(scroll, 180, 320, 200, 200);
  scroll->GetComponent<ui::Image>()->color = Color::blue();
  // At 560 units the row is far taller than the 200-unit viewport (y 220..420). Without clipping
  // it would spill over at least one edge and colour a probe 20 pixels outside.
  ui::Image* row = ui::CreateImage("Rows", scroll->Content()->gameObject(), {180, 560});
  row->color = Color::red();
  Frame();
  EXPECT_TRUE(Near(At(180, 320), Color::red())) << Show(At(180, 320));
  EXPECT_TRUE(Near(At(180, 200), kBackground)) << Show(At(180, 200));  // below the viewport
  EXPECT_TRUE(Near(At(180, 440), kBackground)) << Show(At(180, 440));  // above it
}

TEST_F(Scene, TiledImageRepeatsItsSpriteAtItsOwnSize) {
  SavePicture("Halves", PaintHalves);
  ui::Sprite s;
  s.name = "Halves";
  // The file is only 8 x 8 pixels; the tile takes its size from the registered sprite, so 160
  // units hold four tiles.
  s.size = {40, 40};  // 40 canvas units per tile
  ui::Sprites::Register(s);
  ui::Canvas* canvas = Canvas();
  ui::Image* floor = ui::CreateImage("Floor", canvas->gameObject(), {160, 40}, "Halves");
  Place(floor, 180, 320, 160, 40);
  floor->type = ui::Image::Type::Tiled;
  Frame();
  // Tiles start at x = 100: red 100..120, blue 120..140, red 140..160, ...
  EXPECT_TRUE(Near(At(110, 320), Color::red()));
  EXPECT_TRUE(Near(At(130, 320), Color::blue()));
  EXPECT_TRUE(Near(At(150, 320), Color::red()));
  // The last tile covers x 220..260, red up to 240 and blue after it; 265 is already outside the
  // image.
  EXPECT_TRUE(Near(At(230, 320), Color::red()));
  EXPECT_TRUE(Near(At(250, 320), Color::blue()));
  EXPECT_TRUE(Near(At(265, 320), kBackground));
}

TEST_F(Scene, WorldSpriteMirroredByNegativeScaleAndSortedByLayer) {
  SavePicture("Halves", PaintHalves);
  ui::Sprite s;
  s.name = "Halves";
  s.size = {8, 8};
  // 8 pixels at 4 per unit make 2 world units, which is 160 screen pixels at the scale set below.
  s.pixelsPerUnit = 4;  // 2 x 2 world units
  ui::Sprites::Register(s);
  GameObject* cam = GameObject::Create("Main Camera");
  cam->SetTag("MainCamera");
  auto* camera = cam->AddComponent<ui::Camera>();
  camera->orthographicSize = 4;  // 8 units high: 80 pixels per unit on a 640-pixel screen
  camera->backgroundColor = Color::black();
  ui::Transform::Of(cam)->SetPosition({0, 0, -10});

  GameObject* plain = GameObject::Create("Plain");
  auto* a = plain->AddComponent<ui::SpriteRenderer>();
  a->SetSprite("Halves");
  // With 80 pixels per unit this sprite covers screen x 12..172, so probes 40 pixels either side
  // of its centre hit the middle of each half.
  ui::Transform::Of(plain)->SetPosition({-1.1f, 2, 0});
  GameObject* mirrored = GameObject::Create("Mirrored");
  auto* b = mirrored->AddComponent<ui::SpriteRenderer>();
  b->SetSprite("Halves");
  ui::Transform::Of(mirrored)->SetPosition({1.1f, 2, 0});
  // A negative x scale flips the sprite about its own centre, so the position stays and only the
  // halves swap.
  ui::Transform::Of(mirrored)->SetLocalScale({-1, 1, 1});

  // Two overlapping placeholders: the higher layer wins over creation order.
  ui::SortingLayers::SetLayers({"BACKGROUND", "Default", "OVERGROUND"});
  // The front object is created first; if creation order decided, the green one made later would
  // cover it.
  GameObject* front = GameObject::Create("Front");
  auto* f = front->AddComponent<ui::SpriteRenderer>();
  // No picture exists for this name or for the one behind, so both are drawn as placeholders.
  f->SetSprite("Enemy");
  f->color = Color::white();
  f->SetSortingLayerName("OVERGROUND");
  ui::Transform::Of(front)->SetPosition({0, -2, 0});
  GameObject* back = GameObject::Create("Back");
  auto* k = back->AddComponent<ui::SpriteRenderer>();
  k->SetSprite("Background");
  k->color = Color::green();
  k->SetSortingLayerName("BACKGROUND");
  ui::Transform::Of(back)->SetPosition({0, -2, 0});

  Frame();
  // Plain sprite: centre x = 180 - 88 = 92, y = 320 + 160; its left half is red.
  EXPECT_TRUE(Near(At(92 - 40, 480), Color::red())) << Show(At(52, 480));
  EXPECT_TRUE(Near(At(92 + 40, 480), Color::blue()));
  // Mirrored one at x = 268: left half blue.
  EXPECT_TRUE(Near(At(268 - 40, 480), Color::blue())) << Show(At(228, 480));
  EXPECT_TRUE(Near(At(268 + 40, 480), Color::red()));
  EXPECT_TRUE(Near(At(5, 5), Color::black()));  // the camera's background
  // At the centre of the placeholder pair the front one (white times its own colour) shows,
  // not the green one behind.
  Rgba centre = At(180 + 60, 320 - 160 + 60);
  // The wide tolerance makes this negative check stricter: even a colour roughly like green would
  // fail it.
  EXPECT_FALSE(Near(centre, Color::green(), 0.15f)) << Show(centre);
}

TEST_F(Scene, PlayingParticleEffectsShowWhereTheyPlay) {
  GameObject* cam = GameObject::Create("Main Camera");
  cam->SetTag("MainCamera");
  auto* camera = cam->AddComponent<ui::Camera>();
  camera->orthographicSize = 4;  // 80 pixels per unit
  // The camera clears to the same colour that Ink() compares with; with another colour every box
  // would count as inked.
  camera->backgroundColor = Color(kBackground.r, kBackground.g, kBackground.b);
  ui::Transform::Of(cam)->SetPosition({0, 0, -10});
  GameObject* spark = GameObject::Create("Sparks");
  auto* world = spark->AddComponent<ui::ParticleSystem>();
  // Neither effect starts by itself, so the first frame must be empty in both places and the ink
  // seen later comes from Play().
  world->playOnAwake = false;
  world->startColor = Color::yellow();
  ui::Transform::Of(spark)->SetPosition({-1, 2, 0});  // screen (100, 480)
  ui::Canvas* canvas = Canvas();
  GameObject* confetti = ui::CreateUIObject("Confetti", canvas->gameObject());
  Place(RectTransform::Of(confetti), 260, 160, 10, 10);
  auto* ui_fx = confetti->AddComponent<ui::ParticleSystem>();
  ui_fx->playOnAwake = false;
  ui_fx->startColor = Color::green();
  Frame();
  // Both boxes are 120 pixels wide and centred on their effect, at (100, 480) in the world and
  // (260, 160) on the canvas.
  EXPECT_FALSE(Ink(40, 420, 160, 540));
  EXPECT_FALSE(Ink(200, 100, 320, 220));
  world->Play();
  ui_fx->Play();
  Frame();
  EXPECT_TRUE(Ink(40, 420, 160, 540));
  EXPECT_FALSE(Ink(0, 0, 30, 30));
  EXPECT_TRUE(Ink(200, 100, 320, 220));
  // Only the world effect is stopped, and its particles must be gone by the next frame, not fade
  // out over several.
  world->Stop();
  Frame();
  EXPECT_FALSE(Ink(40, 420, 160, 540));
}

TEST_F(Scene, WorldSpaceCanvasDrawsThroughTheMainCamera) {
  GameObject* cam = GameObject::Create("Main Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<ui::Camera>()->orthographicSize = 4;  // 80 pixels per unit
  ui::Transform::Of(cam)->SetPosition({0, 0, -10});
  ui::Canvas* board = ui::CreateCanvas("Board");
  board->renderMode = ui::RenderMode::WorldSpace;
  RectTransform* rt = RectTransform::Of(board);
  rt->sizeDelta = {100, 100};
  // 100 canvas units times 0.01 is 1 world unit, or 80 pixels. Centred at (260, 400), the board
  // covers x 220..300 and y 360..440, so the probes lie 5 pixels inside and outside its edges.
  rt->SetLocalScale({0.01f, 0.01f, 1});  // one world unit across
  rt->SetPosition({1, 1, 0});
  ui::CreatePanel("Face", board->gameObject(), Color::red());
  Frame();
  // Centre at screen (180 + 80, 320 + 80), 80 pixels wide.
  EXPECT_TRUE(Near(At(260, 400), Color::red())) << Show(At(260, 400));
  EXPECT_TRUE(Near(At(225, 365), Color::red()));
  // The camera's background colour is not set in this test, so outside the board the check is
  // simply for not being red.
  EXPECT_FALSE(Near(At(215, 400), Color::red()));
  EXPECT_FALSE(Near(At(260, 445), Color::red()));
}

TEST_F(Scene, PasswordFieldShowsPlaceholderThenMaskAndACaretWhileFocused) {
  ui::Canvas* canvas = Canvas();
  // A white panel and a white field let the helper below treat any darker pixel as text or caret.
  ui::CreatePanel("Background", canvas->gameObject(), Color::white());
  ui::InputField* field = ui::CreateInputField("Password", canvas->gameObject(), "Password", {300, 60});
  Place(field, 180, 320, 300, 60);
  field->contentType = ui::InputField::ContentType::Password;
  field->GetComponent<ui::Image>()->color = Color::white();
  Frame();
  Frame();
  // The placeholder's ink is there while empty.
  auto ink_dark = [&](float x0, float x1) {
    // Looks at y 300..339, inside the field's own y 290..350, so nothing drawn along its top and
    // bottom edges is mistaken for text.
    for (float x = x0; x < x1; x += 1)
      for (float y = 300; y < 340; y += 1)
        if (At(x, y).r < 0.6f) return true;
    return false;
  };
  EXPECT_TRUE(ink_dark(40, 200));
  field->ActivateInputField();
  field->SetText("secret");
  // The mask has one asterisk per character, so six letters show as six.
  EXPECT_EQ(field->DisplayText(), "******");
  Frame();
  EXPECT_TRUE(ink_dark(40, 120));
  // Focused, empty: only the caret near the left edge of the text area.
  field->SetText("");
  field->ActivateInputField();
  Frame();
  // The field starts at x = 30, so the caret is expected 6 to 20 pixels in from its left edge.
  EXPECT_TRUE(ink_dark(38, 46) || ink_dark(36, 50));
  field->DeactivateInputField();
  ui::TextLabel* placeholder = dynamic_cast<ui::TextLabel*>(field->Placeholder());
  ASSERT_NE(placeholder, nullptr);
  // With the placeholder hidden, the text empty and the focus gone, nothing dark may remain across
  // the whole field, x 30..330.
  placeholder->gameObject()->SetActive(false);
  Frame();
  EXPECT_FALSE(ink_dark(30, 330));
}

// A minimal immediate-mode window. Its content is issued again on each OnGUI() call, and the label
// is coloured red so that its ink can be told apart from the rest.
class Console : public ui::GuiBehaviour {
 public:
  ui::Rect window{20, 20, 200, 150};  // GUI coordinates: from the top-left corner
  void OnGUI() override {
    // The returned rect is stored and passed in on the next call, so a change made by the window
    // call carries over.
    window = ui::GUI::Window(1, window, [](int) {
      ui::GUI::contentColor = Color::red();
      ui::GUILayout::Label("an error line");
      ui::GUILayout::Button("Clear");
    }, "Console");
  }
};

TEST_F(Scene, ImmediateModeWindowDrawsOverTheCanvases) {
  // The high sorting order shows that immediate-mode drawing lands above canvases whatever their
  // order.
  ui::Canvas* canvas = Canvas(100);
  ui::CreatePanel("Background", canvas->gameObject(), Color::white());
  GameObject::Create("Console")->AddComponent<Console>();
  Frame();
  Frame();
  // Screen y-up: the window spans x 20..220 and y 640-170..640-20.
  Rgba title = At(30, 640 - 30);
  // This point is 10 pixels in from the window's left and top edges, where the white panel must no
  // longer show through.
  EXPECT_FALSE(Near(title, Color::white(), 0.2f)) << Show(title);
  // 10 pixels above the window's bottom edge (y = 470) and clear of the controls, so this reads
  // the plain dark body.
  EXPECT_TRUE(Near(At(200, 640 - 160), Rgba{0.12f, 0.12f, 0.14f, 1}, 0.08f)) << Show(At(200, 640 - 160));
  EXPECT_TRUE(Near(At(240, 640 - 100), Color::white()));  // beside the window
  bool red = false;
  // In GUI coordinates this is the strip 42 to 62 below the screen top, where the label sits.
  // Green must be low as well as red high, because white has full red too. The loops end at the
  // first match.
  for (float x = 26; x < 150 && !red; x += 1)
    for (float y = 640 - 62; y < 640 - 42 && !red; y += 1) red = At(x, y).r > 0.6f && At(x, y).g < 0.4f;
  EXPECT_TRUE(red) << "the label's red ink";
}

TEST_F(Scene, ScreenshotOfASmallScreenIsAPngOfTheScreenSize) {
  ui::Canvas* canvas = Canvas();
  ui::CreatePanel("Background", canvas->gameObject(), Color(0.93f, 0.96f, 1.0f));
  ui::TextLabel* title = ui::CreateText("Title", canvas->gameObject(), "<b>Ondavi</b> <color=#1565C0>brush</color> time",
                                        {320, 100}, 34);
  Place(title, 180, 560, 320, 100);
  title->alignment = ui::TextAlignment::Center;
  ui::Image* ring = ui::CreateImage("Ring", canvas->gameObject(), {180, 180});
  Place(ring, 180, 380, 180, 180);
  ring->color = Color(0.2f, 0.7f, 0.4f);
  ring->type = ui::Image::Type::Filled;
  ring->SetFillAmount(0.7f);
  ui::Button* play = ui::CreateButton("Play", canvas->gameObject(), "Play", {200, 64});
  Place(play, 180, 200, 200, 64);
  // The resource folder is empty in this test, so the button is drawn with a placeholder picture.
  play->GetComponent<ui::Image>()->SetSprite("UI_Resources/PlayButton");
  ui::InputField* name = ui::CreateInputField("Name", canvas->gameObject(), "Your name", {260, 50});
  Place(name, 180, 100, 260, 50);
  Frame();
  Frame();
  // Kept beside the build for a person to look at.
  std::string path = std::string(ONDAVI_BINARY_DIR) + "/render-demo.png";
  ASSERT_TRUE(renderer_->Screenshot(path));
  std::string file = testing_support::ReadFile(path);
  // The size is read from the PNG data itself, so the check covers the written file and not the
  // renderer's own idea of its size.
  auto size = PngSize(std::vector<std::uint8_t>(file.begin(), file.end()));
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, std::make_pair(kW, kH));
  // A resized screen gives frames of the new size.
  engine::Screen::SetSize(200, 300);
  Frame();
  EXPECT_EQ(PngSize(renderer_->EncodePng()), std::make_optional(std::make_pair(200, 300)));
}

}  // namespace
}  // namespace platform::render
