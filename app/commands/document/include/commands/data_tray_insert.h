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
  virtual int32_t GetUseOrder() const = 0;
  virtual void SetUseOrder(int32_t order) = 0;
};

// The program's count of data tray uses: an entry used for the first time
// takes it as its use order, and it goes up by one.
int32_t& DataTrayUseCounter();
