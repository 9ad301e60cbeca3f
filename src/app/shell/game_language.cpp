/*
 * Keeps the app's language as a number counted from 1, stores it in the player preferences and
 * picks texts, sprites and fonts by it. GAMELANGUAGE owns the number through its single live
 * instance; the language popup changes it there, and the switcher scripts compare it each frame
 * with the one they last drew. Wordings come either from lists in the code, chosen by Pick, or
 * from the localization data by key. Without a live instance, the popup and the switchers read 1,
 * English, and a choice made in the popup is dropped.
 */
#include "app/shell/game_language.h"

#include "app/shell/game_sound.h"
#include "platform/engine/player_prefs.h"
#include "platform/text/text.h"

namespace app {

using platform::engine::PlayerPrefs;
using platform::engine::SystemLanguage;

namespace {

// May be null, before Awake has run or after the owner is destroyed, so callers test it.
GAMELANGUAGE* Live() { return GAMELANGUAGE::instance; }

int CurrentLanguageIndex() { return Live() ? Live()->LanguageIndex() : 1; }

// The variant of the current language among five (English, German, French, Spanish,
// Russian): index 2 to 5 picks the matching one, anything else the English one.
// A click of the game screens' player, when the game sound exists.
void Click(int soundIndex) {
  if (!GAMESOUND::instance) return;
  if (ButtonSoundPlayerScript* player = ButtonSoundPlayerScript::OfGameSound()) player->PlaySound(soundIndex);
}

// Turns the language number, counted from 1, into an array slot, counted from 0: French, 3, gives
// slot 2, while 1, 7 or -1 give slot 0. The result is always 0 to 4, so the five-element arrays
// below can be indexed without a further check, provided they keep the order English, German,
// French, Spanish, Russian.
int VariantOf(int languageIndex) { return languageIndex >= 2 && languageIndex <= 5 ? languageIndex - 1 : 0; }

// Slot 0 is January. The endings vary in length (Jan, June, Sept), so a key cannot be made by
// cutting a month name to three letters.
const char* const kMonthKeys[12] = {"_Calendar_Month_Jan",  "_Calendar_Month_Feb", "_Calendar_Month_Mar",
                                    "_Calendar_Month_Apr",  "_Calendar_Month_May", "_Calendar_Month_June",
                                    "_Calendar_Month_July", "_Calendar_Month_Aug", "_Calendar_Month_Sept",
                                    "_Calendar_Month_Oct",  "_Calendar_Month_Nov", "_Calendar_Month_Dec"};

}  // namespace

// ---- GAMELANGUAGE ----

GAMELANGUAGE::~GAMELANGUAGE() {
  // Only the registered object clears the pointer; destroying a duplicate must not unregister the
  // live one.
  if (instance == this) instance = nullptr;
}

void GAMELANGUAGE::Awake() {
  // A second instance disables itself and returns before loading, so the first stays the only one
  // in use.
  if (instance && instance != this) {
    SetEnabled(false);
    return;
  }
  instance = this;
  languageIndex_ = LoadLanguage();
}

// Maps the platform's language to the app's own number. The numbers are saved in the preferences,
// so changing one here would give a new meaning to choices already stored. A language without a
// case gives 1.
int GAMELANGUAGE::SystemLanguageIndex(SystemLanguage language) {
  switch (language) {
    case SystemLanguage::Ukrainian:
      return 11;
    case SystemLanguage::Italian:
      return 10;
    case SystemLanguage::Japanese:
      return 8;
    case SystemLanguage::Polish:
      return 7;
    case SystemLanguage::Dutch:
      return 6;
    case SystemLanguage::Russian:
      return 5;
    case SystemLanguage::French:
      return 3;
    case SystemLanguage::German:
      return 2;
    default:
      return 1;
  }
}

int GAMELANGUAGE::GetSystemLanguageIndex() {
  return SystemLanguageIndex(platform::engine::Application::GetSystemLanguage());
}

// A valid stored choice wins over the phone's language. Otherwise the phone's language is written
// at once, so it then counts as the stored choice, and changing the phone's language later has no
// effect on the app.
int GAMELANGUAGE::LoadLanguage() {
  const int phone = GetSystemLanguageIndex();
  if (PlayerPrefs::HasKey(LanguagePrefKey)) {
    const int stored = PlayerPrefs::GetInt(LanguagePrefKey, 0);
    // A stored value outside the languages counts as no choice yet.
    if (stored >= kFirstIndex && stored <= kLastIndex) return stored;
  }
  PlayerPrefs::SetInt(LanguagePrefKey, phone);
  PlayerPrefs::Save();
  return phone;
}

void GAMELANGUAGE::SaveLanguage() {
  PlayerPrefs::SetInt(LanguagePrefKey, languageIndex_);
  PlayerPrefs::Save();
}

// Takes the number unchecked and saves it at once; the range check is made in LoadLanguage when
// the value is read back.
void GAMELANGUAGE::SetLanguage(int language) {
  languageIndex_ = language;
  SaveLanguage();
}

// Months count from 1, so 9 reads slot 8, "_Calendar_Month_Sept". A month outside 1 to 12 gets the
// January key instead of reading past the table.
std::string GAMELANGUAGE::Text_Leaderboard_ShortMonth(int month) const {
  const char* key = month >= 1 && month <= 12 ? kMonthKeys[month - 1] : kMonthKeys[0];
  return OVCommonLocalizationDataFile::GetLocalization(key, -1);
}

// The order is the same for all languages: with 3 and 12 it is "3", the "_GenericText_Of" text,
// "12" and the rewards text, joined by single blanks.
std::string GAMELANGUAGE::Text_GameOver_LevelProgress(int unlockedNum, int totalNum) const {
  return std::to_string(unlockedNum) + " " +
         OVCommonLocalizationDataFile::GetLocalization("_GenericText_Of", -1) + " " +
         std::to_string(totalNum) + " " +
         OVCommonLocalizationDataFile::GetLocalization("_ScorePage_RewardsUnlocked", -1);
}

// Language 4 reads slot 3. A language beyond the end of the list, such as 10 or, with four
// entries, 5, gets the first entry, which therefore has to be the English text. The list must not
// be empty, because front() of an empty vector is undefined.
std::string GAMELANGUAGE::Pick(const std::vector<std::string>& entries) const {
  const int i = languageIndex_ - 1;
  if (i >= 0 && i < static_cast<int>(entries.size())) return entries[static_cast<std::size_t>(i)];
  return entries.front();
}

// The four entries are en, de, fr, es; the five-entry texts add ru (the English text). Where
// only the English wording is known, the other entries repeat it.
std::string GAMELANGUAGE::_PFIARF() const {
  return Pick({"Please fill in all required fields.", "Bitte füllen Sie alle Pflichtfelder aus.",
               "Veuillez remplir tous les champs requis.",
               "Por favor, rellene todos las celulas obligatorios."});
}
std::string GAMELANGUAGE::_PEVEA() const {
  return Pick({"Please enter a valid email address.", "Bitte geben Sie eine gültige E-Mail Adresse an.",
               "S'il vous plaît, mettez une adresse email valide.",
               "Por favor, introduce una dirección de correo electrónico válida."});
}
std::string GAMELANGUAGE::_PCUATTC() const {
  return Pick(
      {"Please confirm you accept the Ondavi Terms & Conditions and Privacy Policy.",
       "Bitte akzeptieren Sie die Ondavi AGB und Datenschutzerklärung.",
       "Veuillez acceptez les conditions générales et la declaración de protection des données de Ondavi.",
       "Por favor, confirme que acepta las condiciones generales de contrato y la declaración de "
       "privacidad."});
}
std::string GAMELANGUAGE::_YPRM() const {
  return Pick({"Your password requires min. 6 and max. 20 characters.",
               "Das Passwort muss mind. 6 und max. 20 Zeichen lang sein.",
               "Votre mot de passe requiert un min.de 6 á. 20 caractères au maximum.",
               "Su contraseña requiere min. 6 y máx. 20 caracteres."});
}
std::string GAMELANGUAGE::_PEAVPN() const {
  return Pick({"Please enter a valid phone number.", "Bitten geben Sie eine gültige Telefonnummer an.",
               "S'il vous plaît entrer un numéro de téléphone valide.",
               "Por favor ingrese un número de teléfono válido."});
}
std::string GAMELANGUAGE::_PEAVCC() const {
  // Named because it fills two slots: the first, which is also Pick's fallback, and the fifth,
  // which language 5 reads.
  const std::string en = "Please enter a valid country code (e.g. +44).";
  return Pick({en, "Bitte geben Sie eine gültige Ländervorwahl ein (z.B. +49).",
               "Veuillez entrer un code de pays valide (par exemple +33).",
               "Introduzca un código de país válido (por ejemplo, +34).", en});
}

namespace {
// With equal copies, Pick returns the same text for whatever language is set. To add a
// translation, replace the call by a written-out list in the order en, de, fr, es. The count must
// be at least 1 for Pick's fallback.
std::vector<std::string> EnglishOnly(const std::string& en, int entries = 4) {
  return std::vector<std::string>(static_cast<std::size_t>(entries), en);
}
}  // namespace

std::string GAMELANGUAGE::_IHATTPTAC() const {
  return Pick(EnglishOnly("By signing up, I have accepted the terms of use and"));
}
std::string GAMELANGUAGE::_APTSS() const {
  return Pick(EnglishOnly(
      "privacy policy and allow Ondavi to send stats and info about my families' toothbrushing."));
}
std::string GAMELANGUAGE::_LITPFWAEA() const {
  return Pick(EnglishOnly("Log in to Ondavi Family with an existing account."));
}
std::string GAMELANGUAGE::_SUTPFTMYCTP() const {
  return Pick(EnglishOnly("Sign up to Ondavi Family to monitor your child's toothbrushing progress!"));
}
std::string GAMELANGUAGE::_FN() const { return Pick(EnglishOnly("First name")); }
std::string GAMELANGUAGE::_LN() const { return Pick(EnglishOnly("Last name")); }
std::string GAMELANGUAGE::_EMAIL() const { return Pick(EnglishOnly("Email")); }
std::string GAMELANGUAGE::_PASSWORD() const { return Pick(EnglishOnly("Password")); }
std::string GAMELANGUAGE::_PHONE() const { return Pick(EnglishOnly("Phone (Optional)")); }
std::string GAMELANGUAGE::_COUNTRYCODE() const { return Pick(EnglishOnly("Country Code")); }
std::string GAMELANGUAGE::_ICR() const { return Pick(EnglishOnly("Internet connection required")); }
std::string GAMELANGUAGE::_OR() const { return Pick(EnglishOnly("or")); }
std::string GAMELANGUAGE::_CON() const {
  return Pick(EnglishOnly("Congratulations, you are now registered with Ondavi Family!"));
}
std::string GAMELANGUAGE::_PARENTAPPNEWS1() const { return Pick(EnglishOnly("Great news!")); }
std::string GAMELANGUAGE::_PARENTAPPNEWS2() const {
  // The escapes are the UTF-8 bytes of the curly apostrophe. A hex escape runs on as long as hex
  // digits follow; it ends correctly here because "s" is not one, but a letter from a to f in that
  // place would be drawn into it.
  return Pick(
      EnglishOnly("You can now track your children\xE2\x80\x99s daily, weekly and monthly brushing stats and "
                  "improvements."));
}
std::string GAMELANGUAGE::_BACKTOMENU() const { return Pick(EnglishOnly("Back to Menu")); }
std::string GAMELANGUAGE::_CYEATAPF() const {
  return Pick(EnglishOnly("Confirm your email address to access Ondavi Family."));
}
std::string GAMELANGUAGE::_SIGNUP() const {
  return Pick({"Sign up", "Sign up", "Enregistrer", "Sign up", "Sign up"});
}

// The invitations: English for every language but German.
std::string GAMELANGUAGE::_ShareFriendOffer() const {
  // The code and the link are inserted at each call, so a changed value shows up in the next text
  // built. Both wordings are put together before Pick chooses; only language 2 gets the German
  // one.
  const std::string en = "Join me on the Ondavi leaderboard! Use the code " + friendOfferCode +
                         " for a discount in the Ondavi shop: " + friendOfferShopLink;
  const std::string de = "Komm in meine Ondavi-Bestenliste! Mit dem Code " + friendOfferCode +
                         " bekommst du einen Rabatt im Ondavi-Shop: " + friendOfferShopLink;
  return Pick({en, de, en, en, en});
}
std::string GAMELANGUAGE::_FriendOfferPopup() const {
  const std::string en = "Invite a friend to your leaderboard and pass on the discount code " +
                         friendOfferCode + " for the Ondavi shop.";
  const std::string de = "Lade einen Freund in deine Bestenliste ein und gib den Rabattcode " +
                         friendOfferCode + " für den Ondavi-Shop weiter.";
  return Pick({en, de, en, en, en});
}
std::string GAMELANGUAGE::_FriendOfferPage() const {
  const std::string en = "Brush together with your friends! Each friend who joins gets the code " +
                         friendOfferCode + " for the Ondavi shop at " + friendOfferShopLink;
  const std::string de = "Putzt gemeinsam mit euren Freunden! Jeder Freund, der mitmacht, bekommt den Code " +
                         friendOfferCode + " für den Ondavi-Shop unter " + friendOfferShopLink;
  // Five slots with German second: language 2 reads slot 1, the others reach an English entry or
  // the English fallback.
  return Pick({en, de, en, en, en});
}
std::string GAMELANGUAGE::_ShareOffer() const {
  const std::string en =
      "Get a discount in the Ondavi shop with the code " + friendOfferCode + ": " + friendOfferShopLink;
  const std::string de =
      "Hol dir einen Rabatt im Ondavi-Shop mit dem Code " + friendOfferCode + ": " + friendOfferShopLink;
  return Pick({en, de, en, en, en});
}

// ---- language popup ----

int LanguagePopupScript::CurrentIndex() { return CurrentLanguageIndex(); }

// Saves at once through SetLanguage, so a tap on a language lasts even if the popup is never
// confirmed.
void LanguagePopupScript::SetIndex(int index) {
  if (Live()) Live()->SetLanguage(index);
}

void LanguagePopupScript::UpdateButtons() {
  // The order must match VariantOf, which picks the highlighted button below.
  platform::ui::Image* images[5] = {EnglishBImage.Get(), GermanBImage.Get(), FrenchBImage.Get(),
                                    SpanishBImage.Get(), RussianBImage.Get()};
  // All buttons go grey first, so the one coloured white afterwards is the only one highlighted.
  // Unset images are skipped in both steps.
  for (platform::ui::Image* image : images)
    if (image) image->color = platform::ui::Color::grey();
  if (platform::ui::Image* current = images[VariantOf(CurrentIndex())])
    current->color = platform::ui::Color::white();
}

// The font is switched before SetIndex, while the old language can still be read. It changes only
// on entering or leaving Russian (5): from 2 to 5 switches to the Russian font, from 5 to 3
// switches back, and from 2 to 3 or from 5 to 5 leaves it alone. A number outside 2 to 5 is stored
// as 1.
void LanguagePopupScript::ButtonLanguageAction(int index) {
  const int current = CurrentIndex();
  if (index != current) {
    if (index == 5)
      ChangeFont(true);
    else if (current == 5)
      ChangeFont(false);
  }
  Click(0);
  SetIndex(index >= 2 && index <= 5 ? index : 1);
  UpdateButtons();
}

// Collects the labels under parentObj anew at each call, so labels added since the last switch are
// included. Without a parent the list stays empty and nothing changes.
void LanguagePopupScript::ChangeFont(bool ifRussian) {
  fontTexts1.clear();
  if (platform::engine::GameObject* parent = parentObj.Get())
    for (platform::ui::TextLabel* t : parent->GetComponentsInChildren<platform::ui::TextLabel>(true))
      fontTexts1.emplace_back(t);
  for (auto& ref : fontTexts1) {
    platform::ui::TextLabel* t = ref.Get();
    if (!t) continue;
    t->SetFont(ifRussian ? font_ru : font_en);
    // The size moves relative to its present value: 40 becomes 30 for Russian and 40 again on the
    // way back. Calls must therefore alternate between true and false; two in the same direction
    // would shift the size by 20.
    t->fontSize += ifRussian ? -10.0f : 10.0f;
  }
}

void LanguagePopupScript::ButtonActionDone() {
  Click(1);
  // Sent before the language fallback and before the popup is hidden. Without a receiver the popup
  // just closes.
  if (receiver) platform::engine::SendMessage(receiver, ARD_FunctionName);
  // A number of 0 or below is no language, so leaving the popup settles on English and saves it.
  if (Live() && Live()->LanguageIndex() <= 0) Live()->SetLanguage(1);
  gameObject()->SetActive(false);
}

// Sets whom ButtonActionDone notifies and by which function name. A later call replaces the
// earlier pair, so there is one receiver at a time.
void LanguagePopupScript::SetARD(platform::engine::GameObject* receiverObject, std::string functionName) {
  receiver = receiverObject;
  ARD_FunctionName = std::move(functionName);
}

platform::ui::SpritePtr LanguagePopupScript::GetLanguageSprite() const {
  // Same order as VariantOf; a language without a sprite of its own gets the English one.
  const platform::ui::SpritePtr sprites[5] = {EnglishOn, GermanOn, FrenchOn, SpanishOn, RussianOn};
  return sprites[VariantOf(CurrentIndex())];
}

// ---- switchers ----

void SpriteControllerScript::Start() {
  // An image assigned beforehand is kept; otherwise the one on the same object is used.
  if (!ObjImage) ObjImage = GetComponent<platform::ui::Image>();
  Language = -1;
  UpdateSprite();
}

// Polls for a change instead of being notified. UpdateSprite stores the number it drew, so the
// sprite is set once per change and not each frame.
void SpriteControllerScript::Update() {
  if (Live() && Live()->LanguageIndex() != Language) UpdateSprite();
}

void SpriteControllerScript::UpdateSprite() {
  Language = CurrentLanguageIndex();
  SetSprite();
}

// Draws from the remembered Language, not the live one, so UpdateSprite has to refresh that first.
void SpriteControllerScript::SetSprite() {
  const platform::ui::SpritePtr sprites[5] = {EnglishSprite, GermanSprite, FrenchSprite, SpanishSprite,
                                              RussianSprite};
  if (platform::ui::Image* image = ObjImage.Get()) image->SetSprite(sprites[VariantOf(Language)]);
}

void TextControllerScript::Start() {
  // Has to be filled before UpdateText, which indexes it by VariantOf and relies on this order.
  Texts = {EnglishText, GermanText, FrenchText, SpanishText, RussianText};
  if (!ObjText) ObjText = GetComponent<platform::ui::TextLabel>();
  UpdateText();
}

void TextControllerScript::Update() {
  if (Live() && Live()->LanguageIndex() != TextIndex) UpdateText();
}

// Stores the raw language number, not the slot. From 1 to 7 the text is therefore set again
// although both show English, after which Update is quiet.
void TextControllerScript::UpdateText() {
  TextIndex = CurrentLanguageIndex();
  // The texts may hold a line break written as the two characters backslash and n; these are
  // turned into a real one for the label.
  if (platform::ui::TextLabel* label = ObjText.Get())
    label->SetText(
        platform::text::Replace(Texts[static_cast<std::size_t>(VariantOf(TextIndex))], "\\n", "\n"));
}

// Works like the text switcher above, but Texts holds sprites here: pictures of wordings, one per
// language, shown on an image.
void TextImageController::Start() {
  Texts = {EnglishText, GermanText, FrenchText, SpanishText, RussianText};
  if (!ObjTextImage) ObjTextImage = GetComponent<platform::ui::Image>();
  UpdateText();
}

void TextImageController::Update() {
  if (Live() && Live()->LanguageIndex() != TextIndex) UpdateText();
}

// The number is stored even when no image is found, so Update does not retry until the language
// changes again.
void TextImageController::UpdateText() {
  TextIndex = CurrentLanguageIndex();
  if (platform::ui::Image* image = ObjTextImage.Get())
    image->SetSprite(Texts[static_cast<std::size_t>(VariantOf(TextIndex))]);
}

}  // namespace app
