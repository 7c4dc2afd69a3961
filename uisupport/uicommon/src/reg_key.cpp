/*
 * Wraps one registry key handle with typed reads and writes. Open has to succeed before values are
 * accessed, and it closes a key opened earlier. The destructor closes whatever is still open. Each
 * call returns the registry's own status code, and names pass through a terminated copy.
 */
#include <cstring>

#include "uicommon/qm_regkey.h"

namespace QXMFCCommon {

namespace {

// A NUL-terminated copy of the text for the registry functions.
struct Wide {
  // The pointer from c_str belongs to this copy, so the object must outlive the registry call.
  explicit Wide(const UnicodeString& s) : text(s) {}
  const char16_t* c_str() { return reinterpret_cast<const char16_t*>(text.getTerminatedBuffer()); }
  UnicodeString text;
};

}  // namespace

// Only the path is copied. Sharing the handle would let two objects close the same key, so a copy
// has to be opened itself.
QMRegKey::QMRegKey(const QMRegKey& other) : path_(other.path_) {}

QMRegKey& QMRegKey::operator=(const QMRegKey& other) {
  if (this != &other) {
    Close();
    path_ = other.path_;
  }
  return *this;
}

QMRegKey::~QMRegKey() { Close(); }

LSTATUS QMRegKey::Open(HKEY root, const UnicodeString& subKey, REGSAM access) {
  Close();
  // The path is remembered even when opening fails.
  path_ = subKey;
  Wide path(subKey);
  return RegOpenKeyExW(root, path.c_str(), 0, access, &key_);
}

void QMRegKey::Close() {
  if (key_) RegCloseKey(key_);
  // Cleared so that a second Close, or the destructor, does nothing.
  key_ = nullptr;
}

LSTATUS QMRegKey::Write(const UnicodeString& name, DWORD value) {
  Wide n(name);
  return RegSetValueExW(key_, n.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LSTATUS QMRegKey::Write(const UnicodeString& name, const UnicodeString& value) {
  Wide n(name), v(value);
  const char16_t* text = v.c_str();
  // The size is in bytes and includes the terminator: "ab" is stored as 6 bytes.
  return RegSetValueExW(key_, n.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>((value.length() + 1) * sizeof(char16_t)));
}

LSTATUS QMRegKey::Write(const UnicodeString& name, const BYTE* data, DWORD count) {
  Wide n(name);
  return RegSetValueExW(key_, n.c_str(), 0, REG_BINARY, data, count);
}

LSTATUS QMRegKey::Read(const UnicodeString& name, DWORD& value) const {
  Wide n(name);
  // Reading into a local leaves the caller's value untouched on failure.
  DWORD read = value, size = sizeof read;
  LSTATUS status = RegQueryValueExW(key_, n.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size);
  if (status == ERROR_SUCCESS) value = read;
  return status;
}

LSTATUS QMRegKey::Read(const UnicodeString& name, UnicodeString& value) const {
  Wide n(name);
  // A text that does not fit in MAX_PATH characters makes the query fail, and value stays as it
  // was.
  char16_t buffer[MAX_PATH] = {};
  DWORD size = sizeof buffer;
  LSTATUS status = RegQueryValueExW(key_, n.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  if (status != ERROR_SUCCESS) return status;
  // Stored text may lack a terminator, so the scan also stops at the end of the buffer.
  int32_t length = 0;
  while (length < MAX_PATH && buffer[length]) ++length;
  value.setTo(buffer, length);
  return status;
}

LSTATUS QMRegKey::Read(const UnicodeString& name, BYTE* data, DWORD& count) const {
  Wide n(name);
  // On entry count is the capacity of data in bytes, on success the number of bytes read.
  return RegQueryValueExW(key_, n.c_str(), nullptr, nullptr, data, &count);
}

}  // namespace QXMFCCommon
