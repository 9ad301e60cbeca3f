#pragma once
// Text labels, plain and rich, with the layout the renderer draws from.
//
// Text model: every UTF-16 code unit advances 0.5 em and a line is 1.2 em high, where an
// em is the font size of the run it belongs to (so a 40-point "Hello" is 100 units wide
// and 48 units high). This fixed-advance model makes preferred sizes, wrapping and auto
// sizing exact and the same on every machine; the renderer fits real glyphs into it.
//
// Rich text (richText true) understands <b>, <i>, <u>, <s>, <size=N> (units), <size=N%>,
// <size=+N>/<size=-N>, <color=#RGB[A]|#RRGGBB[AA]|name>, <#RRGGBB>, <font="name">,
// <material="name">, <alpha=#AA>, <br> and their closing tags (</size>, </color>, </font>,
// </material>, </alpha>); unknown or malformed tags stay in the text as typed. The label
// breaks its runs into lines at "\n" and <br>, and, with wrapping on, at spaces (a word
// longer than the width is cut), inside the rect minus the margins.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/graphic.h"

namespace platform::ui {

enum class TextAlignment {
  TopLeft,
  Top,
  TopRight,
  Left,
  Center,
  Right,
  BottomLeft,
  Bottom,
  BottomRight,
};

enum class FontStyle : unsigned { Normal = 0, Bold = 1, Italic = 2, Underline = 4, Strikethrough = 8 };
inline FontStyle operator|(FontStyle a, FontStyle b) {
  return static_cast<FontStyle>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline FontStyle operator&(FontStyle a, FontStyle b) {
  return static_cast<FontStyle>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
inline bool HasStyle(FontStyle s, FontStyle flag) { return (s & flag) != FontStyle::Normal; }

// A stretch of text with one look.
struct TextRun {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  float size = 0;  // units
  Color color = Color::white();
  std::string font;
  std::string material;
  bool operator==(const TextRun&) const = default;
};

// One laid-out line: its runs, its size, and where it starts in the label's local space
// (x of its left edge, y of its top edge).
struct TextLine {
  std::vector<TextRun> runs;
  float width = 0;
  float height = 0;
  float x = 0;
  float y = 0;
  std::string Text() const;
};

// Fonts by name (the renderer maps them to font files). "Default" always exists.
class Fonts {
 public:
  static constexpr const char* kDefault = "Default";
  static void Register(std::string name);
  static bool Exists(std::string_view name);
  static void Clear();  // tests; keeps "Default"
};

// Parses rich text into runs (adjacent runs with one look are merged; line breaks stay as
// "\n" inside run texts). The base look is the label's.
std::vector<TextRun> ParseRichText(std::string_view text, const TextRun& base, bool rich = true);
// Width of a run in the fixed-advance model (0.5 em per UTF-16 unit).
float RunWidth(const TextRun& run);

class TextLabel : public Graphic {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  static constexpr float kAdvanceEm = 0.5f;
  static constexpr float kLineHeightEm = 1.2f;

  TextLabel();

  const std::string& GetText() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

  const std::string& Font() const { return font_; }
  // An unknown font is logged once and the default font is used.
  void SetFont(std::string_view name);

  float fontSize = 36;
  bool enableAutoSizing = false;
  float fontSizeMin = 18;
  float fontSizeMax = 72;
  FontStyle fontStyle = FontStyle::Normal;
  TextAlignment alignment = TextAlignment::TopLeft;
  // Inner margins: left, top, right, bottom.
  float marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
  bool enableWordWrapping = true;
  bool richText = true;
  // Text that does not fit may be drawn outside the rect (else the renderer clips it).
  bool allowOverflow = false;

  // The runs of the whole text (before line breaking).
  std::vector<TextRun> Runs() const;
  // The text without its tags.
  std::string GetParsedText() const;
  // The lines as drawn in the current rect, at the used font size.
  std::vector<TextLine> Lines() const;
  int LineCount() const { return static_cast<int>(Lines().size()); }
  int CharacterCount() const;  // UTF-16 units of the parsed text

  // The font size in use: fontSize, or with auto sizing the largest size from fontSizeMax
  // down to fontSizeMin (steps of 1, then fontSizeMin) at which the text fits the rect.
  float FontSizeUsed() const;
  // Size the text needs at fontSize without wrapping (width) and wrapped to the rect's
  // width (height), margins included.
  float PreferredWidth() const;
  float PreferredHeight() const;
  // The text does not fit the rect (at the used size).
  bool IsOverflowing() const;

  // Lays the text out now (layout is also computed on every read) and counts the rebuild.
  void ForceMeshUpdate() { ++rebuilds_; }
  int RebuildCount() const { return rebuilds_; }

 private:
  TextRun BaseRun(float size) const;
  std::vector<TextLine> Layout(float size, float width_limit) const;
  Rect InnerRect() const;
  std::string text_;
  std::string font_ = Fonts::kDefault;
  int rebuilds_ = 0;
};

using Text = TextLabel;

// Bends the label on its object along an arc; the renderer reads the scale.
class CurvedText : public engine::Behaviour, public Cloneable {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  float curveScale = 1;
};

// Colours the graphic on its object with a four-corner gradient (multiplied with its colour).
class ColorGradient : public engine::Behaviour, public Cloneable {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  Color topLeft = Color::white(), topRight = Color::white();
  Color bottomLeft = Color::white(), bottomRight = Color::white();
  void SetVertical(Color top, Color bottom) {
    topLeft = topRight = top;
    bottomLeft = bottomRight = bottom;
  }
  void SetHorizontal(Color left, Color right) {
    topLeft = bottomLeft = left;
    topRight = bottomRight = right;
  }
  // The colour at (u, v) in 0..1, (0, 0) bottom-left.
  Color Evaluate(float u, float v) const;
};

}  // namespace platform::ui
