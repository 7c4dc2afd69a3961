// Graphics-state and colour operators, each written only when it changes the state.
#include <cmath>

#include "pdf_context.h"

namespace {

// The place of a text in its table is the last two digits of its operator code, and the table
// itself is chosen by the hundreds. Inserting or reordering entries would make existing codes
// write other operators, and a changed length must be matched by the bound in lookup.
const char* const kGeneral[] = {"d",  "gs", "i",  "j",  "J",   "M",   "ri",  "w",  "g",
                                "G",  "k",  "K",  "rg", "RG",  "sc",  "SC",  "scn", "SCN",
                                "cs", "CS", "BMC", "BDC", "EMC", "MP", "DP"};
const char* const kText[] = {"Tc", "Tf", "TL", "Tr", "Ts", "Tw", "Tz", "Tj",
                             "TJ", "'",  "\"", "Td", "TD", "Tm", "T*"};
const char* const kSpecialOperators[] = {"q", "Q", "cm", "sh", "Do", "PS"};
const char* const kPath[] = {"c", "h", "l", "m", "re", "v", "y"};
const char* const kPaint[] = {"f", "F", "f*", "n", "s", "S", "b", "b*", "B", "B*"};
const char* const kClip[] = {"W", "W*"};

// Text and class of an operator code; null for a code outside the table.
const char* lookup(int code, int* cls) {
  // Code 205, for instance, gives group 2 and index 5, which is "PS" with class 3. The class is
  // the group plus one.
  int group = code / 100;
  int i = code % 100;
  *cls = group + 1;
  switch (group) {
    case 0: return i < 25 ? kGeneral[i] : nullptr;
    case 1: return i < 15 ? kText[i] : nullptr;
    case 2: return i < 6 ? kSpecialOperators[i] : nullptr;
    case 3: return i < 7 ? kPath[i] : nullptr;
    case 4: return i < 10 ? kPaint[i] : nullptr;
    case 5: return i < 2 ? kClip[i] : nullptr;
    // Only code 600 is known from here on; any other code gives null, which beginOperator turns
    // into an error.
    default:
      *cls = 7;
      return code == 600 ? "ID" : nullptr;
  }
}

// General and text operators share 0x02, the special ones and "ID" share 0x08, and path, painting
// and clipping operators get 0x01. The bits are added to the target's procSet with OR, so one set
// earlier stays set.
uint8_t procSetBit(int cls) {
  switch (cls) {
    case 1:
    case 2: return 0x02;
    case 3:
    case 7: return 0x08;
    default: return 0x01;
  }
}

// Lengths are compared exactly, the phase only within the rounding of the output. Two empty lists
// are equal whatever their phase, because a solid line has no place to start from.
bool dashDiffers(const DashPattern& d, const DashPattern& c) {
  if (d.lengths.size() != c.lengths.size()) return true;
  for (size_t i = 0; i < d.lengths.size(); ++i)
    if (d.lengths[i] != c.lengths[i]) return true;
  if (d.lengths.empty()) return false;
  return !pdfw_nearlyEqual(d.phase, c.phase, d.places);
}

}  // namespace

// Common start of an operator. It must run before the operands are written, because
// enterOperatorState prepares the stream for this class of operator. Callers that store a value
// fetch currentState() again afterwards instead of using a pointer from before. A code without a
// text fails before anything is changed.
int32_t C_Pdf::beginOperator(int code, const char** text) {
  int cls = 0;
  const char* t = lookup(code, &cls);
  if (!t) return fail(kErrPaintOperator, 43);
  if (currentTarget) currentTarget->resources.procSet |= procSetBit(cls);
  *text = t;
  return enterOperatorState(cls);
}

int32_t C_Pdf::writeConcatMatrix(const MatrixRecord& m) {
  const char* text;
  if (int32_t e = beginOperator(PL_OP_cm, &text)) return e;
  // Operands come first and the operator last, in the order a to f that cm expects. The four
  // factors are passed to putReal with an explicit 0, the two offsets with its default.
  for (float v : {m.a, m.b, m.c, m.d})
    if (int32_t e = putReal(v, 0)) return e;
  if (int32_t e = putReal(m.e)) return e;
  if (int32_t e = putReal(m.f)) return e;
  return writeOperatorToken(text);
}

// The matrix takes effect in two steps: ctm changes at once, so later calculations see it, while
// the cm operator waits in the queue.
void C_Pdf::queueMatrix(float a, float b, float c, float d, float e, float f) {
  GraphicsState* gs = currentState();
  if (!gs) return;
  MatrixRecord m{decimalPlaces, a, b, c, d, e, f};
  bool empty = pdfw_nearlyEqual(a, 0, decimalPlaces) && pdfw_nearlyEqual(b, 0, decimalPlaces) &&
               pdfw_nearlyEqual(c, 0, decimalPlaces) && pdfw_nearlyEqual(d, 0, decimalPlaces) &&
               pdfw_nearlyEqual(e, 0, decimalPlaces);
  if (!empty) {
    // Written with cm before the text that follows or the next operator of another kind.
    liveText.queued.push_back(m);
    // The new matrix is multiplied from the left, so it works inside the existing one. If ctm
    // scales by 2 and the new matrix moves by (10, 5), e becomes 10 * 2 = 20 and f becomes 5 * 2 =
    // 10.
    const MatrixRecord& t = gs->ctm;
    // The result is built in a copy because t refers to ctm itself; writing there directly would
    // spoil values the later lines still read. The copy also keeps the other fields of the record.
    MatrixRecord r = t;
    r.a = m.a * t.a + m.b * t.c;
    r.b = m.a * t.b + m.b * t.d;
    r.c = m.c * t.a + m.d * t.c;
    r.d = m.c * t.b + m.d * t.d;
    r.e = m.e * t.a + m.f * t.c + t.e;
    r.f = m.e * t.b + m.f * t.d + t.f;
    gs->ctm = r;
  }
  // Counted for an empty matrix too, though nothing was queued for it.
  gs->cmCount += 1;
  // The current point of text starts again at the origin.
  TextRun& p = textBatch.pending;
  p.startX = p.startY = p.endX = p.endY = 0;
}

int32_t C_Pdf::writeLineWidth(float w) {
  GraphicsState* gs = currentState();
  if (!gs) return 0;
  // A width that equals the current one after rounding writes nothing.
  if (pdfw_nearlyEqual(w, gs->lineWidth, decimalPlaces)) return 0;
  const char* text;
  if (int32_t e = beginOperator(PL_OP_w, &text)) return e;
  if (int32_t e = putReal(w)) return e;
  if (int32_t e = writeOperatorToken(text)) return e;
  // The new width is remembered only once the whole operator is out, so after a failed write the
  // next call does not mistake it for current. The state is fetched again because beginOperator
  // ran in between.
  currentState()->lineWidth = w;
  return 0;
}

// Cap, join, miter limit and rendering intent are not compared with a remembered value: every
// valid call with a current state writes its operator.
int32_t C_Pdf::writeLineCap(int32_t cap) {
  if (!currentState()) return 0;
  const char* text;
  if (int32_t e = beginOperator(PL_OP_J, &text)) return e;
  if (int32_t e = putInt(cap)) return e;
  return writeOperatorToken(text);
}

int32_t C_Pdf::writeLineJoin(int32_t join) {
  if (!currentState()) return 0;
  const char* text;
  if (int32_t e = beginOperator(PL_OP_j, &text)) return e;
  if (int32_t e = putInt(join)) return e;
  return writeOperatorToken(text);
}

int32_t C_Pdf::writeMiterLimit(float limit) {
  // Written as a negated comparison so that NaN fails too; limit < 1 would let it pass. It stands
  // before the state check, so a bad limit is reported even when there is no state.
  if (!(limit >= 1.0f)) return fail(kErrMiterLimit, 19);
  if (!currentState()) return 0;
  const char* text;
  if (int32_t e = beginOperator(PL_OP_M, &text)) return e;
  if (int32_t e = putReal(limit)) return e;
  return writeOperatorToken(text);
}

int32_t C_Pdf::writeDashPattern(const DashPattern& d) {
  GraphicsState* gs = currentState();
  if (!gs || !dashDiffers(d, gs->dash)) return 0;
  const char* text;
  if (int32_t e = beginOperator(PL_OP_d, &text)) return e;
  // Lengths 3 and 2 with phase 1 come out as [ 3 2 ] 1 d; the brackets are needed even around an
  // empty list.
  if (int32_t e = putToken("[")) return e;
  for (float v : d.lengths)
    if (int32_t e = putReal(v)) return e;
  if (int32_t e = putToken("]")) return e;
  if (int32_t e = putReal(d.phase)) return e;
  if (int32_t e = writeOperatorToken(text)) return e;
  currentState()->dash = d;
  return 0;
}

int32_t C_Pdf::writeRenderingIntent(int32_t intent) {
  static const char* const kNames[] = {"RelativeColorimetric", "AbsoluteColorimetric",
                                       "Saturation", "Perceptual"};
  // Numbers run from 1 to 4, so the name is at intent - 1: 2 selects AbsoluteColorimetric.
  // Anything else is ignored without an error.
  if (intent < 1 || intent > 4 || !currentState()) return 0;
  const char* text;
  if (int32_t e = beginOperator(PL_OP_ri, &text)) return e;
  if (int32_t e = putName(kNames[intent - 1])) return e;
  return writeOperatorToken(text);
}

// Lower-case operators set the fill colour, upper-case ones the stroke colour. The device
// operators bring their own colour space, marked by a negative model so that it cannot be confused
// with a loaded space, which starts at 1. sc and SC use the space already in the state.
int32_t C_Pdf::setColor(int code, const float* c) {
  int count = 0;
  int32_t model = 0;
  switch (code) {
    case PL_OP_g: case PL_OP_G: count = 1; model = -99; break;
    case PL_OP_rg: case PL_OP_RG: count = 3; model = -100; break;
    case PL_OP_k: case PL_OP_K: count = 4; model = -98; break;
    case PL_OP_sc: case PL_OP_SC: break;
    default: return fail(kErrColorMode, 18);
  }
  GraphicsState* gs = currentState();
  if (!gs) return 0;
  bool fill = code == PL_OP_g || code == PL_OP_rg || code == PL_OP_k || code == PL_OP_sc;
  const char* text;
  if (code == PL_OP_sc || code == PL_OP_SC) {
    if (int32_t e = beginOperator(code, &text)) return e;
    gs = currentState();
    if (fill)
      gs->prevFillSpace = gs->fillSpace;
    else
      gs->prevStrokeSpace = gs->strokeSpace;
    // Components are counted from a loaded colour space; the device spaces have none to count.
    int32_t space = fill ? gs->fillSpace : gs->strokeSpace;
    int n = space >= 1 ? colorSpaceComponents(space) : 0;
    if (n <= 0) return fail(kErrEmptyColorSpace, 32);
    // The caller supplies four numbers, so no more than four are read.
    if (n > 4) n = 4;
    ColorValue& v = fill ? gs->fillColor : gs->strokeColor;
    v.model = space;
    for (int i = 0; i < n; ++i) {
      v.c[i] = c[i];
      if (int32_t e = putReal(c[i])) return e;
    }
    return writeOperatorToken(text);
  }
  if (fill) gs->prevFillSpace = gs->fillSpace;
  ColorValue& cur = fill ? gs->fillColor : gs->strokeColor;
  int32_t space = fill ? gs->fillSpace : gs->strokeSpace;
  // Equal numbers are not enough. Setting g 0 after rg 0 0 0 must still be written, because the
  // space is -100 and not -99; only when space, model and all components agree is the operator
  // left out.
  bool same = space == model && cur.model == model;
  for (int i = 0; same && i < count; ++i) same = pdfw_nearlyEqual(c[i], cur.c[i], decimalPlaces);
  if (same) return 0;
  if (int32_t e = beginOperator(code, &text)) return e;
  gs = currentState();
  if (!fill) gs->prevStrokeSpace = gs->strokeSpace;
  ColorValue& v = fill ? gs->fillColor : gs->strokeColor;
  v.model = model;
  // Components the model does not use are cleared: g with 0.5 is kept as 0.5, 0, 0, 0.
  for (int i = 0; i < 4; ++i) v.c[i] = i < count ? c[i] : 0.0f;
  (fill ? gs->fillSpace : gs->strokeSpace) = model;
  for (int i = 0; i < count; ++i)
    if (int32_t e = putReal(c[i])) return e;
  return writeOperatorToken(text);
}

int32_t C_Pdf::writeMarkedContent(const std::string* tag) {
  if (!currentTarget) return 0;
  // A marked-content sequence must not cross the edge of a text object, so an open one is ended
  // before either BMC or EMC. These operators are written directly, not through beginOperator.
  if (int32_t e = endTextObject()) return e;
  if (tag) {
    if (int32_t e = putName(*tag)) return e;
    return putToken("BMC", 'r');
  }
  return putToken("EMC", 'r');
}
