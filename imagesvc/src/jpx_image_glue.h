// The JPEG 2000 glue of the image classes: JP2 boxes read here, the samples
// decoded and coded by the shared JPEG 2000 code.
#pragma once
#include <cstdint>
#include <iosfwd>

namespace QXGraphicService_NS {

// What Jpx_ReadHeader finds.
struct JpxHeaderTD {
  int32_t codestream = 0;      // 1 for a bare code stream
  int32_t colorSpace = -1;     // GS_ColorSpace
  uint16_t bitsPerPixel = 0;
  uint16_t bitsPerComponent = 0;
  int32_t components = 0;
  int32_t height = 0;
  int32_t width = 0;
  float xPelsPerMetre = 0;     // 0 when the file gives none
  float yPelsPerMetre = 0;
  int32_t iccState = 0;        // 0 none, 1 a profile that cannot be used, 2 a usable profile
};

}  // namespace QXGraphicService_NS

extern "C" {
// Streams are read from their beginning. Blocks handed out are released with free().
// 0 with codestream 0 for a JP2 signature, 0 with 1 for a code stream, else 1. The position stays.
int32_t Jpx_CheckSignature(std::istream* in, int32_t* codestream);
// 0 not JPEG 2000 (or a broken JP2 signature or file type box), 1 "jpxb", 2 "jp2 ",
// 3 "jpx ", 4 a code stream, 5 a JP2 file of another brand.
int32_t Jpx_GetKind(std::istream* in);
// 1 with the stream at the length field of the first box of that type, else 0.
int32_t Jpx_FindBox(std::istream* in, const char type[4]);
// Pixels per metre from the "res " box; 0 (values 0 when there is none), -1 on a read failure.
int32_t Jpx_ReadResolution(std::istream* in, float* horizontal, float* vertical);
// From the boxes and the codestream's headers, nothing decoded: 0, kJpxTooLarge (jp2glue) for an image
// too large to decode, or -1.
int32_t Jpx_ReadHeader(std::istream* in, QXGraphicService_NS::JpxHeaderTD* header);
// Interleaved samples (see Pdf_JpxDecode); 0, kJpxTooLarge or -1.
int32_t Jpx_Decode(std::istream* in, unsigned char** buffer, int32_t* length, int32_t* colorSpace);
// The restricted ICC profile of the "colr" box; 0 (null, 0 when none), -1 when not JPEG 2000.
int32_t Jpx_GetIccProfile(std::istream* in, unsigned char** buffer, int32_t* length);
int32_t Jpx_Encode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t bitsPerComponent, int32_t colorSpace,
                   const unsigned char* samples, unsigned char** buffer, int32_t* length, int32_t codestream,
                   int32_t quality, uint16_t value1, uint16_t value2);
}
