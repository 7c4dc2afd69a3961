/*
 * Gives POSIX file descriptors and input streams the same calls for opening, reading, seeking and
 * telling. Opening comes first, as it sets the opened flag and measures the length where it can.
 * If IsMACBinary() holds, absolute positions are shifted by kMacBinaryHeader, so callers count
 * from behind that header.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "oldcommon/wyioobj.h"

namespace QelCommon {

WYFileIOobj::WYFileIOobj(const char* path, const char* mode) : m_path(path ? strdup(path) : nullptr) { takeMode(mode); }

WYFileIOobj::WYFileIOobj(int descriptor, char* mode) : m_descriptor(descriptor) { takeMode(mode); }

// The descriptor and the opened flag are not taken over, so two objects never close the same
// descriptor. The path is duplicated because each destructor frees its own.
WYFileIOobj::WYFileIOobj(const WYFileIOobj& other)
    : WYIOobj(), m_path(other.m_path ? strdup(other.m_path) : nullptr) {
  m_flags = other.m_flags & (kWritable | kBinary);
}

WYFileIOobj::~WYFileIOobj() {
  Close();
  std::free(m_path);
}

// Letters apply from left to right and the later one wins: "rw" ends up writable, "wr" read-only.
// Unknown letters are skipped, and a null mode changes nothing.
void WYFileIOobj::takeMode(const char* mode) {
  for (const char* p = mode; p && *p; ++p) {
    switch (*p) {
      case 'r': m_flags &= ~kWritable; break;
      case 'w': m_flags |= kWritable; break;
      case 'b': m_flags |= kBinary; break;
      case 't': m_flags &= ~kBinary; break;
      default: break;
    }
  }
}

bool WYFileIOobj::Open() {
  if (IsOpened()) return true;
  if (m_path) {
    // A writable file is emptied on opening; mode 0600 gives a newly created one to its owner
    // alone.
    const int flags = IsWritable() ? O_RDWR | O_CREAT | O_TRUNC : O_RDONLY;
    m_descriptor = ::open(m_path, flags | O_CLOEXEC, 0600);
    struct stat st;
    // Opening a directory for reading succeeds, so it is turned away here; for writing, open
    // itself refuses it.
    if (m_descriptor >= 0 && !IsWritable() && fstat(m_descriptor, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(m_descriptor);
      m_descriptor = -1;
    }
  }
  if (m_descriptor < 0) return false;
  SetOpened();
  if (!IsWritable()) {
    // A descriptor that can't seek, such as a pipe, gets size 0.
    const off_t end = ::lseek(m_descriptor, 0, SEEK_END);
    m_size = end < 0 ? 0 : static_cast<long>(end);
    ::lseek(m_descriptor, 0, SEEK_SET);
  }
  return true;
}

bool WYFileIOobj::Close() {
  if (IsOpened()) {
    ::close(m_descriptor);
    m_descriptor = -1;
    m_flags &= ~kOpened;
  }
  return true;
}

int WYFileIOobj::Read(char* buffer, int count) {
  if (count < 0) return -1;
  return static_cast<int>(::read(m_descriptor, buffer, static_cast<size_t>(count)));
}

int WYFileIOobj::Write(const char* buffer, int count) {
  if (count < 0) return -1;
  return static_cast<int>(::write(m_descriptor, buffer, static_cast<size_t>(count)));
}

// Origin 0 is the start, 1 the current position, and other values the end. Only absolute offsets
// need the header added: Seek(0, 0) then lands on kMacBinaryHeader, where Tell gives 0.
bool WYFileIOobj::Seek(long offset, int origin) {
  int whence = SEEK_SET;
  if (origin == 0) {
    if (IsMACBinary()) offset += kMacBinaryHeader;
  } else {
    whence = origin == 1 ? SEEK_CUR : SEEK_END;
  }
  return ::lseek(m_descriptor, offset, whence) != -1;
}

long WYFileIOobj::Tell() {
  const off_t at = ::lseek(m_descriptor, 0, SEEK_CUR);
  if (at < 0) return -1;
  return IsMACBinary() ? static_cast<long>(at) - kMacBinaryHeader : static_cast<long>(at);
}

WYStreamIOobj::WYStreamIOobj(std::istream* stream) : m_stream(stream) { m_flags = kBinary; }

// A null or failed stream still counts as opened, with size -1 as the sign that nothing can be
// measured.
bool WYStreamIOobj::Open() {
  if (IsOpened()) return true;
  if (m_stream && !m_stream->fail()) {
    std::streambuf* buf = m_stream->rdbuf();
    const std::streampos end = buf->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    m_size = static_cast<long>(static_cast<std::streamoff>(end));
    buf->pubseekoff(0, std::ios_base::beg, std::ios_base::in);
  } else {
    m_size = -1;
  }
  SetOpened();
  return true;
}

int WYStreamIOobj::Read(char* buffer, int count) {
  if (!m_stream || m_stream->eof() || count <= 0) return 0;
  m_stream->read(buffer, count);
  return static_cast<int>(m_stream->gcount());
}

bool WYStreamIOobj::Seek(long offset, int origin) {
  if (!m_stream || m_stream->fail()) return false;
  std::streambuf* buf = m_stream->rdbuf();
  if (origin == 0) buf->pubseekoff(IsMACBinary() ? offset + kMacBinaryHeader : offset, std::ios_base::beg, std::ios_base::in);
  else if (origin == 1) buf->pubseekoff(offset, std::ios_base::cur, std::ios_base::in);
  else buf->pubseekoff(offset, std::ios_base::end, std::ios_base::in);
  return !m_stream->fail();
}

long WYStreamIOobj::Tell() {
  if (!m_stream || m_stream->fail()) return -1;
  const long at = static_cast<long>(static_cast<std::streamoff>(m_stream->rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in)));
  return IsMACBinary() ? at - kMacBinaryHeader : at;
}

}  // namespace QelCommon
