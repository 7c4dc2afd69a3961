// Paragraphs, tables and areas of the layout analysis, and the entries of the page's
// item lists.
#pragma once
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "obj.h"

namespace LAYOUTSCAN {

class CPDFPage;

class CPDFPara : public CPDFObj {
public:
  explicit CPDFPara(int32_t number) : number(number) {}
  ~CPDFPara() override = default;

  int lineCount() const { return static_cast<int>(lineNumbers.size()); }
  // Entry i, or -1 past the end (and for a negative i).
  int lineAt(int i) const { return i >= 0 && i < lineCount() ? lineNumbers[static_cast<size_t>(i)] : -1; }
  // Appends a line unless the given map of set-aside lines holds it.
  void addLine(int32_t line, const std::map<int32_t, RectTD>* setAside = nullptr) {
    if (setAside && setAside->count(line)) return;
    lineNumbers.push_back(line);
  }

  // The line pitch (negative, points) and the paragraph's character totals from its lines.
  void estimateLinePitch(const std::map<int32_t, CPDFObj*>& lines);

  // The paragraph's format record (code 4) and position record (code 20). column: the
  // box of the column holding it, or none; level: 0 in the body, odd in a table cell
  // (then cell is the cell's box). Whether the stream is still good.
  bool writeFormat(std::ostream& out, const CPDFPage& page, const RectTD* column, int32_t level,
                   const RectTD* cell, bool firstParagraph) const;
  // An empty paragraph's format record; whether the stream is good.
  static bool writeEmptyFormat(std::ostream& out, int32_t level);
  // With count above 0, an empty format record and count paragraph ends (10, 0).
  static bool writeEmptyParagraphs(int32_t count, std::ostream& out, int32_t level = 0);

  int32_t number = 0;
  int32_t kind = 0;             // 1 vertical writing
  std::vector<int32_t> lineNumbers;
  float firstLineValue = 0;
  float indentLineValue = 0;
  float charSize = 0;
  float spacingA = 0;
  float spacingB = 0;
  float linePitch = 0;
  int32_t rotation = 0;
  int32_t alternateAttribute = 0;
  int32_t count = 1;
  uint8_t boxedMark = 0;
  uint8_t boxStrength = 0;
  int16_t firstColourIndex = 0;
  int16_t secondColourIndex = 0;
};

class CPDFRow;

class CPDFTable : public CPDFPara {
public:
  CPDFTable() : CPDFPara(0) {}
  ~CPDFTable() override = default;
  // Makes rows of the page's cells in cell-number order into the page's row map (the
  // cells taken get 0x200); false when a row cannot be had or a numbered cell is missing,
  // and when page is no page.
  bool build(CPDFObj* page) override;
  void addEntry(int32_t n) {
    entries.push_back(n);
    ++entryCount;
  }
  // The most recently numbered row of the page whose extent across covers the cell's.
  static CPDFRow* findRowAbove(CPDFPage& page, float left, float right);
  // Whether the candidate stays a table on a page holding tables tables.
  bool isTable(CPDFObj* page, int32_t tables);
  void countCellsAndChars(CPDFObj* page);
  // Gives the cells (and their runs and rules) back to the page.
  void dissolve(CPDFObj* page);
  // The column count (the most cells of a row), the cell count and the characters of
  // the runs placed in the cells, counted afresh from the rows and cells.
  void refresh(CPDFObj* page);
  // Whether the table may end with row (its cells are given back when not).
  bool checkRows(CPDFObj* page, CPDFRow& row);
  // The table's records in the text work file: each row (a cell table: each cell as a
  // row of one); atAreaStart: the table is the first object of its area and is written
  // from its own left edge. Whether the stream is still good; false without a page.
  bool writeTable(std::ostream& out, CPDFObj* page, bool atAreaStart);

  int32_t rowCounter = 0;       // rows numbered by build
  int32_t rowCount = 0;
  int32_t columnCount = 0;
  int32_t cellCount = 0;
  int32_t reservedWord = 0;
  int32_t entryCount = 0;
  std::vector<int32_t> entries;  // row numbers, or cell numbers with flag 0x800
  int32_t entryListSize = 0;
  int32_t looseChars = 0;       // characters of runs inside the table that no cell took
};

class CPDFArea : public CPDFObj {
public:
  CPDFArea(int32_t kind, int32_t number) : number(number) { objKind = kind; }
  ~CPDFArea() override = default;

  void setVertical(uint8_t v) { vertical = v; }
  std::vector<int32_t>& indices() { return paragraphIndices; }
  int indexCount() const { return static_cast<int>(paragraphIndices.size()); }
  void addIndex(int32_t i) {
    if (i >= 0) paragraphIndices.push_back(i);
  }
  void setIndices(std::vector<int32_t> v) {
    if (!v.empty()) paragraphIndices = std::move(v);
  }
  // Orders the paragraphs by reading order; false when page is none.
  bool sortByReadingOrder(CPDFPage* page);
  void updateAverageSize(CPDFPage* page);

  std::map<int32_t, int32_t> memberMap;
  std::vector<int32_t> paragraphIndices;
  int32_t valueA = 0;
  uint8_t vertical = 0;
  int32_t number = 0;
  float averageSize = 0;
  int32_t columnCount = 1;
};

// A column of a section: its areas in the order taken and their box.
struct SectionColumnTD {
  std::vector<int32_t> areas;
  RectTD box;
  int32_t state = 1;
  std::vector<int32_t> second;
  int32_t last = 0;
};

// A region of the page written in one or more columns.
class CPDFSection : public CPDFObj {
public:
  CPDFSection() = default;
  ~CPDFSection() override = default;

  // Records of the text work file (page_document.cpp); page must be the page, else
  // they write nothing and give false. Each gives whether the stream is still good.
  // The section properties record (code 1), written only when decided.
  bool writeProperties(std::ostream& out, CPDFObj* page, float unused, bool decided);
  // The drawing objects placed on the page (code 7).
  bool writeObjectList(std::ostream& out, CPDFObj* page);
  // The section's columns: tables, paragraphs with their lines and runs, the vertical
  // distances as empty paragraphs of 10.5, column breaks between columns.
  bool writeBody(std::ostream& out, CPDFObj* page);

  float values[4] = {50, 50, 50, 50};
  float columnGap = 0;
  std::vector<float> columnGaps;  // between neighbouring columns, in column order
  int32_t columnCount = 1;
  std::map<int32_t, SectionColumnTD> columns;
};

// A proposed section: areas, box, column count and the columns' (start, end) pairs
// along the lines; kind 1 when an image rule stands in a column band's middle.
struct SectionCandidateTD {
  std::vector<int32_t> areas;
  RectTD box;
  int32_t columnCount = 1;
  std::vector<int32_t> boundaries;
  int32_t separator = 0;
  int32_t kind = 0;
};

struct KeyedListTD {
  KeyedListTD(int32_t kind, int32_t number) : kind(kind), number(number) {}
  int32_t kind;                 // 1 text run, 3 line, 11 image, 21 graphic
  int32_t number;
  int32_t value = 0;
  std::vector<int32_t> list;
  std::string text;
};

}  // namespace LAYOUTSCAN
