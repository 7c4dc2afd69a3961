// The first stage of an sfnt face: offset table, directory, and the tables that
// naming and style matching need (head, hhea, OS/2, name, post, vhea, vmtx).
#include "sfnt_face.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <string>

#include <unicode/locid.h>
#include <unicode/uloc.h>

#include "corelib/qxlang.h"
#include "corelib/qxstring.h"
#include "fpbase/mapped_file.h"
#include "fpbase/read_window.h"
#include "fpbase/reader.h"
#include "fpbase/writer.h"
#include "sfnt_bytes.h"

namespace QXFontService_NS {

using QXCommonNS::QXError;

namespace {

using sfnt_bytes::tag;

using sfnt_bytes::be16;
// Signed fields are two's complement: 0xFF38 gives -200.
int16_t bes16(const uint8_t* p) { return static_cast<int16_t>(be16(p)); }
using sfnt_bytes::be32;

using sfnt_bytes::latin;

using sfnt_bytes::withNumber;

// Name id to slot, for Windows records; -1 when the id is not kept.
int windowsSlot(int nameID) {
  switch (nameID) {
    case 1: return FS_SfntNameSet::FAMILY;
    case 2: return FS_SfntNameSet::SUBFAMILY;
    case 3: return FS_SfntNameSet::UNIQUE_ID;
    case 4: return FS_SfntNameSet::FULL_NAME;
    case 6: return FS_SfntNameSet::POSTSCRIPT_NAME;
    case 16: return FS_SfntNameSet::PREFERRED_FAMILY;
    case 17: return FS_SfntNameSet::PREFERRED_SUBFAMILY;
    case 20: return FS_SfntNameSet::CID_FINDFONT_NAME;
    case 0: return FS_SfntNameSet::COPYRIGHT;
    case 8: return FS_SfntNameSet::MANUFACTURER;
    case 13: return FS_SfntNameSet::LICENSE;
    default: return -1;
  }
}

int macSlot(int nameID, int pass) {
  if (pass == 0) return nameID == 1 || nameID == 20 ? windowsSlot(nameID) : -1;
  switch (nameID) {
    case 1: case 2: case 3: case 4: case 6: case 16: case 17: case 20: return windowsSlot(nameID);
    default: return -1;
  }
}

// readNames needs a record with one of these ids, or it rejects the face.
bool isFontNameID(int nameID) { return nameID == 1 || nameID == 3 || nameID == 6 || nameID == 16; }

const char* windowsConverter(int encoding) {
  switch (encoding) {
    case 2: return "ShiftJIS";
    case 3: return "GB2312";
    case 4: return "Big5";
    case 5: return "cp949";
    default: return nullptr;
  }
}

// A null answer makes readNames skip the record, as its bytes could not be decoded.
const char* macConverter(int encoding) {
  switch (encoding) {
    case 0: return "cp1252";
    case 1: return "cp932";
    case 2: return "cp950";
    case 3: return "cp949";
    case 25: return "cp936";
    default: return nullptr;
  }
}

// Decodes a Windows name string; false rejects the record.
bool decodeWindowsName(const std::vector<uint8_t>& bytes, int encoding, UnicodeString& out) {
  // An odd last byte is no whole UTF-16 unit and is dropped.
  size_t n = bytes.size() & ~size_t(1);
  if (const char* conv = windowsConverter(encoding)) {
    // Some fonts store such names as multibyte text with one byte in each 16-bit unit. If every
    // high byte is zero, the low bytes are joined and converted: 00 93 00 FA becomes 93 FA, a
    // single ShiftJIS character. One non-zero high byte makes the whole string count as UTF-16.
    bool narrow = true;
    for (size_t i = 0; i < n; i += 2)
      if (bytes[i] != 0) {
        narrow = false;
        break;
      }
    if (narrow) {
      std::string b;
      for (size_t i = 0; i < n; i += 2) b.push_back(static_cast<char>(bytes[i + 1]));
      out = QXCommonNS::QXCStr::fromBytes(b.data(), b.size(), conv);
      return true;
    }
  }
  out.remove();
  for (size_t i = 0; i < n; i += 2) {
    char16_t u = static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]);
    if (u == 0) break;
    // A control character rejects the record rather than the face. The slot stays empty, so a
    // later record can still fill it.
    if ((u >= 1 && u <= 31) || (u >= 127 && u <= 159)) {
      out.remove();
      return false;
    }
    out.append(u);
  }
  return true;
}

int defaultLanguageID() {
  // Asked for every face read: the answer is kept while the default locale stays the same.
  thread_local std::string lastLocale;
  thread_local int lastID = 0;
  const char* name = icu::Locale::getDefault().getName();
  // An ID of 0 marks that nothing is kept yet. It cannot be a real answer, as id starts at 1033
  // and is replaced by non-zero values alone.
  if (lastID != 0 && lastLocale == name) return lastID;
  QXCommonNS::QXLang lang = QXCommonNS::QXLang::getDefaultLocale();
  int id = 1033;
  if (!lang.isNull()) {
    const uint32_t lcid = uloc_getLCID(lang.getLocale().getName());
    if (lcid) id = static_cast<int>(lcid);
  }
  lastLocale = name;
  lastID = id;
  return id;
}

}  // namespace

namespace sfnt_io {

namespace {

// The bytes of a mapped file, which a read copies once, without filling them first.
const fpbase::MappedFileBuf* mapped(std::istream& s) { return dynamic_cast<const fpbase::MappedFileBuf*>(s.rdbuf()); }

}  // namespace

// Reads exactly n bytes or none: on false out is empty. The position the stream had before does
// not matter, since offset counts from its start.
bool readAt(std::istream& s, uint64_t offset, size_t n, std::vector<uint8_t>& out) {
  out.clear();
  s.clear();
  if (const fpbase::MappedFileBuf* m = mapped(s)) {
    // Written as a subtraction because offset + n could wrap. In a file of 100 bytes, offset 90
    // leaves 10, so a request for 20 fails.
    if (offset > m->size() || n > m->size() - offset) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(m->bytes()) + offset;
    out.assign(p, p + n);
    // Leaves the stream just past the bytes, where an ordinary read would leave it.
    s.seekg(static_cast<std::streamoff>(offset + n));
    return true;
  }
  s.seekg(0, std::ios::end);
  std::streamoff end = s.tellg();
  // The size is checked before out is resized, so a length field larger than the file does not
  // cause a large allocation.
  if (!s || end < 0 || offset > static_cast<uint64_t>(end) || n > static_cast<uint64_t>(end) - offset) {
    s.clear();
    return false;
  }
  s.seekg(static_cast<std::streamoff>(offset));
  out.resize(n);
  if (n) s.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n));
  if (static_cast<size_t>(s.gcount()) != n && n) {
    out.clear();
    s.clear();
    return false;
  }
  return true;
}

// Gives a pointer instead of filling the caller's vector. data is valid while keep is held: keep
// owns either the mapped file, in which case nothing is copied, or a vector made here.
bool readAt(std::istream& s, uint64_t offset, size_t n, const uint8_t*& data, std::shared_ptr<const void>& keep) {
  data = nullptr;
  keep.reset();
  if (const fpbase::MappedFileBuf* m = mapped(s)) {
    if (offset > m->size() || n > m->size() - offset) return false;
    data = reinterpret_cast<const uint8_t*>(m->bytes()) + offset;
    keep = m->file();
    return true;
  }
  auto copy = std::make_shared<std::vector<uint8_t>>();
  if (!readAt(s, offset, n, *copy)) return false;
  // Moving the shared_ptr hands over ownership but leaves the vector where it is, so the pointer
  // taken first stays valid.
  data = copy->data();
  keep = std::move(copy);
  return true;
}

bool inPlace(std::istream& s) { return mapped(s) != nullptr; }

// Answers from the stream's length without reading the range. It moves the position to the end, so
// a caller has to seek before reading on.
bool holds(std::istream& s, uint64_t offset, size_t n) {
  s.clear();
  s.seekg(0, std::ios::end);
  const std::streamoff end = s.tellg();
  const bool ok = s && end >= 0 && offset <= static_cast<uint64_t>(end) && n <= static_cast<uint64_t>(end) - offset;
  s.clear();
  return ok;
}

// Gives as many of the n bytes as the stream has: offset 90 in 100 bytes with n of 20 yields 10.
// An offset past the end yields an empty vector, not an error.
void readUpTo(std::istream& s, uint64_t offset, size_t n, std::vector<uint8_t>& out) {
  out.clear();
  s.clear();
  if (const fpbase::MappedFileBuf* m = mapped(s)) {
    if (offset > m->size()) return;
    n = static_cast<size_t>(std::min<uint64_t>(n, m->size() - offset));
    const auto* p = reinterpret_cast<const uint8_t*>(m->bytes()) + offset;
    out.assign(p, p + n);
    s.seekg(static_cast<std::streamoff>(offset + n));
    return;
  }
  s.seekg(0, std::ios::end);
  std::streamoff end = s.tellg();
  if (!s || end < 0 || offset > static_cast<uint64_t>(end)) {
    s.clear();
    return;
  }
  uint64_t avail = static_cast<uint64_t>(end) - offset;
  if (n > avail) n = static_cast<size_t>(avail);
  s.seekg(static_cast<std::streamoff>(offset));
  out.resize(n);
  if (n) s.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n));
  // A read that stops early leaves zeros at the tail from the resize above; this cuts them off.
  out.resize(static_cast<size_t>(s.gcount() > 0 ? s.gcount() : 0));
  s.clear();
}

}  // namespace sfnt_io

FS_SfntFace::FS_SfntFace() = default;
FS_SfntFace::~FS_SfntFace() = default;

// Returns false in every case, so that a caller can report and leave in one statement. Without an
// owner the error stays untouched.
bool FS_SfntFace::fail(QXError& error, int code, const UnicodeString& detail) const {
  if (owner) owner->makeSfntError(error, code, detail);
  return false;
}

const FS_SfntTableEntry* FS_SfntFace::findTable(uint32_t t) const {
  auto it = tables.find(t);
  return it == tables.end() ? nullptr : &it->second;
}

bool FS_SfntFace::readFace(QXError& error, std::istream& s, FS_SfntOwner* own) {
  // A file is read through a window of its own: the tables are small and many, and a
  // file buffer asks the system for every seek.
  if (auto* file = dynamic_cast<std::filebuf*>(s.rdbuf())) {
    fpbase::ReadWindow window(file, 16 * 1024);
    std::istream in(&window);
    return readFaceThrough(error, in, own);
  }
  return readFaceThrough(error, s, own);
}

// The order of the tables matters: the glyph check needs head, hhea and maxp, a face without OS/2
// takes its style from head and its line metrics from hhea, and readNames depends on the macNames
// flag set in the OS/2 step. On false the face may be partly filled.
bool FS_SfntFace::readFaceThrough(QXError& error, std::istream& s, FS_SfntOwner* own) {
  owner = own;
  const int fileType = owner ? owner->getSfntFileType() : kSfntFileTrueType;
  s.clear();
  // The face may begin inside a larger stream, so the offset table is looked for at the current
  // position and not at 0.
  std::streamoff startPos = s.tellg();
  if (startPos < 0) startPos = 0;
  sfntStart = static_cast<uint64_t>(startPos);

  std::vector<uint8_t> buf;
  if (!sfnt_io::readAt(s, sfntStart, 12, buf)) return fail(error, kFontReadError, latin("Offset table read error"));
  const uint32_t version = be32(&buf[0]);
  const uint16_t numTables = be16(&buf[4]);
  if (numTables == 0) return fail(error, kFontFileError, withNumber("OffsetTable.numTables = %ld", 0));
  std::vector<uint8_t> offsetTable = buf;

  std::vector<uint8_t> dir;
  if (!sfnt_io::readAt(s, sfntStart + 12, size_t(numTables) * 16, dir))
    return fail(error, kFontReadError, latin("Table directory read error"));
  for (size_t i = 0; i < numTables; ++i) {
    uint8_t* e = &dir[i * 16];
    uint32_t t = be32(e);
    uint32_t offset = be32(e + 8);
    uint32_t length = be32(e + 12);
    if (fileType == kSfntFileDFont) {
      // In this file type the offsets count from the face's own start, so they are made absolute:
      // start 0x100 and offset 0x2C give 0x12C. A sum past 32 bits is held at 0xFFFFFFFF, as
      // wrapping round would point at unrelated bytes.
      uint64_t abs = uint64_t(offset) + sfntStart;
      offset = abs > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(abs);
      // The absolute offset is written back into the directory bytes as well, because rawDirectory
      // keeps them and readKeptAnswers uses them without adding the start again.
      e[8] = uint8_t(offset >> 24);
      e[9] = uint8_t(offset >> 16);
      e[10] = uint8_t(offset >> 8);
      e[11] = uint8_t(offset);
    }
    // emplace keeps the first entry of a repeated tag. readKeptAnswers fills the map in the same
    // way, so both routes find the same table.
    tables.emplace(t, FS_SfntTableEntry{offset, length});
  }
  if (rawDirectory.empty()) {
    rawOffsetTable = std::move(offsetTable);
    rawDirectory = std::move(dir);
  }
  sfntVersion = version;

  // Unlike the failures around it, a version that does not fit the file type returns false without
  // a call to fail.
  if (!versionFits(fileType)) return false;

  // head
  const FS_SfntTableEntry* t = findTable(tag("head"));
  if (!t) return fail(error, kFontFileError, latin("'head' table not found"));
  if (!sfnt_io::readAt(s, t->offset, 54, buf)) return fail(error, kFontReadError, latin("'head' table read error"));
  unitsPerEm = bes16(&buf[18]);
  xMin = bes16(&buf[36]);
  yMin = bes16(&buf[38]);
  xMax = bes16(&buf[40]);
  yMax = bes16(&buf[42]);
  macStyle = be16(&buf[44]);
  // The sign is extended first, so a negative format becomes a very large number and fails the
  // test against 1 in glyphsFitTables.
  indexToLocFormat = static_cast<uint32_t>(static_cast<int32_t>(bes16(&buf[50])));

  // hhea
  t = findTable(tag("hhea"));
  if (!t) return fail(error, kFontFileError, latin("'hhea' table not found"));
  if (!sfnt_io::readAt(s, t->offset, 36, buf)) return fail(error, kFontReadError, latin("'hhea' table read error"));
  ascender = bes16(&buf[4]);
  descender = bes16(&buf[6]);
  lineGap = bes16(&buf[8]);
  numberOfHMetrics = be16(&buf[34]);

  // maxp's glyph count, held against the tables that must serve every glyph.
  if ((t = findTable(tag("maxp"))) && t->length >= 6) {
    if (!sfnt_io::readAt(s, t->offset, 6, buf)) return fail(error, kFontReadError, latin("'maxp' table read error"));
    numGlyphs = be16(&buf[4]);
  }
  if (!glyphsFitTables()) return fail(error, kFontFileError, latin("Glyph counts past the tables"));

  // OS/2
  t = findTable(tag("OS/2"));
  // Just the TrueType and dfont types may lack this table. The values below are then made up from
  // head and hhea, with neutral ones for the rest.
  if (!t) {
    if (fileType != kSfntFileTrueType && fileType != kSfntFileDFont)
      return fail(error, kFontFileError, latin("'OS/2' table not found"));
    hasOS2 = false;
    // Makes readNames start with the pass that accepts the fuller set of Macintosh names.
    macNames = true;
    const bool bold = macStyle & 1, italic = macStyle & 2;
    xAvgCharWidth = 0;
    usWeightClass = bold ? 700 : 400;
    usWidthClass = 5;
    fsType = 0;
    familyClass = familySubClass = 0;
    panose.fill(0);
    ulUnicodeRange[0] = 3;
    ulUnicodeRange[1] = ulUnicodeRange[2] = ulUnicodeRange[3] = 0;
    // Bit 5 is bold and bit 0 italic, as in the table itself, so a bold italic face gets 0x21.
    fsSelection = (bold ? 0x20 : 0) | (italic ? 0x01 : 0);
    usFirstCharIndex = usLastCharIndex = 0;
    sTypoAscender = ascender;
    sTypoDescender = descender;
    sTypoLineGap = lineGap;
    usWinAscent = usWinDescent = 0;
    ulCodePageRange1 = 1;
    ulCodePageRange2 = 0;
    sxHeight = sCapHeight = 0;
    usDefaultChar = 0;
  } else {
    hasOS2 = true;
    if (fileType == kSfntFileDFont) macNames = true;
    // The last field used ends at byte 92, so 96 bytes are enough. At least 2 are needed, as the
    // version decides which of the later fields count.
    size_t want = t->length < 96 ? t->length : 96;
    if (!sfnt_io::readAt(s, t->offset, want, buf) || want < 2)
      return fail(error, kFontReadError, latin("'OS/2' table read error"));
    // A short table reads as zeros past its end.
    std::array<uint8_t, 96> os2{};
    std::copy(buf.begin(), buf.end(), os2.begin());
    const uint8_t* p = os2.data();
    const uint16_t os2Version = be16(p);
    xAvgCharWidth = bes16(p + 2);
    usWeightClass = be16(p + 4);
    // Some fonts give the weight on a scale of 1 to 9; 4 becomes 400 and 7 becomes 700.
    if (usWeightClass < 10) usWeightClass *= 100;
    usWidthClass = be16(p + 6);
    fsType = bes16(p + 8);
    familyClass = p[30];
    familySubClass = p[31];
    std::copy(p + 32, p + 42, panose.begin());
    for (int i = 0; i < 4; ++i) ulUnicodeRange[i] = be32(p + 42 + 4 * i);
    fsSelection = be16(p + 62);
    usFirstCharIndex = be16(p + 64);
    usLastCharIndex = be16(p + 66);
    sTypoAscender = bes16(p + 68);
    sTypoDescender = bes16(p + 70);
    sTypoLineGap = bes16(p + 72);
    usWinAscent = be16(p + 74);
    usWinDescent = be16(p + 76);
    sxHeight = sCapHeight = 0;
    usDefaultChar = 0;
    // Version 0 has no code page fields, so Latin 1 is assumed, as for a face without the table.
    // The heights and the default character are taken from version 2 on.
    if (os2Version == 0) {
      ulCodePageRange1 = 1;
      ulCodePageRange2 = 0;
    } else {
      ulCodePageRange1 = be32(p + 78);
      ulCodePageRange2 = be32(p + 82);
      if (os2Version >= 2) {
        sxHeight = bes16(p + 86);
        sCapHeight = bes16(p + 88);
        usDefaultChar = be16(p + 90);
      }
    }
  }
  // A zero ascent is taken as not filled in, and both values then come from hhea. The Windows
  // descent counts downwards as a positive number, so a descender of -200 becomes 200.
  if (usWinAscent == 0) {
    usWinAscent = static_cast<uint16_t>(ascender);
    usWinDescent = static_cast<uint16_t>(descender < 0 ? -descender : descender);
  }

  // name
  t = findTable(tag("name"));
  if (!t) return fail(error, kFontFileError, latin("'name' table not found"));
  if (!readNames(error, s, *t)) return false;

  // post
  t = findTable(tag("post"));
  if (!t) return fail(error, kFontFileError, latin("'post' table not found"));
  if (!sfnt_io::readAt(s, t->offset, 32, buf)) return fail(error, kFontReadError, latin("'post' table read error"));
  // The angle is signed 16.16 fixed point: 0xFFF40000 gives -12 degrees.
  italicAngle = static_cast<float>(static_cast<int32_t>(be32(&buf[4]))) / 65536.0f;
  underlinePosition = bes16(&buf[8]);
  underlineThickness = bes16(&buf[10]);
  // With an OS/2 table PANOSE decides: family kind 2, Latin text, with proportion 9, monospaced.
  // The flag in post counts just when that table is absent.
  isFixedPitch = hasOS2 ? (panose[0] == 2 && panose[3] == 9) : be32(&buf[12]) != 0;

  // vhea, vmtx
  numOfLongVerMetrics = 0;
  if ((t = findTable(tag("vhea")))) {
    if (!sfnt_io::readAt(s, t->offset, 36, buf)) return fail(error, kFontReadError, latin("'vhea' table read error"));
    vertTypoAscender = bes16(&buf[4]);
    vertTypoDescender = bes16(&buf[6]);
    vertTypoLineGap = bes16(&buf[8]);
    numOfLongVerMetrics = be16(&buf[34]);
  }
  if (numOfLongVerMetrics != 0) {
    // Vertical metrics announced by vhea but without a vmtx table are no error; the count goes to
    // 0, as for a face without vhea.
    if (!(t = findTable(tag("vmtx")))) {
      numOfLongVerMetrics = 0;
    } else {
      // No answer of the face uses the advance heights: only their presence is checked.
      if (!sfnt_io::holds(s, t->offset, size_t(numOfLongVerMetrics) * 4))
        return fail(error, kFontReadError, latin("'vmtx' table metric read error"));
    }
  }

  // Has to follow readNames, whose success leaves at least one set in names.
  chooseDefaultNames();
  return true;
}

// The OpenType types demand 'OTTO', the others one of three TrueType versions. A face marked
// 'true' must also have head, hhea and hmtx. The tables map has to be filled before the call.
bool FS_SfntFace::versionFits(int fileType) const {
  const uint32_t kTrue = tag("true"), kTyp1 = tag("typ1"), kOtto = tag("OTTO");
  if (fileType == kSfntFileOpenType || fileType == kSfntFileOpenTypeCID) {
    if (sfntVersion != kOtto) return false;
  } else if (sfntVersion != 0x00010000u && sfntVersion != kTrue && sfntVersion != kTyp1) {
    return false;
  }
  return sfntVersion != kTrue || (findTable(tag("head")) && findTable(tag("hhea")) && findTable(tag("hmtx")));
}

// Every glyph that maxp counts has its width in hmtx and, in a face of glyf outlines, its
// place in loca: a face whose tables cannot give them is of no use to text or embedding.
bool FS_SfntFace::glyphsFitTables() const {
  if (numGlyphs == 0) return true;
  // A face without the table is told so when its tables are read.
  const FS_SfntTableEntry* hmtx = findTable(tag("hmtx"));
  if (!hmtx) return true;
  const uint64_t longs = numberOfHMetrics;
  if (longs == 0 || longs > 0xFFFF) return false;
  // A long record takes 4 bytes, and glyphs past the last one share its width and add 2 bytes each
  // for the side bearing. With 5 long records and 8 glyphs that is 20 + 6 = 26 bytes.
  const uint64_t widths = 4 * longs + (numGlyphs > longs ? 2 * (numGlyphs - longs) : 0);
  if (hmtx->length < widths) return false;
  // A face without a glyf table has no outlines for loca to place, so the widths are all it is
  // held against.
  if (!findTable(tag("glyf"))) return true;
  const FS_SfntTableEntry* loca = findTable(tag("loca"));
  if (!loca || indexToLocFormat > 1) return false;
  // loca has one entry more than there are glyphs, since the end of a glyph is the start of the
  // next. 8 glyphs need 9 entries: 18 bytes in the short format, 36 in the long one.
  return loca->length / (indexToLocFormat == 1 ? 4 : 2) >= uint64_t(numGlyphs) + 1;
}

// names must not be empty, as the last fallback takes its first set without a test.
void FS_SfntFace::chooseDefaultNames() {
  // The user's language, then US English, then the lowest id (one set is all three).
  auto it = names.size() == 1 ? names.begin() : names.find(defaultLanguageID());
  if (it == names.end()) it = names.find(1033);
  if (it == names.end()) it = names.begin();
  defaultNames = it->second;
  // The PostScript name serves as an identifier, so the US English one replaces that of the chosen
  // language when there is one, and does not vary with the user's locale.
  auto en = names.find(1033);
  if (en != names.end() && !en->second.get(FS_SfntNameSet::POSTSCRIPT_NAME).isEmpty())
    defaultNames.names[FS_SfntNameSet::POSTSCRIPT_NAME] = en->second.get(FS_SfntNameSet::POSTSCRIPT_NAME);
}

bool FS_SfntFace::readNames(QXError& error, std::istream& s, const FS_SfntTableEntry& t) {
  std::vector<uint8_t> buf;
  if (!sfnt_io::readAt(s, t.offset, 6, buf)) return fail(error, kFontReadError, latin("'name' table read error"));
  const uint16_t count = be16(&buf[2]);
  const uint16_t stringOffset = be16(&buf[4]);
  if (count == 0) return fail(error, kFontFileError, withNumber("nameTable.count = %ld", count));
  std::vector<uint8_t> records;
  if (!sfnt_io::readAt(s, uint64_t(t.offset) + 6, size_t(count) * 12, records))
    return fail(error, kFontReadError, latin("nameRecord read error"));

  bool symbolSeen = false, otherSeen = false, fontNameFound = false;
  std::vector<uint8_t> str;
  // Pass 0 prefers Windows records. Pass 1 runs if no font name was found in it, or comes first
  // and alone when macNames is set.
  for (int pass = macNames ? 1 : 0; pass <= 1 && !fontNameFound; ++pass) {
    for (int i = 0; i < count; ++i) {
      const uint8_t* r = &records[size_t(i) * 12];
      const int platformID = be16(r), encodingID = be16(r + 2), languageID = be16(r + 4), nameID = be16(r + 6);
      const uint16_t length = be16(r + 8), offset = be16(r + 10);
      int slot;
      if (platformID == 3) {
        if (encodingID == 0)
          symbolSeen = true;
        else if (encodingID >= 1 && encodingID <= 5)
          otherSeen = true;
        else
          continue;
        if (languageID == 0) continue;
        slot = windowsSlot(nameID);
      } else if (platformID == 1) {
        slot = macSlot(nameID, pass);
        if (!macConverter(encodingID)) continue;
      } else {
        continue;
      }
      if (slot < 0) continue;
      FS_SfntNameSet& set = names[languageID];
      // The first text that is not empty wins for a language and slot, so pass 1 fills gaps but
      // does not replace what pass 0 stored.
      if (!set.names[size_t(slot)].isEmpty()) continue;
      size_t len = platformID == 3 ? (length & ~1u) : length;
      // A record's offset counts from the string storage, which itself counts from the table:
      // table at 1000, storage at 200 and record at 30 read from 1230. The sum is made in 64 bits
      // so that it cannot wrap.
      if (!sfnt_io::readAt(s, uint64_t(t.offset) + stringOffset + offset, len, str))
        return fail(error, kFontReadError, withNumber("'name' #%ld read error", i));
      UnicodeString text;
      if (platformID == 3) {
        if (!decodeWindowsName(str, encodingID, text)) continue;
      } else {
        text = QXCommonNS::QXCStr::fromBytes(reinterpret_cast<const char*>(str.data()), str.size(),
                                             macConverter(encodingID));
      }
      set.names[size_t(slot)] = text;
      if (isFontNameID(nameID)) fontNameFound = true;
    }
  }
  // One Windows record in another known encoding is enough to make the font count as not symbolic.
  isSymbolFont = symbolSeen && !otherSeen;
  if (!fontNameFound) return fail(error, kFontFileError, latin("'name' table has no font name"));
  return true;
}

// A non-zero language gets that language's own text or an empty string, with no fallback. Zero
// means no special wish: the chosen default, then US English, then the lowest language id that has
// the slot filled.
UnicodeString FS_SfntFace::getNameString(int language, int slot) const {
  if (slot < 0 || slot >= FS_SfntNameSet::SLOT_COUNT) return UnicodeString();
  if (language != 0) {
    auto it = names.find(language);
    return it == names.end() ? UnicodeString() : it->second.get(slot);
  }
  if (!defaultNames.get(slot).isEmpty()) return defaultNames.get(slot);
  auto en = names.find(1033);
  if (en != names.end() && !en->second.get(slot).isEmpty()) return en->second.get(slot);
  for (const auto& [lang, set] : names)
    if (!set.get(slot).isEmpty()) return set.get(slot);
  return UnicodeString();
}

// -- kept answers --------------------------------------------------------------

namespace {

// As Reader::sized16, straight into the string: a face keeps many names, some long.
bool getText(fpbase::Reader& r, UnicodeString& v) {
  uint32_t n = 0;
  // n counts 16-bit units. Comparing it with half of what remains avoids an overflow in doubling
  // it and refuses a false length before any memory is asked for.
  if (!r.u32le(n) || n > r.remaining() / 2 || n > INT32_MAX) return false;
  const uint8_t* p = r.cursor();
  r.skip(size_t(n) * 2);
  const int32_t length = static_cast<int32_t>(n);
  char16_t* units = v.getBuffer(length);
  if (!units) return false;
  // The units are put together from little-endian bytes, so the kept data does not depend on the
  // machine's byte order or on alignment.
  for (int32_t i = 0; i < length; ++i) units[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  v.releaseBuffer(length);
  return true;
}

void putI16(fpbase::Writer& w, int16_t v) { w.u16le(static_cast<uint16_t>(v)); }

// The 16-bit fields of the face in the order the answers keep them.
template <class Face>
auto shortFields(Face& f) {
  // keepAnswers calls this with a const face and readKeptAnswers with a changeable one, so a
  // single list gives both the same order. Adding or moving a field changes the layout of answers
  // already kept.
  return std::array{&f.xAvgCharWidth, &f.fsType,    &f.sTypoAscender, &f.sTypoDescender, &f.sTypoLineGap,
                    &f.sxHeight,      &f.sCapHeight, &f.unitsPerEm,   &f.xMin,           &f.yMin,
                    &f.xMax,          &f.yMax,       &f.ascender,     &f.descender,      &f.lineGap,
                    &f.vertTypoAscender, &f.vertTypoDescender, &f.vertTypoLineGap, &f.underlinePosition,
                    &f.underlineThickness};
}
template <class Face>
auto unsignedShortFields(Face& f) {
  return std::array{&f.usFirstCharIndex, &f.usLastCharIndex, &f.usWinAscent, &f.usWinDescent, &f.usDefaultChar,
                    &f.macStyle};
}
template <class Face>
auto wordFields(Face& f) {
  return std::array{&f.ulUnicodeRange[0], &f.ulUnicodeRange[1], &f.ulUnicodeRange[2], &f.ulUnicodeRange[3],
                    &f.ulCodePageRange1,  &f.ulCodePageRange2,  &f.indexToLocFormat,  &f.numberOfHMetrics};
}

}  // namespace

// readKeptAnswers reads these values in exactly this order and with these widths, so the two have
// to be changed together.
void FS_SfntFace::keepAnswers(fpbase::Writer& w) const {
  w.u64le(sfntStart);
  w.u32le(sfntVersion);
  w.sized(std::string_view(reinterpret_cast<const char*>(rawOffsetTable.data()), rawOffsetTable.size()));
  w.sized(std::string_view(reinterpret_cast<const char*>(rawDirectory.data()), rawDirectory.size()));
  w.flag(hasOS2);
  w.flag(macNames);
  w.flag(isSymbolFont);
  w.flag(isFixedPitch);
  w.i32le(usWeightClass);
  w.i32le(usWidthClass);
  w.i32le(fsSelection);
  w.i32le(numOfLongVerMetrics);
  w.u8(familyClass);
  w.u8(familySubClass);
  w.bytes(std::string_view(reinterpret_cast<const char*>(panose.data()), panose.size()));
  for (const int16_t* v : shortFields(*this)) putI16(w, *v);
  for (const uint16_t* v : unsignedShortFields(*this)) w.u16le(*v);
  for (const uint32_t* v : wordFields(*this)) w.u32le(*v);
  w.f32le(italicAngle);
  w.u32le(static_cast<uint32_t>(names.size()));
  for (const auto& [language, set] : names) {
    w.i32le(language);
    // Each slot is written, the empty ones too, so that the reader can tell the slots by their
    // order alone.
    for (const UnicodeString& n : set.names) w.sized16(n.getBuffer(), static_cast<size_t>(n.length()));
  }
}

bool FS_SfntFace::readKeptAnswers(fpbase::Reader& r, FS_SfntOwner* own) {
  // Read straight into the face: on false the caller drops it.
  owner = own;
  const int fileType = owner ? owner->getSfntFileType() : kSfntFileTrueType;
  std::string offsetTable, directory;
  if (!r.u64le(sfntStart) || !r.u32le(sfntVersion) || !r.sized(offsetTable) || !r.sized(directory)) return false;
  if (offsetTable.size() != 12) return false;
  const auto* head = reinterpret_cast<const uint8_t*>(offsetTable.data());
  const uint16_t numTables = be16(head + 4);
  // The version and the table count stand in the raw bytes too, so a disagreement shows damaged
  // answers. With 10 tables the directory must have 160 bytes.
  if (be32(head) != sfntVersion || numTables == 0 || directory.size() != size_t(numTables) * 16) return false;
  rawOffsetTable.assign(head, head + 12);
  rawDirectory.assign(directory.begin(), directory.end());
  tables.clear();
  for (size_t i = 0; i < numTables; ++i) {
    const uint8_t* e = &rawDirectory[i * 16];
    tables.emplace(be32(e), FS_SfntTableEntry{be32(e + 8), be32(e + 12)});
  }
  if (!versionFits(fileType)) return false;
  // These are the tables that readFaceThrough refuses to do without for any file type.
  for (uint32_t required : {tag("head"), tag("hhea"), tag("name"), tag("post")})
    if (!findTable(required)) return false;
  std::string panoseBytes;
  if (!r.flag(hasOS2) || !r.flag(macNames) || !r.flag(isSymbolFont) || !r.flag(isFixedPitch) ||
      !r.i32le(usWeightClass) || !r.i32le(usWidthClass) || !r.i32le(fsSelection) ||
      !r.i32le(numOfLongVerMetrics) || !r.u8(familyClass) || !r.u8(familySubClass) ||
      !r.bytes(panoseBytes, panose.size()))
    return false;
  std::copy(panoseBytes.begin(), panoseBytes.end(), panose.begin());
  for (int16_t* v : shortFields(*this))
    if (!r.i16le(*v)) return false;
  for (uint16_t* v : unsignedShortFields(*this))
    if (!r.u16le(*v)) return false;
  for (uint32_t* v : wordFields(*this))
    if (!r.u32le(*v)) return false;
  if (!r.f32le(italicAngle)) return false;
  // What the tables' 16-bit fields can give; a face without OS/2 only where the file type allows it.
  if (!hasOS2 && fileType != kSfntFileTrueType && fileType != kSfntFileDFont) return false;
  // These values are kept in 32 bits but come from 16-bit fields, so anything outside 0 to 65535
  // was not written from a face that was read.
  auto in16 = [](int32_t v) { return v >= 0 && v <= 0xFFFF; };
  if (!in16(usWeightClass) || !in16(usWidthClass) || !in16(fsSelection) || !in16(numOfLongVerMetrics) ||
      numberOfHMetrics > 0xFFFF)
    return false;
  uint32_t count = 0;
  // The second argument is the least size of one set: 4 bytes for the language and a 4-byte length
  // for each slot, even an empty one.
  if (!r.count32le(count, 4 + FS_SfntNameSet::SLOT_COUNT * 4) || count == 0) return false;
  names.clear();
  for (uint32_t i = 0; i < count; ++i) {
    int32_t language = 0;
    // keepAnswers walks a sorted map, so the ids must rise strictly. This also rules out a
    // repeated language, for which emplace_hint would hand back the earlier set to be overwritten.
    if (!r.i32le(language) || !in16(language) || (!names.empty() && language <= names.rbegin()->first))
      return false;
    FS_SfntNameSet& set = names.emplace_hint(names.end(), language, FS_SfntNameSet())->second;
    for (UnicodeString& n : set.names)
      if (!getText(r, n)) return false;
  }
  // The defaults are worked out anew and not kept, because they depend on the locale at the time
  // of reading.
  chooseDefaultNames();
  fromAnswers_ = true;
  return true;
}

// Tells whether the stream still holds the face that the kept answers describe, by comparing the
// offset table and directory at sfntStart. The contents of the tables are not compared.
bool FS_SfntFace::directoryIsIn(std::istream& s) const {
  std::vector<uint8_t> bytes;
  if (!sfnt_io::readAt(s, sfntStart, rawOffsetTable.size(), bytes) || bytes != rawOffsetTable) return false;
  if (!sfnt_io::readAt(s, sfntStart + rawOffsetTable.size(), rawDirectory.size(), bytes)) return false;
  if (owner && owner->getSfntFileType() == kSfntFileDFont) {
    // The kept offsets were made absolute.
    for (size_t i = 0; i + 16 <= bytes.size(); i += 16) {
      // Repeats the conversion of readFaceThrough, with the same upper limit; without it an
      // unchanged file of this type would differ from the kept bytes whenever its face does not
      // start at 0.
      const uint64_t abs = uint64_t(be32(&bytes[i + 8])) + sfntStart;
      const uint32_t offset = abs > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(abs);
      for (int k = 0; k < 4; ++k) bytes[i + 8 + size_t(k)] = uint8_t(offset >> (24 - 8 * k));
    }
  }
  return bytes == rawDirectory;
}

}  // namespace QXFontService_NS
