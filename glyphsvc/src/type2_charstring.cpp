#include "type2_charstring.h"

#include <cmath>
#include <cstdint>

#include <corelib/qxuuid.h>

namespace QXFontService_NS {

namespace {

struct Flattener {
  const std::vector<std::string>& global;
  const std::vector<std::string>& local;
  FS_TokenList& tokens;
  int& hstems;
  int& vstems;
  int& operands;
  size_t work = 0;

  void push(const QXValue& v) {
    tokens.push_back(v);
  }
  bool pushNumber(const QXValue& v) {
    push(v);
    return ++operands <= kType2MaxOperands;
  }
  // The top token as a number; false when there is none.
  bool pop(QXValue& v) {
    if (tokens.empty() || tokens.back().isName()) return false;
    v = tokens.back();
    tokens.pop_back();
    return true;
  }
  bool popInt(int64_t& v) {
    QXValue t;
    if (!pop(t)) return false;
    v = t.getIntegerValue();
    return true;
  }
  void pushInt(int64_t v) {
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    push(QXValue(static_cast<int32_t>(v)));
  }
  void consume(int n) {
    operands -= n;
    if (operands < 0) operands = 0;
  }
  bool addStems(int& count) {
    count += operands / 2;
    return hstems + vstems <= kType2MaxStems;
  }

  bool run(const std::string& cs, int depth);
  bool escape(int x);
};

bool Flattener::escape(int x) {
  int64_t a, b;
  QXValue s1, s2, t;
  switch (x) {
    case 3:   // and
    case 4:   // or
    case 10:  // add
    case 11:  // sub
    case 12:  // div
    case 15:  // eq
    case 24:  // mul
      if (!popInt(b) || !popInt(a)) return false;
      switch (x) {
        case 3: pushInt(a != 0 && b != 0); break;
        case 4: pushInt(a != 0 || b != 0); break;
        case 10: pushInt(a + b); break;
        case 11: pushInt(a - b); break;
        case 12: pushInt(b == 0 ? 0 : a / b); break;
        case 15: pushInt(a == b); break;
        case 24: pushInt(a * b); break;
      }
      consume(1);
      return true;
    case 5:   // not
    case 9:   // abs
    case 14:  // neg
      if (!popInt(a)) return false;
      pushInt(x == 5 ? (a == 0) : x == 9 ? (a < 0 ? -a : a) : -a);
      return true;
    case 18:  // drop
      if (!pop(t)) return false;
      consume(1);
      return true;
    case 22: {  // ifelse
      int64_t c1, c2;
      if (!popInt(c2) || !popInt(c1) || !pop(s2) || !pop(s1)) return false;
      push(c1 <= c2 ? s1 : s2);
      consume(3);
      return true;
    }
    case 23: {  // random
      QXCommonNS::QXUUID id;
      push(QXValue(static_cast<double>(id.getWord(0)) / 4294967296.0));
      return ++operands <= kType2MaxOperands;
    }
    case 26:  // sqrt
      if (!pop(t)) return false;
      push(QXValue(t.getIntegerValue() > 0 ? std::sqrt(t.getRealValue()) : 0.0));
      return true;
    case 27:  // dup
      if (tokens.empty() || tokens.back().isName()) return false;
      push(QXValue(tokens.back()));
      return ++operands <= kType2MaxOperands;
    case 28:  // exch
      if (tokens.size() < 2 || tokens.back().isName() || tokens[tokens.size() - 2].isName()) return false;
      std::swap(tokens.back(), tokens[tokens.size() - 2]);
      return true;
    case 34: push(FS_KeywordToken(FS_T1K_hflex)); operands = 0; return true;
    case 35: push(FS_KeywordToken(FS_T1K_flex)); operands = 0; return true;
    case 36: push(FS_KeywordToken(FS_T1K_hflex1)); operands = 0; return true;
    case 37: push(FS_KeywordToken(FS_T1K_flex1)); operands = 0; return true;
    default:
      operands = 0;
      return true;
  }
}

bool Flattener::run(const std::string& cs, int depth) {
  const size_t n = cs.size();
  work += n;
  if (work > kType2MaxWork) return false;
  auto at = [&](size_t i) { return static_cast<uint8_t>(cs[i]); };
  for (size_t i = 0; i < n;) {
    if (tokens.size() > kType2MaxTokens) return false;
    const uint8_t b = at(i++);
    if (b >= 32 && b <= 246) {
      if (!pushNumber(QXValue(static_cast<int32_t>(b) - 139))) return false;
    } else if (b >= 247 && b <= 250) {
      if (i >= n) return false;
      if (!pushNumber(QXValue((b - 247) * 256 + at(i++) + 108))) return false;
    } else if (b >= 251 && b <= 254) {
      if (i >= n) return false;
      if (!pushNumber(QXValue(-(b - 251) * 256 - at(i++) - 108))) return false;
    } else if (b == 28) {
      if (n - i < 2) return false;
      int16_t v = static_cast<int16_t>((at(i) << 8) | at(i + 1));
      i += 2;
      if (!pushNumber(QXValue(static_cast<int32_t>(v)))) return false;
    } else if (b == 255) {
      if (n - i < 4) return false;
      uint32_t u = (uint32_t(at(i)) << 24) | (uint32_t(at(i + 1)) << 16) | (uint32_t(at(i + 2)) << 8) | at(i + 3);
      i += 4;
      if (!pushNumber(QXValue(static_cast<int32_t>(u) / 65536.0))) return false;
    } else if (b == 19 || b == 20) {
      push(FS_KeywordToken(b == 19 ? FS_T1K_hintmask : FS_T1K_cntrmask));
      if (operands != 0) {
        // Stems declared without an operator: vertical ones, unless none came before.
        if (hstems == 0)
          hstems = operands / 2;
        else
          vstems = operands / 2;
        if (hstems + vstems > kType2MaxStems) return false;
      }
      const int maskBytes = (hstems + vstems + 7) / 8;
      if (n - i < static_cast<size_t>(maskBytes)) return false;
      push(QXValue(static_cast<int32_t>(maskBytes)));
      for (int k = 0; k < maskBytes; ++k) push(QXValue(static_cast<int32_t>(at(i++))));
      operands = 0;
    } else if (b == 14) {
      push(FS_KeywordToken(FS_T1K_endchar));
    } else if (b == 10 || b == 29) {
      int64_t number;
      if (!popInt(number)) return false;
      consume(1);
      const std::vector<std::string>& list = b == 10 ? local : global;
      int64_t index = number + type2SubrBias(list.size());
      if (index >= 0 && index < static_cast<int64_t>(list.size())) {
        if (depth + 1 > kType2MaxSubrDepth) return false;
        if (!run(list[static_cast<size_t>(index)], depth + 1)) return false;
      }
    } else if (b == 11) {
      // return: the subroutine ends where its bytes end.
    } else if (b == 12) {
      if (i >= n) return false;
      if (!escape(at(i++))) return false;
    } else {
      FS_Type1Keyword k = FS_T1K_empty;
      switch (b) {
        case 1: k = FS_T1K_hstem; if (!addStems(hstems)) return false; break;
        case 3: k = FS_T1K_vstem; if (!addStems(vstems)) return false; break;
        case 18: k = FS_T1K_hstemhm; if (!addStems(hstems)) return false; break;
        case 23: k = FS_T1K_vstemhm; if (!addStems(vstems)) return false; break;
        case 4: k = FS_T1K_vmoveto; break;
        case 5: k = FS_T1K_rlineto; break;
        case 6: k = FS_T1K_hlineto; break;
        case 7: k = FS_T1K_vlineto; break;
        case 8: k = FS_T1K_rrcurveto; break;
        case 21: k = FS_T1K_rmoveto; break;
        case 22: k = FS_T1K_hmoveto; break;
        case 24: k = FS_T1K_rcurveline; break;
        case 25: k = FS_T1K_rlinecurve; break;
        case 26: k = FS_T1K_vvcurveto; break;
        case 27: k = FS_T1K_hhcurveto; break;
        case 30: k = FS_T1K_vhcurveto; break;
        case 31: k = FS_T1K_hvcurveto; break;
        default: break;  // 0, 2, 9, 13, 15, 16, 17: no token
      }
      if (k != FS_T1K_empty) push(FS_KeywordToken(k));
      operands = 0;
    }
  }
  return true;
}

}  // namespace

int type2SubrBias(size_t count) {
  if (count < 1240) return 107;
  if (count < 33900) return 1131;
  return 32768;
}

bool flattenType2Charstring(const std::string& charstring, const std::vector<std::string>& globalSubrs,
                            const std::vector<std::string>& localSubrs, FS_TokenList& tokens,
                            int& hstemCount, int& vstemCount, int& operandCount) {
  Flattener f{globalSubrs, localSubrs, tokens, hstemCount, vstemCount, operandCount};
  return f.run(charstring, 0);
}

bool flattenType2Glyph(const std::string& charstring, const std::vector<std::string>& globalSubrs,
                       const std::vector<std::string>& localSubrs, FS_TokenList& tokens) {
  int h = 0, v = 0, n = 0;
  return flattenType2Charstring(charstring, globalSubrs, localSubrs, tokens, h, v, n);
}

}  // namespace QXFontService_NS
