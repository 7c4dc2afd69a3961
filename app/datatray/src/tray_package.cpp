// The data tray's files: the package, the older archive and the default tray.
#include "datatray/tray_package.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "corelib/qxxml.h"
#include "document/project_package.h"
#include "foundation/cux_archive.h"
#include "foundation/cux_error.h"
#include "foundation/utf8_text.h"
#include "pageobjects/object_context.h"
#include "uicommon/qxm_resource.h"

// The reader accepts a package only if its root declares exactly this string, so changing it would
// shut out packages written before.
const char* const kDataTrayNamespace = "http://www.corvane.co.jp/names/Formpen/DataTray";
const char* const kProjectNamespace = "http://www.corvane.co.jp/names/Formpen/Project";

namespace {

using fpcore::Utf8;
using namespace QXCommonNS;
using icu::UnicodeString;

// Reader and writer share this entry name and must agree on it.
const char kDescriptionEntry[] = "Formpen/datatray.xml";

// Starts with the given node itself and skips text and other nodes. Null in gives null out, so it
// can take getFirstChild directly.
QXElement* firstElement(QXNode* node) {
  for (QXNode* n = node; n; n = n->getNextSibling())
    if (n->isElementNode()) return static_cast<QXElement*>(n);
  return nullptr;
}

// A missing attribute reads as an empty string, the same as one that is present but empty.
UnicodeString attribute(QXElement* e, const char* name) {
  QXValue v = e->getAttribute(QXName(name));
  return v.isNull() ? UnicodeString() : v.getStringValue();
}

// As the C library reads a number: leading digits, anything else ends it.
int32_t toInt(const UnicodeString& text) {
  std::string s = Utf8(text);
  // Text without leading digits gives 0, which the id checks below reject; "12a" gives 12.
  return static_cast<int32_t>(std::strtol(s.c_str(), nullptr, 10));
}

// Has to run after the folder is read, since before that no id would be found.
void dropMissing(const CPWDataTrayFolder& folder, std::list<int32_t>& recent) {
  recent.remove_if([&](int32_t id) { return !folder.HasItemId(id); });
}

#include "default_data_tray.inc"

}  // namespace

void RegisterDefaultDataTrayResource() {
  static const QXMFCCommon::FileResourceEntry entries[] = {
      {kDefaultDataTrayResource, kDefaultDataTray, sizeof kDefaultDataTray}};
  QXMFCCommon::qxm_SetFileResources(entries);
}

// Expects root, datatray and folder nested in that order. On false the folder and counters may
// already be partly filled, so the caller should not use them.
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
    // The declaration is looked up with the prefix d, so the same namespace under another prefix
    // is refused.
    if (!root || attribute(root, "xmlns:d") != UnicodeString::fromUTF8(kDataTrayNamespace)) return false;
    QXElement* tray = firstElement(root->getFirstChild());
    if (!tray || tray->getLocalName().toString() != u"datatray") return false;
    QXElement* top = firstElement(tray->getFirstChild());
    if (!top || top->getLocalName().toString() != u"folder") return false;

    UnicodeString next = attribute(tray, "next-item-id");
    // Without the attribute the caller's value stays. It must be settled before the recent ids,
    // which are checked against it.
    if (!next.isEmpty()) counters.nextItemId = toInt(next);
    if (withRecent) {
      UnicodeString ids = attribute(tray, "recent-item-ids");
      int32_t start = 0;
      // With "3,7" the first piece ends at 1 and start becomes 2; the second ends at the length 3
      // and start becomes 4, which ends the loop. An empty piece reads as 0 and is dropped.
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
    // An empty file is a valid empty archive: the folder and counters stay as they were.
    if (in.tellg() == 0) return true;
    in.seekg(0);
    CUXArchive ar(in, path);
    int32_t next = 0, count = 0;
    // The order is fixed by the archive: next id, number of recent ids, the ids, then the folder.
    ar.ReadInt(next);
    ar.ReadInt(count);
    if (count < 0) throw CUXError(22003, path);
    counters.nextItemId = next;
    // Entries read take their ids from the program's counter, when it counts them.
    const auto& programNext = GetDataTrayProgramHooks().nextItemId;
    // Set before the folder is read, so that new ids start above the stored ones. If next is 20
    // and two entries take new ids, the counter ends at 22 and that value is reported back.
    if (programNext) programNext() = next;
    for (int32_t i = 0; i < count; ++i) {
      int32_t id = 0;
      ar.ReadInt(id);
      if (id > 0 && id <= next) counters.recent.push_back(id);
    }
    folder.ReadFromArchive(ar);
    // Entries whose ids were taken anew advanced the application's counter.
    if (programNext) counters.nextItemId = std::max(counters.nextItemId, programNext());
    dropMissing(folder, counters.recent);
    return true;
  } catch (...) {
    return false;
  }
}

// The XML is collected in memory while the nodes are written, and goes into the package as the
// last entry. Any exception or failed step gives false.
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
    // Prefixes are set before the first start tag so that they are declared on the root, where the
    // reader looks for them.
    s->setPrefix(pw, QXName(kProjectNamespace));
    s->setPrefix(d, QXName(kDataTrayNamespace));
    // The nodes' child elements (and the objects' own) take the tray's prefix.
    const ScopedXmlPrefix prefixScope(u"d");
    s->startTag(QXName(), d, QXName("root"));
    s->attribute(QXName(), QXName("version"), u"1.0");
    s->startTag(QXName(), d, QXName("datatray"));
    s->attribute(QXName(), QXName("next-item-id"), UnicodeString::fromUTF8(std::to_string(counters.nextItemId)));
    std::string recent;
    for (int32_t id : counters.recent) {
      // The comma goes before each id but the first, so 3 and 7 give "3,7" and an empty list gives
      // an empty attribute.
      if (!recent.empty()) recent += ',';
      recent += std::to_string(id);
    }
    s->attribute(QXName(), QXName("recent-item-ids"), UnicodeString::fromUTF8(recent));
    s->startTag(QXName(), d, QXName("folder"));
    // The folder writes itself inside the open folder tag and also gets the package. If it fails,
    // Close is not called.
    if (!root.WriteToXml(*s, package)) return false;
    s->endTag(QXName(), QXName("folder"));
    s->endTag(QXName(), QXName("datatray"));
    s->endTag(QXName(), QXName("root"));
    s->endDocument();
    const std::string bytes = xml.str();
    // Close runs only if the description was added, and its result counts too.
    return package.AddBytes(kDescriptionEntry, bytes.data(), bytes.size()) && package.Close();
  } catch (...) {
    return false;
  }
}
