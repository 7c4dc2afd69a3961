// The printer device: the job, the per-page device mode (orientation, paper,
// bin, duplex), the page's scale and place on the sheet, and the choice of
// a printer.
#include "screenview/render_prn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "drawout/render_error.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "layengine/ql_settings.h"
#include "corelib/qxuri.h"
#include "win32/commdlg.h"
#include "win32/last_error.h"

namespace QelGdiCtl {

namespace render_prn {

struct PaperRow {
  int code;
  float w, h;
  bool inches;
};

// The sheets of the paper codes below 119 (portrait); missing codes have none.
constexpr PaperRow kPaperRows[] = {
    {1, 8.5, 11, true},
    {2, 8.5, 11, true},
    {3, 11, 17, true},
    {4, 17, 11, true},
    {5, 8.5, 14, true},
    {6, 5.5, 8.5, true},
    {7, 7.3, 10.5, true},
    {8, 297, 420, false},
    {9, 210, 297, false},
    {10, 210, 297, false},
    {11, 148, 210, false},
    {12, 257, 364, false},
    {13, 182, 257, false},
    {14, 8.5, 13, true},
    {15, 215, 275, false},
    {16, 10, 14, true},
    {17, 11, 17, true},
    {18, 8.5, 11, true},
    {19, 3.9, 8.9, true},
    {20, 4.1, 9.5, true},
    {21, 4.5, 10.4, true},
    {22, 4.8, 11, true},
    {23, 5, 11.5, true},
    {24, 17, 22, true},
    {25, 22, 34, true},
    {26, 34, 44, true},
    {27, 110, 220, false},
    {28, 162, 229, false},
    {29, 324, 458, false},
    {30, 229, 324, false},
    {31, 114, 162, false},
    {32, 114, 229, false},
    {33, 250, 353, false},
    {34, 176, 250, false},
    {35, 176, 125, false},
    {36, 110, 230, false},
    {37, 3.9, 7.5, true},
    {38, 3.6, 6.5, true},
    {39, 14.9, 11, true},
    {40, 8.5, 12, true},
    {41, 8.5, 13, true},
    {42, 250, 353, false},
    {43, 100, 148, false},
    {44, 9, 11, true},
    {45, 10, 11, true},
    {46, 15, 11, true},
    {47, 220, 220, false},
    {50, 9.5, 12, true},
    {51, 9.5, 15, true},
    {52, 11.7, 18, true},
    {53, 9.3, 12.7, true},
    {54, 8.5, 11, true},
    {55, 210, 297, false},
    {56, 9.5, 12, true},
    {57, 227, 356, false},
    {58, 305, 487, false},
    {59, 8.5, 12.7, true},
    {60, 210, 330, false},
    {61, 148, 210, false},
    {62, 182, 257, false},
    {63, 322, 445, false},
    {64, 174, 235, false},
    {65, 201, 276, false},
    {66, 420, 594, false},
    {67, 297, 420, false},
    {68, 322, 445, false},
    {69, 200, 148, false},
    {70, 105, 148, false},
    {75, 11, 8.5, true},
    {76, 420, 297, false},
    {77, 297, 210, false},
    {78, 210, 148, false},
    {79, 364, 257, false},
    {80, 257, 182, false},
    {81, 148, 100, false},
    {82, 148, 200, false},
    {83, 148, 105, false},
    {88, 128, 182, false},
    {89, 182, 128, false},
    {90, 12, 11, true},
    {93, 146, 215, false},
    {94, 97, 151, false},
    {95, 97, 151, false},
    {96, 102, 165, false},
    {97, 102, 176, false},
    {98, 125, 176, false},
    {99, 110, 208, false},
    {100, 110, 220, false},
    {101, 120, 230, false},
    {102, 160, 230, false},
    {103, 120, 309, false},
    {104, 229, 324, false},
    {105, 324, 458, false},
    {106, 215, 146, false},
    {107, 151, 97, false},
    {108, 151, 97, false},
    {109, 165, 102, false},
    {110, 176, 102, false},
    {111, 176, 125, false},
    {112, 208, 110, false},
    {113, 220, 110, false},
    {114, 230, 120, false},
    {115, 230, 160, false},
    {116, 309, 120, false},
    {117, 324, 229, false},
    {118, 458, 324, false},
};

struct PaperTable {
  float w[119] = {}, h[119] = {};
  PaperTable() {
    const float mm = static_cast<float>(72.0 / 25.4);
    for (const PaperRow& r : kPaperRows) {
      w[r.code] = r.inches ? r.w * 72 : r.w * mm;
      h[r.code] = r.inches ? r.h * 72 : r.h * mm;
    }
  }
};

const PaperTable& papers() {
  static const PaperTable t;
  return t;
}

// The driver's name of the PDF writer that takes its output file by escape.
constexpr char16_t kPdfWriterDevice[] = u"Acrobat PDFWriter";
constexpr int kPdfWriterEscape = 4312;
constexpr size_t kPdfWriterRecord = 2304;

UnicodeString hexCode(DWORD code) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "(0x%X)", static_cast<unsigned>(code));
  return UnicodeString(buf, -1, US_INV);
}

[[noreturn]] void startDocFailed() {
  UnicodeString detail(u"StartDoc() is failed.");
  if (const DWORD code = GetLastError()) detail += hexCode(code);
  QelRender::issueError(QelRender::RENDER_PRINT_CANCELED, detail);
}

QelEngine::QLSettings* settingsOf(Formatter* f) { return f ? f->getSettings() : nullptr; }

UnicodeString deviceNameOf(const DEVMODEW& dm) {
  size_t n = 0;
  while (n < CCHDEVICENAME && dm.dmDeviceName[n]) ++n;
  return UnicodeString(reinterpret_cast<const UChar*>(dm.dmDeviceName), static_cast<int32_t>(n));
}

// Placement of a length within room: left or top 0, center half, else all.
double placed(const QXCommonNS::QXName& align, double room) {
  const UnicodeString a = align.toString();
  if (a == u"left" || a == u"top") return 0;
  if (a == u"center") return room / 2;
  return room;
}

}  // namespace render_prn

RenderPRN::RenderPRN(Formatter* formatter, HDC printerDC, const DEVMODEW* devMode)
    : RenderWIN(formatter, printerDC, 1.0f, QXColor::getTransparent()) {
  const size_t size = devMode ? size_t(devMode->dmSize) + devMode->dmDriverExtra : sizeof(DEVMODEW);
  m_devModeHandle = GlobalAlloc(GHND, std::max(size, sizeof(DEVMODEW)));
  m_devMode = static_cast<DEVMODEW*>(GlobalLock(m_devModeHandle));
  if (m_devMode && devMode) std::memcpy(m_devMode, devMode, size);
  const int asked = POSTSCRIPT_DATA;
  m_postScriptPrinter = ExtEscape(printerDC, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<const char*>(&asked), 0,
                                  nullptr) > 0;
}

RenderPRN::~RenderPRN() {
  if (m_devModeHandle) {
    GlobalUnlock(m_devModeHandle);
    GlobalFree(m_devModeHandle);
  }
}

void RenderPRN::setAutoPaperSelect(bool autoPaper, bool fit, float scale) {
  setAutoPaperSelect(autoPaper, fit ? PAGESCALING_FIT : PAGESCALING_NONE, scale);
}

void RenderPRN::setAutoPaperSelect(bool autoPaper, PAGESCALING mode, float scale) {
  m_autoPaperSelect = autoPaper;
  m_pageScaling = mode;
  m_printScale = scale;
}

void RenderPRN::setPaperAlign(const QXCommonNS::QXName& h, const QXCommonNS::QXName& v) {
  const UnicodeString hs = h.toString(), vs = v.toString();
  if (hs == u"left" || hs == u"center" || hs == u"right") m_paperHAlign = h;
  if (vs == u"top" || vs == u"center" || vs == u"bottom") m_paperVAlign = v;
}

void RenderPRN::adjustPosition(QXPointT& point) const {
  if (!m_psPassThrough) RenderWIN::adjustPosition(point);
}

void RenderPRN::paperSize(int code, float& width, float& height) {
  const bool known = code > 0 && code < 119;
  width = known ? render_prn::papers().w[code] : 0;
  height = known ? render_prn::papers().h[code] : 0;
}

int RenderPRN::matchPaperSize(const std::vector<int16_t>& codes, double width, double length) {
  const double t = 72 / 25.4, limit = 20 * 72 / 25.4;
  std::vector<int> list;
  for (int16_t c : codes)
    if (c > 0 && c < 119 && render_prn::papers().w[c] > 0) list.push_back(c);
  if (list.empty()) return DMPAPER_USER;
  auto w = [](int c) { return double(render_prn::papers().w[c]); };
  auto h = [](int c) { return double(render_prn::papers().h[c]); };
  for (int c : list)
    if (std::fabs(w(c) - width) < t && std::fabs(h(c) - length) < t) return c;
  for (int c : list)
    if (std::fabs(h(c) - width) < t && std::fabs(w(c) - length) < t) return -c;
  for (int turned = 0; turned < 2; ++turned) {
    int best = 0;
    double bestSum = 0, bestA = 0, bestB = 0;
    for (int c : list) {
      const double a = (turned ? h(c) : w(c)) - width, b = (turned ? w(c) : h(c)) - length;
      if (a < 0 || b < 0) continue;
      if (best == 0 || a + b < bestSum) best = c, bestSum = a + b, bestA = a, bestB = b;
    }
    if (best != 0 && bestA <= limit && bestB <= limit) return turned ? -best : best;
  }
  return DMPAPER_USER;
}

void RenderPRN::startJob() {
  m_startDocResult = StartDoc(m_hdc, &m_docInfo);
  if (m_startDocResult <= 0) render_prn::startDocFailed();
  m_firstPageNumber = 0;
  m_pageCount = 0;
  m_pdfMarkStarted = false;
}

void RenderPRN::startDocument(const DOCINFOW* info) {
  m_docInfo = DOCINFOW{static_cast<int>(sizeof(DOCINFOW)), nullptr, nullptr, nullptr, 0};
  if (info) m_docInfo.fwType = info->fwType;
  m_docName = info && info->lpszDocName ? std::u16string(info->lpszDocName) : std::u16string();
  m_docDatatype = info && info->lpszDatatype ? std::u16string(info->lpszDatatype) : std::u16string();
  m_docOutput = info && info->lpszOutput ? std::u16string(info->lpszOutput) : std::u16string();
  m_docInfo.lpszDocName = m_docName.c_str();
  if (info && info->lpszDatatype) m_docInfo.lpszDatatype = m_docDatatype.c_str();
  m_docInfo.lpszOutput = m_docOutput.empty() ? nullptr : m_docOutput.c_str();
  UnicodeString device = render_prn::deviceNameOf(*m_devMode);
  m_acrobatDriver = device == UnicodeString(render_prn::kPdfWriterDevice);
  if (m_acrobatDriver && !m_docOutput.empty()) {
    // The driver takes the output file by escape; a name or creator text too
    // long for its field is not cut: the escape is not sent.
    std::vector<char> record;
    if (pdfWriterRecord(UnicodeString(m_docOutput.c_str()), creatorText(), record) &&
        ExtEscape(m_hdc, render_prn::kPdfWriterEscape, static_cast<int>(record.size()), record.data(), 0, nullptr) == 1)
      m_docInfo.lpszOutput = nullptr;
  }
  QelEngine::QLSettings* settings = render_prn::settingsOf(getFormatter());
  startJob();
  m_psPassThrough = settings && settings->getPscriptPassThrough() && m_postScriptPrinter;
  // Nothing of an earlier job is written again.
  m_pageSizes.clear();
  m_destinations.clear();
  m_internalLinks.clear();
  m_pdfMarkRoot.clear();
  m_pdfMarkGroups.clear();
  m_pdfMarkGroupIndex.clear();
  m_rootArea = nullptr;
  m_annotationCount = 0;
  m_landscapeAngle = settings ? settings->getPrnOrientation() : -1;
  if (m_landscapeAngle == -1)
    m_landscapeAngle = DeviceCapabilitiesW(reinterpret_cast<LPCWSTR>(device.getTerminatedBuffer()), nullptr,
                                           DC_ORIENTATION, nullptr, m_devMode);
  if (m_landscapeAngle != 0 && m_landscapeAngle != 90 && m_landscapeAngle != 270) m_landscapeAngle = 90;
  m_docDefaultSource = m_devMode->dmDefaultSource;
  m_docDuplex = m_devMode->dmDuplex;
}

void RenderPRN::readBins() {
  if (m_binsRead) return;
  m_binsRead = true;
  UnicodeString device = render_prn::deviceNameOf(*m_devMode);
  LPCWSTR name = reinterpret_cast<LPCWSTR>(device.getTerminatedBuffer());
  const int count = DeviceCapabilitiesW(name, nullptr, DC_BINS, nullptr, m_devMode);
  if (count > 0) {
    m_bins.resize(static_cast<size_t>(count));
    DeviceCapabilitiesW(name, nullptr, DC_BINS, reinterpret_cast<LPWSTR>(m_bins.data()), m_devMode);
  }
  const int names = DeviceCapabilitiesW(name, nullptr, DC_BINNAMES, nullptr, m_devMode);
  if (names > 0) {
    std::vector<char16_t> text(static_cast<size_t>(names) * kBinNameChars + 1, 0);
    DeviceCapabilitiesW(name, nullptr, DC_BINNAMES, text.data(), m_devMode);
    for (int i = 0; i < names; ++i) {
      const char16_t* s = text.data() + static_cast<size_t>(i) * kBinNameChars;
      size_t n = 0;
      while (n < kBinNameChars && s[n]) ++n;
      m_binNames.emplace_back(reinterpret_cast<const UChar*>(s), static_cast<int32_t>(n));
    }
  }
}

void RenderPRN::startPage(const Area* page) {
  QelEngine::QLSettings* settings = render_prn::settingsOf(getFormatter());
  const bool perPage = !(settings && (settings->getPrinterOption() & 4));
  // 1. Duplex.
  int16_t duplex = m_docDuplex;
  if (perPage && (m_devMode->dmFields & DM_DUPLEX) && page) {
    const QXValue v = page->getTrait(QXCommonNS::QXName("printer-duplex"));
    if (v.isInteger() && v.getIntegerValue() >= 1 && v.getIntegerValue() <= 3) {
      duplex = static_cast<int16_t>(v.getIntegerValue());
    } else if (!v.isNull() && !((v.isString() || v.isName()) && v.toString().isEmpty())) {
      QelRender::pushError(getFormatter(), QelRender::RENDER_PRINTER_DUPLEX, v.toString());
    }
  }
  // 2. The previous page ends, or the job splits at a duplex change.
  if (m_pageCount > 0) {
    if (duplex != m_devMode->dmDuplex && m_docOutput.empty() && settings && settings->getSeparatePrinterDuplexJob()) {
      endDocument();
      startJob();
    } else if (EndPage(m_hdc) < 1) {
      QelRender::issueError(QelRender::RENDER_ENDPAGE_FAILED);
    }
  }
  // 3. Page and sheet in hundredths of a millimetre.
  double pageW = 0, pageH = 0;
  if (page) {
    const QelRender::QXSizeT paper = getPaperSize(page);
    // Logical units: whole hundredths of a millimetre.
    pageW = std::round(paper.width.getPoints() * 2540 / 72), pageH = std::round(paper.height.getPoints() * 2540 / 72);
  }
  const int dpiX = GetDeviceCaps(m_hdc, LOGPIXELSX), dpiY = GetDeviceCaps(m_hdc, LOGPIXELSY);
  double paperW = GetDeviceCaps(m_hdc, PHYSICALWIDTH) * 2540.0 / dpiX;
  double paperH = GetDeviceCaps(m_hdc, PHYSICALHEIGHT) * 2540.0 / dpiY;
  // 4. Orientation.
  const bool flip = (paperH < paperW) != (pageH < pageW);
  if (flip) std::swap(paperW, paperH);
  // 5. Paper.
  const bool paperChange = m_autoPaperSelect && (std::fabs(paperW - pageW) > 100 || std::fabs(paperH - pageH) > 100);
  if (paperChange) paperW = pageW, paperH = pageH;
  // 6. Bin.
  int16_t bin = m_docDefaultSource;
  if (perPage && (m_devMode->dmFields & DM_DEFAULTSOURCE) && page) {
    const QXValue v = page->getTrait(QXCommonNS::QXName("printer-bin"));
    if (!v.isNull()) {
      readBins();
      bool found = false;
      if (v.isInteger()) {
        for (int16_t b : m_bins)
          if (b == v.getIntegerValue()) bin = b, found = true;
      } else if (v.isString() || v.isName()) {
        const UnicodeString name = v.toString();
        for (size_t i = 0; i < m_binNames.size() && !found; ++i)
          if (m_binNames[i] == name && i < m_bins.size()) bin = m_bins[i], found = true;
      }
      if (!found) {
        bin = m_docDefaultSource;
        UnicodeString detail = v.toString();
        if (m_bins.empty()) {
          detail += u": no bin info";
        } else {
          detail += u": select one of the following:";
          for (size_t i = 0; i < m_bins.size(); ++i) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "\n %d", m_bins[i]);
            detail += UnicodeString(buf, -1, US_INV);
            if (i < m_binNames.size() && !m_binNames[i].isEmpty()) detail += u" \"" + m_binNames[i] + u"\"";
          }
        }
        QelRender::pushError(getFormatter(), QelRender::RENDER_PRINTER_BIN, detail);
      }
    }
  }
  // 7. The device mode and the context follow.
  const bool binChange = bin != m_devMode->dmDefaultSource, duplexChange = duplex != m_devMode->dmDuplex;
  if (flip || paperChange || binChange || duplexChange) {
    if (flip) {
      m_devMode->dmOrientation = m_devMode->dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
      m_devMode->dmFields |= DM_ORIENTATION;
    }
    if (paperChange) {
      const bool landscape = m_devMode->dmOrientation == DMORIENT_LANDSCAPE;
      double length = landscape ? paperW : paperH, width = landscape ? paperH : paperW;
      int code = DMPAPER_USER;
      if (!m_acrobatDriver) {
        UnicodeString device = render_prn::deviceNameOf(*m_devMode);
        LPCWSTR name = reinterpret_cast<LPCWSTR>(device.getTerminatedBuffer());
        const int n = DeviceCapabilitiesW(name, nullptr, DC_PAPERS, nullptr, m_devMode);
        std::vector<int16_t> codes(n > 0 ? static_cast<size_t>(n) : 0);
        if (n > 0) DeviceCapabilitiesW(name, nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(codes.data()), m_devMode);
        const double k = 72 / 25.4 / 100;
        code = matchPaperSize(codes, width * k, length * k);
        if (code < 0) {
          std::swap(width, length);
          m_devMode->dmOrientation = landscape ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
          m_devMode->dmFields |= DM_ORIENTATION;
          code = -code;
        }
      }
      m_devMode->dmPaperSize = static_cast<int16_t>(code);
      m_devMode->dmPaperLength = static_cast<int16_t>(static_cast<long>(length) / 10);
      m_devMode->dmPaperWidth = static_cast<int16_t>(static_cast<long>(width) / 10);
      m_devMode->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    }
    if (binChange) m_devMode->dmDefaultSource = bin;
    if (duplexChange) m_devMode->dmDuplex = duplex;
    ResetDCW(m_hdc, m_devMode);
    ++m_resetCount;
  }
  // 8. The page.
  if (StartPage(m_hdc) < 1) QelRender::issueError(QelRender::RENDER_STARTPAGE_FAILED);
  ++m_pageCount;
  // 9. The marks of the document and the page.
  if (m_psPassThrough) {
    if (m_pageCount == 1) {
      if (page) m_firstPageNumber = page->getPageNumber();
      putDocumentMarks(page);
    }
    if (page && getFormatter() && getFormatter()->getSettings()->getPDFSettings()->isPageLabel()) putPageLabel(page);
    const QelRender::QXSizeT paper = page ? getPaperSize(page) : QelRender::QXSizeT();
    m_pageSizes.emplace_back(paper.width.getPoints(), paper.height.getPoints());
  }
  // 10. Scale and place.
  const double pagePxW = pageW / 2540 * dpiX, pagePxH = pageH / 2540 * dpiY;
  double originX, originY, roomW, roomH, scale;
  if (m_pageScaling != PAGESCALING_NONE) {
    roomW = GetDeviceCaps(m_hdc, HORZRES), roomH = GetDeviceCaps(m_hdc, VERTRES);
    if ((roomH < roomW) != (pagePxH < pagePxW)) std::swap(roomW, roomH);
    originX = originY = 0;
    scale = pagePxW > 0 && pagePxH > 0 ? std::min(roomW / pagePxW, roomH / pagePxH) : 1;
    if (m_pageScaling == PAGESCALING_SHRINK && scale > 1) scale = 1;
  } else {
    roomW = GetDeviceCaps(m_hdc, PHYSICALWIDTH), roomH = GetDeviceCaps(m_hdc, PHYSICALHEIGHT);
    if ((roomH < roomW) != (pagePxH < pagePxW)) std::swap(roomW, roomH);
    originX = -GetDeviceCaps(m_hdc, PHYSICALOFFSETX), originY = -GetDeviceCaps(m_hdc, PHYSICALOFFSETY);
    scale = m_printScale;
    if (scale == 1.0f) {
      const double sheetW = roomW * 2540.0 / dpiX, sheetH = roomH * 2540.0 / dpiY;
      if (std::fabs(sheetW - pageW) <= 100) m_paperHAlign = QXCommonNS::QXName("center");
      if (std::fabs(sheetH - pageH) <= 100) m_paperVAlign = QXCommonNS::QXName("center");
    }
  }
  const double w = pagePxW * scale, h = pagePxH * scale;
  const long left = std::lround(originX + render_prn::placed(getPaperHAlign(), roomW - w));
  const long top = std::lround(originY + render_prn::placed(getPaperVAlign(), roomH - h));
  setBoundingBox(RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + std::lround(w)),
                      static_cast<LONG>(top + std::lround(h))});
  setScaling(static_cast<float>(scale), static_cast<float>(scale));
  // 11.
  RenderWIN::startPage(page);
}

void RenderPRN::endPage(const Area* page) { RenderWIN::endPage(page); }

std::vector<size_t> RenderPRN::escapePieces(size_t count) {
  std::vector<size_t> pieces;
  while (count > 65535) {
    pieces.push_back(32768);
    count -= 32768;
  }
  if (count > 0) pieces.push_back(count);
  return pieces;
}

void RenderPRN::psEscapeRaw(const char* data, size_t count) {
  std::vector<char> buffer;
  for (size_t piece : escapePieces(count)) {
    buffer.resize(piece + 3);
    buffer[0] = static_cast<char>(piece & 0xFF);
    buffer[1] = static_cast<char>(piece >> 8);
    std::memcpy(buffer.data() + 2, data, piece);
    buffer[piece + 2] = 0;
    ExtEscape(m_hdc, POSTSCRIPT_DATA, static_cast<int>(piece + 3), buffer.data(), 0, nullptr);
    data += piece;
  }
}

void RenderPRN::psEscape(const char* text) { psEscapeRaw(text, std::strlen(text)); }

void RenderPRN::psEscapeLF(const char* text) {
  psEscape(text);
  psEscapeRaw("\n", 1);
}

void RenderPRN::psEscapeString(const UnicodeString& text, bool lineFeed) {
  bool ascii = true;
  for (int32_t i = 0; i < text.length(); ++i) ascii = ascii && text.charAt(i) < 128;
  std::string out;
  if (ascii) {
    out = "(";
    for (int32_t i = 0; i < text.length(); ++i) {
      const char c = static_cast<char>(text.charAt(i));
      switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '(': out += "\\("; break;
        case ')': out += "\\)"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
      }
    }
    out += ")";
  } else {
    out = "<FEFF";
    char hex[8];
    for (int32_t i = 0; i < text.length(); ++i) {
      std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(text.charAt(i)));
      out += hex;
    }
    out += ">";
  }
  if (lineFeed) out += "\n";
  psEscapeRaw(out.data(), out.size());
}

void RenderPRN::psEscapeFileSpec(const UnicodeString& path) {
  std::string bytes;
  UnicodeString(path).findAndReplace(u"\\", u"/").toUTF8String(bytes);
  std::string out = "(";
  char oct[8];
  for (unsigned char b : bytes) {
    if (b == '(' || b == ')' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 32 || b >= 128) {
      std::snprintf(oct, sizeof oct, "\\%03o", b);
      out += oct;
    } else {
      out += static_cast<char>(b);
    }
  }
  out += ")";
  psEscapeRaw(out.data(), out.size());
}

void RenderPRN::psPrePdfmark() { psEscape("/pdfmark where{pop gsave initmatrix "); }
void RenderPRN::psPostPdfmark() { psEscapeLF(" grestore}if"); }

bool RenderPRN::pdfWriterRecord(const UnicodeString& outputFile, const UnicodeString& creator,
                                std::vector<char>& record) {
  std::string file, text;
  outputFile.toUTF8String(file);
  creator.toUTF8String(text);
  record.clear();
  if (file.size() > 255 || text.size() > 255) return false;
  record.assign(render_prn::kPdfWriterRecord, 0);
  std::memcpy(record.data(), file.data(), file.size());
  std::memcpy(record.data() + 1024, text.data(), text.size());
  return true;
}

UnicodeString RenderPRN::creatorText() { return UnicodeString(u"Formpen (libscreenview.so)"); }

void RenderPRN::putDocumentMarks(const Area* page) {
  const Area* root = page;
  while (root && root->getParentArea()) root = root->getParentArea();
  m_rootArea = root;
  if (!root) return;
  if (root->isBaseUriSpecified() && !root->getBaseUri().isEmpty()) {
    psEscape("/pdfmark where{pop [{Catalog}<</URI <</Base ");
    psEscapeString(root->getBaseUri(), false);
    psEscapeLF(">> >>/PUT pdfmark}if");
  }
  psEscape("/pdfmark where{pop [");
  psEscape("/Title ");
  const QXValue title = root->getDocumentInfo(QXCommonNS::QXName("title"));
  psEscapeString(title.isNull() ? UnicodeString() : title.toString(), true);
  psEscape("/Creator ");
  psEscapeString(creatorText(), true);
  const struct {
    const char* key;
    const char* name;
  } fields[] = {{"/Author ", "author"}, {"/Subject ", "subject"}, {"/Keywords ", "keywords"}};
  for (const auto& f : fields) {
    const QXValue item = root->getDocumentInfo(QXCommonNS::QXName(f.name));
    const UnicodeString value = item.isNull() ? UnicodeString() : item.toString();
    if (value.isEmpty()) continue;
    psEscape(f.key);
    psEscapeString(value, true);
  }
  psEscapeLF("/DOCINFO pdfmark}if");
}

void RenderPRN::putPageLabel(const Area* page) {
  UnicodeString prefix;
  UnicodeString label = page->getFormattedPageNumber(prefix, false, 0);
  label.findAndReplace(u"\n", u" ").trim();
  char count[16];
  std::snprintf(count, sizeof count, "%u", m_pageCount);
  if (label == UnicodeString(count, -1, US_INV)) return;
  psEscape("/pdfmark where{pop [/Label ");
  psEscapeString(label, false);
  psEscapeLF(" /PAGELABEL pdfmark}if");
}

void RenderPRN::endDocument() {
  if (m_pageCount != 0 && m_psPassThrough) {
    // The internal links, in groups of a thousand.
    char buf[160];
    for (size_t i = 0; i < m_internalLinks.size(); ++i) {
      if (i % 1000 == 0) {
        if (i > 0) psPostPdfmark();
        psPrePdfmark();
      }
      const InternalLink& l = m_internalLinks[i];
      std::snprintf(buf, sizeof buf, "[/SrcPg %u /Rect [%d %d %d %d] /Border [0 0 0] ", l.sourcePage,
                    static_cast<int>(l.rect.left), static_cast<int>(l.rect.bottom), static_cast<int>(l.rect.right),
                    static_cast<int>(l.rect.top));
      psEscape(buf);
      psEscapeLF(l.highlight ? "/H /I" : "/H /N");
      putDestination(localDestination(l.destination));
      psEscapeLF(" /Subtype /Link /ANN pdfmark");
    }
    if (!m_internalLinks.empty()) psPostPdfmark();
    if (!m_pdfMarkRoot.empty()) {
      psPrePdfmark();
      putPostScriptMarks(m_pdfMarkRoot);
      psPostPdfmark();
    }
    if (!m_pdfMarkGroups.empty()) {
      psPrePdfmark();
      putPostScriptMarks(m_pdfMarkGroups);
      psPostPdfmark();
      m_pdfMarkGroups.clear();
      m_pdfMarkGroupIndex.clear();
    }
    const QXValue tree = m_rootArea ? m_rootArea->getBookmarkTree() : QXValue();
    if (!tree.isNull() && !tree.isEmpty()) {
      m_pdfMarkStarted = true;
      psEscape("/pdfmark where{pop ");
      putBookmarkTree(tree);
      psEscapeLF("}if");
    }
    putDocumentView(m_rootArea);
  }
  if (m_pageCount != 0 && EndPage(m_hdc) < 1) QelRender::issueError(QelRender::RENDER_ENDPAGE_FAILED);
  // A job the print system did not take is no success.
  if (EndDoc(m_hdc) < 1) {
    UnicodeString detail(u"EndDoc() is failed.");
    const std::string why = gdi::printError(m_hdc);
    if (!why.empty()) detail += u"\n" + UnicodeString::fromUTF8(why);
    QelRender::issueError(QelRender::RENDER_PRINT_CANCELED, detail);
  }
}

void RenderPRN::abortDocument() {
  AbortDoc(m_hdc);
  m_pdfMarkRoot.clear();
}

RECT RenderPRN::psTranslateRect(const RECT& logical) const {
  POINT c[2] = {{logical.left, logical.top}, {logical.right, logical.bottom}};
  LPtoDP(m_hdc, c, 2);
  return psDeviceRect(RECT{c[0].x, c[0].y, c[1].x, c[1].y});
}

RECT RenderPRN::psDeviceRect(const RECT& device) const {
  const POINT c[2] = {{device.left, device.top}, {device.right, device.bottom}};
  const double ox = GetDeviceCaps(m_hdc, PHYSICALOFFSETX), oy = GetDeviceCaps(m_hdc, PHYSICALOFFSETY);
  double l = std::min(c[0].x, c[1].x) + ox, r = std::max(c[0].x, c[1].x) + ox;
  double t = std::min(c[0].y, c[1].y) + oy, b = std::max(c[0].y, c[1].y) + oy;
  const double kx = 72.0 / GetDeviceCaps(m_hdc, LOGPIXELSX), ky = 72.0 / GetDeviceCaps(m_hdc, LOGPIXELSY);
  const double pw = GetDeviceCaps(m_hdc, PHYSICALWIDTH), ph = GetDeviceCaps(m_hdc, PHYSICALHEIGHT);
  auto i = [](double v) { return static_cast<LONG>(std::lround(v)); };
  if (ph >= pw || m_landscapeAngle == 0) return RECT{i(l * kx), i((ph - t) * ky), i(r * kx), i((ph - b) * ky)};
  if (m_landscapeAngle == 270)
    return RECT{i((ph - b) * ky), i((pw - l) * kx), i((ph - t) * ky), i((pw - r) * kx)};
  return RECT{i(t * ky), i(r * kx), i(b * ky), i(l * kx)};
}

QXValue RenderPRN::localDestination(const QXValue& destination) const {
  const QXValue page = destination.getNamedItem(QXCommonNS::QXName("page"));
  if (!page.isInteger()) return destination;
  QXValue local = destination;
  int n = std::max(1, page.getIntegerValue() - m_firstPageNumber + 1);
  local.setNamedItem(QXCommonNS::QXName("page"), QXValue(n));
  const QXValue top = destination.getNamedItem(QXCommonNS::QXName("top"));
  if (!top.isNull() && !m_pageSizes.empty()) {
    n = std::min<int>(n, static_cast<int>(m_pageSizes.size()));
    const double points = top.getRealValue(QXCommonNS::QXUnitPt);
    local.setNamedItem(QXCommonNS::QXName("top"),
                       QXValue(m_pageSizes[static_cast<size_t>(n - 1)].second - points, QXCommonNS::QXUnitPt));
  }
  return local;
}

namespace {

// A destination's view inside its brackets: "/FitH 100", "/XYZ null 20 1.5".
std::string destinationView(const QXValue& d) {
  const UnicodeString view = d.getNamedItem(QXCommonNS::QXName("view")).toString();
  auto length = [&](const char* key, double& out) {
    const QXValue v = d.getNamedItem(QXCommonNS::QXName(key));
    if (v.isNull()) return false;
    out = v.getRealValue(QXCommonNS::QXUnitPt);
    return true;
  };
  double left = 0, top = 0, width = 0, height = 0;
  const bool hasLeft = length("left", left), hasTop = length("top", top);
  const bool hasWidth = length("width", width), hasHeight = length("height", height);
  char buf[160];
  if (view == u"fitb") {
    std::snprintf(buf, sizeof buf, "/FitB");
  } else if (view == u"fitbh" || view == u"fith") {
    if (hasTop) std::snprintf(buf, sizeof buf, "/%s %g", view == u"fitbh" ? "FitBH" : "FitH", top);
    else std::snprintf(buf, sizeof buf, "/%s", view == u"fitbh" ? "FitB" : "Fit");
  } else if (view == u"fitbv" || view == u"fitv") {
    if (hasLeft) std::snprintf(buf, sizeof buf, "/%s %g", view == u"fitbv" ? "FitBV" : "FitV", left);
    else std::snprintf(buf, sizeof buf, "/%s", view == u"fitbv" ? "FitB" : "Fit");
  } else if (view == u"viewrect") {
    if (hasLeft && hasTop && hasWidth && hasHeight)
      std::snprintf(buf, sizeof buf, "/FitR %g %g %g %g", left, top - height, left + width, top);
    else if (hasLeft && hasTop) std::snprintf(buf, sizeof buf, "/XYZ %g %g null", left, top);
    else if (hasLeft) std::snprintf(buf, sizeof buf, "/FitV %g", left);
    else if (hasTop) std::snprintf(buf, sizeof buf, "/FitH %g", top);
    else std::snprintf(buf, sizeof buf, "/Fit");
  } else if (view == u"xyz") {
    std::string v = "/XYZ ";
    char part[32];
    if (hasLeft) std::snprintf(part, sizeof part, "%g ", left), v += part;
    else v += "null ";
    if (hasTop) std::snprintf(part, sizeof part, "%g ", top), v += part;
    else v += "null ";
    const QXValue zoom = d.getNamedItem(QXCommonNS::QXName("zoom"));
    const double z = zoom.isNull() ? 0 : zoom.getRealValue(QXCommonNS::QXUnitNumber);
    if (z != 0) std::snprintf(part, sizeof part, "%g", z / 100), v += part;
    else v += "null";
    return v;
  } else {
    std::snprintf(buf, sizeof buf, "/Fit");
  }
  return buf;
}

}  // namespace

void RenderPRN::putDestination(const QXValue& d) {
  const QXValue named = d.getNamedItem(QXCommonNS::QXName("nameddest"));
  if (!named.isNull() && !named.toString().isEmpty()) {
    psEscape("/Dest ");
    psEscapeString(named.toString(), false);
    psEscapeLF(" cvn");
    return;
  }
  const QXValue page = d.getNamedItem(QXCommonNS::QXName("page"));
  if (!page.isInteger()) return;
  char buf[32];
  std::snprintf(buf, sizeof buf, "/Page %d ", page.getIntegerValue());
  psEscape((buf + ("/View [" + destinationView(d) + "]")).c_str());
}

void RenderPRN::putDestinationDictionary(const QXValue& d) {
  const QXValue named = d.getNamedItem(QXCommonNS::QXName("nameddest"));
  if (!named.isNull() && !named.toString().isEmpty()) {
    psEscape(" /D ");
    psEscapeString(named.toString(), false);
    psEscape(" cvn");
    return;
  }
  const QXValue page = d.getNamedItem(QXCommonNS::QXName("page"));
  if (!page.isInteger()) return;
  char buf[32];
  std::snprintf(buf, sizeof buf, " /D[%d ", page.getIntegerValue() - 1);
  psEscape((buf + destinationView(d) + "]").c_str());
}

bool RenderPRN::putExternalAction(const UnicodeString& kind, const UnicodeString& uri, const QXValue& value,
                                  const QXCommonNS::QXName& newWindow) {
  if (kind == u"gotor") {
    psEscape("/Action <</Subtype /GoToR /File ");
    const QXValue file = value.getNamedItem(QXCommonNS::QXName("uri"));
    psEscapeFileSpec(file.isNull() ? uri : file.toString());
    putNewWindow(newWindow);
    putDestinationDictionary(value);
  } else if (kind == u"launch") {
    psEscape("/Action <</Subtype /Launch /File ");
    psEscapeFileSpec(uri);
    putNewWindow(newWindow);
  } else if (kind == u"uri") {
    psEscape("/Action <</Subtype /URI /URI ");
    psEscapeString(uri, false);
  } else {
    return false;
  }
  psEscape(">>");
  return true;
}

void RenderPRN::linkExternal(const UnicodeString& uri, QXCommonNS::QXName kind, const QXRectT& rect,
                             QXCommonNS::QXName newWindow) {
  const Area* area = currentGraphicArea();
  if (!m_psPassThrough || !area) return;
  const RECT r = psTranslateRect(getLP(rect));
  const QXValue value =
      kind.toString() == u"gotor" ? QXCommonNS::QXParser::parsePDFOpenParameters(uri, false) : QXValue(uri);
  const UnicodeString text = getExternalUri(area, uri, kind);
  char buf[160];
  psPrePdfmark();
  std::snprintf(buf, sizeof buf, "[/Rect [%d %d %d %d] /Border [0 0 0] /H /N", static_cast<int>(r.left),
                static_cast<int>(r.bottom), static_cast<int>(r.right), static_cast<int>(r.top));
  psEscapeLF(buf);
  putExternalAction(kind.toString(), text, value, newWindow);
  psEscape("/Subtype /Link /ANN pdfmark");
  psPostPdfmark();
}

UnicodeString RenderPRN::getExternalUri(const Area* area, UnicodeString text, QXCommonNS::QXName& kind) const {
  const QXCommonNS::QXUri given(text, 4);
  if (given.isAbsolute() && !given.isFile()) kind = QXCommonNS::QXName("uri");
  const QXCommonNS::QXUri resolved(QXCommonNS::QXUri(area->getBaseUri(), 4), text, 4);
  if (area->isBaseUriSpecified()) text = resolved.isFile() ? resolved.getLocalPath() : resolved.toString();
  const UnicodeString k = kind.toString();
  if (k.isEmpty() || k == u"auto") {
    const bool launchRelative =
        getFormatter() && getFormatter()->getSettings()->getPDFSettings()->isLaunchRelativeLinks();
    kind = QXCommonNS::QXName(launchRelative && !QXCommonNS::QXUri(text, 4).isAbsolute() ? "launch" : "uri");
  }
  const bool uri = kind.toString() == u"uri";
  const Area* root = m_rootArea;
  if (resolved.isFile() && !uri && !area->isBaseUriSpecified() && root && root->isBaseUriSpecified())
    return resolved.getLocalPath();
  const QXCommonNS::QXUri result(text, 4);
  return uri ? result.toString() : result.getLocalPath();
}

void RenderPRN::putNewWindow(const QXCommonNS::QXName& newWindow) {
  const UnicodeString w = newWindow.toString();
  if (w == u"true") psEscape(" /NewWindow true");
  else if (w == u"false") psEscape(" /NewWindow false");
}

void RenderPRN::putPostScriptWebLink(const UnicodeString& uri, const RECT& device) {
  if (!m_psPassThrough) return;
  const RECT r = psDeviceRect(device);
  char buf[128];
  psEscape("/pdfmark where{pop gsave initmatrix ");
  std::snprintf(buf, sizeof buf, "[/Rect [%ld %ld %ld %ld] /Border [0 0 0]", static_cast<long>(r.left),
                static_cast<long>(r.bottom), static_cast<long>(r.right), static_cast<long>(r.top));
  psEscapeLF(buf);
  psEscape("/Action <</Subtype /URI /URI ");
  psEscapeString(uri, false);
  psEscapeLF(">>");
  psEscape("/Subtype /Link /ANN pdfmark");
  psEscapeLF(" grestore}if");
}

void RenderPRN::linkInternal(const QXValue& destination, const QXRectT& rect, QXCommonNS::QXName) {
  if (!m_psPassThrough) return;
  m_internalLinks.push_back(InternalLink{m_pageCount, psTranslateRect(getLP(rect)), destination, false});
}

void RenderPRN::setAreaInfo(const Area* area) {
  if (!m_psPassThrough || !area) return;
  const RECT rect = psTranslateRect(getLP(area->getContentRect()));
  if (area->isLink()) {
    const UnicodeString& internal = area->getLink()->getInternalDestination();
    if (!internal.isEmpty()) {
      const QXValue d = QXCommonNS::QXParser::parseInternalDestination(internal, area->getPageNumber());
      if (!d.isNull() && !d.isEmpty()) m_internalLinks.push_back(InternalLink{m_pageCount, rect, d, true});
    } else if (!area->getLink()->getExternalDestination().isEmpty()) {
      QXCommonNS::QXName kind = area->getLink()->getActionType();
      const UnicodeString& text = area->getLink()->getExternalDestination();
      const QXValue value =
          kind.toString() == u"gotor" ? QXCommonNS::QXParser::parsePDFOpenParameters(text, false) : QXValue(text);
      if (!value.isNull() && !value.isEmpty()) {
        const UnicodeString uri = getExternalUri(area, text, kind);
        char buf[160];
        psPrePdfmark();
        std::snprintf(buf, sizeof buf, "[/Rect [%d %d %d %d] /Border [0 0 0]", static_cast<int>(rect.left),
                      static_cast<int>(rect.bottom), static_cast<int>(rect.right), static_cast<int>(rect.top));
        psEscapeLF(buf);
        if (putExternalAction(kind.toString(), uri, value, area->getLink()->getNewWindow())) psEscapeLF("");
        psEscape("/Subtype /Link /ANN pdfmark");
        psPostPdfmark();
      }
    }
  }
  if (area->isLinkDestination() && m_destinations.find(area->getID()) == m_destinations.end()) {
    char buf[160];
    psPrePdfmark();
    psEscape("[/Dest ");
    psEscapeString(area->getID(), false);
    std::snprintf(buf, sizeof buf, " cvn /Page %u /View [", m_pageCount);
    psEscape(buf);
    const QXValue type = QXCommonNS::QXParser::parseDestinationType(area->getDestinationType());
    const UnicodeString kind = type.isName() ? type.getNameValue().toString() : UnicodeString();
    const QXValue zoomValue = type.getNamedItem(QXCommonNS::QXName("zoom"));
    const double zoom = zoomValue.isNull() ? 0 : zoomValue.getRealValue(QXCommonNS::QXUnitNumber) / 100;
    if (kind == u"fit") std::snprintf(buf, sizeof buf, "/Fit");
    else if (kind == u"fitb") std::snprintf(buf, sizeof buf, "/FitB");
    else if (kind == u"fitbh") std::snprintf(buf, sizeof buf, "/FitBH %d", static_cast<int>(rect.top));
    else if (kind == u"fitbv") std::snprintf(buf, sizeof buf, "/FitBV %d", static_cast<int>(rect.left));
    else if (kind == u"fith") std::snprintf(buf, sizeof buf, "/FitH %d", static_cast<int>(rect.top));
    else if (kind == u"fitv") std::snprintf(buf, sizeof buf, "/FitV %d", static_cast<int>(rect.left));
    else if (kind == u"fitr")
      std::snprintf(buf, sizeof buf, "/FitR %d %d %d %d", static_cast<int>(rect.left), static_cast<int>(rect.bottom),
                    static_cast<int>(rect.right), static_cast<int>(rect.top));
    else if (kind == u"xyz") std::snprintf(buf, sizeof buf, "/XYZ null null %g", zoom);
    else if (kind == u"xyz-left") std::snprintf(buf, sizeof buf, "/XYZ %d null %g", static_cast<int>(rect.left), zoom);
    else if (kind == u"xyz-left-top")
      std::snprintf(buf, sizeof buf, "/XYZ %d %d %g", static_cast<int>(rect.left), static_cast<int>(rect.top), zoom);
    else std::snprintf(buf, sizeof buf, "/XYZ null %d %g", static_cast<int>(rect.top), zoom);
    psEscape(buf);
    psEscape("] /DEST pdfmark");
    psPostPdfmark();
    m_destinations[area->getID()] = m_pageCount;
  }
  if (area->getOutlineItem()) addOutlineItem(area, rect);
  if (area->getAnnotation()) putAnnotation(area);
}

std::string RenderPRN::pdfDate() {
  tzset();
  const time_t now = std::time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  // The standard offset, without daylight saving time.
  const long offset = -::timezone;
  char buf[64];
  std::snprintf(buf, sizeof buf, "D:%04i%02i%02i%02i%02i%02i%+03i'%02i'", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(offset / 3600),
                static_cast<int>(std::labs(offset) % 3600 / 60));
  return buf;
}

std::string RenderPRN::attachmentPath(const Area* area, const UnicodeString& reference) {
  namespace fs = std::filesystem;
  if (reference.isEmpty()) {
    QelRender::pushError(getFormatter(), QelRender::RENDER_ATTACHMENT_NAME, UnicodeString());
    return std::string();
  }
  const QXCommonNS::QXUri base(area->getBaseUri(), 4);
  const QXCommonNS::QXUri resolved(base, reference, 4);
  const UnicodeString local = resolved.isFile() ? resolved.getLocalPath() : UnicodeString();
  std::string path;
  local.toUTF8String(path);
  std::error_code ec;
  const fs::path real = path.empty() ? fs::path() : fs::canonical(path, ec);
  bool allowed = false;
  if (!path.empty() && !ec && fs::is_regular_file(real, ec)) {
    // Only files under the document's folder or a folder allowed for attachments.
    std::vector<std::string> folders = m_attachmentFolders;
    const Area* root = m_rootArea ? m_rootArea : area;
    const QXCommonNS::QXUri documentBase(root->getBaseUri(), 4);
    if (documentBase.isFile() && !documentBase.isEmpty()) {
      std::string folder;
      QXCommonNS::QXUri(documentBase).getBaseString().toUTF8String(folder);
      if (!folder.empty()) folders.push_back(folder);
    }
    for (const std::string& f : folders) {
      const fs::path dir = fs::canonical(f, ec);
      if (ec) continue;
      const auto rel = real.lexically_relative(dir);
      if (!rel.empty() && *rel.begin() != "..") allowed = true;
    }
  }
  if (!allowed) {
    QelRender::pushError(getFormatter(), QelRender::RENDER_ATTACHMENT_MISSING, local.isEmpty() ? reference : local);
    return std::string();
  }
  return real.string();
}

void RenderPRN::putAnnotation(const Area* area) {
  const QelEngine::QLAnnotation& a = *area->getAnnotation();
  // 1. Rectangles in the page's points, y downwards.
  const auto r = area->getContentRect();
  double x1 = r.left.getPoints(), y1 = r.top.getPoints(), x2 = r.right.getPoints(), y2 = r.bottom.getPoints();
  auto given = [](const QXLength& l) { return !std::isnan(l.getPoints()); };
  if (given(a.width)) x2 = x1 + a.width.getPoints();
  if (given(a.height)) y2 = y1 + a.height.getPoints();
  if (given(a.offsetX)) x1 += a.offsetX.getPoints(), x2 += a.offsetX.getPoints();
  if (given(a.offsetY)) y1 += a.offsetY.getPoints(), y2 += a.offsetY.getPoints();
  double px1 = x1, py1 = y1, px2 = x2, py2 = y2;
  // 2.
  UnicodeString contents = a.contents;
  contents.findAndReplace(u"\n", u"\r");
  int flags = 0;
  {
    static const char16_t* const kWords[] = {u"invisible", u"hidden", u"print", u"nozoom", u"norotate",
                                             u"noview", u"readonly", u"locked", u"togglenoview"};
    UnicodeString words = a.flags;
    words.toLower();
    int32_t start = 0;
    while (start <= words.length()) {
      int32_t end = words.indexOf(u' ', start);
      if (end < 0) end = words.length();
      const UnicodeString word(words, start, end - start);
      if (word.isEmpty()) break;
      for (int i = 0; i < 9; ++i)
        if (word == kWords[i]) flags |= 1 << i;
      start = end + 1;
    }
  }
  // 3.
  UnicodeString type = a.type;
  type.toLower();
  std::string subtype, da, spec;
  bool popupPossible = false, attached = false;
  const std::string id = [&] {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", ++m_annotationCount);
    return std::string(buf);
  }();
  char buf[256];
  if (type == u"text" || type == u"stamp") {
    subtype = type == u"text" ? "Text" : "Stamp";
    popupPossible = true;
    if (type == u"text") x2 = x1, y2 = y1;
  } else if (type == u"freetext") {
    subtype = "FreeText";
    const QXColor& c = a.textColor;
    if (c.isCMYK()) std::snprintf(buf, sizeof buf, "%g %g %g %g k", c.getCyan(), c.getMagenta(), c.getYellow(), c.getBlack());
    else if (c.isGray()) std::snprintf(buf, sizeof buf, "%g g", c.getGray());
    else std::snprintf(buf, sizeof buf, "%g %g %g rg", c.getRed() / 255.0, c.getGreen() / 255.0, c.getBlue() / 255.0);
    da = buf;
    std::snprintf(buf, sizeof buf, " / %g Tf", a.fontSize.getPoints());
    da += buf;
  } else if (type == u"fileattachment") {
    const std::string path = attachmentPath(area, a.fileName);
    if (path.empty()) return;
    // The bytes as they are now, in the job itself: the interpreter opens no file.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (!in.good() && !in.eof()) {
      QelRender::pushError(getFormatter(), QelRender::RENDER_ATTACHMENT_MISSING, UnicodeString::fromUTF8(path));
      return;
    }
    subtype = "FileAttachment";
    spec = "mySpec" + id;
    attached = true;
    x2 = x1, y2 = y1;
    psEscapeLF(("/pdfmark where{pop [/_objdef {myStream" + id + "} /type /stream /OBJ pdfmark").c_str());
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t at = 0; at < bytes.size(); at += 16384) {
      std::string chunk = "[{myStream" + id + "} <";
      for (size_t i = at; i < std::min(bytes.size(), at + 16384); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        chunk += kHex[b >> 4];
        chunk += kHex[b & 15];
      }
      chunk += "> /PUT pdfmark";
      psEscapeLF(chunk.c_str());
    }
    psEscapeLF(("[/_objdef {" + spec + "} /type /dict /OBJ pdfmark").c_str());
    psEscapeLF(("[{" + spec + "} <<").c_str());
    psEscape("/F ");
    psEscapeString(UnicodeString::fromUTF8(std::filesystem::path(path).filename().string()), true);
    psEscapeLF("/Type /Filespec");
    psEscapeLF(("/EF << /F {myStream" + id + "} >> >> /PUT pdfmark}if").c_str());
  } else {
    return;
  }
  // 4. The frame: page points to the sheet's default space, turned with the
  // sheet when the printer turns landscape sheets (pdfmarks see no prologue).
  std::array<double, 6> m = getPSMatrix();
  const double pw = GetDeviceCaps(m_hdc, PHYSICALWIDTH), ph = GetDeviceCaps(m_hdc, PHYSICALHEIGHT);
  const bool turned = m_landscapeAngle != 0 && ph < pw;
  if (turned) {
    const double sw = pw * 72.0 / GetDeviceCaps(m_hdc, LOGPIXELSX), sh = ph * 72.0 / GetDeviceCaps(m_hdc, LOGPIXELSY);
    m = multiply(m, m_landscapeAngle == 270 ? std::array<double, 6>{0, -1, 1, 0, 0, sw}
                                             : std::array<double, 6>{0, 1, -1, 0, sh, 0});
    // Boxes shown upright keep their upright size on the turned sheet.
    auto upright = [&](double& l, double& t, double& r, double& b) {
      const double w = r - l, h = b - t;
      if (m_landscapeAngle == 270) {
        t += h, b += h;
        r = l + h;
        t = b - w;
      } else {
        l -= w, r -= w;
        l = r - h;
        b = t + w;
      }
    };
    if (subtype == "FreeText" || subtype == "Stamp") upright(x1, y1, x2, y2);
    if (popupPossible) upright(px1, py1, px2, py2);
  }
  psPrePdfmark();
  std::snprintf(buf, sizeof buf, "[%g %g %g %g %g %g] concat", m[0], m[1], m[2], m[3], m[4], m[5]);
  psEscapeLF(buf);
  // 5.-7. Rectangles and colours as arrays in brackets, which every distiller takes.
  const std::string date = pdfDate();
  const bool colour = !a.color.isTransparent();
  const bool popup = popupPossible && (a.open || given(a.width) || given(a.height));
  auto rect = [&](double l, double t, double rr, double b) {
    std::snprintf(buf, sizeof buf, "/Rect [%g %g %g %g]", l, b, rr, t);
    return std::string(buf);
  };
  auto colourText = [&] {
    std::snprintf(buf, sizeof buf, "/Color [%g %g %g]", a.color.getRed() / 255.0, a.color.getGreen() / 255.0,
                  a.color.getBlue() / 255.0);
    return std::string(buf);
  };
  if (popup) {
    psEscapeLF(("[/_objdef {myPopup" + id + "} /Subtype /Popup").c_str());
    psEscapeLF(("/Parent {myParent" + id + "}").c_str());
    psEscape("/ModDate ");
    psEscapeString(UnicodeString(date.c_str(), -1, US_INV), true);
    if (flags) std::snprintf(buf, sizeof buf, "/F %d ", flags), psEscape(buf);
    if (colour) psEscapeLF(colourText().c_str());
    if (a.open) psEscapeLF("/Open true");
    psEscapeLF((rect(px1, py1, px2, py2) + " /ANN pdfmark").c_str());
  }
  psEscapeLF(((popup ? "[/_objdef {myParent" + id + "} /Subtype /" : std::string("[/Subtype /")) + subtype).c_str());
  if (flags) std::snprintf(buf, sizeof buf, "/F %d ", flags), psEscape(buf);
  psEscape("/ModDate ");
  psEscapeString(UnicodeString(date.c_str(), -1, US_INV), true);
  psEscapeLF(rect(x1, y1, x2, y2).c_str());
  if (!a.title.isEmpty()) psEscape("/Title "), psEscapeString(a.title, true);
  if (!contents.isEmpty()) psEscape("/Contents "), psEscapeString(contents, true);
  if (colour) psEscapeLF(colourText().c_str());
  if (a.open && !popup && popupPossible) psEscapeLF("/Open true");
  if (!a.iconName.isEmpty() && subtype != "FreeText") {
    psEscape("/Name ");
    psEscapeString(a.iconName, false);
    psEscapeLF(" cvn");
  }
  if (attached) psEscapeLF(("/FS {" + spec + "}").c_str());
  if (popup) psEscapeLF(("/Popup {myPopup" + id + "}").c_str());
  if (!da.empty()) psEscapeLF(("/DA (" + da + ")").c_str());
  psEscape("/ANN pdfmark");
  psPostPdfmark();
}

void RenderPRN::addOutlineItem(const Area* area, const RECT& rect) {
  const QelEngine::QLOutlineItem& item = *area->getOutlineItem();
  const int level = item.getLevel();
  if (level < 1) return;
  const UnicodeString& group = item.getGroup();
  if (group.isEmpty() && m_pdfMarkRoot.empty() && level != 1) return;
  auto mark = std::make_unique<Pdfmark>();
  mark->title = item.getTitle();
  mark->expanded = item.getExpand();
  mark->color = item.getColor();
  mark->italic = item.getFontStyle().toString() == u"italic";
  mark->bold = item.getFontWeight().toString() == u"bold";
  if (!item.internalDestination.isEmpty()) {
    mark->kind = 2;
    mark->destination = QXCommonNS::QXParser::parseInternalDestination(item.internalDestination, area->getPageNumber());
  } else if (!item.externalDestination.isEmpty() &&
             !(item.getActionType().toString() == u"gotor" &&
               QXCommonNS::QXParser::parsePDFOpenParameters(item.externalDestination, false).isNull())) {
    QXCommonNS::QXName kind = item.getActionType();
    QXValue v = kind.toString() == u"gotor"
                    ? QXCommonNS::QXParser::parsePDFOpenParameters(item.externalDestination, false)
                    : QXValue(item.externalDestination);
    const UnicodeString uri = getExternalUri(area, item.externalDestination, kind);
    if (!v.isCompound() || v.getNamedItem(QXCommonNS::QXName("uri")).isNull())
      v.setNamedItem(QXCommonNS::QXName("uri"), QXValue(uri));
    v.setNamedItem(QXCommonNS::QXName("action-type"), QXValue(kind));
    mark->kind = 3;
    mark->destination = v;
    mark->newWindow = item.getNewWindow();
  } else {
    mark->kind = 1;
    mark->page = m_pageCount;
    const bool rotated = m_landscapeAngle != 0 &&
                         GetDeviceCaps(m_hdc, PHYSICALHEIGHT) < GetDeviceCaps(m_hdc, PHYSICALWIDTH);
    mark->position = !rotated ? static_cast<float>(rect.top)
                              : static_cast<float>(~(m_landscapeAngle == 270 ? rect.right : rect.left));
  }
  std::vector<std::unique_ptr<Pdfmark>>* chain = &m_pdfMarkRoot;
  if (!group.isEmpty()) {
    auto it = m_pdfMarkGroupIndex.find(group);
    if (it == m_pdfMarkGroupIndex.end()) {
      auto heading = std::make_unique<Pdfmark>();
      heading->title = group;
      heading->color = QXColor::getTransparent();
      it = m_pdfMarkGroupIndex.emplace(group, m_pdfMarkGroups.size()).first;
      m_pdfMarkGroups.push_back(std::move(heading));
    }
    chain = &m_pdfMarkGroups[it->second]->children;
  }
  // Down the last entries to the level above.
  for (int l = 1; l < level; ++l) {
    if (chain->empty()) return;  // a level that skips its parent
    chain = &chain->back()->children;
  }
  chain->push_back(std::move(mark));
}

void RenderPRN::putBookmarkTitle(const UnicodeString& title) {
  psEscape("[/Title ");
  psEscapeString(title.length() > 104 ? UnicodeString(title, 0, 100) + u" ..." : title, true);
}

QXValue RenderPRN::bookmarkDestination(const QXValue& destination) const {
  QXValue d = destination;
  const QXValue page = destination.getNamedItem(QXCommonNS::QXName("page"));
  if (!page.isInteger()) return d;
  const int n = std::max(0, page.getIntegerValue() - m_firstPageNumber + 1);
  d.setNamedItem(QXCommonNS::QXName("page"), QXValue(n));
  if (destination.getNamedItem(QXCommonNS::QXName("top")).isNull() && !m_pageSizes.empty()) {
    const size_t index = std::min<size_t>(n > 0 ? static_cast<size_t>(n - 1) : 0, m_pageSizes.size() - 1);
    d.setNamedItem(QXCommonNS::QXName("top"), QXValue(static_cast<double>(m_pageSizes[index].second), QXCommonNS::QXUnitPt));
  }
  return d;
}

void RenderPRN::putPostScriptMarks(const std::vector<std::unique_ptr<Pdfmark>>& entries) {
  if (!entries.empty()) m_pdfMarkStarted = true;
  char buf[160];
  for (const auto& e : entries) {
    putBookmarkTitle(e->title);
    if (!e->children.empty()) {
      const int count = static_cast<int>(e->children.size());
      std::snprintf(buf, sizeof buf, "/Count %d", e->expanded ? count : -count);
      psEscapeLF(buf);
    }
    if (!e->color.isTransparent()) {
      const uint32_t rgb = e->color.getRGB();
      std::snprintf(buf, sizeof buf, "/C [%g %g %g]", ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                    (rgb & 0xFF) / 255.0);
      psEscapeLF(buf);
    }
    if (e->italic || e->bold) {
      std::snprintf(buf, sizeof buf, "/F %d", (e->italic ? 1 : 0) + (e->bold ? 2 : 0));
      psEscapeLF(buf);
    }
    switch (e->kind) {
      case 0: psEscape("/Page 0"); break;
      case 1:
        if (e->position >= 0)
          std::snprintf(buf, sizeof buf, "/Page %u /View [/XYZ null %d null]", e->page, static_cast<int>(e->position));
        else
          std::snprintf(buf, sizeof buf, "/Page %u /View [/XYZ %d null null]", e->page,
                        ~static_cast<int>(e->position));
        psEscape(buf);
        break;
      case 2: putDestination(bookmarkDestination(e->destination)); break;
      default: {
        const UnicodeString type = e->destination.getNamedItem(QXCommonNS::QXName("action-type")).toString();
        const UnicodeString uri = e->destination.getNamedItem(QXCommonNS::QXName("uri")).toString();
        putExternalAction(type, uri, e->destination, e->newWindow);
      }
    }
    psEscapeLF(" /OUT pdfmark");
    putPostScriptMarks(e->children);
  }
}

void RenderPRN::putBookmarkTree(const QXValue& first) {
  char buf[160];
  for (QXValue entry = first; !entry.isNull() && !entry.isEmpty();
       entry = entry.getNamedItem(QXCommonNS::QXName("next"))) {
    auto item = [&](const char* name) { return entry.getNamedItem(QXCommonNS::QXName(name)); };
    auto text = [&](const char* name) {
      const QXValue v = item(name);
      return v.isNull() ? UnicodeString() : v.toString();
    };
    putBookmarkTitle(text("title"));
    int count = 0;
    for (QXValue c = item("children"); !c.isNull() && !c.isEmpty(); c = c.getNamedItem(QXCommonNS::QXName("next")))
      ++count;
    if (count != 0) {
      std::snprintf(buf, sizeof buf, "/Count %d ", text("starting-state") == u"show" ? count : -count);
      psEscape(buf);
    }
    const QXValue colour = item("color");
    if (colour.isColor()) {
      const QXColor c = colour.getColorValue();
      if (!c.isTransparent()) {
        const uint32_t rgb = c.getRGB();
        std::snprintf(buf, sizeof buf, "/C [%g %g %g] ", ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                      (rgb & 0xFF) / 255.0);
        psEscape(buf);
      }
    }
    const int flags = (text("font-style") == u"italic" ? 1 : 0) + (text("font-weight") == u"bold" ? 2 : 0);
    if (flags) {
      std::snprintf(buf, sizeof buf, "/F %d ", flags);
      psEscape(buf);
    }
    const UnicodeString internal = text("internal-destination"), external = text("external-destination");
    if (!internal.isEmpty()) {
      putDestination(bookmarkDestination(QXCommonNS::QXParser::parseInternalDestination(internal, 1)));
    } else if (!external.isEmpty()) {
      // Taken as given: no base URI and no new-window setting here.
      UnicodeString kind = text("action-type");
      if (kind.isEmpty() || kind == u"auto") {
        const bool launchRelative =
            getFormatter() && getFormatter()->getSettings()->getPDFSettings()->isLaunchRelativeLinks();
        kind = launchRelative && !QXCommonNS::QXUri(external, 4).isAbsolute() ? u"launch" : u"uri";
      }
      const QXValue value =
          kind == u"gotor" ? QXCommonNS::QXParser::parsePDFOpenParameters(external, false) : QXValue(external);
      putExternalAction(kind, external, value, QXCommonNS::QXName());
    } else {
      psEscape("/Page 0");
    }
    psEscapeLF(" /OUT pdfmark");
    putBookmarkTree(item("children"));
  }
}

void RenderPRN::putDocumentView(const Area* root) {
  UnicodeString mode = m_pdfMarkStarted ? u"UseOutlines" : u"UseNone";
  if (root) {
    const QXValue v = root->getDocumentInfo(QXCommonNS::QXName("page-mode"));
    UnicodeString asked = v.isNull() ? UnicodeString() : v.toString();
    asked.toLower();
    static const char16_t* const kModes[] = {u"UseNone", u"UseOutlines", u"UseThumbs", u"FullScreen", u"UseOC",
                                             u"UseAttachments"};
    for (const char16_t* m : kModes) {
      UnicodeString lower(m);
      if (lower.toLower() == asked) mode = m;
    }
  }
  std::string name;
  mode.toUTF8String(name);
  psEscape("/pdfmark where{pop");
  psEscape(("[/PageMode /" + name).c_str());
  QXValue open;
  if (root) {
    const QXValue v = root->getDocumentInfo(QXCommonNS::QXName("open-action"));
    if (!v.isNull() && !v.toString().isEmpty())
      open = QXCommonNS::QXParser::parseInternalDestination(v.toString(), 1);
  }
  auto item = [&](const char* name) {
    return open.isNull() ? QXValue() : open.getNamedItem(QXCommonNS::QXName(name));
  };
  const QXValue named = item("named"), script = item("javascript"), dest = item("nameddest"), page = item("page");
  if (!named.isNull()) {
    psEscape("/Action <</S /Named /N");
    psEscapeString(named.toString(), false);
    psEscapeLF(" cvn>>");
  } else if (!script.isNull()) {
    psEscape("/Action <</S /JavaScript /JS");
    psEscapeString(script.toString(), false);
    psEscapeLF(">>");
  } else if ((!dest.isNull() && !dest.toString().isEmpty()) || page.isInteger()) {
    psEscape(" ");
    putDestination(localDestination(open));
  } else {
    // The document opens on its first page.
    QXValue first(1);
    first.setNamedItem(QXCommonNS::QXName("page"), QXValue(1));
    first.setNamedItem(QXCommonNS::QXName("view"), QXValue(QXCommonNS::QXName("xyz")));
    psEscape(" ");
    putDestination(first);
  }
  psEscapeLF("/DOCVIEW pdfmark}if");
}

UnicodeString RenderPRN::getDefaultPrinter() {
  PRINTDLGW pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE;
  if (!PrintDlgW(&pd)) return UnicodeString();
  const std::u16string name = fpwin32::DevNamesDevice(pd.hDevNames);
  if (pd.hDC) DeleteDC(pd.hDC);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
  return UnicodeString(name.data(), static_cast<int32_t>(name.size()));
}

HGLOBAL RenderPRN::getPrinterDevice(UnicodeString& printerName, QXCommonNS::QXPtr<Formatter>, long* fromPage,
                                    long* toPage, long* copies, bool* collate, bool noDialog, const DEVMODEW* devMode) {
  if (devMode && printerName.isEmpty()) printerName = render_prn::deviceNameOf(*devMode);
  DEVMODEW chosen{};
  long wantCopies = copies ? *copies : 1;
  bool wantCollate = collate && *collate;
  if (noDialog) {
    if (printerName == u"@STDPRN") printerName = getDefaultPrinter();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printerName.getTerminatedBuffer()), &printer, nullptr))
      QelRender::issueError(QelRender::RENDER_PRINTER_NOT_FOUND, printerName);
    DEVMODEW in{};
    if (devMode) std::memcpy(&in, devMode, std::min<size_t>(devMode->dmSize, sizeof in));
    const LONG r = DocumentPropertiesW(nullptr, printer, nullptr, &chosen, devMode ? &in : nullptr,
                                       DM_OUT_BUFFER | (devMode ? DM_IN_BUFFER : 0));
    ClosePrinter(printer);
    if (r < 1) QelRender::issueError(QelRender::RENDER_PRINTER_NOT_FOUND, printerName);
  } else {
    // The dialog, seeded with the caller's settings and printer.
    const long from = fromPage ? *fromPage : 1, to = toPage ? *toPage : 0;
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDC | PD_NOSELECTION | PD_HIDEPRINTTOFILE | (wantCollate ? PD_COLLATE : 0) |
               (from > 1 || to != 0 ? PD_PAGENUMS : 0);
    pd.nMinPage = 1;
    pd.nMaxPage = 0xFFFF;
    pd.nFromPage = static_cast<WORD>(std::clamp<long>(from, 0, 0xFFFF));
    pd.nToPage = static_cast<WORD>(std::clamp<long>(to, 0, 0xFFFF));
    pd.nCopies = static_cast<WORD>(std::clamp<long>(wantCopies, 1, 0xFFFF));
    if (devMode) {
      const size_t size = std::min<size_t>(devMode->dmSize, sizeof(DEVMODEW));
      pd.hDevMode = GlobalAlloc(GHND, sizeof(DEVMODEW));
      if (void* p = pd.hDevMode ? GlobalLock(pd.hDevMode) : nullptr) {
        std::memcpy(p, devMode, size);
        GlobalUnlock(pd.hDevMode);
      }
    }
    if (!printerName.isEmpty())
      pd.hDevNames = fpwin32::MakeDevNames(std::u16string(printerName.getBuffer(), printerName.length()));
    const bool ok = PrintDlgW(&pd);
    const auto* mode = ok && pd.hDevMode ? static_cast<const DEVMODEW*>(GlobalLock(pd.hDevMode)) : nullptr;
    if (mode) {
      std::memcpy(&chosen, mode, std::min<size_t>(std::min<size_t>(mode->dmSize, sizeof chosen), GlobalSize(pd.hDevMode)));
      GlobalUnlock(pd.hDevMode);
    }
    const std::u16string device = fpwin32::DevNamesDevice(pd.hDevNames);
    if (pd.hDC) DeleteDC(pd.hDC);
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    if (!mode) QelRender::issueError(QelRender::RENDER_PRINT_CANCELED);
    if (!device.empty()) {
      // The chosen printer's name goes into the settings as well.
      std::fill(std::begin(chosen.dmDeviceName), std::end(chosen.dmDeviceName), u'\0');
      std::copy_n(device.begin(), std::min<size_t>(device.size(), CCHDEVICENAME - 1), chosen.dmDeviceName);
      printerName = UnicodeString(device.data(), static_cast<int32_t>(device.size()));
    } else {
      printerName = render_prn::deviceNameOf(chosen);
    }
    const bool pages = pd.Flags & PD_PAGENUMS;
    if (fromPage) *fromPage = pages ? pd.nFromPage : 1;
    if (toPage) *toPage = pages ? pd.nToPage : 0;
    wantCopies = pd.nCopies;
    wantCollate = pd.Flags & PD_COLLATE;
  }
  if (noDialog) printerName = render_prn::deviceNameOf(chosen);
  if (wantCopies > 1) {
    LPCWSTR name = reinterpret_cast<LPCWSTR>(printerName.getTerminatedBuffer());
    int most = DeviceCapabilitiesW(name, nullptr, DC_COPIES, nullptr, &chosen);
    if (most == -1) most = 1;
    wantCopies = std::min<long>(wantCopies, std::max(most, 1));
    chosen.dmCopies = static_cast<int16_t>(wantCopies);
    chosen.dmFields |= DM_COPIES;
    const int fields = DeviceCapabilitiesW(name, nullptr, DC_FIELDS, nullptr, &chosen);
    const bool driverCollates = fields > 0 && (static_cast<DWORD>(fields) & DM_COLLATE);
    if (wantCollate && driverCollates) {
      chosen.dmCollate = DMCOLLATE_TRUE;
      chosen.dmFields |= DM_COLLATE;
    }
    if (!wantCollate || driverCollates) {
      wantCopies = 1;  // the driver makes the copies
    } else {
      chosen.dmCopies = 1;  // the caller repeats the job
    }
  }
  if (copies) *copies = wantCopies;
  if (collate) *collate = wantCollate;
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DEVMODEW) + chosen.dmDriverExtra);
  if (void* p = GlobalLock(block)) {
    std::memcpy(p, &chosen, sizeof chosen);
    GlobalUnlock(block);
  }
  return block;
}

std::pair<double, double> RenderPRN::psPoint(const QXPointT& p) const {
  // Through the context's own mapping, without rounding to whole dots.
  const cairo_matrix_t m = gdi::logicalToDevice(m_hdc);
  double dx = getLogLengthF(p.x), dy = getLogLengthF(p.y);
  cairo_matrix_transform_point(&m, &dx, &dy);
  const double x = dx + GetDeviceCaps(m_hdc, PHYSICALOFFSETX), y = dy + GetDeviceCaps(m_hdc, PHYSICALOFFSETY);
  return {x * 72.0 / GetDeviceCaps(m_hdc, LOGPIXELSX),
          (GetDeviceCaps(m_hdc, PHYSICALHEIGHT) - y) * 72.0 / GetDeviceCaps(m_hdc, LOGPIXELSY)};
}

void RenderPRN::putPrologue() {
  psEscapeLF("gsave initmatrix");
  putLandscapeRotation();
}

void RenderPRN::putLandscapeRotation() {
  const int pw = GetDeviceCaps(m_hdc, PHYSICALWIDTH), ph = GetDeviceCaps(m_hdc, PHYSICALHEIGHT);
  if (ph < pw && m_landscapeAngle != 0) {
    char buf[96];
    if (m_landscapeAngle == 270)
      std::snprintf(buf, sizeof buf, "0 %g translate 270 rotate", pw * 72.0 / GetDeviceCaps(m_hdc, LOGPIXELSX));
    else
      std::snprintf(buf, sizeof buf, "%g 0 translate 90 rotate", ph * 72.0 / GetDeviceCaps(m_hdc, LOGPIXELSY));
    psEscapeLF(buf);
  }
}

std::array<double, 6> RenderPRN::getPSMatrix() const {
  const auto o = psPoint(QXPointT(QXLength(0.0f), QXLength(0.0f)));
  const auto x = psPoint(QXPointT(QXLength(100.0f), QXLength(0.0f)));
  const auto y = psPoint(QXPointT(QXLength(0.0f), QXLength(100.0f)));
  return {(x.first - o.first) / 100, (x.second - o.second) / 100, (y.first - o.first) / 100,
          (y.second - o.second) / 100, o.first, o.second};
}

std::array<double, 6> RenderPRN::multiply(const std::array<double, 6>& a, const std::array<double, 6>& b) {
  return {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],        a[2] * b[0] + a[3] * b[2],
          a[2] * b[1] + a[3] * b[3],        a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

void RenderPRN::putPSColor(const QXColor& c) {
  char buf[160];
  if (c.isCMYK()) {
    std::snprintf(buf, sizeof buf, "%g %g %g %g setcmykcolor", c.getCyan(), c.getMagenta(), c.getYellow(), c.getBlack());
  } else if (c.isGray()) {
    std::snprintf(buf, sizeof buf, "%g setgray", c.getGray());
  } else if (c.isSpot()) {
    psEscapeLF("[/Separation");
    psEscapeString(c.getColorant(), true);
    if (c.getCyan() + c.getMagenta() + c.getYellow() + c.getBlack() > 0)
      std::snprintf(buf, sizeof buf, "/DeviceCMYK { pop %g %g %g %g }", c.getCyan(), c.getMagenta(), c.getYellow(),
                    c.getBlack());
    else
      std::snprintf(buf, sizeof buf, "/DeviceRGB { pop %g %g %g }", c.getRed() / 255.0, c.getGreen() / 255.0,
                    c.getBlue() / 255.0);
    psEscapeLF(buf);
    std::snprintf(buf, sizeof buf, "] setcolorspace %g setcolor", c.getTint());
  } else {
    std::snprintf(buf, sizeof buf, "%g %g %g setrgbcolor", c.getRed() / 255.0, c.getGreen() / 255.0, c.getBlue() / 255.0);
  }
  psEscapeLF(buf);
}

std::string RenderPRN::dashLine(const UnicodeString& style, double t, double p) {
  const double w = std::max(t, 0.5);
  char buf[160];
  if (style == u"dashed") std::snprintf(buf, sizeof buf, "[%g %g] %g setdash 0 setlinecap", 4 * w, 2 * w, 2 * w + p);
  else if (style == u"dot-dash")
    std::snprintf(buf, sizeof buf, "[%g %g %g %g] %g setdash 0 setlinecap", 4 * w, w, w, w, 2 * w + p);
  else if (style == u"dot-dot-dash")
    std::snprintf(buf, sizeof buf, "[%g %g %g %g %g %g] %g setdash 0 setlinecap", 5 * w, w, w, w, w, w, 2.5 * w + p);
  else if (style == u"dotted") std::snprintf(buf, sizeof buf, "[0 %g] %g setdash 1 setlinecap", 2.5 * w, p);
  else if (style == u"solid") std::snprintf(buf, sizeof buf, "[] 0 setdash 1 setlinecap");
  else return std::string();
  return buf;
}

void RenderPRN::getArcControlPoints(const QXPointF& c, double rx, double ry, const QXPointF& p0, const QXPointF& p1,
                                    QXPointF& first, QXPointF& second) {
  const double x0 = p0.x - c.x, y0 = p0.y - c.y, x1 = p1.x - c.x, y1 = p1.y - c.y;
  const double t0 = std::acos(std::clamp(x0 / rx, -1.0, 1.0)), t1 = std::acos(std::clamp(x1 / rx, -1.0, 1.0));
  const double delta = std::fabs(t0 - t1);
  const double k = delta < M_PI / 2 ? 4.0 / 3 * std::tan(delta / 4) / std::tan(delta / 2) : 4.0 / 3 * (std::sqrt(2.0) - 1);
  const double a0 = x0 / (rx * rx), b0 = y0 / (ry * ry), a1 = x1 / (rx * rx), b1 = y1 / (ry * ry);
  double u, v;
  if (a0 == 0) v = 1 / b0, u = (1 - b1 / b0) / a1;
  else if (b0 == 0) u = 1 / a0, v = (1 - a1 / a0) / b1;
  else if (a1 == 0) v = 1 / b1, u = (1 - b0 / b1) / a0;
  else if (b1 != 0) u = (1 - b1 / b0) / (a1 - a0 * b1 / b0), v = (1 - a0 * u) / b0;
  else u = 1 / a1, v = (1 - a0 / a1) / b0;
  const double eps = 1.0 / (1 << 23);
  auto beyond = [&](double w, double e0, double e1) {
    if ((w - e0 > eps && w - e1 > eps) || (e0 - w > eps && e1 - w > eps))
      return std::fabs(w - e0) < std::fabs(w - e1) ? e0 : e1;
    return w;
  };
  u = beyond(u, x0, x1);
  v = beyond(v, y0, y1);
  auto mix = [&](double p, double t) { return std::isnan(t) ? p : p + k * (t - p); };
  first = QXPointF(static_cast<float>(mix(x0, u) + c.x), static_cast<float>(mix(y0, v) + c.y));
  second = QXPointF(static_cast<float>(mix(x1, u) + c.x), static_cast<float>(mix(y1, v) + c.y));
}

namespace {

QXPointT toLength(const QXPointF& p) { return QXPointT(QXLength(p.x), QXLength(p.y)); }

}  // namespace

void RenderPRN::drawBorder(const BorderPoints& points, const BorderInfo& info) {
  const UnicodeString side = info.side.toString();
  const int index = side == u"top" ? 0 : side == u"right" ? 1 : side == u"bottom" ? 2 : side == u"left" ? 3 : -1;
  if (!m_psPassThrough || index < 0) {
    RenderWIN::drawBorder(points, info);
    return;
  }
  const bool vertical = index == 1 || index == 3;
  const QXPointT* p = points.p;
  const double t = vertical ? std::fabs(p[3].x.getPoints() - p[0].x.getPoints())
                            : std::fabs(p[3].y.getPoints() - p[0].y.getPoints());
  double sx = (p[0].x.getPoints() + p[3].x.getPoints()) / 2, sy = (p[0].y.getPoints() + p[3].y.getPoints()) / 2;
  double ex = (p[1].x.getPoints() + p[2].x.getPoints()) / 2, ey = (p[1].y.getPoints() + p[2].y.getPoints()) / 2;
  // Clockwise round the box: the side's direction and the way into the box.
  static const double along[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  static const double inward[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
  const double ax = along[index][0], ay = along[index][1], nx = inward[index][0], ny = inward[index][1];
  // A rounded end as one quarter of an ellipse round C: from the line through
  // C along the side to the centre line (start), or back (end).
  struct Quarter {
    bool on = false;
    QXPointF from, c1, c2, to;
  } start, end;
  const QXRectT& bb = info.borderBox;
  const double bl = bb.left.getPoints(), bt = bb.top.getPoints(), br = bb.right.getPoints(), bbot = bb.bottom.getPoints();
  if (br > bl && bbot > bt) {
    const double d = index == 0 ? p[3].y.getPoints() - bt
                     : index == 1 ? br - p[3].x.getPoints()
                     : index == 2 ? bbot - p[3].y.getPoints()
                                  : p[3].x.getPoints() - bl;
    const double corners[4][2] = {{bl, bt}, {br, bt}, {br, bbot}, {bl, bbot}};
    auto quarter = [&](const QelEngine::LSize& radii, int corner, const QXCommonNS::QXName& cornerSide, bool atStart, Quarter& q) {
      if (!(d > 0)) return;
      const QXPointT pos = QelRender::RenderDevice::getRoundPosition(radii, QXLength(static_cast<float>(d)), cornerSide,
                                                                    static_cast<float>(1 - t / (2 * d)));
      if (pos.x.getPoints() == 0) return;
      const double rAlong = vertical ? radii.height.getPoints() : radii.width.getPoints();
      const double rAcross = vertical ? radii.width.getPoints() : radii.height.getPoints();
      const double sign = atStart ? 1 : -1;
      const double cx = corners[corner][0] + sign * ax * rAlong + nx * rAcross;
      const double cy = corners[corner][1] + sign * ay * rAlong + ny * rAcross;
      const double mx = atStart ? sx : ex, my = atStart ? sy : ey;
      const QXPointT& outerPoint = atStart ? p[0] : p[1];
      const double across = std::fabs((cx - mx) * nx + (cy - my) * ny);
      const double alongR =
          std::fabs((cx - outerPoint.x.getPoints()) * ax + (cy - outerPoint.y.getPoints()) * ay) - t / 2;
      const QXPointF onParallel(static_cast<float>(cx - sign * ax * alongR), static_cast<float>(cy - sign * ay * alongR));
      const QXPointF onCentre(static_cast<float>(cx - nx * across), static_cast<float>(cy - ny * across));
      q.on = true;
      q.from = atStart ? onParallel : onCentre;
      q.to = atStart ? onCentre : onParallel;
      const double rx = vertical ? across : alongR, ry = vertical ? alongR : across;
      getArcControlPoints(QXPointF(static_cast<float>(cx), static_cast<float>(cy)), rx, ry, q.from, q.to, q.c1, q.c2);
    };
    quarter(info.startRadius, index, info.side, true, start);
    quarter(info.endRadius, (index + 1) & 3, info.getNextSide(), false, end);
  }
  const UnicodeString style = info.style.toString();
  if (style == u"dotted") {
    // Dots are round: plain ends pulled in by half a dot.
    const double h = t / 2;
    if (!start.on) sx += h * ax, sy += h * ay;
    if (!end.on) ex -= h * ax, ey -= h * ay;
  }
  char buf[240];
  putPrologue();
  if (info.clipPoints.size() == 4) {
    std::string clip;
    for (int i = 0; i < 4; ++i) {
      const auto q = psPoint(info.clipPoints[static_cast<size_t>(i)]);
      std::snprintf(buf, sizeof buf, i == 0 ? "newpath %g %g moveto " : i < 3 ? "%g %g lineto " : "%g %g lineto closepath clip",
                    q.first, q.second);
      clip += buf;
    }
    psEscapeLF(clip.c_str());
  }
  std::snprintf(buf, sizeof buf, "%g setlinewidth ", t);
  const std::string width = buf, dash = dashLine(style, t, info.dashOffset.getPoints());
  psEscape(width.c_str());
  psEscapeLF(dash.empty() ? width.c_str() : dash.c_str());
  putPSColor(info.color);
  if (start.on) {
    const auto a = psPoint(toLength(start.from)), c1 = psPoint(toLength(start.c1)), c2 = psPoint(toLength(start.c2)),
               b = psPoint(toLength(start.to));
    std::snprintf(buf, sizeof buf, "newpath %g %g moveto %g %g %g %g %g %g curveto", a.first, a.second, c1.first,
                  c1.second, c2.first, c2.second, b.first, b.second);
  } else {
    const auto a = psPoint(QXPointT(QXLength(static_cast<float>(sx)), QXLength(static_cast<float>(sy))));
    std::snprintf(buf, sizeof buf, "newpath %g %g moveto", a.first, a.second);
  }
  psEscapeLF(buf);
  if (end.on) {
    const auto a = psPoint(toLength(end.from)), c1 = psPoint(toLength(end.c1)), c2 = psPoint(toLength(end.c2)),
               b = psPoint(toLength(end.to));
    std::snprintf(buf, sizeof buf, "%g %g lineto %g %g %g %g %g %g curveto stroke", a.first, a.second, c1.first,
                  c1.second, c2.first, c2.second, b.first, b.second);
  } else {
    const auto b = psPoint(QXPointT(QXLength(static_cast<float>(ex)), QXLength(static_cast<float>(ey))));
    std::snprintf(buf, sizeof buf, "%g %g lineto stroke", b.first, b.second);
  }
  psEscape(buf);
  psEscapeLF(" grestore");
}

void RenderPRN::clipBorderPath(const QXRectT& outer, const QXRectT& inner, const QelEngine::QLBorder* border, float f) {
  if (!m_psPassThrough) {
    m_borderClips.push_back(false);
    RenderWIN::clipBorderPath(outer, inner, border, f);
    return;
  }
  m_borderClips.push_back(true);
  auto edge = [f](const QXLength& o, const QXLength& i) { return o.getPoints() + f * (i.getPoints() - o.getPoints()); };
  const double l = edge(outer.left, inner.left), t = edge(outer.top, inner.top), r = edge(outer.right, inner.right),
               b = edge(outer.bottom, inner.bottom);
  const double ol = outer.left.getPoints(), ot = outer.top.getPoints(), orr = outer.right.getPoints(),
               ob = outer.bottom.getPoints();
  const QXLength d(static_cast<float>(inner.top.getPoints() - ot));
  // Clockwise from the top-left, as the border numbers its corners.
  static const char* const sides[4] = {"top", "right", "bottom", "left"};
  const double outerCorner[4][2] = {{ol, ot}, {orr, ot}, {orr, ob}, {ol, ob}};
  const double clipCorner[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
  const double into[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  // How far the clip rectangle lies inside the outer one at each corner.
  const double inset[4][2] = {{l - ol, t - ot}, {orr - r, t - ot}, {orr - r, ob - b}, {l - ol, ob - b}};
  const float halfW = static_cast<float>((orr - ol) / 2), halfH = static_cast<float>((ob - ot) / 2);
  putPrologue();
  char buf[240];
  auto point = [&](double x, double y) { return psPoint(QXPointT(QXLength(static_cast<float>(x)), QXLength(static_cast<float>(y)))); };
  for (int i = 0; i < 4; ++i) {
    QelEngine::LSize radii = border ? border->getBorderRadius(i, QXLength(0.0f)) : QelEngine::LSize(QXLength(0.0f), QXLength(0.0f));
    radii.width = QXLength(std::min<float>(radii.width.getPoints(), halfW));
    radii.height = QXLength(std::min<float>(radii.height.getPoints(), halfH));
    const QXPointT pos = border ? QelRender::RenderDevice::getRoundPosition(radii, d, QXCommonNS::QXName(sides[i]), f)
                                : QXPointT(0.0f, 0.0f);
    if (pos.x.getPoints() == 0) {
      const auto q = point(clipCorner[i][0], clipCorner[i][1]);
      std::snprintf(buf, sizeof buf, i == 0 ? "newpath %g %g moveto" : "%g %g lineto", q.first, q.second);
      psEscapeLF(buf);
      continue;
    }
    const double rx = radii.width.getPoints(), ry = radii.height.getPoints();
    const double cx = outerCorner[i][0] + into[i][0] * rx, cy = outerCorner[i][1] + into[i][1] * ry;
    const QXPointF c(static_cast<float>(cx), static_cast<float>(cy));
    const QXPointF m(static_cast<float>(outerCorner[i][0] + pos.x.getPoints()),
                     static_cast<float>(outerCorner[i][1] + pos.y.getPoints()));
    // The edge before the corner is vertical at the top-left and bottom-right.
    const bool verticalBefore = i == 0 || i == 2;
    const QXPointF before = verticalBefore ? QXPointF(static_cast<float>(clipCorner[i][0]), c.y)
                                           : QXPointF(c.x, static_cast<float>(clipCorner[i][1]));
    const QXPointF after = verticalBefore ? QXPointF(c.x, static_cast<float>(clipCorner[i][1]))
                                          : QXPointF(static_cast<float>(clipCorner[i][0]), c.y);
    // The ellipse the clip edge meets: the corner's, moved in with the edges.
    const double ex = rx - inset[i][0], ey = ry - inset[i][1];
    QXPointF a1, a2, b1, b2;
    getArcControlPoints(c, ex, ey, before, m, a1, a2);
    getArcControlPoints(c, ex, ey, m, after, b1, b2);
    const auto q0 = point(before.x, before.y), q1 = point(a1.x, a1.y), q2 = point(a2.x, a2.y), q3 = point(m.x, m.y),
               q4 = point(b1.x, b1.y), q5 = point(b2.x, b2.y), q6 = point(after.x, after.y);
    std::snprintf(buf, sizeof buf, i == 0 ? "%g %g moveto %g %g %g %g %g %g curveto" : "%g %g lineto %g %g %g %g %g %g curveto",
                  q0.first, q0.second, q1.first, q1.second, q2.first, q2.second, q3.first, q3.second);
    std::string line = i == 0 ? std::string("newpath ") + buf : std::string(buf);
    std::snprintf(buf, sizeof buf, " %g %g %g %g %g %g curveto", q4.first, q4.second, q5.first, q5.second, q6.first,
                  q6.second);
    psEscapeLF((line + buf).c_str());
  }
  psEscapeLF(" closepath clip");
}

void RenderPRN::endClipBorderPath() {
  const bool written = !m_borderClips.empty() && m_borderClips.back();
  if (!m_borderClips.empty()) m_borderClips.pop_back();
  if (written) psEscapeLF(" grestore");
  else RenderWIN::endClipBorderPath();
}

void RenderPRN::drawRegistrationLine(const QXPointT& p1, const QXPointT& p2, QXLength width, const QXColor* color) {
  if (!m_psPassThrough) {
    RenderWIN::drawRegistrationLine(p1, p2, width, color);
    return;
  }
  char buf[160];
  putPrologue();
  std::snprintf(buf, sizeof buf, "%g setlinewidth ", width.getPoints());
  psEscape(buf);
  psEscapeLF("[] 0 setdash 0 setlinecap");
  if (color && !color->isTransparent()) {
    putPSColor(*color);
  } else {
    // The registration colour: every separation at full tint.
    psEscapeLF("[/Separation");
    psEscapeString(UnicodeString(), true);
    psEscapeLF("/DeviceCMYK { pop 1 1 1 1 }");
    psEscapeLF("] setcolorspace 1 setcolor");
  }
  const auto a = psPoint(p1), b = psPoint(p2);
  std::snprintf(buf, sizeof buf, "newpath %g %g moveto ", a.first, a.second);
  psEscape(buf);
  std::snprintf(buf, sizeof buf, "%g %g lineto stroke", b.first, b.second);
  psEscape(buf);
  psEscapeLF(" grestore");
}

}  // namespace QelGdiCtl
