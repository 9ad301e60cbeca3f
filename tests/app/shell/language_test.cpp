// The stored language choice (first start, stored values, damaged ones), the texts built
// from the shipped tables, the older texts, the language popup and the switchers.

#include "app/shell/game_language.h"
#include "platform/ui/sprite.h"
#include "platform/ui/ui_factory.h"
#include "sound_env.h"

namespace shelltest {
namespace {

using app::GAMELANGUAGE;
using app::LanguagePopupScript;
using platform::engine::GameObject;
using platform::engine::Resources;
using platform::engine::SystemLanguage;
using platform::ui::Color;

// Fixture that points the resource root at the source tree, so the texts come from the real
// tables, and that creates the language component on demand. Tests call Create themselves, because
// some need the preferences or the phone language set before the component starts.
class LanguageTest : public SoundEnv {
 protected:
  void SetUp() override {
    SoundEnv::SetUp();
    Resources::SetRoot(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources");
  }
  // The font registry is static and outlives a test. It is emptied here, before the base teardown,
  // also on behalf of LanguagePopupTest, which registers two fonts and has no teardown of its own.
  void TearDown() override {
    platform::ui::Fonts::Clear();
    SoundEnv::TearDown();
  }
  GAMELANGUAGE* Create() { return GameObject::Create("Boot")->AddComponent<GAMELANGUAGE>(); }
};

// Phone languages without an index of their own give 1, the English index. Spanish is among them,
// although the game has Spanish texts under index 4: a Spanish phone starts in English until the
// player chooses.
TEST_F(LanguageTest, PhoneLanguagesAndTheirIndex) {
  struct Case {
    SystemLanguage phone;
    int index;
  } cases[] = {{SystemLanguage::Ukrainian, 11}, {SystemLanguage::Italian, 10}, {SystemLanguage::Japanese, 8},
               {SystemLanguage::Polish, 7},     {SystemLanguage::Dutch, 6},    {SystemLanguage::Russian, 5},
               {SystemLanguage::French, 3},     {SystemLanguage::German, 2},   {SystemLanguage::English, 1},
               {SystemLanguage::Spanish, 1},    {SystemLanguage::Korean, 1},   {SystemLanguage::Croatian, 1},
               {SystemLanguage::Hungarian, 1},  {SystemLanguage::Turkish, 1},  {SystemLanguage::Unknown, 1}};
  for (auto& c : cases)
    EXPECT_EQ(GAMELANGUAGE::SystemLanguageIndex(c.phone), c.index) << static_cast<int>(c.phone);
}

// A stored index is kept only if it is acceptable: 4 and 14 win over a German phone. The values 0,
// 15 and -2 are treated like a missing one, so a French phone with 15 stored starts with 3.
TEST_F(LanguageTest, FirstStartStoresThePhoneLanguageAndLaterStartsKeepTheChoice) {
  struct Case {
    SystemLanguage phone;
    // An empty optional leaves the key unset, which is the first start.
    std::optional<int> stored;
    int index;
  } cases[] = {
      {SystemLanguage::Spanish, std::nullopt, 1},
      {SystemLanguage::Ukrainian, std::nullopt, 11},
      {SystemLanguage::German, 4, 4},
      {SystemLanguage::German, 14, 14},
      {SystemLanguage::French, 0, 3},
      {SystemLanguage::French, 15, 3},
      {SystemLanguage::Dutch, -2, 6},
  };
  for (auto& c : cases) {
    // Each case writes an index back to the preferences. Without this the next case would find it
    // and no longer be a first start.
    PlayerPrefs::DeleteAll();
    if (c.stored) PlayerPrefs::SetInt("LanguageSetting", *c.stored);
    Application::SetSystemLanguage(c.phone);
    GameObject* boot = GameObject::Create("Boot");
    auto* language = boot->AddComponent<GAMELANGUAGE>();
    EXPECT_EQ(language->LanguageIndex(), c.index) << static_cast<int>(c.phone);
    // The index in use is also written back, so a damaged value is replaced: with -2 stored on a
    // Dutch phone, the preference reads 6 afterwards.
    EXPECT_EQ(PlayerPrefs::GetInt("LanguageSetting"), c.index);
    // A later change of the phone's language has no effect.
    Application::SetSystemLanguage(SystemLanguage::Polish);
    // Running the start-up code again on the same component plays a later start. Polish alone
    // would give 7, so an unchanged index shows that the stored value was used.
    language->CustomAwake();
    EXPECT_EQ(language->LanguageIndex(), c.index);
    // The component must be gone before the next case, since a second one would switch itself off
    // instead of reading its language. Its removal also has to clear the static instance pointer.
    platform::engine::DestroyImmediate(boot);
    EXPECT_EQ(GAMELANGUAGE::instance, nullptr);
  }
}

// The 5 is stored between the two creations, so the last check shows that the second component
// does not make the first one reload its index.
TEST_F(LanguageTest, ASecondComponentSwitchesItselfOff) {
  GAMELANGUAGE* first = Create();
  PlayerPrefs::SetInt("LanguageSetting", 5);
  GAMELANGUAGE* second = Create();
  EXPECT_EQ(GAMELANGUAGE::instance, first);
  EXPECT_FALSE(second->Enabled());
  EXPECT_EQ(first->LanguageIndex(), 1);
}

// Months count from 1 to 12. Numbers outside that range, here 0 and 13, give January rather than
// an empty text or a failure.
TEST_F(LanguageTest, MonthsAndLevelProgressFromTheSharedTable) {
  GAMELANGUAGE* language = Create();
  GameObject::Create("Root")->AddComponent<app::LocalizationLanguage>();
  EXPECT_EQ(language->Text_Leaderboard_ShortMonth(0), "Jan");
  EXPECT_EQ(language->Text_Leaderboard_ShortMonth(13), "Jan");
  EXPECT_EQ(language->Text_Leaderboard_ShortMonth(9), "Sept");
  EXPECT_EQ(language->Text_Leaderboard_ShortMonth(12), "Dec");
  EXPECT_EQ(language->Text_GameOver_LevelProgress(3, 9), "3 of 9 rewards unlocked");
}

// Languages without their own wording fall back to English: 5 and 8 for _PEVEA, 5 for _PEAVCC.
// Indexes 0 and 99, which match no language, do the same.
TEST_F(LanguageTest, OlderTextsByLanguage) {
  GAMELANGUAGE* language = Create();
  struct Case {
    int index;
    // Pointer to a const member function, so one table can run through different text methods; the
    // loop calls it on the shared component.
    std::string (GAMELANGUAGE::*text)() const;
    const char* expected;
  } cases[] = {
      {5, &GAMELANGUAGE::_PEVEA, "Please enter a valid email address."},
      {8, &GAMELANGUAGE::_PEVEA, "Please enter a valid email address."},
      {2, &GAMELANGUAGE::_PEVEA, "Bitte geben Sie eine gültige E-Mail Adresse an."},
      {4, &GAMELANGUAGE::_PFIARF, "Por favor, rellene todos las celulas obligatorios."},
      {3, &GAMELANGUAGE::_SIGNUP, "Enregistrer"},
      {1, &GAMELANGUAGE::_SIGNUP, "Sign up"},
      {5, &GAMELANGUAGE::_PEAVCC, "Please enter a valid country code (e.g. +44)."},
      {3, &GAMELANGUAGE::_PEAVCC, "Veuillez entrer un code de pays valide (par exemple +33)."},
      {0, &GAMELANGUAGE::_FN, "First name"},
      {99, &GAMELANGUAGE::_YPRM, "Your password requires min. 6 and max. 20 characters."},
  };
  for (auto& c : cases) {
    language->SetLanguageIndex(c.index);
    EXPECT_EQ((language->*c.text)(), c.expected) << c.index;
  }
  // The code is put into the text when the method is called, so it can be set after the component
  // exists.
  GAMELANGUAGE::friendOfferCode = "CODE42";
  language->SetLanguageIndex(2);
  EXPECT_NE(language->_ShareOffer().find("CODE42"), std::string::npos);
  EXPECT_NE(language->_ShareOffer().find("Rabatt"), std::string::npos);
  language->SetLanguageIndex(3);
  EXPECT_NE(language->_FriendOfferPopup().find("discount code CODE42"), std::string::npos);
  // The code is static and would otherwise stay CODE42 for tests that run later in the same
  // process.
  GAMELANGUAGE::friendOfferCode = "ONDAVIFRIEND";
}

// Fixture with a complete popup: five language buttons, one visible and one inactive label, and
// the click sounds. The component is created first, so the popup opens with a language already
// chosen.
class LanguagePopupTest : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    language = Create();
    platform::ui::Fonts::Register("RuFont");
    platform::ui::Fonts::Register("EnFont");
    GameObject* panel = platform::ui::CreateUIObject("LanguagePopup");
    // The panel stays inactive while it is filled and is activated only afterwards, so the popup
    // starts with its images, fonts and labels in place.
    panel->SetActive(false);
    popup = panel->AddComponent<LanguagePopupScript>();
    for (const char* name : {"English", "German", "French", "Spanish", "Russian"})
      images.push_back(platform::ui::CreateImage(name, panel));
    // The images follow the language indexes, shifted by one: images[2] is French, whose button
    // passes 3. White relies on the same order for its result.
    popup->EnglishBImage = images[0];
    popup->GermanBImage = images[1];
    popup->FrenchBImage = images[2];
    popup->SpanishBImage = images[3];
    popup->RussianBImage = images[4];
    popup->parentObj = panel;
    popup->font_ru = "RuFont";
    popup->font_en = "EnFont";
    title = platform::ui::CreateText("Title", panel, "Language", {300, 60}, 40);
    hidden = platform::ui::CreateText("Hint", panel, "Tap", {300, 60}, 30);
    // An inactive label, to show that a font change reaches texts that are not visible at the
    // moment.
    hidden->gameObject()->SetActive(false);
    panel->SetActive(true);
    engine->Tick(0.1);
    // The game sound with its click player: 0 forward, 1 back.
    StartService();
    GameObject* system = GameObject::Create("GAMESYSTEM");
    // Inactive for the same reason as the panel: the clips must be set before the sound components
    // start.
    system->SetActive(false);
    system->AddComponent<app::ButtonSoundPlayerScript>()->Sound = {
        AudioClip::Load(app::ShippedSounds::ClickForward), AudioClip::Load(app::ShippedSounds::ClickBack)};
    system->AddComponent<app::GAMESOUND>();
    system->SetActive(true);
  }
  // Forward clicks come first, back clicks second, so {4, 0} means four forward and no back.
  std::pair<std::size_t, std::size_t> Clicks() const {
    return {Of("ClickForward").size(), Of("ClickBack").size()};
  }
  // Names of the highlighted buttons. Returning a list rather than one name lets a test notice two
  // highlighted buttons or none.
  std::vector<std::string> White() {
    std::vector<std::string> out;
    for (auto* image : images)
      if (image->color == Color::white()) out.push_back(image->Name());
    return out;
  }
  GAMELANGUAGE* language = nullptr;
  LanguagePopupScript* popup = nullptr;
  std::vector<platform::ui::Image*> images;
  platform::ui::TextLabel* title = nullptr;
  platform::ui::TextLabel* hidden = nullptr;
};

TEST_F(LanguagePopupTest, ButtonsShowTheChoiceAndStoreIt) {
  EXPECT_EQ(White(), std::vector<std::string>{"English"});
  popup->ButtonLanguageAction(3);
  popup->ButtonLanguageAction(1);
  EXPECT_EQ(White(), std::vector<std::string>{"English"});
  EXPECT_EQ(images[2]->color, Color::grey());
  // The popup has no button for 7. The language, the stored value and the highlight stay as they
  // were, yet the click is heard, which is why four presses give four clicks below.
  popup->ButtonLanguageAction(7);
  EXPECT_EQ(language->LanguageIndex(), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("LanguageSetting"), 1);
  popup->ButtonLanguageAction(4);
  EXPECT_EQ(PlayerPrefs::GetInt("LanguageSetting"), 4);
  EXPECT_EQ(White(), std::vector<std::string>{"Spanish"});
  EXPECT_EQ(Clicks(), std::make_pair(std::size_t{4}, std::size_t{0}));
}

// Changing to Russian takes 10 off each font size, 40 to 30 and 30 to 20, and leaving it adds 10
// again. The change must happen only on a real switch: a repeated 5 would otherwise shrink the
// title to 20.
TEST_F(LanguagePopupTest, RussianSwapsTheFontOfEveryText) {
  popup->ButtonLanguageAction(2);  // German from English: no font change
  EXPECT_EQ(title->Font(), platform::ui::Fonts::kDefault);
  EXPECT_FLOAT_EQ(title->fontSize, 40);
  popup->ButtonLanguageAction(5);
  EXPECT_EQ(title->Font(), "RuFont");
  EXPECT_EQ(hidden->Font(), "RuFont");  // inactive texts too
  EXPECT_FLOAT_EQ(title->fontSize, 30);
  EXPECT_FLOAT_EQ(hidden->fontSize, 20);
  popup->ButtonLanguageAction(5);  // the same language: nothing changes
  EXPECT_FLOAT_EQ(title->fontSize, 30);
  popup->ButtonLanguageAction(1);
  // Leaving Russian sets the popup's English font, not the default font the label began with.
  EXPECT_EQ(title->Font(), "EnFont");
  EXPECT_FLOAT_EQ(title->fontSize, 40);
  // Both labels are listed once, the inactive one included, even after several switches.
  EXPECT_EQ(popup->fontTexts1.size(), 2u);
}

TEST_F(LanguagePopupTest, DoneTellsTheReceiverAndHides) {
  GameObject* receiver = GameObject::Create("Receiver");
  int told = 0;
  // An empty value adds 1 and any other adds 100, so a total of 1 proves exactly one message
  // without an argument.
  receiver->AddComponent<platform::engine::Behaviour>()->RegisterMessage(
      "LanguageChosen", [&](const platform::engine::Value& v) { told += v.IsNone() ? 1 : 100; });
  popup->SetARD(receiver, "LanguageChosen");
  // Index 0 stands for no choice; closing the popup in that state settles on English.
  language->SetLanguageIndex(0);
  popup->ButtonActionDone();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(language->LanguageIndex(), 1);
  EXPECT_FALSE(popup->gameObject()->ActiveSelf());
  EXPECT_EQ(Clicks(), std::make_pair(std::size_t{0}, std::size_t{1}));
}

// The switchers pick up a new language during a frame, so each change is followed by Frame before
// the results are read.
TEST_F(LanguageTest, SwitchersFollowTheLanguageWithEnglishForOthers) {
  GAMELANGUAGE* language = Create();
  auto sprite = [](const char* name) {
    platform::ui::Sprite s;
    s.name = name;
    return std::make_shared<const platform::ui::Sprite>(s);
  };
  GameObject* holder = platform::ui::CreateUIObject("Switchers");
  holder->SetActive(false);
  auto* label = holder->AddComponent<platform::ui::TextLabel>();
  auto* texts = holder->AddComponent<app::TextControllerScript>();
  // The field holds a backslash and the letter n, as typed text does. The controller turns the
  // pair into a real line break.
  texts->EnglishText = "Hello\\nthere";
  texts->GermanText = "Hallo\\nda";
  GameObject* pictureObj = platform::ui::CreateUIObject("Picture", holder);
  auto* picture = pictureObj->AddComponent<platform::ui::Image>();
  auto* sprites = pictureObj->AddComponent<app::SpriteControllerScript>();
  sprites->EnglishSprite = sprite("en");
  sprites->GermanSprite = sprite("de");
  sprites->RussianSprite = sprite("ru");
  GameObject* wordObj = platform::ui::CreateUIObject("Word", holder);
  auto* word = wordObj->AddComponent<platform::ui::Image>();
  auto* wordPictures = wordObj->AddComponent<app::TextImageController>();
  wordPictures->EnglishText = sprite("en-word");
  wordPictures->FrenchText = sprite("fr-word");
  holder->SetActive(true);
  Frame();
  EXPECT_EQ(label->GetText(), "Hello\nthere");
  EXPECT_EQ(picture->GetSprite()->name, "en");
  language->SetLanguage(2);
  Frame();
  EXPECT_EQ(label->GetText(), "Hallo\nda");
  EXPECT_EQ(picture->GetSprite()->name, "de");
  language->SetLanguage(3);
  Frame();
  EXPECT_EQ(word->GetSprite()->name, "fr-word");
  // Nothing here has a Dutch variant, so text and pictures return to English. The controller still
  // remembers 6, not 1: the fallback concerns only what is shown.
  language->SetLanguage(6);  // Dutch
  Frame();
  EXPECT_EQ(label->GetText(), "Hello\nthere");
  EXPECT_EQ(picture->GetSprite()->name, "en");
  EXPECT_EQ(word->GetSprite()->name, "en-word");
  EXPECT_EQ(texts->TextIndex, 6);
  language->SetLanguage(5);
  Frame();
  EXPECT_EQ(picture->GetSprite()->name, "ru");
  EXPECT_EQ(sprites->Language, 5);
}

}  // namespace
}  // namespace shelltest
