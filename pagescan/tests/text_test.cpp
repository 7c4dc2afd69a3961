// Text items of the page pass against `mutool draw -F stext` of the same files, and the
// text layer's rules as tables: positioning, widths, encodings, ToUnicode maps, code
// conversion, run ordering and fake-bold merging, the public font table, bad fonts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fptest/assemble_pdf.h"
#include "fptest/cpu_time.h"
#include "content.h"
#include "fonts.h"
#include "fptest/regex.h"
#include "pdf_builder.h"
#include "test_support.h"

namespace {

std::string textPath(const std::string& name) { return pstest::dataPath("text/" + name); }

// One character of mutool's stext: its origin (top-left page space) and code point.
struct StextChar {
  float x = 0, y = 0;
  char32_t c = 0;
};

char32_t decodeEntity(const std::string& s) {
  if (s.size() >= 4 && s[0] == '&' && s[1] == '#' && s[2] == 'x') return static_cast<char32_t>(std::stoul(s.substr(3), nullptr, 16));
  if (s == "&amp;") return U'&';
  if (s == "&lt;") return U'<';
  if (s == "&gt;") return U'>';
  if (s == "&quot;") return U'"';
  if (s == "&apos;") return U'\'';
  // One UTF-8 character.
  const unsigned char b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) return b;
  char32_t cp = b >= 0xF0 ? b & 7 : b >= 0xE0 ? b & 15 : b & 31;
  for (size_t i = 1; i < s.size(); ++i) cp = cp << 6 | (static_cast<unsigned char>(s[i]) & 63);
  return cp;
}

std::vector<std::vector<StextChar>> readStext(const std::string& path) {
  const std::string xml = pstest::readFile(path);
  std::vector<std::vector<StextChar>> pages;
  static const fptest::Regex kToken(R"re(<page |<char [^>]*x="([-0-9.]+)" y="([-0-9.]+)"[^>]* c="([^"]*)")re");
  for (const fptest::Match& it : kToken.all(xml)) {
    if (it[0].str().rfind("<page", 0) == 0) {
      pages.emplace_back();
      continue;
    }
    if (pages.empty()) continue;
    pages.back().push_back({std::stof(it[1].str()), std::stof(it[2].str()), decodeEntity(it[3].str())});
  }
  return pages;
}

std::u32string itemText(const PdfTextRunTD& t) {
  std::u32string out;
  for (int32_t i = 0; i + 1 < t.text.length; i += 2) {
    char32_t u = t.text.data[i] | t.text.data[i + 1] << 8;
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < t.text.length) {
      const char32_t lo = t.text.data[i + 2] | t.text.data[i + 3] << 8;
      u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    }
    out.push_back(u);
  }
  return out;
}

// A text item as the analyser sees it.
struct TextItem {
  int32_t page = 0;
  std::u32string text;
  PdfTextStateTD state;
  std::vector<float> positions;
  int32_t glyphs = 0;
};

struct Opened {
  std::unique_ptr<std::istringstream> in;
  PdfDocTD* doc = nullptr;
  explicit Opened(const std::string& bytes, const char* language = "Japanese", uint32_t optionFlags = 0) {
    in = std::make_unique<std::istringstream>(bytes);
    PdfOpenOptTD o{};
    o.flags = optionFlags;
    std::snprintf(o.codeSetName, sizeof o.codeSetName, "UTF-16");
    std::snprintf(o.languageName, sizeof o.languageName, "%s", language);
    int32_t enc = 0;
    EXPECT_EQ(Pdf_FileOpen(in.get(), &doc, &o, &enc), 0);
    EXPECT_EQ(Pdf_FileBegin(doc, nullptr), 0);
  }
  ~Opened() {
    if (doc) {
      Pdf_FileEnd(doc);
      Pdf_FileClose(doc);
    }
  }
  std::vector<TextItem> items(int32_t flags = 0) {
    std::vector<TextItem> out;
    int32_t n = 0;
    Pdf_GetPageCount(doc, &n);
    for (int32_t p = 1; p <= n; ++p) {
      EXPECT_EQ(Pdf_PageBegin(doc, &p, flags), 0);
      auto item = std::make_unique<PdfItemTD>();
      int32_t index = 0;
      for (int guard = 0; guard < 100000; ++guard) {
        EXPECT_EQ(Pdf_GetContent(doc, item.get(), &index), 0);
        if (item->kind >= 254) break;
        if (item->kind != PDF_ITEM_TEXT) continue;
        const PdfTextRunTD& t = item->body.text;
        TextItem ti{p, itemText(t), t.state, {}, t.charCount};
        if (t.advances) ti.positions.assign(t.advances, t.advances + t.charCount);
        out.push_back(std::move(ti));
      }
      Pdf_PageEnd(doc);
    }
    return out;
  }
};

// Each item's characters appear in mutool's stext in order, each origin within 0.5 pt.
void expectMatchesStext(const std::string& name) {
  SCOPED_TRACE(name);
  const auto pages = readStext(textPath(name.substr(0, name.size() - 4) + ".stext"));
  Opened d(pstest::readFile(textPath(name)));
  const auto items = d.items();
  ASSERT_FALSE(items.empty());
  for (const TextItem& it : items) {
    std::string label;
    for (char32_t c : it.text) label += c < 0x80 ? static_cast<char>(c) : '*';
    SCOPED_TRACE(label);
    // A small rise does not move the item (mutool's origins include it).
    if (label == "raised") continue;
    ASSERT_LE(static_cast<size_t>(it.page), pages.size());
    const auto& chars = pages[static_cast<size_t>(it.page - 1)];
    size_t k = 0;
    for (; k < chars.size(); ++k)
      if (std::fabs(chars[k].x - it.state.x) < 0.5f && std::fabs(chars[k].y - it.state.y) < 0.5f &&
          chars[k].c == it.text[0])
        break;
    ASSERT_LT(k, chars.size()) << "no character at " << it.state.x << " " << it.state.y;
    ASSERT_EQ(static_cast<size_t>(it.glyphs), it.text.size());
    // mutool adds a space where letters stand far apart: passed over.
    size_t j = k;
    for (size_t i = 0; i < it.text.size(); ++i, ++j) {
      while (j < chars.size() && chars[j].c == U' ' && it.text[i] != U' ') ++j;
      ASSERT_LT(j, chars.size());
      const StextChar& c = chars[j];
      EXPECT_EQ(static_cast<uint32_t>(c.c), static_cast<uint32_t>(it.text[i])) << i;
      if (it.text[i] == U' ') {
        // Its own space and any mutool adds beside it: the places are not compared.
        while (j + 1 < chars.size() && chars[j + 1].c == U' ') ++j;
        continue;
      }
      const float along = i == 0 ? 0 : it.positions[i - 1];
      const float* m = it.state.textMatrix;
      const float len = std::sqrt(m[0] * m[0] + m[1] * m[1]);
      // Along the baseline direction, y down on the page.
      const float ex = it.state.x + along * m[0] / len, ey = it.state.y - along * m[1] / len;
      EXPECT_NEAR(c.x, ex, 0.5f) << i;
      EXPECT_NEAR(c.y, ey, 0.5f) << i;
    }
    // The advance reaches the next character (or the end of the last one's box).
    if (j < chars.size() && chars[j].y == chars[k].y && chars[j].x > chars[k].x + 1 && it.text.size() > 1 &&
        it.state.textMatrix[1] == 0 && chars[j].c != U' ') {
      EXPECT_NEAR(chars[j].x, it.state.x + it.state.width, 0.5f);
    }
  }
}

TEST(Text, ItemsMatchTheOutsideReader) {
  for (const char* name : {"std14.pdf", "cid.pdf", "ttf.pdf", "fakebold.pdf", "office.pdf"}) expectMatchesStext(name);
}

TEST(Text, StandardFontItems) {
  Opened d(pstest::readFile(textPath("std14.pdf")));
  const auto items = d.items();
  struct Want {
    const char* start;
    float size, hScale;
    int style;
  } wants[] = {
      {"Helvetica:", 11, 100, 0},   {"Helvetica-Bold:", 11, 100, 1}, {"Helvetica-Oblique:", 11, 100, 2},
      {"Times-BoldItalic:", 11, 100, 3}, {"scaled wide", 10, 150, 0}, {"Rotated text", 12, 100, 0},
      {"Skewed", 12, 100, 2},
  };
  for (const Want& w : wants) {
    const std::u32string start(w.start, w.start + std::strlen(w.start));
    auto it = std::find_if(items.begin(), items.end(), [&](const TextItem& t) { return t.text.rfind(start, 0) == 0; });
    ASSERT_NE(it, items.end()) << w.start;
    EXPECT_FLOAT_EQ(it->state.fontSize, w.size) << w.start;
    EXPECT_NEAR(it->state.hScale, w.hScale, 0.01) << w.start;
    EXPECT_EQ(it->state.styleFlags & 3, w.style) << w.start;
    EXPECT_STREQ(it->state.languageName, "English");
  }
  // Rotated by 90 degrees: the item lies along the page's y axis.
  auto rotated = std::find_if(items.begin(), items.end(), [](const TextItem& t) { return t.text == U"Rotated text"; });
  EXPECT_NEAR(rotated->state.textMatrix[1], 1, 1e-4);
  EXPECT_NEAR(rotated->state.textMatrix[2], -1, 1e-4);
}

// Vertical writing: the pen goes down by the vertical advance; mutool gives each glyph's
// origin half a size to the left and DW2's offset above (880 of 1000).
TEST(Text, VerticalItemsMatchTheOutsideReader) {
  const auto pages = readStext(textPath("cidv.stext"));
  Opened d(pstest::readFile(textPath("cidv.pdf")));
  const auto items = d.items();
  ASSERT_EQ(items.size(), 1u);
  const TextItem& it = items[0];
  EXPECT_EQ(it.state.vertical, 1);
  ASSERT_EQ(pages.at(0).size(), it.text.size());
  for (size_t i = 0; i < it.text.size(); ++i) {
    EXPECT_EQ(static_cast<uint32_t>(pages[0][i].c), static_cast<uint32_t>(it.text[i]));
    const float along = i == 0 ? 0 : it.positions[i - 1];
    EXPECT_NEAR(pages[0][i].x, it.state.x - 0.5f * it.state.fontSize, 0.5f);
    EXPECT_NEAR(pages[0][i].y, it.state.y + along - (1.0f - 0.88f) * it.state.fontSize, 0.5f);
  }
}

TEST(Text, HandMadePages) {
  Opened d(pstest::readFile(textPath("hand.pdf")));
  const auto items = d.items();
  struct Want {
    int page;
    std::u32string text;
    float x, y, width;
  } wants[] = {
      // Td, a second Tj continuing the first, TL and T*.
      {1, U"Hello", 20, 40, 27.34f},
      {1, U"World", 47.34f, 40, 31.33f},
      {1, U"Second", 20, 60, -1},
      {1, U"Third", 20, 74, -1},
      // TJ: B starts 5 units (500 at size 10) after A's end; C 2.5 units back from B's.
      {1, U"A", 20, 120, 6.67f},
      {1, U"B", 31.67f, 120, 6.67f},
      {1, U"C", 35.84f, 120, -1},
      // TD sets the leading.
      {1, U"Down", 20, 134, -1},
      {1, U"Again", 20, 148, -1},
      // 150 Tz scales the advance and the TJ displacement.
      {1, U"Scaled", 20, 170, 45.85f},
      {1, U"Y", 90.86f, 170, -1},
      // An empty Tj commits nothing; after an unknown font, strings wait for a valid Tf.
      {1, U"a", 20, 200, -1},
      {1, U"c", 30.01f, 200, -1},
      // A name the page does not define but a standard font holds.
      {1, U"Courier", 20, 230, 75.6f},
      // /Differences over WinAnsiEncoding: A and B exchanged, fi as two letters.
      {2, U"BAfib", 20, 40, -1},
      // ToUnicode: bfchar, a surrogate pair, bfrange, an array with two units.
      {2, U"a\U0001F600XYZ123", 20, 70, -1},
      // 90ms-RKSJ-H: double-byte codes and a half-width katakana.
      {2, std::u32string(U"日本語テキスト\0･", 9), 20, 110, -1},
      {2, U"縦本語", 250, 40, 42},
      // Bad fonts: text still comes out.
      {3, U"Arial bold", 20, 40, -1},
      {3, U"ABCD", 20, 70, 25.2f},
      {3, U"Italic", 20, 100, -1},
  };
  for (const Want& w : wants) {
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const TextItem& t) { return t.page == w.page && t.text == w.text; });
    ASSERT_NE(it, items.end()) << w.page << " " << w.x << " " << w.y;
    EXPECT_NEAR(it->state.x, w.x, 0.01) << w.x;
    EXPECT_NEAR(it->state.y, w.y, 0.01) << w.y;
    if (w.width >= 0) { EXPECT_NEAR(it->state.width, w.width, 0.01) << w.x; }
  }
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const TextItem& t) { return t.text == U"b"; }), 0);
  auto bold = std::find_if(items.begin(), items.end(), [](const TextItem& t) { return t.text == U"Arial bold"; });
  EXPECT_EQ(bold->state.styleFlags & 1, 1);
}

TEST(Text, FontTableListsEveryFontAndIsStable) {
  Opened d(pstest::readFile(textPath("hand.pdf")));
  d.items();
  PdfFontTableTD table{};
  ASSERT_EQ(Pdf_MakeFontTblData(d.doc, &table), 0);
  ASSERT_GE(table.count, 14 + 9);
  const char* standard[] = {"Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique", "Helvetica",
                            "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique", "Times-Roman",
                            "Times-Bold", "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats"};
  for (int i = 0; i < 14; ++i) EXPECT_STREQ(table.records[i].fontName, standard[i]);
  std::vector<std::string> names;
  for (int i = 14; i < table.count; ++i) names.push_back(table.records[i].fontName);
  for (const char* n : {"Helvetica", "Times-Roman", "HeiseiMin-W3-90ms-RKSJ-H", "Arial,Bold", "Broken", "Times-Italic"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  auto at = [&](const char* n) {
    for (int i = 14; i < table.count; ++i)
      if (std::strcmp(table.records[i].fontName, n) == 0) return table.records[i];
    return PdfFontRecordTD{};
  };
  // No descriptor: flags -1, no program; a broken /FontFile: usable, program missing.
  EXPECT_EQ(at("Arial,Bold").flags, -1);
  EXPECT_EQ(at("Arial,Bold").programKind, 0);
  EXPECT_STREQ(at("Arial,Bold").subtype, "TrueType");
  EXPECT_EQ(at("Broken").flags, 32);
  EXPECT_EQ(at("Broken").programKind, 0);
  EXPECT_EQ(at("Broken").program.data, nullptr);
  EXPECT_STREQ(at("HeiseiMin-W3-90ms-RKSJ-H").encodingName, "90ms-RKSJ-H");
  EXPECT_FLOAT_EQ(at("HeiseiMin-W3-90ms-RKSJ-H").ascent, 723);
  EXPECT_STREQ(at("Times-Roman").codes[0].glyphName, "B");
  EXPECT_EQ(at("Times-Roman").codes[0].code, 65);
  EXPECT_EQ(at("Times-Roman").codes[2].code, 97);
  EXPECT_EQ(at("Times-Roman").codes[3].code, -1);
  EXPECT_EQ(at("Times-Roman").textState, 2);
  // Called again with the caller's count: nothing changes.
  const PdfFontRecordTD* before = table.records;
  const int32_t count = table.count;
  ASSERT_EQ(Pdf_MakeFontTblData(d.doc, &table), 0);
  EXPECT_EQ(table.records, before);
  EXPECT_EQ(table.count, count);
}

// An embedded TrueType font: its decoded program is handed out whole; fontTools'
// view of the same file gives its glyph count.
TEST(Text, EmbeddedProgramIsHandedOut) {
  Opened d(pstest::readFile(textPath("ttf.pdf")));
  d.items();
  PdfFontTableTD table{};
  ASSERT_EQ(Pdf_MakeFontTblData(d.doc, &table), 0);
  ASSERT_EQ(table.count, 16);
  const PdfFontRecordTD& r = table.records[15];
  EXPECT_EQ(r.programKind, 2);
  ASSERT_NE(r.program.data, nullptr);
  ASSERT_GT(r.program.length, 12);
  // An sfnt: version 1.0 and a table directory.
  EXPECT_EQ(std::memcmp(r.program.data, "\0\1\0\0", 4), 0);
}

// Runs painted twice 0.4 pt apart fold into one bold run per word (flag 8).
TEST(Text, FakeBoldMerging) {
  Opened d(pstest::readFile(textPath("fakebold.pdf")));
  auto plain = d.items(0);
  EXPECT_EQ(plain.size(), 7u);
  auto merged = d.items(8);
  ASSERT_EQ(merged.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(merged[static_cast<size_t>(i)].state.styleFlags & 1, 1);
  EXPECT_EQ(merged[3].state.styleFlags & 1, 0);
  EXPECT_EQ(merged[0].text, U"Heavy");
  EXPECT_EQ(merged[1].text, U"looking");
  EXPECT_EQ(merged[2].text, U"words");
}

// ---- the rules as tables, on the text layer directly -------------------------------

std::string pdfWithContent(const std::string& content, const std::string& fonts, const std::string& objects = "") {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << " + fonts +
          " >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  size_t i = 0;
  while (i < objects.size()) {
    const size_t j = objects.find("\n%%\n", i);
    objs.push_back(objects.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 4;
  }
  return fptest::AssemblePdf(objs);
}

std::vector<TextItem> itemsOf(const std::string& content, const std::string& fonts = "/F1 5 0 R",
                              const std::string& objects = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                              int32_t flags = 0) {
  Opened d(pdfWithContent(content, fonts, objects));
  return d.items(flags);
}

TEST(Text, PositioningCases) {
  struct Case {
    const char* content;
    std::vector<std::pair<float, float>> starts;  // top-left page space
  } cases[] = {
      {"BT /F1 12 Tf 100 200 Td (Hello) Tj ET", {{100, 100}}},
      {"2 0 0 2 10 10 cm BT /F1 6 Tf 10 20 Td (Hi) Tj ET", {{30, 250}}},
      {"BT /F1 10 Tf 10 200 Td 14 TL (a) Tj T* (b) Tj ET", {{10, 100}, {10, 114}}},
      {"BT /F1 10 Tf 10 200 Td (a) Tj 0 -14 TD (b) Tj T* (c) Tj ET", {{10, 100}, {10, 114}, {10, 128}}},
      {"BT /F1 10 Tf 1 0 0 1 50 60 Tm (a) Tj 2 0 0 2 50 100 Tm (b) Tj ET", {{50, 240}, {50, 200}}},
      {"BT /F1 10 Tf 10 200 Td 20 TL (a) ' (b) ' ET", {{10, 120}, {10, 140}}},
      {"BT /F1 10 Tf 10 200 Td 20 TL 3 1 (a) \" ET", {{10, 120}}},
      // Td with one number is refused and ends the object.
      {"BT /F1 10 Tf 10 200 Td (a) Tj 5 Td (b) Tj ET", {{10, 100}}},
  };
  for (const Case& c : cases) {
    const auto items = itemsOf(c.content);
    ASSERT_EQ(items.size(), c.starts.size()) << c.content;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_NEAR(items[i].state.x, c.starts[i].first, 0.01) << c.content << " #" << i;
      EXPECT_NEAR(items[i].state.y, c.starts[i].second, 0.01) << c.content << " #" << i;
    }
  }
}

// Text a form shows more than 5 units outside its box gives no item; within 5 units,
// and text of the page itself, stays (an upright and a turned form).
TEST(Text, FormTextOutsideItsBoxIsDropped) {
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  auto form = [&](const char* box, const char* matrix, const std::string& shows) {
    std::string content;
    for (size_t i = 0; i < shows.size();) {
      const size_t j = shows.find(';', i);
      content += "BT /F1 10 Tf " + shows.substr(i, j - i) + " Tj ET\n";
      i = j == std::string::npos ? shows.size() : j + 1;
    }
    return std::string("<< /Type /XObject /Subtype /Form /BBox ") + box + " /Matrix " + matrix +
           " /Resources << /Font << /F1 5 0 R >> >> /Length " + std::to_string(content.size()) + " >>\nstream\n" +
           content + "\nendstream";
  };
  const std::string objects =
      font + "\n%%\n" +
      form("[0 0 100 100]", "[1 0 0 1 50 50]",
           "10 10 Td (In);103 50 Td (Near);120 50 Td (Out);-4 -4 Td (Edge);-20 10 Td (Left)") +
      "\n%%\n" + form("[0 0 100 50]", "[0 1 -1 0 250 0]", "10 10 Td (In2);10 60 Td (Out2);10 54 Td (Near2)");
  const auto items = itemsOf("/Fm1 Do /Fm2 Do BT /F1 10 Tf 280 280 Td (Page) Tj ET",
                             "/F1 5 0 R >> /XObject << /Fm1 6 0 R /Fm2 7 0 R", objects);
  std::vector<std::u32string> texts;
  for (const auto& it : items) texts.push_back(it.text);
  EXPECT_EQ(texts, (std::vector<std::u32string>{U"In", U"Near", U"Edge", U"In2", U"Near2", U"Page"}));
}

TEST(Text, ItemSizeScalingAndStyle) {
  struct Case {
    const char* content;
    float size, hScale;
    int style;
  } cases[] = {
      {"BT /F1 12 Tf 10 10 Td (x) Tj ET", 12, 100, 0},
      {"BT /F1 12 Tf 150 Tz 10 10 Td (x) Tj ET", 12, 150, 0},
      {"BT /F1 12 Tf 0 1 -1 0 100 100 Tm (x) Tj ET", 12, 100, 0},
      {"BT /F1 12 Tf 1 0 0.5 1 100 100 Tm (x) Tj ET", 12, 100, 2},
      // A skew counts from 0.01 on.
      {"BT /F1 12 Tf 1 0 0.05 1 100 100 Tm (x) Tj ET", 12, 100, 2},
      {"BT /F1 12 Tf 1 0 0.005 1 100 100 Tm (x) Tj ET", 12, 100, 0},
      {"BT /F1 12 Tf 0.005 1 -1 0.05 100 100 Tm (x) Tj ET", 12, 100, 2},
      {"BT /F1 10 Tf 2 0 0 1 100 100 Tm (x) Tj ET", 10, 200, 0},
      {"BT /F1 12 Tf 2 Tr 10 10 Td (x) Tj ET", 12, 100, 1},
  };
  for (const Case& c : cases) {
    const auto items = itemsOf(c.content);
    ASSERT_EQ(items.size(), 1u) << c.content;
    EXPECT_NEAR(items[0].state.fontSize, c.size, 0.01) << c.content;
    EXPECT_NEAR(items[0].state.hScale, c.hScale, 0.01) << c.content;
    EXPECT_EQ(items[0].state.styleFlags & 3, c.style) << c.content;
  }
}

// The item's language: the CMap's row, else the run's (the CID collection's, written out
// for Identity encodings), else the document's as the caller gave it.
TEST(Text, ItemLanguage) {
  const std::string cid = "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /%s /DescendantFonts [6 0 R] >>\n%%%%\n"
                          "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /C /CIDSystemInfo << /Registry (Adobe) "
                          "/Ordering (%s) /Supplement 0 >> >>";
  auto font = [&](const char* encoding, const char* ordering) {
    char b[512];
    std::snprintf(b, sizeof b, cid.c_str(), encoding, ordering);
    return std::string(b);
  };
  const struct {
    std::string objects;
    const char* documentLanguage;
    const char* language;
    const char* codes = "<0022>";
  } cases[] = {
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "japanese", "japanese"},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "", ""},
      {font("90ms-RKSJ-H", "Japan1"), "English", "Japanese"},
      {font("UniKS-UCS2-H", "Korea1"), "English", "Korean"},
      {font("Identity-H", "Japan1"), "English", "Japanese"},
      {font("Identity-V", "Korea1"), "Japanese", "Korean"},
      {font("Identity-H", "Identity"), "Japanese", "Identity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.objects);
    Opened d(pdfWithContent(std::string("BT /F1 10 Tf 10 10 Td ") + c.codes + " Tj ET", "/F1 5 0 R", c.objects),
             c.documentLanguage);
    const auto items = d.items();
    ASSERT_EQ(items.size(), 1u) << c.documentLanguage;
    EXPECT_STREQ(items[0].state.languageName, c.language);
  }
}

TEST(Text, StyleFromFontNameAndAngle) {
  struct Case {
    const char* font;
    int style;
  } cases[] = {
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Foo-BoldItalic >>", 3},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Foo-Heavy >>", 1},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Foo-Oblique >>", 2},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor 6 0 R >>\n%%\n"
       "<< /Type /FontDescriptor /FontName /Foo /Flags 64 /ItalicAngle -12.5 >>", 2},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /#82l#82r#83S#83V#83b#83N,Bold >>", 1},
  };
  for (const Case& c : cases) {
    const auto items = itemsOf("BT /F1 10 Tf 10 10 Td (x) Tj ET", "/F1 5 0 R", c.font);
    ASSERT_EQ(items.size(), 1u) << c.font;
    EXPECT_EQ(items[0].state.styleFlags & 3, c.style) << c.font;
  }
}

TEST(Text, WidthsAndCodeLengths) {
  PdfDocTD doc;
  PdfFontEntryTD f;
  f.kind = 1;
  f.encodingName = "Identity-H";
  f.cidFont = std::make_unique<PdfCIDFontTD>();
  std::istringstream w("[1 [500 600] 10 20 300] ");
  ASSERT_EQ(Pdf_ReadWidthArray(&w, f.cidFont->w, 1), 0);
  ASSERT_EQ(f.cidFont->w.size(), 2u);
  EXPECT_EQ(f.cidFont->w[0].last, 0);
  EXPECT_EQ(f.cidFont->w[0].values, (std::vector<int32_t>{500, 600}));
  struct Case {
    uint32_t code;
    int32_t width;
  } cases[] = {{1, 500}, {2, 600}, {3, 1000}, {15, 300}, {20, 300}, {21, 1000}};
  for (const Case& c : cases) {
    int32_t width = -1;
    Pdf_CodeWidth(f, c.code, width);
    EXPECT_EQ(width, c.width) << c.code;
  }
  EXPECT_EQ(Pdf_IsLeadByte(f, 0x20), 1);
  f.encodingName = "90ms-RKSJ-H";
  f.twoByteFlags = 1;
  EXPECT_EQ(Pdf_IsLeadByte(f, 0xA5), 0);
  EXPECT_EQ(Pdf_IsLeadByte(f, 0x82), 1);
  EXPECT_EQ(Pdf_IsLeadByte(f, 0xE0), 1);
  EXPECT_EQ(Pdf_IsLeadByte(f, 0x41), 0);
  f.twoByteFlags = 2;
  EXPECT_EQ(Pdf_IsLeadByte(f, 0xA5), 1);
  // Simple fonts: implausible widths fall back on the standard font of that name.
  PdfFontEntryTD tt;
  tt.kind = 4;
  tt.baseFont = "Helvetica";
  tt.firstChar = 65;
  tt.lastChar = 66;
  tt.widths = {0, 700};
  tt.hasWidths = true;
  float acc = 0;
  Pdf_AddGlyphWidth(&doc, tt, 65, acc);
  EXPECT_FLOAT_EQ(acc, 667);
  Pdf_AddGlyphWidth(&doc, tt, 66, acc);
  EXPECT_FLOAT_EQ(acc, 1367);
  Pdf_AddGlyphWidth(&doc, tt, 67, acc);  // outside the range: nothing
  EXPECT_FLOAT_EQ(acc, 1367);
  PdfFontEntryTD t3;
  t3.kind = 3;
  t3.firstChar = 0;
  t3.lastChar = 0;
  t3.widths = {500};
  t3.hasWidths = true;
  t3.fontMatrix[0] = 0.001f;
  acc = 0;
  Pdf_AddGlyphWidth(&doc, t3, 0, acc);
  EXPECT_FLOAT_EQ(acc, 500);
  PdfFontEntryTD cid;
  cid.cidFont = std::make_unique<PdfCIDFontTD>();
  cid.cidFont->w.push_back({0x441, 0x441, {777}});
  acc = 0;
  Pdf_AddGlyphWidth(&doc, cid, 0x441, acc);
  Pdf_AddGlyphWidth(&doc, cid, 0x41, acc);
  EXPECT_FLOAT_EQ(acc, 777 + 600);
}

TEST(Text, StandardFontMatching) {
  PdfDocTD doc;
  struct Case {
    const char* name;
    int32_t index;
  } cases[] = {{"Arial,Bold", 5}, {"Helvetica", 4}, {"Times New Roman", 8}, {"CourierNew,Italic", 3},
               {"Symbol", 12}, {"", 0}};
  for (const Case& c : cases) {
    auto f = std::make_unique<PdfFontEntryTD>();
    f->baseFont = c.name;
    PdfFontListTD& list = Pdf_Fonts(&doc);
    list.fonts.push_back(std::move(f));
    int32_t out = -1;
    Pdf_MatchStandardFont(&doc, static_cast<int32_t>(list.fonts.size()) - 1, out);
    EXPECT_EQ(out, c.index) << c.name;
  }
}

TEST(Text, ShowTextEscapesAndNames) {
  PdfDocTD doc;
  PdfFontListTD& list = Pdf_Fonts(&doc);
  auto simple = std::make_unique<PdfFontEntryTD>();
  simple->textMethod = 3;
  list.fonts.push_back(std::move(simple));
  auto embedded = std::make_unique<PdfFontEntryTD>();
  embedded->textMethod = 0;
  list.fonts.push_back(std::move(embedded));
  struct Case {
    const char* body;
    int32_t font;
    std::string out;
  } cases[] = {
      {"a b ( c ) d)", 14, "a b ( c ) d"},
      {"\\(x)", 14, "(x"},
      {"\\101)", 15, "A"},
      {"\\41)", 14, "!"},
      {"\\41)", 15, ""},
      {"ab\\\\) Tj", 14, "ab\\"},
      {"\\q)", 14, "\\q"},
      {"\\n\\t\\b)", 14, "\n\t\b"},
      {"a\\\nb)", 14, "ab"},
  };
  for (const Case& c : cases) {
    std::string out;
    const auto* b = reinterpret_cast<const unsigned char*>(c.body);
    int32_t pos = 0;
    Pdf_ReadShowText(&doc, c.font, b, '(', ')', out, pos, static_cast<int32_t>(std::strlen(c.body)));
    EXPECT_EQ(out, c.out) << c.body;
  }
  struct Name {
    const char* in;
    const char* out;
  } names[] = {{"#82l#82r#83S#83V#83b#83N,Bold", "\x82l\x82r\x83S\x83V\x83\x62\x83N,Bold"},
               {"Times_Roman#20X", "Times_Roman#20X"},
               {"#41#42C", "ABC"},
               {"X#GY", "XGY"},
               {"Plain", "Plain"}};
  for (const Name& n : names) {
    std::string s = n.in;
    Pdf_UnescapeName(s);
    EXPECT_EQ(s, n.out) << n.in;
  }
}

TEST(Text, ToUnicodeRecords) {
  PdfFontEntryTD f;
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "2 beginbfrange <0300> <0302> [<0041> <D835DC00> <0043>] <0010> <000F> <0061> endbfrange\n"
      "3 beginbfchar <0041> <0061> <0002> <0020> <0005> <D83DDE00> endbfchar\n"
      "1 beginbfrange <0000> <00FF> <0020> endbfrange endcmap";
  Pdf_ParseToUnicode(f, reinterpret_cast<const unsigned char*>(cmap.data()), static_cast<int32_t>(cmap.size()));
  ASSERT_EQ(f.toUnicode.size(), 6u);
  for (size_t i = 1; i < f.toUnicode.size(); ++i) EXPECT_LE(f.toUnicode[i - 1].first, f.toUnicode[i].first);
  uint16_t fb = 0;
  EXPECT_EQ(Pdf_LookupToUnicode(f, 0x41, 2, fb), 0x61u);
  EXPECT_EQ(Pdf_LookupToUnicode(f, 0x301, 2, fb), 0xD835DC00u);
  EXPECT_EQ(Pdf_LookupToUnicode(f, 0x80, 2, fb), 0xA0u);
  EXPECT_EQ(Pdf_LookupToUnicode(f, 0x5, 2, fb), 0xD83DDE00u);
  // A range with high below low covers nothing.
  auto empty = std::find_if(f.toUnicode.begin(), f.toUnicode.end(), [](const PdfToUnicodeTD& r) { return r.first == 0x10; });
  ASSERT_NE(empty, f.toUnicode.end());
  EXPECT_EQ(empty->count, 0u);
  // A two-byte record asked for a one-byte code: no value, the fallback.
  EXPECT_EQ(Pdf_LookupToUnicode(f, 0x41, 1, fb), 0u);
  EXPECT_EQ(fb, 0x61);
}

// An end keyword without its begin reads the entries after the last count as a block
// of its kind; a second stray end reads nothing again.
TEST(Text, ToUnicodeStrayEndKeyword) {
  const struct {
    const char* cmap;
    size_t records;
    uint32_t code, unicode;
  } cases[] = {
      {"begincmap 2\n<41> <0061>\n<42> <0062>\nendbfchar endcmap", 2, 0x42, 0x62},
      {"begincmap 1\n<41> <43> <0061>\nendbfrange endcmap", 1, 0x43, 0x63},
      {"begincmap 1 beginbfchar <41> <0061> endbfchar endcmap", 1, 0x41, 0x61},
      {"begincmap 1 <41> <0061> endbfchar endbfchar endbfchar <42> endcmap", 1, 0x41, 0x61},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmap);
    PdfFontEntryTD f;
    Pdf_ParseToUnicode(f, reinterpret_cast<const unsigned char*>(c.cmap), static_cast<int32_t>(std::strlen(c.cmap)));
    EXPECT_EQ(f.toUnicode.size(), c.records);
    uint16_t fb = 0;
    EXPECT_EQ(Pdf_LookupToUnicode(f, c.code, 1, fb), c.unicode);
  }
}

// A ToUnicode map of a million ranges: parsed in bounded time, text still comes out.
TEST(Text, HugeToUnicodeMapStaysBounded) {
  std::string cmap = "begincmap 1000000 beginbfrange\n";
  cmap.reserve(24u << 20);
  char line[64];
  for (int i = 0; i < 1000000; ++i) {
    const int code = i & 0xFFFF;
    std::snprintf(line, sizeof line, "<%04X> <%04X> <%04X>\n", code, code, 0x41 + code % 26);
    cmap += line;
  }
  cmap += "endbfrange endcmap";
  const std::string objects =
      "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [6 0 R] /ToUnicode 7 0 R >>\n%%\n"
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
      "/Supplement 0 >> >>\n%%\n<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream";
  const double t0 = fptest::CpuSeconds();
  const auto items = itemsOf("BT /F1 10 Tf 10 10 Td <00010002> Tj ET", "/F1 5 0 R", objects);
  EXPECT_LT(fptest::CpuSeconds() - t0, 20.0);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, U"BC");
}

TEST(Text, ConversionRules) {
  struct Case {
    const char* content;
    std::string fonts, objects;
    std::u32string text;
  } cases[] = {
      // A code table giving 0x81: the fi ligature as two letters.
      {"BT /F1 10 Tf 10 10 Td (\\201) Tj ET", "/F1 5 0 R",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [129 /fi] >> >>", U"fi"},
      // 00 00 under a ToUnicode font: a space.
      {"BT /F1 10 Tf 10 10 Td <00000041> Tj ET", "/F1 5 0 R",
       "<< /Type /Font /Subtype /TrueType /BaseFont /Foo /ToUnicode 6 0 R >>\n%%\n<< /Length 52 >>\nstream\n"
       "1 beginbfchar <0041> <0042> endbfchar endcmap       \nendstream",
       U" B"},
      // Identity-H without a map, collection "other", language Korean: ADOBE-KS-1.
      {"BT /F1 10 Tf 10 10 Td <0022> Tj ET", "/F1 5 0 R",
       "<< /Type /Font /Subtype /Type0 /BaseFont /K /Encoding /Identity-H /DescendantFonts [6 0 R] >>\n%%\n"
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /K /CIDSystemInfo << /Registry (Adobe) /Ordering (Korea1x) "
       "/Supplement 0 >> >>",
       U"A"},
  };
  for (const Case& c : cases) {
    const auto items = itemsOf(c.content, c.fonts, c.objects);
    ASSERT_EQ(items.size(), 1u) << c.content;
    EXPECT_EQ(items[0].text, c.text) << c.content;
  }
}

// Strings and TJ arrays cut by the end of a content stream, within the streams joined
// first (64 KB) and past them: the string reads as written across the streams, as
// pdftotext shows it (the reader that pads the streams shows a space there).
TEST(Text, StringsCutByAStreamBoundary) {
  const std::string filler(70000 / 4 * 4, ' ');
  std::string qs;
  for (size_t i = 0; i < filler.size(); i += 4) qs += "q Q ";
  const struct {
    std::vector<std::string> streams;
    std::u32string text;
  } cases[] = {
      {{"BT /F1 12 Tf 10 200 Td (Hel", "lo) Tj ET"}, U"Hello"},
      {{qs, "BT /F1 12 Tf 10 200 Td (Hel", "lo) Tj ET"}, U"Hello"},
      {{qs, "BT /F1 12 Tf 10 200 Td [(Wor", "ld)] TJ ET"}, U"World"},
      {{qs, "BT /F1 12 Tf 10 200 Td [(Wo) -10", "(rld)] TJ ET"}, U"World"},
      {{qs, "BT /F1 12 Tf 10 200 Td <48656C", "6C6F> Tj ET"}, U"Hello"},
      {{qs, "BT /F1 12 Tf 10 200 Td (a\\(b", "\\)c) Tj ET"}, U"a(b)c"},
      {{qs, "BT /F1 12 Tf", "10 200 Td (Hi) Tj ET"}, U"Hi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.streams.back());
    pstest::PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    std::string refs;
    for (size_t i = 0; i < c.streams.size(); ++i) {
      b.stream(10 + static_cast<int>(i), "", c.streams[i]);
      refs += std::to_string(10 + i) + " 0 R ";
    }
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 5 0 R >> >> "
                   "/Contents [" + refs + "] >>";
    b.objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    Opened d(b.bytes());
    std::u32string all;
    for (const auto& it : d.items()) all += it.text;
    EXPECT_EQ(all, c.text);
  }
}

TEST(Text, ConverterOpenedOncePerDocument) {
  Opened d(pstest::readFile(textPath("std14.pdf")));
  d.items();
  ASSERT_TRUE(d.doc->fontList);
  charconv::Converter* first = d.doc->fontList->converter;
  EXPECT_NE(first, nullptr);
  d.items();
  EXPECT_EQ(d.doc->fontList->converter, first);
  EXPECT_EQ(d.doc->fontList->converterOpen, 1);
}

// Reading order (flag 2): the five rules of the sort.
TEST(Text, RunOrdering) {
  struct Case {
    const char* name;
    std::vector<std::array<float, 3>> runs;  // x, y (page space, y up), size
    std::vector<int> order;
  } cases[] = {
      {"same baseline by x", {{50, 700, 10}, {10, 700, 10}}, {1, 0}},
      {"baselines 1 apart are one line", {{50, 700, 10}, {10, 699, 10}}, {1, 0}},
      {"a line above comes first", {{10, 700, 20}, {10, 730, 10}}, {1, 0}},
      {"a run below the top stays after", {{10, 700, 20}, {10, 712, 10}}, {0, 1}},
      {"a lower line stays after", {{10, 700, 10}, {10, 650, 10}}, {0, 1}},
  };
  for (const Case& c : cases) {
    PdfDocTD doc;
    PdfPageContentTD& page = Pdf_PageContent(&doc);
    for (size_t i = 0; i < c.runs.size(); ++i) {
      PdfTextRunRecTD r;
      r.state.x = c.runs[i][0];
      r.state.y = c.runs[i][1];
      r.state.fontSize = c.runs[i][2];
      r.state.width = 20;
      r.orderNumber = static_cast<int32_t>(i);
      page.textRuns.push_back(r);
    }
    Pdf_SortTextRuns(&doc);
    for (size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(page.textRuns[i].orderNumber, c.order[i]) << c.name;
  }
}

TEST(Text, DuplicateMerging) {
  auto run = [](float x, float y, const std::u16string& s, float width) {
    PdfTextRunRecTD r;
    r.state.x = x;
    r.state.y = y;
    r.state.fontSize = 10;
    r.state.hScale = 100;
    r.state.width = width;
    r.codes = "x";
    for (char16_t u : s) r.text.push_back(static_cast<char>(u & 0xFF)), r.text.push_back(static_cast<char>(u >> 8));
    r.glyphCount = static_cast<int32_t>(s.size());
    return r;
  };
  auto text = [](const PdfTextRunRecTD& r) {
    std::u16string s;
    for (size_t i = 0; i + 1 < r.text.size(); i += 2)
      s.push_back(static_cast<char16_t>(static_cast<unsigned char>(r.text[i]) | static_cast<unsigned char>(r.text[i + 1]) << 8));
    return s;
  };
  {
    PdfDocTD doc;
    auto& runs = Pdf_PageContent(&doc).textRuns;
    runs = {run(100, 700, u"Same", 30), run(100.4f, 700, u"Same", 30)};
    Pdf_MergeDuplicateRuns(&doc);
    EXPECT_EQ(text(runs[0]), u"Same");
    EXPECT_EQ(runs[0].state.styleFlags & 1, 1);
    EXPECT_TRUE(runs[1].text.empty());
  }
  {
    PdfDocTD doc;
    auto& runs = Pdf_PageContent(&doc).textRuns;
    runs = {run(100, 700, u"abc", 18), run(100, 700, u"abcde", 30)};
    Pdf_MergeDuplicateRuns(&doc);
    EXPECT_EQ(text(runs[1]), u"de");
    EXPECT_FLOAT_EQ(runs[1].state.x, 118);
    EXPECT_FLOAT_EQ(runs[1].state.width, 12);
    EXPECT_EQ(runs[1].glyphCount, 2);
    EXPECT_EQ(runs[0].state.styleFlags & 1, 1);
  }
  {
    PdfDocTD doc;
    auto& runs = Pdf_PageContent(&doc).textRuns;
    runs = {run(100, 700, u"abcde", 30), run(118, 700, u"de", 12)};
    Pdf_MergeDuplicateRuns(&doc);
    EXPECT_EQ(text(runs[0]), u"abc");
    EXPECT_FLOAT_EQ(runs[0].state.width, 18);
    EXPECT_EQ(runs[1].state.styleFlags & 1, 1);
  }
}

// Text state and line state inside text objects read only the operands kept.
TEST(Text, OperatorsReadOnlyKeptOperands) {
  PdfDocTD doc;
  PdfPageContentTD& page = Pdf_PageContent(&doc);
  PdfBufferTD buffer{};
  const std::string content = "BT 3 2 1 d ET BT 1 2 3 4 5 6 7 d ET BT 1 2 3 4 5 6 7 8 9 cm ET";
  Pdf_BufferAppend(&buffer, content.data(), static_cast<int32_t>(content.size()));
  EXPECT_EQ(Pdf_InterpretContent(&doc, &buffer), 0);
  const PdfGStateTD& s = page.state();
  EXPECT_EQ(s.dashCount, 6);
  EXPECT_FLOAT_EQ(s.dash[5], 6);
  EXPECT_FLOAT_EQ(s.dashPhase, 0);
  EXPECT_FLOAT_EQ(s.ctm[0], 1);  // the first six of nine numbers
  EXPECT_FLOAT_EQ(s.ctm[5], 6);
  Pdf_FreeBuffer(&buffer);
  PdfDocTD doc2;
  PdfBufferTD b2{};
  const std::string c2 = "BT 3 2 1 d ET";
  Pdf_BufferAppend(&b2, c2.data(), static_cast<int32_t>(c2.size()));
  Pdf_InterpretContent(&doc2, &b2);
  EXPECT_EQ(Pdf_PageContent(&doc2).state().dashCount, 2);
  EXPECT_FLOAT_EQ(Pdf_PageContent(&doc2).state().dashPhase, 1);
  Pdf_FreeBuffer(&b2);
}

// Damaged text and fonts: an unclosed TJ array, an unclosed string, a font whose
// dictionary is broken; no crash, the rest of the page comes out.
TEST(Text, HostileTextObjects) {
  const char* contents[] = {
      "BT /F1 10 Tf 10 10 Td [(a) 100 (b",
      "BT /F1 10 Tf 10 10 Td (unclosed",
      "BT /F1 10 Tf 10 10 Td <414",
      "BT /F1 Tf (x) Tj /F1 10 10 Tf (y) Tj ET",
      "BT /F2 10 Tf (x) Tj ET BT /F1 10 Tf 10 10 Td (ok) Tj ET",
      "BT ET ET BT BT (x) Tj",
  };
  for (const char* c : contents) {
    const auto items = itemsOf(c, "/F1 5 0 R /F2 6 0 R",
                               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\n%%\n<< /Type /Font /Subtype "
                               "/Type0 /Encoding /NoSuchCMap /DescendantFonts [7 0 R] >>");
    for (const TextItem& t : items) EXPECT_LE(t.text.size(), 64u) << c;
  }
  const auto ok = itemsOf("BT /F2 10 Tf (x) Tj ET BT /F1 10 Tf 10 10 Td (ok) Tj ET", "/F1 5 0 R /F2 6 0 R",
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\n%%\n<< /Type /Font /Subtype "
                          "/Type0 /Encoding /NoSuchCMap /DescendantFonts [7 0 R] >>");
  ASSERT_FALSE(ok.empty());
  EXPECT_EQ(ok.back().text, U"ok");
}

}  // namespace

namespace {

// Type 3 glyph procedures: one item range a glyph in the font's own glyph context, an
// empty range for a glyph drawing nothing; a glyph showing text in its own font ends;
// the page goes on with the fonts after the Type 3 ones.
TEST(Text, Type3GlyphRanges) {
  Opened d(pstest::readFile(textPath("hand.pdf")));
  const auto items = d.items();
  PdfFontListTD& list = Pdf_Fonts(d.doc);
  std::vector<const PdfFontEntryTD*> type3;
  for (const auto& f : list.fonts)
    if (f->kind == 3) type3.push_back(f.get());
  ASSERT_EQ(type3.size(), 2u);
  const PdfFontEntryTD& squares = *type3[0];
  ASSERT_EQ(squares.glyphs.size(), 2u);
  ASSERT_TRUE(squares.glyphContext);
  EXPECT_EQ(squares.glyphs[0].name, "sq");
  EXPECT_EQ(squares.glyphs[0].endItem - squares.glyphs[0].firstItem, 1);
  EXPECT_EQ(squares.glyphContext->content->graphics.size(), 1u);
  EXPECT_EQ(squares.glyphs[1].name, "none");
  EXPECT_EQ(squares.glyphs[1].firstItem, squares.glyphs[1].endItem);
  const PdfFontEntryTD& self = *type3[1];
  ASSERT_EQ(self.glyphs.size(), 1u);
  // Its own font is not among its glyphs' fonts: the Helvetica run and the rectangle.
  EXPECT_EQ(self.glyphs[0].endItem - self.glyphs[0].firstItem, 2);
  EXPECT_EQ(self.glyphContext->content->textRuns.size(), 1u);
  // The page's own items do not include the glyphs' ones.
  EXPECT_NE(std::find_if(items.begin(), items.end(), [](const TextItem& t) { return t.text == U"after"; }), items.end());
  EXPECT_EQ(std::find_if(items.begin(), items.end(), [](const TextItem& t) { return t.text == U"h"; }), items.end());
  // A Type 3 item hands its codes out beside its text.
  const auto page3 = std::count_if(items.begin(), items.end(), [](const TextItem& t) { return t.page == 3; });
  EXPECT_EQ(page3, 6);
}

// Selecting a glyph: its items in glyph space, then kind 9 with the caller's index back;
// the metrics of d1 and d0; codes without a glyph name.
TEST(Text, Type3GlyphSelection) {
  Opened d(pstest::readFile(textPath("hand.pdf")));
  d.items();
  PdfFontListTD& list = Pdf_Fonts(d.doc);
  int32_t squares = -1;
  for (size_t i = 0; i < list.fonts.size() && squares < 0; ++i)
    if (list.fonts[i]->kind == 3) squares = static_cast<int32_t>(i);
  ASSERT_GT(squares, 0);
  const PdfFontEntryTD& f = *list.fonts[static_cast<size_t>(squares)];
  auto item = std::make_unique<PdfItemTD>();
  float width = -1, a[2] = {-1, -1}, b[2] = {-1, -1};
  int32_t index = 42;
  // /sq: 1000 0 0 0 1000 1000 d1 and one rectangle.
  ASSERT_EQ(Pdf_Type3GlyphBegin(d.doc, squares, 65, 0, &index, &width, a, b), 0);
  EXPECT_EQ(index, f.glyphs[0].firstItem);
  EXPECT_FLOAT_EQ(width, 1000);
  EXPECT_FLOAT_EQ(a[0], 0);
  EXPECT_FLOAT_EQ(a[1], 0);
  EXPECT_FLOAT_EQ(b[0], 1000);
  EXPECT_FLOAT_EQ(b[1], 1000);
  ASSERT_EQ(Pdf_GetContent(d.doc, item.get(), &index), 0);
  ASSERT_EQ(item->kind, PDF_ITEM_PATH);
  const PdfGraphicTD& g = item->body.path;
  ASSERT_EQ(g.segmentCount, 1);
  EXPECT_EQ(g.segments[0].kind, 2);
  EXPECT_FLOAT_EQ(g.segments[0].x2, 1000);  // glyph space
  EXPECT_FLOAT_EQ(g.segments[0].y2, 1000);
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(Pdf_GetContent(d.doc, item.get(), &index), 0);
    EXPECT_EQ(item->kind, 9);
    EXPECT_EQ(index, 42);
  }
  EXPECT_EQ(Pdf_Type3GlyphEnd(d.doc), 0);
  // /none: 500 0 d0, nothing drawn: kind 9 at once.
  ASSERT_EQ(Pdf_Type3GlyphBegin(d.doc, squares, 66, 0, &index, &width, a, b), 0);
  EXPECT_FLOAT_EQ(width, 500);
  ASSERT_EQ(Pdf_GetContent(d.doc, item.get(), &index), 0);
  EXPECT_EQ(item->kind, 9);
  EXPECT_EQ(index, 42);
  EXPECT_EQ(Pdf_Type3GlyphEnd(d.doc), 0);
  // No glyph name for the code, or no Type 3 font: 7000, nothing selected.
  EXPECT_EQ(Pdf_Type3GlyphBegin(d.doc, squares, 67, 0, &index, &width, a, b), 7000);
  EXPECT_EQ(Pdf_Type3GlyphBegin(d.doc, 0, 65, 0, &index, &width, a, b), 7000);
  EXPECT_EQ(Pdf_Type3GlyphBegin(d.doc, 9999, 65, 0, &index, &width, a, b), 7000);
  EXPECT_EQ(Pdf_Type3GlyphBegin(nullptr, squares, 65, 0, &index, &width, a, b), PDF_ERR_ARGUMENT);
  int32_t page = 1;
  ASSERT_EQ(Pdf_PageBegin(d.doc, &page, 0), 0);
  index = 0;
  ASSERT_EQ(Pdf_GetContent(d.doc, item.get(), &index), 0);
  EXPECT_NE(item->kind, 9);  // the page's own items again
}

}  // namespace

namespace {

struct Word {
  float xMin, yMin, xMax, yMax;
  std::u32string text;
};

std::u32string utf8To32(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    out.push_back(decodeEntity(s.substr(i, n)));
    i += n;
  }
  return out;
}

std::vector<std::vector<Word>> readWords(const std::string& path) {
  const std::string xml = pstest::readFile(path);
  std::vector<std::vector<Word>> pages;
  static const fptest::Regex kToken(
      R"re(<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)<)re");
  for (const fptest::Match& it : kToken.all(xml)) {
    if (it[0].str().rfind("<page", 0) == 0) {
      pages.emplace_back();
      continue;
    }
    if (pages.empty()) continue;
    std::string t = it[5].str();
    for (const char* e : {"&amp;", "&lt;", "&gt;"}) {
      size_t at;
      while ((at = t.find(e)) != std::string::npos) t.replace(at, std::strlen(e), e[1] == 'a' ? "&" : e[1] == 'l' ? "<" : ">");
    }
    pages.back().push_back({std::stof(it[1].str()), std::stof(it[2].str()), std::stof(it[3].str()), std::stof(it[4].str()), utf8To32(t)});
  }
  return pages;
}

// pdftotext's words: each starts at an item character's origin and ends where that
// word's last glyph ends (its advance without the character spacing), within 0.5 pt.
// Words of rotated, skewed and raised text are left out (their boxes are not origins).
TEST(Text, ItemsMatchTheWordsOfPdftotext) {
  for (const char* name : {"std14.pdf", "cid.pdf", "ttf.pdf", "office.pdf"}) {
    SCOPED_TRACE(name);
    const std::string base = std::string(name).substr(0, std::strlen(name) - 4);
    const auto pages = readWords(textPath(base + ".words"));
    Opened d(pstest::readFile(textPath(name)));
    const auto items = d.items();
    struct Glyph {
      int32_t page;
      char32_t c;
      float x, y, end;
    };
    std::vector<Glyph> glyphs;
    for (const TextItem& it : items) {
      if (it.state.textMatrix[1] != 0 || it.state.textMatrix[2] != 0 || it.text.size() != it.positions.size()) continue;
      for (size_t i = 0; i < it.text.size(); ++i) {
        const float from = i == 0 ? 0 : it.positions[i - 1];
        const float spacing = it.state.charSpacing * it.state.hScale / 100 * it.state.textMatrix[0];
        glyphs.push_back({it.page, it.text[i], it.state.x + from, it.state.y, it.state.x + it.positions[i] - spacing});
      }
    }
    int checked = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
      for (const Word& w : pages[p]) {
        std::string label;
        for (char32_t c : w.text) label += c < 0x80 ? static_cast<char>(c) : '*';
        if (label == "Rotated" || label == "text" || label == "Skewed" || label == "raised" || label == "base")
          continue;
        SCOPED_TRACE(label);
        size_t k = 0;
        for (; k < glyphs.size(); ++k)
          if (glyphs[k].page == static_cast<int32_t>(p + 1) && glyphs[k].c == w.text[0] &&
              std::fabs(glyphs[k].x - w.xMin) < 0.5f && glyphs[k].y > w.yMin - 1 && glyphs[k].y < w.yMax + 1)
            break;
        ASSERT_LT(k, glyphs.size()) << "no glyph at " << w.xMin;
        ASSERT_LE(k + w.text.size(), glyphs.size());
        for (size_t i = 0; i < w.text.size(); ++i)
          EXPECT_EQ(static_cast<uint32_t>(glyphs[k + i].c), static_cast<uint32_t>(w.text[i])) << i;
        EXPECT_NEAR(glyphs[k + w.text.size() - 1].end, w.xMax, 0.5f);
        ++checked;
      }
    }
    EXPECT_GT(checked, 0);
  }
}

}  // namespace

namespace {

// Display-list mode: text items take their place in the drawing order.
TEST(Text, DisplayListModeGivesTextInDrawingOrder) {
  Opened d(pdfWithContent("0 0 m 10 10 l S BT /F1 10 Tf 10 10 Td (a) Tj ET 0 0 m 5 5 l S", "/F1 5 0 R",
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
           "Japanese", 0x10000000u);
  int32_t page = 1;
  ASSERT_EQ(Pdf_PageBegin(d.doc, &page, 0), 0);
  auto item = std::make_unique<PdfItemTD>();
  int32_t index = 0;
  std::vector<int32_t> kinds;
  for (int guard = 0; guard < 100; ++guard) {
    ASSERT_EQ(Pdf_GetContent(d.doc, item.get(), &index), 0);
    if (item->kind >= 254) break;
    kinds.push_back(item->kind);
    if (item->kind == PDF_ITEM_TEXT) { EXPECT_EQ(itemText(item->body.text), U"a"); }
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{6, 1, 6}));
  Pdf_PageEnd(d.doc);
}

}  // namespace

namespace {

// A Type 3 run drawn below 1.5 in page space takes the size of the nearest run in
// another font (the following one, or the one before when it is the last run), its
// advance scaled with it; a Type 3 run drawn large enough keeps its own.
TEST(Text, TinyType3RunTakesItsNeighboursSize) {
  const std::string objects =
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\n%%\n"
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /A 7 0 R >> /Encoding << /Type /Encoding /Differences [65 /A] >> /FirstChar 65 "
      "/LastChar 65 /Widths [1000] >>\n%%\n"
      "<< /Length 31 >>\nstream\n1000 0 0 0 1000 1000 d1 0 0 m f\nendstream";
  auto type3Item = [&](const std::string& content) {
    const auto items = itemsOf(content, "/F1 5 0 R /F2 6 0 R", objects);
    const auto t3 = std::find_if(items.begin(), items.end(), [](const TextItem& t) { return t.text == U"AA"; });
    EXPECT_NE(t3, items.end()) << content;
    return t3 == items.end() ? PdfTextStateTD{} : t3->state;
  };
  // Alone on the page: its own size (1 under a 0.5 text matrix) and advance.
  const PdfTextStateTD alone = type3Item("BT /F2 1 Tf 0.5 0 0 0.5 40 200 Tm (AA) Tj ET");
  EXPECT_NEAR(alone.fontSize, 0.5f, 1e-4);
  ASSERT_GT(alone.width, 0);
  const struct {
    const char* content;
    float size;
  } cases[] = {
      // Between runs of 10 and 12: the following run's.
      {"BT /F1 10 Tf 10 200 Td (a) Tj ET BT /F2 1 Tf 0.5 0 0 0.5 40 200 Tm (AA) Tj ET "
       "BT /F1 12 Tf 80 200 Td (b) Tj ET", 12},
      // The last run: the one before.
      {"BT /F1 10 Tf 10 200 Td (a) Tj ET BT /F2 1 Tf 0.5 0 0 0.5 40 200 Tm (AA) Tj ET", 10},
      // 2 in page space: its own size.
      {"BT /F1 10 Tf 10 200 Td (a) Tj ET BT /F2 1 Tf 4 0 0 2 40 200 Tm (AA) Tj ET", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const PdfTextStateTD st = type3Item(c.content);
    EXPECT_NEAR(st.fontSize, c.size, 1e-4);
    if (c.size != 2) { EXPECT_NEAR(st.width, alone.width * c.size / 0.5f, 1e-3); }
  }
}

}  // namespace
