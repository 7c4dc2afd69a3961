#include "type2_to_type1.h"

#include <cstdlib>

namespace QXFontService_NS {

namespace {

QXValue num(int v) { return QXValue(static_cast<int32_t>(v)); }
QXValue kw(FS_Type1Keyword k) { return FS_KeywordToken(k); }

void put(FS_TokenList& out, std::initializer_list<int> values, FS_Type1Keyword op) {
  for (int v : values) out.push_back(num(v));
  out.push_back(kw(op));
}

constexpr int32_t kMaxOperand = 1 << 24;

int clampInt(int64_t v) {
  return static_cast<int>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

bool isStemOp(int32_t op) {
  return op == FS_T1K_hstem || op == FS_T1K_hstemhm || op == FS_T1K_vstem || op == FS_T1K_vstemhm;
}

}  // namespace

FS_Type2ToType1Converter::FS_Type2ToType1Converter(const QXValue& privateDict)
    : defaultWidthX(FS_GetKeywordItem(privateDict, FS_T1K_defaultWidthX).getIntegerValue()),
      nominalWidthX(FS_GetKeywordItem(privateDict, FS_T1K_nominalWidthX).getIntegerValue()) {}

void FS_Type2ToType1Converter::curve(FS_TokenList& out, int dx1, int dy1, int dx2, int dy2, int dx3, int dy3) {
  put(out, {dx1, dy1, dx2, dy2, dx3, dy3}, FS_T1K_rrcurveto);
  x += dx1 + dx2 + dx3;
  y += dy1 + dy2 + dy3;
}

void FS_Type2ToType1Converter::addStems(int direction, const std::vector<int32_t>& args, FS_TokenList& out) {
  // Each edge is relative to the previous stem's far edge: the sum runs wide, as x and y do.
  int64_t edge = 0;
  int prevWidth = 0;
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    edge = (i == 0 ? 0 : edge + prevWidth) + args[i];
    prevWidth = args[i + 1];
    const int pos = clampInt(edge);
    put(out, {pos, prevWidth}, direction == 0 ? FS_T1K_hstem : FS_T1K_vstem);
    stems.push_back({direction, num(pos), num(prevWidth)});
  }
}

bool FS_Type2ToType1Converter::convertOperator(int32_t op, std::vector<int32_t>& a, FS_TokenList& out) {
  const size_t n = a.size();
  switch (op) {
    case FS_T1K_hstem:
    case FS_T1K_hstemhm:
    case FS_T1K_vstem:
    case FS_T1K_vstemhm:
      if (n % 2) return false;
      addStems(op == FS_T1K_hstem || op == FS_T1K_hstemhm ? 0 : 1, a, out);
      return true;
    case FS_T1K_rmoveto:
      if (n != 2) return false;
      put(out, {a[0], a[1]}, FS_T1K_rmoveto);
      x += a[0];
      y += a[1];
      return true;
    case FS_T1K_hmoveto:
    case FS_T1K_vmoveto:
      if (n != 1) return false;
      put(out, {a[0]}, static_cast<FS_Type1Keyword>(op));
      (op == FS_T1K_hmoveto ? x : y) += a[0];
      return true;
    case FS_T1K_rlineto:
      if (n % 2) return false;
      for (size_t i = 0; i < n; i += 2) {
        put(out, {a[i], a[i + 1]}, FS_T1K_rlineto);
        x += a[i];
        y += a[i + 1];
      }
      return true;
    case FS_T1K_hlineto:
    case FS_T1K_vlineto: {
      bool horizontal = op == FS_T1K_hlineto;
      for (size_t i = 0; i < n; ++i, horizontal = !horizontal) {
        put(out, {a[i]}, horizontal ? FS_T1K_hlineto : FS_T1K_vlineto);
        (horizontal ? x : y) += a[i];
      }
      return true;
    }
    case FS_T1K_rrcurveto:
      if (n < 6) return false;
      for (size_t i = n % 6; i < n; i += 6) curve(out, a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
      return true;
    case FS_T1K_hhcurveto:
    case FS_T1K_vvcurveto: {
      if (n < 4) return false;
      size_t r = n % 4;
      int e = r ? a[r - 1] : 0;
      for (size_t i = r; i < n; i += 4, e = 0) {
        if (op == FS_T1K_hhcurveto)
          curve(out, a[i], e, a[i + 1], a[i + 2], a[i + 3], 0);
        else
          curve(out, e, a[i], a[i + 1], a[i + 2], 0, a[i + 3]);
      }
      return true;
    }
    case FS_T1K_hvcurveto:
    case FS_T1K_vhcurveto: {
      size_t f = n;
      int e = 0;
      if (n % 2) {
        e = a[n - 1];
        f = n - 1;
      }
      if (f < 4) return false;
      size_t start = f % 4;
      bool horizontal = op == FS_T1K_hvcurveto;
      for (size_t i = start; i < f; i += 4, horizontal = !horizontal) {
        const int d1 = a[i], d2 = a[i + 1], d3 = a[i + 2], d4 = a[i + 3];
        if (i + 4 < f) {
          put(out, {d1, d2, d3, d4}, horizontal ? FS_T1K_hvcurveto : FS_T1K_vhcurveto);
          if (horizontal) {
            x += d1 + d2;
            y += d3 + d4;
          } else {
            x += d2 + d4;
            y += d1 + d3;
          }
        } else if (horizontal) {
          curve(out, d1, 0, d2, d3, e, d4);
        } else {
          curve(out, 0, d1, d2, d3, d4, e);
        }
      }
      return true;
    }
    case FS_T1K_rcurveline: {
      if (n < 8) return false;
      size_t i = (n - 2) % 6;
      for (; i + 2 < n; i += 6) curve(out, a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
      put(out, {a[n - 2], a[n - 1]}, FS_T1K_rlineto);
      x += a[n - 2];
      y += a[n - 1];
      return true;
    }
    case FS_T1K_rlinecurve: {
      if (n < 6) return false;
      size_t i = n % 2;
      for (; i + 6 < n; i += 2) {
        put(out, {a[i], a[i + 1]}, FS_T1K_rlineto);
        x += a[i];
        y += a[i + 1];
      }
      curve(out, a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
      return true;
    }
    case FS_T1K_flex: {
      if (n < 13) return false;
      const int32_t* p = a.data() + (n - 13);
      curve(out, p[0], p[1], p[2], p[3], p[4], p[5]);
      curve(out, p[6], p[7], p[8], p[9], p[10], p[11]);
      return true;
    }
    case FS_T1K_flex1: {
      if (n < 11) return false;
      const int32_t* p = a.data() + (n - 11);
      const int dx = p[0] + p[2] + p[4] + p[6] + p[8];
      const int dy = p[1] + p[3] + p[5] + p[7] + p[9];
      curve(out, p[0], p[1], p[2], p[3], p[4], p[5]);
      if (std::abs(dy) < std::abs(dx))
        curve(out, p[6], p[7], p[8], p[9], p[10], -dy);
      else
        curve(out, p[6], p[7], p[8], p[9], -dx, p[10]);
      return true;
    }
    case FS_T1K_hflex:
    case FS_T1K_hflex1: {
      const bool one = op == FS_T1K_hflex1;
      const size_t need = one ? 9 : 7;
      if (n < need) return false;
      const int32_t* p = a.data() + (n - need);
      int dx1, dy1 = 0, dx2, dy2, dx3, dx4, dx5, dy5 = 0, dx6;
      if (one) {
        dx1 = p[0]; dy1 = p[1]; dx2 = p[2]; dy2 = p[3]; dx3 = p[4]; dx4 = p[5]; dx5 = p[6]; dy5 = p[7]; dx6 = p[8];
      } else {
        dx1 = p[0]; dx2 = p[1]; dy2 = p[2]; dx3 = p[3]; dx4 = p[4]; dx5 = p[5]; dx6 = p[6];
      }
      const int r = dx1 + dx2 + dx3;
      const int moves[7][2] = {{r, 0},
                               {dx1 - r, one ? dy1 : 0},
                               {dx2, dy2},
                               {dx3, 0},
                               {dx4, 0},
                               {dx5, one ? dy5 : -dy2},
                               {dx6, one ? -(dy1 + dy2 + dy5) : 0}};
      put(out, {1}, FS_T1K_callsubr);
      for (const auto& m : moves) {
        put(out, {m[0], m[1]}, FS_T1K_rmoveto);
        put(out, {2}, FS_T1K_callsubr);
        x += m[0];
        y += m[1];
      }
      put(out, {50, clampInt(x), clampInt(y), 0}, FS_T1K_callsubr);
      return true;
    }
    case FS_T1K_endchar:
      if (n != 0) return false;
      out.push_back(kw(FS_T1K_endchar));
      return true;
    default:
      return false;
  }
}

void FS_Type2ToType1Converter::writeCounterControl(FS_TokenList& out) {
  std::vector<int> values;
  for (auto* groups : {&hGroups, &vGroups}) {
    values.push_back(static_cast<int>(groups->size()));
    for (const auto& g : *groups)
      for (const FS_CounterStem& s : g) {
        values.push_back(s.edge.getIntegerValue());
        values.push_back(s.width.getIntegerValue());
      }
  }
  FS_TokenList pieces;
  size_t end = values.size();
  while (end > 0) {
    size_t begin = end > 22 ? end - 22 : 0;
    for (size_t i = begin; i < end; ++i) pieces.push_back(num(values[i]));
    const int len = static_cast<int>(end - begin);
    put(pieces, {len, len == 22 ? 12 : 13}, FS_T1K_callothersubr);
    end = begin;
  }
  // Right after the leading "0 advance hsbw".
  out.insert(out.begin() + 3, pieces.begin(), pieces.end());
}

bool FS_Type2ToType1Converter::convert(const FS_TokenList& type2, FS_TokenList& type1,
                                       std::vector<FS_TokenList>& subrs) {
  x = y = 0;
  stems.clear();
  hGroups.clear();
  vGroups.clear();

  std::vector<int32_t> args;
  int32_t previous = 0;
  bool first = true;
  for (size_t i = 0; i < type2.size(); ++i) {
    const QXValue& t = type2[i];
    if (!t.isName()) {
      // Charstring numbers are 16-bit (or 16.16); far larger ones come only
      // from hostile arithmetic and would overflow the sums below.
      const int32_t v = t.getIntegerValue();
      if (v > kMaxOperand || v < -kMaxOperand) return false;
      args.push_back(v);
      continue;
    }
    const int32_t op = FS_TokenKeyword(t);
    if (first) {
      first = false;
      bool width;
      switch (op) {
        case FS_T1K_hmoveto:
        case FS_T1K_vmoveto: width = args.size() % 2 == 0; break;
        case FS_T1K_rmoveto:
        case FS_T1K_hstem:
        case FS_T1K_vstem:
        case FS_T1K_hstemhm:
        case FS_T1K_vstemhm:
        case FS_T1K_endchar:
        // A glyph may open with hintmask or cntrmask when it declares only
        // vertical stems, whose operator may then be left out.
        case FS_T1K_hintmask:
        case FS_T1K_cntrmask: width = args.size() % 2 == 1; break;
        default: return false;
      }
      int advance = defaultWidthX;
      if (width && !args.empty()) {
        // nominalWidthX is the Private DICT's, any 32-bit number.
        advance = clampInt(int64_t(nominalWidthX) + args.front());
        args.erase(args.begin());
      }
      put(type1, {0, advance}, FS_T1K_hsbw);
    }

    if (op == FS_T1K_hintmask || op == FS_T1K_cntrmask) {
      if (!args.empty()) {
        // Stems without their operator: after the horizontal ones (or at the
        // start) they are vertical.
        if (previous != 0 && !isStemOp(previous)) return false;
        if (args.size() % 2) return false;
        addStems(previous == 0 || previous == FS_T1K_hstem || previous == FS_T1K_hstemhm ? 1 : 0, args, type1);
        args.clear();
      }
      if (i + 1 >= type2.size() || type2[i + 1].isName()) return false;
      const int count = type2[i + 1].getIntegerValue();
      if (count < 0 || static_cast<size_t>(count) > type2.size() - i - 2) return false;
      std::vector<size_t> chosen;
      for (int k = 0; k < count; ++k) {
        const QXValue& m = type2[i + 2 + k];
        if (m.isName()) return false;
        const int byte = m.getIntegerValue();
        for (int bit = 0; bit < 8; ++bit)
          if (byte & (0x80 >> bit)) {
            const size_t stem = static_cast<size_t>(k) * 8 + bit;
            if (stem >= stems.size()) return false;
            chosen.push_back(stem);
          }
      }
      i += 1 + count;
      if (op == FS_T1K_hintmask) {
        FS_TokenList sub;
        for (size_t s : chosen) {
          const FS_StemHint& h = stems[s];
          sub.push_back(h.position);
          sub.push_back(h.width);
          sub.push_back(kw(h.direction == 0 ? FS_T1K_hstem : FS_T1K_vstem));
        }
        sub.push_back(kw(FS_T1K_return));
        subrs.push_back(std::move(sub));
        put(type1, {static_cast<int>(subrs.size() - 1), 1, 3}, FS_T1K_callothersubr);
        type1.push_back(kw(FS_T1K_pop));
        type1.push_back(kw(FS_T1K_callsubr));
      } else {
        std::vector<FS_CounterStem> hg, vg;
        for (size_t s : chosen) {
          const FS_StemHint& h = stems[s];
          auto& g = h.direction == 0 ? hg : vg;
          QXValue edge = g.empty() ? h.position : h.position - g.back().farEdge;
          g.push_back({edge, h.width, h.position + h.width});
        }
        for (auto* g : {&hg, &vg}) {
          if (g->empty()) continue;
          FS_CounterStem& last = g->back();
          if (last.width.getIntegerValue() >= 0) {
            last.edge = last.edge + last.width;
            last.width = -last.width;
          }
        }
        if (!hg.empty()) hGroups.push_back(std::move(hg));
        if (!vg.empty()) vGroups.push_back(std::move(vg));
      }
      previous = op;
      continue;
    }

    if (!convertOperator(op, args, type1)) return false;
    args.clear();
    previous = op;
  }
  // A charstring without any operator is no glyph.
  if (first) return false;
  if (!hGroups.empty() || !vGroups.empty()) {
    writeCounterControl(type1);
  }
  return true;
}

}  // namespace QXFontService_NS
