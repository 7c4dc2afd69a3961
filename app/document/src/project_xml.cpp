// project.xml and the package around it: the document element with its
// attributes, the blocks of the settings and stores, the pages with their
// objects; and the save and load sequences over the zip archive and the
// password layer.
#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/utf8_text.h"
#include "corelib/qxerror.h"
#include "corelib/qxtempfile.h"
#include "corelib/qxxml.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "document/project_cipher.h"
#include "document/project_package.h"
#include "fpbase/atomic_file.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_object.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "image_store_package.h"
#include "store_files.h"
#include "uicommon/qxm_resource.h"
#include "uicommon/qxm_trace.h"

using fpcore::Utf8;

using namespace QXCommonNS;

namespace {

const char kProjectXmlNamespace[] = "http://www.corvane.co.jp/names/Formpen/Project";
const char kOlderProjectNamespace[] = "http://www.corvane.co.jp/names/Formpen6/Project";
const char kDataMarker[] = "<DATA>";
// The project's objects would take more memory than the machine can give.
constexpr int32_t kTooManyObjects = 21922;

void Trace(const char* text) { QXMFCCommon::qxm_DebugTrace(QXMFCCommon::kTraceDebugger, "%s", text); }

icu::UnicodeString Ascii(const char* s) { return icu::UnicodeString(s, -1, US_INV); }

icu::UnicodeString RealText(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", v);
  return Ascii(b);
}

// Paths in the file are relative to the package; "<DATA>" stays as it is.
icu::UnicodeString PathForFile(const icu::UnicodeString& path, const icu::UnicodeString& package) {
  if (path.isEmpty() || path == Ascii(kDataMarker)) return path;
  return QXMFCCommon::qxm_AbsPathToRelPath(path, package);
}

icu::UnicodeString PathFromFile(const icu::UnicodeString& text, const icu::UnicodeString& package) {
  if (text.isEmpty() || text == Ascii(kDataMarker)) return text;
  return QXMFCCommon::qxm_RelPathToAbsPath(text, package);
}

// The root's "version": its integer part; 1 when absent.
int32_t ReadVersion(QXElement* root) {
  QXValue v = pwxml::Attr(root, "version");
  if (pwxml::IsAbsent(v)) return 1;
  double real = QXParser::parse(v.getStringValue()).getRealValue();
  if (!std::isfinite(real) || real > 2147483647.0 || real < -2147483648.0) return 1;
  return static_cast<int32_t>(std::trunc(real));
}

int32_t PointCount(CPWObject* o) {
  auto* curve = dynamic_cast<CPWCurveObject*>(o);
  return curve ? curve->GetPointCount() : 0;
}

// The serializer's output failures (the file cannot be written) end the save
// with false; other errors are the writers' own.
bool IsOutputFailure(const QXError& e) {
  switch (e.getErrorCode()) {
    case QXXML_ERR_OPEN: case QXXML_ERR_NO_OUTPUT: case QXXML_ERR_OUTPUT: return true;
    default: return false;
  }
}

class ElementWriter {
public:
  ElementWriter(QXXmlSerializer* s, const QXName& prefix, const char* name) : s_(s), name_(name) {
    s_->startTag(QXName(), prefix, name_);
  }
  ~ElementWriter() noexcept(false) {
    if (!std::uncaught_exceptions()) s_->endTag(QXName(), name_);
  }

private:
  QXXmlSerializer* s_;
  QXName name_;
};

QXElement* NextElement(QXNode* node) {
  QXPtr<QXElement> e = QXMFCCommon::qxm_GetNextElement(node);
  return e.get();
}

std::string LocalName(QXNode* n) { return Utf8(n->getLocalName().toString()); }

void ReadDocumentAttributes(CPenwickDoc& doc, QXElement* e, const icu::UnicodeString& path) {
  using namespace pwxml;
  doc.m_outputPath = Text(e, "output-path");
  ReadInt(e, "view-mode", doc.m_initialViewMode);
  QXValue scale = Attr(e, "view-scale");
  doc.m_initialScale = IsAbsent(scale) ? 1.0f : static_cast<float>(QXParser::parse(scale.getStringValue()).getRealValue());
  QXValue page = Attr(e, "current-pagenumber");
  doc.m_initialPage = IsAbsent(page) ? 1 : ToInt(page);
  doc.m_showObjectNames = ToSwitch(Attr(e, "view-objectname"));
  ReadInt(e, "next-objectid", doc.m_nextObjectId);
  ReadInt(e, "next-imageid", doc.m_nextImageId);
  ReadInt(e, "unittype-linewidth", doc.m_lineWidthUnit);
  doc.m_bRecalculate = ToSwitch(Attr(e, "recalculation"));
  doc.m_dataSourcePath = PathFromFile(Text(e, "datasource-path"), path);
  doc.m_showSequenceNumbers = ToSwitch(Attr(e, "view-seqno"));
  doc.m_sourcePath = PathFromFile(Text(e, "source-path"), path);
  doc.m_bAllPagesRepeat = ToSwitch(Attr(e, "allpages-repeat"));
}

// The limits of the packages a run opens: the context's bound on what they
// unpack to, for every entry and for all of them together.
CPWPackageLimits PackageLimits() {
  CPWPackageLimits limits;
  const uint64_t bound = GetAppContext().maxUnpackedBytes;
  if (bound) limits.maxEntrySize = limits.maxTotalSize = bound;
  return limits;
}

// The text of a read error for a project.xml the XML loader refused: the package path, then on
// the next line what is wrong with it (never the extracted file's temporary name).
icu::UnicodeString MalformedDetail(const icu::UnicodeString& path, const QXError& e) {
  icu::UnicodeString detail = path + u"\n" + e.getRawMessage();
  if (e.getLineNumber() > 0)
    detail += icu::UnicodeString::fromUTF8(" (line " + std::to_string(e.getLineNumber()) + ")");
  return detail;
}

// The error of an entry that could not be extracted; missingCode when it is not there.
[[noreturn]] void ThrowExtractFailure(const CPWPackageReader& package, const icu::UnicodeString& path,
                                      int32_t missingCode) {
  switch (package.LastFailure()) {
    case CPWPackageFailure::kMissing: throw CUXError(missingCode, path);
    case CPWPackageFailure::kTooLarge: throw CUXError(21915, path);
    case CPWPackageFailure::kNoSpace: throw CUXError(21916, QXTempFile::getTempDirectory());
    case CPWPackageFailure::kWrite: throw CUXError(21914, QXTempFile::getTempDirectory());
    default: throw CUXError(22003, path);
  }
}

void ReadInternalFile(CPenwickDoc& doc, QXElement* e, CPWPackageReader& package, const icu::UnicodeString& path) {
  doc.m_internalFilePassword = pwxml::Text(e, "password");
  pwxml::ReadInt(e, "filetype", doc.m_internalFileType);
  std::string entry = ProjectEntryName(Utf8(pwxml::Text(e, "path")));
  if (!package.HasEntry(entry)) throw CUXError(22003, path);
  doc.m_internalFile.setFileName(nullptr, u"wbk", u".pdf");
  if (!package.Extract(entry, Utf8(doc.m_internalFile.getFileName()))) ThrowExtractFailure(package, path, 22003);
}

// A new page of the document with the page element's rotation.
int32_t StartPage(CPenwickDoc& doc, QXElement* pe) {
  int32_t number = doc.AddPage();
  QXValue rv = pwxml::Attr(pe, "rotation");
  int32_t rotation = pwxml::IsAbsent(rv) ? 0 : ((pwxml::ToInt(rv) % 360) + 360) % 360;
  doc.m_pageToRotMap[number] = rotation;
  return number;
}

// Objects are saved as laid out on their page as shown: they are at its rotation, a group's
// members with it (the factory gives it to text and field boxes alone).
void SetLaidOutRotation(CPWObject& o, int32_t rotation) {
  o.CPWObject::SetRotation(rotation, SIZE{0, 0});
  if (o.GetType() != PWOBJ_GROUP) return;
  if (const auto* members = o.GetMemberObjects())
    for (CPWObject* m : *members)
      if (m) SetLaidOutRotation(*m, rotation);
}

// The text boxes, field boxes and tables read, whose variables the formula map takes once the
// reading is over: the map grows once for all of them, and takes them in the order they came (a
// later box of a name sets it, as it did when each was set as it was read). Nothing reads the
// map while a project loads.
class LoadedFormulaObjects {
public:
  explicit LoadedFormulaObjects(CPenwickDoc& doc) : doc_(doc) {}
  LoadedFormulaObjects(const LoadedFormulaObjects&) = delete;
  LoadedFormulaObjects& operator=(const LoadedFormulaObjects&) = delete;

  void add(CFormulaObject* o) { objects_.push_back(o); }
  // Into the document's map (on a failed reading too: the objects read stay on their pages).
  void setVariables() {
    std::vector<CFormulaObject*> objects;
    objects.swap(objects_);
    CFormulaVariableMap* map = doc_.m_pVariableMap.get();
    if (!map) return;
    map->Reserve(objects.size());
    for (CFormulaObject* o : objects) CFormulaVariableMap::UpdateFormulaText(map, o, false);
  }

private:
  CPenwickDoc& doc_;
  std::vector<CFormulaObject*> objects_;
};

void ReadPageObject(CPenwickDoc& doc, int32_t number, QXElement* oe, int32_t version, int32_t focusedId,
                    LoadedFormulaObjects& formulas) {
  if (LocalName(oe) != "object") return;
  int32_t type = CPWObject::GetTypeFromName(oe);
  if (type == 0) return;
  std::unique_ptr<CPWObject> o(doc.NewPWObject2(0, type, RECT{0, 0, 0, 0}, {}, 0, doc.m_pageToRotMap[number]));
  if (!o || !o->LoadFromXml(version, oe, &doc)) return;
  if (o->HasPointList() && PointCount(o.get()) < 2) return;
  SetLaidOutRotation(*o, doc.m_pageToRotMap[number]);
  CPWObject* placed = o.release();
  doc.GetPage(number).push_back(placed);
  if (auto* named = dynamic_cast<CFormulaObject*>(placed)) formulas.add(named);
  doc.m_bRecalculate = true;
  AppContext& app = GetAppContext();
  if (app.postRecalculate) app.postRecalculate();
  if (placed->GetId() == focusedId) doc.m_pFocusedObject = placed;
}

void ReadPages(CPenwickDoc& doc, QXElement* pages, int32_t version, int32_t focusedId,
               LoadedFormulaObjects& formulas) {
  for (QXElement* pe = NextElement(pages->getFirstChild()); pe; pe = NextElement(pe->getNextSibling())) {
    if (LocalName(pe) != "page") continue;
    const int32_t number = StartPage(doc, pe);
    for (QXElement* oe = NextElement(pe->getFirstChild()); oe; oe = NextElement(oe->getNextSibling()))
      ReadPageObject(doc, number, oe, version, focusedId, formulas);
  }
}

// The document element of a project tree, once the root is found to be a project's; its version.
QXElement* ProjectDocument(QXElement* root, const icu::UnicodeString& path, int32_t& version) {
  if (!root) throw CUXError(22003, path);
  QXValue ns = root->getAttribute(QXName("xmlns:pw"));
  if (pwxml::IsAbsent(ns)) throw CUXError(22003, path);
  icu::UnicodeString uri = ns.getStringValue();
  if (uri != icu::UnicodeString::fromUTF8(kProjectXmlNamespace) && uri != icu::UnicodeString::fromUTF8(kOlderProjectNamespace))
    throw CUXError(22003, path);
  version = ReadVersion(root);
  QXElement* document = NextElement(root->getFirstChild());
  if (!document || LocalName(document) != "document") throw CUXError(22003, path);
  return document;
}

int32_t ReadDocumentStart(CPenwickDoc& doc, QXElement* document, const icu::UnicodeString& path) {
  ReadDocumentAttributes(doc, document, path);
  QXValue focused = pwxml::Attr(document, "focused-objectid");
  return pwxml::IsAbsent(focused) ? -1 : pwxml::ToInt(focused);
}

void ReadBlock(CPenwickDoc& doc, QXElement* e, CPWPackageReader& package, const icu::UnicodeString& path,
               int32_t version, int32_t focusedId, LoadedFormulaObjects& formulas) {
  {
    const std::string name = LocalName(e);
    if (name == "internal-file") {
      ReadInternalFile(doc, e, package, path);
    } else if (name == "pdf-settings") {
      doc.m_pdfSettings.LoadFromXml(*e);
    } else if (name == "print-settings") {
      doc.m_printSettings.LoadFromXml(e, version);
    } else if (name == "output-info") {
      PWOutputInfo info{doc.m_outputInfo[0], doc.m_outputInfo[1], doc.m_outputInfo[2],
                        doc.m_outputInfo[3], doc.m_outputInfo[4], doc.m_outputInfo[5]};
      LoadOutputInfoFromXml(*e, info);
      const int32_t values[6] = {info.m_nPageMode, info.m_nCurPage, info.m_nMinPage,
                                 info.m_nMaxPage,  info.m_bPaperFlag, info.m_bViewerFlag};
      std::copy(values, values + 6, doc.m_outputInfo);
    } else if (name == "hf-settings") {
      doc.m_hfSettings.LoadFromXml(e);
    } else if (name == "default-objects") {
      doc.m_defaultObjects.LoadFromXml(e, version);
    } else if (name == "default-spc-objects") {
      doc.m_defaultSpcObjects.LoadFromXml(e, version);
    } else if (name == "images") {
      LoadImageList(doc.m_imageList, e, package);
    } else if (name == "inktooldatas") {
      doc.m_inkDataList.LoadFromXml(e, package, &doc);
    } else if (name == "data-source") {
      doc.m_dataSource.LoadFromXml(e);
    } else if (name == "connector-link-stats") {
      doc.m_connectorLinks.LoadFromXml(e);
    } else if (name == "pages") {
      ReadPages(doc, e, version, focusedId, formulas);
    }
  }
}

void ReadProjectTree(CPenwickDoc& doc, QXDocument* tree, CPWPackageReader& package, const icu::UnicodeString& path,
                     LoadedFormulaObjects& formulas) {
  int32_t version = 1;
  QXElement* document = ProjectDocument(tree->getDocumentElement(), path, version);
  const int32_t focusedId = ReadDocumentStart(doc, document, path);
  for (QXElement* e = NextElement(document->getFirstChild()); e; e = NextElement(e->getNextSibling()))
    ReadBlock(doc, e, package, path, version, focusedId, formulas);
}

// What the machine can still give this process: the memory available to all,
// less what the address-space and data limits and the memory group leave.
uint64_t AvailableMemoryBytes() {
  uint64_t avail = UINT64_MAX;
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) avail = kb * 1024ull;
    std::fclose(f);
  }
  const long page = sysconf(_SC_PAGESIZE);
  unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib, &data) != 6)
      size = data = 0;
    std::fclose(f);
  }
  auto within = [&avail](rlim_t limit, uint64_t used) {
    if (limit == RLIM_INFINITY) return;
    avail = std::min<uint64_t>(avail, limit > used ? limit - used : 0);
  };
  rlimit r{};
  if (getrlimit(RLIMIT_AS, &r) == 0) within(r.rlim_cur, size * uint64_t(page));
  if (getrlimit(RLIMIT_DATA, &r) == 0) within(r.rlim_cur, data * uint64_t(page));
  auto readNumber = [](const char* file, uint64_t& v) {
    std::FILE* f = std::fopen(file, "r");
    if (!f) return false;
    unsigned long long n = 0;
    const bool ok = std::fscanf(f, "%llu", &n) == 1;
    std::fclose(f);
    v = n;
    return ok;
  };
  uint64_t groupMax = 0, groupNow = 0;
  if (readNumber("/sys/fs/cgroup/memory.max", groupMax) && readNumber("/sys/fs/cgroup/memory.current", groupNow))
    avail = std::min<uint64_t>(avail, groupMax > groupNow ? groupMax - groupNow : 0);
  return avail;
}

// The larger of what the process's address space and its resident memory grew by since it was made.
class MemoryGrowth {
public:
  MemoryGrowth() { read(size_, resident_); }
  uint64_t bytes() const {
    uint64_t size = 0, resident = 0;
    read(size, resident);
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    return std::max(size > size_ ? size - size_ : 0, resident > resident_ ? resident - resident_ : 0) * page;
  }

private:
  static void read(uint64_t& size, uint64_t& resident) {
    unsigned long long s = 0, r = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%llu %llu", &s, &r) != 2) s = r = 0;
      std::fclose(f);
    }
    size = s;
    resident = r;
  }
  uint64_t size_ = 0, resident_ = 0;
};

// A work file of the reading that no folder names (O_TMPFILE in the temporary
// folder), reached through the process's link to its descriptor: a run ended
// any way, killed outright too, leaves nothing of a project deciphered or
// unpacked into it. A named temporary file where the folder takes no such file.
class WorkFile {
public:
  WorkFile(const char16_t* prefix, const char16_t* extension) {
    const std::string folder = Utf8(QXTempFile::getTempDirectory());
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    path_ = fpbase::DescriptorPath(fd_);
    if (!path_.empty()) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    named_.setFileName(nullptr, prefix, extension);
    path_ = Utf8(named_.getFileName());
  }
  ~WorkFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  const std::string& path() const { return path_; }
  // Open for writing at its start; -1 for a named file.
  int fd() const { return fd_; }

private:
  int fd_ = -1;
  QXTempFile named_;
  std::string path_;
};

// Reads the project while the parser reads project.xml: the blocks of the
// document in their order, each page's objects one by one as they are parsed,
// so that the tree never holds all objects at once. Nothing is read into the
// document before the first page is (a damaged header stays repairable).
class StreamedProjectReader {
public:
  StreamedProjectReader(CPenwickDoc& doc, CPWPackageReader& package, const icu::UnicodeString& path,
                        LoadedFormulaObjects& formulas)
      : doc_(doc), package_(package), path_(path), formulas_(formulas), budget_(AvailableMemoryBytes()) {}

  bool begun() const { return begun_; }
  // The parser whose position the progress reports.
  void setParser(const QXXmlParser* parser) { parser_ = parser; }

  bool operator()(QXElement& e, int32_t depth) {
    if (depth == 4) {
      QXElement* page = Parent(&e);
      if (!InPages(page) || !begin(page)) return false;
      if (LocalName(page) == "page") {
        if (!pageOpen_) openPage(page);
        ReadPageObject(doc_, page_, &e, version_, focusedId_, formulas_);
        if (++objects_ % kObjectsPerCheck == 0) {
          checkMemory();
          reportProgress();
        }
      }
      return true;
    }
    if (depth == 3) {
      if (!InPages(&e) || !begin(&e)) return false;
      if (LocalName(&e) == "page" && !pageOpen_) openPage(&e);
      pageOpen_ = false;
      return true;
    }
    if (depth == 2 && begun_ && Parent(&e) == document_) {
      ReadBlock(doc_, &e, package_, path_, version_, focusedId_, formulas_);
      return true;
    }
    return false;
  }

private:
  static constexpr int kObjectsPerCheck = 1024;

  static QXElement* Parent(QXElement* e) {
    QXNode* p = e ? e->getParentNode() : nullptr;
    return p && p->isElementNode() ? static_cast<QXElement*>(p) : nullptr;
  }

  // A child of a "pages" element of the document element.
  bool InPages(QXElement* e) const {
    QXElement* pages = Parent(e);
    if (!pages || LocalName(pages) != "pages") return false;
    QXElement* document = Parent(pages);
    QXElement* root = Parent(document);
    return document && root && !Parent(root);
  }

  // The first page: the root and the document checked and the document's
  // attributes and blocks before the pages read, as reading the whole tree
  // does; false for pages of an element that is not the document.
  bool begin(QXElement* page) {
    QXElement* pages = Parent(page);
    QXElement* document = Parent(pages);
    if (begun_) return document == document_;
    QXElement* root = Parent(document);
    if (ProjectDocument(root, path_, version_) != document) return false;
    begun_ = true;
    document_ = document;
    focusedId_ = ReadDocumentStart(doc_, document, path_);
    while (QXElement* e = NextElement(document->getFirstChild())) {
      if (e == pages) break;
      ReadBlock(doc_, e, package_, path_, version_, focusedId_, formulas_);
      document->removeChild(e);
    }
    growth_ = MemoryGrowth();
    return true;
  }

  void openPage(QXElement* page) {
    page_ = StartPage(doc_, page);
    pageOpen_ = true;
  }

  // Objects that would take more than the machine can give end the reading:
  // a page never laid out is better than a machine that runs out of memory.
  void checkMemory() {
    if (growth_.bytes() > budget_ / 10 * 9) throw CUXError(kTooManyObjects, path_);
  }

  // How far the description has been read, for the window's progress; a
  // cancel there ends the opening as a cancelled password does.
  void reportProgress() {
    const AppContext& app = GetAppContext();
    if (!app.loadProgress || !parser_) return;
    if (!app.loadProgress(parser_->getStreamPosition(), parser_->getStreamSize()))
      throw CUXError(22006, icu::UnicodeString());
  }

  CPenwickDoc& doc_;
  CPWPackageReader& package_;
  icu::UnicodeString path_;
  LoadedFormulaObjects& formulas_;
  const QXXmlParser* parser_ = nullptr;
  uint64_t budget_;
  MemoryGrowth growth_;
  bool begun_ = false;
  QXElement* document_ = nullptr;
  int32_t version_ = 1;
  int32_t focusedId_ = -1;
  bool pageOpen_ = false;
  int32_t page_ = 0;
  uint64_t objects_ = 0;
};

// The objects read before a reading failed keep their variables, as when each was set as it
// was read; a map that cannot take them all is left without the rest.
void SetVariablesAfterFailure(LoadedFormulaObjects& formulas) noexcept {
  try {
    formulas.setVariables();
  } catch (...) {
  }
}

}  // namespace

bool CPenwickDoc::SaveToXml(const icu::UnicodeString& path) {
  Trace("CPenwickDoc::SaveToXml ---sss---");
  const std::string target = Utf8(path);
  const bool enciphered = !m_projectPassword.isEmpty();

  // With a password the plain archive never comes near the target: it is
  // made in the temporary folder and only its enciphered form is put there.
  // Both work files have no name there (as the reading's), so a run that is
  // killed leaves no plain package or project.xml behind.
  std::optional<WorkFile> plainArchive;
  std::optional<WorkFile> xmlFile;
  try {
    if (enciphered) plainArchive.emplace(u"PW", u".prj");
    xmlFile.emplace(u"PW", u".xml");
  } catch (const QXError&) {
    return false;
  }
  const std::string archivePath = enciphered ? plainArchive->path() : target;

  CPWPackageWriter package;
  if (!package.Open(archivePath)) return false;

  bool blocksOk = true;
  // project.xml is written straight into its temporary, which goes into the package and is then
  // removed: no rename and no sync of its own (the package is synced when it is put in place).
  std::ofstream xmlOut(xmlFile->path(), std::ios::binary | std::ios::trunc);
  if (!xmlOut) return false;
  try {
    QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
    s->setOutput(xmlOut);
    s->startDocument();
    const QXName pw("pw");
    s->setPrefix(pw, QXName(kProjectXmlNamespace));
    const ScopedXmlPrefix prefixScope(Ascii("pw"));
    {
      ElementWriter root(s.get(), pw, "root");
      pwxml::Write(s.get(), "version", Ascii("1.0"));
      ElementWriter document(s.get(), pw, "document");
      using namespace pwxml;
      Write(s.get(), "output-path", m_outputPath);
      WriteInt(s.get(), "view-mode", m_initialViewMode);
      Write(s.get(), "view-scale", RealText(m_viewScale));
      WriteInt(s.get(), "current-pagenumber", m_currentPage > 0 ? m_currentPage : m_initialPage);
      WriteSwitch(s.get(), "view-objectname", m_showObjectNames);
      WriteInt(s.get(), "next-objectid", m_nextObjectId);
      WriteInt(s.get(), "next-imageid", m_nextImageId);
      WriteInt(s.get(), "unittype-linewidth", m_lineWidthUnit);
      WriteSwitch(s.get(), "recalculation", m_bRecalculate);
      Write(s.get(), "datasource-path", PathForFile(m_dataSourcePath, path));
      WriteSwitch(s.get(), "view-seqno", m_showSequenceNumbers);
      // A working copy of the run is no source to find again.
      Write(s.get(), "source-path", PWIsInTempFolder(m_sourcePath) ? icu::UnicodeString() : PathForFile(m_sourcePath, path));
      WriteSwitch(s.get(), "allpages-repeat", m_bAllPagesRepeat);
      WriteInt(s.get(), "focused-objectid", m_pFocusedObject ? m_pFocusedObject->GetId() : -1);
      {
        ElementWriter e(s.get(), pw, "internal-file");
        // The paper's own password travels only inside an enciphered package;
        // a plain package asks for it again when the paper is opened.
        Write(s.get(), "password", enciphered ? m_internalFilePassword : icu::UnicodeString());
        WriteInt(s.get(), "filetype", m_internalFileType);
        Write(s.get(), "path", Ascii("Files/internalfile"));
      }
      {
        ElementWriter e(s.get(), pw, "pdf-settings");
        m_pdfSettings.SaveToXml(*s, pw, enciphered);
      }
      {
        ElementWriter e(s.get(), pw, "print-settings");
        m_printSettings.SaveToXml(s.get());
      }
      {
        ElementWriter e(s.get(), pw, "output-info");
        PWOutputInfo info{m_outputInfo[0], m_outputInfo[1], m_outputInfo[2],
                          m_outputInfo[3], m_outputInfo[4], m_outputInfo[5]};
        SaveOutputInfoToXml(info, *s);
      }
      {
        ElementWriter e(s.get(), pw, "hf-settings");
        m_hfSettings.SaveToXml(s.get());
      }
      {
        ElementWriter e(s.get(), pw, "default-objects");
        m_defaultObjects.SaveToXml(s.get());
      }
      {
        ElementWriter e(s.get(), pw, "default-spc-objects");
        m_defaultSpcObjects.SaveToXml(s.get());
      }
      {
        std::map<int32_t, int32_t> used;
        GetUsingImageIds(used);
        ElementWriter e(s.get(), pw, "images");
        if (!SaveImageList(m_imageList, s.get(), package, &used)) blocksOk = false;
      }
      {
        ElementWriter e(s.get(), pw, "inktooldatas");
        if (blocksOk && !m_inkDataList.SaveToXml(s.get(), package)) blocksOk = false;
      }
      {
        ElementWriter e(s.get(), pw, "data-source");
        m_dataSource.SaveToXml(s.get(), GetAppContext().GetXmlPrefix());
      }
      {
        ElementWriter e(s.get(), pw, "connector-link-stats");
        m_connectorLinks.SaveToXml(s.get());
      }
      ElementWriter pages(s.get(), pw, "pages");
      for (int32_t n = 1; n <= GetPageCount(); ++n) {
        ElementWriter page(s.get(), pw, "page");
        auto rot = m_pageToRotMap.find(n);
        WriteInt(s.get(), "rotation", rot == m_pageToRotMap.end() ? 0 : rot->second);
        for (CPWObject* o : *m_pages[n - 1]) {
          ElementWriter object(s.get(), pw, "object");
          o->SaveToXml(s.get());
        }
      }
    }
    s->endDocument();
  } catch (const QXError& e) {
    if (!IsOutputFailure(e)) throw;
    return false;
  }
  if (!blocksOk) return false;
  xmlOut.close();
  if (xmlOut.fail()) return false;

  if (!package.AddFile(ProjectEntryName("project.xml"), xmlFile->path())) return false;
  if (!package.AddFile(ProjectEntryName("Files/internalfile"), Utf8(GetTempFileName()))) return false;
  if (!package.Close()) return false;
  if (enciphered) {
    int32_t r = EncipherPackageFile(m_projectPassword, archivePath, target);
    if (r != 0 && r != 1) return false;
  }
  Trace("CPenwickDoc::SaveToXml ---eee---");
  return true;
}

int32_t CPenwickDoc::LoadFromXml(const icu::UnicodeString& path, int32_t kind, const std::string& readFrom) {
  Trace("CPenwickDoc::LoadFromXml ---sss---");
  const std::string source = readFrom.empty() ? Utf8(path) : readFrom;
  AppContext& app = GetAppContext();
  LoadedFormulaObjects formulas(*this);
  try {
    std::optional<WorkFile> deciphered;
    std::string archivePath = source;
    if (kind == 100) {
      for (;;) {
        if (!app.IsBatchMode()) {
          icu::UnicodeString typed;
          if (!app.askPassword || !app.askPassword(FormpenLoadString(22500), typed))
            throw CUXError(22006, icu::UnicodeString());
          m_projectPassword = typed;
        } else {
          // Batch takes one password: the command line's, or with "-q" and none given, the one
          // asked on the terminal or read from standard input.
          if (!m_projectPassword.isEmpty()) throw CUXError(22002, path);
          icu::UnicodeString given = app.commandLinePassword;
          if (given.isEmpty() && (app.batchFlags & 0x100) && app.askPassword &&
              !app.askPassword(FormpenLoadString(22500), given))
            throw CUXError(21918, path);  // the entry was abandoned (end of input)
          if (given.isEmpty()) throw CUXError(22002, path);
          m_projectPassword = given;
        }
        deciphered.emplace(u"PW", u".zip");
        int32_t r = DecipherPackageFile(m_projectPassword, source, deciphered->path());
        if (r == 0 || r == 1) break;
        // A damaged file asks for no other password.
        if (r == 4) throw CUXError(22003, path);
        if (app.IsBatchMode()) throw CUXError(22002, path);
        CUXError(22334).ShowMessageBox();
      }
      archivePath = deciphered->path();
    }

    CPWPackageReader package;
    if (!package.Open(archivePath, PackageLimits()))
      throw CUXError(package.LastFailure() == CPWPackageFailure::kTooLarge         ? 21915
                     : package.LastFailure() == CPWPackageFailure::kTooManyEntries ? 21923
                                                                                    : 22003,
                     path);
    const WorkFile xmlFile(u"PW", u".xml");
    const UnicodeString xmlPath = UnicodeString::fromUTF8(xmlFile.path());
    // A missing project.xml is another format; a damaged one (CRC) a reading error.
    const std::string xmlEntry = ProjectEntryName("project.xml");
    if (!(xmlFile.fd() >= 0 ? package.Extract(xmlEntry, xmlFile.fd()) : package.Extract(xmlEntry, xmlFile.path())))
      ThrowExtractFailure(package, path, 22010);

    QXPtr<QXDocument> tree(new QXDocument());
    auto reader = std::make_unique<StreamedProjectReader>(*this, package, path, formulas);
    reader->setParser(tree->getParser());
    try {
      tree->loadEach(xmlPath, std::ref(*reader));
    } catch (const QXError& e) {
      // A repaired header is read anew; once pages were read the damage lies elsewhere.
      if (e.getErrorCode() != QXXML_ERR_PARSE || reader->begun() || !repair5948ProjectFile(xmlPath))
        throw CUXError(22003, MalformedDetail(path, e));
      tree = QXPtr<QXDocument>(new QXDocument());
      reader = std::make_unique<StreamedProjectReader>(*this, package, path, formulas);
      reader->setParser(tree->getParser());
      try {
        tree->loadEach(xmlPath, std::ref(*reader));
      } catch (const QXError& again) {
        throw CUXError(22003, MalformedDetail(path, again));
      }
    }
    // A project without pages was left whole in the tree.
    if (!reader->begun()) ReadProjectTree(*this, tree.get(), package, path, formulas);
    KeepNextObjectIdPastObjects();
    formulas.setVariables();
  } catch (const CUXError&) {
    SetVariablesAfterFailure(formulas);
    throw;
  } catch (const std::bad_alloc&) {
    SetVariablesAfterFailure(formulas);
    throw CUXError(kTooManyObjects, path);
  } catch (...) {
    SetVariablesAfterFailure(formulas);
    throw CUXError(22003, path);
  }
  Trace("CPenwickDoc::LoadFromXml ---eee---");
  return 1;
}

