#pragma once
// Hexadecimal text of bytes, and random ids.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

std::string ToHex(std::span<const std::uint8_t> bytes, bool upper = true);
std::string ToHex(std::string_view bytes, bool upper = true);
// Pairs of hex digits (either case); white space may stand between bytes, not inside one.
// nullopt for anything else (an odd digit, a stray character).
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text);

// 128 random bits from the operating system as 32 lower-case hex digits.
std::string NewHexId128();

}  // namespace platform::text
