// What each node of a formula tree computes. Values are texts: numbers as
// written or in the "%.8f" form, text values between double quotation marks.
#pragma once
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

using icu::UnicodeString;

class CFormulaVariableMap;

class CFormulaBaseExecutor {
public:
  virtual ~CFormulaBaseExecutor() = default;
  virtual void Execute(UnicodeString& out) = 0;
};

class CFormulaExecutor : public CFormulaBaseExecutor {
public:
  CFormulaExecutor(CFormulaVariableMap* map, int32_t kind, const std::vector<UnicodeString>& names);

  // The number of a value; a name becomes its value (a quoted text when the
  // value is not a number) and an unknown name is an execution error.
  double ToNumber(UnicodeString& value);

  CFormulaVariableMap* m_pVariableMap;
  int32_t m_kind;
  std::vector<UnicodeString> m_names;   // [1] left or only, [2] inner, [3] right
  std::vector<UnicodeString> m_values;  // filled by the node before Execute
  UnicodeString m_callName;             // SUM$1
};

class CFormulaExecutorOperand : public CFormulaExecutor {
public:
  using CFormulaExecutor::CFormulaExecutor;
  void Execute(UnicodeString& out) override;
};

class CFormulaExecutorOperation : public CFormulaExecutor {
public:
  using CFormulaExecutor::CFormulaExecutor;
  void Execute(UnicodeString& out) override;
};

class CFormulaExecutorFunction : public CFormulaExecutor {
public:
  using CFormulaExecutor::CFormulaExecutor;
  void Execute(UnicodeString& out) override;

private:
  double Truth(UnicodeString v) { return ToNumber(v) > 0; }
};

// Value helpers shared with the variables and the dialog.
bool IsNumberText(const UnicodeString& text);
bool IsTextValue(const UnicodeString& value);  // begins with a quotation mark
UnicodeString StripQuotes(const UnicodeString& text);
double LeadingNumber(const UnicodeString& text);  // as atof reads it
// floor((v + 0.000000005) * 1e8) / 1e8 in the "%.8f" form
UnicodeString FormatRounded(double v);
