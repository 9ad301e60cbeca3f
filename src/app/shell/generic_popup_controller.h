#pragma once
// GenericPopupController: the app's one popup: a panel with an optional header, a body
// text, a confirm and a cancel button and an exit control. A caller fills it, names a
// receiver object and a method name, and gets the answer as that named message once the
// popup has closed: confirm sends the int 1 (or the caller's own value), cancel the int 0,
// the exit control its exit message without an argument. Because the answer comes after the
// popup has closed, the receiver may open the same popup again at once.
//
//   popup->gameObject()->SetActive(true);
//   popup->SetPopup("Delete the profile?", false);
//   popup->SetPopupDualAction(screen->gameObject(), "DeleteAnswer", true);
//   // screen answers "DeleteAnswer" with 1 (confirm) or 0 (cancel)
//
// A popup is reused: each set-up operation re-arms it; ClearPopupAction disarms it. Each
// popup has either the plain or the rich pair of texts (header and body); the rich one is
// preferred where both are set. BuildGenericPopup makes the shared look of it.
// PopupController is the minimal popup whose exit control only hides it. Main thread only.

#include <functional>
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/math.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

class GenericPopupController : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using Vector2 = platform::ui::Vector2;

  enum class Type { DISMISS = 0, SINGLEACTION = 1, DOUBLEACTION = 2, REWARD = 3 };

  // ---- scene fields ----
  Ref<platform::ui::TextLabel> headerText, innerText;        // plain header and body
  Ref<platform::ui::TextLabel> headerTextTMP, innerTextTMP;  // rich header and body
  Ref<platform::ui::Button> confirmButton, cancelButton;
  // Copies of the rich header and body made at creation (read by other screens).
  Ref<platform::ui::TextLabel> headerTextBox, innerTextBox;
  bool centreTextOnInitialisation = true;

  // ---- state ----
  Type popupType = Type::DISMISS;
  bool customExit = false;     // the exit control sends exitFunction
  bool customConfirm = false;  // confirm sends customReturnValue instead of 1
  bool allowSelfExit = true;   // the popup hides itself when answered or exited
  platform::engine::Value customReturnValue;
  Ref<platform::engine::GameObject> popupReturn;
  std::string returnFunction;
  std::string exitFunction;
  Ref<platform::ui::RectTransform> panelRect;     // the body's parent
  Ref<platform::ui::RectTransform> textAreaRect;  // the body's rectangle
  Ref<platform::ui::TextLabel> confirmButtonLabel, cancelButtonLabel;

  // The creation step (run when the component wakes; run it again after filling the scene
  // fields in code): both buttons hidden, their labels, panel and body rectangles found, the
  // body placed at (0, -60) when centring, DISMISS, self-exit allowed.
  void Initialise();

  void SetTextAreaSize(Vector2 textSize);
  // Hides the header, centres the body in the panel at (xOffset, yOffset), sized to the
  // panel less the padding; a yPadding of -1 stands for xPadding.
  void SetTextAreaToParent(float xPadding, float yPadding = -1, float xOffset = 0, float yOffset = 0);
  void SetHeader(const std::string& headerIn);
  // Sets the body when the text is not empty.
  void SetContentText(const std::string& textIn);
  // Hides both buttons (when there is a confirm button) and, with resetText, sizes the body
  // to the panel less (200, 100).
  void StartPopup(bool resetText);
  void ClearPopupAction();
  // Header hidden, body set (also when empty), DISMISS.
  void SetPopup(const std::string& textIn, bool resetTextArea);
  void SetPopup(const std::string& header, const std::string& textIn, bool resetTextArea);
  // Confirm and exit answer: SINGLEACTION with the exit message armed.
  void SetPopupAction(platform::engine::GameObject* receiverObject, const std::string& receiverFunction);
  // The same with the confirm button shown.
  void SetSingleButtonPopupAction(platform::engine::GameObject* receiverObject,
                                  const std::string& receiverFunction);
  // The same, but the exit control only closes.
  void SetConfirmButtonAction(platform::engine::GameObject* receiverObject,
                              const std::string& receiverFunction);
  // Confirm and cancel answer (DOUBLEACTION); the exit control does nothing. With
  // setTextAreaSize the body is sized to (panel width - 200, panel height - (confirm height
  // * 0.5 + 120)).
  void SetPopupDualAction(platform::engine::GameObject* receiverObject, const std::string& receiverFunction,
                          bool setTextAreaSize);
  // SetPopupDualAction with the body sized, and confirm answering `returnVal`.
  void SetPopupDualActionCustom(platform::engine::Value returnVal,
                                platform::engine::GameObject* receiverObject,
                                const std::string& receiverFunction);
  void AllowExit(bool canExit) { allowSelfExit = canExit; }
  void ForceCustomExit(const std::string& target);

  // The buttons and the exit control.
  void Confirm();
  void Cancel();
  void Exit();
  // Hides the popup object when it may hide itself.
  void ClosePopup();

  // The body and header in use (rich preferred).
  platform::ui::TextLabel* Body() const;
  platform::ui::TextLabel* Header() const;

 protected:
  void Awake() override { Initialise(); }

 private:
  void Answer(const platform::engine::Value& answer);
  void ApplyJapaneseSize();
  void SizeBodyToPanel(Vector2 less);
};

// The minimal popup: its exit control hides its object.
class PopupController : public platform::engine::Behaviour {
 public:
  void Exit();
};

// The shared popup's look, under `parent`: a dimmed full-screen backdrop "GenericPopup"
// holding an 800 x 700 "Panel" with a rich header "Header" and body "Body", the buttons
// "ConfirmButton" and "CancelButton" and the exit control "ExitButton" (a cross at the
// panel's top right). Inactive until a caller shows it. Also the template
// "UI_Resources/GenericPopup" (RegisterGenericPopupTemplate).
GenericPopupController* BuildGenericPopup(platform::engine::GameObject* parent);
// The same look carrying the popup component that `attach` adds to the root object (a popup
// derived from the shared one).
GenericPopupController* BuildGenericPopup(
    platform::engine::GameObject* parent,
    const std::function<GenericPopupController*(platform::engine::GameObject* root)>& attach);
inline const std::string GenericPopupTemplatePath = "UI_Resources/GenericPopup";
void RegisterGenericPopupTemplate();

}  // namespace app
