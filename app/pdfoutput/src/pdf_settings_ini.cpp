// The settings files: one section per part, every value a text. Passwords,
// password flags and the header fields never go into these files.
#include <climits>
#include <cstdio>
#include <string>

#include "fpbase/atomic_file.h"
#include "pdfoutput/pdf_settings.h"
#include "foundation/cux_error.h"
#include "win32/profile.h"

namespace {

constexpr const char16_t* kInvalid = u"Invalid-String";
// The settings files were written and read in buffers of this many characters.
constexpr DWORD kValueBuffer = 256;
// The message of a failed write; the file name follows it.
constexpr int32_t kWriteFailed = 22004;

std::u16string Wide(const icu::UnicodeString& s) {
  return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

// Collects the results of a part's writes: each is tried, any failure counts.
class IniWriter {
public:
  IniWriter(const CPWPdfSettings& owner, const char16_t* section)
      : path_(Wide(owner.GetIniWritePath())), section_(section) {}
  void text(const char16_t* key, const icu::UnicodeString& value) {
    std::u16string v = Wide(value);
    ok_ = WritePrivateProfileStringW(section_, key, v.c_str(), path_.c_str()) && ok_;
  }
  void info(const char16_t* key, const icu::UnicodeString& value) { text(key, value); }
  void yesNo(const char16_t* key, int32_t value) { text(key, BoolToText(value)); }
  void number(const char16_t* key, int32_t value) { text(key, IntToText(value)); }
  bool ok() const { return ok_; }

private:
  std::u16string path_;
  const char16_t* section_;
  bool ok_ = true;
};

class IniReader {
public:
  IniReader(const CPWPdfSettings& owner, const char16_t* section) : owner_(owner), section_(section) {}
  void text(const char16_t* key, icu::UnicodeString& value) const { value = text(key); }
  // A missing text reads empty rather than as the marker of a missing key.
  void info(const char16_t* key, icu::UnicodeString& value) const {
    icu::UnicodeString t = text(key);
    value = t == kInvalid ? icu::UnicodeString() : t;
  }
  void yesNo(const char16_t* key, int32_t& value) const {
    value = text(key).caseCompare(icu::UnicodeString(u"true"), U_FOLD_CASE_DEFAULT) == 0 ? 1 : 0;
  }
  // The leading digits after optional blanks and a sign; 0 when there are none.
  void number(const char16_t* key, int32_t& value) const {
    icu::UnicodeString t = text(key);
    int32_t i = 0, n = t.length();
    while (i < n && (t[i] == u' ' || t[i] == u'\t' || t[i] == u'\r' || t[i] == u'\n' ||
                     t[i] == u'\v' || t[i] == u'\f'))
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
    value = static_cast<int32_t>(v);
  }

private:
  icu::UnicodeString text(const char16_t* key) const { return ReadIniText(owner_, section_, key); }

  const CPWPdfSettings& owner_;
  const char16_t* section_;
};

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

template <class Part>
void LoadPart(CPWPdfSettings& owner, const char16_t* section, Part& part) {
  IniReader r(owner, section);
  PartKeys(r, part);
}

}  // namespace

icu::UnicodeString ReadIniText(const CPWPdfSettings& owner, const char16_t* section,
                               const char16_t* key) {
  std::u16string path = Wide(owner.m_strPath);
  char16_t buf[kValueBuffer];
  GetPrivateProfileStringW(section, key, kInvalid, buf, kValueBuffer, path.c_str());
  // A NUL in the file ends the value, as it would for any reader of the text.
  return icu::UnicodeString(buf);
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
  m_general.LoadFromIni(*this);
  m_security.LoadFromIni(*this);
  m_open.LoadFromIni(*this);
  m_info.LoadFromIni(*this);
}

// The parts are written into a copy of the file beside it, which then
// replaces the file: a write that fails halfway leaves the old file whole.
bool CPWPdfSettings::writeParts(CUXError* failure) {
  std::string path;
  m_strPath.toUTF8String(path);
  auto fail = [&] {
    if (failure) *failure = CUXError(kWriteFailed, m_strPath);
    return false;
  };
  if (path.empty()) return fail();
  fpbase::AtomicFile copy(path);
  if (!copy.open()) return fail();
  {
    std::u16string wide = Wide(m_strPath);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    // A read-only file refuses the writes, as it would each of them.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return fail();
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      FILE* in = std::fopen(path.c_str(), "rb");
      if (!in) return fail();
      char buf[16384];
      size_t n;
      bool ok = true;
      while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = copy.write(buf, n);
      ok = ok && !std::ferror(in);
      std::fclose(in);
      if (!ok) return fail();
    }
  }
  if (!copy.close()) return fail();
  m_strWritePath = icu::UnicodeString::fromUTF8(copy.tempPath());
  bool ok = m_general.SaveToIni(*this);
  ok = m_security.SaveToIni(*this) && ok;
  ok = m_open.SaveToIni(*this) && ok;
  ok = m_info.SaveToIni(*this) && ok;
  m_strWritePath.remove();
  if (!ok || !copy.commit()) return fail();
  return true;
}

bool CPWPdfSettings::Save(CUXError* failure) {
  std::u16string path = Wide(m_strPath);
  auto fail = [&] {
    if (failure) *failure = CUXError(kWriteFailed, m_strPath);
    return false;
  };
  if (m_bDefault) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      // Writable for the write, read-only again afterwards.
      if (!SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE)) return fail();
    } else {
      m_bModified = 1;
    }
  }
  bool ok = true;
  if (m_bModified) {
    ok = writeParts(failure);
    if (ok) m_bModified = 0;
  }
  if (m_bDefault && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (!SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY) && ok) return fail();
  }
  return ok;
}
