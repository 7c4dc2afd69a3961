// The tray's nodes in the package (an element per node, the entries' files
// beside the XML) and in the older tagged archive.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "corelib/qxerror.h"
#include "corelib/qxtempfile.h"
#include "corelib/qxxml.h"
#include "datatray/tool_data_tray.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/project_package.h"
#include "foundation/cux_archive.h"
#include "foundation/cux_error.h"
#include "pageobjects/pw_object.h"
#include "foundation/pw_xml_util.h"
#include "seals/seal_data.h"
#include "tray_files.h"
#include "uicommon/qxm_resource.h"

using icu::UnicodeString;
using QXCommonNS::QXElement;
using QXCommonNS::QXName;
using QXCommonNS::QXNode;
using QXCommonNS::QXXmlSerializer;

namespace {

// The id is written unsigned: "image" with id 7 gives "Formpen/Files/image_7", and id -1 would
// give "Formpen/Files/image_4294967295", so no minus sign gets into a name. Saving and loading
// both build their names here, so changing the pattern would cut saved packages off from their
// files.
std::string TrayEntryName(const char* word, int32_t id) {
  return std::string("Formpen/Files/") + word + "_" + std::to_string(static_cast<uint32_t>(id));
}

// The index is the member's position in the group's list: "figure" for member 2 of entry 7 gives
// "Formpen/Files/figure_7_2". A file finds its member again only if the group comes back in the
// same order.
std::string TrayMemberEntryName(const char* word, int32_t id, size_t index) {
  return TrayEntryName(word, id) + "_" + std::to_string(static_cast<uint32_t>(index));
}

UnicodeString TrayAttrText(QXElement& e, const char* name) { return pwxml::Text(&e, name); }

// Decimal with an optional sign, clamped to the 64-bit range; false for an
// empty or non-numeric text.
bool TrayParseInt64(const UnicodeString& text, int64_t& out) {
  const std::string s = traymodel::Narrow(text);
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // strtoll leaves end at the start when it finds no digits. Text after the digits is not looked
  // at, so "12px" gives 12. On false, out is left as it was.
  if (end == s.c_str()) return false;
  out = v;
  return true;
}

// The fallback stands in for unreadable text, not for a number out of range: "abc" gives the
// fallback, but "3000000000" gives 2147483647.
int32_t TrayParseInt32(const UnicodeString& text, int32_t fallback) {
  int64_t v = 0;
  if (!TrayParseInt64(text, v)) return fallback;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// An empty text is off and so is exactly "false"; any other text is on, even "0".
bool TraySwitch(QXElement& e, const char* name) {
  const UnicodeString v = TrayAttrText(e, name);
  return !v.isEmpty() && v != UnicodeString(u"false");
}

// CR LF in memory: every line break read becomes CR LF.
UnicodeString TrayLinesFromXml(const UnicodeString& text) {
  UnicodeString out;
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t c = text.charAt(i);
    // The CR of a CR LF pair is dropped here because the LF that follows writes its own. Without
    // this, text already holding CR LF would gain a second CR on loading.
    if (c == u'\r' && i + 1 < text.length() && text.charAt(i + 1) == u'\n') continue;
    if (c == u'\n') out.append(u'\r');
    out.append(c);
  }
  return out;
}

// An empty path counts as success, since an entry without a file has nothing to store. False
// therefore means that AddFile itself failed, and SaveOwnXml gives up on it.
bool TrayAddFile(CPWPackageWriter& package, const std::string& name, const UnicodeString& path) {
  if (path.isEmpty()) return true;
  return package.AddFile(name, traymodel::Narrow(path));
}

// Extracts an entry into a new work file held by `file` (named as the item's other work files),
// writing through the descriptor that created it instead of opening the file again.
bool TrayExtractToNewFile(CPWPackageReader& package, const std::string& entry, QXCommonNS::QXTempFile& file,
                          const char16_t* extension) {
  int fd = -1;
  try {
    file.setFileName(nullptr, u"wbk", extension, fd);
  } catch (const QXCommonNS::QXError&) {
    return false;
  }
  const bool ok = package.Extract(entry, fd);
  // The close comes first in the expression so that the descriptor is released even when the
  // extraction failed. A failing close counts as a failure too, because a write error may be
  // reported only then.
  return ::close(fd) == 0 && ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// Package XML

bool CToolDataTrayItem::SaveOwnXml(CPWPackageWriter& package, QXXmlSerializer& s) const {
  using pwxml::Write;
  using pwxml::WriteInt;
  using pwxml::WriteSwitch;
  // The attributes belong to the start tag the caller has opened, so they must all be written
  // before the text and the child elements below.
  WriteInt(&s, "type", m_nKind);
  Write(&s, "label", m_strLabel);
  WriteSwitch(&s, "expand", m_bExpanded);
  WriteSwitch(&s, "multi-object", m_bMultiObject);
  WriteSwitch(&s, "read-only", m_bReadOnly);
  WriteInt(&s, "id", m_nId);
  Write(&s, "memo", m_strMemo);
  // The whole 64-bit count of seconds, so that times after 2038 survive.
  WriteInt(&s, "updated", m_tUpdated);
  WriteInt(&s, "image-cx", m_nImageWidth);
  WriteInt(&s, "image-cy", m_nImageHeight);
  // LoadOwnXml uses these two counts only as a gate: above zero, it looks for the members' files.
  // The number itself is not compared with what it finds.
  WriteInt(&s, "image-count", static_cast<int64_t>(m_imageBuffer.m_objects.size()));
  WriteInt(&s, "inktool-count", static_cast<int64_t>(m_inkBuffer.m_objects.size()));
  if (!m_strContent.isEmpty()) s.text(m_strContent);

  const QXName prefix(GetAppContext().GetXmlPrefix());
  if (m_pObject) {
    const QXName name("object-attr");
    s.startTag(QXName(), prefix, name);
    const bool written = m_pObject->SaveToXml(&s);
    // The end tag is written before the result is tested, so the element is closed even when the
    // object could not be saved.
    s.endTag(QXName(), name);
    if (!written) return false;
  }
  if (IsItem() && !m_strContent.isEmpty()) {
    // A seal's data goes into the XML as a child element, while its picture and thumbnail go into
    // the package as files like those of other entries.
    if (m_nKind == CToolDataTrayInfo::kSeal && m_pSealData) {
      const QXName name("object");
      s.startTag(QXName(), prefix, name);
      m_pSealData->SaveToXml(&s);
      s.endTag(QXName(), name);
    }
    if (!TrayAddFile(package, TrayEntryName("image", m_nId), GetImageFile())) return false;
    if (!TrayAddFile(package, TrayEntryName("thumbnail", m_nId), GetThumbnailFile())) return false;
  }
  // A group's members have their files in the two buffers, found by the member's pointer. A single
  // object has at most one ink file, kept by the entry itself, and its name has no index.
  if (m_pObject && m_pObject->GetType() == PWOBJ_GROUP) {
    const std::vector<CPWObject*>* members = m_pObject->GetMemberObjects();
    for (size_t i = 0; members && i < members->size(); ++i) {
      const CPWObject* m = (*members)[i];
      // A null member is passed over but still uses up its index, so the names of those after it
      // keep matching their positions.
      if (!m) continue;
      // Only a copy held in a temporary file is stored. A member without one simply gets no entry,
      // which LoadOwnXml takes as nothing to restore.
      if (m->HasImage())
        if (const CPWCopiedFile* f = m_imageBuffer.GetCopiedFile(m); f && f->file && f->file->isTempFile())
          if (!package.AddFile(TrayMemberEntryName("figure", m_nId, i), traymodel::Narrow(f->file->getFileName())))
            return false;
      if (m->HasInkToolData())
        if (const CPWCopiedFile* f = m_inkBuffer.GetCopiedFile(m); f && f->file && f->file->isTempFile())
          if (!package.AddFile(TrayMemberEntryName("inktooldata", m_nId, i), traymodel::Narrow(f->file->getFileName())))
            return false;
    }
  } else if (m_pObject && m_pObject->HasInkToolData()) {
    if (!TrayAddFile(package, TrayEntryName("inktooldata", m_nId), GetInkFile())) return false;
  }
  return true;
}

bool CToolDataTrayItem::SaveXml(CPWPackageWriter& package, QXXmlSerializer& s) const {
  return SaveOwnXml(package, s);
}

// The attributes are read first because the rest depends on them: the id builds the entry names,
// and the kind decides whether an "object" child and the picture files are looked at. A missing
// type or id keeps the present value. The method returns true on every path; an object or file
// that can't be read is left out instead of failing the whole tray.
bool CToolDataTrayItem::LoadOwnXml(int32_t flag, CPWPackageReader& package, QXElement& e) {
  if (UnicodeString v = TrayAttrText(e, "type"); !v.isEmpty()) m_nKind = TrayParseInt32(v, m_nKind);
  m_strLabel = TrayAttrText(e, "label");
  m_bExpanded = TraySwitch(e, "expand");
  m_bMultiObject = TraySwitch(e, "multi-object");
  m_bReadOnly = TraySwitch(e, "read-only");
  if (UnicodeString v = TrayAttrText(e, "id"); !v.isEmpty()) m_nId = TrayParseInt32(v, m_nId);
  m_strMemo = TrayAttrText(e, "memo");
  if (int64_t t = 0; TrayParseInt64(TrayAttrText(e, "updated"), t)) m_tUpdated = t;
  m_nImageWidth = TrayParseInt32(TrayAttrText(e, "image-cx"), 0);
  m_nImageHeight = TrayParseInt32(TrayAttrText(e, "image-cy"), 0);
  const int32_t imageCount = TrayParseInt32(TrayAttrText(e, "image-count"), 0);
  const int32_t inkCount = TrayParseInt32(TrayAttrText(e, "inktool-count"), 0);

  m_strContent = TrayLinesFromXml(QXMFCCommon::qxm_GetElementText(&e));

  // Without an open document the objects (and a group's members) are made
  // in the tray's own scratch document, so that nothing of them is lost.
  CPenwickDoc* doc = GetAppContext().activeDoc;
  if (!doc) {
    // Being static, this one document is shared by later loads as well and stays alive after the
    // call returns.
    static CPenwickDoc scratch;
    doc = &scratch;
  }
  for (QXNode* n = e.getFirstChild(); n; n = n->getNextSibling()) {
    if (!n->isElementNode()) continue;
    auto* child = static_cast<QXElement*>(n);
    const UnicodeString name = child->getLocalName().toString();
    if (name == UnicodeString(u"object-attr")) {
      const int32_t type = CPWObject::GetTypeFromName(child);
      if (type == 0) continue;
      std::unique_ptr<CPWObject> object(doc->NewPWObject2(0, type, RECT{0, 0, 0, 0}, {}, 0, 0));
      // The entry takes the object only once it has loaded. After a failure the new object is
      // freed here and m_pObject stays as it was.
      if (object && object->LoadFromXml(flag, child, doc)) m_pObject = std::move(object);
    } else if (name == UnicodeString(u"object") && m_nKind == CToolDataTrayInfo::kSeal) {
      auto seal = std::make_unique<CSealData>(CSealData::kDateSeal);
      seal->LoadFromXml(child);
      m_pSealData = std::move(seal);
    }
  }

  if (IsItem() && !m_strContent.isEmpty()) {
    if (m_nKind == CToolDataTrayInfo::kImage) {
      // A path that still exists stays a link to that file. The text "*" says that the picture is
      // in the entry's own work file, and WriteItemRecords reads it that way.
      if (!traymodel::FileExists(m_strContent)) m_strContent = u"*";
    } else if (m_nKind == CToolDataTrayInfo::kSeal || m_nKind == CToolDataTrayInfo::kFigure) {
      m_strContent = u"*";
    } else {
      // Entries of the remaining kinds that have content are complete here; the package is not
      // searched for files of theirs.
      return true;
    }
    const std::string image = TrayEntryName("image", m_nId);
    // A failed extraction may leave a partly written file, so it is removed, and loading goes on
    // without the picture.
    if (package.HasEntry(image) && !TrayExtractToNewFile(package, image, m_imageFile, u".img")) RemoveImageFile();
    const std::string thumb = TrayEntryName("thumbnail", m_nId);
    // A thumbnail can be made again, so a missing or unreadable one is replaced with a new one and
    // is no error.
    if (!package.HasEntry(thumb) || !TrayExtractToNewFile(package, thumb, m_thumbnailFile, u".bmp")) {
      RemoveThumbnailFile();
      MakeThumbnail(nullptr);
    }
  }
  // Null for anything but a group. The two member loops need the list, and the single ink file at
  // the end is looked for only when there is none.
  const std::vector<CPWObject*>* members =
      m_pObject && m_pObject->GetType() == PWOBJ_GROUP ? m_pObject->GetMemberObjects() : nullptr;
  if (imageCount > 0 && members) {
    for (size_t i = 0; i < members->size(); ++i) {
      CPWObject* m = (*members)[i];
      if (!m || !m->HasImage()) continue;
      const std::string entry = TrayMemberEntryName("figure", m_nId, i);
      if (!package.HasEntry(entry)) continue;
      SIZE size{0, 0};
      // The empty image has to be added first: it gives the buffer a record for this member, and
      // that record's file name is where the entry is extracted to.
      m_imageBuffer.AddEmptyImage(m, &size);
      if (const CPWCopiedFile* f = m_imageBuffer.GetCopiedFile(m); f && f->file)
        package.Extract(entry, traymodel::Narrow(f->file->getFileName()));
    }
  }
  if (inkCount > 0 && members) {
    for (size_t i = 0; i < members->size(); ++i) {
      CPWObject* m = (*members)[i];
      if (!m || !m->HasInkToolData()) continue;
      const std::string entry = TrayMemberEntryName("inktooldata", m_nId, i);
      if (!package.HasEntry(entry)) continue;
      m_inkBuffer.AddEmptyInkToolData(m);
      if (const CPWCopiedFile* f = m_inkBuffer.GetCopiedFile(m); f && f->file)
        package.Extract(entry, traymodel::Narrow(f->file->getFileName()));
    }
  }
  // The counterpart of the last branch in SaveOwnXml: an object that isn't a group has its ink
  // data under the entry's name without an index.
  if (m_pObject && !members && m_pObject->HasInkToolData()) {
    const std::string entry = TrayEntryName("inktooldata", m_nId);
    if (package.HasEntry(entry) && !TrayExtractToNewFile(package, entry, m_inkFile, u".bin")) RemoveInkFile();
  }
  return true;
}

bool CToolDataTrayItem::LoadXml(int32_t flag, CPWPackageReader& package, QXElement& element) {
  return LoadOwnXml(flag, package, element);
}

// The folder's own attributes, text and object come first, then an element per child, nested as
// deep as the folders are. The first child that fails stops the saving, after its end tag has been
// written.
bool CToolDataTrayFolder::SaveXml(CPWPackageWriter& package, QXXmlSerializer& s) const {
  if (!SaveOwnXml(package, s)) return false;
  const QXName prefix(GetAppContext().GetXmlPrefix());
  for (const CToolDataTrayInfo* c : m_children) {
    const QXName name(c->IsItem() ? "item" : "folder");
    s.startTag(QXName(), prefix, name);
    const bool written = c->SaveXml(package, s);
    s.endTag(QXName(), name);
    if (!written) return false;
  }
  return true;
}

// The folder's element is walked twice. LoadOwnXml takes "object-attr" and "object" from it and
// ignores the children, and the loop here takes "item" and "folder" and ignores the rest. The root
// has depth 0; the limit keeps a deeply nested file from exhausting the stack.
bool CToolDataTrayFolder::LoadXmlAt(int32_t flag, CPWPackageReader& package, QXElement& e, int depth) {
  if (depth > kDataTrayMaxDepth) return false;
  if (!LoadOwnXml(flag, package, e)) return false;
  for (QXNode* n = e.getFirstChild(); n; n = n->getNextSibling()) {
    if (!n->isElementNode()) continue;
    auto* child = static_cast<QXElement*>(n);
    const UnicodeString name = child->getLocalName().toString();
    if (name == UnicodeString(u"item")) {
      auto item = std::make_unique<CToolDataTrayItem>();
      if (!item->LoadXml(flag, package, *child)) return false;
      // The pointer is released to the folder only after the child has loaded in full. If loading
      // fails, the unique_ptr frees the child, while the children added before it stay.
      AddChild(item.release());
    } else if (name == UnicodeString(u"folder")) {
      auto folder = std::make_unique<CToolDataTrayFolder>();
      if (!folder->LoadXmlAt(flag, package, *child, depth + 1)) return false;
      AddChild(static_cast<CToolDataTrayInfo*>(folder.release()));
    }
  }
  return true;
}

bool CToolDataTrayFolder::LoadXml(int32_t flag, CPWPackageReader& package, QXElement& element) {
  return LoadXmlAt(flag, package, element, 0);
}

// The 1 is passed down as the flag through all the folders and entries to each object's
// LoadFromXml.
bool CToolDataTrayFolder::ReadFromXml(QXElement& element, CPWPackageReader& package) {
  return LoadXml(1, package, element);
}

bool CToolDataTrayFolder::WriteToXml(QXXmlSerializer& writer, CPWPackageWriter& package) const {
  return SaveXml(package, writer);
}

// ---------------------------------------------------------------------------
// The older archive

namespace {

// These values are stored in archives, so changing one would make existing archives unreadable.
// kTagThumbnail and kTagFolder can both be 10 because they are read in different places: the first
// only inside an entry's records, the second only by SerializeAt between them.
enum : uint16_t {
  kTagKind = 1,
  kTagLabel = 2,
  kTagContent = 3,
  kTagSeal = 5,
  kTagId = 6,
  kTagMemo = 7,
  kTagPicture = 9,
  kTagThumbnail = 10,
  kTagExpanded = 11,
  kTagUpdated = 12,
  kTagFolder = 10,
};

void TrayWriteTag(CUXArchive& ar, uint16_t tag) { ar.WriteShort(static_cast<int16_t>(tag)); }

// A record of an embedded file, only when the file can be read: a record
// without its bytes would spoil the rest of the archive.
void TrayWriteFileRecord(CUXArchive& ar, uint16_t tag, const UnicodeString& path) {
  if (path.isEmpty()) return;
  std::ifstream in(traymodel::Narrow(path), std::ios::binary);
  if (!in) return;
  TrayWriteTag(ar, tag);
  ar.WriteFileData(in);
}

}  // namespace

// One method for both directions, chosen by the archive's state. An archive error becomes false
// here; ReadItemRecords turns that into an error of its own that carries the archive's name.
bool CToolDataTrayItem::TransferFile(CUXArchive& ar, const UnicodeString& path) {
  try {
    if (ar.IsStoring()) {
      std::ifstream in(traymodel::Narrow(path), std::ios::binary);
      if (!in) return false;
      ar.WriteFileData(in);
    } else {
      std::ofstream out(traymodel::Narrow(path), std::ios::binary | std::ios::trunc);
      if (!out) return false;
      ar.ReadFileData(out);
      // Closing flushes the last buffered bytes, so the stream is tested again afterwards. Without
      // that, a full disk could go unnoticed.
      out.close();
      if (!out) return false;
    }
    return true;
  } catch (const CUXError&) {
    return false;
  }
}

// Writes tag and value pairs up to an end marker. This format has no record for the page object,
// the read-only and multi-object switches or the image size, so they are kept only in the package
// XML.
void CToolDataTrayItem::WriteItemRecords(CUXArchive& ar) {
  TrayWriteTag(ar, kTagKind);
  ar.WriteInt(m_nKind);
  TrayWriteTag(ar, kTagLabel);
  ar.WriteString(m_strLabel);
  TrayWriteTag(ar, kTagContent);
  ar.WriteString(m_strContent);
  TrayWriteTag(ar, kTagExpanded);
  ar.WriteInt(m_bExpanded ? 1 : 0);
  TrayWriteTag(ar, kTagId);
  ar.WriteInt(m_nId);
  TrayWriteTag(ar, kTagMemo);
  ar.WriteString(m_strMemo);
  TrayWriteTag(ar, kTagUpdated);
  const uint64_t t = static_cast<uint64_t>(m_tUpdated);
  // The low half goes first: 4294967301 is written as 5 and then 1, and ReadItemRecords joins them
  // as 1 * 2^32 + 5. Going through the unsigned type keeps the bits of a negative time.
  ar.WriteInt64(static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32));
  if (IsItem() && !m_strContent.isEmpty()) {
    if (m_nKind == CToolDataTrayInfo::kImage) {
      // With "*" the picture is the entry's own work file. Otherwise the content is a path, and
      // the file it names is embedded, so the archive holds the picture even if that file later
      // goes away.
      TrayWriteFileRecord(ar, kTagPicture, m_strContent == UnicodeString(u"*") ? GetImageFile() : m_strContent);
      TrayWriteFileRecord(ar, kTagThumbnail, GetThumbnailFile());
    } else if (m_nKind == CToolDataTrayInfo::kSeal) {
      if (m_pSealData) {
        TrayWriteTag(ar, kTagSeal);
        m_pSealData->Serialize(ar);
      }
      TrayWriteFileRecord(ar, kTagPicture, GetImageFile());
      TrayWriteFileRecord(ar, kTagThumbnail, GetThumbnailFile());
    }
  }
  TrayWriteTag(ar, CUXArchive::kEndMarker);
}

// Takes the records in whatever order they come, until the end marker. Anything that depends on
// more than one record waits until after the loop.
void CToolDataTrayItem::ReadItemRecords(CUXArchive& ar) {
  bool thumbnailRead = false;
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    switch (tag) {
      case kTagKind: ar.ReadInt(m_nKind); break;
      case kTagLabel: ar.ReadString(m_strLabel); break;
      case kTagContent: ar.ReadString(m_strContent); break;
      case kTagSeal: {
        auto seal = std::make_unique<CSealData>(CSealData::kDateSeal);
        seal->Serialize(ar);
        m_pSealData = std::move(seal);
        break;
      }
      case kTagId: {
        int32_t id = 0;
        ar.ReadInt(id);
        // An id is kept only from 1 up to the next free one. If the next is 10, a stored 7 stays 7
        // and a stored 10 stays 10, while 0 or 25 is replaced with a newly taken id. This keeps
        // the counter ahead of the ids read.
        const int32_t next = NextItemId();
        if (id > 0 && id <= next) {
          m_nId = id;
          // An id equal to the next one stays, and the next one moves on.
          if (id == next) TakeNextItemId();
        } else {
          m_nId = TakeNextItemId();
        }
        break;
      }
      case kTagMemo: ar.ReadString(m_strMemo); break;
      case kTagPicture: {
        const UnicodeString path = NewImageFile();
        // A picture that can't be read ends the whole load with an exception, unlike in the
        // package, where the entry just goes without it.
        if (path.isEmpty() || !TransferFile(ar, path)) throw CUXError(22003, ar.GetFileName());
        break;
      }
      case kTagThumbnail: {
        const UnicodeString path = NewThumbnailFile();
        if (path.isEmpty() || !TransferFile(ar, path)) throw CUXError(22003, ar.GetFileName());
        thumbnailRead = true;
        break;
      }
      case kTagExpanded: {
        int32_t v = 0;
        ar.ReadInt(v);
        m_bExpanded = v != 0;
        break;
      }
      case kTagUpdated: {
        uint32_t low = 0, high = 0;
        ar.ReadInt64(low, high);
        m_tUpdated = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
        break;
      }
      // An unknown tag is skipped together with its value, so records this code doesn't know do no
      // harm.
      default: ar.SkipValue(); break;
    }
  }
  // The kind, the content and the thumbnail may have come in any order, so the content is settled
  // only now that all of them have been read.
  if (!IsItem() || m_strContent.isEmpty()) return;
  if (m_nKind == CToolDataTrayInfo::kImage) {
    if (!traymodel::FileExists(m_strContent))
      m_strContent = u"*";
    else if (!thumbnailRead)
      MakeThumbnail(nullptr);
  } else if (m_nKind == CToolDataTrayInfo::kSeal) {
    m_strContent = u"*";
    if (!thumbnailRead) MakeThumbnail(nullptr);
  }
}

void CToolDataTrayItem::Serialize(CUXArchive& ar) {
  if (ar.IsStoring())
    WriteItemRecords(ar);
  else
    ReadItemRecords(ar);
}

// A folder is stored as its tag, the number of children, its own records up to their end marker,
// and then for each child a flag (1 for an entry, 0 for a folder) and the child's data. Reading
// follows the same order, and a change on one side needs the same change on the other.
void CToolDataTrayFolder::SerializeAt(CUXArchive& ar, int depth) {
  if (depth > kDataTrayMaxDepth) throw CUXError(22003, ar.GetFileName());
  if (ar.IsStoring()) {
    TrayWriteTag(ar, kTagFolder);
    ar.WriteInt(static_cast<int32_t>(m_children.size()));
    WriteItemRecords(ar);
    for (CToolDataTrayInfo* c : m_children) {
      ar.WriteInt(c->IsItem() ? 1 : 0);
      if (auto* f = dynamic_cast<CToolDataTrayFolder*>(c)) {
        f->SerializeAt(ar, depth + 1);
        // When reading, a nested folder goes on looking for tags until it meets this marker.
        // Without it, the folder would take the flag of its parent's next child for a tag.
        TrayWriteTag(ar, CUXArchive::kEndMarker);
      } else {
        c->Serialize(ar);
      }
    }
    return;
  }
  for (;;) {
    // The root's records may end with the archive.
    if (depth == 0 && ar.GetBytesLeft() == 0) break;
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    if (tag != kTagFolder) {
      ar.SkipValue();
      continue;
    }
    int32_t count = 0;
    // The count is checked before any child is read, so a damaged one fails early. With 80 bytes
    // left, 10 children are accepted and 11 are refused.
    ar.ReadInt(count);
    // Every child takes at least a flag and an end record.
    if (count < 0 || static_cast<uint64_t>(count) > ar.GetBytesLeft() / 8)
      throw CUXError(22003, ar.GetFileName());
    ReadItemRecords(ar);
    for (int32_t i = 0; i < count; ++i) {
      int32_t isItem = 0;
      ar.ReadInt(isItem);
      if (isItem == 1) {
        auto item = std::make_unique<CToolDataTrayItem>();
        item->Serialize(ar);
        AddChild(item.release());
      } else if (isItem == 0) {
        auto folder = std::make_unique<CToolDataTrayFolder>();
        folder->SerializeAt(ar, depth + 1);
        // As in the XML, a child is handed over only when complete; an exception while reading
        // frees it.
        AddChild(static_cast<CToolDataTrayInfo*>(folder.release()));
      } else {
        throw CUXError(22003, ar.GetFileName());
      }
    }
  }
}

void CToolDataTrayFolder::Serialize(CUXArchive& ar) {
  SerializeAt(ar, 0);
  // The root ends its own records; a parent ends those of its folders.
  if (ar.IsStoring()) TrayWriteTag(ar, CUXArchive::kEndMarker);
}

// The direction comes from the archive, not from this method's name, so the archive must be open
// for loading. One open for storing would be written to.
void CToolDataTrayFolder::ReadFromArchive(CUXArchive& archive) { Serialize(archive); }
