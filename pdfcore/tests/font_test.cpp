// Fonts read from font dictionaries: the class family, simple fonts and the standard
// fonts' metrics, CID fonts and their widths, Type 0 fonts, descriptors, text to Unicode
// and the document's font cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfencoding.h"
#include "pdfcore/qxpdffont.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfobject.h"
#include "pdfcore/qxpdfpage.h"
#include "test_support.h"

namespace font_test {

using namespace QXPDFNS;

using pdfcore_test::record;

// A document of the given objects, numbered from 3 (1 is the catalog, 2 the pages).
struct Doc {
  // Declared ahead of pdf, so it exists before its address goes to the constructor as the
  // callback's context, and it outlives the pointer, since members are destroyed in reverse order.
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf{new QXPDF(record, &warnings)};
  // Kept as a member because the tests resolve objects after the constructor has returned; a local
  // stream would be gone by then.
  std::unique_ptr<std::istringstream> in;

  // Two fixed bodies go in front, so objects[0] becomes object 3, objects[1] object 4 and so on;
  // the "n 0 R" references in the tests rely on this. Opening is checked with EXPECT because a
  // fatal ASSERT cannot return from a constructor, so a document that fails to open is reported
  // and the test goes on.
  explicit Doc(const std::vector<std::string>& objects, bool strict = false) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    bodies.insert(bodies.end(), objects.begin(), objects.end());
    const std::string bytes = pdfcore_test::assemble(bodies);
    in = std::make_unique<std::istringstream>(bytes);
    // Set before begin, so that opening the document already runs with the feature on.
    if (strict) pdf->setFeature(QXPDF::FeatureStrictChecking, true);
    EXPECT_EQ(pdf->begin(*in, true, static_cast<int>(bytes.size())), 0);
    // Drops whatever opening the document reported, so the counts and exact lists in the tests
    // cover only what is read afterwards.
    warnings.clear();
  }
  QXPDFPageImpl* context() const { return pdf->getImpl()->getMainContext(); }
  // Goes through an indirect reference of generation 0 instead of building an object by hand, so
  // the result keeps its object number. The font cache tests see that number again as the font's
  // id.
  QXPDFObjectPtr object(uint32_t n) const {
    return context()->resolve(QXPDFObjectPtr(new QXPDFObjectIndirect(QXPDFObjectIdPair(n, 0))));
  }
  // The result is null when the dictionary is refused, and an exception from a damaged CMap passes
  // through, so callers check the pointer before using it.
  QXPtr<QXPDFFont> font(uint32_t n = 3) const { return context()->readFont(object(n)); }
  int count(int32_t code) const { return static_cast<int>(std::count(warnings.begin(), warnings.end(), code)); }
};

// One font dictionary (object 3) with the objects after it.
QXPtr<QXPDFFont> readOne(Doc& doc) { return doc.font(3); }

// Takes the dictionary entries without their angle brackets. /Length is computed from the data, so
// binary data with zero bytes works as long as the string was built with an explicit length.
std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Wraps mapping operators in the smallest CMap program the tests need. The default code space is
// one byte wide, for simple fonts; two-byte codes need "<0000> <FFFF>" passed in, as the Type 0
// test does.
std::string toUnicodeProgram(const std::string& body, const std::string& codespace = "<00> <FF>") {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
         "/CMapName /Test def\n1 begincodespacerange " + codespace + " endcodespacerange\n" + body +
         "\nendcmap CMapName currentdict /CMap defineresource pop end end";
}

// ICU appends to the target string, so out has to start empty.
std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Converts to plain int so that the result compares directly with the expected lists.
std::vector<int> counts(const QXPDFUnicodeString& u) { return std::vector<int>(u.nchars.begin(), u.nchars.end()); }

// A direct dictionary, pasted inline and not referenced, so it takes no object number. Its
// /MissingWidth of 333 differs from the listed widths in the tests, which makes the fallback
// recognisable.
const std::string kDescriptor =
    "<< /Type /FontDescriptor /FontName /X /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 "
    "/Descent -200 /CapHeight 700 /StemV 80 /MissingWidth 333 >>";

// The collection most CID tests use. Its ordering decides both the script and the table from CIDs
// to Unicode.
const std::string kJapan1 = "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>";

// extra is pasted as raw entries after the descriptor, so a case can add /W, /DW2 or /CIDToGIDMap,
// or nothing.
std::string cidFont(const std::string& extra, const std::string& info = kJapan1,
                    const std::string& subtype = "CIDFontType0") {
  return "<< /Type /Font /Subtype /" + subtype + " /BaseFont /KozMinPr6N-Regular /CIDSystemInfo " + info +
         " /FontDescriptor " + kDescriptor + " " + extra + " >>";
}

// The encoding is pasted as it stands, so it may be a name with its slash, a reference to a CMap
// stream or a deliberately bad value. By default the descendant is object 4, which means the CID
// font must be the second body given to Doc.
std::string type0(const std::string& encoding, const std::string& extra = "",
                  const std::string& descendants = "[4 0 R]") {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding " + encoding +
         " /DescendantFonts " + descendants + " " + extra + " >>";
}

// --- The class family ----------------------------------------------------------------------

TEST(FontFamily, IdentityAndTypes) {
  Doc doc({"<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>", "<< /Type /Font /Subtype /MMType1 /BaseFont /Helvetica >>",
           "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 0 /LastChar 0 "
           "/Widths [1] /CharProcs << >> /Encoding << /Differences [0 /a] >> >>"});
  QXPtr<QXPDFFont> tt = doc.font(3), mm = doc.font(4), t3 = doc.font(5);
  ASSERT_TRUE(tt && mm && t3);
  // Checks the chain upwards: a TrueType font also counts as a Type 1 font, a simple font, a font
  // and a counted object. Later tests cast TrueType fonts to QXPDFFontType1 on the strength of
  // this.
  for (unsigned id : {QXPDFFontTrueType::getStaticTypeID(), QXPDFFontType1::getStaticTypeID(),
                      QXPDFSimpleFont::getStaticTypeID(), QXPDFFont::getStaticTypeID(), QXRCObject::getStaticTypeID()})
    EXPECT_TRUE(tt->isA(id)) << std::hex << id;
  // The multiple master class is a sibling below Type 1, so a TrueType font must not answer to it.
  EXPECT_FALSE(tt->isA(QXPDFFontMMType1::getStaticTypeID()));
  EXPECT_EQ(utf8(tt->getTypeName()), "QXPDFFontTrueType");
  EXPECT_EQ(tt->getFontType(), QXPDFN_TrueType);
  EXPECT_EQ(mm->getFontType(), QXPDFN_MMType1);
  EXPECT_TRUE(mm->isA(QXPDFFontType1::getStaticTypeID()));
  EXPECT_EQ(t3->getFontType(), QXPDFN_Type3);
  EXPECT_TRUE(tt->isSimpleFont());
  EXPECT_FALSE(tt->isCIDFont());
  EXPECT_FALSE(tt->isVertical());
  // No /Encoding: the empty name; a Type 3 font has no /BaseFont.
  EXPECT_TRUE(tt->getEncoding().isEmpty());
  EXPECT_TRUE(t3->getBaseFont().isEmpty());
  for (const QXPDFFont* f : {tt.get(), mm.get(), t3.get()}) EXPECT_EQ(f->getCJKScript().getUScriptCode(), USCRIPT_UNKNOWN);
  // The simple fonts' vertical questions and the position vector.
  std::string s = "A";
  int pos = 0;
  float vx = 7, vy = 9;
  // A simple font answers the vertical question with its horizontal width, here Helvetica's 667
  // for "A", and moves one byte. The position vector is left as the caller set it, hence the odd
  // starting values 7 and 9.
  EXPECT_EQ(tt->getGlyphWidthV(s, pos, vx, vy), 667);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(vx, 7);
  EXPECT_EQ(vy, 9);
  EXPECT_EQ(tt->getVerticalPosition(), 0);
}

TEST(FontFamily, UnicodeStringCopies) {
  QXPDFUnicodeString a;
  a.text = UnicodeString(u"ab");
  a.nchars = {1, 1};
  QXPDFUnicodeString b(a);
  // Clearing the source after the copy shows that the copy has its own text and counts.
  a.clear();
  EXPECT_TRUE(a.getUnicodeString().isEmpty());
  EXPECT_TRUE(a.getNChars().empty());
  EXPECT_EQ(b.getNChars().size(), 2u);
  EXPECT_EQ(utf8(b.getUnicodeString()), "ab");
}

// --- Simple fonts --------------------------------------------------------------------------

TEST(SimpleFont, StandardFontWithoutDescriptor) {
  Doc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  QXPtr<QXPDFFont> f = readOne(doc);
  ASSERT_TRUE(f);
  EXPECT_TRUE(doc.warnings.empty());
  // The dictionary has no /FontDescriptor, yet a descriptor is expected below: for a standard font
  // it is filled from built-in data.
  EXPECT_EQ(f->getBase14Font(), QXPDFN_Helvetica);
  const QXPDFFontDescriptor* d = f->getFontDescriptor();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->getFlags(), 4u);
  EXPECT_EQ(d->getFontBBox(), QXPDFRect(-166, -225, 1000, 931));
  EXPECT_EQ(d->getFontWeight(), 500);
  std::string s = "A";
  int pos = 0;
  EXPECT_EQ(f->getGlyphWidth(s, pos), 667);
  // No /Encoding and no /Widths: StandardEncoding's quoteright.
  s = "'";
  // The first call moved pos to 1. Without the reset the next one would start at the end of the
  // one-byte string and answer 0.
  pos = 0;
  // Code 0x27 is quoteright in StandardEncoding, 222 wide in Helvetica. In WinAnsiEncoding the
  // same code is quotesingle, which is 191 wide.
  EXPECT_EQ(f->getGlyphWidth(s, pos), 222);
}

// An alias such as Arial,Bold stands for a standard font only while the dictionary has no
// descriptor; with one, the font counts as a font of its own. The exact name Courier stays
// standard either way. An unknown style, as in Times,Foo, falls back to the regular face of the
// family.
TEST(SimpleFont, StandardFontSelection) {
  struct Case {
    const char* baseFont;
    bool descriptor;
    QXPDFNameEnum standard;
  } cases[] = {
      {"Arial,Bold", false, QXPDFN_Helvetica_2DBold},
      {"Arial,Bold", true, QXPDFN_empty},
      {"Times,Foo", false, QXPDFN_Times_2DRoman},
      {"Courier", true, QXPDFN_Courier},
  };
  for (const Case& c : cases) {
    Doc doc({std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + c.baseFont +
             " /FirstChar 32 /LastChar 32 /Widths [250]" + (c.descriptor ? " /FontDescriptor " + kDescriptor : "") +
             " >>"});
    QXPtr<QXPDFFont> f = readOne(doc);
    ASSERT_TRUE(f) << c.baseFont;
    EXPECT_EQ(f->getBase14Font(), c.standard) << c.baseFont << " " << c.descriptor;
  }
}

TEST(SimpleFont, ListedWidthsWinOverBuiltInMetrics) {
  // /Widths given: they answer, also for a standard font with a predefined encoding.
  Doc listed({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 "
              "/LastChar 128 /Widths [" + [] {
                // Each code from 32 to 128 gets its own number as width, so an answer shows at
                // once which entry was read.
                std::string w;
                for (int i = 32; i <= 128; ++i) w += std::to_string(i) + " ";
                return w;
              }() + "] >>"});
  QXPtr<QXPDFFont> f = readOne(listed);
  ASSERT_TRUE(f);
  std::string s = "'\x80";
  int pos = 0;
  // The two calls share pos: the first reads 0x27 and gives 39, the second goes on at the next
  // byte, 0x80, and gives 128.
  EXPECT_EQ(f->getGlyphWidth(s, pos), 39);
  EXPECT_EQ(f->getGlyphWidth(s, pos), 128);
  // Without /Widths the metrics answer by glyph name: quotesingle 191, Euro 556.
  Doc builtIn({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
  f = readOne(builtIn);
  ASSERT_TRUE(f);
  // The same string is measured again from its start, now against the font without /Widths.
  pos = 0;
  EXPECT_EQ(f->getGlyphWidth(s, pos), 191);
  EXPECT_EQ(f->getGlyphWidth(s, pos), 556);
  EXPECT_EQ(f->getEncoding(), QXName("WinAnsiEncoding"));
}

// The range 32 to 126 asks for 95 widths but only 90 are given. They cover codes 32 to 121, so "y"
// takes the last one and "z" is the first without a width. The mismatch is warned about once and
// the given widths stay in use.
TEST(SimpleFont, WidthCountMismatch) {
  std::string widths;
  for (int i = 0; i < 90; ++i) widths += "500 ";
  Doc doc({"<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FirstChar 32 /LastChar 126 /Widths [" + widths +
           "] /FontDescriptor " + kDescriptor + " >>"});
  QXPtr<QXPDFFont> f = readOne(doc);
  ASSERT_TRUE(f);
  EXPECT_EQ(doc.count(1090), 1);
  std::string s = "yz";  // 121 and 122
  int pos = 0;
  EXPECT_EQ(f->getGlyphWidth(s, pos), 500);
  EXPECT_EQ(f->getGlyphWidth(s, pos), 333);  // MissingWidth
  // Past the end of the string nothing moves.
  EXPECT_EQ(f->getGlyphWidth(s, pos), 0);
  // A caller that loops on pos must test it against the length itself: at the end the call returns
  // 0 and leaves pos alone.
  EXPECT_EQ(pos, 2);
}

// Shows which failures still yield a font. Type 1 and TrueType fonts with bad entries get a
// standard font instead. A Type 3 font has no such substitute and comes back null, as does a
// dictionary without /Subtype. A missing /Type only causes a warning.
TEST(SimpleFont, ReadingFailures) {
  struct Case {
    const char* dict;
    // This code must be reported exactly once; other codes are not compared, so a case may cause
    // further warnings.
    int32_t code;
    bool built;
  } cases[] = {
      // A simple font refused for a bad entry stands on a standard font (Helvetica without a
      // /BaseFont), as one without a descriptor does.
      {"<< /Type /Font /Subtype /Type1 /FirstChar 0 >>", 1067, true},                            // no /BaseFont
      {"<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FirstChar 0 /LastChar 0 /Widths [1] >>", 1067, true},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 0 /LastChar 1 /Widths [1 /x] >>", 1088, true},
      {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 0 /LastChar 0 "
       "/Widths [1] /CharProcs << >> >>", 1067, false},                                           // Type 3 without /Encoding
      {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 0 /LastChar 0 "
       "/Widths [1] /CharProcs << >> /Encoding /StandardEncoding >>", 1067, false},
      {"<< /Subtype /Type1 /BaseFont /Courier >>", 1068, true},                                   // no /Type
      {"<< /Type /Font /BaseFont /Courier >>", 1067, false},                                      // no /Subtype
  };
  for (const Case& c : cases) {
    Doc doc({c.dict});
    QXPtr<QXPDFFont> f = readOne(doc);
    EXPECT_EQ(f != nullptr, c.built) << c.dict;
    EXPECT_EQ(doc.count(c.code), 1) << c.dict;
  }
}

TEST(SimpleFont, Type3WidthsAndGetters) {
  // Type 3 widths are in glyph space and are scaled by the font matrix to thousandths: 500 * 0.001
  // and 50 * 0.01 both give 0.5, which is reported as 500. The comparison allows for float
  // rounding because of this product.
  for (auto [matrix, w] : {std::pair<std::string, std::string>{"[0.001 0 0 0.001 0 0]", "500"}, {"[0.01 0 0 0.01 0 0]", "50"}}) {
    Doc doc({"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix " + matrix +
                 " /FirstChar 65 /LastChar 65 /Widths [" + w +
                 "] /CharProcs << /a 4 0 R >> /Encoding << /Differences [65 /a] >> /Resources << /ProcSet [/PDF] >> >>",
             stream("", "0 0 750 750 d1 0 0 m 1 1 l S")});
    QXPtr<QXPDFFont> f = readOne(doc);
    ASSERT_TRUE(f);
    std::string s = "A";
    int pos = 0;
    EXPECT_FLOAT_EQ(f->getGlyphWidth(s, pos), 500) << matrix;
    const auto* t3 = static_cast<const QXPDFFontType3*>(f.get());
    EXPECT_EQ(t3->getFontBBox(), QXPDFRect(0, 0, 750, 750));
    EXPECT_TRUE(t3->getResources() && t3->getResources()->isDictionary());
    // The name comes from /Differences, which puts /a at code 65.
    EXPECT_STREQ(t3->getCharName('A'), "a");
    ASSERT_TRUE(t3->getCharacterEncoding());
    // The name is the link from code to drawing: code 65 gives "a", and "a" finds the content
    // stream in /CharProcs, object 4.
    QXPtr<QXPDFBuffer> proc = t3->getCharacterEncoding()->getGlyphProcedure("a");
    ASSERT_TRUE(proc);
    EXPECT_EQ(proc->toString(), "0 0 750 750 d1 0 0 m 1 1 l S");
  }
}

TEST(SimpleFont, GlyphNamesAndReencoding) {
  Doc doc({"<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FirstChar 0 /LastChar 0 /Widths [0] /FontDescriptor " +
               kDescriptor + " /Encoding << /Differences [65 /Alpha] >> >>",
           "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
  QXPtr<QXPDFFont> tt = doc.font(3), courier = doc.font(4);
  ASSERT_TRUE(tt && courier);
  // This cast holds for both fonts, since the TrueType class derives from the Type 1 class.
  const auto* t = static_cast<const QXPDFFontType1*>(tt.get());
  // An /Encoding dictionary without /BaseEncoding starts from StandardEncoding. The differences
  // then replace single codes: 65 becomes Alpha while 66 keeps "B".
  EXPECT_EQ(t->getEncoding(), QXName("StandardEncoding"));
  EXPECT_STREQ(t->getCharName('A'), "Alpha");
  EXPECT_STREQ(t->getCharName('B'), "B");
  const auto* c = static_cast<const QXPDFFontType1*>(courier.get());
  // StandardEncoding has no glyph at 0x80; the answer is an empty string, not a null pointer.
  EXPECT_STREQ(c->getCharName(0x80), "");
  // StandardEncoding's quoteright is WinAnsi's 0x92; an encoding outside the seven gives "".
  EXPECT_EQ(c->getCharNameString("A'", QXPDFName(QXPDFN_WinAnsiEncoding)), "A\x92");
  EXPECT_EQ(c->getCharNameString("A", QXPDFName(QXPDFN_Identity_2DH)), "");
  EXPECT_EQ(c->getCharNameString("A", QXPDFName()), "");  // no encoding of its own
  // An empty encoding name means the font's own. This font has an /Encoding, so "B" goes to its
  // glyph name and back to the same code, while Courier above has none and gives "".
  EXPECT_EQ(t->getCharNameString("B", QXPDFName()), "B");
}

// --- Text to Unicode -----------------------------------------------------------------------

// Codes of one of a document's fonts, the text they map to (UTF-8), the codes each
// character took and whether the font maps them.
struct UnicodeCase {
  // An object number in the document, not an index into the list of fonts.
  uint32_t font;
  std::string codes;
  const char* text;
  // Holds one entry per code: the number of UTF-16 units the code produced. A code mapped to "fi"
  // gives 2, and so does one character outside the BMP, because it takes a surrogate pair.
  std::vector<int> counts;
  bool mapped;
};

// Each case's mapping, into a result that held other text before.
template <size_t N>
void expectUnicode(const Doc& doc, const UnicodeCase (&cases)[N]) {
  for (const UnicodeCase& c : cases) {
    // Reading the font anew for each case is harmless, as the document's cache returns the same
    // one. A fatal failure on the next line leaves only this helper, not the test that called it.
    QXPtr<QXPDFFont> f = doc.font(c.font);
    ASSERT_TRUE(f) << c.font;
    QXPDFUnicodeString u;
    // The old text and the count 9 must be gone afterwards, also where nothing is mapped: those
    // cases expect empty text and no counts.
    u.text = UnicodeString(u"old");
    u.nchars = {9};
    EXPECT_EQ(f->getUnicodeString(c.codes, u), c.mapped) << c.font << ' ' << c.text;
    EXPECT_EQ(utf8(u.text), c.text) << c.font;
    EXPECT_EQ(counts(u), c.counts) << c.font << ' ' << c.text;
  }
}

TEST(FontUnicode, SimpleFonts) {
  // Code 1 maps to two characters, "f" and "i". Code 2 maps to the surrogate pair D83D DE00, which
  // is U+1F600. Other codes are left out on purpose, so that "A" has to come from the encoding.
  const std::string fi = stream("", toUnicodeProgram("1 beginbfchar <01> <00660069> endbfchar\n"
                                                     "1 beginbfchar <02> <D83DDE00> endbfchar"));
  Doc doc({"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding >>",
           "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
           "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding /ToUnicode 6 0 R >>", fi,
           "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"});
  // The literal "\x01" "A" is split because a hex escape takes as many hex digits as follow;
  // joined, it would be the single byte 0x1A.
  const UnicodeCase cases[] = {
      {3, "AB\x80", "AB\xE2\x82\xAC", {1, 1, 1}, true},
      {3, "A\x81", "A\xE2\x80\xA2", {1, 1}, true},  // WinAnsi's bullet for an unused code
      {3, "", "", {}, false},
      {4, "'", "\xE2\x80\x99", {1}, true},          // through StandardEncoding's glyph name
      {5, "\x01" "A", "fiA", {2, 1}, true},          // unmapped by the ToUnicode: the encoding
      {5, "\x02", "\xF0\x9F\x98\x80", {2}, true},   // outside the BMP
      {7, "a", "\xCE\xB1", {1}, true},                // Symbol without /Encoding: its own glyph names
  };
  expectUnicode(doc, cases);
  EXPECT_TRUE(doc.font(5)->hasToUnicode());
}

// --- Type 0 fonts and CID fonts ------------------------------------------------------------

TEST(Type0Font, CodesCIDsAndGlyphs) {
  // Big-endian glyph numbers, two bytes per CID: CIDs 0 to 4 map to 0, 7, 8, 9 and 0x0102. The
  // explicit length 10 is needed because the literal starts with a zero byte.
  const std::string map = std::string("\x00\x00\x00\x07\x00\x08\x00\x09\x01\x02", 10);
  Doc doc({type0("/Identity-H"), cidFont("/CIDToGIDMap 5 0 R", kJapan1, "CIDFontType2"), stream("", map)});
  QXPtr<QXPDFFont> f = readOne(doc);
  ASSERT_TRUE(f);
  const auto* t0 = static_cast<const QXPDFFontType0*>(f.get());
  std::string s = "\x12\x34";
  int pos = 0;
  EXPECT_EQ(t0->getCID(s, pos), 0x1234);
  EXPECT_EQ(pos, 2);
  EXPECT_FALSE(t0->isVertical());
  // Holds the two-byte codes 4 and 5 and one stray byte.
  s = std::string("\x00\x04\x00\x05\x00", 5);
  pos = 0;
  // CID 4 reads bytes 8 and 9 of the map, 01 02. CID 5 would need bytes 10 and 11, which lie past
  // its end, so the next call gives 0xFFFF.
  EXPECT_EQ(t0->getGID(s, pos), 0x0102);
  EXPECT_EQ(t0->getGID(s, pos), 0xFFFF);
  EXPECT_EQ(t0->getCID(s, pos), 0);  // one byte left: that byte alone
  EXPECT_EQ(pos, 5);
  ASSERT_TRUE(t0->getDescendantFont());
  EXPECT_EQ(t0->getDescendantFont()->getFontType(), QXPDFN_CIDFontType2);
  // The script is derived from the descendant's /CIDSystemInfo, here the ordering Japan1.
  EXPECT_EQ(t0->getCJKScript().getUScriptCode(), USCRIPT_JAPANESE);
  // Compares pointers: the Type 0 font hands out its descendant's descriptor and has no copy.
  EXPECT_EQ(t0->getFontDescriptor(), t0->getDescendantFont()->getFontDescriptor());
  // A CIDFontType0 descendant: the map is not read, the glyph is the CID.
  Doc cff({type0("/Identity-H"), cidFont("/CIDToGIDMap 5 0 R"), stream("", map)});
  f = readOne(cff);
  ASSERT_TRUE(f);
  pos = 0;
  s = std::string("\x00\x04", 2);
  EXPECT_EQ(static_cast<const QXPDFFontType0*>(f.get())->getGID(s, pos), 4);
}

TEST(Type0Font, WritingModes) {
  const std::string vertical =
      stream("/Type /CMap /CMapName /Vert", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /WMode 1 def\n"
                                            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                            "1 begincidrange <0000> <FFFF> 0 endcidrange\nendcmap end end");
  // Maps <41> to CID 5 but declares no code space range, so the mapping is never reached: the code
  // is expected to give CID 0 below.
  const std::string empty = stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                       "1 begincidchar <41> 5 endcidchar\nendcmap end end");
  // Numbering: 3 is Identity-V, 4 the shared CID font, 5 the predefined vertical CMap, 6 uses the
  // stream in 7, and 8 uses the stream in 9.
  Doc doc({type0("/Identity-V"), cidFont(""), type0("/UniJIS-UCS2-V"), type0("7 0 R"), vertical, type0("9 0 R"),
           empty});
  QXPtr<QXPDFFont> identityV = doc.font(3), uniV = doc.font(5), embedded = doc.font(6), noRanges = doc.font(8);
  ASSERT_TRUE(identityV && uniV && embedded && noRanges);
  EXPECT_TRUE(identityV->isVertical());
  // isVertical and getWMode are separate answers. For Identity-V only the first is true, whereas
  // the predefined CMap in the next check sets both, so code must not use one for the other.
  EXPECT_FALSE(identityV->getWMode());
  EXPECT_TRUE(uniV->isVertical());
  EXPECT_TRUE(uniV->getWMode());
  EXPECT_TRUE(embedded->isVertical());
  // The name is taken from the stream's dictionary; the program inside does not define one.
  EXPECT_EQ(embedded->getEncoding(), QXName("Vert"));
  EXPECT_TRUE(noRanges->getEncoding().isEmpty());  // no /CMapName
  // Without a codespace range every byte is a code of its own with CID 0.
  std::string s = "AB";
  int pos = 0;
  EXPECT_EQ(static_cast<const QXPDFFontType0*>(noRanges.get())->getCID(s, pos), 0);
  EXPECT_EQ(pos, 1);
}

TEST(Type0Font, UnicodeOfCodes) {
  // Maps 3042 to "A" instead of the character U+3042, so the result tells whether the ToUnicode
  // map or the encoding answered.
  const std::string tu = stream("", toUnicodeProgram("1 beginbfchar <3042> <0041> endbfchar", "<0000> <FFFF>"));
  Doc doc({type0("/UniJIS-UTF8-H"), cidFont(""), type0("/UniJIS-UTF32-H"), type0("/UniJIS-UCS2-H", "/ToUnicode 8 0 R"),
           type0("/Identity-H"), tu, type0("/Identity-H", "", "[10 0 R]"),
           cidFont("", "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"),
           type0("/Identity-H", "/ToUnicode 8 0 R")});
  // With a Unicode CMap the codes are decoded directly: E3 81 82 is one code and gives U+3042. A
  // malformed or cut-off sequence gives U+FFFF, with a count of 1. With Identity-H the ToUnicode
  // map comes first, then the table of the collection: in the last case 3042 gives "A" by the map
  // and 0022, which the map lacks, gives "A" as CID 34.
  const UnicodeCase cases[] = {
      {3, "\xE3\x81\x82", "\xE3\x81\x82", {1}, true},
      {3, "\xC3\x41", "\xEF\xBF\xBF", {1}, true},      // a lead byte without its continuation
      {3, "\xE3", "\xEF\xBF\xBF", {1}, true},
      {5, std::string("\x00\x01\x30\x42\x00\x00", 6), "\xF0\x93\x81\x82", {2}, true},  // U+13042; two bytes left over
      {6, "\x30\x42", "\xE3\x81\x82", {1}, true},      // the ToUnicode is not asked
      {7, std::string("\x00\x22", 2), "A", {1}, true},                 // Adobe-Japan1 CID 34
      {9, std::string("\x00\x22", 2), "", {}, false},                  // Adobe-Identity without ToUnicode
      {11, std::string("\x30\x42\x00\x22", 4), "AA", {1, 1}, true},  // ToUnicode, then the Japan1 table
  };
  expectUnicode(doc, cases);
}

// The script depends on the ordering, but only under the registry Adobe: Foo with Japan1 stays
// unknown. Japan2 counts as Japanese like Japan1.
TEST(Type0Font, Scripts) {
  struct Case {
    const char* info;
    UScriptCode script;
  } cases[] = {
      {"<< /Registry (Adobe) /Ordering (Japan2) /Supplement 0 >>", USCRIPT_JAPANESE},
      {"<< /Registry (Adobe) /Ordering (GB1) /Supplement 5 >>", USCRIPT_SIMPLIFIED_HAN},
      {"<< /Registry (Adobe) /Ordering (CNS1) /Supplement 5 >>", USCRIPT_TRADITIONAL_HAN},
      {"<< /Registry (Adobe) /Ordering (Korea1) /Supplement 2 >>", USCRIPT_KOREAN},
      {"<< /Registry (Foo) /Ordering (Japan1) /Supplement 6 >>", USCRIPT_UNKNOWN},
  };
  for (const Case& c : cases) {
    Doc doc({type0("/Identity-H"), cidFont("", c.info)});
    QXPtr<QXPDFFont> f = readOne(doc);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->getCJKScript().getUScriptCode(), c.script) << c.info;
  }
}

// Widths of a CID through a Type 0 font: CID, horizontal width, vertical advance, vx, vy.
struct WidthCase {
  const char* entries;
  bool vertical;
  // Rows for horizontal fonts may stop after the width; the remaining floats are then zero and are
  // not compared.
  std::vector<std::array<float, 5>> expected;
  // The complete list in order, so an unexpected extra warning fails the case as well.
  std::vector<int32_t> warnings;
};

TEST(CIDFont, Widths) {
  // Without entries the width is 1000, the vertical advance 1000, vx half the width and vy 880:
  // "/W [1 [600]]" gives vx 300. A /W2 displacement of -900 is reported as an advance of 900. With
  // "/DW2 [880 0]" the advance is the horizontal width, 700. Damaged arrays keep what came before
  // the bad part: "/W [1 [500 /x 600]]" still gives CID 1 its 500, while CID 2 falls back to 1000.
  const WidthCase cases[] = {
      {"", false, {{1, 1000, 0, 0, 0}}, {}},
      {"/DW 500", false, {{1, 500, 0, 0, 0}}, {}},
      {"/W [1 [500 600] 10 20 300]", false, {{1, 500}, {2, 600}, {3, 1000}, {10, 300}, {20, 300}, {21, 1000}}, {}},
      {"/W [10 20 300 1 [500]]", false, {{1, 500}, {15, 300}}, {}},
      {"/W [1 [500 /x 600]]", false, {{1, 500}, {2, 1000}}, {1088}},
      {"/W [1 2]", false, {{1, 1000}, {2, 1000}}, {1090}},
      {"/W [1 (x) 3]", false, {{1, 1000}}, {1088}},
      {"/DW2 [900]", true, {{1, 1000, 1000, 500, 900}}, {1092}},
      {"/W [1 [600]]", true, {{1, 600, 1000, 300, 880}}, {}},
      {"/W2 [5 [-900 250 800]]", true, {{5, 1000, 900, 250, 800}, {6, 1000, 1000, 500, 880}}, {}},
      {"/W2 [5 9 -1000 500 880]", true, {{5, 1000, 1000, 500, 880}, {9, 1000, 1000, 500, 880}}, {}},
      {"/DW2 [880 0] /DW 700", true, {{3, 700, 700, 350, 880}}, {}},
      {"/W2 [5 [-900 250]]", true, {{5, 1000, 1000, 500, 880}}, {1090}},
  };
  for (const WidthCase& c : cases) {
    Doc doc({type0(c.vertical ? "/Identity-V" : "/Identity-H"), cidFont(c.entries)});
    QXPtr<QXPDFFont> f = readOne(doc);
    ASSERT_TRUE(f) << c.entries;
    // Copied right after the font is read, so the comparison covers the parsing of the width
    // arrays and not the queries that follow.
    std::vector<int32_t> warned = doc.warnings;
    EXPECT_EQ(warned, c.warnings) << c.entries;
    for (const auto& e : c.expected) {
      const uint16_t cid = static_cast<uint16_t>(e[0]);
      // The Identity CMaps take the two bytes, high byte first, as the CID, so CID 10 is written
      // 00 0A. The casts are needed because narrowing to char is not allowed inside braces.
      const std::string code = {static_cast<char>(cid >> 8), static_cast<char>(cid & 0xFF)};
      int pos = 0;
      // The same call gives the width in a horizontal font and the advance in a vertical one,
      // which is why the expected column changes below.
      const float width = f->getGlyphWidth(code, pos);
      EXPECT_EQ(pos, 2);
      if (!c.vertical) {
        EXPECT_EQ(width, e[1]) << c.entries << " CID " << cid;
        continue;
      }
      EXPECT_EQ(width, e[2]) << c.entries << " CID " << cid;
      // No case expects -1, so a value that was never written would show.
      float vx = -1, vy = -1;
      pos = 0;
      EXPECT_EQ(f->getGlyphWidthV(code, pos, vx, vy), e[2]) << c.entries;
      EXPECT_EQ(vx, e[3]) << c.entries << " CID " << cid;
      EXPECT_EQ(vy, e[4]) << c.entries << " CID " << cid;
    }
  }
}

// A CID font read without its Type 0 parent has no CMap to split codes with. Measuring text
// therefore gives 0 and moves one byte, and mapping to Unicode fails.
TEST(CIDFont, OnItsOwn) {
  Doc doc({cidFont("/DW2 [800 -900] /CIDToGIDMap /Foo", kJapan1, "CIDFontType2")});
  QXPtr<QXPDFFont> f = readOne(doc);
  ASSERT_TRUE(f);
  EXPECT_EQ(doc.count(1068), 1);  // a map name other than /Identity
  std::string s = "ABC";
  int pos = 0;
  EXPECT_EQ(f->getGlyphWidth(s, pos), 0);
  EXPECT_EQ(pos, 1);
  // Both numbers come from /DW2: the first is the vertical origin, the second the displacement
  // with its sign kept, unlike the advance that a Type 0 font reports.
  EXPECT_EQ(f->getVerticalPosition(), 800);
  EXPECT_EQ(f->getVerticalDisplacement(), -900);
  QXPDFUnicodeString u;
  u.text = UnicodeString(u"kept");
  EXPECT_FALSE(f->getUnicodeString(s, u));
  // Unlike the simple and Type 0 fonts, which clear the result first, the CID font leaves the
  // caller's text alone when it fails.
  EXPECT_EQ(utf8(u.text), "kept");
  QXName registry, ordering;
  int supplement = 0;
  static_cast<const QXPDFCIDFont*>(f.get())->getCIDSystemInfo(registry, ordering, supplement);
  EXPECT_EQ(registry, QXName("Adobe"));
  EXPECT_EQ(ordering, QXName("Japan1"));
  EXPECT_EQ(supplement, 6);
  EXPECT_TRUE(f->getEncoding().isEmpty());
}

// --- Descriptors and embedded fonts --------------------------------------------------------

TEST(FontDescriptor, Values) {
  // Weight 400 and stretch 5 are the defaults and are kept when a value is refused. A weight must
  // be a whole hundred: 700.0 passes, 450 and 400.5 do not. /Flags is required, and so is
  // /FontBBox except for Type 3. Missing /CapHeight and /StemV cause one warning each, yet the
  // read succeeds.
  struct Case {
    const char* entries;
    const char* subtype;
    bool ok;
    std::vector<int32_t> warnings;
    int weight, stretch;
  } cases[] = {
      {"/Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 /Descent -1", "Type1", true, {1067, 1067}, 400, 5},
      {"/Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 /Descent -1 /CapHeight 1 /StemV 1 /FontWeight 450",
       "Type1", true, {1068}, 400, 5},
      {"/Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 /Descent -1 /CapHeight 1 /StemV 1 /FontWeight 700.0",
       "Type1", true, {}, 700, 5},
      {"/Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 /Descent -1 /CapHeight 1 /StemV 1 /FontWeight 400.5",
       "Type1", true, {1068}, 400, 5},
      {"/Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 /Descent -1 /CapHeight 1 /StemV 1 /FontStretch /Narrow",
       "Type1", true, {1068}, 400, 5},
      {"/Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 /Descent -1 /CapHeight 1 /StemV 1 /FontStretch /Condensed",
       "Type1", true, {}, 400, 3},
      {"/Flags 4 /ItalicAngle 0", "Type3", true, {}, 400, 5},
      {"/Flags 4 /ItalicAngle 0", "Type1", false, {1067}, 400, 5},
      {"/FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 /Descent -1", "Type1", false, {1067}, 400, 5},
  };
  for (const Case& c : cases) {
    Doc doc({std::string("<< ") + c.entries + " >>"});
    QXPtr<QXPDFObjectDictionary> dict(doc.object(3).get());
    ASSERT_TRUE(dict);
    QXPDFFontDescriptor d;
    // The descriptor is reference counted but lives on the stack. The extra reference keeps the
    // count above zero when a counted pointer to it comes and goes, so nothing tries to delete it.
    d.addRef();
    // The subtype is a parameter because the required entries depend on it: the same two entries
    // are enough for Type 3 and refused for Type 1.
    EXPECT_EQ(doc.context()->readFontDescriptor(d, dict.get(), QXPDFName(std::string(c.subtype))), c.ok) << c.entries;
    EXPECT_EQ(doc.warnings, c.warnings) << c.entries;
    EXPECT_EQ(d.getFontWeight(), c.weight) << c.entries;
    EXPECT_EQ(d.getFontStretch(), c.stretch) << c.entries;
  }
}

// The dictionary has neither /Type nor /FontName. The Values test reads such dictionaries without
// a word about it; strict checking adds two warnings, in this order, but still accepts the
// descriptor.
TEST(FontDescriptor, StrictChecks) {
  Doc doc({"<< /Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 >>"}, true);
  QXPtr<QXPDFObjectDictionary> dict(doc.object(3).get());
  QXPtr<QXPDFFontDescriptor> d(new QXPDFFontDescriptor());
  EXPECT_TRUE(doc.context()->readFontDescriptor(*d, dict.get(), QXPDFName(QXPDFN_Type3)));
  EXPECT_EQ(doc.warnings, (std::vector<int32_t>{1068, 1067}));
}

TEST(FontDescriptor, FilesPanoseAndCharSet) {
  const std::string base = "/Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 /Descent -1 /CapHeight 1 /StemV 1 ";
  Doc doc({"<< " + base + "/FontFile2 4 0 R /FontFile3 5 0 R /CharSet (/A/B/C) >>",
           stream("/Length1 1000 /Length2 2000 /Length3 532", "TTF"), stream("/Subtype /OpenType", "OTF"),
           "<< " + base + "/Style << /Panose <0801020B0604020202020204> >> /Lang /ja /FD << /Roman " + kDescriptor +
               " /Bad 3 >> >>",
           "<< " + base + "/Style << /Panose <08010203040506070809> >> >>",
           "<< " + base + "/FontFile3 9 0 R >>", stream("", "CFF")});
  QXPtr<QXPDFObjectDictionary> files(doc.object(3).get());
  QXPtr<QXPDFFontDescriptor> d(new QXPDFFontDescriptor());
  ASSERT_TRUE(doc.context()->readFontDescriptor(*d, files.get(), QXPDFName(QXPDFN_Type1)));
  ASSERT_TRUE(d->getFontFile());
  // Both /FontFile2 and /FontFile3 are present, and the first of them is taken.
  EXPECT_EQ(d->getFontFileType(), QXPDFN_FontFile2);
  EXPECT_EQ(d->getFontFile()->getFontBuffer()->toString(), "TTF");
  EXPECT_EQ(d->getFontFile()->getLength1(), 1000);
  EXPECT_EQ(d->getFontFile()->getLength2(), 2000);
  EXPECT_EQ(d->getFontFile()->getLength3(), 532);
  // The string /A/B/C is split at its slashes into three names.
  EXPECT_EQ(d->getCharSet(), (std::set<QXName>{QXName("A"), QXName("B"), QXName("C")}));
  QXPtr<QXPDFFontDescriptor> tt(new QXPDFFontDescriptor());
  ASSERT_TRUE(doc.context()->readFontDescriptor(*tt, files.get(), QXPDFName(QXPDFN_TrueType)));
  // Only the subtype differs from the read above: /CharSet is used for Type 1 and ignored for
  // TrueType.
  EXPECT_TRUE(tt->getCharSet().empty());

  QXPtr<QXPDFFontDescriptorCID> cid(new QXPDFFontDescriptorCID());
  // The temporary pointer lives until the end of the whole expression, so the raw dictionary
  // pointer stays valid during the call.
  ASSERT_TRUE(doc.context()->readFontDescriptorCID(*cid, QXPtr<QXPDFObjectDictionary>(doc.object(6).get()).get(),
                                                   QXPDFName(QXPDFN_CIDFontType2)));
  // The /Panose string has 12 bytes. The first two, 08 and 01, are the family class and subclass;
  // the other ten fill the PANOSE fields in order, so 02 0B 06 04 becomes 2, 11, 6, 4.
  EXPECT_EQ(cid->getFamilyClass(), 8);
  EXPECT_EQ(cid->getFamilySubclass(), 1);
  const QXFontService_NS::PANOSE& p = cid->getPanose();
  EXPECT_EQ(std::vector<int>({p.bFamilyType, p.bSerifStyle, p.bWeight, p.bProportion, p.bContrast, p.bStrokeVariation,
                              p.bArmStyle, p.bLetterform, p.bMidline, p.bXHeight}),
            std::vector<int>({2, 11, 6, 4, 2, 2, 2, 2, 2, 4}));
  EXPECT_EQ(cid->getLang().getLanguage(), UnicodeString(u"ja"));
  // /FD holds two entries, but /Bad is a number and not a dictionary, so only /Roman is kept.
  EXPECT_EQ(cid->getFD().size(), 1u);
  EXPECT_TRUE(cid->isA(QXPDFFontDescriptor::getStaticTypeID()));
  doc.warnings.clear();
  QXPtr<QXPDFFontDescriptorCID> shortPanose(new QXPDFFontDescriptorCID());
  ASSERT_TRUE(doc.context()->readFontDescriptorCID(*shortPanose, QXPtr<QXPDFObjectDictionary>(doc.object(7).get()).get(),
                                                   QXPDFName(QXPDFN_CIDFontType0)));
  // This string has only 10 bytes and is dropped as a whole: the family class stays 0 although the
  // first byte is 08.
  EXPECT_EQ(doc.count(1067), 1);
  EXPECT_EQ(shortPanose->getFamilyClass(), 0);
  EXPECT_EQ(shortPanose->getPanose().bFamilyType, 0);
  // /FontFile3 without /Subtype: no embedded font, the descriptor still read.
  doc.warnings.clear();
  QXPtr<QXPDFFontDescriptor> noSubtype(new QXPDFFontDescriptor());
  ASSERT_TRUE(doc.context()->readFontDescriptor(*noSubtype, QXPtr<QXPDFObjectDictionary>(doc.object(8).get()).get(),
                                                QXPDFName(QXPDFN_Type1)));
  EXPECT_EQ(doc.count(1067), 1);
  EXPECT_FALSE(noSubtype->getFontFile());
}

// --- Font dictionaries and the cache -------------------------------------------------------

TEST(FontCache, OneFontPerDictionary) {
  Doc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
           "[<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>]",
           "<< /Type /Font /Subtype /OpenType /BaseFont /X >>"});
  QXPtr<QXPDFFont> a = doc.font(3), b = doc.font(3);
  ASSERT_TRUE(a);
  // Compares the pointers, not the contents: the second read must return the very same font.
  EXPECT_EQ(a.get(), b.get());
  // For an indirect dictionary the id is its object number.
  EXPECT_EQ(a->getId(), 3u);
  // A direct dictionary: found again under its own key, with the top bit set.
  QXPtr<QXPDFObjectArray> array(doc.object(4).get());
  // A dictionary inside an array has no object number of its own, so its cache key has to come
  // from elsewhere. The top bit keeps such keys apart from object numbers.
  QXPDFObjectPtr direct = array->getAt(0);
  QXPtr<QXPDFFont> c = doc.context()->readFont(direct), d = doc.context()->readFont(direct);
  ASSERT_TRUE(c);
  EXPECT_EQ(c.get(), d.get());
  EXPECT_NE(c->getId() & 0x80000000u, 0u);
  // A failed read is remembered, and warned once.
  EXPECT_FALSE(doc.font(5));
  EXPECT_FALSE(doc.font(5));
  EXPECT_EQ(doc.count(1112), 1);
}

// Covers what /DescendantFonts may hold. With two entries the font is still built, with a warning.
// An empty array, a font that is not a CID font or a missing object gives no font. Where a Type 0
// font leads back to itself, directly or through another one, reading must stop instead of
// recursing without end.
TEST(FontCache, Type0Descendants) {
  const std::string cid = cidFont("");
  struct Case {
    std::vector<std::string> objects;
    bool built;
    std::vector<int32_t> warnings;
  } cases[] = {
      {{type0("/Identity-H", "", "[]"), cid}, false, {1090}},
      {{type0("/Identity-H", "", "[4 0 R 4 0 R]"), cid}, true, {1091}},
      {{type0("/Identity-H"), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}, false, {}},
      {{type0("/Identity-H", "", "[3 0 R]")}, false, {}},  // itself
      {{type0("/Identity-H"), type0("/Identity-H", "", "[3 0 R]")}, false, {}},  // another Type 0 font
      {{type0("/Identity-H", "", "[9 0 R]"), cid}, false, {1060, 1088}},  // a missing object
      {{type0("(x)"), cid}, false, {1067}},
  };
  for (const Case& c : cases) {
    Doc doc(c.objects);
    QXPtr<QXPDFFont> f = readOne(doc);
    EXPECT_EQ(f != nullptr, c.built) << c.objects[0];
    EXPECT_EQ(doc.warnings, c.warnings) << c.objects[0];
    // A second read must agree with the first: the same font, or null again.
    EXPECT_FALSE(readOne(doc) != f);
  }
}

TEST(FontCache, EmbeddedCMapUsingItself) {
  // An embedded CMap whose usecmap names itself (no predefined CMap of that name) or a
  // predefined CMap of its own name: the chain ends.
  const char* programs[] = {"/Foo", "/UniJIS-UCS2-H"};
  for (const char* name : programs) {
    // The program calls usecmap with the same name that it then defines, so following names alone
    // would lead back to where it started.
    const std::string program = std::string("/CIDInit /ProcSet findresource begin 12 dict begin begincmap ") + name +
                                " usecmap /CMapName " + name +
                                " def 1 begincodespacerange <00> <7F> endcodespacerange endcmap end end";
    Doc doc({type0("5 0 R"), cidFont(""), stream("/Type /CMap", program)});
    QXPtr<QXPDFFont> f = readOne(doc);
    ASSERT_TRUE(f) << name;
    std::string s = std::string("\x30\x42\x41", 3);
    // The loop has no step of its own and relies on getCID to move pos. The assertion inside stops
    // the test if a call does not, where the loop would otherwise run forever.
    for (int pos = 0; pos < 3;) {
      const int before = pos;
      static_cast<const QXPDFFontType0*>(f.get())->getCID(s, pos);
      ASSERT_GT(pos, before) << name;
    }
    QXPDFUnicodeString u;
    // The result is not compared; what matters is that the call returns for codes outside the
    // one-byte range, such as none of the mappings cover.
    f->getUnicodeString(s, u);
  }
}

TEST(FontCache, HostileWidths) {
  std::string w = "/W [";
  // Read as triples, "1 1 1" means CIDs 1 to 1 with width 1, repeated several hundred thousand
  // times for the same CID. The array has to be worked through in reasonable time and still give
  // width 1.
  for (int i = 0; i < 1000000; ++i) w += "1 ";
  w += "]";
  Doc doc({type0("/Identity-H"), cidFont(w)});
  QXPtr<QXPDFFont> f = readOne(doc);
  ASSERT_TRUE(f);
  std::string s = std::string("\x00\x01", 2);
  int pos = 0;
  EXPECT_EQ(f->getGlyphWidth(s, pos), 1);
}

// A damaged ToUnicode stream is no ordinary refusal: readFont throws instead of returning null. A
// null result is remembered by the cache, whereas after an exception the next read tries again and
// throws again.
TEST(FontCache, DamagedCMapStreamThrows) {
  Doc doc({type0("/Identity-H", "/ToUnicode 5 0 R"), cidFont(""), stream("", "garbage")});
  try {
    readOne(doc);
    // Reached only if nothing was thrown; without it the test would pass silently in that case.
    ADD_FAILURE() << "no error";
  } catch (const QXPDFError& e) {
    EXPECT_EQ(e.code, 234);
  }
  // Nothing was cached for the call: the next one reads again.
  EXPECT_THROW(readOne(doc), QXPDFError);
}

TEST(FontCache, DocumentFacade) {
  Doc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "[1 2]"});
  // The public getFont takes facade objects, so the resolved internal ones are wrapped first.
  QXPtr<QXPDFObject> dict = QXPDFObject::create(doc.object(3)), array = QXPDFObject::create(doc.object(4));
  QXPtr<QXPDFFont> f = doc.pdf->getFont(dict.get());
  ASSERT_TRUE(f);
  // The facade and the internal context share one cache, so both give the same font.
  EXPECT_EQ(f.get(), doc.font(3).get());
  // An object that is not a dictionary gives null, not an exception.
  EXPECT_FALSE(doc.pdf->getFont(array.get()));
  QXPtr<QXPDF> unopened(new QXPDF());
  try {
    // A document on which begin was never called throws here, even though the dictionary itself is
    // good.
    unopened->getFont(dict.get());
    ADD_FAILURE() << "no error";
  } catch (const QXPDFError& e) {
    EXPECT_EQ(e.code, 7);
  }
}

// /F1 refers to object 4 and /F2 holds an equal dictionary inline. The cache goes by identity and
// not by content, so the two give different fonts.
TEST(FontCache, PageResourcesThroughTheFacades) {
  const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const std::string bytes = pdfcore_test::assemble(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Font << /F1 4 0 R /F2 " + helvetica +
           " >> >> >>",
       helvetica});
  std::istringstream in(bytes);
  QXPtr<QXPDF> pdf(new QXPDF());
  ASSERT_EQ(pdf->begin(in, true, static_cast<int>(bytes.size())), 0);
  QXPtr<QXPDFPage> page = pdf->getPage(1);
  ASSERT_TRUE(page);
  QXPtr<QXPDFObject> resources = page->getResource();
  QXPtr<QXPDFObject> fonts = page->lookupDictionary(resources.get(), QXPDFName(QXPDFN_Font));
  ASSERT_TRUE(fonts);
  QXPtr<QXPDFFont> f1 = pdf->getFont(page->lookupDictionary(fonts.get(), QXName("F1")).get());
  QXPtr<QXPDFFont> f2 = pdf->getFont(page->lookupDictionary(fonts.get(), QXName("F2")).get());
  ASSERT_TRUE(f1 && f2);
  EXPECT_NE(f1.get(), f2.get());
  // The indirect font is the one the document's own context reads; the direct one is found
  // again through a second lookup of the same page.
  EXPECT_EQ(pdf->getFont(page->lookupDictionary(fonts.get(), QXName("F2")).get()).get(), f2.get());
  EXPECT_EQ(f1->getId(), 4u);
  EXPECT_EQ(pdf->getImpl()->getMainContext()->readFont(
                pdf->getImpl()->getMainContext()->resolve(new QXPDFObjectIndirect(QXPDFObjectIdPair(4, 0)))).get(),
            f1.get());
}

}  // namespace font_test
