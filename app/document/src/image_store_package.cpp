// The picture store's part of the project package: an "image" element per
// picture in use and its file as the entry Files/image_N.
#include "image_store_package.h"

#include "foundation/utf8_text.h"
#include "corelib/qxerror.h"
#include "corelib/qxxml.h"
#include "document/app_context.h"
#include "document/ink_data_list.h"
#include "document/project_package.h"
#include "pageobjects/pw_image_holder.h"
#include "foundation/pw_xml_util.h"
#include "pageobjects/packed_entry.h"

using fpcore::Utf8;

using namespace QXCommonNS;

bool SaveImageHolder(CPWImageHolder& holder, QXXmlSerializer* s, CPWPackageWriter& package, int32_t id) {
  std::string path = PackageFileName("image", id);
  pwxml::WriteInt(s, "id", id);
  pwxml::WriteInt(s, "image-cx", holder.m_cx);
  pwxml::WriteInt(s, "image-cy", holder.m_cy);
  pwxml::Write(s, "path", icu::UnicodeString::fromUTF8(path));
  // A picture unchanged since it was read goes back as the deflated bytes it came as.
  if (const CPWPackedEntry* packed = holder.CurrentPacked()) return package.AddPacked(ProjectEntryName(path), *packed);
  return package.AddFile(ProjectEntryName(path), Utf8(holder.GetFileName()));
}

int32_t LoadImageHolder(CPWImageHolder& holder, CPWPackageReader& package, QXElement* e) {
  QXValue idValue = pwxml::Attr(e, "id");
  if (pwxml::IsAbsent(idValue)) return -1;
  int32_t id = pwxml::ToInt(idValue);
  QXValue cx = pwxml::Attr(e, "image-cx");
  QXValue cy = pwxml::Attr(e, "image-cy");
  holder.m_cx = pwxml::IsAbsent(cx) ? 0 : pwxml::ToInt(cx);
  holder.m_cy = pwxml::IsAbsent(cy) ? 0 : pwxml::ToInt(cy);
  std::string entry = ProjectEntryName(Utf8(pwxml::Text(e, "path")));
  if (!package.HasEntry(entry)) return -1;
  auto packed = std::make_unique<CPWPackedEntry>();
  if (package.GetPacked(entry, *packed)) {
    // Written out only when the picture is asked for.
    holder.KeepPacked(std::move(packed));
  } else {
    std::string file;
    try {
      file = Utf8(holder.NewFile());
    } catch (const QXError&) {
      return -1;
    }
    if (!package.Extract(entry, file)) return -1;
  }
  holder.OpenImageLater();
  return id;
}

bool SaveImageList(CPWImageList& list, QXXmlSerializer* s, CPWPackageWriter& package,
                   const std::map<int32_t, int32_t>* used) {
  if (list.GetCount() == 0 || (used && used->empty())) return true;
  QXName prefix(GetAppContext().GetXmlPrefix());
  const QXName element("image");
  for (auto& [id, holder] : list.GetHolders()) {
    if (used && !used->count(id)) continue;
    s->startTag(QXName(), prefix, element);
    bool ok = SaveImageHolder(*holder, s, package, id);
    s->endTag(QXName(), element);
    if (!ok) return false;
  }
  return true;
}

void LoadImageList(CPWImageList& list, QXElement* container, CPWPackageReader& package) {
  if (!container) return;
  const QXName element("image");
  for (QXNode* n = container->getFirstChild(); n; n = n->getNextSibling()) {
    if (!n->isElementNode() || n->getLocalName() != element) continue;
    auto holder = std::make_unique<CPWImageHolder>();
    int32_t id = LoadImageHolder(*holder, package, static_cast<QXElement*>(n));
    if (id != -1) list.SetImageHolder(id, std::move(holder));
  }
}
