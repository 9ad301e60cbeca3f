#pragma once
// Rich text inside a rectangle: runs of one style each (bold, italic, underline,
// strike-through, size, colour), laid out in lines with word wrapping, nine alignments plus
// justified lines, best-fit sizing between a minimum and a maximum, and clipping to the
// rectangle unless overflow is allowed. Sizes are in local units; glyphs are rasterised at
// the pixel size they get on the frame, so text stays sharp under any canvas scale.

#include <optional>
#include <string>
#include <vector>

#include "platform/render/geometry.h"
#include "platform/render/painter.h"

namespace platform::render {

struct TextRunSpec {
  std::string text;
  bool bold = false, italic = false, underline = false, strike = false;
  float size = 0;              // 0: the block's size
  std::optional<Rgba> color;   // none: the block's colour
};

enum class HAlign { Left, Center, Right, Justified };
enum class VAlign { Top, Middle, Bottom };

struct TextSpec {
  std::vector<TextRunSpec> runs;
  float font_size = 36;
  Rgba color{0, 0, 0, 1};
  HAlign h = HAlign::Left;
  VAlign v = VAlign::Top;
  bool wrap = true;
  bool overflow = false;  // may draw outside the rect
  bool auto_size = false;
  float min_size = 10, max_size = 72;
  float line_spacing = 0;  // extra space between lines, in units of the font size
  // Bends each line along a circular arc: 0 straight; 1 bends a line as wide as the rect
  // over one radian, its middle highest; negative values bend it the other way.
  float curve = 0;
};

struct TextLayoutInfo {
  float width = 0, height = 0;  // of the laid-out text, in local units
  float size_scale = 1;         // the factor best-fit sizing chose (1 without it)
  int lines = 0;
};

// Lays the text out in `rect` without drawing (pixels_per_unit as it would be drawn).
TextLayoutInfo MeasureText(FontBook& fonts, float pixels_per_unit, RectF rect, const TextSpec& spec);
// Lays out and draws; returns the layout.
TextLayoutInfo DrawText(Painter& painter, const Affine& m, RectF rect, const TextSpec& spec);

}  // namespace platform::render
