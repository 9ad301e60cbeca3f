/*
 * Runs a settings page that lists linked brushes, four at most, and lets the user rename one or
 * move it to another profile. The page's Setup reads the account seam and fills the rows; a row
 * reports a choice or a new name back to the page, which sends an account request behind the
 * loading layer. The answer returns as a message registered in Awake, and the rows are then filled
 * again from the account data. Rows fold and unfold in a coroutine that the shared forceReset flag
 * can stop. A row needs its own Setup before anything else, since that records its folded size.
 */
#include "app/screens/offline_ov_data_manager.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/shell/text_ui_helper.h"
#include "device/core/ov_core.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/engine.h"
#include "platform/text/text.h"

namespace app {

using platform::engine::Coroutine;
using platform::engine::GameObject;
using UiColor = platform::ui::Color;

namespace {

void Show(GameObject* g, bool on) {
  if (g) g->SetActive(on);
}

// Sets the size axis by axis through the current anchors, so the result is the same whether or not
// the element stretches with its parent.
void SetSize(platform::ui::RectTransform* r, platform::ui::Vector2 size) {
  if (!r) return;
  r->SetSizeWithCurrentAnchors(platform::ui::RectTransform::Axis::Horizontal, size.x);
  r->SetSizeWithCurrentAnchors(platform::ui::RectTransform::Axis::Vertical, size.y);
}

// A named brush's colour ("RRGGBB" or "RRGGBBAA"), or the fallback.
UiColor ColourOf(const std::string& hex, UiColor fallback) {
  if (hex.empty()) return fallback;
  return UiColor::ParseHtml("#" + hex).value_or(fallback);
}

}  // namespace

// ---- a brush row ----

void OfflineOVLinkButton::Setup() {
  // The guard keeps a second call from adding the listeners twice and from recording an unfolded
  // height as the default size.
  if (setupComplete) return;
  setupComplete = true;
  // The keyboard's focus changes of the name field do not count as the app losing focus.
  if (platform::ui::InputField* field = ovNameInput.Get()) {
    // The listeners and the isFocused callback share ownership of the flag, so it stays valid for
    // whichever of them lives longest. Being atomic, it can also be read from a thread other than
    // the one that sets it.
    auto focused = std::make_shared<std::atomic<bool>>(false);
    field->onSelect.AddListener([focused](const std::string&) { focused->store(true); });
    field->onDeselect.AddListener([focused](const std::string&) { focused->store(false); });
    // Ending the edit clears the flag as well as deselecting does, so whichever event comes first
    // ends the focused state.
    field->onEndEdit.AddListener([focused](const std::string&) { focused->store(false); });
    if (Ondavi::OVInput* input = Ondavi::OVCore::Input.Get()) {
      Ondavi::OVRichTextInputField ref;
      ref.field = platform::engine::ObjectRef<platform::engine::Component>(field);
      ref.isFocused = [focused] { return focused->load(); };
      input->RegisterInputField(ref);
    }
  }
  thisRect = RectTransform::Of(gameObject());
  parentRect = gameObject()->Parent() ? RectTransform::Of(gameObject()->Parent()) : nullptr;
  // This is the folded size: ResetSize returns to it, and ShowProfiles adds the height of the list
  // to its y.
  defaultSize = thisRect ? thisRect->Size() : Vector2{0, 0};
  profileNameLabel.clear();
  const UiColor grey = GamesShell().ondaviLightGrey();
  // The click handlers hold an object reference rather than a bare this, so a click that arrives
  // after the row is gone does nothing.
  platform::engine::ObjectRef<OfflineOVLinkButton> self(this);
  for (std::size_t i = 0; i < profileSelectButton.size(); ++i) {
    Button* b = profileSelectButton[i].Get();
    TextLabel* label = b ? b->gameObject()->GetComponentInChildren<TextLabel>(true) : nullptr;
    // A missing label is stored as null too, because SetData uses one index for both the buttons
    // and the labels.
    profileNameLabel.push_back(label);
    if (label) {
      label->color = grey;
      label->SetText("");
    }
    if (b) {
      const int index = static_cast<int>(i);
      b->onClick.AddListener([self, index] {
        if (OfflineOVLinkButton* row = self.Get()) row->SelectProfile(index);
      });
    }
  }
  // One button's height stands for every list entry when ShowProfiles works out the unfolded
  // height.
  if (!profileSelectButton.empty() && profileSelectButton[0])
    rowHeight = RectTransform::Of(profileSelectButton[0]->gameObject())->Size().y;
  forceReset = false;
}

// Folds the row at once, without animation. Button 0 is left as it is because it carries the
// current profile, and the raised flag makes a running AnimateList give up when it next checks, so
// that it does not overwrite the size set here.
void OfflineOVLinkButton::ResetSize() {
  SetSize(thisRect.Get(), defaultSize);
  for (std::size_t i = 1; i < profileSelectButton.size(); ++i)
    if (Button* b = profileSelectButton[i].Get()) Show(b->gameObject(), false);
  if (Button* b = mainButton.Get()) b->SetInteractable(true);
  if (Image* i = border.Get()) i->raycastTarget = true;
  forceReset = true;
  open_ = false;
}

// The first entry of the profiles must be the brush's current one, since SelectProfile treats
// index 0 as no change.
void OfflineOVLinkButton::SetData(const std::string& id, const std::string& ovName,
                                  const std::vector<std::string>& profiles, Color ovColor,
                                  OfflineOVDataManager* parentMenu) {
  ovID = id;
  ondaviName = ovName;
  validProfiles = profiles;
  offlineMenuController = parentMenu;
  for (Image* i : {border.Get(), profileBG.Get(), brushIcon.Get()})
    if (i) i->color = ovColor;
  // The field is filled without raising its change event, so showing a stored name is not taken
  // for typing.
  if (platform::ui::InputField* field = ovNameInput.Get()) field->SetTextWithoutNotify(ovName);
  if (Button* b = mainButton.Get()) b->SetInteractable(true);
  forceReset = false;
  for (std::size_t i = 0; i < profileSelectButton.size(); ++i) {
    Button* b = profileSelectButton[i].Get();
    if (!b) continue;
    b->colors.pressedColor = ovColor;
    // Buttons beyond the list are hidden: with three profiles, buttons 0 to 2 stay active. They
    // accept no clicks until AnimateList unfolds the row.
    const bool listed = i < validProfiles.size();
    Show(b->gameObject(), listed);
    if (listed && i < profileNameLabel.size())
      if (TextLabel* label = profileNameLabel[i].Get()) label->SetText(validProfiles[i]);
    b->SetInteractable(false);
  }
}

void OfflineOVLinkButton::ShowProfiles(bool show) {
  if (validProfiles.size() <= 1) return;  // no other profile to choose
  if (show)
    if (Button* b = mainButton.Get()) b->SetInteractable(false);
  // The border takes pointer hits only while the main button can be pressed. During folding that
  // button is still disabled, so the border stays off until AnimateList has finished and turns
  // both on.
  if (Image* i = border.Get()) i->raycastTarget = mainButton && mainButton->Interactable();
  float target = defaultSize.y;
  // The current profile is already part of the folded height, so only the others add to it, up to
  // five. With a folded height of 90 and buttons of 60, four profiles give 90 + 3 * 60 = 270, and
  // nine give 90 + 5 * 60 = 390.
  if (show)
    target += rowHeight * static_cast<float>(std::clamp(static_cast<int>(validProfiles.size()) - 1, 1, 5));
  forceReset = false;
  open_ = show;
  // A coroutine needs an active object to run on, so a hidden row starts no animation.
  if (gameObject()->ActiveInHierarchy()) StartCoroutine(AnimateList(show, target));
}

// Fits the container to this row plus a margin of 100, but only in the direction of the movement.
// With a row height of 250 the wanted height is 350: a container of 300 grows to it while opening
// and is left at 300 while closing. Opening a row therefore never shrinks the container it shares
// with its neighbour.
void OfflineOVLinkButton::FollowContainer(bool opening) {
  RectTransform* container = parentRect.Get();
  RectTransform* own = thisRect.Get();
  if (!container || !own) return;
  const float wanted = own->Size().y + 100;
  const float current = container->Size().y;
  if ((opening && current < wanted) || (!opening && current > wanted))
    container->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, wanted);
}

Coroutine OfflineOVLinkButton::AnimateList(bool show, float targetHeight) {
  // Starting from the present height rather than the folded one lets a row reverse halfway without
  // a jump.
  const Vector2 start{defaultSize.x, thisRect ? thisRect->Size().y : defaultSize.y};
  const Vector2 end{defaultSize.x, targetHeight};
  for (std::size_t i = 0; i < profileSelectButton.size(); ++i)
    if (Button* b = profileSelectButton[i].Get()) {
      // The listed buttons appear before the row grows so that they are there to be uncovered;
      // when folding, they are hidden only after the movement ends.
      if (show && i < validProfiles.size()) Show(b->gameObject(), true);
      b->SetInteractable(show);
    }
  for (float elapsed = 0; elapsed < AnimationSeconds;) {
    if (forceReset) co_return;  // folded up meanwhile: sizes stay as they are
    const float p = elapsed / AnimationSeconds;
    SetSize(thisRect.Get(), {start.x + (end.x - start.x) * p, start.y + (end.y - start.y) * p});
    FollowContainer(show);
    elapsed += platform::engine::Time::DeltaTime();
    platform::engine::NextFrame frame;
    co_await frame;
  }
  // The flag may have been raised during the last wait, after the check inside the loop.
  if (forceReset) co_return;
  // The last step of the loop has p below 1, so the exact end size is set here.
  SetSize(thisRect.Get(), end);
  FollowContainer(show);
  if (!show) {
    for (std::size_t i = 1; i < profileSelectButton.size(); ++i)
      if (Button* b = profileSelectButton[i].Get()) Show(b->gameObject(), false);
    if (Button* b = mainButton.Get()) b->SetInteractable(true);
    if (Image* i = border.Get()) i->raycastTarget = true;
  }
}

void OfflineOVLinkButton::SelectProfile(int index) {
  OfflineOVDataManager* page = offlineMenuController.Get();
  // Index 0 is the profile the brush already has, so choosing it only folds the list and sends no
  // request.
  if (index > 0 && index < static_cast<int>(validProfiles.size()) && page)
    page->ReassignOndavi(ovID, validProfiles[static_cast<std::size_t>(index)]);
  ShowProfiles(false);
  if (page) page->ShowInstruction("_SettingsPage_OfflineData_Instruction_1");
}

void OfflineOVLinkButton::ValidateName(const std::string& changedText) {
  if (changedText == updatedName || changedText == ondaviName) return;
  // The formatted text is stored before it is written to the field. If writing it raises the
  // change event again, the new call finds its text equal to updatedName and returns, which
  // prevents endless recursion.
  updatedName = TextUIHelper::FormatOndaviName(changedText);
  if (platform::ui::InputField* field = ovNameInput.Get()) field->SetText(updatedName);
}

void OfflineOVLinkButton::FinishEditName(const std::string& changedText) {
  // The default names ("OV-1") are the app's own; the formatted text of one reads "Ov-1", so
  // the prefix is compared ignoring case.
  const std::string prefix = platform::text::ToLower(gseam::kOvDefaultNamePrefix);
  // Searching backwards from position 0 can only match at the start, so a name that merely
  // contains the prefix further on is accepted. A refused name is replaced in the field by the
  // last valid one.
  const bool invalid = changedText.empty() || changedText == ondaviName ||
                       platform::text::ToLower(changedText).rfind(prefix, 0) == 0;
  if (invalid) {
    if (platform::ui::InputField* field = ovNameInput.Get()) field->SetTextWithoutNotify(ondaviName);
    return;
  }
  // Both names are updated before the page is told, so ending the edit again with the same text
  // counts as unchanged and sends no second request.
  ondaviName = updatedName = changedText;
  if (OfflineOVDataManager* page = offlineMenuController.Get()) page->UpdateName(ovID, changedText);
}

// ---- the page ----

void OfflineOVDataManager::Awake() {
  // These names must equal the strings that ReassignOndavi and UpdateName pass with their
  // requests, otherwise the answers find no handler.
  RegisterMessage("ReassignOndaviResult", [this](const Value& v) { ReassignOndaviResult(v); });
  RegisterMessage("OVNameUpdateResult", [this](const Value& v) { OVNameUpdateResult(v); });
}

void OfflineOVDataManager::Start() { Initialise(); }

void OfflineOVDataManager::ShowInstruction(const std::string& key) {
  if (TextLabel* t = instructionText.Get()) {
    Show(t->gameObject(), true);
    t->SetText(GamesShell().GetCommonLocalization(key, -1));
  }
}

void OfflineOVDataManager::Initialise() {
  // Start and Setup both come here and either may be first; the flag keeps the rows from being
  // created twice.
  if (initalised) return;
  initalised = true;
  if (TextLabel* header = subHeader.Get())
    if (GameObject* first = header->gameObject()->ChildCount() > 0 ? header->gameObject()->GetChild(0) : nullptr) {
      instructionText = first->GetComponent<TextLabel>();
      Show(first, false);
    }
  for (std::size_t r = 0; r < containerRow.size(); ++r) {
    RectTransform* container = containerRow[r].Get();
    if (!container || !brushRowTemplate) continue;
    for (int k = 0; k < 2; ++k) {
      // Rows are numbered across the containers, two in each: container 1 with k = 0 gives index
      // 2. OfflineOVButtonPressed relies on the same numbering.
      const int index = static_cast<int>(r) * 2 + k;
      GameObject* g = platform::ui::Instantiate(brushRowTemplate, container->gameObject());
      auto* row = g ? g->GetComponent<OfflineOVLinkButton>() : nullptr;
      if (!row) continue;
      // This has to precede the use of defaultSize further down, which is zero or unset until the
      // row has measured itself.
      row->Setup();
      RectTransform::Of(g)->anchoredPosition = {k == 0 ? -210.0f : 210.0f, -55.0f};
      offlineButton[static_cast<std::size_t>(index)] = row;
      if (platform::ui::Button* b = row->mainButton.Get()) {
        platform::engine::ObjectRef<OfflineOVDataManager> self(this);
        b->onClick.AddListener([self, index] {
          if (OfflineOVDataManager* page = self.Get()) page->OfflineOVButtonPressed(index);
        });
      }
      // The first row created decides the folded container size. The margin of 100 matches the one
      // in FollowContainer, so a folded row of height 90 and its container agree on 190.
      if (minRowSize.y == 0) minRowSize = {containerRow[0] ? containerRow[0]->Size().x : 0, row->defaultSize.y + 100};
    }
  }
  for (auto& container : containerRow)
    if (RectTransform* c = container.Get()) {
      Show(c->gameObject(), true);
      SetSize(c, minRowSize);
    }
}

void OfflineOVDataManager::Setup(const std::vector<std::string>& namesIn) {
  GamesAccountSeam& accounts = GamesAccounts();
  // 1.
  Initialise();
  if (TextLabel* header = subHeader.Get())
    header->SetText(GamesShell().GetCommonLocalization("_SettingsPage_OfflineData_Intro", -1));
  ShowInstruction("_SettingsPage_OfflineData_Instruction_1");
  // The result handlers pass this very member as namesIn. Assigning a vector to itself leaves it
  // intact, so the loop below can still read the names.
  profiles = namesIn;
  // 2. - 4.
  const auto linked = accounts.linkedOndavis();
  const auto named = accounts.named_ondavis();
  const UiColor blue = GamesShell().signalBlue();
  std::size_t shown = 0;
  for (const auto& [id, current] : linked) {
    if (shown >= offlineButton.size()) break;  // only the first four
    OfflineOVLinkButton* row = offlineButton[shown].Get();
    if (!row) break;
    Show(row->gameObject(), true);
    row->ResetSize();
    // The current profile goes first and the others follow without duplicates: current "B" with
    // names {"A", "B", "C"} gives {"B", "A", "C"}.
    std::vector<std::string> list{current};
    for (const std::string& name : namesIn)
      if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
    // A brush with no entry among the named ones shows its position, counted from 0, in the
    // default blue.
    std::string name = std::to_string(shown);
    UiColor colour = blue;
    // Both ids are lowered before comparing, so a difference in case does not hide a name. The
    // loop runs to the end, so the last matching entry wins.
    const std::string lowerId = platform::text::ToLower(id);
    for (const auto& brush : named)
      if (platform::text::ToLower(brush.ondavi_id) == lowerId) {
        name = brush.name;
        colour = ColourOf(brush.colour, blue);
      }
    row->SetData(id, name, list, colour, this);
    ++shown;
  }
  // 5.
  for (std::size_t i = shown; i < offlineButton.size(); ++i)
    if (OfflineOVLinkButton* row = offlineButton[i].Get()) Show(row->gameObject(), false);
  if (RectTransform* first = containerRow[0].Get()) SetSize(first, minRowSize);
  if (RectTransform* second = containerRow[1].Get()) {
    // The second container holds rows 2 and 3, so it is shown only from the third brush on.
    Show(second->gameObject(), shown > 2);
    if (shown > 2) SetSize(second, minRowSize);
  }
}

void OfflineOVDataManager::OfflineOVButtonPressed(int id) {
  ShowInstruction("_SettingsPage_OfflineData_Instruction_2");
  // The other rows fold so that only one list is open. The pressed row is left out, because
  // resetting it would cut short an unfolding already under way.
  for (std::size_t i = 0; i < offlineButton.size(); ++i)
    if (static_cast<int>(i) != id)
      if (OfflineOVLinkButton* row = offlineButton[i].Get()) row->ResetSize();
  // The containers drop back to the folded size here; FollowContainer enlarges the one whose row
  // is unfolding as it grows.
  for (auto& container : containerRow) SetSize(container.Get(), minRowSize);
}

void OfflineOVDataManager::ReassignOndavi(const std::string& ovID, const std::string& targetProfileName) {
  GamesAccountSeam& accounts = GamesAccounts();
  // The id is built with a lower-case prefix and an upper-case brush id, whatever case they come
  // in: "ab12" ends up as the prefix followed by "AB12".
  const std::string offlineId =
      platform::text::ToLower(gseam::kOfflineProfilePrefixGeneric) + platform::text::ToUpper(ovID);
  accounts.EditProfile(accounts.user_id(), targetProfileName, {offlineId}, -1, gameObject(), "ReassignOndaviResult",
                       true);
  GamesShell().ShowLoadingLayer(true);
}

void OfflineOVDataManager::ReassignOndaviResult(const Value& result) {
  // The rows are rebuilt only when the account seam accepts the answer; otherwise they stay as
  // they were. The loading layer goes away in both cases.
  if (GamesAccounts().TakeProfileInfo(result)) Setup(profiles);
  GamesShell().HideLoadingLayer();
}

void OfflineOVDataManager::UpdateName(const std::string& ovID, const std::string& newName) {
  GamesAccountSeam& accounts = GamesAccounts();
  GamesShell().ShowLoadingLayer(true);
  // The new name enters the account data before the account is posted, so the request can carry
  // it.
  accounts.RenameNamedOndavi(ovID, newName);
  accounts.PostAccountInfo(accounts.user_id(), gameObject(), "OVNameUpdateResult");
}

void OfflineOVDataManager::OVNameUpdateResult(const Value& result) {
  GamesShell().HideLoadingLayer();
  GamesAccounts().TakeAccountInfo(result);
  // The rows are rebuilt whatever the answer was, so they show the names the account seam holds at
  // this point.
  Setup(profiles);
}

}  // namespace app
