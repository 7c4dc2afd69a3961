// The common base of the Type 1 metric-file fonts (AFM, PFM): the outline
// companion beside the metric file, the load-once sequence, the glyph-list
// file of the configuration and the code assignment behind getType1CharCode.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>

#include <corelib/qxlock.h>

#include "font_base.h"
#include "t1_codebook.h"
#include "t1_keywords.h"
#include "type1_font.h"

namespace QXFontService_NS {

class FS_FontPool;

class FS_Type1 : public FS_BaseFont, public Type1CMap {
public:
  QX_DECLARE_TYPE_INFO(FS_Type1, FS_BaseFont, 0xA76A5E02u)

  bool isType1Font() override { return true; }
  bool isTrueTypeFont() override { return false; }
  bool isType1OrNoCID() override { return true; }
  bool isTrueTypeOrCID() override { return false; }
  UnicodeString getSubFamilyName(LanguageID lang, int face) override;
  UnicodeString getPostScriptName(LanguageID lang, int face) override;
  // The enumeration record of both metric files: weight, italic, family and full name.
  bool getEnumLogFontEx(FS_EnumLogFontEx& out, int face) override;
  uint16_t getGlyphID(int code, bool vertical, int face) override;
  bool isSymbolicFont(int face) override;
  bool isFixedWidthFont(int face) override;
  uint32_t getEmbedableCharCount(int face) override;
  bool isEmbeddable(int face) override;
  FS_EMBEDSTATUS getEmbedStatus(int face) override;
  int getUnitsPerEm(int face) override;
  bool hasPairKerningInfo(bool vertical, int face) override;
  float getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical,
                            int face) override;
  const FS_Type1CMapPairs* getType1CMapArray(uint8_t selector, int face) override;
  bool getType1CMapPair(uint8_t selector, int index, uint8_t& code, std::string& name,
                        int face) override;
  bool getType1GlyphName(uint8_t selector, uint8_t code, std::string& name, int face) override;
  bool getType1EmbedFont(uint8_t selector, const char* codes, int count, QXMemStream& out,
                         int& length1, int& length2, int& length3, int face) override;
  bool getType1FontStream(QXMemStream& out, int& length1, int& length2, int& length3,
                          int face) override;
  void setEudcFont(FS_BaseFont* eudcFont, int eudcFace, int face) override;
  FS_FontRef getEudcFont(int face) override;
  FT_Face getFreeTypeFace(int face) override;

  // The font's weight as text.
  virtual UnicodeString getWeightName() = 0;

  // Reads the companion's clear text; false without one or when it fails.
  bool readCompanion(QXError& error);
  // Reads a glyph-list file ("XXXX;name" lines) into glyphListNames.
  void readGlyphList(std::istream& in);

  FS_Type1Printer* getCompanion() const { return companion.get(); }
  // Drops the companion (it could not be read).
  void dropCompanion() { companion.reset(); }
  bool getSkipGlyphNameMapping() const { return skipGlyphNameMapping; }
  bool getHasGlyphList() const { return hasGlyphList; }
  const std::map<int, std::string>& getGlyphListNames() const { return glyphListNames; }

protected:
  FS_Type1(const QXUri& uri, FS_FontFolder* folder);
  ~FS_Type1() override;

  // Runs work once for the life of the font; later calls answer true.
  bool loadOnce(const std::function<bool()>& work);
  // The load stage every subclass ends its load work with.
  bool loadStage(QXError& error, int face, std::istream* stream);

  // Looks a glyph name up in the font's metric name map.
  using MetricByName = std::function<const FS_Type1CharMetric*(const std::string&)>;
  // Whether a new code would collide with one the font already uses.
  using CodeTaken = std::function<bool(int)>;
  // The code assignment shared by the AFM and PFM fonts.
  uint16_t assignType1Code(int key, const MetricByName& metricByName, const CodeTaken& taken,
                           bool needsCompanionForUnicode);

  // The glyph name for a Unicode value: the glyph-list file's, else the
  // built-in list's; empty when neither names it.
  std::string glyphNameOf(int codePoint) const;

  // Registers the file, then each name and the alias names, in the pool
  // with the font's style.
  void registerFileInPool(FS_FontPool& pool, const QXUri& file);
  void registerNamesInPool(FS_FontPool& pool, const UnicodeString* names, int nameCount);

  std::unique_ptr<FS_Type1Printer> companion;
  std::atomic<bool> loadAttempted{false};
  bool skipGlyphNameMapping = false;
  bool hasGlyphList = false;
  std::map<int, std::string> glyphListNames;
  FS_FontRef eudcFont;

private:
  QXCommonNS::QXLock loadLock_;
};

}  // namespace QXFontService_NS
