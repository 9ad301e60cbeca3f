#pragma once
// Images as the UI model describes them: a texture (or none: a solid colour) drawn into a
// rectangle Simple (optionally keeping the aspect), Sliced (nine parts, corners keep their
// size), or Filled (a horizontal or vertical part, or a radial wedge around the centre, a
// corner or an edge, clockwise or not).

#include "platform/render/geometry.h"
#include "platform/render/painter.h"

namespace platform::render {

enum class DrawType { Simple, Sliced, Filled };
enum class DrawFill { Horizontal, Vertical, Radial90, Radial180, Radial360 };

// Borders of a sliced texture, in texture pixels.
struct Borders {
  float left = 0, bottom = 0, right = 0, top = 0;
  bool Any() const { return left > 0 || bottom > 0 || right > 0 || top > 0; }
};

struct ImageSpec {
  SDL_Texture* texture = nullptr;  // nullptr: a solid colour
  int tex_w = 0, tex_h = 0;
  Borders borders;
  // Local units per texture pixel of a border (sliced images).
  float border_scale = 1;
  DrawType type = DrawType::Simple;
  DrawFill fill = DrawFill::Radial360;
  // The engine's origins: Horizontal Left 0 / Right 1; Vertical Bottom 0 / Top 1;
  // Radial90 BottomLeft 0, TopLeft 1, TopRight 2, BottomRight 3;
  // Radial180 and Radial360 Bottom 0, Right 1, Top 2, Left 3 (Radial180: Bottom 0, Left 1,
  // Top 2, Right 3).
  int fill_origin = 0;
  float fill_amount = 1;
  bool clockwise = true;
  bool preserve_aspect = false;
  Rgba color;
  // A four-corner gradient over the image's rect, multiplied with the colour.
  bool gradient = false;
  Rgba bottom_left, bottom_right, top_left, top_right;
};

void DrawImage(Painter& painter, const Affine& m, RectF rect, const ImageSpec& spec);

// The filled region of a radial fill as a polygon in the unit square (y-up), centre first;
// empty when nothing is filled. Exposed for tests.
std::vector<Vec2> RadialFillPolygon(DrawFill fill, int origin, float amount, bool clockwise);

}  // namespace platform::render
