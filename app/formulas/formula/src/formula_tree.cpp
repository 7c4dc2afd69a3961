/*
 * Parses formulas into lists of nodes and computes them on a stack of text values. ParsedFormula
 * gets tokens from TokensOf and builds a CFormulaContext, which checks for circular names and puts
 * variables' formulas in place of their names. CFormulaNodeExpressionList then shifts and reduces
 * the tokens by the relation table and stores nodes in the order of reduction, operands before
 * their operator. Execute can therefore run straight through the list, popping operands and
 * pushing results. Token lists, parses and the value stack belong to the thread, so no locks are
 * taken.
 */
#include "formula/formula_tree.h"

#include <unistd.h>

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include <unicode/locid.h>

#include "formula/formula_functions.h"
#include "formula/formula_variables.h"
#include "formula_text.h"

namespace {

using formulatext::Quoted;
using formulatext::Upper;

// Reduced texts serve messages only; keeping them short keeps long formulas linear.
constexpr int32_t kMaxDisplayText = 200;

UnicodeString Short(UnicodeString t) {
  if (t.length() > kMaxDisplayText) t.truncate(kMaxDisplayText);
  return t;
}

[[noreturn]] void ThrowSyntax(unsigned int word, const UnicodeString& inner) {
  throw CFormulaException(2, 3, FormulaWord(word) + u" " + Quoted(inner));
}

// Operator classes of the relation table; -1 for none.
int ClassOf(const CToken& t) {
  switch (t.m_kind) {
    case kTokenBegin: return 0;
    case kTokenEnd: return 19;
    case kTokenUnaryMinus: return 15;
    case kTokenString: return 16;
    case kTokenOperand: return 17;
    case kTokenFunction: return 18;
    // A reduced token is a value, not an operator or operand. Parse and Reduce step over it before
    // they look up a relation.
    case kTokenReduced: return -1;
    default: break;
  }
  // From here the text decides. Strings and operands have returned already, so their text is never
  // taken for an operator; a comma or colon ends as -1.
  const UnicodeString& x = t.m_text;
  if (x.length() == 1) {
    switch (x.charAt(0)) {
      case u'>': return 1;
      case u'<': return 2;
      case u'=': return 6;
      case u'&': return 7;
      case u'+': return 8;
      case u'-': return 9;
      case u'%': return 10;
      case u'/': return 11;
      case u'*': return 12;
      case u'(': return 13;
      case u')': return 14;
      default: return -1;
    }
  }
  if (x.length() == 2 && x.charAt(1) == u'=') return x.charAt(0) == u'>' ? 3 : x.charAt(0) == u'<' ? 4 : -1;
  if (x.length() == 2 && x.charAt(0) == u'<' && x.charAt(1) == u'>') return 5;
  return -1;
}

// Rows: classes 0 to 18; columns: classes 1 to 19.
const char* const kRelations[19] = {
    // > < >=<=<> = & + - % / * ( ) u s o f E
    "SSSSSSSSSSSSSXSSSSM",  // $B
    "RXXXXXSSSSSSSRSSSXR",  // >
    "XRXXXXSSSSSSSRSSSXR",  // <
    "XXRXXXSSSSSSSRSSSXR",  // >=
    "XXXRXXSSSSSSSRSSSXR",  // <=
    "XXXXRXSSSSSSSRSSSXR",  // <>
    "XXXXXRSSSSSSSRSSSXR",  // =
    "RRRRRRRSSSSSSRSSSXR",  // &
    "RRRRRRRRSSSSSRSXSXR",  // +
    "RRRRRRRRRSSSSRSXSXR",  // -
    "RRRRRRRRRRSSSRSXSXR",  // %
    "RRRRRRRRRRRSSRSXSXR",  // /
    "RRRRRRRRRRRRSRSXSXR",  // *
    "SSSSSSSSSSSSSMSSSXX",  // (
    "RRRRRRRRRRRRXRXXXXR",  // )
    "RRRRRRRRRRRRSRXXSSR",  // u-
    "RRRRRRRXXXXXXRXXXXR",  // str
    "RRRRRRRRRRRRXRXXXXR",  // opd
    "XXXXXXXSXXXXSXXXXXX",  // fn
};

// S shifts the next token, R reduces what is on the stack, M shifts within the same handle ("("
// with ")", $B with $E) and X is an error. With + on the stack, * gives S, so 2+3*4 multiplies
// first; a second + gives R, so equal operators group from the left. Different comparisons in a
// row are refused, as in 1<2>3. A string literal may stand beside & and the comparisons, but not
// beside + - % / *.
char Relation(int left, int right) {
  if (left < 0 || left > 18 || right < 1 || right > 19) return 'X';
  // Columns begin at class 1, because $B is never the next token.
  return kRelations[left][right - 1];
}

UnicodeString ShownText(const CToken* t) {
  if (!t || t->m_kind == kTokenBegin || t->m_kind == kTokenEnd) return UnicodeString();
  return t->m_text;
}

// The kinds are those of GetNodeKindName. 8 and 9 are absent because Reduce handles brackets and
// unary minus apart; 0 means no binary operator.
int32_t BinaryKind(const UnicodeString& op) {
  static const struct {
    const char16_t* text;
    int32_t kind;
  } kOps[] = {{u"+", 2},  {u"-", 3},  {u"*", 4},  {u"/", 5},  {u"%", 6},  {u"&", 7},
              {u"=", 10}, {u"<", 11}, {u">", 12}, {u"<=", 13}, {u">=", 14}, {u"<>", 15}};
  for (const auto& o : kOps)
    if (op == o.text) return o.kind;
  return 0;
}

// Token lists by text: a recalculation reads the same formulas (variables'
// formulas, function arguments such as "C1", formulas copied from box to
// box) many times over. Tokenizing depends on the text alone, so entries
// never go stale; a text that fails to tokenize is never stored. Parses of
// the text go with its tokens: a parse also depends on the object's name and
// the variable map's formulas, and is kept with both.
struct CachedToken {
  int32_t kind;
  int32_t value;
  int32_t start;
  int32_t end;
  UnicodeString text;
};
// One finished tree of a text. Later requests get this same tree, not a copy.
struct KeptParse {
  UnicodeString name;
  uint64_t stamp;  // the map's formula stamp, 0 without a map
  std::shared_ptr<CFormulaNodeTop> top;
};
constexpr size_t kMaxParsesPerText = 8;
struct TokenList {
  std::vector<CachedToken> tokens;
  int32_t callCounter = 1;
  // Mutable because lists are shared as const: the tokens stay fixed while ParsedFormula adds
  // trees.
  mutable std::vector<KeptParse> parses;
  auto begin() const { return tokens.begin(); }
  auto end() const { return tokens.end(); }
  size_t size() const { return tokens.size(); }
  const CachedToken& operator[](size_t i) const { return tokens[i]; }
};

struct TextHash {
  size_t operator()(const UnicodeString& s) const { return static_cast<size_t>(s.hashCode()); }
};

// Token lists and parses are kept the second time they are asked for, so a
// recalculation whose formulas never come again keeps nothing.
struct FormulaStore {
  std::unordered_map<UnicodeString, std::shared_ptr<const TokenList>, TextHash> lists;
  // Total length of the texts in lists, counted for the limit in TokensOf.
  size_t chars = 0;
  // The latest list not kept, for the context that parses it next.
  UnicodeString lastText;
  std::shared_ptr<const TokenList> last;
  // Keys asked for once, one a slot: a collision keeps an answer early, never a wrong one.
  static constexpr size_t kRecent = 8192;
  std::vector<uint64_t> recent = std::vector<uint64_t>(kRecent);

  // True when the key still sits in its slot from an earlier call. A different key in that slot is
  // overwritten, and its own count starts afresh.
  bool askedBefore(uint64_t key) {
    key |= 1;  // an empty slot is 0
    uint64_t& slot = recent[key % kRecent];
    if (slot == key) return true;
    slot = key;
    return false;
  }
};

FormulaStore& Store() {
  // The main thread's store ends with the process, which frees it without walking its entries.
  struct Holder {
    FormulaStore* store = new FormulaStore;
    ~Holder() {
      // On Linux the two ids are equal on the main thread alone; the store of any other thread is
      // deleted when that thread ends.
      if (gettid() != getpid()) delete store;
    }
  };
  thread_local Holder holder;
  return *holder.store;
}

// A first request tokenizes the text and leaves the list in last, where an immediate repeat finds
// it without being counted. If the text comes back after others, it is tokenized once more and
// then kept in lists.
std::shared_ptr<const TokenList> TokensOf(const UnicodeString& text) {
  FormulaStore& s = Store();
  auto it = s.lists.find(text);
  if (it != s.lists.end()) return it->second;
  if (s.last && s.lastText == text) return s.last;
  CTokenizerExp tk(text);
  auto list = std::make_shared<TokenList>();
  list->tokens.reserve(tk.m_tokens.size());
  for (const auto& t : tk.m_tokens)
    list->tokens.push_back(CachedToken{t->m_kind, t->m_value, t->m_start, t->m_end, t->m_text});
  list->callCounter = tk.m_callCounter;
  if (!s.askedBefore(static_cast<uint32_t>(text.hashCode()))) {
    s.lastText = text;
    s.last = list;
    return list;
  }
  // At 4096 lists, or above 4,194,304 characters, the whole map is emptied before the new entry
  // goes in. Lists still in use live on through their shared_ptr.
  if (s.lists.size() >= 4096 || s.chars > (1u << 22)) s.lists.clear(), s.chars = 0;
  s.chars += static_cast<size_t>(text.length());
  s.lists.emplace(text, list);
  return list;
}

struct ValueStack {
  UnicodeString values[CFormulaValueStack::kCapacity];
  int32_t depth = 0;
};
thread_local ValueStack g_stack;

}  // namespace

// Returns the tree kept for the same text, name and stamp, or parses anew. The name matters
// because the circular check starts from it, the stamp because variables' formulas are built into
// the tree.
std::shared_ptr<CFormulaNodeTop> ParsedFormula(const UnicodeString& name, const UnicodeString& formula,
                                               CFormulaVariableMap* map) {
  const uint64_t stamp = map ? map->GetFormulaStamp() : 0;
  const std::shared_ptr<const TokenList> list = TokensOf(formula);
  for (const KeptParse& k : list->parses)
    if (k.stamp == stamp && k.name == name) return k.top;
  CFormulaFactory factory(map);
  CFormulaContext context(name, formula, &factory);
  auto top = std::make_shared<CFormulaNodeTop>();
  // Without tokens the tree stays empty, and its Execute leaves the output as it was.
  if (context.HasTokens()) top->Parse(context);
  // A collision in this key just keeps a tree early: the lookup above compares stamp and name in
  // full.
  const uint64_t parseKey = (uint64_t(uint32_t(formula.hashCode())) << 32 | uint32_t(name.hashCode())) ^
                            (stamp * 0x9e3779b97f4a7c15ull) ^ 0x8000000000000000ull;
  if (!Store().askedBefore(parseKey)) return top;
  std::vector<KeptParse>& parses = list->parses;
  // With eight trees held, the oldest makes room.
  if (parses.size() >= kMaxParsesPerText) parses.erase(parses.begin());
  parses.push_back(KeptParse{name, stamp, top});
  return top;
}

// ---- value stack

void CFormulaValueStack::Push(const UnicodeString& value) {
  // Clearing before the throw leaves an empty stack for the next evaluation.
  if (g_stack.depth >= kCapacity) {
    Clear();
    throw CFormulaException(3, 2, FormulaWord(kWordFormula));
  }
  g_stack.values[g_stack.depth++] = value;
}

void CFormulaValueStack::Push(UnicodeString&& value) {
  if (g_stack.depth >= kCapacity) {
    Clear();
    throw CFormulaException(3, 2, FormulaWord(kWordFormula));
  }
  g_stack.values[g_stack.depth++] = std::move(value);
}

UnicodeString CFormulaValueStack::Pop() {
  if (g_stack.depth <= 0) throw CFormulaException(3, 2, FormulaWord(kWordFormula));
  UnicodeString v = std::move(g_stack.values[--g_stack.depth]);
  // A moved-from UnicodeString may be left bogus; remove makes the slot a usable empty string
  // again.
  g_stack.values[g_stack.depth].remove();
  return v;
}

void CFormulaValueStack::Clear() {
  // Slots at depth and above are empty already, since Pop clears what it takes.
  for (int32_t i = 0; i < g_stack.depth; ++i) g_stack.values[i].remove();
  g_stack.depth = 0;
}

int32_t CFormulaValueStack::GetDepth() { return g_stack.depth; }

// ---- factory

std::unique_ptr<CFormulaExecutor> CFormulaFactory::Create(int32_t kind, const std::vector<UnicodeString>& names) {
  // Stays null for a kind outside the three ranges; the nodes turn that into a syntax error.
  std::unique_ptr<CFormulaExecutor> e;
  if (kind == 0 || kind == 1) e = std::make_unique<CFormulaExecutorOperand>(m_pVariableMap, kind, names);
  else if (kind >= 2 && kind <= 99) e = std::make_unique<CFormulaExecutorOperation>(m_pVariableMap, kind, names);
  else if (kind >= kFnFirst && kind <= kFnLast) {
    e = std::make_unique<CFormulaExecutorFunction>(m_pVariableMap, kind, names);
    // For a function, names[1] is the text of the call with its number from the scan, such as F$2.
    if (names.size() > 1) e->m_callName = names[1];
  }
  return e;
}

UnicodeString GetNodeKindName(int32_t kind) {
  // Indexed by kind, so the order has to follow the numbers used in BinaryKind and Reduce: 7 is
  // AMPER, 9 is UMIN.
  static const char16_t* const kNames[] = {u"OPE", u"STR", u"ADD", u"SUB", u"MUL", u"DIV", u"MOD", u"AMPER",
                                           u"PAR", u"UMIN", u"EQ", u"LT", u"GT", u"LTEQ", u"GTEQ", u"NOTEQ"};
  if (kind >= 0 && kind <= 15) return UnicodeString(kNames[kind]);
  return GetFunctionName(kind);
}

// ---- context

CFormulaContext::CFormulaContext(const UnicodeString& name, const UnicodeString& formula,
                                 CFormulaBaseExecutorFactory* factory, int32_t depth)
    : m_formula(formula), m_name(name), m_pFactory(factory), m_names(4), m_depth(depth) {
  // The depth grows by one for each level of function arguments, which bounds the recursion of the
  // parse.
  if (depth > kMaxCallDepth) ThrowFormulaTooLarge();
  const std::shared_ptr<const TokenList> list = TokensOf(formula);
  std::vector<std::unique_ptr<CToken>> tokens;
  tokens.reserve(list->size());
  for (const CachedToken& c : *list) {
    // The context needs its own copies: Reduce rewrites the kind and text of tokens, while the
    // cached list must stay as scanned.
    tokens.push_back(std::make_unique<CToken>(c.kind, c.value, c.start, c.text));
    tokens.back()->m_end = c.end;
  }
  m_tokenizer = std::make_unique<CTokenizerExp>(formula, std::move(tokens), list->callCounter);
  // Done before the expansion, which would follow a circle up to the token limit and report a too
  // large formula instead. Arguments are parsed with an empty name and skip this.
  if (!m_name.isEmpty()) CheckCircular();
  ExpandVariables();
  // Reading starts over, so that $B is the current token when Parse begins.
  m_tokenizer->Reset();
  Advance();
}

// Walks the names depth first with frames of its own, so a long chain of variables does not use up
// the call stack. With C1 as "=C2+1" and C2 as "=C1", first C1 and then C2 go on the path; the
// operand C1 found in C2 is on it already, so the formula is circular.
void CFormulaContext::CheckCircular() {
  CFormulaVariableMap* map = m_pFactory ? m_pFactory->GetVariableMap() : nullptr;
  auto drop = [](UnicodeString f) {
    if (f.startsWith(u"=")) f.remove(0, 1);
    return f;
  };
  struct Frame {
    UnicodeString name;  // upper case
    std::vector<UnicodeString> operands;
    size_t next = 0;
  };
  std::set<UnicodeString> onPath, done;
  std::vector<Frame> frames;
  auto circular = [&]() { throw CFormulaException(1, 3, FormulaWord(kWordFormula) + u" " + Quoted(m_formula)); };
  // Enters a name; false when its formula is empty.
  // own: the formula's tokens when they stand for the text without its "=".
  auto enter = [&](const UnicodeString& upperName, const UnicodeString& formula,
                   const std::vector<std::unique_ptr<CToken>>* own) {
    if (formula.isEmpty() || (formula.length() == 1 && formula.charAt(0) == u'=')) return false;
    UnicodeString f = drop(formula);
    if (f.isEmpty()) return false;
    onPath.insert(upperName);
    Frame fr;
    fr.name = upperName;
    UnicodeString whole = Upper(f);
    // Catches at entry a formula that is nothing but a name on the path, such as C1 holding "=C1".
    if (onPath.count(whole)) circular();
    if (own) {
      for (const auto& t : *own)
        if (t->m_kind == kTokenOperand) fr.operands.push_back(Upper(t->m_text));
    } else {
      for (const CachedToken& t : *TokensOf(f))
        if (t.kind == kTokenOperand) fr.operands.push_back(Upper(t.text));
    }
    frames.push_back(std::move(fr));
    return true;
  };
  // Without its "=" a formula tokenizes to the same operands, except when its
  // one token is an operator: alone that is an error only without the "=".
  const auto& own = m_tokenizer->m_tokens;
  enter(Upper(m_name), m_formula, own.size() == 3 ? nullptr : &own);
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next >= top.operands.size()) {
      // The name leaves the path but is remembered as done: a variable used in several places is
      // no circle and is not walked twice.
      onPath.erase(top.name);
      done.insert(top.name);
      frames.pop_back();
      continue;
    }
    const UnicodeString op = std::move(top.operands[top.next++]);  // (top may move in enter)
    if (onPath.count(op)) circular();
    // Without a map no formula can be followed, so just a direct reference to the own name is
    // found.
    if (done.count(op) || !map) continue;
    // A name without formula is looked up again where it recurs: cheaper than keeping it.
    if (const UnicodeString* formula = map->FormulaOf(op)) enter(op, *formula, nullptr);
  }
}

void CFormulaContext::ExpandVariables() {
  CFormulaVariableMap* map = m_pFactory ? m_pFactory->GetVariableMap() : nullptr;
  if (!map || m_tokenizer->m_tokens.empty()) return;
  bool any = false;
  for (const auto& t : m_tokenizer->m_tokens)
    if (t->m_kind == kTokenOperand && map->HasFormula(t->m_text)) any = true;
  // A formula without such names keeps its tokens; nothing is rebuilt.
  if (!any) return;
  // Each variable's formula stands in place of its name, and is read again,
  // so that names inside it are expanded too. Frames share the cached token
  // lists; a token is made only when it reaches the output, and every frame
  // adds at least its "(" to the output, so both stay within the limit.
  struct Frame {
    std::shared_ptr<const TokenList> list;
    size_t next = 0;
    int32_t start = -1;
  };
  std::vector<std::unique_ptr<CToken>> in = std::move(m_tokenizer->m_tokens);
  std::vector<std::unique_ptr<CToken>> out;
  std::vector<Frame> frames;
  size_t inNext = 0;
  // The map does not change during the expansion: each name's list is looked up once.
  std::map<UnicodeString, std::shared_ptr<const TokenList>> byName;
  auto expand = [&](const CToken& t, int32_t start) {
    if (t.m_kind != kTokenOperand) return false;
    const UnicodeString key = Upper(t.m_text);
    auto it = byName.find(key);
    if (it == byName.end()) {
      // A null list is stored as well and marks a name without a formula.
      std::shared_ptr<const TokenList> list;
      if (map->HasFormula(t.m_text)) {
        UnicodeString f = map->GetFormula(t.m_text);
        // The = has to go, because the tokenizer refuses it after an opening bracket. The brackets
        // keep the variable's formula in one piece: with C1 as "=1+2", C1*2 becomes (1+2)*2 and
        // not 1+2*2.
        if (f.startsWith(u"=")) f.remove(0, 1);
        list = TokensOf(UnicodeString(u"(") + f + u")");
      }
      it = byName.emplace(key, list).first;
    }
    if (!it->second) return false;
    frames.push_back(Frame{it->second, 0, start});
    return true;
  };
  auto emit = [&](std::unique_ptr<CToken> t) {
    if (out.size() >= kMaxFormulaTokens) ThrowFormulaTooLarge();
    out.push_back(std::move(t));
  };
  while (!frames.empty() || inNext < in.size()) {
    if (frames.empty()) {
      std::unique_ptr<CToken> t = std::move(in[inNext++]);
      if (!expand(*t, t->m_start)) emit(std::move(t));
      continue;
    }
    Frame& top = frames.back();
    if (top.next >= top.list->size()) {
      frames.pop_back();
      continue;
    }
    const CachedToken& c = (*top.list)[top.next++];
    // The outer formula brings its own marks; a second pair in the middle would break the parse.
    if (c.kind == kTokenBegin || c.kind == kTokenEnd) continue;
    // Tokens from a variable take the position of its name in the outer formula, at every level of
    // nesting.
    auto t = std::make_unique<CToken>(c.kind, c.value, top.start, c.text);
    // Copied first, because expand may grow frames and leave top dangling.
    const int32_t start = top.start;
    if (!expand(*t, start)) emit(std::move(t));
  }
  m_tokenizer->m_tokens = std::move(out);
}

// ---- parse

void CFormulaNodeTop::Parse(CFormulaContext& context) {
  m_list = std::make_unique<CFormulaNodeExpressionList>();
  m_list->Parse(context);
}

void CFormulaNodeTop::Execute(UnicodeString& out) {
  if (m_list) m_list->Execute(out);
}

void CFormulaNodeExpressionList::Parse(CFormulaContext& ctx) {
  if (!ctx.m_pCurrent) ThrowSyntax(kWordSyntax, UnicodeString());
  // The first token, $B, goes on the stack without a test. m_stack holds plain pointers to the
  // context's tokens, so the context has to outlive the parse.
  m_stack.push_back(ctx.m_pCurrent);
  ctx.Advance();
  for (;;) {
    int top = static_cast<int>(m_stack.size()) - 1;
    while (top >= 0 && m_stack[top]->m_kind == kTokenReduced) --top;
    CToken* t = top >= 0 ? m_stack[top] : nullptr;
    CToken* l = ctx.m_pCurrent;
    if (!t || !l) ThrowSyntax(kWordSyntax, ShownText(t));
    if (t->m_kind == kTokenBegin && l->m_kind == kTokenEnd) {
      // At the end exactly $B and one value must be left.
      if (m_stack.size() != 2) ThrowSyntax(kWordSyntax, UnicodeString());
      m_stack.clear();
      return;
    }
    // A call is parsed whole by its own node and then stands on the stack as one value, so a
    // function token never takes part in the relations.
    if (l->m_kind == kTokenFunction) {
      CToken* fn = l;
      ctx.Advance();
      if (!ctx.m_pCurrent || ctx.m_pCurrent->m_text != u"(")
        throw CFormulaException(2, 3, FormulaWord(kWordFunction) + u" " +
                                          Quoted(fn->m_text + u" , " + ShownText(ctx.m_pCurrent)));
      ctx.m_names.assign(4, UnicodeString());
      ctx.m_names[1] = fn->m_text;
      auto node = std::make_unique<CFormulaNodeFunction>(fn->m_value);
      node->Parse(ctx);
      m_nodes.push_back(std::move(node));
      fn->m_kind = kTokenReduced;
      m_stack.push_back(fn);
      continue;
    }
    char rel = Relation(ClassOf(*t), ClassOf(*l));
    if (rel == 'S' || rel == 'M') {
      m_stack.push_back(l);
      ctx.Advance();
    } else if (rel == 'R') {
      // The next token is not consumed but compared again with what the reduction leaves. In this
      // way 1+2*3 yields the nodes 1, 2, 3, *, +.
      Reduce(ctx);
    } else {
      UnicodeString a = ShownText(t), b = ShownText(l);
      UnicodeString inner = a.isEmpty() ? b : b.isEmpty() ? a : a + u", " + b;
      ThrowSyntax(kWordSyntax, inner);
    }
  }
}

void CFormulaNodeExpressionList::Reduce(CFormulaContext& ctx) {
  int o = static_cast<int>(m_stack.size()) - 1;
  while (o >= 0 && m_stack[o]->m_kind == kTokenReduced) --o;
  int p = -1;
  // Moves down while neighbours are related by M, so that both brackets fall into one handle. With
  // $B ( v ) on the stack it goes from ")" to "(", finds S between $B and "(", and stops with p at
  // $B: the handle is ( v ).
  while (o >= 0) {
    p = o - 1;
    while (p >= 0 && m_stack[p]->m_kind == kTokenReduced) --p;
    if (p < 0) break;
    if (Relation(ClassOf(*m_stack[p]), ClassOf(*m_stack[o])) != 'M') break;
    o = p;
  }
  if (p < 0) ThrowSyntax(kWordSyntax, UnicodeString());
  // The handle: the tokens above p (read before the stack is cut back).
  CToken* const* h = m_stack.data() + p + 1;
  const size_t handle = m_stack.size() - static_cast<size_t>(p) - 1;
  ctx.m_names.assign(4, UnicodeString());
  int32_t kind = -1;
  CToken* result = nullptr;
  auto isExpr = [](const CToken* t) { return t->m_kind == kTokenReduced; };
  if (handle == 1) {
    // An operator without operands, such as the minus in the formula "=-", fails here.
    CToken* a = h[0];
    if (a->m_kind != kTokenOperand && a->m_kind != kTokenString)
      ThrowSyntax(kWordOperand, a->m_text);
    kind = a->m_kind == kTokenOperand ? 0 : 1;
    ctx.m_names[1] = a->m_text;
    a->m_kind = kTokenReduced;
    result = a;
  } else if (handle == 2) {
    if (!(h[0]->m_kind == kTokenUnaryMinus && isExpr(h[1])))
      ThrowSyntax(kWordFormula, h[0]->m_text + u", " + h[1]->m_text);
    kind = 9;
    ctx.m_names[1] = u"-";
    ctx.m_names[2] = h[1]->m_text;
    h[0]->m_kind = kTokenReduced;
    // The token kept as result carries the text of the whole expression from now on, so later
    // messages can show it.
    h[0]->m_text = Short(UnicodeString(u"-") + h[1]->m_text);
    result = h[0];
  } else if (handle == 3) {
    int32_t bin = isExpr(h[0]) && isExpr(h[2]) && !isExpr(h[1]) ? BinaryKind(h[1]->m_text) : 0;
    if (bin && h[1]->m_kind != kTokenString && h[1]->m_kind != kTokenOperand) {
      kind = bin;
      // The names are taken before h[2] gets the combined text.
      ctx.m_names[1] = h[0]->m_text;
      ctx.m_names[3] = h[2]->m_text;
      // Comparisons are shown as #, so 1<2 reads 1#2 in later messages.
      UnicodeString op = bin <= 7 ? h[1]->m_text : UnicodeString(u"#");
      h[2]->m_text = Short(h[0]->m_text + op + h[2]->m_text);
      result = h[2];
    } else if (h[0]->m_kind == u'(' && h[0]->m_text == u"(" && isExpr(h[1]) && h[2]->m_text == u")" &&
               h[2]->m_kind == u')') {
      kind = 8;
      h[1]->m_text = Short(UnicodeString(u"(") + h[1]->m_text + u")");
      ctx.m_names[2] = h[1]->m_text;
      result = h[1];
    } else {
      ThrowSyntax(kWordFormula, h[0]->m_text + u", " + h[1]->m_text + u", " + h[2]->m_text);
    }
  } else {
    ThrowSyntax(kWordSyntax, h[0]->m_text);
  }
  // One value token takes the place of the handle, and p becomes the left neighbour for the next
  // relation.
  m_stack.resize(p + 1);
  m_stack.push_back(result);
  auto node = std::make_unique<CFormulaNodeExpression>(kind);
  node->Parse(ctx);
  m_nodes.push_back(std::move(node));
}

void CFormulaNodeExpression::Parse(CFormulaContext& ctx) {
  // A missing factory and a kind that Create does not know both end in the same syntax error.
  if (ctx.m_pFactory) m_executor = ctx.m_pFactory->Create(m_kind, ctx.m_names);
  if (!m_executor) ThrowSyntax(kWordSyntax, GetNodeKindName(m_kind));
}

void CFormulaNodeFunction::Parse(CFormulaContext& ctx) {
  std::vector<UnicodeString> names = ctx.m_names;
  m_arguments = std::make_unique<CFormulaNodeArgumentList>(m_kind);
  m_arguments->Parse(ctx);
  // Counted after the parse, when empty places between commas have already been left out.
  if (!CheckArgumentCount(m_kind, static_cast<int32_t>(m_arguments->m_arguments.size())))
    throw CFormulaException(2, 6, FormulaWord(kWordFunction) + u" " + Quoted(GetFunctionName(m_kind)) + u" ");
  if (ctx.m_pFactory) m_executor = ctx.m_pFactory->Create(m_kind, names);
  if (!m_executor) ThrowSyntax(kWordSyntax, GetNodeKindName(m_kind));
}

void CFormulaNodeArgumentList::Parse(CFormulaContext& ctx) {
  UnicodeString text;
  int32_t depth = 0;
  for (;;) {
    // The opening bracket is the current token on entry, so the first step passes it.
    ctx.Advance();
    CToken* l = ctx.m_pCurrent;
    if (!l) throw CFormulaException(2, 3, UnicodeString(u" ") + Quoted(UnicodeString(u"(")));
    // Kinds are compared, not texts, so a comma inside a string literal does not split the
    // arguments.
    bool comma = l->m_kind == u',';
    bool close = l->m_kind == u')';
    // Commas and brackets deeper down go into the argument's text: F(1,G(2,3)) has the two
    // arguments 1 and G(2,3).
    if ((comma || close) && depth == 0) {
      // An empty place is passed over, so F(,1) has one argument.
      if (!text.isEmpty()) {
        // The text is tokenized and parsed as a formula of its own. Its tokens end with sub, which
        // is possible because the parse has cleared its stack of pointers to them by then.
        CFormulaContext sub(UnicodeString(), text, ctx.m_pFactory, ctx.m_depth + 1);
        auto arg = std::make_unique<CFormulaNodeArgument>();
        arg->Parse(sub);
        m_arguments.push_back(std::move(arg));
        text.remove();
      }
      if (close) {
        // Steps past the closing bracket, so the caller goes on with the token after the call.
        ctx.Advance();
        return;
      }
      continue;
    }
    if (close) --depth;
    else if (l->m_kind == u'(') ++depth;
    text += l->m_text;
    // Expanded variables and ranges can make this text longer than the formula that was typed, so
    // the length is tested here as well.
    if (text.length() > kMaxFormulaLength) ThrowFormulaTooLarge();
  }
}

void CFormulaNodeArgument::Parse(CFormulaContext& ctx) {
  m_list = std::make_unique<CFormulaNodeExpressionList>();
  m_list->Parse(ctx);
}

// ---- evaluation

void CFormulaNodeExpressionList::Execute(UnicodeString& out) {
  UnicodeString ignored;
  // For 1+2*3 the stack grows to 1 2 3, shrinks to 1 6 and ends as 7. The Pop below takes this
  // list's own result; values of an outer list stay underneath.
  for (auto& n : m_nodes) n->Execute(ignored);
  out = CFormulaValueStack::Pop();
}

void CFormulaNodeExpression::Execute(UnicodeString&) {
  // The executor's own vector, emptied: no allocation per evaluation.
  std::vector<UnicodeString>& v = m_executor->m_values;
  v.resize(4);
  for (UnicodeString& s : v) s.remove();
  // The slots match those of m_names in Reduce: 2 for a single input, 1 and 3 for left and right.
  // Operands and strings pop nothing.
  if (m_kind == 8 || m_kind == 9) {
    v[2] = CFormulaValueStack::Pop();
  } else if ((m_kind >= 2 && m_kind <= 7) || (m_kind >= 10 && m_kind <= 15)) {
    // The right operand was pushed last and comes off first: for 5-3, v[3] gets 3 and v[1] gets 5.
    v[3] = CFormulaValueStack::Pop();
    v[1] = CFormulaValueStack::Pop();
  }
  UnicodeString result;
  m_executor->Execute(result);
  CFormulaValueStack::Push(std::move(result));
}

void CFormulaNodeArgument::Execute(UnicodeString& out) { m_list->Execute(out); }

void CFormulaNodeArgumentList::Execute(UnicodeString&) {
  // Values gather in the order of the arguments. Each argument pops its own result, so the stack
  // is as deep afterwards as before.
  m_values.clear();
  for (auto& a : m_arguments) {
    UnicodeString v;
    a->Execute(v);
    m_values.push_back(std::move(v));
  }
}

void CFormulaNodeFunction::Execute(UnicodeString&) {
  UnicodeString ignored;
  m_arguments->Execute(ignored);
  // The executor takes the values over without copying; the clear then puts the moved-from vector
  // into a known empty state.
  m_executor->m_values = std::move(m_arguments->m_values);
  m_arguments->m_values.clear();
  UnicodeString result;
  m_executor->Execute(result);
  CFormulaValueStack::Push(std::move(result));
}
