// Private profile (ini) files and the two file attributes kept on them.
//
// A profile file is lines of text: "[Section]" starts a section, "key=value"
// gives a key its value; blank space around names and values is not part of
// them, lines starting with ";" and lines without "=" are passed over.
// Sections and keys compare without regard to letter case; where a section or
// a key occurs more than once, the first one counts. Files are read as UTF-8
// (with or without a byte order mark), as UTF-16 when they start with its byte
// order mark, and otherwise as CP932. They are written as UTF-8, beside the
// file and renamed into place, so a failed write leaves the old file whole.
//
// The attributes: a file without the owner's write permission is read-only;
// a writable one carries the archive attribute.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win32/win32_types.h"

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

extern "C" {

// Copies the value of key in section of the file into out (at most size - 1
// characters and a NUL; a longer value is cut, never inside a surrogate pair)
// and answers the number of characters copied. A missing file, section or key
// gives defaultText (empty when null) instead. A null section or key, or a size
// of 0, copies nothing.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText, LPWSTR out,
                               DWORD size, LPCWSTR fileName);

// Gives key in section the value: an existing value is replaced in place, a
// missing key is added at the end of its section, a missing section at the end
// of the file, a missing file is created (its folder must exist). Line breaks
// in the value become spaces. FALSE when the file is read-only, cannot be read
// or cannot be written, or an argument is null; the file is then unchanged.
// A write that changes nothing leaves the file untouched.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

// FILE_ATTRIBUTE_READONLY, ARCHIVE and DIRECTORY as they apply;
// INVALID_FILE_ATTRIBUTES when the file does not exist.
DWORD GetFileAttributesW(LPCWSTR fileName);
// Read-only (every write permission taken away) or writable (the owner's
// write permission given) by FILE_ATTRIBUTE_READONLY; the other attributes are
// accepted and have no effect. Only the user's own file, reached as a file
// named from outside is read (no link of another user followed, the mode set
// through its descriptor). FALSE when the mode cannot be set.
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes);

}  // extern "C"

namespace fpwin32 {

// The text of a profile file's bytes, decoded as described above.
std::u16string DecodeProfileBytes(const uint8_t* data, size_t size);

// A profile file's lines, looked up and changed as the functions above do.
class ProfileText {
public:
  ProfileText() = default;
  explicit ProfileText(const std::u16string& text);

  // The value of key in section; nothing when either is missing.
  std::optional<std::u16string> Get(const std::u16string& section, const std::u16string& key) const;
  // Sets the value; answers whether the text changed.
  bool Set(const std::u16string& section, const std::u16string& key, const std::u16string& value);
  // The lines with the file's own line ends, as UTF-8 (with the byte order
  // mark when the file had one).
  std::string ToUtf8() const;

private:
  std::vector<std::u16string> lines_;
  bool crlf_ = false;
  bool bom_ = false;
};

}  // namespace fpwin32
