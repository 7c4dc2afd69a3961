// The byte archive: a store into bytes or a load from bytes, with strings in
// MFC's Unicode string form and 4-byte little-endian integers. A load that
// runs past the end of the data or meets a malformed string throws
// CArchiveException; nothing is allocated from a length the data cannot hold.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

class CArchiveException {
public:
  enum {
    none = 0,
    genericException = 1,
    readOnly = 2,
    endOfFile = 3,
    writeOnly = 4,
    badIndex = 5,
    badClass = 6,
    badSchema = 7,
  };
  explicit CArchiveException(int cause = none) : m_cause(cause) {}
  int m_cause;
};

class CArchive {
public:
  enum Mode { store = 0, load = 1 };

  // Storing: bytes are appended to out, which must outlive the archive.
  explicit CArchive(std::vector<uint8_t>& out);
  // Loading: the bytes must outlive the archive.
  CArchive(const void* data, size_t size);
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsStoring() const { return m_out != nullptr; }
  bool IsLoading() const { return m_out == nullptr; }
  // Loading: bytes not read yet.
  size_t GetRemaining() const { return m_size - m_pos; }

  CArchive& operator<<(int32_t value);
  CArchive& operator<<(uint32_t value);
  CArchive& operator<<(const icu::UnicodeString& text);
  CArchive& operator>>(int32_t& value);
  CArchive& operator>>(uint32_t& value);
  // Reads the Unicode form, and the single-byte form in the Japanese code
  // page that archives of single-byte builds hold.
  CArchive& operator>>(icu::UnicodeString& text);

private:
  void put(const void* p, size_t n);
  void get(void* p, size_t n);
  uint64_t readStringLength(bool& wide);

  std::vector<uint8_t>* m_out = nullptr;
  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
  size_t m_pos = 0;
};
