// Image data: colour conversion and down-sampling by the graphic service, compression by the
// stream filters, and the /DecodeParms and /Filter entries of image XObjects.
#include "filters/filter_types.h"
#include "image_state.h"
#include "imagesvc/gs_pcompress.h"

using namespace QXGraphicService_NS;

namespace {

// The numbers in h.filters are this module's own codes: 1 LZW, 2 run length, 3 and 4 CCITT fax, 5
// DCT, 6 Flate, 7 ASCII85, 8 JPX. compressImageData appends them in encoding order and
// writeImageFilterEntries looks them up here.
bool listed(const std::vector<int>& f, int code) {
  for (int c : f)
    if (c == code) return true;
  return false;
}

// One pass of an encoder over bytes; 0 or the filter's code. The encoders only read their
// input block, so it looks at the caller's bytes instead of a copy of them.
int encodeBytes(const std::string& in, FilterPropWithCSTD& prop, std::string* out) {
  // Block lengths are int32_t, so a larger input would be cut short by the casts below.
  if (in.size() > static_cast<size_t>(INT32_MAX)) return FT_ERR_MEMORY;
  FtCMemBlockTD src, dst;
  GS_Pcompress::MemInit(&src);
  GS_Pcompress::MemInit(&dst);
  src.data = reinterpret_cast<unsigned char*>(const_cast<char*>(in.data()));
  src.length = src.capacity = static_cast<int32_t>(in.size());
  src.position = 0;
  const int rc = GS_Pcompress::DeflateStreamWithCS(&src, &dst, prop, FT_BUF_LAST);
  if (rc == 0) out->assign(reinterpret_cast<const char*>(dst.data), static_cast<size_t>(dst.length));
  // Only dst is released, on success and failure alike. src borrows the string's memory and must
  // not be cleared.
  GS_Pcompress::MemClear(&dst);
  return rc;
}

// An indexed image counts as one component because each sample is a palette index. RGB, Lab and
// unlisted kinds share the default of 3.
int32_t componentsOf(int32_t kind) {
  switch (kind) {
    case kImgCMYK: return 4;
    case kImgGray:
    case kImgCalGray:
    case kImgIndexed: return 1;
    default: return 3;
  }
}

// Lets 0 and 2 to 11 through and turns everything else into 1, so 7 stays 7 while 12 or -1 becomes
// 1.
int32_t colourTransform(int32_t serviceSpace) {
  return (serviceSpace == 0 || (serviceSpace >= 2 && serviceSpace <= 11)) ? serviceSpace : 1;
}

}  // namespace

// Tells whether the data will stay or end up in a JPEG-type coding. The answer depends on
// h.downsampled, so it can change once planDownsampling has run for the placement.
bool C_Pdf::keepsYccColor(const C_Image& h) {
  const int32_t bits = imageOpts.noPassBits;
  if (!h.downsampled) {
    if (h.format == GS_JPEG_TYPE && !(bits & 0x08)) return true;
    if (h.format == GS_JPEG2K_TYPE && !(bits & 0x10) && h.raster() && h.raster()->gl_CanPassThrough())
      return true;
  }
  // Modes 1 and 3 encode as DCT or JPX. Modes 0 and 4 do so without a size contest only for JPEG
  // and JPEG 2000 sources, matching the choice in compressImageData.
  const int32_t mode = colorImageMode;
  if (mode == 1 || mode == 3) return true;
  return (mode == 0 || mode == 4) && (h.format == GS_JPEG_TYPE || h.format == GS_JPEG2K_TYPE);
}

void C_Pdf::setImageConversion(C_Image& h) {
  GS_RasterImage* r = h.raster();
  if (!r) return;
  const bool keep = keepsYccColor(h);
  // Source 0 stands for no conversion set by the caller, so all the defaults that apply below are
  // added.
  const int32_t src = imageOpts.csConv ? imageOpts.csSource : 0;
  if (imageOpts.csConv) {
    int32_t target = imageOpts.csTarget;
    // Targets 6 and 11 are only useful while the data stay in such a coding; otherwise they are
    // replaced by 3 and 5, the same pairs as the defaults below.
    if (!keep && target == 6) target = 3;
    if (!keep && target == 11) target = 5;
    r->setCSConvOpt(src, target);
  }
  if (!keep) {
    // A default must not override the caller's own choice for the same source, and source 111
    // suppresses every default here.
    if (src != 6 && src != 111) r->setCSConvOpt(6, 3);
    if (src != 11 && src != 111) r->setCSConvOpt(11, 5);
  }
  if (src != 9 && src != 111) r->setCSConvOpt(9, 3);
  // PDF allows 16 bits per component in images from 1.5 on, hence the test of the low version
  // byte.
  r->setBPC16Opt((version & 0xFF) >= 5);
}

// Width and height are the placed size in points. The result is left in outWidth, outHeight and
// downsampled; every early return keeps the source size. Example: 3000 x 2000 pixels on 360 x 240
// points are about 600 dpi; with threshold 450 and target 300 the width 1500 is cut to 1496 and
// the height becomes 1000.
int32_t C_Pdf::planDownsampling(C_Image& h, float width, float height, bool suppress) {
  h.outWidth = h.srcColumns;
  h.outHeight = h.srcRows;
  GS_RasterImage* r = h.raster();
  if (!r) return 0;
  // A handle placed again plans afresh: the previous placement's reduction must not carry over.
  if (h.downsampled) {
    r->gl_clearDownsample();
    h.downsampled = false;
  }
  // Picks one of three triples of method, threshold and target, in the order pl_PutDownSampling
  // stores them.
  const int group = h.colourClass == 0 ? 0 : h.colourClass == 1 ? 1 : 2;
  const int32_t method = imageOpts.downsample[group * 3];
  const int32_t threshold = imageOpts.downsample[group * 3 + 1];
  const int32_t target = imageOpts.downsample[group * 3 + 2];
  if (method == 0 || suppress || r->BitsPerComponent() == 1) return 0;
  const int64_t pixels = int64_t(h.srcColumns) * h.srcRows;
  // The negated comparisons also reject NaN, and a zero size must not reach the divisions below.
  if (pixels < 256 || !(width > 0) || !(height > 0) || target <= 0) return 0;
  const double wi = width / 72.0, hi = height / 72.0;
  const double rx = h.srcColumns / wi, ry = h.srcRows / hi;
  // The denser axis decides. The fraction is dropped, so 450.9 does not exceed a threshold of 450.
  const int64_t res = static_cast<int64_t>(std::max(rx, ry));
  if (res <= threshold) return 0;
  const double nwD = wi * target, nhD = hi * target + 0.5;
  // Keeps the casts to int32_t within range.
  if (!(nwD < 1e9) || !(nhD < 1e9)) return 0;
  int32_t nw = static_cast<int32_t>(nwD);
  // The width is rounded down to a multiple of 8, but never below 8.
  nw -= nw % 8;
  if (nw == 0) nw = 8;
  const int32_t nh = static_cast<int32_t>(nhD);
  // The plan may only shrink. A source 6 columns wide, for which nw was raised to 8, is therefore
  // left alone.
  if (nh <= 0 || nw > h.srcColumns || nh > h.srcRows || (nw == h.srcColumns && nh == h.srcRows))
    return 0;
  const GSMP_SAMPLINGTYPE type = method == 1 ? GSMP_AVERAGE : method == 2 ? GSMP_BICUBIC : GSMP_NEAREST;
  r->gl_setDownsample(nw, nh, type);
  h.downsampled = true;
  h.outWidth = nw;
  h.outHeight = nh;
  return 0;
}

// Runs up to two passes over h.data: the encoder named by kind, then ASCII85 if asked for. Kind 0
// skips the first pass, and FT_ASCII85 runs just the second. The filter codes are left to the
// caller, who must record them after success.
int32_t C_Pdf::encodeImageData(C_Image& h, int32_t kind, int32_t columns, int32_t components,
                               int32_t k, int32_t transform, bool ascii) {
  if (h.data.empty()) return 0;
  // Each pass reads the data in place and replaces them only when it succeeded.
  std::string& out = h.data;
  if (kind != 0 && kind != FT_ASCII85) {
    FilterPropWithCSTD prop{};
    prop.prop.kind = kind;
    prop.prop.para.Columns = columns;
    prop.prop.para.Rows = h.rows;
    prop.prop.para.Colors = components;
    // The value handed over in BlackIs1 is h.quality, which compressImageData sets before colour
    // and gray encodes.
    prop.prop.para.BlackIs1 = h.quality;
    prop.prop.para.K = k;
    prop.prop.para.BitsPerComponent = h.bits;
    prop.colorSpace = transform;
    std::string encoded;
    if (encodeBytes(out, prop, &encoded) != 0) return fail(kErrFlate, 3, 3);
    out.swap(encoded);
  }
  if (kind == FT_ASCII85 || ascii) {
    FilterPropWithCSTD prop{};
    prop.prop.kind = FT_ASCII85;
    prop.colorSpace = FT_CS_NOT_SET;
    std::string encoded;
    if (encodeBytes(out, prop, &encoded) != 0) return fail(kErrFlate, 3, 4);
    out.swap(encoded);
  }
  return 0;
}

int32_t C_Pdf::compressImageData(C_Image& h, bool* chosen) {
  *chosen = false;
  // Existing filters mean the data are already encoded; compressing again would only add a layer,
  // so at most ASCII85 goes on top.
  if (!h.filters.empty()) {
    if (asciiFilter) {
      if (int32_t e = encodeImageData(h, FT_ASCII85, 0, 0, 0, FT_CS_NOT_SET, false)) return e;
      h.filters.push_back(7);
    }
    return 0;
  }
  *chosen = true;
  const int32_t components = componentsOf(h.colourKind);
  const int32_t transform = colourTransform(h.serviceSpace);
  // Bilevel data of one bit per pixel takes the bilevel mode.
  if (h.colourClass == 2 && h.bits == 1) {
    const int32_t mode = monoImageMode;
    const int32_t cols = h.columns * h.bits;
    int32_t kind = 0, k = 0, code = 0;
    switch (mode) {
      // K -1 is Group 4 and K 0 is one-dimensional Group 3. Codes 4 and 3 make
      // writeImageFilterEntries repeat the same K for the decoder.
      case 0: kind = FT_CCITTFAX, k = -1, code = 4; break;
      case 1: kind = FT_CCITTFAX, k = 0, code = 3; break;
      case 2: kind = FT_RUNLENGTH, code = 2; break;
      case 3: kind = FT_FLATE, code = 6; break;
      default: break;
    }
    if (kind == 0) {
      if (asciiFilter) {
        if (int32_t e = encodeImageData(h, FT_ASCII85, 0, 0, 0, FT_CS_NOT_SET, false)) return e;
        h.filters.push_back(7);
      }
      return 0;
    }
    if (int32_t e = encodeImageData(h, kind, cols, components, k, transform, asciiFilter)) return e;
    h.filters.push_back(code);
    if (asciiFilter) h.filters.push_back(7);
    return 0;
  }
  int32_t mode = h.colourClass == 0 ? colorImageMode : grayImageMode;
  h.quality = h.colourClass == 0 ? colorImageQuality : grayImageQuality;
  const bool plain = h.colourKind == kImgGray || h.colourKind == kImgRGB ||
                     h.colourKind == kImgCMYK || h.colourKind == kImgLab;
  if (mode != 6) {
    // The lossy encoders get only 8-bit samples of plain colour kinds. Palette indexes, for
    // example, would point to other colours after a lossy round trip, so such data take Flate.
    if (h.bits != 8 || !plain) {
      mode = 2;
    } else {
      const bool jpegSource = h.format == GS_JPEG_TYPE || h.format == GS_JPEG2K_TYPE;
      // A JPEG or JPEG 2000 source skips the size contest and goes straight to the lossy encoder.
      if (mode == 0 && jpegSource) mode = 1;
      else if (mode == 4 && jpegSource) mode = 3;
      // JPX needs at least 128 x 64 pixels here; 127 x 64 falls back to DCT.
      if (mode == 3 && (h.colourKind == kImgCMYK || h.columns <= 127 || h.rows <= 63)) mode = 1;
      if (mode == 5) mode = h.sourceCompression == 2 ? 5 : 0;
    }
  }
  // DCT would shift the sample values that a colour key is compared with.
  if (h.kind == kMaskColorKey && mode == 1) mode = 2;
  // Extra channels are dropped.
  const uint64_t plane = uint64_t(h.columns) * uint64_t(h.rows) * uint64_t(components);
  if (h.bits == 8 && plane > 0 && h.data.size() > plane) {
    // With 10 x 10 RGB pixels in 400 bytes, perPixel is 4 and the first 3 bytes of each pixel are
    // kept. At 350 bytes it is 3, so nothing is cut. The plane test above rules out a zero
    // divisor.
    const uint64_t perPixel = h.data.size() / (uint64_t(h.columns) * uint64_t(h.rows));
    if (perPixel > uint64_t(components)) {
      std::string cut(static_cast<size_t>(plane), '\0');
      const size_t pixels = static_cast<size_t>(uint64_t(h.columns) * uint64_t(h.rows));
      for (size_t i = 0; i < pixels; ++i)
        for (int32_t c = 0; c < components; ++c)
          cut[i * static_cast<size_t>(components) + static_cast<size_t>(c)] =
              h.data[i * static_cast<size_t>(perPixel) + static_cast<size_t>(c)];
      h.data.swap(cut);
    }
  }
  auto run = [&](int32_t kind, int code, bool ascii) -> int32_t {
    if (int32_t e = encodeImageData(h, kind, h.columns, components, 0, transform, ascii)) return e;
    h.filters.push_back(code);
    if (ascii) h.filters.push_back(7);
    return 0;
  };
  switch (mode) {
    case 2: return run(FT_FLATE, 6, asciiFilter);
    case 3: return run(FT_JPX, 8, asciiFilter);
    case 1: return run(FT_DCT, 5, asciiFilter);
    case 5: return run(FT_LZW, 1, asciiFilter);
    case 0:
    case 4: {
      const bool jpx = mode == 4 && h.columns >= 128 && h.rows >= 64;
      // encodeImageData replaces h.data, so the contest needs a copy to feed the second encoder
      // and to fall back on.
      const std::string raw = h.data;
      if (int32_t e = encodeImageData(h, FT_FLATE, h.columns, components, 0, transform, asciiFilter))
        return e;
      std::string flate;
      flate.swap(h.data);
      h.data = raw;
      // A lossy encoder that refuses the data leaves the choice to the others.
      const int32_t savedCode = errorCode;
      const size_t savedHistory = errorHistory.size();
      const UnicodeString savedMessage = errorMessage;
      std::string lossy;
      const bool lossyOk =
          encodeImageData(h, jpx ? FT_JPX : FT_DCT, h.columns, components, 0, transform, asciiFilter) == 0;
      if (lossyOk) lossy.swap(h.data);
      else {
        errorCode = savedCode;
        errorMessage = savedMessage;
        errorHistory.resize(savedHistory);
      }
      // Raw data win only when strictly smaller than every successful encoding. With raw 900,
      // flate 950 and lossy 700 the lossy result is taken; a tie between flate and lossy also goes
      // to lossy.
      if (raw.size() < flate.size() && (!lossyOk || raw.size() < lossy.size())) {
        h.data = raw;
        return 0;
      }
      if (!lossyOk || flate.size() < lossy.size()) {
        h.data.swap(flate);
        h.filters.push_back(6);
      } else {
        h.data.swap(lossy);
        h.filters.push_back(jpx ? 8 : 5);
      }
      // Both candidates already went through the ASCII85 pass, so only the code is added.
      if (asciiFilter) h.filters.push_back(7);
      return 0;
    }
    default:
      if (asciiFilter) return run(FT_ASCII85, 7, false);
      return 0;
  }
}

// Writes the entries for the filters left by compressImageData and empties the list on every path.
// A leftover code would make the next compressImageData call take fresh data for encoded ones.
int32_t C_Pdf::writeImageFilterEntries(C_Image& h, bool predictorParams) {
  std::vector<int>& f = h.filters;
  const size_t n = f.size();
  const bool ascii = listed(f, 7);
  const int32_t columns = h.columns * (h.bits ? h.bits : 1);
  int32_t e = 0;
  if (listed(f, 3)) {
    // ASCII85 is decoded first and has no parameters, so null fills its place in the array.
    e = ascii ? putFormat("/DecodeParms[null << /K 0 /Columns %i >>]\n", columns)
              : putFormat("/DecodeParms<</K 0 /Columns %i >>\n", columns);
  } else if (listed(f, 4)) {
    e = ascii ? putFormat("/DecodeParms[null << /K -1 /Columns %i >>]\n", columns)
              : putFormat("/DecodeParms<</K -1 /Columns %i >>\n", columns);
  } else if (listed(f, 1) || (predictorParams && listed(f, 6) &&
                              (h.format == GS_PNG_TYPE || h.format == GS_TIFF_TYPE) &&
                              h.loadStatus != 101)) {
    e = putName("DecodeParms");
    if (!e && n > 1) e = putToken("[");
    // The first encoder applied stands last in /Filter, so its parameters follow n - 1 nulls. For
    // the codes 6, 7 that gives one null and then the Flate dictionary.
    for (size_t i = 1; i < n && !e; ++i) e = putToken("null");
    if (!e) {
      if (listed(f, 1)) {
        e = putRaw("<</EarlyChange 0>>\n");
      } else {
        // Columns counts pixels here, not bits as in the fax entries, because depth and colours
        // have their own keys. Those are left out at the PDF defaults of 8 bits and 1 colour.
        e = putFormat("<</Predictor %i /Columns %i ", h.predictor, h.columns);
        if (!e && h.bits != 8) e = putFormat("/BitsPerComponent %i ", h.bits);
        if (!e && h.colourKind == kImgRGB) e = putRaw("/Colors 3 ");
        if (!e && h.colourKind == kImgCMYK) e = putRaw("/Colors 4 ");
        if (!e) e = putRaw(">>");
      }
    }
    if (!e && n > 1) e = putToken("]", 'r');
  }
  if (e || n == 0) {
    f.clear();
    return e;
  }
  e = putName("Filter");
  if (!e && n > 1) e = putToken("[");
  // Decoders apply filters in the order listed, the reverse of encoding, so the codes 6, 7 are
  // written as 7, 6.
  for (auto it = f.rbegin(); it != f.rend() && !e; ++it)
    if (const char* name = filterName(*it)) e = putName(name);
  if (!e && n > 1) e = putToken("]", 'r');
  else if (!e) e = putNewLine();
  f.clear();
  return e;
}
