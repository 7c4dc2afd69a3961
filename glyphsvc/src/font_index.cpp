#include "font_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fpbase/cache_file.h"
#include "fpbase/reader.h"
#include "fpbase/writer.h"

namespace QXFontService_NS {

const char FS_FontIndex::kMagic[8] = {'F', 'P', 'F', 'O', 'N', 'T', 'I', 'X'};

namespace {

// Bounds of what the index holds and of the file it reads.
constexpr size_t kMaxPayload = 64u << 20;
constexpr size_t kMaxKeptPerFile = 4u << 20;

bool isPath(const std::string& p) { return !p.empty() && p[0] == '/' && p.find('\0') == std::string::npos; }
bool isName(const std::string& n) {
  return !n.empty() && n.find('\0') == std::string::npos && n.find('/') == std::string::npos;
}

}  // namespace

bool FS_KeptBytesAreTheFiles(const std::string& path, const FS_FileStamp& stamp, const FS_FileBytes& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_dev) == stamp.device &&
              uint64_t(st.st_ino) == stamp.inode && uint64_t(st.st_size) == stamp.size && bytes.size == stamp.size;
  char buf[16384];
  for (const auto& [offset, data] : bytes.ranges) {
    for (size_t done = 0; same && done < data.size();) {
      const size_t want = std::min(sizeof buf, data.size() - done);
      const ssize_t n = ::pread(fd, buf, want, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      same = n > 0 && std::memcmp(buf, data.data() + done, static_cast<size_t>(n)) == 0;
      done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    if (!same) break;
  }
  ::close(fd);
  return same;
}

// -- the index ---------------------------------------------------------------

FS_FontIndex::FS_FontIndex(std::string path) : path_(std::move(path)) {}

std::string FS_FontIndex::defaultPath() { return fpbase::CacheFilePath("font-index"); }

bool FS_FontIndex::load() {
  if (path_.empty()) return false;
  std::string payload;
  if (!fpbase::ReadCacheFile(path_, kMagic, kVersion, payload, kMaxPayload)) return false;
  return parse(std::make_shared<const std::string>(std::move(payload)));
}

std::string FS_FontIndex::serialize() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::string s;
  fpbase::Writer w(s);
  w.u32le(static_cast<uint32_t>(folders_.size()));
  for (const auto& [path, f] : folders_) {
    w.sized(path);
    fpbase::PutStamp(w, f.stamp);
    w.u32le(static_cast<uint32_t>(f.entries.size()));
    for (const FS_FolderEntry& e : f.entries) {
      w.flag(e.directory);
      w.sized(e.name);
    }
  }
  w.u32le(static_cast<uint32_t>(files_.size()));
  for (const auto& [path, f] : files_) {
    w.sized(path);
    fpbase::PutStamp(w, f.stamp);
    w.u32le(static_cast<uint32_t>(f.bytes->ranges.size()));
    for (const auto& [offset, data] : f.bytes->ranges) {
      w.u64le(offset);
      w.sized(data);
    }
    w.sized(f.bytes->answers);
  }
  return s;
}

bool FS_FontIndex::parse(const std::string& payload) { return parse(std::make_shared<const std::string>(payload)); }

bool FS_FontIndex::parse(std::shared_ptr<const std::string> payload) {
  std::map<std::string, Folder> folders;
  std::map<std::string, File> files;
  fpbase::Reader r(payload->data(), payload->size());
  uint32_t count = 0;
  auto fail = [&] {
    std::lock_guard<std::mutex> guard(lock_);
    folders_.clear();
    files_.clear();
    return false;
  };
  if (!r.count32le(count, 4 + 40 + 4)) return fail();
  for (uint32_t i = 0; i < count; ++i) {
    std::string path;
    Folder f;
    uint32_t entries = 0;
    if (!r.sized(path) || !isPath(path) || !fpbase::GetStamp(r, f.stamp) || !r.count32le(entries, 1 + 4 + 1))
      return fail();
    f.entries.resize(entries);
    for (FS_FolderEntry& e : f.entries) {
      if (!r.flag(e.directory) || !r.sized(e.name) || !isName(e.name)) return fail();
    }
    // In the order the index is written: each path after the one before.
    if (!folders.empty() && path <= folders.rbegin()->first) return fail();
    folders.emplace_hint(folders.end(), std::move(path), std::move(f));
  }
  if (!r.count32le(count, 4 + 40 + 4 + 4)) return fail();
  for (uint32_t i = 0; i < count; ++i) {
    std::string path;
    File f;
    uint32_t ranges = 0;
    if (!r.sized(path) || !isPath(path) || !fpbase::GetStamp(r, f.stamp) || !r.count32le(ranges, 8 + 4 + 1))
      return fail();
    auto bytes = std::make_shared<FS_FileBytes>();
    bytes->size = f.stamp.size;
    bytes->storage = payload;
    bytes->ranges.resize(ranges);
    uint64_t end = 0;
    for (uint32_t k = 0; k < ranges; ++k) {
      auto& [offset, data] = bytes->ranges[k];
      uint32_t n = 0;
      // Sorted, apart, non-empty and inside the file.
      if (!r.u64le(offset) || !r.u32le(n) || !r.has(n) || n == 0 || (k > 0 && offset <= end) ||
          offset > bytes->size || n > bytes->size - offset)
        return fail();
      data = std::string_view(reinterpret_cast<const char*>(r.cursor()), n);
      r.skip(n);
      end = offset + n;
    }
    if (!r.sized(bytes->answers) || bytes->answers.size() > kMaxKeptPerFile) return fail();
    f.bytes = std::move(bytes);
    if (!files.empty() && path <= files.rbegin()->first) return fail();
    files.emplace_hint(files.end(), std::move(path), std::move(f));
  }
  if (!r.atEnd()) return fail();
  std::lock_guard<std::mutex> guard(lock_);
  folders_ = std::move(folders);
  files_ = std::move(files);
  changed_ = false;
  return true;
}

bool FS_FontIndex::findFolder(const std::string& path, const FS_FileStamp& stamp, std::vector<FS_FolderEntry>& out) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = folders_.find(path);
  if (it == folders_.end() || !(it->second.stamp == stamp)) {
    ++misses_;
    return false;
  }
  it->second.used = true;
  out = it->second.entries;
  ++hits_;
  return true;
}

void FS_FontIndex::putFolder(const std::string& path, const FS_FileStamp& stamp,
                             const std::vector<FS_FolderEntry>& entries) {
  if (path_.empty() || !isPath(path) || !fpbase::Settled(stamp)) return;
  std::lock_guard<std::mutex> guard(lock_);
  Folder& f = folders_[path];
  f.stamp = stamp;
  f.entries = entries;
  f.used = true;
  changed_ = true;
}

std::shared_ptr<const FS_FileBytes> FS_FontIndex::findFile(const std::string& path, const FS_FileStamp& stamp) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = files_.find(path);
  if (it == files_.end() || !(it->second.stamp == stamp)) {
    ++misses_;
    return nullptr;
  }
  it->second.used = true;
  ++hits_;
  return it->second.bytes;
}

void FS_FontIndex::putFile(const std::string& path, const FS_FileStamp& stamp,
                           std::shared_ptr<const FS_FileBytes> bytes) {
  if (path_.empty() || !bytes || !isPath(path) || !fpbase::Settled(stamp) || bytes->size != stamp.size) return;
  size_t kept = 0;
  for (const auto& r : bytes->ranges) kept += r.second.size();
  if (kept > kMaxKeptPerFile || bytes->answers.size() > kMaxKeptPerFile) return;
  std::lock_guard<std::mutex> guard(lock_);
  File& f = files_[path];
  // The same answer again (a file whose reading gives no font, read at every start)
  // does not rewrite the index.
  const bool same = f.bytes && f.stamp == stamp && f.bytes->size == bytes->size &&
                    f.bytes->answers == bytes->answers && f.bytes->ranges == bytes->ranges;
  f.stamp = stamp;
  f.bytes = std::move(bytes);
  f.used = true;
  changed_ = changed_ || !same;
}

bool FS_FontIndex::save() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (path_.empty() || !changed_) return true;
    // What this process did not ask for stays only while it is still what it was:
    // folders of other configurations, not those of a test that is gone.
    FS_FileStamp now;
    for (auto it = folders_.begin(); it != folders_.end();) {
      if (!it->second.used && !(FS_StampOf(it->first, now) && now == it->second.stamp))
        it = folders_.erase(it);
      else
        ++it;
    }
    for (auto it = files_.begin(); it != files_.end();) {
      if (!it->second.used && !(FS_StampOf(it->first, now) && now == it->second.stamp))
        it = files_.erase(it);
      else
        ++it;
    }
  }
  std::string payload = serialize();
  if (payload.size() > kMaxPayload) return false;
  const bool ok = fpbase::WriteCacheFile(path_, kMagic, kVersion, payload);
  if (ok) {
    std::lock_guard<std::mutex> guard(lock_);
    changed_ = false;
  }
  return ok;
}

// -- files as streams ---------------------------------------------------------

uint64_t FS_WindowedFileBuf::closeWindow() {
  pos_ = position();
  setg(nullptr, nullptr, nullptr);
  return pos_;
}

FS_WindowedFileBuf::pos_type FS_WindowedFileBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                         std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  const int64_t from = dir == std::ios_base::beg ? 0
                       : dir == std::ios_base::cur ? static_cast<int64_t>(position())
                                                   : static_cast<int64_t>(size_);
  const int64_t to = from + static_cast<int64_t>(off);
  if (to < 0) return pos_type(off_type(-1));
  if (dir == std::ios_base::cur && off == 0) return pos_type(off_type(to));
  setg(nullptr, nullptr, nullptr);
  pos_ = static_cast<uint64_t>(to);
  return pos_type(off_type(to));
}

FS_WindowedFileBuf::pos_type FS_WindowedFileBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

FS_KeptFileBuf::FS_KeptFileBuf(std::shared_ptr<const FS_FileBytes> bytes)
    : FS_WindowedFileBuf(bytes->size), bytes_(std::move(bytes)) {}

FS_KeptFileBuf::int_type FS_KeptFileBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const uint64_t at = closeWindow();
  if (at >= size_) return traits_type::eof();
  const auto& ranges = bytes_->ranges;
  auto it = std::upper_bound(ranges.begin(), ranges.end(), at,
                             [](uint64_t v, const std::pair<uint64_t, std::string_view>& r) { return v < r.first; });
  if (it != ranges.begin()) {
    --it;
    if (at - it->first < it->second.size()) {
      char* data = const_cast<char*>(it->second.data());
      base_ = it->first;
      setg(data, data + (at - it->first), data + it->second.size());
      return traits_type::to_int_type(*gptr());
    }
  }
  missed_ = true;
  return traits_type::eof();
}

FS_RecordingFileBuf::FS_RecordingFileBuf(int fd, uint64_t size) : FS_WindowedFileBuf(size), fd_(fd) {}

FS_RecordingFileBuf::~FS_RecordingFileBuf() {
  if (fd_ >= 0) ::close(fd_);
}

size_t FS_RecordingFileBuf::readAt(uint64_t at, char* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd_, out + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  if (got) reads_.emplace_back(at, std::string(out, got));
  return got;
}

FS_RecordingFileBuf::int_type FS_RecordingFileBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const uint64_t at = closeWindow();
  if (at >= size_) return traits_type::eof();
  const size_t got = readAt(at, buf_, static_cast<size_t>(std::min<uint64_t>(sizeof buf_, size_ - at)));
  if (!got) return traits_type::eof();
  base_ = at;
  setg(buf_, buf_, buf_ + got);
  return traits_type::to_int_type(*gptr());
}

std::streamsize FS_RecordingFileBuf::xsgetn(char* s, std::streamsize n) {
  std::streamsize done = 0;
  const std::streamsize buffered = std::min<std::streamsize>(n, egptr() - gptr());
  if (buffered > 0) {
    std::memcpy(s, gptr(), static_cast<size_t>(buffered));
    gbump(static_cast<int>(buffered));
    done = buffered;
  }
  if (done == n) return done;
  const uint64_t at = closeWindow();
  if (at >= size_) return done;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(n - done), size_ - at));
  const size_t got = readAt(at, s + done, want);
  pos_ = at + got;
  return done + static_cast<std::streamsize>(got);
}

std::shared_ptr<FS_FileBytes> FS_RecordingFileBuf::takeBytes() {
  std::sort(reads_.begin(), reads_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Merged first (overlapping or touching reads are the same file's bytes), then
  // copied once into the storage the ranges look into.
  std::vector<std::pair<uint64_t, std::string>> merged;
  for (auto& [at, data] : reads_) {
    if (!merged.empty()) {
      auto& last = merged.back();
      const uint64_t end = last.first + last.second.size();
      if (at <= end) {
        if (at + data.size() > end) last.second.append(data, static_cast<size_t>(end - at), std::string::npos);
        continue;
      }
    }
    merged.emplace_back(at, std::move(data));
  }
  reads_.clear();
  return FS_MakeFileBytes(size_, merged);
}

std::shared_ptr<FS_FileBytes> FS_MakeFileBytes(uint64_t size, const std::vector<std::pair<uint64_t, std::string>>& ranges) {
  auto out = std::make_shared<FS_FileBytes>();
  out->size = size;
  auto storage = std::make_shared<std::string>();
  for (const auto& r : ranges) *storage += r.second;
  size_t from = 0;
  for (const auto& r : ranges) {
    out->ranges.emplace_back(r.first, std::string_view(storage->data() + from, r.second.size()));
    from += r.second.size();
  }
  out->storage = std::move(storage);
  return out;
}

}  // namespace QXFontService_NS
