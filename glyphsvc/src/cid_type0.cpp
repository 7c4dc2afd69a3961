/*
 * Turns chosen glyphs of a CFF font into the text of a PostScript CIDFont. The method at the end
 * checks embedding rights, opens the font and finds its table; the writer above it does the rest.
 * That writer reads the DICTs and subroutines, converts the glyphs one by one to Type 1 against a
 * single shared subroutine list, and packs map, charstrings and subroutines into one binary
 * string. The byte widths of the offsets depend on the block sizes, so the blocks are finished
 * before an offset is written. The dictionaries repeat those widths and positions and must agree
 * with the binary.
 */
#include "cid_type0.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "opentype_font.h"
#include "t1_charstring.h"
#include "type2_charstring.h"
#include "type2_to_type1.h"

namespace QXFontService_NS {

namespace {

// Flex and hint replacement for interpreters that run the font's own
// procedures: 0 leaves the flex end point for the two pops, 1 and 2 take
// nothing, 3 hands its subroutine number back so that the hints change.
const char kOtherSubrs[] =
    "/OtherSubrs\n"
    "[ {exch 3 -1 roll pop} executeonly\n"
    "{} executeonly\n"
    "{} executeonly\n"
    "{} executeonly\n"
    "] noaccess def";

// One converted glyph; its place in the collected list is its CID. fd stays 0 for a font that is
// not CID-keyed, which matches the single entry made in fds.
struct CollectedGlyph {
  uint8_t fd = 0;
  std::string charstring;  // encoded and encrypted Type 1
};

QXValue kwToken(FS_Type1Keyword k) { return FS_KeywordToken(k); }

std::string text(const QXValue& v) {
  std::string s;
  v.toString().toUTF8String(s);
  return s;
}

std::string number(int64_t v) { return std::to_string(v); }

// The numbered items 1, 2, ... of a list value.
std::vector<QXValue> items(const QXValue& list) {
  // The first missing number ends the list, so items after a gap are not seen. A value that is not
  // compound gives an empty list.
  std::vector<QXValue> out;
  if (!list.isCompound()) return out;
  for (int i = 1;; ++i) {
    QXValue v = list.getNamedItem(QXCommonNS::QXName(static_cast<QXCommonNS::QXNameEnum>(i)));
    if (v.isNull()) break;
    out.push_back(v);
  }
  return out;
}

// Writes the low bytes of v, high byte first: 0x1234 in 3 bytes becomes 00 12 34. Higher bits are
// dropped without an error, so the caller must have chosen a width that holds the value.
void putBytesBE(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Copies only the entries the Private DICT has; one that is not compound adds nothing, and the
// interpreter's defaults then apply.
void writePrivate(std::string& s, const QXValue& p) {
  auto has = [&](FS_Type1Keyword k) { return p.isCompound() && FS_HasKeywordItem(p, k); };
  auto get = [&](FS_Type1Keyword k) { return FS_GetKeywordItem(p, k); };
  for (auto [k, name] : {std::pair{FS_T1K_BlueFuzz, "BlueFuzz"}, {FS_T1K_BlueScale, "BlueScale"},
                         {FS_T1K_BlueShift, "BlueShift"}}) {
    if (has(k)) s += std::string("/") + name + " " + text(get(k)) + " def\n";
  }
  for (auto [k, name] : {std::pair{FS_T1K_BlueValues, "BlueValues"}, {FS_T1K_OtherBlues, "OtherBlues"}}) {
    if (!has(k)) continue;
    s += std::string("/") + name + " [";
    for (const QXValue& v : items(get(k))) s += " " + text(v);
    s += " ] def\n";
  }
  for (auto [k, name] :
       {std::pair{FS_T1K_FamilyBlues, "FamilyBlues"}, {FS_T1K_FamilyOtherBlues, "FamilyOtherBlues"}}) {
    if (!has(k)) continue;
    s += std::string("/") + name + " [";
    for (const QXValue& v : items(get(k))) s += " " + text(v);
    s += "] def\n";
  }
  // The DICT keeps a single number here, while Type 1 wants a one-element array, hence the
  // brackets around a plain value.
  for (auto [k, name] : {std::pair{FS_T1K_StdHW, "StdHW"}, {FS_T1K_StdVW, "StdVW"}}) {
    if (has(k)) s += std::string("/") + name + " [ " + text(get(k)) + " ] def\n";
  }
  for (auto [k, name] : {std::pair{FS_T1K_StemSnapH, "StemSnapH"}, {FS_T1K_StemSnapV, "StemSnapV"}}) {
    if (!has(k)) continue;
    s += std::string("/") + name + " [ ";
    const std::vector<QXValue> list = items(get(k));
    for (size_t i = 0; i < list.size(); ++i) s += (i ? " " : "") + text(list[i]);
    s += " ] def\n";
  }
  if (has(FS_T1K_ForceBold)) s += "/ForceBold " + text(get(FS_T1K_ForceBold)) + " def\n";
  if (has(FS_T1K_LanguageGroup)) {
    s += "/LanguageGroup " + text(get(FS_T1K_LanguageGroup)) + " def\n";
    if (get(FS_T1K_LanguageGroup).getIntegerValue() == 1) s += "/RndStemUp false def\n";
  }
  if (has(FS_T1K_ExpansionFactor)) s += "/ExpansionFactor " + text(get(FS_T1K_ExpansionFactor)) + " def\n";
}

// Gives exactly want numbers: a shorter list is replaced as a whole by fallback, and items beyond
// want are ignored.
std::string arrayText(const QXValue& list, size_t want, const char* fallback) {
  const std::vector<QXValue> v = items(list);
  if (v.size() < want) return fallback;
  std::string s;
  for (size_t i = 0; i < want; ++i) {
    if (i) s += ' ';
    s += text(v[i]);
  }
  return s;
}

}  // namespace

bool FS_WriteCIDFontType0(const FS_CFFTable& table, const FS_CFFData& data, const std::vector<uint16_t>& glyphs,
                          const std::string& psName, QXMemStream& out, std::string& fontName,
                          FS_CIDSystemInfo& info) {
  // Collecting: Private DICTs with their subroutines, FDSelect, Global Subrs.
  std::vector<FS_CFFFontDict> fds;
  FS_CFFFDSelect select;
  if (data.isCIDKeyed) {
    if (!FS_ReadCFFFDSelect(table, data, select)) return false;
    if (!FS_ReadCFFFDArray(table, data, fds)) return false;
  } else {
    // The Top DICT's own Private DICT stands in as Font DICT 0, so the glyph loop can index fds
    // the same way for both kinds of font.
    fds.emplace_back();
    if (!FS_ReadCFFTopPrivate(table, data, fds.back())) return false;
  }
  // One font DICT index byte per CID is all that is written below.
  if (fds.empty() || fds.size() > 256) return false;
  std::vector<std::string> globalSubrs;
  if (!FS_ReadCFFGlobalSubrs(table, globalSubrs)) return false;
  // topInt gives 0 for an absent entry, so the test below rejects a missing offset as well as a
  // negative one, which the cast to unsigned would turn into a huge position.
  const int32_t charStrings = data.topInt(FS_T1K_CharStrings);
  FS_CFFIndexInfo index;
  if (charStrings <= 0 || !FS_ReadCFFIndex(table, static_cast<uint64_t>(charStrings), index)) return false;

  // The position in this list is the CID and the value is the glyph. Glyphs {5, 0, 5, 9} give {0,
  // 5, 5, 9}: CIDs 1 and 2 both draw glyph 5, and CID 3 draws glyph 9, because the skipped 0 takes
  // no CID.
  std::vector<uint16_t> cids{0};
  for (uint16_t g : glyphs) {
    if (g != 0 && g != 0xFFFF) cids.push_back(g);
  }

  // The fixed subroutines: Flex end, Flex start, Flex point, hint replacement's return.
  std::vector<FS_TokenList> subrs(4);
  // OtherSubr 0 takes three arguments, and the two pops fetch the end point it leaves for
  // setcurrentpoint. Converted charstrings call these four by number, so their positions must not
  // change.
  subrs[0] = {QXValue(3), QXValue(0), kwToken(FS_T1K_callothersubr), kwToken(FS_T1K_pop), kwToken(FS_T1K_pop),
              kwToken(FS_T1K_setcurrentpoint), kwToken(FS_T1K_return)};
  subrs[1] = {QXValue(0), QXValue(1), kwToken(FS_T1K_callothersubr), kwToken(FS_T1K_return)};
  subrs[2] = {QXValue(0), QXValue(2), kwToken(FS_T1K_callothersubr), kwToken(FS_T1K_return)};
  subrs[3] = {kwToken(FS_T1K_return)};

  std::vector<CollectedGlyph> collected;
  collected.reserve(cids.size());
  for (uint16_t g : cids) {
    // One bad glyph fails the whole font; leaving it out would shift the CIDs of the glyphs after
    // it.
    if (g >= index.count()) return false;
    CollectedGlyph c;
    if (data.isCIDKeyed) {
      c.fd = select.lookup(g, 255);
      // Guards the two uses of fds[c.fd] below, which pick the local subroutines and the Private
      // DICT for this glyph.
      if (c.fd >= fds.size()) return false;
    }
    std::string charstring;
    if (!FS_ReadCFFIndexElement(table, index, g, charstring)) return false;
    FS_TokenList type2, type1;
    if (!flattenType2Glyph(charstring, globalSubrs, fds[c.fd].localSubrs, type2)) return false;
    FS_Type2ToType1Converter converter(fds[c.fd].privateDict);
    if (!converter.convert(type2, type1, subrs)) return false;
    std::ostringstream encoded;
    FS_EncodeType1CharString(type1, encoded);
    c.charstring = encoded.str();
    collected.push_back(std::move(c));
  }

  // The blocks and their sizes.
  std::string glyphBlock, subrBlock;
  std::vector<uint64_t> glyphOffsets, subrOffsets;
  for (const CollectedGlyph& c : collected) {
    glyphOffsets.push_back(glyphBlock.size());
    glyphBlock += c.charstring;
  }
  // Encoded only after the glyph loop, because convert is handed this list for every glyph.
  for (const FS_TokenList& s : subrs) {
    subrOffsets.push_back(subrBlock.size());
    std::ostringstream encoded;
    FS_EncodeType1CharString(s, encoded);
    subrBlock += encoded.str();
  }
  // The binary is laid out as CID map (M bytes), charstrings (C), subroutine map, subroutines (S).
  // Both maps have one entry more than they have items, since an item's length is the next offset
  // minus its own.
  const uint64_t n = collected.size(), sCount = subrs.size(), k = fds.size();
  const uint64_t C = glyphBlock.size(), S = subrBlock.size();
  const int f = k <= 256 ? 1 : 2;
  int g;
  // The width must hold M + C, the largest offset in the CID map. With 3 glyphs, f = 1 and C =
  // 300, the sum is 300 + 4 * 3 = 312, so g = 2 and M = 12.
  if (C + (n + 1) * (f + 2) <= 4096)
    g = 2;
  else if (C + (n + 1) * (f + 3) <= 16777215)
    g = 3;
  else
    g = 4;
  const uint64_t M = uint64_t(f + g) * (n + 1);
  int d;
  // The subroutine map's last offset is the size of the whole binary, so d is chosen from that.
  // Going on with M = 12, C = 300, 4 subroutines and S = 40: 12 + 300 + 2 * 5 + 40 = 362, so d = 2
  // and the map fills bytes 312 to 321.
  if (M + C + 2 * (sCount + 1) + S <= 65535)
    d = 2;
  else if (M + C + 3 * (sCount + 1) + S <= 16777215)
    d = 3;
  else
    d = 4;
  if (M + C + uint64_t(d) * (sCount + 1) + S > 0xFFFFFFFFu) return false;

  std::string binary;
  binary.reserve(static_cast<size_t>(M + C + d * (sCount + 1) + S));
  for (size_t i = 0; i < collected.size(); ++i) {
    putBytesBE(binary, collected[i].fd, f);
    putBytesBE(binary, M + glyphOffsets[i], g);
  }
  // The closing entry: its font index is only filler, and its offset ends the last charstring.
  putBytesBE(binary, 0, f);
  putBytesBE(binary, M + C, g);
  binary += glyphBlock;
  const uint64_t subrMapEnd = M + C + (sCount + 1) * d;
  for (uint64_t off : subrOffsets) putBytesBE(binary, subrMapEnd + off, d);
  putBytesBE(binary, subrMapEnd + S, d);
  binary += subrBlock;

  // Names.
  char tag[16];
  // The mask keeps the number to four hex digits, so the tag is seven characters and fits the
  // buffer with its terminator.
  std::snprintf(tag, sizeof tag, "QX%04X-", static_cast<unsigned>(std::rand() & 0xFFFF));
  std::string name = std::string(tag) + psName;
  // A space would end the name token after /CIDFontName.
  for (char& ch : name) {
    if (ch == ' ') ch = '_';
  }
  FS_CIDSystemInfo cidInfo;
  cidInfo.registry = "Corvane";
  // The ordering carries the subset tag because these CIDs are numbered for this glyph list and
  // belong to no shared character collection.
  cidInfo.ordering = std::string(tag) + "Subset";
  cidInfo.supplement = 1;

  std::string s;
  s.reserve(binary.size() * 2 + binary.size() / 16 + 8192);
  s += "/CIDInit /ProcSet findresource begin\n20 dict begin\n";
  s += "/CIDFontName /" + name + " def\n/CIDFontType 0 def\n";
  s += "/CIDSystemInfo 3 dict dup begin\n/Registry (" + cidInfo.registry + ") def\n/Ordering (" +
       cidInfo.ordering + ") def\n/Supplement " + number(cidInfo.supplement) + " def\nend def\n";
  s += "/FontBBox [" + arrayText(FS_GetKeywordItem(data.topDict, FS_T1K_FontBBox), 4, "0 0 0 0") + "] def\n";
  s += "/FontInfo 3 dict dup begin\n/Notice () def\n/Ordering () def\n/FSType 4 def\nend def\n";
  // PaintType goes in each font dictionary only: a top-level entry stops
  // FreeType's CID reader, which takes it for a font dictionary key.
  s += "/CIDCount " + number(int64_t(n)) + " def\n/GDBytes " + number(g) + " def\n/FDBytes " + number(f) +
       " def\n/CIDMapOffset 0 def\n/FDArray " + number(int64_t(k)) + " array\n";
  const std::string matrix =
      arrayText(FS_GetKeywordItem(data.topDict, FS_T1K_FontMatrix), 6, "0.001 0 0 0.001 0 0");
  for (size_t i = 0; i < fds.size(); ++i) {
    s += "dup " + number(int64_t(i)) + "\n%ADOBeginFontDict\n14 dict begin\n/FontType 1 def\n/FontMatrix [" +
         matrix + "] def\n/PaintType 0 def\n%ADOBeginPrivateDict\n/Private 25 dict dup begin\n";
    writePrivate(s, fds[i].privateDict);
    // lenIV 0 says that no extra bytes precede the charstring data, so it must stay in step with
    // what FS_EncodeType1CharString emits.
    s += "/lenIV 0 def\n/MinFeature {16 16} def\n/password 5839 def\n";
    s += kOtherSubrs;
    s += "\n/RD {string currentfile exch readstring pop} executeonly def\n"
         "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n";
    // Every Private dictionary points at the same subroutine map, as the glyphs of all Font DICTs
    // were converted against one list.
    s += "/SubrCount " + number(int64_t(sCount)) + " def\n/SDBytes " + number(d) + " def\n/SubrMapOffset " +
         number(int64_t(M + C)) + " def\n";
    s += "end def\n%ADOEndPrivateDict\ncurrentdict end\n%ADOEndFontDict\nput\n";
  }
  s += "def\n";
  s += "%%BeginData: /*SIZE OMITTED*/ Binary Bytes\n(Hex) " + number(int64_t(binary.size())) + " StartData\n";
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < binary.size(); ++i) {
    // Without the unsigned cast a byte above 0x7F could give a negative index into kHex. 0xA7 is
    // written as "a7", and a line breaks after 32 bytes, or 64 digits.
    const unsigned char b = static_cast<unsigned char>(binary[i]);
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
    if (i % 32 == 31) s.push_back('\n');
  }
  // The ">" is the end mark of the hex data.
  s += ">\n%%EndData\n";

  out.write(s.data(), static_cast<std::streamsize>(s.size()));
  if (!out) return false;
  // The caller's name and system info are set only once the stream has taken the data.
  fontName = name;
  info = cidInfo;
  return true;
}

bool FS_OpenType::makePostScriptCIDFontType0(const FS_GlyphIDVector& glyphs, QXMemStream& out,
                                             UnicodeString& fontName, FS_CIDSystemInfo& info, int) {
  if (!face_.findTable(FS_TrueTypeInfo::makeTag('C', 'F', 'F', ' '))) return false;
  // A font program for PostScript is embedding too; a font that may not be
  // subset cannot go out as a subset CIDFont.
  if (!face_.mayEmbedOutlines() || face_.forbidsSubsetting()) return false;
  bool owned = false;
  std::istream* in = openFontStream(owned);
  if (!in) return false;
  // Deletes the stream on every return path, but only when openFontStream handed over ownership.
  std::unique_ptr<std::istream> own(owned ? in : nullptr);
  // The CFF data and the names used below come from the loaded tables, so a face that has not been
  // loaded yet is loaded first.
  if (!face_.isTablesLoaded()) {
    QXError error;
    if (!loadFont(error, 0, nullptr)) return false;
  }
  FS_CFFTable table;
  if (!locateCFF(*in, table)) return false;
  std::string psName;
  getPostScriptName(0, 0).toUTF8String(psName);
  std::string name;
  if (!FS_WriteCIDFontType0(table, face_.cffData, glyphs, psName, out, name, info)) return false;
  fontName = UnicodeString::fromUTF8(name);
  return true;
}

}  // namespace QXFontService_NS
