#pragma once
// The event of a control (a button's onClick, a field's onValueChanged, ...): listeners
// added in code, called in the order they were added. A listener that throws is logged
// and the others still run; listeners added or removed while the event runs take effect
// at its next invocation.

#include <spdlog/spdlog.h>

#include <functional>
#include <utility>
#include <vector>

namespace platform::ui {

template <class... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;

  // Returns an id for RemoveListener.
  int AddListener(Listener fn) {
    int id = next_id_++;
    listeners_.emplace_back(id, std::move(fn));
    return id;
  }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](auto& p) { return p.first == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  int ListenerCount() const { return static_cast<int>(listeners_.size()); }

  void Invoke(Args... args) const {
    auto snapshot = listeners_;
    for (auto& [id, fn] : snapshot) {
      if (!fn) continue;
      try {
        fn(args...);
      } catch (const std::exception& e) {
        spdlog::error("A UI event listener failed: {}", e.what());
      } catch (...) {
        spdlog::error("A UI event listener failed.");
      }
    }
  }

 private:
  std::vector<std::pair<int, Listener>> listeners_;
  int next_id_ = 1;
};

}  // namespace platform::ui
