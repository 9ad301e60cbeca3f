#pragma once
// The app's two text tables and the holder of the interface language.
//
// The shared table (OVCommonLocalizationDataFile, the same for every edition) and the
// edition's own table (LocalizationDataFile) are build resources: a key column and one text
// column per language (see ParseLocalizationTable for the file format). Screens ask for a
// text by key and get it in the current interface language:
//
//   std::string ok = app::OVCommonLocalizationDataFile::GetLocalization("_GenericText_Confirm");
//   std::string wait = app::LocalizationDataFile::GetLocalization("_LOADING");
//   std::string german = app::LocalizationDataFile::GetLocalization("_LOADING", 1);   // forced de
//
// A key no row has comes back unchanged, and is noted: the first time each table is asked
// for it, a console warning names the key, and MissingKeys() lists it (the empty key, which
// only loads a table, is not noted). An empty cell falls back to the row's English text.
// Each table is loaded and indexed (26 buckets by the key's second letter) on its first
// lookup. The shared table drops line feeds and turns U+2019 into "'"; the edition table
// returns its texts as they stand. The interface language is GAMELANGUAGE's stored index
// (game_language.h); the shared table re-reads it through the scene's LocalizationLanguage
// at every lookup. Main thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/text.h"

namespace app {

// The interface languages; the value is the column of the text tables.
enum class ELanguage { en = 0, de, fr, es, ru, nl, pl, ja, ko, it, uk, hr, hu, debug };
inline constexpr int kLanguageCount = 14;
// "en", "de", ... "debug"; "" for a value outside the range.
std::string LanguageCode(int language);

// One row of a text table: the key and one text per language (ELanguage order).
struct LocalizationRow {
  std::string key;
  std::string en, de, fr, es, ru, nl, pl, ja, ko, it, uk, hr, hu, debug;
  // The text of a language (0 to 13); nullptr outside the range.
  const std::string* Text(int language) const;
  std::string* Text(int language);
};
// Rows of the shared and of the edition table.
struct OVCommonLocalizationFomat : LocalizationRow {};
struct LocalizationFomat : LocalizationRow {};

// Reads a table file: UTF-8 comma-separated values (RFC 4180: fields with commas, quotes or
// line breaks between double quotes, "" for a quote inside them). The first record names the
// columns: "key" and any of the language codes, in any order; other columns (notes for
// translators) are ignored and missing ones stay empty. Blank records are skipped. A file
// without a "key" column, or with a quoted field that never ends, gives nothing and the
// reason in `error`.
std::optional<std::vector<LocalizationRow>> ParseLocalizationTable(std::string_view text,
                                                                   std::string* error = nullptr);

// The lazy index of a table: 26 maps, one per letter of the key's second character.
class LocalizationIndex {
 public:
  // "ABCDEFGHIJKLMNOPQRSTUVWXYZ".
  static const std::string& indexChar();
  // The bucket of a key: the position of its upper-cased second character among the 26
  // letters; 0 for a shorter key or one whose second character is no letter A to Z.
  static int Bucket(std::string_view key);

  bool Built() const { return !buckets_.empty(); }
  // Indexes the rows in table order; a repeated key keeps its first row (reported in
  // `repeated`). `owner` keeps the rows alive while the index answers from them.
  template <class Row>
  void Build(std::shared_ptr<const void> owner, const std::vector<Row>& rows,
             std::vector<std::string>* repeated = nullptr) {
    std::vector<const LocalizationRow*> view;
    view.reserve(rows.size());
    for (const Row& r : rows) view.push_back(&r);
    BuildRows(std::move(owner), view, repeated);
  }
  const LocalizationRow* Find(std::string_view key) const;
  void Clear();

 private:
  void BuildRows(std::shared_ptr<const void> owner, const std::vector<const LocalizationRow*>& rows,
                 std::vector<std::string>* repeated);
  std::shared_ptr<const void> owner_;
  std::vector<std::unordered_map<std::string_view, const LocalizationRow*>> buckets_;
};

// The holder of the current interface language, on a long-lived object of the edition's
// scenes.
class LocalizationLanguage : public platform::engine::Behaviour {
 public:
  using ELanguage = app::ELanguage;
  // The stored preference of the language choice (1-based: ELanguage + 1).
  static inline const std::string LanguagePrefKey = "LanguageSetting";

  ELanguage Language() const { return m_currentLanguage; }
  void SetLanguage(ELanguage language) { SwitchLanguage(language); }
  // Sets the language and stores it through GAMELANGUAGE (as ELanguage + 1); without a
  // GAMELANGUAGE the preference is written directly, so the choice is not lost.
  void SwitchLanguage(ELanguage language);
  // Takes the language back from GAMELANGUAGE's stored index (nothing without one).
  void ResetLanguage();

  ELanguage m_currentLanguage = ELanguage::en;
};

class OVCommonLocalizationDataFile {
 public:
  static constexpr const char* kAssetTypeName = "OVCommonLocalizationDataFile";
  static inline const std::string filePath = "Assets/Resources/OVCommonLocalizationDataFile.asset";
  // The table file of the running edition's folder, else the shared one (".csv").
  static std::shared_ptr<OVCommonLocalizationDataFile> LoadAsset(const std::string& resourceName);

  std::vector<OVCommonLocalizationFomat> localizations;

  // The loaded table; loads it (and finds the language holder) when none is loaded.
  // nullptr when the table resource is missing or unreadable.
  static std::shared_ptr<OVCommonLocalizationDataFile> Data();
  // The text of `_key` in `forceLanguage` (0 to 13) or, for -1, the current language. The
  // key itself when no row has it, when the table, the language holder or GAMELANGUAGE is
  // missing, or when the language lies outside 0 to 13.
  static std::string GetLocalization(const std::string& _key, int forceLanguage = -1);
  // Back to not loaded and not indexed; the next lookup loads and indexes again.
  static void ForceReset();
  // Loads the table again; the index built before stays and keeps answering.
  static void Reload();
  // Refused at run time (console error); a warning when nothing is loaded.
  static void Save();

  // The language holder of the running scenes (found when missing), or nullptr.
  static LocalizationLanguage* mainLanguage();
  static bool IsLoaded() { return static_cast<bool>(m_instance); }
  static bool IsIndexed() { return dictionary.Built(); }

  static inline std::shared_ptr<OVCommonLocalizationDataFile> m_instance;
  static inline LocalizationIndex dictionary;
  // The keys asked for that no row has, in the order first asked for, over the process (an
  // app reset keeps them).
  static const std::vector<std::string>& MissingKeys();
  static void ResetForTesting();

 private:
  static inline platform::engine::ObjectRef<LocalizationLanguage> mainLanguage_;
};

class LocalizationDataFile {
 public:
  static constexpr const char* kAssetTypeName = "LocalizationDataFile";
  static inline const std::string filePath = "Assets/Resources/LocalizationDataFile.asset";
  static std::shared_ptr<LocalizationDataFile> LoadAsset(const std::string& resourceName);

  std::vector<LocalizationFomat> localizations;

  static std::shared_ptr<LocalizationDataFile> Data();
  // As the shared table's lookup, with the language from GAMELANGUAGE and no clean-up.
  static std::string GetLocalization(const std::string& _key, int forceLanguage = -1);
  static void Reload();
  static void Save();
  static bool IsLoaded() { return static_cast<bool>(m_instance); }

  static inline std::shared_ptr<LocalizationDataFile> m_instance;
  static inline LocalizationIndex dictionary;
  static const std::vector<std::string>& MissingKeys();
  static void ResetForTesting();
};

// Fills a text element from the edition table each time it is enabled.
class LocalizationText : public platform::engine::Behaviour {
 public:
  // The element to fill (its own text element when unset).
  platform::engine::ObjectRef<platform::ui::TextLabel> text;
  std::string LocalizationTextKey;
  void Localization();

 protected:
  void OnEnable() override { Localization(); }
};

}  // namespace app
