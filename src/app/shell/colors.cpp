/*
 * Turns hexadecimal colour codes and 0..255 channels into colours with 0..1 channels, and fills
 * the shared brand tables from fixed codes.
 */
#include "app/shell/colors.h"

#include <algorithm>
#include <cstdint>

namespace app {

namespace {

// The branches test one character range each, and -1 stands for anything else, so HexByte can tell
// a bad digit from the digit 0.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One byte from two hexadecimal digits; -1 when either is not a digit.
int HexByte(std::string_view s, std::size_t at) {
  // Reads two characters without a bounds check, so HexToColor tests the length first. "8B" gives
  // 8 * 16 + 11 = 139.
  int hi = HexDigit(s[at]), lo = HexDigit(s[at + 1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

}  // namespace

Color ColorHelper::HexToColor(std::string_view hexCode) {
  if (hexCode.size() < 6) return Color::Black();
  int r = HexByte(hexCode, 0), g = HexByte(hexCode, 2), b = HexByte(hexCode, 4);
  int a = 255;
  // A text of 7 characters, or of more than 8, keeps alpha 255 and its extra characters are
  // ignored.
  if (hexCode.size() == 8) a = HexByte(hexCode, 6);
  if (r < 0 || g < 0 || b < 0 || a < 0) return Color::Black();
  return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

Color ColorHelper::RGBtoDecimalColor(float r, float g, float b) {
  return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

Color ColorHelper::SetColorOpacity(Color colorIn, float opacityFraction) {
  colorIn.a = opacityFraction;
  return colorIn;
}

// Until this runs the entries are default colours with alpha 0. Running it again writes the same
// values.
void CorporateColors::InitialiseColours() {
  auto H = ColorHelper::HexToColor;
  signalBlue = H("003E7E");
  signalRed = H("EF3E42");
  sorvelGreen = H("00853F");
  mainBlue = H("061F5CFF");
  ondaviGreen = H("00B259FF");
  ondaviLightBlue = H("00BCE4FF");
  ondaviPink = H("EE2B74FF");
  ondaviLightGrey = H("ADAFB2FF");
  ondaviOrange = H("F08B1DFF");
  ondaviDarkGreen = H("00853FFF");
  ondaviPurple = H("9370B1FF");

  RebrandColours::darkBlue = H("042751");
  RebrandColours::lightGreen = H("AAF6CD");
  RebrandColours::lightBlue = H("C7F2F6");
  RebrandColours::pink = H("F8758A");
  RebrandColours::purple = H("D5BDD8");
  RebrandColours::lightPink = H("FDA4B1");
  RebrandColours::lightGrey = H("F6F6F6");
  RebrandColours::pastelGreen = H("E5FCF0");
  RebrandColours::pastelBlue = H("EEFBFC");
  RebrandColours::pastelPink = H("FEE3E7");
}

}  // namespace app
