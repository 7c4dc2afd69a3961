#include "engine_calls.h"

#include "pagescan/pdf_api.h"

// The page calls come with a later share of the engine; until it links them they are
// weak and answer kEngineCallMissing.
extern "C" {
__attribute__((weak)) int32_t Pdf_MakeFontTblData(PdfDocTD*, PdfFontTableTD*);
__attribute__((weak)) int32_t Pdf_GetPageCount(PdfDocTD*, int32_t*);
__attribute__((weak)) int32_t Pdf_PageBegin(PdfDocTD*, int32_t*, int32_t);
__attribute__((weak)) int32_t Pdf_GetContent(PdfDocTD*, PdfItemTD*, int32_t*);
__attribute__((weak)) int32_t Pdf_PageEnd(PdfDocTD*);
}

namespace LAYOUTSCAN {
namespace {

int32_t makeFontTable(PdfDocTD* d, PdfFontTableTD* t) {
  if (!d) return 5001;
  return Pdf_MakeFontTblData ? Pdf_MakeFontTblData(d, t) : kEngineCallMissing;
}
int32_t getPageCount(PdfDocTD* d, int32_t* n) {
  if (!d) return 5001;
  return Pdf_GetPageCount ? Pdf_GetPageCount(d, n) : kEngineCallMissing;
}
int32_t pageBegin(PdfDocTD* d, int32_t* page, int32_t flags) {
  if (!d) return 5001;
  return Pdf_PageBegin ? Pdf_PageBegin(d, page, flags) : kEngineCallMissing;
}
int32_t getContent(PdfDocTD* d, PdfItemTD* item, int32_t* index) {
  if (!d) return 5001;
  return Pdf_GetContent ? Pdf_GetContent(d, item, index) : kEngineCallMissing;
}
int32_t pageEnd(PdfDocTD* d) {
  if (!d) return 5001;
  return Pdf_PageEnd ? Pdf_PageEnd(d) : kEngineCallMissing;
}

const EngineCallsTD kLinked = {Pdf_FileOpen, Pdf_SetSourcePassword, Pdf_FileBegin, makeFontTable, getPageCount,
                               pageBegin,    getContent,            pageEnd,       Pdf_FileEnd,   Pdf_FileClose,
                               Pdf_GetInfoDic};
const EngineCallsTD* current = &kLinked;

}  // namespace

const EngineCallsTD& engineCalls() { return *current; }
void setEngineCalls(const EngineCallsTD* calls) { current = calls ? calls : &kLinked; }

}  // namespace LAYOUTSCAN
