// Opening a document: the file's kind, the paper copied into the internal
// file or taken from a project, the paper opened through the page-view kit
// (with its password prompts), and the edit information of PDFs.
#include "document/open_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <unicode/ucnv.h>

#include "foundation/utf8_text.h"
#include "corelib/qxtempfile.h"
#include "corelib/qxutil.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "document/pw_settings.h"
#include "fpbase/atomic_file.h"
#include "pagectl/pdfctrl_document.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "uicommon/qxm_resource.h"

using fpcore::Utf8;

namespace {

icu::UnicodeString fromUtf8(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

// The page-view kit's identification of the caller and its display options.
const char16_t kKitAppName[] = u"Formpen";
const char16_t kKitAppKey[] = u"FormpenDocument";
const char16_t kKitOptions[] = u"headless";

// Largest link file read; its first line is all that matters.
constexpr size_t kMaxLinkFileBytes = 64 * 1024;

void writeErrorText(const icu::UnicodeString& text) {
  AppContext& app = GetAppContext();
  std::ostream& err = app.errorStream ? *app.errorStream : std::cerr;
  err << Utf8(text);
  err.flush();
}

void showMessage(const icu::UnicodeString& text) {
  AppContext& app = GetAppContext();
  if (app.showMessage) {
    app.showMessage(text);
  } else {
    writeErrorText(text);
    writeErrorText(u"\n");
  }
}

// What names a file that was not opened: the path, and the link of another
// user it was not read through.
icu::UnicodeString refusedDetail(const icu::UnicodeString& path, const fpbase::OpenedFile& opened) {
  if (opened.refusedLink.empty()) return path;
  return path + u" (" + FormpenWriteFailureReason(opened.error, opened.refusedLink) + u")";
}

class FdCloser {
public:
  explicit FdCloser(int fd) : m_fd(fd) {}
  ~FdCloser() { release(); }
  void release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

private:
  int m_fd;
};

// Copies the user's file into the internal file; the copy is the user's
// own and writable whatever the source's attributes.
bool copyUserFile(const icu::UnicodeString& source, const icu::UnicodeString& target) {
  return CopyFileContents(source, target) && ::chmod(Utf8(target).c_str(), S_IRUSR | S_IWUSR) == 0;
}

}  // namespace

const char kEditInfoKey[] = "http://www.corvane.co.jp/names/Formpen/Project";

int32_t GetFileKind(std::istream& file) {
  file.clear();
  file.seekg(0);
  unsigned char b[4] = {};
  file.read(reinterpret_cast<char*>(b), 4);
  const bool full = file.gcount() == 4;
  file.clear();
  file.seekg(0);
  if (!full) return 0;
  const uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  switch (v) {
    case 0xff000102u: return 3;
    case 0x04034b50u: return 4;
    case 0xfa023450u:  // enciphered project, the older RC4 form
    case 0xfb023450u:  // enciphered project, the current form
      return 100;
    default: return 0;
  }
}

bool FindEditInfo(const char* head, size_t headSize, uint64_t fileSize, EditInfoLocation& where) {
  const std::string window(head, std::min(headSize, kEditInfoWindow));
  const std::string marker = std::string("%%") + kEditInfoKey;
  const size_t at = window.find(marker);
  if (at == std::string::npos) return false;
  // The key, then one separator byte, then the length up to the next space.
  const size_t digits = at + marker.size() + 1;
  if (digits >= window.size()) return false;
  const size_t space = window.find(' ', digits);
  if (space == std::string::npos) return false;
  const size_t count = space - digits;
  // At most ten digits and nothing else: a longer or other field is no length.
  if (count < 1 || count > 10) return false;
  uint64_t length = 0;
  for (size_t i = digits; i < space; ++i) {
    const char c = window[i];
    if (c < '0' || c > '9') return false;
    length = length * 10 + static_cast<uint64_t>(c - '0');
  }
  const uint64_t offset = space + 1;
  if (length == 0 || offset > fileSize || length > fileSize - offset) return false;
  where.offset = offset;
  where.length = length;
  return true;
}

std::string ReadHeaderComment(const icu::UnicodeString& path) {
  const int fd = fpbase::OpenForReading(Utf8(path));
  if (fd < 0) return std::string();
  FdCloser closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) return std::string();
  char head[kEditInfoWindow];
  size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  EditInfoLocation where;
  if (!FindEditInfo(head, got, static_cast<uint64_t>(st.st_size), where)) return std::string();
  std::string text(static_cast<size_t>(where.length), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(where.offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::string();
    done += static_cast<size_t>(n);
  }
  return text;
}

bool ParseLinkFile(const char* bytes, size_t size, icu::UnicodeString& target) {
  target.remove();
  if (!bytes || size == 0) return false;
  icu::UnicodeString text;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    const bool little = b[0] == 0xFF;
    for (size_t i = 2; i + 1 < size; i += 2) {
      const char16_t c = little ? char16_t(b[i] | b[i + 1] << 8) : char16_t(b[i] << 8 | b[i + 1]);
      if (c == u'\n' || c == u'\r') break;
      text.append(static_cast<UChar>(c));
    }
  } else {
    size_t start = (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) ? 3 : 0;
    size_t end = start;
    while (end < size && b[end] != '\n' && b[end] != '\r') ++end;
    const std::string line(bytes + start, end - start);
    // UTF-8 when it is valid, else the Japanese code page of older files.
    text = icu::UnicodeString::fromUTF8(line);
    std::string back;
    text.toUTF8String(back);
    if (back != line) text = icu::UnicodeString(line.data(), static_cast<int32_t>(line.size()), "Shift_JIS");
  }
  target = text.trim();
  return true;
}

bool IsLinkFilePath(const icu::UnicodeString& path) {
  icu::UnicodeString ext = FormpenLoadString(41523);
  if (ext.isEmpty() || path.length() <= ext.length()) return false;
  icu::UnicodeString tail(path, path.length() - ext.length());
  return tail.caseCompare(ext, U_FOLD_CASE_DEFAULT) == 0;
}

bool BlankHeaderFooterTitle(std::string& xml) {
  static const std::string kAttr = "hf-settings title=\"";
  if (xml.size() <= 118) return false;
  const size_t at = xml.find(kAttr, 118);
  if (at == std::string::npos) return false;
  bool changed = false;
  for (size_t i = at + kAttr.size(); i < xml.size() && xml[i] != '"'; ++i) {
    if (xml[i] != ' ') changed = true;
    xml[i] = ' ';
  }
  return changed;
}

CPWHeldLinkFile::~CPWHeldLinkFile() {
  if (fd >= 0) ::close(fd);
}

bool CPWHeldLinkFile::ReadHead(std::string& bytes, size_t max) const {
  bytes.assign(max, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return true;
}

bool CPWHeldLinkFile::Exists() const {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

bool CPWHeldLinkFile::Append(const std::string& bytes) const {
  if (!appendable) return false;
  // One write, at the end whatever the tool wrote meanwhile (O_APPEND).
  ssize_t n;
  do n = ::write(fd, bytes.data(), bytes.size());
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(bytes.size());
}

std::shared_ptr<CPWHeldLinkFile> HoldLinkFile(int fd) {
  auto held = std::make_shared<CPWHeldLinkFile>();
  held->fd = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return held;
  // The same file again through its descriptor, never through its name.
  const std::string reached = fpbase::DescriptorPath(fd);
  if (reached.empty()) return held;
  const int rw = ::open(reached.c_str(), O_RDWR | O_APPEND | O_NOCTTY | O_CLOEXEC);
  struct stat again {};
  if (rw < 0) return held;
  if (::fstat(rw, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino) {
    ::close(rw);
    return held;
  }
  ::close(fd);
  held->fd = rw;
  held->appendable = true;
  return held;
}

std::shared_ptr<CPWHeldLinkFile> OpenLinkFile(const std::string& path) {
  const int fd = fpbase::OpenForReading(path);
  if (fd < 0) return nullptr;
  return HoldLinkFile(fd);
}

CPWFormerProjectReaders& GetFormerProjectReaders() {
  static CPWFormerProjectReaders readers;
  return readers;
}

// Link files: the target named by the file, the remembered one for the
// link file opened before, or the link file itself when it cannot be read.
// An empty first line fails as a file that cannot be opened.
static icu::UnicodeString resolveLinkFile(const icu::UnicodeString& path) {
  if (!IsLinkFilePath(path)) return path;
  AppContext& app = GetAppContext();
  if (!app.linkFilePath.isEmpty() && app.linkFilePath == path && !app.linkTargetPath.isEmpty())
    return app.linkTargetPath;
  // The link file itself is read under the rule of every file opened: a file
  // that is none (a FIFO) is then refused as the target would be. It stays
  // open for the line the suite tool is told of later.
  const fpbase::OpenedFile opened = fpbase::OpenFileForReading(Utf8(path));
  if (!opened.refusedLink.empty()) {
    if (!app.IsBatchMode()) showMessage(FormpenLoadString(21901) + refusedDetail(path, opened));
    throw CUXError(22006, refusedDetail(path, opened));
  }
  if (opened.fd < 0) return path;
  const std::shared_ptr<CPWHeldLinkFile> held = HoldLinkFile(opened.fd);
  std::string bytes;
  if (!held->ReadHead(bytes, kMaxLinkFileBytes)) return path;
  icu::UnicodeString target;
  ParseLinkFile(bytes.data(), bytes.size(), target);
  if (target.isEmpty()) {
    if (!app.IsBatchMode()) showMessage(FormpenLoadString(21901) + path);
    throw CUXError(22006, path);
  }
  if (!std::filesystem::path(Utf8(target)).is_absolute())
    target = fromUtf8((std::filesystem::path(Utf8(path)).parent_path() / Utf8(target)).string());
  app.linkFilePath = path;
  app.linkTargetPath = target;
  app.linkFile = held;
  return target;
}

bool CPenwickDoc::CheckProjectPassword() {
  if (m_projectPassword.isEmpty()) return true;
  AppContext& app = GetAppContext();
  const bool ask = !app.IsBatchMode() || ((app.batchFlags & 0x100) && app.commandLinePassword.isEmpty());
  if (!ask) return app.commandLinePassword == m_projectPassword;
  while (true) {
    icu::UnicodeString entered;
    if (!app.askPassword || !app.askPassword(FormpenLoadString(22500), entered)) return false;
    if (entered == m_projectPassword) {
      app.commandLinePassword = entered;
      return true;
    }
  }
}

bool CPenwickDoc::OnOpenDocument(const icu::UnicodeString& pathIn) {
  AppContext& app = GetAppContext();
  const bool batch = app.IsBatchMode();
  icu::UnicodeString path = pathIn;
  try {
    path = resolveLinkFile(pathIn);
    // The project, and every file read for it, as any file named from outside
    // is read: through no link of another user where others may write, and
    // never waiting on a FIFO or a device.
    const fpbase::OpenedFile opened = fpbase::OpenFileForReading(Utf8(path));
    if (opened.fd < 0) {
      if (!batch) showMessage(FormpenLoadString(21901) + refusedDetail(path, opened));
      throw CUXError(22006, refusedDetail(path, opened));
    }
    const int fd = opened.fd;
    const std::string reached = fpbase::DescriptorPath(fd);
    const std::string file = reached.empty() ? Utf8(path) : reached;
    FdCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw CUXError(22003, path);
    if (st.st_size == 0) throw CUXError(22005, path);
    m_openFileTime = static_cast<int64_t>(st.st_mtime);
    DeleteContents();

    std::ifstream in(file, std::ios::binary);
    if (!in) throw CUXError(22003, path);
    const int32_t kind = GetFileKind(in);
    CPWFormerProjectReaders& former = GetFormerProjectReaders();
    bool formerProject = false;
    if (kind == 3) {
      if (!former.readLegacyArchive) throw CUXError(22010, path);
      SetModifiedFlag(true);
      former.readLegacyArchive(*this, in, path);
      in.close();
      m_openKind = 2;
      if (!CheckProjectPassword()) throw CUXError(batch ? 22002 : 22006, batch ? path : icu::UnicodeString());
      m_internalFileType = QXMFCCommon::qxm_IsPdfFile(GetTempFileName()) ? 4 : 5;
      // A file that had a password stays modified until it is saved
      // enciphered.
      SetModifiedFlag(!m_projectPassword.isEmpty());
    } else if (kind == 4 || kind == 100) {
      in.close();
      // The package is read from the file opened here, not found by its name again.
      LoadFromXml(path, kind, fpbase::DescriptorPath(fd));
      closer.release();
      m_openKind = 2;
    } else if (former.isFormerProject && former.importFormerProject && former.isFormerProject(path)) {
      in.close();
      closer.release();
      m_internalFile.setFileName(nullptr, u"wbk", u".pdf");
      icu::UnicodeString paperPassword;
      if (!former.importFormerProject(*this, path, GetTempFileName(), paperPassword)) return false;
      m_sourcePath = path;
      m_internalFileType = 4;
      m_openKind = 2;
      m_internalFilePassword = paperPassword;
      formerProject = true;
    } else {
      const bool pdf = QXMFCCommon::qxm_IsPdfFile(in);
      in.close();
      closer.release();
      if (batch) throw CUXError(22007, path);
      m_openKind = m_internalFileType = pdf ? 4 : 5;
    }

    if (m_openKind == 2) {
      OpenInternalFile2(GetTempFileName(), m_internalFilePassword, path);
      // Former projects list only the pages that hold objects: every page
      // of the paper gets its page array.
      if (formerProject && m_pPdfDocument)
        while (GetPageCount() < m_pPdfDocument->getPageCount()) AddPage();
    } else
      OpenInternalFile(m_internalFileType == 4, path, true);
    for (const auto& [page, degrees] : m_pageToRotMap) m_pPdfDocument->setPageRotation(page, degrees);
    return true;
  } catch (const CUXError& e) {
    if (batch) {
      app.exitCode = e.GetCode();
      writeErrorText(FormpenLoadString(21900));
      writeErrorText(FormpenLoadString(21901));
      writeErrorText(e.GetMessageText());
      writeErrorText(u"\n");
    } else if (e.GetCode() != 22006) {
      showMessage(FormpenLoadString(21901) + e.GetMessageText());
    }
    return false;
  } catch (...) {
    if (batch) {
      app.exitCode = 22000;
      writeErrorText(FormpenLoadString(21900));
      writeErrorText(FormpenLoadString(21901));
    } else {
      showMessage(FormpenLoadString(21901) + path);
    }
    return false;
  }
}

void CPenwickDoc::OpenInternalFile(bool isPdf, const icu::UnicodeString& path, bool editInfo) {
  AppContext& app = GetAppContext();
  if (isPdf && editInfo) {
    const std::string text = ReadHeaderComment(path);
    if (!text.empty()) {
      QXCommonNS::QXTempFile package(nullptr, u"PW", u".zip");
      {
        std::ofstream out(Utf8(package.getFileName()), std::ios::binary | std::ios::trunc);
        if (!out || !QXCommonNS::QXUtil::decodeBase64(text.data(), text.size(), out)) throw CUXError(22003, path);
        out.close();
        if (!out) throw CUXError(22003, path);
      }
      std::ifstream in(Utf8(package.getFileName()), std::ios::binary);
      const int32_t kind = GetFileKind(in);
      in.close();
      LoadFromXml(package.getFileName(), kind);
      m_openKind = 3;
      OpenInternalFile2(GetTempFileName(), m_internalFilePassword, path);
      m_saveType = 1;
      for (const auto& [page, degrees] : m_pageToRotMap) m_pPdfDocument->setPageRotation(page, degrees);
      return;
    }
  }
  m_internalFile.setFileName(nullptr, u"wbk", u".pdf");
  if (!copyUserFile(path, GetTempFileName())) throw CUXError(22003, path);
  const icu::UnicodeString password = app.IsBatchMode() ? app.commandLinePassword : icu::UnicodeString();
  OpenInternalFile2(GetTempFileName(), password, path);
  const int32_t d = m_pPdfDocument->getPageCount() - GetPageCount();
  for (int32_t i = 0; i < d; ++i) AddPage();
  for (int32_t i = 0; i < -d; ++i) DeletePageObjects(GetPageCount());
  m_sourcePath = path;
}

void CPenwickDoc::OpenInternalFile2(const icu::UnicodeString& internalPath, const icu::UnicodeString& passwordIn,
                                    const icu::UnicodeString& userPath) {
  AppContext& app = GetAppContext();
  if (app.hasMainWindow && app.hideSecondToolWindow) app.hideSecondToolWindow();
  icu::UnicodeString password = passwordIn;
  while (true) {
    auto doc = std::make_unique<Viewkit::PDFCtrlDocument>();
    auto profile = [&](const icu::UnicodeString& name) {
      if (name.isEmpty() || !app.settings) return icu::UnicodeString();
      return app.settings->m_profileFolder + name;
    };
    doc->setRGBColorProfile(profile(app.settings ? app.settings->GetRGBProfile() : icu::UnicodeString()));
    doc->setCMYKColorProfile(profile(app.settings ? app.settings->GetCMYKProfile() : icu::UnicodeString()));
    doc->setGrayscaleColorProfile(profile(app.settings ? app.settings->GetGrayProfile() : icu::UnicodeString()));
    if (doc->openDocument(internalPath, password, 0, kKitAppName, kKitAppKey, kKitOptions)) {
      const bool keepRotations = !m_pageToRotMap.empty();
      m_pageToOrgRotMap.clear();
      for (int32_t page = 1; page <= doc->getPageCount(); ++page) {
        const int32_t degrees = doc->getPageRotation(page);
        m_pageToOrgRotMap[page] = degrees;
        if (!keepRotations) m_pageToRotMap[page] = degrees;
      }
      doc->setDocumentPath(internalPath);
      m_pPdfDocument = std::move(doc);
      m_internalFilePassword = password;
      return;
    }
    const int32_t code = doc->m_errorCode;
    const icu::UnicodeString detail = userPath + u"\n" + doc->getErrorMessage();
    doc.reset();
    if (code == Viewkit::PDFCtrlDocument::kErrorUnsupported ||
        code == Viewkit::PDFCtrlDocument::kErrorPictureUnsupported)
      throw CUXError(22010, userPath);
    if (code != Viewkit::PDFCtrlDocument::kErrorPassword) throw CUXError(22003, detail);
    if (app.IsBatchMode()) {
      // A project keeps no paper password: the one given on the command line
      // is tried once before giving up.
      if (!app.commandLinePassword.isEmpty() && password != app.commandLinePassword) {
        password = app.commandLinePassword;
        continue;
      }
      throw CUXError(22002, userPath);
    }
    if (!password.isEmpty()) showMessage(FormpenLoadString(22334));
    icu::UnicodeString entered;
    // The paper's password dialog shows its own prompt.
    if (!app.askPassword || !app.askPassword(icu::UnicodeString(), entered)) throw CUXError(22002, userPath);
    password = entered;
  }
}

bool CPenwickDoc::repair5948ProjectFile(const icu::UnicodeString& xmlPath) {
  const std::string file = Utf8(xmlPath);
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  in.close();
  if (!BlankHeaderFooterTitle(xml)) return false;
  // The reading's own work file, blanked in place (its length stays): it may
  // have no name in any folder to put a new file under.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  FdCloser closer(fd);
  size_t done = 0;
  while (done < xml.size()) {
    const ssize_t n = ::pwrite(fd, xml.data() + done, xml.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
