// The analyser behind a Layoutscan_ handle: one engine document over the caller's
// stream, a private work folder with the work files, the document's tables and the
// model of the one page held.
#pragma once
#include <cstdint>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "band_scan.h"
#include "engine_calls.h"
#include "hint_file.h"
#include "layoutscan/layoutscan_api.h"
#include "page.h"
#include "tables.h"

namespace LAYOUTSCAN {

struct UserFontTD {
  std::u16string name;          // at most 31 units
  std::u16string secondName;    // at most 31 units
  uint8_t charset = 255;
  uint8_t flag = 0;
  std::u16string third, fourth;
};

// One line of the font database: name=a,b,c,skipped,substitute.
struct FontDbTD {
  int32_t index = 0;
  int32_t values[3] = {};
  uint16_t word = 0x8000;
  std::string substitute;       // at most 63 bytes
  std::string name;             // at most 63 bytes
};

// Reads a font database: a line counts when it ends with a line end and has a name,
// "=" and five fields; only CR and LF are taken off, long fields are cut to 63.
std::vector<FontDbTD> readFontDatabase(std::istream& in);

class CPDFGraphic;
// A graphic's path record for the graphics work file: the engine's 312-byte record
// (pointer words 0), the segment count and the segments; on a vertical page the points'
// x taken from the right edge (pageWidth in twips). Marks above a point count's low byte
// are cleared, in the graphic too. Nothing on a failed stream.
void WritePathRecord(std::ostream& out, CPDFGraphic& graphic, int32_t pageWidth, bool vertical);

using ObjectMapTD = std::map<int32_t, CPDFObj*>;

class CLayoutscan : public AnalyserTables {
public:
  // Opens and, when no password is needed, begins the document; the outcome is
  // result(). Throws LAYOUTSCAN_Error 1005 when the graphics work file cannot be made.
  CLayoutscan(std::istream* pdf, int32_t* needPassword, int32_t fontCount, const UserFontEntryTD* fontTable,
              int32_t options, const char* settingsPath);
  ~CLayoutscan() override;
  CLayoutscan(const CLayoutscan&) = delete;
  CLayoutscan& operator=(const CLayoutscan&) = delete;

  int32_t result() const { return result_; }
  int32_t getPassword(int32_t mode, const char* password);
  int32_t getPageCount();
  // The margins (twips) the page's drawn content leaves: left and right within 288 to
  // 1880, top and bottom within 0 to 1440. The held page is discarded and none is held
  // afterwards. 0, 2000 or the engine's code.
  // The document attribute record (4544 bytes) filled afresh: paper and margins of the
  // page last begun, the document's information, the default fonts and the line-break
  // character lists. Kept as it was when the information cannot be read.
  const unsigned char* documentAttributes();
  int32_t measureMargins(int32_t page, int32_t& left, int32_t& right, int32_t& top, int32_t& bottom);
  // An item's box for the margins, in twips: a text run by its font's box, an image or a
  // path turned back by its matrix and the page's rotation. False when the run's font
  // cannot be had.
  bool textItemBox(const PdfItemTD& item, RectTD& out);
  void rotatedItemBox(const PdfItemTD& item, RectTD& out) const;
  int32_t queryRectsAtPoints(int32_t page, const PointList& points, RectArray& out);
  int32_t queryRectsInRect(int32_t page, const float* from, const float* to, int32_t& count, RectArray& out);
  const ColorTD* colorTable();
  // The document tables handed to converters (owned here, rebuilt by each call).
  const FontTableRecordTD* fontTableRecord();
  const ExtFileRecordTD* extFileTable();
  const ClipPathTableTD* clipPathTable();
  const ListTableTD* listTable();
  const ListOverrideTableTD* listOverrideTable();
  int32_t finish();
  bool copyProtected() const { return copyProtected_; }
  bool isOwnerPassword(const char* password);
  // Discards the held page.
  void clearPage();

  const std::string& folder() const { return folder_; }
  const std::string& textPath() const { return textPath_; }
  const std::string& shapePath() const { return shapePath_; }
  const std::string& drawPath() const { return drawPath_; }
  const std::vector<UserFontTD>& userFonts() const { return userFonts_; }
  int32_t heldPage() const { return heldPage_; }
  bool documentLandscape() const { return documentLandscape_; }
  bool documentVertical() const { return documentVertical_; }
  CPDFPage& page() { return page_; }
  const HintsTD& hints() const { return hints_; }

  // The header and footer pre-scan (run at document start with option 0x40 and without
  // 0x10) and its steps.
  void detectHeadersFooters();
  int32_t collectBandCandidates(int32_t page);
  void matchBandTexts();
  // 0 different, 1 the same, 2 the same but for one number that grew from a to b.
  int32_t compareBandTexts(BandTextEntry& a, BandTextEntry& b, int32_t page, bool isHeader, bool skipped);
  void addBandTextPage(const BandTextEntry& e, std::map<std::string, std::vector<int32_t>>& pages, int32_t page,
                       int32_t mode);
  BandScanTD bands;

  // Page set-up before the page's first item is taken (page_setup.cpp): the margins from
  // the hint file's margin records (the last one covering the page), else, with option
  // 0x40, from the band record of the pre-scan; the hint file's frames, lines (as rules
  // and rule boxes) for the page; and the region records of the first range covering it.
  void setUpPageFromHints();
  void selectPageRegions();

  // The analysis of a page whose items are in the model (page_analysis.cpp): ruled
  // tables (undone on pages where they are doubtful), rule candidates, runs, shape groups,
  // lines, paragraphs, areas, the body frame and its sections (a default one when none),
  // the second pass when the page calls for it, margins and spacing.
  void analysePageModel();
  // Analyses the page (1-based) and appends its records to the work files; the page
  // stays held. 0, 2000, 1003 (a work file failed), 5000 or the engine's code.
  int32_t analyzePage(int32_t page);
  // Its steps: the page begun and its items taken into the model (0, 2000 or the
  // engine's code; an engine failure after the begin ends the engine's page); then,
  // after analysePageModel, the page's outputs: attributes, rule parts released,
  // drawings, output items, objects written as frames, the text records, the page end.
  // A failed work file or frame gives 1003 with the engine's page ended and none of the
  // page's text records written.
  int32_t takePageItems(int32_t page);
  int32_t writePage();
  // Every object of the page marked nested (0x2000, not given back) gets its node and
  // its shape record, then 0x1000; false when a node cannot be had or the shape work
  // file fails.
  bool writeDrawnObjects();
  // A paragraph or table of the page as a shape record: the object number, the length
  // and the object's records; false (nothing appended) when the records cannot be made,
  // or when the shape work file fails.
  bool writeShape(CPDFPara& object);
  // Its first half, up to the areas and the content box.
  void analyseTextModel();
  // Whether the page's queued lines call for the second pass (one column, no numbering
  // option, no section of several columns).
  bool wantsRebuild() const;

  // Text blocks of the shape work file (shape_blocks.cpp): the object number, the length
  // and the records of a drawn text frame. A line's marked runs as plain text; a line,
  // a paragraph, or several paragraphs with blank lines between them, with character
  // formats. False for a line or paragraph without text; the block is written anyway
  // when a run fails.
  bool writeMarkedLineBlock(const CPDFLine& line);
  bool writeLineBlock(const CPDFLine& line);
  bool writeParagraphBlock(const CPDFPara& para);
  // frame: the box the paragraphs are indented against, or none.
  bool writeParagraphGroupBlock(const std::vector<int32_t>& paragraphs, const RectTD* frame);
  // A text area out of the flow: its paragraphs as one frame (kind 5), enlisted when p
  // is not 0, else written at once.
  bool writeAreaFrame(CPDFPage& page, CPDFArea& area, int32_t p) override;
  // A line of the line map on its own: mode 1 enlists it (kind 3), mode 0 writes it at
  // once. False for a line the map does not hold or a node that cannot be had.
  bool outputLine(CPDFPage& page, int32_t line, int32_t mode) override;

  // The shape emitters (shape_output.cpp). Enlisting appends the object to the page's
  // output order; emitting adds its node to the shape list, writes its content and
  // gives it the next object id (entered in the page's shapeIds). False when the node
  // cannot be had (nothing else happens then).
  // Kind 2: the line's texts marked 0x100 as plain text; enlisting marks the line 0x40.
  bool emitMarkedLine(ObjectMapTD& lines, ObjectMapTD::iterator at, bool enlist);
  // Kind 3: the line with its formats; without option 0x10 its list numbering is
  // dropped first.
  bool emitLine(ObjectMapTD& lines, ObjectMapTD::iterator at, bool enlist);
  // Kind 4: a paragraph, enlisted once (mark 0x40).
  bool emitParagraph(std::map<int32_t, CPDFPara*>& paragraphs, std::map<int32_t, CPDFPara*>::iterator at,
                     bool enlist);
  // Kind 5: paragraphs of the paragraph map as one frame. False for an empty list or a
  // first paragraph the map does not hold; enlisted once (the first paragraph's mark
  // decides) with every listed paragraph marked 0x40. Written with the page's section
  // column count 50 when it is 1 or less, restored afterwards.
  bool emitTable(const std::vector<int32_t>& paragraphs, bool enlist);
  // Kind 21: a graphic as a page-size record of the graphics work file; its clip
  // references become positions from the clip map's first entry (shapeClipRefs).
  // Emitting is false also when the graphics work file fails.
  bool emitGraphic(ObjectMapTD& graphics, ObjectMapTD::iterator at, bool enlist);
  // Emits the page's output order; false when an emitter failed or a work file is no
  // longer good (every entry is still tried).
  bool emitOutputOrder();

  // The shape list (shape_nodes.cpp): a zero-filled node appended last, false when it
  // cannot be had; the first node; and the builders of text-frame nodes, in twips.
  bool newListNode();
  const ShapeNodeTD* shapeList() const { return shapes_.empty() ? nullptr : shapes_.front().get(); }
  ShapeNodeTD* lastNode() { return shapes_.empty() ? nullptr : shapes_.back().get(); }
  bool fillParagraphNode(ShapeNodeTD& node, const CPDFPara& para);
  bool fillLineNode(ShapeNodeTD& node, const CPDFLine& line);
  bool fillTableNode(ShapeNodeTD& node, CPDFTable& table);
  bool fillParagraphGroupNode(RectTD& box, ShapeNodeTD& node, const std::vector<int32_t>& paragraphs);
  // The node of an image placed by its matrix on the turned page; the image's node and
  // its file in the external-file table (a name of 256 bytes or more: the image is left
  // out). False when no node can be had.
  bool fillImageNode(PdfImageTD image, ShapeNodeTD& node);
  // Kind 11: 1 when the image's node and external file were added, 0 for an empty name
  // (or one the external-file table cannot hold whole), 5000 when no node can be had.
  int32_t emitImage(const PdfImageTD& image, const std::string& name);
  // EMF pictures (emf_work_files.cpp). The entries (kind 21 graphic, 1 text, 11 image;
  // number the draw order, value the object's key) drawn in draw order into one
  // picture named by the image prefix and counter; a graphic mostly marked as table
  // rules (flag 256 on its segments, taken off here) and one without segments are left
  // out. True for an empty list; false when the picture cannot be made or written
  // (nothing is registered then) or no node can be had.
  bool writeGroupEmf(const std::vector<KeyedListTD>& entries);
  // The image with its clipping paths as a picture of its own: path, the image's work
  // file on entry, becomes the picture's name (a fresh one beside it). False when no
  // picture was made; a picture drawn under half a point or from 65535 points on either
  // way is deleted and path emptied.
  bool writeImageEmf(PdfImageTD* image, std::string& path);
  // A picture node of the box (points) and order, under the next external file.
  bool fillPictureNode(ShapeNodeTD& node, RectTD box, int32_t order);
  // The picture's node and external file; false when the name does not fit the table or
  // no node can be had.
  bool registerPicture(const std::string& name, const RectTD& box, int32_t order);
  // The node of a graphic written as a page-size record of the graphics work file.
  void fillGraphicNode(ShapeNodeTD& node, const PdfGraphicTD& path);
  // The page's drawings: the shape groups as pictures, then each remaining graphic
  // that is no rule, not on a table, not in a kept-out rectangle and a drawing: a run
  // of graphics that belong together as one picture, another graphic enlisted (kind
  // 21). False when the graphics work file is not good; nothing with option 0x2.
  bool writePageDrawings();
  // Whether a path draws: at least one element, and a third of them, are lines or
  // curves not taken as table rules.
  static bool isDrawing(const CPDFGraphic& graphic);
  int32_t graphicRecordCounter = 0;
  int32_t extFileCounter = 0;
  int32_t nextObjectId = 0;

  // The font database is looked up here (the install's data folder, FORMPEN_DATA_DIR
  // overriding it).
  static std::string fontDatabasePath();

private:
  int32_t makeWorkFiles();
  int32_t beginDocument(const char* password);
  void readSettings(const char* path);
  // Brings the page into the model, running lookup after every item that is not a path
  // (with eachItem; else once at the end); 0 or the engine's code.
  template <class Lookup>
  int32_t readPage(int32_t page, Lookup lookup, bool eachItem);
  void takeItem(PdfItemTD& item);
  int32_t checkPage(int32_t page) const;
  bool writeShapeBlock(const std::string& records);
  // The texts of a line into records, as the block writers put them.
  void writeLineTexts(std::ostream& out, const CPDFLine& line, const CPDFText*& previous, bool flushEach);

  const EngineCallsTD& engine_;
  PdfDocTD* doc_ = nullptr;
  int32_t result_ = 0;
  bool begun_ = false;
  bool copyProtected_ = false;
  int32_t pageCount_ = 0;
  int32_t heldPage_ = -1;
  bool pathsSinceLookup_ = true;
  bool pageAnalysed_ = false;   // a page was analysed since the open
  bool firstPageOfOpen_ = false;  // the page held is the first analysed since the open
  int32_t documentFlag_ = 0;      // the engine's flag of the document at its open
  bool firstPageSeen_ = false;    // the driver has begun a page
  int32_t lastWidth_ = 0, lastHeight_ = 0;  // twips, of the page last begun
  RecordBlock<4544> dattr_;
  std::vector<std::unique_ptr<ShapeNodeTD>> shapes_;
  bool documentLandscape_ = false, documentVertical_ = false;
  std::string folder_, stem_;
  std::string drawPath_, shapePath_, textPath_;
  std::ofstream drawFile_, shapeFile_, textFile_;
  std::vector<UserFontTD> userFonts_;
  std::vector<FontDbTD> fontDb_;
  std::vector<ColorTD> colours_;
  FontTableRecordTD fontTableRecord_{};
  ExtFileRecordTD* extFiles_ = nullptr;
  std::vector<ClipPathTD> clipRecords_;
  ClipPathTableTD clipTable_{};
  std::vector<ListTblTD> listRecords_;
  ListTableTD listTable_{};
  std::vector<ListOverrideTD> overrideRecords_;
  ListOverrideTableTD overrideTable_{};
  HintsTD hints_;
  PdfItemTD item_;
  CPDFPage page_;
};

}  // namespace LAYOUTSCAN
