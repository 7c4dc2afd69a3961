#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "gdi/gdi_dc.h"
#include "miscfuncs/display.h"
#include "miscfuncs/testing.h"
#include "test_support.h"

namespace {

// Advances of code points in a font file at its design em, read by fontTools.
std::map<int, int> DisplayAdvances(const char* file, const char* codes) {
  std::string script = "from fontTools.ttLib import TTFont\nt=TTFont('" + std::string(file) +
                       "')\ncm=t.getBestCmap(); hm=t['hmtx']\nprint(t['head'].unitsPerEm)\nfor c in [" + codes +
                       "]: print(c, hm[cm[c]][0])\n";
  auto r = mftest::RunTool("/usr/bin/python3 -c \"" + script + "\" 2>/dev/null");
  std::istringstream in(r.out);
  std::map<int, int> out;
  int c, a;
  in >> out[-1];
  while (in >> c >> a) out[c] = a;
  return out;
}

TEST(Display, ShiftJisFaceAndTextMeasureAsTheFontFile) {
  auto adv = DisplayAdvances("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf", "0x6F22,0x3042,0x57");
  if (adv[-1] != 2048) GTEST_SKIP() << "python3-fonttools or the IPA fonts missing";
  const char* face = "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";  // "ＭＳ 明朝", drawn with IPA Mincho
  SIZE s{-1, -1};
  ASSERT_NE(LwGetTextExtentPointSJIS(face, -2048, 0, "\x8A\xBF\x82\xA0W", &s), 0);  // "漢あW"
  EXPECT_EQ(s.cx, adv[0x6F22] + adv[0x3042] + adv[0x57]);
  const uint16_t wide[] = {0x6F22, 0x3042, 0x57, 0};
  SIZE u{-1, -1};
  ASSERT_NE(LwGetTextExtentPointUCS(face, -2048, 0, wide, &u), 0);
  EXPECT_EQ(u.cx, s.cx);
  EXPECT_EQ(u.cy, s.cy);
  EXPECT_EQ(LwGetTextExtentPointSJIS(face, -2048, 0, "\x82", &s), 0);  // a cut double-byte character
  EXPECT_EQ(LwGetTextExtentPointSJIS(face, 20, 0, "W", nullptr), 0);

  TEXTMETRICW tm{};
  ASSERT_EQ(GetFontInfomation(&tm, face), 0);
  // The default size is the GUI font's.
  TEXTMETRICW gui{};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  GetTextMetricsW(dc, &gui);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, gui.tmHeight - gui.tmInternalLeading);
  EXPECT_GT(tm.tmHeight, 0);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  EXPECT_EQ(GetFontInfomation(nullptr, face), -1);
}

TEST(Display, DeviceCapsAreTheScreens) {
  gdi::setScreenDpi(96);
  gdi::setScreenSize(1920, 1080);
  const int kWant[][2] = {{1, 508}, {2, 286}, {3, 1920}, {4, 1080}, {5, 96}, {6, 96}, {0, 0x4000}, {99, 0x4000}};
  for (const auto& w : kWant) EXPECT_EQ(LwGetDeviceCaps(w[0]), w[1]) << w[0];
  gdi::setScreenDpi(144);
  EXPECT_EQ(LwGetDeviceCaps(1), 339);
  gdi::setScreenDpi(96);
}

TEST(Display, DecimalDialogFieldsWriteAndRead) {
  std::map<int, std::string> fields;
  std::string shown;
  miscfuncs::setDialogTextHost({[&](void*, int control, const std::string& text) { fields[control] = text; },
                                [&](void*, int control) -> std::optional<std::string> {
                                  auto it = fields.find(control);
                                  if (it == fields.end()) return std::nullopt;
                                  return it->second;
                                }});
  miscfuncs::setMessageBoxAnswer([&](const std::string& text, int) {
    shown = text;
    return 1;
  });
  const std::pair<int, const char*> kTenths[] = {{120, "12"}, {125, "12.5"}, {-5, "-0.5"}, {-15, "-1.5"}, {0, "0"}};
  for (const auto& [value, text] : kTenths) {
    LwSetDlgItemIntPer10(nullptr, 1, value);
    EXPECT_EQ(fields[1], text);
    EXPECT_EQ(LwGetDlgItemIntPer10(nullptr, 1), value) << text;
  }
  const std::pair<int, const char*> kHundredths[] = {{105, "1.05"}, {150, "1.50"}, {300, "3"}, {7, "0.07"}};
  for (const auto& [value, text] : kHundredths) {
    LwSetDlgItemIntPer100(nullptr, 2, value);
    EXPECT_EQ(fields[2], text);
    EXPECT_EQ(LwGetDlgItemIntPer100(nullptr, 2), value) << text;
  }
  struct Read {
    const char* text;
    int tenths, hundredths;  // -999: refused
  };
  const Read kReads[] = {
      {"-1.25", -12, -999}, {" +3 ", 30, -999}, {"1.5", 15, 150}, {"1.05", 10, 105}, {"12345678", 123456780, 1234567800},
      {"1.2.3", -999, -999}, {"", -999, -999}, {"123456789", -999, -999}, {"5.", -999, -999}, {"- 1", -999, -999},
      {"abc", -999, -999},  {" ", -999, -999},
  };
  for (const Read& r : kReads) {
    SCOPED_TRACE(r.text);
    fields[3] = r.text;
    shown.clear();
    EXPECT_EQ(LwGetDlgItemIntPer10(nullptr, 3), r.tenths == -999 ? 0 : r.tenths);
    EXPECT_EQ(shown.empty(), r.tenths != -999);
    shown.clear();
    EXPECT_EQ(LwGetDlgItemIntPer100(nullptr, 3), r.hundredths == -999 ? 0 : r.hundredths);
    if (r.hundredths == -999) {
      EXPECT_EQ(shown, "\x90\x94\x92\x6C\x82\xAA\x90\xB3\x82\xB5\x82\xAD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");
    }
  }
  miscfuncs::setDialogTextHost({});
  miscfuncs::setMessageBoxAnswer({});
}

}  // namespace
