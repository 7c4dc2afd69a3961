#include "fpbase/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fpbase {

std::shared_ptr<const MappedFile> MappedFile::open(const std::string& path) {
  if (path.empty()) return nullptr;
  int fd;
  // Without waiting: a FIFO is refused below, not waited on for a writer.
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return nullptr;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  const char* data = "";
  if (size > 0) {
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      ::close(fd);
      return nullptr;
    }
    data = static_cast<const char*>(p);
  }
  ::close(fd);  // the mapping stays
  return std::shared_ptr<const MappedFile>(new MappedFile(data, size));
}

MappedFile::~MappedFile() {
  if (size_ > 0) ::munmap(const_cast<char*>(data_), size_);
}

MappedFileBuf::MappedFileBuf(std::shared_ptr<const MappedFile> file) : file_(std::move(file)) {
  char* p = const_cast<char*>(file_ ? file_->data() : "");  // the get area is never written
  setg(p, p, p + (file_ ? file_->size() : 0));
}

MappedFileBuf::pos_type MappedFileBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                               std::ios_base::openmode which) {
  off_type base;
  if (dir == std::ios_base::beg)
    base = 0;
  else if (dir == std::ios_base::cur)
    base = beyond_ >= 0 ? beyond_ : gptr() - eback();
  else if (dir == std::ios_base::end)
    base = egptr() - eback();
  else
    return pos_type(off_type(-1));
  return seekpos(pos_type(base + off), which);
}

MappedFileBuf::pos_type MappedFileBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  const off_type p = off_type(pos);
  if (!(which & std::ios_base::in) || p < 0) return pos_type(off_type(-1));
  const off_type size = egptr() - eback();
  beyond_ = p > size ? p : -1;
  setg(eback(), eback() + (p > size ? size : p), egptr());
  return pos;
}

std::streamsize MappedFileBuf::showmanyc() {
  const std::streamsize left = egptr() - gptr();
  return left > 0 ? left : -1;
}

}  // namespace fpbase
