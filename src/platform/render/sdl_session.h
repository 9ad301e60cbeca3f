#pragma once
// Start-up of the SDL libraries the renderer uses. The core (SDL with no subsystem, the
// TrueType and image libraries) starts once per process and stays; the video subsystem
// is taken and given back by each window, the audio subsystem by each audio output.

#include <string>

namespace platform::render {

// Starts SDL core, SDL_ttf and SDL_image once (idempotent, main thread). False, logged
// once, when a library refuses to start; drawing then falls back as far as it can.
bool EnsureSdlCore();
// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY).
bool DisplayAvailable();
// The last SDL error text.
std::string SdlError();

}  // namespace platform::render
