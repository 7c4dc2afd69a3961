// ASCIIHex and ASCII85 decoding. Both keep what they decoded before a syntax error.
#include "filter_internal.h"

namespace filters {
namespace {

int hexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool isHexSpace(uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// A group of 2 to 5 digits, the missing ones taken as 'u'; yields digits - 1 bytes.
bool putGroup(const uint8_t* digits, int count, Output& out) {
  uint64_t v = 0;
  for (int i = 0; i < 5; ++i) v = v * 85 + (i < count ? digits[i] : 84u);
  uint32_t w = static_cast<uint32_t>(v);  // larger values wrap
  uint8_t bytes[4] = {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16),
                      static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
  return out.append(bytes, static_cast<size_t>(count - 1));
}

}  // namespace

int DecodeAsciiHex(const uint8_t* in, size_t n, FtCMemBlockTD* out) {
  Output decoded;
  int high = -1;
  int rc = FT_OK;
  size_t i = 0;
  for (; i < n; ++i) {
    uint8_t c = in[i];
    if (isHexSpace(c)) continue;
    if (c == '>') break;
    int v = hexValue(c);
    if (v < 0) {
      rc = FT_ERR_ASCIIHEX;
      break;
    }
    if (high < 0) {
      high = v;
    } else {
      if (!decoded.put(static_cast<uint8_t>(high << 4 | v))) return FT_ERR_MEMORY;
      high = -1;
    }
  }
  if (rc == FT_OK && high >= 0 && !decoded.put(static_cast<uint8_t>(high << 4))) return FT_ERR_MEMORY;
  if (decoded.writeTo(out)) return FT_ERR_MEMORY;
  return rc;
}

int DecodeAscii85(const uint8_t* in, size_t n, FtCMemBlockTD* out) {
  Output decoded;
  uint8_t group[5];
  int count = 0;
  bool ended = false, bad = false;
  for (size_t i = 0; i < n && !ended && !bad; ++i) {
    uint8_t c = in[i];
    if (c >= '!' && c <= 'u') {
      group[count++] = static_cast<uint8_t>(c - '!');
      if (count == 5) {
        if (!putGroup(group, 5, decoded)) return FT_ERR_MEMORY;
        count = 0;
      }
    } else if (c == 'z') {
      if (count != 0) bad = true;  // 'z' inside a group
      else if (!decoded.fill(0, 4)) return FT_ERR_MEMORY;
    } else if (c == '~') {
      ended = true;
    }
    // anything else, white space included, is skipped
  }
  // A last group of one digit carries no byte and is dropped.
  if (!bad && count >= 2 && !putGroup(group, count, decoded)) return FT_ERR_MEMORY;
  if (decoded.writeTo(out)) return FT_ERR_MEMORY;
  return ended && !bad ? FT_OK : FT_ERR_ASCII85;
}

}  // namespace filters
