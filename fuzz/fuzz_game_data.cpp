// The "GameData" preference: six brusher profiles in one text, read back at every start.
//
// Input: the stored text (a byte picks the culture it is read in: invariant or de-DE).
// Invariants: reading always gives six slots; when any record could not be read, the stored
// text is still there (under "GameData" or a backup key), so nothing stored is lost; a record
// that was read is written back as a text that reads again to the same text.

#include <memory>
#include <string>

#include "app/games/chronos.h"
#include "app/games/game_data.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "fuzz_check.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/tasks/clock.h"
#include "platform/ui/culture.h"
#include "platform/ui/date_time.h"

using namespace platform::engine;

namespace {

std::unique_ptr<Engine> engine;
GameObject* host = nullptr;

bool StoredSomewhere(const std::string& text) {
  if (PlayerPrefs::GetString(app::GAMEDATA::GameDataKey) == text) return true;
  for (int n = 0; n < app::GAMEDATA::kBackupKeys; ++n) {
    const std::string key = n == 0 ? app::GAMEDATA::BackupKey : app::GAMEDATA::BackupKey + std::to_string(n);
    if (PlayerPrefs::HasKey(key) && PlayerPrefs::GetString(key) == text) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auto clock = std::make_shared<platform::ManualClock>();
  platform::Clock::SetDefault(clock);
  platform::ui::TimeZone::SetLocal(platform::ui::TimeZone::Utc());
  auto shell = std::make_shared<app::GamesShellStandIn>();
  shell->app = app::gseam::AppType::VELLORA;
  app::SetGamesShell(shell);
  app::SetGamesAccounts(std::make_shared<app::GamesAccountStandIn>());
  engine = std::make_unique<Engine>();
  host = GameObject::Create("GameDataHost");
  DontDestroyOnLoad(host);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  platform::ui::CultureInfo::ResetToDefaults();
  if (data[0] & 1) platform::ui::CultureInfo::SetCurrentCulture("de-DE");
  const std::string stored(reinterpret_cast<const char*>(data + 1), size - 1);

  PlayerPrefs::SetStore(MakeMemoryPrefs());
  PlayerPrefs::SetString(app::GAMEDATA::GameDataKey, stored);
  auto* store = host->AddComponent<app::GAMEDATA>();
  store->LOAD();
  FUZZ_CHECK(store->PROFILE.size() == static_cast<std::size_t>(app::GAMEDATA::kSlots));
  FUZZ_CHECK(StoredSomewhere(stored));

  for (const std::string& record : store->GameDataArray) {
    const auto profile = store->StringToProfileDataConverter(record);
    if (!profile) continue;
    const std::string written = store->ProfileToStringDataConverter(*profile);
    const auto again = store->StringToProfileDataConverter(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(store->ProfileToStringDataConverter(*again) == written);
  }
  DestroyImmediate(store);
  return 0;
}
