// One tile of an embedded graphic's player on the GDI device: a blending player
// with a coverage mask on a window and in bands of offscreen forms elsewhere, a
// printer's rasterising form; and enhanced metafiles played record by record
// with the repairs of the transfers that print badly.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drawout/graphic_renderer.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_picture.h"
#include "pdfcore/qxpdfname.h"
#include "screenview/render_win.h"

namespace QelGdiCtl {

// Helpers of this file (named so that no neighbour in a unity batch meets them).
namespace render_win_players {

LONG roundAway(double v) { return static_cast<LONG>(std::clamp(std::round(v), -1e9, 1e9)); }

RECT normalised(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

// a * b / c rounded half away from zero; 0 when c is 0.
int mulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  const int64_t p = int64_t(a) * b;
  const int64_t q = (std::llabs(p) + std::llabs(int64_t(c)) / 2) / std::llabs(int64_t(c));
  const int64_t v = (p < 0) != (c < 0) ? -q : q;
  return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t fieldAt(const std::vector<uint8_t>& r, size_t at) {
  int32_t v;
  std::memcpy(&v, &r[at], 4);
  return v;
}
void setField(std::vector<uint8_t>& r, size_t at, int32_t v) { std::memcpy(&r[at], &v, 4); }

std::vector<uint8_t> copyOf(const ENHMETARECORD* record) {
  const auto* b = reinterpret_cast<const uint8_t*>(record);
  return std::vector<uint8_t>(b, b + record->nSize);
}
const ENHMETARECORD* asRecord(const std::vector<uint8_t>& r) { return reinterpret_cast<const ENHMETARECORD*>(r.data()); }

// Offsets in BITBLT and MASKBLT records.
constexpr size_t kXDest = 24, kYDest = 28, kCxDest = 32, kCyDest = 36, kOffBmiSrc = 84, kCbBmiSrc = 88;

// What the record procedure needs of the playing: the context it plays on.
struct RecordPlaying {
  HDC target;
};

// A masked transfer on a context of no window: drawn alone into a white bitmap of its
// source's size and played back from a metafile of that bitmap, opaque.
bool printMaskedTransfer(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, int objects) {
  if (record->nSize < 128) return false;
  std::vector<uint8_t> r = copyOf(record);
  const uint32_t offBmi = static_cast<uint32_t>(fieldAt(r, kOffBmiSrc));
  const uint32_t cbBmi = static_cast<uint32_t>(fieldAt(r, kCbBmiSrc));
  if (cbBmi < 40 || offBmi > r.size() || r.size() - offBmi < 12) return false;
  const int w = fieldAt(r, offBmi + 4), h = std::abs(fieldAt(r, offBmi + 8));
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return false;
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateBitmap(w, h, static_cast<UINT>(GetDeviceCaps(screen, PLANES)),
                                static_cast<UINT>(GetDeviceCaps(screen, BITSPIXEL)), nullptr);
  HDC memory = bitmap ? CreateCompatibleDC(screen) : nullptr;
  ReleaseDC(nullptr, screen);
  if (!memory) {
    if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    return false;
  }
  HGDIOBJ old = SelectObject(memory, reinterpret_cast<HGDIOBJ>(bitmap));
  PatBlt(memory, 0, 0, w, h, WHITENESS);
  const int x = fieldAt(r, kXDest), y = fieldAt(r, kYDest), cx = fieldAt(r, kCxDest), cy = fieldAt(r, kCyDest);
  setField(r, kXDest, 0), setField(r, kYDest, 0), setField(r, kCxDest, w), setField(r, kCyDest, h);
  PlayEnhMetaFileRecord(memory, table, asRecord(r), static_cast<UINT>(objects));
  if (HDC meta = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr)) {
    BitBlt(meta, 0, 0, w, h, memory, 0, 0, SRCCOPY);
    if (HENHMETAFILE emf = CloseEnhMetaFile(meta)) {
      const auto sum = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
      const RECT dest{x, y, sum(int64_t(x) + cx), sum(int64_t(y) + cy)};
      PlayEnhMetaFile(hdc, emf, &dest);
      DeleteEnhMetaFile(emf);
    }
  }
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  return true;
}

int enhMetaFileRecordProc(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, int objects, LPARAM data) {
  const auto* playing = reinterpret_cast<const RecordPlaying*>(data);
  const UINT n = static_cast<UINT>(objects);
  switch (record->iType) {
    case EMR_BITBLT: {
      if (record->nSize < 40) break;
      // Hairline transfers keep at least one device pixel.
      POINT p[2] = {{0, 0}, {0, 1}};
      DPtoLP(hdc, p, 2);
      LONG a = static_cast<LONG>(std::hypot(double(p[1].x) - p[0].x, double(p[1].y) - p[0].y));
      if (a != 0) ++a;
      std::vector<uint8_t> r = copyOf(record);
      for (size_t at : {kCxDest, kCyDest}) {
        const int32_t v = fieldAt(r, at);
        if (std::abs(int64_t(v)) < a) setField(r, at, v < 0 ? -a : a);
      }
      PlayEnhMetaFileRecord(hdc, table, asRecord(r), n);
      return 1;
    }
    case EMR_MASKBLT:
      if (!WindowFromDC(playing->target) && printMaskedTransfer(hdc, table, record, objects)) return 1;
      break;
    case EMR_STRETCHDIBITS:
      SaveDC(hdc);
      SetStretchBltMode(hdc, HALFTONE);
      PlayEnhMetaFileRecord(hdc, table, record, n);
      RestoreDC(hdc, -1);
      return 1;
    default: break;
  }
  PlayEnhMetaFileRecord(hdc, table, record, n);
  return 1;
}

}  // namespace render_win_players

bool RenderWIN::playEnhMetaFileInRect(HDC hdc, HENHMETAFILE emf, int left, int top, int width, int height, int sx,
                                      int sy, int sw, int sh) {
  ENHMETAHEADER header{};
  if (!hdc || !emf || sw == 0 || sh == 0 || !GetEnhMetaFileHeader(emf, sizeof header, &header)) return false;
  SaveDC(hdc);
  IntersectClipRect(hdc, left, top, left + width, top + height);
  const RECT& frame = header.rclFrame;
  RECT play;
  play.left = left - render_win_players::mulDiv(sx, width, sw);
  play.top = top - render_win_players::mulDiv(sy, height, sh);
  play.right = play.left + render_win_players::mulDiv(frame.right - frame.left, width, sw);
  play.bottom = play.top + render_win_players::mulDiv(frame.bottom - frame.top, height, sh);
  render_win_players::RecordPlaying playing{hdc};
  const bool ok = EnumEnhMetaFile(hdc, emf, render_win_players::enhMetaFileRecordProc, reinterpret_cast<LPARAM>(&playing), &play);
  RestoreDC(hdc, -1);
  return ok;
}

void RenderWIN::drawMetafilePicture(IPicture* picture, short picType, POINT origin, const RECT& area, int dstW,
                                    int dstH, long picW, long picH, bool repeatX, bool repeatY) {
  if (!picture || (picType != PICTYPE_METAFILE && picType != PICTYPE_ENHMETAFILE)) return;
  OLE_HANDLE handle = 0;
  if (picType == PICTYPE_ENHMETAFILE && (picture->get_Handle(&handle) != S_OK || !handle)) return;
  const auto emf = reinterpret_cast<HENHMETAFILE>(handle);
  // Positions snapped to device pixels, then drawn with the window origin at zero.
  LPtoDP(m_hdc, &origin, 1);
  DPtoLP(m_hdc, &origin, 1);
  std::vector<POINT> tiles;
  for (long y : tilePositions(origin.y, dstH, area.top, area.bottom, repeatY))
    for (long x : tilePositions(origin.x, dstW, area.left, area.right, repeatX)) {
      POINT p{static_cast<LONG>(x), static_cast<LONG>(y)};
      LPtoDP(m_hdc, &p, 1);
      DPtoLP(m_hdc, &p, 1);
      tiles.push_back(p);
    }
  SaveDC(m_hdc);
  POINT o{0, 0};
  SetWindowOrgEx(m_hdc, 0, 0, &o);
  const auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  for (const POINT& p : tiles) {
    const int left = clampInt(int64_t(p.x) - o.x), top = clampInt(int64_t(p.y) - o.y);
    if (picType == PICTYPE_ENHMETAFILE)
      playEnhMetaFileInRect(m_hdc, emf, left, top, dstW, dstH, 0, 0, static_cast<int>(picW), static_cast<int>(picH));
    else
      picture->Render(m_hdc, left, top, dstW, dstH, 0, picH, picW, -picH, nullptr);
  }
  RestoreDC(m_hdc, -1);
}

bool RenderWIN::openCoverageMask(float right, float bottom) {
  RECT rect = render_win_players::normalised(RECT{0, 0, render_win_players::roundAway(right), render_win_players::roundAway(bottom)});
  RECT clip{};
  if (GetClipBox(m_hdc, &clip) != NULLREGION) {
    clip = render_win_players::normalised(clip);
    rect = RECT{std::max(rect.left, clip.left), std::max(rect.top, clip.top), std::min(rect.right, clip.right),
                std::min(rect.bottom, clip.bottom)};
  }
  if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
  POINT d[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  LPtoDP(m_hdc, d, 2);
  const LONG pw = std::abs(d[1].x - d[0].x), ph = std::abs(d[1].y - d[0].y);
  if (pw < 1 || ph < 1) return false;
  HBITMAP bitmap = CreateBitmap(pw, ph, 1, 1, nullptr);
  if (!bitmap) return false;
  HDC mask = CreateCompatibleDC(nullptr);
  if (!mask) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    return false;
  }
  m_coverageOld = SelectObject(mask, reinterpret_cast<HGDIOBJ>(bitmap));
  PatBlt(mask, 0, 0, pw, ph, BLACKNESS);
  // The mask maps the device's logical units as the device does, its first pixel at the
  // rectangle's corner; the world transform and window origin follow the device's.
  SetGraphicsMode(mask, GM_ADVANCED);
  SetMapMode(mask, MM_ANISOTROPIC);
  SIZE we{1, 1}, ve{1, 1};
  POINT vo{0, 0};
  GetWindowExtEx(m_hdc, &we);
  GetViewportExtEx(m_hdc, &ve);
  GetViewportOrgEx(m_hdc, &vo);
  SetWindowExtEx(mask, we.cx, we.cy, nullptr);
  SetViewportExtEx(mask, ve.cx, ve.cy, nullptr);
  SetViewportOrgEx(mask, vo.x - std::min(d[0].x, d[1].x), vo.y - std::min(d[0].y, d[1].y), nullptr);
  m_mirrorDC = mask;
  m_coverageBitmap = bitmap;
  syncMirror();
  return true;
}

void RenderWIN::closeCoverageMask() {
  if (!m_coverageBitmap) return;
  SelectObject(m_mirrorDC, m_coverageOld);
  DeleteDC(m_mirrorDC);
  DeleteObject(reinterpret_cast<HGDIOBJ>(m_coverageBitmap));
  m_mirrorDC = nullptr;
  m_coverageBitmap = nullptr;
  m_coverageOld = nullptr;
}

void RenderWIN::renderPlayer(QelRender::GraphicRenderer* player, float right, float bottom,
                             const QelRender::QXSizeT& size, QelCommon::QLLang lang) {
  const QXPDFName normal(QXPDFNS::QXPDFN_Normal);
  auto band = [&](double t, double b) {
    return RECT{0, render_win_players::roundAway(t), render_win_players::roundAway(right), render_win_players::roundAway(b)};
  };
  // A player that throws leaves no form open behind it.
  auto renderInto = [&](RenderWIN* form) {
    try {
      player->render(form, size, lang);
    } catch (...) {
      freeForm();
      throw;
    }
  };
  if (!player->hasBlending()) {
    if (!isPrinting()) {
      player->render(this, size, lang);
      return;
    }
    // A printer without device-independent stretching gets a page that asks for it
    // rasterised at that resolution (never above the printer's).
    m_stencilMode = player->isCompressedPDF();
    struct Clear {
      bool& mode;
      ~Clear() { mode = false; }
    } clear{m_stencilMode};
    const int r = player->getRasterizeDPI();
    if (!(GetDeviceCaps(m_hdc, RASTERCAPS) & RC_STRETCHDIB) && r != 0) {
      const float s = std::min(1.0f, static_cast<float>(r) / std::max(1, GetDeviceCaps(m_hdc, LOGPIXELSX)));
      if (RenderWIN* form = beginForm(band(0, bottom), normal, 1.0f, s)) {
        renderInto(form);
        if (endForm(QXPDFName(), nullptr)) return;
      }
    }
    player->render(this, size, lang);
    return;
  }
  if (isDisplay()) {
    // On a window the blended forms read what is already painted from a coverage mask.
    const bool opened = !m_mirrorDC && openCoverageMask(right, bottom);
    try {
      player->render(this, size, lang);
    } catch (...) {
      if (opened) closeCoverageMask();
      throw;
    }
    if (opened) closeCoverageMask();
    return;
  }
  if (m_mirrorDC) {
    // Inside a group the group's own coverage serves.
    player->render(this, size, lang);
    return;
  }
  // Elsewhere into Normal forms in bands: as many as a probe bitmap of four times the
  // frame's height asks for, more when a band's form is refused.
  POINT d[2] = {{0, 0}, {render_win_players::roundAway(right), render_win_players::roundAway(bottom)}};
  LPtoDP(m_hdc, d, 2);
  int64_t pw = std::abs(int64_t(d[1].x) - d[0].x), ph = std::abs(int64_t(d[1].y) - d[0].y);
  if ((right < bottom) != (pw < ph)) std::swap(pw, ph);
  int64_t n = 1;
  for (int64_t v = 4 * ph; v >= 10; v /= 2, n *= 2) {
    HBITMAP probe = pw <= INT32_MAX && v <= INT32_MAX
                        ? CreateBitmap(static_cast<int>(pw), static_cast<int>(v), 1,
                                       static_cast<UINT>(m_screenBitsPerPixel), nullptr)
                        : nullptr;
    if (probe) {
      DeleteObject(reinterpret_cast<HGDIOBJ>(probe));
      break;
    }
  }
  double b = bottom / double(n);
  bool first = false;
  for (; n <= 32; n *= 2, b /= 2) {
    if (RenderWIN* form = beginForm(band(0, b), normal, 1.0f, 1.0f)) {
      renderInto(form);
      if (endForm(QXPDFName(), nullptr)) {
        first = true;
        break;
      }
    }
  }
  if (!first) {
    player->render(this, size, lang);
    return;
  }
  double t = 0;
  for (int64_t left = n - 1; left > 0; --left) {
    t += b;
    RenderWIN* form = beginForm(band(t, t + b), normal, 1.0f, 1.0f);
    if (!form) {
      n *= 2, b /= 2, left *= 2;
      form = beginForm(band(t, t + b), normal, 1.0f, 1.0f);
      if (!form) break;
    }
    renderInto(form);
    if (!endForm(QXPDFName(), nullptr)) break;
  }
}

}  // namespace QelGdiCtl
