/*
 * Keeps typed settings in a map in memory and, for the SQLite store, mirrors the changes to a file
 * when they are saved. The static calls fetch the current store from one shared slot, which opens
 * the default file on first need. Loading fills the map once, at construction; after that reads
 * touch only the map, while changes go to the map and to a list of pending changes. Saving hands
 * that list to a virtual write step, and the list is emptied only after that step succeeds.
 */
#include "platform/engine/player_prefs.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/engine/application.h"

namespace platform::engine {

namespace {

// These numbers are stored in the file's kind column, so an existing one must keep its meaning; a
// new type needs a new number.
enum Kind { kInt = 0, kFloat = 1, kText = 2 };

// Serves as the memory store and as the base of the SQLite one. The public methods lock m_, which
// is not recursive, so Write must not call them.
class MemoryPrefs : public PrefsStore {
 public:
  bool HasKey(const std::string& key) override {
    std::lock_guard g(m_);
    return values_.count(key) != 0;
  }
  std::optional<PrefValue> Get(const std::string& key) override {
    std::lock_guard g(m_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void Set(const std::string& key, PrefValue value) override {
    std::lock_guard g(m_);
    // The map takes a copy first because the next line moves the value away.
    values_[key] = value;
    pending_[key] = std::move(value);
  }
  void DeleteKey(const std::string& key) override {
    std::lock_guard g(m_);
    // A deletion mark replaces an earlier pending Set of the same key. A key that is not in the
    // map leaves no mark.
    if (values_.erase(key)) pending_[key] = std::nullopt;
  }
  void DeleteAll() override {
    std::lock_guard g(m_);
    values_.clear();
    // Older pending changes are pointless once everything goes. Set a, DeleteAll, Set b leaves
    // clear_all_ plus b, which Write applies in that order.
    pending_.clear();
    clear_all_ = true;
  }
  bool Save() override {
    std::lock_guard g(m_);
    if (!clear_all_ && pending_.empty()) return true;
    // On failure both the pending changes and clear_all_ stay, so the next Save tries the whole
    // set again.
    if (!Write()) return false;
    pending_.clear();
    clear_all_ = false;
    return true;
  }

 protected:
  // Writes the pending changes durably; called with m_ held.
  virtual bool Write() { return true; }

  std::mutex m_;
  std::map<std::string, PrefValue> values_;
  // One entry per key, so the last change wins: three Sets of one key cost a single upsert.
  std::map<std::string, std::optional<PrefValue>> pending_;  // nullopt: deleted
  bool clear_all_ = false;
};

// A null db_ means memory-only mode: reads and changes still work, but a Save with changes to
// write returns false.
class SqlitePrefs final : public MemoryPrefs {
 public:
  explicit SqlitePrefs(const std::string& path) : path_(path) { Open(); }

  ~SqlitePrefs() override {
    // Must happen here and not in the base destructor, where the virtual call would reach the base
    // Write and store nothing. The statements are finalized before the close, since SQLite refuses
    // to close a connection that still has some.
    Save();
    for (sqlite3_stmt* s : {upsert_, remove_, clear_}) sqlite3_finalize(s);
    if (db_) sqlite3_close(db_);
  }

 private:
  // Switches to memory-only mode. The message is read before the close because it belongs to the
  // connection, and the pointers are nulled so the destructor does not free them twice.
  void Fail(const char* what) {
    spdlog::error("Preferences file '{}': {}: {}; keeping preferences in memory only.", path_, what,
                  db_ ? sqlite3_errmsg(db_) : "cannot open");
    for (sqlite3_stmt** s : {&upsert_, &remove_, &clear_}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

  bool Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  void Open() {
    namespace fs = std::filesystem;
    fs::path file(path_);
    std::error_code ec;
    // Only a folder created here gets the narrow mode; one that already exists keeps its own. An
    // error is not reported at this point, as opening the file then fails.
    if (file.has_parent_path() && !fs::exists(file.parent_path(), ec)) {
      fs::create_directories(file.parent_path(), ec);
      if (!ec) fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    // Create the file owner-only before SQLite opens it; its journal files take the same mode.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_NOFOLLOW also makes the open fail when the last part of the path is a symbolic link.
    if (fd < 0) {
      Fail("cannot create");
      return;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    // No create flag is needed because the file exists by now, and SQLite takes an empty file as a
    // new database. A handle left by a failed open is closed in Fail.
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
      Fail("cannot open");
      return;
    }
    // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 2000);
    if (!Exec("PRAGMA synchronous=FULL") || !Exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY "
                                                  "NOT NULL, kind INTEGER NOT NULL, value)")) {
      Fail("not a preferences store");
      return;
    }
    // Prepared once and reused by each Write. A table named prefs with other columns, or without a
    // unique key, passes the CREATE above and fails here.
    if (sqlite3_prepare_v2(db_,
                           "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                           -1, &upsert_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?1", -1, &remove_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "DELETE FROM prefs", -1, &clear_, nullptr) != SQLITE_OK) {
      Fail("cannot prepare statements");
      return;
    }
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM prefs", -1, &read, nullptr) != SQLITE_OK) {
      Fail("cannot read");
      return;
    }
    int rc;
    while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
      auto* k = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
      // The length is asked for after the text, so it counts the bytes of that UTF-8 form, and
      // zero bytes inside a key survive.
      std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(read, 0)));
      // Rows go into values_ alone, not into pending_, so loading causes no writes at the next
      // Save.
      switch (sqlite3_column_int(read, 1)) {
        case kInt:
          values_[key] = static_cast<int>(sqlite3_column_int64(read, 2));
          break;
        case kFloat:
          values_[key] = static_cast<float>(sqlite3_column_double(read, 2));
          break;
        case kText: {
          auto* t = reinterpret_cast<const char*>(sqlite3_column_text(read, 2));
          values_[key] = std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(read, 2)));
          break;
        }
        default:
          break;  // a kind this version does not know: left in the file, not read
      }
    }
    sqlite3_finalize(read);
    // The loop also ends on an error, which only rc reveals. Rows read up to then stay in memory.
    if (rc != SQLITE_DONE) Fail("cannot read");
  }

  // Runs a statement that returns no rows. The reset is needed after failure too, or the statement
  // could not be bound again.
  static bool Step(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
  }

  bool Write() override {
    if (!db_) return false;
    // IMMEDIATE takes the write lock at the start, so a file locked elsewhere fails here and not
    // halfway through the changes.
    if (!Exec("BEGIN IMMEDIATE")) {
      spdlog::error("Preferences file '{}': cannot begin a transaction: {}", path_, sqlite3_errmsg(db_));
      return false;
    }
    bool ok = true;
    // The clear comes before the upserts, which it would otherwise delete.
    if (clear_all_) ok = Step(clear_);
    for (auto& [key, value] : pending_) {
      if (!ok) break;
      if (!value) {
        // SQLITE_TRANSIENT makes SQLite keep its own copy of the bytes.
        sqlite3_bind_text(remove_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        ok = Step(remove_);
        continue;
      }
      sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      if (auto* i = std::get_if<int>(&*value)) {
        sqlite3_bind_int(upsert_, 2, kInt);
        sqlite3_bind_int64(upsert_, 3, *i);
      } else if (auto* f = std::get_if<float>(&*value)) {
        sqlite3_bind_int(upsert_, 2, kFloat);
        sqlite3_bind_double(upsert_, 3, *f);
      } else {
        auto& t = std::get<std::string>(*value);
        sqlite3_bind_int(upsert_, 2, kText);
        sqlite3_bind_text(upsert_, 3, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      }
      ok = Step(upsert_);
    }
    // A failed COMMIT falls through to the rollback as well. The error text is logged first
    // because ROLLBACK would replace it.
    if (ok && Exec("COMMIT")) return true;
    spdlog::error("Preferences file '{}': saving failed: {}", path_, sqlite3_errmsg(db_));
    Exec("ROLLBACK");
    return false;  // the changes stay pending for the next Save
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* clear_ = nullptr;
};

// Never destroyed, so that no worker or static destructor meets a closed store at exit;
// what was saved is on disk, and the engine saves when it pauses, quits or is destroyed.
struct Slot {
  std::mutex m;
  std::shared_ptr<PrefsStore> store;
};
Slot& TheSlot() {
  static Slot* slot = new Slot;
  return *slot;
}

// Opening under the slot's lock keeps two first callers from opening the file twice. The returned
// shared_ptr keeps the store alive if SetStore swaps it during the call.
std::shared_ptr<PrefsStore> Current(bool open_default = true) {
  auto& slot = TheSlot();
  std::lock_guard g(slot.m);
  if (!slot.store && open_default)
    slot.store =
        MakeSqlitePrefs((std::filesystem::path(Application::PersistentDataPath()) / "prefs.sqlite").string());
  return slot.store;
}

}  // namespace

std::shared_ptr<PrefsStore> MakeMemoryPrefs() { return std::make_shared<MemoryPrefs>(); }
std::shared_ptr<PrefsStore> MakeSqlitePrefs(const std::string& path) {
  return std::make_shared<SqlitePrefs>(path);
}

bool PlayerPrefs::HasKey(const std::string& key) { return Current()->HasKey(key); }

int PlayerPrefs::GetInt(const std::string& key, int default_value) {
  auto v = Current()->Get(key);
  // get_if gives null for another type: after SetFloat("x", 2.5f), GetInt("x", 7) returns 7. The
  // pointer refers to the local copy v.
  const int* i = v ? std::get_if<int>(&*v) : nullptr;
  return i ? *i : default_value;
}
void PlayerPrefs::SetInt(const std::string& key, int value) { Current()->Set(key, value); }

float PlayerPrefs::GetFloat(const std::string& key, float default_value) {
  auto v = Current()->Get(key);
  const float* f = v ? std::get_if<float>(&*v) : nullptr;
  return f ? *f : default_value;
}
void PlayerPrefs::SetFloat(const std::string& key, float value) { Current()->Set(key, value); }

std::string PlayerPrefs::GetString(const std::string& key, const std::string& default_value) {
  auto v = Current()->Get(key);
  const std::string* s = v ? std::get_if<std::string>(&*v) : nullptr;
  return s ? *s : default_value;
}
void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Current()->Set(key, value); }

void PlayerPrefs::DeleteKey(const std::string& key) { Current()->DeleteKey(key); }
void PlayerPrefs::DeleteAll() { Current()->DeleteAll(); }

bool PlayerPrefs::Save() {
  auto store = Current(false);  // nothing opened yet: nothing to save
  return store ? store->Save() : true;
}

// The swap happens under the lock and the save after it, so a slow disk does not hold up threads
// that already use the new store.
void PlayerPrefs::SetStore(std::shared_ptr<PrefsStore> store) {
  std::shared_ptr<PrefsStore> old;
  {
    auto& slot = TheSlot();
    std::lock_guard g(slot.m);
    old = std::exchange(slot.store, std::move(store));
  }
  if (old) old->Save();
}

std::shared_ptr<PrefsStore> PlayerPrefs::Store() { return Current(); }

}  // namespace platform::engine
