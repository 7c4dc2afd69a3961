/*
 * Holds the one shared segment analyzer factory, which stays empty until a setter call.
 */
#include "pdfoutput/pw_segment_analyzer.h"

#include <utility>

CPWSegmentAnalyzerFactory& GetSegmentAnalyzerFactory() {
  static CPWSegmentAnalyzerFactory f;
  return f;
}

void SetSegmentAnalyzerFactory(CPWSegmentAnalyzerFactory factory) { GetSegmentAnalyzerFactory() = std::move(factory); }
