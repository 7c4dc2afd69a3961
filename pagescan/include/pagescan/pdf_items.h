// Display items of Pdf_GetContent and the records they carry: the text run with its
// text state, the image record, the path record, and the public font record of
// Pdf_MakeFontTblData. The fields are in the engine's order with native widths; a
// writer that needs the engine's byte layout (work files) writes them one by one.
#pragma once
#include <cstdint>

#include "pagescan/pdf_types.h"

extern "C" {

struct PdfMatrixTD {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// A colour: red, green, blue (0..1), then the colour operators' words: the fourth
// word of the record is the colour-space code, the sixth the component count.
struct PdfColorTD {
  float red = 0, green = 0, blue = 0;
  int32_t space = 0;
  int32_t words[7] = {};
};

struct PdfTextStateTD {
  char fontName[128] = {};      // in the working code set
  char baseFontName[128] = {};
  int32_t word0 = -1;
  float words1[2] = {};
  int32_t words2[8] = {};
  int32_t stateWord = 0;
  float word3 = 0;
  uint8_t decoration = 0;       // 1 underlined, 2 struck out (markup annotations)
  uint8_t styleFlags = 0;       // bit 0 bold (or marker set), bit 1 italic / font missing
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  float matrixA[6] = {};
  int32_t stateBlock[5] = {};
  float fillColour[6] = {};     // red, green, blue first
  int32_t strokeBlock[5] = {};
  float stateFloatA = 0;
  uint8_t marker = 0;
  float stateFloatB = 0;
  int32_t word5 = 0;
  float scales[2] = {1.0f, 1.0f};
  float hScale = 0;             // percent
  int32_t words6[2] = {};
  float word7 = 0;
  char encodingName[32] = {};   // encoding or CMap name
  char languageName[32] = {};
  float fontSize = 0;
  int32_t fontIndex = -1;       // engine font table index, -1 none
  float charSpacing = 0;
  float wordSpacing = 0;
  float x = 0, y = 0;
  float width = 0;
  float textMatrix[6] = {1, 0, 0, 1, 0, 0};
  uint8_t vertical = 0;
  PdfColorTD decorationColour;  // the marking annotation's stroke colour
};

struct PdfTextRunTD {
  int32_t itemNumber = 0;
  int32_t charCount = 0;
  int32_t spaceCount = 0;
  int32_t word3 = 0;
  PdfTextStateTD state;
  PdfBufferTD text = {};        // UTF-16LE once converted; length in bytes
  PdfBufferTD work = {};
  int32_t textSet = 0;
  float* advances = nullptr;    // cumulative advance per character, or none
};

// One /Differences name of a simple font with its code (-1: no name in this slot).
struct PdfFontCodeTD {
  char glyphName[32] = {};
  int32_t code = -1;
  int32_t reserved = 0;
};

// The public font record: what Pdf_MakeFontTblData hands out for each font, in the
// font table's order. Buffers point into the engine and stay valid until Pdf_FileEnd.
struct PdfFontRecordTD {
  int32_t flags = -1;           // descriptor /Flags; -1 without a descriptor
  char fontName[32] = {};       // BaseFont, at most 31 bytes
  char subtype[16] = {};
  float ascent = 0;
  float descent = 0;
  int16_t weight = 0;           // /FontWeight
  int32_t italicAngle = 0;
  int32_t dw2[2] = {880, -1000};
  int32_t programKind = 0;      // 1 FontFile, 2 FontFile2, 3 FontFile3; 0 no descriptor
  PdfBufferTD program = {};     // the decoded font program
  int32_t fontFile3Subtype = 0; // 1 Type1C, 2 CIDFontType0C
  int32_t textState = 0;        // 1 the codes read as text, 2 they cannot be trusted
  char encodingName[256] = {};
  PdfFontCodeTD codes[256];
  float fontBox[4] = {};        // llx lly urx ury
  float fontMatrix[6] = {1, 0, 0, 1, 0, 0};
  PdfBufferTD cidToGidMap = {}; // the decoded /CIDToGIDMap stream
};

// The caller's copy of the engine font table (Pdf_MakeFontTblData).
struct PdfFontTableTD {
  int32_t count = 0;
  int32_t capacity = 0;
  PdfFontRecordTD* records = nullptr;
};

// One path element: 1 line to, 2 rectangle (two corners), 3 curve, 4 and 5 shortened
// curves (ending at the second point), 6 move to, 7 close.
struct PdfPathSegmentTD {
  int32_t kind = 0;
  int32_t flags = 0;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
  int32_t extra[2] = {};
};

struct PdfPathStateTD {
  float lineWidth = 0;
  int32_t dashCount = 0;        // above 0: dashed
  float dashPhase = 0;
  float dashLengths[6] = {};
  int32_t lineCap = 0;
  int32_t lineJoin = 0;
  float miterLimit = 0;
  int32_t words[10] = {};
  PdfColorTD stroke;
  PdfColorTD fill;
  int32_t tail[11] = {};
};

// A path or clipping path. A clipping path is known to the paths it clips by its
// item number.
struct PdfGraphicTD {
  int32_t segmentCount = 0;
  int32_t pointCount = 0;
  PdfPathSegmentTD* segments = nullptr;
  PdfPathStateTD state;
  int32_t clipCount = 0;
  int32_t* clipRefs = nullptr;
  int32_t itemNumber = 0;       // the drawing order
  char name[64] = {};
  int32_t paintOp = 0;          // 8 n, 9 S, 10 s, 11 W, 12 W*, 13 f, 14 f*, 15 B, 16 b, 17 B*, 18 b*, 19 sh
};

struct PdfImageTD {
  int32_t itemNumber = 0;       // the drawing order
  int32_t clipCount = 0;
  int32_t* clipRefs = nullptr;
  int32_t decoder[5] = {};      // [0] the image object number
  float x = 0, y = 0;           // origin on the page
  float width = 0, height = 0;  // /Width and /Height
  float extra[2] = {};
  float scaleX = 0, scaleY = 0; // negative when mirrored
  int32_t kind = 0;             // 1 BMP, 2 JPEG, 3 and 4 PNG
  PdfBufferTD data = {};
  char name[64] = {};
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  int32_t tail[18] = {};
};

// The item's copies of an annotation and a form-field entry; the records they point
// to stay the engine's.
struct PdfAnnotTD {
  int32_t kind = 0;
  int32_t objectNumber = 0;
  int32_t generation = 0;
  void* subtypes[18] = {};
};

struct PdfFieldTD {
  int32_t kind = 0;
  int32_t objectNumber = 0;
  int32_t generation = 0;
  void* kinds[6] = {};
};

struct PdfItemBodyTD {
  PdfImageTD image;
  PdfTextRunTD text;
  PdfAnnotTD annot;
  PdfFieldTD field;
  PdfGraphicTD path;
  int32_t clipRule = 0;
  int32_t subpathCount = 0;
  int32_t pointCount = 0;
  PdfPathSegmentTD* points = nullptr;
  float matrix[6] = {1, 0, 0, 1, 0, 0};
};

enum : int32_t {
  PDF_ITEM_TEXT = 1,
  PDF_ITEM_IMAGE = 2,
  PDF_ITEM_ANNOT = 4,
  PDF_ITEM_FIELD = 5,
  PDF_ITEM_PATH = 6,
  PDF_ITEM_CLIP = 8,
  PDF_ITEM_PAGE_END = 254,
  PDF_ITEM_LAST_END = 255,
};

struct PdfItemTD {
  int32_t kind = 0;
  int32_t itemNumber = 0;
  PdfPageInfoTD pageInfo = {};  // rotation + 1800 on the last item of a list
  int32_t fillRule = 0;         // clipping path: 1 W, 2 W*
  int32_t segmentCount = 0;
  int32_t pointCount = 0;
  PdfPathSegmentTD* segments = nullptr;
  PdfItemBodyTD body;
};

// A soft mask's summary (Pdf_GetSoftMask): subtype 0 none, 1 Alpha, 2 Luminosity; the
// /G form's object; the backdrop as RGB (one component thrice, three in order, else
// black) and the /BC components (more than four: in `backdropArray`, the engine's);
// the object the /TR value stands in, -1 -1 without /TR.
struct PdfSoftMaskTD {
  int32_t reserved0 = 0;
  int32_t subtype = 0;
  int32_t groupObject = 0;
  int32_t reserved1[2] = {};
  float backdrop[3] = {};
  int32_t reserved2[2] = {};
  int32_t backdropCount = 0;
  float backdropComponents[4] = {};
  const float* backdropArray = nullptr;
  int32_t transferObject[2] = {-1, -1};
};

// Halftones (Pdf_GetHalftone): one area per type; names are zero-terminated, at most
// 255 bytes; a transfer function is named by (object number, 0), 0 0 none.
struct PdfHalftoneType1TD {
  int32_t type = 0;
  char name[256] = {};
  float frequency = 0, angle = 0;
  int32_t spotFunction = 0;      // 1 SimpleDot ... 21 Diamond, 0 none or a function
  int32_t accurateScreens = 0;
  int32_t transfer[2] = {};
};
struct PdfHalftoneType6TD {
  int32_t type = 0;
  char name[256] = {};
  int32_t width = 0, height = 0;
  int32_t transfer[2] = {};
};
struct PdfHalftoneType10TD {
  int32_t type = 0;
  char name[256] = {};
  int32_t xSquare = 0, ySquare = 0;
  int32_t transfer[2] = {};
};
struct PdfHalftoneType16TD {
  int32_t type = 0;
  int32_t reserved = 0;
  char name[256] = {};
  int32_t width = 0, height = 0, width2 = 0, height2 = 0;
  int32_t transfer[2] = {};
};
struct PdfHalftoneComponentTD {
  char colorant[256] = {};
  int32_t objectNumber = 0;      // its halftone's object, 0 when written in place
};
struct PdfHalftoneType5TD {
  int32_t type = 0;
  char name[256] = {};
  int32_t componentCount = 0;
  const PdfHalftoneComponentTD* components = nullptr;  // the engine's
  int32_t defaultObject = 0;
};
struct PdfHalftoneTD {
  PdfHalftoneType1TD type1;
  PdfHalftoneType6TD type6;
  PdfHalftoneType10TD type10;
  PdfHalftoneType16TD type16;
  PdfHalftoneType5TD type5;
};

// A shading (Pdf_GetShading): the dictionary's values as read; the background in RGB
// with the colour-space kind, object and component count; mesh data are not read.
struct PdfShadingTD {
  int32_t shadingType = 0;       // 1 to 7
  int32_t flags = 0;             // 1 Background, 2 AntiAlias, 4 BBox given
  int32_t colorSpaceKind = 0;
  int32_t colorSpaceId = 0;
  PdfColorTD background;
  float bbox[4] = {};
  int32_t antiAlias = 0;
  float domain[4] = {};          // types 1 (four), 2 and 3 (two)
  float matrix[6] = {1, 0, 0, 1, 0, 0};  // type 1
  float coords[6] = {};          // types 2 (four) and 3
  int32_t extend[2] = {};
  int32_t functionCount = 0;
  int32_t bitsPerCoordinate = 0, bitsPerComponent = 0, bitsPerFlag = 0, verticesPerRow = 0;
  int32_t decodeCount = 0;
  const float* decode = nullptr;  // the engine's
};

// Colour spaces (Pdf_GetColorSpace): the kind (1 DeviceGray, 2 DeviceRGB, 3 DeviceCMYK,
// 4 CalGray, 5 CalRGB, 6 Lab, 7 ICCBased, 8 Indexed, 9 Separation, 10 DeviceN,
// 11 Pattern, 12 NChannel) and one part per family; only the kind's part is filled.
// Buffers and arrays point into the engine and stay valid until Pdf_FileEnd.
struct PdfCalGrayTD {
  float whitePoint[3] = {0, 1, 0};
  float blackPoint[3] = {};
  float gamma = 1;
};
struct PdfCalRGBTD {
  float whitePoint[3] = {0, 1, 0};
  float blackPoint[3] = {};
  float gamma[3] = {1, 1, 1};
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row
};
struct PdfLabTD {
  float whitePoint[3] = {0, 1, 0};
  float blackPoint[3] = {};
  float range[4] = {-100, 100, -100, 100};
};
struct PdfIccTD {
  int32_t components = 0;        // /N
  int32_t alternateKind = 0;     // 0 without /Alternate
  float range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  PdfBufferTD profile = {};      // the decoded profile
};
struct PdfIndexedTD {
  int32_t baseKind = 0;
  int32_t baseObject = 0;        // 0 for a base written in place
  int32_t hival = 0;
  PdfBufferTD lookup = {};       // (hival + 1) palette entries of 4 bytes: blue, green, red, 0
};
struct PdfSeparationTD {
  char colorant[256] = {};
  int32_t alternateKind = 0;
  int32_t alternateObject = 0;   // the alternate's identifier, 0 for a device space
  int32_t tintTransform[2] = {}; // the function's (object number, generation); 0 0 in place
};
struct PdfColorantTD {
  char name[256] = {};
  int32_t alternateKind = 0;
  int32_t alternateObject = 0;
  int32_t tintTransform[2] = {};
  int32_t reserved[3] = {};
};
struct PdfDeviceNTD {
  int32_t reserved[4] = {};
  int32_t componentCount = 0;
  const PdfColorantTD* components = nullptr;
};
// The base of a Pattern space (kind 0 none), or of a pattern named by identifier.
struct PdfPatternSpaceTD {
  int32_t baseKind = 0;
  int32_t baseObject = 0;
  float scales[2] = {};
};
struct PdfColorSpaceTD {
  int32_t kind = 0;
  char family[32] = {};
  int32_t objNum = 0, objGen = 0;  // the identifier: the object, or a number above every object's
  int32_t components = 0;
  PdfCalGrayTD calGray;
  PdfCalRGBTD calRgb;
  PdfLabTD lab;
  PdfIccTD icc;
  PdfIndexedTD indexed;
  PdfSeparationTD separation;
  PdfDeviceNTD deviceN;          // DeviceN and NChannel
  PdfPatternSpaceTD pattern;
};

// Functions (Pdf_GetFunction): one part per type; pairs are low, high. Arrays and
// buffers point into the engine and stay valid until Pdf_FileEnd.
struct PdfSampledFunctionTD {
  int32_t type = 0;
  int32_t inputs = 0, outputs = 0;
  const float* domain = nullptr;   // inputs pairs
  const float* range = nullptr;    // outputs pairs
  const int32_t* size = nullptr;   // inputs numbers
  int32_t bitsPerSample = 0;
  int32_t order = 1;
  const float* encode = nullptr;   // inputs pairs, or none
  const float* decode = nullptr;   // outputs pairs, or none
  PdfBufferTD samples = {};
};
struct PdfExponentialFunctionTD {
  int32_t type = 0;
  float exponent = 1;
  int32_t outputs = 0;
  float domain[2] = {};
  const float* range = nullptr;    // outputs pairs, or none
  const float* c0 = nullptr;       // outputs numbers
  const float* c1 = nullptr;
};
struct PdfStitchingFunctionTD {
  int32_t type = 0;
  int32_t outputs = 0;
  int32_t functionCount = 0;
  float domain[2] = {};
  const float* range = nullptr;
  const PdfRefTD* functions = nullptr;  // the parts' keys, for Pdf_GetFunction
  const float* bounds = nullptr;   // functionCount - 1 numbers
  const float* encode = nullptr;   // functionCount pairs
};
struct PdfCalculatorFunctionTD {
  int32_t type = 0;
  int32_t inputs = 0, outputs = 0;
  const float* domain = nullptr;
  const float* range = nullptr;
  PdfBufferTD program = {};        // the program text
};
struct PdfFunctionBlockTD {
  PdfSampledFunctionTD sampled;
  PdfExponentialFunctionTD exponential;
  PdfStitchingFunctionTD stitching;
  PdfCalculatorFunctionTD calculator;
};

}  // extern "C"
