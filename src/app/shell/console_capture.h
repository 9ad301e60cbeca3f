#pragma once
// Receivers of the app's console messages (text, stack trace, kind), for the debug menu's
// capture. Every console line of the app reaches the subscribers while any is subscribed.

#include <string>

#include "app/shell/app_start_hook.h"

namespace app {

class ConsoleCapture {
 public:
  using Receiver = void (*)(const std::string& logString, const std::string& stackTrace,
                            ConsoleMessageType type);
  // A receiver subscribed twice is called once.
  static void Subscribe(Receiver receiver);
  static void Unsubscribe(Receiver receiver);
  static void UnsubscribeAll();
  static int SubscriberCount();
  // Hands one console message to every subscriber.
  static void Deliver(const std::string& logString, const std::string& stackTrace, ConsoleMessageType type);
};

}  // namespace app
