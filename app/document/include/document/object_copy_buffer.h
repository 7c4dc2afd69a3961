// The program's own clipboard of page objects: copies of the objects with
// private copies of the picture and ink data files they refer to, so that a
// paste can register those files again in any document, after the source
// objects, their document or their store entries are gone.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "corelib/qxtempfile.h"
#include "gdi/gdi_types.h"

class CPWObject;
class CPWImageHolder;
class CPWInkToolDataHolder;
class CPenwickDoc;

// One copied file, owned by its buffer; width and height only for pictures.
struct CPWCopiedFile {
  std::unique_ptr<QXCommonNS::QXTempFile> file;
  int32_t width = 0;
  int32_t height = 0;
};

class CPWObjectCopyBuffer {
public:
  CPWObjectCopyBuffer() = default;
  CPWObjectCopyBuffer(const CPWObjectCopyBuffer&) = delete;
  CPWObjectCopyBuffer& operator=(const CPWObjectCopyBuffer&) = delete;
  virtual ~CPWObjectCopyBuffer() { Clear(); }

  // Deletes every copied file, the objects too when the buffer owns them.
  void Clear();
  // Gives the object a private copy of the picture (without a holder nothing
  // is copied and the answer is true); false when a file cannot be copied.
  // The object is not appended.
  bool AddImage(CPWObject* object, CPWImageHolder* holder);
  // Private copies of every file the object and its members name in the
  // source document (ForEachNamedResource): pictures in this buffer, ink data
  // in `inks`. The object is not appended; false when a file cannot be copied.
  // A paste links a new copy to them with CPenwickDoc::LinkCopiedFiles.
  bool AddNamedFiles(CPWObject* object, CPenwickDoc& source, CPWObjectCopyBuffer& inks);
  // Appends the object and gives it a private copy of the ink data: its
  // index, or -1 when the file cannot be copied (the object stays appended).
  int32_t AddInkToolObject(CPWInkToolDataHolder* holder, CPWObject* object);
  // Append the object with a new empty file for the caller to fill; the
  // object's index.
  int32_t AddEmptyImage(CPWObject* object, const SIZE* size = nullptr);
  int32_t AddEmptyInkToolData(CPWObject* object);
  // The entry of an object (listed or a member of a listed group), or null.
  const CPWCopiedFile* GetCopiedFile(const CPWObject* object) const;

  std::vector<CPWObject*> m_objects;
  bool m_bOwnsObjects = true;
  std::map<const CPWObject*, std::unique_ptr<CPWCopiedFile>> m_files;

private:
  CPWCopiedFile* Duplicate(const CPWObject* object, const icu::UnicodeString& source, const char16_t* extension);
  CPWCopiedFile* NewEntry(const CPWObject* object, const char16_t* extension);
};
