#include <cstring>
#include <new>

#include "streamx/qlcustomstream.h"

namespace QelCommon {

QLCustomStreamController::QLCustomStreamController() = default;
QLCustomStreamController::QLCustomStreamController(const QLCustomStreamController&) {}
QLCustomStreamController& QLCustomStreamController::operator=(const QLCustomStreamController&) {
  return *this;
}
QLCustomStreamController::~QLCustomStreamController() = default;

QLCustomStreamBuf::QLCustomStreamBuf(QLCustomStreamController* controller)
    : m_block(new (std::nothrow) char[kBlockSize]), m_controller(controller) {
  setg(m_block, m_block, m_block);
  if (m_block) setp(m_block, m_block + kPutAreaSize);
}

QLCustomStreamBuf::~QLCustomStreamBuf() {
  if (m_block) flushBuffer();
  delete[] m_block;
}

bool QLCustomStreamBuf::is_open() const { return m_block != nullptr; }

// Hands the pending output to the controller: their number, or -1 when it took
// fewer. After a short take the buffer stays failed and sends nothing more, so
// that no byte reaches the controller twice.
int QLCustomStreamBuf::flushBuffer() {
  if (m_failed) return -1;
  const int pending = static_cast<int>(pptr() - pbase());
  if (pending == 0) return 0;
  const int taken = m_controller ? m_controller->writeBytes(pbase(), pending) : -1;
  if (taken < pending) {
    m_failed = true;
    setp(m_block, m_block + kPutAreaSize);
    return -1;
  }
  return pending;
}

QLCustomStreamBuf::int_type QLCustomStreamBuf::overflow(int_type c) {
  if (!m_block || m_failed) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    // The block has one byte past the put area, so this always fits.
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  const int written = flushBuffer();
  if (written < 0) return traits_type::eof();
  setp(m_block, m_block + kPutAreaSize);
  m_written += written;
  return traits_type::not_eof(c);
}

QLCustomStreamBuf::int_type QLCustomStreamBuf::underflow() {
  if (!m_block) return traits_type::eof();
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());

  // Keep the last bytes read so that they can be put back after the refill.
  int keep = static_cast<int>(gptr() - eback());
  if (keep > kPutBackSize) keep = kPutBackSize;
  if (keep > 0) std::memmove(m_block, gptr() - keep, static_cast<size_t>(keep));
  setg(m_block, m_block + keep, m_block + keep);

  if (!m_controller) return traits_type::eof();
  const int got = m_controller->readBytes(m_block + keep, kReadSize);
  // A controller that claims more than it was offered is treated as failing.
  if (got <= 0 || got > kReadSize) return traits_type::eof();
  setg(m_block, m_block + keep, m_block + keep + got);
  return traits_type::to_int_type(*gptr());
}

QLCustomStreamBuf::pos_type QLCustomStreamBuf::seekoff(off_type, std::ios_base::seekdir,
                                                       std::ios_base::openmode) {
  return pos_type(off_type(m_written + (pptr() - pbase())));
}

QLCustomStream::QLCustomStream(QLCustomStreamController* controller)
    : std::iostream(nullptr), m_buf(controller) {
  rdbuf(&m_buf);
}

QLCustomStream::~QLCustomStream() = default;

bool QLCustomStream::is_open() const { return m_buf.is_open(); }

}  // namespace QelCommon
