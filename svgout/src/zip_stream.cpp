/*
 * Collects characters in one buffer, deflates them into a second and writes the gzip data to the
 * target stream. Full buffers and sync() pass data on to zlib, but the end of the gzip data is
 * written by finish(), which the destructor runs, so the target must outlive this object.
 */
#include "svgout/svg_zip_stream.h"

#include <cstring>

namespace SVGCreatorNS {

SVGZipStreamBuf::SVGZipStreamBuf(std::ostream* target) : target_(target) {
  setp(in_, in_ + BUFFER_SIZE);
  std::memset(&zs_, 0, sizeof zs_);
  // Level 9, 32 KB window with the gzip wrapper (15 + 16), memory level 9.
  open_ = deflateInit2(&zs_, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) == Z_OK;
  zs_.next_out = reinterpret_cast<Bytef*>(out_);
  zs_.avail_out = BUFFER_SIZE;
}

SVGZipStreamBuf::~SVGZipStreamBuf() {
  compressBuffered();
  finish();
  if (open_) deflateEnd(&zs_);
  open_ = false;
  if (target_) target_->flush();
}

void SVGZipStreamBuf::writeOutput(size_t n) {
  if (target_ && n) target_->write(out_, static_cast<std::streamsize>(n));
  zs_.next_out = reinterpret_cast<Bytef*>(out_);
  zs_.avail_out = BUFFER_SIZE;
}

void SVGZipStreamBuf::compressBuffered() {
  // The count is taken before setp(), which moves pptr() back to the start.
  const size_t n = static_cast<size_t>(pptr() - pbase());
  setp(in_, in_ + BUFFER_SIZE);
  if (!open_ || n == 0) return;
  zs_.next_in = reinterpret_cast<Bytef*>(in_);
  zs_.avail_in = static_cast<uInt>(n);
  while (zs_.avail_in > 0) {
    const int rc = deflate(&zs_, Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR || rc == Z_BUF_ERROR) {
      deflateEnd(&zs_);
      open_ = false;
      return;
    }
    if (zs_.avail_out == 0) writeOutput(BUFFER_SIZE);
  }
}

void SVGZipStreamBuf::finish() {
  if (!open_) return;
  zs_.next_in = nullptr;
  zs_.avail_in = 0;
  for (;;) {
    const int rc = deflate(&zs_, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return;
    if (zs_.avail_out == 0) {
      // A full buffer means more may follow, so it is emptied and deflate() is called again until
      // it reports the stream end.
      writeOutput(BUFFER_SIZE);
    } else if (rc == Z_BUF_ERROR) {
      return;
    }
  }
  writeOutput(BUFFER_SIZE - zs_.avail_out);
}

SVGZipStreamBuf::int_type SVGZipStreamBuf::overflow(int_type c) {
  compressBuffered();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  // compressBuffered() has just emptied the put area, so sputc() finds room and does not come back
  // here.
  return sputc(traits_type::to_char_type(c));
}

int SVGZipStreamBuf::sync() {
  compressBuffered();
  return 0;
}

}  // namespace SVGCreatorNS
