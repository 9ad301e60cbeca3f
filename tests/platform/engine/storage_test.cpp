// Preferences, resources and application facts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "platform/engine/resources.h"
#include "support/test_support.h"

namespace {

using namespace platform::engine;
namespace fs = std::filesystem;

class Prefs : public ::testing::Test {
 protected:
  void TearDown() override { PlayerPrefs::SetStore(MakeMemoryPrefs()); }
  std::string File() const { return (dir.path() / "data" / "prefs.sqlite").string(); }
  testing_support::TempDir dir;
};

TEST_F(Prefs, ValuesSurviveReopenAndFileIsOwnerOnly) {
  const std::vector<std::string> keys = {"plain",      "it's",     "a;DROP TABLE prefs;--",
                                         "\"quoted\"", "ümlaut 😀", ""};
  {
    PlayerPrefs::SetStore(MakeSqlitePrefs(File()));
    for (size_t i = 0; i < keys.size(); ++i) PlayerPrefs::SetString(keys[i], "v" + std::to_string(i));
    PlayerPrefs::SetInt("count", -42);
    PlayerPrefs::SetFloat("ratio", 0.25f);
    EXPECT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::SetStore(nullptr);
  }
  struct stat st {};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  PlayerPrefs::SetStore(MakeSqlitePrefs(File()));
  for (size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(PlayerPrefs::GetString(keys[i]), "v" + std::to_string(i));
  EXPECT_EQ(PlayerPrefs::GetInt("count"), -42);
  EXPECT_EQ(PlayerPrefs::GetFloat("ratio"), 0.25f);
  // Wrong type or missing key: the default.
  EXPECT_EQ(PlayerPrefs::GetInt("ratio", 7), 7);
  EXPECT_EQ(PlayerPrefs::GetString("missing", "dflt"), "dflt");
  EXPECT_FALSE(PlayerPrefs::HasKey("missing"));
}

TEST_F(Prefs, DeleteKeyAndDeleteAllAreDurable) {
  PlayerPrefs::SetStore(MakeSqlitePrefs(File()));
  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::SetInt("b", 2);
  PlayerPrefs::Save();
  PlayerPrefs::DeleteKey("a");
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  PlayerPrefs::Save();
  PlayerPrefs::SetStore(MakeSqlitePrefs(File()));
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  EXPECT_EQ(PlayerPrefs::GetInt("b"), 2);

  PlayerPrefs::DeleteAll();
  PlayerPrefs::SetInt("after", 3);  // set after the clear: kept
  PlayerPrefs::Save();
  PlayerPrefs::SetStore(MakeSqlitePrefs(File()));
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
  EXPECT_EQ(PlayerPrefs::GetInt("after"), 3);
}

TEST_F(Prefs, UnsavedChangesAreNotInTheFileSavedOnesAre) {
  auto first = MakeSqlitePrefs(File());
  first->Set("saved", 1);
  first->Save();
  first->Set("unsaved", 2);
  auto reader = MakeSqlitePrefs(File());  // a second opener sees only what was committed
  EXPECT_TRUE(reader->HasKey("saved"));
  EXPECT_FALSE(reader->HasKey("unsaved"));
}

TEST_F(Prefs, NotADatabaseIsLeftUntouched) {
  fs::create_directories(fs::path(File()).parent_path());
  { std::ofstream(File()) << "this is not sqlite, and it must survive"; }
  auto store = MakeSqlitePrefs(File());
  store->Set("k", 1);
  EXPECT_EQ(store->Get("k"), std::optional<PrefValue>(1));  // works in memory
  EXPECT_FALSE(store->Save());
  store.reset();
  std::ifstream in(File());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "this is not sqlite, and it must survive");
}

TEST_F(Prefs, ThreadSafe) {
  PlayerPrefs::SetStore(MakeSqlitePrefs(File()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        PlayerPrefs::SetInt("k" + std::to_string(t), i);
        PlayerPrefs::GetInt("k0");
        if (i % 50 == 0) PlayerPrefs::Save();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::SetStore(MakeSqlitePrefs(File()));
  for (int t = 0; t < 4; ++t) EXPECT_EQ(PlayerPrefs::GetInt("k" + std::to_string(t)), 199);
}

// ---- Resources --------------------------------------------------------------------------

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path() / "resources";
    fs::create_directories(root / "firmware");
    std::ofstream(root / "version.txt") << "1.2.3\r\n";
    std::ofstream(root / "access_key") << "exact";
    std::ofstream(root / "access_key.txt") << "with txt";
    std::ofstream(root / "blob.bytes", std::ios::binary) << std::string("\x00\x01\xff", 3);
    std::ofstream(root / "firmware" / "b.bin") << "B";
    std::ofstream(root / "firmware" / "a.bin") << "A";
    std::ofstream(dir.path() / "secret.txt") << "outside";
    fs::create_symlink(dir.path() / "secret.txt", root / "link.txt");
    Resources::SetRoot(root);
  }
  void TearDown() override { Resources::SetRoot({}); }
  testing_support::TempDir dir;
  fs::path root;
};

TEST_F(ResourcesTest, PresentMissingAndNameForms) {
  EXPECT_EQ(Resources::LoadText("version"), "1.2.3\r\n");
  EXPECT_EQ(Resources::LoadText("access_key"), "exact");  // exact name first
  EXPECT_EQ(Resources::LoadBytes("blob"), (std::vector<std::uint8_t>{0, 1, 0xff}));
  EXPECT_EQ(Resources::LoadText("firmware/a.bin"), "A");
  EXPECT_FALSE(Resources::Exists("access_secret"));
  EXPECT_EQ(Resources::LoadText("access_secret"), std::nullopt);
  EXPECT_THAT(Resources::List("firmware"), ::testing::ElementsAre("firmware/a.bin", "firmware/b.bin"));
}

TEST_F(ResourcesTest, EscapingPathsAreRefused) {
  const std::vector<std::string> paths = {"../secret",
                                          "firmware/../../secret",
                                          (dir.path() / "secret.txt").string(),
                                          "..",
                                          std::string("version\0x", 9),
                                          "firmware\\a.bin",
                                          "",
                                          "link"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(Resources::Exists(path));
    EXPECT_EQ(Resources::LoadText(path), std::nullopt);
  }
  EXPECT_TRUE(Resources::List("..").empty());
}

TEST_F(ResourcesTest, EnvironmentVariableSetsRootWhenNoSetter) {
  Resources::SetRoot({});
  ::setenv("ONDAVI_RESOURCES_DIR", root.c_str(), 1);
  EXPECT_EQ(Resources::Root(), root);
  EXPECT_TRUE(Resources::Exists("version"));
  ::unsetenv("ONDAVI_RESOURCES_DIR");
  EXPECT_EQ(Resources::Root().filename(), "resources");  // beside the test program
}

// ---- Application facts ------------------------------------------------------------------

class Facts : public ::testing::Test {
 protected:
  void TearDown() override {
    Application::ResetToDefaults();
    SystemInfo::ResetToDefaults();
    Screen::ResetToDefaults();
    ::unsetenv("ONDAVI_DATA_DIR");
  }
};

TEST_F(Facts, PersistentDataPathLookupOrder) {
  Application::SetProductName("Brusher");
  ::unsetenv("ONDAVI_DATA_DIR");
  ::setenv("XDG_DATA_HOME", "/xdg", 1);
  EXPECT_EQ(Application::PersistentDataPath(), "/xdg/Brusher");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(Application::PersistentDataPath(), std::string(std::getenv("HOME")) + "/.local/share/Brusher");
  ::setenv("ONDAVI_DATA_DIR", "/env/data", 1);
  EXPECT_EQ(Application::PersistentDataPath(), "/env/data");
  Application::SetPersistentDataPath("/cli/data");
  EXPECT_EQ(Application::PersistentDataPath(), "/cli/data");
}

TEST_F(Facts, DefaultsAndSetters) {
  EXPECT_EQ(Application::Platform(), RuntimePlatform::Android);
  EXPECT_FALSE(Application::IsEditor());
  EXPECT_EQ(Screen::SleepTimeout(), Screen::kSystemSetting);
  Screen::SetSleepTimeout(Screen::kNeverSleep);
  EXPECT_EQ(Screen::SleepTimeout(), -1);
  Application::SetInternetReachability(NetworkReachability::NotReachable);
  EXPECT_EQ(Application::InternetReachability(), NetworkReachability::NotReachable);
  std::string id = SystemInfo::DeviceUniqueIdentifier();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id, SystemInfo::DeviceUniqueIdentifier());
  EXPECT_FALSE(SystemInfo::OperatingSystem().empty());
}

TEST_F(Facts, OpenUrlIsOnlyRecordedByDefault) {
  Application::OpenURL("mailto:help@example.org?subject=Hi");
  Application::OpenURL("https://example.org/");
  EXPECT_THAT(Application::OpenedUrls(),
              ::testing::ElementsAre("mailto:help@example.org?subject=Hi", "https://example.org/"));
  Application::ClearOpenedUrls();
  EXPECT_TRUE(Application::OpenedUrls().empty());
}

}  // namespace
