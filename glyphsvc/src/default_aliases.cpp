#include "default_aliases.h"

namespace QXFontService_NS {

namespace {

// The Windows faces that projects name, each with the installed families of
// the same kind, best first: serif (Mincho) and sans (Gothic) faces, their
// proportional forms, and the common Latin faces.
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
};

}  // namespace

int FS_RegisterDefaultAliases(FS_FontPool& mainPool, FS_FontPool& aliasPool) {
  int registered = 0;
  for (const WindowsFaceAlias& a : kWindowsFaceAliases) {
    const FS_StyleMap* styles = nullptr;
    for (const char16_t* family : a.families) {
      if (!family) break;
      styles = mainPool.findName(UnicodeString(family));
      if (styles && !styles->empty()) break;
      styles = nullptr;
    }
    // An installed face of the Windows name itself is not hidden.
    if (!styles) continue;
    for (const char16_t* name : a.names) {
      if (!name) break;
      const FS_StyleMap* own = mainPool.findName(UnicodeString(name));
      if (own && !own->empty()) continue;
      for (const auto& [style, ref] : *styles) aliasPool.registerFontName(UnicodeString(name), ref, style);
      ++registered;
    }
  }
  return registered;
}

}  // namespace QXFontService_NS
