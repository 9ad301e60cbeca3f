/*
 * Checks the exact text the logger produces: callsite names, context JSON, filled-in messages,
 * file and console lines, timestamps and nested exception text. Tests that really log create a
 * LogRecorder first and read its events afterwards. The layout tests skip the logger, fill a
 * LogEvent by hand and pass it to the renderers.
 */
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>

#include "core_test_env.h"
#include "device/core/ov_types.h"

using namespace Ondavi;

namespace {

TEST(LogCallsite, FunctionNamesBecomeClassDotMethod) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"void Ondavi::OVLocalStore::Close()", "OVLocalStore.Close"},
      {"static std::shared_ptr<Ondavi::OVLocalStore> Ondavi::OVLocalStore::Open(const string&, const "
       "string&, bool, "
       "bool)",
       "OVLocalStore.Open"},
      {"Ondavi::OVCore::RunOnMainThread(std::function<void()>)::<lambda()>", "OVCore.RunOnMainThread"},
      {"virtual void Ondavi::OVCore::Update()", "OVCore.Update"},
      {"void Ondavi::Box<T>::Put(T) [with T = int]", "Box.Put"},
      {"void {anonymous}::Helper()", "Helper"},
      {"Ondavi::sim::Brush::Tick(double)", "sim.Brush.Tick"},
      {"int main()", "main"},
  };
  // The return type, parameters, template arguments, lambda suffix and leading Ondavi namespace
  // are dropped, while inner namespaces stay: Ondavi::sim::Brush::Tick(double) gives
  // sim.Brush.Tick. The Open case names its class inside the return type too, so cutting at the
  // first match would give a wrong name.
  for (const auto& c : cases) EXPECT_EQ(logdetail::CleanCallsite(c.in), c.out) << c.in;
}

struct Probe {
  static void Run() {
    // Logging from inside a lambda checks that the callsite names the enclosing method, not the
    // lambda.
    auto inner = [] { Logger("Ondavi.Probe").Info("Probe."); };
    inner();
  }
};

TEST(LogCallsite, TakenFromTheCallingMethod) {
  coretest::LogRecorder rec;
  Probe::Run();
  auto events = rec.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].callsite, "Probe.Run");
  EXPECT_EQ(events[0].callsite.find("Ondavi."), std::string::npos);
}

TEST(LogContextJson, ValueForms) {
  int count = -3;
  std::uint16_t port = 65535;
  long long big = 1LL << 40;
  // Must print as 0.1; widened to double first, it would show the digits of the float's rounding
  // error.
  float ratio = 0.1f;
  double exact = 2.5;
  bool ok = true;
  std::optional<int> none;
  std::string text = "say \"hi\"\n";
  AppState state = AppState::Focused;
  // The variable names become the JSON keys, in argument order, so renaming a local here changes
  // the expected text.
  auto ctx = OV_CTX(count, port, big, ratio, exact, ok, none, text);
  EXPECT_EQ(ctx.JSON(),
            "{\"count\":-3,\"port\":65535,\"big\":1099511627776,\"ratio\":0.1,\"exact\":2.5,\"ok\":true,"
            "\"none\":null,\"text\":\"say \\\"hi\\\"\\n\"}");
  std::vector<int> list{1, 2};
  EXPECT_EQ(OV_CTX(state, list).JSON(), "{\"state\":\"Focused\",\"list\":[1,2]}");
  EXPECT_EQ(LogContext().JSON(), "{}");
  // Text that is not UTF-8 is repaired, not thrown.
  EXPECT_NO_THROW(LogContext().Add("bad", std::string("\xff\xfe")).JSON());
}

TEST(LogContextJson, RepeatedKeyKeepsTheFirstValueAndLogsAnError) {
  coretest::LogRecorder rec;
  LogContext ctx;
  // The repeated key does not throw to the caller: the chain goes on, the first value stays, and
  // the failure surfaces only as a logged error with exception text.
  ctx.Add("a", 1).Add("a", 2);
  EXPECT_EQ(ctx.JSON(), "{\"a\":1}");
  auto events = rec.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "Wrong usage of context adding.");
  EXPECT_EQ(events[0].level, LogLevel::Error);
  EXPECT_FALSE(events[0].exception.empty());
}

TEST(LogMessages, ArgumentsInTheInvariantForm) {
  coretest::LogRecorder rec;
  Logger log("Ondavi.T");
  log.Info("{0} {1} {2} {3} {4}", 0.1f, 3, true, AppState::Paused, "x");
  // Placeholders are filled by index, not by position, and one without an argument stays as
  // written: {1}{0}{9} with a and b gives ba{9}.
  log.Info("{1}{0}{9}", "a", "b");
  auto ev = rec.Events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].message, "0.1 3 True Paused x");
  EXPECT_EQ(ev[1].message, "ba{9}");
  EXPECT_EQ(logdetail::FloatText(1.0f), "1");
  EXPECT_EQ(
      OVLogCollector::GenerateEventInfo(LogLevel::Warn, "Ondavi.X", "{}", "{0}-{1}", {"p", "q"}).message,
      "p-q");
}

TEST(LogLayouts, FileLineHasTheMembersInOrderAndLeavesEmptyOnesOut) {
  LogEvent ev{};
  ev.level = LogLevel::Warn;
  ev.callsite = "OVCore.Initialise";
  ev.message = "You should initialise OVCore only once.";
  ev.timestamp = "2026-01-01T00:00:00.0000000+00:00";
  ev.callStack = "A.B => C.D";
  std::string line = OVLogCollector::RenderFileLine(ev);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // The ordered variant keeps members as they stand in the line; plain nlohmann::json sorts its
  // keys and would hide a wrong order.
  auto j = nlohmann::ordered_json::parse(line);
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Timestamp", "Level", "Callsite", "Message", "CallStack"}));
  EXPECT_EQ(j["Level"], "Warn");

  ev.context = LogContext().Add("text", "a\"b\nc").JSON();
  ev.exception = "std.runtime_error: boom";
  j = nlohmann::ordered_json::parse(OVLogCollector::RenderFileLine(ev));
  // Context is stored as a string that itself holds JSON, so it takes a second parse to reach the
  // original text.
  EXPECT_EQ(nlohmann::json::parse(j["Context"].get<std::string>())["text"], "a\"b\nc");
  EXPECT_EQ(j["Exception"], "std.runtime_error: boom");
}

TEST(LogLayouts, ConsoleLinePadsAndCuts) {
  LogEvent ev{};
  ev.level = LogLevel::Info;
  ev.callsite = "OVCore.Initialise";
  ev.message = std::string(40, 'm');
  ev.context = "{\"a\":1}";
  ev.callStack = "X.Y";
  std::string dev = OVLogCollector::RenderConsoleLine(ev, false);
  // The callsite is padded to 45 characters (17 used, 28 spaces added) and the 40-character
  // message is cut to 35.
  EXPECT_EQ(dev, "OVCore | [INFO ] | OVCore.Initialise" + std::string(45 - 17, ' ') + " | " +
                     std::string(35, 'm') + " | {\"a\":1} | X.Y");
  // With true, the callsite, context and call stack are left out.
  EXPECT_EQ(OVLogCollector::RenderConsoleLine(ev, true), "OVCore | [INFO ] | " + std::string(35, 'm'));
  ev.level = LogLevel::Error;
  ev.message = "short.";
  ev.exception = "E: x";
  EXPECT_TRUE(OVLogCollector::RenderConsoleLine(ev, false).ends_with(" | E: x"));
  EXPECT_TRUE(OVLogCollector::RenderConsoleLine(ev, false).starts_with("OVCore | [ERROR] | "));
}

TEST(LogLayouts, TimestampHasSevenFractionDigitsAndOffset) {
  static const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{7}[+-]\d{2}:\d{2})");
  EXPECT_TRUE(std::regex_match(logdetail::TimestampNow(), form)) << logdetail::TimestampNow();
}

TEST(ExceptionText, NestedFailuresUpToEight) {
  std::exception_ptr inner;
  try {
    throw std::runtime_error("root");
  } catch (...) {
    inner = std::current_exception();
  }
  // Wraps root in level0 up to level9, the outermost. Counting inward from level9, level8 is the
  // first inner failure and level1 the eighth, the last one printed. The names stop at level9, so
  // a search for level1 cannot match a longer name.
  for (int i = 0; i < 10; ++i) {
    try {
      throw IOException("level" + std::to_string(i), inner);
    } catch (...) {
      inner = std::current_exception();
    }
  }
  try {
    std::rethrow_exception(inner);
  } catch (const std::exception& e) {
    std::string text = ExceptionFullText(e);
    EXPECT_TRUE(text.starts_with("Ondavi.IOException: level9 ---> Ondavi.IOException: level8")) << text;
    EXPECT_NE(text.find("level1"), std::string::npos);
    EXPECT_EQ(text.find("level0"), std::string::npos);  // ninth inner failure left out
  }
}

}  // namespace
