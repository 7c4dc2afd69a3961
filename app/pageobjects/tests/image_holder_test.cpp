// The picture store: byte-identical files share one entry, refused files leave
// nothing behind, sizes explicit or the picture's own; the screen canvas draws
// a holder whole or a part of it clipped to the destination.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "fake_document.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_image_holder.h"
#include "foundation/cux_archive.h"

namespace image_holder_test {

namespace fs = std::filesystem;
using doctest::TempDir;

namespace {

std::string Picture(const char* name) { return std::string(FORMPEN_SOURCE_DIR) + "/app/pageobjects/tests/data/" + name; }
icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

// Temporary files go to a folder of the test's own while it runs.
struct PrivateTmp {
  TempDir dir;
  std::string previous;
  bool had;
  PrivateTmp() {
    const char* p = std::getenv("TMPDIR");
    had = p != nullptr;
    if (p) previous = p;
    setenv("TMPDIR", dir.path.c_str(), 1);
  }
  ~PrivateTmp() {
    if (had)
      setenv("TMPDIR", previous.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  size_t files() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir.path)) n += e.is_regular_file();
    return n;
  }
};

uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  return *reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(s) + 4 * x) & 0xFFFFFF;
}

}  // namespace

TEST(ImageList, SameBytesShareOneEntry) {
  PrivateTmp tmp;
  doctest::FakeObjectDocument doc;
  CPWImageList& list = doc.m_imageList;
  const SIZE size{1000, 500};
  const int32_t first = list.AddImage(&doc, U(Picture("quadrants.png")));
  ASSERT_EQ(first, 1);
  EXPECT_EQ(list.AddImage(&doc, U(Picture("quadrants.png"))), first);
  // A byte-identical copy under another name and with a size: the first id, size ignored.
  EXPECT_EQ(list.AddImage(&doc, U(Picture("quadrants_copy.img")), &size), first);
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(doc.m_nextImageId, 2);
  EXPECT_EQ(list.GetImageHolder(first)->m_cx, 0);
  EXPECT_EQ(tmp.files(), 1u);
  // Another picture gets the next id and keeps its size.
  const int32_t second = list.AddImage(&doc, U(Picture("gray.png")), &size);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(list.GetImageHolder(second)->GetImageSize().cx, 1000);
  // Bytes from a stream are compared the same way.
  std::ifstream in(Picture("quadrants.png"), std::ios::binary);
  EXPECT_EQ(list.AddImageStream(&doc, in), first);
  // A removed id leaves a gap: ids are not reused.
  list.RemoveImage(second);
  list.RemoveImage(77);
  EXPECT_EQ(list.GetImageHolder(second), nullptr);
  EXPECT_EQ(tmp.files(), 1u);
  EXPECT_EQ(list.AddImage(&doc, U(Picture("gray.png"))), 3);
  list.RemoveAll();
  EXPECT_EQ(tmp.files(), 0u);
}

TEST(ImageList, RefusedFilesLeaveNothing) {
  PrivateTmp tmp;
  doctest::FakeObjectDocument doc;
  for (const std::string& f : {Picture("not_a_picture.png"), Picture("missing.png"),
                               std::string(FORMPEN_SOURCE_DIR) + "/kits/viewkit/tests/data/truncated.png"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(doc.m_imageList.AddImage(&doc, U(f)), -1);
  }
  EXPECT_EQ(doc.m_imageList.AddImage(nullptr, U(Picture("gray.png"))), -1);
  EXPECT_EQ(doc.m_imageList.GetCount(), 0u);
  EXPECT_EQ(doc.m_nextImageId, 1);
  EXPECT_EQ(tmp.files(), 0u);
}

TEST(ImageHolder, SizeAndSameBytes) {
  PrivateTmp tmp;
  CPWImageHolder h;
  ASSERT_EQ(h.LoadFromFile(U(Picture("quadrants.png"))), 1);
  // 40 x 20 pixels without a resolution: 96 dpi, 15 twips a pixel.
  EXPECT_EQ(h.GetImageSize().cx, 600);
  EXPECT_EQ(h.GetImageSize().cy, 300);
  h.m_cx = 400;
  EXPECT_EQ(h.GetImageSize().cx, 600);  // both parts needed
  h.m_cy = 200;
  EXPECT_EQ(h.GetImageSize().cx, 400);
  EXPECT_EQ(h.GetImageSize().cy, 200);

  const std::string bytes = [] {
    std::ifstream in(Picture("quadrants.png"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  std::string changed = bytes;
  changed[changed.size() - 1] ^= 1;
  struct Case {
    const char* name;
    std::string content;
    int same;
  };
  const Case cases[] = {{"same.bin", bytes, 1}, {"last.bin", changed, 0}, {"short.bin", bytes.substr(1), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(tmp.dir.file(c.name), std::ios::binary) << c.content;
    EXPECT_EQ(h.IsSameFile(U(tmp.dir.file(c.name))), c.same);
    std::istringstream s(c.content);
    EXPECT_EQ(h.IsSameStream(s), c.same);
  }
  EXPECT_EQ(h.IsSameFile(U(tmp.dir.file("none.bin"))), 0);
  // The holder's file goes with it.
  const std::string file = [&] {
    std::string s;
    h.GetFileName().toUTF8String(s);
    return s;
  }();
  EXPECT_TRUE(fs::exists(file));
  {
    CPWImageHolder other;
    ASSERT_EQ(other.LoadFromFile(U(Picture("gray.png"))), 1);
    EXPECT_EQ(other.IsSameFile(U(Picture("gray.png"))), 1);
  }
  EXPECT_EQ(tmp.files(), 1u + 3u);
}

// A picture is read through the walk of the writes: never through another user's
// link in a folder others may write (the check before may have seen another file
// there); the user's own link is followed.
TEST(ImageHolder, APictureIsNotReadThroughAnotherUsersLink) {
  PrivateTmp tmp;
  TempDir dir;
  const std::string shared = dir.file("shared");
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  fs::create_symlink(Picture("gray.png"), shared + "/mine.png");
  CPWImageHolder mine;
  EXPECT_EQ(mine.LoadFromFile(U(shared + "/mine.png")), 1);
  if (::geteuid() != 0) GTEST_SKIP() << "another user's links (nobody) need root";
  fs::create_symlink(Picture("gray.png"), shared + "/theirs.png");
  ASSERT_EQ(::lchown((shared + "/theirs.png").c_str(), 65534, 65534), 0);
  CPWImageHolder theirs;
  EXPECT_EQ(theirs.LoadFromFile(U(shared + "/theirs.png")), 0);
}

TEST(GdiCanvas, DrawsAHolderWholeOrAPartClipped) {
  CPWImageHolder h;
  ASSERT_EQ(h.LoadFromFile(U(Picture("quadrants.png"))), 1);
  h.m_cx = 400;
  h.m_cy = 200;
  // The whole rectangle for source (100, 50, 300, 150) into (0, 0, 2000, 1000).
  const RECT whole = CPWGdiCanvas::WholeImageRect(RECT{0, 0, 2000, 1000}, RECT{100, 50, 300, 150}, h.GetImageSize());
  EXPECT_EQ(whole.left, -1000);
  EXPECT_EQ(whole.top, -500);
  EXPECT_EQ(whole.right, 3000);
  EXPECT_EQ(whole.bottom, 1500);

  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240, 120);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  HDC dc = gdi::createContextForSurface(s, 96);
  {
    CPWGdiCanvas canvas(dc, nullptr);
    // The middle part: a quarter of each quadrant, each filling a quarter of dest.
    canvas.SaveState();
    const RECT source{100, 50, 300, 150};
    canvas.DrawImage(h, RECT{20, 10, 220, 110}, &source);
    canvas.RestoreState();
  }
  EXPECT_EQ(PixelAt(s, 60, 30), 0xFF0000u);   // red
  EXPECT_EQ(PixelAt(s, 180, 30), 0x00FF00u);  // green
  EXPECT_EQ(PixelAt(s, 60, 90), 0x0000FFu);   // blue
  EXPECT_EQ(PixelAt(s, 180, 90), 0xFFFF00u);  // yellow
  // Nothing outside dest, and the clip is gone afterwards.
  for (POINT p : {POINT{10, 30}, POINT{230, 90}, POINT{60, 5}, POINT{180, 115}}) EXPECT_EQ(PixelAt(s, p.x, p.y), 0xFFFFFFu);
  {
    CPWGdiCanvas canvas(dc, nullptr);
    canvas.DrawImage(h, RECT{0, 0, 40, 20}, nullptr);
  }
  EXPECT_EQ(PixelAt(s, 5, 5), 0xFF0000u);
  EXPECT_EQ(PixelAt(s, 35, 15), 0xFFFF00u);
  DeleteDC(dc);
  cairo_surface_destroy(s);
}

TEST(ImageList, ClipboardBitmapsRegisterOnce) {
  PrivateTmp tmp;
  doctest::FakeObjectDocument doc;
  // A packed 2 x 2, 24-bit bitmap: header, then bottom-up rows padded to 4 bytes.
  std::string dib(40, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, 2);
  put32(8, 2);
  dib[12] = 1;
  dib[14] = 24;
  const char row[8] = {'\0', '\0', '\xFF', '\0', '\xFF', '\0', 0, 0};  // red, green
  dib.append(row, 8).append(row, 8);
  const int32_t id = doc.m_imageList.AddClipboardImage(&doc, 8, dib.data(), dib.size());
  ASSERT_EQ(id, 1);
  EXPECT_EQ(doc.m_imageList.AddClipboardImage(&doc, 8, dib.data(), dib.size()), id);
  EXPECT_EQ(doc.m_imageList.GetImageHolder(id)->GetImage().getPixelSize().cx, 2);
  // Other formats, a cut block and metafile bytes the image document cannot read add nothing.
  EXPECT_EQ(doc.m_imageList.AddClipboardImage(&doc, 2, dib.data(), dib.size()), -1);
  EXPECT_EQ(doc.m_imageList.AddClipboardImage(&doc, 8, dib.data(), 20), -1);
  EXPECT_EQ(doc.m_imageList.AddClipboardImage(&doc, 14, "EMF?", 4), -1);
  EXPECT_EQ(doc.m_imageList.GetCount(), 1u);
  EXPECT_EQ(tmp.files(), 1u);
}

TEST(ImageList, LegacyRecordCarriesTheUsedPictures) {
  PrivateTmp tmp;
  doctest::FakeObjectDocument doc;
  const int32_t a = doc.m_imageList.AddImage(&doc, U(Picture("quadrants.png")));
  const int32_t b = doc.m_imageList.AddImage(&doc, U(Picture("gray.png")));
  // Ids in use: b and one no picture holds.
  const std::map<int32_t, int32_t> used{{b, b}, {99, 99}};
  std::ostringstream out;
  {
    CUXArchive ar(out);
    doc.m_imageList.Serialize(ar, &used);
    ar.Close();
  }
  const std::string bytes = out.str();
  CPWImageList back;
  CUXArchive in(bytes.data(), bytes.size());
  back.Serialize(in);
  EXPECT_EQ(back.GetImageIds(), std::vector<int32_t>{b});
  EXPECT_EQ(back.GetImageHolder(b)->IsSameFile(U(Picture("gray.png"))), 1);
  EXPECT_EQ(back.GetImageHolder(b)->GetImageSize().cx, 120);  // 8 pixels at 96 dpi
  EXPECT_EQ(back.GetImageHolder(a), nullptr);
  // An empty list: the end tag follows the count.
  std::ostringstream empty;
  {
    CUXArchive ar(empty);
    CPWImageList none;
    none.Serialize(ar);
    ar.Close();
  }
  EXPECT_EQ(empty.str(), std::string("\x02\x01\x00\x04\x00\x00\x00\x00\x02\xFF\xFF", 11));
  // A record cut short ends the load with the archive's exception.
  CPWImageList cut;
  CUXArchive short_(bytes.data(), bytes.size() - 10);
  EXPECT_THROW(cut.Serialize(short_), CUXArchiveException);
}

}  // namespace image_holder_test
