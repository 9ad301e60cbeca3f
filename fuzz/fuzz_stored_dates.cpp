// Dates kept as text in the preferences: the games' 14-digit "yyyyMMddHHmmss" texts and the
// account's dates written in the phone's culture.
//
// Input: byte 0 picks the culture (invariant, de-DE, en-US); the rest is the stored text.
// Invariants: a 14-digit text is taken exactly when its first 14 characters are digits, and
// then writes back as those 14 digits; a refused text leaves the date as it was; a culture
// date that parses formats and parses again to the same value.

#include <string>

#include "app/shell/morvent_date.h"
#include "fuzz_check.h"
#include "platform/ui/culture.h"
#include "platform/ui/date_time.h"

namespace ui = platform::ui;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ui::TimeZone::SetLocal(ui::TimeZone::Utc());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kCultures[] = {"", "de-DE", "en-US"};
  const char* name = kCultures[data[0] % 3];
  const ui::CultureInfo& culture =
      *name ? *ui::CultureInfo::Get(name) : ui::CultureInfo::InvariantCulture();
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  app::MorventDate date;
  date.SetDateTimeForFuture();
  const app::MorventDate before = date;
  bool digits = text.size() >= 14;
  for (std::size_t i = 0; digits && i < 14; ++i) digits = text[i] >= '0' && text[i] <= '9';
  const bool taken = date.SetDateFromString(text);
  FUZZ_CHECK(taken == digits);
  if (taken)
    FUZZ_CHECK(date.GetInString() == text.substr(0, 14));
  else
    FUZZ_CHECK(date == before);

  if (const auto parsed = ui::ParseDateTime(text, culture)) {
    const std::string written = ui::FormatDateTime(*parsed, "G", culture);
    const auto again = ui::ParseDateTime(written, culture);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(ui::FormatDateTime(*again, "G", culture) == written);
  }
  return 0;
}
