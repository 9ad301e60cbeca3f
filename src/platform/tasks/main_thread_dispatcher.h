#pragma once
// The always-queued route to the main thread. Any thread may Enqueue(); the engine drains
// the queue at the start of every frame, whatever the app state. Work queued while the
// queue is being drained runs at the next frame.

#include <functional>
#include <thread>

namespace platform {

class MainThreadDispatcher {
 public:
  static bool Exists();
  // Creates the dispatcher if missing. Safe to call repeatedly.
  static void Create();
  // Removes the dispatcher and drops queued work (the engine shutting down).
  static void Destroy();
  // Queues fn for the next frame. Returns false (and drops fn) when no dispatcher exists.
  static bool Enqueue(std::function<void()> fn);
  // Runs what was queued before this call; called by the engine at the start of a frame.
  // Returns the number of actions run. Exceptions from an action are caught and logged.
  static int Drain();
  // Number of queued actions.
  static int Pending();

  // The main thread is the one that runs the frame loop; the engine records it.
  static void SetMainThread(std::thread::id id);
  static bool IsMainThread();
  static std::thread::id MainThreadId();
};

}  // namespace platform
