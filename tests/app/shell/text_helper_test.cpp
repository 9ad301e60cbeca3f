// Text sizes, font weights, tags and the cleaning of names and numbers.

#include "app/shell/text_ui_helper.h"
#include "platform/ui/ui_factory.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::TextUIHelper;
using platform::engine::GameObject;
using Size = TextUIHelper::TextSize;

// Checks the static text helpers on real labels and on plain strings: point sizes, fonts by
// weight, and the cleaning of names, numbers and tags. The weight fonts reach the static calls by
// way of a helper component, whose fields are set before a frame runs. Registered fonts and the
// four font names are static, so TearDown empties them before the base fixture closes, and no test
// sees another's fonts.
class TextHelperTest : public ShellEnv {
 protected:
  void TearDown() override {
    platform::ui::Fonts::Clear();
    TextUIHelper::normalFont = TextUIHelper::mediumFont = TextUIHelper::boldFont = TextUIHelper::bookFont =
        "";
    ShellEnv::TearDown();
  }
};

TEST_F(TextHelperTest, SizeClassesAndTheirPoints) {
  struct Case {
    Size size;
    int value;
    float points;
  } cases[] = {{Size::XXSMALL, 0, 16}, {Size::XSMALL, 1, 20},  {Size::SMALL, 2, 24},
               {Size::MEDIUM, 3, 30},  {Size::LARGE, 4, 35},   {Size::XLARGE, 5, 44},
               {Size::XXLARGE, 6, 50}, {Size::XXXLARGE, 7, 64}};
  GameObject* obj = platform::ui::CreateUIObject("Text");
  auto* plain = obj->AddComponent<platform::ui::TextLabel>();
  // One label without rich text and one made by the factory take every size, to show that the
  // points do not depend on that switch.
  plain->richText = false;
  auto* rich = platform::ui::CreateText("Rich", obj);
  for (auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.size), c.value);
    for (platform::ui::TextLabel* label : {plain, rich}) {
      // Auto sizing would override a fixed size. It is switched on again before each call, so the
      // false below is the work of that call.
      label->enableAutoSizing = true;
      TextUIHelper::SetTextSize(*label, c.size);
      EXPECT_FLOAT_EQ(label->fontSize, c.points) << c.value;
      EXPECT_FALSE(label->enableAutoSizing);
    }
  }
  TextUIHelper::SetTextSize(*plain, static_cast<Size>(9));
  // The 64 is left over from XXXLARGE, the last row of the loop.
  EXPECT_FLOAT_EQ(plain->fontSize, 64);  // unknown class: unchanged
  EXPECT_EQ(static_cast<int>(TextUIHelper::FontWeight::BOLD), 3);
}

TEST_F(TextHelperTest, FontWeightsFromTheComponentsFonts) {
  for (const char* f : {"Regular", "Medium", "Bold", "Book"}) platform::ui::Fonts::Register(f);
  GameObject* holder = GameObject::Create("Helper");
  auto* helper = holder->AddComponent<TextUIHelper>();
  helper->normalFontIn = "Regular";
  helper->mediumFontIn = "Medium";
  helper->boldFontIn = "Bold";
  helper->bookFontIn = "Book";
  // SetFontWeight is static and is not handed the helper, so the component gets a frame to pass on
  // its fonts before the first call.
  Frame();
  auto* label = platform::ui::CreateText("Label", nullptr);
  struct Case {
    TextUIHelper::FontWeight weight;
    const char* font;
  } cases[] = {{TextUIHelper::FontWeight::BOOK, "Book"},
               {TextUIHelper::FontWeight::MEDIUM, "Medium"},
               {TextUIHelper::FontWeight::BOLD, "Bold"},
               {TextUIHelper::FontWeight::NORMAL, "Regular"},
               {static_cast<TextUIHelper::FontWeight>(7), "Regular"}};
  // The last row casts 7, which is no weight, and gets the normal font.
  for (auto& c : cases) {
    TextUIHelper::SetFontWeight(*label, c.weight);
    EXPECT_EQ(label->Font(), c.font);
  }
  EXPECT_EQ(helper->symbols.at(TextUIHelper::TextSymbol::BULLETPOINT), "•");
  TextUIHelper::ChangeFont(app::ELanguage::ru);
  TextUIHelper::RefreshFonts();
  // The label had Regular from the loop's last row, and neither the change to Russian nor the
  // refresh alters it.
  EXPECT_EQ(label->Font(), "Regular");
}

TEST_F(TextHelperTest, NamesAndNumbersAreCleaned) {
  // The first character is raised and the rest lowered. "#anna" keeps a small a because the
  // dropped sign held the first place. Spaces, # and % go, while ! and £ stay. FormatOndaviName
  // cuts to 11 characters, not bytes: the Cyrillic result is 4 + 4 + 3 letters in 22 bytes.
  // FormatGenericName keeps all 16 letters of the same input.
  struct Case {
    std::string (*format)(const std::string&);
    const char* in;
    const char* out;
  } cases[] = {
      {TextUIHelper::FormatProfileName, "mARY-ann!", "Mary-ann!"},
      {TextUIHelper::FormatOndaviName, "abcdefghijklmnop", "Abcdefghijk"},
      {TextUIHelper::FormatProfileName, "#anna", "anna"},
      {TextUIHelper::FormatProfileName, "Zoë 2", "Zoë2"},
      {TextUIHelper::FormatProfileName, "Tom%1", "Tom1"},
      {TextUIHelper::FormatProfileName, "Tom£1", "Tom£1"},
      {TextUIHelper::FormatProfileName, "", ""},
      {TextUIHelper::FormatProfileName, "   ", ""},
      {TextUIHelper::FormatProfileName, "élodie", "Élodie"},
      {TextUIHelper::FormatProfileName, "ОЛЯ", "Оля"},
      {TextUIHelper::FormatProfileName, "花子٣", "花子٣"},
      {TextUIHelper::FormatOndaviName, "ЁЖИКЁЖИКЁЖИК", "Ёжикёжикёжи"},
      {TextUIHelper::FormatGenericName, "abcdefghijklmnop", "Abcdefghijklmnop"},
      {TextUIHelper::FormatGenericName,
       "a\xF0\x9D\x90\x80"
       "b",
       "A\xF0\x9D\x90\x80"
       "b"},
  };
  for (auto& c : cases) EXPECT_EQ(c.format(c.in), c.out) << c.in;
  // The limit counts digits kept, not characters read: the text holds 44020, and 3 of those give
  // 440.
  EXPECT_EQ(TextUIHelper::FormatNumberString("+44 (0) 20", 3), "440");
  EXPECT_EQ(TextUIHelper::FormatNumberString("+44 (0) 20", 0), "");
  EXPECT_EQ(TextUIHelper::FormatNumberString("+44 (0) 20", 99), "44020");
  // Only the digits 0 to 9 count for numbers, although the same Arabic digit is kept in a profile
  // name.
  EXPECT_EQ(TextUIHelper::FormatNumberString("٣4", 5), "4");
  EXPECT_EQ(TextUIHelper::Underline(""), "<u></u>");
  EXPECT_EQ(TextUIHelper::Underline("Terms"), "<u>Terms</u>");
  EXPECT_EQ(TextUIHelper::BoldTag[0] + std::string("x") + TextUIHelper::BoldTag[1], "<b>x</b>");
}

}  // namespace
}  // namespace shelltest
