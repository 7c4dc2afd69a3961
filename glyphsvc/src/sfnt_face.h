// One face of an sfnt font (TrueType, OpenType, a collection member, a dfont
// resource). readFace reads what naming and style matching need when the file is
// opened; readTables reads the heavier tables once, on first use, under the
// face's lock. The metric and glyph queries answer from the loaded tables.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "cff_table.h"
#include "cmap_table.h"
#include "corelib/qxerror.h"
#include "corelib/qxlock.h"
#include "otl_common.h"
#include "sfnt_owner.h"

namespace QXCommonNS {
class QXMemStream;
}
namespace fpbase {
class Reader;
class Writer;
}

namespace QXFontService_NS {

class FS_TTGlyphMap;

// The name strings of one language, by slot.
class FS_SfntNameSet {
public:
  enum Slot {
    FAMILY = 0,               // name id 1
    SUBFAMILY = 1,            // 2
    UNIQUE_ID = 2,            // 3
    FULL_NAME = 3,            // 4
    POSTSCRIPT_NAME = 4,      // 6
    PREFERRED_FAMILY = 5,     // 16
    PREFERRED_SUBFAMILY = 6,  // 17
    CID_FINDFONT_NAME = 7,    // 20
    COPYRIGHT = 8,            // 0
    MANUFACTURER = 9,         // 8
    LICENSE = 10,             // 13
    SLOT_COUNT = 11
  };
  const UnicodeString& get(int slot) const { return names[static_cast<size_t>(slot)]; }
  std::array<UnicodeString, SLOT_COUNT> names;
};

struct FS_SfntTableEntry {
  uint32_t offset = 0;
  uint32_t length = 0;
};

struct FS_SfntMortPair {
  uint16_t glyph = 0;
  uint16_t substitute = 0;
};

// The text metrics of a face, in the fields and order of FS_NewTextMetricEx;
// the font classes copy them into that record.
struct FS_SfntTextMetrics {
  float ascent = 0, descent = 0, capHeight = 0;
  float internalLeadingA = 0, internalLeadingD = 0;
  float typoAscender = 0, typoDescender = 0, typoLineGap = 0;
  float vertTypoAscender = 0, vertTypoDescender = 0, vertTypoLineGap = 0;
  float externalLeading = 0, aveCharWidth = 0, maxCharWidth = 0, italicAngle = 0;
  int32_t pitchAndFamily = 1;
  bool symbolic = false;
  uint32_t unicodeRange[4] = {0, 0, 0, 0};
  uint32_t codePageRange[2] = {0, 0};
  float box[4] = {0, 0, 0, 0};  // x min, y min, x max, y max
};

class FS_SfntFace {
public:
  FS_SfntFace();
  ~FS_SfntFace();
  FS_SfntFace(const FS_SfntFace&) = delete;
  FS_SfntFace& operator=(const FS_SfntFace&) = delete;

  // Reads the face whose offset table starts at the stream's position.
  bool readFace(QXCommonNS::QXError& error, std::istream& stream, FS_SfntOwner* owner);
  // Reads cmap, hmtx, kern, maxp, GDEF, GSUB, GPOS and mort once. With a stream
  // the tables are read from it (absolute offsets) without the lock; without one
  // the face opens its owner's file under its lock.
  bool readTables(QXCommonNS::QXError& error, std::istream* stream);
  bool isTablesLoaded() const { return tablesLoaded; }
  // What readFace found, as the font index keeps it, and read back in its place: the
  // file is not read, and at the first use of the tables its directory must still be
  // the one kept. False for answers that readFace could not have given.
  void keepAnswers(fpbase::Writer& w) const;
  bool readKeptAnswers(fpbase::Reader& r, FS_SfntOwner* owner);
  // Whether the stream holds the offset table and directory read, where they were read.
  bool directoryIsIn(std::istream& s) const;

  // Names: language 0 is the default set with its fallbacks.
  UnicodeString getNameString(int language, int slot) const;
  UnicodeString getFamilyName(int language) const { return getNameString(language, FS_SfntNameSet::FAMILY); }
  UnicodeString getSubFamilyName(int language) const { return getNameString(language, FS_SfntNameSet::SUBFAMILY); }
  UnicodeString getFullFontName(int language) const { return getNameString(language, FS_SfntNameSet::FULL_NAME); }
  UnicodeString getPostScriptName(int language) const {
    return getNameString(language, FS_SfntNameSet::POSTSCRIPT_NAME);
  }
  UnicodeString getPreferredFamily(int language) const {
    return getNameString(language, FS_SfntNameSet::PREFERRED_FAMILY);
  }
  UnicodeString getPreferredSubFamily(int language) const {
    return getNameString(language, FS_SfntNameSet::PREFERRED_SUBFAMILY);
  }
  UnicodeString getPostScriptCIDFindfontName(int language) const {
    return getNameString(language, FS_SfntNameSet::CID_FINDFONT_NAME);
  }
  UnicodeString getCopyright(int language) const { return getNameString(language, FS_SfntNameSet::COPYRIGHT); }
  UnicodeString getManufacturer(int language) const { return getNameString(language, FS_SfntNameSet::MANUFACTURER); }
  UnicodeString getLicenseDescription(int language) const { return getNameString(language, FS_SfntNameSet::LICENSE); }

  // Directory.
  const FS_SfntTableEntry* findTable(uint32_t tag) const;

  // Font programs (tt_subset.cpp), answering false when the OS/2 embedding
  // bits forbid outline embedding; a font that forbids subsetting keeps every
  // glyph. tables: tags ended by 0, null for every table. A null source opens
  // the owner's file. On failure out is unchanged.
  bool writeSubset(const std::vector<uint16_t>& glyphs, QXCommonNS::QXMemStream& out,
                   const uint32_t* tables, std::istream* source) const;
  bool writeTables(QXCommonNS::QXMemStream& out, const uint32_t* tables,
                   QXCommonNS::QXMemStream* cff, std::istream* source) const;
  bool writeFace(QXCommonNS::QXMemStream& out, std::istream* source) const;
  bool writeGlyphDirectoryFont(const std::vector<uint16_t>& glyphs, QXCommonNS::QXMemStream& out,
                               FS_TTGlyphMap& map, std::istream* source) const;
  // The embedding bits allow outline programs / require the whole font.
  bool mayEmbedOutlines() const;
  bool forbidsSubsetting() const { return (static_cast<uint16_t>(fsType) & 0x0100u) != 0; }

  // Character map.
  // The code point's glyph in the cmap, within the face's count; glyf is not read. Text takes
  // its glyphs through getGlyphID and variationSequence, which ask hasUsableGlyph as well.
  uint16_t lookupGlyph(int code) const { return withinCount(cmap.lookup(code, useZeroGlyph)); }
  // A glyph the face cannot give (past its count, or without an outline to be had) is one it
  // lacks: the character goes on to the next face.
  uint16_t variationSequence(int code, int selector) const {
    return usableOrNone(cmap.variation(code, selector, useZeroGlyph));
  }
  // Whether the glyph is within the face's count (maxp, and CharStrings in CFF outlines) and its
  // loca entries place an outline inside glyf (tables loaded).
  // A composite is usable when each of its components is, down to simple outlines, no deeper
  // than the subset embeds, with no component naming itself or its parents. glyf is read in
  // place in a mapped file, else through a stream of the face's file; each glyph is looked at
  // once and its answer kept.
  bool hasUsableGlyph(uint16_t glyph) const {
    return glyph < usableGlyphCount && (!locaPlaces || glyphCanBeHad(glyph));
  }
  uint16_t usableOrNone(uint16_t glyph) const { return glyph == 0xFFFF || hasUsableGlyph(glyph) ? glyph : 0xFFFF; }
  uint16_t withinCount(uint16_t glyph) const { return glyph == 0xFFFF || glyph < usableGlyphCount ? glyph : 0xFFFF; }
  bool hasVariationSelector() const { return cmap.hasVariationSelector(); }
  uint32_t getEmbedableCharCount() const { return cmap.embedableCharCount; }

  // Metrics and glyph queries (tables loaded). size < 0: em of -size points;
  // size > 0: cell height; 0: font units.
  uint16_t getGlyphID(int code, bool vertical) const;
  bool getGlyphIDs(const UnicodeString& text, uint16_t* glyphs, int& count, bool vertical, int* firstMissing) const;
  uint16_t getVerticalSubstitute(uint16_t glyph) const;
  uint16_t getMortSubstitute(uint16_t glyph) const;
  uint16_t getEudcGlyphID(int code) const;
  float getTextWidth(const UnicodeString& text, int size, bool vertical, int* firstMissing) const;
  float getGlyphWidth(uint16_t glyph, int size, bool vertical) const;
  float getDefaultCharWidth(int size) const;
  // The vertical origin (the top of the em box, above the baseline) of a glyph standing in a
  // vertical line, and of the face: VORG's where the face has the table, else the ascender.
  float getVertOriginY(uint16_t glyph, int size) const;
  float getDefaultVertOriginY(int size) const;
  bool hasPairKerningInfo(bool vertical) const;
  float getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical) const;
  // windowsMode: the "otf-metrics-mode" setting is "windows".
  bool fillTextMetrics(FS_SfntTextMetrics& out, int size, bool windowsMode) const;
  int getGlyphClass(uint16_t glyph) const;
  int getMarkAttachClass(uint16_t glyph) const;
  bool hasVerticalGlyph() const;
  bool hasVerticalMetrics() const { return numOfLongVerMetrics != 0 && numOfLongVerMetrics != -1; }
  // The advance width in font units (glyphs past the long metrics use the last).
  uint16_t getAdvanceWidth(uint16_t glyph) const;
  // The EUDC area and fonts seen by this face; none by default.
  void setEudcSource(const FS_SfntEudcSource* source) { eudc = source; }

  // Owner.
  FS_SfntOwner* owner = nullptr;

  // OS/2 (defaults from head and hhea when the table is absent).
  bool hasOS2 = false;
  int16_t xAvgCharWidth = 0;
  int32_t usWeightClass = 0;
  int32_t usWidthClass = 0;
  int16_t fsType = 0;
  uint8_t familyClass = 0, familySubClass = 0;
  std::array<uint8_t, 10> panose{};
  uint32_t ulUnicodeRange[4] = {0, 0, 0, 0};
  int32_t fsSelection = 0;
  uint16_t usFirstCharIndex = 0, usLastCharIndex = 0;
  int16_t sTypoAscender = 0, sTypoDescender = 0, sTypoLineGap = 0;
  uint16_t usWinAscent = 0, usWinDescent = 0;
  uint32_t ulCodePageRange1 = 0, ulCodePageRange2 = 0;
  int16_t sxHeight = 0, sCapHeight = 0;
  uint16_t usDefaultChar = 0;

  // name
  std::map<int, FS_SfntNameSet> names;  // by language id, ascending
  FS_SfntNameSet defaultNames;
  bool isSymbolFont = false;

  // head
  int16_t unitsPerEm = 0;
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  uint16_t macStyle = 0;
  uint32_t indexToLocFormat = 0;

  // hhea, hmtx
  int16_t ascender = 0, descender = 0, lineGap = 0;
  uint32_t numberOfHMetrics = 0xFFFFFFFFu;
  // The long metrics (advance, side bearing: big-endian pairs), in place in the mapped
  // file or a copy that hMetricsKeep holds.
  const uint8_t* hMetrics = nullptr;
  size_t hMetricCount = 0;
  std::shared_ptr<const void> hMetricsKeep;
  // The most frequent advance (among equal counts the first), counted at the first ask.
  int16_t defaultAdvance() const;
  mutable std::atomic<const uint8_t*> defaultCountedFor_{nullptr};
  mutable std::atomic<int16_t> defaultAdvance_{0};

  // vhea, vmtx
  int16_t vertTypoAscender = 0, vertTypoDescender = 0, vertTypoLineGap = 0;
  int32_t numOfLongVerMetrics = -1;  // the vmtx metrics are checked to be in the file, not kept

  // post
  float italicAngle = 0;
  int16_t underlinePosition = 0, underlineThickness = 0;
  bool isFixedPitch = false;

  // cmap
  FS_SfntCmap cmap;

  // maxp (the first 32 bytes as read)
  uint32_t maxpVersion = 0;
  uint16_t numGlyphs = 0;
  // The glyphs that can be drawn: ids below the count (set with the tables), less those whose
  // loca entries run backwards, past glyf or short of a glyph header. loca's entries stand in
  // place in the mapped file or in a copy that locaKeep holds; null without glyf outlines.
  uint32_t usableGlyphCount = 0x10000;
  const uint8_t* locaPlaces = nullptr;
  bool longLocaPlaces = false;
  uint64_t glyfLength = 0;
  std::shared_ptr<const void> locaKeep;
  // glyf in place in the mapped file (null when the file is not mapped): the composites' parts.
  // Where it is not mapped they are read at glyfOffset in the file.
  const uint8_t* glyfPlaces = nullptr;
  std::shared_ptr<const void> glyfKeep;
  uint64_t glyfOffset = 0;

  // VORG: the default origin and the glyphs' own (4 bytes each: glyph, origin, by glyph).
  bool hasVertOrigins = false;
  int16_t defaultVertOrigin = 0;
  std::vector<uint8_t> vertOrigins;

  // kern
  uint16_t kernCoverage = 0;
  int32_t kernPairCount = -1;
  std::vector<uint8_t> kernPairs;  // 6 bytes each: left, right, value

  // CFF outlines of an OpenType face (read with the tables; empty otherwise).
  FS_CFFData cffData;
  bool cffRead = false;

  // layout: GDEF is parsed with the tables; GSUB and GPOS are kept as read and parsed on
  // first use (null when absent, or when their lists do not fit).
  const FS_TrueTypeInfo::TTI_LayoutTable* gsub() const {
    parseLayout();
    return gsub_.get();
  }
  const FS_TrueTypeInfo::TTI_LayoutTable* gpos() const {
    parseLayout();
    return gpos_.get();
  }
  FS_TrueTypeInfo::TTI_GlyphDef glyphDef;

  // mort
  int32_t mortPairCount = -1;
  std::vector<FS_SfntMortPair> mortPairs;

  // directory: the offset table and the entries as read (dfont offsets made
  // absolute), the stream position of the offset table, and the table map.
  uint64_t sfntStart = 0;
  uint32_t sfntVersion = 0;
  std::vector<uint8_t> rawOffsetTable;
  std::vector<uint8_t> rawDirectory;
  std::map<uint32_t, FS_SfntTableEntry> tables;

  // flags
  bool macNames = false;
  bool useZeroGlyph = false;
  // Set last, once every table is in place; read without the lock.
  std::atomic<bool> tablesLoaded{false};

  mutable QXCommonNS::QXLock lock;

private:
  // Parses the kept GSUB and GPOS bytes once, under the lock; nothing before the tables are read.
  void parseLayout() const;
  mutable std::unique_ptr<FS_TrueTypeInfo::TTI_LayoutTable> gsub_, gpos_;
  mutable std::vector<uint8_t> gsubBytes_, gposBytes_;
  mutable std::atomic<bool> layoutParsed_{false};
  std::atomic<bool> layoutRead_{false};  // the bytes are in place

  bool fail(QXCommonNS::QXError& error, int code, const UnicodeString& detail) const;
  // The version tag suits the file type and its tables.
  bool versionFits(int fileType) const;
  void chooseDefaultNames();
  bool fromAnswers_ = false;  // read from kept answers, not from the file
  bool readNames(QXCommonNS::QXError& error, std::istream& s, const FS_SfntTableEntry& name);
  bool readTablesFrom(QXCommonNS::QXError& error, std::istream& s);
  bool readTablesThrough(QXCommonNS::QXError& error, std::istream& s);
  bool glyphsFitTables() const;
  void readVertOrigins(std::istream& s);
  // The usable glyph count (maxp, CharStrings, loca's length) and loca's places.
  void findUsableGlyphs(std::istream& s);
  uint64_t locaPlace(uint32_t i) const {
    const uint8_t* p = locaPlaces + (longLocaPlaces ? 4 * size_t(i) : 2 * size_t(i));
    return longLocaPlaces ? uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3]
                          : 2 * (uint64_t(p[0]) << 8 | p[1]);
  }
  // The answer of hasUsableGlyph past the count, looked for once a glyph: 2 bits each (0 not yet
  // asked, 1 usable, 2 lacking), made at the first ask.
  bool glyphCanBeHad(uint16_t glyph) const;
  bool componentsUsable(uint16_t glyph) const;
  // n bytes of glyf at offset at, as the file holds them; false when they cannot be read.
  bool readGlyf(uint64_t at, size_t n, uint8_t* out) const;
  mutable std::unique_ptr<std::atomic<uint32_t>[]> verdictWords_;
  mutable std::atomic<std::atomic<uint32_t>*> verdicts_{nullptr};
  // The face's file, opened at the first glyph looked at where glyf is not mapped (under the lock).
  mutable std::unique_ptr<std::istream> glyfStream_;
  mutable bool glyfStreamTried_ = false;
  bool hasOutlinePlace(uint16_t glyph) const {
    // An empty glyph (a space) has equal places; an outline needs its header inside glyf.
    const uint64_t start = locaPlace(glyph), end = locaPlace(glyph + 1u);
    return end >= start && end <= glyfLength && end - start - 1 >= 9;
  }
  bool readFaceThrough(QXCommonNS::QXError& error, std::istream& s, FS_SfntOwner* owner);
  bool readLayout(QXCommonNS::QXError& error, std::istream& s);
  bool readKern(QXCommonNS::QXError& error, std::istream& s);
  bool readMort(QXCommonNS::QXError& error, std::istream& s);
  float scale(float v, int size) const;

  const FS_SfntEudcSource* eudc = nullptr;
};

// Face-level helpers shared by the readers.
namespace sfnt_io {
// Reads n bytes at an absolute offset; false when the stream has fewer. The
// stream's failed state is cleared first.
bool readAt(std::istream& s, uint64_t offset, size_t n, std::vector<uint8_t>& out);
// The n bytes at offset as they stand, without a copy when the stream is a mapped file
// (keep then holds the mapping), else read once into a copy that keep holds. False,
// data null, when the stream has fewer.
bool readAt(std::istream& s, uint64_t offset, size_t n, const uint8_t*& data, std::shared_ptr<const void>& keep);
// Whether the stream is a mapped file, whose bytes readAt gives in place.
bool inPlace(std::istream& s);
// Whether the stream holds n bytes from the offset (nothing is read).
bool holds(std::istream& s, uint64_t offset, size_t n);
// Reads up to n bytes at offset; the count read is the size of out.
void readUpTo(std::istream& s, uint64_t offset, size_t n, std::vector<uint8_t>& out);
}  // namespace sfnt_io

}  // namespace QXFontService_NS
