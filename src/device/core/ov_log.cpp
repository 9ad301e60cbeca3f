/*
 * Turns each call on a Logger into one LogEvent and passes it on. Logger::Write is the meeting
 * point: it renders callsite, context, failure and time to text, then calls the observers and last
 * the route to console and file. The call stack is costly, so it is taken only when LogRouteWanted
 * says the event will be routed. The observer list and its id counter share one mutex, which is
 * not held while observers run.
 */
#include "device/core/ov_log.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "device/core/ov_exceptions.h"
#include "device/core/ov_log_route.h"
#include "platform/tasks/clock.h"
#include "platform/text/format.h"

namespace Ondavi {

namespace {
std::mutex g_observers_mutex;
std::map<int, std::function<void(const LogEvent&)>> g_observers;
int g_next_observer = 1;

const Logger& ContextLogger() {
  static const Logger logger{"Ondavi.LogContext"};
  return logger;
}

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Trace: return "Trace";
    case LogLevel::Debug: return "Debug";
    case LogLevel::Info: return "Info";
    case LogLevel::Warn: return "Warn";
    case LogLevel::Error: return "Error";
    case LogLevel::Fatal: return "Fatal";
    case LogLevel::Off: return "Off";
  }
  return "Off";
}

// A comma splits only outside brackets. In "device.Address, Size(a, b)" the first comma is at
// depth 0 and gives "Address"; the second is at depth 1, so the rest stays whole, and skipping its
// parentheses backwards gives "Size".
std::vector<std::string> logdetail::SplitNames(std::string_view names) {
  std::vector<std::string> out;
  int depth = 0;
  std::size_t start = 0;
  auto take = [&](std::size_t end) {
    std::string_view part = names.substr(start, end - start);
    // The key is the last identifier of an access chain such as "device.Address" or
    // "this->state"; a call such as "Name()" gives "Name".
    std::size_t stop = part.size();
    while (stop > 0 && !IsIdentChar(part[stop - 1])) {
      if (part[stop - 1] == ')') {
        int d = 0;
        while (stop > 0) {
          char c = part[--stop];
          if (c == ')') ++d;
          if (c == '(' && --d == 0) break;
        }
      } else {
        --stop;
      }
    }
    std::size_t begin = stop;
    while (begin > 0 && IsIdentChar(part[begin - 1])) --begin;
    out.emplace_back(part.substr(begin, stop - begin));
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    char c = names[i];
    if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
    if (c == ')' || c == ']' || c == '}' || c == '>') --depth;
    if (c == ',' && depth == 0) {
      take(i);
      start = i + 1;
    }
  }
  // The last name has no comma behind it. Empty input also ends here and gives one empty key.
  take(names.size());
  return out;
}

LogContext& LogContext::AddJson(std::string_view name, nlohmann::ordered_json value) {
  std::string key(name);
  if (object_.contains(key)) {
    // Built only to carry its text to the log, not thrown. The call passes no context, so
    // reporting a repeated key cannot come back into AddJson.
    std::invalid_argument failure("An item with the same key has already been added. Key: " + key);
    ContextLogger().Error(failure, "Wrong usage of context adding.");
    return *this;
  }
  object_[key] = std::move(value);
  return *this;
}

std::string LogContext::JSON() const {
  return object_.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

double logdetail::FloatAsShortestDouble(float f) { return platform::text::JsonFloat(f); }
std::string logdetail::FloatText(float f) { return platform::text::FormatFloat(f); }
std::string logdetail::DoubleText(double d) { return platform::text::FormatDouble(d); }

// Works by cutting in stages: "void Ondavi::Foo<int>::Run(int)" loses its parameters, then "void
// ", then "<int>", becomes "Ondavi.Foo.Run" and ends as "Foo.Run". A bare name without parentheses
// passes through unchanged.
std::string logdetail::CleanCallsite(std::string_view fn) {
  std::string text(fn);
  if (auto with = text.find(" [with "); with != std::string::npos) text.resize(with);
  // Must come before the scans below: the "(" in this text would be taken for the parameter list
  // and its blank for the end of the return type.
  for (std::size_t pos; (pos = text.find("(anonymous namespace)")) != std::string::npos;)
    text.replace(pos, 21, "{anonymous}");
  // The parameter list: the first "(" outside template arguments.
  int angle = 0;
  std::size_t params = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<') ++angle;
    if (c == '>' && angle > 0) --angle;
    if (c == '(' && angle == 0) {
      // In "operator()(int)" the first "(" belongs to the name, so the scan goes on to the second.
      if (i >= 8 && text.compare(i - 8, 8, "operator") == 0) continue;
      params = i;
      break;
    }
  }
  std::string name = text.substr(0, params);
  // Drop the return type: the name starts after the last blank outside template arguments.
  angle = 0;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<') ++angle;
    if (c == '>' && angle > 0) --angle;
    if (c == ' ' && angle == 0) begin = i + 1;
  }
  name = name.substr(begin);
  // Template arguments go.
  std::string plain;
  angle = 0;
  for (char c : name) {
    if (c == '<') {
      ++angle;
      continue;
    }
    if (c == '>' && angle > 0) {
      --angle;
      continue;
    }
    if (angle == 0) plain += c;
  }
  std::string out;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == ':' && i + 1 < plain.size() && plain[i + 1] == ':') {
      out += '.';
      ++i;
    } else {
      out += plain[i];
    }
  }
  for (std::string_view drop : {std::string_view("Ondavi."), std::string_view("{anonymous}.")}) {
    for (std::size_t pos; (pos = out.find(drop)) != std::string::npos;) out.erase(pos, drop.size());
  }
  return out;
}

std::string logdetail::RoundTripLocalText(platform::Clock::UtcTimePoint utc) {
  using namespace std::chrono;
  std::int64_t offset = platform::Clock::LocalOffsetSeconds(utc);
  auto local = utc + seconds(offset);
  // floor rather than a cast, which would round towards zero: an instant before 1970 still gets
  // its own day and a time of day that is not negative.
  auto day = floor<days>(local);
  year_month_day ymd{day};
  auto in_day = local - day;
  auto h = duration_cast<hours>(in_day);
  auto m = duration_cast<minutes>(in_day - h);
  auto s = duration_cast<seconds>(in_day - h - m);
  auto ticks = duration_cast<nanoseconds>(in_day - h - m - s).count() / 100;
  char sign = offset < 0 ? '-' : '+';
  // The sign is printed on its own, so the division needs the magnitude: -12600 seconds gives '-',
  // 12600 / 3600 = 3 and 1800 / 60 = 30, hence "-03:30".
  std::int64_t off = offset < 0 ? -offset : offset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%07lld%c%02lld:%02lld",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(h.count()), static_cast<int>(m.count()),
                static_cast<int>(s.count()), static_cast<long long>(ticks), sign,
                static_cast<long long>(off / 3600), static_cast<long long>((off % 3600) / 60));
  return buf;
}

std::string logdetail::TimestampNow() { return RoundTripLocalText(platform::Clock::Default().UtcNow()); }

namespace {
// Cleaned names of code addresses, "" for frames that are not the caller's or have no name.
// Demangling is the costly part of a stack, so each address is done once.
std::string FrameName(void* addr) {
  static std::mutex m;
  static auto* cache = new std::unordered_map<void*, std::string>;
  {
    // The lock is dropped while the name is looked up. Two threads may then resolve the same
    // address, but emplace keeps the first entry.
    std::lock_guard g(m);
    if (auto it = cache->find(addr); it != cache->end()) return it->second;
  }
  std::string name;
  Dl_info info{};
  if (::dladdr(addr, &info) && info.dli_sname) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), std::free);
    std::string raw = (status == 0 && demangled) ? demangled.get() : info.dli_sname;
    // Frames of the logging itself are not the caller's.
    bool logging = raw.rfind("Ondavi::Logger::", 0) == 0 || raw.rfind("void Ondavi::Logger::", 0) == 0 ||
                   raw.rfind("Ondavi::coredetail::CaptureCallStack", 0) == 0;
    if (!logging) name = logdetail::CleanCallsite(raw);
  }
  std::lock_guard g(m);
  // Bounds the cache: it is emptied once it holds more than 8192 entries, after which names are
  // simply resolved again.
  if (cache->size() > 8192) cache->clear();
  cache->emplace(addr, name);
  return name;
}
}  // namespace

std::string coredetail::CaptureCallStack(int frames) {
  void* addrs[64];
  int n = ::backtrace(addrs, 64);
  std::vector<std::string> names;
  // Starts at 1 because frame 0 is this function. Unnamed frames do not count towards the limit.
  // backtrace lists the innermost frame first, so names C, B, A are joined in reverse as "A => B
  // => C".
  for (int i = 1; i < n && static_cast<int>(names.size()) < frames; ++i) {
    std::string name = FrameName(addrs[i]);
    if (!name.empty()) names.push_back(std::move(name));
  }
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!out.empty()) out += " => ";
    out += *it;
  }
  return out;
}

namespace {
// Logger names, never destroyed; a node-based set keeps every name at its address.
const std::string* InternLoggerName(std::string name) {
  static auto* m = new std::mutex;
  static auto* names = new std::unordered_set<std::string>;
  std::lock_guard g(*m);
  // For a name already in the set, insert returns the existing element, so loggers of the same
  // name share one string.
  return &*names->insert(std::move(name)).first;
}
}  // namespace

static_assert(std::is_trivially_destructible_v<Logger>);

Logger::Logger(std::string name) : name_(InternLoggerName(std::move(name))) {}

std::string Logger::Fill(std::string_view text, std::initializer_list<std::string> args) {
  return logdetail::FillArgs(text, args.begin(), args.size());
}

// One pass, so braces inside an argument are not filled again. With arguments "a" and "b",
// "{1}/{0} {x} {7}" gives "b/a {x} {7}": "{x}" has no digits and 7 is not below the argument
// count.
std::string logdetail::FillArgs(std::string_view text, const std::string* argv, std::size_t argc) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      std::size_t j = i + 1;
      std::size_t n = 0;
      bool digits = false;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
        n = n * 10 + static_cast<std::size_t>(text[j] - '0');
        digits = true;
        ++j;
      }
      if (digits && j < text.size() && text[j] == '}' && n < argc) {
        out += argv[n];
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void Logger::Write(LogLevel level, const SourceLocation& where, const LogContext* context,
                   std::string message, const std::exception* failure) const {
  // Filled by position, so this order must follow the fields of LogEvent. A null context gives "",
  // while an empty one gives "{}".
  LogEvent ev{level,
              *name_,
              logdetail::CleanCallsite(where.function_name()),
              std::move(message),
              context ? context->JSON() : std::string(),
              failure ? ExceptionFullText(*failure) : std::string(),
              logdetail::TimestampNow(),
              std::string()};
  bool routed = coredetail::LogRouteWanted(level);
  if (routed) ev.callStack = coredetail::CaptureCallStack();
  std::vector<std::function<void(const LogEvent&)>> observers;
  {
    // Copies the functions so that they run without the lock; an observer that adds or removes
    // observers, or logs itself, would otherwise block on this mutex.
    std::lock_guard g(g_observers_mutex);
    for (auto& [id, fn] : g_observers) observers.push_back(fn);
  }
  for (auto& fn : observers) fn(ev);
  if (routed) coredetail::RouteLogEvent(ev);
}

int AddLogObserver(std::function<void(const LogEvent&)> observer) {
  std::lock_guard g(g_observers_mutex);
  // Ids are not reused after a removal, so an old id cannot remove a newer observer.
  int id = g_next_observer++;
  g_observers.emplace(id, std::move(observer));
  return id;
}

// An unknown id is ignored. A Write on another thread that has already copied the list can still
// call the observer after this returns, so what it captures must live on until then.
void RemoveLogObserver(int id) {
  std::lock_guard g(g_observers_mutex);
  g_observers.erase(id);
}

}  // namespace Ondavi
