#include "app/shell/global_sound_manager.h"

namespace app {

GlobalSoundManager::~GlobalSoundManager() {
  if (instance == this) instance = nullptr;
}

void GlobalSoundManager::CustomAwake() {
  if (!instance) instance = this;
  ++awakeCount;
}

}  // namespace app
