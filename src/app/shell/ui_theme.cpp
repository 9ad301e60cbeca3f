/*
 * Keeps the app-wide UI theme and turns it into the colours that screens ask for. The theme is
 * loaded from the player preferences on first use, held in currentTheme, and written back as soon
 * as it changes here. SwitchUITheme steps to the next theme and then calls the uiThemeChanged
 * listeners. The role colours ask appTheme() on each call, so a listener that reads them again
 * gets the new theme's values.
 */
#include "app/shell/app_start_hook.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/seam_account.h"
#include "platform/engine/player_prefs.h"

namespace app {

using platform::engine::PlayerPrefs;
using Theme = GlobalUIController::UITheme;

GlobalUIController::UITheme GlobalUIController::appTheme() {
  if (currentTheme == Theme::None) {
    if (PlayerPrefs::HasKey(ThemePrefKey)) {
      int stored = PlayerPrefs::GetInt(ThemePrefKey);
      // A stored number outside 0 to 4 becomes None: a 7, for instance, is then replaced by the
      // default below and overwritten in the preferences.
      currentTheme = stored >= 0 && stored <= 4 ? static_cast<Theme>(stored) : Theme::None;
    }
    if (currentTheme == Theme::None) {
      // A missing (or unreadable) entry takes the edition's default, written at once.
      currentTheme =
          AppStartHook::currentApp() == AppStartHook::AppType::GROWNUPAPP ? Theme::Dark : Theme::Light;
      PlayerPrefs::SetInt(ThemePrefKey, static_cast<int>(currentTheme));
    }
  }
  return currentTheme;
}

// Updates the held and the stored value together but calls no listeners; SwitchUITheme does that
// once the new theme is in place.
void GlobalUIController::SetAppTheme(UITheme theme) {
  currentTheme = theme;
  PlayerPrefs::SetInt(ThemePrefKey, static_cast<int>(theme));
}

void GlobalUIController::SwitchUITheme() {
  switch (appTheme()) {
    case Theme::None:
    case Theme::Light:
      SetAppTheme(Theme::Dark);
      break;
    case Theme::Dark:
      // Noir is in the cycle only for an account with hasP3Brush; otherwise the switch alternates
      // between Dark and Light.
      SetAppTheme(Account().hasP3Brush() ? Theme::Noir : Theme::Light);
      break;
    case Theme::Noir:
      SetAppTheme(Theme::Light);
      break;
    case Theme::Custom:
      // Custom is kept, but the listeners below are still called.
      break;
  }
  // A copy, so that a listener may register or remove listeners.
  auto listeners = uiThemeChanged;
  for (auto& l : listeners)
    if (l) l();
}

namespace {
// A source equal to Clear counts as not converted yet, so the hex code is parsed on the first
// request and the kept colour is returned afterwards.
Color Lazy(Color& source, const char* code) {
  if (source == Color::Clear()) source = ColorHelper::HexToColor(code);
  return source;
}
}  // namespace

using TC = GlobalUIController::ThemeColours;

Color TC::brightBlue() { return Lazy(brightBlueSource, "b6f1f6"); }
Color TC::lightGrey() { return Lazy(lightGreySource, "E7E7E7"); }
Color TC::darkAccent() { return Lazy(darkAccentSource, "021830FF"); }
Color TC::darkBG() { return Lazy(darkBGSource, "07346a"); }
Color TC::noirAccent() { return Lazy(noirAccentSource, "000000FF"); }
Color TC::noirBG() { return Lazy(noirBGSource, "181919"); }
Color TC::darkFormAccent() { return Lazy(darkFormAccentSource, "617b99"); }

Color TC::mainColour() {
  switch (appTheme()) {
    case Theme::Dark:
      return darkBG();
    case Theme::Noir:
      return noirBG();
    default:
      // Light and Custom both end here.
      return Color::White();
  }
}

Color TC::accentColour() {
  switch (appTheme()) {
    case Theme::Light:
      return brightBlue();
    case Theme::Dark:
      return darkAccent();
    case Theme::Noir:
      return noirAccent();
    default:
      return Color::White();
  }
}

Color TC::textColour() {
  return appTheme() == Theme::Light ? CorporateColors::RebrandColours::darkBlue : Color::White();
}

Color TC::selectedItemColour() {
  switch (appTheme()) {
    case Theme::Light:
      return darkAccent();
    case Theme::Dark:
    case Theme::Noir:
      return brightBlue();
    default:
      return Color::White();
  }
}

Color TC::inactiveItemColour() {
  switch (appTheme()) {
    case Theme::Light:
      return CorporateColors::ondaviLightGrey;
    case Theme::Dark:
      return darkAccent();
    case Theme::Noir:
      return noirAccent();
    default:
      return Color::White();
  }
}

}  // namespace app
