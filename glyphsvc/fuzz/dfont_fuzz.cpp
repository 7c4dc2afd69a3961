// Fuzz entry: a Mac dfont resource fork from arbitrary bytes, its faces and a
// few answers of each.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/qxmemstream.h"
#include "dfont_font.h"

using namespace QXFontService_NS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  QXCommonNS::QXPtr<FS_DFont> font(new FS_DFont(QXUri(u"/nonexistent/fuzz.dfont", QXUri::FILE_PATH), nullptr));
  QXCommonNS::QXStrStream in(bytes);
  QXError error;
  font->readFont(error, &in);
  for (int face = -1; face <= font->getFaceCount() && face < 4; ++face) {
    font->getFamilyName(0, face);
    font->getEmbedStatus(face);
    QXCommonNS::QXStrStream tables(bytes);
    if (!font->loadFont(error, face, &tables)) continue;
    for (int code : {0x20, 0x41, 0x3042}) font->getGlyphWidth(font->getGlyphID(code, false, face), -12, false, face);
    font->getTextWidth(u"Ab", -10, false, nullptr, face);
    font->getPairKerningValue(1, 2, -10, false, face);
  }
  return 0;
}
