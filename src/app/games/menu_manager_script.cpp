/*
 * Runs the game menu for the active profile: it switches the panels, loops the avatar picture,
 * edits the avatar, shows statistics and settings and checks whether a game may start. Start
 * fetches the profile from the store, opens the menu page and then reacts to the flags a finished
 * game left behind; after that the button actions switch panels, and Escape takes the way back
 * from whichever is open. The profile is held by pointer, so it has to be fetched again after the
 * store has sorted its slots. The menu and editor pictures share one animation id, so starting one
 * stops the other. A small companion script swaps the start button for a loading message.
 */
#include "app/games/menu_manager_script.h"

#include "app/games/chronos.h"
#include "app/games/game_data.h"
#include "app/games/game_input.h"
#include "app/games/game_system.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_screens_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/games/games_ui_seam.h"
#include "app/games/menu_pages.h"
#include "app/shell/seam_screens.h"
#include "device/core/ov_log.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "platform/ui/input.h"
#include "platform/ui/transform.h"
#include "platform/ui/tween.h"

namespace app {

using platform::engine::GameObject;
using platform::engine::PlayerPrefs;

namespace {

const Ondavi::Logger logger{"App.MenuManager"};

// The parents' web dashboard (a setting of the build).
const char* const kParentDashboardUrl = "https://family.invalid/dashboard";

// Accepts null, so scenes may leave panels out, and skips objects already in the wanted state. It
// compares the object's own switch, not whether its parents are visible too.
void Show(GameObject* g, bool on) {
  if (g && g->ActiveSelf() != on) g->SetActive(on);
}
bool Shown(const GameObject* g) { return g && g->ActiveSelf(); }

// Gives an empty T for a negative or too large index instead of reading outside the list. With two
// sprites, index 2 yields an empty sprite pointer.
template <class T>
T At(const std::vector<T>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : T{};
}

}  // namespace

MenuManagerScript::~MenuManagerScript() = default;

// The launch message is registered here, before Start has fetched the profile. ButtonActionStart
// therefore fetches the profile itself when it is still null.
void MenuManagerScript::Awake() {
  Show(InfoPanel, false);
  Show(NoConnectionPanel, false);
  Show(LeaderboardPanel, false);
  Show(LoadingPanel, true);
  // The connection screen's launch message.
  RegisterMessage("ButtonActionStart", [this](const platform::engine::Value&) { ButtonActionStart(); });
}

// The order matters: the profile must be known before the menu page draws it, and the pages are
// switched on before ShowMenuPage hides them, so that each has been active once. The result of a
// game comes later still, because its panels open on top of the menu page.
void MenuManagerScript::Start() {
  auto& shell = GamesShell();
  // 1. The screen may sleep again.
  platform::engine::Screen::SetSleepTimeout(platform::engine::Screen::kSystemSetting);
  // 2. All pages shown once (the menu page below hides all but itself).
  for (GameObject* page : {StatsPanel, AchievementsPanel, MenuPanel, EditorPanel, SettingsWindow}) Show(page, true);
  // 3. Music.
  shell.PlayGameMusic(MusicClip, 0.25f, MusicVolume);
  // 4.
  if (!StatsManager) StatsManager = GetComponent<StatsManagerScript>();
  GAMEDATA* store = GAMEDATA::instance;
  Profile = store ? store->GetActiveProfile() : nullptr;
  // The menu still opens without a profile; the steps that need one test the pointer and are
  // skipped.
  if (!Profile) logger.Error("The game menu opened without an active profile.");
  // 5.
  ShowMenuPage();
  // 6. The info switch of this profile, created on.
  if (Profile) {
    // The switch is stored under the profile's name, so a renamed profile starts with it on again,
    // and profiles of equal name share one setting.
    const std::string key = Profile->Name + InfoKeySuffix;
    if (PlayerPrefs::HasKey(key)) {
      BoolInfo = PlayerPrefs::GetInt(key) > 0;
    } else {
      PlayerPrefs::SetInt(key, 1);
      BoolInfo = true;
    }
    DrawInfoSwitch(BoolInfo);
  }
  // 8. After a game: the first of level-up, rewards, statistics.
  if (store) {
    // Read before the branches, whose actions may work on the store. Only the first matching
    // result is shown, yet all three flags are cleared together: after a new level and a high
    // score in one game, the level animation plays and the statistics do not open, now or at the
    // next visit.
    const bool any = store->NewLevelUnlocked || store->NewRewardUnlocked || store->NewHighScore;
    if (store->NewLevelUnlocked) {
      Show(MenuAnim, true);
      shell.MenuAnimationPlay(MenuAnim, Profile ? Profile->level : 0);
    } else if (store->NewRewardUnlocked) {
      ButtonActionAchievements();
    } else if (store->NewHighScore) {
      ButtonActionStatus();
    }
    if (any) {
      store->NewLevelUnlocked = store->NewRewardUnlocked = store->NewHighScore = false;
      store->ResetLeaderboardAlive();
    }
  }
  // 9. The "new" badge of the active slot.
  for (std::size_t i = 0; i < parentButtonClicked.size(); ++i)
    parentButtonClicked[i] = PlayerPrefs::GetInt(parentButtonClickedKey[i], 0);
  const int active = store ? store->ActiveProfileIndex : 0;
  // The range tests come first so that the lookup is reached only with a valid index. A slot
  // outside the list, such as -1, counts as new, just like a slot whose stored count is 0.
  const bool fresh = active < 0 || active >= static_cast<int>(parentButtonClicked.size()) ||
                     parentButtonClicked[static_cast<std::size_t>(active)] == 0;
  Show(icon_New, fresh);
  // 10., 11.
  CheckFeedback();
  if (store) store->SendScore();
}

void MenuManagerScript::Update() {
  // Acts on release, so holding the key closes one thing only.
  if (!platform::ui::Input::GetKeyUp(platform::engine::KeyCode::Escape)) return;
  if (Shown(AchievementsPanel)) {
    // The reward tip lies inside the achievements, so it is closed first and a second press leaves
    // the page.
    if (Shown(RewardTipsPanel) && RewardTips)
      RewardTips->ActionReturnButton();
    else
      ButtonActionAchievementsReturn();
  } else if (Shown(StatsPanel)) {
    ButtonActionStatusReturn();
  } else if (Shown(EditorPanel)) {
    // nothing: the editor is left through Done
  } else if (Shown(SettingsWindow)) {
    ButtonActionSettingsReturn();
  } else {
    // With no panel open over the menu, Escape does the same as the login button and goes back to
    // the profile selection.
    ButtonActionLogin();
  }
}

// ---- pages -------------------------------------------------------------------------------

void MenuManagerScript::ShowMenuPage() {
  for (GameObject* page : {SettingsWindow, StatsPanel, AchievementsPanel, EditorPanel}) Show(page, false);
  Show(MenuPanel, true);
  if (Profile && Profile->Image >= 0 && Profile->Image < static_cast<int>(CharacterIconFrames.size())) {
    AnimateSprite(CharacterIconFrames[static_cast<std::size_t>(Profile->Image)].Frames, MenuImage, kAnimationSpeed);
    if (ProfileName) ProfileName->SetText(Profile->displayName());
  }
  auto& shell = GamesShell();
  // Outside the seasonal window a stored "on" becomes "off".
  shell.UpdateChristmasActiveState(shell.IsChristmasActive());
}

// Drives a frame number from 0 to the last index and back without end. Four frames show 0, 1, 2,
// 3, 2, 1, 0 and so on, evenly timed through the linear ease.
void MenuManagerScript::AnimateSprite(const std::vector<platform::ui::SpritePtr>& frames, platform::ui::Image* image,
                                      float speed) {
  // Done before the early returns, so an older loop cannot overwrite the still picture set for an
  // empty frame list.
  platform::ui::Tweens::Kill(kAnimationId);
  if (!image) return;
  if (frames.empty()) {
    image->SetSprite(At(CharacterIconImage, Profile ? Profile->Image : 0));
    return;
  }
  // The loop has no end of its own and can outlast the picture. The reference turns empty when the
  // image is destroyed, and the callback then kills the tween.
  platform::engine::ObjectRef<platform::ui::Image> target(image);
  // Getter and setter both need the current frame after this method has returned, so the counter
  // is shared and the frames are copied into the callback.
  auto counter = std::make_shared<int>(0);
  image->SetSprite(frames.front());
  platform::ui::Tweens::To([counter] { return *counter; },
                           [counter, target, frames](int frame) {
                             if (!target) {
                               platform::ui::Tweens::Kill(kAnimationId);
                               return;
                             }
                             *counter = frame;
                             target->SetSprite(At(frames, frame));
                           },
                           static_cast<int>(frames.size()) - 1, speed)
      .SetEase(platform::ui::Ease::Linear)
      .SetLoops(-1, platform::ui::LoopType::Yoyo)
      .SetId(kAnimationId);
}

void MenuManagerScript::ShowEditorPage() {
  for (GameObject* page : {MenuPanel, StatsPanel, AchievementsPanel, SettingsWindow}) Show(page, false);
  Show(EditorPanel, true);
  // The page is already visible here; without a profile its labels and picture stay as they were.
  if (!Profile) return;
  for (auto* label : {ProfileText, ProfileAge}) {
    if (!label) continue;
    label->color = gseam::CorporateColors::signalBlue();
    gseam::SetTextSize(*label, gseam::TextSize::XLARGE);
  }
  if (ProfileText) ProfileText->SetText(Profile->displayName());
  if (ProfileAge) ProfileAge->SetText(std::to_string(Profile->Age));
  if (Profile->Image >= 0 && Profile->Image < static_cast<int>(CharacterIconFrames.size()))
    AnimateSprite(CharacterIconFrames[static_cast<std::size_t>(Profile->Image)].Frames, ProfileImage, kAnimationSpeed);
  DrawEditorAvatars();
}

void MenuManagerScript::DrawEditorAvatars() {
  // Without a profile, avatar 0 is drawn as the chosen one.
  const int image = Profile ? Profile->Image : 0;
  for (int j = 0; j < static_cast<int>(EditImage.size()); ++j)
    if (auto* button = EditImage[static_cast<std::size_t>(j)])
      button->SetSprite(j == image ? At(CharacterImageOn, j) : At(CharacterImageOff, j));
}

// ---- controls ----------------------------------------------------------------------------

bool MenuManagerScript::LevelPlayable(int selected, int profileLevel, int maxLevel, bool seasonal) {
  // The selection counts from 0 and the profile's level from 1: level 3 opens selections 0, 1 and
  // 2, but not 3. In the season the last entry is open to everyone, so with 10 levels selection 9
  // passes even at level 1.
  return selected < profileLevel || (seasonal && selected >= maxLevel - 1);
}

bool MenuManagerScript::WeekOver(const BrusherProfile::Date& lastBrushDay) {
  // The comparison is strict, so brushing on the first day of the current week still belongs to
  // this week, and the day before does not.
  return lastBrushDay.Date() < gseam::Morvent_StartOfWeek();
}

void MenuManagerScript::ButtonActionStart() {
  GAMEDATA* store = GAMEDATA::instance;
  if (!store || store->CurrentSelectedLevel() == -1) return;  // the carousel is moving
  auto& shell = GamesShell();
  // Played after the carousel test, so a tap during the movement has no effect at all, not even a
  // sound.
  shell.PlayButtonSound(0);
  if (!Profile) Profile = store->GetActiveProfile();
  if (!Profile) return;
  // Tested before the weekly score is touched, so a tap on a locked level only shows the alert and
  // leaves the profile unchanged.
  if (!LevelPlayable(store->CurrentSelectedLevel(), Profile->level, store->MaxLevel(), shell.IsChristmasActive())) {
    shell.ShowTextAlert(shell.GetLocalization("_Text_MenuMessage_LevelLocked"));
    return;
  }
  // A score of an earlier week no longer counts (in memory only).
  if (WeekOver(Profile->lastBrushDay)) Profile->WeeklyScore = 0;
  if (LoadingTips) shell.TipSystemSetup(LoadingTips, false);
}

void MenuManagerScript::ButtonActionEdit() {
  GamesShell().PlayButtonSound(0);
  ShowEditorPage();
}

// Changes the profile in memory at once; the store is written only by ButtonActionDone. The image
// is a list index from 0 upwards, and only its upper end is tested before the frames are read.
void MenuManagerScript::ButtonActionImage(int image) {
  if (Profile) Profile->Image = image;
  DrawEditorAvatars();
  if (Profile && image < static_cast<int>(CharacterIconFrames.size()))
    AnimateSprite(CharacterIconFrames[static_cast<std::size_t>(image)].Frames, ProfileImage, kAnimationSpeed);
  GamesShell().PlayButtonSound(0);
}

void MenuManagerScript::ButtonActionDone() {
  GamesShell().PlayButtonSound(0);
  // The profile goes back into the active slot and the store is written. The store sorts
  // the slots when it writes, so the menu keeps the active slot's profile afterwards.
  if (GAMEDATA* store = GAMEDATA::instance; store && Profile) {
    // A copy is passed because Profile may point into the slots that the store rewrites and sorts
    // during the call. ShowMenuPage has to follow the new fetch, as it draws from the pointer.
    const BrusherProfile copy = *Profile;
    store->SAVE(copy, -1);
    Profile = store->GetActiveProfile();
  }
  ShowMenuPage();
}

float MenuManagerScript::GetPositionScore(float data, int num) {
  // Average time per game, as a share of the time set for a side. With 60 over 4 games and a side
  // time of 30 the result is 15 / 30 = 0.5. No games or a side time of 0 gives 0 instead of a
  // division by zero.
  const float perGame = num > 0 ? data / static_cast<float>(num) : 0.0f;
  const float sides = static_cast<float>(Chronos::sidesTime());
  return sides > 0 ? perGame / sides : 0.0f;
}

void MenuManagerScript::ButtonActionStatus() {
  // Fetched again so that the figures come from the slot that is active now. Start also calls this
  // method after a high score.
  if (GAMEDATA::instance) Profile = GAMEDATA::instance->GetActiveProfile();
  Show(StatsPanel, true);
  if (StatsManager && Profile) {
    const float up = GetPositionScore(Profile->ValidUpTime, Profile->Games);
    const float down = GetPositionScore(Profile->ValidDownTime, Profile->Games);
    const float left = GetPositionScore(Profile->ValidLeftTime, Profile->Games);
    const float right = GetPositionScore(Profile->ValidRightTime, Profile->Games);
    // The overall value is the plain mean of the four sides: 0.8, 0.6, 0.4 and 0.2 give 0.5.
    StatsManager->OpenStats(Profile->Score, (up + down + left + right) / 4.0f, up, down, left, right);
  }
  GamesShell().PlayButtonSound(0);
}

// The menu page stayed on beneath the statistics, so hiding the panel is enough. Return actions
// play sound 1, opening ones sound 0.
void MenuManagerScript::ButtonActionStatusReturn() {
  Show(StatsPanel, false);
  GamesShell().PlayButtonSound(1);
}

void MenuManagerScript::ButtonActionAchievements() {
  // Restarted before the panel appears. The settings are hidden as well, so closing the
  // achievements leads to the menu and not back to the settings.
  if (RewardsManager) RewardsManager->ReStartRewards();
  Show(SettingsWindow, false);
  Show(AchievementsPanel, true);
  GamesShell().PlayButtonSound(0);
}

void MenuManagerScript::ButtonActionAchievementsReturn() {
  Show(AchievementsPanel, false);
  // Called on leaving and not on opening, so the store keeps its record of new unlocks while the
  // page is open.
  if (GAMEDATA::instance) GAMEDATA::instance->ResetNewUnlocks();
  GamesShell().PlayButtonSound(1);
}

void MenuManagerScript::ButtonActionSettings() {
  auto& shell = GamesShell();
  shell.PlayButtonSound(0);
  Show(SettingsWindow, true);
  if (settingsHeader) settingsHeader->SetText(shell.GetLocalization("_SETTING"));
  Show(settingsMenu_pulsarModeSelect, false);
  DrawSoundButton();
  GameInputSeam& brush = GameInput();
  // The brush type is asked for only when the connection is ready. The answer is taken once per
  // opening, so a brush that connects while the settings are open shows its button at the next
  // opening.
  const bool modeButton = brush.GetConnectionState(1) == Ondavi::ConnectionState::Ready && brush.IsElectric(1);
  Show(brushModeButton, modeButton);
  // The sound button makes room when the mode button is shown, and otherwise returns to the
  // centre.
  if (SettingSoundImage)
    platform::ui::RectTransform::Of(SettingSoundImage)->anchoredPosition = {modeButton ? kModeButtonSoundX : 0.0f, 0};
}

void MenuManagerScript::DrawSoundButton() {
  if (SettingSoundImage) SettingSoundImage->SetSprite(GamesShell().SoundOn() ? SoundOn : SoundOff);
}

void MenuManagerScript::ButtonActionSettingsReturn() {
  GamesShell().PlayButtonSound(1);
  Show(SettingsWindow, false);
}

void MenuManagerScript::ButtonActionSettingsSound() {
  auto& shell = GamesShell();
  // The click has to be heard in both directions. Switching off plays it while sound is still on;
  // switching on needs the forced variant, because sound is still off at that moment.
  if (shell.SoundOn())
    shell.PlayButtonSound(1);  // before it goes off
  else
    shell.ForcePlayButtonSound(0);
  shell.ToggleSound();
  // Drawn after the toggle, since the picture is chosen from the shell's current state.
  DrawSoundButton();
}

void MenuManagerScript::ButtonActionSettingsInfo() {
  // Chosen by the old state, before the flip: switching off plays 1, switching on plays 0.
  GamesShell().PlayButtonSound(BoolInfo ? 1 : 0);
  DrawInfoSwitch(!BoolInfo);
}

// Draws and stores in one step, so the picture, BoolInfo and the saved value stay equal. Start
// passes the loaded value through here too, which writes it back as 0 or 1.
void MenuManagerScript::DrawInfoSwitch(bool value) {
  BoolInfo = value;
  if (SettingInfoImage) SettingInfoImage->SetSprite(value ? InfoON : InfoOFF);
  if (Profile) PlayerPrefs::SetInt(Profile->Name + InfoKeySuffix, value ? 1 : 0);
}

void MenuManagerScript::ShowETB_ModeSelect() {
  Show(settingsMenu_pulsarModeSelect, true);
  if (modeSelectPanel) Screens().modeSelect->Setup(*modeSelectPanel, IModeSelectSeam::DisplayMode::SETTINGSMENU);
}

void MenuManagerScript::ButtonActionInfo() {
  Show(InfoPanel, true);
  GamesShell().PlayButtonSound(0);
}

void MenuManagerScript::ButtonActionLogin() {
  GamesShell().PlayButtonSound(1);
  StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine(GAMESYSTEM::LoginSceneName));
  // Set right after the scene change has been started, without waiting for the login scene to
  // load.
  GamesAccounts().SetUserLoggedin(true);
}

void MenuManagerScript::OnChristmasToggleChanged(bool isOn) { GamesShell().UpdateChristmasActiveState(isOn); }

void MenuManagerScript::CheckFeedback() {
  if (PlayerPrefs::HasKey(FeedbackShownKey) && PlayerPrefs::GetInt(FeedbackShownKey) != 0) return;
  if (!Profile) return;
  // Counts the entries equal to 1 in two neighbouring runs of seven, 23 to 29 and 16 to 22. Both
  // need at least two: marks at 17, 20 and 24 give 2 in the lower run but only 1 in the upper, so
  // nothing is shown. The list must have at least 30 entries.
  int a = 0, b = 0;
  for (int i = 23; i <= 29; ++i) a += Profile->brushMonth[static_cast<std::size_t>(i)] == 1;
  for (int i = 16; i <= 22; ++i) b += Profile->brushMonth[static_cast<std::size_t>(i)] == 1;
  if (a < 2 || b < 2) return;
  if (m_feedBack) {
    platform::engine::Destroy(m_feedBack.Get());
  } else if (GameObject* popup = GamesScreens().CreateFeedbackPopup(UIroot)) {
    if (auto* t = platform::ui::Transform::Of(popup)) t->SetLocalPosition({0, 0, 0});
    popup->SetActive(true);
    m_feedBack = platform::engine::ObjectRef<GameObject>(popup);
  }
  // From now on the first test of this method returns at once, in later menus too.
  PlayerPrefs::SetInt(FeedbackShownKey, 1);
}

// ---- minor operations --------------------------------------------------------------------

void MenuManagerScript::UpdateProfileSyncer() {
  // May be called repeatedly: until a usable serial arrives nothing is changed, and after the
  // first registration the flag stops further ones.
  if (profileSynced_ || !Profile) return;
  GameInputSeam& brush = GameInput();
  // Relies on the order of the states, so that Connected and the states above it pass.
  if (brush.GetConnectionState(1) < Ondavi::ConnectionState::Connected) return;
  const std::string serial = brush.GetSerial(1);
  // An empty serial fails this test as well, so the next call tries again.
  if (!serial.starts_with("OV")) return;
  profileSynced_ = true;
  Profile->RegisterOndavi(serial);
}

void MenuManagerScript::ParentAppLink() { platform::engine::Application::OpenURL(kParentDashboardUrl); }

std::string MenuManagerScript::LoadEmailData() {
  // The address counts only when the state is at least 1000. SaveEmailData writes 1111, which
  // passes; a missing or lower state gives an empty string.
  if (PlayerPrefs::HasKey("EmailState") && PlayerPrefs::GetInt("EmailState") >= 1000)
    return PlayerPrefs::GetString("EmailAddress");
  return {};
}

void MenuManagerScript::SaveEmailData(const std::string& address) {
  PlayerPrefs::SetInt("EmailState", 1111);
  PlayerPrefs::SetString("EmailAddress", address);
}

// ---- MenuLoadingScript -------------------------------------------------------------------

void MenuLoadingScript::Awake() {
  // Both scripts must sit on the same object. The link is set in both directions, so the menu can
  // reach its loading display.
  MenuManager = GetComponent<MenuManagerScript>();
  if (MenuManager) MenuManager->MenuLoading = this;
}

void MenuLoadingScript::ActivateObject(GameObject* obj, bool active) { Show(obj, active); }

// The text decides the state: an empty message brings the start button back, any other replaces it
// with the pane that shows it.
void MenuLoadingScript::UpdateMessage(const std::string& message) {
  ActivateObject(StartButtonObj, message.empty());
  ActivateObject(LoadingPaneObj, !message.empty());
  if (MessageText) MessageText->SetText(message);
}

// Switches the same two objects as UpdateMessage but leaves the text alone, so a pane shown this
// way carries the last message set.
void MenuLoadingScript::StartActive(bool active) {
  ActivateObject(StartButtonObj, active);
  ActivateObject(LoadingPaneObj, !active);
}

}  // namespace app
