#pragma once
// Between the loggers and the log collector's targets.

#include "device/core/ov_log.h"

namespace Ondavi::coredetail {

// True when a configured target takes events of this level (the logger then also takes
// the call stack, which only targets render).
bool LogRouteWanted(LogLevel level);
// Hands the event to the console and file targets that take it.
void RouteLogEvent(const LogEvent& event);
// The innermost frames of the calling thread's stack, logger frames skipped, outermost
// first, joined by " => ".
std::string CaptureCallStack(int frames = 10);

}  // namespace Ondavi::coredetail
