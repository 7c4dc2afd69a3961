// Conversions of graphics that the PDF writer cannot take as they are: EPS
// distilled into PDF by Ghostscript, SVG drawn into PDF by librsvg on cairo's
// PDF surface, and the TIFF preview of a DOS EPS.
#pragma once
#include <vector>

#include "corelib/qxerror.h"
#include "layengine/ql_graphic_loader.h"

namespace QelGraphic {

class QLGraphicPDFEmbed {
public:
  // The graphic as a one-page PDF graphic, made once and kept on the graphic; null, with the
  // reasons in errors, when it cannot be converted (also on every later call). The
  // resolutions are those for parts that must be rasterised.
  static QXPtr<QLGraphicImage> convertFrom(QLGraphicLoader* loader, QLGraphicImage* graphic, int dpiX, int dpiY,
                                           std::vector<QXCommonNS::QXError>& errors);
};

class QLGraphicEPS {
public:
  // The PDF rendition an earlier conversion made of an EPS graphic, or null.
  static QXPtr<QLGraphicImage> getPDFImage(QLGraphicImage* eps, QLGraphicLoader* loader);
  // The TIFF preview of a DOS EPS as a graphic; null when it has none or it does not load.
  static QXPtr<QLGraphicImage> getPreviewImage(QLGraphicImage* eps, QLGraphicLoader* loader);
  // Ghostscript is run once per conversion and holds nothing between them.
  static void releaseDistiller(QLGraphicLoader*) {}
};

}  // namespace QelGraphic
