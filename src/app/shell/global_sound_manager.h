#pragma once
// GlobalSoundManager: the app's sound service below the boot object. This file holds the
// least of it that the boot object and the global UI layer call: the start from the layer's
// set-up and the once-per-scene listener check flag.

#include "platform/engine/object.h"

namespace app {

class GlobalSoundManager : public platform::engine::Behaviour {
 public:
  static inline GlobalSoundManager* instance = nullptr;
  // Cleared by the boot object at every scene load, so that the service silences every
  // audio listener but its own again after the change.
  static inline bool listenerCheck = false;
  // Started at the end of the global UI layer's set-up.
  void CustomAwake();
  int awakeCount = 0;

  ~GlobalSoundManager() override;
};

}  // namespace app
