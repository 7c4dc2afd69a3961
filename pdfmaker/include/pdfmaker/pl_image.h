// Raster images of the PDF writer: checks, image handles, the image table by number, the image
// options and the colour profiles embedded in images.
#ifndef PDFMAKER_PL_IMAGE_H
#define PDFMAKER_PL_IMAGE_H

#include <stdint.h>

#include <istream>
#include <ostream>

#include "pdfmaker/pl_api.h"

class C_Image;

// Which samples of a stencil mask paint.
enum PL_MaskValueE : int32_t {
  PL_MASK_ZERO = 0,   // samples 0 paint
  PL_MASK_ONE = 1,    // samples 1 paint
  PL_MASK_DARK = 2,   // the dark samples paint
  PL_MASK_LIGHT = 3,  // the light samples paint
};

// Whether an image loaded into the table again is found by its content.
enum PL_ImageCompModeE : int32_t {
  PL_IMGCOMP_NONE = 0,
  PL_IMGCOMP_SAMPLED = 1,  // kept for callers; digests the whole source like PL_IMGCOMP_FULL
  PL_IMGCOMP_FULL = 2,
};

// Transparent images in PDF 1.3: 0 refused by the checks.
typedef int32_t PL_ImgProcModeE;

// Image kinds whose data is decoded and encoded again rather than passed through:
// 0x04 PNG and TIFF, 0x08 JPEG, 0x10 JPEG 2000, 0x20 (set for PDF 1.3), 0x01 GIF.
typedef int32_t PL_GSTypeE;

// Colour conversion of image data: source 1 grey, 2 RGB, 3 CMYK, 4 YCCK, 5 YCbCr, 6 LogLuv,
// 11 every source, 10 off; target 1 grey, 2 RGB, 3 CMYK, 5 YCbCr.
typedef int32_t PL_ImgCSSrcE;
typedef int32_t PL_ImgCSDstE;

// Profiles of images: 0 the embedded one when it fits, 1 the embedded one or else the default,
// 3 always the default; other values none.
typedef int32_t PL_CPActionE;
// 0: an unusable profile is left out silently; otherwise it is reported.
typedef int32_t PL_InvalidCPActionE;

// Down-sampling per colour class: method 0 off, 1 average, 2 bicubic, 3 nearest; the
// resolution above which an image is down-sampled and the one it is brought to (pixels per inch).
typedef struct PL_ImgDownSampleTD {
  int32_t colorMethod, colorThreshold, colorTarget;
  int32_t grayMethod, grayThreshold, grayTarget;
  int32_t monoMethod, monoThreshold, monoTarget;
} PL_ImgDownSampleTD;

extern "C" {

// --- Checks (the image is read and not kept) ---

// frame: the frame of a multi-frame image. A file that cannot be opened gives 3301 with no message.
PL_API PL_ERROR pl_CheckImage(C_Pdf* pdf, const char* path, uint32_t frame);
PL_API PL_ERROR pl_CheckImageMask(C_Pdf* pdf, const char* path, uint32_t frame);
PL_API PL_ERROR pl_GetImageWH(C_Pdf* pdf, const char* path, float* width, float* height,
                              uint32_t frame);

// --- Image handles ---

PL_API PL_ERROR pl_InitImage(C_Pdf* pdf, C_Image** image, bool reprocess);
PL_API PL_ERROR pl_InitImageMask(C_Pdf* pdf, C_Image** image, PL_MaskValueE value);
PL_API bool pl_CanReprocessImage(C_Image* image);
// The file stays open with the handle until pl_FinishImage.
PL_API PL_ERROR pl_OpenImage(C_Pdf* pdf, const char* path, C_Image* image);
PL_API PL_ERROR pl_OpenImageWithMask(C_Pdf* pdf, const char* path, const char* maskPath,
                                     C_Image* image);
PL_API PL_ERROR pl_GetImageFrameNum(C_Pdf* pdf, C_Image* image, uint32_t* frames,
                                    uint32_t* maskFrames);
PL_API PL_ERROR pl_SetImageFrameNo(C_Pdf* pdf, C_Image* image, uint32_t frame, uint32_t maskFrame);
// colour: a Separation colour space number; only grey and one-bit images can be colorized.
PL_API PL_ERROR pl_ColorizeImage(C_Pdf* pdf, C_Image* image, int32_t colour);
PL_API PL_ERROR pl_SetImageColorKey(C_Pdf* pdf, C_Image* image, uint32_t low, uint32_t high);
// The colour profile handle of the image's embedded profile, 0 when none.
PL_API uint32_t pl_GetImageColorProfile(C_Pdf* pdf, C_Image* image);
// Writes the embedded profile's bytes to a new file; on failure the file is not left behind.
PL_API PL_ERROR pl_GetImageColorProfileF(C_Pdf* pdf, C_Image* image, const char* path);
// Paints the image into [x, x + width] x [y, y + height].
PL_API PL_ERROR pl_PutImage(C_Pdf* pdf, C_Image* image, float x, float y, float width,
                            float height);
PL_API PL_ERROR pl_PutImageCM(C_Pdf* pdf, C_Image* image, float a, float b, float c, float d,
                              float e, float f);
// Writes the masks that the image's XObject refers to and that are not written yet.
PL_API PL_ERROR pl_CloseImage(C_Pdf* pdf, C_Image* image);
// Frees the handle; the caller's pointer is left as it is.
PL_API void pl_FinishImage(C_Pdf* pdf, C_Image** image);

// --- Images by number ---

PL_API PL_ERROR pl_RemoveImageByHandle(C_Pdf* pdf, uint32_t number);
PL_API PL_ERROR pl_SetImageColorKeyByHandle(C_Pdf* pdf, uint32_t number, uint32_t low,
                                            uint32_t high);
PL_API PL_ERROR pl_GetImageFrameNumByHandle(C_Pdf* pdf, uint32_t number, uint32_t* frames,
                                            uint32_t* maskFrames);
PL_API PL_ERROR pl_SetImageFrameNoByHandle(C_Pdf* pdf, uint32_t number, uint32_t frame,
                                           uint32_t maskFrame);
PL_API PL_ERROR pl_GetImageColorProfileByHandle(C_Pdf* pdf, uint32_t number, uint32_t* profile);
PL_API PL_ERROR pl_GetImageWHByHandle(C_Pdf* pdf, uint32_t number, float* width, float* height);
PL_API PL_ERROR pl_ColorizeImageByHandle(C_Pdf* pdf, uint32_t number, int32_t colour);

// --- Image options ---

PL_API void pl_PutDownSampling(C_Pdf* pdf, const PL_ImgDownSampleTD& option);
PL_API void pl_SetImgCompOpt(C_Pdf* pdf, PL_ImageCompModeE mode);
PL_API void pl_SetTransImgProcMode(C_Pdf* pdf, PL_ImgProcModeE mode);
PL_API void pl_SetNoPassOpt(C_Pdf* pdf, PL_GSTypeE bits);
PL_API void pl_SetNoBitConvOpt(C_Pdf* pdf, bool on);
PL_API void pl_SetCSConvOpt(C_Pdf* pdf, PL_ImgCSSrcE source, PL_ImgCSDstE target);
PL_API PL_ERROR pl_SetImageColorProfileOpt(C_Pdf* pdf, PL_CPActionE action, uint32_t profile,
                                           PL_InvalidCPActionE invalid);

}  // extern "C"

// Streams stay the caller's and must live until pl_CloseImage (handles) or pl_Finish (table).
PL_API PL_ERROR pl_CheckImage_Stream(C_Pdf* pdf, std::istream& in, uint32_t frame);
PL_API PL_ERROR pl_CheckImageMask_Stream(C_Pdf* pdf, std::istream& in, uint32_t frame);
PL_API PL_ERROR pl_GetImageWH_Stream(C_Pdf* pdf, std::istream& in, float* width, float* height,
                                     uint32_t frame, const char* name);
PL_API PL_ERROR pl_OpenImage_Stream(C_Pdf* pdf, std::istream& in, C_Image* image,
                                    const char* name);
PL_API PL_ERROR pl_OpenImageWithMask_Stream(C_Pdf* pdf, std::istream& in, std::istream& mask,
                                            C_Image* image, const char* name,
                                            const char* maskName);
PL_API PL_ERROR pl_GetImageColorProfile_Stream(C_Pdf* pdf, C_Image* image, std::ostream& out);
PL_API PL_ERROR pl_LoadImage_Stream(C_Pdf* pdf, std::istream& in, uint32_t* number,
                                    const char* name);
PL_API PL_ERROR pl_LoadImageMask_Stream(C_Pdf* pdf, std::istream& in, uint32_t* number,
                                        const char* name);
PL_API PL_ERROR pl_LoadImageWithMask_Stream(C_Pdf* pdf, std::istream& in, std::istream& mask,
                                            uint32_t* number, const char* name,
                                            const char* maskName);
// Placed as given, also in top-left coordinates.
PL_API PL_ERROR pl_PutImageByHandle(C_Pdf* pdf, uint32_t number, float x, float y, float width,
                                    float height);
PL_API PL_ERROR pl_PutImageByHandle(C_Pdf* pdf, uint32_t number, float a, float b, float c,
                                    float d, float e, float f);
PL_API PL_ERROR pl_GetImageColorProfileFByHandle_Stream(C_Pdf* pdf, uint32_t number,
                                                        std::ostream& out);

#endif
