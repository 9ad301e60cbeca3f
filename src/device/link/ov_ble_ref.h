#pragma once
// A reference to a link-layer object for callbacks that arrive later (plugin answers, timer
// ticks). Objects owned by a shared_ptr are reached through a weak reference, so a callback
// for an object that is gone does nothing; objects owned otherwise are their owner's
// responsibility to keep alive until their callbacks have run.

#include <memory>

namespace Ondavi {

template <class T>
class OVBleRef {
 public:
  template <class U>
  static OVBleRef Of(U* object) {
    OVBleRef r;
    r.weak_ = object->weak_from_this();
    r.raw_ = object;
    r.owned_ = !r.weak_.expired();
    return r;
  }
  // The object, or null when it is gone.
  std::shared_ptr<T> Lock() const {
    if (owned_) return weak_.lock();
    return std::shared_ptr<T>(std::shared_ptr<T>(), raw_);  // non-owning alias
  }

 private:
  std::weak_ptr<T> weak_;
  T* raw_ = nullptr;
  bool owned_ = false;
};

}  // namespace Ondavi
