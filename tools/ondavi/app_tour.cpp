/*
 * Plays the legs strictly in order, driven by the caller's clock. A negative startedAt_ means the
 * current leg still waits for its screen, otherwise its actions are running, so times must not be
 * negative. GiveUp closes the list after the last Step.
 */
#include "tools/ondavi/app_tour.h"

#include <cstdio>

namespace ondavi_tool {

void AppTour::Step(double now, const std::function<void(const std::string&)>& say) {
  // Several steps may follow each other in one frame (a step with nothing to play, a skip).
  while (next_ < legs_.size()) {
    Leg& leg = legs_[next_];
    if (startedAt_ < 0) {
      if (waitingSince_ < 0) waitingSince_ = now;
      const Readiness r = leg.ready ? leg.ready() : Go;
      // Exactly at the time-out the leg still waits; a timeout of 0 allows only the frame it began
      // waiting in.
      if (r == Wait && now - waitingSince_ <= leg.timeout) return;
      if (r != Go) {
        const std::string note = r == Skip ? "not in this run" : "its screen did not come";
        results_.push_back({leg.name, false, note, now});
        if (say) say("tour: " + leg.name + " skipped (" + note + ")");
        ++next_;
        waitingSince_ = now;
        continue;
      }
      startedAt_ = now;
      action_ = 0;
      results_.push_back({leg.name, true, "", now});
      if (say) say("tour: " + leg.name);
    }
    // Stops at the first action not yet due, so actions must be listed by ascending time.
    for (; action_ < leg.actions.size() && leg.actions[action_].at + startedAt_ <= now; ++action_)
      if (leg.actions[action_].act) leg.actions[action_].act();
    if (action_ < leg.actions.size()) return;
    ++next_;
    startedAt_ = -1;
    waitingSince_ = now;
  }
}

void AppTour::GiveUp(double now, const std::string& why) {
  if (startedAt_ >= 0 && next_ < legs_.size()) ++next_;  // begun: already in the results
  for (; next_ < legs_.size(); ++next_) results_.push_back({legs_[next_].name, false, why, now});
}

}  // namespace ondavi_tool
