// Runs a callable when the scope ends, unless dismissed.
#pragma once
#include <utility>

namespace fpbase {

template <class F>
class ScopeGuard {
public:
  explicit ScopeGuard(F f) : f_(std::move(f)) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ~ScopeGuard() {
    if (active_) f_();
  }
  void dismiss() { active_ = false; }

private:
  F f_;
  bool active_ = true;
};

template <class F>
ScopeGuard<F> onScopeExit(F f) {
  return ScopeGuard<F>(std::move(f));
}

}  // namespace fpbase
