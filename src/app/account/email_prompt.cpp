/*
 * Decides when to ask the player for an email address and keeps the outcome in PlayerPrefs.
 * CustomStart loads or creates the saved state, compares it with the number of games played by all
 * profiles, and then opens the prompt or shuts it down. Two values carry the whole history:
 * EmailState is the game count at the last prompt, or kAddressEntered once an address is accepted,
 * and EmailAddress is a row of one "X" per prompt shown until the address replaces it.
 * BuildEmailPrompt assembles the prompt in code and wires its buttons to the same methods.
 */
#include "app/account/email_prompt.h"

#include <algorithm>

#include "app/account/account_addresses.h"
#include "app/games/game_data.h"
#include "app/shell/game_language.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "platform/text/text.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::engine::PlayerPrefs;

// Without a language object the index is 1, which gives the English texts and the English terms
// page.
int GameLanguageIndex() { return GAMELANGUAGE::instance ? GAMELANGUAGE::instance->LanguageIndex() : 1; }

void Show(GameObject* object, bool show) {
  if (object) object->SetActive(show);
}

}  // namespace

void EmailSystem::ResetPanels() {
  Show(ReturnPanel.Get(), false);
  Show(PopupPanel.Get(), false);
}

// Both keys must exist for the saved state to count; if either is missing, the history starts
// again at 0 games and no prompts, and is saved at once.
void EmailSystem::CustomStart() {
  if (PlayerPrefs::HasKey(DataKeyEmailState) && PlayerPrefs::HasKey(DataKeyEmailAddress))
    LoadData();
  else
    SetData();
  const int totalGames = GAMEDATA::instance ? GAMEDATA::instance->GetTotalGamesForAllProfiles() : 0;
  // Each "X" is one UTF-16 unit, so the length of EmailAddress is the number of prompts shown so
  // far. A prompt shown at 40 games leaves EmailState at 40, and the next is due at 40 +
  // kGamesBetweenPrompts.
  const bool due = EmailState < kAddressEntered &&
                   platform::text::Utf16Length(EmailAddress) < static_cast<std::size_t>(kMaxPrompts) &&
                   totalGames >= EmailState + kGamesBetweenPrompts;
  if (due)
    Setup();
  else
    Shutdown();
}

void EmailSystem::LoadData() {
  EmailState = PlayerPrefs::GetInt(DataKeyEmailState);
  EmailAddress = PlayerPrefs::GetString(DataKeyEmailAddress);
}

void EmailSystem::SetData() {
  EmailState = 0;
  EmailAddress.clear();
  SaveData();
}

void EmailSystem::SaveData() {
  PlayerPrefs::SetInt(DataKeyEmailState, EmailState);
  PlayerPrefs::SetString(DataKeyEmailAddress, EmailAddress);
  PlayerPrefs::Save();
}

// The prompt is counted and saved as it opens, so dismissing it, or quitting while it is open,
// still uses up one of the kMaxPrompts. At 1200 games EmailState is saved as 999, and the row of
// "X" still brings the prompts to an end.
void EmailSystem::Setup() {
  Show(ReturnPanel.Get(), true);
  Show(PopupPanel.Get(), true);
  if (auto* field = InputText.Get()) field->SetText("");
  if (auto* placeholder = Placeholder.Get()) placeholder->SetText(Text_EnterEmail());
  const int totalGames = GAMEDATA::instance ? GAMEDATA::instance->GetTotalGamesForAllProfiles() : 0;
  // Kept below the "address entered" mark: with 1000 games or more the game menu would
  // otherwise take the row of "X" for an address.
  EmailState = std::min(totalGames, kAddressEntered - 1);
  EmailAddress += "X";
  SaveData();
}

// Deactivates the whole object, not just the panels; a prompt that is not due, dismissed or
// answered ends here.
void EmailSystem::Shutdown() { gameObject()->SetActive(false); }

// An accepted address is stored exactly as typed, and kAddressEntered keeps `due` false at later
// starts. A refused one leaves the saved state alone and the prompt open for another try.
void EmailSystem::SubmitButton() {
  const std::string typed = InputText ? InputText->GetText() : std::string();
  if (!Validate(typed)) {
    ResetTexts();
    return;
  }
  EmailState = kAddressEntered;
  EmailAddress = typed;
  SaveData();
  Shutdown();
}

void EmailSystem::ReturnButton() { Shutdown(); }

// The field is emptied so that its placeholder, now the refusal message, can be seen; the typed
// text is lost.
void EmailSystem::ResetTexts() {
  if (auto* field = InputText.Get()) field->SetText("");
  if (auto* placeholder = Placeholder.Get()) placeholder->SetText(Text_ValidEmail());
}

bool EmailSystem::HasOneAT(const std::string& text) { return platform::text::Split(text, '@').size() == 2; }

// Only the piece after the first '@' is searched, so "a.b@c" is refused. The size check comes
// first because text without an '@' has no parts[1].
bool EmailSystem::HasDotAfterAT(const std::string& text) {
  const std::vector<std::string> parts = platform::text::Split(text, '@');
  return parts.size() >= 2 && platform::text::Split(parts[1], '.').size() > 1;
}

// Checks the shape only, which says nothing about whether the address exists.
bool EmailSystem::Validate(const std::string& text) {
  if (!IsNotEmpty(text)) return false;
  return HasOneAT(text) && HasDotAfterAT(text);
}

std::string EmailSystem::Text_EnterEmail() {
  switch (GameLanguageIndex()) {
    case 2:
      return "E-Mail Adresse eingeben";
    case 3:
      return "Entrez une adresse e-mail";
    case 4:
      return "Introduzca su e-mail";
    default:
      return "Enter your Email address";
  }
}

std::string EmailSystem::Text_ValidEmail() {
  switch (GameLanguageIndex()) {
    case 2:
      return "Nicht gültig";
    case 3:
      return "Non valable";
    case 4:
      return "No válido";
    default:
      return "Not Valid";
  }
}

// The Spanish path is the starting value, so index 4 and any unlisted index get it, whereas the
// prompt's texts fall back to English.
std::string EmailSystem::TermsURL() {
  const char* path = "/es/condiciones/";
  switch (GameLanguageIndex()) {
    case 1:
      path = "/en/terms/";
      break;
    case 2:
      path = "/de/agb/";
      break;
    case 3:
      path = "/fr/conditions/";
      break;
    default:
      break;
  }
  return AccountAddresses::MakerSite() + path;
}

void EmailSystem::ButtonActionTermsAndConditions() { platform::engine::Application::OpenURL(TermsURL()); }

// ---- the ready-made prompt ----

EmailSystem* BuildEmailPrompt(GameObject* parent) {
  using platform::ui::Color;
  using platform::ui::RectTransform;
  GameObject* root = platform::ui::CreateUIObject("EmailPrompt", parent);
  RectTransform* rootRect = RectTransform::Of(root);
  // Anchors at opposite corners with no extra size make the root cover its parent at any size.
  rootRect->anchorMin = {0, 0};
  rootRect->anchorMax = {1, 1};
  rootRect->sizeDelta = {0, 0};
  // Filled while inactive, so the component wakes with its scene fields set.
  root->SetActive(false);
  auto* prompt = root->AddComponent<EmailSystem>();

  platform::ui::Image* backdrop = platform::ui::CreatePanel("ReturnPanel", root, Color(0, 0, 0, 0.6f));
  // The backdrop is a button too: pressing it dismisses the prompt just as the "X" button does.
  auto* backdropButton = backdrop->gameObject()->AddComponent<platform::ui::Button>();
  platform::ui::Image* panel = platform::ui::CreateImage("PopupPanel", root, {900, 640});
  panel->color = Color::white();
  const Color ink(0.016f, 0.153f, 0.318f, 1);

  platform::ui::InputField* field = platform::ui::CreateInputField(
      "EmailInput", panel->gameObject(), EmailSystem::Text_EnterEmail(), {760, 110});
  RectTransform::Of(field)->anchoredPosition = {0, 120};

  auto button = [&](const char* name, const char* label, platform::ui::Vector2 at, Color fill) {
    platform::ui::Button* b = platform::ui::CreateButton(name, panel->gameObject(), label, {320, 110});
    if (auto* image = b->GetComponent<platform::ui::Image>()) image->color = fill;
    if (auto* text = b->GetComponentInChildren<platform::ui::TextLabel>(true)) {
      text->fontSize = 36;
      text->alignment = platform::ui::TextAlignment::Center;
      text->color = Color::white();
    }
    RectTransform::Of(b)->anchoredPosition = at;
    return b;
  };
  platform::ui::Button* submit = button("SubmitButton", "OK", {170, -80}, Color(0, 0.737f, 0.894f, 1));
  platform::ui::Button* back = button("ReturnButton", "X", {-170, -80}, Color(0.678f, 0.686f, 0.698f, 1));
  platform::ui::Button* terms =
      platform::ui::CreateButton("TermsButton", panel->gameObject(), "T&C", {320, 60});
  if (auto* text = terms->GetComponentInChildren<platform::ui::TextLabel>(true)) text->color = ink;
  RectTransform::Of(terms)->anchoredPosition = {0, -230};

  prompt->ReturnPanel = backdrop->gameObject();
  prompt->PopupPanel = panel->gameObject();
  prompt->InputText = field;
  // The cast gives null when the placeholder is not a text label; Setup and ResetTexts check for
  // that.
  prompt->Placeholder = dynamic_cast<platform::ui::TextLabel*>(field->Placeholder());

  // The callbacks look the prompt up at each press, so a press after it is gone does nothing.
  platform::engine::ObjectRef<EmailSystem> ref(prompt);
  submit->onClick.AddListener([ref] {
    if (auto* p = ref.Get()) p->SubmitButton();
  });
  back->onClick.AddListener([ref] {
    if (auto* p = ref.Get()) p->ReturnButton();
  });
  backdropButton->onClick.AddListener([ref] {
    if (auto* p = ref.Get()) p->ReturnButton();
  });
  terms->onClick.AddListener([ref] {
    if (auto* p = ref.Get()) p->ButtonActionTermsAndConditions();
  });
  // Activated last, once the scene fields and callbacks are in place; whether the prompt is due is
  // still for CustomStart to decide.
  root->SetActive(true);
  return prompt;
}

}  // namespace app
