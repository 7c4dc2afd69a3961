// Keyword numbers shared by the CFF dictionaries, the charstring token lists
// and the Type 1 code; the CFF standard strings and StandardEncoding.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <corelib/qxvalue.h>

#include "glyphsvc/font_types.h"

namespace QXFontService_NS {

using QXCommonNS::QXValue;

enum FS_Type1Keyword : int32_t {
  FS_T1K_empty = 0,
  // Type 1 and Type 2 charstring operators.
  FS_T1K_endchar, FS_T1K_hsbw, FS_T1K_seac, FS_T1K_sbw, FS_T1K_closepath, FS_T1K_hlineto,
  FS_T1K_hmoveto, FS_T1K_hvcurveto, FS_T1K_rlineto, FS_T1K_rmoveto, FS_T1K_rrcurveto,
  FS_T1K_vhcurveto, FS_T1K_vlineto, FS_T1K_vmoveto, FS_T1K_dotsection, FS_T1K_hstem,
  FS_T1K_hstem3, FS_T1K_vstem, FS_T1K_vstem3, FS_T1K_div, FS_T1K_callothersubr,
  FS_T1K_callsubr, FS_T1K_pop, FS_T1K_return, FS_T1K_setcurrentpoint, FS_T1K_and, FS_T1K_or,
  FS_T1K_not, FS_T1K_abs, FS_T1K_add, FS_T1K_sub, FS_T1K_neg, FS_T1K_eq, FS_T1K_drop,
  FS_T1K_put, FS_T1K_get, FS_T1K_ifelse, FS_T1K_random, FS_T1K_mul, FS_T1K_sqrt, FS_T1K_dup,
  FS_T1K_exch, FS_T1K_index, FS_T1K_roll, FS_T1K_hflex, FS_T1K_flex, FS_T1K_hflex1,
  FS_T1K_flex1, FS_T1K_hstemhm, FS_T1K_hintmask, FS_T1K_cntrmask, FS_T1K_vstemhm,
  FS_T1K_rcurveline, FS_T1K_rlinecurve, FS_T1K_vvcurveto, FS_T1K_hhcurveto, FS_T1K_callgsubr,
  // Font dictionary keys.
  FS_T1K_version, FS_T1K_Notice, FS_T1K_Copyright, FS_T1K_FullName, FS_T1K_FamilyName,
  FS_T1K_Weight, FS_T1K_isFixedPitch, FS_T1K_ItalicAngle, FS_T1K_UnderlinePosition,
  FS_T1K_UnderlineThickness, FS_T1K_PaintType, FS_T1K_CharstringType, FS_T1K_FontMatrix,
  FS_T1K_UniqueID, FS_T1K_FontBBox, FS_T1K_StrokeWidth, FS_T1K_XUID, FS_T1K_charset,
  FS_T1K_Encoding, FS_T1K_CharStrings, FS_T1K_Private, FS_T1K_SyntheticBase,
  FS_T1K_PostScript, FS_T1K_BaseFontName, FS_T1K_BaseFontBlend, FS_T1K_ROS,
  FS_T1K_CIDFontVersion, FS_T1K_CIDFontRevision, FS_T1K_CIDFontType, FS_T1K_CIDCount,
  FS_T1K_UIDBase, FS_T1K_FDArray, FS_T1K_FDSelect, FS_T1K_FontName,
  // Private dictionary keys.
  FS_T1K_BlueValues, FS_T1K_OtherBlues, FS_T1K_FamilyBlues, FS_T1K_FamilyOtherBlues,
  FS_T1K_BlueScale, FS_T1K_BlueShift, FS_T1K_BlueFuzz, FS_T1K_StdHW, FS_T1K_StdVW,
  FS_T1K_StemSnapH, FS_T1K_StemSnapV, FS_T1K_ForceBold, FS_T1K_LanguageGroup,
  FS_T1K_ExpansionFactor, FS_T1K_initialRandomSeed, FS_T1K_Subrs, FS_T1K_defaultWidthX,
  FS_T1K_nominalWidthX,
  FS_T1K_count  // 110
};

// The keyword's text ("endchar", "FontBBox", ...); "" for 0 or an unknown number.
const char* FS_Type1KeywordName(int32_t keyword);

// Charstring tokens: integers, reals and keyword names.
using FS_TokenList = std::vector<QXValue>;

// A name token for a keyword, and the keyword of a token (0 for a number).
QXValue FS_KeywordToken(FS_Type1Keyword keyword);
int32_t FS_TokenKeyword(const QXValue& token);

// A dictionary value keyed by keyword numbers.
QXValue FS_GetKeywordItem(const QXValue& dict, FS_Type1Keyword keyword);
bool FS_HasKeywordItem(const QXValue& dict, FS_Type1Keyword keyword);
void FS_SetKeywordItem(QXValue& dict, FS_Type1Keyword keyword, const QXValue& value);

// The CFF standard string of an identifier below 391; null for 0 and above.
const char* FS_CFFStandardString(uint16_t sid);

// StandardEncoding.
// The standard string identifier of a code's glyph; 0 for an empty code.
uint16_t FS_StandardEncodingSID(int code);
// The glyph name of a code; ".notdef" for an empty code or one above 255.
const char* FS_StandardEncodingName(int code);
// The code of a glyph name; 0 when StandardEncoding does not hold it.
int FS_StandardEncodingCode(const std::string& glyphName);
// Whether StandardEncoding puts a glyph at the code.
bool FS_StandardEncodingUses(int code);

// The scheme of an encoding name (exact comparison; anything unknown is standard).
FS_EncodingScheme FS_EncodingSchemeFromName(const std::string& name);

// One character metric of an AFM file or an outline font's glyph record.
struct FS_Type1CharMetric {
  FS_Type1CharMetric() = default;
  FS_Type1CharMetric(const FS_Type1CharMetric& o) { *this = o; }
  FS_Type1CharMetric& operator=(const FS_Type1CharMetric& o);
  ~FS_Type1CharMetric() { delete[] name; }
  void setName(const char* text);

  int code = 0;
  int WX = 0;
  int WY = 0;
  char* name = nullptr;  // owned, may be null
  int llx = 0, lly = 0, urx = 0, ury = 0;
};

}  // namespace QXFontService_NS
