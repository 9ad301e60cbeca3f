/*
 * Implements the larger operations of the maths value types: reading and writing colours as text,
 * rotations, rectangle and box tests, and affine matrices. Rotations share one convention: a
 * product applies its right-hand factor first, Euler angles are composed from three axis turns,
 * and EulerAngles takes the same order apart again. TRS expands a quaternion into matrix form
 * under that convention, so a change of sign or order in one place must be made in the others too.
 * The functions keep no state between calls apart from a constant table of colour names.
 */
#include "platform/ui/math.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace platform::ui {

namespace {
// An angle in [0, 360).
float Repeat360(float degrees) {
  float r = std::fmod(degrees, 360.0f);
  // fmod keeps the sign of its input, so -90 becomes 270 here. A tiny negative value plus 360 can
  // round to exactly 360, which the next line folds back to 0.
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  return r;
}
}  // namespace

// ---- Color ----------------------------------------------------------------------------

bool operator==(Color x, Color y) {
  float dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b, da = x.a - y.a;
  // One byte step in a single channel (1/255) squares to about 1.5e-5, far above this limit, so
  // colours from different bytes stay different.
  return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<Color> Color::ParseHtml(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') {
    std::string_view h = text.substr(1);
    // Every digit is checked before any is combined, so the lambdas below never see HexDigit's -1.
    for (char c : h)
      if (HexDigit(c) < 0) return std::nullopt;
    auto pair = [&](size_t i) { return (HexDigit(h[i]) * 16 + HexDigit(h[i + 1])) / 255.0f; };
    // Times 17 equals writing the digit twice: "8" gives 136, the same as "88".
    auto single = [&](size_t i) { return HexDigit(h[i]) * 17 / 255.0f; };
    switch (h.size()) {
      case 3:
        return Color{single(0), single(1), single(2), 1};
      case 4:
        return Color{single(0), single(1), single(2), single(3)};
      case 6:
        return Color{pair(0), pair(2), pair(4), 1};
      case 8:
        return Color{pair(0), pair(2), pair(4), pair(6)};
      default:
        return std::nullopt;
    }
  }
  // These names do not all match the Color constants: "green" is half-bright here and "lime" is
  // (0, 1, 0), while "yellow" has full green and no blue.
  static const std::pair<const char*, Color> kNames[] = {
      {"red", FromBytes(255, 0, 0)},           {"cyan", FromBytes(0, 255, 255)},
      {"blue", FromBytes(0, 0, 255)},          {"darkblue", FromBytes(0, 0, 160)},
      {"lightblue", FromBytes(173, 216, 230)}, {"purple", FromBytes(128, 0, 128)},
      {"yellow", FromBytes(255, 255, 0)},      {"lime", FromBytes(0, 255, 0)},
      {"fuchsia", FromBytes(255, 0, 255)},     {"magenta", FromBytes(255, 0, 255)},
      {"white", FromBytes(255, 255, 255)},     {"silver", FromBytes(192, 192, 192)},
      {"grey", FromBytes(128, 128, 128)},      {"gray", FromBytes(128, 128, 128)},
      {"black", FromBytes(0, 0, 0)},           {"orange", FromBytes(255, 165, 0)},
      {"brown", FromBytes(165, 42, 42)},       {"maroon", FromBytes(128, 0, 0)},
      {"green", FromBytes(0, 128, 0)},         {"olive", FromBytes(128, 128, 0)},
      {"navy", FromBytes(0, 0, 128)},          {"teal", FromBytes(0, 128, 128)},
      {"aqua", FromBytes(0, 255, 255)},
  };
  // Only ASCII letters are folded and nothing is trimmed, so "Red" matches but " red" does not.
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (auto& [name, color] : kNames)
    if (lower == name) return color;
  return std::nullopt;
}

namespace {
int ToByte(float v) { return static_cast<int>(std::lround(Mathf::Clamp01(v) * 255.0f)); }
}  // namespace

std::string Color::ToHtmlRGB() const {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", ToByte(r), ToByte(g), ToByte(b));
  return buf;
}

std::string Color::ToHtmlRGBA() const {
  char buf[10];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", ToByte(r), ToByte(g), ToByte(b), ToByte(a));
  return buf;
}

// ---- Quaternion -----------------------------------------------------------------------

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  Vector3 n = axis.Normalized();
  // Normalized returns an exact zero vector for an axis too short to have a direction, so the
  // comparison with 0 is reliable; the result is then no rotation.
  if (n.SqrMagnitude() == 0) return identity();
  // A quaternion stores half the angle: 90 degrees about z gives about (0, 0, 0.707, 0.707).
  float half = degrees * Mathf::Deg2Rad * 0.5f;
  float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(Vector3 d) {
  return AngleAxis(d.y, Vector3::up()) * AngleAxis(d.x, Vector3::right()) *
         AngleAxis(d.z, Vector3::forward());
}

Quaternion Quaternion::Normalized() const {
  float m = std::sqrt(x * x + y * y + z * z + w * w);
  if (m < 1e-8f) return identity();
  return {x / m, y / m, z / m, w / m};
}

Vector3 Quaternion::EulerAngles() const {
  // The matrix formulas below hold only for a unit quaternion.
  Quaternion q = Normalized();
  // Rotation matrix entries used by the z-x-y decomposition R = Ry * Rx * Rz.
  float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
  float m02 = 2 * (q.x * q.z + q.y * q.w);
  float m10 = 2 * (q.x * q.y + q.z * q.w);
  float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
  float m12 = 2 * (q.y * q.z - q.x * q.w);
  float m20 = 2 * (q.x * q.z - q.y * q.w);
  float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  // -m12 is the sine of the x angle; rounding can push it just past 1, where asin would return
  // NaN.
  float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
  float ax = std::asin(sx);
  float ay, az;
  if (std::fabs(sx) < 0.99999f) {
    ay = std::atan2(m02, m22);
    az = std::atan2(m10, m11);
  } else {
    // With x near 90 or -90 degrees, y and z turn about the same line and the terms used above
    // vanish. The whole turn is given to y: Euler(90, 30, 10) reads back as about (90, 20, 0).
    ay = std::atan2(-m20, m00);
    az = 0;
  }
  return {Repeat360(ax * Mathf::Rad2Deg), Repeat360(ay * Mathf::Rad2Deg), Repeat360(az * Mathf::Rad2Deg)};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // q and -q are the same rotation, so the sign of the dot product is dropped.
  float d = std::fabs(Dot(a.Normalized(), b.Normalized()));
  // acos is imprecise near 1, so angles below roughly 0.16 degrees are reported as 0. Equality
  // relies on Angle, so rotations that close compare equal.
  return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(std::min(d, 1.0f)) * Mathf::Rad2Deg;
}

Quaternion operator*(Quaternion a, Quaternion b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vector3 operator*(Quaternion q, Vector3 v) {
  // Rotates without building a matrix, and needs a unit q because nothing is normalised here. For
  // 90 degrees about z and v = (1, 0, 0), t is (0, 1.41, 0) and the sum is (0, 1, 0).
  Vector3 u{q.x, q.y, q.z};
  Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * q.w + Vector3::Cross(u, t);
}

bool operator==(Quaternion a, Quaternion b) { return Quaternion::Angle(a, b) < 1e-3f; }

// ---- Rect, Bounds ---------------------------------------------------------------------

bool Rect::Contains(Vector2 p) const {
  // Sorting the edges handles negative sizes: x 10 with width -4 covers 6 to 10.
  float x0 = std::min(x, x + width), x1 = std::max(x, x + width);
  float y0 = std::min(y, y + height), y1 = std::max(y, y + height);
  return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

bool Rect::Overlaps(const Rect& o) const {
  // The comparisons are strict, so rectangles that only share an edge do not overlap.
  return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
}

bool operator==(const Rect& a, const Rect& b) {
  auto near = [](float p, float q) { return std::fabs(p - q) < 1e-4f; };
  return near(a.x, b.x) && near(a.y, b.y) && near(a.width, b.width) && near(a.height, b.height);
}

bool Bounds::Contains(Vector3 p) const {
  Vector3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
  Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
  // Touching faces count as intersecting, unlike Rect::Overlaps.
  return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

void Bounds::Encapsulate(Vector3 p) {
  // Works on corners, then converts back. A default box already holds the origin, so adding (4, 0,
  // 0) gives centre 2 and extent 2 on x; start from a first point if the origin should not be
  // included.
  Vector3 lo = min(), hi = max();
  lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
  hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  center = (lo + hi) * 0.5f;
  extents = (hi - lo) * 0.5f;
}

// ---- Matrix4x4 ------------------------------------------------------------------------

Matrix4x4 Matrix4x4::TRS(Vector3 p, Quaternion r, Vector3 s) {
  Quaternion q = r.Normalized();
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  Matrix4x4 out;
  // Each column is multiplied by its own axis scale, which makes scaling happen before rotation.
  out.m[0][0] = (1 - 2 * (yy + zz)) * s.x;
  out.m[0][1] = 2 * (xy - wz) * s.y;
  out.m[0][2] = 2 * (xz + wy) * s.z;
  out.m[1][0] = 2 * (xy + wz) * s.x;
  out.m[1][1] = (1 - 2 * (xx + zz)) * s.y;
  out.m[1][2] = 2 * (yz - wx) * s.z;
  out.m[2][0] = 2 * (xz - wy) * s.x;
  out.m[2][1] = 2 * (yz + wx) * s.y;
  out.m[2][2] = (1 - 2 * (xx + yy)) * s.z;
  out.m[0][3] = p.x;
  out.m[1][3] = p.y;
  out.m[2][3] = p.z;
  return out;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
          m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
          m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// Leaves out the translation column, as directions and offsets need.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Matrix4x4 Matrix4x4::Inverse() const {
  const auto& a = m;
  float det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
              a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
              a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  // The determinant is the product of the scales, so a uniform scale below about 1e-4 also counts
  // as singular.
  if (std::fabs(det) < 1e-12f) return identity();
  float inv = 1.0f / det;
  Matrix4x4 r;
  // The inverse of the 3x3 part is its transposed cofactors divided by the determinant.
  r.m[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * inv;
  r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
  r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
  r.m[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * inv;
  r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
  r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
  r.m[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * inv;
  r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
  r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
  // Undoing p' = A * p + t gives A⁻¹ * p' - A⁻¹ * t, so the translation must pass through the
  // finished 3x3 inverse. Scale 2 with translation 6 becomes scale 0.5 with translation -3.
  Vector3 t = Translation();
  Vector3 it = r.MultiplyVector(t);
  r.m[0][3] = -it.x;
  r.m[1][3] = -it.y;
  r.m[2][3] = -it.z;
  return r;
}

// The product applies b first, then a, so a parent's matrix belongs on the left of its child's.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

std::ostream& operator<<(std::ostream& os, Vector2 v) { return os << "(" << v.x << ", " << v.y << ")"; }
std::ostream& operator<<(std::ostream& os, Vector3 v) {
  return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
// Channels print as the stored fractions, neither clamped nor turned into bytes.
std::ostream& operator<<(std::ostream& os, Color c) {
  return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(x:" << r.x << ", y:" << r.y << ", width:" << r.width << ", height:" << r.height << ")";
}
std::ostream& operator<<(std::ostream& os, Quaternion q) {
  return os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

}  // namespace platform::ui
