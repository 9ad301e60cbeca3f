#pragma once
// Key-value preferences: int, float and text values by key. Reads come from memory; a Set
// is visible at once and written to the store by Save(), which commits every change since
// the last Save in one transaction (all of them or none). The engine saves on pause and
// quit. Safe to call from any thread.
//
// The default store is the SQLite file "prefs.sqlite" in Application::PersistentDataPath(),
// opened on first use; tests install a MemoryPrefs (or a file of their own) with SetStore.
// A value read with the wrong type gives the default, as on the phone.

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace platform::engine {

using PrefValue = std::variant<int, float, std::string>;

class PrefsStore {
 public:
  virtual ~PrefsStore() = default;
  virtual bool HasKey(const std::string& key) = 0;
  virtual std::optional<PrefValue> Get(const std::string& key) = 0;
  virtual void Set(const std::string& key, PrefValue value) = 0;
  virtual void DeleteKey(const std::string& key) = 0;
  virtual void DeleteAll() = 0;
  // True when every change is durable (always true in memory).
  virtual bool Save() = 0;
};

// In memory only.
std::shared_ptr<PrefsStore> MakeMemoryPrefs();
// The SQLite file at `path` (created with mode 0600, its folder with 0700). When the file
// cannot be opened or is not a preferences store, the error is logged, the file is left
// untouched and the store keeps its values in memory only (Save returns false).
std::shared_ptr<PrefsStore> MakeSqlitePrefs(const std::string& path);

class PlayerPrefs {
 public:
  static bool HasKey(const std::string& key);
  static int GetInt(const std::string& key, int default_value = 0);
  static void SetInt(const std::string& key, int value);
  static float GetFloat(const std::string& key, float default_value = 0.0f);
  static void SetFloat(const std::string& key, float value);
  static std::string GetString(const std::string& key, const std::string& default_value = "");
  static void SetString(const std::string& key, const std::string& value);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  static bool Save();

  // Replaces the store (nullptr: back to the default file, opened on next use).
  static void SetStore(std::shared_ptr<PrefsStore> store);
  static std::shared_ptr<PrefsStore> Store();
};

}  // namespace platform::engine
