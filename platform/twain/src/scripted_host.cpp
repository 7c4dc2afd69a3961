#include <poll.h>

#include <chrono>
#include <utility>

#include "twain/source_manager.h"

namespace fptwain {

int ScriptedTwainHost::SelectSource(const std::vector<std::string>&, int) {
  if (selections.empty()) return -1;
  const int answer = selections.front();
  selections.erase(selections.begin());
  return answer;
}

bool ScriptedTwainHost::ShowSourceDialog(const std::string&, ScanSettings& settings) {
  ++dialogsShown;
  if (dialogs.empty()) return false;
  auto answer = std::move(dialogs.front());
  dialogs.erase(dialogs.begin());
  return answer(settings);
}

void ScriptedTwainHost::Post(std::function<void()> call) { calls_.push_back(std::move(call)); }
void ScriptedTwainHost::PostMessage(const TW_WINMSG& message) { messages_.push_back(message); }

void ScriptedTwainHost::Watch(int fd, std::function<void()> ready) {
  fd_ = fd;
  ready_ = std::move(ready);
}

void ScriptedTwainHost::Unwatch() {
  fd_ = -1;
  ready_ = nullptr;
}

bool ScriptedTwainHost::RunOnce(int waitMs) {
  bool any = false;
  if (!calls_.empty()) {
    auto call = std::move(calls_.front());
    calls_.erase(calls_.begin());
    call();
    return true;
  }
  if (!messages_.empty()) {
    const TW_WINMSG m = messages_.front();
    messages_.erase(messages_.begin());
    if (onMessage) onMessage(m);
    return true;
  }
  if (fd_ >= 0 && ready_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) > 0) {
      auto ready = ready_;  // the call may unwatch
      ready();
      any = true;
    }
  }
  return any;
}

void ScriptedTwainHost::Pump() {
  // Only what waits now, as a message pump does.
  for (int i = 0; i < 64 && RunOnce(0); ++i) {
  }
}

void ScriptedTwainHost::WaitUntil(const std::function<bool()>& done) {
  while (!done()) {
    if (RunOnce(0)) continue;
    // Nothing queued: sleep until the slow call wakes us. A watched descriptor
    // is looked at again every few milliseconds; without one the long wait
    // only guards against a call that never wakes.
    std::unique_lock<std::mutex> lock(wakeLock_);
    wakeUp_.wait_for(lock, std::chrono::milliseconds(fd_ >= 0 ? 2 : 200), [&] { return woken_; });
    woken_ = false;
  }
}

void ScriptedTwainHost::Wake() {
  {
    std::lock_guard<std::mutex> lock(wakeLock_);
    woken_ = true;
  }
  wakeUp_.notify_one();
}

bool ScriptedTwainHost::RunUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!RunOnce(10) && calls_.empty() && messages_.empty() && fd_ < 0) {
      // Nothing left that could make progress.
      return done();
    }
  }
  return true;
}

}  // namespace fptwain
