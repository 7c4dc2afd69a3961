// Image XObjects and inline images as raster files: samples through the colour space
// to gray or RGB, masks, soft masks and colour keys as alpha, written as BMP, PNG or
// the stream's own JPEG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "colour.h"

struct PdfPageContentTD;
struct PdfGStateTD;

// Most pixels of one image (and of its mask); larger images are refused with 1002.
constexpr int64_t kPdfMaxImagePixels = int64_t{1} << 25;

// Item formats.
enum : int32_t { PDF_IMAGE_BMP = 1, PDF_IMAGE_JPEG = 2, PDF_IMAGE_PNG = 3, PDF_IMAGE_STENCIL_PNG = 4 };

// A decoded raster: 1 (gray) or 3 (RGB) bytes a pixel, rows top to bottom, and an
// alpha plane when the image is masked.
struct PdfRasterTD {
  int32_t width = 0, height = 0;
  int32_t channels = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> alpha;
  bool oneBit = false;  // a gray raster of black and white only
};

// An image's dictionary (abbreviated inline keys already expanded) and its data: the
// decoded samples, or the DCT bytes when they can be handed on as they are.
struct PdfImageSourceTD {
  PdfValueTD dict;
  std::vector<uint8_t> data;
  bool jpeg = false;        // data holds the stream's JPEG
  bool jbig2 = false;       // the first filter is JBIG2: 1 bits are black
  bool xobject = false;     // an image XObject drawn by name (not a mask, not inline)
  bool dctDecoded = false;  // a DCT decoder ran over the data
};

// The raster file of an image: format and bytes. 0; 1002 for an image that cannot be
// made (no size, too large, an unusable colour space); `made` false when nothing is
// drawn (a /None separation).
int Pdf_MakeImageFile(PdfDocTD* doc, PdfPageContentTD& page, const PdfGStateTD& state, PdfImageSourceTD& source,
                      int32_t& format, std::vector<uint8_t>& file);
// Samples to a raster, in the image's colour space (for a stencil: 0 painted, 255 not).
int Pdf_ImageToRaster(PdfDocTD* doc, PdfPageContentTD& page, const PdfImageSourceTD& source, PdfRasterTD& raster);
// The image XObject `name` of the resources in force (or `ref` when above 0) as an
// image item of the page. 5 for a name that is no image.
int Pdf_DrawImageXObject(PdfDocTD* doc, const std::string& name);
// Decodes one image XObject under the identity matrix without touching the page's
// images or drawing order (an annotation's icon); false when it gives no image.
bool Pdf_ReadIconImage(PdfDocTD* doc, const PdfRefTD& ref, PdfImageTD& image, std::vector<uint8_t>& bytes);
// An inline image whose BI was read: its dictionary and data up to EI become an item.
int Pdf_DrawInlineImage(PdfDocTD* doc, PdfBufferTD* buffer, int32_t& pos);
// Joins runs of thin image strips drawn one below the other (same x and width, each
// next one lower by about its height, under 35 units high) into the first: one BMP
// item. Strips that are not joined stay as they are.
int Pdf_JoinImageStrips(PdfDocTD* doc, PdfPageContentTD& page);
// PNG bytes of a raster (gray, gray and alpha, RGB or RGB and alpha).
int Pdf_WritePng(const PdfRasterTD& raster, std::vector<uint8_t>& file);
