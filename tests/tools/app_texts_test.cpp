// `ondavi app` in every edition: the tour's screens show texts, not text keys. The summary
// lists every key a screen asked the shared or the edition's text table for that the table
// has no row for; the tours run side by side, one program each.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_support.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

TEST(AppTextsTest, TheToursOfAllEditionsShowNoTextKey) {
  const char* editions[] = {"VELLORA", "LANTERN", "HARBOR", "MOSAIC", "CAROUSEL", "ONDAVIAPP", "GROWNUPAPP"};
  std::vector<testing_support::TempDir> data(std::size(editions));
  std::vector<std::future<RunResult>> runs;
  for (std::size_t i = 0; i < std::size(editions); ++i) {
    // A summer day, so that the game editions' tour plays its whole road (game, score page,
    // after-game question, statistics, rewards, settings).
    std::vector<std::string> args = {"app",         "--headless", "--edition", editions[i], "--date",
                                     "2026-06-15", "--data-dir", data[i].str(), "--json"};
    runs.push_back(std::async(std::launch::async, [args] { return tooltest::Run(args); }));
  }
  for (std::size_t i = 0; i < std::size(editions); ++i) {
    SCOPED_TRACE(editions[i]);
    const RunResult r = runs[i].get();
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out << r.err;
    EXPECT_EQ(j["ok"], true) << r.err;
    ASSERT_TRUE(j["missingTexts"].is_object()) << r.out;
    EXPECT_EQ(j["missingTexts"]["shared"], nlohmann::json::array());
    EXPECT_EQ(j["missingTexts"]["edition"], nlohmann::json::array());
  }
}

}  // namespace
}  // namespace tooltest
