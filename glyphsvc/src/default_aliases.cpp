#include "default_aliases.h"

namespace QXFontService_NS {

namespace {

// The Windows faces that projects name, each with the installed families of
// the same kind, best first: serif (Mincho) and sans (Gothic) faces, their
// proportional forms, and the common Latin faces; then the standard PostScript
// faces by their metric twins.
struct WindowsFaceAlias {
  const char16_t* names[3];
  const char16_t* families[4];
};

const WindowsFaceAlias kWindowsFaceAliases[] = {
    {{u"ＭＳ 明朝", u"MS Mincho"}, {u"IPAMincho", u"IPAexMincho", u"Noto Serif CJK JP"}},
    {{u"ＭＳ Ｐ明朝", u"MS PMincho"}, {u"IPAPMincho", u"IPAexMincho", u"Noto Serif CJK JP"}},
    {{u"ＭＳ ゴシック", u"MS Gothic"}, {u"IPAGothic", u"IPAexGothic", u"Noto Sans Mono CJK JP", u"Noto Sans CJK JP"}},
    {{u"ＭＳ Ｐゴシック", u"MS PGothic"}, {u"IPAPGothic", u"IPAexGothic", u"Noto Sans CJK JP"}},
    {{u"MS UI Gothic"}, {u"IPAPGothic", u"IPAexGothic", u"Noto Sans CJK JP"}},
    {{u"Arial"}, {u"Liberation Sans", u"DejaVu Sans"}},
    {{u"Arial Narrow"}, {u"Liberation Sans Narrow", u"DejaVu Sans Condensed", u"Liberation Sans"}},
    {{u"Times New Roman"}, {u"Liberation Serif", u"DejaVu Serif"}},
    {{u"Courier New"}, {u"Liberation Mono", u"DejaVu Sans Mono"}},
    {{u"Courier"}, {u"Nimbus Mono PS", u"Liberation Mono", u"DejaVu Sans Mono"}},
    {{u"Helvetica"}, {u"Nimbus Sans", u"Liberation Sans", u"DejaVu Sans"}},
    {{u"Times", u"Times-Roman"}, {u"Nimbus Roman", u"Liberation Serif", u"DejaVu Serif"}},
    {{u"Symbol"}, {u"Standard Symbols PS"}},
    {{u"ZapfDingbats", u"Zapf Dingbats"}, {u"D050000L"}},
};

// The faces of a family, by style. Where a family is installed both as OpenType and as Type 1
// (the standard PostScript faces are), the name maps hold whichever was scanned last; the
// Type 1 printer faces find no glyph by character, so each style takes an OpenType or TrueType
// face of the family where there is one.
FS_StyleMap outlineFaces(FS_FontPool& pool, const FS_StyleMap& styles, const UnicodeString& family) {
  FS_StyleMap out = styles;
  bool type1 = false;
  for (const auto& entry : styles) type1 = type1 || (entry.second.font && entry.second.font->isType1Font());
  if (!type1) return out;
  for (const auto& font : pool.getFonts()) {
    if (!font || font->isType1Font()) continue;
    for (int face = 0; face < font->getFaceCount(); ++face) {
      if (font->getFamilyName(1033, face).caseCompare(family, 0) != 0) continue;
      const FS_FontStyle style = FS_RegistrationStyle(font->getWeight(face), font->isItalic(face));
      auto it = out.find(style);
      if (it == out.end() || (it->second.font && it->second.font->isType1Font()))
        out[style] = FS_FontRef(font.get(), face);
    }
  }
  return out;
}

}  // namespace

int FS_RegisterDefaultAliases(FS_FontPool& mainPool, FS_FontPool& aliasPool) {
  int registered = 0;
  for (const WindowsFaceAlias& a : kWindowsFaceAliases) {
    FS_StyleMap styles;
    for (const char16_t* family : a.families) {
      if (!family) break;
      const FS_StyleMap* found = mainPool.findName(UnicodeString(family));
      if (found && !found->empty()) {
        styles = outlineFaces(mainPool, *found, UnicodeString(family));
        break;
      }
    }
    // An installed face of the Windows name itself is not hidden.
    if (styles.empty()) continue;
    for (const char16_t* name : a.names) {
      if (!name) break;
      const FS_StyleMap* own = mainPool.findName(UnicodeString(name));
      if (own && !own->empty()) continue;
      for (const auto& [style, ref] : styles) aliasPool.registerFontName(UnicodeString(name), ref, style);
      ++registered;
    }
  }
  return registered;
}

}  // namespace QXFontService_NS
