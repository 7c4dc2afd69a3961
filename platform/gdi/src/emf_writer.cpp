// Metafile contexts: the records of the GDI calls made on them, the header
// and the file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>

#include <unicode/unistr.h>

#include "emf_internal.h"
#include "fpbase/atomic_file.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_print.h"
#include "gdi/gdi_text.h"

namespace gdi {
namespace {

// Turns drawing calls on a metafile context into EMF records, and the finished records into a
// metafile in memory or on disk. The emf functions build one record each, or a few, and hand them
// to appendTo, which adds the bytes to the recorder shared through the context's emf pointer.
// Along the way the recorder gathers device bounds, object slots and a record count, which
// CloseEnhMetaFile needs for the header, so the header is built last and put in front. The
// remaining functions load, copy, query and play finished metafiles. The mutex guards the list of
// live recorders.
std::mutex g_recordersMutex;
std::vector<EmfRecorder*> g_recorders;  // live metafile contexts, for DeleteObject

// "EMF+" at the start of a comment's data: records of the second format.
constexpr uint32_t kPlusComment = 0x2B464D45;

// Pads the record to a multiple of four bytes, then writes the padded length little-endian into
// bytes 4 to 7, so a builder need not know its size in advance. A record of 30 bytes is stored as
// 32 and says 32.
void finishRecord(EmfRecorder& rec, EmfRecord& record) {
  while (record.bytes.size() % 4) record.bytes.push_back(0);
  const uint32_t n = static_cast<uint32_t>(record.bytes.size());
  for (int i = 0; i < 4; ++i) record.bytes[4 + i] = static_cast<uint8_t>(n >> (8 * i));
  rec.out.insert(rec.out.end(), record.bytes.begin(), record.bytes.end());
  // The header's record count is this plus one for the header itself, so bytes must not reach
  // rec.out by another way.
  ++rec.records;
}

// Every record but the header passes through here. The type is read back from the record's first
// four bytes to decide whether a switch to plain GDI has to be announced first.
void appendTo(EmfRecorder& rec, EmfRecord& record) {
  const uint32_t type = record.bytes[0] | record.bytes[1] << 8 | record.bytes[2] << 16 | uint32_t(record.bytes[3]) << 24;
  if (rec.afterPlusComment && rec.fallback == 0 && type != EMR_EOF && type != EMR_GDICOMMENT) {
    // GDI drawn for itself after records of the second format: readers of those are told to
    // play it (a comment of one record: type 0x4004, no flags, 12 bytes).
    EmfRecord getDc(EMR_GDICOMMENT);
    getDc.u32(16).u32(kPlusComment).u32(0x4004).u32(12).u32(0);
    // Goes straight to finishRecord, not through appendTo. The flag is cleared afterwards, so a
    // run of GDI records gets one announcement, until another comment of the second format sets
    // the flag again.
    finishRecord(rec, getDc);
    rec.afterPlusComment = false;
  }
  finishRecord(rec, record);
}

// The stock index of a stock object; -1 for others.
int stockIndexOf(HGDIOBJ obj) {
  // Found by comparing handles, so only the stock objects listed here can be recorded; emfSelect
  // writes nothing for a stock object that yields -1.
  for (int i : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN,
                NULL_PEN, DEFAULT_GUI_FONT})
    if (GetStockObject(i) == obj) return i;
  return -1;
}

// Gives out the lowest free index from 1 up, growing the table when none is free. Index 0 is
// passed over because EMF reserves it for the metafile itself. With slots 1 and 3 in use the next
// is 2. The table never shrinks, so its size at the end is the handle count for the header.
uint32_t newSlot(EmfRecorder& rec) {
  for (uint32_t i = 1; i < rec.slots.size(); ++i)
    if (!rec.slots[i]) {
      rec.slots[i] = true;
      return i;
    }
  rec.slots.push_back(true);
  return static_cast<uint32_t>(rec.slots.size() - 1);
}

void logFont(EmfRecord& r, const LOGFONTW& lf) {
  r.i32(lf.lfHeight).i32(lf.lfWidth).i32(lf.lfEscapement).i32(lf.lfOrientation).i32(lf.lfWeight);
  for (BYTE b : {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfOutPrecision, lf.lfClipPrecision,
                 lf.lfQuality, lf.lfPitchAndFamily})
    r.bytes.push_back(b);
  bool ended = false;
  // Once the terminator is seen the rest of the name is written as zeros, so whatever lies behind
  // it in the caller's buffer does not reach the file. The field always takes LF_FACESIZE units.
  for (int i = 0; i < LF_FACESIZE; ++i) {
    ended = ended || lf.lfFaceName[i] == 0;
    r.u16(ended ? 0 : static_cast<uint16_t>(lf.lfFaceName[i]));
  }
}

// The record that makes the object, under the slot; false for kinds a
// metafile does not hold.
bool createRecord(EmfRecorder& rec, HGDIOBJ obj, uint32_t slot) {
  switch (obj->type) {
    case OBJ_PEN:
    case OBJ_EXTPEN: {
      EXTLOGPEN elp{};
      LOGPEN lp{};
      // The size query tells the two pen forms apart: exactly sizeof(EXTLOGPEN) means an extended
      // pen, and anything else is tried as a LOGPEN below.
      const int need = GetPenInfo(obj, 0, nullptr);
      if (need == static_cast<int>(sizeof(EXTLOGPEN)) && GetPenInfo(obj, sizeof elp, &elp)) {
        EmfRecord r(EMR_EXTCREATEPEN);
        // Both bitmap offsets are 52, the length of the whole record: 8 bytes of type and size, 20
        // of slot, offsets and sizes, and 24 of pen data. With sizes of 0 they point at an empty
        // range at the end.
        r.u32(slot).u32(52).u32(0).u32(52).u32(0);  // no brush bitmap
        r.u32(elp.elpPenStyle).u32(elp.elpWidth).u32(elp.elpBrushStyle).u32(elp.elpColor);
        r.u32(static_cast<uint32_t>(elp.elpHatch)).u32(0);
        appendTo(rec, r);
        return true;
      }
      if (!GetPenInfo(obj, sizeof lp, &lp)) return false;
      EmfRecord r(EMR_CREATEPEN);
      r.u32(slot).u32(lp.lopnStyle).point(lp.lopnWidth).u32(lp.lopnColor);
      appendTo(rec, r);
      return true;
    }
    case OBJ_BRUSH: {
      LOGBRUSH lb{};
      // Only solid and null brushes fit this record. For hatched or patterned ones the result is
      // false, and emfSelect then gives the slot back and records no selection.
      if (!GetBrushInfo(obj, &lb) || (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL)) return false;
      EmfRecord r(EMR_CREATEBRUSHINDIRECT);
      r.u32(slot).u32(lb.lbStyle).u32(lb.lbColor).u32(0);
      appendTo(rec, r);
      return true;
    }
    case OBJ_FONT: {
      LOGFONTW lf{};
      if (!GetObjectW(obj, sizeof lf, &lf)) return false;
      EmfRecord r(EMR_EXTCREATEFONTINDIRECTW);
      r.u32(slot);
      logFont(r, lf);
      // The panose form: full name, style, version ... panose, padding.
      r.zeros(128 + 64 + 6 * 4 + 10 + 2);
      appendTo(rec, r);
      return true;
    }
    default: return false;
  }
}

// Half the pen's width in logical units, by which emfBounds widens each point. A geometric pen of
// width 5 gives 2.5, another extended pen 0.5, and a null pen, no pen or a failed query 0.
double penHalfWidth(const DeviceContext* dc) {
  EXTLOGPEN elp{};
  LOGPEN lp{};
  if (!dc->pen) return 0;
  if (GetPenInfo(dc->pen, 0, nullptr) == static_cast<int>(sizeof(EXTLOGPEN))) {
    if (!GetPenInfo(dc->pen, sizeof elp, &elp)) return 0;
    if ((elp.elpPenStyle & PS_STYLE_MASK) == PS_NULL) return 0;
    return (elp.elpPenStyle & PS_TYPE_MASK) == PS_GEOMETRIC ? elp.elpWidth / 2.0 : 0.5;
  }
  if (!GetPenInfo(dc->pen, sizeof lp, &lp)) return 0;
  if ((lp.lopnStyle & PS_STYLE_MASK) == PS_NULL) return 0;  // draws nothing
  return lp.lopnWidth.x / 2.0;
}

std::string utf8Of(LPCWSTR text) {
  if (!text) return {};
  std::string s;
  icu::UnicodeString(text).toUTF8String(s);
  return s;
}

// The list holds plain pointers and owns nothing, so a recorder has to be taken out before its
// last owner lets go; CloseEnhMetaFile and emfRelease do this. Removing one that is not listed
// changes nothing.
void registerRecorder(EmfRecorder* rec, bool add) {
  std::lock_guard<std::mutex> lock(g_recordersMutex);
  if (add) {
    g_recorders.push_back(rec);
  } else {
    g_recorders.erase(std::remove(g_recorders.begin(), g_recorders.end(), rec), g_recorders.end());
  }
}

// The smallest upright box around the points, with left <= right and top <= bottom whatever their
// order. Zero points give an all-zero box.
RECT logicalBox(const POINT* pts, size_t n) {
  RECT b{0, 0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    if (i == 0 || pts[i].x < b.left) b.left = pts[i].x;
    if (i == 0 || pts[i].y < b.top) b.top = pts[i].y;
    if (i == 0 || pts[i].x > b.right) b.right = pts[i].x;
    if (i == 0 || pts[i].y > b.bottom) b.bottom = pts[i].y;
  }
  return b;
}

}  // namespace

EmfRecord& EmfRecord::f32(float v) {
  // Copies the bit pattern, so the float goes through the same 32-bit path as the integers without
  // breaking aliasing rules.
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u32(u);
}

void emfComment(DeviceContext* dc, const BYTE* data, size_t size) {
  if (!emfActive(dc)) return;
  EmfRecord r(EMR_GDICOMMENT);
  r.u32(static_cast<uint32_t>(size));
  r.bytes.insert(r.bytes.end(), data, data + size);
  appendTo(*dc->emf, r);
  uint32_t id = 0;
  // Data shorter than four bytes leaves the id at 0, which does not match the marker, so it counts
  // as an ordinary comment.
  if (size >= 4) std::memcpy(&id, data, 4);
  // Set after the comment is appended, so it affects the records that follow. Other comments leave
  // the flag as it was.
  if (id == kPlusComment) dc->emf->afterPlusComment = true;
}

// The gate for the recording functions: the context must have a recorder and must not be muted.
// Most of them rely on it before they dereference dc->emf.
bool emfActive(const DeviceContext* dc) { return dc && dc->emf && dc->emf->muted == 0; }

void emfAppend(DeviceContext* dc, EmfRecord& record) {
  if (emfActive(dc)) appendTo(*dc->emf, record);
}

// A played metafile's mapping, recorded as the world transform that takes its logical units
// to the target's device over the target's own window and viewport.
void placedMapping(DeviceContext* dc) {
  cairo_matrix_t m = logicalToDevice(dc);
  // Cairo applies the first factor first: logical units go to device units, then back through the
  // target's window and viewport. A reader applies that window and viewport after the world
  // transform, so the two cancel and the device position remains.
  cairo_matrix_multiply(&m, &m, &dc->placedPageInverse);
  EmfRecord r(EMR_SETWORLDTRANSFORM);
  // The order is that of XFORM: eM11, eM12, eM21, eM22, eDx, eDy. Cairo's yx therefore comes
  // before its xy.
  r.f32(float(m.xx)).f32(float(m.yx)).f32(float(m.xy)).f32(float(m.yy)).f32(float(m.x0)).f32(float(m.y0));
  appendTo(*dc->emf, r);
}

// The record types that emfValues must not write literally for a placed context, since they would
// change the window and viewport that placedPageInverse was computed from.
bool isMappingRecord(uint32_t type) {
  switch (type) {
    case EMR_SETMAPMODE: case EMR_SETWINDOWORGEX: case EMR_SETVIEWPORTORGEX: case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX: case EMR_SCALEVIEWPORTEXTEX:
      return true;
    default:
      return false;
  }
}

// Makes the played context record into the target's recorder, sharing its slots, bounds and byte
// stream. Call emfUnplace when playing ends.
void emfPlaceInto(DeviceContext* played, DeviceContext* target) {
  if (!played || !target || !target->emf) return;
  DeviceContext::Mapping page = target->mapping;
  // The world transform is replaced by identity so that the inverse covers the window and viewport
  // alone; placedMapping supplies the whole transform as a world transform instead.
  page.world = XFORM{1, 0, 0, 1, 0, 0};
  cairo_matrix_t inverse;
  mappingMatrix(page, &inverse);
  // A mapping that cannot be inverted leaves the played context without a recorder, so what it
  // plays is not recorded.
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return;
  played->emf = target->emf;
  played->recordsPlaced = true;
  played->placedPageInverse = inverse;
  if (emfActive(played)) placedMapping(played);
}

void emfUnplace(DeviceContext* played) {
  if (!played || !played->recordsPlaced) return;
  // Drops only this context's share. Without it, a later emfRelease on the played context would
  // take the target's recorder out of the list while it is still recording.
  played->emf.reset();
  played->recordsPlaced = false;
}

void emfValues(DeviceContext* dc, uint32_t type, std::initializer_list<int32_t> values) {
  if (!emfActive(dc)) return;
  // placedMapping reads the context's current mapping and ignores the values passed, so the caller
  // must have changed the mapping before this call.
  if (dc->recordsPlaced && isMappingRecord(type)) {
    placedMapping(dc);
    return;
  }
  EmfRecord r(type);
  for (int32_t v : values) r.i32(v);
  appendTo(*dc->emf, r);
}

void emfBounds(DeviceContext* dc, const POINT* points, size_t count) {
  // Points added to an open path paint nothing yet, so they do not count towards the bounds.
  if (!emfActive(dc) || dc->pathState == DeviceContext::PathState::Open) return;
  EmfRecorder& rec = *dc->emf;
  const cairo_matrix_t m = logicalToDevice(dc);
  // The half width is scaled by the larger absolute row sum of the matrix, the furthest that a pen
  // offset can reach along a device axis. A pen of width 3 under a scale of 2 gives 1.5 * 2 = 3
  // device units on each side.
  const double half = penHalfWidth(dc) * std::max(std::fabs(m.xx) + std::fabs(m.xy), std::fabs(m.yx) + std::fabs(m.yy));
  for (size_t i = 0; i < count; ++i) {
    double x = points[i].x, y = points[i].y;
    cairo_matrix_transform_point(&m, &x, &y);
    const double box[4] = {x - half, y - half, x + half, y + half};
    // The first box is copied rather than merged; otherwise the initial contents of rec.bounds
    // would take part in the minimum and maximum.
    if (!rec.anyBounds) {
      std::copy(box, box + 4, rec.bounds);
      rec.anyBounds = true;
      continue;
    }
    rec.bounds[0] = std::min(rec.bounds[0], box[0]);
    rec.bounds[1] = std::min(rec.bounds[1], box[1]);
    rec.bounds[2] = std::max(rec.bounds[2], box[2]);
    rec.bounds[3] = std::max(rec.bounds[3], box[3]);
  }
}

void emfPoly(DeviceContext* dc, uint32_t type, const POINT* points, size_t count) {
  if (!emfActive(dc)) return;
  EmfRecord r(type);
  r.rect(logicalBox(points, count)).u32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) r.point(points[i]);
  appendTo(*dc->emf, r);
  emfBounds(dc, points, count);
}

// Writes a finished figure as move, line and Bezier records. The two vectors run in parallel, one
// type for each point. For example move, line, line with close, and three Bezier points become a
// MOVETOEX, a POLYLINETO of two points, a CLOSEFIGURE and a POLYBEZIERTO of three.
void emfPathFigure(DeviceContext* dc, const std::vector<POINT>& pts, const std::vector<BYTE>& types) {
  if (!emfActive(dc)) return;
  size_t i = 0;
  while (i < pts.size() && i < types.size()) {
    const BYTE kind = types[i] & ~PT_CLOSEFIGURE;
    if (kind == PT_MOVETO) {
      EmfRecord r(EMR_MOVETOEX);
      r.point(pts[i]);
      appendTo(*dc->emf, r);
      ++i;
      continue;
    }
    // A run of one kind, up to and including a point that closes the figure.
    size_t j = i;
    // The first test always holds, as kind came from types[i]. So j ends at least one past i,
    // which makes types[j - 1] valid below and lets the outer loop advance.
    while (j < pts.size() && (types[j] & ~PT_CLOSEFIGURE) == kind) {
      ++j;
      if (types[j - 1] & PT_CLOSEFIGURE) break;
    }
    emfPoly(dc, kind == PT_BEZIERTO ? EMR_POLYBEZIERTO : EMR_POLYLINETO, pts.data() + i, j - i);
    if (types[j - 1] & PT_CLOSEFIGURE) emfValues(dc, EMR_CLOSEFIGURE, {});
    i = j;
  }
}

void emfSelect(DeviceContext* dc, HGDIOBJ obj) {
  // Bitmaps are left out, as a metafile has no record that selects one.
  if (!emfActive(dc) || !obj || obj->type == OBJ_BITMAP) return;
  EmfRecorder& rec = *dc->emf;
  uint32_t index;
  if (obj->stock) {
    const int stock = stockIndexOf(obj);
    if (stock < 0) return;
    // The high bit marks a stock index instead of a slot, so stock objects need neither a create
    // record nor a slot. BLACK_PEN, 7, is written as 0x80000007.
    index = 0x80000000u | static_cast<uint32_t>(stock);
  } else if (auto it = rec.handles.find(obj); it != rec.handles.end()) {
    index = it->second;
  } else {
    index = newSlot(rec);
    // The object is created on its first selection in this metafile; later selections find its
    // slot in rec.handles. The map entry is made only after the create record was written, so a
    // mapped handle always has an object on the reader's side.
    if (!createRecord(rec, obj, index)) {
      rec.slots[index] = false;
      return;
    }
    rec.handles[obj] = index;
  }
  EmfRecord r(EMR_SELECTOBJECT);
  r.u32(index);
  appendTo(rec, r);
}

// Must run while the object's address is still its own: the maps are keyed by pointer, and a new
// object at the same address would otherwise be taken for the old one. For that reason it does not
// look at muting either.
void emfForget(const GdiObject* obj) {
  std::lock_guard<std::mutex> lock(g_recordersMutex);
  for (EmfRecorder* rec : g_recorders) {
    auto it = rec->handles.find(obj);
    if (it == rec->handles.end()) continue;
    EmfRecord r(EMR_DELETEOBJECT);
    r.u32(it->second);
    appendTo(*rec, r);
    // The slot becomes free only after the delete record is in the stream, so a reader sees the
    // old object go before newSlot gives the index to another.
    rec->slots[it->second] = false;
    rec->handles.erase(it);
  }
}

void emfText(DeviceContext* dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
             const int* dx) {
  if (!emfActive(dc)) return;
  std::vector<int32_t> advances(count, 0);
  for (UINT i = 0; i < count; ++i) {
    if (dx) {
      advances[i] = dx[i];
      continue;
    }
    // A surrogate pair is measured as one character. Its whole width goes to the lead unit and the
    // trail keeps 0, so the array still has one advance for each UTF-16 unit and the sum is right.
    const bool pair = U16_IS_LEAD(text[i]) && i + 1 < count && U16_IS_TRAIL(text[i + 1]);
    SIZE s{0, 0};
    GetTextExtentPoint32W(dc, text + i, pair ? 2 : 1, &s);
    advances[i] = s.cx;
    if (pair) ++i;
  }
  long long width = 0;
  for (int32_t a : advances) width += a;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // Summed in 64 bits and clamped before narrowing, so very large advances cannot wrap to a width
  // of the wrong sign.
  const int32_t w = static_cast<int32_t>(std::clamp<long long>(width, -0x3FFFFFFF, 0x3FFFFFFF));
  // The wide box for text that is rotated, runs backwards or moves the current position: one text
  // width to each side and one cell height up and down. The upright case below replaces it with a
  // tighter one.
  POINT corners[4] = {{x - w, y - tm.tmHeight}, {x + w, y - tm.tmHeight}, {x - w, y + tm.tmHeight},
                      {x + w, y + tm.tmHeight}};
  LOGFONTW lf{};
  if (dc->font && GetObjectW(dc->font, sizeof lf, &lf) && lf.lfEscapement == 0 && w >= 0 &&
      !(dc->textAlign & TA_UPDATECP)) {
    // Upright text: its box by the alignment, from the cell's top to its bottom.
    const UINT h = dc->textAlign & TA_CENTER, v = dc->textAlign & TA_BASELINE;
    const int32_t x0 = h == TA_CENTER ? x - w / 2 : h == TA_RIGHT ? x - w : x;
    const int32_t y0 = v == TA_BASELINE ? y - tm.tmAscent : v == TA_BOTTOM ? y - tm.tmHeight : y;
    corners[0] = POINT{x0, y0}, corners[1] = POINT{x0 + w, y0};
    corners[2] = POINT{x0, y0 + tm.tmHeight}, corners[3] = POINT{x0 + w, y0 + tm.tmHeight};
  }
  // The string is padded to four bytes so that the advances after it start aligned. Three units
  // take 6 bytes and are stored as 8.
  const size_t stringBytes = (2 * size_t(count) + 3) / 4 * 4;
  EmfRecord r(EMR_EXTTEXTOUTW);
  r.rect(logicalBox(corners, 4)).u32(static_cast<uint32_t>(dc->mapping.graphicsMode)).f32(0).f32(0);
  // 76 is the string's offset, the size of all fixed fields, and the advances follow at 76 +
  // stringBytes. An absent rectangle is written as the empty 0, 0, -1, -1.
  r.point(POINT{x, y}).u32(count).u32(76).u32(options);
  r.rect(rect ? *rect : RECT{0, 0, -1, -1}).u32(static_cast<uint32_t>(76 + stringBytes));
  for (UINT i = 0; i < count; ++i) r.u16(static_cast<uint16_t>(text[i]));
  r.zeros(stringBytes - 2 * size_t(count));
  for (int32_t a : advances) r.i32(a);
  appendTo(*dc->emf, r);
  emfBounds(dc, corners, 4);
}

namespace {

// The bounds of an image are its destination; no pen widens them.
void imageBounds(DeviceContext* dc, const RECT& dest) {
  EmfRecorder& rec = *dc->emf;
  const cairo_matrix_t m = logicalToDevice(dc);
  // All four corners are transformed, because under a rotation or shear any of them can be the
  // outermost.
  for (const POINT& p : {POINT{dest.left, dest.top}, POINT{dest.right, dest.bottom}, POINT{dest.left, dest.bottom},
                         POINT{dest.right, dest.top}}) {
    double x = p.x, y = p.y;
    cairo_matrix_transform_point(&m, &x, &y);
    if (!rec.anyBounds) {
      rec.bounds[0] = rec.bounds[2] = x, rec.bounds[1] = rec.bounds[3] = y;
      rec.anyBounds = true;
      continue;
    }
    rec.bounds[0] = std::min(rec.bounds[0], x), rec.bounds[1] = std::min(rec.bounds[1], y);
    rec.bounds[2] = std::max(rec.bounds[2], x), rec.bounds[3] = std::max(rec.bounds[3], y);
  }
}

}  // namespace

void emfStretchDib(DeviceContext* dc, const RECT& dest, const RECT& source, const BYTE* info, size_t infoSize,
                   const BYTE* bits, size_t bitsSize, UINT usage, DWORD rop) {
  if (!emfActive(dc)) return;
  const POINT corners[2] = {{dest.left, dest.top}, {dest.right, dest.bottom}};
  // The bitmap header is padded so that the bits start on a multiple of four, but its unpadded
  // length is what the record states. An infoSize of 42 puts the bits at 80 + 44 = 124, where 80
  // is the size of the fixed fields.
  const size_t infoPadded = (infoSize + 3) / 4 * 4;
  EmfRecord r(EMR_STRETCHDIBITS);
  r.rect(logicalBox(corners, 2));
  r.i32(dest.left).i32(dest.top).i32(source.left).i32(source.top);
  r.i32(source.right - source.left).i32(source.bottom - source.top);
  r.u32(80).u32(static_cast<uint32_t>(infoSize)).u32(static_cast<uint32_t>(80 + infoPadded));
  r.u32(static_cast<uint32_t>(bitsSize)).u32(usage).u32(rop);
  r.i32(dest.right - dest.left).i32(dest.bottom - dest.top);
  r.bytes.insert(r.bytes.end(), info, info + infoSize);
  r.zeros(infoPadded - infoSize);
  r.bytes.insert(r.bytes.end(), bits, bits + bitsSize);
  appendTo(*dc->emf, r);
  imageBounds(dc, dest);
}

void emfAlphaBlend(DeviceContext* dc, const RECT& dest, uint32_t blend, int w, int h, const std::vector<uint8_t>& bits) {
  // The bits must be exactly w * h pixels of four bytes, without row padding. Any other size drops
  // the record, since the header written below would not describe the data.
  if (!emfActive(dc) || w <= 0 || h <= 0 || bits.size() != size_t(w) * size_t(h) * 4) return;
  const POINT corners[2] = {{dest.left, dest.top}, {dest.right, dest.bottom}};
  EmfRecord r(EMR_ALPHABLEND);
  r.rect(logicalBox(corners, 2));
  r.i32(dest.left).i32(dest.top).i32(dest.right - dest.left).i32(dest.bottom - dest.top);
  r.u32(blend).i32(0).i32(0);
  r.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0);
  // No background colour, RGB colours; the header at 108, the bits after it.
  const uint32_t infoSize = sizeof(BITMAPINFOHEADER);
  r.u32(0).u32(DIB_RGB_COLORS).u32(108).u32(infoSize).u32(108 + infoSize).u32(static_cast<uint32_t>(bits.size()));
  r.i32(w).i32(h);
  // The negative height marks the rows as stored from the top down.
  const BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const BYTE* hb = reinterpret_cast<const BYTE*>(&header);
  r.bytes.insert(r.bytes.end(), hb, hb + infoSize);
  r.bytes.insert(r.bytes.end(), bits.begin(), bits.end());
  appendTo(*dc->emf, r);
  imageBounds(dc, dest);
}

void emfTransform(DeviceContext* dc, uint32_t type, const XFORM& x, DWORD mode) {
  if (!emfActive(dc)) return;
  // For a placed context the type, matrix and mode passed are not used. The combined mapping is
  // written as an absolute transform, so the context's own world transform must already hold the
  // new value.
  if (dc->recordsPlaced) {
    placedMapping(dc);
    return;
  }
  EmfRecord r(type);
  r.f32(x.eM11).f32(x.eM12).f32(x.eM21).f32(x.eM22).f32(x.eDx).f32(x.eDy);
  if (type == EMR_MODIFYWORLDTRANSFORM) r.u32(mode);
  appendTo(*dc->emf, r);
}

void emfPatBlt(DeviceContext* dc, int x, int y, int width, int height, DWORD rop) {
  if (!emfActive(dc)) return;
  const cairo_matrix_t m = logicalToDevice(dc);
  double box[4] = {0, 0, 0, 0};
  // The far edges are added as doubles, so x + width cannot overflow an int. A negative width or
  // height is covered by the minimum and maximum below.
  const double xs[2] = {double(x), double(x) + width}, ys[2] = {double(y), double(y) + height};
  for (int i = 0; i < 4; ++i) {
    double px = xs[i & 1], py = ys[i >> 1];
    cairo_matrix_transform_point(&m, &px, &py);
    if (i == 0 || px < box[0]) box[0] = px;
    if (i == 0 || py < box[1]) box[1] = py;
    if (i == 0 || px > box[2]) box[2] = px;
    if (i == 0 || py > box[3]) box[3] = py;
  }
  EmfRecorder& rec = *dc->emf;
  if (!rec.anyBounds) {
    std::copy(box, box + 4, rec.bounds);
    rec.anyBounds = true;
  } else {
    rec.bounds[0] = std::min(rec.bounds[0], box[0]);
    rec.bounds[1] = std::min(rec.bounds[1], box[1]);
    rec.bounds[2] = std::max(rec.bounds[2], box[2]);
    rec.bounds[3] = std::max(rec.bounds[3], box[3]);
  }
  // White and black are the stock brushes copied, which every reader paints.
  HGDIOBJ stock = rop == WHITENESS ? GetStockObject(WHITE_BRUSH) : rop == BLACKNESS ? GetStockObject(BLACK_BRUSH) : nullptr;
  if (stock) {
    // The stock brush must be in the stream before the blit that paints with it. The context's own
    // brush is recorded again after the blit, as the reader would otherwise keep painting with the
    // stock one.
    emfSelect(dc, stock);
    rop = PATCOPY;
  }
  // Bounds in device units (inclusive), destination, operation, then an
  // empty source: identity transform, no colour, no bitmap.
  EmfRecord r(EMR_BITBLT);
  r.rect(RECT{static_cast<LONG>(std::floor(box[0])), static_cast<LONG>(std::floor(box[1])),
              static_cast<LONG>(std::ceil(box[2])) - 1, static_cast<LONG>(std::ceil(box[3])) - 1});
  r.i32(x).i32(y).i32(width).i32(height).u32(rop).i32(0).i32(0);
  r.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0);
  r.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  appendTo(rec, r);
  if (stock) emfSelect(dc, dc->brush);
}

bool emfDeviceSize(const DeviceContext* dc, int* width, int* height) {
  if (!dc || !dc->emf) return false;
  *width = dc->emf->device.cx;
  *height = dc->emf->device.cy;
  return true;
}

// Only takes the recorder out of the list, so emfForget no longer reaches it; the context's share
// of it stays.
void emfRelease(DeviceContext* dc) {
  if (!dc || !dc->emf) return;
  registerRecorder(dc->emf.get(), false);
}

// Reads the first 88 bytes field by field as little-endian, whatever the alignment of the data or
// the byte order of the host. Members beyond them stay zero. The result tells whether type and
// signature match, but from 88 bytes up the fields are filled in either case.
bool readEmfHeader(const uint8_t* d, size_t size, ENHMETAHEADER* h) {
  if (size < 88) return false;
  auto u32 = [d](size_t at) {
    return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
           (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
  };
  auto i32 = [&u32](size_t at) { return static_cast<int32_t>(u32(at)); };
  *h = ENHMETAHEADER{};
  h->iType = u32(0);
  h->nSize = u32(4);
  h->rclBounds = RECT{i32(8), i32(12), i32(16), i32(20)};
  h->rclFrame = RECT{i32(24), i32(28), i32(32), i32(36)};
  h->dSignature = u32(40);
  h->nVersion = u32(44);
  h->nBytes = u32(48);
  h->nRecords = u32(52);
  h->nHandles = static_cast<WORD>(d[56] | (d[57] << 8));
  h->sReserved = static_cast<WORD>(d[58] | (d[59] << 8));
  h->nDescription = u32(60);
  h->offDescription = u32(64);
  h->nPalEntries = u32(68);
  h->szlDevice = SIZE{i32(72), i32(76)};
  h->szlMillimeters = SIZE{i32(80), i32(84)};
  return h->iType == EMR_HEADER && h->dSignature == ENHMETA_SIGNATURE;
}

}  // namespace gdi

using gdi::DeviceContext;
using gdi::EmfRecord;
using gdi::EmfRecorder;

namespace {

HDC newMetafileContext(LPCWSTR fileName, const RECT* frame, LPCWSTR description, SIZE device, SIZE millimetres,
                       int dpiX, int dpiY) {
  auto rec = std::make_shared<EmfRecorder>();
  rec->device = device;
  rec->millimetres = millimetres;
  if (frame) rec->frameGiven = true, rec->frame = *frame;
  rec->path = gdi::utf8Of(fileName);
  if (description) {
    // "application\0title\0\0": up to the double terminator.
    size_t n = 0;
    while (n < 4096 && !(description[n] == 0 && (n == 0 || description[n - 1] == 0))) ++n;
    rec->description.assign(description, n);
    if (!rec->description.empty()) rec->description.push_back(0);
  }
  auto* dc = new DeviceContext;
  dc->dpiX = dpiX;
  dc->dpiY = dpiY;
  dc->emf = rec;
  // The list must know the recorder before objects are selected, so that deleting one later also
  // removes it from this metafile.
  gdi::registerRecorder(rec.get(), true);
  // The defaults of a fresh context, selected without records (a player starts from the same).
  gdi::EmfMute quiet(dc);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  return dc;
}

}  // namespace

HDC CreateEnhMetaFileW(HDC reference, LPCWSTR fileName, const RECT* frame, LPCWSTR description) {
  if (frame && (frame->right <= frame->left || frame->bottom <= frame->top)) return nullptr;
  HDC ref = reference ? reference : GetDC(nullptr);
  SIZE device{GetDeviceCaps(ref, HORZRES), GetDeviceCaps(ref, VERTRES)};
  SIZE millimetres{GetDeviceCaps(ref, HORZSIZE), GetDeviceCaps(ref, VERTSIZE)};
  if (device.cx <= 0 || device.cy <= 0 || millimetres.cx <= 0 || millimetres.cy <= 0) {
    // A reference without a page of its own (a memory context): the screen's.
    HDC screen = GetDC(nullptr);
    device = SIZE{GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES)};
    millimetres = SIZE{GetDeviceCaps(screen, HORZSIZE), GetDeviceCaps(screen, VERTSIZE)};
  }
  return newMetafileContext(fileName, frame, description, device, millimetres, ref->dpiX, ref->dpiY);
}

HDC gdi::createMetafileContext(LPCWSTR fileName, const RECT* frame, LPCWSTR description, SIZE pixels,
                               SIZE millimetres) {
  if (frame && (frame->right <= frame->left || frame->bottom <= frame->top)) return nullptr;
  if (pixels.cx <= 0 || pixels.cy <= 0 || millimetres.cx <= 0 || millimetres.cy <= 0) return nullptr;
  // Pixels per inch from the page's size: 1920 pixels over 508 mm give 96. A very coarse page
  // could round to 0, so the result is raised to at least 1 below.
  const int dpiX = static_cast<int>(std::lround(pixels.cx * 25.4 / millimetres.cx));
  const int dpiY = static_cast<int>(std::lround(pixels.cy * 25.4 / millimetres.cy));
  return newMetafileContext(fileName, frame, description, pixels, millimetres, std::max(dpiX, 1), std::max(dpiY, 1));
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
  if (!hdc || !hdc->emf) return nullptr;
  // This extra share keeps the recorder alive after the context is gone. The emf pointer is
  // cleared before DeleteDC, so nothing done while the context is torn down can add records.
  std::shared_ptr<EmfRecorder> rec = hdc->emf;
  gdi::registerRecorder(rec.get(), false);
  hdc->emf.reset();
  DeleteDC(hdc);

  EmfRecord eof(EMR_EOF);
  // No palette entries, their offset, and the record's own length of 20 repeated as its last
  // field, as the format asks.
  eof.u32(0).u32(16).u32(20);
  gdi::appendTo(*rec, eof);

  // If nothing was drawn the bounds stay the empty box 0, 0, -1, -1.
  RECT bounds{0, 0, -1, -1};
  if (rec->anyBounds) {
    bounds = RECT{static_cast<LONG>(std::floor(rec->bounds[0])), static_cast<LONG>(std::floor(rec->bounds[1])),
                  static_cast<LONG>(std::ceil(rec->bounds[2])), static_cast<LONG>(std::ceil(rec->bounds[3]))};
  }
  RECT frame = rec->frame;
  if (!rec->frameGiven) {
    // Without a frame from the caller it is derived from the bounds, in hundredths of a
    // millimetre. On a device of 1920 pixels and 508 mm one pixel is about 26.46 units, so a right
    // edge of 96 becomes 2540, one inch.
    const double sx = rec->millimetres.cx * 100.0 / rec->device.cx, sy = rec->millimetres.cy * 100.0 / rec->device.cy;
    frame = RECT{static_cast<LONG>(std::lround(bounds.left * sx)), static_cast<LONG>(std::lround(bounds.top * sy)),
                 static_cast<LONG>(std::lround(bounds.right * sx)), static_cast<LONG>(std::lround(bounds.bottom * sy))};
  }
  const size_t descBytes = (rec->description.size() * 2 + 3) / 4 * 4;
  EmfRecord head(EMR_HEADER);
  head.rect(bounds).rect(frame).u32(ENHMETA_SIGNATURE).u32(0x10000);
  // The header states the length of the whole file before its own description is written, so its
  // final size is worked out here; 108 is the fixed part. A description of 11 units takes 22
  // bytes, padded to 24, which gives 132.
  const uint32_t headerSize = static_cast<uint32_t>(108 + descBytes);
  head.u32(static_cast<uint32_t>(headerSize + rec->out.size())).u32(rec->records + 1);
  head.u16(static_cast<uint16_t>(std::min<size_t>(rec->slots.size(), 0xFFFF))).u16(0);
  head.u32(static_cast<uint32_t>(rec->description.size())).u32(rec->description.empty() ? 0 : 108).u32(0);
  head.i32(rec->device.cx).i32(rec->device.cy).i32(rec->millimetres.cx).i32(rec->millimetres.cy);
  head.u32(0).u32(0).u32(0);  // no pixel format, no OpenGL
  head.i32(rec->millimetres.cx * 1000).i32(rec->millimetres.cy * 1000);
  for (char16_t c : rec->description) head.u16(static_cast<uint16_t>(c));
  while (head.bytes.size() % 4) head.bytes.push_back(0);
  const uint32_t n = static_cast<uint32_t>(head.bytes.size());
  for (int i = 0; i < 4; ++i) head.bytes[4 + i] = static_cast<uint8_t>(n >> (8 * i));

  auto* emf = new HENHMETAFILE__;
  emf->bytes = std::move(head.bytes);
  emf->bytes.insert(emf->bytes.end(), rec->out.begin(), rec->out.end());
  // The header is parsed back from the bytes just built, so a recorded metafile fills its header
  // by the same code as a loaded one.
  gdi::readEmfHeader(emf->bytes.data(), emf->bytes.size(), &emf->header);
  if (!rec->path.empty()) {
    fpbase::AtomicFile file(rec->path);
    if (!file.open() || !file.write(emf->bytes.data(), emf->bytes.size()) || !file.commit()) {
      // A failed write also discards the metafile in memory. The context is gone by then, so the
      // caller cannot close it a second time.
      delete emf;
      return nullptr;
    }
  }
  return emf;
}

BOOL GdiComment(HDC hdc, UINT size, const BYTE* data) {
  // Comments are limited to 64 MiB. A null pointer is accepted only with size 0. On a muted
  // context the call still returns 1, though nothing is recorded.
  if (!hdc || !hdc->emf || (size && !data) || size > (64u << 20)) return 0;
  gdi::emfComment(hdc, data, size);
  return 1;
}

// While the count is above zero, appendTo does not announce plain GDI records, so readers of the
// second format are not told to play them. The calls nest and must be paired with
// endCommentFallback. A pending announcement is kept for the first ordinary record after the last
// end.
void gdi::beginCommentFallback(HDC hdc) {
  if (hdc && hdc->emf) ++hdc->emf->fallback;
}

void gdi::endCommentFallback(HDC hdc) {
  if (hdc && hdc->emf && hdc->emf->fallback > 0) --hdc->emf->fallback;
}

// Points into the recorder itself, so it is valid only as long as the recorder lives; null for a
// context without one.
std::shared_ptr<void>* gdi::metafileCommentData(HDC hdc) {
  return hdc && hdc->emf ? &hdc->emf->commentData : nullptr;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE emf) {
  if (!emf) return 0;
  delete emf;
  return 1;
}

// Takes a copy, so the caller keeps its buffer. The data must pass inspectMetafile and be of the
// kEmf kind; otherwise the result is null.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
  if (!data) return nullptr;
  gdi::MetafileInfo info;
  if (!gdi::inspectMetafile(data, size, &info, nullptr) || info.kind != gdi::MetafileKind::kEmf) return nullptr;
  auto* emf = new HENHMETAFILE__;
  emf->bytes.assign(data, data + size);
  gdi::readEmfHeader(emf->bytes.data(), emf->bytes.size(), &emf->header);
  return emf;
}

HENHMETAFILE GetEnhMetaFileW(LPCWSTR fileName) {
  std::ifstream in(gdi::utf8Of(fileName), std::ios::binary);
  if (!in) return nullptr;
  std::vector<BYTE> bytes;
  char buffer[65536];
  // The last, partly filled read sets the stream's failure state but still delivers bytes, so
  // gcount decides whether that piece is kept. The next read then yields 0 and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    // Checked after each piece, so an oversized file is given up at most one buffer past the
    // limit.
    if (bytes.size() > gdi::kMaxMetafileBytes) return nullptr;
  }
  return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
}

// With a null buffer it returns the size needed. Otherwise it copies at most size bytes and
// returns how many, so a short buffer gets a truncated metafile without an error.
UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, BYTE* data) {
  if (!emf) return 0;
  if (!data) return static_cast<UINT>(emf->bytes.size());
  const UINT n = std::min<UINT>(size, static_cast<UINT>(emf->bytes.size()));
  std::memcpy(data, emf->bytes.data(), n);
  return n;
}

// Without a file name the copy exists in memory only. The file is written first, so a failure
// there returns null before a handle is made.
HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE emf, LPCWSTR fileName) {
  if (!emf) return nullptr;
  const std::string path = gdi::utf8Of(fileName);
  if (!path.empty()) {
    // The file appears whole or not at all; an old one of the name stays on failure.
    fpbase::AtomicFile file(path);
    if (!file.open() || !file.write(emf->bytes.data(), emf->bytes.size()) || !file.commit()) return nullptr;
  }
  auto* copy = new HENHMETAFILE__;
  copy->bytes = emf->bytes;
  copy->header = emf->header;
  return copy;
}

// The pointer belongs to the handle and ends with it. A null handle gives null and a size of 0.
const BYTE* gdi::metafileBytes(HENHMETAFILE emf, size_t* size) {
  if (size) *size = emf ? emf->bytes.size() : 0;
  return emf ? emf->bytes.data() : nullptr;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER* header) {
  if (!emf) return 0;
  if (!header) return sizeof(ENHMETAHEADER);
  // No partial header is copied: a buffer smaller than the structure gets nothing and the result
  // is 0.
  if (size < sizeof(ENHMETAHEADER)) return 0;
  *header = emf->header;
  return sizeof(ENHMETAHEADER);
}

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect) {
  if (!hdc || !emf || !rect) return 0;
  return gdi::playMetafile(hdc, emf->bytes.data(), emf->bytes.size(), *rect, nullptr) ? 1 : 0;
}
