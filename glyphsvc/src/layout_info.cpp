#include "layout_info.h"

#include <new>

#include "gpos_lookups.h"
#include "gsub_lookups.h"
#include "sfnt_face.h"

namespace QXFontService_NS {

using namespace FS_TrueTypeInfo;

namespace {

constexpr uint32_t kTagArab = makeTag('a', 'r', 'a', 'b');

// The language system of the script, with the default one as fallback.
const TTI_LangSys* selectLangSys(const TTI_LayoutTable* table, unsigned scriptTag, unsigned langSysTag) {
  if (!table) return nullptr;
  auto script = table->scripts.find(scriptTag);
  if (script == table->scripts.end()) return nullptr;
  const auto& systems = script->second.langSys;
  auto it = systems.find(langSysTag);
  if (it == systems.end()) it = systems.find(0);
  return it == systems.end() ? nullptr : &it->second;
}

bool hasFeature(const TTI_LangSys* ls, unsigned tag) { return ls && ls->featuresByTag.count(tag) != 0; }

unsigned entryTag(const TTI_LangSys* ls, int entryIndex) {
  if (!ls || entryIndex < 0 || size_t(entryIndex) >= ls->lookupEntries.size()) return 0;
  return ls->lookupEntries[size_t(entryIndex)].featureTag;
}

// One lookup at p0 of the input, as processGSUB tries it.
int tryGSUBLookup(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                  const GlyphIDArray& input, int p0, int& pos, GlyphIDArray& output, GlyphIDArray& extraGlyphs,
                  int alternateIndex) {
  const uint16_t glyph = input[p0].glyphID;
  switch (lookup.lookupType) {
    case 1:
    case 3: {
      GlyphIDClassPair p = lookup.lookupType == 1 ? applySingleSubst(face, lookup, glyph)
                                                  : applyAlternateSubst(face, lookup, glyph, alternateIndex);
      if (!p.hasGlyph()) return 0;
      output.clear();
      output.push_back(p);
      pos = p0 + 1;
      return 1;
    }
    case 2: {
      // A sequence without glyphs is not applied, as in the array-wide form.
      GlyphIDArray seq;
      if (!applyMultipleSubst(face, lookup, glyph, seq) || seq.empty()) return 0;
      output = seq;
      pos = p0 + 1;
      return seq.size();
    }
    case 4: {
      int e = p0;
      std::vector<int> stepped;
      GlyphIDClassPair p = applyLigatureSubst(face, lookup, input, e, stepped);
      if (!p.hasGlyph()) return 0;
      output.clear();
      output.push_back(p);
      extraGlyphs.clear();
      for (int s : stepped) extraGlyphs.push_back(input[s]);
      pos = e;
      return 1;
    }
    case 5:
    case 6: {
      int e = p0;
      std::vector<int> stepped;
      GlyphIDArray out;
      const int n = applyContextSubst(face, list, lookup, input, e, out, stepped);
      if (n <= 0) return 0;
      output = out;
      extraGlyphs.clear();
      for (int s : stepped) extraGlyphs.push_back(input[s]);
      pos = e;
      return n;
    }
    default:
      return 0;
  }
}

}  // namespace

FS_GSUBGPOSInfo* FS_GSUBGPOSInfo::create(const FS_SfntFace& face, unsigned scriptTag, unsigned langSysTag) {
  auto* info = new (std::nothrow) FS_GSUBGPOSInfo;
  if (!info) return nullptr;
  info->scriptTag = scriptTag;
  info->face = &face;
  // The layout tables are in place once the face reports its tables loaded.
  if (!face.isTablesLoaded()) return info;
  if ((info->gsubLangSys = selectLangSys(face.gsub(), scriptTag, langSysTag))) info->gsubTable = face.gsub();
  if ((info->gposLangSys = selectLangSys(face.gpos(), scriptTag, langSysTag))) info->gposTable = face.gpos();
  return info;
}

void FS_GSUBGPOSInfo::deleteGSUBGPOSInfo(FS_GSUBGPOSInfo* info) { delete info; }
bool FS_GSUBGPOSInfo::hasGSUBInfo(const FS_GSUBGPOSInfo* info) { return info && info->gsubTable; }
bool FS_GSUBGPOSInfo::hasGPOSInfo(const FS_GSUBGPOSInfo* info) { return info && info->gposTable; }
bool FS_GSUBGPOSInfo::hasMorxInfo(const FS_GSUBGPOSInfo*) { return false; }
bool FS_GSUBGPOSInfo::processMorx(const FS_GSUBGPOSInfo*, const GlyphIDArray&, GlyphIDArray&) { return false; }

bool FS_GSUBGPOSInfo::hasGSUBFeature(const FS_GSUBGPOSInfo* info, unsigned featureTag) {
  return hasFeature(info->gsubLangSys, featureTag);
}
bool FS_GSUBGPOSInfo::hasGPOSFeature(const FS_GSUBGPOSInfo* info, unsigned featureTag) {
  return hasFeature(info->gposLangSys, featureTag);
}
unsigned FS_GSUBGPOSInfo::getGSUBFeatureTag(const FS_GSUBGPOSInfo* info, int entryIndex) {
  return entryTag(info->gsubLangSys, entryIndex);
}
unsigned FS_GSUBGPOSInfo::getGPOSFeatureTag(const FS_GSUBGPOSInfo* info, int entryIndex) {
  return entryTag(info->gposLangSys, entryIndex);
}

int FS_GSUBGPOSInfo::processGSUB(const FS_GSUBGPOSInfo* info, unsigned featureTag, const GlyphIDArray& input,
                                 int& pos, GlyphIDArray& output, GlyphIDArray& extraGlyphs, int alternateIndex) {
  const int p0 = pos;
  if (!info->gsubLangSys || p0 < 0 || p0 >= input.size()) return 0;
  const auto range = info->gsubLangSys->featuresByTag.equal_range(featureTag);
  for (auto it = range.first; it != range.second; ++it) {
    const TTI_Feature& feature = *it->second;
    for (int n = 0; n < feature.lookupCount; ++n) {
      const TTI_Lookup* lookup = getFeatureLookup(*info->gsubTable, feature, n);
      if (!lookup) continue;
      pos = p0;
      const int result = tryGSUBLookup(*info->face, info->gsubTable->lookups, *lookup, input, p0, pos, output,
                                       extraGlyphs, alternateIndex);
      if (result > 0) return result;
    }
  }
  pos = p0;
  return 0;
}

bool FS_GSUBGPOSInfo::processGSUB3(const FS_GSUBGPOSInfo* info, int entryIndex, const GlyphIDArray2& input,
                                   GlyphIDArray2& output, int alternateIndex) {
  const TTI_LangSys* ls = info->gsubLangSys;
  if (!ls || entryIndex < 0 || size_t(entryIndex) >= ls->lookupEntries.size()) return false;
  static_cast<GlyphIDArray&>(output) = static_cast<const GlyphIDArray&>(input);
  output.info.assign(size_t(input.size()), 1u);
  std::vector<uint32_t> mask(input.info);
  mask.resize(size_t(input.size()), 0u);
  return info->applyGSUBLookup(ls->lookupEntries[size_t(entryIndex)].lookupIndex, output, output.info, mask,
                               alternateIndex);
}

bool FS_GSUBGPOSInfo::applyGSUBLookup(int lookupIndex, GlyphIDArray& glyphs, std::vector<uint32_t>& words,
                                      std::vector<uint32_t>& mask, int alternateIndex) const {
  if (!gsubTable) return false;
  return FS_TrueTypeInfo::applyGSUBLookup(*face, gsubTable->lookups, lookupIndex, glyphs, words, mask,
                                          alternateIndex);
}

bool FS_GSUBGPOSInfo::processGPOS(const FS_GSUBGPOSInfo* info, unsigned featureTag,
                                  std::vector<GlyphIDPosition>& positions, int pos, bool rightToLeft) {
  if (!info->gposLangSys) return false;
  const TTI_LayoutTable& table = *info->gposTable;
  int w = pos;
  const auto range = info->gposLangSys->featuresByTag.equal_range(featureTag);
  for (auto it = range.first; it != range.second; ++it) {
    const TTI_Feature& feature = *it->second;
    if (info->scriptTag == kTagArab) {
      // Arabic: the last lookup that applies is the only one.
      for (int n = feature.lookupCount - 1; n >= 0; --n) {
        const TTI_Lookup* lookup = getFeatureLookup(table, feature, n);
        if (lookup && applyGPOSLookup(*info->face, table.lookups, *lookup, positions, w, rightToLeft)) return true;
      }
    } else {
      bool any = false;
      for (int n = 0; n < feature.lookupCount; ++n) {
        const TTI_Lookup* lookup = getFeatureLookup(table, feature, n);
        if (lookup && applyGPOSLookup(*info->face, table.lookups, *lookup, positions, w, rightToLeft)) any = true;
      }
      if (any) return true;
    }
  }
  return false;
}

int FS_GSUBGPOSInfo::processGPOS3(const FS_GSUBGPOSInfo* info, int entryIndex,
                                  std::vector<GlyphIDPosition>& positions) {
  const TTI_LangSys* ls = info->gposLangSys;
  if (!ls || entryIndex < 0 || size_t(entryIndex) >= ls->lookupEntries.size()) return -1;
  const TTI_LookupList& list = info->gposTable->lookups;
  const TTI_Lookup* lookup = list.get(ls->lookupEntries[size_t(entryIndex)].lookupIndex);
  if (!lookup) return -1;
  const bool rightToLeft = (lookup->lookupFlag & 0x0001) != 0;
  int result = -1;
  for (int i = 0; i < static_cast<int>(positions.size());) {
    int w = i;
    if (applyGPOSLookup(*info->face, list, *lookup, positions, w, rightToLeft) && result < 0) result = w;
    // A lookup never sends the scan backwards.
    i = (w < i ? i : w) + 1;
  }
  return result;
}

}  // namespace QXFontService_NS
