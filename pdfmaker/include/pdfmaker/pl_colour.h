// Colour spaces, ICC colour profiles, functions, shadings and patterns.
#ifndef PDFMAKER_PL_COLOUR_H
#define PDFMAKER_PL_COLOUR_H

#include "pdfmaker/pl_types.h"

#ifndef PL_API
#if defined(PDFMAKER_BUILDING)
#define PL_API __attribute__((visibility("default")))
#else
#define PL_API
#endif
#endif

class C_Pdf;

// Colour space families; positive numbers are colour spaces loaded with pl_LoadColorSpace.
enum PL_ColorSpaceFamilyE : int32_t {
  PL_CS_DEVICE_RGB = -100,
  PL_CS_DEVICE_GRAY = -99,
  PL_CS_DEVICE_CMYK = -98,
  PL_CS_PATTERN = -97,
  PL_CS_SEPARATION = -96,
  PL_CS_CAL_GRAY = -95,
  PL_CS_CAL_RGB = -94,
  PL_CS_LAB = -93,
  PL_CS_ICC_BASED = -92,
};

// A colour: model -100 RGB, -99 gray, -98 CMYK or a loaded colour space number, and components.
typedef struct PL_ColorTD {
  int32_t model;
  float c[4];
} PL_ColorTD;

// A colour space description. Zero-fill the whole record; only the part of the family counts.
typedef struct PL_ColorSpaceTD {
  int32_t family;  // PL_ColorSpaceFamilyE
  // Pattern
  int32_t baseFamily;
  int32_t baseNumber;  // used when above 0
  // CalGray
  float grayWhitePoint[3];
  float grayBlackPoint[3];
  float grayGamma;
  // CalRGB
  float rgbWhitePoint[3];
  float rgbBlackPoint[3];
  float rgbGamma[3];
  float rgbMatrix[9];  // row by row
  // Lab
  int32_t labUseDefaults;  // 1: D50 white point and the range -128 127 -128 127
  float labWhitePoint[3];
  float labBlackPoint[3];
  float labRange[4];  // amin amax bmin bmax
  // ICCBased
  int32_t profile;  // handle from pl_LoadColorProfile and its variants
  // Separation
  const char16_t* colorant;  // NUL-terminated
  int32_t alternateFamily;
  int32_t alternateNumber;  // used when above 0
  float alternateColor[4];  // the alternate colour at full tint (not read: a function is needed)
  int32_t tintFunction;     // from pl_CreateFunction: 1 input, one output per alternate component
} PL_ColorSpaceTD;

enum PL_DefaultColorTypeE : int32_t {
  PL_DEFAULT_GRAY = 0,
  PL_DEFAULT_RGB = 1,
  PL_DEFAULT_CMYK = 2,
};

// Facts of a colour profile; the parts asked for with PL_CPInfoTypeE bits are filled.
typedef struct PL_ColorProfileInfoTD {
  int32_t version;      // the header's encoded version
  int32_t deviceClass;  // signature, -1 when not filled
  int32_t colorSpace;   // signature, -1 when not filled
  int32_t channels;
  float range[8];  // minimum and maximum per channel
} PL_ColorProfileInfoTD;

enum PL_CPInfoTypeE : int32_t {
  PL_CPINFO_VERSION = 1,
  PL_CPINFO_CLASS = 2,
  PL_CPINFO_COLORSPACE = 4,
  PL_CPINFO_CHANNELS = 8,
  PL_CPINFO_RANGE = 16,  // needs PL_CPINFO_CHANNELS in the same call
};

enum PL_FunTypeE : int32_t {
  PL_FUN_SAMPLED = 0,
  PL_FUN_EXPONENTIAL = 2,
  PL_FUN_STITCHING = 3,
  PL_FUN_CALCULATOR = 4,
};

// A function description, made by pl_InitFunction (arrays sized there) and filled by the caller.
typedef struct PL_FunctionTD {
  int32_t type;     // PL_FunTypeE
  int32_t m;        // inputs; for stitching the number of sub-functions
  int32_t n;        // outputs
  float* domain;    // 2m values (stitching: 2)
  float* range;     // 2n values
  uint32_t flags;   // 0x01 Order, 0x02 Encode, 0x04 Decode, 0x08 C0, 0x10 C1, 0x20 Range given
  int32_t* size;    // sampled: m sample counts
  int32_t bitsPerSample;
  int32_t order;    // sampled: 1 or 3
  float* encode;    // sampled: 2m; stitching: 2m
  float* decode;    // sampled: 2n
  float* c0;        // exponential: n
  float* c1;        // exponential: n
  float exponent;   // exponential
  int32_t* functions;  // stitching: m function numbers
  float* bounds;       // stitching: m - 1 values
  int32_t dataLength;  // sampled and calculator
  const uint8_t* data;  // samples or calculator program; stays the caller's
} PL_FunctionTD;

typedef struct PL_ShadingTD {
  int32_t type;          // ShadingType 1, 2, 3 or 7
  int32_t deviceFamily;  // -100, -99 or -98, used when colorSpace is below 1
  int32_t colorSpace;    // loaded colour space number or 0
  float background[4];
  float bbox[4];
  int32_t antiAlias;
  int32_t domainCount;
  float domain[4];
  uint8_t matrixGiven;
  float matrix[6];
  int32_t coordsCount;
  float coords[6];
  uint8_t extendStart, extendEnd;
  int32_t bitsPerFlag;
  int32_t verticesPerRow;
  int32_t bitsPerCoordinate;
  int32_t bitsPerComponent;
  int32_t decodeCount;
  const float* decode;
  int32_t dataLength;  // mesh data
  const uint8_t* data;
  int32_t functionCount;
  const int32_t* functions;
} PL_ShadingTD;

typedef struct PL_Pattern2TD {
  int32_t shading;  // from pl_CreateShading
  int32_t matrixGiven;
  float matrix[6];
} PL_Pattern2TD;

typedef struct PL_Pattern1TD {
  int32_t paintType;  // 1 coloured, 2 uncoloured
  int32_t tilingType;
  float bbox[4];
  float xStep, yStep;
  int32_t matrixGiven;
  float matrix[6];
  void* cell;  // set by pl_BgnPattern1, cleared by pl_EndPattern1
} PL_Pattern1TD;

extern "C" {

// --- Colour spaces ---

PL_API PL_ERROR pl_LoadColorSpace(C_Pdf* pdf, const PL_ColorSpaceTD* space, int32_t* number);
// op: 18 cs (fill) or 19 CS (stroke).
PL_API PL_ERROR pl_SetColorSpace(C_Pdf* pdf, int32_t number, PL_OperatorE op);
PL_API PL_ERROR pl_SetDefaultColorSpace(C_Pdf* pdf, PL_DefaultColorTypeE type, int32_t number);

// --- Colour profiles (handles from 1; 0 means failure, with the message left in the handle) ---

PL_API int32_t pl_LoadColorProfile(C_Pdf* pdf, const char* path);
PL_API int32_t pl_LoadColorProfile_Buffer(C_Pdf* pdf, const uint8_t* bytes, int32_t length);
PL_API PL_ERROR pl_CheckColorProfile(C_Pdf* pdf, const char* path);
PL_API PL_ERROR pl_CheckColorProfile_Buffer(C_Pdf* pdf, const uint8_t* bytes, int32_t length);
PL_API PL_ERROR pl_GetColorProfileInformation(C_Pdf* pdf, int32_t profile, int32_t parts,
                                              PL_ColorProfileInfoTD* info);

// --- Functions and shadings ---

PL_API PL_ERROR pl_InitFunction(C_Pdf* pdf, PL_FunTypeE type, int32_t m, int32_t n,
                                PL_FunctionTD** function);
PL_API PL_ERROR pl_FreeFunction(C_Pdf* pdf, PL_FunctionTD** function);
PL_API PL_ERROR pl_CreateFunction(C_Pdf* pdf, const PL_FunctionTD* function, int32_t* number);
PL_API PL_ERROR pl_CreateShading(C_Pdf* pdf, const PL_ShadingTD* shading, int32_t* number);
PL_API PL_ERROR pl_Shading(C_Pdf* pdf, int32_t number);

// --- Patterns ---

PL_API PL_ERROR pl_CreatePattern2(C_Pdf* pdf, const PL_Pattern2TD* pattern, int32_t* number);
// Drawing calls between the two go into the pattern cell.
PL_API PL_ERROR pl_BgnPattern1(C_Pdf* pdf, PL_Pattern1TD* pattern);
PL_API PL_ERROR pl_EndPattern1(C_Pdf* pdf, PL_Pattern1TD* pattern, int32_t* number);
// op: 16 scn (fill) or 17 SCN (stroke); an uncoloured tiling pattern needs a colour.
PL_API PL_ERROR pl_SetPattern(C_Pdf* pdf, int32_t number, PL_OperatorE op,
                              const PL_ColorTD* color);

}  // extern "C"

#include <istream>

// Profiles read from the stream's position to its end.
PL_API int32_t pl_LoadColorProfile_Stream(C_Pdf* pdf, std::istream& in);
PL_API PL_ERROR pl_CheckColorProfile_Stream(C_Pdf* pdf, std::istream& in);

#endif
