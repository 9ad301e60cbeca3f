/*
 * Keeps one frame in memory: an SDL surface, the software renderer that draws into it, and a
 * painter and sprite book whose textures belong to that renderer. A frame settles its size first,
 * which may rebuild all of these except the fonts, then clears, walks the scene, flushes and lets
 * the painter age its caches. SDL queues draw calls, so the functions that read pixels flush
 * before they look at the surface. PNG bytes are made by letting SDL_image write into a growing
 * vector, and a free function reads a PNG's size back from its header alone.
 */
#include "platform/render/renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/engine/application.h"
#include "platform/render/font_book.h"
#include "platform/render/painter.h"
#include "platform/render/sdl_session.h"
#include "platform/render/sprite_book.h"

namespace platform::render {

namespace {

constexpr int kMaxSide = 8192;

// An SDL stream that appends what is written to a byte vector.
SDL_RWops* VectorWriter(std::vector<std::uint8_t>* out) {
  // The stream borrows `out` without owning it, so the vector must outlive the stream.
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->hidden.unknown.data1 = out;
  rw->size = [](SDL_RWops*) -> Sint64 { return -1; };
  rw->seek = [](SDL_RWops* ctx, Sint64, int whence) -> Sint64 {
    auto* v = static_cast<std::vector<std::uint8_t>*>(ctx->hidden.unknown.data1);
    // Writes go to the end, so the current position and the end are both the vector's size; the
    // offset is ignored and seeking from the start fails.
    return whence == RW_SEEK_CUR || whence == RW_SEEK_END ? static_cast<Sint64>(v->size()) : -1;
  };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->write = [](SDL_RWops* ctx, const void* p, size_t size, size_t n) -> size_t {
    auto* v = static_cast<std::vector<std::uint8_t>*>(ctx->hidden.unknown.data1);
    const auto* b = static_cast<const std::uint8_t*>(p);
    v->insert(v->end(), b, b + size * n);
    return n;
  };
  rw->close = [](SDL_RWops* ctx) -> int {
    SDL_FreeRW(ctx);
    return 0;
  };
  return rw;
}

std::vector<std::uint8_t> SurfaceToPng(SDL_Surface* s) {
  std::vector<std::uint8_t> out;
  if (!s) return out;
  SDL_RWops* rw = VectorWriter(&out);
  if (!rw) return out;
  // The 1 makes SDL_image close the stream, which frees rw. A failed save may leave half a file in
  // the vector, so it is cleared: empty means failure.
  if (IMG_SavePNG_RW(s, rw, 1) != 0) out.clear();
  return out;
}

}  // namespace

// The fonts come before EnsureSize because the painter built there takes a reference to them; they
// then survive later resizes.
Renderer::Renderer(RendererOptions options) : options_(std::move(options)) {
  EnsureSdlCore();
  fonts_ = std::make_unique<FontBook>(options_.fonts);
  EnsureSize(Width(), Height());
}

// Tear-down runs from user to used: sprites need the painter, the painter's textures need the SDL
// renderer, and that draws into the surface. Left to the member destructors, the first two would
// go after the renderer.
Renderer::~Renderer() {
  sprites_.reset();
  painter_.reset();
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (surface_) SDL_FreeSurface(surface_);
}

int Renderer::Width() const {
  return std::clamp(options_.width > 0 ? options_.width : engine::Screen::Width(), 1, kMaxSide);
}

int Renderer::Height() const {
  return std::clamp(options_.height > 0 ? options_.height : engine::Screen::Height(), 1, kMaxSide);
}

void Renderer::Resize(int width, int height) {
  // A negative side is stored as 0, so Resize(-5, 600) follows the screen's width but fixes the
  // height at 600.
  options_.width = std::max(0, width);
  options_.height = std::max(0, height);
  EnsureSize(Width(), Height());
}

void Renderer::EnsureSize(int w, int h) {
  if (surface_ && surface_->w == w && surface_->h == h) return;
  // Textures belong to one SDL renderer: a new frame size starts the caches afresh.
  sprites_.reset();
  painter_.reset();
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (surface_) SDL_FreeSurface(surface_);
  // Cleared so that the check below also catches a surface that could not be created. On failure
  // painter_ stays null, which makes RenderFrame return early.
  sdl_ = nullptr;
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, Painter::kFormat);
  if (surface_) sdl_ = SDL_CreateSoftwareRenderer(surface_);
  if (!sdl_) {
    spdlog::error("Renderer: no software renderer for a {} x {} frame: {}", w, h, SDL_GetError());
    return;
  }
  painter_ = std::make_unique<Painter>(sdl_, *fonts_);
  sprites_ = std::make_unique<SpriteBook>(*painter_);
}

void Renderer::RenderFrame() {
  // Checked at each frame because a side left at 0 follows the screen, which may have changed
  // since the last one.
  EnsureSize(Width(), Height());
  if (!painter_) return;
  painter_->Clear(options_.background);
  DrawScene();
  SDL_RenderFlush(sdl_);
  painter_->EndFrame();
  ++frames_;
}

bool Renderer::Screenshot(const std::string& path) const {
  if (!surface_) return false;
  if (sdl_) SDL_RenderFlush(sdl_);
  std::error_code ec;
  std::filesystem::path p(path);
  // The error code overload does not throw; a folder that could not be made shows up as a failed
  // save below.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  if (IMG_SavePNG(surface_, path.c_str()) != 0) {
    spdlog::error("Renderer: screenshot '{}' not written: {}", path, IMG_GetError());
    return false;
  }
  return true;
}

std::vector<std::uint8_t> Renderer::EncodePng() const {
  if (sdl_) SDL_RenderFlush(sdl_);
  return SurfaceToPng(surface_);
}

Rgba Renderer::Pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {0, 0, 0, 0};
  if (sdl_) SDL_RenderFlush(sdl_);
  // Rows are `pitch` bytes apart, which may be more than width * 4, and a pixel takes 4 bytes.
  std::uint32_t v = *reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface_->pixels) +
                                                            y * surface_->pitch + x * 4);
  Uint8 r, g, b, a;
  SDL_GetRGBA(v, surface_->format, &r, &g, &b, &a);
  return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

Rgba Renderer::ScreenPixel(float x, float y) const {
  // Flips y: in a frame 600 high, y = 0.5 reads row 599 and y = 600 gives row -1, which Pixel
  // answers with transparent black.
  return Pixel(static_cast<int>(std::floor(x)), Height() - 1 - static_cast<int>(std::floor(y)));
}

std::vector<std::uint8_t> EncodePng(const std::uint8_t* rgba, int width, int height) {
  if (!rgba || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return {};
  EnsureSdlCore();
  // The surface wraps the caller's pixels without copying, so `rgba` must hold width * height * 4
  // bytes until it is freed.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba), width, height, 32,
                                                      width * 4, SDL_PIXELFORMAT_RGBA32);
  std::vector<std::uint8_t> out = SurfaceToPng(s);
  if (s) SDL_FreeSurface(s);
  return out;
}

std::optional<std::pair<int, int>> PngSize(const std::vector<std::uint8_t>& b) {
  static const std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 24 bytes cover the 8-byte signature, the chunk's length and type, and the width and height at
  // offsets 16 and 20. The size test comes first to keep the comparisons in bounds.
  if (b.size() < 24 || std::memcmp(b.data(), kSig, 8) != 0 || std::memcmp(b.data() + 12, "IHDR", 4) != 0)
    return std::nullopt;
  auto be32 = [&](size_t i) {
    return static_cast<int>((std::uint32_t(b[i]) << 24) | (std::uint32_t(b[i + 1]) << 16) |
                            (std::uint32_t(b[i + 2]) << 8) | std::uint32_t(b[i + 3]));
  };
  return std::make_pair(be32(16), be32(20));
}

}  // namespace platform::render
