// The analyser's document-wide tables: fonts, colours, clipping paths and lists. The
// analyser object keeps one of these for the whole document; page models reach it
// through their owner.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "font.h"
#include "pagescan/pdf_items.h"

namespace LAYOUTSCAN {

// Option bits given at open.
enum : uint32_t {
  kOptSecondPass = 0x1,
  kOptNoDrawing = 0x2,
  kOptQueried = 0x4,
  kOptSimpleBreaks = 0x8,
  kOptKeepNumbering = 0x10,
  kOptNoRefresh = 0x20,
  kOptHeaderFooter = 0x40,
  kOptNoLists = 0x80,
};

// The font table of the document converters: a header, then its entries.
struct FontTableTD {
  int32_t count = 0;
  int32_t built = 0;
  int32_t capacity = 0;
  std::vector<FontTableEntryTD> entries;
};

struct ColourKey {
  int32_t r = 0, g = 0, b = 0;
  bool operator<(const ColourKey& o) const {
    return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b;
  }
};

struct ClipEntryTD {
  int32_t position = 0;
  int32_t fillRule = 0;
  std::vector<PdfPathSegmentTD> segments;
};

struct ListLevelTD {
  std::u16string text;          // prefix, "\lvlno" with the level number and a space, suffix
  int32_t start = 1;
};

struct ListEntryTD {
  int32_t style = 0;
  std::vector<ListLevelTD> levels;
  std::u16string lastMark;
  int32_t lastStyleEntry = -1;
  int32_t lastValue = 0;
  std::u16string prefix, suffix;
};

// A file written beside the work files (an image or shape file), by the order it was made.
struct ExtFileEntryTD {
  char fileName[256] = {};      // Windows-31J, zero-terminated
  int32_t objectId = 0;
  // The path with its terminator and the object number; a path of 256 bytes or more
  // does not fit and is refused whole (false, the entry unchanged), never cut.
  bool set(const std::string& path, int32_t objectNumber);
};

// Frees a chain from buildExtFileTable.
void FreeExtFileTable(ExtFileRecordTD* head);

class CPDFArea;
class CPDFCell;
class CPDFPage;
struct SectionCandidateTD;
using SectionCandidates = std::map<int32_t, SectionCandidateTD>;

class AnalyserTables {
public:
  AnalyserTables() = default;
  AnalyserTables(const AnalyserTables&) = delete;
  AnalyserTables& operator=(const AnalyserTables&) = delete;
  virtual ~AnalyserTables();

  // Rewrites the item's engine font index into an analyser font index; 0 or the
  // engine's code from refreshing its font table.
  int32_t bindItemFont(PdfItemTD& item);
  // The colour's index, added when new (components 0..1, scaled and truncated).
  int32_t colourIndexOf(const float rgb[3]);
  // The tables handed to document converters. The font table grows on every call.
  const FontTableTD& buildFontTable();
  // {r, g, b} triples in index order, then (-1, -1, -1); empty when an index has no colour.
  std::vector<std::array<int32_t, 3>> buildColorTable() const;
  // The external files in key order as a chain (FreeExtFileTable frees it); null when
  // there are none or memory runs out. A name that is no Windows-31J text comes out empty.
  ExtFileRecordTD* buildExtFileTable() const;
  // The clip table index of a clipping path of a page, or -1.
  int32_t clipIndex(int32_t page, int32_t clipId) const;
  int32_t addClip(int32_t page, const PdfItemTD& clipItem);

  // The analyser's outputs that page operations hand objects to; the analyser overrides
  // them. The single-line output of a line of the page's line map (mode 1: queued on the
  // page's output items, 0: written at once), and taking an area out of the text flow
  // (p as the frame writer takes it). Here a line of mode 1 is queued as (3, line); the
  // others fail.
  virtual bool outputLine(CPDFPage& page, int32_t line, int32_t mode);
  // Takes an area out of the text flow (flag 0x40): a text area is written as a
  // positioned frame of its paragraphs, a table area's table is marked nested (0x2000).
  // False for none, for a text area without paragraphs and when the frame fails.
  virtual bool detachArea(CPDFPage& page, CPDFArea* area, int32_t p);
  // The positioned frame of a text area; the analyser writes it, here it fails.
  virtual bool writeAreaFrame(CPDFPage& page, CPDFArea& area, int32_t p);

  // The body of a page (body_frame.cpp): its sections, its content box and the areas
  // that leave the flow as positioned frames. With option 0x10 every area leaves; a page
  // of preset regions takes its sections from them; else from its column bands, or as
  // one column when the bands show none.
  bool estimateBodyFrame(CPDFPage& page);
  bool detachAllAreas(CPDFPage& page);
  // One section of one column: of areas side by side the one with fewer characters
  // leaves the flow. False when leaving fails (no section is made then).
  bool singleColumnLayout(CPDFPage& page);
  // Every area's column count, the candidates of the bands and the bands' column counts
  // from the top (an empty list: one column). False when an area cannot leave the flow.
  bool measureColumnBands(CPDFPage& page, std::vector<int32_t>& bands, SectionCandidates& candidates);
  // The candidates made again band by band (consecutive single columns joined); box gets
  // the content box.
  void layoutBandSections(CPDFPage& page, const std::vector<int32_t>& bands, SectionCandidates& candidates,
                          RectTD& box);
  // A candidate per preset region of the page (keyed by the region's index) of the areas
  // in its columns; the others leave the flow. box grows by every area taken.
  bool presetRegionSections(CPDFPage& page, SectionCandidates& candidates, RectTD& box);
  // The sections of the candidates in key order; false at the first that fails.
  bool sectionsFromCandidates(CPDFPage& page, const SectionCandidates& candidates);
  // The lines of a table cell into its paragraphs, with the space before the first and
  // after each; a line that joins none is a paragraph of its own. True.
  bool buildCellParagraphs(CPDFCell& cell);
  // The text layout of the page's cells and their paragraphs, on a page with tables.
  void layoutCells(CPDFPage& page);
  // Throws away what the text made (lines, paragraphs, areas, sections, shape groups,
  // the texts of cells) and builds the text again as one column, option 0x1 set meanwhile.
  void rebuildPage(CPDFPage& page);

  uint32_t options = 0;
  // The section attribute blocks of the page being written and of the page before, and
  // the page count the section writer asks for.
  unsigned char pageBlock[356] = {};
  unsigned char previousPageBlock[356] = {};
  int32_t documentPages = 0;

  // Fonts: owned by fontMap.
  std::map<int32_t, CPDFFont*> fontMap;
  std::map<int32_t, int32_t> engineFontMap;
  int32_t nextFontIndex = 0;
  PdfFontTableTD engineFonts;
  // Refreshes the engine font table copy (Pdf_MakeFontTblData once the engine links).
  int32_t (*makeFontTable)(void* engine, PdfFontTableTD* table) = nullptr;
  void* engine = nullptr;
  std::vector<FontDatabaseEntryTD> fontDatabase;
  std::vector<InstalledFontTD> installedFonts;
  FontTableTD fontTable;

  std::map<ColourKey, int32_t> colourMap;
  std::map<int32_t, ColourKey> colourList;
  int32_t nextColourIndex = 0;

  std::map<int32_t, ExtFileEntryTD> externalFileMap;

  std::vector<ClipEntryTD> clips;
  std::map<std::pair<int32_t, int32_t>, int32_t> clipIndexMap;

  std::vector<ListEntryTD> lists;
  std::vector<std::pair<int32_t, int32_t>> listOverrides;
};

}  // namespace LAYOUTSCAN
