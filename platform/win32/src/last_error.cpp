#include "win32/last_error.h"

namespace {
thread_local DWORD lastError = 0;
}

extern "C" {
DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }
}
