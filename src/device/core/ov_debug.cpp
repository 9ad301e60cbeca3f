/*
 * Prints the app side's console lines unless the build is a production one; the first write copies
 * that setting, and later writes use the copy until ResetForTesting clears the flag.
 */
#include "device/core/ov_debug.h"

#include <atomic>

#include "device/core/ov_engine_bridge.h"
#include "device/core/ov_settings.h"

namespace Ondavi {

namespace {
std::atomic<bool> g_copied{false};
}

void OVDebug::Write(int kind, const std::string& text) {
  // exchange returns the previous value, so just the first call copies.
  if (!g_copied.exchange(true)) ovSettingsProductionBuild = OVSettings::IsProductionBuild;
  if (ovSettingsProductionBuild && !forceDebug) return;
  auto k = kind == 0   ? coredetail::ConsoleKind::Info
           : kind == 1 ? coredetail::ConsoleKind::Warning
                       : coredetail::ConsoleKind::Error;
  coredetail::EngineConsole(k, text);
}

void OVDebug::ResetForTesting() {
  g_copied.store(false);
  ovSettingsProductionBuild = true;
  forceDebug = false;
}

}  // namespace Ondavi
