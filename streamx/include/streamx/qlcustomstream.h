// Standard byte streams over a caller-supplied source or sink.
#pragma once
#include <cstdint>
#include <istream>
#include <streambuf>

namespace QelCommon {

// The caller's side of a callback stream: derive from it and move the bytes.
class QLCustomStreamController {
 public:
  QLCustomStreamController();
  QLCustomStreamController(const QLCustomStreamController& other);
  QLCustomStreamController& operator=(const QLCustomStreamController& other);
  virtual ~QLCustomStreamController();

  // Up to max bytes into dest; the number delivered, 0 at the end, negative on failure.
  virtual int readBytes(char* dest, int max) = 0;
  // The number of bytes taken from src.
  virtual int writeBytes(const char* src, int count) = 0;
};

// Buffers bytes between a standard stream and a controller. One block serves
// both directions, so a buffer is used either for reading or for writing.
class QLCustomStreamBuf : public std::streambuf {
 public:
  static constexpr int kPutBackSize = 10;
  static constexpr int kReadSize = 8192;
  static constexpr int kBlockSize = 8202;
  static constexpr int kPutAreaSize = kBlockSize - 1;

  explicit QLCustomStreamBuf(QLCustomStreamController* controller);
  ~QLCustomStreamBuf() override;
  QLCustomStreamBuf(const QLCustomStreamBuf&) = delete;
  QLCustomStreamBuf& operator=(const QLCustomStreamBuf&) = delete;

  bool is_open() const;

 protected:
  int_type overflow(int_type c) override;
  int_type underflow() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;

 private:
  int flushBuffer();

  char* m_block;
  QLCustomStreamController* m_controller;
  int64_t m_written = 0;
  bool m_failed = false;
};

class QLCustomStream : public std::iostream {
 public:
  explicit QLCustomStream(QLCustomStreamController* controller);
  ~QLCustomStream() override;

  bool is_open() const;

 private:
  QLCustomStreamBuf m_buf;
};

}  // namespace QelCommon
