// The seal's work image and the previews: the EMF records of the edge cases
// of the drawing, the header read by python, the file played by us and by
// emf2svg (through rsvg-convert) against the drawing made straight on cairo,
// and what the previews paint (ruler, guide frame, pictures).
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../formulas/textformat/tests/textformat_test_util.h"
#include "corelib/qxvalue.h"
#include "pageobjects/object_context.h"
#include "pageobjects/object_settings.h"
#include "seals/seal_data_holder.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"
#include "pagectl/viewer_api.h"
#include "seals/seal_data.h"
#include "seals/seal_drawing.h"
#include "seals/seal_preview.h"
#include "fptest/run_command.h"
#include "fptest/regex.h"

namespace seal_preview_test {

namespace fs = std::filesystem;
using QXCommonNS::QXUnitMm;
using QXCommonNS::QXValue;

namespace {

// Returns what the command printed. Callers that need its error output as well add 2>&1 to the
// command themselves.
std::string sealRun(const std::string& cmd, int* status = nullptr) {
  fptest::CommandOutput r = fptest::RunCommand(cmd);
  if (status) *status = r.status;
  return r.text;
}
// Keeps a path with spaces together as one shell argument. The string itself must not contain a
// single quote, which would end the quoting early.
std::string q(const std::string& s) { return "'" + s + "'"; }
// The shell's command -v prints something for a tool it finds and nothing for one it does not, so
// empty output means the tool is absent.
bool sealHave(const char* tool) { return !sealRun(std::string("command -v ") + tool).empty(); }

// A fresh directory for each test, removed with everything in it at the end. The space in its name
// sends paths with spaces through the writer and the command lines. mkdtemp fills in the X
// characters in place, so the pattern has to be a writable array.
struct SealTemp {
  SealTemp() {
    char pattern[] = "/tmp/seal work.XXXXXX";
    path = mkdtemp(pattern) ? pattern : "";
  }
  ~SealTemp() { fs::remove_all(path); }
  std::string file(const char* name) const { return path + "/" + name; }
  std::string path;
};

std::vector<uint8_t> sealSlurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The records of an EMF: type and the record's bytes.
struct Record {
  uint32_t type;
  std::vector<uint8_t> bytes;
  // Reads a little-endian 32-bit number at an offset counted from the start of the record, so the
  // type is at 0, the size at 4 and the record's own fields begin at 8. The bytes are joined as
  // unsigned values and converted to signed at the end.
  int32_t i32(size_t at) const {
    return int32_t(uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
                   (uint32_t(bytes[at + 3]) << 24));
  }
  // The font description starts at byte 12, after the handle's index, and its face name 28 bytes
  // further on, at 40. The name has room for 32 UTF-16 units, 64 bytes, hence the end at 104 if no
  // zero unit comes first.
  std::u16string face() const {  // of an EXTCREATEFONTINDIRECTW
    std::u16string s;
    for (size_t at = 40; at < 104 && (bytes[at] || bytes[at + 1]); at += 2) s.push_back(char16_t(bytes[at] | (bytes[at + 1] << 8)));
    return s;
  }
};
// Walks the file by the size stored in each record. The first eight bytes are copied beforehand so
// that i32 can read the type and size, then the whole record replaces them. The sizes are trusted,
// so this is for well-formed metafiles.
std::vector<Record> records(const std::vector<uint8_t>& d) {
  std::vector<Record> out;
  for (size_t at = 0; at + 8 <= d.size();) {
    Record r;
    r.bytes.assign(d.begin() + at, d.begin() + at + 8);
    const uint32_t n = uint32_t(r.i32(4));
    r.type = uint32_t(r.i32(0));
    r.bytes.assign(d.begin() + at, d.begin() + at + n);
    out.push_back(r);
    at += n;
  }
  return out;
}
std::vector<Record> ofType(const std::vector<Record>& all, uint32_t type) {
  std::vector<Record> out;
  for (const Record& r : all)
    if (r.type == type) out.push_back(r);
  return out;
}

CUXSize sizeMm(double w, double h) { return CUXSize(CUXValue(QXValue(w, QXUnitMm)), CUXValue(QXValue(h, QXUnitMm))); }

// Writes the seal and returns the records of the file. Calls with the default name overwrite the
// previous file, which does no harm as the records are copies.
std::vector<Record> workImage(CSealData& data, const SealTemp& tmp, const char* name = "seal.emf") {
  const std::string path = tmp.file(name);
  EXPECT_TRUE(WriteSealImageFile(data, icu::UnicodeString::fromUTF8(path)));
  return records(sealSlurp(path));
}

// A white surface with a drawing context at the given resolution. The context draws on the
// surface, so it is deleted first and the surface after it.
struct Pixels {
  Pixels(int w, int h, int dpi) {
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc = gdi::createContextForSurface(s, dpi);
  }
  ~Pixels() {
    DeleteDC(dc);
    cairo_surface_destroy(s);
  }
  // The flush is needed before cairo's pixels are read directly. The stride counts bytes, so it is
  // added before the cast to 32-bit pixels, and the mask drops the alpha so that white compares as
  // 0xFFFFFF.
  uint32_t at(int x, int y) {
    cairo_surface_flush(s);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
  }
  cairo_surface_t* s;
  HDC dc;
};

}  // namespace

class SealWorkImage : public tftest::JapaneseFormats {};

TEST_F(SealWorkImage, HeaderOfA20mmSealPassesPython) {
  SealTemp tmp;
  CSealData data(CSealData::kDateSeal);
  workImage(data, tmp);
  // The script reads the header at its fixed offsets, independently of our own reader: the frame
  // at 24, then the signature, version, byte count and record count from 40. It then walks the
  // records, and k is left holding the type of the last one.
  const std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "t,n=struct.unpack_from('<II',d,0)\n"
      "frame=struct.unpack_from('<4i',d,24)\n"
      "sig,ver,nbytes,nrec=struct.unpack_from('<IIII',d,40)\n"
      "at=c=0\n"
      "while at<len(d):\n"
      "  k,s=struct.unpack_from('<II',d,at); at+=s; c+=1\n"
      "print(t,hex(sig),frame,nbytes==len(d),nrec==c,k)\n";
  std::ofstream(tmp.file("h.py")) << script;
  // Type 1 is the header record and 14 the end-of-file record. The frame is in hundredths of a
  // millimetre: 20 mm of seal and a margin of 1.5 mm on both sides make 2300.
  EXPECT_EQ(sealRun("python3 " + q(tmp.file("h.py")) + " " + q(tmp.file("seal.emf"))),
            "1 0x464d4520 (0, 0, 2300, 2300) True True 14\n");
}

TEST_F(SealWorkImage, RecordsOfTheDrawingsEdgeCases) {
  SealTemp tmp;
  {
    SCOPED_TRACE("20 x 20 mm date seal: the circle and the separators 6.66 mm in");
    CSealData data(CSealData::kDateSeal);
    const auto all = workImage(data, tmp);
    const auto ellipses = ofType(all, EMR_ELLIPSE);
    ASSERT_EQ(ellipses.size(), 1u);
    // The ellipse's box is left, top, right, bottom from byte 8. With the margin of 150 the 2000
    // units run to 2150, and the vertical values are negative because y points upwards.
    EXPECT_EQ(std::vector<int32_t>({ellipses[0].i32(8), ellipses[0].i32(12), ellipses[0].i32(16), ellipses[0].i32(20)}),
              std::vector<int32_t>({150, -150, 2150, -2150}));
    const auto moves = ofType(all, EMR_MOVETOEX), lines = ofType(all, EMR_LINETO);
    std::vector<int32_t> ys;
    // Moves that start at the seal's left edge belong to the separators. Their heights are -150 -
    // 666 = -816 from the top and -2150 + 666 = -1484 from the bottom.
    for (const Record& m : moves)
      if (m.i32(8) == 150) ys.push_back(m.i32(12));
    EXPECT_EQ(ys, std::vector<int32_t>({-816, -1484}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].i32(8), 2150);
    // The three lines, the upper and lower centred 6.66 mm from the middle one
    // (their tops half a text height above that).
    const auto texts = ofType(all, EMR_EXTTEXTOUTW);
    ASSERT_EQ(texts.size(), 3u);
    // The vertical text position is at byte 40. With y upwards, the differences show the order of
    // writing: the middle line first, then the upper one, then the lower one.
    EXPECT_EQ(texts[1].i32(40) - texts[0].i32(40), 666);
    EXPECT_EQ(texts[0].i32(40) - texts[2].i32(40), 666);
    EXPECT_EQ(ofType(all, EMR_EXTCREATEPEN).size(), 1u);
    // The pen's width is at byte 32, after its style; 10 units of a hundredth of a millimetre are
    // the default line width.
    EXPECT_EQ(ofType(all, EMR_EXTCREATEPEN)[0].i32(32), 10);  // 0.1 mm
  }
  {
    SCOPED_TRACE("30 x 12 mm rounded rectangle: corners of 200");
    CSealData data(CSealData::kApprovalSeal);
    data.m_nShapeKind = 1;
    data.m_Size = sizeMm(30, 12);
    const auto all = workImage(data, tmp);
    const auto curves = ofType(all, EMR_POLYBEZIER);
    ASSERT_EQ(curves.size(), 1u);
    // The first point one corner radius (100) right of the corner; after the
    // straight top side and the corner's curve, one radius below it.
    EXPECT_EQ(curves[0].i32(28), 250);
    EXPECT_EQ(curves[0].i32(32), -150);
    EXPECT_EQ(curves[0].i32(28 + 6 * 8), 3150);
    EXPECT_EQ(curves[0].i32(32 + 6 * 8), -250);
  }
  {
    SCOPED_TRACE("a 0.004 mm line: no outline, no separators, the text still there");
    CSealData data(CSealData::kDateSeal);
    // 0.004 mm is 0.4 of a unit and rounds to 0. A zero width must suppress the pen altogether,
    // because GDI draws a pen of width 0 one pixel wide.
    data.m_LineWidth = CUXValue(QXValue(0.004, QXUnitMm));
    const auto all = workImage(data, tmp);
    EXPECT_TRUE(ofType(all, EMR_ELLIPSE).empty());
    EXPECT_TRUE(ofType(all, EMR_LINETO).empty());
    EXPECT_TRUE(ofType(all, EMR_EXTCREATEPEN).empty());
    EXPECT_EQ(ofType(all, EMR_EXTTEXTOUTW).size(), 3u);
  }
  {
    SCOPED_TRACE("CR LF pieces: one text height apart, centred; a trailing CR LF still counts");
    CSealData data(CSealData::kApprovalSeal);
    data.m_nTextDir = 0;
    data.m_LineTexts[0] = u"A\r\nB";
    const auto texts = ofType(workImage(data, tmp), EMR_EXTTEXTOUTW);
    ASSERT_EQ(texts.size(), 2u);
    const int cy = -(150 + 600);
    // The distance between the two pieces gives the text height, so the test does not depend on
    // the font's metrics.
    const int t = texts[0].i32(40) - texts[1].i32(40);
    EXPECT_GT(t, 300);
    // Two pieces of height t are stacked around the centre: with t = 424 their tops are at cy +
    // 424 and cy. The halves are cut to whole units separately, so with t = 423 they are at cy +
    // 422 and cy - 1.
    EXPECT_EQ(texts[1].i32(40), cy + t / 2 - t + t / 2 + 0 * t);  // i = 1 of 2
    EXPECT_EQ(texts[0].i32(40), cy + t / 2 + t / 2);
    // The part after the break is empty and writes no text record, but it still takes a line's
    // height, so the A stands where it stood above a B.
    data.m_LineTexts[0] = u"A\r\n";
    const auto one = ofType(workImage(data, tmp, "trailing.emf"), EMR_EXTTEXTOUTW);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].i32(40), texts[0].i32(40));
  }
  {
    SCOPED_TRACE("vertical text: ASCII upright, the kanji with the @ face turned 90 degrees");
    CSealData data(CSealData::kApprovalSeal);
    ASSERT_EQ(data.m_nTextDir, 1);
    data.m_LineTexts[0] = u"Ab1印";
    const auto all = workImage(data, tmp);
    int upright = 0, turned = 0;
    for (const Record& f : ofType(all, EMR_EXTCREATEFONTINDIRECTW)) {
      const std::u16string face = f.face();
      // A face name starting with @ asks GDI for the glyphs made for vertical writing, which lie
      // on their side until the text is turned. Byte 20 is the escapement in tenths of a degree,
      // so 900 is a quarter turn.
      if (face.size() > 0 && face[0] == u'@') {
        EXPECT_EQ(f.i32(20), 900);
        ++turned;
      } else {
        EXPECT_EQ(f.i32(20), 0);
        ++upright;
      }
    }
    // The measuring font and the three ASCII characters; the kanji.
    EXPECT_EQ(upright, 4);
    EXPECT_EQ(turned, 1);
    // Vertical text is written one character at a time, so the four characters give four text
    // records.
    EXPECT_EQ(ofType(all, EMR_EXTTEXTOUTW).size(), 4u);
  }
  {
    SCOPED_TRACE("an image seal with its picture open writes no metafile");
    CSealData data(CSealData::kImageSeal);
    data.m_Size = sizeMm(20, 20);
    CSealDataHolder holder(&data);
    CSealPreviewWnd preview(&holder);
    ASSERT_TRUE(preview.OpenDocument(icu::UnicodeString::fromUTF8(std::string(FORMPEN_SOURCE_DIR) +
                                                                  "/kits/viewkit/tests/data/halves.png")));
    EXPECT_FALSE(preview.SaveAsEmf(icu::UnicodeString::fromUTF8(tmp.file("image.emf"))));
    EXPECT_FALSE(fs::exists(tmp.file("image.emf")));
    EXPECT_EQ(preview.GetDocumentTypeName(), icu::UnicodeString(u"PNG"));
    // The refusal depends on the open picture and not on the seal's type: once it is closed, the
    // same call writes the file.
    preview.CloseDocument(false);
    EXPECT_TRUE(preview.SaveAsEmf(icu::UnicodeString::fromUTF8(tmp.file("image.emf"))));  // an empty frame of 23 mm
  }
}

TEST_F(SealWorkImage, PlayedByUsAndByEmf2svgAsDrawnOnCairo) {
  SealTemp tmp;
  CSealData data(CSealData::kDateSeal);
  for (auto& face : data.m_LineFontNames) face = u"IPAPMincho";  // a face fontconfig knows by that name
  const std::string emf = tmp.file("date seal.emf");
  ASSERT_TRUE(WriteSealImageFile(data, icu::UnicodeString::fromUTF8(emf)));
  const std::vector<uint8_t> bytes = sealSlurp(emf);
  // 23 mm at 384 dpi.
  const int zoom = 4, side = int(std::lround(2300 / 2540.0 * 96 * zoom));
  // Contexts of 96 dpi (the text's height follows the context's resolution)
  // mapping hundredths of a millimetre at 384 dpi.
  auto magnified = [](HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2540, -2540, nullptr);
    SetViewportExtEx(dc, 96 * zoom, 96 * zoom, nullptr);
  };
  Pixels direct(side, side, 96), ours(side, side, 96);
  CSealDataHolder holder(&data);
  magnified(direct.dc);
  CSealDrawing::DrawSeal(direct.dc, holder);
  magnified(ours.dc);
  std::string error;
  // The target rectangle has the size of the metafile's frame, so playing it neither stretches nor
  // shrinks the seal and both pictures can be compared pixel by pixel.
  ASSERT_TRUE(gdi::playMetafile(ours.dc, bytes.data(), bytes.size(), RECT{0, 0, 2300, -2300}, &error)) << error;
  cairo_surface_write_to_png(direct.s, tmp.file("direct.png").c_str());
  cairo_surface_write_to_png(ours.s, tmp.file("ours.png").c_str());
  // A skip leaves the test at this point; the writing and playing above have already been checked
  // by then.
  if (!sealHave("compare")) GTEST_SKIP() << "no ImageMagick";
  // ImageMagick prints the number of differing pixels on its error output, hence the redirection.
  // The limit below is 1.5 % of 348 x 348, about 1816 pixels.
  const std::string same = sealRun("compare -metric AE -fuzz 10% " + q(tmp.file("direct.png")) + " " +
                                   q(tmp.file("ours.png")) + " null: 2>&1");
  EXPECT_LT(std::atof(same.c_str()), 0.015 * side * side) << same;

  if (!sealHave("emf2svg-conv") || !sealHave("rsvg-convert")) GTEST_SKIP() << "no emf2svg";
  int status = -1;
  sealRun("emf2svg-conv -i " + q(emf) + " -o " + q(tmp.file("seal.svg")) + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  std::ifstream in(tmp.file("seal.svg"));
  std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // emf2svg draws the bounds from the origin (a translate by minus their
  // corner) and leaves geometric pen widths in logical units; the 0.1 mm
  // outline (10 units) is put in pixels before rendering.
  fptest::Match m;
  // Takes the drawing's size and the shift of its first group, which are needed to render it at
  // the same scale and to place our own picture the same way.
  ASSERT_TRUE(fptest::Search(svg, R"re(width="([0-9.]+)" height="([0-9.]+)">\s*<g transform="translate\(([-0-9.]+), ([-0-9.]+)\)")re", &m));
  const double w = std::stod(m[1].str()), h = std::stod(m[2].str()), tx = std::stod(m[3].str()), ty = std::stod(m[4].str());
  // 10 units are 0.1 mm, and 0.1 / 25.4 * 96 is 0.378 pixels at 96 dpi.
  svg = fptest::Regex(R"re(stroke-width="10\.0000")re").replace(svg, "stroke-width=\"0.378\"");
  std::ofstream(tmp.file("fixed.svg")) << svg;
  const int zw = int(std::lround(w * zoom)), zh = int(std::lround(h * zoom));
  sealRun("rsvg-convert -b white -w " + std::to_string(zw) + " -h " + std::to_string(zh) + " -o " +
              q(tmp.file("oracle.png")) + " " + q(tmp.file("fixed.svg")) + " 2>&1",
          &status);
  ASSERT_EQ(status, 0);
  Pixels placed(zw, zh, 96);
  magnified(placed.dc);
  // Our picture is moved by the same shift as in the SVG, magnified four times like the rest.
  // Without it the two would be offset by the bounds' corner and the comparison would fail.
  SetViewportOrgEx(placed.dc, int(std::lround(tx * zoom)), int(std::lround(ty * zoom)), nullptr);
  ASSERT_TRUE(gdi::playMetafile(placed.dc, bytes.data(), bytes.size(), RECT{0, 0, 2300, -2300}, nullptr));
  cairo_surface_write_to_png(placed.s, tmp.file("placed.png").c_str());
  // Two different renderers smooth edges differently, so this comparison is looser: colours may
  // differ by 33 % and 4 % of the pixels may be off, against 10 % and 1.5 % above.
  const std::string ae = sealRun("compare -metric AE -fuzz 33% " + q(tmp.file("placed.png")) + " " +
                                 q(tmp.file("oracle.png")) + " null: 2>&1");
  EXPECT_LT(std::atof(ae.c_str()), 0.04 * zw * zh) << ae;
}

TEST_F(SealWorkImage, PreviewPaintsRulerGuideFrameAndPictures) {
  // The ruler takes its unit from the settings of the global object context, so the test puts in a
  // context whose settings it can change.
  struct SettingsContext : ObjectContext {
    CPWObjectSettings settings;
    const CPWObjectSettings* ObjectSettings() const override { return &settings; }
  } context;
  CPWObjectSettings& settings = context.settings;
  ObjectContext* saved = &GetObjectContext();
  // The global now points at a local object and has to be reset before the test ends. The loop
  // below uses EXPECT checks alone; a failing ASSERT would return before the reset.
  SetObjectContext(&context);
  // Unit 0 has ticks every 2 mm starting at the seal's edge, 1.5 mm in; unit 1 has them every 254
  // hundredths, a tenth of an inch, starting at 1.9 mm.
  struct Case {
    int unit;
    int firstTick;  // hundredths of a millimetre from the left edge
    int spacing;
  } cases[] = {{0, 150, 200}, {1, 190, 254}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    settings.m_unitType = c.unit;
    CSealData data(CSealData::kDateSeal);
    CSealDataHolder holder(&data);
    holder.m_bShowGuide = true;
    CSealPreviewWnd preview(&holder);
    preview.m_rcClient = RECT{0, 0, 200, 200};
    preview.m_fZoom = 2.0f;
    // 96 dpi, zoom 2: a hundredth of a millimetre is 96 * 2 / 2540 pixels.
    Pixels s(200, 200, 96);
    preview.OnPaint(s.dc);
    const double px = 96.0 * 2 / 2540;
    // Turns hundredths of a millimetre into a pixel index, for rows as well as columns since both
    // axes have the same scale: 150 units give 11.34, so pixel 11.
    auto column = [&](int units) { return int(std::lround(units * px)); };
    // The top ruler: a long tick at the first position, short ones after it.
    EXPECT_EQ(s.at(column(c.firstTick), 1), 0u);
    EXPECT_EQ(s.at(column(c.firstTick), column(90)), 0u);
    // A short tick is black 0.3 mm down and has ended by 0.8 mm, where the long one above is still
    // black at 0.9 mm.
    EXPECT_EQ(s.at(column(c.firstTick + c.spacing), column(30)), 0u);
    EXPECT_EQ(s.at(column(c.firstTick + c.spacing), column(80)), 0xFFFFFFu);
    EXPECT_EQ(s.at(column(c.firstTick + c.spacing / 2), 1), 0xFFFFFFu);
    // The guide frame 0.5 mm outside the seal, in grey.
    EXPECT_EQ(s.at(column(1150), column(100)), 0x808080u);
    EXPECT_EQ(s.at(column(100), column(1150)), 0x808080u);
  }
  SetObjectContext(saved);

  // An image seal paints only ruler and guide until its picture is open; then the picture.
  CSealData image(CSealData::kImageSeal);
  image.m_Size = sizeMm(20, 20);
  CSealDataHolder holder(&image);
  CSealPreviewWnd preview(&holder);
  preview.m_rcClient = RECT{0, 0, 100, 100};
  preview.m_fZoom = 1.0f;
  Pixels before(100, 100, 96);
  preview.OnPaint(before.dc);
  EXPECT_EQ(before.at(40, 40), 0xFFFFFFu);
  const std::string jpeg = std::string(FORMPEN_SOURCE_DIR) + "/kits/viewkit/tests/data/gradient.jpg";
  ASSERT_TRUE(preview.OpenDocument(icu::UnicodeString::fromUTF8(jpeg)));
  EXPECT_EQ(preview.GetDocumentTypeName(), icu::UnicodeString(u"JPEG"));
  EXPECT_EQ(CImagePreviewWnd::DocumentTypeName(8), icu::UnicodeString(u"Unknown"));
  EXPECT_EQ(preview.m_nPageCount, 1);
  const SIZE page = preview.GetPageSize();
  // The picture is painted at the width and height set here, taken from the page's own size.
  preview.m_nWidth = page.cx;
  preview.m_nHeight = page.cy;
  Pixels after(100, 100, 96);
  preview.OnPaint(after.dc);
  // The picture starts 1.5 mm (6 pixels) in; outside it the paint left white.
  EXPECT_NE(after.at(8, 8), 0xFFFFFFu);
  EXPECT_EQ(after.at(3, 3), 0xFFFFFFu);
}

}  // namespace seal_preview_test
