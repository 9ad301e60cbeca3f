/*
 * Renders durations, calendar times and byte blocks as fixed-format text. DateText and
 * SortableText both pass through Split, which breaks a time point into calendar fields, so they
 * differ only in layout. The functions keep no state between calls and do no time zone conversion,
 * so a caller who wants local time must shift the time point beforehand.
 */
#include "device/protocol/ov_protocol_text.h"

#include <cstdio>

namespace Ondavi::protocoldetail {

std::string DurationText(std::int64_t seconds) {
  bool negative = seconds < 0;
  // Negate in unsigned arithmetic so the most negative value cannot overflow.
  std::uint64_t s = negative ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
  // Days are split off first, which keeps the hour field below 24: 90061 seconds leaves 1 day and
  // 3661 seconds, printed as 1.01:01:01.
  std::uint64_t days = s / 86400;
  s %= 86400;
  char buf[64];
  if (days > 0) {
    std::snprintf(buf, sizeof buf, "%s%llu.%02llu:%02llu:%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(days), static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%s%02llu:%02llu:%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(s / 3600), static_cast<unsigned long long>(s / 60 % 60),
                  static_cast<unsigned long long>(s % 60));
  }
  return buf;
}

namespace {
struct Parts {
  int year;
  unsigned month, day, hour, minute, second;
};
Parts Split(std::chrono::sys_seconds t) {
  // floor goes to the earlier day even before 1970, so t - day is not negative: one second before
  // the epoch gives 23:59:59 on 31 December 1969.
  auto day = std::chrono::floor<std::chrono::days>(t);
  std::chrono::year_month_day ymd{day};
  std::chrono::hh_mm_ss hms{t - day};
  return {static_cast<int>(ymd.year()),
          static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day()),
          static_cast<unsigned>(hms.hours().count()),
          static_cast<unsigned>(hms.minutes().count()),
          static_cast<unsigned>(hms.seconds().count())};
}
}  // namespace

std::string DateText(std::chrono::sys_seconds t) {
  Parts p = Split(t);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04d %02u:%02u:%02u", p.month, p.day, p.year, p.hour, p.minute,
                p.second);
  return buf;
}

std::string SortableText(std::chrono::sys_seconds t) {
  Parts p = Split(t);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buf;
}

std::string HexText(std::span<const std::uint8_t> bytes, const char* separator) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += separator;
    // The high nibble comes first, and shift and mask keep both indexes within 0 to 15.
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace Ondavi::protocoldetail
