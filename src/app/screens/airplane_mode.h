#pragma once
// The airplane-mode control: an icon button that, after a confirmation, puts player 1's brush
// into its travel mode (silent until it is put on its charger). The icon tells whether the
// command is available (airPlane_On), was sent (airplane_Off) or is not available
// (airplane_unavailable); it is refreshed when the control is enabled. The texts come from
// the edition's own table. Template "AirplaneModeControl". Main thread only.

#include <string>

#include "platform/engine/object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"

namespace app {

class AirplaneMode : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using GameObject = platform::engine::GameObject;
  using TextLabel = platform::ui::TextLabel;

  static inline const std::string TemplatePath = "AirplaneModeControl";

  // ---- scene fields ----
  Ref<platform::ui::Image> button_airplaneMode;
  std::string airPlane_On, airplane_Off, airplane_unavailable;
  Ref<GameObject> airplaneModePopup;
  Ref<TextLabel> text1, text2;
  Ref<GameObject> airPlaneModeOnPopup;
  Ref<TextLabel> text3, text4;

  // Opens the confirmation when the icon shows an available command in its own colour.
  void Button_AirPlaneModePopup();
  // Sends the travel-mode command, when player 1's brush is still ready and capable.
  void Button_AirplaneModeConfirm();
  void Button_AirplanModeBack();
  void Button_AirplaneModeOnBack();

 protected:
  void OnEnable() override;

 private:
  void Refresh();
  bool Capable() const;
};

// Registers the control's template with placeholder art.
void RegisterAirplaneModeTemplate();

}  // namespace app
