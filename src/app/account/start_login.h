#pragma once
// StartLogin: the start-up log-in gate of every edition, a component beside the scene's UI
// canvas in scene 1.
//
// When it is first enabled it loads the edition's log-in page, places the parents' area in the
// game editions and, on the first pass after a start or reset (no account object yet), adds
// the account object, hands the backend app id and the account id to the device layer, starts
// the device layer and waits until the shared text table, the account object and the brushing
// input exist and no account refresh is under way. Then it shows the log-in page (no e-mail
// saved) or finishes log-in for the edition:
//   GROWNUPAPP  hides the loading layer, runs postLoginReady (once the scene has assigned it)
//               and refreshes the account;
//   ONDAVIAPP   sends "StartGamesMenu" upwards from the UI canvas;
//   the games   nothing: their game system goes on by itself.
// Later starts of the scene only place a new parents' area ("SKIP SETUP").
//
// Main thread only; the statics are plain fields.

#include <functional>
#include <string>

#include "platform/engine/object.h"
#include "platform/ui/templates.h"

namespace platform::ui {
class Canvas;
}

namespace app {

class StartLogin : public platform::engine::Behaviour {
 public:
  using GameObject = platform::engine::GameObject;
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;

  static inline const std::string KidsLoginPagePath = "UI_Resources/UserLogin_Kids";
  static inline const std::string AdultsLoginPagePath = "UI_Resources/UserLogin_Adults";
  static inline const std::string ManualTemplatePath = "UI_Resources/OndaviManual";
  static inline const std::string ViewedManualKey = "ViewedOndaviManual";
  static inline const std::string StartGamesMenuMessage = "StartGamesMenu";

  // ---- set in the scene ----
  platform::ui::Canvas* targetCanvas = nullptr;
  // Where the parents' area goes (the canvas when unset).
  GameObject* parentsMenuContainer = nullptr;
  // The device manual shown after a first registration.
  platform::ui::Template ovManualObj;

  // ---- set at run time ----
  platform::ui::Template loginObj;
  platform::engine::Component* parentsMenuController = nullptr;
  platform::engine::Component* registS = nullptr;

  // ---- statics ----
  static inline StartLogin* loginControl = nullptr;
  static inline Ref<GameObject> UICanvas;
  static inline Ref<GameObject> canvasParent;
  static inline platform::ui::Template loginPageTemplate;
  static inline platform::ui::Template ovManualTemplate;
  static inline Ref<GameObject> loginPage;
  static inline Ref<GameObject> parentsMenu;
  static inline Ref<platform::engine::Component> mascotManual;
  // Assigned by the grown-up app's scene host; run once log-in is complete.
  static inline std::function<void()> postLoginReady;
  // The gate's own work is done (the page shown, or log-in finished); not that a user is in.
  static inline bool loginComplete = false;

  // True when the edition's log-in e-mail is saved (AppStartHook::savedEmailKey; in CAROUSEL
  // the older key "PlayerEmail" counts too). Also sets UserAccount::userLogedin.
  static bool UserLoggedIn();
  // The edition's last log-in step (see the top of this file).
  static void PostLoginStart(bool showLoadingLayer);
  // Finishes log-in: the last step, the grown-up refresh, the account id, the feedback switch.
  void AccountStatusCheck();
  static void PostLoginSetup();
  static void PostRegistrationSetup();
  // Shows the device manual once per installation; when it was seen already, the log-in goes
  // on at once as the manual's end would make it.
  static void ShowManual();

  // Registers the two log-in page resources (RegistManager::BuildPage) and the manual
  // stand-in.
  static void RegisterPageTemplates();
  // Test support: the statics back to their start.
  static void ResetForTesting();

 protected:
  void OnEnable() override;
  void OnDestroy() override;

 private:
  void GateStart();
  platform::engine::Coroutine CheckRegistration();
  bool started_ = false;
};

}  // namespace app
