/*
 * Builds a level's player, enemy and background objects from named templates and fits the
 * background to the main camera. RegisterLevelSpriteSets stores a builder under each name,
 * GraphicManagerScript::Awake instantiates three of them and tags the results, and
 * GOBackgroundScript::Start finds the background again by its tag. The order therefore matters:
 * registration, then Awake, then that Start. A set that cannot be made, or a background that
 * cannot be found, is logged and its step is skipped.
 */
#include "app/games/graphic_manager_script.h"

#include <cstdio>

#include "app/games/enemy_script.h"
#include "app/games/game_data.h"
#include "app/games/games_shell_seam.h"
#include "app/games/player_script.h"
#include "device/core/ov_debug.h"
#include "platform/ui/templates.h"
#include "platform/ui/transform.h"
#include "platform/ui/world2d.h"

namespace app {

using platform::engine::GameObject;
using platform::ui::SpriteRenderer;
using platform::ui::Transform;
using platform::ui::Vector3;

std::string GraphicManagerScript::GetBackgroundName() {
  const int level = GAMEDATA::instance ? GAMEDATA::instance->CurrentSelectedLevel() : 0;
  return BackgroundName(level, GamesShell().IsChristmasActive());
}

std::string GraphicManagerScript::BackgroundName(int selectedLevel, bool seasonal) {
  // While the carousel moves the selected level is -1; a negative remainder is no index.
  if (selectedLevel < 0) selectedLevel = 0;
  // This test comes before the modulo, which would wrap level 11 back to the first background.
  if (seasonal && selectedLevel >= 11) return "BackgroundLevel12";
  char name[32];
  // The remainder runs from 0 to 10 and the added 1 shifts it to 01 to 11: level 10 gives
  // "BackgroundLevel11", and level 11 out of season gives "BackgroundLevel01".
  std::snprintf(name, sizeof name, "BackgroundLevel%02d", selectedLevel % 11 + 1);
  return name;
}

std::string GraphicManagerScript::ActivePlayerSetName() {
  const BrusherProfile* profile = GAMEDATA::instance ? GAMEDATA::instance->GetActiveProfile() : nullptr;
  return PlayerSetName(profile ? profile->Image : 0);
}

namespace {

// Makes the set from its template and tags it; logged when the template is missing.
GameObject* MakeSet(const std::string& resource, const char* tag) {
  GameObject* set = platform::ui::Instantiate(platform::ui::Templates::Load(resource));
  if (!set) {
    Ondavi::OVDebug::Log("GraphicManagerScript: no template " + resource);
    return nullptr;
  }
  set->SetTag(tag);
  return set;
}

}  // namespace

// The pointers MakeSet returns are dropped, because the sets are looked up by tag afterwards. One
// set that fails does not keep the others from being made.
void GraphicManagerScript::Awake() {
  MakeSet(ActivePlayerSetName(), "PlayerSprites");
  MakeSet("EnemySprites", "EnemySprites");
  MakeSet(GetBackgroundName(), "BackgroundSprites");
  gameObject()->SetActive(false);
}

void GOBackgroundScript::Start() {
  Transform::Of(this)->SetPosition(Vector3(0, 0, 0));
  GameObject* background = GameObject::FindWithTag("BackgroundSprites");
  if (!background) {
    Ondavi::OVDebug::Log("GOBackgroundScript: no object tagged BackgroundSprites");
    return;
  }
  Transform* t = Transform::Of(background);
  t->SetLocalPosition(Vector3(0, 0, 0));
  // The search includes children, so the picture need not sit on the tagged object itself.
  const SpriteRenderer* renderer = background->GetComponentInChildren<SpriteRenderer>();
  const platform::ui::Camera* camera = platform::ui::Camera::Main();
  if (!renderer || !renderer->GetSprite() || !camera) {
    Ondavi::OVDebug::Log("GOBackgroundScript: no background picture or no main camera; the background is not fitted");
    return;
  }
  const float height = renderer->GetSprite()->WorldSize().y;
  // The height is the divisor below; without a positive one the scale stays as it was.
  if (height <= 0) return;
  // Measured after the move above, since the view height depends on how far the background lies
  // from the camera along z. With the camera at z -10 and the background at z 0 the distance is
  // 10; if the view there is 12 units high and the picture 19.2, s is 0.625.
  const float distance = t->Position().z - camera->Position().z;
  const float s = camera->ViewHeightAtDistance(distance) / height;
  t->SetLocalScale(Vector3(s, s, s));
}

// ---- the sets' templates ----

namespace {

// A placeholder frame of the given pixel size; a picture of that name replaces it when the
// build has one.
platform::ui::SpritePtr Frame(const std::string& name, platform::ui::Vector2 size) {
  // A sprite already known by this name comes back with its own size; the size argument counts
  // only for a new placeholder.
  if (platform::ui::SpritePtr known = platform::ui::Sprites::Find(name)) return known;
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  return platform::ui::Sprites::Register(s);
}

SpriteFrames Frames(const std::string& set, const std::string& figure, const char* what, int count) {
  SpriteFrames frames;
  const float px = kPlayerFrameUnits * 100;
  // The index ends the name, so four "Idle" frames of the girl are "GirlSprites/GirlIdle0" to
  // "GirlSprites/GirlIdle3".
  for (int i = 0; i < count; ++i)
    frames.push_back(Frame(set + "/" + figure + what + std::to_string(i), {px, px}));
  return frames;
}

void RegisterPlayerSet(const std::string& set, const std::string& figure) {
  if (platform::ui::Templates::Exists(set)) return;
  // The builder can run long after this function has returned, so it captures its own copies of
  // both strings. The frames are looked up or registered when it runs, not here.
  platform::ui::Templates::Register(set, [set, figure](GameObject* parent) {
    GameObject* g = GameObject::Create(set, parent);
    auto* holder = g->AddComponent<PlayerSpriteScript>();
    holder->PlayerIdleSprite = Frames(set, figure, "Idle", 4);
    holder->PlayerUpSprite = Frames(set, figure, "Up", 4);
    holder->PlayerDownSprite = Frames(set, figure, "Down", 4);
    holder->PlayerRightSprite = Frames(set, figure, "Right", 4);
    holder->PlayerIdleHurtSprite = Frames(set, figure, "IdleHurt", 3);
    holder->PlayerUpHurtSprite = Frames(set, figure, "UpHurt", 3);
    holder->PlayerDownHurtSprite = Frames(set, figure, "DownHurt", 3);
    holder->PlayerRightHurtSprite = Frames(set, figure, "RightHurt", 3);
    holder->PlayerWinnerSprite = Frames(set, figure, "Winner", 6);
    return g;
  });
}

void RegisterBackground(const std::string& name) {
  if (platform::ui::Templates::Exists(name)) return;
  platform::ui::Templates::Register(name, [name](GameObject* parent) {
    GameObject* g = GameObject::Create(name, parent);
    auto* renderer = g->AddComponent<SpriteRenderer>();
    renderer->SetSprite(Frame("Backgrounds/" + name, {1080, 1920}));
    // Dimmed, so that the characters' placeholders stand out against it.
    renderer->color = platform::ui::Color(0.5f, 0.5f, 0.55f, 1);
    // This must match a name in UseGameSortingLayers, where it comes first and so lies at the
    // bottom.
    renderer->SetSortingLayerName("BACKGROUND");
    renderer->sortingOrder = 0;
    return g;
  });
}

}  // namespace

void RegisterLevelSpriteSets() {
  RegisterPlayerSet("GirlSprites", "Girl");
  RegisterPlayerSet("BoySprites", "Boy");
  if (!platform::ui::Templates::Exists("EnemySprites")) {
    platform::ui::Templates::Register("EnemySprites", [](GameObject* parent) {
      GameObject* g = GameObject::Create("EnemySprites", parent);
      g->AddComponent<EnemySpriteScript>()->Generate();
      return g;
    });
  }
  // Passing true makes level 11 yield "BackgroundLevel12" instead of wrapping to 01, so levels 0
  // to 11 cover every name BackgroundName can return.
  for (int level = 0; level < 12; ++level) RegisterBackground(GraphicManagerScript::BackgroundName(level, true));
}

void UseGameSortingLayers() {
  platform::ui::SortingLayers::SetLayers({"BACKGROUND", "Default", "CHARACTERS", "OVERGROUND"});
}

}  // namespace app
