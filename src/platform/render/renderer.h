#pragma once
// The renderer: draws the current engine's scene into an RGBA frame in memory with SDL's
// software renderer. It needs no display, GPU or video driver; a window (window_host.h)
// shows the same frame. Each RenderFrame() draws, in this order:
//   1. the background colour;
//   2. world-space sprites (SpriteRenderer) and playing particle effects through the main
//      camera, by sorting layer, then order in layer, then hierarchy order (the camera's
//      background colour replaces the background when there is a main camera);
//   3. the canvases by sorting order (world-space ones through the camera), each one's
//      graphics in hierarchy (sibling) order: images (Simple, Sliced, Tiled, Filled; tint,
//      canvas-group alpha, colour gradients, rotation, mirroring), text labels (rich runs,
//      alignment, auto size, wrapping, curved text, clipped to their rect unless they allow
//      overflow), input fields (placeholder, masked password, caret while focused); scroll
//      views and paged lists clip their content to their viewport;
//   4. the immediate-mode GUI's draw list of the frame, on top.
// Inactive objects and disabled components are not drawn. Particle effects are not
// simulated: a playing one shows as a widening ring of dots in its start colour. Main
// thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/geometry.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace platform::render {

class FontBook;
class Painter;
class SpriteBook;

struct RendererOptions {
  // Frame size in pixels; 0 follows engine::Screen's size at each frame.
  int width = 0, height = 0;
  // Folder of the DejaVu faces; empty: FontBook's lookup.
  std::filesystem::path fonts;
  Rgba background{0.1f, 0.1f, 0.12f, 1};
};

class Renderer {
 public:
  explicit Renderer(RendererOptions options = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws the current engine's scene (nothing but the background without an engine).
  void RenderFrame();

  // Frame size; Resize keeps the size until the next Resize (0, 0: follow the screen again).
  int Width() const;
  int Height() const;
  void Resize(int width, int height);

  // Writes the current frame as a PNG file (folders are created). False, logged, on failure.
  bool Screenshot(const std::string& path) const;
  // The current frame as PNG bytes (empty on failure).
  std::vector<std::uint8_t> EncodePng() const;

  // The colour of a pixel of the current frame, (0, 0) the top-left corner; transparent
  // black outside the frame.
  Rgba Pixel(int x, int y) const;
  // The same in the UI's screen coordinates: (0, 0) the bottom-left corner.
  Rgba ScreenPixel(float x, float y) const;

  Rgba Background() const { return options_.background; }
  void SetBackground(Rgba c) { options_.background = c; }

  // Frames drawn so far.
  std::int64_t FrameCount() const { return frames_; }

  // The frame's pixels (RGBA bytes, rows top first) for a window to show.
  SDL_Surface* FrameSurface() const { return surface_; }
  Painter& painter() { return *painter_; }
  SpriteBook& sprites() { return *sprites_; }
  FontBook& fonts() { return *fonts_; }

 private:
  void EnsureSize(int w, int h);
  void DrawScene();

  RendererOptions options_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<FontBook> fonts_;
  std::unique_ptr<Painter> painter_;
  std::unique_ptr<SpriteBook> sprites_;
  std::int64_t frames_ = 0;
};

// PNG bytes of an RGBA image (rows top first, 4 bytes per pixel); empty on failure.
std::vector<std::uint8_t> EncodePng(const std::uint8_t* rgba, int width, int height);
// Reads the width and height from PNG bytes; nullopt when they are not a PNG.
std::optional<std::pair<int, int>> PngSize(const std::vector<std::uint8_t>& bytes);

}  // namespace platform::render
