// A bitmap written as a one-page PDF: its page is the bitmap's size at the
// bitmap's resolution, and a renderer shows its pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "doc_test_util.h"
#include "document/pw_helpers.h"

TEST(Bitmaps, ConverDibToFileWritesAOnePagePdf) {
  doctest::FakeApp app;
  doctest::TempDir dir;
  // 40 x 20 pixels, 24 bits, 96 dots per inch, all red (rows padded to 4 bytes).
  const int w = 40, h = 20, row = (w * 3 + 3) & ~3;
  std::string dib(40 + static_cast<size_t>(row * h), '\0');
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = char(v >> (8 * i));
  };
  le32(0, 40), le32(4, w), le32(8, h);
  dib[12] = 1, dib[14] = 24;
  le32(24, 3780), le32(28, 3780);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib[40 + y * row + x * 3 + 2] = char(0xFF);
  const std::string pdf = dir.file("page.pdf");
  const icu::UnicodeString path = icu::UnicodeString::fromUTF8(pdf);

  app.context.waitEventSignalled = [] { return true; };  // cancelled
  EXPECT_FALSE(CPWCommon::ConverDibToFile(true, dib.data(), dib.size(), path));
  EXPECT_FALSE(std::filesystem::exists(pdf));

  app.context.waitEventSignalled = [] { return false; };
  ASSERT_TRUE(CPWCommon::ConverDibToFile(true, dib.data(), dib.size(), path));
  auto info = doctest::RunTool("pdfinfo '" + pdf + "'");
  ASSERT_EQ(info.exitCode, 0) << info.output;
  EXPECT_NE(info.output.find("Pages:           1"), std::string::npos);
  EXPECT_NE(info.output.find("Page size:       30 x 15 pts"), std::string::npos) << info.output;
  auto px = doctest::RunTool("pdftoppm -r 96 -singlefile -png '" + pdf + "' '" + dir.file("r") +
                             "' && convert '" + dir.file("r.png") + "' -format '%[pixel:p{20,10}]' info:");
  EXPECT_NE(px.output.find("(255,0,0)"), std::string::npos) << px.output;

  // Not a bitmap: nothing is written.
  const std::string none = dir.file("none.pdf");
  EXPECT_FALSE(CPWCommon::ConverDibToFile(true, dib.data(), 12, icu::UnicodeString::fromUTF8(none)));
  EXPECT_FALSE(std::filesystem::exists(none));
}
