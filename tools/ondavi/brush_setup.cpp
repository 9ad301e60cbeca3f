/*
 * Builds the brushing script for the virtual brush, either from a total length or from a text
 * file. Both ways append segments in playing order, and the file loader checks each line
 * completely before its segment is added.
 */
#include "tools/ondavi/brush_setup.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>

#include "tools/ondavi/tool_common.h"

namespace ondavi_tool {

namespace {

// The unsigned char parameter matters, because std::tolower is undefined for negative char values.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Compares without regard to case and leaves *out untouched when nothing matches, so the caller's
// default survives.
template <class E>
bool ParseEnum(const std::string& text, std::initializer_list<E> values, E* out) {
  for (E v : values) {
    if (Lower(Ondavi::EnumName(v)) == Lower(text)) {
      *out = v;
      return true;
    }
  }
  return false;
}

}  // namespace

sim::BrushingScript DefaultSession(double seconds) {
  using Ondavi::BrushingDirection;
  const double side = seconds / 4.0;
  // For 120 seconds a side is 30 and the hard part min(5, 7.5) = 5, so Up gets 25 good and 5 hard
  // seconds. For 8 seconds it is min(5, 0.5) = 0.5. Splitting Up this way keeps the total
  // unchanged.
  const double hard = std::min(5.0, side / 4.0);
  sim::BrushingScript script;
  auto add = [&](BrushingDirection d, double s, Ondavi::BrushingPressure p) {
    sim::BrushingSegment seg;
    seg.side = d;
    seg.speed = Ondavi::BrushingSpeed::Good;
    seg.pressure = p;
    seg.duration = platform::Seconds(s);
    script.Add(seg);
  };
  add(BrushingDirection::Up, side - hard, Ondavi::BrushingPressure::Good);
  add(BrushingDirection::Up, hard, Ondavi::BrushingPressure::High);
  add(BrushingDirection::Down, side, Ondavi::BrushingPressure::Good);
  add(BrushingDirection::Left, side, Ondavi::BrushingPressure::Good);
  add(BrushingDirection::Right, side, Ondavi::BrushingPressure::Good);
  return script;
}

sim::BrushingScript LoadScript(const std::string& path) {
  using namespace Ondavi;
  std::istringstream in(ReadFileText(path));
  sim::BrushingScript script;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counts blank and comment lines too, so the number in an error matches the file.
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    auto bad = [&](const std::string& why) {
      return ToolError("'" + path + "' line " + std::to_string(number) + ": " + why);
    };
    if (w.size() < 3 || w.size() > 5) throw bad("expected SIDE SPEED SECONDS [PRESSURE] [motor-off]");
    sim::BrushingSegment seg;
    if (!ParseEnum(w[0], {BrushingDirection::None, BrushingDirection::Up, BrushingDirection::Down,
                          BrushingDirection::Left, BrushingDirection::Right},
                   &seg.side))
      throw bad("side '" + w[0] + "' is none of None, Up, Down, Left, Right");
    if (!ParseEnum(w[1], {BrushingSpeed::None, BrushingSpeed::Slow, BrushingSpeed::Good, BrushingSpeed::Fast},
                   &seg.speed))
      throw bad("speed '" + w[1] + "' is none of None, Slow, Good, Fast");
    double seconds = 0;
    try {
      std::size_t used = 0;
      seconds = std::stod(w[2], &used);
      // std::stod stops at the first character it can't use: "30s" gives 30 with 2 of 3 characters
      // read. The throw lands in the catch below, like stod's own errors.
      if (used != w[2].size()) throw std::invalid_argument("trailing");
    } catch (const std::exception&) {
      throw bad("'" + w[2] + "' is no number of seconds");
    }
    // Written as a negation so that "nan", which stod accepts, is refused as well.
    if (!(seconds > 0 && seconds <= 3600)) throw bad("seconds must be above 0 and at most 3600");
    seg.duration = platform::Seconds(seconds);
    // The optional words may come in either order, and of two pressures the later one counts.
    for (std::size_t i = 3; i < w.size(); ++i) {
      if (Lower(w[i]) == "motor-off") {
        seg.motor_on = false;
      } else if (!ParseEnum(w[i], {BrushingPressure::None, BrushingPressure::Low, BrushingPressure::Good,
                                   BrushingPressure::High},
                            &seg.pressure)) {
        throw bad("'" + w[i] + "' is neither a pressure (None, Low, Good, High) nor motor-off");
      }
    }
    script.Add(seg);
  }
  // A file of only comments and blank lines ends here instead of giving an empty script.
  if (script.segments.empty()) throw ToolError("'" + path + "' holds no segment");
  return script;
}


}  // namespace ondavi_tool
