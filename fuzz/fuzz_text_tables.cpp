// The text tables shipped with each edition (comma-separated values, one column per language),
// read at start-up, and the index the screens look their texts up in.
//
// Input: the table file.
// Invariants: a table that reads has a row per non-blank record with its key as given; the
// index built from it finds every key, and a repeated key answers with its first row; the
// bucket of any key lies in 0..25.

#include <set>
#include <string>

#include "app/shell/localization.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzutil::Text(data, size);
  std::string error;
  const auto rows = app::ParseLocalizationTable(text, &error);
  if (!rows) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  auto owned = std::make_shared<std::vector<app::LocalizationRow>>(*rows);
  app::LocalizationIndex index;
  std::vector<std::string> repeated;
  index.Build(owned, *owned, &repeated);
  std::set<std::string> seen;
  for (const app::LocalizationRow& row : *owned) {
    const int bucket = app::LocalizationIndex::Bucket(row.key);
    FUZZ_CHECK(bucket >= 0 && bucket < 26);
    const app::LocalizationRow* found = index.Find(row.key);
    FUZZ_CHECK(found != nullptr && found->key == row.key);
    if (!seen.insert(row.key).second) FUZZ_CHECK(found != &row);
    for (int language = 0; language < 14; ++language) FUZZ_CHECK(row.Text(language) != nullptr);
    FUZZ_CHECK(row.Text(14) == nullptr && row.Text(-1) == nullptr);
  }
  return 0;
}
