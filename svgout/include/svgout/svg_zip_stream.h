// A gzip (RFC 1952) output stream laid over another stream. The gzip data is
// complete only once the stream is destroyed.
#pragma once
#include <ostream>
#include <streambuf>

#include <zlib.h>

namespace SVGCreatorNS {

class SVGZipStreamBuf : public std::streambuf {
public:
  static constexpr int BUFFER_SIZE = 15360;

  explicit SVGZipStreamBuf(std::ostream* target);
  SVGZipStreamBuf(const SVGZipStreamBuf&) = delete;
  SVGZipStreamBuf& operator=(const SVGZipStreamBuf&) = delete;
  ~SVGZipStreamBuf() override;

protected:
  int_type overflow(int_type c) override;
  int sync() override;

private:
  void compressBuffered();
  void writeOutput(size_t n);
  void finish();

  char in_[BUFFER_SIZE];
  char out_[BUFFER_SIZE];
  std::ostream* target_;
  bool open_ = false;
  z_stream zs_;
};

class SVGZipStream : public std::ostream {
public:
  explicit SVGZipStream(std::ostream* target) : std::ostream(nullptr), buf_(target) { rdbuf(&buf_); }
  // Flushes what is buffered and writes the gzip trailer.
  ~SVGZipStream() override { rdbuf(nullptr); }

private:
  SVGZipStreamBuf buf_;
};

}  // namespace SVGCreatorNS
