#include "layoutscan/layoutscan_api.h"

#include <fstream>
#include <memory>
#include <new>

#include "analyser.h"

using LAYOUTSCAN::CLayoutscan;

extern "C" {

int32_t Layoutscan_OpenPdfFile(CLayoutscan** outHandle, std::istream* pdf, int32_t* needPassword,
                               int32_t fontCount, const UserFontEntryTD* fontTable, int32_t options,
                               const char* settingsPath) {
  if (!outHandle) return LAYOUTSCAN_NO_HANDLE;
  CLayoutscan* h = nullptr;
  try {
    h = new CLayoutscan(pdf, needPassword, fontCount, fontTable, options, settingsPath);
  } catch (const std::bad_alloc&) {
    return LAYOUTSCAN_NO_MEMORY;
  } catch (const LAYOUTSCAN::LAYOUTSCAN_Error& e) {
    return e.code;  // the half-built analyser is gone already
  }
  *outHandle = h;
  return h->result();
}

int32_t Layoutscan_OpenPdfFileFname(CLayoutscan** outHandle, std::istream** outStream, const char* path,
                                    int32_t* needPassword, int32_t fontCount, const UserFontEntryTD* fontTable,
                                    int32_t options, const char* settingsPath) {
  if (!outHandle || !outStream) return LAYOUTSCAN_NO_HANDLE;
  std::unique_ptr<std::ifstream> in(new (std::nothrow) std::ifstream);
  if (in && path) in->open(path, std::ios::in | std::ios::binary);
  const int32_t rc = Layoutscan_OpenPdfFile(outHandle, in.get(), needPassword, fontCount, fontTable, options,
                                            settingsPath);
  if (rc == 0) {
    *outStream = in.release();
  } else if (rc != LAYOUTSCAN_NO_MEMORY && rc != LAYOUTSCAN_NO_HANDLE) {
    // The engine keeps the stream until the handle closes; the client closes the
    // handle and the stream goes with it.
    Layoutscan_ClosePdfFile(*outHandle);
    *outHandle = nullptr;
  }
  return rc;
}

int32_t Layoutscan_GetPassword(CLayoutscan* h, int32_t mode, const char* password) {
  return h ? h->getPassword(mode, password) : LAYOUTSCAN_NO_HANDLE;
}

int32_t Layoutscan_GetPageCount(CLayoutscan* h) { return h ? h->getPageCount() : -1; }

int32_t Layoutscan_GetIndicateRectOfPage(CLayoutscan* h, int32_t page, const PointList* points, RectArray* out) {
  if (!h) return LAYOUTSCAN_NO_HANDLE;
  if (!points || !out) return LAYOUTSCAN_NO_HANDLE;
  return h->queryRectsAtPoints(page, *points, *out);
}

int32_t Layoutscan_GetIndicateRectOfPageByRect(CLayoutscan* h, int32_t page, const float* from, const float* to,
                                               int32_t* count, RectArray* out) {
  if (!h) return LAYOUTSCAN_NO_HANDLE;
  if (!count || !out) return LAYOUTSCAN_NO_HANDLE;
  return h->queryRectsInRect(page, from, to, *count, *out);
}

int32_t Layoutscan_AnalyzePage(CLayoutscan* h, int32_t page) { return h ? h->analyzePage(page) : LAYOUTSCAN_NO_HANDLE; }

int32_t Layoutscan_GetMargin(CLayoutscan* h, int32_t page, int32_t* left, int32_t* right, int32_t* top,
                             int32_t* bottom) {
  int32_t l = 1800, r = 1800, t = 1440, b = 1440;
  const int32_t rc = h ? h->measureMargins(page, l, r, t, b) : LAYOUTSCAN_NO_HANDLE;
  if (rc != 0) {
    l = r = 1800;
    t = b = 1440;
  }
  if (left) *left = l;
  if (right) *right = r;
  if (top) *top = t;
  if (bottom) *bottom = b;
  return rc;
}

const ShapeNodeTD* Layoutscan_GetShapeTable(CLayoutscan* h) { return h ? h->shapeList() : nullptr; }

const unsigned char* Layoutscan_GetDattr(CLayoutscan* h) { return h ? h->documentAttributes() : nullptr; }

const ColorTD* Layoutscan_GetColorTable(CLayoutscan* h) { return h ? h->colorTable() : nullptr; }
const FontTableRecordTD* Layoutscan_GetFontTable(CLayoutscan* h) { return h ? h->fontTableRecord() : nullptr; }
const ExtFileRecordTD* Layoutscan_GetExtFileTable(CLayoutscan* h) { return h ? h->extFileTable() : nullptr; }
const ClipPathTableTD* Layoutscan_GetClippingPassTable(CLayoutscan* h) { return h ? h->clipPathTable() : nullptr; }
const ListTableTD* Layoutscan_GetListTbl(CLayoutscan* h) { return h ? h->listTable() : nullptr; }
const ListOverrideTableTD* Layoutscan_GetListOverRideTbl(CLayoutscan* h) { return h ? h->listOverrideTable() : nullptr; }
const char* Layoutscan_GetContents(CLayoutscan* h) { return h ? h->textPath().c_str() : nullptr; }
const char* Layoutscan_GetShapeContents(CLayoutscan* h) { return h ? h->shapePath().c_str() : nullptr; }
const char* Layoutscan_GetDrawContents(CLayoutscan* h) { return h ? h->drawPath().c_str() : nullptr; }
int32_t Layoutscan_Finish(CLayoutscan* h) { return h ? h->finish() : LAYOUTSCAN_NO_HANDLE; }

int32_t Layoutscan_ClosePdfFile(CLayoutscan* h) {
  delete h;
  return 0;
}

int32_t Layoutscan_ClosePdfFileFname(CLayoutscan* h, std::istream* stream) {
  Layoutscan_ClosePdfFile(h);
  delete stream;
  return LAYOUTSCAN_CLOSED;
}

uint8_t Layoutscan_IsCopyProtected(CLayoutscan* h) { return h && h->copyProtected() ? 1 : 0; }
uint8_t Layoutscan_IsOwnerPassword(CLayoutscan* h, const char* password) {
  return h && h->isOwnerPassword(password) ? 1 : 0;
}

}  // extern "C"
