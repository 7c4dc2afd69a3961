// JPEG 2000 encoding of raw samples through OpenJPEG.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "jp2glue/jpx.h"
#include "jpx_internal.h"

namespace jpx {
namespace {

// A type named here wins over the component count. Any other value, kXyz included, falls back on
// the count: 1 gives gray, 4 CMYK, anything else sRGB. The mapping mirrors the decoder's
// colourTypeOf, so a named type survives a round trip through a JP2 file.
uint32_t enumeratedFor(int32_t colorType, uint32_t components) {
  switch (colorType) {
    case kGray: return kEnumGray;
    case kRgb: return kEnumSrgb;
    case kCmyk: return kEnumCmyk;
    case kYcc: return kEnumSycc;
    case kLab: return kEnumLab;
    case kYcck: return kEnumYcck;
    default: return components == 1 ? kEnumGray : components == 4 ? kEnumCmyk : kEnumSrgb;
  }
}

// Big-endian, as JP2 box lengths and fields are stored.
void putU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// OpenJPEG writes only the colour spaces of plain JP2 and no resolution box: set the colour
// space of the colr box and put a 'res ' box holding 'resd' at the end of the header box.
bool finishJp2(std::vector<uint8_t>& file, uint32_t enumerated, uint16_t resV, uint16_t resH) {
  std::vector<Box> top, header;
  if (!listBoxes(file, 0, file.size(), top)) return false;
  for (const Box& b : top) {
    if (b.type != boxType("jp2h")) continue;
    // The length is patched at the box's first byte, which holds only for the short 8-byte box
    // header (length, then type).
    if (b.payload != b.start + 8 || !listBoxes(file, b.payload, b.end, header)) return false;
    bool patched = false;
    for (const Box& h : header) {
      // An enumerated colr payload holds method, precedence and approximation, one byte each, then
      // the 4-byte colour space: 7 bytes at least, with the value at offset 3.
      if (h.type == boxType("colr") && h.end - h.payload >= 7 && file[h.payload] == 1) {
        putU32(&file[h.payload + 3], enumerated);
        patched = true;
      }
    }
    if (!patched) return false;
    // Each resolution is a 16-bit numerator over a denominator of 1, with both exponents 0 in the
    // last two bytes. A resV of 2835 is stored as 0B 13 00 01, meaning 2835 samples per metre.
    const uint8_t res[26] = {0, 0, 0, 26, 'r', 'e', 's', ' ',
                             0, 0, 0, 18, 'r', 'e', 's', 'd',
                             static_cast<uint8_t>(resV >> 8), static_cast<uint8_t>(resV), 0, 1,
                             static_cast<uint8_t>(resH >> 8), static_cast<uint8_t>(resH), 0, 1,
                             0, 0};
    // The header box must grow by the 26 bytes, or a reader would take 'res ' for a top-level box.
    // The length field lies before the insertion point, so patching it first is unaffected by the
    // shift.
    const size_t length = b.end - b.start + sizeof res;
    if (length > UINT32_MAX) return false;
    putU32(&file[b.start], static_cast<uint32_t>(length));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(b.end), res, res + sizeof res);
    return true;
  }
  return false;
}

// Builds an OpenJPEG image from the caller's pixels, compresses it into a vector, completes the
// JP2 header if wanted, and hands out a malloc copy. The outputs are set only once nothing can
// fail any more.
int32_t encode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t colorType, const uint8_t* samples,
               uint8_t** block, int32_t* length, bool codestream, int32_t quality, uint16_t resV, uint16_t resH) {
  const double rate = Pdf_JpxQualityToRate(quality);
  if (rate < 0 || width <= 0 || height <= 0 || !samples) return -1;
  uint32_t n;
  // Packed pixels of 1 or 4 bits become one component, stored like the others at 8 bits.
  switch (bitsPerPixel) {
    case 1: case 4: case 8: n = 1; break;
    case 24: n = 3; break;
    case 32: n = 4; break;
    default: return -1;
  }
  // Even two sides of 2^31 - 1 with 4 components stay below 2^64, so the product cannot wrap.
  if (uint64_t(width) * uint64_t(height) * n > kMaxSamples) return -1;

  opj_image_cmptparm_t parms[4];
  std::memset(parms, 0, sizeof parms);
  for (uint32_t i = 0; i < n; ++i) {
    parms[i].dx = parms[i].dy = 1;
    parms[i].w = static_cast<OPJ_UINT32>(width);
    parms[i].h = static_cast<OPJ_UINT32>(height);
    parms[i].prec = 8;
    parms[i].sgnd = 0;
  }
  const OPJ_COLOR_SPACE space = colorType == kGray && n == 1 ? OPJ_CLRSPC_GRAY
                                : colorType == kRgb && n == 3 ? OPJ_CLRSPC_SRGB
                                : colorType == kYcc && n == 3 ? OPJ_CLRSPC_SYCC
                                                              : OPJ_CLRSPC_UNSPECIFIED;
  std::unique_ptr<opj_image_t, ImageDeleter> image(opj_image_create(n, parms, space));
  if (!image) return -1;
  image->x0 = image->y0 = 0;
  image->x1 = static_cast<OPJ_UINT32>(width);
  image->y1 = static_cast<OPJ_UINT32>(height);

  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y) * width + x;
      if (n == 1) {
        image->comps[0].data[at] = Pdf_JpxPackedSample(samples, width, height, bitsPerPixel, x, y);
      } else {
        for (uint32_t k = 0; k < n; ++k)
          image->comps[k].data[at] = Pdf_JpxPixelValue(samples, width, height, bitsPerPixel, x, y, int32_t(k));
      }
    }

  // Resolutions are dropped until the smaller side can be halved that often: starting from 6, a
  // side of 20 gives 5, since 32 > 20 but 16 fits.
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  cp.tcp_numlayers = 1;
  // OpenJPEG takes a compression ratio, so a rate of 0.25 becomes 4.
  cp.tcp_rates[0] = rate >= 1.0 ? 0.0f : static_cast<float>(1.0 / rate);  // 0: every bit kept
  cp.cp_disto_alloc = 1;
  // The reversible wavelet is what makes a ratio of 0 lossless.
  cp.irreversible = 0;
  cp.tcp_mct = colorType == kRgb && n == 3 ? 1 : 0;
  while (cp.numresolution > 1 && (1 << (cp.numresolution - 1)) > std::min(width, height)) --cp.numresolution;

  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_compress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!codec) return -1;
  silence(codec.get());
  if (!opj_setup_encoder(codec.get(), &cp, image.get())) return -1;

  std::vector<uint8_t> file;
  MemoryIO io{&file, 0};
  {
    // The inner scope destroys the stream before finishJp2 inserts bytes into the vector it writes
    // to.
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(openWriter(&io));
    if (!stream) return -1;
    if (!opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get()))
      return -1;
  }
  if (!codestream && !finishJp2(file, enumeratedFor(colorType, n), resV, resH)) return -1;
  // The length is handed out as an int32_t.
  if (file.empty() || file.size() > static_cast<size_t>(INT32_MAX)) return -1;

  uint8_t* copy = static_cast<uint8_t*>(std::malloc(file.size()));
  if (!copy) return -1;
  std::memcpy(copy, file.data(), file.size());
  *block = copy;
  *length = static_cast<int32_t>(file.size());
  return 0;
}

}  // namespace
}  // namespace jpx

extern "C" int32_t Pdf_JpxEncode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t /*bitsPerComponent*/,
                                 int32_t colorType, const uint8_t* samples, int32_t, int32_t, uint8_t** block,
                                 int32_t* length, int32_t codestream, int32_t quality, uint16_t resolutionV,
                                 uint16_t resolutionH) {
  if (!block || !length) return -1;
  *block = nullptr;
  *length = 0;
  // No exception, such as a failed vector allocation, may cross the C boundary.
  try {
    return jpx::encode(width, height, bitsPerPixel, colorType, samples, block, length, codestream != 0, quality,
                       resolutionV, resolutionH);
  } catch (...) {
    return -1;
  }
}
