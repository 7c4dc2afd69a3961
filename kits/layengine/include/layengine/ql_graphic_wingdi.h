// A graphic converted to a Windows picture: a raster decoded at a size, or an
// EPS, SVG or WMF drawn at a size, laid over a background colour as a bitmap
// picture; an EMF or a CGM as an enhanced metafile picture. Kinds
// without a converter give a conversion that holds only its errors.
#pragma once
#include <cstdint>
#include <vector>

#include "corelib/qxerror.h"
#include "corelib/qxobject.h"
#include "gdi/gdi_picture.h"
#include "layengine/ql_graphic_convert.h"
#include "layengine/ql_graphic_image.h"

namespace QelGraphic {

class QLGraphicLoader;

// An EMF graphic made from another graphic's conversion (a CGM's), kept on that graphic.
class QLGraphicEMF : public QLGraphicImage {
  QX_DECLARE_TYPE_INFO(QLGraphicEMF, QLGraphicImage, 362498160u)

  QLGraphicEMF(std::vector<uint8_t> bytes, const icu::UnicodeString& orgFileName)
      : QLGraphicImage(std::move(bytes), orgFileName, GRAPHIC_EMF) {}
};

class QLGraphicWinGDI : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QLGraphicWinGDI, QXRCObject, 0xF9533BEFu)

  ~QLGraphicWinGDI() override;
  // The graphic at width x height pixels over the background (a COLORREF); 0 x 0 is a
  // raster's own size, and for EPS, SVG and WMF their size at 200 pixels an inch. Smoothing
  // "false" takes a raster's nearest pixels, any other name averages and interpolates.
  // Metafile kinds keep their own size. Never null; errors are held by the conversion.
  static QXPtr<QLGraphicWinGDI> convertFrom(QLGraphicLoader* loader, QLGraphicImage* graphic, int width,
                                            int height, COLORREF background, const icu::UnicodeString& smoothing);
  // The picture (kept by the conversion; AddRef to keep it longer), null after an error.
  IPicture* getIPicture() const { return m_picture; }
  // Pixels of a bitmap picture; 0 for a metafile picture.
  int getPixelWidth() const { return m_width; }
  int getPixelHeight() const { return m_height; }
  bool hasError() const { return !m_errors.empty(); }
  const std::vector<QXCommonNS::QXError>& getErrors() const { return m_errors; }
  void setErrors(const std::vector<QXCommonNS::QXError>& errors) { m_errors = errors; }
  // The metafile picture's EMF as an EMF graphic named orgFileName; null for a bitmap
  // picture or a failed conversion.
  QXPtr<QLGraphicImage> loadEMF(const icu::UnicodeString& orgFileName) const;

private:
  QLGraphicWinGDI() = default;
  IPicture* m_picture = nullptr;
  int m_width = 0, m_height = 0;
  std::vector<uint8_t> m_emf;
  std::vector<QXCommonNS::QXError> m_errors;
};

}  // namespace QelGraphic
