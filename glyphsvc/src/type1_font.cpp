#include "type1_font.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <sstream>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "font_pool.h"
#include "glyph_outline.h"
#include "metric_font.h"
#include "t1_charstring.h"

namespace QXFontService_NS {

using QXCommonNS::QXMutex;

namespace {

// Largest charstring accepted; real ones are a few hundred bytes.
constexpr long kMaxCharStringLength = 65535;

bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isLineEnd(int c) { return c == '\r' || c == '\n'; }

// Passes over the rest of the line and the line ends after it.
void skipToNextLine(std::istream& in) {
  int c;
  while ((c = in.peek()) != EOF && !isLineEnd(c)) in.get();
  while ((c = in.peek()) != EOF && isLineEnd(c)) in.get();
}

void skipSpaces(std::istream& in) {
  while (in.peek() == ' ') in.get();
}

// Characters up to the next space (consumed) or the end.
std::string readWord(std::istream& in) {
  std::string w;
  int c;
  while ((c = in.get()) != EOF && c != ' ') w.push_back(static_cast<char>(c));
  return w;
}

UnicodeString latin1(const std::string& s) {
  return UnicodeString(s.data(), static_cast<int32_t>(s.size()), "ISO-8859-1");
}

// The value token of the rest of a clear-text line; rest is moved past it.
std::string valueToken(std::string& rest) {
  size_t i = 0;
  while (i < rest.size() && rest[i] == ' ') ++i;
  if (i == rest.size()) {
    rest.clear();
    return std::string();
  }
  char open = rest[i];
  if (open == '(' || open == '[' || open == '{') {
    char close = open == '(' ? ')' : open == '[' ? ']' : '}';
    size_t end = rest.rfind(close);
    std::string token;
    if (end == std::string::npos || end <= i) {
      token = rest.substr(i + 1);
      rest.clear();
    } else {
      token = rest.substr(i + 1, end - i - 1);
      rest = rest.substr(end + 1);
    }
    return token;
  }
  size_t end = rest.find(' ', i);
  std::string token = rest.substr(i, end == std::string::npos ? std::string::npos : end - i);
  rest = end == std::string::npos ? std::string() : rest.substr(end);
  return token;
}

}  // namespace

void FS_WritePFBSegmentHeader(std::ostream& out, int type, uint32_t length) {
  char h[6] = {static_cast<char>(0x80), static_cast<char>(type), static_cast<char>(length & 0xFF),
               static_cast<char>((length >> 8) & 0xFF), static_cast<char>((length >> 16) & 0xFF),
               static_cast<char>((length >> 24) & 0xFF)};
  out.write(h, 6);
}

int FS_FindType1LenIV(const std::string& privatePart) {
  size_t end = privatePart.find("/CharStrings");
  size_t at = privatePart.find("/lenIV");
  if (at == std::string::npos || (end != std::string::npos && at > end)) return 4;
  const char* p = privatePart.c_str() + at + 6;
  char* stop = nullptr;
  long v = std::strtol(p, &stop, 10);
  if (stop == p || v < -1 || v > 64) return 4;
  return static_cast<int>(v);
}

void FS_ReadType1CharStrings(std::istream& in, int count, FS_Type1CharStringEntries& out,
                             FS_Type1CharStringNames& names, int lenIV) {
  QXMemStream scratch;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    FS_Type1CharStringEntry entry;
    entry.position = in.tellg();
    if (entry.position < 0 || in.peek() != '/') break;
    in.get();
    entry.name = readWord(in);
    if (entry.name == ".notdef") entry.keep = true;
    skipSpaces(in);
    std::string lengthText = readWord(in);
    char* stop = nullptr;
    long n = std::strtol(lengthText.c_str(), &stop, 10);
    if (lengthText.empty() || *stop != '\0' || n < 0 || n > kMaxCharStringLength) break;
    skipSpaces(in);
    readWord(in);  // RD, -| or whatever the font calls it
    bytes.resize(static_cast<size_t>(n));
    in.read(bytes.data(), n);
    if (in.gcount() != n) break;
    skipToNextLine(in);
    in.clear();
    std::streamoff now = in.tellg();
    if (now < 0) {
      in.clear();
      in.seekg(0, std::ios::end);
      now = in.tellg();
    }
    entry.length = static_cast<int>(now - entry.position);

    scratch.remove();
    scratch.write(bytes.data(), n);
    FS_TokenList tokens;
    int p = FS_DecodeType1CharString(scratch, tokens, lenIV);
    if (p > 1) {
      entry.base = tokens[p - 2].getIntegerValue();
      entry.accent = tokens[p - 1].getIntegerValue();
    }
    names.emplace(entry.name, static_cast<int>(out.size()));
    out.push_back(std::move(entry));
  }
  for (FS_Type1CharStringEntry& e : out) {
    if (e.base == 0) continue;
    auto b = names.find(FS_StandardEncodingName(e.base));
    auto a = names.find(FS_StandardEncodingName(e.accent));
    if (e.base > 0 && e.base < 256 && e.accent > 0 && e.accent < 256 && b != names.end() &&
        a != names.end()) {
      e.base = b->second;
      e.accent = a->second;
    } else {
      e.base = e.accent = 0;
    }
  }
}

FS_Type1Printer::FS_Type1Printer(FS_Type1* metricFont, const QXUri& uri, FS_FontFolder* folder)
    : FS_BaseFont(uri, folder), metricFont(metricFont) {}

FS_Type1Printer::~FS_Type1Printer() = default;

QXCommonNS::QXLock& FS_Type1Printer::getFaceLock() { return FS_GlyphOutlineLock(); }

UnicodeString FS_Type1Printer::getFamilyName(LanguageID, int) { return familyName; }
UnicodeString FS_Type1Printer::getFullFontName(LanguageID, int) { return fullName; }
int FS_Type1Printer::getWeight(int) { return weightClass; }
bool FS_Type1Printer::isItalic(int) { return italicAngle != 0.0f; }
bool FS_Type1Printer::isSymbolicFont(int) { return isCustomEncoding; }
bool FS_Type1Printer::isFixedWidthFont(int) { return isFixedPitch; }
uint32_t FS_Type1Printer::getEmbedableCharCount(int) {
  return static_cast<uint32_t>(mappedGlyphCount);
}

UnicodeString FS_Type1Printer::getSubFamilyName(LanguageID, int) {
  if (fullName == familyName) return weightName;
  if (fullName.startsWith(familyName)) {
    UnicodeString rest(fullName, familyName.length());
    return rest.trim();
  }
  return UnicodeString();
}

UnicodeString FS_Type1Printer::getPostScriptName(LanguageID, int) {
  FT_Face face = getFreeTypeFace(0);
  if (!face) return UnicodeString();
  QXMutex guard(getFaceLock());
  const char* name = FT_Get_Postscript_Name(face);
  return name ? UnicodeString(name, "ISO-8859-1") : UnicodeString();
}

int FS_Type1Printer::getUnitsPerEm(int) {
  FT_Face face = getFreeTypeFace(0);
  if (!face) return 1000;
  QXMutex guard(getFaceLock());
  return face->units_per_EM ? face->units_per_EM : 1000;
}

bool FS_Type1Printer::hasPairKerningInfo(bool, int) {
  FT_Face face = getFreeTypeFace(0);
  if (!face) return false;
  QXMutex guard(getFaceLock());
  return FT_HAS_KERNING(face);
}

float FS_Type1Printer::getPairKerningValue(uint16_t left, uint16_t right, int size, bool vertical,
                                           int face) {
  if (!hasPairKerningInfo(vertical, face)) return 0.0f;
  FT_Face ft = getFreeTypeFace(0);
  QXMutex guard(getFaceLock());
  FT_Vector k;
  if (FT_Get_Kerning(ft, left, right, FT_KERNING_UNSCALED, &k) != 0) return 0.0f;
  int upem = ft->units_per_EM ? ft->units_per_EM : 1000;
  return std::abs(size) * static_cast<float>(k.x) / static_cast<float>(upem);
}

uint16_t FS_Type1Printer::getGlyphID(int code, bool vertical, int) {
  FT_Face face = getFreeTypeFace(0);
  if (vertical && (!face || !FT_HAS_VERTICAL(face))) return GLYPH_ID_NONE;
  if (!face) return GLYPH_ID_NONE;
  QXMutex guard(getFaceLock());
  FT_UInt g = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
  if (g != 0) return static_cast<uint16_t>(g);
  auto it = encodingNames.find(static_cast<uint16_t>(code));
  if (it == encodingNames.end()) return GLYPH_ID_NONE;
  g = FT_Get_Name_Index(face, it->second.c_str());
  return g == 0 ? GLYPH_ID_NONE : static_cast<uint16_t>(g);
}

bool FS_Type1Printer::loadGlyph(unsigned glyph, bool vertical) {
  FT_Face face = getFreeTypeFace(0);
  if (!face) return false;
  QXMutex guard(getFaceLock());
  if (vertical) return FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_VERTICAL_LAYOUT) == 0;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0) return true;
  return FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH) == 0;
}

const FS_Type1CharMetric* FS_Type1Printer::findRecordByName(const std::string& name) const {
  auto it = recordsByName.find(name);
  return it == recordsByName.end() ? nullptr : it->second;
}

const FS_Type1CharMetric* FS_Type1Printer::findRecordByCode(int code) const {
  auto it = recordsByCode.find(code);
  return it == recordsByCode.end() ? nullptr : it->second;
}

bool FS_Type1Printer::writeType1Font(const char*, int, QXMemStream&, int&, int&, int&,
                                     const NameMap*) {
  return false;
}

// -- clear text ------------------------------------------------------------

bool FS_Type1Printer::readClearText(const std::string& text, std::string& failedKey,
                                     bool lenient) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && !isLineEnd(static_cast<unsigned char>(text[end]))) ++end;
    std::string line = text.substr(pos, end - pos);
    pos = end;
    while (pos < text.size() && isLineEnd(static_cast<unsigned char>(text[pos]))) ++pos;

    size_t lead = 0;
    while (lead < line.size() && isBlank(static_cast<unsigned char>(line[lead]))) ++lead;
    if (line.compare(lead, 3, "dup") == 0) {
      isCustomEncoding = true;
      continue;
    }
    if (lead >= line.size() || line[lead] != '/') continue;
    size_t k = lead + 1;
    while (k < line.size() && std::isalpha(static_cast<unsigned char>(line[k]))) ++k;
    std::string key = line.substr(lead + 1, k - lead - 1);
    std::string rest = line.substr(k);
    bool ok = true;
    if (key == "FontName") {
      std::string v = valueToken(rest);
      if (!v.empty() && v[0] == '/') v.erase(0, 1);
      fontName = latin1(v);
    } else if (key == "FullName") {
      fullName = latin1(valueToken(rest));
    } else if (key == "FamilyName") {
      familyName = latin1(valueToken(rest));
    } else if (key == "Weight") {
      weightName = latin1(valueToken(rest));
      weightClass = FS_GetWeightFromName(weightName);
    } else if (key == "ItalicAngle") {
      italicAngle = static_cast<float>(std::atof(valueToken(rest).c_str()));
    } else if (key == "isFixedPitch") {
      isFixedPitch = valueToken(rest) == "true";
    } else if (key == "UnderlinePosition") {
      underlinePosition = static_cast<float>(std::atof(valueToken(rest).c_str()));
    } else if (key == "UnderlineThickness") {
      underlineThickness = static_cast<float>(std::atof(valueToken(rest).c_str()));
    } else if (key == "Encoding") {
      std::string v = valueToken(rest);
      encodingName = latin1(v);
      if (valueToken(rest) != "def") encodingName = UnicodeString(u"FontSpecific");
    } else if (key == "FontBBox") {
      std::string v = valueToken(rest);
      if (!v.empty() && v[0] == '{') continue;
      std::istringstream nums(v);
      float box[4];
      int n = 0;
      for (std::string w; n < 4 && nums >> w; ++n) box[n] = static_cast<float>(std::atof(w.c_str()));
      if (n < 4) {
        ok = false;
      } else {
        for (int j = 0; j < 4; ++j) fontBBox[j] = box[j];
      }
    }
    if (!ok && !lenient) {
      failedKey = key;
      return false;
    }
  }
  isStandardEncoding = encodingName.isEmpty() || encodingName == UnicodeString(u"StandardEncoding");
  return true;
}

// -- glyph tables ----------------------------------------------------------

bool FS_Type1Printer::loadGlyphTables(QXError& error) {
  FT_Face face = getFreeTypeFace(0);
  if (!face) {
    makeFontError(error, FS_ERR_FONT_INFO, UnicodeString());
    return false;
  }
  QXMutex guard(getFaceLock());
  if (face->num_glyphs <= 0) {
    makeFontError(error, FS_ERR_FONT_FILE, UnicodeString(u"No glyphs"));
    return true;
  }
  glyphCount = static_cast<int>(face->num_glyphs);
  glyphRecords.assign(static_cast<size_t>(glyphCount), FS_Type1CharMetric());

  auto fill = [&](FT_ULong code, FT_UInt g, bool enterName) {
    if (g >= static_cast<FT_UInt>(glyphCount) || !loadGlyph(g, false)) return;
    FS_Type1CharMetric& r = glyphRecords[g];
    if (!r.name) {
      r.code = static_cast<int>(code);
      r.WX = static_cast<int>(face->glyph->metrics.horiAdvance);
      r.WY = static_cast<int>(face->glyph->metrics.vertAdvance);
      char name[64] = {0};
      if (FT_HAS_GLYPH_NAMES(face) && FT_Get_Glyph_Name(face, g, name, sizeof name) == 0 &&
          name[0]) {
        r.setName(name);
        if (enterName) recordsByName.emplace(name, &r);
      }
    }
    recordsByCode.emplace(static_cast<int>(code), &r);
    ++mappedGlyphCount;
  };

  FT_UInt g = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &g); g != 0; c = FT_Get_Next_Char(face, c, &g))
    fill(c, g, true);

  if (FT_Select_Charmap(face, FT_ENCODING_ADOBE_CUSTOM) != 0) return true;
  for (FT_ULong c = FT_Get_First_Char(face, &g); g != 0; c = FT_Get_Next_Char(face, c, &g)) {
    char name[64] = {0};
    if (!FT_HAS_GLYPH_NAMES(face) || FT_Get_Glyph_Name(face, g, name, sizeof name) != 0 || !name[0])
      continue;
    encodingNames.emplace(static_cast<uint16_t>(c), name);
    if (g < static_cast<FT_UInt>(glyphCount) && !glyphRecords[g].name) fill(c, g, true);
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  return true;
}

// -- subsets ---------------------------------------------------------------

int FS_Type1Printer::markSubsetGlyphs(FS_Type1CharStringEntries& entries,
                                      const FS_Type1CharStringNames& names, const char* codes,
                                      int count, const NameMap* selectorNames) {
  const bool isSelector0 = metricFont && selectorNames == metricFont->getNameMap(0);
  const bool byRecord =
      isSelector0 && (metricFont->getHasGlyphList() || metricFont->getSkipGlyphNameMapping());
  for (int i = 0; codes && i < count; ++i) {
    const uint8_t c = static_cast<uint8_t>(codes[i]);
    std::string name;
    if (byRecord) {
      const FS_Type1CharMetric* r = findRecordByCode(c);
      if (r && r->name) name = r->name;
    }
    if (name.empty() && selectorNames) {
      auto it = selectorNames->find(c);
      if (it != selectorNames->end()) name = it->second;
    }
    if (name.empty()) {
      auto it = encodingNames.find(c);
      if (it != encodingNames.end()) name = it->second;
    }
    if (name.empty() && isSelector0 && FS_StandardEncodingUses(c)) name = FS_StandardEncodingName(c);
    if (name.empty()) continue;
    auto e = names.find(name);
    if (e == names.end() || entries[e->second].keep) continue;
    FS_Type1CharStringEntry& entry = entries[e->second];
    entry.keep = true;
    if (entry.base) entries[entry.base].keep = true;
    if (entry.accent) entries[entry.accent].keep = true;
  }
  int kept = 0;
  for (const FS_Type1CharStringEntry& e : entries) kept += e.keep ? 1 : 0;
  return kept;
}

bool FS_Type1Printer::writeSubsetProgram(QXMemStream& privatePart, QXMemStream& out,
                                         const char* codes, int count,
                                         const NameMap* selectorNames) {
  std::string text;
  privatePart.appendToString(text);
  size_t at = text.find("/CharStrings");
  if (at == std::string::npos) return false;
  size_t p = at + 12;
  while (p < text.size() && text[p] == ' ') ++p;
  const size_t P = p;
  long declared = 0;
  while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
    declared = declared * 10 + (text[p] - '0');
    if (declared > std::numeric_limits<int>::max() / 10) return false;
    ++p;
  }
  if (declared == 0 || p >= text.size() || text[p] != ' ') return false;
  while (p < text.size() && text[p] == ' ') ++p;
  if (text.compare(p, 14, "dict dup begin") != 0) return false;
  p += 14;
  while (p < text.size() && (text[p] == ' ' || isLineEnd(static_cast<unsigned char>(text[p])))) ++p;

  QXCommonNS::QXStrStream in(text, false);
  in.seekg(static_cast<std::streamoff>(p));
  FS_Type1CharStringEntries entries;
  FS_Type1CharStringNames names;
  FS_ReadType1CharStrings(in, static_cast<int>(declared), entries, names, FS_FindType1LenIV(text));
  in.clear();
  std::streamoff E = in.tellg();
  if (E < 0) E = static_cast<std::streamoff>(text.size());
  if (!entries.empty()) {
    const FS_Type1CharStringEntry& last = entries.back();
    E = last.position + last.length;
  } else {
    E = static_cast<std::streamoff>(p);
  }

  const int kept = codes ? markSubsetGlyphs(entries, names, codes, count, selectorNames)
                         : static_cast<int>(entries.size());
  out.write(text.data(), static_cast<std::streamsize>(P));
  std::string head = std::to_string(kept) + " dict dup begin\n";
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  for (const FS_Type1CharStringEntry& e : entries) {
    if (codes && !e.keep) continue;
    out.write(text.data() + e.position, e.length);
  }
  out.write(text.data() + E, static_cast<std::streamsize>(text.size() - static_cast<size_t>(E)));
  return true;
}

// -- font programs ---------------------------------------------------------

namespace {

bool readLength(std::istream& in, uint32_t& length) {
  unsigned char b[4];
  in.read(reinterpret_cast<char*>(b), 4);
  if (in.gcount() != 4) return false;
  length = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  return true;
}

// Bytes left in a seekable stream from its read position.
std::streamoff remaining(std::istream& in) {
  std::streamoff here = in.tellg();
  if (here < 0) return 0;
  in.seekg(0, std::ios::end);
  std::streamoff end = in.tellg();
  in.seekg(here);
  return end < here ? 0 : end - here;
}

// Reads exactly length bytes, never more than the stream holds.
bool readExactly(std::istream& in, uint32_t length, std::string& out) {
  if (static_cast<std::streamoff>(length) > remaining(in) ||
      length > static_cast<uint32_t>(std::numeric_limits<int>::max()))
    return false;
  out.resize(length);
  in.read(out.data(), static_cast<std::streamsize>(length));
  return static_cast<uint32_t>(in.gcount()) == length;
}

// Decrypts, cuts and re-encrypts the eexec part.
bool subsetEexec(FS_Type1Printer& font, const std::string& encrypted, const char* codes, int count,
                 const Type1CMap::NameMap* names, std::string& result) {
  QXMemStream priv;
  priv.write(encrypted.data(), static_cast<std::streamsize>(encrypted.size()));
  FS_DecryptEexec(priv);
  QXMemStream cut;
  if (!font.writeSubsetProgram(priv, cut, codes, count, names)) return false;
  FS_EncryptEexec(cut);
  result.clear();
  cut.appendToString(result);
  return true;
}

}  // namespace

bool FS_Type1Printer::writeFromPFB(std::istream& in, const char* codes, int count,
                                   QXMemStream& out, int& length1, int& length2, int& length3,
                                   const NameMap* selectorNames) {
  char h[2];
  uint32_t len = 0;
  std::string clear, encrypted, trailer;
  // ASCII segment.
  in.read(h, 2);
  if (in.gcount() != 2 || !readLength(in, len) || !readExactly(in, len, clear)) return false;
  // Encrypted segment.
  char h2[2];
  in.read(h2, 2);
  uint32_t len2 = 0;
  if (in.gcount() != 2 || !readLength(in, len2) || !readExactly(in, len2, encrypted)) return false;
  // Trailer segment.
  char h3[2];
  in.read(h3, 2);
  uint32_t len3 = 0;
  if (in.gcount() != 2 || !readLength(in, len3) || !readExactly(in, len3, trailer)) return false;
  char h4[2];
  in.read(h4, 2);
  if (in.gcount() != 2) return false;

  std::string cut;
  if (!subsetEexec(*this, encrypted, codes, count, selectorNames, cut)) return false;
  if (cut.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  // The header bytes are copied as they stand; only the lengths are written anew.
  auto segment = [&out](const char* head, uint32_t length, const std::string& data) {
    char h[6];
    h[0] = head[0];
    h[1] = head[1];
    for (int i = 0; i < 4; ++i) h[2 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    out.write(h, 6);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  };
  segment(h, len, clear);
  segment(h2, static_cast<uint32_t>(cut.size()), cut);
  segment(h3, len3, trailer);
  out.write(h4, 2);
  length1 = static_cast<int>(len);
  length2 = static_cast<int>(cut.size());
  length3 = static_cast<int>(len3);
  return true;
}

bool FS_Type1Printer::writeFromPFA(std::istream& in, const char* codes, int count,
                                   QXMemStream& out, int& length1, int& length2, int& length3,
                                   const NameMap* selectorNames) {
  // Clear text up to the eexec line, every line ended by one carriage return.
  std::string clear;
  bool sawEexec = false;
  while (!sawEexec && in.peek() != EOF) {
    std::string line;
    int c;
    while ((c = in.get()) != EOF && !isLineEnd(c)) line.push_back(static_cast<char>(c));
    if (c == '\r' && in.peek() == '\n') in.get();
    clear += line;
    clear += '\r';
    sawEexec = line == "currentfile eexec";
  }
  if (!sawEexec) return false;

  // Hexadecimal lines up to the first line of zeros.
  std::string encrypted;
  std::streamoff trailerAt = -1;
  auto hexValue = [](int c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                          : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  while (in.peek() != EOF) {
    in.clear();
    std::streamoff lineStart = in.tellg();
    std::string bytes;
    int hi = -1;
    int c;
    while ((c = in.get()) != EOF && !isLineEnd(c)) {
      if (isBlank(c)) continue;
      int v = hexValue(c);
      if (v < 0) {
        // Not hexadecimal: the rest of the line is passed over.
        while ((c = in.peek()) != EOF && !isLineEnd(c)) in.get();
        break;
      }
      if (hi < 0) {
        hi = v;
      } else {
        bytes.push_back(static_cast<char>(hi * 16 + v));
        hi = -1;
      }
    }
    if (c == '\r' && in.peek() == '\n') in.get();
    if (bytes.size() >= 5 && bytes.compare(0, 5, std::string(5, '\0')) == 0) {
      trailerAt = lineStart;
      break;
    }
    encrypted += bytes;
  }
  if (trailerAt < 0) return false;
  in.clear();
  in.seekg(0, std::ios::end);
  std::streamoff end = in.tellg();
  in.seekg(trailerAt);
  std::string trailer;
  if (end < trailerAt || !readExactly(in, static_cast<uint32_t>(end - trailerAt), trailer))
    return false;

  std::string cut;
  if (!subsetEexec(*this, encrypted, codes, count, selectorNames, cut)) return false;
  if (clear.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
      cut.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return false;
  FS_WritePFBSegmentHeader(out, 1, static_cast<uint32_t>(clear.size()));
  out.write(clear.data(), static_cast<std::streamsize>(clear.size()));
  FS_WritePFBSegmentHeader(out, 2, static_cast<uint32_t>(cut.size()));
  out.write(cut.data(), static_cast<std::streamsize>(cut.size()));
  FS_WritePFBSegmentHeader(out, 1, static_cast<uint32_t>(trailer.size()));
  out.write(trailer.data(), static_cast<std::streamsize>(trailer.size()));
  const char endMark[2] = {static_cast<char>(0x80), 3};
  out.write(endMark, 2);
  length1 = static_cast<int>(clear.size());
  length2 = static_cast<int>(cut.size());
  length3 = static_cast<int>(trailer.size());
  return true;
}

}  // namespace QXFontService_NS
