#include "cff_table.h"

#include "glyphsvc/font_types.h"
#include "sfnt_bytes.h"

#include <algorithm>
#include <istream>

#include <corelib/qxname.h>

namespace QXFontService_NS {

using QXCommonNS::QXTokenizer;

// ---------------------------------------------------------------------------
// Table access

bool FS_CFFTable::locate(std::istream& in, uint64_t offset, uint64_t maxLength, FS_CFFTable& out) {
  in.clear();
  in.seekg(0, std::ios::end);
  std::streamoff end = in.tellg();
  if (!in || end < 0 || offset > static_cast<uint64_t>(end)) {
    in.clear();
    return false;
  }
  out.in = &in;
  out.offset = offset;
  out.length = std::min<uint64_t>(maxLength, static_cast<uint64_t>(end) - offset);
  return true;
}

bool FS_CFFTable::readAt(uint64_t pos, size_t n, void* out) const {
  if (!in || pos > length || n > length - pos) return false;
  in->clear();
  in->seekg(static_cast<std::streamoff>(offset + pos));
  if (!*in) return false;
  if (n) in->read(static_cast<char*>(out), static_cast<std::streamsize>(n));
  return static_cast<size_t>(in->gcount()) == n || n == 0;
}

bool FS_CFFTable::readAt(uint64_t pos, size_t n, std::string& out) const {
  if (!in || pos > length || n > length - pos) return false;
  out.resize(n);
  return readAt(pos, n, out.data());
}

namespace {

using sfnt_bytes::be16;

bool readU8(const FS_CFFTable& t, uint64_t pos, uint8_t& v) { return t.readAt(pos, 1, &v); }
bool readU16(const FS_CFFTable& t, uint64_t pos, uint16_t& v) {
  unsigned char b[2];
  if (!t.readAt(pos, 2, b)) return false;
  v = be16(b);
  return true;
}

QXCommonNS::QXName key(FS_Type1Keyword k) { return QXCommonNS::QXName(static_cast<QXCommonNS::QXNameEnum>(k)); }

QXValue operandArray(const std::vector<QXValue>& ops) {
  QXValue a;
  for (size_t i = 0; i < ops.size(); ++i)
    a.setNamedItem(QXCommonNS::QXName(static_cast<QXCommonNS::QXNameEnum>(i + 1)), ops[i]);
  if (ops.empty()) a = QXValue(QXCommonNS::QXNamedValueMap());
  return a;
}

}  // namespace

// ---------------------------------------------------------------------------
// INDEX

uint32_t FS_CFFIndex::readOffset(const std::string& offsets, int i) const {
  int size = offSize();
  if (size < 1 || size > 4 || i < 0) return 0;
  size_t at = static_cast<size_t>(i) * size;
  if (at + size > offsets.size()) return 0;
  uint32_t v = 0;
  for (int k = 0; k < size; ++k) v = (v << 8) | static_cast<unsigned char>(offsets[at + k]);
  return v;
}

bool FS_CFFIndex::copy(QXMemStream& out, std::istream& in, uint64_t limit) {
  if (limit < 2 || !in.read(reinterpret_cast<char*>(bytes), 2)) return false;
  if (count() == 0) {
    out.write(reinterpret_cast<const char*>(bytes), 2);
    return static_cast<bool>(out);
  }
  if (limit < 3 || !in.read(reinterpret_cast<char*>(bytes + 2), 1)) return false;
  if (offSize() < 1 || offSize() > 4) return false;
  out.write(reinterpret_cast<const char*>(bytes), 3);
  size_t n = (static_cast<size_t>(count()) + 1) * offSize();
  if (n > limit - 3) return false;
  std::string offsets(n, '\0');
  if (!in.read(offsets.data(), static_cast<std::streamsize>(n))) return false;
  out.write(offsets.data(), static_cast<std::streamsize>(n));
  uint32_t last = readOffset(offsets, count());
  if (last == 0 || last - 1 > limit - 3 - n) return false;
  return out.copyStream(in, last - 1) == last - 1;
}

bool FS_ReadCFFIndex(const FS_CFFTable& table, uint64_t pos, FS_CFFIndexInfo& out) {
  out = FS_CFFIndexInfo();
  if (!table.readAt(pos, 2, out.header.bytes)) return false;
  if (out.count() == 0) {
    out.dataStart = pos + 2;
    return true;
  }
  if (!table.readAt(pos + 2, 1, out.header.bytes + 2)) return false;
  int size = out.header.offSize();
  if (size < 1 || size > 4) return false;
  size_t n = (static_cast<size_t>(out.count()) + 1) * size;
  if (!table.readAt(pos + 3, n, out.offsets)) return false;
  out.dataStart = pos + 3 + n;
  uint32_t prev = out.offset(0);
  if (prev != 1) return false;
  for (int i = 1; i <= out.count(); ++i) {
    uint32_t o = out.offset(i);
    if (o < prev) return false;
    prev = o;
  }
  out.dataLength = prev - 1;
  return out.dataLength <= table.length - out.dataStart;
}

bool FS_ReadCFFIndexElement(const FS_CFFTable& table, const FS_CFFIndexInfo& index, unsigned i,
                            std::string& bytes) {
  if (i >= index.count()) return false;
  uint32_t start = index.offset(static_cast<int>(i)), end = index.offset(static_cast<int>(i) + 1);
  if (start == 0 || end < start) return false;
  return table.readAt(index.dataStart + start - 1, end - start, bytes);
}

bool FS_ReadCFFGlobalSubrs(const FS_CFFTable& table, std::vector<std::string>& subrs) {
  subrs.clear();
  uint64_t pos = 4;
  FS_CFFIndexInfo index;
  for (int k = 0; k < 3; ++k) {  // Name, Top DICT and String INDEX
    if (!FS_ReadCFFIndex(table, pos, index)) return false;
    pos = index.end();
  }
  if (!FS_ReadCFFIndex(table, pos, index)) return false;
  for (unsigned i = 0; i < index.count(); ++i) {
    subrs.emplace_back();
    if (!FS_ReadCFFIndexElement(table, index, i, subrs.back())) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// DICT operands

bool FS_CFFDict::readOperand(QXValue& out, const unsigned char*& cursor, const unsigned char* end) {
  const unsigned char* p = cursor;
  if (p >= end) return false;
  unsigned char b0 = *p;
  size_t left = static_cast<size_t>(end - p);
  if (b0 == 28) {
    if (left < 3) return false;
    out = QXValue(static_cast<int32_t>(static_cast<int16_t>(be16(p + 1))));
    cursor = p + 3;
  } else if (b0 == 29) {
    if (left < 5) return false;
    uint32_t u = (uint32_t(p[1]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 8) | p[4];
    out = QXValue(static_cast<int32_t>(u));
    cursor = p + 5;
  } else if (b0 == 30) {
    std::string text;
    ++p;
    bool done = false;
    while (!done) {
      if (p >= end) return false;
      unsigned char byte = *p++;
      for (int nib : {byte >> 4, byte & 0x0F}) {
        if (nib <= 9) text += static_cast<char>('0' + nib);
        else if (nib == 0xA) text += '.';
        else if (nib == 0xB) text += 'E';
        else if (nib == 0xC) text += "E-";
        else if (nib == 0xE) text += '-';
        else if (nib == 0xF) { done = true; break; }
      }
      // Real numbers are short; a run of nibbles without an end is no number.
      if (text.size() > 64) return false;
    }
    QXTokenizer tokenizer(icu::UnicodeString::fromUTF8(text));
    QXValue v = tokenizer.nextTokenValueExp();
    out = v.isNumeric() ? v : QXValue(static_cast<int32_t>(0));
    cursor = p;
  } else if (b0 >= 32 && b0 <= 246) {
    out = QXValue(static_cast<int32_t>(b0) - 139);
    cursor = p + 1;
  } else if (b0 >= 247 && b0 <= 250) {
    if (left < 2) return false;
    out = QXValue((b0 - 247) * 256 + p[1] + 108);
    cursor = p + 2;
  } else if (b0 >= 251 && b0 <= 254) {
    if (left < 2) return false;
    out = QXValue(-(b0 - 251) * 256 - p[1] - 108);
    cursor = p + 2;
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Top DICT

namespace {

enum EntryKind { kInteger, kBoolean, kArray };
struct TopEntry {
  int op;
  FS_Type1Keyword key;
  EntryKind kind;
};

const TopEntry kTopEntries[] = {
    {0, FS_T1K_version, kInteger},           {1, FS_T1K_Notice, kInteger},
    {0x0C00, FS_T1K_Copyright, kInteger},    {2, FS_T1K_FullName, kInteger},
    {3, FS_T1K_FamilyName, kInteger},        {4, FS_T1K_Weight, kInteger},
    {0x0C01, FS_T1K_isFixedPitch, kBoolean}, {0x0C02, FS_T1K_ItalicAngle, kInteger},
    {0x0C03, FS_T1K_UnderlinePosition, kInteger}, {0x0C04, FS_T1K_UnderlineThickness, kInteger},
    {0x0C05, FS_T1K_PaintType, kInteger},    {0x0C06, FS_T1K_CharstringType, kInteger},
    {0x0C07, FS_T1K_FontMatrix, kArray},     {13, FS_T1K_UniqueID, kInteger},
    {5, FS_T1K_FontBBox, kArray},            {0x0C08, FS_T1K_StrokeWidth, kInteger},
    {14, FS_T1K_XUID, kInteger},             {15, FS_T1K_charset, kInteger},
    {16, FS_T1K_Encoding, kInteger},         {17, FS_T1K_CharStrings, kInteger},
    {18, FS_T1K_Private, kArray},            {0x0C14, FS_T1K_SyntheticBase, kInteger},
    {0x0C15, FS_T1K_PostScript, kInteger},   {0x0C16, FS_T1K_BaseFontName, kInteger},
    {0x0C17, FS_T1K_BaseFontBlend, kArray},  {0x0C1E, FS_T1K_ROS, kArray},
    {0x0C1F, FS_T1K_CIDFontVersion, kInteger}, {0x0C20, FS_T1K_CIDFontRevision, kInteger},
    {0x0C21, FS_T1K_CIDFontType, kInteger},  {0x0C22, FS_T1K_CIDCount, kInteger},
    {0x0C23, FS_T1K_UIDBase, kInteger},      {0x0C24, FS_T1K_FDArray, kInteger},
    {0x0C25, FS_T1K_FDSelect, kInteger},     {0x0C26, FS_T1K_FontName, kInteger},
};

const TopEntry* findTopEntry(int op) {
  for (const TopEntry& e : kTopEntries)
    if (e.op == op) return &e;
  return nullptr;
}

}  // namespace

bool FS_ParseCFFTopDict(const std::string& bytes, QXValue& target, FS_CFFData* data) {
  if (!target.isCompound()) target = QXValue(QXCommonNS::QXNamedValueMap());
  return FS_CFFDict::walk(bytes, [&](int op, const std::vector<QXValue>& ops) {
    const TopEntry* e = findTopEntry(op);
    if (!e) return;
    // An entry without the operands it needs stores nothing.
    if (ops.empty()) return;
    switch (e->kind) {
      case kInteger:
        target.setNamedItem(key(e->key), QXValue(ops.back().getIntegerValue()));
        break;
      case kBoolean:
        target.setNamedItem(key(e->key), QXValue(ops.back().getIntegerValue() != 0));
        break;
      case kArray:
        if (e->key == FS_T1K_ROS && ops.size() < 3) return;
        if (e->key == FS_T1K_Private && ops.size() < 2) return;
        target.setNamedItem(key(e->key), operandArray(ops));
        break;
    }
    if (e->key == FS_T1K_ROS && data) {
      data->isCIDKeyed = true;
      data->registrySID = static_cast<uint16_t>(ops[0].getIntegerValue());
      data->orderingSID = static_cast<uint16_t>(ops[1].getIntegerValue());
      data->supplement = ops[2].getIntegerValue();
    }
  });
}

// ---------------------------------------------------------------------------
// FS_CFFRangeMap, FS_CFFData

uint16_t FS_CFFRangeMap::mapID(uint16_t id, uint16_t defaultValue) const {
  int lo = 0, hi = static_cast<int>(ranges.size()) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    const Range& r = ranges[mid];
    if (r.last < id)
      lo = mid + 1;
    else if (id < r.first)
      hi = mid - 1;
    else
      return static_cast<uint16_t>(r.base + (id - r.first));
  }
  return defaultValue;
}

bool FS_CFFData::read(std::istream& in, int64_t tableOffset, uint64_t tableLength) {
  FS_CFFTable table;
  if (tableOffset < 0 || !FS_CFFTable::locate(in, static_cast<uint64_t>(tableOffset), tableLength, table))
    return false;
  return read(table);
}

bool FS_CFFData::read(const FS_CFFTable& table) {
  // The header is read and not interpreted; the Name INDEX follows its 4 bytes,
  // and a table that ends right after it is no CFF.
  unsigned char header[4];
  if (!table.readAt(0, 4, header) || table.length == 4) return false;

  FS_CFFIndexInfo names, tops, strs;
  if (!FS_ReadCFFIndex(table, 4, names)) return false;
  if (!FS_ReadCFFIndex(table, names.end(), tops)) return false;
  std::string dict;
  if (tops.count() > 0 && !FS_ReadCFFIndexElement(table, tops, 0, dict)) return false;
  if (!FS_ParseCFFTopDict(dict, topDict, this)) return false;

  // The String INDEX is taken to follow the first DICT's data.
  uint64_t stringsPos = tops.dataStart + (tops.count() > 0 ? tops.offset(1) - 1 : 0);
  if (!FS_ReadCFFIndex(table, stringsPos, strs)) return false;
  for (unsigned i = 0; i < strs.count(); ++i) {
    strings.emplace_back();
    if (!FS_ReadCFFIndexElement(table, strs, i, strings.back())) return false;
  }

  const int32_t encodingOffset = topInt(FS_T1K_Encoding);
  if (encodingOffset > 1) {
    unsigned char fc[2];
    uint64_t pos = static_cast<uint64_t>(encodingOffset);
    if (!table.readAt(pos, 2, fc)) return false;
    pos += 2;
    if (fc[0] == 0) {
      std::string codes;
      if (!table.readAt(pos, fc[1], codes)) return false;
      encodingCodes.insert(encodingCodes.end(), codes.begin(), codes.end());
    } else {
      std::string ranges;
      if (!table.readAt(pos, size_t(fc[1]) * 2, ranges)) return false;
      for (size_t r = 0; r < ranges.size(); r += 2) {
        int first = static_cast<unsigned char>(ranges[r]), nLeft = static_cast<unsigned char>(ranges[r + 1]);
        for (int c = first; c <= first + nLeft; ++c) encodingCodes.push_back(static_cast<unsigned char>(c));
      }
    }
  }

  if (const int32_t at = topInt(FS_T1K_CharStrings); at > 0) {
    FS_CFFIndexInfo charStrings;
    if (FS_ReadCFFIndex(table, static_cast<uint64_t>(at), charStrings)) charStringCount = charStrings.count();
  }

  const int32_t charsetOffset = topInt(FS_T1K_charset);
  if (charsetOffset > 2) {
    uint16_t n;
    int32_t csOffset = topInt(FS_T1K_CharStrings);
    if (csOffset < 0 || !readU16(table, static_cast<uint64_t>(csOffset), n)) return false;
    uint64_t pos = static_cast<uint64_t>(charsetOffset);
    uint8_t format;
    if (!readU8(table, pos++, format)) return false;
    if (format == 0) {
      if (n > 1) {
        std::string ids;
        if (!table.readAt(pos, (size_t(n) - 1) * 2, ids)) return false;
        charsetIDs.reserve(n - 1);
        for (size_t k = 0; k < ids.size(); k += 2)
          charsetIDs.push_back(be16(reinterpret_cast<const unsigned char*>(ids.data()) + k));
      }
    } else if (format == 1 || format == 2) {
      // g counts in 32 bits so that a range running past 65535 ends the walk.
      uint32_t g = 1;
      const size_t rangeSize = format == 1 ? 3 : 4;
      while (n > 1 && g < n) {
        unsigned char r[4];
        if (!table.readAt(pos, rangeSize, r)) return false;
        pos += rangeSize;
        uint16_t first = be16(r);
        uint16_t nLeft = format == 1 ? r[2] : be16(r + 2);
        idToGlyph.add(first, static_cast<uint16_t>(first + nLeft), static_cast<uint16_t>(g));
        glyphToID.add(static_cast<uint16_t>(g), static_cast<uint16_t>(g + nLeft), first);
        g += uint32_t(nLeft) + 1;
      }
    }
  }
  return true;
}

const char* FS_CFFData::getString(uint16_t id) const {
  if (id < 391) return FS_CFFStandardString(id);
  size_t k = id - 391u;
  return k < strings.size() ? strings[k].c_str() : nullptr;
}

bool FS_CFFData::getCIDSystemInfo(FS_CIDSystemInfo& out) const {
  if (!isCIDKeyed || registrySID == 0 || orderingSID == 0) return false;
  const char* registry = getString(registrySID);
  const char* ordering = getString(orderingSID);
  // An identifier past the strings names nothing.
  if (!registry || !ordering) return false;
  out.registry = registry;
  out.ordering = ordering;
  out.supplement = supplement;
  return true;
}

uint16_t FS_CFFData::getStringID(uint16_t glyph) const {
  if (glyph == 0) return 0;
  if (glyph <= charsetIDs.size()) return charsetIDs[glyph - 1];
  return glyphToID.mapID(glyph, 0);
}

uint16_t FS_CFFData::getGlyphIDFromCID(uint16_t cid) const {
  auto it = std::find(charsetIDs.begin(), charsetIDs.end(), cid);
  if (it != charsetIDs.end()) return static_cast<uint16_t>(it - charsetIDs.begin() + 1);
  return idToGlyph.mapID(cid, 0xFFFF);
}

// ---------------------------------------------------------------------------
// Private DICT, local subroutines, FDSelect, FDArray

namespace {

QXValue deltaList(const std::vector<QXValue>& ops) {
  QXValue list(QXCommonNS::QXNamedValueMap{});
  QXValue sum(static_cast<int32_t>(0));
  for (size_t i = 0; i < ops.size(); ++i) {
    sum = sum + ops[i];
    list.setNamedItem(QXCommonNS::QXName(static_cast<QXCommonNS::QXNameEnum>(i + 1)), sum);
  }
  return list;
}

}  // namespace

bool FS_ReadCFFPrivateDict(const FS_CFFTable& table, uint64_t offset, uint32_t size, QXValue& out) {
  if (size == 0) return false;
  std::string bytes;
  if (!table.readAt(offset, size, bytes)) return false;
  if (!out.isCompound()) out = QXValue(QXCommonNS::QXNamedValueMap());
  return FS_CFFDict::walk(bytes, [&](int op, const std::vector<QXValue>& ops) {
    FS_Type1Keyword k = FS_T1K_empty;
    bool list = false;
    switch (op) {
      case 6: k = FS_T1K_BlueValues; list = true; break;
      case 7: k = FS_T1K_OtherBlues; list = true; break;
      case 8: k = FS_T1K_FamilyBlues; list = true; break;
      case 9: k = FS_T1K_FamilyOtherBlues; list = true; break;
      case 10: k = FS_T1K_StdHW; break;
      case 11: k = FS_T1K_StdVW; break;
      case 0x0C09: k = FS_T1K_BlueScale; break;
      case 0x0C0A: k = FS_T1K_BlueShift; break;
      case 0x0C0B: k = FS_T1K_BlueFuzz; break;
      case 0x0C0C: k = FS_T1K_StemSnapH; list = true; break;
      case 0x0C0D: k = FS_T1K_StemSnapV; list = true; break;
      case 0x0C0E: k = FS_T1K_ForceBold; break;
      case 0x0C11: k = FS_T1K_LanguageGroup; break;
      case 0x0C12: k = FS_T1K_ExpansionFactor; break;
      case 0x0C13: k = FS_T1K_initialRandomSeed; break;
      case 19: k = FS_T1K_Subrs; break;
      case 20: k = FS_T1K_defaultWidthX; break;
      case 21: k = FS_T1K_nominalWidthX; break;
      default: return;
    }
    if (list) {
      out.setNamedItem(key(k), deltaList(ops));
    } else if (!ops.empty()) {
      if (k == FS_T1K_ForceBold)
        out.setNamedItem(key(k), QXValue(QXCommonNS::QXName(ops.back().getIntegerValue() ? "true" : "false")));
      else
        out.setNamedItem(key(k), ops.back());
    }
  });
}

bool FS_ReadCFFLocalSubrs(const FS_CFFTable& table, uint64_t privateOffset, const QXValue& privateDict,
                          std::vector<std::string>& subrs) {
  int32_t rel = FS_GetKeywordItem(privateDict, FS_T1K_Subrs).getIntegerValue();
  if (rel == 0) return true;
  if (rel < 0) return false;
  FS_CFFIndexInfo index;
  if (!FS_ReadCFFIndex(table, privateOffset + static_cast<uint64_t>(rel), index)) return false;
  for (unsigned i = 0; i < index.count(); ++i) {
    subrs.emplace_back();
    if (!FS_ReadCFFIndexElement(table, index, i, subrs.back())) return false;
  }
  return true;
}

uint8_t FS_CFFFDSelect::lookup(uint16_t glyph, uint8_t defaultValue) const {
  int lo = 0, hi = static_cast<int>(ranges.size()) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    const Range& r = ranges[mid];
    if (r.last < glyph)
      lo = mid + 1;
    else if (glyph < r.first)
      hi = mid - 1;
    else
      return r.fd;
  }
  return defaultValue;
}

bool FS_ReadCFFFDSelect(const FS_CFFTable& table, const FS_CFFData& data, FS_CFFFDSelect& out) {
  int32_t offset = data.topInt(FS_T1K_FDSelect);
  if (offset <= 0) return false;
  uint64_t pos = static_cast<uint64_t>(offset);
  uint8_t format;
  if (!readU8(table, pos++, format)) return false;
  out = FS_CFFFDSelect();
  out.format = format;
  if (format == 3) {
    uint16_t nRanges, first;
    if (!readU16(table, pos, nRanges) || nRanges == 0 || !readU16(table, pos + 2, first)) return false;
    std::string body;
    if (!table.readAt(pos + 4, size_t(nRanges) * 3, body)) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(body.data());
    for (unsigned r = 0; r < nRanges; ++r, p += 3) {
      uint16_t next = be16(p + 1);
      // A range that does not move forward covers nothing.
      if (next > first) out.add(first, static_cast<uint16_t>(next - 1), p[0]);
      first = next;
    }
    return true;
  }
  if (format == 0) {
    uint16_t n;
    int32_t cs = data.topInt(FS_T1K_CharStrings);
    if (cs <= 0 || !readU16(table, static_cast<uint64_t>(cs), n)) return false;
    std::string fds;
    if (!table.readAt(pos, n, fds)) return false;
    for (uint32_t g = 0; g < n; ++g) {
      uint8_t fd = static_cast<uint8_t>(fds[g]);
      uint32_t last = g;
      while (last + 1 < n && static_cast<uint8_t>(fds[last + 1]) == fd) ++last;
      out.add(static_cast<uint16_t>(g), static_cast<uint16_t>(last), fd);
      g = last;
    }
    return true;
  }
  return false;
}

namespace {

bool readFontPrivate(const FS_CFFTable& table, const QXValue& fontDict, FS_CFFFontDict& out, bool required) {
  QXValue priv = FS_GetKeywordItem(fontDict, FS_T1K_Private);
  if (priv.isNull()) return !required;
  int32_t size = priv.getNamedItem(QXCommonNS::QXName(static_cast<QXCommonNS::QXNameEnum>(1))).getIntegerValue();
  int32_t offset = priv.getNamedItem(QXCommonNS::QXName(static_cast<QXCommonNS::QXNameEnum>(2))).getIntegerValue();
  if (size < 0 || offset < 0) return false;
  if (!FS_ReadCFFPrivateDict(table, static_cast<uint64_t>(offset), static_cast<uint32_t>(size), out.privateDict))
    return false;
  return FS_ReadCFFLocalSubrs(table, static_cast<uint64_t>(offset), out.privateDict, out.localSubrs);
}

}  // namespace

bool FS_ReadCFFFDArray(const FS_CFFTable& table, const FS_CFFData& data, std::vector<FS_CFFFontDict>& out) {
  int32_t offset = data.topInt(FS_T1K_FDArray);
  if (offset <= 0) return false;
  FS_CFFIndexInfo index;
  if (!FS_ReadCFFIndex(table, static_cast<uint64_t>(offset), index)) return false;
  out.clear();
  for (unsigned j = 0; j < index.count(); ++j) {
    std::string bytes;
    if (!FS_ReadCFFIndexElement(table, index, j, bytes)) return false;
    out.emplace_back();
    if (!FS_ParseCFFTopDict(bytes, out.back().fontDict, nullptr)) return false;
    if (!readFontPrivate(table, out.back().fontDict, out.back(), false)) return false;
  }
  return true;
}

bool FS_ReadCFFTopPrivate(const FS_CFFTable& table, const FS_CFFData& data, FS_CFFFontDict& out) {
  out = FS_CFFFontDict();
  out.fontDict = data.topDict;
  return readFontPrivate(table, data.topDict, out, true);
}

}  // namespace QXFontService_NS
