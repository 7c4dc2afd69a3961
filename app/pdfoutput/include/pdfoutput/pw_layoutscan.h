// The frame finder over the layout analyser: the paper PDF's text, rules and
// tables give the frames. Points on the analyser's side, twips on ours.
#pragma once
#include <istream>
#include <memory>

#include "pdfoutput/pw_segment_analyzer.h"

namespace LAYOUTSCAN {
class CLayoutscan;
}

class CPWLayoutscan : public CPWSegmentAnalyzer {
public:
  CPWLayoutscan() = default;
  ~CPWLayoutscan() override;
  CPWLayoutscan(const CPWLayoutscan&) = delete;
  CPWLayoutscan& operator=(const CPWLayoutscan&) = delete;

  int Open(const icu::UnicodeString& path, const icu::UnicodeString& password) override;
  void Close() override;
  int IsOpen() override { return m_handle != nullptr; }
  int GetRectOfPage(int page, POINT point, RECT& frame) override;
  int GetRectOfPageByRect(int page, const RECT& range, std::vector<RECT>& frames) override;

  // The rotation the document added to the page and its displayed size in
  // twips; unrotated when no document is active.
  struct PageView {
    int rotation = 0;
    SIZE size{0, 0};
  };
  static PageView ActivePageView(int page);
  // An analyser rectangle in points to twips of the displayed page: corners
  // put in order, truncated, 4 twips in at the left and top.
  static RECT FrameFromPoints(float x0, float y0, float x1, float y1);

private:
  LAYOUTSCAN::CLayoutscan* m_handle = nullptr;
  std::istream* m_stream = nullptr;
  int m_pageCount = 0;
};

// The analysers the document commands use on papers: the layout analyser
// when layout is true, else the raster one.
std::unique_ptr<CPWSegmentAnalyzer> MakePaperSegmentAnalyzer(bool layout);
// Installs MakePaperSegmentAnalyzer as the commands' factory.
void InstallPaperSegmentAnalyzers();
