/*
 * Builds the level's objects, fills them through the slots of LevelParts and wires them to the
 * controller. The controller and the actors are created switched off; the controller is switched
 * on as the last step, when its references, sounds and buttons are set, and its Start then
 * switches on the actors. The order of creation also counts: sprite sets come first, then the
 * clock, then the controller. The addActors entries run after every object in LevelSceneObjects
 * exists, so they can rely on the whole set.
 */
#include "app/games/level_scene.h"

#include <algorithm>

#include "app/games/decorations.h"
#include "app/games/game_system.h"
#include "app/games/graphic_manager_script.h"
#include "app/games/level_scene_script.h"
#include "app/games/minor_components.h"
#include "app/games/time_script.h"
#include "platform/audio/audio_clip.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/sprite.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"

namespace app {

using platform::engine::GameObject;
using platform::ui::RectTransform;
using platform::ui::TextLabel;

namespace {

// Drops the returned controller, giving the scene builder list a plain function without a result.
void BuildLevelSceneEntry() { BuildLevelScene(); }

// The sound button's two pictures, placeholders unless the build or the shell has them.
platform::ui::SpritePtr ButtonSprite(const std::string& name) {
  // A picture already registered under the name wins. Otherwise the placeholder is registered
  // under it, so later lookups by that name can find it.
  if (platform::ui::SpritePtr known = platform::ui::Sprites::Find(name)) return known;
  platform::ui::Sprite s;
  s.name = name;
  s.size = {120, 120};
  return platform::ui::Sprites::Register(s);
}

// An object of the level, inactive until the level switches it on.
GameObject* Actor(const char* name) {
  GameObject* g = GameObject::Create(name);
  // Switched off before any component is added, so the components join an inactive object and wait
  // for the controller's Start.
  g->SetActive(false);
  return g;
}

void Place(platform::engine::Component* c, platform::ui::Vector2 anchor, platform::ui::Vector2 position) {
  RectTransform* rt = RectTransform::Of(c);
  // With both anchors on one point the element keeps its size and the position is an offset from
  // that point: anchor (0.5, 1) with (0, -80) lies 80 units below the middle of the top edge.
  rt->anchorMin = rt->anchorMax = anchor;
  rt->anchoredPosition = position;
}

TextLabel* PageLabel(GameObject* page, const char* name, platform::ui::Vector2 position) {
  // The text stays empty here; the controller fills it from the shared text table when it opens
  // the page.
  TextLabel* label = platform::ui::CreateText(name, page, {}, {600, 60}, 36);
  label->alignment = platform::ui::TextAlignment::Center;
  label->color = platform::ui::Color::white();  // the page is dark
  Place(label, {0.5f, 0.5f}, position);
  return label;
}

}  // namespace

LevelSceneScript* BuildLevelScene() {
  LevelSceneObjects objects;
  // The sprite sets before everything else: every actor looks them up at its start.
  UseGameSortingLayers();
  RegisterLevelSpriteSets();
  GameObject::Create("GraphicManager")->AddComponent<GraphicManagerScript>();

  // The clock first: it steps before the controller in every frame, so the controller and the
  // actors read this frame's game time.
  objects.ManagerTime = Actor("ManagerTime");
  objects.ManagerTime->AddComponent<TimeScript>();

  GameObject* controller = GameObject::Create("LevelController");
  // Held inactive until the end of this function, because Awake already reads the music clip and
  // the sound button's image, which are assigned much further down.
  controller->SetActive(false);
  objects.controller = controller;
  auto* level = controller->AddComponent<LevelSceneScript>();
  controller->AddComponent<GameOverManagerScript>();

  platform::ui::Canvas* canvas = platform::ui::CreateCanvas("LevelCanvas", {1080, 1920}, 0, 0);
  GameObject* ui = canvas->gameObject();
  objects.canvas = ui;

  // The countdown, top centre.
  TextLabel* timerLabel = platform::ui::CreateText("GOTimer", ui, "2:00", {300, 90}, 72);
  timerLabel->alignment = platform::ui::TextAlignment::Center;
  Place(timerLabel, {0.5f, 1.0f}, {0, -80});
  objects.GOTimer = timerLabel->gameObject();
  // This label comes from CreateText and not from Actor, so it has to be switched off by hand,
  // again before its script is added.
  objects.GOTimer->SetActive(false);
  objects.GOTimer->AddComponent<GOTimerScript>()->UITimer = timerLabel;

  TextLabel* message = platform::ui::CreateText("ScreenText", ui, {}, {960, 400}, 64);
  message->alignment = platform::ui::TextAlignment::Center;
  Place(message, {0.5f, 0.5f}, {0, 200});
  message->gameObject()->AddComponent<FontControllerScript>();

  TextLabel* score = platform::ui::CreateText("ScoreText", ui, "0", {300, 80}, 56);
  Place(score, {0.0f, 1.0f}, {190, -80});

  platform::ui::Button* sound = platform::ui::CreateButton("SoundButton", ui, {}, {120, 120});
  Place(sound, {1.0f, 1.0f}, {-230, -80});
  platform::ui::Button* exit = platform::ui::CreateButton("ExitButton", ui, {}, {120, 120});
  Place(exit, {1.0f, 1.0f}, {-90, -80});

  objects.ManagerWorld = Actor("ManagerWorld");
  objects.GOPlayer = Actor("GOPlayer");
  objects.LaserManager = Actor("LaserManager");
  objects.EnemyManager = Actor("EnemyManager");
  objects.GOBackground = Actor("GOBackground");
  objects.GOBackground->AddComponent<GOBackgroundScript>();

  // The score page, shown after a game of more than 30 s.
  platform::ui::Image* page =
      platform::ui::CreatePanel("GameOverObject", ui, platform::ui::Color{0, 0, 0, 0.92f});
  objects.GameOverObject = page->gameObject();
  objects.GameOverObject->SetActive(false);

  LevelSceneParts& parts = LevelParts();
  // The returned pointer is kept for the controller. The player's is not, since the controller's
  // Start looks the player up by its base class.
  EnemyManagerSeam* enemies = parts.addEnemyManager(*objects.EnemyManager);
  parts.addPlayer(*objects.GOPlayer);
  // Only the labels depend on the slot's result. If it returns null, the page still gets its three
  // buttons, so the player can leave it.
  if (ScoreStarSystemSeam* scorePage = parts.addScorePage(*objects.GameOverObject)) {
    scorePage->scorePageTitle = PageLabel(objects.GameOverObject, "ScorePageTitle", {0, 600});
    scorePage->upBarLabel = PageLabel(objects.GameOverObject, "UpBarLabel", {0, 300});
    scorePage->downBarLabel = PageLabel(objects.GameOverObject, "DownBarLabel", {0, 200});
    scorePage->leftBarLabel = PageLabel(objects.GameOverObject, "LeftBarLabel", {0, 100});
    scorePage->rightBarLabel = PageLabel(objects.GameOverObject, "RightBarLabel", {0, 0});
    scorePage->rewardsBarLabel = PageLabel(objects.GameOverObject, "RewardsBarLabel", {0, -200});
  }
  // The score page's ways back to the menu: plainly, to the rewards page, to the statistics.
  struct Continue {
    const char* name;
    const char* label;
    float x;
    void (LevelSceneScript::*action)();
  };
  // At 260 units wide and 300 apart the buttons leave gaps of 40: the left one ends at -170 and
  // the middle one begins at -130.
  for (const Continue& c : {Continue{"StatsContinueButton", "Menu", -300, &LevelSceneScript::ButtonActionStatsContinue},
                            Continue{"RewardsContinueButton", "Rewards", 0, &LevelSceneScript::ButtonActionRewardsContinue},
                            Continue{"HighScoreContinueButton", "Stats", 300,
                                     &LevelSceneScript::ButtonActionHighScoreContinue}}) {
    platform::ui::Button* button = platform::ui::CreateButton(c.name, objects.GameOverObject, c.label, {260, 120});
    Place(button, {0.5f, 0.5f}, {c.x, -700});
    // The member pointer is copied into the listener because the table of entries is gone once the
    // loop ends.
    button->onClick.AddListener([level, action = c.action] { (level->*action)(); });
  }
  // Runs after the three main slots, in list order, and skips empty functions. The controller's
  // own fields are not filled in yet, so an entry should use only what it finds in objects.
  for (const auto& add : parts.addActors)
    if (add) add(objects);

  // Placeholder sounds: the level's music and the praise chime.
  level->MusicClip = platform::audio::AudioClip::Create("LevelMusic", 120.0f);
  level->MusicVolume = 1.0f;
  level->GoodBrushSound = platform::audio::AudioClip::Create("GoodBrush", 1.0f);
  level->GoodBrushSoundVolume = 0.8f;
  level->ScreenTextRich = message;
  level->ScoreTextRich = score;
  level->ManagerTime = objects.ManagerTime;
  level->ManagerWorld = objects.ManagerWorld;
  level->GOTimer = objects.GOTimer;
  level->GOPlayer = objects.GOPlayer;
  level->LaserManager = objects.LaserManager;
  level->EnemyManager = objects.EnemyManager;
  level->GOBackground = objects.GOBackground;
  level->GameOverObject = objects.GameOverObject;
  // May be null; Start then searches the EnemyManager object for the component itself.
  level->enemyManagerScript = enemies;
  // The controller needs the button's Image, both to swap its sprite when sound is toggled and to
  // reach the object it hides at the end of the game.
  level->SoundButton = sound->gameObject()->GetComponent<platform::ui::Image>();
  level->SoundOn = ButtonSprite("SoundOn");
  level->SoundOff = ButtonSprite("SoundOff");
  level->ExitButton = exit->gameObject()->GetComponent<platform::ui::Image>();
  sound->onClick.AddListener([level] { level->ButtonActionSound(); });
  exit->onClick.AddListener([level] { level->ButtonActionExit(); });

  AddLevelDecoration();
  // The controller wakes with every field assigned. Moving this line up would let it start with
  // null references.
  controller->SetActive(true);
  return level;
}

void AddLevelSceneToGameScenes() {
  AddSceneBuilderOnce(GameSceneBuilders().level, &BuildLevelSceneEntry);
}

}  // namespace app
