#pragma once
// ToolTipSystem: the guided tour's layer of ONDAVIAPP, created by the global UI layer from
// its template beside the layer. This is the least of it (the layer's object and its
// component) until the tour itself is built.

#include <string>

#include "platform/engine/object.h"

namespace app {

class ToolTipSystem : public platform::engine::Behaviour {
 public:
  static inline const std::string TemplatePath = "UI_Resources/ToolTipLayer";
};

// Registers the template of the tour's layer (an inactive canvas "ToolTipLayer" with a
// ToolTipSystem) unless one is registered.
void RegisterToolTipLayerTemplate();

}  // namespace app
