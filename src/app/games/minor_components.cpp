/*
 * Fills, colours and resets one list row with an optional delete prompt, and turns a test button
 * off on waking. Parts of the row left null are skipped.
 */
#include "app/games/minor_components.h"

#include "app/games/games_shell_seam.h"

namespace app {

void TestControllerButtonScript::Awake() {
  if (auto* button = GetComponent<platform::ui::Button>()) button->SetInteractable(false);
  if (auto* image = GetComponent<platform::ui::Image>()) image->SetEnabled(false);
}

void DataObjectScript::ResetRow(platform::ui::Color rowColor, const std::string& thisID, bool rowActive) {
  ToggleDeleteButton(false);
  ToggleDeleteWarning(false);
  ChangeColor(rowColor, rowActive);
  rowID = thisID;
}

void DataObjectScript::ToggleDeleteButton(bool show) {
  if (DeleteButton) DeleteButton->SetActive(show);
}

void DataObjectScript::ToggleDeleteWarning(bool show) {
  // The question is rebuilt even when hiding, from the name then shown, so SetData must come
  // before the warning is opened.
  if (DeleteMessage)
    DeleteMessage->SetText(GamesShell().GetCommonLocalization("_Leaderboard_RemoveFriend_Remove") + " " +
                           (NameText ? NameText->GetText() : std::string()) + "?");
  if (DeleteOverlay) DeleteOverlay->SetActive(show);
}

// The second argument is ignored: active and inactive rows are coloured alike.
void DataObjectScript::ChangeColor(platform::ui::Color thisColor, bool) {
  if (posIcon) posIcon->color = thisColor;
  if (dataBG) dataBG->color = thisColor;
}

// Switches only the button components, so the delete button's object keeps its visibility, which
// ToggleDeleteButton controls.
void DataObjectScript::ActivateButtons(bool removeable) {
  if (DeleteButton)
    if (auto* button = DeleteButton->GetComponent<platform::ui::Button>()) button->SetEnabled(removeable);
  if (rowButton) rowButton->SetEnabled(removeable);
}

void DataObjectScript::SetData(const std::string& name, const std::string& score, bool tic) {
  if (NameText) NameText->SetText(name);
  if (ScoreText) ScoreText->SetText(score);
  if (TicObject) TicObject->SetActive(tic);
}

}  // namespace app
