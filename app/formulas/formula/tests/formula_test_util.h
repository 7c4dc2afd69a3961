// Fakes of the document and its text objects for the formula tests, and the
// program's string table installed as at start-up.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "formula/formula_tokenizer.h"
#include "formula/formula_tree.h"
#include "formula/formula_variables.h"
#include "foundation/resource_strings.h"
#include "textformat/text_formatter.h"
#include "uicommon/qxm_resource.h"

namespace fmtest {

inline icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }
inline std::string S(const icu::UnicodeString& u) {
  std::string out;
  // toUTF8String appends to its target, so out has to start empty.
  u.toUTF8String(out);
  return out;
}

// The getters read the public strings at each call, so a test changes an object by plain
// assignment. The variable map is told of the change by Sync or UpdateFormulaText.
class FakeObject : public CFormulaObject {
public:
  FakeObject(int32_t type, std::string name) : type_(type), name_(std::move(name)) {}
  int32_t GetObjectType() const override { return type_; }
  icu::UnicodeString GetDefaultName() const override { return U(name_); }
  CFormulaObject* GetTable() const override { return table_; }
  // Cells come in the order of AddCell, as pointers still owned by this object.
  std::vector<CFormulaObject*> GetCells() const override {
    std::vector<CFormulaObject*> c;
    for (auto& p : cells_) c.push_back(p.get());
    return c;
  }
  icu::UnicodeString GetValueText() const override { return U(value); }
  icu::UnicodeString GetFormula() const override { return U(formula); }
  icu::UnicodeString GetDisplayFormat() const override { return U(format); }
  icu::UnicodeString GetResultText() const override { return U(result); }
  void SetResultText(const icu::UnicodeString& t) override {
    result = S(t);
    // Counts every call, even one with an unchanged text, so a test can tell a skipped write from
    // a repeated one.
    ++writes;
  }
  void Invalidate() override { ++invalidations; }

  FakeObject* AddCell(const std::string& name) {
    cells_.push_back(std::make_unique<FakeObject>(12, name));
    // The link back to the table is what GetTable returns; it stays null for an object that is no
    // cell.
    cells_.back()->table_ = this;
    return cells_.back().get();
  }

  std::string value, formula, format, result;
  int writes = 0, invalidations = 0;

private:
  int32_t type_;
  std::string name_;
  CFormulaObject* table_ = nullptr;
  std::vector<std::unique_ptr<FakeObject>> cells_;
};

class FakeDocument : public CFormulaDocument {
public:
  FakeDocument() { map.SetFormulaDocument(this); }
  CFormulaVariableMap* GetVariableMap() override { return &map; }
  int32_t GetPageCount() const override { return static_cast<int32_t>(pages.size()); }
  std::vector<CFormulaObject*> GetPageObjects(int32_t page) const override {
    std::vector<CFormulaObject*> v;
    // Page numbers are 1-based: page 1 is pages[0]. Page 0 or one past the last makes at() throw
    // std::out_of_range.
    for (auto& o : pages.at(page - 1)) v.push_back(o.get());
    return v;
  }
  int32_t GetCurrentPage() const override { return currentPage; }
  int32_t GetOutputPage() const override { return outputPage; }
  int32_t GetOutputPageTotal() const override { return outputTotal; }
  bool IsPrinting() const override { return printing; }
  bool IsRecalcPending() const override { return pending; }
  void SetRecalcPending(bool p) override { pending = p; }
  bool IsAlwaysRecalc() const override { return alwaysRecalc; }
  void BeginWaitCursor() override { ++waitCursors; }
  const fpbase::Clock* GetClock() const override { return clock; }

  // A text box (T) or field box (C) on page 1.
  FakeObject* Add(int32_t type, const std::string& name) {
    // The page comes with the first object, so a document without objects reports no pages.
    if (pages.empty()) pages.emplace_back();
    pages[0].push_back(std::make_unique<FakeObject>(type, name));
    return pages[0].back().get();
  }
  // Puts every object's current state into the map.
  void Sync() {
    // This only updates objects still on a page. A deleted one needs UpdateFormulaText with true,
    // called while the object still exists, before it is erased from pages.
    for (auto& p : pages)
      for (auto& o : p) CFormulaVariableMap::UpdateFormulaText(&map, o.get(), false);
  }

  CFormulaVariableMap map;
  // Objects are held by pointer, so what Add returned stays valid when the vector grows or is
  // reordered, until the object is erased.
  std::vector<std::vector<std::unique_ptr<FakeObject>>> pages;
  int32_t currentPage = 1, outputPage = 0, outputTotal = 0;
  bool printing = false, pending = false, alwaysRecalc = true;
  int waitCursors = 0;
  const fpbase::Clock* clock = nullptr;
};

class FormulaTest : public ::testing::Test {
protected:
  void SetUp() override { saved_ = QXMFCCommon::qxm_SetResourceModule(&ProgramStrings()); }
  void TearDown() override {
    CTextFormatter::TermLocaleInfo();  // the date functions' shared locale table
    QXMFCCommon::qxm_SetResourceModule(saved_);
  }
  static const QXMFCCommon::ResourceModule& ProgramStrings() {
    // Static, because SetUp installs its address for every test.
    static const QXMFCCommon::ResourceFunctions program(FormpenHasString, FormpenLoadString);
    return program;
  }

  // The raw value of a formula (quotes kept), or the error as "E<cat>.<type>".
  std::string Value(const std::string& formula, const std::string& name = "") {
    try {
      // The value stack is shared by all evaluations, so values left on it are dropped first.
      CFormulaValueStack::Clear();
      // The factory and context are declared before the tree that is parsed from them, so they
      // outlive it.
      CFormulaFactory factory(&doc.map);
      CFormulaContext ctx(U(name), U(formula), &factory);
      CFormulaNodeTop top;
      top.Parse(ctx);
      icu::UnicodeString v;
      top.Execute(v);
      return S(v);
    } catch (const CFormulaException& e) {
      // Kept for tests that need more than the returned code, such as "E3.2" for category 3, type
      // 2. A later success does not reset it.
      lastError = e;
      return "E" + std::to_string(e.m_category) + "." + std::to_string(e.m_type);
    }
  }

  FakeDocument doc;
  CFormulaException lastError{0, 0, icu::UnicodeString()};

private:
  // The module in place before the test, put back by TearDown.
  const QXMFCCommon::ResourceModule* saved_ = nullptr;
};

}  // namespace fmtest
