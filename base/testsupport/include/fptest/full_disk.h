#pragma once
// A small file system of a test's own that runs out of room: a tmpfs mounted over a new folder
// in a mount namespace of the calling thread (others never see it), so that writes there fail
// with ENOSPC as on a full disk. Mounting needs root (CAP_SYS_ADMIN); without it mounted() is
// false and the test says why it skips.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fptest {

class FullDisk {
public:
  // folder is made and the file system (size bytes, whole pages) mounted on it.
  explicit FullDisk(std::string folder, size_t size = 256 * 1024) : folder_(std::move(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (::geteuid() != 0) return;
    if (::unshare(CLONE_NEWNS) != 0) return;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + std::to_string(size)).c_str()) == 0;
  }
  ~FullDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& folder() const { return folder_; }
  std::string file(const std::string& name) const { return folder_ + "/" + name; }

  // Takes all the room that is left: every write of a new block fails from now on. True when
  // the last write failed for want of room.
  bool Fill() {
    const std::string path = file(".filler");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    const bool full = errno == ENOSPC;
    // A last short piece, to the byte.
    while (std::fwrite(block.data(), 1, 1, f) == 1) {
    }
    std::fclose(f);
    return full;
  }

private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace fptest
