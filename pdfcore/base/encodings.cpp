/*
 * Maps the single-byte codes of seven PDF encodings to Unicode values and glyph names, and back
 * again. Forward lookups index the included tables directly, after a few special cases. Reverse
 * lookups use two maps built from the same tables on first use. A failed forward Unicode lookup
 * gives 0xFFFF, while a failed reverse lookup to a code gives 0.
 */
#include "pdfcore/qxpdfencoding.h"

#include <array>
#include <map>
#include <mutex>

namespace QXPDFNS {
namespace {

#include "encoding_tables.inc"

// The order is fixed by the tables: the values are row numbers in kGlyphAtoms and slots in
// GlyphEntry::codes, and the first four also index kUnicodes and the four-slot arrays of
// unicodeMap().
enum { STANDARD, MACROMAN, WINANSI, PDFDOC, MACEXPERT, SYMBOL, DINGBATS };

int encodingIndex(QXPDFName encoding) {
  switch (static_cast<QXPDFNameEnum>(encoding)) {
    case QXPDFN_StandardEncoding: return STANDARD;
    case QXPDFN_MacRomanEncoding: return MACROMAN;
    case QXPDFN_WinAnsiEncoding: return WINANSI;
    case QXPDFN_PDFDocEncoding: return PDFDOC;
    case QXPDFN_MacExpertEncoding: return MACEXPERT;
    case QXPDFN_SymbolEncoding: return SYMBOL;
    case QXPDFN_ZapfDingbatsEncoding: return DINGBATS;
    default: return -1;
  }
}

// Unicode table row of an encoding (MacExpert answers from Symbol's).
int unicodeRow(int index) { return index <= PDFDOC ? index : (index == DINGBATS ? 5 : 4); }

bool winAnsiBullet(unsigned char c) {
  return c == 127 || c == 129 || c == 141 || c == 143 || c == 144 || c == 157;
}

uint16_t tableUnicode(int index, unsigned char code) { return kUnicodes[unicodeRow(index)][code]; }

struct GlyphEntry {
  std::array<unsigned char, 7> codes{};
  uint16_t unicode = 0xFFFF;
};

const std::map<uint16_t, std::array<unsigned char, 4>>& unicodeMap() {
  // Initialised once even with several threads calling, and never deleted, so lookups made during
  // static destruction still work.
  static std::map<uint16_t, std::array<unsigned char, 4>>* map = [] {
    auto* m = new std::map<uint16_t, std::array<unsigned char, 4>>();
    for (int index : {PDFDOC, STANDARD, MACROMAN, WINANSI}) {
      for (int c = 0; c < 256; ++c) {
        const uint16_t u = kUnicodes[index][c];
        // Codes run upwards, so when one encoding has a character twice the higher code wins.
        // Slots of encodings lacking the character stay 0.
        if (u != 0xFFFF) (*m)[u][index] = static_cast<unsigned char>(c);
      }
    }
    return m;
  }();
  return *map;
}

const std::map<int32_t, GlyphEntry>& glyphMap() {
  static std::map<int32_t, GlyphEntry>* map = [] {
    auto* m = new std::map<int32_t, GlyphEntry>();
    for (int index : {PDFDOC, STANDARD, MACROMAN, WINANSI, MACEXPERT, SYMBOL, DINGBATS}) {
      for (int c = 0; c < 256; ++c) {
        const int32_t atom = kGlyphAtoms[index][c];
        if (atom == 0) continue;
        GlyphEntry& e = (*m)[atom];
        e.codes[index] = static_cast<unsigned char>(c);
        // Later encodings overwrite earlier ones. MacExpert is left out because its Unicode row
        // belongs to Symbol; a glyph found only there keeps 0xFFFF.
        if (index != MACEXPERT) e.unicode = tableUnicode(index, static_cast<unsigned char>(c));
      }
    }
    return m;
  }();
  return *map;
}

}  // namespace

unsigned short encodingToUnicode(unsigned char code, QXPDFName encoding) {
  const int index = encodingIndex(encoding);
  if (index < 0) return 0xFFFF;
  // These answers bypass the table, and encodingGlyphName has its own set: code 173 is a plain
  // hyphen here but softhyphen there.
  if (index == WINANSI) {
    if (winAnsiBullet(code)) return 0x2022;
    if (code == 173) return 0x002D;
  }
  return tableUnicode(index, code);
}

QXPDFName encodingGlyphName(unsigned char code, QXPDFName encoding) {
  const int index = encodingIndex(encoding);
  if (index < 0) return QXPDFName();
  if (index == MACROMAN && code == 202) return QXPDFN_nonbreakingspace;
  if (index == WINANSI) {
    if (winAnsiBullet(code)) return QXPDFN_bullet;
    if (code == 160) return QXPDFN_nonbreakingspace;
    if (code == 173) return QXPDFN_softhyphen;
  }
  return QXPDFName(static_cast<QXPDFNameEnum>(kGlyphAtoms[index][code]));
}

unsigned char unicodeToEncodingCode(unsigned short unicode, int index) {
  // Only four encodings have a slot in unicodeMap(), so a larger index would read past the array.
  if (index < 0 || index > 3) return 0;
  const auto& m = unicodeMap();
  auto it = m.find(unicode);
  return it == m.end() ? 0 : it->second[index];
}

unsigned char glyphNameToEncodingCode(const std::string& glyphName, QXPDFName encoding) {
  const int index = encodingIndex(encoding);
  if (index < 0) return 0;
  const auto& m = glyphMap();
  auto it = m.find(QXPDFName(glyphName));
  return it == m.end() ? 0 : it->second.codes[index];
}

wchar_t QXPDFCharacterEncoding::charname2unicode(const std::string& glyphName) {
  const auto& m = glyphMap();
  auto it = m.find(QXPDFName(glyphName));
  return it == m.end() ? 0xFFFF : static_cast<wchar_t>(it->second.unicode);
}

}  // namespace QXPDFNS
