#include "shell/data_tray.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "../../foundation/src/utf8_text.h"
#include "corelib/qxxml.h"
#include "document/app_context.h"
#include "document/project_package.h"
#include "fpbase/atomic_file.h"
#include "foundation/cux_archive.h"
#include "shell/penwick_app.h"
#include "foundation/resource_strings.h"
#include "uicommon/qxm_resource.h"

const char* const kDataTrayNamespace = "http://www.corvane.co.jp/names/Formpen/DataTray";
const char* const kProjectNamespace = "http://www.corvane.co.jp/names/Formpen/Project";

namespace {

using fpcore::Utf8;
using namespace QXCommonNS;
using icu::UnicodeString;

const char kDescriptionEntry[] = "Formpen/datatray.xml";

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

QXElement* firstElement(QXNode* node) {
  for (QXNode* n = node; n; n = n->getNextSibling())
    if (n->isElementNode()) return static_cast<QXElement*>(n);
  return nullptr;
}

UnicodeString attribute(QXElement* e, const char* name) {
  QXValue v = e->getAttribute(QXName(name));
  return v.isNull() ? UnicodeString() : v.getStringValue();
}

// As the C library reads a number: leading digits, anything else ends it.
int32_t toInt(const UnicodeString& text) {
  std::string s = Utf8(text);
  return static_cast<int32_t>(std::strtol(s.c_str(), nullptr, 10));
}

void dropMissing(const CPWDataTrayFolder& folder, std::list<int32_t>& recent) {
  recent.remove_if([&](int32_t id) { return !folder.HasItemId(id); });
}

// Copies a file's bytes whole over target, or leaves target as it was.
bool copyFile(const std::string& source, const std::string& target) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return false;
  fpbase::AtomicFile out(target);
  return out.open() && out.write(bytes.str()) && out.commit();
}

#include "default_data_tray.inc"

}  // namespace

void RegisterDefaultDataTrayResource() {
  static const QXMFCCommon::FileResourceEntry entries[] = {
      {kDefaultDataTrayResource, kDefaultDataTray, sizeof kDefaultDataTray}};
  QXMFCCommon::qxm_SetFileResources(entries);
}

bool ReadDataTrayPackage(CPWDataTrayFolder& folder, const UnicodeString& path, CPWDataTrayCounters& counters,
                         bool withRecent) {
  CPWPackageReader package;
  if (!package.Open(Utf8(path))) return false;
  try {
    std::string xml;
    if (!package.ExtractToString(kDescriptionEntry, xml)) return false;
    QXPtr<QXDocument> doc(new QXDocument());
    std::istringstream in(xml);
    doc->load(in);
    QXElement* root = doc->getDocumentElement();
    if (!root || attribute(root, "xmlns:d") != UnicodeString::fromUTF8(kDataTrayNamespace)) return false;
    QXElement* tray = firstElement(root->getFirstChild());
    if (!tray || tray->getLocalName().toString() != u"datatray") return false;
    QXElement* top = firstElement(tray->getFirstChild());
    if (!top || top->getLocalName().toString() != u"folder") return false;

    UnicodeString next = attribute(tray, "next-item-id");
    if (!next.isEmpty()) counters.nextItemId = toInt(next);
    if (withRecent) {
      UnicodeString ids = attribute(tray, "recent-item-ids");
      int32_t start = 0;
      while (!ids.isEmpty() && start <= ids.length()) {
        int32_t comma = ids.indexOf(u',', start);
        if (comma < 0) comma = ids.length();
        int32_t id = toInt(UnicodeString(ids, start, comma - start));
        if (id >= 1 && id <= counters.nextItemId) counters.recent.push_back(id);
        start = comma + 1;
      }
    }
    if (!folder.ReadFromXml(*top, package)) return false;
    if (withRecent) dropMissing(folder, counters.recent);
    return true;
  } catch (...) {
    return false;
  }
}

bool ReadOldDataTrayArchive(CPWDataTrayFolder& folder, const UnicodeString& path, CPWDataTrayCounters& counters) {
  try {
    std::ifstream in(Utf8(path), std::ios::binary);
    if (!in) throw CUXError(22001, path);
    in.seekg(0, std::ios::end);
    if (in.tellg() == 0) return true;
    in.seekg(0);
    CUXArchive ar(in, path);
    int32_t next = 0, count = 0;
    ar.ReadInt(next);
    ar.ReadInt(count);
    if (count < 0) throw CUXError(22003, path);
    counters.nextItemId = next;
    CPenwickApp* app = CPenwickApp::Get();
    if (app) app->m_nNextDataTrayItemId = next;
    for (int32_t i = 0; i < count; ++i) {
      int32_t id = 0;
      ar.ReadInt(id);
      if (id > 0 && id <= next) counters.recent.push_back(id);
    }
    folder.ReadFromArchive(ar);
    // Entries whose ids were taken anew advanced the application's counter.
    if (app) counters.nextItemId = std::max(counters.nextItemId, app->m_nNextDataTrayItemId);
    dropMissing(folder, counters.recent);
    return true;
  } catch (...) {
    return false;
  }
}

bool WriteDataTrayPackage(const CPWDataTrayFolder& root, const UnicodeString& path,
                          const CPWDataTrayCounters& counters) {
  try {
    CPWPackageWriter package;
    if (!package.Open(Utf8(path))) return false;
    std::ostringstream xml;
    QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
    s->setOutput(xml);
    s->startDocument();
    const QXName d("d"), pw("pw");
    s->setPrefix(pw, QXName(kProjectNamespace));
    s->setPrefix(d, QXName(kDataTrayNamespace));
    if (CPenwickApp* app = CPenwickApp::Get()) app->m_strElementPrefix = u"d";
    // The nodes' child elements (and the objects' own) take the tray's prefix.
    const ScopedXmlPrefix prefixScope(u"d");
    s->startTag(QXName(), d, QXName("root"));
    s->attribute(QXName(), QXName("version"), u"1.0");
    s->startTag(QXName(), d, QXName("datatray"));
    s->attribute(QXName(), QXName("next-item-id"), UnicodeString::fromUTF8(std::to_string(counters.nextItemId)));
    std::string recent;
    for (int32_t id : counters.recent) {
      if (!recent.empty()) recent += ',';
      recent += std::to_string(id);
    }
    s->attribute(QXName(), QXName("recent-item-ids"), UnicodeString::fromUTF8(recent));
    s->startTag(QXName(), d, QXName("folder"));
    if (!root.WriteToXml(*s, package)) return false;
    s->endTag(QXName(), QXName("folder"));
    s->endTag(QXName(), QXName("datatray"));
    s->endTag(QXName(), QXName("root"));
    s->endDocument();
    const std::string bytes = xml.str();
    return package.AddBytes(kDescriptionEntry, bytes.data(), bytes.size()) && package.Close();
  } catch (...) {
    return false;
  }
}

void CPenwickApp::LoadDataTrayDat() {
  if (!m_trayFactory) return;
  RegisterDefaultDataTrayResource();
  CPWDataTrayCounters counters;
  counters.nextItemId = m_nNextDataTrayItemId;
  m_pDataTrayRoot = m_trayFactory->NewFolder(0, u"$", 0);
  const UnicodeString current = GetDataTrayPath();
  const std::string currentPath = Utf8(current);
  bool loaded = false;
  bool extractFailed = false;
  if (!exists(currentPath)) {
    const std::string old = Utf8(GetOldDataTrayPath());
    if (exists(old) && copyFile(old, currentPath)) {
      m_nNextDataTrayItemId = counters.nextItemId;
      if (!ReadOldDataTrayArchive(*m_pDataTrayRoot, current, counters)) {
        // Nothing of a damaged archive: the default tray alone.
        m_pDataTrayRoot = m_trayFactory->NewFolder(0, u"$", 0);
        counters = CPWDataTrayCounters();
        counters.nextItemId = m_nNextDataTrayItemId = 1;
      } else {
        counters.nextItemId = std::max(counters.nextItemId, m_nNextDataTrayItemId);
      }
      m_nNextDataTrayItemId = counters.nextItemId;
      ::unlink(currentPath.c_str());
      std::unique_ptr<CPWDataTrayFolder> defaults = m_trayFactory->NewFolder(0, u"$", 0);
      CPWDataTrayCounters ignored;
      if (QXMFCCommon::qxm_ExtractFileFromResource(kDefaultDataTrayResource, current) &&
          ReadDataTrayPackage(*defaults, current, ignored, false)) {
        for (const UnicodeString& item : defaults->GetItemPaths())
          if (!m_pDataTrayRoot->HasItemPath(item)) m_pDataTrayRoot->CopyItemFrom(*defaults, item);
        // Copies took their ids from the application's counter.
        counters.nextItemId = std::max(counters.nextItemId, m_nNextDataTrayItemId);
        loaded = true;
      } else {
        ::unlink(currentPath.c_str());
      }
    }
    if (!loaded && !QXMFCCommon::qxm_ExtractFileFromResource(kDefaultDataTrayResource, current))
      extractFailed = true;
  }
  if (!loaded && !extractFailed) loaded = ReadDataTrayPackage(*m_pDataTrayRoot, current, counters, true);
  if (!loaded) {
    // A damaged tray: say so, then try the backup of the last save.
    if (m_streams.out) *m_streams.out << Utf8(FormpenLoadString(22358)) << "\n" << std::flush;
    if (copyFile(currentPath + ".1", currentPath)) {
      m_pDataTrayRoot = m_trayFactory->NewFolder(0, u"$", 0);
      counters.recent.clear();
      ReadDataTrayPackage(*m_pDataTrayRoot, current, counters, true);
    }
  }
  struct Standard {
    int32_t kind;
    unsigned text;
  };
  const Standard standard[] = {{3, 23433}, {2, 23432}, {1, 23431}, {4, 23448}};
  for (const Standard& s : standard) {
    const UnicodeString name = FormpenLoadString(s.text);
    if (CPWDataTrayFolder* f = m_pDataTrayRoot->FindChildFolder(s.kind)) {
      if (f->GetName() != name) f->Rename(name);
    } else {
      m_pDataTrayRoot->AddChild(m_trayFactory->NewFolder(s.kind, name, 0));
    }
  }
  m_pDataTrayRoot->UpdateLevelsAndPaths(u"$");
  m_nNextDataTrayItemId = counters.nextItemId;
  m_recentDataTrayItems = counters.recent;
}

bool CPenwickApp::WriteDataTrayInfo() {
  if (!m_pDataTrayRoot) return false;
  const std::string current = Utf8(GetDataTrayPath());
  if (exists(current)) copyFile(current, current + ".1");
  CPWDataTrayCounters counters;
  counters.nextItemId = m_nNextDataTrayItemId;
  counters.recent = m_recentDataTrayItems;
  return WriteDataTrayPackage(*m_pDataTrayRoot, GetDataTrayPath(), counters);
}

void CPenwickApp::SaveDataTrayInfo() {
  if (!m_pDataTrayRoot) return;
  WriteDataTrayInfo();
  m_pDataTrayRoot.reset();
  m_recentDataTrayItems.clear();
}
