/*
 * Turns an image description into quads and triangles for the painter. DrawImage picks the path:
 * nine parts for a sliced texture with borders, a cut rectangle for straight fills, a triangle fan
 * for radial ones, and one quad for the rest. Shapes are worked out y-up, and v is turned over
 * only where texture coordinates are made, since textures run top-down. A gradient is measured
 * over the whole drawn rectangle, so a partial fill or a slice shows the colours that belong at
 * its place.
 */
#include "platform/render/image_draw.h"

#include <algorithm>
#include <cmath>

namespace platform::render {

namespace {

constexpr float kPi = 3.14159265358979f;

// Where a ray from `c` at `deg` leaves the unit square.
Vec2 RayExit(Vec2 c, float deg) {
  float r = deg * kPi / 180.0f;
  float dx = std::cos(r), dy = std::sin(r);
  // Starts far beyond the square; each axis the ray moves along can only shorten it, so the
  // nearest side wins. Components within 1e-7 of zero are skipped rather than divided by.
  float t = 1e9f;
  if (dx > 1e-7f) t = std::min(t, (1 - c.x) / dx);
  if (dx < -1e-7f) t = std::min(t, -c.x / dx);
  if (dy > 1e-7f) t = std::min(t, (1 - c.y) / dy);
  if (dy < -1e-7f) t = std::min(t, -c.y / dy);
  if (t > 1e8f) t = 0;
  return {std::clamp(c.x + t * dx, 0.0f, 1.0f), std::clamp(c.y + t * dy, 0.0f, 1.0f)};
}

// The colour at a local point: the image's colour, times its gradient there.
Rgba ColorAt(const ImageSpec& s, RectF whole, Vec2 at) {
  if (!s.gradient || whole.Empty()) return s.color;
  float u = std::clamp((at.x - whole.x) / whole.w, 0.0f, 1.0f), v = std::clamp((at.y - whole.y) / whole.h, 0.0f, 1.0f);
  auto mix = [](Rgba a, Rgba b, float t) {
    return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
  };
  return s.color * mix(mix(s.bottom_left, s.bottom_right, u), mix(s.top_left, s.top_right, u), v);
}

// One textured part of the image; with a gradient its corners take their own colours.
void Part(Painter& p, const Affine& m, RectF local, RectF uv, const ImageSpec& s, RectF whole) {
  if (!s.gradient) {
    p.Quad(s.texture, m, local, uv, s.color);
    return;
  }
  Rgba c[4] = {ColorAt(s, whole, {local.x, local.y}), ColorAt(s, whole, {local.xMax(), local.y}),
               ColorAt(s, whole, {local.xMax(), local.yMax()}), ColorAt(s, whole, {local.x, local.yMax()})};
  p.GradientQuad(s.texture, m, local, uv, c);
}

// Cuts position and texture alike, so a fill uncovers the image instead of squeezing it. The
// lowest quarter {0, 0, 1, 0.25} gives uv {0, 0.75, 1, 0.25}, the last quarter of the texture.
void SimpleTriangles(Painter& p, const Affine& m, RectF rect, const ImageSpec& s, RectF part_uv) {
  // part_uv: the unit-square part of the rect to draw (y-up).
  RectF local{rect.x + part_uv.x * rect.w, rect.y + part_uv.y * rect.h, part_uv.w * rect.w, part_uv.h * rect.h};
  RectF uv{part_uv.x, 1 - part_uv.yMax(), part_uv.w, part_uv.h};
  Part(p, m, local, uv, s, rect);
}

void DrawSliced(Painter& p, const Affine& m, RectF rect, const ImageSpec& s) {
  float l = s.borders.left * s.border_scale, r = s.borders.right * s.border_scale;
  float b = s.borders.bottom * s.border_scale, t = s.borders.top * s.border_scale;
  // Borders wider than the rect shrink together, like the engine does.
  if (l + r > rect.w && l + r > 0) {
    // With borders of 10 and 10 in a rect 10 wide, k is 0.5 and both become 5; the middle column
    // is then empty and skipped below.
    float k = rect.w / (l + r);
    l *= k;
    r *= k;
  }
  if (b + t > rect.h && b + t > 0) {
    float k = rect.h / (b + t);
    b *= k;
    t *= k;
  }
  float tw = static_cast<float>(std::max(1, s.tex_w)), th = static_cast<float>(std::max(1, s.tex_h));
  float xs[4] = {rect.x, rect.x + l, rect.xMax() - r, rect.xMax()};
  float ys[4] = {rect.y, rect.y + b, rect.yMax() - t, rect.yMax()};
  // Texture cuts use the unscaled borders: border_scale and the shrinking change only the size on
  // screen, never which texels a corner shows.
  float us[4] = {0, s.borders.left / tw, 1 - s.borders.right / tw, 1};
  // Texture v runs top-down: the bottom row of the rect is the bottom of the texture.
  float vs[4] = {1, 1 - s.borders.bottom / th, s.borders.top / th, 0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      RectF local{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
      if (local.Empty()) continue;
      RectF uv{us[i], vs[j + 1], us[i + 1] - us[i], vs[j] - vs[j + 1]};
      Part(p, m, local, uv, s, rect);
    }
}

}  // namespace

std::vector<Vec2> RadialFillPolygon(DrawFill fill, int origin, float amount, bool clockwise) {
  amount = std::clamp(amount, 0.0f, 1.0f);
  if (amount <= 0) return {};
  // Brings any origin into 0..3, negative ones too, so the tables below can't be read out of
  // bounds: -1 becomes 3.
  origin = ((origin % 4) + 4) % 4;
  Vec2 c{0.5f, 0.5f};
  float start = 0, span = 360;  // the wedge's interior, counter-clockwise from `start`
  if (fill == DrawFill::Radial90) {
    static constexpr Vec2 kCorner[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    static constexpr float kStart[4] = {0, 270, 180, 90};
    c = kCorner[origin];
    start = kStart[origin];
    span = 90;
  } else if (fill == DrawFill::Radial180) {
    static constexpr Vec2 kEdge[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
    static constexpr float kStart[4] = {0, -90, 180, 90};
    c = kEdge[origin];
    start = kStart[origin];
    span = 180;
  } else {
    static constexpr float kDir[4] = {270, 0, 90, 180};
    start = kDir[origin];
    span = 360;
  }
  // Clockwise fills start at the wedge's counter-clockwise end and turn clockwise.
  float lo, hi;
  if (clockwise) {
    hi = fill == DrawFill::Radial360 ? start : start + span;
    lo = hi - amount * span;
  } else {
    lo = start;
    hi = lo + amount * span;
  }
  std::vector<float> angles{lo};
  static constexpr Vec2 kCorners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const Vec2& k : kCorners) {
    float dx = k.x - c.x, dy = k.y - c.y;
    // In a Radial90 fill one corner is the centre itself and has no direction.
    if (std::fabs(dx) < 1e-6f && std::fabs(dy) < 1e-6f) continue;
    // The turns that follow bring the angle into (lo, lo + 360]. A corner exactly at lo lands a
    // full turn later, so it doesn't repeat the first edge point.
    float a = std::atan2(dy, dx) * 180.0f / kPi;
    while (a <= lo) a += 360;
    while (a - 360 > lo) a -= 360;
    if (a < hi) angles.push_back(a);
  }
  std::sort(angles.begin() + 1, angles.end());
  // Radial360 from the top (90), clockwise, amount 0.25: lo is 0, hi is 90 and only the corner at
  // 45 lies between, giving centre, (1, 0.5), (1, 1), (0.5, 1).
  angles.push_back(hi);
  std::vector<Vec2> poly{c};
  for (float a : angles) poly.push_back(RayExit(c, a));
  return poly;
}

void DrawImage(Painter& p, const Affine& m, RectF rect, const ImageSpec& s) {
  if (rect.Empty() || s.color.a <= 0) return;
  // A sliced image without borders or without a texture falls through and is drawn as a simple
  // one.
  if (s.type == DrawType::Sliced && s.borders.Any() && s.texture) {
    DrawSliced(p, m, rect, s);
    return;
  }
  if (s.type == DrawType::Filled) {
    float amount = std::clamp(s.fill_amount, 0.0f, 1.0f);
    if (amount <= 0) return;
    if (s.fill == DrawFill::Horizontal) {
      RectF part = s.fill_origin == 1 ? RectF{1 - amount, 0, amount, 1} : RectF{0, 0, amount, 1};
      SimpleTriangles(p, m, rect, s, part);
      return;
    }
    if (s.fill == DrawFill::Vertical) {
      RectF part = s.fill_origin == 1 ? RectF{0, 1 - amount, 1, amount} : RectF{0, 0, 1, amount};
      SimpleTriangles(p, m, rect, s, part);
      return;
    }
    // A full radial fill is the plain rectangle, whatever its origin or direction.
    if (amount >= 1) {
      SimpleTriangles(p, m, rect, s, {0, 0, 1, 1});
      return;
    }
    std::vector<Vec2> poly = RadialFillPolygon(s.fill, s.fill_origin, amount, s.clockwise);
    if (poly.size() < 3) return;
    std::vector<Painter::ColoredVertex> v;
    v.reserve(poly.size());
    for (const Vec2& q : poly) {
      Vec2 at{rect.x + q.x * rect.w, rect.y + q.y * rect.h};
      v.push_back({at, {q.x, 1 - q.y}, ColorAt(s, rect, at)});
    }
    std::vector<int> idx;
    // Every triangle starts at the centre, vertex 0, so the fan also holds when the wedge is wider
    // than half a turn and the polygon isn't convex.
    for (int i = 1; i + 1 < static_cast<int>(v.size()); ++i) {
      idx.push_back(0);
      idx.push_back(i);
      idx.push_back(i + 1);
    }
    p.ColoredTriangles(s.texture, m, v, idx);
    return;
  }
  RectF r = rect;
  // Fits the texture inside the rect and centres it: a 50 x 50 texture in a 200 x 100 rect becomes
  // 100 wide and moves right by 50. A gradient then spans the fitted rect.
  if (s.preserve_aspect && s.texture && s.tex_w > 0 && s.tex_h > 0) {
    float aspect = static_cast<float>(s.tex_w) / static_cast<float>(s.tex_h);
    if (r.w / r.h > aspect) {
      float w = r.h * aspect;
      r.x += (r.w - w) / 2;
      r.w = w;
    } else {
      float h = r.w / aspect;
      r.y += (r.h - h) / 2;
      r.h = h;
    }
  }
  SimpleTriangles(p, m, r, s, {0, 0, 1, 1});
}

}  // namespace platform::render
