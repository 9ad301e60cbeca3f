#pragma once
// Text forms shared by the command protocol and the memory decoding: brush times as dates
// and durations, and byte dumps.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace Ondavi::protocoldetail {

// "d.hh:mm:ss" (the day part only when there are days; a leading "-" when negative).
std::string DurationText(std::int64_t seconds);
// Invariant date and time, "MM/dd/yyyy HH:mm:ss".
std::string DateText(std::chrono::sys_seconds t);
// Sortable date and time, "yyyy-MM-ddTHH:mm:ss".
std::string SortableText(std::chrono::sys_seconds t);
// Upper-case hexadecimal pairs joined by `separator` ("0A-FF" or "0AFF").
std::string HexText(std::span<const std::uint8_t> bytes, const char* separator);

}  // namespace Ondavi::protocoldetail
