// The frame finder over the page image: the region is rendered and its ruled
// boxes found by the box detection. Twips on our side, rendered pixels there.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "pdfoutput/box_detect.h"
#include "pdfoutput/pw_segment_analyzer.h"

// A rendered region: packed rows from the top, blue, green, red.
struct PageRaster {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgr;
};
// Renders a region (twips of the displayed page) of a page at the
// resolutions; false when it cannot.
using RenderPageToDib = std::function<bool(int page, const RECT& region, int dpiX, int dpiY, PageRaster& out)>;
// Null restores the headless renderer over the active document's paper.
void SetRenderPageToDib(RenderPageToDib render);
bool RenderActivePaperRegion(int page, const RECT& region, int dpiX, int dpiY, PageRaster& out);

// The cancel dialog of a detection; without one a detection is never cancelled.
class CPWAnalysisProgress {
public:
  virtual ~CPWAnalysisProgress() = default;
  virtual void Show() = 0;
  virtual void SetPos(int value) = 0;
  // Dispatches what waits (the cancel button among it).
  virtual void Pump() = 0;
  virtual bool Cancelled() = 0;
  // Progress to the end, hidden, the cancel flag cleared.
  virtual void Reset() = 0;
};
void SetAnalysisProgress(CPWAnalysisProgress* progress);

class CPWImageAnalyzer : public CPWSegmentAnalyzer {
public:
  CPWImageAnalyzer() = default;
  ~CPWImageAnalyzer() override { Close(); }
  int Open(const icu::UnicodeString&, const icu::UnicodeString&) override { return 1; }
  void Close() override;
  int IsOpen() override { return m_page != 0; }
  int GetRectOfPage(int page, POINT point, RECT& frame) override;
  int GetRectOfPageByRect(int page, const RECT& range, std::vector<RECT>& frames) override;

  // Larger than A4 with 30 mm added to each side (either way round).
  static bool CheckLimitSizeOver(const RECT& region);
  int ResolutionX() const { return m_dpiX; }

private:
  bool InitPage(const RECT& region, int page);
  void TermPage();
  // A rendered pixel value back to twips on one axis.
  static LONG ToTwips(int32_t v, double scale);

  int m_page = 0;
  std::vector<uint8_t> m_pixels;
  boxdetect::BoxImageInfo m_info;
  int m_dpiX = 300;
  int m_dpiY = 300;
};
