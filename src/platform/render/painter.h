#pragma once
// Drawing on one SDL renderer: solid and textured triangles under an affine map from local
// (y-up) units to frame pixels, clip rectangles, and cached text textures. Axis-aligned
// quads take SDL's blit path, everything else goes through SDL_RenderGeometry.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/render/font_book.h"
#include "platform/render/geometry.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;

namespace platform::render {

struct Texture {
  SDL_Texture* tex = nullptr;
  int w = 0, h = 0;
};

class Painter {
 public:
  Painter(SDL_Renderer* renderer, FontBook& fonts);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  SDL_Renderer* Sdl() const { return renderer_; }
  FontBook& Fonts() { return fonts_; }
  int Width() const;
  int Height() const;

  void Clear(Rgba color);

  struct Vertex {
    Vec2 pos;  // local units
    Vec2 uv;   // texture coordinates, v = 0 at the top of the texture
  };
  void Triangles(SDL_Texture* tex, const Affine& m, const std::vector<Vertex>& v, const std::vector<int>& idx,
                 Rgba color);
  // Triangles with a colour per vertex (gradients).
  struct ColoredVertex {
    Vec2 pos;
    Vec2 uv;
    Rgba color;
  };
  void ColoredTriangles(SDL_Texture* tex, const Affine& m, const std::vector<ColoredVertex>& v,
                        const std::vector<int>& idx);
  // A quad whose corners have their own colours: bottom-left, bottom-right, top-right, top-left.
  void GradientQuad(SDL_Texture* tex, const Affine& m, RectF local, RectF uv, const Rgba corners[4]);
  void FillRect(const Affine& m, RectF r, Rgba color);
  // `uv` gives u0 = x, u1 = x + w, v at the rect's top = y, at its bottom = y + h.
  void Quad(SDL_Texture* tex, const Affine& m, RectF local, RectF uv, Rgba color);

  // Clips to the pixel bounds of a local rectangle, within the current clip.
  void PushClip(const Affine& m, RectF local);
  void PopClip();
  // The current clip in pixels, or the whole frame.
  RectF CurrentClip() const;

  // A text texture in its colour, cached by face, size, colour and text (nullptr for empty
  // text). Draw it with a white Quad: the colour is in its pixels already.
  const Texture* Text(FaceStyle style, int px, std::string_view text, Rgba color);
  // A texture made from an RGBA surface, owned by the caller (SDL_DestroyTexture).
  SDL_Texture* Upload(struct SDL_Surface* surface);
  // The frame's pixel format (SDL's software blitters are fastest in it).
  static constexpr unsigned kFormat = 0x16362004u;  // SDL_PIXELFORMAT_ARGB8888

  // Drops cached text and scaled copies not used for a while; called once per frame.
  void EndFrame();
  std::size_t CachedTexts() const { return texts_.size(); }
  std::size_t CachedScaledCopies() const { return scaled_.size(); }
  // Forgets the scaled copies made from a texture that is about to be destroyed.
  void Forget(SDL_Texture* tex);

 private:
  void ApplyClip();
  // SDL's software renderer stretches and blends slowly: a texture part is scaled once to
  // the size it is drawn at and kept, so each frame only blends it unscaled.
  // The colour is baked in too: SDL modulates colours slowly, and an opaque result is
  // copied without blending at all.
  struct Baked {
    SDL_Texture* tex = nullptr;
    bool opaque = false;
  };
  Baked Scaled(SDL_Texture* tex, const SDL_Rect& src, int w, int h, int flip, std::uint32_t rgba);
  // Drops scaled copies unused for more than this many frames.
  void TrimScaled(std::uint64_t idle_frames);
  // Translucent solid fills blend a white texture (SDL's blended rectangle fill is slow).
  void BlendFill(const SDL_Rect& r, Rgba color);

  SDL_Renderer* renderer_;
  FontBook& fonts_;
  std::vector<RectF> clips_;  // pixel rectangles, y-down
  struct Cached {
    Texture t;
    std::uint64_t used = 0;
    bool opaque = false;
  };
  std::unordered_map<std::string, Cached> texts_;
  struct ScaledKey {
    SDL_Texture* tex;
    int x, y, w, h, dw, dh, flip;
    std::uint32_t rgba;
    bool operator==(const ScaledKey&) const = default;
  };
  struct ScaledHash {
    std::size_t operator()(const ScaledKey& k) const;
  };
  std::unordered_map<ScaledKey, Cached, ScaledHash> scaled_;
  std::size_t scaled_pixels_ = 0;
  SDL_Texture* white_ = nullptr;
  std::unordered_map<std::uint32_t, Cached> tiles_;  // translucent fill tiles by colour
  std::uint64_t frame_ = 0;
};

}  // namespace platform::render
