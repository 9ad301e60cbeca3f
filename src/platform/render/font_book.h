#pragma once
// The faces text is drawn with: DejaVu Sans in its four styles, opened per pixel size and
// kept. The folder is the setter's value, else ONDAVI_FONTS_DIR, else resources/fonts when it
// holds DejaVuSans.ttf, else the system's DejaVu folder. A style whose file is missing is
// synthesised from the regular face; when no face opens at all, a small built-in block face
// is used (logged once), so text is never lost.

#include <filesystem>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace platform::render {

enum class FaceStyle { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

inline FaceStyle StyleOf(bool bold, bool italic) {
  return static_cast<FaceStyle>((bold ? 1 : 0) | (italic ? 2 : 0));
}

struct FontMetrics {
  int ascent = 0;     // pixels above the baseline
  int descent = 0;    // pixels below the baseline (positive)
  int line_skip = 0;  // distance between baselines
};

class FontBook {
 public:
  explicit FontBook(std::filesystem::path folder = {});
  ~FontBook();
  FontBook(const FontBook&) = delete;
  FontBook& operator=(const FontBook&) = delete;

  // The folder the faces are read from (empty when none was found).
  const std::filesystem::path& Folder() const { return folder_; }
  // True when no TrueType face could be opened and the built-in face draws the text.
  bool UsingBuiltInFace();

  FontMetrics Metrics(FaceStyle style, int px);
  // Width in pixels of one line of UTF-8 text.
  int Width(FaceStyle style, int px, std::string_view text);
  // White text on a transparent RGBA surface (the caller frees it), nullptr for empty text.
  SDL_Surface* Render(FaceStyle style, int px, std::string_view text);

  static std::filesystem::path DefaultFolder();

 private:
  TTF_Font* Face(FaceStyle style, int px);

  std::filesystem::path folder_;
  struct Open {
    TTF_Font* font = nullptr;
    std::uint64_t used = 0;
  };
  // Faces by (style, pixel size), the least recently used closed beyond kMaxOpen: sizes that
  // animate would otherwise open a face per frame.
  static constexpr std::size_t kMaxOpen = 48;
  std::map<std::pair<int, int>, Open> faces_;
  std::uint64_t uses_ = 0;
  bool tried_regular_ = false;
  bool regular_missing_ = false;
};

// The built-in block face: 3 x 5 dots per character, capitals, digits and common marks;
// other characters draw as a box.
namespace builtin_face {
int DotSize(int px);
FontMetrics Metrics(int px);
int Width(int px, std::string_view text);
SDL_Surface* Render(int px, std::string_view text);
}  // namespace builtin_face

}  // namespace platform::render
