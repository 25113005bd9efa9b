#pragma once
// LazyFunction<R(Args...)>: an optional handler that takes the room of one pointer until
// it is assigned. Objects that exist many times over (the controls of every visitor's
// pages) have handlers that are almost never assigned; a std::function costs 32 bytes
// inline whether assigned or not, this costs 8 and puts the function on the heap only
// when there is one.
//
// Used like the std::function it holds: assigned from a callable or nullptr, tested
// with `if (handler)`, called with `handler(args...)` (an empty one throws
// std::bad_function_call). Copies copy the function.
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace orv {

template <class Signature>
class LazyFunction;

template <class R, class... Args>
class LazyFunction<R(Args...)> {
 public:
  using Function = std::function<R(Args...)>;

  LazyFunction() = default;
  LazyFunction(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): like std::function
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, LazyFunction> &&
             !std::same_as<std::remove_cvref_t<F>, std::nullptr_t> &&
             std::constructible_from<Function, F>)
  LazyFunction(F&& f) {  // NOLINT(google-explicit-constructor): like std::function
    Function function(std::forward<F>(f));
    if (function) function_ = std::make_unique<Function>(std::move(function));
  }
  LazyFunction(const LazyFunction& other)
      : function_(other.function_ ? std::make_unique<Function>(*other.function_) : nullptr) {}
  LazyFunction(LazyFunction&&) noexcept = default;
  LazyFunction& operator=(const LazyFunction& other) {
    if (this != &other) LazyFunction(other).swap(*this);
    return *this;
  }
  LazyFunction& operator=(LazyFunction&&) noexcept = default;
  ~LazyFunction() = default;

  explicit operator bool() const { return function_ != nullptr; }

  R operator()(Args... args) const {
    if (!function_) throw std::bad_function_call();
    return (*function_)(std::forward<Args>(args)...);
  }

  void swap(LazyFunction& other) noexcept { function_.swap(other.function_); }

 private:
  std::unique_ptr<Function> function_;  // none while unassigned
};

}  // namespace orv
