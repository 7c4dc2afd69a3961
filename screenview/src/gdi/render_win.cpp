// The device core: construction, page bracket, coordinates, world transform,
// save and restore, clip and visibility.
#include "screenview/render_win.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_region.h"
#include "gdi/gdi_text.h"
#include "corelib/qxvalue.h"
#include "win32/registry.h"
#include "screenview/gdiplus.h"
#include "device_mapping.h"
#include "form_canvas.h"
#include "page_pictures.h"
#include "pattern_record.h"

namespace QelGdiCtl {

namespace {
// Halves away from zero, as lround, without the library call for numbers a long holds.
long roundAway(double v) {
  // The test is written as a negated "less than" so that NaN, for which each comparison is false,
  // also goes to lround and never reaches the plain cast.
  if (!(std::fabs(v) < 0x1p62)) return static_cast<long>(std::lround(v));
  long t = static_cast<long>(v);
  const double rest = v - static_cast<double>(t);
  // The cast cuts toward zero, so rest has the sign of v: 2.5 leaves 0.5 and becomes 3, -2.5
  // leaves -0.5 and becomes -3, and 2.4 stays 2.
  if (rest >= 0.5) ++t;
  else if (rest <= -0.5) --t;
  return t;
}

int mulDiv(int a, int b, int c) {
  // A zero divisor gives -1, as the Win32 MulDiv does. The product below is formed in doubles, so
  // it cannot overflow an int: 800 * 2540 / 96 is 21166.67 and gives 21167.
  if (c == 0) return -1;
  return static_cast<int>(roundAway(static_cast<double>(a) * b / c));
}

// Row-vector product: a applies first.
XFORM product(const XFORM& a, const XFORM& b) {
  XFORM r;
  r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
  r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
  r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
  r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
  // The offset of a is itself carried through the matrix of b. Scaling by 2 and then moving by 10
  // takes 3 to 16; with the arguments swapped it would be (3 + 10) * 2 = 26.
  r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
  r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
  return r;
}

XFORM scaling(float s) { return XFORM{s, 0, 0, s, 0, 0}; }

}  // namespace

void PathRecorder::add(float x, float y, unsigned char kind) {
  // Kind 0 starts a figure. A second start straight after the first replaces its point, so the
  // record holds no figures without segments between others.
  if (kind == 0 && !m_kinds.empty() && m_kinds.back() == 0) {
    m_points.back() = QXPointF(x, y);
    return;
  }
  m_points.emplace_back(x, y);
  m_kinds.push_back(kind);
}

void PathRecorder::close() {
  // The 0x80 bit marks the last point as closing its figure. A lone start has no segment to close
  // and is left as it is; closing twice changes nothing, because the bit is already set.
  if (!m_kinds.empty() && m_kinds.back() != 0) m_kinds.back() |= 0x80;
}

RenderWIN::RenderWIN(Formatter* formatter, HDC hdc, float scale, QXColor borderColor)
    : RenderDevice(formatter), m_hdc(hdc), m_scaleX(scale), m_scaleY(scale) {
  setBorderColor(borderColor);
  // GetVersionExW reads this size to learn which structure it was given, so it has to be set
  // before the call.
  m_osVersion.dwOSVersionInfoSize = sizeof m_osVersion;
  GetVersionExW(&m_osVersion);
  m_dcType = static_cast<int>(GetObjectType(hdc));
  // A context compatible with nullptr takes the screen's format. Its depth is read once here and
  // used later by getBlendCaps, whatever hdc itself is.
  HDC screen = CreateCompatibleDC(nullptr);
  if (screen) {
    m_screenBitsPerPixel = GetDeviceCaps(screen, BITSPIXEL);
    DeleteDC(screen);
  }
  if (isDC() && WindowFromDC(hdc)) {
    // The system's time-out for a hung window, when the user's store sets one.
    m_lastMessageTime = static_cast<DWORD>(GetMessageTime());
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      DWORD type = 0, size = 0;
      // This first query passes no buffer and only asks for type and size. Both are checked before
      // anything is allocated, so a value of another type or of 4096 bytes and more is ignored.
      if (RegQueryValueExW(key, u"HungAppTimeout", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
          type == REG_SZ && size > 0 && size < 4096) {
        // The two extra zero bytes end the string even if the stored value has no terminator. The
        // second query is given only the original size, so it cannot write over them.
        std::vector<BYTE> text(size + 2, 0);
        if (RegQueryValueExW(key, u"HungAppTimeout", nullptr, &type, text.data(), &size) == ERROR_SUCCESS) {
          const UnicodeString value(reinterpret_cast<const UChar*>(text.data()));
          const QXValue parsed = QXCommonNS::QXParser::parse(value);
          // Text that is no whole number leaves m_hungAppTimeout at the value it had.
          if (parsed.isInteger()) m_hungAppTimeout = parsed.getIntegerValue();
        }
      }
      RegCloseKey(key);
    }
  }
}

void RenderWIN::renderingIdle() const {
  if (!isDC() || !WindowFromDC(m_hdc)) return;
  const DWORD now = GetTickCount();
  // With a time-out of 5000 the queue is looked at once more than 2500 ms have passed. The
  // subtraction is unsigned, so it stays right when the tick count wraps. PM_NOREMOVE leaves the
  // messages for the program's own loop; the peek alone shows the system that the thread still
  // answers.
  if (now - m_lastMessageTime > static_cast<DWORD>(m_hungAppTimeout) / 2) {
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD);
    m_lastMessageTime = GetTickCount();
  }
}

RenderWIN::~RenderWIN() {
  // An open recording is ended before the patterns are cleared, in the same order as in endPage.
  // m_hdc is not deleted in this body.
  if (!m_recordingPattern.isEmpty()) endPattern();
  clearPatterns();
  freeForm();
  deleteGdiPlus();
  delete m_gpBrush;
  delete m_gpPen;
  delete m_gpFont;
}

void RenderWIN::syncMirror() {
  if (!m_mirrorDC) return;
  XFORM w{1, 0, 0, 1, 0, 0};
  // Only the world transform and the window origin are carried over, not the extents or the
  // viewport origin. Each method here that changes one of these two on m_hdc has to call this
  // afterwards, or drawing on the mirror lands elsewhere.
  if (GetWorldTransform(m_hdc, &w)) SetWorldTransform(m_mirrorDC, &w);
  POINT org{0, 0};
  GetWindowOrgEx(m_hdc, &org);
  SetWindowOrgEx(m_mirrorDC, org.x, org.y, nullptr);
}

void RenderWIN::createGdiPlus() {
  deleteGdiPlus();
  if (!QLGpGraphics::isGdiplusAvailable() || !canUseGdiPlus()) return;
  m_gpOwnGraphics = new QLGpGraphics(m_hdc);
  m_gpGraphics = m_gpOwnGraphics->getNative();
  // A wrapper without a native object is dropped at once, so m_gpOwnGraphics and m_gpGraphics are
  // either both set or both null and callers may test either one.
  if (!m_gpGraphics) {
    deleteGdiPlus();
    return;
  }
  m_gpOwnGraphics->setPageUnit(2);
  m_gpOwnGraphics->setPageScale(1.0f);
  m_gpOwnGraphics->setTextRenderingHint(4);
  m_gpOwnGraphics->setSmoothingMode(2);
}

void RenderWIN::deleteGdiPlus() {
  delete m_gpOwnGraphics;
  m_gpOwnGraphics = nullptr;
  m_gpGraphics = nullptr;
}

bool RenderWIN::isDisplay() const { return isDC() && WindowFromDC(m_hdc) != nullptr; }

bool RenderWIN::isDisplayDevice() const {
  // A device with a parent answers for the topmost device of the chain, so its own context, for
  // example a recording, does not count.
  return m_parentDevice ? m_parentDevice->isDisplayDevice() : isDisplay();
}

bool RenderWIN::isPrinterDevice() const {
  return m_parentDevice ? m_parentDevice->isPrinterDevice() : isPrinting();
}

bool RenderWIN::setGraphicsMode() {
  // When this ends up false, rotate, the scale methods and transform do nothing, rotateWorld
  // refuses real turns, and offsetWorldOrg moves the window origin instead of the world transform.
  m_advancedMode = !isWmfDC() && SetGraphicsMode(m_hdc, GM_ADVANCED) != 0;
  return m_advancedMode;
}

void RenderWIN::startPage(const Area* page) {
  m_pagePictures.reset();
  m_strokeRefusalTold = false;
  // Paired with restoreDevice in endPage, which undoes the mapping and modes set from here on.
  saveDevice(false);
  const int width = m_boundingBox.right - m_boundingBox.left;
  const int height = m_boundingBox.bottom - m_boundingBox.top;
  setGraphicsMode();
  SetBkMode(m_hdc, TRANSPARENT);
  // Logical units are hundredths of a millimetre, 2540 to the inch, the same unit getLogLengthF
  // produces. A scale of zero or less falls back to 1 below.
  int factorX = 2540, factorY = 2540;
  if (m_scaleX > 0 && m_scaleX != 1) factorX = static_cast<int>(roundAway(2540.0 / m_scaleX));
  else m_scaleX = 1;
  if (m_scaleY > 0 && m_scaleY != 1) factorY = static_cast<int>(roundAway(2540.0 / m_scaleY));
  else m_scaleY = 1;
  const int dpiX = GetDeviceCaps(m_hdc, LOGPIXELSX), dpiY = GetDeviceCaps(m_hdc, LOGPIXELSY);
  SetViewportOrgEx(m_hdc, m_boundingBox.left, m_boundingBox.top, nullptr);
  // The map mode comes before the extents, because GDI ignores SetWindowExtEx and SetViewportExtEx
  // in the fixed modes.
  SetMapMode(m_hdc, MM_ANISOTROPIC);
  SIZE window, viewport;
  if (m_scaleX + m_scaleY > 2) {
    // The window follows the rounded viewport, so a page keeps its scale down to its last row
    // (a truncated viewport over a separately rounded window drifted by a third of a pixel).
    viewport = {static_cast<LONG>(std::lround(width * m_scaleX)), static_cast<LONG>(std::lround(height * m_scaleY))};
    window = {static_cast<LONG>(std::lround(viewport.cx * 2540.0 / (double(dpiX) * m_scaleX))),
              static_cast<LONG>(std::lround(viewport.cy * 2540.0 / (double(dpiY) * m_scaleY)))};
  } else {
    // Here the viewport stays the box itself and the scale sits in the window. A width of 800 at
    // 96 dpi gives 21167 units at scale 1, and 42333 at scale 0.5, where factorX is 5080.
    window = {mulDiv(width, factorX, dpiX), mulDiv(height, factorY, dpiY)};
    viewport = {width, height};
  }
  SetWindowExtEx(m_hdc, window.cx, window.cy, nullptr);
  SetViewportExtEx(m_hdc, viewport.cx, viewport.cy, nullptr);
  // Logical units per device pixel, kept to thousandths: 21167 units over 800 pixels give 26.459.
  if (viewport.cx != 0) m_pixelSize = mulDiv(1000, std::abs(window.cx), std::abs(viewport.cx)) / 1000.0f;
  // How far the whole-number extents are off the page's exact scale, on each axis.
  auto exact = [](LONG w, LONG v, int dpi, double scale) {
    // The ratio of the true scale to the one the whole-number extents give. For 21167 units over
    // 800 pixels at 96 dpi it is 21167 * 96 / (2540 * 800), about 1.0000157.
    const double k = w != 0 && v != 0 && dpi > 0 ? (double(dpi) * scale / 2540.0) / (double(v) / w) : 1;
    // A difference below 1e-9 is noise of the doubles, and one of a thousandth or more is not
    // treated as a rounding remainder; both count as exactly 1, which onExactScale tests for.
    return std::isfinite(k) && std::fabs(k - 1) > 1e-9 && std::fabs(k - 1) < 1e-3 ? k : 1.0;
  };
  m_exactScale[0] = exact(window.cx, viewport.cx, dpiX, m_scaleX);
  m_exactScale[1] = exact(window.cy, viewport.cy, dpiY, m_scaleY);
  // Kept so that onExactScale can tell whether the context still has this page's mapping.
  m_pageExtents[0] = window;
  m_pageExtents[1] = viewport;
  // Without a page the height is 0, which switches off the edge calculation in exactBaselineRow.
  m_pagePoints = page ? double(getPaperSize(page).height.getPoints()) : 0;
  m_pageDpi = static_cast<int>(std::lround(dpiY * double(m_scaleY)));
  createGdiPlus();
}

void RenderWIN::endPage(const Area*) {
  if (!m_recordingPattern.isEmpty()) endPattern();
  clearPatterns();
  m_pagePictures.reset();
  if (m_gpOwnGraphics) m_gpOwnGraphics->flush();
  // This graphics object was made after the save in startPage, so it has to go before
  // restoreDevice, which would otherwise restore a state it never saved. The flush comes first so
  // that pending drawing reaches the context.
  deleteGdiPlus();
  restoreDevice(false);
}

void RenderWIN::saveDevice(bool) {
  endPath();
  SaveDC(m_hdc);
  if (m_mirrorDC) SaveDC(m_mirrorDC);
  // Three values go on the stack for each level, and restoreDevice pops them in reverse. A new
  // value has to be added in both places, and to the size test there.
  m_stateStack.push_back(m_fillOpacity);
  m_stateStack.push_back(m_strokeOpacity);
  m_stateStack.push_back(m_logScale);
  if (m_gpOwnGraphics) m_gpOwnGraphics->save();
}

void RenderWIN::restoreDevice(bool) {
  // A restore without a matching save leaves the three members alone instead of popping an empty
  // stack.
  if (m_stateStack.size() >= 3) {
    m_logScale = m_stateStack.back();
    m_stateStack.pop_back();
    m_strokeOpacity = m_stateStack.back();
    m_stateStack.pop_back();
    m_fillOpacity = m_stateStack.back();
    m_stateStack.pop_back();
  }
  RestoreDC(m_hdc, -1);
  if (m_mirrorDC) RestoreDC(m_mirrorDC, -1);
  m_inPath = false;
  // The identity sends the restored m_logScale through modifyWorldTransform once more. With a
  // world scale of 10 and m_logScale 2, the step is 2, the total 20, and the excess 2 is taken out
  // again, so the same split results.
  transform(1, 0, 0, 1, QXLength(0.0f), QXLength(0.0f));
  if (m_gpOwnGraphics) m_gpOwnGraphics->restore();
  syncMirror();
}

int RenderWIN::getLogLength(QXLength length) const { return logUnits(getLogLengthF(length)); }

int RenderWIN::logUnits(float v) { return static_cast<int>(roundAway(v)); }

float RenderWIN::getLogLengthF(QXLength length) const {
  // 72 points are 2540 units. m_logScale carries the part of the scale that the world transform
  // did not take, so a length converted before a transform change may be wrong after it.
  return static_cast<float>(length.getPoints() * (25.4 / 72.0) * 100.0 * m_logScale);
}

POINT RenderWIN::getLP(QXLength x, QXLength y) const { return POINT{getLogLength(x), getLogLength(y)}; }

RECT RenderWIN::getLP(const QXRectT& r) const {
  return RECT{getLogLength(r.left), getLogLength(r.top), getLogLength(r.right), getLogLength(r.bottom)};
}

QXRectF RenderWIN::getLPF(const QXRectT& r) const {
  return QXRectF(getLogLengthF(r.left), getLogLengthF(r.top), getLogLengthF(r.right), getLogLengthF(r.bottom));
}

static double deviceDistance(HDC hdc, int x, int y) {
  // Measuring between two points cancels any offset, and hypot keeps the distance right when the
  // world is turned.
  POINT p[2] = {{0, 0}, {x, y}};
  LPtoDP(hdc, p, 2);
  return std::hypot(static_cast<double>(p[1].x - p[0].x), static_cast<double>(p[1].y - p[0].y));
}

double RenderWIN::getPixelSizeX() const {
  // A long stretch is measured because LPtoDP rounds to whole pixels: at 26.459 units per pixel,
  // 100000 units are 3779 pixels, and the quotient is still about 26.46.
  const double d = deviceDistance(m_hdc, 100000, 0);
  return d == 0 ? 1.0 : 100000.0 / d;
}

double RenderWIN::getPixelSizeY() const {
  const double d = deviceDistance(m_hdc, 0, 100000);
  return d == 0 ? 1.0 : 100000.0 / d;
}

int RenderWIN::adjustLengthByPixel(double length) const {
  const double px = getPixelSizeX();
  // With pixels of 26.46 units, a length of 200 lies above 4.5 pixels (119.07) and is only cut to
  // a whole number. Negative lengths do not pass this test and are fitted to pixels below,
  // whatever their size.
  if (length > 4.5 * px) return static_cast<int>(length);
  // A length of 40 is 1.51 pixels, so it becomes 2 pixels, 52.92 units, and with the added 0.1
  // rounds to 53.
  return static_cast<int>(roundAway(static_cast<double>(roundAway(length / px)) * px + 0.1));
}

void RenderWIN::modifyWorldTransform(const XFORM& m) {
  XFORM n = product(scaling(m_logScale), m);
  m_logScale = 1;
  XFORM w{1, 0, 0, 1, 0, 0};
  GetWorldTransform(m_hdc, &w);
  const XFORM t = product(n, w);
  const float k = std::max({std::fabs(t.eM11), std::fabs(t.eM12), std::fabs(t.eM21), std::fabs(t.eM22)});
  // Coefficients of the world transform are held to 10. For a scale of 40 on an identity world, e
  // is 4: the world gets 10 and m_logScale 4, so later lengths come out four times as large and
  // the product is unchanged.
  if (k > 10) {
    const float e = k / 10;
    n = product(scaling(1 / e), n);
    m_logScale = e;
  }
  // Multiplying from the left makes the new step act on coordinates first, inside the transforms
  // already set.
  ModifyWorldTransform(m_hdc, &n, MWT_LEFTMULTIPLY);
  syncMirror();
}

XFORM RenderWIN::gdiPlusTransform(int pageUnit, float pageScale) const {
  XFORM w{1, 0, 0, 1, 0, 0};
  GetWorldTransform(m_hdc, &w);
  POINT vo{0, 0};
  GetViewportOrgEx(m_hdc, &vo);
  const float dx = static_cast<float>(GetDeviceCaps(m_hdc, LOGPIXELSX));
  const float dy = static_cast<float>(GetDeviceCaps(m_hdc, LOGPIXELSY));
  XFORM page{1, 0, 0, 1, static_cast<float>(vo.x), static_cast<float>(vo.y)};
  if (pageUnit == 5) {
    // The factors turn 2540 logical units into 300 for this unit and into 25.4 for the next one.
    // The viewport origin, which is in pixels, goes through the device's dpi to the same unit.
    page = XFORM{m_scaleX * 300 / 2540, 0, 0, m_scaleY * 300 / 2540, vo.x * 300 / dx, vo.y * 300 / dy};
  } else if (pageUnit == 6) {
    page = XFORM{m_scaleX / 100, 0, 0, m_scaleY / 100, vo.x * 25.4f / dx, vo.y * 25.4f / dy};
  } else {
    SIZE we{1, 1}, ve{1, 1};
    GetWindowExtEx(m_hdc, &we);
    GetViewportExtEx(m_hdc, &ve);
    if (we.cx != 0) page.eM11 = static_cast<float>(ve.cx) / we.cx;
    if (we.cy != 0) page.eM22 = static_cast<float>(ve.cy) / we.cy;
  }
  // GDI+ multiplies by its page scale, so it is divided out here; a zero page scale counts as 1.
  const float a = pageScale != 0 ? 1 / pageScale : 1;
  return product(product(w, page), scaling(a));
}

void RenderWIN::rotate(const QXValue& angle) {
  if (!m_advancedMode) return;
  const int unit = angle.getUnitType();
  // A plain number or a length is ignored without a message; only values in degrees, radians or
  // grads turn the page.
  if (!angle.isNumeric() || (unit != QXCommonNS::QXUnitDeg && unit != QXCommonNS::QXUnitRad &&
                             unit != QXCommonNS::QXUnitGrad))
    return;
  const double theta = angle.getRealValue(QXCommonNS::QXUnitRad);
  if (theta == 0) return;
  const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
  // With y running down the page, a positive angle turns counter-clockwise: at 90 degrees the
  // point (1, 0) goes to (0, -1), which is upward.
  modifyWorldTransform(XFORM{c, -s, s, c, 0, 0});
}

void RenderWIN::scale(float s) {
  if (m_advancedMode && s != 1) modifyWorldTransform(XFORM{s, 0, 0, s, 0, 0});
}

void RenderWIN::scaleX(float s) {
  if (m_advancedMode && s != 1) modifyWorldTransform(XFORM{s, 0, 0, 1, 0, 0});
}

void RenderWIN::scaleY(float s) {
  if (m_advancedMode && s != 1) modifyWorldTransform(XFORM{1, 0, 0, s, 0, 0});
}

void RenderWIN::transform(float a, float b, float c, float d, QXLength e, QXLength f) {
  // Both offsets are converted as arguments, before modifyWorldTransform changes m_logScale, so
  // they are in units of the space being left.
  if (m_advancedMode) modifyWorldTransform(XFORM{a, b, c, d, getLogLengthF(e), getLogLengthF(f)});
}

void RenderWIN::offsetWorldOrg(QXLength dx, QXLength dy) { offsetWorldOrg(getLogLengthF(dx), getLogLengthF(dy)); }

void RenderWIN::offsetWorldOrg(float dx, float dy) {
  if (dx == 0 && dy == 0) return;
  if (!m_advancedMode) {
    POINT org{0, 0};
    GetWindowOrgEx(m_hdc, &org);
    // The window origin moves against the wanted shift: moving by 100 takes an origin of 0 to
    // -100, and logical 0 then lands where 100 was. Fractions of a unit are dropped.
    SetWindowOrgEx(m_hdc, org.x - static_cast<int>(dx), org.y - static_cast<int>(dy), nullptr);
    syncMirror();
    return;
  }
  // A pure shift cannot raise the coefficients above the limit, so it goes straight to GDI and
  // m_logScale stays as it is.
  const XFORM m{1, 0, 0, 1, dx, dy};
  ModifyWorldTransform(m_hdc, &m, MWT_LEFTMULTIPLY);
  syncMirror();
}

bool RenderWIN::rotateWorld(int degrees, const QXRectT& rect) { return rotateWorld(degrees, getLPF(rect)); }

bool RenderWIN::rotateWorld(int degrees, const QXRectF& r) {
  // Only whole quarter turns count, and the mask wraps them: 450 gives 1, -90 gives 3, and 80
  // gives 0.
  const int q = (degrees / 90) & 3;
  if (q == 0) {
    if (r.left != 0 || r.top != 0) offsetWorldOrg(r.left, r.top);
    return true;
  }
  if (!m_advancedMode) return false;
  XFORM m;
  // After one quarter turn x runs up the page and y to the right, starting from the rectangle's
  // lower left corner: (0, 0) goes to (left, bottom).
  if (q == 1) m = XFORM{0, -1, 1, 0, r.left, r.bottom};
  else if (q == 2) m = XFORM{-1, 0, 0, -1, r.right, r.bottom};
  else m = XFORM{0, 1, -1, 0, r.right, r.top};
  const bool ok = ModifyWorldTransform(m_hdc, &m, MWT_LEFTMULTIPLY) != 0;
  syncMirror();
  return ok;
}

POINT RenderWIN::getWorldOrg() const {
  POINT org{0, 0};
  if (!m_advancedMode) {
    GetWindowOrgEx(m_hdc, &org);
    return org;
  }
  XFORM w{1, 0, 0, 1, 0, 0};
  GetWorldTransform(m_hdc, &w);
  auto t = [](float v) { return static_cast<LONG>(v); };
  // Each of the four quarter turns has its own reading of the offsets. After rotateWorld by 90
  // degrees on an identity world, with left 100 and bottom 500, the answer is (500, -100), the
  // point that the matrix sends to (0, 0). Slanted or mirrored worlds give (0, 0).
  if (w.eM11 > 0 && w.eM12 == 0 && w.eM21 == 0 && w.eM22 > 0) return POINT{t(-w.eDx), t(-w.eDy)};
  if (w.eM11 == 0 && w.eM12 < 0 && w.eM21 > 0 && w.eM22 == 0) return POINT{t(w.eDy), t(-w.eDx)};
  if (w.eM11 < 0 && w.eM12 == 0 && w.eM21 == 0 && w.eM22 < 0) return POINT{t(w.eDx), t(w.eDy)};
  if (w.eM11 == 0 && w.eM12 > 0 && w.eM21 < 0 && w.eM22 == 0) return POINT{t(-w.eDy), t(w.eDx)};
  return org;
}

void RenderWIN::setClipRect(const QXRectT& rect, bool grow) {
  RECT r = getLP(rect);
  if (grow && !isEmfDC() && !isWmfDC()) {
    // Two steps of one device pixel, taken back to logical units, give the pixel's size along each
    // axis; hypot covers a turned world. The rectangle then grows by half a pixel on each side.
    POINT p[3] = {{0, 0}, {1, 0}, {0, 1}};
    DPtoLP(m_hdc, p, 3);
    const int lx = static_cast<int>(std::hypot(p[1].x - p[0].x, p[1].y - p[0].y));
    const int ly = static_cast<int>(std::hypot(p[2].x - p[0].x, p[2].y - p[0].y));
    r.left -= lx / 2;
    r.right += lx / 2;
    r.top -= ly / 2;
    r.bottom += ly / 2;
  }
  IntersectClipRect(m_hdc, r.left, r.top, r.right, r.bottom);
  if (m_mirrorDC) IntersectClipRect(m_mirrorDC, r.left, r.top, r.right, r.bottom);
}

bool logicalToDevice(HDC hdc, double m[6]) {
  XFORM w{1, 0, 0, 1, 0, 0};
  GetWorldTransform(hdc, &w);
  POINT wo{0, 0}, vo{0, 0};
  SIZE we{1, 1}, ve{1, 1};
  GetWindowOrgEx(hdc, &wo);
  GetViewportOrgEx(hdc, &vo);
  GetWindowExtEx(hdc, &we);
  GetViewportExtEx(hdc, &ve);
  if (we.cx == 0 || we.cy == 0) return false;
  const double sx = double(ve.cx) / we.cx, sy = double(ve.cy) / we.cy;
  // The order is world, window origin, extents, viewport origin. The result reads x' = m[0] * x +
  // m[2] * y + m[4] and y' = m[1] * x + m[3] * y + m[5]. When the function returns false, m must
  // not be used.
  m[0] = w.eM11 * sx, m[2] = w.eM21 * sx, m[4] = (w.eDx - wo.x) * sx + vo.x;
  m[1] = w.eM12 * sy, m[3] = w.eM22 * sy, m[5] = (w.eDy - wo.y) * sy + vo.y;
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(m[i])) return false;
  return true;
}

void RenderWIN::adjustPosition(QXPointT& point) const {
  POINT p{getLogLength(point.x), getLogLength(point.y)};
  LPtoDP(m_hdc, &p, 1);
  DPtoLP(m_hdc, &p, 1);
  // The way back has to divide by the same m_logScale that getLogLength multiplied by. The trip
  // through whole device pixels is what moves the point.
  const double mm = 100.0 * m_logScale;
  point.x = QXLength(static_cast<float>(p.x / mm * 72.0 / 25.4));
  point.y = QXLength(static_cast<float>(p.y / mm * 72.0 / 25.4));
}

bool RenderWIN::smoothedTextMapping(PixelMapping& to) const {
  // Smoothed text on memory and window contexts only: printers, recordings and the GDI road keep
  // exact positions.
  if (!m_gpGraphics || !m_gdiPlusText || isPrinting() || isPrinterDevice() || !canUseGdiPlus()) return false;
  if (!isMemDC() && !isDisplay()) return false;
  // Points to device pixels: points to logical units, then the context's own mapping.
  double m[6];
  if (!logicalToDevice(m_hdc, m)) return false;
  const double toLog = 25.4 / 72.0 * 100.0 * m_logScale;
  to.kx = toLog * m[0], to.lx = toLog * m[2], to.ox = m[4];
  to.ky = toLog * m[1], to.ly = toLog * m[3], to.oy = m[5];
  return true;
}

bool RenderWIN::onExactScale(double& x, double& y) const {
  if (m_exactScale[0] == 1 && m_exactScale[1] == 1) return false;
  SIZE we{0, 0}, ve{0, 0};
  GetWindowExtEx(m_hdc, &we);
  GetViewportExtEx(m_hdc, &ve);
  // With other extents set since startPage, the correction would belong to a different mapping, so
  // x and y are left untouched.
  if (we.cx != m_pageExtents[0].cx || we.cy != m_pageExtents[0].cy || ve.cx != m_pageExtents[1].cx ||
      ve.cy != m_pageExtents[1].cy)
    return false;
  POINT vo{0, 0};
  GetViewportOrgEx(m_hdc, &vo);
  // The correction grows with the distance from the viewport origin: at a ratio of 1.0000157 it is
  // about 0.016 pixel after 1000 pixels.
  x = vo.x + (x - vo.x) * m_exactScale[0];
  y = vo.y + (y - vo.y) * m_exactScale[1];
  return true;
}

bool RenderWIN::exactBaselineRow(double y, double& row) const {
  double x = 0;
  if (!onExactScale(x, y)) return false;
  // A baseline on a row's edge (to a thousandth of a pixel) is on that edge, or a hair above or
  // below it as other readers work it out in doubles: the page's scale and height, then each of
  // the content's matrices down the page in turn, each product and sum rounded (at 96 dpi on an
  // A4 page such a baseline comes out just above its edge, and its line a row higher; on a page
  // of 216 points exactly on it).
  row = std::floor(y + 1e-3);
  // Only a baseline within a thousandth of a pixel of an edge needs the longer calculation; for
  // the others the floor above already decides.
  if (std::fabs(y - std::round(y)) < 1e-3 && m_pagePoints > 0 && m_pageDpi > 0) {
    POINT vo{0, 0};
    GetViewportOrgEx(m_hdc, &vo);
    const double s = m_pageDpi / 72.0;
    // Without the matrices, the baseline's height up the page in points, as the file would
    // give it (to a ten-thousandth).
    const double up = std::round((m_pagePoints - (std::round(y) - vo.y) / s) * 1e4) / 1e4;
    // Each product and sum rounded on its own, never fused into one multiply-add.
    volatile double scale = -s, move = s * m_pagePoints;
    const std::vector<std::pair<double, double>> none;
    // The map so far is y' = scale * y + move. Putting y = d * v + f into it adds f * scale to
    // move and multiplies scale by d, so move has to be updated first, while scale is still the
    // old one.
    for (const auto& [d, f] : m_baselineSteps ? m_baselineSteps->steps : none) {
      const volatile double moved = f * scale;
      move = moved + move;
      scale = d * scale;
    }
    // On a page of 216 points at 96 dpi, s is 4/3 and move 288. Without steps, a baseline 144
    // points up gives -192, and the sum puts it 96 pixels down.
    const volatile double down = scale * (m_baselineSteps ? m_baselineY : up);
    const double at = down + move;
    // Only where that is the same edge: a run whose matrices the device does not see as the
    // file gives them keeps the edge.
    if (std::fabs(at - (std::round(y) - vo.y)) < 0.01) row = vo.y + std::floor(at);
  }
  return true;
}

bool RenderWIN::snapTextBaseline(QXTransMatrix& m) const {
  PixelMapping to;
  if (!smoothedTextMapping(to)) return false;
  const double kx = to.kx, lx = to.lx, ky = to.ky, ly = to.ly;
  // The run's direction must be horizontal on the device.
  const double dirX = m.a * kx + m.b * lx, dirY = m.a * ky + m.b * ly;
  if (!std::isfinite(dirX) || !std::isfinite(dirY) || std::fabs(dirY) > 1e-6 * std::fabs(dirX)) return false;
  const double y = m.e * ky + m.f * ly + to.oy;
  if (!std::isfinite(y) || std::fabs(y) > 1e7) return false;
  // The baseline's row is the one it falls in.
  double row = std::floor(y);
  // The return value is not needed: when the exact scale does not apply, row keeps the plain
  // floor.
  exactBaselineRow(y, row);
  const double shift = row - y;
  // Move along the current space's vector that goes straight down the device by one pixel.
  const double det = kx * ly - lx * ky;
  // A mapping with no area has no direction to move along, so the call succeeds only if there was
  // nothing to move.
  if (shift == 0 || det == 0) return shift == 0;
  // The step (-lx, kx) / det changes the device x by (-kx * lx + lx * kx) / det = 0 and the device
  // y by (kx * ly - lx * ky) / det = 1, so multiplying it by shift moves the baseline and nothing
  // sideways.
  m.e += static_cast<float>(-lx / det * shift);
  m.f += static_cast<float>(kx / det * shift);
  return true;
}

// One device pixel in points: 26.459 units are 0.26459 mm, or 0.75 point at 96 dpi.
QXLength RenderWIN::getAdjustLength() { return QXLength(static_cast<float>(m_pixelSize / 100.0 * 72.0 / 25.4)); }

bool RenderWIN::isVisible(const QXRectT& rect) const {
  // Printers and metafiles draw everything; memory and window contexts test.
  if (!isMemDC() && (!isDisplay() || isPrinting())) return true;
  if (!m_hdc) return false;
  const RECT r = getLP(rect);
  // The rectangle to the device, grown by a pixel, back, and to the device again as RectVisible
  // maps it: the mapping read once, the points rounded as LPtoDP and DPtoLP round them.
  const cairo_matrix_t toDevice = gdi::logicalToDevice(m_hdc);
  // A point mapped in the order cairo maps it and rounded as gdi::transformPoints rounds.
  auto map = [](const cairo_matrix_t& m, POINT& q) {
    const double x = q.x, y = q.y;
    q = {static_cast<LONG>(roundAway((m.xx * x + m.xy * y) + m.x0)),
         static_cast<LONG>(roundAway((m.yx * x + m.yy * y) + m.y0))};
  };
  POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
  map(toDevice, p[0]), map(toDevice, p[1]);
  // The corners may have changed places under a turn, hence min and max. The extra pixel on each
  // side keeps a rectangle of no width or height from being judged as empty.
  POINT d[2] = {{std::min(p[0].x, p[1].x) - 1, std::min(p[0].y, p[1].y) - 1},
                {std::max(p[0].x, p[1].x) + 1, std::max(p[0].y, p[1].y) + 1}};
  cairo_matrix_t toLogical = toDevice;
  if (cairo_matrix_invert(&toLogical) == CAIRO_STATUS_SUCCESS) map(toLogical, d[0]), map(toLogical, d[1]);
  const RECT v{std::min(d[0].x, d[1].x), std::min(d[0].y, d[1].y), std::max(d[0].x, d[1].x), std::max(d[0].y, d[1].y)};
  // Its device bounds as RectVisible finds them, through the same transform.
  const double xs[4] = {double(v.left), double(v.right), double(v.right), double(v.left)};
  const double ys[4] = {double(v.top), double(v.top), double(v.bottom), double(v.bottom)};
  // The starting bounds are inside out, so the first corner replaces all four of them.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (int i = 0; i < 4; ++i) {
    const double x = (toDevice.xx * xs[i] + toDevice.xy * ys[i]) + toDevice.x0;
    const double y = (toDevice.yx * xs[i] + toDevice.yy * ys[i]) + toDevice.y0;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  return gdi::deviceBoxVisible(m_hdc, x0, y0, x1, y1) != 0;
}

COLORREF RenderWIN::colorrefOf(const QXColor& color) {
  // A colour that is not transparent fills only the lower 24 bits, so this value cannot be
  // mistaken for one.
  if (color.isTransparent()) return 0xFFFFFFFFu;
  const uint32_t rgb = color.getRGB() & 0xFFFFFFu;
  // COLORREF keeps red in the lowest byte, so 0x112233 becomes 0x332211.
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

int RenderWIN::getBlendCaps() const {
  if (isEmfDC() || isWmfDC() || !isRasterDevice() || m_lowLevelApi) return 0;
  // Depths of 8 bits and less get no blending. Beyond that the answer depends on the screen depth
  // read in the constructor, not on that of this context.
  if (GetDeviceCaps(m_hdc, BITSPIXEL) < 9) return 0;
  return m_screenBitsPerPixel < 32 ? 1 : 3;
}

}  // namespace QelGdiCtl
