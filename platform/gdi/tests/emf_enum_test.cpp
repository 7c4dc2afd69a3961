// Record-by-record playing (EnumEnhMetaFile, PlayEnhMetaFileRecord) and the
// block transfers with bitmaps and masks that the player draws.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"
#include "white_surface.h"

namespace emf_enum_test {

using gdi_test::WhiteSurface;

// Little-endian bytes of one record or file.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Bytes& i32(int32_t v) { return u32(uint32_t(v)); }
  Bytes& f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  Bytes& u16(uint16_t v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
    return *this;
  }
  Bytes& add(const std::vector<uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  void pad() {
    while (b.size() % 4) b.push_back(0);
  }
};

// A record: its type, its size filled in.
std::vector<uint8_t> record(uint32_t type, const Bytes& body) {
  Bytes r;
  r.u32(type).u32(uint32_t(8 + body.b.size())).add(body.b);
  r.pad();
  const uint32_t n = uint32_t(r.b.size());
  std::memcpy(&r.b[4], &n, 4);
  return r.b;
}

// An EMF whose reference pixels are the 96-dpi pixels of a 48 x 48 frame.
std::vector<uint8_t> emfOf(const std::vector<std::vector<uint8_t>>& records, uint16_t handles = 4) {
  Bytes body;
  for (const auto& r : records) body.add(r);
  Bytes eof;
  eof.u32(0).u32(16).u32(20);
  body.add(record(EMR_EOF, eof));
  Bytes h;
  h.u32(EMR_HEADER).u32(108);
  h.i32(0).i32(0).i32(47).i32(47);      // bounds
  h.i32(0).i32(0).i32(1270).i32(1270);  // frame: 12.7 mm
  h.u32(ENHMETA_SIGNATURE).u32(0x10000).u32(uint32_t(108 + body.b.size())).u32(uint32_t(records.size() + 2));
  h.u16(handles).u16(0).u32(0).u32(0).u32(0);
  h.i32(960).i32(960).i32(254).i32(254);  // 96 dpi
  h.u32(0).u32(0).u32(0).i32(254000).i32(254000);
  h.add(body.b);
  return h.b;
}

// A packed 24-bit DIB, rows bottom-up, of colours given top row first (0xRRGGBB).
struct Dib {
  std::vector<uint8_t> info, bits;
};
Dib colourDib(int w, int h, const std::vector<uint32_t>& topDown) {
  Dib d;
  Bytes i;
  const int stride = (w * 3 + 3) / 4 * 4;
  i.u32(40).i32(w).i32(h).u16(1).u16(24).u32(BI_RGB).u32(uint32_t(stride * h)).i32(0).i32(0).u32(0).u32(0);
  d.info = i.b;
  d.bits.assign(size_t(stride) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = topDown[size_t(y) * w + x];
      uint8_t* p = &d.bits[size_t(h - 1 - y) * stride + size_t(x) * 3];
      p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
    }
  return d;
}
// A one-bit DIB (black and white palette), top-down rows, set where the string has '1'.
Dib maskDib(int w, int h, const std::string& topDown) {
  Dib d;
  Bytes i;
  i.u32(40).i32(w).i32(-h).u16(1).u16(1).u32(BI_RGB).u32(0).i32(0).i32(0).u32(2).u32(0);
  i.u32(0).u32(0xFFFFFF);
  d.info = i.b;
  const int stride = (w + 31) / 32 * 4;
  d.bits.assign(size_t(stride) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (topDown[size_t(y) * w + x] == '1') d.bits[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
  return d;
}

void xformIdentity(Bytes& r) { r.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0); }

std::vector<uint8_t> bitblt(int x, int y, int w, int h, DWORD rop, const Dib* src, int sx = 0, int sy = 0) {
  Bytes r;
  r.i32(0).i32(0).i32(0).i32(0);
  r.i32(x).i32(y).i32(w).i32(h).u32(rop).i32(sx).i32(sy);
  xformIdentity(r);
  r.u32(0).u32(DIB_RGB_COLORS);
  const uint32_t offBmi = 100, offBits = src ? offBmi + uint32_t(src->info.size()) : 0;
  r.u32(src ? offBmi : 0).u32(src ? uint32_t(src->info.size()) : 0).u32(offBits).u32(src ? uint32_t(src->bits.size()) : 0);
  if (src) r.add(src->info).add(src->bits);
  return record(EMR_BITBLT, r);
}

std::vector<uint8_t> maskblt(int x, int y, int w, int h, DWORD rop4, const Dib& src, const Dib& mask, int mx = 0,
                             int my = 0) {
  Bytes r;
  r.i32(0).i32(0).i32(0).i32(0);
  r.i32(x).i32(y).i32(w).i32(h).u32(rop4).i32(0).i32(0);
  xformIdentity(r);
  r.u32(0).u32(DIB_RGB_COLORS);
  const uint32_t offBmi = 128, offBits = offBmi + uint32_t(src.info.size());
  const uint32_t offMask = offBits + uint32_t(src.bits.size()), offMaskBits = offMask + uint32_t(mask.info.size());
  r.u32(offBmi).u32(uint32_t(src.info.size())).u32(offBits).u32(uint32_t(src.bits.size()));
  r.i32(mx).i32(my).u32(DIB_RGB_COLORS).u32(offMask).u32(uint32_t(mask.info.size())).u32(offMaskBits);
  r.u32(uint32_t(mask.bits.size()));
  r.add(src.info).add(src.bits).add(mask.info).add(mask.bits);
  return record(EMR_MASKBLT, r);
}

std::vector<uint8_t> stretchdib(int x, int y, int w, int h, const Dib& src, int sw, int sh) {
  Bytes r;
  r.i32(0).i32(0).i32(0).i32(0);
  r.i32(x).i32(y).i32(0).i32(0).i32(sw).i32(sh);
  r.u32(80).u32(uint32_t(src.info.size())).u32(80 + uint32_t(src.info.size())).u32(uint32_t(src.bits.size()));
  r.u32(DIB_RGB_COLORS).u32(SRCCOPY).i32(w).i32(h);
  r.add(src.info).add(src.bits);
  return record(EMR_STRETCHDIBITS, r);
}

constexpr DWORD makeRop4(DWORD fore, DWORD back) { return ((back << 8) & 0xFF000000u) | fore; }

HENHMETAFILE metafile(const std::vector<uint8_t>& bytes) {
  return SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
}

// What a procedure saw, and its choices.
struct Seen {
  std::vector<DWORD> types;
  std::vector<DWORD> sizes;
  int stopAfter = -1;  // stop after this many records
  bool play = true;
};

int CALLBACK_record(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* rec, int objects, LPARAM data) {
  auto* seen = reinterpret_cast<Seen*>(data);
  seen->types.push_back(rec->iType);
  seen->sizes.push_back(rec->nSize);
  if (seen->play) PlayEnhMetaFileRecord(hdc, table, rec, UINT(objects));
  return int(seen->types.size()) == seen->stopAfter ? 0 : 1;
}

bool samePixels(WhiteSurface& a, WhiteSurface& b, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(EmfEnum, EveryRecordIsHandedOutAndPlaysAsTheWholeFile) {
  // Files of outside writers and the player's seeds: played record by record through the
  // procedure, the pixels equal those of PlayEnhMetaFile.
  const std::string root = FORMPEN_SOURCE_DIR;
  for (const std::string& file : {root + "/drawout/tests/data/metafile/lo_drawing.emf",
                                  root + "/drawout/tests/data/metafile/libemf_drawing.emf",
                                  root + "/platform/gdi/fuzz/corpus/metafile/shapes.emf",
                                  root + "/platform/gdi/fuzz/corpus/metafile/transfers.emf"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = slurp(file);
    HENHMETAFILE emf = metafile(bytes);
    ASSERT_NE(emf, nullptr);
    const RECT dest{10, 10, 250, 170};
    WhiteSurface whole(260, 180), byRecord(260, 180);
    ASSERT_TRUE(PlayEnhMetaFile(whole.dc, emf, &dest));
    Seen seen;
    ASSERT_TRUE(EnumEnhMetaFile(byRecord.dc, emf, CALLBACK_record, reinterpret_cast<LPARAM>(&seen), &dest));
    EXPECT_TRUE(samePixels(whole, byRecord, 260, 180));
    gdi::MetafileInfo info;
    ASSERT_TRUE(gdi::inspectMetafile(bytes.data(), bytes.size(), &info, nullptr));
    ASSERT_EQ(seen.types.size(), info.records);  // (LibreOffice's header counts one fewer)
    EXPECT_EQ(seen.types.front(), EMR_HEADER);
    EXPECT_EQ(seen.types.back(), EMR_EOF);
    size_t total = 0;
    for (DWORD n : seen.sizes) total += n;
    EXPECT_EQ(total, bytes.size());
    DeleteEnhMetaFile(emf);
  }
}

// Comments go in as given. After one of the second record format, a GDI record written outside
// the comments' fallback is preceded by the comment that tells their readers to play GDI again;
// records of the fallback and those after plain comments are not.
TEST(EmfEnum, CommentsAndTheGdiBlocksAfterThem) {
  WhiteSurface surface(8, 8);
  EXPECT_FALSE(GdiComment(surface.dc, 4, reinterpret_cast<const BYTE*>("EMF+")));
  const RECT frame{0, 0, 1000, 1000};
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  const uint8_t plain[5] = {'n', 'o', 't', 'e', '!'};
  const uint8_t plus[16] = {'E', 'M', 'F', '+', 0x03, 0x40, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(GdiComment(dc, sizeof plain, plain));
  MoveToEx(dc, 1, 1, nullptr);  // after a plain comment: as it is
  EXPECT_TRUE(GdiComment(dc, sizeof plus, plus));
  gdi::beginCommentFallback(dc);
  LineTo(dc, 5, 5);  // the fallback
  gdi::endCommentFallback(dc);
  gdi::endCommentFallback(dc);  // one too many changes nothing
  LineTo(dc, 9, 9);  // drawn for itself: announced
  LineTo(dc, 9, 1);  // still in the same block
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  ASSERT_NE(emf, nullptr);
  size_t size = 0;
  const BYTE* d = gdi::metafileBytes(emf, &size);
  std::vector<std::string> seen;
  uint32_t headerSize = 0;
  std::memcpy(&headerSize, d + 4, 4);
  for (size_t at = headerSize; at + 8 <= size;) {
    uint32_t type = 0, n = 0;
    std::memcpy(&type, d + at, 4);
    std::memcpy(&n, d + at + 4, 4);
    std::string name = std::to_string(type);
    if (type == EMR_GDICOMMENT) {
      uint32_t count = 0;
      std::memcpy(&count, d + at + 8, 4);
      name += ":" + std::string(reinterpret_cast<const char*>(d + at + 12), std::min<uint32_t>(count, 4));
      if (count >= 6) name += ":" + std::to_string(d[at + 16] | d[at + 17] << 8);
    }
    seen.push_back(name);
    at += n;
  }
  const std::vector<std::string> expected = {"70:note", "27", "70:EMF+:16387", "54", "70:EMF+:16388", "54", "54",
                                             "14"};
  EXPECT_EQ(seen, expected);
  // GDI players pass over the comments.
  WhiteSurface played(8, 8);
  const RECT dest{0, 0, 8, 8};
  EXPECT_TRUE(PlayEnhMetaFile(played.dc, emf, &dest));
  DeleteEnhMetaFile(emf);
}

TEST(EmfEnum, StoppingAndRefusals) {
  const Dib red = colourDib(1, 1, {0xFF0000});
  const std::vector<uint8_t> bytes = emfOf({bitblt(0, 0, 24, 48, SRCCOPY, &red), bitblt(24, 0, 24, 48, SRCCOPY, &red)});
  HENHMETAFILE emf = metafile(bytes);
  ASSERT_NE(emf, nullptr);
  const RECT dest{0, 0, 48, 48};
  {
    // The procedure ends the playing after the first transfer: the second is not drawn.
    WhiteSurface s(48, 48);
    Seen seen;
    seen.stopAfter = 2;
    EXPECT_FALSE(EnumEnhMetaFile(s.dc, emf, CALLBACK_record, reinterpret_cast<LPARAM>(&seen), &dest));
    EXPECT_EQ(seen.types.size(), 2u);
    EXPECT_EQ(s.at(10, 20), 0xFF0000u);
    EXPECT_EQ(s.at(40, 20), 0xFFFFFFu);
  }
  {
    // Without playing, nothing is drawn.
    WhiteSurface s(48, 48);
    Seen seen;
    seen.play = false;
    EXPECT_TRUE(EnumEnhMetaFile(s.dc, emf, CALLBACK_record, reinterpret_cast<LPARAM>(&seen), &dest));
    EXPECT_EQ(seen.types.size(), 4u);
    EXPECT_EQ(s.at(10, 20), 0xFFFFFFu);
  }
  WhiteSurface s(48, 48);
  Seen seen;
  EXPECT_FALSE(EnumEnhMetaFile(s.dc, emf, CALLBACK_record, reinterpret_cast<LPARAM>(&seen), nullptr));
  EXPECT_FALSE(EnumEnhMetaFile(s.dc, nullptr, CALLBACK_record, 0, &dest));
  EXPECT_FALSE(EnumEnhMetaFile(s.dc, emf, nullptr, 0, &dest));
  EXPECT_TRUE(seen.types.empty());
  DeleteEnhMetaFile(emf);

  // A transfer whose bits run past its record: the file is refused, and the record alone
  // is refused by PlayEnhMetaFileRecord, nothing drawn.
  std::vector<uint8_t> lying = bitblt(0, 0, 48, 48, SRCCOPY, &red);
  const uint32_t far = 1u << 30;
  std::memcpy(&lying[8 + 92], &far, 4);  // offBitsSrc
  EXPECT_EQ(metafile(emfOf({lying})), nullptr);
  EXPECT_FALSE(PlayEnhMetaFileRecord(s.dc, nullptr, reinterpret_cast<const ENHMETARECORD*>(lying.data()), 0));
  std::vector<uint8_t> badMask = maskblt(0, 0, 48, 48, makeRop4(SRCCOPY, DSTCOPY), red, maskDib(1, 1, "1"));
  const uint32_t huge = 0x7FFFFFFF;
  std::memcpy(&badMask[8 + 116], &huge, 4);  // cbBmiMask
  EXPECT_EQ(metafile(emfOf({badMask})), nullptr);
  EXPECT_FALSE(PlayEnhMetaFileRecord(s.dc, nullptr, reinterpret_cast<const ENHMETARECORD*>(badMask.data()), 0));
  EXPECT_EQ(s.at(24, 24), 0xFFFFFFu);
}

TEST(EmfEnum, TransfersWithBitmapsAndMasks) {
  // 2 x 2 source: red green / blue black, stretched 12 pixels a source pixel.
  const Dib four = colourDib(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000});
  const Dib white = colourDib(1, 1, {0xFFFFFF});
  struct Case {
    const char* name;
    std::vector<uint8_t> rec;
    uint32_t backdrop;              // painted first over the whole frame
    uint32_t topLeft, topRight, bottomLeft, bottomRight;  // pixels of the 24 x 24 destination's quarters
  };
  const Dib mask = maskDib(2, 2, "10" "01");
  const std::vector<Case> cases = {
      {"copy", bitblt(0, 0, 2, 2, SRCCOPY, &four), 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x000000},
      {"and over yellow", bitblt(0, 0, 2, 2, SRCAND, &four), 0xFFFF00, 0xFF0000, 0x00FF00, 0x000000, 0x000000},
      {"or over blue", bitblt(0, 0, 2, 2, SRCPAINT, &four), 0x0000FF, 0xFF00FF, 0x00FFFF, 0x0000FF, 0x0000FF},
      {"xor with white", bitblt(0, 0, 2, 2, SRCINVERT, &four), 0xFFFFFF, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF},
      {"inverted copy", bitblt(0, 0, 2, 2, 0x00330008, &four), 0xFFFFFF, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF},
      {"the source from (1, 1)", bitblt(0, 0, 1, 1, SRCCOPY, &four, 1, 1), 0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF,
       0xFFFFFF},
      // Foreground where the mask is set, the backdrop kept elsewhere.
      {"mask keeps the backdrop", maskblt(0, 0, 2, 2, makeRop4(SRCCOPY, DSTCOPY), four, mask), 0x808080, 0xFF0000,
       0x808080, 0x808080, 0x000000},
      {"mask, whiteness behind", maskblt(0, 0, 2, 2, makeRop4(SRCCOPY, WHITENESS), four, mask), 0x808080, 0xFF0000,
       0xFFFFFF, 0xFFFFFF, 0x000000},
      {"mask, and behind", maskblt(0, 0, 2, 2, makeRop4(DSTCOPY, SRCAND), four, mask), 0xFFFF00, 0xFFFF00,
       0x00FF00, 0x000000, 0xFFFF00},
      {"a source-free whiteness", bitblt(0, 0, 2, 2, WHITENESS, nullptr), 0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
       0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The frame's logical space: 2 x 2 units over 24 x 24 pixels.
    Bytes ext, vext, mode;
    mode.u32(MM_ANISOTROPIC);
    ext.i32(2).i32(2);
    vext.i32(24).i32(24);
    const Dib back = colourDib(1, 1, {c.backdrop});
    const std::vector<uint8_t> bytes = emfOf({record(EMR_SETMAPMODE, mode), record(EMR_SETWINDOWEXTEX, ext),
                                              record(EMR_SETVIEWPORTEXTEX, vext),
                                              stretchdib(0, 0, 2, 2, back, 1, 1), c.rec});
    WhiteSurface s(48, 48);
    std::string why;
    ASSERT_TRUE(gdi::playMetafile(s.dc, bytes.data(), bytes.size(), RECT{0, 0, 48, 48}, &why)) << why;
    EXPECT_EQ(s.at(6, 6), c.topLeft);
    EXPECT_EQ(s.at(18, 6), c.topRight);
    EXPECT_EQ(s.at(6, 18), c.bottomLeft);
    EXPECT_EQ(s.at(18, 18), c.bottomRight);
    EXPECT_EQ(s.at(30, 30), 0xFFFFFFu);  // nothing beyond the destination
  }
}

// The repairs a device makes while it plays record by record.
struct Repair {
  HDC memory = nullptr;  // where the last mask transfer was drawn
  HBITMAP bitmap = nullptr;
  double pixel = 0;      // logical length of one device pixel
};

int CALLBACK_repair(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* rec, int objects, LPARAM data) {
  auto* repair = reinterpret_cast<Repair*>(data);
  if (rec->iType == EMR_STRETCHDIBITS) {
    SaveDC(hdc);
    SetStretchBltMode(hdc, HALFTONE);
    PlayEnhMetaFileRecord(hdc, table, rec, UINT(objects));
    RestoreDC(hdc, -1);
    return 1;
  }
  if (rec->iType == EMR_MASKBLT) {
    // Drawn alone into a white bitmap at one pixel a unit, the destination at the origin.
    std::vector<uint8_t> copy(reinterpret_cast<const uint8_t*>(rec), reinterpret_cast<const uint8_t*>(rec) + rec->nSize);
    const int32_t zero = 0, two = 2;
    std::memcpy(&copy[24], &zero, 4), std::memcpy(&copy[28], &zero, 4);
    std::memcpy(&copy[32], &two, 4), std::memcpy(&copy[36], &two, 4);
    repair->bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
    repair->memory = CreateCompatibleDC(nullptr);
    SelectObject(repair->memory, reinterpret_cast<HGDIOBJ>(repair->bitmap));
    PatBlt(repair->memory, 0, 0, 2, 2, WHITENESS);
    PlayEnhMetaFileRecord(repair->memory, table, reinterpret_cast<const ENHMETARECORD*>(copy.data()), UINT(objects));
    return 1;
  }
  POINT p[2] = {{0, 0}, {0, 1}};
  DPtoLP(hdc, p, 2);
  repair->pixel = std::abs(p[1].y - p[0].y);
  PlayEnhMetaFileRecord(hdc, table, rec, UINT(objects));
  return 1;
}

TEST(EmfEnum, RecordsPlayedOnOtherContextsAndWithAnotherStretchMode) {
  // A 1-pixel checker shrunk 2:1: the nearest pixel keeps pure colours, halftone averages
  // them to grey.
  std::vector<uint32_t> checker(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) checker[size_t(y) * 16 + x] = (x + y) % 2 ? 0xFFFFFF : 0x000000;
  const Dib board = colourDib(16, 16, checker);
  const Dib four = colourDib(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000});
  const std::vector<uint8_t> bytes =
      emfOf({stretchdib(0, 0, 8, 8, board, 16, 16), maskblt(20, 20, 2, 2, makeRop4(SRCCOPY, DSTCOPY), four,
                                                            maskDib(2, 2, "10" "01"))});
  HENHMETAFILE emf = metafile(bytes);
  ASSERT_NE(emf, nullptr);
  const RECT dest{0, 0, 48, 48};
  WhiteSurface plain(48, 48), halftone(48, 48);
  ASSERT_TRUE(PlayEnhMetaFile(plain.dc, emf, &dest));
  const uint32_t p = plain.at(3, 3);
  EXPECT_TRUE(p == 0 || p == 0xFFFFFF) << std::hex << p;
  Repair repair;
  ASSERT_TRUE(EnumEnhMetaFile(halftone.dc, emf, CALLBACK_repair, reinterpret_cast<LPARAM>(&repair), &dest));
  const uint32_t g = halftone.at(3, 3);
  EXPECT_NEAR(int(g & 0xFF), 128, 40) << std::hex << g;
  EXPECT_EQ(repair.pixel, 1);  // one reference pixel a device pixel
  // The mask transfer landed at the memory context's origin, one pixel a unit, white where
  // its mask is clear; the surface saw nothing of it.
  ASSERT_NE(repair.memory, nullptr);
  cairo_surface_t* m = gdi::contextSurface(repair.memory);
  ASSERT_NE(m, nullptr);
  cairo_surface_flush(m);
  auto px = [m](int x, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(m) + y * cairo_image_surface_get_stride(m))[x] &
           0xFFFFFF;
  };
  EXPECT_EQ(px(0, 0), 0xFF0000u);
  EXPECT_EQ(px(1, 0), 0xFFFFFFu);
  EXPECT_EQ(px(0, 1), 0xFFFFFFu);
  EXPECT_EQ(px(1, 1), 0x000000u);
  EXPECT_EQ(halftone.at(20, 20), 0xFFFFFFu);
  DeleteDC(repair.memory);
  DeleteObject(reinterpret_cast<HGDIOBJ>(repair.bitmap));
  DeleteEnhMetaFile(emf);

  // A metafile context records its stretch mode, and the player takes it.
  std::vector<uint8_t> bits(16 * 16 * 4);
  for (int i = 0; i < 16 * 16; ++i)
    for (int k = 0; k < 3; ++k) bits[size_t(i) * 4 + k] = ((i % 16) + (i / 16)) % 2 ? 255 : 0;
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const RECT frame{0, 0, 212, 212};  // 8 pixels at 96 dpi
  for (int mode : {COLORONCOLOR, HALFTONE}) {
    HDC meta = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(meta, nullptr);
    SetStretchBltMode(meta, mode);
    StretchDIBits(meta, 0, 0, 8, 8, 0, 0, 16, 16, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    HENHMETAFILE recorded = CloseEnhMetaFile(meta);
    ASSERT_NE(recorded, nullptr);
    WhiteSurface s(8, 8);
    const RECT eight{0, 0, 8, 8};
    ASSERT_TRUE(PlayEnhMetaFile(s.dc, recorded, &eight));
    const int v = int(s.at(3, 3) & 0xFF);
    if (mode == HALFTONE) EXPECT_NEAR(v, 128, 40);
    else EXPECT_TRUE(v == 0 || v == 255) << v;
    DeleteEnhMetaFile(recorded);
  }
}

TEST(EmfEnum, CopiesIntoAMetafileContextAreRecordedAsPictures) {
  // A memory bitmap copied into a metafile: played back, the same pixels over the destination.
  const uint8_t bgr[2 * 2 * 4] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};  // red green / blue black
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, bgr);
  ASSERT_NE(bitmap, nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  SelectObject(memory, reinterpret_cast<HGDIOBJ>(bitmap));
  HDC meta = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(meta, nullptr);
  EXPECT_TRUE(StretchBlt(meta, 0, 0, 20, 20, memory, 0, 0, 2, 2, SRCCOPY));
  EXPECT_FALSE(BitBlt(meta, 0, 0, 2, 2, memory, 0, 0, SRCAND)) << "only copies are recorded";
  // A constant-alpha blend of the black pixel over the lower half is recorded as a blend too.
  EXPECT_TRUE(AlphaBlend(meta, 0, 10, 20, 10, memory, 1, 1, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0}));
  HENHMETAFILE emf = CloseEnhMetaFile(meta);
  ASSERT_NE(emf, nullptr);
  WhiteSurface s(40, 40);
  const RECT dest{0, 0, 40, 40};
  ASSERT_TRUE(PlayEnhMetaFile(s.dc, emf, &dest));
  EXPECT_EQ(s.at(8, 8), 0xFF0000u);
  EXPECT_EQ(s.at(30, 8), 0x00FF00u);
  EXPECT_EQ(s.at(8, 30), 0x00007Fu);  // blue half under black
  EXPECT_EQ(s.at(30, 30), 0x000000u);
  {
    // On white, the blend alone.
    WhiteSurface w(40, 40);
    HDC blank = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(AlphaBlend(blank, 0, 0, 20, 20, memory, 1, 1, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0}));
    HENHMETAFILE alone = CloseEnhMetaFile(blank);
    ASSERT_TRUE(PlayEnhMetaFile(w.dc, alone, &dest));
    EXPECT_NEAR(double(w.at(20, 20) & 0xFF), 127, 1);
    DeleteEnhMetaFile(alone);
  }
  DeleteEnhMetaFile(emf);
  DeleteDC(memory);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  // Colour bitmaps come in the screen's depth and refuse sizes beyond the surfaces' limit.
  HBITMAP big = CreateBitmap(40000, 10, 1, 32, nullptr);
  EXPECT_EQ(big, nullptr);
  HBITMAP deep = CreateBitmap(4, 4, 1, 24, nullptr);
  BITMAP info{};
  ASSERT_TRUE(GetBitmapInfo(deep, &info));
  EXPECT_EQ(info.bmWidth, 4);
  DeleteObject(reinterpret_cast<HGDIOBJ>(deep));
}

}  // namespace emf_enum_test
