// Answers of the grown-up backend as its client reads them: the error records, the user
// record and its profile, password reset, eligibility, the insurance customer, claim and claim
// document, the brushing sessions, recommendations, streak, benchmark, reward balance, report
// and quiz records; and the console form of a body, with its secrets replaced.
//
// Input: a byte that picks the answer kind, then the body text.
// Invariants: nothing throws or crashes; a user record or profile read is written back as a
// text that reads again to the same text; the console form of an object that names a password
// never holds that password's value.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/account/ov_adult_brush_records.h"
#include "app/account/ov_adult_records.h"
#include "fuzz_check.h"

namespace {

namespace a = app::ovadult;

template <class T>
void RoundTrip(std::string_view body) {
  auto first = a::ReadRecord<T>(body);
  if (!first) return;
  const std::string text = a::ToJson(*first).dump();
  auto second = a::ReadRecord<T>(text);
  FUZZ_CHECK(second);
  FUZZ_CHECK(a::ToJson(*second).dump() == text);
}

template <class T>
void ReadOnly(std::string_view body) {
  (void)a::ReadRecord<T>(body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 12) {
    case 0:
      ReadOnly<a::UnauthorizedErrorJSON>(body);
      ReadOnly<a::HTTPValidationErrorJSON>(body);
      break;
    case 1: RoundTrip<a::UserInfoResponseJSON>(body); break;
    case 2: RoundTrip<a::Profile>(body); break;
    case 3:
      ReadOnly<a::PasswordResetResponse>(body);
      ReadOnly<a::UserEligibility>(body);
      break;
    case 4:
      ReadOnly<a::CreateCustomerResponse>(body);
      ReadOnly<a::ClaimResponse>(body);
      break;
    case 5: ReadOnly<a::ClaimDocumentResponse>(body); break;
    case 6: ReadOnly<a::BrushDataResponseJSON>(body); break;
    case 7:
      ReadOnly<a::Recommendation>(body);
      ReadOnly<a::BrushStreakInfoJSON>(body);
      break;
    case 8:
      ReadOnly<a::BenchmarkResponse>(body);
      ReadOnly<a::PointsBalance>(body);
      break;
    case 9: ReadOnly<a::BrushReportResponseJSON>(body); break;
    case 10: ReadOnly<a::quizQuestionResponse>(body); break;
    case 11: {
      // The body as a password's value: its console form must not show it.
      constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
      const std::string secret(body);
      const std::string logged =
          a::RedactedForLog(nlohmann::json{{"password", secret}}.dump(-1, ' ', false, kReplace));
      const std::string quoted = nlohmann::json(secret).dump(-1, ' ', false, kReplace);
      if (secret.size() >= 4) FUZZ_CHECK(logged.find(quoted) == std::string::npos);
      (void)a::RedactedForLog(body);
      break;
    }
  }
  return 0;
}
