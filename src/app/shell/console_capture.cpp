/*
 * Keeps a mutex-guarded list pairing each receiver with its engine subscription id, so that a
 * receiver can be found and cancelled by its function pointer.
 */
#include "app/shell/console_capture.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace app {

namespace {
std::mutex g_mutex;
std::vector<std::pair<ConsoleCapture::Receiver, int>>& Receivers() {
  static std::vector<std::pair<ConsoleCapture::Receiver, int>> r;
  return r;
}
}  // namespace

void ConsoleCapture::Subscribe(Receiver receiver) {
  if (!receiver) return;
  std::lock_guard g(g_mutex);
  auto& r = Receivers();
  for (auto& [known, id] : r)
    if (known == receiver) return;
  // The engine passes one message object, so the lambda unpacks it into the receiver's three
  // arguments. The returned id is kept because the engine cancels by id.
  int id = platform::engine::ConsoleMessages::Subscribe(
      [receiver](const platform::engine::ConsoleMessage& m) { receiver(m.text, m.stackTrace, m.type); });
  r.emplace_back(receiver, id);
}

void ConsoleCapture::Unsubscribe(Receiver receiver) {
  std::lock_guard g(g_mutex);
  auto& r = Receivers();
  for (auto it = r.begin(); it != r.end();) {
    // The engine subscription ends before the entry holding its id is erased; erase then returns
    // the next position.
    if (it->first == receiver) {
      platform::engine::ConsoleMessages::Unsubscribe(it->second);
      it = r.erase(it);
    } else {
      ++it;
    }
  }
}

void ConsoleCapture::UnsubscribeAll() {
  std::lock_guard g(g_mutex);
  for (auto& [receiver, id] : Receivers()) platform::engine::ConsoleMessages::Unsubscribe(id);
  Receivers().clear();
}

int ConsoleCapture::SubscriberCount() {
  std::lock_guard g(g_mutex);
  return static_cast<int>(Receivers().size());
}

}  // namespace app
