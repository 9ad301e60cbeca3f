#pragma once
// Auto-reset and manual-reset events on the platform clock. A Set() before the Wait() is
// not lost. Handles share their state, so a late Set() after the waiter is gone is safe.

#include <memory>
#include <stop_token>

#include "platform/tasks/clock.h"

namespace platform {

class WaitHandle {
 public:
  enum class Mode { AutoReset, ManualReset };
  explicit WaitHandle(Mode mode = Mode::AutoReset, bool initially_set = false);

  void Set() const;
  void Reset() const;
  bool IsSet() const;
  // Signalled (and, for auto-reset, consumes the signal), TimedOut or Aborted.
  WaitStatus Wait(Clock::Duration timeout, std::stop_token stop = {}) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
