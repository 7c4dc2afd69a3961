// Documents with text in installed and fixture fonts, written through the interface and
// judged by pdffonts, pdftotext, mutool, qpdf and fontTools.
#include <gtest/gtest.h>

#include <set>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "font_output.h"
#include "font_table.h"
#include "pdf_context.h"
#include "pdfmaker/pl_api.h"
#include "test_support.h"
#include "text_test_support.h"

namespace font_output_pdf_test {

namespace {

// The braces zero the structure, so the copied name ends in a zero. The copy checks no bounds: the
// name must be shorter than the face array.
PL_FontTD Font(const char16_t* face, float size = 12, int32_t weight = 400, int32_t style = 0) {
  PL_FontTD f{};
  std::u16string s(face);
  std::copy(s.begin(), s.end(), f.face);
  f.size = size;
  f.weight = weight;
  f.style = style;
  f.color.model = -99;
  return f;
}

// The defaults let a table row name just a face and a text for a horizontal run of weight 400.
struct TextRun {
  const char16_t* face;
  const char16_t* text;
  bool vertical = false;
  int32_t weight = 400;
};

std::string Utf8(const std::u16string& s) {
  std::string out;
  UnicodeString(s.data(), static_cast<int32_t>(s.size())).toUTF8String(out);
  return out;
}

// One page per list of runs with the embedding mode given; the failures of the calls and of
// the close go to errors.
std::string WriteTextPdf(const std::vector<std::vector<TextRun>>& pages, int32_t embedMode,
                         std::vector<std::string>* errors,
                         const std::function<void(C_Pdf*)>& setup = nullptr) {
  std::ostringstream out;
  C_Pdf* pdf = nullptr;
  // Returns an empty string and records no error, so the caller notices through its checks on the
  // saved file.
  if (pl_Initial(&pdf, 5) != 0) return std::string();
  // Records a failure and carries on, so one bad call does not hide the later ones. The message is
  // fetched straight after the call because it is read from the handle.
  const auto check = [&](int32_t e, const char* what) {
    if (e == 0) return;
    std::string m;
    UnicodeString(pl_GetErrorMessage(pdf)).toUTF8String(m);
    errors->push_back(std::string(what) + ": " + std::to_string(e) + " " + m);
  };
  PL_EmbedOptionTD o{};
  o.embedMode = embedMode;
  o.errorIfNotEmbeddable = 1;
  o.selectOption = 1;
  check(pl_PutEmbOpt(pdf, &o), "options");
  const PL_CompressOptionTD compress{0, 1, 80};
  pl_PutCompressOpt(pdf, &compress);
  // Runs after the default options and before the document is opened, so a setup function can
  // replace the embedding options with a second pl_PutEmbOpt, as the threshold test does.
  if (setup) setup(pdf);
  check(pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 595, 842), "open");
  for (const auto& runs : pages) {
    check(pl_CreatePage(pdf), "page");
    // With PDF coordinates y grows upwards: runs start near the top of the 842 high page and each
    // goes 30 lower, which keeps them on separate lines for pdftotext.
    float y = 780;
    for (const TextRun& r : runs) {
      PL_FontTD f = Font(r.face, 14, r.weight);
      // Set again for each run, so a horizontal run after a vertical one does not inherit its
      // direction.
      check(pl_SetWriteDirect(pdf, r.vertical ? PL_TXT_VERTICAL : PL_TXT_HORIZONTAL, false),
            "direction");
      check(pl_SetFont(pdf, &f), "font");
      // Vertical runs stand at x 400, away from the horizontal lines that start at 50.
      check(pl_TextTo(pdf, r.vertical ? 400 : 50, y), "move");
      check(pl_ShowTextU(pdf, r.text), "show");
      y -= 30;
    }
    check(pl_ClosePage(pdf, false, false), "close page");
  }
  check(pl_ClosePdf(pdf), "close");
  check(pl_Finish(&pdf), "finish");
  // The stream is read only after the document is closed and the handle finished, when no more
  // output can follow.
  return out.str();
}

// One row of pdffonts.
struct FontRow {
  std::string name, type, encoding, emb, sub, uni;
};

// Reads a row from its right end, because the type may be one word or several. In
// "ABCDEF+DejaVuSans CID TrueType Identity-H yes yes yes 8 0" there are nine words: the last two
// are the object id, uni is word 6, sub 5, emb 4 and the encoding 3, counted from 0, which leaves
// words 1 and 2 for the type.
std::vector<FontRow> PdfFonts(const std::string& path) {
  std::vector<FontRow> rows;
  std::istringstream in(RunTool({"pdffonts", path}).output);
  std::string line;
  bool body = false;
  while (std::getline(in, line)) {
    // The dashed line ends the column headings; what comes before it is skipped.
    if (line.rfind("----", 0) == 0) {
      body = true;
      continue;
    }
    if (!body || line.empty()) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    // Eight words is the least a full row can have: name, one word of type, encoding, three yes or
    // no columns and the two numbers of the object id.
    if (w.size() < 8) continue;
    FontRow r;
    const size_t n = w.size();
    r.name = w[0];
    r.uni = w[n - 3], r.sub = w[n - 4], r.emb = w[n - 5], r.encoding = w[n - 6];
    // Joins the words between the name and the encoding with single blanks, giving for example
    // "CID TrueType".
    for (size_t k = 1; k + 6 < n; ++k) r.type += (r.type.empty() ? "" : " ") + w[k];
    rows.push_back(r);
  }
  return rows;
}

class FontOutput : public ::testing::Test {
protected:
  // Adds only the faces these tests name; DejaVu Sans, IPAexGothic and Noto Sans CJK JP have to be
  // installed on the machine.
  static void SetUpTestSuite() {
    ASSERT_EQ(QXFontService_NS::FontServiceOpen(nullptr), 0);
    extras = new QXFontService_NS::FS_ExtraFontManager;
    ASSERT_TRUE(text_test::AddEmbedFixtures(
        extras, {"fstype_nosubset.ttf", "fstype_installable.ttf", "tiny.afm",
                 "standard_name.afm", "collection.ttc", "damaged.ttf"}));
  }
  static void TearDownTestSuite() {
    delete extras;
    extras = nullptr;
  }
  // Makes a setup function for WriteTextPdf. The lambda captures nothing and reads the static
  // pointer when it is called, so the suite must be set up by then.
  static std::function<void(C_Pdf*)> Extras() {
    return [](C_Pdf* p) { pl_SetExtraFontManager(p, extras); };
  }
  static QXFontService_NS::FS_ExtraFontManager* extras;
};

QXFontService_NS::FS_ExtraFontManager* FontOutput::extras = nullptr;

TEST_F(FontOutput, EachKindOfFontIsWrittenAndReadBack) {
  struct Case {
    TextRun run;
    int32_t embedMode;
    FontRow row;  // name without the subset tag
    bool tagged;
  };
  // Mode 1 gives two-byte CID fonts for the TrueType and CJK faces, with the writing direction in
  // the encoding name. In mode 0 DejaVu Sans becomes a simple WinAnsi font, while the Japanese
  // face stays a CID font with a predefined CMap. Accented letters move the Type 1 face from
  // Builtin to Custom encoding. The standard name is not embedded even in mode 1. An empty uni
  // column means that it is not compared.
  const Case kCases[] = {
      {{u"DejaVu Sans", u"Hello, world"}, 1,
       {"DejaVuSans", "CID TrueType", "Identity-H", "yes", "yes", "yes"}, true},
      {{u"DejaVu Sans", u"Plain text"}, 0,
       {"DejaVuSans", "TrueType", "WinAnsi", "no", "no", "no"}, false},
      {{u"IPAexGothic", u"日本語のテキストとLatin"}, 1,
       {"IPAexGothic", "CID TrueType", "Identity-H", "yes", "yes", "yes"}, true},
      {{u"IPAexGothic", u"縦書きの文章", true}, 1,
       {"IPAexGothic", "CID TrueType", "Identity-V", "yes", "yes", "yes"}, true},
      {{u"IPAexGothic", u"埋め込まない", false}, 0,
       {"IPAexGothic", "CID TrueType", "UniJIS-UCS2-H", "no", "no", ""}, false},
      {{u"Noto Sans CJK JP", u"漢字かなカナ"}, 1,
       {"NotoSansCJKjp-Regular", "CID Type 0C", "Identity-H", "yes", "yes", "yes"}, true},
      {{u"Noto Sans CJK JP", u"縦の漢字", true}, 1,
       {"NotoSansCJKjp-Regular", "CID Type 0C", "Identity-V", "yes", "yes", "yes"}, true},
      {{u"Embed Test Collection Two", u"Second face"}, 1,
       {"EmbedTest-CollectionTwo", "CID TrueType", "Identity-H", "yes", "yes", "yes"}, true},
      {{u"Tiny Sans", u"AVoTa"}, 1, {"TinySans-Regular", "Type 1", "Builtin", "yes", "yes", "yes"},
       true},
      {{u"Tiny Sans", u"\u00C1Va\u00E4"}, 1,
       {"TinySans-Regular", "Type 1", "Custom", "yes", "yes", "yes"}, true},
      {{u"Embed Standard", u"ABa"}, 1, {"Helvetica", "Type 1", "Standard", "no", "no", "no"},
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf8(c.run.face) + " " + Utf8(c.run.text));
    // A directory per row, so no row can pick up the output of another.
    TempDir dir;
    std::vector<std::string> errors;
    const std::string path =
        text_test::Save(dir, WriteTextPdf({{c.run}}, c.embedMode, &errors, Extras()), "out.pdf");
    // Errors of the calls are reported first, as they usually explain a failure of the tools
    // below.
    for (const auto& e : errors) ADD_FAILURE() << e;
    const std::vector<FontRow> rows = PdfFonts(path);
    ASSERT_EQ(rows.size(), 1u) << RunTool({"pdffonts", path}).output;
    const FontRow& r = rows[0];
    // A subset tag is six letters and a plus sign, so the plain name starts at index 7. The size
    // check comes first because the next two lines index into the name.
    if (c.tagged) {
      ASSERT_GT(r.name.size(), 7u);
      EXPECT_EQ(r.name[6], '+');
      EXPECT_EQ(r.name.substr(7), c.row.name);
    } else {
      EXPECT_EQ(r.name, c.row.name);
    }
    EXPECT_EQ(r.type, c.row.type);
    EXPECT_EQ(r.encoding, c.row.encoding);
    // Both columns in one comparison: embedded but whole reads "yesno", which differs from
    // "yesyes" and "nono".
    EXPECT_EQ(r.emb + r.sub, c.row.emb + c.row.sub);
    if (!c.row.uni.empty()) {
      EXPECT_EQ(r.uni, c.row.uni);
    }
    // pdftotext ends a page with a form feed, which is part of the expected text.
    EXPECT_EQ(RunTool({"pdftotext", path, "-"}).output, Utf8(c.run.text) + "\n\n\f");
    // qpdf exits with a value other than 0 for warnings as well as for errors.
    EXPECT_EQ(RunTool({"qpdf", "--check", path}).exitCode, 0);
    EXPECT_EQ(text_test::MutoolWarnings(path, dir), "");
  }
}


// Glyphs with outlines in each font program of a file, through fontTools.
std::vector<int> OutlineGlyphCounts(const std::string& path, const TempDir& dir) {
  // mutool extract writes into the current directory, hence the cd. The PDF path therefore has to
  // be absolute, or it would no longer be found after the change.
  RunTool({"sh", "-c", "cd '" + dir.path("") + "' && mutool extract '" + path + "' >/dev/null"});
  // The directory argument is joined directly to the pattern, so it must end in a separator.
  // Composite glyphs have a contour count of -1 and are counted; empty ones such as the space have
  // 0 and are not.
  const std::string script =
      "import glob,sys\n"
      "from fontTools.ttLib import TTFont\n"
      "for f in sorted(glob.glob(sys.argv[1] + '*.ttf')):\n"
      "  t = TTFont(f)\n"
      "  print(sum(1 for g in t.getGlyphOrder() if t['glyf'][g].numberOfContours != 0))\n";
  // Reading stops at the first word that is not a number, so a script that prints nothing gives an
  // empty list and the comparison in the caller fails.
  std::istringstream in(RunTool({"/usr/bin/python3", "-c", script, dir.path("")}).output);
  std::vector<int> counts;
  for (int n; in >> n;) counts.push_back(n);
  return counts;
}

// A face that forbids subsetting goes out whole, as a font used for most of its characters or
// with a threshold of 0; other fonts are subset, all under the document's one tag.
TEST_F(FontOutput, WholeOrSubsetPrograms) {
  struct Case {
    const char16_t* face;
    int threshold;  // -1: the default
    bool whole;
  };
  // The default and 100 both give a subset for the installable face, 0 gives the whole program.
  // The second row comes out whole with no threshold given, so there the face's own permission
  // decides.
  const Case kCases[] = {
      {u"Embed Test Installable", -1, false},
      {u"Embed Test NoSubset", -1, true},
      {u"Embed Test Installable", 0, true},
      {u"Embed Test Installable", 100, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf8(c.face) + " " + std::to_string(c.threshold));
    TempDir dir;
    std::vector<std::string> errors;
    const auto setup = [&](C_Pdf* p) {
      pl_SetExtraFontManager(p, extras);
      // Leaves the options WriteTextPdf has already set, in which no threshold is given and the
      // default stays.
      if (c.threshold < 0) return;
      // A complete new set of options, so the embedding mode has to be given again. Without
      // thresholdGiven the value would be ignored.
      PL_EmbedOptionTD o{};
      o.embedMode = 1;
      o.errorIfNotEmbeddable = 1;
      o.thresholdGiven = 1;
      o.subsetThreshold = static_cast<uint8_t>(c.threshold);
      pl_PutEmbOpt(p, &o);
    };
    const std::string path =
        text_test::Save(dir, WriteTextPdf({{{c.face, u"ABC abc"}}}, 1, &errors, setup), "out.pdf");
    for (const auto& e : errors) ADD_FAILURE() << e;
    const std::vector<FontRow> rows = PdfFonts(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sub, c.whole ? "no" : "yes");
    // A font that goes out whole carries no tag, so a plus sign in the name and a whole program
    // exclude each other.
    EXPECT_EQ(rows[0].name.find('+') == std::string::npos, c.whole) << rows[0].name;
    // The fixture faces have 66 glyphs with outlines; "ABC abc" uses six and .notdef.
    EXPECT_EQ(OutlineGlyphCounts(path, dir), std::vector<int>{c.whole ? 66 : 7});
    EXPECT_EQ(RunTool({"pdftotext", path, "-"}).output, "ABC abc\n\n\f");
  }
}

// Different subsets of one document have different tags (a horizontal and a vertical subset of
// one face too), and the same identifier source writes the same bytes.
TEST_F(FontOutput, EachSubsetHasItsOwnTagAndIsWrittenOnce) {
  TempDir dir;
  std::vector<std::string> errors;
  // Writes the whole document anew on each call. The FixedEnvironment lives until the lambda
  // returns, so it covers everything from the first call to the finished bytes, and both runs
  // start from the same state.
  auto write = [&] {
    FixedEnvironment fixed;
    return WriteTextPdf({{{u"DejaVu Sans", u"First page"}, {u"IPAexGothic", u"横書き"},
                          {u"IPAexGothic", u"縦書き", true}},
                         {{u"DejaVu Sans", u"Second page"}, {u"IPAexGothic", u"二頁目", true}}},
                        1, &errors, Extras());
  };
  const std::string bytes = write();
  // Compares through a plain bool, so a mismatch does not print two binary files.
  EXPECT_TRUE(bytes == write());
  const std::string path = text_test::Save(dir, bytes, "out.pdf");
  for (const auto& e : errors) ADD_FAILURE() << e;
  const std::vector<FontRow> rows = PdfFonts(path);
  // Five runs share three fonts: DejaVu Sans, the Japanese face horizontal and the same face
  // vertical. The two used on both pages still appear once each.
  ASSERT_EQ(rows.size(), 3u) << RunTool({"pdffonts", path}).output;
  // A set drops duplicates, so three tags from three rows means that no two are equal.
  std::set<std::string> tags;
  for (const FontRow& r : rows) {
    ASSERT_GT(r.name.size(), 7u);
    EXPECT_EQ(r.name[6], '+') << r.name;
    tags.insert(r.name.substr(0, 6));
  }
  EXPECT_EQ(tags.size(), 3u) << RunTool({"pdffonts", path}).output;
  EXPECT_EQ(RunTool({"qpdf", "--check", path}).exitCode, 0);
  EXPECT_EQ(text_test::MutoolWarnings(path, dir), "");
  // Vertical lines come in their own order: the words are what is compared.
  std::string text;
  // Reads page 2 only. The loop keeps the temporary tool result alive, since a reference to its
  // member extends its lifetime.
  for (char ch : RunTool({"pdftotext", "-f", "2", "-l", "2", path, "-"}).output)
    if (ch != '\n' && ch != '\f' && ch != ' ') text.push_back(ch);
  EXPECT_EQ(text, "Secondpage二頁目");
}

// Text given as glyph ids reads back through its ToUnicode map, a ligature as its two letters,
// beside text given as characters in a second font.
TEST_F(FontOutput, GlyphTextReadsBackThroughToUnicode) {
  // Not embedded and embedded, as the map back to characters must work with both.
  for (int32_t embedMode : {0, 1}) {
    SCOPED_TRACE(embedMode);
    TempDir dir;
    std::ostringstream out;
    C_Pdf* pdf = nullptr;
    ASSERT_EQ(pl_Initial(&pdf, 5), 0);
    PL_EmbedOptionTD o{};
    o.embedMode = embedMode;
    o.selectOption = 1;
    ASSERT_EQ(pl_PutEmbOpt(pdf, &o), 0);
    ASSERT_EQ(pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 595, 842), 0);
    ASSERT_EQ(pl_CreatePage(pdf), 0);
    C_Pdf::ServiceFont* f = nullptr;
    ASSERT_EQ(pdf->openFontInfo(u"DejaVu Sans", 400, false, &f), 0);
    // U+FB00 is the ff ligature, one glyph for two letters. The ids come from the face itself, as
    // they differ from font to font.
    const uint16_t ff = f->info.getGlyphID(0xFB00, false), a = f->info.getGlyphID('a', false);
    PL_FontTD dejavu = Font(u"DejaVu Sans");
    ASSERT_EQ(pl_SetFont(pdf, &dejavu), 0);
    ASSERT_EQ(pl_TextTo(pdf, 50, 700), 0);
    const PL_GlyphTD glyphs[] = {{ff, 600}, {a, 613}};
    const PL_GStrTD string{2, glyphs};
    // Pairs of character offset and glyph index: "ff" starts at character 0 with glyph 0, and "a"
    // at character 2 with glyph 1. The gap from 0 to 2 is what ties two letters to one glyph.
    const PL_StrMapEntryTD clusters[] = {{0, 0}, {2, 1}};
    const PL_StrMapTD map{2, clusters};
    ASSERT_EQ(pl_ShowTextGI(pdf, u"ffa", &string, &map), 0);
    PL_FontTD ipa = Font(u"IPAexGothic");
    ASSERT_EQ(pl_SetFont(pdf, &ipa), 0);
    ASSERT_EQ(pl_TextTo(pdf, 50, 600), 0);
    ASSERT_EQ(pl_ShowTextU(pdf, u"\u53F1\u308B"), 0);
    ASSERT_EQ(pl_ClosePage(pdf, false, false), 0);
    ASSERT_EQ(pl_ClosePdf(pdf), 0);
    ASSERT_EQ(pl_Finish(&pdf), 0);
    const std::string path = text_test::Save(dir, out.str(), "out.pdf");
    // The ligature must come back as two letters. The blank line is the gap between the runs at y
    // 700 and y 600.
    EXPECT_EQ(RunTool({"pdftotext", path, "-"}).output, "ffa\n\n\u53F1\u308B\n\n\f");
    EXPECT_EQ(RunTool({"qpdf", "--check", path}).exitCode, 0);
    EXPECT_EQ(text_test::MutoolWarnings(path, dir), "");
  }
}

// Embedded two-byte TrueType fonts number their glyphs from CID 1 in the order they are first
// written: every page and direction shows the same glyph by the same small code, and mutool
// draws the glyph FreeType finds for each character in the face.
TEST_F(FontOutput, SubsetGlyphsAreNumberedFromOneAndMappedBackToTheirGlyphs) {
  TempDir dir;
  std::vector<std::string> errors;
  std::string dejavuPath, ipaPath;
  int dejavuIndex = 0, ipaIndex = 0;
  // Uses the setup hook to ask the writing handle itself for the file and face index of each font,
  // so the comparison below opens the faces the document is made from.
  const auto setup = [&](C_Pdf* p) {
    dejavuPath = text_test::FontPath(p, u"DejaVu Sans", 400, &dejavuIndex);
    ipaPath = text_test::FontPath(p, u"IPAexGothic", 400, &ipaIndex);
  };
  const std::string bytes = WriteTextPdf(
      {{{u"DejaVu Sans", u"Hello"}, {u"IPAexGothic", u"日本語"}, {u"IPAexGothic", u"縦書き", true}},
       {{u"IPAexGothic", u"本日"}, {u"DejaVu Sans", u"lo He"}}},
      1, &errors, setup);
  for (const auto& e : errors) ADD_FAILURE() << e;
  const std::string path = text_test::Save(dir, bytes, "out.pdf");
  EXPECT_EQ(RunTool({"qpdf", "--check", path}).exitCode, 0);
  EXPECT_EQ(text_test::MutoolWarnings(path, dir), "");

  // Hello: H e l o are CIDs 1 to 4; 日本語 1 to 3 of IPAexGothic; the vertical glyphs follow.
  const std::string first = PageContent(path, 1), second = PageContent(path, 2);
  // Hello is coded 1 2 3 3 4: the second l repeats the code of the first. The pattern stops before
  // the last digit.
  EXPECT_NE(first.find("<0001000200030003000"), std::string::npos) << first;
  // The count is kept per font, so the Japanese face starts again at 1.
  EXPECT_NE(first.find("<000100020003>"), std::string::npos) << first;
  // 本日 uses the codes given on page 1, where 日 got 1 and 本 got 2, so it reads 2 1.
  EXPECT_NE(second.find("<00020001>"), std::string::npos) << second;
  // In "lo He" the letters keep 3, 4, 1 and 2 from page 1. The space is written here for the first
  // time and takes the next number, 5.
  EXPECT_NE(second.find("<00030004000500010002>"), std::string::npos) << second;

  // The index matters for files that hold several faces; it comes from the same lookup as the
  // path.
  text_test::FreeTypeFace dejavu(dejavuPath, dejavuIndex), ipa(ipaPath, ipaIndex);
  ASSERT_TRUE(dejavu.ok());
  ASSERT_TRUE(ipa.ok());
  struct Expected {
    const char* unicode;
    const text_test::FreeTypeFace* face;
    char32_t ch;
  };
  // Lists the glyphs in the order they are drawn, with the repeated l twice. The vertical run is
  // left out, which is why the check below asks for at least this many glyphs and not exactly as
  // many.
  const Expected kFirst[] = {{"H", &dejavu, 'H'}, {"e", &dejavu, 'e'}, {"l", &dejavu, 'l'},
                             {"l", &dejavu, 'l'}, {"o", &dejavu, 'o'}, {"日", &ipa, U'日'},
                             {"本", &ipa, U'本'}, {"語", &ipa, U'語'}};
  const Expected kSecond[] = {{"本", &ipa, U'本'}, {"日", &ipa, U'日'}, {"l", &dejavu, 'l'},
                              {"o", &dejavu, 'o'}, {" ", &dejavu, ' '}, {"H", &dejavu, 'H'},
                              {"e", &dejavu, 'e'}};
  // The glyph number mutool reports must equal the one FreeType finds for the character in the
  // full face, so the small codes have to lead back to the face's own glyph ids. The ASSERT leaves
  // only this lambda, so the second page is still checked if the first comes up short.
  const auto check = [&](int page, const Expected* expected, size_t n) {
    SCOPED_TRACE(page);
    const std::vector<text_test::TracedGlyph> g = text_test::TracedGlyphs(path, page);
    ASSERT_GE(g.size(), n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(g[i].unicode, expected[i].unicode) << i;
      EXPECT_EQ(g[i].glyph, expected[i].face->glyph(expected[i].ch)) << i;
    }
  };
  check(1, kFirst, std::size(kFirst));
  check(2, kSecond, std::size(kSecond));
  // The vertical line reads back too.
  std::string vertical;
  // Joins the characters of all glyphs on the page, since the position of the vertical run in the
  // list is not fixed here.
  for (const auto& t : text_test::TracedGlyphs(path, 1)) vertical += t.unicode;
  EXPECT_NE(vertical.find("縦書き"), std::string::npos) << vertical;
}

// Fonts in object streams and in encrypted documents: the dictionaries go into object streams,
// their programs and CMaps stay streams of their own; strings and streams are encrypted.
TEST_F(FontOutput, ObjectStreamsAndEncryption) {
  struct Case {
    const char* what;
    bool objectStreams;
    int32_t algorithm;  // 0: not encrypted
  };
  const Case kCases[] = {{"object streams", true, 0},
                         {"AES-256", false, 5},
                         {"AES-256 and object streams", true, 5},
                         {"RC4", false, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> errors;
    // Version, object streams and encryption are set through the hook, before the document is
    // opened.
    const auto setup = [&](C_Pdf* p) {
      pl_SetPdfVersion(p, 7);
      pl_SetObjOpt(p, c.objectStreams);
      if (c.algorithm) {
        PL_EncryptOptionTD o{};
        std::strcpy(o.userPassword, "user");
        std::strcpy(o.masterPassword, "owner");
        // -4 has all bits set but the lowest two, which the PDF standard requires to be 0.
        o.permissions = -4;
        o.algorithm = c.algorithm;
        o.encryptMetadata = true;
        // The hook returns nothing, so a refusal is passed on through the error list.
        if (pl_PutEncryptOpt(p, &o) != 0) errors.push_back("encryption options");
      }
    };
    const std::string bytes =
        WriteTextPdf({{{u"DejaVu Sans", u"Sealed text"}, {u"IPAexGothic", u"暗号化", true}},
                      {{u"IPAexGothic", u"二頁目の本文"}}},
                     1, &errors, setup);
    const std::string path = text_test::Save(dir, bytes, "out.pdf");
    for (const auto& e : errors) ADD_FAILURE() << e;
    std::vector<std::string> check = {"qpdf", "--check", path};
    std::vector<std::string> text = {"pdftotext", path, "-"};
    if (c.algorithm) {
      // Inserted right after the tool name, so the options stand before the file name for both
      // tools.
      check.insert(check.begin() + 1, "--password=user");
      text.insert(text.begin() + 1, {"-upw", "user"});
    }
    const ToolResult q = RunTool(check);
    EXPECT_EQ(q.exitCode, 0) << q.output;
    std::string words;
    // Drops white space, because the vertical run on page 1 comes with line breaks of its own.
    for (char ch : RunTool(text).output)
      if (ch != '\n' && ch != '\f' && ch != ' ') words.push_back(ch);
    EXPECT_EQ(words, "Sealedtext暗号化二頁目の本文");
    if (c.objectStreams) {
      // The password is passed for the unencrypted row too, where qpdf has no use for it. Entries
      // held in an object stream are listed as compressed.
      const std::string xref = RunTool({"qpdf", "--show-xref", "--password=user", path}).output;
      EXPECT_NE(xref.find("compressed"), std::string::npos);
    }
  }
}

// One face shown as characters and as glyph ids: two fonts of one name, written as a group, each
// with a subset of its own and so a tag of its own, which its descendant and descriptor carry too.
TEST_F(FontOutput, OneFaceAsCharactersAndAsGlyphs) {
  TempDir dir;
  std::ostringstream out;
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 5), 0);
  PL_EmbedOptionTD o{};
  o.embedMode = 1;
  o.selectOption = 1;
  ASSERT_EQ(pl_PutEmbOpt(pdf, &o), 0);
  ASSERT_EQ(pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 595, 842), 0);
  ASSERT_EQ(pl_CreatePage(pdf), 0);
  PL_FontTD dejavu = Font(u"DejaVu Sans");
  ASSERT_EQ(pl_SetFont(pdf, &dejavu), 0);
  ASSERT_EQ(pl_TextTo(pdf, 50, 700), 0);
  ASSERT_EQ(pl_ShowTextU(pdf, u"chars"), 0);
  C_Pdf::ServiceFont* f = nullptr;
  ASSERT_EQ(pdf->openFontInfo(u"DejaVu Sans", 400, false, &f), 0);
  // Glyph ids are looked up in the face, in the order of the letters g and i.
  const PL_GlyphTD glyphs[] = {{f->info.getGlyphID('g', false), 635},
                               {f->info.getGlyphID('i', false), 278}};
  const PL_GStrTD string{2, glyphs};
  // One character to one glyph, so both numbers advance together.
  const PL_StrMapEntryTD clusters[] = {{0, 0}, {1, 1}};
  const PL_StrMapTD map{2, clusters};
  ASSERT_EQ(pl_TextTo(pdf, 50, 650), 0);
  ASSERT_EQ(pl_ShowTextGI(pdf, u"gi", &string, &map), 0);
  ASSERT_EQ(pl_ClosePage(pdf, false, false), 0);
  ASSERT_EQ(pl_ClosePdf(pdf), 0);
  ASSERT_EQ(pl_Finish(&pdf), 0);
  const std::string path = text_test::Save(dir, out.str(), "out.pdf");
  const std::vector<FontRow> rows = PdfFonts(path);
  ASSERT_EQ(rows.size(), 2u) << RunTool({"pdffonts", path}).output;
  // Both fonts come from one face, so only the tags can make the names differ.
  EXPECT_NE(rows[0].name, rows[1].name);
  const std::string qdf = dir.path("qdf.pdf");
  // The QDF form is uncompressed and has its object streams taken apart, so the font dictionaries
  // can be searched as plain text.
  RunTool({"qpdf", "--qdf", "--object-streams=disable", path, qdf});
  const std::string text = ReadFile(qdf);
  for (const FontRow& r : rows) {
    size_t n = 0;
    // The search text holds the tag as well as the name, so each font counts only its own three
    // places and not those of its sibling.
    for (size_t at = text.find("/" + r.name); at != std::string::npos; at = text.find("/" + r.name, at + 1)) ++n;
    EXPECT_EQ(n, 3u) << r.name;  // the font's /BaseFont, its descendant's and the descriptor's /FontName
  }
  EXPECT_EQ(RunTool({"pdftotext", path, "-"}).output, "chars\n\ngi\n\n\f");
  EXPECT_EQ(RunTool({"qpdf", "--check", path}).exitCode, 0);
  EXPECT_EQ(text_test::MutoolWarnings(path, dir), "");
}

// A face none of whose outlines can be had (its glyf too short for any glyph, .notdef
// included) stops no document: embedded, its program goes out without them; not embedded, the
// same. Either way the file is sound and its text reads back.
TEST_F(FontOutput, AFaceWhoseOutlinesCannotBeHadStopsNoDocument) {
  // The embedded case comes first; in the other the damaged program itself does not go into the
  // file.
  for (int32_t embedMode : {1, 0}) {
    SCOPED_TRACE(embedMode);
    TempDir dir;
    const std::string path = dir.path("out.pdf");
    C_Pdf* pdf = nullptr;
    ASSERT_EQ(pl_Initial(&pdf, 5), 0);
    pl_SetExtraFontManager(pdf, extras);
    PL_EmbedOptionTD o{};
    o.embedMode = embedMode;
    // errorIfNotEmbeddable stays 0 here, unlike in WriteTextPdf.
    o.selectOption = 1;
    ASSERT_EQ(pl_PutEmbOpt(pdf, &o), 0);
    ASSERT_EQ(pl_OpenPdf(pdf, path.c_str(), PL_COORD_PDF, 595, 842), 0);
    ASSERT_EQ(pl_CreatePage(pdf), 0);
    PL_FontTD f = Font(u"Embed Test Damaged");
    ASSERT_EQ(pl_SetFont(pdf, &f), 0);
    ASSERT_EQ(pl_TextTo(pdf, 50, 700), 0);
    ASSERT_EQ(pl_ShowTextU(pdf, u"Damaged"), 0);
    ASSERT_EQ(pl_ClosePage(pdf, false, false), 0);
    // The result is kept and compared only after the message is fetched and the handle finished,
    // so a failing close still releases the handle and shows its reason.
    const PL_ERROR closed = pl_ClosePdf(pdf);
    std::string message;
    UnicodeString(pl_GetErrorMessage(pdf)).toUTF8String(message);
    pl_Finish(&pdf);
    EXPECT_EQ(closed, 0) << message;
    EXPECT_EQ(RunTool({"qpdf", "--check", path}).exitCode, 0);
    // The text reads back although no glyph has an outline, since reading depends on the codes and
    // not on the shapes.
    EXPECT_EQ(RunTool({"pdftotext", path, "-"}).output, "Damaged\n\n\f");
    const std::vector<FontRow> rows = PdfFonts(path);
    ASSERT_EQ(rows.size(), 1u);
    // The damaged face still counts as embedded in mode 1: its program is present in the file.
    EXPECT_EQ(rows[0].emb, embedMode == 1 ? "yes" : "no");
  }
}

}  // namespace

}  // namespace font_output_pdf_test
