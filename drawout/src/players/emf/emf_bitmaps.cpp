// The EMF block-transfer records: pattern and constant fills by raster
// operation, and bitmaps re-encoded as BMP or PNG for the graphic loader.
#include <cmath>

#include "corelib/qxerror.h"
#include "corelib/qxmemstream.h"
#include "emf_play_context.h"
#include "gdi/gdi_emf.h"
#include "metafile_dib.h"

namespace QelRender_EMF {

namespace {
constexpr uint32_t kBlackness = 0x00000042, kWhiteness = 0x00FF0062, kPatCopy = 0x00F00021,
                   kPatInvertDst = 0x000F0001, kSrcAnd = 0x008800C6, kSrcPaint = 0x00EE0086, kSrcCopy = 0x00CC0020;

// Each field is a byte offset into the record data, which starts after the 8-byte type and size
// header. The fixed member counts from the record start instead, so in each row below it is
// minimum + 8, for example 92 + 8 = 100. A rop of 0 marks a record without a raster operation;
// bitmapRecord must not read it.
struct BltFields {
  size_t minimum, fixed;
  size_t offBmi, cbBmi, offBits, rop, cx, cy;
};
const BltFields* bltFields(uint32_t type) {
  static const BltFields kBitBlt{92, 100, 76, 80, 84, 32, 24, 28};
  static const BltFields kStretchBlt{100, 108, 76, 80, 84, 32, 24, 28};
  static const BltFields kSetDiBits{68, 76, 40, 44, 48, 0, 32, 36};
  static const BltFields kStretchDiBits{72, 80, 40, 44, 48, 60, 64, 68};
  switch (type) {
    case EMR_BITBLT: return &kBitBlt;
    case EMR_STRETCHBLT: return &kStretchBlt;
    case EMR_SETDIBITSTODEVICE: return &kSetDiBits;
    case EMR_STRETCHDIBITS: return &kStretchDiBits;
    default: return nullptr;
  }
}

// The skip before the bitmap info and the bytes from it to the end; 0 when none.
size_t bitmapAvailable(const MetaRecord& r, const BltFields& f, size_t& start) {
  EmfReader rd(r);
  const uint32_t off = rd.u32(f.offBmi);
  size_t skip = 0;
  // Rounds the gap after the fixed part up to four bytes: with fixed 100, an offset of 104 gives a
  // skip of 4 and 105 gives 8. The test before it keeps the unsigned subtraction from wrapping.
  if (off > f.fixed) skip = (size_t(off - f.fixed - 1) & ~size_t(3)) + 4;
  start = (f.fixed - 8) + skip;
  if (rd.u32(f.cbBmi) == 0 || start >= r.data.size()) return 0;
  return r.data.size() - start;
}
}  // namespace

// The record type must be one that bltFields knows, since its result is dereferenced unchecked;
// bitmapRecord tests that first. False means that nothing was drawn.
bool EmfPlayContext::drawBitmapRecord(const MetaRecord& r, float cx, float cy, uint32_t rop) {
  const BltFields& f = *bltFields(r.type);
  EmfReader rd(r);
  size_t start = 0;
  const size_t available = bitmapAvailable(r, f, start);
  if (available < 1) return false;
  const float x = float(rd.i32(16)), y = float(rd.i32(20));
  float X1, Y1, X2, Y2;
  toPoint(x, y, X1, Y1);
  // Both corners are mapped, so X2 - X1 and Y2 - Y1 carry the scale and the sign of the mapping.
  toPoint(x + cx, y + cy, X2, Y2);
  if (!drawable() || !std::isfinite(X1) || !std::isfinite(Y1) || !std::isfinite(X2) || !std::isfinite(Y2))
    return false;
  QelRender::QLGraphicLoader* loader =
      m_formatter && m_formatter->getSettings() ? m_formatter->getSettings()->getGraphicLoader() : nullptr;
  if (!loader) return false;
  // The pixel offset is counted from the bitmap info, where dib points. Signed 64-bit arithmetic
  // keeps a smaller offBits negative instead of wrapping.
  const int64_t bitsOffset = int64_t(rd.u32(f.offBits)) - int64_t(rd.u32(f.offBmi));
  const uint8_t* dib = r.data.data() + start;
  QXCommonNS::QXMemStream stream(nullptr, 8192);
  bool written;
  // Each of these operations gets its neutral colour: AND with white and OR with black leave the
  // destination unchanged.
  if (rop == kSrcAnd || rop == kSrcPaint)
    written = QelRender_Meta::writeDibPng(stream, dib, available, bitsOffset,
                                          rop == kSrcAnd ? QXColor(255, 255, 255) : QXColor(0, 0, 0),
                                          QelRender_Meta::DibKind::kEmf);
  else
    written = QelRender_Meta::writeDibBmp(stream, dib, available, bitsOffset, QelRender_Meta::DibKind::kEmf);
  if (!written) return false;
  stream.seekg(0);
  QXCommonNS::QXPtr<QelRender::QLGraphicImage> image;
  try {
    image = loader->loadLocalFile(stream, nullptr);
  } catch (const QXCommonNS::QXError&) {
    // A bitmap the loader rejects by QXError becomes a failed record and does not stop the
    // playback with an exception.
    return false;
  }
  if (!image) return false;
  const bool flip = Y1 > Y2;
  float top = Y1, height = Y2 - Y1;
  if (flip) {
    m_device->saveDevice(false);
    // The matrix maps y to Y1 - y. With Y1 = 100 and Y2 = 40 the image is drawn from 0 with height
    // 60, so its top lands at 100 and its bottom at 40. No return may come between this save and
    // the restore below.
    m_device->transform(1, 0, 0, -1, 0.0f, Y1);
    top = 0, height = Y1 - Y2;
  }
  m_device->drawGraphic(image.get(), QelRender::QXPointT(X1, top), X2 - X1, height, nullptr, false, false,
                        UnicodeString(), 0.0f, 0, QXName(), QelCommon::QLLang());
  if (flip) m_device->restoreDevice(false);
  return true;
}

// Maps the four corners one by one, so a sheared or turned world transform gives a parallelogram.
// A negative cx or cy just runs the outline the other way.
void EmfPlayContext::bltRectangle(float x, float y, float cx, float cy) {
  devMoveTo(x, y);
  devLineTo(x + cx, y);
  devLineTo(x + cx, y + cy);
  devLineTo(x, y + cy);
  devLineTo(x, y);
  if (drawable()) m_device->fillPath();
}

bool EmfPlayContext::bitmapRecord(const MetaRecord& r) {
  const BltFields* f = bltFields(r.type);
  // The length test must precede the field reads below, which use offsets up to the minimum.
  if (!f || r.data.size() < f->minimum) return false;
  EmfReader rd(r);
  const uint32_t rop = r.type == EMR_SETDIBITSTODEVICE ? kSrcCopy : rd.u32(f->rop);
  const float cx = float(rd.i32(f->cx)), cy = float(rd.i32(f->cy));
  const float x = float(rd.i32(16)), y = float(rd.i32(20));
  if (r.type == EMR_BITBLT) {
    switch (rop) {
      case kBlackness:
      case kWhiteness: {
        const uint8_t v = rop == kBlackness ? 0 : 255;
        // The brush is a temporary: m_state.selectedBrush stays as it was, and later records apply
        // it again.
        applyBrush(EmfObjectEntry::brush(0, v, v, v), false);
        bltRectangle(x, y, cx, cy);
        return true;
      }
      case kPatCopy:
        applyBrush(m_state.selectedBrush, false);
        bltRectangle(x, y, cx, cy);
        return true;
      case kPatInvertDst: {
        // The complement is formed for a solid brush, where (255, 192, 0) becomes (0, 63, 255).
        // With another style the record counts as handled and draws nothing.
        if (m_state.selectedBrush.style != 0) return true;
        EmfObjectEntry inv = m_state.selectedBrush;
        for (int i = 0; i < 3; ++i) inv.color[i] = uint8_t(255 - inv.color[i]);
        applyBrush(inv, false);
        bltRectangle(x, y, cx, cy);
        return true;
      }
      default:
        return drawBitmapRecord(r, cx, cy, rop);
    }
  }
  if (r.type == EMR_STRETCHBLT) {
    size_t start = 0;
    // A bitmap in the record takes precedence. Without one, a pattern copy fills the rectangle and
    // other operations are accepted without drawing.
    if (bitmapAvailable(r, *f, start) >= 1) return drawBitmapRecord(r, cx, cy, rop);
    if (rop != kPatCopy) return true;
    applyBrush(m_state.selectedBrush, false);
    float X1, Y1, X2, Y2;
    toPoint(x, y, X1, Y1);
    toPoint(x + cx, y + cy, X2, Y2);
    if (m_state.pathFlags & kPathOpen) m_state.pathFlags |= kPathContent;
    if (drawable() && std::isfinite(X1) && std::isfinite(Y1) && std::isfinite(X2) && std::isfinite(Y2))
      m_device->rectangle(X1, Y1, X2, Y2);
    finishFill();
    return true;
  }
  return drawBitmapRecord(r, cx, cy, rop);
}

}  // namespace QelRender_EMF
