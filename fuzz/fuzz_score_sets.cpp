// The score-set lists of the family backend's score answers (laser-game sets and the general
// sets of every profile), as the profile store reads them after a sync.
//
// Input: a byte that picks the list kind, then the answer body.
// Invariants: nothing throws or crashes; a laser-game list read is written as a scores body
// that reads again to as many sets, which write the same body again.

#include <cstdint>
#include <string>

#include "app/games/game_data_model.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    auto sets = app::ReadScoreSets_Vellora(body);
    if (!sets) return 0;
    app::FillEmptyNames(*sets);
    const std::string written = app::ScoreSetsBody(*sets);
    auto again = app::ReadScoreSets_Vellora(written);
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->size() == sets->size());
    app::FillEmptyNames(*again);
    FUZZ_CHECK(app::ScoreSetsBody(*again) == written);
  } else {
    (void)app::ReadScoreSets_General(body);
  }
  return 0;
}
