#include "platform/tasks/main_thread_dispatcher.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>

namespace platform {

namespace {
std::mutex g_mutex;
bool g_exists = false;
std::deque<std::function<void()>> g_queue;
std::atomic<std::thread::id> g_main_thread{std::this_thread::get_id()};
}  // namespace

bool MainThreadDispatcher::Exists() {
  std::lock_guard g(g_mutex);
  return g_exists;
}

void MainThreadDispatcher::Create() {
  std::lock_guard g(g_mutex);
  g_exists = true;
}

void MainThreadDispatcher::Destroy() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard g(g_mutex);
    g_exists = false;
    dropped.swap(g_queue);
  }
}

bool MainThreadDispatcher::Enqueue(std::function<void()> fn) {
  if (!fn) return false;
  std::lock_guard g(g_mutex);
  if (!g_exists) return false;
  g_queue.push_back(std::move(fn));
  return true;
}

int MainThreadDispatcher::Drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard g(g_mutex);
    batch.swap(g_queue);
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
    ++n;
  }
  return n;
}

int MainThreadDispatcher::Pending() {
  std::lock_guard g(g_mutex);
  return static_cast<int>(g_queue.size());
}

void MainThreadDispatcher::SetMainThread(std::thread::id id) { g_main_thread.store(id); }
bool MainThreadDispatcher::IsMainThread() { return std::this_thread::get_id() == g_main_thread.load(); }
std::thread::id MainThreadDispatcher::MainThreadId() { return g_main_thread.load(); }

}  // namespace platform
