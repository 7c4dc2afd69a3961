// A Type 1 font known by its Adobe Font Metrics file (.afm).
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metric_font.h"

namespace QXFontService_NS {

class FS_Type1AFM : public FS_Type1 {
public:
  FS_Type1AFM(const QXUri& uri, FS_FontFolder* folder) : FS_Type1(uri, folder) {}
  ~FS_Type1AFM() override;

  QX_DECLARE_TYPE_INFO(FS_Type1AFM, FS_Type1, 0xE0D8C304u)

  FS_FontFileType getFontFileType() override { return FS_FILE_AFM; }
  bool readFont(QXError& error, std::istream* stream) override;
  bool loadFont(QXError& error, int face, std::istream* stream) override;
  bool keepAnswers(std::string& out) override;
  bool readKeptAnswers(std::string_view in, bool checkFile) override;
  void registerFontFile(FS_FontPool& pool, const QXUri& uri) override;
  void registerFontNames(FS_FontPool& pool) override;
  UnicodeString getFamilyName(LanguageID lang, int face) override;
  UnicodeString getFullFontName(LanguageID lang, int face) override;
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
  bool isFixedWidthFont(int face) override;
  FS_EncodingScheme getEncodingScheme(int face) override;
  bool hasVerticalGlyph(int face) override;
  bool hasPairKerningInfo(bool vertical, int face) override;
  float getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical,
                            int face) override;
  uint16_t getType1CharCode(int code, int face) override;
  UnicodeString getWeightName() override;

  // What the file says (read-only after readFont and loadFont).
  const std::vector<FS_Type1CharMetric>& getCharMetrics() const {
    readMetrics();
    return charMetrics;
  }
  int getCharCount() const { return charCount; }
  const std::map<std::pair<uint16_t, uint16_t>, int>& getKernPairs() const { return pairs(); }
  const FS_Type1CharMetric* findMetricByName(const std::string& name) const;
  const FS_Type1CharMetric* findMetricByCode(int code) const;
  const float* getFontBBox() const { return fontBBox; }

private:
  // What a walk over the file's lines takes: everything; the names, the style and the box, with
  // the sections only checked (the font's first use reads the rest); or the metrics and the
  // kerning pairs alone.
  enum class Pass { Whole, Names, Metrics };
  struct ReaderState {
    Pass pass = Pass::Whole;
    int section = 0;
    int count = 0;
    bool pairsSeen = false;  // a KPX line came
    bool needsWhole = false;  // the names pass cannot tell the file's answer
    size_t firstMetricLine = std::string::npos;  // offset of the first line of a section
  };
  // Walks the lines of the file with the handlers; false with the error of the first line that
  // fails.
  bool readLines(std::string_view bytes, ReaderState& state, QXError& error);
  bool handle(std::string_view keyword, std::string_view value, ReaderState& state);
  // The metrics and kerning lines kept by readFont, read at the first use.
  void readMetrics() const;
  void readMetricText();
  void finishMetrics();
  bool readMetricLine(int code, std::string_view rest, ReaderState& state);
  // The kerning pairs, read from their text at the first use.
  const std::map<std::pair<uint16_t, uint16_t>, int>& pairs() const;
  void parseKernText() const;
  // The unit of positive sizes: the font box's height.
  float boxHeight() const { return fontBBox[3] - fontBBox[1]; }

  UnicodeString fontName;
  UnicodeString fullName;
  UnicodeString familyName;
  UnicodeString copyright;
  UnicodeString weightName;
  int weight = 400;
  float italicAngle = 0.0f;
  bool fixedPitch = false;
  float xHeight = 0.0f;
  std::string encodingScheme;
  float fontBBox[4] = {0, 0, 0, 0};
  int metricsSet = 0;
  int charCount = 0;
  bool metricsStarted = false;  // StartCharMetrics was read
  std::vector<FS_Type1CharMetric> charMetrics;
  std::map<int, const FS_Type1CharMetric*> codeMap;
  std::map<std::string, const FS_Type1CharMetric*> nameMap;
  int kernPairCount = 0;
  mutable std::string kernText;  // the values of the KPX lines, one a line
  mutable std::map<std::pair<uint16_t, uint16_t>, int> kernPairs;
  mutable std::once_flag kernParsed;
  std::string metricText;  // the file's text, until readMetrics
  size_t metricStart = 0;  // where in it the first section's lines start
  bool wholeRead = false;  // readFont read the sections too
  // The length and sum of the file's text, kept with the answers; set when the text is
  // read at the first use from the file (answers kept from an earlier reading).
  bool textInFile = false;
  uint64_t textLength = 0, textSum = 0;
  mutable std::once_flag metricsRead;
  float bboxExcess = 0.0f;
  float averageWidth = 0.0f;
  float maxWidth = 0.0f;
};

}  // namespace QXFontService_NS
