// Metafiles: what a metafile context records, read back by python and by
// emf2svg (rendered through rsvg-convert), and what the player draws from it,
// from WMF and from damaged files.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fptest/cpu_time.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "gdi/gdi_text.h"
#include "white_surface.h"
#include "fptest/run_command.h"
#include "fptest/regex.h"

namespace emf_test {

namespace fs = std::filesystem;

namespace {

std::string runTool(const std::string& cmd, int* status = nullptr) {
  fptest::CommandOutput r = fptest::RunCommand(cmd);
  if (status) *status = r.status;
  return r.text;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool haveTool(const char* name) { return runTool(std::string("command -v ") + name + " 2>/dev/null").size() > 0; }

struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/emf test.XXXXXX";
    path = mkdtemp(pattern) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

std::u16string u16(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out.push_back(c);  // the paths here are ASCII
  return out;
}

std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Surface : gdi_test::WhiteSurface {
  Surface(int w, int h) : WhiteSurface(w, h) {}
  int inked() {
    int n = 0;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(s); ++x) n += at(x, y) != 0xFFFFFF;
    return n;
  }
  bool png(const std::string& path) { return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS; }
};

HGDIOBJ obj(HPEN p) { return reinterpret_cast<HGDIOBJ>(p); }
HGDIOBJ obj(HBRUSH b) { return reinterpret_cast<HGDIOBJ>(b); }

// A stamp in hundredths of a millimetre (y up): a red ring 1 mm wide, two
// separators clipped to it, a filled square and a blue kanji.
void drawStamp(HDC dc) {
  SetMapMode(dc, MM_HIMETRIC);
  const int saved = SaveDC(dc);
  const LOGBRUSH red{BS_SOLID, RGB(255, 0, 0), 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 100, &red, 0, nullptr);
  const LOGBRUSH none{BS_NULL, 0, 0};
  HBRUSH hollow = CreateBrushIndirect(&none);
  SelectObject(dc, obj(pen));
  SelectObject(dc, obj(hollow));
  Ellipse(dc, 150, -150, 2150, -2150);
  BeginPath(dc);
  Ellipse(dc, 150, -150, 2150, -2150);
  CloseFigure(dc);
  EndPath(dc);
  SelectClipPath(dc, RGN_AND);
  for (int y : {-816, -1483}) {
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, 2300, y);
  }
  RestoreDC(dc, saved);
  DeleteObject(obj(pen));
  DeleteObject(obj(hollow));
  HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
  HGDIOBJ oldBrush = SelectObject(dc, obj(green));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 900, -1000, 1400, -1300);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(obj(green));
  LOGFONTW lf{};
  lf.lfHeight = -400;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(lf.lfFaceName, u"IPAMincho", sizeof(u"IPAMincho"));
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 255));
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  TextOutW(dc, 1150, -350, u"印", 1);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

const RECT kFrame{0, 0, 2300, 2300};

// The stamp recorded into a file; true when the file was written.
bool recordStamp(const std::string& path) {
  HDC dc = CreateEnhMetaFileW(nullptr, u16(path).c_str(), &kFrame, u"Formpen\0stamp\0");
  if (!dc) return false;
  drawStamp(dc);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  const bool ok = emf != nullptr;
  DeleteEnhMetaFile(emf);
  return ok;
}

// The stamp played into a surface of w x h pixels (the frame over all of it).
void playInto(Surface& s, const std::vector<uint8_t>& bytes, int w, int h) {
  SetMapMode(s.dc, MM_ANISOTROPIC);
  SetWindowExtEx(s.dc, w, h, nullptr);
  SetViewportExtEx(s.dc, w, h, nullptr);
  std::string error;
  ASSERT_TRUE(gdi::playMetafile(s.dc, bytes.data(), bytes.size(), RECT{0, 0, w, h}, &error)) << error;
}

}  // namespace

TEST(Emf, HeaderAndRecordsPassAnOutsideReader) {
  TempDir tmp;
  const std::string path = tmp.file("stamp one.emf");
  ASSERT_TRUE(recordStamp(path));
  // Every field of the header and the walk of the records, by python.
  const std::string script = R"PY(
import struct, sys
d = open(sys.argv[1], 'rb').read()
t, n = struct.unpack_from('<II', d, 0)
bounds = struct.unpack_from('<4i', d, 8); frame = struct.unpack_from('<4i', d, 24)
sig, ver, nbytes, nrec, nh, res, ndesc, offdesc, npal = struct.unpack_from('<IIIIHHIII', d, 40)
dev = struct.unpack_from('<2i', d, 72); mm = struct.unpack_from('<2i', d, 80); um = struct.unpack_from('<2i', d, 100)
desc = d[offdesc:offdesc + 2 * ndesc].decode('utf-16-le')
at, count, kinds = 0, 0, []
while at < len(d):
    k, s = struct.unpack_from('<II', d, at)
    assert s >= 8 and s % 4 == 0, (at, s)
    kinds.append(k); count += 1; at += s
    if k == 14: break
print(t, hex(sig), ver, nbytes == len(d), at == len(d), nrec == count, kinds[-1], frame, dev, mm, um, nh, repr(desc), n % 4,
      bounds[0] <= bounds[2] and bounds[1] <= bounds[3], sorted(set(kinds)))
)PY";
  std::ofstream(tmp.file("check.py")) << script;
  const std::string out = runTool("python3 " + quoted(tmp.file("check.py")) + " " + quoted(path));
  EXPECT_EQ(out,
            "1 0x464d4520 65536 True True True 14 (0, 0, 2300, 2300) (1920, 1080) (508, 286) (508000, 286000) 3 "
            "'Formpen\\x00stamp\\x00\\x00' 0 True [1, 5, 14, 17, 18, 22, 24, 27, 33, 34, 37, 39, 40, 42, 43, 54, 59, 60, "
            "61, 67, 82, 84, 95]\n");
}

TEST(Emf, PlaybackDrawsWhatTheContextDrawsAndWhatEmf2svgDraws) {
  TempDir tmp;
  const std::string path = tmp.file("stamp.emf");
  ASSERT_TRUE(recordStamp(path));
  const std::vector<uint8_t> bytes = slurp(path);
  // 23 mm at 96 dpi is 86.9 pixels; four times that to see the details.
  const int w = 348, h = 348;
  Surface played(w, h);
  playInto(played, bytes, w, h);
  EXPECT_GT(played.inked(), 2000);
  // Red ring, green square, blue text where they belong.
  EXPECT_EQ(played.at(w / 2, h - 1 - 150 * h / 2300 - 2), 0xFF0000u);  // the ring's bottom
  EXPECT_EQ(played.at(w / 2, 1150 * h / 2300), 0x00A000u);            // inside the square
  EXPECT_EQ(played.at(10, 10), 0xFFFFFFu);
  ASSERT_TRUE(played.png(tmp.file("played.png")));

  // At the reference's own 96 dpi the playing draws what the calls draw.
  Surface direct(87, 87), small(87, 87);
  drawStamp(direct.dc);
  SetMapMode(small.dc, MM_HIMETRIC);
  ASSERT_TRUE(gdi::playMetafile(small.dc, bytes.data(), bytes.size(), RECT{0, 0, 2300, -2300}, nullptr));
  int differ = 0;
  for (int y = 0; y < 87; ++y)
    for (int x = 0; x < 87; ++x) differ += direct.at(x, y) != small.at(x, y);
  EXPECT_LT(differ, 87 * 87 / 100);
  EXPECT_GT(direct.inked(), 300);

  if (!haveTool("emf2svg-conv") || !haveTool("rsvg-convert") || !haveTool("compare")) GTEST_SKIP() << "no emf2svg";
  int status = -1;
  runTool("emf2svg-conv -i " + quoted(path) + " -o " + quoted(tmp.file("stamp.svg")) + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  std::ifstream in(tmp.file("stamp.svg"));
  std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // emf2svg places the bounds at the origin (a translate of minus their
  // corner) and leaves geometric pen widths in logical units: the test puts
  // them in pixels (96 / 2540 a hundredth of a millimetre) before rendering.
  fptest::Match m;
  ASSERT_TRUE(fptest::Search(svg, R"re(width="([0-9.]+)" height="([0-9.]+)">\s*<g transform="translate\(([-0-9.]+), ([-0-9.]+)\)")re", &m));
  const double sw = std::stod(m[1].str()), sh = std::stod(m[2].str()), tx = std::stod(m[3].str()), ty = std::stod(m[4].str());
  svg = fptest::Regex(R"re(stroke-width="100\.0000")re").replace(svg, "stroke-width=\"3.7795\"");
  std::ofstream(tmp.file("fixed.svg")) << svg;
  const int zoom = 4, zw = int(std::lround(sw * zoom)), zh = int(std::lround(sh * zoom));
  runTool("rsvg-convert -b white -w " + std::to_string(zw) + " -h " + std::to_string(zh) + " -o " +
              quoted(tmp.file("oracle.png")) + " " + quoted(tmp.file("fixed.svg")) + " 2>&1",
          &status);
  ASSERT_EQ(status, 0);
  Surface ours(zw, zh);
  SetMapMode(ours.dc, MM_ANISOTROPIC);
  SetWindowExtEx(ours.dc, 2540, -2540, nullptr);
  SetViewportExtEx(ours.dc, 96 * zoom, 96 * zoom, nullptr);
  SetViewportOrgEx(ours.dc, int(std::lround(tx * zoom)), int(std::lround(ty * zoom)), nullptr);
  ASSERT_TRUE(gdi::playMetafile(ours.dc, bytes.data(), bytes.size(), RECT{0, 0, 2300, -2300}, nullptr));
  ASSERT_TRUE(ours.png(tmp.file("ours.png")));
  // Pixels that differ by more than a third: anti-aliasing, the outline's
  // edge and the glyph's rasterisation apart, the two drawings agree.
  const std::string ae = runTool("compare -metric AE -fuzz 33% " + quoted(tmp.file("ours.png")) + " " +
                                 quoted(tmp.file("oracle.png")) + " null: 2>&1");
  EXPECT_LT(std::atof(ae.c_str()), 0.03 * zw * zh) << ae;
}

namespace {

uint32_t get32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) | (uint32_t(d[at + 3]) << 24);
}
void put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
}
// Offset of the first record of a type; 0 when there is none.
size_t findRecord(const std::vector<uint8_t>& d, uint32_t type) {
  for (size_t at = 0; at + 8 <= d.size(); at += get32(d, at + 4))
    if (get32(d, at) == type) return at;
  return 0;
}

// A Windows metafile built word by word.
struct Wmf {
  std::vector<uint8_t> bytes;
  void w(int v) { bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(unsigned(v) >> 8)); }
  void record(int function, std::initializer_list<int> words) {
    const uint32_t size = 3 + uint32_t(words.size());
    w(int(size & 0xFFFF)), w(int(size >> 16)), w(function);
    for (int v : words) w(v);
  }
  // Header of a metafile with two objects; a placeable one first when asked.
  explicit Wmf(bool placeable) {
    if (placeable) {
      w(0xCDD7), w(0x9AC6), w(0);
      for (int v : {0, 0, 400, 400}) w(v);
      w(1440), w(0), w(0), w(0);
    }
    for (int v : {1, 9, 0x0300, 0, 0, 2, 0, 0, 0}) w(v);
  }
  std::vector<uint8_t> finish() {
    record(0, {});
    return bytes;
  }
};

// A red rectangle without outline over (100, 100) - (300, 200) of a 400 x 400 picture.
std::vector<uint8_t> redRectangle(bool placeable) {
  Wmf m(placeable);
  if (!placeable) m.record(0x020B, {0, 0}), m.record(0x020C, {400, 400});
  m.record(0x02FC, {0, 0x00FF, 0x0000, 0});  // solid red brush: style, COLORREF, hatch
  m.record(0x012D, {0});
  m.record(0x02FA, {5, 0, 0, 0, 0});  // null pen
  m.record(0x012D, {1});
  m.record(0x041B, {200, 300, 100, 100});  // bottom, right, top, left
  return m.finish();
}

}  // namespace

// A metafile played into a metafile context (whole or through an enumeration) is recorded
// there: the recording, played back, draws what playing it straight onto pixels draws, under
// the context's own mapping, and the context's mapping and objects are its own again afterwards.
TEST(Emf, PlayedIntoARecordingAsOntoPixels) {
  HDC inner = CreateEnhMetaFileW(nullptr, nullptr, &kFrame, nullptr);
  ASSERT_NE(inner, nullptr);
  drawStamp(inner);
  HENHMETAFILE stamp = CloseEnhMetaFile(inner);
  ASSERT_NE(stamp, nullptr);
  // 480 pixels at 96 dpi: 12700 hundredths of a millimetre.
  const int side = 480;
  auto draw = [&](HDC dc) {
    SetGraphicsMode(dc, GM_ADVANCED);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 200, 200, nullptr);
    SetViewportExtEx(dc, 400, 400, nullptr);
    const XFORM shift{1, 0, 0, 1, 10, 5};
    SetWorldTransform(dc, &shift);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HPEN green = CreatePen(PS_SOLID, 3, RGB(0, 255, 0));
    HGDIOBJ oldBrush = SelectObject(dc, obj(blue)), oldPen = SelectObject(dc, obj(green));
    // Played whole, then record by record through an enumeration.
    const RECT first{0, 0, 80, 80}, second{170, 20, 90, 100};
    EXPECT_TRUE(PlayEnhMetaFile(dc, stamp, &first));
    auto each = [](HDC on, HANDLETABLE* table, const ENHMETARECORD* record, int objects, LPARAM) -> int {
      return PlayEnhMetaFileRecord(on, table, record, UINT(objects));
    };
    EXPECT_TRUE(EnumEnhMetaFile(dc, stamp, each, 0, &second));
    Rectangle(dc, 20, 150, 60, 190);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(obj(blue));
    DeleteObject(obj(green));
  };
  Surface direct(side, side);
  draw(direct.dc);
  const RECT frame{0, 0, 12700, 12700};
  HDC outer = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  ASSERT_NE(outer, nullptr);
  draw(outer);
  HENHMETAFILE page = CloseEnhMetaFile(outer);
  ASSERT_NE(page, nullptr);
  Surface played(side, side);
  const RECT all{0, 0, side, side};
  ASSERT_TRUE(PlayEnhMetaFile(played.dc, page, &all));
  // Edges may fall a pixel otherwise (the recording rounds on another grid); nothing moves.
  auto close = [](uint32_t a, uint32_t b) {
    for (int sh : {0, 8, 16})
      if (std::abs(int(a >> sh & 0xFF) - int(b >> sh & 0xFF)) > 96) return false;
    return true;
  };
  int differ = 0;
  for (int y = 1; y + 1 < side; ++y)
    for (int x = 1; x + 1 < side; ++x) {
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = close(played.at(x, y), direct.at(x + dx, y + dy));
      differ += !near;
    }
  EXPECT_GT(direct.inked(), 5000);
  EXPECT_LT(differ, direct.inked() / 200) << differ;
  // The rectangle after the stamps is drawn with the context's own pen and brush.
  EXPECT_EQ(played.at(100, 350), 0x0000FFu);
  EXPECT_EQ(played.at(60, 350), 0x00FF00u);
  DeleteEnhMetaFile(page);
  DeleteEnhMetaFile(stamp);
}

TEST(Emf, WindowsMetafilesPlayWithAndWithoutThePlaceableHeader) {
  for (bool placeable : {true, false}) {
    SCOPED_TRACE(placeable);
    const std::vector<uint8_t> bytes = redRectangle(placeable);
    gdi::MetafileInfo info;
    std::string error;
    ASSERT_TRUE(gdi::inspectMetafile(bytes.data(), bytes.size(), &info, &error)) << error;
    EXPECT_EQ(info.kind, placeable ? gdi::MetafileKind::kPlaceableWmf : gdi::MetafileKind::kWmf);
    EXPECT_EQ(info.frame.right, 400);
    EXPECT_EQ(info.unitsPerInch, placeable ? 1440 : 0);
    Surface s(40, 40);
    ASSERT_TRUE(gdi::playMetafile(s.dc, bytes.data(), bytes.size(), RECT{0, 0, 40, 40}, &error)) << error;
    EXPECT_EQ(s.at(15, 15), 0xFF0000u);
    EXPECT_EQ(s.at(29, 19), 0xFF0000u);
    EXPECT_EQ(s.at(5, 5), 0xFFFFFFu);
    EXPECT_EQ(s.at(15, 25), 0xFFFFFFu);
    EXPECT_EQ(s.inked(), 20 * 10);
  }
}

TEST(Emf, DeletedObjectsFreeTheirSlotsAndStockObjectsNeedNone) {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &kFrame, nullptr);
  ASSERT_NE(dc, nullptr);
  for (int i = 0; i < 3; ++i) {
    HBRUSH b = CreateSolidBrush(RGB(i, 0, 0));
    HGDIOBJ old = SelectObject(dc, obj(b));
    Rectangle(dc, 0, 0, 10, 10);
    SelectObject(dc, old);
    DeleteObject(obj(b));
  }
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER h{};
  ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
  EXPECT_EQ(h.nHandles, 2u);  // the metafile itself and one brush slot, used three times
  std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
  EXPECT_EQ(get32(bytes, findRecord(bytes, EMR_DELETEOBJECT) + 8), 1u);
  // The brush's creation, three times over, and the stock brush by its index.
  int creates = 0;
  uint32_t lastSelect = 0;
  for (size_t at = 0; at < bytes.size(); at += get32(bytes, at + 4)) {
    creates += get32(bytes, at) == EMR_CREATEBRUSHINDIRECT;
    if (get32(bytes, at) == EMR_SELECTOBJECT) lastSelect = get32(bytes, at + 8);
  }
  EXPECT_EQ(creates, 3);
  EXPECT_EQ(lastSelect, 0x80000000u | BLACK_BRUSH);
  // The bytes come back as a metafile; an unwritable file gives none.
  HENHMETAFILE again = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
  EXPECT_NE(again, nullptr);
  DeleteEnhMetaFile(again);
  DeleteEnhMetaFile(emf);
  HDC bad = CreateEnhMetaFileW(nullptr, u"/no/such/folder/x.emf", &kFrame, nullptr);
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(CloseEnhMetaFile(bad), nullptr);
  const RECT empty{0, 0, 0, 10};
  EXPECT_EQ(CreateEnhMetaFileW(nullptr, nullptr, &empty, nullptr), nullptr);
}

TEST(Emf, DamagedFilesAreRefusedAndDrawNothing) {
  TempDir tmp;
  ASSERT_TRUE(recordStamp(tmp.file("s.emf")));
  const std::vector<uint8_t> good = slurp(tmp.file("s.emf"));
  const size_t poly = findRecord(good, EMR_POLYBEZIERTO), text = findRecord(good, EMR_EXTTEXTOUTW);
  const size_t second = get32(good, 4);  // the record after the header
  ASSERT_TRUE(poly && text);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"cut in half", [](std::vector<uint8_t>& d) { d.resize(d.size() / 2); }},
      {"cut before the end record", [](std::vector<uint8_t>& d) { d.resize(d.size() - 20), put32(d, 48, uint32_t(d.size())); }},
      {"header counts more bytes", [](std::vector<uint8_t>& d) { put32(d, 48, uint32_t(d.size() + 4)); }},
      {"record size past the end", [&](std::vector<uint8_t>& d) { put32(d, second + 4, 0x7FFFFFF0u); }},
      {"record size zero", [&](std::vector<uint8_t>& d) { put32(d, second + 4, 0); }},
      {"record size not a multiple of four", [&](std::vector<uint8_t>& d) { put32(d, second + 4, 10); }},
      {"point count lies", [&](std::vector<uint8_t>& d) { put32(d, poly + 24, 0x40000000u); }},
      {"character count lies", [&](std::vector<uint8_t>& d) { put32(d, text + 44, 0x20000000u); }},
      {"advances outside", [&](std::vector<uint8_t>& d) { put32(d, text + 72, 0xFFFFFFF0u); }},
      {"a second header", [&](std::vector<uint8_t>& d) { put32(d, second, EMR_HEADER); }},
      {"empty frame", [](std::vector<uint8_t>& d) { put32(d, 32, 0); }},
      {"no reference device", [](std::vector<uint8_t>& d) { put32(d, 72, 0); }},
      {"wmf record size past the end", [](std::vector<uint8_t>& d) { d = redRectangle(true), put32(d, 22 + 18, 0x00FFFFFF); }},
      {"wmf polygon count lies", [](std::vector<uint8_t>& d) {
         Wmf m(true);
         m.record(0x0324, {30000, 0, 0, 10, 10});
         d = m.finish();
       }},
      {"wmf without end", [](std::vector<uint8_t>& d) { d = redRectangle(false), d.resize(d.size() - 6); }},
      {"neither kind", [](std::vector<uint8_t>& d) { d.assign(64, 0x41); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    std::string error;
    EXPECT_FALSE(gdi::inspectMetafile(bytes.data(), bytes.size(), nullptr, &error));
    EXPECT_FALSE(error.empty());
    Surface s(40, 40);
    EXPECT_FALSE(gdi::playMetafile(s.dc, bytes.data(), bytes.size(), RECT{0, 0, 40, 40}, nullptr));
    EXPECT_EQ(s.inked(), 0);
    EXPECT_EQ(SetEnhMetaFileBits(UINT(bytes.size()), bytes.data()), nullptr);
  }
}

TEST(Emf, EveryRecordKindOfTheSeedsPlays) {
  // The fuzz seeds use every kind the player draws (tools/fixtures/gdi/make_metafile_seeds.py);
  // inputs a fuzz run found are kept in found/ and draw what they draw.
  const fs::path dir = fs::path(FORMPEN_SOURCE_DIR) / "platform/gdi/fuzz/corpus/metafile";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<uint8_t> bytes = slurp(entry.path().string());
    std::string error;
    gdi::MetafileInfo info;
    ASSERT_TRUE(gdi::inspectMetafile(bytes.data(), bytes.size(), &info, &error)) << error;
    Surface s(96, 96);
    SetMapMode(s.dc, MM_HIMETRIC);
    ASSERT_TRUE(gdi::playMetafile(s.dc, bytes.data(), bytes.size(), RECT{0, 0, 2540, -2540}, &error)) << error;
    EXPECT_GT(s.inked(), 200);
    ++files;
  }
  EXPECT_EQ(files, 5);
}

// The inputs fuzz runs found (huge pens, curves and text, whole-range boxes) play onto
// the fuzz entry's surface in moments each, the second time from kept shapes too; they
// took minutes or gigabytes once.
TEST(Emf, FoundInputsPlayQuickly) {
  const fs::path dir = fs::path(FORMPEN_SOURCE_DIR) / "platform/gdi/fuzz/corpus/metafile/found";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<uint8_t> bytes = slurp(entry.path().string());
    const double start = fptest::CpuSeconds();
    for (int round = 0; round < 2; ++round) {
      Surface s(48, 48);
      SetMapMode(s.dc, MM_HIMETRIC);
      gdi::playMetafile(s.dc, bytes.data(), bytes.size(), RECT{0, 0, 1270, -1270}, nullptr);
    }
    EXPECT_LT(fptest::CpuSeconds() - start, 3 * fptest::kSanitizerSlowdown);
    ++files;
  }
  EXPECT_GE(files, 5);
}

// Device-independent bits stretched over a rectangle: drawn on a context, recorded in
// a metafile (JPEG bits as they are) and played back as drawn; a metafile whose
// picture is JPEG plays, drawing nothing of it.
TEST(Emf, StretchedBitsDrawRecordAndPlay) {
  // 2 x 1 pixels, bottom-up, 24 bits: red, blue.
  const uint8_t bits[8] = {0, 0, 255, 255, 0, 0, 0, 0};
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  Surface direct(40, 20);
  EXPECT_EQ(StretchDIBits(direct.dc, 0, 0, 40, 20, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(direct.at(5, 10), 0xFF0000u);
  EXPECT_EQ(direct.at(35, 10), 0x0000FFu);

  const uint8_t jpeg[6] = {0xFF, 0xD8, 0xFF, 0xD9, 0, 0};
  BITMAPINFO jinfo{};
  jinfo.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, 8, 1, 0, BI_JPEG, 4, 0, 0, 0, 0};
  EXPECT_EQ(StretchDIBits(direct.dc, 0, 0, 8, 8, 0, 0, 8, 8, jpeg, &jinfo, DIB_RGB_COLORS, SRCCOPY), 0)
      << "JPEG bits are for metafiles only";

  const RECT frame{0, 0, 1058, 529};  // 40 x 20 pixels at 96 dpi
  HDC meta = CreateEnhMetaFileW(direct.dc, nullptr, &frame, nullptr);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(StretchDIBits(meta, 0, 0, 40, 20, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(StretchDIBits(meta, 0, 0, 8, 8, 0, 0, 8, 8, jpeg, &jinfo, DIB_RGB_COLORS, SRCCOPY), 8);
  HENHMETAFILE emf = CloseEnhMetaFile(meta);
  ASSERT_NE(emf, nullptr);
  std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
  ENHMETAHEADER h{};
  GetEnhMetaFileHeader(emf, sizeof h, &h);
  DeleteEnhMetaFile(emf);
  EXPECT_EQ(h.rclBounds.left, 0);
  EXPECT_EQ(h.rclBounds.right, 40);
  EXPECT_EQ(h.rclBounds.bottom, 20);
  // The second picture's bits are the JPEG's, whole.
  size_t at = h.nSize, pictures = 0;
  std::vector<uint8_t> kept;
  while (at + 8 <= bytes.size()) {
    uint32_t type, size;
    std::memcpy(&type, &bytes[at], 4), std::memcpy(&size, &bytes[at + 4], 4);
    if (type == EMR_STRETCHDIBITS && ++pictures == 2) {
      uint32_t off, n;
      std::memcpy(&off, &bytes[at + 56], 4), std::memcpy(&n, &bytes[at + 60], 4);
      kept.assign(bytes.begin() + at + off, bytes.begin() + at + off + n);
    }
    at += size;
  }
  EXPECT_EQ(kept, std::vector<uint8_t>(jpeg, jpeg + 4));

  Surface played(40, 20);
  std::string why;
  ASSERT_TRUE(gdi::playMetafile(played.dc, bytes.data(), bytes.size(), RECT{0, 0, 40, 20}, &why)) << why;
  EXPECT_EQ(played.at(5, 10), 0xFF0000u);
  EXPECT_EQ(played.at(35, 10), 0x0000FFu);
}

}  // namespace emf_test
