// The workbook reader: a BIFF5/BIFF7 or BIFF8 workbook turned into one BookInfo, one
// SheetInfo per sheet and a sequence of CellItems, over the tables of a BookModel.
//
// The blocks keep the fields, order and meaning of the converter's fixed layouts; as
// in-memory structures they hold real pointers and owned strings, and the
// intermediate file writer serialises them field by field.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sheet2csv {

// Result codes.
constexpr int16_t kDone = -11;  // the dispatcher's "item or pass complete"
constexpr int16_t kNoSheetLeft = 3841;
constexpr int16_t kEndOfCells = 3842;

struct SheetEntry {
  uint32_t bofOffset = 0;
  uint16_t options = 0;  // hidden state in the low byte, sheet type in the high byte
  uint8_t nameLength = 0;
  std::string name;  // Shift_JIS
};

struct FormatEntry {
  uint16_t index = 0;
  uint8_t length = 0;
  std::string text;
};

struct FontEntry {
  uint16_t height = 0;
  uint16_t attributes = 0;
  uint16_t colour = 0;
  uint16_t weight = 0;
  uint16_t escapement = 0;
  uint8_t underline = 0;
  uint8_t family = 0;
  uint8_t charset = 0;
  uint8_t colourGiven = 0;
  uint16_t reserved[3] = {0, 0, 0};
  uint16_t position = 0;
  uint8_t nameLength = 0;
  std::string name;
};

struct XfEntry {
  uint16_t font = 0;
  uint16_t format = 0;  // the format index as read; from the first sheet on, its table position
  uint8_t attributes = 0;
  uint8_t flags = 0;
  uint16_t alignment = 0;
  uint8_t orientation = 0;
  uint8_t patternColour = 0;
  uint8_t patternBackground = 0;
  uint8_t pattern = 0;
  uint8_t bottomStyle = 0;
  uint8_t bottomColour = 0;
  uint8_t topStyle = 0;
  uint8_t leftStyle = 0;
  uint8_t rightStyle = 0;
  uint8_t topColour = 0;
  uint8_t leftColour = 0;
  uint8_t rightColour = 0;
};

// The three table addresses every item, row and column entry carries.
struct TableRefs {
  const XfEntry* xf = nullptr;
  const FontEntry* fonts = nullptr;
  const FormatEntry* formats = nullptr;
  // The lengths of the three tables, so that an index read from a file is checked.
  uint16_t xfCount = 0;
  uint16_t fontCount = 0;
  uint16_t formatCount = 0;
};

struct ExternalName {
  uint16_t options = 0;
  uint32_t extra = 0;
  uint8_t nameLength = 0;
  uint16_t formulaLength = 0;
  uint16_t extraLength = 0;
  std::string name;
  std::vector<uint8_t> formula;
};

struct CachedValue {
  uint16_t lastColumn = 0;
  uint16_t firstColumn = 0;
  uint16_t row = 0;
  std::vector<uint8_t> values;
};

struct ExternalSheet {
  uint8_t textLength = 0;
  uint8_t recordLength = 0;
  std::string text;
  uint16_t subKind = 0;  // 0 none, 35 external names, 90 cached values
  uint16_t subCapacity = 0;
  std::vector<ExternalName> names;
  std::vector<CachedValue> values;
};

struct DefinedName {
  uint16_t options = 0;
  uint8_t nameLength = 0;
  uint16_t formulaLength = 0;
  uint16_t sheet = 0;
  uint8_t descriptionLength = 0;
  uint16_t extraLength = 0;
  std::string name;
  std::vector<uint8_t> formula;
  std::string description;
};

struct BookInfo {
  uint16_t codePage = 0;
  char fileDate[9] = {};
  char fileTime[7] = {};
  char userName20[21] = {};
  char convertDate[9] = {};
  char convertTime[7] = {};
  char converterName[21] = {};
  char applicationName[11] = {};
  char formatName[11] = {};
  char userName32[33] = {};
  uint8_t zero131 = 0;
  uint16_t defaultCountry = 0;
  uint16_t systemCountry = 0;
  uint16_t paletteCount = 0;
  std::vector<uint8_t> palette;  // 4 bytes per colour as in the record
  uint16_t nameCount = 0;
  std::vector<DefinedName> names;
  uint16_t externalCount = 0;
  std::vector<ExternalSheet> externals;
  FontEntry font0;
  bool hasFont0 = false;
};

struct RowEntry {
  uint16_t row = 0;
  uint16_t firstColumn = 0;
  uint16_t lastColumnPlus1 = 0;
  uint16_t height = 0;
  uint16_t options = 0;
  uint16_t defaultXf = 0;
  TableRefs tables;
};

struct ColumnEntry {
  uint16_t firstColumn = 0;
  uint16_t lastColumn = 0;
  uint16_t width = 0;
  uint16_t xf = 0;
  uint16_t options = 0;
  TableRefs tables;
};

struct MergedRange {
  uint16_t firstRow = 0;
  uint16_t lastRow = 0;
  uint16_t firstColumn = 0;
  uint16_t lastColumn = 0;
};

struct SheetInfo {
  SheetEntry entry;  // the sheet's directory entry
  uint16_t calcCount = 0;
  uint16_t calcMode = 0;
  uint16_t precision = 0;
  uint16_t refMode = 0;
  double delta = 0;
  uint16_t iteration = 0;
  uint16_t saveRecalc = 0;
  uint8_t headerLength = 0;
  std::string header;
  uint8_t footerLength = 0;
  std::string footer;
  double leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;
  uint16_t printHeaders = 0;
  uint16_t printGridlines = 0;
  uint16_t hCenter = 0;
  uint16_t vCenter = 0;
  uint16_t paperSize = 0;
  uint16_t scale = 0;
  uint16_t firstPage = 0;
  uint16_t fitWidth = 0;
  uint16_t fitHeight = 0;
  uint16_t setupOptions = 0;
  uint16_t resolution = 0;
  uint16_t verticalResolution = 0;
  double headerMargin = 0;
  double footerMargin = 0;
  uint16_t copies = 0;
  uint16_t wsBool = 0;
  uint16_t verticalBreakCount = 0;
  std::vector<uint16_t> verticalBreaks;
  uint16_t horizontalBreakCount = 0;
  std::vector<uint16_t> horizontalBreaks;
  uint32_t firstRow = 0;
  uint32_t lastRowPlus1 = 0;
  uint16_t firstColumn = 0;
  uint16_t lastColumnPlus1 = 0;
  uint16_t defaultRowOptions = 0;
  uint16_t defaultRowHeight = 0;
  uint32_t rowCount = 0;
  std::vector<RowEntry> rows;
  uint16_t defaultColumnWidth = 0;
  uint16_t columnCount = 0;
  std::vector<ColumnEntry> columns;
  uint16_t externalCount = 0;
  std::vector<ExternalSheet> externals;
  uint16_t mergedCount = 0;
  uint16_t mergedStored = 0;
  std::vector<MergedRange> merged;
};

struct RichRun {
  uint16_t offset = 0;  // byte offset into the Shift_JIS text
  uint16_t font = 0;
};

// The value block of an item; which fields count depends on the kind.
struct CellValue {
  uint16_t row = 0;     // kind 33: first row
  uint16_t column = 0;  // kind 33: first column; kind 190: first column
  uint16_t xf = 0;
  double number = 0;     // kind 3
  int32_t integer = 0;   // kind 126
  uint8_t boolValue = 0; // kind 5
  uint8_t isError = 0;
  uint16_t length = 0;   // kinds 4, 7, 214: bytes of text
  std::string text;
  std::vector<RichRun> runs;  // kind 214
  uint8_t result[8] = {};     // kind 6: the cached result as in the record
  uint16_t options = 0;       // kinds 6, 33
  uint16_t tokenLength = 0;
  uint16_t extraLength = 0;
  std::vector<uint8_t> tokens;  // converted tokens, then the extra data
  uint16_t lastRow = 0;         // kind 33
  uint16_t lastColumn = 0;      // kinds 33, 190
  std::vector<uint16_t> xfList; // kind 190
};

enum ItemKind : uint16_t {
  kBlank = 1,
  kNumber = 3,
  kLabel = 4,
  kBoolErr = 5,
  kFormula = 6,
  kStringResult = 7,
  kArrayFormula = 33,
  kInteger = 126,
  kBlankRun = 190,
  kRichLabel = 214,
  kContinue = 60,
};

struct CellItem {
  uint16_t kind = 0;
  CellValue* value = nullptr;
  TableRefs tables;  // zero for kinds 7 and 33
  uint16_t joined = 0;  // 1 when the intermediate reader joined CONTINUE records
};

struct BookModel;

BookModel* wb_open(const char* path, BookInfo* book);
int16_t wb_begin_sheet(BookModel* model, BookInfo* book, SheetInfo* sheet);
int16_t wb_next_item(BookModel* model, CellItem* item);
int16_t wb_end_sheet(BookModel* model, BookInfo* book, SheetInfo* sheet);
int16_t wb_close(BookModel* model);
// The error word: the last failure since wb_open (also the code of a failed open).
int16_t wb_error();
// Frees what an item owns and clears its value.
void wb_release_item(CellItem* item);

// Read access to the model, for the intermediate writer and tests.
const std::vector<SheetEntry>& wb_sheets(const BookModel* m);
const std::vector<FormatEntry>& wb_formats(const BookModel* m);
const std::vector<FontEntry>& wb_fonts(const BookModel* m);
const std::vector<XfEntry>& wb_xfs(const BookModel* m);
bool wb_date1904(const BookModel* m);
uint16_t wb_version(const BookModel* m);

// The reader's message of a negative code (Shift_JIS; " " for 0; empty for others).
const char* wb_message(int code);

}  // namespace sheet2csv
