/*
 * Reads text tables from CSV files and answers lookups by key in the player's language, for two
 * tables that work alike but keep separate state. A file passes through LoadTable and
 * ParseLocalizationTable into rows, and the first lookup indexes those rows in a static
 * LocalizationIndex. The index holds pointers into the rows and shares ownership of the table, so
 * it can outlive the table in m_instance. A lookup finds its row first and settles the language
 * afterwards, and it returns the key itself whenever a step fails.
 */
#include "app/shell/localization.h"

#include <algorithm>
#include <unordered_set>

#include "app/shell/data_file.h"
#include "app/shell/game_language.h"
#include "device/core/ov_debug.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/text/text.h"

namespace app {

using Ondavi::OVDebug;

namespace {

// The position in this list is the language number, so the order must match ELanguage and the
// pointer list in LocalizationRow::Text: "fr" stands at 2, as do ELanguage::fr and &fr. A list
// with fewer codes would still compile and leave null pointers, which the header comparison in
// ParseLocalizationTable cannot take.
constexpr const char* kCodes[kLanguageCount] = {"en", "de", "fr", "es", "ru", "nl", "pl",
                                                "ja", "ko", "it", "uk", "hr", "hu", "debug"};

// One CSV record after another; false at the end. A quoted field that never ends sets
// `broken`.
class CsvReader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit CsvReader(std::string_view text) : t_(text) {
    if (t_.starts_with("\xEF\xBB\xBF")) t_.remove_prefix(3);  // byte-order mark
  }
  // Reads one record into `fields`, replacing what was there. The text a,"b ""x""",c gives the
  // three fields a, b "x" and c: the doubled quotes each add one quote, and the quote before the
  // comma closes the field. An unclosed quote still returns true, so the caller has to look at
  // `broken`, which is set here but not cleared.
  bool Next(std::vector<std::string>& fields, bool& broken) {
    fields.clear();
    if (pos_ >= t_.size()) return false;
    std::string field;
    bool quoted = false;
    for (;;) {
      // The last record needs no line break after it. When there is one, the next call finds
      // nothing left and returns false, so no blank record is added.
      if (pos_ >= t_.size()) {
        if (quoted) broken = true;
        fields.push_back(std::move(field));
        return true;
      }
      char c = t_[pos_++];
      if (quoted) {
        if (c == '"') {
          if (pos_ < t_.size() && t_[pos_] == '"') {
            field += '"';
            ++pos_;
          } else {
            quoted = false;
          }
        } else if (c == '\r' && pos_ < t_.size() && t_[pos_] == '\n') {
          // A file saved with CR LF keeps plain line feeds inside its texts.
        } else {
          field += c;
        }
        continue;
      }
      // A quote opens a quoted field only at the field's start; in 5" wide it is an ordinary
      // character.
      if (c == '"' && field.empty()) {
        quoted = true;
      } else if (c == ',') {
        fields.push_back(std::move(field));
        field.clear();
      } else if (c == '\n' || c == '\r') {
        // CR LF must be taken as one line end, or the line feed would be read as a blank record of
        // its own.
        if (c == '\r' && pos_ < t_.size() && t_[pos_] == '\n') ++pos_;
        fields.push_back(std::move(field));
        return true;
      } else {
        field += c;
      }
    }
  }

 private:
  std::string_view t_;
  std::size_t pos_ = 0;
};

// The parser makes plain LocalizationRow objects; this moves their strings into the row type of
// the asset without copying the texts.
template <class Row>
std::vector<Row> AsRows(std::vector<LocalizationRow> rows) {
  std::vector<Row> out;
  out.reserve(rows.size());
  for (LocalizationRow& r : rows) {
    Row row;
    static_cast<LocalizationRow&>(row) = std::move(r);
    out.push_back(std::move(row));
  }
  return out;
}

// Loads a table asset of the running edition from "<name>.csv".
template <class Asset, class Row>
std::shared_ptr<Asset> LoadTable(const std::string& resourceName) {
  std::optional<std::string> text = DataFile::LoadEditionText(resourceName, ".csv");
  // A missing file gives nullptr with no message from here; only a file that was found but cannot
  // be parsed is logged below.
  if (!text) return nullptr;
  std::string error;
  auto rows = ParseLocalizationTable(*text, &error);
  if (!rows) {
    OVDebug::LogError("The text table " + resourceName + " cannot be read: " + error);
    return nullptr;
  }
  auto asset = std::make_shared<Asset>();
  asset->localizations = AsRows<Row>(std::move(*rows));
  return asset;
}

// `data` must not be null. It is passed both as the source of the rows and as their owner, which
// keeps the index's pointers valid after m_instance is replaced. A key with three rows is warned
// about twice, once for each row left out.
template <class Asset>
void BuildIndex(LocalizationIndex& index, const std::shared_ptr<Asset>& data, const char* table) {
  std::vector<std::string> repeated;
  index.Build(data, data->localizations, &repeated);
  for (const std::string& key : repeated)
    OVDebug::LogWarning(std::string("The key \"") + key + "\" is repeated in " + table +
                        "; its first row is kept.");
}

// The keys a table was asked for and has no row for: each is warned about once.
class MissingKeyLog {
 public:
  void Note(const std::string& key, const char* table) {
    // The set answers whether a key is new, while the vector keeps the order of first requests.
    // The vector stores the key unmasked; only the logged copy has its control characters
    // replaced.
    if (key.empty() || !seen_.insert(key).second) return;
    keys_.push_back(key);
    // A key can be built from outside data (a news item's number): control characters are
    // not written into the log as they stand.
    std::string shown = key;
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    OVDebug::LogWarning(std::string("The key \"") + shown + "\" has no row in " + table +
                        "; the key is shown instead of a text.");
  }
  const std::vector<std::string>& Keys() const { return keys_; }
  void Clear() {
    seen_.clear();
    keys_.clear();
  }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> keys_;
};

// Each table has its own log, so a key missing from both is reported once for each.
MissingKeyLog& SharedMissing() {
  static MissingKeyLog log;
  return log;
}

MissingKeyLog& EditionMissing() {
  static MissingKeyLog log;
  return log;
}

// The entry's text in a language, the English text when that one is empty.
const std::string& TextOf(const LocalizationRow& row, int language) {
  // `language` must lie in 0 to 13, because Text returns nullptr outside it; both lookups check
  // this first. If the English text is empty too, the result is an empty string and not the key.
  const std::string& text = *row.Text(language);
  return text.empty() ? row.en : text;
}

}  // namespace

std::string LanguageCode(int language) {
  return language >= 0 && language < kLanguageCount ? kCodes[language] : "";
}

const std::string* LocalizationRow::Text(int language) const {
  // Dropping const serves only to share the pointer list below; nothing is written, and the result
  // is const again.
  return const_cast<LocalizationRow*>(this)->Text(language);
}

std::string* LocalizationRow::Text(int language) {
  std::string* texts[kLanguageCount] = {&en, &de, &fr, &es, &ru, &nl, &pl,
                                        &ja, &ko, &it, &uk, &hr, &hu, &debug};
  return language >= 0 && language < kLanguageCount ? texts[language] : nullptr;
}

std::optional<std::vector<LocalizationRow>> ParseLocalizationTable(std::string_view text,
                                                                   std::string* error) {
  // The reader views this copy, so it has to live until the last record is read.
  const std::string clean = platform::text::SanitizeUtf8(text);
  CsvReader reader(clean);
  std::vector<std::string> fields;
  bool broken = false;
  auto fail = [&](std::string why) -> std::optional<std::vector<LocalizationRow>> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // The header: the column of the key and of each language.
  int keyColumn = -1;
  // Holds -1 for the key column and for unknown names. The header key,note,de gives keyColumn 0
  // and {-1, -1, 1}, so the third field of each record goes to `de`.
  std::vector<int> languageOfColumn;
  while (reader.Next(fields, broken)) {
    // A blank line is read as one empty field. Those before the header are passed over, and the
    // first record with content is taken as the header.
    if (fields.size() == 1 && fields[0].empty()) continue;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string name = platform::text::Trim(fields[i]);
      int lang = -1;
      for (int l = 0; l < kLanguageCount; ++l)
        if (name == kCodes[l]) lang = l;
      // The first "key" column wins, whereas of two columns for the same language the later one
      // overwrites the earlier.
      if (name == "key" && keyColumn < 0) keyColumn = static_cast<int>(i);
      languageOfColumn.push_back(lang);
    }
    break;
  }
  if (keyColumn < 0) return fail("the first line names no \"key\" column");
  std::vector<LocalizationRow> rows;
  // The header counts as record 1, so the first row is record 2. Blank records after the header
  // count too, but line breaks inside quotes do not, so the number can differ from an editor's
  // line number.
  int record = 1;
  while (reader.Next(fields, broken)) {
    ++record;
    // An unclosed quote swallows the rest of the file, so the whole table is refused instead of
    // being returned with its later rows missing.
    if (broken) return fail("a quoted text that begins in record " + std::to_string(record) + " never ends");
    if (fields.size() == 1 && fields[0].empty()) continue;
    LocalizationRow row;
    // A short record leaves its remaining languages empty, and fields beyond the header's columns
    // are dropped.
    for (std::size_t i = 0; i < fields.size() && i < languageOfColumn.size(); ++i) {
      // Keys are taken exactly as written, unlike the trimmed column names, so a space before a
      // key makes it a different key.
      if (static_cast<int>(i) == keyColumn)
        row.key = fields[i];
      else if (languageOfColumn[i] >= 0)
        *row.Text(languageOfColumn[i]) = std::move(fields[i]);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---- index ----

const std::string& LocalizationIndex::indexChar() {
  static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return letters;
}

// "_LOADING" goes to bucket 11 for its L, and "a1" to bucket 0, which also holds the keys with A.
// Build and Find both rely on this function, so a key is looked for where it was stored.
int LocalizationIndex::Bucket(std::string_view key) {
  // The second character counts in UTF-16 units, as key lengths do everywhere in the app: a
  // character outside the basic plane takes two units, so it never yields a letter here.
  if (key.size() < 2) return 0;
  // A single character of several bytes passes the size test above, so the position is checked
  // again before a second one is read.
  std::size_t pos = 0;
  if (platform::text::NextCodePoint(key, pos) > 0xFFFF || pos >= key.size()) return 0;
  const char32_t second = platform::text::NextCodePoint(key, pos);
  if (second > 0xFFFF) return 0;
  const char32_t upper = second < 0x80 ? (second >= 'a' && second <= 'z' ? second - 32 : second)
                                       : platform::text::ToUpper(second);
  if (upper >= 'A' && upper <= 'Z') return static_cast<int>(upper - 'A');
  return 0;
}

void LocalizationIndex::BuildRows(std::shared_ptr<const void> owner,
                                  const std::vector<const LocalizationRow*>& rows,
                                  std::vector<std::string>* repeated) {
  // The old maps go before the old owner, since their keys are views into its rows. All 26 buckets
  // exist even for a table without rows, so Built() turns true and such a table is not indexed
  // again at every lookup.
  buckets_.assign(indexChar().size(), {});
  owner_ = std::move(owner);
  for (const LocalizationRow* row : rows) {
    auto& bucket = buckets_[static_cast<std::size_t>(Bucket(row->key))];
    // The map refers to the row's own key string. The asset's rows must therefore not be moved,
    // added to or renamed while the index is in use.
    if (!bucket.emplace(std::string_view(row->key), row).second && repeated) repeated->push_back(row->key);
  }
}

const LocalizationRow* LocalizationIndex::Find(std::string_view key) const {
  // Bucket gives 0 at the least, which would read past the end of an empty list.
  if (buckets_.empty()) return nullptr;
  const auto& bucket = buckets_[static_cast<std::size_t>(Bucket(key))];
  auto it = bucket.find(key);
  return it == bucket.end() ? nullptr : it->second;
}

void LocalizationIndex::Clear() {
  buckets_.clear();
  owner_.reset();
}

// ---- language holder ----

void LocalizationLanguage::SwitchLanguage(ELanguage language) {
  // The stored number is one higher than the enum value: ja is 7 here and 8 in the setting.
  // ResetLanguage takes the one off again.
  m_currentLanguage = language;
  if (GAMELANGUAGE::instance)
    GAMELANGUAGE::instance->SetLanguage(static_cast<int>(language) + 1);
  else
    platform::engine::PlayerPrefs::SetInt(LanguagePrefKey, static_cast<int>(language) + 1);
}

// A stored index outside 1 to 14 is taken over as it is; the range check in GetLocalization then
// answers with the key.
void LocalizationLanguage::ResetLanguage() {
  if (GAMELANGUAGE::instance)
    m_currentLanguage = static_cast<ELanguage>(GAMELANGUAGE::instance->LanguageIndex() - 1);
}

// ---- shared table ----

std::shared_ptr<OVCommonLocalizationDataFile> OVCommonLocalizationDataFile::LoadAsset(
    const std::string& resourceName) {
  return LoadTable<OVCommonLocalizationDataFile, OVCommonLocalizationFomat>(resourceName);
}

// The scene is searched only while the cached reference is empty. A failed search is not
// remembered, so the next call tries again.
LocalizationLanguage* OVCommonLocalizationDataFile::mainLanguage() {
  if (!mainLanguage_) {
    if (auto* e = platform::engine::Engine::Current())
      mainLanguage_ = e->FindObjectOfType<LocalizationLanguage>();
  }
  return mainLanguage_.Get();
}

std::shared_ptr<OVCommonLocalizationDataFile> OVCommonLocalizationDataFile::Data() {
  // A failed load leaves m_instance empty, so each later call tries to load again.
  if (!m_instance) {
    OVDebug::Log("FindingMainLanugageInstance");
    mainLanguage();
    m_instance = DataFile::Load<OVCommonLocalizationDataFile>(filePath);
  }
  return m_instance;
}

std::string OVCommonLocalizationDataFile::GetLocalization(const std::string& _key, int forceLanguage) {
  // While the table cannot be loaded, every key comes back unchanged and none is noted as missing.
  if (!dictionary.Built()) {
    auto data = Data();
    if (!data) return _key;
    BuildIndex(dictionary, data, kAssetTypeName);
  }
  const LocalizationRow* row = dictionary.Find(_key);
  if (!row) {
    SharedMissing().Note(_key, kAssetTypeName);
    return _key;
  }
  LocalizationLanguage* holder = mainLanguage();
  // The holder and GAMELANGUAGE are needed even when a language is forced.
  if (!holder || !GAMELANGUAGE::instance) return _key;
  holder->ResetLanguage();
  const int language = forceLanguage >= 0 ? forceLanguage : static_cast<int>(holder->Language());
  if (language < 0 || language >= kLanguageCount) return _key;
  std::string text = TextOf(*row, language);
  // Works on a copy, so the table keeps its line feeds. No space takes their place: "Save" and
  // "now" on two lines become "Savenow".
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return platform::text::Replace(text, "\xE2\x80\x99", "'");
}

// Both parts have to go: with only the index cleared, the next lookup would index the same loaded
// table again, and with only the table dropped, the index would keep answering from the old rows.
void OVCommonLocalizationDataFile::ForceReset() {
  dictionary.Clear();
  m_instance.reset();
}

void OVCommonLocalizationDataFile::Reload() {
  // An index built earlier still owns the old table, so Data() and GetLocalization can answer from
  // different tables until ForceReset.
  m_instance.reset();
  m_instance = DataFile::Load<OVCommonLocalizationDataFile>(filePath);
}

void OVCommonLocalizationDataFile::Save() {
  if (m_instance)
    DataFile::Save(m_instance);
  else
    OVDebug::LogWarning("LevelDataFile.Save() :: The data file was not loaded - nothing to save.");
}

const std::vector<std::string>& OVCommonLocalizationDataFile::MissingKeys() { return SharedMissing().Keys(); }

// Beyond ForceReset, this forgets the noted keys and the cached holder, so nothing carries over
// from one test to the next.
void OVCommonLocalizationDataFile::ResetForTesting() {
  ForceReset();
  SharedMissing().Clear();
  mainLanguage_.Reset();
}

// ---- edition table ----

std::shared_ptr<LocalizationDataFile> LocalizationDataFile::LoadAsset(const std::string& resourceName) {
  return LoadTable<LocalizationDataFile, LocalizationFomat>(resourceName);
}

std::shared_ptr<LocalizationDataFile> LocalizationDataFile::Data() {
  if (!m_instance) m_instance = DataFile::Load<LocalizationDataFile>(filePath);
  return m_instance;
}

std::string LocalizationDataFile::GetLocalization(const std::string& _key, int forceLanguage) {
  if (!dictionary.Built()) {
    auto data = Data();
    if (!data) return _key;
    BuildIndex(dictionary, data, kAssetTypeName);
  }
  const LocalizationRow* row = dictionary.Find(_key);
  if (!row) {
    EditionMissing().Note(_key, kAssetTypeName);
    return _key;
  }
  if (!GAMELANGUAGE::instance) return _key;
  // A stored index of 2 gives 1, the German column. No LocalizationLanguage takes part here, so
  // this table also answers in scenes without one.
  const int language = forceLanguage >= 0 ? forceLanguage : GAMELANGUAGE::instance->LanguageIndex() - 1;
  if (language < 0 || language >= kLanguageCount) return _key;
  return TextOf(*row, language);
}

void LocalizationDataFile::Reload() {
  m_instance.reset();
  m_instance = DataFile::Load<LocalizationDataFile>(filePath);
}

void LocalizationDataFile::Save() {
  if (m_instance)
    DataFile::Save(m_instance);
  else
    OVDebug::LogWarning("LevelDataFile.Save() :: The data file was not loaded - nothing to save.");
}

const std::vector<std::string>& LocalizationDataFile::MissingKeys() { return EditionMissing().Keys(); }

void LocalizationDataFile::ResetForTesting() {
  dictionary.Clear();
  EditionMissing().Clear();
  m_instance.reset();
}

// ---- text element ----

void LocalizationText::Localization() {
  // The assigned label comes first, then one on the same object; with neither, nothing happens.
  // The text is fetched only when this runs, so a language change shows after the next enabling or
  // call.
  platform::ui::TextLabel* label = text.Get();
  if (!label) label = GetComponent<platform::ui::TextLabel>();
  if (label) label->SetText(LocalizationDataFile::GetLocalization(LocalizationTextKey, -1));
}

}  // namespace app
