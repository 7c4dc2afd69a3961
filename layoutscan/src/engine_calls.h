// The PDF engine calls the analyser makes, as one table so that tests can stand in a
// scripted engine. The process uses the linked engine unless a test replaces it.
#pragma once
#include <cstdint>
#include <istream>

#include "pagescan/pdf_items.h"

namespace LAYOUTSCAN {

struct EngineCallsTD {
  int32_t (*fileOpen)(std::istream*, PdfDocTD**, const PdfOpenOptTD*, int32_t*);
  int32_t (*setSourcePassword)(PdfDocTD*, const char*);
  int32_t (*fileBegin)(PdfDocTD*, const char*);
  int32_t (*makeFontTable)(PdfDocTD*, PdfFontTableTD*);
  int32_t (*getPageCount)(PdfDocTD*, int32_t*);
  int32_t (*pageBegin)(PdfDocTD*, int32_t*, int32_t flags);
  int32_t (*getContent)(PdfDocTD*, PdfItemTD*, int32_t* index);
  int32_t (*pageEnd)(PdfDocTD*);
  int32_t (*fileEnd)(PdfDocTD*);
  int32_t (*fileClose)(PdfDocTD*);
  int32_t (*getInfo)(PdfDocTD*, PdfInfoTD*);
};

// What an engine without page calls answers to them.
inline constexpr int32_t kEngineCallMissing = 65535;

const EngineCallsTD& engineCalls();
// Null puts the linked engine back.
void setEngineCalls(const EngineCallsTD* calls);

}  // namespace LAYOUTSCAN
