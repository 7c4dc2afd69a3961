// Fonts a caller adds from its own files at run time. They are searched
// before the installed fonts by the lookups that take the set, and live as
// long as the manager that holds them.
#pragma once
#include <cstdint>
#include <memory>
#include <set>

#include <unicode/unistr.h>

#include "corelib/qxerror.h"
#include "corelib/qxuri.h"
#include "glyphsvc/font_types.h"

namespace QXFontService_NS {

class FS_ExtraFontPool;
using FS_ExtraFonts = FS_ExtraFontPool;

class FS_ExtraFontManager {
public:
  FS_ExtraFontManager();
  // Copies and assignment share the set of fonts; it is released with the
  // last manager that refers to it.
  FS_ExtraFontManager(const FS_ExtraFontManager& other);
  FS_ExtraFontManager& operator=(const FS_ExtraFontManager& other);
  ~FS_ExtraFontManager();

  // Adds the font file (type 0, 11, 12 or 13: detected from the file) under
  // an optional extra name; all its faces are read at once. The font's index,
  // or -1 with the reason in *error. The same URI again answers its first
  // index (a new extra name is added to it).
  int appendExtraFont(const QXCommonNS::QXUri& uri, const icu::UnicodeString& extraName, int value1,
                      int value2, FS_FontFileType type, QXCommonNS::QXError* error);
  int getFontsCount() const;
  FS_ExtraFonts* getExtraFonts() const;
  // The family name of face 0 of a font that was given an extra name (the
  // name in the file, not the extra one); empty otherwise. The three
  // outputs are set to 0.
  icu::UnicodeString getExtraFontFaceName(int index, int* value1, bool* flag, int* value2) const;
  // The extra names of a font, or none for an index outside the set.
  const std::set<icu::UnicodeString>* getExtraFontFamilies(int index) const;

private:
  std::shared_ptr<FS_ExtraFontPool> pool_;
};

}  // namespace QXFontService_NS
