// The picture store's part of the project package: an "image" element per
// picture in use and its file as the entry Files/image_N.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include <zlib.h>

#include "../../foundation/src/utf8_text.h"
#include "corelib/qxerror.h"
#include "corelib/qxxml.h"
#include "document/app_context.h"
#include "document/ink_data_list.h"
#include "document/project_package.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_xml_util.h"
#include "store_files.h"

using fpcore::Utf8;

using namespace QXCommonNS;

namespace storefiles {

bool FileHoldsPacked(const std::string& path, const CPWPackedEntry& packed) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> block(1 << 16);
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t total = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(n));
    total += static_cast<uint64_t>(n);
  }
  return in.eof() && !in.bad() && total == packed.size && static_cast<uint32_t>(crc) == packed.crc;
}

}  // namespace storefiles

bool CPWImageHolder::PackedIsCurrent() const {
  std::lock_guard<std::mutex> lock(m_fileLock);
  if (!m_packed) return false;
  return !m_file.isTempFile() || storefiles::FileHoldsPacked(Utf8(m_file.getFileName()), *m_packed);
}

bool CPWImageHolder::SaveToXml(QXXmlSerializer* s, CPWPackageWriter& package, int32_t id) {
  std::string path = PackageFileName("image", id);
  pwxml::WriteInt(s, "id", id);
  pwxml::WriteInt(s, "image-cx", m_cx);
  pwxml::WriteInt(s, "image-cy", m_cy);
  pwxml::Write(s, "path", icu::UnicodeString::fromUTF8(path));
  // A picture unchanged since it was read goes back as the deflated bytes it came as.
  if (PackedIsCurrent()) return package.AddPacked(ProjectEntryName(path), *m_packed);
  return package.AddFile(ProjectEntryName(path), Utf8(GetFileName()));
}

int32_t CPWImageHolder::LoadFromXml(CPWPackageReader& package, QXElement* e) {
  QXValue idValue = pwxml::Attr(e, "id");
  if (pwxml::IsAbsent(idValue)) return -1;
  int32_t id = pwxml::ToInt(idValue);
  QXValue cx = pwxml::Attr(e, "image-cx");
  QXValue cy = pwxml::Attr(e, "image-cy");
  m_cx = pwxml::IsAbsent(cx) ? 0 : pwxml::ToInt(cx);
  m_cy = pwxml::IsAbsent(cy) ? 0 : pwxml::ToInt(cy);
  std::string entry = ProjectEntryName(Utf8(pwxml::Text(e, "path")));
  if (!package.HasEntry(entry)) return -1;
  auto packed = std::make_unique<CPWPackedEntry>();
  if (package.GetPacked(entry, *packed)) {
    // Written out only when the picture is asked for.
    std::lock_guard<std::mutex> lock(m_fileLock);
    m_file.remove();
    m_file.releaseFileName();
    m_packed = std::move(packed);
  } else {
    std::string file;
    try {
      file = Utf8(NewFile());
    } catch (const QXError&) {
      return -1;
    }
    if (!package.Extract(entry, file)) return -1;
  }
  OpenImageLater();
  return id;
}

bool CPWImageList::SaveToXml(QXXmlSerializer* s, CPWPackageWriter& package, const std::map<int32_t, int32_t>* used) {
  if (m_images.empty() || (used && used->empty())) return true;
  QXName prefix(GetAppContext().GetXmlPrefix());
  const QXName element("image");
  for (auto& [id, holder] : m_images) {
    if (used && !used->count(id)) continue;
    s->startTag(QXName(), prefix, element);
    bool ok = holder->SaveToXml(s, package, id);
    s->endTag(QXName(), element);
    if (!ok) return false;
  }
  return true;
}

void CPWImageList::LoadFromXml(QXElement* container, CPWPackageReader& package) {
  if (!container) return;
  const QXName element("image");
  for (QXNode* n = container->getFirstChild(); n; n = n->getNextSibling()) {
    if (!n->isElementNode() || n->getLocalName() != element) continue;
    auto holder = std::make_unique<CPWImageHolder>();
    int32_t id = holder->LoadFromXml(package, static_cast<QXElement*>(n));
    if (id != -1) SetImageHolder(id, std::move(holder));
  }
}
