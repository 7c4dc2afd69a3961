// Annotations and form fields: the value readers as tables, the annotation records
// against qpdf's dump, appearance items against mutool's trace of the same stream,
// field records against qpdf's acroform section and pypdf, encrypted copies, hostile
// trees.
#include <algorithm>
#include <cstring>
#include <set>

#include "content.h"
#include "fonts.h"
#include "forms.h"
#include "pdf_builder.h"
#include "test_support.h"
#include "trace_reader.h"

namespace {

using pstest::dataPath;
using pstest::readFile;

// Test data names are relative to the forms directory of the data path, for the PDFs, their dumps
// and the trace alike.
std::string formsPath(const std::string& name) { return dataPath("forms/" + name); }

// Holds one document opened from bytes in memory. The field records read through it belong to the
// document and change when a page is begun, so pointers taken from its items are used while the
// FormDoc is alive. The unique_ptr member makes it non-copyable, so the document is closed once.
struct FormDoc {
  // Declared first, so it is destroyed last: the stream outlives the closing of the document in
  // the destructor.
  std::unique_ptr<std::istringstream> in;
  PdfDocTD* doc = nullptr;
  // The value -1 stands for "not run". A beginRc still at -1 in a failing check means that the
  // open was refused, not that the begin failed.
  int32_t openRc = -1, beginRc = -1, encrypted = 0;
  // Flag bit 1 has the form fields read; with 0 a page yields none. The value 0x10000000 keeps
  // annotations in /Annots order instead of sorting them from the top of the page down.
  explicit FormDoc(const std::string& bytes, uint32_t flags = 1)
      : in(std::make_unique<std::istringstream>(bytes)) {
    // The braces zero every option, so those not named here have a defined value.
    PdfOpenOptTD o{};
    o.flags = flags;
    // Texts come back in this code set, two bytes a unit with the low byte first, which is the
    // layout that toUtf8 decodes.
    std::strcpy(o.codeSetName, "UTF-16");
    std::strcpy(o.languageName, "Japanese");
    openRc = Pdf_FileOpen(in.get(), &doc, &o, &encrypted);
    // Codes 3100 to 3199 count as opened, as does 0, and the reading goes on. Any other code
    // leaves beginRc at -1. The result of the begin is kept, not asserted, because some tests want
    // it to be 1000.
    if (openRc == 0 || (openRc >= 3100 && openRc < 3200)) beginRc = Pdf_FileBegin(doc, "");
  }
  // The document is ended before it is closed, even when the begin returned an error. The null
  // check covers an open that gave no document.
  ~FormDoc() {
    if (doc) {
      Pdf_FileEnd(doc);
      Pdf_FileClose(doc);
    }
  }
  // The items of a page from the first annotation or field on.
  std::vector<PdfItemTD> formItems(int32_t page, int32_t flags) {
    // Leaves the page begun, so a caller may still read the page's content or call Pdf_PageEnd
    // itself. An error from Pdf_GetContent ends the list quietly; callers notice it through the
    // count or the names they expect.
    std::vector<PdfItemTD> out;
    // In the flags, 0x10 asks for annotations, 0x20 for fields and 0x40 for links alone. EXPECT is
    // used because a fatal ASSERT returns without a value, which does not compile in a function
    // that returns a vector.
    EXPECT_EQ(Pdf_PageBegin(doc, &page, flags), 0);
    int32_t index = 0;
    // The bound turns a reader that never reports the end of the page into a failing test instead
    // of a hang.
    for (int n = 0; n < 100000; ++n) {
      PdfItemTD item;
      if (Pdf_GetContent(doc, &item, &index) != 0) break;
      if (item.kind == PDF_ITEM_PAGE_END || item.kind == PDF_ITEM_LAST_END) break;
      if (item.kind == PDF_ITEM_ANNOT || item.kind == PDF_ITEM_FIELD) out.push_back(item);
    }
    return out;
  }
};

// UTF-16LE (the working code set here) to UTF-8.
std::string toUtf8(const std::string& u16) {
  // Input is bytes, not units: the loop takes two at a time, and an odd byte at the end is dropped
  // because no full unit can be made of it.
  std::string out;
  for (size_t i = 0; i + 1 < u16.size(); i += 2) {
    // Each byte is made unsigned before it is widened. Where char is signed, 0xE9 would otherwise
    // become a negative number and fill the high bits of the unit.
    uint32_t c = static_cast<unsigned char>(u16[i]) | static_cast<unsigned char>(u16[i + 1]) << 8;
    // A high surrogate is joined with the unit after it. For D83D DE00: 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. A high surrogate at the very end has no partner and is written as a
    // three-byte sequence.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < u16.size()) {
      const uint32_t lo = static_cast<unsigned char>(u16[i + 2]) | static_cast<unsigned char>(u16[i + 3]) << 8;
      c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
      // Skips the second unit of the pair; the loop's own step skips the first.
      i += 2;
    }
    // The length follows from the size of the code point. U+6771, for example, takes three bytes:
    // 0xE0 | 6 = E6, 0x80 | 0x1D = 9D, 0x80 | 0x31 = B1.
    if (c < 0x80) out.push_back(static_cast<char>(c));
    else if (c < 0x800) out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
      out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    else
      out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  return out;
}

// Builds a value from PDF syntax without a document. A text that does not parse is reported with
// the text itself, and the test goes on with whatever the value holds.
PdfValueTD parsedValue(const std::string& text) {
  PdfValueTD v;
  EXPECT_EQ(Pdf_ReadValueText(text, v), 0) << text;
  return v;
}

// Empty fields are kept, so column numbers stay fixed: "a||b" gives three parts, and an empty
// string gives one empty part. Callers that want no empty parts skip them themselves.
std::vector<std::string> splitFields(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

std::vector<float> numberList(const std::string& s) { return pstest::traceNumbers(s); }

// ---- values ---------------------------------------------------------------------------

TEST(FormValues, Strings) {
  // Octal escapes are decoded once and the result is not scanned again: \134 is a backslash, so
  // "x\134n" ends as x, backslash, n and not as a line break. Balanced inner parentheses need no
  // escape.
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"<48656C6C6F>", "Hello"},       {"<48 65 6C\n6C 6F>", "Hello"}, {"<486>", "H`"},  // an odd last digit reads as followed by 0
      {"(a\\(b\\)c)", "a(b)c"},          {"(a(b)c)", "a(b)c"},           {"()", ""},
      {"<>", ""},                        {"(x\\134n)", "x\\n"},          {"(\\101\\102)", "AB"},
  };
  for (const auto& c : cases) {
    // Starts as a value that no case expects, so the two empty strings pass only if the reader
    // really clears the output.
    std::string out = "?";
    EXPECT_TRUE(Pdf_ValueBytes(parsedValue(c.text), out));
    EXPECT_EQ(out, c.bytes) << c.text;
  }
  // A font whose codes pass a converter reading backslash escapes keeps 0x5C doubled.
  EXPECT_EQ(Pdf_HexBytesForFont("5C41", true), std::string("\x5C\x5C\x41"));
  // Without such a converter the byte 0x5C stays single, so the flag alone decides on the
  // doubling.
  EXPECT_EQ(Pdf_HexBytesForFont("5C41", false), std::string("\x5C\x41"));
}

TEST(FormValues, RectanglesBordersColours) {
  // The nines make sure that all four numbers come from the array and not from the starting value.
  float r[4] = {9, 9, 9, 9};
  EXPECT_EQ(Pdf_RectFromValue(parsedValue("[10 20 110 70]"), r, 4), 0);
  EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{10, 20, 110, 70}));
  float n[4] = {1, 2, 3, 4};
  // An array inside an array is unwrapped one level before its numbers are read.
  EXPECT_EQ(Pdf_RectFromValue(parsedValue("[[10 20 110 70]]"), n, 4), 0);
  EXPECT_EQ(n[2], 110);
  // A short array keeps what the record held and says so.
  float s[4] = {1, 2, 3, 4};
  EXPECT_EQ(Pdf_RectFromValue(parsedValue("[10 20]"), s, 4), 1000);
  EXPECT_EQ(std::vector<float>(s, s + 4), (std::vector<float>{1, 2, 3, 4}));
  float m[6] = {1, 0, 0, 1, 0, 0};
  // Five numbers for a matrix of six. The first element stays 1 although the array begins with 2,
  // so a refused array is not written in part.
  EXPECT_EQ(Pdf_RectFromValue(parsedValue("[2 0 0 2 5]"), m, 6), 1000);
  EXPECT_EQ(m[0], 1);

  PdfBorderTD b;
  // The third number is the width and the optional fourth entry is the dash array; without it the
  // dash count is 0, as b1 shows.
  EXPECT_EQ(Pdf_BorderFromArray(parsedValue("[0 0 2 [3 2]]"), b), 0);
  EXPECT_EQ(b.width, 2);
  EXPECT_EQ(b.dashCount, 2);
  EXPECT_EQ(b.dashes[1], 2);
  PdfBorderTD b1;
  EXPECT_EQ(Pdf_BorderFromArray(parsedValue("[0 0 1]"), b1), 0);
  EXPECT_EQ(b1.width, 1);
  EXPECT_EQ(b1.dashCount, 0);
  PdfBorderTD b2;
  EXPECT_EQ(Pdf_BorderFromArray(parsedValue("[0 0 1 [1 2 3 4 5 6 7 8]]"), b2), 0);
  // Eight dashes are given and six are kept, and the call still returns 0: a long dash array is
  // cut, not refused.
  EXPECT_EQ(b2.dashCount, 6);
  PdfBorderTD bs;
  // In the style dictionary /S names the style and /D holds the dash array, so the name /D after
  // /S and the key /D are different things here.
  EXPECT_EQ(Pdf_BorderFromStyle(parsedValue("<< /W 2 /S /D /D [3] >>"), bs), 0);
  EXPECT_EQ(bs.style, 1);
  EXPECT_EQ(bs.width, 2);
  EXPECT_EQ(bs.dashCount, 1);
  // The letters map to 0 to 4 in this order. An unknown letter such as Q gives 0, the same code as
  // a solid border.
  for (auto [name, code] : {std::pair<const char*, int>{"S", 0}, {"D", 1}, {"B", 2}, {"I", 3}, {"U", 4}, {"Q", 0}})
    EXPECT_EQ(Pdf_BorderStyleCode(name), code) << name;

  // The number of components chooses the colour space: one is gray, three are RGB, four are CMYK;
  // none or two return 1000 and leave the colour as it was. CMYK is multiplied out: for [0.2 0.4
  // 0.6 0.1], red is (1 - 0.2) * (1 - 0.1) = 0.72, green 0.6 * 0.9 = 0.54 and blue 0.4 * 0.9 =
  // 0.36.
  struct Case {
    const char* text;
    int rc;
    float rgb[3];
  } colours[] = {
      {"[]", 1000, {0.1f, 0.2f, 0.3f}},        {"[0.5 0.5]", 1000, {0.1f, 0.2f, 0.3f}},
      {"[0.25]", 0, {0.25f, 0.25f, 0.25f}},     {"[1 0.5 0]", 0, {1, 0.5f, 0}},
      {"[0 0 0 1]", 0, {0, 0, 0}},              {"[1 0 0 0]", 0, {0, 1, 1}},
      {"[0.2 0.4 0.6 0.1]", 0, {0.72f, 0.54f, 0.36f}},
  };
  for (const auto& c : colours) {
    PdfColorTD col;
    // Matches the first two rows of the table, which expect an unusable array to leave the colour
    // untouched.
    col.red = 0.1f, col.green = 0.2f, col.blue = 0.3f;
    EXPECT_EQ(Pdf_ColourFromArray(parsedValue(c.text), col), c.rc) << c.text;
    EXPECT_NEAR(col.red, c.rgb[0], 1e-5) << c.text;
    EXPECT_NEAR(col.green, c.rgb[1], 1e-5) << c.text;
    EXPECT_NEAR(col.blue, c.rgb[2], 1e-5) << c.text;
  }
}

TEST(FormValues, DefaultAppearance) {
  // A size of 0 is read as 12. A string without Tf keeps the font and size that the record already
  // had, here Old and 7, and #20 in a font name becomes a space. The CMYK row 0 1 1 0 comes out as
  // red 1 and blue 0.
  struct Case {
    const char* da;
    int rc;
    const char* font;
    float size;
    float rgb[3];
  } cases[] = {
      {"/Helv 0 Tf 0 g", 0, "Helv", 12, {0, 0, 0}},
      {"/Helv 9 Tf 1 0 0 rg", 0, "Helv", 9, {1, 0, 0}},
      // The name before Tf, however many operators follow.
      {"/Helv 10 Tf 0 0 0 1 k", 0, "Helv", 10, {0, 0, 0}},
      {"/Helv 10 Tf 0 1 1 0 k", 0, "Helv", 10, {1, 0, 0}},
      {"0.5 g", 0, "Old", 7, {0.5f, 0.5f, 0.5f}},
      {"/A#20B 8 Tf (x) Tj", 0, "A B", 8, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    PdfDefaultAppearanceTD da;
    // These starting values show what the parser leaves alone: the row "0.5 g" must still end with
    // them.
    da.fontName = "Old";
    da.fontSize = 7;
    EXPECT_EQ(Pdf_ParseDefaultAppearance(c.da, da), c.rc) << c.da;
    EXPECT_EQ(da.fontName, c.font) << c.da;
    EXPECT_EQ(da.fontSize, c.size) << c.da;
    EXPECT_NEAR(da.red, c.rgb[0], 1e-6) << c.da;
    EXPECT_NEAR(da.blue, c.rgb[2], 1e-6) << c.da;
  }
  // 1,000 operands in a row: refused, nothing read past them.
  std::string many = "/Helv 9 Tf";
  // The operands come after a complete Tf, so the refusal at the colour operator must not undo the
  // font size of 9 that was already read.
  for (int i = 0; i < 1000; ++i) many += " 1";
  PdfDefaultAppearanceTD da;
  EXPECT_EQ(Pdf_ParseDefaultAppearance(many + " g", da), 1000);
  EXPECT_EQ(da.fontSize, 9);
}

TEST(FormValues, FormatScriptsOptionsDifferences) {
  // One script fills only the fields of its own function, and the others stay 0 or empty.
  // Arguments without commas are not taken, so "2 0 1 0" gives four zeros. AFSpecial_Format and
  // AFTime_Format share one number. For a script with no known function, some of its text is kept:
  // "event.value = 1;" leaves "event.value".
  struct Case {
    const char* script;
    int32_t dec, sep, neg, cur;
    const char* date;
    int32_t special;
    const char* other;
  } cases[] = {
      {"AFNumber_Format(2, 0, 1, 0, \"\", true);", 2, 0, 1, 0, "", 0, ""},
      {"AFNumber_Format(2,1,2,3,\"\\u20ac\",false)", 2, 1, 2, 3, "", 0, ""},
      {"AFNumber_Format(2 0 1 0)", 0, 0, 0, 0, "", 0, ""},
      {"AFPercent_Format(1, 0)", 1, 0, 0, 0, "", 0, ""},
      {"AFDate_FormatEx(\"mm/dd/yyyy\");", 0, 0, 0, 0, "mm/dd/yyyy", 0, ""},
      {"AFSpecial_Format(2);", 0, 0, 0, 0, "", 2, ""},
      {"AFTime_Format(1)", 0, 0, 0, 0, "", 1, ""},
      {"event.value = 1;", 0, 0, 0, 0, "", 0, "event.value"},
  };
  for (const auto& c : cases) {
    PdfFieldFormatTD f;
    Pdf_ParseFormatScript(c.script, f);
    EXPECT_EQ(f.decimals, c.dec) << c.script;
    EXPECT_EQ(f.separatorStyle, c.sep) << c.script;
    EXPECT_EQ(f.negativeStyle, c.neg) << c.script;
    EXPECT_EQ(f.currencyStyle, c.cur) << c.script;
    EXPECT_EQ(f.dateFormat, c.date) << c.script;
    EXPECT_EQ(f.timeOrSpecial, c.special) << c.script;
    EXPECT_EQ(f.script, c.other) << c.script;
  }
  PdfFieldFormatTD euro;
  // The currency string keeps its trailing space, because that space separates it from the amount
  // when it is put in front.
  Pdf_ParseFormatScript("AFNumber_Format(2, 0, 0, 0, \"EUR \", true)", euro);
  EXPECT_EQ(euro.currency, "EUR ");
  EXPECT_EQ(euro.currencyPrepend, 1);

  std::vector<PdfChoiceOptionTD> opts;
  // A plain string is an option with a text and no export value. No document is needed, since
  // these values hold no references to follow.
  EXPECT_EQ(Pdf_ReadChoiceOptions(nullptr, parsedValue("[(Yes) (No)]"), opts), 0);
  ASSERT_EQ(opts.size(), 2u);
  EXPECT_EQ(opts[0].exportValue, "");
  EXPECT_EQ(opts[1].text, "No");
  opts.clear();
  // A pair is the export value followed by the shown text. An array with one entry gives that
  // entry as the text.
  EXPECT_EQ(Pdf_ReadChoiceOptions(nullptr, parsedValue("[[(1) (One)] [(2) (Two)] [(e)]]"), opts), 0);
  ASSERT_EQ(opts.size(), 3u);
  EXPECT_EQ(opts[1].exportValue, "2");
  EXPECT_EQ(opts[1].text, "Two");
  EXPECT_EQ(opts[2].text, "e");
  // A value that is not an array is refused with 1000, where an array with odd entries would still
  // be read.
  EXPECT_EQ(Pdf_ReadChoiceOptions(nullptr, parsedValue("(x)"), opts), 1000);

  // The table is left uninitialised on purpose of the check on code 67: the call has to fill every
  // code with itself before it applies the differences.
  unsigned char table[256];
  // A number sets the code and each name after it takes the next one: B goes to 65 and C to 66. An
  // unknown name leaves its code as it was, 200, but still uses it up, so A lands on 201 and not
  // on 200.
  Pdf_ApplyDifferences(parsedValue("[65 /B /C 200 /notaglyph /A]"), table);
  EXPECT_EQ(table[65], 'B');
  EXPECT_EQ(table[66], 'C');
  EXPECT_EQ(table[200], 200);
  EXPECT_EQ(table[201], 'A');
  EXPECT_EQ(table[67], 67);
}

// The small document exists so that references in the actions resolve: 4 and 5 are actions, 6 a
// file dictionary and 7 a script held in a stream.
TEST(FormValues, ActionDescriptions) {
  pstest::PdfBuilder b;
  b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>";
  // Objects 4 and 5 name each other through /Next. Describing 4 has to give one text for each and
  // then stop.
  b.objects[4] = "<< /S /URI /URI (https://a.example/x) /Next 5 0 R >>";
  b.objects[5] = "<< /S /JavaScript /JS (app.alert\\(1\\); x = 2;) /Next 4 0 R >>";  // a cycle
  b.objects[6] = "<< /Type /Filespec /F (run.sh) >>";
  b.stream(7, "", "this.print(); more();");
  FormDoc d(b.bytes());
  ASSERT_EQ(d.beginRc, 0);
  struct Case {
    const char* action;
    std::vector<std::string> texts;
  } cases[] = {
      {"<< /S /URI /URI (www.example.org) >>", {"http://www.example.org"}},
      {"<< /S /URI /URI (mailto:a@b.example) >>", {"mailto:a@b.example"}},
      {"4 0 R", {"https://a.example/x", "javascript:app.alert(1)"}},
      {"<< /S /Hide /T (name) /H false >>", {"show/hide:name show"}},
      {"<< /S /Hide /T (name) >>", {"show/hide:name hide"}},
      {"<< /S /Launch /F 6 0 R >>", {"open file:run.sh"}},
      {"<< /S /Launch /F (run.sh) >>", {}},
      {"<< /S /JavaScript /JS 7 0 R >>", {"javascript:this.print()"}},
      {"<< /S /Named /N /NextPage >>", {"execute menu item:NextPage"}},
      {"<< /S /Sound /Volume 0.5 /Sound 9 0 R >>", {"sound:Volume 0.5"}},
      {"<< /S /Sound /Sound 9 0 R >>", {}},
      {"<< /S /SubmitForm /F (http://s.example/cgi) /Flags 4 /Fields [(a) (b)] >>",
       {"submit form:http://s.example/cgi a b"}},
      {"<< /S /ResetForm /Fields [(a) (b)] >>", {"reset form:", "(b)"}},
      {"<< /S /GoTo /D [3 0 R /Fit] >>", {}},
      {"<< /S /ImportData /F (x.fdf) >>", {"import data:"}},
  };
  for (const auto& c : cases) {
    std::vector<PdfActionDescTD> out;
    EXPECT_EQ(Pdf_DescribeAction(d.doc, parsedValue(c.action), out), 0) << c.action;
    std::vector<std::string> texts;
    // Only the texts are compared, so an action that adds records without text would show up here
    // as an empty string.
    for (const auto& o : out) texts.push_back(o.text);
    EXPECT_EQ(texts, c.texts) << c.action;
  }
  std::vector<PdfActionDescTD> out;
  // A script action without /JS is an error. A submit action without a target is not: it still
  // adds a record, and that record carries the flags.
  EXPECT_EQ(Pdf_DescribeAction(d.doc, parsedValue("<< /S /JavaScript >>"), out), 1000);
  EXPECT_EQ(Pdf_DescribeAction(d.doc, parsedValue("<< /S /SubmitForm /Flags 4 >>"), out), 0);
  EXPECT_EQ(out.back().flags, 4);
}

// ---- annotations -------------------------------------------------------------------------

struct WantAnnot {
  // One row of the dump. The last member is the object number of the popup that belongs to the
  // annotation, and 0 means that it has none.
  int32_t object;
  std::string subtype;
  std::vector<float> rect;
  int32_t flags;
  std::string contents;
  std::vector<float> colour, quads;
  int32_t popup;
};

std::vector<WantAnnot> readAnnotDump(const std::string& path) {
  std::vector<WantAnnot> out;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    const auto f = splitFields(line, '|');
    // Shorter lines are skipped, which covers blank ones. The contents are one of the columns, so
    // a text with '|' in it would shift those that follow.
    if (f.size() < 8) continue;
    out.push_back({std::atoi(f[0].c_str()), f[1], numberList(f[2]), std::atoi(f[3].c_str()), f[4], numberList(f[5]),
                   numberList(f[6]), std::atoi(f[7].c_str())});
  }
  return out;
}

// Each subtype has a record type of its own with the shared part inside. The first filled slot
// decides which it is, and null means that no slot is filled.
const PdfAnnotCommonTD* commonOf(const PdfAnnotTD& a) {
  for (int slot = 0; slot < 18; ++slot) {
    if (!a.subtypes[slot]) continue;
    // The casts are unchecked: each case has to name the type that the reader stores in that slot.
    // A new slot needs a case here and a higher loop bound.
    switch (slot) {
      case PDF_SLOT_TEXT: return &static_cast<PdfAnnotTextTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_SOUND: return &static_cast<PdfAnnotSoundTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_FREETEXT: return &static_cast<PdfAnnotFreeTextTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_STAMP: return &static_cast<PdfAnnotStampTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_FILE: return &static_cast<PdfAnnotFileTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_LINE: return &static_cast<PdfAnnotLineTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_SHAPE: return &static_cast<PdfAnnotShapeTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_MARKUP: return &static_cast<PdfAnnotMarkupTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_MOVIE: return &static_cast<PdfAnnotMovieTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_LINK: return &static_cast<PdfAnnotLinkTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_INK: return &static_cast<PdfAnnotInkTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_TRAPPING: return &static_cast<PdfAnnotTrappingTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_WATERMARK: return &static_cast<PdfAnnotWatermarkTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_3D: return &static_cast<PdfAnnot3DTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_PRINTERMARK: return &static_cast<PdfAnnotPrinterMarkTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_SCREEN: return &static_cast<PdfAnnotScreenTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_CARET: return &static_cast<PdfAnnotCaretTD*>(a.subtypes[slot])->common;
      case PDF_SLOT_POLY: return &static_cast<PdfAnnotPolyTD*>(a.subtypes[slot])->common;
      default: break;
    }
  }
  return nullptr;
}

// Records are matched by position and not by object number, so the document must be opened with
// the flag that keeps the /Annots order.
void expectAnnotsEqualDump(const std::string& file, const std::string& label, const char* dump = "annots.qpdf") {
  auto want = readAnnotDump(formsPath(dump));
  // The order of /Annots (encrypted copies have their objects renumbered).
  FormDoc d(readFile(formsPath(file)), 0x10000000);
  // A fatal check here leaves this helper only; the calling test then goes on with its next file.
  ASSERT_EQ(d.beginRc, 0) << label;
  const auto items = d.formItems(1, 0x10);
  // Popups are saved by object number before they are removed from the list, because the
  // annotations that own them are compared with them further down.
  std::map<int32_t, WantAnnot> popups;
  for (const auto& w : want)
    if (w.subtype == "Popup") popups[w.object] = w;
  // The erase is needed after remove_if, which only moves the kept rows forward and leaves the
  // size as it was.
  want.erase(std::remove_if(want.begin(), want.end(), [](const WantAnnot& w) { return w.subtype == "Popup"; }),
             want.end());
  ASSERT_EQ(items.size(), want.size()) << label << ": a popup is no item of its own";
  for (size_t i = 0; i < want.size(); ++i) {
    const WantAnnot& w = want[i];
    const PdfAnnotTD& a = items[i].body.annot;
    const std::string at = label + " object " + std::to_string(w.object);
    EXPECT_EQ(a.kind, Pdf_AnnotSubtypeKind(w.subtype)) << at;
    const PdfAnnotCommonTD* c = commonOf(a);
    ASSERT_NE(c, nullptr) << at;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(c->rect[k], w.rect[static_cast<size_t>(k)], 0.001) << at;
    EXPECT_EQ(c->flags, w.flags) << at;
    EXPECT_EQ(toUtf8(c->contents), w.contents) << at;
    // The dump holds the raw components, so they go through the same colour reader to become RGB.
    // Its arithmetic is checked by the table of colours above. std::to_string writes six decimals,
    // which the tolerance of 1e-5 allows for.
    if (!w.colour.empty()) {
      PdfColorTD rgb;
      std::string text = "[";
      for (float v : w.colour) text += " " + std::to_string(v);
      ASSERT_EQ(Pdf_ColourFromArray(parsedValue(text + "]"), rgb), 0);
      EXPECT_EQ(c->colourGiven, 1) << at;
      EXPECT_NEAR(c->colour.red, rgb.red, 1e-5) << at;
      EXPECT_NEAR(c->colour.blue, rgb.blue, 1e-5) << at;
    } else {
      EXPECT_EQ(c->colourGiven, 0) << at;
    }
    // The subtype constants between strike-out and squiggly form a range, and the test relies on
    // their order.
    if (!w.quads.empty() && a.kind >= PDF_ANNOT_STRIKEOUT && a.kind <= PDF_ANNOT_SQUIGGLY) {
      const auto* m = static_cast<PdfAnnotMarkupTD*>(a.subtypes[PDF_SLOT_MARKUP]);
      ASSERT_NE(m, nullptr) << at;
      std::vector<float> got;
      // Each quad holds eight numbers, the x and y of four corners; they are laid end to end to
      // match the flat list of the dump.
      for (const auto& q : m->quads) got.insert(got.end(), q.p, q.p + 8);
      EXPECT_EQ(got, w.quads) << at;
    }
    if (w.popup) {
      const WantAnnot& p = popups.at(w.popup);
      // Only the presence of a reference is checked, because the object numbers of the encrypted
      // copies differ from those in the dump.
      EXPECT_GT(c->popup.ref.objectNumber, 0) << at;
      EXPECT_EQ(c->popup.open, 1) << at;
      EXPECT_EQ(c->popup.flags, p.flags) << at;
      for (int k = 0; k < 4; ++k) EXPECT_EQ(c->popup.rect[k], p.rect[static_cast<size_t>(k)]) << at;
    } else {
      EXPECT_EQ(c->popup.ref.objectNumber, 0) << at;
    }
  }
}

TEST(Annotations, EqualQpdfsDump) { expectAnnotsEqualDump("annots.pdf", "plain"); }

TEST(Annotations, GhostscriptAndReportlabFilesEqualQpdfsDump) {
  expectAnnotsEqualDump("gsmarks.pdf", "pdfmark", "gsmarks.qpdf");
  expectAnnotsEqualDump("rlannots.pdf", "reportlab", "rlannots.qpdf");
}

// Each copy is compared with the dump of the plain file, so strings that come out undecrypted show
// up as wrong contents.
TEST(Annotations, EncryptedCopiesGiveTheSameRecords) {
  for (const char* f : {"annots_rc4_40.pdf", "annots_rc4_128.pdf", "annots_aes128.pdf", "annots_aes256.pdf"})
    expectAnnotsEqualDump(f, f);
}

TEST(Annotations, SubtypeFields) {
  FormDoc d(readFile(formsPath("annots.pdf")), 0);
  const auto items = d.formItems(1, 0x10);
  // The list is in reading order here, so annotations are looked up by object number. The map
  // points into items, which must therefore outlive it and stay unchanged.
  std::map<int32_t, const PdfAnnotTD*> by;
  for (const auto& it : items) by[it.body.annot.objectNumber] = &it.body.annot;
  auto* text = static_cast<PdfAnnotTextTD*>(by.at(21)->subtypes[PDF_SLOT_TEXT]);
  EXPECT_EQ(text->icon, "Comment");
  EXPECT_EQ(text->open, 1);
  EXPECT_EQ(toUtf8(text->common.title), "Reviewer");
  EXPECT_EQ(text->common.name, "n-1");
  auto* sq = static_cast<PdfAnnotShapeTD*>(by.at(20)->subtypes[PDF_SLOT_SHAPE]);
  EXPECT_EQ(sq->shape, 1);
  EXPECT_EQ(sq->interiorGiven, 1);
  EXPECT_EQ(sq->common.border.width, 2);
  EXPECT_EQ(sq->common.border.dashCount, 2);
  auto* line = static_cast<PdfAnnotLineTD*>(by.at(23)->subtypes[PDF_SLOT_LINE]);
  EXPECT_EQ(line->lineEndings[0], 0);
  EXPECT_EQ(line->lineEndings[1], 5);
  EXPECT_EQ(line->line[2], 300);
  EXPECT_EQ(line->common.border.style, 1);
  EXPECT_EQ(line->common.border.width, 3);
  auto* poly = static_cast<PdfAnnotPolyTD*>(by.at(25)->subtypes[PDF_SLOT_POLY]);
  EXPECT_EQ(poly->poly, 1);
  EXPECT_EQ(poly->intent, 1);
  EXPECT_EQ(poly->cloudy, 1);
  EXPECT_EQ(poly->lineEndings[0], 9);
  EXPECT_EQ(poly->vertices.size(), 6u);
  auto* ink = static_cast<PdfAnnotInkTD*>(by.at(27)->subtypes[PDF_SLOT_INK]);
  EXPECT_EQ(ink->points.size(), 10u);
  // The second stroke starts at 3; without these starts the points of both strokes would run
  // together in one list.
  EXPECT_EQ(ink->pathStarts, (std::vector<int32_t>{0, 3}));
  auto* stamp = static_cast<PdfAnnotStampTD*>(by.at(31)->subtypes[PDF_SLOT_STAMP]);
  EXPECT_EQ(stamp->icon, "Approved");
  auto* caret = static_cast<PdfAnnotCaretTD*>(by.at(32)->subtypes[PDF_SLOT_CARET]);
  EXPECT_EQ(caret->symbol, "P");
  auto* file = static_cast<PdfAnnotFileTD*>(by.at(33)->subtypes[PDF_SLOT_FILE]);
  EXPECT_EQ(toUtf8(file->fileName), "notes.txt");
  EXPECT_EQ(file->fileSpec.objectNumber, 71);
  auto* link = static_cast<PdfAnnotLinkTD*>(by.at(34)->subtypes[PDF_SLOT_LINK]);
  EXPECT_EQ(link->highlight, "Outline");
  EXPECT_EQ(link->common.action.type, 6);
  EXPECT_EQ(link->common.border.width, 0);
  auto* ft = static_cast<PdfAnnotFreeTextTD*>(by.at(35)->subtypes[PDF_SLOT_FREETEXT]);
  EXPECT_EQ(ft->common.textStyle.fontName, "Helv");
  EXPECT_EQ(ft->common.textStyle.fontSize, 12);
  EXPECT_NEAR(ft->common.textStyle.red, 0.5, 1e-6);
  EXPECT_EQ(ft->lineEndings[0], 5);
  EXPECT_EQ(ft->callout.size(), 6u);
  EXPECT_EQ(ft->intent, "FreeTextCallout");
  EXPECT_EQ(static_cast<PdfAnnotSoundTD*>(by.at(36)->subtypes[PDF_SLOT_SOUND])->icon, "Speaker");
  auto* wm = static_cast<PdfAnnotWatermarkTD*>(by.at(37)->subtypes[PDF_SLOT_WATERMARK]);
  EXPECT_EQ(wm->matrix[4], 72);
  EXPECT_EQ(wm->v, 0.25f);
  // Appearance states by reference are read as a dictionary: /On and /Off.
  auto* states = static_cast<PdfAnnotShapeTD*>(by.at(38)->subtypes[PDF_SLOT_SHAPE]);
  ASSERT_EQ(states->common.normal.size(), 2u);
  EXPECT_EQ(states->common.normal[0].stateName, "On");
  EXPECT_EQ(states->common.normal[0].state, 0u);
  EXPECT_EQ(states->common.normal[1].stateName, "Off");
  EXPECT_EQ(states->common.normal[1].state, 1u);
  EXPECT_EQ(states->common.normal[1].items->size(), 1u);
  EXPECT_EQ(states->common.appearanceState, "On");
}

TEST(Annotations, ReadingOrderAndAnnotsOrder) {
  FormDoc sorted(readFile(formsPath("annots.pdf")), 0);
  const auto items = sorted.formItems(1, 0x10);
  ASSERT_GT(items.size(), 3u);
  // Starts above any page position, so the first annotation passes the falling-order check.
  float last = 1e9f;
  std::vector<int32_t> firstThree;
  for (const auto& it : items) {
    // The fourth number of the rectangle is its top edge, and this is what the order follows.
    // Equal tops are allowed, and their order is not checked.
    const float top = commonOf(it.body.annot)->rect[3];
    EXPECT_LE(top, last);
    last = top;
    if (top == 700 || top == 600 || top == 500) firstThree.push_back(it.body.annot.objectNumber);
  }
  // Tops 700, 600, 500 in that order (the file lists 500, 600, 700 first).
  EXPECT_EQ((std::vector<int32_t>{firstThree[0], firstThree[1]}), (std::vector<int32_t>{22, 21}));
  // With option flags at 0x10000000 the /Annots order stays.
  FormDoc kept(readFile(formsPath("annots.pdf")), 0x10000000);
  const auto raw = kept.formItems(1, 0x10);
  ASSERT_GE(raw.size(), 3u);
  // The same file gives 20, 21, 22 here and 22 before 21 in the sorted reading, so the difference
  // comes from the flag alone.
  EXPECT_EQ(raw[0].body.annot.objectNumber, 20);
  EXPECT_EQ(raw[1].body.annot.objectNumber, 21);
  EXPECT_EQ(raw[2].body.annot.objectNumber, 22);
  // Links only: one item.
  FormDoc links(readFile(formsPath("annots.pdf")), 0);
  // With 0x40 the other annotations of the page are left out entirely, not returned as empty
  // items.
  const auto only = links.formItems(1, 0x40);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].body.annot.kind, PDF_ANNOT_LINK);
}

TEST(Annotations, AppearanceItemsEqualTheTraceOfTheStreamAsAPage) {
  const auto trace = pstest::readTrace(readFile(formsPath("ap.trace")));
  // The trace was made from the appearance stream drawn as a page of its own, so it holds exactly
  // one page.
  ASSERT_EQ(trace.size(), 1u);
  FormDoc d(readFile(formsPath("annots.pdf")), 0);
  int32_t page = 1;
  ASSERT_EQ(Pdf_PageBegin(d.doc, &page, 0x10), 0);
  std::vector<PdfItemTD> pageItems;
  const PdfAnnotMarkupTD* strike = nullptr;
  int32_t index = 0;
  for (int n = 0; n < 1000; ++n) {
    PdfItemTD item;
    ASSERT_EQ(Pdf_GetContent(d.doc, &item, &index), 0);
    // Both end kinds are at or above PDF_ITEM_PAGE_END, so one comparison catches either of them.
    if (item.kind >= PDF_ITEM_PAGE_END) break;
    // Object 29 is the strike-out mark over the page's text. The pointer is taken from the item
    // but refers to the record behind it, so it stays usable after the local item is gone.
    if (item.kind == PDF_ITEM_ANNOT && item.body.annot.objectNumber == 29)
      strike = static_cast<const PdfAnnotMarkupTD*>(item.body.annot.subtypes[PDF_SLOT_MARKUP]);
    if (item.kind == PDF_ITEM_TEXT) pageItems.push_back(item);
  }
  ASSERT_NE(strike, nullptr);
  ASSERT_EQ(strike->common.normal.size(), 1u);
  const APInfoTD& ap = strike->common.normal[0];
  EXPECT_EQ(std::vector<float>(ap.BBox, ap.BBox + 4), (std::vector<float>{0, 0, 60, 12}));
  EXPECT_EQ(ap.Matrix[0], 1);
  std::vector<const PdfItemTD*> paths;
  for (const auto& it : *ap.items) {
    // Items of an appearance take the box of the form, 60 by 12, as their visible box, not that of
    // the page around it.
    EXPECT_EQ(std::vector<float>(it.pageInfo.visibleBox, it.pageInfo.visibleBox + 4),
              (std::vector<float>{0, 0, 60, 12}));
    if (it.kind == PDF_ITEM_PATH) paths.push_back(&it);
  }
  // Only paths are compared, so other kinds of items in the appearance do not disturb the pairing
  // with the trace.
  ASSERT_EQ(paths.size(), trace[0].size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const PdfGraphicTD& g = paths[i]->body.path;
    const auto& w = trace[0][i];
    std::vector<pstest::TracePoint> got;
    // One point per segment is enough to compare with the trace, which lists the points of the
    // same path in order.
    for (int s = 0; s < g.segmentCount; ++s) got.push_back({g.segments[s].x1, g.segments[s].y1});
    ASSERT_EQ(got.size(), w.points.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k].x, w.points[k].x, 0.01);
      EXPECT_NEAR(got[k].y, w.points[k].y, 0.01);
    }
    EXPECT_NEAR(g.state.stroke.blue, w.colour[2], 1e-5);
    EXPECT_NEAR(g.state.lineWidth, w.lineWidth, 0.01);
  }
  // The page's own text is still there, struck out in the mark's colour.
  ASSERT_EQ(pageItems.size(), 1u);
  // The text is built from pointer and length, because UTF-16 puts a zero byte in each Latin
  // letter and a C string would end after the first one.
  EXPECT_EQ(toUtf8(std::string(reinterpret_cast<const char*>(pageItems[0].body.text.text.data),
                             static_cast<size_t>(pageItems[0].body.text.text.length))),
            "Struck");
  // The value 2 marks text as struck out, as 1 marks it as underlined. The position is checked as
  // well, since the mark must not move the text.
  EXPECT_EQ(pageItems[0].body.text.state.decoration, 2);
  EXPECT_NEAR(pageItems[0].body.text.state.decorationColour.blue, 1, 1e-6);
  EXPECT_NEAR(pageItems[0].body.text.state.x, 100, 0.01);
  Pdf_PageEnd(d.doc);
}

TEST(Annotations, DecorationRules) {
  // The same strike-out with a one-path appearance, and an underline without contents.
  const std::string text = "BT /F1 12 Tf 100 300 Td (Struck) Tj ET";
  // Text is marked only when the appearance draws two lines and the contents equal the text under
  // the rectangle. The first row meets both and gives 1 for an underline. The others fail one
  // each: a single line, other contents, empty contents.
  for (const auto& [ap, contents, kind, mark] :
       {std::tuple<std::string, std::string, std::string, int>{"0 0 m 60 0 l 0 2 m 60 2 l S", "(Struck)", "Underline", 1},
        {"0 5 m 60 5 l S", "(Struck)", "StrikeOut", 0},
        {"0 0 m 60 0 l 0 2 m 60 2 l S", "(Other)", "StrikeOut", 0},
        {"0 0 m 60 0 l 0 2 m 60 2 l S", "()", "Underline", 0}}) {
    pstest::PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R "
                   "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R] >>";
    b.stream(4, "", text);
    b.objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // The rectangle reaches from 296 to 312 and so encloses the text, whose baseline is at 300;
    // only the appearance and the contents vary between the rows.
    b.objects[6] = "<< /Type /Annot /Subtype /" + kind + " /Rect [100 296 135 312] /Contents " + contents +
                   " /AP << /N 7 0 R >> >>";
    b.stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 60 12]", ap);
    FormDoc d(b.bytes(), 0);
    int32_t page = 1;
    ASSERT_EQ(Pdf_PageBegin(d.doc, &page, 0x10), 0);
    int32_t index = 0;
    // Stays -1 if the page gives no text item, which then fails the rows that expect 0 as well.
    int seen = -1;
    for (int n = 0; n < 100; ++n) {
      PdfItemTD item;
      ASSERT_EQ(Pdf_GetContent(d.doc, &item, &index), 0);
      if (item.kind >= PDF_ITEM_PAGE_END) break;
      if (item.kind == PDF_ITEM_TEXT) seen = item.body.text.state.decoration;
    }
    EXPECT_EQ(seen, mark) << kind << " " << ap << " " << contents;
    Pdf_PageEnd(d.doc);
  }
}

// ---- form fields ---------------------------------------------------------------------------

struct WantField {
  std::string name, type;
  int32_t flags;
  std::string value, defaultValue, options;
  std::set<int32_t> pages;
};

std::vector<WantField> readFieldDump(const std::string& path) {
  std::vector<WantField> out;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    const auto f = splitFields(line, '|');
    if (f.size() < 7) continue;
    WantField w{f[0], f[1], std::atoi(f[2].c_str()), f[3], f[4], f[5], {}};
    // The dump writes a line break as backslash and n to keep a field on one line. Each
    // replacement removes a backslash pair and adds none, so the loop ends.
    size_t at;
    while ((at = w.value.find("\\n")) != std::string::npos) w.value.replace(at, 2, "\n");
    // Skipping empty parts matters for a field without pages: splitting an empty string gives one
    // empty part, which would be read as page 0.
    for (const auto& p : splitFields(f[6], ','))
      if (!p.empty()) w.pages.insert(std::atoi(p.c_str()));
    out.push_back(w);
  }
  return out;
}

// The kind tells which slot is filled, and the cast trusts it. An unknown kind gives null;
// fieldsByName leaves such fields out, so the fields it returns have attributes.
const PdfWidgetTD* fieldAttrs(const PdfFieldTD& f) {
  switch (f.kind) {
    case PDF_FIELD_PUSHBUTTON: return &static_cast<PdfPushButtonTD*>(f.kinds[PDF_FSLOT_PUSHBUTTON])->attrs;
    case PDF_FIELD_CHECKBOX: return &static_cast<PdfCheckBoxTD*>(f.kinds[PDF_FSLOT_CHECKBOX])->attrs;
    case PDF_FIELD_RADIO: return &static_cast<PdfRadioTD*>(f.kinds[PDF_FSLOT_RADIO])->attrs;
    case PDF_FIELD_CHOICE: return &static_cast<PdfChoiceTD*>(f.kinds[PDF_FSLOT_CHOICE])->attrs;
    case PDF_FIELD_TEXT: return &static_cast<PdfTextFieldTD*>(f.kinds[PDF_FSLOT_TEXT])->attrs;
    case PDF_FIELD_SIGNATURE: return &static_cast<PdfSignatureTD*>(f.kinds[PDF_FSLOT_SIGNATURE])->attrs;
    default: return nullptr;
  }
}

// Goes from the engine's kind back to the PDF type name, so a wrong kind is caught by a mapping
// that does not use the flags.
std::string kindType(int32_t kind) {
  switch (kind) {
    case PDF_FIELD_PUSHBUTTON: case PDF_FIELD_CHECKBOX: case PDF_FIELD_RADIO: return "Btn";
    case PDF_FIELD_CHOICE: return "Ch";
    case PDF_FIELD_TEXT: return "Tx";
    case PDF_FIELD_SIGNATURE: return "Sig";
    default: return "";
  }
}

// Computes the expected kind from the file's /FT and /Ff alone. For buttons, 0x10000 means a push
// button and is tested first, then 0x8000 a radio button; with neither it is a check box. Flags of
// 0x18000 therefore give 1, not 3. An unknown type gives -1.
int32_t kindOf(const WantField& w) {
  if (w.type == "Btn") return (w.flags & 0x10000) ? 1 : (w.flags & 0x8000) ? 3 : 2;
  if (w.type == "Ch") return 4;
  if (w.type == "Tx") return 8;
  return w.type == "Sig" ? 9 : -1;
}

struct GotField {
  PdfFieldTD field;
  std::set<int32_t> pages;
};

// Gathers the fields of all pages under their full names. A field with widgets on two pages gets
// one entry holding both page numbers. The optional order list keeps the names page by page,
// repeats included.
std::map<std::string, GotField> fieldsByName(FormDoc& d, std::vector<std::vector<std::string>>* order = nullptr) {
  std::map<std::string, GotField> out;
  int32_t count = 0;
  // If the count cannot be read it stays 0 and no field is found, which the callers' lookups then
  // report.
  Pdf_GetPageCount(d.doc, &count);
  for (int32_t p = 1; p <= count; ++p) {
    const auto items = d.formItems(p, 0x20);
    if (order) order->emplace_back();
    for (const auto& it : items) {
      if (it.kind != PDF_ITEM_FIELD) continue;
      const PdfWidgetTD* w = fieldAttrs(it.body.field);
      if (!w) continue;
      const std::string name = toUtf8(w->fullName);
      // A later page replaces the record stored by an earlier one. Callers read the records after
      // the page has ended, so they must belong to the document and not to the page.
      out[name].field = it.body.field;
      out[name].pages.insert(p);
      if (order) order->back().push_back(name);
    }
    Pdf_PageEnd(d.doc);
  }
  return out;
}

void expectFieldsEqualDump(const std::string& file, const std::string& dump) {
  FormDoc d(readFile(formsPath(file)), 1);
  ASSERT_EQ(d.beginRc, 0) << file;
  const auto got = fieldsByName(d);
  const auto want = readFieldDump(formsPath(dump));
  // An empty or unreadable dump would otherwise let the loop below pass without checking anything.
  ASSERT_FALSE(want.empty());
  for (const auto& w : want) {
    ASSERT_EQ(got.count(w.name), 1u) << file << ": " << w.name;
    const GotField& g = got.at(w.name);
    const PdfFieldTD& f = g.field;
    EXPECT_EQ(f.kind, kindOf(w)) << w.name;
    EXPECT_EQ(kindType(f.kind), w.type) << w.name;
    EXPECT_EQ(g.pages, w.pages) << w.name;
    const PdfWidgetTD* attrs = fieldAttrs(f);
    EXPECT_EQ(attrs->Ff, w.flags) << w.name;
    std::string v, dv, opts;
    switch (f.kind) {
      case PDF_FIELD_TEXT: {
        auto* t = static_cast<PdfTextFieldTD*>(f.kinds[PDF_FSLOT_TEXT]);
        v = toUtf8(t->V), dv = toUtf8(t->DV);
        break;
      }
      case PDF_FIELD_CHOICE: {
        auto* c = static_cast<PdfChoiceTD*>(f.kinds[PDF_FSLOT_CHOICE]);
        v = toUtf8(c->V), dv = toUtf8(c->DV);
        // Rebuilds the dump's notation: options are joined by semicolons, with the export value
        // and an equals sign in front where there is one. The pairs (1)(One) and a plain (Two)
        // give "1=One;Two".
        for (const auto& o : c->options)
          opts += (opts.empty() ? "" : ";") + (o.exportValue.empty() ? "" : o.exportValue + "=") + toUtf8(o.text);
        break;
      }
      case PDF_FIELD_CHECKBOX:
        // The state of a button is a PDF name, which the dump writes with its slash and the record
        // keeps without.
        v = "/" + toUtf8(static_cast<PdfCheckBoxTD*>(f.kinds[PDF_FSLOT_CHECKBOX])->V);
        break;
      case PDF_FIELD_RADIO:
        v = "/" + toUtf8(static_cast<PdfRadioTD*>(f.kinds[PDF_FSLOT_RADIO])->V);
        break;
      default:
        // Kinds without a comparable value take the expected one, so the comparison below holds
        // for them by construction.
        v = w.value;
        break;
    }
    if (f.kind != PDF_FIELD_SIGNATURE) {
      EXPECT_EQ(v, w.value) << w.name;
      // Buttons keep no default value.
      if (f.kind == PDF_FIELD_TEXT || f.kind == PDF_FIELD_CHOICE) { EXPECT_EQ(dv, w.defaultValue) << w.name; }
      // A field that is not a choice must have gathered no options, whatever its column in the
      // dump says.
      EXPECT_EQ(opts, kindOf(w) == 4 ? w.options : std::string()) << w.name;
    }
  }
}

TEST(Forms, ReportlabFormEqualsQpdfAndPypdf) { expectFieldsEqualDump("rlform.pdf", "rlform.fields"); }
TEST(Forms, HandWrittenFormEqualsQpdfAndPypdf) { expectFieldsEqualDump("rawform.pdf", "rawform.fields"); }
TEST(Forms, LibreOfficeExportEqualsQpdfAndPypdf) { expectFieldsEqualDump("loform.pdf", "loform.fields"); }

TEST(Forms, EncryptedCopiesGiveTheSameFields) {
  for (const char* f : {"rawform_rc4_40.pdf", "rawform_rc4_128.pdf", "rawform_aes128.pdf", "rawform_aes256.pdf"})
    expectFieldsEqualDump(f, "rawform.fields");
}

TEST(Forms, PageOrderWidgetsAndTexts) {
  FormDoc d(readFile(formsPath("rawform.pdf")), 1);
  ASSERT_EQ(d.beginRc, 0);
  std::vector<std::vector<std::string>> order;
  const auto got = fieldsByName(d, &order);
  // Top-left order on each page.
  ASSERT_EQ(order.size(), 2u);
  // Names are listed once for each widget, so size appears on both pages while the map holds it
  // once.
  EXPECT_EQ(order[0], (std::vector<std::string>{"addr.city", "agree", "addr.zip", "colour", "size"}));
  EXPECT_EQ(order[1], (std::vector<std::string>{"go", "size", "sig"}));

  auto* city = static_cast<PdfTextFieldTD*>(got.at("addr.city").field.kinds[PDF_FSLOT_TEXT]);
  EXPECT_EQ(toUtf8(city->V), "東京都");
  EXPECT_EQ(city->attrs.DA.fontName, "HeiseiMin");
  // An index at or beyond the count of standard fonts means that the font came from the document.
  EXPECT_GE(city->attrs.DA.fontIndex, kPdfStandardFontCount);
  auto* zip = static_cast<PdfTextFieldTD*>(got.at("addr.zip").field.kinds[PDF_FSLOT_TEXT]);
  EXPECT_EQ(zip->MaxLen, 8);
  EXPECT_EQ(zip->kids.at(0).Q, 1);
  EXPECT_EQ(zip->format.decimals, 2);
  EXPECT_EQ(zip->format.negativeStyle, 1);
  EXPECT_EQ(zip->format.currencyPrepend, 1);
  // T is the field's own part of the name; the key used for the lookup, addr.zip, is the full name
  // with its parent.
  EXPECT_EQ(toUtf8(zip->attrs.T), "zip");

  auto* agree = static_cast<PdfCheckBoxTD*>(got.at("agree").field.kinds[PDF_FSLOT_CHECKBOX]);
  ASSERT_EQ(agree->kids.size(), 1u);
  EXPECT_EQ(agree->kids[0].style, "cross");
  EXPECT_EQ(agree->kids[0].on, 1);
  EXPECT_EQ(agree->kids[0].stateNames, "/Yes/Yes");
  EXPECT_EQ(agree->kids[0].attrs.normal.size(), 2u);
  EXPECT_NEAR(agree->kids[0].attrs.BC.blue, 1, 1e-6);

  // The radio group: the current page's widget first.
  auto* size = static_cast<PdfRadioTD*>(got.at("size").field.kinds[PDF_FSLOT_RADIO]);
  ASSERT_EQ(size->kids.size(), 2u);
  int32_t page = 1;
  // The pointer to the radio record is not fetched again. Beginning a page reorders the kids in
  // that same record, so the first one is widget 41 on page 1 and widget 42 on page 2.
  const auto p1 = d.formItems(page, 0x20);
  EXPECT_EQ(size->kids[0].widget.objectNumber, 41);
  Pdf_PageEnd(d.doc);
  const auto p2 = d.formItems(2, 0x20);
  EXPECT_EQ(size->kids[0].widget.objectNumber, 42);
  EXPECT_EQ(size->kids[0].on, 1);
  EXPECT_EQ(size->kids[1].on, 0);
  Pdf_PageEnd(d.doc);

  auto* colour = static_cast<PdfChoiceTD*>(got.at("colour").field.kinds[PDF_FSLOT_CHOICE]);
  EXPECT_EQ(colour->I, 1);
  EXPECT_NEAR(colour->attrs.DA.red, 1, 1e-6);
  EXPECT_EQ(colour->attrs.DA.fontSize, 9);

  auto* go = static_cast<PdfPushButtonTD*>(got.at("go").field.kinds[PDF_FSLOT_PUSHBUTTON]);
  ASSERT_EQ(go->kids.size(), 1u);
  EXPECT_EQ(toUtf8(go->kids[0].caption), "Go");
  EXPECT_EQ(toUtf8(go->kids[0].downCaption), "Going");
  std::vector<std::pair<int32_t, std::string>> actions;
  // The list is flat: an entry with a trigger and no text opens a group, and the entries with
  // trigger 0 after it are the actions of that group. Trigger 1 has two here, trigger 5 has one.
  for (const auto& a : go->kids[0].attrs.actions) actions.emplace_back(a.trigger, toUtf8(a.text));
  EXPECT_EQ(actions, (std::vector<std::pair<int32_t, std::string>>{{1, ""},
                                                                    {0, "http://www.example.org"},
                                                                    {0, "javascript:app.alert(1)"},
                                                                    {5, ""},
                                                                    {0, "show/hide:go show"}}));

  auto* sig = static_cast<PdfSignatureTD*>(got.at("sig").field.kinds[PDF_FSLOT_SIGNATURE]);
  EXPECT_EQ(sig->hasValue, 1);
  // The length is given because the fourth byte is zero and would end a C string.
  EXPECT_EQ(sig->Contents, std::string("\x30\x82\x01\x00\xA5", 5));
  EXPECT_EQ(toUtf8(sig->Name), "Signer");
  EXPECT_EQ(toUtf8(sig->Reason), "Approval");
  EXPECT_EQ(toUtf8(sig->Location), "Tokyo");
  EXPECT_EQ(sig->Filter, "Adobe.PPKLite");
  EXPECT_EQ(sig->SubFilter, "adbe.pkcs7.detached");
  EXPECT_EQ(sig->ByteRange, "0 100 200 300");
  EXPECT_EQ(sig->M, "D:20240102030405+09'00'");
  EXPECT_EQ(sig->onPage, 1);

  // Beginning a page again converts nothing twice.
  const auto again = d.formItems(1, 0x20);
  // The value is converted to the working code set in place. A second conversion of bytes already
  // converted would garble the text, which is what this repeated check would show.
  EXPECT_EQ(toUtf8(city->V), "東京都");
  Pdf_PageEnd(d.doc);
}

TEST(Forms, WithoutOptionBitNoFields) {
  // The page is asked for fields, but without the bit at opening the form is not read, so there is
  // nothing to give.
  FormDoc d(readFile(formsPath("rawform.pdf")), 0);
  EXPECT_TRUE(d.formItems(1, 0x20).empty());
}

// ---- hostile ---------------------------------------------------------------------------------

TEST(FormsHostile, CyclesDepthAndSize) {
  {
    // A /Kids cycle and a widget listed twice.
    FormDoc d(readFile(formsPath("hostile.pdf")), 1);
    ASSERT_EQ(d.beginRc, 0);
    const auto got = fieldsByName(d);
    EXPECT_EQ(got.count("addr.city"), 1u);
    size_t loops = 0;
    // Each comparison adds 0 or 1. Objects 80 and 81 form the cycle, and a total of 2 means that
    // the walk went round it without adding either again.
    for (const auto& e : Pdf_Forms(d.doc).fields) loops += e.head.objectNumber == 80 || e.head.objectNumber == 81;
    EXPECT_EQ(loops, 2u);
  }
  {
    // /Kids 100,000 deep, a /Next cycle, a DA of 1,000 operands and a 100,000-byte value.
    pstest::PdfBuilder b;
    // The endless tree at object 10 comes before the ordinary field 5, so field 5 is found only if
    // the reader gives up on the tree without giving up on the form.
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 5 0 R] >> >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [5 0 R] >>";
    std::string da = "/Helv 9 Tf";
    for (int i = 0; i < 1000; ++i) da += " 0";
    b.objects[5] = "<< /T (big) /FT /Tx /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R /DA (" + da +
                   " g) /V (" + std::string(100000, 'x') + ") /A 6 0 R >>";
    b.objects[6] = "<< /S /URI /URI (a) /Next 7 0 R >>";
    // This action names its predecessor and itself, so both a longer and a direct cycle are met.
    b.objects[7] = "<< /S /URI /URI (b) /Next [6 0 R 7 0 R] >>";
    const int depth = 100000;
    for (int i = 0; i < depth; ++i)
      b.objects[10 + i] = "<< /T (n" + std::to_string(i) + ") /Kids [" + std::to_string(11 + i) + " 0 R] >>";
    // The innermost node points back to the first, which makes the chain a cycle as well as a deep
    // one. A reader that calls itself for each level would need 100,000 nested calls.
    b.objects[10 + depth] = "<< /T (leaf) /FT /Tx /Kids [10 0 R] >>";
    FormDoc d(b.bytes(), 1);
    ASSERT_EQ(d.beginRc, 0);
    const auto items = d.formItems(1, 0x20);
    ASSERT_EQ(items.size(), 1u);
    auto* big = static_cast<PdfTextFieldTD*>(items[0].body.field.kinds[PDF_FSLOT_TEXT]);
    // Converted on whole characters (the converter stops at 65,534 units).
    EXPECT_GE(big->V.size(), 65534u * 2);
    // An odd size would mean that the cut went through the middle of a unit.
    EXPECT_EQ(big->V.size() % 2, 0u);
    EXPECT_EQ(toUtf8(big->V), std::string(big->V.size() / 2, 'x'));
    EXPECT_EQ(big->kids.at(0).attrs.actions.size(), 3u);  // trigger, a, b
    // The number of fields is bounded by the reader's own limit, however many nodes the tree has.
    EXPECT_LE(Pdf_Forms(d.doc).fields.size(), kPdfMaxFields + 1);
    Pdf_PageEnd(d.doc);
  }
}

}  // namespace

// AES strings that do not decrypt: damaged in place (same file length) in the square
// annotation (object 4) of the AES-128 copy. A vector with no block after it holds
// nothing: the empty string.
TEST(Annotations, StringsThatDoNotDecryptGive1000) {
  // These 64 hex digits are 32 bytes: 16 of initial vector, then one encrypted block.
  const std::string stored = "796c95b01b1a08ec81f6c63b38cdf9ae9a1b5313bb679ca99e7fd09662f8b57e";
  std::string badPadding = stored;  // the vector's last byte's top bit: the pad byte above 16
  // In CBC mode the vector is combined by XOR with the first decrypted block, so a change in its
  // last byte changes the pad byte alike. "Square box" has 10 bytes and a pad of 6; the byte ae
  // becomes 7e, which differs by D0, so the pad reads as D6, or 214.
  badPadding[30] = badPadding[30] == '7' ? 'f' : '7';
  // Spaces replace the removed digits. White space in a hex string is ignored, and the file keeps
  // its length, so the offsets in its cross-reference table still fit.
  const std::string shortBlock = stored.substr(0, 62) + "  ";  // 31 bytes
  const std::string vectorOnly = stored.substr(0, 32) + std::string(32, ' ');  // 16 bytes
  const std::string bytes = readFile(formsPath("annots_aes128.pdf"));
  // Without the string in the file, the replace below would be given an invalid position and
  // throw.
  ASSERT_NE(bytes.find(stored), std::string::npos);
  struct Case {
    const char* label;
    std::string hex;
    int want;
    const char* text = "Square box";
  } cases[] = {{"intact", stored, 0}, {"bad padding", badPadding, 1000},
               {"not whole blocks", shortBlock, 1000}, {"vector only", vectorOnly, 0, ""}};
  for (const Case& c : cases) {
    std::string damaged = bytes;
    damaged.replace(damaged.find(stored), stored.size(), c.hex);
    FormDoc d(damaged, 0);
    ASSERT_EQ(d.beginRc, 0) << c.label;
    // The shared decryption itself: the stored bytes stay when they do not decrypt.
    std::string text = "<" + c.hex + ">";
    // The object number goes with the string because the AES-128 key is derived for each object;
    // the square is object 4.
    EXPECT_EQ(Pdf_DecryptString(d.doc, PdfRefTD{4, 0}, text), c.want) << c.label;
    if (c.want) EXPECT_EQ(text, Pdf_HexToBytes(c.hex)) << c.label;
    else EXPECT_EQ(text, c.text) << c.label;
    // The page reports it; its annotations are all read.
    int32_t page = 1;
    // Written out instead of calling formItems, which expects the page to begin with 0. A result
    // of 1000 here does not stop the content from being read.
    EXPECT_EQ(Pdf_PageBegin(d.doc, &page, 0x10), c.want) << c.label;
    int32_t index = 0, annots = 0;
    for (int n = 0; n < 100000; ++n) {
      PdfItemTD item;
      if (Pdf_GetContent(d.doc, &item, &index) != 0) break;
      if (item.kind == PDF_ITEM_PAGE_END || item.kind == PDF_ITEM_LAST_END) break;
      annots += item.kind == PDF_ITEM_ANNOT;
    }
    EXPECT_EQ(annots, 19) << c.label;  // the popups are not items
  }
}

// A form that cannot be read is reported by the catalog pass; the pages stay readable
// (two, as qpdf --show-npages says) and the fields read before the fault stay.
TEST(Forms, FormFailureIsReportedAndPagesStayReadable) {
  const std::string plain = readFile(formsPath("rawform.pdf"));
  const std::string aes = readFile(formsPath("rawform_aes128.pdf"));
  const std::string title = "9beccaced634e4de26e0889eab774d40428941901e04673b9f20530f1d529594";
  std::string badTitle = title;  // the pad byte above 16
  // The same change as for the square: 40 becomes 70, which flips the bits 30, so a valid pad of 1
  // to 16 turns into a number of at least 32.
  badTitle[30] = badTitle[30] == '7' ? 'f' : '7';
  // Works on its own copy of the bytes, so the plain and the encrypted file stay intact for the
  // other cases. Both replacements have the length of what they replace, which keeps the file's
  // offsets right.
  auto replaced = [](std::string bytes, const std::string& from, const std::string& to) {
    const size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
  };
  struct Case {
    const char* label;
    std::string bytes;
    int want;
  } cases[] = {{"intact", plain, 0},
               {"form is an array", replaced(plain, "/AcroForm 5 0 R", "/AcroForm 6 0 R"), 1000},
               {"AES intact", aes, 0},
               {"AES title does not decrypt", replaced(aes, title, badTitle), 1000}};
  for (Case& c : cases) {
    FormDoc d(c.bytes, 1);
    EXPECT_EQ(d.beginRc, c.want) << c.label;
    int32_t count = 0;
    EXPECT_EQ(Pdf_GetPageCount(d.doc, &count), 0) << c.label;
    EXPECT_EQ(count, 2) << c.label;
    for (int32_t p = 1; p <= 2; ++p) {
      // The call takes a pointer to the page number, so it gets a copy and the loop counter cannot
      // be changed by it.
      int32_t page = p;
      EXPECT_EQ(Pdf_PageBegin(d.doc, &page, 0), 0) << c.label << " page " << p;
    }
    const size_t fields = Pdf_Forms(d.doc).fields.size();
    // The labels choose the check. In both AES cases more than three fields must be there, so one
    // title that does not decrypt does not cost the whole form; with an array in place of the form
    // there are none.
    if (std::strncmp(c.label, "AES", 3) == 0) EXPECT_GT(fields, 3u) << c.label;
    else if (c.want) { EXPECT_EQ(fields, 0u) << c.label; }
  }
}

// File-attachment names against pdfdetach -list: /UF over /F, /F alone, a string, a
// file dictionary given by reference. An empty /UF gives its /F here (pdfdetach lists no name).
// The records carry the files' bytes (pdfdetach -save's); a file dictionary given by
// reference becomes one of the document's embedded files, once however often the page
// is read.
TEST(Annotations, FileAttachmentsEqualPdfdetach) {
  std::istringstream list(readFile(formsPath("fileannots.list")));
  std::string line;
  std::vector<std::string> want;
  std::getline(list, line);
  ASSERT_EQ(line, "5 embedded files");
  while (std::getline(list, line)) want.push_back(line.substr(line.find(": ") + 2));
  ASSERT_EQ(want.size(), 5u);
  ASSERT_EQ(want[3], "");
  // The one deliberate difference from the list: an empty /UF falls back to /F here.
  want[3] = "empty-uf.txt";
  FormDoc d(readFile(formsPath("fileannots.pdf")), 0);
  const auto items = d.formItems(1, 0x10);
  std::vector<std::string> got;
  for (const auto& it : items) {
    ASSERT_EQ(it.body.annot.kind, PDF_ANNOT_FILE);
    got.push_back(toUtf8(static_cast<PdfAnnotFileTD*>(it.body.annot.subtypes[PDF_SLOT_FILE])->fileName));
  }
  EXPECT_EQ(got, want);  // tops 700 ... 300: the file's order
  const std::string first = readFile(formsPath("fileannots-1.bin")), last = readFile(formsPath("fileannots-5.bin"));
  ASSERT_FALSE(first.empty());
  // In the order of the annotations: three of them hold the bytes of the first file, the third has
  // no data and the last has its own.
  const std::string data[5] = {first, first, "", first, last};
  for (size_t i = 0; i < items.size(); ++i) {
    const auto* file = static_cast<PdfAnnotFileTD*>(items[i].body.annot.subtypes[PDF_SLOT_FILE]);
    EXPECT_EQ(std::string(file->fileData.begin(), file->fileData.end()), data[i]) << i;
  }
  // A second reading of the page must not add the embedded file again; the count of 1 below would
  // otherwise be 2.
  d.formItems(1, 0x10);
  PdfEmbedFileListTD files{};
  ASSERT_EQ(Pdf_GetEmbedFilesList(d.doc, &files), 0);
  ASSERT_EQ(files.count, 1);
  std::ostringstream out;
  ASSERT_EQ(Pdf_GetEmbedFileStream(d.doc, &files.entries[0], &out), 0);
  EXPECT_EQ(out.str(), last);
}

// A screen annotation's icons /I, /RI and /IX are decoded as image items are, without
// touching the page's own images.
TEST(Annotations, ScreenIconsAreDecoded) {
  pstest::PdfBuilder b;
  b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im1 6 0 R >> >> "
                 "/Contents 4 0 R /Annots [5 0 R] >>";
  // The image is 2 pixels wide and is drawn 50 units wide, which gives the 25 units per pixel
  // expected at the end of the test.
  b.stream(4, "", "q 50 0 0 50 10 10 cm /Im1 Do Q");
  // The normal icon is the very image that the page draws, object 6, and the rollover icon is
  // another one. There is no /IX, so the down icon has to stay empty.
  b.objects[5] = "<< /Type /Annot /Subtype /Screen /Rect [100 100 150 150] /MK << /I 6 0 R /RI 7 0 R /TP 1 >> >>";
  b.stream(6, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
           std::string("\x00\x40\x80\xFF", 4));
  b.stream(7, "/Type /XObject /Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
           std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 9));
  FormDoc d(b.bytes(), 0);
  const auto items = d.formItems(1, 0x10);
  ASSERT_EQ(items.size(), 1u);
  const auto* screen = static_cast<PdfAnnotScreenTD*>(items[0].body.annot.subtypes[PDF_SLOT_SCREEN]);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->chars.textPosition, 1);
  EXPECT_EQ(screen->chars.normalIcon.width, 2);
  EXPECT_EQ(screen->chars.normalIcon.height, 2);
  // An icon has no placement on the page, so its scale is 1, unlike that of the same image in the
  // page's content.
  EXPECT_EQ(screen->chars.normalIcon.scaleX, 1.0f);
  EXPECT_EQ(screen->chars.rolloverIcon.width, 3);
  EXPECT_EQ(screen->chars.rolloverIcon.height, 1);
  EXPECT_EQ(screen->chars.downIcon.width, 0);
  EXPECT_TRUE(screen->chars.downIconBytes.empty());
  ASSERT_FALSE(screen->chars.normalIconBytes.empty());
  // The record points into the icon's own byte vector and holds no second copy. Anything that
  // makes this vector reallocate would leave the pointer invalid.
  EXPECT_EQ(screen->chars.normalIcon.data.data, screen->chars.normalIconBytes.data());
  // The same raster as the page's own drawing of object 6, which is still the one image.
  const PdfPageContentTD& page = Pdf_PageContent(d.doc);
  // One image on the page, although two icons were decoded: the icons must not be added to the
  // page's list.
  ASSERT_EQ(page.images.size(), 1u);
  EXPECT_EQ(page.images[0].bytes, screen->chars.normalIconBytes);
  EXPECT_EQ(page.images[0].record.scaleX, 25.0f);
}

// A signature's /Contents is stored unencrypted: every copy gives the plain file's bytes.
TEST(Forms, SignatureContentsAreNotDecrypted) {
  for (const char* f : {"rawform.pdf", "rawform_rc4_40.pdf", "rawform_rc4_128.pdf", "rawform_aes128.pdf",
                        "rawform_aes256.pdf"}) {
    FormDoc d(readFile(formsPath(f)), 1);
    EXPECT_EQ(d.beginRc, 0) << f;
    const PdfSignatureTD* sig = nullptr;
    // The fields are there as soon as the document has begun, so no page is needed. If there were
    // several signatures, the last would be taken.
    for (const auto& e : Pdf_Forms(d.doc).fields)
      if (e.head.kinds[PDF_FSLOT_SIGNATURE]) sig = static_cast<const PdfSignatureTD*>(e.head.kinds[PDF_FSLOT_SIGNATURE]);
    ASSERT_NE(sig, nullptr) << f;
    // Decrypting these bytes, which were not encrypted, would change them, so equality with the
    // plain value in each copy shows that they were left alone.
    EXPECT_EQ(sig->Contents, std::string("\x30\x82\x01\x00\xA5", 5)) << f;
  }
}
