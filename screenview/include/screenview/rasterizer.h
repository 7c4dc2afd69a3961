// Bitmap output: each page is rendered into a bitmap of its own memory
// context at a chosen resolution, reduced to the output size and depth and
// written as JPEG, PNG, BMP or TIFF to a stream or to one file per page.
#pragma once
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "corelib/qxmemstream.h"
#include "corelib/qxtempfile.h"
#include "corelib/qxvalue.h"
#include "screenview/render_win.h"
#include "win32/com_stream.h"

namespace QXGraphicService_NS {
struct OutMulTifInfo;
struct GS_OutMultiTiffOpt;
struct GS_ProfileRefTD;
}  // namespace QXGraphicService_NS

namespace QelGdiCtl {

class QLGpBitmap;
class QLGpImage;

class SCREENVIEW_API Rasterizer : public RenderWIN {
public:
  explicit Rasterizer(Formatter* formatter);
  // One owner for the memory context and the page bitmap: not copied.
  Rasterizer(const Rasterizer&) = delete;
  Rasterizer& operator=(const Rasterizer&) = delete;
  ~Rasterizer() override;

  void setRenderDPI(int dpi);
  void setOutputScale(QXValue scale);
  void setOutputHeight(int height) { m_outputHeight = height; }
  void setOutputStream(std::ostream* out) { m_outputStream = out; }
  // A COM stream: referenced while set; the previous one is released.
  void setOutputStream(IStream* out);
  void setOutputFile(const UnicodeString& name, const UnicodeString& numberFormat, bool numberPages);
  void setMonochrome(bool on) { m_bitsPerPixel = on ? 1 : 0; }
  bool isMonochrome() const { return m_bitsPerPixel == 1; }
  void setGrayscale(bool on) { m_grayscale = on; }
  void setUseGdiPlus(bool on) { m_useGdiPlus = on; }
  void setBitsPerPixel(int bits);
  void setCompression(const UnicodeString& name);
  void setBlackAndWhite(bool on) { m_blackAndWhite = on; }
  void setCMYKColorSpace(bool on) { m_cmykColorSpace = on; }
  void setRGBColorProfile(const UnicodeString& path) { m_rgbColorProfile = path; }
  void setCMYKColorProfile(const UnicodeString& path) { m_cmykColorProfile = path; }
  void setJpegQuality(int quality);
  void setOutputArea(const QXRectT& area);

  using RenderWIN::startPage;
  using RenderWIN::endPage;
  void startPage(const Area* page) override;
  void endPage(const Area* page) override;
  // Colours as drawn: black or white only with setBlackAndWhite.
  COLORREF getColorref(const QXColor& color) const override;
  virtual void finish() {}
  virtual void abort();

  // What tests and hosts read.
  int getDPI() const { return m_dpi; }
  int getJpegQuality() const { return m_jpegQuality; }
  int getBitsPerPixel() const { return m_bitsPerPixel; }
  const UnicodeString& getCompression() const { return m_compression; }
  HBITMAP getPageBitmap() const { return m_pageBitmap; }
  const QXValue& getEffectiveScale() const { return m_effectiveScale; }
  UnicodeString makeOutputFileName(int page);
  // The output size save() gives the page bitmap.
  void outputSize(int& width, int& height) const;

protected:
  HBITMAP createBitmap(HDC hdc, int width, int height, unsigned planes, unsigned bits) const;
  bool getRGBProfile(UnicodeString& out) const;
  bool getCMYKProfile(UnicodeString& out) const;
  // Writes the page reduced to the output size and depth as a BMP into out,
  // or hands it to image (absent here: image stays empty).
  void save(std::ostream* out, QLGpBitmap* image);
  void save(const UnicodeString& file);
  void copy(const UnicodeString& file, std::istream& in);
  void copy(std::ostream& out, std::istream& in);
  void copy(IStream& out, QXCommonNS::QXMemStream& in);
  void copy(std::ostream& out, IStream& in);
  // The page reduced by the anti-aliasing library: as a BMP into out, or its bitmap into image.
  bool reduceThroughGdiPlus(std::ostream* out, QLGpBitmap* image, int w, int h, int depth, bool grey);
  // The page encoded by the anti-aliasing library to the stream or the page's file;
  // false (nothing written) when it gave no bitmap, or one that accept refuses.
  bool saveThroughGdiPlus(const Area* page, const std::function<bool(QLGpBitmap&, const UnicodeString&)>& toFile,
                          const std::function<bool(QLGpBitmap&, IStream*&)>& toStream,
                          const std::function<bool(QLGpBitmap&)>& accept = {});
  // The page's encoded data to the output stream, or to the page's file.
  void deliver(QXCommonNS::QXMemStream& data, int page);
  int pageNumberOf(const Area* page) const;

  HDC m_memDC = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  HBITMAP m_pageBitmap = nullptr;
  int m_renderDpi = 0;
  int m_dpi = 96;
  QXValue m_outputScale{100.0, QXCommonNS::QXUnitPercent};
  QXValue m_effectiveScale{100.0, QXCommonNS::QXUnitPercent};
  int m_outputHeight = 0;
  std::ostream* m_outputStream = nullptr;
  IStream* m_outputIStream = nullptr;
  UnicodeString m_outputFile;
  UnicodeString m_pageNumberFormat;
  bool m_numberPages = false;
  std::string m_currentOutputFile;  // the page's file once this device has written it whole
  bool m_grayscale = false;
  bool m_useGdiPlus = false;
  QXLength m_outputArea[4];
  int m_bitsPerPixel = 0;
  bool m_blackAndWhite = false;
  int m_jpegQuality = 80;
  UnicodeString m_compression;
  bool m_cmykColorSpace = false;
  UnicodeString m_rgbColorProfile, m_cmykColorProfile;
};

class SCREENVIEW_API RenderJPEG : public Rasterizer {
public:
  explicit RenderJPEG(Formatter* formatter) : Rasterizer(formatter) {}
  void setProgressive(bool on) { m_progressive = on; }
  using Rasterizer::startPage;
  using Rasterizer::endPage;
  void startPage(const Area* page) override;
  void endPage(const Area* page) override;

private:
  bool m_progressive = false;
};

class SCREENVIEW_API RenderPNG : public Rasterizer {
public:
  explicit RenderPNG(Formatter* formatter) : Rasterizer(formatter) {}
  void setInterlace(bool on) { m_interlace = on; }
  using Rasterizer::endPage;
  void endPage(const Area* page) override;

private:
  bool m_interlace = false;
};

class SCREENVIEW_API RenderBMP : public Rasterizer {
public:
  explicit RenderBMP(Formatter* formatter) : Rasterizer(formatter) {}
  using Rasterizer::endPage;
  void endPage(const Area* page) override;
};

class SCREENVIEW_API RenderTIFF : public Rasterizer {
public:
  explicit RenderTIFF(Formatter* formatter);
  ~RenderTIFF() override;
  void setMultiPageTIFF(bool on) { m_multiPageTiff = on; }
  int getTiffCompression() const { return m_tiffCompression; }
  using Rasterizer::startPage;
  using Rasterizer::endPage;
  void startPage(const Area* page) override;
  void endPage(const Area* page) override;
  void finish() override;
  void abort() override;

private:
  bool endPageThroughGdiPlus(const Area* page);
  bool m_multiPageTiff = false;
  int m_tiffCompression = -1;
  bool m_firstPageDone = false;
  std::unique_ptr<QLGpImage> m_firstPageImage;  // a multi-page file the anti-aliasing library writes
  IStream* m_multiPageStream = nullptr;
  std::unique_ptr<QXGraphicService_NS::OutMulTifInfo> m_multiImageInfo;
  std::unique_ptr<QXGraphicService_NS::GS_OutMultiTiffOpt> m_multiOptions;
  std::unique_ptr<QXGraphicService_NS::GS_ProfileRefTD> m_cmykProfileRef, m_rgbProfileRef;
  std::string m_cmykProfilePath, m_rgbProfilePath;
  QXCommonNS::QXMemStream m_multiPageBuffer{nullptr, 8192};
  std::fstream m_multiPageFile;
  QXCommonNS::QXTempFile m_tempFile;
};

}  // namespace QelGdiCtl
