#include "app/shell/shell_stand_ins.h"

namespace app {

std::vector<GameSeams::SceneEntry> StandInEditionScenes(AppStartHook::AppType edition) {
  bool game = edition != AppStartHook::AppType::ONDAVIAPP && edition != AppStartHook::AppType::GROWNUPAPP;
  std::string second = game ? "Login Scene" : "Home Scene";
  std::string third = game ? "Menu Scene" : "Content Scene";
  auto empty = [](std::string name) {
    return [name] { platform::engine::GameObject::Create(name + " (stand-in)"); };
  };
  return {{2, second, empty(second)}, {3, third, empty(third)}};
}

}  // namespace app
