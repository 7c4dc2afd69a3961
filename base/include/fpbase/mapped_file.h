// A regular file mapped read-only into memory, and an input stream over it that
// reads the bytes in place: seeks and short reads cost no system call and nothing
// is copied. As with a file, a seek past the end succeeds and reads nothing.
#pragma once
#include <cstddef>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace fpbase {

class MappedFile {
 public:
  // The regular file at path (links followed), mapped whole; none when it cannot be
  // opened or is not a regular file. An empty file gives an empty mapping.
  static std::shared_ptr<const MappedFile> open(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  MappedFile(const char* data, size_t size) : data_(data), size_(size) {}
  const char* data_;
  size_t size_;
};

class MappedFileBuf : public std::streambuf {
 public:
  explicit MappedFileBuf(std::shared_ptr<const MappedFile> file);
  // The whole file, for readers that take a range in place.
  const char* bytes() const { return eback(); }
  size_t size() const { return static_cast<size_t>(egptr() - eback()); }
  const std::shared_ptr<const MappedFile>& file() const { return file_; }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
  std::streamsize showmanyc() override;

 private:
  std::shared_ptr<const MappedFile> file_;
  off_type beyond_ = -1;  // a position past the end, once sought there
};

class MappedStream : public std::istream {
 public:
  explicit MappedStream(std::shared_ptr<const MappedFile> file) : std::istream(nullptr), buf_(std::move(file)) {
    rdbuf(&buf_);
  }

 private:
  MappedFileBuf buf_;
};

}  // namespace fpbase
