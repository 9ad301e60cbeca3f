/*
 * Drives the engine one frame at a time and joins it to an SDL window when one opens. A frame has
 * a fixed order: window events become touches, text and keys through the InputSink, the engine
 * ticks, the renderer draws, and the picture is copied to the window. Without a window the event
 * and presentation steps return at once, so the same loop serves headless runs. Events come before
 * the tick, and a quit found among them ends the frame before the engine steps.
 */
#include "platform/render/app_host.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/render/sdl_session.h"
#include "platform/render/sprite_book.h"
#include "platform/tasks/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/input.h"

namespace platform::render {

namespace {

// Several SDL keys may share one engine key, so a phone's back button acts as Escape. Keys without
// a mapping give None, which Handle drops.
engine::KeyCode KeyOf(SDL_Keycode k) {
  switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      return engine::KeyCode::Escape;
    case SDLK_BACKSPACE:
      return engine::KeyCode::Backspace;
    case SDLK_TAB:
      return engine::KeyCode::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return engine::KeyCode::Return;
    case SDLK_SPACE:
      return engine::KeyCode::Space;
    case SDLK_MENU:
    case SDLK_APPLICATION:
      return engine::KeyCode::Menu;
    case SDLK_UP:
      return engine::KeyCode::UpArrow;
    case SDLK_DOWN:
      return engine::KeyCode::DownArrow;
    case SDLK_LEFT:
      return engine::KeyCode::LeftArrow;
    case SDLK_RIGHT:
      return engine::KeyCode::RightArrow;
    default:
      return engine::KeyCode::None;
  }
}

bool EditingKey(engine::KeyCode k) {
  return k == engine::KeyCode::Backspace || k == engine::KeyCode::Return || k == engine::KeyCode::Tab ||
         k == engine::KeyCode::LeftArrow || k == engine::KeyCode::RightArrow;
}

}  // namespace

// options_ is declared before renderer_, so it is already filled when the renderer is built from
// it. The parameter has been moved from by then; the body must read options_.
AppHost::AppHost(HostOptions options) : options_(std::move(options)), renderer_(options_.renderer) {
  RegisterSpritePictures();
  bool want = options_.mode == HostMode::Window || (options_.mode == HostMode::Auto && DisplayAvailable());
  if (want) OpenWindow();
  // A failed OpenWindow leaves window_ null, so this follows whether a window really opened, not
  // whether one was wanted.
  if (window_ && options_.sound_in_window) sound_ = InstallAudioOutput(options_.sound);
}

AppHost::~AppHost() {
  // Another backend may have been made current since the start; only the host's own is taken out.
  if (sound_ && audio::AudioBackend::Current() == sound_) audio::AudioBackend::SetCurrent(nullptr);
  sound_.reset();
  if (window_) {
    SDL_StopTextInput();
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

void AppHost::OpenWindow() {
  EnsureSdlCore();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    spdlog::warn("Renderer: no window ({}); frames are drawn headless.", SDL_GetError());
    return;
  }
  int w = options_.width > 0 ? options_.width : engine::Screen::Width();
  int h = options_.height > 0 ? options_.height : engine::Screen::Height();
  SDL_Rect usable{0, 0, 0, 0};
  if (options_.width <= 0 && options_.height <= 0 && SDL_GetDisplayUsableBounds(0, &usable) == 0 &&
      usable.w > 0 && usable.h > 0) {
    // A phone screen is taller than most desktops: keep its shape, make it fit.
    double k = std::min({1.0, 0.92 * usable.w / w, 0.92 * usable.h / h});
    // The factor is at most 1, so the window is never enlarged. A 1080x2400 screen on a usable
    // area of 1920x1040 gives min(1, 1.636, 0.3987), thus a window of 431x957.
    w = std::max(1, static_cast<int>(std::lround(w * k)));
    h = std::max(1, static_cast<int>(std::lround(h * k)));
  }
  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (!window_) {
    spdlog::warn("Renderer: the window did not open ({}); frames are drawn headless.", SDL_GetError());
    // The destructor quits the video subsystem only when window_ is set, so a failure here must
    // balance its own SDL_InitSubSystem.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  // The system may grant another size than the one asked for; the engine's screen takes the size
  // the window really has.
  SDL_GetWindowSize(window_, &w, &h);
  engine::Screen::SetSize(w, h);
  SDL_StartTextInput();
}

std::uint32_t AppHost::WindowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }

std::pair<int, int> AppHost::WindowSize() const {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  return {w, h};
}

// Window rows count downward and engine coordinates upward, so y is flipped. The added half aims
// at the pixel's centre: with window and screen both 100 high, row 0 becomes 99.5 and row 99
// becomes 0.5. A window side of 0 uses a scale of 1 instead of dividing by it.
void AppHost::ToScreen(int wx, int wy, float& x, float& y) const {
  auto [w, h] = WindowSize();
  float sx = w > 0 ? static_cast<float>(engine::Screen::Width()) / static_cast<float>(w) : 1.0f;
  float sy = h > 0 ? static_cast<float>(engine::Screen::Height()) / static_cast<float>(h) : 1.0f;
  x = (static_cast<float>(wx) + 0.5f) * sx;
  y = static_cast<float>(engine::Screen::Height()) - (static_cast<float>(wy) + 0.5f) * sy;
}

void AppHost::PumpEvents(engine::Engine& engine) {
  if (!window_) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(engine, e);
  // Handle holds mouse moves back, so the last one is sent once the queue is empty. Hover comes
  // after that and sees the pointer's final position and button state.
  FlushMove();
  UpdateHover();
}

void AppHost::FlushMove() {
  if (!move_pending_) return;
  move_pending_ = false;
  if (options_.input.touch) options_.input.touch(0, InputSink::Phase::Moved, pending_move_x_, pending_move_y_);
}

// The topmost hit may be a label or picture inside a control, so the search climbs the parents to
// the nearest Selectable. While the button is held or the pointer is outside, nothing is looked
// for and the old highlight goes out. SetHighlighted is called only when the control changes.
void AppHost::UpdateHover() {
  ui::Selectable* over = nullptr;
  if (hover_known_ && !mouse_down_) {
    for (engine::GameObject* g = ui::EventSystem::RaycastTop({hover_x_, hover_y_}); g && !over; g = g->Parent())
      over = g->GetComponent<ui::Selectable>();
  }
  ui::Selectable* before = hovered_.Get();
  if (over == before) return;
  if (before) before->SetHighlighted(false);
  if (over) over->SetHighlighted(true);
  hovered_ = over;
}

void AppHost::Handle(engine::Engine& engine, const SDL_Event& e) {
  const InputSink& in = options_.input;
  switch (e.type) {
    case SDL_QUIT:
      engine.Quit();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != WindowId()) break;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        engine.Quit();
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        engine::Screen::SetSize(std::max(1, e.window.data1), std::max(1, e.window.data2));
      } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
        // With the position forgotten, the next UpdateHover removes the highlight.
        hover_known_ = false;
      } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
        engine.SetFocus(false);
        engine.SetPause(true);
      } else if (e.window.event == SDL_WINDOWEVENT_RESTORED && engine.IsPaused()) {
        engine.SetPause(false);
        engine.SetFocus(true);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also makes mouse events out of touches and marks them SDL_TOUCH_MOUSEID. They are
      // skipped in all three mouse cases because the finger events report the same contact, which
      // would otherwise count twice.
      if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) break;
      if (!mouse_down_ && in.touch) {
        float x, y;
        ToScreen(e.button.x, e.button.y, x, y);
        in.touch(0, InputSink::Phase::Began, x, y);
      }
      mouse_down_ = true;
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID) {
        ToScreen(e.motion.x, e.motion.y, hover_x_, hover_y_);
        hover_known_ = true;
      }
      // The UI takes one step per finger and frame: only the last move of a frame counts.
      if (mouse_down_ && e.motion.which != SDL_TOUCH_MOUSEID) {
        ToScreen(e.motion.x, e.motion.y, pending_move_x_, pending_move_y_);
        move_pending_ = true;
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT || !mouse_down_ || e.button.which == SDL_TOUCH_MOUSEID) break;
      // The held-back move must go out before Ended; left pending, it would be sent by PumpEvents
      // after the touch was over.
      FlushMove();
      mouse_down_ = false;
      if (in.touch) {
        float x, y;
        ToScreen(e.button.x, e.button.y, x, y);
        in.touch(0, InputSink::Phase::Ended, x, y);
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (!in.touch) break;
      long long id = static_cast<long long>(e.tfinger.fingerId);
      auto it = fingers_.find(id);
      // SDL's finger ids can be any number, so each new finger gets the lowest free one from 1, as
      // 0 is the mouse. With 1 and 2 down, lifting 1 makes the next finger 1 again.
      if (e.type == SDL_FINGERDOWN && it == fingers_.end()) {
        int n = 1;
        for (;; ++n) {
          bool used = false;
          for (auto& [k, v] : fingers_) used = used || v == n;
          if (!used) break;
        }
        it = fingers_.emplace(id, n).first;
      }
      if (it == fingers_.end()) break;  // a finger that went down before the window saw it
      // SDL gives finger positions as fractions of the window with 0 at the top. On a screen 800
      // high, y = 0.25 becomes 600.
      float x = std::clamp(e.tfinger.x, 0.0f, 1.0f) * static_cast<float>(engine::Screen::Width());
      float y = (1 - std::clamp(e.tfinger.y, 0.0f, 1.0f)) * static_cast<float>(engine::Screen::Height());
      InputSink::Phase phase = e.type == SDL_FINGERDOWN   ? InputSink::Phase::Began
                               : e.type == SDL_FINGERUP   ? InputSink::Phase::Ended
                                                          : InputSink::Phase::Moved;
      in.touch(it->second, phase, x, y);
      // The number is free for another finger only after Ended has been sent with it.
      if (e.type == SDL_FINGERUP) fingers_.erase(it);
      break;
    }
    case SDL_TEXTINPUT:
      if (in.text) in.text(e.text.text);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      engine::KeyCode k = KeyOf(e.key.keysym.sym);
      if (k == engine::KeyCode::None) break;
      bool down = e.type == SDL_KEYDOWN;
      // Holding Escape injects a single key-down, while a held Backspace keeps repeating.
      if (down && e.key.repeat && !EditingKey(k)) break;
      if (down)
        engine::Input::InjectKeyDown(k);
      else
        engine::Input::InjectKeyUp(k);
      if (EditingKey(k) && in.key) in.key(static_cast<int>(k), down);
      break;
    }
    default:
      break;
  }
}

void AppHost::Present() {
  if (!window_) return;
  // The window surface is fetched for each frame because resizing the window makes the earlier one
  // invalid.
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  SDL_Surface* frame = renderer_.FrameSurface();
  if (!target || !frame) return;
  if (frame->w == target->w && frame->h == target->h)
    SDL_BlitSurface(frame, nullptr, target, nullptr);
  else
    SDL_BlitScaled(frame, nullptr, target, nullptr);
  SDL_UpdateWindowSurface(window_);
}

// The after-frame callback also runs when render_headless is false and only the engine stepped; it
// is skipped when the events brought a quit.
void AppHost::Frame(engine::Engine& engine) {
  PumpEvents(engine);
  if (engine.QuitRequested()) return;
  engine.Tick();
  if (window_ || options_.render_headless) renderer_.RenderFrame();
  Present();
  if (after_frame_) after_frame_(*this);
}

void AppHost::Frame(engine::Engine& engine, double dt) {
  PumpEvents(engine);
  if (engine.QuitRequested()) return;
  engine.Tick(dt);
  if (window_ || options_.render_headless) renderer_.RenderFrame();
  Present();
  if (after_frame_) after_frame_(*this);
}

void AppHost::Run(engine::Engine& engine, const std::function<bool()>& stop) {
  const double fps = TargetFps();
  const auto period = fps > 0 ? Seconds(1.0 / fps) : Clock::Duration::zero();
  while (!engine.QuitRequested() && !(stop && stop())) {
    auto started = Clock::Default().Now();
    Frame(engine);
    if (fps <= 0) continue;
    auto spent = Clock::Default().Now() - started;
    if (spent < period && !engine.QuitRequested()) Clock::Default().SleepFor(period - spent);
  }
}

InputSink InputSink::Default() {
  InputSink s;
  s.touch = [](int finger, Phase phase, float x, float y) {
    ui::Vector2 at{x, y};
    if (phase == Phase::Began)
      ui::InputInjector::TouchDown(finger, at);
    else if (phase == Phase::Moved)
      ui::InputInjector::TouchMove(finger, at);
    else
      ui::InputInjector::TouchUp(finger, at);
  };
  s.text = [](const std::string& utf8) { ui::InputInjector::TypeText(utf8); };
  s.key = [](int key, bool down) {
    if (!down) return;
    auto k = static_cast<engine::KeyCode>(key);
    // SDL sends no text event for these two keys, so they reach the field as control characters
    // through the same TypeText as typed text. Tab and the arrows do nothing in this sink.
    if (k == engine::KeyCode::Backspace) ui::InputInjector::TypeText("\b");
    if (k == engine::KeyCode::Return) ui::InputInjector::TypeText("\n");
  };
  return s;
}

}  // namespace platform::render
