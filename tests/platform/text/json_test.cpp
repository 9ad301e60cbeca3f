/*
 * Checks that parsing reports bad JSON as nullopt instead of throwing, and that dumping replaces
 * invalid UTF-8 instead of failing.
 */
#include "platform/text/json.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(JsonTest, ParseNeverThrows) {
  // Includes cut-off input, a second value after a complete one and a byte that is invalid in
  // UTF-8.
  for (const char* bad : {"", "{", "{\"a\":}", "[1,2", "nul", "{} {}", "\"\xFF\""}) {
    EXPECT_EQ(ParseJson(bad), std::nullopt) << bad;
  }
  auto ok = ParseJson<nlohmann::ordered_json>(R"({"z":1,"a":[true,null]})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(DumpJson(*ok), R"({"z":1,"a":[true,null]})");  // insertion order kept
}

TEST(JsonTest, DumpRepairsBadUtf8) {
  nlohmann::json j = {{"name", std::string("Brush\xFF")}, {"v", JsonFloat(0.1f)}};
  EXPECT_THROW(j.dump(), nlohmann::json::type_error);  // what DumpJson avoids
  EXPECT_EQ(DumpJson(j), "{\"name\":\"Brush\xEF\xBF\xBD\",\"v\":0.1}");
}

}  // namespace
}  // namespace platform::text
