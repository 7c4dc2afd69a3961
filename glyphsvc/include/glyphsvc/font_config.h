// Where the font service's configuration file is.
#pragma once
#include <unicode/unistr.h>

namespace QXFontService_NS {

// The local path of the configuration file: the file named by the
// environment variable QXFS10_FONT_CONFIGFILE, else "font-config.xml", a
// relative name taken beside the library. With always false the answer is
// empty when the file does not exist. Does not start the font service.
icu::UnicodeString FS_GetFontConfigPath(bool always);

}  // namespace QXFontService_NS
