// Font files of any sfnt kind read by the font classes: the collection header
// and its members, a single TrueType face, and the answers of every face.
#include <cstddef>
#include <cstdint>
#include <string>

#include "collection_font.h"
#include "corelib/qxmemstream.h"
#include "opentype_font.h"
#include "truetype_font.h"

using namespace QXFontService_NS;

namespace {

void askFace(FS_BaseFont& font, int face, const std::string& bytes) {
  QXError error;
  QXCommonNS::QXStrStream in(bytes);
  if (!font.loadFont(error, face, &in)) return;
  font.getFamilyName(0, face);
  font.getPostScriptName(1041, face);
  font.getWeight(face);
  font.isItalic(face);
  font.getEmbedStatus(face);
  font.getPanose(face);
  font.getXHeight(face);
  FS_EnumLogFontEx e;
  font.getEnumLogFontEx(e, face);
  FS_NewTextMetricEx tm;
  font.getNewTextMetricEx(tm, face);
  font.getOutlineTextMetrics(tm, 12, face);
  for (int code : {0x20, 0x41, 0x3001, 0x4E00, 0x1F600}) {
    uint16_t g = font.getGlyphID(code, false, face);
    font.getGlyphID(code, true, face);
    font.getGlyphWidth(g, -12, false, face);
    font.getGlyphClassDef(g, face);
  }
  font.getTextWidth(u"Ab\u3042", -10, false, nullptr, face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const QXUri uri(u"/nonexistent/fuzz.ttf", QXUri::FILE_PATH);
  {
    QXCommonNS::QXPtr<FS_TrueTypeCollection> ttc(new FS_TrueTypeCollection(uri, nullptr));
    QXCommonNS::QXStrStream in(bytes);
    QXError error;
    ttc->readFont(error, &in);
    for (int i = -1; i <= ttc->getFaceCount() && i < 4; ++i) askFace(*ttc, i, bytes);
  }
  {
    QXCommonNS::QXStrStream probe(bytes);
    const bool cff = FS_IsOpenTypeCFF(probe);
    QXCommonNS::QXPtr<FS_TrueType> tt(cff ? new FS_OpenType(uri, nullptr) : new FS_TrueType(uri, nullptr));
    QXCommonNS::QXStrStream in(bytes);
    QXError error;
    if (tt->readFont(error, &in)) askFace(*tt, 0, bytes);
  }
  return 0;
}
