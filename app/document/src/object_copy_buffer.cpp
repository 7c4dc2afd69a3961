/*
 * Keeps objects held for copying together with temporary files for their picture or ink data. A
 * file is either a copy of the one a holder names or a newly started one, and m_files stores it
 * under the object's address. The methods for ink and empty images also list the object in
 * m_objects and return its index. GetCopiedFile finds the file by that same address, so a lookup
 * needs the very pointer that was added.
 */
#include "document/object_copy_buffer.h"

#include "foundation/utf8_text.h"
#include "corelib/qxerror.h"
#include "document/ink_data_list.h"
#include "document/penwick_doc.h"
#include "pageobjects/named_resources.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_object.h"
#include "store_files.h"

using fpcore::Utf8;

using QXCommonNS::QXTempFile;

// The objects are deleted only when m_bOwnsObjects is set; indexes returned earlier no longer
// apply afterwards.
void CPWObjectCopyBuffer::Clear() {
  m_files.clear();
  if (m_bOwnsObjects)
    for (CPWObject* o : m_objects) delete o;
  m_objects.clear();
}

CPWCopiedFile* CPWObjectCopyBuffer::NewEntry(const CPWObject* object, const char16_t* extension) {
  auto entry = std::make_unique<CPWCopiedFile>();
  try {
    entry->file = std::make_unique<QXTempFile>(nullptr, u"wbk", extension);
  } catch (const QXCommonNS::QXError&) {
    return nullptr;
  }
  CPWCopiedFile* raw = entry.get();
  m_files[object] = std::move(entry);
  return raw;
}

CPWCopiedFile* CPWObjectCopyBuffer::Duplicate(const CPWObject* object, const icu::UnicodeString& source,
                                              const char16_t* extension) {
  auto entry = std::make_unique<CPWCopiedFile>();
  try {
    entry->file = std::make_unique<QXTempFile>(nullptr, u"wbk", extension);
  } catch (const QXCommonNS::QXError&) {
    return nullptr;
  }
  if (!storefiles::CopyFile(Utf8(source), Utf8(entry->file->getFileName())))
    return nullptr;  // the new file goes with the entry
  CPWCopiedFile* raw = entry.get();
  // An entry already kept for this object is replaced and freed, so pointers to the old one end
  // here.
  m_files[object] = std::move(entry);
  return raw;
}

bool CPWObjectCopyBuffer::AddImage(CPWObject* object, CPWImageHolder* holder) {
  if (!holder) return true;
  CPWCopiedFile* entry = Duplicate(object, holder->GetFileName(), u".img");
  if (!entry) return false;
  SIZE size = holder->GetImageSize();
  entry->width = size.cx;
  entry->height = size.cy;
  return true;
}

bool CPWObjectCopyBuffer::AddNamedFiles(CPWObject* object, CPenwickDoc& source, CPWObjectCopyBuffer& inks) {
  if (!object) return true;
  bool copied = true;
  ForEachNamedResource(*object, [&](CPWObject& owner, PWNamedResource kind, int32_t id) {
    if (kind == PWNamedResource::kPicture) {
      // AddImage stands left of && so that an earlier failure does not keep later files from being
      // copied, while the result stays false.
      if (CPWImageHolder* holder = source.m_imageList.GetImageHolder(id)) copied = AddImage(&owner, holder) && copied;
    } else if (CPWInkToolDataHolder* holder = source.m_inkDataList.GetInkToolDataHolder(id)) {
      copied = inks.Duplicate(&owner, holder->GetFileName(), u".bin") && copied;
    }
  });
  return copied;
}

int32_t CPWObjectCopyBuffer::AddInkToolObject(CPWInkToolDataHolder* holder, CPWObject* object) {
  m_objects.push_back(object);
  int32_t index = static_cast<int32_t>(m_objects.size()) - 1;
  if (!holder) return index;
  // The object was listed before the copy, so it stays in m_objects even when -1 is returned, and
  // later indexes count it.
  return Duplicate(object, holder->GetFileName(), u".bin") ? index : -1;
}

int32_t CPWObjectCopyBuffer::AddEmptyImage(CPWObject* object, const SIZE* size) {
  m_objects.push_back(object);
  // When no temporary file can be made, the object is still listed and its index returned, just
  // without a new entry.
  if (CPWCopiedFile* entry = NewEntry(object, u".img"); entry && size) {
    entry->width = size->cx;
    entry->height = size->cy;
  }
  return static_cast<int32_t>(m_objects.size()) - 1;
}

int32_t CPWObjectCopyBuffer::AddEmptyInkToolData(CPWObject* object) {
  m_objects.push_back(object);
  NewEntry(object, u".bin");
  return static_cast<int32_t>(m_objects.size()) - 1;
}

const CPWCopiedFile* CPWObjectCopyBuffer::GetCopiedFile(const CPWObject* object) const {
  auto it = m_files.find(object);
  return it == m_files.end() ? nullptr : it->second.get();
}
