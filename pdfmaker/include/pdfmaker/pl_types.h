// Records and enumerations of the PDF writer's flat interface.
#ifndef PDFMAKER_PL_TYPES_H
#define PDFMAKER_PL_TYPES_H

#include <stdint.h>

// Result of every pl_ call: 0 for success, else an error code (pl_GetErrorMessage gives the text).
typedef int32_t PL_ERROR;

// Output PDF version: 0 to 7 for PDF 1.0 to 1.7. Bits above the low byte may carry flags.
typedef int32_t PL_Version;

enum PL_CoordTypeE : int32_t {
  PL_COORD_PDF = 0,      // origin at the lower left, y upwards
  PL_COORD_TOPLEFT = 1,  // origin at the top left, y downwards
};

// Content operators, grouped by hundreds (the hundreds digit plus one is the operator class).
enum PL_OperatorE : int32_t {
  PL_OP_d = 0, PL_OP_gs = 1, PL_OP_i = 2, PL_OP_j = 3, PL_OP_J = 4, PL_OP_M = 5, PL_OP_ri = 6,
  PL_OP_w = 7, PL_OP_g = 8, PL_OP_G = 9, PL_OP_k = 10, PL_OP_K = 11, PL_OP_rg = 12, PL_OP_RG = 13,
  PL_OP_sc = 14, PL_OP_SC = 15, PL_OP_scn = 16, PL_OP_SCN = 17, PL_OP_cs = 18, PL_OP_CS = 19,
  PL_OP_BMC = 20, PL_OP_BDC = 21, PL_OP_EMC = 22, PL_OP_MP = 23, PL_OP_DP = 24,
  PL_OP_Tc = 100, PL_OP_Tf = 101, PL_OP_TL = 102, PL_OP_Tr = 103, PL_OP_Ts = 104, PL_OP_Tw = 105,
  PL_OP_Tz = 106, PL_OP_Tj = 107, PL_OP_TJ = 108, PL_OP_Quote = 109, PL_OP_DoubleQuote = 110,
  PL_OP_Td = 111, PL_OP_TD = 112, PL_OP_Tm = 113, PL_OP_TStar = 114,
  PL_OP_q = 200, PL_OP_Q = 201, PL_OP_cm = 202, PL_OP_sh = 203, PL_OP_Do = 204, PL_OP_PS = 205,
  PL_OP_c = 300, PL_OP_h = 301, PL_OP_l = 302, PL_OP_m = 303, PL_OP_re = 304, PL_OP_v = 305,
  PL_OP_y = 306,
  PL_OP_f = 400, PL_OP_F = 401, PL_OP_fStar = 402, PL_OP_n = 403, PL_OP_s = 404, PL_OP_S = 405,
  PL_OP_b = 406, PL_OP_bStar = 407, PL_OP_B = 408, PL_OP_BStar = 409,
  PL_OP_W = 500, PL_OP_WStar = 501,
  PL_OP_ID = 600,
};

enum PL_LineCapE : int32_t { PL_CAP_BUTT = 0, PL_CAP_ROUND = 1, PL_CAP_SQUARE = 2 };
enum PL_LineJoinE : int32_t { PL_JOIN_MITER = 0, PL_JOIN_ROUND = 1, PL_JOIN_BEVEL = 2 };

enum PL_RenderingIntentE : int32_t {
  PL_INTENT_RELATIVE_COLORIMETRIC = 1,
  PL_INTENT_ABSOLUTE_COLORIMETRIC = 2,
  PL_INTENT_SATURATION = 3,
  PL_INTENT_PERCEPTUAL = 4,
};

// Which boxes pl_SetBoundingBox sets.
enum PL_PageBoxModeE : int32_t {
  PL_BOX_MEDIA = 0, PL_BOX_CROP = 1, PL_BOX_BLEED = 2, PL_BOX_TRIM = 3, PL_BOX_ART = 4,
};

// Whose boxes the offset setters change: 0 the open page, otherwise the current page-tree node.
enum PL_BoxObjE : int32_t { PL_BOXOBJ_PAGE = 0, PL_BOXOBJ_PAGES = 1 };

enum PL_PageModeE : int32_t {
  PL_PAGEMODE_AUTO = 0, PL_PAGEMODE_NONE = 1, PL_PAGEMODE_OUTLINES = 2, PL_PAGEMODE_THUMBS = 3,
  PL_PAGEMODE_FULLSCREEN = 4, PL_PAGEMODE_OC = 5, PL_PAGEMODE_ATTACHMENTS = 6,
};

enum PL_PageLayoutE : int32_t {
  PL_LAYOUT_NONE = 0, PL_LAYOUT_SINGLEPAGE = 1, PL_LAYOUT_ONECOLUMN = 2,
  PL_LAYOUT_TWOCOLUMNLEFT = 3, PL_LAYOUT_TWOCOLUMNRIGHT = 4, PL_LAYOUT_TWOPAGELEFT = 5,
  PL_LAYOUT_TWOPAGERIGHT = 6,
};

// Transparency group of a page: 2 with a DeviceRGB group, 3 with a DeviceCMYK group, else none.
typedef int32_t PL_MMTypt;

typedef struct PL_PointTD {
  float x;
  float y;
} PL_PointTD;

typedef struct PL_LinePatternTD {
  int32_t count;   // number of dash lengths
  float* lengths;  // count dash lengths
  float phase;
} PL_LinePatternTD;

// A page's display duration and transition.
typedef struct PL_PresentationTD {
  float displayDuration;  // seconds (/Dur)
  int32_t style;          // 0 R, 1 Split, 2 Blinds, 3 Box, 4 Wipe, 5 Dissolve, 6 Glitter, 7 Fly,
                          // 8 Push, 9 Cover, 10 Uncover, 11 Fade
  float duration;         // seconds of the transition (/D)
  int32_t dimension;      // non-zero: vertical (/Dm)
  int32_t motion;         // non-zero: outward (/M)
  float scale;            // Fly scale (/SS)
  int32_t direction;      // degrees (/Di)
  uint8_t opaque;         // Fly area opaque (/B)
} PL_PresentationTD;

// Document information; null or empty strings keep the present value.
typedef struct PL_InfoTD {
  const char16_t* Author;
  const char16_t* Creator;
  const char16_t* Title;
  const char16_t* Subject;
  const char16_t* Keywords;
  const char16_t* AuthorsPosition;
  const char16_t* CaptionWriter;
  const char16_t* rights;
  const char16_t* WebStatement;
  int32_t CopyRightMarked;
} PL_InfoTD;

typedef struct PL_ViewPrefTD {
  int32_t flags;  // 0x01 HideToolbar, 0x02 HideMenubar, 0x04 HideWindowUI, 0x08 FitWindow,
                  // 0x10 CenterWindow, 0x20 DisplayDocTitle
  int32_t nonFullScreenPageMode;  // 1 UseOutlines, 2 UseThumbs, 3 UseOC, 4 UseAttachments
  int32_t direction;              // 1 right to left
  int32_t viewArea;               // 0 not written, 1 MediaBox, 2 BleedBox, 3 TrimBox, 4 ArtBox
  int32_t viewClip;
  int32_t printArea;
  int32_t printClip;
} PL_ViewPrefTD;

typedef struct PL_CompressOptionTD {
  int32_t imageMode;
  int32_t compressText;  // text and graphics compression (a bool in a 32-bit field)
  int32_t imageQuality;  // 0..100
} PL_CompressOptionTD;

typedef struct PL_CompressOption2TD {
  int32_t colorMode;
  int32_t colorQuality;
  int32_t grayMode;
  int32_t grayQuality;
  int32_t monoMode;
  int32_t compressText;
} PL_CompressOption2TD;

// Graphics state entries without an operator of their own; each is used only when its bit of
// mask is set.
typedef struct PL_GraStateTD {
  int32_t mask;             // the bits below
  int32_t blendMode;        // 0x1 /BM: 0 Normal, 1 Multiply, 2 Screen, 3 Overlay, 4 Darken,
                            // 5 Lighten, 6 ColorDodge, 7 ColorBurn, 8 HardLight, 9 SoftLight,
                            // 10 Difference, 11 Exclusion, 12 Hue, 13 Saturation, 14 Color,
                            // 15 Luminosity
  float strokeAlpha;        // 0x2 /CA
  float fillAlpha;          // 0x4 /ca
  uint8_t alphaIsShape;     // 0x8 /AIS
  uint8_t textKnockout;     // 0x10 /TK
  uint8_t strokeOverprint;  // 0x20 /OP
  uint8_t fillOverprint;    // 0x40 /op
  int32_t overprintMode;    // 0x80 /OPM
  int32_t renderingIntent;  // 0x100 /RI (PL_RenderingIntentE)
  float flatness;           // 0x200 /FL
  float smoothness;         // 0x400 /SM
  uint8_t strokeAdjust;     // 0x800 /SA
} PL_GraStateTD;

// Numbering style of a page label range.
enum PL_PageLabelE : int32_t {
  PL_LABEL_NONE = 0,     // the prefix only
  PL_LABEL_DECIMAL = 1,
  PL_LABEL_ROMAN_UPPER = 2,
  PL_LABEL_ROMAN_LOWER = 3,
  PL_LABEL_LETTER_UPPER = 4,
  PL_LABEL_LETTER_LOWER = 5,
};

#endif
