// The document's holders of what other parts of the program fill in: the
// merge data source, the formula variables and the image and ink stores.
// Each keeps the operations the document calls on it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

class CPenwickDoc;

// One sheet of merge records.
struct CPWDataSheet {
  virtual ~CPWDataSheet() = default;
};

class CPWDataSource {
public:
  CPWDataSource() = default;
  CPWDataSource(const CPWDataSource& other) { *this = other; }
  CPWDataSource& operator=(const CPWDataSource& other) {
    m_curSheet = other.m_curSheet;
    m_sheetCount = other.m_sheetCount;
    return *this;
  }
  virtual ~CPWDataSource() { RemoveAllSheets(); }
  // Deletes every sheet with its records.
  void RemoveAllSheets() {
    m_sheets.clear();
    m_sheetCount = 0;
  }
  int32_t GetSheetCount() const { return m_sheetCount; }

  std::vector<std::shared_ptr<CPWDataSheet>> m_sheets;
  int32_t m_curSheet = 1;

private:
  int32_t m_sheetCount = 0;
};

#if __has_include("formula/formula_variables.h")
#include "formula/formula_variables.h"
#else
// The values of the formula variables, bound to their document, until the
// formula engine brings its own.
class CFormulaVariableMap {
public:
  explicit CFormulaVariableMap(CPenwickDoc* doc = nullptr) : m_pDoc(doc) {}
  virtual ~CFormulaVariableMap() = default;
  CPenwickDoc* GetDocument() const { return m_pDoc; }
  bool IsEmpty() const { return true; }

private:
  CPenwickDoc* m_pDoc;
};
#endif

// Images of the document by image id: the files they live in.
class CPWImageList {
public:
  virtual ~CPWImageList() { RemoveAll(); }
  void RemoveAll() { m_images.clear(); }
  void SetImageFile(int32_t id, const icu::UnicodeString& path) { m_images[id] = path; }
  std::vector<int32_t> GetImageIds() const {
    std::vector<int32_t> ids;
    for (const auto& [id, path] : m_images) ids.push_back(id);
    return ids;
  }
  size_t GetCount() const { return m_images.size(); }

private:
  std::map<int32_t, icu::UnicodeString> m_images;
};

class CPWInkToolDataList {
public:
  virtual ~CPWInkToolDataList() { RemoveAll(); }
  void RemoveAll() { m_data.clear(); }
  size_t GetCount() const { return m_data.size(); }

private:
  std::map<int32_t, icu::UnicodeString> m_data;
};
