/*
 * Turns sprite names into textures and keeps the results. Get answers from its map; on a miss Load
 * tries the picture file and falls back to Placeholder, so a name is resolved once until Clear.
 * Placeholders share one white texture and differ by tint and label, which is why Clear treats
 * that texture apart. RegisterSpritePictures walks the same folder but fills the UI registry
 * instead, touching no texture.
 */
#include "platform/render/sprite_book.h"

#include <SDL.h>
#include <SDL_image.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/engine/resources.h"
#include "platform/render/renderer.h"
#include "platform/render/text_draw.h"
#include "platform/ui/sprite.h"

namespace platform::render {

namespace {

constexpr int kPlaceholderSize = 64;
constexpr int kCornerRadius = 14;

// A white rounded rectangle with a soft one-pixel edge.
SDL_Surface* RoundedRectangle() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kPlaceholderSize, kPlaceholderSize, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  SDL_LockSurface(s);
  auto* px = static_cast<Uint8*>(s->pixels);
  const float r = kCornerRadius;
  for (int y = 0; y < kPlaceholderSize; ++y)
    for (int x = 0; x < kPlaceholderSize; ++x) {
      // Clamping the pixel centre into the inner rectangle gives the nearest corner centre, so d
      // exceeds the radius only outside a rounded corner. Pixel (0,0) has offsets of 13.5 both
      // ways, d is about 19.1 and alpha 0; halfway down the left edge d is 13.5 and alpha 1.
      float cx = std::clamp(x + 0.5f, r, kPlaceholderSize - r);
      float cy = std::clamp(y + 0.5f, r, kPlaceholderSize - r);
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      float a = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
      // Rows are stepped by pitch, not by width times 4, because SDL may pad them.
      Uint8* p = px + y * s->pitch + x * 4;
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<Uint8>(std::lround(a * 255));
    }
  SDL_UnlockSurface(s);
  return s;
}

std::uint32_t Fnv1a(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// Expects a hue in degrees below 360. For (120, 0.5, 0.8), c is 0.4, x is 0 and m is 0.4, which
// gives (0.4, 0.8, 0.4).
Rgba FromHsv(float h, float s, float v) {
  float c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1)), m = v - c;
  float r = 0, g = 0, b = 0;
  if (h < 60) r = c, g = x;
  else if (h < 120) r = x, g = c;
  else if (h < 180) g = c, b = x;
  else if (h < 240) g = x, b = c;
  else if (h < 300) r = x, b = c;
  else r = c, b = x;
  return {r + m, g + m, b + m, 1};
}

// Shared by all books in the process and not reset by Clear.
bool g_broken_logged = false;

}  // namespace

SpriteBook::SpriteBook(Painter& painter) : painter_(painter) {}

SpriteBook::~SpriteBook() { Clear(); }

void SpriteBook::Clear() {
  // Placeholder entries hold a copy of the rounded_ handle, so they are skipped here and that
  // texture is destroyed once, below. The painter is told to forget a texture before its handle
  // dies.
  for (auto& [name, s] : sprites_)
    if (s.texture.tex && s.texture.tex != rounded_.tex) {
      painter_.Forget(s.texture.tex);
      SDL_DestroyTexture(s.texture.tex);
    }
  sprites_.clear();
  if (rounded_.tex) {
    painter_.Forget(rounded_.tex);
    SDL_DestroyTexture(rounded_.tex);
  }
  if (dot_.tex) {
    painter_.Forget(dot_.tex);
    SDL_DestroyTexture(dot_.tex);
  }
  // Null handles make Dot and Placeholder build their textures again on next use.
  dot_ = {};
  rounded_ = {};
}

const Texture& SpriteBook::Dot() {
  // A failed build leaves the handle null, so the next call tries again.
  if (dot_.tex) return dot_;
  constexpr int kSide = 32;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return dot_;
  SDL_LockSurface(s);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // The distance is scaled to reach 1 at the rim. The square root below keeps the middle
      // fuller: halfway out, a is 0.5 and the stored alpha is 180, not 128.
      float d = std::hypot(x + 0.5f - kSide / 2.0f, y + 0.5f - kSide / 2.0f) / (kSide / 2.0f);
      float a = std::clamp(1.0f - d, 0.0f, 1.0f);
      Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<Uint8>(std::lround(std::sqrt(a) * 255));
    }
  SDL_UnlockSurface(s);
  dot_.tex = painter_.Upload(s);
  dot_.w = dot_.h = kSide;
  SDL_FreeSurface(s);
  return dot_;
}

const SpriteTexture& SpriteBook::Get(std::string_view name) {
  // The map's transparent comparison finds a string_view without building a string. Map nodes do
  // not move, so a returned reference stays valid while other names are added, until Clear.
  if (auto it = sprites_.find(name); it != sprites_.end()) return it->second;
  std::string key(name);
  SpriteTexture t = Load(key);
  return sprites_.emplace(std::move(key), std::move(t)).first->second;
}

SpriteTexture SpriteBook::Load(const std::string& name) {
  std::string path = std::string(kFolder) + "/" + name + ".png";
  if (!name.empty()) {
    if (auto file = engine::Resources::Resolve(path)) {
      SDL_Surface* s = IMG_Load(file->c_str());
      if (s) {
        SpriteTexture t;
        t.texture.tex = painter_.Upload(s);
        t.texture.w = s->w;
        t.texture.h = s->h;
        SDL_FreeSurface(s);
        // A failed upload falls through to the placeholder just as a failed decode does. A name
        // with no file gets there without a warning.
        if (t.texture.tex) return t;
      }
      // One line for the first broken picture; later ones would only repeat it.
      if (!g_broken_logged) {
        g_broken_logged = true;
        spdlog::warn("Renderer: sprite picture '{}' could not be read ({}); a placeholder is drawn.", path,
                     IMG_GetError());
      }
    }
  }
  return Placeholder(name);
}

SpriteTexture SpriteBook::Placeholder(const std::string& name) {
  if (!rounded_.tex) {
    if (SDL_Surface* s = RoundedRectangle()) {
      rounded_.tex = painter_.Upload(s);
      rounded_.w = s->w;
      rounded_.h = s->h;
      SDL_FreeSurface(s);
    }
  }
  SpriteTexture t;
  t.texture = rounded_;
  // 16 pixels on each side hold the 14-pixel curve and its soft edge, leaving a plain middle of
  // 32.
  float b = kCornerRadius + 2;
  t.borders = {b, b, b, b};
  t.placeholder = true;
  t.label = PlaceholderLabel(name);
  t.tint = PlaceholderColor(name);
  return t;
}

Rgba SpriteBook::PlaceholderColor(std::string_view name) {
  // The colour depends on nothing but the name, so it is the same in every run. Different bits of
  // the hash feed hue (0 to 359), saturation (0.35 to 0.64) and value (0.70 to 0.94).
  std::uint32_t h = Fnv1a(name);
  float hue = static_cast<float>(h % 360);
  float sat = 0.35f + static_cast<float>((h >> 9) % 30) / 100.0f;
  float val = 0.70f + static_cast<float>((h >> 17) % 25) / 100.0f;
  return FromHsv(hue, sat, val);
}

std::string SpriteBook::PlaceholderLabel(std::string_view name) {
  // The last run of letters and digits (folders, spaces, '_' and '-' separate words).
  size_t end = name.size();
  // Bytes from 0x80 up count as letters, so UTF-8 characters are not cut. "icons/big-star!" first
  // drops the "!" and then yields "star"; a name of punctuation alone yields an empty label.
  while (end > 0 && !std::isalnum(static_cast<unsigned char>(name[end - 1])) &&
         static_cast<unsigned char>(name[end - 1]) < 0x80)
    --end;
  size_t start = end;
  while (start > 0 && (std::isalnum(static_cast<unsigned char>(name[start - 1])) ||
                       static_cast<unsigned char>(name[start - 1]) >= 0x80))
    --start;
  return std::string(name.substr(start, end - start));
}

int RegisterSpritePictures() {
  namespace fs = std::filesystem;
  // The error_code overloads report filesystem trouble without throwing; an error while stepping
  // ends the walk with the count so far.
  std::error_code ec;
  fs::path root = engine::Resources::Root() / SpriteBook::kFolder;
  if (!fs::is_directory(root, ec)) return 0;
  int added = 0;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".png") continue;
    std::string rel = fs::relative(it->path(), root, ec).generic_string();
    if (ec || rel.size() <= 4) continue;
    std::string name = rel.substr(0, rel.size() - 4);
    if (ui::Sprites::Exists(name)) continue;
    // Only pictures the resources folder allows (no links leading outside it).
    auto file = engine::Resources::Resolve(std::string(SpriteBook::kFolder) + "/" + rel);
    if (!file) continue;
    std::ifstream in(*file, std::ios::binary);
    // A PNG's width and height lie within its first 24 bytes, so the picture need not be decoded.
    // A shorter file leaves the remaining bytes zero.
    std::vector<std::uint8_t> head(24);
    in.read(reinterpret_cast<char*>(head.data()), 24);
    auto size = PngSize(head);
    if (!size || size->first <= 0 || size->second <= 0) continue;
    ui::Sprite sprite;
    sprite.name = name;
    sprite.size = {static_cast<float>(size->first), static_cast<float>(size->second)};
    ui::Sprites::Register(sprite);
    ++added;
  }
  return added;
}

void DrawPlaceholderLabel(Painter& p, const Affine& m, RectF rect, const SpriteTexture& sprite, Rgba tint,
                          bool in_corner) {
  if (sprite.label.empty() || rect.Empty()) return;
  float ppu = m.ScaleFactor();
  if (rect.h * ppu < 10 || rect.w * ppu < 14) return;  // too small to read
  // The ink is chosen against the colour as drawn, after tinting. A fill of (0.4, 0.8, 0.4) has
  // luminance of about 0.63, above 0.55, so it gets dark ink.
  Rgba fill = sprite.tint * tint;
  float luminance = 0.299f * fill.r + 0.587f * fill.g + 0.114f * fill.b;
  Rgba ink = luminance > 0.55f ? Rgba{0.1f, 0.1f, 0.1f, 0.85f} : Rgba{1, 1, 1, 0.9f};
  ink.a *= tint.a;
  TextSpec spec;
  TextRunSpec run;
  run.text = sprite.label;
  spec.runs.push_back(std::move(run));
  // Small: about a quarter of the height, never more than 14 pixels on the frame.
  spec.font_size = std::max(9.0f / ppu, std::min(rect.h * 0.25f, 14.0f / ppu));
  spec.color = ink;
  spec.h = in_corner ? HAlign::Right : HAlign::Center;
  spec.v = in_corner ? VAlign::Bottom : VAlign::Middle;
  spec.wrap = false;
  if (in_corner) {
    spec.font_size = std::max(8.0f / ppu, std::min(rect.h * 0.2f, 11.0f / ppu));
    // The spec holds its own copy of the colour, so the fainter ink has to be assigned again.
    ink.a *= 0.7f;
    spec.color = ink;
  }
  float pad = std::min(rect.w, rect.h) * 0.08f;
  DrawText(p, m, {rect.x + pad, rect.y + pad, rect.w - 2 * pad, rect.h - 2 * pad}, spec);
}

}  // namespace platform::render
