#pragma once
// EmailSystem: the small popup of the game editions that asks for a parent's e-mail address
// every few games, at most four times, and keeps the answer in two preferences:
//
//   "EmailState"    below 1000: the total of games of all profiles when the prompt last showed
//                   (0 before the first one); 1000 once an address was entered here (the game
//                   menu writes 1111 when it stores an address of its own)
//   "EmailAddress"  one "X" per prompt shown so far while no address was entered, then the
//                   address as typed
//
// The prompt shows when the scene starts and the profiles have played at least 3 games more
// than at the last prompt. It is a component placed in a scene with its two panels, an input
// field and the field's placeholder; BuildEmailPrompt makes such a scene object. The address
// goes nowhere from here: the game menu reads it from the same preferences. Main thread only.

#include <string>

#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/text.h"

namespace app {

class EmailSystem : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;

  static inline const std::string DataKeyEmailState = "EmailState";
  static inline const std::string DataKeyEmailAddress = "EmailAddress";
  // A state at or above this means an address was entered.
  static constexpr int kAddressEntered = 1000;
  // Prompts at most, counted by the "X" kept in "EmailAddress".
  static constexpr int kMaxPrompts = 4;
  // Games between two prompts.
  static constexpr int kGamesBetweenPrompts = 3;

  // ---- scene fields ----
  Ref<platform::engine::GameObject> ReturnPanel;
  Ref<platform::engine::GameObject> PopupPanel;
  Ref<platform::ui::InputField> InputText;
  Ref<platform::ui::TextLabel> Placeholder;

  // ---- the two stored values ----
  int EmailState = 0;
  std::string EmailAddress;

  // Hides both panels (run when the component wakes).
  void ResetPanels();
  // Reads (or first writes) the two preferences and shows the prompt when it is due, else
  // switches the component's object off (run when the component starts).
  void CustomStart();

  // The popup's buttons and terms link.
  void SubmitButton();
  void ReturnButton();
  void ButtonActionTermsAndConditions();

  static bool Validate(const std::string& text);
  static bool HasOneAT(const std::string& text);
  static bool HasDotAfterAT(const std::string& text);
  static bool IsNotEmpty(const std::string& text) { return !text.empty(); }

  void LoadData();
  void SetData();
  void SaveData();
  void Setup();
  void Shutdown();
  // Clears the input and shows the invalid-input placeholder.
  void ResetTexts();
  // The placeholders in the game language (English outside 1-4).
  static std::string Text_EnterEmail();
  static std::string Text_ValidEmail();
  // The terms page on the maker's site for the game language.
  static std::string TermsURL();

 protected:
  void Awake() override { ResetPanels(); }
  void Start() override { CustomStart(); }
};

// A ready-made prompt under `parent`: an object "EmailPrompt" with the component, a dimmed
// "ReturnPanel" (tapping it returns) and a "PopupPanel" with the input field "EmailInput",
// the buttons "SubmitButton" and "ReturnButton" and the terms link "TermsButton". The object
// is active, so the component decides at its first frame whether it shows.
EmailSystem* BuildEmailPrompt(platform::engine::GameObject* parent);

}  // namespace app
