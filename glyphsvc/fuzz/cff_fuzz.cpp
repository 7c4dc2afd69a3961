// Fuzz entry: a CFF table from arbitrary bytes: the table reader, the Private
// DICTs, FDSelect and FDArray readers, and the first glyphs flattened,
// converted to Type 1 and encoded, a CID-keyed subset and a CIDFontType 0
// font written.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include <corelib/qxmemstream.h>

#include "cff_subset.h"
#include "cid_type0.h"
#include "cff_table.h"
#include "t1_charstring.h"
#include "type2_charstring.h"
#include "type2_to_type1.h"

using namespace QXFontService_NS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  QXCommonNS::QXStrStream in(bytes, false);
  FS_CFFData cff;
  if (!cff.read(in, 0, size)) return 0;
  for (uint16_t g = 0; g < 64; ++g) {
    cff.getString(cff.getStringID(g));
    cff.getGlyphIDFromCID(g);
  }
  FS_CFFTable table;
  if (!FS_CFFTable::locate(in, 0, size, table)) return 0;
  std::vector<std::string> gsubrs;
  FS_ReadCFFGlobalSubrs(table, gsubrs);
  {
    QXCommonNS::QXMemStream ps;
    std::string name;
    FS_CIDSystemInfo info;
    FS_WriteCIDFontType0(table, cff, {1, 2, 3, 2, 0xFFFF}, "Fuzz", ps, name, info);
  }
  std::vector<FS_CFFFontDict> fds;
  FS_CFFFDSelect select;
  if (cff.isCIDKeyed) {
    QXCommonNS::QXMemStream sub;
    FS_WriteCFFSubset(table, cff, {0, 1, 2, 3, 5, 8, 13, 300, 0xFFFF}, sub);
    FS_ReadCFFFDSelect(table, cff, select);
    FS_ReadCFFFDArray(table, cff, fds);
  } else {
    fds.emplace_back();
    FS_ReadCFFTopPrivate(table, cff, fds[0]);
  }
  if (fds.empty()) fds.emplace_back();
  FS_CFFIndexInfo charStrings;
  int32_t at = cff.topInt(FS_T1K_CharStrings);
  if (at <= 0 || !FS_ReadCFFIndex(table, uint64_t(at), charStrings)) return 0;
  std::vector<FS_TokenList> subrs;
  for (unsigned g = 0; g < charStrings.count() && g < 32; ++g) {
    std::string cs;
    if (!FS_ReadCFFIndexElement(table, charStrings, g, cs)) break;
    uint8_t fd = cff.isCIDKeyed ? select.lookup(uint16_t(g), 0) : 0;
    const FS_CFFFontDict& font = fds[fd < fds.size() ? fd : 0];
    FS_TokenList t2, t1;
    if (!flattenType2Glyph(cs, gsubrs, font.localSubrs, t2)) continue;
    FS_Type2ToType1Converter conv(font.privateDict);
    if (!conv.convert(t2, t1, subrs)) continue;
    std::ostringstream out;
    FS_EncodeType1CharString(t1, out);
  }
  return 0;
}
