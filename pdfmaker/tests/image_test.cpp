// Raster images: XObjects of each source kind read back with pdfimages and qpdf, lossless
// round trips, pass-through bytes, masks, reuse, identity keys, table numbers, down-sampling,
// embedded profiles, the doors' edge cases and damaged sources.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "colour_support.h"
#include "fptest/regex.h"
#include "pdfmaker/pl_colour.h"
#include "pdfmaker/pl_image.h"
#include "pdfmaker/pl_import.h"
#include "test_support.h"

namespace image_test {

using namespace colour_test;

namespace {

// These four are what nearly every test needs. pdftoppm and mutool are asked for separately where
// pages are rendered.
bool HaveImageTools() {
  return HaveTool("convert") && HaveTool("pdfimages") && HaveTool("qpdf") && HaveTool("compare");
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would run on.
#define REQUIRE_TOOLS()                                        \
  do {                                                         \
    if (!HaveImageTools()) GTEST_SKIP() << "image tools missing"; \
  } while (0)

// Runs ImageMagick's convert and returns the path of the picture, whose extension picks the
// format. A failed run is recorded but does not stop the test, and the path is returned all the
// same.
std::string Convert(const TempDir& dir, const std::string& name, std::vector<std::string> args) {
  const std::string out = dir.path(name);
  std::string prefix;  // an output format given as "PNG8:" and the like
  // A last argument counts as a format prefix only if it has at most six characters, starts with a
  // capital and has its one colon at the end. "PNG8:" qualifies, while "plasma:" is too long and
  // in lower case, so it stays an image source.
  if (!args.empty() && args.back().back() == ':' && args.back().find(':') == args.back().size() - 1 &&
      args.back().size() <= 6 && std::isupper(static_cast<unsigned char>(args.back()[0]))) {
    prefix = args.back();
    args.pop_back();
  }
  args.insert(args.begin(), "convert");
  // 8 bits per sample unless asked otherwise.
  bool depth = false;
  // -monochrome counts as a depth request too, so the one-bit sources of the CCITT and stencil
  // tests are not given a depth of 8.
  for (const std::string& a : args) depth = depth || a == "-depth" || a == "-monochrome";
  if (!depth) {
    args.push_back("-depth");
    args.push_back("8");
  }
  args.push_back(prefix + out);
  ToolResult r = RunTool(args);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return out;
}

// A committed source picture (tools/fixtures/pdfmaker_images/make_fixtures.sh).
std::string Fixture(const std::string& name) { return std::string(FORMPEN_TEST_DATA) + "/images/" + name; }

// The stream is a temporary, so it is flushed and closed at the end of the statement and the bytes
// are on disk before any tool opens the file.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Returns the path so that a call can wrap PlaceFiles or WriteToString. An existing file of that
// name is replaced, which the loops that write the same PDF name again rely on.
std::string SaveTo(const TempDir& dir, const std::string& name, const std::string& bytes) {
  WriteBytes(dir.path(name), bytes);
  return dir.path(name);
}

std::string Message(C_Pdf* pdf) {
  std::string s;
  icu::UnicodeString(pl_GetErrorMessage(pdf)).toUTF8String(s);
  return s;
}

// One page with each file placed by a handle (its mask written by pl_CloseImage).
std::string PlaceFiles(const std::vector<std::string>& files, int version = 5,
                       const std::function<void(C_Pdf*)>& setup = nullptr,
                       std::vector<int>* results = nullptr) {
  return WriteToString(
      1,
      [&](C_Pdf* pdf, int) {
        float y = 10;
        for (const std::string& f : files) {
          C_Image* img = nullptr;
          // ASSERT returns from this callback only, not from the test that called PlaceFiles. The
          // test goes on with whatever document was produced.
          ASSERT_EQ(pl_InitImage(pdf, &img, false), 0);
          int r = pl_OpenImage(pdf, f.c_str(), img);
          // Each step runs only if the one before succeeded, so r ends as the first error, or 0
          // when open, place and close all worked.
          if (!r) r = pl_PutImage(pdf, img, 10, y, 100, 50);
          if (!r) r = pl_CloseImage(pdf, img);
          if (results) results->push_back(r);
          // The code is cleared so that one refused file does not carry over to the next. The
          // handle is finished either way, and y still moves on, leaving a gap where the picture
          // would have been.
          if (r) pl_ClearErrCode(pdf);
          pl_FinishImage(pdf, &img);
          y += 60;
        }
      },
      DocOptions(),
      [&](C_Pdf* pdf) {
        // The version is set before the caller's setup runs, because a setup may depend on it, as
        // the JPEG 2000 pass-through option does.
        pl_SetPdfVersion(pdf, version);
        if (setup) setup(pdf);
      });
}

// The columns are kept as text, so tests compare "64" and not 64. In enc, "image" is what
// pdfimages prints for samples without an image codec, such as Flate data.
struct ListRow {
  std::string type, width, height, color, comp, bpc, enc, interp, object;
};

// pdfimages -list rows (image and smask/stencil rows alike).
std::vector<ListRow> ListImages(const std::string& pdfPath) {
  ToolResult r = RunTool({"pdfimages", "-list", pdfPath});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<ListRow> rows;
  std::istringstream in(r.output);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // The first two lines are the column titles and a rule of dashes.
    if (++n <= 2) continue;
    std::istringstream f(line);
    std::string page, num;
    ListRow row;
    // Reading stops after the object number; the generation and the resolution columns that follow
    // are ignored. Tests use that number to tell a reused image from a second copy.
    f >> page >> num >> row.type >> row.width >> row.height >> row.color >> row.comp >> row.bpc >>
        row.enc >> row.interp >> row.object;
    if (!row.type.empty()) rows.push_back(row);
  }
  return rows;
}

void ExpectQpdfCheck(const std::string& pdfPath) {
  // qpdf ends with a nonzero code for warnings as well as for errors, so a file it merely had to
  // repair fails too.
  ToolResult r = RunTool({"qpdf", "--check", pdfPath});
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

// Gives a copy with readable dictionaries and no object streams, so that keys can be found by
// plain search. Stream data stays as written, which keeps the filters in view.
std::string Qpdf(const std::string& pdfPath) {
  return RunTool({"qpdf", "--qdf", "--object-streams=disable", "--stream-data=preserve", pdfPath, "-"})
      .output;
}

int CountOf(const std::string& s, const std::string& what) {
  int n = 0;
  // The search moves on by one character and not by the length of the match, so overlapping finds
  // count too: "aa" occurs twice in "aaa".
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// ---- Source kinds ----------------------------------------------------------------------------

struct KindCase {
  const char* name;  // the fixture
  const char* color;              // pdfimages colour column of the image row
  const char* enc;
  const char* bpc;
  const char* secondType;  // type of a second row (smask, stencil) or ""
};

TEST(ImageKinds, EachSourceKindGivesItsXObject) {
  REQUIRE_TOOLS();
  TempDir dir;
  // The expectations say what must survive: palettes stay indexed, grey keeps 2 or 4 bits, RGB
  // keeps 16, and an alpha channel turns into a second row. JPEG and Group 4 sources keep their
  // own codec.
  const std::vector<KindCase> cases = {
      {"kind_rgb.png", "rgb", "image", "8", ""},
      {"kind_rgba.png", "rgb", "image", "8", "smask"},
      {"kind_pal.png", "index", "image", "8", ""},
      {"kind_gray4.png", "gray", "image", "4", ""},
      {"kind_gray2.png", "gray", "image", "2", ""},
      {"kind_rgb16.png", "rgb", "image", "16", ""},
      {"kind_rgb.jpg", "rgb", "jpeg", "8", ""},
      {"kind_gray.jpg", "gray", "jpeg", "8", ""},
      {"kind_cmyk.jpg", "cmyk", "jpeg", "8", ""},
      {"kind_g4.tif", "gray", "ccitt", "1", ""},
      {"kind_lzw.tif", "rgb", "image", "8", ""},
      {"kind_a.gif", "index", "image", "8", ""},
      {"kind_a.bmp", "rgb", "image", "8", ""},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = Fixture(c.name);
    std::vector<int> results;
    const std::string pdf = SaveTo(dir, std::string(c.name) + ".pdf", PlaceFiles({src}, 5, nullptr, &results));
    // One file must give exactly one result, and it must be 0. A refused picture would otherwise
    // leave an empty page that qpdf accepts.
    ASSERT_EQ(results, std::vector<int>{0});
    ExpectQpdfCheck(pdf);
    std::vector<ListRow> rows = ListImages(pdf);
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(rows[0].type, "image");
    EXPECT_EQ(rows[0].color, c.color);
    EXPECT_EQ(rows[0].bpc, c.bpc);
    EXPECT_EQ(rows[0].width, "64");
    EXPECT_EQ(rows[0].height, "48");
    // "image" covers several lossless filters, so for those kinds the encoding is not compared.
    // Only a real codec such as jpeg or ccitt is pinned.
    if (std::string(c.enc) != "image") { EXPECT_EQ(rows[0].enc, c.enc); }
    if (*c.secondType) {
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[1].type, c.secondType);
    } else {
      EXPECT_EQ(rows.size(), 1u);
    }
  }
}

TEST(ImageKinds, Jpeg2000PassedThroughAtPdf15WithoutColorSpace) {
  REQUIRE_TOOLS();
  TempDir dir;
  // The same file is placed at two versions because the JPXDecode filter exists only from PDF 1.5
  // on. Such an image may leave out /ColorSpace, since JPEG 2000 data describes its own.
  const std::string jp2 = Fixture("kind.jp2");
  // Passing JPEG 2000 through is allowed from PDF 1.5 on when asked for after the version.
  const std::string pdf =
      SaveTo(dir, "a.pdf", PlaceFiles({jp2}, 5, [](C_Pdf* p) { pl_SetNoPassOpt(p, 0); }));
  ExpectQpdfCheck(pdf);
  std::vector<ListRow> rows = ListImages(pdf);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].enc, "jpx");
  const std::string q = Qpdf(pdf);
  EXPECT_NE(q.find("/JPXDecode"), std::string::npos);
  fptest::Match m;
  ASSERT_TRUE(fptest::Search(q, "/Subtype /Image[^]*?stream", &m));
  EXPECT_EQ(m.str().find("/ColorSpace"), std::string::npos) << m.str();
  // The bytes are the file's.
  ASSERT_EQ(RunTool({"pdfimages", "-jp2", pdf, dir.path("out")}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir.path("out-000.jp2")), ReadFile(jp2));
  // At PDF 1.4 JPEG 2000 is decoded.
  const std::string pdf14 = SaveTo(dir, "a14.pdf", PlaceFiles({jp2}, 4));
  rows = ListImages(pdf14);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].enc, "jpx");
}

// ---- Lossless paths and pass-through -----------------------------------------------------------

TEST(ImageData, LosslessSourcesComeBackPixelForPixel) {
  REQUIRE_TOOLS();
  TempDir dir;
  for (const std::string name : {"lossless_rgb.png", "lossless_pal.png", "lossless_a.bmp", "lossless_lzw.tif",
                                 "lossless_a.gif"}) {
    SCOPED_TRACE(name);
    const std::string src = Fixture(name);
    // All three versions must keep the pixels, whatever structures the writer picks for each of
    // them.
    for (int version : {3, 4, 5}) {
      SCOPED_TRACE(version);
      const std::string pdf = SaveTo(dir, name + ".pdf", PlaceFiles({src}, version, [](C_Pdf* p) {
        PL_CompressOptionTD o{};
        o.imageMode = 2;  // Flate
        pl_PutCompressOpt(p, &o);
      }));
      ExpectQpdfCheck(pdf);
      ASSERT_EQ(RunTool({"pdfimages", "-png", pdf, dir.path("px")}).exitCode, 0);
      // The AE metric prints the number of differing pixels and null: throws the difference
      // picture away, so the output "0" means that source and extracted image are identical.
      ToolResult cmp = RunTool({"compare", "-metric", "AE", src, dir.path("px-000.png"), "null:"});
      EXPECT_EQ(cmp.output, "0") << cmp.output;
    }
  }
}

// The graphic service's corpus, its pixels as ImageMagick and libtiff decoded them: an alpha
// BMP gives a soft mask, a TIFF of several Flate strips (with and without the horizontal
// predictor) keeps every row.
TEST(ImageData, CorpusImagesKeepAlphaAndEveryStrip) {
  REQUIRE_TOOLS();
  TempDir dir;
  // The stem names three things in the corpus: the source with ext, the decoded samples with
  // format as the suffix, and, for alpha cases, the mask samples with .alpha.
  struct Case {
    const char* stem;
    const char* ext;
    const char* format;  // of the decoded oracle
    bool alpha;          // a .alpha oracle for the soft mask
  };
  const Case cases[] = {
      {"bmp_32_alpha", "bmp", "rgb", true},
      {"tiff_grey8_deflate_pred2", "tif", "gray", false},
      {"tiff_grey8_deflate_pred2_onestrip", "tif", "gray", false},
      {"tiff_grey8_deflate", "tif", "gray", false},
      {"tiff_rgb8_lzw_pred2", "tif", "rgb", false},
  };
  const std::string corpus = std::string(FORMPEN_SOURCE_DIR) + "/imagesvc/tests/data/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    const std::string src = corpus + c.stem + "." + c.ext;
    std::vector<int> results;
    const std::string pdf = SaveTo(dir, std::string(c.stem) + ".pdf", PlaceFiles({src}, 5, [](C_Pdf* p) {
      PL_CompressOptionTD o{};
      o.imageMode = 2;  // Flate
      pl_PutCompressOpt(p, &o);
    }, &results));
    ASSERT_EQ(results, std::vector<int>{0});
    ExpectQpdfCheck(pdf);
    const std::vector<ListRow> rows = ListImages(pdf);
    EXPECT_EQ(rows.size(), c.alpha ? 2u : 1u);
    // Moves on to the next case instead of ending the test. The count must be right before rows[1]
    // and the second extracted file are used.
    if (rows.size() != (c.alpha ? 2u : 1u)) continue;
    EXPECT_EQ(rows[0].color, c.format);
    if (c.alpha) { EXPECT_EQ(rows[1].type, "smask"); }
    ASSERT_EQ(RunTool({"pdfimages", "-png", pdf, dir.path(c.stem)}).exitCode, 0);
    // Decodes a PNG to bare samples, three bytes per pixel for rgb and one for gray, so it can be
    // compared with the stored bytes. The mask reuses the same .raw file, hence the content is
    // returned and not the path.
    auto raw = [&](const std::string& png, const std::string& format) {
      const std::string out = dir.path(std::string(c.stem) + ".raw");
      EXPECT_EQ(RunTool({"convert", png, "-depth", "8", format + ":" + out}).exitCode, 0);
      return ReadFile(out);
    };
    // pdfimages numbers its output in the order of its rows, so 000 is the image and 001 its soft
    // mask.
    const std::string pixels = raw(dir.path(std::string(c.stem) + "-000.png"), c.format);
    // Compared inside EXPECT_TRUE so that a mismatch prints one short line and not two long binary
    // strings.
    EXPECT_TRUE(pixels == ReadFile(corpus + c.stem + "." + c.format)) << "image pixels differ";
    if (c.alpha) {
      const std::string mask = raw(dir.path(std::string(c.stem) + "-001.png"), "gray");
      EXPECT_TRUE(mask == ReadFile(corpus + c.stem + ".alpha")) << "soft mask differs";
    }
  }
}

TEST(ImageData, EveryTiffFrameIsPlacedAsItself) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string tif = Fixture("frames_multi.tif");
  // One stream serves all three pages, so opening has to work on a stream that an earlier page
  // already read. It is declared out here to outlive every handle that uses it.
  std::ifstream in(tif, std::ios::binary);
  const std::string pdf = SaveTo(dir, "m.pdf", WriteToString(3, [&](C_Pdf* p, int page) {
    C_Image* img = nullptr;
    pl_InitImage(p, &img, false);
    ASSERT_EQ(pl_OpenImage_Stream(p, in, img, "multi.tif"), 0);
    uint32_t frames = 0, masks = 0;
    pl_GetImageFrameNum(p, img, &frames, &masks);
    EXPECT_EQ(frames, 3u);
    // Frames count from 0, so 3 is one past the last of the three and is refused with 2008. The
    // code is cleared before the valid frame, equal to the page number, is chosen.
    EXPECT_EQ(pl_SetImageFrameNo(p, img, 3, 0), 2008);
    pl_ClearErrCode(p);
    ASSERT_EQ(pl_SetImageFrameNo(p, img, page, 0), 0);
    ASSERT_EQ(pl_PutImage(p, img, 0, 0, 32, 24), 0);
    pl_CloseImage(p, img);
    pl_FinishImage(p, &img);
  }));
  ExpectQpdfCheck(pdf);
  ASSERT_EQ(RunTool({"pdfimages", "-png", pdf, dir.path("f")}).exitCode, 0);
  // Frame i is one solid colour. The name is "lime" because ImageMagick's "green" is only half as
  // bright, (0,128,0), and would not match full green.
  const char* colours[] = {"red", "lime", "blue"};
  for (int i = 0; i < 3; ++i) {
    const std::string ref = Convert(dir, "ref.png", {"-size", "32x24", std::string("xc:") + colours[i]});
    char out[64];
    std::snprintf(out, sizeof out, "f-%03d.png", i);
    EXPECT_EQ(RunTool({"compare", "-metric", "AE", ref, dir.path(out), "null:"}).output, "0") << i;
  }
}

TEST(ImageData, JpegKeepsItsBytesUnlessPassThroughIsOff) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string jpg = Fixture("pass_a.jpg");
  const std::string pdf = SaveTo(dir, "a.pdf", PlaceFiles({jpg}));
  ASSERT_EQ(RunTool({"pdfimages", "-j", pdf, dir.path("j")}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir.path("j-000.jpg")), ReadFile(jpg));
  const std::string pdf2 =
      SaveTo(dir, "b.pdf", PlaceFiles({jpg}, 5, [](C_Pdf* p) { pl_SetNoPassOpt(p, 0x08); }));
  std::vector<ListRow> rows = ListImages(pdf2);
  ASSERT_EQ(rows.size(), 1u);
  // With bit 0x08 set the picture is still written as JPEG, but from decoded samples. The bytes
  // must therefore differ from the file's, where the first document had them equal.
  EXPECT_EQ(rows[0].enc, "jpeg");
  ASSERT_EQ(RunTool({"pdfimages", "-j", pdf2, dir.path("k")}).exitCode, 0);
  EXPECT_NE(ReadFile(dir.path("k-000.jpg")), ReadFile(jpg));
}

TEST(ImageData, DecodedJpegKeepsItsColours) {
  REQUIRE_TOOLS();
  TempDir dir;
  for (const std::string name : {"colours_rgb.jpg", "colours_gray.jpg"}) {
    SCOPED_TRACE(name);
    const std::string jpg = Fixture(name);
    const std::string ref = Convert(dir, name + ".png", {jpg});
    const std::string pdf = SaveTo(dir, name + ".pdf", PlaceFiles({jpg}, 5, [](C_Pdf* p) {
                                     PL_CompressOptionTD o{};
                                     // Flate together with pass-through off stores the decoded
                                     // samples, so they can be held against convert's own decoding
                                     // of the same JPEG.
                                     o.imageMode = 2;
                                     pl_PutCompressOpt(p, &o);
                                     pl_SetNoPassOpt(p, 0x08);
                                   }));
    std::vector<ListRow> rows = ListImages(pdf);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].enc, "image");
    ASSERT_EQ(RunTool({"pdfimages", "-png", pdf, dir.path("d")}).exitCode, 0);
    // The same libjpeg decodes both; a colour conversion applied twice would change every pixel.
    EXPECT_EQ(RunTool({"compare", "-metric", "AE", "-fuzz", "1%", ref, dir.path("d-000.png"), "null:"}).output, "0");
  }
}

// ---- Compression options -----------------------------------------------------------------------

TEST(ImageCompression, ModesAndSizesPickTheirFilters) {
  REQUIRE_TOOLS();
  TempDir dir;
  // Decoded sources: the mode decides.
  const std::string small = Convert(dir, "s.bmp", {"-size", "100x100", "plasma:", "-type", "TrueColor"});
  const std::string wide = Convert(dir, "w.bmp", {"-size", "128x64", "plasma:", "-type", "TrueColor"});
  const std::string g4 = Convert(dir, "m.bmp", {"-size", "64x48", "pattern:checkerboard", "-monochrome"});
  // Builds a setup function for PlaceFiles. The mode is captured by value because the function
  // runs after this call has returned.
  auto mode = [](int m) {
    return [m](C_Pdf* p) {
      PL_CompressOptionTD o{};
      o.imageMode = m;
      o.imageQuality = 80;
      pl_PutCompressOpt(p, &o);
    };
  };
  struct Case {
    std::string file;
    int version;
    std::function<void(C_Pdf*)> setup;
    const char* enc;
  };
  // Both plasma pictures ask for JPEG 2000; 100 pixels of width fall back to JPEG and 128 do not,
  // although that picture is only 64 high. The one-bit picture has no setup, so ccitt is what the
  // defaults choose for it.
  const std::vector<Case> cases = {
      {small, 5, mode(4), "jpeg"},   // JPEG 2000 asked for, too narrow
      {wide, 5, mode(4), "jpx"},     // wide enough
      {wide, 4, mode(4), "jpeg"},    // PDF 1.4 has no JPEG 2000
      {small, 5, mode(2), "image"},  // Flate
      {g4, 5, nullptr, "ccitt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.enc);
    const std::string pdf = SaveTo(dir, "c.pdf", PlaceFiles({c.file}, c.version, c.setup));
    ExpectQpdfCheck(pdf);
    std::vector<ListRow> rows = ListImages(pdf);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].enc, c.enc);
  }
  // CCITT under ASCII85: the array form of the parameters.
  const std::string pdf = SaveTo(dir, "a85.pdf", PlaceFiles({g4}, 5, [](C_Pdf* p) { pl_PutASCIIFilter(p, true); }));
  const std::string raw = ReadFile(pdf);
  // With two filters /DecodeParms is an array in filter order: null for ASCII85, then the CCITT
  // entry with /K -1 for Group 4 and the 64 columns of the source. Without the null the parameters
  // would belong to the wrong filter.
  EXPECT_NE(raw.find("/DecodeParms[null << /K -1 /Columns 64 >>]"), std::string::npos);
  EXPECT_TRUE(fptest::Search(raw, "/Filter ?\\[ ?/ASCII85Decode ?/CCITTFaxDecode ?\\]"))
      << raw.substr(0, 2000);
  ExpectQpdfCheck(pdf);
  ASSERT_EQ(RunTool({"pdfimages", "-png", pdf, dir.path("g")}).exitCode, 0);
  EXPECT_EQ(RunTool({"compare", "-metric", "AE", g4, dir.path("g-000.png"), "null:"}).output, "0");
}

TEST(ImageCompression, DownSamplingGivesAWidthOfWholeBytes) {
  REQUIRE_TOOLS();
  TempDir dir;
  // 300 pixels per inch when placed at 1.5 x 1 inches.
  const std::string src = Convert(dir, "hi.png", {"-size", "450x300", "plasma:"});
  const std::string pdf = SaveTo(dir, "d.pdf", WriteToString(1, [&](C_Pdf* p, int) {
    // The 150 is the resolution aimed at. 108 units are 1.5 inches, so 450 pixels stand at 300 per
    // inch and come down to 1.5 x 150 = 225 across, before the cut to whole bytes.
    PL_ImgDownSampleTD ds{1, 225, 150, 0, 0, 0, 0, 0, 0};
    pl_PutDownSampling(p, ds);
    C_Image* img = nullptr;
    pl_InitImage(p, &img, false);
    ASSERT_EQ(pl_OpenImage(p, src.c_str(), img), 0);
    ASSERT_EQ(pl_PutImage(p, img, 0, 0, 108, 72), 0);
    pl_FinishImage(p, &img);
    // Fewer than 256 pixels are never down-sampled.
    const std::string tiny = Convert(dir, "t.png", {"-size", "15x15", "plasma:"});
    pl_InitImage(p, &img, false);
    ASSERT_EQ(pl_OpenImage(p, tiny.c_str(), img), 0);
    // 15 x 15 makes 225 pixels, just below the limit. At one unit wide that is 1080 per inch, so
    // only the pixel count keeps the picture whole.
    ASSERT_EQ(pl_PutImage(p, img, 200, 0, 1, 1), 0);
    pl_FinishImage(p, &img);
  }));
  ExpectQpdfCheck(pdf);
  std::vector<ListRow> rows = ListImages(pdf);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].width, "224");  // 225 down to a multiple of 8
  EXPECT_EQ(rows[0].height, "150");
  EXPECT_EQ(rows[1].width, "15");
}

TEST(ImageCompression, OneHandlePlacedAtSizesThatSampleDifferently) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string src = Convert(dir, "hi.png", {"-size", "450x300", "plasma:", "-seed", "5"});
  // Small (down-sampled to 150 dpi), large (kept whole), small again, then another small size.
  const float widths[] = {108, 450, 108, 126};
  const std::string pdf = SaveTo(dir, "d.pdf", WriteToString(1, [&](C_Pdf* p, int) {
    PL_ImgDownSampleTD ds{1, 225, 150, 0, 0, 0, 0, 0, 0};
    pl_PutDownSampling(p, ds);
    PL_CompressOptionTD o{};
    o.imageMode = 2;  // Flate, so the pixels can be compared
    pl_PutCompressOpt(p, &o);
    C_Image* img = nullptr;
    pl_InitImage(p, &img, false);
    ASSERT_EQ(pl_OpenImage(p, src.c_str(), img), 0);
    // Placements are stacked with gaps of 4 units. The heights 72, 300, 72 and 84 plus the gaps
    // make 544, which fits the page height of 900.
    float y = 0;
    for (float w : widths) {
      // A height of two thirds of the width keeps the 450 x 300 shape, so both directions ask for
      // the same resolution.
      ASSERT_EQ(pl_PutImage(p, img, 0, y, w, w * 2 / 3), 0);
      y += w * 2 / 3 + 4;
    }
    pl_CloseImage(p, img);
    pl_FinishImage(p, &img);
  }, DocOptions{5, PL_COORD_PDF, 600, 900, true}));
  ExpectQpdfCheck(pdf);
  std::vector<ListRow> rows = ListImages(pdf);
  // The first small size is reused for the third placement; each other size is its own image.
  ASSERT_EQ(rows.size(), 4u);
  // At 150 per inch, 108 units give 225 x 150 and the width is cut to 224; 126 units are 1.75
  // inches, 262 pixels cut to 256, and 175 high. At 450 units the source has only 72 per inch and
  // stays whole.
  const char* want[][2] = {{"224", "150"}, {"450", "300"}, {"224", "150"}, {"256", "175"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].width, want[i][0]);
    EXPECT_EQ(rows[i].height, want[i][1]);
  }
  // There is a row for each placement even when an image is shared, so reuse shows only in equal
  // object numbers.
  EXPECT_EQ(rows[0].object, rows[2].object);
  // The whole-size placement carries the source's own pixels.
  ASSERT_EQ(RunTool({"pdfimages", "-png", "-f", "1", pdf, dir.path("px")}).exitCode, 0);
  // Number 001 is the second placement, the one made at full size. The sampled copy written before
  // it must not have altered the source pixels.
  EXPECT_EQ(RunTool({"compare", "-metric", "AE", src, dir.path("px-001.png"), "null:"}).output, "0");
}

// ---- Masks ---------------------------------------------------------------------------------

TEST(ImageMasks, TransparencyByVersion) {
  REQUIRE_TOOLS();
  TempDir dir;
  // The gradient fades from red to nothing and so gives a real alpha channel. The picture after it
  // is forced to PNG colour type 2, which has no alpha channel, so its transparency can only be
  // stored as a single transparent colour.
  const std::string rgba = Convert(dir, "a.png", {"-size", "32x32", "radial-gradient:red-none"});
  const std::string trns = Convert(dir, "t.png", {"-size", "32x32", "xc:blue", "-fill", "red", "-draw",
                                                   "rectangle 4,4 20,20", "-transparent", "red",
                                                   "-define", "png:color-type=2"});
  // Alpha: a soft mask from PDF 1.4 on, written by pl_CloseImage; nothing at PDF 1.3.
  for (int version : {3, 4}) {
    const std::string pdf = SaveTo(dir, "a.pdf", PlaceFiles({rgba}, version));
    ExpectQpdfCheck(pdf);
    EXPECT_EQ(CountOf(ReadFile(pdf), "/SMask"), version == 3 ? 0 : 1);
  }
  // A transparent colour: six numbers.
  const std::string pdf = SaveTo(dir, "t.pdf", PlaceFiles({trns}, 4));
  ExpectQpdfCheck(pdf);
  // A colour-key mask holds a low and a high value per component: 255 to 255 red, 0 to 0 green and
  // 0 to 0 blue, which is exactly the red made transparent above.
  EXPECT_NE(ReadFile(pdf).find("/Mask[255 255 0 0 0 0]"), std::string::npos) << ReadFile(pdf).substr(0, 3000);
}

TEST(ImageMasks, OwedMaskIsNeverADanglingReference) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string rgba = Convert(dir, "a.png", {"-size", "32x32", "radial-gradient:red-none"});
  // Finished without pl_CloseImage: the soft mask is still written, so every reference holds.
  const std::string pdf = SaveTo(dir, "a.pdf", WriteToString(1, [&](C_Pdf* p, int) {
    C_Image* img = nullptr;
    pl_InitImage(p, &img, false);
    ASSERT_EQ(pl_OpenImage(p, rgba.c_str(), img), 0);
    ASSERT_EQ(pl_PutImage(p, img, 0, 0, 32, 32), 0);
    pl_FinishImage(p, &img);
  }, DocOptions(), [](C_Pdf* p) { pl_SetPdfVersion(p, 4); }));
  ExpectQpdfCheck(pdf);
  // One row for the image and one for its soft mask, so the mask object really is in the file.
  EXPECT_EQ(ListImages(pdf).size(), 2u);
}

// The page rendered at 72 dpi by poppler and, when installed, by MuPDF.
std::vector<std::string> Renders(const TempDir& dir, const std::string& pdf, const std::string& name) {
  std::vector<std::string> out;
  // At 72 dpi one PDF unit becomes one pixel, so a 40 x 40 page can be compared with a 40 x 40
  // picture. -singlefile keeps the page number out of the name, which makes the result name.png.
  ToolResult r = RunTool({"pdftoppm", "-r", "72", "-png", "-singlefile", pdf, dir.path(name)});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  out.push_back(dir.path(name + ".png"));
  if (HaveTool("mutool")) {
    const std::string m = dir.path(name + "-mu.png");
    r = RunTool({"mutool", "draw", "-q", "-r", "72", "-o", m, pdf, "1"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    out.push_back(m);
  }
  return out;
}

// Pixels that differ by more than a little; only the edges of shapes may.
int Differing(const std::string& want, const std::string& got, const char* fuzz = "5%") {
  // AE counts the pixels that differ by more than the fuzz, so small shifts from resampling or
  // colour conversion are not counted.
  ToolResult cmp = RunTool({"compare", "-metric", "AE", "-fuzz", fuzz, want, got, "null:"});
  return std::atoi(cmp.output.c_str());
}

TEST(ImageMasks, RendersMatchTheComposite) {
  REQUIRE_TOOLS();
  if (!HaveTool("pdftoppm")) GTEST_SKIP();
  TempDir dir;
  struct Case {
    const char* what;
    std::string source;
    int version;
    const char* fuzz;
  };
  // The order matters: the check below takes the YCCK file as cases[2].
  const std::vector<Case> cases = {
      {"alpha", Fixture("mask_alpha.png"), 4, "5%"},
      // A transparent colour: written as a colour-key /Mask, which PDF 1.3 already has.
      {"colour key", Fixture("mask_key.png"), 3, "5%"},
      // libjpeg stores CMYK as YCCK (Adobe transform 2); passed through, viewers must undo it.
      // Poppler's own CMYK to RGB conversion puts red at (236, 27, 36), hence the wider fuzz.
      {"YCCK JPEG", Fixture("mask_ycck.jpg"), 4, "15%"},
  };
  const std::string y = ReadFile(cases[2].source);
  ASSERT_NE(y.find(std::string("Adobe") + '\0'), std::string::npos);
  // In the APP14 marker the name takes 5 bytes, then version and two flag words take 2 bytes each,
  // which puts the transform at 5 + 6 = 11. A value of 2 means YCCK; with another value the last
  // case would no longer test that conversion.
  EXPECT_EQ(y[y.find("Adobe") + 11], 2) << "not YCCK";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pdf = SaveTo(dir, "r.pdf", WriteToString(1, [&](C_Pdf* p, int) {
      // The page is filled with the same green as the xc:lime ground of the composite, so whatever
      // the mask lets through has the same colour in both pictures.
      pl_SetColor(p, PL_OP_rg, 0, 1, 0, 0);
      pl_Rect(p, 0, 0, 40, 40);
      pl_Paint(p, PL_OP_f, 0);
      C_Image* img = nullptr;
      pl_InitImage(p, &img, false);
      ASSERT_EQ(pl_OpenImage(p, c.source.c_str(), img), 0);
      ASSERT_EQ(pl_PutImage(p, img, 0, 0, 40, 40), 0);
      ASSERT_EQ(pl_CloseImage(p, img), 0);
      pl_FinishImage(p, &img);
    }, DocOptions{5, PL_COORD_PDF, 40, 40, true}, [&](C_Pdf* p) { pl_SetPdfVersion(p, c.version); }));
    ExpectQpdfCheck(pdf);
    // The source is brought to sRGB before it is laid over the ground, which the CMYK JPEG needs
    // to be comparable with an RGB rendering.
    const std::string want = Convert(dir, "want.png", {"-size", "40x40", "xc:lime", c.source, "-colorspace",
                                                        "sRGB", "-composite"});
    // Only the square's edge may differ; without the mask the whole background would.
    for (const std::string& got : Renders(dir, pdf, "got")) EXPECT_LE(Differing(want, got, c.fuzz), 100) << got;
  }
}

TEST(ImageMasks, StencilsAndMaskImagesRenderAsComposites) {
  REQUIRE_TOOLS();
  if (!HaveTool("pdftoppm")) GTEST_SKIP();
  TempDir dir;
  // One bit per pixel: white with a black square.
  const std::string mask = Convert(dir, "mask.png", {"-size", "40x40", "xc:white", "-fill", "black", "-draw",
                                                      "rectangle 10,10 29,29", "-monochrome"});
  const std::string blue = Convert(dir, "blue.png", {"-size", "40x40", "xc:blue", "-define", "png:color-type=2"});
  // These are the possible outcomes: square is red where the mask is black, frame is red where it
  // is white, and inside shows the blue image where the mask is black.
  const std::string square = Convert(dir, "sq.png", {"-size", "40x40", "xc:lime", "-fill", "red", "-draw",
                                                      "rectangle 10,10 29,29"});
  const std::string frame = Convert(dir, "fr.png", {"-size", "40x40", "xc:red", "-fill", "lime", "-draw",
                                                     "rectangle 10,10 29,29"});
  const std::string inside = Convert(dir, "in.png", {"-size", "40x40", "xc:lime", "-fill", "blue", "-draw",
                                                      "rectangle 10,10 29,29"});
  struct Case {
    const char* what;
    int value;  // stencil paint value, or -1 for the image with a mask
    std::string want;
  };
  // Black samples are 0 in this mask, so painting zeros and painting the dark parts give the same
  // picture, while ones and light give the inverse.
  const std::vector<Case> cases = {
      {"samples 0 paint", PL_MASK_ZERO, square},
      {"samples 1 paint", PL_MASK_ONE, frame},
      {"dark paints", PL_MASK_DARK, square},
      {"light paints", PL_MASK_LIGHT, frame},
      {"image with a mask", -1, inside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pdf = SaveTo(dir, "s.pdf", WriteToString(1, [&](C_Pdf* p, int) {
      pl_SetColor(p, PL_OP_rg, 0, 1, 0, 0);
      pl_Rect(p, 0, 0, 40, 40);
      pl_Paint(p, PL_OP_f, 0);
      // A stencil has no colours of its own and is painted in the current fill colour, so red set
      // after the green ground is what must appear. The blue image with a mask does not use it.
      pl_SetColor(p, PL_OP_rg, 1, 0, 0, 0);
      C_Image* img = nullptr;
      if (c.value >= 0) {
        ASSERT_EQ(pl_InitImageMask(p, &img, static_cast<PL_MaskValueE>(c.value)), 0);
        ASSERT_EQ(pl_OpenImage(p, mask.c_str(), img), 0);
      } else {
        ASSERT_EQ(pl_InitImage(p, &img, false), 0);
        // The mask is a second file and limits the image: blue may show only inside the black
        // square, with the green ground around it.
        ASSERT_EQ(pl_OpenImageWithMask(p, blue.c_str(), mask.c_str(), img), 0);
      }
      ASSERT_EQ(pl_PutImage(p, img, 0, 0, 40, 40), 0);
      ASSERT_EQ(pl_CloseImage(p, img), 0);
      pl_FinishImage(p, &img);
    }, DocOptions{5, PL_COORD_PDF, 40, 40, true}, [](C_Pdf* p) { pl_SetPdfVersion(p, 4); }));
    ExpectQpdfCheck(pdf);
    // The square is 20 x 20, and its rim counts 76 pixels. A limit of 100 lets the rim differ,
    // while a stencil that is missing (400 pixels) or inverted (1600) fails.
    for (const std::string& got : Renders(dir, pdf, "got")) EXPECT_LE(Differing(c.want, got), 100) << got;
  }
}

TEST(ImageMasks, ColorizedGreyImagePutsItsInkWhereItIsDark) {
  REQUIRE_TOOLS();
  if (!HaveTool("pdftoppm")) GTEST_SKIP();
  TempDir dir;
  const std::string grey = Convert(dir, "g.png", {"-size", "40x40", "xc:white", "-fill", "black", "-draw",
                                                   "rectangle 10,10 29,29", "-colorspace", "Gray",
                                                   "-define", "png:color-type=0"});
  const std::string want = Convert(dir, "w.png", {"-size", "40x40", "xc:white", "-fill", "blue", "-draw",
                                                   "rectangle 10,10 29,29"});
  // The same drawing as 8-bit grey and as one bit per pixel; both have to give the same coloured
  // result.
  for (const std::string& name : {grey, Convert(dir, "m.png", {"-size", "40x40", "xc:white", "-fill", "black",
                                                                "-draw", "rectangle 10,10 29,29", "-monochrome"})}) {
    SCOPED_TRACE(name);
    const std::string pdf = SaveTo(dir, "c.pdf", WriteToString(1, [&](C_Pdf* p, int) {
      PL_ColorSpaceTD cs{};
      cs.family = PL_CS_SEPARATION;
      cs.colorant = u"Blue";
      cs.alternateFamily = PL_CS_DEVICE_RGB;
      // The tint function runs from white at 0 to blue at 1. In a Separation 1 means full ink but
      // in grey 0 means black, so the samples must be turned round: black gets tint 1 and becomes
      // blue. Without that the ground would be blue and the square white.
      cs.tintFunction = Exponential(p, {1, 1, 1}, {0, 0, 1});
      int32_t n = 0;
      ASSERT_EQ(pl_LoadColorSpace(p, &cs, &n), 0);
      C_Image* img = nullptr;
      pl_InitImage(p, &img, false);
      ASSERT_EQ(pl_OpenImage(p, name.c_str(), img), 0);
      // The image has to be open first, since its own colour space decides whether it can be
      // colorized; ImageDoors shows an RGB picture being refused with 3350.
      ASSERT_EQ(pl_ColorizeImage(p, img, n), 0);
      ASSERT_EQ(pl_PutImage(p, img, 0, 0, 40, 40), 0);
      pl_CloseImage(p, img);
      pl_FinishImage(p, &img);
    }, DocOptions{5, PL_COORD_PDF, 40, 40, true}));
    ExpectQpdfCheck(pdf);
    EXPECT_NE(ReadFile(pdf).find("/Separation"), std::string::npos);
    for (const std::string& got : Renders(dir, pdf, "got")) EXPECT_LE(Differing(want, got), 100) << got;
  }
}

// ---- Reuse, identity keys and numbers ---------------------------------------------------------

TEST(ImageReuse, OneImagePlacedOftenIsOneXObject) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string src = Convert(dir, "a.png", {"-size", "20x20", "plasma:"});
  std::ifstream in(src, std::ios::binary);
  const std::string pdf = SaveTo(dir, "r.pdf", WriteToString(1, [&](C_Pdf* p, int) {
    C_Image* img = nullptr;
    pl_InitImage(p, &img, false);
    ASSERT_EQ(pl_OpenImage_Stream(p, in, img, "a.png"), 0);
    // Fifty across and twenty down: i = 999 lands at x 490, y 190. All thousand placements come
    // from one handle.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(pl_PutImage(p, img, i % 50 * 10, i / 50 * 10, 10, 10), 0);
    pl_CloseImage(p, img);
    pl_FinishImage(p, &img);
    std::ifstream again(src, std::ios::binary);
    uint32_t a = 0, b = 0;
    // From here on the picture is loaded by number, from new streams and once under another name.
    // Equal numbers show that content and not the name identifies an entry.
    ASSERT_EQ(pl_LoadImage_Stream(p, again, &a, "a.png"), 0);
    std::ifstream third(src, std::ios::binary);
    ASSERT_EQ(pl_LoadImage_Stream(p, third, &b, "copy.png"), 0);
    EXPECT_EQ(a, b);  // equal content, one entry
    for (int i = 0; i < 3; ++i) ASSERT_EQ(pl_PutImageByHandle(p, a, 0.f, 0.f, 5.f, 5.f), 0);
  }));
  ExpectQpdfCheck(pdf);
  EXPECT_EQ(ListImages(pdf).size(), 1003u);  // one row per placement
  // The handle and the table entry lead to the same object although they were opened separately.
  EXPECT_EQ(CountOf(Qpdf(pdf), "/Subtype /Image"), 1);
}

TEST(ImageReuse, ScansDifferingAnywhereStayTwoImages) {
  REQUIRE_TOOLS();
  TempDir dir;
  // Two uncompressed scans of one size, different in a single byte between any samples.
  const std::string a = Convert(dir, "a.bmp", {"-size", "200x200", "xc:white", "-type", "TrueColor"});
  std::string bytes = ReadFile(a);
  // 200 x 200 pixels of three bytes make 120000 bytes, so the middle of the file lies deep in the
  // samples. White 0xFF becomes 0xAA, while size and header stay equal.
  bytes[bytes.size() / 2 + 7] ^= 0x55;
  const std::string b = SaveTo(dir, "b.bmp", bytes);
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    const std::string pdf = SaveTo(dir, "s.pdf", WriteToString(1, [&](C_Pdf* p, int) {
      pl_SetImgCompOpt(p, static_cast<PL_ImageCompModeE>(mode));
      std::ifstream ia(a, std::ios::binary), ib(b, std::ios::binary);
      uint32_t na = 0, nb = 0;
      ASSERT_EQ(pl_LoadImage_Stream(p, ia, &na, "scan.bmp"), 0);
      // Both scans are given the same name, so only a comparison that reaches the changed byte can
      // keep them apart.
      ASSERT_EQ(pl_LoadImage_Stream(p, ib, &nb, "scan.bmp"), 0);
      EXPECT_NE(na, nb);
      ASSERT_EQ(pl_PutImageByHandle(p, na, 0.f, 0.f, 50.f, 50.f), 0);
      ASSERT_EQ(pl_PutImageByHandle(p, nb, 60.f, 0.f, 50.f, 50.f), 0);
    }));
    EXPECT_EQ(CountOf(Qpdf(pdf), "/Subtype /Image"), 2);
  }
}

TEST(ImageReuse, TableNumbersOnlyGrow) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string a = Convert(dir, "a.png", {"-size", "8x8", "xc:red"});
  const std::string b = Convert(dir, "b.png", {"-size", "8x8", "xc:blue"});
  const std::string c = Convert(dir, "c.png", {"-size", "8x8", "xc:lime"});
  WriteToString(1, [&](C_Pdf* p, int) {
    std::ifstream ia(a, std::ios::binary), ib(b, std::ios::binary), ic(c, std::ios::binary);
    uint32_t na = 0, nb = 0, nc = 0;
    ASSERT_EQ(pl_LoadImage_Stream(p, ia, &na, "a"), 0);
    ASSERT_EQ(pl_LoadImage_Stream(p, ib, &nb, "b"), 0);
    // The first entry goes while the second stays. The third image must then get a number above nb
    // and not the freed one, or an old number could come to mean another picture.
    ASSERT_EQ(pl_RemoveImageByHandle(p, na), 0);
    ASSERT_EQ(pl_LoadImage_Stream(p, ic, &nc, "c"), 0);
    EXPECT_NE(nc, nb);
    EXPECT_GT(nc, nb);
    float w = 0, h = 0;
    // The remaining entry still answers under its old number, so a removal does not renumber the
    // entries after it.
    ASSERT_EQ(pl_GetImageWHByHandle(p, nb, &w, &h), 0);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(pl_RemoveImageByHandle(p, na), 2007);
    EXPECT_NE(Message(p).find("Invalid image handle (4)"), std::string::npos);
    // Without comparison the same file is two entries.
    pl_SetImgCompOpt(p, PL_IMGCOMP_NONE);
    std::ifstream i1(a, std::ios::binary), i2(a, std::ios::binary);
    uint32_t x = 0, y = 0;
    ASSERT_EQ(pl_LoadImage_Stream(p, i1, &x, "a"), 0);
    // The content was also loaded as "a" earlier and removed; with comparison off neither that nor
    // the load just before is matched.
    ASSERT_EQ(pl_LoadImage_Stream(p, i2, &y, "a"), 0);
    EXPECT_NE(x, y);
  });
}

TEST(ImageReuse, ImagePlacedInAFormIsWrittenOutsideIt) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string src = Convert(dir, "a.png", {"-size", "16x16", "plasma:"});
  const std::string pdf = SaveTo(dir, "f.pdf", WriteToString(1, [&](C_Pdf* p, int) {
    PL_RectangleTD box{0, 0, 100, 100};
    int32_t form = 0;
    ASSERT_EQ(pl_BgnForm(p, &box, &form), 0);
    C_Image* img = nullptr;
    pl_InitImage(p, &img, false);
    ASSERT_EQ(pl_OpenImage(p, src.c_str(), img), 0);
    // Placed while the form's content is still being collected. PDF streams cannot nest, so the
    // image needs an object of its own and the form may only refer to it by name.
    ASSERT_EQ(pl_PutImage(p, img, 0, 0, 50, 50), 0);
    pl_CloseImage(p, img);
    pl_FinishImage(p, &img);
    // A line drawn after the image shows that the form's content carries on where it was
    // interrupted.
    pl_GraphicTo(p, 0, 0);
    pl_LineTo(p, 10, 10);
    pl_Paint(p, PL_OP_S, 0);
    ASSERT_EQ(pl_EndForm(p, form), 0);
    ASSERT_EQ(pl_PutForm(p, form, 0, 0, 100, 100), 0);
  }));
  ExpectQpdfCheck(pdf);
  const std::string q = Qpdf(pdf);
  EXPECT_EQ(CountOf(q, "/Subtype /Image"), 1);
  fptest::Match m;
  // The lazy match ends at the first endstream, so m holds the form's dictionary and content
  // alone. It must contain the reference and the line, but no image dictionary.
  ASSERT_TRUE(fptest::Search(q, "/Subtype /Form[^]*?endstream", &m));
  EXPECT_NE(m.str().find("/I1 Do"), std::string::npos) << m.str();
  EXPECT_NE(m.str().find(" l"), std::string::npos);
  EXPECT_EQ(m.str().find("/Subtype /Image"), std::string::npos);
}

// ---- Profiles ----------------------------------------------------------------------------------

TEST(ImageProfiles, EmbeddedProfileIsOneICCStreamAndCanBeSaved) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string icc = "/usr/share/color/icc/colord/sRGB.icc";
  if (!FileExists(icc)) GTEST_SKIP();
  const std::string jpg = Convert(dir, "p.jpg", {"-size", "32x32", "plasma:", "-profile", icc});
  // convert extracts the profile from the same JPEG, which gives an independent copy to hold
  // against what pl_GetImageColorProfileF saves.
  ASSERT_EQ(RunTool({"convert", jpg, dir.path("want.icc")}).exitCode, 0);
  const std::string pdf = SaveTo(dir, "p.pdf", WriteToString(1, [&](C_Pdf* p, int) {
    C_Image* img = nullptr;
    pl_InitImage(p, &img, false);
    ASSERT_EQ(pl_OpenImage(p, jpg.c_str(), img), 0);
    ASSERT_EQ(pl_SetImageFrameNo(p, img, 0, 0), 0);
    EXPECT_NE(pl_GetImageColorProfile(p, img), 0u);
    ASSERT_EQ(pl_GetImageColorProfileF(p, img, dir.path("got.icc").c_str()), 0);
    // The image is placed twice so that the count of one /ICCBased below also shows that a second
    // placement adds no second colour space.
    ASSERT_EQ(pl_PutImage(p, img, 0, 0, 32, 32), 0);
    ASSERT_EQ(pl_PutImage(p, img, 40, 0, 32, 32), 0);
    pl_FinishImage(p, &img);
  }));
  ExpectQpdfCheck(pdf);
  EXPECT_EQ(ReadFile(dir.path("got.icc")), ReadFile(dir.path("want.icc")));
  const std::string q = Qpdf(pdf);
  EXPECT_EQ(CountOf(q, "/ICCBased"), 1);
  EXPECT_NE(q.find("/N 3"), std::string::npos);
}

// ---- Doors -------------------------------------------------------------------------------------

TEST(ImageDoors, EdgeCases) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string src = Convert(dir, "a.png", {"-size", "10x10", "plasma:", "-define", "png:color-type=2"});
  const std::string rgba = Convert(dir, "b.png", {"-size", "10x10", "radial-gradient:red-none"});
  std::string content;
  const std::string pdf = SaveTo(dir, "d.pdf", WriteToString(1, [&](C_Pdf* p, int) {
    // PDF 1.3 has no soft masks, which is why the picture with alpha is refused with 2004 while
    // the plain one passes.
    pl_SetPdfVersion(p, 3);
    struct Case {
      const char* what;
      std::function<int()> call;
      int code;
      const char* message;  // part of the message, or null when the message must stay as it was
    };
    // One handle serves the cases, and they run in order: the colorize case opens it again after
    // an open that failed, which must still work.
    C_Image* img = nullptr;
    pl_InitImage(p, &img, false);
    const std::vector<Case> cases = {
        {"check missing file", [&] { return pl_CheckImage(p, dir.path("none.png").c_str(), 0); }, 3301, nullptr},
        {"check PDF 1.3 alpha", [&] { return pl_CheckImage(p, rgba.c_str(), 0); }, 2004, nullptr},
        {"check fine", [&] { return pl_CheckImage(p, src.c_str(), 0); }, 0, nullptr},
        {"mask check of colour", [&] { return pl_CheckImageMask(p, src.c_str(), 0); }, 2004, nullptr},
        {"size by unknown number", [&] {
           float w, h;
           return pl_GetImageWHByHandle(p, 77, &w, &h);
         }, 2007, "Image Data Processing Error : Invalid image handle (8)"},
        {"close null", [&] { return pl_CloseImage(p, nullptr); }, 3324, "Empty Pointer Error (24)"},
        {"open missing", [&] { return pl_OpenImage(p, dir.path("none.png").c_str(), img); }, 3301,
         "File name is : "},
        {"colorize RGB", [&] {
           // If the open itself fails, its code is returned, so the mismatch shows which of the
           // two steps went wrong.
           int r = pl_OpenImage(p, src.c_str(), img);
           return r ? r : pl_ColorizeImage(p, img, 1);
         }, 3350, "Image can't be colorized because of color space (1)"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      pl_ClearErrCode(p);
      // The message is taken after the code is cleared, as the check functions must leave
      // untouched whatever text an earlier case left behind.
      const std::string before = Message(p);
      EXPECT_EQ(c.call(), c.code);
      if (c.message) EXPECT_NE(Message(p).find(c.message), std::string::npos) << Message(p);
      else EXPECT_EQ(Message(p), before);
    }
    pl_FinishImage(p, &img);
    // A null address must be accepted, so cleanup code may call this without a test of its own.
    pl_FinishImage(p, nullptr);
  }, DocOptions{5, PL_COORD_TOPLEFT, 200, 300, true}));
  ExpectQpdfCheck(pdf);
  // In top-left coordinates the handle form moves the lower left corner to H - y, the by-number
  // form keeps y.
  const std::string doc = WriteToString(1, [&](C_Pdf* p, int) {
    C_Image* img = nullptr;
    pl_InitImage(p, &img, false);
    ASSERT_EQ(pl_OpenImage(p, src.c_str(), img), 0);
    ASSERT_EQ(pl_PutImage(p, img, 10, 20, 30, 40), 0);
    pl_FinishImage(p, &img);
    std::ifstream in(src, std::ios::binary);
    uint32_t n = 0;
    ASSERT_EQ(pl_LoadImage_Stream(p, in, &n, "a"), 0);
    ASSERT_EQ(pl_PutImageByHandle(p, n, 10.f, 20.f, 30.f, 40.f), 0);
  }, DocOptions{5, PL_COORD_TOPLEFT, 200, 300, true});
  const std::string page = PageContent(SaveTo(dir, "t.pdf", doc), 1);
  // The page is 300 high, so y = 20 becomes 300 - 20 = 280 for the handle. The matrix starts with
  // the size, 30 by 40, and ends with the position.
  EXPECT_NE(page.find("30 0 0 40 10 280 cm"), std::string::npos) << page;
  EXPECT_NE(page.find("30 0 0 40 10 20 cm"), std::string::npos) << page;
}

// ---- Damaged sources -----------------------------------------------------------------------

TEST(ImageDamage, BadSourcesFailCleanly) {
  REQUIRE_TOOLS();
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> bad;  // name, bytes
  // Adds a shortened copy to the list but returns the whole file, so the damages made below start
  // from intact bytes.
  auto cut = [&](const std::string& name, double keep) {
    std::string b = ReadFile(Fixture("damaged_" + name));
    bad.emplace_back("cut-" + name, b.substr(0, static_cast<size_t>(b.size() * keep)));
    return b;
  };
  std::string png = cut("a.png", 0.5);
  std::string jpg = cut("a.jpg", 0.3);
  std::string tif = cut("a.tif", 0.4);
  cut("a.gif", 0.4);
  std::string bmp = cut("a.bmp", 0.5);
  // Bad CRC of the first chunk.
  std::string crc = png;
  // The PNG signature takes 8 bytes, the chunk length 4, its type 4 and the IHDR data 13, which
  // puts the first CRC byte at 29.
  crc[29] ^= 0xFF;
  bad.emplace_back("crc.png", crc);
  // JPEG without SOF: every SOF0/SOF2 marker renamed.
  std::string nosof = jpg;
  // In JPEG scan data an FF is followed by 00 or a restart marker, so the compressed samples are
  // left alone. Stopping one byte early keeps i + 1 inside the string.
  for (size_t i = 0; i + 1 < nosof.size(); ++i)
    if (uint8_t(nosof[i]) == 0xFF && (uint8_t(nosof[i + 1]) == 0xC0 || uint8_t(nosof[i + 1]) == 0xC2))
      nosof[i + 1] = static_cast<char>(0xC8);
  bad.emplace_back("nosof.jpg", nosof);
  // 65535 x 65535 claimed by PNG and BMP headers.
  std::string bigPng = png;
  // IHDR holds the width at 16 to 19 and the height at 20 to 23, high byte first: 00 00 FF FF is
  // 65535.
  for (int i : {16, 17, 20, 21}) bigPng[i] = 0;
  for (int i : {18, 19, 22, 23}) bigPng[i] = static_cast<char>(0xFF);
  bad.emplace_back("big.png", bigPng);
  std::string bigBmp = bmp;
  // BMP stores the width at 18 and the height at 22 with the low byte first, so here the first two
  // bytes of each field get FF.
  for (int i = 18; i < 26; ++i) bigBmp[i] = 0;
  bigBmp[18] = bigBmp[19] = bigBmp[22] = bigBmp[23] = static_cast<char>(0xFF);
  bad.emplace_back("big.bmp", bigBmp);
  // TIFF whose first directory offset lies.
  std::string lie = tif;
  // Bytes 4 to 7 of a TIFF hold the offset of the first directory. In either byte order the new
  // value is above eight million.
  lie[4] = lie[5] = lie[6] = static_cast<char>(0x7F);
  bad.emplace_back("lie.tif", lie);
  // The length 12 is given because the text begins with zero bytes and would otherwise end at
  // once. These bytes are the JPEG 2000 signature box, so the file looks genuine until the filler
  // starts.
  bad.emplace_back("junk.jp2", std::string("\0\0\0\x0cjP  \r\n\x87\n", 12) + std::string(40, 'x'));
  bad.emplace_back("empty.png", std::string());

  for (const auto& [name, bytes] : bad) {
    SCOPED_TRACE(name);
    const std::string path = SaveTo(dir, name, bytes);
    int code = 0;
    std::string message;
    const std::string pdf = SaveTo(dir, "bad.pdf", WriteToString(1, [&](C_Pdf* p, int) {
      C_Image* img = nullptr;
      pl_InitImage(p, &img, false);
      // The damage may surface in any of the three steps, as a header can be read before the
      // samples fail. The first error is kept and the later steps are left out.
      code = pl_OpenImage(p, path.c_str(), img);
      if (!code) code = pl_PutImage(p, img, 0, 0, 10, 10);
      if (!code) code = pl_CloseImage(p, img);
      // Copied before the code is cleared and the handle finished, so the text checked below
      // belongs to the failure itself.
      message = Message(p);
      pl_ClearErrCode(p);
      pl_FinishImage(p, &img);
    }));
    if (code == 0) {  // a decoder that makes sense of what is left is fine too
      ExpectQpdfCheck(pdf);
      continue;
    }
    // Whatever the damage, the failure must lie in this narrow range of codes and the message must
    // name the file.
    EXPECT_GE(code, 2001);
    EXPECT_LE(code, 2004);
    EXPECT_NE(message.find("File name is : " + path), std::string::npos) << message;
    ExpectQpdfCheck(pdf);
    // The document has to stay valid after a failure, and its page must not draw an image that was
    // never written.
    EXPECT_EQ(CountOf(Qpdf(pdf), " Do"), 0);
  }
}

}  // namespace

}  // namespace image_test
