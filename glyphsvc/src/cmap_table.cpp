// cmap subtable choice, the readers of formats 0, 2, 4, 12 and 14, the code
// conversion for CJK-encoded Windows subtables and the lookups.
#include "cmap_table.h"

#include <istream>

#include <unicode/ucnv.h>

#include "sfnt_face.h"
#include "sfnt_bytes.h"

namespace QXFontService_NS {

using QXCommonNS::QXError;

namespace {

using sfnt_bytes::be16;
using sfnt_bytes::be24;
using sfnt_bytes::be32;

using sfnt_bytes::latin;

// Returns false whatever happens, so a reader can report and fail in one statement. A null owner
// loses only the message, not the failure.
bool report(const FS_SfntOwner* owner, QXError& error, int code, const char* text) {
  if (owner) owner->makeSfntError(error, code, latin(text));
  return false;
}

// ICU converter names for the Windows encodings 2 to 5. convertCode sends only these here, which
// matters because ucnv_open given a null name opens the default converter.
const char* cjkConverter(int encoding) {
  switch (encoding) {
    case 2: return "ShiftJIS";
    case 3: return "GB2312";
    case 4: return "Big5";
    case 5: return "cp949";
    default: return nullptr;
  }
}

}  // namespace

// Fills at most one slot per format, in record order. Records with an unused platform, encoding or
// format are passed over, but a chosen subtable that cannot be read fails the whole table.
bool FS_SfntCmap::read(std::istream& s, uint32_t offset, uint32_t length, const FS_SfntOwner* owner, QXError& error) {
  // The whole table, in place when the file is mapped, else one read of it; the
  // subtables are taken from it.
  table = nullptr, tableSize = 0, tableKeep.reset();
  if (length < 4 || !sfnt_io::readAt(s, offset, length, table, tableKeep))
    return report(owner, error, kFontReadError, "'cmap' table read error");
  tableSize = length;
  const uint8_t* d = table;
  const uint16_t numTables = be16(d + 2);
  if (numTables == 0) return report(owner, error, kFontFileError, "'cmap' table has no record error");
  // A 4-byte header and 8 bytes per record: three records need 28 bytes.
  if (size_t(numTables) * 8 + 4 > length) return report(owner, error, kFontReadError, "'cmap' table record read error");

  int lastUnsupported = -1;
  for (size_t i = 0; i < numTables; ++i) {
    const uint8_t* r = d + 4 + i * 8;
    int platformID = be16(r), encodingID = be16(r + 2);
    const uint32_t subOffset = be32(r + 4);
    if (platformID == 0) {
      // Unicode records with encoding 3 or above are kept under encoding 1; the platform stays 0,
      // so convertCode leaves their codes as they are.
      if (encodingID <= 2) continue;
      encodingID = 1;
    } else if (platformID != 1 && platformID != 3) {
      continue;
    }
    // The first test keeps the subtraction from wrapping. It also guarantees at <= tableSize for
    // the format readers, which compute tableSize - at without checking again.
    if (subOffset > length || length - subOffset < 2)
      return report(owner, error, kFontReadError, "'cmap' table format read error");
    const int format = be16(d + subOffset);
    Slot* slot;
    switch (format) {
      case 0: slot = &f0; break;
      case 2: slot = &f2; break;
      case 4: slot = &f4; break;
      case 12: slot = &f12; break;
      case 14: slot = &f14; break;
      default:
        lastUnsupported = format;
        continue;
    }
    if (platformID == 1 && encodingID > 3 && encodingID != 25) continue;
    if (platformID == 3 && encodingID > 5 && encodingID != 10) continue;
    // The first record of a format wins, even when a later one has another platform. If a Unicode
    // record precedes a Windows one of the same format, the slot reports platform 0.
    if (slot->filled) continue;
    bool ok = false;
    switch (format) {
      case 0: ok = readFormat0(subOffset, owner, error); break;
      case 2: ok = readFormat2(subOffset, owner, error); break;
      case 4: ok = readFormat4(subOffset, owner, error); break;
      case 12: ok = readFormat12(subOffset, owner, error); break;
      case 14: ok = readFormat14(subOffset, owner, error); break;
    }
    if (!ok) return false;
    // Set only after the reader succeeds, since the lookups trust the fields of a slot that is
    // marked filled.
    slot->filled = true;
    slot->platformID = platformID;
    slot->encodingID = encodingID;
  }
  if (hasCharMap()) {
    // Format 12 replaces format 4 for lookups. The character count keeps the larger value found,
    // even if it came from the dropped subtable.
    if (f12.filled && f4.filled) f4.filled = false;
    return true;
  }
  if (lastUnsupported < 0) return report(owner, error, kFontFileError, "'cmap' table has no valid record error");
  char text[64];
  std::snprintf(text, sizeof text, "'cmap' table format %d unsupported", lastUnsupported);
  return report(owner, error, kFontFileError, text);
}

bool FS_SfntCmap::readFormat0(size_t at, const FS_SfntOwner* owner, QXError& error) {
  // 6 header bytes and 256 one-byte glyph numbers.
  if (tableSize - at < 262) return report(owner, error, kFontReadError, "'cmap' table format 0 read error");
  uint32_t used = 1;
  for (size_t i = 0; i < 256; ++i) {
    f0Glyphs[i] = table[at + 6 + i];
    if (f0Glyphs[i]) ++used;
  }
  // Each reader only raises the count, so it ends as the largest of the subtables read, not their
  // sum.
  if (used > embedableCharCount) embedableCharCount = used;
  return true;
}

bool FS_SfntCmap::readFormat2(size_t at, const FS_SfntOwner* owner, QXError& error) {
  const size_t room = tableSize - at;
  if (room < 518) return report(owner, error, kFontReadError, "'cmap' table format 2 read error");
  const uint8_t* b = table + at;
  f2Length = be16(b + 2);
  // Several high bytes may share a sub-header, so the sub-headers are those up
  // to the highest key rather than one per non-zero key.
  uint16_t keys[256];
  size_t n = 1;
  for (int i = 0; i < 256; ++i) {
    keys[i] = be16(b + 6 + 2 * size_t(i));
    // A key is 8 times its sub-header's index, so a highest key of 16 means three sub-headers.
    if (size_t(keys[i] / 8) + 1 > n) n = size_t(keys[i] / 8) + 1;
  }
  if (room < 518 + n * 8) return report(owner, error, kFontReadError, "'cmap' table format 2 SubHeaders read error");
  const uint8_t* subs = b + 518;
  uint32_t total = 0;
  for (int hi = 0; hi < 256; ++hi) {
    // Key 0 marks a high byte that starts no two-byte code, and its entry stays absent. High byte
    // 0 is always filled, because one-byte codes are looked up through it.
    if (hi != 0 && keys[hi] == 0) continue;
    const size_t index = keys[hi] / 8;
    const uint8_t* h = subs + index * 8;
    Format2Sub& sub = f2Subs[size_t(hi)];
    sub.present = true;
    sub.firstCode = be16(h);
    sub.entryCount = be16(h + 2);
    sub.idDelta = static_cast<int16_t>(be16(h + 4));
    const uint16_t idRangeOffset = be16(h + 6);
    // The glyph index array starts right after the n sub-headers.
    int64_t first = idRangeOffset == 0 ? 0 : (int64_t(8) * int64_t(index) + idRangeOffset - 8 * int64_t(n) + 8) / 2;
    // arrayStart counts from 1 so that 0 can mean "no glyphs"; a start before the array also
    // becomes 0. The offset is measured from its own field, 6 bytes into the sub-header: with n =
    // 2, index 1 and idRangeOffset 2, (8 + 2 - 16 + 8) / 2 = 1, the first element.
    sub.arrayStart = (idRangeOffset == 0 || first < 1) ? 0 : static_cast<uint32_t>(first);
    total += sub.entryCount;
  }
  if (total > embedableCharCount) embedableCharCount = total;
  // The array's size follows from the length the subtable states: 1046 bytes with two sub-headers
  // leave (1046 - 518 - 16) / 2 = 256 values. The test below makes sure the table really holds
  // them.
  int64_t values = (int64_t(f2Length) - 518 - 8 * int64_t(n)) / 2;
  if (values < 0) values = 0;
  if (room < 518 + 8 * n + size_t(values) * 2)
    return report(owner, error, kFontReadError, "'cmap' table format 2 glyphIndexArray read error");
  f2GlyphArray.resize(size_t(values));
  for (size_t i = 0; i < f2GlyphArray.size(); ++i) f2GlyphArray[i] = be16(subs + 8 * n + 2 * i);
  return true;
}

bool FS_SfntCmap::readFormat4(size_t at, const FS_SfntOwner* owner, QXError& error) {
  const size_t room = tableSize - at;
  if (room < 14) return report(owner, error, kFontReadError, "'cmap' table format 4 read error");
  const uint8_t* b = table + at;
  const uint16_t length = be16(b + 2);
  const uint16_t segCount = be16(b + 6) / 2;
  // endCount, pad, startCount, idDelta, idRangeOffset: the segments must fit.
  if ((length & 1) || length < 8u * segCount + 2 || length < 14)
    return report(owner, error, kFontFileError, "'cmap' table format length error");
  if (room < length) return report(owner, error, kFontReadError, "'cmap' table segment read error");
  f4Length = length;
  f4SegCount = segCount;
  f4At = at + 14;
  f4Size = size_t(length) - 14;
  // Four 16-bit arrays and the pad must fit after the 14-byte header. This lets the lookup read
  // them for every segment without further checks; only glyph addresses need their own test.
  if (f4Size < size_t(segCount) * 8 + 2) return report(owner, error, kFontFileError, "'cmap' table format length error");
  const uint8_t* d = table + f4At;
  uint32_t total = 0;
  for (size_t i = 0; i < segCount; ++i) {
    const uint16_t end = be16(d + 2 * i);
    const uint16_t startCode = be16(d + 2 * segCount + 2 + 2 * i);
    // The closing segment that ends at 0xFFFF is not counted. A segment 0x20 to 0x7E adds 95, and
    // one whose end lies before its start adds nothing.
    if (end == 0xFFFF) break;
    if (end >= startCode) total += uint32_t(end - startCode) + 1;
  }
  if (total > embedableCharCount) embedableCharCount = total;
  return true;
}

bool FS_SfntCmap::readFormat12(size_t at, const FS_SfntOwner* owner, QXError& error) {
  const size_t room = tableSize - at;
  if (room < 16) return report(owner, error, kFontReadError, "'cmap' table format 12 read error");
  const uint8_t* b = table + at;
  const uint32_t length = be32(b + 4);
  const uint32_t nGroups = be32(b + 12);
  // Dividing the length avoids an overflow that multiplying nGroups by 12 in 32 bits could cause.
  // A length of 40 has room for (40 - 16) / 12 = 2 groups.
  if (length < 16 || (length - 16) / 12 < nGroups)
    return report(owner, error, kFontFileError, "'cmap' table format 12 length error");
  if (room - 16 < uint64_t(nGroups) * 12) return report(owner, error, kFontReadError, "'cmap' table group read error");
  f12Length = length;
  f12Groups = nGroups;
  f12At = at + 16;
  // Summed in 64 bits, as a single group from 0 to 0xFFFFFFFF already exceeds 32 bits; the sum is
  // capped before it is stored.
  uint64_t total = 0;
  const uint8_t* g = table + f12At;
  for (size_t i = 0; i < nGroups; ++i) {
    const uint32_t a = be32(g + i * 12), e = be32(g + i * 12 + 4);
    if (e >= a) total += uint64_t(e - a) + 1;
  }
  if (total > 0xFFFFFFFFu) total = 0xFFFFFFFFu;
  if (total > embedableCharCount) embedableCharCount = static_cast<uint32_t>(total);
  return true;
}

bool FS_SfntCmap::readFormat14(size_t at, const FS_SfntOwner* owner, QXError& error) {
  const size_t room = tableSize - at;
  if (room < 10) return report(owner, error, kFontReadError, "'cmap' table format 14 read error");
  const uint8_t* b = table + at;
  const uint32_t length = be32(b + 2);
  if (length <= 10) return report(owner, error, kFontReadError, "'cmap' table format 14 header error");
  if (room < length) return report(owner, error, kFontReadError, "'cmap' variation selector read error");
  f14Length = length;
  // f14At lies past the 10-byte header, at the first record, and f14Size counts from there.
  f14At = at + 10;
  f14Size = length - 10;
  f14Records = be32(b + 6);
  // Only the records that lie inside the subtable are searched.
  if (f14Records > f14Size / 11) f14Records = static_cast<uint32_t>(f14Size / 11);
  return true;
}

// The order 12, 4, 2, 0 is repeated by the two getters below, convertCode and lookupConverted, and
// they must agree or a code would be converted for one subtable and searched in another. Format 14
// is left out because it only holds variation sequences.
int FS_SfntCmap::getActiveFormat() const {
  if (f12.filled) return 12;
  if (f4.filled) return 4;
  if (f2.filled) return 2;
  if (f0.filled) return 0;
  return -1;
}

int FS_SfntCmap::getPlatformID() const {
  const Slot* s = f12.filled ? &f12 : f4.filled ? &f4 : f2.filled ? &f2 : f0.filled ? &f0 : nullptr;
  return s ? s->platformID : -1;
}

int FS_SfntCmap::getEncodingID() const {
  const Slot* s = f12.filled ? &f12 : f4.filled ? &f4 : f2.filled ? &f2 : f0.filled ? &f0 : nullptr;
  return s ? s->encodingID : -1;
}

// Turns a Unicode value into the code the active subtable is keyed by. Only Windows subtables with
// encodings 0 to 5 can change it; 0 is returned when a CJK encoding has no such character.
int FS_SfntCmap::convertCode(int code) const {
  int platformID, encodingID;
  bool symbolArea = false;
  if (f12.filled) {
    platformID = f12.platformID;
    encodingID = f12.encodingID;
    // Looks at the first group's start code: 0xF020 gives 0xF0, which marks a font whose
    // characters sit in the private use area.
    symbolArea = f12Groups > 0 && ((be32(table + f12At) >> 8) & 0xFF) >= 0xF0;
  } else if (f4.filled) {
    platformID = f4.platformID;
    encodingID = f4.encodingID;
    symbolArea = f4SegCount > 0 && (be16(table + f4At + 2 * size_t(f4SegCount) + 2) >> 8) >= 0xF0;
  } else if (f2.filled) {
    platformID = f2.platformID;
    encodingID = f2.encodingID;
  } else {
    return code;
  }
  if (platformID != 3 || encodingID > 5) return code;
  if (encodingID == 0 || encodingID == 1) {
    // In such a font 0x41 is looked up as 0xF041, while 0xF041 itself is left alone.
    if (symbolArea && (code & 0xF000) == 0) return code | 0xF000;
    return code;
  }
  if (encodingID == 3) {
    // These two characters get fixed codes and never reach the converter.
    if (code == 0x00B7) return 0xA1A4;
    if (code == 0x2014) return 0xA1AA;
  }
  // The converter is given a single 16-bit unit, so values beyond that range have no conversion.
  if (code < 0 || code > 0xFFFF) return 0;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(cjkConverter(encodingID), &status);
  if (U_FAILURE(status) || !conv) return 0;
  // Unmappable characters give no bytes rather than a substitute.
  ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  UChar u = static_cast<UChar>(code);
  char out[4];
  // ICU functions do nothing when status already holds a failure, so it is cleared before the
  // conversion.
  status = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(conv, out, sizeof out, &u, 1, &status);
  ucnv_close(conv);
  if (U_FAILURE(status)) return 0;
  if (n == 1) return static_cast<uint8_t>(out[0]);
  // The lead byte becomes the high byte: 0x88 0x9F gives 0x889F. The casts matter where char is
  // signed.
  if (n == 2) return static_cast<uint8_t>(out[0]) * 256 + static_cast<uint8_t>(out[1]);
  return 0;
}

// 0xFFFF means "not found". In formats 4 and 12, useZeroGlyph lets a code that is mapped to glyph
// 0 return 0 instead.
uint16_t FS_SfntCmap::lookup(int code, bool useZeroGlyph) const {
  int c = convertCode(code);
  if (c < 0) return 0xFFFF;
  return lookupConverted(static_cast<uint32_t>(c), useZeroGlyph);
}

uint16_t FS_SfntCmap::lookupConverted(uint32_t c, bool useZeroGlyph) const {
  if (f12.filled) {
    // Signed bounds let hi become -1, both for an empty table and when the search moves below the
    // first group. The groups must be sorted by code.
    int64_t lo = 0, hi = int64_t(f12Groups) - 1;
    while (lo <= hi) {
      int64_t mid = (lo + hi) / 2;
      const uint8_t* g = table + f12At + size_t(mid) * 12;
      if (be32(g + 4) < c) {
        lo = mid + 1;
      } else if (c >= be32(g)) {
        // Glyphs run on from the group's first: a group from 0x41 with start glyph 36 maps 0x43 to
        // 38.
        uint16_t glyph = static_cast<uint16_t>(be32(g + 8) + (c - be32(g)));
        return glyph == 0 && !useZeroGlyph ? 0xFFFF : glyph;
      } else {
        hi = mid - 1;
      }
    }
    return 0xFFFF;
  }
  if (f4.filled) {
    if (c > 0xFFFF) return 0xFFFF;
    const size_t seg = f4SegCount;
    const uint8_t* d = table + f4At;
    const size_t startAt = 2 * seg + 2, deltaAt = 4 * seg + 2, rangeAt = 6 * seg + 2;
    // hi = segCount reads the reserved pad (0) as its end code.
    int64_t lo = 0, hi = int64_t(seg);
    while (lo <= hi) {
      int64_t mid = (lo + hi) / 2;
      const uint16_t end = be16(d + 2 * size_t(mid));
      if (end < c) {
        lo = mid + 1;
        continue;
      }
      // The pad passes the end test when c is 0 or the pad is not 0, but it is no segment, and the
      // arrays read below have no entry for it.
      if (size_t(mid) >= seg) return 0xFFFF;
      const uint16_t start = be16(d + startAt + 2 * size_t(mid));
      if (c < start) {
        hi = mid - 1;
        continue;
      }
      const uint16_t delta = be16(d + deltaAt + 2 * size_t(mid));
      const uint16_t range = be16(d + rangeAt + 2 * size_t(mid));
      uint16_t glyph;
      if (range == 0) {
        // The sum wraps at 16 bits, which is how negative deltas work: 0x41 + 0xFFE3 gives 36.
        glyph = static_cast<uint16_t>(c + delta);
      } else {
        // The glyph address must lie inside the subtable.
        const size_t at = rangeAt + 2 * size_t(mid) + 2 * size_t(range / 2) + 2 * size_t(c - start);
        if (at + 2 > f4Size) return 0xFFFF;
        const uint16_t v = be16(d + at);
        // An entry of 0 means no glyph, so the delta must not be added to it.
        glyph = v == 0 ? 0 : static_cast<uint16_t>(v + delta);
      }
      return glyph == 0 && !useZeroGlyph ? 0xFFFF : glyph;
    }
    return 0xFFFF;
  }
  if (f2.filled) {
    if (c == 0 || c > 0xFFFF) return 0xFFFF;
    // The high byte picks the sub-header and the low byte is searched in it: 0x8140 uses entry
    // 0x81 with low byte 0x40. Codes below 256 use entry 0.
    const Format2Sub& sub = f2Subs[(c >> 8) & 0xFF];
    if (!sub.present) return 0xFFFF;
    const uint32_t low = c & 0xFF;
    if (low < sub.firstCode || low >= uint32_t(sub.firstCode) + sub.entryCount || sub.arrayStart == 0) return 0xFFFF;
    // The final -1 undoes the count from 1: arrayStart 1, firstCode 0x40 and low byte 0x42 give
    // index 2.
    const uint64_t index = uint64_t(sub.arrayStart) + low - sub.firstCode - 1;
    if (index >= f2GlyphArray.size() || f2GlyphArray[size_t(index)] == 0) return 0xFFFF;
    return static_cast<uint16_t>(f2GlyphArray[size_t(index)] + sub.idDelta);
  }
  if (f0.filled) {
    if (c < 256 && f0Glyphs[c] != 0) return f0Glyphs[c];
    return 0xFFFF;
  }
  return 0xFFFF;
}

// Finds the selector's record, then tries its default ranges, which defer to the ordinary lookup,
// and then its explicit glyphs. 0xFFFF means the sequence is not listed.
uint16_t FS_SfntCmap::variation(int code, int selector, bool useZeroGlyph) const {
  if (!f14.filled) return 0xFFFF;
  const size_t size = f14Size;
  const uint8_t* d = table + f14At;
  // Offsets in the records are relative to the subtable start, 10 bytes before d.
  auto at = [&](uint32_t offset, size_t need) -> const uint8_t* {
    if (offset < 10) return nullptr;
    size_t o = offset - 10;
    if (o > size || need > size - o) return nullptr;
    return d + o;
  };
  // hi is exclusive here, as unsigned bounds could not go below 0. Each record has 11 bytes: a
  // 3-byte selector and two 4-byte offsets.
  uint32_t lo = 0, hi = f14Records;
  const uint8_t* rec = nullptr;
  const uint32_t sel = static_cast<uint32_t>(selector);
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    const uint8_t* r = d + size_t(mid) * 11;
    uint32_t v = be24(r);
    if (v == sel) {
      rec = r;
      break;
    }
    if (sel < v)
      hi = mid;
    else
      lo = mid + 1;
  }
  if (!rec) return 0xFFFF;
  const uint32_t c = static_cast<uint32_t>(code);
  const uint32_t defaultOffset = be32(rec + 3), nonDefaultOffset = be32(rec + 7);
  if (defaultOffset != 0) {
    if (const uint8_t* t = at(defaultOffset, 4)) {
      uint32_t n = be32(t);
      // The stated count is cut to the entries that fit, so the search cannot leave the subtable.
      // With size 100 and the list at 60, (100 - 64) / 4 = 9 ranges remain. The subtraction cannot
      // wrap, since at() has already ensured the 4 count bytes.
      const size_t room = (size - (size_t(t - d) + 4)) / 4;
      if (n > room) n = static_cast<uint32_t>(room);
      uint32_t l = 0, h = n;
      while (l < h) {
        uint32_t m = (l + h) / 2;
        const uint8_t* r = t + 4 + size_t(m) * 4;
        // The fourth byte is the number of further codes: start 0x4E00 with 2 covers 0x4E00 to
        // 0x4E02.
        const uint32_t start = be24(r), end = start + r[3];
        if (c >= start && c <= end) return lookup(code, useZeroGlyph);
        if (c < start)
          h = m;
        else
          l = m + 1;
      }
    }
  }
  if (nonDefaultOffset != 0) {
    if (const uint8_t* t = at(nonDefaultOffset, 4)) {
      uint32_t n = be32(t);
      if (n == 0 || (n & 0x80000000u)) return 0xFFFF;
      const size_t room = (size - (size_t(t - d) + 4)) / 5;
      if (n > room) n = static_cast<uint32_t>(room);
      uint32_t l = 0, h = n;
      while (l < h) {
        uint32_t m = (l + h) / 2;
        const uint8_t* r = t + 4 + size_t(m) * 5;
        const uint32_t v = be24(r);
        // The listed glyph is returned as it stands, without regard to useZeroGlyph.
        if (v == c) return be16(r + 3);
        if (c < v)
          h = m;
        else
          l = m + 1;
      }
    }
  }
  return 0xFFFF;
}

}  // namespace QXFontService_NS
