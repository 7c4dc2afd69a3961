// The EMF play context: header, saving and restoring, mapping and mode records,
// region clips, path records, the object table and the coordinate conversion.
#include <cmath>

#include "emf_play_context.h"
#include "gdi/gdi_emf.h"

namespace QelRender_EMF {

namespace {

// The float epsilon, 2^-23. readFloat takes smaller magnitudes as zero.
constexpr float kTiny = 1.1920929e-7f;
constexpr int kMaxSavedStates = gdi::kMaxMetafileSavedStates;

bool finite(double v) { return std::isfinite(v); }

}  // namespace

// Kind 0 marks a pen, 1 a brush and 2 a font; selectObject picks the slot to replace by this
// number. One width serves both axes until createObject overwrites widthY.
EmfObjectEntry EmfObjectEntry::pen(uint32_t style, int32_t width, uint8_t r, uint8_t g, uint8_t b) {
  EmfObjectEntry e;
  e.kind = 0;
  e.style = style;
  e.widthX = e.widthY = width;
  e.color[0] = r, e.color[1] = g, e.color[2] = b;
  return e;
}

EmfObjectEntry EmfObjectEntry::brush(uint32_t style, uint8_t r, uint8_t g, uint8_t b, uint32_t hatch) {
  EmfObjectEntry e;
  e.kind = 1;
  e.style = style;
  e.color[0] = r, e.color[1] = g, e.color[2] = b;
  e.hatch = hatch;
  return e;
}

// On failure out is left untouched. Callers that ignore the result therefore go on with the matrix
// they constructed. A scale of 2 with a translation of 10 inverts to a scale of 0.5 and a
// translation of -5.
bool invertMatrix(const QXTransMatrix& m, QXTransMatrix& out) {
  const double det = double(m.a) * m.d - double(m.b) * m.c;
  if (det == 0 || !finite(det)) return false;
  const double a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
  // Adding 0 turns a negative zero into zero.
  out = QXTransMatrix(float(a) + 0.0f, float(b) + 0.0f, float(c) + 0.0f, float(d) + 0.0f,
                      float(-(m.e * a + m.f * c)) + 0.0f, float(-(m.e * b + m.f * d)) + 0.0f);
  return true;
}

// ---- saving and restoring ----

void EmfPlayContext::saveState() {
  // A negative depth means that no state exists yet. The first call builds the base state from the
  // picture box and pushes nothing, so popState can never remove it. The header must have filled
  // m_pictureBox before.
  if (m_depth < 0) {
    m_state = EmfDcState();
    const float w = m_pictureBox[2], h = m_pictureBox[3];
    m_state.windowExt = {w, h};
    m_state.viewportExt = {w, h};
    m_state.clipRect[2] = w;
    m_state.clipRect[3] = h;
    m_state.backgroundBrush = EmfObjectEntry::brush(0, 255, 255, 255);
    m_state.selectedBrush = EmfObjectEntry::brush(0, 255, 255, 255);
    m_state.selectedPen = EmfObjectEntry::pen(0, 0, 0, 0, 0);
    m_state.selectedFont = EmfObjectEntry();
    m_depth = 0;
    return;
  }
  if (m_depth >= kMaxSavedStates) {
    // Saves beyond the limit are only counted, so that the same number of restores can be
    // swallowed in popState.
    ++m_overflow;
    return;
  }
  // The saved states, the device's save stack and m_depth move together; a change to one without
  // the others would restore the wrong state.
  m_saved.push_back(m_state);
  m_device->saveDevice(false);
  ++m_depth;
}

void EmfPlayContext::popState() {
  // The uncounted saves were the innermost, so they are undone first. After two saves past the
  // limit, three restores lower the counter twice and then pop one real state.
  if (m_overflow > 0) {
    --m_overflow;
    return;
  }
  // A restore without a matching save is ignored and the base state stays.
  if (m_depth < 1) return;
  m_state = m_saved.back();
  m_saved.pop_back();
  --m_depth;
  m_device->restoreDevice(false);
}

// Takes back a region clip by popping the state that extSelectClipRgn saved for it, then
// reinstates what other records have changed since.
void EmfPlayContext::dropRegionClip() {
  if (!m_state.regionClipSet) return;
  // The copy must be taken before popState, which overwrites m_state.
  const EmfDcState keep = m_state;
  popState();
  // Under a singular matrix the device holds the identity, so that is the target here and not the
  // recorded matrix.
  const QXTransMatrix m = keep.singular ? QXTransMatrix() : keep.deviceMatrix;
  if (applied() != m || m_state.singular != keep.singular) {
    QXTransMatrix inv;
    invertMatrix(applied(), inv);
    sendTransform(QXTransMatrix::multiply(inv, m));
    m_state.deviceMatrix = keep.deviceMatrix;
    m_state.singular = keep.singular;
  }
  m_state.moveToPosition = keep.moveToPosition;
  m_state.textAlign = keep.textAlign;
  m_state.updateCurrentPosition = keep.updateCurrentPosition;
  std::memcpy(m_state.textColor, keep.textColor, 4);
  m_state.selectedFont = keep.selectedFont;
}

// Pops the saves that the records left open, each with its device restore, so the device gets back
// as many restores as saves.
void EmfPlayContext::finish() {
  m_overflow = 0;
  while (m_depth > 0) popState();
  m_objects.clear();
  m_objectCount = 0;
  m_saved.clear();
}

void EmfPlayContext::sendTransform(const QXTransMatrix& m) {
  // The six values go to the device together or not at all: one infinite or NaN element would
  // spoil everything drawn after it.
  if (!finite(m.a) || !finite(m.b) || !finite(m.c) || !finite(m.d) || !finite(m.e) || !finite(m.f)) return;
  m_device->transform(m.a, m.b, m.c, m.d, QelRender::QXLength(m.e), QelRender::QXLength(m.f));
}

// ---- header and state records ----

bool EmfHeaderBox::read(const MetaRecord& r) {
  EmfReader rd(r);
  if (r.type != EMR_HEADER || r.data.size() < 80) return false;
  for (int i = 0; i < 4; ++i) {
    bounds[i] = float(rd.i32(size_t(i) * 4));
    frame[i] = float(rd.i32(16 + size_t(i) * 4));
  }
  // Pixels over millimetres give the resolution: 1920 pixels on 508 mm are 1920 * 25.4 / 508 = 96
  // dpi.
  const double px[2] = {double(rd.i32(64)), double(rd.i32(68))};
  const double mm[2] = {double(rd.i32(72)), double(rd.i32(76))};
  for (int i = 0; i < 2; ++i) {
    // A reference device without a size would give no resolution: take 96.
    const double d = px[i] * 25.4 / mm[i];
    dpi[i] = finite(d) && d > 0 ? float(d) : 96.0f;
  }
  // The frame is in hundredths of a millimetre, 2540 to the inch, and the bounds are in device
  // pixels; both become points. A frame 2540 wide gives 72 points, as do bounds 96 wide at 96 dpi.
  // The larger size wins, and the absolute values allow reversed edges.
  const double fw = std::fabs(double(frame[2]) - frame[0]) * 72 / 2540;
  const double fh = std::fabs(double(frame[3]) - frame[1]) * 72 / 2540;
  const double bw = std::fabs(double(bounds[2]) - bounds[0]) * 72 / dpi[0];
  const double bh = std::fabs(double(bounds[3]) - bounds[1]) * 72 / dpi[1];
  width = float(std::max(fw, bw));
  height = float(std::max(fh, bh));
  return true;
}

bool EmfPlayContext::header(const MetaRecord& r) {
  EmfReader rd(r);
  EmfHeaderBox box;
  // The box is read into a local first, so a bad header leaves the context unchanged.
  if (!box.read(r)) return false;
  std::memcpy(m_bounds, box.bounds, sizeof m_bounds);
  std::memcpy(m_frame, box.frame, sizeof m_frame);
  std::memcpy(m_dpi, box.dpi, sizeof m_dpi);
  const uint16_t handles = rd.u16(48);
  m_pictureBox[0] = m_pictureBox[1] = 0;
  m_pictureBox[2] = box.width;
  m_pictureBox[3] = box.height;
  m_objects.clear();
  // The handle count of the header bounds the object table: createObject ignores an index at or
  // above it and readEntry refuses one.
  m_objectCount = handles;
  // This must follow the picture box, from which the base state takes its extents and clip. A
  // second header keeps the state already in use.
  if (m_depth < 0) saveState();
  return true;
}

bool EmfPlayContext::mapping(const MetaRecord& r) {
  EmfReader rd(r);
  EmfDcState& s = m_state;
  // Modes 7 and 8 are the isotropic and anisotropic ones, the two whose extents a file may choose.
  // In other modes the viewport records are accepted without effect.
  const bool viewportAllowed = s.mapMode == 7 || s.mapMode == 8;
  switch (r.type) {
    case EMR_SETWINDOWORGEX:
    case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTORGEX:
    case EMR_SETVIEWPORTEXTEX: {
      if (r.data.size() < 8) return false;
      const EmfPoint p{float(rd.i32(0)), float(rd.i32(4))};
      if (r.type == EMR_SETWINDOWORGEX) s.windowOrg = p;
      if (r.type == EMR_SETWINDOWEXTEX) s.windowExt = p;
      if (r.type == EMR_SETVIEWPORTORGEX && viewportAllowed) s.viewportOrg = p;
      // A zero viewport extent would collapse the axis, so the old one stays. A zero window extent
      // is stored, and mapX and mapY test for it before they divide.
      if (r.type == EMR_SETVIEWPORTEXTEX && viewportAllowed && p.x != 0 && p.y != 0) s.viewportExt = p;
      return true;
    }
    case EMR_SCALEWINDOWEXTEX:
    case EMR_SCALEVIEWPORTEXTEX: {
      if (r.data.size() < 16) return false;
      const int32_t xn = rd.i32(0), xd = rd.i32(4), yn = rd.i32(8), yd = rd.i32(12);
      // A zero denominator would make the extent infinite: the record is ignored.
      if (xd == 0 || yd == 0) return true;
      EmfPoint& e = r.type == EMR_SCALEWINDOWEXTEX ? s.windowExt : s.viewportExt;
      if (r.type == EMR_SCALEVIEWPORTEXTEX && !viewportAllowed) return true;
      // The product is formed in double, where two 32-bit factors cannot overflow as integers
      // would and the fraction survives: 5 * 1 / 2 gives 2.5.
      const double x = double(e.x) * xn / xd, y = double(e.y) * yn / yd;
      e = {float(x), float(y)};
      return true;
    }
    case EMR_SETMAPMODE: {
      if (r.data.size() < 4) return false;
      s.mapMode = rd.i32(0);
      // In the metric and English modes y grows upwards, hence the -1. The sign matters beyond the
      // mapping, since createObject reads it to turn font angles. Modes 7 and 8 keep the extent
      // that was set.
      if (s.mapMode >= 2 && s.mapMode <= 6) s.windowExt = {1, -1};
      else if (s.mapMode != 7 && s.mapMode != 8) s.windowExt = {1, 1};
      return true;
    }
    default:
      return false;
  }
}

bool EmfPlayContext::simpleState(const MetaRecord& r) {
  EmfReader rd(r);
  EmfDcState& s = m_state;
  // Two records here carry a pair of coordinates; the others are read from their first four bytes.
  const size_t need = (r.type == EMR_MOVETOEX || r.type == EMR_OFFSETCLIPRGN) ? 8 : 4;
  if (r.data.size() < need) return false;
  switch (r.type) {
    case EMR_SETPOLYFILLMODE: s.polyFillMode = rd.i32(0); break;
    case EMR_SETROP2: s.rop2 = rd.i32(0); break;
    case EMR_SETARCDIRECTION: s.arcClockwise = rd.i32(0) == 2; break;
    case EMR_SETTEXTALIGN:
      s.textAlign = rd.i32(0);
      // Bit 0 of the alignment asks text output to use and move the current position.
      s.updateCurrentPosition = (s.textAlign & 1) != 0;
      break;
    case EMR_SETTEXTCOLOR: std::memcpy(s.textColor, rd.p, 4); break;
    case EMR_SETBKCOLOR: s.backgroundBrush = EmfObjectEntry::brush(0, rd.u8(0), rd.u8(1), rd.u8(2)); break;
    case EMR_SETMITERLIMIT: {
      const float v = readFloat(rd, 0);
      if (finite(v)) m_device->setMiterLimit(v);
      break;
    }
    case EMR_MOVETOEX:
      s.currentPosition = s.moveToPosition = {float(rd.i32(0)), float(rd.i32(4))};
      // Nothing goes to the device yet. Clearing the flag makes the next moveToCurrent start a new
      // subpath at this point, even within an open path.
      s.pathFlags &= uint16_t(~kPathAtCurrent);
      break;
    case EMR_OFFSETCLIPRGN: {
      const float dx = float(rd.i32(0)), dy = float(rd.i32(4));
      s.clipRect[0] += dx, s.clipRect[2] += dx;
      s.clipRect[1] += dy, s.clipRect[3] += dy;
      break;
    }
    default: return false;
  }
  return true;
}

bool EmfPlayContext::extSelectClipRgn(const MetaRecord& r) {
  EmfReader rd(r);
  if (r.data.size() < 8) return false;
  const uint32_t size = rd.u32(0);
  const int32_t mode = rd.i32(4);
  // Mode 5 replaces the clip and mode 1 intersects with it. An intersection is taken when no
  // region clip is set, where it equals a replacement; other requests are accepted without effect.
  if (mode == 5 || (mode == 1 && !m_state.regionClipSet)) {
    dropRegionClip();
    // The order matters: the old clip goes first, then the state is saved so that the new clip can
    // be popped later. The flag is set after the save, so the stored copy still says that no clip
    // is set.
    saveState();
    m_state.regionClipSet = true;
  } else {
    return true;
  }
  // A copy without region data ends here, with the old clip already dropped. The subtraction
  // cannot wrap, as at least 8 bytes were checked above.
  if (size == 0 || size > r.data.size() - 8) return true;
  // The region data begins at 8 with a 32-byte header that holds the rectangle count at its offset
  // 8; the rectangles follow at 40.
  const uint32_t count = rd.u32(8 + 8);
  size_t at = 8 + 32;
  if (!rd.has(at, 16) || count == 0) return true;
  m_device->setFillMode(RenderDevice::FILL_NONZERO);
  // The count comes from the file, so the loop also stops where the data ends.
  for (uint32_t i = 0; i < count && rd.has(at, 16); ++i, at += 16) {
    const float l = toPointX(rd.i32(at)), t = toPointY(rd.i32(at + 4));
    const float rt = toPointX(rd.i32(at + 8)), b = toPointY(rd.i32(at + 12));
    if (!finite(l) || !finite(t) || !finite(rt) || !finite(b)) continue;
    m_device->moveTo(l, t);
    m_device->lineTo(rt, t);
    m_device->lineTo(rt, b);
    m_device->lineTo(l, b);
    m_device->lineTo(l, t);
    m_device->closePath();
  }
  // All rectangles form one path and are clipped once, which gives their union. Clipping after
  // each would leave their intersection.
  m_device->clipPath();
  return true;
}

// The bracket runs from open to ended to 0. Records that consume the path act on an ended one and
// reset the flags; without one they are accepted and do nothing.
bool EmfPlayContext::pathRecord(const MetaRecord& r) {
  EmfDcState& s = m_state;
  switch (r.type) {
    case EMR_ENDPATH:
      // A bracket that received no content goes straight to 0, so a fill or stroke record after it
      // has no effect.
      if (s.pathFlags & kPathOpen) s.pathFlags = (s.pathFlags & kPathContent) ? kPathEnded : 0;
      return true;
    case EMR_CLOSEFIGURE:
      if (s.pathFlags & kPathOpen) m_device->closePath();
      return true;
    case EMR_FILLPATH:
    case EMR_STROKEANDFILLPATH:
      if (!(s.pathFlags & kPathEnded)) return true;
      if (s.polyFillMode == 1) m_device->setFillMode(RenderDevice::FILL_EVENODD);
      else if (s.polyFillMode == 2) m_device->setFillMode(RenderDevice::FILL_NONZERO);
      if (r.type == EMR_FILLPATH) m_device->fillPath();
      else m_device->fillAndStrokePath();
      s.pathFlags = 0;
      return true;
    case EMR_STROKEPATH:
      if (!(s.pathFlags & kPathEnded)) return true;
      m_device->strokePath(false);
      s.pathFlags = 0;
      return true;
    case EMR_ABORTPATH:
      m_device->clearPath();
      s.pathFlags = 0;
      return true;
    case EMR_SELECTCLIPPATH:
      if (!(s.pathFlags & kPathEnded)) return true;
      if (r.data.size() >= 4) {
        // Mode 1 intersects the clip with the path. For other modes the path is discarded, so that
        // its points do not join the next figure.
        if (EmfReader(r).i32(0) == 1) m_device->clipPath();
        else m_device->clearPath();
      }
      s.pathFlags = 0;
      return true;
    default:
      return false;
  }
}

// ---- object table ----

bool EmfPlayContext::readEntry(int64_t index, EmfObjectEntry& out) const {
  // The 64-bit index takes both the signed handles of selectObject and the unsigned ones of
  // fillRgn. Negative values are refused before the cast could turn them into large ones.
  if (index < 0 || uint64_t(index) >= m_objectCount) return false;
  auto it = m_objects.find(uint32_t(index));
  // An index no creation record has written holds nothing.
  if (it == m_objects.end()) return false;
  out = it->second;
  return true;
}

bool EmfPlayContext::createObject(const MetaRecord& r) {
  EmfReader rd(r);
  const size_t need = r.type == EMR_CREATEPEN                ? 20
                      : r.type == EMR_EXTCREATEPEN            ? 36
                      : r.type == EMR_CREATEBRUSHINDIRECT     ? 16
                      : r.type == EMR_CREATEDIBPATTERNBRUSHPT ? 24
                                                              : 320;
  if (r.data.size() < need) return false;
  const uint32_t index = rd.u32(0);
  if (index >= m_objectCount) return true;
  EmfObjectEntry e;
  switch (r.type) {
    case EMR_CREATEPEN:
      e = EmfObjectEntry::pen(rd.u32(4), rd.i32(8), rd.u8(16), rd.u8(17), rd.u8(18));
      e.widthY = rd.i32(12);
      e.color[3] = rd.u8(19);
      break;
    case EMR_EXTCREATEPEN: {
      e = EmfObjectEntry::pen(rd.u32(20), rd.i32(24), rd.u8(32), rd.u8(33), rd.u8(34));
      e.color[3] = rd.u8(35);
      // Style 7 in the low four bits is the user style, whose dash lengths follow the pen. At most
      // 16 are copied, and fewer when the record ends early.
      if ((e.style & 0xF) == 7) {
        const uint32_t count = std::min<uint32_t>(rd.u32(40), 16);
        uint32_t copied = 0;
        for (; copied < count && rd.has(44 + size_t(copied) * 4, 4); ++copied)
          e.dashes[copied] = rd.u32(44 + size_t(copied) * 4);
        e.dashCount = copied;
        // A list of 16 made of the same 8 twice is the same pattern, and 8 entries fit the limit
        // of 11 in applyPen.
        if (copied == 16 && std::memcmp(e.dashes, e.dashes + 8, 8 * sizeof(uint32_t)) == 0) e.dashCount = 8;
      }
      break;
    }
    case EMR_CREATEBRUSHINDIRECT:
      e = EmfObjectEntry::brush(rd.u32(4), rd.u8(8), rd.u8(9), rd.u8(10), rd.u32(12));
      e.color[3] = rd.u8(11);
      break;
    case EMR_CREATEDIBPATTERNBRUSHPT:
      // The bitmap is not read: the brush is stored with style 1, which fills with nothing. It
      // keeps the text colour in force at its creation.
      e = EmfObjectEntry::brush(1, m_state.textColor[0], m_state.textColor[1], m_state.textColor[2]);
      e.color[3] = m_state.textColor[3];
      break;
    case EMR_EXTCREATEFONTINDIRECTW: {
      e.kind = 2;
      // The angles (tenths of degrees) count by their turn within a circle: the remainder
      // leaves room for the mirrored extent's turn below, which at the 32-bit limit overflowed.
      e.height = rd.i32(4), e.width = rd.i32(8), e.escapement = rd.i32(12) % 3600, e.orientation = rd.i32(16) % 3600;
      e.weight = rd.i32(20);
      // The order of the pointers must follow the record, where these eight single bytes lie at 24
      // to 31.
      uint8_t* bytes[] = {&e.italic,       &e.underline,     &e.strikeOut, &e.charSet,
                          &e.outPrecision, &e.clipPrecision, &e.quality,   &e.pitchAndFamily};
      for (int i = 0; i < 8; ++i) *bytes[i] = rd.u8(24 + size_t(i));
      size_t at = 32;
      for (auto& c : e.faceName) c = char16_t(rd.u16(at)), at += 2;
      for (auto& c : e.fullName) c = char16_t(rd.u16(at)), at += 2;
      for (auto& c : e.styleName) c = char16_t(rd.u16(at)), at += 2;
      e.version = rd.u32(at), e.styleSize = rd.u32(at + 4), e.match = rd.u32(at + 8), e.reserved = rd.u32(at + 12);
      at += 16;
      for (auto& c : e.vendorId) c = rd.u8(at++);
      e.culture = rd.u32(at);
      at += 4;
      for (auto& c : e.panose) c = rd.u8(at++);
      // With y upwards both angles are lowered by one full turn, which leaves the direction as it
      // was: 900 becomes -2700. The remainders above lie within 3599 either way, so the result
      // stays between -7199 and -1.
      if (m_state.windowExt.y < 0) e.escapement -= 3600, e.orientation -= 3600;
      if (e.charSet == 1) {
        static const char16_t kSymbol[] = u"symbol";
        bool same = true;
        // Seven characters are compared, including the terminating zero, so a longer name that
        // begins with the same letters does not match. A match changes the default character set 1
        // to the symbol set 2.
        for (int i = 0; i < 7 && same; ++i) {
          char16_t c = e.faceName[i];
          if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
          same = c == kSymbol[i];
        }
        if (same) e.charSet = 2;
      }
      break;
    }
    default:
      return false;
  }
  // An index used again replaces its entry. Selected objects are copies in m_state and keep their
  // old values.
  m_objects[index] = e;
  return true;
}

// ---- coordinates ----

float EmfPlayContext::readFloat(const EmfReader& rd, size_t off) {
  const uint32_t bits = rd.u32(off);
  float v;
  std::memcpy(&v, &bits, 4);
  return std::fabs(v) < kTiny ? 0.0f : v;
}

namespace {
// Points per unit of the metric and English map modes 2 to 6.
double metricFactor(int32_t mode) {
  switch (mode) {
    case 2: return 72.0 / 254.0;   // 0.1 mm
    case 3: return 72.0 / 2540.0;  // 0.01 mm
    case 4: return 72.0 / 100.0;   // 0.01 inch
    case 5: return 72.0 / 1000.0;  // 0.001 inch
    case 6: return 1.0 / 20.0;     // twips
    default: return 0;
  }
}
}  // namespace

// Converts a page coordinate to points. In mode 8 with origins 0, a window extent of 1000, a
// viewport extent of 500 and 96 dpi, x = 200 gives 100 pixels and so 75 points. A zero window
// extent falls back to one unit per pixel.
float EmfPlayContext::mapX(double x) const {
  const EmfDcState& s = m_state;
  if (const double f = metricFactor(s.mapMode)) return float(x * f);
  if ((s.mapMode == 7 || s.mapMode == 8) && s.windowExt.x != 0)
    return float(((x - s.windowOrg.x) / s.windowExt.x * s.viewportExt.x + s.viewportOrg.x) * 72 / m_dpi[0]);
  return float((x - s.windowOrg.x) * 72 / m_dpi[0]);
}

float EmfPlayContext::mapY(double y) const {
  const EmfDcState& s = m_state;
  // These modes count y upwards and the device downwards, hence the sign: in mode 5, y = 1000
  // gives -72 points. In modes 7 and 8 the signs of the extents do this.
  if (const double f = metricFactor(s.mapMode)) return float(-y * f);
  if ((s.mapMode == 7 || s.mapMode == 8) && s.windowExt.y != 0)
    return float(((y - s.windowOrg.y) / s.windowExt.y * s.viewportExt.y + s.viewportOrg.y) * 72 / m_dpi[1]);
  return float((y - s.windowOrg.y) * 72 / m_dpi[1]);
}

float EmfPlayContext::toPointX(double x) const {
  // With a equal to 0 the matrix is a quarter turn and x runs along the other axis, so it takes
  // the scale of y.
  const QXTransMatrix& m = m_state.deviceMatrix;
  // The image of (1, 0) without translation is (a, b).
  return m.a == 0 ? mapY(x) : mapX(x);
}

float EmfPlayContext::toPointY(double y) const {
  const QXTransMatrix& m = m_state.deviceMatrix;
  return m.d == 0 ? mapX(y) : mapY(y);
}

// Applies worldTransform and then the page mapping. The deviceMatrix is not multiplied in, because
// the device already holds it; doing so here would apply it twice.
void EmfPlayContext::toPoint(float x, float y, float& ox, float& oy) const {
  double px = x, py = y;
  if (m_state.transformSet) {
    const float* w = m_state.worldTransform;
    px = double(x) * w[0] + double(y) * w[2] + w[4];
    py = double(x) * w[1] + double(y) * w[3] + w[5];
  }
  ox = toPointX(px);
  oy = toPointY(py);
}

// Converts a length, so origins and translations do not count and the result is not negative. Ten
// units under a world scale of 2 at 96 dpi in mode 1 are 20 * 72 / 96 = 15 points.
float EmfPlayContext::toLengthX(double v) const {
  const EmfDcState& s = m_state;
  v = std::fabs(v);
  if (s.transformSet) v = std::fabs(v * s.worldTransform[0]);
  if (const double f = metricFactor(s.mapMode)) return float(v * f);
  if ((s.mapMode == 7 || s.mapMode == 8) && s.windowExt.x != 0)
    return float(std::fabs(v / s.windowExt.x * s.viewportExt.x) * 72 / m_dpi[0]);
  return float(v * 72 / m_dpi[0]);
}

float EmfPlayContext::toLengthY(double v) const {
  const EmfDcState& s = m_state;
  v = std::fabs(v);
  if (s.transformSet) v = std::fabs(v * s.worldTransform[3]);
  if (const double f = metricFactor(s.mapMode)) return float(v * f);
  if ((s.mapMode == 7 || s.mapMode == 8) && s.windowExt.y != 0)
    return float(std::fabs(v / s.windowExt.y * s.viewportExt.y) * 72 / m_dpi[1]);
  return float(v * 72 / m_dpi[1]);
}

namespace {
bool singularOrBad(const QXTransMatrix& m) {
  const double det = double(m.a) * m.d - double(m.b) * m.c;
  // The translation does not enter the determinant and needs its own test.
  return det == 0 || !std::isfinite(det) || !std::isfinite(m.e) || !std::isfinite(m.f);
}
}  // namespace

bool EmfPlayContext::setWorldTransform(const MetaRecord& r) {
  EmfReader rd(r);
  if (r.data.size() < 24) return false;
  float v[6];
  for (int i = 0; i < 6; ++i) v[i] = readFloat(rd, size_t(i) * 4);
  QXTransMatrix inv;
  // The device multiplies each matrix onto the one it has, so the old one is cancelled with its
  // inverse before the new one is sent.
  invertMatrix(applied(), inv);
  sendTransform(inv);
  float X, Y;
  // The translation converted as a point, with the axis test of the old matrix.
  toPoint(v[4], v[5], X, Y);
  m_state.deviceMatrix = QXTransMatrix(v[0], v[1], v[2], v[3], X, Y);
  m_state.singular = singularOrBad(m_state.deviceMatrix);
  // A singular matrix has no inverse to cancel it later, so it is recorded but not sent.
  if (!m_state.singular) sendTransform(m_state.deviceMatrix);
  return true;
}

bool EmfPlayContext::modifyWorldTransform(const MetaRecord& r) {
  EmfReader rd(r);
  if (r.data.size() < 28) return false;
  float v[6];
  for (int i = 0; i < 6; ++i) v[i] = readFloat(rd, size_t(i) * 4);
  const int32_t mode = rd.i32(24);
  EmfDcState& s = m_state;
  // Mode 1 resets the device matrix, mode 2 multiplies the record's matrix from the left and mode
  // 3 from the right. The device takes mode 2 directly; mode 3 gathers in worldTransform, which
  // toPoint applies to the points.
  if (mode == 1) {
    QXTransMatrix inv;
    invertMatrix(applied(), inv);
    sendTransform(inv);
    s.deviceMatrix = QXTransMatrix();
    s.singular = false;
  } else if (mode == 2) {
    float X, Y;
    toPoint(v[4], v[5], X, Y);
    const QXTransMatrix rec(v[0], v[1], v[2], v[3], X, Y);
    const QXTransMatrix next = QXTransMatrix::multiply(rec, s.deviceMatrix);
    if (singularOrBad(next)) {
      // Nothing is drawn under it: the device goes back to the player's identity.
      if (!s.singular) {
        QXTransMatrix inv;
        invertMatrix(applied(), inv);
        sendTransform(inv);
      }
      // No further factor makes a singular product regular. Mode 1, a newly set matrix or a
      // restored state ends it.
      s.singular = true;
    } else {
      // The device already holds the earlier product, so the new factor alone is sent.
      sendTransform(rec);
    }
    s.deviceMatrix = next;
  } else if (mode == 3) {
    const float* w = s.worldTransform;
    // All six results are computed before any is stored, since w points into the matrix being
    // replaced. A scale of 2 followed by a translation of 10 keeps the scale 2 and gets the
    // translation 10.
    const double n[6] = {double(w[0]) * v[0] + double(w[1]) * v[2], double(w[0]) * v[1] + double(w[1]) * v[3],
                         double(w[2]) * v[0] + double(w[3]) * v[2], double(w[2]) * v[1] + double(w[3]) * v[3],
                         double(w[4]) * v[0] + double(w[5]) * v[2] + v[4],
                         double(w[4]) * v[1] + double(w[5]) * v[3] + v[5]};
    bool ok = true;
    // The limit lies just under the largest float, so the casts below stay finite. If one element
    // fails, the whole old transform is kept.
    for (double x : n) ok = ok && finite(x) && std::fabs(x) < 3.4e38;
    if (ok)
      for (int i = 0; i < 6; ++i) s.worldTransform[i] = float(n[i]);
  }
  const float* w = s.worldTransform;
  s.transformSet = !(w[0] == 1 && w[1] == 0 && w[2] == 0 && w[3] == 1 && w[4] == 0 && w[5] == 0);
  return true;
}

bool EmfPlayContext::intersectClipRect(const MetaRecord& r) {
  EmfReader rd(r);
  if (r.data.size() < 16) return false;
  for (int i = 0; i < 4; ++i) m_state.clipRect[i] = float(rd.i32(size_t(i) * 4));
  const float l = toPointX(m_state.clipRect[0]), t = toPointY(m_state.clipRect[1]);
  const float rt = toPointX(m_state.clipRect[2]), b = toPointY(m_state.clipRect[3]);
  if (finite(l) && finite(t) && finite(rt) && finite(b)) m_device->setClipRect(QelRender::QXRectT(l, t, rt, b), false);
  return true;
}

bool EmfPlayContext::setBrushOrg(const MetaRecord& r) {
  EmfReader rd(r);
  if (r.data.size() < 8) return false;
  const float x = toPointX(rd.i32(0)), y = toPointY(rd.i32(4));
  // The origin becomes the corner of the hatch cell in applyBrush. It is cut to whole points
  // towards zero, 10.7 to 10 and -3.5 to -3, and a value that is not finite counts as 0.
  m_state.brushOrigin = {finite(x) ? std::trunc(x) : 0.0f, finite(y) ? std::trunc(y) : 0.0f};
  return true;
}

}  // namespace QelRender_EMF
