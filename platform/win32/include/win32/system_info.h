// The system's version, its millisecond clock and the message queue's calls
// a drawing loop makes to show it is alive. There is no message queue here:
// nothing is ever waiting.
#pragma once
#include <cstdint>

#include "win32/win32_types.h"

using UINT = uint32_t;

inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};

struct MSG {
  HWND hwnd;
  UINT message;
  uintptr_t wParam;
  intptr_t lParam;
  DWORD time;
  LONG x, y;
};

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

extern "C" {
// An NT system of version 6.1; FALSE, with ERROR_INVALID_PARAMETER, unless the
// size field holds the structure's size.
BOOL GetVersionExW(OSVERSIONINFOW* info);
// Milliseconds of a monotonic clock (wrapping at 2^32).
DWORD GetTickCount();
// The clock's time, as the time of the last message.
LONG GetMessageTime();
// FALSE: no message is waiting; *msg is left alone.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
}
