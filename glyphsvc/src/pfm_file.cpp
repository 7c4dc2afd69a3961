/*
 * Reads a Type 1 font's Printer Font Metrics and answers questions about its names, style, widths
 * and kerning. readFont takes the fixed header and its extension, follows their offsets to the
 * names, the width table and the kerning pairs, then looks for a matching standard font and a
 * companion. The measuring methods work from those fields: getTextWidth uses the companion's glyph
 * records or the file's own width table, and kerning comes from the file's pairs. Positive sizes
 * are scaled by baseHeight, negative ones by 1000 units. Until readFont has run, the answers rest
 * on the defaults of the fields.
 */
#include "pfm_file.h"

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <string>

#include <corelib/qxstring.h>

#include "font_folders.h"
#include "font_pool.h"

namespace QXFontService_NS {

using QXCommonNS::QXCStr;

namespace {

// The names of the file are Windows text.
constexpr const char* kFileCodePage = "cp1252";

// The fields are little-endian and may lie at odd offsets, so they are put together byte by byte:
// 0x34 0x12 gives 0x1234.
uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool readAt(std::istream& in, uint32_t offset, unsigned char* out, size_t n) {
  // An earlier read that ran past the end leaves the fail bit set, and the seek would then fail
  // too.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in) return false;
  in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
  return static_cast<size_t>(in.gcount()) == n;
}

// A NUL-terminated string of at most limit bytes; false at the end of the stream.
bool readCString(std::istream& in, std::string& out, size_t limit = 1024) {
  out.clear();
  for (int c; (c = in.get()) != EOF;) {
    if (c == 0) return true;
    if (out.size() >= limit) return false;
    out.push_back(static_cast<char>(c));
  }
  return false;
}

const char* codePageOf(int charSet) {
  switch (charSet) {
    case 238: return "cp1250";
    case 204: return "cp1251";
    case 161: return "cp1253";
    case 162: return "cp1254";
    case 177: return "cp1255";
    case 178: return "cp1256";
    case 186: return "cp1257";
    case 163: return "cp1258";
    case 222: return "cp874";
    default: return "cp1252";
  }
}

}  // namespace

FS_Type1PFM::~FS_Type1PFM() = default;

// Fields are set as they are read, so a false return can leave the object partly filled. The
// header is read from where the stream stands, but the offsets in it count from the stream's
// start, so the stream has to be at its beginning.
bool FS_Type1PFM::readFont(QXError& error, std::istream* stream) {
  auto fail = [&](const char16_t* detail) {
    makeFontError(error, FS_ERR_FONT_READ, UnicodeString(detail));
    return false;
  };
  if (!stream || stream->peek() == EOF) return fail(u"");
  std::istream& in = *stream;
  unsigned char h[117];
  in.read(reinterpret_cast<char*>(h), sizeof h);
  if (in.gcount() != static_cast<std::streamsize>(sizeof h)) return fail(u"");

  ascent = u16(h + 74);
  internalLeading = u16(h + 76);
  italic = h[80] != 0;
  weight = u16(h + 83);
  charSet = h[85];
  pitchAndFamily = h[90];
  averageWidth = u16(h + 91);
  maxWidth = u16(h + 93);
  // The range as the file gives it is kept apart from the corrected one, because the width table
  // is laid out by it.
  const uint8_t fileFirst = h[95];
  const uint8_t fileLast = h[96];
  firstChar = fileFirst;
  lastChar = fileLast;
  // The usable range is made to start at the space, and an empty or reversed one to end at 255:
  // both 0 to 255 and 40 to 30 become 32 to 255. An error already present leaves the range as
  // read.
  if (error.getErrorCode() == 0 && (firstChar != 32 || lastChar <= 32)) {
    if (lastChar <= firstChar) lastChar = 255;
    if (firstChar != 32) firstChar = 32;
  }
  pixWidth = u16(h + 86);
  {
    size_t n = 0;
    while (n < 60 && h[6 + n] != 0) ++n;
    copyright = QXCStr::fromBytes(reinterpret_cast<const char*>(h + 6), n, kFileCodePage);
  }
  const uint32_t deviceOffset = u32(h + 101);

  unsigned char x[30];
  in.read(reinterpret_cast<char*>(x), sizeof x);
  if (in.gcount() != static_cast<std::streamsize>(sizeof x)) return fail(u"Extension read error");
  const uint32_t extMetricsOffset = u32(x + 2);
  const uint32_t extentTable = u32(x + 6);
  const uint32_t pairKernTable = u32(x + 14);

  int pairCount = 0;
  // An offset of zero means the block is absent. pairCount then stays 0, so the kerning table is
  // not read either.
  if (extMetricsOffset != 0) {
    unsigned char etm[52];
    if (!readAt(in, extMetricsOffset, etm, sizeof etm))
      return fail(u"Extension Text Metrics read error");
    pairCount = u16(etm + 48);
    const uint16_t masterHeight = u16(etm + 6);
    xHeight = masterHeight ? static_cast<float>(u16(etm + 16)) / masterHeight : 0.0f;
  }
  if (deviceOffset != 0) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(deviceOffset));
    std::string device, face, ps;
    if (!in || !readCString(in, device) || !readCString(in, face) || !readCString(in, ps))
      return fail(u"PostScript Information read error");
    faceName = QXCStr::fromBytes(face.data(), face.size(), kFileCodePage);
    postScriptName = QXCStr::fromBytes(ps.data(), ps.size(), kFileCodePage);
  }
  if (extentTable != 0) {
    // The table starts at the file's own first character; a range that ends
    // before it starts runs to the corrected last character.
    tableFirst = fileFirst;
    tableLast = fileLast >= fileFirst ? fileLast : lastChar;
    // The clamp matters when the range was left uncorrected, as lastChar can then lie before
    // tableFirst; it keeps n at 1 or more. For a file range of 32 to 10 the corrected end gives 32
    // to 255, so 224 widths in 448 bytes.
    if (tableLast < tableFirst) tableLast = tableFirst;
    const size_t n = static_cast<size_t>(tableLast - tableFirst + 1);
    std::vector<unsigned char> raw(n * 2);
    if (!readAt(in, extentTable, raw.data(), raw.size())) return fail(u"Extent Table read error");
    widths.resize(n);
    for (size_t i = 0; i < n; ++i) widths[i] = u16(&raw[2 * i]);
  }
  if (pairCount != 0) {
    // Two leading bytes are skipped, then each pair takes four: left code, right code and a signed
    // 16-bit amount. Three pairs need 14 bytes.
    std::vector<unsigned char> raw(static_cast<size_t>(pairCount) * 4 + 2);
    if (!readAt(in, pairKernTable, raw.data(), raw.size()))
      return fail(u"Pair Kerning Table read error");
    for (int i = 0; i < pairCount; ++i) {
      const unsigned char* r = &raw[2 + 4 * static_cast<size_t>(i)];
      // emplace keeps the first entry of a repeated pair. The cast restores the sign: 0xFFCE is
      // -50.
      kernPairs.emplace(std::make_pair(r[0], r[1]), static_cast<int16_t>(u16(r + 2)));
    }
  }
  standardFont = FS_FindStandardFont(FS_FontNameKey::fromFontName(postScriptName).getKey());
  // Without a companion the read still succeeds for a standard font, whose box and ascender then
  // serve getOutlineTextMetrics. dropCompanion comes first, since the other methods take a set
  // companion as a usable one.
  if (readCompanion(error)) return true;
  dropCompanion();
  return standardFont != nullptr;
}

bool FS_Type1PFM::loadFont(QXError& error, int face, std::istream* stream) {
  return loadOnce([&] {
    FS_InitGlyphLists();
    return loadStage(error, face, stream);
  });
}

void FS_Type1PFM::registerFontFile(FS_FontPool& pool, const QXUri& uri) {
  registerFileInPool(pool, uri);
}

void FS_Type1PFM::registerFontNames(FS_FontPool& pool) {
  const UnicodeString names[2] = {faceName, postScriptName};
  registerNamesInPool(pool, names, 2);
}

UnicodeString FS_Type1PFM::getFamilyName(LanguageID, int) { return faceName; }
UnicodeString FS_Type1PFM::getPostScriptName(LanguageID, int) { return postScriptName; }
int FS_Type1PFM::getWeight(int) { return weight; }
bool FS_Type1PFM::isItalic(int) { return italic; }
UnicodeString FS_Type1PFM::getCopyright(LanguageID, int) { return copyright; }
UnicodeString FS_Type1PFM::getWeightName() { return UnicodeString(); }
FS_CodePageRange FS_Type1PFM::getCodePageRangeBitFields(int) { return FS_CodePageRange(); }
float FS_Type1PFM::getXHeight(int) { return xHeight; }
// The Windows family sits in bits 4 to 6, so the pitch bits below are masked off: 0x12 gives 0x10,
// a serif face.
bool FS_Type1PFM::isSerifLikeFont(int) { return (pitchAndFamily & 0x70) == 0x10; }
bool FS_Type1PFM::isScriptLikeFont(int) { return (pitchAndFamily & 0x70) == 0x40; }
bool FS_Type1PFM::hasVerticalGlyph(int) { return postScriptName.startsWith(UnicodeString(u"@")); }
bool FS_Type1PFM::hasPairKerningInfo(bool, int) { return !kernPairs.empty(); }

FS_EncodingScheme FS_Type1PFM::getEncodingScheme(int) {
  if (companion) {
    std::string name;
    companion->encodingName.toUTF8String(name);
    return FS_EncodingSchemeFromName(name);
  }
  if (charSet == 0) return FS_ENC_WINANSI;
  if (charSet == 2) return FS_ENC_FONTSPECIFIC;
  return FS_ENC_STANDARD;
}

bool FS_Type1PFM::getNewTextMetricEx(FS_NewTextMetricEx& out, int face) {
  out.ascent = ascent;
  out.internalLeadingA = internalLeading / 2.0f;
  out.internalLeadingD = internalLeading / 2.0f;
  out.aveCharWidth = averageWidth;
  out.maxCharWidth = maxWidth;
  out.pitchAndFamily = static_cast<uint32_t>(pitchAndFamily);
  uint32_t pages = 1;
  switch (charSet) {
    case 2: pages = 0x80000000u; break;
    case 128: pages = 0x00020001u; break;
    case 129: pages = 0x00280001u; break;
    case 134: pages = 0x00040001u; break;
    case 136: pages = 0x00100001u; break;
    default: break;
  }
  out.codePageBits[0] = pages;
  out.symbolic = isSymbolicFont(face);
  if (!out.symbolic) out.unicodeSubsetBits[0] |= 0x3u;
  return true;
}

bool FS_Type1PFM::getOutlineTextMetrics(FS_NewTextMetricEx& out, int size, int face) {
  float box[4] = {0, 0, 0, 0};
  if (companion) {
    std::copy(companion->fontBBox, companion->fontBBox + 4, box);
  } else if (standardFont) {
    box[0] = standardFont->left;
    box[1] = standardFont->bottom;
    box[2] = standardFont->right;
    box[3] = standardFont->top;
  }
  // e is the number of font units in one unit of size. A box from -200 to 1000 at size 12 gives
  // 1200 / 12 = 100, so a companion's ascent comes out as 10 and its descent as 2. A negative size
  // leaves the internal leading out of the height.
  float h = box[3] - box[1];
  if (size < 0) h -= internalLeading;
  if (size == 0 || h == 0.0f) {
    h = 1.0f;
    size = 1;
  }
  const float e = h / static_cast<float>(std::abs(size));
  if (companion) {
    out.ascent = box[3] / e;
    out.descent = -box[1] / e;
    out.italicAngle = companion->italicAngle;
  } else if (standardFont) {
    out.ascent = standardFont->ascender / e;
    out.descent = standardFont->descender / e;
    out.italicAngle = standardFont->italicAngle;
  }
  out.aveCharWidth = averageWidth / e;
  out.maxCharWidth = maxWidth / e;
  out.internalLeadingA = internalLeading / e / 2.0f;
  std::copy(box, box + 4, out.bbox);
  out.symbolic = isSymbolicFont(face);
  if (!out.symbolic) out.unicodeSubsetBits[0] |= 0x3u;
  out.fontEntry = getFontEntry();
  return true;
}

float FS_Type1PFM::baseHeight() const {
  if (companion) return companion->fontBBox[3] - companion->fontBBox[1];
  return ascent;
}

int FS_Type1PFM::getCodeWidth(int code) const {
  if (widths.empty() || code < tableFirst || code > tableLast) return -1;
  return widths[static_cast<size_t>(code - tableFirst)];
}

float FS_Type1PFM::getTextWidth(const UnicodeString& str, int size, bool, int* firstMissing,
                                int face) {
  if (firstMissing) *firstMissing = -1;
  auto missing = [&](int32_t i) {
    if (firstMissing && *firstMissing < 0) *firstMissing = i;
  };
  float divisor = baseHeight();
  float scale = static_cast<float>(size);
  if (size < 0) {
    divisor = 1000.0f;
    scale = static_cast<float>(-size);
  }
  float sum = 0.0f;
  // Without a companion, or for a standard font in an encoding other than the standard one, text
  // is measured by character code in the font's code page; otherwise by the companion's glyph
  // records.
  const bool codePageWay =
      !companion || (standardFont && getEncodingScheme(face) != FS_ENC_STANDARD);
  if (codePageWay) {
    const char* page = codePageOf(charSet);
    const std::string bytes = QXCStr::toBytes(str, page);
    // A character the page cannot hold comes back changed from the round trip, which marks it as
    // missing. Comparing by index works because each page of codePageOf gives one byte per
    // character.
    const UnicodeString back = QXCStr::fromBytes(bytes.data(), bytes.size(), page);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const int32_t at = static_cast<int32_t>(i);
      int b = static_cast<unsigned char>(bytes[i]);
      if (at >= str.length() || at >= back.length() || str.charAt(at) != back.charAt(at)) {
        missing(at);
        b = 32;
      }
      if (b < firstChar || b > lastChar) {
        missing(at);
        b = 32;
      }
      if (widths.empty()) {
        sum += static_cast<float>(pixWidth);
      } else {
        int w = getCodeWidth(b);
        if (w < 0) {
          missing(at);
          // The space may lie outside the table as well, and its -1 must not shorten the line.
          w = std::max(0, getCodeWidth(32));
        }
        sum += static_cast<float>(w);
      }
    }
  } else {
    const FS_Type1CharMetric* spaceRecord = nullptr;
    auto sp = glyphListNames.find(32);
    if (sp != glyphListNames.end()) spaceRecord = companion->findRecordByName(sp->second);
    for (int32_t i = 0; i < str.length(); i = str.moveIndex32(i, 1)) {
      const UChar32 c = str.char32At(i);
      const FS_Type1CharMetric* r = nullptr;
      auto gl = glyphListNames.find(c);
      // A character in glyphListNames is looked up by that name alone; the others try glyphNameOf
      // and then the code itself.
      if (gl != glyphListNames.end()) {
        r = companion->findRecordByName(gl->second);
      } else {
        std::string name = glyphNameOf(c);
        if (!name.empty()) r = companion->findRecordByName(name);
        if (!r) r = companion->findRecordByCode(c);
      }
      if (!r) {
        missing(i);
        r = spaceRecord;
      }
      if (r) sum += static_cast<float>(r->WX);
    }
  }
  if (divisor == 0.0f) return 0.0f;
  // A sum of 6000 at size 12 gives 60 over a base height of 1200, and 72 at size -12, where the
  // divisor is 1000.
  return sum / divisor * scale;
}

float FS_Type1PFM::getPairKerningValue(uint16_t left, uint16_t right, int size, bool, int) {
  // The pairs are keyed by bytes; without this test the casts below would turn 0x141 into 0x41 and
  // find another character's pair.
  if (left >= 256 || right >= 256) return 0.0f;
  auto it = kernPairs.find(std::make_pair(static_cast<uint8_t>(left), static_cast<uint8_t>(right)));
  if (it == kernPairs.end()) return 0.0f;
  float divisor = baseHeight();
  float scale = static_cast<float>(size);
  if (size < 0) {
    divisor = 1000.0f;
    scale = static_cast<float>(-size);
  }
  if (divisor == 0.0f) return 0.0f;
  return static_cast<float>(it->second) / divisor * scale;
}

uint16_t FS_Type1PFM::getType1CharCode(int code, int) {
  return assignType1Code(
      code,
      [this](const std::string& name) -> const FS_Type1CharMetric* {
        return companion ? companion->findRecordByName(name) : nullptr;
      },
      [](int c) { return c < 256 && FS_StandardEncodingUses(c); }, true);
}

}  // namespace QXFontService_NS
