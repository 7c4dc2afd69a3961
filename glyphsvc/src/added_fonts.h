// The set of run-time fonts behind an FS_ExtraFontManager: the fonts in the
// order added (the index is the position) and an index by URI. Lookups by
// name are not part of it yet.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxlock.h"
#include "corelib/qxobject.h"
#include "corelib/qxuri.h"
#include "font_base.h"
#include "glyphsvc/added_fonts.h"

namespace QXFontService_NS {

// The one process-wide recursive lock of every font pool.
QXCommonNS::QXLock& FS_GetPoolLock();

class FS_ExtraFontPool {
public:
  FS_ExtraFontPool() = default;
  FS_ExtraFontPool(const FS_ExtraFontPool&) = delete;
  FS_ExtraFontPool& operator=(const FS_ExtraFontPool&) = delete;
  virtual ~FS_ExtraFontPool();

  // Adds a font file (see FS_ExtraFontManager::appendExtraFont) under the
  // pool lock; throws the QXError of a failure, adding nothing then.
  int appendFont(const QXUri& uri, const UnicodeString& extraName, int32_t value1, int32_t value2,
                 FS_FontFileType type);

  int32_t getFontsCount() const;
  // The font at an index, or none.
  FS_BaseFont* getFont(int32_t index) const;

private:
  std::vector<QXCommonNS::QXPtr<FS_BaseFont>> fonts_;
  std::map<QXUri, int32_t> uriIndex_;  // by URI text, letter case included
};

}  // namespace QXFontService_NS
