#include "app/shell/region_loader.h"

#include <algorithm>

namespace app {

float RegionLoader::ClampedWidth(float w, float h) { return w < h ? std::min(w, 0.5625f * h) : w; }

float RegionLoader::clampedCanvasWidth() { return ClampedWidth(screenCanvasSize[0], screenCanvasSize[1]); }

}  // namespace app
