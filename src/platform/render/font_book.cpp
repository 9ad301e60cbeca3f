/*
 * Measures and draws text with font files opened through SDL_ttf, or with a small dot face built
 * into the code when none opens. Metrics, Width and Render get their font from Face and turn to
 * builtin_face when it is null, so layout and drawing normally use the same face. Face caches its
 * results by style and size and, when the cache is full, drops the one used longest ago.
 */
#include "platform/render/font_book.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>

#include "platform/engine/resources.h"
#include "platform/render/sdl_session.h"

namespace platform::render {

namespace fs = std::filesystem;

namespace {

constexpr int kMinPx = 1;
constexpr int kMaxPx = 512;

// Indexed by the number of the FaceStyle, so the order must match that enum. Entry 0 is also the
// fallback for the other styles.
constexpr std::array<const char*, 4> kFiles = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                               "DejaVuSans-BoldOblique.ttf"};

std::atomic<bool> g_missing_logged{false};

int ClampPx(int px) { return std::clamp(px, kMinPx, kMaxPx); }

}  // namespace

FontBook::FontBook(fs::path folder) : folder_(folder.empty() ? DefaultFolder() : std::move(folder)) {
  EnsureSdlCore();
}

// Once SDL_ttf has been shut down its fonts can no longer be closed, so they are left alone then.
FontBook::~FontBook() {
  if (TTF_WasInit())
    for (auto& [key, open] : faces_)
      if (open.font) TTF_CloseFont(open.font);
}

// The environment variable wins over the resources folder, and the system folder comes last.
// Nothing is opened here; Face finds out whether the files exist.
fs::path FontBook::DefaultFolder() {
  if (const char* env = std::getenv("ONDAVI_FONTS_DIR"); env && *env) return env;
  if (auto p = engine::Resources::Resolve("fonts/DejaVuSans.ttf")) return p->parent_path();
  return "/usr/share/fonts/truetype/dejavu";
}

// The cache owns the font. A later call may close it to make room, so callers should use the
// pointer at once and not keep it.
TTF_Font* FontBook::Face(FaceStyle style, int px) {
  // Clamping before the lookup lets sizes 600 and 900 share the entry for 512.
  px = ClampPx(px);
  auto key = std::make_pair(static_cast<int>(style), px);
  if (auto it = faces_.find(key); it != faces_.end()) {
    // uses_ only grows, so the entry with the smallest value is the one unused for longest.
    it->second.used = ++uses_;
    return it->second.font;
  }
  if (faces_.size() >= kMaxOpen) {
    auto oldest = faces_.begin();
    for (auto it = faces_.begin(); it != faces_.end(); ++it)
      if (it->second.used < oldest->second.used) oldest = it;
    if (oldest->second.font && TTF_WasInit()) TTF_CloseFont(oldest->second.font);
    faces_.erase(oldest);
  }
  TTF_Font* font = nullptr;
  // Once regular_missing_ is set no file is tried again, and each face not yet cached becomes
  // null.
  if (!regular_missing_ && TTF_WasInit()) {
    std::error_code ec;
    fs::path own = folder_ / kFiles[static_cast<int>(style)];
    if (fs::is_regular_file(own, ec)) font = TTF_OpenFont(own.c_str(), px);
    if (!font) {
      // The style from the regular face, drawn bold or slanted by the font library.
      fs::path regular = folder_ / kFiles[0];
      if (fs::is_regular_file(regular, ec)) font = TTF_OpenFont(regular.c_str(), px);
      if (font) {
        int flags = 0;
        if (style == FaceStyle::Bold || style == FaceStyle::BoldItalic) flags |= TTF_STYLE_BOLD;
        if (style == FaceStyle::Italic || style == FaceStyle::BoldItalic) flags |= TTF_STYLE_ITALIC;
        TTF_SetFontStyle(font, flags);
      } else if (!tried_regular_ || style == FaceStyle::Regular) {
        // A failure of the very first attempt, or of Regular itself, turns file loading off for
        // this book. A styled face that fails later only gets its own null entry.
        regular_missing_ = true;
      }
    }
    tried_regular_ = true;
  } else {
    regular_missing_ = true;
  }
  if (!font && !g_missing_logged.exchange(true))
    spdlog::warn("Renderer: no font face in '{}'; text is drawn with the built-in block face.", folder_.string());
  // A null is stored too, so a missing face does not go back to the disk on each call.
  faces_[key] = Open{font, ++uses_};
  return font;
}

bool FontBook::UsingBuiltInFace() { return Face(FaceStyle::Regular, 16) == nullptr; }

FontMetrics FontBook::Metrics(FaceStyle style, int px) {
  TTF_Font* f = Face(style, px);
  if (!f) return builtin_face::Metrics(ClampPx(px));
  // SDL_ttf gives the descent as a negative number; it is negated to match the positive one of the
  // built-in face.
  return {TTF_FontAscent(f), -TTF_FontDescent(f), TTF_FontLineSkip(f)};
}

int FontBook::Width(FaceStyle style, int px, std::string_view text) {
  if (text.empty()) return 0;
  TTF_Font* f = Face(style, px);
  if (!f) return builtin_face::Width(ClampPx(px), text);
  // SDL_ttf needs a terminating zero, which a string_view does not promise.
  std::string s(text);
  int w = 0, h = 0;
  if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
  return w;
}

// Either way the result is a new surface with white text on a transparent ground, which the caller
// has to free. Empty text gives null, and a failed SDL_ttf rendering is drawn with the built-in
// face instead.
SDL_Surface* FontBook::Render(FaceStyle style, int px, std::string_view text) {
  if (text.empty()) return nullptr;
  TTF_Font* f = Face(style, px);
  if (!f) return builtin_face::Render(ClampPx(px), text);
  std::string s(text);
  SDL_Surface* surface = TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255});
  if (!surface) return builtin_face::Render(ClampPx(px), text);
  return surface;
}

// The built-in face. Each glyph is 5 rows of 3 dots, written row by row.
namespace builtin_face {
namespace {

struct Glyph {
  char c;
  const char* dots;
};

constexpr Glyph kGlyphs[] = {
    {'0', "####.##.##.####"}, {'1', ".#.##..#..#.###"}, {'2', "##...#.#.#..###"}, {'3', "##...#.#...###."},
    {'4', "#.##.####..#..#"}, {'5', "####..##...###."}, {'6', ".###..####.####"}, {'7', "###..#.#..#..#."},
    {'8', "####.#####.####"}, {'9', "####.####..###."}, {'A', ".#.#.#####.##.#"}, {'B', "##.#.###.#.###."},
    {'C', ".###..#..#...##"}, {'D', "##.#.##.##.###."}, {'E', "####..##.#..###"}, {'F', "####..##.#..#.."},
    {'G', ".###..#.##.#.##"}, {'H', "#.##.#####.##.#"}, {'I', "###.#..#..#.###"}, {'J', "..#..#..##.#.#."},
    {'K', "#.##.###.#.##.#"}, {'L', "#..#..#..#..###"}, {'M', "#.########.##.#"}, {'N', "##.#.##.##.##.#"},
    {'O', ".#.#.##.##.#.#."}, {'P', "##.#.###.#..#.."}, {'Q', ".#.#.##.###..##"}, {'R', "##.#.###.#.##.#"},
    {'S', ".###...#...###."}, {'T', "###.#..#..#..#."}, {'U', "#.##.##.##.####"}, {'V', "#.##.##.##.#.#."},
    {'W', "#.##.########.#"}, {'X', "#.##.#.#.#.##.#"}, {'Y', "#.##.#.#..#..#."}, {'Z', "###..#.#.#..###"},
    {' ', "..............."}, {'.', ".............#."}, {',', "..........#.#.."}, {':', "....#.....#...."},
    {';', "....#.....#.#.."}, {'!', ".#..#..#.....#."}, {'?', "##...#.#.....#."}, {'-', "......###......"},
    {'+', "....#.###.#...."}, {'=', "...###...###..."}, {'_', "............###"},
    {'\'', ".#..#.........."}, {'\"', "#.##.#........."}, {'(', "..#.#..#..#...#"},
    {')', "#...#..#..#.#.."}, {'/', "..#..#.#.#..#.."}, {'%', "#.#..#.#.#..#.#"}, {'*', "#.#.#.#.#......"},
    {'<', "..#.#.#...#...#"}, {'>', "#...#...#.#.#.."}, {'#', "#.#####.#####.#"}, {'&', ".#.#.#.#.#.#.##"},
    {'@', "####.#####..###"},
};

constexpr const char* kUnknown = "###############";  // a full block

// Small letters are drawn as capitals. Characters without a glyph, 0xFFFD among them, become the
// full block.
const char* DotsOf(std::uint32_t cp) {
  if (cp >= 'a' && cp <= 'z') cp = cp - 'a' + 'A';
  for (const Glyph& g : kGlyphs) {
    if (static_cast<std::uint32_t>(static_cast<unsigned char>(g.c)) == cp) return g.dots;
  }
  return kUnknown;
}

// Row 2, column 1 reads index 7 of the 15 dots.
bool Dot(const char* dots, int row, int col) { return dots[row * 3 + col] == '#'; }

// Code points of UTF-8 text; broken bytes count as one unknown character each.
template <class F>
void ForEachCodePoint(std::string_view s, F f) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 shifted right by 5 is 6, so two bytes are taken as one
    // character. Longer characters are not decoded but passed on as 0xFFFD, since the table holds
    // only ASCII.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text is stepped through byte by byte, so no read passes
    // the end.
    if (i + len > s.size()) len = 1;
    std::uint32_t cp = len == 1 ? c : 0xFFFD;
    f(cp);
    i += len;
  }
}

}  // namespace

// A line is 7 dots high: one blank, five for the glyph, one below the baseline. 16 px gives dots
// of 2 px, hence an ascent of 12, a descent of 2 and a line of 14; sizes under 7 still get 1 px.
int DotSize(int px) { return std::max(1, px / 7); }

FontMetrics Metrics(int px) {
  int d = DotSize(px);
  return {6 * d, d, 7 * d};
}

int Width(int px, std::string_view text) {
  int n = 0;
  ForEachCodePoint(text, [&](std::uint32_t) { ++n; });
  // Three dots of glyph and one of gap: two characters at 16 px are 2 * 4 * 2 = 16 px wide. Render
  // advances x by the same step, so the text fills its surface exactly.
  return n * 4 * DotSize(px);
}

SDL_Surface* Render(int px, std::string_view text) {
  int d = DotSize(px);
  int w = Width(px, text);
  if (w <= 0) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, 7 * d, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  // The ground is white with zero alpha, so lit and unlit pixels differ only in alpha.
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 0));
  Uint32 on = SDL_MapRGBA(s->format, 255, 255, 255, 255);
  int x = 0;
  ForEachCodePoint(text, [&](std::uint32_t cp) {
    const char* dots = DotsOf(cp);
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (Dot(dots, row, col)) {
          // The extra d leaves the top dot row blank and ends the glyph at 6 * d, the ascent that
          // Metrics reports.
          SDL_Rect r{x + col * d, d + row * d, d, d};
          SDL_FillRect(s, &r, on);
        }
    x += 4 * d;
  });
  return s;
}

}  // namespace builtin_face

}  // namespace platform::render
