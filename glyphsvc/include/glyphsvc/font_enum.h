// What a font enumeration hands its callback.
#pragma once

namespace QXFontService_NS {

class FS_EnumLogFontEx;
class FS_NewTextMetricEx;

// Where an enumerated face comes from.
enum FS_FontResourceType : int {
  FS_RESOURCE_POOL = 0,   // the installed fonts
  FS_RESOURCE_ALIAS = 1,  // the configured alias names
  FS_RESOURCE_EXTRA = 2,  // fonts a caller added at run time
};

// Called once per face; a non-zero answer ends the enumeration and is its
// result.
using FS_EnumFontFamProc = int (*)(FS_FontResourceType type, const FS_EnumLogFontEx* logFont,
                                   const FS_NewTextMetricEx* metrics, void* userData);

}  // namespace QXFontService_NS
