#pragma once
// JSON helpers on nlohmann::json that never throw: outside text (server answers, stored
// files, bytes from a brush) must give a clear "no" instead of an exception.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/format.h"  // JsonFloat

namespace platform::text {

// The parsed value, or nullopt when the text is not one complete JSON value.
template <class Json = nlohmann::json>
std::optional<Json> ParseJson(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Compact text; ill-formed UTF-8 inside strings becomes U+FFFD instead of an exception.
template <class Json>
std::string DumpJson(const Json& value, int indent = -1) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace platform::text
