#pragma once
// The debug menu's capture of console output: receivers of the engine's console-message
// notification (text, stack trace, kind), each subscribed once.

#include <string>

#include "platform/engine/console.h"

namespace app {

using ConsoleMessageType = platform::engine::LogType;

class ConsoleCapture {
 public:
  using Receiver = void (*)(const std::string& logString, const std::string& stackTrace,
                            ConsoleMessageType type);
  // A receiver subscribed twice is called once.
  static void Subscribe(Receiver receiver);
  static void Unsubscribe(Receiver receiver);
  static void UnsubscribeAll();
  static int SubscriberCount();
};

}  // namespace app
