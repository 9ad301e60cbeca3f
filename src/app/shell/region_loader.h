#pragma once
// RegionLoader: the boot component of scene 0 and the one persistent root of the shell.

namespace app {

class RegionLoader {
 public:
  // The size of the splash canvas, recorded when scene 1 starts to load.
  static inline float screenCanvasSize[2] = {0, 0};
  // min(w, 0.5625 h) in portrait (w < h), else w, with (w, h) = screenCanvasSize.
  static float clampedCanvasWidth();
  static float ClampedWidth(float w, float h);
};

}  // namespace app
