#pragma once
// Helpers shared by the subcommands: reading the files given on the command line, the
// console of the device layer, terminal output (status lines and progress bars) and the
// failure type that ends a subcommand with exit code 1.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ondavi_tool {

// A refused input or a failed road: the message is printed as "ondavi <cmd>: <message>" on
// stderr and the program ends with exit code 1.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole file; ToolError when it cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);

// Hexadecimal text with any whitespace between the digits (pairs may be split by it, too).
// Nothing when a character is neither a hexadecimal digit nor whitespace, or when the digit
// count is odd; `error` then tells where.
std::optional<std::vector<std::uint8_t>> ParseHexText(const std::string& text, std::string* error = nullptr);

// The device layer's engine-console lines go to stderr when `verbose`, else nowhere, so
// that stdout carries only what the subcommand prints.
void RouteDeviceConsole(bool verbose);

// Seconds of wall-clock time since the program started.
double RealSeconds();

// A text bar of `width` cells for a value from 0 to 1: "[#####.....]  50%".
std::string ProgressBar(double fraction, int width = 24);

// The live line of a long road: redrawn in place on a terminal, else written as a line of
// its own at most every `plainEvery` seconds of real time (or when forced).
class LiveLine {
 public:
  explicit LiveLine(std::FILE* out);
  void Show(const std::string& text, bool force = false);
  // Ends the live line (a newline on a terminal) so that the next output starts clean.
  void Finish();
  // Prints a line above the live line.
  void Note(const std::string& text);
  bool IsTerminal() const { return tty_; }

 private:
  std::FILE* out_;
  bool tty_;
  bool open_ = false;
  std::string last_;
  double lastShown_ = -1.0;
};

}  // namespace ondavi_tool
