// The 'CFF ' table of an OpenType font: INDEX and DICT readers, the table's
// Top DICT, strings, encoding and charset, and the readers of the Private
// DICTs, FDSelect and FDArray that the font program writers use.
//
// Every reader is bounded by the table: offsets, counts and lengths read from
// the font are checked against the table's length before anything is read or
// allocated for them.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include <corelib/qxmemstream.h>
#include <corelib/qxvalue.h>

#include "glyphsvc/font_types.h"
#include "t1_keywords.h"

namespace QXFontService_NS {

using QXCommonNS::QXMemStream;

// Where a 'CFF ' table lies in its stream. length is clamped to the stream's end.
struct FS_CFFTable {
  std::istream* in = nullptr;
  uint64_t offset = 0;
  uint64_t length = 0;

  // The table at offset, of at most maxLength bytes (the stream's end bounds it).
  static bool locate(std::istream& in, uint64_t offset, uint64_t maxLength, FS_CFFTable& out);
  // Reads n bytes at a table-relative position; false when they pass the end.
  bool readAt(uint64_t pos, size_t n, std::string& out) const;
  bool readAt(uint64_t pos, size_t n, void* out) const;
};

// The 3 header bytes of an INDEX as they stand in the file: count, offSize.
struct FS_CFFIndex {
  unsigned char bytes[3] = {0, 0, 0};

  uint16_t count() const { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }
  int offSize() const { return bytes[2]; }
  // Offset i of the offset bytes; 0 when offSize is not 1 to 4 or i is out of range.
  uint32_t readOffset(const std::string& offsets, int i) const;
  // Copies one whole INDEX from in (at its start) to out, reading at most
  // limit bytes; bool.
  bool copy(QXMemStream& out, std::istream& in, uint64_t limit = UINT64_MAX);
};

// An INDEX read up to its data: header, offsets, the data's table position.
// The offsets are checked: the first is 1, none falls, the last stays in the table.
struct FS_CFFIndexInfo {
  FS_CFFIndex header;
  std::string offsets;
  uint64_t dataStart = 0;  // table-relative
  uint32_t dataLength = 0;

  uint16_t count() const { return header.count(); }
  uint32_t offset(int i) const { return header.readOffset(offsets, i); }
  // The table position just after the INDEX.
  uint64_t end() const { return dataStart + dataLength; }
};

// Reads the INDEX at a table-relative position; false on a short read or bad offsets.
bool FS_ReadCFFIndex(const FS_CFFTable& table, uint64_t pos, FS_CFFIndexInfo& out);
// Reads element index of an INDEX into bytes; bool.
bool FS_ReadCFFIndexElement(const FS_CFFTable& table, const FS_CFFIndexInfo& index, unsigned element,
                            std::string& bytes);
// Every Global Subr as a byte string; false on any failure (subrs may be partly filled).
bool FS_ReadCFFGlobalSubrs(const FS_CFFTable& table, std::vector<std::string>& subrs);

class FS_CFFDict {
public:
  // Decodes the operand at cursor (not past end) and moves the cursor past it;
  // false when the operand is cut short or the byte is no operand.
  static bool readOperand(QXValue& out, const unsigned char*& cursor, const unsigned char* end);

  // Walks a DICT: calls onOperator(op, operands) for each operator, op being
  // b or 0x0C00 | b for the two-byte operator (12, b). False on a truncated DICT.
  template <class F>
  static bool walk(const std::string& bytes, F onOperator);
};

// Ranges {first, last, base} of a charset, in file order.
class FS_CFFRangeMap {
public:
  struct Range {
    uint16_t first, last, base;
  };
  void add(uint16_t first, uint16_t last, uint16_t base) { ranges.push_back({first, last, base}); }
  uint16_t mapID(uint16_t id, uint16_t defaultValue) const;
  const std::vector<Range>& getRanges() const { return ranges; }

private:
  std::vector<Range> ranges;
};

class FS_CFFData {
public:
  bool isCIDKeyed = false;
  uint16_t registrySID = 0;
  uint16_t orderingSID = 0;
  int32_t supplement = 0;
  std::vector<std::string> strings;
  std::vector<unsigned char> encodingCodes;
  std::vector<uint16_t> charsetIDs;
  FS_CFFRangeMap idToGlyph;
  FS_CFFRangeMap glyphToID;
  QXValue topDict;
  // The glyphs whose outlines CharStrings holds: 0 when its INDEX cannot be read.
  uint16_t charStringCount = 0;

  // Fills the object from the table at tableOffset (at most tableLength bytes);
  // what was stored before a failure stays.
  bool read(std::istream& in, int64_t tableOffset, uint64_t tableLength = UINT64_MAX);
  bool read(const FS_CFFTable& table);

  // The text of a string identifier; null for 0 and for one beyond the strings.
  const char* getString(uint16_t id) const;
  uint16_t getStringID(uint16_t glyph) const;
  // Registry, ordering and supplement of a CID-keyed font; false for any other font or a
  // string identifier that names nothing.
  bool getCIDSystemInfo(FS_CIDSystemInfo& out) const;
  uint16_t getGlyphIDFromCID(uint16_t cid) const;

  // An integer Top DICT entry (0 when absent).
  int32_t topInt(FS_Type1Keyword key) const { return FS_GetKeywordItem(topDict, key).getIntegerValue(); }
};

// Parses a Top DICT or a Font DICT into target as the Top DICT table stores it.
// Sets the ROS members of data when data is given. False on a truncated DICT.
bool FS_ParseCFFTopDict(const std::string& bytes, QXValue& target, FS_CFFData* data);

// A Private DICT of size bytes at a table position, keyed by keyword: numbers,
// delta lists made absolute (items 1..n), ForceBold as the name true or false.
bool FS_ReadCFFPrivateDict(const FS_CFFTable& table, uint64_t offset, uint32_t size, QXValue& out);
// The local subroutines of the Private DICT at privateOffset (none when Subrs is 0).
bool FS_ReadCFFLocalSubrs(const FS_CFFTable& table, uint64_t privateOffset, const QXValue& privateDict,
                          std::vector<std::string>& subrs);

// FDSelect as ranges {first glyph, last glyph, font DICT index} in file order.
class FS_CFFFDSelect {
public:
  struct Range {
    uint16_t first, last;
    uint8_t fd;
  };
  void add(uint16_t first, uint16_t last, uint8_t fd) { ranges.push_back({first, last, fd}); }
  uint8_t lookup(uint16_t glyph, uint8_t defaultValue = 255) const;
  const std::vector<Range>& getRanges() const { return ranges; }
  int format = -1;

private:
  std::vector<Range> ranges;
};

// FDSelect formats 0 and 3 at the Top DICT's FDSelect offset.
bool FS_ReadCFFFDSelect(const FS_CFFTable& table, const FS_CFFData& data, FS_CFFFDSelect& out);

// One Font DICT of FDArray: its Private DICT (empty when it has none) and local subroutines.
struct FS_CFFFontDict {
  QXValue fontDict;
  QXValue privateDict;
  std::vector<std::string> localSubrs;
};
bool FS_ReadCFFFDArray(const FS_CFFTable& table, const FS_CFFData& data, std::vector<FS_CFFFontDict>& out);
// The Top DICT's own Private DICT and local subroutines (a font that is not CID-keyed).
bool FS_ReadCFFTopPrivate(const FS_CFFTable& table, const FS_CFFData& data, FS_CFFFontDict& out);

// ---------------------------------------------------------------------------

template <class F>
bool FS_CFFDict::walk(const std::string& bytes, F onOperator) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  std::vector<QXValue> operands;
  while (p < end) {
    unsigned char b = *p;
    if (b >= 28 && b != 31 && b != 255) {
      QXValue v;
      if (!readOperand(v, p, end)) return false;
      // A DICT holds at most 48 operands per operator.
      if (operands.size() >= 48) return false;
      operands.push_back(v);
      continue;
    }
    ++p;
    int op = b;
    if (b == 12) {
      if (p >= end) return false;
      op = 0x0C00 | *p++;
    }
    onOperator(op, operands);
    operands.clear();
  }
  return true;
}

}  // namespace QXFontService_NS
