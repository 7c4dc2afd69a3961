// The WMF player: loading (placeable header and header pseudo-record), the play
// context with its state, mapping and clips, the object table, pens and brushes,
// and the drawing records.
#include "drawout/wmf_renderer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>

#include <map>

#include "corelib/qxerror.h"
#include "corelib/qxmemstream.h"
#include "corelib/qxuri.h"
#include "emf_play_context.h"
#include "gdi/gdi_emf.h"
#include "metafile_dib.h"
#include "metafile_text.h"

namespace QelRender_WMF {

using QelRender::QXColor;
using QelRender::QXLength;
using QelRender::QXRectT;
using QelRender::QXTransMatrix;
using QelRender::RenderDevice;
using QelRender::UnicodeString;
using QelRender_EMF::EmfReader;

namespace {

constexpr int kMaxWmfSavedStates = gdi::kMaxMetafileSavedStates;

// One structure serves every kind of object, and fields that do not belong to the kind keep their
// zero defaults. Kind 4 marks a slot in the object table that may be used again.
struct WmfObjectEntry {
  int32_t kind = 4;  // 0 pen, 1 brush, 2 font, 3 region, 4 free
  uint16_t style = 0;
  int16_t widthX = 0, widthY = 0;
  uint8_t color[4] = {0, 0, 0, 0};
  uint16_t hatch = 0;
  int16_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0, quality = 0,
          pitchAndFamily = 0;
  char faceName[32] = {};
  // Points at a record owned by the renderer, not at a copy, so the record list must not change
  // while it is being played.
  const MetaRecord* region = nullptr;
  QXColor rgb() const { return QXColor(color[0], color[1], color[2]); }
};

WmfObjectEntry wmfBrush(uint16_t style, uint8_t r, uint8_t g, uint8_t b) {
  WmfObjectEntry e;
  e.kind = 1, e.style = style, e.color[0] = r, e.color[1] = g, e.color[2] = b;
  return e;
}

struct P2 {
  float x = 0, y = 0;
};

// The whole structure is copied on a save and put back on a restore. Selected objects are held by
// value, so deleting or replacing a table entry leaves the current selection as it was. Positions
// and extents are in the record's logical units and are converted when something is drawn.
struct WmfDcState {
  P2 windowOrg, windowExt, viewportOrg, viewportExt;
  float clipRect[4] = {0, 0, 0, 0};
  P2 currentPosition, moveToPosition, brushOrigin;
  uint16_t textAlign = 0;
  bool updateCurrentPosition = false;
  uint8_t textColor[4] = {0, 0, 0, 0};
  WmfObjectEntry backgroundBrush, selectedBrush, selectedPen, selectedFont;
  uint16_t mapMode = 0, polyFillMode = 0;
  uint32_t rop2 = 13;
};

// The conversions divide by the window extent, so a zero extent gives infinity or NaN. Drawing
// code tests coordinates with this before passing them to the device.
bool ok2(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

// A state value (an extent or origin, kept as a float) as the 16-bit integer the records
// compute with: truncated, and held at the 16-bit limits when the header's picture size or
// repeated offsets took it past them.
int16_t sixteenBits(float v) {
  // Written as a negated comparison so that NaN enters this branch as well; it then becomes 0,
  // while a number too low becomes the lower limit.
  if (!(v > -32768.0f)) return v == v ? INT16_MIN : 0;
  if (!(v < 32767.0f)) return INT16_MAX;
  return int16_t(v);
}

// Plays one picture from start to end. The header record has to come first, because it sets the
// picture size and creates the base state; until then other records are ignored. finish must run
// after the last record to undo device saves that the picture left open.
class WmfPlayContext {
public:
  WmfPlayContext(QelRender::Formatter* formatter, RenderDevice* device, float targetW, float targetH)
      : m_formatter(formatter), m_device(device), m_target{targetW, targetH} {}

  void play(const MetaRecord& r);
  // The picture's size in points that the header pseudo-record gives; false for a short one.
  bool pictureSize(const MetaRecord& head, float& w, float& h) {
    // Runs the normal header code, which also creates the base state. That path makes no device
    // call, so it works with a null device.
    if (!header(EmfReader(head))) return false;
    w = m_picture[0], h = m_picture[1];
    return true;
  }
  void finish() {
    // Saves beyond the limit made no device save, so their count is dropped. Each pop that follows
    // then undoes one real device save.
    m_overflow = 0;
    while (m_depth > 0) popState();
    m_objects.clear();
    m_saved.clear();
    m_images.clear();
  }

private:
  // State.
  void saveState();
  void popState();
  bool header(const EmfReader& rd);
  // Conversion to the device's units (points / 20 under the player's scale of 20).
  float cx(double x) const {
    const WmfDcState& s = m_state;
    // The distance from the window origin is scaled by picture size over window extent. With
    // origin 0, extent 1000 and a picture 720 points wide, 500 becomes 360 points, stored as 18
    // because the device is scaled by 20.
    double d = std::fabs(x - s.windowOrg.x);
    // In map modes other than 0 and 1, a negative coordinate keeps its sign when the origin lies
    // inside the window: -10 stays -10 and falls outside the left edge, where the distance above
    // would give +10.
    if (s.mapMode != 0 && s.mapMode != 1 && x < 0 && 0 <= s.windowOrg.x && s.windowOrg.x < s.windowExt.x) d = x;
    return float(d * std::fabs(m_picture[0]) / std::fabs(double(s.windowExt.x)) / 20);
  }
  float cy(double y) const {
    const WmfDcState& s = m_state;
    double d = std::fabs(y - s.windowOrg.y);
    if (s.mapMode != 0 && s.mapMode != 1 && y < 0 && 0 <= s.windowOrg.y && s.windowOrg.y < s.windowExt.y) d = y;
    return float(d * std::fabs(m_picture[1]) / std::fabs(double(m_state.windowExt.y)) / 20);
  }
  float lw(double w) const {
    // Converts a length, so the origin plays no part and the sign is lost. Zero is answered first,
    // which keeps a zero width at 0 even when the extent is 0 and the division would give NaN.
    return w == 0 ? 0.0f : float(std::fabs(w) * std::fabs(m_picture[0]) / std::fabs(double(m_state.windowExt.x)) / 20);
  }
  float lh(double h) const {
    return h == 0 ? 0.0f : float(std::fabs(h) * std::fabs(m_picture[1]) / std::fabs(double(m_state.windowExt.y)) / 20);
  }
  void moveTo(double x, double y) {
    const float X = cx(x), Y = cy(y);
    if (ok2(X, Y)) m_device->moveTo(X, Y);
  }
  void lineTo(double x, double y) {
    const float X = cx(x), Y = cy(y);
    if (ok2(X, Y)) m_device->lineTo(X, Y);
  }
  // Objects, pens, brushes.
  void addObject(const WmfObjectEntry& e) {
    // Records refer to objects by their index, and a new object takes the lowest free slot. After
    // slot 1 of 0, 1 and 2 is deleted, the next object created becomes number 1.
    for (WmfObjectEntry& o : m_objects)
      if (o.kind == 4) {
        o = e;
        return;
      }
    m_objects.push_back(e);
  }
  // Gives a copy of the entry. A freed slot is still returned, with kind 4, so callers have to
  // check the kind.
  bool getObject(uint16_t index, WmfObjectEntry& out) const {
    if (index >= m_objects.size()) return false;
    out = m_objects[index];
    return true;
  }
  void applyPen(const WmfObjectEntry& pen);
  void applyBrush(const WmfObjectEntry& brush) {
    QelRender_EMF::applyBrushEntry(m_device, brush.style, brush.rgb(), brush.hatch, m_state.brushOrigin.x,
                                   m_state.brushOrigin.y);
  }
  void paintFilled() {
    // A null pen (style 5) or the drawing mode that leaves the surface unchanged (11) fills the
    // shape without an outline.
    if (m_state.selectedPen.style == 5 || m_state.rop2 == 11) m_device->fillPath();
    else m_device->fillAndStrokePath();
  }
  void setFillRule() {
    // 1 is the alternate rule and 2 the winding rule. Other values leave the device's present rule
    // in force.
    if (m_state.polyFillMode == 1) m_device->setFillMode(RenderDevice::FILL_EVENODD);
    else if (m_state.polyFillMode == 2) m_device->setFillMode(RenderDevice::FILL_NONZERO);
  }
  bool arcPath(const EmfReader& rd, bool needEnds, P2& start, P2& end, P2& centre);
  void fillRegion(const EmfReader& rd);
  void object(const MetaRecord& r, const EmfReader& rd);
  void mapping(uint16_t fn, const EmfReader& rd);
  void drawing(uint16_t fn, const EmfReader& rd);
  void bitBlock(const MetaRecord& r, const EmfReader& rd);
  void textRecord(uint16_t fn, const EmfReader& rd);

  QelRender::Formatter* m_formatter;
  RenderDevice* m_device;
  // The size asked for by the caller, used in place of a header box that has no width or no
  // height.
  float m_target[2];
  float m_picture[2] = {0, 0};
  float m_bounds[4] = {0, 0, 0, 0};
  uint16_t m_inch[2] = {0, 0};
  std::vector<WmfDcState> m_saved;
  // -1 before the header, 0 in the base state, and otherwise equal to the number of entries in
  // m_saved.
  int m_depth = -1;
  // Counts saves refused at the depth limit, so that their restores can be matched and ignored.
  int m_overflow = 0;
  WmfDcState m_state;
  // Counts clip rectangles that differ from the window and falls by one with each restore. At 2 or
  // more, a window origin with a negative part is refused.
  uint16_t m_clipRectCount = 0;
  // Set when a window origin was refused. Text is then not drawn until an origin is accepted or
  // enough restores have been played.
  bool m_originIgnored = false;
  std::vector<WmfObjectEntry> m_objects;
  // Images converted from bitmap records, once per render.
  std::map<const MetaRecord*, QXCommonNS::QXPtr<QelRender::QLGraphicImage>> m_images;
};

void WmfPlayContext::saveState() {
  // The first call comes from the header and creates the base state instead of saving one. It
  // leaves the device alone, which getPictureSize relies on.
  if (m_depth < 0) {
    WmfDcState s;
    const P2 org{m_bounds[0], m_bounds[1]}, ext{m_bounds[2], m_bounds[3]};
    s.windowOrg = s.viewportOrg = s.currentPosition = s.moveToPosition = s.brushOrigin = org;
    s.windowExt = s.viewportExt = ext;
    std::memcpy(s.clipRect, m_bounds, sizeof m_bounds);
    s.backgroundBrush = s.selectedBrush = wmfBrush(0, 255, 255, 255);
    s.selectedPen.kind = 0;
    s.selectedFont = WmfObjectEntry();
    s.selectedFont.kind = 0;
    m_state = s;
    m_depth = 0;
    return;
  }
  if (m_depth >= kMaxWmfSavedStates) {
    // A save past the limit is counted but stores nothing, so a picture with endless saves cannot
    // exhaust memory and the nesting still matches up.
    ++m_overflow;
    return;
  }
  m_saved.push_back(m_state);
  // The device is saved together with m_state, because clips and brushes live in the device. The
  // two stacks must stay the same height.
  m_device->saveDevice(false);
  ++m_depth;
}

void WmfPlayContext::popState() {
  // The innermost saves are the refused ones, so they have to be used up before a real one is
  // popped.
  if (m_overflow > 0) {
    --m_overflow;
    return;
  }
  // A restore with nothing saved changes only the selected brush, which becomes solid with no
  // hatch. The base state itself is not popped.
  if (m_depth < 1) {
    m_state.selectedBrush.style = 0;
    m_state.selectedBrush.hatch = 0;
    return;
  }
  // m_depth is at least 1 here and matches the size of m_saved, so back() has an entry to give.
  m_state = m_saved.back();
  m_saved.pop_back();
  --m_depth;
  m_device->restoreDevice(false);
}

bool WmfPlayContext::header(const EmfReader& rd) {
  // loaddata puts 10 bytes of the placeable header in front: the box and the units per inch. A
  // file without that header has zeros there, which leads to the target size below.
  if (rd.n < 20) return false;
  const double left = rd.i16(0), top = rd.i16(2), right = rd.i16(4), bottom = rd.i16(6);
  uint16_t inch = rd.u16(8);
  double w = right - left, h = bottom - top;
  bool rule96 = false;
  // An empty side takes the target's size, and either case leads to the 96 units per inch branch.
  if (w == 0) w = m_target[0], inch = 0;
  if (h == 0) h = m_target[1], rule96 = true;
  if (!rule96 && inch != 0) {
    m_inch[0] = m_inch[1] = inch;
    // Units become points: a box 2880 wide at 1440 units per inch gives 144 points. The box itself
    // becomes the starting window.
    m_picture[0] = float(w * 72 / inch), m_picture[1] = float(h * 72 / inch);
    m_bounds[0] = float(left), m_bounds[1] = float(top), m_bounds[2] = float(right), m_bounds[3] = float(bottom);
  } else {
    m_inch[0] = m_inch[1] = 96;
    // A target width of 400 gives a picture 300 points wide. The window starts at zero with the
    // size of the picture, so the first mapping is one unit to a point.
    m_picture[0] = float(w * 72 / 96), m_picture[1] = float(h * 72 / 96);
    m_bounds[0] = m_bounds[1] = 0, m_bounds[2] = m_picture[0], m_bounds[3] = m_picture[1];
  }
  // Must come after the bounds are set, because the base state copies them into its window.
  saveState();
  return true;
}

void WmfPlayContext::applyPen(const WmfObjectEntry& pen) {
  static const float kDash[] = {4, 1, 4, 1}, kDot[] = {1, 1, 1, 1}, kDashDot[] = {4, 1, 1, 1},
                     kDashDotDot[] = {4, 1, 1, 1, 1, 1};
  const QXColor colour = pen.rgb();
  // Pen widths are logical lengths and shrink with the window. A width that is not finite becomes
  // 0 so that the pen can still be set.
  float width = lw(pen.widthX);
  if (!std::isfinite(width)) width = 0;
  const float* dash = nullptr;
  int n = 4;
  switch (pen.style) {
    case 1: dash = kDash; break;
    case 2: dash = kDot; break;
    case 3: dash = kDashDot; break;
    case 4: dash = kDashDotDot, n = 6; break;
    // The null pen is set in the brush's colour. Callers that must not draw an outline test for
    // style 5 themselves, as paintFilled and the polyline case do.
    case 5: m_device->setSolidLine(m_state.selectedBrush.rgb(), width); return;
    default: m_device->setSolidLine(colour, width); return;
  }
  QXLength d[6];
  // The last pattern has 6 lengths and the others 4, so d is sized for the longest and n tells the
  // device how many to read.
  for (int i = 0; i < n; ++i) d[i] = dash[i];
  m_device->setStrokeLine(colour, width, d, n, QXLength(0.0f));
}

// Handles creation, deletion and selection of table objects. The creation order fixes the numbers
// that later records use, so even kinds that are not drawn as such take a slot.
void WmfPlayContext::object(const MetaRecord& r, const EmfReader& rd) {
  switch (r.type) {
    case META_CREATEPENINDIRECT: {
      if (rd.n < 10) return;
      WmfObjectEntry e;
      // A pen record holds the width as a point. The x value is used for both directions, and the
      // colour follows at byte 6.
      e.kind = 0, e.style = rd.u16(0), e.widthX = e.widthY = rd.i16(2);
      for (int i = 0; i < 4; ++i) e.color[i] = rd.u8(6 + size_t(i));
      addObject(e);
      return;
    }
    case META_CREATEBRUSHINDIRECT: {
      if (rd.n < 8) return;
      WmfObjectEntry e = wmfBrush(rd.u16(0), rd.u8(2), rd.u8(3), rd.u8(4));
      e.color[3] = rd.u8(5);
      e.hatch = rd.u16(6);
      addObject(e);
      return;
    }
    case META_CREATEFONTINDIRECT: {
      // 18 bytes of fixed fields and at least one byte of the face name are required.
      if (rd.n < 19) return;
      WmfObjectEntry e;
      e.kind = 2;
      e.height = rd.i16(0), e.width = rd.i16(2), e.escapement = rd.i16(4), e.orientation = rd.i16(6);
      e.weight = rd.i16(8);
      uint8_t* b[] = {&e.italic, &e.underline, &e.strikeOut, &e.charSet, &e.outPrecision, &e.clipPrecision,
                      &e.quality, &e.pitchAndFamily};
      for (int i = 0; i < 8; ++i) *b[i] = rd.u8(10 + size_t(i));
      // A short name leaves zeros behind it. A name of 32 characters has no terminator, so readers
      // must stop at the array's size.
      for (size_t i = 0; i < 32 && 18 + i < rd.n; ++i) e.faceName[i] = char(rd.u8(18 + i));
      // With the default character set, a face named symbol in any letter case is switched to the
      // symbol set. Seven characters are compared, including the terminator, so a longer name that
      // begins the same way does not match.
      if (e.charSet == 1) {
        static const char kSymbol[] = "symbol";
        bool same = true;
        for (int i = 0; i < 7 && same; ++i) {
          char c = e.faceName[i];
          if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
          same = c == kSymbol[i];
        }
        if (same) e.charSet = 2;
      }
      addObject(e);
      return;
    }
    case META_CREATEPALETTE:
    case META_DIBCREATEPATTERNBRUSH:
      // Palettes and pattern brushes are stored as a brush of style 1 without a pattern. The entry
      // keeps the numbers of later objects right.
      addObject(wmfBrush(1, 0, 0, 0));
      return;
    case META_CREATEREGION: {
      WmfObjectEntry e;
      e.kind = 3;
      // The scan lines are not decoded here; fillRegion reads them from the record when the region
      // is used.
      e.region = &r;
      addObject(e);
      return;
    }
    case META_DELETEOBJECT:
      // The slot is marked free but stays in the vector, because erasing it would renumber the
      // objects after it.
      if (rd.n >= 2 && rd.u16(0) < m_objects.size()) m_objects[rd.u16(0)].kind = 4;
      return;
    case META_SELECTOBJECT: {
      WmfObjectEntry e;
      // A selection that is negative, out of range or too short leaves the current objects in
      // place. Free slots and regions match no branch below and also change nothing.
      if (rd.n < 2 || rd.i16(0) < 0 || !getObject(rd.u16(0), e)) return;
      if (e.kind == 0) m_state.selectedPen = e;
      else if (e.kind == 1) m_state.selectedBrush = e;
      else if (e.kind == 2) m_state.selectedFont = e;
      return;
    }
    default:
      return;
  }
}

void WmfPlayContext::mapping(uint16_t fn, const EmfReader& rd) {
  WmfDcState& s = m_state;
  // Modes 0 and 1 move the window and the viewport together, while 7 and 8 change the window
  // alone. In the remaining modes the window records handled here have mostly no effect, so the
  // order of SetMapMode and these records matters.
  const bool m01 = s.mapMode == 0 || s.mapMode == 1, m78 = s.mapMode == 7 || s.mapMode == 8;
  if (fn == META_SCALEWINDOWEXT || fn == META_SCALEVIEWPORTEXT) {
    if (rd.n < 8) return;
    const int yd = rd.i16(0), yn = rd.i16(2), xd = rd.i16(4), xn = rd.i16(6);
    // A zero denominator makes the record ineffective.
    if (xd == 0 || yd == 0) return;
    P2& e = fn == META_SCALEWINDOWEXT ? s.windowExt : s.viewportExt;
    // Multiplies before dividing, in integers: an extent of 1000 scaled by 3/2 gives 1500.
    // sixteenBits keeps both factors within 16 bits, so the product fits in an int.
    const P2 n{float(int16_t(sixteenBits(e.x) * xn / xd)), float(int16_t(sixteenBits(e.y) * yn / yd))};
    if (fn == META_SCALEVIEWPORTEXT) s.viewportExt = n;
    else if (m01) s.windowExt = s.viewportExt = n;
    else if (m78) s.windowExt = n;
    return;
  }
  if (rd.n < 4) return;
  // As in most of these records, y is stored before x.
  const float y = rd.i16(0), x = rd.i16(2);
  switch (fn) {
    case META_SETWINDOWORG:
      // Under at least two counted clips a negative origin is refused, and the old one stays. The
      // flag makes textRecord leave out the text that was meant for the refused origin.
      if (m_clipRectCount >= 2 && (x < 0 || y < 0)) {
        m_originIgnored = true;
        return;
      }
      m_originIgnored = false;
      if (m01) s.windowOrg = s.viewportOrg = {x, y};
      else if (m78) s.windowOrg = {x, y};
      return;
    case META_SETWINDOWEXT: {
      if (m01) s.windowExt = s.viewportExt = {x, y};
      else if (m78) s.windowExt = {x, y};
      // Compares the new width with the header box. For a box of 1000 units, an extent of 1001
      // keeps the mode, while 500 switches to mode 1; later window records then move the viewport
      // too, and negative coordinates are folded. The negated test also catches NaN.
      const double diff = std::fabs(std::fabs(double(s.windowExt.x)) - std::fabs(double(m_bounds[2]) - m_bounds[0]));
      if (!(diff >= 0 && diff <= 2)) s.mapMode = 1;
      return;
    }
    case META_OFFSETWINDOWORG:
      if (m01) {
        s.windowOrg.x += x, s.windowOrg.y += y;
        s.viewportOrg = s.windowOrg;
      } else if (m78) {
        s.windowOrg.x += x, s.windowOrg.y += y;
      }
      return;
    case META_SETVIEWPORTORG: s.viewportOrg = {x, y}; return;
    case META_OFFSETVIEWPORTORG: s.windowOrg.x += x, s.windowOrg.y += y; return;
    case META_OFFSETCLIPRGN:
      s.clipRect[0] += x, s.clipRect[2] += x, s.clipRect[1] += y, s.clipRect[3] += y;
      return;
    default: return;
  }
}

// Builds an open arc from the start to the end and hands back those points and the centre in
// logical units, so the caller can close the shape. False means that nothing was added to the
// path.
bool WmfPlayContext::arcPath(const EmfReader& rd, bool needEnds, P2& start, P2& end, P2& centre) {
  const double ey = rd.i16(0), ex = rd.i16(2), sy = rd.i16(4), sx = rd.i16(6);
  const double bottom = rd.i16(8), right = rd.i16(10), top = rd.i16(12), left = rd.i16(14);
  const double Cx = left + std::fabs(right - left) / 2, Cy = top + std::fabs(bottom - top) / 2;
  const double a = std::fabs(right - left) / 2, b = std::fabs(bottom - top) / 2;
  auto project = [&](double px, double py, P2& out) {
    double x, y;
    // The two given points only set directions; the ends of the arc are where those rays meet the
    // ellipse. A direction without a meeting point yields (0, 0).
    if (!QelRender_EMF::radialOnEllipse(Cx, Cy, a, b, px, py, x, y)) {
      out = {0, 0};
      return false;
    }
    out = {float(x), float(y)};
    return true;
  };
  const bool hs = project(sx, sy, start), he = project(ex, ey, end);
  // An arc needs both ends. Chord and pie carry on with the (0, 0) that project stored.
  if (needEnds && !(hs && he)) return false;
  const float X0 = cx(start.x), Y0 = cy(start.y), X1 = cx(end.x), Y1 = cy(end.y);
  const float RX = lw(a), RY = lh(b), CX = cx(Cx), CY = cy(Cy);
  centre = {float(Cx), float(Cy)};
  auto angle = [&](float px, float py) {
    // Rounding can push the ratio just past 1 or -1, where acos gives NaN, so it is clamped.
    double c = RX > 0 ? (double(px) - CX) / RX : 1.0;
    double t = std::acos(std::max(-1.0, std::min(1.0, c)));
    // acos covers half a turn. Points level with or below the centre take the other half, so the
    // top is at a quarter turn and the left at half a turn.
    if (!(CY > py)) t = 2 * 3.141592653589793 - t;
    return t;
  };
  double a0 = angle(X0, Y0);
  const double a1 = angle(X1, Y1);
  // Makes a0 - a1 positive. From the top (0.5 pi) to the left (pi), a0 becomes 2.5 pi and the
  // difference 1.5 pi, so 0.5 pi is left and the small arc is drawn.
  if (a0 < a1) a0 += 2 * 3.141592653589793;
  // Tested before the first moveTo, so that a failure leaves no half-built path.
  if (!ok2(X0, Y0) || !ok2(X1, Y1) || !ok2(RX, RY)) return false;
  m_device->moveTo(X0, Y0);
  // An ellipse without width or height has no arc, and the shape code loses its precision on
  // radii past 10^7 points or a chord below a millionth of them: the chord is drawn.
  const double chord = std::hypot(double(X1) - X0, double(Y1) - Y0), radius = std::max(RX, RY);
  if (!(RX > 0 && RY > 0) || radius > 1e7 || (chord > 0 && chord < radius * 1e-6)) {
    m_device->lineTo(X1, Y1);
    return true;
  }
  // a0 - a1 is the clockwise extent from the start to the end; the arc runs counter-clockwise,
  // over the rest of the turn, so it is the large one when that rest passes half a turn.
  m_device->arcTo(QXTransMatrix(1, 0, 0, 1, X0, Y0), RX, RY, X1 - X0, Y1 - Y0,
                  2 * 3.141592653589793 - std::fabs(a1 - a0) > 3.141592653589793, false);
  return true;
}

void WmfPlayContext::fillRegion(const EmfReader& rd) {
  if (rd.n < 4) return;
  const int16_t ri = rd.i16(0), bi = rd.i16(2);
  WmfObjectEntry region, brush;
  if (ri < 0 || bi < 0 || !getObject(uint16_t(ri), region) || region.kind != 3 || !region.region ||
      !getObject(uint16_t(bi), brush) || brush.kind != 1)
    return;
  // The brush named by the record is applied directly to the device, and the selected brush in the
  // state stays as it was.
  applyBrush(brush);
  const EmfReader g(*region.region);
  // The number of scans and the largest count per scan are read from the stored region record. The
  // scans themselves start at byte 22.
  const uint16_t scans = g.u16(10), maxScan = g.u16(12);
  size_t at = 22;
  // Each scan holds a count, a top, a bottom, its left and right pairs and then the count again.
  // The loop stops at the first scan that does not fit in the record.
  for (uint16_t i = 0; i < scans && g.has(at, 6); ++i) {
    const uint16_t n = g.u16(at);
    if (n > maxScan) return;
    const float top = cy(g.i16(at + 2)), bottom = cy(g.i16(at + 4));
    at += 6;
    // The count is in values, not pairs, so 4 means two spans. Each span is filled as its own
    // rectangle, and one with bad coordinates is passed over while at still moves on.
    for (uint16_t k = 0; k + 2 <= n && g.has(at, 4); k += 2, at += 4) {
      const float l = cx(g.i16(at)), r = cx(g.i16(at + 2));
      if (!ok2(l, r) || !ok2(top, bottom)) continue;
      m_device->rectangle(l, top, r, bottom);
      m_device->fillPath();
    }
    // The repeated count must match the leading one; a difference means the position is lost, so
    // the rest is not read.
    if (!g.has(at, 2) || g.u16(at) != n) return;
    at += 2;
  }
}

void WmfPlayContext::drawing(uint16_t fn, const EmfReader& rd) {
  WmfDcState& s = m_state;
  auto points = [&](size_t off, size_t count, std::vector<P2>& p) {
    // The offset is tested first, because rd.n - off would wrap around for an offset past the end.
    // Points in these lists store x before y, unlike the single positions.
    if (off > rd.n || count * 4 > rd.n - off) return false;
    p.resize(count);
    for (size_t i = 0; i < count; ++i) p[i] = {float(rd.i16(off + 4 * i)), float(rd.i16(off + 4 * i + 2))};
    return true;
  };
  std::vector<P2> p;
  switch (fn) {
    case META_MOVETO:
      if (rd.n < 4) return;
      // Nothing is drawn yet; the position is the start of the next line record.
      s.currentPosition = s.moveToPosition = {float(rd.i16(2)), float(rd.i16(0))};
      return;
    case META_LINETO: {
      if (rd.n < 4) return;
      const P2 to{float(rd.i16(2)), float(rd.i16(0))};
      // The pen is set inside a device save, so it does not outlast the line.
      m_device->saveDevice(false);
      applyPen(s.selectedPen);
      moveTo(s.currentPosition.x, s.currentPosition.y);
      lineTo(to.x, to.y);
      m_device->strokePath(false);
      m_device->restoreDevice(false);
      s.currentPosition = to;
      s.moveToPosition = {0, 0};
      return;
    }
    case META_POLYLINE:
    case META_POLYGON: {
      if (rd.n < 2 || !points(2, rd.u16(0), p) || p.empty()) return;
      if (fn == META_POLYLINE) {
        // With a null pen or the unchanged mode a polyline has nothing to show. This test is
        // needed because applyPen would still set a visible line.
        if (s.selectedPen.style == 5 || s.rop2 == 11) return;
        applyPen(s.selectedPen);
      } else {
        setFillRule();
        applyBrush(s.selectedBrush);
        applyPen(s.selectedPen);
      }
      moveTo(p[0].x, p[0].y);
      for (size_t i = 1; i < p.size(); ++i) lineTo(p[i].x, p[i].y);
      if (fn == META_POLYLINE) m_device->strokePath(false);
      else paintFilled();
      return;
    }
    case META_POLYPOLYGON: {
      if (rd.n < 2) return;
      const size_t n = rd.u16(0);
      // The table of counts must be complete before it is read; the points of all polygons follow
      // it.
      if (2 + 2 * n > rd.n) return;
      setFillRule();
      applyBrush(s.selectedBrush);
      applyPen(s.selectedPen);
      size_t at = 2 + 2 * n;
      for (size_t k = 0; k < n; ++k) {
        const size_t c = rd.u16(2 + 2 * k);
        // A polygon cut short ends the list, and the complete ones before it are still painted.
        if (!points(at, c, p)) break;
        at += 4 * c;
        if (p.empty()) continue;
        moveTo(p[0].x, p[0].y);
        for (size_t i = 1; i < p.size(); ++i) lineTo(p[i].x, p[i].y);
      }
      // All polygons form one path and are painted together, so the fill rule can cut inner ones
      // out as holes.
      paintFilled();
      return;
    }
    case META_RECTANGLE:
    case META_ELLIPSE:
    case META_ROUNDRECT: {
      // A rounded rectangle begins with its two corner sizes, which moves the box 4 bytes further
      // on.
      const size_t base = fn == META_ROUNDRECT ? 4 : 0;
      if (rd.n < base + 8) return;
      const float b = cy(rd.i16(base)), r = cx(rd.i16(base + 2)), t = cy(rd.i16(base + 4)), l = cx(rd.i16(base + 6));
      applyBrush(s.selectedBrush);
      applyPen(s.selectedPen);
      if (!ok2(l, t) || !ok2(r, b)) return;
      if (fn == META_RECTANGLE) {
        m_device->rectangle(l, t, r, b);
      } else if (fn == META_ELLIPSE) {
        m_device->ellipse(l, t, r, b);
      } else {
        const float rw = lw(rd.i16(2)), rh = lh(rd.i16(0));
        if (!ok2(rw, rh)) return;
        m_device->roundrect(l, t, r, b, rw, rh);
      }
      paintFilled();
      return;
    }
    case META_PATBLT: {
      if (rd.n < 12) return;
      const double h = rd.i16(4), w = rd.i16(6), y = rd.i16(8), x = rd.i16(10);
      applyBrush(s.selectedBrush);
      const float x1 = cx(x), y1 = cy(y), x2 = cx(x + w), y2 = cy(y + h);
      if (!ok2(x1, y1) || !ok2(x2, y2)) return;
      m_device->rectangle(x1, y1, x2, y2);
      m_device->fillPath();
      return;
    }
    case META_ARC: {
      if (rd.n < 16) return;
      P2 a, b, c;
      applyPen(s.selectedPen);
      if (arcPath(rd, true, a, b, c)) m_device->strokePath(false);
      else m_device->clearPath();
      return;
    }
    case META_CHORD:
    case META_PIE: {
      if (rd.n < 16) return;
      P2 a, b, c;
      m_device->saveDevice(false);
      applyBrush(s.selectedBrush);
      applyPen(s.selectedPen);
      // Continues from the arc's end: a chord goes straight back to the start, while a pie passes
      // through the centre first.
      if (arcPath(rd, false, a, b, c)) {
        lineTo(b.x, b.y);
        if (fn == META_PIE) lineTo(c.x, c.y);
        lineTo(a.x, a.y);
        paintFilled();
      } else {
        m_device->clearPath();
      }
      m_device->restoreDevice(false);
      return;
    }
    case META_FILLREGION: fillRegion(rd); return;
    default: return;
  }
}

void WmfPlayContext::bitBlock(const MetaRecord& r, const EmfReader& rd) {
  constexpr uint32_t kBlackness = 0x42, kPatCopy = 0xF00021, kWhiteness = 0xFF0062, kPatPaint = 0xFB0A09,
                     kPatInvert = 0x5A0049, kSrcAnd = 0x8800C6, kSrcPaint = 0xEE0086, kSrcCopy = 0xCC0020;
  if (rd.n < 4) return;
  const uint16_t fn = uint16_t(r.type);
  // SETDIBTODEV has no raster operation in its first four bytes, so it is treated as a plain copy.
  uint32_t rop = fn == META_SETDIBTODEV ? kSrcCopy : rd.u32(0);
  // dest is the offset of the height, width, y and x; dibAt is the offset of the bitmap and stays
  // at SIZE_MAX when there is none to draw.
  size_t dest = 4, dibAt = SIZE_MAX;
  bool sizeTimes075 = false;
  switch (fn) {
    case META_STRETCHDIB: dest = 14, dibAt = 22; break;
    case META_DIBSTRETCHBLT: dest = 12, dibAt = 20; break;
    case META_DIBBITBLT:
      // For these operations the record is taken to have no bitmap, and an extra word comes before
      // the destination. With a bitmap the destination starts two bytes earlier.
      if (rop == kBlackness || rop == kPatCopy || rop == kWhiteness) dest = 10;
      else dest = 8, dibAt = 16;
      break;
    case META_SETDIBTODEV: dest = 10, dibAt = 18, sizeTimes075 = true; break;
    default: dest = 4; break;  // device-dependent bitmaps are not converted
  }
  if (!rd.has(dest, 8)) return;
  int16_t H = rd.i16(dest), W = rd.i16(dest + 2);
  const int16_t Y = rd.i16(dest + 4), X = rd.i16(dest + 6);
  if (sizeTimes075) H = int16_t(H * 0.75), W = int16_t(W * 0.75);
  const float x = cx(X), y = cy(Y), w = lw(W);
  float h = lh(H);
  // lh drops the sign, so a negative height is put back here when the window's y origin lies below
  // its extent. The bottom then lies above y, which later triggers the flip.
  if (m_state.windowOrg.y < m_state.windowExt.y && H < 0) h = -h;
  const float right = x + w, bottom = y + h;
  if (!ok2(x, y) || !ok2(right, bottom)) return;
  // The result of these operations depends on pixels already on the page, so the record is dropped
  // before anything is set on the device.
  if (rop == kPatPaint || rop == kPatInvert) return;
  if (rop == kWhiteness || rop == kBlackness || rop == kPatCopy) {
    const uint8_t v = rop == kBlackness ? 0 : 255;
    // Black and white are painted with a temporary solid brush; the pattern copy uses the selected
    // one.
    applyBrush(rop == kPatCopy ? m_state.selectedBrush : wmfBrush(0, v, v, v));
    m_device->rectangle(x, y, right, bottom);
    m_device->fillPath();
    return;
  }
  if (W == 0 || H == 0 || dibAt == SIZE_MAX || dibAt >= rd.n) return;
  // The record's address is the key, which works because the records do not move while the context
  // exists.
  auto it = m_images.find(&r);
  if (it == m_images.end()) {
    QelRender::QLGraphicLoader* loader =
        m_formatter && m_formatter->getSettings() ? m_formatter->getSettings()->getGraphicLoader() : nullptr;
    QXCommonNS::QXPtr<QelRender::QLGraphicImage> image;
    QXCommonNS::QXMemStream stream(nullptr, 8192);
    const uint8_t* dib = rd.p + dibAt;
    const size_t available = rd.n - dibAt;
    // ANDing with white and ORing with black leave the page unchanged, so those colours are made
    // transparent in a PNG. Other operations copy all the pixels, through a BMP.
    const bool written =
        rop == kSrcAnd || rop == kSrcPaint
            ? QelRender_Meta::writeDibPng(stream, dib, available, 0,
                                          rop == kSrcAnd ? QXColor(255, 255, 255) : QXColor(0, 0, 0),
                                          QelRender_Meta::DibKind::kWmf)
            : QelRender_Meta::writeDibBmp(stream, dib, available, 0, QelRender_Meta::DibKind::kWmf);
    if (written && loader) {
      // The converter leaves the stream at its end, so the loader would find nothing without going
      // back.
      stream.seekg(0);
      try {
        image = loader->loadLocalFile(stream, nullptr);
      } catch (const QXCommonNS::QXError&) {
      }
    }
    // A null image is stored after a failure too, so the same record is not converted again.
    it = m_images.emplace(&r, image).first;
  }
  if (!it->second) return;
  const bool flip = bottom < y;
  float top = y, height = bottom - y;
  if (flip) {
    m_device->saveDevice(false);
    // Mirrors the axis about y so that the image can be drawn with a positive height: for y = 10
    // and bottom = 4, a height of 6 from 0 covers 10 up to 4.
    m_device->transform(1, 0, 0, -1, 0.0f, y);
    top = 0, height = y - bottom;
  }
  m_device->drawGraphic(it->second.get(), QelRender::QXPointT(x, top), right - x, height, nullptr, false, false,
                        QelRender::UnicodeString(), 0.0f, 0, QelRender::QXName(), QelCommon::QLLang());
  if (flip) m_device->restoreDevice(false);
}

// Draws the text of both text records: reads bytes, position and advances, decodes them, selects a
// font, works out the start, and then draws lines and characters. Scaling and rotation share a
// single device save, which is undone at the end.
void WmfPlayContext::textRecord(uint16_t fn, const EmfReader& rd) {
  WmfDcState& s = m_state;
  size_t textAt = 2, n = 0;
  P2 pos = s.currentPosition;
  std::vector<int32_t> byteAdvances;
  if (fn == META_TEXTOUT) {
    if (rd.n < 2) return;
    n = rd.u16(0);
    if (!rd.has(2, n)) return;
    // The string is padded to an even length: 5 bytes starting at 2 put the position at 8. If the
    // position is missing, the current one is used.
    const size_t after = 2 + n + (n & 1);
    if (after <= rd.n && rd.n - after >= 4) pos = {float(rd.i16(after + 2)), float(rd.i16(after))};
  } else {
    if (rd.n < 8) return;
    pos = {float(rd.i16(2)), float(rd.i16(0))};
    n = rd.u16(4);
    // Any option bit is taken to mean that a rectangle of 8 bytes stands before the text.
    textAt = rd.u16(6) != 0 ? 16 : 8;
    if (!rd.has(textAt, n)) return;
    const size_t after = textAt + n + (n & 1);
    // Advances are accepted when there is one for every byte. Otherwise the list stays empty and
    // the font's own widths apply.
    if (after <= rd.n && rd.n - after >= 2 * n)
      for (size_t i = 0; i < n; ++i) byteAdvances.push_back(rd.i16(after + 2 * i));
  }
  if (n == 0) return;
  const WmfObjectEntry& f = s.selectedFont;
  const QelRender_Meta::CharsetCode code = QelRender_Meta::wmfCharset(f.charSet);
  std::vector<int32_t> advances;
  const UnicodeString text = QelRender_Meta::decodeText(code.converter, rd.p + textAt, n, byteAdvances, advances);
  if (text.isEmpty()) return;
  // The face name is in the system code page.
  size_t faceLength = 0;
  while (faceLength < sizeof f.faceName && f.faceName[faceLength]) ++faceLength;
  std::vector<int32_t> none;
  UnicodeString face = QelRender_Meta::decodeText("cp932", reinterpret_cast<const uint8_t*>(f.faceName), faceLength,
                                                  {}, none);
  // A leading @ marks a face for vertical writing. It is not part of the name that the font
  // manager knows.
  const bool vertical = face.startsWith(u"@");
  if (vertical) face.remove(0, 1);
  // The drawing loop indexes advances by character, so both lists must have the same length.
  if (!advances.empty()) advances.resize(QelRender_Meta::splitCharacters(text).size(), 0);
  QXCommonNS::QXPtr<QelRender::QLFont> font = QelRender_Meta::selectMetaFont(
      m_formatter, face, vertical, QXCommonNS::QXScript(code.script), f.charSet, f.weight, f.italic != 0,
      text.char32At(0));
  // Glyphs are filled with the device's brush, so the text colour has to be set as a solid brush
  // first.
  applyBrush(wmfBrush(0, s.textColor[0], s.textColor[1], s.textColor[2]));
  const float size = lh(f.height);
  float x, y;
  if (s.updateCurrentPosition) {
    x = cx(s.moveToPosition.x), y = cy(s.moveToPosition.y);
    const double step = std::trunc(double(lh(f.width)) * double(n));
    if (std::isfinite(step)) s.moveToPosition.x = float(s.moveToPosition.x + step);
  } else {
    x = cx(pos.x), y = cy(pos.y);
  }
  if (!font || !ok2(x, y) || !std::isfinite(size)) return;
  float width = 0;
  if (advances.empty()) {
    width = font->getTextWidth1(QXLength(size), text, 0, text.length()).getPoints();
  } else {
    // A line runs down the page for vertical text, so its advances are scaled by height there and
    // by width otherwise.
    for (int32_t a : advances) {
      const float v = vertical ? lh(a) : lw(a);
      if (std::isfinite(v)) width += v;
    }
  }
  if (!std::isfinite(width)) width = 0;
  QelRender_Meta::alignText(*font, size, width,
                            {s.textAlign, vertical, s.windowExt.x, s.windowExt.y, s.mapMode, f.height}, x, y);
  // Comes after the saved position has been moved on, so leaving the text out does not shift the
  // text that follows.
  if (m_originIgnored) return;
  bool saved = false;
  float widthScale = 1;
  if (f.width != 0 && f.height != 0) {
    // Compares the requested character width with the font's own at this height: width 15 and
    // height -20, with an average of half an em, give 15 / 10 = 1.5.
    const double scale = std::fabs(double(f.width)) /
                         (std::fabs(double(f.height)) * font->getAverageWidth() / font->getUnitsPerEm());
    if (std::isfinite(scale) && scale > 0 && scale != 1) {
      widthScale = float(scale);
      m_device->saveDevice(false);
      saved = true;
      if (vertical) m_device->transform(1, 0, 0, widthScale, QXLength(x), QXLength(y));
      else m_device->transform(widthScale, 0, 0, 1, QXLength(x), QXLength(y));
      // The transform has moved the origin to the start of the text, so keeping x and y would add
      // the offset twice.
      x = y = 0;
    }
  }
  // Vertical writing already runs down the page, so an escapement of 2700 means no further
  // rotation.
  const int32_t escapement = f.escapement - (vertical ? 2700 : 0);
  if (escapement != 0) {
    // The scaling above may have saved the device already; a second save would be left without a
    // restore.
    if (!saved) m_device->saveDevice(false);
    saved = true;
    QelRender_Meta::rotateForEscapement(m_device, escapement, x, y);
    x = y = 0;
  }
  const QXColor colour(s.textColor[0], s.textColor[1], s.textColor[2]);
  // Advances are drawn divided by the width scale, so their lines are too.
  const float lineLength = advances.empty() ? width : width / widthScale;
  QelRender_Meta::drawTextLines(m_device, *font, size, x, y, lineLength, vertical, f.strikeOut != 0,
                                f.underline != 0, false, colour);
  const QXCommonNS::QXWritingMode mode(vertical ? QXCommonNS::QXWritingMode::TB_RL : QXCommonNS::QXWritingMode::LR_TB);
  if (advances.empty()) {
    m_device->showText(font.get(), QXLength(size), QXLength(x), QXLength(y), text, mode, 1);
  } else {
    const std::vector<UnicodeString> chars = QelRender_Meta::splitCharacters(text);
    float& along = vertical ? y : x;
    for (size_t i = 0; i < chars.size(); ++i) {
      m_device->showText(font.get(), QXLength(size), QXLength(x), QXLength(y), chars[i], mode, 1);
      // The device transform multiplies by the width scale, so the step is divided by it first and
      // comes out as the record's own advance.
      const float step = (vertical ? lh(advances[i]) : lw(advances[i])) / widthScale;
      if (std::isfinite(step)) along += step;
    }
  }
  if (saved) m_device->restoreDevice(false);
}

void WmfPlayContext::play(const MetaRecord& r) {
  EmfReader rd(r);
  const uint16_t fn = uint16_t(r.type);
  if (fn == 1) {
    header(rd);
    return;
  }
  // Without a header there is no window extent to divide by and no base state, so nothing is
  // played.
  if (m_depth < 0) return;
  WmfDcState& s = m_state;
  switch (fn) {
    case META_SAVEDC: saveState(); return;
    case META_RESTOREDC:
      if (rd.n < 2) return;
      popState();
      // A restore is taken to end one counted clip: going from 3 to 2 keeps text hidden, and going
      // from 2 to 1 allows it again.
      if (m_clipRectCount != 0 && --m_clipRectCount <= 1) m_originIgnored = false;
      return;
    case META_SETMAPMODE:
      if (rd.n >= 2) s.mapMode = rd.u16(0);
      return;
    case META_SETROP2:
      // The mode may be stored in 4 or 2 bytes, depending on the length of the record.
      if (rd.n >= 4) s.rop2 = rd.u32(0);
      else if (rd.n >= 2) s.rop2 = rd.u16(0);
      return;
    case META_SETPOLYFILLMODE:
      if (rd.n >= 2) s.polyFillMode = rd.u16(0);
      return;
    case META_SETTEXTALIGN:
      // Bit 1 asks for text to start at the position kept from earlier records and not at the one
      // given in its own record.
      if (rd.n >= 2) s.textAlign = rd.u16(0), s.updateCurrentPosition = (s.textAlign & 1) != 0;
      return;
    case META_SETBKCOLOR:
      if (rd.n >= 4) s.backgroundBrush = wmfBrush(0, rd.u8(0), rd.u8(1), rd.u8(2));
      return;
    case META_SETTEXTCOLOR:
      if (rd.n >= 4) std::memcpy(s.textColor, rd.p, 4);
      return;
    case META_INTERSECTCLIPRECT: {
      if (rd.n < 8) return;
      const int b = rd.i16(0), rt = rd.i16(2), t = rd.i16(4), l = rd.i16(6);
      // A window past 16 bits never matches the rectangle.
      auto same = [](int v, float f) { return f > -32769.0f && f < 32768.0f && v == int(f); };
      // A rectangle equal to the window is not counted, but it is still set as the clip below.
      if (!(same(l, s.windowOrg.x) && same(t, s.windowOrg.y) && same(rt, s.windowExt.x) && same(b, s.windowExt.y)))
        ++m_clipRectCount;
      const float L = cx(l), T = cy(t), R = cx(rt), B = cy(b);
      if (ok2(L, T) && ok2(R, B)) m_device->setClipRect(QXRectT(L, T, R, B), false);
      return;
    }
    case META_SETWINDOWORG:
    case META_SETWINDOWEXT:
    case META_OFFSETWINDOWORG:
    case META_SETVIEWPORTORG:
    case META_OFFSETVIEWPORTORG:
    case META_OFFSETCLIPRGN:
    case META_SCALEWINDOWEXT:
    case META_SCALEVIEWPORTEXT: mapping(fn, rd); return;
    case META_CREATEPENINDIRECT:
    case META_CREATEBRUSHINDIRECT:
    case META_CREATEFONTINDIRECT:
    case META_CREATEPALETTE:
    case META_DIBCREATEPATTERNBRUSH:
    case META_CREATEREGION:
    case META_DELETEOBJECT:
    case META_SELECTOBJECT: object(r, rd); return;
    case META_BITBLT:
    case META_DIBBITBLT:
    case META_STRETCHBLT:
    case META_DIBSTRETCHBLT:
    case META_SETDIBTODEV:
    case META_STRETCHDIB: bitBlock(r, rd); return;
    case META_TEXTOUT:
    case META_EXTTEXTOUT: textRecord(fn, rd); return;
    default: drawing(fn, rd); return;
  }
}

}  // namespace

WmfRenderer::WmfRenderer(QelRender::QLGraphicImage* graphic, QelRender::Formatter* formatter,
                         const QelRender::UnicodeString& family, QXLength size, int weight,
                         const QelRender::QXName& style)
    : GraphicRenderer(graphic, formatter, family, size, weight, style) {}

WmfRenderer::~WmfRenderer() = default;

// Reads the file into m_records. The first entry is built here with type 1 from both headers, and
// the others are the records as stored. A short or damaged file keeps what was read before the
// fault.
void WmfRenderer::loaddata() {
  QelRender::QLGraphicImage* g = getImage();
  if (!g) return;
  // The lock is held until the function ends, because the local stream is shared through the
  // image.
  QXCommonNS::QXMutex hold(g->getLocalStreamLock());
  std::istream* local = g->getLocalStream();
  std::unique_ptr<std::istream> in(local ? QXCommonNS::QXUri::getGzipStream(*local) : nullptr);
  if (!in) {
    g->releaseLocalStream();
    return;
  }
  try {
    m_records.clear();
    auto load = [&]() {
      uint8_t b[22];
      in->read(reinterpret_cast<char*>(b), 4);
      if (in->gcount() < 4) return;
      uint8_t placeable[10] = {};
      // The optional placeable header is 22 bytes, so 18 more follow the key. The ordinary header
      // then begins with four fresh bytes.
      if ((uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24) == META_PLACEABLE_KEY) {
        in->read(reinterpret_cast<char*>(b + 4), 18);
        if (in->gcount() < 18) return;
        std::memcpy(placeable, b + 6, 10);
        in->read(reinterpret_cast<char*>(b), 4);
        if (in->gcount() < 4) return;
      }
      const uint16_t words = uint16_t(b[2] | b[3] << 8);
      MetaRecord head;
      head.type = 1;
      // The 10 bytes are added even without a placeable header, so that header() finds its fields
      // at fixed places. An ordinary header of 9 words adds 14 more, 24 in all.
      head.data.assign(placeable, placeable + 10);
      if (words * 2 > 4) {
        std::vector<uint8_t> rest;
        if (!QelRender_EMF::readRecordData(*in, rest, uint64_t(words) * 2 - 4)) return;
        head.data.insert(head.data.end(), rest.begin(), rest.end());
      }
      head.size = uint32_t(head.data.size());
      m_records.push_back(std::move(head));
      uint64_t total = 0;
      while (true) {
        in->read(reinterpret_cast<char*>(b), 6);
        if (in->gcount() < 6) break;
        const uint32_t size = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        const uint16_t fn = uint16_t(b[4] | b[5] << 8);
        if (fn == META_EOF) break;
        // The size counts 16-bit words and includes the 6 bytes just read: 7 words leave 8 bytes
        // of data.
        const int64_t len = int64_t(size) * 2 - 6;
        if (len < 0) continue;
        total += uint64_t(len) + 6;
        // Tested before the data is read, so a record with an enormous size is not loaded. Records
        // read so far are kept.
        if (total > gdi::kMaxMetafileBytes) break;
        MetaRecord r;
        r.type = fn;
        if (!QelRender_EMF::readRecordData(*in, r.data, uint64_t(len))) break;
        r.size = uint32_t(len);
        m_records.push_back(std::move(r));
      }
    };
    load();
    // The unpacking stream reads from the local one, so it must be destroyed before the local
    // stream is released. The error path keeps the same order.
    in.reset();
  } catch (...) {
    in.reset();
    g->releaseLocalStream();
    throw;
  }
  g->releaseLocalStream();
}

bool WmfRenderer::getPictureSize(const QelRender::QXSizeT& size, float& width, float& height) const {
  if (m_records.empty() || m_records.front().type != 1) return false;
  // Before any drawing record the context touches no device.
  WmfPlayContext ctx(getFormatter(), nullptr, float(size.width), float(size.height));
  return ctx.pictureSize(m_records.front(), width, height);
}

// The device is saved before scaling and restored after the context has undone its own saves, so
// the caller gets it back at the level it had. The scale of 20 cancels the division in the
// coordinate conversions.
void WmfRenderer::render(QelRender::RenderDevice* target, const QelRender::QXSizeT& size, QelCommon::QLLang) {
  if (!target) return;
  // A size that is not finite becomes 0, so it cannot spread into the picture size when the header
  // box is empty.
  const float w = std::isfinite(float(size.width)) ? float(size.width) : 0.0f;
  const float h = std::isfinite(float(size.height)) ? float(size.height) : 0.0f;
  WmfPlayContext ctx(getFormatter(), target, w, h);
  target->saveDevice(false);
  target->scale(20);
  for (const MetaRecord& r : m_records) ctx.play(r);
  // Has to run before the restore below, which would otherwise undo a save left open by the
  // picture.
  ctx.finish();
  target->restoreDevice(false);
}

}  // namespace QelRender_WMF
