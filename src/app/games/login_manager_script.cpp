/*
 * Runs the profile screen, which has a page of slot buttons and an edit page for one slot, both
 * working directly on the profile store's slots. Choosing a living slot makes it active and leaves
 * for the menu scene; choosing an empty one opens the edit page when the network is reachable. A
 * finished edit is written to its slot, posted to the account service and followed by a return to
 * the list; the answer merely raises a flag, which Update turns into a full synchronisation.
 * Update also polls the account's server state and, on success, reloads, sorts, redraws and saves
 * the slots. Start checks the accepted terms through a web request coroutine, whose answer can log
 * the user out.
 */
#include "app/games/login_manager_script.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/games/game_data.h"
#include "app/games/game_system.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_screens_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/games/games_ui_seam.h"
#include "app/games/menu_pages.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_log.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "platform/http/http_client.h"
#include "platform/text/text.h"
#include "platform/ui/device_facts.h"
#include "platform/ui/input.h"
#include "platform/ui/transform.h"

namespace app {

using platform::engine::Coroutine;
using platform::engine::GameObject;
using platform::engine::PlayerPrefs;
using platform::engine::Value;
using platform::engine::WaitUntil;

namespace {

const Ondavi::Logger logger{"App.LoginManager"};

// The function-local static is built on first use, so it does not depend on the order of static
// initialisation. It stays empty until SetWebTransport fills it, and WebRequestTask then falls
// back to the default client.
LoginManagerScript::WebTransport& Transport() {
  static LoginManagerScript::WebTransport transport;
  return transport;
}

void SendThroughDefaultClient(platform::http::Request request,
                              std::function<void(const platform::http::Response&)> done) {
  platform::http::HttpClient::Default()->Send(std::move(request), std::move(done));
}

void Show(GameObject* g, bool on) {
  if (g && g->ActiveSelf() != on) g->SetActive(on);
}

// The labels of a slot button tagged `tag`.
std::vector<platform::ui::TextLabel*> TaggedLabels(platform::ui::Button* button, std::string_view tag) {
  std::vector<platform::ui::TextLabel*> out;
  if (!button) return out;
  for (auto* label : button->gameObject()->GetComponentsInChildren<platform::ui::TextLabel>(true))
    if (label->gameObject()->CompareTag(tag)) out.push_back(label);
  return out;
}

// An index outside the list gives a default value, such as a null button or an empty sprite, so
// short scene lists and stray image numbers never read past the end.
template <class T>
T At(const std::vector<T>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : T{};
}

}  // namespace

platform::engine::ObjectRef<GameObject> LoginManagerScript::loginPage;

void LoginManagerScript::SetWebTransport(WebTransport transport) { Transport() = std::move(transport); }

LoginManagerScript::~LoginManagerScript() = default;

// Looked up afresh on each call, so that no slot pointer is kept across a reload or a sort of the
// slots. The result is null without a store or with an index out of range.
BrusherProfile* LoginManagerScript::EditedProfile() {
  if (!ProfileData || EditProfileIndex < 0 || EditProfileIndex >= static_cast<int>(ProfileData->size()))
    return nullptr;
  return &(*ProfileData)[static_cast<std::size_t>(EditProfileIndex)];
}

void LoginManagerScript::Awake() {
  MaxProfile = 6;
  MaxEditImage = 2;
  EditProfileIndex = 0;
  // This name must match the one PostEditedProfile hands to the account service, because the
  // answer comes back as that message.
  RegisterMessage("EditProfileResult", [this](const Value& v) { EditProfileResult(v); });
  if (GAMEDATA* store = GAMEDATA::instance) {
    ProfileData = &store->LOAD();
    // Sorted before ShowPage below draws the list, since button i shows slot i.
    SortSlots();
  } else {
    logger.Error("The profile screen opened without a profile store.");
  }
  ShowPage(Pages::Profile);
}

void LoginManagerScript::Start() {
  GamesAccountSeam& accounts = GamesAccounts();
  // Without a user id neither the terms check nor the synchronisation runs. The check is repeated
  // at each start of this screen until AgreeToTermsKey is stored; LogOut deletes all preferences,
  // so the next user is checked afresh.
  const bool hasUser = accounts.HasAccount() && !accounts.user_id().empty();
  // 1. Terms check.
  if (!PlayerPrefs::HasKey(AgreeToTermsKey) && hasUser) SendTermsCheck();
  // 2. First-open synchronisation.
  if (GAMESYSTEM::GAMESYS && GAMESYSTEM::GAMESYS->firstTimeOpenApp && hasUser) {
    if (GAMEDATA::instance) GAMEDATA::instance->SyncAllProfiles();
    // The flag belongs to GAMESYSTEM and not to this screen, so reopening the screen does not
    // synchronise again while it stays false.
    GAMESYSTEM::GAMESYS->firstTimeOpenApp = false;
  }
  // 3. Music.
  GamesShell().PlayGameMusic(MusicClip, 0.25f, MusicVolume);
  // 5. New-reward flags cleared.
  if (GAMEDATA::instance) GAMEDATA::instance->ResetNewUnlocks();
  // 6. The keyboards of the two fields are no loss of focus.
  RegisterFields();
  // 7.
  Show(syncProfileTip, false);
}

void LoginManagerScript::RegisterFields() {
  auto* input = Ondavi::OVCore::Input.Get();
  if (!input) return;
  auto add = [input](platform::ui::InputField* field, std::shared_ptr<std::atomic<bool>> focused) {
    if (!field) return;
    Ondavi::OVRichTextInputField ref;
    ref.field = platform::engine::ObjectRef<platform::engine::Component>(field);
    // The callback captures the shared atomic flag instead of this component or the field. It
    // therefore stays valid after the screen is destroyed and may be read from another thread;
    // Update refreshes the flag every frame.
    ref.isFocused = [focused] { return focused->load(); };
    input->RegisterInputField(ref);
  };
  add(EditNameInputRich, nameFocused_);
  add(AgeInputFieldRich, ageFocused_);
}

void LoginManagerScript::Update() {
  nameFocused_->store(EditNameInputRich && EditNameInputRich->IsFocused());
  ageFocused_->store(AgeInputFieldRich && AgeInputFieldRich->IsFocused());

  // 1. The back key.
  if (platform::ui::Input::GetKeyUp(platform::engine::KeyCode::Escape)) {
    // On the edit page the back key acts as the Done button, so an incomplete form shakes and
    // stays open instead of being left. On the list it quits the app.
    if (currentPage == Pages::Edit) {
      EditDoneButtonAction();
    } else {
      platform::engine::Application::Quit();
      return;
    }
  }

  // 2. The answer of a profile post has arrived: synchronise everything.
  if (editProfileOpActive && editProfileResultDone) {
    // The message handler only raises editProfileResultDone, and the synchronisation starts here
    // in the frame loop. Lowering both flags makes one answer start one synchronisation. A failed
    // post counts as an answer too.
    editProfileOpActive = false;
    if (GAMEDATA::instance) GAMEDATA::instance->SyncAllProfiles();
    editProfileResultDone = false;
  }

  // 3. The score cache.
  GamesAccountSeam& accounts = GamesAccounts();
  using gseam::ServerDataState;
  // The three states handled here are set back to None, so that a result is acted on once and not
  // again in the next frame.
  switch (accounts.serverState()) {
    case ServerDataState::Failed:
      // When the top slot is empty, the child is taken straight to creating a profile, or to the
      // no-internet tip when offline. autoActionFirstTime limits this to once in the life of this
      // component, so leaving the edit page does not reopen it.
      if (ProfileData && !ProfileData->empty() && !(*ProfileData)[0].Alive && !autoActionFirstTime) {
        ProfileButtonAction(0);
        autoActionFirstTime = true;
      }
      accounts.SetServerState(ServerDataState::None);
      break;
    case ServerDataState::Success: {
      // Reset ahead of the work, so that the early exit without a store does not come back every
      // frame.
      accounts.SetServerState(ServerDataState::None);
      GAMEDATA* store = GAMEDATA::instance;
      if (!store) break;
      // The living slots are blanked only when there is a list to refill them from: the
      // laser game's sets, else the general ones. Other editions keep their sets elsewhere,
      // and their local profiles stay.
      const bool vellora = accounts.scores_vellora().has_value();
      const bool general = !vellora && accounts.scores_general().has_value();
      if (vellora || general) {
        for (int i = 0; i < GAMEDATA::kSlots; ++i) store->DeleteByIndex(i);
        if (vellora)
          store->LoadVelloraScore();
        else
          store->LoadScore();
      } else {
        logger.Warn("The synchronisation left no score sets to load; the local profiles stay.");
      }
      // The pointer is set again after the reload, and the sort must come before the redraw
      // because the buttons follow slot order.
      ProfileData = &store->PROFILE;
      SortSlots();
      UpdateProfileButtons();
      if (!ProfileData->empty() && !(*ProfileData)[0].Alive && !autoActionFirstTime) {
        ProfileButtonAction(0);
        autoActionFirstTime = true;
      }
      // Saving comes after the sort, so the stored order is the one on the buttons.
      store->SAVE();
      break;
    }
    case ServerDataState::Loading:
      // Released at once, so that a later synchronisation is not held back by this one.
      accounts.SetServerState(ServerDataState::None);
      break;
    default:
      break;
  }
}

// ---- slots -------------------------------------------------------------------------------

void LoginManagerScript::SortSlots() {
  if (!ProfileData) return;
  std::vector<BrusherProfile>& slots = *ProfileData;
  const int n = std::min<int>(static_cast<int>(slots.size()), MaxProfile);
  // Insertion sort by falling score: pass i moves the slot at i + 1 left past lower scores. Scores
  // 10, 30, 20 become 30, 10, 20 in the first pass and 30, 20, 10 in the second. The strict
  // comparison leaves equal scores in their order, k + 1 never exceeds n - 1, and with fewer than
  // two slots nothing runs.
  for (int i = 0; i < n - 1; ++i)
    for (int k = i; k >= 0; --k)
      if (slots[static_cast<std::size_t>(k)].Score < slots[static_cast<std::size_t>(k + 1)].Score)
        std::swap(slots[static_cast<std::size_t>(k)], slots[static_cast<std::size_t>(k + 1)]);
}

void LoginManagerScript::UpdateProfileButtons() {
  std::vector<std::string> names;
  // Of the empty slots just the first keeps its button, as the create button. With slots 0 and 2
  // alive and the others empty, buttons 0, 1 and 2 are visible and 3 to 5 are hidden.
  bool createShown = false;
  for (int i = 0; i < MaxProfile; ++i) {
    platform::ui::Button* button = At(ProfileButton, i);
    const BrusherProfile* slot = ProfileData && i < static_cast<int>(ProfileData->size())
                                     ? &(*ProfileData)[static_cast<std::size_t>(i)]
                                     : nullptr;
    const bool alive = slot && slot->Alive;
    if (button) {
      // Shown first because an earlier pass may have hidden it; a surplus empty slot is hidden
      // again further down.
      Show(button->gameObject(), true);
      auto* image = button->GetComponent<platform::ui::Image>();
      if (alive) {
        if (image) image->SetSprite(At(CharacterImages, slot->Image));
        for (auto* label : TaggedLabels(button, "NText")) label->SetText(slot->displayName());
        for (auto* label : TaggedLabels(button, "SText")) label->SetText(std::to_string(slot->Score));
      } else {
        // The button may still carry the picture, name and score of a profile that has since gone,
        // so the sprite is replaced and every label blanked.
        if (image) image->SetSprite(CreateProfileSprite);
        for (auto* label : button->gameObject()->GetComponentsInChildren<platform::ui::TextLabel>(true))
          label->SetText("");
      }
    }
    if (alive) {
      names.push_back(slot->displayName());
    } else if (!createShown) {
      createShown = true;  // the first empty slot is the create button
    } else if (button) {
      Show(button->gameObject(), false);
    }
  }
  // The list holds living profiles alone, in slot order, so a position in it can differ from the
  // slot index.
  GamesScreens().SetProfileNamesList(std::move(names));
}

// The sound is played here and not in ProfileButtonAction, because Update also calls that method
// on its own, without a tap.
void LoginManagerScript::SlotButton(int index) {
  GamesShell().PlayButtonSound(0);
  ProfileButtonAction(index);
}

void LoginManagerScript::ProfileButtonAction(int index) {
  if (!ProfileData || index < 0 || index >= static_cast<int>(ProfileData->size())) return;
  if ((*ProfileData)[static_cast<std::size_t>(index)].Alive) {
    // The active index is set before the scene change starts, so the choice is already in the
    // store when the menu scene loads.
    if (GAMEDATA::instance) GAMEDATA::instance->SetActiveProfileIndex(index);
    StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine(GAMESYSTEM::MenuSceneName));
    return;
  }
  // Creating a profile needs the network because finishing the edit posts it to the account
  // service. Opening a living profile, handled above, works offline.
  if (platform::ui::DeviceFacts::InternetReachability() != platform::engine::NetworkReachability::NotReachable) {
    EditProfileIndex = index;
    ShowPage(Pages::Edit);
    return;
  }
  Show(noInternetTip, true);
  if (noInternetTipText) noInternetTipText->SetText(GamesShell().GetLocalization("_NEEDINTERNET"));
}

void LoginManagerScript::ShowPage(Pages page) {
  currentPage = page;
  if (page == Pages::Profile) {
    Show(ProfilePage, true);
    Show(EditPage, false);
    UpdateProfileButtons();
    // Each return to the list saves the store, which covers both a finished edit and a cancelled
    // one whose slot was blanked.
    if (GAMEDATA::instance) GAMEDATA::instance->SAVE();
    return;
  }
  Show(ProfilePage, false);
  Show(EditPage, true);
  if (BrusherProfile* slot = EditedProfile()) {
    // The draft starts without a name and with the first avatar. Age is left alone, so
    // FillEditPage shows an age the slot already has.
    slot->Name.clear();
    slot->Image = 0;
  }
  // Kept equal to the slot's Image, because EditDoneButtonAction takes the avatar from imageIndex.
  imageIndex = 0;
  FillEditPage();
}

// ---- edit page ---------------------------------------------------------------------------

void LoginManagerScript::FillEditPage() {
  BrusherProfile* slot = EditedProfile();
  auto& shell = GamesShell();
  // 1. Name.
  if (EditNameInputRich)
    EditNameInputRich->SetTextWithoutNotify(slot && slot->Alive ? slot->displayName() : std::string());
  if (InputPlaceHolderRich) InputPlaceHolderRich->SetText(shell.GetLocalization("_ENTER_NAME"));
  // 2. Background of the selected level.
  if (!EditBGManager && EditPage) EditBGManager = EditPage->GetComponentInChildren<UILevelBGManager>(true);
  if (EditBGManager) EditBGManager->SetSprite();
  // 3. Avatars.
  DrawAvatars();
  // 4. Field colours.
  for (auto* field : {EditNameInputRich, AgeInputFieldRich})
    if (field && field->TextComponent()) field->TextComponent()->color = gseam::CorporateColors::signalBlue();
  // 5. Age.
  if (AgeInputFieldRich) {
    // The cast gives null when the placeholder is no text label, and the prompt is then left out.
    AgePlaceholderRich = dynamic_cast<platform::ui::TextLabel*>(AgeInputFieldRich->Placeholder());
    // Age 0 means that no age is set: the field stays empty and the placeholder asks for one. An
    // age of 7 fills in "7" and empties the placeholder.
    const bool hasAge = slot && slot->Age > 0;
    AgeInputFieldRich->SetTextWithoutNotify(hasAge ? std::to_string(slot->Age) : std::string());
    if (AgePlaceholderRich)
      AgePlaceholderRich->SetText(hasAge ? std::string() : shell.GetCommonLocalization("_ProfileMenu_Edit_EnterAge"));
  }
}

void LoginManagerScript::DrawAvatars() {
  const BrusherProfile* slot = EditedProfile();
  const int image = slot ? slot->Image : 0;
  if (EditImage) EditImage->SetSprite(At(CharacterIconImage, image));
  // Bounded by MaxEditImage as well as by the list, so a scene with fewer buttons than avatars is
  // fine.
  for (int j = 0; j < MaxEditImage && j < static_cast<int>(EditImageButton.size()); ++j)
    if (auto* button = EditImageButton[static_cast<std::size_t>(j)])
      button->SetSprite(j == image ? At(CharacterImageOn, j) : At(CharacterImageOff, j));
}

void LoginManagerScript::EditImageAction(int image) {
  GamesShell().PlayButtonSound(0);
  // The choice goes to two places: DrawAvatars reads the slot's Image, while EditDoneButtonAction
  // writes imageIndex into the slot after initialising it.
  if (BrusherProfile* slot = EditedProfile()) slot->Image = image;
  imageIndex = image;
  DrawAvatars();
}

std::string LoginManagerScript::CleanName(const std::string& text) {
  // Spaces are dropped before the cut, so they do not use up the limit: with a limit of 2, "a b c"
  // would give "ab". Going byte by byte is harmless in UTF-8, where a space byte never occurs
  // inside a longer character.
  std::string noBlanks;
  for (char c : text)
    if (c != ' ') noBlanks += c;
  return gseam::TextHelpers::FormatProfileName(platform::text::Utf16Left(noBlanks, kNameLimit));
}

std::string LoginManagerScript::CleanAge(const std::string& text) {
  return gseam::TextHelpers::FormatNumberString(text, kAgeDigits);
}

void LoginManagerScript::EditNameInputUpdate() {
  if (!EditNameInputRich) return;
  const std::string cleaned = CleanName(EditNameInputRich->GetText());
  // The field is written only when cleaning changed something, and without notification, so that
  // the correction does not set off the change handler again.
  if (cleaned != EditNameInputRich->GetText()) EditNameInputRich->SetTextWithoutNotify(cleaned);
}

void LoginManagerScript::EditNameInputDone() {
  GamesShell().PlayButtonSound(0);
  // The typed name reaches the slot here, not during typing. CheckNameIsValid judges this stored
  // name and not the text in the field.
  if (BrusherProfile* slot = EditedProfile(); slot && EditNameInputRich) slot->Name = EditNameInputRich->GetText();
}

void LoginManagerScript::AgeInputUpdate() {
  if (!AgeInputFieldRich) return;
  const std::string cleaned = CleanAge(AgeInputFieldRich->GetText());
  // std::stoi throws on an empty string, hence the test. An empty field or a zero leaves the
  // slot's age as it was: deleting "12" digit by digit stores 1 and then keeps it.
  if (!cleaned.empty()) {
    const int age = std::stoi(cleaned);  // at most two digits
    if (age > 0)
      if (BrusherProfile* slot = EditedProfile()) slot->Age = age;
  }
  if (cleaned != AgeInputFieldRich->GetText()) AgeInputFieldRich->SetTextWithoutNotify(cleaned);
}

void LoginManagerScript::SetInputNameText(const std::string& text) {
  if (EditNameInputRich) EditNameInputRich->SetText(text);
}

// More than a test: a name already taken is also removed from the edited slot, and the placeholder
// is changed to say so. Case is ignored, so "Mia" and "mia" clash. Empty names in other slots
// cannot match, because an empty edited name is turned down first.
bool LoginManagerScript::CheckNameIsValid() {
  BrusherProfile* slot = EditedProfile();
  if (!slot || slot->Name.empty()) return false;
  const std::string name = platform::text::ToLower(slot->Name);
  for (int i = 0; ProfileData && i < static_cast<int>(ProfileData->size()) && i < MaxProfile; ++i) {
    if (i == EditProfileIndex) continue;
    if (platform::text::ToLower((*ProfileData)[static_cast<std::size_t>(i)].Name) != name) continue;
    slot->Name.clear();
    if (InputPlaceHolderRich) InputPlaceHolderRich->SetText(GamesShell().GetLocalization("_NAMETAKEN"));
    return false;
  }
  return true;
}

void LoginManagerScript::EditDoneButtonAction() {
  auto& shell = GamesShell();
  // A true result also proves that the edited slot exists, which is why the pointer further down
  // is used without a null test.
  const bool nameValid = CheckNameIsValid();
  if (!nameValid || !AgeInputFieldRich || AgeInputFieldRich->GetText().empty()) {
    shell.PlayButtonSound(1);
    for (auto* field : {EditNameInputRich, AgeInputFieldRich})
      if (field)
        shell.Shake(platform::ui::RectTransform::Of(field), {1, 0}, kShakeDuration, kShakeSpeed, kShakeDeviation);
    // Emptying the field brings its placeholder into view, and with it the notice that
    // CheckNameIsValid may have put there.
    if (EditNameInputRich) EditNameInputRich->SetTextWithoutNotify("");
    return;
  }
  shell.PlayButtonSound(0);
  BrusherProfile* slot = EditedProfile();
  // Initialised first, so that the age and avatar written next stand whatever InitiateProfile
  // sets.
  slot->InitiateProfile();
  // Relies on AgeInputUpdate having left nothing but digits in the field, since std::stoi throws
  // on text that does not start with a number.
  slot->Age = std::stoi(AgeInputFieldRich->GetText());  // at most two digits; "0" or "00" is 0
  slot->Image = imageIndex;
  editProfileOpActive = true;
  // The loading layer goes up before the post, because EditProfileResult takes it down; in the
  // other order an immediate answer would leave it showing.
  shell.ShowLoadingLayer(true);
  PostEditedProfile();
  ShowPage(Pages::Profile);
}

// Sends the slot at EditProfileIndex as it stands, without reading the form, which lets RetrySync
// repeat the post from the list page.
void LoginManagerScript::PostEditedProfile() {
  const BrusherProfile* slot = EditedProfile();
  if (!slot) return;
  GamesAccountSeam& accounts = GamesAccounts();
  accounts.EditProfile(accounts.user_id(), slot->Name, previousNames, slot->Age, gameObject(), "EditProfileResult",
                       false);
}

void LoginManagerScript::EditExitButtonAction() {
  GamesShell().PlayButtonSound(1);
  // Cancelling replaces the whole slot with a fresh profile, so the name, age and avatar entered
  // so far are dropped together.
  if (BrusherProfile* slot = EditedProfile()) *slot = BrusherProfile();
  ShowPage(Pages::Profile);
}

void LoginManagerScript::EditProfileResult(const Value& result) {
  auto& shell = GamesShell();
  shell.HideLoadingLayer();
  // An int in the message marks an error; a value of another type passes as success.
  if (result.TryAs<int>()) shell.ShowTextAlert(shell.GetCommonLocalization("_ServerResponse_Error_Generic"));
  // Raised after an error too, so that Update still synchronises and the slots follow what the
  // server holds.
  editProfileResultDone = true;
}

void LoginManagerScript::noInternetTipDisabdle() { Show(noInternetTip, false); }

void LoginManagerScript::RetrySync() {
  if (syncingText) syncingText->SetText(GamesShell().GetLocalization("_SYNCPROFILE"));
  Show(reSync, false);
  PostEditedProfile();
}

// ---- log-out -----------------------------------------------------------------------------

void LoginManagerScript::LogOut() {
  // 1. Every living slot blank, stored.
  if (GAMEDATA* store = GAMEDATA::instance) {
    // The slots are blanked before UpdateProfileButtons runs below; it then finds none alive and
    // leaves button 0 as the create button.
    for (int i = 0; i < static_cast<int>(store->PROFILE.size()); ++i)
      if (store->PROFILE[static_cast<std::size_t>(i)].Alive) store->DeleteByIndex(i);
    store->SAVE();
  }
  // 2. The log-in page.
  if (loginObj) {
    GameObject* page = platform::ui::Instantiate(loginObj, {0, 0, 0}, platform::ui::Quaternion::identity(),
                                                 targetCanvas);
    // Held in a static ObjectRef, so the reference to the page does not depend on this component
    // staying alive.
    loginPage = platform::engine::ObjectRef<GameObject>(page);
    if (page) {
      page->SetActive(true);
      if (auto* rect = page->GetComponent<platform::ui::RectTransform>()) rect->anchoredPosition = {0, 0};
    }
  }
  // 3. The account logged out (e-mail, token, user id and level emptied).
  GamesAccounts().LogOutAccount();
  // 4. Only the first create button stays.
  UpdateProfileButtons();
  // 5.
  PlayerPrefs::DeleteAll();
}

// ---- terms check -------------------------------------------------------------------------

void LoginManagerScript::SendTermsCheck() {
  GamesAccountSeam& accounts = GamesAccounts();
  // The user id goes into the query encoded, so that no stored text can change the request.
  const std::string url =
      accounts.apiRoot() + "/account/info?user_id=" + platform::http::EncodeQueryComponent(accounts.user_id());
  // The empty body makes this a GET. Neither callback captures this component, so both work on the
  // response and static helpers alone.
  wwwDataCall(
      url, "", {{"Content-Type", "application/json"}, {"Auth", accounts.token()}},
      [](const platform::http::Response& response) {
        switch (ReadTermsAnswer(response)) {
          case TermsOutcome::LogOut:
            GamesShell().LogoutAndReset();
            break;
          case TermsOutcome::Agreed:
            // Once stored, this key makes Start skip the request on later visits.
            PlayerPrefs::SetInt(AgreeToTermsKey, 1);
            break;
          case TermsOutcome::Nothing:
            break;
        }
      },
      [](const platform::http::Response& response) {
        // An error status is an answer too (a 2xx never lands here); anything else is a
        // transport failure or the time-out.
        if (response.error_kind != platform::http::ErrorKind::Status)
          Ondavi::OVDebug::Log("Account info request failed: " + response.error);
      });
}

// Logging out takes a readable 2xx answer whose agreed_to_terms_on is absent, empty or not a
// string. Failed requests, other statuses and bodies that are no JSON object give Nothing, so a
// bad connection does not throw the user out.
LoginManagerScript::TermsOutcome LoginManagerScript::ReadTermsAnswer(const platform::http::Response& response) {
  if (!response.Succeeded() || response.status_code < 200 || response.status_code > 299) return TermsOutcome::Nothing;
  // With exceptions switched off by the last argument, broken JSON comes back as a discarded
  // value, which the next test catches.
  const nlohmann::json body = nlohmann::json::parse(response.Text(), nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    logger.Warn(Ondavi::LogContext().Add("status", response.status_code),
                "The account info could not be read; the terms are checked again at the next visit.");
    return TermsOutcome::Nothing;
  }
  infoJson info;
  if (auto it = body.find("agreed_to_terms_on"); it != body.end() && it->is_string())
    info.agreed_to_terms_on = it->get<std::string>();
  return info.agreed_to_terms_on.empty() ? TermsOutcome::LogOut : TermsOutcome::Agreed;
}

void LoginManagerScript::wwwDataCall(const std::string& url, const std::string& postData,
                                     std::vector<std::pair<std::string, std::string>> headers,
                                     std::function<void(const platform::http::Response&)> successAction,
                                     std::function<void(const platform::http::Response&)> failedAction) {
  platform::http::Request request = postData.empty()
                                        ? platform::http::Request::Get(url)
                                        : platform::http::Request::PostRaw(url, postData, "application/json");
  for (auto& [name, value] : headers) request.WithHeader(name, value);
  // The request gets the same limit as the coroutine's own deadline, converted from seconds to
  // milliseconds.
  request.WithTimeout(std::chrono::milliseconds(static_cast<int>(kTermsCheckTimeout * 1000)));
  StartCoroutine(WebRequestTask(std::move(request), std::move(successAction), std::move(failedAction)));
}

// The parameters are taken by value so that they live in the coroutine's frame; references could
// dangle once it is suspended.
Coroutine LoginManagerScript::WebRequestTask(platform::http::Request request,
                                             std::function<void(const platform::http::Response&)> successAction,
                                             std::function<void(const platform::http::Response&)> failedAction) {
  struct Answer {
    bool done = false;
    platform::http::Response response;
  };
  // Shared with the transport's callback, so an answer that arrives after the deadline, or after
  // the coroutine was dropped, still writes to live memory and is simply not read.
  auto answer = std::make_shared<Answer>();
  WebTransport send = Transport() ? Transport() : WebTransport(SendThroughDefaultClient);
  send(std::move(request), [answer](const platform::http::Response& response) {
    answer->response = response;
    answer->done = true;
  });
  // Unscaled time keeps the deadline running at its normal pace while game time is paused or
  // slowed. It also ends the wait when a transport never calls back.
  const double deadline = platform::engine::Time::UnscaledTime() + kTermsCheckTimeout;
  // A named awaiter (g++ 12 destroys a temporary one twice when the task is dropped).
  WaitUntil finished([answer, deadline] { return answer->done || platform::engine::Time::UnscaledTime() >= deadline; });
  co_await finished;
  if (!answer->done) {
    // The unanswered request is given an error of its own, so that it takes the failure path below
    // like any other transport error.
    answer->response.error_kind = platform::http::ErrorKind::Timeout;
    answer->response.error = "no answer within 15 s";
  }
  if (answer->response.Succeeded()) {
    if (successAction) successAction(answer->response);
  } else if (failedAction) {
    failedAction(answer->response);
  }
}

}  // namespace app
