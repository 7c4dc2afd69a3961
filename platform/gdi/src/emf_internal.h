// The recording side of metafile contexts: the GDI functions call these
// hooks when their context has a recorder (dc->emf), after the call has
// succeeded, so the records follow the state the context really took.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdi/gdi_emf.h"
#include "gdi_object.h"

namespace gdi {

struct EmfRecorder {
  std::vector<uint8_t> out;  // the records after the header
  uint32_t records = 0;
  std::string path;          // empty: a metafile in memory
  bool frameGiven = false;
  RECT frame{0, 0, 0, 0};
  bool anyBounds = false;
  double bounds[4] = {0, 0, 0, 0};  // device units of the reference
  std::u16string description;
  SIZE device{0, 0};       // reference pixels
  SIZE millimetres{0, 0};  // reference millimetres
  std::unordered_map<const GdiObject*, uint32_t> handles;
  std::vector<bool> slots{true};  // index 0 is the metafile itself
  int muted = 0;                  // inside a call that records for itself
  int fallback = 0;               // inside records that stand in for the comments before them
  bool afterPlusComment = false;  // the last comment was of the second format, not yet followed by a GDI block
  std::shared_ptr<void> commentData;  // what the comments' writer keeps for this recording
};

// Bytes of one record: type and size first, padded to four bytes.
class EmfRecord {
public:
  explicit EmfRecord(uint32_t type) { u32(type), u32(0); }
  EmfRecord& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  EmfRecord& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  EmfRecord& u16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v)), bytes.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  EmfRecord& f32(float v);
  EmfRecord& rect(const RECT& r) { return i32(r.left).i32(r.top).i32(r.right).i32(r.bottom); }
  EmfRecord& point(POINT p) { return i32(p.x).i32(p.y); }
  EmfRecord& zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  size_t size() const { return bytes.size(); }
  std::vector<uint8_t> bytes;
};

bool emfActive(const DeviceContext* dc);
// A comment record of the bytes.
void emfComment(DeviceContext* dc, const BYTE* data, size_t size);
// Appends a finished record (its size filled in).
void emfAppend(DeviceContext* dc, EmfRecord& record);
// A record of 32-bit values after type and size.
void emfValues(DeviceContext* dc, uint32_t type, std::initializer_list<int32_t> values);
// Adds logical points (widened by the pen) to the bounds of what is drawn.
void emfBounds(DeviceContext* dc, const POINT* points, size_t count);
// Poly records: bounds, count, points.
void emfPoly(DeviceContext* dc, uint32_t type, const POINT* points, size_t count);
// A figure added to an open path, as the moves, lines and curves it is made
// of (readers take these inside a path where some refuse whole shapes).
void emfPathFigure(DeviceContext* dc, const std::vector<POINT>& pts, const std::vector<BYTE>& types);
void emfSelect(DeviceContext* dc, HGDIOBJ obj);
// Every recorder that holds the object writes its deletion.
void emfForget(const GdiObject* obj);
void emfText(DeviceContext* dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
             const int* dx);
// A STRETCHDIBITS record: the destination and source rectangles, the packed
// header with its colours and the bits, as given.
void emfStretchDib(DeviceContext* dc, const RECT& dest, const RECT& source, const BYTE* info, size_t infoSize,
                   const BYTE* bits, size_t bitsSize, UINT usage, DWORD rop);
// An ALPHABLEND record: the destination, the blend, and a top-down 32-bit picture of the
// source's w x h pixels (premultiplied where the blend takes the source's alpha).
void emfAlphaBlend(DeviceContext* dc, const RECT& dest, uint32_t blend, int w, int h, const std::vector<uint8_t>& bits);
void emfTransform(DeviceContext* dc, uint32_t type, const XFORM& x, DWORD mode);
// A raster operation without a source (PatBlt) as a BITBLT record without a
// bitmap; the rectangle, in logical units, counts into the bounds as it is.
// WHITENESS and BLACKNESS are recorded as the stock brush's PATCOPY.
void emfPatBlt(DeviceContext* dc, int x, int y, int width, int height, DWORD rop);
// The reference's size of a metafile context (GetDeviceCaps); false for others.
bool emfDeviceSize(const DeviceContext* dc, int* width, int* height);
// A metafile context deleted without being closed.
void emfRelease(DeviceContext* dc);
// The context a metafile is played on records into the target metafile context, in the
// target's device space; emfUnplace detaches it before it is deleted.
void emfPlaceInto(DeviceContext* played, DeviceContext* target);
void emfUnplace(DeviceContext* played);

// Calls made inside a recorded call record nothing of their own.
class EmfMute {
public:
  explicit EmfMute(DeviceContext* dc) : rec_(dc && dc->emf ? dc->emf.get() : nullptr) {
    if (rec_) ++rec_->muted;
  }
  ~EmfMute() {
    if (rec_) --rec_->muted;
  }
  EmfMute(const EmfMute&) = delete;
  EmfMute& operator=(const EmfMute&) = delete;

private:
  EmfRecorder* rec_;
};

}  // namespace gdi

struct HENHMETAFILE__ {
  std::vector<uint8_t> bytes;  // checked EMF bytes
  ENHMETAHEADER header{};
};

namespace gdi {
// The header of checked EMF bytes.
bool readEmfHeader(const uint8_t* data, size_t size, ENHMETAHEADER* header);
// playMetafile with each EMF record handed to the procedure in place of
// being played (none: played); *stopped tells whether the procedure ended it.
bool playMetafileThrough(HDC hdc, const void* data, size_t size, const RECT& dest, ENHMFENUMPROC proc, LPARAM param,
                         bool* stopped, std::string* error);
// One EMF record of size bytes (checked) played on the context; the table
// ties it to the playing it came from.
bool playMetafileRecord(HDC hdc, HANDLETABLE* table, const void* record, size_t size, std::string* error);
}  // namespace gdi
