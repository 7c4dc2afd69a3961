// The registry: keys under the predefined roots, each with named values.
//
// The store is one XML file: the path in the environment variable
// FORMPEN_REGISTRY, else "registry.xml" in $XDG_CONFIG_HOME/Formpen (or
// ~/.config/Formpen). A missing file is an empty registry. Its form:
//
//   <registry>
//     <key path="HKEY_LOCAL_MACHINE\Software\Example">
//       <value name="Title" type="REG_SZ">text</value>
//       <value name="Count" type="REG_DWORD">12</value>
//       <value name="List" type="REG_MULTI_SZ"><string>a</string><string>b</string></value>
//     </key>
//   </registry>
//
// Key paths and value names compare without regard to letter case; a key
// exists when it or a key below it is written. Types: REG_SZ, REG_EXPAND_SZ
// (not expanded), REG_MULTI_SZ, REG_DWORD (decimal or 0x hex), REG_BINARY
// (hex digits). A value with encoding="hex" holds its data bytes as hex
// digits whatever its type (for text that XML cannot hold). String data is
// UTF-16 in host order with its terminating NUL, as the Windows functions
// give it. An opened key holds a snapshot of the store taken when it was
// opened, and sees its own writes.
//
// Writes take an exclusive lock (the store's path with ".lock" appended),
// read the store afresh, and replace the file whole (written beside it and
// renamed), so a failed write leaves the old store. A store that cannot be
// read answers ERROR_BADDB and is never replaced.
#pragma once
#include "win32/win32_types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t(0x80000003u));

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

extern "C" {

// Opens hKey\subKey (a null or empty subKey opens hKey again).
// ERROR_FILE_NOT_FOUND when the key does not exist, ERROR_BADDB when the
// store file cannot be read.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegCloseKey(HKEY hKey);

// Deletes hKey\subKey with its values; ERROR_FILE_NOT_FOUND when it does not exist,
// ERROR_ACCESS_DENIED when keys lie below it or it is a root.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR subKey);

// Opens hKey\subKey, making it and the keys above it when missing; the class,
// options and security are ignored. *disposition (may be null) tells which.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options,
                        REGSAM desired, void* security, PHKEY result, DWORD* disposition);

// Writes a value (null or empty name: the default value) of REG_SZ,
// REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD (4 bytes) or REG_BINARY.
// ERROR_ACCESS_DENIED when the key was not opened with KEY_SET_VALUE.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD cbData);

// One value by name (null or empty: the key's default value). With data
// null, only the size is answered; a buffer smaller than the data answers
// ERROR_MORE_DATA with the size needed in *cbData.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* cbData);

// Value number index: its name into name (*cchName: the buffer's size in
// characters, then the name's length without NUL), type and data as in
// RegQueryValueExW. ERROR_NO_MORE_ITEMS past the last value.
LSTATUS RegEnumValueW(HKEY hKey, DWORD index, LPWSTR name, DWORD* cchName, DWORD* reserved,
                      DWORD* type, BYTE* data, DWORD* cbData);

// Subkey number index: its name into name (*cchName as for RegEnumValueW);
// ERROR_NO_MORE_ITEMS past the last subkey. The class and time are left empty.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD index, LPWSTR name, DWORD* cchName, DWORD* reserved,
                      LPWSTR className, DWORD* cchClass, FILETIME* lastWriteTime);

// Counts and longest lengths (names in characters without NUL, data in
// bytes); any output may be null. The class is always empty.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR className, DWORD* cchClass, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values,
                         DWORD* maxValueNameLen, DWORD* maxValueLen, DWORD* securityDescriptor,
                         FILETIME* lastWriteTime);

}  // extern "C"
