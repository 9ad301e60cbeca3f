#pragma once
// TextUIHelper: the app's text operations in one place: the fixed table of text sizes, font
// weights, cleaning of names and numbers typed by the user, and the rich-text tags.
//
//   app::TextUIHelper::SetTextSize(*label, app::TextUIHelper::TextSize::LARGE);   // 35 points
//   std::string name = app::TextUIHelper::FormatProfileName(field->GetText());
//
// The UI layer has one text element for both kinds the screens use: a rich-text label
// (richText on) and a plain one (richText off, best fit = automatic sizing). Everything is
// static; the component only hands its four fonts to the static fields when it starts.
// Main thread only.

#include <map>
#include <string>

#include "app/shell/localization.h"
#include "platform/engine/object.h"
#include "platform/ui/text.h"

namespace app {

class TextUIHelper : public platform::engine::Behaviour {
 public:
  enum class TextSize {
    XXSMALL = 0,
    XSMALL = 1,
    SMALL = 2,
    MEDIUM = 3,
    LARGE = 4,
    XLARGE = 5,
    XXLARGE = 6,
    XXXLARGE = 7
  };
  enum class FontWeight { NORMAL = 0, BOOK = 1, MEDIUM = 2, BOLD = 3 };
  enum class TextSymbol { BULLETPOINT = 0 };

  // Fonts of plain text elements, set on the component (font names of the UI layer).
  std::string normalFontIn, mediumFontIn, boldFontIn, bookFontIn, russianFontIn;
  static inline std::string normalFont, mediumFont, boldFont, bookFont, russianFont;
  static inline TextUIHelper* instance = nullptr;  // declared; nothing sets it

  static inline const std::string numChars = "1234567890";
  static inline const std::string validSymbols = "!£$^&*()-_+=";
  static const std::string& validCharacters();
  static inline const std::string UnderlineTag[2] = {"<u>", "</u>"};
  static inline const std::string ItalicTag[2] = {"<i>", "</i>"};
  static inline const std::string BoldTag[2] = {"<b>", "</b>"};
  static const std::map<TextSize, int>& fontSize();

  std::map<TextSymbol, std::string> symbols{{TextSymbol::BULLETPOINT, "•"}};

  // Switches automatic sizing (best fit) off and sets the size of the class; a value outside
  // the table changes nothing.
  static void SetTextSize(platform::ui::TextLabel& textObj, TextSize targetSize);
  // NORMAL, BOOK, MEDIUM or BOLD font; any other value changes nothing.
  static void SetFontWeight(platform::ui::TextLabel& textObj, FontWeight targetWeight);
  static std::string Underline(const std::string& textIn);

  // Names: letters and digits of any script and the characters of validSymbols, in order,
  // at most 11; the character at input position 0 upper-cased when kept, every other kept
  // one lower-cased. "" stays "".
  static std::string FormatOndaviName(const std::string& textIn);
  static std::string FormatProfileName(const std::string& textIn);
  // The same without the length limit.
  static std::string FormatGenericName(const std::string& textIn);
  // The digits "0" to "9" of the text, in order, at most maxLength of them.
  static std::string FormatNumberString(const std::string& textIn, int maxLength);

  // Font changes for a language: nothing to change with the fonts this app ships.
  static void ChangeFont(ELanguage fontLanguage);
  static void RefreshFonts();

  ~TextUIHelper() override = default;

 protected:
  void Start() override;
};

}  // namespace app
