// Fuzz entry: one Type 2 charstring with local and global subroutines, cut
// from the input at 0xFF 0x00 0xFF: the glyph first, then local subroutines
// until an empty piece, then global ones. The glyph is flattened, converted
// to Type 1, encoded and decoded again.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <corelib/qxmemstream.h>

#include "t1_charstring.h"
#include "type2_charstring.h"
#include "type2_to_type1.h"

using namespace QXFontService_NS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string sep("\xff\x00\xff", 3);
  std::vector<std::string> pieces;
  for (size_t start = 0;;) {
    size_t at = bytes.find(sep, start);
    pieces.push_back(bytes.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + sep.size();
  }
  std::vector<std::string> local, global;
  bool inGlobal = false;
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (!inGlobal && pieces[i].empty()) {
      inGlobal = true;
      continue;
    }
    (inGlobal ? global : local).push_back(pieces[i]);
  }
  FS_TokenList t2, t1;
  if (!flattenType2Glyph(pieces[0], global, local, t2)) return 0;
  QXValue priv;
  FS_SetKeywordItem(priv, FS_T1K_defaultWidthX, QXValue(int32_t(500)));
  FS_Type2ToType1Converter conv(priv);
  std::vector<FS_TokenList> subrs(4);
  if (!conv.convert(t2, t1, subrs)) return 0;
  std::ostringstream out;
  FS_EncodeType1CharString(t1, out);
  std::string enc = "abcd" + out.str();
  QXCommonNS::QXMemStream m;
  m.write(enc.data(), std::streamsize(enc.size()));
  FS_TokenList back;
  FS_DecodeType1CharString(m, back);
  return 0;
}
