#include "app/shell/console_capture.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace app {

namespace {
std::mutex g_mutex;
std::vector<ConsoleCapture::Receiver>& Receivers() {
  static std::vector<ConsoleCapture::Receiver> r;
  return r;
}
}  // namespace

void ConsoleCapture::Subscribe(Receiver receiver) {
  std::lock_guard g(g_mutex);
  auto& r = Receivers();
  if (receiver && std::find(r.begin(), r.end(), receiver) == r.end()) r.push_back(receiver);
}

void ConsoleCapture::Unsubscribe(Receiver receiver) {
  std::lock_guard g(g_mutex);
  auto& r = Receivers();
  r.erase(std::remove(r.begin(), r.end(), receiver), r.end());
}

void ConsoleCapture::UnsubscribeAll() {
  std::lock_guard g(g_mutex);
  Receivers().clear();
}

int ConsoleCapture::SubscriberCount() {
  std::lock_guard g(g_mutex);
  return static_cast<int>(Receivers().size());
}

void ConsoleCapture::Deliver(const std::string& logString, const std::string& stackTrace,
                             ConsoleMessageType type) {
  std::vector<Receiver> copy;
  {
    std::lock_guard g(g_mutex);
    copy = Receivers();
  }
  for (Receiver r : copy) r(logString, stackTrace, type);
}

}  // namespace app
