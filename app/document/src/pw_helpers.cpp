/*
 * Small helpers for the document code: rounding and unit conversion, date and file-name text, file
 * copying, turning a bitmap into a BMP or PDF, and choosing the folder a file dialog starts in.
 * The file writers share one pattern: bytes go to an fpbase::AtomicFile, and commit() comes last,
 * after everything has been written. The dialog functions share one static folder, which
 * PWRememberDialogFolder sets and PWLastDialogFolder checks again at each reading. Settings,
 * active document and cancel callback come from GetAppContext().
 */
#include "document/pw_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "foundation/utf8_text.h"
#include "corelib/qxvalue.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "corelib/qxtempfile.h"
#include "pageobjects/pw_image_holder.h"
#include "foundation/batch_process.h"
#include "fpbase/atomic_file.h"
#include "fpbase/checked.h"
#include "fpbase/scope_guard.h"
#include "foundation/resource_strings.h"

using fpcore::Utf8;

namespace {


}  // namespace

// Rounds halves upwards, also below zero: with n = 1, 2.25 becomes floor(22.5 + 0.5) / 10 = 2.3,
// but -2.25 becomes -2.2. With n zero or negative the result is a whole number.
float GetRoundedValue(int n, float x) {
  float s = 1.0f;
  if (n > 0) s = std::pow(10.0f, static_cast<float>(n));
  return std::floor(s * x + 0.5f) / s;
}

double ConvertLengthUnit(int unit, double twips) {
  return QXCommonNS::QXLength(twips, QXCommonNS::QXUnitTwip).getRealValue(unit);
}

bool IsUnitMillimetre() {
  CPWSettings* s = GetAppContext().settings;
  return s && s->m_unitType == 0;
}

icu::UnicodeString FormatDateTimeText(int64_t time) {
  std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return icu::UnicodeString();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min);
  return icu::UnicodeString(buf, -1, US_INV);
}

icu::UnicodeString GetDefaultFileName(const icu::UnicodeString& extension, CPenwickDoc* doc) {
  if (!doc) doc = GetAppContext().activeDoc;
  if (!doc) return icu::UnicodeString();
  icu::UnicodeString name = doc->GetPathName();
  if (name.isEmpty() || name.endsWith(FormpenLoadString(22501))) name = doc->GetSourcePath();
  // Names of any length are kept whole: cut short, a path would name another file.
  if (extension.isEmpty() || name.isEmpty()) return name;
  // The extension is the text from the last dot of the file name, unless a
  // space follows that dot; the given text takes its place as it is, so
  // "(1).pdf" turns form.fpjx into form(1).pdf.
  int32_t dot = -1;
  // A separator forgets any dot before it, so a dot in a folder name is not taken for an
  // extension: "/v1.2/form" with ".ini" gives "/v1.2/form.ini".
  for (int32_t i = 0; i < name.length(); ++i) {
    const char16_t c = name.charAt(i);
    if (c == u'/' || c == u'\\' || c == u' ') dot = -1;
    else if (c == u'.') dot = i;
  }
  if (dot >= 0) name.truncate(dot);
  name += extension;
  return name;
}

icu::UnicodeString GetDefaultIniFileName() {
  icu::UnicodeString name = GetDefaultFileName(icu::UnicodeString(".ini", -1, US_INV));
  // Either kind of slash ends the folder part; with neither, both searches give -1 and the name is
  // returned whole.
  int32_t slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  return slash >= 0 ? icu::UnicodeString(name, slash + 1) : name;
}

// False means the copy was not committed: commit() is reached only once read() has reported the
// end of the source and every block has been written.
bool CopyFileContents(const icu::UnicodeString& source, const icu::UnicodeString& target, bool keepMode,
                      std::string* refusedLink) {
  const int fd = fpbase::OpenForReading(Utf8(source), refusedLink);
  if (fd < 0) return false;
  const auto closer = fpbase::onScopeExit([fd] { ::close(fd); });
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  fpbase::AtomicFile out(Utf8(target));
  if (keepMode) out.keepAccessOf(fd);
  if (!out.open()) return false;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal can interrupt read() before it delivers anything; that is no failure, so the same
    // read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    if (!out.write(buf, static_cast<size_t>(n))) return false;
  }
  return out.commit();
}

bool CPWCommon::ConverDibToFile(bool bPDF, const void* dib, size_t size, const icu::UnicodeString& path) {
  auto cancelled = [] {
    // A context without a callback counts as cancelled, so waitEventSignalled must be set before
    // any conversion can succeed.
    const auto& ev = GetAppContext().waitEventSignalled;
    return !ev || ev();
  };
  if (cancelled()) return false;
  std::ostringstream bytes;
  if (!WritePackedDibAsBmp(dib, size, bytes)) return false;
  if (!bPDF) {
    fpbase::AtomicFile file(Utf8(path));
    if (!file.open() || !file.write(bytes.str()) || !file.commit()) return false;
    // A cancel noticed here returns false although the BMP has already been committed, so false
    // does not prove that no file was written.
    return !cancelled();
  }
  // The bitmap goes through a BMP file of its own, which the picture store
  // opens and the picture's document writes as a one-page PDF.
  QXCommonNS::QXTempFile bmp(nullptr, u"wbk", u".bmp");
  {
    std::ofstream out(Utf8(bmp.getFileName()), std::ios::binary | std::ios::trunc);
    out << bytes.str();
    // Closing flushes the last buffered bytes, so the stream is tested only afterwards; the holder
    // then opens a complete file.
    out.close();
    if (!out) return false;
  }
  if (cancelled()) return false;
  CPWImageHolder holder;
  if (!holder.LoadFromFile(bmp.getFileName())) return false;
  return holder.GetImage().makePdf(path);
}

// The frame owns the rectangles in m_rects; whoever adds one must allocate it with new and not
// delete it.
CPWDragObjectFrame::~CPWDragObjectFrame() {
  for (RECT* r : m_rects) delete r;
}

CPWDragRectFrame::~CPWDragRectFrame() {
  for (RECT* r : m_rects) delete r;
}

namespace {

icu::UnicodeString& LastDialogFolder() {
  static icu::UnicodeString folder;
  return folder;
}

// The error_code overload makes an unreadable path answer false instead of throwing.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

bool PWIsInTempFolder(const icu::UnicodeString& path) {
  namespace fs = std::filesystem;
  std::string p;
  path.toUTF8String(p);
  // The run's own folder; a run without one shares the system's, where
  // users' files may lie too.
  const std::string t = pwprocess::RunFolder();
  if (p.empty() || t.empty()) return false;
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(p, ec);
  const fs::path folder = fs::weakly_canonical(t, ec);
  if (ec) return false;
  // Compared by path component, not by character: "/t/run1" does not contain "/t/run10/a". A
  // folder written with a trailing slash ends in an empty component, which may stay unmatched. The
  // folder itself counts as inside.
  const auto [at, in] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  (void)in;
  return at == folder.end() || (std::next(at) == folder.end() && at->empty());
}

icu::UnicodeString PWLastDialogFolder() {
  std::string last;
  LastDialogFolder().toUTF8String(last);
  // Tested at each call, because the folder may have been removed since it was remembered.
  if (IsFolder(last) && !PWIsInTempFolder(LastDialogFolder())) return LastDialogFolder();
  return {};
}

icu::UnicodeString PWDialogFolder(const CPenwickDoc& doc) {
  std::string own;
  doc.GetPathName().toUTF8String(own);
  // A document without a path gives an empty parent here, which IsFolder refuses, so the last used
  // folder is taken.
  own = std::filesystem::path(own).parent_path().string();
  if (IsFolder(own) && !PWIsInTempFolder(icu::UnicodeString::fromUTF8(own))) return icu::UnicodeString::fromUTF8(own);
  return PWLastDialogFolder();
}

void PWRememberDialogFolder(const icu::UnicodeString& chosen) {
  std::string p;
  chosen.toUTF8String(p);
  // The last component is dropped, so a file path is expected: "/a/b" remembers "/a". A parent
  // that is no folder leaves the earlier choice standing.
  const std::string folder = std::filesystem::path(p).parent_path().string();
  if (IsFolder(folder)) LastDialogFolder() = icu::UnicodeString::fromUTF8(folder);
}
