/*
 * Starts the SDL libraries on the first call and answers later calls from the stored result, with
 * small helpers for the display environment and SDL's error text.
 */
#include "platform/render/sdl_session.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <cstdlib>

namespace platform::render {

bool EnsureSdlCore() {
  static const bool ok = [] {
    bool good = true;
    if (SDL_Init(0) != 0) {
      spdlog::error("Renderer: SDL did not start: {}", SDL_GetError());
      good = false;
    }
    // Only a failed SDL_Init makes the result false; a font or PNG failure is logged and callers
    // still get true.
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
      spdlog::error("Renderer: the font library did not start ({}); the built-in face is used.",
                    TTF_GetError());
    }
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
      spdlog::error("Renderer: PNG support did not start ({}); sprites are placeholders.", IMG_GetError());
    }
    return good;
  }();
  return ok;
}

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

std::string SdlError() { return SDL_GetError(); }

}  // namespace platform::render
