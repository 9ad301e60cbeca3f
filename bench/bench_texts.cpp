// The text tables: a lookup of a present key in the shared table (clean-up included) and in
// the edition table, a missing key, and building the index of a table of 2,000 rows.
//   BM_SharedLookup    one shared-table lookup once the index is built
//   BM_EditionLookup   one edition-table lookup
//   BM_MissingKey      a key no row has
//   BM_BuildIndex      the 26 buckets of a 2,000-row table
// Counters: budget_ns, one operation (a screen looks up a few dozen texts per frame at most).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/shell/game_language.h"
#include "app/shell/localization.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/engine/resources.h"

namespace {

namespace fs = std::filesystem;

// A world with the language choice, its holder and two tables of `rows` rows each.
class TextWorld {
 public:
  explicit TextWorld(int rows) {
    dir_ = fs::temp_directory_path() / ("ondavi-bench-texts-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::string csv = "key,en,de,fr\n";
    for (int i = 0; i < rows; ++i) {
      const std::string n = std::to_string(i);
      csv += '_';
      csv += static_cast<char>('A' + i % 26);
      csv.append("Key_").append(n).append(",\"Text ").append(n).append("\nsecond line\",Text de ");
      csv.append(n).append(",\n");
    }
    for (const char* name : {"OVCommonLocalizationDataFile.csv", "LocalizationDataFile.csv"})
      std::ofstream(dir_ / name) << csv;
    platform::engine::Resources::SetRoot(dir_);
    platform::engine::PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
    engine_ = std::make_unique<platform::engine::Engine>();
    platform::engine::GameObject::Create("Boot")->AddComponent<app::GAMELANGUAGE>();
    platform::engine::GameObject::Create("Root")->AddComponent<app::LocalizationLanguage>();
  }
  ~TextWorld() {
    app::OVCommonLocalizationDataFile::ResetForTesting();
    app::LocalizationDataFile::ResetForTesting();
    engine_.reset();
    platform::engine::Resources::SetRoot({});
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 private:
  fs::path dir_;
  std::unique_ptr<platform::engine::Engine> engine_;
};

void BM_SharedLookup(benchmark::State& state) {
  TextWorld world(2000);
  const std::string key = "_MKey_1000";
  benchmark::DoNotOptimize(app::OVCommonLocalizationDataFile::GetLocalization(key));
  for (auto _ : state) benchmark::DoNotOptimize(app::OVCommonLocalizationDataFile::GetLocalization(key));
  state.counters["budget_ns"] = 5000;
}
BENCHMARK(BM_SharedLookup);

void BM_EditionLookup(benchmark::State& state) {
  TextWorld world(2000);
  const std::string key = "_MKey_1000";
  benchmark::DoNotOptimize(app::LocalizationDataFile::GetLocalization(key, 1));
  for (auto _ : state) benchmark::DoNotOptimize(app::LocalizationDataFile::GetLocalization(key, 1));
  state.counters["budget_ns"] = 5000;
}
BENCHMARK(BM_EditionLookup);

void BM_MissingKey(benchmark::State& state) {
  TextWorld world(2000);
  const std::string key = "_NoSuchKey";
  benchmark::DoNotOptimize(app::OVCommonLocalizationDataFile::GetLocalization(key));
  for (auto _ : state) benchmark::DoNotOptimize(app::OVCommonLocalizationDataFile::GetLocalization(key));
  state.counters["budget_ns"] = 5000;
}
BENCHMARK(BM_MissingKey);

void BM_BuildIndex(benchmark::State& state) {
  TextWorld world(2000);
  auto table = app::OVCommonLocalizationDataFile::Data();
  for (auto _ : state) {
    app::LocalizationIndex index;
    index.Build(table, table->localizations);
    benchmark::DoNotOptimize(index.Find("_MKey_1000"));
  }
  state.counters["budget_ns"] = 5e6;
}
BENCHMARK(BM_BuildIndex);

}  // namespace
