// The picture store's part of the project package: an "image" element per
// picture in use and its file as the entry Files/image_N.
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

bool CPWImageHolder::PackedIsCurrent() const {
  if (!m_packedFile.isTempFile()) return false;
  std::ifstream in(Utf8(GetFileName()), std::ios::binary);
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
  return in.eof() && !in.bad() && total == m_packedSize && static_cast<uint32_t>(crc) == m_packedCrc;
}

bool CPWImageHolder::SaveToXml(QXXmlSerializer* s, CPWPackageWriter& package, int32_t id) {
  std::string path = PackageFileName("image", id);
  pwxml::WriteInt(s, "id", id);
  pwxml::WriteInt(s, "image-cx", m_cx);
  pwxml::WriteInt(s, "image-cy", m_cy);
  pwxml::Write(s, "path", icu::UnicodeString::fromUTF8(path));
  // A picture unchanged since it was read goes back as the deflated bytes it came as.
  if (PackedIsCurrent())
    return package.AddPacked(ProjectEntryName(path), CPWPackedEntry{Utf8(m_packedFile.getFileName()), m_packedCrc,
                                                                    m_packedSize});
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
  std::string file;
  try {
    file = Utf8(NewFile());
  } catch (const QXError&) {
    return -1;
  }
  if (!package.Extract(entry, file)) return -1;
  try {
    CPWPackedEntry packed;
    if (package.ExtractPacked(entry, Utf8(m_packedFile.setFileName(nullptr, icu::UnicodeString(u"wbk"), icu::UnicodeString(u".zdat"))), packed)) {
      m_packedCrc = packed.crc;
      m_packedSize = packed.size;
    } else {
      DropPacked();
    }
  } catch (const QXError&) {
    DropPacked();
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
