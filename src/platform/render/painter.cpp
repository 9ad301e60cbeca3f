#include "platform/render/painter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace platform::render {

namespace {

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Color ToSdl(Rgba c) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}; }

// Texture cache limits: entries unused for this many frames go once the cache is this big.
constexpr std::size_t kTextCacheSoftLimit = 512;
constexpr std::uint64_t kTextIdleFrames = 120;

}  // namespace

Painter::Painter(SDL_Renderer* renderer, FontBook& fonts) : renderer_(renderer), fonts_(fonts) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

Painter::~Painter() {
  for (auto& [key, c] : texts_)
    if (c.t.tex) SDL_DestroyTexture(c.t.tex);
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
  SDL_Color c = ToSdl(color);
  std::vector<SDL_Vertex> out;
  out.reserve(v.size());
  for (const Vertex& p : v) {
    Vec2 q = m.Apply(p.pos);
    out.push_back(SDL_Vertex{{q.x, q.y}, c, {p.uv.x, p.uv.y}});
  }
  if (tex) {
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
  }
  if (out.size() == 4 && idx.size() == 6) {
    // SDL takes two triangles that form an axis-aligned rectangle for a plain copy and then
    // loses a quarter turn of the texture: a centre vertex keeps it on the triangle path.
    SDL_Vertex mid = out[0];
    for (int k = 0; k < 2; ++k) {
      float* pos = k == 0 ? &mid.position.x : &mid.position.y;
      float* uv = k == 0 ? &mid.tex_coord.x : &mid.tex_coord.y;
      *pos = 0;
      *uv = 0;
      for (const SDL_Vertex& q : out) {
        *pos += (k == 0 ? q.position.x : q.position.y) / 4;
        *uv += (k == 0 ? q.tex_coord.x : q.tex_coord.y) / 4;
      }
    }
    out.push_back(mid);
    static const int kFan[12] = {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0};
    SDL_RenderGeometry(renderer_, tex, out.data(), 5, kFan, 12);
    return;
  }
  SDL_RenderGeometry(renderer_, tex, out.data(), static_cast<int>(out.size()), idx.data(),
                     static_cast<int>(idx.size()));
}

void Painter::FillRect(const Affine& m, RectF r, Rgba color) {
  if (r.Empty() || color.a <= 0) return;
  if (m.AxisAligned()) {
    Vec2 p0 = m.Apply({r.x, r.y}), p1 = m.Apply({r.xMax(), r.yMax()});
    SDL_FRect fr{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x), std::fabs(p1.y - p0.y)};
    SDL_Color c = ToSdl(color);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(renderer_, &fr);
    return;
  }
  Triangles(nullptr, m,
            {{{r.x, r.y}, {0, 0}}, {{r.xMax(), r.y}, {0, 0}}, {{r.xMax(), r.yMax()}, {0, 0}},
             {{r.x, r.yMax()}, {0, 0}}},
            {0, 1, 2, 0, 2, 3}, color);
}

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
    SDL_FRect dst{p0.x, p0.y, p1.x - p0.x, p1.y - p0.y};
    SDL_Color c = ToSdl(color);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(tex, c.a);
    SDL_RenderCopyExF(renderer_, tex, &src, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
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
  int x0 = static_cast<int>(std::floor(c.x)), y0 = static_cast<int>(std::floor(c.y));
  int x1 = static_cast<int>(std::ceil(c.xMax())), y1 = static_cast<int>(std::ceil(c.yMax()));
  // An empty clip would mean "no clip" to SDL: keep one pixel off-screen instead.
  SDL_Rect r{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  if (r.w == 0 || r.h == 0) r = SDL_Rect{-2, -2, 1, 1};
  SDL_RenderSetClipRect(renderer_, &r);
}

const Texture* Painter::Text(FaceStyle style, int px, std::string_view text) {
  if (text.empty()) return nullptr;
  std::string key;
  key.reserve(text.size() + 8);
  key.push_back(static_cast<char>('0' + static_cast<int>(style)));
  key += std::to_string(px);
  key.push_back('|');
  key.append(text);
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    Cached c;
    if (SDL_Surface* s = fonts_.Render(style, px, text)) {
      c.t.tex = Upload(s);
      c.t.w = s->w;
      c.t.h = s->h;
      SDL_FreeSurface(s);
    }
    it = texts_.emplace(std::move(key), c).first;
  }
  it->second.used = frame_;
  return it->second.t.tex ? &it->second.t : nullptr;
}

SDL_Texture* Painter::Upload(SDL_Surface* surface) {
  if (!surface) return nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, surface);
  if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return t;
}

void Painter::EndFrame() {
  ++frame_;
  if (texts_.size() <= kTextCacheSoftLimit) return;
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.used > kTextIdleFrames) {
      if (it->second.t.tex) SDL_DestroyTexture(it->second.t.tex);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace platform::render
