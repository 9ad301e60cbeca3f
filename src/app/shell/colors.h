#pragma once
// Colours of the shell: the colour value, colour-code conversion (ColorHelper) and the two
// brand tables (CorporateColors, CorporateColors::RebrandColours).

#include <string_view>

namespace app {

// RGBA, each channel 0..1.
struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Color&) const = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

class ColorHelper {
 public:
  // "RRGGBB" or "RRGGBBAA" without "#", digits in either case; alpha 255 unless the text has
  // exactly 8 characters. A text shorter than six characters, or with a pair that is not
  // hexadecimal, gives opaque black (callers pass only fixed codes).
  static Color HexToColor(std::string_view hexCode);
  // Three channels 0..255; alpha 1.
  static Color RGBtoDecimalColor(float r, float g, float b);
  static Color SetColorOpacity(Color colorIn, float opacityFraction);
};

class CorporateColors {
 public:
  static inline Color signalBlue, signalRed, sorvelGreen, mainBlue, ondaviGreen, ondaviLightBlue, ondaviPink,
      ondaviLightGrey, ondaviOrange, ondaviDarkGreen, ondaviPurple;

  class RebrandColours {
   public:
    static inline Color darkBlue, lightGreen, lightBlue, pink, purple, lightPink, lightGrey, pastelGreen,
        pastelBlue, pastelPink;
  };

  // Fills both tables from their fixed codes; run at every start sequence of the boot object.
  static void InitialiseColours();
};

}  // namespace app
