/*
 * Asks fontconfig for outline faces that hold a given character, those nearest to a family, weight
 * and slant first. The request becomes a pattern, completed by the configuration's rules and
 * sorted against its fonts. Sorting only ranks, so the loop over the result still drops fonts
 * without the character. One mutex covers the whole search, including the first load of the
 * configuration.
 */
#include "win32/font_link.h"

#include <mutex>

#include <fontconfig/fontconfig.h>
#include <unicode/unistr.h>

namespace fpwin32 {

namespace {

// fontconfig's configuration with its fonts, loaded once; null when it cannot be.
FcConfig* linkConfig() {
  static FcConfig* config = FcInitLoadConfigAndFonts();
  return config;
}

int fcWeight(int weight) {
  // Zero or less counts as normal weight, 400; anything above 1000 is cut to 1000 before the
  // conversion to fontconfig's own scale.
  if (weight <= 0) weight = 400;
  return FcWeightFromOpenType(weight < 1 ? 1 : (weight > 1000 ? 1000 : weight));
}

}  // namespace

std::vector<LinkedFontFace> FindLinkedFaces(const std::u16string& family, int weight, bool italic, char32_t c,
                                            size_t most) {
  std::vector<LinkedFontFace> out;
  if (c > 0x10FFFF || most == 0) return out;
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  FcConfig* config = linkConfig();
  if (!config) return out;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  if (!pattern || !wanted) {
    if (pattern) FcPatternDestroy(pattern);
    if (wanted) FcCharSetDestroy(wanted);
    return out;
  }
  std::string name;
  icu::UnicodeString(family.data(), int32_t(family.size())).toUTF8String(name);
  if (!name.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcCharSetAddChar(wanted, FcChar32(c));
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  // The pattern keeps its own reference to the set, so this one can go.
  FcCharSetDestroy(wanted);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // FcFalse turns trimming off: with it, fontconfig would leave out fonts that add no characters
  // to those before them, and so further faces with c.
  FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  if (!sorted) return out;
  for (int i = 0; i < sorted->nfont && out.size() < most; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcCharSet* set = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &set) != FcResultMatch || !FcCharSetHasChar(set, FcChar32(c)))
      continue;
    FcBool outline = FcFalse, colour = FcFalse;
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) continue;
    // Colour faces (emoji in bitmaps or layers) have no one outline to draw and embed.
    if (FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour) continue;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    // A variable face's named instances share its outlines (index in the high bits).
    LinkedFontFace face{reinterpret_cast<const char*>(file), index & 0xFFFF};
    bool seen = false;
    // With the high bits gone, indexes 0x10000 and 0x20000 of one file both become 0, and only the
    // first, the better ranked, is kept.
    for (const LinkedFontFace& f : out) seen = seen || (f.path == face.path && f.index == face.index);
    if (!seen) out.push_back(std::move(face));
  }
  FcFontSetDestroy(sorted);
  return out;
}

}  // namespace fpwin32
