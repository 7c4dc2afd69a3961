// The PDF writer's flat interface: a document is driven through a C_Pdf handle from pl_Initial to
// pl_Finish. Every call that can fail returns a PL_ERROR and leaves a message in the handle.
#ifndef PDFMAKER_PL_API_H
#define PDFMAKER_PL_API_H

#include <iosfwd>

#include <unicode/unistr.h>

#include "pdfmaker/pl_types.h"

#if defined(PDFMAKER_BUILDING)
#define PL_API __attribute__((visibility("default")))
#else
#define PL_API
#endif

class C_Pdf;

extern "C" {

// --- Life cycle ---

// Creates a handle; decimal places 0 to 5 (0 means six places) for every real written.
PL_API PL_ERROR pl_Initial(C_Pdf** pdf, int32_t decimalPlaces);
// Opens the output file (UTF-8 path) and writes the start of the document. The file is written
// beside its path and moved into place by pl_Finish only when the document was finished without
// error; a failed or abandoned document never replaces an existing file.
PL_API PL_ERROR pl_OpenPdf(C_Pdf* pdf, const char* path, PL_CoordTypeE coord, float width,
                           float height);
// The same on the caller's stream, which must live until pl_Finish.
PL_API PL_ERROR pl_OpenPdf_Stream(C_Pdf* pdf, std::ostream* out, PL_CoordTypeE coord, float width,
                                  float height);
PL_API PL_ERROR pl_CreatePages(C_Pdf* pdf);
PL_API PL_ERROR pl_CreatePage(C_Pdf* pdf);
PL_API PL_ERROR pl_ClosePage(C_Pdf* pdf, bool separateAnnots, bool reserveBeads);
PL_API PL_ERROR pl_ClosePages(C_Pdf* pdf);
PL_API PL_ERROR pl_ClosePdf(C_Pdf* pdf);
PL_API PL_ERROR pl_ClosePdf_Temp(C_Pdf* pdf);
PL_API PL_ERROR pl_ReOpenPdf(C_Pdf* pdf);
// Frees the handle and sets *pdf to null. A non-zero result means the file could not be put in
// place.
PL_API PL_ERROR pl_Finish(C_Pdf** pdf);
// Frees the handle without keeping any output file.
PL_API void pl_Abort(C_Pdf** pdf);

// --- Errors ---

// The current message; valid until the next call on the handle.
PL_API const char16_t* pl_GetErrorMessage(C_Pdf* pdf);
PL_API void pl_ClearErrCode(C_Pdf* pdf);
PL_API void pl_ClearErrorMessage(C_Pdf* pdf);

// --- Limits ---

// The most entries a document's object table may hold (object 0 among them): a write past them
// fails with 3362. A caller that knows what each page takes can tell beforehand how many fit.
PL_API int32_t pl_GetMaxObjectCount();
// The entries the table holds so far (object 0 and every number taken); 0 for no handle.
PL_API int32_t pl_GetObjectCount(C_Pdf* pdf);

// --- Document options ---

PL_API PL_ERROR pl_SetPdfVersion(C_Pdf* pdf, PL_Version version);
PL_API void pl_SetObjOpt(C_Pdf* pdf, bool on);
PL_API bool pl_IsPDFA(PL_Version version);
PL_API bool pl_IsPDFX(PL_Version version);
PL_API bool pl_IsEnableAnnotation(PL_Version version);
PL_API void pl_PutCompressOpt(C_Pdf* pdf, const PL_CompressOptionTD* option);
PL_API void pl_PutCompressOpt2(C_Pdf* pdf, const PL_CompressOption2TD& option);
PL_API void pl_PutASCIIFilter(C_Pdf* pdf, bool on);
PL_API PL_ERROR pl_SetDocInfo(C_Pdf* pdf, const PL_InfoTD* info);
PL_API void pl_SetHeaderComment(C_Pdf* pdf, const char* bytes, int32_t length);
PL_API PL_ERROR pl_SetDocumentLang(C_Pdf* pdf, const char* lang);
PL_API void pl_PutPageModeOpt(C_Pdf* pdf, PL_PageModeE mode);
PL_API void pl_PutPageLayoutOpt(C_Pdf* pdf, PL_PageLayoutE layout);
PL_API PL_ERROR pl_PutViewPreferences(C_Pdf* pdf, const PL_ViewPrefTD* prefs);
PL_API PL_ERROR pl_SetPageOrder(C_Pdf* pdf, bool reversed);
PL_API PL_ERROR pl_SetReversePage(C_Pdf* pdf, int32_t first, int32_t last);
PL_API PL_ERROR pl_SetDocumentDealTransparenceModeType(C_Pdf* pdf, PL_MMTypt mode);
PL_API PL_ERROR pl_SetPageDealTransparenceModeType(C_Pdf* pdf, PL_MMTypt mode);
// Labels pages from firstPage (0-based) on; a range for the same first page is replaced. Style 0
// with no prefix is ignored.
PL_API PL_ERROR pl_PutPageLabelOpt(C_Pdf* pdf, int32_t firstPage, PL_PageLabelE style,
                                   const char16_t* prefix, int32_t firstNumber);

// --- Page settings ---

PL_API PL_ERROR pl_SetPagePaper(C_Pdf* pdf, float width, float height);
PL_API PL_ERROR pl_SetBoundingBox(C_Pdf* pdf, float x, float y, float width, float height,
                                  PL_PageBoxModeE mode);
PL_API PL_ERROR pl_SetCropOffset(C_Pdf* pdf, float top, float right, float bottom, float left,
                                 PL_BoxObjE selector);
PL_API PL_ERROR pl_SetBleedOffset(C_Pdf* pdf, float top, float right, float bottom, float left,
                                  PL_BoxObjE selector);
PL_API PL_ERROR pl_SetArtOffset(C_Pdf* pdf, float top, float right, float bottom, float left,
                                PL_BoxObjE selector);
PL_API PL_ERROR pl_SetTrimOffset(C_Pdf* pdf, float top, float right, float bottom, float left,
                                 PL_BoxObjE selector);
PL_API PL_ERROR pl_SetPageRotate(C_Pdf* pdf, int32_t degrees);
PL_API PL_ERROR pl_SetPageUserUnit(C_Pdf* pdf, float unit);
PL_API PL_ERROR pl_SetPagePresentation(C_Pdf* pdf, const PL_PresentationTD& presentation);

// --- Paths, painting and clipping ---

PL_API PL_ERROR pl_GraphicTo(C_Pdf* pdf, float x, float y);
PL_API PL_ERROR pl_LineTo(C_Pdf* pdf, float x, float y);
PL_API PL_ERROR pl_CurveTo(C_Pdf* pdf, float x1, float y1, float x2, float y2, float x3, float y3);
PL_API PL_ERROR pl_CurveTo_v(C_Pdf* pdf, float x2, float y2, float x3, float y3);
PL_API PL_ERROR pl_CurveTo_y(C_Pdf* pdf, float x1, float y1, float x3, float y3);
PL_API PL_ERROR pl_Rect(C_Pdf* pdf, float x, float y, float width, float height);
PL_API PL_ERROR pl_ClosePath(C_Pdf* pdf);
PL_API PL_ERROR pl_Circle(C_Pdf* pdf, float x, float y, float radius);
PL_API PL_ERROR pl_Paint(C_Pdf* pdf, PL_OperatorE op, uint8_t unused);
PL_API PL_ERROR pl_PathClip(C_Pdf* pdf, const PL_PointTD* points, int32_t count, PL_OperatorE rule);

// --- Graphics state and colour ---

PL_API PL_ERROR pl_SetLineWidth(C_Pdf* pdf, float width);
PL_API PL_ERROR pl_SetLineCap(C_Pdf* pdf, PL_LineCapE cap);
PL_API PL_ERROR pl_SetLineJoin(C_Pdf* pdf, PL_LineJoinE join);
PL_API PL_ERROR pl_SetMiterLimit(C_Pdf* pdf, float limit);
PL_API PL_ERROR pl_SetLineType(C_Pdf* pdf, const PL_LinePatternTD* pattern);
PL_API PL_ERROR pl_SetCm(C_Pdf* pdf, float a, float b, float c, float d, float e, float f);
PL_API PL_ERROR pl_PushState(C_Pdf* pdf);
PL_API PL_ERROR pl_PopState(C_Pdf* pdf);
PL_API PL_ERROR pl_SetIntent(C_Pdf* pdf, PL_RenderingIntentE intent);
// op: 8 g, 9 G, 12 rg, 13 RG, 10 k, 11 K (14 sc, 15 SC need a loaded colour space).
PL_API PL_ERROR pl_SetColor(C_Pdf* pdf, PL_OperatorE op, float c1, float c2, float c3, float c4);
PL_API PL_ERROR pl_MKCBgn(C_Pdf* pdf, const char* tag);
PL_API PL_ERROR pl_MKCEnd(C_Pdf* pdf);
// Selects an extended graphics state (one resource per distinct state and content). Below PDF 1.4
// the transparency entries (bits 0x1 to 0x10) are dropped.
PL_API PL_ERROR pl_SetGraphState(C_Pdf* pdf, const PL_GraStateTD& state);

}  // extern "C"

// Entry points with C++ arguments or results.
// n = 0: the current message; n = 1..: earlier messages, most recent first; else empty.
PL_API const icu::UnicodeString& pl_GetErrorMessage2(C_Pdf* pdf, int32_t n);
PL_API PL_ERROR pl_OpenPdf(C_Pdf* pdf, const icu::UnicodeString& path, PL_CoordTypeE coord,
                           float width, float height);
// Appends the bytes from the stream's current position to its end; the position is restored.
PL_API PL_ERROR pl_SetHeaderComment(C_Pdf* pdf, std::istream& in);
PL_API PL_ERROR pl_SetBaseUri(C_Pdf* pdf, const icu::UnicodeString& uri);

// Entry points of the further areas of the writer, each in its own header.
#include "pdfmaker/pl_encrypt.h"
#include "pdfmaker/pl_colour.h"
#include "pdfmaker/pl_import.h"
#include "pdfmaker/pl_text.h"

#endif
