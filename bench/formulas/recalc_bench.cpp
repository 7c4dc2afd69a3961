// 5,000 boxes, each a SUM over ten cells with arithmetic, recalculated by the
// formula engine and by gnumeric's ssconvert --recalc, both as whole
// processes that read the same sheet as CSV and write the results as CSV
// (ours: this program again with --recalc), alternating.
// Prints the medians and the ratio ours / ssconvert.
#include <unistd.h>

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
#include "../common/bench_run.h"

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

// The sheet both sides read: row r holds cell r's value (rows 1 to 10) and
// formula r; ours names the cells C1..C10, the spreadsheet A1..A10.
void WriteSheet(const std::filesystem::path& path, const char* cell) {
  std::ofstream f(path);
  for (int r = 1; r <= kBoxes; ++r) {
    if (r <= kCells) f << Value(r);
    f << ",\"=" << Formula(r, cell) << "\"\n";
  }
}

// Reads the sheet into boxes (a field box per value, a text box per
// formula), recalculates and writes each row's value and result as CSV, as
// the spreadsheet does; false when the sheet cannot be read or written.
bool RunEngine(const std::string& sheet, const std::string& outPath) {
  std::ifstream in(sheet);
  if (!in) return false;
  Doc doc;
  int r = 0;
  for (std::string line; std::getline(in, line);) {
    ++r;
    const size_t comma = line.find(',');
    if (comma == std::string::npos) return false;
    if (comma > 0)
      doc.boxes.push_back(std::make_unique<Box>(10, "C" + std::to_string(r), line.substr(0, comma), ""));
    std::string formula = line.substr(comma + 1);
    if (formula.size() >= 2 && formula.front() == '"' && formula.back() == '"')
      formula = formula.substr(1, formula.size() - 2);
    doc.boxes.push_back(std::make_unique<Box>(1, "T" + std::to_string(r), "", formula));
  }
  for (auto& b : doc.boxes) CFormulaVariableMap::UpdateFormulaText(&doc.map, b.get(), false);
  RecalcFormulas(&doc, true);
  std::ofstream out(outPath);
  std::string text;
  r = 0;
  for (const auto& b : doc.boxes) {
    if (b->GetObjectType() != 1) continue;
    ++r;
    text.clear();
    b->GetResultText().toUTF8String(text);
    if (r <= kCells) out << Value(r);
    out << ',' << text << '\n';
  }
  return out.good() && r == kBoxes;
}

// The last line of a file.
std::string LastLine(const std::filesystem::path& path) {
  std::string last;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) last = line;
  return last;
}

}  // namespace

int main(int argc, char** argv) {
  static const QXMFCCommon::ResourceFunctions program(FormpenHasString, FormpenLoadString);
  QXMFCCommon::qxm_SetResourceModule(&program);
  if (argc == 4 && std::string(argv[1]) == "--recalc") return RunEngine(argv[2], argv[3]) ? 0 : 1;
  if (std::system("command -v ssconvert >/dev/null 2>&1") != 0) {
    std::printf("ssconvert is not on PATH (package gnumeric): no ratio\n");
    return 0;
  }
  const std::string d = fpbench::MakeTempFolder("formula-bench");
  if (d.empty()) return 1;
  const std::filesystem::path dir = d;
  WriteSheet(dir / "sheet.csv", "A");
  WriteSheet(dir / "boxes.csv", "C");
  const std::string self = fpbench::Self(), boxes = (dir / "boxes.csv").string();
  const std::string engineOut = (dir / "engine.csv").string();
  const std::string sheet = (dir / "sheet.csv").string(), out = (dir / "out.csv").string();
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      5, [&](bool& good) { return fpbench::Seconds({self, "--recalc", boxes, engineOut}, good, fpbench::kNoOutput); },
      [&](bool& good) { return fpbench::Seconds({"ssconvert", "--recalc", sheet, out}, good, fpbench::kNoOutput); });
  const std::string ours = LastLine(engineOut), theirs = LastLine(out);
  std::filesystem::remove_all(dir);
  if (!ok) {
    std::printf("the engine or ssconvert failed\n");
    return 1;
  }
  std::printf("last row: engine %s, ssconvert %s%s\n", ours.c_str(), theirs.c_str(),
              ours == theirs ? "" : " (differ)");
  char what[96];
  std::snprintf(what, sizeof what, "%d boxes, each a SUM over ten cells with arithmetic, recalculated:", kBoxes);
  fpbench::Report(what, "ssconvert --recalc", rounds, fpbench::Footing::kProcesses, 1.0);
  return 0;
}
