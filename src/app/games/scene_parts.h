#pragma once
// Small helpers the game scenes' builders share: named placeholder pictures and centred
// labels placed by their anchored position.

#include <string>

#include "app/games/games_ui_seam.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"

namespace app::scene_parts {

// A named picture: the build's or the shell's when one exists, else a coloured placeholder.
inline platform::ui::SpritePtr Picture(const std::string& name, platform::ui::Vector2 size) {
  if (platform::ui::SpritePtr known = platform::ui::Sprites::Find(name)) return known;
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  return platform::ui::Sprites::Register(s);
}

inline void Place(platform::engine::Component* c, platform::ui::Vector2 position) {
  platform::ui::RectTransform::Of(c)->anchoredPosition = position;
}

// A centred label that takes no touches.
inline platform::ui::TextLabel* Label(const char* name, platform::engine::GameObject* parent, const std::string& text,
                                      platform::ui::Vector2 size, float fontSize, platform::ui::Vector2 position,
                                      platform::ui::Color color = gseam::CorporateColors::signalBlue()) {
  platform::ui::TextLabel* label = platform::ui::CreateText(name, parent, text, size, fontSize);
  label->alignment = platform::ui::TextAlignment::Center;
  label->color = color;
  label->raycastTarget = false;
  Place(label, position);
  return label;
}

}  // namespace app::scene_parts
