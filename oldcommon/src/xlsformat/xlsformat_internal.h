// Helpers shared by the format-code parser and the renderers.
#pragma once

#include <string>

#include "oldcommon/xlsformatstring.h"

namespace QelCommon::xlsformat {

// The longest compiled pattern of one section: its length field holds 8 bits.
constexpr int kMaxPattern = 255;

// The width a caller hands in: its low 16 bits.
int widthOf(const QLValue& width);
UnicodeString hashes(int width);

// The last "*c" item of a section: inserted after the section is complete.
struct Fill {
  bool recorded = false;
  int32_t position = 0;
  char16_t c = 0;
  void apply(UnicodeString& output, int width) const;
};

// True when text stands in p at index i.
inline bool startsAt(const UnicodeString& p, int32_t i, const char16_t* text) {
  for (int32_t k = 0; text[k]; ++k) {
    if (i + k >= p.length() || p[i + k] != text[k]) return false;
  }
  return true;
}

// The General item inside a number section, plain or in the kanji form of a DBNum kind.
int appendGeneral(UnicodeString& output, double number, int width, uint8_t dbNum);

}  // namespace QelCommon::xlsformat
