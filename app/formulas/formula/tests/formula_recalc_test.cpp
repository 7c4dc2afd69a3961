// Variables, the evaluation entry, recalculation and hostile formulas.
#include <chrono>
#include <string>

#include "fptest/cpu_time.h"
#include "formula_test_util.h"

namespace formula_recalc_test {

using namespace fmtest;

namespace {

std::string Eval(FakeDocument& doc, const std::string& name, const std::string& formula, int mode,
                 bool* ok = nullptr, std::string* error = nullptr) {
  icu::UnicodeString result, err;
  bool r = EvaluateFormula(U(name), U(formula), &doc, result, err, mode);
  if (ok) *ok = r;
  if (error) *error = S(err);
  return S(result);
}

TEST_F(FormulaTest, RecalculatesFromVariables) {
  FakeObject* c1 = doc.Add(10, "C1");
  c1->value = "21";
  FakeObject* t1 = doc.Add(1, "T1");
  t1->formula = "=C1*2";
  FakeObject* t2 = doc.Add(1, "T2");
  t2->formula = "=c1/8";
  FakeObject* t3 = doc.Add(1, "T3");
  t3->formula = "=C1*2";
  t3->format = "#,##0";
  doc.Sync();
  doc.pending = true;
  RecalcFormulas(&doc, true);
  EXPECT_EQ(t1->result, "42");
  EXPECT_EQ(t2->result, "2.625");
  EXPECT_EQ(t3->result, "42.00000000");  // a display format shows the value itself
  EXPECT_FALSE(doc.pending);
  EXPECT_EQ(t1->invalidations, 1);
  // Nothing changed: nothing is written again.
  doc.pending = true;
  RecalcFormulas(&doc, true);
  EXPECT_EQ(t1->writes, 1);
  // A removed formula empties the result.
  t1->formula.clear();
  doc.Sync();
  doc.pending = true;
  RecalcFormulas(&doc, true);
  EXPECT_EQ(t1->result, "");
  // Deleting C1 removes its name.
  CFormulaVariableMap::UpdateFormulaText(&doc.map, c1, true);
  doc.pending = true;
  RecalcFormulas(&doc, true);
  EXPECT_EQ(t2->result, "#ERROR!");
}

// Evaluations reuse the parse of a formula text: each result below would come
// out of an earlier parse if one were reused where it no longer holds.
TEST_F(FormulaTest, RepeatedEvaluationsFollowValuesFormulasAndNames) {
  FakeObject* c1 = doc.Add(10, "C1");
  FakeObject* c2 = doc.Add(10, "C2");
  FakeObject* t1 = doc.Add(1, "T1");
  t1->formula = "=C1+C2";
  auto recalc = [&](const std::string& v1) {
    c1->value = v1;
    doc.Sync();
    doc.pending = true;
    RecalcFormulas(&doc, true);
    return t1->result;
  };
  c2->value = "1";
  EXPECT_EQ(recalc("10"), "11");
  EXPECT_EQ(recalc("20"), "21");  // a new record's value
  c2->formula = "=C1*2";          // a name read gains a formula: it stands expanded
  EXPECT_EQ(recalc("20"), "60");
  c2->formula = "=C1*3";  // and that formula changes
  EXPECT_EQ(recalc("20"), "80");
  t1->formula = "=C1-C2";  // the box's own formula changes between records
  EXPECT_EQ(recalc("5"), "-10");
  CFormulaVariableMap::UpdateFormulaText(&doc.map, c2, true);  // C2 deleted
  doc.pages[0].erase(doc.pages[0].begin() + 1);
  doc.pending = true;
  RecalcFormulas(&doc, true);
  EXPECT_EQ(t1->result, "#ERROR!");

  // One formula text for two names: circular for the name it reads only.
  doc.Add(10, "C3")->value = "5";
  doc.Sync();
  for (int round = 0; round < 2; ++round) {
    std::string error;
    EXPECT_EQ(Eval(doc, "T4", "=C3+1", 2, nullptr, &error), "6.00000000");
    EXPECT_EQ(error, "");
    Eval(doc, "C3", "=C3+1", 2, nullptr, &error);
    EXPECT_EQ(error, "#ERROR!");
  }

  // Another document with the same text and the name bound to a formula there.
  FakeDocument other;
  other.Add(10, "C1")->value = "7";
  other.Add(10, "C2")->formula = "=C1*4";
  FakeObject* t1b = other.Add(1, "T1");
  t1b->formula = "=C1-C2";
  other.Sync();
  other.pending = true;
  RecalcFormulas(&other, true);
  EXPECT_EQ(t1b->result, "-21");
  std::string error;
  Eval(doc, "T1", "=C1-C2", 2, nullptr, &error);
  EXPECT_EQ(error, "#ERROR!");  // C2 is still gone here
}

// A parse is kept from the second time it is asked for: one asked once leaves
// nothing behind, and one asked again is found, under its own name only.
TEST_F(FormulaTest, AParseIsKeptOnlyOnceAskedAgain) {
  const UnicodeString text(u"=(7+8)*9-6/3+5");
  const auto first = ParsedFormula(u"T90", text, nullptr);
  const auto second = ParsedFormula(u"T90", text, nullptr);
  const auto third = ParsedFormula(u"T90", text, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(second, third);
  const auto otherName = ParsedFormula(u"T91", text, nullptr);
  EXPECT_NE(otherName, third);
  for (const auto& top : {first, second, otherName}) {
    UnicodeString value;
    ASSERT_TRUE(top->m_list);
    top->Execute(value);
    EXPECT_EQ(value, u"138.00000000");
  }
}

TEST_F(FormulaTest, ModesDecideWhatAnErrorShows) {
  bool ok;
  std::string error;
  // A circular reference.
  doc.map.SetVariable(U("T1"), U(""), U("=T1+1"), 1);
  Eval(doc, "T1", "=T1+1", 2, &ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "#ERROR!");
  Eval(doc, "T1", "=T1+1", 0, &ok, &error);
  EXPECT_TRUE(ok);
  EXPECT_EQ(error, "");
  Eval(doc, "T1", "=T1+1", 1, &ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "#ERROR!");
  // A syntax error: the message in modes 0 and 1.
  Eval(doc, "T2", "=1<2>0", 0, &ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "構文解析エラー:構文 \"<, >\" は誤っています");
  Eval(doc, "T2", "=1<2>0", 1, &ok, &error);
  EXPECT_EQ(error, "構文解析エラー:構文 \"<, >\" は誤っています");
  Eval(doc, "T2", "=1<2>0", 2, &ok, &error);
  EXPECT_EQ(error, "#ERROR!");
  Eval(doc, "T2", "=1<2>0", 7, &ok, &error);
  EXPECT_TRUE(ok);
  EXPECT_EQ(error, "");
  // A text result loses its quotes.
  EXPECT_EQ(Eval(doc, "T2", "=\"a\"&\"b\"", 2), "ab");
  EXPECT_EQ(Eval(doc, "T2", "", 2, &ok), "");
  EXPECT_TRUE(ok);
}

TEST_F(FormulaTest, TableCellsAreVariables) {
  FakeObject* table = doc.Add(11, "E1");
  const char* names[] = {"a1", "b1", "a2", "b2"};
  const char* values[] = {"1", "2", "3", "4"};
  for (int i = 0; i < 4; ++i) table->AddCell(names[i])->value = values[i];
  FakeObject* t1 = doc.Add(1, "T1");
  t1->formula = "=E1.a1+E1.b1";
  FakeObject* t2 = doc.Add(1, "T2");
  t2->formula = "=SUM(E1.a1:E1.b2)";
  doc.Sync();
  // A cell with a formula of its own.
  FakeObject* cell = static_cast<FakeObject*>(table->GetCells()[3]);
  cell->formula = "=E1.a1*10";
  CFormulaVariableMap::UpdateFormulaText(&doc.map, cell, false);
  doc.pending = true;
  RecalcFormulas(&doc, true);
  EXPECT_EQ(t1->result, "3");
  EXPECT_EQ(t2->result, "16");
  EXPECT_EQ(cell->result, "10");
  EXPECT_EQ(GetFormulaObjectName(*cell), U("E1.b2"));
}

TEST_F(FormulaTest, LongChainSettlesInOneRecalculation) {
  FakeObject* first = doc.Add(10, "C1");
  first->value = "1";
  std::vector<FakeObject*> boxes;
  for (int i = 1; i <= 1000; ++i) {
    FakeObject* t = doc.Add(1, "T" + std::to_string(i));
    t->formula = i == 1 ? "=C1+1" : "=T" + std::to_string(i - 1) + "+1";
    boxes.push_back(t);
  }
  // Listed last first, so that no box can lean on one computed before it.
  std::reverse(doc.pages[0].begin(), doc.pages[0].end());
  doc.Sync();
  doc.pending = true;
  RecalcFormulas(&doc, true);
  EXPECT_EQ(boxes[0]->result, "2");
  EXPECT_EQ(boxes[999]->result, "1001");
}

TEST_F(FormulaTest, CycleShowsErrorAndTheOthersCompute) {
  FakeObject* a = doc.Add(1, "T1");
  a->formula = "=T2+1";
  FakeObject* b = doc.Add(1, "T2");
  b->formula = "=T1";
  FakeObject* c = doc.Add(1, "T3");
  c->formula = "=5*5";
  doc.Sync();
  doc.pending = true;
  RecalcFormulas(&doc, true);
  EXPECT_EQ(a->result, "#ERROR!");
  EXPECT_EQ(b->result, "#ERROR!");
  EXPECT_EQ(c->result, "25");
}

TEST_F(FormulaTest, RequestsCollapseAndFollowTheSetting) {
  FakeObject* c1 = doc.Add(10, "C1");
  c1->value = "2";
  FakeObject* t1 = doc.Add(1, "T1");
  t1->formula = "=C1*3";
  doc.Sync();
  CFormulaHeadlessQueue queue;
  for (int i = 0; i < 3; ++i) RequestRecalc(&doc, &queue);
  EXPECT_EQ(queue.GetCount(), 3u);
  EXPECT_EQ(queue.Dispatch(&doc), 1);
  EXPECT_EQ(doc.waitCursors, 1);
  EXPECT_EQ(t1->result, "6");
  EXPECT_FALSE(doc.pending);

  // With the setting off the request does nothing; drawing forces it.
  doc.alwaysRecalc = false;
  c1->value = "5";
  doc.Sync();
  RequestRecalc(&doc, &queue);
  queue.Dispatch(&doc);
  RecalcFormulas(&doc, false);
  EXPECT_EQ(t1->result, "6");
  EXPECT_TRUE(doc.pending);
  RecalcFormulas(&doc, true);
  EXPECT_EQ(t1->result, "15");
  EXPECT_FALSE(doc.pending);
  // Without a pending request even a forced call does nothing.
  c1->value = "7";
  doc.Sync();
  RecalcFormulas(&doc, true);
  EXPECT_EQ(t1->result, "15");
}

TEST_F(FormulaTest, PrintingDoesNotInvalidate) {
  FakeObject* t1 = doc.Add(1, "T1");
  t1->formula = "=1+1";
  doc.printing = true;
  doc.pending = true;
  RecalcFormulas(&doc, true);
  EXPECT_EQ(t1->result, "2");
  EXPECT_EQ(t1->invalidations, 0);
}

TEST_F(FormulaTest, ValuesOfAFailedEvaluationNeverReachTheNext) {
  // 1+(2+(3+ ... )) keeps one value per level on the stack.
  std::string deep;
  for (int i = 0; i < 60; ++i) deep += "1+(";
  deep += "1";
  deep += std::string(60, ')');
  bool ok;
  std::string error;
  Eval(doc, "T1", deep, 1, &ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "#ERROR!");  // a full stack is an execution error
  CFormulaValueStack::Push(U("99"));
  CFormulaValueStack::Push(U("98"));
  EXPECT_EQ(Eval(doc, "T1", "=1+2", 2, &ok), "3.00000000");
  EXPECT_TRUE(ok);
  EXPECT_EQ(CFormulaValueStack::GetDepth(), 0);
  EXPECT_EQ(Value(deep), "E3.2");
  EXPECT_EQ(CFormulaValueStack::GetDepth(), 0);
}

TEST_F(FormulaTest, HostileFormulasFailInBoundedTime) {
  const double start = fptest::CpuSeconds();
  std::string parens = std::string(100000, '(') + "1" + std::string(100000, ')');
  std::string calls;
  for (int i = 0; i < 100000; ++i) calls += "ABS(";
  calls += "1" + std::string(100000, ')');
  std::string big;
  while (big.size() < 1000000) big += "1+";
  big += "1";
  for (const std::string* f : {&parens, &calls, &big}) {
    bool ok;
    std::string error;
    Eval(doc, "T1", *f, 2, &ok, &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "#ERROR!");
  }
  // Within the length limit: deep parentheses evaluate, deep calls are refused.
  std::string p2 = std::string(30000, '(') + "7" + std::string(30000, ')');
  EXPECT_EQ(Value(p2), "7");
  std::string c2;
  for (int i = 0; i < 200; ++i) c2 += "ABS(";
  c2 += "1" + std::string(200, ')');
  EXPECT_EQ(Value(c2), "E2.2");
  std::string c3;
  for (int i = 0; i < 50; ++i) c3 += "ABS(";
  c3 += "-1" + std::string(50, ')');
  EXPECT_EQ(Value(c3), "1.00000000");
  // A range of a billion names.
  EXPECT_EQ(Value("SUM(C1:C999999999)"), "E2.2");
  // Thirty boxes, each naming the next twice.
  for (int i = 1; i <= 30; ++i)
    doc.map.SetVariable(U("T" + std::to_string(i)), U(""),
                        U(i == 30 ? "=1" : "=T" + std::to_string(i + 1) + "+T" + std::to_string(i + 1)), 1);
  bool ok;
  std::string error;
  Eval(doc, "T1", "=T2+T2", 2, &ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Eval(doc, "T20", "=T21+T21", 2, &ok), "1024.00000000");
  EXPECT_TRUE(ok);
  // A cycle that no name guards (the display-format dialog gives none).
  doc.map.SetVariable(U("X1"), U(""), U("=X2"), 1);
  doc.map.SetVariable(U("X2"), U(""), U("=X1"), 1);
  Eval(doc, "", "=X1", 2, &ok, &error);
  EXPECT_FALSE(ok);
  // The same with a long formula: each expansion must not copy it whole.
  std::string wide = "=X3";
  for (int i = 0; i < 20000; ++i) wide += "+X3";
  doc.map.SetVariable(U("X3"), U(""), U(wide), 1);
  Eval(doc, "", "=X3", 2, &ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "#ERROR!");
  const double seconds = fptest::CpuSeconds() - start;
  EXPECT_LT(seconds, 30.0);
}

}  // namespace

}  // namespace formula_recalc_test
