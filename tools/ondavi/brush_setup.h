#pragma once
// The virtual brush of the roads: brushing scripts from the command line or the default
// session, and offline sessions in the brush's memory.

#include <memory>
#include <string>

#include "sim/brush/api_responder.h"
#include "sim/brush/brushing_script.h"
#include "sim/brush/offline_memory.h"

namespace ondavi_tool {

// The default session of `seconds`: the four sides in turn at good speed and pressure, with
// a few seconds of pressing too hard at the end of the first side.
sim::BrushingScript DefaultSession(double seconds);

// A script file: one segment a line, "SIDE SPEED SECONDS [PRESSURE] [motor-off]", e.g.
// "Up Good 30", "Left Fast 5 High", "None None 3 None motor-off"; '#' starts a comment.
// ToolError (with the line number) on anything else.
sim::BrushingScript LoadScript(const std::string& path);

// Offline sessions the brush recorded before the phone came (see sim/brush/offline_memory.h).
using sim::StoreOfflineSessions;

}  // namespace ondavi_tool
