#pragma once
// Cross-promotion in the game editions: now and then a full-screen advert for one of the
// sibling games, with a button to its store page and one for "not now". The use count
// ("AppUsedCount") and the codes of the games still to advertise ("AdLiveCode") live in the
// preferences, so adverts come on uses 3, 8, 10, 18, 20, ... 98 and 100 and never again for
// a game the user has already followed to its store. On the first use the manager shows a tip
// panel pointing to the brush manual instead.
//
// AdvertManager sits in the game menu's scene (CreateAdvertManager); the advert pictures come
// from the resource "AdvertSprites" (AdvertSprites). Main thread only.

#include <memory>
#include <string>

#include "app/games/games_shell_seam.h"
#include "platform/engine/object.h"
#include "platform/ui/device_facts.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"

namespace app {

// Build settings of the cross-promotion: the one-character code of each game (distinct, none
// of them "0") and the store page each sibling game's advert opens.
struct AdvertSettings {
  std::string velloraCode = "V";
  std::string lanternCode = "L";
  std::string harborCode = "H";
  std::string mosaicCode = "M";
  // Empty: the web store page of the edition's package id (see StorePage).
  std::string lanternStorePage;
  std::string harborStorePage;
  std::string mosaicStorePage;

  static AdvertSettings& Current();
  // The web store page of an edition's app, from its package id.
  static std::string StorePage(gseam::AppType app);
};

// The three advert pictures, at the root of the resource "AdvertSprites".
class AdvertSprites : public platform::engine::Behaviour {
 public:
  static inline const std::string ResourcePath = "AdvertSprites";
  // The holder created last; nullptr when none lives.
  static AdvertSprites* instance;

  platform::ui::SpritePtr VelloraLanternAD;
  platform::ui::SpritePtr VelloraHarborAD;
  platform::ui::SpritePtr VelloraMosaicAD;

  ~AdvertSprites() override;

 protected:
  void Awake() override;
};

class AdvertManager : public platform::engine::Behaviour {
 public:
  static inline const std::string NoCode = "0";

  // ---- fields set in the scene ----
  platform::engine::ObjectRef<platform::ui::Image> ADImage;
  platform::engine::ObjectRef<platform::engine::GameObject> BackgroundObject;
  platform::engine::ObjectRef<platform::engine::GameObject> AdvertObject;
  // Optional; lies outside the manager's object so it stays up after Shutdown.
  platform::engine::ObjectRef<platform::engine::GameObject> OndaviTipPanel;
  std::string DataKey1 = "AppUsedCount";
  std::string DataKey2 = "AdLiveCode";

  // ---- state ----
  char ActiveAdCode = 0;
  std::string AdCode;
  int AppCount = 0;
  std::string ThisGameCode;
  std::string NoGameCode = NoCode;

  // The draw of the advertised game; tests seed it.
  std::unique_ptr<platform::ui::RandomSource> random = std::make_unique<platform::ui::RandomSource>();

  // The advert panel's buttons.
  void ButtonYesAction();
  void ButtonNoAction();
  // Shows an advert for a game drawn from AdCode.
  void Setup();
  // Hides the advert and switches the manager's own object off.
  void Shutdown();
  void SetupOndaviManual();

  // This game's code followed by the codes of the LANTERN, HARBOR and MOSAIC games.
  std::string GetAllGameCode() const;
  void LoadAppUsedCount();
  void LoadAdLiveCode();
  char GetRandomCode();
  platform::ui::SpritePtr GetAdSprite() const;
  // Removes every occurrence of ActiveAdCode from AdCode.
  void UpdateAdLiveCode();
  void GoToWebStore();
  void LinkToVelloraLantern();
  void LinkToVelloraHarbor();
  void LinkToVelloraMosaic();

  // The code of an edition: its own for the four game editions, else "0" (no game).
  static std::string CodeOf(gseam::AppType app);

 protected:
  void Awake() override;
  void Start() override;

 private:
  void UseCheck();
};

// Builds the manager under `parent` (a full-screen canvas object of the game menu): the
// manager's object with its background and advert panel, and the tip panel beside it.
AdvertManager* CreateAdvertManager(platform::engine::GameObject* parent);

// Registers the resource "AdvertSprites" and the placeholder pictures.
void RegisterAdvertTemplates();

}  // namespace app
