// What inserting a data tray entry reads of it. The data tray of the program
// gives its entries through this; tests give their own.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

class CPWObject;
class CSealData;

class CPWTrayEntry {
public:
  enum Kind { kText = 1, kImage = 2, kSeal = 3, kObjects = 4 };
  virtual ~CPWTrayEntry() = default;
  virtual int32_t GetKind() const = 0;
  // Texts: the text ("*": the entry computes it); pictures: the file path.
  virtual icu::UnicodeString GetText() const = 0;
  virtual icu::UnicodeString GetComputedText() const { return GetText(); }
  // The object a new one copies (pictures), or the stored object (kind 4).
  virtual const CPWObject* GetTemplate() const { return nullptr; }
  virtual const CSealData* GetSealData() const { return nullptr; }
  // The picture's size in twips (0: the picture's own).
  virtual SIZE GetImageSize() const { return SIZE{0, 0}; }
  // Drawn objects: the entry's own picture (an ink drawing's, or one of the
  // stored object) and an ink drawing's ink data; empty when it has none.
  virtual icu::UnicodeString GetImageFile() const { return {}; }
  virtual icu::UnicodeString GetInkFile() const { return {}; }
  // A stored group's member's own copy of its picture (ink false) or ink
  // data; false when it has none.
  virtual bool GetMemberFile(const CPWObject* /*member*/, bool /*ink*/, icu::UnicodeString& /*path*/,
                             SIZE& /*size*/) const {
    return false;
  }
  // Several objects stored as one: they go on the page one by one.
  virtual bool IsMultiObject() const { return false; }
  virtual int32_t GetUseOrder() const = 0;
  virtual void SetUseOrder(int32_t order) = 0;
};
