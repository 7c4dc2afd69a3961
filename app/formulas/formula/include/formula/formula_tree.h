// The formula parser: a context prepares one formula (tokens, the circular
// reference check, variables expanded in place), an operator-precedence
// parse builds the expression tree, and the tree is evaluated in postfix
// order on a value stack of at most 50 texts.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "formula/formula_executor.h"
#include "formula/formula_tokenizer.h"

using icu::UnicodeString;

class CFormulaVariableMap;
class CFormulaContext;

class CFormulaBaseExecutorFactory {
public:
  virtual ~CFormulaBaseExecutorFactory() = default;
  virtual std::unique_ptr<CFormulaExecutor> Create(int32_t kind, const std::vector<UnicodeString>& names) = 0;
  virtual CFormulaVariableMap* GetVariableMap() const { return nullptr; }
};

class CFormulaFactory : public CFormulaBaseExecutorFactory {
public:
  explicit CFormulaFactory(CFormulaVariableMap* map) : m_pVariableMap(map) {}
  std::unique_ptr<CFormulaExecutor> Create(int32_t kind, const std::vector<UnicodeString>& names) override;
  CFormulaVariableMap* GetVariableMap() const override { return m_pVariableMap; }

private:
  CFormulaVariableMap* m_pVariableMap;
};

// "OPE", "ADD" ... or the function name; empty for an unknown kind.
UnicodeString GetNodeKindName(int32_t kind);

class CFormulaContext {
public:
  // Lexical errors and circular references throw CFormulaException.
  // depth counts the function calls around an argument text.
  CFormulaContext(const UnicodeString& name, const UnicodeString& formula, CFormulaBaseExecutorFactory* factory,
                  int32_t depth = 0);
  void Advance() { m_pCurrent = m_tokenizer->NextToken(); }
  bool HasTokens() const { return m_tokenizer->GetTokenCount() > 0; }

  UnicodeString m_formula;
  UnicodeString m_name;
  CToken* m_pCurrent = nullptr;
  std::unique_ptr<CTokenizerExp> m_tokenizer;
  CFormulaBaseExecutorFactory* m_pFactory;
  std::vector<UnicodeString> m_names;
  int32_t m_depth;

private:
  void CheckCircular();
  void ExpandVariables();
};

class CFormulaNode : public CFormulaBaseExecutor {
public:
  virtual void Parse(CFormulaContext& context) = 0;
};

class CFormulaNodeExpressionList : public CFormulaNode {
public:
  void Parse(CFormulaContext& context) override;
  // Runs the nodes and pops the value of the whole expression.
  void Execute(UnicodeString& out) override;

  std::vector<std::unique_ptr<CFormulaNode>> m_nodes;  // postfix order
  std::vector<CToken*> m_stack;                        // parse stack, tokens not owned

private:
  void Reduce(CFormulaContext& context);
};

class CFormulaNodeTop : public CFormulaNode {
public:
  void Parse(CFormulaContext& context) override;
  void Execute(UnicodeString& out) override;
  std::unique_ptr<CFormulaNodeExpressionList> m_list;
};

class CFormulaNodeExpression : public CFormulaNode {
public:
  explicit CFormulaNodeExpression(int32_t kind) : m_kind(kind) {}
  void Parse(CFormulaContext& context) override;
  void Execute(UnicodeString& out) override;  // pushes its value
  int32_t m_kind;
  std::unique_ptr<CFormulaExecutor> m_executor;
};

class CFormulaNodeArgument : public CFormulaNode {
public:
  void Parse(CFormulaContext& context) override;
  void Execute(UnicodeString& out) override;
  std::unique_ptr<CFormulaNodeExpressionList> m_list;
};

class CFormulaNodeArgumentList : public CFormulaNode {
public:
  explicit CFormulaNodeArgumentList(int32_t code) : m_code(code) {}
  void Parse(CFormulaContext& context) override;
  void Execute(UnicodeString& out) override;
  std::vector<std::unique_ptr<CFormulaNodeArgument>> m_arguments;
  std::vector<UnicodeString> m_values;
  int32_t m_code;
};

class CFormulaNodeFunction : public CFormulaNodeExpression {
public:
  explicit CFormulaNodeFunction(int32_t code) : CFormulaNodeExpression(code) {}
  void Parse(CFormulaContext& context) override;
  void Execute(UnicodeString& out) override;
  std::unique_ptr<CFormulaNodeArgumentList> m_arguments;
};

// The tree of a formula as the object of that name and the map's formulas
// make it (names with formulas stand expanded, the circular reference check
// done); its list is null when the formula has no tokens. Trees are kept
// with the formula's tokens and made again when the map's formulas have
// changed. Throws as the context and the parse do.
std::shared_ptr<CFormulaNodeTop> ParsedFormula(const UnicodeString& name, const UnicodeString& formula,
                                               CFormulaVariableMap* map);

// The value stack of the evaluation running on this thread.
class CFormulaValueStack {
public:
  static constexpr int32_t kCapacity = 50;
  static void Push(const UnicodeString& value);  // a full stack empties and throws
  static void Push(UnicodeString&& value);
  static UnicodeString Pop();
  static void Clear();
  static int32_t GetDepth();
};
