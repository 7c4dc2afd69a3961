// The model of the one page the analyser holds.
#pragma once
#include <cstdint>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "layout_objects.h"
#include "obj.h"
#include "orderings.h"
#include "pagescan/pdf_items.h"
#include "record_block.h"
#include "rules.h"
#include "tables.h"
#include "text.h"

namespace LAYOUTSCAN {

class CPDFLine;
class CPDFGraphic;
class CPDFCell;

// A text cell of a table drawn with horizontal rules only: a run's box (grown by the runs
// that follow it closely on its line) and the run's number; a row of them.
struct TextCellTD {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t run = -1;
};
struct TextRowTD {
  float y = 0;                  // the y position of the row's first run
  std::vector<TextCellTD> cells;
};

// A drawing: graphics (and images and short texts) written together. kind and origin
// are those of the preset frame that made it (0 for one made from graphics); items are
// (21, draw order, graphic), (11, draw order, image record) or (1, draw order, run).
struct ShapeGroupTD {
  RectTD box;
  int32_t kind = 0;
  int32_t origin = 0;
  std::vector<KeyedListTD> items;
  int32_t figureCount = 0;
  int32_t figureFlag = 0;
};

struct PresetFrameTD {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t kind = 0;
  int32_t origin = 0;
};

struct ParaPositionTD {
  LineOrderEntry key;           // payload: paragraph number, tie: try index
  RectTD box;
  uint8_t byte = 0;
};
struct ParaPositionLess {
  bool operator()(const ParaPositionTD& a, const ParaPositionTD& b) const { return keyLess(a.key, b.key); }
};

// An object filed under a position (cells, areas).
struct PositionedTD {
  LineOrderEntry key;
  CPDFObj* object = nullptr;
};
struct PositionedLess {
  bool operator()(const PositionedTD& a, const PositionedTD& b) const { return keyLess(a.key, b.key); }
};

// After both boxes are shrunk by 3 on every side, their ranges along x (alongX) or y
// meet, bounds included.
bool ShrunkOverlap(bool alongX, const RectTD& a, const RectTD& b);

// A group of areas in column bands, as the page analysis gathers them: the areas in its
// order, band bounds in (low, high) pairs along x (y on vertical pages).
struct ColumnGroup {
  std::vector<int32_t> areaNumbers;
  unsigned char block[16] = {};
  int32_t groupState = 0;
  std::vector<int32_t> bands;
  int32_t groupCount = 0;
  void clear() {
    areaNumbers.clear();
    bands.clear();
    groupState = 1;
    groupCount = 0;
  }
};

class CPDFPage : public CPDFObj {
public:
  CPDFPage();
  ~CPDFPage() override;
  CPDFPage(const CPDFPage&) = delete;
  CPDFPage& operator=(const CPDFPage&) = delete;

  void setImagePrefix(std::string prefix) { imagePrefix = std::move(prefix); }
  // Empties the page for the next one; always true.
  bool reset();
  // Deletes every owned object (the maps keep their now dangling entries until reset).
  bool deleteObjects();
  bool registerParagraph(CPDFPara* para, bool vertical);
  // Registers the paragraph in the position index and in target under target's size.
  bool registerParagraph(CPDFPara* para, std::map<int32_t, CPDFPara*>& target, bool vertical);
  // The lines of source and target, in line order (equal places once), become the
  // target's lines; the target's counts grow by the source's.
  void mergeParagraphInto(int32_t source, int32_t target);
  // The paragraph lying across the object's box, or paragraphMap.end().
  std::map<int32_t, CPDFPara*>::iterator findParagraphAcross(const CPDFObj& object);
  // Gives the run of areas from position start that share its column count the section's
  // column count, when the bands hold each of them.
  bool assignAreaBand(size_t start, int32_t sectionColumns, std::map<int32_t, RectTD> bands);
  // A line that makes no paragraph: with output set, handed to the owner's single-line
  // output (and marked 0x40); else kept in standAloneLines. False without an owner or
  // when the output fails.
  bool setAsideLine(int32_t line, bool output);
  // Text areas (text_areas.cpp): paragraphs that stand together become areas (kind 5);
  // on a crowded page areas that belong together merge; stand-alone lines inside an area
  // become its paragraphs, the others go to the output items; each object gets an area of
  // kind 6 on a horizontal page. False without an owner or when the line output fails.
  bool buildAreas();
  void groupParagraphs();
  void mergeAreas();
  // The columns side by side in the band of areas across the start area (at position
  // start of the area position map), at least 1; the position of the band's first other
  // area, or the map's size.
  size_t countColumns(size_t start, int32_t& columns);
  // Grows the column bands (keyed by their start, whole points) of a section candidate of
  // candidateColumns columns from the areas at position start on (areas in taken and
  // consumed ones passed over); stop receives where the walk ended. Nothing without an
  // owner.
  void collectColumnBands(size_t start, size_t& stop, int32_t candidateColumns, const std::set<int32_t>& taken,
                          std::map<int32_t, RectTD>& bands);
  // Enters an area in the area map under its number and in the position map.
  void fileArea(CPDFArea* area);

  // Sections (sections.cpp). A section of one column from the candidate's areas (of two
  // side by side the one with fewer characters leaves the flow); false when an area is
  // missing or leaving the flow fails.
  bool makeSingleColumnSection(const SectionCandidateTD& candidate);
  // A section of the candidate's columns; an empty column is dropped (the next one takes
  // its room) and a candidate left with one column and areas no column took is made a
  // single column. True.
  bool makeColumnSection(SectionCandidateTD& candidate);
  // The candidate of columns of the start area's band: the column bands gathered from the
  // page's areas, their bounds widened by 5 and the gutters closed to 4; with relabel,
  // single-column areas inside a column below take the candidate's column count.
  void planColumnSection(size_t start, SectionCandidateTD& candidate, std::set<int32_t>& excluded, bool relabel);
  // No two areas stand side by side (across the lines, after a 3-unit inset).
  bool areasInOneColumn() const;
  // A long thin rule among the rule candidates lies at the position: a flat one at
  // y = position (horizontal), else an upright one at x = position. A graphic so found is
  // taken as a rule (0x100); a candidate whose image or graphic is gone ends the search.
  bool hasRuleAt(bool horizontal, float position);
  // The area of the group that stands beside area (an entry of the area position map)
  // in the band of the group holding it: the first of the group's areas in that band, not
  // area itself, not enlisted (0x40) and not placed, that overlaps it across the lines;
  // none when there is no such band or that area lies wholly after it.
  CPDFArea* findAreaInBand(const CPDFArea& area, const ColumnGroup& group, const std::map<int32_t, CPDFArea*>& placed) const;
  // The engine item number where a line or paragraph begins: that of its first text; 0
  // when it has none or the number is negative.
  int32_t firstItemNumberOfLine(const CPDFLine& line) const;
  int32_t firstItemNumberOfParagraph(const CPDFPara& paragraph) const;
  // Grows the content box by every body object not given back.
  void collectContentRect();
  // The text layout of every cell not given back. True.
  bool finishCells();
  // Tables the text does not bear out are dissolved (their cells and runs given back)
  // and removed, each counted afresh first: more than 300 characters of loose runs
  // across it; a cell narrower than 20 and taller than 0.75 of the page in a table of
  // fewer than 6 cells; graphics inside drawn mostly in short strokes (four times the
  // long ones fewer than all, over 10) round an uneven grid of fewer than 80 cells with
  // little text, the table under half the page; no characters in its cells, or fewer
  // than lie loose inside it; a table narrower than 35 and taller than 0.85 of the page.
  void dissolveDoubtfulTables();
  // Tightens the margins to the content box and gives the paragraphs and tables of the
  // sections' columns their space before and after. True.
  bool fitMarginsAndSpacing();
  // The page's records in the text work file (page_document.cpp): a page break when it
  // continues the page before, per section its properties when needed, the drawing
  // objects, header and footer, the body; the objects no section wrote; section breaks.
  // False at the first writer that fails.
  bool writeDocument(std::ostream& out) { return writeDocument(out, out.tellp() > 0); }
  // The same into out for a work file that holds earlier pages when continued is set.
  bool writeDocument(std::ostream& out, bool continued);
  // The header and footer lines by position, and their layout blocks.
  void layoutHeaderFooter();
  // Coloured filled shapes that frame a paragraph, or highlight runs inside one, mark it
  // (or them) as boxed with the shape's fill colour; the shape is then taken (0x100).
  void markBoxedText();
  bool writeHeaderLines(std::ostream& out);
  bool writeFooterLines(std::ostream& out);
  // The section attribute block of the page (margins, size, columns), for the comparison
  // with the page before.
  void fillPageAttributes(RecordBlock<356>& block) const;

  // Of two areas that overlap, the one with fewer characters leaves the text flow.
  void releaseOverlappingAreas();

  // Text operations of line building.
  bool trimEdgeSpaces(CPDFText& t);
  void dropLeadingSpaces(CPDFText* previous, CPDFText& t, int& keepFlag, int& count);
  bool dropLeadingSpace(std::string& text, bool flag, int minBytes);
  void extendLineEdge(const CPDFText& t);
  bool joinStackedPair(CPDFText& t);
  bool crossesColumn(const CPDFText& t, int direction) const;

  // Takes a display item of the engine in (item_intake.cpp): a text run as one or more
  // runs (text_intake.cpp), a path as graphics, an image as its work file; other kinds
  // leave the page as it is. The item may be changed (advance, painting code, rotation).
  void addItem(PdfItemTD& item);
  void addTextItem(PdfItemTD& item);
  void addPathItem(PdfItemTD& item);
  void addImageItem(PdfItemTD& item);

  // Text flow: reading order, lines, paragraphs (text_flow.cpp, paragraphs.cpp).
  // Puts the runs into reading order and numbers them 0, 1, 2, ... (option 0x1: sorted
  // by position with tie nudges from a fixed seed; else in bands of lines).
  void orderRuns(bool horizontalPage, bool rerun);
  // Whether the run begins a new line; a run that continues the line is added to it.
  bool startsNewLine(CPDFText& run);
  // Makes a line of the runs from the line's first run up to endRun - 1 and files it
  // under counter (which then grows); false when it holds no characters.
  bool closeLine(int32_t& counter, int32_t endRun);
  void finishLineEnd(CPDFLine& line);
  // A list mark at the start of a line, run by run (previous: the line's run before, or
  // none): a run that begins with a bullet, a number, or a short label closed by a
  // bracket or full stop, then a space or its end, adds the mark's characters to count; a
  // run that holds more than a mark, or no mark, ends possible.
  void listMarkTest(const CPDFText* previous, const CPDFText& run, bool& possible, int& count) const;
  void trimLineEndBlanks(CPDFLine& line);
  // The line pass: lines from the runs in run order, merged, then ordered by bands.
  bool buildLines();
  void mergeLines();
  void mergeLineInto(CPDFLine& source, CPDFLine& target);
  void orderLinesByBands();
  // A centre rule lies between the line in progress and the run.
  bool crossesCentreRule(const CPDFText& t, int balance) const;
  bool buildParagraphs(bool output);
  void mergeParagraphs();
  bool markOverprintedRuns();
  void markRuleDecoration(CPDFText& run);
  // As markPathPart, refusing a rectangle part wider and taller than 8; marks the graphic.
  bool markPathPartAsRule(int32_t graphic, int32_t part);
  void markHeaderFooterLine(int32_t line, int32_t kind);

  // Rule maps and the cell search. Rules are addressed by their index in their map, -1
  // standing for the map's end (no rule).
  void addHorizontalRule(const float* y, const float values[5]);
  void addVerticalRule(const float* x, const float box[4]);
  bool mergeVerticalRules() { return mergeRules(false); }
  bool mergeHorizontalRules() { return mergeRules(true); }
  bool joinHorizontalRules();
  void cleanVerticalRules() { cleanRules(false); }
  void cleanHorizontalRules() { cleanRules(true); }
  void findCentreSeparators();
  // Files a path (kind 21) or image (kind 11) of the given bounds as a rule candidate when
  // it is thinner than 3.6 and longer than half (a path) or 0.7 (an image) of the page.
  bool keepRuleCandidate(int32_t kind, int32_t number, const RectTD& bounds);
  // The candidate at index is a long thin item across the lines (a graphic then gets 0x100).
  bool isSeparatorCandidate(size_t index, int32_t& kind, const void*& object);
  bool markPathPart(int32_t graphic, int32_t part);
  // A part given back from a text decoration to the rules (0x1000 off, 0x100 on); false
  // for a part the graphic does not have.
  bool releasePathPart(int32_t graphic, int32_t part);
  // As releasePathPart for a part a decoration claimed; any other part loses its rule
  // mark, and the graphic its 0x100.
  bool releaseClaimedPathPart(int32_t graphic, int32_t part);
  // After the tables are made: the side rules of cells no table took are released; a
  // graphic inside a body object keeps its parts taken, one apart from every object
  // gives them back to the drawing. Without objects every graphic gives them back.
  // The paths themselves are not changed. True.
  bool releaseRuleParts();
  // Body objects not yet written that lie inside another (3.6 tolerance) get 0x2000,
  // every one on a vertical page or with option 0x10. False for an entry without an
  // object (nothing is marked then).
  bool markNestedObjects();
  bool rulePiecesJoin(int a, int b) const;
  bool classifyCrossing(int v, int h, int& bottom, int& top);
  void findSpanningHorizontalRule(int s, int c, int& out) const;
  void findClosingVerticalRule(int v0, int f, int s, int& out) const;
  bool makeCell(int left, int right, int top, int bottom);
  bool closeCellAfter(int& left, int& start, int& bottom, int& next, int& top);
  bool closeCellBelow(int& left, int& upper, int& lower);
  bool markCellRules(int left, int right, int top, int bottom);
  void findCellShading(CPDFCell& cell, int left, int right, int top, int bottom);
  bool registerCell(const LineOrderEntry& key, CPDFCell* cell);
  bool attachDiagonals();
  bool followVerticalRule(int v, int& next, int& top, int& bottom);
  bool closeCellRightOf(int a, int b0, int& bottom, int& top);
  bool findGridCells();
  bool closeOpenCell(int v, int& u, int& w, bool& found);
  // Both maps: merging, snapping and clean-up (the vertical map first).
  void snapVerticalRules();
  void snapHorizontalRules();
  bool prepareRuledTables();
  bool collectCellBoxes();
  // Tables set in aligned text between stacked horizontal rules (stacked_rule_tables.cpp):
  // the text rows inside runs of three or more rules of one extent get made rules on all
  // sides for the cell search, which leaves tables (flag 0x200); the rule maps are then
  // put back, with the rules gained from filled rectangles.
  void findRuledTextTables();
  // Vertical rules at the gutters that run through every row (gutters between the cells
  // of the reference row) and at the block's edges; the block widens to the first frame
  // that holds it. The reference row becomes -1 and the row count 0.
  void addColumnRules(std::vector<TextRowTD> rows, RectTD& block, const std::vector<RectTD>& frames,
                      int32_t& referenceRow, int32_t& rowCount);

  // Shape groups (shape_groups.cpp): graphics of preset frames and figure blocks, small
  // tables on small groups dissolved into them, groups merged and completed with loose
  // graphics, short texts and images put into them.
  void buildShapeGroups();
  void mergeShapeGroups();
  void regroupShapeGraphics(bool widen);
  void attachGroupTexts();
  void attachGroupImages();
  // Every preset frame gets its group, and the runs inside the frames go into them.
  void attachFrameTexts();
  // Whether the graphics from start up to end (not including it) make one figure; start
  // may move past graphics already in a group. bridges counts draw-order gaps of one
  // bridged; rectFill tells a fill of rectangle pairs.
  bool findFigureRun(std::map<int32_t, CPDFObj*>::iterator& start, std::map<int32_t, CPDFObj*>::iterator& end,
                     int32_t& bridges, int32_t& rectFill);
  // Runs in reading order, placed into cells or counted into the table holding them,
  // their frame texts given to the frames' groups and their rule decoration marked.
  void prepareRuns(bool rerun);

  // Tables of the cells (table_assembly.cpp): rows joined into tables, stacked cells of one
  // column into single-column tables, the object map renumbered in reading order.
  bool assembleTables();
  bool tablesFromCellColumns();
  // Places the run into the first table cell of cells (smallest first) that holds it.
  bool attachRunToCell(CPDFText* run, int32_t runNumber, const std::multimap<float, CPDFCell*>& cells);
  // The cell of a number through the cell-number and cell position maps, or none.
  CPDFCell* cellByNumber(int32_t number) const;
  // Enters a table in the table rectangle map and the object map.
  void enterTable(CPDFTable* table);
  // Dissolves the objects that are no tables (all of them from 16 on); with framing, the
  // small ones leave frames (kind 1, origin 2) from preset frame firstFrame on, which
  // take in the remaining objects inside or edge to edge (table_assembly.cpp).
  void gatherObjectFrames(size_t firstFrame, bool framing);
  // Grows frame k by the box when it continues the frame downwards or rightwards, else
  // appends a frame and points k at it.
  void addToFrame(const RectTD& box, size_t& k);

  // The page number (1-based) lives in the base's spare word, as the driver sets it.
  int32_t pageNumber() const { return spare; }
  void setPageNumber(int32_t n) { spare = n; }

  AnalyserTables* owner = nullptr;

  std::string imagePrefix;
  std::string currentImageName;
  // The line being gathered.
  float startCoord = 0;         // the line's cross position
  float lineSize = 0;
  float nearEdge = 0;
  float farEdge = 0;
  int32_t lastTextIndex = 0;
  uint8_t lineVertical = 0;
  CPDFText* lastText = nullptr;
  int32_t lineClosed = 0;
  uint8_t tightOrder = 0;       // reading order keys all get the tolerance 0.1
  std::vector<RectTD> decoratedAreas;

  int32_t firstObjectNumber = 0, lastObjectNumber = 0;
  int32_t pageHeight = 0, pageWidth = 0;  // twips
  int32_t reanalysis = 0;
  uint8_t singleCharPage = 1;
  int32_t highestDrawOrder = 0;
  std::map<int32_t, CPDFSection*> sectionMap;  // owning
  int32_t sectionCounter = 0;
  std::map<int32_t, PdfImageTD> imageRecords;
  std::map<int32_t, CPDFText*> runMap;      // owning
  int32_t textCounter = 0;
  SizedLineMap positionMap;
  LineOrderMap readingOrder;
  std::map<int32_t, CPDFObj*> lineMap;      // owning: CPDFLine
  std::map<int32_t, CPDFPara*> paragraphMap;  // owning
  std::map<int32_t, CPDFObj*> graphicMap;   // owning: CPDFGraphic
  int32_t graphicCounter = 0;
  RuleMap verticalRules;
  RuleMap horizontalRules;
  OtherLineMap otherLines;
  TolerantVector<PositionedTD, PositionedLess> cellPositions;  // owning
  int32_t cellCounter = 0;
  std::map<int32_t, LineOrderEntry> cellNumbers;
  std::map<int32_t, CPDFObj*> rowMap;        // owning: CPDFRow
  std::map<int32_t, RectTD> tableRects;
  int32_t rowCounter = 0;
  std::map<int32_t, CPDFPara*> objectMap;    // owning: paragraphs and tables
  int32_t objectCounter = 0;
  std::map<int32_t, std::string> imageNames;
  int32_t imageCounter = 0;                  // runs on over the document
  int32_t rotation = 0;
  int32_t directionBalance = 0;
  TolerantVector<ParaPositionTD, ParaPositionLess> paragraphPositions;
  RectTD bodyBox, previousBodyBox;
  float sectionLeftMargin = 0, sectionRightMargin = 0;
  float bottomGap = 0;
  int32_t sectionColumnCount = 0;
  RectTD contentBox;
  // Object ids of the shapes written for the page, and the clip table positions a
  // shape's drawing uses (by object id).
  std::set<int32_t> shapeIds;
  std::map<int32_t, std::vector<int32_t>> shapeClipRefs;
  int32_t tableWritten = 0, rowWritten = 0;   // object and row numbers being written
  float lastTableLeft = 0;                     // left edge of the table last written first in its area
  int32_t outputState[2] = {};
  uint8_t outputFlag = 0;
  std::vector<RectTD> boxList;
  std::vector<KeyedListTD> outputItems;
  float marginLeft = 1440, marginTop = 1800, marginRight = 1440, marginBottom = 1800;
  float runningBottom = 50;                   // the page writer's bottom so far (points)
  bool firstParagraphMark = false;
  float totalColumnWidth = 0;
  int32_t regionFlag = 0;
  std::vector<std::array<unsigned char, 48>> regionRecords;  // of the hint file's range
  int32_t hasHeader = 0, hasFooter = 0;
  // The header-area indicator: how the page set-up found the margins, 1 from the hint
  // file, 2 from the header and footer pre-scan's band record; 0 neither.
  int32_t headerArea = 0;
  std::map<int32_t, int32_t> headerFooterCandidates;
  unsigned char headerLayout[40] = {}, footerLayout[40] = {};
  std::map<int32_t, int32_t> headerLines, footerLines;
  std::vector<PresetFrameTD> presetFrames;
  std::vector<RectTD> protectedRects;       // the rule box list
  float columnGap = 0;
  RectArray rectangles;
  int32_t columnMode = 0;
  std::vector<RectTD> presetRegions;
  std::vector<KeyedListTD> ruleCandidates;
  int32_t duplicateCount = 0;
  std::vector<RectTD> centreRules;
  std::map<int32_t, RectTD> standAloneLines;
  std::map<int32_t, CPDFArea*> areaMap;      // owning
  TolerantVector<PositionedTD, PositionedLess> areaPositions;
  std::multimap<int32_t, CPDFObj*> drawOrder;
  int32_t columnCount = 0;
  std::vector<RectTD> columnRects;
  std::map<int32_t, ShapeGroupTD> shapeGroups;
  std::set<int32_t> usedImages;             // image records put into a group

private:
  bool mergeRules(bool horizontal);
  void cleanRules(bool horizontal);
  // A cell made from a temporary one, marked, shaded and registered under key when no
  // cell is there yet.
  bool keepCell(const CPDFCell& temp, const LineOrderEntry& key, int l, int r, int t, int b);
};

// The area at position i of the page's area position map.
inline CPDFArea* AreaAtPosition(const CPDFPage& page, size_t i) {
  return static_cast<CPDFArea*>(page.areaPositions[i].object);
}
// Start and end along the lines: x, or y on a vertical page.
inline float AlongStart(const RectTD& r, bool vertical) { return vertical ? r.y1 : r.x1; }
inline float AlongEnd(const RectTD& r, bool vertical) { return vertical ? r.y2 : r.x2; }

}  // namespace LAYOUTSCAN
