// Helpers of the CFF and charstring tests: finding the 'CFF ' table of a font
// file, drawing Type 1 token lists into outlines, a small CFF builder, and
// reading the fontTools dump of cff_oracle.py.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "t1_charstring.h"
#include "t1_keywords.h"

namespace cff_test {

using namespace QXFontService_NS;

inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline uint32_t be32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) | (uint32_t(uint8_t(b[at + 2])) << 8) |
         uint8_t(b[at + 3]);
}
inline uint16_t be16(const std::string& b, size_t at) { return uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1])); }

// Offset and length of the 'CFF ' table of a face (face -1: a single font).
inline bool findCFFTable(const std::string& file, int face, uint32_t& offset, uint32_t& length) {
  size_t dir = 0;
  if (file.compare(0, 4, "ttcf") == 0) {
    if (face < 0 || uint32_t(face) >= be32(file, 8)) return false;
    dir = be32(file, 12 + 4 * face);
  }
  uint16_t n = be16(file, dir + 4);
  for (uint16_t i = 0; i < n; ++i) {
    size_t rec = dir + 12 + 16 * i;
    if (file.compare(rec, 4, "CFF ") == 0) {
      offset = be32(file, rec + 8);
      length = be32(file, rec + 12);
      return true;
    }
  }
  return false;
}

// An outline: per segment 'M', 'L' or 'C' and its absolute points.
struct Segment {
  char op;
  std::vector<double> pts;
};
using Outline = std::vector<Segment>;

inline std::string describe(const Outline& o, size_t from = 0, size_t count = 6) {
  std::ostringstream s;
  for (size_t i = from; i < o.size() && i < from + count; ++i) {
    s << o[i].op;
    for (double v : o[i].pts) s << ' ' << v;
    s << "; ";
  }
  return s.str();
}

// Draws a Type 1 charstring given as tokens (keyword tokens, or the command
// strings of the decoder) with its subroutines. Hints are ignored; flex (othersubrs
// 0 to 2), hint replacement (3) and counter control (12, 13) work as in a Type 1
// interpreter with the standard OtherSubrs.
class Type1Drawer {
public:
  explicit Type1Drawer(const std::vector<FS_TokenList>& subrs) : subrs_(subrs) {}

  bool draw(const FS_TokenList& tokens, Outline& out, double& width) {
    out_ = &out;
    return run(tokens, 0) && (width = width_, true);
  }
  std::string error;

private:
  static int keywordOf(const QXValue& t) {
    if (t.isName()) return FS_TokenKeyword(t);
    if (!t.isString()) return -1;
    std::string s;
    t.getStringValue().toUTF8String(s);
    for (int k = 1; k < FS_T1K_count; ++k)
      if (s == FS_Type1KeywordName(k)) return k;
    return 0;
  }
  bool fail(const std::string& why) {
    error = why;
    return false;
  }
  void seg(char op, std::vector<double> pts) { out_->push_back({op, std::move(pts)}); }
  void line(double dx, double dy) {
    x_ += dx;
    y_ += dy;
    seg('L', {x_, y_});
  }
  void curve(double a, double b, double c, double d, double e, double f) {
    double x1 = x_ + a, y1 = y_ + b, x2 = x1 + c, y2 = y1 + d;
    x_ = x2 + e;
    y_ = y2 + f;
    seg('C', {x1, y1, x2, y2, x_, y_});
  }
  void move(double dx, double dy) {
    x_ += dx;
    y_ += dy;
    if (flex_) {
      flexPts_.push_back({x_, y_});
    } else {
      seg('M', {x_, y_});
    }
  }

  bool run(const FS_TokenList& tokens, int depth) {
    if (depth > 20) return fail("subroutine depth");
    for (const QXValue& t : tokens) {
      int k = keywordOf(t);
      if (k < 0) {
        st_.push_back(t.getIntegerValue());
        continue;
      }
      auto need = [&](size_t n) { return st_.size() >= n; };
      auto arg = [&](size_t i) { return double(st_[i]); };
      switch (k) {
        case FS_T1K_hsbw:
          if (!need(2)) return fail("hsbw");
          x_ = arg(0);
          y_ = 0;
          width_ = arg(1);
          break;
        case FS_T1K_rmoveto: if (!need(2)) return fail("rmoveto"); move(arg(0), arg(1)); break;
        case FS_T1K_hmoveto: if (!need(1)) return fail("hmoveto"); move(arg(0), 0); break;
        case FS_T1K_vmoveto: if (!need(1)) return fail("vmoveto"); move(0, arg(0)); break;
        case FS_T1K_rlineto: if (!need(2)) return fail("rlineto"); line(arg(0), arg(1)); break;
        case FS_T1K_hlineto: if (!need(1)) return fail("hlineto"); line(arg(0), 0); break;
        case FS_T1K_vlineto: if (!need(1)) return fail("vlineto"); line(0, arg(0)); break;
        case FS_T1K_rrcurveto:
          if (!need(6)) return fail("rrcurveto");
          curve(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5));
          break;
        case FS_T1K_hvcurveto:
          if (!need(4)) return fail("hvcurveto");
          curve(arg(0), 0, arg(1), arg(2), 0, arg(3));
          break;
        case FS_T1K_vhcurveto:
          if (!need(4)) return fail("vhcurveto");
          curve(0, arg(0), arg(1), arg(2), arg(3), 0);
          break;
        case FS_T1K_closepath:
        case FS_T1K_hstem:
        case FS_T1K_vstem:
        case FS_T1K_dotsection:
          break;
        case FS_T1K_endchar:
          st_.clear();
          return true;
        case FS_T1K_return:
          return true;
        case FS_T1K_callsubr: {
          if (!need(1)) return fail("callsubr");
          int n = st_.back();
          st_.pop_back();
          if (n < 0 || size_t(n) >= subrs_.size()) return fail("subr number");
          if (!run(subrs_[n], depth + 1)) return false;
          continue;  // the subroutine's results stay on the stack
        }
        case FS_T1K_callothersubr: {
          if (!need(2)) return fail("callothersubr");
          int other = st_.back();
          st_.pop_back();
          int n = st_.back();
          st_.pop_back();
          if (n < 0 || size_t(n) > st_.size()) return fail("othersubr args");
          std::vector<int> args(st_.end() - n, st_.end());
          st_.resize(st_.size() - n);
          ps_.clear();
          if (other == 1) {
            flex_ = true;
            flexPts_.clear();
          } else if (other == 2) {
          } else if (other == 0) {
            if (!flex_ || flexPts_.size() != 7 || args.size() != 3) return fail("flex");
            flex_ = false;
            const auto& p = flexPts_;
            seg('C', {p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1]});
            seg('C', {p[4][0], p[4][1], p[5][0], p[5][1], p[6][0], p[6][1]});
            ps_ = {args[2], args[1]};  // popped as x then y
          } else if (other == 3) {
            ps_ = {args.empty() ? 3 : args[0]};
          }
          continue;
        }
        case FS_T1K_pop:
          if (ps_.empty()) return fail("pop");
          st_.push_back(ps_.back());
          ps_.pop_back();
          continue;
        case FS_T1K_setcurrentpoint:
          if (!need(2)) return fail("setcurrentpoint");
          x_ = arg(st_.size() - 2);
          y_ = arg(st_.size() - 1);
          break;
        default:
          return fail(std::string("operator ") + FS_Type1KeywordName(k));
      }
      st_.clear();
    }
    return true;
  }

  const std::vector<FS_TokenList>& subrs_;
  Outline* out_ = nullptr;
  std::vector<int> st_, ps_;
  double x_ = 0, y_ = 0, width_ = 0;
  bool flex_ = false;
  std::vector<std::array<double, 2>> flexPts_;
};

// The four fixed subroutines of a Type 1 font with Flex and hint replacement.
inline std::vector<FS_TokenList> fixedSubrs() {
  auto n = [](int v) { return QXValue(static_cast<int32_t>(v)); };
  auto k = [](FS_Type1Keyword w) { return FS_KeywordToken(w); };
  return {
      {n(3), n(0), k(FS_T1K_callothersubr), k(FS_T1K_pop), k(FS_T1K_pop), k(FS_T1K_setcurrentpoint), k(FS_T1K_return)},
      {n(0), n(1), k(FS_T1K_callothersubr), k(FS_T1K_return)},
      {n(0), n(2), k(FS_T1K_callothersubr), k(FS_T1K_return)},
      {k(FS_T1K_return)},
  };
}

// Builds INDEX structures and small CFF tables.
inline std::string cffIndex(const std::vector<std::string>& items, int offSize = 0) {
  std::string out;
  out += char(items.size() >> 8);
  out += char(items.size() & 0xFF);
  if (items.empty()) return out;
  size_t total = 1;
  for (const auto& s : items) total += s.size();
  if (!offSize) offSize = total < 256 ? 1 : total < 65536 ? 2 : 3;
  out += char(offSize);
  size_t o = 1;
  auto put = [&](size_t v) {
    for (int k = offSize - 1; k >= 0; --k) out += char((v >> (8 * k)) & 0xFF);
  };
  put(o);
  for (const auto& s : items) put(o += s.size());
  for (const auto& s : items) out += s;
  return out;
}

// A DICT integer operand in its 5-byte form.
inline std::string int5(int32_t v) {
  std::string s(1, char(29));
  for (int k = 3; k >= 0; --k) s += char((uint32_t(v) >> (8 * k)) & 0xFF);
  return s;
}

}  // namespace cff_test
