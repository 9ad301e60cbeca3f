#pragma once
// Sprites by name: the size, border and pivot of every picture the app shows. The app (or
// the renderer, from the files it finds) registers them; UI images and sprite renderers
// look them up by name. A name that is not registered is logged once and gives a
// placeholder sprite (100 x 100 pixels, `placeholder` set) that keeps the asked-for name, so
// a missing picture shows as a visible stand-in and nothing breaks.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/math.h"

namespace platform::ui {

struct Sprite {
  std::string name;
  Vector2 size{100, 100};  // pixels
  float pixelsPerUnit = 100;
  // Border widths in pixels for sliced drawing: left, bottom, right, top.
  float borderLeft = 0, borderBottom = 0, borderRight = 0, borderTop = 0;
  Vector2 pivot{0.5f, 0.5f};  // normalised
  // Where the renderer finds the pixels (a resource path); empty: by name.
  std::string texture;
  bool placeholder = false;

  bool HasBorder() const { return borderLeft > 0 || borderBottom > 0 || borderRight > 0 || borderTop > 0; }
  // Size in world units.
  Vector2 WorldSize() const { return size / (pixelsPerUnit > 0 ? pixelsPerUnit : 100); }
};

using SpritePtr = std::shared_ptr<const Sprite>;

class Sprites {
 public:
  // Adds or replaces a sprite; returns the stored one.
  static SpritePtr Register(Sprite sprite);
  static bool Exists(std::string_view name);
  // The registered sprite, or nullptr (nothing logged).
  static SpritePtr Find(std::string_view name);
  // The registered sprite, or a placeholder of that name (logged once). "" gives nullptr:
  // no sprite at all.
  static SpritePtr Get(std::string_view name);
  static std::vector<std::string> Names();
  static void Clear();  // tests
};

}  // namespace platform::ui
