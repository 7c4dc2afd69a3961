#include "corelib/qxtempfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/qxerror.h"

namespace QXCommonNS {

namespace {

constexpr uint16_t kCannotCreate = 4110;

// A name part may not lead into another folder.
std::string namePart(const UnicodeString& text) {
  std::string s;
  text.toUTF8String(s);
  for (char& c : s) {
    if (c == '/' || c == '\0') c = '_';
  }
  return s;
}

std::string folderPath(const UnicodeString* folder) {
  std::string dir;
  if (folder && !folder->isEmpty()) {
    folder->toUTF8String(dir);
  } else {
    QXTempFile::getTempDirectory().toUTF8String(dir);
  }
  if (dir.empty()) dir = ".";
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

UnicodeString QXTempFile::getTempDirectory() {
  const char* env = std::getenv("TMPDIR");
  struct stat st;
  if (env && *env && ::stat(env, &st) == 0 && S_ISDIR(st.st_mode)) {
    return UnicodeString::fromUTF8(env);
  }
  return UnicodeString(u"/tmp");
}

QXCStr QXTempFile::getTempFile(const UnicodeString* folder, const UnicodeString& prefix,
                               const UnicodeString& extension) {
  int fd = -1;
  QXCStr name = getTempFile(folder, prefix, extension, fd);
  ::close(fd);
  return name;
}

QXCStr QXTempFile::getTempFile(const UnicodeString* folder, const UnicodeString& prefix,
                               const UnicodeString& extension, int& fd) {
  std::string ext = namePart(extension);
  std::string path = folderPath(folder) + namePart(prefix) + "XXXXXX" + ext;
  std::vector<char> buf(path.begin(), path.end());
  buf.push_back('\0');
  const int made = ::mkostemps(buf.data(), static_cast<int>(ext.size()), O_CLOEXEC);
  if (made < 0) {
    int err = errno;
    UnicodeString msg(u"Cannot create temporary file: ");
    msg += UnicodeString::fromUTF8(path);
    msg += u"\n";
    msg += UnicodeString::fromUTF8(std::strerror(err));
    throw QXError(kCannotCreate, msg, UnicodeString(u"QXTempFile::getTempFile"));
  }
  fd = made;
  return QXCStr(UnicodeString::fromUTF8(buf.data()));
}

bool QXTempFile::removeTempFile(const char* path) {
  if (!path || !*path) return true;
  if (::unlink(path) == 0) return true;
  return errno == ENOENT;
}

bool QXTempFile::removeTempFile(const UnicodeString& path) {
  std::string p;
  path.toUTF8String(p);
  return removeTempFile(p.c_str());
}

QXTempFile::QXTempFile(const UnicodeString* folder, const UnicodeString& prefix,
                       const UnicodeString& extension)
    : name_(getTempFile(folder, prefix, extension)) {}

QXTempFile::QXTempFile(const UnicodeString& folder, const UnicodeString& prefix,
                       const UnicodeString& extension)
    : name_(getTempFile(&folder, prefix, extension)) {}

QXTempFile::QXTempFile(QXTempFile&& other) noexcept : name_(other.releaseFileName()) {}

QXTempFile& QXTempFile::operator=(QXTempFile&& other) noexcept {
  if (this != &other) {
    remove();
    name_ = other.releaseFileName();
  }
  return *this;
}

QXTempFile::~QXTempFile() { remove(); }

const QXCStr& QXTempFile::setFileName(const UnicodeString* folder, const UnicodeString& prefix,
                                      const UnicodeString& extension) {
  QXCStr fresh = getTempFile(folder, prefix, extension);
  remove();
  name_ = fresh;
  return name_;
}

const QXCStr& QXTempFile::setFileName(const UnicodeString* folder, const UnicodeString& prefix,
                                      const UnicodeString& extension, int& fd) {
  QXCStr fresh = getTempFile(folder, prefix, extension, fd);
  remove();
  name_ = fresh;
  return name_;
}

const QXCStr& QXTempFile::setFileName(const UnicodeString& name) {
  remove();
  name_ = name;
  return name_;
}

QXCStr QXTempFile::releaseFileName() {
  QXCStr name = name_;
  name_ = UnicodeString();
  return name;
}

bool QXTempFile::remove() const {
  if (name_.isEmpty()) return true;
  return removeTempFile(static_cast<const UnicodeString&>(name_));
}

}  // namespace QXCommonNS
