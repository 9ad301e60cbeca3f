#pragma once
// The app itself in the simulated world, started the way `ondavi app`, the roads and the
// benchmarks start it: the edition chosen by the product name, the phone's screen size, the
// app's rooms plugged into each other through their seams, the family client pointed at the
// world's local family backend, the device layer started at the log-in gate's place, and the
// app's scenes registered with the world's engine. Loading scene 0 then boots the app.
//
//   sim::AppWorld world({});
//   sim::InstallApp(world, {app::AppStartHook::AppType::VELLORA});
//   world.world.engine->LoadScene(0);
//   world.world.RunUntil([] { return sim::BootedToFirstScreen(); }, 10);

#include <string>

#include "app/shell/app_start_hook.h"
#include "sim/world/app_world.h"

namespace sim {

struct AppBoot {
  app::AppStartHook::AppType edition = app::AppStartHook::AppType::VELLORA;
  int width = 1080;
  int height = 1920;
  // The log-in gate's place starts the device layer (off for runs of the screens alone).
  bool startsDeviceLayer = true;
  // The games reach the real account (profiles, score posts and syncs go to the family
  // backend) instead of their stand-in, whose answers the games' scripted roads follow.
  bool gamesUseAccount = false;
};

// Everything above; the world must have its engine and, for the family client, its backends.
void InstallApp(AppWorld& world, const AppBoot& boot);

// The scene of the edition's first screen, as far as the edition's screens exist: the game
// system's profile selection ("Login Scene") in the editions whose root is the game system,
// else scene 1 with the log-in gate ("Start Scene").
std::string FirstScreenScene(app::AppStartHook::AppType edition);

// The process-wide state of the app (the rooms' statics, the seams back on their stand-ins,
// the product name and screen) back to its start, so that another edition can start in the
// same process. Call it after the world has shut down.
void ResetApp();

}  // namespace sim
