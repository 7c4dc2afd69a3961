// The plain-text device: lines and columns from positions, every encoding of
// its table against iconv, marks and line ends, and its errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "corelib/qxerror.h"
#include "drawout/render_page.h"
#include "drawout/render_text.h"
#include "fptest/run_command.h"

namespace render_text_test {

using namespace QelRender;
using QelEngine::LPoint;
using QelEngine::LRect;
using QelEngine::LSize;

struct Piece {
  float x, y, size, width;
  const char16_t* text;
};

// A page of text areas at the given positions, in a formatter with the encoding and line end.
QXCommonNS::QXPtr<Formatter> pageOf(const std::vector<Piece>& pieces, const char16_t* encoding = u"UTF-8",
                                    const char16_t* eol = u"lf") {
  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  f->getSettings()->getTEXTSettings()->setEncoding(encoding);
  f->getSettings()->getTEXTSettings()->setEolMarker(eol);
  f->getSettings()->setNormalLineHeight(1.0f);
  auto root = std::make_unique<Area>(QXName("root"));
  Area* page = root->appendChild(std::make_unique<Area>(QXName("page-viewport")));
  page->setRects(LRect(0, 0, 500, 500), LRect(0, 0, 500, 500), LRect(0, 0, 500, 500));
  for (const Piece& p : pieces) {
    Area* t = page->appendChild(std::make_unique<Area>(QXName("text")));
    t->setRects(LRect(p.x, p.y - p.size, p.x + p.width, p.y), LRect(p.x, p.y - p.size, p.x + p.width, p.y),
                LRect(p.x, p.y - p.size, p.x + p.width, p.y));
    t->setAlignmentPoint(LPoint(p.x, p.y));
    t->setTrait(QXName("font-size"), QXValue(QXLength(p.size)));
    // No face: every character half an em wide, so a space is size / 2.
    t->setFont(new QLFont(u"", 400, 0));
    t->setText(p.text);
  }
  f->getAreaTree()->setAreaRoot(std::move(root));
  return f;
}

std::string render(Formatter* f) {
  std::ostringstream out;
  RenderText device(f);
  device.open(out);
  for (int n = 1; Area* page = f->getPage(n); ++n) renderPage(&device, page);
  device.finish();
  return out.str();
}

TEST(RenderText, LinesAndColumns) {
  struct Case {
    std::vector<Piece> pieces;
    const char* text;
  };
  const Case cases[] = {
      // 0.1 apart: one line, in x order, even at a tiny size.
      {{{10.05f, 100.1f, 0.1f, 10, u"b"}, {0, 100, 0.1f, 10, u"a"}}, "a b\n"},
      // 2.5 line heights down: two line ends; 0.6: one.
      {{{0, 100, 10, 10, u"a"}, {0, 125, 10, 10, u"b"}, {0, 131, 10, 10, u"c"}}, "a\n\nb\nc\n"},
      // 3.4 space widths right of the end: 3 spaces; 0.4: none.
      {{{0, 100, 10, 10, u"a"}, {27, 100, 10, 5, u"b"}, {33, 100, 10, 5, u"c"}}, "a   bc\n"},
      // No text: one end of line.
      {{}, "\n"},
  };
  for (const Case& c : cases) {
    QXCommonNS::QXPtr<Formatter> f = pageOf(c.pieces);
    EXPECT_EQ(render(f), c.text);
  }
}

TEST(RenderText, EncodingsEqualIconv) {
  if (!fptest::HaveCommand("iconv")) GTEST_SKIP() << "iconv missing";
  const std::vector<Piece> pieces = {{0, 100, 10, 40, u"日本語 text"}, {0, 112, 10, 40, u"ｶﾀｶﾅ①"}};
  struct Case {
    const char16_t* setting;
    const char* iconvName;
    const char* eol;
    const char16_t* eolSetting;
    std::string bom;
  };
  const Case cases[] = {
      {u"EUC-JP", "EUC-JP", "\n", u"lf", ""},
      {u"ISO-2022-JP", "ISO-2022-JP", "\r\n", u"crlf", ""},
      {u"windows-31j", "CP932", "\r", u"cr", ""},
      {u"Shift_JIS", "CP932", "\r\n", u"crlf", ""},
      {u"UTF-16BE", "UTF-16BE", "\n", u"lf", "\xFE\xFF"},
      {u"utf-16", "UTF-16LE", "\r\n", u"crlf", "\xFF\xFE"},
      {u"UTF-16LE", "UTF-16LE", "\n", u"lf", "\xFF\xFE"},
      {u"UTF-32BE", "UTF-32BE", "\n", u"lf", std::string("\x00\x00\xFE\xFF", 4)},
      {u"UTF-32LE", "UTF-32LE", "\n", u"lf", std::string("\xFF\xFE\x00\x00", 4)},
      {u"UTF-8", "UTF-8", "\n", u"lf", ""},
  };
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("render_text_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iconvName);
    if (std::string(c.iconvName) == "ISO-2022-JP") {
      // ① is outside ISO-2022-JP: a text without it.
    }
    std::vector<Piece> ps = pieces;
    const bool iso = std::string(c.iconvName) == "ISO-2022-JP" || std::string(c.iconvName) == "EUC-JP";
    if (iso) ps[1].text = u"カタカナ";
    QXCommonNS::QXPtr<Formatter> f = pageOf(ps, c.setting, c.eolSetting);
    const std::string got = render(f);
    const std::string expected = std::string("日本語 text") + c.eol + (iso ? "カタカナ" : "ｶﾀｶﾅ①") + c.eol;
    const std::filesystem::path in = dir / "in.txt";
    std::ofstream(in, std::ios::binary) << expected;
    const fptest::CommandOutput out =
        fptest::RunCommand("iconv -f UTF-8 -t " + std::string(c.iconvName) + " '" + in.string() + "'");
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(got, c.bom + out.text);
  }
  std::filesystem::remove_all(dir);
}

TEST(RenderText, UnencodableCharacterAndAbort) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("render_abort_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "out.txt";
  std::ofstream(path) << "old";
  QXCommonNS::QXPtr<Formatter> f = pageOf({{0, 100, 10, 10, u"😀"}}, u"EUC-JP");
  {
    RenderText device(f);
    device.open(icu::UnicodeString::fromUTF8(path.string()));
    try {
      renderPage(&device, f->getPage(1));
      FAIL() << "no error";
    } catch (const QXCommonNS::QXError& e) {
      EXPECT_EQ(e.getErrorCode(), 16395);
    }
    device.abort();
  }
  // The old file is untouched and no temporary is left.
  std::ifstream in(path);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  // A file that is finished replaces it.
  QXCommonNS::QXPtr<Formatter> g = pageOf({{0, 100, 10, 10, u"new"}});
  {
    RenderText device(g);
    device.open(path.string().c_str());
    renderPage(&device, g->getPage(1));
    device.finish();
  }
  std::ifstream again(path);
  std::getline(again, text);
  EXPECT_EQ(text, "new");
  // A folder that does not exist: 16393.
  RenderText bad(g);
  try {
    bad.open(u"/nonexistent-folder/x.txt");
    FAIL();
  } catch (const QXCommonNS::QXError& e) {
    EXPECT_EQ(e.getErrorCode(), 16393);
  }
  std::filesystem::remove_all(dir);
}

TEST(RenderText, FirstOffsetIsNotApplied) {
  QXCommonNS::QXPtr<Formatter> f = pageOf({});
  RenderText d(f);
  std::ostringstream out;
  d.open(out);
  d.startPage(f->getPage(1));
  d.offsetWorldOrg(QXLength(50.0f), QXLength(0.0f));
  Area* t = f->getPage(1);
  (void)t;
  d.offsetWorldOrg(QXLength(20.0f), QXLength(0.0f));
  Area text(QXName("text"));
  text.setAlignmentPoint(LPoint(0, 100));
  text.setRects(LRect(0, 90, 10, 100), LRect(0, 90, 10, 100), LRect(0, 90, 10, 100));
  text.setTrait(QXName("font-size"), QXValue(QXLength(10.0f)));
  text.setFont(new QLFont(u"", 400, 0));
  text.setText(u"x");
  d.drawTextArea(&text);
  d.endPage(f->getPage(1));
  // 20 pt at a 5 pt space: four spaces before x.
  EXPECT_EQ(out.str(), "    x\n");
}

}  // namespace render_text_test
