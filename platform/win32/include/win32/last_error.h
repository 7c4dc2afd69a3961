// The calling thread's last error code, as the stand-in functions that
// answer FALSE leave it.
#pragma once
#include "win32/win32_types.h"

extern "C" {
DWORD GetLastError();
void SetLastError(DWORD error);
}
