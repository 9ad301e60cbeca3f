#pragma once
// Records the device layer's log events while it lives, from any thread: every logger's, or
// one logger's. Header-only, for the test binaries that link the device core.

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/core/ov_log.h"

namespace testing_support {

class LogRecorder {
 public:
  // `logger`: only that logger's events ("" for all). `echoVariable`: while that environment
  // variable is set, every recorded event is also printed to stderr (a trace of the whole
  // layer while debugging a test).
  explicit LogRecorder(std::string logger = {}, const char* echoVariable = nullptr)
      : logger_(std::move(logger)), echo_(echoVariable) {
    id_ = Ondavi::AddLogObserver([this](const Ondavi::LogEvent& e) {
      if (!logger_.empty() && e.logger != logger_) return;
      if (echo_ && std::getenv(echo_))
        std::fprintf(stderr, "[%s] %s %s %s\n", e.logger.c_str(), e.message.c_str(), e.context.c_str(),
                     e.exception.c_str());
      std::lock_guard g(m_);
      events_.push_back(e);
    });
  }
  ~LogRecorder() { Ondavi::RemoveLogObserver(id_); }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  std::vector<Ondavi::LogEvent> Events() const {
    std::lock_guard g(m_);
    return events_;
  }
  // The events with this message, in order.
  std::vector<Ondavi::LogEvent> Events(const std::string& message) const {
    std::lock_guard g(m_);
    std::vector<Ondavi::LogEvent> out;
    for (const auto& e : events_)
      if (e.message == message) out.push_back(e);
    return out;
  }
  int Count(const std::string& message) const {
    std::lock_guard g(m_);
    int n = 0;
    for (const auto& e : events_) n += e.message == message;
    return n;
  }
  int Count(Ondavi::LogLevel level, const std::string& message) const {
    std::lock_guard g(m_);
    int n = 0;
    for (const auto& e : events_) n += e.level == level && e.message == message;
    return n;
  }
  // The first event with this message.
  std::optional<Ondavi::LogEvent> Find(const std::string& message) const {
    std::lock_guard g(m_);
    for (const auto& e : events_)
      if (e.message == message) return e;
    return std::nullopt;
  }
  // Context JSON of the last event with this message ("" when none).
  std::string Context(const std::string& message) const {
    std::lock_guard g(m_);
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
      if (it->message == message) return it->context;
    return "";
  }
  // Messages of one logger, in order.
  std::vector<std::string> Messages(const std::string& logger) const {
    std::lock_guard g(m_);
    std::vector<std::string> out;
    for (const auto& e : events_)
      if (e.logger == logger) out.push_back(e.message);
    return out;
  }
  // True when any event's message, context or failure contains the text.
  bool Contains(const std::string& text) const {
    std::lock_guard g(m_);
    for (const auto& e : events_)
      if (e.message.find(text) != std::string::npos || e.context.find(text) != std::string::npos ||
          e.exception.find(text) != std::string::npos)
        return true;
    return false;
  }
  // Every message but trace ones with its context, one a line (for failure messages).
  std::string Dump() const {
    std::lock_guard g(m_);
    std::string out;
    for (const auto& e : events_)
      if (e.level != Ondavi::LogLevel::Trace) out += e.message + " " + e.context + "\n";
    return out;
  }
  void Clear() {
    std::lock_guard g(m_);
    events_.clear();
  }

 private:
  const std::string logger_;
  const char* const echo_;
  mutable std::mutex m_;
  std::vector<Ondavi::LogEvent> events_;
  int id_ = 0;
};

}  // namespace testing_support
