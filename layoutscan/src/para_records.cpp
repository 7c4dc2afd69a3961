// Paragraph format records of the text work file: the format block of a paragraph with
// its indents, spacing, character size and line length, and the empty paragraphs.
#include <cmath>

#include "layout_objects.h"
#include "page.h"
#include "record_block.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

// Both format writers start from these words, so ordinary and empty paragraphs of one level agree
// in them; only word 0 depends on the level.
void fillFixedFormatWords(ParagraphFormatBlock& b, int32_t level) {
  b.put32<0>(level > 0 ? 0x1501 : 0x1101);
  b.put32<100>(5);
  b.put32<104>(5);
  b.put32<108>(5);
  b.put32<112>(5);
}

}  // namespace

// Coordinates are in points and the record in twips, hence the factor 20. Indents are measured
// against the cell when level is odd and a cell is given, otherwise against the page margins or
// the column. On vertical paragraphs y takes the place of x along the line. A null column in a
// multi-column section leaves L and R at 0.
bool CPDFPara::writeFormat(std::ostream& out, const CPDFPage& page, const RectTD* column, int32_t level,
                           const RectTD* cell, bool firstParagraph) const {
  ParagraphFormatBlock b;
  fillFixedFormatWords(b, level);
  const bool vertical = kind > 0;
  const double c = tw(static_cast<double>(charSize) * 20);
  // Half-width characters that fit a length of twips (0 when the size is unknown).
  auto perLine = [c](double twips) { return c > 0 ? tw(twips / c * 2) : 0; };
  const int32_t F = tw(static_cast<double>(linePitch) * 20);
  int32_t firstIndent = 0;
  // A single line gives no second line to compare with, so its indent stays 0; a first line
  // starting left of the others is also held at 0.
  if (lineCount() >= 2) firstIndent = std::max(0, tw((static_cast<double>(firstLineValue) - indentLineValue) * 20));
  int32_t A = std::fabs(spacingA) > 0.01f ? std::max(0, tw(static_cast<double>(spacingA) * 20)) : 0;
  int32_t B = std::fabs(spacingB) > 0.01f ? std::max(0, tw(static_cast<double>(spacingB) * 20)) : 0;
  const double x0 = rect.x1, y0 = rect.y1, x1 = rect.x2, y1 = rect.y2;

  int32_t s = 0, L = 0, R = 0;
  bool rightRules = true;
  if ((level & 1) && cell) {
    if (!vertical) {
      s = perLine(std::fabs(x1 - x0) * 20);
      // The left distance is cut to whole points before scaling, so 12.7 points give 240 twips;
      // the right one keeps its fraction.
      L = tw(std::trunc(x0 - cell->x1)) * 20;
      R = tw((cell->x2 - x1) * 20);
    } else {
      s = perLine(std::fabs(y1 - y0) * 20);
      L = tw((y0 - cell->y1) * 20);
      R = tw((cell->y2 - y1) * 20);
    }
    if (L < 0) L = 0;
    if (R < 0) {
      R = 0;
      rightRules = false;
    }
  } else {
    const int32_t n = page.sectionColumnCount;
    const double across = vertical ? static_cast<double>(page.bodyBox.y2) - page.bodyBox.y1
                                   : static_cast<double>(page.bodyBox.x2) - page.bodyBox.x1;
    // An even share of the body box, which survives only when there are several columns but no
    // column rectangle; the other branches replace it. A width of 500 with two columns and a gap
    // of 20 gives 4800 twips.
    if (n > 0) s = perLine(std::fabs(across - (n - 1) * static_cast<double>(page.columnGap)) * 20 / n);
    const double left = page.sectionLeftMargin, right = page.sectionRightMargin;
    if (!vertical) {
      if (n <= 1) {
        L = tw(x0 * 20 - left);
        R = tw(page.pageWidth - right - x1 * 20) - tw(std::fabs(static_cast<double>(charSize) * 10));
        s = perLine(page.pageWidth - left - right);
      } else if (!column) {
        rightRules = false;
      } else {
        L = tw((x0 - column->x1 + 1.8) * 20);
        R = tw((column->x2 - x1 - 1.8) * 20);
        s = perLine((static_cast<double>(column->x2) - column->x1) * 20);
        // With a count of 50, a right space smaller than one line pitch is dropped: at pitch 20,
        // 300 twips become 0 and 400 stay.
        if (n == 50 && R < std::abs(F)) {
          R = 0;
          rightRules = false;
        }
      }
    } else {
      if (n <= 1) {
        L = tw(y0 * 20 - left);
        R = tw(page.pageHeight - right - y1 * 20);
        s = perLine(page.pageHeight - left - right);
      } else if (!column) {
        rightRules = false;
      } else if (n != 50) {
        // Here the column's x1 and x2 hold its range along the vertical line, so they are compared
        // with y; the branch for 50 reads y1 and y2 instead.
        L = tw((y0 - column->x1) * 20);
        if (L < 0) L = 20;
        R = tw((column->x2 - y1) * 20);
        s = perLine((static_cast<double>(column->x2) - column->x1) * 20);
      } else {
        L = tw((y0 - column->y1) * 20);
        R = tw((column->y2 - y1) * 20);
        s = perLine((static_cast<double>(column->y2) - column->y1) * 20);
        if (R < std::abs(F)) {
          R = 0;
          rightRules = false;
        }
      }
    }
  }
  if (rightRules) {
    const double extent = vertical ? std::fabs(x1 - x0) : std::fabs(y1 - y0);
    if (R > 0 && level <= 0 && boxedMark == 0) {
      // Space after a lone line shows where the text ended, not an indent. An extent below 1.8
      // character sizes counts as one line too: 15 at size 10 is 1.5.
      if (lineCount() == 1 || (charSize > 0 && extent / charSize < 1.8)) R = 0;
    } else if (R < 0) {
      R = 0;
    }
  }
  if (s <= 0) s = 80;
  int32_t pitch = F;
  if (firstParagraph) {
    pitch = -10;
    firstIndent = A = B = L = R = 0;
  }
  b.put32<20>(s);
  b.put32<24>(static_cast<int32_t>(c));
  if (flags & 0x1000) b.put32<28>(alternateAttribute);
  b.put32<40>(firstIndent);
  b.put32<44>(L);
  b.put32<48>(R);
  b.put32<52>(A);
  b.put32<56>(B);
  b.put32<60>(pitch);
  // The colour index passes through 16 bits so that a negative one fills only the upper half. Mark
  // 1, strength 2 and colour 3 pack to 0x00030201.
  b.put32<116>(static_cast<int32_t>(static_cast<uint32_t>(boxedMark) | (static_cast<uint32_t>(boxStrength) << 8) |
                                    (static_cast<uint32_t>(static_cast<uint16_t>(firstColourIndex)) << 16)));
  b.put16<120>(secondColourIndex);
  // A failed write stays failed: the caller ends the page's output.
  if (!b.write(out, 4)) return false;
  return WritePairRecord(out, 20, tw(x0 * 20), tw((y0 - std::fabs(static_cast<double>(linePitch))) * 20));
}

bool CPDFPara::writeEmptyFormat(std::ostream& out, int32_t level) {
  ParagraphFormatBlock b;
  fillFixedFormatWords(b, level);
  b.put32<20>(50);
  b.put32<24>(210);
  b.put32<60>(-210);
  return b.write(out, 4);
}

// The format is written once and then one code record per paragraph, stopping at the first
// failure. A count of 0 or less writes nothing and reports the stream's state.
bool CPDFPara::writeEmptyParagraphs(int32_t count, std::ostream& out, int32_t level) {
  if (count <= 0) return out.good();
  bool ok = writeEmptyFormat(out, level);
  for (int32_t i = 0; i < count && ok; ++i) ok = WriteCodeValue(out, 10, 0);
  return ok && out.good();
}

}  // namespace LAYOUTSCAN
