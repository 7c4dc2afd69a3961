#include "win32/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "fpbase/atomic_file.h"

namespace fpwin32 {
namespace {

// Larger files are taken as unreadable rather than read into memory.
constexpr off_t kMaxProfileBytes = 64 * 1024 * 1024;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::u16string Fold(const std::u16string& s) {
  icu::UnicodeString u(s.data(), static_cast<int32_t>(s.size()));
  u.foldCase();
  return std::u16string(u.getBuffer(), static_cast<size_t>(u.length()));
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  return a == b || Fold(a) == Fold(b);
}

bool IsValidUtf8(const uint8_t* data, size_t size) {
  int32_t i = 0, n = static_cast<int32_t>(size);
  if (size > static_cast<size_t>(INT32_MAX)) return false;
  while (i < n) {
    UChar32 c;
    U8_NEXT(data, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

std::u16string Convert(const char* converterName, const uint8_t* data, size_t size) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(converterName, &status);
  if (U_FAILURE(status)) return std::u16string();
  std::unique_ptr<UConverter, void (*)(UConverter*)> guard(cnv, ucnv_close);
  std::u16string out(size + 1, u'\0');
  int32_t len = ucnv_toUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const char*>(data), static_cast<int32_t>(size),
                              &status);
  if (U_FAILURE(status)) return std::u16string();
  out.resize(static_cast<size_t>(len));
  return out;
}

// The line's section name when it is a section header.
std::optional<std::u16string> SectionOf(const std::u16string& line) {
  std::u16string t = Trim(line);
  if (t.empty() || t[0] != u'[') return std::nullopt;
  size_t close = t.find(u']');
  return Trim(t.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
}

// The key and the value of a "key=value" line.
bool KeyValueOf(const std::u16string& line, std::u16string& key, std::u16string* value) {
  std::u16string t = Trim(line);
  if (t.empty() || t[0] == u';' || t[0] == u'[') return false;
  size_t eq = t.find(u'=');
  if (eq == std::u16string::npos) return false;
  key = Trim(t.substr(0, eq));
  if (key.empty()) return false;
  if (value) *value = Trim(t.substr(eq + 1));
  return true;
}

std::string ToUtf8Path(LPCWSTR path) {
  std::string out;
  icu::UnicodeString(path).toUTF8String(out);
  return out;
}

enum class ReadResult { ok, missing, failed };

ReadResult ReadFileBytes(const std::string& path, std::string& bytes) {
  // Opened without waiting: a FIFO there is no profile and must not hold the reader.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::missing : ReadResult::failed;
  std::unique_ptr<int, void (*)(int*)> guard(&fd, [](int* f) { ::close(*f); });
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxProfileBytes)
    return ReadResult::failed;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  bytes.clear();
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadResult::failed;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > static_cast<size_t>(kMaxProfileBytes)) return ReadResult::failed;
  }
  return ReadResult::ok;
}

}  // namespace

std::u16string DecodeProfileBytes(const uint8_t* data, size_t size) {
  if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
    bool little = data[0] == 0xFF;
    std::u16string out;
    out.reserve(size / 2);
    for (size_t i = 2; i + 1 < size; i += 2)
      out.push_back(little ? char16_t(data[i] | (data[i + 1] << 8))
                           : char16_t((data[i] << 8) | data[i + 1]));
    return out;
  }
  // A UTF-8 byte order mark stays in the text as U+FEFF.
  if (IsValidUtf8(data, size)) return Convert("UTF-8", data, size);
  return Convert("windows-31j", data, size);
}

ProfileText::ProfileText(const std::u16string& text) {
  size_t start = 0;
  if (!text.empty() && text[0] == u'\uFEFF') {
    bom_ = true;
    start = 1;
  }
  bool sawEnd = false;
  size_t i = start;
  while (i < text.size()) {
    size_t e = i;
    while (e < text.size() && text[e] != u'\n' && text[e] != u'\r') ++e;
    lines_.push_back(text.substr(i, e - i));
    if (e >= text.size()) break;
    if (text[e] == u'\r' && e + 1 < text.size() && text[e + 1] == u'\n') {
      if (!sawEnd) crlf_ = true;
      e += 2;
    } else {
      e += 1;
    }
    sawEnd = true;
    i = e;
  }
}

std::optional<std::u16string> ProfileText::Get(const std::u16string& section,
                                               const std::u16string& key) const {
  bool inSection = false, seen = false;
  std::u16string k, v;
  for (const std::u16string& line : lines_) {
    if (auto name = SectionOf(line)) {
      if (inSection) return std::nullopt;  // only the first such section counts
      inSection = !seen && SameName(*name, section);
      seen = seen || inSection;
      continue;
    }
    if (inSection && KeyValueOf(line, k, &v) && SameName(k, key)) return v;
  }
  return std::nullopt;
}

bool ProfileText::Set(const std::u16string& section, const std::u16string& key,
                      const std::u16string& rawValue) {
  std::u16string value = rawValue;
  for (char16_t& c : value)
    if (c == u'\r' || c == u'\n') c = u' ';
  std::u16string newLine = key + u"=" + value;

  size_t sectionLine = lines_.size();  // the header of the first matching section
  size_t lastEntry = 0;                // the last key line of that section (or its header)
  std::u16string k;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = SectionOf(lines_[i])) {
      if (sectionLine != lines_.size()) break;
      if (SameName(*name, section)) sectionLine = lastEntry = i;
      continue;
    }
    if (sectionLine == lines_.size()) continue;
    std::u16string v;
    if (KeyValueOf(lines_[i], k, &v)) {
      if (SameName(k, key)) {
        if (lines_[i] == newLine) return false;
        lines_[i] = newLine;
        return true;
      }
      lastEntry = i;
    } else if (!Trim(lines_[i]).empty()) {
      lastEntry = i;
    }
  }
  if (sectionLine == lines_.size()) {
    lines_.push_back(u"[" + section + u"]");
    lines_.push_back(newLine);
  } else {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), newLine);
  }
  return true;
}

std::string ProfileText::ToUtf8() const {
  std::string out;
  if (bom_) out = "\xEF\xBB\xBF";
  const char* eol = crlf_ ? "\r\n" : "\n";
  for (const std::u16string& line : lines_) {
    icu::UnicodeString(line.data(), static_cast<int32_t>(line.size())).toUTF8String(out);
    out += eol;
  }
  return out;
}

}  // namespace fpwin32

extern "C" DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText,
                                          LPWSTR out, DWORD size, LPCWSTR fileName) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  std::u16string value = defaultText ? std::u16string(defaultText) : std::u16string();
  if (section && key && fileName) {
    std::string bytes;
    if (fpwin32::ReadFileBytes(fpwin32::ToUtf8Path(fileName), bytes) == fpwin32::ReadResult::ok) {
      fpwin32::ProfileText text(
          fpwin32::DecodeProfileBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      if (auto v = text.Get(section, key)) value = *v;
    }
  } else {
    return 0;
  }
  size_t n = value.size();
  if (n > size - 1) {
    n = size - 1;
    // Never leave half a surrogate pair at the cut.
    if (n > 0 && value[n - 1] >= 0xD800 && value[n - 1] <= 0xDBFF) --n;
  }
  value.copy(out, n);
  out[n] = 0;
  return static_cast<DWORD>(n);
}

extern "C" BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value,
                                           LPCWSTR fileName) {
  if (!section || !key || !value || !fileName || !*fileName || !*section || !*key) return 0;
  std::string path = fpwin32::ToUtf8Path(fileName);
  std::string bytes;
  fpwin32::ReadResult r = fpwin32::ReadFileBytes(path, bytes);
  if (r == fpwin32::ReadResult::failed) return 0;
  if (r == fpwin32::ReadResult::ok) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !(st.st_mode & S_IWUSR)) return 0;  // read-only
  }
  fpwin32::ProfileText text(
      fpwin32::DecodeProfileBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  text.Set(section, key, value);
  std::string updated = text.ToUtf8();
  if (r == fpwin32::ReadResult::ok && updated == bytes) return 1;
  fpbase::AtomicFile file(path);
  if (!file.open() || !file.write(updated) || !file.commit()) return 0;
  return 1;
}

extern "C" DWORD GetFileAttributesW(LPCWSTR fileName) {
  if (!fileName) return INVALID_FILE_ATTRIBUTES;
  struct stat st{};
  if (::stat(fpwin32::ToUtf8Path(fileName).c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY | (st.st_mode & S_IWUSR ? 0 : FILE_ATTRIBUTE_READONLY);
  return st.st_mode & S_IWUSR ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_READONLY;
}

extern "C" BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
  if (!fileName) return 0;
  // Through the descriptor of the walk of every file named from outside: no
  // link of another user followed, and only the user's own regular file changed.
  const int fd = fpbase::OpenForReading(fpwin32::ToUtf8Path(fileName));
  if (fd < 0) return 0;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
  if (ok) {
    const mode_t mode = st.st_mode & 0777;
    ok = ::fchmod(fd, (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~0222 : mode | S_IWUSR) == 0;
  }
  ::close(fd);
  return ok ? 1 : 0;
}
