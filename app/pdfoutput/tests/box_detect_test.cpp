// Box detection over images: the image services, the box around a pixel and
// the boxes of generated scanned forms (make_ruled_form.py writes them and
// prints its own cell coordinates).
#include "pdfoutput/box_detect.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace box_detect_test {

using namespace boxdetect;

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  BoxImageInfo Info() const {
    BoxImageInfo i;
    i.width = width;
    i.height = height;
    return i;
  }
  void Fill(int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
        for (int k = 0; k < 3; ++k) rgb[(size_t(y) * width + x) * 3 + k] = 0;
  }
  // A frame whose rules are `line` pixels wide, outer corners given.
  void Frame(int x0, int y0, int x1, int y1, int line) {
    Fill(x0, y0, x1, y0 + line);
    Fill(x0, y1 - line, x1, y1);
    Fill(x0, y0, x0 + line, y1);
    Fill(x1 - line, y0, x1, y1);
  }
};

Image White(int w, int h) { return Image{w, h, std::vector<uint8_t>(size_t(w) * h * 3, 255)}; }

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Cell {
  double left, top, right, bottom;
};

std::string TempName(const char* suffix) {
  const char* t = std::getenv("TMPDIR");
  std::string pattern = std::string(t && *t ? t : "/tmp") + "/boxform XXXXXX" + suffix;
  const int fd = mkstemps(pattern.data(), int(std::strlen(suffix)));
  if (fd < 0) return std::string();
  close(fd);
  return pattern;
}

std::string DataScript(const char* name) {
  return Quoted(std::string(FORMPEN_SOURCE_DIR) + "/app/pdfoutput/tests/data/" + name);
}

// Reads a binary PPM.
bool ReadPpm(const std::string& path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> image.width >> image.height >> maxValue;
  in.get();
  if (!in || magic != "P6" || maxValue != 255 || image.width <= 0 || image.height <= 0) return false;
  image.rgb.resize(size_t(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
  return bool(in);
}

// The count of cells OpenCV's contour hierarchy finds in an image file; -1
// when OpenCV is missing.
int OpenCvCells(const std::string& path) {
  FILE* p = popen(("/usr/bin/python3 " + DataScript("cv_cells.py") + " " + Quoted(path)).c_str(), "r");
  if (!p) return -2;
  int count = -2;
  if (std::fscanf(p, "%d", &count) != 1) count = -2;
  const int status = pclose(p);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return -1;
  return status == 0 ? count : -2;
}

// Runs the generator into a PPM; the image, its cells and OpenCV's count of
// them (-1 without OpenCV).
bool MakeForm(const std::string& args, Image& image, std::vector<Cell>& cells, int* openCvCount = nullptr) {
  const std::string path = TempName(".ppm");
  if (path.empty()) return false;
  const std::string cmd = "/usr/bin/python3 " + DataScript("make_ruled_form.py") + " " + Quoted(path) + " " + args;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  Cell c{};
  while (std::fscanf(p, "%lf %lf %lf %lf", &c.left, &c.top, &c.right, &c.bottom) == 4) cells.push_back(c);
  const bool ran = pclose(p) == 0;
  const bool read = ReadPpm(path, image);
  if (openCvCount) *openCvCount = OpenCvCells(path);
  std::filesystem::remove(path);
  return ran && read && !cells.empty();
}

bool Within(const BoxRect& b, const Cell& c, double tolerance) {
  return std::fabs(b.left - c.left) <= tolerance && std::fabs(b.top - c.top) <= tolerance &&
         std::fabs(b.right - c.right) <= tolerance && std::fabs(b.bottom - c.bottom) <= tolerance;
}

std::string Show(const BoxRect& b) {
  std::ostringstream s;
  s << b.left << "," << b.top << "," << b.right << "," << b.bottom;
  return s.str();
}

TEST(BoxServices, GreyThresholdAndBinarisation) {
  uint8_t rgb[] = {255, 0, 0, 0, 0, 255, 0, 255, 0, 30, 60, 91};
  uint8_t grey[4];
  ASSERT_EQ(SimConvRGB2Grey(grey, rgb, 3, 4, 1, BoxProgress{}), 0);
  EXPECT_EQ(grey[0], 85);
  EXPECT_EQ(grey[1], 85);
  EXPECT_EQ(grey[2], 85);
  EXPECT_EQ(grey[3], 60);
  struct Case {
    std::vector<uint8_t> levels;
    int want;
  } cases[] = {
      {{0, 0, 255, 255, 255}, 1},
      {{240, 240, 250, 255}, 230},
      {{10, 10, 200, 200}, 11},
  };
  for (const Case& c : cases) {
    int t = 77;
    HistogramThreshold(c.levels.data(), int(c.levels.size()), 1, t);
    EXPECT_EQ(t, c.want);
  }
  int untouched = 77;
  HistogramThreshold(grey, 0, 0, untouched);
  EXPECT_EQ(untouched, 77);
  const uint8_t in[] = {99, 100, 101};
  uint8_t out[3];
  ASSERT_EQ(ConvGrey2Bin(in, out, 3, 1, 100, BoxProgress{}), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 255);  // equal to the threshold: white
  EXPECT_EQ(out[2], 255);
  // A stop request ends the conversion.
  std::vector<uint8_t> big(300 * 300 * 3, 0), g(300 * 300);
  int calls = 0;
  BoxProgress stop{[&](const char*, int) { return ++calls == 2; }, 0, 100};
  EXPECT_EQ(SimConvRGB2Grey(g.data(), big.data(), 3, 300, 300, stop), kBoxStopped);
  EXPECT_EQ(calls, 2);
}

TEST(BoxServices, GrowthAndLabelling) {
  auto image = [](int w, int h, std::initializer_list<std::pair<int, int>> black) {
    std::vector<uint8_t> v(size_t(w) * h, 255);
    for (auto [x, y] : black) v[size_t(y) * w + x] = 0;
    return v;
  };
  // An isolated black pixel inside turns white; a two-pixel line vanishes,
  // a three-pixel one keeps its middle row.
  std::vector<uint8_t> dot = image(5, 5, {{2, 2}});
  GrowWhite(dot.data(), 5, 5);
  EXPECT_EQ(dot, std::vector<uint8_t>(25, 255));
  std::vector<uint8_t> two(10 * 6, 255), three(10 * 7, 255);
  for (int x = 0; x < 10; ++x) two[2 * 10 + x] = two[3 * 10 + x] = 0;
  for (int x = 0; x < 10; ++x) three[2 * 10 + x] = three[3 * 10 + x] = three[4 * 10 + x] = 0;
  GrowWhite(two.data(), 10, 6);
  // The first and last columns look only sideways.
  for (int x = 1; x < 9; ++x) EXPECT_EQ(two[2 * 10 + x] & two[3 * 10 + x], 255) << x;
  EXPECT_EQ(two[2 * 10], 0);
  GrowWhite(three.data(), 10, 7);
  for (int x = 1; x < 9; ++x) EXPECT_EQ(three[3 * 10 + x], 0) << x;
  EXPECT_EQ(three[2 * 10 + 5], 255);
  EXPECT_EQ(three[4 * 10 + 5], 255);
  std::vector<uint8_t> grown = image(5, 5, {{2, 2}});
  GrowBlack(grown.data(), 5, 5);
  EXPECT_EQ(std::count(grown.begin(), grown.end(), 0), 5);

  std::vector<int32_t> labels;
  std::vector<BoxComponent> table;
  // Two runs meeting only at a corner are two components.
  std::vector<uint8_t> diagonal = image(4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}});
  ASSERT_EQ(LabelComponents(diagonal.data(), labels, table, 4, 2), 0);
  EXPECT_NE(labels[0], labels[6]);
  // A U scanned from the top: two arms first, one component after the pass.
  std::vector<uint8_t> u = image(5, 3, {{0, 0}, {4, 0}, {0, 1}, {4, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}});
  ASSERT_EQ(LabelComponents(u.data(), labels, table, 5, 3), 0);
  EXPECT_EQ(labels[0], labels[4]);
  EXPECT_EQ(labels[0], labels[12]);
  ComponentStatistics(labels, 5, 3, table);
  const BoxComponent& c = table[size_t(labels[0])];
  EXPECT_EQ(c.pixels, 9);
  EXPECT_EQ(c.minX, 0);
  EXPECT_EQ(c.maxX, 4);
  EXPECT_EQ(c.maxY, 2);
  EXPECT_TRUE(table[size_t(labels[4]) == 1 ? 2 : 1].removed);
  // A chequerboard needs a label for every black pixel, one more than the
  // table holds besides its unused entry 0: 10003.
  std::vector<uint8_t> board(8 * 8);
  for (int i = 0; i < 64; ++i) board[size_t(i)] = ((i % 8) + (i / 8)) % 2 ? 255 : 0;
  EXPECT_EQ(LabelComponents(board.data(), labels, table, 8, 8), kBoxInternal);
}

TEST(BoxServices, Messages) {
  EXPECT_STREQ(BoxErrorMessage(10029), "検出したライン数がオーバー（100本以上の場合）しました。");
  EXPECT_STREQ(BoxErrorMessage(12345), "不明なエラーが発生しました。");
  EXPECT_STREQ(BoxErrorMessage(10023), "不明なエラーが発生しました。");
  EXPECT_STREQ(BoxErrorMessage(9999), "ユーザーキャンセルされました。");
}

TEST(BoxAroundPoint, FramesClicksAndErrors) {
  Image im = White(200, 150);
  im.Frame(20, 30, 120, 100, 1);  // rules on x 20 and 119, y 30 and 99
  im.Fill(160, 20, 161, 21);      // a lone dot above (160, 60)
  DetectPt2Boxes d;
  EXPECT_EQ(d.SelectParameters(1), kBoxBadIndex);
  ASSERT_EQ(d.SelectParameters(0), 0);
  ASSERT_EQ(d.Prepare(im.Info(), nullptr, im.rgb.data(), BoxProgress{}), 0);
  const BoxRect* b = d.FindBox(60, 60, BoxProgress{});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Show(*b), "20,30,119,99");
  // A click on the rule starts there.
  b = d.FindBox(60, 30, BoxProgress{});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->top, 30);
  struct Case {
    int x, y, code;
  } cases[] = {{180, 140, kBoxNoStart}, {160, 60, kBoxNoOutline}, {200, 10, kBoxBadPoint}, {10, -1, kBoxBadPoint}};
  for (const Case& c : cases) {
    EXPECT_EQ(d.FindBox(c.x, c.y, BoxProgress{}), nullptr);
    EXPECT_EQ(d.Error().code, c.code) << c.x << "," << c.y;
  }
  // A sub-rectangle works in its own coordinates and answers in the image's.
  const BoxRect sub{10, 20, 150, 120};
  ASSERT_EQ(d.Prepare(im.Info(), &sub, im.rgb.data(), BoxProgress{}), 0);
  b = d.FindBox(60, 60, BoxProgress{});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Show(*b), "20,30,119,99");
}

TEST(BoxDetection, RefusedImages) {
  Image im = White(64, 64);
  struct Case {
    int width, height, bits, samples, mode, code;
  } cases[] = {
      {64, 64, 8, 3, 1, kBoxBadColorMode},   {64, 64, 16, 3, 3, kBoxNot8Bit},
      {64, 64, 8, 1, 3, kBoxBadColorMode},   {0, 64, 8, 3, 3, kBoxNoMemory},
      {70000, 70000, 8, 3, 3, kBoxNoMemory}, {INT32_MAX, INT32_MAX, 8, 3, 3, kBoxNoMemory},
      {7000, 7000, 8, 3, 3, kBoxNoMemory},
  };
  for (const Case& c : cases) {
    BoxImageInfo info{c.width, c.height, c.bits, c.samples, c.mode, 1.0, 1.0};
    DetectBoxes region;
    ASSERT_EQ(region.SelectParameters(0), 0);
    EXPECT_EQ(region.Detect(info, nullptr, im.rgb.data(), BoxProgress{}), c.code);
    EXPECT_FALSE(region.Valid());
    DetectPt2Boxes point;
    EXPECT_EQ(point.Prepare(info, nullptr, im.rgb.data(), BoxProgress{}), c.code);
  }
  DetectBoxes region;
  EXPECT_EQ(region.SelectParameters(1), kBoxBadIndex);
  EXPECT_STREQ(BoxErrorMessage(region.Error().code), "テーブル参照インデックスの値が無効です。");
}

TEST(BoxDetection, DegenerateImagesGiveNoBoxes) {
  std::mt19937 random(7);
  Image noise = White(300, 300);
  for (uint8_t& v : noise.rgb) v = uint8_t(random());
  Image black = White(200, 200);
  black.Fill(0, 0, 200, 200);
  const Image cases[] = {White(1, 1), White(400, 300), black, noise};
  for (const Image& im : cases) {
    DetectBoxes d;
    ASSERT_EQ(d.SelectParameters(0), 0);
    const int rc = d.Detect(im.Info(), nullptr, im.rgb.data(), BoxProgress{});
    EXPECT_TRUE(rc == 0 || rc == kBoxTooManyLines || rc == kBoxInternal) << rc;
    if (rc == 0) {
      EXPECT_TRUE(d.Boxes().empty()) << im.width;
    }
    DetectPt2Boxes p;
    if (p.Prepare(im.Info(), nullptr, im.rgb.data(), BoxProgress{}) == 0) p.FindBox(0, im.height - 1, BoxProgress{});
  }
}

TEST(BoxDetection, DrawnFramesAndTables) {
  DetectBoxes d;
  ASSERT_EQ(d.SelectParameters(0), 0);
  // One frame of 2-pixel rules, 300 x 200.
  Image frame = White(400, 300);
  frame.Frame(50, 50, 350, 250, 2);
  ASSERT_EQ(d.Detect(frame.Info(), nullptr, frame.rgb.data(), BoxProgress{}), 0);
  ASSERT_EQ(d.Boxes().size(), 1u);
  EXPECT_TRUE(Within(d.Boxes()[0], Cell{50.5, 50.5, 348.5, 248.5}, 2)) << Show(d.Boxes()[0]);
  // Rules of 5 px and more leave two rims each: the cells' inner rims are the
  // boxes, and the outer rim round them is none.
  struct Thick {
    int line, rows, cols;
  } thick[] = {{8, 1, 1}, {6, 3, 3}, {5, 2, 4}, {12, 2, 2}};
  for (const Thick& t : thick) {
    Image ruled = White(900, 700);
    const int x0 = 60, y0 = 50, cw = 180, ch = 150;
    for (int r = 0; r <= t.rows; ++r) ruled.Fill(x0, y0 + r * ch, x0 + t.cols * cw + t.line, y0 + r * ch + t.line);
    for (int c = 0; c <= t.cols; ++c) ruled.Fill(x0 + c * cw, y0, x0 + c * cw + t.line, y0 + t.rows * ch + t.line);
    ASSERT_EQ(d.Detect(ruled.Info(), nullptr, ruled.rgb.data(), BoxProgress{}), 0);
    ASSERT_EQ(d.Boxes().size(), size_t(t.rows * t.cols)) << t.line;
    const BoxRect& first = d.Boxes()[0];
    EXPECT_TRUE(Within(first, Cell{x0 + t.line - 0.5, y0 + t.line - 0.5, x0 + cw - 0.5, y0 + ch - 0.5}, 2.5))
        << t.line << ": " << Show(first);
  }
  // Sides of 120 pixels or less are not found.
  Image small = White(300, 300);
  small.Frame(50, 50, 170, 170, 1);
  ASSERT_EQ(d.Detect(small.Info(), nullptr, small.rgb.data(), BoxProgress{}), 0);
  EXPECT_TRUE(d.Boxes().empty());
  // 100 horizontal rules.
  Image many = White(400, 100 * 30 + 40);
  for (int k = 0; k < 100; ++k) many.Fill(20, 20 + 30 * k, 380, 21 + 30 * k);
  many.Fill(20, 20, 21, 20 + 30 * 99 + 1);
  EXPECT_EQ(d.Detect(many.Info(), nullptr, many.rgb.data(), BoxProgress{}), kBoxTooManyLines);
  EXPECT_FALSE(d.Valid());
  // A stop request during the detection: no boxes, no error.
  ASSERT_EQ(d.Detect(frame.Info(), nullptr, frame.rgb.data(),
                     BoxProgress{[](const char*, int value) { return value >= 50; }, 0, 100}),
            0);
  EXPECT_TRUE(d.Boxes().empty());
}

// Scanned-looking forms: 200, 300 and 400 dpi, rules of 1-3 px, skew within
// the line search, specks, JPEG artefacts, merged cells across and down. The
// boxes are the generator's cells in row order within two pixels, a click in
// a clean cell gives its inner edge, and OpenCV's contour hierarchy counts as
// many cells.
TEST(BoxDetection, GeneratedScannedForms) {
  struct Case {
    const char* args;  // dpi rows cols line skew noise seed [options]
    size_t boxes;
  } cases[] = {
      {"300 4 3 2 0 0 1", 12},
      {"200 4 3 1 0 0 2", 12},
      {"300 3 4 3 0.3 0.002 3", 12},
      {"300 4 3 2 0.2 0.001 4 merge", 11},
      {"200 2 2 3 0 0.003 5", 4},
      {"400 4 3 2 0 0 11", 12},
      {"400 4 3 2 0.1 0.001 7 merge vmerge jpeg=60", 10},
      {"400 3 3 1 -0.3 0.001 10 jpeg=50", 9},
      {"300 5 4 1 0.3 0.002 8 jpeg=40", 20},
      {"300 4 4 2 0 0 12 vmerge jpeg=30", 15},
      {"200 4 4 2 0 0.001 9 vmerge jpeg=50", 15},
      {"300 3 2 1 2 0 6", 0},  // a 2-degree tilt is outside the line search
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Image im;
    std::vector<Cell> cells;
    int openCv = -1;
    ASSERT_TRUE(MakeForm(c.args, im, cells, &openCv));
    DetectBoxes d;
    ASSERT_EQ(d.SelectParameters(0), 0);
    ASSERT_EQ(d.Detect(im.Info(), nullptr, im.rgb.data(), BoxProgress{}), 0);
    const std::vector<BoxRect>& found = d.Boxes();
    ASSERT_EQ(found.size(), c.boxes);
    if (openCv != -1) {
      EXPECT_EQ(size_t(openCv), found.size());
    }
    if (c.boxes == 0) continue;
    ASSERT_EQ(found.size(), cells.size());
    const double tolerance = 2.0;
    // Clean cells only: specks above the middle would stop the search there.
    const bool clean = std::strstr(c.args, " 0 0 ") != nullptr;
    DetectPt2Boxes p;
    ASSERT_EQ(p.Prepare(im.Info(), nullptr, im.rgb.data(), BoxProgress{}), 0);
    for (size_t k = 0; k < cells.size(); ++k) {
      EXPECT_TRUE(Within(found[k], cells[k], tolerance)) << k << ": " << Show(found[k]);
      if (!clean) continue;
      const BoxRect* b = p.FindBox(int((cells[k].left + cells[k].right) / 2), int((cells[k].top + cells[k].bottom) / 2),
                                   BoxProgress{});
      ASSERT_NE(b, nullptr);
      EXPECT_TRUE(Within(*b, cells[k], tolerance + 2)) << k << ": " << Show(*b);
    }
  }
}

// A region gives exactly the boxes wholly inside it, in the image's
// coordinates.
TEST(BoxDetection, ARegionGivesTheBoxesInsideIt) {
  Image im;
  std::vector<Cell> cells;
  ASSERT_TRUE(MakeForm("300 4 3 2 0 0 13", im, cells));
  ASSERT_EQ(cells.size(), 12u);
  // The lower two rows and the left two columns, with a margin.
  const BoxRect sub{int(cells[6].left) - 40, int(cells[6].top) - 40, int(cells[10].right) + 40, int(cells[10].bottom) + 40};
  DetectBoxes d;
  ASSERT_EQ(d.SelectParameters(0), 0);
  ASSERT_EQ(d.Detect(im.Info(), &sub, im.rgb.data(), BoxProgress{}), 0);
  const size_t want[] = {6, 7, 9, 10};
  ASSERT_EQ(d.Boxes().size(), 4u);
  for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(Within(d.Boxes()[k], cells[want[k]], 2)) << k << ": " << Show(d.Boxes()[k]);
}

// More boxes than the result holds: 10003, and the result stays unusable.
TEST(BoxDetection, MoreThanAThousandBoxesEndWith10003) {
  // 33 x 33 one-pixel rules 40 px apart: 1024 cells.
  const int n = 33, step = 40, origin = 20;
  Image im = White(origin * 2 + (n - 1) * step + 1, origin * 2 + (n - 1) * step + 1);
  for (int k = 0; k < n; ++k) {
    im.Fill(origin, origin + k * step, origin + (n - 1) * step + 1, origin + k * step + 1);
    im.Fill(origin + k * step, origin, origin + k * step + 1, origin + (n - 1) * step + 1);
  }
  DetectBoxes d;
  ASSERT_EQ(d.SelectParameters(0), 0);
  EXPECT_EQ(d.Detect(im.Info(), nullptr, im.rgb.data(), BoxProgress{}), kBoxInternal);
  EXPECT_FALSE(d.Valid());
  EXPECT_TRUE(d.Boxes().empty());
  // 31 x 31 cells (961) fit.
  const BoxRect sub{0, 0, origin + (n - 2) * step + 10, origin + (n - 2) * step + 10};
  ASSERT_EQ(d.Detect(im.Info(), &sub, im.rgb.data(), BoxProgress{}), 0);
  EXPECT_EQ(d.Boxes().size(), 31u * 31u);
}

// Tables of the office suite's spreadsheet printed to PDF
// (tools/fixtures/boxdetect/make_calc_tables.py), rendered at 300 dpi: 6 x 4
// cells of 3.2 x 0.9 cm with one merged across (23), and 3 x 5 of 1.5 pt
// rules with one merged down (14), text in many cells. As many boxes as
// OpenCV's hierarchy counts, in row order, of the sheet's sizes; the thick
// rules' cells by their inner rims, and no box round the whole table.
TEST(BoxDetection, SpreadsheetTablesRenderedAt300Dpi) {
  if (std::system("command -v pdftoppm > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is missing";
  const std::string base = TempName("");
  ASSERT_FALSE(base.empty());
  const std::string ppm = base + ".ppm";
  const std::string cmd = "pdftoppm -r 300 -singlefile " + Quoted(std::string(FORMPEN_SOURCE_DIR) + "/app/pdfoutput/tests/data/calc_tables.pdf") + " " + Quoted(base);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Image im;
  const bool read = ReadPpm(ppm, im);
  const int openCv = OpenCvCells(ppm);
  std::filesystem::remove(ppm);
  std::filesystem::remove(base);
  ASSERT_TRUE(read);
  DetectBoxes d;
  ASSERT_EQ(d.SelectParameters(0), 0);
  ASSERT_EQ(d.Detect(im.Info(), nullptr, im.rgb.data(), BoxProgress{}), 0);
  const std::vector<BoxRect>& found = d.Boxes();
  ASSERT_EQ(found.size(), 37u);
  if (openCv != -1) {
    EXPECT_EQ(openCv, 37);
  }
  for (size_t k = 0; k + 1 < found.size(); ++k) {
    const BoxRect &a = found[k], &b = found[k + 1];
    EXPECT_TRUE(b.top > a.top + 2 || (std::abs(b.top - a.top) <= 2 && b.left > a.right - 3)) << k << ": " << Show(a) << " then " << Show(b);
  }
  // 3.2 cm and 0.9 cm at 300 dpi: 378 and 106 pixels; the merged cell twice as wide.
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(found[k].right - found[k].left, 378, 3) << k;
    EXPECT_NEAR(found[k].bottom - found[k].top, 106, 3) << k;
  }
  EXPECT_NEAR(found[9].right - found[9].left, 756, 3) << Show(found[9]);
  // 1.5 pt is 6 pixels: a column less one rule.
  EXPECT_NEAR(found[23].right - found[23].left, 378 - 6, 3) << Show(found[23]);
  EXPECT_NEAR(found[25].bottom - found[25].top, 2 * 154 - 6, 3) << Show(found[25]);
}

TEST(BoxDetection, AlignedEdgesOfOneGrid) {
  struct Case {
    std::vector<BoxRect> in, want;
  } cases[] = {
      // A rule whose crossing points straddle a pixel: the column's most.
      {{{300, 10, 400, 50}, {299, 50, 400, 90}, {299, 90, 401, 130}},
       {{299, 10, 400, 50}, {299, 50, 400, 90}, {299, 90, 400, 130}}},
      // A skewed column, a pixel a row: one chain, its median.
      {{{10, 0, 50, 20}, {11, 20, 51, 40}, {12, 40, 52, 60}}, {{11, 0, 51, 20}, {11, 20, 51, 40}, {11, 40, 51, 60}}},
      // Rules two pixels apart stay apart; tops and bottoms align by themselves.
      {{{10, 0, 12, 30}, {14, 1, 20, 30}}, {{10, 1, 12, 30}, {14, 1, 20, 30}}},
      {{}, {}},
  };
  for (Case& c : cases) {
    AlignBoxEdges(c.in);
    ASSERT_EQ(c.in.size(), c.want.size());
    for (size_t k = 0; k < c.in.size(); ++k) EXPECT_EQ(Show(c.in[k]), Show(c.want[k])) << k;
  }
}

}  // namespace

}  // namespace box_detect_test
