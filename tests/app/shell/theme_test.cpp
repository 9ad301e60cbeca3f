// UI theme, its preference and listeners, the colour tables and colour codes.

#include "app/shell/colors.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::Color;
using app::ColorHelper;
using app::GlobalUIController;
using Theme = GlobalUIController::UITheme;
using TC = GlobalUIController::ThemeColours;

// Checks which theme the controller settles on, how it is stored and announced, and which colours
// come out of it. Reading the theme has a side effect: when nothing usable is stored, the
// edition's default is taken and written to PlayerPrefs. Controller state and preferences are
// static, so the tests reset them wherever a fresh read matters. The colour tests set a theme
// first and then compare the ThemeColours getters with the brand tables and with colours parsed
// from hex codes.
class ThemeTest : public ShellEnv {};

TEST_F(ThemeTest, FirstReadTakesTheEditionDefaultAndWritesIt) {
  struct Case {
    AppType app;
    Theme theme;
  } cases[] = {{AppType::GROWNUPAPP, Theme::Dark},
               {AppType::ONDAVIAPP, Theme::Light},
               {AppType::MOSAIC, Theme::Light}};
  for (auto& c : cases) {
    // All three resets come before the edition is chosen, so the read below finds neither a stored
    // theme nor one left by the previous case.
    app::AppStartHook::ResetForTesting();
    GlobalUIController::ResetForTesting();
    PlayerPrefs::DeleteAll();
    UseEdition(c.app);
    EXPECT_EQ(GlobalUIController::appTheme(), c.theme);
    EXPECT_EQ(PlayerPrefs::GetInt(GlobalUIController::ThemePrefKey), static_cast<int>(c.theme));
  }
  // A stored theme wins; a stored value out of range is replaced by the default.
  GlobalUIController::ResetForTesting();
  PlayerPrefs::SetInt(GlobalUIController::ThemePrefKey, 3);
  EXPECT_EQ(GlobalUIController::appTheme(), Theme::Noir);
  // The reset makes the next read go back to the preference. The loop ended on MOSAIC, so 77 gives
  // way to that edition's default, Light, stored as 1.
  GlobalUIController::ResetForTesting();
  PlayerPrefs::SetInt(GlobalUIController::ThemePrefKey, 77);
  EXPECT_EQ(GlobalUIController::appTheme(), Theme::Light);
  EXPECT_EQ(PlayerPrefs::GetInt(GlobalUIController::ThemePrefKey), 1);
}

TEST_F(ThemeTest, TogglesWithAndWithoutAPlatform3Brush) {
  int heard = 0;
  for (bool p3 : {true, false}) {
    // Also drops the listener of the previous pass; if it stayed, the second pass would count each
    // switch twice and heard would end at 9.
    GlobalUIController::ResetForTesting();
    GlobalUIController::uiThemeChanged.push_back([&] { ++heard; });
    account->p3 = p3;
    GlobalUIController::SetAppTheme(Theme::Light);
    std::vector<Theme> seen;
    for (int i = 0; i < 3; ++i) {
      GlobalUIController::SwitchUITheme();
      seen.push_back(GlobalUIController::appTheme());
      EXPECT_EQ(PlayerPrefs::GetInt(GlobalUIController::ThemePrefKey), static_cast<int>(seen.back()));
    }
    if (p3)
      EXPECT_EQ(seen, (std::vector<Theme>{Theme::Dark, Theme::Noir, Theme::Light}));
    else
      EXPECT_EQ(seen, (std::vector<Theme>{Theme::Dark, Theme::Light, Theme::Dark}));
  }
  // Three switches in each of two passes. SetAppTheme(Light) ran with the listener in place and
  // added nothing.
  EXPECT_EQ(heard, 6);
  // The listener holds a reference to the local heard, so it must not outlive this test.
  GlobalUIController::uiThemeChanged.clear();
  GlobalUIController::SetAppTheme(Theme::Custom);
  GlobalUIController::SwitchUITheme();  // no listeners: nothing else happens
  EXPECT_EQ(GlobalUIController::appTheme(), Theme::Custom);
}

TEST_F(ThemeTest, ThemeColoursFollowTheTheme) {
  // The expectations read darkBlue and ondaviLightGrey straight from the tables, so these are
  // filled first.
  app::CorporateColors::InitialiseColours();
  const Color white = Color::White();
  GlobalUIController::SetAppTheme(Theme::Light);
  EXPECT_EQ(TC::mainColour(), white);
  EXPECT_EQ(TC::accentColour(), TC::brightBlue());
  EXPECT_EQ(TC::textColour(), app::CorporateColors::RebrandColours::darkBlue);
  EXPECT_EQ(TC::selectedItemColour(), TC::darkAccent());
  EXPECT_EQ(TC::inactiveItemColour(), app::CorporateColors::ondaviLightGrey);
  GlobalUIController::SetAppTheme(Theme::Dark);
  EXPECT_EQ(TC::mainColour(), TC::darkBG());
  EXPECT_EQ(TC::accentColour(), TC::darkAccent());
  EXPECT_EQ(TC::textColour(), white);
  EXPECT_EQ(TC::selectedItemColour(), TC::brightBlue());
  EXPECT_EQ(TC::inactiveItemColour(), TC::darkAccent());
  GlobalUIController::SetAppTheme(Theme::Noir);
  EXPECT_EQ(TC::mainColour(), TC::noirBG());
  EXPECT_EQ(TC::accentColour(), Color::Black());
  EXPECT_EQ(TC::inactiveItemColour(), TC::noirAccent());
  GlobalUIController::SetAppTheme(Theme::Custom);
  for (Color c : {TC::mainColour(), TC::accentColour(), TC::textColour(), TC::selectedItemColour(),
                  TC::inactiveItemColour()})
    EXPECT_EQ(c, white);
  // The fixed colours are computed once into their sources.
  EXPECT_EQ(TC::darkBGSource, ColorHelper::HexToColor("07346AFF"));
}

TEST_F(ThemeTest, ColourCodes) {
  EXPECT_EQ(ColorHelper::HexToColor("07346a"), ColorHelper::HexToColor("07346AFF"));
  // Digit pairs are red, green, blue, alpha: 80 hex is 128 and 40 hex is 64, each divided by 255.
  Color c = ColorHelper::HexToColor("FF800040");
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 128 / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 0.0f);
  EXPECT_FLOAT_EQ(c.a, 64 / 255.0f);
  EXPECT_FLOAT_EQ(ColorHelper::HexToColor("1234567").a, 1.0f);  // only exactly 8 digits carry alpha
  EXPECT_EQ(ColorHelper::HexToColor("12"), Color::Black());     // not a valid code: no crash
  EXPECT_EQ(ColorHelper::HexToColor("zz0000"), Color::Black());
  // 51 / 255 is 0.2, and alpha is set to 1.
  EXPECT_EQ(ColorHelper::RGBtoDecimalColor(255, 0, 51), (Color{1, 0, 0.2f, 1}));
  EXPECT_EQ(ColorHelper::SetColorOpacity({0.1f, 0.2f, 0.3f, 1}, 0.5f), (Color{0.1f, 0.2f, 0.3f, 0.5f}));
}

TEST_F(ThemeTest, BrandTables) {
  app::CorporateColors::InitialiseColours();
  EXPECT_EQ(app::CorporateColors::signalBlue, ColorHelper::HexToColor("003E7EFF"));
  EXPECT_EQ(app::CorporateColors::ondaviPurple, ColorHelper::HexToColor("9370B1"));
  EXPECT_EQ(app::CorporateColors::RebrandColours::pastelPink, ColorHelper::HexToColor("FEE3E7"));
  EXPECT_EQ(app::CorporateColors::RebrandColours::darkBlue.a, 1.0f);
}

}  // namespace
}  // namespace shelltest
