// Group 4 decoding of fax pages by the filter library and by libtiff, on the same coded bytes.
// Both are calls in this process, alternating from round to round; prints the medians and the
// ratio ours / libtiff.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "filters/ccitt.h"
#include "../common/bench_run.h"
#include "filters/memblock.h"

namespace {

struct Page {
  const char* name;
  int32_t width, height;
  std::vector<uint8_t> raster;  // 1 = white
  std::vector<uint8_t> g4;
  std::vector<uint8_t> tiff;    // the same data as a one-strip TIFF file
};

// Lines of glyph-like blobs, a ruled table and a frame on white: an office page.
std::vector<uint8_t> drawPage(int32_t w, int32_t h, uint32_t seed) {
  const size_t stride = (static_cast<size_t>(w) + 7) / 8;
  std::vector<uint8_t> px(stride * h, 0xFF);
  auto black = [&](int32_t x, int32_t y) { px[y * stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8))); };
  std::mt19937 rng(seed);
  for (int32_t y = 60; y + 40 < h - 60; y += 48) {
    for (int32_t x = 100; x + 30 < w - 100;) {
      const int32_t gw = 14 + static_cast<int32_t>(rng() % 14);
      if (rng() % 7 == 0) {
        x += gw + 20;
        continue;
      }
      for (int32_t gy = 0; gy < 30; ++gy)
        for (int32_t gx = 0; gx < gw; ++gx)
          if ((gx < 3 || gx >= gw - 3 || gy < 3 || (gy > 13 && gy < 17)) && rng() % 8) black(x + gx, y + gy);
      x += gw + 6;
    }
  }
  for (int32_t x = 20; x < w - 20; ++x)
    for (int32_t t = 0; t < 4; ++t) black(x, 20 + t), black(x, h - 24 + t);
  return px;
}

std::vector<uint8_t> encodeG4(const Page& p) {
  FtCMemBlockTD in, out;
  MemInit(&in);
  MemInit(&out);
  MemWriteData(&in, p.raster.data(), static_cast<int32_t>(p.raster.size()));
  CcittFaxEncode(&in, -1, p.width, p.height, 0, &out);
  std::vector<uint8_t> g4(out.data, out.data + out.length);
  MemClear(&in);
  MemClear(&out);
  return g4;
}

// A TIFF file in memory, for libtiff's client I/O.
struct MemFile {
  std::vector<uint8_t>* bytes;
  toff_t pos = 0;
};
tsize_t memRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  const toff_t left = f->pos < f->bytes->size() ? f->bytes->size() - f->pos : 0;
  const tsize_t k = static_cast<tsize_t>(std::min<toff_t>(left, static_cast<toff_t>(n)));
  std::memcpy(buf, f->bytes->data() + f->pos, k);
  f->pos += k;
  return k;
}
tsize_t memWrite(thandle_t h, tdata_t buf, tsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  if (f->bytes->size() < f->pos + n) f->bytes->resize(f->pos + n);
  std::memcpy(f->bytes->data() + f->pos, buf, n);
  f->pos += n;
  return n;
}
toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  f->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? f->pos + off : f->bytes->size() + off;
  return f->pos;
}
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<MemFile*>(h)->bytes->size(); }
int memMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void memUnmap(thandle_t, tdata_t, toff_t) {}

TIFF* openMem(MemFile* f, const char* mode) {
  return TIFFClientOpen("page", mode, f, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
}

std::vector<uint8_t> wrapInTiff(const Page& p) {
  std::vector<uint8_t> bytes;
  MemFile f{&bytes};
  TIFF* t = openMem(&f, "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);  // the fax convention
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(p.g4.data()), static_cast<tmsize_t>(p.g4.size()));
  TIFFClose(t);
  return bytes;
}

std::vector<Page>& pages() {
  static std::vector<Page> all = [] {
    std::vector<Page> v;
    v.push_back({"a4_300dpi", 2480, 3508, {}, {}, {}});
    v.push_back({"fax_fine", 1728, 2200, {}, {}, {}});
    for (size_t i = 0; i < v.size(); ++i) {
      v[i].raster = drawPage(v[i].width, v[i].height, 17u + static_cast<uint32_t>(i));
      v[i].g4 = encodeG4(v[i]);
      v[i].tiff = wrapInTiff(v[i]);
    }
    return v;
  }();
  return all;
}

bool decodeOurs(const Page& p, FtCMemBlockTD* out) {
  MemRewind(out, FT_REWIND_WRITE);
  return CcittFaxDecode(p.g4.data(), static_cast<int32_t>(p.g4.size()), -1, p.width, p.height, 0, 0, out) == 0;
}

struct LibtiffReader {
  std::vector<uint8_t> bytes;
  MemFile file;
  TIFF* tiff;
  std::vector<uint8_t> strip;
  explicit LibtiffReader(const Page& p)
      : bytes(p.tiff), file{&bytes}, tiff(openMem(&file, "r")), strip(p.raster.size()) {}
  ~LibtiffReader() { TIFFClose(tiff); }
  bool decode() { return TIFFReadEncodedStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size())) > 0; }
};

void BM_OursG4(benchmark::State& state) {
  const Page& p = pages()[state.range(0)];
  FtCMemBlockTD out;
  MemInit(&out);
  for (auto _ : state) {
    if (!decodeOurs(p, &out)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data);
  }
  state.SetLabel(p.name);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.raster.size()));
  MemClear(&out);
}

void BM_LibtiffG4(benchmark::State& state) {
  const Page& p = pages()[state.range(0)];
  LibtiffReader r(p);
  for (auto _ : state) {
    if (!r.decode()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(r.strip.data());
  }
  state.SetLabel(p.name);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.raster.size()));
}

BENCHMARK(BM_OursG4)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibtiffG4)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Seconds of one run, the mean of twenty.
template <class F>
double secondsPerRun(F f, bool& ok) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  for (int i = 0; i < 20 && ok; ++i) ok = f() && ok;
  return std::chrono::duration<double>(Clock::now() - t0).count() / 20;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The benchmark library's own table only on request (any option given).
  if (argc > 1) benchmark::RunSpecifiedBenchmarks();
  bool allSame = true;
  for (const Page& p : pages()) {
    FtCMemBlockTD out;
    MemInit(&out);
    LibtiffReader r(p);
    // Both must give the same pixels before their times mean anything (libtiff's 1 is black).
    bool same = decodeOurs(p, &out) && r.decode() && static_cast<size_t>(out.length) == r.strip.size();
    for (size_t i = 0; same && i < r.strip.size(); ++i) same = out.data[i] == static_cast<uint8_t>(~r.strip[i]);
    allSame = allSame && same;
    fpbench::Rounds rounds;
    rounds.Run(
        9, [&](bool& ok) { return secondsPerRun([&] { return decodeOurs(p, &out); }, ok); },
        [&](bool& ok) { return secondsPerRun([&] { return r.decode(); }, ok); });
    char what[128];
    std::snprintf(what, sizeof what, "G4 decode, %s %dx%d, %zu coded bytes%s:", p.name, p.width, p.height, p.g4.size(),
                  same ? "" : " (PIXELS DIFFER)");
    fpbench::Report(what, "libtiff", rounds, fpbench::Footing::kCalls, 1.0);
    MemClear(&out);
  }
  return allSame ? 0 : 1;
}
