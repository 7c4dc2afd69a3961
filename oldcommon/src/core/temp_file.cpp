/*
 * Creates temporary files under unused names, deletes them again, and unpacks deflate data into
 * them. Every request for a new name ends in makeTempFile(), which creates the empty file itself,
 * so the returned path already exists and is reserved. A QLTempFile owns the path in m_name:
 * naming a new file first removes the old one, destruction removes the current one, and
 * releaseFileName() passes that duty to the caller.
 */
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

#include "fpbase/environment.h"
#include "oldcommon/qlerror.h"
#include "oldcommon/qlfilestream.h"
#include "oldcommon/qltempfile.h"
#include "utf8_text.h"

namespace QelCommon {

namespace {

constexpr int32_t kTempFileSource = 27;

// Allocated once and never destroyed, so objects that live until the end of the process can still
// take the lock.
QLLock& tempFileLock() {
  static QLLock* lock = new QLLock;
  return *lock;
}

UnicodeString fromNarrow(const char* s) { return s ? UnicodeString::fromUTF8(s) : UnicodeString(); }

// Names come from the process's strong random source (tests may set a seeded one).
uint32_t randomWord() {
  uint32_t v = 0;
  fpbase::Random* random = fpbase::defaultEnvironment().random;
  if (random && random->fill(&v, sizeof v)) return v;
  // Only an interrupted call is repeated. Uniqueness does not depend on this value, because the
  // exclusive create in makeTempFile() has the last word and a repeated value just costs another
  // round.
  while (getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v))
    if (errno != EINTR) break;
  return v;
}

bool exists(const std::string& path) {
  // lstat looks at the link itself, so a link whose target is gone still counts as existing and
  // can be removed.
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

UnicodeString errorText() { return UnicodeString::fromUTF8(std::strerror(errno)); }

// The shared part of both forms: the base directory is already decided.
QLCStr makeTempFile(const UnicodeString& base, const UnicodeString& prefix, const UnicodeString& extension) {
  QLMutex guard(tempFileLock());
  // Counts real errors, such as a missing folder or no permission. The hundredth one throws,
  // separately from the bound on taken names.
  int failures = 0;
  // Taken names cost no attempt, but are bounded too: a full folder ends the search.
  for (int taken = 0; taken < 100000;) {
    char middle[32];
    // The widths are minimums: process 0x1234 with the random word 0xAB gives "1234_00ab". Even
    // two full 32-bit values need only 18 bytes with the terminator.
    std::snprintf(middle, sizeof middle, "%03x_%04x", static_cast<unsigned>(getpid()), randomWord());
    UnicodeString name(base);
    // The parts are joined with nothing between them, so the base must end in a slash and the
    // extension must bring its own dot. Base "/data/x" with prefix "y" would create files in /data
    // whose names begin with "xy".
    name.append(prefix).append(UnicodeString(middle, -1, US_INV)).append(extension);
    const std::string path = detail::toUtf8(name);
    // Made exclusively and never through a link, so no other user's file or link is touched; a
    // name that could not be made is not ours, and is never removed.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return QLCStr(name);
    }
    if (errno == EEXIST) {
      ++taken;
      continue;
    }
    if (++failures >= 100) {
      UnicodeString message(name);
      message.append(u" (cannot create)\n").append(errorText());
      throwIOError(4110, kTempFileSource, message);
    }
  }
  UnicodeString message(base);
  message.append(u" (cannot create)\n").append(UnicodeString::fromUTF8(std::strerror(EEXIST)));
  throwIOError(4110, kTempFileSource, message);
}

}  // namespace

QLTempFile::QLTempFile(const char* directory, const char* prefix, const char* extension)
    : m_name(getTempFile(directory, prefix, extension)) {}

QLTempFile::QLTempFile(const UnicodeString& directory, const UnicodeString& prefix, const UnicodeString& extension)
    : m_name(getTempFile(directory, prefix, extension)) {}

// An exception leaving a destructor would end the process, so a failed removal is only printed.
QLTempFile::~QLTempFile() {
  try {
    remove();
  } catch (const QLError& e) {
    std::string text;
    std::fprintf(stderr, "%s\n", e.getMessage().toUTF8String(text).c_str());
  }
}

// Takes over a file that the caller names, which this object will then delete. Removal comes
// first: if it throws, m_name still holds the old name.
QLCStr QLTempFile::setFileName(const char* name) {
  remove();
  m_name = fromNarrow(name);
  return QLCStr(m_name);
}

QLCStr QLTempFile::setFileName(const UnicodeString& name) {
  remove();
  m_name = name;
  return QLCStr(m_name);
}

QLCStr QLTempFile::setFileName(const char* directory, const char* prefix, const char* extension) {
  remove();
  m_name = getTempFile(directory, prefix, extension);
  return QLCStr(m_name);
}

QLCStr QLTempFile::setFileName(const UnicodeString& directory, const UnicodeString& prefix,
                               const UnicodeString& extension) {
  remove();
  // If this throws, m_name keeps the name of the file just removed. A later remove() finds nothing
  // there and succeeds.
  m_name = getTempFile(directory, prefix, extension);
  return QLCStr(m_name);
}

QLCStr QLTempFile::releaseFileName() {
  QLCStr name(m_name);
  m_name.remove();
  return name;
}

// Leaves m_name set. Calling it again is fine, because a path that no longer exists counts as
// removed.
void QLTempFile::remove() const {
  if (m_name.isEmpty() || removeTempFile(m_name)) return;
  UnicodeString message(m_name);
  message.append(errorText());
  throwIOError(4109, kTempFileSource, message);
}

bool QLTempFile::inflate(const unsigned char* data, uint32_t size) const {
  UnicodeString path(m_name);
  QELFileStream out(path.getTerminatedBuffer(), std::ios_base::out | std::ios_base::trunc | std::ios_base::binary);
  if (!out.is_open()) return false;
  const bool complete = inflate(out, data, size);
  out.close();
  return complete;
}

// The environment is read on the first call only, and later changes to TMPDIR have no effect. An
// unset or empty variable means /tmp, and "/var/tmp" becomes "/var/tmp/", as makeTempFile() needs.
QLCStr QLTempFile::getTempDirectory() {
  QLMutex guard;
  static UnicodeString* cache = new UnicodeString;
  if (cache->isEmpty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    if (dir.back() != '/') dir += '/';
    *cache = UnicodeString::fromUTF8(dir);
    const int32_t slash = cache->lastIndexOf(u'/');
    if (slash < 0) *cache = u"./";
    else cache->truncate(slash + 1);
  }
  return QLCStr(*cache);
}

QLCStr QLTempFile::getTempFile(const char* directory, const char* prefix, const char* extension) {
  // Only a null directory selects the temporary one here. The UnicodeString form has no null and
  // uses the empty text for that.
  const UnicodeString base = directory ? fromNarrow(directory) : UnicodeString(getTempDirectory());
  return makeTempFile(base, fromNarrow(prefix), fromNarrow(extension));
}

QLCStr QLTempFile::getTempFile(const UnicodeString& directory, const UnicodeString& prefix,
                               const UnicodeString& extension) {
  const UnicodeString base = directory.isEmpty() ? UnicodeString(getTempDirectory()) : directory;
  return makeTempFile(base, prefix, extension);
}

bool QLTempFile::removeTempFile(const char* path) {
  if (!path || !exists(path)) return true;
  for (int tries = 0; tries < 10; ++tries)
    if (::unlink(path) == 0) return true;
  // Another process may have deleted the file between the tries, so what counts is whether it is
  // gone.
  return !exists(path);
}

bool QLTempFile::removeTempFile(const UnicodeString& path) { return removeTempFile(detail::toUtf8(path).c_str()); }

// Expects bare deflate data (-15: no header or checksum, largest window). Cut or damaged data ends
// the loop with another code than Z_STREAM_END and gives false, but what was decoded before has
// already been written.
bool QLTempFile::inflate(std::ostream& out, const unsigned char* data, uint32_t size) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = data ? size : 0;
  unsigned char buffer[4096];
  int rc;
  do {
    zs.next_out = buffer;
    zs.avail_out = sizeof buffer;
    rc = ::inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_OK || rc == Z_STREAM_END)
      out.write(reinterpret_cast<const char*>(buffer), static_cast<std::streamsize>(sizeof buffer - zs.avail_out));
  } while (rc == Z_OK);
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

}  // namespace QelCommon
