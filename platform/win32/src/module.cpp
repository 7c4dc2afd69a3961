#include "win32/module.h"

#include "win32/last_error.h"

extern "C" {

HMODULE LoadLibraryW(LPCWSTR) {
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleW(LPCWSTR) {
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char*) {
  SetLastError(module ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
  return nullptr;
}

BOOL FreeLibrary(HMODULE) {
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}
}
