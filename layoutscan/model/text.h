// Text objects: one piece of an engine text run (the whole run or a part of it).
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "obj.h"
#include "pagescan/pdf_items.h"

namespace LAYOUTSCAN {

class CPDFPage;

class CPDFTxtProp : public CPDFObj {
public:
  CPDFTxtProp();
  CPDFTxtProp(const PdfTextStateTD& state, const float fontBox[4]);
  ~CPDFTxtProp() override = default;

  // Every field of other but propFlags, which becomes 0.
  void assignFrom(const CPDFTxtProp& other);
  void toTextState(PdfTextStateTD& state) const;
  // The box from origin, size and width (the size-based box rule).
  void recomputeBox();
  bool isVertical() const { return (vertical & 1) != 0; }

  int32_t propFlags = 0;        // bit 0: made vertical by the analysis
  std::u16string fontName;
  std::string encoding;
  float size = 0;
  int32_t fontIndex = -1;
  int32_t stateWord = 0;
  float matrixA[6] = {};
  int32_t stateBlock[5] = {};
  float fillColour[6] = {};
  int32_t strokeBlock[5] = {};
  int32_t colourIndex = 0;
  float charSpacing = 0;
  float wordSpacing = 0;
  float hScale = 0;
  float stateFloatA = 0, stateFloatB = 0;
  float x = 0, y = 0;
  float width = 0;
  float width0 = 0;
  uint8_t stateByte = 0;
  uint8_t vertical = 0;
  uint8_t styleFlags = 0;       // bit 0 bold (or a "Black" face), bit 1 italic
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  RectTD box;
  int32_t angle = 0;            // baseline rotation, -180 .. 180
  int32_t spare1 = 0, spare2 = 0, spare3 = 0;
  uint8_t encodeObj = 0;
  uint8_t forcedLatin = 0;      // joined as Latin text whatever its code set
  // Underline (0x1) or frame (0x2) from a rule of the page, with the rule's colour
  // index and width (twips).
  uint8_t decoration = 0;
  uint8_t decorationSet = 0;
  uint8_t decorationSpare = 0;
  int16_t decorationColour = 0;
  int32_t decorationWidth = 0;
};

class CPDFText : public CPDFObj {
public:
  // The bytes [offset, offset + byteCount) of the item's text; offset advances. A piece
  // that reaches past the run's text is cut at its end.
  CPDFText(int32_t index, const PdfItemTD& item, int32_t& offset, int32_t byteCount,
           const float fontBox[4]);
  // One character of source at unit index (source shrinks by it).
  CPDFText(CPDFText& source, int32_t index, float advance);
  // The units [from, to) of source.
  CPDFText(CPDFText& source, int32_t from, int32_t to, float advance, bool withSpaces);
  ~CPDFText() override = default;

  int charCount() const { return count1; }
  int spaceCount() const { return count2; }
  void reduceCharCount(int n) { count1 = count1 < n ? 0 : count1 - n; }
  void reduceSpaceCount(int n) { count2 = count2 < n ? 0 : count2 - n; }
  bool isAscii() const;

  void placeSubRun(const PdfTextRunTD& run, int32_t rotation, int32_t k, int32_t byteCount);
  // The run's text buffer is grown on the C heap (BufferRelease frees it); 0 or 5000.
  int32_t toTextRun(PdfTextRunTD& run) const;
  bool splitChars(CPDFPage* page);
  bool splitAtSpaces(CPDFPage* page);
  // The last unit when it is a full stop or bullet (nothing appended), else the vertical flag.
  int32_t appendSpace();
  void collapseSpaceRuns();
  bool trimSpaces(int& removed, int& removedSpaces, bool fromStart);
  void dropChars(int n, bool fromStart);
  void clearText();
  int32_t crossAndAlong(float& cross, float& along, bool useBox) const;
  bool isRepeatOf(CPDFText& previous);
  bool markPageNumber();

  // Records of the run in the text work file (text_records.cpp): the gap from the text
  // before (runEnd: where it ended along the line), a character format when it changes,
  // and the text. lineEdge receives the run's start along the line; pendingMarks counts
  // the list-mark characters still to come. False when page is no page or the stream
  // failed. The run's spacing values change as they are written.
  bool writeTextRun(std::ostream& out, CPDFObj* page, float& lineEdge, float& runEnd, uint8_t& formatPending,
                    float lineBase, const CPDFText* previous, int32_t& pendingMarks, float lineHeight,
                    const CPDFText* next, bool firstInLine);
  bool sameTextFormat(const CPDFText& other) const;
  bool writeCharFormat(std::ostream& out, CPDFObj* page, float shift, int32_t pendingMarks, bool firstInLine);
  bool writeRunChars(std::ostream& out, CPDFObj* page, int32_t& pendingMarks, bool firstInLine);
  // One text record (code 6) of the UTF-16LE bytes; nothing for an empty text.
  static bool writeRawChars(std::ostream& out, const std::string& units);

  int32_t index = 0;
  int32_t linkA = -1;
  std::string text;             // UTF-16LE
  int32_t itemNumber = 0;
  int32_t linkB = -1, linkC = -1;
  int32_t mark = 0;
  int16_t mark2 = 0;
  // The run's cumulative advances (copied: the engine's table goes at the page end),
  // and the unit of the run where this piece begins.
  std::vector<float> runTail;
  int32_t tailBase = 0;
  int32_t itemNumber2 = 0;
  // Set when a coloured filled shape highlights the run (as for a paragraph).
  uint8_t boxedMark = 0;
  uint8_t boxStrength = 0;
  int16_t firstColourIndex = 0;
  int16_t secondColourIndex = 0;
  CPDFTxtProp prop;

private:
  void moveAlong(float d);
};

// A horizontal gap of white space in points: a character format record (code 5) whose
// spacing carries what is left after whole steps of 36 points, each a code-19 record.
bool writeGap(std::ostream& out, float gap);

}  // namespace LAYOUTSCAN
