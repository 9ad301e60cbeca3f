#pragma once
// The connection screen's alert: a shade with a panel holding a text, a confirm and a cancel
// button and an exit control, in the shape of the shell's shared popup: a dismiss popup, a
// single-action popup whose exit sends one message to a receiver, or a two-button popup whose
// buttons answer 1 and 0. Answers go by method name to the receiver object, only while it
// exists and is active. Main thread only.

#include <string>

#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

class ScreenPopup : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  enum class Type { DISMISS = 0, SINGLEACTION = 1, DOUBLEACTION = 2 };

  Ref<platform::ui::RectTransform> panelRect;
  Ref<platform::ui::TextLabel> contentText;
  Ref<platform::ui::Button> confirmButton, cancelButton, exitButton;
  Type type = Type::DISMISS;

  // A dismiss popup with the text (confirm and cancel hidden), shown; resetTextArea fits the
  // text area to the panel.
  void SetPopup(const std::string& textIn, bool resetTextArea);
  // Closing through the exit control sends receiverFunction to receiverObject, then closes.
  void SetPopupAction(platform::engine::GameObject* receiverObject, const std::string& receiverFunction);
  // Confirm answers 1, cancel 0 to receiverFunction on receiverObject, each closing the popup;
  // the exit control does nothing.
  void SetPopupDualAction(platform::engine::GameObject* receiverObject, const std::string& receiverFunction,
                          bool setTextAreaSize);
  void Hide();
  bool Shown() const;
  std::string Text() const;

  // The controls.
  void Confirm();
  void Cancel();
  void Exit();

 private:
  void FitTextArea();
  Ref<platform::engine::GameObject> receiver_;
  std::string function_;
};

}  // namespace app
