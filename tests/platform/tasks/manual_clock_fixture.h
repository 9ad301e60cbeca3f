#pragma once
// Installs a ManualClock as the platform clock for one test and restores the system clock.

#include <gtest/gtest.h>

#include <memory>

#include "platform/tasks/clock.h"
#include "platform/tasks/task_distributor.h"
#include "support/test_support.h"

namespace platform {

class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    Clock::SetDefault(clock_);
  }
  void TearDown() override {
    TaskDistributor::Shutdown();  // every task of these tests honours its stop token
    Clock::SetDefault(nullptr);
  }
  // Real-time bounded wait until at least n threads block on the manual clock.
  bool WaitersAtLeast(int n) const {
    return testing_support::Eventually([&] { return clock_->Waiters() >= n; });
  }
  bool WaitersExactly(int n) const {
    return testing_support::Eventually([&] { return clock_->Waiters() == n; });
  }
  // Real-time bounded wait until the earliest waiter's deadline is `t`.
  bool NextDeadlineIs(Clock::TimePoint t) const {
    return testing_support::Eventually([&] {
      Clock::TimePoint next;
      return clock_->NextDeadline(&next) && next == t;
    });
  }

  std::shared_ptr<ManualClock> clock_;
};

}  // namespace platform
