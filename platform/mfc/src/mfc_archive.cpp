/*
 * Turns strings and 32-bit integers into bytes and back. Writes all end in put; reads go through
 * get, except a string's characters, which are taken straight from the data once the length has
 * been checked. Values carry no type tag, so a load must ask for them in the order they were
 * stored.
 */
#include "mfc/mfc_archive.h"

#include <cstring>

#include <unicode/ucnv.h>

CArchive::CArchive(std::vector<uint8_t>& out) : m_out(&out) {}

// A null pointer counts as no data whatever size says, so the first read throws endOfFile.
CArchive::CArchive(const void* data, size_t size)
    : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}

void CArchive::put(const void* p, size_t n) {
  if (!m_out) throw CArchiveException(CArchiveException::readOnly);
  const auto* b = static_cast<const uint8_t*>(p);
  m_out->insert(m_out->end(), b, b + n);
}

void CArchive::get(void* p, size_t n) {
  if (m_out) throw CArchiveException(CArchiveException::writeOnly);
  // Compares with what is left, since m_pos + n could wrap. A short read uses up the rest, so no
  // later read can resume in the middle of a value.
  if (n > m_size - m_pos) {
    m_pos = m_size;
    throw CArchiveException(CArchiveException::endOfFile);
  }
  if (n) std::memcpy(p, m_data + m_pos, n);
  m_pos += n;
}

CArchive& CArchive::operator<<(uint32_t value) {
  const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  put(b, 4);
  return *this;
}

CArchive& CArchive::operator<<(int32_t value) { return *this << uint32_t(value); }

CArchive& CArchive::operator>>(uint32_t& value) {
  uint8_t b[4];
  get(b, 4);
  value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return *this;
}

CArchive& CArchive::operator>>(int32_t& value) {
  uint32_t u;
  *this >> u;
  value = int32_t(u);
  return *this;
}

// The Unicode marker FF FE FF, then the length in units: one byte below
// 0xFF, else FF and 16 bits below 0xFFFE (that value is the marker), else
// FF FFFF and 32 bits.
CArchive& CArchive::operator<<(const icu::UnicodeString& text) {
  const uint8_t marker[3] = {0xFF, 0xFE, 0xFF};
  put(marker, 3);
  const uint32_t n = uint32_t(text.length());
  if (n < 0xFF) {
    const uint8_t b = uint8_t(n);
    put(&b, 1);
  } else if (n < 0xFFFE) {
    // A length of 255 is stored here as FF FF 00, because a lone FF byte announces the wider form.
    const uint8_t b[3] = {0xFF, uint8_t(n), uint8_t(n >> 8)};
    put(b, 3);
  } else {
    const uint8_t b[3] = {0xFF, 0xFF, 0xFF};
    put(b, 3);
    *this << n;
  }
  std::vector<uint8_t> units(size_t(n) * 2);
  for (uint32_t i = 0; i < n; ++i) {
    const char16_t u = text.charAt(int32_t(i));
    units[i * 2] = uint8_t(u);
    units[i * 2 + 1] = uint8_t(u >> 8);
  }
  put(units.data(), units.size());
  return *this;
}

// The length of the next string, and whether its characters are 16-bit.
uint64_t CArchive::readStringLength(bool& wide) {
  wide = false;
  // The all-ones value of each width means that a wider length follows. The marker only sets wide
  // and goes round again for the real length: FF FE FF 02 gives 2 with wide set.
  for (;;) {
    uint8_t b;
    get(&b, 1);
    if (b < 0xFF) return b;
    uint8_t w[2];
    get(w, 2);
    const uint16_t word = uint16_t(w[0] | w[1] << 8);
    if (word == 0xFFFE) {
      // The Unicode marker comes once, before the length.
      if (wide) throw CArchiveException(CArchiveException::genericException);
      wide = true;
      continue;
    }
    if (word < 0xFFFF) return word;
    uint32_t dword;
    *this >> dword;
    if (dword < 0xFFFFFFFFu) return dword;
    uint32_t lo, hi;
    *this >> lo >> hi;
    return uint64_t(hi) << 32 | lo;
  }
}

CArchive& CArchive::operator>>(icu::UnicodeString& text) {
  bool wide = false;
  const uint64_t n = readStringLength(wide);
  const uint64_t bytes = wide ? n * 2 : n;
  // The test of n comes first because n * 2 can wrap: 2^63 units would give 0 bytes. It also keeps
  // the casts of n to int32_t exact.
  if (n > uint64_t(INT32_MAX) || bytes > m_size - m_pos) {
    m_pos = m_size;
    throw CArchiveException(CArchiveException::endOfFile);
  }
  const uint8_t* p = m_data + m_pos;
  m_pos += size_t(bytes);
  if (wide) {
    icu::UnicodeString out;
    char16_t* buf = out.getBuffer(int32_t(n));
    for (uint64_t i = 0; i < n; ++i) buf[i] = char16_t(p[i * 2] | p[i * 2 + 1] << 8);
    out.releaseBuffer(int32_t(n));
    text = out;
  } else {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("windows-932", &status);
    if (U_FAILURE(status)) throw CArchiveException(CArchiveException::genericException);
    text = icu::UnicodeString(reinterpret_cast<const char*>(p), int32_t(n), cnv, status);
    // Closed before the status is looked at, so the converter is also released when the conversion
    // failed.
    ucnv_close(cnv);
    if (U_FAILURE(status)) throw CArchiveException(CArchiveException::genericException);
  }
  return *this;
}
