#pragma once
// GlobalUIController: the app's global UI layer, one object below the boot object, kept
// across scene loads.
//
// This file holds the layer's themes (the UI theme kept under "CurrentAppThemeID", its
// change listeners and the theme colours) and the least of the layer that the boot object,
// reset and log-out call: its set-up, the loading-layer request and hiding the shared alert.
// The rest of the layer (loading layer, shared alert, popups, fonts) builds on this class.

#include <functional>
#include <string>
#include <vector>

#include "app/shell/colors.h"
#include "platform/engine/object.h"

namespace app {

class GlobalUIController : public platform::engine::Behaviour {
 public:
  enum class UITheme { None = 0, Light = 1, Dark = 2, Noir = 3, Custom = 4 };
  static inline const std::string ThemePrefKey = "CurrentAppThemeID";

  // ---- themes ----
  static inline UITheme currentTheme = UITheme::None;
  static inline std::vector<std::function<void()>> uiThemeChanged;
  // Read: loaded from "CurrentAppThemeID" on first use, else Dark in GROWNUPAPP and Light
  // elsewhere, written at once. Write: kept and written to the preference.
  static UITheme appTheme();
  static void SetAppTheme(UITheme theme);
  // The settings menu's toggle: None/Light -> Dark; Dark -> Noir with a platform-3 brush,
  // else Light; Noir -> Light; Custom stays. Then every listener is called.
  static void SwitchUITheme();

  class ThemeColours {
   public:
    static Color brightBlue();
    static Color lightGrey();
    static Color darkAccent();
    static Color darkBG();
    static Color noirAccent();
    static Color noirBG();
    static Color darkFormAccent();
    // From the current theme at each read.
    static Color mainColour();
    static Color accentColour();
    static Color textColour();
    static Color selectedItemColour();
    static Color inactiveItemColour();

    // Filled on first read; a source still fully transparent black is computed then.
    static inline Color brightBlueSource, lightGreySource, darkAccentSource, darkBGSource, noirAccentSource,
        noirBGSource, darkFormAccentSource;
  };

  // ---- the layer ----
  static inline GlobalUIController* instance = nullptr;
  // Sets the layer up (at every start sequence of the boot object); ends by starting the
  // sound service below the boot object.
  void InitialiseGlobalUILayer();
  // The full-screen loading layer follows the request on the next frame.
  static void ShowLoadingLayer(bool blockTouch = true);
  static void HideLoadingLayer();
  static inline bool isLoading = false;
  // Hides the shared alert of the live layer.
  static void ForceHideAlertPopup();
  // Offers the rate-app prompt (the level-up animation's end); counted until the prompt
  // itself is built.
  static void ShowRateAppPopup();
  static inline int rateAppRequests = 0;
  // Times the layer was set up and the alert hidden (for the boot checks).
  static inline int setupCount = 0;
  static inline int alertHiddenCount = 0;
  // The after-game recommendation window's object once the layer is set up.
  platform::engine::ObjectRef<platform::engine::GameObject> recommendationWindow;

  // Test support: themes, colours and counters back to their start values.
  static void ResetForTesting();

  ~GlobalUIController() override;

 protected:
  void Awake() override;
};

}  // namespace app
