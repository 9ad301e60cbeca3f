#pragma once
// The user's interface language as a stored choice, and the older language pieces.
//
// GAMELANGUAGE keeps the language as a 1-based index (ELanguage + 1: en 1 ... debug 14) in
// the preference "LanguageSetting". The first start takes the phone's language and stores
// it; later changes of the phone's language have no effect. It also carries the texts of the
// older parent sign-up form, written into the program for English, German, French and
// Spanish. LanguagePopupScript is the older five-language chooser; SpriteControllerScript,
// TextControllerScript and TextImageController show one of five variants (English, German,
// French, Spanish, Russian) by the current index, English for any other language.
// Main thread only.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/localization.h"
#include "platform/engine/application.h"
#include "platform/engine/object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"

namespace app {

class GAMELANGUAGE : public platform::engine::Behaviour {
 public:
  // The first one created; a later one switches itself off.
  static inline GAMELANGUAGE* instance = nullptr;
  static inline const std::string LanguagePrefKey = "LanguageSetting";
  static constexpr int kFirstIndex = 1;
  static constexpr int kLastIndex = 14;

  int LanguageIndex() const { return languageIndex_; }
  void SetLanguageIndex(int index) { languageIndex_ = index; }

  void CustomAwake() { languageIndex_ = LoadLanguage(); }
  // The stored index when it lies in 1 to 14; otherwise (none, or damaged) the phone's
  // language, stored at once.
  int LoadLanguage();
  // The index of the phone's language (1 English for every language without a column here).
  static int GetSystemLanguageIndex();
  static int SystemLanguageIndex(platform::engine::SystemLanguage language);
  void SaveLanguage();
  // Sets the index and stores it.
  void SetLanguage(int language);

  // The shared texts of the short month names ("_Calendar_Month_Jan" ...) for 1 to 12; the
  // January text for any other value.
  std::string Text_Leaderboard_ShortMonth(int month) const;
  // "3 of 9 rewards unlocked" from the shared texts "_GenericText_Of" and
  // "_ScorePage_RewardsUnlocked".
  std::string Text_GameOver_LevelProgress(int unlockedNum, int totalNum) const;

  // The older texts, in the current language (English where there is no entry).
  std::string _PFIARF() const;
  std::string _PEVEA() const;
  std::string _PCUATTC() const;
  std::string _YPRM() const;
  std::string _PEAVPN() const;
  std::string _PEAVCC() const;
  std::string _IHATTPTAC() const;
  std::string _APTSS() const;
  std::string _LITPFWAEA() const;
  std::string _SUTPFTMYCTP() const;
  std::string _FN() const;
  std::string _LN() const;
  std::string _EMAIL() const;
  std::string _PASSWORD() const;
  std::string _PHONE() const;
  std::string _COUNTRYCODE() const;
  std::string _ICR() const;
  std::string _OR() const;
  std::string _CON() const;
  std::string _PARENTAPPNEWS1() const;
  std::string _PARENTAPPNEWS2() const;
  std::string _BACKTOMENU() const;
  std::string _CYEATAPF() const;
  std::string _SIGNUP() const;
  // The invitations to a friend, with the shop's discount code and link (settings below).
  std::string _ShareFriendOffer() const;
  std::string _FriendOfferPopup() const;
  std::string _FriendOfferPage() const;
  std::string _ShareOffer() const;

  // Build settings of the invitation texts.
  static inline std::string friendOfferCode = "ONDAVIFRIEND";
  static inline std::string friendOfferShopLink = "https://shop.ondavi.example/friends";

  ~GAMELANGUAGE() override;

 protected:
  void Awake() override;

 private:
  // The entry of the current language: en, de, fr, es (and ru when given); else English.
  std::string Pick(const std::vector<std::string>& entries) const;
  int languageIndex_ = 1;
};

// The older language chooser popup (English, German, French, Spanish, Russian); its
// operations are bound to the popup's buttons.
class LanguagePopupScript : public platform::engine::Behaviour {
 public:
  platform::ui::SpritePtr EnglishOn, GermanOn, FrenchOn, SpanishOn, RussianOn;
  platform::engine::ObjectRef<platform::ui::Image> EnglishBImage, GermanBImage, FrenchBImage, SpanishBImage,
      RussianBImage;
  // Told ARD_FunctionName (no argument) when the popup is done.
  platform::engine::ObjectRef<platform::engine::GameObject> receiver;
  std::string ARD_FunctionName;
  // The object whose text elements change font for Russian.
  platform::engine::ObjectRef<platform::engine::GameObject> parentObj;
  std::string font_ru, font_en;
  std::vector<platform::engine::ObjectRef<platform::ui::TextLabel>> fontTexts1;

  // Every button grey, the current language's white.
  void UpdateButtons();
  // 1 English ... 5 Russian; any other value chooses English. Clicks (sound 0) through the
  // game sound's click player when there is one.
  void ButtonLanguageAction(int index);
  // The text elements below parentObj (inactive ones too) get font_ru and 10 points less,
  // or font_en and 10 points more.
  void ChangeFont(bool ifRussian);
  void ButtonActionDone();
  void SetARD(platform::engine::GameObject* receiverObject, std::string functionName);
  platform::ui::SpritePtr GetLanguageSprite() const;

 protected:
  void Start() override { UpdateButtons(); }

 private:
  static int CurrentIndex();
  static void SetIndex(int index);
};

// Shows one of five sprites on its image by the current language.
class SpriteControllerScript : public platform::engine::Behaviour {
 public:
  platform::ui::SpritePtr EnglishSprite, GermanSprite, FrenchSprite, SpanishSprite, RussianSprite;
  int Language = -1;
  platform::engine::ObjectRef<platform::ui::Image> ObjImage;
  void UpdateSprite();
  void SetSprite();

 protected:
  void Start() override;
  void Update() override;
};

// Shows one of five texts on its text element by the current language; a backslash followed
// by "n" in the text becomes a line break.
class TextControllerScript : public platform::engine::Behaviour {
 public:
  std::string EnglishText, GermanText, FrenchText, SpanishText, RussianText;
  std::array<std::string, 5> Texts;
  int TextIndex = -1;
  platform::engine::ObjectRef<platform::ui::TextLabel> ObjText;
  void UpdateText();

 protected:
  void Start() override;
  void Update() override;
};

// Shows one of five sprites (a picture of a text) on its image by the current language.
class TextImageController : public platform::engine::Behaviour {
 public:
  platform::ui::SpritePtr EnglishText, GermanText, FrenchText, SpanishText, RussianText;
  std::array<platform::ui::SpritePtr, 5> Texts;
  int TextIndex = -1;
  platform::engine::ObjectRef<platform::ui::Image> ObjTextImage;
  void UpdateText();

 protected:
  void Start() override;
  void Update() override;
};

}  // namespace app
