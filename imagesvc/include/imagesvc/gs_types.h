// Enumerations and plain records of the graphic service.
#pragma once
#include <cstdint>

namespace QXGraphicService_NS {

enum GS_GraphicType : int32_t {
  GS_PNG_TYPE = 0,
  GS_JPEG_TYPE = 1,
  GS_GIF_TYPE = 2,
  GS_TIFF_TYPE = 3,
  GS_BMP_TYPE = 4,
  GS_JPEG2K_TYPE = 5,
  GS_UNKNOWN_TYPE = 10000,
};

// Source and target of gl_ImageConvert.
enum IMAGE_CONVERT_TYPE : int32_t {
  BMP2JPEG = 0,
  BMP2PNG = 1,
  BMP2JPEG2K = 2,
  BMP2BMP_ROTATE90 = 3,
  BMP2BMP_ROTATE180 = 4,
  BMP2BMP_ROTATE270 = 5,
  BMP2TIFF = 6,
  GIF2JPEG = 7,
  GIF2PNG = 8,
  GIF2JPEG2K = 9,
  GIF2BMP_ALPHA = 10,
  GIF2TIFF = 11,
  GIF2BMP = 12,
  TIFF2JPEG = 13,
  TIFF2PNG = 14,
  TIFF2JPEG2K = 15,
  TIFF2BMP = 16,
  TIFF2BMP_ALPHA = 17,
  TIFF2TIFF = 18,
  JPEG2K2BMP = 19,
  JPEG2K2JPEG = 20,
  JPEG2K2PNG = 21,
  JPEG2K2TIFF = 22,
  PNG2BMP = 23,
  PNG2JPEG = 24,
  PNG2PNG = 25,
  PNG2BMP_ALPHA = 26,
  PNG2TIFF = 27,
  JPEG2BMP = 28,
  JPEG2JPEG = 29,
  JPEG2TIFF = 30,
};

enum GS_ColorSpace : int32_t {
  GS_CS_UNKNOWN = -1,
  GS_CS_BILEVEL = 0,
  GS_CS_GRAY = 1,
  GS_CS_GRAYA = 2,
  GS_CS_RGB = 3,
  GS_CS_RGBA = 4,
  GS_CS_CMYK = 5,
  GS_CS_YCBCR = 6,
  GS_CS_LAB = 7,
  GS_CS_INDEXED = 8,
  GS_CS_LOGLUV = 9,
  GS_CS_YCCK = 11,
};

// Colour spaces as sources and targets of a conversion (GS_ColorSpace values);
// GS_CS_ALL as a source addresses every pair of the conversion table.
using GS_SrcCSType = int32_t;
using GS_DstCSType = int32_t;
constexpr GS_SrcCSType GS_CS_ALL = 111;

enum GS_ColorType : int32_t {
  GS_CT_BILEVEL = 0,
  GS_CT_GRAY = 1,
  GS_CT_INDEXED = 2,
  GS_CT_COLOR = 3,
  GS_CT_UNKNOWN = 4,
};

enum GS_TransType : int32_t {
  GS_TRANS_NONE = 0,
  GS_TRANS_MASK = 1,
  GS_TRANS_COLOR = 2,
  GS_TRANS_ALPHA = 3,
};

// Bits of gl_setMaskOpt: which source transparency kinds may get a forced mask.
using GS_TransType4Mask = int32_t;
constexpr GS_TransType4Mask GS_MASK4_ALPHA = 2;   // alpha transparency
constexpr GS_TransType4Mask GS_MASK4_OPAQUE = 4;  // no transparency and colour key

enum GS_CompressionType : int32_t {
  GS_COMP_NONE = 0,
  GS_COMP_FLATE = 1,
  GS_COMP_LZW = 2,
  GS_COMP_PACKBITS = 3,
  GS_COMP_RLE4 = 4,
  GS_COMP_RLE8 = 5,
  GS_COMP_LZW1 = 6,
  GS_COMP_JPEG = 7,
  GS_COMP_JPEG2K = 8,
  GS_COMP_LOGLUV32 = 10,
  GS_COMP_LOGLUV24 = 11,
  GS_COMP_CCITT3 = 12,
  GS_COMP_CCITT4 = 13,
};

enum GS_ResolutionUnit : int32_t {
  GS_RES_NONE = 0,
  GS_RES_INCH = 1,
  GS_RES_CENTIMETRE = 2,
  GS_RES_METRE = 3,
};

// 0: every load applies the conversion table; otherwise only gl_ConvertImage.
enum GS_CSpaceConvertType : int32_t {
  GS_CSCONV_ALWAYS = 0,
  GS_CSCONV_ON_CONVERT = 1,
};

enum GS_PNGFilterType : int32_t {
  GS_PNG_FILTER_NONE = 0,
  GS_PNG_FILTER_SUB = 1,
  GS_PNG_FILTER_UP = 2,
  GS_PNG_FILTER_AVG = 3,
  GS_PNG_FILTER_PAETH = 4,
  GS_PNG_FILTER_ALL = 5,  // stored as 248
};

enum GS_Predictor : int32_t {
  GS_PRED_NONE = 1,
  GS_PRED_TIFF = 2,
  GS_PRED_PNG_NONE = 10,
  GS_PRED_PNG_SUB = 11,
  GS_PRED_PNG_UP = 12,
  GS_PRED_PNG_AVG = 13,
  GS_PRED_PNG_PAETH = 14,
  GS_PRED_PNG_OPTIMUM = 15,
};

enum GS_CCITTEncodingScheme : int32_t {
  GS_CCITT_NONE = 0,
  GS_CCITT_G3_1D = 1,
  GS_CCITT_G3_2D = 2,
  GS_CCITT_G4 = 3,
};

enum GS_ScanLineByteAlign : int32_t {
  GS_SLALIGN_BYTE = 1,
  GS_SLALIGN_WORD = 2,
  GS_SLALIGN_DWORD = 3,
};

enum GS_RGBOrder : int32_t {
  GS_ORDER_RGB = 1,
  GS_ORDER_BGR = 2,
};

enum GSMP_SAMPLINGTYPE : int32_t {
  GSMP_AVERAGE = 1,
  GSMP_NEAREST = 2,
  GSMP_BICUBIC = 3,
};

// Mode of a colour converter: 0 uses ICC colour management, anything else the formulas.
enum CMY_ProcModeE : int32_t {
  CMY_PROC_ICC = 0,
  CMY_PROC_FORMULA = 2,
};

// A transparent index or grey range (low, high), or a packed colour in low.
struct GS_TransColor {
  uint32_t low = 0;
  uint32_t high = 0;
};

// A copy of an embedded ICC profile (gl_GetColorProfileData).
struct CPBlockTD {
  unsigned char* data = nullptr;
  int32_t size = 0;
};

// One plane handed to the resampler.
struct GSMP_SRC_IMGDATA {
  int32_t reserved = 0;
  int32_t dataLength = 0;
  int32_t paletteCount = 0;
  int32_t paletteEntrySize = 0;
  int32_t paletteBits = 0;
  const unsigned char* colorMap = nullptr;
  const unsigned char* data = nullptr;
  int32_t bitsPerComponent = 0;
  int32_t bitsPerPixel = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t padBits = 0;
  int32_t alignment = 0;
};

// The resampler's result for one plane.
struct GSMP_DST_IMGDATA {
  unsigned char* data = nullptr;  // owned by the image until adopted
  int32_t size = 0;
  bool ratioMode = false;
  float ratio = 1.0f;
  int32_t width = 0;
  int32_t height = 0;
  int32_t padBits = 0;
};

}  // namespace QXGraphicService_NS
