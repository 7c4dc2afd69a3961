#include "glyphsvc/font_description.h"

namespace QXFontService_NS {

namespace {

// A fixed-size UTF-16 field of a Windows record, which need not be
// terminated, without one leading "@".
UnicodeString nameFromField(const char16_t* field, int capacity) {
  int n = 0;
  while (n < capacity && field[n] != 0) ++n;
  int start = (n > 0 && field[0] == u'@') ? 1 : 0;
  return UnicodeString(field + start, n - start);
}

}  // namespace

FS_LogFont::FS_LogFont(const LOGFONTW& lf)
    : weight(lf.lfWeight),
      italic(lf.lfItalic != 0),
      faceName(nameFromField(lf.lfFaceName, 32)) {}

bool FS_LogFont::operator<(const FS_LogFont& o) const {
  if (faceName != o.faceName) return faceName < o.faceName;
  if (weight != o.weight) return weight < o.weight;
  return !italic && o.italic;
}

FS_EnumLogFontEx::FS_EnumLogFontEx(const ENUMLOGFONTEXW& elf)
    : logFont(elf.elfLogFont), fullName(nameFromField(elf.elfFullName, 64)) {}

}  // namespace QXFontService_NS
