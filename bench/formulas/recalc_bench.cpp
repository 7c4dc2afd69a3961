// 5,000 boxes, each a SUM over ten cells with arithmetic, recalculated by the
// formula engine (filling the variable map included) and by gnumeric's
// ssconvert --recalc of the same sheet as CSV, each a whole run. Prints the
// ratio of ssconvert's time to ours (above 1: we are faster).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "formula/formula_variables.h"
#include "foundation/resource_strings.h"
#include "uicommon/qxm_resource.h"

namespace {

constexpr int kCells = 10;
constexpr int kBoxes = 5000;

class Box : public CFormulaObject {
public:
  Box(int32_t type, std::string name, std::string value, std::string formula)
      : type_(type), name_(std::move(name)), value_(std::move(value)), formula_(std::move(formula)) {}
  int32_t GetObjectType() const override { return type_; }
  UnicodeString GetDefaultName() const override { return UnicodeString::fromUTF8(name_); }
  UnicodeString GetValueText() const override { return UnicodeString::fromUTF8(value_); }
  UnicodeString GetFormula() const override { return UnicodeString::fromUTF8(formula_); }
  UnicodeString GetResultText() const override { return result_; }
  void SetResultText(const UnicodeString& t) override { result_ = t; }

private:
  int32_t type_;
  std::string name_, value_, formula_;
  UnicodeString result_;
};

class Doc : public CFormulaDocument {
public:
  Doc() { map.SetFormulaDocument(this); }
  CFormulaVariableMap* GetVariableMap() override { return &map; }
  int32_t GetPageCount() const override { return 1; }
  std::vector<CFormulaObject*> GetPageObjects(int32_t) const override {
    std::vector<CFormulaObject*> v;
    for (auto& b : boxes) v.push_back(b.get());
    return v;
  }
  int32_t GetCurrentPage() const override { return 1; }
  bool IsRecalcPending() const override { return pending; }
  void SetRecalcPending(bool p) override { pending = p; }
  bool IsAlwaysRecalc() const override { return true; }
  CFormulaVariableMap map;
  std::vector<std::unique_ptr<Box>> boxes;
  bool pending = true;
};

std::string Value(int i) { return std::to_string(i * 3 + 1) + "." + std::to_string(i % 10); }
// Box k: a SUM over the ten cells with arithmetic, spelled for each side.
std::string Formula(int k, const char* cell) {
  return "(SUM(" + std::string(cell) + "1:" + cell + "10)*" + std::to_string(k % 7 + 1) + "-" +
         std::to_string(k % 13) + ")/" + std::to_string(k % 5 + 2);
}

double RunEngine(std::string& sample) {
  auto t0 = std::chrono::steady_clock::now();
  Doc doc;
  for (int i = 1; i <= kCells; ++i)
    doc.boxes.push_back(std::make_unique<Box>(10, "C" + std::to_string(i), Value(i), ""));
  for (int k = 1; k <= kBoxes; ++k)
    doc.boxes.push_back(std::make_unique<Box>(1, "T" + std::to_string(k), "", "=" + Formula(k, "C")));
  for (auto& b : doc.boxes) CFormulaVariableMap::UpdateFormulaText(&doc.map, b.get(), false);
  RecalcFormulas(&doc, true);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  sample.clear();
  doc.boxes.back()->GetResultText().toUTF8String(sample);
  return s;
}

double RunGnumeric(const std::filesystem::path& dir, std::string& sample) {
  {
    std::ofstream f(dir / "sheet.csv");
    for (int r = 1; r <= kBoxes; ++r) {
      if (r <= kCells) f << Value(r);
      f << ",\"=" << Formula(r, "A") << "\"\n";
    }
  }
  const std::string cmd = "ssconvert --recalc '" + (dir / "sheet.csv").string() + "' '" +
                          (dir / "out.csv").string() + "' >/dev/null 2>&1";
  auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::ifstream in(dir / "out.csv");
  for (std::string line; std::getline(in, line);) sample = line;
  return s;
}

}  // namespace

int main() {
  static const QXMFCCommon::ResourceFunctions program(FormpenHasString, FormpenLoadString);
  QXMFCCommon::qxm_SetResourceModule(&program);
  std::string ours, theirs;
  double best = 1e9;
  for (int i = 0; i < 3; ++i) best = std::min(best, RunEngine(ours));
  std::printf("engine: %d boxes in %.3f s (last box %s)\n", kBoxes, best, ours.c_str());
  if (std::system("command -v ssconvert >/dev/null 2>&1") != 0) {
    std::printf("ssconvert is not on PATH (package gnumeric): no ratio\n");
    return 0;
  }
  char tmpl[] = "/tmp/formula-bench-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return 1;
  double g = RunGnumeric(dir, theirs);
  std::filesystem::remove_all(dir);
  if (g < 0) {
    std::printf("ssconvert failed\n");
    return 1;
  }
  std::printf("ssconvert --recalc: %.3f s (last row %s)\n", g, theirs.c_str());
  std::printf("ratio ssconvert/engine: %.2f\n", g / best);
  return 0;
}
