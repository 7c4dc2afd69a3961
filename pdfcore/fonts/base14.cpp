// The standard fonts' metrics: header values as published, widths from the AFM files.
#include "pdfcore/qxpdfbase14.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace QXPDFNS {

namespace {
#include "base14_widths.inc"

// Holds the metrics of the fourteen standard PDF fonts in one constant table and picks a row of it
// for a font name. find takes only a row's exact name. select tries that first and then, unless
// the font has a descriptor, an alias list and names of the form family, comma, style. substitute
// works from words in the name and from descriptor flag bits instead. Names built along the way go
// through find again, so results point into the static table and must not be freed; getWidth and
// getCodeWidth then read widths from the chosen row.
#define QXPDF_B14(ident, name, family, weight, angle, flags, l, b, r, t, scheme, cap, x, asc, desc, hw, vw, last) \
  {name, family, weight, angle, flags, {l, b, r, t}, -100, 50, scheme, cap, x, asc, desc, hw, vw, 32, last,       \
   kWidths_##ident, kByName_##ident, static_cast<int32_t>(sizeof kByName_##ident / sizeof kByName_##ident[0])}

// The macro pastes its first argument onto kWidths_ and kByName_, so each row needs arrays of
// those names from the included file. The by-name count comes from sizeof, which is right only
// while kByName_ names a real array and not a pointer. The first code is 32 in each row, so a row
// whose last code is 251 needs 220 widths.
const QXPDFBase14Metrics kFonts[14] = {
    QXPDF_B14(Times_Roman, QXPDFN_Times_2DRoman, QXPDFN_Times, 400, 0, 6, -168, -218, 1000, 898, QXPDFN_AdobeStandardEncoding, 662, 450, 683, -217, 28, 84, 251),
    QXPDF_B14(Times_Bold, QXPDFN_Times_2DBold, QXPDFN_Times, 700, 0, 6, -168, -218, 1000, 935, QXPDFN_AdobeStandardEncoding, 676, 461, 683, -217, 44, 139, 251),
    QXPDF_B14(Times_Italic, QXPDFN_Times_2DItalic, QXPDFN_Times, 500, -15.5f, 6, -169, -217, 1010, 883, QXPDFN_AdobeStandardEncoding, 653, 441, 683, -217, 32, 76, 251),
    QXPDF_B14(Times_BoldItalic, QXPDFN_Times_2DBoldItalic, QXPDFN_Times, 700, -15, 6, -200, -218, 996, 921, QXPDFN_AdobeStandardEncoding, 669, 462, 683, -217, 42, 121, 251),
    QXPDF_B14(Courier, QXPDFN_Courier, QXPDFN_Courier, 500, 0, 5, -23, -250, 715, 805, QXPDFN_AdobeStandardEncoding, 562, 426, 629, -157, 51, 51, 251),
    QXPDF_B14(Courier_Bold, QXPDFN_Courier_2DBold, QXPDFN_Courier, 700, 0, 5, -113, -250, 749, 801, QXPDFN_AdobeStandardEncoding, 562, 439, 629, -157, 84, 106, 251),
    QXPDF_B14(Courier_Oblique, QXPDFN_Courier_2DOblique, QXPDFN_Courier, 500, -12, 5, -27, -250, 849, 805, QXPDFN_AdobeStandardEncoding, 562, 426, 629, -157, 51, 51, 251),
    QXPDF_B14(Courier_BoldOblique, QXPDFN_Courier_2DBoldOblique, QXPDFN_Courier, 700, -12, 5, -57, -250, 869, 801, QXPDFN_AdobeStandardEncoding, 562, 439, 629, -157, 84, 106, 251),
    QXPDF_B14(Helvetica, QXPDFN_Helvetica, QXPDFN_Helvetica, 500, 0, 4, -166, -225, 1000, 931, QXPDFN_AdobeStandardEncoding, 718, 523, 718, -207, 76, 88, 251),
    QXPDF_B14(Helvetica_Bold, QXPDFN_Helvetica_2DBold, QXPDFN_Helvetica, 700, 0, 4, -170, -228, 1003, 962, QXPDFN_AdobeStandardEncoding, 718, 532, 718, -207, 118, 140, 251),
    QXPDF_B14(Helvetica_Oblique, QXPDFN_Helvetica_2DOblique, QXPDFN_Helvetica, 500, -12, 4, -170, -225, 1116, 931, QXPDFN_AdobeStandardEncoding, 718, 523, 718, -207, 76, 88, 251),
    QXPDF_B14(Helvetica_BoldOblique, QXPDFN_Helvetica_2DBoldOblique, QXPDFN_Helvetica, 700, -12, 4, -174, -228, 1114, 962, QXPDFN_AdobeStandardEncoding, 718, 532, 718, -207, 118, 140, 251),
    QXPDF_B14(Symbol, QXPDFN_Symbol, QXPDFN_Symbol, 500, 0, 4, -180, -293, 1090, 1010, QXPDFN_FontSpecific, 0, 0, 0, 0, 92, 85, 254),
    QXPDF_B14(ZapfDingbats, QXPDFN_ZapfDingbats, QXPDFN_ZapfDingbats, 500, 0, 4, -1, -143, 981, 820, QXPDFN_FontSpecific, 0, 0, 0, 0, 28, 90, 254),
};

// Each pair is the alias and then the standard name. select compares the whole string with case,
// so "Arial,Bold" becomes "Helvetica-Bold" while "Arial-Bold" matches nothing here.
const char* const kAliases[][2] = {
    {"Arial", "Helvetica"}, {"Arial,Bold", "Helvetica-Bold"}, {"Arial,BoldItalic", "Helvetica-BoldOblique"},
    {"Arial,Italic", "Helvetica-Oblique"}, {"CourierNew", "Courier"}, {"CourierNew,Bold", "Courier-Bold"},
    {"CourierNew,BoldItalic", "Courier-BoldOblique"}, {"CourierNew,Italic", "Courier-Oblique"},
    {"TimesNewRoman", "Times-Roman"}, {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRoman,BoldItalic", "Times-BoldItalic"}, {"TimesNewRoman,Italic", "Times-Italic"},
};

}  // namespace

// A halving search by strcmp, so byName must be sorted in byte order, capitals before small
// letters. An unknown glyph gives -1, which keeps it apart from a real width of 0.
int32_t QXPDFBase14Metrics::getWidth(const std::string& glyphName) const {
  int32_t lo = 0, hi = byNameCount;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = std::strcmp(glyphName.c_str(), byName[mid].name);
    if (c == 0) return byName[mid].width;
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return -1;
}

// widths starts at firstChar: with 32 as the first code, code 65 reads widths[33]. Codes outside
// the range give 0, not the -1 of getWidth.
int32_t QXPDFBase14Metrics::getCodeWidth(int32_t code) const {
  return code >= firstChar && code <= lastChar ? widths[code - firstChar] : 0;
}

const QXPDFBase14Metrics* QXPDFBase14Metrics::find(const std::string& fontName) {
  for (const QXPDFBase14Metrics& m : kFonts)
    if (fontName == QXPDFName::toString(m.fontName)) return &m;
  return nullptr;
}

// Null means that the name stands for no standard font; a caller that needs some metrics in any
// case can turn to substitute.
const QXPDFBase14Metrics* QXPDFBase14Metrics::select(const std::string& baseFont, bool hasDescriptor) {
  if (const QXPDFBase14Metrics* m = find(baseFont)) return m;
  // A font with its own descriptor gets standard metrics only under an exact standard name;
  // aliases and styled names are for fonts without one.
  if (hasDescriptor) return nullptr;
  for (const auto& alias : kAliases)
    if (baseFont == alias[0]) return find(alias[1]);
  const size_t comma = baseFont.find(',');
  if (comma == std::string::npos) return nullptr;
  const std::string family = baseFont.substr(0, comma), style = baseFont.substr(comma + 1);
  if (family == "Symbol" || family == "ZapfDingbats") return find(family);
  // A style that is none of the three words leaves both flags false, so "Times,Foo" gives
  // Times-Roman.
  const bool bold = style == "Bold" || style == "BoldItalic", italic = style == "Italic" || style == "BoldItalic";
  if (family == "Times")
    return find(bold && italic ? "Times-BoldItalic" : bold ? "Times-Bold" : italic ? "Times-Italic" : "Times-Roman");
  if (family == "Courier" || family == "Helvetica") {
    // These two families name their slanted faces Oblique, not Italic: "Courier,BoldItalic"
    // becomes "Courier-BoldOblique". An empty suffix leaves the plain family name, which is itself
    // a row.
    const char* suffix = bold && italic ? "-BoldOblique" : bold ? "-Bold" : italic ? "-Oblique" : "";
    return find(family + suffix);
  }
  return nullptr;
}

const QXPDFBase14Metrics* QXPDFBase14Metrics::substitute(const std::string& baseFont, uint32_t flags) {
  std::string name = baseFont;
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 would be as plain char.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
  const bool fixed = (flags & 1) || has("courier") || has("mono");
  // Fixed pitch wins over serif. The word "sans" cancels both the serif flag and the word "serif",
  // so "MySansSerif" with flags 2 ends up as Helvetica, while "times" counts in any case.
  const bool serif = !fixed && (((flags & 2) && !has("sans")) || has("times") || (has("serif") && !has("sans")));
  const bool bold = (flags & 0x40000) || has("bold") || has("black") || has("heavy");
  const bool italic = (flags & 0x40) || has("italic") || has("oblique");
  if (serif)
    return find(bold && italic ? "Times-BoldItalic" : bold ? "Times-Bold" : italic ? "Times-Italic" : "Times-Roman");
  const std::string family = fixed ? "Courier" : "Helvetica";
  // With flags 0, "Foo-BoldItalic" lacks the words for fixed or serif, so it becomes
  // "Helvetica-BoldOblique".
  return find(family + (bold && italic ? "-BoldOblique" : bold ? "-Bold" : italic ? "-Oblique" : ""));
}

}  // namespace QXPDFNS
