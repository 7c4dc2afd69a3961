// The layout analyser's flat interface. A handle is one analyser over one PDF; open
// it, supply a password when asked, read the page count, query pages, close it.
// Every entry answers 5001 for a null handle.
#pragma once
#include <cstdint>
#include <istream>
#include <vector>

#include "layoutscan/rect_array.h"

namespace LAYOUTSCAN {
class CLayoutscan;
}
using LAYOUTSCAN::CLayoutscan;

// One entry of the caller's font table (2052 bytes each, contiguous).
struct UserFontEntryTD {
  uint16_t flag;                // low byte used
  char16_t name[256];
  uint16_t charset;             // low byte used
  char16_t secondName[256];
  char16_t third[256];
  char16_t fourth[256];
};

struct FloatPointTD {
  float x = 0, y = 0;
};
using PointList = std::vector<FloatPointTD>;

// {r, g, b} per colour number, ended by (-1, -1, -1).
struct ColorTD {
  int32_t red, green, blue;
};

// An entry of the font table handed to document converters (148 bytes).
struct FontTableEntryTD {
  int32_t index = 0;
  int32_t family = 0;
  int32_t charset = 0;
  int32_t pitch = 0;            // 1 fixed, 2 variable
  char16_t name[65] = {};
  uint16_t finalWord = 0;
};
// The font table: its entries, and 1 in built once it was made.
struct FontTableRecordTD {
  int32_t count;
  int32_t built;
  int32_t capacity;
  const FontTableEntryTD* entries;
};

// One record of the external file table: the files written beside the work files.
struct ExtFileRecordTD {
  int32_t key = 0;
  int32_t used = 0;             // 1 in every record of the chain
  char16_t fileName[786] = {};  // zero-terminated
  ExtFileRecordTD* next = nullptr;
};

// One clipping path of the analysed pages: its entry number, the fill rule of the clip
// item, its segments (the engine's path segments).
struct PdfPathSegmentTD;
struct ClipPathTD {
  int32_t entry;
  int32_t fillRule;
  int32_t segmentCount;
  int32_t capacity;
  const PdfPathSegmentTD* segments;
};
struct ClipPathTableTD {
  int32_t count;
  int32_t capacity;
  const ClipPathTD* entries;
};

// The lists met in the text (4984 bytes an entry): the numbering style, the levels with
// their start values and texts (prefix, "\lvlno" with the level number and a space,
// suffix), the last mark and its value.
struct ListLevelRecordTD {
  int32_t start;
  char16_t text[262];
};
struct ListTblTD {
  int32_t style;
  int32_t levelCount;
  ListLevelRecordTD levels[9];
  int32_t lastValue;
  char16_t lastMark[110];
};
struct ListTableTD {
  int32_t count;
  int32_t capacity;
  const ListTblTD* entries;
};
// The list overrides: override number and list number, both from 1.
struct ListOverrideTD {
  int32_t override;
  int32_t list;
};
struct ListOverrideTableTD {
  int32_t count;
  int32_t capacity;
  const ListOverrideTD* entries;
};

// Result codes of the analyser itself; any other non-zero code is the engine's.
enum : int32_t {
  LAYOUTSCAN_OK = 0,
  LAYOUTSCAN_CLOSED = 13,
  LAYOUTSCAN_WRITE_FAILED = 1003,
  LAYOUTSCAN_CREATE_FAILED = 1005,
  LAYOUTSCAN_BAD_PAGE = 2000,
  LAYOUTSCAN_NO_MEMORY = 5000,
  LAYOUTSCAN_NO_HANDLE = 5001,
  LAYOUTSCAN_NEED_PASSWORD = 5002,
};

extern "C" {
LAYOUTSCAN_API int32_t Layoutscan_OpenPdfFile(CLayoutscan** outHandle, std::istream* pdf, int32_t* needPassword,
                                              int32_t fontCount, const UserFontEntryTD* fontTable, int32_t options,
                                              const char* settingsPath);
LAYOUTSCAN_API int32_t Layoutscan_OpenPdfFileFname(CLayoutscan** outHandle, std::istream** outStream,
                                                   const char* path, int32_t* needPassword, int32_t fontCount,
                                                   const UserFontEntryTD* fontTable, int32_t options,
                                                   const char* settingsPath);
// Mode 1 with a password begins the document with it (0, or the engine's code for a
// wrong password); any other mode, or an empty password, does nothing and answers 0.
LAYOUTSCAN_API int32_t Layoutscan_GetPassword(CLayoutscan* h, int32_t mode, const char* password);
// The page count, or -1.
LAYOUTSCAN_API int32_t Layoutscan_GetPageCount(CLayoutscan* h);
LAYOUTSCAN_API int32_t Layoutscan_GetIndicateRectOfPage(CLayoutscan* h, int32_t page, const PointList* points,
                                                        RectArray* out);
LAYOUTSCAN_API int32_t Layoutscan_GetIndicateRectOfPageByRect(CLayoutscan* h, int32_t page, const float* from,
                                                              const float* to, int32_t* count, RectArray* out);
// Analyses the page (1-based) and appends its records to the work files. 0, 2000, 1003
// (a work file could not be written), 5000 or the engine's code.
LAYOUTSCAN_API int32_t Layoutscan_AnalyzePage(CLayoutscan* h, int32_t page);
// The margins in twips that the page's drawn content leaves (left and right within 288
// to 1880, top and bottom within 0 to 1440); on any other answer than 0 they are 1800,
// 1800, 1440, 1440. No page stays held.
LAYOUTSCAN_API int32_t Layoutscan_GetMargin(CLayoutscan* h, int32_t page, int32_t* left, int32_t* right, int32_t* top,
                                            int32_t* bottom);
// One drawn object of the analysed pages: 280 bytes of fields by offset (object number,
// kind, class, file numbers, the box in twips, order, orientation matrix, picture
// format and size, character grid, text direction), then the list's own pointers.
struct ShapeNodeTD {
  unsigned char fields[280];
  const void* block;
  ShapeNodeTD* next;
};
// The first node of the shape list (owned by the handle), or null.
LAYOUTSCAN_API const ShapeNodeTD* Layoutscan_GetShapeTable(CLayoutscan* h);
// The document attribute record (4544 bytes, owned by the handle), filled afresh; null
// for a null handle.
LAYOUTSCAN_API const unsigned char* Layoutscan_GetDattr(CLayoutscan* h);
// Owned by the handle and rebuilt by each call; null for a null handle.
LAYOUTSCAN_API const ColorTD* Layoutscan_GetColorTable(CLayoutscan* h);
// The fonts met so far and the two default fonts ("ＭＳ 明朝", "Times New Roman") when
// none of them is the one; each call appends to the table, so it is fetched once, after
// the last page. Owned by the handle; null for a null handle.
LAYOUTSCAN_API const FontTableRecordTD* Layoutscan_GetFontTable(CLayoutscan* h);
// The external files in the order they were made; null when there are none. Owned by
// the handle until the next call or the close.
LAYOUTSCAN_API const ExtFileRecordTD* Layoutscan_GetExtFileTable(CLayoutscan* h);
// The clipping paths of the analysed pages, the lists and their overrides. Owned by the
// handle and rebuilt by each call; null for a null handle.
LAYOUTSCAN_API const ClipPathTableTD* Layoutscan_GetClippingPassTable(CLayoutscan* h);
LAYOUTSCAN_API const ListTableTD* Layoutscan_GetListTbl(CLayoutscan* h);
LAYOUTSCAN_API const ListOverrideTableTD* Layoutscan_GetListOverRideTbl(CLayoutscan* h);
LAYOUTSCAN_API const char* Layoutscan_GetContents(CLayoutscan* h);
LAYOUTSCAN_API const char* Layoutscan_GetShapeContents(CLayoutscan* h);
LAYOUTSCAN_API const char* Layoutscan_GetDrawContents(CLayoutscan* h);
// Closes the work files; those still empty are deleted and their paths emptied.
LAYOUTSCAN_API int32_t Layoutscan_Finish(CLayoutscan* h);
LAYOUTSCAN_API int32_t Layoutscan_ClosePdfFile(CLayoutscan* h);
// Always 13.
LAYOUTSCAN_API int32_t Layoutscan_ClosePdfFileFname(CLayoutscan* h, std::istream* stream);
LAYOUTSCAN_API uint8_t Layoutscan_IsCopyProtected(CLayoutscan* h);
LAYOUTSCAN_API uint8_t Layoutscan_IsOwnerPassword(CLayoutscan* h, const char* password);
}
