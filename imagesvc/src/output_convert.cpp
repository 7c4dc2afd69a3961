// Writing loaded image data as TIFF pages, and gathering images into one
// multi-page TIFF.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>

#include "fpbase/atomic_file.h"
#include "imagesvc/gs_graphic.h"
#include "imagesvc/gs_multi_tiff.h"
#include "imagesvc/gs_raster_image.h"
#include "output_convert.h"
#include "tiff_stream.h"
#include "tiff_writer.h"

namespace QXGraphicService_NS {

namespace {

// The Compression tag for the image's compression member.
uint16_t tiffCompressionTag(GS_CompressionType compression, int bitsPerComponent) {
  switch (compression) {
    case GS_COMP_NONE: return COMPRESSION_NONE;
    case GS_COMP_FLATE: return COMPRESSION_DEFLATE;
    case GS_COMP_LZW: return COMPRESSION_LZW;
    case GS_COMP_PACKBITS: return COMPRESSION_PACKBITS;
    case GS_COMP_CCITT3: return bitsPerComponent == 1 ? COMPRESSION_CCITTFAX3 : COMPRESSION_LZW;
    case GS_COMP_CCITT4: return bitsPerComponent == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
    case GS_COMP_JPEG: return bitsPerComponent >= 2 ? COMPRESSION_JPEG : COMPRESSION_LZW;
    default: return COMPRESSION_LZW;
  }
}

// Where a page's directory is and where its next-directory field lies, read
// back from the output after the page was written.
struct PageLink {
  std::string offsetBytes;  // bytes 4..7 of the output
  int32_t linkPosition = 0;
};

bool readBytes(std::iostream& s, int64_t at, void* buffer, size_t n) {
  s.clear();
  s.seekg(at, std::ios::beg);
  s.read(static_cast<char*>(buffer), static_cast<std::streamsize>(n));
  const bool ok = s.gcount() == static_cast<std::streamsize>(n);
  s.clear();
  return ok;
}

bool writeBytes(std::iostream& s, int64_t at, const void* data, size_t n) {
  s.clear();
  s.seekp(at, std::ios::beg);
  s.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  return !s.fail();
}

// The page's directory offset sits at bytes 4..7 of the output. Its
// next-directory field follows the directory's entries (libtiff writes a
// directory's out-of-line values after it, so the field is not at the end).
bool readPageLink(std::iostream& out, PageLink& link) {
  unsigned char header[8];
  if (!readBytes(out, 0, header, sizeof header)) return false;
  const bool little = header[0] == 'I';
  auto u32 = [&](const unsigned char* b) {
    return little ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24
                  : uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[0]) << 24;
  };
  const uint32_t dir = u32(header + 4);
  unsigned char count[2];
  if (dir == 0 || !readBytes(out, dir, count, 2)) return false;
  const uint32_t entries = little ? uint32_t(count[0]) | uint32_t(count[1]) << 8 : uint32_t(count[1]) | uint32_t(count[0]) << 8;
  const uint64_t field = uint64_t(dir) + 2 + 12 * uint64_t(entries);
  if (field > INT32_MAX) return false;
  link.offsetBytes.assign(reinterpret_cast<const char*>(header + 4), 4);
  link.linkPosition = static_cast<int32_t>(field);
  out.clear();
  out.seekp(0, std::ios::end);
  return true;
}

bool linkPages(std::iostream& out, const std::vector<std::string>& offsets, const std::vector<int32_t>& links) {
  for (size_t i = 0; i < offsets.size(); ++i) {
    const int64_t at = i == 0 ? 4 : links[i - 1];
    if (!writeBytes(out, at, offsets[i].data(), 4)) return false;
  }
  out.flush();
  return !out.fail();
}

}  // namespace

int GS_RasterImage::gl_Bmp2Tiff(std::iostream& out, int quality) {
  if (m_tiffCompression == GS_COMP_LZW1 || m_tiffCompression == GS_COMP_CCITT3 ||
      m_tiffCompression == GS_COMP_CCITT4) {
    if (!convertAnyBitTo1Bit()) return MakeErrCode(GS_ERR_CONV_BITS, nullptr);
  } else if (m_outputCMYKTiff) {
    return gl_convertCMYKTiff(&out, quality);
  } else if (m_tiffCompression == GS_COMP_JPEG && m_data.colorSpace != GS_CS_RGB && m_data.bitsPerComponent >= 8) {
    // (1-bit data stay as they are and are written with LZW.)
    if (int rc = ConvertColorSpace(m_data.colorSpace, GS_CS_RGB)) return MakeErrCode(rc, nullptr);
  }
  if (m_rows <= 0 || m_columns <= 0 || m_data.imageData.empty()) return MakeErrCode(GS_ERR_NO_DATA, nullptr);

  std::string messages;
  TIFF* tif = Tif_OpenOutputStream(&out, "a", &messages);
  if (!tif) return MakeErrCode(GS_ERR_LIBTIFF, messages.empty() ? nullptr : messages.c_str());

  Tif_PageInfo page;
  const size_t size = m_data.imageData.size();
  const size_t bytes = size / size_t(m_rows) / size_t(m_columns);
  page.rows = m_rows;
  page.columns = m_columns;
  if (bytes == 6) page.bitsPerPixel = 48;  // 16-bit RGB
  else if (bytes >= 4) page.bitsPerPixel = 32;
  else if (bytes == 3) page.bitsPerPixel = 24;
  else if (bytes == 2) page.bitsPerPixel = 16;
  else if (bytes == 1) page.bitsPerPixel = 8;
  else page.bitsPerPixel = m_bitsPerPixel > 0 && m_bitsPerPixel < 8 ? m_bitsPerPixel : m_data.bitsPerComponent;
  page.rowBytes = static_cast<int32_t>(size / size_t(m_rows));
  page.xResolution = static_cast<float>(getConvertResolutionDPIX());
  page.yResolution = static_cast<float>(getConvertResolutionDPIY());
  page.jpegQuality = quality;
  page.paletteCount = m_data.paletteEntryCount;
  page.colorMapSize = static_cast<int32_t>(m_data.colorMap.size());
  page.colorMap = m_data.colorMap.empty() ? nullptr : m_data.colorMap.data();
  page.data = m_data.imageData.data();
  page.dataSize = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
  page.alpha = m_data.alphaData.empty() ? nullptr : m_data.alphaData.data();
  page.alphaSize = static_cast<int32_t>(std::min<size_t>(m_data.alphaData.size(), INT32_MAX));
  page.minIsWhite = m_data.bitsPerComponent == 1 && m_zeroIsWhite;
  if (m_pageCount > 1) {
    page.pageNumber = m_pageNumber;
    page.pageCount = m_pageCount;
    page.multiPage = 1;
  }
  page.compression = tiffCompressionTag(m_compression, m_data.bitsPerComponent);
  if (page.compression == COMPRESSION_CCITTFAX3 || page.compression == COMPRESSION_CCITTFAX4) page.bitsPerPixel = 1;

  const int rc = Tif_WritePage(tif, page);
  const bool flushed = rc == 0 && IMAGESVC_TIFF(TIFFFlush)(tif) == 1;
  IMAGESVC_TIFF(TIFFClose)(tif);
  if (!flushed) return MakeErrCode(GS_ERR_LIBTIFF, messages.empty() ? nullptr : messages.c_str());
  return 0;
}

int GS_RasterImage::gl_convertCMYKTiff(std::iostream* out, int quality) {
  using namespace CSConvertNS;
  if (!out) return MakeErrCode(GS_ERR_NO_STREAM, nullptr);
  if (m_data.imageData.empty() || m_rows <= 0 || m_columns <= 0) return MakeErrCode(GS_ERR_NO_DATA, nullptr);
  GS_ColorSpace cs = m_data.colorSpace;
  if (cs == GS_CS_INDEXED) {
    MakeRGBFromIndex();
    m_data.colorSpace = cs = GS_CS_RGB;
  }
  if ((cs == GS_CS_GRAY || cs == GS_CS_BILEVEL) && m_data.bitsPerComponent < 8) ConvGrayBits(8);
  const size_t pixels = size_t(m_rows) * size_t(m_columns);
  const size_t stride = m_data.imageData.size() / pixels;
  const int bits = m_data.bitsPerComponent;
  CSPixelFormatE format;
  switch (cs) {
    case GS_CS_BILEVEL: case GS_CS_GRAY:
      if (bits != 8 && bits != 16) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
      if (stride != size_t(bits / 8)) return MakeErrCode(GS_ERR_GIF_UNSUPPORTED, nullptr);
      format = bits == 8 ? CS_SRC_GRAY8 : CS_SRC_GRAY16;
      break;
    case GS_CS_RGB:
      if (bits != 5 && bits != 8 && bits != 16) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
      if (stride != 3 && stride != 6) return MakeErrCode(GS_ERR_GIF_UNSUPPORTED, nullptr);
      format = stride == 3 ? CS_SRC_RGB8 : CS_SRC_RGB16;
      break;
    case GS_CS_CMYK:
      if (bits != 8 && bits != 16) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
      if (stride != 4 && stride != 8) return MakeErrCode(GS_ERR_GIF_UNSUPPORTED, nullptr);
      format = stride == 4 ? CS_SRC_CMYK8 : CS_SRC_CMYK16;
      break;
    case GS_CS_LOGLUV:
      return MakeErrCode(GS_ERR_CONV_BITS, nullptr);
    default:
      if (static_cast<int>(cs) == 10) return MakeErrCode(GS_ERR_CONV_BITS, nullptr);
      return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
  }
  std::vector<unsigned char> cmyk(pixels * 4);
  if (!m_convert || !m_convert->convert(format, m_data.imageData.data(), CS_DST_CMYK8, cmyk.data(), pixels))
    return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);

  uint16_t tag;
  switch (m_compression) {
    case GS_COMP_NONE: tag = COMPRESSION_NONE; break;
    case GS_COMP_FLATE: tag = COMPRESSION_DEFLATE; break;
    case GS_COMP_PACKBITS: tag = COMPRESSION_PACKBITS; break;
    case GS_COMP_JPEG: tag = bits >= 2 ? COMPRESSION_JPEG : COMPRESSION_LZW; break;
    default: tag = COMPRESSION_LZW; break;
  }
  CSTiffCompress writer;
  if (!writer.open(out, m_columns, m_rows, 8, 4, static_cast<float>(getConvertResolutionDPIX()),
                   static_cast<float>(getConvertResolutionDPIY()), quality, tag) ||
      !writer.writeImage(cmyk.data(), cmyk.size()))
    return MakeErrCode(GS_ERR_LIBTIFF, nullptr);
  return 0;
}

void GS_RasterImage::applyPageOptions(GS_RasterImage& image, int32_t number, int32_t count,
                                      const GS_OutMultiTiffOpt* opt, bool resolutionOnlyWithUnit) {
  image.m_pageNumber = number;
  image.m_pageCount = count;
  if (!opt) return;
  if (!resolutionOnlyWithUnit || opt->resolutionUnit != GS_RES_NONE)
    image.gl_setResolution(opt->xResolution, opt->yResolution, opt->resolutionUnit);
  image.setTiffCompressionType(opt->compression);
  image.setOutputCMYKTiffFlag(opt->cmykOutput);
  if (!opt->cmykOutput) return;
  image.creatCMYConvert(opt->converterMode);
  if (opt->converterMode == CMY_PROC_FORMULA) return;
  struct Slot {
    const GS_ProfileRefTD* ref;
    bool (GS_RasterImage::*byPath)(const char*);
    bool (GS_RasterImage::*byStream)(std::istream*);
  };
  const Slot slots[] = {
      {opt->inCMYKProfile, &GS_RasterImage::setInCMYKProfile, &GS_RasterImage::setInCMYKProfileS},
      {opt->inRGBProfile, &GS_RasterImage::setInRGBProfile, &GS_RasterImage::setInRGBProfileS},
      {opt->inGRAYProfile, &GS_RasterImage::setInGRAYProfile, &GS_RasterImage::setInGRAYProfileS},
      {opt->outCMYKProfile, &GS_RasterImage::setOutCMYKProfile, &GS_RasterImage::setOutCMYKProfileS},
  };
  for (const Slot& s : slots) {
    if (!s.ref) continue;
    if (s.ref->path) (image.*s.byPath)(s.ref->path);
    else if (s.ref->stream) (image.*s.byStream)(s.ref->stream);
  }
}

int GS_RasterImage::writeTiffPages(std::iostream& out, const std::vector<GS_RasterImage*>& pages, int quality,
                                   const GS_OutMultiTiffOpt* options, const bool* noCompressionChosen) {
  std::vector<std::string> offsets;
  std::vector<int32_t> links;
  int32_t number = 0;
  for (GS_RasterImage* image : pages) {
    ++number;
    if (noCompressionChosen) image->m_noTiffCompressionChosen = *noCompressionChosen;
    applyPageOptions(*image, number, static_cast<int32_t>(pages.size()), options, false);
    out.clear();
    out.seekp(0, std::ios::end);
    if (int rc = image->gl_WriteTIFF(out, quality)) return rc;
    image->m_data.clear();  // the page's pixels are no longer needed
    PageLink link;
    if (!readPageLink(out, link)) return GS_ERR_LIBTIFF;
    offsets.push_back(link.offsetBytes);
    links.push_back(link.linkPosition);
  }
  return linkPages(out, offsets, links) ? 0 : GS_ERR_LIBTIFF;
}

namespace {

std::vector<GS_RasterImage*> imagesOf(const std::vector<std::unique_ptr<GS_Graphic>>& graphics) {
  std::vector<GS_RasterImage*> images;
  for (const auto& g : graphics) images.push_back(g->image);
  return images;
}

int commitBuffer(const char* outPath, std::stringstream& buffer) {
  const std::string bytes = buffer.str();
  fpbase::AtomicFile file(outPath ? outPath : "");
  if (!outPath || !*outPath || !file.open() || !file.write(bytes) || !file.commit()) return GS_ERR_EXCEPTION;
  return 0;
}

int guardedStatic(const std::function<int()>& body) {
  try {
    return body();
  } catch (const GS_Error& e) {
    return e.errCode();
  } catch (const std::bad_alloc&) {
    return GS_ERR_MEMORY;
  } catch (...) {
    return GS_ERR_EXCEPTION;
  }
}

}  // namespace

int GS_RasterImage::gl_MultiImageConvert(const char* outPath, const char* const* inPaths, int count, int quality,
                                         GS_OutMultiTiffOpt* options) {
  if (count < 1 || !inPaths) return GS_ERR_MEMORY;
  return guardedStatic([&] {
    std::vector<std::unique_ptr<GS_Graphic>> pages;
    for (int i = 0; i < count; ++i) {
      auto g = std::make_unique<GS_Graphic>(inPaths[i], 72.0f);
      if (g->Loaded() && g->image) pages.push_back(std::move(g));
    }
    // Written in memory and put in place only when complete.
    std::stringstream buffer(std::ios::in | std::ios::out | std::ios::binary);
    if (int rc = writeTiffPages(buffer, imagesOf(pages), quality, options, nullptr)) return rc;
    return commitBuffer(outPath, buffer);
  });
}

int GS_RasterImage::gl_MultiImageConvert(std::iostream& out, std::istream* const* inputs, int count, int quality,
                                         GS_OutMultiTiffOpt* options) {
  if (count < 1 || !inputs) return GS_ERR_MEMORY;
  return guardedStatic([&] {
    std::vector<std::unique_ptr<GS_Graphic>> pages;
    for (int i = 0; i < count; ++i) {
      if (!inputs[i]) continue;
      auto g = std::make_unique<GS_Graphic>(*inputs[i], 72.0f);
      if (g->Loaded() && g->image) pages.push_back(std::move(g));
    }
    bool differ = false;
    for (size_t i = 1; i < pages.size(); ++i)
      differ = differ || pages[i]->image->BitsPerPixel() != pages[0]->image->BitsPerPixel();
    return writeTiffPages(out, imagesOf(pages), quality, options, &differ);
  });
}

int GS_RasterImage::gl_MultiImageConvert(const char* outPath, std::istream* const* inputs, int count, int quality,
                                         GS_OutMultiTiffOpt* options) {
  if (count < 1 || !inputs) return GS_ERR_MEMORY;
  return guardedStatic([&] {
    std::stringstream buffer(std::ios::in | std::ios::out | std::ios::binary);
    if (int rc = gl_MultiImageConvert(buffer, inputs, count, quality, options)) return rc;
    return commitBuffer(outPath, buffer);
  });
}

int GS_RasterImage::gl_MultiImageConvertAddImage(OutMulTifInfo& info, std::istream& in) {
  if (!info.out) return GS_ERR_EOF;
  return guardedStatic([&] {
    GS_Graphic g(in, 72.0f);
    if (!g.Loaded() || !g.image) return 0;
    GS_RasterImage* image = g.image;
    applyPageOptions(*image, info.pagesAdded + 1, std::max(info.expectedPages, info.pagesAdded + 1), info.options,
                     true);
    std::iostream& out = *info.out;
    out.clear();
    out.seekp(0, std::ios::end);
    if (int rc = image->gl_WriteTIFF(out, info.quality)) return rc;
    PageLink link;
    if (!readPageLink(out, link)) return static_cast<int>(GS_ERR_LIBTIFF);
    info.directoryOffsets.push_back(link.offsetBytes);
    info.linkPositions.push_back(link.linkPosition);
    ++info.pagesAdded;
    return 0;
  });
}

int GS_RasterImage::gl_MultiImageConvertEnd(OutMulTifInfo& info) {
  if (!info.out) return GS_ERR_EOF;
  const size_t n = std::min(info.directoryOffsets.size(), info.linkPositions.size());
  std::vector<std::string> offsets(info.directoryOffsets.begin(), info.directoryOffsets.begin() + n);
  std::vector<int32_t> links(info.linkPositions.begin(), info.linkPositions.begin() + n);
  for (const std::string& o : offsets)
    if (o.size() != 4) return GS_ERR_LIBTIFF;
  return linkPages(*info.out, offsets, links) ? 0 : GS_ERR_LIBTIFF;
}

void GS_ConvertingImage::samplesTo8Bit() {
  if (m_data.bitsPerComponent != 16) return;
  std::vector<unsigned char> out(m_data.imageData.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = m_data.imageData[2 * i + 1];  // host (little-endian) order
  m_data.imageData.swap(out);
  m_data.bitsPerComponent = 8;
  m_bitsPerComponent = 8;
}

int GS_ConvertingImage::writeDecodedPng(std::iostream& out) {
  if (m_rows <= 0 || m_columns <= 0 || m_data.imageData.empty()) return MakeErrCode(GS_ERR_NO_DATA, nullptr);
  if (m_data.colorSpace != GS_CS_GRAY) samplesTo8Bit();
  if (m_data.colorSpace == GS_CS_GRAY && m_data.bitsPerComponent < 8 && m_data.bitsPerComponent != m_bitsPerComponent)
    ConvGrayBits(8);
  PngSpec spec;
  std::vector<unsigned char> swapped;
  spec.width = m_columns;
  spec.height = m_rows;
  spec.rowBytes = m_data.imageData.size() / size_t(m_rows);
  spec.data = m_data.imageData.data();
  spec.interlace = m_interlace;
  spec.physX = pelsPerMetreX();
  spec.physY = pelsPerMetreY();
  switch (m_data.colorSpace) {
    case GS_CS_GRAY:
      spec.bitDepth = static_cast<int>((m_data.imageData.size() * 8 + 1) / size_t(m_columns) / size_t(m_rows));
      spec.colorType = PNG_COLOR_TYPE_GRAY;
      spec.memLevel = 9;
      if (spec.bitDepth == 16) {
        // PNG stores 16-bit samples most significant byte first.
        swapped = m_data.imageData;
        for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
        spec.data = swapped.data();
      }
      break;
    case GS_CS_RGB:
      spec.bitDepth = 8;
      spec.colorType = PNG_COLOR_TYPE_RGB;
      spec.memLevel = 9;
      break;
    case GS_CS_INDEXED:
      spec.bitDepth = static_cast<int>(spec.rowBytes * 8 / size_t(m_columns));
      spec.colorType = PNG_COLOR_TYPE_PALETTE;
      spec.palette = m_data.colorMap.data();
      spec.paletteCount = static_cast<int>(std::min<uint32_t>(m_data.paletteEntryCount, 256));
      break;
    default:
      return MakeErrCode(GS_ERR_UNKNOWN_CSPACE, nullptr);
  }
  if (spec.bitDepth != 1 && spec.bitDepth != 2 && spec.bitDepth != 4 && spec.bitDepth != 8 && spec.bitDepth != 16)
    return MakeErrCode(GS_ERR_UNKNOWN_CSPACE, "no PNG bit depth for the data");
  return writePngFile(out, spec);
}

}  // namespace QXGraphicService_NS
