/*
 * Sets sizes and fonts on text elements and cleans names and numbers typed by the user. The static
 * fonts stay empty until a component's Start copies its own into them, so SetFontWeight depends on
 * that having run. The name functions share FormatName and differ only in the limit they hand it.
 */
#include "app/shell/text_ui_helper.h"

#include "platform/text/text.h"

namespace app {

namespace {

bool IsValidSymbol(char32_t cp) {
  // Decoded one code point at a time, because £ takes two bytes in UTF-8 and a byte search could
  // match half of a character.
  const std::string& symbols = TextUIHelper::validSymbols;
  for (std::size_t pos = 0; pos < symbols.size();)
    if (platform::text::NextCodePoint(symbols, pos) == cp) return true;
  return false;
}

// Filters and re-cases in one pass: "jOHN d." gives "Johnd". The flag first belongs to the input
// position, not the output, so " anna" loses its space and stays "anna".
std::string FormatName(const std::string& textIn, std::size_t limit) {
  if (textIn.empty()) return textIn;
  std::string out;
  std::size_t outUnits = 0;
  bool first = true;
  for (std::size_t pos = 0; pos < textIn.size(); first = false) {
    char32_t cp = platform::text::NextCodePoint(textIn, pos);
    if (!platform::text::IsLetterOrDigit(cp) && !IsValidSymbol(cp)) continue;
    // The length counts UTF-16 units. A two-unit character that would pass the limit is left out,
    // but a one-unit character after it may still fit.
    const std::size_t units = cp > 0xFFFF ? 2 : 1;
    // Appended while the result holds 10 characters or fewer, so at most 11.
    if (outUnits + units > limit) continue;
    platform::text::AppendUtf8(out, first ? platform::text::ToUpper(cp) : platform::text::ToLower(cp));
    outUnits += units;
  }
  return out;
}

}  // namespace

const std::string& TextUIHelper::validCharacters() {
  static const std::string chars =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
      "čćđšžČĆĐŠŽ"
      "ăâêôơưđĂÂÊÔƠƯĐàảãáạằẳẵắặầẩẫấậèẻẽéẹềểễếệìỉĩíịòỏõóọồổỗốộờởỡớợùủũúụừửữứựỳỷỹýỵ"
      "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
      "αβγδεζηθικλμνξοπρστυφχψωΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ"
      "1234567890";
  return chars;
}

const std::map<TextUIHelper::TextSize, int>& TextUIHelper::fontSize() {
  static const std::map<TextSize, int> sizes = {
      {TextSize::XXSMALL, 16}, {TextSize::XSMALL, 20}, {TextSize::SMALL, 24},   {TextSize::MEDIUM, 30},
      {TextSize::LARGE, 35},   {TextSize::XLARGE, 44}, {TextSize::XXLARGE, 50}, {TextSize::XXXLARGE, 64}};
  return sizes;
}

void TextUIHelper::Start() {
  normalFont = normalFontIn;
  mediumFont = mediumFontIn;
  boldFont = boldFontIn;
  bookFont = bookFontIn;
}

void TextUIHelper::SetTextSize(platform::ui::TextLabel& textObj, TextSize targetSize) {
  auto it = fontSize().find(targetSize);
  if (it == fontSize().end()) return;
  textObj.enableAutoSizing = false;
  textObj.fontSize = static_cast<float>(it->second);
}

void TextUIHelper::SetFontWeight(platform::ui::TextLabel& textObj, FontWeight targetWeight) {
  switch (targetWeight) {
    case FontWeight::NORMAL:
      textObj.SetFont(normalFont);
      break;
    case FontWeight::BOOK:
      textObj.SetFont(bookFont);
      break;
    case FontWeight::MEDIUM:
      textObj.SetFont(mediumFont);
      break;
    case FontWeight::BOLD:
      textObj.SetFont(boldFont);
      break;
  }
}

std::string TextUIHelper::Underline(const std::string& textIn) {
  return UnderlineTag[0] + textIn + UnderlineTag[1];
}

std::string TextUIHelper::FormatOndaviName(const std::string& textIn) { return FormatName(textIn, 11); }
std::string TextUIHelper::FormatProfileName(const std::string& textIn) { return FormatName(textIn, 11); }
std::string TextUIHelper::FormatGenericName(const std::string& textIn) {
  // The largest size_t value is a limit no text reaches.
  return FormatName(textIn, static_cast<std::size_t>(-1));
}

// "+49 (0)30" with maxLength 4 gives "4903". The size is compared as an int, so a maxLength of 0
// or less gives an empty text.
std::string TextUIHelper::FormatNumberString(const std::string& textIn, int maxLength) {
  std::string out;
  for (char c : textIn) {
    if (static_cast<int>(out.size()) >= maxLength) break;
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

void TextUIHelper::ChangeFont(ELanguage) {}

void TextUIHelper::RefreshFonts() { (void)OVCommonLocalizationDataFile::mainLanguage(); }

}  // namespace app
