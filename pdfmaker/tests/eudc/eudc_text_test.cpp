// End-user-defined characters in shown text: a character that the requested face lacks and the
// system EUDC font has is written in its own piece in the EUDC font, and the requested font is
// selected again right after it. The font service reads its EUDC settings once per process, so
// this executable sets them up (a registry and a fonts folder of its own) before it opens it.
#include <iterator>
#include <memory>
#include <sstream>

#include "fptest/eudc_font_setup.h"
#include "text_test_support.h"

namespace {

using namespace text_test;

const std::string kEudcFile = std::string(FORMPEN_TEST_DATA) + "/fonts/eudc/eudc.tte";
// The EUDC font's names: the service registers its vertical instance with a "V" in front, and
// faces with vertical glyphs take that one.
const char16_t kEudcFace[] = u"FormpenTestEUDC";
const char16_t kEudcFaceV[] = u"VFormpenTestEUDC";

// eudc.tte as the system EUDC font.
[[maybe_unused]] fptest::EudcFontEnvironment* const kEnvironment =
    fptest::AddEudcFontEnvironment(kEudcFile, [] { return QXFontService_NS::FontServiceOpen(nullptr); });

class EudcText : public ::testing::Test {
protected:
  FixedEnvironment env;
};

void SetFont(C_Pdf* p, const char16_t* face, float size = 12) {
  PL_FontTD td = FontTD(face, 0, size);
  ASSERT_EQ(pl_SetFont(p, &td), 0);
}

std::string Utf8(const std::u16string& s) {
  std::string out;
  UnicodeString(s.data(), static_cast<int32_t>(s.size())).toUTF8String(out);
  return out;
}

// A character as mutool's structured text gives it: the font it is drawn with (subset tag
// left out), the character and its box on the page (y down).
struct DrawnChar {
  std::string font;
  char32_t c = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string lineDir;
};
std::vector<DrawnChar> DrawnChars(const std::string& path) {
  const ToolResult r = RunTool({"mutool", "draw", "-F", "stext", "-o", "-", path});
  std::vector<DrawnChar> out;
  const fptest::Regex item(
      R"re(<line [^>]*dir="([^"]*)"|<font name="([^"]*)"|<char quad="([-0-9. ]+)"[^>]* c="([^"]*)")re");
  std::string font, dir;
  for (const fptest::Match& it : item.all(r.output)) {
    if (it[1].matched) dir = it[1].str();
    if (it[2].matched) font = it[2].str();
    if (!it[3].matched) continue;
    std::istringstream q(it[3].str());
    std::vector<double> v((std::istream_iterator<double>(q)), std::istream_iterator<double>());
    if (v.size() != 8) continue;
    DrawnChar d;
    d.font = font;
    d.lineDir = dir;
    d.x0 = std::min({v[0], v[2], v[4], v[6]});
    d.x1 = std::max({v[0], v[2], v[4], v[6]});
    d.y0 = std::min({v[1], v[3], v[5], v[7]});
    d.y1 = std::max({v[1], v[3], v[5], v[7]});
    const std::string c = it[4].str();
    if (c.rfind("&#x", 0) == 0) {
      d.c = static_cast<char32_t>(std::stoul(c.substr(3), nullptr, 16));
    } else {
      const UnicodeString u = UnicodeString::fromUTF8(c == "&amp;" ? "&" : c);
      d.c = static_cast<char32_t>(u.char32At(0));
    }
    out.push_back(d);
  }
  return out;
}

// The fonts that draw the characters, in order: "font:character" for each.
std::vector<std::string> FontsOfChars(const std::vector<DrawnChar>& chars) {
  std::vector<std::string> out;
  for (const DrawnChar& d : chars) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(d.c));
    out.push_back(d.font + ":" + hex);
  }
  return out;
}

// pdffonts' row of the font whose name ends with `name`: "type|encoding|emb|sub|uni".
std::string PdfFontsRow(const std::string& path, const std::string& name) {
  const ToolResult r = RunTool({"pdffonts", path});
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w((std::istream_iterator<std::string>(words)),
                               std::istream_iterator<std::string>());
    if (w.size() < 8) continue;
    const std::string& font = w[0];
    if (font.size() < name.size() || font.compare(font.size() - name.size(), name.size(), name))
      continue;
    if (font.size() > name.size() && font[font.size() - name.size() - 1] != '+') continue;
    const size_t n = w.size();
    std::string type;
    for (size_t k = 1; k + 6 < n; ++k) type += (type.empty() ? "" : " ") + w[k];
    return type + "|" + w[n - 6] + "|" + w[n - 5] + "|" + w[n - 4] + "|" + w[n - 3];
  }
  return std::string();
}

// Each string of the content with the font it is shown in.
struct Shown {
  std::string font, string;
};
std::vector<Shown> ShownStrings(const std::string& content) {
  std::vector<Shown> out;
  const fptest::Regex item(R"((/F\d+) [0-9.]+ Tf|((?:\([^)]*\)|<[0-9A-F]*>) Tj|\[[^\]]*\] TJ))");
  std::string font;
  for (const fptest::Match& it : item.all(content)) {
    if (it[1].matched) font = it[1].str();
    if (it[2].matched) {
      const std::string s = it[2].str();
      out.push_back(Shown{font, s.substr(0, s.size() - 3)});
    }
  }
  return out;
}

// The advance of an EUDC glyph in thousandths of the em, by FreeType.
double EudcAdvance(char32_t c) {
  FreeTypeFace ft(kEudcFile, 0);
  EXPECT_TRUE(ft.ok());
  return ft.ok() ? ft.advance(c) : -1;
}

struct LineCase {
  const char16_t* face;
  bool embedded;              // every font embedded: the batch is written glyph by glyph
  const char* pdfFace;        // as mutool names the requested font
  const char16_t* eudcFace;
  const char* requestedFont;  // pdffonts' type and encoding of the requested font
};
const LineCase kLines[] = {
    // A Japanese face with a predefined CMap; it has vertical glyphs, so it takes the EUDC
    // font's vertical instance.
    {u"IPAexGothic", false, "IPAexGothic", kEudcFaceV, "CID TrueType|UniJIS-UCS2-H|no"},
    {u"IPAexGothic", true, "IPAexGothic", kEudcFaceV, "CID TrueType|Identity-H|yes"},
    // A simple font.
    {u"DejaVu Sans", false, "DejaVuSans", kEudcFace, "TrueType|WinAnsi|no"},
    {u"DejaVu Sans", true, "DejaVuSans", kEudcFace, "CID TrueType|Identity-H|yes"},
};

TEST_F(EudcText, TheEudcCharacterIsWrittenInItsOwnPieceInTheEudcFont) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(Utf8(c.face) + (c.embedded ? " embedded" : ""));
    const std::u16string text = c.face[0] == u'I' ? u"日本\uE000語" : u"AB\uE001C";
    Drawn d = DrawPage(
        [&](C_Pdf* p) {
          SetFont(p, c.face);
          pl_TextTo(p, 72, 700);
          ASSERT_EQ(pl_ShowTextU(p, text.c_str()), 0);
        },
        c.embedded ? std::function<void(C_Pdf*)>(EmbedAll) : nullptr);
    EXPECT_EQ(d.error, 0);
    // The requested font, the EUDC font for the one character, the requested font again.
    const std::vector<Shown> s = ShownStrings(d.content);
    ASSERT_EQ(s.size(), 3u) << d.content;
    EXPECT_EQ(s[0].font, s[2].font) << d.content;
    EXPECT_NE(s[0].font, s[1].font) << d.content;
    EXPECT_EQ(s[1].string.size(), 6u) << s[1].string;  // one two-byte glyph id

    TempDir dir;
    const std::string path = Save(dir, d.file, "eudc.pdf");
    const std::string eudcName = Utf8(c.eudcFace);
    EXPECT_EQ(PdfFontsRow(path, eudcName), "CID TrueType|Identity-H|yes|yes|yes");
    EXPECT_EQ(PdfFontsRow(path, c.pdfFace).substr(0, strlen(c.requestedFont) + 1),
              std::string(c.requestedFont) + "|");
    // Read back where it was shown, through the EUDC font's ToUnicode.
    EXPECT_NE(PdfToText(path).find(Utf8(text)), std::string::npos) << PdfToText(path);
    const std::vector<DrawnChar> chars = DrawnChars(path);
    const std::string f = c.pdfFace;
    std::vector<std::string> want;
    for (char16_t ch : text) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(ch));
      want.push_back((ch >= 0xE000 && ch <= 0xF8FF ? eudcName : f) + ":" + hex);
    }
    EXPECT_EQ(FontsOfChars(chars), want);
    // The next character starts where the EUDC glyph's advance ends.
    ASSERT_EQ(chars.size(), text.size());
    const size_t e = text.find_first_of(u"\uE000\uE001");
    EXPECT_NEAR(chars[e + 1].x0 - chars[e].x0, 12 * EudcAdvance(text[e]) / 1000, 0.01);
    EXPECT_EQ(MutoolWarnings(path, dir), "");
    EXPECT_EQ(RunTool({"qpdf", "--check", path}).exitCode, 0);
  }
}

TEST_F(EudcText, WordSpacingAroundTheEudcPiece) {
  // The spaces before and after the EUDC character end their pieces; each still moves the next
  // character on by the word spacing.
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(Utf8(c.face) + (c.embedded ? " embedded" : ""));
    double spaceAdvance = 0;
    Drawn d = DrawPage(
        [&](C_Pdf* p) {
          SetFont(p, c.face);
          int index = 0;
          FreeTypeFace own(FontPath(p, c.face, 400, &index), index);
          ASSERT_TRUE(own.ok());
          spaceAdvance = own.advance(u' ');
          ASSERT_EQ(pl_SetTextParas(p, PL_OP_Tw, 3), 0);
          pl_TextTo(p, 72, 700);
          ASSERT_EQ(pl_ShowTextU(p, u"A \uE001 B"), 0);
        },
        c.embedded ? std::function<void(C_Pdf*)>(EmbedAll) : nullptr);
    EXPECT_EQ(d.error, 0);
    TempDir dir;
    const std::string path = Save(dir, d.file, "spacing.pdf");
    const std::vector<DrawnChar> chars = DrawnChars(path);
    ASSERT_EQ(chars.size(), 5u) << d.content;
    EXPECT_EQ(FontsOfChars(chars)[2], Utf8(c.eudcFace) + ":E001");
    // A space moves on by its own width and the word spacing.
    const double space = 12 * std::round(spaceAdvance) / 1000 + 3;
    EXPECT_NEAR(chars[2].x0 - chars[1].x0, space, 0.01) << d.content;
    EXPECT_NEAR(chars[4].x0 - chars[3].x0, space, 0.01) << d.content;
    EXPECT_EQ(MutoolWarnings(path, dir), "");
  }
}

TEST_F(EudcText, CharacterSpacingAndScalingHoldAcrossTheEudcPiece) {
  // The EUDC character is a piece of one code between pieces of the requested font; every
  // character still moves the next one on by its advance and the character spacing, both scaled
  // horizontally.
  struct Spacing {
    float tc, tz;
  } spacings[] = {{2, 100}, {2, 50}, {0, 50}, {-1.5f, 100}};
  for (const LineCase& c : kLines) {
    for (const Spacing& sp : spacings) {
      SCOPED_TRACE(Utf8(c.face) + (c.embedded ? " embedded" : "") + " Tc " +
                   std::to_string(sp.tc) + " Tz " + std::to_string(sp.tz));
      const std::u16string text =
          c.face[0] == u'I' ? u"日\uE000本\uE001語" : u"A\uE000B\uE001C";
      std::vector<double> advances;
      Drawn d = DrawPage(
          [&](C_Pdf* p) {
            SetFont(p, c.face);
            int index = 0;
            FreeTypeFace own(FontPath(p, c.face, 400, &index), index);
            ASSERT_TRUE(own.ok());
            for (char16_t ch : text)
              advances.push_back(ch >= 0xE000 && ch <= 0xF8FF ? EudcAdvance(ch)
                                                              : std::round(own.advance(ch)));
            ASSERT_EQ(pl_SetTextParas(p, PL_OP_Tc, sp.tc), 0);
            ASSERT_EQ(pl_SetTextParas(p, PL_OP_Tz, sp.tz), 0);
            pl_TextTo(p, 72, 700);
            ASSERT_EQ(pl_ShowTextU(p, text.c_str()), 0);
          },
          c.embedded ? std::function<void(C_Pdf*)>(EmbedAll) : nullptr);
      EXPECT_EQ(d.error, 0);
      TempDir dir;
      const std::string path = Save(dir, d.file, "tc.pdf");
      // mutool puts a space of its own into a gap as wide as the spacing.
      std::vector<DrawnChar> chars = DrawnChars(path);
      std::erase_if(chars, [](const DrawnChar& ch) { return ch.c == U' '; });
      ASSERT_EQ(chars.size(), text.size()) << d.content;
      EXPECT_NEAR(chars[0].x0, 72, 0.01);
      for (size_t i = 1; i < chars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(chars[i].x0 - chars[i - 1].x0,
                    (12 * advances[i - 1] / 1000 + sp.tc) * sp.tz / 100, 0.01)
            << d.content;
      }
      EXPECT_EQ(MutoolWarnings(path, dir), "");
    }
  }
}

TEST_F(EudcText, CharacterSpacingHoldsAcrossTheEudcPieceInVerticalWriting) {
  // Upright in the column: every cell the character spacing below the one before.
  for (float tc : {2.0f, -1.5f}) {
    SCOPED_TRACE(tc);
    Drawn d = DrawPage([&](C_Pdf* p) {
      SetFont(p, u"IPAexGothic");
      ASSERT_EQ(pl_SetWriteDirect(p, PL_TXT_VERTICAL, false), 0);
      ASSERT_EQ(pl_SetTextParas(p, PL_OP_Tc, tc), 0);
      pl_TextTo(p, 300, 700);
      ASSERT_EQ(pl_ShowTextU(p, u"日\uE000本\uE000語"), 0);
    });
    EXPECT_EQ(d.error, 0);
    TempDir dir;
    const std::string path = Save(dir, d.file, "vertical_tc.pdf");
    std::vector<DrawnChar> chars = DrawnChars(path);
    std::erase_if(chars, [](const DrawnChar& ch) { return ch.c == U' '; });
    ASSERT_EQ(chars.size(), 5u) << d.content;
    for (size_t i = 1; i < chars.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(chars[i].x0, chars[0].x0, 0.01);
      EXPECT_NEAR(chars[i].y0 - chars[i - 1].y1, tc, 0.01) << d.content;
    }
    EXPECT_EQ(MutoolWarnings(path, dir), "");
  }
}

TEST_F(EudcText, WhatTheFaceHasItselfIsNotTakenFromTheEudcFont) {
  // DejaVu Sans has U+EF00, and so has the EUDC font.
  Drawn d = DrawPage([&](C_Pdf* p) {
    SetFont(p, u"DejaVu Sans");
    pl_TextTo(p, 72, 700);
    ASSERT_EQ(pl_ShowTextU(p, u"A\uEF00\uE000"), 0);
  });
  TempDir dir;
  const std::string path = Save(dir, d.file, "own.pdf");
  EXPECT_EQ(FontsOfChars(DrawnChars(path)),
            (std::vector<std::string>{"DejaVuSans:0041", "DejaVuSans:EF00",
                                      Utf8(kEudcFace) + ":E000"}));
  EXPECT_EQ(MutoolWarnings(path, dir), "");
}

TEST_F(EudcText, VerticalWritingWithAVerticalFaceShowsTheEudcGlyphUpright) {
  // The vertical instance of the EUDC font serves a face with vertical glyphs: an upright glyph in
  // its vertical font, in the column of the characters around it.
  for (bool embedded : {false, true}) {
    SCOPED_TRACE(embedded);
    Drawn d = DrawPage(
        [&](C_Pdf* p) {
          SetFont(p, u"IPAexGothic");
          ASSERT_EQ(pl_SetWriteDirect(p, PL_TXT_VERTICAL, false), 0);
          pl_TextTo(p, 300, 700);
          ASSERT_EQ(pl_ShowTextU(p, u"日本\uE000語"), 0);
        },
        embedded ? std::function<void(C_Pdf*)>(EmbedAll) : nullptr);
    EXPECT_EQ(d.error, 0);
    const std::vector<Shown> s = ShownStrings(d.content);
    ASSERT_EQ(s.size(), 3u) << d.content;
    EXPECT_EQ(s[0].font, s[2].font);
    EXPECT_NE(s[0].font, s[1].font);
    TempDir dir;
    const std::string path = Save(dir, d.file, "vertical.pdf");
    EXPECT_EQ(PdfFontsRow(path, Utf8(kEudcFaceV)), "CID TrueType|Identity-V|yes|yes|yes");
    const std::vector<DrawnChar> chars = DrawnChars(path);
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(FontsOfChars(chars),
              (std::vector<std::string>{"IPAexGothic:65E5", "IPAexGothic:672C",
                                        Utf8(kEudcFaceV) + ":E000", "IPAexGothic:8A9E"}));
    for (size_t i = 1; i < chars.size(); ++i) {
      SCOPED_TRACE(i);
      // One column, one cell below the other.
      EXPECT_NEAR(chars[i].x0, chars[0].x0, 0.01);
      EXPECT_NEAR(chars[i].x1, chars[0].x1, 0.01);
      EXPECT_NEAR(chars[i].y0, chars[i - 1].y1, 0.01);
    }
    EXPECT_NE(PdfToText(path).find(Utf8(u"\uE000")), std::string::npos);
    EXPECT_EQ(MutoolWarnings(path, dir), "");
    EXPECT_EQ(RunTool({"qpdf", "--check", path}).exitCode, 0);
  }
}

TEST_F(EudcText, VerticalWritingWithoutVerticalGlyphsStandsTheEudcGlyphUpright) {
  // DejaVu Sans has no vertical glyphs, and neither has the EUDC font that serves it: the Latin
  // letters lie on their side, and the EUDC glyph stands upright in the EUDC font's vertical
  // font between them, as characters upright in vertical lines do on screen.
  Drawn d = DrawPage([&](C_Pdf* p) {
    SetFont(p, u"DejaVu Sans");
    ASSERT_EQ(pl_SetWriteDirect(p, PL_TXT_VERTICAL, false), 0);
    pl_TextTo(p, 300, 700);
    ASSERT_EQ(pl_ShowTextU(p, u"AB\uE001C"), 0);
  });
  EXPECT_EQ(d.error, 0);
  EXPECT_EQ(Count(d.content, "0 -1 1 0 300 700 Tm"), 1u) << d.content;
  TempDir dir;
  const std::string path = Save(dir, d.file, "upright.pdf");
  EXPECT_EQ(PdfFontsRow(path, Utf8(kEudcFace)), "CID TrueType|Identity-V|yes|yes|yes");
  const std::vector<DrawnChar> chars = DrawnChars(path);
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(FontsOfChars(chars)[2], Utf8(kEudcFace) + ":E001");
  // Down the page, one after the other: the letters rotated, the EUDC glyph upright, the letter
  // after it one EUDC advance further down.
  for (size_t i : {0, 1, 3}) EXPECT_EQ(chars[i].lineDir, "0 1") << i;
  EXPECT_LT(chars[1].y0, chars[2].y0);
  EXPECT_LT(chars[2].y0, chars[3].y0);
  const std::string c = d.content;
  const size_t upright = c.find(" Tm <0001> Tj"), after = c.find(" Tm (C) Tj");
  ASSERT_NE(upright, std::string::npos) << c;
  ASSERT_NE(after, std::string::npos) << c;
  const auto tmY = [&](size_t end) { return std::stod(c.substr(c.rfind(' ', end - 1) + 1, end - c.rfind(' ', end - 1) - 1)); };
  EXPECT_EQ(c.compare(c.rfind("Tf ", upright) + 3, 8, "1 0 0 1 "), 0) << c;
  EXPECT_NEAR(tmY(upright) - tmY(after), 12 * EudcAdvance(0xE001) / 1000, 0.01) << c;
  EXPECT_NE(PdfToText(path).find(Utf8(u"\uE001")), std::string::npos);
  EXPECT_EQ(MutoolWarnings(path, dir), "");
  EXPECT_EQ(RunTool({"qpdf", "--check", path}).exitCode, 0);
}

TEST_F(EudcText, CharWidthOfAnEudcCharacterIsTheEudcGlyphsWidth) {
  for (const char16_t* face : {u"IPAexGothic", u"DejaVu Sans"}) {
    SCOPED_TRACE(Utf8(face));
    C_Pdf* p = nullptr;
    ASSERT_EQ(pl_Initial(&p, 5), 0);
    std::ostringstream out;
    ASSERT_EQ(pl_OpenPdf_Stream(p, &out, PL_COORD_PDF, 595, 842), 0);
    ASSERT_EQ(pl_CreatePage(p), 0);
    SetFont(p, face);
    int index = 0;
    FreeTypeFace own(FontPath(p, face, 400, &index), index);
    ASSERT_TRUE(own.ok());
    float w = 0;
    for (char16_t c : {u'\uE000', u'\uE001', u'\uE002'}) {
      SCOPED_TRACE(static_cast<int>(c));
      ASSERT_EQ(pl_GetCharWidth(p, c, &w), 0);
      EXPECT_NEAR(w, 12 * EudcAdvance(c) / 1000, 1e-4);
    }
    // The requested font is current again: its own characters measure as before.
    ASSERT_EQ(pl_GetCharWidth(p, u'A', &w), 0);
    EXPECT_NEAR(w, 12 * std::round(own.advance(u'A')) / 1000, 1e-4);
    // Horizontal scaling applies to the horizontal font.
    ASSERT_EQ(pl_SetTextParas(p, PL_OP_Tz, 50), 0);
    ASSERT_EQ(pl_GetCharWidth(p, u'\uE001', &w), 0);
    EXPECT_NEAR(w, 6 * EudcAdvance(0xE001) / 1000, 1e-4);
    pl_ClosePage(p, false, false);
    pl_ClosePdf(p);
    pl_Finish(&p);
  }
}

TEST_F(EudcText, MeasuringAnEudcCharacterKeepsTheWritingDirection) {
  for (const char16_t* face : {u"DejaVu Sans", u"IPAexGothic"}) {
    SCOPED_TRACE(Utf8(face));
    float before = 0, eudc = 0, after = 0;
    Drawn d = DrawPage([&](C_Pdf* p) {
      SetFont(p, face);
      ASSERT_EQ(pl_SetWriteDirect(p, PL_TXT_VERTICAL, false), 0);
      ASSERT_EQ(pl_GetCharWidth(p, u'A', &before), 0);
      ASSERT_EQ(pl_GetCharWidth(p, u'\uE001', &eudc), 0);
      ASSERT_EQ(pl_GetCharWidth(p, u'A', &after), 0);
      pl_TextTo(p, 300, 700);
      ASSERT_EQ(pl_ShowTextU(p, u"AB"), 0);
    });
    EXPECT_EQ(d.error, 0);
    EXPECT_NEAR(eudc, 12 * EudcAdvance(0xE001) / 1000, 1e-4);
    EXPECT_EQ(after, before);
    // Still vertical writing: the Latin letters are rotated.
    EXPECT_NE(d.content.find("0 -1 1 0 300 700 Tm"), std::string::npos) << d.content;
  }
}

TEST_F(EudcText, MissingGlyphOptionFailsForACharacterThatNoFontHas) {
  struct Case {
    const char16_t* face;
    const char16_t* text;
    PL_ERROR shown;  // what showing the text answers
    const char* message;
  } cases[] = {
      // U+E003 is an EUDC code point, but the EUDC font has no glyph for it.
      {u"IPAexGothic", u"日\uE003", 1005, "Glyph not found : U+E003\nFont name is : IPAexGothic"},
      {u"DejaVu Sans", u"a\uE003", 1005, "Glyph not found : U+E003\nFont name is : DejaVu Sans"},
      // What the EUDC font has is no missing glyph.
      {u"IPAexGothic", u"日\uE000", 0, ""},
      {u"DejaVu Sans", u"a\uE000", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    PL_ERROR shown = -1, width = -1;
    std::string message;
    Drawn d = DrawPage([&](C_Pdf* p) {
      pl_PutMissGlyphOpt(p, 1);
      SetFont(p, c.face);
      float w = 0;
      width = pl_GetCharWidth(p, c.text[1], &w);
      pl_ClearErrorMessage(p);
      pl_TextTo(p, 72, 700);
      shown = pl_ShowTextU(p, c.text);
      pl_GraphicTo(p, 0, 0);
      pl_LineTo(p, 10, 10);
      if (shown == 0) shown = pl_Paint(p, PL_OP_S, 0);
      p->errorMessage.toUTF8String(message);
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(width, c.shown);
    EXPECT_EQ(message, c.message);
    if (c.shown == 0) {
      TempDir dir;
      const std::string path = Save(dir, d.file, "shown.pdf");
      EXPECT_NE(PdfToText(path).find(Utf8(c.text)), std::string::npos);
      EXPECT_EQ(RunTool({"qpdf", "--check", path}).exitCode, 0);
    }
  }
  // Without the option the character is glyph 0 of the requested font, and no error.
  Drawn d = DrawPage([&](C_Pdf* p) {
    SetFont(p, u"DejaVu Sans");
    pl_TextTo(p, 72, 700);
    EXPECT_EQ(pl_ShowTextU(p, u"a\uE003"), 0);
  });
  EXPECT_EQ(d.error, 0);
  const std::vector<Shown> s = ShownStrings(d.content);
  ASSERT_FALSE(s.empty()) << d.content;
  EXPECT_NE(s.back().string.find("0000"), std::string::npos) << d.content;
}

}  // namespace
