/*
 * Reads input files, decodes hexadecimal text and draws progress output. An unreadable file raises
 * ToolError, whereas bad hexadecimal text yields an empty optional and leaves the reaction to the
 * caller. LiveLine takes its time from RealSeconds and remembers the last text and when it was
 * shown, which lets Show limit its output and Note put the live line back after printing above it.
 */
#include "tools/ondavi/tool_common.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <spdlog/spdlog.h>

#include "device/core/ov_engine_bridge.h"
#include "device/core/ov_log.h"

namespace ondavi_tool {

namespace {
const auto kProgramStart = std::chrono::steady_clock::now();

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::error_code ec;
  // Tested before opening, because on Linux a folder can be opened for reading and would fail only
  // later, with a less useful message.
  if (std::filesystem::is_directory(path, ec)) throw ToolError("'" + path + "' is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError("cannot open '" + path + "'");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ToolError("cannot read '" + path + "'");
  return bytes;
}

std::string ReadFileText(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::optional<std::vector<std::uint8_t>> ParseHexText(const std::string& text, std::string* error) {
  std::vector<std::uint8_t> out;
  // Holds the high digit until its partner arrives; -1 means none is waiting, since 0 is a valid
  // digit. For "4 f" the 4 waits across the space, then 4 * 16 + 15 gives the byte 79.
  int pending = -1;
  int line = 1;
  for (char c : text) {
    if (c == '\n') ++line;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
    int v = HexValue(c);
    if (v < 0) {
      if (error) *error = "line " + std::to_string(line) + ": not a hexadecimal digit";
      return std::nullopt;
    }
    if (pending < 0) {
      pending = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(pending * 16 + v));
      pending = -1;
    }
  }
  if (pending >= 0) {
    if (error) *error = "odd number of hexadecimal digits";
    return std::nullopt;
  }
  return out;
}

void RouteDeviceConsole(bool verbose) {
  Ondavi::coredetail::SetEngineConsoleSink([](Ondavi::coredetail::ConsoleKind, const std::string&) {});
  // The platform layer's own loggers write to stdout; they stay quiet unless asked for.
  spdlog::set_level(verbose ? spdlog::level::info : spdlog::level::off);
  if (!verbose) return;
  // Every event of the device layer from Debug up, as the log file has them.
  Ondavi::AddLogObserver([](const Ondavi::LogEvent& e) {
    if (e.level < Ondavi::LogLevel::Debug) return;
    std::string line = "[" + e.logger + "] " + e.message;
    if (!e.context.empty()) line += " " + e.context;
    if (!e.exception.empty()) line += " (" + e.exception + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
  });
}

double RealSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kProgramStart).count();
}

std::string ProgressBar(double fraction, int width) {
  // Must come before the clamp, which lets NaN through, and lround has no defined result for NaN.
  // Infinity is also shown as 0%, not as a full bar.
  if (!std::isfinite(fraction)) fraction = 0.0;
  fraction = std::clamp(fraction, 0.0, 1.0);
  // With 0.5 and a width of 24 this gives 12 filled and 12 empty cells. The clamp above keeps the
  // filled part from exceeding the width, so the subtraction below does not wrap for a
  // non-negative width.
  int filled = static_cast<int>(std::lround(fraction * width));
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(width - filled), '.');
  char pct[16];
  std::snprintf(pct, sizeof pct, "] %3d%%", static_cast<int>(std::lround(fraction * 100.0)));
  return bar + pct;
}

LiveLine::LiveLine(std::FILE* out) : out_(out), tty_(isatty(fileno(out)) == 1) {}

void LiveLine::Show(const std::string& text, bool force) {
  double now = RealSeconds();
  if (tty_) {
    if (!force && text == last_) return;
    if (!force && now - lastShown_ < 0.05) return;
    // Returns to the start of the line and erases to its end, so a shorter text leaves no remains
    // of a longer one.
    std::fprintf(out_, "\r\033[K%s", text.c_str());
    std::fflush(out_);
    open_ = true;
  } else {
    if (!force && now - lastShown_ < 1.0) return;
    // Unlike on a terminal, a repeated text is dropped here even when forced, so a log does not
    // get the same line twice in a row.
    if (text == last_) return;
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
  }
  last_ = text;
  lastShown_ = now;
}

void LiveLine::Finish() {
  if (tty_ && open_) {
    std::fprintf(out_, "\n");
    std::fflush(out_);
  }
  open_ = false;
  last_.clear();
  // Program time starts at 0, so -1 puts the last output at least one second back and the next
  // Show passes either time limit.
  lastShown_ = -1.0;
}

void LiveLine::Note(const std::string& text) {
  if (tty_ && open_) {
    std::fprintf(out_, "\r\033[K%s\n", text.c_str());
    // Redraws the live text below the note without a newline, so the line stays open for the next
    // Show to overwrite.
    if (!last_.empty()) std::fprintf(out_, "%s", last_.c_str());
  } else {
    std::fprintf(out_, "%s\n", text.c_str());
  }
  std::fflush(out_);
}

}  // namespace ondavi_tool
