#pragma once
// Dotted version numbers of brush revisions and firmware images.
//
// A version has two to four non-negative parts (major, minor, build, revision). Parts are
// compared from the left; a part that is absent ranks below every present part, so
// 1.1 < 1.1.0 < 1.1.0.0 and 1.0 is not equal to 1.0.0. The text form prints exactly the
// parts that were given.

#include <array>
#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Ondavi {

class Version {
 public:
  // 0.0, two parts.
  constexpr Version() = default;
  // Negative arguments are taken as 0; parts come from code, not from outside.
  constexpr Version(int major, int minor) : parts_{Clamp(major), Clamp(minor), kAbsent, kAbsent} {}
  constexpr Version(int major, int minor, int build)
      : parts_{Clamp(major), Clamp(minor), Clamp(build), kAbsent} {}
  constexpr Version(int major, int minor, int build, int revision)
      : parts_{Clamp(major), Clamp(minor), Clamp(build), Clamp(revision)} {}

  // "0.0.0", the version that stands for "no version".
  static constexpr Version Zero() { return Version(0, 0, 0); }

  // Two to four parts of ASCII digits separated by "."; each part fits a signed 32-bit int.
  // Empty parts, signs, blanks, other characters and an empty text are not versions.
  static std::optional<Version> Parse(std::string_view text);
  // Parse, or Zero() when the text is not a version.
  static Version ParseOrZero(std::string_view text);

  // -1 for an absent part.
  constexpr int Major() const { return parts_[0]; }
  constexpr int Minor() const { return parts_[1]; }
  constexpr int Build() const { return parts_[2]; }
  constexpr int Revision() const { return parts_[3]; }
  // 2, 3 or 4.
  constexpr int PartCount() const { return parts_[3] >= 0 ? 4 : parts_[2] >= 0 ? 3 : 2; }

  std::string ToString() const;

  friend constexpr bool operator==(const Version&, const Version&) = default;
  friend constexpr std::strong_ordering operator<=>(const Version&, const Version&) = default;

 private:
  static constexpr int kAbsent = -1;
  static constexpr int Clamp(int v) { return v < 0 ? 0 : v; }

  // Absent parts hold -1, which makes the member-wise ordering the version ordering.
  std::array<int, 4> parts_{0, 0, kAbsent, kAbsent};

  friend struct std::hash<Version>;
};

}  // namespace Ondavi

template <>
struct std::hash<Ondavi::Version> {
  std::size_t operator()(const Ondavi::Version& v) const noexcept {
    std::size_t h = 0;
    for (int p : v.parts_) h = h * 1000003u ^ std::hash<int>{}(p);
    return h;
  }
};
