#include "platform/tasks/wait_handle.h"

#include <condition_variable>
#include <mutex>

namespace platform {

struct WaitHandle::State {
  State(Mode m, bool s) : mode(m), set(s) {}
  const Mode mode;
  std::mutex m;
  std::condition_variable_any cv;
  bool set;
};

WaitHandle::WaitHandle(Mode mode, bool initially_set)
    : state_(std::make_shared<State>(mode, initially_set)) {}

void WaitHandle::Set() const {
  {
    std::lock_guard g(state_->m);
    state_->set = true;
  }
  // Every waiter re-checks; with auto-reset exactly one of them takes the signal. Waking only
  // one could lose the signal to a waiter that is just timing out.
  state_->cv.notify_all();
}

void WaitHandle::Reset() const {
  std::lock_guard g(state_->m);
  state_->set = false;
}

bool WaitHandle::IsSet() const {
  std::lock_guard g(state_->m);
  return state_->set;
}

WaitStatus WaitHandle::Wait(Clock::Duration timeout, std::stop_token stop) const {
  auto state = state_;  // the handle may be reassigned while we wait
  auto clock = Clock::DefaultShared();
  std::unique_lock lock(state->m);
  WaitStatus status = clock->WaitFor(lock, state->cv, timeout, std::move(stop), [&] { return state->set; });
  if (status == WaitStatus::Signalled && state->mode == Mode::AutoReset) state->set = false;
  return status;
}

}  // namespace platform
