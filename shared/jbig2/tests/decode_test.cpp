// Whole streams: our page bitmaps against jbig2dec's, and the page-level edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "filters/filters.h"
#include "fptest/cpu_time.h"
#include "jbig2/jbig2.h"
#include "jbig2_writer.h"
#include "page_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

struct Pbm {
  int w = 0, h = 0;
  Bytes rows;
};

// Binary PBM (P4), as jbig2dec writes it.
bool readPbm(const std::string& path, Pbm& out) {
  Bytes b = readFile(path);
  size_t pos = 0;
  auto token = [&]() {
    std::string t;
    while (pos < b.size()) {
      const char c = static_cast<char>(b[pos]);
      if (c == '#') {
        while (pos < b.size() && b[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        if (!t.empty()) break;
        ++pos;
      } else {
        t += c;
        ++pos;
      }
    }
    return t;
  };
  if (token() != "P4") return false;
  out.w = std::stoi(token());
  out.h = std::stoi(token());
  ++pos;
  out.rows.assign(b.begin() + static_cast<std::ptrdiff_t>(pos), b.end());
  return out.rows.size() == size_t(out.h) * ((out.w + 7) / 8);
}

struct Decoded {
  Bytes bytes;
  int rc = 0;
};

Decoded decodeFlat(const Bytes& page, const Bytes& globals) {
  unsigned char* out = nullptr;
  int32_t n = 0;
  Decoded d;
  d.rc = JBIG2_Decode(page.data(), static_cast<int32_t>(page.size()), globals.empty() ? nullptr : globals.data(),
                      static_cast<int32_t>(globals.size()), &out, &n);
  d.bytes.assign(out, out + n);
  std::free(out);
  return d;
}

// Padding bits of each row are don't-care in a PBM.
void expectSameBitmap(const Bytes& ours, const Pbm& ref) {
  const size_t line = (ref.w + 7) / 8;
  ASSERT_EQ(ours.size(), ref.rows.size()) << "rows: " << ours.size() / line << " expected " << ref.h;
  const uint8_t last = ref.w % 8 ? static_cast<uint8_t>(0xFF << (8 - ref.w % 8)) : 0xFF;
  int bad = 0;
  for (int y = 0; y < ref.h && bad < 5; ++y)
    for (size_t i = 0; i < line; ++i) {
      const uint8_t m = i + 1 == line ? last : 0xFF;
      if ((ours[y * line + i] & m) != (ref.rows[y * line + i] & m)) {
        ADD_FAILURE() << "differs at row " << y << " byte " << i;
        ++bad;
        break;
      }
    }
}

const char* const kOracleCases[] = {
    "generic_t0",     "generic_t1",   "generic_t2",  "generic_t3",    "generic_at",    "generic_ops",
    "generic_mmr",    "text_arith",   "text_xor",    "text_huffman",  "refine_dict",   "refine_page",
    "refine_region",  "halftone_arith", "halftone_skip0", "halftone_mmr", "striped", "unknown_length",
    "pdfref_example",
};

TEST(JBIG2Decode, PagesEqualJbig2decOutput) {
  for (const char* name : kOracleCases) {
    SCOPED_TRACE(name);
    const std::string base = std::string(FORMPEN_TEST_DATA) + "/" + name;
    Pbm ref;
    ASSERT_TRUE(readPbm(base + ".pbm", ref));
    const Bytes globals = exists(base + ".globals") ? readFile(base + ".globals") : Bytes();
    const Decoded d = decodeFlat(readFile(base + ".page"), globals);
    EXPECT_EQ(d.rc, 0);
    expectSameBitmap(d.bytes, ref);
  }
}

// ---- page-level cases built with the generator ----

using jbig2w::Image;
using jbig2w::Segment;

Segment seg(uint32_t n, uint32_t type, Bytes data, std::vector<uint32_t> refs = {}) {
  Segment s;
  s.number = n;
  s.type = type;
  s.data = std::move(data);
  s.refs = std::move(refs);
  return s;
}

Image noise(int32_t w, int32_t h, int seed) {
  Image im(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if ((x * 31 + y * 17 + seed * 7 + (x * y) % 5) % 3 == 0) im.set(x, y);
  return im;
}

const int32_t kAt[8] = {3, -1, -3, -1, 2, -2, -2, -2};

Decoded run(const std::vector<Segment>& segs, const std::vector<Segment>& globals = {}) {
  return decodeFlat(jbig2w::streamOf(segs), globals.empty() ? Bytes() : jbig2w::streamOf(globals));
}

// The image as the decoder hands it out.
Bytes packed(const Image& im) { return im.packed(); }

TEST(JBIG2Page, OnlyPageInformationGivesTheDefaultPixel) {
  for (int def = 0; def < 2; ++def) {
    const Decoded d = run({seg(0, 48, jbig2w::pageInfo(13, 4, def))});
    ASSERT_EQ(d.bytes.size(), 8u);
    for (size_t i = 0; i < d.bytes.size(); ++i) EXPECT_EQ(d.bytes[i], def ? (i % 2 ? 0xF8 : 0xFF) : 0) << i;
  }
}

TEST(JBIG2Page, StripedPageGrowsToTheLowestRegion) {
  const Image im = noise(40, 20, 1);
  const Decoded d = run({seg(0, 48, jbig2w::pageInfo(40, 0xFFFFFFFFu, 0, 0x8000 | 64)),
                         seg(1, 38, jbig2w::genericRegion({40, 20, 0, 100, 0}, im, 0, true, kAt))});
  ASSERT_EQ(d.bytes.size(), 120u * 5);
  const Bytes rows = packed(im);
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), d.bytes.begin() + 100 * 5));
  EXPECT_TRUE(std::all_of(d.bytes.begin(), d.bytes.begin() + 100 * 5, [](uint8_t b) { return b == 0; }));
}

TEST(JBIG2Page, SegmentsAfterEndOfPageAndReservedTypesAreRead) {
  const Image im = noise(24, 10, 2);
  const Decoded d = run({seg(0, 48, jbig2w::pageInfo(24, 10, 0)), seg(1, 49, {}), seg(2, 1, Bytes(10, 0xFF)),
                         seg(3, 38, jbig2w::genericRegion({24, 10, 0, 0, 0}, im, 1, false, kAt))});
  EXPECT_EQ(d.bytes, packed(im));
}

TEST(JBIG2Page, DecodingEndsWhereASegmentIsInconsistent) {
  const Image a = noise(24, 10, 3), b = noise(24, 10, 4);
  Segment shortSeg = seg(2, 38, jbig2w::genericRegion({24, 10, 0, 0, 2}, b, 0, false, kAt));
  shortSeg.data.resize(12);  // its handler needs more than the declared length
  const Decoded d = run({seg(0, 48, jbig2w::pageInfo(24, 10, 0)),
                         seg(1, 38, jbig2w::genericRegion({24, 10, 0, 0, 0}, a, 0, false, kAt)), shortSeg,
                         seg(3, 38, jbig2w::genericRegion({24, 10, 0, 0, 2}, b, 0, false, kAt))});
  EXPECT_EQ(d.bytes, packed(a));
}

TEST(JBIG2Page, RegionBeforePageInformationGivesNothing) {
  const std::vector<Image> syms = {noise(5, 7, 1)};
  const Decoded d = run({seg(1, 6, jbig2w::textRegionArith({10, 10, 0, 0, 0}, syms, {{0, 1, 1}}, false, 0, 0), {0}),
                         seg(2, 48, jbig2w::pageInfo(10, 10, 0))},
                        {seg(0, 0, jbig2w::symbolDictArith(syms, 0))});
  EXPECT_EQ(d.rc, 0);
  EXPECT_TRUE(d.bytes.empty());
}

TEST(JBIG2Page, DictionaryExportingFewerThanDeclaredEndsDecoding) {
  const std::vector<Image> syms = {noise(5, 7, 1), noise(6, 7, 2)};
  Segment dict = seg(1, 0, jbig2w::symbolDictArith(syms, 0));
  dict.data[5] = 3;  // declares 3 exported symbols; the flags export 2
  const Image im = noise(16, 8, 5);
  const Decoded d = run({seg(0, 48, jbig2w::pageInfo(16, 8, 0)), dict,
                         seg(2, 38, jbig2w::genericRegion({16, 8, 0, 0, 0}, im, 0, false, kAt))});
  EXPECT_EQ(d.bytes, Bytes(16, 0));
}

// Renders placements the way a text region with reference corner top-left does.
Image render(int32_t w, int32_t h, const std::vector<Image>& syms, const std::vector<jbig2w::Placement>& inst) {
  Image out(w, h);
  for (const auto& p : inst) jbig2w::compose(out, p.refined ? *p.refined : syms[p.id], p.x, p.y, 0);
  return out;
}

TEST(JBIG2Text, StopsAfterTheDeclaredInstances) {
  // In the dictionary's export order: one height, growing widths.
  const std::vector<Image> syms = {noise(4, 7, 3), noise(5, 7, 1), noise(6, 7, 2)};
  const std::vector<jbig2w::Placement> inst = {{0, 1, 1}, {1, 8, 1}, {2, 16, 1}, {0, 22, 1}, {1, 30, 1}};
  Bytes text = jbig2w::textRegionArith({40, 10, 0, 0, 0}, syms, inst, false, 0, 0);
  text[19 + 3] = 3;  // number of instances
  const Decoded d = run({seg(0, 48, jbig2w::pageInfo(40, 10, 0)), seg(2, 6, text, {1})},
                        {seg(1, 0, jbig2w::symbolDictArith(syms, 0))});
  const std::vector<jbig2w::Placement> first(inst.begin(), inst.begin() + 3);
  EXPECT_EQ(d.bytes, packed(render(40, 10, syms, first)));
}

TEST(JBIG2Text, HuffmanRefinementAndAdaptivePixels) {
  // jbig2dec cannot judge this case; the generator's own rendering does.
  const std::vector<Image> syms = {noise(7, 9, 1), noise(8, 9, 2), noise(6, 12, 3)};
  Image r0 = syms[1], r1 = syms[2];
  r0.set(3, 3, 1 - r0.get(3, 3));
  r1.set(1, 5, 1 - r1.get(1, 5));
  std::vector<jbig2w::Placement> inst = {{0, 1, 1}, {1, 10, 1}, {2, 20, 1}, {1, 3, 14}, {2, 14, 14}};
  inst[1].refined = &r0;
  inst[4].refined = &r1;
  const Decoded d = run({seg(0, 48, jbig2w::pageInfo(36, 28, 0)), seg(1, 0, jbig2w::symbolDictHuffman(syms, false, "/tmp")),
                         seg(2, 6, jbig2w::textRegionHuffman({36, 28, 0, 0, 0}, syms, inst, true), {1})});
  EXPECT_EQ(d.bytes, packed(render(36, 28, syms, inst)));
}

TEST(JBIG2Halftone, DefaultPixelFillsTheRegion) {
  std::vector<Image> pats = {Image(2, 2), Image(2, 2)};
  pats[1].set(0, 0);
  const std::vector<std::vector<uint32_t>> gray(2, std::vector<uint32_t>(2, 1));
  const Decoded d = run({seg(0, 48, jbig2w::pageInfo(8, 4, 0)), seg(1, 16, jbig2w::patternDict(pats, false, "/tmp")),
                         seg(2, 22, jbig2w::halftoneRegion({8, 4, 0, 0, 0}, gray, 2, 1, 0, 0, 512, 0, false, false, 0, 1,
                                                           "/tmp"),
                             {1})});
  EXPECT_EQ(d.bytes, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
}

// A pattern dictionary holds at most as many pixels as the page it can fill: eight 2 x 2
// patterns on an 8 x 4 page draw their last (black) one over the region, nine are
// refused and the region draws nothing.
TEST(JBIG2Halftone, PatternPixelsBoundedByThePage) {
  for (const size_t count : {8u, 9u}) {
    SCOPED_TRACE(count);
    std::vector<Image> pats(count, Image(2, 2));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) pats.back().set(x, y);
    const int bpp = count > 8 ? 4 : 3;
    const std::vector<std::vector<uint32_t>> gray(2, std::vector<uint32_t>(4, static_cast<uint32_t>(count - 1)));
    const Decoded d = run({seg(0, 48, jbig2w::pageInfo(8, 4, 0)), seg(1, 16, jbig2w::patternDict(pats, false, "/tmp")),
                           seg(2, 22, jbig2w::halftoneRegion({8, 4, 0, 0, 0}, gray, 2, bpp, 0, 0, 512, 0, false, false, 0, 0,
                                                             "/tmp"),
                               {1})});
    EXPECT_EQ(d.bytes, count == 8 ? Bytes(4, 0xFF) : Bytes(4, 0x00));
  }
}

TEST(JBIG2Generic, TypicalFirstRowStaysWhite) {
  Image im = noise(30, 6, 8);
  for (int32_t x = 0; x < 30; ++x) im.set(x, 0, 0), im.set(x, 1, 0);
  for (int t = 0; t < 4; ++t) {
    const int32_t at[8] = {t == 0 ? 3 : t == 1 ? 3 : 2, -1, -3, -1, 2, -2, -2, -2};
    const Decoded d = run({seg(0, 48, jbig2w::pageInfo(30, 6, 0)),
                           seg(1, 38, jbig2w::genericRegion({30, 6, 0, 0, 0}, im, t, true, at))});
    EXPECT_EQ(d.bytes, packed(im)) << "template " << t;
  }
}

TEST(JBIG2Generic, DataEndingEarlyStillFillsTheRegion) {
  const Image im = noise(64, 40, 9);
  Segment s = seg(1, 38, jbig2w::genericRegion({64, 40, 0, 0, 0}, im, 0, false, kAt));
  s.data.resize(s.data.size() / 2);
  Bytes stream = jbig2w::streamOf({seg(0, 48, jbig2w::pageInfo(64, 40, 0))});
  Bytes tail = jbig2w::serialize(s);
  // The declared length stays that of the whole data; the stream simply ends.
  const uint32_t full = static_cast<uint32_t>(jbig2w::genericRegion({64, 40, 0, 0, 0}, im, 0, false, kAt).size());
  tail[7] = uint8_t(full >> 24), tail[8] = uint8_t(full >> 16), tail[9] = uint8_t(full >> 8), tail[10] = uint8_t(full);
  stream.insert(stream.end(), tail.begin(), tail.end());
  const Decoded d = decodeFlat(stream, {});
  ASSERT_EQ(d.bytes.size(), 64u / 8 * 40);
  const Bytes want = packed(im);
  EXPECT_TRUE(std::equal(want.begin(), want.begin() + 8 * 2, d.bytes.begin()));  // the first rows are intact
}

// Sizes and counts from segment headers that the data cannot back.
TEST(JBIG2Limits, HostileSizesEndQuickly) {
  auto be = [](uint32_t v) { return Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Segment page = seg(0, 48, jbig2w::pageInfo(64, 64, 0));
  const std::vector<std::vector<Segment>> cases = {
      // A page of 2^31 - 8 by 2^30 pixels.
      {seg(0, 48, jbig2w::pageInfo(2147483640u, 1u << 30, 1))},
      // A generic region of 2^31 - 8 by 1000 rows.
      {page, seg(1, 38, cat({jbig2w::regionInfo({2147483640, 1000, 0, 0, 0}), {0x00, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE}}))},
      // A symbol dictionary announcing 2^32 - 1 new symbols.
      {page, seg(1, 0, cat({{0x00, 0x00, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE}, be(1), be(0xFFFFFFFFu), Bytes(8, 0x55)}))},
      // The same with Huffman coding.
      {page, seg(1, 0, cat({{0x00, 0x01}, be(1), be(0xFFFFFFFFu), Bytes(8, 0x55)}))},
      // A pattern dictionary of 2^32 patterns.
      {page, seg(1, 16, cat({{0x00, 255, 255}, be(0xFFFFFFFFu), Bytes(8, 0x55)}))},
      // 13 million patterns of 12 by 4 pixels from a few bytes: far more pixels than they allow.
      {page, seg(1, 16, cat({{0x00, 12, 4}, be(13092806), Bytes(48, 0xC7)}))},
      // 852,021 one-pixel patterns in one MMR row: far more pattern pixels than the page holds.
      {page, seg(1, 16, cat({{0x01, 1, 1}, be(852020), Bytes(8, 0x00)}))},
      // A halftone grid of 2^31 cells over a one-pattern dictionary.
      {page, seg(1, 16, cat({{0x00, 1, 1}, be(0), Bytes(4, 0)})),
       seg(2, 22, cat({jbig2w::regionInfo({64, 64, 0, 0, 0}), {0x00}, be(65535), be(32767), be(0), be(0), {1, 0, 0, 0}}),
           {1})},
      // A halftone grid of no columns and 2^30 rows, skipping enabled.
      {page, seg(1, 16, cat({{0x00, 1, 1}, be(1), Bytes(4, 0)})),
       seg(2, 22, cat({jbig2w::regionInfo({64, 64, 0, 0, 0}), {0x08}, be(0), be(1u << 30), be(0), be(0), {1, 0, 0, 0}}),
           {1})},
      // A text region with 2^32 - 1 instances.
      {page, seg(1, 0, jbig2w::symbolDictArith({noise(3, 3, 1)}, 0)),
       seg(2, 6, cat({jbig2w::regionInfo({64, 64, 0, 0, 0}), {0x00, 0x10}, be(0xFFFFFFFFu), Bytes(16, 0x33)}), {1})},
      // A segment referring to 2^29 - 1 others.
      {page, seg(1, 38, {})},
  };
  const double start = fptest::CpuSeconds();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Bytes stream = jbig2w::streamOf(cases[i]);
    if (i + 1 == cases.size()) {
      stream.resize(stream.size() - 6);
      for (uint8_t c : {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}) stream.push_back(c);
    }
    const Decoded d = decodeFlat(stream, {});
    EXPECT_EQ(d.rc, 0);
    EXPECT_LE(d.bytes.size(), 64u * 64 / 8);
  }
  EXPECT_LT(fptest::CpuSeconds() - start, 1 * fptest::kSanitizerSlowdown);
}

}  // namespace

// ---- the PDF engine's entry and its rules -------------------------------------------

namespace {

Decoded runEngine(const std::vector<Segment>& segs, const std::vector<Segment>& globals = {}) {
  Bytes all = globals.empty() ? Bytes() : jbig2w::streamOf(globals);
  const Bytes page = jbig2w::streamOf(segs);
  all.insert(all.end(), page.begin(), page.end());
  unsigned char* out = nullptr;
  int32_t n = -1;
  Decoded d;
  d.rc = Jbig2DecodeData(all.data(), static_cast<int32_t>(all.size()), &out, &n);
  if (d.rc == 0) d.bytes.assign(out, out + n);
  else EXPECT_TRUE(out == nullptr && n == -1);  // nothing stored on failure
  std::free(out);
  return d;
}

}  // namespace

TEST(JBIG2Engine, PagesEqualJbig2decOutput) {
  for (const char* name : kOracleCases) {
    SCOPED_TRACE(name);
    const std::string base = std::string(FORMPEN_TEST_DATA) + "/" + name;
    Pbm ref;
    ASSERT_TRUE(readPbm(base + ".pbm", ref));
    Bytes all = exists(base + ".globals") ? readFile(base + ".globals") : Bytes();
    const Bytes page = readFile(base + ".page");
    all.insert(all.end(), page.begin(), page.end());
    unsigned char* out = nullptr;
    int32_t n = 0;
    ASSERT_EQ(Jbig2DecodeData(all.data(), static_cast<int32_t>(all.size()), &out, &n), 0);
    expectSameBitmap(Bytes(out, out + n), ref);
    std::free(out);
  }
}

// A Huffman coded symbol dictionary whose refined symbols, millions of pixels wide, have no
// refinement data at all: the decoder runs on filler bytes only. The dictionary fails (and with
// it the engine's page), and no page information ever comes.
TEST(JBIG2Engine, RefinementWithoutDataFailsTheDictionary) {
  const Bytes hostile = readFile(std::string(FORMPEN_TEST_DATA) + "/refinement_on_no_data.jb2");
  ASSERT_EQ(hostile.size(), 128u);
  unsigned char* out = nullptr;
  int32_t n = -1;
  EXPECT_EQ(Jbig2DecodeData(hostile.data(), static_cast<int32_t>(hostile.size()), &out, &n), 1);
  EXPECT_TRUE(out == nullptr && n == -1);
  const Decoded own = decodeFlat(hostile, {});
  EXPECT_EQ(own.rc, 0);
  EXPECT_TRUE(own.bytes.empty());

  // The same dictionary in front of a page: the page is delivered as it stands.
  Bytes stream = jbig2w::streamOf({seg(0, 48, jbig2w::pageInfo(16, 4, 1))});
  stream.insert(stream.end(), hostile.begin(), hostile.end());
  const Decoded paged = decodeFlat(stream, {});
  EXPECT_EQ(paged.rc, 0);
  EXPECT_EQ(paged.bytes, Bytes(8, 0xFF));

  JBIG2PageDecoder d;
  d.decode(hostile.data(), hostile.size(), nullptr, 0);
  EXPECT_EQ(d.page(), nullptr);
}

// The engine's page goes out through the stream filters: no bitmap of its decoding may be
// larger than their decoded-size limit, while a page of just that size still decodes.
TEST(JBIG2Engine, BitmapsBoundedByTheFiltersDecodedSizeLimit) {
  const Image page = noise(24, 10, 3), wide = noise(200, 10, 4);
  const std::vector<Segment> fits = {seg(0, 48, jbig2w::pageInfo(24, 10, 0)),
                                     seg(1, 38, jbig2w::genericRegion({24, 10, 0, 0, 0}, page, 0, false, kAt))};
  const std::vector<Segment> tooWide = {seg(0, 48, jbig2w::pageInfo(24, 10, 0)),
                                        seg(1, 38, jbig2w::genericRegion({200, 10, 0, 0, 0}, wide, 0, false, kAt))};
  const int32_t before = Ft_SetMaxDecodedLength(30);
  const Decoded a = runEngine(fits);
  const Decoded b = runEngine(tooWide);
  Ft_SetMaxDecodedLength(29);
  const Decoded c = runEngine(fits);
  Ft_SetMaxDecodedLength(before);
  EXPECT_EQ(a.rc, 0);
  EXPECT_EQ(a.bytes, packed(page));
  EXPECT_EQ(b.rc, 1);
  EXPECT_EQ(c.rc, 1);
  // Under the usual limit the wide region is decoded and clipped to the page.
  const Decoded d = runEngine(tooWide);
  ASSERT_EQ(d.rc, 0);
  Image clipped(24, 10);
  jbig2w::compose(clipped, wide, 0, 0, 0);
  EXPECT_EQ(d.bytes, packed(clipped));
}

// Where the engine's rules differ from JBIG2_Decode's, the same streams as above.
TEST(JBIG2Engine, RulesThatDifferFromTheDecodersOwn) {
  const Image a = noise(24, 10, 3), b = noise(24, 10, 4);
  // End of page ends the data: the region after it is not read.
  const Decoded eop = runEngine({seg(0, 48, jbig2w::pageInfo(24, 10, 0)), seg(1, 49, {}),
                                 seg(3, 38, jbig2w::genericRegion({24, 10, 0, 0, 0}, a, 1, false, kAt))});
  ASSERT_EQ(eop.rc, 0);
  EXPECT_EQ(eop.bytes, Bytes(30, 0));
  // A segment that cannot be decoded fails the page.
  Segment shortSeg = seg(2, 38, jbig2w::genericRegion({24, 10, 0, 0, 2}, b, 0, false, kAt));
  shortSeg.data.resize(12);
  EXPECT_EQ(runEngine({seg(0, 48, jbig2w::pageInfo(24, 10, 0)),
                       seg(1, 38, jbig2w::genericRegion({24, 10, 0, 0, 0}, a, 0, false, kAt)), shortSeg})
                .rc,
            1);
  // A region without page information, and no page at all.
  const std::vector<Image> syms = {noise(5, 7, 1)};
  EXPECT_EQ(runEngine({seg(1, 6, jbig2w::textRegionArith({10, 10, 0, 0, 0}, syms, {{0, 1, 1}}, false, 0, 0), {0})},
                      {seg(0, 0, jbig2w::symbolDictArith(syms, 0))})
                .rc,
            1);
  EXPECT_EQ(runEngine({}, {seg(0, 0, jbig2w::symbolDictArith(syms, 0))}).rc, 1);
  // A referred segment that is not there, and a halftone region naming two.
  EXPECT_EQ(runEngine({seg(0, 48, jbig2w::pageInfo(10, 10, 0)),
                       seg(1, 6, jbig2w::textRegionArith({10, 10, 0, 0, 0}, syms, {{0, 1, 1}}, false, 0, 0), {7})})
                .rc,
            1);
  // Combination operators 5 to 7 act as OR (the decoder's own rule replaces).
  for (int op = 5; op <= 7; ++op) {
    SCOPED_TRACE(op);
    const Decoded d = runEngine({seg(0, 48, jbig2w::pageInfo(24, 10, 0)),
                                 seg(1, 38, jbig2w::genericRegion({24, 10, 0, 0, 0}, a, 0, false, kAt)),
                                 seg(2, 38, jbig2w::genericRegion({24, 10, 0, 0, op}, b, 0, false, kAt))});
    ASSERT_EQ(d.rc, 0);
    Image both = a;
    jbig2w::compose(both, b, 0, 0, 0);
    EXPECT_EQ(d.bytes, packed(both));
    const Decoded own = run({seg(0, 48, jbig2w::pageInfo(24, 10, 0)),
                             seg(1, 38, jbig2w::genericRegion({24, 10, 0, 0, 0}, a, 0, false, kAt)),
                             seg(2, 38, jbig2w::genericRegion({24, 10, 0, 0, op}, b, 0, false, kAt))});
    // The decoder's own rule leaves the page as it was.
    EXPECT_EQ(own.bytes, packed(a));
  }
}
