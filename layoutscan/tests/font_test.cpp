// Font objects, font binding and the colour and font tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "fake_engine.h"
#include "font.h"
#include "glyphsvc/font_info.h"
#include "tables.h"
#include "text.h"
#include "textfuncs.h"

using namespace LAYOUTSCAN;
using fake::FakeItems;
using fake::TextSpec;

namespace {

// Builds a font record for the tests from the four fields they vary. Each strncpy is given one
// byte less than its array, so the last byte is not written here, and the terminator of a name
// that fills the array has to come from the record's initial state.
PdfFontRecordTD record(int32_t flags, const char* name = "X", uint16_t weight = 400,
                       const char* subtype = "TrueType") {
  PdfFontRecordTD r;
  r.flags = flags;
  std::strncpy(r.fontName, name, sizeof r.fontName - 1);
  std::strncpy(r.subtype, subtype, sizeof r.subtype - 1);
  r.weight = weight;
  return r;
}

class Fonts : public ::testing::Test {
protected:
  // Runs once, before the first test of the suite, so the tests that call createServiceFont find
  // the font service already open.
  static void SetUpTestSuite() { QXFontService_NS::FontServiceOpen(nullptr); }
};

// fontTools' advance of each character x 1000 / unitsPerEm, for the file fontconfig
// gives for the family.
std::vector<double> fontToolsWidths(const char* family, const std::u16string& chars) {
  // Joins the character codes for the Python list, so u"AW" gives "65,87,". Python accepts the
  // trailing comma. Each char16_t is taken as one character, so a surrogate pair would go in as
  // two codes.
  std::string codes;
  for (char16_t c : chars) codes += std::to_string(static_cast<int>(c)) + ",";
  // The family name lands inside single quotes within a double-quoted shell argument, so it must
  // hold neither kind of quote nor a character the shell expands there.
  std::string cmd = std::string("/usr/bin/python3 -c \"import subprocess,sys\n"
                                "from fontTools.ttLib import TTFont\n"
                                "f=subprocess.check_output(['fc-match','-f','%{file}','") +
                    family + "']).decode()\nt=TTFont(f);u=t['head'].unitsPerEm;m=t.getBestCmap();h=t['hmtx']\n" +
                    "print(' '.join(str(h[m[c]][0]*1000.0/u) for c in [" + codes + "]))\"";
  std::vector<double> out;
  // The deleter closes the pipe on each way out, and unique_ptr does not call it for a null
  // pointer, so a failed popen needs no extra care.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return out;
  // Reading stops at the first thing that is not a number. A script that fails therefore gives a
  // short or empty vector, which the caller catches by comparing the size with the number of
  // characters.
  double v;
  while (fscanf(p.get(), "%lf", &v) == 1) out.push_back(v);
  return out;
}

}  // namespace

// A name of the standard set fills the whole entry without a font record: family, pitch, display
// name and encoding.
TEST_F(Fonts, StandardNames) {
  CPDFFont f(0, 3, u"Helvetica-Bold", "", nullptr);
  ASSERT_TRUE(f.lookupStandard());
  EXPECT_EQ(f.entry.family, 25);
  EXPECT_EQ(f.entry.pitch, 2);
  EXPECT_EQ(f.entryName(), u"Arial Bold");
  EXPECT_EQ(f.entry.index, 3);
  EXPECT_EQ(f.encoding, "English");
  // The name is matched with its case: "helvetica" is not found although "Helvetica-Bold" is.
  CPDFFont lower(0, 0, u"helvetica", "", nullptr);
  EXPECT_FALSE(lower.lookupStandard());
  EXPECT_TRUE(isStandardLatinFont(u"Courier-BoldOblique"));
  EXPECT_FALSE(isStandardLatinFont(u"Arial"));
}

// Without a database or a standard name, the entry is worked out from the PDF descriptor flags: 1
// is fixed pitch, 2 serif, 4 symbolic and 0x20 nonsymbolic. The rows with 0x20 get charset 0, the
// rows without it 128, and pitch is 1 just for the fixed-pitch row. deriveEntry returns false in
// each case although it fills the entry, so its result does not tell whether the entry was set.
TEST_F(Fonts, EntryFromDescriptorFlags) {
  struct Case { int32_t flags; const char* enc; int family, charset, pitch; };
  const Case kCases[] = {
      {0x22, "", 24, 0, 2}, {0x21, "", 26, 0, 1}, {0x20, "", 25, 0, 2},
      {4, "Japanese", 31, 128, 2}, {6, "Japanese", 30, 128, 2}, {4, "", 29, 128, 2}, {0, "", 23, 128, 2},
  };
  for (const Case& c : kCases) {
    // The flags value 4 stands in two rows, once with "Japanese" and once without an encoding, so
    // this trace alone does not tell those two apart.
    SCOPED_TRACE(c.flags);
    // The font gets the record by address. Declaring the record first makes it outlive the font.
    PdfFontRecordTD r = record(c.flags);
    CPDFFont f(0, 0, u"Foo", c.enc, &r);
    EXPECT_FALSE(f.deriveEntry());
    EXPECT_EQ(f.entry.family, c.family);
    EXPECT_EQ(f.entry.charset, c.charset);
    EXPECT_EQ(f.entry.pitch, c.pitch);
  }
  // The two weights sit on either side of the limit: 700 makes the font bold, 699 does not.
  PdfFontRecordTD heavy = record(0x20, "X", 700), light = record(0x20, "X", 699);
  CPDFFont b(0, 0, u"Foo", "", &heavy), n(0, 0, u"Foo", "", &light);
  b.deriveEntry();
  n.deriveEntry();
  EXPECT_EQ(b.bold, 1);
  EXPECT_EQ(n.bold, 0);
  // With no record there is nothing to derive from, and the family keeps its 0.
  CPDFFont none(0, 0, u"Foo", "", nullptr);
  EXPECT_FALSE(none.deriveEntry());
  EXPECT_EQ(none.entry.family, 0);
}

TEST_F(Fonts, Substitutes) {
  PdfFontRecordTD mono = record(0x21, "SomeMono");
  CPDFFont latin(0, 0, u"SomeMono", "English", &mono);
  // Both lists are empty, yet the call succeeds: it falls back to a substitute picked from the
  // flags, here the fixed-pitch Latin face for 0x21.
  ASSERT_TRUE(latin.matchFontDatabase({}, {}, mono));
  EXPECT_EQ(latin.entryName(), u"Lucida Console");
  EXPECT_EQ(latin.entry.family, 3);
  EXPECT_EQ(latin.entry.pitch, 1);
  PdfFontRecordTD gothic = record(0x01, "Gothic");
  CPDFFont jp(0, 0, u"Gothic", "Japanese", &gothic);
  // A long name stands in the entry first, so a shorter substitute that left the old tail behind
  // would fail the comparison below.
  jp.setEntryName(u"A Very Long Previous Face Name Indeed");
  jp.chooseSubstitute(gothic);
  EXPECT_EQ(jp.entryName(), u"ＭＳ ゴシック");
  EXPECT_EQ(jp.entry.charset, 128);
  // -1 has each flag bit set, the fixed-pitch one included, yet the substitute is Times New Roman
  // and not the fixed-pitch face of the first case.
  PdfFontRecordTD nodesc = record(-1, "Nothing");
  CPDFFont plain(0, 0, u"Nothing", "English", &nodesc);
  plain.chooseSubstitute(nodesc);
  EXPECT_EQ(plain.entryName(), u"Times New Roman");
  EXPECT_EQ(plain.entry.finalWord, 0x8000);
}

TEST_F(Fonts, DatabaseAndInstalledFonts) {
  FontDatabaseEntryTD d;
  d.pdfName = "MSMincho";
  // The database keeps its target name as double-byte text, while the entry gives it back in
  // UTF-16.
  d.targetName = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";  // ＭＳ 明朝
  d.entry.family = 30;
  d.entry.charset = 128;
  InstalledFontTD inst;
  inst.faceName = u"IPAMincho";
  inst.fullName = u"IPAMincho Regular";
  inst.charset = 128;
  // The six letters and the plus sign are the tag of a subset font. The lookup must leave them
  // out, or "MSMincho" in the database would not be found.
  PdfFontRecordTD r = record(-1, "ABCDEF+MSMincho");
  CPDFFont f(0, 0, u"ABCDEF+MSMincho", "", &r);
  ASSERT_TRUE(f.matchFontDatabase({inst}, {d}, r));
  EXPECT_EQ(f.databaseIndex, 0);
  EXPECT_EQ(f.entry.family, 30);
  EXPECT_EQ(f.entryName(), u"ＭＳ 明朝");
  PdfFontRecordTD ipa = record(-1, "IPAMincho");
  CPDFFont g(0, 0, u"IPAMincho", "", &ipa);
  // This name has no database row, so databaseIndex stays -1 and the installed font is used. It is
  // found by its face name, but the entry takes its full name.
  ASSERT_TRUE(g.matchFontDatabase({inst}, {d}, ipa));
  EXPECT_EQ(g.databaseIndex, -1);
  EXPECT_EQ(g.entryName(), u"IPAMincho Regular");
}

// Glyph widths through the font service equal fontTools' advances.
TEST_F(Fonts, WidthsAgreeWithFontTools) {
  struct Case { const char* family; std::u16string chars; };
  for (const Case& c : {Case{"DejaVu Sans", u"AWi.g"}, Case{"IPAexGothic", u"AWi漢あ"}}) {
    SCOPED_TRACE(c.family);
    const std::vector<double> expect = fontToolsWidths(c.family, c.chars);
    // The loops below index expect by character, so a short list has to end the test here.
    ASSERT_EQ(expect.size(), c.chars.size()) << "fontTools gave no widths";
    CPDFFont f(0, 0, u"x", "", nullptr);
    std::string fam(c.family);
    // Widening byte by byte works because both family names are plain ASCII.
    f.setEntryName(std::u16string(fam.begin(), fam.end()));
    ASSERT_TRUE(f.createServiceFont()) << f.lastError;
    FakeItems items;
    TextSpec s{c.chars};
    s.size = 10;
    s.width = 200;
    PdfItemTD item = items.text(s);
    int32_t off = 0;
    const float nobox[4] = {};
    CPDFText t(0, item, off, item.body.text.text.length, nobox);
    ASSERT_TRUE(f.measureText(t, nullptr));
    double sum = 0;
    for (size_t i = 0; i < c.chars.size(); ++i) {
      // The cache is keyed by character code. at() throws for a character that measureText did not
      // measure, which fails the test too.
      EXPECT_NEAR(f.widthCache.at(c.chars[i]), expect[i], 1e-3) << i;
      sum += expect[i];
    }
    // Advances are per 1000 units of the em, so at size 10 two advances of 600 and 400 would give
    // 10 * 1000 / 1000 = 10.
    EXPECT_NEAR(t.prop.width0, 10 * sum / 1000, 1e-3);
  }
}

TEST_F(Fonts, MeasureAdjustsTheSpacing) {
  CPDFFont f(0, 0, u"x", "", nullptr);
  f.setEntryName(u"DejaVu Sans");
  ASSERT_TRUE(f.createServiceFont());
  FakeItems items;
  const std::u16string text(20, u'A');
  // With 20 characters, a run 10 too narrow needs 10 / 20 = 0.5 less per character and gets -0.5.
  // A run 80 too narrow would need 4 less at size 10, and the spacing is left at 0.
  for (float narrower : {10.0f, 80.0f}) {
    TextSpec s{text};
    s.size = 10;
    PdfItemTD item = items.text(s);
    int32_t off = 0;
    const float nobox[4] = {};
    CPDFText t(0, item, off, item.body.text.text.length, nobox);
    // This first measurement serves to obtain width0, the natural width, from which the second one
    // gets its target.
    t.prop.width = 1e6f;
    ASSERT_TRUE(f.measureText(t, nullptr));
    t.prop.width = t.prop.width0 - narrower;
    // Cleared so that the check sees the spacing set by the second measurement and not one left by
    // the first.
    t.prop.charSpacing = 0;
    ASSERT_TRUE(f.measureText(t, nullptr));
    EXPECT_FLOAT_EQ(t.prop.charSpacing, narrower == 10 ? -0.5f : 0.0f);
  }
  CPDFFont none(0, 0, u"x", "", nullptr);
  none.setEntryName(u"No Such Face At All");
  EXPECT_FALSE(none.createServiceFont());
  EXPECT_EQ(none.fontInfo, nullptr);
}

namespace {
PdfFontRecordTD gTable[3];
int32_t gRefreshes = 0;
// Plays the engine's font table callback. It hands out a pointer to gTable instead of a copy, so
// the table lives at namespace scope, and it counts its calls.
int32_t refresh(void*, PdfFontTableTD* t) {
  ++gRefreshes;
  t->count = 3;
  t->capacity = 3;
  t->records = gTable;
  return 0;
}
}  // namespace

TEST_F(Fonts, BindingAndTables) {
  gTable[0] = record(0x20, "Arial");
  // Same name as record 0, but with the PDF all-caps flag 0x10000.
  gTable[1] = record(0x20 | 0x10000, "Arial");
  gTable[2] = record(0x24, "Symbol", 400, "Type1");
  AnalyserTables tables;
  tables.makeFontTable = refresh;
  FakeItems items;
  TextSpec a{u"abc"};
  a.font = u"Arial";
  a.fontIndex = 0;
  PdfItemTD i0 = items.text(a);
  ASSERT_EQ(tables.bindItemFont(i0), 0);
  // Binding the first run fetched the engine's table through the callback.
  EXPECT_EQ(gRefreshes, 1);
  EXPECT_EQ(i0.body.text.state.fontIndex, 0);
  a.fontIndex = 1;
  PdfItemTD i1 = items.text(a);
  ASSERT_EQ(tables.bindItemFont(i1), 0);
  EXPECT_EQ(i1.body.text.state.fontIndex, 0);  // same name: the first font
  EXPECT_EQ(tables.fontMap.size(), 1u);
  EXPECT_EQ(tables.engineFontMap.at(1), 0);
  // The run "abc" now reads "ABC" in its own buffer: the all-caps flag of engine font 1 is applied
  // even though the run is bound to the first Arial, which lacks the flag. The length 6 is given
  // because the UTF-16 text holds zero bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(i1.body.text.text.data), 6), std::string("A\0B\0C\0", 6));
  TextSpec z{u"x"};
  z.font = u"ZapfDingbats";
  z.fontIndex = -1;
  PdfItemTD iz = items.text(z);
  ASSERT_EQ(tables.bindItemFont(iz), 0);
  EXPECT_EQ(tables.engineFontMap.count(2), 1u);  // bound to the engine's Symbol font
  EXPECT_EQ(iz.body.text.state.fontName[0], 'S');
  TextSpec bad{u"x"};
  bad.font = u"Beyond";
  bad.fontIndex = 99;
  PdfItemTD ib = items.text(bad);
  EXPECT_EQ(tables.bindItemFont(ib), 0);  // taken as a run without an engine font
  // Arial, Symbol and the unknown "Beyond" make three; the second Arial added none.
  EXPECT_EQ(tables.fontMap.size(), 3u);

  // c1 and c2 share an index: 0.5 * 255 = 127.5 and 0.501 * 255 = 127.755 both cut to 127.
  const float c1[3] = {1, 0.5f, 0}, c2[3] = {1, 0.501f, 0}, c3[3] = {0, 0, 0};
  EXPECT_EQ(tables.colourIndexOf(c1), 0);
  EXPECT_EQ(tables.colourIndexOf(c2), 0);
  EXPECT_EQ(tables.colourIndexOf(c3), 1);
  auto colours = tables.buildColorTable();
  // Two colours and a closing row of -1. The empty tables below give that row alone.
  ASSERT_EQ(colours.size(), 3u);
  EXPECT_EQ(colours[0], (std::array<int32_t, 3>{255, 127, 0}));
  EXPECT_EQ(colours[2], (std::array<int32_t, 3>{-1, -1, -1}));
  AnalyserTables empty;
  EXPECT_EQ(empty.buildColorTable().size(), 1u);
  // Even with no font bound the table has two entries to point at.
  const FontTableTD& ft = empty.buildFontTable();
  ASSERT_EQ(ft.count, 2);
  EXPECT_EQ(std::u16string(ft.entries[0].name), u"ＭＳ 明朝");
  EXPECT_EQ(ft.entries[1].index, 1);
  EXPECT_EQ(ft.built, 1);

  // The external files in key order, names in UTF-16; an undecodable name comes out empty.
  EXPECT_EQ(empty.buildExtFileTable(), nullptr);
  std::strcpy(tables.externalFileMap[7].fileName, "\x89\xe6\x91\x9c_7.png");  // 画像 in Windows-31J
  std::strcpy(tables.externalFileMap[2].fileName, "shape2.emf");
  std::strcpy(tables.externalFileMap[9].fileName, "bad\x81");
  // The keys went in as 7, 2, 9 and come out sorted. The list belongs to the caller, who frees it
  // with FreeExtFileTable; the names are copied into got before that.
  ExtFileRecordTD* head = tables.buildExtFileTable();
  std::vector<std::pair<int32_t, std::u16string>> got;
  for (ExtFileRecordTD* r = head; r; r = r->next) {
    EXPECT_EQ(r->used, 1);
    got.emplace_back(r->key, std::u16string(r->fileName));
  }
  FreeExtFileTable(head);
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, std::u16string>>{{2, u"shape2.emf"}, {7, u"画像_7.png"}, {9, u""}}));

  // An entry holds a path of 255 bytes with its terminator; a longer one is refused whole.
  ExtFileEntryTD e;
  EXPECT_TRUE(e.set(std::string(255, 'a'), 4));
  EXPECT_EQ(e.fileName[255], '\0');
  EXPECT_EQ(std::strlen(e.fileName), 255u);
  EXPECT_EQ(e.objectId, 4);
  EXPECT_FALSE(e.set(std::string(256, 'b'), 5));
  // The path and the id are still those of the accepted call, so a refusal changes neither.
  EXPECT_EQ(e.fileName[0], 'a');
  EXPECT_EQ(e.objectId, 4);
}
