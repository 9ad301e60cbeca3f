/*
 * Lays out styled text and draws it. Tokenize cuts the runs into words, spaces and breaks,
 * Layouter packs these into lines for one size factor, and Choose repeats that with different
 * factors when best-fit sizing is on. MeasureText and DrawText both go through Choose, so equal
 * inputs give equal layouts. Positions are in local units with y upwards, while fonts are measured
 * at whole pixel sizes and divided by ppu, the pixels per unit.
 */
#include "platform/render/text_draw.h"

#include <algorithm>
#include <cmath>

namespace platform::render {

namespace {

struct Piece {
  enum Kind { Word, Space, Break } kind;
  int run;
  std::string text;
};

// The pixel size and style used for measuring are kept, so drawing asks for the same glyphs.
struct Item {
  int run;
  std::string text;
  float x = 0, w = 0;  // units, from the line's start
  int px = 1;
  FaceStyle style = FaceStyle::Regular;
  bool space = false;
};

// The width leaves out trailing spaces so that they do not disturb alignment, though they stay in
// items. A line with ends_paragraph set is not stretched when justified.
struct Line {
  std::vector<Item> items;
  float width = 0;  // without trailing spaces
  float ascent = 0, height = 0;
  bool ends_paragraph = false;
};

struct Layout {
  std::vector<Line> lines;
  float width = 0, height = 0;
  bool fits_width = true;
};

// "a  b" and a newline become Word, Space (both blanks), Word, Break. A run's end also ends a
// piece, so each piece has one style.
std::vector<Piece> Tokenize(const TextSpec& spec) {
  std::vector<Piece> out;
  for (int r = 0; r < static_cast<int>(spec.runs.size()); ++r) {
    const std::string& s = spec.runs[r].text;
    size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      // Carriage returns are dropped, so a CR LF pair makes one break.
      if (c == '\r') {
        ++i;
        continue;
      }
      if (c == '\n') {
        out.push_back({Piece::Break, r, {}});
        ++i;
        continue;
      }
      bool space = c == ' ' || c == '\t';
      size_t j = i;
      while (j < s.size() && s[j] != '\n' && s[j] != '\r' && ((s[j] == ' ' || s[j] == '\t') == space)) ++j;
      std::string t = s.substr(i, j - i);
      if (space) std::replace(t.begin(), t.end(), '\t', ' ');
      out.push_back({space ? Piece::Space : Piece::Word, r, std::move(t)});
      i = j;
    }
  }
  return out;
}

// Length of a UTF-8 character from its first byte. A stray continuation byte counts as 1, so scans
// still advance; callers cap the result at the bytes left.
size_t Utf8Len(unsigned char c) { return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1; }

// Good for one Run, which moves the result out. It holds references to the fonts and the spec, so
// both must outlive it.
class Layouter {
 public:
  Layouter(FontBook& fonts, float ppu, RectF rect, const TextSpec& spec, float k)
      : fonts_(fonts), ppu_(ppu), rect_(rect), spec_(spec), k_(k) {}

  Layout Run() {
    std::vector<Piece> pieces = Tokenize(spec_);
    for (Piece& p : pieces) {
      // A break closes the line even when it is empty, so two breaks in a row leave a blank line.
      // Clearing wrapped_ keeps the spaces that indent the next paragraph.
      if (p.kind == Piece::Break) {
        cur_.ends_paragraph = true;
        Finish(p.run);
        wrapped_ = false;
        continue;
      }
      const TextRunSpec& run = spec_.runs[p.run];
      int px = Px(run);
      FaceStyle st = StyleOf(run.bold, run.italic);
      float w = static_cast<float>(fonts_.Width(st, px, p.text)) / ppu_;
      if (p.kind == Piece::Space) {
        if (wrapped_ && cur_.items.empty()) continue;  // spaces that open a wrapped line
        Add(p.run, p.text, w, px, st, true);
        continue;
      }
      // The pending spaces count towards the fit: 50 used, a space of 5 and a word of 50 exceed a
      // width of 100. The word moves down and the spaces stay behind, outside the line's width.
      // The small tolerance absorbs float rounding.
      if (spec_.wrap && !cur_.items.empty() && cur_.width + TrailingSpace() + w > rect_.w + 1e-3f) {
        Finish(p.run);
        wrapped_ = true;
      }
      if (spec_.wrap && w > rect_.w + 1e-3f) {
        BreakWord(p, px, st);
        continue;
      }
      Add(p.run, p.text, w, px, st, false);
    }
    // The last line is closed here, so even empty text yields one line. With no runs, -1 makes
    // Finish use the block's own size.
    cur_.ends_paragraph = true;
    Finish(spec_.runs.empty() ? -1 : static_cast<int>(spec_.runs.size()) - 1);
    for (const Line& l : out_.lines) {
      out_.width = std::max(out_.width, l.width);
      out_.height += l.height;
      if (l.width > rect_.w + 1e-3f) out_.fits_width = false;
    }
    return std::move(out_);
  }

 private:
  int Px(const TextRunSpec& run) const {
    // Rounds to whole pixels, at least 1: size 36 with k 0.75 and ppu 0.5 is 13.5, so 14. Close
    // factors can therefore give the same glyph size.
    float size = (run.size > 0 ? run.size : spec_.font_size) * k_;
    return std::max(1, static_cast<int>(std::lround(size * ppu_)));
  }

  float TrailingSpace() const {
    float w = 0;
    for (auto it = cur_.items.rbegin(); it != cur_.items.rend() && it->space; ++it) w += it->w;
    return w;
  }

  // Spaces leave the width alone until a word follows them. After a word of 20 and a space of 5, a
  // word of 10 starts at 25 and the width becomes 35.
  void Add(int run, const std::string& text, float w, int px, FaceStyle st, bool space) {
    Item it{run, text, cur_.width + TrailingSpace(), w, px, st, space};
    if (!space) cur_.width = it.x + w;
    cur_.items.push_back(std::move(it));
  }

  // A word wider than the line: as many characters per line as fit, at least one.
  void BreakWord(const Piece& p, int px, FaceStyle st) {
    size_t i = 0;
    const std::string& s = p.text;
    while (i < s.size()) {
      size_t j = i;
      std::string best;
      while (j < s.size()) {
        size_t n = std::min(Utf8Len(static_cast<unsigned char>(s[j])), s.size() - j);
        std::string trial = s.substr(i, j + n - i);
        float w = static_cast<float>(fonts_.Width(st, px, trial)) / ppu_;
        // The first character is accepted without a fit test, so a very narrow rect cannot stall
        // the loop.
        if (!best.empty() && cur_.width + TrailingSpace() + w > rect_.w + 1e-3f) break;
        best = std::move(trial);
        j += n;
      }
      float w = static_cast<float>(fonts_.Width(st, px, best)) / ppu_;
      Add(p.run, best, w, px, st, false);
      i = j;
      // The last part stays on an open line for the next piece to continue. With 10-unit
      // characters and a width of 35, "abcdefgh" gives "abc", "def" and an open "gh".
      if (i < s.size()) {
        Finish(p.run);
        wrapped_ = true;
      }
    }
  }

  // The tallest item sets the line's ascent and height. An empty line has no items, so it takes
  // its height from the given run's style, or from the block's size if the index is out of range.
  void Finish(int run_for_empty) {
    float asc = 0, height = 0;
    auto take = [&](FaceStyle st, int px) {
      FontMetrics fm = fonts_.Metrics(st, px);
      asc = std::max(asc, static_cast<float>(fm.ascent) / ppu_);
      height = std::max(height, static_cast<float>(std::max(fm.line_skip, fm.ascent + fm.descent)) / ppu_);
    };
    for (const Item& it : cur_.items) take(it.style, it.px);
    if (cur_.items.empty()) {
      if (run_for_empty >= 0 && run_for_empty < static_cast<int>(spec_.runs.size())) {
        const TextRunSpec& run = spec_.runs[run_for_empty];
        take(StyleOf(run.bold, run.italic), Px(run));
      } else {
        take(FaceStyle::Regular, std::max(1, static_cast<int>(std::lround(spec_.font_size * k_ * ppu_))));
      }
    }
    cur_.ascent = asc;
    // The extra spacing scales with k and is added to the last line too, so it counts in the total
    // height.
    cur_.height = height + spec_.line_spacing * spec_.font_size * k_;
    out_.lines.push_back(std::move(cur_));
    cur_ = Line{};
  }

  FontBook& fonts_;
  float ppu_;
  RectF rect_;
  const TextSpec& spec_;
  float k_;
  Line cur_;
  Layout out_;
  bool wrapped_ = false;
};

// One word of a curved line, character by character: each sits on a circle through the
// line's baseline (radius rect width / curve) and turns with it.
void DrawCurvedWord(Painter& p, const Affine& m, const Item& it, float x, float baseline, Rgba color, RectF rect,
                    float curve, float ppu) {
  // Needs a nonzero curve, which the caller checks. With width 100 and curve 1 the radius is 100;
  // a glyph centred 50 right of the middle turns by 0.5 radians and drops about 12.2 units.
  float radius = rect.w / curve;  // negative: the centre lies above, the line sags
  float mid = rect.x + rect.w / 2;
  FontMetrics fm = p.Fonts().Metrics(it.style, it.px);
  float asc = static_cast<float>(fm.ascent) / ppu;
  size_t i = 0;
  float cx = x;
  while (i < it.text.size()) {
    size_t n = std::min(Utf8Len(static_cast<unsigned char>(it.text[i])), it.text.size() - i);
    std::string ch = it.text.substr(i, n);
    i += n;
    float w = static_cast<float>(p.Fonts().Width(it.style, it.px, ch)) / ppu;
    const Texture* t = p.Text(it.style, it.px, ch, color);
    float centre = cx + w / 2;
    // Advancing before the texture check keeps the space of a character that has none.
    cx += w;
    if (!t) continue;
    float theta = (centre - mid) / radius;  // radians along the arc
    // The point on the arc and the glyph turned to follow it (clockwise on the right).
    float gx = mid + radius * std::sin(theta);
    float gy = baseline - radius * (1 - std::cos(theta));
    float th = static_cast<float>(t->h) / ppu, tw = static_cast<float>(t->w) / ppu;
    Affine at = m * Affine::Translate(gx, gy) * Affine::Rotate(-theta * 180.0f / 3.14159265f);
    // The colour went into the Text call, so the quad is tinted plain white.
    p.Quad(t->tex, at, {-tw / 2, asc - th, tw, th}, {0, 0, 1, 1}, Rgba{1, 1, 1, 1});
  }
}

bool Fits(const Layout& l, RectF rect) { return l.height <= rect.h + 1e-3f && l.fits_width; }

struct Chosen {
  Layout layout;
  float k = 1;
};

// Tries the largest factor, then the smallest, and returns the smallest even if it does not fit.
// Otherwise eight halvings narrow the range, with lo as a factor that fits and best as the layout
// for k. For font size 36 and limits 10 to 72, the final range is about 0.24 units of font size.
Chosen Choose(FontBook& fonts, float ppu, RectF rect, const TextSpec& spec) {
  // The size test also keeps the divisions below from dividing by zero.
  if (!spec.auto_size || spec.font_size <= 0) return {Layouter(fonts, ppu, rect, spec, 1).Run(), 1};
  float lo = std::max(0.01f, spec.min_size / spec.font_size);
  float hi = std::max(lo, spec.max_size / spec.font_size);
  Layout best = Layouter(fonts, ppu, rect, spec, hi).Run();
  if (Fits(best, rect)) return {std::move(best), hi};
  Layout low = Layouter(fonts, ppu, rect, spec, lo).Run();
  float k = lo;
  best = std::move(low);
  if (!Fits(best, rect)) return {std::move(best), k};
  for (int i = 0; i < 8; ++i) {
    float mid = (lo + hi) / 2;
    Layout trial = Layouter(fonts, ppu, rect, spec, mid).Run();
    if (Fits(trial, rect)) {
      lo = mid;
      k = mid;
      best = std::move(trial);
    } else {
      hi = mid;
    }
  }
  return {std::move(best), k};
}

}  // namespace

TextLayoutInfo MeasureText(FontBook& fonts, float ppu, RectF rect, const TextSpec& spec) {
  if (ppu <= 0) ppu = 1;
  Chosen c = Choose(fonts, ppu, rect, spec);
  return {c.layout.width, c.layout.height, c.k, static_cast<int>(c.layout.lines.size())};
}

TextLayoutInfo DrawText(Painter& p, const Affine& m, RectF rect, const TextSpec& spec) {
  float ppu = m.ScaleFactor();
  if (ppu <= 1e-4f || spec.runs.empty()) return {};
  Chosen c = Choose(p.Fonts(), ppu, rect, spec);
  const Layout& lay = c.layout;
  TextLayoutInfo info{lay.width, lay.height, c.k, static_cast<int>(lay.lines.size())};

  // Pairs with PopClip at the end; a return between the two would leave the clip in place.
  if (!spec.overflow) p.PushClip(m, rect);
  // Text taller than its rect starts at the top, so the first lines stay readable.
  float top = rect.yMax();
  // In a rect from 0 to 100 with text 40 high, the top is 70 for Middle and 40 for Bottom.
  if (lay.height <= rect.h) {
    if (spec.v == VAlign::Middle) top = rect.yMax() - (rect.h - lay.height) / 2;
    if (spec.v == VAlign::Bottom) top = rect.y + lay.height;
  }

  for (size_t li = 0; li < lay.lines.size(); ++li) {
    const Line& line = lay.lines[li];
    float baseline = top - line.ascent;
    float x0 = rect.x;
    float gap_extra = 0;
    if (spec.h == HAlign::Center) x0 = rect.x + (rect.w - line.width) / 2;
    if (spec.h == HAlign::Right) x0 = rect.xMax() - line.width;
    if (spec.h == HAlign::Justified && !line.ends_paragraph) {
      int gaps = 0;
      for (size_t i = 0; i + 1 < line.items.size(); ++i)
        if (line.items[i].space) ++gaps;
      // Spare width is split evenly over the spaces: 12 units over three gaps adds 4 to each. The
      // loop above leaves out the line's last item, so a closing space takes no share.
      if (gaps > 0 && line.width < rect.w) gap_extra = (rect.w - line.width) / static_cast<float>(gaps);
    }
    float shift = 0;
    // Visible end: trailing spaces are not drawn (nor underlined).
    size_t end = line.items.size();
    while (end > 0 && line.items[end - 1].space) --end;
    for (size_t i = 0; i < end; ++i) {
      const Item& it = line.items[i];
      const TextRunSpec& run = spec.runs[it.run];
      Rgba color = run.color ? *run.color : spec.color;
      float x = x0 + it.x + shift;
      float w = it.w;
      // Item positions stay as laid out, so shift carries the widening on to later items. The
      // space's own width grows as well, so an underline runs across the whole gap.
      if (it.space) {
        shift += gap_extra;
        w += gap_extra;
      } else if (spec.curve != 0) {
        DrawCurvedWord(p, m, it, x, baseline, color, rect, spec.curve, ppu);
        continue;
      } else if (const Texture* t = p.Text(it.style, it.px, it.text, color)) {
        FontMetrics fm = p.Fonts().Metrics(it.style, it.px);
        float asc = static_cast<float>(fm.ascent) / ppu;
        float th = static_cast<float>(t->h) / ppu, tw = static_cast<float>(t->w) / ppu;
        p.Quad(t->tex, m, {x, baseline + asc - th, tw, th}, {0, 0, 1, 1}, Rgba{1, 1, 1, 1});
      }
      float px = static_cast<float>(it.px);
      if (run.underline) {
        // Rules scale with the glyphs but never go below one frame pixel: at 32 pixels the line is
        // 2 thick and starts 3.2 below the baseline.
        float thick = std::max(1.0f, px / 16) / ppu;
        p.FillRect(m, {x, baseline - std::max(1.0f, px / 10) / ppu - thick, w, thick}, color);
      }
      if (run.strike) {
        float thick = std::max(1.0f, px / 16) / ppu;
        p.FillRect(m, {x, baseline + px * 0.3f / ppu, w, thick}, color);
      }
    }
    top -= line.height;
  }
  if (!spec.overflow) p.PopClip();
  return info;
}

}  // namespace platform::render
