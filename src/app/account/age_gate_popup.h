#pragma once
// AgeGateCheck: the shared popup asking for a birth year, letting through only adults (at
// least 18 and at most 150 years before the phone's current local year). It answers through
// the shared popup: the receiver gets 1 (or the popup's custom value) for a valid year, and 0
// after a refused one, once the panel has shaken and 0.6 s have passed.
//
//   gate->gameObject()->SetActive(true);
//   gate->SetPopupDualAction(screen->gameObject(), "AgeAnswer", false);
//   gate->Reset();
//   // the confirm button runs gate->AgeCheck()
//
// Each pair of scene fields is used by one side: the rich-text field and texts when the rich
// year field is set, else the plain ones. The parental age gate of the global UI layer is a
// separate mechanism; both use its year rule. Main thread only.

#include <atomic>
#include <cstdint>
#include <memory>

#include "app/shell/generic_popup_controller.h"
#include "platform/engine/coroutine.h"
#include "platform/ui/controls.h"

namespace app {

class AgeGateCheck : public GenericPopupController {
 public:
  // The refusal: the panel shakes to the right for 0.5 s (speed 20, 25 units) while the popup
  // waits 0.6 s before it answers 0.
  static constexpr float kShakeDuration = 0.5f;
  static constexpr float kShakeSpeed = 20;
  static constexpr float kShakeDistance = 25;
  static constexpr float kRefusalDelay = 0.6f;

  // ---- scene fields ----
  Ref<platform::ui::InputField> yearFieldTMP, yearField;
  Ref<platform::ui::TextLabel> primaryTextTMP, secondaryTextTMP;
  Ref<platform::ui::TextLabel> primaryText, secondaryText;

  // Clears the year and fills the header, question, explanation, confirm label and placeholder.
  void Reset();
  // The confirm action: the typed year (the current year when the field is empty) confirms
  // the popup when valid, otherwise the refusal runs. A text that is not a whole number is
  // refused.
  void AgeCheck();
  // At least 1000, at least 18 and at most 150 years before the current local year; compared
  // in 64 bits so that no year overflows.
  static bool ValidYear(std::int64_t year);
  static bool ValidYear(std::int64_t year, int currentYear);
  void ShowFailAnimation();

  // The year field in use (rich preferred).
  platform::ui::InputField* YearField() const;

 protected:
  void Start() override;
  void Update() override;

 private:
  platform::engine::Coroutine CancelLater();
  // Read by the device layer from any thread: whether the year field takes typing now.
  std::shared_ptr<std::atomic<bool>> yearFocused_ = std::make_shared<std::atomic<bool>>(false);
};

// The shared popup's look with a year question under `parent`: the rich texts "Question" and
// "Explanation" and the rich year field "YearField" in its panel, the confirm button running
// AgeCheck and the cancel button hidden. Inactive until a caller shows it.
AgeGateCheck* BuildAgeGatePopup(platform::engine::GameObject* parent);

}  // namespace app
