// The function table shared by the tokenizer, the parser, the evaluator and
// the formula dialog: 48 rows, codes 101 to 148, eleven of them category rows
// ("- 数学関数 -") that are never functions. Texts are resource strings.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

using icu::UnicodeString;

enum FormulaFunctionCode : int32_t {
  kFnFirst = 101,
  kFnAvg = 102, kFnSum = 103, kFnMin = 105, kFnMax = 106,
  kFnToday = 108, kFnNow = 109, kFnDate = 110, kFnTime = 111, kFnYear = 112, kFnMonth = 113,
  kFnDay = 114, kFnHour = 115, kFnMinute = 116, kFnSecond = 117, kFnWeekday = 118,
  kFnPage = 120, kFnTotalPage = 121,
  kFnRound = 123, kFnRoundDown = 124, kFnRoundUp = 125,
  kFnIf = 127, kFnSumIf = 128, kFnCountIf = 129,
  kFnAbs = 131, kFnInt = 132, kFnMod = 133,
  kFnT = 135, kFnLen = 136, kFnTrimL = 137, kFnTrimR = 138,
  kFnRank = 140, kFnCount = 141, kFnCountBlank = 142,
  kFnContains = 144,
  kFnAnd = 146, kFnOr = 147, kFnNot = 148,
  kFnLast = 148,
};

// The name of a code (empty outside 101 to 148).
UnicodeString GetFunctionName(int32_t code);
// Row index (0 to 47) and column 0 name, 1 argument pattern, 2 argument
// description, 3 result description, 4 description; empty outside.
UnicodeString GetFunctionText(int32_t index, int32_t column);
// Whether a call of the code may have this many arguments.
bool CheckArgumentCount(int32_t code, int32_t count);
// The code whose function the name (a call name such as SUM$1 or a plain
// name) denotes, 0 when none.
int32_t FindFunctionCode(const UnicodeString& name);
