// An input stream that inflates one block of raw deflate data held in memory.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>

#include <zlib.h>

namespace QelCommon {

class QLInflaterStreamBuf : public std::streambuf {
 public:
  // With copy true the bytes are copied; with false they must outlive the buffer.
  QLInflaterStreamBuf(const char* data, uint32_t size, bool copy);
  QLInflaterStreamBuf(const QLInflaterStreamBuf&) = delete;
  QLInflaterStreamBuf& operator=(const QLInflaterStreamBuf&) = delete;
  ~QLInflaterStreamBuf() override;

  // Starts again from the first byte of the block.
  void reset();
  // True once the data proved damaged or truncated; the stream then turns bad after the bytes
  // decoded before the fault.
  bool isDamaged() const { return m_damaged; }
  // The stream whose state turns bad on damage; without one, the read throws instead.
  void setOwner(std::ios* owner) { m_owner = owner; }

 protected:
  int_type underflow() override;

 private:
  void start();
  int_type reportDamage();

  static constexpr int kBufferSize = 4096;
  static constexpr int kPutBack = 10;
  char m_buffer[kBufferSize];
  z_stream m_zs{};
  std::unique_ptr<char[]> m_copy;
  const char* m_data;
  uint32_t m_size;
  bool m_ended = false;
  bool m_damaged = false;
  std::ios* m_owner = nullptr;
};

class QLInflaterStream : public std::istream {
 public:
  QLInflaterStream(const char* data, uint32_t size, bool copy);
  QLInflaterStream(const QLInflaterStream&) = delete;
  QLInflaterStream& operator=(const QLInflaterStream&) = delete;

  // Clears a failed state (an end of file alone stays) and starts the data again.
  void reset();
  QLInflaterStreamBuf* rdbuf() const { return const_cast<QLInflaterStreamBuf*>(&m_buf); }

 private:
  QLInflaterStreamBuf m_buf;
};

}  // namespace QelCommon
