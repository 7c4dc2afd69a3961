// Graphics of the formatter kit: a loaded graphic keeps its file bytes (read
// through a local stream under the graphic's lock), what kind it is, its size
// in pixels, the errors of its conversion and the render objects devices cache
// on it.
#pragma once
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxerror.h"
#include "corelib/qxlock.h"
#include "corelib/qxobject.h"
#include "gdi/gdi_types.h"

namespace QelGraphic {

struct QLRasterPixels;
using QXCommonNS::QXPtr;
using QXCommonNS::QXRCObject;

// The graphic type codes getType answers.
enum QLGraphicType : int32_t {
  GRAPHIC_UNKNOWN = 0,
  GRAPHIC_BMP = 1,
  GRAPHIC_PNG = 2,
  GRAPHIC_GIF = 3,
  GRAPHIC_TIFF = 4,
  GRAPHIC_JPEG = 5,
  GRAPHIC_WMF = 6,
  GRAPHIC_EMF = 7,
  GRAPHIC_EPS = 8,
  GRAPHIC_SVG = 9,
  GRAPHIC_CGM = 10,
  GRAPHIC_PDF = 12,
};

// How an EPS graphic is converted: the processor (0 Ghostscript, the only one here), a
// Ghostscript program in place of the loader's, options added to its command line, and the
// distiller's job options file (which Ghostscript does not read). Configuration of the
// run, never values of a document.
struct QLEpsOptions {
  int32_t processor = 0;
  icu::UnicodeString ghostscript;
  icu::UnicodeString gsAddOptions;
  icu::UnicodeString joboptions;
};

// The graphic type of file bytes by their signature (GRAPHIC_UNKNOWN when none matches).
QLGraphicType sniffGraphicType(const uint8_t* data, size_t size);

// Where the PostScript of EPS bytes lies: the section a DOS EPS header names,
// else all of them. False when the header names a section beyond the bytes.
bool epsPostScriptSection(const uint8_t* data, size_t size, size_t& offset, size_t& length);

class QLGraphicImage : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QLGraphicImage, QXRCObject, 0x6A1C04E2u)

  // The file bytes, the name of the file they came from (may be empty) and
  // their type; GRAPHIC_UNKNOWN sniffs the type from the bytes.
  QLGraphicImage(std::vector<uint8_t> bytes, const icu::UnicodeString& orgFileName,
                 int32_t type = GRAPHIC_UNKNOWN);
  ~QLGraphicImage() override;

  // A seekable stream over the file bytes, at their start; null when the
  // graphic has none. Use it under getLocalStreamLock and call
  // releaseLocalStream once after every call, also on failure.
  virtual std::istream* getLocalStream();
  virtual void releaseLocalStream();
  QXCommonNS::QXLock& getLocalStreamLock() { return m_streamLock; }
  // The bytes themselves, for code of the kit that needs no stream.
  const std::vector<uint8_t>& getBytes() const { return *m_bytes; }
  // The same bytes shared, for a reader that keeps them (also past the graphic) without a copy.
  std::shared_ptr<const std::vector<uint8_t>> sharedBytes() const { return m_bytes; }

  const icu::UnicodeString& getOrgFileName() const { return m_orgFileName; }
  const icu::UnicodeString& getTempFileName() const { return m_tempFileName; }
  void setTempFileName(const icu::UnicodeString& name) { m_tempFileName = name; }

  virtual int32_t getType() const { return m_type; }
  virtual bool isRaster() const;
  // Pixels of a raster graphic (0 when unknown or not raster).
  virtual int32_t getPixelWidth() const { return m_pixelWidth; }
  virtual int32_t getPixelHeight() const { return m_pixelHeight; }
  void setPixelSize(int32_t width, int32_t height);
  // A number unique to this graphic within the process, or to the image it shows: a graphic
  // decoded again for an image it stands for takes that one's number (setId), so that what the
  // devices made of the image is found again.
  virtual uint32_t getId() const { return m_id; }
  void setId(uint32_t id) { m_id = id; }

  // The page a PDF graphic places (1-based).
  virtual int32_t getPageNumber() const { return m_pageNumber; }
  void setPageNumber(int32_t page) { m_pageNumber = page; }
  // The password a protected PDF graphic is opened with (the user's or the owner's); empty
  // for none. Set it before the graphic is first drawn.
  const icu::UnicodeString& getPassword() const { return m_password; }
  void setPassword(const icu::UnicodeString& password) { m_password = password; }
  // Errors of a conversion of the graphic.
  bool hasError() const { return !m_errors.empty(); }
  const std::vector<QXCommonNS::QXError>& getErrors() const { return m_errors; }
  void setErrors(const std::vector<QXCommonNS::QXError>& errors) { m_errors = errors; }

  // One render object per type id, kept by reference.
  QXRCObject* getRenderObject(unsigned int typeId) const;
  // Stored under the object's own type id (replacing one there); null does nothing.
  void setRenderObject(QXRCObject* object);
  void clearRenderObject(unsigned int typeId);
  // A stencil mask: its bytes are a PNG of one bit a pixel with a palette and a
  // transparency chunk, painted in one colour where set.
  virtual bool isStencilMask() const { return m_stencilMask; }
  void setStencilMask(bool on) { m_stencilMask = on; }
  // An EPS's bounding box in points (its PostScript's %%BoundingBox, the
  // trailer's when the header defers it); false when it has none.
  virtual bool getEpsBoundingBox(float& left, float& bottom, float& right, float& top) const;
  // The EPS options it was loaded with.
  const QLEpsOptions& getEpsOptions() const { return m_epsOptions; }
  void setEpsOptions(const QLEpsOptions& options) { m_epsOptions = options; }
  // Drops decoded data; the file bytes stay.
  virtual void releaseData();

  // Transparency and colour depth of a raster, from its header (the loader sets them):
  // a transparency mask is a colour key or a one-bit mask, an alpha channel anything finer.
  enum Transparency { TRANSPARENCY_NONE = 0, TRANSPARENCY_MASK = 1, TRANSPARENCY_ALPHA = 2 };
  virtual bool hasAlphaChannel() const { return m_transparency == TRANSPARENCY_ALPHA; }
  virtual bool hasTransparencyMask() const { return m_transparency == TRANSPARENCY_MASK; }
  virtual int32_t getColorDepth() const { return m_colorDepth; }
  void setRasterFacts(Transparency transparency, int32_t colorDepth);

  // A raster's pixels at width x height (0: its own size; both are set to the size given), decoded through the
  // graphic service on first use and kept until releaseData, as are the last few sizes
  // asked for, each resampled once: premultiplied ARGB,
  // rows top down, averaged when reduced and interpolated when enlarged unless
  // smooth is false. False when the raster cannot be decoded (error then says why).
  bool getPixels(int& width, int& height, bool smooth, std::vector<uint32_t>& out, QXCommonNS::QXError* error);
  // The same pixels shared rather than copied: width x height of them, kept alive by the pointer
  // (also past releaseData); null where getPixels is false.
  std::shared_ptr<const uint32_t> sharedPixels(int& width, int& height, bool smooth, QXCommonNS::QXError* error);
  // Bitmaps of the raster at a size (0 x 0: its own), null when it cannot be decoded:
  // 32-bit premultiplied alpha; the image with its transparent pixels white; the mask,
  // white where the image is opaque and black where it is transparent.
  HBITMAP createAlphaBitmap(int width, int height);
  HBITMAP createMaskedBitmap(int width, int height);
  HBITMAP createMaskBitmap(int width, int height);
  // The raster as a BMP file of 32-bit pixels whose fourth byte is alpha (rows bottom up).
  bool writeAlphaBitmap(std::ostream& out);
  // Decoded rasters above this many pixels are reduced while they are decoded.
  static constexpr int64_t kMaxDecodedPixels = int64_t(1) << 26;

private:
  std::shared_ptr<const std::vector<uint8_t>> m_bytes;
  icu::UnicodeString m_orgFileName;
  icu::UnicodeString m_tempFileName;
  int32_t m_type;
  int32_t m_pixelWidth = 0;
  int32_t m_pixelHeight = 0;
  int32_t m_pageNumber = 1;
  icu::UnicodeString m_password;
  bool m_stencilMask = false;
  Transparency m_transparency = TRANSPARENCY_NONE;
  int32_t m_colorDepth = 0;
  QLEpsOptions m_epsOptions;
  std::shared_ptr<const QLRasterPixels> m_decoded;
  // The sizes asked for lately, resampled once each (most recent first).
  struct Resampled {
    int width, height;
    bool smooth;
    std::shared_ptr<const QLRasterPixels> pixels;
  };
  std::vector<Resampled> m_resampled;
  QXCommonNS::QXLock m_decodeLock;
  uint32_t m_id;
  std::vector<QXCommonNS::QXError> m_errors;
  std::map<unsigned int, QXPtr<QXRCObject>> m_renderObjects;
  QXCommonNS::QXLock m_streamLock;
  std::unique_ptr<std::istream> m_stream;
  int m_openStreams = 0;
};

}  // namespace QelGraphic
