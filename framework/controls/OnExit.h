#pragma once
// Runs a function on every way out of a scope (the page's clean-up after a render or a
// request, however it ends).
#include <utility>

namespace orv::detail {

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

}  // namespace orv::detail
