// The settings menu's entries to the brush pages: pressure calibration (5), brushing mode (6)
// and offline data (7). The pages run themselves; the menu sets the header and fills them.

#include "app/screens/etb_mode_select.h"
#include "app/screens/offline_ov_data_manager.h"
#include "app/screens/settings_menu.h"

namespace app {

void SettingsMenu::ShowSubPage_BrushingCalibration() {
  if (Edition(AppType::ONDAVIAPP)) SendHost("SetHeader", HeaderPair(L("_ParentsMenu_CalibrationButton")));
}

void SettingsMenu::ShowSubPage_BrushingMode() {
  if (Edition(AppType::ONDAVIAPP))
    SendHost("SetHeader", HeaderPair(L("_SettingsPage_Main_ButtonLabel_BrushingMode")));
  brushModeSettings = subPage_ETBMode ? subPage_ETBMode->GetComponentInChildren<ETB_ModeSelect>(true) : nullptr;
  if (ETB_ModeSelect* panel = brushModeSettings.Get()) panel->ShowModeSelect(ETB_ModeSelect::DisplayMode::SETTINGSMENU);
}

void SettingsMenu::ShowSubPage_OfflineData() {
  if (Edition(AppType::ONDAVIAPP))
    SendHost("SetHeader", HeaderPair(L("_SettingsPage_Main_ButtonLabel_OfflineData")));
  if (!offlineDataMenu && subPage_OfflineData)
    offlineDataMenu = subPage_OfflineData->GetComponentInChildren<OfflineOVDataManager>(true);
  if (OfflineOVDataManager* page = offlineDataMenu.Get()) page->Setup(profileNames);
}

}  // namespace app
