// Text state operators (Tc, Tw, Tz, TL, Ts, Tr) and the text position and matrix (Td, Tm), each
// written only when the content's stream does not hold the value already.
#include <charconv>
#include <cmath>

#include "font_table.h"
#include "pdf_context.h"

namespace {

using Tracking = ResourceRecord::TextTracking;

// A set bit means the stream is known to hold the value cached beside it in the tracking record.
// While a bit is clear the cached number proves nothing, so the operator is written even if the
// numbers agree.
enum : uint32_t { kKnownTc = 1, kKnownTw = 2, kKnownTz = 4, kKnownTL = 8, kKnownTs = 0x10,
                  kKnownTr = 0x20, kKnownAll = 0x3F };

constexpr float kItalicSkew = 0.3249197f;

// Row-vector product: first a, then b.
MatrixRecord multiply(const MatrixRecord& a, const MatrixRecord& b) {
  MatrixRecord m;
  m.places = b.places;
  m.a = a.a * b.a + a.b * b.c;
  m.b = a.a * b.b + a.b * b.d;
  m.c = a.c * b.a + a.d * b.c;
  m.d = a.c * b.b + a.d * b.d;
  m.e = a.e * b.a + a.f * b.c + b.e;
  m.f = a.e * b.b + a.f * b.d + b.f;
  return m;
}

// (e, f) is where the stream's text position stands, within the rounding step.
bool nearStreamPoint(const Tracking& t, float e, float f, int places) {
  const double step = pdfw_roundingStep(places);
  const double de = e - t.streamE, df = f - t.streamF;
  return std::fabs(de) <= step && std::fabs(df) <= step;
}

}  // namespace

// Returns null when no content is being written. Callers here turn that into a silent no-op, not
// an error.
ResourceRecord::TextTracking* C_Pdf::textTracking() {
  if (!currentTarget) return nullptr;
  Tracking& t = currentTarget->resources.text;
  if (!t.started) {
    // Runs once per target. Marking everything known on a page relies on the record's initial
    // values being the PDF defaults.
    t.started = true;
    // A page's stream starts from the default text state. A form or a pattern cell inherits
    // whatever state it is drawn in, so nothing about it is known.
    t.known = currentTarget == pageTarget.get() ? uint32_t{kKnownAll} : uint32_t{0};
  }
  return &t;
}

// Tc stands for the whole group of text operators here: its returned text is ignored, and callers
// then write their own operands and token.
int32_t C_Pdf::enterTextOperatorState() {
  if (!textTracking()) return 0;
  const char* text;
  return beginOperator(PL_OP_Tc, &text);
}

// Records only what is wanted; the write functions below put it into the stream.
int32_t C_Pdf::setTextParameter(int code, float value) {
  Tracking* t = textTracking();
  if (!t) return 0;
  switch (code) {
    case PL_OP_Tc: case PL_OP_TL: case PL_OP_Tr: case PL_OP_Ts: case PL_OP_Tw: case PL_OP_Tz:
      break;
    default:
      return fail(3310, 46, 0, 1, UNICODE_STRING_SIMPLE("Text Instruction"));
  }
  // Not a number (or a mode beyond any integer) would make the stream unreadable.
  if (!std::isfinite(value) || (code == PL_OP_Tr && std::fabs(value) > 2147483520.0f))
    return fail(kErrRange, 24);
  switch (code) {
    case PL_OP_Tc: liveText.Tc = t->wantTc = value; break;
    case PL_OP_TL: liveText.TL = t->wantTL = value; break;
    // The cast drops the fraction, so 2.9 becomes 2. The limit above is the largest float below
    // 2^31, which keeps the cast defined.
    case PL_OP_Tr: liveText.Tr = t->wantTr = static_cast<int32_t>(value); break;
    case PL_OP_Ts: liveText.Ts = t->wantTs = value; break;
    case PL_OP_Tw: liveText.Tw = t->wantTw = value; break;
    case PL_OP_Tz: liveText.Tz = t->wantTz = value; break;
  }
  return 0;
}

namespace {

// Writes `value op` unless the stream holds the value already.
int32_t writeParameter(C_Pdf& p, Tracking& t, uint32_t bit, float& written, float value,
                       const char* op) {
  // Compares with the value last written, not the last one asked for, so a series of tiny changes
  // cannot drift away from the stream unnoticed.
  if ((t.known & bit) && pdfw_nearlyEqual(value, written, p.decimalPlaces)) return 0;
  if (int32_t e = p.enterTextOperatorState()) return e;
  if (int32_t e = p.putReal(value)) return e;
  if (int32_t e = p.writeOperatorToken(op)) return e;
  written = value;
  t.known |= bit;
  return 0;
}

}  // namespace

// With a vertical font a negative Tc widens the spacing, so the sign is flipped for the stream
// only: 2 is written and cached as -2, while wantTc stays 2.
int32_t C_Pdf::writeCharSpacing(float v) {
  Tracking* t = textTracking();
  if (!t) return 0;
  if (int32_t e = writeParameter(*this, *t, kKnownTc, t->Tc, t->verticalFont ? -v : v, "Tc"))
    return e;
  t->wantTc = v;
  return 0;
}

int32_t C_Pdf::writeWordSpacing(float v) {
  Tracking* t = textTracking();
  if (!t) return 0;
  return writeParameter(*this, *t, kKnownTw, t->Tw, t->verticalFont ? -v : v, "Tw");
}

int32_t C_Pdf::writeHorizontalScaling(float v) {
  Tracking* t = textTracking();
  return t ? writeParameter(*this, *t, kKnownTz, t->Tz, v, "Tz") : 0;
}

int32_t C_Pdf::writeLeading(float v) {
  Tracking* t = textTracking();
  return t ? writeParameter(*this, *t, kKnownTL, t->TL, v, "TL") : 0;
}

int32_t C_Pdf::writeTextRise(float v) {
  Tracking* t = textTracking();
  return t ? writeParameter(*this, *t, kKnownTs, t->Ts, v, "Ts") : 0;
}

int32_t C_Pdf::writeRenderingMode(int32_t v) {
  Tracking* t = textTracking();
  if (!t || ((t->known & kKnownTr) && t->Tr == v)) return 0;
  if (int32_t e = enterTextOperatorState()) return e;
  if (int32_t e = putInt(v)) return e;
  if (int32_t e = writeOperatorToken("Tr")) return e;
  t->Tr = v;
  t->known |= kKnownTr;
  return 0;
}

// Takes the move in text space and maps it through the linear part of the wanted matrix. With a =
// d = 2 and b = c = 0, a dx of 10 adds 10 to posX but 20 to e.
void C_Pdf::moveTextPosition(float dx, float dy) {
  Tracking* t = textTracking();
  if (!t) return;
  t->matrixChanged = true;
  t->pendingX = t->pendingY = 0;
  t->posX += dx;
  t->posY += dy;
  MatrixRecord& m = t->wanted;
  m.e += dx * m.a + dy * m.c;
  m.f += dx * m.b + dy * m.d;
}

// Folds the advance into the wanted matrix. The move clears the pending values, so a second call
// adds nothing.
void C_Pdf::applyPendingAdvance() {
  Tracking* t = textTracking();
  if (!t) return;
  const float dx = t->pendingX, dy = t->pendingY;
  moveTextPosition(dx, dy);
}

// The target is measured from the origin of the last setTextMatrix: at posX 10, an x of 25 moves
// by 15.
void C_Pdf::moveTextPositionTo(float x, float y) {
  Tracking* t = textTracking();
  if (!t) return;
  t->forceTd = true;
  moveTextPosition(x - t->posX, y - t->posY);
}

// Unlike setTextMatrix, this keeps posX, posY and liveText, so later absolute moves still count
// from the old position.
void C_Pdf::setWantedTextMatrix(const MatrixRecord& m) {
  Tracking* t = textTracking();
  if (!t) return;
  t->wanted = m;
  t->pendingX = t->pendingY = 0;
  t->matrixChanged = true;
}

void C_Pdf::setTextMatrix(const MatrixRecord& m) {
  Tracking* t = textTracking();
  if (!t) return;
  liveText.textMatrix = m;
  t->wanted = m;
  t->posX = t->posY = 0;
  t->pendingX = t->pendingY = 0;
  t->matrixChanged = true;
}

void C_Pdf::setTextPosition(float x, float y) {
  Tracking* t = textTracking();
  if (!t) return;
  // The next text shown starts here.
  TextRun& p = textBatch.pending;
  p.startX = p.endX = x;
  p.startY = p.endY = y;
  t->lineX = x;
  t->lineY = y;
}

int32_t C_Pdf::nextLine() {
  Tracking* t = textTracking();
  if (!t) return 0;
  endTextObject();  // the line start moves whatever the stream did
  float x = t->lineX, y = t->lineY;
  // Direction 1 steps to a column on the left, 2 to one on the right, and anything else goes down:
  // lineY 700 with a leading of 14 gives 686.
  if (t->direction == 1) x -= t->wantTL;
  else if (t->direction == 2) x += t->wantTL;
  else y -= t->wantTL;
  setTextPosition(x, y);
  return 0;
}

// Brings the stream to the wanted matrix with the shortest means: nothing, a Td when only the
// origin differs, or else a full Tm.
int32_t C_Pdf::writeTextMatrix() {
  Tracking* t = textTracking();
  if (!t) return 0;
  t->pendingX = t->pendingY = 0;
  if (!t->matrixChanged) return 0;
  t->matrixChanged = false;
  if (int32_t e = enterTextOperatorState()) return e;
  t->matrixChanged = false;  // a BT on the way asks for the matrix that is written now

  MatrixRecord m = t->wanted;
  const bool vertical = t->verticalFont;
  if (t->direction == 1 || t->direction == 2) {
    if (!vertical) {
      // Turns the advance (1, 0) into (0, -1), down the page, or into (0, 1) for direction 2. The
      // origin is kept, as the turn has no offset of its own.
      MatrixRecord p{decimalPlaces, 0, -1, 1, 0, 0, 0};
      if (t->direction == 2) p = MatrixRecord{decimalPlaces, 0, 1, -1, 0, 0, 0};
      m = multiply(p, m);
    }
  }
  if ((t->style & (0x2 | 0x100 | 0x200)) && t->simulateOblique) {
    float s = (t->style & 0x2) ? kItalicSkew : obliqueSkew;
    if (t->style & 0x200) s = -s;
    // Multiplied in front of the turn, so the slant follows the glyphs' own axes. With s = 0.325
    // the point (0, 10) goes to (3.25, 10); a vertical font shifts y by x instead.
    MatrixRecord slant{decimalPlaces, 1, 0, s, 1, 0, 0};
    if (vertical) slant = MatrixRecord{decimalPlaces, 1, -s, 0, 1, 0, 0};
    m = multiply(slant, m);
  }

  const int dp = decimalPlaces;
  const MatrixRecord& w = t->written;
  const double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.c) * m.b;
  const bool sameLinear = pdfw_nearlyEqual(m.a, w.a, dp) && pdfw_nearlyEqual(m.b, w.b, dp) &&
                          pdfw_nearlyEqual(m.c, w.c, dp) && pdfw_nearlyEqual(m.d, w.d, dp);
  // A matrix that cannot be inverted has no Td that reaches the new origin: Tm is written.
  if (sameLinear && det != 0.0) {
    const bool moved = !pdfw_nearlyEqual(m.e, w.e, dp) || !pdfw_nearlyEqual(m.f, w.f, dp);
    // An unchanged origin can still need a Td: with the line start at 100 and shown strings ending
    // at 150, "0 0 Td" goes back to 100.
    if (!moved && !t->forceTd) return 0;
    t->forceTd = false;
    // The strings shown since the last Td took the stream's position there already.
    if (nearStreamPoint(*t, m.e, m.f, dp)) return 0;
    // Td counts from the start of the current line, so the difference is taken from the written
    // origin and not from streamE. The inverse of the linear part then gives text space: a = d = 2
    // and dx = 20 yield tx = 10.
    const double dx = static_cast<double>(m.e) - w.e, dy = static_cast<double>(m.f) - w.f;
    const float tx = static_cast<float>((m.d * dx - m.c * dy) / det);
    const float ty = static_cast<float>(-(m.b * dx - m.a * dy) / det);
    if (int32_t e = enterTextOperatorState()) return e;
    if (int32_t e = putReal(tx)) return e;
    if (int32_t e = putReal(ty)) return e;
    if (int32_t e = writeOperatorToken("Td")) return e;
    // Only the origin is updated. The linear part keeps the numbers really written, so differences
    // below the rounding step cannot add up.
    t->written.e = m.e;
    t->written.f = m.f;
    t->streamE = m.e;
    t->streamF = m.f;
    return 0;
  }
  for (float v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (int32_t e = putReal(v)) return e;
  if (int32_t e = writeOperatorToken("Tm")) return e;
  t->written = m;
  t->streamE = m.e;
  t->streamF = m.f;
  t->forceTd = false;
  return 0;
}

// The text object is ended before the new override is stored; if that fails, both old settings
// stay.
int32_t C_Pdf::setNoVerticalGlyphs(bool override, bool value) {
  if (override != noVertGlyOverride)
    if (int32_t e = endTextObject()) return e;
  noVertGlyOverride = override;
  noVertGlyValue = value;
  return 0;
}

// The fontOperator flag stops a nested call from writing a second Tf, and Clear resets it on every
// return. When a Tf is written, byName comes back false if the F-number name was used.
int32_t C_Pdf::writeFontOperator(int32_t n, float size, const std::string& baseFont,
                                 bool* byName, int32_t embeddingMode) {
  Tracking* t = textTracking();
  if (!t || t->fontOperator) return 0;
  t->fontOperator = true;
  struct Clear {
    Tracking* t;
    ~Clear() { t->fontOperator = false; }
  } clear{t};
  if (int32_t e = enterTextOperatorState()) return e;
  if (n == t->font && pdfw_nearlyEqual(size, t->size, decimalPlaces)) return 0;
  if (!std::isfinite(size)) return fail(kErrRange, 24);
  std::string name;
  if (byName && *byName && embeddingMode == 1 && !baseFont.empty()) {
    // Base font names are kept escaped already; each escape counts as one character.
    name = baseFont;
    // The added one is the slash. "A#20B" gives 6 - 2 = 4: slash, A, space, B.
    size_t length = name.size() + 1;
    for (char c : name)
      if (c == '#') length -= 2;
    if (length > 127) return fail(kErrNameTooLong, 75);
    if (int32_t e = putToken(("/" + name).c_str())) return e;
  } else {
    if (byName) *byName = false;
    // "F" and digits need no escapes.
    char token[16] = "/F";
    // At most ten digits follow the two leading characters, so 16 bytes always suffice.
    char* end = std::to_chars(token + 2, token + sizeof token, static_cast<uint32_t>(n)).ptr;
    if (int32_t e = putSeparated(token, static_cast<size_t>(end - token), false)) return e;
    name.assign(token + 1, end);
  }
  if (int32_t e = putReal(size)) return e;
  if (int32_t e = writeOperatorToken("Tf")) return e;
  // Registers the name without its slash; a name already present keeps its first number.
  currentTarget->resources.usedFonts.try_emplace(name, n);
  t->font = n;
  t->size = size;
  return 0;
}

int32_t C_Pdf::addRotatedCharacters(const UnicodeString& text) {
  Tracking* t = textTracking();
  if (!t || !fontContext) return 0;
  const FontSelection& s = t->selection;
  const int32_t index = (s.faceFlags & 1) ? s.verticalIndex : s.horizontalIndex;
  if (index < 0 || static_cast<size_t>(index) >= fontContext->table.size()) return 0;
  FontRecord& r = fontContext->table[static_cast<size_t>(index)];
  // Works on UTF-16 units, so a surrogate pair makes two entries. Repeated characters leave the
  // existing entry alone.
  for (int32_t i = 0; i < text.length(); ++i) r.rotatedCharacters.emplace(text.charAt(i), true);
  return 0;
}
