// PostScript run on the parser's object stack: the calculator words of type 4 functions,
// procedures read straight from the program text, and the dictionary and resource words
// that CMap programs use.
#include <cmath>
#include <algorithm>
#include <cstring>

#include "pdfcore/qxpdfparser.h"

namespace QXPDFNS {
namespace {

constexpr double kPsPi = 3.141592653589793;
// Divisors smaller than this in magnitude count as zero in div.
constexpr float kPsEpsilon = 1.1920929e-7f;

UnicodeString psText(const char* s) { return UnicodeString(s, -1, UnicodeString::kInvariant); }
UnicodeString psText(const std::string& s) {
  return UnicodeString(s.data(), static_cast<int32_t>(s.size()), UnicodeString::kInvariant);
}

QXPDFObjectPtr psReal(double v) { return new QXPDFObjectReal(static_cast<float>(v)); }
QXPDFObjectPtr psInteger(int64_t v) { return new QXPDFObjectInteger(static_cast<int32_t>(v)); }
QXPDFObjectPtr psBoolean(bool v) { return new QXPDFObjectBool(v); }

// A null pointer is no procedure, so callers need no test of their own.
bool isPsProcedure(const QXPDFObjectPtr& o) { return o && o->getObjectType() == QXPDFObjectTypeType4Func; }

}  // namespace

// Reports through the reporter when there is one and otherwise just returns the code. The word is
// passed on for 1194 and 1195 only; 1061 always names the missing brace, and other codes carry
// just a position.
int32_t QXPDFParser::warnProgram(int32_t code, int32_t position, const std::string& word) {
  QXPDFReporter* r = reporter();
  if (!r) return code;
  if (code == 1194 || code == 1195) return r->reportError(code, position, psText(word), UnicodeString());
  if (code == 1061) return r->reportError(code, position, psText("}"), UnicodeString());
  return r->reportError(code, position);
}

// Only objects above floor_ count as operands: with floor_ at 2 and three objects on the stack,
// one is available. On a shortage the callers leave the stack untouched and go on, so the word has
// no effect beyond the warning.
bool QXPDFParser::hasOperands(size_t count) {
  if (stack_.size() >= floor_ + count) return true;
  warnProgram(1191, 0, std::string());
  return false;
}

// When the stack is full the object is dropped with a warning and the program carries on. Words
// that first take off as many objects as they put back may push directly, since they cannot grow
// the stack.
bool QXPDFParser::pushResult(const QXPDFObjectPtr& object, const std::string& word, int32_t position) {
  // Copying doubles the stack; the bound keeps every word's work and memory small.
  if (stack_.size() >= MAX_OPERANDS) {
    warnProgram(1195, position, word);
    return false;
  }
  stack_.push_back(object);
  return true;
}

// Runs from where the lexer stands, which must be just past the opening brace; start is only
// recorded in the returned object and is not sought. Results are left on stack_, and the return
// value merely describes the procedure.
QXPDFObjectPtr QXPDFParser::runProcedure(int32_t start) {
  settleNumbers();
  QXPDFObjectPtr result(new QXPDFObjectType4Func(static_cast<uint32_t>(start), static_cast<uint32_t>(start)));
  if (!lexer_) return result;
  // if and ifelse come back here through executeOperator and runPushed, so nested bodies use the
  // native stack; this limit bounds that recursion.
  if (runDepth_ >= MAX_PROCEDURE_DEPTH) {
    // Too deep to run: the procedure is passed over.
    warnProgram(1194, lexer_->getTokenPosition(), "{");
    skipProcedure();
    return result;
  }
  ++runDepth_;
  // The destructor lowers the depth again on every way out of the loop.
  struct Leave {
    int32_t& depth;
    ~Leave() { --depth; }
  } leave{runDepth_};
  // With -3 on the stack, the body "dup 0 lt { neg } if }" makes -3 -3, then -3 true, then adds
  // the inner procedure; if removes that and the condition and runs neg, which leaves 3.
  for (;;) {
    const int32_t kind = lexer_->nextToken(0);
    const int32_t pos = lexer_->getTokenPosition();
    switch (kind) {
      case QXPDFTokenPercent:
        lexer_->skipLine();
        continue;
      case QXPDFTokenInteger:
        // Integers are pushed as reals too, so values beyond 24 bits are rounded: 16777217 becomes
        // 16777216. Words that need whole numbers convert back with getInteger.
        pushResult(new QXPDFObjectReal(static_cast<float>(lexer_->getIntegerValue()), static_cast<uint32_t>(pos)),
                   lexer_->tokenText(), pos);
        continue;
      case QXPDFTokenReal:
        pushResult(new QXPDFObjectReal(lexer_->getRealValue(), static_cast<uint32_t>(pos)), lexer_->tokenText(), pos);
        continue;
      case QXPDFTokenKeyword: {
        const std::string word = lexer_->tokenText();
        // The false argument keeps the dictionary and resource words out of procedures, where they
        // are reported as unknown.
        if (!executeOperator(word, pos, false)) warnProgram(1194, pos, word);
        continue;
      }
      case QXPDFTokenBraceOpen: {
        // The position must be taken before skipProcedure moves on, because runPushed later starts
        // from it.
        const int32_t after = lexer_->getPosition();
        pushResult(new QXPDFObjectType4Func(static_cast<uint32_t>(after), static_cast<uint32_t>(pos)), "{", pos);
        // The body is skipped even if the push was refused; otherwise its words would run as part
        // of the outer procedure.
        skipProcedure();
        continue;
      }
      case QXPDFTokenBraceClose:
        return result;
      case QXPDFTokenEnd:
        warnProgram(1061, pos, std::string());
        return result;
      case QXPDFTokenParenOpen:
        // The whole string is consumed before the warning, so that its contents are not taken for
        // words of the procedure.
        lexer_->readLiteralString(false);
        warnProgram(1194, pos, "(" + lexer_->tokenText() + ")");
        continue;
      case QXPDFTokenLess:
        lexer_->readHexString();
        warnProgram(1194, pos, "<" + lexer_->tokenText() + ">");
        continue;
      case QXPDFTokenSlash:
        lexer_->readName();
        warnProgram(1194, pos, "/" + lexer_->tokenText());
        continue;
      default:
        warnProgram(1194, pos, lexer_->tokenText());
        continue;
    }
  }
}

void QXPDFParser::skipProcedure() {
  // Counts braces without building anything, so that nesting costs no stack.
  int64_t open = 1;
  while (open > 0) {
    switch (lexer_->nextToken(0)) {
      case QXPDFTokenBraceOpen: ++open; break;
      case QXPDFTokenBraceClose: --open; break;
      case QXPDFTokenPercent: lexer_->skipLine(); break;
      // Strings, names and comments are read as units because a brace inside them, as in "(})",
      // must not be counted.
      case QXPDFTokenParenOpen: lexer_->readLiteralString(false); break;
      case QXPDFTokenLess: lexer_->readHexString(); break;
      case QXPDFTokenSlash: lexer_->readName(); break;
      case QXPDFTokenEnd:
        warnProgram(1061, lexer_->getTokenPosition(), std::string());
        return;
      default: break;
    }
  }
}

// The caller must have checked isPsProcedure, since the cast is unchecked. The mark sets the lexer
// to the body for the length of this call.
void QXPDFParser::runPushed(const QXPDFObjectPtr& procedure) {
  const auto* p = static_cast<const QXPDFObjectType4Func*>(procedure.get());
  QXPDFLexerMark mark(*lexer_, static_cast<int32_t>(p->offset));
  runProcedure(static_cast<int32_t>(p->offset));
}

// Returns whether the word is known, not whether it worked: a known word with missing or wrong
// operands warns and still returns true. The dictionary and resource words in the second switch
// are known only when program is set.
bool QXPDFParser::executeOperator(const std::string& word, int32_t position, bool program) {
  settleNumbers();
  const QXPDFName atom(word);
  // top(0) is the last object pushed. It returns a reference into the stack, so objects needed
  // after a pop or a push must be copied out first.
  const auto top = [this](size_t i) -> QXPDFObjectPtr& { return stack_[stack_.size() - 1 - i]; };
  // The second operand lies on top: "7 2 sub" gives b = 2 and a = 7, hence 5.
  const auto pop2 = [this](float& a, float& b) {
    b = stack_.back()->getNumber();
    stack_.pop_back();
    a = stack_.back()->getNumber();
    stack_.pop_back();
  };
  switch (static_cast<QXPDFNameEnum>(atom)) {
    case QXPDFN_abs:
    case QXPDFN_neg:
    case QXPDFN_ceiling:
    case QXPDFN_floor:
    case QXPDFN_round:
    case QXPDFN_cvi:
    case QXPDFN_truncate:
    case QXPDFN_sqrt:
    case QXPDFN_ln:
    case QXPDFN_log:
    case QXPDFN_sin:
    case QXPDFN_cos: {
      if (!hasOperands(1)) return true;
      const float x = top(0)->getNumber();
      QXPDFObjectPtr r;
      switch (static_cast<QXPDFNameEnum>(atom)) {
        case QXPDFN_abs: r = psReal(std::fabs(x)); break;
        case QXPDFN_neg: r = psReal(-x); break;
        case QXPDFN_ceiling: r = psReal(std::ceil(x)); break;
        case QXPDFN_floor: r = psReal(std::floor(x)); break;
        // Halves go up: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
        case QXPDFN_round: r = psReal(std::floor(x + 0.5f)); break;
        case QXPDFN_cvi:
        // getInteger drops the fraction toward zero, so -2.7 gives -2.
        case QXPDFN_truncate: r = psInteger(top(0)->getInteger()); break;
        case QXPDFN_sqrt:
          if (x < 0) {
            warnProgram(1195, position, word);
            r = psReal(0.0);
          } else {
            r = psReal(std::sqrt(x));
          }
          break;
        case QXPDFN_ln:
        case QXPDFN_log:
          // The negated comparison catches NaN as well as zero, negative and tiny values, none of
          // which reach the logarithm.
          if (!(x >= 2.220446e-16f)) {
            warnProgram(1195, position, word);
            r = psReal(0.0);
          } else {
            r = psReal(atom == QXPDFN_ln ? std::log(static_cast<double>(x)) : std::log10(static_cast<double>(x)));
          }
          break;
        // Angles are in degrees: 90 becomes pi / 2 and gives 1.
        case QXPDFN_sin: r = psReal(std::sin(x * kPsPi / 180.0)); break;
        default: r = psReal(std::cos(x * kPsPi / 180.0)); break;
      }
      top(0) = r;
      return true;
    }
    case QXPDFN_cvr:
      return true;
    case QXPDFN_add:
    case QXPDFN_sub:
    case QXPDFN_mul:
    case QXPDFN_div:
    case QXPDFN_exp:
    case QXPDFN_atan: {
      if (!hasOperands(2)) return true;
      float a, b;
      pop2(a, b);
      double r = 0;
      switch (static_cast<QXPDFNameEnum>(atom)) {
        case QXPDFN_add: r = a + b; break;
        case QXPDFN_sub: r = a - b; break;
        case QXPDFN_mul: r = a * b; break;
        case QXPDFN_div:
          // Written as a negation so that a NaN divisor is also refused. The result is then 0,
          // which keeps one value on the stack for the words that follow.
          if (!(std::fabs(b) >= kPsEpsilon)) {
            warnProgram(1192, 0, word);
            r = 0;
          } else {
            r = a / b;
          }
          break;
        case QXPDFN_exp: r = std::pow(static_cast<double>(a), static_cast<double>(b)); break;
        default: r = std::atan2(static_cast<double>(a), static_cast<double>(b)) * 180.0 / kPsPi; break;
      }
      stack_.push_back(psReal(r));
      return true;
    }
    case QXPDFN_idiv:
    case QXPDFN_mod:
    case QXPDFN_bitshift: {
      if (!hasOperands(2)) return true;
      // 64 bits keep the division below from overflowing when the smallest 32-bit integer is
      // divided by -1.
      const int64_t b = top(0)->getInteger();
      const int64_t a = top(1)->getInteger();
      stack_.resize(stack_.size() - 2);
      if (atom == QXPDFN_bitshift) {
        // Shifting left as unsigned lets high bits fall off without signed overflow: "7 3
        // bitshift" gives 56.
        const uint32_t u = static_cast<uint32_t>(a);
        int32_t r;
        if (b >= 0) r = static_cast<int32_t>(u << (b % 32));
        else r = static_cast<int32_t>(a) >> ((-b) % 32);
        stack_.push_back(psInteger(r));
      } else if (b == 0) {
        warnProgram(1192, 0, word);
        stack_.push_back(psReal(0.0));
      } else {
        // C++ division truncates toward zero and the remainder takes the sign of a: -7 and 2 give
        // -3 and -1.
        stack_.push_back(psInteger(atom == QXPDFN_idiv ? a / b : a % b));
      }
      return true;
    }
    case QXPDFN_eq:
    case QXPDFN_ne:
    case QXPDFN_gt:
    case QXPDFN_ge:
    case QXPDFN_lt:
    case QXPDFN_le: {
      if (!hasOperands(2)) return true;
      float a, b;
      pop2(a, b);
      bool r;
      switch (static_cast<QXPDFNameEnum>(atom)) {
        case QXPDFN_eq: r = a == b; break;
        case QXPDFN_ne: r = a != b; break;
        case QXPDFN_gt: r = a > b; break;
        case QXPDFN_ge: r = a >= b; break;
        case QXPDFN_lt: r = a < b; break;
        default: r = a <= b; break;
      }
      stack_.push_back(psBoolean(r));
      return true;
    }
    case QXPDFN_and:
    case QXPDFN_or:
    case QXPDFN_xor: {
      if (!hasOperands(2)) return true;
      // The operand types must be read before the resize removes both objects; they decide whether
      // the answer is a number or a boolean.
      const bool numbers = top(0)->isNumber() && top(1)->isNumber();
      const bool b = top(0)->isTrue();
      const bool a = top(1)->isTrue();
      stack_.resize(stack_.size() - 2);
      bool r = atom == QXPDFN_and ? (a && b) : atom == QXPDFN_or ? (a || b) : (a != b);
      stack_.push_back(numbers ? psInteger(r ? 1 : 0) : psBoolean(r));
      return true;
    }
    case QXPDFN_not: {
      if (!hasOperands(1)) return true;
      QXPDFObjectPtr& x = top(0);
      x = x->isNumber() ? psInteger(x->getNumber() == 0.0f ? 1 : 0) : psBoolean(!x->isTrue());
      return true;
    }
    case QXPDFN_true:
    case QXPDFN_false:
      pushResult(psBoolean(atom == QXPDFN_true), word, position);
      return true;
    case QXPDFN_pop:
      if (hasOperands(1)) stack_.pop_back();
      return true;
    case QXPDFN_exch:
      if (hasOperands(2)) std::swap(top(0), top(1));
      return true;
    case QXPDFN_dup: {
      if (!hasOperands(1)) return true;
      // A dictionary stays one object ("dup begin ... def" fills what is defined); a
      // number is copied, since function outputs may be changed in place later.
      QXPDFObjectPtr x = top(0);
      pushResult(x->isDictionary() ? x : x->clone(), word, position);
      return true;
    }
    case QXPDFN_copy: {
      if (!hasOperands(2)) return true;
      int64_t n = top(0)->getInteger();
      stack_.pop_back();
      // The count is already off the stack, so depth covers just the objects that may be copied; a
      // larger count is cut down to it and cannot reach below floor_.
      const int64_t depth = static_cast<int64_t>(stack_.size() - floor_);
      if (n < 1) return true;
      if (n > depth) n = depth;
      // An index stays valid while the loop pushes, where an iterator might not. The source range
      // is fixed beforehand, so "a b 2 copy" gives a b a b.
      const size_t from = stack_.size() - static_cast<size_t>(n);
      for (int64_t i = 0; i < n; ++i) {
        if (!pushResult(stack_[from + static_cast<size_t>(i)], word, position)) break;
      }
      return true;
    }
    case QXPDFN_index: {
      if (!hasOperands(2)) return true;
      int64_t n = top(0)->getInteger();
      stack_.pop_back();
      const int64_t depth = static_cast<int64_t>(stack_.size() - floor_);
      if (n < 0 || depth == 0) return true;
      // An index beyond the operands picks the deepest one: with two left, 5 becomes 1. Index 0 is
      // the top.
      if (n >= depth) n = depth - 1;
      pushResult(top(static_cast<size_t>(n)), word, position);
      return true;
    }
    case QXPDFN_roll: {
      if (!hasOperands(3)) return true;
      int64_t j = top(0)->getInteger();
      int64_t n = top(1)->getInteger();
      stack_.resize(stack_.size() - 2);
      const int64_t depth = static_cast<int64_t>(stack_.size() - floor_);
      // The window is limited to the operands above floor_, so objects of an outer level are never
      // moved.
      if (n > depth) n = depth;
      if (n <= 0 || j == 0 || (j < 0 ? -j : j) >= n) return true;
      const auto first = stack_.end() - static_cast<std::ptrdiff_t>(n);
      // Toward the top by j: the last j objects come to the front of the window.
      if (j > 0) std::rotate(first, stack_.end() - static_cast<std::ptrdiff_t>(j), stack_.end());
      else std::rotate(first, first + static_cast<std::ptrdiff_t>(-j), stack_.end());
      return true;
    }
    case QXPDFN_if: {
      if (!hasOperands(2)) return true;
      QXPDFObjectPtr proc = top(0);
      QXPDFObjectPtr cond = top(1);
      // Both operands come off before the body runs, so the body sees only what lay beneath them.
      // The local pointers keep the procedure alive meanwhile.
      stack_.resize(stack_.size() - 2);
      if (!isPsProcedure(proc)) {
        warnProgram(1194, position, word);
        return true;
      }
      if (cond->isTrue()) runPushed(proc);
      return true;
    }
    case QXPDFN_ifelse: {
      if (!hasOperands(3)) return true;
      // The procedure for false was pushed last and so lies on top, with the one for true beneath
      // it.
      QXPDFObjectPtr second = top(0);
      QXPDFObjectPtr first = top(1);
      QXPDFObjectPtr cond = top(2);
      stack_.resize(stack_.size() - 3);
      if (!isPsProcedure(first) || !isPsProcedure(second)) {
        warnProgram(1194, position, word);
        return true;
      }
      runPushed(cond->isTrue() ? first : second);
      return true;
    }
    default:
      break;
  }
  if (!program) return false;
  switch (static_cast<QXPDFNameEnum>(atom)) {
    case QXPDFN_dict:
      // The size operand is replaced in place by an empty dictionary; its value is not used.
      if (hasOperands(1)) top(0) = new QXPDFObjectDictionary(static_cast<uint32_t>(position));
      return true;
    case QXPDFN_begin: {
      if (!hasOperands(1)) return true;
      QXPDFObjectPtr object = top(0);
      stack_.pop_back();
      QXPtr<QXPDFObjectDictionary> dict(object.get());
      // An object that is no dictionary is consumed with a warning, and nothing is opened.
      if (!dict) {
        warnProgram(1195, position, word);
        return true;
      }
      // opened_ keeps the dictionary on record apart from the dictionary stack; opening the same
      // one twice in a row adds no second entry.
      if (opened_.empty() || opened_.back() != dict) opened_.push_back(dict);
      pushDictionary(dict);
      return true;
    }
    case QXPDFN_end:
      popDictionary();
      return true;
    case QXPDFN_currentdict: {
      QXPtr<QXPDFObjectDictionary> dict = currentDictionary();
      if (!dict) {
        warnProgram(1195, position, word);
        // Null is pushed in place of the dictionary, so that a following word still finds an
        // operand.
        pushResult(QXPDFObjectNull::getShared(), word, position);
      } else {
        pushResult(QXPDFObjectPtr(dict.get()), word, position);
      }
      return true;
    }
    case QXPDFN_def: {
      if (!hasOperands(2)) return true;
      QXPDFObjectPtr value = top(0);
      QXPDFObjectPtr key = top(1);
      // Key and value are removed before the checks, so a refused definition does not leave them
      // for later words.
      stack_.resize(stack_.size() - 2);
      QXPtr<QXPDFObjectDictionary> dict = currentDictionary();
      if (!key->isName() || key->getQXName().isEmpty()) {
        warnProgram(1195, position, word);
      } else if (!dict) {
        warnProgram(1196, 0, word);
      } else {
        dict->put(key->getQXName(), value);
      }
      return true;
    }
    case QXPDFN_findresource: {
      if (!hasOperands(2)) return true;
      QXPDFObjectPtr category = top(0);
      QXPDFObjectPtr key = top(1);
      stack_.resize(stack_.size() - 2);
      if (key->getPDFName() == QXPDFN_CIDInit && category->getPDFName() == QXPDFN_ProcSet) {
        // An empty dictionary stands for the procedure set, giving a following begin something to
        // open; the words it would define are built into this switch.
        pushResult(new QXPDFObjectDictionary(static_cast<uint32_t>(position)), word, position);
      } else {
        warnProgram(1195, position, word);
      }
      return true;
    }
    case QXPDFN_defineresource: {
      if (!hasOperands(3)) return true;
      QXPDFObjectPtr category = top(0);
      QXPDFObjectPtr instance = top(1);
      QXPDFObjectPtr key = top(2);
      stack_.resize(stack_.size() - 3);
      // A name is a keyword as well, so isName has to be excluded: the accepted key is the bare
      // word CMapName, not /CMapName.
      if (!(category->getPDFName() == QXPDFN_CMap && key->isKeyword() && !key->isName() &&
            key->getKeyword() == QXPDFN_CMapName)) {
        warnProgram(1195, position, word);
      }
      // The instance goes back even after a warning, so that a pop written after defineresource
      // removes it and nothing else.
      stack_.push_back(instance);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace QXPDFNS
