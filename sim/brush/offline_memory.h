#pragma once
// Sessions a virtual brush recorded on its own, before the phone came, put into its memory
// the way the brush's firmware stores them.

#include "sim/brush/api_responder.h"

namespace sim {

// `count` sessions of about two minutes, twelve hours apart, the last one `hoursAgo` before
// now (the default clock), in the brush's offline mode; the brush's clock is set to now.
// Returns how many were stored (0 for a brush without a memory).
int StoreOfflineSessions(ApiResponder& api, int count, double hoursAgo);

}  // namespace sim
