/*
 * Shows the two motor modes of the brush in slot 1 as a pair of buttons, in a first-run popup or
 * inside the settings. The shell comes in through ModeSelectSeam: Setup finds and lays out the
 * parts once, and ShowModeSelect fills in the texts. After that Update follows the connection on
 * each frame. selectedMode is the shared state, 0 for sensitive, 1 for power and -1 for none; in
 * the settings it follows the brush, in the first run the user's tap, and SetModeButtons paints
 * it. GROWNUPAPP has its own branches in the drawing code.
 */
#include "app/screens/etb_mode_select.h"

#include <algorithm>

#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/screens/feedback_toggle_slide.h"
#include "app/screens/settings_menu.h"
#include "app/shell/colors.h"
#include "app/shell/global_ui_controller.h"
#include "device/core/ov_core.h"
#include "device/core/ov_settings.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui_factory.h"
#include "platform/text/text.h"

namespace app {

using Ondavi::ConnectionState;
using Ondavi::MotorMode;
using platform::engine::Coroutine;
using UiColor = platform::ui::Color;
using AppType = gseam::AppType;

namespace {

Ondavi::OVInput* Input() { return Ondavi::OVCore::Input.Get(); }

ConnectionState PlayerOneState() {
  Ondavi::OVInput* input = Input();
  return input ? input->GetConnectionState(1) : ConnectionState::None;
}

bool PlayerOneElectric() {
  Ondavi::OVInput* input = Input();
  return input && input->IsElectric(1);
}

bool GrownUp() { return GamesShell().currentApp() == AppType::GROWNUPAPP; }

UiColor Ui(const Color& c) { return UiColor(c.r, c.g, c.b, c.a); }

// The brand colours of the rebrand table, filled when the boot object has not run yet.
UiColor LightGreen() {
  // An alpha of 0 is taken as the sign that the table is still empty, so it is filled by the first
  // call that needs it.
  if (CorporateColors::RebrandColours::lightGreen.a == 0) CorporateColors::InitialiseColours();
  return Ui(CorporateColors::RebrandColours::lightGreen);
}

platform::ui::RectTransform* RectOf(platform::engine::GameObject* g) {
  return g ? platform::ui::RectTransform::Of(g) : nullptr;
}

platform::ui::TextLabel* ChildLabel(platform::engine::GameObject* g, std::string_view name) {
  if (!g) return nullptr;
  auto* child = g->FindChild(name);
  return child ? child->GetComponent<platform::ui::TextLabel>() : nullptr;
}

void Show(platform::engine::GameObject* g, bool on) {
  if (g) g->SetActive(on);
}

template <class T>
void ShowPart(const platform::engine::ObjectRef<T>& part, bool on) {
  if (T* p = part.Get()) Show(p->gameObject(), on);
}

void SetClickable(platform::ui::Button* b, bool on) {
  if (b) b->SetInteractable(on);
}

// The panel index of a brush-reported mode; other modes keep `current`.
int IndexOf(MotorMode mode, int current) {
  // A mode such as None leaves current as it is, so -1 stays -1 until the brush reports one of the
  // two modes.
  if (mode == MotorMode::Sensitive) return 0;
  if (mode == MotorMode::Power) return 1;
  return current;
}

}  // namespace

std::string ETB_ModeSelect::L(const std::string& key) const { return GamesShell().GetCommonLocalization(key, -1); }

// ---- set-up ----

void ETB_ModeSelect::FindParts() {
  GameObject* self = gameObject();
  thisRect = RectOf(self);
  mainBG = self->GetComponent<Image>();
  cancelButton = self->GetComponent<Button>();
  if (RectTransform* content = contentPanel.Get()) contentPanelBG = content->gameObject()->GetComponent<Image>();
  auto labels = [](Button* b, Ref<TextLabel>& label, Ref<TextLabel>& caption) {
    if (!b) return;
    // The caption is looked up under the label, not under the button, so without an IconLabel the
    // caption stays unset as well.
    label = ChildLabel(b->gameObject(), "IconLabel");
    if (TextLabel* l = label.Get()) caption = ChildLabel(l->gameObject(), "IconCaption");
  };
  labels(sensitiveModeButton.Get(), iconLabel_S, iconCaption_S);
  labels(powerModeButton.Get(), iconLabel_P, iconCaption_P);
  if (GameObject* toggle = messageToggle.Get()) {
    messageToggleRect = RectOf(toggle);
    if (GameObject* bg = toggle->FindChild("BG")) messageToggleBG = bg->GetComponent<Image>();
    messageToggleButton = RectOf(toggle->FindChild("ToggleButton"));
    messageToggleLabel = toggle->GetComponentInChildren<TextLabel>(true);
    toggleArea = RectOf(toggle->Parent());
  }

  // The icon images: the buttons' own images, or in the grown-up app an icon inside a round
  // infill on each button.
  auto icons = [](Button* b, Ref<Image>& icon, Ref<Image>& infill) {
    if (!b) return;
    Image* own = b->gameObject()->GetComponent<Image>();
    // The button's own image is the icon by default. In GROWNUPAPP it becomes the outer disc, and
    // icon is pointed at the nested Icon image further down.
    icon = own;
    if (!GrownUp() || !own) return;
    platform::ui::SpritePtr circle =
        GlobalUIController::instance ? GlobalUIController::instance->circle : platform::ui::SpritePtr();
    // Set before Size() is read below, since the infill is derived from it: a button 200 wide
    // gives an infill of 190, which leaves a rim of 5 on each side, with the icon of 120 in the
    // middle.
    RectTransform::Of(b->gameObject())->sizeDelta = {200, 200};
    own->SetSprite(circle);
    // An infill that is already there is found by name and used again, so a button does not get a
    // second one.
    GameObject* existing = b->gameObject()->FindChild("Infill");
    if (!existing) {
      GameObject* g = platform::ui::CreateUIObject("Infill", b->gameObject());
      Image* fill = g->AddComponent<Image>();
      RectTransform* r = RectOf(g);
      r->anchoredPosition = {0, 0};
      r->SetLocalScale({1, 1, 1});
      const float side = RectOf(b->gameObject())->Size().x - 10;
      r->sizeDelta = {side, side};
      fill->SetSprite(circle);
      GameObject* i = platform::ui::CreateUIObject("Icon", g);
      Image* iconImage = i->AddComponent<Image>();
      iconImage->SetSprite(circle);
      RectTransform* ir = RectOf(i);
      ir->anchoredPosition = {0, 0};
      ir->SetLocalScale({1, 1, 1});
      ir->sizeDelta = {120, 120};
      existing = g;
    }
    infill = existing->GetComponent<Image>();
    if (GameObject* i = existing->FindChild("Icon")) icon = i->GetComponent<Image>();
  };
  icons(sensitiveModeButton.Get(), sensitiveButtonImg, sensitiveButtonInfill);
  icons(powerModeButton.Get(), powerButtonImg, powerButtonInfill);
}

void ETB_ModeSelect::Layout() {
  // Needs the references from FindParts and a panelMode that is already set. What a branch does
  // not mention stays as the scene has it, as with the content panel of a portrait settings page.
  GamesShellSeam& shell = GamesShell();
  const bool portrait = shell.isPortrait();
  const bool firstRun = panelMode == DisplayMode::FIRSTRUN;
  if (RectTransform* r = RectOf(subheaderRich ? subheaderRich->gameObject() : nullptr))
    r->anchoredPosition = portrait ? platform::ui::Vector2{0, 330} : platform::ui::Vector2{0, 380};

  if (Image* bg = mainBG.Get()) {
    // The half-transparent backdrop and the panel image belong to the popup; inside the settings
    // both are switched off.
    bg->SetEnabled(firstRun);
    if (firstRun) bg->color = UiColor(0, 0, 0, 0.5f);
  }
  if (Image* bg = contentPanelBG.Get()) bg->SetEnabled(firstRun);

  if (TextLabel* caption = bottomCaptionRich.Get()) {
    Show(caption->gameObject(), true);
    if (firstRun) {
      caption->SetText(L("_Pulsar_FirstRunPopup_BottomCaption"));
    } else {
      caption->fontSize = 30;
      caption->enableAutoSizing = false;
      if (portrait) {
        RectTransform* r = RectOf(caption->gameObject());
        // Anchors come before offsets, because offsets are measured from the anchors. The caption
        // then spans its parent less 80 on each side: a parent 1000 wide leaves 840.
        r->anchorMin = {0, 0};
        r->anchorMax = {1, 0};
        r->pivot = {0.5f, 0.5f};
        r->SetOffsetMin({80, r->OffsetMin().y});
        r->SetOffsetMax({-80, r->OffsetMax().y});
        r->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 200);
        r->anchoredPosition = {0, 200};
        caption->alignment = platform::ui::TextAlignment::Center;
      } else {
        for (TextLabel* c : {iconCaption_S.Get(), iconCaption_P.Get()})
          if (RectTransform* r = RectOf(c ? c->gameObject() : nullptr))
            r->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 100);
      }
    }
  }

  if (Button* confirm = confirmButton.Get()) {
    Show(confirm->gameObject(), firstRun);
    if (firstRun)
      if (TextLabel* label = confirm->gameObject()->GetComponentInChildren<TextLabel>(true))
        label->SetText(L("_CONFIRMBUTTON"));
  }

  if (TextLabel* header = headerTextRich.Get()) {
    RectTransform* r = RectOf(header->gameObject());
    if (firstRun) {
      Show(header->gameObject(), true);
      r->anchorMin = {0, 1};
      r->anchorMax = {1, 1};
      r->SetOffsetMin({40, r->OffsetMin().y});
      r->SetOffsetMax({-40, r->OffsetMax().y});
      r->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 200);
      header->SetText(L("_Settings_Pulsar_ModeSelect_Intro"));
    } else {
      if (!portrait) Show(header->gameObject(), false);
      if (GrownUp()) {
        // Anchors and pivot share one point at the top centre, so sizeDelta is the real size. A
        // content panel 840 wide gives a header of 760, whose top edge lies 120 below that of its
        // parent.
        r->anchorMin = r->anchorMax = r->pivot = {0.5f, 1};
        const float width = contentPanel ? contentPanel->Size().x - 80 : r->Size().x;
        r->sizeDelta = {width, 200};
        r->anchoredPosition = {0, -120};
      }
    }
  }

  if (RectTransform* area = toggleArea.Get()) {
    Show(area->gameObject(), !firstRun);
    if (!firstRun && !portrait) {
      area->anchorMin = area->anchorMax = {0.5f, 0};
      area->anchoredPosition = {0, 150};
    }
  }

  if (RectTransform* content = contentPanel.Get()) {
    if (firstRun) {
      // Landscape draws the popup at a scale of 0.7, so 840 by 1300 takes up 588 by 910.
      content->sizeDelta = portrait ? platform::ui::Vector2{840, 1400} : platform::ui::Vector2{840, 1300};
      const float s = portrait ? 1.0f : 0.7f;
      content->SetLocalScale({s, s, 1});
    } else if (!portrait) {
      content->anchorMin = {0, 0};
      content->anchorMax = {1, 1};
      content->SetOffsetMin({0, 0});
      content->SetOffsetMax({0, 0});
    }
  }
}

void ETB_ModeSelect::TakeBrushMode() {
  if (Ondavi::OVInput* input = Input()) selectedMode = IndexOf(input->GetMotorMode(1), selectedMode);
}

// Unlike TakeBrushMode, this first checks for a ready electric brush; without one the selection
// and the buttons are left untouched.
void ETB_ModeSelect::ReadBrushMode() {
  if (PlayerOneState() != ConnectionState::Ready || !PlayerOneElectric()) return;
  TakeBrushMode();
  SetModeButtons();
}

// Does its work once. initialised is set last, and Update does nothing until then. After that, a
// new viewMode gets in only through ShowModeSelect.
void ETB_ModeSelect::Setup(DisplayMode viewMode) {
  if (initialised) return;
  panelMode = viewMode;
  FindParts();
  Layout();
  ReadBrushMode();
  initialised = true;
}

void ETB_ModeSelect::ShowModeSelect(DisplayMode viewMode) {
  GamesShellSeam& shell = GamesShell();
  // 1.
  if (initialised) {
    panelMode = viewMode;
    ReadBrushMode();
  } else {
    Setup(viewMode);
  }
  // 2.
  auto set = [](const Ref<TextLabel>& label, const std::string& text) {
    if (TextLabel* l = label.Get()) l->SetText(text);
  };
  set(headerTextRich, L("_Settings_Pulsar_ModeSelect_Intro"));
  set(subheaderRich, L("_Settings_Pulsar_ModeSelect_SelectHeader"));
  set(iconLabel_S, L("_Settings_Pulsar_ModeSelect_IconLabel_Sensitive"));
  set(iconLabel_P, L("_Settings_Pulsar_ModeSelect_IconLabel_Power"));
  set(iconCaption_S, L("_Settings_Pulsar_ModeSelect_IconCaption_Sensitive"));
  set(iconCaption_P, L("_Settings_Pulsar_ModeSelect_IconCaption_Power"));
  if (panelMode == DisplayMode::FIRSTRUN) set(bottomCaptionRich, L("_Pulsar_FirstRunPopup_BottomCaption"));
  // 3.
  if (GrownUp()) {
    // This block has to follow the common texts, because it replaces the intro and the power
    // button's label and caption with its own wording.
    if (Image* i = sensitiveButtonImg.Get()) i->SetSprite(std::string_view(sensitiveModeOn));
    if (Image* i = powerButtonImg.Get()) i->SetSprite(std::string_view(powerModeOn));
    const UiColor main = shell.themeMainColour();
    for (Image* i : {sensitiveButtonImg.Get(), powerButtonImg.Get()})
      if (i) i->color = main;
    const UiColor text = shell.themeTextColour();
    for (TextLabel* t : {headerTextRich.Get(), subheaderRich.Get(), iconLabel_S.Get(), iconLabel_P.Get(),
                         iconCaption_S.Get(), iconCaption_P.Get(), bottomCaptionRich.Get()})
      if (t) t->color = text;
    set(headerTextRich, L("_Settings_Orbit_ModeSelect_Intro"));
    set(iconLabel_P, L("_Settings_Orbit_ModeSelect_IconLabel_Clean"));
    set(iconCaption_P, L("_Settings_Orbit_ModeSelect_IconCaption_Clean"));
    ShowPart(toggleArea, false);
  }
  // 4.
  const ConnectionState state = PlayerOneState();
  // Relies on the order of the ConnectionState values. Below Ready, the details line is hidden and
  // the last stored device and firmware are kept.
  if (state < ConnectionState::Ready) {
    ShowPart(bottomCaptionRich, false);
    return;
  }
  // 5.
  Ondavi::OVInput* input = Input();
  const std::string serial = input ? input->GetSerial(1) : std::string();
  std::optional<Ondavi::DeviceInfo> info = input ? input->GetDeviceInfo(1) : std::nullopt;
  const std::string firmware = info ? info->FirmwareRevisionText() : std::string("0.0.0");
  GamesAccounts().SetLastOndaviDevice(serial);
  GamesAccounts().SetLastOndaviFirmware(firmware);
  // 6. The serial and version come from the brush: shown as typed, never read as tags.
  const std::string bold = "<font=\"" + shell.mainFont() + "\" material=\"" + shell.fontMaterial_Bold() + "\">";
  // A state ordered after Ready also gets this far, and then a dash is shown in place of the
  // serial.
  const std::string id = state == ConnectionState::Ready ? SettingsMenu::LiteralText(serial) : " - ";
  set(bottomCaptionRich, bold + L("_Settings_Pulsar_ModeSelect_OndaviDetails_ID") + ": " + "</font>" + id + "\n" +
                             bold + "Ondavi Hardware Version" + ": " + "</font>" +
                             SettingsMenu::LiteralText(firmware));
}

// ---- selection ----

void ETB_ModeSelect::ButtonAction_SelectMode(int mode) {
  // In the settings a tap is sent at once, and Update redraws the buttons from the mode the brush
  // reports. In the first run the tap only marks a choice, which is sent later by
  // ConfirmSelection.
  selectedMode = mode;
  if (panelMode == DisplayMode::SETTINGSMENU)
    ConfirmSelection();
  else
    SetModeButtons();
}

// The selected button cannot be pressed, only the other one: 0 enables power, 1 enables sensitive
// and -1 disables both. Update calls this on each frame in the settings, so a repeated call has to
// give the same picture.
void ETB_ModeSelect::SetModeButtons() {
  // 1.
  SetClickable(sensitiveModeButton.Get(), selectedMode == 1);
  SetClickable(powerModeButton.Get(), selectedMode == 0);
  // 2.
  if (GrownUp()) {
    const UiColor green = LightGreen();
    for (Button* b : {sensitiveModeButton.Get(), powerModeButton.Get()})
      if (b)
        if (Image* own = b->gameObject()->GetComponent<Image>()) own->color = green;
    const UiColor main = GamesShell().themeMainColour();
    const UiColor dark = Ui(GlobalUIController::ThemeColours::darkBG());
    // A selected infill is made clear, so the green of the button's own image fills the disc
    // behind a dark icon. The other infill gets the theme colour, which leaves a green rim and a
    // green icon.
    auto draw = [&](Image* infill, Image* icon, bool selected) {
      if (infill) infill->color = selected ? UiColor(0, 0, 0, 0) : main;
      if (icon) icon->color = selected ? dark : green;
    };
    draw(sensitiveButtonInfill.Get(), sensitiveButtonImg.Get(), selectedMode == 0);
    draw(powerButtonInfill.Get(), powerButtonImg.Get(), selectedMode == 1);
    return;
  }
  // 3.
  if (Image* i = sensitiveButtonImg.Get()) i->SetSprite(std::string_view(selectedMode == 0 ? sensitiveModeOn : sensitiveModeOff));
  if (Image* i = powerButtonImg.Get()) i->SetSprite(std::string_view(selectedMode == 1 ? powerModeOn : powerModeOff));
  // 4.
  if (panelMode != DisplayMode::SETTINGSMENU) return;
  if (messageToggle) messageToggle->SetActive(true);
  if (TextLabel* instruction = toggleInstructionText.Get()) {
    Show(instruction->gameObject(), true);
    // The label's present text is used, so the sentence names the mode in the same words as the
    // button. A selectedMode of -1 counts as power here.
    TextLabel* modeLabel = selectedMode != 0 ? iconLabel_P.Get() : iconLabel_S.Get();
    instruction->SetText(platform::text::Replace(L("_Settings_Pulsar_Calibration_DisableFeedback"),
                                                    "%#BRUSHMODE#%", modeLabel ? modeLabel->GetText() : ""));
  }
  // On means here that the messages are shown, whereas the switch on the calibration page reads On
  // while they are hidden.
  StartToggle(!GamesAccounts().hideFeedbackMessages(), true);
}

void ETB_ModeSelect::ConfirmSelection() {
  // selectedMode is a button index and not a mode value, so it goes through ModeOf before it
  // reaches the shell.
  GamesShell().SetPulsarMode(static_cast<int>(GlobalUIController::Settings::PulsarOptions::ModeOf(selectedMode)));
  if (panelMode == DisplayMode::FIRSTRUN) Exit();
}

// Hides popupRoot when one is set and the panel's own object otherwise. In the settings it does
// nothing, since the panel is part of a page there.
void ETB_ModeSelect::Exit() {
  if (panelMode != DisplayMode::FIRSTRUN) return;
  GameObject* panel = popupRoot ? popupRoot.Get() : gameObject();
  panel->SetActive(false);
}

// ---- per frame ----

void ETB_ModeSelect::Update() {
  if (!initialised) return;
  const bool grownUp = GrownUp();
  if (PlayerOneState() == ConnectionState::Ready) {
    if (grownUp) {
      const UiColor green = LightGreen();
      for (Button* b : {sensitiveModeButton.Get(), powerModeButton.Get()})
        if (b)
          if (Image* own = b->gameObject()->GetComponent<Image>()) own->color = green;
    } else {
      const UiColor blue = GamesShell().signalBlue();
      for (Image* i : {sensitiveButtonImg.Get(), powerButtonImg.Get()})
        if (i) i->color = blue;
    }
    if (panelMode == DisplayMode::SETTINGSMENU) {
      if (PlayerOneElectric()) {
        // In the settings the brush decides: a mode changed elsewhere shows up here, and a tapped
        // mode that the brush does not report yet is replaced by the one it does report.
        TakeBrushMode();
        SetModeButtons();
      }
    } else if (selectedMode == -1) {
      // A ready brush with nothing chosen gets the sensitive mode marked. Nothing is sent, because
      // ButtonAction_SelectMode sends only in the settings.
      ButtonAction_SelectMode(0);
    }
    return;
  }
  const UiColor grey = GamesShell().ondaviLightGrey();
  if (grownUp) {
    for (Button* b : {sensitiveModeButton.Get(), powerModeButton.Get()})
      if (b)
        if (Image* own = b->gameObject()->GetComponent<Image>()) own->color = grey;
    const UiColor main = GamesShell().themeMainColour();
    for (Image* i : {sensitiveButtonInfill.Get(), powerButtonInfill.Get()})
      if (i) i->color = main;
  }
  for (Image* i : {sensitiveButtonImg.Get(), powerButtonImg.Get()})
    if (i) i->color = grey;
  SetClickable(sensitiveModeButton.Get(), false);
  SetClickable(powerModeButton.Get(), false);
  // Forgets the choice, so the next ready brush starts afresh: the first run marks its default
  // again, and the settings take what the brush reports.
  selectedMode = -1;
}

// ---- feedback switch ----

void ETB_ModeSelect::TogglePowerModeMessages() {
  GamesAccountSeam& accounts = GamesAccounts();
  accounts.SetHideFeedbackMessages(!accounts.hideFeedbackMessages());
  const bool shown = !accounts.hideFeedbackMessages();
  StartToggle(shown, false);
  if (!shown) return;
  // Showing the messages again also sends a pressure threshold to the brush, the default for the
  // selected mode; every index but 0 gets the power value.
  const float force = selectedMode == 0 ? Ondavi::OVSettings::Defaults::PressureThresholdForceSensitive
                                        : Ondavi::OVSettings::Defaults::PressureThresholdForcePower;
  if (Ondavi::OVInput* input = Input()) input->SetOnlinePressureThresholdForce(force, 1);
}

void ETB_ModeSelect::StartToggle(bool turnOn, bool instant) {
  // An instant change, or one on a page not shown yet, needs no frames.
  if (instant || !gameObject()->ActiveInHierarchy())
    ToggleEndState(turnOn);
  else
    StartCoroutine(AnimateToggle(turnOn, false));
}

// Sets each position outright without reading the old one, so it may run at any point, even in the
// middle of a slide. At a width of 100, On puts the knob at 30 and the text at -25; Off swaps the
// signs.
void ETB_ModeSelect::ToggleEndState(bool turnOn) {
  const float width = messageToggleRect ? messageToggleRect->Size().x : 0.0f;
  if (RectTransform* k = messageToggleButton.Get()) k->anchoredPosition.x = (turnOn ? 0.3f : -0.3f) * width;
  if (TextLabel* label = messageToggleLabel.Get()) {
    label->color = {1, 1, 1, 1};
    label->SetText(platform::text::ToUpper(L(turnOn ? "_GenericText_On" : "_GenericText_Off")));
    if (RectTransform* r = RectOf(label->gameObject())) r->anchoredPosition.x = (turnOn ? -0.25f : 0.25f) * width;
  }
  if (Image* bg = messageToggleBG.Get()) {
    if (!turnOn)
      bg->color = GamesShell().ondaviLightGrey();
    else
      bg->color = GrownUp() ? Ui(GlobalUIController::ThemeColours::selectedItemColour()) : GamesShell().signalBlue();
  }
}

// The last step usually passes kLength and is then not drawn by Place, so ToggleEndState is needed
// to set the exact end position, text and colours.
Coroutine ETB_ModeSelect::AnimateToggle(bool turnOn, bool instant) {
  const FeedbackToggleSlide slide(messageToggleRect ? messageToggleRect->Size().x : 0.0f, turnOn);
  if (RectTransform* knob = messageToggleButton.Get()) knob->anchoredPosition.x = slide.startX;
  for (float t = 0; !instant && t < FeedbackToggleSlide::kLength;) {
    slide.Place(messageToggleButton.Get(), messageToggleLabel.Get(), t);
    platform::engine::NextFrame frame;
    co_await frame;
    t += platform::engine::Time::DeltaTime();
  }
  ToggleEndState(turnOn);
}

// ---- the shell's seam ----

namespace {
ETB_ModeSelect::DisplayMode Mode(IModeSelectSeam::DisplayMode m) {
  return m == IModeSelectSeam::DisplayMode::SETTINGSMENU ? ETB_ModeSelect::DisplayMode::SETTINGSMENU
                                                        : ETB_ModeSelect::DisplayMode::FIRSTRUN;
}
}  // namespace

// Repeated calls for one host give back the same component, so the host does not get a second
// panel. The result is what Setup and ShowModeSelect take as their panel.
platform::engine::Component* ModeSelectSeam::Attach(platform::engine::GameObject& host) {
  if (auto* existing = host.GetComponent<ETB_ModeSelect>()) return existing;
  return host.AddComponent<ETB_ModeSelect>();
}

// A component of another type is passed over without an error, because the cast then gives null.
void ModeSelectSeam::Setup(platform::engine::Component& panel, DisplayMode viewMode) {
  if (auto* p = dynamic_cast<ETB_ModeSelect*>(&panel)) p->Setup(Mode(viewMode));
}

void ModeSelectSeam::ShowModeSelect(platform::engine::Component& panel, DisplayMode viewMode) {
  if (auto* p = dynamic_cast<ETB_ModeSelect*>(&panel)) p->ShowModeSelect(Mode(viewMode));
}

}  // namespace app
