// Writes a file beside its final path and renames it into place on commit, so a
// failed or interrupted write never replaces a good file.
#pragma once
#include <cstdio>
#include <string>

namespace fpbase {

class AtomicFile {
public:
  explicit AtomicFile(std::string finalPath);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file exclusively in the target's folder.
  bool open();
  const std::string& tempPath() const { return temp_; }
  const std::string& finalPath() const { return final_; }
  bool write(const void* data, size_t n);
  bool write(const std::string& s) { return write(s.data(), s.size()); }
  // Flushes, syncs and renames over the final path (also from the closed state).
  bool commit();
  void abandon();

  // Closes the descriptor and keeps the temporary file, so that another program may read what
  // was written; reopen() continues at its end. Both false when there is no temporary file.
  bool close();
  bool reopen();
  bool isOpen() const { return fd_ >= 0; }

private:
  std::string final_;
  std::string temp_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace fpbase
