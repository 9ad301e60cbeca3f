/*
 * Converts bytes to hex digits and back, and makes random 128-bit ids. An id is a 16-byte buffer
 * filled by the kernel on Linux, or by std::random_device elsewhere and when the kernel call
 * fails, then written out through ToHex.
 */
#include "platform/text/hex.h"

#include <cerrno>
#include <random>

#if defined(__linux__)
#include <sys/random.h>
#endif

namespace platform::text {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void FillRandom(std::uint8_t* out, std::size_t n) {
#if defined(__linux__)
  std::size_t done = 0;
  while (done < n) {
    // The call may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // continues from what is done.
    ssize_t got = getrandom(out + done, n - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // unsupported: fall back below
    done += static_cast<std::size_t>(got);
  }
  if (done == n) return;
#endif
  std::random_device device;
  // Starts again from the first byte, overwriting anything a partly successful loop above left.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(device());
}

}  // namespace

std::string ToHex(std::span<const std::uint8_t> bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // High half first: 0xAF gives 'A', then 'F'.
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0x0F];
  }
  return out;
}

std::string ToHex(std::string_view bytes, bool upper) {
  return ToHex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), upper);
}

std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  std::size_t i = 0;
  while (i < text.size()) {
    // Blanks are skipped only where a byte may begin; in "A B" the blank is read as the low digit
    // and fails. Empty or all-blank text gives an empty vector, not nullopt.
    if (Blank(text[i])) {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    int hi = HexValue(text[i]);
    int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    i += 2;
  }
  return out;
}

std::string NewHexId128() {
  std::uint8_t bytes[16];
  FillRandom(bytes, sizeof bytes);
  return ToHex(std::span<const std::uint8_t>(bytes), false);
}

}  // namespace platform::text
