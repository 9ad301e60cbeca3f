/*
 * Turns hex text into colours and fixes a label's point size. HexToColor checks the text's length
 * before it calls HexByte, which reads two characters without a bounds check of its own.
 */
#include "app/games/games_ui_seam.h"

#include <optional>

namespace app::gseam {

namespace {

std::optional<int> HexByte(const std::string& text, std::size_t at) {
  int value = 0;
  for (std::size_t i = at; i < at + 2; ++i) {
    const char c = text[i];
    value *= 16;
    if (c >= '0' && c <= '9')
      value += c - '0';
    else if (c >= 'a' && c <= 'f')
      value += c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      value += c - 'A' + 10;
    else
      return std::nullopt;
  }
  return value;
}

}  // namespace

void SetTextSize(platform::ui::TextLabel& textObj, TextSize targetSize) {
  textObj.enableAutoSizing = false;
  textObj.fontSize = static_cast<float>(static_cast<int>(targetSize));
}

platform::ui::Color HexToColor(const std::string& hexCode) {
  if (hexCode.size() != 6 && hexCode.size() != 8) return platform::ui::Color::black();
  // The fourth part starts at 255, so six digits leave the colour opaque: "F8758A" gives 248, 117,
  // 138 and 255 before the division.
  int parts[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < hexCode.size() / 2; ++i) {
    const auto byte = HexByte(hexCode, i * 2);
    if (!byte) return platform::ui::Color::black();
    parts[i] = *byte;
  }
  return {parts[0] / 255.0f, parts[1] / 255.0f, parts[2] / 255.0f, parts[3] / 255.0f};
}

}  // namespace app::gseam
