// Data files by project path, the analytics facade's host look-up, both text tables (index,
// fallbacks, clean-up, reset and reload, missing keys, faults) and the shipped tables.

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/shell/data_file.h"
#include "app/shell/game_language.h"
#include "platform/text/text.h"
#include "platform/ui/ui_factory.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::AppStartHook;
using app::GAMELANGUAGE;
using app::LocalizationDataFile;
using app::LocalizationLanguage;
using app::OVCommonLocalizationDataFile;
using platform::engine::GameObject;
using platform::engine::Resources;
using testing_support::WriteFile;

// An asset type that writes down the names it is asked for.
struct ProbeAsset {
  // The loader puts this name between the angle brackets of its messages, as in
  // "DataFile.Load<ProbeAsset>()".
  static constexpr const char* kAssetTypeName = "ProbeAsset";
  // Static, because LoadAsset is called on the type and there is no object to keep the list. It
  // outlives a test and has to be cleared in between.
  static inline std::vector<std::string> asked;
  // The loader calls this with the bare resource name. One name yields an asset and the others
  // null, which stands for a resource that is not there.
  static std::shared_ptr<ProbeAsset> LoadAsset(const std::string& name) {
    asked.push_back(name);
    return name == "LocalizationDataFile" ? std::make_shared<ProbeAsset>() : nullptr;
  }
};

class DataFileTest : public ShellEnv {
 protected:
  void SetUp() override {
    ShellEnv::SetUp();
    // Names asked for in an earlier test would otherwise break the exact comparisons of the list.
    ProbeAsset::asked.clear();
  }
};

TEST_F(DataFileTest, ProjectPathsWithEitherSeparatorLoadTheResourceName) {
  EXPECT_TRUE(app::DataFile::Load<ProbeAsset>("Assets/Resources/LocalizationDataFile.asset"));
  EXPECT_TRUE(app::DataFile::Load<ProbeAsset>("Assets\\Resources\\LocalizationDataFile.asset"));
  // Both spellings end in the same request, without the folders and without the extension.
  EXPECT_EQ(ProbeAsset::asked, (std::vector<std::string>{"LocalizationDataFile", "LocalizationDataFile"}));
  EXPECT_TRUE(Logged("Assets/Resources/LocalizationDataFile.asset"));  // the path on the console

  // The relative part is what follows the text "Resources" and one separator, and the name also
  // loses its last extension: "Texts/Kids.v2.asset" becomes "Texts/Kids.v2". The search is for the
  // text, not for a whole folder name, so "Resources.old" matches as well and leaves ".old/a/b".
  // The dot there lies before the last slash and is not taken as an extension.
  struct Case {
    const char* path;
    const char* relative;
    const char* name;
  } cases[] = {
      {"Assets/Resources/OVCommonLocalizationDataFile.asset", "OVCommonLocalizationDataFile.asset",
       "OVCommonLocalizationDataFile"},
      {"Resources/Table", "Table", "Table"},
      {"Assets/Resources/Texts/Kids.v2.asset", "Texts/Kids.v2.asset", "Texts/Kids.v2"},
      {"Assets/Resources.old/a/b", ".old/a/b", ".old/a/b"},
      {"Assets/Data/Table.asset", "", ""},  // no "Resources": no resource
      {"Assets/Resources", "", ""},
      {"Assets/Resources/", "", ""},
      {"", "", ""},
  };
  for (auto& c : cases) {
    EXPECT_EQ(app::DataFile::ResourceRelativePath(c.path), c.relative) << c.path;
    EXPECT_EQ(app::DataFile::ResourceName(c.path), c.name) << c.path;
  }
  EXPECT_EQ(app::DataFile::PathSeparator("a\\b\\c.d"), "a/b/c.d");
}

TEST_F(DataFileTest, MissingAssetsAndRunTimeWritesAreRefusedWithTheirTexts) {
  EXPECT_FALSE(app::DataFile::Load<ProbeAsset>("Assets/Resources/Nothing.asset"));
  EXPECT_TRUE(Logged("DataFile.Load<ProbeAsset>() :: Could not load asset at \"Nothing\"."));
  // Without a "Resources" folder the loader is not even asked.
  ProbeAsset::asked.clear();
  EXPECT_FALSE(app::DataFile::Load<ProbeAsset>("Assets/Data/Table.asset"));
  EXPECT_TRUE(ProbeAsset::asked.empty());
  EXPECT_TRUE(Logged("DataFile.Load<ProbeAsset>() :: Could not load asset at \"\"."));

  // Assets are read-only while the app runs: Create answers null and Save does nothing, each with
  // a line on the console.
  EXPECT_FALSE(app::DataFile::Create<ProbeAsset>("Assets/Resources/New.asset"));
  EXPECT_TRUE(Logged(
      "DataFile.Create<ProbeAsset>() :: Cannot create an asset at runtime. \"Assets/Resources/New.asset\""));
  app::DataFile::Save(std::make_shared<ProbeAsset>());
  EXPECT_TRUE(Logged("DataFile.Save() :: Cannot save an asset at runtime."));
}

TEST_F(DataFileTest, AnalyticsFindsTheFamilyAppHostOnceAndNothingInGameEditions) {
  UseEdition(AppType::HARBOR);
  // Both possible hosts exist, so an empty AppSys after the two events comes from the edition and
  // not from a failed search.
  GameObject::Create("AppManager");
  GameObject::Create("AppSys");
  app::OV_AnalyticsManager::LogNewScreenEvent("Settings");
  app::OV_AnalyticsManager::LogButtonEvent("Play");
  EXPECT_FALSE(app::OV_AnalyticsManager::AppSys);

  AppStartHook::ResetForTesting();
  UseEdition(AppType::ONDAVIAPP);
  app::OV_AnalyticsManager::LogNewScreenEvent("Settings");
  GameObject* host = app::OV_AnalyticsManager::AppSys.Get();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->Name(), "AppManager");
  // After the rename, a new search by name could only find the second AppManager. Getting the
  // first one back proves that no search took place.
  host->SetName("Renamed");
  GameObject::Create("AppManager");
  app::OV_AnalyticsManager::SetAppSys();
  EXPECT_EQ(app::OV_AnalyticsManager::AppSys.Get(), host);  // kept once found
  // Nothing is checked after these two calls; they only have to run through with a host present.
  app::OV_AnalyticsManager::LogTutorialEvent("Manual", app::OV_AnalyticsManager::TutorialEvent::Finsh, 3);
  app::OV_AnalyticsManager::LogNewMenuEvent("Menu");

  // A host once found is kept, so it has to be dropped by hand, or the next edition would still
  // answer with the AppManager object.
  app::OV_AnalyticsManager::AppSys = nullptr;
  AppStartHook::ResetForTesting();
  UseEdition(AppType::GROWNUPAPP);
  app::OV_AnalyticsManager::SetAppSys();
  ASSERT_TRUE(app::OV_AnalyticsManager::AppSys);
  EXPECT_EQ(app::OV_AnalyticsManager::AppSys->Name(), "AppSys");
}

// ---- text tables ----

const char* kSharedFixture =
    "key,en,de,fr,note\n"
    ",,,,the empty key\n"
    "_1digit,Digit key,,,bucket 0\n"
    "A,One letter,,,bucket 0\n"
    "_bKey,lower b,klein b,,\n"
    "_BKey,upper B,gross B,,\n"
    "_Fallback,English only,,Français,\n"
    "_Blank,,,,\n"
    "_Lines,\"Line 1\nLine 2\",\"Zeile 1\nZeile 2\",,\n"
    "_Quote,It\xE2\x80\x99s,,,\n"
    "_Words,Hello,Hallo,Bonjour,\n"
    "_Words,Repeated,,,a repeated key\n";

// Gives each test its own resource folder with identical rows in both tables. Where the two then
// answer differently, the cause is how each class treats a text, not the data. Tables are loaded
// at the first lookup, so a test can still replace a file before that.
class TablesTest : public ShellEnv {
 protected:
  void SetUp() override {
    ShellEnv::SetUp();
    // The root has to point at the temporary folder before the first lookup, as that is when a
    // table is read.
    Resources::SetRoot(res.path());
    WriteShared(kSharedFixture);
    // The edition table holds the same rows.
    WriteFile(res.path() / "LocalizationDataFile.csv", kSharedFixture);
  }
  // Replacing the file does not touch a table already loaded. The new rows count only after a
  // reload or a reset.
  void WriteShared(const std::string& text) {
    WriteFile(res.path() / "OVCommonLocalizationDataFile.csv", text);
  }
  // The language choice and the language holder, as the scenes carry them.
  GAMELANGUAGE* Scene(int storedIndex = 1) {
    // The stored number counts from 1 (1 English, 2 German, 3 French), while the second argument
    // of a lookup counts from 0, so stored 3 and forced 2 both mean French.
    PlayerPrefs::SetInt("LanguageSetting", storedIndex);
    GameObject* boot = GameObject::Create("Boot");
    auto* language = boot->AddComponent<GAMELANGUAGE>();
    GameObject::Create("Root")->AddComponent<LocalizationLanguage>();
    return language;
  }
  testing_support::TempDir res;
};

TEST_F(TablesTest, BucketsByTheSecondLetter) {
  // The second character decides, in either case: _bKey and _BKey give 1, _LOADING gives 11 for L
  // and _zed gives 25. Keys without a second character, and those where it is not a letter from A
  // to Z, share bucket 0 with the A keys. An accented letter is one of these, since its first byte
  // lies outside that range.
  struct Case {
    const char* key;
    int bucket;
  } cases[] = {{"", 0},
               {"_", 0},
               {"A", 0},
               {"_1digit", 0},
               {"__x", 0},
               {"_aKey", 0},
               {"_bKey", 1},
               {"_BKey", 1},
               {"_LOADING", 11},
               {"_zed", 25},
               {"_\xC3\xA9t\xC3\xA9", 0}};
  for (auto& c : cases) EXPECT_EQ(app::LocalizationIndex::Bucket(c.key), c.bucket) << c.key;
  EXPECT_EQ(app::LocalizationIndex::indexChar(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST_F(TablesTest, EmptyKeyLoadsAndIndexesTheSharedTable) {
  Scene();
  EXPECT_FALSE(OVCommonLocalizationDataFile::IsLoaded());
  // The lookup of the empty key serves as the order to load and index the table. It answers an
  // empty text, and not the row with the empty key that the fixture holds. The -1 asks for the
  // language in use.
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("", -1), "");
  EXPECT_TRUE(OVCommonLocalizationDataFile::IsLoaded());
  EXPECT_TRUE(OVCommonLocalizationDataFile::IsIndexed());
  EXPECT_TRUE(Logged("FindingMainLanugageInstance"));
  EXPECT_NE(OVCommonLocalizationDataFile::mainLanguage(), nullptr);
  // A repeated key keeps its first row, with a warning.
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Words", 0), "Hello");
  EXPECT_TRUE(
      Logged("The key \"_Words\" is repeated in OVCommonLocalizationDataFile; its first row is kept."));
}

TEST_F(TablesTest, LookupsOfBothTables) {
  Scene(1);
  // An empty text falls back to English, and stays empty when English is empty too. The shared
  // table removes line breaks and straightens the curly apostrophe, while the edition table hands
  // its text out as it stands. A key without a row comes back untouched from both, line break and
  // apostrophe included, so the clean-up applies only to texts found. Language 13 exists but is
  // empty and falls back, whereas 14 lies past the end and answers the key.
  struct Case {
    const char* key;
    int force;
    const char* shared;
    const char* edition;
  } cases[] = {
      {"_1digit", -1, "Digit key", "Digit key"},
      {"A", -1, "One letter", "One letter"},
      {"_bKey", -1, "lower b", "lower b"},
      {"_BKey", 1, "gross B", "gross B"},
      {"_bkey", -1, "_bkey", "_bkey"},  // keys compare exactly
      {"_Fallback", 1, "English only", "English only"},
      {"_Fallback", 2, "Français", "Français"},
      {"_Blank", 1, "", ""},
      {"_Words", 2, "Bonjour", "Bonjour"},
      {"_Lines", -1, "Line 1Line 2", "Line 1\nLine 2"},
      {"_Lines", 1, "Zeile 1Zeile 2", "Zeile 1\nZeile 2"},
      {"_Quote", -1, "It's", "It\xE2\x80\x99s"},
      {"_Missing\nIt\xE2\x80\x99s", -1, "_Missing\nIt\xE2\x80\x99s", "_Missing\nIt\xE2\x80\x99s"},
      {"_Words", 13, "Hello", "Hello"},    // the debug column is empty
      {"_Words", 14, "_Words", "_Words"},  // no such language
      {"_Words", 99, "_Words", "_Words"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization(c.key, c.force), c.shared)
        << c.key << " " << c.force;
    EXPECT_EQ(LocalizationDataFile::GetLocalization(c.key, c.force), c.edition) << c.key << " " << c.force;
  }
}

TEST_F(TablesTest, MissingKeysAreWarnedOncePerTableAndListed) {
  Scene(1);
  // Counts the console lines about one key. The searched text stops before the table's name, so
  // the warnings of both tables add up.
  auto warnings = [&](const std::string& key) {
    // The lock guards the captured lines while they are being counted.
    std::lock_guard g(console_m);
    return std::count_if(console.begin(), console.end(), [&](const std::string& l) {
      return l.find("The key \"" + key + "\" has no row in") != std::string::npos;
    });
  };
  // The empty key only loads a table; found keys, however asked, are not noted.
  OVCommonLocalizationDataFile::GetLocalization("", -1);
  LocalizationDataFile::GetLocalization("", -1);
  // Falling back to English, or finding a row with no text at all, still counts as found.
  OVCommonLocalizationDataFile::GetLocalization("_Words", 13);
  LocalizationDataFile::GetLocalization("_Blank", 2);
  // The shared table is asked in three different languages and still warns once, since a key is
  // noted without regard to the language.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Gone", i), "_Gone");
    EXPECT_EQ(LocalizationDataFile::GetLocalization("_Gone"), "_Gone");
  }
  // Keys compare exactly, so _bkey is missing although _bKey and _BKey exist.
  EXPECT_EQ(LocalizationDataFile::GetLocalization("_bkey"), "_bkey");
  EXPECT_EQ(warnings("_Gone"), 2);  // once in each table
  EXPECT_TRUE(Logged("The key \"_Gone\" has no row in OVCommonLocalizationDataFile"));
  EXPECT_TRUE(Logged("The key \"_Gone\" has no row in LocalizationDataFile"));
  EXPECT_EQ(OVCommonLocalizationDataFile::MissingKeys(), std::vector<std::string>{"_Gone"});
  EXPECT_EQ(LocalizationDataFile::MissingKeys(), (std::vector<std::string>{"_Gone", "_bkey"}));
  // An app reset reloads the shared table but keeps what was noted; control characters of a
  // key do not reach the log as they stand.
  OVCommonLocalizationDataFile::ForceReset();
  OVCommonLocalizationDataFile::GetLocalization("_Gone");
  OVCommonLocalizationDataFile::GetLocalization("_News\n0042");
  // The table was read anew and the key missed again, but the note from before the reset holds the
  // second warning back.
  EXPECT_EQ(warnings("_Gone"), 2);
  EXPECT_TRUE(Logged("The key \"_News?0042\" has no row in OVCommonLocalizationDataFile"));
  // Only the log line has the line break replaced by a question mark. The list keeps the key as it
  // was asked for.
  EXPECT_EQ(OVCommonLocalizationDataFile::MissingKeys(), (std::vector<std::string>{"_Gone", "_News\n0042"}));
  // Unlike ForceReset, this also forgets the noted keys.
  OVCommonLocalizationDataFile::ResetForTesting();
  LocalizationDataFile::ResetForTesting();
  EXPECT_TRUE(OVCommonLocalizationDataFile::MissingKeys().empty());
  EXPECT_TRUE(LocalizationDataFile::MissingKeys().empty());
}

TEST_F(TablesTest, SwitchingTheLanguageReachesBothTablesAndIsStored) {
  GAMELANGUAGE* language = Scene(1);
  LocalizationLanguage* holder = OVCommonLocalizationDataFile::mainLanguage();
  ASSERT_NE(holder, nullptr);
  // The holder passes the choice on to the preferences and to GAMELANGUAGE, where French is 3
  // because that count starts at 1.
  holder->SwitchLanguage(app::ELanguage::fr);
  EXPECT_EQ(PlayerPrefs::GetInt("LanguageSetting"), 3);
  EXPECT_EQ(language->LanguageIndex(), 3);
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Words"), "Bonjour");
  EXPECT_EQ(LocalizationDataFile::GetLocalization("_Words"), "Bonjour");
  // A change of the stored index alone reaches the shared table at its next lookup.
  language->SetLanguage(2);
  // The holder does not follow by itself. It still says French until the shared table is asked,
  // and that lookup brings it to German as a side effect.
  EXPECT_EQ(holder->Language(), app::ELanguage::fr);
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Words"), "Hallo");
  EXPECT_EQ(holder->Language(), app::ELanguage::de);
  // An index outside the languages answers the key.
  language->SetLanguage(15);
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Words"), "_Words");
  EXPECT_EQ(LocalizationDataFile::GetLocalization("_Words"), "_Words");
}

TEST_F(TablesTest, ForceResetReloadsWhileReloadKeepsTheFirstIndex) {
  Scene(1);
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Words"), "Hello");
  WriteShared("key,en\n_Words,Hi again\n");
  OVCommonLocalizationDataFile::Reload();
  // The new file with its single row has been read, so the old answer below comes from the index
  // and not from old rows.
  EXPECT_EQ(OVCommonLocalizationDataFile::m_instance->localizations.size(), 1u);
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Words"), "Hello");
  OVCommonLocalizationDataFile::ForceReset();
  EXPECT_FALSE(OVCommonLocalizationDataFile::IsLoaded());
  // A reset drops table and index together, and this lookup loads both from the file as it is now.
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Words"), "Hi again");
  // The new file has no such row. The old index would still have found one.
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Lines"), "_Lines");
}

TEST_F(TablesTest, LookupsWithoutTableHolderOrLanguageChoiceAnswerTheKey) {
  // No GAMELANGUAGE and no holder yet.
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Words", 0), "_Words");
  EXPECT_EQ(LocalizationDataFile::GetLocalization("_Words", 0), "_Words");
  // A holder but no GAMELANGUAGE: the holder's switch still stores the choice.
  auto* holder = GameObject::Create("Root")->AddComponent<LocalizationLanguage>();
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Words", 0), "_Words");
  holder->SwitchLanguage(app::ELanguage::it);
  // The switch writes the preference itself and needs no GAMELANGUAGE. Italian is stored as 10.
  EXPECT_EQ(PlayerPrefs::GetInt("LanguageSetting"), 10);
  // GAMELANGUAGE and a destroyed holder: found again.
  GameObject::Create("Boot")->AddComponent<GAMELANGUAGE>();
  // Destroyed at once and not at the end of the frame, so the reference kept to this holder is
  // already dead at the next lookup, which has to find Root2.
  platform::engine::DestroyImmediate(holder->gameObject());
  GameObject::Create("Root2")->AddComponent<LocalizationLanguage>();
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Words", 2), "Bonjour");

  // No table: the key, with the console error, and a later lookup tries again.
  AppStartHook::ResetForTesting();
  // The loaded table has to be dropped first, or removing the file would go unnoticed.
  OVCommonLocalizationDataFile::ForceReset();
  std::filesystem::remove(res.path() / "OVCommonLocalizationDataFile.csv");
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Words", 0), "_Words");
  EXPECT_TRUE(
      Logged("DataFile.Load<OVCommonLocalizationDataFile>() :: Could not load asset at "
             "\"OVCommonLocalizationDataFile\"."));
  // With no table loaded Save stops at its own message. Once one is loaded, the same call gets as
  // far as the loader's refusal.
  OVCommonLocalizationDataFile::Save();
  EXPECT_TRUE(Logged("LevelDataFile.Save() :: The data file was not loaded - nothing to save."));
  WriteShared(kSharedFixture);
  // A failed load is not remembered, so the restored file is picked up without another reset.
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Words", 0), "Hello");
  OVCommonLocalizationDataFile::Save();
  EXPECT_TRUE(Logged("DataFile.Save() :: Cannot save an asset at runtime."));
}

TEST_F(TablesTest, EditionFolderComesFirst) {
  Scene(1);
  UseEdition(AppType::MOSAIC);
  // The root folder holds the same key with "Hello", so the answer shows which file was read.
  WriteFile(res.path() / "editions" / "MOSAIC" / "LocalizationDataFile.csv", "key,en\n_Words,Mosaic words\n");
  EXPECT_EQ(LocalizationDataFile::GetLocalization("_Words"), "Mosaic words");
}

TEST_F(TablesTest, UnreadableTableFilesAreRefused) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"en,de\n_Words,Hello,Hallo\n", "names no \"key\" column"},
      {"", "names no \"key\" column"},
      {"key,en\n_Words,\"Hello\n_Other,x\n", "never ends"},
  };
  // The three ways a table is refused: a header without a key column, no text at all, and a quote
  // still open at the end. The result is then empty and the error says why.
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(app::ParseLocalizationTable(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // Quotes, commas, CR LF, a byte-order mark, short records and bad bytes are read.
  auto rows = app::ParseLocalizationTable(
      "\xEF\xBB\xBF"
      "de, key ,en\r\n\r\n\"Hallo, \"\"Welt\"\"\",_A,\"a\r\nb\"\r\n,_Short\r\n\xFF,_Bad,x");
  ASSERT_TRUE(rows);
  // The blank line after the header makes no record, and the short record still counts as one.
  ASSERT_EQ(rows->size(), 3u);
  // Columns are found by name, in any order and with the spaces around " key " ignored, so the key
  // may stand second.
  EXPECT_EQ((*rows)[0].key, "_A");
  // A doubled quote inside a quoted field gives one quote, and the comma in it does not end the
  // field.
  EXPECT_EQ((*rows)[0].de, "Hallo, \"Welt\"");
  // A CR LF inside quotes is kept as a single line feed.
  EXPECT_EQ((*rows)[0].en, "a\nb");
  EXPECT_EQ((*rows)[1].key, "_Short");
  // A record that ends early leaves the remaining columns empty.
  EXPECT_EQ((*rows)[1].en, "");
  // The lone FF byte is not valid UTF-8. The row is kept and its text made valid, so one bad byte
  // does not cost the whole table.
  EXPECT_TRUE(platform::text::IsValidUtf8((*rows)[2].de));

  // A damaged shipped file: the error, and keys answered as they stand.
  WriteShared("key,en\n_Words,\"Hello\n");
  Scene(1);
  // The quote in the new file never closes, so the table is refused and the lookup answers as if
  // the key had no row.
  EXPECT_EQ(OVCommonLocalizationDataFile::GetLocalization("_Words"), "_Words");
  EXPECT_TRUE(Logged("The text table OVCommonLocalizationDataFile cannot be read"));
}

TEST_F(TablesTest, LocalizationTextFillsItsTextEachTimeItIsEnabled) {
  GAMELANGUAGE* language = Scene(1);
  GameObject* label = platform::ui::CreateUIObject("Label");
  auto* text = label->AddComponent<platform::ui::TextLabel>();
  // The object is inactive while the component is added, so the first enabling happens only after
  // the label and the key have been set.
  label->SetActive(false);
  auto* localized = label->AddComponent<app::LocalizationText>();
  localized->text = text;
  localized->LocalizationTextKey = "_Words";
  label->SetActive(true);
  EXPECT_EQ(text->GetText(), "Hello");
  // The label is switched off and on again because the text is looked up when the component is
  // enabled.
  label->SetActive(false);
  language->SetLanguage(3);
  label->SetActive(true);
  EXPECT_EQ(text->GetText(), "Bonjour");
}

// The game screens' texts that a tour does not always reach (a reward's tip, the too-fast and
// aborted messages, the profile screen's refusals, the after-game recommendation): each game
// edition's own table and the shared table have an English text for every one of them.
TEST(ShippedTextsTest, GameEditionsCarryTheGameScreensTexts) {
  // Reads the tables from the source tree, through a path given at compile time, and not from a
  // temporary folder.
  const std::filesystem::path res = std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources";
  // Collects the keys that have an English text. Rows without one are left out, because English is
  // what an empty column falls back to. A file that cannot be parsed gives an empty set, so each
  // of its keys is then reported as missing.
  auto keysOf = [](const std::filesystem::path& file) {
    std::set<std::string> keys;
    auto rows = app::ParseLocalizationTable(testing_support::ReadFile(file));
    if (rows)
      for (const auto& row : *rows)
        if (!row.en.empty()) keys.insert(row.key);
    return keys;
  };
  std::vector<std::string> edition = {"_REWARD",     "_ENTER_NAME", "_NAMETAKEN",   "_NEEDINTERNET", "_SYNCPROFILE",
                                      "_GOODBRUSH",  "_GREATBRUSH", "_FANTASYBRUSH", "_WELLDONE",     "_SD",
                                      "_MISSONA",    "_MISSIONAB",  "_SETTING",      "_STAT",         "_OP",
                                      "_Text_MenuMessage_LevelLocked", "_LevelUp_Level"};
  // Adds a pair for each reward, from _RW1 and _RW1NAME up to _RW9 and _RW9NAME.
  for (int i = 1; i <= 9; ++i) {
    edition.push_back("_RW" + std::to_string(i));
    edition.push_back("_RW" + std::to_string(i) + "NAME");
  }
  std::vector<std::string> shared = {"_Recommendation_Feedback_Header", "_Recommendation_Feedback_Button_Hard",
                                     "_Recommendation_Feedback_Button_Easy", "_Recommendation_Feedback_Button_OK",
                                     "_Recommendation_Header_TooHard", "_Recommendation_Header_TooEasy",
                                     "_Recommendation_Header_SameLevel", "_Recommendation_Header_TryGame_Prefix",
                                     "_InGame_BrushAlert_TooHard", "_ProfileMenu_Edit_EnterAge"};
  for (int n = 1; n <= 9; ++n) shared.push_back("_Minigame_Game" + std::to_string(n) + "_Name");
  // Builds the keys from the list of app types, so a newly added app is asked for its title and
  // description without a change here.
  for (int i = 0; i < AppStartHook::AppTypeCount; ++i) {
    const std::string name = AppStartHook::AppTypeName(static_cast<AppType>(i));
    shared.push_back("_BundlePage_" + name + "_AppTitle");
    shared.push_back("_BundlePage_" + name + "_AppDescription");
  }
  const std::set<std::string> common = keysOf(res / "OVCommonLocalizationDataFile.csv");
  // A missing key does not end the loop, so one run names them all.
  for (const std::string& key : shared) EXPECT_TRUE(common.count(key)) << key;
  for (const char* game : {"VELLORA", "LANTERN", "HARBOR", "MOSAIC", "CAROUSEL"}) {
    // Reads each game's own file directly. A key found only in the root table does not count.
    const std::set<std::string> own = keysOf(res / "editions" / game / "LocalizationDataFile.csv");
    for (const std::string& key : edition) EXPECT_TRUE(own.count(key)) << game << " " << key;
  }
}

}  // namespace
}  // namespace shelltest
