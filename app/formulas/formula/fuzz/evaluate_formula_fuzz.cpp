// A formula over a small variable map: the first line is the formula, each
// further line NAME=VALUE or NAME:=FORMULA (UTF-8). Every mode must return,
// with no escape of an error and no growth of the value stack.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unicode/unistr.h>

#include "formula/formula_tree.h"
#include "formula/formula_variables.h"
#include "foundation/resource_strings.h"
#include "textformat/text_formatter.h"
#include "uicommon/qxm_resource.h"

namespace {

// Feeds arbitrary bytes to the formula evaluator as a formula plus a set of variables, and aborts
// if evaluation leaves anything on the value stack. Doc is the smallest document the evaluator can
// run against: two pages without objects, a variable map filled from the input, and a fixed clock
// so that date functions give the same result on each run. The entry point builds a new Doc per
// input, so variables do not carry over.
class Doc : public CFormulaDocument {
public:
  Doc() : clock(1718452800, 540) { map.SetFormulaDocument(this); }
  CFormulaVariableMap* GetVariableMap() override { return &map; }
  int32_t GetPageCount() const override { return 2; }
  std::vector<CFormulaObject*> GetPageObjects(int32_t) const override { return {}; }
  int32_t GetCurrentPage() const override { return 1; }
  bool IsRecalcPending() const override { return false; }
  void SetRecalcPending(bool) override {}
  bool IsAlwaysRecalc() const override { return true; }
  const fpbase::Clock* GetClock() const override { return &clock; }
  CFormulaVariableMap map;
  fpbase::FixedClock clock;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static initialiser runs once per process. The resource table is static too, because its
  // address is handed out and must outlive this call.
  static bool once = [] {
    static const QXMFCCommon::ResourceFunctions program(FormpenHasString, FormpenLoadString);
    QXMFCCommon::qxm_SetResourceModule(&program);
    std::atexit([] { CTextFormatter::TermLocaleInfo(); });  // filled by the date functions
    return true;
  }();
  (void)once;
  std::string text(reinterpret_cast<const char*>(data), size);
  Doc doc;
  std::string formula;
  size_t pos = 0;
  bool first = true;
  // Using <= lets empty input through once, as an empty formula. After the last line pos becomes
  // size + 1, which ends the loop.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
    if (first) {
      formula = line;
      first = false;
      continue;
    }
    size_t f = line.find(":=");
    size_t e = line.find('=');
    // The first '=' decides the kind. "A:=1" has f = 1 and e = 2, so it is a formula; "A=B:=1" has
    // f = 3 and e = 1, so it is the plain value "B:=1". Lines without '=' are ignored.
    if (f != std::string::npos && f < e)
      doc.map.SetVariable(icu::UnicodeString::fromUTF8(line.substr(0, f)), icu::UnicodeString(),
                          icu::UnicodeString::fromUTF8(line.substr(f + 2)), 1);
    else if (e != std::string::npos)
      doc.map.SetVariable(icu::UnicodeString::fromUTF8(line.substr(0, e)),
                          icu::UnicodeString::fromUTF8(line.substr(e + 1)), icu::UnicodeString(), 1);
  }
  for (int mode = 0; mode < 3; ++mode) {
    icu::UnicodeString result, error;
    // Runs each mode with a field name and again with an empty one, over the same variables.
    EvaluateFormula(icu::UnicodeString(u"T1"), icu::UnicodeString::fromUTF8(formula), &doc, result, error, mode);
    EvaluateFormula(icu::UnicodeString(), icu::UnicodeString::fromUTF8(formula), &doc, result, error, mode);
    // The stack is reached through the class, not through doc, so leftovers would reach the next
    // evaluation; aborting reports them at the input that caused them.
    if (CFormulaValueStack::GetDepth() != 0) std::abort();
  }
  return 0;
}
