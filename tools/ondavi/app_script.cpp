/*
 * Turns the text of a script into a list of timed steps, sorted by time, for the caller to play.
 * Each line is cut at its comment, split into a time and an action, and checked in full; the first
 * bad line ends the parse with a ToolError that names it, so no partial list is returned.
 */
#include "tools/ondavi/app_script.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tools/ondavi/tool_common.h"

namespace ondavi_tool {

std::vector<AppScriptStep> ParseAppScript(const std::string& text) {
  std::vector<AppScriptStep> steps;
  std::istringstream in(text);
  std::string line;
  // Blank and comment lines are counted too, so the number in an error matches the editor's.
  for (int number = 1; std::getline(in, line); ++number) {
    // The cut comes before any parsing, so a text to type cannot contain '#'.
    auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    auto fail = [&](const std::string& why) {
      return ToolError("script line " + std::to_string(number) + ": " + why);
    };
    AppScriptStep step;
    try {
      std::size_t used = 0;
      step.at = std::stod(first, &used);
      // stod stops at the first character it cannot use: "2.5s" gives 2.5 with 3 of 4 characters
      // used. The throw lands in the catch below.
      if (used != first.size()) throw std::invalid_argument(first);
    } catch (const std::exception&) {
      throw fail("a time in seconds comes first, not '" + first + "'");
    }
    // stod also reads "nan" and "inf", and NaN would pass both range comparisons.
    if (!std::isfinite(step.at) || step.at < 0 || step.at > 3600)
      throw fail("the time must lie in 0 to 3600 s");
    std::string verb;
    if (!(words >> verb)) throw fail("an action (tap, back, screenshot, type, leave, return) follows the time");
    if (verb == "tap") {
      double x, y;
      if (!(words >> x >> y) || !std::isfinite(x) || !std::isfinite(y) || x < 0 || y < 0 || x > 100000 ||
          y > 100000)
        throw fail("tap takes two screen positions in pixels");
      step.kind = AppScriptStep::Kind::Tap;
      step.x = static_cast<float>(x);
      step.y = static_cast<float>(y);
    } else if (verb == "back") {
      step.kind = AppScriptStep::Kind::Back;
    } else if (verb == "leave") {
      step.kind = AppScriptStep::Kind::Leave;
    } else if (verb == "return") {
      step.kind = AppScriptStep::Kind::Return;
    } else if (verb == "screenshot") {
      step.kind = AppScriptStep::Kind::Screenshot;
      if (!(words >> step.name)) throw fail("screenshot takes a name");
      // A plain file name: letters, digits, '-', '_' and '.', not starting with '.'.
      bool plain = step.name.size() <= 64 && step.name[0] != '.' &&
                   std::all_of(step.name.begin(), step.name.end(), [](char c) {
                     return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
                   });
      // The name becomes a file in the screenshot folder; "../a" fails for its first '.' and "a/b"
      // for the slash.
      if (!plain) throw fail("a screenshot name is a plain file name");
    } else if (verb == "type") {
      step.kind = AppScriptStep::Kind::Type;
      std::string rest;
      std::getline(words, rest);
      const auto first = rest.find_first_not_of(' ');
      if (first == std::string::npos) throw fail("type takes the text to type");
      // Spaces inside the text are kept; those around it and the CR of a Windows line end are
      // dropped.
      step.name = rest.substr(first);
      while (!step.name.empty() && (step.name.back() == ' ' || step.name.back() == '\r')) step.name.pop_back();
    } else {
      throw fail("unknown action '" + verb + "'");
    }
    std::string extra;
    // Catches leftovers such as the 3 in "tap 1 2 3". After "type" nothing is left to read.
    if (words >> extra) throw fail("unexpected '" + extra + "'");
    steps.push_back(step);
  }
  // Lines may stand in any order; the stable sort keeps steps of equal time as written.
  std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  return steps;
}

std::vector<AppScriptStep> LoadAppScript(const std::string& path) {
  return ParseAppScript(ReadFileText(path));
}

// Written by hand, so a new action in the parser needs its line here as well.
std::string AppScriptHelp() {
  return "Script format (--script): one step a line, '#' starts a comment:\n"
         "  SECONDS tap X Y          a touch (down, then up a frame later) at screen pixels,\n"
         "                           X from the left, Y from the bottom\n"
         "  SECONDS back             the back key, released\n"
         "  SECONDS screenshot NAME  a picture NAME.png into the --screenshot folder\n"
         "  SECONDS type TEXT        TEXT (the rest of the line) typed into the focused field\n"
         "  SECONDS leave            the app goes to the background (home button, a settings page)\n"
         "  SECONDS return           the app comes back to the foreground\n"
         "SECONDS counts virtual time from the start of the app, e.g.\n"
         "  2.5 tap 540 960\n"
         "  4   back\n"
         "  5   screenshot after-back\n"
         "  8   leave\n"
         "  13  return\n";
}

}  // namespace ondavi_tool
