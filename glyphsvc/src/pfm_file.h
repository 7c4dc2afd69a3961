// A Type 1 font known by its Printer Font Metrics file (.pfm).
#pragma once
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "glyph_name_list.h"
#include "metric_font.h"

namespace QXFontService_NS {

class FS_Type1PFM : public FS_Type1 {
public:
  FS_Type1PFM(const QXUri& uri, FS_FontFolder* folder) : FS_Type1(uri, folder) {}
  ~FS_Type1PFM() override;

  QX_DECLARE_TYPE_INFO(FS_Type1PFM, FS_Type1, 0xEE4D2140u)

  FS_FontFileType getFontFileType() override { return FS_FILE_PFM; }
  bool readFont(QXError& error, std::istream* stream) override;
  bool loadFont(QXError& error, int face, std::istream* stream) override;
  void registerFontFile(FS_FontPool& pool, const QXUri& uri) override;
  void registerFontNames(FS_FontPool& pool) override;
  UnicodeString getFamilyName(LanguageID lang, int face) override;
  UnicodeString getPostScriptName(LanguageID lang, int face) override;
  int getWeight(int face) override;
  bool isItalic(int face) override;
  UnicodeString getCopyright(LanguageID lang, int face) override;
  bool getNewTextMetricEx(FS_NewTextMetricEx& out, int face) override;
  bool getOutlineTextMetrics(FS_NewTextMetricEx& out, int size, int face) override;
  FS_CodePageRange getCodePageRangeBitFields(int face) override;
  float getTextWidth(const UnicodeString& text, int size, bool vertical, int* firstMissing,
                     int face) override;
  float getXHeight(int face) override;
  bool isSerifLikeFont(int face) override;
  bool isScriptLikeFont(int face) override;
  FS_EncodingScheme getEncodingScheme(int face) override;
  bool hasVerticalGlyph(int face) override;
  bool hasPairKerningInfo(bool vertical, int face) override;
  float getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical,
                            int face) override;
  uint16_t getType1CharCode(int code, int face) override;
  UnicodeString getWeightName() override;

  // What the file says.
  int getFirstChar() const { return firstChar; }
  int getLastChar() const { return lastChar; }
  // The width of a code from the width table; -1 when the table has none.
  int getCodeWidth(int code) const;
  const std::map<std::pair<uint8_t, uint8_t>, int16_t>& getKernPairs() const { return kernPairs; }
  const FS_StandardFontMetrics* getStandardFont() const { return standardFont; }
  int getCharSet() const { return charSet; }

private:
  // The unit of positive sizes: the companion's box height, else the ascent.
  float baseHeight() const;

  float ascent = 0.0f;
  float internalLeading = 0.0f;
  bool italic = false;
  int weight = 400;
  int charSet = 128;
  int pitchAndFamily = 0;
  float averageWidth = 500.0f;
  float maxWidth = 1000.0f;
  uint8_t firstChar = 32;
  uint8_t lastChar = 255;
  int pixWidth = 0;
  float xHeight = 0.0f;
  UnicodeString faceName;
  UnicodeString postScriptName;
  UnicodeString copyright;
  // The width table covers the codes tableFirst to tableLast as the file
  // gives them, whatever the corrected character range is.
  std::vector<uint16_t> widths;
  int tableFirst = 32;
  int tableLast = -1;
  std::map<std::pair<uint8_t, uint8_t>, int16_t> kernPairs;
  const FS_StandardFontMetrics* standardFont = nullptr;
};

}  // namespace QXFontService_NS
