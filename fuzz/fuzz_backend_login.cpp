// The device-data backend's answer to a log-in, read for its bearer token.
//
// Input: the answer body.
// Invariants: no exception escapes; a token is only read from a JSON object, is its string
// member "access_token", is not empty and holds no control character; the same token in a
// JSON object of its own is read again unchanged.

#include <nlohmann/json.hpp>

#include "device/core/ov_backend.h"
#include "fuzz_check.h"

using namespace Ondavi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzzutil::Text(data, size);
  const std::optional<std::string> token = OVBackend::ParseLoginAnswer(body);
  if (!token) return 0;
  FUZZ_CHECK(!token->empty());
  for (unsigned char c : *token) FUZZ_CHECK(c >= 0x20 && c != 0x7F);

  const auto answer = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  FUZZ_CHECK(answer.is_object());
  FUZZ_CHECK(answer.contains("access_token") && answer["access_token"].is_string());
  FUZZ_CHECK(answer["access_token"].get<std::string>() == *token);

  const std::string again = nlohmann::json{{"access_token", *token}}.dump();
  const std::optional<std::string> reread = OVBackend::ParseLoginAnswer(again);
  FUZZ_CHECK(reread && *reread == *token);
  return 0;
}
