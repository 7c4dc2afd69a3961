#include "opentype_font.h"

#include <istream>

namespace QXFontService_NS {

bool FS_IsOpenTypeCFF(std::istream& stream) {
  const std::istream::pos_type at = stream.tellg();
  char tag[4] = {0, 0, 0, 0};
  stream.read(tag, 4);
  const bool otto = stream.gcount() == 4 && tag[0] == 'O' && tag[1] == 'T' && tag[2] == 'T' &&
                    tag[3] == 'O';
  stream.clear();
  stream.seekg(at);
  return otto;
}

FS_OpenType::FS_OpenType(const QXUri& uri, FS_FontFolder* folder) : FS_TrueType(uri, folder) {}

FS_OpenType::~FS_OpenType() = default;

FS_FontFileType FS_OpenType::getFontFileType() {
  return isCIDKeyed() ? FS_FILE_OPENTYPE_CID : FS_FILE_OPENTYPE;
}

bool FS_OpenType::getEmbedFontStream(QXMemStream&, int, std::istream*) { return false; }

}  // namespace QXFontService_NS
