#pragma once
// The shell's UI widgets as the games use them (message labels, shakes, text sizes, brand
// colours), and the stand-in forms of those lines. They are part of the games' seam to the
// shell (GamesShell()); this header holds the lines that need the UI layer.

#include <string>

#include "platform/ui/math.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app::gseam {

// Point sizes of the shell's text helper.
enum class TextSize {
  XXSMALL = 16,
  XSMALL = 20,
  SMALL = 24,
  MEDIUM = 30,
  LARGE = 35,
  XLARGE = 44,
  XXLARGE = 50,
  XXXLARGE = 64
};

// Switches the label's automatic sizing off and sets its point size.
void SetTextSize(platform::ui::TextLabel& textObj, TextSize targetSize);

// A colour from "RRGGBB" or "RRGGBBAA" (alpha 255 when absent); black for other text.
platform::ui::Color HexToColor(const std::string& hexCode);

// The brand colours the games read.
struct CorporateColors {
  static platform::ui::Color signalBlue() { return HexToColor("003E7E"); }
  static platform::ui::Color sorvelGreen() { return HexToColor("00853F"); }
  static platform::ui::Color ondaviLightGrey() { return HexToColor("ADAFB2FF"); }
  struct RebrandColours {
    static platform::ui::Color darkBlue() { return HexToColor("042751"); }
    static platform::ui::Color lightGreen() { return HexToColor("AAF6CD"); }
    static platform::ui::Color lightBlue() { return HexToColor("C7F2F6"); }
    static platform::ui::Color pink() { return HexToColor("F8758A"); }
    static platform::ui::Color lightPink() { return HexToColor("FDA4B1"); }
    static platform::ui::Color pastelGreen() { return HexToColor("E5FCF0"); }
  };
};

}  // namespace app::gseam
