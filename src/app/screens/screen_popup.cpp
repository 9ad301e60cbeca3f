/*
 * Shows one reusable alert and passes the user's answer on by message. SetPopup comes first, since
 * it resets the type and receiver; SetPopupAction or SetPopupDualAction then turns the plain alert
 * into one that answers. The controls read the type to decide whether to send something or only
 * hide.
 */
#include "app/screens/screen_popup.h"

namespace app {

using platform::engine::GameObject;

void ScreenPopup::SetPopup(const std::string& textIn, bool resetTextArea) {
  type = Type::DISMISS;
  receiver_.Reset();
  function_.clear();
  if (auto* label = contentText.Get()) label->SetText(textIn);
  if (resetTextArea) FitTextArea();
  if (auto* b = confirmButton.Get()) b->gameObject()->SetActive(false);
  if (auto* b = cancelButton.Get()) b->gameObject()->SetActive(false);
  gameObject()->SetActive(true);
}

// Changes only what exit does. It does not show the popup, which SetPopup has to do beforehand.
void ScreenPopup::SetPopupAction(GameObject* receiverObject, const std::string& receiverFunction) {
  type = Type::SINGLEACTION;
  receiver_ = receiverObject;
  function_ = receiverFunction;
}

void ScreenPopup::SetPopupDualAction(GameObject* receiverObject, const std::string& receiverFunction,
                                     bool setTextAreaSize) {
  type = Type::DOUBLEACTION;
  receiver_ = receiverObject;
  function_ = receiverFunction;
  if (auto* b = confirmButton.Get()) b->gameObject()->SetActive(true);
  if (auto* b = cancelButton.Get()) b->gameObject()->SetActive(true);
  if (setTextAreaSize) FitTextArea();
  gameObject()->SetActive(true);
}

void ScreenPopup::Hide() { gameObject()->SetActive(false); }

bool ScreenPopup::Shown() const { return gameObject()->ActiveInHierarchy(); }

std::string ScreenPopup::Text() const {
  auto* label = contentText.Get();
  return label ? label->GetText() : std::string();
}

void ScreenPopup::Confirm() {
  if (type != Type::DOUBLEACTION) return Hide();
  // Receiver and name are copied and the popup hidden before the message goes out, so a receiver
  // that sets up a new alert in its handler neither changes this answer nor has its alert hidden.
  auto target = receiver_;
  std::string fn = function_;
  Hide();
  platform::engine::SendMessage(target, fn, 1);
}

void ScreenPopup::Cancel() {
  if (type != Type::DOUBLEACTION) return Hide();
  auto target = receiver_;
  std::string fn = function_;
  Hide();
  platform::engine::SendMessage(target, fn, 0);
}

void ScreenPopup::Exit() {
  if (type == Type::DOUBLEACTION) return;
  auto target = receiver_;
  std::string fn = function_;
  Hide();
  if (type == Type::SINGLEACTION) platform::engine::SendMessage(target, fn);
}

void ScreenPopup::FitTextArea() {
  auto* label = contentText.Get();
  auto* panel = panelRect.Get();
  if (!label || !panel) return;
  auto* rect = platform::ui::RectTransform::Of(label);
  // Leaves a margin inside the panel: 800 by 600 gives a text area of 720 by 400.
  rect->sizeDelta = {panel->sizeDelta.x - 80, panel->sizeDelta.y - 200};
}

}  // namespace app
