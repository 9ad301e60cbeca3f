#include "app/shell/global_ui_controller.h"

#include <charconv>

#include "app/shell/brush_input.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/global_sound_manager.h"
#include "app/shell/region_loader.h"
#include "app/shell/seam_games.h"
#include "app/shell/text_ui_helper.h"
#include "app/shell/tool_tip_system.h"
#include "app/shell/ui_animator.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_settings.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/date_time.h"
#include "platform/ui/ui_factory.h"

namespace app {

using Ondavi::OVDebug;
using platform::engine::GameObject;
using platform::ui::Image;
using platform::ui::RectTransform;
using platform::ui::TextLabel;
using A = AppStartHook::AppType;

namespace {

bool GrownUp() { return AppStartHook::currentApp() == A::GROWNUPAPP; }

platform::ui::Color Ui(Color c) { return {c.r, c.g, c.b, c.a}; }

std::string Shared(const std::string& key) { return OVCommonLocalizationDataFile::GetLocalization(key); }

void SetLabel(const platform::engine::ObjectRef<TextLabel>& label, const std::string& text) {
  if (TextLabel* l = label.Get()) l->SetText(text);
}

bool FontChangingLanguage(ELanguage l) {
  return l == ELanguage::ru || l == ELanguage::ja || l == ELanguage::uk;
}

}  // namespace

GlobalUIController::~GlobalUIController() {
  if (instance == this) instance = nullptr;
}

void GlobalUIController::Awake() {
  if (!instance) instance = this;
  const std::pair<UIAnchor, Vector2> points[] = {
      {UIAnchor::TopLeft, {0, 1}},    {UIAnchor::TopCenter, {0.5f, 1}},    {UIAnchor::TopRight, {1, 1}},
      {UIAnchor::MidLeft, {0, 0.5f}}, {UIAnchor::MidCenter, {0.5f, 0.5f}}, {UIAnchor::MidRight, {1, 0.5f}},
      {UIAnchor::BottomLeft, {0, 0}}, {UIAnchor::BottomCenter, {0.5f, 0}}, {UIAnchor::BottomRight, {1, 0}}};
  for (auto& [anchor, point] : points) UIAnchors[anchor] = point;
  // The text alert's exit comes back here.
  RegisterMessage("HideErrorMessage", [this](const platform::engine::Value&) { HideErrorMessage(); });
  RegisterPopupMessages();
}

GlobalUIController* GlobalUIController::Live() { return instance; }

platform::ui::Vector2 GlobalUIController::UIAnchorRef::Get(UIAnchor anchor) {
  if (instance) {
    auto it = instance->UIAnchors.find(anchor);
    if (it != instance->UIAnchors.end()) return it->second;
  }
  return {0.5f, 0.5f};
}

// ---- set-up ----

void GlobalUIController::InitialiseGlobalUILayer() {
  ++setupCount;
  const A app = AppStartHook::currentApp();
  auto* scaler = GetComponent<platform::ui::CanvasScaler>();
  if (scaler)
    scaler->referenceResolution =
        app == A::CAROUSEL ? RegionLoader::landscapeRefSize : RegionLoader::portraitRefSize;
  instance = this;
  animationHelper = gameObject()->AddComponent<UIAnimator>();

  // The after-game recommendation window sits below the layer, prepared once and hidden.
  if (!recommendationWindow) recommendationWindow = Games().recommendation->Create(*gameObject());
  Games().recommendation->Setup();
  if (GameObject* window = recommendationWindow.Get()) window->SetActive(false);

  isLoading = false;
  if (GameObject* layer = loadingLayer()) {
    layer->SetActive(false);
    loadingLayerBG = layer->GetComponent<Image>();
  }

  if (app == A::CAROUSEL && scaler) {
    scaler->matchWidthOrHeight = 0;
    if (AppStartHook::deviceAspect() == AppStartHook::AspectType::SUPERWIDE) {
      const float w = static_cast<float>(platform::engine::Screen::Width());
      const float h = static_cast<float>(platform::engine::Screen::Height());
      superWideLandscapeCanvasRes = {h > 0 ? w / h * 1080.0f : 1920.0f, 1080};
      scaler->referenceResolution = superWideLandscapeCanvasRes;
    }
  }

  if (TextLabel* header = ageGateHeaderTMP.Get())
    if (GameObject* parent = header->gameObject()->Parent()) ageGateWindow = RectTransform::Of(parent);

  if (app == A::ONDAVIAPP) {
    if (ToolTipSystem* old = tooltipUI.Get()) platform::engine::DestroyImmediate(old->gameObject());
    tooltipUI.Reset();
    if (toolTipLayerTemplate)
      if (GameObject* tour = platform::ui::Instantiate(toolTipLayerTemplate, gameObject()->Parent()))
        tooltipUI = tour->GetComponentInChildren<ToolTipSystem>(true);
  }

  if (!genericAlert) SetupGenericPopup();

  globalSound = gameObject()->GetComponentInChildren<GlobalSoundManager>(true);
  if (!globalSound) globalSound = gameObject()->Root()->GetComponentInChildren<GlobalSoundManager>(true);
  OVDebug::LogWarning("Initialise Sound Manager...");

  if (app == A::GROWNUPAPP) {
    Pulsar_FirstRunPopup = platform::ui::Templates::Load(ModeSelectPanelPath);
    for (TextLabel* text : gameObject()->GetComponentsInChildren<TextLabel>(true)) UpdateFont(text);
  }

  if (globalSound) globalSound->CustomAwake();
}

void GlobalUIController::SetupGenericPopup() {
  GameObject* popup =
      genericPopupTemplate ? platform::ui::Instantiate(genericPopupTemplate, gameObject()) : nullptr;
  GenericPopupController* alert =
      popup ? popup->GetComponentInChildren<GenericPopupController>(true) : nullptr;
  if (!alert) {
    // Without a template the shared look is built in place, so that no alert is lost.
    alert = BuildGenericPopup(gameObject());
    popup = alert->gameObject();
  }
  if (RectTransform* rt = RectTransform::Of(popup)) rt->anchoredPosition = {0, 0};
  genericAlert = alert;
  if (platform::ui::Button* b = alert->confirmButton.Get())
    genericAlert_ConfirmLabel = b->GetComponentInChildren<TextLabel>(true);
  if (platform::ui::Button* b = alert->cancelButton.Get())
    genericAlert_CancelLabel = b->GetComponentInChildren<TextLabel>(true);

  if (GrownUp()) {
    if (RectTransform* panel = alert->panelRect.Get()) {
      panel->sizeDelta = {700, 700};
      if (auto* image = panel->GetComponent<Image>()) {
        image->SetSprite(platform::ui::SpritePtr());
        image->color = Ui(ThemeColours::brightBlue());
      }
    }
    const platform::ui::Color darkBlue = Ui(CorporateColors::RebrandColours::darkBlue);
    RectTransform* confirmRT = nullptr;
    if (platform::ui::Button* b = alert->confirmButton.Get()) {
      if (auto* image = b->GetComponent<Image>()) {
        image->SetSprite(roundedSquare_50r);
        image->type = Image::Type::Sliced;
        image->color = darkBlue;
      }
      confirmRT = RectTransform::Of(b);
      confirmRT->sizeDelta = {260, 100};
      confirmRT->anchoredPosition.x = 160;
    }
    if (platform::ui::Button* b = alert->cancelButton.Get()) {
      if (auto* image = b->GetComponent<Image>()) {
        image->SetSprite(roundedSquare_50r);
        image->type = Image::Type::Sliced;
      }
      RectTransform* rt = RectTransform::Of(b);
      if (confirmRT) rt->sizeDelta = confirmRT->sizeDelta;
      rt->anchoredPosition.x = -160;
    }
    if (TextLabel* label = genericAlert_CancelLabel.Get()) label->color = darkBlue;
  }
  alert->SetTextAreaToParent(100, -1, 0, 0);
  popup->SetActive(false);
}

// ---- per frame ----

void GlobalUIController::Update() {
  GameObject* layer = loadingLayer();
  if (isLoading) {
    if (allowLoadingLayer) {
      if (layer && !layer->ActiveSelf()) {
        layer->SetActive(true);
        if (LoadingRingAnimation* ring = loading.Get()) ring->TriggerAnimation();
      }
    } else if (layer && layer->ActiveSelf()) {
      layer->SetActive(false);
    }
    return;
  }
  if (layer && layer->ActiveSelf()) layer->SetActive(false);
  // Keep the screen awake during a game; the screens that end a game restore the time-out.
  const BrushInput& input = ShellBrushInput();
  if (input.InGameplay && input.InGameplay() &&
      platform::engine::Screen::SleepTimeout() != platform::engine::Screen::kNeverSleep)
    platform::engine::Screen::SetSleepTimeout(platform::engine::Screen::kNeverSleep);
}

// ---- loading layer ----

void GlobalUIController::ShowLoadingLayer(bool blockTouch) {
  OVDebug::LogWarning("==================== Show Loading Layer ========================");
  isLoading = true;
  if (Image* bg = loadingLayerBG.Get()) bg->raycastTarget = blockTouch;
}

void GlobalUIController::HideLoadingLayer() {
  OVDebug::LogWarning("==================== Hide Loading Layer ========================");
  isLoading = false;
}

GameObject* GlobalUIController::loadingLayer() {
  LoadingRingAnimation* ring = loadingRing();
  return ring ? ring->gameObject()->Parent() : nullptr;
}

LoadingRingAnimation* GlobalUIController::loadingRing() {
  return instance ? instance->loading.Get() : nullptr;
}

// ---- shared alert ----

void GlobalUIController::EnsureAlert() {
  if (!genericAlert) SetupGenericPopup();
}

void GlobalUIController::ShowAndFill(const std::string& text, const std::string& header) {
  EnsureAlert();
  GenericPopupController* alert = genericAlert.Get();
  alert->gameObject()->SetActive(true);
  alert->ClearPopupAction();
  alert->customConfirm = false;
  if (!header.empty())
    alert->SetPopup(header, text, true);
  else
    alert->SetPopup(text, true);
}

void GlobalUIController::ShowErrorMessage(GameObject* responseObject, const std::string& responseFunction,
                                          const std::string& errorText, const std::string& errorHeader) {
  GlobalUIController* layer = Live();
  if (!layer) return;
  layer->ShowAndFill(errorText, errorHeader);
  GenericPopupController* alert = layer->genericAlert.Get();
  // Armed without buttons: only the exit control answers.
  alert->SetPopupAction(responseObject, responseFunction);
  alert->SetTextAreaToParent(100, -1, 0, 0);
}

void GlobalUIController::ShowTextAlert(const std::string& alertText) {
  if (GlobalUIController* layer = Live())
    ShowErrorMessage(layer->gameObject(), "HideErrorMessage", alertText, "");
}

void GlobalUIController::ShowConfirmationMessage(GameObject* responseObject,
                                                 const std::string& responseFunction,
                                                 const std::string& errorText, const std::string& errorHeader,
                                                 const std::string& confirmLabel,
                                                 const std::string& cancelLabel) {
  GlobalUIController* layer = Live();
  if (!layer) return;
  layer->ShowAndFill(errorText, errorHeader);
  GenericPopupController* alert = layer->genericAlert.Get();
  alert->SetPopupDualAction(responseObject, responseFunction, true);
  SetLabel(layer->genericAlert_ConfirmLabel,
           confirmLabel.empty() ? Shared("_GenericText_Confirm") : confirmLabel);
  SetLabel(layer->genericAlert_CancelLabel,
           cancelLabel.empty() ? Shared("_GenericText_Cancel") : cancelLabel);
  alert->SetTextAreaToParent(200, 300, 0, 50);
}

void GlobalUIController::HideErrorMessage() {
  if (GenericPopupController* alert = genericAlert.Get()) alert->gameObject()->SetActive(false);
}

void GlobalUIController::ForceHideAlertPopup() {
  ++alertHiddenCount;
  if (GlobalUIController* layer = Live()) layer->HideErrorMessage();
}

void GlobalUIController::ShowInternetConnectionError() { ShowTextAlert(Shared("_ICR")); }

void GlobalUIController::ShowInternetConnectionError(GameObject* rObject, const std::string& rFunction) {
  ShowErrorMessage(rObject, rFunction, Shared("_ICR"), "");
}

std::string GlobalUIController::ServerFailedText(const std::string& errorCode) {
  return Shared("_ServerResponse_Error_Generic") + "\n" + errorCode + "\n\n" +
         platform::ui::DateTime::Now().ToString("dd/MM/yyyy HH:mm:ss");
}

void GlobalUIController::ShowServerFailedResponseError(const std::string& errorCode) {
  ShowTextAlert(ServerFailedText(errorCode));
}

void GlobalUIController::ShowServerFailedResponseError(GameObject* rObject, const std::string& rFunction,
                                                       const std::string& errorCode) {
  ShowErrorMessage(rObject, rFunction, ServerFailedText(errorCode), "");
}

// ---- icon popup ----

void GlobalUIController::SetIconPopup(const std::string& header, const std::string& content,
                                      SpritePtr iconSprite, bool showButton) {
  if (!iconCustomPopup) {
    GameObject* popup =
        iconPopupTemplate ? platform::ui::Instantiate(iconPopupTemplate, gameObject()) : nullptr;
    GenericPopupController* c = popup ? popup->GetComponentInChildren<GenericPopupController>(true) : nullptr;
    if (!c) {
      c = BuildGenericPopup(gameObject());
      popup = c->gameObject();
      if (RectTransform* panel = c->panelRect.Get())
        platform::ui::CreateImage("Icon", panel->gameObject(), {200, 200});
    }
    if (RectTransform* rt = RectTransform::Of(popup)) rt->anchoredPosition = {0, 0};
    iconCustomPopup = c;
  }
  GenericPopupController* popup = iconCustomPopup.Get();
  RectTransform* panel = popup->panelRect.Get();
  if (Image* image = panel ? panel->GetComponent<Image>() : nullptr) {
    if (GrownUp()) {
      image->SetSprite(SpritePtr());
      image->color = Ui(ThemeColours::brightBlue());
    } else {
      image->SetSprite(border_10w_40r);
      image->color = platform::ui::Color::white();
    }
  }
  popup->gameObject()->SetActive(true);
  if (!iconCustomPopup_Icon && panel)
    if (GameObject* icon = panel->gameObject()->FindChild("Icon"))
      iconCustomPopup_Icon = icon->GetComponent<Image>();
  if (!iconCustomPopup_ConfirmLabel)
    if (platform::ui::Button* b = popup->confirmButton.Get())
      iconCustomPopup_ConfirmLabel = b->GetComponentInChildren<TextLabel>(true);

  popup->ClearPopupAction();
  popup->SetPopup(header, content, true);
  if (Image* icon = iconCustomPopup_Icon.Get()) icon->SetSprite(iconSprite);
  if (TextLabel* body = popup->Body()) {
    RectTransform* rt = RectTransform::Of(body);
    rt->anchoredPosition = {0, -430};
    rt->sizeDelta.y = 200;
  }
  if (platform::ui::Button* b = popup->confirmButton.Get()) {
    b->gameObject()->SetActive(showButton);
    if (showButton) {
      if (TextLabel* label = iconCustomPopup_ConfirmLabel.Get()) label->color = platform::ui::Color::white();
    } else if (panel) {
      panel->sizeDelta.y = 700;
    }
  }
  const platform::ui::Color darkBlue = Ui(CorporateColors::RebrandColours::darkBlue);
  if (TextLabel* body = popup->Body()) body->color = darkBlue;
  if (TextLabel* head = popup->Header()) head->color = darkBlue;
}

// ---- fonts ----

std::string GlobalUIController::mainFont() {
  if (!instance) return {};
  return GrownUp() ? instance->monserratFontAsset : instance->gothamRoundedFontAsset;
}

std::string GlobalUIController::fontMaterial_Bold() {
  if (!instance) return {};
  return GrownUp() ? instance->monserratMaterial_Bold : instance->gothamRoundedMaterial_Bold;
}

std::string GlobalUIController::fontMaterial_Light() {
  if (!instance) return {};
  return GrownUp() ? instance->monserratMaterial_Light : instance->gothamRoundedMaterial_Light;
}

std::string GlobalUIController::fontMaterial_Outline() {
  if (!instance) return {};
  return GrownUp() ? instance->monserratMaterial_Outline : instance->gothamRoundedMaterial_BlackOutline;
}

void GlobalUIController::UpdateFont(TextLabel* textTarget) {
  GlobalUIController* layer = instance;
  if (!textTarget || !layer) return;
  const std::string material =
      textTarget->material.empty() ? DefaultMaterialOf(textTarget->Font()) : textTarget->material;
  if (GrownUp()) {
    if (material == DefaultMaterialOf(layer->gothamRoundedFontAsset)) {
      textTarget->SetFont(layer->monserratFontAsset);
      textTarget->material = DefaultMaterialOf(layer->monserratFontAsset);
    } else if (material == layer->gothamRoundedMaterial_Bold ||
               material == layer->gothamRoundedMaterial_BlueOutline ||
               material == layer->gothamRoundedMaterial_BlackOutline) {
      textTarget->SetFont(layer->monserratFontAsset);
      textTarget->material = layer->monserratMaterial_Bold;
    } else if (material == layer->gothamRoundedMaterial_Light) {
      textTarget->SetFont(layer->monserratFontAsset);
      textTarget->material = layer->monserratMaterial_Light;
    }
  } else {
    textTarget->SetFont(layer->gothamRoundedFontAsset);
    if (material == layer->monserratMaterial_Bold)
      textTarget->material = layer->gothamRoundedMaterial_Bold;
    else if (material == layer->monserratMaterial_Light)
      textTarget->material = layer->gothamRoundedMaterial_Light;
  }
  textTarget->ForceMeshUpdate();
}

// ---- other operations ----

IRecommendationSystemSeam* GlobalUIController::recommendation() { return Games().recommendation.get(); }

GlobalUIController::SpritePtr GlobalUIController::IconOf(const std::vector<SpritePtr>& icons,
                                                         bool available) {
  const std::size_t i = available ? 0 : 1;
  return i < icons.size() ? icons[i] : SpritePtr();
}

GlobalUIController::SpritePtr GlobalUIController::GetAppSprite(AppStartHook::AppType appTarget,
                                                               bool available) {
  GlobalUIController* layer = instance;
  if (!layer) return {};
  switch (appTarget) {
    case A::VELLORA:
      return IconOf(layer->velloraIcon, available);
    case A::LANTERN:
      return IconOf(layer->lanternIcon, available);
    case A::HARBOR:
      return IconOf(layer->harborIcon, available);
    case A::MOSAIC:
      return IconOf(layer->mosaicIcon, available);
    case A::CAROUSEL:
      return IconOf(layer->carouselIcon, available);
    case A::ONDAVIAPP:
      return IconOf(layer->ondaviAppIcon, available);
    case A::GROWNUPAPP:
      break;
  }
  return layer->roundedSquare_32r;
}

void GlobalUIController::ChangeLanguage(ELanguage targetLanguage) {
  LocalizationLanguage* language = OVCommonLocalizationDataFile::mainLanguage();
  if (!language) return;
  const ELanguage old = language->Language();
  if (old == targetLanguage) return;
  language->SwitchLanguage(targetLanguage);
  if (FontChangingLanguage(old) || FontChangingLanguage(targetLanguage)) {
    ++fontRefreshCount;
    TextUIHelper::ChangeFont(targetLanguage);
  }
}

bool GlobalUIController::ProductionBuild() {
  // OVDebug takes its copy of the production switch only at its first line, so both are read.
  return Ondavi::OVSettings::IsProductionBuild && OVDebug::ovSettingsProductionBuild;
}

GameObject* GlobalUIController::ShowDebugMenu() {
  if (ProductionBuild() || !instance) return nullptr;
  auto* t = platform::ui::Transform::Of(instance->gameObject());
  return platform::ui::Instantiate(DebugMenuPath, t->Position(), platform::ui::Quaternion::identity(),
                                   instance->gameObject());
}

void GlobalUIController::AddDropShadow(Image* targetBase, bool add) {
  if (!targetBase) return;
  GameObject* shadow = targetBase->gameObject()->FindChild("Drop Shadow");
  if (!add) {
    if (shadow) shadow->SetActive(false);
    return;
  }
  if (shadow) {
    shadow->SetActive(true);
    return;
  }
  shadow = platform::ui::CreateUIObject("Drop Shadow", targetBase->gameObject());
  auto* image = shadow->AddComponent<Image>();
  image->SetSprite(roundedSquareDropShadow_64r);
  image->type = Image::Type::Sliced;
  RectTransform* rt = RectTransform::Of(shadow);
  rt->SetLocalScale({1, 1, 1});
  rt->pivot = {0.5f, 0.5f};
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 1};
  rt->SetOffsetMin({-15, -15});
  rt->SetOffsetMax({15, 15});
  shadow->SetAsFirstSibling();
}

// ---- the parental age gate ----

void GlobalUIController::GenericAgeRequest() { ShowAgeGate(); }

void GlobalUIController::ShowAgeGate() {
  if (GameObject* gate = ageGate.Get()) gate->SetActive(true);
  if (RectTransform* window = ageGateWindow.Get()) window->anchoredPosition = {0, 0};
  SetLabel(ageGatePlaceholderTMP, Shared("_ParentsMenu_Year"));
  SetLabel(ageGateHeaderTMP, Shared("_BundlePage_AgeGate_Header"));
  SetLabel(ageGateText1TMP, Shared("_ParentsMenu_AgeGate_Desctription"));
  SetLabel(ageGateText2TMP, Shared("_ParentsMenu_AgeGate_Subtext"));
  // The confirm button's label in the current language too (the scene object starts with "OK").
  if (RectTransform* window = ageGateWindow.Get())
    if (GameObject* confirm = window->gameObject()->FindChild("ConfirmButton"))
      if (auto* label = confirm->GetComponentInChildren<TextLabel>(true))
        label->SetText(Shared("_GenericText_Confirm"));
  if (platform::ui::InputField* field = yearCheckFieldTMP.Get()) field->SetText("");
}

void GlobalUIController::UpdateYearField() {
  platform::ui::InputField* field = yearCheckFieldTMP.Get();
  if (!field) return;
  std::string digits;
  for (char c : field->GetText())
    if (c >= '0' && c <= '9' && digits.size() < 4) digits.push_back(c);
  if (digits != field->GetText()) field->SetText(digits);
}

bool GlobalUIController::ValidYear(std::int64_t year, int currentYear) {
  // Compared against bounds made from the current year only, so no year can overflow.
  const std::int64_t y = currentYear;
  return year <= y - 18 && year >= y - 150;
}

bool GlobalUIController::ValidYear(std::int64_t year) {
  return ValidYear(year, platform::ui::DateTime::Now().Year());
}

void GlobalUIController::CheckAge() {
  int year = 9999;
  if (platform::ui::InputField* field = yearCheckFieldTMP.Get()) {
    const std::string& text = field->GetText();
    int parsed = 0;
    if (text.size() == 4) {
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
      if (ec == std::errc() && end == text.data() + text.size()) year = parsed;
    }
  }
  userYear = year;
  if (ValidYear(year)) {
    if (GameObject* gate = ageGate.Get()) gate->SetActive(false);
    AgeAccepted();
    return;
  }
  GameObject* gate = ageGate.Get();
  if (GameObject* window = gate ? gate->FindChild("AgeGate") : nullptr)
    UIAnimator::Shake(RectTransform::Of(window), {1, 0}, 0.5f, 10, 25);
  StartCoroutine(HideAgeGateLater());
  AgeRejected();
}

platform::engine::Coroutine GlobalUIController::HideAgeGateLater() {
  platform::engine::WaitForSeconds wait(kAgeGateHideDelay);
  co_await wait;
  if (GameObject* gate = ageGate.Get()) gate->SetActive(false);
}

void GlobalUIController::AgeAccepted() {
  // Taken out first: a callback may register the next request while this one runs.
  AgeMultiDelegate plain;
  plain.swap(myAgeMultiDelegate);
  for (auto& callback : plain)
    if (callback) callback();
  AgeMultiDelegateBool withCheck;
  withCheck.swap(myAgeMultiDelegateBool);
  for (auto& callback : withCheck)
    if (callback) callback(false);
}

void GlobalUIController::AgeRejected() {
  myAgeMultiDelegate.clear();
  myAgeMultiDelegateBool.clear();
}

void GlobalUIController::AgeGateForceClose() {
  if (GameObject* gate = ageGate.Get()) gate->SetActive(false);
}

void GlobalUIController::ResetForTesting() {
  currentTheme = UITheme::None;
  uiThemeChanged.clear();
  ThemeColours::brightBlueSource = ThemeColours::lightGreySource = ThemeColours::darkAccentSource =
      ThemeColours::darkBGSource = ThemeColours::noirAccentSource = ThemeColours::noirBGSource =
          ThemeColours::darkFormAccentSource = Color::Clear();
  instance = nullptr;
  animationHelper.Reset();
  tooltipUI.Reset();
  loadingLayerBG.Reset();
  allowLoadingLayer = true;
  isLoading = false;
  setupCount = 0;
  alertHiddenCount = 0;
  rateAppRequests = 0;
  fontRefreshCount = 0;
}

}  // namespace app
