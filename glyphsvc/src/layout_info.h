// The layout handle of one face, script and language system, and the
// operations a shaping engine applies through it. FS_FontInfo's static layout
// functions forward to the statics here one to one.
#pragma once
#include <cstdint>
#include <vector>

#include "glyphsvc/glyph_array.h"
#include "glyphsvc/glyph_record.h"
#include "otl_common.h"

namespace QXFontService_NS {

class FS_SfntFace;

class FS_GSUBGPOSInfo {
public:
  // A new handle; a table whose script (or language system, with the default
  // one as fallback) is missing stays unselected. Faces whose tables are not
  // loaded yet give a handle without tables.
  static FS_GSUBGPOSInfo* create(const FS_SfntFace& face, unsigned scriptTag, unsigned langSysTag);

  static void deleteGSUBGPOSInfo(FS_GSUBGPOSInfo* info);
  static bool hasGSUBInfo(const FS_GSUBGPOSInfo* info);
  static bool hasGPOSInfo(const FS_GSUBGPOSInfo* info);
  static bool hasMorxInfo(const FS_GSUBGPOSInfo* info);
  static bool processMorx(const FS_GSUBGPOSInfo* info, const GlyphIDArray& input, GlyphIDArray& output);
  static bool hasGSUBFeature(const FS_GSUBGPOSInfo* info, unsigned featureTag);
  static bool hasGPOSFeature(const FS_GSUBGPOSInfo* info, unsigned featureTag);
  static unsigned getGSUBFeatureTag(const FS_GSUBGPOSInfo* info, int entryIndex);
  static unsigned getGPOSFeatureTag(const FS_GSUBGPOSInfo* info, int entryIndex);
  static int processGSUB(const FS_GSUBGPOSInfo* info, unsigned featureTag, const GlyphIDArray& input, int& pos,
                         GlyphIDArray& output, GlyphIDArray& extraGlyphs, int alternateIndex);
  static bool processGSUB3(const FS_GSUBGPOSInfo* info, int entryIndex, const GlyphIDArray2& input,
                           GlyphIDArray2& output, int alternateIndex);
  static bool processGPOS(const FS_GSUBGPOSInfo* info, unsigned featureTag, std::vector<GlyphIDPosition>& positions,
                          int pos, bool rightToLeft);
  static int processGPOS3(const FS_GSUBGPOSInfo* info, int entryIndex, std::vector<GlyphIDPosition>& positions);

  // The entry's lookup over the whole array, words and mask kept in step.
  bool applyGSUBLookup(int lookupIndex, GlyphIDArray& glyphs, std::vector<uint32_t>& words,
                       std::vector<uint32_t>& mask, int alternateIndex) const;

  unsigned scriptTag = 0;
  const FS_SfntFace* face = nullptr;
  const FS_TrueTypeInfo::TTI_LayoutTable* gsubTable = nullptr;
  const FS_TrueTypeInfo::TTI_LayoutTable* gposTable = nullptr;
  const FS_TrueTypeInfo::TTI_LangSys* gsubLangSys = nullptr;
  const FS_TrueTypeInfo::TTI_LangSys* gposLangSys = nullptr;
};

}  // namespace QXFontService_NS
