#include "t1_keywords.h"

#include <cstring>
#include <map>
#include <mutex>

#include <corelib/qxname.h>

namespace QXFontService_NS {

using QXCommonNS::QXName;
using QXCommonNS::QXNameEnum;

#include "cff_standard_tables.inc"

namespace {

const char* const kKeywordNames[FS_T1K_count] = {
    "",
    "endchar", "hsbw", "seac", "sbw", "closepath", "hlineto", "hmoveto", "hvcurveto", "rlineto",
    "rmoveto", "rrcurveto", "vhcurveto", "vlineto", "vmoveto", "dotsection", "hstem", "hstem3",
    "vstem", "vstem3", "div", "callothersubr", "callsubr", "pop", "return", "setcurrentpoint",
    "and", "or", "not", "abs", "add", "sub", "neg", "eq", "drop", "put", "get", "ifelse",
    "random", "mul", "sqrt", "dup", "exch", "index", "roll", "hflex", "flex", "hflex1", "flex1",
    "hstemhm", "hintmask", "cntrmask", "vstemhm", "rcurveline", "rlinecurve", "vvcurveto",
    "hhcurveto", "callgsubr",
    "version", "Notice", "Copyright", "FullName", "FamilyName", "Weight", "isFixedPitch",
    "ItalicAngle", "UnderlinePosition", "UnderlineThickness", "PaintType", "CharstringType",
    "FontMatrix", "UniqueID", "FontBBox", "StrokeWidth", "XUID", "charset", "Encoding",
    "CharStrings", "Private", "SyntheticBase", "PostScript", "BaseFontName", "BaseFontBlend",
    "ROS", "CIDFontVersion", "CIDFontRevision", "CIDFontType", "CIDCount", "UIDBase", "FDArray",
    "FDSelect", "FontName",
    "BlueValues", "OtherBlues", "FamilyBlues", "FamilyOtherBlues", "BlueScale", "BlueShift",
    "BlueFuzz", "StdHW", "StdVW", "StemSnapH", "StemSnapV", "ForceBold", "LanguageGroup",
    "ExpansionFactor", "initialRandomSeed", "Subrs", "defaultWidthX", "nominalWidthX",
};

QXName keywordName(FS_Type1Keyword k) { return QXName(static_cast<QXNameEnum>(k)); }

}  // namespace

const char* FS_Type1KeywordName(int32_t keyword) {
  return keyword > 0 && keyword < FS_T1K_count ? kKeywordNames[keyword] : "";
}

QXValue FS_KeywordToken(FS_Type1Keyword keyword) { return QXValue(keywordName(keyword)); }

int32_t FS_TokenKeyword(const QXValue& token) {
  return token.isName() ? static_cast<int32_t>(token.getNameValue().getNameEnum()) : 0;
}

QXValue FS_GetKeywordItem(const QXValue& dict, FS_Type1Keyword keyword) {
  if (!dict.isCompound()) return QXValue();
  return dict.getNamedValueMap().getNamedItem(keywordName(keyword));
}

bool FS_HasKeywordItem(const QXValue& dict, FS_Type1Keyword keyword) {
  return dict.isCompound() && dict.hasNamedItem(keywordName(keyword));
}

void FS_SetKeywordItem(QXValue& dict, FS_Type1Keyword keyword, const QXValue& value) {
  dict.setNamedItem(keywordName(keyword), value);
}

const char* FS_CFFStandardString(uint16_t sid) { return sid < 391 ? kStandardStrings[sid] : nullptr; }

uint16_t FS_StandardEncodingSID(int code) {
  return code >= 0 && code < 256 ? kStandardEncodingSID[code] : 0;
}

const char* FS_StandardEncodingName(int code) {
  uint16_t sid = FS_StandardEncodingSID(code);
  return sid ? kStandardStrings[sid] : ".notdef";
}

int FS_StandardEncodingCode(const std::string& glyphName) {
  // Built once; call_once keeps two first callers from racing.
  static std::map<std::string, int> byName;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int c = 0; c < 256; ++c)
      if (kStandardEncodingSID[c]) byName.emplace(kStandardStrings[kStandardEncodingSID[c]], c);
  });
  auto it = byName.find(glyphName);
  return it == byName.end() ? 0 : it->second;
}

bool FS_StandardEncodingUses(int code) { return FS_StandardEncodingSID(code) != 0; }

FS_EncodingScheme FS_EncodingSchemeFromName(const std::string& name) {
  if (name == "WinAnsiEncoding") return FS_ENC_WINANSI;
  if (name == "MacRomanEncoding") return FS_ENC_MACROMAN;
  if (name == "MacExpertEncoding") return FS_ENC_MACEXPERT;
  if (name == "FontSpecific") return FS_ENC_FONTSPECIFIC;
  return FS_ENC_STANDARD;
}

FS_Type1CharMetric& FS_Type1CharMetric::operator=(const FS_Type1CharMetric& o) {
  if (this == &o) return *this;
  code = o.code;
  WX = o.WX;
  WY = o.WY;
  llx = o.llx;
  lly = o.lly;
  urx = o.urx;
  ury = o.ury;
  setName(o.name);
  return *this;
}

void FS_Type1CharMetric::setName(const char* text) {
  char* copy = nullptr;
  if (text) {
    size_t n = std::strlen(text);
    copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
  }
  delete[] name;
  name = copy;
}

}  // namespace QXFontService_NS
