#pragma once
// Plain 2-D values of the renderer: colours, points, rectangles and affine maps. Local
// drawing coordinates are y-up (like the UI model); the map from a node to the frame turns
// them into pixels (y-down).

#include <cmath>

namespace platform::render {

struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Rgba&) const = default;
  Rgba operator*(const Rgba& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  Rgba WithAlpha(float alpha) const { return {r, g, b, a * alpha}; }
};

struct Vec2 {
  float x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};

// x, y is the lower-left corner in local (y-up) coordinates.
struct RectF {
  float x = 0, y = 0, w = 0, h = 0;
  float xMax() const { return x + w; }
  float yMax() const { return y + h; }
  bool Empty() const { return !(w > 0 && h > 0); }
};

// p' = (a*x + c*y + tx, b*x + d*y + ty)
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // (*this * o).Apply(p) == Apply(o.Apply(p))
  Affine operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  // The length one local unit has on the frame (the mean of the two axes).
  float ScaleFactor() const { return std::sqrt(std::fabs(a * d - b * c)); }
  bool Mirrored() const { return a * d - b * c < 0; }
  // No rotation or shear: axis-aligned rectangles stay axis-aligned.
  bool AxisAligned() const { return std::fabs(b) < 1e-6f && std::fabs(c) < 1e-6f; }

  static Affine Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static Affine Scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Counter-clockwise in y-up coordinates.
  static Affine Rotate(float degrees) {
    float r = degrees * 3.14159265358979f / 180.0f;
    float cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
  }
};

}  // namespace platform::render
