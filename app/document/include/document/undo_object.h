// One step of a document's undo history.
#pragma once
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

#include "document/neighbours.h"

class CPWObject;

class CUndoObject {
public:
  enum Kind : int32_t {
    kAdded = 0,
    kRemoved = 1,
    kChanged = 2,
    kToFront = 3,
    kToBack = 4,
    kDataSource = 5,
    kReplaced = 6,
    kReplaced2 = 7,
  };
  // An empty record; its page is the current page of the active view's document.
  explicit CUndoObject(int32_t kind);
  CUndoObject(const CUndoObject&) = delete;
  CUndoObject& operator=(const CUndoObject&) = delete;
  // Deletes the objects the record still holds.
  virtual ~CUndoObject();

  int32_t m_kind;
  int32_t m_page = 0;
  icu::UnicodeString m_text;
  CPWDataSource m_dataSource;
  std::vector<int32_t> m_positions;
  std::vector<int32_t> m_positions2;
  std::vector<CPWObject*> m_objects;
  std::vector<CPWObject*> m_objects2;
  // Kinds 6 and 7: the one new object takes the stacking place of the
  // top-most replaced one (grouping), on redo as when it was made.
  bool m_bTakePlace = false;
};
