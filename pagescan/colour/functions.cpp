// Function reading and evaluation, and the PostScript calculator of type 4 functions.
#include "functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "colour.h"

namespace {

// Reads function dictionaries of types 0, 2, 3 and 4 into PdfFunctionTD records and evaluates
// them. fnRead resolves a value and consults the document's function table, fnBuild checks and
// copies the fields, and fnEvaluate computes results by type, recursing for stitched parts. Type 4
// text is compiled once by FnCompiler into numbered blocks of operations, which FnMachine runs on
// a value stack for each evaluation. The codes below link the two: the compiler writes them and
// the machine switches on them. Checks made while reading are what lets evaluation index the
// arrays directly.
enum FnCalcCode : int32_t {
  kFcPush = 0, kFcIf, kFcIfElse,
  kFcAbs, kFcAdd, kFcAtan, kFcCeiling, kFcCos, kFcCvi, kFcCvr, kFcDiv, kFcExp, kFcFloor, kFcIdiv, kFcLn,
  kFcLog, kFcMod, kFcMul, kFcNeg, kFcRound, kFcSin, kFcSqrt, kFcSub, kFcTruncate,
  kFcAnd, kFcBitshift, kFcEq, kFcFalse, kFcGe, kFcGt, kFcLe, kFcLt, kFcNe, kFcNot, kFcOr, kFcTrue, kFcXor,
  kFcCopy, kFcDup, kFcExch, kFcIndex, kFcPop, kFcRoll,
};

struct FnOperatorName {
  const char* name;
  int32_t code;
};

// The compiler looks names up here exactly and case-sensitively. if and ifelse are absent because
// they take blocks and are handled apart.
constexpr FnOperatorName kFnOperators[] = {
    {"abs", kFcAbs}, {"add", kFcAdd}, {"atan", kFcAtan}, {"ceiling", kFcCeiling}, {"cos", kFcCos},
    {"cvi", kFcCvi}, {"cvr", kFcCvr}, {"div", kFcDiv}, {"exp", kFcExp}, {"floor", kFcFloor},
    {"idiv", kFcIdiv}, {"ln", kFcLn}, {"log", kFcLog}, {"mod", kFcMod}, {"mul", kFcMul}, {"neg", kFcNeg},
    {"round", kFcRound}, {"sin", kFcSin}, {"sqrt", kFcSqrt}, {"sub", kFcSub}, {"truncate", kFcTruncate},
    {"and", kFcAnd}, {"bitshift", kFcBitshift}, {"eq", kFcEq}, {"false", kFcFalse}, {"ge", kFcGe},
    {"gt", kFcGt}, {"le", kFcLe}, {"lt", kFcLt}, {"ne", kFcNe}, {"not", kFcNot}, {"or", kFcOr},
    {"true", kFcTrue}, {"xor", kFcXor}, {"copy", kFcCopy}, {"dup", kFcDup}, {"exch", kFcExch},
    {"index", kFcIndex}, {"pop", kFcPop}, {"roll", kFcRoll},
};

bool fnIsDelimiter(char c) { return c == '{' || c == '}' || c == '(' || c == ')' || c == '[' || c == ']' || c == '/' || c == '<' || c == '>' || c == '%'; }
// A zero byte counts as white space, so it separates tokens and does not end the program text.
bool fnIsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }

// Integer conversion saturated to 32 bits (truncating toward zero).
int32_t fnInt(double v) {
  // The limits are tested before the cast because converting a double outside the target's range
  // is undefined in C++. 3e9 gives INT32_MAX, and -2.7 gives -2.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A recursive reader over the text between p and end. Each nested block moves the same p forward,
// so the outer block resumes after the inner closing brace.
struct FnCompiler {
  const char* p;
  const char* end;
  PdfCalcProgramTD& program;
  // Counts tokens over the whole program, nested blocks and braces included, so the limit cannot
  // be avoided by splitting the code into blocks.
  size_t ops = 0;

  // Puts the next token in t, or returns false at the end of the text. Braces are tokens by
  // themselves even without spaces around them, so "{dup}" gives three.
  bool token(std::string& t) {
    t.clear();
    for (;;) {
      while (p < end && fnIsSpace(*p)) ++p;
      if (p < end && *p == '%') {
        while (p < end && *p != '\r' && *p != '\n') ++p;
        // White space may follow the comment, and another comment after that, so both are skipped
        // again.
        continue;
      }
      break;
    }
    if (p >= end) return false;
    if (*p == '{' || *p == '}') {
      t.push_back(*p++);
      return true;
    }
    while (p < end && !fnIsSpace(*p) && !fnIsDelimiter(*p)) t.push_back(*p++);
    if (t.empty()) t.push_back(*p++);  // a delimiter the calculator does not know
    return true;
  }

  // Reads the block after its "{" up to the matching "}" into a new block.
  int block(int32_t depth, int32_t& index) {
    if (depth > kPdfCalcMaxNesting) return kPdfFunctionUnsupported;
    // The number is taken before any inner block is read, so the outermost block has index 0,
    // where Pdf_RunCalculator starts.
    index = static_cast<int32_t>(program.blocks.size());
    program.blocks.emplace_back();
    std::vector<PdfCalcOpTD> ops;
    std::vector<int32_t> procs;  // blocks read and not yet taken by if / ifelse
    std::string t;
    for (;;) {
      if (!token(t)) return kPdfFunctionUnsupported;  // no closing brace
      if (++this->ops > kPdfCalcMaxOps) return kPdfFunctionUnsupported;
      if (t == "}") break;
      if (t == "{") {
        int32_t inner = -1;
        if (int rc = block(depth + 1, inner)) return rc;
        procs.push_back(inner);
        continue;
      }
      PdfCalcOpTD op;
      if (t == "if" || t == "ifelse") {
        const size_t need = t == "if" ? 1 : 2;
        // Blocks come before their operator, so they must already be waiting in procs.
        if (procs.size() < need) return kPdfFunctionUnsupported;
        op.code = t == "if" ? kFcIf : kFcIfElse;
        if (need == 2) {
          // In "{a} {b} ifelse" the first block runs when the condition is true and the second
          // when it is false.
          op.block1 = procs[procs.size() - 2];
          op.block2 = procs.back();
        } else {
          op.block1 = procs.back();
        }
        procs.resize(procs.size() - need);
        ops.push_back(op);
        continue;
      }
      if (!procs.empty()) return kPdfFunctionUnsupported;  // a block not followed by if / ifelse
      char* stop = nullptr;
      const double v = std::strtod(t.c_str(), &stop);
      // The first-character test keeps strtod from taking the plain words inf and nan as numbers,
      // and *stop must be 0 so that "12ab" is refused.
      if (stop && *stop == 0 && (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-' || t[0] == '+' || t[0] == '.')) {
        op.code = kFcPush;
        // A literal too large for a double, such as 1e999, is stored as 0 so that the stack starts
        // from finite numbers.
        op.number = std::isfinite(v) ? v : 0;
        ops.push_back(op);
        continue;
      }
      const auto* f = std::find_if(std::begin(kFnOperators), std::end(kFnOperators),
                                   [&](const FnOperatorName& o) { return t == o.name; });
      if (f == std::end(kFnOperators)) return kPdfFunctionUnsupported;
      op.code = f->code;
      ops.push_back(op);
    }
    if (!procs.empty()) return kPdfFunctionUnsupported;
    // Stored by index at the end, because reading inner blocks appends to program.blocks and could
    // invalidate a reference taken earlier.
    program.blocks[static_cast<size_t>(index)] = std::move(ops);
    return 0;
  }
};

// Runs compiled blocks on the caller's stack, whose top is the back of the vector. A nonzero
// return stops the whole program and leaves the stack as it was at that point.
struct FnMachine {
  const PdfCalcProgramTD& program;
  std::vector<PdfCalcValueTD>& st;

  bool push(double v, bool b = false) {
    if (st.size() >= kPdfCalcStackLimit) return false;
    st.push_back({v, b});
    return true;
  }

  // A number counts as true when it truncates to 1, so 1.7 is true while 0 and 2 are false.
  // Comparison results carry isBool and are tested against zero.
  static bool truth(const PdfCalcValueTD& v) { return v.isBool ? v.value != 0 : fnInt(v.value) == 1; }

  int run(int32_t index, int32_t depth) {
    if (depth > kPdfCalcMaxNesting + 1) return kPdfFunctionFailed;
    for (const PdfCalcOpTD& op : program.blocks[static_cast<size_t>(index)])
      if (int rc = step(op, depth)) return rc;
    return 0;
  }

  // Executes one operation. Stack and control operators are handled first, then those with one
  // operand, then those with two.
  int step(const PdfCalcOpTD& op, int32_t depth) {
    constexpr int kFail = kPdfFunctionFailed;
    const size_t n = st.size();
    auto need = [&](size_t k) { return n >= k; };
    // Counts from the size at entry, so top(0) must not be used once something has been popped.
    // The branches copy what they need first.
    auto top = [&](size_t k) -> PdfCalcValueTD& { return st[n - 1 - k]; };
    constexpr double kDeg = 180.0 / 3.14159265358979323846;
    switch (op.code) {
      case kFcPush: return push(op.number) ? 0 : kFail;
      case kFcIf: {
        if (!need(1)) return kFail;
        const bool c = truth(top(0));
        st.pop_back();
        return c ? run(op.block1, depth + 1) : 0;
      }
      case kFcIfElse: {
        if (!need(1)) return kFail;
        const bool c = truth(top(0));
        // The condition is removed before the block runs, so the block sees only the values below
        // it.
        st.pop_back();
        return run(c ? op.block1 : op.block2, depth + 1);
      }
      case kFcTrue: return push(1, true) ? 0 : kFail;
      case kFcFalse: return push(0, true) ? 0 : kFail;
      case kFcPop:
        if (!need(1)) return kFail;
        st.pop_back();
        return 0;
      case kFcDup:
        if (!need(1)) return kFail;
        return push(top(0).value, top(0).isBool) ? 0 : kFail;
      case kFcExch:
        if (!need(2)) return kFail;
        std::swap(top(0), top(1));
        return 0;
      case kFcCopy: {
        if (!need(1) || top(0).isBool) return kFail;
        const int32_t c = fnInt(top(0).value);
        st.pop_back();
        // The count itself is already off the stack, so it is compared with what remains.
        if (c < 0 || static_cast<size_t>(c) > st.size()) return kFail;
        if (st.size() + static_cast<size_t>(c) > kPdfCalcStackLimit) return kFail;
        // With 1 2 3 on the stack, "2 copy" starts at the second value and leaves 1 2 3 2 3.
        const size_t from = st.size() - static_cast<size_t>(c);
        for (size_t i = 0; i < static_cast<size_t>(c); ++i) st.push_back(st[from + i]);
        return 0;
      }
      case kFcIndex: {
        if (!need(1) || top(0).isBool) return kFail;
        const int32_t c = fnInt(top(0).value);
        st.pop_back();
        if (c < 0 || static_cast<size_t>(c) >= st.size()) return kFail;
        // Index 0 is the top value: 10 20 30 with "1 index" appends 20. The operand just removed
        // leaves room, so no limit test is needed.
        st.push_back(st[st.size() - 1 - static_cast<size_t>(c)]);
        return 0;
      }
      case kFcRoll: {
        if (!need(2)) return kFail;
        const int32_t c = fnInt(top(1).value);
        const int32_t j0 = fnInt(top(0).value);
        st.resize(n - 2);
        if (c < 0 || static_cast<size_t>(c) > st.size()) return kFail;
        // Returning here also protects the remainder below from a zero divisor.
        if (c == 0) return 0;
        int32_t j = j0 % c;
        // Brings the shift into 0..c-1. For 1 2 3, "3 1 roll" gives 3 1 2, and "3 -1 roll" has j =
        // 2 and gives 2 3 1.
        if (j < 0) j += c;
        // Positive j moves values toward the top: a right rotation of the segment.
        std::rotate(st.end() - c, st.end() - j, st.end());
        return 0;
      }
      default: break;
    }
    // One-operand operators.
    switch (op.code) {
      case kFcAbs: case kFcNeg: case kFcCeiling: case kFcFloor: case kFcRound: case kFcTruncate: case kFcCvi:
      case kFcCvr: case kFcSqrt: case kFcSin: case kFcCos: case kFcLn: case kFcLog: case kFcNot: {
        if (!need(1)) return kFail;
        // The result overwrites the operand in place, so the stack size does not change.
        PdfCalcValueTD& a = top(0);
        const double x = a.value;
        double r = 0;
        switch (op.code) {
          case kFcAbs: r = std::fabs(x); break;
          case kFcNeg: r = -x; break;
          case kFcCeiling: r = std::ceil(x); break;
          case kFcFloor: r = std::floor(x); break;
          // Halves go upward, so 2.5 gives 3 and -2.5 gives -2.
          case kFcRound: r = std::floor(x + 0.5); break;
          case kFcTruncate: r = std::trunc(x); break;
          case kFcCvi: r = fnInt(x); break;
          case kFcCvr: r = static_cast<float>(x); break;
          case kFcSqrt:
            if (x < 0) return kFail;
            r = std::sqrt(x);
            break;
          // Angles are in degrees and are converted to radians for the library call.
          case kFcSin: r = std::sin(x / kDeg); break;
          case kFcCos: r = std::cos(x / kDeg); break;
          case kFcLn:
          case kFcLog:
            if (x <= 0) return kFail;
            r = op.code == kFcLn ? std::log(x) : std::log10(x);
            break;
          case kFcNot:
            if (a.isBool) {
              // A boolean is inverted and stays a boolean. A number has its 32 bits inverted
              // instead, so 5 gives -6.
              a.value = a.value != 0 ? 0 : 1;
              return 0;
            }
            r = ~fnInt(x);
            break;
        }
        // Catches a result that is infinite or NaN before it can reach the stack.
        if (!std::isfinite(r)) return kFail;
        a = {r, false};
        return 0;
      }
      default: break;
    }
    // Two-operand operators: a below, b on top.
    if (!need(2)) return kFail;
    // Copied rather than referenced, because the resize removes both from the stack.
    const PdfCalcValueTD a = top(1), b = top(0);
    st.resize(n - 2);
    const double x = a.value, y = b.value;
    double r = 0;
    bool isBool = false;
    switch (op.code) {
      case kFcAdd: r = x + y; break;
      case kFcSub: r = x - y; break;
      case kFcMul: r = x * y; break;
      case kFcDiv:
        if (y == 0) return 0;  // nothing is pushed
        r = x / y;
        break;
      case kFcIdiv: {
        const int64_t q = fnInt(y);
        if (q == 0) return 0;
        // Dividing as doubles and saturating handles INT32_MIN by -1, which would overflow in 32
        // bits and here gives INT32_MAX. -7 by 2 gives -3.
        r = static_cast<double>(fnInt(static_cast<double>(fnInt(x)) / static_cast<double>(q)));
        break;
      }
      case kFcMod: {
        const int64_t q = fnInt(y);
        if (q == 0) return 0;
        // Computed in 64 bits for the same reason. The sign follows the first operand: -5 mod 3 is
        // -2.
        r = static_cast<double>(static_cast<int64_t>(fnInt(x)) % q);
        break;
      }
      case kFcAtan: {
        if (x == 0 && y == 0) return kFail;
        r = std::atan2(x, y) * kDeg;
        // Moves the angle from -180..180 to 0..360, so "-1 0 atan" gives 270.
        if (r < 0) r += 360;
        break;
      }
      case kFcExp:
        r = std::pow(x, y);
        break;
      case kFcEq: r = x == y, isBool = true; break;
      case kFcNe: r = x != y, isBool = true; break;
      case kFcGt: r = x > y, isBool = true; break;
      case kFcGe: r = x >= y, isBool = true; break;
      case kFcLt: r = x < y, isBool = true; break;
      case kFcLe: r = x <= y, isBool = true; break;
      case kFcAnd: case kFcOr: case kFcXor:
        // Two booleans are combined logically and stay boolean. If either is a number, both are
        // truncated and combined bit by bit, so 6 and 3 gives 2.
        if (a.isBool && b.isBool) {
          const bool p = x != 0, q = y != 0;
          r = op.code == kFcAnd ? (p && q) : op.code == kFcOr ? (p || q) : (p != q);
          isBool = true;
        } else {
          const int32_t p = fnInt(x), q = fnInt(y);
          r = op.code == kFcAnd ? (p & q) : op.code == kFcOr ? (p | q) : (p ^ q);
        }
        break;
      case kFcBitshift: {
        const uint32_t v = static_cast<uint32_t>(fnInt(x));
        const int32_t s = fnInt(y);
        // Shifting a 32-bit value by 32 or more is undefined in C++, so such counts are answered
        // directly: 0 to the left, the sign (0 or -1) to the right.
        if (s >= 32 || s <= -32) r = s > 0 ? 0 : (static_cast<int32_t>(v) < 0 ? -1 : 0);
        else if (s >= 0) r = static_cast<int32_t>(v << s);
        else r = static_cast<int32_t>(v) >> -s;
        break;
      }
      default: return kFail;
    }
    // Covers overflow in the arithmetic and powers without a real result, such as -8 to the power
    // 0.5.
    if (!std::isfinite(r)) return kFail;
    // Two values were removed, so this one fits without testing the stack limit.
    st.push_back({r, isBool});
    return 0;
  }
};

// Accepts the limits in either order, so a range written as 1 0 acts as 0 1.
float fnClip(float v, float lo, float hi) {
  if (lo > hi) std::swap(lo, hi);
  return v < lo ? lo : (v > hi ? hi : v);
}

float fnInterpolate(float x, float x0, float x1, float y0, float y1) {
  // An empty interval gives its first value instead of a division by zero.
  if (x1 == x0) return y0;
  return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// The sample of grid point `index`, output `j`, as an unsigned number.
uint32_t fnSample(const PdfFunctionTD& f, int64_t index, int32_t j) {
  const int64_t bits = f.bitsPerSample;
  // Samples are packed without padding, with the outputs of a grid point side by side. Point 2,
  // output 1 of a function with 3 outputs of 8 bits starts at bit (2 x 3 + 1) x 8 = 56.
  const int64_t at = (index * f.outputs + j) * bits;
  uint32_t v = 0;
  for (int64_t b = 0; b < bits; ++b) {
    const int64_t bit = at + b;
    const size_t byte = static_cast<size_t>(bit >> 3);
    // The highest bit of a byte comes first. Bits beyond the stored data read as 0.
    const uint32_t on = byte < f.samples.size() ? (f.samples[byte] >> (7 - (bit & 7))) & 1u : 0u;
    v = v << 1 | on;
  }
  return v;
}

// Maps each input to a position on its grid axis, then blends the surrounding samples for each
// output. The array sizes were checked by fnBuild.
int fnEvaluateSampled(const PdfFunctionTD& f, const float* in, float* out) {
  const int32_t m = f.inputs;
  double e[kPdfFunctionMaxInputs] = {};
  int64_t lo[kPdfFunctionMaxInputs] = {};
  double frac[kPdfFunctionMaxInputs] = {};
  for (int32_t k = 0; k < m; ++k) {
    const size_t k2 = static_cast<size_t>(2 * k);
    const float x = fnClip(in[k], f.domain[k2], f.domain[k2 + 1]);
    const float size1 = static_cast<float>(f.size[static_cast<size_t>(k)] - 1);
    // Without Encode the domain spans the whole axis, from 0 to size - 1.
    const float e0 = f.encode.empty() ? 0 : f.encode[k2], e1 = f.encode.empty() ? size1 : f.encode[k2 + 1];
    double v = fnInterpolate(x, f.domain[k2], f.domain[k2 + 1], e0, e1);
    v = std::min<double>(std::max(v, 0.0), size1);
    e[k] = v;
    lo[k] = static_cast<int64_t>(std::floor(v));
    // At the last grid point the cell before it is used, so an upper neighbour exists. With size 4
    // and position 3, lo is 2 and the fraction is 1.
    if (lo[k] >= f.size[static_cast<size_t>(k)] - 1 && f.size[static_cast<size_t>(k)] > 1) lo[k] = f.size[static_cast<size_t>(k)] - 2;
    if (f.size[static_cast<size_t>(k)] <= 1) lo[k] = 0;
    frac[k] = f.size[static_cast<size_t>(k)] > 1 ? v - static_cast<double>(lo[k]) : 0;
  }
  // The largest sample value, 255 for 8 bits. ldexp also works for 32 bits, where shifting a
  // 32-bit 1 could not.
  const double maxSample = std::ldexp(1.0, f.bitsPerSample) - 1;
  for (int32_t j = 0; j < f.outputs; ++j) {
    // Multilinear interpolation over the 2^m corners of the cell.
    double sum = 0;
    // Bit k of the corner number chooses the lower or upper neighbour on axis k.
    for (uint32_t corner = 0; corner < (1u << m); ++corner) {
      double w = 1;
      int64_t index = 0, stride = 1;
      for (int32_t k = 0; k < m; ++k) {
        const bool up = (corner >> k) & 1u;
        // Such a corner has no weight. Stopping here also avoids an index past the end of an axis
        // that has a single point.
        if (up && frac[k] == 0) {
          w = 0;
          break;
        }
        w *= up ? frac[k] : 1 - frac[k];
        index += (lo[k] + (up ? 1 : 0)) * stride;
        // The first input varies fastest in the table, so each further axis steps over all points
        // of the axes before it.
        stride *= f.size[static_cast<size_t>(k)];
      }
      if (w == 0) continue;
      sum += w * fnSample(f, index, j);
    }
    const size_t j2 = static_cast<size_t>(2 * j);
    const float d0 = f.decode.empty() ? f.range[j2] : f.decode[j2];
    const float d1 = f.decode.empty() ? f.range[j2 + 1] : f.decode[j2 + 1];
    // Scales the blended sample to the decode range: 51 out of 255 with a range of 0..1 gives 0.2.
    const float v = static_cast<float>(d0 + sum * (d1 - d0) / maxSample);
    out[j] = fnClip(v, f.range[j2], f.range[j2 + 1]);
  }
  (void)e;
  return 0;
}

// Evaluates by type and sets count to the number of results. It is 0 until a type succeeds. The
// depth limit bounds stitching functions nested in each other.
int fnEvaluate(const PdfFunctionTD& f, const float* inputs, int32_t inputCount, float* out, int32_t& count,
               int depth) {
  count = 0;
  if (depth > 16) return kPdfFunctionFailed;
  // Inputs not supplied stay 0, and those that are not finite are read as 0.
  float in[kPdfFunctionMaxInputs] = {};
  for (int32_t i = 0; i < std::min(inputCount, kPdfFunctionMaxInputs); ++i)
    in[i] = std::isfinite(inputs[i]) ? inputs[i] : 0.0f;
  // Does nothing for a function without Range, and clips only as many outputs as the range covers.
  auto clipRange = [&](int32_t n) {
    for (int32_t j = 0; j < n && static_cast<size_t>(2 * j + 1) < f.range.size(); ++j)
      out[j] = fnClip(out[j], f.range[static_cast<size_t>(2 * j)], f.range[static_cast<size_t>(2 * j + 1)]);
  };
  switch (f.type) {
    case 0:
      if (int rc = fnEvaluateSampled(f, in, out)) return rc;
      count = f.outputs;
      return 0;
    case 2: {
      const float x = fnClip(in[0], f.domain[0], f.domain[1]);
      // The result is c0 + x^N x (c1 - c0): with x = 0.5, N = 2, c0 = 0 and c1 = 1 it is 0.25. A
      // zero raised to a negative power is infinite and is replaced by 0 below.
      const double p = std::pow(static_cast<double>(x), static_cast<double>(f.exponent));
      for (int32_t j = 0; j < f.outputs; ++j)
        out[j] = static_cast<float>(f.c0[static_cast<size_t>(j)] + p * (f.c1[static_cast<size_t>(j)] - f.c0[static_cast<size_t>(j)]));
      count = f.outputs;
      for (int32_t j = 0; j < count; ++j)
        if (!std::isfinite(out[j])) out[j] = 0;
      clipRange(count);
      return 0;
    }
    case 3: {
      const size_t k = f.parts.size();
      if (k == 0) return kPdfFunctionFailed;
      const float x = fnClip(in[0], f.domain[0], f.domain[1]);
      // A value equal to a bound belongs to the part on its right: with one bound at 0.5, x = 0.5
      // selects part 1.
      size_t i = 0;
      while (i + 1 < k && x >= f.bounds[i]) ++i;
      const float low = i == 0 ? f.domain[0] : f.bounds[i - 1];
      const float high = i + 1 == k ? f.domain[1] : f.bounds[i];
      const float e0 = f.encode.size() >= 2 * k ? f.encode[2 * i] : 0;
      const float e1 = f.encode.size() >= 2 * k ? f.encode[2 * i + 1] : 1;
      // Rescales x from its own interval to the part's input. With domain 0..1, bound 0.5 and
      // encode 0 1, x = 0.75 becomes 0.5.
      const float t = fnInterpolate(x, low, high, e0, e1);
      if (int rc = fnEvaluate(*f.parts[i], &t, 1, out, count, depth + 1)) return rc;
      clipRange(count);
      return 0;
    }
    case 4: {
      std::vector<PdfCalcValueTD> stack;
      stack.reserve(16);
      for (int32_t i = 0; i < f.inputs; ++i)
        stack.push_back({fnClip(in[i], f.domain[static_cast<size_t>(2 * i)], f.domain[static_cast<size_t>(2 * i + 1)]), false});
      if (int rc = Pdf_RunCalculator(f.program, stack)) return rc;
      // The program may leave fewer values than declared. count then tells the caller how many
      // were written, and the tint conversion refuses a count that is too small.
      count = std::min<int32_t>(static_cast<int32_t>(stack.size()), f.outputs);
      for (int32_t j = 0; j < count; ++j) out[j] = static_cast<float>(stack[static_cast<size_t>(j)].value);
      clipRange(count);
      return 0;
    }
    default:
      return kPdfFunctionFailed;
  }
}

// A missing or unresolvable entry gives an empty list, which fnBuild treats as absent.
std::vector<float> fnNumbers(PdfDocTD* doc, const PdfValueTD* v) {
  if (!v) return {};
  PdfValueTD r;
  if (Pdf_ResolveValue(doc, *v, r)) return {};
  return Pdf_ValueNumbers(r);
}

// Declared ahead because a stitching function reads its parts through fnRead, which calls fnBuild.
int fnRead(PdfDocTD* doc, const PdfValueTD& value, std::shared_ptr<const PdfFunctionTD>& out, int depth);

// The fields of a function dictionary (the stream data already in `data`).
int fnBuild(PdfDocTD* doc, const PdfValueTD& dict, const PdfBufferTD* data, PdfFunctionTD& f, int depth) {
  const PdfValueTD* type = dict.find("FunctionType");
  if (!type || !type->isNumber()) return kPdfFunctionUnsupported;
  f.type = type->toInt(-1);
  f.domain = fnNumbers(doc, dict.find("Domain"));
  f.range = fnNumbers(doc, dict.find("Range"));
  // Domain holds a pair per input and is required for every type, since the input count comes from
  // it.
  if (f.domain.size() < 2 || f.domain.size() % 2) return kPdfFunctionUnsupported;
  f.inputs = static_cast<int32_t>(f.domain.size() / 2);
  // Drops a last number without a partner, so five numbers count as two pairs.
  f.range.resize(f.range.size() & ~size_t{1});
  f.outputs = static_cast<int32_t>(f.range.size() / 2);
  if (f.inputs > kPdfFunctionMaxInputs || f.outputs > kPdfFunctionMaxOutputs) return kPdfFunctionUnsupported;
  switch (f.type) {
    case 0: {
      // Without stream data there are no samples, and the output count can come only from Range.
      if (!data || f.outputs < 1) return kPdfFunctionUnsupported;
      // Sizes out of bounds are recorded as 0 so that the list keeps its length; the loop below
      // then refuses the function.
      for (float s : fnNumbers(doc, dict.find("Size"))) f.size.push_back(s >= 1 && s < 1e9f ? static_cast<int32_t>(s) : 0);
      const PdfValueTD* bps = dict.find("BitsPerSample");
      f.bitsPerSample = bps ? bps->toInt(0) : 0;
      static const int32_t kBits[] = {1, 2, 4, 8, 12, 16, 24, 32};
      if (std::find(std::begin(kBits), std::end(kBits), f.bitsPerSample) == std::end(kBits)) return kPdfFunctionUnsupported;
      if (const PdfValueTD* o = dict.find("Order"); o && o->toInt(1) == 3) f.order = 3;
      if (static_cast<int32_t>(f.size.size()) != f.inputs) return kPdfFunctionUnsupported;
      // The table must fit the bound and the data given.
      int64_t bits = static_cast<int64_t>(f.outputs) * f.bitsPerSample;
      for (int32_t s : f.size) {
        if (s < 1) return kPdfFunctionUnsupported;
        bits *= s;
        // Tested after each axis, so an excessive table is refused before the next size is
        // multiplied in.
        if (bits > kPdfFunctionMaxSampleBits) return kPdfFunctionUnsupported;
      }
      // Two inputs of size 2 with 3 outputs of 8 bits need 96 bits, so at least 12 bytes must be
      // there.
      if (data->length < 0 || static_cast<int64_t>(data->length) * 8 < bits) return kPdfFunctionUnsupported;
      f.samples.assign(data->data, data->data + (bits + 7) / 8);
      f.encode = fnNumbers(doc, dict.find("Encode"));
      f.decode = fnNumbers(doc, dict.find("Decode"));
      // An Encode or Decode of the wrong length is dropped, and evaluation uses the full axis or
      // the Range instead.
      if (f.encode.size() != 2 * f.size.size()) f.encode.clear();
      if (f.decode.size() != f.range.size()) f.decode.clear();
      return 0;
    }
    case 2: {
      if (f.inputs != 1) return kPdfFunctionUnsupported;
      f.c0 = fnNumbers(doc, dict.find("C0"));
      f.c1 = fnNumbers(doc, dict.find("C1"));
      const PdfValueTD* e = dict.find("N");
      if (!e || !e->isNumber()) return kPdfFunctionUnsupported;
      f.exponent = e->toFloat();
      // The longest of the lists sets the length of a missing one: with three numbers in C1 and no
      // C0, C0 becomes three zeros. With nothing given there is one output from 0 to 1.
      size_t n = std::max({f.c0.size(), f.c1.size(), f.range.size() / 2, size_t{1}});
      if (n > static_cast<size_t>(kPdfFunctionMaxOutputs)) return kPdfFunctionUnsupported;
      if (f.c0.empty()) f.c0.assign(n, 0.0f);
      if (f.c1.empty()) f.c1.assign(n, 1.0f);
      if (f.c0.size() != f.c1.size()) return kPdfFunctionUnsupported;
      n = f.c0.size();
      // Replaces the count taken from Range, because evaluation reads C0 and C1 by this number.
      f.outputs = static_cast<int32_t>(n);
      return 0;
    }
    case 3: {
      if (f.inputs != 1) return kPdfFunctionUnsupported;
      const PdfValueTD* fs = dict.find("Functions");
      PdfValueTD list;
      if (!fs || Pdf_ResolveValue(doc, *fs, list) || list.kind != PdfValueTD::kArray || list.items.empty())
        return kPdfFunctionUnsupported;
      for (const PdfValueTD& item : list.items) {
        std::shared_ptr<const PdfFunctionTD> part;
        if (int rc = fnRead(doc, item, part, depth + 1)) return rc;
        // A part given by reference keeps that key. One written in place gets object 0 and its
        // place counted from 1, and fnRead fills in the object number later.
        f.partKeys.push_back(item.kind == PdfValueTD::kRef ? item.ref
                                                           : PdfRefTD{0, static_cast<int32_t>(f.parts.size()) + 1});
        if (part->inputs != 1) return kPdfFunctionUnsupported;
        // The parts must agree on their outputs, since the result size may not depend on the
        // input.
        if (!f.parts.empty() && part->outputs != f.parts.front()->outputs) return kPdfFunctionUnsupported;
        f.parts.push_back(std::move(part));
      }
      f.bounds = fnNumbers(doc, dict.find("Bounds"));
      f.encode = fnNumbers(doc, dict.find("Encode"));
      // Bounds separate neighbouring parts, so three parts need two of them. fnEvaluate indexes
      // them on that basis.
      if (f.bounds.size() != f.parts.size() - 1) return kPdfFunctionUnsupported;
      f.outputs = f.parts.front()->outputs;
      if (!f.range.empty() && f.range.size() != static_cast<size_t>(2 * f.outputs)) f.range.clear();
      return 0;
    }
    case 4: {
      if (!data || f.outputs < 1) return kPdfFunctionUnsupported;
      const char* text = reinterpret_cast<const char*>(data->data);
      size_t length = data->length > 0 ? static_cast<size_t>(data->length) : 0;
      size_t at = 0;
      while (at < length && text[at] != '{') ++at;
      if (at == length) return kPdfFunctionUnsupported;
      f.programText.assign(text, length);
      // Compiling starts at the first opening brace, while programText keeps the whole stream
      // text.
      return Pdf_CompileCalculator(text + at, length - at, f.program);
    }
    default:
      return kPdfFunctionUnsupported;
  }
}

// Reads a function once per reference. The parts of a stitching function come back here one level
// deeper, and `out` is set only on success.
int fnRead(PdfDocTD* doc, const PdfValueTD& value, std::shared_ptr<const PdfFunctionTD>& out, int depth) {
  if (depth > 8) return kPdfFunctionUnsupported;
  PdfColourTablesTD& tables = Pdf_ColourTables(doc);
  PdfValueTD dict;
  PdfRefTD ref = {0, 0};
  if (value.kind == PdfValueTD::kRef) {
    const auto key = std::make_pair(value.ref.objectNumber, value.ref.generation);
    auto hit = tables.functions.find(key);
    if (hit != tables.functions.end()) {
      if (!hit->second) return kPdfFunctionUnsupported;  // read before and refused, or being read
      out = hit->second;
      return 0;
    }
    tables.functions[key] = nullptr;  // a function that names itself stops here
    if (int rc = Pdf_ResolveValue(doc, value, dict, &ref)) return rc;
  } else {
    dict = value;
  }
  if (dict.kind != PdfValueTD::kDict) return kPdfFunctionUnsupported;
  PdfBufferTD data{};
  // The stream is read by object number, so it is available only when the value was a reference.
  if (dict.isStream && ref.objectNumber > 0) Pdf_ReadStreamObject(doc, ref.objectNumber, ref.generation, &data);
  auto f = std::make_shared<PdfFunctionTD>();
  const int rc = fnBuild(doc, dict, dict.isStream ? &data : nullptr, *f, depth);
  // Freed before the result is tested, so failures release it too. fnBuild has copied the bytes it
  // needs.
  Pdf_FreeBuffer(&data);
  if (rc) return rc;
  if (ref.objectNumber > 0 && value.kind == PdfValueTD::kRef) {
    tables.functions[std::make_pair(value.ref.objectNumber, value.ref.generation)] = f;
    // The parts written in place are known by (this object, their place).
    for (size_t i = 0; i < f->partKeys.size(); ++i)
      if (f->partKeys[i].objectNumber == 0) {
        // If object 12 has its second part written in place, that part gets the key (12, 2), under
        // which Pdf_FindKeyedFunction finds it.
        f->partKeys[i].objectNumber = value.ref.objectNumber;
        Pdf_KeepDirectFunction(doc, value.ref.objectNumber, f->partKeys[i].generation, f->parts[i]);
      }
  }
  out = std::move(f);
  return 0;
}

}  // namespace

int Pdf_CompileCalculator(const char* text, size_t length, PdfCalcProgramTD& program) {
  // Allows a program record to be used again. After a failure it may hold incomplete blocks, so
  // the return code has to be checked.
  program.blocks.clear();
  FnCompiler c{text, text + length, program};
  std::string t;
  if (!c.token(t) || t != "{") return kPdfFunctionUnsupported;
  int32_t index = -1;
  // Stops at the brace matching the first one, so text after it is not examined.
  return c.block(0, index);
}

// The stack carries the inputs in and the results out. A program that was never compiled has no
// blocks and fails, while an empty "{}" has one and leaves the stack unchanged.
int Pdf_RunCalculator(const PdfCalcProgramTD& program, std::vector<PdfCalcValueTD>& stack) {
  if (program.blocks.empty()) return kPdfFunctionFailed;
  FnMachine m{program, stack};
  return m.run(0, 0);
}

int Pdf_ReadFunction(PdfDocTD* doc, const PdfValueTD& value, std::shared_ptr<const PdfFunctionTD>& out) {
  // Turns a failed allocation anywhere in the recursive read into an error code, so it does not
  // leave as an exception.
  try {
    return fnRead(doc, value, out, 0);
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}

void Pdf_KeepDirectFunction(PdfDocTD* doc, int32_t number, int32_t second, std::shared_ptr<const PdfFunctionTD> f) {
  PdfColourTablesTD& tables = Pdf_ColourTables(doc);
  // The first function stored under a key stays. Null functions and those beyond 65536 entries are
  // dropped without an error.
  if (f && tables.directFunctions.size() < (1u << 16)) tables.directFunctions.emplace(std::make_pair(number, second), std::move(f));
}

std::shared_ptr<const PdfFunctionTD> Pdf_FindKeyedFunction(PdfDocTD* doc, int32_t number, int32_t second) {
  PdfColourTablesTD& tables = Pdf_ColourTables(doc);
  auto hit = tables.functions.find({number, second});
  // Functions read by reference come first. A null entry marks a refused or unfinished read, so
  // the search goes on among those written in place.
  if (hit != tables.functions.end() && hit->second) return hit->second;
  auto direct = tables.directFunctions.find({number, second});
  return direct == tables.directFunctions.end() ? nullptr : direct->second;
}

int Pdf_EvaluateFunction(const PdfFunctionTD& function, const float* inputs, int32_t inputCount, float* outputs,
                         int32_t& count) {
  return fnEvaluate(function, inputs, inputCount, outputs, count, 0);
}
