// What the fonts written at document close are made of: embedded programs and other font
// streams, descriptor parts, CID width entries, and the helpers that lay widths out.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "font_codes.h"
#include "pdf_context.h"
#include "tounicode.h"

// One stream hanging from a font dictionary or descriptor (empty data: no stream).
struct FontStreamRecord {
  std::string data;
  int32_t length1 = 0, length2 = 0, length3 = 0;
  std::string subtype;
};

// The parts of a font descriptor that are made at close.
struct DescriptorParts {
  FontStreamRecord fontFile, fontFile2, fontFile3;
  std::map<uint8_t, std::string> charSet;  // code to glyph name
  std::string cidSet;
  ObjRef ref;  // once written (0: not yet)
};

// A W or W2 entry: a range (last not 0) with one width, or a list from first on.
struct CIDWidthEntry {
  uint16_t first = 0, last = 0;
  std::vector<int32_t> widths;
  std::vector<int32_t> origins;  // W2 only
};

struct FontOutputParts {
  DescriptorParts simple;      // the font's own descriptor (simple fonts)
  DescriptorParts descendant;  // the descendant's descriptor (Type0 fonts)
  FontStreamRecord cidToGidMap;
  std::vector<CIDWidthEntry> w, w2;
  int32_t dw2[2] = {0, 0};
  std::string toUnicode;
};

// Widths of a simple font from FirstChar to LastChar; codes above 255 count as 255.
void pdfw_buildWidths(const CodeEntryMap& codes, std::vector<int32_t>& widths, uint8_t* firstChar,
                      uint8_t* lastChar);
// Ranges of equal widths and lists of differing ones; with vertical, W2 triples.
void pdfw_groupCIDWidths(const CodeEntryMap& codes, std::vector<CIDWidthEntry>& out,
                         bool vertical);
// Bit 7 - c mod 8 of byte c / 8 for each code c; empty for no codes.
std::string pdfw_buildCIDSet(const CodeToUnicodeMap& codes);

// Descendants written once for fonts that share them: (CIDSet, BaseFont, Subtype) to the
// descendant's and the ToUnicode stream's objects.
using SharedDescendantKey = std::tuple<std::string, std::string, std::string>;
struct SharedDescendant {
  ObjRef descendant, toUnicode;
};
