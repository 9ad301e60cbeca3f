#pragma once
// Structured logging of the device layer.
//
// Every class logs through a static named logger ("Ondavi.<Class>"):
//
//   static const Ondavi::Logger logger{"Ondavi.OVScanner"};
//   logger.Debug("Scan started.");
//   logger.Debug(OV_CTX(address, rssi), "Device {0} discovered.", name);
//   logger.Warn(error, OV_CTX(path), "Could not save file.");   // error: std::exception
//
// OV_CTX(a, b.c, d) builds a LogContext whose keys are the captured names ("a", "c", "d":
// the last member of each access chain) and whose values are their current values.
// LogContext().Add("key", value) adds a value under an explicit key.
// Messages use numbered placeholders ("{0}", "{1}") filled in the invariant culture.

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#if __has_include(<source_location>)
#include <source_location>
#endif
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/tasks/clock.h"

namespace Ondavi {

enum class LogLevel : int { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Fatal = 5, Off = 6 };
std::string_view LogLevelName(LogLevel level);  // "Trace", "Debug", ...

namespace logdetail {
template <class T>
concept HasToStringMember = requires(const T& t) {
  { t.ToString() } -> std::convertible_to<std::string>;
};
template <class T>
concept HasEnumName = std::is_enum_v<T> && requires(T t) {
  { EnumName(t) } -> std::convertible_to<std::string>;
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// Converts a value to its log-context JSON form: numbers, booleans, null and strings as
// themselves, lists as arrays, enumerations by name, other objects by their ToString().
// A float as the double that prints as the float's shortest form (0.1f -> 0.1).
double FloatAsShortestDouble(float f);
// The shortest text that reads back as the same float ("0.1", "1", "1e-05").
std::string FloatText(float f);
std::string DoubleText(double d);

template <class T>
nlohmann::ordered_json ToJsonValue(const T& v) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    return v;
  } else if constexpr (std::is_same_v<D, float>) {
    return FloatAsShortestDouble(v);
  } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
    return nullptr;
  } else if constexpr (std::is_arithmetic_v<D>) {
    return v;
  } else if constexpr (std::is_convertible_v<const D&, std::string_view>) {
    return std::string(std::string_view(v));
  } else if constexpr (HasEnumName<D>) {
    return std::string(EnumName(v));
  } else if constexpr (std::is_enum_v<D>) {
    return std::to_string(static_cast<long long>(v));
  } else if constexpr (IsOptional<D>::value) {
    if (!v) return nullptr;
    return ToJsonValue(*v);
  } else if constexpr (IsVector<D>::value) {
    auto arr = nlohmann::ordered_json::array();
    for (const auto& e : v) arr.push_back(ToJsonValue(e));
    return arr;
  } else if constexpr (HasToStringMember<D>) {
    return std::string(v.ToString());
  } else {
    static_assert(sizeof(D) == 0, "no log-context form for this type");
  }
}

template <class T>
std::string ToArgText(const T& v) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    return v ? "True" : "False";
  } else if constexpr (std::is_convertible_v<const D&, std::string_view>) {
    return std::string(std::string_view(v));
  } else if constexpr (std::is_same_v<D, float>) {
    return FloatText(v);
  } else if constexpr (std::is_floating_point_v<D>) {
    return DoubleText(static_cast<double>(v));
  } else if constexpr (std::is_arithmetic_v<D>) {
    return ToJsonValue(v).dump();
  } else {
    auto j = ToJsonValue(v);
    return j.is_string() ? j.template get<std::string>() : j.dump();
  }
}

// Fills "{0}", "{1}", ... with the argument texts; other braces stay as they are.
std::string FillArgs(std::string_view text, const std::string* argv, std::size_t argc);

// Splits the stringised argument list of OV_CTX into keys.
std::vector<std::string> SplitNames(std::string_view names);
}  // namespace logdetail

class LogContext {
 public:
  LogContext() = default;

  // Adds one named value in insertion order. A repeated key is refused with the Error event
  // "Wrong usage of context adding." and the first value stays.
  template <class T>
  LogContext& Add(std::string_view name, const T& value) {
    AddJson(name, logdetail::ToJsonValue(value));
    return *this;
  }
  LogContext& AddJson(std::string_view name, nlohmann::ordered_json value);

  // Compact JSON text of the context (text that is not UTF-8 is repaired, never thrown).
  std::string JSON() const;
  const nlohmann::ordered_json& Object() const { return object_; }
  bool Empty() const { return object_.empty(); }

  template <class... T>
  static LogContext FromNames(std::string_view names, const T&... values) {
    static_assert(sizeof...(T) >= 1 && sizeof...(T) <= 8, "a log context takes 1 to 8 members");
    LogContext ctx;
    auto keys = logdetail::SplitNames(names);
    std::size_t i = 0;
    ((ctx.Add(i < keys.size() ? std::string_view(keys[i]) : std::string_view("?"), values), ++i), ...);
    return ctx;
  }

 private:
  nlohmann::ordered_json object_ = nlohmann::ordered_json::object();
};

#define OV_CTX(...) ::Ondavi::LogContext::FromNames(#__VA_ARGS__, __VA_ARGS__)

// Where a log call was made. std::source_location where the library has it; clang 14
// with libstdc++ 12 lacks it, so the same builtins are used directly there.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION(),
                                          unsigned line = __builtin_LINE()) noexcept {
    SourceLocation l;
    l.file_ = file;
    l.function_ = function;
    l.line_ = line;
    return l;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return 0; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  unsigned line_ = 0;
};
#endif

// A message text together with the place it was logged from.
struct LogMessage {
  std::string_view text;
  SourceLocation where;
  template <class S>
    requires std::is_convertible_v<const S&, std::string_view>
  LogMessage(const S& t, SourceLocation w = SourceLocation::current()) : text(t), where(w) {}
};

// Trivially destructible, so that a logger (most are function-local statics, built after the
// task distributor's exit hook) still works for a task that logs while the process ends.
class Logger {
 public:
  explicit Logger(std::string name);
  const std::string& Name() const { return *name_; }

  // The single entry point; the helpers below format the message and call it.
  void Write(LogLevel level, const SourceLocation& where, const LogContext* context, std::string message,
             const std::exception* failure) const;

#define OV_LOGGER_LEVEL(Fn, Level)                                                                  \
  template <class... A>                                                                            \
  void Fn(LogMessage m, const A&... args) const {                                                  \
    Write(Level, m.where, nullptr, Fill(m.text, {logdetail::ToArgText(args)...}), nullptr);        \
  }                                                                                                \
  template <class... A>                                                                            \
  void Fn(const LogContext& ctx, LogMessage m, const A&... args) const {                           \
    Write(Level, m.where, &ctx, Fill(m.text, {logdetail::ToArgText(args)...}), nullptr);           \
  }                                                                                                \
  template <class... A>                                                                            \
  void Fn(const std::exception& failure, const LogContext& ctx, LogMessage m, const A&... args) const { \
    Write(Level, m.where, &ctx, Fill(m.text, {logdetail::ToArgText(args)...}), &failure);          \
  }                                                                                                \
  template <class... A>                                                                            \
  void Fn(const std::exception& failure, LogMessage m, const A&... args) const {                   \
    Write(Level, m.where, nullptr, Fill(m.text, {logdetail::ToArgText(args)...}), &failure);       \
  }
  OV_LOGGER_LEVEL(Trace, LogLevel::Trace)
  OV_LOGGER_LEVEL(Debug, LogLevel::Debug)
  OV_LOGGER_LEVEL(Info, LogLevel::Info)
  OV_LOGGER_LEVEL(Warn, LogLevel::Warn)
  OV_LOGGER_LEVEL(Error, LogLevel::Error)
#undef OV_LOGGER_LEVEL

  // Fills "{0}", "{1}", ... with the argument texts; other braces stay as they are.
  static std::string Fill(std::string_view text, std::initializer_list<std::string> args);

 private:
  const std::string* name_;  // interned for the life of the process
};

// Sink for tests and the log collector: every event written by any Logger.
struct LogEvent {
  LogLevel level;
  std::string logger;
  std::string callsite;   // "Class.Method", namespaces kept but "Ondavi." removed
  std::string message;
  std::string context;    // JSON text, "" without context
  std::string exception;  // failure text with its inner failures, "" without failure
  std::string timestamp;  // local time, ISO 8601 with seven fractional digits and offset
  std::string callStack;  // innermost frames of the log call, one line ("" when not taken)
};

namespace logdetail {
// "Ondavi::OVCore::Initialise(...)::<lambda()>" -> "OVCore.Initialise".
std::string CleanCallsite(std::string_view function_name);
// A UTC instant as local time in the round-trip form with 100 ns ticks and the offset,
// "2026-01-01T01:00:00.0000000+01:00".
std::string RoundTripLocalText(platform::Clock::UtcTimePoint utc);
// Local time of now on the platform clock in that form.
std::string TimestampNow();
}  // namespace logdetail

// Observers see every event (including Trace); used by tests to check log texts.
// Returns an id for RemoveLogObserver.
int AddLogObserver(std::function<void(const LogEvent&)> observer);
void RemoveLogObserver(int id);

}  // namespace Ondavi
