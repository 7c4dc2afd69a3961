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

std::string Utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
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
  icu::UnicodeString text(const char16_t* key) const { return ReadIniText(owner_, section_, key); }
  // A missing text reads empty rather than as the marker of a missing key.
  icu::UnicodeString info(const char16_t* key) const {
    icu::UnicodeString t = text(key);
    return t == kInvalid ? icu::UnicodeString() : t;
  }
  int32_t yesNo(const char16_t* key) const {
    return text(key).caseCompare(icu::UnicodeString(u"true"), U_FOLD_CASE_DEFAULT) == 0 ? 1 : 0;
  }
  // The leading digits after optional blanks and a sign; 0 when there are none.
  int32_t number(const char16_t* key) const {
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
    return static_cast<int32_t>(v);
  }

private:
  const CPWPdfSettings& owner_;
  const char16_t* section_;
};

}  // namespace

icu::UnicodeString ReadIniText(const CPWPdfSettings& owner, const char16_t* section,
                               const char16_t* key) {
  std::u16string path = Wide(owner.m_strPath);
  char16_t buf[kValueBuffer];
  GetPrivateProfileStringW(section, key, kInvalid, buf, kValueBuffer, path.c_str());
  // A NUL in the file ends the value, as it would for any reader of the text.
  return icu::UnicodeString(buf);
}

bool CPDFSettingDataGeneral::SaveToIni(CPWPdfSettings& owner) {
  IniWriter w(owner, u"General");
  w.text(u"PdfVersion", m_strPdfVersion);
  w.yesNo(u"Linearize", m_bLinearize);
  w.yesNo(u"TlComp", m_bTlComp);
  w.yesNo(u"OlComp", m_bOlComp);
  w.yesNo(u"EmbedFont", m_bEmbedFont);
  return w.ok();
}

void CPDFSettingDataGeneral::LoadFromIni(CPWPdfSettings& owner) {
  IniReader r(owner, u"General");
  m_strPdfVersion = r.text(u"PdfVersion");
  m_bLinearize = r.yesNo(u"Linearize");
  m_bTlComp = r.yesNo(u"TlComp");
  m_bOlComp = r.yesNo(u"OlComp");
  m_bEmbedFont = r.yesNo(u"EmbedFont");
}

bool CPDFSettingDataSecurity::SaveToIni(CPWPdfSettings& owner) {
  IniWriter w(owner, u"Security");
  w.yesNo(u"CopyPM", m_bCopyPM);
  w.yesNo(u"AccessPM", m_bAccessPM);
  w.text(u"EditPM", m_strEditPM);
  w.text(u"PrintPM", m_strPrintPM);
  w.yesNo(u"PrintPM13", m_bPrintPM13);
  w.yesNo(u"EditPM13", m_bEditPM13);
  w.yesNo(u"CopyPM13", m_bCopyPM13);
  w.yesNo(u"ComPM13", m_bComPM13);
  return w.ok();
}

void CPDFSettingDataSecurity::LoadFromIni(CPWPdfSettings& owner) {
  IniReader r(owner, u"Security");
  m_bCopyPM = r.yesNo(u"CopyPM");
  m_bAccessPM = r.yesNo(u"AccessPM");
  m_strEditPM = r.text(u"EditPM");
  m_strPrintPM = r.text(u"PrintPM");
  m_bPrintPM13 = r.yesNo(u"PrintPM13");
  m_bEditPM13 = r.yesNo(u"EditPM13");
  m_bCopyPM13 = r.yesNo(u"CopyPM13");
  m_bComPM13 = r.yesNo(u"ComPM13");
}

bool CPDFSettingDataOpen::SaveToIni(CPWPdfSettings& owner) {
  IniWriter w(owner, u"Open");
  w.number(u"PageLayout", m_nPageLayout);
  w.number(u"1stPNo", m_n1stPNo);
  w.text(u"Dir", m_strDir);
  w.text(u"Mag", m_strMag);
  w.text(u"PMode", m_strPMode);
  w.yesNo(u"FullScr", m_bFullScr);
  w.yesNo(u"DispTitle", m_bDispTitle);
  w.yesNo(u"HideTBar", m_bHideTBar);
  w.yesNo(u"HideMBar", m_bHideMBar);
  w.yesNo(u"HideWCtl", m_bHideWCtl);
  w.yesNo(u"FitWnd", m_bFitWnd);
  w.yesNo(u"CenterWnd", m_bCenterWnd);
  return w.ok();
}

void CPDFSettingDataOpen::LoadFromIni(CPWPdfSettings& owner) {
  IniReader r(owner, u"Open");
  m_nPageLayout = r.number(u"PageLayout");
  m_n1stPNo = r.number(u"1stPNo");
  m_strDir = r.text(u"Dir");
  m_strMag = r.text(u"Mag");
  m_strPMode = r.text(u"PMode");
  m_bFullScr = r.yesNo(u"FullScr");
  m_bDispTitle = r.yesNo(u"DispTitle");
  m_bHideTBar = r.yesNo(u"HideTBar");
  m_bHideMBar = r.yesNo(u"HideMBar");
  m_bHideWCtl = r.yesNo(u"HideWCtl");
  m_bFitWnd = r.yesNo(u"FitWnd");
  m_bCenterWnd = r.yesNo(u"CenterWnd");
}

bool CPDFSettingDataInfo::SaveToIni(CPWPdfSettings& owner) {
  IniWriter w(owner, u"Info");
  w.text(u"Title", m_strTitle);
  w.text(u"SubTitle", m_strSubTitle);
  w.text(u"Author", m_strAuthor);
  w.text(u"KeyWord", m_strKeyWord);
  return w.ok();
}

void CPDFSettingDataInfo::LoadFromIni(CPWPdfSettings& owner) {
  IniReader r(owner, u"Info");
  m_strTitle = r.info(u"Title");
  m_strSubTitle = r.info(u"SubTitle");
  m_strAuthor = r.info(u"Author");
  m_strKeyWord = r.info(u"KeyWord");
}

void CPWPdfSettings::Load() {
  m_general.LoadFromIni(*this);
  m_security.LoadFromIni(*this);
  m_open.LoadFromIni(*this);
  m_info.LoadFromIni(*this);
}

// The parts are written into a copy of the file beside it, which then
// replaces the file: a write that fails halfway leaves the old file whole.
bool CPWPdfSettings::writeParts(CUXError* failure) {
  std::string path = Utf8(m_strPath);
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
