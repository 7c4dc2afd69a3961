// Font descriptions: the key by which fonts are asked for and sorted, and
// what the font enumeration reports for one face.
#pragma once
#include <unicode/unistr.h>

#include "glyphsvc/font_description_win32.h"
#include "glyphsvc/font_types.h"

namespace QXFontService_NS {

using icu::UnicodeString;

class FS_LogFont {
public:
  FS_LogFont() = default;
  FS_LogFont(int weight, bool italic, const UnicodeString& faceName)
      : weight(weight), italic(italic), faceName(faceName) {}
  // One leading "@" (the vertical-font prefix) is removed from the face name.
  explicit FS_LogFont(const LOGFONTW& lf);
  FS_LogFont(const FS_LogFont&) = default;
  FS_LogFont& operator=(const FS_LogFont&) = default;
  ~FS_LogFont() = default;

  int getWeight() const { return weight; }
  bool isItalic() const { return italic; }
  const UnicodeString& getFaceName() const { return faceName; }

  // By face name (code-unit order), then weight, then upright before italic.
  bool operator<(const FS_LogFont& o) const;

  int weight = 400;
  bool italic = false;
  UnicodeString faceName;
};

class FS_EnumLogFontEx {
public:
  FS_EnumLogFontEx() = default;
  explicit FS_EnumLogFontEx(const FS_LogFont& lf) : logFont(lf) {}
  explicit FS_EnumLogFontEx(const ENUMLOGFONTEXW& elf);
  FS_EnumLogFontEx(const FS_EnumLogFontEx&) = default;
  FS_EnumLogFontEx& operator=(const FS_EnumLogFontEx&) = default;
  ~FS_EnumLogFontEx() = default;

  FS_LogFont logFont;
  UnicodeString fullName;
  FS_FontFileType fileType = FS_FILE_NONE;
  FS_EMBEDSTATUS embedStatus = FS_EMBED_ALLOWED;
};

}  // namespace QXFontService_NS
