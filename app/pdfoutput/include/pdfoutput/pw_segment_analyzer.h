// The frame finders of a page: the layout analyser over the paper PDF and the
// raster analyser over the page image, behind one interface. Coordinates are
// twips in the page coordinates of the document's objects; pages from 1.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "document/penwick_doc.h"
#include "gdi/gdi_types.h"

class CPWSegmentAnalyzer : public CPWDocAttachment {
public:
  ~CPWSegmentAnalyzer() override = default;
  // The file and a second text (the paper password for the layout analyser,
  // the paper kind as a decimal number for the raster analyser): 1 opened.
  virtual int Open(const icu::UnicodeString& path, const icu::UnicodeString& text) = 0;
  virtual void Close() = 0;
  virtual int IsOpen() = 0;
  // The frame around a point: the number of frames written (0 or 1); the
  // raster analyser also -1 (failure) and -2 (an area larger than A4).
  virtual int GetRectOfPage(int page, POINT point, RECT& frame) = 0;
  // The frames inside a rectangle appended to the list: the list's size; the
  // raster analyser also 0 (cancelled), -1 and -2 as above.
  virtual int GetRectOfPageByRect(int page, const RECT& range, std::vector<RECT>& frames) = 0;
};

// Makes the analysers: the layout analyser (layout true) and the raster one.
// Null: that analyser is not available.
using CPWSegmentAnalyzerFactory = std::function<std::unique_ptr<CPWSegmentAnalyzer>(bool layout)>;
void SetSegmentAnalyzerFactory(CPWSegmentAnalyzerFactory factory);
// The one set (empty while none is).
CPWSegmentAnalyzerFactory& GetSegmentAnalyzerFactory();

// At most this many frames of one answer are used.
constexpr size_t kMaxAnalyzedFrames = 5000;
