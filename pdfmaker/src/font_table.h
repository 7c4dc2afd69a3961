// The font table of a document: one record per PDF font, and the font state of the context.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "font_codes.h"
#include "font_output.h"  // [embed]
#include "font_service.h"
#include "font_setup.h"
#include "pdfmaker/pl_text.h"
#include "tounicode.h"

using icu::UnicodeString;

// Kinds of text a font serves.
enum : int32_t { kUsageCharacters = 0, kUsageCharacterMap = 1, kUsageGlyphIds = 2 };

// At the context's decimal places; the face stops at its NUL or after 255 units.
FontRequest pdfw_fontRequestFromTD(const PL_FontTD& in, int32_t places);
// Equal faces, styles and weights, sizes and colours within the precision, and equal lines for
// each line the style draws.
bool pdfw_sameFontRequest(const FontRequest& a, const FontRequest& b);
// The dashes and width of a line's type at a font size (a line with dashes keeps them).
void pdfw_setDecorationDefaults(DecorationLine& line, float size);
// The CMap variant of a font language for an encoding code: 0, or 3311 or 3312 with the detail.
int32_t pdfw_fontLanguageVariant(int32_t language, int32_t encodingCode, int32_t versionIndex,
                                 int32_t* variant, int32_t* detail);
// Superscript and subscript: the rise and the text size of a request's size.
void pdfw_scriptShift(int32_t style, float size, float* rise, float* textSize);

// One resolution of a font request.
struct FontKey {
  int32_t language = kLangNone;
  int32_t variant = kVariantCodePage;
  UnicodeString face;
  std::string baseFont;
  int32_t weight = 400;
  bool italic = false;
  uint8_t pageOrWinAnsi = 0;
  int32_t usage = kUsageCharacters;
};

// The codes of an embedded font with TrueType outlines shown through a Type0 dictionary: CIDs
// given to glyphs in the order they are first written, from 1 (CID 0 is glyph 0), and mapped
// back by the descendant's CIDToGIDMap. Small codes compress far better in content streams than
// glyph ids spread over a large face. One numbering serves every record of a base font, so that
// records sharing a program or a descendant mean the same glyphs by the same codes.
struct GlyphNumbering {
  std::vector<uint16_t> glyphOfCid{0};
  KeyMemoOf<uint16_t> cidOfGlyph;
};

struct FontRecord {
  int32_t resourceIndex = 0;
  uint32_t cidOrdering = 0;  // Type0: 1 Japan1, 2 GB1, 4 CNS1, 8 Korea1
  std::string type, subtype, baseFont;
  uint8_t firstChar = 0, lastChar = 0;
  std::vector<int32_t> widths;
  std::string encoding, baseEncoding, differences;
  FontDescriptorValues descriptor;
  DescendantValues descendant;
  PrCmapDescriptorTD cmap{};
  int32_t embeddingMode = 0;  // 0 while undecided
  int32_t defaultWidth = 0;
  CodeEntryMap codes;          // by code (a CID, or a one-byte code)
  CodeEntryMap unicodes;       // by character
  CodeToUnicodeMap codeToUnicode;
  bool used = false;
  FaceIdentity face;          // as asked of the font service
  uint8_t pageOrWinAnsi = 0;  // Type 1: the code page; else 1 for the WinAnsi variant
  bool vertical = false;
  int32_t language = 1;
  GlyphStringMap glyphStrings;
  int32_t usage = kUsageCharacters;
  std::map<uint16_t, bool> rotatedCharacters;
  int32_t embeddingFacts = 0;
  bool embedWhole = false;
  // A font that writes no program of its own but shares another's: its subset tag is that one's.
  const FontRecord* programOwner = nullptr;
  std::string subsetTag;  // "ABCDEF+" once the record's subset was tagged at close
  FontOutputParts output;  // [embed] made when the font is written at close
  // The font service font of the face, once opened (the face does not change after setup).
  mutable C_Pdf::ServiceFont* serviceFont = nullptr;
  // While text is written the code maps only grow: what they were found to hold is kept here
  // for the characters shown again (the width of a character in unicodes; codes in codes and in
  // codeToUnicode).
  KeyMemo knownWidths, knownCodes, knownMappedCodes;
  // Widths that were measured without registering the character (glyph modes, a Type0 font at
  // its default width), by direction: they hold while unicodes gains no entry and the mode stays
  // a glyph mode or not.
  struct MeasuredWidth {
    int32_t width = 0;
    uint32_t unicodesSize = 0;  // a map by 16-bit character holds at most 65536
    bool glyphMode = false;
    bool registered = false;  // unicodes holds the character: the width stays
  };
  KeyMemoOf<MeasuredWidth> measuredWidths[2];
  // The same for characters that the face has, as text measures them (by direction).
  KeyMemoOf<MeasuredWidth> shownWidths[2];
  // Two-byte codes of characters that this font (TrueType or Type0) has and wrote in
  // horizontal text: writing one again registers nothing new.
  KeyMemo plainCodes;
  // Whether the codes are CIDs of a glyph numbering (decided at the first code written, then
  // kept: codes already in the content cannot change).
  enum class Numbering : uint8_t { kUndecided, kGlyphIds, kNumbered };
  Numbering numberingState = Numbering::kUndecided;
  GlyphNumbering* numbering = nullptr;  // owned by the font context
};

struct FontResourceEntry {
  int32_t objectNumber = 0;
  int32_t zero = 0;
  int32_t tableIndex = 0;
  int32_t written[5] = {0, 0, 0, 0, 0};
};

// Everything the context keeps about fonts.
struct FontContext {
  FontServiceTables service;
  std::vector<FontRecord> table;
  std::vector<FontResourceEntry> resources;  // as long as the table
  std::vector<std::pair<std::string, bool>> resourceNames;  // by resource index
  std::set<std::string> namesInUse;          // base font names serving as resource names
  std::map<std::string, int32_t> namedEmbedded;  // base font name to resource index (mode 1)
  // Glyph numberings by base font name without a leading "@".
  std::map<std::string, std::unique_ptr<GlyphNumbering>> numberings;
  uint32_t generation = 0;  // counts the times the table was emptied
  // The last resolution: whether its fonts were found in the content's list as they were, and
  // the embedding facts it gave the records.
  struct LastResolution {
    bool listed = false;
    int32_t facts = 0;
    bool hasVertical = false;
  } lastResolution;
  // Counts the resolutions and the selections taken back: a colour written on the way may write
  // a batch first, which selects its own fonts.
  uint32_t resolutions = 0;
};

// The record's subtype is the name (compared without a library call: text asks per character).
template <size_t N>
inline bool pdfw_hasSubtype(const FontRecord& r, const char (&name)[N]) {
  return r.subtype.size() == N - 1 && std::memcmp(r.subtype.data(), name, N - 1) == 0;
}

// A variant of a record for find code 3 to 10: the same font with empty code maps.
void pdfw_copyFontVariant(FontRecord& out, const FontRecord& found, int32_t code);
