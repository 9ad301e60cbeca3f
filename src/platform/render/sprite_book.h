#pragma once
// Textures of sprites by name. A sprite with a picture at resources/sprites/<name>.png (the
// name may hold folders: "GirlSprites/Girl_01" is resources/sprites/GirlSprites/Girl_01.png)
// is drawn from it; any other sprite, and one whose file does not decode (logged once), gets
// a placeholder made once and kept: a rounded rectangle in a colour derived from the name,
// with the name's last word written small over it when drawn.

#include <map>
#include <string>
#include <string_view>

#include "platform/render/geometry.h"
#include "platform/render/image_draw.h"
#include "platform/render/painter.h"

namespace platform::render {

struct SpriteTexture {
  Texture texture;
  Borders borders;          // texture pixels; placeholders keep their round corners this way
  bool placeholder = false;
  std::string label;        // placeholders: the word written over them
  Rgba tint;                // placeholders: the colour derived from the name
};

class SpriteBook {
 public:
  explicit SpriteBook(Painter& painter);
  ~SpriteBook();
  SpriteBook(const SpriteBook&) = delete;
  SpriteBook& operator=(const SpriteBook&) = delete;

  // Never nullptr: the picture, else the placeholder.
  const SpriteTexture& Get(std::string_view name);
  std::size_t Count() const { return sprites_.size(); }
  // A soft white disc, for particle effects.
  const Texture& Dot();
  // Forgets every texture (pictures are read again on next use).
  void Clear();

  // The folder of sprite pictures inside the resources folder.
  static constexpr const char* kFolder = "sprites";
  // The placeholder's colour and label for a sprite name.
  static Rgba PlaceholderColor(std::string_view name);
  static std::string PlaceholderLabel(std::string_view name);

 private:
  SpriteTexture Load(const std::string& name);
  SpriteTexture Placeholder(const std::string& name);

  Painter& painter_;
  std::map<std::string, SpriteTexture, std::less<>> sprites_;
  Texture rounded_;  // the placeholder's white rounded rectangle, shared by all names
  Texture dot_;
};

// Registers every picture under resources/sprites with the UI layer's sprite registry: the
// name is its path below that folder without ".png", the size its pixel size. Sprites the
// app registered itself are kept as they are. Returns how many were added.
int RegisterSpritePictures();

// A placeholder's label over `rect`, in black or white, whichever reads on the
// placeholder's colour times `tint`: centred, or in the lower right corner when the image
// carries a label of its own (a button's text).
void DrawPlaceholderLabel(Painter& painter, const Affine& m, RectF rect, const SpriteTexture& sprite, Rgba tint,
                          bool in_corner = false);

}  // namespace platform::render
