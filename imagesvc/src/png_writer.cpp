#include <csetjmp>
#include <cstdint>
#include <istream>
#include <ostream>

#include <libdeflate.h>
#include <zlib.h>

#include "imagesvc/gs_png.h"
#include "memstream/stream_io.h"
#include "png_io.h"

namespace QXGraphicService_NS {

namespace {

[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep data, png_size_t length) {
  auto* in = static_cast<std::istream*>(png_get_io_ptr(png));
  if (Pdf_ReadInputStream(data, 1, length, in) != length) png_error(png, "read error");
}

void writeData(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
  if (Pdf_WriteBlock(data, 1, length, out) != length) png_error(png, "write error");
}

void flushData(png_structp png) {
  auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
  Pdf_FlushStream(out);
}

}  // namespace

// libpng's own limits (1,000,000 pixels a side) are lifted to the format's: an image is bounded
// by the callers' own checks of its size against its data and memory.
static png_structp withFormatLimits(png_structp png) {
  if (png) png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  return png;
}

png_structp PngCreateRead() {
  return withFormatLimits(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning));
}

png_structp PngCreateWrite() {
  return withFormatLimits(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning));
}

void PngSetReadStream(png_structp png, std::istream* in) { png_set_read_fn(png, in, readData); }

void PngSetWriteStream(png_structp png, std::ostream* out) { png_set_write_fn(png, out, writeData, flushData); }

GS_PNG::GS_PNG(bool write) : m_write(write) {
  m_png = write ? PngCreateWrite() : PngCreateRead();
  if (m_png) m_info = png_create_info_struct(m_png);
}

// The writer's own deflate stream and the IDAT chunk it fills.
struct GS_PNG::Deflater {
  z_stream z{};
  bool started = false;
  int level = 6;
  bool flat = false;  // run-length matching in force
  // The stream is deflated raw, and its checksum worked out here (the wrapper's header and
  // trailer as zlib writes them): libdeflate's checksum runs many times faster than zlib's.
  uint32_t adler = 1;
  bool trailed = false;
  std::vector<unsigned char> chunk;
  ~Deflater() {
    if (started) deflateEnd(&z);
  }
};

GS_PNG::~GS_PNG() {
  m_deflater.reset();
  if (!m_png) return;
  if (m_write)
    png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
  else
    png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
}

void GS_PNG::init(std::iostream* stream) {
  if (!m_png) return;
  if (m_write)
    PngSetWriteStream(m_png, stream);
  else
    PngSetReadStream(m_png, stream);
  if (m_info) png_destroy_info_struct(m_png, &m_info);
  m_info = png_create_info_struct(m_png);
  m_failed = false;
}

// Each call into libpng gets its own way back: an error marks the object failed.
#define GS_PNG_GUARD()                          \
  if (!m_png || !m_info || m_failed) return false; \
  if (setjmp(png_jmpbuf(m_png))) {              \
    m_failed = true;                            \
    return false;                               \
  }

bool GS_PNG::setHeader(uint32_t width, uint32_t height, int bitDepth, int colorType, int interlace) {
  GS_PNG_GUARD();
  png_set_IHDR(m_png, m_info, width, height, bitDepth, colorType,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  return true;
}

bool GS_PNG::setPhys(uint32_t xPerUnit, uint32_t yPerUnit, int unit) {
  GS_PNG_GUARD();
  png_set_pHYs(m_png, m_info, xPerUnit, yPerUnit, unit);
  return true;
}

bool GS_PNG::setFilter(int method, int filters) {
  GS_PNG_GUARD();
  png_set_filter(m_png, method, filters);
  return true;
}

bool GS_PNG::setCompressionLevel(int level) {
  GS_PNG_GUARD();
  png_set_compression_level(m_png, level);
  return true;
}

bool GS_PNG::setCompressionMemLevel(int level) {
  GS_PNG_GUARD();
  png_set_compression_mem_level(m_png, level);
  return true;
}

bool GS_PNG::setCompressionStrategy(int strategy) {
  GS_PNG_GUARD();
  png_set_compression_strategy(m_png, strategy);
  return true;
}

bool GS_PNG::writeBegin() {
  if (!m_write) return false;
  GS_PNG_GUARD();
  png_write_info(m_png, m_info);
  return true;
}

bool GS_PNG::writeRow(const unsigned char* row) {
  if (!m_write) return false;
  GS_PNG_GUARD();
  png_write_row(m_png, const_cast<png_bytep>(row));
  return true;
}

bool GS_PNG::writeEnd() {
  if (!m_write) return false;
  GS_PNG_GUARD();
  png_write_end(m_png, m_info);
  return true;
}

bool GS_PNG::writeIdat(const unsigned char* data, size_t size) {
  GS_PNG_GUARD();
  png_write_chunk(m_png, reinterpret_cast<png_const_bytep>("IDAT"), data, size);
  return true;
}

bool GS_PNG::writeBeginDeflated(int level) {
  if (!m_write || m_deflater || level < 1 || level > 9 || !writeBegin()) return false;
  auto d = std::make_unique<Deflater>();
  if (deflateInit2(&d->z, level, Z_DEFLATED, -15, 7, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  d->started = true;
  d->level = level;
  constexpr size_t kChunk = size_t{64} << 10;
  try {
    d->chunk.resize(kChunk);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The header of a 32 KB window, its level's flags and check bits.
  const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (Z_DEFLATED + (7 << 4)) << 8 | levelFlags << 6;
  header += 31 - header % 31;
  d->chunk[0] = static_cast<unsigned char>(header >> 8);
  d->chunk[1] = static_cast<unsigned char>(header & 0xFF);
  d->z.next_out = d->chunk.data() + 2;
  d->z.avail_out = uInt(kChunk - 2);
  m_deflater = std::move(d);
  return true;
}

bool GS_PNG::deflateInto(int flush) {
  Deflater& d = *m_deflater;
  for (;;) {
    const int rc = deflate(&d.z, flush);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
    if (rc == Z_BUF_ERROR && flush == Z_FINISH && d.z.avail_out != 0) return false;
    if (rc == Z_STREAM_END && !d.trailed) {
      // The checksum, most significant byte first, after the stream's last block.
      for (int shift = 24; shift >= 0; shift -= 8) {
        if (d.z.avail_out == 0) {
          if (!writeIdat(d.chunk.data(), d.chunk.size())) return false;
          d.z.next_out = d.chunk.data();
          d.z.avail_out = uInt(d.chunk.size());
        }
        *d.z.next_out++ = static_cast<unsigned char>(d.adler >> shift);
        --d.z.avail_out;
      }
      d.trailed = true;
    }
    const size_t used = d.chunk.size() - d.z.avail_out;
    // A full chunk goes out; so does the rest at the end of the stream.
    if (d.z.avail_out == 0 || (rc == Z_STREAM_END && used > 0)) {
      if (!writeIdat(d.chunk.data(), used)) return false;
      d.z.next_out = d.chunk.data();
      d.z.avail_out = uInt(d.chunk.size());
      if (rc != Z_STREAM_END) continue;
    }
    if (flush == Z_FINISH ? rc == Z_STREAM_END : d.z.avail_in == 0) return true;
  }
}

bool GS_PNG::writeDeflatedRow(const unsigned char* filteredRow, size_t size, bool flat) {
  if (!m_deflater || m_failed || size > UINT32_MAX) return false;
  Deflater& d = *m_deflater;
  if (flat != d.flat) {
    // The data so far ends a block (taken out whole first), and the next block matches the
    // new way.
    d.z.avail_in = 0;
    if (!deflateInto(Z_BLOCK)) return false;
    int rc;
    while ((rc = deflateParams(&d.z, d.level, flat ? Z_RLE : Z_DEFAULT_STRATEGY)) == Z_BUF_ERROR)
      if (!deflateInto(Z_BLOCK)) return false;
    if (rc != Z_OK) return false;
    d.flat = flat;
  }
  d.adler = libdeflate_adler32(d.adler, filteredRow, size);
  d.z.next_in = const_cast<Bytef*>(filteredRow);
  d.z.avail_in = uInt(size);
  return deflateInto(Z_NO_FLUSH);
}

bool GS_PNG::writeEndDeflated() {
  if (!m_deflater || m_failed) return false;
  m_deflater->z.avail_in = 0;
  const bool ok = deflateInto(Z_FINISH);
  m_deflater.reset();
  if (!ok) return false;
  GS_PNG_GUARD();
  png_write_chunk(m_png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  png_write_flush(m_png);
  return true;
}

#undef GS_PNG_GUARD

}  // namespace QXGraphicService_NS
