// Table cells found on the rule grid: the four side rules, the box they close, the
// shading and the diagonals.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <ostream>

#include "obj.h"
#include "orderings.h"
#include "rules.h"

namespace LAYOUTSCAN {

class CPDFPara;
class CPDFLine;

// The rule taken for one side of a cell.
struct CellSideTD {
  float position = 0, start = 0, end = 0;
  float width = 1.0f;
  uint8_t style = 0;
};

// A diagonal: y of the first end, y of the second end, x of the first end, x of the
// second end.
struct CellLineTD {
  float y0 = 0, y1 = 0, x0 = 0, x1 = 0;
  float width = 1.0f;
  uint8_t style = 0;
};

struct CellBoxTD {
  float top = 0, bottom = 0, left = 0, right = 0;
};

// Graphic number and path-part index a side came from (-1 when none).
struct RuleLinkTD {
  int32_t graphic = -1;
  int32_t part = -1;
};

// Flag bits: 0x1 left side, 0x2 right, 0x4 top, 0x8 bottom, 0x10 first diagonal (top
// left to bottom right), 0x20 second (bottom left to top right).
class CPDFCell : public CPDFObj {
public:
  explicit CPDFCell(int32_t number);
  ~CPDFCell() override;

  // Takes sides and box from the rules (any may be null). False when a rule has a
  // negative coordinate, the top or bottom rule lies more than 10 beyond the left rule's
  // ends, the box is narrower or lower than 7, or both wider and higher than 800.
  bool fillFromRules(const RuleRecordTD* left, const RuleRecordTD* right, const RuleRecordTD* top,
                     const RuleRecordTD* bottom);
  // Number, sides, diagonals, links and box; the flags are added to this cell's.
  void copyFrom(const CPDFCell& other);
  // The box with its corners ordered.
  RectTD getRect() const;

  int32_t number;
  float spare1 = 0, spare2 = 0;
  RuleLinkTD leftLink, topLink, bottomLink, rightLink, diag1Link, diag2Link;
  int32_t shading = -1;          // index in the analyser's colour table
  float fillColour[3] = {};
  int32_t colourSpace = 2;
  CellSideTD left, right, top, bottom;
  CellLineTD diag1, diag2;
  CellBoxTD box;
  // The runs placed in the cell: in placing order, and by position (payload: the run's
  // font size); characters of horizontal runs less those of vertical ones.
  std::deque<int32_t> runs;
  LineOrderMap runPositions;
  int32_t directionBalance = 0;
  // The cell's text laid out: its paragraphs and their lines (line numbers from 0).
  std::map<int32_t, std::unique_ptr<CPDFPara>> paragraphs;
  std::map<int32_t, std::unique_ptr<CPDFLine>> lines;

  // Groups the cell's runs (by position) into lines, turning them all to the cell's
  // writing direction; false when page is no page or a run is missing.
  bool layoutText(CPDFObj* page);

  // Records of the cell in the text work file (cell_records.cpp); page must be the page
  // (else false). noIndent: right edges are measured from the table's left edge instead
  // of the section's left margin. Each gives whether the stream is still good.
  // The cell definition (code 3): flags, right edge, the four sides, diagonals, shading.
  bool writeDefinition(std::ostream& out, CPDFObj* page, bool noIndent);
  // The definition of an empty column ending at x beside this cell; with lastRow its
  // bottom side copies its left one.
  bool writeGapDefinition(std::ostream& out, float x, CPDFObj* page, bool noIndent, bool lastRow);
  // The paragraphs with their runs, then the cell end (8, 0).
  bool writeContents(std::ostream& out, CPDFObj* page, bool noIndent);
  // The paragraph format of a cell without paragraphs.
  static bool writeEmptyParagraph(std::ostream& out);

  float cellTop() const { return box.top < box.bottom ? box.top : box.bottom; }
  float cellBottom() const { return box.top < box.bottom ? box.bottom : box.top; }
  float cellLeft() const { return box.left < box.right ? box.left : box.right; }
  float cellRight() const { return box.left < box.right ? box.right : box.left; }
};

}  // namespace LAYOUTSCAN
