/*
 * Turns a label's string into positioned lines in stages. ParseRichText splits it into runs of one
 * look, Layout cuts those into glyphs and breaks them into lines at a given font size, and Lines
 * moves the result into the rect by alignment. FontSizeUsed runs Layout repeatedly to find a size
 * that fits, so Layout takes its size as an argument and must not ask for the used size itself.
 * Nothing is cached: each read parses and lays out again. The font names are shared by all labels
 * under g_font_mutex.
 */
#include "platform/ui/text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/text/text.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_internal.h"

namespace platform::ui {

// ---- Fonts ----------------------------------------------------------------------------

namespace {
std::mutex g_font_mutex;
std::set<std::string, std::less<>>& FontSet() {
  static auto* s = new std::set<std::string, std::less<>>{Fonts::kDefault};
  return *s;
}
}  // namespace

void Fonts::Register(std::string name) {
  std::lock_guard g(g_font_mutex);
  FontSet().insert(std::move(name));
}

bool Fonts::Exists(std::string_view name) {
  std::lock_guard g(g_font_mutex);
  return FontSet().count(name) > 0;
}

void Fonts::Clear() {
  std::lock_guard g(g_font_mutex);
  FontSet() = {kDefault};
}

// ---- Rich-text parsing ----------------------------------------------------------------

namespace {

// Strips one pair of quotes, and just when both ends match; a lone or mismatched quote stays in
// the value.
std::string Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

std::optional<float> ParseFloat(std::string_view v) {
  std::string s(v);
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  float f = std::strtof(s.c_str(), &end);
  // The whole string must be a number: "12x" stops at the x and is refused, which leaves the tag
  // in the text.
  if (end != s.c_str() + s.size()) return std::nullopt;
  return f;
}

// The looks opened by tags so far. On/off styles are counted, so <b><b>x</b>y</b> keeps y bold;
// valued tags are stacked, so a closing tag brings back the enclosing value.
struct ParseState {
  TextRun base;
  int bold = 0, italic = 0, underline = 0, strike = 0;
  std::vector<float> sizes;
  std::vector<Color> colors;
  std::vector<std::string> fonts, materials;
  std::vector<float> alphas;

  TextRun Current() const {
    TextRun r = base;
    r.text.clear();
    r.bold = base.bold || bold > 0;
    r.italic = base.italic || italic > 0;
    r.underline = base.underline || underline > 0;
    r.strikethrough = base.strikethrough || strike > 0;
    if (!sizes.empty()) r.size = sizes.back();
    if (!colors.empty()) r.color = colors.back();
    // Applied after the colour, so an open alpha tag overrides the alpha of any colour, even one
    // opened inside it.
    if (!alphas.empty()) r.color.a = alphas.back();
    if (!fonts.empty()) r.font = fonts.back();
    if (!materials.empty()) r.material = materials.back();
    return r;
  }

  // Applies a tag's content (without the angle brackets); false when it is no known tag.
  bool Apply(std::string_view tag, std::string& newline_out) {
    // Both helpers return true on an empty stack or a zero count, so a stray closing tag is
    // swallowed and does not show up as text.
    auto pop = [](auto& v) {
      if (!v.empty()) v.pop_back();
      return true;
    };
    auto dec = [](int& n) {
      if (n > 0) --n;
      return true;
    };
    // Lower case is for matching tag names only; values are cut from the original tag, which keeps
    // the case of font and material names.
    std::string lower(tag);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "b") return ++bold, true;
    if (lower == "/b") return dec(bold);
    if (lower == "i") return ++italic, true;
    if (lower == "/i") return dec(italic);
    if (lower == "u") return ++underline, true;
    if (lower == "/u") return dec(underline);
    if (lower == "s") return ++strike, true;
    if (lower == "/s") return dec(strike);
    if (lower == "br" || lower == "br/" || lower == "br /") return newline_out = "\n", true;
    if (lower == "/size") return pop(sizes);
    if (lower == "/color") return pop(colors);
    if (lower == "/font") return pop(fonts);
    if (lower == "/material") return pop(materials);
    if (lower == "/alpha") return pop(alphas);
    if (!tag.empty() && tag.front() == '#') {
      // Shares the stack with <color=...>, so </color> closes this short form too.
      if (auto c = Color::ParseHtml(tag)) return colors.push_back(*c), true;
      return false;
    }
    auto eq = tag.find('=');
    if (eq == std::string_view::npos) return false;
    std::string name = lower.substr(0, eq);
    std::string value = Unquote(tag.substr(eq + 1));
    if (name == "size") {
      // Only signed sizes build on the enclosing size; percent and em always refer to the base.
      // With base 40, <size=50%> gives 20, <size=+10> inside it gives 30, and <size=50%> inside
      // that gives 20 again.
      float current = sizes.empty() ? base.size : sizes.back();
      std::string_view v = value;
      if (v.ends_with("px")) v.remove_suffix(2);
      if (v.ends_with('%')) {
        auto f = ParseFloat(v.substr(0, v.size() - 1));
        if (!f) return false;
        return sizes.push_back(base.size * *f / 100.0f), true;
      }
      if (v.ends_with("em")) {
        auto f = ParseFloat(v.substr(0, v.size() - 2));
        if (!f) return false;
        return sizes.push_back(base.size * *f), true;
      }
      auto f = ParseFloat(v);
      if (!f) return false;
      if (!v.empty() && (v.front() == '+' || v.front() == '-')) return sizes.push_back(current + *f), true;
      return sizes.push_back(*f), true;
    }
    if (name == "color") {
      auto c = Color::ParseHtml(value);
      if (!c) return false;
      return colors.push_back(*c), true;
    }
    if (name == "alpha") {
      // "#AA": the alpha alone.
      if (value.size() != 3 || value[0] != '#') return false;
      // Borrows the colour parser by adding a dummy white: "#80" becomes "#FFFFFF80", whose alpha
      // is 128/255.
      auto a = Color::ParseHtml("#FFFFFF" + value.substr(1));
      if (!a) return false;
      return alphas.push_back(a->a), true;
    }
    if (name == "font") return fonts.push_back(value), true;
    if (name == "material") return materials.push_back(value), true;
    return false;
  }
};

// Adds text in the given look, extending the last run when the looks agree. Empty text is dropped,
// so no run is ever empty.
void Append(std::vector<TextRun>& runs, const TextRun& look, std::string_view text) {
  if (text.empty()) return;
  if (!runs.empty()) {
    TextRun& last = runs.back();
    // Run equality includes the text, so the comparison uses copies with it cleared.
    TextRun a = last, b = look;
    a.text.clear();
    b.text.clear();
    if (a == b) {
      last.text.append(text);
      return;
    }
  }
  TextRun r = look;
  r.text = std::string(text);
  runs.push_back(std::move(r));
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view text, const TextRun& base, bool rich) {
  std::vector<TextRun> runs;
  ParseState st;
  st.base = base;
  st.base.text.clear();
  if (!rich) {
    Append(runs, st.base, text);
    return runs;
  }
  // Text read since the last accepted tag. It is written out only when a tag is accepted or the
  // input ends, so rejected tags simply stay in it.
  std::string pending;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      size_t close = text.find('>', i + 1);
      size_t reopen = text.find('<', i + 1);
      // The bracket must close before another opens. In "a < b <b>c" the first "<" is therefore
      // plain text and <b> still works.
      if (close != std::string_view::npos && (reopen == std::string_view::npos || reopen > close)) {
        std::string newline;
        // Taken before Apply changes the state, because the pending text belongs to the look in
        // force ahead of the tag.
        TextRun before = st.Current();
        if (st.Apply(text.substr(i + 1, close - i - 1), newline)) {
          Append(runs, before, pending);
          pending.clear();
          if (!newline.empty()) Append(runs, st.Current(), newline);
          i = close + 1;
          continue;
        }
      }
    }
    pending.push_back(text[i]);
    ++i;
  }
  Append(runs, st.Current(), pending);
  return runs;
}

float RunWidth(const TextRun& run) {
  return static_cast<float>(platform::text::Utf16Length(run.text)) * TextLabel::kAdvanceEm * run.size;
}

std::string TextLine::Text() const {
  std::string s;
  for (auto& r : runs) s += r.text;
  return s;
}

// ---- TextLabel ------------------------------------------------------------------------

TextLabel::TextLabel() = default;

void TextLabel::SetFont(std::string_view name) {
  if (Fonts::Exists(name)) {
    font_ = std::string(name);
    return;
  }
  detail::LogMissingOnce("Font", name);
  // The fallback is stored in place of the requested name, so registering that font later has no
  // effect until SetFont is called again.
  font_ = Fonts::kDefault;
}

TextRun TextLabel::BaseRun(float size) const {
  TextRun r;
  r.bold = HasStyle(fontStyle, FontStyle::Bold);
  r.italic = HasStyle(fontStyle, FontStyle::Italic);
  r.underline = HasStyle(fontStyle, FontStyle::Underline);
  r.strikethrough = HasStyle(fontStyle, FontStyle::Strikethrough);
  r.size = size;
  r.color = color;
  r.font = font_;
  r.material = material;
  return r;
}

std::vector<TextRun> TextLabel::Runs() const {
  return ParseRichText(text_, BaseRun(FontSizeUsed()), richText);
}

std::string TextLabel::GetParsedText() const {
  std::string s;
  // Size does not affect which characters remain, so plain fontSize is enough and the auto-size
  // search is avoided.
  for (auto& r : ParseRichText(text_, BaseRun(fontSize), richText)) s += r.text;
  return s;
}

int TextLabel::CharacterCount() const {
  return static_cast<int>(platform::text::Utf16Length(GetParsedText()));
}

Rect TextLabel::InnerRect() const {
  RectTransform* rt = GetRectTransform();
  Rect r = rt ? rt->GetRect() : Rect{};
  return Rect::MinMax(r.xMin() + marginLeft, r.yMin() + marginBottom, r.xMax() - marginRight,
                      r.yMax() - marginTop);
}

namespace {
// The smallest unit of layout. run is an index into the parsed runs, from which the look is
// recovered when the lines are rebuilt.
struct Glyph {
  std::string text;  // one code point
  size_t run;
  float width;
  bool space;
  bool newline;
};
}  // namespace

// Breaks the text into lines for one font size. The result has x at 0 and y running down from 0;
// Lines adds the real position. A width_limit of 0 or less turns wrapping off.
std::vector<TextLine> TextLabel::Layout(float size, float width_limit) const {
  std::vector<TextRun> runs = ParseRichText(text_, BaseRun(size), richText);
  std::vector<Glyph> glyphs;
  for (size_t ri = 0; ri < runs.size(); ++ri) {
    const std::string& t = runs[ri].text;
    size_t pos = 0;
    while (pos < t.size()) {
      size_t start = pos;
      char32_t cp = platform::text::NextCodePoint(t, pos);
      std::string piece = t.substr(start, pos - start);
      // Code points above 0xFFFF take two UTF-16 units, so at size 40 an emoji is 40 wide and a
      // letter 20.
      float units = cp > 0xFFFF ? 2.0f : 1.0f;
      bool nl = cp == U'\n';
      glyphs.push_back({piece, ri, nl ? 0.0f : units * kAdvanceEm * runs[ri].size, cp == U' ', nl});
    }
  }
  bool wrap = enableWordWrapping && width_limit > 0;

  // Lines hold pointers into glyphs, so that vector must not grow from here on. Starting with one
  // line means that empty text still yields a line with a height.
  std::vector<std::vector<const Glyph*>> lines(1);
  float line_width = 0;
  size_t i = 0;
  while (i < glyphs.size()) {
    const Glyph& g = glyphs[i];
    if (g.newline) {
      // The break itself is not stored. A trailing "\n" leaves an empty last line.
      lines.emplace_back();
      line_width = 0;
      ++i;
      continue;
    }
    // Spaces never start a new line, even past the limit; the decision waits for the next word.
    if (g.space || !wrap) {
      lines.back().push_back(&g);
      line_width += g.width;
      ++i;
      continue;
    }
    // A word: glyphs up to the next space or line break.
    size_t end = i;
    float word = 0;
    while (end < glyphs.size() && !glyphs[end].space && !glyphs[end].newline) word += glyphs[end++].width;
    bool line_has_word =
        std::any_of(lines.back().begin(), lines.back().end(), [](auto* p) { return !p->space; });
    // With 20-wide letters and a limit of 100, "Hello you" reaches 120 after the space and would
    // reach 180, so "you" moves down and the space before it is dropped. The small tolerance keeps
    // rounding from breaking a line that fits exactly.
    if (line_has_word && line_width + word > width_limit + 1e-3f) {
      while (!lines.back().empty() && lines.back().back()->space) lines.back().pop_back();
      lines.emplace_back();
      line_width = 0;
    }
    // With the same letters and limit, a seven-letter word becomes five letters and then two. A
    // line takes at least one glyph before a cut, so a limit narrower than a letter still makes
    // progress.
    for (size_t k = i; k < end; ++k) {
      // A word wider than the whole line is cut where it overflows.
      if (!lines.back().empty() && line_width + glyphs[k].width > width_limit + 1e-3f &&
          word > width_limit + 1e-3f) {
        lines.emplace_back();
        line_width = 0;
      }
      lines.back().push_back(&glyphs[k]);
      line_width += glyphs[k].width;
    }
    i = end;
  }

  std::vector<TextLine> out;
  float y = 0;
  for (auto& glyph_line : lines) {
    TextLine line;
    float tallest = 0;
    for (const Glyph* g : glyph_line) {
      const TextRun& r = runs[g->run];
      tallest = std::max(tallest, r.size);
      TextRun look = r;
      look.text = g->text;
      Append(line.runs, look, g->text);
      // Summed afresh from the glyphs kept, so spaces dropped at a wrap do not count towards the
      // width or shift centred and right-aligned lines.
      line.width += g->width;
    }
    // A line without glyphs has no run to measure and takes the label's size.
    if (tallest == 0) tallest = size;
    line.height = tallest * kLineHeightEm;
    line.y = y;
    // The y axis points up, so each following line lies lower.
    y -= line.height;
    out.push_back(std::move(line));
  }
  return out;
}

namespace {
float TotalHeight(const std::vector<TextLine>& lines) {
  float h = 0;
  for (auto& l : lines) h += l.height;
  return h;
}
float MaxWidth(const std::vector<TextLine>& lines) {
  float w = 0;
  for (auto& l : lines) w = std::max(w, l.width);
  return w;
}
}  // namespace

float TextLabel::FontSizeUsed() const {
  if (!enableAutoSizing) return fontSize;
  Rect inner = InnerRect();
  // If the two limits are swapped, the loop tries fontSizeMax once and that value is returned.
  float lo = std::min(fontSizeMin, fontSizeMax);
  // Tries sizes from the top in steps of 1, each with a full layout: up to 55 with the default 72
  // to 18. From 20.5 with a minimum of 18 it tries 20.5, 19.5 and 18.5, then returns 18 untested.
  for (float s = fontSizeMax; s >= lo; s -= 1.0f) {
    auto lines = Layout(s, inner.width);
    bool fits = TotalHeight(lines) <= inner.height + 1e-3f && MaxWidth(lines) <= inner.width + 1e-3f;
    if (fits) return s;
  }
  return lo;
}

std::vector<TextLine> TextLabel::Lines() const {
  Rect inner = InnerRect();
  auto lines = Layout(FontSizeUsed(), inner.width);
  float total = TotalHeight(lines);
  // Relies on TextAlignment listing its values row by row, three to a row: Right is 5, giving
  // column 2 and row 1. Reordering the enum would misplace text.
  int col = static_cast<int>(alignment) % 3;
  int row = static_cast<int>(alignment) / 3;
  // The top edge of the whole block. Centred in a rect from 0 to 200, two lines of 48 total 96, so
  // the block starts at 148 and the second line at 100.
  float top = row == 0 ? inner.yMax() : row == 1 ? inner.center().y + total / 2 : inner.yMin() + total;
  for (auto& l : lines) {
    l.y += top;
    l.x = col == 0 ? inner.xMin() : col == 1 ? inner.center().x - l.width / 2 : inner.xMax() - l.width;
  }
  return lines;
}

// The 0 switches wrapping off, so the widest line between explicit breaks decides. Uses fontSize
// even with auto sizing on.
float TextLabel::PreferredWidth() const { return MaxWidth(Layout(fontSize, 0)) + marginLeft + marginRight; }

float TextLabel::PreferredHeight() const {
  return TotalHeight(Layout(fontSize, InnerRect().width)) + marginTop + marginBottom;
}

bool TextLabel::IsOverflowing() const {
  Rect inner = InnerRect();
  // Uses the same size, width and tolerance as the auto-size search, so with auto sizing on this
  // is true only when the text does not fit even at the smallest size.
  auto lines = Layout(FontSizeUsed(), inner.width);
  if (TotalHeight(lines) > inner.height + 1e-3f) return true;
  return MaxWidth(lines) > inner.width + 1e-3f;
}

// ---- ColorGradient --------------------------------------------------------------------

Color ColorGradient::Evaluate(float u, float v) const {
  // Blends along the bottom and top edges by u, then between them by v; at (0.5, 0.5) each corner
  // counts for a quarter.
  Color bottom = Color::Lerp(bottomLeft, bottomRight, u);
  Color top = Color::Lerp(topLeft, topRight, u);
  return Color::Lerp(bottom, top, v);
}

}  // namespace platform::ui
