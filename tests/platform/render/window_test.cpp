// The window path under a virtual X display: this test runs its own program again under
// xvfb-run, where the probe half opens a real window, sends mouse, key and window events
// through SDL's queue and checks that they reach the UI and the engine.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/audio/audio_backend.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/render/app_host.h"
#include "platform/render/audio_output.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"
#include "support/test_support.h"

namespace platform::render {
namespace {

constexpr const char* kProbeVariable = "ONDAVI_WINDOW_PROBE";

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::filesystem::path p = std::filesystem::path(all.substr(start, end - start)) / name;
    std::error_code ec;
    if (!p.parent_path().empty() && std::filesystem::exists(p, ec)) return p.string();
    start = end + 1;
  }
  return {};
}

void PushMouse(Uint32 window, Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = window;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
  }
  SDL_PushEvent(&e);
}

void PushKey(Uint32 window, Uint32 type, SDL_Keycode key) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = window;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}

// The half that runs inside the virtual display. It first leaves a mark, so the outer half
// can tell a display that never started from a probe that failed.
void Probe() {
  if (FILE* mark = std::fopen(std::getenv(kProbeVariable), "w")) {
    std::fputs("started\n", mark);
    std::fclose(mark);
  }
  engine::Engine engine;
  HostOptions options;
  options.mode = HostMode::Window;
  AppHost host(options);
  ASSERT_TRUE(host.Windowed()) << "no window under the virtual display";
  auto [ww, wh] = host.WindowSize();
  EXPECT_EQ(engine::Screen::Width(), ww);
  EXPECT_EQ(engine::Screen::Height(), wh);

  ui::Canvas* canvas = ui::CreateCanvas("Canvas");
  ui::Button* button = ui::CreateButton("Play", canvas->gameObject(), "Play", {400, 200});
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  ui::InputField* field = ui::CreateInputField("Name", canvas->gameObject(), "Name", {600, 120});
  ui::RectTransform::Of(field)->anchoredPosition = {0, -400};
  host.Frame(engine, 1.0 / 60);

  // The button's centre in window pixels (the screen is y-up, the window y-down).
  ui::Vector3 c = ui::RectTransform::Of(button)->Position();
  int x = static_cast<int>(c.x), y = wh - static_cast<int>(c.y);
  Uint32 id = host.WindowId();
  // A resting mouse highlights the control under it.
  PushMouse(id, SDL_MOUSEMOTION, x, y);
  host.Frame(engine, 1.0 / 60);
  EXPECT_EQ(button->CurrentSelectionState(), ui::Selectable::SelectionState::Highlighted);
  PushMouse(id, SDL_MOUSEBUTTONDOWN, x, y);
  for (int i = 0; i < 3; ++i) host.Frame(engine, 1.0 / 60);
  PushMouse(id, SDL_MOUSEBUTTONUP, x, y);
  for (int i = 0; i < 3; ++i) host.Frame(engine, 1.0 / 60);
  EXPECT_EQ(clicks, 1) << "the click at " << x << "," << y << " did not reach the button";

  // A touch screen's finger taps it too.
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.touchId = 1;
  finger.tfinger.fingerId = 7;
  finger.tfinger.x = c.x / static_cast<float>(ww);
  finger.tfinger.y = 1 - c.y / static_cast<float>(wh);
  SDL_PushEvent(&finger);
  for (int i = 0; i < 3; ++i) host.Frame(engine, 1.0 / 60);
  finger.type = SDL_FINGERUP;
  SDL_PushEvent(&finger);
  for (int i = 0; i < 3; ++i) host.Frame(engine, 1.0 / 60);
  EXPECT_EQ(clicks, 2) << "the finger's tap did not reach the button";

  // The window has a sound output (SDL's dummy device here).
  EXPECT_NE(dynamic_cast<MixerAudioBackend*>(audio::AudioBackend::Current().get()), nullptr);
  EXPECT_GT(host.renderer().FrameCount(), 0);

  // Typed text reaches the focused field.
  ui::Vector3 f = ui::RectTransform::Of(field)->Position();
  PushMouse(id, SDL_MOUSEBUTTONDOWN, static_cast<int>(f.x), wh - static_cast<int>(f.y));
  host.Frame(engine, 1.0 / 60);
  PushMouse(id, SDL_MOUSEBUTTONUP, static_cast<int>(f.x), wh - static_cast<int>(f.y));
  for (int i = 0; i < 3; ++i) host.Frame(engine, 1.0 / 60);
  EXPECT_TRUE(field->IsFocused());
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = id;
  SDL_strlcpy(text.text.text, "Mia", sizeof(text.text.text));
  SDL_PushEvent(&text);
  for (int i = 0; i < 3; ++i) host.Frame(engine, 1.0 / 60);
  EXPECT_EQ(field->GetText(), "Mia");

  // Escape is the back key.
  PushKey(id, SDL_KEYDOWN, SDLK_ESCAPE);
  PushKey(id, SDL_KEYUP, SDLK_ESCAPE);
  host.PumpEvents(engine);
  engine.Tick(1.0 / 60);
  EXPECT_TRUE(ui::Input::GetKeyUp(ui::KeyCode::Escape));

  // A resize changes the screen size the canvases scale to.
  SDL_Event resize{};
  resize.type = SDL_WINDOWEVENT;
  resize.window.windowID = id;
  resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  resize.window.data1 = 300;
  resize.window.data2 = 500;
  SDL_PushEvent(&resize);
  host.Frame(engine, 1.0 / 60);
  EXPECT_EQ(engine::Screen::Width(), 300);
  EXPECT_EQ(host.renderer().Width(), 300);

  // Closing the window quits through the engine.
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = id;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);
  host.Run(engine);
  EXPECT_TRUE(engine.QuitRequested());
}

TEST(WindowPath, ClickThroughARealWindowReachesAButton) {
  if (std::getenv(kProbeVariable)) {
    Probe();
    return;
  }
  std::string xvfb = FindProgram("xvfb-run");
  if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb): the window path is not tested";
  std::error_code ec;
  std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  ASSERT_FALSE(ec);
  testing_support::TempDir dir;
  std::filesystem::path mark = dir.path() / "probe-started";
  // The display's own libraries (D-Bus, the X and GL drivers SDL loads) keep allocations
  // to the end of the process; under LeakSanitizer the probe leaves leak checks to the
  // headless tests, which cover everything of ours but the window.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string sanitizer = "ASAN_OPTIONS='" + std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                          "detect_leaks=0' ";
  std::string cmd = sanitizer + std::string(kProbeVariable) + "='" + mark.string() + "' SDL_AUDIODRIVER=dummy '" + xvfb +
                    "' -a -s '-screen 0 1024x768x24' '" + self +
                    "' --gtest_filter=WindowPath.ClickThroughARealWindowReachesAButton --gtest_brief=1";
  int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  if (WEXITSTATUS(rc) != 0 && !std::filesystem::exists(mark))
    GTEST_SKIP() << "xvfb-run could not start a virtual display here: the window path is not tested";
  EXPECT_EQ(WEXITSTATUS(rc), 0) << "the window probe failed (its output is above)";
}

}  // namespace
}  // namespace platform::render
