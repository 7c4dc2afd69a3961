// Modules loaded at run time. No Windows libraries exist here: nothing loads,
// so callers take the road they have for a missing library.
#pragma once
#include "win32/win32_types.h"

using HMODULE = void*;
using FARPROC = void (*)();

inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_PROC_NOT_FOUND = 127;

extern "C" {
// Null, with the last error ERROR_MOD_NOT_FOUND.
HMODULE LoadLibraryW(LPCWSTR name);
// Null (no module is loaded), with the last error ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleW(LPCWSTR name);
// Null, with the last error ERROR_INVALID_HANDLE for a null module, else ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, const char* name);
// FALSE, with the last error ERROR_INVALID_HANDLE.
BOOL FreeLibrary(HMODULE module);
}
