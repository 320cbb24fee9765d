// Runs a clean-up when a scope ends, however it ends (return or exception),
// for the few places where the thing to restore is not an object of its own.
#pragma once

#include <utility>

namespace kovra {

template <typename F>
class TScopeExit {
 public:
  explicit TScopeExit(F action) : action_(std::move(action)) {}
  ~TScopeExit() { action_(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F action_;
};

}  // namespace kovra
