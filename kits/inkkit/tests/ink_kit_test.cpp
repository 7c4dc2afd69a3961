#include <dlfcn.h>
#include <unistd.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "inkkit/ink_kit_api.h"
#include "fptest/run_command.h"

namespace {

const char* const kEntryPoints[59] = {
    "TabletOpen",       "TabletClose",        "TabletOverlap",       "GetPacket",           "GetMouseData",
    "DrawInk",          "DrawAnimation",      "EndAnimation",        "ClearAllStroke",      "ClearLastStroke",
    "LoadInkData",      "SaveInkData",        "SaveToImage",         "GetStrokeCount",      "ClearSelected",
    "Undo",             "Redo",               "SaveWithImage",       "GetEnableDraw",       "SetEnableDraw",
    "GetUseMouse",      "SetUseMouse",        "GetRotate",           "SetRotate",           "GetScale",
    "SetScale",         "GetPenType",         "SetPenType",          "GetPenColor",         "SetPenColor",
    "GetPenColorAlpha", "SetPenColorAlpha",   "GetUsePressure",      "SetUsePressure",      "GetPressureRangeMin",
    "SetPressureRangeMin", "GetPressureRangeMax", "SetPressureRangeMax", "GetInterpolation", "SetInterpolation",
    "GetPenWidth",      "SetPenWidth",        "GetPenWidthMin",      "SetPenWidthMin",      "GetPenWidthMax",
    "SetPenWidthMax",   "GetSelectedColor",   "SetSelectedColor",    "GetOffsetX",          "SetOffsetX",
    "GetOffsetY",       "SetOffsetY",         "GetUndoMax",          "SetUndoMax",          "GetImageModeFlag",
    "SetImageModeFlag", "GetMode",            "SetMode",             "SetMemHDC",
};

std::string quotedPath(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string run(const std::string& command, int* status = nullptr) {
  fptest::CommandOutput r = fptest::RunCommand(command + " 2>&1");
  if (status) *status = r.status;
  return r.text;
}

class InkKitTest : public ::testing::Test {
protected:
  void SetUp() override {
    lib_ = dlopen(INK_KIT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    bind(tabletOpen, "TabletOpen");
    bind(getPacket, "GetPacket");
    bind(mouse, "GetMouseData");
    bind(drawInk, "DrawInk");
    bind(clearAll, "ClearAllStroke");
    bind(clearLast, "ClearLastStroke");
    bind(saveInk, "SaveInkData");
    bind(loadInk, "LoadInkData");
    bind(saveImage, "SaveToImage");
    bind(strokeCount, "GetStrokeCount");
    bind(undo, "Undo");
    bind(redo, "Redo");
    bind(setUseMouse, "SetUseMouse");
    bind(setPenType, "SetPenType");
    bind(setColor, "SetPenColor");
    bind(setAlpha, "SetPenColorAlpha");
    bind(setPressure, "SetUsePressure");
    bind(setWidth, "SetPenWidth");
    bind(setScale, "SetScale");
    clearAll(1);
    setScale(1.0f);
    std::string tmpl = (std::filesystem::temp_directory_path() / "fp ink-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    if (lib_) dlclose(lib_);
  }
  template <class F>
  void bind(F& fn, const char* name) {
    fn = reinterpret_cast<F>(dlsym(lib_, name));
    ASSERT_NE(fn, nullptr) << name;
  }
  // Steps 0: a dot, the press and release at one point.
  void mouseStroke(int x0, int y0, int x1, int y1, int steps = 10) {
    for (int i = 0; i <= steps; ++i)
      mouse(kInkMouseLeftButton, steps ? x0 + (x1 - x0) * i / steps : x0, steps ? y0 + (y1 - y0) * i / steps : y0, 0);
    mouse(0, x1, y1, 0);
  }
  void tablet(uint32_t kind, float x, float y, float pressure) {
    InkTabletPacket p{x, y, pressure};
    getPacket(kind, reinterpret_cast<intptr_t>(&p), 0);
  }
  std::string savePng(int dpi, RECT& bounds) {
    const int32_t size = saveImage(dpi, nullptr, 0, &bounds, 0);
    std::string png(size_t(size > 0 ? size : 0), '\0');
    EXPECT_EQ(saveImage(dpi, reinterpret_cast<uint8_t*>(png.data()), size, &bounds, 0), size);
    const std::string path = dir_ + "/ink.png";
    std::ofstream(path, std::ios::binary) << png;
    return path;
  }

  void* lib_ = nullptr;
  std::string dir_;
  InkTabletOpenFn tabletOpen = nullptr;
  InkGetPacketFn getPacket = nullptr;
  InkGetMouseDataFn mouse = nullptr;
  InkDrawInkFn drawInk = nullptr;
  InkClearAllStrokeFn clearAll = nullptr;
  InkSaveInkDataFn saveInk = nullptr;
  InkLoadInkDataFn loadInk = nullptr;
  InkSaveToImageFn saveImage = nullptr;
  InkGetStrokeCountFn strokeCount = nullptr;
  InkVoidFn undo = nullptr, redo = nullptr, clearLast = nullptr;
  InkSetFlagFn setUseMouse = nullptr, setPressure = nullptr;
  InkSetIntFn setPenType = nullptr, setAlpha = nullptr, setWidth = nullptr;
  InkSetColorFn setColor = nullptr;
  InkSetScaleFn setScale = nullptr;
};

TEST_F(InkKitTest, ExportsEveryEntryPoint) {
  for (const char* name : kEntryPoints) EXPECT_NE(dlsym(lib_, name), nullptr) << name;
}

TEST_F(InkKitTest, StrokesCountUndoRedoAndClear) {
  setUseMouse(1);
  mouseStroke(10, 10, 50, 10);
  mouseStroke(10, 20, 50, 20);
  EXPECT_EQ(strokeCount(), 2);
  undo();
  EXPECT_EQ(strokeCount(), 1);
  redo();
  EXPECT_EQ(strokeCount(), 2);
  redo();
  EXPECT_EQ(strokeCount(), 2);
  undo();
  mouseStroke(0, 0, 5, 5);  // a new stroke drops what could be redone
  redo();
  EXPECT_EQ(strokeCount(), 2);
  // Tablet packets are not taken while the kit takes the mouse.
  tablet(kInkPacketPress, 1, 1, 0.5f);
  tablet(kInkPacketRelease, 9, 9, 0.5f);
  EXPECT_EQ(strokeCount(), 2);
  clearAll(1);
  EXPECT_EQ(strokeCount(), 0);
  RECT bounds{1, 2, 3, 4};
  EXPECT_EQ(saveImage(200, nullptr, 0, &bounds, 0), 0);

  // A tablet: announced, then opened, then its strokes are taken.
  RECT area{0, 0, 200, 100};
  EXPECT_EQ(tabletOpen(nullptr, &area), 0);
  getPacket(kInkPacketDevice, 0, 0);
  EXPECT_EQ(tabletOpen(nullptr, &area), 1);
  setUseMouse(0);
  tablet(kInkPacketPress, 10, 10, 0.2f);
  tablet(kInkPacketMove, 30, 10, 0.6f);
  tablet(kInkPacketRelease, 50, 10, 1.0f);
  EXPECT_EQ(strokeCount(), 1);
  mouseStroke(0, 0, 9, 9);
  EXPECT_EQ(strokeCount(), 1);
}

// The same pen drawn at 100 % and at 300 %: its stroke is as wide on the
// page (in the saved picture's pixels) at both zooms.
TEST_F(InkKitTest, AStrokeKeepsItsWidthOnThePageAtEveryZoom) {
  setUseMouse(1);
  setWidth(6);
  int heights[2] = {};
  for (int i = 0; i < 2; ++i) {
    const float zoom = i == 0 ? 1.0f : 3.0f;
    clearAll(1);
    setScale(zoom);
    // A level line of 60 page pixels at 100 %, at this zoom's client pixels.
    mouseStroke(int(20 * zoom), int(40 * zoom), int(80 * zoom), int(40 * zoom));
    RECT bounds{};
    ASSERT_GT(saveImage(96, nullptr, 0, &bounds, 0), 0);
    heights[i] = int(std::lround((bounds.bottom - bounds.top) / zoom));
  }
  EXPECT_NEAR(heights[1], heights[0], 1);
  EXPECT_GE(heights[0], 6);
}

TEST_F(InkKitTest, SaveToImageIsAPngOfTheStrokes) {
  int status = -1;
  run("/usr/bin/python3 -c 'import PIL' && command -v pngcheck", &status);
  if (status != 0) GTEST_SKIP() << "PIL or pngcheck missing";
  setUseMouse(0);
  setPressure(1);
  setWidth(8);
  setColor(0x00204080);  // COLORREF: red 0x80, green 0x40, blue 0x20
  setPenType(1);
  setAlpha(127);
  // Light pressure on the left, full pressure on the right.
  tablet(kInkPacketPress, 20, 40, 0.0f);
  for (int x = 21; x <= 59; ++x) tablet(kInkPacketMove, float(x), 40, 0.0f);
  for (int x = 60; x <= 100; ++x) tablet(kInkPacketMove, float(x), 40, 1.0f);
  tablet(kInkPacketRelease, 100, 40, 1.0f);
  ASSERT_EQ(strokeCount(), 1);

  RECT bounds{};
  const std::string png = savePng(200, bounds);
  EXPECT_NE(run("pngcheck " + quotedPath(png), &status).find("OK"), std::string::npos);
  EXPECT_EQ(status, 0);
  // Bounds in client pixels: the points with half the widest line and a pixel.
  EXPECT_LE(bounds.left, 20 - 2);
  EXPECT_GE(bounds.right, 100 + 8);
  EXPECT_LT(bounds.top, 40);
  EXPECT_GT(bounds.bottom, 40);
  const int w = int(std::lround((bounds.right - bounds.left) * 200 / 96.0));
  const int h = int(std::lround((bounds.bottom - bounds.top) * 200 / 96.0));
  // Client points to image pixels; PIL reads the size and the pixels in one go.
  struct Probe {
    double x, y;
  } probes[] = {{80, 40}, {35, 46}, {35, 45}, {85, 45}};
  std::string args;
  for (const Probe& p : probes)
    args += " " + std::to_string(int((p.x - bounds.left) * 200 / 96.0)) + " " +
            std::to_string(int((p.y - bounds.top) * 200 / 96.0));
  const std::string out = run(
      "/usr/bin/python3 -c 'import sys;from PIL import Image;im=Image.open(sys.argv[1]).convert(\"RGBA\");"
      "a=[int(v) for v in sys.argv[2:]];print(*im.size);"
      "[print(*im.getpixel((a[i],a[i+1]))) for i in range(0,len(a),2)]' " +
      quotedPath(png) + args);
  int values[2 + 16] = {};
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", &values[0], &values[1],
                        &values[2], &values[3], &values[4], &values[5], &values[6], &values[7], &values[8], &values[9],
                        &values[10], &values[11], &values[12], &values[13], &values[14], &values[15], &values[16],
                        &values[17]),
            18)
      << out;
  EXPECT_EQ(values[0], w);
  EXPECT_EQ(values[1], h);
  // On the line: the pen's colour at its alpha (un-premultiplied, so within one step).
  EXPECT_NEAR(values[2], 0x80, 1);
  EXPECT_NEAR(values[3], 0x40, 1);
  EXPECT_NEAR(values[4], 0x20, 1);
  EXPECT_EQ(values[5], 127);
  // Off a thin part of the line: clear.
  EXPECT_EQ(values[9], 0);
  // Wider under pressure: ink 5 client pixels off the line only on the right.
  EXPECT_EQ(values[13], 0);
  EXPECT_GT(values[17], 0);

  // DrawInk paints the same ink on a context's surface, in client pixels.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
  HDC dc = gdi::createContextForSurface(surface, 96);
  RECT area{0, 0, 200, 100};
  drawInk(dc, &area);
  cairo_surface_flush(surface);
  auto pixel = [&](int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
  };
  EXPECT_EQ(pixel(80, 40) >> 24, 127u);
  EXPECT_EQ(pixel(80, 52), 0u);
  EXPECT_EQ(pixel(35, 45) >> 24, 0u);
  EXPECT_NE(pixel(85, 45) >> 24, 0u);
  // Nothing outside the rectangle.
  cairo_surface_t* clipped = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
  HDC dc2 = gdi::createContextForSurface(clipped, 96);
  RECT left{0, 0, 50, 100};
  drawInk(dc2, &left);
  cairo_surface_flush(clipped);
  const unsigned char* row = cairo_image_surface_get_data(clipped) + 40 * cairo_image_surface_get_stride(clipped);
  EXPECT_NE(row[4 * 30 + 3], 0);
  EXPECT_EQ(row[4 * 80 + 3], 0);
  DeleteDC(dc);
  DeleteDC(dc2);
  cairo_surface_destroy(surface);
  cairo_surface_destroy(clipped);
}

// Repaints follow every change of the strokes, and a picture painted by
// DrawInk equals the same ink recorded as lines and played back.
TEST_F(InkKitTest, RepaintsFollowTheStrokesAndMatchTheLines) {
  setUseMouse(1);
  setWidth(3);
  setColor(0x000000ff);
  auto paint = [&](cairo_surface_t* target) {
    HDC dc = gdi::createContextForSurface(target, 96);
    RECT area{0, 0, 120, 80};
    drawInk(dc, &area);
    DeleteDC(dc);
    cairo_surface_flush(target);
  };
  auto inkAt = [&](int x, int y) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 80);
    paint(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    const bool ink = row[4 * x + 3] != 0;
    cairo_surface_destroy(s);
    return ink;
  };
  mouseStroke(10, 20, 110, 20);
  EXPECT_TRUE(inkAt(60, 20));
  EXPECT_FALSE(inkAt(60, 50));
  mouseStroke(10, 50, 110, 50);
  EXPECT_TRUE(inkAt(60, 20));
  EXPECT_TRUE(inkAt(60, 50));
  undo();
  EXPECT_FALSE(inkAt(60, 50));
  redo();
  EXPECT_TRUE(inkAt(60, 50));
  // Taken back and replaced by another between two paints: as many strokes
  // as before, but not the same.
  undo();
  mouseStroke(10, 65, 110, 65);
  EXPECT_FALSE(inkAt(60, 50));
  EXPECT_TRUE(inkAt(60, 65));
  clearLast();
  mouseStroke(10, 50, 110, 50);
  EXPECT_FALSE(inkAt(60, 65));
  EXPECT_TRUE(inkAt(60, 50));
  clearAll(1);
  EXPECT_FALSE(inkAt(60, 20));

  // Opaque and translucent strokes that cross, a dot and a wide line.
  mouseStroke(10, 10, 110, 70, 40);
  setPenType(1);
  setAlpha(100);
  setWidth(9);
  mouseStroke(10, 70, 110, 10, 40);
  mouseStroke(30, 40, 30, 40, 0);
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 80);
  paint(picture);
  paint(picture);  // painted twice over itself, as a view repaints
  cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  HDC rdc = gdi::createContextForSurface(recording, 96);
  RECT area{0, 0, 120, 80};
  drawInk(rdc, &area);
  drawInk(rdc, &area);
  DeleteDC(rdc);
  cairo_surface_t* lines = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 80);
  cairo_t* cr = cairo_create(lines);
  cairo_set_source_surface(cr, recording, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(lines);
  int worst = 0;
  long inked = 0;
  for (int y = 0; y < 80; ++y) {
    const unsigned char* a = cairo_image_surface_get_data(picture) + y * cairo_image_surface_get_stride(picture);
    const unsigned char* b = cairo_image_surface_get_data(lines) + y * cairo_image_surface_get_stride(lines);
    for (int x = 0; x < 4 * 120; ++x) worst = std::max(worst, std::abs(int(a[x]) - int(b[x])));
    for (int x = 0; x < 120; ++x) inked += a[4 * x + 3] != 0;
  }
  EXPECT_LE(worst, 2);
  EXPECT_GT(inked, 500);
  cairo_surface_destroy(recording);
  cairo_surface_destroy(lines);
  cairo_surface_destroy(picture);
  setPenType(0);
  setAlpha(255);
}

// The eraser (pen type 2) draws nothing: its stroke takes away the parts
// of the strokes it passes over, across their whole width, on the painted
// picture, in the saved image and in the ink data; one stroke of it is one
// undo step, and one that takes nothing leaves none.
TEST_F(InkKitTest, TheEraserTakesAwayWhatItCrosses) {
  setUseMouse(1);
  setColor(0x000000ff);
  auto painted = [&] {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 80);
    HDC dc = gdi::createContextForSurface(s, 96);
    RECT area{0, 0, 120, 80};
    drawInk(dc, &area);
    DeleteDC(dc);
    cairo_surface_flush(s);
    return s;
  };
  auto inkAt = [](cairo_surface_t* s, int x, int y) {
    return cairo_image_surface_get_data(s)[y * cairo_image_surface_get_stride(s) + 4 * x + 3] != 0;
  };
  // Stroke types as the ink data holds them.
  auto savedTypes = [&] {
    std::vector<uint8_t> data(size_t(std::max(saveInk(nullptr, 0), 0)));
    saveInk(data.data(), int32_t(data.size()));
    std::vector<int> types;
    size_t at = 10;
    for (uint32_t n = data.size() >= 10 ? data[6] | data[7] << 8 : 0; n > 0 && at + 16 <= data.size(); --n) {
      types.push_back(data[at + 5]);
      const uint32_t points = data[at + 12] | data[at + 13] << 8 | data[at + 14] << 16 | uint32_t(data[at + 15]) << 24;
      at += 16 + 12 * size_t(points);
    }
    return types;
  };
  setPenType(0);
  setWidth(3);
  mouseStroke(10, 20, 110, 20);
  mouseStroke(10, 50, 110, 50, 1);  // one long segment: cut inside it
  ASSERT_EQ(strokeCount(), 2);
  setPenType(2);
  setWidth(1);  // a band of 5 pixels
  mouseStroke(60, 2, 60, 70, 17);
  EXPECT_EQ(strokeCount(), 4);  // each cut in two
  cairo_surface_t* after = painted();
  for (int y : {5, 20, 35, 50, 65}) EXPECT_FALSE(inkAt(after, 60, y)) << "the eraser's own path at " << y;
  // Clear under the eraser's band (60 +- 2.5; the pieces' round ends touch its edges).
  for (int x = 58; x <= 61; ++x) {
    EXPECT_FALSE(inkAt(after, x, 20)) << x;
    EXPECT_FALSE(inkAt(after, x, 50)) << x;
    EXPECT_FALSE(inkAt(after, x, 21)) << x;
  }
  for (int x : {20, 50, 70, 100}) {
    EXPECT_TRUE(inkAt(after, x, 20)) << x;
    EXPECT_TRUE(inkAt(after, x, 50)) << x;
  }
  cairo_surface_destroy(after);
  EXPECT_EQ(savedTypes(), (std::vector<int>{0, 0, 0, 0}));
  // The saved picture keeps the strokes' extent, with the gap in it.
  RECT bounds{};
  ASSERT_GT(saveImage(96, nullptr, 0, &bounds, 0), 0);
  EXPECT_LE(bounds.left, 10);
  EXPECT_GE(bounds.right, 110);

  // One undo brings both whole strokes back, a redo cuts them again.
  undo();
  EXPECT_EQ(strokeCount(), 2);
  cairo_surface_t* back = painted();
  EXPECT_TRUE(inkAt(back, 60, 20));
  EXPECT_TRUE(inkAt(back, 60, 50));
  cairo_surface_destroy(back);
  redo();
  EXPECT_EQ(strokeCount(), 4);
  // An eraser stroke that meets nothing is no step: undo takes the cuts back.
  mouseStroke(10, 75, 110, 75);
  EXPECT_EQ(strokeCount(), 4);
  undo();
  EXPECT_EQ(strokeCount(), 2);

  // Rubbed out along its length, a stroke is gone; a click takes a dot's worth.
  clearAll(1);
  setPenType(0);
  mouseStroke(20, 40, 100, 40);
  mouseStroke(20, 60, 100, 60);
  setPenType(2);
  mouseStroke(15, 41, 105, 39, 30);
  EXPECT_EQ(strokeCount(), 1);
  mouseStroke(50, 60, 50, 60, 0);
  EXPECT_EQ(strokeCount(), 2);
  mouseStroke(10, 60, 110, 60, 50);
  EXPECT_EQ(strokeCount(), 0);
  EXPECT_EQ(saveImage(96, nullptr, 0, &bounds, 0), 0);
  EXPECT_TRUE(savedTypes().empty());
  setPenType(0);
}

TEST_F(InkKitTest, InkDataReadsBackEqual) {
  setUseMouse(1);
  setColor(0x000000ff);
  mouseStroke(1, 2, 30, 40);
  setColor(0x00ff0000);
  setWidth(5);
  mouseStroke(5, 5, 6, 60, 3);
  const int32_t size = saveInk(nullptr, 0);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> data(static_cast<size_t>(size));
  EXPECT_EQ(saveInk(data.data(), size - 1), 0);  // too small: nothing
  ASSERT_EQ(saveInk(data.data(), size), size);
  clearAll(1);
  ASSERT_EQ(loadInk(data.data(), size), 1);
  EXPECT_EQ(strokeCount(), 2);
  std::vector<uint8_t> again(static_cast<size_t>(size));
  ASSERT_EQ(saveInk(again.data(), size), size);
  EXPECT_EQ(again, data);
  // Broken data changes nothing.
  for (int32_t cut : {0, 5, 9, size / 2, size - 1}) EXPECT_EQ(loadInk(data.data(), cut), 0) << cut;
  std::vector<uint8_t> huge = data;
  huge[6] = 0xff, huge[7] = 0xff, huge[8] = 0xff, huge[9] = 0x7f;
  EXPECT_EQ(loadInk(huge.data(), size), 0);
  EXPECT_EQ(strokeCount(), 2);
  // The fuzz entry's seed.
  std::ofstream(dir_ + "/seed.bin", std::ios::binary).write(reinterpret_cast<const char*>(data.data()), size);
  EXPECT_TRUE(std::filesystem::file_size(dir_ + "/seed.bin") > 10);
}

}  // namespace
