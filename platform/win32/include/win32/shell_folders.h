// The shell's special folders. Known here: the Fonts folder (the font folders
// that fontconfig is configured with) and the application data folder
// ($XDG_CONFIG_HOME, else ~/.config); the colour-profile folder comes from
// GetColorDirectoryW.
#pragma once
#include <string>
#include <vector>

#include "win32/win32_types.h"

inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_SYSTEM = 0x0025;
inline constexpr int CSIDL_FONTS = 0x0014;
inline constexpr int CSIDL_APPDATA = 0x001A;

inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;
inline constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

extern "C" {

// Writes the folder (no trailing "/", at most MAX_PATH characters with NUL)
// into path. CSIDL_FONTS is the first existing font folder of fontconfig;
// CSIDL_APPDATA the configuration folder, whether it exists or not. Other
// folders, and a folder that does not exist (fonts) or does not fit, answer
// E_FAIL with path empty.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// The colour-profile folder (no trailing "/"): the first existing of
// GetColorProfileFolders. *size is the buffer's size in bytes; a buffer too
// small (or null) answers FALSE with the size needed, no folder FALSE with
// *size 0. The machine name must be null.
BOOL GetColorDirectoryW(LPCWSTR machineName, LPWSTR buffer, DWORD* size);

}  // extern "C"

namespace fpwin32 {

// Every font folder that fontconfig is configured with and that exists, in
// fontconfig's order, without duplicates. The folders below them hold fonts
// too. FONTCONFIG_FILE points tests at another configuration.
std::vector<std::u16string> GetSystemFontFolders();

// The colour-profile folders that exist: the user's $XDG_DATA_HOME/icc
// (~/.local/share/icc), then color/icc in each of $XDG_DATA_DIRS
// (/usr/local/share:/usr/share).
std::vector<std::u16string> GetColorProfileFolders();

// The user's home folder without a trailing "/": $HOME when it is an absolute
// path, else the home of the password database's entry for the user; empty
// when neither names one.
std::string GetHomeFolder();
// An XDG base folder: the variable when it holds an absolute path, else
// GetHomeFolder() followed by fallback (such as "/.config"); empty without a
// home. No trailing "/".
std::string GetXdgFolder(const char* variable, const char* fallback);

// The program's per-user data folder: $XDG_DATA_HOME/Formpen, else
// ~/.local/share/Formpen, ending in "/". It is not created here.
std::u16string GetUserDataFolder();

}  // namespace fpwin32
