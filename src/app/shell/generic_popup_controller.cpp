/*
 * Fills, arms and answers a reusable popup, and builds its shared look in code. A caller first
 * sets the texts, which hides the buttons and resets the type to DISMISS, and then picks an
 * action, which stores the receiver and method and shows the buttons it needs; the reverse order
 * would hide them again. Confirm and cancel both go through Answer, while Exit has its own path
 * that depends on the popup type. Sizing relies on the panel and body rectangles that Initialise
 * looks up.
 */
#include "app/shell/generic_popup_controller.h"

#include "app/shell/localization.h"
#include "app/shell/text_ui_helper.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"

namespace app {

using platform::engine::GameObject;
using platform::engine::Value;
using platform::ui::RectTransform;
using platform::ui::TextLabel;

namespace {

// False while there is no language holder yet, so popups made during start-up keep their normal
// text size.
bool JapaneseNow() {
  LocalizationLanguage* language = OVCommonLocalizationDataFile::mainLanguage();
  return language && language->Language() == ELanguage::ja;
}

// Accepts null, so callers can pass scene fields that a particular popup leaves empty.
void Show(platform::engine::Component* c, bool on) {
  if (c) c->gameObject()->SetActive(on);
}

}  // namespace

void GenericPopupController::Initialise() {
  Show(confirmButton.Get(), false);
  Show(cancelButton.Get(), false);
  if (platform::ui::Button* b = confirmButton.Get())
    confirmButtonLabel = b->GetComponentInChildren<TextLabel>(true);
  if (platform::ui::Button* b = cancelButton.Get())
    cancelButtonLabel = b->GetComponentInChildren<TextLabel>(true);
  if (TextLabel* body = Body()) {
    textAreaRect = RectTransform::Of(body);
    // The panel is simply the body's direct parent; a body nested deeper would be sized against
    // the wrong rectangle. Without a parent, the sizing calls that use the panel do nothing.
    GameObject* parent = body->gameObject()->Parent();
    panelRect = parent ? RectTransform::Of(parent) : nullptr;
  }
  if (innerTextTMP) {
    headerTextBox = headerTextTMP;
    innerTextBox = innerTextTMP;
  }
  if (centreTextOnInitialisation)
    if (RectTransform* rt = textAreaRect.Get()) rt->anchoredPosition = {0, -60};
  popupType = Type::DISMISS;
  allowSelfExit = true;
}

TextLabel* GenericPopupController::Body() const {
  if (TextLabel* t = innerTextTMP.Get()) return t;
  return innerText.Get();
}

TextLabel* GenericPopupController::Header() const {
  if (TextLabel* t = headerTextTMP.Get()) return t;
  return headerText.Get();
}

void GenericPopupController::SetTextAreaSize(Vector2 textSize) {
  if (TextLabel* body = Body())
    if (RectTransform* rt = RectTransform::Of(body)) rt->sizeDelta = textSize;
}

// In the built 800 x 700 panel, less (200, 100) gives a body of 600 x 600.
void GenericPopupController::SizeBodyToPanel(Vector2 less) {
  RectTransform* panel = panelRect.Get();
  if (!panel) return;
  SetTextAreaSize(panel->Size() - less);
}

void GenericPopupController::SetTextAreaToParent(float xPadding, float yPadding, float xOffset,
                                                 float yOffset) {
  // The plain header when there is one, else the rich header.
  if (headerText)
    Show(headerText.Get(), false);
  else
    Show(headerTextTMP.Get(), false);
  // With only an xPadding of 100, the built 800 x 700 panel gives a body of 700 x 600.
  if (yPadding == -1) yPadding = xPadding;
  if (RectTransform* rt = textAreaRect.Get()) {
    // With anchors and pivot all at the centre, the offsets are measured from the middle of the
    // panel to the middle of the body.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
    rt->anchoredPosition = {xOffset, yOffset};
  }
  SizeBodyToPanel({xPadding, yPadding});
}

void GenericPopupController::SetHeader(const std::string& headerIn) {
  if (TextLabel* header = Header()) {
    // An earlier text-only SetPopup may have hidden the header, so it is shown again before use.
    header->gameObject()->SetActive(true);
    header->SetText(headerIn);
  }
}

void GenericPopupController::ApplyJapaneseSize() {
  // Only a popup with the plain body alone is enlarged; a rich body keeps its own size settings.
  if (innerTextTMP || !innerText || !JapaneseNow()) return;
  TextUIHelper::SetTextSize(*innerText.Get(), TextUIHelper::TextSize::XLARGE);
}

void GenericPopupController::SetContentText(const std::string& textIn) {
  if (textIn.empty()) return;
  if (TextLabel* body = Body()) body->SetText(textIn);
  ApplyJapaneseSize();
}

void GenericPopupController::StartPopup(bool resetText) {
  ApplyJapaneseSize();
  // The confirm button stands for the whole set: without it the cancel button is not touched
  // either, and resetText has no effect.
  if (!confirmButton) return;  // a popup without buttons keeps its body size
  Show(confirmButton.Get(), false);
  Show(cancelButton.Get(), false);
  if (resetText) SizeBodyToPanel({200, 100});
}

// Drops the receiver and both method names, but leaves the texts and the visible buttons as they
// are.
void GenericPopupController::ClearPopupAction() {
  popupReturn = nullptr;
  returnFunction.clear();
  exitFunction.clear();
  customExit = false;
  allowSelfExit = true;
  popupType = Type::DISMISS;
}

void GenericPopupController::SetPopup(const std::string& textIn, bool resetTextArea) {
  if (headerText)
    Show(headerText.Get(), false);
  else
    Show(headerTextTMP.Get(), false);
  if (TextLabel* body = Body()) body->SetText(textIn);
  allowSelfExit = true;
  popupType = Type::DISMISS;
  StartPopup(resetTextArea);
}

void GenericPopupController::SetPopup(const std::string& header, const std::string& textIn,
                                      bool resetTextArea) {
  SetHeader(header);
  if (TextLabel* body = Body()) body->SetText(textIn);
  allowSelfExit = true;
  popupType = Type::DISMISS;
  StartPopup(resetTextArea);
}

// Confirm and exit reach the same method, but confirm passes a value and exit passes none, so the
// receiver can tell them apart. No button is shown here; a popup armed only this way is answered
// through the exit control.
void GenericPopupController::SetPopupAction(GameObject* receiverObject, const std::string& receiverFunction) {
  popupReturn = receiverObject;
  returnFunction = receiverFunction;
  exitFunction = receiverFunction;
  customExit = true;
  popupType = Type::SINGLEACTION;
}

void GenericPopupController::SetSingleButtonPopupAction(GameObject* receiverObject,
                                                        const std::string& receiverFunction) {
  SetPopupAction(receiverObject, receiverFunction);
  Show(confirmButton.Get(), true);
}

void GenericPopupController::SetConfirmButtonAction(GameObject* receiverObject,
                                                    const std::string& receiverFunction) {
  SetSingleButtonPopupAction(receiverObject, receiverFunction);
  // Undoes the exit message that the call above armed. The type stays SINGLEACTION, which Exit
  // lets through, so the exit control closes the popup silently.
  customExit = false;
  allowSelfExit = true;
}

void GenericPopupController::SetPopupDualAction(GameObject* receiverObject,
                                                const std::string& receiverFunction, bool setTextAreaSize) {
  popupReturn = receiverObject;
  returnFunction = receiverFunction;
  exitFunction = receiverFunction;
  Show(confirmButton.Get(), true);
  Show(cancelButton.Get(), true);
  // Room is kept for the button row. In the built popup the panel is 800 x 700 and the confirm
  // button 110 high, so the body becomes 600 wide and 700 - (55 + 120) = 525 high.
  if (setTextAreaSize && Body()) {
    if (RectTransform* panel = panelRect.Get()) {
      float confirmHeight = 0;
      if (platform::ui::Button* b = confirmButton.Get())
        if (RectTransform* rt = RectTransform::Of(b)) confirmHeight = rt->Size().y;
      const Vector2 size = panel->Size();
      SetTextAreaSize({size.x - 200, size.y - (confirmHeight * 0.5f + 100 + 20)});
    }
  }
  customExit = false;
  popupType = Type::DOUBLEACTION;
}

void GenericPopupController::SetPopupDualActionCustom(Value returnVal, GameObject* receiverObject,
                                                      const std::string& receiverFunction) {
  // Runs first because it stores the receiver and shows the buttons; the lines below only swap the
  // value that confirm sends. Cancel still answers 0.
  SetPopupDualAction(receiverObject, receiverFunction, true);
  customReturnValue = std::move(returnVal);
  customConfirm = true;
  popupType = Type::DOUBLEACTION;
}

// Changes the exit message alone: the receiver and the confirm method stay as armed. Call it after
// the action set-up, which overwrites both fields, and not for a DOUBLEACTION popup, whose exit
// control returns before reading them.
void GenericPopupController::ForceCustomExit(const std::string& target) {
  customExit = true;
  exitFunction = target;
}

// The shared path of both buttons. The answer is sent even when allowSelfExit is false and the
// popup therefore stays open; with no receiver or no method name the popup just closes.
void GenericPopupController::Answer(const Value& answer) {
  // Read before closing: the receiver may re-arm the popup from its answer.
  Ref<GameObject> receiver = popupReturn;
  const std::string method = returnFunction;
  ClosePopup();
  if (receiver && !method.empty()) platform::engine::SendMessage(receiver, method, answer);
}

void GenericPopupController::Confirm() { Answer(customConfirm ? customReturnValue : Value(1)); }

void GenericPopupController::Cancel() { Answer(Value(0)); }

void GenericPopupController::Exit() {
  // A two-button question has to be answered with one of its buttons, so the exit control neither
  // closes it nor sends anything.
  if (popupType == Type::DOUBLEACTION) return;
  if (customExit && popupReturn && !exitFunction.empty())
    platform::engine::SendMessage(popupReturn, exitFunction);
  // Here closing follows the message, the reverse of Answer, so allowSelfExit is read only after
  // the exit message has been sent.
  ClosePopup();
}

void GenericPopupController::ClosePopup() {
  // With self-exit off, hiding the popup is left to the caller.
  if (allowSelfExit) gameObject()->SetActive(false);
}

void PopupController::Exit() { gameObject()->SetActive(false); }

// ---- the shared look ----

GenericPopupController* BuildGenericPopup(GameObject* parent) {
  return BuildGenericPopup(parent, [](GameObject* root) { return root->AddComponent<GenericPopupController>(); });
}

GenericPopupController* BuildGenericPopup(
    GameObject* parent, const std::function<GenericPopupController*(GameObject* root)>& attach) {
  using platform::ui::Color;
  platform::ui::Image* backdrop = platform::ui::CreatePanel("GenericPopup", parent, Color(0, 0, 0, 0.6f));
  // The backdrop is the root and the panel its child, so switching this one object shows or hides
  // the whole popup.
  GameObject* root = backdrop->gameObject();
  platform::ui::Image* panel = platform::ui::CreateImage("Panel", root, {800, 700});
  panel->color = Color::white();
  const Color ink(0.016f, 0.153f, 0.318f, 1);  // the brand's dark blue

  TextLabel* header = platform::ui::CreateText("Header", panel->gameObject(), "", {700, 90}, 48);
  header->alignment = platform::ui::TextAlignment::Center;
  header->color = ink;
  header->fontStyle = platform::ui::FontStyle::Bold;
  // A long header (two lines, as some questions are) takes a smaller size instead of running
  // out of its box.
  header->enableAutoSizing = true;
  header->fontSizeMax = 48;
  header->fontSizeMin = 28;
  RectTransform* hrt = RectTransform::Of(header);
  // Anchored to the middle of the panel's top edge, so -80 places the header 80 units below that
  // edge.
  hrt->anchorMin = hrt->anchorMax = {0.5f, 1};
  hrt->anchoredPosition = {0, -80};

  TextLabel* body = platform::ui::CreateText("Body", panel->gameObject(), "", {600, 400}, 36);
  body->alignment = platform::ui::TextAlignment::Center;
  body->color = ink;

  // The labels come from the shared table once it is loaded; the boot scene builds the shared
  // alert before that (and before the language holder exists), so it starts with the English
  // words and its callers set the labels they show.
  auto button = [&](const char* name, const std::string& key, const char* english, float x, Color fill) {
    platform::ui::Button* b = platform::ui::CreateButton(
        name, panel->gameObject(),
        OVCommonLocalizationDataFile::IsLoaded() ? OVCommonLocalizationDataFile::GetLocalization(key, -1)
                                                 : std::string(english),
        {300, 110});
    if (auto* image = b->GetComponent<platform::ui::Image>()) image->color = fill;
    if (auto* label = b->GetComponentInChildren<TextLabel>(true)) {
      label->fontSize = 36;
      label->alignment = platform::ui::TextAlignment::Center;
      label->color = Color::white();
    }
    RectTransform* rt = RectTransform::Of(b);
    // Both buttons hang from the middle of the bottom edge. At x 170 and -170 with a width of 300
    // each, a gap of 40 remains between them.
    rt->anchorMin = rt->anchorMax = {0.5f, 0};
    rt->anchoredPosition = {x, 100};
    return b;
  };
  platform::ui::Button* confirm =
      button("ConfirmButton", "_GenericText_Confirm", "Confirm", 170, Color(0, 0.737f, 0.894f, 1));
  platform::ui::Button* cancel =
      button("CancelButton", "_GenericText_Cancel", "Cancel", -170, Color(0.678f, 0.686f, 0.698f, 1));

  platform::ui::Button* exit = platform::ui::CreateButton("ExitButton", panel->gameObject(), "X", {80, 80});
  if (auto* image = exit->GetComponent<platform::ui::Image>()) image->color = Color(0.9f, 0.9f, 0.9f, 1);
  if (auto* label = exit->GetComponentInChildren<TextLabel>(true)) {
    label->fontSize = 40;
    label->alignment = platform::ui::TextAlignment::Center;
    label->color = ink;
  }
  RectTransform* ert = RectTransform::Of(exit);
  ert->anchorMin = ert->anchorMax = {1, 1};
  ert->anchoredPosition = {-50, -50};

  // The component goes on the root, because ClosePopup hides the object that carries it.
  GenericPopupController* popup = attach(root);
  popup->headerTextTMP = header;
  popup->innerTextTMP = body;
  popup->confirmButton = confirm;
  popup->cancelButton = cancel;
  // Has to follow the four assignments above: it hides the buttons and finds the labels, the panel
  // and the body rectangle through them.
  popup->Initialise();
  // The listeners hold a checked reference instead of the raw pointer, so a click after the popup
  // component is gone does nothing.
  platform::engine::ObjectRef<GenericPopupController> ref(popup);
  confirm->onClick.AddListener([ref] {
    if (auto* p = ref.Get()) p->Confirm();
  });
  cancel->onClick.AddListener([ref] {
    if (auto* p = ref.Get()) p->Cancel();
  });
  exit->onClick.AddListener([ref] {
    if (auto* p = ref.Get()) p->Exit();
  });
  // Done last, so a caller receives a fully wired popup that is still hidden and must be activated
  // to be seen.
  root->SetActive(false);
  return popup;
}

void RegisterGenericPopupTemplate() {
  // Makes repeated calls harmless: the first registration under this path stays in place.
  if (platform::ui::Templates::Exists(GenericPopupTemplatePath)) return;
  platform::ui::Templates::Register(
      GenericPopupTemplatePath, [](GameObject* parent) { return BuildGenericPopup(parent)->gameObject(); });
}

}  // namespace app
