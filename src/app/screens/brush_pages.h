#pragma once
// The brush pages of the device screens: the motor-mode panel (ETB_ModeSelect), the pressure
// calibration page (ETB_CalibrationMenu), the offline-data page (OfflineOVDataManager) and
// the airplane-mode control (AirplaneMode); their templates, and the mode panel behind the
// shell's seam.

#include "platform/ui/templates.h"

namespace app {

// Puts ETB_ModeSelect behind the shell's mode-select seam and registers the pages' templates
// (the first-run popup among them, so the global UI layer makes the real panel).
void InstallBrushPages();

// The settings menu's page templates.
platform::ui::Template ModeSelectPageTemplate();
platform::ui::Template CalibrationPageTemplate();
platform::ui::Template OfflineDataPageTemplate();

}  // namespace app
