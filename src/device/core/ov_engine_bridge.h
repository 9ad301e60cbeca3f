#pragma once
// What the device core takes from the engine: console lines, application and device facts,
// text resources. One place, so that the rest of the core stays free of engine details.

#include <functional>
#include <optional>
#include <string>

namespace Ondavi::coredetail {

enum class ConsoleKind { Info, Warning, Error };

// Writes one line to the engine console (information, warning or error).
void EngineConsole(ConsoleKind kind, const std::string& text);
// Test seam: console lines go to `sink` instead (an empty sink restores the console).
void SetEngineConsoleSink(std::function<void(ConsoleKind, const std::string&)> sink);

std::string EnginePersistentDataPath();
std::string EngineProductName();
std::string EngineAppVersion();
std::string EngineDeviceModel();
std::string EngineOperatingSystem();
// The text resource of that name, or nullopt when it is missing.
std::optional<std::string> EngineLoadTextResource(const std::string& name);

}  // namespace Ondavi::coredetail
