/*
 * Serves a COM stream from a byte vector in memory. A block given at creation is copied in, so
 * later writes to the stream never reach it. Reading, writing and seeking share one position,
 * which may stand past the end. The object starts with one reference, the caller's, and deletes
 * itself at the last Release.
 */
#include "win32/com_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

class MemoryStream final : public IStream {
public:
  ULONG AddRef() override { return ++m_count; }
  ULONG Release() override {
    const ULONG n = --m_count;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Read(void* data, ULONG size, ULONG* done) override {
    if (!data && size) return E_POINTER;
    // At or past the end this gives 0 bytes and still S_OK, so a caller learns of the end from
    // *done: with 10 bytes and position 8, a read of 5 gives 2.
    const uint64_t n = m_position < m_bytes.size() ? std::min<uint64_t>(size, m_bytes.size() - m_position) : 0;
    if (n) std::memcpy(data, m_bytes.data() + m_position, n);
    m_position += n;
    if (done) *done = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT Write(const void* data, ULONG size, ULONG* done) override {
    if (done) *done = 0;
    if (!data && size) return E_POINTER;
    try {
      // The gap left by a seek past the end is filled with zeros: 4 bytes written at position 10
      // of a 6-byte stream make it 14 long.
      if (m_position + size > m_bytes.size()) m_bytes.resize(m_position + size);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    if (size) std::memcpy(m_bytes.data() + m_position, data, size);
    m_position += size;
    if (done) *done = size;
    return S_OK;
  }
  HRESULT Seek(int64_t move, DWORD origin, uint64_t* position) override {
    int64_t base = origin == STREAM_SEEK_SET   ? 0
                   : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(m_position)
                   : origin == STREAM_SEEK_END ? static_cast<int64_t>(m_bytes.size())
                                               : -1;
    // An unknown origin, with its base of -1, is refused here like a move to before the start.
    if (base < 0 || (move < 0 && -move > base)) return STG_E_INVALIDFUNCTION;
    m_position = static_cast<uint64_t>(base + move);
    if (position) *position = m_position;
    return S_OK;
  }
  HRESULT SetSize(uint64_t size) override {
    try {
      m_bytes.resize(size);
    } catch (const std::exception&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  std::vector<unsigned char> m_bytes;

private:
  std::atomic<ULONG> m_count{1};
  uint64_t m_position = 0;
};

}  // namespace

extern "C" HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* s = new (std::nothrow) MemoryStream;
  if (!s) return E_OUTOFMEMORY;
  if (block) {
    const void* data = GlobalLock(block);
    const size_t n = GlobalSize(block);
    if (data && n) s->m_bytes.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + n);
    GlobalUnlock(block);
    if (deleteOnRelease) GlobalFree(block);
  }
  *out = s;
  return S_OK;
}
