// The outline file of a Type 1 font (PFB or PFA) as the companion of its
// metric font, with the font-program machinery used to embed it: the
// /CharStrings reader, the seac-aware glyph choice and the subset writer.
#pragma once
#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <vector>

#include <corelib/qxlock.h>
#include <corelib/qxmemstream.h>

#include "font_base.h"
#include "t1_codebook.h"
#include "t1_keywords.h"

namespace QXFontService_NS {

class FS_Type1;

// One entry of a /CharStrings dictionary, in file order.
struct FS_Type1CharStringEntry {
  std::string name;
  std::streamoff position = 0;  // where reading of the entry began
  int length = 0;               // bytes up to the start of the next line
  bool keep = false;
  int base = 0;    // entry index of the seac base, 0 when none
  int accent = 0;  // entry index of the seac accent, 0 when none
};
using FS_Type1CharStringEntries = std::vector<FS_Type1CharStringEntry>;
using FS_Type1CharStringNames = std::map<std::string, int>;

// Reads up to count entries from in (positioned at the first), stopping at
// the end of the stream or at an entry that is not well formed. lenIV is the
// Private dictionary's value (-1: charstrings are not encrypted).
void FS_ReadType1CharStrings(std::istream& in, int count, FS_Type1CharStringEntries& out,
                             FS_Type1CharStringNames& names, int lenIV = 4);

// The /lenIV of a decrypted private part, 4 when it has none.
int FS_FindType1LenIV(const std::string& privatePart);

class FS_Type1Printer : public FS_BaseFont {
public:
  using NameMap = Type1CMap::NameMap;

  FS_Type1Printer(FS_Type1* metricFont, const QXUri& uri, FS_FontFolder* folder);
  ~FS_Type1Printer() override;

  QX_DECLARE_TYPE_INFO(FS_Type1Printer, FS_BaseFont, 0xCE603D8Du)

  bool isType1Font() override { return true; }
  bool isTrueTypeFont() override { return false; }
  bool isType1OrNoCID() override { return true; }
  bool isTrueTypeOrCID() override { return false; }
  UnicodeString getFamilyName(LanguageID lang, int face) override;
  UnicodeString getSubFamilyName(LanguageID lang, int face) override;
  UnicodeString getFullFontName(LanguageID lang, int face) override;
  UnicodeString getPostScriptName(LanguageID lang, int face) override;
  int getWeight(int face) override;
  bool isItalic(int face) override;
  uint16_t getGlyphID(int code, bool vertical, int face) override;
  bool isSymbolicFont(int face) override;
  bool isFixedWidthFont(int face) override;
  uint32_t getEmbedableCharCount(int face) override;
  int getUnitsPerEm(int face) override;
  bool hasPairKerningInfo(bool vertical, int face) override;
  float getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical,
                            int face) override;

  // Loads a glyph unscaled into the face's slot; the caller holds getFaceLock().
  virtual bool loadGlyph(unsigned glyph, bool vertical);
  // Writes the font program in PFB segment form: the whole font without
  // codes, else the glyphs the codes reach (with their seac parts).
  virtual bool writeType1Font(const char* codes, int count, QXMemStream& out, int& length1,
                              int& length2, int& length3, const NameMap* selectorNames);

  int markSubsetGlyphs(FS_Type1CharStringEntries& entries, const FS_Type1CharStringNames& names,
                       const char* codes, int count, const NameMap* selectorNames);
  bool writeSubsetProgram(QXMemStream& privatePart, QXMemStream& out, const char* codes, int count,
                          const NameMap* selectorNames);

  // Every FreeType call on this font's face holds this lock, so that the
  // face's glyph slot is never used by two threads at once: it is the lock
  // of the outline requests, which use the same face.
  QXCommonNS::QXLock& getFaceLock();

  // The glyph record of a name or of a code of the face's Unicode map; null when none.
  const FS_Type1CharMetric* findRecordByName(const std::string& name) const;
  const FS_Type1CharMetric* findRecordByCode(int code) const;

  // Filled by the subclasses' readFont and loadFont.
  UnicodeString fontName;
  UnicodeString fullName;
  UnicodeString familyName;
  UnicodeString weightName;
  int weightClass = 400;
  float italicAngle = 0.0f;
  bool isFixedPitch = false;
  float underlinePosition = 0.0f;
  float underlineThickness = 0.0f;
  UnicodeString encodingName;
  bool isStandardEncoding = true;
  float fontBBox[4] = {0, 0, 0, 0};
  bool isCustomEncoding = false;
  int mappedGlyphCount = 0;
  int glyphCount = 0;
  std::vector<FS_Type1CharMetric> glyphRecords;
  std::map<int, FS_Type1CharMetric*> recordsByCode;
  std::map<std::string, FS_Type1CharMetric*> recordsByName;
  std::map<uint16_t, std::string> encodingNames;
  FS_Type1* metricFont = nullptr;

  // The font program in PFB segment form from a PFB or a PFA stream.
  bool writeFromPFB(std::istream& in, const char* codes, int count, QXMemStream& out,
                    int& length1, int& length2, int& length3, const NameMap* selectorNames);
  bool writeFromPFA(std::istream& in, const char* codes, int count, QXMemStream& out,
                    int& length1, int& length2, int& length3, const NameMap* selectorNames);
  // Parses the clear text of the font program (PFB first segment, or a PFA's
  // text up to its eexec line); false with the failing key, unless lenient
  // (a bad value is then passed over).
  bool readClearText(const std::string& text, std::string& failedKey, bool lenient = false);
  // Builds the glyph tables from the FreeType face.
  bool loadGlyphTables(QXError& error);

protected:
};

// Writes the 6-byte header of a PFB segment.
void FS_WritePFBSegmentHeader(std::ostream& out, int type, uint32_t length);

}  // namespace QXFontService_NS
