// The settings menu's list pages: the interface language and the deletion of a brusher
// profile.

#include "app/account/ondavi_api_handler.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_screens_seam.h"
#include "app/screens/settings_menu.h"
#include "app/shell/app_start_hook.h"
#include "device/core/ov_debug.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::engine::Value;
using platform::engine::ValueList;
using UiColor = platform::ui::Color;

// The clear colour is white at zero alpha. Tinting an image with it hides the picture while the
// Image component stays, so a later tint can bring it back.
const UiColor kWhite{1, 1, 1, 1};
const UiColor kClear{1, 1, 1, 0};

// A null page gives null, so callers test the result before they use the scroll view.
platform::ui::ScrollRect* FirstScroll(GameObject* page) {
  return page ? page->GetComponentInChildren<platform::ui::ScrollRect>(true) : nullptr;
}

// Rows go into the scroll view's content; when the page has no scroll view, or the view has no
// content, they go straight into the fallback, so a list still gets a parent.
GameObject* ContentOf(platform::ui::ScrollRect* scroll, GameObject* fallback) {
  return scroll && scroll->Content() ? scroll->Content()->gameObject() : fallback;
}

// A row's label: its child "ButtonLabel", else the first label under it.
platform::ui::TextLabel* LabelOf(GameObject* row) {
  // A "ButtonLabel" child without a TextLabel doesn't end the search: control falls through to the
  // wider lookup below.
  if (GameObject* child = row->FindChild("ButtonLabel"))
    if (auto* label = child->GetComponent<platform::ui::TextLabel>()) return label;
  return row->GetComponentInChildren<platform::ui::TextLabel>(true);
}

platform::ui::Image* IconOf(GameObject* row) {
  GameObject* child = row->FindChild("Icon");
  return child ? child->GetComponent<platform::ui::Image>() : nullptr;
}

// A copy of the option row under a list's content, at its place in the list, without the
// template's taps.
platform::ui::Button* ListRow(GameObject* rowTemplate, GameObject* content, int index, float spacing,
                              const std::string& name) {
  // Null tells the caller to skip this entry; nothing has been instantiated yet at this point.
  if (!rowTemplate || !content) return nullptr;
  GameObject* row = platform::ui::Instantiate(rowTemplate, content);
  if (!row) return nullptr;
  row->SetName(name);
  row->SetActive(true);
  if (auto* r = platform::ui::RectTransform::Of(row)) {
    // Anchors and pivot share the top centre, so the offset below runs down from the content's top
    // edge. With a spacing of 160, index 0 sits at y 0 and index 2 at y -320.
    r->anchorMin = r->anchorMax = r->pivot = {0.5f, 1};
    r->anchoredPosition = {0, -spacing * static_cast<float>(index)};
  }
  auto* button = row->GetComponent<platform::ui::Button>();
  if (button) button->onClick.RemoveAllListeners();
  return button;
}

// A profile list of the family client: the display names (game editions) or the profile
// records. Anything else (an int code, a failure record, no answer) is no list.
bool IsProfileList(const Value& result) {
  // The length isn't tested, so an empty list, as after the last profile is gone, still counts as
  // an answer.
  if (result.Is<std::vector<std::string>>() || result.Is<std::vector<OndaviAPIHandler::ProfileInfo>>()) return true;
  if (const auto* list = result.TryAs<ValueList>()) {
    // One element that isn't a string rejects the whole list; an empty list passes because the
    // loop has nothing to reject.
    for (const Value& v : *list)
      if (!v.Is<std::string>()) return false;
    return true;
  }
  return false;
}

}  // namespace

// Creates the rows that the two ShowSubPage methods later recolour, relabel or hide. The row
// vectors are appended to and not cleared here, so a second call would add a second set.
void SettingsMenu::BuildListPages() {
  const bool grownUp = Edition(AppType::GROWNUPAPP);
  // Without the category template's rect the spacing is 0 and the rows of a list share one place.
  const float spacing = categoryButtonTemplateRect ? categoryButtonTemplateRect->Size().y : 0.0f;
  // Taps hold this reference instead of the bare pointer: they look the menu up when they fire and
  // do nothing if it is gone.
  platform::engine::ObjectRef<SettingsMenu> self(this);
  // Language: one row per language of the edition.
  if (GameObject* page = subPage_Language.Get()) {
    page->SetName("SubPage_LanguageSelect");
    languageScrollArea = FirstScroll(page);
    if (languageScrollArea) languageScrollRect = RectTransform::Of(languageScrollArea->gameObject());
    GameObject* content = ContentOf(languageScrollArea.Get(), page);
    const std::vector<int> languages = GamesShell().appLanguages();
    for (std::size_t i = 0; i < languages.size(); ++i) {
      const int language = languages[i];
      Button* b = ListRow(optionButtonTemplate.Get(), content, static_cast<int>(i), spacing,
                          "LanguageButton_" + std::to_string(i));
      // A skipped row adds nothing to the four vectors filled below, so one index still means the
      // same row in each of them.
      if (!b) continue;
      if (Image* icon = IconOf(b->gameObject())) {
        // The language value is itself the index into the flag list. With the flags the menu
        // template fills in, value 1 shows "Settings_Flag_de"; a value outside the list keeps the
        // copied row's picture.
        if (language >= 0 && language < static_cast<int>(general_LanguageIconSprites.size()))
          icon->SetSprite(std::string_view(general_LanguageIconSprites[language]));
        if (grownUp) RectTransform::Of(icon->gameObject())->sizeDelta = {85, 85};
      }
      auto* image = b->GetComponent<Image>();
      if (grownUp && image) image->color = kClear;
      b->onClick.AddListener([self, language] {
        if (SettingsMenu* m = self.Get()) m->Button_SelectLanguage(language);
      });
      language_LanguageButton.push_back(b);
      language_ButtonLabel.push_back(LabelOf(b->gameObject()));
      // The image may be null here and is stored all the same, to keep the vectors in step.
      // ShowSubPage_LanguageSelect tests it before tinting.
      language_ButtonImage.push_back(image);
      languageValues.push_back(language);
    }
    if (grownUp && languageScrollArea)
      if (auto* image = languageScrollArea->GetComponent<Image>()) image->color = kClear;
  }
  // Deletion: one row per profile slot, in every edition but the family app.
  if (GameObject* page = subPage_DeleteProfile.Get()) {
    page->SetName("SubPage_DeleteProfile");
    deleteScrollArea = FirstScroll(page);
    if (deleteScrollArea) deleteScrollRect = RectTransform::Of(deleteScrollArea->gameObject());
    if (!Edition(AppType::ONDAVIAPP)) {
      GameObject* content = ContentOf(deleteScrollArea.Get(), page);
      // Rows are made for every slot up front; ShowSubPage_DeleteProfile shows as many as there
      // are names.
      for (int j = 0; j < DeleteSlotCount; ++j) {
        Button* b = ListRow(optionButtonTemplate.Get(), content, j, spacing, "DeleteButton_" + std::to_string(j));
        if (!b) continue;
        if (Image* icon = IconOf(b->gameObject())) icon->SetSprite(std::string_view(icon_Delete));
        b->onClick.AddListener([self, j] {
          if (SettingsMenu* m = self.Get()) m->Button_DeleteProfile_DeleteSingle(j);
        });
        deleteProfile_DeleteButton.push_back(b);
        deleteProfile_ButtonLabel.push_back(LabelOf(b->gameObject()));
      }
    }
  }
  // -1 means that no slot is chosen, and StartDeleteSequence refuses it.
  deleteTargetIndex = -1;
}

// ---- language ----

void SettingsMenu::ShowSubPage_LanguageSelect() {
  GamesShellSeam& shell = GamesShell();
  const bool grownUp = Edition(AppType::GROWNUPAPP);
  const int current = shell.currentLanguage();
  const UiColor blue = shell.signalBlue();
  for (std::size_t k = 0; k < language_LanguageButton.size(); ++k) {
    const bool chosen = languageValues[k] == current;
    // The grown-up edition marks the chosen row with the accent colour and leaves the others
    // clear. Elsewhere row and label swap colours: white on blue when chosen, blue on white
    // otherwise.
    if (Image* image = language_ButtonImage[k].Get())
      image->color = grownUp ? (chosen ? shell.themeAccentColour() : kClear) : (chosen ? blue : kWhite);
    if (TextLabel* label = language_ButtonLabel[k].Get()) {
      label->color = grownUp ? shell.themeTextColour() : (chosen ? kWhite : blue);
      // The text is looked up again on each call, so the labels follow a language change made
      // while the page is open.
      label->SetText(L(LanguageKeyPrefix + AppStartHook::GetLanguageNameString(languageValues[k])));
    }
  }
  if (languageScrollArea && languageScrollArea->Content())
    languageScrollArea->Content()->SetSizeWithCurrentAnchors(
        RectTransform::Axis::Vertical, optionButtonTemplateSize.y * static_cast<float>(languageValues.size()));
}

void SettingsMenu::Button_SelectLanguage(int nextLanguage) {
  GamesShellSeam& shell = GamesShell();
  // Picking the current language gives the other button sound and leaves texts and headers alone.
  if (nextLanguage == shell.currentLanguage()) {
    shell.PlayUIButtonSound(false);
    return;
  }
  shell.PlayUIButtonSound(true);
  // The language must change before the page is redrawn at the end, since the redraw reads
  // currentLanguage() to find the chosen row.
  shell.ChangeLanguage(nextLanguage);
  SetTranslationKeys();
  if (Edition(AppType::ONDAVIAPP)) {
    SendHost("UpdateMenu");
    SendHost("SetHeader", HeaderPair(settingsMainHeaders[Language]));
  } else {
    SendHost("SetHeader", settingsMainHeaders[Language]);
  }
  if (Edition(AppType::CAROUSEL)) platform::engine::SendMessage(GameObject::Find("UIManager"), "UpdateUI");
  ShowSubPage_LanguageSelect();
}

// ---- profile deletion ----

void SettingsMenu::ShowSubPage_DeleteProfile() {
  // Forgets a slot picked on an earlier visit, so a stale choice can't reach StartDeleteSequence.
  deleteTargetIndex = -1;
  for (std::size_t i = 0; i < deleteProfile_DeleteButton.size(); ++i) {
    Button* b = deleteProfile_DeleteButton[i].Get();
    if (!b) continue;
    // With two names, rows 0 and 1 are shown and labelled and the rest hidden. The flag is set
    // both ways, so a hidden row comes back when the list grows.
    const bool used = i < profileNames.size();
    b->gameObject()->SetActive(used);
    if (used)
      if (TextLabel* label = deleteProfile_ButtonLabel[i].Get()) label->SetText(profileNames[i]);
  }
  if (ScrollRect* scroll = deleteScrollArea.Get()) {
    if (RectTransform* content = scroll->Content())
      content->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical,
                                         optionButtonTemplateSize.y * static_cast<float>(profileNames.size()));
    // Read after the resize above, so it reflects the current number of names.
    const float contentHeight = scroll->Content() ? scroll->Content()->Size().y : 0.0f;
    // This offset is negative when the list starts below the page's top, so subtracting it adds
    // that space. With top -140 and a canvas 1920 high, 1600 units of rows need 1740 and don't
    // scroll, while 1800 need 1940 and do.
    const float top = deleteScrollRect ? deleteScrollRect->OffsetMax().y : 0.0f;
    scroll->vertical = GamesShell().screenCanvasSize()[1] < contentHeight - top;
  }
}

void SettingsMenu::Button_DeleteProfile_DeleteSingle(int deleteIndex) {
  // The popup's answer carries no slot number, so the slot is kept here until the confirmation
  // arrives.
  deleteTargetIndex = deleteIndex;
  GamesShell().ShowConfirmationMessage(gameObject(), "Button_DeleteProfile_PopupConfirm",
                                       L("_SettingsPage_DeleteProfile_ConfirmCheck"), "", "", "");
}

void SettingsMenu::Button_DeleteProfile_PopupConfirm(const Value& result) {
  // Anything but the int 1, including a value of another type, counts as a refusal.
  const int* answer = result.TryAs<int>();
  if (answer && *answer == 1)
    StartDeleteSequence();
  else
    GamesShell().PlayUIButtonSound(false);
}

void SettingsMenu::StartDeleteSequence() {
  if (deleteTargetIndex < 0) return;
  // The tapped slot is looked up in a list fetched now, while the row's label came from
  // profileNames. Both must be in the same order for the name on the row to be the one sent.
  const std::vector<std::string> names = GamesScreens().profileNamesList();
  // The slot must name a living profile of the parent area's list; otherwise nothing is sent.
  if (deleteTargetIndex >= static_cast<int>(names.size())) {
    Ondavi::OVDebug::LogWarning("No profile in slot " + std::to_string(deleteTargetIndex) + " to delete.");
    return;
  }
  // Raised after the checks, so the early returns leave no layer behind; DeleteProfileResult takes
  // it down.
  GamesShell().ShowLoadingLayer(true);
  GamesAccountSeam& accounts = GamesAccounts();
  accounts.DeleteProfile(accounts.user_id(), names[deleteTargetIndex], gameObject(), "DeleteProfileResult");
}

void SettingsMenu::DeleteProfileResult(const Value& result) {
  // Comes before the result is judged, so a failed deletion also gives the page back to the user.
  GamesShell().HideLoadingLayer();
  // Only the list of the remaining profiles says the profile is gone; an int code, a failure
  // record or no answer keep the page as it is.
  if (!IsProfileList(result)) return;
  SendHost("SwitchParentMenu");
  GamesAccounts().GetScore();
}

}  // namespace app
