/*
 * Keeps the process-wide central behind a mutex and provides the text helpers that turn bytes into
 * hexadecimal and back and compare identifiers regardless of case.
 */
#include "platform/ble/ble_central.h"

#include <cctype>
#include <mutex>

namespace platform::ble {

namespace {
std::mutex g_current_mutex;
std::shared_ptr<BleCentral> g_current;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::shared_ptr<BleCentral> BleCentral::Current() {
  std::lock_guard g(g_current_mutex);
  return g_current;
}

void BleCentral::SetCurrent(std::shared_ptr<BleCentral> central) {
  std::lock_guard g(g_current_mutex);
  g_current = std::move(central);
}

std::string ToHex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

bool FromHex(const std::string& text, Bytes* out) {
  Bytes result;
  int high = -1;
  for (char c : text) {
    // Separators are skipped only while no half byte is pending: "0A:1B" parses, but in "0:A1B"
    // the colon reaches HexDigit, gives -1 and fails the parse.
    if (high < 0 && (c == ' ' || c == '\t' || c == ':' || c == '-' || c == '\r' || c == '\n')) continue;
    int d = HexDigit(c);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      result.push_back(static_cast<std::uint8_t>(high * 16 + d));
      high = -1;
    }
  }
  // A leftover digit means an odd count: "ABC" ends with high = 12 and fails before *out is
  // assigned.
  if (high >= 0) return false;
  *out = std::move(result);
  return true;
}

bool SameId(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, so a signed char must be cast
    // first.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string ToLower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace platform::ble
