#include "layengine/pdf_settings.h"

namespace QelEngine {

int32_t PDFSettings::getPDFBaseVersion(int32_t version) {
  switch (version) {
    case PDFX1a_2001:
    case PDFX3_2002: return PDF13;
    case PDFX1a_2003:
    case PDFX3_2003: return PDF14;
    case PDFX4_2008: return PDF16;
    default: return version >= PDF13 && version <= PDF17 ? version : PDF14;
  }
}

bool PDFSettings::isSupportTransparency(int32_t version) {
  if (isPDFX(version)) return version == PDFX4_2008;
  return getPDFBaseVersion(version) >= PDF14;
}

}  // namespace QelEngine
