// JPEG, PNG, BMP and TIFF pages, encoded by the anti-aliasing library when it
// is started and asked for, otherwise by the graphic service from a BMP
// rendition of the page.
#include <cstdio>
#include <new>

#include "corelib/qxerror.h"
#include "gdi/gdi_bitmap.h"
#include "drawout/render_error.h"
#include "raster_error.h"
#include "imagesvc/gs_error.h"
#include "imagesvc/gs_graphic.h"
#include "imagesvc/gs_multi_tiff.h"
#include "screenview/gdiplus.h"
#include "screenview/rasterizer.h"

namespace QelGdiCtl {

namespace gs = QXGraphicService_NS;

namespace {

// Builds the detail text of a failed conversion: the fixed sentence, the service's message on a
// line of its own if there is one, then the status in brackets with no space before it. Status 12
// with the message "bad header" gives "Cannot convert image.", a line break and "bad header(12)".
UnicodeString convertFailure(int status, const std::string& message) {
  UnicodeString detail(u"Cannot convert image.");
  if (!message.empty()) detail += UnicodeString(u"\n") + UnicodeString::fromUTF8(message);
  char buf[32];
  std::snprintf(buf, sizeof buf, "(%d)", status);
  return detail + UnicodeString(buf, -1, US_INV);
}

// Runs a conversion: the common library's errors pass on, memory and standard
// errors become fatal errors carrying them, anything else a conversion failure.
template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (const QXCommonNS::QXError&) {
    // This handler stands first so that a library error passes on unchanged even if its class also
    // derives from std::exception.
    throw;
  } catch (const std::exception& e) {
    QXCommonNS::QXError(static_cast<uint16_t>(kRasterError), UnicodeString::fromUTF8(e.what())).throwFatalError();
  } catch (...) {
    rasterFail(u"Cannot convert image.");
  }
}

// The page as BMP through the graphic service into the chosen kind; the result in out.
template <class Option>
void convertPage(Rasterizer& device, std::istream& bmp, int dpi, gs::IMAGE_CONVERT_TYPE kind, int quality,
                 Option&& option, std::iostream& out) {
  gs::GS_Graphic graphic(bmp, static_cast<float>(dpi));
  if (!graphic.Loaded() || !graphic.isRaster() || !graphic.image) rasterFail(u"Cannot load bitmap.");
  // A plain pointer into graphic, so it is used only while graphic is in scope, which covers
  // reading the error message at the end.
  gs::GS_RasterImage* image = graphic.image;
  image->gl_setResolution(dpi, dpi, gs::GS_RES_INCH);
  // The caller's settings, such as JPEG progression or TIFF compression, must be on the image
  // before gl_ImageConvert runs.
  option(*image);
  // guarded returns nothing, so the lambda hands the status out by reference; 0 counts as success.
  int status = 0;
  guarded([&] { status = image->gl_ImageConvert(out, kind, quality); });
  if (status != 0) rasterFail(convertFailure(status, image->errMessage()));
  (void)device;
}

// The library is asked about the MIME type only when wanted is true, because && stops at the first
// false operand.
bool gdiPlusEncodes(bool wanted, const char16_t* mimeType) {
  return wanted && QLGpImage::isDestinationType(UnicodeString(mimeType));
}

}  // namespace

// ------------------------------------------------------------------ JPEG

void RenderJPEG::startPage(const Area* page) {
  // The page bitmap outlives endPage, so a null one means the first page: the depth is settled
  // once, before Rasterizer::startPage creates a bitmap from it.
  if (!m_pageBitmap) {
    // This test has to come before the next line, which turns 1 into 8. One bit thus becomes 8-bit
    // grey, while 4 bits become 8 without the grey flag.
    if (m_bitsPerPixel == 1) m_grayscale = true;
    if (m_bitsPerPixel == 1 || m_bitsPerPixel == 4) m_bitsPerPixel = 8;
  }
  Rasterizer::startPage(page);
}

// The base call comes first because it takes the bitmap out of the drawing context, and save needs
// it free. A progressive JPEG skips GDI+. When saveThroughGdiPlus returns false it has written
// nothing to the target, so the graphic service can still encode the same page.
void RenderJPEG::endPage(const Area* page) {
  Rasterizer::endPage(page);
  const int quality = m_jpegQuality;
  if (gdiPlusEncodes(m_useGdiPlus && !m_progressive, u"image/jpeg") &&
      saveThroughGdiPlus(
          page, [&](QLGpBitmap& b, const UnicodeString& f) { return b.saveJPEG(f, quality); },
          [&](QLGpBitmap& b, IStream*& s) { return b.saveJPEG(s, quality); }))
    return;
  QXCommonNS::QXMemStream bmp(nullptr, 8192), out(nullptr, 8192);
  save(&bmp, nullptr);
  const bool progressive = m_progressive;
  convertPage(*this, bmp, m_dpi, gs::BMP2JPEG, m_jpegQuality,
              [&](gs::GS_RasterImage& i) { i.setJpegProgression(progressive ? 1 : 0); }, out);
  deliver(out, pageNumberOf(page));
}

// ------------------------------------------------------------------ PNG

void RenderPNG::endPage(const Area* page) {
  // Follows the same two routes as RenderJPEG::endPage, with interlacing as the setting that rules
  // out GDI+. The depth can only be tested once save has built the GDI+ bitmap, so it is passed as
  // the accept callback instead of being part of the first condition.
  Rasterizer::endPage(page);
  // A bitmap of more than 24 bits per pixel goes to the graphic service.
  if (gdiPlusEncodes(m_useGdiPlus && !m_interlace, u"image/png") &&
      saveThroughGdiPlus(
          page, [](QLGpBitmap& b, const UnicodeString& f) { return b.savePNG(f); },
          [](QLGpBitmap& b, IStream*& s) { return b.savePNG(s); },
          [](QLGpBitmap& b) { return b.getPixelFormatBits() <= 24; }))
    return;
  QXCommonNS::QXMemStream bmp(nullptr, 8192), out(nullptr, 8192);
  save(&bmp, nullptr);
  const bool interlace = m_interlace;
  convertPage(*this, bmp, m_dpi, gs::BMP2PNG, m_jpegQuality,
              [&](gs::GS_RasterImage& i) { i.setPngInterlace(interlace); }, out);
  deliver(out, pageNumberOf(page));
}

// ------------------------------------------------------------------ BMP

void RenderBMP::endPage(const Area* page) {
  Rasterizer::endPage(page);
  BITMAP bm{};
  // The depth tested here is that of the page bitmap itself, not the m_bitsPerPixel asked for.
  GetBitmapInfo(m_pageBitmap, &bm);
  if (gdiPlusEncodes(m_useGdiPlus && bm.bmPlanes * bm.bmBitsPixel <= 24, u"image/bmp") &&
      saveThroughGdiPlus(
          page, [](QLGpBitmap& b, const UnicodeString& f) { return b.saveBMP(f); },
          [](QLGpBitmap& b, IStream*& s) { return b.saveBMP(s); }))
    return;
  QXCommonNS::QXMemStream bmp(nullptr, 8192);
  // What save writes is already a BMP, so it is delivered as it is, without convertPage.
  save(&bmp, nullptr);
  deliver(bmp, pageNumberOf(page));
}

// ------------------------------------------------------------------ TIFF

RenderTIFF::RenderTIFF(Formatter* formatter)
    : Rasterizer(formatter),
      m_multiImageInfo(std::make_unique<gs::OutMulTifInfo>()),
      m_multiOptions(std::make_unique<gs::GS_OutMultiTiffOpt>()),
      m_cmykProfileRef(std::make_unique<gs::GS_ProfileRefTD>()),
      m_rgbProfileRef(std::make_unique<gs::GS_ProfileRefTD>()) {}

RenderTIFF::~RenderTIFF() {
  // An unfinished multi-frame save is dropped: its file never appears.
  m_firstPageImage.reset();
  // Released after the image above, whose multi-frame save may have been writing into this stream.
  if (m_multiPageStream) m_multiPageStream->Release();
}

// Turns the compression name into settings once, before the first bitmap exists, since a one-bit
// choice decides how that bitmap is created. "ccitt4" sets type 13 and one bit per pixel; "flate"
// sets type 1 and turns GDI+ off for the pages that follow too. An unlisted name leaves the type
// as it was. Names compare in lower case because setCompression lowers them.
void RenderTIFF::startPage(const Area* page) {
  if (!m_pageBitmap) {
    if (!m_compression.isEmpty()) {
      static const struct {
        const char16_t* name;
        int type;
        bool noGdiPlus, mono;
      } kNames[] = {{u"none", 0, false, false},  {u"lzw", 2, false, false},    {u"dct", 7, true, false},
                    {u"flate", 1, true, false},  {u"runlength", 3, true, false}, {u"ccitt3", 12, false, true},
                    {u"ccitt4", 13, false, true}};
      for (const auto& n : kNames)
        if (m_compression == UnicodeString(n.name)) {
          m_tiffCompression = n.type;
          if (n.noGdiPlus) m_useGdiPlus = false;
          if (n.mono) m_bitsPerPixel = 1;
        }
      // "rle" is not in the table, so it leaves m_tiffCompression alone and forces one bit only
      // while GDI+ is still in use.
      if (m_compression == UnicodeString(u"rle") && m_useGdiPlus) m_bitsPerPixel = 1;
    }
    if (m_cmykColorSpace) m_useGdiPlus = false;
  }
  Rasterizer::startPage(page);
}

// Single pages go through saveThroughGdiPlus. In a multi-page file the first page is saved and
// kept in m_firstPageImage, later pages are appended to that image, and finish flushes it.
bool RenderTIFF::endPageThroughGdiPlus(const Area* page) {
  const UnicodeString compression = m_compression;
  if (!m_multiPageTiff)
    return saveThroughGdiPlus(
        page, [&](QLGpBitmap& b, const UnicodeString& f) { return b.saveTIFF(f, compression); },
        [&](QLGpBitmap& b, IStream*& s) { return b.saveTIFF(s, compression); });
  QLGpBitmap b;
  save(nullptr, &b);
  if (!b.isValid()) return false;
  b.setResolution(m_dpi);
  if (m_firstPageImage) {
    if (!m_firstPageImage->saveAddPage(&b, compression)) rasterFail(u"Cannot write multi frame TIFF");
    return true;
  }
  auto first = std::make_unique<QLGpImage>();
  // detach moves the page out of the local b, because the image must live on until finish.
  first->setImage(b.detach());
  // For a standard stream the frames collect in m_multiPageStream, and finish copies them out
  // after the flush.
  if (m_outputStream) {
    if (!first->saveTIFFFirstPage(m_multiPageStream, compression)) rasterFail(u"Cannot write stream");
  } else if (m_outputIStream) {
    IStream* stream = m_outputIStream;
    if (!first->saveTIFFFirstPage(stream, compression)) rasterFail(u"Cannot write stream");
  } else {
    // Page 0 switches off per-page numbering, as one file holds all the pages; a number format or
    // a folder path still adds a number.
    const UnicodeString name = makeOutputFileName(0);
    if (!first->saveTIFFFirstPage(name, compression)) rasterFail(UnicodeString(u"Cannot write file\n") + name);
  }
  // Kept only once the first frame is written, since endPage takes this pointer as the sign that
  // GDI+ has begun the file.
  m_firstPageImage = std::move(first);
  return true;
}

void RenderTIFF::endPage(const Area* page) {
  Rasterizer::endPage(page);
  // The encoder of a multi-page file is the one its first page took.
  const bool started = m_multiPageTiff && (m_firstPageImage || m_multiImageInfo->out);
  if ((started ? m_firstPageImage != nullptr : gdiPlusEncodes(m_useGdiPlus, u"image/tiff")) &&
      endPageThroughGdiPlus(page))
    return;
  QXCommonNS::QXMemStream bmp(nullptr, 8192);
  save(&bmp, nullptr);
  if (!m_multiPageTiff) {
    QXCommonNS::QXMemStream out(nullptr, 8192);
    const int compression = m_tiffCompression;
    convertPage(*this, bmp, m_dpi, gs::BMP2TIFF, m_jpegQuality,
                [&](gs::GS_RasterImage& i) {
                  // -1 means no compression was chosen, and the service keeps its own setting; 0
                  // is a real choice, "none".
                  if (compression != -1) i.setTiffCompressionType(static_cast<gs::GS_CompressionType>(compression));
                },
                out);
    deliver(out, pageNumberOf(page));
    return;
  }
  gs::OutMulTifInfo& info = *m_multiImageInfo;
  // A null out marks that no page has been added yet, so the options are filled in once and later
  // pages reuse them.
  if (!info.out) {
    // The pages gather in memory; a file gets them whole at finish.
    info.out = &m_multiPageBuffer;
    info.quality = m_jpegQuality;
    gs::GS_OutMultiTiffOpt& o = *m_multiOptions;
    o.resolutionUnit = gs::GS_RES_INCH;
    o.xResolution = o.yResolution = m_dpi;
    if (m_tiffCompression != -1) o.compression = static_cast<gs::GS_CompressionType>(m_tiffCompression);
    o.cmykOutput = m_cmykColorSpace;
    UnicodeString path;
    if (m_cmykColorSpace && getCMYKProfile(path)) {
      // toUTF8String appends, hence the clear. The text lives in a member because the profile
      // reference keeps only a pointer to its characters, and that reference stays in the options
      // for later pages.
      m_cmykProfilePath.clear();
      path.toUTF8String(m_cmykProfilePath);
      m_cmykProfileRef->path = m_cmykProfilePath.c_str();
      o.outCMYKProfile = m_cmykProfileRef.get();
      // path is reused here, which works because the CMYK path has already been copied. The RGB
      // profile is looked up only when a CMYK profile could be opened.
      if (getRGBProfile(path)) {
        m_rgbProfilePath.clear();
        path.toUTF8String(m_rgbProfilePath);
        m_rgbProfileRef->path = m_rgbProfilePath.c_str();
        o.inRGBProfile = m_rgbProfileRef.get();
      }
      o.converterMode = gs::CMY_PROC_ICC;
    }
    info.options = &o;
  }
  int status = 0;
  guarded([&] {
    bmp.clear();
    bmp.seekg(0);
    status = gs::GS_RasterImage::gl_MultiImageConvertAddImage(info, bmp);
  });
  if (status != 0) rasterFail(convertFailure(status, gs::GS_Error(status, nullptr).errMessage()));
}

// Closes a multi-page file through whichever encoder began it; single pages were delivered in
// endPage, so nothing is left to do for them.
void RenderTIFF::finish() {
  if (m_multiPageTiff && m_firstPageImage) {
    if (!m_firstPageImage->saveFlush()) rasterFail(u"Cannot flush multi frame TIFF");
    m_firstPageImage.reset();
    // Copied only after the flush and the reset, when the encoder has finished with the stream.
    if (m_outputStream && m_multiPageStream) copy(*m_outputStream, *m_multiPageStream);
    if (m_multiPageStream) m_multiPageStream->Release();
    // Set to null so that the destructor does not release the stream a second time.
    m_multiPageStream = nullptr;
    return;
  }
  if (!m_multiPageTiff || !m_multiImageInfo->out) return;
  int status = 0;
  guarded([&] { status = gs::GS_RasterImage::gl_MultiImageConvertEnd(*m_multiImageInfo); });
  if (status != 0) rasterFail(convertFailure(status, gs::GS_Error(status, nullptr).errMessage()));
  // Cleared before delivery, so that an abort after a failed write does not end the conversion
  // twice.
  m_multiImageInfo->out = nullptr;
  deliver(m_multiPageBuffer, 0);
  m_multiPageBuffer.remove();
}

void RenderTIFF::abort() {
  Rasterizer::abort();
  m_firstPageImage.reset();
  if (m_multiImageInfo->out) {
    // The status is ignored: the conversion is ended only to close it, and its output is dropped
    // with the buffer.
    gs::GS_RasterImage::gl_MultiImageConvertEnd(*m_multiImageInfo);
    m_multiImageInfo->out = nullptr;
    m_multiPageBuffer.remove();
  }
}

}  // namespace QelGdiCtl
