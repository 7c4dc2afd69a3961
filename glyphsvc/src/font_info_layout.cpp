// FS_FontInfo's layout statics: the handle's own operations, exported with the facade.
#include "glyphsvc/font_info.h"
#include "glyphsvc/glyph_record.h"
#include "layout_info.h"

namespace QXFontService_NS {

using L = FS_GSUBGPOSInfo;

// The pointer goes on as it came, null included, since this layer checks nothing; the same holds
// for the functions below. This is the one call here that takes info without const.
void FS_FontInfo::deleteGSUBGPOSInfo(FS_GSUBGPOSInfo* info) { L::deleteGSUBGPOSInfo(info); }
bool FS_FontInfo::hasGSUBInfo(const FS_GSUBGPOSInfo* info) { return L::hasGSUBInfo(info); }
bool FS_FontInfo::hasGPOSInfo(const FS_GSUBGPOSInfo* info) { return L::hasGPOSInfo(info); }
bool FS_FontInfo::hasMorxInfo(const FS_GSUBGPOSInfo* info) { return L::hasMorxInfo(info); }
bool FS_FontInfo::processMorx(const FS_GSUBGPOSInfo* info, const GlyphIDArray& input,
                              GlyphIDArray& output) {
  return L::processMorx(info, input, output);
}
// A feature is chosen by its tag here, as in processGSUB and processGPOS, while processGSUB3 and
// processGPOS3 choose by entry index.
bool FS_FontInfo::hasGSUBFeature(const FS_GSUBGPOSInfo* info, unsigned featureTag) {
  return L::hasGSUBFeature(info, featureTag);
}
bool FS_FontInfo::hasGPOSFeature(const FS_GSUBGPOSInfo* info, unsigned featureTag) {
  return L::hasGPOSFeature(info, featureTag);
}
// Leads from an entry index to a tag; the index is passed on without a range check.
unsigned FS_FontInfo::getGSUBFeatureTag(const FS_GSUBGPOSInfo* info, int entryIndex) {
  return L::getGSUBFeatureTag(info, entryIndex);
}
unsigned FS_FontInfo::getGPOSFeatureTag(const FS_GSUBGPOSInfo* info, int entryIndex) {
  return L::getGPOSFeatureTag(info, entryIndex);
}
// pos is a reference, so the call can move the caller's place in input; output and extraGlyphs are
// both open to change, and input is not.
int FS_FontInfo::processGSUB(const FS_GSUBGPOSInfo* info, unsigned featureTag, const GlyphIDArray& input,
                             int& pos, GlyphIDArray& output, GlyphIDArray& extraGlyphs, int alternateIndex) {
  return L::processGSUB(info, featureTag, input, pos, output, extraGlyphs, alternateIndex);
}
bool FS_FontInfo::processGSUB3(const FS_GSUBGPOSInfo* info, int entryIndex, const GlyphIDArray2& input,
                               GlyphIDArray2& output, int alternateIndex) {
  return L::processGSUB3(info, entryIndex, input, output, alternateIndex);
}
// Here pos is a copy, so the caller's own value stays put, and positions is both the input and the
// result.
bool FS_FontInfo::processGPOS(const FS_GSUBGPOSInfo* info, unsigned featureTag,
                              std::vector<GlyphIDPosition>& positions, int pos, bool rightToLeft) {
  return L::processGPOS(info, featureTag, positions, pos, rightToLeft);
}
// Takes neither a start position nor a direction, unlike processGPOS, and answers with an int
// instead of a bool.
int FS_FontInfo::processGPOS3(const FS_GSUBGPOSInfo* info, int entryIndex,
                              std::vector<GlyphIDPosition>& positions) {
  return L::processGPOS3(info, entryIndex, positions);
}

}  // namespace QXFontService_NS
