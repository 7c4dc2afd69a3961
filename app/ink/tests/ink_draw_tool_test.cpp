/*
 * Runs CInkDrawTool against test kits and against the real one. The recording kit logs each call
 * as text, which lets the tests compare the order and arguments of what the adapter sends. The
 * bound kit, its folder, the message presenter and the screen resolution are process-wide, so the
 * fixture resets them around each test. A test names the folder, calls Init, takes a StubKit if it
 * needs the log, and then opens a tool.
 */
#include "ink/ink_draw_tool.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/cux_error.h"
#include "gdi/gdi_dc.h"

namespace {

const std::string kKits = FORMPEN_TEST_KITS;

std::vector<std::string> g_messages;
// Stands in for the message box: texts are kept as UTF-8, so a test can count them and compare how
// they begin.
void recordMessage(const icu::UnicodeString& text) {
  std::string s;
  text.toUTF8String(s);
  g_messages.push_back(s);
}

struct TempFolder {
  std::string path;
  TempFolder() {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer. The space in the name
    // means that these paths also cover file names with spaces.
    std::string tmpl = (std::filesystem::temp_directory_path() / "fp inktool-XXXXXX").string();
    path = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters inside a destructor.
    std::filesystem::remove_all(path, ec);
  }
};

// The recording kit's log, read through a handle of our own.
struct StubKit {
  // RTLD_NOLOAD gives a handle only if the library is already loaded, so this is null before Init
  // has bound the recording kit. The handle adds a reference to the same copy the tool uses, so
  // both see one log.
  void* lib = dlopen((kKits + "/recording/InkDrawTool.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ~StubKit() {
    if (lib) dlclose(lib);
  }
  // Needs a non-null lib, so the kit must be loaded before a StubKit is used.
  std::string log() const { return reinterpret_cast<const char* (*)()>(dlsym(lib, "StubLog"))(); }
  void clear() const { reinterpret_cast<void (*)()>(dlsym(lib, "StubClear"))(); }
  // Sets what the kit will answer. After set(1, 3, 16, 8) the tool reports a tablet, and saving
  // yields a 16-byte image and 8 bytes of ink data.
  void set(int tablet, int strokes, int imageBytes, int inkBytes) const {
    reinterpret_cast<void (*)(int32_t, int32_t, int32_t, int32_t)>(dlsym(lib, "StubSet"))(tablet, strokes, imageBytes,
                                                                                         inkBytes);
  }
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class InkDrawToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Init returns at once while a kit is bound, so one left loaded would hide the folder that the
    // next test names.
    CInkDrawTool::Term();
    g_messages.clear();
    CUXError::SetMessageBoxPresenter(&recordMessage);
  }
  void TearDown() override {
    CInkDrawTool::Term();
    CInkDrawTool::SetKitFolder("");
    CUXError::SetMessageBoxPresenter(nullptr);
    gdi::setScreenDpi(96);
  }
};

TEST_F(InkDrawToolTest, WithoutAKitEveryOperationGivesItsDefault) {
  TempFolder empty;
  ASSERT_TRUE(CInkDrawTool::SetKitFolder(empty.path));
  EXPECT_FALSE(CInkDrawTool::Init());
  EXPECT_FALSE(CInkDrawTool::IsLoaded());
  int dummy = 0;
  // Any non-null address will do as the window, since Open tests the handle only for null before
  // passing it on.
  CInkDrawTool tool(reinterpret_cast<HWND>(&dummy));
  EXPECT_FALSE(tool.Open(0, 0, 100, 100, 1.0f));
  EXPECT_FALSE(tool.IsOpen());
  EXPECT_EQ(tool.GetPenType(), -1);
  EXPECT_FALSE(tool.GetUseMouse());
  EXPECT_FALSE(tool.GetMouseData(1, 2, 3));
  EXPECT_EQ(tool.GetStrokeCount(), 0);
  RECT bounds{1, 2, 3, 4};
  const std::string image = empty.path + "/ink.png";
  EXPECT_FALSE(tool.SaveStrokes(image, nullptr, bounds));
  EXPECT_FALSE(std::filesystem::exists(image));
  // A tool that is not ready returns before anything is written, so no message appears either;
  // messages belong to failed writes.
  EXPECT_TRUE(g_messages.empty());
  CPWInkToolPenInput input(tool);
  EXPECT_FALSE(input.IsActive());
}

TEST_F(InkDrawToolTest, OnlyAWholeKitByAbsolutePathIsLoaded) {
  // A kit lacking an entry point the program calls counts as absent.
  ASSERT_TRUE(CInkDrawTool::SetKitFolder(kKits + "/lacking"));
  EXPECT_FALSE(CInkDrawTool::Init());
  // A relative folder is refused; a kit planted in the current folder or on
  // the library path is never found, as only the program's folder is looked in.
  EXPECT_FALSE(CInkDrawTool::SetKitFolder("test_kits/recording"));
  TempFolder planted;
  std::filesystem::copy_file(kKits + "/recording/InkDrawTool.so", planted.path + "/InkDrawTool.so");
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(planted.path);
  setenv("LD_LIBRARY_PATH", planted.path.c_str(), 1);
  ASSERT_TRUE(CInkDrawTool::SetKitFolder(""));
  EXPECT_EQ(CInkDrawTool::GetKitPath().front(), '/');
  EXPECT_NE(CInkDrawTool::GetKitPath(), planted.path + "/InkDrawTool.so");
  // The result is left unchecked because the program's own folder may or may not hold a kit. What
  // counts is which library is loaded afterwards.
  CInkDrawTool::Init();
  // With RTLD_NOLOAD this asks whether the planted copy is loaded without loading it, first by its
  // full path and then by its bare name.
  EXPECT_EQ(dlopen((planted.path + "/InkDrawTool.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_EQ(dlopen("InkDrawTool.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
  // Leaves the planted folder before its TempFolder is destroyed, so that the process is not left
  // in a deleted directory.
  std::filesystem::current_path(cwd);
  unsetenv("LD_LIBRARY_PATH");
  CInkDrawTool::Term();

  ASSERT_TRUE(CInkDrawTool::SetKitFolder(kKits + "/recording"));
  ASSERT_TRUE(CInkDrawTool::Init());
  StubKit kit;
  ASSERT_NE(kit.lib, nullptr);
  EXPECT_TRUE(CInkDrawTool::Init());  // loaded once
  CInkDrawTool::Term();
  EXPECT_FALSE(CInkDrawTool::IsLoaded());
}

TEST_F(InkDrawToolTest, ToolCallsReachTheKit) {
  ASSERT_TRUE(CInkDrawTool::SetKitFolder(kKits + "/recording"));
  ASSERT_TRUE(CInkDrawTool::Init());
  StubKit kit;
  kit.set(1, 3, 16, 8);
  kit.clear();
  CInkDrawTool noWindow;
  EXPECT_FALSE(noWindow.Open(0, 0, 10, 10, 1.0f));
  EXPECT_FALSE(noWindow.IsOpen());
  // The kit is loaded here, so -1 comes from the missing Open alone.
  EXPECT_EQ(noWindow.GetPenType(), -1);  // not open
  int dummy = 0;
  CInkDrawTool tool(reinterpret_cast<HWND>(&dummy));
  ASSERT_TRUE(tool.Open(1, 2, 300, 200, 1.5f));
  EXPECT_TRUE(tool.IsOpen());
  EXPECT_TRUE(tool.IsTablet());
  ASSERT_TRUE(tool.Open(1, 2, 300, 200, 2.0f));  // a second open closes the tablet first
  // The middle TabletClose comes from the second Open, before its TabletOpen; the scale follows
  // each opening.
  EXPECT_EQ(kit.log(),
            "TabletOpen(w,1,2,300,200);SetScale(1.50);TabletClose;TabletOpen(w,1,2,300,200);SetScale(2.00);");
  kit.clear();
  struct Alpha {
    int percent;
    const char* calls;
  } alphas[] = {{0, "SetPenType(0);SetPenColorAlpha(0);"},
                {50, "SetPenType(1);SetPenColorAlpha(127);"},
                {100, "SetPenType(1);SetPenColorAlpha(255);"}};
  for (const Alpha& a : alphas) {
    tool.SetPenAlphaPercent(a.percent);
    EXPECT_EQ(kit.log(), a.calls) << a.percent;
    kit.clear();
  }
  // The last type set was 1, so 7 can only be the kit's own answer: the tool keeps no copy of the
  // pen type.
  EXPECT_EQ(tool.GetPenType(), 7);
  EXPECT_TRUE(tool.GetUseMouse());
  tool.SetPenColor(0x0000ff);
  tool.SetPenWidth(4);
  tool.SetUsePressure(false);
  tool.SetUseMouse(true);
  EXPECT_TRUE(tool.GetMouseData(1, 5, 6));
  EXPECT_TRUE(tool.Undo());
  EXPECT_TRUE(tool.Redo());
  EXPECT_TRUE(tool.TabletOverlap());
  EXPECT_EQ(kit.log(),
            "SetPenColor(0000ff);SetPenWidth(4);SetUsePressure(0);SetUseMouse(1);GetMouseData(1,5,6,0);Undo;Redo;"
            "TabletOverlap(1);");
  // The pen input of ink objects goes through the tool.
  kit.clear();
  CPWInkToolPenInput input(tool);
  EXPECT_TRUE(input.IsActive());
  // The image resolution is kept in the tool and used when saving, so the log compared below holds
  // the pen width alone.
  input.SetImageDpi(300);
  EXPECT_EQ(tool.GetImageDpi(), 300);
  input.SetPenWidth(2);
  EXPECT_EQ(kit.log(), "SetPenWidth(2);");
  tool.Close();
  EXPECT_FALSE(input.IsActive());
}

TEST_F(InkDrawToolTest, SaveStrokesWritesTheFilesAndGivesTwips) {
  ASSERT_TRUE(CInkDrawTool::SetKitFolder(kKits + "/recording"));
  ASSERT_TRUE(CInkDrawTool::Init());
  StubKit kit;
  TempFolder dir;
  int dummy = 0;
  CInkDrawTool tool(reinterpret_cast<HWND>(&dummy));
  ASSERT_TRUE(tool.Open(0, 0, 400, 400, 1.0f));
  struct Case {
    int dpi;
    // The kit reports the same pixel bounds both times: 96, 100, 192 and 300. At 96 dpi they are
    // multiplied by 15, giving 1440, 1500, 2880 and 4500; at 120 dpi by 12, giving 1152, 1200,
    // 2304 and 3600.
    RECT twips;
  } cases[] = {{96, {1440, 1500, 2880, 4500}}, {120, {1152, 1200, 2304, 3600}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    gdi::setScreenDpi(c.dpi);
    kit.set(1, 3, 16, 8);
    kit.clear();
    RECT bounds{};
    const std::string image = dir.path + "/s.png", ink = dir.path + "/s.bin";
    ASSERT_TRUE(tool.SaveStrokes(image, &ink, bounds));
    EXPECT_EQ(bounds.left, c.twips.left);
    EXPECT_EQ(bounds.top, c.twips.top);
    EXPECT_EQ(bounds.right, c.twips.right);
    EXPECT_EQ(bounds.bottom, c.twips.bottom);
    EXPECT_EQ(readAll(image), std::string(16, '\x89'));
    EXPECT_EQ(readAll(ink), std::string(8, '\x11'));
    // Each save asks for the size with a null buffer before it passes a real one. The 200 is the
    // tool's default image resolution, which is separate from the screen's.
    EXPECT_EQ(kit.log(),
              "SaveToImage(200,0,0,0);SaveToImage(200,buf,16,0);SaveInkData(0,0);SaveInkData(buf,8);ClearAllStroke(1);");
  }
  // Without an ink data path only the image is written, and the strokes still go.
  kit.set(1, 3, 16, 8);
  kit.clear();
  RECT bounds{};
  ASSERT_TRUE(tool.SaveStrokes(dir.path + "/only.png", nullptr, bounds));
  EXPECT_EQ(kit.log(), "SaveToImage(200,0,0,0);SaveToImage(200,buf,16,0);ClearAllStroke(1);");

  // Failed writes: the message, false, and the strokes stay.
  kit.clear();
  // The folder "missing" does not exist, so the file cannot be created although the kit delivers
  // the image.
  EXPECT_FALSE(tool.SaveStrokes(dir.path + "/missing/x.png", nullptr, bounds));
  ASSERT_EQ(g_messages.size(), 1u);
  // rfind with position 0 can match only at the start, which makes this a test for the leading
  // text; the path follows it.
  EXPECT_EQ(g_messages[0].rfind("インク描画データ画像の書き込みに失敗", 0), 0u);
  const std::string ink = dir.path + "/missing/x.bin";
  // Here the image is written and the ink data fails, which leads to the second message.
  EXPECT_FALSE(tool.SaveStrokes(dir.path + "/y.png", &ink, bounds));
  ASSERT_EQ(g_messages.size(), 2u);
  EXPECT_EQ(g_messages[1].rfind("内部インクデータの書き込みに失敗", 0), 0u);
  // The log was cleared before the first failed save, so this covers both failures.
  EXPECT_EQ(kit.log().find("ClearAllStroke"), std::string::npos);

  const struct {
    int dpi, pixels, twips;
  } conversions[] = {{96, 96, 1440}, {120, 100, 1200}, {96, -1, -15}, {120, 7, 84}};
  for (const auto& c : conversions) {
    // Set before GetDC, so that the context is obtained at the new resolution.
    gdi::setScreenDpi(c.dpi);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(PixelsToTwips(screen, c.pixels), c.twips) << c.dpi << " " << c.pixels;
    ReleaseDC(nullptr, screen);
  }
}

TEST_F(InkDrawToolTest, OurKitSavesAPngThroughTheAdapter) {
  ASSERT_TRUE(CInkDrawTool::SetKitFolder(FORMPEN_KIT_DIR));
  ASSERT_TRUE(CInkDrawTool::Init());
  int dummy = 0;
  CInkDrawTool tool(reinterpret_cast<HWND>(&dummy));
  ASSERT_TRUE(tool.Open(0, 0, 400, 300, 1.0f));
  // This kit reports no tablet, yet Open succeeded; the strokes below come from the mouse.
  EXPECT_FALSE(tool.IsTablet());
  tool.SetUseMouse(true);
  // Nine points with the left button down, then one call without it that ends the stroke, so the
  // count is 1 and not 9.
  for (int x = 10; x <= 90; x += 10) tool.GetMouseData(kInkMouseLeftButton, x, 50);
  tool.GetMouseData(0, 90, 50);
  EXPECT_EQ(tool.GetStrokeCount(), 1);
  TempFolder dir;
  RECT bounds{};
  const std::string image = dir.path + "/ink.png", ink = dir.path + "/ink.bin";
  ASSERT_TRUE(tool.SaveStrokes(image, &ink, bounds));
  // The count drops to zero because a successful save clears the strokes.
  EXPECT_EQ(tool.GetStrokeCount(), 0);
  // A PNG file starts with the byte 0x89, so the letters are found from index 1.
  EXPECT_EQ(readAll(image).substr(1, 3), "PNG");
  EXPECT_EQ(readAll(ink).substr(0, 5), "FPINK");
  // At 96 dpi a pixel is 15 twips. The bounds must reach beyond the first and last points, 10 and
  // 90, because the line has a width.
  EXPECT_LT(bounds.left, 10 * 15);
  EXPECT_GT(bounds.right, 90 * 15);
}

}  // namespace
