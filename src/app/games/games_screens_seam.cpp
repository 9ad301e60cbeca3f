#include "app/games/games_screens_seam.h"

namespace app {

namespace {
std::shared_ptr<GamesScreensSeam>& Installed() {
  static std::shared_ptr<GamesScreensSeam> screens;
  return screens;
}
}  // namespace

GamesScreensSeam& GamesScreens() {
  if (!Installed()) Installed() = std::make_shared<GamesScreensStandIn>();
  return *Installed();
}

void SetGamesScreens(std::shared_ptr<GamesScreensSeam> screens) { Installed() = std::move(screens); }

}  // namespace app
