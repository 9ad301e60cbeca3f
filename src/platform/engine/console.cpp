/*
 * Passes console lines to subscribers through one shared queue. Raise picks the thread, and
 * DeliverOnMain queues the line and lets a single loop drain the queue, so lines arrive one after
 * another. Handlers run without the lock, which lets them subscribe, unsubscribe or raise.
 */
#include "platform/engine/console.h"

#include <spdlog/spdlog.h>

#include <deque>
#include <mutex>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/tasks/main_thread_dispatcher.h"

namespace platform::engine {

namespace {
struct Hub {
  std::mutex m;
  std::vector<std::pair<int, ConsoleMessages::Handler>> handlers;
  // Ids only count up, so an old id cannot remove a later subscriber.
  int next_id = 1;
  std::deque<ConsoleMessage> queue;  // lines waiting while a delivery runs
  bool delivering = false;
};
Hub& TheHub() {
  // Never deleted, so lines raised during static destruction still find it.
  static auto* hub = new Hub;
  return *hub;
}

void DeliverOnMain(ConsoleMessage message) {
  Hub& h = TheHub();
  {
    std::lock_guard g(h.m);
    h.queue.push_back(std::move(message));
    // The loop already running, perhaps further up this call stack, will pick the line up.
    if (h.delivering) return;
    h.delivering = true;
  }
  for (;;) {
    ConsoleMessage next;
    std::vector<std::pair<int, ConsoleMessages::Handler>> handlers;
    {
      std::lock_guard g(h.m);
      if (h.queue.empty()) {
        // Cleared under the same lock as the empty check, so no line can slip in between and stay
        // stranded.
        h.delivering = false;
        return;
      }
      next = std::move(h.queue.front());
      h.queue.pop_front();
      // Works on a copy: a handler removed during this line may still receive it.
      handlers = h.handlers;
    }
    for (auto& [id, fn] : handlers) {
      try {
        if (fn) fn(next);
      } catch (const std::exception& e) {
        spdlog::error("A console-message handler failed: {}", e.what());
      } catch (...) {
        spdlog::error("A console-message handler failed.");
      }
    }
  }
}
}  // namespace

int ConsoleMessages::Subscribe(Handler handler) {
  Hub& h = TheHub();
  std::lock_guard g(h.m);
  int id = h.next_id++;
  h.handlers.emplace_back(id, std::move(handler));
  return id;
}

void ConsoleMessages::Unsubscribe(int id) {
  Hub& h = TheHub();
  std::lock_guard g(h.m);
  std::erase_if(h.handlers, [id](auto& p) { return p.first == id; });
}

int ConsoleMessages::SubscriberCount() {
  Hub& h = TheHub();
  std::lock_guard g(h.m);
  return static_cast<int>(h.handlers.size());
}

void ConsoleMessages::Raise(std::string text, std::string stackTrace, LogType type) {
  {
    Hub& h = TheHub();
    std::lock_guard g(h.m);
    if (h.handlers.empty()) return;
  }
  ConsoleMessage message{std::move(text), std::move(stackTrace), type};
  Engine* e = Engine::Current();
  if (!e || e->IsMainThread()) {
    DeliverOnMain(std::move(message));
    return;
  }
  MainThreadDispatcher::Enqueue([m = std::move(message)]() mutable { DeliverOnMain(std::move(m)); });
}

void ConsoleMessages::ResetForTesting() {
  Hub& h = TheHub();
  std::lock_guard g(h.m);
  h.handlers.clear();
  // A delivery in progress finds the queue empty and clears its own flag.
  h.queue.clear();
}

}  // namespace platform::engine
