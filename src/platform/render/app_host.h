#pragma once
// Runs the engine's frame loop with the renderer: in a window when a display exists, else
// headless. Each frame: window events (mouse to touches, typed text to the focused input
// field, Escape as the back key, close as the engine's quit, resize as the screen size),
// touch-screen fingers as further touches, the control under a resting mouse highlighted, one engine frame, one rendered frame, and in a window its presentation, paced to 60
// frames per second; headless frames run as fast as they can. The host registers the
// sprite pictures found under resources/sprites with the UI layer when it starts.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/engine/object.h"
#include "platform/render/audio_output.h"
#include "platform/render/renderer.h"

struct SDL_Window;
union SDL_Event;

namespace platform::engine {
class Engine;
}
namespace platform::ui {
class Selectable;
}

namespace platform::render {

enum class HostMode { Auto = 0, Window = 1, Headless = 2 };

// Where window input goes. The default sink feeds the UI layer's touch input and the
// focused input field; tests and tools may replace any part.
struct InputSink {
  enum class Phase { Began = 0, Moved = 1, Ended = 2 };
  // Finger 0 is the mouse, 1 and up the fingers of a touch screen; screen coordinates,
  // (0, 0) the bottom-left corner.
  std::function<void(int finger, Phase phase, float x, float y)> touch;
  std::function<void(const std::string& utf8)> text;
  // Keys that edit a focused field: Backspace, Return, Tab, arrows (down = pressed).
  std::function<void(int engine_key, bool down)> key;
  static InputSink Default();
};

struct HostOptions {
  HostMode mode = HostMode::Auto;
  std::string title = "Ondavi";
  // Window size; 0 takes engine::Screen's size, shrunk (keeping its shape) to fit the
  // display. The screen size then follows the window.
  int width = 0, height = 0;
  double window_fps = 60;
  // Headless frames are drawn (false: only the engine steps, e.g. for benchmarks).
  bool render_headless = true;
  RendererOptions renderer;
  InputSink input = InputSink::Default();
  // In a window, sound goes to an SDL2_mixer output (the recording null backend when no
  // device opens); headless it stays with the current audio backend.
  bool sound_in_window = true;
  AudioOutputOptions sound;
};

class AppHost {
 public:
  explicit AppHost(HostOptions options = {});
  ~AppHost();
  AppHost(const AppHost&) = delete;
  AppHost& operator=(const AppHost&) = delete;

  // A window is open (else frames are headless).
  bool Windowed() const { return window_ != nullptr; }
  Renderer& renderer() { return renderer_; }

  // One frame: events, engine.Tick() (dt from the platform clock), draw, present.
  void Frame(engine::Engine& engine);
  // The same with a given frame time (tests, scripted runs).
  void Frame(engine::Engine& engine, double dt);
  // Frames until the engine quits or `stop` returns true (checked before each frame), at
  // 60 frames per second in a window, unpaced headless.
  void Run(engine::Engine& engine, const std::function<bool()>& stop = {});
  // Called after each drawn frame (a screenshot tool, a script player).
  void SetAfterFrame(std::function<void(AppHost&)> fn) { after_frame_ = std::move(fn); }

  // Handles the window's pending events (none headless).
  void PumpEvents(engine::Engine& engine);
  // Shows the current frame in the window.
  void Present();
  // The window's id for events made by tests (0 headless).
  std::uint32_t WindowId() const;
  // Window size in its own pixels (0, 0 headless).
  std::pair<int, int> WindowSize() const;
  // Frames drawn per second the loop aims at (0: unpaced).
  double TargetFps() const { return window_ ? options_.window_fps : 0; }

 private:
  void OpenWindow();
  void Handle(engine::Engine& engine, const SDL_Event& e);
  void ToScreen(int wx, int wy, float& x, float& y) const;
  void FlushMove();

  HostOptions options_;
  Renderer renderer_;
  SDL_Window* window_ = nullptr;
  bool mouse_down_ = false;
  bool move_pending_ = false;
  float pending_move_x_ = 0, pending_move_y_ = 0;
  std::function<void(AppHost&)> after_frame_;
  // The mouse over a control without a button held: the control shows its highlight.
  bool hover_known_ = false;
  float hover_x_ = 0, hover_y_ = 0;
  engine::ObjectRef<ui::Selectable> hovered_;
  std::shared_ptr<audio::AudioBackend> sound_;  // the output this host installed
  std::map<long long, int> fingers_;            // touch-screen finger ids -> 1, 2, ...
  void UpdateHover();
};

}  // namespace platform::render
