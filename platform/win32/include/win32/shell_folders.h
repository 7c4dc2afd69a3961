// The shell's special folders. Only the Fonts folder is known here: on this
// platform the font folders are those that fontconfig is configured with.
#pragma once
#include <string>
#include <vector>

#include "win32/win32_types.h"

inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_SYSTEM = 0x0025;
inline constexpr int CSIDL_FONTS = 0x0014;

inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;
inline constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

extern "C" {

// Writes the folder (no trailing "/", at most MAX_PATH characters with NUL)
// into path. CSIDL_FONTS is the first existing font folder of fontconfig;
// other folders, and a Fonts folder that does not exist or does not fit,
// answer E_FAIL with path empty.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

}  // extern "C"

namespace fpwin32 {

// Every font folder that fontconfig is configured with and that exists, in
// fontconfig's order, without duplicates. The folders below them hold fonts
// too. FONTCONFIG_FILE points tests at another configuration.
std::vector<std::u16string> GetSystemFontFolders();

// The program's per-user data folder: $XDG_DATA_HOME/Formpen, else
// ~/.local/share/Formpen, ending in "/". It is not created here.
std::u16string GetUserDataFolder();

}  // namespace fpwin32
