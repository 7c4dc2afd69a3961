// Font entries of the document's font table: the font dictionary readers, encodings,
// ToUnicode maps, widths and the standard fonts. Internal to the engine.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "pagescan/pdf_items.h"
#include "resbank/pr_api.h"

namespace charconv {
struct Converter;
}

// One run of a W or W2 array: first..last with one value (last 0 for the array form,
// whose values go to first, first + 1, ...).
struct PdfWidthRunTD {
  int32_t first = 0;
  int32_t last = 0;
  std::vector<int32_t> values;
};

struct PdfCIDSystemInfoTD {
  std::string registry, ordering;
  int32_t supplement = 0;
};

// The descendant font of a Type 0 font.
struct PdfCIDFontTD {
  std::string type, subtype, baseFont;
  PdfCIDSystemInfoTD info;
  int32_t dw = 1000;
  std::vector<PdfWidthRunTD> w, w2;
  int32_t winCharSet = 0;
};

struct PdfFontDescTD {
  int32_t flags = 0, avgWidth = 0, maxWidth = 0, missingWidth = 0;
  int32_t embedded = 0;
  int32_t length = 0, length1 = 0, length2 = 0, length3 = 0;
  int32_t programKind = 1;      // 1 FontFile, 2 FontFile2, 3 FontFile3
  int32_t fontFile3Subtype = 1; // 1 Type1C, 2 CIDFontType0C
  PdfBufferTD program{};        // decoded font program
  bool programMissing = false;  // a program key was present but could not be read
  ~PdfFontDescTD() { Pdf_FreeBuffer(&program); }
};

// One ToUnicode mapping: `count` codes from `first`, to `destination` onwards or to the
// list, one destination a code. Destinations above 0xFFFF are two UTF-16 units.
struct PdfToUnicodeTD {
  uint32_t first = 0;
  uint32_t count = 0;
  uint32_t destination = 0;
  uint8_t codeLength = 0;       // hexadecimal digits of the source code
  int32_t isList = 0;
  std::vector<uint32_t> list;
};

// A glyph procedure of a Type 3 font and the glyph context's items it drew.
struct PdfType3GlyphTD {
  std::string name;
  int32_t objectNumber = 0, generation = 0;
  int32_t firstItem = 0, endItem = 0;
  float matrix[6] = {1, 0, 0, 1, 0, 0};
};

struct PdfGlyphContextTD;

struct PdfFontEntryTD {
  int32_t objectNumber = 0, generation = 0;
  std::string resourceName;
  int32_t twoByteFlags = 0;     // bit 0 Japan1 lead bytes, bit 1 GB1; 255 in a form scope
  int32_t textMethod = 3;       // 0 none, 1 ToUnicode, 2 standard font, 3 code table, 4 CMap
  int32_t kind = 0;             // 1 Type0, 2 Type1, 3 Type3, 4 TrueType
  std::string baseFont;
  int32_t firstChar = 0, lastChar = 255;
  std::vector<uint16_t> widths;
  bool hasWidths = false;
  std::string encodingType, encodingName;
  std::unique_ptr<PdfCIDFontTD> cidFont;
  uint8_t vertical = 0;
  int32_t italicAngle = 0;
  std::unique_ptr<PrCmapDescriptorTD> cmap;
  int32_t owner = -1;
  int32_t widthsCopied = 0;
  int32_t collection = 0;       // 1 Japan1, 2 Japan2, 3 GB, 4 Korea, 5 CNS, 6 other
  std::unique_ptr<PdfFontDescTD> descriptor;
  PdfFontRecordTD pub;
  float fontMatrix[6] = {1, 0, 0, 1, 0, 0};
  bool hasFontMatrix = false;
  std::vector<PdfType3GlyphTD> glyphs;
  int32_t charProcsPosition = -1;
  PdfRefTD charProcsObject = {0, 0};
  bool baseTableMerged = false;
  bool differencesSeen = false;
  int32_t differenceCount = 0;
  unsigned char codeTable[256] = {};
  std::vector<PdfToUnicodeTD> toUnicode;
  PdfBufferTD cidToGid{};
  const uint32_t* codeToUnicode = nullptr;
  std::shared_ptr<PdfGlyphContextTD> glyphContext;
  PdfFontEntryTD();
  ~PdfFontEntryTD();
  PdfFontEntryTD(const PdfFontEntryTD&) = delete;
  PdfFontEntryTD& operator=(const PdfFontEntryTD&) = delete;
};

// The document's fonts: the fourteen standard fonts first, then those of the file in
// the order they are read; the public copy for Pdf_MakeFontTblData; the shown-text
// converter, opened once.
struct PdfFontListTD {
  std::vector<std::unique_ptr<PdfFontEntryTD>> fonts;
  std::vector<PdfFontRecordTD> publicTable;
  std::vector<PdfRefTD> reading;  // font objects being read (a glyph naming its own font)
  charconv::Converter* converter = nullptr;
  int32_t converterOpen = 0;
  ~PdfFontListTD();
};

constexpr int32_t kPdfStandardFontCount = 14;

// The font list, with the standard fonts, made on first use.
PdfFontListTD& Pdf_Fonts(PdfDocTD* doc);
PdfFontEntryTD* Pdf_FontAt(PdfDocTD* doc, int32_t index);

// ---- font dictionaries ------------------------------------------------------------------
// Reads a /Font resource dictionary at the stream position: every font becomes an entry
// (read once per object) and its resource name maps to its index in `names`.
int Pdf_ReadFontResources(PdfDocTD* doc, std::map<std::string, int32_t>& names, int32_t owner);
// Reads the font dictionary at the stream position into a new entry; its index, or -1.
int Pdf_ReadFontDict(PdfDocTD* doc, const std::string& resourceName, int32_t owner, int32_t& index);
int32_t Pdf_FindFontByObject(PdfDocTD* doc, int32_t number, int32_t generation);
bool Pdf_FindStandardFont(PdfDocTD* doc, const std::string& name, int32_t& index);
void Pdf_SetFontKind(PdfFontEntryTD& entry, const std::string& subtype);
int Pdf_ReadWidthArray(std::istream* s, std::vector<PdfWidthRunTD>& runs, int valuesPerRange);

// ---- encodings and ToUnicode -----------------------------------------------------------------
// The built-in code tables: 0 StandardEncoding, 1 WinAnsiEncoding, 2 PDFDocEncoding,
// 3 MacRomanEncoding, 4 MacExpertEncoding.
const unsigned char* Pdf_BuiltinEncoding(int which);
void Pdf_MergeCodeTable(unsigned char table[256], const unsigned char* builtin);
// The standard code of a glyph name, or -1 for a name the engine does not know.
int32_t Pdf_GlyphNameCode(const std::string& name);
void Pdf_ParseToUnicode(PdfFontEntryTD& entry, const unsigned char* bytes, int32_t length);
// Codes to UTF-16 values of the engine's standard 8-bit set.
extern const uint32_t Pdf_StdCodeToUnicode[256];
extern const uint32_t Pdf_WinAnsiCodeToUnicode[256];
extern const uint16_t Pdf_SymbolToUnicode[256];
// The mapped value of a code (1 or 2 bytes), or 0 with a 16-bit fallback.
uint32_t Pdf_LookupToUnicode(const PdfFontEntryTD& font, uint32_t code, int codeBytes, uint16_t& fallback);

// ---- strings and names ----------------------------------------------------------------------
// The body of a string operand from just after `open` to its matching `close`; escapes
// of literal strings resolved as the font's text method wants. The number of bytes.
int32_t Pdf_ReadShowText(PdfDocTD* doc, int32_t fontIndex, const unsigned char* bytes, char open, char close,
                         std::string& out, int32_t& pos, int32_t end);
void Pdf_UnescapeName(std::string& name);

// ---- codes and widths --------------------------------------------------------------------------
int Pdf_IsLeadByte(const PdfFontEntryTD& font, int byte);
int Pdf_CodeWidth(const PdfFontEntryTD& font, uint32_t code, int32_t& width);
void Pdf_MatchStandardFont(PdfDocTD* doc, int32_t fontIndex, int32_t& standardIndex);
void Pdf_AddGlyphWidth(PdfDocTD* doc, const PdfFontEntryTD& font, uint32_t code, float& accumulator);
int Pdf_AddStandardFonts(PdfDocTD* doc, PdfFontListTD& list);
// The 256 widths of standard font 0..13 (by WinAnsi code, or built-in code).
const uint16_t* Pdf_StandardFontWidths(int index);
