// Fuzz entry: an AFM file read, loaded and asked for widths, kerning,
// metrics and codes (no outline file beside it).
#include <cstddef>
#include <cstdint>
#include <string>

#include <corelib/qxmemstream.h>

#include "afm_file.h"

using namespace QXFontService_NS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QXCommonNS::QXPtr<FS_Type1AFM> font(new FS_Type1AFM(
      QXUri(UnicodeString(u"/nonexistent/fuzz.afm"), QXUri::FILE_PATH), nullptr));
  QXCommonNS::QXStrStream in(reinterpret_cast<const char*>(data), size, false);
  QXError error;
  if (!font->readFont(error, &in) || !font->loadFont(error, 0, nullptr)) return 0;
  int missing = 0;
  font->getTextWidth(UnicodeString(u"AVa\u00e9\u3042"), 12, false, &missing, 0);
  font->getPairKerningValue(u'A', u'V', -1000, false, 0);
  FS_NewTextMetricEx tm;
  font->getNewTextMetricEx(tm, 0);
  font->getOutlineTextMetrics(tm, -1000, 0);
  font->getOutlineTextMetrics(tm, 0, 0);
  for (int c : {65, 0xC1, 0xE9, 0x2206, 0x3042}) font->getType1CharCode(c, 0);
  return 0;
}
