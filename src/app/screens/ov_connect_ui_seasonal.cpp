// The seasonal toggle and the one-time seasonal greeting of the connection screen. In the
// laser game's editions, while the seasonal window is open (1 November to 7 January), the
// screen carries an on/off switch for the games' seasonal mode and greets the user once per
// installation. The mode is a preference the shell keeps; after every change the menu is
// asked to redraw itself. Also the two object templates, with placeholder art.

#include <algorithm>

#include "app/games/games_shell_seam.h"
#include "app/screens/ov_connect_ui.h"
#include "app/screens/ov_menu_buttons.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/text_ui_helper.h"
#include "device/core/ov_debug.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/text/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/sprite.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using UiColor = platform::ui::Color;
using platform::engine::GameObject;
using platform::ui::RectTransform;
using platform::ui::Vector2;

std::string L(const std::string& key) { return GamesShell().GetCommonLocalization(key); }

bool InSeasonalEdition(const std::vector<gseam::AppType>& games) {
  return std::find(games.begin(), games.end(), GamesShell().currentApp()) != games.end();
}

// ---- templates ----

void RegisterSprite(const std::string& name, Vector2 size, float border = 0) {
  if (platform::ui::Sprites::Exists(name)) return;  // pictures of the build win
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  s.borderLeft = s.borderRight = s.borderTop = s.borderBottom = border;
  platform::ui::Sprites::Register(s);
}

// A rounded track "BG" with the knob "ToggleButton" (its picture "TreeImage") and the state
// label inside the track, on the side the knob is not.
GameObject* BuildToggle(GameObject* parent) {
  platform::ui::Button* root = platform::ui::CreateButton("ChristmasToggle", parent, "", {240, 100});
  if (auto* image = root->GetComponent<platform::ui::Image>()) image->color = UiColor::clear();
  if (GameObject* text = root->gameObject()->FindChild("Text")) platform::engine::DestroyImmediate(text);
  RectTransform* rect = RectTransform::Of(root->gameObject());
  rect->anchorMin = rect->anchorMax = {0.5f, 0};
  rect->pivot = {0.5f, 0.5f};

  platform::ui::Image* bg = platform::ui::CreatePanel("BG", root->gameObject(), UiColor::white());
  bg->SetSprite(std::string_view("roundedSquare_50r"));
  bg->type = platform::ui::Image::Type::Sliced;
  bg->raycastTarget = false;

  platform::ui::TextLabel* label = platform::ui::CreateText("Label", root->gameObject(), "", {130, 80}, 50);
  label->alignment = platform::ui::TextAlignment::Center;
  label->color = UiColor::white();
  label->fontStyle = platform::ui::FontStyle::Bold;
  label->raycastTarget = false;

  platform::ui::Image* knob = platform::ui::CreateImage("ToggleButton", root->gameObject(), {90, 90}, "OV_ToggleKnob");
  knob->color = UiColor::white();
  knob->raycastTarget = false;
  platform::ui::Image* tree = platform::ui::CreateImage("TreeImage", knob->gameObject(), {60, 60}, "OV_ChristmasTree");
  tree->raycastTarget = false;
  return root->gameObject();
}

// The shared popup's look, taller, with a picture above the text ("InnerText"), and its exit
// control turned into a labelled button "Exit" under the text.
GameObject* BuildSeasonalPopup(GameObject* parent) {
  GenericPopupController* popup = BuildGenericPopup(parent);
  GameObject* root = popup->gameObject();
  root->SetName("ChristmasPopup");
  RectTransform* panel = popup->panelRect.Get();
  if (panel) panel->sizeDelta = {900, 1200};
  if (panel) {
    platform::ui::Image* picture =
        platform::ui::CreateImage("SeasonPicture", panel->gameObject(), {360, 360}, "OV_ChristmasGift");
    RectTransform* pr = RectTransform::Of(picture->gameObject());
    pr->anchorMin = pr->anchorMax = {0.5f, 1};
    pr->anchoredPosition = {0, -360};
    picture->raycastTarget = false;
  }
  if (platform::ui::TextLabel* body = popup->Body()) {
    body->gameObject()->SetName("InnerText");
    RectTransform::Of(body->gameObject())->sizeDelta = {760, 420};
  }
  if (GameObject* exit = panel ? panel->gameObject()->FindChild("ExitButton") : nullptr) {
    exit->SetName("Exit");
    RectTransform* er = RectTransform::Of(exit);
    er->anchorMin = er->anchorMax = {0.5f, 0};
    er->sizeDelta = {300, 110};
    er->anchoredPosition = {0, 100};
    if (auto* image = exit->GetComponent<platform::ui::Image>()) image->color = UiColor(0, 0.737f, 0.894f, 1);
    if (auto* label = exit->GetComponentInChildren<platform::ui::TextLabel>(true)) {
      label->SetText("OK");
      label->fontSize = 36;
      label->color = UiColor::white();
    }
  }
  return root;
}

}  // namespace

void RegisterSeasonalTemplates() {
  RegisterSprite("OV_ToggleKnob", {90, 90});
  RegisterSprite("OV_ChristmasTree", {60, 60});
  RegisterSprite("OV_ChristmasGift", {360, 360});
  RegisterSprite("roundedSquare_50r", {128, 128}, 50);
  platform::ui::Templates::Register(OVConnectUI::ChristmasToggleTemplatePath, BuildToggle);
  platform::ui::Templates::Register(OVConnectUI::ChristmasPopupTemplatePath, BuildSeasonalPopup);
}

// ---- the screen ----

void OVConnectUI::SetupSeasonalToggle() {
  GamesShellSeam& shell = GamesShell();
  if (!InSeasonalEdition(christmasGames) || !shell.IsChristmasAvailable()) return;
  OVUI_MenuButtons* buttons = ovButtons.Get();
  GameObject* parent = buttons ? buttons->gameObject() : gameObject();

  // 1. The toggle under the button set.
  GameObject* toggle = platform::ui::Instantiate(christmasToggle, parent);
  if (!toggle) {
    Ondavi::OVDebug::LogError("The seasonal toggle has no template.");
  } else {
    toggle->SetName("ChristmasMode");
    christmasMode = toggle;
    if (auto* button = toggle->GetComponent<platform::ui::Button>()) {
      platform::engine::ObjectRef<OVConnectUI> self(this);
      button->onClick.AddListener([self] {
        if (OVConnectUI* ui = self.Get()) ui->ToggleChristmasMode();
      });
    }
    // 2. Portrait, or landscape with two players: above the bottom edge; landscape with one
    // player: to the left of the top edge.
    RectTransform* rect = RectTransform::Of(toggle);
    christmasToggleRect = rect;
    if (shell.isPortrait() || !shell.isSinglePlayer()) {
      rect->anchoredPosition = {0, 140};
    } else {
      rect->anchorMin = rect->anchorMax = {0.5f, 1};
      rect->anchoredPosition = {-400, -165};
    }
    // 3. Its parts.
    if (GameObject* bg = toggle->FindChild("BG")) christmasToggleBG = bg->GetComponent<platform::ui::Image>();
    if (GameObject* knob = toggle->FindChild("ToggleButton")) {
      christmasToggleButton = RectTransform::Of(knob);
      if (GameObject* tree = knob->FindChild("TreeImage"))
        christmasButtonImage = tree->GetComponent<platform::ui::Image>();
    }
    christmasToggleLabel = toggle->GetComponentInChildren<platform::ui::TextLabel>(true);
    if (platform::ui::TextLabel* label = christmasToggleLabel.Get())
      TextUIHelper::SetTextSize(*label, TextUIHelper::TextSize::XXLARGE);
    // 4. The knob where the mode stands.
    StartCoroutine(AnimateChristmasToggle(shell.IsChristmasActive(), true));
  }

  // 5. The greeting, hidden until shown.
  GameObject* popupParent = menuRoot.Get() ? menuRoot.Get() : gameObject();
  if (GameObject* created = platform::ui::Instantiate(christmasPopup, popupParent)) {
    christmasAlert = created->GetComponent<GenericPopupController>();
    if (GenericPopupController* popup = christmasAlert.Get()) {
      if (popup->confirmButton.Get()) {
        popup->confirmButton = nullptr;
        popup->cancelButton = nullptr;
      }
      if (RectTransform* panel = popup->panelRect.Get())
        if (GameObject* inner = panel->gameObject()->FindChild("InnerText"))
          RectTransform::Of(inner)->anchoredPosition = {0, -240};
    }
    created->SetActive(false);
  } else {
    Ondavi::OVDebug::LogError("The seasonal popup has no template.");
  }

  // 6. Once per installation.
  if (!platform::engine::PlayerPrefs::HasKey(christmasPopupKey)) ShowChristmasPopup();
}

bool OVConnectUI::SeasonalPopupShown() const {
  GenericPopupController* popup = christmasAlert.Get();
  return popup && GamesShell().IsChristmasAvailable() && popup->gameObject()->ActiveInHierarchy();
}

void OVConnectUI::ShowChristmasPopup() {
  GenericPopupController* popup = christmasAlert.Get();
  if (!popup) return;
  // 1.
  popup->gameObject()->SetActive(true);
  popupActive = true;
  // 2.
  const std::string text = L("_ChristmasPopup_SataGift") + " " + L("_ChristmasPopup_ContentText") + "\n " +
                           L("_ChristmasPopup_HaveFun");
  // 3. The landscape panel: smaller and a little lower.
  RectTransform* panel = popup->panelRect.Get();
  if (panel && !GamesShell().isPortrait()) {
    panel->SetLocalScale({0.65f, 0.65f, 1});
    panel->sizeDelta = {panel->sizeDelta.x, 1020};
    panel->anchoredPosition = {0, -80};
  }
  // 4.
  popup->SetPopup(text, false);
  popup->SetHeader(L("_ChristmasPopup_SeasonGreeting"));
  popup->SetPopupAction(gameObject(), "OndaviPopupDismissed");
  if (GameObject* exit = panel ? panel->gameObject()->FindChild("Exit") : nullptr)
    if (auto* label = exit->GetComponentInChildren<platform::ui::TextLabel>(true)) label->SetText(L("_GenericText_OK"));
  // 5.
  platform::engine::PlayerPrefs::SetInt(christmasPopupKey, 1);
  platform::engine::PlayerPrefs::Save();
}

void OVConnectUI::ToggleChristmasMode() {
  GamesShell().ToggleChristmasState();
  StartCoroutine(AnimateChristmasToggle(GamesShell().IsChristmasActive(), false));
}

platform::engine::Coroutine OVConnectUI::AnimateChristmasToggle(bool turnOn, bool instant) {
  // 1. The knob travels half the track: from a quarter of the width on one side to a quarter
  // on the other.
  const float duration = ChristmasToggleDuration;
  RectTransform* toggle = christmasToggleRect.Get();
  const float d = toggle ? toggle->Size().x / 4 : 0;
  const Vector2 start = turnOn ? Vector2{-d, 0} : Vector2{d, 0};
  const Vector2 end = {-start.x, -start.y};
  if (RectTransform* knob = christmasToggleButton.Get()) knob->anchoredPosition = start;
  float counter = 0;

  // 2. Each frame the knob moves on and the label fades out by half time.
  if (!instant) {
    while (counter < duration) {
      if (RectTransform* knob = christmasToggleButton.Get())
        knob->anchoredPosition = Vector2::Lerp(start, end, counter / duration);
      if (platform::ui::TextLabel* label = christmasToggleLabel.Get())
        label->color = UiColor::Lerp(UiColor::white(), UiColor(1, 1, 1, 0), std::min(1.0f, 2 * counter / duration));
      counter += platform::engine::Time::DeltaTime();
      platform::engine::NextFrame next;
      co_await next;
    }
  }

  // 3. The end state, and the menu redraws itself for the mode.
  if (RectTransform* knob = christmasToggleButton.Get()) knob->anchoredPosition = end;
  if (platform::ui::TextLabel* label = christmasToggleLabel.Get()) {
    label->color = UiColor::white();
    label->SetText(platform::text::ToUpper(L(turnOn ? "_GenericText_On" : "_GenericText_Off")));
    if (RectTransform* lr = RectTransform::Of(label->gameObject())) lr->anchoredPosition = start;
  }
  const UiColor background = turnOn ? GamesShell().signalBlue() : GamesShell().ondaviLightGrey();
  if (platform::ui::Image* bg = christmasToggleBG.Get()) bg->color = background;
  if (platform::ui::Image* tree = christmasButtonImage.Get()) tree->color = background;
  platform::engine::SendMessage(menuLogic, refreshMenuFunction);
}

}  // namespace app
