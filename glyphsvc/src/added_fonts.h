// The set of run-time fonts behind an FS_ExtraFontManager: a font pool whose
// font list keeps the order added (the index is the position), with an index
// by URI. Its fonts are found by their names, extra names and file names.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxlock.h"
#include "corelib/qxobject.h"
#include "corelib/qxuri.h"
#include "font_base.h"
#include "font_pool.h"
#include "glyphsvc/added_fonts.h"

namespace QXFontService_NS {

class FS_ExtraFontPool : public FS_FontPool {
public:
  FS_ExtraFontPool() = default;
  FS_ExtraFontPool(const FS_ExtraFontPool&) = delete;
  FS_ExtraFontPool& operator=(const FS_ExtraFontPool&) = delete;
  ~FS_ExtraFontPool() override;

  // Registers under the file name with its extension only, and the names.
  void addFont(FS_BaseFont* font) override;
  // Run-time fonts take no unique names.
  void addUniqueFont(FS_BaseFont*, const UnicodeString&) override {}

  // Adds a font file (see FS_ExtraFontManager::appendExtraFont) under the
  // pool lock; throws the QXError of a failure, adding nothing then.
  int appendFont(const QXUri& uri, const UnicodeString& extraName, int32_t value1, int32_t value2,
                 FS_FontFileType type);

  int32_t getFontsCount() const;
  // The font at an index, or none.
  FS_BaseFont* getFont(int32_t index) const;
};

}  // namespace QXFontService_NS
