#include "document/project_package.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <fstream>
#include <vector>

#include <libdeflate.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include "fpbase/atomic_file.h"

namespace {

constexpr size_t kChunk = 1 << 16;

// The zip format's CRC-32 of n more bytes (zlib's, computed several times faster).
uint32_t Crc(uint32_t crc, const char* p, size_t n) { return libdeflate_crc32(crc, p, n); }

// Entries up to this size are deflated whole, by libdeflate at the zip library's default
// level (several times faster than zlib and as small); larger ones stream through the zip
// library.
constexpr uint64_t kWholeLimit = uint64_t(64) << 20;

std::string Folded(const std::string& s) {
  std::string f = s;
  for (char& c : f)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return f;
}

zip_fileinfo NowInfo() {
  zip_fileinfo zi;
  std::memset(&zi, 0, sizeof zi);
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  zi.tmz_date.tm_sec = static_cast<uInt>(tm.tm_sec);
  zi.tmz_date.tm_min = static_cast<uInt>(tm.tm_min);
  zi.tmz_date.tm_hour = static_cast<uInt>(tm.tm_hour);
  zi.tmz_date.tm_mday = static_cast<uInt>(tm.tm_mday);
  zi.tmz_date.tm_mon = static_cast<uInt>(tm.tm_mon);
  zi.tmz_date.tm_year = static_cast<uInt>(tm.tm_year + 1900);
  return zi;
}

// The zip library's file calls on a descriptor, so that a failed write keeps its errno (a full
// disk) for the temporary's failure record rather than only failing the zip call.
struct ZipStream {
  int fd;
  int* error;
};

void KeepError(ZipStream* z) {
  if (!*z->error) *z->error = errno ? errno : EIO;
}

voidpf ZipOpen(voidpf opaque, const void* name, int mode) {
  const int flags = (mode & ZLIB_FILEFUNC_MODE_CREATE) ? O_RDWR | O_CREAT | O_TRUNC
                    : (mode & ZLIB_FILEFUNC_MODE_WRITE) ? O_RDWR
                                                        : O_RDONLY;
  int* error = static_cast<int*>(opaque);
  const int fd = ::open(static_cast<const char*>(name), flags | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (!*error) *error = errno;
    return nullptr;
  }
  return new ZipStream{fd, error};
}

uLong ZipRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* z = static_cast<ZipStream*>(stream);
  uLong done = 0;
  while (done < size) {
    const ssize_t r = ::read(z->fd, static_cast<char*>(buf) + done, size - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<uLong>(r);
  }
  return done;
}

uLong ZipWrite(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* z = static_cast<ZipStream*>(stream);
  uLong done = 0;
  while (done < size) {
    const ssize_t w = ::write(z->fd, static_cast<const char*>(buf) + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      KeepError(z);
      break;
    }
    done += static_cast<uLong>(w);
  }
  return done;
}

ZPOS64_T ZipTell(voidpf, voidpf stream) {
  const off_t at = ::lseek(static_cast<ZipStream*>(stream)->fd, 0, SEEK_CUR);
  return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}

long ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* z = static_cast<ZipStream*>(stream);
  const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
  if (::lseek(z->fd, static_cast<off_t>(offset), whence) >= 0) return 0;
  KeepError(z);
  return -1;
}

int ZipCloseStream(voidpf, voidpf stream) {
  auto* z = static_cast<ZipStream*>(stream);
  const int rc = ::close(z->fd);
  if (rc != 0 && errno != EINTR) KeepError(z);
  delete z;
  return rc == 0 ? 0 : -1;
}

int ZipTestError(voidpf, voidpf stream) { return *static_cast<ZipStream*>(stream)->error; }


constexpr uint64_t kZip64Marker = 0xFFFFFFFFull;

uint64_t le64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The sizes of an entry as the zip format defines them: a 32-bit field of all
// ones in the central directory stands for the value in the entry's zip64 extra
// field (id 1), which holds, in this order, the uncompressed size, the
// compressed size and the local header's offset, each only where its field is
// all ones (wantOffset: the directory's offset field is). A value the fields do
// not ask for is not read, whatever the extra field holds. False when the extra
// field lacks a value it must hold. offsetInExtra is then whether the local
// header's offset is among them.
bool Zip64Sizes(const unsigned char* extra, size_t n, bool wantOffset, uint64_t& size, uint64_t& compressed,
                bool& offsetInExtra, uint64_t& offset) {
  offsetInExtra = false;
  const bool wantSize = size == kZip64Marker, wantCompressed = compressed == kZip64Marker;
  for (size_t at = 0; at + 4 <= n;) {
    const unsigned id = extra[at] | (extra[at + 1] << 8);
    const size_t len = extra[at + 2] | (extra[at + 3] << 8);
    const unsigned char* data = extra + at + 4;
    if (at + 4 + len > n) break;
    at += 4 + len;
    if (id != 1) continue;
    size_t used = 0;
    if (wantSize) {
      if (used + 8 > len) return false;
      size = le64(data + used);
      used += 8;
    }
    if (wantCompressed) {
      if (used + 8 > len) return false;
      compressed = le64(data + used);
      used += 8;
    }
    // Then the offset (the reader kept the field's all ones for it).
    if (wantOffset && used + 8 <= len) {
      offsetInExtra = true;
      offset = le64(data + used);
    }
    return true;
  }
  return !wantSize && !wantCompressed;
}

// Whether the local header's offset in the entry's directory record (46 bytes at `at` of
// the package, whose name and extra lengths fi gives) is all ones, the zip reader telling
// only the 64-bit value. A record not found there (bytes before the archive) counts as one
// that is: the extra field's offset is then read as before.
bool OffsetFieldAllOnes(int fd, uint64_t at, const unz_file_info64& fi) {
  unsigned char record[46];
  if (fd < 0 || ::pread(fd, record, sizeof record, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof record))
    return true;
  auto le16 = [&](int i) { return static_cast<unsigned>(record[i] | (record[i + 1] << 8)); };
  if (std::memcmp(record, "PK\x01\x02", 4) != 0 || le16(28) != fi.size_filename || le16(30) != fi.size_file_extra)
    return true;
  return std::memcmp(record + 42, "\xFF\xFF\xFF\xFF", 4) == 0;
}

// The compressed bytes of an entry, [start, start + compressed) of the package fd, handed to
// sink as they are or inflated (then ending where the deflated stream ends); sinkFailed when
// sink refused. taken: how many of the bytes the deflated stream took.
template <class Sink>
bool ReadRange(int fd, uint64_t start, uint64_t compressed, bool inflating, Sink&& sink, bool& sinkFailed,
               uint64_t* taken = nullptr) {
  sinkFailed = false;
  z_stream z{};
  if (inflating && inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  std::vector<char> in(kChunk), out(inflating ? kChunk : 0);
  bool ok = true, ended = !inflating;
  for (uint64_t done = 0; ok && done < compressed && !(inflating && ended);) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(in.size(), compressed - done));
    const ssize_t got = ::pread(fd, in.data(), want, static_cast<off_t>(start + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = false;
      break;
    }
    done += static_cast<uint64_t>(got);
    if (!inflating) {
      ok = sink(in.data(), static_cast<size_t>(got));
      sinkFailed = !ok;
      continue;
    }
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(got);
    while (ok && z.avail_in > 0 && !ended) {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      const uInt before = z.avail_in;
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) {
        ok = false;
        break;
      }
      ended = rc == Z_STREAM_END;
      const size_t n = out.size() - z.avail_out;
      if (n > 0 && !sink(out.data(), n)) ok = false, sinkFailed = true;
      if (rc == Z_OK && n == 0 && z.avail_in == before) ok = false;  // no progress
    }
  }
  if (inflating) {
    if (taken) *taken = z.total_in;
    inflateEnd(&z);
  }
  return ok && ended;
}

// Inflates a packed entry into sink, checking its size and CRC.
template <class Sink>
bool InflatePacked(const CPWPackedEntry& packed, Sink&& sink) {
  if (!packed.package) return false;
  uint64_t total = 0;
  uint32_t crc = 0;
  bool sinkFailed = false;
  const bool read = ReadRange(packed.package->fd(), packed.offset, packed.compressed, true,
                              [&](const char* p, size_t n) {
                                total += n;
                                if (total > packed.size) return false;
                                crc = Crc(crc, p, n);
                                return sink(p, n);
                              },
                              sinkFailed);
  return read && total == packed.size && crc == packed.crc;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

CPWHeldPackage::CPWHeldPackage(int fd) : m_fd(fd) {
  struct stat st {};
  if (m_fd >= 0 && ::fstat(m_fd, &st) == 0) {
    m_size = st.st_size;
    m_modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
}

CPWHeldPackage::~CPWHeldPackage() {
  if (m_fd >= 0) ::close(m_fd);
}

bool CPWHeldPackage::Unchanged() const {
  struct stat st {};
  return m_size >= 0 && ::fstat(m_fd, &st) == 0 && st.st_size == m_size &&
         int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == m_modified;
}

bool CPWHeldPackage::Extract(const CPWPackedEntry& packed, int target) const {
  return InflatePacked(packed, [target](const char* p, size_t n) { return WriteAll(target, p, n); });
}

std::string ProjectEntryName(const std::string& nameInFolder) {
  char folder[32];
  std::snprintf(folder, sizeof folder, "%s/%s%03d/", "Formpen", "Doc", 0);
  return folder + nameInFolder;
}

bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name.size() > 1024) return false;
  if (name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size()) {
      unsigned char c = static_cast<unsigned char>(name[i]);
      if (c < 0x20 || c == 0x7F || c == '\\') return false;
      if (c != '/') continue;
    }
    std::string part = name.substr(start, i - start);
    if (part == "..") return false;
    if (part.empty() && i < name.size()) return false;
    start = i + 1;
  }
  return true;
}

// --- writer ---------------------------------------------------------------

CPWPackageWriter::CPWPackageWriter() = default;

CPWPackageWriter::~CPWPackageWriter() {
  if (m_zip) zipClose(static_cast<zipFile>(m_zip), nullptr);
  if (m_compressor) libdeflate_free_compressor(static_cast<libdeflate_compressor*>(m_compressor));
  // m_file removes its temporary file unless committed.
}

bool CPWPackageWriter::Open(const std::string& targetPath) {
  m_file = std::make_unique<fpbase::AtomicFile>(targetPath);
  m_failed = false;
  if (!m_file->open() || !m_file->close()) {
    m_failed = true;
    return false;
  }
  m_writeError = 0;
  zlib_filefunc64_def io{ZipOpen, ZipRead, ZipWrite, ZipTell, ZipSeek, ZipCloseStream, ZipTestError, &m_writeError};
  m_zip = zipOpen2_64(m_file->tempPath().c_str(), APPEND_STATUS_CREATE, nullptr, &io);
  if (!m_zip) Fail();
  return m_zip != nullptr;
}

// A failed step; a write the zip library could not make is the temporary's own failure.
bool CPWPackageWriter::Fail() {
  if (!m_failed && m_writeError && m_file) m_file->reportFailure(m_writeError);
  m_failed = true;
  return false;
}

std::string CPWPackageWriter::TempPath() const { return m_file ? m_file->tempPath() : std::string(); }

bool CPWPackageWriter::AddWhole(const std::string& entryName, const void* data, size_t n) {
  if (!m_compressor) m_compressor = libdeflate_alloc_compressor(6);  // the level zlib takes by default
  auto* compressor = static_cast<libdeflate_compressor*>(m_compressor);
  if (!compressor) return Fail();
  std::vector<char> deflated(libdeflate_deflate_compress_bound(compressor, n));
  const size_t m = libdeflate_deflate_compress(compressor, data, n, deflated.data(), deflated.size());
  if (m == 0) return Fail();
  zipFile zf = static_cast<zipFile>(m_zip);
  zip_fileinfo zi = NowInfo();
  if (zipOpenNewFileInZip2_64(zf, entryName.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 1, 0) != ZIP_OK)
    return Fail();
  bool ok = true;
  for (size_t at = 0; ok && at < m; at += kChunk)
    ok = zipWriteInFileInZip(zf, deflated.data() + at, static_cast<unsigned>(std::min(kChunk, m - at))) == ZIP_OK;
  if (zipCloseFileInZipRaw64(zf, n, Crc(0, static_cast<const char*>(data), n)) != ZIP_OK) ok = false;
  if (!ok) Fail();
  return ok;
}

bool CPWPackageWriter::AddEntry(const std::string& entryName, const void* data, size_t n, bool, const std::string* path) {
  if (!m_zip || m_failed) return false;
  zipFile zf = static_cast<zipFile>(m_zip);
  uint64_t size = n;
  std::ifstream in;
  if (path) {
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail();
    size = static_cast<uint64_t>(st.st_size);
    if (size > 0 && size <= kWholeLimit) {
      // Read whole (the size its descriptor gives) and deflated at once.
      const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > kWholeLimit) {
        if (fd >= 0) ::close(fd);
        return Fail();
      }
      std::vector<char> bytes(static_cast<size_t>(st.st_size));
      size_t got = 0;
      while (got < bytes.size()) {
        const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
      }
      char extra;
      const bool whole = got == bytes.size() && ::read(fd, &extra, 1) == 0;
      ::close(fd);
      if (!whole) return Fail();
      return AddWhole(entryName, bytes.data(), bytes.size());
    }
    in.open(*path, std::ios::binary);
    if (!in) return Fail();
  } else if (n > 0 && n <= kWholeLimit) {
    return AddWhole(entryName, data, n);
  }
  zip_fileinfo zi = NowInfo();
  int zip64 = size >= 0xFFFFFFFFull ? 1 : 0;
  if (zipOpenNewFileInZip64(zf, entryName.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, zip64) != ZIP_OK)
    return Fail();
  bool ok = true;
  if (path) {
    std::vector<char> buf(kChunk);
    uint64_t total = 0;
    while (ok) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      std::streamsize got = in.gcount();
      if (got > 0) {
        total += static_cast<uint64_t>(got);
        ok = zipWriteInFileInZip(zf, buf.data(), static_cast<unsigned>(got)) == ZIP_OK;
      }
      if (in.eof()) break;
      if (!in) ok = false;
    }
    if (total != size) ok = false;
  } else {
    const char* p = static_cast<const char*>(data);
    size_t left = n;
    while (ok && left > 0) {
      unsigned step = static_cast<unsigned>(std::min(left, kChunk));
      ok = zipWriteInFileInZip(zf, p, step) == ZIP_OK;
      p += step;
      left -= step;
    }
  }
  if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
  if (!ok) Fail();
  return ok;
}

bool CPWPackageWriter::AddFile(const std::string& entryName, const std::string& sourcePath) {
  return AddEntry(entryName, nullptr, 0, false, &sourcePath);
}

bool CPWPackageWriter::AddBytes(const std::string& entryName, const void* data, size_t n) {
  return AddEntry(entryName, data, n, false, nullptr);
}

bool CPWPackageWriter::AddPacked(const std::string& entryName, const CPWPackedEntry& packed) {
  if (!m_zip || m_failed) return false;
  if (!packed.package) return Fail();
  // Bytes checked when read stand while their package is unchanged (a save that replaced it
  // left the file read as it was); others are checked again first.
  if (!packed.package->Unchanged() && !InflatePacked(packed, [](const char*, size_t) { return true; }))
    return Fail();
  zipFile zf = static_cast<zipFile>(m_zip);
  zip_fileinfo zi = NowInfo();
  const int zip64 = packed.size >= 0xFFFFFFFFull ? 1 : 0;
  if (zipOpenNewFileInZip2_64(zf, entryName.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 1, zip64) != ZIP_OK)
    return Fail();
  bool sinkFailed = false;
  bool ok = ReadRange(packed.package->fd(), packed.offset, packed.compressed, false,
                      [zf](const char* p, size_t n) {
                        return zipWriteInFileInZip(zf, p, static_cast<unsigned>(n)) == ZIP_OK;
                      },
                      sinkFailed);
  if (zipCloseFileInZipRaw64(zf, packed.size, packed.crc) != ZIP_OK) ok = false;
  if (!ok) Fail();
  return ok;
}

bool CPWPackageWriter::Finish() {
  if (!m_zip) return false;
  int rc = zipClose(static_cast<zipFile>(m_zip), nullptr);
  m_zip = nullptr;
  if (rc != ZIP_OK) Fail();
  return !m_failed;
}

bool CPWPackageWriter::Close() {
  if (!Finish()) return false;
  return m_file->commit();
}

// --- reader ---------------------------------------------------------------

CPWPackageReader::~CPWPackageReader() { Close(); }

void CPWPackageReader::Close() {
  if (m_unz) unzClose(static_cast<unzFile>(m_unz));
  m_unz = nullptr;
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_held.reset();
  m_entries.clear();
  m_names.clear();
  m_index.clear();
}

bool CPWPackageReader::Open(const std::string& path, const CPWPackageLimits& limits) {
  Close();
  m_limits = limits;
  m_failure = CPWPackageFailure::kNotArchive;
  unzFile uf = unzOpen64(path.c_str());
  if (!uf) return false;
  m_unz = uf;
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  auto refuse = [this](CPWPackageFailure why) {
    Close();
    m_failure = why;
    return false;
  };
  unz_global_info64 gi;
  if (unzGetGlobalInfo64(uf, &gi) != UNZ_OK) return refuse(CPWPackageFailure::kNotArchive);
  if (gi.number_entry > limits.maxEntries) return refuse(CPWPackageFailure::kTooManyEntries);
  uint64_t total = 0;
  std::vector<unsigned char> extra(0xFFFF);
  int rc = unzGoToFirstFile(uf);
  while (rc == UNZ_OK) {
    if (m_entries.size() >= limits.maxEntries) return refuse(CPWPackageFailure::kTooManyEntries);
    unz_file_info64 fi;
    char name[1025];
    if (unzGetCurrentFileInfo64(uf, &fi, name, sizeof name, extra.data(), static_cast<uLong>(extra.size()), nullptr,
                                0) != UNZ_OK ||
        fi.size_filename >= sizeof name || fi.size_file_extra > extra.size())
      return refuse(CPWPackageFailure::kNotArchive);
    Entry e;
    e.name.assign(name, fi.size_filename);
    if (e.name.size() != std::strlen(name) || !IsSafeEntryName(e.name)) return refuse(CPWPackageFailure::kNotArchive);
    if (fi.compression_method != 0 && fi.compression_method != Z_DEFLATED)
      return refuse(CPWPackageFailure::kNotArchive);
    e.size = fi.uncompressed_size;
    e.compressed = fi.compressed_size;
    // The zip64 values of the sizes (minizip leaves the 32-bit fields as they are).
    bool offsetInExtra = false;
    uint64_t offset = 0;
    e.compressedFromExtra = e.compressed == kZip64Marker;
    unz64_file_pos pos;
    if (unzGetFilePos64(uf, &pos) != UNZ_OK) return refuse(CPWPackageFailure::kNotArchive);
    if (!Zip64Sizes(extra.data(), fi.size_file_extra, OffsetFieldAllOnes(m_fd, pos.pos_in_zip_directory, fi),
                    e.size, e.compressed, offsetInExtra, offset))
      return refuse(CPWPackageFailure::kNotArchive);
    // A local header past 4 GiB lies beyond what a package may hold; below, it is read from
    // the file itself.
    if (offsetInExtra && offset >= kZip64Marker) return refuse(CPWPackageFailure::kTooLarge);
    if (offsetInExtra) {
      if (m_fd < 0) return refuse(CPWPackageFailure::kNotArchive);
      e.localHeader = offset;
      e.compressedFromExtra = true;
    }
    e.crc = static_cast<uint32_t>(fi.crc);
    e.method = static_cast<int>(fi.compression_method);
    // Refused from the directory alone, before a byte is inflated.
    if (e.size > limits.maxEntrySize) return refuse(CPWPackageFailure::kTooLarge);
    if (e.size > (uint64_t(1) << 20) && e.size / std::max<uint64_t>(e.compressed, 1) > limits.maxRatio)
      return refuse(CPWPackageFailure::kTooLarge);
    total += e.size;
    if (total > limits.maxTotalSize) return refuse(CPWPackageFailure::kTooLarge);
    e.pos = pos.pos_in_zip_directory;
    e.num = pos.num_of_file;
    m_names.push_back(e.name);
    m_index.emplace(Folded(e.name), m_entries.size());
    m_entries.push_back(std::move(e));
    rc = unzGoToNextFile(uf);
  }
  if (rc != UNZ_END_OF_LIST_OF_FILE) return refuse(CPWPackageFailure::kNotArchive);
  m_failure = CPWPackageFailure::kNone;
  return true;
}

const CPWPackageReader::Entry* CPWPackageReader::Find(const std::string& entryName) const {
  const auto it = m_index.find(Folded(entryName));
  return it == m_index.end() ? nullptr : &m_entries[it->second];
}

bool CPWPackageReader::HasEntry(const std::string& entryName) const { return Find(entryName) != nullptr; }

bool CPWPackageReader::DataStart(const Entry& e, uint64_t& start) {
  if (e.localHeader != UINT64_MAX) {
    // Past the local header at the zip64 extra's offset: its signature and method as the
    // directory gives them, then its name and extra field.
    unsigned char header[30];
    if (m_fd < 0 ||
        ::pread(m_fd, header, sizeof header, static_cast<off_t>(e.localHeader)) != static_cast<ssize_t>(sizeof header))
      return false;
    auto le16 = [&](int i) { return static_cast<unsigned>(header[i] | (header[i + 1] << 8)); };
    if (std::memcmp(header, "PK\x03\x04", 4) != 0 || static_cast<int>(le16(8)) != e.method) return false;
    start = e.localHeader + sizeof header + le16(26) + le16(28);
    return true;
  }
  // Past the local header the reader checked.
  unzFile uf = static_cast<unzFile>(m_unz);
  unz64_file_pos pos{e.pos, e.num};
  int method = 0, level = 0;
  if (unzGoToFilePos64(uf, &pos) != UNZ_OK || unzOpenCurrentFile2(uf, &method, &level, 1) != UNZ_OK) return false;
  start = unzGetCurrentFileZStreamPos64(uf);
  unzCloseCurrentFile(uf);
  return true;
}

template <class Sink>
bool CPWPackageReader::ReadDirect(const Entry& e, Sink&& sink, bool& sinkFailed, uint64_t* taken) {
  sinkFailed = false;
  uint64_t start = 0;
  if (m_fd < 0 || (e.method != 0 && e.method != Z_DEFLATED) || !DataStart(e, start)) return false;
  return ReadRange(m_fd, start, e.compressed, e.method == Z_DEFLATED, sink, sinkFailed, taken);
}

template <class Sink>
bool CPWPackageReader::ExtractTo(const std::string& entryName, Sink&& sink, uint64_t* taken) {
  const Entry* e = Find(entryName);
  m_failure = CPWPackageFailure::kMissing;
  if (!e || !m_unz) return false;
  m_failure = CPWPackageFailure::kDamaged;
  // Read from the file itself where it is open (one sum, and no copy through the zip reader).
  if (e->compressedFromExtra || m_fd >= 0) {
    uint64_t total = 0;
    uint32_t crc = 0;
    bool longer = false, sinkFailed = false;
    const bool read = ReadDirect(*e, [&](const char* p, size_t n) {
      total += n;
      if (total > e->size) return longer = true, false;
      crc = Crc(crc, p, n);
      return sink(p, n);
    }, sinkFailed, taken);
    if (sinkFailed && !longer) m_failure = CPWPackageFailure::kWrite;
    if (!read || total != e->size || crc != e->crc) return false;
    m_failure = CPWPackageFailure::kNone;
    return true;
  }
  unzFile uf = static_cast<unzFile>(m_unz);
  unz64_file_pos pos{e->pos, e->num};
  if (unzGoToFilePos64(uf, &pos) != UNZ_OK) return false;
  if (unzOpenCurrentFile(uf) != UNZ_OK) return false;
  std::vector<char> buf(kChunk);
  uint64_t total = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  bool ok = true;
  // Read up to the size the directory gives and one byte more, which must not
  // come: the reader's own bound is the 32-bit size, not a zip64 one.
  for (;;) {
    const uint64_t left = e->size - total + 1;
    const unsigned want = static_cast<unsigned>(std::min<uint64_t>(buf.size(), left));
    int got = unzReadCurrentFile(uf, buf.data(), want);
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    total += static_cast<uint64_t>(got);
    if (total > e->size) {
      ok = false;
      break;
    }
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(got));
    if (!sink(buf.data(), static_cast<size_t>(got))) {
      m_failure = CPWPackageFailure::kWrite;
      unzCloseCurrentFile(uf);
      return false;
    }
  }
  // Reports a CRC mismatch once the whole entry was read (where the reader
  // knows the size); the sum is checked here for every entry.
  if (unzCloseCurrentFile(uf) != UNZ_OK) ok = false;
  if (!ok || total != e->size || static_cast<uint32_t>(crc) != e->crc) return false;
  m_failure = CPWPackageFailure::kNone;
  return true;
}

bool CPWPackageReader::Extract(const std::string& entryName, const std::string& destPath) {
  const Entry* e = Find(entryName);
  if (!e) {
    m_failure = CPWPackageFailure::kMissing;
    return false;
  }
  if (m_limits.checkFreeSpace) {
    // Room for the entry first: a full temporary folder is said at once, not after a long write.
    std::string folder = destPath.substr(0, destPath.rfind('/') == std::string::npos ? 0 : destPath.rfind('/'));
    struct statvfs fs {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 &&
        static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < e->size) {
      m_failure = CPWPackageFailure::kNoSpace;
      return false;
    }
  }
  // An empty file (a new work file) is not truncated: on ext4 a truncation to nothing makes the
  // close start writing the file out, and the work file's removal then costs a discard.
  const int fd = ::open(destPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || (st.st_size != 0 && ::ftruncate(fd, 0) != 0))) {
    ::close(fd);
    m_failure = CPWPackageFailure::kWrite;
    return false;
  }
  if (fd < 0) {
    m_failure = CPWPackageFailure::kWrite;
    return false;
  }
  bool ok = WriteEntry(entryName, fd);
  if (::close(fd) != 0 && ok) {
    ok = false;
    m_failure = CPWPackageFailure::kWrite;
  }
  return ok;
}

bool CPWPackageReader::Extract(const std::string& entryName, int fd) {
  const Entry* e = Find(entryName);
  if (!e) {
    m_failure = CPWPackageFailure::kMissing;
    return false;
  }
  if (m_limits.checkFreeSpace) {
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) == 0 && static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < e->size) {
      m_failure = CPWPackageFailure::kNoSpace;
      return false;
    }
  }
  return WriteEntry(entryName, fd);
}

bool CPWPackageReader::WriteEntry(const std::string& entryName, int fd) {
  return ExtractTo(entryName, [fd](const char* p, size_t n) { return WriteAll(fd, p, n); });
}

bool CPWPackageReader::GetPacked(const std::string& entryName, CPWPackedEntry& packed) {
  const Entry* e = Find(entryName);
  m_failure = CPWPackageFailure::kMissing;
  if (!e || !m_unz || m_fd < 0 || e->method != Z_DEFLATED) return false;
  // The deflated stream's own length: a directory's larger compressed size is never copied.
  uint64_t taken = 0;
  if (!ExtractTo(entryName, [](const char*, size_t) { return true; }, &taken)) return false;
  m_failure = CPWPackageFailure::kDamaged;
  uint64_t start = 0;
  if (!DataStart(*e, start)) return false;
  if (!m_held) {
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false;
    m_held = std::make_shared<const CPWHeldPackage>(fd);
  }
  packed.package = m_held;
  packed.offset = start;
  packed.compressed = std::min(taken, e->compressed);
  packed.crc = e->crc;
  packed.size = e->size;
  m_failure = CPWPackageFailure::kNone;
  return true;
}

bool CPWPackageReader::ExtractToString(const std::string& entryName, std::string& bytes) {
  bytes.clear();
  return ExtractTo(entryName, [&bytes](const char* p, size_t n) {
    bytes.append(p, n);
    return true;
  });
}
