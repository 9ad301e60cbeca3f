/*
 * Draws rectangles, textured quads, triangles and text through an SDL renderer, placing local y-up
 * shapes with the affine map given to each call. Axis-aligned quads become rectangle copies;
 * rotated or sheared ones go to SDL_RenderGeometry. Tinted text, scaled or tinted copies and plain
 * colour tiles are kept in three caches. Entries are stamped with the frame counter, which only
 * EndFrame advances, so it has to follow each frame or nothing grows old. Clips form a stack whose
 * top is the area in force.
 */
#include "platform/render/painter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace platform::render {

namespace {

// Clamps first, so colours outside 0..1 can't wrap around in a byte; 0.5 becomes 128.
Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Color ToSdl(Rgba c) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}; }

// Red is in the top byte and alpha in the lowest, unlike the ARGB pixels of the surfaces. Scaled
// unpacks its rgba argument in this same order, so the two must change together.
std::uint32_t Pack(SDL_Color c) {
  return (std::uint32_t(c.r) << 24) | (std::uint32_t(c.g) << 16) | (std::uint32_t(c.b) << 8) | c.a;
}

// Text writes alpha to the top byte of each pixel and Scaled looks for it there, so another format
// would break both.
static_assert(Painter::kFormat == SDL_PIXELFORMAT_ARGB8888);

// Texture cache limits: entries unused for this many frames go once the cache is this big.
constexpr std::size_t kTextCacheSoftLimit = 512;
constexpr std::uint64_t kTextIdleFrames = 120;
// Scaled copies: at most this many pixels kept; entries unused for a few frames go first.
constexpr std::size_t kScaledPixelLimit = 12u * 1024 * 1024;
constexpr std::uint64_t kScaledIdleFrames = 30;
constexpr int kWhiteSide = 256;

}  // namespace

// Blending is the resting state of the draw colour: methods that switch it off put it back, and
// triangles without a texture rely on it.
Painter::Painter(SDL_Renderer* renderer, FontBook& fonts) : renderer_(renderer), fonts_(fonts) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// The renderer must still be alive here, because SDL_DestroyRenderer frees the textures made from
// it.
Painter::~Painter() {
  for (auto& [key, c] : texts_)
    if (c.t.tex) SDL_DestroyTexture(c.t.tex);
  for (auto& [key, c] : scaled_)
    if (c.t.tex) SDL_DestroyTexture(c.t.tex);
  for (auto& [key, c] : tiles_)
    if (c.t.tex) SDL_DestroyTexture(c.t.tex);
  if (white_) SDL_DestroyTexture(white_);
}

// Multiplying before each XOR makes the position of a value count, so a 10 x 20 copy and a 20 x 10
// copy normally hash apart.
std::size_t Painter::ScaledHash::operator()(const ScaledKey& k) const {
  std::size_t h = std::hash<void*>()(k.tex);
  for (int v : {k.x, k.y, k.w, k.h, k.dw, k.dh, k.flip}) h = h * 1000003u ^ std::hash<int>()(v);
  h = h * 1000003u ^ std::hash<std::uint32_t>()(k.rgba);
  return h;
}

// Drops the copies made from a texture, and has to run before that texture is destroyed: the keys
// hold its bare address, and a later texture given the same address would be drawn with the old
// one's copies.
void Painter::Forget(SDL_Texture* tex) {
  for (auto it = scaled_.begin(); it != scaled_.end();) {
    if (it->first.tex == tex) {
      scaled_pixels_ -= static_cast<std::size_t>(it->second.t.w) * static_cast<std::size_t>(it->second.t.h);
      SDL_DestroyTexture(it->second.t.tex);
      it = scaled_.erase(it);
    } else {
      ++it;
    }
  }
}

// Returns a copy of src already scaled, flipped and tinted, made on first use and found by its
// exact parameters afterwards. An empty result isn't an error for Quad, which then draws from the
// source directly. The cache owns the texture returned.
Painter::Baked Painter::Scaled(SDL_Texture* tex, const SDL_Rect& src, int w, int h, int flip, std::uint32_t rgba) {
  ScaledKey key{tex, src.x, src.y, src.w, src.h, w, h, flip, rgba};
  if (auto it = scaled_.find(key); it != scaled_.end()) {
    it->second.used = frame_;
    return {it->second.t.tex, it->second.opaque};
  }
  std::size_t px = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // A quarter of the limit is 3,145,728 pixels: a 1920 x 1080 copy (2,073,600) is kept, a 2560 x
  // 1440 one (3,686,400) is not.
  if (px > kScaledPixelLimit / 4) return {};  // too big to keep: drawn directly
  // Zero idle frames drops everything not used in the current frame; if that frees too little, the
  // copy isn't made.
  if (scaled_pixels_ + px > kScaledPixelLimit) TrimScaled(0);
  if (scaled_pixels_ + px > kScaledPixelLimit) return {};
  SDL_Texture* out = SDL_CreateTexture(renderer_, kFormat, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!out) return {};
  // This can run in the middle of a frame, so the target and clip in use are saved. The enabled
  // flag is kept as well, because the rectangle alone doesn't tell "no clip" from an empty one.
  SDL_Texture* before = SDL_GetRenderTarget(renderer_);
  SDL_Rect clip;
  bool clipped = SDL_RenderIsClipEnabled(renderer_);
  SDL_RenderGetClipRect(renderer_, &clip);
  SDL_SetRenderTarget(renderer_, out);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderClear(renderer_);
  // Copies the texels with their alpha as they are. Blending onto the cleared target would
  // multiply the colour by alpha here and again at the final draw: white at half alpha would add a
  // quarter instead of a half.
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(tex, static_cast<Uint8>(rgba >> 24), static_cast<Uint8>(rgba >> 16),
                         static_cast<Uint8>(rgba >> 8));
  SDL_SetTextureAlphaMod(tex, static_cast<Uint8>(rgba));
  SDL_Rect dst{0, 0, w, h};
  SDL_RenderCopyEx(renderer_, tex, &src, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
  // Opaque copies need no blending when drawn.
  bool opaque = false;
  std::vector<std::uint32_t> pixels(px);
  // The read-back is paid once per copy. If it fails, opaque stays false and the copy is blended,
  // which looks right in both cases.
  if (SDL_RenderReadPixels(renderer_, nullptr, kFormat, pixels.data(), w * 4) == 0) {
    opaque = true;
    for (std::uint32_t v : pixels)
      if ((v >> 24) != 0xff) {
        opaque = false;
        break;
      }
  }
  // The target comes back before the clip, so that the clip is set on the caller's target and not
  // on the copy.
  SDL_SetRenderTarget(renderer_, before);
  SDL_RenderSetClipRect(renderer_, clipped ? &clip : nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  // The source is left blending and untinted, whatever its state was before the call.
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  SDL_SetTextureBlendMode(out, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  Cached c;
  c.t = {out, w, h};
  c.used = frame_;
  c.opaque = opaque;
  scaled_.emplace(key, c);
  // Holds the sum of w * h over the cached copies; Forget and TrimScaled subtract the same product
  // when they erase one.
  scaled_pixels_ += px;
  return {out, opaque};
}

// Fills by copying a tile of the blended colour, cached by its packed value. Each alpha step of a
// fade is a colour of its own, so the cache is emptied whenever it reaches 32 tiles.
void Painter::BlendFill(const SDL_Rect& r, Rgba color) {
  SDL_Color c = ToSdl(color);
  std::uint32_t key = Pack(c);
  auto it = tiles_.find(key);
  if (it == tiles_.end()) {
    if (tiles_.size() >= 32) {
      for (auto& [k, t] : tiles_) SDL_DestroyTexture(t.t.tex);
      tiles_.clear();
    }
    Cached tile;
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kWhiteSide, kWhiteSide, 32, kFormat)) {
      SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
      tile.t = {Upload(s), kWhiteSide, kWhiteSide};
      SDL_FreeSurface(s);
    }
    // Stored even when the tile couldn't be made; the null texture then sends this colour to the
    // plain fill below.
    it = tiles_.emplace(key, tile).first;
  }
  SDL_Texture* t = it->second.t.tex;
  if (!t) {
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(renderer_, &r);
    return;
  }
  for (int y = r.y; y < r.y + r.h; y += kWhiteSide)
    for (int x = r.x; x < r.x + r.w; x += kWhiteSide) {
      // Pieces at the right and bottom are cut instead of scaled: a fill 300 wide is drawn as 256
      // and 44.
      SDL_Rect part{x, y, std::min(kWhiteSide, r.x + r.w - x), std::min(kWhiteSide, r.y + r.h - y)};
      SDL_Rect src{0, 0, part.w, part.h};
      SDL_RenderCopy(renderer_, t, &src, &part);
    }
}

int Painter::Width() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return w;
}

int Painter::Height() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return h;
}

// Also drops the clip stack along with SDL's clip, so a PushClip left open in one frame doesn't
// cut the next.
void Painter::Clear(Rgba color) {
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_Color c = ToSdl(color);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_RenderClear(renderer_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  clips_.clear();
}

void Painter::Triangles(SDL_Texture* tex, const Affine& m, const std::vector<Vertex>& v,
                        const std::vector<int>& idx, Rgba color) {
  if (v.empty() || idx.empty() || color.a <= 0) return;
  std::vector<ColoredVertex> cv;
  cv.reserve(v.size());
  for (const Vertex& p : v) cv.push_back({p.pos, p.uv, color});
  ColoredTriangles(tex, m, cv, idx);
}

void Painter::ColoredTriangles(SDL_Texture* tex, const Affine& m, const std::vector<ColoredVertex>& v,
                               const std::vector<int>& idx) {
  if (v.empty() || idx.empty()) return;
  std::vector<SDL_Vertex> out;
  // One extra place for the centre vertex added below.
  out.reserve(v.size() + 1);
  for (const ColoredVertex& p : v) {
    Vec2 q = m.Apply(p.pos);
    out.push_back(SDL_Vertex{{q.x, q.y}, ToSdl(p.color), {p.uv.x, p.uv.y}});
  }
  if (tex) {
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
  }
  // The caller's indices are ignored here, so four vertices with six indices must run around the
  // outline in order. Quads do, and so does a radial wedge with one corner in it.
  if (out.size() == 4 && idx.size() == 6) {
    // SDL takes two triangles that form an axis-aligned rectangle for a plain copy and then
    // loses a quarter turn of the texture and the corner colours: a centre vertex keeps it
    // on the triangle path.
    SDL_Vertex mid{};
    float r = 0, g = 0, b = 0, a = 0;
    for (const SDL_Vertex& q : out) {
      mid.position.x += q.position.x / 4;
      mid.position.y += q.position.y / 4;
      mid.tex_coord.x += q.tex_coord.x / 4;
      mid.tex_coord.y += q.tex_coord.y / 4;
      r += q.color.r / 4.0f;
      g += q.color.g / 4.0f;
      b += q.color.b / 4.0f;
      a += q.color.a / 4.0f;
    }
    mid.color = SDL_Color{static_cast<Uint8>(std::lround(r)), static_cast<Uint8>(std::lround(g)),
                          static_cast<Uint8>(std::lround(b)), static_cast<Uint8>(std::lround(a))};
    out.push_back(mid);
    static const int kFan[12] = {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0};
    SDL_RenderGeometry(renderer_, tex, out.data(), 5, kFan, 12);
    return;
  }
  SDL_RenderGeometry(renderer_, tex, out.data(), static_cast<int>(out.size()), idx.data(),
                     static_cast<int>(idx.size()));
}

// Corner colours come in the order bottom-left, bottom-right, top-right, top-left of the y-up
// rect. The lower corners take the larger v because textures run top-down.
void Painter::GradientQuad(SDL_Texture* tex, const Affine& m, RectF local, RectF uv, const Rgba corners[4]) {
  if (local.Empty()) return;
  float u0 = uv.x, u1 = uv.x + uv.w, vt = uv.y, vb = uv.y + uv.h;
  ColoredTriangles(tex, m,
                   {{{local.x, local.y}, {u0, vb}, corners[0]},
                    {{local.xMax(), local.y}, {u1, vb}, corners[1]},
                    {{local.xMax(), local.yMax()}, {u1, vt}, corners[2]},
                    {{local.x, local.yMax()}, {u0, vt}, corners[3]}},
                   {0, 1, 2, 0, 2, 3});
}

void Painter::FillRect(const Affine& m, RectF r, Rgba color) {
  if (r.Empty() || color.a <= 0) return;
  if (m.AxisAligned()) {
    Vec2 p0 = m.Apply({r.x, r.y}), p1 = m.Apply({r.xMax(), r.yMax()});
    SDL_FRect fr{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x), std::fabs(p1.y - p0.y)};
    SDL_Color c = ToSdl(color);
    // Tested after rounding to bytes, so an alpha of 0.999 already counts as opaque.
    if (c.a == 255) {
      // Opaque: no blending needed, which is many times faster in software.
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
      SDL_RenderFillRectF(renderer_, &fr);
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
      return;
    }
    // Rounds the edges and not the size, so neighbours sharing an edge neither overlap, which
    // would blend twice, nor leave a gap. 10.4 to 15.6 covers pixels 10 to 16; 10.1 to 10.4 covers
    // none and is skipped.
    int x0 = static_cast<int>(std::lround(fr.x)), y0 = static_cast<int>(std::lround(fr.y));
    int x1 = static_cast<int>(std::lround(fr.x + fr.w)), y1 = static_cast<int>(std::lround(fr.y + fr.h));
    if (x1 > x0 && y1 > y0) BlendFill(SDL_Rect{x0, y0, x1 - x0, y1 - y0}, color);
    return;
  }
  Triangles(nullptr, m,
            {{{r.x, r.y}, {0, 0}}, {{r.xMax(), r.y}, {0, 0}}, {{r.xMax(), r.yMax()}, {0, 0}},
             {{r.x, r.yMax()}, {0, 0}}},
            {0, 1, 2, 0, 2, 3}, color);
}

// Without a texture this is a plain fill. An axis-aligned map gives a copy between whole-pixel
// rectangles, through the scaled cache if the size, tint or flip calls for it; any other map gives
// two triangles.
void Painter::Quad(SDL_Texture* tex, const Affine& m, RectF local, RectF uv, Rgba color) {
  if (local.Empty() || color.a <= 0) return;
  if (!tex) {
    FillRect(m, local, color);
    return;
  }
  if (m.AxisAligned()) {
    int tw = 0, th = 0;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    // The source rectangle in texels; a flipped uv range turns into a flip flag.
    float u0 = uv.x, u1 = uv.x + uv.w, v0 = uv.y, v1 = uv.y + uv.h;
    int flip = SDL_FLIP_NONE;
    if (u1 < u0) {
      std::swap(u0, u1);
      flip |= SDL_FLIP_HORIZONTAL;
    }
    if (v1 < v0) {
      std::swap(v0, v1);
      flip |= SDL_FLIP_VERTICAL;
    }
    Vec2 p0 = m.Apply({local.x, local.yMax()});  // top-left of the local rect
    Vec2 p1 = m.Apply({local.xMax(), local.y});  // bottom-right
    // The map's own mirroring toggles the flag, so it cancels a reversed uv range: u running from
    // 1 to 0 under a mirrored map is drawn unflipped. With the usual y-down map the top edge
    // already has the smaller y.
    if (p1.x < p0.x) {
      std::swap(p0.x, p1.x);
      flip ^= SDL_FLIP_HORIZONTAL;
    }
    if (p1.y < p0.y) {
      std::swap(p0.y, p1.y);
      flip ^= SDL_FLIP_VERTICAL;
    }
    SDL_Rect src{static_cast<int>(std::lround(u0 * tw)), static_cast<int>(std::lround(v0 * th)),
                 static_cast<int>(std::lround((u1 - u0) * tw)), static_cast<int>(std::lround((v1 - v0) * th))};
    if (src.w <= 0 || src.h <= 0) return;
    SDL_Color c = ToSdl(color);
    int x0 = static_cast<int>(std::lround(p0.x)), y0 = static_cast<int>(std::lround(p0.y));
    int dw = static_cast<int>(std::lround(p1.x)) - x0, dh = static_cast<int>(std::lround(p1.y)) - y0;
    if (dw <= 0 || dh <= 0) return;
    SDL_Rect dst{x0, y0, dw, dh};
    bool white = Pack(c) == 0xffffffffu;
    // Only an untinted, unflipped copy at its own size goes straight from the source. A quad whose
    // size animates makes a new copy for each pixel size, and EndFrame clears out the old ones.
    if (!white || dw != src.w || dh != src.h || flip != SDL_FLIP_NONE) {
      Baked b = Scaled(tex, src, dw, dh, flip, Pack(c));
      if (b.tex) {
        SDL_Rect all{0, 0, dw, dh};
        SDL_RenderCopy(renderer_, b.tex, &all, &dst);
        return;
      }
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(tex, c.a);
    SDL_RenderCopyEx(renderer_, tex, &src, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    return;
  }
  float u0 = uv.x, u1 = uv.x + uv.w, vt = uv.y, vb = uv.y + uv.h;
  Triangles(tex, m,
            {{{local.x, local.y}, {u0, vb}},
             {{local.xMax(), local.y}, {u1, vb}},
             {{local.xMax(), local.yMax()}, {u1, vt}},
             {{local.x, local.yMax()}, {u0, vt}}},
            {0, 1, 2, 0, 2, 3}, color);
}

void Painter::PushClip(const Affine& m, RectF local) {
  Vec2 pts[4] = {m.Apply({local.x, local.y}), m.Apply({local.xMax(), local.y}),
                 m.Apply({local.xMax(), local.yMax()}), m.Apply({local.x, local.yMax()})};
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (const Vec2& p : pts) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  RectF cur = CurrentClip();
  float nx0 = std::max(x0, cur.x), ny0 = std::max(y0, cur.y);
  float nx1 = std::min(x1, cur.xMax()), ny1 = std::min(y1, cur.yMax());
  clips_.push_back({nx0, ny0, std::max(0.0f, nx1 - nx0), std::max(0.0f, ny1 - ny0)});
  ApplyClip();
}

void Painter::PopClip() {
  if (!clips_.empty()) clips_.pop_back();
  ApplyClip();
}

// With no clip pushed, the whole output is the area the first push is cut against.
RectF Painter::CurrentClip() const {
  if (!clips_.empty()) return clips_.back();
  return {0, 0, static_cast<float>(Width()), static_cast<float>(Height())};
}

void Painter::ApplyClip() {
  if (clips_.empty()) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  const RectF& c = clips_.back();
  // Rounds outwards to keep partly covered pixels at the edge: 10.3 to 20.6 becomes 10 to 21.
  int x0 = static_cast<int>(std::floor(c.x)), y0 = static_cast<int>(std::floor(c.y));
  int x1 = static_cast<int>(std::ceil(c.xMax())), y1 = static_cast<int>(std::ceil(c.yMax()));
  // An empty clip would mean "no clip" to SDL: keep one pixel off-screen instead.
  SDL_Rect r{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  if (r.w == 0 || r.h == 0) r = SDL_Rect{-2, -2, 1, 1};
  SDL_RenderSetClipRect(renderer_, &r);
}

// Finds or makes the texture of one line of text. The cache owns it and EndFrame may erase it, so
// callers neither free the pointer nor keep it past the frame. Text that couldn't be rendered is
// cached too and gives nullptr without another try while its entry lasts.
const Texture* Painter::Text(FaceStyle style, int px, std::string_view text, Rgba color) {
  if (text.empty()) return nullptr;
  SDL_Color c = ToSdl(color);
  std::string key;
  key.reserve(text.size() + 20);
  // The style is a single digit and the text comes last, so no two requests share a key: bold
  // white "Hi" at 16 pixels is "116#4294967295|Hi".
  key.push_back(static_cast<char>('0' + static_cast<int>(style)));
  key += std::to_string(px);
  key.push_back('#');
  key += std::to_string(Pack(c));
  key.push_back('|');
  key.append(text);
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    Cached cached;
    if (SDL_Surface* white = fonts_.Render(style, px, text)) {
      // The glyphs' coverage becomes the alpha of the text colour.
      if (SDL_Surface* s = SDL_ConvertSurfaceFormat(white, kFormat, 0)) {
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y) {
          auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
          for (int x = 0; x < s->w; ++x) {
            // Adding 127 rounds the division: coverage 128 under alpha 128 gives 16511 / 255 = 64.
            std::uint32_t a = ((row[x] >> 24) * c.a + 127) / 255;
            row[x] = (a << 24) | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
          }
        }
        SDL_UnlockSurface(s);
        cached.t.tex = Upload(s);
        cached.t.w = s->w;
        cached.t.h = s->h;
        SDL_FreeSurface(s);
      }
      SDL_FreeSurface(white);
    }
    it = texts_.emplace(std::move(key), cached).first;
  }
  it->second.used = frame_;
  return it->second.t.tex ? &it->second.t : nullptr;
}

// The surface stays the caller's to free, and the new texture is the caller's to destroy.
SDL_Texture* Painter::Upload(SDL_Surface* surface) {
  if (!surface) return nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, surface);
  if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return t;
}

// The age can't wrap below zero, since each stamp is a value frame_ had at the time.
void Painter::TrimScaled(std::uint64_t idle_frames) {
  for (auto it = scaled_.begin(); it != scaled_.end();) {
    if (frame_ - it->second.used > idle_frames) {
      scaled_pixels_ -= static_cast<std::size_t>(it->second.t.w) * static_cast<std::size_t>(it->second.t.h);
      SDL_DestroyTexture(it->second.t.tex);
      it = scaled_.erase(it);
    } else {
      ++it;
    }
  }
}

void Painter::EndFrame() {
  // Counts before trimming, so a copy used in the frame just drawn has age 1 and stays. One last
  // used at frame 100 goes when the counter reaches 131.
  ++frame_;
  TrimScaled(kScaledIdleFrames);
  // The limit is soft: up to 512 texts stay however old they are, and beyond that only those idle
  // for more than 120 frames go.
  if (texts_.size() <= kTextCacheSoftLimit) return;
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.used > kTextIdleFrames) {
      if (it->second.t.tex) {
        // Text is drawn through Quad like any texture, so scaled copies of it may exist and must
        // go first.
        Forget(it->second.t.tex);
        SDL_DestroyTexture(it->second.t.tex);
      }
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace platform::render
