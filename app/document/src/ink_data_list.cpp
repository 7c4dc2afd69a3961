#include "document/ink_data_list.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "foundation/utf8_text.h"
#include "corelib/qxerror.h"
#include "corelib/qxxml.h"
#include "document/penwick_doc.h"
#include "document/project_package.h"
#include "foundation/pw_xml_util.h"
#include "pageobjects/packed_entry.h"
#include "store_files.h"

using fpcore::Utf8;

using namespace QXCommonNS;

namespace storefiles {

bool CopyStreamToFile(std::istream& in, const std::string& path) {
  if (!in.good()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<char> buf(1 << 16);
  bool ok = true;
  while (ok) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    std::streamsize got = in.gcount();
    if (got > 0 && std::fwrite(buf.data(), 1, static_cast<size_t>(got), f) != static_cast<size_t>(got)) ok = false;
    if (in.eof()) break;
    if (!in) ok = false;
  }
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  return in && CopyStreamToFile(in, to);
}

}  // namespace storefiles

std::string PackageFileName(const char* word, int32_t id) {
  char name[64];
  std::snprintf(name, sizeof name, "%s/%s_%u", "Files", word, static_cast<unsigned>(id));
  return name;
}

CPWInkToolDataHolder::~CPWInkToolDataHolder() = default;

bool CPWInkToolDataHolder::LoadFromFile(const icu::UnicodeString& path) {
  std::ifstream in(Utf8(path), std::ios::binary);
  return LoadFromStream(in);
}

bool CPWInkToolDataHolder::LoadFromStream(std::istream& in) {
  in.clear();
  in.seekg(0);
  if (!in.good()) return false;
  std::lock_guard<std::mutex> lock(m_fileLock);
  m_packed.reset();
  try {
    m_file.setFileName(nullptr, u"wbk", u".bin");
  } catch (const QXError&) {
    return false;
  }
  if (!storefiles::CopyStreamToFile(in, Utf8(m_file.getFileName()))) {
    m_file.remove();
    m_file.releaseFileName();
    return false;
  }
  return true;
}

icu::UnicodeString CPWInkToolDataHolder::GetFileName() const {
  std::lock_guard<std::mutex> lock(m_fileLock);
  if (m_packed && !m_file.isTempFile()) WritePackedEntryFile(m_file, *m_packed, u".bin");
  return m_file.getFileName();
}

bool CPWInkToolDataHolder::PackedIsCurrent() const {
  std::lock_guard<std::mutex> lock(m_fileLock);
  if (!m_packed) return false;
  return !m_file.isTempFile() || FileHoldsPacked(Utf8(m_file.getFileName()), *m_packed);
}

bool CPWInkToolDataHolder::SaveToXml(QXXmlSerializer* s, CPWPackageWriter& package, int32_t id) {
  std::string path = PackageFileName("inktooldata", id);
  pwxml::WriteInt(s, "id", id);
  pwxml::Write(s, "path", icu::UnicodeString::fromUTF8(path));
  // A block unchanged since it was read goes back as the deflated bytes it came as.
  if (PackedIsCurrent()) return package.AddPacked(ProjectEntryName(path), *m_packed);
  return package.AddFile(ProjectEntryName(path), Utf8(GetFileName()));
}

int32_t CPWInkToolDataHolder::LoadFromXml(CPWPackageReader& package, QXElement* e) {
  QXValue idValue = pwxml::Attr(e, "id");
  if (pwxml::IsAbsent(idValue)) return -1;
  int32_t id = pwxml::ToInt(idValue);
  std::string entry = ProjectEntryName(Utf8(pwxml::Text(e, "path")));
  if (!package.HasEntry(entry)) return -1;
  auto packed = std::make_unique<CPWPackedEntry>();
  std::lock_guard<std::mutex> lock(m_fileLock);
  if (package.GetPacked(entry, *packed)) {
    // Written out only when the block is asked for.
    m_file.remove();
    m_file.releaseFileName();
    m_packed = std::move(packed);
    return id;
  }
  m_packed.reset();
  try {
    m_file.setFileName(nullptr, u"wbk", u".bin");
  } catch (const QXError&) {
    return -1;
  }
  if (!package.Extract(entry, Utf8(m_file.getFileName()))) return -1;
  return id;
}

int32_t CPWInkToolDataList::AddInkData(CPenwickDoc* doc, const icu::UnicodeString& path) {
  if (!doc) return -1;
  auto holder = std::make_unique<CPWInkToolDataHolder>();
  if (!holder->LoadFromFile(path)) return -1;
  int32_t id = doc->m_nextInkToolDataId++;
  m_data[id] = std::move(holder);
  return id;
}

CPWInkToolDataHolder* CPWInkToolDataList::GetInkToolDataHolder(int32_t id) const {
  auto it = m_data.find(id);
  return it == m_data.end() ? nullptr : it->second.get();
}

void CPWInkToolDataList::RemoveInkData(int32_t id) { m_data.erase(id); }

std::vector<int32_t> CPWInkToolDataList::GetIds() const {
  std::vector<int32_t> ids;
  for (const auto& [id, holder] : m_data) ids.push_back(id);
  return ids;
}

bool CPWInkToolDataList::SaveToXml(QXXmlSerializer* s, CPWPackageWriter& package) {
  QXName prefix(GetAppContext().GetXmlPrefix());
  const QXName element("inktooldata");
  for (auto& [id, holder] : m_data) {
    s->startTag(QXName(), prefix, element);
    bool ok = holder->SaveToXml(s, package, id);
    s->endTag(QXName(), element);
    if (!ok) return false;
  }
  return true;
}

void CPWInkToolDataList::LoadFromXml(QXElement* container, CPWPackageReader& package, CPenwickDoc* doc) {
  if (!container) return;
  const QXName element("inktooldata");
  int32_t largest = 0;
  bool any = false;
  for (QXNode* n = container->getFirstChild(); n; n = n->getNextSibling()) {
    if (!n->isElementNode() || n->getLocalName() != element) continue;
    auto holder = std::make_unique<CPWInkToolDataHolder>();
    int32_t id = holder->LoadFromXml(package, static_cast<QXElement*>(n));
    if (id == -1) continue;
    m_data[id] = std::move(holder);
    largest = any ? std::max(largest, id) : id;
    any = true;
  }
  if (doc && any && largest < INT32_MAX) doc->m_nextInkToolDataId = std::max(doc->m_nextInkToolDataId, largest + 1);
}
