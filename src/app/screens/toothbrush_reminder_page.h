#pragma once
// The brush-head reminder page inside the settings menu: how many days and brushing sessions
// remain until the account's reminder date (a head lasts 60 days, or 120 sessions at two a
// day), a gauge and a head picture that wears as the date comes closer, and the actions that
// set the next date: the head was just replaced (today + 60 days), or a day chosen by hand.
// The page is the object template "UI_Resources/ToothbrushReminderPage"; the menu creates it
// in the family and grown-up apps. Main thread only.

#include <string>

#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/date_time.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace app {

class SettingsMenu;

class ToothbrushReminderPage : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using Image = platform::ui::Image;
  using TextLabel = platform::ui::TextLabel;
  using DateTime = platform::ui::DateTime;

  static inline const std::string TemplatePath = "UI_Resources/ToothbrushReminderPage";
  static constexpr int HeadDays = 60;
  static constexpr int HeadSessions = 120;

  // ---- scene fields ----
  Ref<TextLabel> subheaderText, dayCount, sessionCount, tipText, infoText, infoHeader;
  Ref<platform::ui::Button> manualSetButton, autoSetButton;
  Ref<Image> mainPanelBG, countdownGaugeBG, countdownGaugeFill, brushHeadMain, brushHeadGaugeOverlay,
      brushFadeOverlay, infoIcon, dayIcon, sessionsIcon;
  std::string brushHead_Kids, brushHeadWorn_Kids, infoSprite_Kids, resetPopupIcon, resetPopupIconKids;

  // ---- found by the page ----
  Ref<TextLabel> manualSetButtonLabel, autoSetButtonLabel;
  Ref<SettingsMenu> settingsMain;

  // ---- state ----
  DateTime tempReminderDate;
  bool setupComplete = false;
  // What the last redraw showed.
  int days = 0;
  bool overdue = false;

  // Colours and layout, once.
  void Setup();
  // Redraws the countdown from the account's reminder date.
  void ShowToothbrushReminderPage();
  // The head was replaced: the next date is today + 60 days.
  void ButtonAction_AutoSetNextDate();
  // The settings menu's manual-date popup.
  void ButtonAction_ShowSetManualPopup();
  // Asks the menu's host for a date ("TriggerDateSelect").
  void ButtonAction_ChooseDate();
  // A picked date (anything else is ignored) is kept until confirmed.
  void ReturnSelectedReminderDate(const platform::engine::Value& returnValue);
  // 1 stores the kept date.
  void ManualReminderResult(const platform::engine::Value& result);

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;

 private:
  void FindParts();
};

// Registers the page's template with placeholder art.
void RegisterToothbrushReminderPageTemplate();

}  // namespace app
