// The settings files: one section per part, every value a text. Passwords,
// password flags and the header fields never go into these files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "fpbase/atomic_file.h"
#include "fpbase/cache_file.h"
#include "pdfwriter/pdf_settings.h"
#include "foundation/cux_error.h"
#include "win32/profile.h"
#include "win32/shell_folders.h"

namespace {

constexpr const char16_t* kInvalid = u"Invalid-String";
// The settings files were read in buffers of this many characters, the NUL included.
constexpr size_t kValueBuffer = 256;
// Larger files are taken as unreadable rather than read into memory.
constexpr off_t kMaxFileBytes = 64 * 1024 * 1024;
// The message of a failed write; the file name follows it.
constexpr int32_t kWriteFailed = 22004;

std::u16string Wide(const icu::UnicodeString& s) {
  return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

std::string PathOf(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string DataFolder() {
  std::u16string folder = fpwin32::GetUserDataFolder();
  return PathOf(icu::UnicodeString(folder.data(), static_cast<int32_t>(folder.size())));
}

class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

private:
  int fd_;
};

// A settings file opened for reading under its rule: the default settings file
// only as the user's own regular file in the user's own data folder (folder then
// holds that folder, for the write), any other as a file the user names.
struct SettingsFile {
  Descriptor fd;
  Descriptor folder;
  std::string name;  // the file's name in folder
  int error = 0;     // ENOENT: missing where it may be made; anything else: refused
};

void OpenSettingsFile(const CPWPdfSettings& s, SettingsFile& f) {
  const std::string path = PathOf(s.m_strPath);
  const bool own = !path.empty() && s.m_strPath == CPWPdfSettings::GetDefaultFilePath();
  if (!own) {
    f.fd.reset(path.empty() ? -1 : fpbase::OpenForReading(path));
    if (f.fd.get() < 0) f.error = path.empty() ? ENOENT : errno;
    return;
  }
  const size_t slash = path.rfind('/');
  f.name = path.substr(slash + 1);
  f.folder.reset(fpbase::OpenOwnFolder(path.substr(0, slash), DataFolder(), false));
  if (f.folder.get() < 0 || f.name.empty()) {
    // A folder that is missing is said as such: the file is then missing too.
    struct stat st {};
    const bool missing = f.folder.get() < 0 && ::lstat(path.substr(0, slash).c_str(), &st) != 0 && errno == ENOENT;
    f.error = missing ? ENOENT : EACCES;
    return;
  }
  f.fd.reset(::openat(f.folder.get(), f.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (f.fd.get() < 0) {
    f.error = errno == ENOENT ? ENOENT : EACCES;
    return;
  }
  struct stat st {};
  // Only the user's own file: another's, even in the user's folder, is not read.
  if (::fstat(f.fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    f.fd.reset(-1);
    f.error = EACCES;
  }
}

bool ReadAll(int fd, std::string& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) return false;
  bytes.clear();
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) return false;
  }
}

fpwin32::ProfileText TextOf(const std::string& bytes) {
  return fpwin32::ProfileText(
      fpwin32::DecodeProfileBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// A value as the buffer of a profile read holds it: cut before the last place,
// never inside a surrogate pair, and ended by a NUL in it.
icu::UnicodeString BufferedValue(std::u16string v) {
  if (v.size() > kValueBuffer - 1) {
    size_t n = kValueBuffer - 1;
    if (v[n - 1] >= 0xD800 && v[n - 1] <= 0xDBFF) --n;
    v.resize(n);
  }
  const size_t nul = v.find(u'\0');
  if (nul != std::u16string::npos) v.resize(nul);
  return icu::UnicodeString(v.data(), static_cast<int32_t>(v.size()));
}

// Collects the results of a part's writes: each is tried, any failure counts.
class IniWriter {
public:
  IniWriter(const CPWPdfSettings& owner, const char16_t* section)
      : owner_(owner), path_(Wide(owner.m_strPath)), section_(section) {}
  void text(const char16_t* key, const icu::UnicodeString& value) {
    std::u16string v = Wide(value);
    if (fpwin32::ProfileText* out = owner_.GetIniTextToWrite())
      out->Set(section_, key, v);
    else
      ok_ = WritePrivateProfileStringW(section_, key, v.c_str(), path_.c_str()) && ok_;
  }
  void info(const char16_t* key, const icu::UnicodeString& value) { text(key, value); }
  void yesNo(const char16_t* key, int32_t value) { text(key, BoolToText(value)); }
  void number(const char16_t* key, int32_t value) { text(key, IntToText(value)); }
  bool ok() const { return ok_; }

private:
  const CPWPdfSettings& owner_;
  std::u16string path_;
  const char16_t* section_;
  bool ok_ = true;
};

// A part's fields by key, in the order of its keys.
class FieldList {
public:
  enum Kind { kText, kInfo, kYesNo, kNumber };
  struct Field {
    const char16_t* key;
    Kind kind;
    icu::UnicodeString* text;
    int32_t* number;
  };
  void text(const char16_t* key, icu::UnicodeString& v) { fields.push_back({key, kText, &v, nullptr}); }
  void info(const char16_t* key, icu::UnicodeString& v) { fields.push_back({key, kInfo, &v, nullptr}); }
  void yesNo(const char16_t* key, int32_t& v) { fields.push_back({key, kYesNo, nullptr, &v}); }
  void number(const char16_t* key, int32_t& v) { fields.push_back({key, kNumber, nullptr, &v}); }
  std::vector<Field> fields;
};

// The leading digits after optional blanks and a sign; 0 when there are none.
int32_t NumberOf(const icu::UnicodeString& t) {
  int32_t i = 0, n = t.length();
  while (i < n && (t[i] == u' ' || t[i] == u'\t' || t[i] == u'\r' || t[i] == u'\n' || t[i] == u'\v' ||
                   t[i] == u'\f'))
    ++i;
  bool negative = false;
  if (i < n && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  long long v = 0;
  for (; i < n && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    v = v * 10 + (t[i] - u'0');
    if (v > static_cast<long long>(INT32_MAX) + 1) v = static_cast<long long>(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

// Each part's keys in the order they are written, for the writer and the reader alike.
template <class Io>
void PartKeys(Io& io, CPDFSettingDataGeneral& d) {
  io.text(u"PdfVersion", d.m_strPdfVersion);
  io.yesNo(u"Linearize", d.m_bLinearize);
  io.yesNo(u"TlComp", d.m_bTlComp);
  io.yesNo(u"OlComp", d.m_bOlComp);
  io.yesNo(u"EmbedFont", d.m_bEmbedFont);
}

template <class Io>
void PartKeys(Io& io, CPDFSettingDataSecurity& d) {
  io.yesNo(u"CopyPM", d.m_bCopyPM);
  io.yesNo(u"AccessPM", d.m_bAccessPM);
  io.text(u"EditPM", d.m_strEditPM);
  io.text(u"PrintPM", d.m_strPrintPM);
  io.yesNo(u"PrintPM13", d.m_bPrintPM13);
  io.yesNo(u"EditPM13", d.m_bEditPM13);
  io.yesNo(u"CopyPM13", d.m_bCopyPM13);
  io.yesNo(u"ComPM13", d.m_bComPM13);
}

template <class Io>
void PartKeys(Io& io, CPDFSettingDataOpen& d) {
  io.number(u"PageLayout", d.m_nPageLayout);
  io.number(u"1stPNo", d.m_n1stPNo);
  io.text(u"Dir", d.m_strDir);
  io.text(u"Mag", d.m_strMag);
  io.text(u"PMode", d.m_strPMode);
  io.yesNo(u"FullScr", d.m_bFullScr);
  io.yesNo(u"DispTitle", d.m_bDispTitle);
  io.yesNo(u"HideTBar", d.m_bHideTBar);
  io.yesNo(u"HideMBar", d.m_bHideMBar);
  io.yesNo(u"HideWCtl", d.m_bHideWCtl);
  io.yesNo(u"FitWnd", d.m_bFitWnd);
  io.yesNo(u"CenterWnd", d.m_bCenterWnd);
}

template <class Io>
void PartKeys(Io& io, CPDFSettingDataInfo& d) {
  io.info(u"Title", d.m_strTitle);
  io.info(u"SubTitle", d.m_strSubTitle);
  io.info(u"Author", d.m_strAuthor);
  io.info(u"KeyWord", d.m_strKeyWord);
}

template <class Part>
bool SavePart(CPWPdfSettings& owner, const char16_t* section, Part& part) {
  IniWriter w(owner, section);
  PartKeys(w, part);
  return w.ok();
}

// A key the file lacks takes the part's default: a file of some of the keys
// (or of none of a section) reads as the defaults changed by what it holds.
template <class Part>
void LoadPart(CPWPdfSettings& owner, const char16_t* section, Part& part) {
  Part defaults;
  FieldList fields, fallback;
  PartKeys(fields, part);
  PartKeys(fallback, defaults);
  for (size_t i = 0; i < fields.fields.size(); ++i) {
    const FieldList::Field& f = fields.fields[i];
    const FieldList::Field& d = fallback.fields[i];
    const icu::UnicodeString t = ReadIniText(owner, section, f.key);
    if (t == kInvalid) {
      if (f.text) *f.text = *d.text;
      else *f.number = *d.number;
      continue;
    }
    switch (f.kind) {
      case FieldList::kText:
      case FieldList::kInfo:
        *f.text = t;
        break;
      case FieldList::kYesNo:
        *f.number = t.caseCompare(icu::UnicodeString(u"true"), U_FOLD_CASE_DEFAULT) == 0 ? 1 : 0;
        break;
      case FieldList::kNumber:
        *f.number = NumberOf(t);
        break;
    }
  }
}

}  // namespace

icu::UnicodeString ReadIniText(const CPWPdfSettings& owner, const char16_t* section,
                               const char16_t* key) {
  if (const fpwin32::ProfileText* text = owner.GetIniText()) {
    std::optional<std::u16string> v = text->Get(section, key);
    return v ? BufferedValue(*v) : icu::UnicodeString(kInvalid);
  }
  SettingsFile f;
  OpenSettingsFile(owner, f);
  std::string bytes;
  if (f.fd.get() < 0 || !ReadAll(f.fd.get(), bytes)) return icu::UnicodeString(kInvalid);
  std::optional<std::u16string> v = TextOf(bytes).Get(section, key);
  return v ? BufferedValue(*v) : icu::UnicodeString(kInvalid);
}

bool CPDFSettingDataGeneral::SaveToIni(CPWPdfSettings& owner) { return SavePart(owner, u"General", *this); }
void CPDFSettingDataGeneral::LoadFromIni(CPWPdfSettings& owner) { LoadPart(owner, u"General", *this); }
bool CPDFSettingDataSecurity::SaveToIni(CPWPdfSettings& owner) { return SavePart(owner, u"Security", *this); }
void CPDFSettingDataSecurity::LoadFromIni(CPWPdfSettings& owner) { LoadPart(owner, u"Security", *this); }
bool CPDFSettingDataOpen::SaveToIni(CPWPdfSettings& owner) { return SavePart(owner, u"Open", *this); }
void CPDFSettingDataOpen::LoadFromIni(CPWPdfSettings& owner) { LoadPart(owner, u"Open", *this); }
bool CPDFSettingDataInfo::SaveToIni(CPWPdfSettings& owner) { return SavePart(owner, u"Info", *this); }
void CPDFSettingDataInfo::LoadFromIni(CPWPdfSettings& owner) { LoadPart(owner, u"Info", *this); }

void CPWPdfSettings::Load() {
  SettingsFile f;
  OpenSettingsFile(*this, f);
  std::string bytes;
  if (f.fd.get() < 0 || !ReadAll(f.fd.get(), bytes)) return;
  const fpwin32::ProfileText text = TextOf(bytes);
  m_iniText = &text;
  m_general.LoadFromIni(*this);
  m_security.LoadFromIni(*this);
  m_open.LoadFromIni(*this);
  m_info.LoadFromIni(*this);
  m_iniText = nullptr;
}

bool CPWPdfSettings::CreateSettingsFolder() {
  const icu::UnicodeString folder = GetSettingsFolder();
  if (folder.isEmpty()) return false;
  const int fd = fpbase::OpenOwnFolder(PathOf(folder), DataFolder(), true);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The parts change the file's text read through its descriptor, which then
// replaces the file whole: a write that fails halfway leaves the old file. The
// default settings file is written into the folder its reading opened, and is
// read-only between writes: it keeps the old file's permissions (its access
// list too), or has a new file's, less the write ones. Another user's default file or folder is not written.
bool CPWPdfSettings::writeParts(CUXError* failure) {
  auto fail = [&] {
    if (failure) *failure = CUXError(kWriteFailed, m_strPath);
    return false;
  };
  SettingsFile f;
  OpenSettingsFile(*this, f);
  std::string bytes;
  if (f.fd.get() >= 0) {
    struct stat st {};
    // A read-only file refuses the writes, as it would each of them.
    if (!m_bDefault && (::fstat(f.fd.get(), &st) != 0 || !(st.st_mode & S_IWUSR))) return fail();
    if (!ReadAll(f.fd.get(), bytes)) return fail();
  } else if (f.error != ENOENT) {
    return fail();
  }
  fpwin32::ProfileText text = TextOf(bytes);
  m_iniOut = &text;
  bool ok = m_general.SaveToIni(*this);
  ok = m_security.SaveToIni(*this) && ok;
  ok = m_open.SaveToIni(*this) && ok;
  ok = m_info.SaveToIni(*this) && ok;
  m_iniOut = nullptr;
  if (!ok) return fail();
  const std::string updated = text.ToUtf8();
  if (f.fd.get() >= 0 && updated == bytes) return true;
  std::string target = PathOf(m_strPath);
  if (!f.name.empty()) {
    // The default file only into the user's own folder that was opened.
    const std::string held = fpbase::DescriptorPath(f.folder.get());
    if (held.empty()) return fail();
    target = held + "/" + f.name;
  }
  fpbase::AtomicFile out(target);
  if (m_bDefault) {
    // The old file's list and mode (a new one's where there is none), less the write bits.
    if (f.fd.get() >= 0) out.keepAccessOf(f.fd.get());
    out.setReadOnly();
  }
  if (!out.open() || !out.write(updated) || !out.commit()) return fail();
  return true;
}

bool CPWPdfSettings::Save(CUXError* failure) {
  if (m_bDefault) {
    // A default file that is missing is written; one that may not be read is
    // left alone (and written only when the settings changed, which fails).
    SettingsFile f;
    OpenSettingsFile(*this, f);
    if (f.fd.get() < 0 && f.error == ENOENT) m_bModified = 1;
  }
  bool ok = true;
  if (m_bModified) {
    ok = writeParts(failure);
    if (ok) m_bModified = 0;
  }
  return ok;
}
