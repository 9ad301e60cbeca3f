#pragma once
// Helpers of this room for the games' score sets: a game record of any edition carried into
// another edition's record class, a scores answer read as an array of sets, and the target
// brushing time taken from an answer.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/account/ondavi_api_handler.h"
#include "app/games/chronos.h"
#include "app/games/game_data_model.h"

namespace app::scoresets {

// The record as a `Target`: itself when it is one, else through its JSON (keys of the same
// name kept, the others at the Target's defaults).
template <class Target>
Target AsRecord(const OndaviAPIHandler::GameRecord& record) {
  return std::visit(
      [](const auto& held) -> Target {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, Target>) {
          return held;
        } else {
          Target out;
          FromJson(ToJson(held), out);
          return out;
        }
      },
      record);
}

// A score set carried into another set class through its JSON.
template <class Target, class Source>
Target AsSet(const Source& set) {
  Target out;
  FromJson(ToJson(set), out);
  return out;
}

// A scores answer: a bare JSON array whose entries are all objects, each read as a `Set`
// (keys missing or of another kind keep their defaults); nullopt for anything else, so a
// body that is no list of sets is never taken for an account without profiles.
template <class Set>
std::optional<std::vector<Set>> ReadScoreSetArray(const std::string& body) {
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  std::vector<Set> sets;
  sets.reserve(json.size());
  for (const auto& entry : json) {
    if (!entry.is_object()) return std::nullopt;
    Set set;
    FromJson(entry, set);
    sets.push_back(std::move(set));
  }
  return sets;
}

// The first set's target_duration becomes the target brushing time, only when it is one (120
// seconds or more): a set without the key reads 0, which would zero the game's clocks.
template <class Set>
void TakeTargetTime(const std::vector<Set>& sets) {
  if (sets.empty() || sets.front().target_duration < Chronos::DEFAULT_PLAY_TIME) return;
  Chronos::Relativify(sets.front().target_duration);
}

}  // namespace app::scoresets
