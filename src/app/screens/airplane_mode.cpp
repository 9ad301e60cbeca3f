/*
 * Keeps an icon in step with player 1's device and leads the user through confirming and sending
 * the airplane command. The icon's sprite name doubles as the state: Refresh sets it from the
 * connection and the feature, the confirmation opens only from airPlane_On, and a sent command
 * leaves airplane_Off. Confirming checks the device again before it sends. Scene objects are
 * reached through references that may be empty, and an empty one is skipped.
 */
#include "app/screens/airplane_mode.h"

#include "app/games/games_shell_seam.h"
#include "device/core/ov_core.h"
#include "device/sensing/ov_input.h"

namespace app {

using Ondavi::ConnectionState;
using UiColor = platform::ui::Color;

namespace {

Ondavi::OVInput* Input() { return Ondavi::OVCore::Input.Get(); }

const UiColor kGrey(0.5f, 0.5f, 0.5f, 1);

void Show(const platform::engine::ObjectRef<platform::engine::GameObject>& g, bool on) {
  if (platform::engine::GameObject* o = g.Get()) o->SetActive(on);
}

void SetText(const platform::engine::ObjectRef<platform::ui::TextLabel>& label, const std::string& key) {
  if (platform::ui::TextLabel* l = label.Get()) l->SetText(GamesShell().GetLocalization(key, -1));
}

}  // namespace

bool AirplaneMode::Capable() const {
  Ondavi::OVInput* input = Input();
  return input && input->GetConnectionState(1) == ConnectionState::Ready &&
         input->AreFeaturesAvailable(Ondavi::DeviceFeatures::AirplaneMode, 1);
}

void AirplaneMode::OnEnable() { Refresh(); }

void AirplaneMode::Refresh() {
  platform::ui::Image* icon = button_airplaneMode.Get();
  if (!icon) return;
  Ondavi::OVInput* input = Input();
  const ConnectionState state = input ? input->GetConnectionState(1) : ConnectionState::None;
  const bool feature = input && input->AreFeaturesAvailable(Ondavi::DeviceFeatures::AirplaneMode, 1);
  // What is shown now decides how the device state counts. An available icon falls back as soon as
  // the device is below Ready or lacks the feature. Any other icon changes only at Ready, so after
  // a sent command airplane_Off stays while the device is disconnected, and turns into airPlane_On
  // once it is Ready with the feature again.
  if (icon->SpriteName() == airPlane_On) {
    if (state < ConnectionState::Ready || !feature)
      icon->SetSprite(std::string_view(airplane_unavailable));
    else
      icon->color = UiColor::white();
    return;
  }
  if (state != ConnectionState::Ready) return;
  if (feature) {
    icon->SetSprite(std::string_view(airPlane_On));
    icon->color = UiColor::white();
  } else {
    icon->SetSprite(std::string_view(airplane_unavailable));
  }
}

void AirplaneMode::Button_AirPlaneModePopup() {
  platform::ui::Image* icon = button_airplaneMode.Get();
  if (!icon || icon->SpriteName() != airPlane_On || icon->color == kGrey) return;
  Show(airplaneModePopup, true);
  SetText(text1, "_AIRPLANEMODE1");
  SetText(text2, "_AIRPLANEMODE2");
}

void AirplaneMode::Button_AirplaneModeConfirm() {
  Show(airplaneModePopup, false);
  // The brush may have gone since the confirmation opened: then nothing is sent and nothing
  // claims it was.
  if (!Capable()) {
    if (platform::ui::Image* icon = button_airplaneMode.Get()) icon->SetSprite(std::string_view(airplane_unavailable));
    return;
  }
  // Input() needs no null check here, since Capable() has just returned true, which it does only
  // with an input present.
  Input()->ActivateAirplaneMode(1);
  if (platform::ui::Image* icon = button_airplaneMode.Get()) icon->SetSprite(std::string_view(airplane_Off));
  Show(airPlaneModeOnPopup, true);
  SetText(text3, "_AIRPLANEMODE3");
  SetText(text4, "_AIRPLANEMODE4");
}

void AirplaneMode::Button_AirplanModeBack() { Show(airplaneModePopup, false); }

void AirplaneMode::Button_AirplaneModeOnBack() { Show(airPlaneModeOnPopup, false); }

}  // namespace app
