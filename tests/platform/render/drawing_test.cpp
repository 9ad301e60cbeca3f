// The drawing primitives on a small headless frame: image kinds, fills, mirroring, text
// inside its rect, the built-in face, sprite pictures and placeholders, PNG output.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/resources.h"
#include "platform/render/font_book.h"
#include "platform/render/image_draw.h"
#include "platform/render/painter.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite_book.h"
#include "platform/render/text_draw.h"
#include "platform/ui/sprite.h"
#include "support/test_support.h"

namespace platform::render {
namespace {

// Frame side in pixels. With ToPixels, y = 70 lands on pixel row 200 - 70 = 130, and ScreenPixel
// is also read with y going up, so tests draw and probe in the same coordinates.
constexpr int kSize = 200;
const Rgba kBlack{0, 0, 0, 1};
const Rgba kRed{1, 0, 0, 1};
const Rgba kBlue{0, 0, 1, 1};

// Local y-up units to pixels, one unit per pixel, (0, 0) the bottom-left corner.
Affine ToPixels() { return Affine{1, 0, 0, -1, 0, static_cast<float>(kSize)}; }

// Compares colour only and ignores alpha. The default tolerance of 0.06 is about 15 steps of 255,
// enough for rounding and slight blending.
bool Near(Rgba a, Rgba b, float tol = 0.06f) {
  return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}

std::string Show(Rgba c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
         std::to_string(c.a) + ")";
}

// A texture whose left half is red and right half blue.
SDL_Surface* HalfAndHalf() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Rect left{0, 0, 4, 8}, right{4, 0, 4, 8};
  SDL_FillRect(s, &left, SDL_MapRGBA(s->format, 255, 0, 0, 255));
  SDL_FillRect(s, &right, SDL_MapRGBA(s->format, 0, 0, 255, 255));
  return s;
}

// The constructor renders one empty frame, so each test draws onto a black target. A test that
// draws a second picture calls RenderFrame() again to wipe the first.
class Drawing : public ::testing::Test {
 protected:
  Drawing() : r_(RendererOptions{kSize, kSize, {}, kBlack}) { r_.RenderFrame(); }
  Rgba At(float x, float y) { return r_.ScreenPixel(x, y); }
  Renderer r_;
};

TEST_F(Drawing, SolidImageFillsItsRectOnly) {
  ImageSpec s;
  s.color = kRed;
  // The rect is x, y, width, height, so it covers x 50..150 and y 50..90. The last three probes
  // lie 5 to 10 units outside it.
  DrawImage(r_.painter(), ToPixels(), {50, 50, 100, 40}, s);
  EXPECT_TRUE(Near(At(100, 70), kRed));
  EXPECT_TRUE(Near(At(52, 52), kRed));
  EXPECT_TRUE(Near(At(100, 95), kBlack));
  EXPECT_TRUE(Near(At(40, 70), kBlack));
  EXPECT_TRUE(Near(At(155, 70), kBlack));
}

TEST_F(Drawing, RadialFillAtAQuarterColoursOneQuadrant) {
  // From the top, clockwise: the top-right quadrant.
  struct Case {
    int origin;
    bool clockwise;
    Vec2 filled;
  } cases[] = {
      {2, true, {150, 150}},   // top, clockwise: top-right
      {2, false, {50, 150}},   // top, counter-clockwise: top-left
      {0, true, {50, 50}},     // bottom, clockwise: bottom-left
      {1, true, {150, 50}},    // right, clockwise: bottom-right
  };
  for (const Case& c : cases) {
    // Clears the quadrant left by the previous case; otherwise the blue areas would add up and the
    // count of one would fail.
    r_.RenderFrame();
    ImageSpec s;
    s.color = kBlue;
    s.type = DrawType::Filled;
    s.fill = DrawFill::Radial360;
    s.fill_origin = c.origin;
    s.clockwise = c.clockwise;
    // A quarter of the full turn is 90 degrees, which from any of these origins covers exactly one
    // quadrant of the square.
    s.fill_amount = 0.25f;
    DrawImage(r_.painter(), ToPixels(), {0, 0, 200, 200}, s);
    int blue_quadrants = 0;
    for (Vec2 q : {Vec2{50, 50}, Vec2{150, 50}, Vec2{50, 150}, Vec2{150, 150}}) {
      bool blue = Near(At(q.x, q.y), kBlue);
      blue_quadrants += blue;
      EXPECT_EQ(blue, q == c.filled) << "origin " << c.origin << " cw " << c.clockwise << " at " << q.x << ","
                                     << q.y;
    }
    EXPECT_EQ(blue_quadrants, 1);
  }
}

TEST_F(Drawing, HorizontalAndVerticalFillsFromTheirOrigin) {
  ImageSpec s;
  s.color = kRed;
  s.type = DrawType::Filled;
  s.fill = DrawFill::Horizontal;
  s.fill_origin = 1;  // from the right
  // 0.3 of the 200-unit width is 60, so red covers x 140..200: the probe at 190 is filled and the
  // one at 100 is not.
  s.fill_amount = 0.3f;
  DrawImage(r_.painter(), ToPixels(), {0, 0, 200, 100}, s);
  EXPECT_TRUE(Near(At(190, 50), kRed));
  EXPECT_TRUE(Near(At(100, 50), kBlack));
  // The amount of 0.3 is carried over. On a height of 100 it fills y 100..130, so 110 is blue and
  // 190 stays black. This rect sits above the first one, so the two do not overlap.
  s.fill = DrawFill::Vertical;
  s.fill_origin = 0;  // from the bottom
  s.color = kBlue;
  DrawImage(r_.painter(), ToPixels(), {0, 100, 200, 100}, s);
  EXPECT_TRUE(Near(At(100, 110), kBlue));
  EXPECT_TRUE(Near(At(100, 190), kBlack));
}

TEST_F(Drawing, NegativeScaleMirrorsATexture) {
  SDL_Surface* surface = HalfAndHalf();
  // The surface can be freed once its pixels are uploaded. The texture belongs to the test, which
  // destroys it at the end.
  SDL_Texture* tex = r_.painter().Upload(surface);
  SDL_FreeSurface(surface);
  ImageSpec s;
  s.texture = tex;
  s.tex_w = s.tex_h = 8;
  // Plain: red on the left.
  DrawImage(r_.painter(), ToPixels(), {0, 100, 200, 100}, s);
  // Mirrored about the rect's centre x = 100.
  Affine mirror = ToPixels() * Affine::Translate(100, 0) * Affine::Scale(-1, 1) * Affine::Translate(-100, 0);
  // The matrices apply from right to left: x = 30 moves to -70, flips to 70 and moves back to 170.
  // The red left half therefore appears on the right.
  DrawImage(r_.painter(), mirror, {0, 0, 200, 100}, s);
  EXPECT_TRUE(Near(At(30, 150), kRed));
  EXPECT_TRUE(Near(At(170, 150), kBlue));
  EXPECT_TRUE(Near(At(30, 50), kBlue));
  EXPECT_TRUE(Near(At(170, 50), kRed));
  // A quarter turn (not axis-aligned path) still maps the texture: left half now at the bottom.
  r_.RenderFrame();
  // Turning about (100, 100) takes the left-middle point (50, 100) to (100, 50), so red ends up
  // low and blue high.
  Affine turn = ToPixels() * Affine::Translate(100, 100) * Affine::Rotate(90) * Affine::Translate(-100, -100);
  DrawImage(r_.painter(), turn, {50, 50, 100, 100}, s);
  EXPECT_TRUE(Near(At(100, 70), kRed)) << Show(At(100, 70));
  EXPECT_TRUE(Near(At(100, 130), kBlue)) << Show(At(100, 130));
  SDL_DestroyTexture(tex);
}

TEST_F(Drawing, SlicedCornersKeepTheirSize) {
  // A texture with a 2-pixel red frame and a blue middle, sliced with 2-pixel borders and
  // drawn large: the frame stays 2 units thin.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 255, 0, 0, 255));
  // Covers pixels 2 to 5 in both directions, which leaves a red frame of 2 pixels on each side.
  SDL_Rect mid{2, 2, 4, 4};
  SDL_FillRect(surface, &mid, SDL_MapRGBA(surface->format, 0, 0, 255, 255));
  SDL_Texture* tex = r_.painter().Upload(surface);
  SDL_FreeSurface(surface);
  ImageSpec s;
  s.texture = tex;
  s.tex_w = s.tex_h = 8;
  s.type = DrawType::Sliced;
  s.borders = {2, 2, 2, 2};
  // 2 border pixels times 4 gives 8 units, so x = 3 is red and x = 12 is already blue. Plain
  // stretching by 200 / 8 = 25 would make the frame 50 units wide, and x = 12 would be red.
  s.border_scale = 4;  // 8 units of border
  DrawImage(r_.painter(), ToPixels(), {0, 0, 200, 200}, s);
  EXPECT_TRUE(Near(At(3, 100), kRed));
  EXPECT_TRUE(Near(At(12, 100), kBlue));
  EXPECT_TRUE(Near(At(100, 196), kRed));
  EXPECT_TRUE(Near(At(100, 100), kBlue));
  SDL_DestroyTexture(tex);
}

// Scans the box pixel by pixel, leaving out its right and top edges. The tolerance is tighter than
// in Near's default, so faint glyph edges count as ink too.
bool AnyInk(Renderer& r, float x0, float y0, float x1, float y1, Rgba background) {
  for (float y = y0; y < y1; y += 1)
    for (float x = x0; x < x1; x += 1)
      if (!Near(r.ScreenPixel(x, y), background, 0.02f)) return true;
  return false;
}

TEST_F(Drawing, TextStaysInsideItsRectUnlessOverflowIsAllowed) {
  TextSpec t;
  TextRunSpec run;
  run.text = "A long line of words that cannot fit into this small box at all";
  t.runs.push_back(run);
  t.font_size = 20;
  t.color = {1, 1, 1, 1};
  t.wrap = true;
  // The rect covers x 20..120 and y 120..170. The empty areas checked below start 2 units away
  // from it, leaving room for soft glyph edges.
  DrawText(r_.painter(), ToPixels(), {20, 120, 100, 50}, t);
  EXPECT_TRUE(AnyInk(r_, 20, 120, 120, 170, kBlack));
  EXPECT_FALSE(AnyInk(r_, 0, 0, 200, 118, kBlack));   // below: the lines that did not fit
  EXPECT_FALSE(AnyInk(r_, 122, 118, 200, 200, kBlack));  // beside
  // Allowed to overflow, the later lines show below the rect.
  r_.RenderFrame();
  // Only the overflow flag changes on a cleared frame, so ink below the rect can come from nothing
  // else.
  t.overflow = true;
  DrawText(r_.painter(), ToPixels(), {20, 120, 100, 50}, t);
  EXPECT_TRUE(AnyInk(r_, 20, 60, 120, 118, kBlack));
}

TEST_F(Drawing, AutoSizeShrinksToFitAndAlignmentMovesTheInk) {
  TextSpec t;
  TextRunSpec run;
  run.text = "Fit me";
  t.runs.push_back(run);
  t.font_size = 40;
  t.auto_size = true;
  t.min_size = 6;
  t.max_size = 80;
  t.wrap = false;
  // Measuring draws nothing, so the frame is still blank for the alignment check below.
  TextLayoutInfo info = MeasureText(r_.fonts(), 1, {0, 0, 60, 40}, t);
  // The extra 0.01 absorbs float rounding; a size_scale below 1 shows that the text was really
  // shrunk.
  EXPECT_LE(info.width, 60.01f);
  EXPECT_LT(info.size_scale, 1.0f);
  // Right-aligned text leaves the left part of a wide rect empty.
  t.auto_size = false;
  t.font_size = 16;
  t.h = HAlign::Right;
  t.color = {1, 1, 1, 1};
  DrawText(r_.painter(), ToPixels(), {0, 150, 200, 30}, t);
  EXPECT_TRUE(AnyInk(r_, 130, 150, 200, 180, kBlack));
  EXPECT_FALSE(AnyInk(r_, 0, 150, 100, 180, kBlack));
}

TEST(BuiltInFace, DrawsTextWhenNoFontFileExists) {
  // A folder without any font file forces the fallback face, which must still produce visible
  // glyphs inside the text rect.
  testing_support::TempDir empty;
  Renderer r(RendererOptions{kSize, kSize, empty.path(), kBlack});
  EXPECT_TRUE(r.fonts().UsingBuiltInFace());
  r.RenderFrame();
  TextSpec t;
  TextRunSpec run;
  run.text = "Hello 42";
  t.runs.push_back(run);
  t.font_size = 21;
  t.color = {1, 1, 1, 1};
  DrawText(r.painter(), ToPixels(), {10, 100, 180, 40}, t);
  EXPECT_TRUE(AnyInk(r, 10, 100, 190, 140, kBlack));
  EXPECT_FALSE(AnyInk(r, 0, 0, 200, 95, kBlack));
}

TEST(Sprites, PictureFromResourcesElsePlaceholderMadeOnce) {
  testing_support::TempDir res;
  std::filesystem::create_directories(res.path() / "sprites" / "Icons");
  SDL_Surface* surface = HalfAndHalf();
  ASSERT_EQ(IMG_SavePNG(surface, (res.path() / "sprites" / "Icons" / "Half.png").c_str()), 0);
  SDL_FreeSurface(surface);
  // The name looks like a picture but the content cannot be decoded, so the lookup has to fall
  // back to a placeholder instead of failing.
  testing_support::WriteFile(res.path() / "sprites" / "Broken.png", "not a png at all");
  // The root must be set before the lookups: a sprite name is resolved as a path under its sprites
  // folder, so Icons/Half means sprites/Icons/Half.png.
  engine::Resources::SetRoot(res.path());

  Renderer r(RendererOptions{kSize, kSize, {}, kBlack});
  const SpriteTexture& half = r.sprites().Get("Icons/Half");
  EXPECT_FALSE(half.placeholder);
  EXPECT_EQ(half.texture.w, 8);
  const SpriteTexture& broken = r.sprites().Get("Broken");
  EXPECT_TRUE(broken.placeholder);
  const SpriteTexture& missing = r.sprites().Get("UI_Resources/play_button");
  EXPECT_TRUE(missing.placeholder);
  // The label is the last word of the name: the folder is dropped, then the part after the
  // underscore is kept. The checks further down show that spaces split words too and that a
  // trailing space is ignored.
  EXPECT_EQ(missing.label, "button");
  // Comparing addresses, not contents, proves that the second lookup returns the stored entry.
  EXPECT_EQ(&missing, &r.sprites().Get("UI_Resources/play_button"));  // made once
  // Three distinct names were asked for; the repeated lookup adds nothing.
  EXPECT_EQ(r.sprites().Count(), 3u);

  // The host registers the pictures it finds, with their pixel size.
  EXPECT_EQ(RegisterSpritePictures(), 1);  // the broken one has no PNG header
  ASSERT_TRUE(ui::Sprites::Exists("Icons/Half"));
  EXPECT_EQ(ui::Sprites::Find("Icons/Half")->size.x, 8);
  // The sprite registry outlives this test, so it is emptied here, and the resource root is reset
  // at the end.
  ui::Sprites::Clear();

  EXPECT_EQ(SpriteBook::PlaceholderLabel("Girl Sprites/Girl_01"), "01");
  EXPECT_EQ(SpriteBook::PlaceholderLabel("Play Button "), "Button");
  EXPECT_EQ(SpriteBook::PlaceholderColor("A"), SpriteBook::PlaceholderColor("A"));
  // The colour depends on the name: equal names agree, so a placeholder keeps its look between
  // runs of the lookup, and these two names differ.
  EXPECT_NE(SpriteBook::PlaceholderColor("A"), SpriteBook::PlaceholderColor("B"));
  engine::Resources::SetRoot({});
}

TEST(Png, ScreenshotIsAPngOfTheFrameSize) {
  testing_support::TempDir dir;
  Renderer r(RendererOptions{120, 90, {}, kRed});
  r.RenderFrame();
  // The shots folder does not exist yet, so Screenshot() has to create it.
  std::string path = (dir.path() / "shots" / "frame.png").string();
  ASSERT_TRUE(r.Screenshot(path));
  std::string file = testing_support::ReadFile(path);
  std::vector<std::uint8_t> bytes(file.begin(), file.end());
  auto size = PngSize(bytes);
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, std::make_pair(120, 90));
  // Decoding the file again checks its pixels as well as its header; the first one must be the red
  // clear colour.
  SDL_Surface* back = IMG_Load(path.c_str());
  ASSERT_NE(back, nullptr);
  Uint8 cr, cg, cb, ca;
  SDL_GetRGBA(static_cast<Uint32*>(back->pixels)[0], back->format, &cr, &cg, &cb, &ca);
  EXPECT_EQ(cr, 255);
  EXPECT_EQ(cg, 0);
  SDL_FreeSurface(back);
  EXPECT_EQ(PngSize(r.EncodePng()), std::make_optional(std::make_pair(120, 90)));
  // Too few bytes for a PNG header must give an empty result, not a made-up size.
  EXPECT_FALSE(PngSize({1, 2, 3}));
}

}  // namespace
}  // namespace platform::render
