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
// Mode 1 with a password begins the document with it; anything else answers 5002
// while the document is still unbegun, else 0.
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
