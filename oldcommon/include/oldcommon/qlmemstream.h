// Memory streams: content in a chain of equal blocks, fed lazily from queued input streams.
#pragma once

#include <cstdint>
#include <deque>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace QelCommon {

// Holds bytes in blocks of m_grow bytes and reads further input from the queued sources as it is
// needed. QLMemStream is an iostream around one such buffer and forwards its content operations to
// it. The buffer moves through the usual streambuf pointers, so the standard stream calls and the
// extra methods share the same positions.
class QLMemStreamBuf : public std::streambuf {
 public:
  // A block size of 0 becomes 8192.
  QLMemStreamBuf(std::istream* source, uint32_t growBytes, bool owns);
  // An empty buffer of the same block size and memory setting.
  QLMemStreamBuf(const QLMemStreamBuf& other);
  // The blocks are raw pointers, so a memberwise copy would leave two buffers holding the same
  // memory.
  QLMemStreamBuf& operator=(const QLMemStreamBuf&) = delete;
  ~QLMemStreamBuf() override;

  void setKeepMemory(bool keep) { m_keep = keep; }
  void setSource(std::istream* source, bool owns);
  uint32_t length();
  void remove();
  void appendToString(std::string& out);
  bool searchSeek(const char* pattern, uint32_t length);
  bool skipSeek(const char* pattern, uint32_t length);
  void seekEOL();
  uint32_t getGrowBytes() const { return m_grow; }
  void setGrowBytes(uint32_t growBytes);
  // Counts the unread bytes of the current get area, not those in later blocks or in sources still
  // waiting.
  uint32_t getRemains() const { return static_cast<uint32_t>(egptr() - gptr()); }
  uint32_t copyStream(std::istream& in, uint32_t count);
  void abandonBuffer();
  uint32_t getBuffer(const char*& p);
  void trim(uint32_t length);
  uint32_t calcOTFTableChecksum();

 protected:
  void appendBuffer(bool keep);
  void flushBuffer();
  uint32_t getIndex(const char* blockStart);

  int_type overflow(int_type c) override;
  int_type pbackfail(int_type c) override;
  int_type underflow() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  uint32_t limit(uint32_t index) const;
  // 64 bits wide because block count times block size can pass 32 bits: 524288 blocks of 8192
  // bytes would wrap to 0.
  uint64_t contentLength() const;
  void retireFirstSource();
  void readAllSources();
  // The byte at a content position, pulling sources in as needed; -1 past the end.
  int byteAt(uint64_t position);
  uint64_t readPosition();

  std::vector<char*> m_blocks;
  uint32_t m_current = 0;
  uint32_t m_lastFill = 0;
  std::deque<std::istream*> m_sources;
  std::deque<bool> m_owns;
  uint32_t m_grow;
  bool m_keep = true;
};

class QLMemStream : public std::iostream {
 public:
  explicit QLMemStream(std::istream* source = nullptr, uint32_t growBytes = 8192, bool owns = false);
  // A stream of the same content, at the same read and write positions.
  QLMemStream(const QLMemStream& other);
  QLMemStream& operator=(const QLMemStream&) = delete;

  // Hides the base class's rdbuf so that callers reach the extra methods without a cast.
  QLMemStreamBuf* rdbuf() const { return &m_buf; }
  void setKeepMemory(bool keep) { m_buf.setKeepMemory(keep); }
  void setSource(std::istream* source, bool owns) { m_buf.setSource(source, owns); }
  void appendToString(std::string& out) { m_buf.appendToString(out); }
  bool searchSeek(const char* pattern, uint32_t length = 0) { return m_buf.searchSeek(pattern, length); }
  bool skipSeek(const char* pattern, uint32_t length = 0) { return m_buf.skipSeek(pattern, length); }
  void seekEOL() { m_buf.seekEOL(); }
  uint32_t copyStream(std::istream& in, uint32_t count) { return m_buf.copyStream(in, count); }
  void abandonBuffer() { m_buf.abandonBuffer(); }
  uint32_t getBuffer(const char*& p) { return m_buf.getBuffer(p); }
  void trim(uint32_t length) { m_buf.trim(length); }
  void setGrowBytes(uint32_t growBytes) { m_buf.setGrowBytes(growBytes); }
  uint32_t calcOTFTableChecksum() { return m_buf.calcOTFTableChecksum(); }

  uint32_t length() const { return m_buf.length(); }
  uint32_t size() const { return length(); }
  bool empty() const { return length() == 0; }
  bool isEmpty() const { return empty(); }
  void remove();
  QLMemStream& erase() {
    remove();
    return *this;
  }
  QLMemStream& append(const std::string& s);
  QLMemStream& operator+=(const std::string& s) { return append(s); }
  QLMemStream& writeStr(const char* s);
  QLMemStream& begin();
  // Does nothing, so the content can still be read after it.
  void close() const {}

 private:
  // Mutable so that const methods such as length() can call the buffer's non-const ones. The
  // iostream base is constructed before this member, so its constructor must not use the buffer
  // yet.
  mutable QLMemStreamBuf m_buf;
};

}  // namespace QelCommon
