// Text objects, text state and fonts.
#ifndef PDFMAKER_PL_TEXT_H
#define PDFMAKER_PL_TEXT_H

#include "pdfmaker/pl_types.h"

#ifndef PL_API
#define PL_API
#endif

class C_Pdf;

extern "C" {

// Sets one text-state parameter for the text that follows: PL_OP_Tc, PL_OP_Tw, PL_OP_Tz,
// PL_OP_TL, PL_OP_Ts, or PL_OP_Tr (taken as an integer). Any other operator gives 3310.
PL_API PL_ERROR pl_SetTextParas(C_Pdf* pdf, PL_OperatorE op, float value);
// The next line of text starts at (x, y).
PL_API PL_ERROR pl_TextTo(C_Pdf* pdf, float x, float y);
// The next line starts one leading further (down, or across in vertical writing).
PL_API PL_ERROR pl_NextLine(C_Pdf* pdf);
// Sets the text matrix; a matrix that cannot be inverted gives 3343.
PL_API PL_ERROR pl_SetTm(C_Pdf* pdf, float a, float b, float c, float d, float e, float f);
// Overrides the choice between vertical and rotated glyphs in vertical writing.
PL_API PL_ERROR pl_SetNoVertGly(C_Pdf* pdf, bool override, bool value);

}  // extern "C"

#endif
