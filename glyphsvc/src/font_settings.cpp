#include "font_settings.h"

namespace QXFontService_NS {

FS_FontSettings& FS_GetFontSettings() {
  static FS_FontSettings settings;
  return settings;
}

}  // namespace QXFontService_NS
