// The distributor at process exit: running tasks are stopped before static objects go away,
// and nothing new starts afterwards.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cstdlib>

#include "platform/tasks/task_distributor.h"

namespace platform {
namespace {

TEST(TaskDistributorExitTest, ExitStopsRunningTasksAndRefusesNewOnes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Registered before the distributor's own exit hook, so it runs after that one.
        std::atexit([] {
          auto late = TaskDistributor::Dispatch("Late", 0, [](std::stop_token) { std::_Exit(3); });
          if (!late.HasEnded()) std::_Exit(4);
        });
        TaskDistributor::Dispatch("Sleeper", 0, [](std::stop_token) {
          if (TaskDistributor::Sleep(std::chrono::hours(24)) != WaitStatus::Aborted) std::_Exit(5);
          spdlog::info("Sleeper stopped.");  // the logger is still alive
        });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
