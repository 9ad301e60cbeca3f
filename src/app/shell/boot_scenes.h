#pragma once
// The app's scenes as the shell builds them: 0 the boot scene (the boot object with the
// global UI layer, the sound service and the splashes), 1 the edition root with the log-in
// gate, and the edition's later scenes from the games and screens rooms (stand-ins until
// they are installed).
//
//   app::RegisterAppScenes(engine);
//   engine.LoadScene(0);

#include <string>

#include "app/shell/app_start_hook.h"
#include "platform/engine/engine.h"
#include "platform/engine/object.h"
#include "platform/ui/math.h"

namespace app {

// Registers scenes 0 and 1 and the edition's later scenes with the engine.
void RegisterAppScenes(platform::engine::Engine& engine);

// The builders themselves (for tests that register scenes of their own).
void BuildBootScene();
void BuildStartScene();

class GlobalUIController;

// The global UI layer's scene object below the boot object (a canvas "GlobalUIController" at
// this reference resolution), every scene field filled; the loading layer and the age gate
// start hidden.
GlobalUIController* BuildGlobalUILayer(platform::engine::GameObject* boot,
                                       platform::ui::Vector2 referenceResolution);
struct GlobalUILayerNames {
  static inline const std::string RoundedFont = "GothamRounded SDF";
  static inline const std::string MontserratFont = "Montserrat SDF";
  static inline const std::string IconPopupTemplatePath = "UI_Resources/IconPopup";
};

// Sprite names of the five brand logos.
struct LogoSprites {
  static inline const std::string Kids = "OndaviLogo_Kids";
  static inline const std::string Generic = "OndaviLogo_Generic";
  static inline const std::string GenericWhite = "OndaviLogo_Generic_White";
  static inline const std::string Adult = "OndaviLogo_Adult";
  static inline const std::string AdultWhite = "OndaviLogo_Adult_White";
};

// The name of the log-in gate's stand-in object in scene 1.
inline const std::string LoginGateStandInName = "StartLogin (stand-in)";

// Stands in for the start-up log-in gate in scene 1: a screen naming the edition. With
// startsDeviceLayer it also starts the device layer once, as the gate does after log-in
// (the edition's name as the app id); the host program sets it, tests leave it off.
class LoginGateStandIn : public platform::engine::Behaviour {
 public:
  static inline bool startsDeviceLayer = false;

 protected:
  void Start() override;
};

// Stands in for the family app's host object of scene 1, which the app's own scenes bring:
// when the log-in gate has finished log-in ("StartGamesMenu", sent upwards from the gate's
// canvas, after a saved log-in at start or at the end of the manual after a registration) it
// loads scene 2, the family app's first scene after log-in, on whose arrival the splash
// closes.
class FamilyAppHostStandIn : public platform::engine::Behaviour {
 public:
  static inline const std::string StartGamesMenuMessage = "StartGamesMenu";
  static constexpr int FirstSceneAfterLogIn = 2;

 protected:
  void Awake() override;

 private:
  bool loadRequested_ = false;
};

}  // namespace app
