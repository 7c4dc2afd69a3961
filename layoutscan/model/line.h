// Text lines: a row (or a column, in vertical writing) of text objects.
#pragma once
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "obj.h"

namespace LAYOUTSCAN {

class CPDFPage;

struct LineDescriptorTD {
  float base = 0;
  float height = 0;
  float start = 0;
  float end = 0;
  int32_t firstIndex = 0;
  uint8_t vertical = 0;
};

// The paragraph being gathered: first start, reference base and end, a fourth value,
// and the base and end of the last line joined.
struct ParagraphStateTD {
  float firstStart = 0, refBase = 0, refEnd = 0, fourth = 0, lastBase = 0, lastEnd = 0;
};

enum : uint32_t {
  kBreakParagraph = 0x1,
  kBreakAboveRegion = 0x10000,
  kBreakBelowRegion = 0x20000,
};

class CPDFLine : public CPDFObj {
public:
  CPDFLine(const int32_t* tag, const int32_t* lastIndex, const LineDescriptorTD& d);
  ~CPDFLine() override = default;

  int charCount() const { return count1; }
  bool isVertical() const { return (vertical & 1) != 0; }

  std::u16string lineText;
  int32_t markCount = 0;
  int32_t lineTag = 0;
  float base = 0;
  float height = 0;
  float start = 0;
  float end = 0;
  uint8_t vertical = 0;
  int32_t angle = 0;
  std::vector<int32_t> textIndices;
  uint32_t listFlags = 0;       // bit 0 list mark, bit 1 sentence end or page number
  std::deque<int32_t> pieces;
  int32_t fontIndex = 0;
  int32_t listId = 0;
  int32_t spareWord = 0;
  int16_t spare16 = 0;
};

RectTD MakeRunRect(const CPDFLine& line);
void shrinkEnd(CPDFLine& line, int count, bool keep);
void widenLeft(CPDFObj& o, float v);
void widenTop(CPDFObj& o, float v);
void widenBottom(CPDFObj& o, float v);

// Whether L continues the paragraph whose last line so far is N (P follows L, or is L).
bool continuesParagraph(const CPDFLine& L, int direction, const CPDFLine& N, const CPDFLine& P,
                        ParagraphStateTD& R, uint32_t& breakFlags, int& relation, bool flagB,
                        const RectTD* region, bool flagD);
bool markTextRanges(const CPDFLine& line, CPDFPage* page);

// Paragraph format records of the text work file: code 4 with its 1408-byte block.
// A section format record as the page compares them: sixteen words, of which those at
// byte offsets 8 to 28, 56 and 60 (page size, margins, columns) decide equality.
struct SectionFormatTD {
  int32_t words[16] = {};
};
bool sameSectionFormat(const SectionFormatTD& a, const SectionFormatTD& b);

bool writeBaseParagraph(std::ostream& out, bool indent);
bool writeBaseParagraph2(std::ostream& out);
bool writeLineParagraph(std::ostream& out, const CPDFPage& page, const CPDFLine& line);

}  // namespace LAYOUTSCAN
