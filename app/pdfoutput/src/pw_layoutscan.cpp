// The layout analyser behind the frame finder interface. Every library call
// sits inside a catch-all: a throwing analyser means no frame.
#include "pdfoutput/pw_layoutscan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "document/app_context.h"
#include "document/page_rotation.h"
#include "layoutscan/layoutscan_api.h"
#include "pdfoutput/pw_image_analyzer.h"
#include "pagectl/pdfctrl_document.h"
#include "uicommon/qxm_geometry.h"

namespace {

std::string NarrowText(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Points to twips, truncated toward zero and kept inside LONG.
LONG PointsToTwips(float pt) {
  const double t = std::trunc(double(pt) * 20.0);
  if (!(t > double(std::numeric_limits<LONG>::min()))) return std::numeric_limits<LONG>::min();
  if (t >= double(std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(t);
}

}  // namespace

CPWLayoutscan::~CPWLayoutscan() { Close(); }

CPWLayoutscan::PageView CPWLayoutscan::ActivePageView(int page) {
  PageView v;
  CPenwickDoc* doc = GetAppContext().activeDoc;
  if (!doc) return v;
  // The analyser reads the page as the file turns it: only the turn the
  // document added on top of that is undone here.
  v.rotation = GetPageRotationDelta(*doc, page);
  if (doc->m_pPdfDocument) v.size = doc->m_pPdfDocument->getRotationPageSize(page);
  return v;
}

RECT CPWLayoutscan::FrameFromPoints(float x0, float y0, float x1, float y1) {
  RECT r{PointsToTwips(std::min(x0, x1)), PointsToTwips(std::min(y0, y1)), PointsToTwips(std::max(x0, x1)),
         PointsToTwips(std::max(y0, y1))};
  if (r.left <= std::numeric_limits<LONG>::max() - 4) r.left += 4;
  if (r.top <= std::numeric_limits<LONG>::max() - 4) r.top += 4;
  return r;
}

int CPWLayoutscan::Open(const icu::UnicodeString& path, const icu::UnicodeString& password) {
  Close();
  try {
    const std::string file = NarrowText(path);
    int32_t needPassword = 0;
    if (Layoutscan_OpenPdfFileFname(&m_handle, &m_stream, file.c_str(), &needPassword, 0, nullptr, 1, nullptr) != 0) {
      // A failed open may still have handed out what it made.
      Close();
      return 0;
    }
    if (!m_handle) return 0;
    if (needPassword) {
      const std::string word = NarrowText(password);
      bool opened = Layoutscan_GetPassword(m_handle, 1, word.c_str()) == 0;
      // The second mode is only a verdict; it counts when the paper then
      // answers page calls (a page count), never on its own.
      if (!opened && Layoutscan_GetPassword(m_handle, 2, word.c_str()) == 0)
        opened = Layoutscan_GetPageCount(m_handle) > 0;
      if (!opened) {
        Close();
        return 0;
      }
    }
    // Page calls need the count first.
    m_pageCount = Layoutscan_GetPageCount(m_handle);
    if (m_pageCount < 1) {
      Close();
      return 0;
    }
    return 1;
  } catch (...) {
    Close();
    return 0;
  }
}

void CPWLayoutscan::Close() {
  if (m_handle || m_stream) {
    // The library takes back the stream it made, with or without a handle.
    try {
      Layoutscan_ClosePdfFileFname(m_handle, m_stream);
    } catch (...) {
    }
  }
  m_handle = nullptr;
  m_stream = nullptr;
  m_pageCount = 0;
}

int CPWLayoutscan::GetRectOfPage(int page, POINT point, RECT& frame) {
  if (!m_handle || page < 1 || page > m_pageCount) return 0;
  try {
    const PageView view = ActivePageView(page);
    const POINT p = QXMFCCommon::qxm_TransCoordAPI2CTRL_Pnt(view.rotation, view.size, point);
    PointList points{FloatPointTD{float(p.x) / 20.0f, float(p.y) / 20.0f}};
    RectArray found;
    if (Layoutscan_GetIndicateRectOfPage(m_handle, page, &points, &found) != 0 || found.size() < 1) return 0;
    const RectTD r = found[0];
    if (r.x1 < 0) return 0;
    RECT out = FrameFromPoints(r.x1, r.y1, r.x2, r.y2);
    QXMFCCommon::qxm_TransCoordCTRL2API_Rect(view.rotation, view.size, out);
    frame = out;
    return 1;
  } catch (...) {
    return 0;
  }
}

int CPWLayoutscan::GetRectOfPageByRect(int page, const RECT& range, std::vector<RECT>& frames) {
  const int before = static_cast<int>(frames.size());
  if (!m_handle || page < 1 || page > m_pageCount) return before;
  try {
    const PageView view = ActivePageView(page);
    RECT area = range;
    QXMFCCommon::qxm_TransCoordAPI2CTRL_Rect(view.rotation, view.size, area);
    const float from[2] = {float(area.left) / 20.0f, float(area.top) / 20.0f};
    const float to[2] = {float(area.right) / 20.0f, float(area.bottom) / 20.0f};
    int32_t count = 0;
    RectArray found;
    if (Layoutscan_GetIndicateRectOfPageByRect(m_handle, page, from, to, &count, &found) != 0) return before;
    std::vector<RECT> added;
    for (int i = 0; i < found.size() && frames.size() + added.size() < kMaxAnalyzedFrames; ++i) {
      const RectTD r = found[i];
      if (r.x1 < 0) continue;
      RECT out = FrameFromPoints(r.x1, r.y1, r.x2, r.y2);
      QXMFCCommon::qxm_TransCoordCTRL2API_Rect(view.rotation, view.size, out);
      added.push_back(out);
    }
    frames.insert(frames.end(), added.begin(), added.end());
  } catch (...) {
  }
  return static_cast<int>(frames.size());
}

std::unique_ptr<CPWSegmentAnalyzer> MakePaperSegmentAnalyzer(bool layout) {
  if (layout) return std::make_unique<CPWLayoutscan>();
  return std::make_unique<CPWImageAnalyzer>();
}

void InstallPaperSegmentAnalyzers() { SetSegmentAnalyzerFactory(MakePaperSegmentAnalyzer); }
