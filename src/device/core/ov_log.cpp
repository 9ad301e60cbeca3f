#include "device/core/ov_log.h"

#include <spdlog/spdlog.h>

#include <map>
#include <mutex>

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
  take(names.size());
  return out;
}

LogContext& LogContext::AddJson(std::string_view name, nlohmann::ordered_json value) {
  std::string key(name);
  if (object_.contains(key)) {
    ContextLogger().Error(LogContext().Add("key", key), "Duplicate log context key.");
    return *this;
  }
  object_[key] = std::move(value);
  return *this;
}

Logger::Logger(std::string name) : name_(std::move(name)) {}

std::string Logger::Fill(std::string_view text, std::initializer_list<std::string> args) {
  std::string out;
  out.reserve(text.size());
  const std::string* argv = args.begin();
  std::size_t argc = args.size();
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

void Logger::Write(LogLevel level, const std::source_location& where, const LogContext* context,
                   std::string message, const std::exception* failure) const {
  LogEvent ev{level, name_, where.function_name(), std::move(message),
              context ? context->JSON() : std::string(), failure ? failure->what() : std::string()};
  std::vector<std::function<void(const LogEvent&)>> observers;
  {
    std::lock_guard g(g_observers_mutex);
    for (auto& [id, fn] : g_observers) observers.push_back(fn);
  }
  for (auto& fn : observers) fn(ev);
}

int AddLogObserver(std::function<void(const LogEvent&)> observer) {
  std::lock_guard g(g_observers_mutex);
  int id = g_next_observer++;
  g_observers.emplace(id, std::move(observer));
  return id;
}

void RemoveLogObserver(int id) {
  std::lock_guard g(g_observers_mutex);
  g_observers.erase(id);
}

}  // namespace Ondavi
