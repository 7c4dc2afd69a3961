// Modules loaded at run time. No Windows libraries exist here: a name loads
// only when a library built into the program has registered it (its exports
// found by a lookup of its own); other names do not load, so callers take the
// road they have for a missing library.
#pragma once
#include "win32/win32_types.h"

using HMODULE = void*;
using FARPROC = void (*)();

inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_PROC_NOT_FOUND = 127;

extern "C" {
// The registered module of that name (case-insensitive, ".dll" optional), one
// more load counted; null with the last error ERROR_MOD_NOT_FOUND for others.
HMODULE LoadLibraryW(LPCWSTR name);
// The module when it is loaded (its load count above 0); null, with the last
// error ERROR_MOD_NOT_FOUND, otherwise.
HMODULE GetModuleHandleW(LPCWSTR name);
// The export of a loaded module; null with the last error ERROR_INVALID_HANDLE
// for a handle that is not a loaded module, else ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, const char* name);
// One load fewer; FALSE, with the last error ERROR_INVALID_HANDLE, for a
// handle that is not a loaded module.
BOOL FreeLibrary(HMODULE module);
}

namespace win32 {
// Finds an export of a built-in module by name; null when it has none.
using ModuleExports = FARPROC (*)(const char* name);
// Makes a library built into the program loadable by name (such as
// u"gdiplus.dll"); registering a name again replaces its lookup.
void registerBuiltinModule(const char16_t* name, ModuleExports exports);
}  // namespace win32
