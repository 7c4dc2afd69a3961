// The picture writer: its files as the metafile player, printemf and emf2svg-conv
// read them; the extent it reports; images by kind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emfmaker/emf_create.h"
#include "gdi/gdi_emf.h"
#include "imagesvc/gs_graphic.h"
#include "fptest/regex.h"

namespace emf_create_test {

namespace fs = std::filesystem;

// A fresh folder for one test, removed with its contents at the end of the scope, so pictures of
// one run cannot be mistaken for those of another.
class TempDir {
public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "emfmaker-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself. On failure path_ stays empty, and the
    // destructor then removes nothing.
    if (mkdtemp(t.data())) path_ = t;
  }
  ~TempDir() {
    // With an error code remove_all reports trouble there and does not throw for it out of the
    // destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// Each byte becomes one UTF-16 unit, which is right for ASCII only.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<unsigned char> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

bool haveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Status receives what pclose returns, 0 only for a clean exit with code 0. When the pipe cannot
// be opened it is left unchanged, and the output is empty.
std::string run(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Record {
  uint32_t type;
  std::vector<unsigned char> bytes;
};
// Splits a metafile by the type and size that begin each record, the size counting those 8 bytes.
// It stops at a size that is too small or runs past the end, so a damaged chain shows as a list
// without the end record.
std::vector<Record> records(const std::vector<unsigned char>& emf) {
  std::vector<Record> out;
  size_t at = 0;
  while (at + 8 <= emf.size()) {
    const uint32_t type = le32(&emf[at]), size = le32(&emf[at + 4]);
    if (size < 8 || at + size > emf.size()) break;
    out.push_back({type, std::vector<unsigned char>(emf.begin() + at, emf.begin() + at + size)});
    at += size;
  }
  return out;
}

// A 4 x 3 picture as BMP bytes (24 bits, bottom-up), red on the left, blue on the right.
std::string bmpBytes() {
  // 4 pixels of 3 bytes are 12, already a multiple of four, so the rows need no padding; the file
  // is 54 + 36 = 90 bytes.
  const int w = 4, h = 3, stride = 12;
  std::string s(54 + stride * h, '\0');
  auto put32 = [&s](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  s[0] = 'B', s[1] = 'M';
  put32(2, static_cast<uint32_t>(s.size()));
  // The bits begin after the 14-byte file header and the 40-byte picture header.
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  s[26] = 1;
  s[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixels are stored blue, green, red. The pixel in column 2 of stored row 1 begins at 54 +
      // 12 + 6 = 72.
      const size_t at = 54 + y * stride + x * 3;
      s[at] = x < 2 ? 0 : char(0xFF);       // blue
      s[at + 2] = x < 2 ? char(0xFF) : 0;   // red
    }
  return s;
}

std::string converted(const std::string& bmp, QXGraphicService_NS::IMAGE_CONVERT_TYPE type) {
  std::istringstream in(bmp);
  QXGraphicService_NS::GS_Graphic g(in, 72);
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  // Failure gives an empty string, which callers have to check before they use it as a picture.
  if (!g.Loaded() || !g.image || g.image->gl_ImageConvert(out, type, 90) != 0) return {};
  return out.str();
}

// Builds an image record for the 4 x 3 picture filling the box with top left x, y. It points into
// bytes without copying them, so the string must outlive the record.
ImgTD imageOf(std::string& bytes, int32_t kind, float x, float y, float w, float h) {
  ImgTD img;
  img.kind = kind;
  // An image's origin is its lower left corner, hence the height added to the top.
  img.x = x, img.y = y + h;
  img.width = 4, img.height = 3;
  // Scales are points per pixel: a box 80 wide gives 20, and 4 pixels times 20 is 80 again.
  img.scaleX = w / 4, img.scaleY = h / 3;
  img.data.data = reinterpret_cast<unsigned char*>(bytes.data());
  img.data.length = static_cast<int32_t>(bytes.size());
  return img;
}

// A filled and stroked square clipped by a triangle, a text run and an image.
void drawSample(CEMFCreate& emf, std::string& bmp) {
  std::vector<PdfPathSegmentTD> square{{6, 0, 50, 50}, {1, 0, 150, 50}, {1, 0, 150, 150}, {1, 0, 50, 150}, {7, 0}};
  GraphicGroupTD g;
  g.segments = square.data();
  g.segmentCount = static_cast<int32_t>(square.size());
  // Fill and stroke, by the nonzero rule.
  g.paintOp = 15;
  g.state.lineWidth = 2;
  g.state.fill.red = 1;
  g.state.stroke.blue = 1;
  std::vector<PdfPathSegmentTD> tri{{6, 0, 40, 40}, {1, 0, 160, 40}, {1, 0, 40, 160}, {7, 0}};
  ClippingPathTD clip{2, 4, 4, tri.data()};
  // An ASSERT that fails here returns from this helper only; the test that called it runs on.
  ASSERT_TRUE(emf.outPutGraphics(&g, ClipList{&clip}));

  TxtTD t;
  const char16_t text[] = u"Page 1";
  t.text.data = reinterpret_cast<unsigned char*>(const_cast<char16_t*>(text));
  // Bytes, not characters: 6 UTF-16 units.
  t.text.length = 12;
  t.charCount = 6;
  const char16_t face[] = u"DejaVu Sans";
  for (size_t i = 0; face[i]; ++i) t.state.fontName[2 * i] = static_cast<char>(face[i]);
  t.state.fontSize = 12;
  t.state.x = 60, t.state.y = 200;
  t.state.width = 40;
  ASSERT_TRUE(emf.outPutText(&t));

  ImgTD img = imageOf(bmp, 1, 200, 60, 80, 60);
  ASSERT_TRUE(emf.outPutImages(&img, {}, 0));
}

TEST(EmfCreate, PictureReadsBackInEveryReader) {
  TempDir dir;
  const std::string path = dir.file("picture.emf");
  std::string bmp = bmpBytes();
  CEMFCreate emf;
  // The bounds make the frame only; the extent checked below comes from what is drawn.
  ASSERT_TRUE(emf.emfmakerFile(wide(path), RectTD{0, 0, 300, 400}, u"sss"));
  drawSample(emf, bmp);
  ASSERT_TRUE(emf.closeEMFFile());
  RectTD r;
  emf.getEmfRect(r);
  // The square widened by half its line, the text and the image.
  EXPECT_NEAR(r.x1, 49, 0.05);
  EXPECT_NEAR(r.y1, 49, 0.05);
  EXPECT_NEAR(r.x2, 280, 0.05);
  // How far the text reaches down depends on the font at hand, so the test asks only that it goes
  // below the baseline at 200.
  EXPECT_GT(r.y2, 200);

  const std::vector<unsigned char> bytes = readAll(path);
  gdi::MetafileInfo info;
  std::string why;
  ASSERT_TRUE(gdi::inspectMetafile(bytes.data(), bytes.size(), &info, &why)) << why;
  // The frame is the page: 300 x 400 points in hundredths of a millimetre.
  EXPECT_EQ(info.frame.right, 10583);
  // 400 x 2540 / 72 is 14111.1, rounded to the nearest.
  EXPECT_EQ(info.frame.bottom, 14111);
  std::vector<uint32_t> types;
  for (const Record& rec : records(bytes)) types.push_back(rec.type);
  for (uint32_t t : {EMR_SAVEDC, EMR_RESTOREDC, EMR_BEGINPATH, EMR_SELECTCLIPPATH, EMR_STROKEANDFILLPATH,
                     EMR_EXTCREATEFONTINDIRECTW, EMR_EXTTEXTOUTW, EMR_STRETCHDIBITS})
    EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << "record " << t;
  // The record walk stops early at a bad size, so finding the end record last also shows that the
  // chain holds together.
  EXPECT_EQ(types.back(), EMR_EOF);

  int status = 0;
  // The outside readers are optional: where one is not installed its checks are skipped and the
  // test can still pass.
  if (haveTool("printemf")) {
    const std::string dump = run("printemf '" + path + "' 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(dump.rfind("*EOF*"), std::string::npos);
    fptest::Match m;
    // The header's bounds are in twips, so they must equal the reported extent times 20; an extent
    // starting at 49 points reads as 980.
    ASSERT_TRUE(fptest::Search(dump, R"(rclBounds\s*:\s*\((-?\d+), (-?\d+)\) - \((-?\d+), (-?\d+)\))", &m));
    EXPECT_EQ(std::stoi(m[1].str()), std::lround(r.x1 * 20));
    EXPECT_EQ(std::stoi(m[2].str()), std::lround(r.y1 * 20));
    EXPECT_EQ(std::stoi(m[3].str()), std::lround(r.x2 * 20));
    EXPECT_EQ(std::stoi(m[4].str()), std::lround(r.y2 * 20));
  }
  if (haveTool("emf2svg-conv")) {
    const std::string svg = dir.file("picture.svg");
    run("emf2svg-conv -i '" + path + "' -o '" + svg + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
    const std::vector<unsigned char> s = readAll(svg);
    EXPECT_NE(std::string(s.begin(), s.end()).find("<path"), std::string::npos);
  }
}

// The extent is what was drawn, to the twentieth of a point: a filled rectangle
// without a pen, and an image of 0.4 points.
TEST(EmfCreate, ExtentIsWhatWasDrawn) {
  TempDir dir;
  std::string bmp = bmpBytes();
  struct Case {
    const char* name;
    bool image;
    RectTD box;
  } cases[] = {{"fill", false, {10, 20, 110, 70}}, {"thin image", true, {30, 40, 30.4f, 90}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEMFCreate emf;
    ASSERT_TRUE(emf.emfmakerFile(wide(dir.file(std::string(c.name) + ".emf")), RectTD{0, 0, 200, 200}, u"sss"));
    if (c.image) {
      // The thin image is 0.4 points wide, 8 twips, and must not be rounded away or widened.
      ImgTD img = imageOf(bmp, 1, c.box.x1, c.box.y1, c.box.x2 - c.box.x1, c.box.y2 - c.box.y1);
      ASSERT_TRUE(emf.outPutImages(&img, {}, 0));
    } else {
      // One segment of kind 2 holds both corners of the rectangle.
      PdfPathSegmentTD rect{2, 0, c.box.x1, c.box.y1, c.box.x2, c.box.y2};
      GraphicGroupTD g;
      g.segments = &rect;
      g.segmentCount = 1;
      g.paintOp = 13;
      ASSERT_TRUE(emf.outPutGraphics(&g, {}));
    }
    ASSERT_TRUE(emf.closeEMFFile());
    RectTD r;
    emf.getEmfRect(r);
    // Rounding to a twip can move an edge by 0.025 points at most, so 0.03 allows for that and no
    // more.
    EXPECT_NEAR(r.x1, c.box.x1, 0.03);
    EXPECT_NEAR(r.y1, c.box.y1, 0.03);
    EXPECT_NEAR(r.x2, c.box.x2, 0.03);
    EXPECT_NEAR(r.y2, c.box.y2, 0.03);
  }
}

// An image lies as its matrix and the page rotation place it: from its origin (the
// page point of its first column and last row), its rows along the matrix's first axis
// and its columns along the second, turned with the page. The extent, and where the
// picture's first pixel and the end of its first row land, by the records.
TEST(EmfCreate, ImagesFollowTheirMatrixAndThePage) {
  TempDir dir;
  std::string bmp = bmpBytes();
  struct Case {
    const char* name;
    // The matrix spans the whole image in PDF space, y up, so its entries are lengths in points
    // and not scales per pixel.
    float m[4];
    int32_t rotation;
    RectTD box;
    // Page points where the top left pixel's outer corner and the end of the top row must land;
    // together they tell a turn from a mirroring, which the box alone cannot.
    float first[2], rowEnd[2];
  } cases[] = {
      {"upright", {80, 0, 0, 60}, 0, {100, 140, 180, 200}, {100, 140}, {180, 140}},
      {"turned by 90", {0, 80, -60, 0}, 0, {40, 120, 100, 200}, {40, 200}, {40, 120}},
      {"turned by 270", {0, -80, 60, 0}, 0, {100, 200, 160, 280}, {160, 200}, {160, 280}},
      {"mirrored", {-80, 0, 0, 60}, 0, {20, 140, 100, 200}, {100, 140}, {20, 140}},
      {"upright on a page turned by 90", {80, 0, 0, 60}, 90, {100, 200, 160, 280}, {160, 200}, {160, 280}},
      {"upright on a page turned by 180", {80, 0, 0, 60}, 180, {20, 200, 100, 260}, {100, 260}, {20, 260}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".emf");
    CEMFCreate emf;
    ASSERT_TRUE(emf.emfmakerFile(wide(path), RectTD{0, 0, 400, 400}, u"sss"));
    ImgTD img = imageOf(bmp, 1, 100, 0, 0, 0);
    // Set directly, because imageOf adds the height to y, and the zero sizes given above are only
    // placeholders until the scales are set.
    img.y = 200;
    std::copy(c.m, c.m + 4, img.matrix);
    // The scales as the engine takes them from the matrix.
    img.scaleX = (std::fabs(c.m[0]) > std::fabs(c.m[1]) ? c.m[0] : c.m[1]) / 4;
    // A turned image takes the negated third entry: -60 gives 60 / 3 = 20, and outPutImages puts
    // the minus back when it lays out the axis.
    img.scaleY = (std::fabs(c.m[3]) > std::fabs(c.m[2]) ? c.m[3] : -c.m[2]) / 3;
    ASSERT_TRUE(emf.outPutImages(&img, {}, c.rotation));
    ASSERT_TRUE(emf.closeEMFFile());
    RectTD r;
    emf.getEmfRect(r);
    EXPECT_NEAR(r.x1, c.box.x1, 0.05);
    EXPECT_NEAR(r.y1, c.box.y1, 0.05);
    EXPECT_NEAR(r.x2, c.box.x2, 0.05);
    EXPECT_NEAR(r.y2, c.box.y2, 0.05);
    // The identity, which stands when the picture has no transform record, as for an image drawn
    // upright.
    float x[6] = {1, 0, 0, 1, 0, 0};
    const Record* dib = nullptr;
    const auto all = records(readAll(path));  // dib points into it
    for (const Record& rec : all) {
      // The six floats follow the record's type and size.
      if (rec.type == EMR_SETWORLDTRANSFORM) std::memcpy(x, rec.bytes.data() + 8, sizeof x);
      if (rec.type == EMR_STRETCHDIBITS) dib = &rec;
    }
    ASSERT_NE(dib, nullptr);
    // Reads a signed field of the StretchDIBits record: the target's x is at 24, its y at 28 and
    // its width at 72.
    const auto at = [&](size_t offset) { return double(static_cast<int32_t>(le32(dib->bytes.data() + offset))); };
    // Applies the world transform and turns twips into points. Turned by 90 the transform is 0,
    // -1, 1, 0, 800, 4000, so the row's end (1600, 0) goes to (800, 2400), which is the point (40,
    // 120).
    const auto place = [&](double lx, double ly, const float* want) {
      EXPECT_NEAR((lx * x[0] + ly * x[2] + x[4]) / 20, want[0], 0.05);
      EXPECT_NEAR((lx * x[1] + ly * x[3] + x[5]) / 20, want[1], 0.05);
    };
    place(at(24), at(28), c.first);
    place(at(24) + at(72), at(28), c.rowEnd);
  }
}

// A JPEG is kept as it is; PNG and the other rasters arrive as BMP bits; bytes
// that are no picture are refused.
TEST(EmfCreate, ImagesByKind) {
  TempDir dir;
  const std::string bmp = bmpBytes();
  struct Case {
    const char* name;
    std::string bytes;
    int32_t kind;
    bool drawn;
    // The value expected in the bitmap header: 4 is BI_JPEG and 0 is BI_RGB.
    uint32_t compression;
  } cases[] = {
      {"jpeg", converted(bmp, QXGraphicService_NS::BMP2JPEG), 2, true, 4},
      {"png", converted(bmp, QXGraphicService_NS::BMP2PNG), 3, true, 0},
      {"tiff as kind 4", converted(bmp, QXGraphicService_NS::BMP2TIFF), 4, true, 0},
      {"bmp", bmp, 1, true, 0},
      {"garbage", std::string(64, 'x'), 3, false, 0},
      {"bmp called jpeg", bmp.substr(0, 20), 2, false, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty string means the conversion failed, which must not pass for a picture the writer
    // refused.
    ASSERT_FALSE(c.bytes.empty());
    const std::string path = dir.file(std::string(c.name) + ".emf");
    CEMFCreate emf;
    ASSERT_TRUE(emf.emfmakerFile(wide(path), RectTD{0, 0, 100, 100}, u"sss"));
    // A copy of its own, since imageOf wants a writable string; c.bytes stays as the reference for
    // the comparison below.
    std::string bytes = c.bytes;
    ImgTD img = imageOf(bytes, c.kind, 10, 10, 40, 30);
    EXPECT_EQ(emf.outPutImages(&img, {}, 0), c.drawn);
    // A refused image does not spoil the picture, which still closes normally.
    ASSERT_TRUE(emf.closeEMFFile());
    const std::vector<unsigned char> file = readAll(path);
    const std::vector<Record> recs = records(file);
    const Record* dib = nullptr;
    for (const Record& r : recs)
      if (r.type == EMR_STRETCHDIBITS) dib = &r;
    if (!c.drawn) {
      // A refusal must leave no image record behind, not even an empty one.
      EXPECT_EQ(dib, nullptr);
      continue;
    }
    ASSERT_NE(dib, nullptr);
    const unsigned char* d = dib->bytes.data();
    // Both offsets count from the start of the record, not of the file.
    const uint32_t offBmi = le32(d + 48), offBits = le32(d + 56), cbBits = le32(d + 60);
    EXPECT_EQ(le32(d + 40), 4u);  // the source: all 4 x 3 pixels
    EXPECT_EQ(le32(d + 44), 3u);
    EXPECT_EQ(le32(d + offBmi + 16), c.compression);
    if (c.compression == 4) {
      // The JPEG has to come through byte for byte, without being encoded again.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + offBits), cbBits), c.bytes);
    } else {
      EXPECT_EQ(le32(d + offBmi + 4), 4u);
      // The left pixels are red in every reading: the first row's first pixel.
      const uint16_t depth = static_cast<uint16_t>(d[offBmi + 14] | d[offBmi + 15] << 8);
      // From 24 bits on a pixel holds its colours directly, so its byte 2 is red and byte 0 blue,
      // with no colour table between.
      ASSERT_GE(depth, 24);
      EXPECT_EQ(d[offBits + 2], 0xFF);
      EXPECT_EQ(d[offBits + 0], 0x00);
    }
    gdi::MetafileInfo info;
    std::string why;
    EXPECT_TRUE(gdi::inspectMetafile(file.data(), file.size(), &info, &why)) << why;
  }
}

TEST(EmfCreate, FailuresAreReported) {
  TempDir dir;
  CEMFCreate none;
  GraphicGroupTD g;
  EXPECT_FALSE(none.outPutGraphics(&g, {}));
  EXPECT_FALSE(none.closeEMFFile());
  // Starts with ones so that the zeros below must have been written by getEmfRect.
  RectTD r{1, 1, 1, 1};
  none.getEmfRect(r);
  EXPECT_EQ(r.x2, 0);

  CEMFCreate missingFolder;
  EXPECT_FALSE(missingFolder.emfmakerFile(wide(dir.file("no/such/folder.emf")), RectTD{0, 0, 10, 10}, u"sss"));
  CEMFCreate emptyPage;
  // A page of no width is refused before any file is touched.
  EXPECT_FALSE(emptyPage.emfmakerFile(wide(dir.file("empty.emf")), RectTD{0, 0, 0, 10}, u"sss"));

  // A file made but not drawn into still closes as a sound picture with no extent.
  CEMFCreate blank;
  const std::string path = dir.file("blank.emf");
  ASSERT_TRUE(blank.emfmakerFile(wide(path), RectTD{0, 0, 10, 10}, u"sss"));
  // Checked before closing: the file is there from the moment the picture is begun.
  EXPECT_TRUE(fs::exists(path));
  ASSERT_TRUE(blank.closeEMFFile());
  blank.getEmfRect(r);
  EXPECT_EQ(r.x2 - r.x1, 0);
  const std::vector<unsigned char> bytes = readAll(path);
  gdi::MetafileInfo info;
  EXPECT_TRUE(gdi::inspectMetafile(bytes.data(), bytes.size(), &info, nullptr));
}

}  // namespace emf_create_test
