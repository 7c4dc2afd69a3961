// Fuzz entry: a PFM file read, loaded and asked for widths, kerning and
// metrics (no outline file: standard fonts only).
#include <cstddef>
#include <cstdint>

#include <corelib/qxmemstream.h>

#include "pfm_file.h"

using namespace QXFontService_NS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QXCommonNS::QXPtr<FS_Type1PFM> font(new FS_Type1PFM(
      QXUri(UnicodeString(u"/nonexistent/fuzz.pfm"), QXUri::FILE_PATH), nullptr));
  QXCommonNS::QXStrStream in(reinterpret_cast<const char*>(data), size, false);
  QXError error;
  if (!font->readFont(error, &in) || !font->loadFont(error, 0, nullptr)) return 0;
  int missing = 0;
  font->getTextWidth(UnicodeString(u"AB\u00ff \u3042"), 12, false, &missing, 0);
  font->getTextWidth(UnicodeString(u"AB"), -1000, false, &missing, 0);
  font->getPairKerningValue('A', 'V', 10, false, 0);
  FS_NewTextMetricEx tm;
  font->getNewTextMetricEx(tm, 0);
  font->getOutlineTextMetrics(tm, 10, 0);
  font->getType1CharCode('A', 0);
  return 0;
}
