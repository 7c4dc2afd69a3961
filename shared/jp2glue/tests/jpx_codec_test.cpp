// Decoding against opj_decompress's output for opj_compress-made files (fixtures from
// tools/fixtures/jp2/make_fixtures.py), damaged data, and encoding judged by opj_decompress.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "fptest/cpu_time.h"
#include "jp2glue/jpx.h"
#include "jpx_test_util.h"

namespace {

struct Decoded {
  int32_t rc = -1, colorType = 0;
  Bytes samples;
};

Decoded decode(const Bytes& file) {
  auto s = streamOf(file);
  uint8_t* block = nullptr;
  int32_t length = 0;
  Decoded d;
  d.colorType = -7;
  d.rc = Pdf_JpxDecode(&s, &block, &length, &d.colorType);
  if (d.rc == 0) d.samples.assign(block, block + length);
  else EXPECT_EQ(block, nullptr);
  Pdf_FreeBlock(&block);
  EXPECT_EQ(block, nullptr);
  return d;
}

struct Picture {
  int32_t width = 0, height = 0, comps = 0, maxval = 0;
  std::vector<std::vector<uint32_t>> planes;
};

// Samples of a binary PGM/PPM file (16-bit big-endian above maxval 255).
Picture readPnm(const Bytes& f) {
  Picture p;
  // Header tokens, with comment lines passed over; one white-space byte ends the header.
  size_t at = 0;
  auto token = [&]() {
    std::string t;
    while (at < f.size()) {
      const char ch = static_cast<char>(f[at]);
      if (ch == '#') {
        while (at < f.size() && f[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(ch))) {
        if (!t.empty()) break;
        ++at;
      } else {
        t += ch;
        ++at;
      }
    }
    return t;
  };
  const std::string magic = token();
  p.width = std::atoi(token().c_str());
  p.height = std::atoi(token().c_str());
  p.maxval = std::atoi(token().c_str());
  const size_t start = at + 1;
  p.comps = magic == "P6" ? 3 : 1;
  const size_t bytes = p.maxval > 255 ? 2 : 1;
  p.planes.assign(p.comps, std::vector<uint32_t>(size_t(p.width) * p.height));
  for (size_t i = 0; i < size_t(p.width) * p.height; ++i)
    for (int c = 0; c < p.comps; ++c) {
      const size_t at = start + (i * p.comps + c) * bytes;
      p.planes[c][i] = bytes == 2 ? (f[at] << 8) | f[at + 1] : f[at];
    }
  return p;
}

// opj_decompress's raw output: planes one after another, deeper samples little-endian.
Picture readRaw(const Bytes& f, int32_t w, int32_t h, int32_t comps, int32_t prec) {
  Picture p{w, h, comps, (1 << prec) - 1, {}};
  const size_t bytes = prec > 8 ? 2 : 1, n = size_t(w) * h;
  p.planes.assign(comps, std::vector<uint32_t>(n));
  for (int c = 0; c < comps; ++c)
    for (size_t i = 0; i < n; ++i) {
      const size_t at = (c * n + i) * bytes;
      p.planes[c][i] = bytes == 2 ? f[at] | (f[at + 1] << 8) : f[at];
    }
  return p;
}

// The interleaved form the glue promises for a picture of that precision.
Bytes expectedSamples(const Picture& p, int32_t prec) {
  Bytes out;
  const size_t n = size_t(p.width) * p.height;
  auto to8 = [prec](uint32_t v) { return static_cast<uint8_t>(prec > 8 ? v >> (prec - 8) : v); };
  if (p.comps == 3 && prec == 16) {
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) {
        out.push_back(static_cast<uint8_t>(p.planes[c][i] >> 8));
        out.push_back(static_cast<uint8_t>(p.planes[c][i]));
      }
  } else if (p.comps == 3 && prec == 4) {
    const size_t stride = (p.width + 1) / 2;
    out.assign(stride * p.height, 0);
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x)
        out[y * stride + x / 2] |= static_cast<uint8_t>(p.planes[0][size_t(y) * p.width + x] << (x % 2 ? 0 : 4));
  } else {
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < p.comps; ++c) out.push_back(to8(p.planes[c][i]));
  }
  return out;
}

struct FixtureCase {
  std::string name, coded, expected;
  int32_t comps, prec, width, height;
};

std::vector<FixtureCase> fixtureCases() {
  std::vector<FixtureCase> out;
  const Bytes list = readData("jpx_cases.txt");
  std::istringstream in(std::string(list.begin(), list.end()));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    FixtureCase c;
    f >> c.name >> c.coded >> c.expected >> c.comps >> c.prec >> c.width >> c.height;
    out.push_back(c);
  }
  return out;
}

TEST(JpxDecode, MatchesOpjDecompress) {
  const auto cases = fixtureCases();
  ASSERT_EQ(cases.size(), 14u);
  for (const auto& c : cases) {
    if (c.expected == "-") continue;
    SCOPED_TRACE(c.coded);
    const Bytes ref = readData(c.expected);
    const bool pnm = c.expected.ends_with(".pgm") || c.expected.ends_with(".ppm");
    const Picture p = pnm ? readPnm(ref) : readRaw(ref, c.width, c.height, c.comps, c.prec);
    ASSERT_EQ(p.width, c.width);
    const Decoded d = decode(readData(c.coded));
    ASSERT_EQ(d.rc, 0);
    EXPECT_TRUE(d.samples == expectedSamples(p, c.prec));
    // Colour type from the colr box of a JP2 file, from the component count of a codestream.
    const bool jp2 = c.coded.ends_with(".jp2");
    const int32_t type = c.comps == 1 ? 1 : (c.comps == 4 && !jp2) ? 5 : 3;
    EXPECT_EQ(d.colorType, type);
  }
}

TEST(JpxDecode, RefusesWhatItCannotHandOn) {
  EXPECT_EQ(decode(readData("jpx_many_j2k.j2k")).rc, -1);  // 65 components
  // 6 by 16 million pixels in code blocks of 64 by 8, components 1 pixel wide: samples
  // within bounds, but tens of millions of code blocks (gigabytes) in 155 bytes.
  const double start = fptest::CpuSeconds();
  EXPECT_EQ(decode(readData("jpx_thin_blocks_j2k.j2k")).rc, kJpxTooLarge);
  EXPECT_LT(fptest::CpuSeconds() - start, 1 * fptest::kSanitizerSlowdown);
  EXPECT_EQ(decode(text("not an image")).rc, -1);
  EXPECT_EQ(decode({}).rc, -1);
  // A JP2 signature and nothing that follows it.
  EXPECT_EQ(decode(cat({kSignature, box("ftyp", text("jp2 \1\1\1\1"))})).rc, -1);
  // Tiles of one pixel: more tiles than the codestream has bytes to start them.
  for (const char* name : {"jpx_gray8_j2k.j2k", "jpx_gray8_jp2.jp2"}) {
    SCOPED_TRACE(name);
    Bytes b = readData(name);
    const Bytes siz = {0xFF, 0x4F, 0xFF, 0x51};
    const auto at = std::search(b.begin(), b.end(), siz.begin(), siz.end());
    ASSERT_NE(at, b.end());
    ASSERT_EQ(decode(b).rc, 0);
    const size_t tile = size_t(at - b.begin()) + 24;
    for (size_t i = 0; i < 8; ++i) b[tile + i] = i % 4 == 3 ? 1 : 0;
    EXPECT_EQ(decode(b).rc, -1);
  }
}

struct Probed {
  int32_t rc = -7, comps = 0, colorType = 0;
};

Probed probe(const Bytes& file) {
  auto s = streamOf(file);
  Probed p;
  p.rc = Pdf_JpxProbe(&s, &p.comps, &p.colorType);
  return p;
}

void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The grey codestream grown to `side` x `side` pixels in one tile (its data left as they
// are), with `cod` put into the first tile-part header.
Bytes grown(uint32_t side, const Bytes& cod = {}) {
  Bytes b = readData("jpx_gray8_j2k.j2k");
  const Bytes soc = {0xFF, 0x4F, 0xFF, 0x51}, sot = {0xFF, 0x90};
  const size_t at = size_t(std::search(b.begin(), b.end(), soc.begin(), soc.end()) - b.begin());
  for (size_t field : {8, 12, 24, 28}) put32(b, at + field, side);
  const size_t tile = size_t(std::search(b.begin(), b.end(), sot.begin(), sot.end()) - b.begin());
  EXPECT_LT(tile, b.size());
  if (cod.empty()) return b;
  const uint32_t psot = (b[tile + 6] << 24) | (b[tile + 7] << 16) | (b[tile + 8] << 8) | b[tile + 9];
  put32(b, tile + 6, psot + static_cast<uint32_t>(cod.size()));
  b.insert(b.begin() + std::ptrdiff_t(tile + 12), cod.begin(), cod.end());
  return b;
}

// A COD marker segment: layer-resolution order, one layer, five levels, code blocks of
// 2^(xcb+2) x 2^(ycb+2), and precinct sizes when given.
Bytes codSegment(uint8_t xcb, uint8_t ycb, const Bytes& precincts = {}) {
  Bytes seg = {0xFF, 0x52, 0, 0, uint8_t(precincts.empty() ? 0 : 1), 0, 0, 1, 0, 5, xcb, ycb, 0, 1};
  seg.insert(seg.end(), precincts.begin(), precincts.end());
  seg[3] = static_cast<uint8_t>(seg.size() - 2);
  return seg;
}

// Images whose samples, or whose code blocks and precincts, would take the decoder more
// than the samples of the largest image allowed: refused from the headers, before decoding.
TEST(JpxDecode, ImagesTooLargeToDecodeAreRefusedFromTheirHeaders) {
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case hostile[] = {
      // 155 bytes each: narrow components of millions of rows in code blocks of 64 x 8.
      {"many blocks", readData("jpx_many_blocks_j2k.j2k")},
      {"7300000 rows", readData("jpx_tall_blocks_j2k.j2k")},
      {"thin blocks", readData("jpx_thin_blocks_j2k.j2k")},
      // The same behind a marker the decoder does not know, which it scans past.
      {"after an unknown marker", readData("jpx_skipped_marker_j2k.j2k")},
      {"inside an unknown segment", readData("jpx_unknown_segment_j2k.j2k")},
      {"2^28 samples", grown(16384)},
      // 2^26 samples are allowed, but not in code blocks of 4 x 4 pixels set in a tile-part
      // header, nor in precincts of one or two pixels.
      {"tile-part code blocks", grown(8192, codSegment(0, 0))},
      {"tile-part precincts", grown(8192, codSegment(4, 4, Bytes{0x00, 0x11, 0x11, 0x11, 0x11, 0x11}))},
  };
  for (const Case& c : hostile) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(probe(c.file).rc, kJpxTooLarge);
    EXPECT_EQ(decode(c.file).rc, kJpxTooLarge);
  }
  // Within the budget: the headers pass (the data, cut for the grey image, are another matter).
  const Probed big = probe(grown(8192));
  EXPECT_EQ(big.rc, 0);
  EXPECT_EQ(big.comps, 1);
  EXPECT_EQ(probe(grown(8192, codSegment(4, 4))).rc, 0);
  EXPECT_EQ(probe(grown(11000, codSegment(4, 4))).rc, 0);  // near the most samples allowed
}

// The headers alone give what a decode reports, for every fixture.
TEST(JpxDecode, ProbeAgreesWithDecode) {
  for (const auto& c : fixtureCases()) {
    if (c.expected == "-") continue;
    SCOPED_TRACE(c.coded);
    const Bytes file = readData(c.coded);
    const Probed p = probe(file);
    const Decoded d = decode(file);
    ASSERT_EQ(p.rc, 0);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(p.comps, c.comps);
    EXPECT_EQ(p.colorType, d.colorType);
  }
  EXPECT_EQ(probe(text("not an image")).rc, -1);
  EXPECT_EQ(probe(readData("jpx_many_j2k.j2k")).rc, -1);  // 65 components
}

TEST(JpxDecode, DamagedAndTruncatedDataFail) {
  for (const char* name : {"jpx_rgb8_jp2.jp2", "jpx_gray16_jp2.jp2", "jpx_cmyk8_j2k.j2k", "jpx_sub_j2k.j2k"}) {
    SCOPED_TRACE(name);
    const Bytes full = readData(name);
    for (size_t len : {full.size() - 1, full.size() - 2, full.size() * 3 / 4, full.size() / 2, size_t(200), size_t(60),
                       size_t(13)}) {
      SCOPED_TRACE(len);
      EXPECT_EQ(decode(Bytes(full.begin(), full.begin() + std::ptrdiff_t(len))).rc, -1);
    }
    // Bytes changed anywhere: an error or a picture, never a crash.
    uint32_t seed = 99;
    for (int round = 0; round < 60; ++round) {
      Bytes bad = full;
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1664525u + 1013904223u;
        bad[(seed >> 8) % bad.size()] ^= static_cast<uint8_t>(1u << (seed % 8));
      }
      const Decoded d = decode(bad);
      EXPECT_TRUE(d.rc == 0 || d.rc == -1);
    }
  }
}

// Runs opj_decompress on bytes we wrote; the decoded picture it gives.
Picture opjDecompress(const Bytes& file, const char* ext, const char* outExt, int32_t w, int32_t h, int32_t comps) {
  const auto dir = std::filesystem::temp_directory_path() / ("jpx_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto in = dir / (std::string("in.") + ext), out = dir / (std::string("out.") + outExt);
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  const std::string cmd = "opj_decompress -quiet -i '" + in.string() + "' -o '" + out.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  const Bytes got = [&] {
    std::ifstream f(out, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }();
  std::filesystem::remove_all(dir);
  if (got.empty()) return {};
  return std::string(outExt) == "raw" ? readRaw(got, w, h, comps, 8) : readPnm(got);
}

Bytes encode(int32_t w, int32_t h, int32_t bpp, int32_t colorType, const Bytes& samples, bool codestream,
             int32_t quality = 100, uint16_t resV = 0, uint16_t resH = 0) {
  uint8_t* block = nullptr;
  int32_t length = 0;
  const int32_t rc = Pdf_JpxEncode(w, h, bpp, 8, colorType, samples.data(), 0, 0, &block, &length, codestream,
                                   quality, resV, resH);
  Bytes out;
  if (rc == 0) out.assign(block, block + length);
  EXPECT_EQ(rc == 0, block != nullptr);
  Pdf_FreeBlock(&block);
  return out;
}

Bytes pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>((i * 7 + (seed >> 20) % 32) & 0xFF);
  }
  return b;
}

// The enumerated colour space written in the colr box.
uint32_t colrOf(const Bytes& file) {
  const Bytes colr = text("colr");
  auto at = std::search(file.begin(), file.end(), colr.begin(), colr.end());
  if (at == file.end() || file.end() - at < 11) return 0;
  const size_t i = at - file.begin() + 7;
  return (file[i] << 24) | (file[i + 1] << 16) | (file[i + 2] << 8) | file[i + 3];
}

TEST(JpxEncode, LosslessFilesThatOpjDecompressReads) {
  const int32_t w = 37, h = 21;
  struct Case { int32_t bpp, colorType, comps; const char* outExt; uint32_t colr; };
  const Case cases[] = {{8, 1, 1, "pgm", 17}, {24, 3, 3, "ppm", 16}, {24, 6, 3, "raw", 18}};
  for (const auto& c : cases) {
    for (bool codestream : {false, true}) {
      SCOPED_TRACE(std::to_string(c.colorType) + (codestream ? " codestream" : " file"));
      const Bytes samples = pattern(size_t(w) * h * c.comps, c.bpp);
      const Bytes file = encode(w, h, c.bpp, c.colorType, samples, codestream);
      ASSERT_FALSE(file.empty());
      auto s = streamOf(file);
      int32_t kind = -1;
      ASSERT_EQ(Pdf_JpxSniff(&s, &kind), 0);
      EXPECT_EQ(kind, codestream ? 1 : 0);
      if (!codestream) {
        EXPECT_EQ(colrOf(file), c.colr);
      }
      // sYCC would be turned to RGB by opj_decompress: compare raw planes of the codestream only.
      if (c.colorType != 6 || codestream) {
        const Picture p = opjDecompress(file, codestream ? "j2k" : "jp2", c.outExt, w, h, c.comps);
        EXPECT_TRUE(expectedSamples(p, 8) == samples);
      }
      const Decoded d = decode(file);
      ASSERT_EQ(d.rc, 0);
      EXPECT_TRUE(d.samples == samples);
      if (!codestream) {
        EXPECT_EQ(d.colorType, c.colorType);
      }
    }
  }
}

TEST(JpxEncode, FourComponentFamiliesAndResolution) {
  const int32_t w = 19, h = 9;
  const Bytes samples = pattern(size_t(w) * h * 4, 3);
  struct Case { int32_t colorType; uint32_t colr; };
  for (const Case& c : {Case{5, 12}, Case{11, 13}}) {
    SCOPED_TRACE(c.colorType);
    const Bytes file = encode(w, h, 32, c.colorType, samples, false, 100, 300, 150);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(colrOf(file), c.colr);
    // res containing resd: vertical 300/1, horizontal 150/1, exponents 0.
    const Bytes resd = cat({box("res ", box("resd", {0x01, 0x2C, 0, 1, 0x00, 0x96, 0, 1, 0, 0}))});
    EXPECT_NE(std::search(file.begin(), file.end(), resd.begin(), resd.end()), file.end());
    const Decoded d = decode(file);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.colorType, c.colorType);
    EXPECT_TRUE(d.samples == samples);
  }
  // Lab keeps its family too.
  const Bytes lab = encode(w, h, 24, 7, pattern(size_t(w) * h * 3, 5), false);
  EXPECT_EQ(colrOf(lab), 14u);
  EXPECT_EQ(decode(lab).colorType, 7);
}

TEST(JpxEncode, PackedGreyAndLossyRates) {
  // 1-bit rows of 10 pixels take two bytes; each sample is coded as its value.
  const Bytes bits = {0xA5, 0x40, 0x5A, 0x80};
  const Decoded d = decode(encode(10, 2, 1, 1, bits, true));
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.samples, (Bytes{1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0}));

  const int32_t w = 64, h = 48;
  Bytes smooth(size_t(w) * h * 3);
  for (size_t i = 0; i < smooth.size(); ++i) smooth[i] = static_cast<uint8_t>((i / 3 % w) * 3 + (i / 3 / w) * 2 + i % 3 * 20);
  const size_t lossless = encode(w, h, 24, 3, smooth, false, 100).size();
  const size_t q80 = encode(w, h, 24, 3, smooth, false, 80).size();
  const size_t q10 = encode(w, h, 24, 3, smooth, false, 10).size();
  EXPECT_GT(q80, 0u);
  EXPECT_LT(q80, lossless);
  EXPECT_LE(q10, q80);
  EXPECT_LT(q80, smooth.size() / 10);  // rate 0.05 of the raw size, with box overhead
}

TEST(JpxEncode, RefusesBadArguments) {
  const Bytes px(64, 0);
  uint8_t* block = reinterpret_cast<uint8_t*>(&block);
  int32_t length = 7;
  EXPECT_EQ(Pdf_JpxEncode(4, 4, 8, 8, 1, px.data(), 0, 0, &block, &length, 0, 101, 0, 0), -1);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(Pdf_JpxEncode(4, 4, 16, 8, 1, px.data(), 0, 0, &block, &length, 0, 50, 0, 0), -1);
  EXPECT_EQ(Pdf_JpxEncode(0, 4, 8, 8, 1, px.data(), 0, 0, &block, &length, 0, 50, 0, 0), -1);
  EXPECT_EQ(Pdf_JpxEncode(4, 4, 8, 8, 1, nullptr, 0, 0, &block, &length, 0, 50, 0, 0), -1);
  EXPECT_EQ(block, nullptr);
}

}  // namespace
