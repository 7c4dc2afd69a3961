// Glyph lists, and the PFB, PFA, AFM and PFM readers on small and damaged
// inputs: errors with their details, bounds, the code assignment rules and
// the glyph-list file.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "font_folders.h"
#include "glyph_name_list.h"
#include "pfb_file.h"
#include "t1_charstring.h"
#include "type1_test_util.h"

namespace type1_files_test {

namespace {

using namespace type1_test;
using QXCommonNS::QXError;
using QXCommonNS::QXMemStream;
using QXCommonNS::QXPtr;
using QXCommonNS::QXStrStream;

// -- glyph lists ------------------------------------------------------------

TEST(Type1GlyphList, LookupsAndStandardFonts) {
  // Four threads make the call at once and are joined before any lookup, so the checks below see
  // finished lists whichever thread built them. The last line of the test calls it once more and
  // again gets 0.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { FS_InitGlyphLists(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(FS_GlyphList::nameToUnicode("AE"), 0x00C6);
  EXPECT_STREQ(FS_GlyphList::unicodeToName(0x00C6), "AE");
  EXPECT_STREQ(FS_GlyphList::unicodeToName(0xF761), "Asmall");
  EXPECT_STREQ(FS_GlyphList::unicodeToName(0xF6BE), "dotlessj");
  EXPECT_STREQ(FS_GlyphList::unicodeToName(0xFB01), "fi");
  EXPECT_STREQ(FS_GlyphList::unicodeToName(0x2206), "Delta");
  // No-break space has no glyph name of its own. A caller must first pass the code through
  // FS_UnicodeAliases, which turns 0x00A0 into the code that does have the name "space".
  EXPECT_EQ(FS_GlyphList::unicodeToName(0x00A0), nullptr);
  EXPECT_STREQ(FS_GlyphList::unicodeToName(FS_UnicodeAliases(0x00A0)), "space");
  // A code without an alias comes back unchanged, so the function can be applied to any character
  // before a name lookup. Greek Omega, 0x03A9, becomes the Ohm sign 0x2126.
  EXPECT_EQ(FS_UnicodeAliases(0x0041), 0x0041);
  EXPECT_EQ(FS_UnicodeAliases(0x03A9), 0x2126);
  // Names are looked up, not parsed: the hex digits in "uni0041" are not turned into 0x0041. 0 is
  // the answer for an unknown name.
  EXPECT_EQ(FS_GlyphList::nameToUnicode("uni0041"), 0);
  EXPECT_EQ(FS_GlyphList::nameToUnicode("afii10017"), 0x0410);

  // Key building drops case, spaces and hyphens, so the three spellings give one key and reach the
  // same metrics entry.
  for (const char16_t* name : {u"Times Roman", u"Times-Roman", u"timesroman"}) {
    const FS_StandardFontMetrics* m =
        FS_FindStandardFont(FS_FontNameKey::fromFontName(UnicodeString(name)).getKey());
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->fontName, "Times-Roman");
    EXPECT_EQ(m->ascender, 891);
  }
  const FS_StandardFontMetrics* ti =
      FS_FindStandardFont(FS_FontNameKey::fromFontName(UnicodeString(u"Times-Italic")).getKey());
  ASSERT_NE(ti, nullptr);
  EXPECT_FLOAT_EQ(ti->italicAngle, -15.5f);
  EXPECT_EQ(FS_FindStandardFont(FS_FontNameKey::fromFontName(UnicodeString(u"Nimbus Sans")).getKey()),
            nullptr);
  EXPECT_EQ(FS_InitGlyphLists(), 0);
}

// -- PFB and PFA clear text ---------------------------------------------------

std::string pfbSegment(int type, const std::string& data) {
  // A segment is a six-byte header, made of 0x80, the type and a four-byte little-endian length,
  // followed by the data. Taking the length from the data keeps the two in step, so damage in a
  // test is put there on purpose.
  std::ostringstream s;
  FS_WritePFBSegmentHeader(s, type, static_cast<uint32_t>(data.size()));
  return s.str() + data;
}

// Holds the font even when reading failed, because some tests need the error and others the parsed
// fields.
struct PfbRead {
  bool ok;
  QXError error;
  std::unique_ptr<FS_Type1PFB> font;
};

PfbRead readPfb(const std::string& bytes) {
  PfbRead r{false, QXError(), std::make_unique<FS_Type1PFB>(nullptr, fileUri("/none/x.pfb"), nullptr)};
  QXStrStream in(bytes);
  // The stream is local and ends with this function, so callers may only look at what readFont has
  // already stored in the font.
  r.ok = r.font->readFont(r.error, &in);
  return r;
}

TEST(Type1Pfb, HeaderErrors) {
  // The byte strings carry explicit lengths because they contain zeros, at which a plain C string
  // would stop. Code 1921 stands for a header that is too short, 1928 for one that is complete but
  // wrong. The "/Fo" case declares 0x10 = 16 bytes and supplies 3.
  struct Case {
    std::string bytes;
    int code;
    const char* detail;
  } cases[] = {
      {"", 1921, nullptr},
      {std::string("\x80\x01\x00", 3), 1921, nullptr},
      {std::string("\x81\x01\x00\x00\x00\x00", 6), 1928, "Header bad signature: 81"},
      {std::string("\x80\x02\x00\x00\x00\x00", 6), 1928, "Header bad segmentType: 02"},
      {std::string("\x80\x01\x10\x00\x00\x00/Fo", 9), 1928, "SegmentData read error"},
      // A length near 4 GB is refused before anything is allocated.
      {std::string("\x80\x01\xff\xff\xff\xff/FontName /X def", 23), 1928, "SegmentData read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail ? c.detail : "short");
    PfbRead r = readPfb(c.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.getErrorCode(), c.code);
    // The short-header cases have no detail text, so only their code is compared.
    if (c.detail) {
      EXPECT_NE(utf8(r.error.getMessage()).find(c.detail), std::string::npos);
    }
  }
}

TEST(Type1Pfb, ClearTextKeys) {
  // Line ends are mixed on purpose: CR after the first two lines, LF after the rest. The parser
  // has to find keys after either.
  PfbRead r = readPfb(pfbSegment(1,
      "%!PS-AdobeFont-1.0: Times-Roman\r/FontInfo 8 dict dup begin\r"
      "/FullName (Times Roman) readonly def\n/FamilyName (Times) readonly def\n"
      "/Weight (Bold) readonly def\n/ItalicAngle -12.5 def\n/isFixedPitch true def\n"
      "/UnderlinePosition -100 def\nend readonly def\n/FontName /Times-Roman def\n"
      "/Encoding StandardEncoding def\n/FontBBox{-168 -218 1000 898}readonly def\n"
      "currentdict end\ncurrentfile eexec\n"));
  ASSERT_TRUE(r.ok);
  FS_Type1PFB& f = *r.font;
  EXPECT_EQ(utf8(f.fontName), "Times-Roman");
  EXPECT_EQ(utf8(f.fullName), "Times Roman");
  // The weight word is turned into a number: "Bold" gives 700.
  EXPECT_EQ(f.weightClass, 700);
  EXPECT_FLOAT_EQ(f.italicAngle, -12.5f);
  // Neither name says italic here, so the answer comes from the angle of -12.5.
  EXPECT_TRUE(f.isItalic(0));
  EXPECT_TRUE(f.isFixedPitch);
  EXPECT_FLOAT_EQ(f.underlinePosition, -100.0f);
  EXPECT_TRUE(f.isStandardEncoding);
  EXPECT_FALSE(f.isCustomEncoding);
  const float box[4] = {-168, -218, 1000, 898};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.fontBBox[i], box[i]);
  // The subfamily is what remains of the full name once the family name is taken off: "Times
  // Roman" without "Times" is "Roman". The weight "Bold" plays no part as long as something
  // remains.
  EXPECT_EQ(utf8(f.getSubFamilyName(0, 0)), "Roman");

  PfbRead custom = readPfb(pfbSegment(1,
      "/FullName (Sym) def\n/FamilyName (Sym) def\n/Weight (Medium) def\n/isFixedPitch True def\n"
      "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 65 /alpha put\n"
      "readonly def\n"));
  ASSERT_TRUE(custom.ok);
  EXPECT_EQ(utf8(custom.font->encodingName), "FontSpecific");
  EXPECT_TRUE(custom.font->isCustomEncoding);
  EXPECT_FALSE(custom.font->isStandardEncoding);
  // The value is compared with its case: "True" does not count as true, whereas "true" in the font
  // above does.
  EXPECT_FALSE(custom.font->isFixedPitch);
  EXPECT_EQ(utf8(custom.font->getSubFamilyName(0, 0)), "Medium");  // full name = family name

  // A box needs four numbers; with three the whole read fails and the message names the key.
  PfbRead bad = readPfb(pfbSegment(1, "/FontBBox [0 0 1000] def\n"));
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error.getErrorCode(), 1928);
  EXPECT_NE(utf8(bad.error.getMessage()).find("FontBBox"), std::string::npos);
}

// Writes a program from PFB or PFA bytes with the tiny font's reader.
bool writeProgram(bool pfa, const std::string& bytes, std::string* out = nullptr) {
  // The font object has read nothing before this call, so all that is written comes from the
  // stream passed in.
  FS_Type1PFB font(nullptr, fileUri("/none/x.pfb"), nullptr);
  QXStrStream in(bytes);
  QXMemStream result;
  int a = 0, b = 0, c = 0;
  bool ok = pfa ? font.writeFromPFA(in, nullptr, 0, result, a, b, c, nullptr)
                : font.writeFromPFB(in, nullptr, 0, result, a, b, c, nullptr);
  // The output is handed over even after a failure, so a caller must check the result before using
  // the string.
  if (out) result.appendToString(*out);
  return ok;
}

TEST(Type1Pfb, DamagedProgramsFailWithoutHanging) {
  // Both undamaged files must convert first. Without that, the refusals below could come from the
  // setup and not from the damage.
  const std::string pfb = readAll(data("tiny.pfb"));
  const std::string pfa = readAll(data("tiny.pfa"));
  ASSERT_TRUE(writeProgram(false, pfb));
  ASSERT_TRUE(writeProgram(true, pfa));
  // Cut anywhere, a PFB is refused.
  for (size_t cut : {size_t(3), size_t(10), pfb.size() / 2, pfb.size() - 3}) {
    // Cut 3 ends inside the first six-byte header and cut 10 four bytes into the data after it;
    // the other two fall in the middle and just before the end of the file.
    SCOPED_TRACE(cut);
    EXPECT_FALSE(writeProgram(false, pfb.substr(0, cut)));
  }
  // A segment length larger than the file.
  std::string longer = pfb;
  // Only the two low bytes of the length are read, which is enough for a first segment below 64
  // KB.
  const uint32_t l1 = uint8_t(pfb[2]) | (uint8_t(pfb[3]) << 8);
  // The second header starts at 6 + l1, and offset 5 in it is the top byte of its length. With
  // 0x7f there the segment claims at least 0x7f000000 bytes, about 2 GB, while the value still
  // fits a signed 32-bit integer.
  longer[6 + l1 + 5] = '\x7f';
  EXPECT_FALSE(writeProgram(false, longer));
  // A PFA without its eexec line, or without the zeros after the hex part.
  EXPECT_FALSE(writeProgram(true, pfa.substr(0, pfa.find("currentfile eexec"))));
  EXPECT_FALSE(writeProgram(true, pfa.substr(0, pfa.find("\n0000"))));
  // One line of 100000 letters with no eexec in it: the search has to stop at the end of the
  // input.
  EXPECT_FALSE(writeProgram(true, std::string(100000, 'a')));
  // Decrypted garbage has no /CharStrings.
  std::string noise = pfbSegment(1, "currentfile eexec\n") + pfbSegment(2, std::string(64, 'x')) +
                      pfbSegment(1, std::string(512, '0') + "cleartomark") + "\x80\x03";
  // The segments, the 512 zeros, cleartomark and the end marker are all well formed here, so the
  // refusal can come only from what the 64 encrypted bytes decrypt to.
  EXPECT_FALSE(writeProgram(false, noise));
}

TEST(Type1Pfb, PfaClearTextLengthCountsOneReturnPerLine) {
  std::string pfa = readAll(data("tiny.pfa"));
  // "currentfile eexec" has 17 characters; the 18th is its line feed, which belongs to the clear
  // text.
  std::string clear = pfa.substr(0, pfa.find("currentfile eexec") + 18);
  size_t lines = std::count(clear.begin(), clear.end(), '\n');
  std::string out;
  ASSERT_TRUE(writeProgram(true, pfa, &out));
  // Bytes 2 to 5 of the output hold the first segment's length, low byte first; two bytes are
  // enough for this small font.
  const uint32_t l1 = uint8_t(out[2]) | (uint8_t(out[3]) << 8);
  EXPECT_EQ(l1, clear.size());  // LF becomes CR
  std::string crlf;
  // Builds the same font with CR LF line ends. If both characters were kept, the clear text would
  // grow by one byte per line and the length in the header would change.
  for (char ch : pfa) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  std::string out2;
  ASSERT_TRUE(writeProgram(true, crlf, &out2));
  // The comparison starts at offset 0, so it covers the header with its length as well as the
  // clear text.
  EXPECT_EQ(out2.substr(0, 6 + l1), out.substr(0, 6 + l1));
  // These 100 bytes are the second segment's header and the first 94 bytes of encrypted data, so
  // line ends in the hex part must not matter either.
  EXPECT_EQ(out2.substr(6 + l1, 100), out.substr(6 + l1, 100));
  EXPECT_EQ(std::count(out.begin(), out.begin() + 6 + l1, '\r'), static_cast<long>(lines));
}

TEST(Type1CharStrings, SubsetWriterRefusesDamagedDictionaries) {
  FS_Type1PFB font(nullptr, fileUri("/none/x.pfb"), nullptr);
  // The four texts lack the dictionary, declare no entries, give a count that is not a number, and
  // declare an array in place of a dict.
  for (const char* text : {"no dictionary here", "/CharStrings 0 dict dup begin\n",
                           "/CharStrings 2x dict dup begin\n", "/CharStrings 2 array\n"}) {
    SCOPED_TRACE(text);
    QXMemStream in, out;
    in << text;
    EXPECT_FALSE(font.writeSubsetProgram(in, out, nullptr, 0, nullptr));
    // A refusal must leave the output untouched, so the dictionary is checked before the first
    // byte is written.
    EXPECT_EQ(out.length(), 0u);
  }
  // Fewer entries than declared: the count written is the number read, and
  // what follows the last entry is copied.
  QXMemStream in, out;
  in << "/CharStrings 9 dict dup begin\n/a 5 RD 12345 ND\n/b 99999999 RD xx\nend\n";
  // Entry /a has its 5 bytes. Entry /b claims 99999999, more than the text holds, which ends the
  // reading. So the declared 9 becomes 1, and the text from /b on is passed through as it stands.
  ASSERT_TRUE(font.writeSubsetProgram(in, out, nullptr, 0, nullptr));
  std::string s;
  out.appendToString(s);
  EXPECT_EQ(s, "/CharStrings 1 dict dup begin\n/a 5 RD 12345 ND\n/b 99999999 RD xx\nend\n");
}

TEST(Type1CharStrings, DecoderHonoursLenIV) {
  // The tokens are a side bearing and width for hsbw, then the five seac operands: accent side
  // bearing, x and y offset, base code and accent code. In StandardEncoding 65 is A and 194 is
  // acute.
  FS_TokenList seac = {QXValue(int32_t(0)), QXValue(int32_t(500)), FS_KeywordToken(FS_T1K_hsbw),
                       QXValue(int32_t(0)), QXValue(int32_t(100)), QXValue(int32_t(200)),
                       QXValue(int32_t(65)), QXValue(int32_t(194)), FS_KeywordToken(FS_T1K_seac)};
  std::ostringstream enc;
  FS_EncodeType1CharString(seac, enc);
  std::string plain = enc.str();
  // Decrypts in place, so plain holds the bare charstring from which the three cases are made.
  FS_Type1Decrypt(plain, kCharStringKey);
  struct Case {
    // -1 means the charstring is not encrypted, 0 that it is encrypted without lead bytes, and 2
    // that two lead bytes must be dropped after decryption.
    int lenIV;
    std::string bytes;
  } cases[] = {{-1, plain}, {0, enc.str()}, {2, ""}};
  // The lead bytes go in front before encryption, because the cipher runs on from each byte to the
  // next; adding them afterwards would spoil the decryption of what follows.
  std::string two = "ab" + plain;
  FS_Type1Encrypt(two, kCharStringKey);
  cases[2].bytes = two;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lenIV);
    QXMemStream m;
    m << c.bytes;
    FS_TokenList out;
    int p = FS_DecodeType1CharString(m, out, c.lenIV);
    // The decoder returns the index of the seac operator. The list has nine tokens, so that is 8,
    // and the base and accent codes sit just before it at 6 and 7.
    ASSERT_EQ(p, 8);
    EXPECT_EQ(out[p - 2].getIntegerValue(), 65);
    EXPECT_EQ(out[p - 1].getIntegerValue(), 194);
  }
  EXPECT_EQ(FS_FindType1LenIV("/lenIV -1 def /CharStrings"), -1);
  // Only a /lenIV ahead of /CharStrings counts. One that comes later, or one with a value out of
  // range as in the next check, leaves the default of 4.
  EXPECT_EQ(FS_FindType1LenIV("/CharStrings 1 /lenIV 0"), 4);
  EXPECT_EQ(FS_FindType1LenIV("/lenIV 99999"), 4);
}

// -- AFM --------------------------------------------------------------------

QXPtr<FS_Type1AFM> afmFrom(const std::string& text, QXError& error, FS_FontFolder* folder = nullptr,
                           const std::string& path = "/none/x.afm") {
  QXPtr<FS_Type1AFM> font(new FS_Type1AFM(fileUri(path), folder));
  QXStrStream in(text);
  // Loading works on what readFont has stored, so the order is fixed. A failure in either step
  // gives a null pointer, with the reason in error.
  if (!font->readFont(error, &in) || !font->loadFont(error, 0, nullptr)) return QXPtr<FS_Type1AFM>();
  return font;
}

// The sample mixes the forms a metrics line can take: a decimal code with C, a hex code with CH, a
// width as W or WX, and code -1 for a glyph without a code. One of its three kerning pairs names
// an unknown glyph.
const char* const kAfm =
    "StartFontMetrics 4.1\nFontName Test-Bold\nFullName Test Bold\nFamilyName Test\n"
    "Weight Bold\nItalicAngle -11\nIsFixedPitch TRUE\nXHeight 516\nEncodingScheme FontSpecific\n"
    "FontBBox -166 -225 1000 931\nMetricsSet 2\nComment skipped\nStartCharMetrics 5\n"
    "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;\nC 65 ; WX 500 ; N A ; B 14 0 654 718 ;\n"
    "C 86 ; W 600 ; N V ;\nCH <7E> ; WX 700 ; N asciitilde ;\nC -1 ; WX 800 ; N Aacute ;\n"
    "EndCharMetrics\nStartKernData\nStartKernPairs 3\nKPX A V -80\nKPX A nosuchglyph -5\n"
    "KPX V A -70\nEndKernPairs\nEndKernData\nEndFontMetrics\n";

TEST(Type1Afm, ReadsTheFile) {
  QXError e;
  auto font = afmFrom(kAfm, e);
  ASSERT_TRUE(font) << utf8(e.getMessage());
  EXPECT_EQ(font->getWeight(0), 700);
  EXPECT_TRUE(font->isItalic(0));
  EXPECT_TRUE(font->isFixedWidthFont(0));
  EXPECT_FLOAT_EQ(font->getXHeight(0), 0.516f);
  EXPECT_EQ(font->getEncodingScheme(0), FS_ENC_FONTSPECIFIC);
  EXPECT_TRUE(font->hasVerticalGlyph(0));
  EXPECT_TRUE(font->isSymbolicFont(0));  // no companion: the scheme decides
  EXPECT_EQ(utf8(font->getSubFamilyName(0, 0)), "Bold");
  ASSERT_EQ(font->getCharCount(), 5);
  EXPECT_EQ(font->findMetricByName("V")->WX, 600);
  EXPECT_EQ(font->findMetricByCode(0x7E)->WX, 700);
  EXPECT_EQ(font->findMetricByName("Aacute")->code, -1);
  // Aacute is stored with code -1, but -1 means "no code" and must not find it.
  EXPECT_EQ(font->findMetricByCode(-1), nullptr);
  const FS_Type1CharMetric* a = font->findMetricByName("A");
  EXPECT_EQ(a->llx, 14);
  EXPECT_EQ(a->ury, 718);
  // Height 1156: positive sizes are of the box, negative of the em.
  EXPECT_FLOAT_EQ(font->getTextWidth(UnicodeString(u"A"), 1156, false, nullptr, 0), 500.0f);
  EXPECT_FLOAT_EQ(font->getTextWidth(UnicodeString(u"A"), -1000, false, nullptr, 0), 500.0f);
  // At a positive height the scale is height over box height, here 100 / 1156, so A is about 43.3
  // wide and not 50.
  EXPECT_FLOAT_EQ(font->getTextWidth(UnicodeString(u"A"), 100, false, nullptr, 0), 500.0f / 1156 * 100);
  int missing = 0;
  // The z has no metrics: it adds nothing to the width, 500 + 0 + 500, and is reported once
  // through the counter.
  EXPECT_FLOAT_EQ(font->getTextWidth(UnicodeString(u"AzA"), -1000, false, &missing, 0), 1000.0f);
  EXPECT_EQ(missing, 1);
  EXPECT_FLOAT_EQ(font->getPairKerningValue(u'A', u'V', -1000, false, 0), -80.0f);
  // Kerning scales like widths: -70 units at an em of 2000 give -70 * 2000 / 1000 = -140.
  EXPECT_FLOAT_EQ(font->getPairKerningValue(u'V', u'A', -2000, false, 0), -140.0f);
  // The file declares three pairs; the one with "nosuchglyph" is dropped since that name has no
  // character.
  EXPECT_EQ(font->getKernPairs().size(), 2u);
  FS_NewTextMetricEx tm;
  ASSERT_TRUE(font->getNewTextMetricEx(tm, 0));
  EXPECT_EQ(tm.pitchAndFamily, 1u);  // variable pitch whatever the file says
  EXPECT_FLOAT_EQ(tm.ascent, 931 * 0.032f);
  EXPECT_FLOAT_EQ(tm.descent, 225 * 0.032f);
  ASSERT_TRUE(font->getOutlineTextMetrics(tm, 1156, 0));
  EXPECT_FLOAT_EQ(tm.ascent, 931.0f);
  // 78 is half of 1156 - 1000, the amount by which the box is taller than the em.
  EXPECT_FLOAT_EQ(tm.internalLeadingA, 78.0f);
}

TEST(Type1Afm, SectionErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* detail;
  } cases[] = {
      {"StartFontMetrics 2\nC 32 ; WX 278 ; N space ;\n", "in line #2 : C"},
      {"FontBBox 1 2 3\n", "in line #1 : FontBBox"},
      {"StartCharMetrics 0\n", "in line #1 : StartCharMetrics"},
      {"StartCharMetrics 1\nC 1 ; N a ;\nC 2 ; N b ;\n", "in line #3 : C"},
      {"StartCharMetrics 1\nEndCharMetrics\nStartCharMetrics 1\n", "in line #3 : StartCharMetrics"},
      {"EndCharMetrics\n", "in line #1 : EndCharMetrics"},
      {"StartKernPairs 1\n", "in line #1 : StartKernPairs"},
      {"StartKernData\nStartKernPairs -1\n", "in line #2 : StartKernPairs"},
      {"StartKernData\nEndKernPairs\n", "in line #2 : EndKernPairs"},
      {"EndKernData\n", "in line #1 : EndKernData"},
      {"StartCharMetrics 2000000000\n", "in line #1 : StartCharMetrics"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QXError e;
    EXPECT_FALSE(afmFrom(c.text, e));
    EXPECT_EQ(e.getErrorCode(), 1928);
    EXPECT_NE(utf8(e.getMessage()).find(c.detail), std::string::npos) << utf8(e.getMessage());
  }
  // Ending early is accepted; EndCharMetrics corrects the count.
  QXError e;
  auto cut = afmFrom("StartCharMetrics 3\nC 65 ; WX 600 ; N A ;\nC 66 ; WX 600 ; N B ;\nEndCharMetrics\n", e);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->getCharCount(), 2);
  auto open = afmFrom("StartCharMetrics 3\nC 65 ; WX 600 ; N A ;\nC 66 ; WX 600 ; \n", e);
  ASSERT_TRUE(open);
  // Without EndCharMetrics nothing corrects the count, so it stays at the declared 3 although two
  // lines were read. The last line, which has no name, can still be found by its code.
  EXPECT_EQ(open->getCharCount(), 3);
  EXPECT_EQ(open->findMetricByCode(66)->WX, 600);
}

TEST(Type1Afm, MetricsAndPairsAnswerBeforeTheFirstLoad) {
  // Read but never loaded, as the folder scan leaves most fonts.
  QXPtr<FS_Type1AFM> font(new FS_Type1AFM(fileUri("/none/x.afm"), nullptr));
  QXStrStream in(kAfm);
  QXError e;
  // Only readFont is called. The getters below must give full answers from that, and the loadFont
  // further down must still work after they have been used.
  ASSERT_TRUE(font->readFont(e, &in));
  EXPECT_EQ(utf8(font->getFamilyName(0, 0)), "Test");
  EXPECT_EQ(font->getCharCount(), 5);
  FS_NewTextMetricEx tm;
  ASSERT_TRUE(font->getOutlineTextMetrics(tm, -1000, 0));
  EXPECT_FLOAT_EQ(tm.aveCharWidth, 570.0f);  // (250 + 500 + 600 + 700 + 800) / 5
  EXPECT_FLOAT_EQ(tm.maxCharWidth, 800.0f);
  EXPECT_EQ(font->getKernPairs().size(), 2u);
  ASSERT_EQ(font->getCharMetrics().size(), 5u);
  // Metrics keep the order of the file, and the hex form CH <7E> is stored as a plain number.
  EXPECT_EQ(font->getCharMetrics()[3].code, 0x7E);
  ASSERT_TRUE(font->loadFont(e, 0, nullptr));
  EXPECT_EQ(font->findMetricByName("A")->WX, 500);
}

TEST(Type1Afm, ASecondKerningSectionDependsOnTheFirstOnesPairs) {
  const std::string metrics = "StartCharMetrics 1\nC 65 ; WX 500 ; N A ;\nEndCharMetrics\n";
  struct Case {
    std::string text;
    const char* detail;  // the refusal, or none
    size_t pairs;
  } cases[] = {
      // Pairs of known glyphs came first: refused.
      {metrics + "StartKernData\nStartKernPairs 1\nKPX A V -80\nEndKernPairs\nStartKernPairs 1\n", "in line #8 : StartKernPairs", 0},
      {"KPX A V -80\nStartKernData\nStartKernPairs 1\nKPX V A -70\n", "in line #3 : StartKernPairs", 0},
      // None of the first section's names has a character: the second section is taken.
      {metrics + "StartKernData\nStartKernPairs 1\nKPX nosuch other -5\nEndKernPairs\nStartKernPairs 2\n"
                 "KPX A V -80\nKPX V A -70\nEndKernPairs\nEndKernData\n", nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QXError e;
    auto font = afmFrom(c.text, e);
    if (c.detail) {
      EXPECT_FALSE(font);
      EXPECT_NE(utf8(e.getMessage()).find(c.detail), std::string::npos) << utf8(e.getMessage());
      // A refused text gives no font, so the checks below would go through a null pointer.
      continue;
    }
    ASSERT_TRUE(font) << utf8(e.getMessage());
    // V has no metrics line in this text, yet both pairs are kept: a pair needs names that map to
    // characters, not glyphs with metrics.
    EXPECT_EQ(font->getKernPairs().size(), c.pairs);
    EXPECT_EQ(font->findMetricByName("A")->WX, 500);
    EXPECT_FLOAT_EQ(font->getPairKerningValue(u'A', u'V', -1000, false, 0), -80.0f);
  }
}

TEST(Type1Afm, AMetricLinesNumbersComeFromThatLineOnly) {
  // A code or width missing at a line's end is not taken from the line after it (nor read past
  // the end of the file's text).
  QXError e;
  auto font = afmFrom(
      "FontBBox 0 0 1000 1000\nStartCharMetrics 3\nC 65 ; WX 500 ; N A ;\nC\n66 ; WX 600 ; N B ;\n"
      "C 67 ; N C ; WX\n700 ;\nEndCharMetrics\n", e);
  ASSERT_TRUE(font) << utf8(e.getMessage());
  ASSERT_TRUE(font->loadFont(e, 0, nullptr));
  ASSERT_EQ(font->getCharMetrics().size(), 3u);
  // The line holding only "C" still makes an entry, with code and width 0. The line starting with
  // 66 is not joined to it, which is why three entries are found in all.
  EXPECT_EQ(font->getCharMetrics()[1].code, 0);
  EXPECT_EQ(font->getCharMetrics()[1].WX, 0);
  // WX ends its line here, so the width is 0 and the 700 on the next line is left alone.
  EXPECT_EQ(font->findMetricByName("C")->WX, 0);
  EXPECT_EQ(font->findMetricByName("A")->WX, 500);
}

TEST(Type1Afm, CodeAssignment) {
  QXError e;
  auto font = afmFrom(
      "FontBBox 0 0 1000 1000\nStartCharMetrics 5\nC 65 ; WX 600 ; N A ;\nC 66 ; WX 600 ; N B ;\n"
      "C -1 ; WX 600 ; N Aacute ;\nC -1 ; WX 600 ; N Eacute ;\nC 130 ; WX 600 ; N quotesinglbase ;\n"
      "EndCharMetrics\n", e);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->getType1CharCode('A', 0), 'A');
  // The file gives Aacute and Eacute code -1, so they are assigned codes from 128 upwards, while A
  // keeps its own 65. Asking again for 0xC1 must return the same 128, or text already encoded
  // would change its meaning.
  EXPECT_EQ(font->getType1CharCode(0xC1, 0), 128);
  EXPECT_EQ(font->getType1CharCode(0xC9, 0), 129);
  EXPECT_EQ(font->getType1CharCode(0xC1, 0), 128);
  EXPECT_EQ(font->getType1CharCode(0x3042, 0), 0);  // no glyph
  const FS_Type1CMapPairs* pairs = font->getType1CMapArray(0, 0);
  ASSERT_NE(pairs, nullptr);
  // The map lists only assigned codes; A was asked for too but is not in it, because its code
  // comes from the file.
  ASSERT_EQ(pairs->size(), 2u);
  EXPECT_EQ((*pairs)[0], std::make_pair(uint8_t(128), std::string("Aacute")));
  EXPECT_EQ((*pairs)[1], std::make_pair(uint8_t(129), std::string("Eacute")));
  std::string name;
  EXPECT_TRUE(font->getType1GlyphName(0, 129, name, 0));
  EXPECT_EQ(name, "Eacute");
}

TEST(Type1Afm, FolderSettingsSkipMappingAndGlyphList) {
  TempDir t;
  // A space before the code or before the semicolon makes a line invalid. For 0041 the first valid
  // line wins, so the later "0041;A" changes nothing and two entries remain.
  writeAll(t.path("list.txt"),
           "# comment\n 0042;skipped\n0043 ;skipped\n0041;  B  ;comment\n0042;A\n0041;A\n");
  FS_FontFolder folder(UnicodeString::fromUTF8(t.path("")), false);
  // Settings are found by file name, so they must be in the folder entry before a font with that
  // name is loaded. The AFM files themselves are never written; their text comes from a string.
  FS_FontEntry& skip = folder.getFontEntry(FS_FontNameKey::fromFileName(UnicodeString(u"skip.afm")));
  skip.skipGlyphNameMapping = true;
  FS_FontEntry& listed = folder.getFontEntry(FS_FontNameKey::fromFileName(UnicodeString(u"list.afm")));
  listed.glyphList = fileUri(t.path("list.txt"));
  FS_FontEntry& missing = folder.getFontEntry(FS_FontNameKey::fromFileName(UnicodeString(u"gone.afm")));
  missing.glyphList = fileUri(t.path("nothing.txt"));
  const std::string afm = "FontBBox 0 0 1000 1000\nStartCharMetrics 3\nC 65 ; WX 600 ; N A ;\n"
                          "C 66 ; WX 700 ; N B ;\nC 32 ; WX 250 ; N space ;\nEndCharMetrics\n";
  QXError e;
  auto s = afmFrom(afm, e, &folder, t.path("skip.afm"));
  ASSERT_TRUE(s);
  // With name mapping skipped, a character is its own code, but only from 32 to 255: 31 and 256
  // give 0.
  EXPECT_EQ(s->getType1CharCode(31, 0), 0);
  EXPECT_EQ(s->getType1CharCode(256, 0), 0);
  EXPECT_EQ(s->getType1CharCode(65, 0), 65);
  EXPECT_EQ(s->getType1CMapArray(0, 0), nullptr);  // nothing recorded
  // B is 700 wide, and Z, which has no metrics, takes the 250 of the space glyph: 950.
  EXPECT_FLOAT_EQ(s->getTextWidth(UnicodeString(u"BZ"), -1000, false, nullptr, 0), 950.0f);

  auto l = afmFrom(afm, e, &folder, t.path("list.afm"));
  ASSERT_TRUE(l);
  EXPECT_EQ(l->getGlyphListNames().size(), 2u);
  EXPECT_EQ(l->getGlyphListNames().at(0x41), "  B");  // leading spaces stay
  EXPECT_EQ(l->getGlyphListNames().at(0x42), "A");
  // The list gives U+0042 the name A, so the text "B" is measured with A's 600 and not B's 700.
  EXPECT_FLOAT_EQ(l->getTextWidth(UnicodeString(u"B"), -1000, false, nullptr, 0), 600.0f);

  QXError ge;
  // Built by hand because afmFrom would hide which step failed: reading does not touch the glyph
  // list, so only loading reports that it is missing.
  QXPtr<FS_Type1AFM> g(new FS_Type1AFM(fileUri(t.path("gone.afm")), &folder));
  QXStrStream in(afm);
  ASSERT_TRUE(g->readFont(ge, &in));
  EXPECT_FALSE(g->loadFont(ge, 0, nullptr));
  EXPECT_EQ(ge.getErrorCode(), 1923);
  EXPECT_TRUE(g->loadFont(ge, 0, nullptr));  // not retried
}

// -- PFM --------------------------------------------------------------------

QXPtr<FS_Type1PFM> pfmFrom(const std::string& bytes, QXError& error) {
  QXPtr<FS_Type1PFM> font(new FS_Type1PFM(fileUri("/none/x.pfm"), nullptr));
  QXStrStream in(bytes);
  if (!font->readFont(error, &in) || !font->loadFont(error, 0, nullptr)) return QXPtr<FS_Type1PFM>();
  return font;
}

TEST(Type1Pfm, ShortFilesFailWithTheirStep) {
  // Each case keeps a longer prefix of one good file, so each fails one step further on. The PFM
  // header has 117 bytes, which makes 116 one byte short.
  const std::string helv = readAll(data("helvetica.pfm"));
  struct Case {
    std::string bytes;
    const char* detail;
  } cases[] = {
      {helv.substr(0, 116), ""},
      {helv.substr(0, 130), "Extension read error"},
      {helv.substr(0, 160), "Extension Text Metrics read error"},
      {helv.substr(0, 205), "PostScript Information read error"},
      {helv.substr(0, 300), "Extent Table read error"},
      {helv.substr(0, helv.size() - 2), "Pair Kerning Table read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    QXError e;
    EXPECT_FALSE(pfmFrom(c.bytes, e));
    EXPECT_EQ(e.getErrorCode(), 1921);
    std::string message = utf8(e.getMessage());
    if (*c.detail) {
      EXPECT_NE(message.find(c.detail), std::string::npos) << message;
    } else {
      // A short header adds no detail, which shows as a message without a colon.
      EXPECT_EQ(message.find(':'), std::string::npos) << message;
    }
  }
}

TEST(Type1Pfm, StandardFontWithoutCompanion) {
  QXError e;
  auto font = pfmFrom(readAll(data("helvetica.pfm")), e);
  ASSERT_TRUE(font) << utf8(e.getMessage());
  EXPECT_EQ(font->getCompanion(), nullptr);
  ASSERT_NE(font->getStandardFont(), nullptr);
  EXPECT_EQ(font->getEncodingScheme(0), FS_ENC_WINANSI);
  EXPECT_FLOAT_EQ(font->getTextWidth(UnicodeString(u"AB"), -1000, false, nullptr, 0), 1389.0f);
  int missing = 0;
  EXPECT_FLOAT_EQ(font->getTextWidth(UnicodeString(u"A\u3042"), -1000, false, &missing, 0), 1222.0f);
  EXPECT_EQ(missing, 1);
  EXPECT_FLOAT_EQ(font->getPairKerningValue('A', 'V', -1000, false, 0), -70.0f);
  // Positive heights are measured in ascents here, and 718 is the ascent, so the scale is 1 and
  // the pair keeps its -70 units.
  EXPECT_FLOAT_EQ(font->getPairKerningValue('A', 'V', 718, false, 0), -70.0f);  // unit: ascent
  // 300 does not fit a one-byte code, so it can have no pair and the answer is 0.
  EXPECT_FLOAT_EQ(font->getPairKerningValue(300, 'V', -1000, false, 0), 0.0f);
  EXPECT_FALSE(font->hasVerticalGlyph(0));
  FS_NewTextMetricEx tm;
  ASSERT_TRUE(font->getOutlineTextMetrics(tm, -1000, 0));
  EXPECT_FLOAT_EQ(tm.bbox[3], 1037.0f);  // the standard font's box
  EXPECT_FLOAT_EQ(tm.ascent, 905.0f / (1362.0f / 1000.0f));

  // The same file as a symbol font.
  std::string symbol = readAll(data("helvetica.pfm"));
  // Offset 85 of the PFM header is the character set, and 2 is the Windows symbol set. That one
  // byte changes the encoding scheme, the symbol flag and the code page bits.
  symbol[85] = 2;
  auto sym = pfmFrom(symbol, e);
  ASSERT_TRUE(sym);
  EXPECT_EQ(sym->getEncodingScheme(0), FS_ENC_FONTSPECIFIC);
  EXPECT_TRUE(sym->isSymbolicFont(0));
  ASSERT_TRUE(sym->getNewTextMetricEx(tm, 0));
  // Bit 31 of the first word is the Windows flag for a symbol font.
  EXPECT_EQ(tm.codePageBits[0], 0x80000000u);
}

TEST(Type1Pfm, WidthsStartAtTheFilesFirstCharacter) {
  QXError e;
  auto font = pfmFrom(readAll(data("first33.pfm")), e);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->getFirstChar(), 32);
  EXPECT_EQ(font->getLastChar(), 255);
  // Every width checked here is twice its character code, so a table read one place off would show
  // at once: 65 gives 130, 66 gives 132, and "AB" gives 262.
  EXPECT_EQ(font->getCodeWidth(65), 130);
  EXPECT_EQ(font->getCodeWidth(255), 510);
  // -1 means no width is stored for this code, which differs from a width of 0.
  EXPECT_EQ(font->getCodeWidth(32), -1);
  EXPECT_FLOAT_EQ(font->getTextWidth(UnicodeString(u"AB"), -1000, false, nullptr, 0), 262.0f);
}

TEST(Type1Pfm, NonStandardFontNeedsItsOutline) {
  QXError e;
  EXPECT_FALSE(pfmFrom(readAll(data("tiny.pfm")), e));
  // A caller cannot rely on the error code alone here; the refusal shows only in the null result.
  EXPECT_EQ(e.getErrorCode(), 0);  // no companion, nothing to report but the refusal

  TempDir t;
  std::string bytes = readAll(data("tiny.pfm"));
  size_t at = bytes.find("TinySans-Regular");
  ASSERT_NE(at, std::string::npos);
  // Overwrites one letter, so the file's length and all its offsets stay valid. A font name
  // starting with @ marks the vertical variant, which the last check looks for.
  bytes[at] = '@';
  writeAll(t.path("v.pfm"), bytes);
  // The outline takes the same base name in the same folder, and must be there before the metrics
  // are read, since this font is refused without it.
  t.add(data("tiny.pfb"), "v.pfb");
  auto font = readMetricFont<FS_Type1PFM>(t.path("v.pfm"), e);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->hasVerticalGlyph(0));
}

}  // namespace

}  // namespace type1_files_test
