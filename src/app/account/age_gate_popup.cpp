/*
 * Asks for a birth year and answers the shared popup by whether that year is an adult's. Reset
 * empties the field and fills the texts, the confirm button runs AgeCheck, and that ends either in
 * Confirm at once or in a shake followed by a delayed Cancel. Update copies the field's focus into
 * a shared atomic flag, which the callback registered in Start hands to the device layer.
 * BuildAgeGatePopup makes the rich-text form of the popup, whose question and explanation stay
 * blank until Reset runs.
 */
#include "app/account/age_gate_popup.h"

#include <charconv>
#include <optional>
#include <string>

#include "app/shell/colors.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/text_ui_helper.h"
#include "app/shell/ui_animator.h"
#include "device/core/ov_core.h"
#include "device/sensing/ov_input.h"
#include "platform/text/text.h"
#include "platform/ui/date_time.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::ui::TextLabel;

platform::ui::Color LightGrey() {
  const Color c = CorporateColors::ondaviLightGrey;
  return {c.r, c.g, c.b, c.a};
}

std::string L(const std::string& key) { return OVCommonLocalizationDataFile::GetLocalization(key); }

// The year as a whole number: digits with an optional sign, blanks around allowed; nothing
// for any other text or a number beyond 64 bits.
std::optional<std::int64_t> ReadWholeNumber(const std::string& text) {
  // `digits` is only a view into this string, so the trimmed copy has to live until the parsing is
  // done.
  const std::string trimmed = platform::text::Trim(text);
  std::string_view digits = trimmed;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t value = 0;
  // from_chars accepts a leading minus but no plus, so the text is rebuilt with the minus alone:
  // "+1990" is parsed as "1990" and "-5" as "-5". A second sign, as in "--5", has already been
  // refused by the digit loop.
  const std::string signedText = (negative ? "-" : "") + std::string(digits);
  auto [end, ec] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
  if (ec != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
  return value;
}

// The button's first text of the kind wanted (rich or plain), else its first text.
TextLabel* ButtonLabel(platform::ui::Button* button, bool rich) {
  if (!button) return nullptr;
  std::vector<TextLabel*> labels = button->gameObject()->GetComponentsInChildren<TextLabel>(true);
  for (TextLabel* label : labels)
    if (label->richText == rich) return label;
  return labels.empty() ? nullptr : labels.front();
}

}  // namespace

platform::ui::InputField* AgeGateCheck::YearField() const {
  if (auto* rich = yearFieldTMP.Get()) return rich;
  return yearField.Get();
}

void AgeGateCheck::Start() {
  platform::ui::InputField* field = YearField();
  Ondavi::OVInput* input = Ondavi::OVCore::Input.Get();
  if (!field || !input) return;
  // The callback takes its own share of the flag instead of `this`, so it touches no UI object
  // from another thread and stays valid even if it outlives the popup.
  auto focused = yearFocused_;
  Ondavi::OVInputFieldRef ref;
  ref.field = platform::engine::ObjectRef<platform::engine::Component>(field);
  ref.isFocused = [focused] { return focused->load(); };
  if (yearFieldTMP) {
    Ondavi::OVRichTextInputField rich;
    // Fills only the base part that both kinds share; the wrapper's type tells RegisterInputField
    // whether the field is rich or plain.
    static_cast<Ondavi::OVInputFieldRef&>(rich) = ref;
    input->RegisterInputField(rich);
  } else {
    Ondavi::OVTextInputField plain;
    static_cast<Ondavi::OVInputFieldRef&>(plain) = ref;
    input->RegisterInputField(plain);
  }
}

// Focus is read here on the main thread and published for the callback from Start; a missing field
// counts as not focused.
void AgeGateCheck::Update() {
  platform::ui::InputField* field = YearField();
  yearFocused_->store(field && field->IsFocused());
}

void AgeGateCheck::Reset() {
  if (platform::ui::InputField* field = YearField()) field->SetText("");
  SetHeader(L("_BundlePage_AgeGate_Header"));
  TextLabel* label = nullptr;
  // One rich text is enough to choose this branch. The plain texts are then left alone, and the
  // confirm label is looked up as rich first.
  if (primaryTextTMP || secondaryTextTMP) {
    if (TextLabel* info = secondaryTextTMP.Get()) info->color = LightGrey();
    if (TextLabel* question = primaryTextTMP.Get()) question->SetText(L("_BundlePage_AgeGate_YearCheck"));
    if (TextLabel* info = secondaryTextTMP.Get()) info->SetText(L("_BundlePage_AgeGate_Info"));
    label = ButtonLabel(confirmButton.Get(), true);
  } else {
    if (TextLabel* question = primaryText.Get()) {
      TextUIHelper::SetTextSize(*question, TextUIHelper::TextSize::LARGE);
      question->SetText(L("_BundlePage_AgeGate_YearCheck"));
    }
    if (TextLabel* info = secondaryText.Get()) {
      TextUIHelper::SetTextSize(*info, TextUIHelper::TextSize::SMALL);
      info->color = LightGrey();
      info->SetText(L("_BundlePage_AgeGate_Info"));
    }
    label = ButtonLabel(confirmButton.Get(), false);
  }
  if (label) label->SetText(L("_CONFIRMBUTTON"));
  if (platform::ui::InputField* rich = yearFieldTMP.Get())
    if (auto* placeholder = dynamic_cast<TextLabel*>(rich->Placeholder()))
      placeholder->SetText(L("_BundlePage_AgeGate_Placeholder"));
}

// With 2024 as the current year the range runs from 1874 to 2006, so the floor of 1000 changes
// nothing. It only matters when the phone's clock stands before 1150: in 1100 the lower bound
// would be 950.
bool AgeGateCheck::ValidYear(std::int64_t year, int currentYear) {
  // The adult range is the global UI layer's own rule; it compares against bounds made from
  // the current year only, so a year near the integer limits cannot wrap round into it.
  return year >= 1000 && GlobalUIController::ValidYear(year, currentYear);
}

bool AgeGateCheck::ValidYear(std::int64_t year) {
  return ValidYear(year, platform::ui::DateTime::Now().Year());
}

void AgeGateCheck::AgeCheck() {
  // An empty field stands for the current year, which means age 0 and is refused like any year
  // that is too recent. Unreadable text leaves `year` without a value and takes the same path.
  std::optional<std::int64_t> year = platform::ui::DateTime::Now().Year();
  if (platform::ui::InputField* field = YearField(); field && !field->GetText().empty())
    year = ReadWholeNumber(field->GetText());
  if (year && ValidYear(*year)) {
    Confirm();
    return;
  }
  ShowFailAnimation();
}

void AgeGateCheck::ShowFailAnimation() {
  // The shake runs in the animation host's own task; the answer waits here meanwhile.
  UIAnimator::Shake(panelRect.Get(), {1, 0}, kShakeDuration, kShakeSpeed, kShakeDistance);
  StartCoroutine(CancelLater());
}

// The 0.6 s wait outlasts the 0.5 s shake, so the panel has come to rest before the popup answers.
platform::engine::Coroutine AgeGateCheck::CancelLater() {
  platform::engine::WaitForSeconds wait(kRefusalDelay);
  co_await wait;
  Cancel();
}

// ---- the ready-made popup ----

AgeGateCheck* BuildAgeGatePopup(GameObject* parent) {
  GenericPopupController* base =
      BuildGenericPopup(parent, [](GameObject* root) { return root->AddComponent<AgeGateCheck>(); });
  // The cast holds because the factory passed above adds an AgeGateCheck as the popup's
  // controller.
  auto* gate = static_cast<AgeGateCheck*>(base);
  GameObject* panel = gate->panelRect ? gate->panelRect->gameObject() : gate->gameObject();
  const platform::ui::Color ink(0.016f, 0.153f, 0.318f, 1);

  TextLabel* question = platform::ui::CreateText("Question", panel, "", {700, 80}, 40);
  question->alignment = platform::ui::TextAlignment::Center;
  question->color = ink;
  platform::ui::RectTransform::Of(question)->anchoredPosition = {0, 150};
  // No colour is set here since Reset paints the explanation light grey; the question keeps its
  // ink, as Reset changes only its text.
  TextLabel* info = platform::ui::CreateText("Explanation", panel, "", {700, 90}, 28);
  info->alignment = platform::ui::TextAlignment::Center;
  platform::ui::RectTransform::Of(info)->anchoredPosition = {0, 60};
  platform::ui::InputField* field = platform::ui::CreateInputField("YearField", panel, "YYYY", {300, 100});
  // These settings only steer the typing; AgeCheck still parses the text itself and does not rely
  // on them.
  field->contentType = platform::ui::InputField::ContentType::IntegerNumber;
  field->characterLimit = 4;
  platform::ui::RectTransform::Of(field)->anchoredPosition = {0, -60};
  if (TextLabel* body = gate->Body()) body->gameObject()->SetActive(false);

  gate->primaryTextTMP = question;
  gate->secondaryTextTMP = info;
  gate->yearFieldTMP = field;
  if (platform::ui::Button* confirm = gate->confirmButton.Get()) {
    platform::engine::ObjectRef<AgeGateCheck> ref(gate);
    // Earlier listeners are dropped so that a press runs AgeCheck alone and cannot answer the
    // popup without the year check.
    confirm->onClick.RemoveAllListeners();
    confirm->onClick.AddListener([ref] {
      if (auto* g = ref.Get()) g->AgeCheck();
    });
  }
  return gate;
}

}  // namespace app
