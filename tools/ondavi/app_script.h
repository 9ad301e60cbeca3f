#pragma once
// The timed input script of `ondavi app`.

#include <string>
#include <vector>

namespace ondavi_tool {

struct AppScriptStep {
  enum class Kind { Tap, Back, Screenshot, Type, Leave, Return };
  double at = 0;  // virtual seconds since the start
  Kind kind = Kind::Tap;
  float x = 0, y = 0;  // tap: screen pixels, (0, 0) the bottom-left corner
  std::string name;    // screenshot: file name without ".png"; type: the text
};

// One step a line: "SECONDS tap X Y", "SECONDS back", "SECONDS screenshot NAME",
// "SECONDS type TEXT" (the rest of the line, typed into the focused field), "SECONDS leave"
// (the app goes to the background: focus loss, then pause) or "SECONDS return" (resume, then
// focus gain); '#' starts a comment. Steps are sorted by time (equal times keep their order). ToolError, with the
// line number, on anything else.
std::vector<AppScriptStep> ParseAppScript(const std::string& text);
std::vector<AppScriptStep> LoadAppScript(const std::string& path);
// The format, for --help.
std::string AppScriptHelp();

}  // namespace ondavi_tool
