// "Menu Scene": the game menu's objects, placeholder art and control bindings.

#include "app/games/decorations.h"
#include "app/games/game_data.h"
#include "app/games/game_system.h"
#include "app/games/scene_parts.h"
#include "app/games/games_screens_seam.h"
#include "app/games/games_ui_seam.h"
#include "app/games/menu_manager_script.h"
#include "app/games/menu_pages.h"
#include "app/shell/seam_screens.h"
#include "app/shell/tip_system.h"
#include "app/shell/ui_animator.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/sprite.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"

namespace app {

using platform::engine::GameObject;
using platform::ui::RectTransform;
using platform::ui::TextLabel;
using platform::ui::Vector2;
using UiColor = platform::ui::Color;

namespace {

using scene_parts::Label;
using scene_parts::Picture;
using scene_parts::Place;

// Discards the returned manager, so that the registration at the end of the file gets a plain
// function with no arguments and no result.
void BuildMenuSceneEntry() { BuildMenuScene(); }

// The action runs on a tap, long after BuildMenuScene has returned, so callers must capture
// pointers and loop values by copy, as the lambdas below do, and never a reference to a local.
platform::ui::Button* Button(const char* name, GameObject* parent, const std::string& text, Vector2 size,
                             Vector2 position, std::function<void()> action) {
  platform::ui::Button* b = platform::ui::CreateButton(name, parent, text, size);
  Place(b, position);
  b->onClick.AddListener(std::move(action));
  return b;
}

// Returns the panel's object rather than the panel, because callers parent controls to it, store
// it in the menu and switch it on and off.
GameObject* Page(const char* name, GameObject* parent, UiColor color) {
  return platform::ui::CreatePanel(name, parent, color)->gameObject();
}

}  // namespace

// Builds in a fixed order: the manager components on a switched-off host, their pictures, the
// canvas with one page after another, and at the end the activation. Each page hands its controls
// to the component that drives them, so a control added here without that assignment stays unknown
// to its manager.
MenuManagerScript* BuildMenuScene() {
  GameObject* host = GameObject::Create("MenuManager");
  // The host stays off while components are added and their pointers filled. It is switched on as
  // the very last step, when all pages exist.
  host->SetActive(false);
  auto* menu = host->AddComponent<MenuManagerScript>();
  auto* loading = host->AddComponent<MenuLoadingScript>();
  menu->StatsManager = host->AddComponent<StatsManagerScript>();
  menu->RewardsManager = host->AddComponent<RewardsManagerScript>();
  menu->RewardTips = host->AddComponent<RewardTipManager>();

  menu->SoundOn = Picture("SoundOn", {120, 120});
  menu->SoundOff = Picture("SoundOff", {120, 120});
  menu->InfoON = Picture("InfoOn", {120, 120});
  menu->InfoOFF = Picture("InfoOff", {120, 120});
  // The avatar pairs hold the boy at index 0 and the girl at index 1. The frame lists below are
  // pushed in the same order, so one index selects matching art in all of them.
  menu->CharacterIconImage = {Picture("CharacterIconBoy", {420, 420}), Picture("CharacterIconGirl", {420, 420})};
  menu->CharacterImageOn = {Picture("AvatarBoyOn", {240, 240}), Picture("AvatarGirlOn", {240, 240})};
  menu->CharacterImageOff = {Picture("AvatarBoyOff", {240, 240}), Picture("AvatarGirlOff", {240, 240})};
  // Gives two entries of four frames each, named CharacterIconBoyFrame0 to
  // CharacterIconGirlFrame3.
  for (const char* figure : {"Boy", "Girl"}) {
    MenuManagerScript::CharacterIconFrameData frames;
    for (int f = 0; f < 4; ++f)
      frames.Frames.push_back(Picture(std::string("CharacterIcon") + figure + "Frame" + std::to_string(f), {420, 420}));
    menu->CharacterIconFrames.push_back(std::move(frames));
  }
  menu->MusicClip = platform::audio::AudioClip::Create("MenuMusic", 60.0f);

  // Positions on the pages count from the centre of this 1080 by 1920 area. The login button at
  // -460, 850 with side 110 therefore reaches x -515 and y 905, just inside the edges at -540 and
  // 960.
  platform::ui::Canvas* canvas = platform::ui::CreateCanvas("MenuCanvas", {1080, 1920}, 0, 0);
  GameObject* ui = canvas->gameObject();
  menu->UIroot = ui;

  // The menu page: avatar and name, the selected level and its start, the page buttons.
  GameObject* page = Page("MenuPanel", ui, gseam::CorporateColors::RebrandColours::lightBlue());
  menu->MenuPanel = page;
  AddMenuDecoration(page);
  menu->MenuImage = platform::ui::CreateImage("MenuImage", page, {320, 320});
  Place(menu->MenuImage, {0, 430});
  // A button component on the image itself makes the avatar tappable; it opens the editor.
  menu->MenuImage->gameObject()->AddComponent<platform::ui::Button>()->onClick.AddListener(
      [menu] { menu->ButtonActionEdit(); });
  menu->ProfileName = Label("ProfileName", page, "", {700, 90}, 56, {0, 210});
  // The level carousel: a paged list of level items, one page width apart.
  GameObject* levelArea = platform::ui::CreateUIObject("LevelSelectArea", page);
  RectTransform::Of(levelArea)->sizeDelta = {1080, 840};
  Place(RectTransform::Of(levelArea), {0, -250});
  // The canvas is not a child of the host, so the inactive host does not hold back components
  // created here. Switching this area off does that for the two level components until their
  // lists, pictures and listeners are set.
  levelArea->SetActive(false);
  GameObject* carousel = platform::ui::CreateUIObject("LevelCarousel", levelArea);
  // Gives 831.6 units. The factor equals the default of UILevelBGManager's
  // PercentBackTakesOfWidth, so a change to one should be matched in the other.
  const float itemSide = 1080 * 0.77f;
  RectTransform::Of(carousel)->sizeDelta = {itemSide, itemSide};
  platform::ui::HorizontalScrollSnap* list = platform::ui::CreateScrollSnap("LevelList", carousel, {itemSide, itemSide}, 0);
  // Alpha 0 hides the list's own background while the image component stays in place.
  list->GetComponent<platform::ui::Image>()->color = UiColor{1, 1, 1, 0};
  RectTransform* content = list->Content();
  // With both anchors on one point, sizeDelta is the content's real size and not a margin added to
  // its parent's size.
  content->anchorMin = content->anchorMax = {0.5f, 0.5f};
  content->sizeDelta = {itemSide, itemSide};
  // The level manager expects the picture as child 0 of the item and the lock as child 0 of the
  // picture. Anything added ahead of them would shift these places.
  GameObject* item = platform::ui::CreateUIObject("LevelItem", content->gameObject());
  RectTransform::Of(item)->sizeDelta = {itemSide, itemSide};
  platform::ui::Image* levelImage = platform::ui::CreateImage("LevelImage", item, {itemSide - 40, itemSide - 40});
  // Picture and lock take no touches, so a drag that begins on them goes to the list behind.
  levelImage->raycastTarget = false;
  platform::ui::Image* lock = platform::ui::CreateImage("Lock", levelImage->gameObject(), {160, 160});
  lock->SetSprite(Picture("LevelLock", {160, 160}));
  lock->raycastTarget = false;
  auto* levels = carousel->AddComponent<UILevelBGManager>();
  // A non-null ContentHolder is what puts the manager into carousel mode; left null, it would act
  // as a single picture.
  levels->ContentHolder = content;
  levels->ContentBase = item;
  levels->BGLevels = UILevelBGManager::DefaultLevels();
  levels->XmasLevel = UILevelBGManager::DefaultSeasonalLevel();
  auto* select = list->gameObject()->AddComponent<MenuLevelSelectHelperScript>();
  select->LevelTitleText = Label("LevelTitle", page, "", {700, 80}, 48, {0, 120});
  // The two events work as a pair: the first marks the selection as moving, the second delivers
  // the page index on which the list came to rest.
  list->OnSelectionChangeStartEvent.AddListener([select] { select->LevelSelectBegin(); });
  list->OnSelectionChangeEndEvent.AddListener([select](int p) { select->LevelSelectEnd(p); });
  GameObject* start = Button("StartButton", page, "Start", {360, 130}, {0, -660}, [menu] {
                        menu->ButtonActionStart();
                      })->gameObject();
  // The same start button is also given to the loading component below, so two components hold it
  // and either may change its state.
  select->ToHideOnLevelSelection = {start};
  // The badge sits on the avatar's upper right corner: the avatar is centred at 0, 430 with side
  // 320, which puts that corner at 160, 590. Without touches of its own, the badge leaves the
  // avatar tappable underneath.
  platform::ui::Image* badge = platform::ui::CreateImage("icon_New", page, {80, 80});
  badge->SetSprite(Picture("icon_New", {80, 80}));
  badge->raycastTarget = false;
  Place(badge, {150, 560});
  menu->icon_New = badge->gameObject();
  // Two buttons on each side of the middle: in the winter weeks the connection screen's
  // seasonal toggle stands in the middle above the bottom edge.
  Button("StatusButton", page, "Stats", {180, 110}, {-420, -840}, [menu] { menu->ButtonActionStatus(); });
  Button("AchievementsButton", page, "Rewards", {180, 110}, {-220, -840},
         [menu] { menu->ButtonActionAchievements(); });
  Button("SettingsButton", page, "Settings", {180, 110}, {220, -840}, [menu] { menu->ButtonActionSettings(); });
  Button("InfoButton", page, "Info", {180, 110}, {420, -840}, [menu] { menu->ButtonActionInfo(); });
  Button("LoginButton", page, "<", {110, 110}, {-460, 850}, [menu] { menu->ButtonActionLogin(); });
  // Created after the page's other controls, the transparent pane lies above them when shown. Its
  // message stands at 0, -660, exactly where the start button is.
  GameObject* pane = Page("LoadingPane", page, UiColor{1, 1, 1, 0});
  pane->SetActive(false);
  loading->StartButtonObj = start;
  loading->LoadingPaneObj = pane;
  loading->MessageText = Label("MessageText", pane, "", {800, 80}, 40, {0, -660});

  // The editor: avatar, name and age, two avatar buttons, Done.
  GameObject* editor = Page("EditorPanel", ui, UiColor::white());
  menu->EditorPanel = editor;
  menu->ProfileImage = platform::ui::CreateImage("ProfileImage", editor, {420, 420});
  Place(menu->ProfileImage, {0, 500});
  menu->ProfileText = Label("ProfileText", editor, "", {700, 90}, 44, {0, 220});
  menu->ProfileAge = Label("ProfileAge", editor, "", {300, 90}, 44, {0, 110});
  // EditImage is filled in loop order, so index 0 is the left button with ButtonActionImage01 and
  // index 1 the right one with ButtonActionImage02.
  for (int j = 0; j < 2; ++j) {
    auto* avatar = Button(j == 0 ? "EditImage01" : "EditImage02", editor, "", {240, 240}, {j == 0 ? -180.0f : 180.0f, -160},
                          [menu, j] {
                            if (j == 0)
                              menu->ButtonActionImage01();
                            else
                              menu->ButtonActionImage02();
                          });
    menu->EditImage.push_back(avatar->GetComponent<platform::ui::Image>());
  }
  Button("DoneButton", editor, "OK", {360, 130}, {0, -500}, [menu] { menu->ButtonActionDone(); });

  // Statistics and rewards pages (with the reward tip inside).
  menu->StatsPanel = Page("StatsPanel", ui, UiColor::white());
  // The component lives on the host and not on its panel, so hiding the panel does not switch it
  // off.
  StatsManagerScript* stats = menu->StatsManager;
  stats->StatsPanel = menu->StatsPanel;
  stats->statsPageTitleRich = Label("StatsTitle", menu->StatsPanel, "", {800, 100}, 56, {0, 800});
  stats->scoreTitleRich = Label("ScoreTitle", menu->StatsPanel, "", {450, 70}, 40, {-250, 600});
  stats->TotalScoreTextRich = Label("TotalScore", menu->StatsPanel, "", {450, 100}, 64, {-250, 500});
  stats->gamesPlayedTitleRich = Label("GamesTitle", menu->StatsPanel, "", {450, 70}, 40, {250, 600});
  stats->LastScoreTextRich = Label("GamesPlayed", menu->StatsPanel, "", {450, 100}, 64, {250, 500});
  // Holds the addresses of the manager's fields so that the loop can fill them. The order must
  // match barNames and is also that of barLabels: up, left, right, down, total.
  platform::ui::Image** bars[5] = {&stats->UpBar, &stats->LeftBar, &stats->RightBar, &stats->DownBar, &stats->HealthBar};
  const char* barNames[5] = {"UpRow", "LeftRow", "RightRow", "DownRow", "TotalRow"};
  for (int i = 0; i < 5; ++i) {
    GameObject* row = platform::ui::CreateUIObject(barNames[i], menu->StatsPanel);
    RectTransform::Of(row)->sizeDelta = {800, 140};
    // The side rows are 170 apart at 250, 80, -90 and -260. The total gets 60 more distance and
    // lands at -490.
    Place(RectTransform::Of(row), {0, 250.0f - 170.0f * static_cast<float>(i) - (i == 4 ? 60.0f : 0.0f)});
    Label("Caption", row, "", {800, 60}, 40, {0, 40});
    platform::ui::Image* back = platform::ui::CreateImage("BarBack", row, {760, 44});
    back->color = UiColor{0.85f, 0.85f, 0.85f, 1};
    Place(back, {0, -30});
    // The bar is a child of its grey back and has the same size, so the grey shows through
    // wherever the bar is not filled. At a fill amount of 0.5 the left 380 of 760 units are
    // coloured.
    platform::ui::Image* bar = platform::ui::CreateImage("Bar", back->gameObject(), {760, 44});
    bar->color = i == 4 ? gseam::CorporateColors::sorvelGreen() : gseam::CorporateColors::signalBlue();
    bar->type = platform::ui::Image::Type::Filled;
    bar->fillMethod = platform::ui::Image::FillMethod::Horizontal;
    bar->fillOrigin = platform::ui::Image::OriginLeft;
    bar->SetFillAmount(0);
    *bars[i] = bar;
  }
  Button("StatsReturn", menu->StatsPanel, "X", {110, 110}, {-460, 850}, [menu] { menu->ButtonActionStatusReturn(); });

  // The rewards page: nine pictures in three rows, each under a parent with its name label,
  // and the tip panel.
  menu->AchievementsPanel = Page("AchievementsPanel", ui, UiColor::white());
  RewardsManagerScript* rewards = menu->RewardsManager;
  RewardTipManager* tips = menu->RewardTips;
  rewards->rewardsTitleRich = Label("RewardsTitle", menu->AchievementsPanel, "", {800, 100}, 56, {0, 800});
  rewards->levelValueTextRich = Label("LevelValue", menu->AchievementsPanel, "", {800, 80}, 44, {0, 680});
  const char* rewardNames[9] = {"Endurance", "Regularity", "Consistency", "Position", "Up",
                                "Right",     "Left",       "Down",        "Power"};
  // Screen places by reward index: Endurance, Up, Regularity / Left, Position, Right /
  // Consistency, Down, Power (the name-label order, row by row).
  const int slotOf[9] = {0, 2, 6, 4, 1, 5, 3, 7, 8};
  // Here i is the reward index used by all the manager's arrays, and slot is only the place on
  // screen. slotOf is the inverse of kNameLabelOrder: reward 4 stands in slot 1, and label 1
  // belongs to reward 4. Change both together.
  for (int i = 0; i < 9; ++i) {
    const int slot = slotOf[i];
    GameObject* holder = platform::ui::CreateUIObject(std::string(rewardNames[i]) + "Reward", menu->AchievementsPanel);
    RectTransform::Of(holder)->sizeDelta = {300, 330};
    // Column is slot % 3 and row is slot / 3. Position, reward 3 in slot 4, gets column 1 and row
    // 1, thus x 0 and y -20; Power in slot 8 gets 320, -420.
    Place(RectTransform::Of(holder), {-320.0f + 320.0f * static_cast<float>(slot % 3), 380.0f - 400.0f * static_cast<float>(slot / 3)});
    Label("Name", holder, "", {300, 50}, 30, {0, -150});
    // Created before the picture, the shine is drawn behind it, and at 300 against 240 units it
    // shows around the edges. It starts hidden.
    platform::ui::Image* shine = platform::ui::CreateImage("Shine", holder, {300, 300});
    shine->SetSprite(Picture("RewardShine", {300, 300}));
    shine->raycastTarget = false;
    shine->gameObject()->SetActive(false);
    rewards->shineObject[static_cast<std::size_t>(i)] = shine->gameObject();
    platform::ui::Button* picture = platform::ui::CreateButton(std::string(rewardNames[i]) + "RewardImage", holder, "", {240, 240});
    Place(picture, {0, 20});
    // The button is a bare picture, so its caption object is removed at once if it has one.
    if (GameObject* text = picture->gameObject()->FindChild("Text")) platform::engine::DestroyImmediate(text);
    rewards->RewardImage[static_cast<std::size_t>(i)] = picture->GetComponent<platform::ui::Image>();
    // The order is not held, then held, so a bool turned into 0 or 1 picks the sprite.
    rewards->RewardSprite[static_cast<std::size_t>(i)] = {Picture(std::string(rewardNames[i]) + "RewardOff", {240, 240}),
                                                          Picture(std::string(rewardNames[i]) + "RewardOn", {240, 240})};
    // Passes the reward index and not the slot, since the tip's keys are ordered by reward.
    picture->onClick.AddListener([tips, i] { tips->ShowTip(i); });
  }
  Button("AchievementsReturn", menu->AchievementsPanel, "X", {110, 110}, {-460, 850},
         [menu] { menu->ButtonActionAchievementsReturn(); });
  // A child of the rewards page and created after the nine pictures, so the tip covers them and
  // disappears together with the page.
  menu->RewardTipsPanel = Page("RewardTipsPanel", menu->AchievementsPanel, UiColor{0, 0, 0, 0.7f});
  tips->RewardTipObject = menu->RewardTipsPanel;
  GameObject* tipBox = platform::ui::CreateImage("TipBox", menu->RewardTipsPanel, {860, 700})->gameObject();
  tips->TitleText = Label("TipTitle", tipBox, "", {800, 90}, 50, {0, 250});
  tips->RewardText = Label("TipText", tipBox, "", {800, 300}, 36, {0, 40});
  platform::ui::Image* tipBack = platform::ui::CreateImage("TipBarBack", tipBox, {700, 50});
  tipBack->color = UiColor{0.85f, 0.85f, 0.85f, 1};
  Place(tipBack, {0, -180});
  tips->PopupBar = platform::ui::CreateImage("TipBar", tipBack->gameObject(), {700, 50});
  tips->PopupBar->color = gseam::CorporateColors::sorvelGreen();
  tips->PopupBar->type = platform::ui::Image::Type::Filled;
  tips->PopupBar->fillMethod = platform::ui::Image::FillMethod::Horizontal;
  tips->PopupBar->fillOrigin = platform::ui::Image::OriginLeft;
  tips->BarText = Label("TipBarText", tipBox, "", {400, 60}, 36, {0, -260});
  Button("RewardTipReturn", tipBox, "X", {110, 110}, {-370, 290}, [tips] { tips->ActionReturnButton(); });
  menu->RewardTipsPanel->SetActive(false);

  // The settings window.
  GameObject* settings = Page("SettingsWindow", ui, UiColor{0, 0, 0, 0.6f});
  menu->SettingsWindow = settings;
  GameObject* box = platform::ui::CreateImage("SettingsBox", settings, {900, 900})->gameObject();
  menu->settingsHeader = Label("settingsHeader", box, "", {800, 100}, 56, {0, 350});
  GameObject* soundHolder = platform::ui::CreateUIObject("SoundHolder", box);
  RectTransform::Of(soundHolder)->sizeDelta = {600, 160};
  Place(RectTransform::Of(soundHolder), {0, 100});
  // The sound button spans -70 to 70 in the holder and the mode button -240 to -100, which leaves
  // a gap of 30 between them.
  auto* sound = Button("SettingSoundImage", soundHolder, "", {140, 140}, {0, 0}, [menu] {
    menu->ButtonActionSettingsSound();
  });
  menu->SettingSoundImage = sound->GetComponent<platform::ui::Image>();
  auto* mode = Button("brushModeButton", soundHolder, "Mode", {140, 140}, {-170, 0}, [menu] {
    menu->ShowETB_ModeSelect();
  });
  menu->brushModeButton = mode->gameObject();
  // Hidden from the start, so the sound button stands alone until other code shows this one.
  menu->brushModeButton->SetActive(false);
  auto* info = Button("SettingInfoImage", box, "", {140, 140}, {0, -120}, [menu] { menu->ButtonActionSettingsInfo(); });
  menu->SettingInfoImage = info->GetComponent<platform::ui::Image>();
  Button("SettingsReturn", box, "X", {110, 110}, {-380, 380}, [menu] { menu->ButtonActionSettingsReturn(); });
  GameObject* modePanel = Page("settingsMenu_pulsarModeSelect", settings, UiColor::white());
  menu->settingsMenu_pulsarModeSelect = modePanel;
  // The panel's content comes from the shell, so Screens().modeSelect must be set before this
  // scene is built. It is attached first and the panel hidden afterwards.
  menu->modeSelectPanel = Screens().modeSelect->Attach(*modePanel);
  modePanel->SetActive(false);

  // Info, loading (with the loading-tip screen), no-connection and leaderboard panels.
  menu->InfoPanel = Page("InfoPanel", ui, UiColor::white());
  // Hides the panel directly and calls no menu method. The panel is read from the menu at the time
  // of the tap.
  Button("InfoReturn", menu->InfoPanel, "X", {110, 110}, {-460, 850}, [menu] { menu->InfoPanel->SetActive(false); });
  menu->LoadingPanel = platform::ui::CreateUIObject("LoadingPanel", ui);
  RectTransform* loadingRect = RectTransform::Of(menu->LoadingPanel);
  // Anchors in opposite corners with a zero sizeDelta stretch the object over the whole canvas,
  // whatever its size.
  loadingRect->anchorMin = {0, 0};
  loadingRect->anchorMax = {1, 1};
  loadingRect->sizeDelta = {0, 0};
  menu->LoadingTips = menu->LoadingPanel->AddComponent<TipSystem>();
  menu->NoConnectionPanel = Page("NoConnectionPanel", ui, UiColor::white());
  menu->LeaderboardPanel = Page("LeaderboardPanel", ui, UiColor::white());

  // The level-up animation, hidden until a game unlocked a level.
  GameObject* levelUp = platform::ui::CreateUIObject("MenuAnim", ui);
  RectTransform* levelUpRect = RectTransform::Of(levelUp);
  levelUpRect->anchorMin = {0, 0};
  levelUpRect->anchorMax = {1, 1};
  levelUpRect->sizeDelta = {0, 0};
  // The component sits on the outer object and AnimPanel is its child. MenuAnim refers to the
  // outer one, which has to be switched on before the panel can appear.
  auto* animation = levelUp->AddComponent<MenuAnimation>();
  GameObject* animPanel = Page("AnimPanel", levelUp, UiColor{0, 0, 0, 0.7f});
  animation->AnimPanel = platform::engine::ObjectRef<GameObject>(animPanel);
  platform::ui::Image* animImage = platform::ui::CreateImage("AnimImage", animPanel, {600, 600});
  animImage->SetSprite(Picture("LevelUp", {600, 600}));
  animation->AnimImage = platform::engine::ObjectRef<platform::ui::Image>(animImage);
  animation->LevelArrowLabel = platform::engine::ObjectRef<TextLabel>(
      Label("LevelArrow", animPanel, "", {800, 100}, 56, {0, 400}, UiColor::white()));
  animation->LevelNumLabel = platform::engine::ObjectRef<TextLabel>(
      Label("LevelNum", animPanel, "", {300, 200}, 120, {0, 0}, UiColor::white()));
  Button("ContinueButton", animPanel, "OK", {300, 120}, {0, -500}, [animation] { animation->ButtonContinueAction(); });
  levelUp->SetActive(false);
  menu->MenuAnim = levelUp;
  GamesScreens().AddAdvertManager(ui);

  // The level area goes first, so the level components become active before the menu manager and
  // its companions on the host.
  levelArea->SetActive(true);
  host->SetActive(true);
  return menu;
}

// Only stores the function; no object is created until the stored builder is called.
void AddMenuSceneToGameScenes() {
  AddSceneBuilderOnce(GameSceneBuilders().menu, &BuildMenuSceneEntry);
}

}  // namespace app
