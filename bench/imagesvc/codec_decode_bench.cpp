// Decoding a 4000 x 3000 JPEG and PNG through the graphic service, against
// libjpeg's decoding loop (what djpeg runs) and libpng's own reader on the same
// files, all calls in this process, alternating from round to round. Prints the
// medians and the ratios; the goal is at most 1.1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "../common/bench_run.h"
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "imagesvc/gs_graphic.h"

using namespace QXGraphicService_NS;

namespace {

// Builds one synthetic RGB picture in memory, encodes it once as JPEG and once as PNG, and gives
// the same two files to both sides. files() does the encoding on its first call, so main takes the
// reference before the rounds begin and no round pays for it. Each decoding function opens a path,
// decodes the whole picture into memory and returns its byte count. Seconds() times such a call
// and treats a zero count as failure, and main compares the pairs, going on to PNG only when the
// JPEG rounds succeed.
constexpr int kWidth = 4000, kHeight = 3000;

std::string TempFile(const char* name) {
  return fpbench::TempRoot() + "/" + name;
}

// A photo-like test image: smooth gradients with some texture.
std::vector<unsigned char> MakeImage() {
  std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
  // A fixed seed gives the same pixels, and so the same coding work, on each run.
  uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      // The low four of the upper bits give 0 to 15, shifted to -8 to 7. One value serves all
      // three channels of a pixel, so the texture varies brightness rather than hue.
      const int noise = int((seed >> 16) & 15) - 8;
      unsigned char* p = &rgb[(size_t(y) * kWidth + x) * 3];
      // The clamp matters at the ends of the ramp: at x = 3999 it gives 254, and noise of 7 would
      // make 261, which the cast would wrap to 5 instead of 255.
      p[0] = static_cast<unsigned char>(std::clamp(x * 255 / kWidth + noise, 0, 255));
      p[1] = static_cast<unsigned char>(std::clamp(y * 255 / kHeight + noise, 0, 255));
      // The diagonal ramp steps every 16 pixels and wraps: x + y = 4095 gives 255 and 4096 gives
      // 0, so blue has a hard edge among the smooth gradients.
      p[2] = static_cast<unsigned char>(std::clamp(((x + y) / 16) % 256 + noise, 0, 255));
    }
  return rgb;
}

void WriteJpeg(const std::string& path, const std::vector<unsigned char>& rgb) {
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults are derived from in_color_space, so that is set before this call. The quality
  // follows it, because the defaults install quantisation tables of their own.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  // libjpeg advances next_scanline itself as it accepts rows, so the loop needs no counter. The
  // const_cast only satisfies the JSAMPROW type; the compressor reads the row.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(c.next_scanline) * kWidth * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

void WritePng(const std::string& path, const std::vector<unsigned char>& rgb) {
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The header chunks must precede the first row, and the size and format in IHDR must be set
  // before them.
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) png_write_row(png, &rgb[size_t(y) * kWidth * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Owns the two encoded files: they exist from construction to destruction. The paths are
// initialised before the constructor body, which needs them for writing.
struct Files {
  std::string jpeg = TempFile("imagesvc_bench.jpg");
  std::string png = TempFile("imagesvc_bench.png");
  Files() {
    const auto rgb = MakeImage();
    WriteJpeg(jpeg, rgb);
    WritePng(png, rgb);
  }
  ~Files() {
    std::remove(jpeg.c_str());
    std::remove(png.c_str());
  }
};

Files& files() {
  // Built on the first call and destroyed at normal process exit, which removes the files. An
  // abort skips that and leaves them behind.
  static Files f;
  return f;
}

size_t DecodeWithGraphic(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  GS_Graphic graphic(in, 72);
  // A failure here ends the process at once, so it never reaches the ok flag or main's error
  // message. The size returned below therefore always belongs to a decode that reported success.
  if (!graphic.Loaded() || graphic.image->gl_LoadImageData(false) != 0) std::abort();
  return static_cast<size_t>(graphic.image->getImageDataSize());
}

// libjpeg's own loop over a stdio file, as djpeg runs it.
size_t DecodeWithLibjpeg(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  // output_width and output_components are final only after jpeg_start_decompress. For this
  // picture a row is 4000 * 3 = 12,000 bytes and the buffer 36,000,000.
  const size_t rowBytes = size_t(d.output_width) * d.output_components;
  std::vector<unsigned char> out(rowBytes * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &out[size_t(d.output_scanline) * rowBytes];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return out.size();
}

// libpng's own reader over a stdio file.
size_t DecodeWithLibpng(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_read_info(png, info);
  // Valid only once png_read_info has parsed the header. No transformations are requested, so
  // 8-bit RGB stays at 12,000 bytes a row.
  const size_t rowBytes = png_get_rowbytes(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  std::vector<unsigned char> out(rowBytes * h);
  std::vector<png_bytep> rows(h);
  // png_read_image takes a table of row pointers; these all point into the one contiguous buffer,
  // which must not be resized while the table is in use.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = &out[y * rowBytes];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return out.size();
}

void BM_JpegGraphic(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(DecodeWithGraphic(files().jpeg));
}
void BM_JpegLibjpeg(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(DecodeWithLibjpeg(files().jpeg));
}
void BM_PngGraphic(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(DecodeWithGraphic(files().png));
}
void BM_PngLibpng(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(DecodeWithLibpng(files().png));
}
BENCHMARK(BM_JpegGraphic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngGraphic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibpng)->Unit(benchmark::kMillisecond);

// Seconds of one decode; ok cleared when it gives nothing.
double Seconds(const std::function<size_t()>& run, bool& ok) {
  const auto t0 = std::chrono::steady_clock::now();
  const size_t n = run();
  benchmark::DoNotOptimize(n);
  // Combined with the old value, so a good decode cannot hide an earlier failure. The time covers
  // everything run() does, including opening the file and freeing the buffers.
  ok = n > 0 && ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The benchmark library's own table only on request (any option given).
  if (argc > 1) benchmark::RunSpecifiedBenchmarks();
  // Taken before the rounds, so that creating the image and encoding it fall outside their
  // timings.
  const Files& f = files();
  fpbench::Rounds jpeg, png;
  const bool ok =
      jpeg.Run(
          9, [&](bool& good) { return Seconds([&] { return DecodeWithGraphic(f.jpeg); }, good); },
          [&](bool& good) { return Seconds([&] { return DecodeWithLibjpeg(f.jpeg); }, good); }) &&
      png.Run(
          9, [&](bool& good) { return Seconds([&] { return DecodeWithGraphic(f.png); }, good); },
          [&](bool& good) { return Seconds([&] { return DecodeWithLibpng(f.png); }, good); });
  if (!ok) {
    std::fprintf(stderr, "a decoder failed\n");
    return 1;
  }
  fpbench::Report("JPEG 4000x3000 decoded:", "libjpeg", jpeg, fpbench::Footing::kCalls, 1.1);
  fpbench::Report("PNG 4000x3000 decoded:", "libpng", png, fpbench::Footing::kCalls, 1.1);
  benchmark::Shutdown();
  return 0;
}
