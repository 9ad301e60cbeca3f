#pragma once
// The one argument of a message sent by method name: nothing, a bool, an int, a float, a
// text, a date, a list of values, or any record. Records keep their exact type and are
// read back with Is<T>() / TryAs<T>() / As<T>().
//
//   Value v = 42;                    v.Is<int>()           -> true
//   Value r = Value::Record(Answer{...});  r.TryAs<Answer>() -> const Answer*

#include <any>
#include <chrono>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform::engine {

class Value;
using ValueList = std::vector<Value>;
using Date = std::chrono::system_clock::time_point;

class Value {
 public:
  enum class Kind { None, Bool, Int, Float, Text, Date, List, Record };

  Value() = default;
  Value(bool b) : v_(b) {}
  Value(int i) : v_(i) {}
  Value(float f) : v_(f) {}
  Value(double d) : v_(static_cast<float>(d)) {}
  Value(const char* s) : v_(std::string(s ? s : "")) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Date d) : v_(d) {}
  Value(ValueList l) : v_(std::move(l)) {}

  // Any other class or enum type is kept as a record of that exact type.
  template <
      class T, class D = std::decay_t<T>,
      class = std::enable_if_t<!std::is_same_v<D, Value> && !std::is_arithmetic_v<D> &&
                               !std::is_convertible_v<D, std::string_view> && !std::is_same_v<D, Date> &&
                               !std::is_same_v<D, ValueList> && !std::is_pointer_v<D>>>
  Value(T&& record) : v_(std::any(std::forward<T>(record))) {}

  // Explicit form; basic kinds go to their own slot so Is<int>() holds for Record(5).
  template <class T>
  static Value Record(T&& value) {
    using D = std::decay_t<T>;
    if constexpr (std::is_constructible_v<Value, T> && !std::is_class_v<D>) {
      return Value(std::forward<T>(value));
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, Date> ||
                         std::is_same_v<D, ValueList>) {
      return Value(std::forward<T>(value));
    } else {
      Value v;
      v.v_ = std::any(std::forward<T>(value));
      return v;
    }
  }

  Kind GetKind() const { return static_cast<Kind>(v_.index()); }
  bool IsNone() const { return v_.index() == 0; }

  template <class T>
  bool Is() const {
    return TryAs<T>() != nullptr;
  }

  // A pointer to the held value of type T, or nullptr when the value holds something else.
  template <class T>
  const T* TryAs() const {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, float> ||
                  std::is_same_v<T, std::string> || std::is_same_v<T, Date> || std::is_same_v<T, ValueList>) {
      return std::get_if<T>(&v_);
    } else {
      const std::any* a = std::get_if<std::any>(&v_);
      return a ? std::any_cast<T>(a) : nullptr;
    }
  }

  // The held value of type T, or `fallback` when the value holds something else.
  template <class T>
  T As(T fallback = T{}) const {
    const T* p = TryAs<T>();
    return p ? *p : std::move(fallback);
  }

  // The held record's type, or typeid(void) for the basic kinds.
  const std::type_info& RecordType() const {
    const std::any* a = std::get_if<std::any>(&v_);
    return a ? a->type() : typeid(void);
  }

 private:
  std::variant<std::monostate, bool, int, float, std::string, Date, ValueList, std::any> v_;
};

}  // namespace platform::engine
