// A graphic converted to a Windows picture: a raster decoded at a size and
// laid over a background colour as a bitmap picture. Kinds without a
// converter give a conversion that holds only its errors.
#pragma once
#include <vector>

#include "corelib/qxerror.h"
#include "corelib/qxobject.h"
#include "gdi/gdi_picture.h"
#include "layengine/ql_graphic_image.h"

namespace QelGraphic {

class QLGraphicLoader;

class QLGraphicWinGDI : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QLGraphicWinGDI, QXRCObject, 0xF9533BEFu)

  ~QLGraphicWinGDI() override;
  // The graphic at width x height pixels (0: its own size) over the background
  // (a COLORREF); smoothing "false" takes the nearest pixels, any other name
  // averages and interpolates. Never null; errors are held by the conversion.
  static QXPtr<QLGraphicWinGDI> convertFrom(QLGraphicLoader* loader, QLGraphicImage* graphic, int width,
                                            int height, COLORREF background, const icu::UnicodeString& smoothing);
  // The picture (kept by the conversion; AddRef to keep it longer), null after an error.
  IPicture* getIPicture() const { return m_picture; }
  int getPixelWidth() const { return m_width; }
  int getPixelHeight() const { return m_height; }
  bool hasError() const { return !m_errors.empty(); }
  const std::vector<QXCommonNS::QXError>& getErrors() const { return m_errors; }
  void setErrors(const std::vector<QXCommonNS::QXError>& errors) { m_errors = errors; }

private:
  QLGraphicWinGDI() = default;
  IPicture* m_picture = nullptr;
  int m_width = 0, m_height = 0;
  std::vector<QXCommonNS::QXError> m_errors;
};

}  // namespace QelGraphic

namespace QelGraphic {

// Encapsulated PostScript graphics.
class QLGraphicEPS {
public:
  // The TIFF preview of a DOS EPS file (the binary header C5 D0 D3 C6 with the preview's
  // offset and length), loaded through the loader; null when there is none or it is unreadable.
  static QXPtr<QLGraphicImage> getPreviewImage(QLGraphicLoader* loader, const QLGraphicImage* eps);
};

}  // namespace QelGraphic
