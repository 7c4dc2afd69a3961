// Form XObjects and pages imported from existing PDF files.
#ifndef PDFMAKER_PL_IMPORT_H
#define PDFMAKER_PL_IMPORT_H

#include <iosfwd>

#include "pdfmaker/pl_types.h"

class C_Pdf;
class C_ImpPdf;

// A rectangle by its corners: left, bottom, right, top.
typedef struct PL_RectangleTD {
  float left;
  float bottom;
  float right;
  float top;
} PL_RectangleTD;

// Security of an imported file: the page tool's password state (8 not encrypted; 2, 7, 8, and 4
// with permission bit 0x10, may be imported; 5 and 6 are restricted; 1 cannot be opened), the
// permission flags and a spare value (0).
typedef struct PL_ImpPdf_EncryptInfoTD {
  int32_t passwordState;
  int32_t permissions;
  int32_t spare;
} PL_ImpPdf_EncryptInfoTD;

// Which box of an imported page is placed: 0 the visible area (crop box within the media box),
// 1 to 5 the media, crop, bleed, trim and art boxes.
enum PL_ImpPdf_BoxModeE : int32_t {
  PL_IMPPDF_BOX_DEFAULT = 0,
  PL_IMPPDF_BOX_MEDIA = 1,
  PL_IMPPDF_BOX_CROP = 2,
  PL_IMPPDF_BOX_BLEED = 3,
  PL_IMPPDF_BOX_TRIM = 4,
  PL_IMPPDF_BOX_ART = 5,
};

// The transparency group of a form (its /Group): the colour space it blends in (0 none, 1
// DeviceGray, 2 DeviceRGB, 3 DeviceCMYK), isolated (/I) and knockout (/K).
typedef struct PL_GroupTD {
  int32_t colorSpace;
  uint8_t isolated;
  uint8_t knockout;
} PL_GroupTD;

// A soft mask of the graphics state (/SMask): its kind (0 /Alpha, 1 /Luminosity), the ended form
// whose transparency group it is (/G), the backdrop in the group's colour space (/BC, 0, 1, 3 or
// 4 numbers; none leaves it out) and a function of one input and output from pl_CreateFunction
// (/TR; 0 for none).
typedef struct PL_SoftMaskTD {
  int32_t subtype;
  int32_t formNo;
  int32_t backdropCount;
  float backdrop[4];
  int32_t transfer;
} PL_SoftMaskTD;

#if !defined(PL_API)
#if defined(PDFMAKER_BUILDING)
#define PL_API __attribute__((visibility("default")))
#else
#define PL_API
#endif
#endif

extern "C" {

// --- Forms ---

// Begins a form with the given bounding box; drawing goes into it until pl_EndForm.
PL_API PL_ERROR pl_BgnForm(C_Pdf* pdf, const PL_RectangleTD* box, int32_t* formNo);
PL_API PL_ERROR pl_EndForm(C_Pdf* pdf, int32_t formNo);
// Paints a form so that its box fills the rectangle.
PL_API PL_ERROR pl_PutForm(C_Pdf* pdf, int32_t formNo, float x, float y, float width, float height);
// Makes the open form a transparency group; call before pl_EndForm. Nothing below PDF 1.4.
PL_API PL_ERROR pl_SetFormGroup(C_Pdf* pdf, int32_t formNo, const PL_GroupTD* group);
// Selects a soft mask through an extended graphics state; null selects /SMask /None. The mask's
// group is drawn in the space in force here, as its form would be by pl_PutForm(0, 0, 1, 1).
// Nothing below PDF 1.4.
PL_API PL_ERROR pl_SetSoftMask(C_Pdf* pdf, const PL_SoftMaskTD* mask);

// --- Page import ---

// Opens a PDF file (UTF-8 path) for import. The handle is given back also on failure, with the
// error kept in it; free it with pl_ImpPdf_Finish.
PL_API PL_ERROR pl_ImpPdf_Initial(C_Pdf* pdf, const char* path, C_ImpPdf** imp);
// The same on the caller's stream, which must stay valid until pl_ImpPdf_Finish. name is used in
// messages (may be null).
PL_API PL_ERROR pl_ImpPdf_Initial_Stream(C_Pdf* pdf, std::istream* in, C_ImpPdf** imp,
                                         const char16_t* name);
PL_API PL_ERROR pl_ImpPdf_GetSecurity(C_Pdf* pdf, C_ImpPdf* imp, PL_ImpPdf_EncryptInfoTD& info,
                                      const char* password);
PL_API PL_ERROR pl_ImpPdf_Check(C_Pdf* pdf, C_ImpPdf* imp);
PL_API PL_ERROR pl_ImpPdf_Confirm(C_Pdf* pdf, C_ImpPdf* imp);
PL_API PL_ERROR pl_ImpPdf_GetPgCount(C_Pdf* pdf, C_ImpPdf* imp, int32_t* count);
PL_API PL_ERROR pl_ImpPdf_GetVer(C_Pdf* pdf, C_ImpPdf* imp, PL_Version* version);
PL_API PL_ERROR pl_ImpPdf_SetBoxMode(C_Pdf* pdf, C_ImpPdf* imp, PL_ImpPdf_BoxModeE mode);
// Selects the source page (1-based).
PL_API PL_ERROR pl_ImpPdf_SetPgNo(C_Pdf* pdf, C_ImpPdf* imp, int32_t page);
PL_API PL_ERROR pl_ImpPdf_GetPgBox(C_Pdf* pdf, C_ImpPdf* imp, PL_ImpPdf_BoxModeE mode,
                                   PL_RectangleTD& box);
PL_API PL_ERROR pl_ImpPdf_GetPgSize(C_Pdf* pdf, C_ImpPdf* imp, float* width, float* height);
PL_API PL_ERROR pl_ImpPdf_GetPgSizeEx(C_Pdf* pdf, C_ImpPdf* imp, PL_PointTD& origin,
                                      float* width, float* height);
PL_API PL_ERROR pl_ImpPdf_GetPgRotate(C_Pdf* pdf, C_ImpPdf* imp, int32_t* rotation);
// Places the current source page, upright, in the rectangle of the current output page.
PL_API PL_ERROR pl_ImpPdf_Do(C_Pdf* pdf, C_ImpPdf* imp, float x, float y, float width,
                             float height);
// The same, with the source rectangle (x2, y2, width2, height2) given first.
PL_API PL_ERROR pl_ImpPdf_DoEx(C_Pdf* pdf, C_ImpPdf* imp, float x, float y, float width,
                               float height, float x2, float y2, float width2, float height2);
// Frees the handle and sets *imp to null; a null handle is ignored.
PL_API void pl_ImpPdf_Finish(C_Pdf* pdf, C_ImpPdf** imp);
// Which annotations (PDF_TOOL_AnnotsEnableE bits) and form fields (PDF_TOOL_AcroFormsEnableE
// bits) of imported pages are copied; taken by handles opened afterwards.
PL_API void pl_SetAnnotsEnableOpt(C_Pdf* pdf, int32_t annots);
PL_API void pl_SetAcroFormEnableOpt(C_Pdf* pdf, int32_t forms);

}  // extern "C"

#endif
