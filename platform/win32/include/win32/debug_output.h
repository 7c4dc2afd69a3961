// The debugger output of trace calls. It goes nowhere unless switched on:
// with FORMPEN_DEBUG_OUTPUT set (not "0") it goes to standard error in UTF-8,
// and a handler can take it instead (tests).
#pragma once
#include <functional>
#include <string_view>

#include "win32/win32_types.h"

extern "C" {
void OutputDebugStringW(LPCWSTR text);
}

namespace fpwin32 {
// Null: back to the switch above.
void SetDebugOutputHandler(std::function<void(std::u16string_view)> handler);
}  // namespace fpwin32
