#include "fpbase/lazy_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fpbase/checked.h"
#include "fpbase/module_folder.h"

// The ELF header of the object this code is linked into (the linker defines it).
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace fpbase {

namespace {

bool readAt(int fd, void* data, size_t n, uint64_t at) {
  auto* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    at += static_cast<uint64_t>(r);
  }
  return true;
}

// Whether count entries of size bytes from at end within size; end gets where they end.
bool within(uint64_t at, uint64_t count, uint64_t size, uint64_t fileSize, uint64_t& end) {
  uint64_t bytes = 0;
  return checkedMul(count, size, bytes) && checkedAdd(at, bytes, end) && end <= fileSize;
}

std::string cutShort(uint64_t fileSize, uint64_t needed) {
  return "途中で切れています（" + std::to_string(fileSize) + " バイト、必要なのは " + std::to_string(needed) + " バイト）";
}

}  // namespace

std::string LibraryFileProblem(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "通常のファイルではありません";
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  ElfW(Ehdr) h{};
  if (size < sizeof h || !readAt(fd, &h, sizeof h, 0) || std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0)
    return "共有ライブラリではありません（ELF ヘッダーがありません）";
  const ElfW(Ehdr)& own = __ehdr_start;
  if (h.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] || h.e_ident[EI_DATA] != own.e_ident[EI_DATA] ||
      h.e_machine != own.e_machine)
    return "このマシンの共有ライブラリではありません";
  if (h.e_type != ET_DYN) return "共有ライブラリではありません";
  if (h.e_phnum == 0 || h.e_phentsize != sizeof(ElfW(Phdr))) return "共有ライブラリではありません（プログラムヘッダーがありません）";
  uint64_t end = 0;
  if (!within(h.e_phoff, h.e_phnum, sizeof(ElfW(Phdr)), size, end)) return cutShort(size, end);
  std::vector<ElfW(Phdr)> segments(h.e_phnum);
  if (!readAt(fd, segments.data(), segments.size() * sizeof segments[0], h.e_phoff)) return "読み込めません";
  for (const ElfW(Phdr)& p : segments) {
    if (p.p_type == PT_LOAD && p.p_filesz > p.p_memsz) return "壊れています（ファイル上のセグメントがメモリ上より大きい）";
    if (p.p_filesz > 0 && !within(p.p_offset, 1, p.p_filesz, size, end)) return cutShort(size, end);
  }
  // The section headers lie at the end of a whole file: a file cut anywhere loses them.
  if (h.e_shnum > 0) {
    if (h.e_shentsize != sizeof(ElfW(Shdr))) return "壊れています（セクションヘッダーの大きさが違います）";
    if (!within(h.e_shoff, h.e_shnum, sizeof(ElfW(Shdr)), size, end)) return cutShort(size, end);
    std::vector<ElfW(Shdr)> sections(h.e_shnum);
    if (!readAt(fd, sections.data(), sections.size() * sizeof sections[0], h.e_shoff)) return "読み込めません";
    for (const ElfW(Shdr)& s : sections)
      if (s.sh_type != SHT_NOBITS && s.sh_size > 0 && !within(s.sh_offset, 1, s.sh_size, size, end)) return cutShort(size, end);
  }
  return std::string();
}

namespace {

// dlopen of a file checked through fd (closed here).
void* checkedOpen(const std::string& file, int fd, std::string& reason) {
  reason = LibraryFileProblem(fd);
  ::close(fd);
  if (!reason.empty()) return nullptr;
  if (void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  reason = loaderReason(file, "読み込めません");
  return nullptr;
}

}  // namespace

void* openLibrary(const std::string& file, std::string& reason) {
  if (file.empty() || file[0] != '/') {
    reason = "絶対パスではありません";
    return nullptr;
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  return checkedOpen(file, fd, reason);
}

void* openProgramModule(const char* name, std::string& file, std::string& reason) {
  file.clear();
  const std::string folder = ProgramModuleFolder(&reason);
  return folder.empty() ? nullptr : openModule(folder, name, file, reason);
}

void* openModule(const std::string& folder, const char* name, std::string& file, std::string& reason) {
  file.clear();
  const int fd = OpenTrustedFile(folder, name, reason);
  if (fd < 0) return nullptr;
  file = folder + name;
  void* handle = checkedOpen(file, fd, reason);
  if (!handle) reason = file + " (" + reason + ")";
  return handle;
}

std::string loaderReason(const std::string& file, const char* otherwise) {
  const char* error = ::dlerror();
  std::string reason = error ? error : otherwise;
  if (reason.starts_with(file + ": ")) reason.erase(0, file.size() + 2);
  return reason;
}

bool LazyLibrary::available() {
  std::call_once(opened_, [this] {
    std::string reason;
    handle_ = openLibrary(file_, reason);
    if (!handle_) {
      std::fprintf(stderr, "%s could not be loaded: %s\n", file_, reason.c_str());
      reason_ = reason;
      failed_.store(true, std::memory_order_release);
    }
  });
  return handle_ != nullptr;
}

void* LazyLibrary::symbol(const char* name) { return available() ? ::dlsym(handle_, name) : nullptr; }

LazyLibrary& cryptoLibrary() {
  static LazyLibrary library(FPBASE_CRYPTO_FILE);
  return library;
}

}  // namespace fpbase
