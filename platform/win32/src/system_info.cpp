/*
 * Answers a few Win32 system queries without any system behind them: the version is constant, the
 * message queue always reads as empty, and message times are the tick count.
 */
#include "win32/system_info.h"

#include <chrono>
#include <cstring>

#include "win32/last_error.h"

extern "C" {

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return 1;
}

DWORD GetTickCount() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Keeps the low 32 bits, so the count wraps to zero about every 49.7 days.
  return static_cast<DWORD>(static_cast<uint64_t>(ms.count()));
}

LONG GetMessageTime() { return static_cast<LONG>(GetTickCount()); }

BOOL PeekMessageW(MSG*, HWND, UINT, UINT, UINT) { return 0; }
}
