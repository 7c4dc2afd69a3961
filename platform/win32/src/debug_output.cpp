/*
 * Passes debug text to the process's handler; without one, writes it as UTF-8 to stderr if
 * FORMPEN_DEBUG_OUTPUT is set and neither empty nor "0".
 */
#include "win32/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <unicode/unistr.h>

namespace {

std::mutex& handlerLock() {
  static std::mutex m;
  return m;
}

std::function<void(std::u16string_view)>& handler() {
  static std::function<void(std::u16string_view)> h;
  return h;
}

bool switchedOn() {
  const char* v = std::getenv("FORMPEN_DEBUG_OUTPUT");
  return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

extern "C" void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  std::u16string_view view(text);
  std::function<void(std::u16string_view)> h;
  {
    std::lock_guard<std::mutex> g(handlerLock());
    // The handler is copied under the lock but called after its release, so it may write debug
    // text or set another handler itself without deadlocking on this mutex.
    h = handler();
  }
  if (h) {
    h(view);
    return;
  }
  if (!switchedOn()) return;
  std::string utf8;
  icu::UnicodeString(false, view.data(), static_cast<int32_t>(view.size())).toUTF8String(utf8);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

namespace fpwin32 {

void SetDebugOutputHandler(std::function<void(std::u16string_view)> h) {
  std::lock_guard<std::mutex> g(handlerLock());
  handler() = std::move(h);
}

}  // namespace fpwin32
