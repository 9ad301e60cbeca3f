// The global UI layer from its scene object: the shared alert's entry points, the loading
// layer, the screen kept awake during a game, the language switch, fonts, drop shadows, icons,
// the icon popup and the parental age gate.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/shell/boot_scenes.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/tool_tip_system.h"
#include "app/shell/ui_animator.h"
#include "device/core/ov_settings.h"
#include "platform/render/renderer.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::GlobalUIController;
using platform::engine::GameObject;
using platform::engine::Value;
using platform::ui::Image;
using platform::ui::RectTransform;
using platform::ui::TextLabel;
using platform::ui::Vector2;

// Plays the part of the screen that opened an alert and keeps the answers in the order they
// arrive, so both a missing and a doubled answer show up.
class Answers : public platform::engine::Behaviour {
 public:
  std::vector<std::string> got;

 protected:
  void Awake() override {
    RegisterMessage("Answer", [this](const Value& v) {
      // An answer without a value is kept as "none". A value that is not an int becomes -99, which
      // makes a wrong type visible in the comparison.
      got.push_back(v.IsNone() ? "none" : std::to_string(v.TryAs<int>() ? *v.TryAs<int>() : -99));
    });
  }
};

class GlobalUITest : public ShellEnv {
 protected:
  // The edition is chosen before the layer is built, because fonts and alert style depend on it.
  // The closing frame lets the new objects run once before a test looks at them.
  void Build(AppType app) {
    UseEdition(app);
    boot = GameObject::Create("RegionLoader");
    layer = app::BuildGlobalUILayer(boot, {1080, 1920});
    layer->InitialiseGlobalUILayer();
    Frame();
  }
  // Tests put callbacks into the shared brush input that refer to their own locals. They are
  // removed here, before the environment is taken down, so none can be called after its test.
  void TearDown() override {
    app::ResetShellBrushInput();
    ShellEnv::TearDown();
  }
  // The alert is looked up anew on each call, because it can be destroyed and built again during a
  // test.
  app::GenericPopupController* Alert() { return layer->genericAlert.Get(); }
  bool AlertShown() { return Alert() && Alert()->gameObject()->ActiveSelf(); }
  // Inactive children are searched too, so buttons of a hidden alert or gate are found. The first
  // match by name wins, and null comes back when there is none.
  platform::ui::Button* Button(GameObject* under, const char* name) {
    for (auto* b : under->GetComponentsInChildren<platform::ui::Button>(true))
      if (b->gameObject()->Name() == name) return b;
    return nullptr;
  }
  bool LoadingShown() { return GlobalUIController::loadingLayer()->ActiveSelf(); }

  GameObject* boot = nullptr;
  GlobalUIController* layer = nullptr;
};

TEST_F(GlobalUITest, SetUpHostsTheAnimatorAndHidesTheLoadingLayerAlertAndGate) {
  Build(AppType::ONDAVIAPP);
  EXPECT_EQ(GlobalUIController::instance, layer);
  ASSERT_TRUE(GlobalUIController::animationHelper);
  EXPECT_EQ(app::UIAnimator::instance, GlobalUIController::animationHelper.Get());
  EXPECT_FALSE(LoadingShown());
  ASSERT_NE(Alert(), nullptr);
  EXPECT_FALSE(AlertShown());
  EXPECT_FALSE(layer->ageGate->ActiveSelf());
  EXPECT_EQ(layer->ageGateWindow.Get(), RectTransform::Of(layer->ageGate->FindChild("AgeGate")));
  // Anchors are fractions of the parent with the origin at the bottom left, so the top right is
  // (1, 1) and the middle of the left edge is (0, 0.5).
  EXPECT_EQ(GlobalUIController::UIAnchorRef::TopRight(), Vector2(1, 1));
  EXPECT_EQ(GlobalUIController::UIAnchorRef::BottomCenter(), Vector2(0.5f, 0));
  EXPECT_EQ(GlobalUIController::UIAnchorRef::MidLeft(), Vector2(0, 0.5f));
  // The tour layer beside the layer; a second set-up replaces it and keeps the alert.
  ASSERT_TRUE(GlobalUIController::tooltipUI);
  EXPECT_EQ(GlobalUIController::tooltipUI->gameObject()->Parent(), boot);
  app::GenericPopupController* alert = Alert();
  // Set-up may run twice. The alert has to survive as the same object, while the tour layer is
  // replaced; the following frame lets the old one disappear before the children are counted.
  layer->InitialiseGlobalUILayer();
  Frame();
  EXPECT_EQ(Alert(), alert);
  int tours = 0;
  for (GameObject* child : boot->Children()) tours += child->GetComponent<app::ToolTipSystem>() ? 1 : 0;
  EXPECT_EQ(tours, 1);
}

TEST_F(GlobalUITest, TextAlertShowsTheLatestTextAndItsExitHidesIt) {
  Build(AppType::ONDAVIAPP);
  GlobalUIController::ShowTextAlert("First");
  // There is one shared alert and no queue: the second text overwrites the first, and a single
  // exit closes it.
  GlobalUIController::ShowTextAlert("Second");
  ASSERT_TRUE(AlertShown());
  EXPECT_EQ(Alert()->Body()->GetText(), "Second");
  EXPECT_FALSE(Alert()->confirmButton->gameObject()->ActiveSelf());  // no buttons
  EXPECT_FALSE(Alert()->cancelButton->gameObject()->ActiveSelf());
  // The exit works by message: this function name is sent to the object in popupReturn, here the
  // layer itself, which then hides the alert.
  EXPECT_EQ(Alert()->exitFunction, "HideErrorMessage");
  EXPECT_EQ(Alert()->popupReturn.Get(), layer->gameObject());
  ASSERT_TRUE(Button(Alert()->gameObject(), "ExitButton")->Click());
  EXPECT_FALSE(AlertShown());

  // An alert destroyed by someone is built again by the next entry point.
  platform::engine::DestroyImmediate(Alert()->gameObject());
  GlobalUIController::ShowInternetConnectionError();
  ASSERT_TRUE(AlertShown());
  EXPECT_EQ(Alert()->Body()->GetText(), "_ICR");
  GlobalUIController::ForceHideAlertPopup();
  EXPECT_FALSE(AlertShown());
}

TEST_F(GlobalUITest, ErrorMessageAnswersOnlyThroughItsExit) {
  Build(AppType::ONDAVIAPP);
  auto* screen = GameObject::Create("Screen")->AddComponent<Answers>();
  GlobalUIController::ShowErrorMessage(screen->gameObject(), "Answer", "Body", "Header");
  EXPECT_EQ(Alert()->Body()->GetText(), "Body");
  EXPECT_FALSE(Alert()->Header()->gameObject()->ActiveSelf());  // the text area hides it again
  // The exit sends the message without a value, recorded as "none", and closes the alert as well.
  Button(Alert()->gameObject(), "ExitButton")->Click();
  EXPECT_EQ(screen->got, (std::vector<std::string>{"none"}));
  EXPECT_FALSE(AlertShown());

  GlobalUIController::ShowServerFailedResponseError(screen->gameObject(), "Answer", "503");
  // The body is the generic text, the code on its own line, an empty line and then the date and
  // time of the error.
  EXPECT_EQ(Alert()->Body()->GetText(), "_ServerResponse_Error_Generic\n503\n\n01/01/2026 00:00:00");
}

TEST_F(GlobalUITest, ConfirmationTakesTheSharedLabelsWhenEmptyAndAnswersOneOrZero) {
  Build(AppType::ONDAVIAPP);
  auto* screen = GameObject::Create("Screen")->AddComponent<Answers>();
  // Empty labels fall back to the shared text keys. The second request below passes its own
  // labels, which also shows that the defaults do not stick.
  GlobalUIController::ShowConfirmationMessage(screen->gameObject(), "Answer", "Delete?", "", "", "");
  EXPECT_EQ(layer->genericAlert_ConfirmLabel->GetText(), "_GenericText_Confirm");
  EXPECT_EQ(layer->genericAlert_CancelLabel->GetText(), "_GenericText_Cancel");
  EXPECT_TRUE(Alert()->confirmButton->gameObject()->ActiveSelf());
  // A confirmation must be answered by one of its two buttons. Had the exit sent anything, the
  // list of answers at the end would not be exactly "1" and "0".
  Button(Alert()->gameObject(), "ExitButton")->Click();  // the exit does nothing here
  EXPECT_TRUE(AlertShown());
  Alert()->confirmButton->Click();
  GlobalUIController::ShowConfirmationMessage(screen->gameObject(), "Answer", "Sure?", "", "Yes", "No");
  EXPECT_EQ(layer->genericAlert_ConfirmLabel->GetText(), "Yes");
  EXPECT_EQ(layer->genericAlert_CancelLabel->GetText(), "No");
  Alert()->cancelButton->Click();
  EXPECT_EQ(screen->got, (std::vector<std::string>{"1", "0"}));
  EXPECT_FALSE(AlertShown());
}

// This edition changes the alert after it has been built: a panel of 700 by 700 without a sprite,
// and two equal buttons placed 160 to either side.
TEST_F(GlobalUITest, GrownUpAlertIsRestyledAndEveryTextMovesToItsFont) {
  Build(AppType::GROWNUPAPP);
  RectTransform* panel = Alert()->panelRect.Get();
  EXPECT_EQ(panel->sizeDelta, Vector2(700, 700));
  EXPECT_EQ(panel->GetComponent<Image>()->GetSprite(), nullptr);
  RectTransform* confirm = RectTransform::Of(Alert()->confirmButton.Get());
  RectTransform* cancel = RectTransform::Of(Alert()->cancelButton.Get());
  EXPECT_EQ(confirm->sizeDelta, Vector2(260, 100));
  EXPECT_EQ(cancel->sizeDelta, Vector2(260, 100));
  EXPECT_FLOAT_EQ(confirm->anchoredPosition.x, 160);
  EXPECT_FLOAT_EQ(cancel->anchoredPosition.x, -160);
  EXPECT_EQ(Alert()->confirmButton->GetComponent<Image>()->SpriteName(), "roundedSquare_50r");
  // Inactive texts below the layer too (the hidden alert and gate).
  EXPECT_EQ(Alert()->Body()->Font(), app::GlobalUILayerNames::MontserratFont);
  EXPECT_EQ(layer->ageGateHeaderTMP->Font(), app::GlobalUILayerNames::MontserratFont);
  EXPECT_EQ(GlobalUIController::mainFont(), app::GlobalUILayerNames::MontserratFont);
  EXPECT_TRUE(layer->Pulsar_FirstRunPopup.Valid());
}

// Each row gives a label a font and material, runs UpdateFont and compares both. In GROWNUPAPP an
// empty material becomes the default one, and the blue and black outlines become bold. A reverse
// outline keeps even its font. In VELLORA a plain outline changes font but keeps its old material.
TEST_F(GlobalUITest, UpdateFontMaterialTablePerEdition) {
  struct Case {
    AppType app;
    std::string font, material;  // before
    std::string wantFont, wantMaterial;
  };
  const std::string R = app::GlobalUILayerNames::RoundedFont, M = app::GlobalUILayerNames::MontserratFont;
  const std::vector<Case> cases = {
      {AppType::GROWNUPAPP, R, "", M, M + " Material"},
      {AppType::GROWNUPAPP, R, R + " Material", M, M + " Material"},
      {AppType::GROWNUPAPP, R, R + " Bold", M, M + " Bold"},
      {AppType::GROWNUPAPP, R, R + " Blue Outline", M, M + " Bold"},
      {AppType::GROWNUPAPP, R, R + " Black Outline", M, M + " Bold"},
      {AppType::GROWNUPAPP, R, R + " Light", M, M + " Light"},
      {AppType::GROWNUPAPP, R, R + " Reverse Outline", R, R + " Reverse Outline"},
      {AppType::VELLORA, M, M + " Bold", R, R + " Bold"},
      {AppType::VELLORA, M, M + " Light", R, R + " Light"},
      {AppType::VELLORA, M, M + " Outline", R, M + " Outline"},
      {AppType::ONDAVIAPP, M, "", R, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(app::AppStartHook::AppTypeName(c.app) + " " + c.material);
    // Each row needs a fresh environment for its edition. The fixture has already been set up
    // once, so the loop tears down first; the environment of the last row is left to the normal
    // TearDown.
    ShellEnv::TearDown();
    ShellEnv::SetUp();
    Build(c.app);
    TextLabel* text = platform::ui::CreateText("T", GameObject::Create("Screen"));
    text->SetFont(c.font);
    text->material = c.material;
    const int rebuilds = text->RebuildCount();
    GlobalUIController::UpdateFont(text);
    EXPECT_EQ(text->Font(), c.wantFont);
    EXPECT_EQ(text->material, c.wantMaterial);
    // Exactly one rebuild is expected in each row, even for the reverse outline, where neither
    // font nor material changes.
    EXPECT_EQ(text->RebuildCount(), rebuilds + 1);
  }
}

TEST_F(GlobalUITest, LoadingLayerFollowsTheRequestOnTheNextFrame) {
  Build(AppType::ONDAVIAPP);
  GlobalUIController::ShowLoadingLayer(true);
  GlobalUIController::HideLoadingLayer();
  Frame();
  EXPECT_FALSE(LoadingShown());  // made and withdrawn in one frame: never shown

  GlobalUIController::ShowLoadingLayer(false);
  // The request is only noted here, and the next frame acts on it. That is why a request withdrawn
  // within the same frame never flickers on screen.
  EXPECT_FALSE(LoadingShown());
  Frame();
  EXPECT_TRUE(LoadingShown());
  // The argument decides whether the background catches touches: false lets them through to the
  // screen below.
  EXPECT_FALSE(GlobalUIController::loadingLayerBG->raycastTarget);
  Image* ring = GlobalUIController::loadingRing()->GetComponent<Image>();
  const float before = ring->FillAmount();
  Frame();
  EXPECT_NE(ring->FillAmount(), before);  // the ring turns
  GlobalUIController::ShowLoadingLayer(true);
  // Unlike showing the layer, the change of touch blocking takes effect at once, without a frame
  // in between.
  EXPECT_TRUE(GlobalUIController::loadingLayerBG->raycastTarget);
  // This switch hides the layer without cancelling the request. Once it is allowed again the layer
  // returns by itself, with no new call to show it.
  GlobalUIController::allowLoadingLayer = false;
  Frame();
  EXPECT_FALSE(LoadingShown());
  GlobalUIController::allowLoadingLayer = true;
  Frame();
  EXPECT_TRUE(LoadingShown());
  GlobalUIController::HideLoadingLayer();
  Frame();
  EXPECT_FALSE(LoadingShown());
}

TEST_F(GlobalUITest, DuringAGameTheScreenNeverSleepsWhileNoLoadingIsRequested) {
  Build(AppType::ONDAVIAPP);
  bool playing = false;
  // The callback reads the local by reference, so the test enters and leaves the game just by
  // assigning it.
  app::ShellBrushInput().InGameplay = [&] { return playing; };
  platform::engine::Screen::SetSleepTimeout(30);
  Frame();
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), 30);
  playing = true;
  GlobalUIController::ShowLoadingLayer(true);
  Frame();
  // A pending loading request holds the rule back: the timeout stays at 30 although a game is
  // running.
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), 30);
  GlobalUIController::HideLoadingLayer();
  Frame();
  // With the loading request gone the layer writes -1, the value for a screen that never sleeps.
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), -1);
  platform::engine::Screen::SetSleepTimeout(30);
  Frame();
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), -1);  // every frame
  playing = false;
  platform::engine::Screen::SetSleepTimeout(30);
  Frame();
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), 30);  // never restored by the layer
}

TEST_F(GlobalUITest, ChangeLanguageRefreshesFontsOnlyAroundRussianJapaneseAndUkrainian) {
  Build(AppType::ONDAVIAPP);
  auto* holder = GameObject::Create("AppManager")->AddComponent<app::LocalizationLanguage>();
  holder->m_currentLanguage = app::ELanguage::de;
  // ChangeLanguage works on the main language holder, so the test first makes sure that this is
  // the one it is about to inspect.
  ASSERT_EQ(app::OVCommonLocalizationDataFile::mainLanguage(), holder);
  struct Step {
    app::ELanguage to;
    int refreshes;
  };
  // The counts are running totals. Changes among French and German add nothing; going to Japanese
  // makes 1, Japanese to Russian 2, and leaving Russian for English 3, so both ends of a change
  // matter.
  const Step steps[] = {{app::ELanguage::fr, 0}, {app::ELanguage::fr, 0}, {app::ELanguage::de, 0},
                        {app::ELanguage::ja, 1}, {app::ELanguage::ru, 2}, {app::ELanguage::en, 3}};
  for (const Step& s : steps) {
    GlobalUIController::ChangeLanguage(s.to);
    EXPECT_EQ(holder->Language(), s.to);
    EXPECT_EQ(GlobalUIController::fontRefreshCount, s.refreshes);
  }
  // The stored setting is the language number plus one, so code that reads it back must subtract
  // one.
  EXPECT_EQ(PlayerPrefs::GetInt("LanguageSetting"), static_cast<int>(app::ELanguage::en) + 1);
}

TEST_F(GlobalUITest, DropShadowIsOneChildBehindTheImage) {
  Build(AppType::ONDAVIAPP);
  Image* card = platform::ui::CreateImage("Card", layer->gameObject(), {300, 200});
  // The card already has a child, so finding the shadow at index 0 proves that it was moved in
  // front of the others in the list and was not simply appended.
  platform::ui::CreateText("Label", card->gameObject());
  layer->AddDropShadow(card, true);
  layer->AddDropShadow(card, true);
  int shadows = 0;
  for (GameObject* child : card->gameObject()->Children()) shadows += child->Name() == "Drop Shadow";
  EXPECT_EQ(shadows, 1);
  GameObject* shadow = card->gameObject()->GetChild(0);
  ASSERT_EQ(shadow->Name(), "Drop Shadow");
  RectTransform* rt = RectTransform::Of(shadow);
  // The shadow reaches 15 beyond each edge: 300 + 30 = 330 wide and 200 + 30 = 230 high.
  EXPECT_EQ(rt->Size(), Vector2(330, 230));
  EXPECT_EQ(shadow->GetComponent<Image>()->SpriteName(), "roundedSquareDropShadow_64r");
  EXPECT_EQ(shadow->GetComponent<Image>()->type, Image::Type::Sliced);
  // Switching off only hides the child. Switching on again shows the same object, so repeated
  // calls do not pile up shadows.
  layer->AddDropShadow(card, false);
  EXPECT_FALSE(shadow->ActiveSelf());
  layer->AddDropShadow(card, true);
  EXPECT_TRUE(shadow->ActiveSelf());
}

TEST_F(GlobalUITest, IconsIconPopupAndDebugMenu) {
  Build(AppType::ONDAVIAPP);
  EXPECT_EQ(GlobalUIController::GetAppSprite(AppType::VELLORA, true)->name, "AppIcon_Vellora");
  // The flag picks between the normal icon and its "_Unavailable" variant. An edition without an
  // icon of its own gets a plain rounded square.
  EXPECT_EQ(GlobalUIController::GetAppSprite(AppType::MOSAIC, false)->name, "AppIcon_Mosaic_Unavailable");
  EXPECT_EQ(GlobalUIController::GetAppSprite(AppType::GROWNUPAPP, true)->name, "roundedSquare_32r");

  layer->SetIconPopup("Brush head", "Time for a new one.", layer->circle, false);
  app::GenericPopupController* popup = layer->iconCustomPopup.Get();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->gameObject()->ActiveSelf());
  EXPECT_EQ(popup->Body()->GetText(), "Time for a new one.");
  EXPECT_EQ(layer->iconCustomPopup_Icon->SpriteName(), "circle");
  EXPECT_FALSE(popup->confirmButton->gameObject()->ActiveSelf());
  EXPECT_FLOAT_EQ(popup->panelRect->sizeDelta.y, 700);
  EXPECT_EQ(RectTransform::Of(popup->Body())->anchoredPosition, Vector2(0, -430));
  EXPECT_EQ(popup->panelRect->GetComponent<Image>()->SpriteName(), "border_10w_40r");
  // The last argument decides whether the confirm button is shown. The second call reuses the
  // popup, so it must also undo the hidden button left by the first.
  layer->SetIconPopup("Again", "Body", layer->circle_12r, true);
  EXPECT_EQ(layer->iconCustomPopup.Get(), popup);
  EXPECT_TRUE(popup->confirmButton->gameObject()->ActiveSelf());

  // The debug menu: only in non-production builds, from its template.
  platform::ui::Templates::Register(GlobalUIController::DebugMenuPath, [](GameObject* parent) {
    return platform::ui::CreateUIObject("DebugMenu", parent);
  });
  // The template is registered already, so null here comes from the production flag and not from a
  // missing template.
  EXPECT_EQ(GlobalUIController::ShowDebugMenu(), nullptr);  // a production build
  Ondavi::OVSettings::IsProductionBuild = false;
  GameObject* menu = GlobalUIController::ShowDebugMenu();
  // Flag and template are put back before the assertion, because a failing assertion leaves the
  // test at once and would skip any clean-up after it.
  Ondavi::OVSettings::IsProductionBuild = true;
  platform::ui::Templates::Unregister(GlobalUIController::DebugMenuPath);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->Parent(), layer->gameObject());
}

// ---- the parental age gate ----

TEST(AgeGateYear, AdultsUpToOneHundredAndFiftyYearsBack) {
  struct Case {
    std::int64_t year;
    bool valid;
  };
  // Seen from 2024 the limits are 2024 - 18 = 2006 and 2024 - 150 = 1874, both included. The
  // extreme values check that the age calculation does not overflow into a valid result.
  const Case cases[] = {{2006, true},
                        {2007, false},
                        {1874, true},
                        {1873, false},
                        {9999, false},
                        {-2147483648LL, false},
                        {std::numeric_limits<std::int64_t>::min(), false},
                        {std::numeric_limits<std::int64_t>::max(), false}};
  for (const Case& c : cases) EXPECT_EQ(GlobalUIController::ValidYear(c.year, 2024), c.valid) << c.year;
}

class AgeGateTest : public GlobalUITest {
 protected:
  // The clock is fixed before the layer is built, so the gate always reckons from 2024. With the
  // real date the years 2006 and 2007 would sooner or later both count as adult.
  void SetUp() override {
    GlobalUITest::SetUp();
    // 10 June 2024 (the first clock is kept alive: the engine was made with it).
    firstClock = clock;
    clock = std::make_shared<platform::ManualClock>(
        platform::Clock::UtcTimePoint(std::chrono::seconds(1717977600)));
    platform::Clock::SetDefault(clock);
    Build(AppType::ONDAVIAPP);
  }
  std::shared_ptr<platform::ManualClock> firstClock;
  // Sets the text directly instead of typing it, which passes by the digit filter and allows short
  // entries such as "85". The click on the confirm button then runs the check.
  void Type(const std::string& year) {
    layer->yearCheckFieldTMP->SetText(year);
    Button(layer->ageGate.Get(), "ConfirmButton")->Click();
  }
};

TEST_F(AgeGateTest, OpensWithItsSharedTextsAndKeepsFourDigits) {
  layer->GenericAgeRequest();
  EXPECT_TRUE(layer->ageGate->ActiveSelf());
  EXPECT_EQ(layer->ageGatePlaceholderTMP->GetText(), "_ParentsMenu_Year");
  EXPECT_EQ(layer->ageGateHeaderTMP->GetText(), "_BundlePage_AgeGate_Header");
  EXPECT_EQ(layer->ageGateText1TMP->GetText(), "_ParentsMenu_AgeGate_Desctription");
  EXPECT_EQ(layer->ageGateText2TMP->GetText(), "_ParentsMenu_AgeGate_Subtext");
  platform::ui::InputField* field = layer->yearCheckFieldTMP.Get();
  field->ActivateInputField();
  // The letter is refused and does not use up a place. After 1, 9, 8 and 5 the field is full, so
  // the 7 is dropped.
  for (const char* key : {"1", "9", "a", "8", "5", "7"}) field->OnTextInput(key);
  EXPECT_EQ(field->GetText(), "1985");
  // Opening the gate again must clear the last entry, so that one user's year is not left for the
  // next.
  layer->GenericAgeRequest();
  EXPECT_EQ(field->GetText(), "");
}

TEST_F(AgeGateTest, AValidYearRunsEveryCallbackOnceAndBoolCallbacksGetFalse) {
  int first = 0, second = 0;
  std::vector<bool> checks;
  layer->myAgeMultiDelegate.push_back([&] { ++first; });
  layer->myAgeMultiDelegate.push_back([&] { ++second; });
  // Callbacks of this kind are told false when the year is valid, so the argument must not be read
  // as "accepted".
  layer->myAgeMultiDelegateBool.push_back([&](bool check) { checks.push_back(check); });
  layer->GenericAgeRequest();
  // A force close keeps the request for the next check.
  Button(layer->ageGate.Get(), "CloseButton")->Click();
  EXPECT_FALSE(layer->ageGate->ActiveSelf());
  EXPECT_EQ(layer->myAgeMultiDelegate.size(), 2u);
  layer->GenericAgeRequest();
  Type("2006");
  EXPECT_EQ(layer->userYear, 2006);
  EXPECT_FALSE(layer->ageGate->ActiveSelf());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(checks, std::vector<bool>{false});
  // Both lists are emptied after they have run. The direct call to AgeAccepted below therefore
  // finds nothing to do, and the counter stays at 1.
  EXPECT_TRUE(layer->myAgeMultiDelegate.empty());
  EXPECT_TRUE(layer->myAgeMultiDelegateBool.empty());
  layer->AgeAccepted();
  EXPECT_EQ(first, 1);
}

TEST_F(AgeGateTest, AWrongYearShakesTheWindowClearsTheRequestAndHidesTheGateLater) {
  int ran = 0;
  layer->myAgeMultiDelegate.push_back([&] { ++ran; });
  layer->GenericAgeRequest();
  RectTransform* window = layer->ageGateWindow.Get();
  // In June 2024 the year 2007 gives 17, one short of the limit.
  Type("2007");
  // The request is dropped before the gate closes, so a later valid year cannot run a callback
  // that belonged to the failed attempt.
  EXPECT_TRUE(layer->myAgeMultiDelegate.empty());  // cleared at once
  EXPECT_TRUE(layer->ageGate->ActiveSelf());
  float furthest = 0;
  // Samples the shake over 0.25 s and keeps the largest sideways distance. It has to move visibly
  // but by no more than 25, with a little room for float rounding, and never up or down.
  for (int i = 0; i < 5; ++i) {
    Frame(0.05);
    furthest = std::max(furthest, std::abs(window->anchoredPosition.x));
    EXPECT_FLOAT_EQ(window->anchoredPosition.y, 0);
  }
  EXPECT_GT(furthest, 1);
  EXPECT_LE(furthest, 25.001f);
  for (int i = 0; i < 6; ++i) Frame(0.05);
  EXPECT_TRUE(layer->ageGate->ActiveSelf());  // 0.55 s
  // Takes the total from 0.55 s to 0.65 s, past the 0.6 s limit, so the gate must now be hidden
  // and the window back at its resting place.
  Frame(0.1);
  EXPECT_FALSE(layer->ageGate->ActiveSelf());  // 0.6 s after the check
  EXPECT_EQ(window->anchoredPosition, Vector2(0, 0));
  EXPECT_EQ(ran, 0);

  // Text that is not four characters long counts as 9999.
  layer->GenericAgeRequest();
  // Two characters are not read as 1985 or 2085. They turn into 9999, a future year that the age
  // rule refuses.
  Type("85");
  EXPECT_EQ(layer->userYear, 9999);
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// The layer drawn headless in both app editions: the shared alert (700 x 700 in blue in
// GROWNUPAPP), the loading layer with its ring and the age gate. The pictures stay in the
// build folder ("global_ui_shots").
class GlobalUIPictureTest : public GlobalUITest, public ::testing::WithParamInterface<AppType> {};

TEST_P(GlobalUIPictureTest, AlertLoadingLayerAndAgeGate) {
  // The pixel positions below assume this size: its centre is 540, 960. It is set before the layer
  // is built so that the layout matches.
  platform::engine::Screen::SetSize(1080, 1920);
  Build(GetParam());
  const bool grownUp = GetParam() == AppType::GROWNUPAPP;
  // This local hides the fixture's own dir, so the pictures go to the build folder and outlast the
  // test.
  const std::filesystem::path dir = std::filesystem::path(ONDAVI_BINARY_DIR) / "global_ui_shots";
  std::filesystem::create_directories(dir);
  const std::string edition = app::AppStartHook::AppTypeName(GetParam());
  platform::render::Renderer renderer;
  // Draws the frame and then saves it under the edition and picture name. The pixel checks read
  // what was drawn last, so each of them has to follow its own shoot call.
  auto shoot = [&](const std::string& name) {
    renderer.RenderFrame();
    const std::string file = (dir / (edition + "_" + name + ".png")).string();
    EXPECT_TRUE(renderer.Screenshot(file));
  };

  GlobalUIController::ShowTextAlert("The brush is not connected.");
  Frame();
  shoot("alert");
  auto inside = renderer.ScreenPixel(540 + 300, 960 + 10);  // inside both panel sizes
  // Half of 700 is 350 and half of 800 is 400. A point 380 from the centre is therefore beside the
  // small panel but still on the large one, which tells the two editions apart.
  auto edge = renderer.ScreenPixel(540 + 380, 960 + 10);    // inside 800, outside 700
  if (grownUp) {
    EXPECT_GT(inside.b, inside.r + 0.2f);  // the bright blue panel
    EXPECT_LT(edge.r, 0.2f);               // the backdrop beside it
  } else {
    EXPECT_GT(inside.r, 0.95f);
    EXPECT_GT(edge.r, 0.95f);
  }
  // The alert must go before the next picture, or its panel would still be part of the loading
  // shot.
  GlobalUIController::ForceHideAlertPopup();

  GlobalUIController::ShowLoadingLayer(true);
  Frame();
  Frame();
  shoot("loading");
  // A point near the corner, far from the ring in the middle, shows that the dimming covers the
  // whole screen.
  EXPECT_LT(renderer.ScreenPixel(40, 40).r, 0.5f);  // the dim layer over everything
  // The loading layer is taken away first, so the dark corner measured in the next picture can
  // only come from the age gate.
  GlobalUIController::HideLoadingLayer();
  Frame();

  layer->GenericAgeRequest();
  Frame();
  shoot("agegate");
  EXPECT_TRUE(layer->ageGate->ActiveInHierarchy());
  EXPECT_LT(renderer.ScreenPixel(40, 40).r, 0.5f);
  // The screen size is shared by all tests in the process, so it is put back for those that run
  // later.
  platform::engine::Screen::ResetToDefaults();
}

// Runs the picture test once per edition and uses the edition's name as the suffix. The framework
// requires these suffixes to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Editions, GlobalUIPictureTest,
                         ::testing::Values(AppType::ONDAVIAPP, AppType::GROWNUPAPP),
                         [](const auto& info) { return app::AppStartHook::AppTypeName(info.param); });

}  // namespace
}  // namespace shelltest
