/*
 * Carries closures from other threads to whichever thread calls Drain(). Work is accepted only
 * between Create() and Destroy(), and one mutex guards both that flag and the vector, so nothing
 * can slip in behind Destroy(). The recorded thread id stands apart: Drain() does not check it.
 */
#include "platform/tasks/main_thread_dispatcher.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Never destroyed: worker threads may still enqueue while static objects are torn down.
struct Queue {
  std::mutex m;
  bool exists = false;
  std::vector<std::function<void()>> actions;
};

Queue& TheQueue() {
  static Queue* queue = new Queue;
  return *queue;
}

// Until SetMainThread() is called, this holds the thread that ran static initialisation.
std::atomic<std::thread::id> g_main_thread{std::this_thread::get_id()};

}  // namespace

bool MainThreadDispatcher::Exists() {
  auto& q = TheQueue();
  std::lock_guard g(q.m);
  return q.exists;
}

void MainThreadDispatcher::Create() {
  auto& q = TheQueue();
  std::lock_guard g(q.m);
  q.exists = true;
}

void MainThreadDispatcher::Destroy() {
  auto& q = TheQueue();
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard g(q.m);
    q.exists = false;
    // A capture's destructor may call back into this class, which would deadlock on the
    // non-recursive mutex.
    dropped.swap(q.actions);
  }
  // The dropped actions' captures are released here, outside the lock.
}

bool MainThreadDispatcher::Enqueue(std::function<void()> fn) {
  if (!fn) return false;
  auto& q = TheQueue();
  std::lock_guard g(q.m);
  if (!q.exists) return false;
  q.actions.push_back(std::move(fn));
  return true;
}

int MainThreadDispatcher::Drain() {
  auto& q = TheQueue();
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard g(q.m);
    if (q.actions.empty()) return 0;
    // Leaves the queue empty and unlocked, so actions may call Enqueue(): if one of three queues a
    // fourth, Drain() returns 3 and Pending() then gives 1.
    batch.swap(q.actions);
  }
  int n = 0;
  for (auto& fn : batch) {
    try {
      fn();
    } catch (const std::exception& e) {
      spdlog::error("Main-thread action failed: {}", e.what());
    } catch (...) {
      spdlog::error("Main-thread action failed.");
    }
    fn = nullptr;  // release captures in order, as each action is done
    // Failed actions count too.
    ++n;
  }
  return n;
}

int MainThreadDispatcher::Pending() {
  auto& q = TheQueue();
  std::lock_guard g(q.m);
  return static_cast<int>(q.actions.size());
}

void MainThreadDispatcher::SetMainThread(std::thread::id id) { g_main_thread.store(id); }
bool MainThreadDispatcher::IsMainThread() { return std::this_thread::get_id() == g_main_thread.load(); }
std::thread::id MainThreadDispatcher::MainThreadId() { return g_main_thread.load(); }

}  // namespace platform
