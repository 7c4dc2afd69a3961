#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "miscfuncs/dialogs.h"
#include "miscfuncs/engines.h"
#include "miscfuncs/selectdlg.h"
#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"
#include "test_support.h"

namespace selectdlg_test {

using miscfuncs::layoutMarkup;

// Every character 7 wide.
int Measure(const std::string& s) { return static_cast<int>(s.size()) * 7; }

TEST(Markup, ColumnsFromTheWidthBytes) {
  // An icon, A, then B ten average widths after A's start.
  auto l = layoutMarkup(std::string("\r A\t\x0A" "B"), 0, 400, 8, Measure);
  EXPECT_EQ(l.selector, ' ');
  EXPECT_EQ(l.iconLeft, 8);
  ASSERT_EQ(l.fields.size(), 2u);
  EXPECT_EQ(l.fields[0].text, "A");
  EXPECT_EQ(l.fields[0].left, 8 + 16);
  EXPECT_EQ(l.fields[1].left, 8 + 16 + 80);
  EXPECT_EQ(l.fields[1].right, 400);
  // -6: the next field right-aligned in six average widths.
  l = layoutMarkup(std::string("Name\t\xFA" "12\t") + std::string(1, '\0') + "rest", 0, 400, 8, Measure);
  ASSERT_EQ(l.fields.size(), 3u);
  EXPECT_EQ(l.fields[0].right, 8 + 28 + 8);
  EXPECT_TRUE(l.fields[1].rightAligned);
  EXPECT_EQ(l.fields[1].right, 8 + 28 + 8 + 48);
  EXPECT_EQ(l.fields[1].left, 8 + 28 + 8 + 8);
  EXPECT_FALSE(l.fields[2].rightAligned);
  EXPECT_EQ(l.fields[2].left, l.fields[1].right);
  // A tab at the very end ends the text; the check-mark icon is narrower; no room, no fields.
  l = layoutMarkup(std::string("\r!x\t"), 0, 400, 8, Measure);
  EXPECT_EQ(l.fields.size(), 1u);
  EXPECT_EQ(l.fields[0].left, 8 + 12);
  EXPECT_TRUE(layoutMarkup(std::string("a\t\x05" "b"), 0, 6, 8, Measure).fields.empty());
  // Columns never run past the item.
  l = layoutMarkup(std::string("a\t\x7F" "b"), 0, 100, 8, Measure);
  EXPECT_EQ(l.fields[0].right, 100);
}

TEST(Markup, ASelectedItemIsFilledWithTheHighlight) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 200;
  bi.bmiHeader.biHeight = -20;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, 0, &bits, nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bmp));
  LwDrawItem item{};
  item.dc = dc;
  item.rect = {0, 0, 200, 20};
  item.state = LW_ODS_SELECTED;
  LwOwnerDrawText(&item, "");  // an empty text is never highlighted
  auto px = [&](int x, int y) { return static_cast<uint32_t*>(bits)[y * 200 + x] & 0xFFFFFF; };
  EXPECT_EQ(px(150, 10), 0xFFFFFFu);
  LwOwnerDrawText(&item, "Name");
  EXPECT_EQ(px(150, 10), 0x0078D7u);  // the highlight (BGR 0xD77800 as RGB pixels)
  // A static control: its client area in the brush, its own text over it.
  miscfuncs::setWindowHost({nullptr, [](void*) { return std::string("\r Label"); }, nullptr,
                            [](void*, int r[4]) { return r[0] = 0, r[1] = 0, r[2] = 100, r[3] = 20, true; }});
  HBRUSH red = CreateSolidBrush(0x000000FF);
  LwOwnerDrawStatic(reinterpret_cast<HWND>(0x5), dc, red);
  EXPECT_EQ(px(90, 10), 0xFF0000u);
  EXPECT_EQ(px(150, 10), 0x0078D7u);  // outside the control: untouched
  DeleteObject(reinterpret_cast<HGDIOBJ>(red));
  miscfuncs::setWindowHost({});
  SelectObject(dc, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

class EngineChoice : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("FORMPEN_REGISTRY", (dir_ / "reg.xml").c_str(), 1);
    miscfuncs::setEngineFolder(dir_.path());
  }
  void TearDown() override {
    while (LwEndEngineMng() > 0) {
    }
    miscfuncs::setDialogHost({});
    miscfuncs::setEngineFolder("");
    unsetenv("FORMPEN_REGISTRY");
  }
  void Install(const char* file, const char* code, uint32_t caps, const char* name) {
    std::filesystem::copy_file(ENGINE_TEST_MODULE, dir_ / file);
    std::string b(LW_CEINFO_SIZE, '\0');
    b[0] = '3';
    std::memcpy(&b[LW_CEINFO_CODE], code, 2);
    std::memcpy(&b[LW_CEINFO_NAME], name, std::strlen(name));
    std::memcpy(&b[LW_CEINFO_CAPS], &caps, 4);
    mftest::WriteFile(dir_ / (std::string(file) + ".info"), b);
    list_ += std::string(file) + "\n";
    mftest::WriteFile(dir_ / "ENGINES.LST", list_);
  }
  mftest::ScratchDir dir_;
  std::string list_;
};

TEST_F(EngineChoice, OneQualifyingEngineIsTakenWithoutAsking) {
  Install("xa.so", "XA", 0x01, "Alpha reader");
  Install("xb.so", "XB", 0x4081, "Beta printer");
  ASSERT_NE(LwInitEngineMng(0), nullptr);
  int shown = 0;
  miscfuncs::setDialogHost([&](miscfuncs::FrameworkDialog&) { ++shown; });
  EXPECT_EQ(LwSelectPtosEngineNo(""), 1);
  EXPECT_EQ(shown, 0);
}

TEST_F(EngineChoice, TheUserPicksAmongSeveral) {
  Install("xa.so", "XA", 0x4081, "First");
  Install("xb.so", "XB", 0x01, "Other");
  Install("xc.so", "XC", 0x4083, "Third");
  ASSERT_NE(LwInitEngineMng(0), nullptr);
  int press = 1;
  miscfuncs::setDialogHost([&](miscfuncs::FrameworkDialog& d) {
    EXPECT_EQ(d.templateId, 130);
    d.press(press);
  });
  EXPECT_EQ(LwSelectPtosEngineNo("XC"), 2);  // preselected, confirmed
  EXPECT_EQ(LwSelectPtosEngineNo("XB"), 0);  // not among them: the first
  press = 2;
  EXPECT_EQ(LwSelectPtosEngineNo("XC"), -1);
  press = 3;
  EXPECT_EQ(LwSelectPtosEngineNo("XC"), -1);
  miscfuncs::setDialogHost({});
  EXPECT_EQ(LwSelectPtosEngineNo("XC"), -1);  // Escape
}

TEST_F(EngineChoice, NoQualifyingEngine) {
  Install("xa.so", "XA", 0x01, "Reader only");
  ASSERT_NE(LwInitEngineMng(0), nullptr);
  EXPECT_EQ(LwSelectPtosEngineNo("XA"), -2);
}

}  // namespace selectdlg_test
