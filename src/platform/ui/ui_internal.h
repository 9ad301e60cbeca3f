#pragma once
// Shared pieces of the UI layer's sources; not for use outside this folder.

#include <optional>
#include <string_view>

#include "platform/engine/object.h"
#include "platform/ui/math.h"

namespace platform::ui::detail {

// What a screen-space root canvas imposes on the RectTransform of its object.
struct CanvasDrive {
  Vector2 size;      // canvas units
  Vector3 position;  // screen pixels (the screen's centre)
  float scale = 1;
};
std::optional<CanvasDrive> DriveOf(const engine::GameObject* object);

// Logs "<kind> '<name>' not found" once per kind and name for the process.
void LogMissingOnce(std::string_view kind, std::string_view name);
// Forgets what was logged (tests).
void ResetMissingLog();

// Active in the hierarchy, alive and not about to be destroyed.
bool Usable(const engine::GameObject* object);
bool Usable(const engine::Component* component);

}  // namespace platform::ui::detail
