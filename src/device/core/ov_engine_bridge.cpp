/*
 * Forwards the device core's questions to the engine's static accessors and sends console lines
 * two ways: first to the engine's message subscribers, then to the installed sink or, without one,
 * to spdlog. The sink is process-wide state behind a mutex.
 */
#include "device/core/ov_engine_bridge.h"

#include <spdlog/spdlog.h>

#include <mutex>

#include "platform/engine/application.h"
#include "platform/engine/console.h"
#include "platform/engine/resources.h"

namespace Ondavi::coredetail {

namespace {
std::mutex g_sink_mutex;
std::function<void(ConsoleKind, const std::string&)>& Sink() {
  // Allocated once and never deleted, so a line written while static objects are destroyed at exit
  // still finds a live function object.
  static auto* sink = new std::function<void(ConsoleKind, const std::string&)>;
  return *sink;
}
}  // namespace

void SetEngineConsoleSink(std::function<void(ConsoleKind, const std::string&)> sink) {
  std::lock_guard g(g_sink_mutex);
  Sink() = std::move(sink);
}

void EngineConsole(ConsoleKind kind, const std::string& text) {
  // Every console line also reaches the engine's console-message subscribers (the
  // developer console and the app's log capture).
  platform::engine::ConsoleMessages::Raise(text, std::string(),
                                           kind == ConsoleKind::Info      ? platform::engine::LogType::Log
                                           : kind == ConsoleKind::Warning ? platform::engine::LogType::Warning
                                                                          : platform::engine::LogType::Error);
  std::function<void(ConsoleKind, const std::string&)> sink;
  {
    // The sink is copied under the lock and called after its release; a sink that calls
    // EngineConsole or SetEngineConsoleSink itself would otherwise block on this non-recursive
    // mutex.
    std::lock_guard g(g_sink_mutex);
    sink = Sink();
  }
  if (sink) {
    sink(kind, text);
    return;
  }
  switch (kind) {
    case ConsoleKind::Info:
      // The text is an argument and not the format string, so braces in it are printed as they
      // stand.
      spdlog::info("{}", text);
      break;
    case ConsoleKind::Warning:
      spdlog::warn("{}", text);
      break;
    case ConsoleKind::Error:
      spdlog::error("{}", text);
      break;
  }
}

std::string EnginePersistentDataPath() { return platform::engine::Application::PersistentDataPath(); }
std::string EngineProductName() { return platform::engine::Application::ProductName(); }
std::string EngineAppVersion() { return platform::engine::Application::Version(); }
std::string EngineDeviceModel() { return platform::engine::SystemInfo::DeviceModel(); }
std::string EngineOperatingSystem() { return platform::engine::SystemInfo::OperatingSystem(); }

std::optional<std::string> EngineLoadTextResource(const std::string& name) {
  return platform::engine::Resources::LoadText(name);
}

}  // namespace Ondavi::coredetail
