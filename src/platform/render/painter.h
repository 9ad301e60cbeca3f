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
  void FillRect(const Affine& m, RectF r, Rgba color);
  // `uv` gives u0 = x, u1 = x + w, v at the rect's top = y, at its bottom = y + h.
  void Quad(SDL_Texture* tex, const Affine& m, RectF local, RectF uv, Rgba color);

  // Clips to the pixel bounds of a local rectangle, within the current clip.
  void PushClip(const Affine& m, RectF local);
  void PopClip();
  // The current clip in pixels, or the whole frame.
  RectF CurrentClip() const;

  // A white text texture, cached by face, size and text (nullptr for empty text).
  const Texture* Text(FaceStyle style, int px, std::string_view text);
  // A texture made from an RGBA surface, owned by the caller (SDL_DestroyTexture).
  SDL_Texture* Upload(struct SDL_Surface* surface);

  // Drops cached text not used for a while; called once per frame.
  void EndFrame();
  std::size_t CachedTexts() const { return texts_.size(); }

 private:
  void ApplyClip();

  SDL_Renderer* renderer_;
  FontBook& fonts_;
  std::vector<RectF> clips_;  // pixel rectangles, y-down
  struct Cached {
    Texture t;
    std::uint64_t used = 0;
  };
  std::unordered_map<std::string, Cached> texts_;
  std::uint64_t frame_ = 0;
};

}  // namespace platform::render
