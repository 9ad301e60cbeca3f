#pragma once
// The engine's console-message notification: every line written to the app's console
// (text, stack trace, kind) reaches the subscribers, the way the developer console and the
// app's log capture read it. Lines come from any thread; subscribers are always called on
// the main thread: at once when raised there, else queued to the next frame through the
// main-thread dispatcher. Without an engine they are called at once on the calling thread.
//
//   int id = ConsoleMessages::Subscribe([](const ConsoleMessage& m) { ... });
//   ConsoleMessages::Raise("text", "", LogType::Warning);
//   ConsoleMessages::Unsubscribe(id);

#include <functional>
#include <string>

namespace platform::engine {

// The numbers are the phone engine's own message kinds.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

struct ConsoleMessage {
  std::string text;
  std::string stackTrace;
  LogType type = LogType::Log;
};

class ConsoleMessages {
 public:
  using Handler = std::function<void(const ConsoleMessage&)>;
  // Returns an id for Unsubscribe. A handler that throws is logged and stays subscribed.
  static int Subscribe(Handler handler);
  static void Unsubscribe(int id);
  static int SubscriberCount();
  // Tells every subscriber. A line raised by a handler while it runs is delivered after
  // the current one, never nested, so a handler that logs cannot recurse.
  static void Raise(std::string text, std::string stackTrace, LogType type);
  static void Raise(const ConsoleMessage& message) { Raise(message.text, message.stackTrace, message.type); }
  static void ResetForTesting();  // drops every subscriber
};

}  // namespace platform::engine
