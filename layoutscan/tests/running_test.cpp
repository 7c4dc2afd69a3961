// A five-page document with a running header and footer, a boxed paragraph, a numbered
// list in a table cell and two embedded fonts that the font database names, through
// the exported calls alone; and the document tables of a page with an image and a clip.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fptest/json_lite.h"
#include "layoutscan/layoutscan_api.h"
#include "record_reader.h"

namespace running_test {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string squeezed(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string utf8(const char16_t* s) {
  std::string out;
  for (; *s; ++s) {
    const char16_t u = *s;
    if (u < 0x80) out += static_cast<char>(u);
    else if (u < 0x800) out += {static_cast<char>(0xC0 | u >> 6), static_cast<char>(0x80 | (u & 0x3F))};
    else out += {static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | (u >> 6 & 0x3F)), static_cast<char>(0x80 | (u & 0x3F))};
  }
  return out;
}

// What one page's text records hold: the header and footer texts (between (14, 0) and
// (15, 0), (16, 0) and (17, 0)), the body paragraphs with their boxed mark and list
// attribute.
struct Paragraph {
  std::string text;
  int boxed = 0, list = 0;
};
struct PageText {
  std::string header, footer;
  std::vector<Paragraph> body;
  std::vector<records::Record> sections;  // the section properties records (code 1)
};

PageText readPage(const std::vector<records::Record>& recs) {
  PageText page;
  int band = 0;  // 1 header, 2 footer
  Paragraph para;
  bool open = false;
  auto close = [&] {
    if (open && band == 0 && !squeezed(para.text).empty()) page.body.push_back({squeezed(para.text), para.boxed, para.list});
    para = Paragraph{};
    open = false;
  };
  for (const records::Record& r : recs) {
    switch (r.code) {
      case 1: page.sections.push_back(r); break;
      case 14: band = 1; break;
      case 16: band = 2; break;
      case 15: case 17: band = 0; break;
      case 4:
        close();
        open = true;
        para.boxed = r.u8(116);
        para.list = r.i32(28);
        break;
      case 10: close(); break;
      case 6:
        if (band == 1) page.header += r.ascii();
        else if (band == 2) page.footer += r.ascii();
        else para.text += r.ascii();
        break;
      default: break;
    }
  }
  close();
  page.header = squeezed(page.header);
  page.footer = squeezed(page.footer);
  return page;
}

TEST(Running, HeaderFooterBoxedTextCellListAndFonts) {
  const jsonlite::Value truth = jsonlite::Reader(readAll(std::string(FORMPEN_TEST_DATA) + "/layout_running.json")).read();
  // The font database names the document's two fonts.
  char dir[] = "/tmp/layoutscan_fdb_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::ofstream(std::string(dir) + "/MIDF2.FDB", std::ios::binary)
      << "DejaVuSans=25,0,2,0,Body Sans\r\nDejaVuSerif=24,0,2,0,Body Serif\r\n";
  setenv("FORMPEN_DATA_DIR", dir, 1);
  const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_running.pdf";
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  // Option 0x40: the header and footer pre-scan.
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0x40, nullptr), 0);
  unsetenv("FORMPEN_DATA_DIR");
  const int pages = Layoutscan_GetPageCount(h);
  ASSERT_EQ(pages, truth["pages"].i());
  const std::string header = truth["header"].ascii();
  // The outside reader finds the same texts in the bands.
  ASSERT_EQ(truth["pdftotextHeaders"][0].ascii(), header);
  const std::string textPath = Layoutscan_GetContents(h);
  size_t at = 0;
  std::vector<PageText> text;
  for (int p = 1; p <= pages; ++p) {
    ASSERT_EQ(Layoutscan_AnalyzePage(h, p), 0) << p;
    const std::string bytes = readAll(textPath);
    bool ok = false;
    text.push_back(readPage(records::readAll(bytes.substr(at), &ok)));
    EXPECT_TRUE(ok) << p;
    at = bytes.size();
  }
  // The running header and footer leave as the header and footer of the document's
  // section, never as body text of a page.
  EXPECT_EQ(text[0].header, header);
  EXPECT_EQ(text[0].footer, truth["pdftotextFooters"][0].ascii());
  // The section says it has both, with their layout blocks filled in.
  ASSERT_FALSE(text[0].sections.empty());
  const records::Record& section = text[0].sections.front();
  EXPECT_EQ(section.i32(0) & 0x220000, 0x220000);
  for (size_t block : {124u, 164u}) {
    bool filled = false;
    for (size_t i = 0; i < 40; ++i) filled = filled || section.u8(block + i) != 0;
    EXPECT_TRUE(filled) << block;
  }
  for (int p = 0; p < pages; ++p)
    for (const Paragraph& para : text[static_cast<size_t>(p)].body) {
      EXPECT_EQ(para.text.find(header), std::string::npos) << "page " << p + 1;
      EXPECT_EQ(para.text.find(truth["footers"][static_cast<size_t>(p)].ascii()), std::string::npos) << "page " << p + 1;
    }
  // The paragraph in the shaded box, and only it, is boxed.
  const int boxedPage = truth["boxed"]["page"].i();
  for (int p = 0; p < pages; ++p)
    for (const Paragraph& para : text[static_cast<size_t>(p)].body)
      EXPECT_EQ(para.boxed, p + 1 == boxedPage && para.text == truth["boxed"]["text"].ascii() ? 1 : 0)
          << para.text;
  // The cell's numbered lines are one list, each item a list paragraph with its mark.
  const jsonlite::Value& items = truth["listItems"]["items"];
  std::vector<std::string> listed;
  int listId = 0;
  for (const Paragraph& para : text[static_cast<size_t>(truth["listItems"]["page"].i() - 1)].body)
    if (para.list) {
      listed.push_back(para.text);
      EXPECT_TRUE(listId == 0 || listId == para.list);
      listId = para.list;
    }
  ASSERT_EQ(listed.size(), items.size());
  // The mark and the text part at the list's separator, not at a space of the text.
  auto spaceless = [](std::string s) { return s.erase(0, s.find_first_not_of(' ')), std::erase(s, ' '), s; };
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(spaceless(listed[i]), spaceless(items[i].ascii()));
  const ListTableTD* lists = Layoutscan_GetListTbl(h);
  ASSERT_NE(lists, nullptr);
  ASSERT_EQ(lists->count, 1);
  EXPECT_EQ(lists->entries[0].lastValue, static_cast<int>(items.size()));
  EXPECT_EQ(lists->entries[0].levelCount, 1);
  EXPECT_EQ(lists->entries[0].levels[0].start, 1);
  EXPECT_NE(utf8(lists->entries[0].levels[0].text).find("\\lvlno1"), std::string::npos);
  EXPECT_EQ(listId, 11);  // the first list, its first level
  const ListOverrideTableTD* overrides = Layoutscan_GetListOverRideTbl(h);
  ASSERT_EQ(overrides->count, 1);
  EXPECT_EQ(overrides->entries[0].override, 1);
  EXPECT_EQ(overrides->entries[0].list, 1);
  // The fonts under the database's names, then the two defaults.
  const FontTableRecordTD* fonts = Layoutscan_GetFontTable(h);
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(fonts->built, 1);
  std::vector<std::string> names;
  for (int i = 0; i < fonts->count; ++i) {
    names.push_back(utf8(fonts->entries[i].name));
    EXPECT_EQ(fonts->entries[i].index, i);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Body Sans", "Body Serif", "ＭＳ 明朝", "Times New Roman"}));
  EXPECT_EQ(fonts->entries[0].family, 25);
  EXPECT_EQ(fonts->entries[1].family, 24);
  Layoutscan_ClosePdfFileFname(h, in);
  fs::remove_all(dir);
}

// The clipping paths and the external files of the analysed pages, as the tables hand
// them out: the page's one clip with its segments, the image file written beside the
// work files.
TEST(Running, ClipAndExternalFileTables) {
  const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_page.pdf";
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
  ASSERT_EQ(Layoutscan_GetPageCount(h), 1);
  EXPECT_EQ(Layoutscan_GetClippingPassTable(h)->count, 0);
  EXPECT_EQ(Layoutscan_GetExtFileTable(h), nullptr);
  ASSERT_EQ(Layoutscan_AnalyzePage(h, 1), 0);
  const ClipPathTableTD* clips = Layoutscan_GetClippingPassTable(h);
  ASSERT_GE(clips->count, 1);
  for (int i = 0; i < clips->count; ++i) {
    EXPECT_EQ(clips->entries[i].entry, i);
    EXPECT_GT(clips->entries[i].segmentCount, 0);
    EXPECT_NE(clips->entries[i].segments, nullptr);
  }
  const ExtFileRecordTD* files = Layoutscan_GetExtFileTable(h);
  ASSERT_NE(files, nullptr);
  for (const ExtFileRecordTD* f = files; f; f = f->next) {
    EXPECT_EQ(f->used, 1);
    EXPECT_TRUE(fs::exists(utf8(f->fileName))) << utf8(f->fileName);
  }
  EXPECT_EQ(Layoutscan_GetListTbl(h)->count, 0);
  Layoutscan_ClosePdfFileFname(h, in);
  EXPECT_EQ(Layoutscan_GetFontTable(nullptr), nullptr);
  EXPECT_EQ(Layoutscan_GetExtFileTable(nullptr), nullptr);
  EXPECT_EQ(Layoutscan_GetClippingPassTable(nullptr), nullptr);
  EXPECT_EQ(Layoutscan_GetListTbl(nullptr), nullptr);
  EXPECT_EQ(Layoutscan_GetListOverRideTbl(nullptr), nullptr);
}

}  // namespace running_test
