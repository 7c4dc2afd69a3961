// The owner of one open registry key (win32/registry.h).
#pragma once
#include <unicode/unistr.h>

#include "win32/registry.h"

namespace QXMFCCommon {

using icu::UnicodeString;

// All results are the registry's status codes (ERROR_SUCCESS = 0), passed on.
// An object owns its handle alone: a copy of an object with an open key is a
// closed object with the same path, so no two objects ever close one handle.
class QMRegKey {
public:
  QMRegKey() = default;
  QMRegKey(const QMRegKey& other);
  QMRegKey& operator=(const QMRegKey& other);
  virtual ~QMRegKey();

  // Remembers the path and opens root\subKey; an open key is closed first.
  LSTATUS Open(HKEY root, const UnicodeString& subKey, REGSAM access);
  // Closes the key when one is open.
  void Close();

  // A REG_DWORD value (4 bytes).
  LSTATUS Write(const UnicodeString& name, DWORD value);
  // A REG_SZ value: the characters and the terminating NUL, (length + 1) * 2 bytes.
  LSTATUS Write(const UnicodeString& name, const UnicodeString& value);
  // A REG_BINARY value of count bytes.
  LSTATUS Write(const UnicodeString& name, const BYTE* data, DWORD count);

  // Four bytes of the value into value on success; value unchanged otherwise.
  LSTATUS Read(const UnicodeString& name, DWORD& value) const;
  // A string of at most 259 characters (ERROR_MORE_DATA for a longer one,
  // value then unchanged); the text ends at its first NUL.
  LSTATUS Read(const UnicodeString& name, UnicodeString& value) const;
  // count: the buffer's capacity in, the bytes stored (or needed) out.
  LSTATUS Read(const UnicodeString& name, BYTE* data, DWORD& count) const;

  HKEY handle() const { return key_; }
  const UnicodeString& path() const { return path_; }

private:
  HKEY key_ = nullptr;
  UnicodeString path_;
};

}  // namespace QXMFCCommon
