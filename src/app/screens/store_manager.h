#pragma once
// The sibling-app page: the maker's other apps as tiles, each telling whether it is installed
// on the phone; a tap starts an installed app, or opens its store page once an adult has
// passed the shared birth-year gate. StoreManager is the page's script (and the base of the
// after-game recommendation window, which uses its install check and launch); AppLinkObject
// is one tile's script.
//
// The page is the object template "UI_Resources/BundlePage" (RegisterSiblingPageTemplates);
// a BundlePageOpener on a scene button opens it. Main thread only.

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/games/games_shell_seam.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

class AppLinkObject;

class StoreManager : public platform::engine::Behaviour {
 public:
  using AppType = gseam::AppType;
  enum class StoreType { ANDROID = 0, IOS = 1, AMAZON = 2 };
  static constexpr int AppTypeCount = 7;

  // Resource paths of the page and of one tile.
  static inline const std::string PageTemplatePath = "UI_Resources/BundlePage";
  static inline const std::string TileTemplatePath = "UI_Resources/BundlePageAppLink";
  static inline const std::string MarketLinkPrefix = "market://details?id=";
  // The page's own gate: the oldest year it takes, and its shake.
  static constexpr int OldestYear = 1000;
  static constexpr float ShakeDuration = 0.5f;
  static constexpr float ShakeSpeed = 20;
  static constexpr float ShakeAmplitude = 25;
  static constexpr float FailCloseDelay = 0.6f;

  // ---- static tables (filled from the build settings on first use) ----
  static std::map<AppType, std::string>& appBundleID();
  // Only apps already checked (and the six editions' apps from the start) have an entry.
  static std::map<AppType, bool>& appInstallStatus();
  static std::map<AppType, std::map<StoreType, std::string>>& appStoreLinks();
  // Reads the tables again from the settings (install flags back to their start).
  static void ResetTables();

  // The enumerator's name ("VELLORA", ...).
  static std::string AppTypeName(AppType app);

  // ---- scene data ----
  platform::ui::Template AppItem;
  std::vector<AppType> AppOrder;
  platform::engine::ObjectRef<platform::ui::ScrollRect> scrollArea;
  platform::engine::ObjectRef<platform::ui::RectTransform> headerArea;
  platform::engine::ObjectRef<platform::ui::Image> headerImage;
  // Header sprite names of VELLORA to ONDAVIAPP (none for GROWNUPAPP).
  std::array<std::string, 6> headerSprites;
  platform::engine::ObjectRef<platform::ui::TextLabel> playingTextRich;
  platform::engine::ObjectRef<platform::engine::GameObject> ageGate;
  platform::engine::ObjectRef<platform::ui::RectTransform> ageGatePanelRect;
  platform::engine::ObjectRef<platform::ui::InputField> birthYearRich, birthYear;
  platform::engine::ObjectRef<platform::ui::TextLabel> birthYearTitleRich, birthYearTitle;
  platform::engine::ObjectRef<platform::ui::TextLabel> birthYearInfoRich, birthYearInfo;
  platform::engine::ObjectRef<platform::ui::TextLabel> birthYearTipRich, birthYearTip;
  platform::engine::ObjectRef<platform::ui::TextLabel> birthYeadPlaceHolderRich, birthYeadPlaceHolder;

  // ---- set by the code ----
  std::vector<AppType> linkedApps;
  AppType storeTarget = AppType::VELLORA;
  int userYear = 0;

  // Refreshes the install flag of every app of AppOrder.
  void CheckAppStatus();
  // True when the package is NOT installed (no launch intent, or the query failed).
  bool CheckAppInstalled(const std::string& bundleId);
  // The stored install flag; false for an app not checked yet.
  bool IsAppInstalled(AppType targetApp) const;
  // Starts the app, or asks for the shared gate and then opens its store page.
  void LaunchApp(AppType targetApp);
  // Opens the store page of `appTarget` at once.
  static void OpenStoreLink(AppType appTarget);
  // Opens the store page of storeTarget (the shared gate's callback).
  void OpenStoreLinkLocal();

  // The page's own birth-year gate.
  void ShowAgeGate();
  void CheckAge();
  // Y the local year: year >= 1000, Y >= year + 18 and year >= Y - 150.
  bool ValidYear(int year) const;
  void CloseAgeGate();
  platform::engine::Coroutine ShowFailAnimation();

  // Closes the page: destroys its object and allows the loading layer again.
  void Login();

  // The page's tiles, in order.
  std::vector<AppLinkObject*> Tiles() const;
  // Opens the page from its template under `parent` (a canvas object); its StoreManager.
  static StoreManager* OpenPage(platform::engine::GameObject* parent);

 protected:
  // The page's layout (the recommendation window has its own start-up).
  void Start() override;
  void Update() override;

 private:
  void LayoutPage();
  platform::ui::InputField* YearField() const;
  // The shared gate's callback while it waits (0: none).
  int gateCallbackId_ = 0;
  std::shared_ptr<std::atomic<bool>> yearFieldFocused_ = std::make_shared<std::atomic<bool>>(false);
};

class AppLinkObject : public platform::engine::Behaviour {
 public:
  static inline const std::string ButtonBlueHex = "#40BDF0FF";

  // ---- scene data ----
  std::string playButtonImage;
  std::string getButtonImage;
  platform::engine::ObjectRef<platform::ui::Image> appIcon;
  platform::engine::ObjectRef<platform::ui::TextLabel> appTitleRich, appDescriptionRich, buttonLabelRich;
  platform::engine::ObjectRef<platform::ui::TextLabel> externalAppLabel;
  platform::engine::ObjectRef<platform::ui::Button> appButton;

  // ---- set by the code ----
  platform::engine::ObjectRef<StoreManager> bundlePage;
  gseam::AppType targetApp = gseam::AppType::VELLORA;
  bool appInstalled = false;
  platform::engine::ObjectRef<platform::ui::RectTransform> thisRect;
  platform::ui::Color buttonBlue;

  void SetAppLink(StoreManager* bundlePageSource, gseam::AppType target, bool isAppInstalled,
                  bool setTextAreaSize);
  // Title and description 450 narrower than the tile.
  void SetTextArea();
  // The tile's button.
  void ButtonAction();
};

// Has no behaviour.
class GetAppStatus : public platform::engine::Behaviour {};

// A scene control that opens the sibling-app page under its canvas.
class BundlePageOpener : public platform::engine::Behaviour {
 public:
  // The opened page while it lives.
  platform::engine::ObjectRef<StoreManager> page;
  void OpenBundlePage();

 protected:
  void Awake() override;
};

// Registers the page and tile templates with their placeholder art.
void RegisterSiblingPageTemplates();

}  // namespace app
