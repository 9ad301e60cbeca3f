#include "app/shell/boot_scenes.h"

#include <algorithm>

#include "app/shell/global_sound_manager.h"
#include "app/shell/game_language.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/region_loader.h"
#include "app/shell/shell_stand_ins.h"
#include "app/shell/shipped_sounds.h"
#include "device/core/ov_core.h"
#include "platform/ui/animator.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"

namespace app {

using platform::engine::GameObject;
using platform::ui::Image;
using platform::ui::RectTransform;
using platform::ui::Vector2;
using UiColor = platform::ui::Color;

namespace {

UiColor Ui(Color c) { return {c.r, c.g, c.b, c.a}; }

const std::string kMascotController = "SplashMascot";
const std::string kMascotSprite = "SplashMascot";

// Hides the mascot splash when its exit animation ends.
class SplashMascotExit : public platform::engine::Behaviour {
 protected:
  void Awake() override {
    RegisterMessage("SplashExited",
                    [this](const platform::engine::Value&) { gameObject()->SetActive(false); });
  }
};

void RegisterMascotController() {
  if (platform::ui::AnimatorController::Find(kMascotController)) return;
  platform::ui::AnimatorController c(kMascotController);
  c.AddTrigger("Exit");
  c.AddState("Idle", 1.0f, /*loop=*/true);
  c.AddState("Exit", 0.5f);
  c.SetSample("Idle", [](GameObject& g, float) {
    if (auto* group = g.GetComponent<platform::ui::CanvasGroup>()) group->alpha = 1;
  });
  c.SetSample("Exit", [](GameObject& g, float t) {
    if (auto* group = g.GetComponent<platform::ui::CanvasGroup>())
      group->alpha = std::max(0.0f, 1.0f - t / 0.5f);
  });
  c.AddEvent("Exit", 0.45f, "SplashExited");
  c.SetDefaultState("Idle");
  c.AddTransition("Idle", "Exit").When("Exit");
  platform::ui::AnimatorController::Register(std::move(c));
}

void RegisterLogos() {
  for (const std::string* name : {&LogoSprites::Kids, &LogoSprites::Generic, &LogoSprites::GenericWhite,
                                  &LogoSprites::Adult, &LogoSprites::AdultWhite, &kMascotSprite}) {
    if (platform::ui::Sprites::Exists(*name)) continue;
    platform::ui::Sprite s;
    s.name = *name;
    s.size = name == &kMascotSprite ? Vector2{500, 500} : Vector2{600, 200};
    platform::ui::Sprites::Register(s);
  }
}

Image* Ring(const std::string& name, GameObject* parent, Vector2 size, UiColor color) {
  Image* ring = platform::ui::CreateImage(name, parent, size);
  ring->type = Image::Type::Filled;
  ring->fillMethod = Image::FillMethod::Radial360;
  ring->fillClockwise = true;
  ring->SetFillAmount(0);
  ring->color = color;
  return ring;
}

platform::ui::TextLabel* Caption(GameObject* parent, const std::string& text, float y, float size) {
  auto* label = platform::ui::CreateText("Caption", parent, text, {1000, size * 2}, size);
  label->alignment = platform::ui::TextAlignment::Center;
  RectTransform::Of(label)->anchoredPosition = {0, y};
  return label;
}

}  // namespace

void BuildBootScene() {
  RegisterLogos();
  RegisterMascotController();
  const bool portrait = AppStartHook::isPortrait();
  const Vector2 ref = portrait ? RegionLoader::portraitRefSize : RegionLoader::landscapeRefSize;

  GameObject* boot = GameObject::Create("RegionLoader");
  // Inactive while it is filled, so that the start sequence sees every reference.
  boot->SetActive(false);
  // The stored language choice lives on the boot object, so every scene of every edition
  // finds it (a second boot object's copy switches itself off).
  boot->AddComponent<GAMELANGUAGE>();
  auto* loader = boot->AddComponent<RegionLoader>();
  loader->ondaviKids = platform::ui::Sprites::Get(LogoSprites::Kids);
  loader->ondaviGeneric = platform::ui::Sprites::Get(LogoSprites::Generic);
  loader->ondaviGeneric_White = platform::ui::Sprites::Get(LogoSprites::GenericWhite);
  loader->ondaviAdult = platform::ui::Sprites::Get(LogoSprites::Adult);
  loader->ondaviAdult_White = platform::ui::Sprites::Get(LogoSprites::AdultWhite);

  // The global UI layer and the sound service below the boot object.
  BuildGlobalUILayer(boot, ref);
  auto* sound = GameObject::Create("GlobalSoundManager", boot)->AddComponent<GlobalSoundManager>();
  ShippedSounds::RegisterLengths();
  sound->soundEffect = {platform::audio::AudioClip::Load(ShippedSounds::Button),
                        platform::audio::AudioClip::Load(ShippedSounds::Alert)};

  // The grown-up splash: a background (the logo's parent) with its texture overlay, the
  // logo and a ring.
  platform::ui::Canvas* splash = platform::ui::CreateCanvas("SplashCanvas", ref, 0, 50);
  splash->gameObject()->SetParent(boot);
  Image* background = platform::ui::CreatePanel("SplashBackground", splash->gameObject(), UiColor::white());
  Image* overlay =
      platform::ui::CreatePanel("TextureOverlay", background->gameObject(), UiColor(1, 1, 1, 0.08f));
  overlay->gameObject()->SetActive(false);
  Image* logo = platform::ui::CreateImage("SplashLogo", background->gameObject(), {600, 200});
  logo->preserveAspect = true;
  Image* adultRing = Ring("LoadingRing", background->gameObject(), {120, 120}, UiColor::white());
  RectTransform::Of(adultRing)->anchoredPosition = {0, -ref.y * 0.3f};
  splash->gameObject()->SetActive(false);

  // The mascot splash of the other editions.
  platform::ui::Canvas* mascotCanvas = platform::ui::CreateCanvas("MascotSplashCanvas", ref, 0, 50);
  mascotCanvas->gameObject()->SetParent(boot);
  Image* mascot = platform::ui::CreatePanel("SplashScreenMascot", mascotCanvas->gameObject(),
                                            Ui(ColorHelper::HexToColor("00BCE4FF")));
  mascot->gameObject()->AddComponent<platform::ui::CanvasGroup>();
  mascot->gameObject()->AddComponent<SplashMascotExit>();
  auto* animator = mascot->gameObject()->AddComponent<platform::ui::Animator>();
  animator->SetController(kMascotController);
  platform::ui::CreateImage("Mascot", mascot->gameObject(), {500, 500}, kMascotSprite);
  Caption(mascot->gameObject(), AppStartHook::ProductNameFor(AppStartHook::currentApp()), 400, 64);
  Image* ringBG = platform::ui::CreateImage("LoadingRingBG", mascot->gameObject(), {160, 160});
  ringBG->color = UiColor(1, 1, 1, 0.35f);
  RectTransform* ringRT = RectTransform::Of(ringBG);
  ringRT->anchorMin = ringRT->anchorMax = {0.5f, 0};
  ringRT->anchoredPosition = {0, 200};
  Image* kidsRing = Ring("LoadingRing", ringBG->gameObject(), {120, 120}, UiColor::white());
  mascot->gameObject()->SetActive(false);

  const bool grownUp = AppStartHook::currentApp() == AppStartHook::AppType::GROWNUPAPP;
  loader->splashCanvas = splash;
  loader->splashScreenMascot = mascot->gameObject();
  loader->splashLogo = logo;
  loader->loadIcon = grownUp ? adultRing : kidsRing;
  boot->SetActive(true);
}

void BuildStartScene() {
  const AppStartHook::AppType app = AppStartHook::currentApp();
  GameObject* editionRoot = Games().createEditionRoot(app);
  // The language holder sits on the kept edition root (the game system brings its own).
  if (editionRoot && !editionRoot->GetComponent<LocalizationLanguage>())
    editionRoot->AddComponent<LocalizationLanguage>();
  // The log-in gate's place: a screen naming the edition until the gate is built.
  const bool portrait = AppStartHook::isPortrait();
  platform::ui::Canvas* canvas = platform::ui::CreateCanvas(
      LoginGateStandInName, portrait ? RegionLoader::portraitRefSize : RegionLoader::landscapeRefSize, 0, 0);
  GameObject* root = canvas->gameObject();
  Image* panel = platform::ui::CreatePanel("Background", root, Ui(ColorHelper::HexToColor("042751")));
  Caption(panel->gameObject(), AppStartHook::AppTypeName(app), 120, 72)->color = UiColor::white();
  Caption(panel->gameObject(), "Log-in", -40, 48)->color = UiColor::white();
  // The account room's gate when it is installed (its log-in page above the background).
  if (!Account().PlaceLoginGate(*root)) root->AddComponent<LoginGateStandIn>();
  // The family app's host takes the log-in gate's last step ("StartGamesMenu", sent up from
  // this canvas) on to the app's first scene after log-in.
  if (app == AppStartHook::AppType::ONDAVIAPP) root->AddComponent<FamilyAppHostStandIn>();
}

std::vector<GameSeams::SceneEntry> StandInEditionScenes(AppStartHook::AppType edition) {
  bool game = edition != AppStartHook::AppType::ONDAVIAPP && edition != AppStartHook::AppType::GROWNUPAPP;
  std::string second = game ? "Login Scene" : "Home Scene";
  std::string third = game ? "Menu Scene" : "Content Scene";
  // A screen that names the scene, until the edition's own screens are installed.
  auto screen = [](std::string name) {
    return [name] {
      platform::ui::Canvas* canvas = platform::ui::CreateCanvas(
          name + " (stand-in)",
          AppStartHook::isPortrait() ? RegionLoader::portraitRefSize : RegionLoader::landscapeRefSize);
      Image* panel = platform::ui::CreatePanel("Background", canvas->gameObject(), UiColor::white());
      Caption(panel->gameObject(), name, 0, 64)->color = Ui(ColorHelper::HexToColor("042751"));
    };
  };
  return {{2, second, screen(second)}, {3, third, screen(third)}};
}

void LoginGateStandIn::Start() {
  if (!startsDeviceLayer || Ondavi::OVCore::Instance()) return;
  Ondavi::OVCore::AppID = AppStartHook::AppTypeName(AppStartHook::currentApp());
  Ondavi::OVCore::Initialise();
}

void FamilyAppHostStandIn::Awake() {
  RegisterMessage(StartGamesMenuMessage, [this](const platform::engine::Value&) {
    if (loadRequested_) return;  // one scene change per log-in
    // In the background: the message may come from a handler of an object of this scene.
    loadRequested_ = platform::engine::SceneManager::LoadSceneAsync(FirstSceneAfterLogIn) != nullptr;
  });
}

void RegisterAppScenes(platform::engine::Engine& engine) {
  engine.RegisterScene(0, "Boot Scene", BuildBootScene);
  engine.RegisterScene(1, "Start Scene", BuildStartScene);
  for (auto& scene : Games().editionScenes(AppStartHook::currentApp()))
    engine.RegisterScene(scene.buildIndex, scene.name, scene.build);
}

}  // namespace app
