#pragma once
// The scope guards of every layer: OnExit runs a function on every way out of a scope;
// ValueScope sets a variable for the duration of a scope and gives it back its earlier
// value on every way out (a flag that says "rendering", a session bound to a page for
// one request, the list a render reads). Neither can be copied or moved: each belongs to
// the scope that made it.
#include <utility>

namespace orv {

template <class F>
class OnExit {
 public:
  explicit OnExit(F f) : f_(std::move(f)) {}
  ~OnExit() { f_(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  F f_;
};

template <class T>
class ValueScope {
 public:
  ValueScope(T& slot, T value) : slot_(slot), saved_(std::move(slot)) { slot_ = std::move(value); }
  ~ValueScope() { slot_ = std::move(saved_); }
  ValueScope(const ValueScope&) = delete;
  ValueScope& operator=(const ValueScope&) = delete;

 private:
  T& slot_;
  T saved_;
};

}  // namespace orv
