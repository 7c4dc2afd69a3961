// The formula language, first stage: formula texts into tokens, and the one
// error type of the whole language.
//
// A formula such as =SUM(C1:C3)*2 becomes begin marker, SUM$1, (, C1, ",",
// C2, ",", C3, ), *, 2, end marker: ranges of names are expanded, a sign in
// front of a number is folded into it and function names get a call suffix.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <unicode/unistr.h>

using icu::UnicodeString;

// Token kinds beside the character codes of the one-character operators.
enum FormulaTokenKind : int32_t {
  kTokenBegin = 255,    // "$B"
  kTokenEnd = 256,      // "$E"
  kTokenUnaryMinus = 257,
  kTokenNotEqual = 258,
  kTokenLessEqual = 259,
  kTokenGreaterEqual = 260,
  kTokenString = 261,   // text keeps its quotes
  kTokenOperand = 262,  // number, name or any other run of name characters
  kTokenFunction = 263, // name with its call suffix: SUM$1
  kTokenReduced = 264,  // set by the parser
};

// Limits that keep hostile formulas (huge, deeply nested, self-multiplying)
// within bounded time and memory; exceeding one is a formula error.
constexpr int32_t kMaxFormulaLength = 65536;  // characters of one text
constexpr size_t kMaxFormulaTokens = 100000;  // tokens of one list, after expansion
constexpr int32_t kMaxCallDepth = 100;        // nested function calls

class CToken {
public:
  CToken(int32_t kind, int32_t value, int32_t start, const UnicodeString& text);
  virtual ~CToken() = default;
  UnicodeString GetText() const { return m_text; }

  int32_t m_kind;
  int32_t m_value;  // function code for function names, else 0
  int32_t m_start;  // position in the text, -1 for markers
  int32_t m_end;
  UnicodeString m_text;
};

class CFormulaException : public std::exception {
public:
  // category 1 lexical, 2 syntax, 3 execution
  CFormulaException(int32_t category, int32_t type, const UnicodeString& detail)
      : m_category(category), m_type(type), m_detail(detail) {}
  const char* what() const noexcept override { return "formula error"; }
  // The whole message: the template of category and type with the category
  // title and the detail; empty for an unknown pair (and for type 8).
  UnicodeString GetErrorMessage() const;

  int32_t m_category;
  int32_t m_type;
  UnicodeString m_detail;
};

// Words used in detail texts.
UnicodeString FormulaWord(unsigned int id);
constexpr unsigned int kWordFormula = 23200;    // 式
constexpr unsigned int kWordFunction = 23201;   // 関数
constexpr unsigned int kWordSyntax = 23202;     // 構文
constexpr unsigned int kWordOperand = 23203;    // オペランド
constexpr unsigned int kWordPosition = 23204;   // 文字目
constexpr unsigned int kWordArgument = 23205;   // 引数

// The error for a formula beyond the limits above.
[[noreturn]] void ThrowFormulaTooLarge();

class CTokenizer {
public:
  CTokenizer(const UnicodeString& source, const UnicodeString& delimiters);
  virtual ~CTokenizer() = default;
  virtual bool HasMoreTokens() const { return m_readIndex < GetTokenCount(); }
  virtual int32_t GetTokenCount() const { return static_cast<int32_t>(m_plainTokens.size()); }
  virtual void Reset() { m_readIndex = 0; }
  virtual void Tokenize();

  UnicodeString m_source;
  UnicodeString m_delimiters;
  int32_t m_readIndex = 0;
  std::vector<UnicodeString> m_plainTokens;
};

class CTokenizerExp : public CTokenizer {
public:
  // Tokenizes at once; a lexical error throws CFormulaException (category 1).
  explicit CTokenizerExp(const UnicodeString& formula);
  // The tokens an earlier tokenizing of the same text gave.
  CTokenizerExp(const UnicodeString& formula, std::vector<std::unique_ptr<CToken>> tokens, int32_t callCounter);
  int32_t GetTokenCount() const override { return static_cast<int32_t>(m_tokens.size()); }
  void Tokenize() override;
  // The token at the read index, advancing it; null when none is left.
  CToken* NextToken();
  // Puts the other tokenizer's tokens (without its markers) in place of the
  // token last handed out; the first of them is handed out next.
  void ReplaceCurrentToken(const CTokenizerExp& other);

  int32_t m_callCounter = 1;
  std::vector<std::unique_ptr<CToken>> m_tokens;

private:
  void Scan(std::vector<std::unique_ptr<CToken>>& out);
  void FoldSigns(std::vector<std::unique_ptr<CToken>>& in);
};

// Names in upper case: the form in which they are compared.
UnicodeString FormulaUpper(const UnicodeString& text);
bool IsOperatorText(const UnicodeString& text);
bool IsAllDigits(const UnicodeString& text);
