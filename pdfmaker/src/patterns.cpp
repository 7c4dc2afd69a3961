// Shading patterns and tiling patterns, and their selection as a fill or stroke colour.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "colour_data.h"
#include "doors.h"
#include "pdfmaker/pl_api.h"

namespace {

// An ungiven matrix becomes the default record, which is the identity (1 0 0 1 0 0), and v is not
// read, so its contents do not matter then.
MatrixRecord matrixFrom(int32_t given, const float* v, int32_t places) {
  if (!given) return MatrixRecord{};
  return MatrixRecord{places, v[0], v[1], v[2], v[3], v[4], v[5]};
}

// PDF has no notation for NaN or infinity, so callers test this before a matrix is stored or
// written.
bool finiteMatrix(const MatrixRecord& m) {
  for (float v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return false;
  return true;
}

// Compares exactly, without rounding and without looking at places, so two matrices that merely
// print alike count as different.
bool sameValues(const MatrixRecord& m, const MatrixRecord& n) {
  return m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d && m.e == n.e && m.f == n.f;
}

int32_t putMatrixEntry(C_Pdf& p, const MatrixRecord& m) {
  if (m.a == 0 && m.b == 0 && m.c == 0 && m.d == 0 && m.e == 0) return 0;
  if (int32_t e = p.putName("Matrix")) return e;
  if (int32_t e = p.putToken("[")) return e;
  // The four linear parts are written at 0 places, which the number writer takes as six digits,
  // while the offsets below use the record's own places. Rounding a scale would shift far points
  // much more than rounding an offset.
  for (float v : {m.a, m.b, m.c, m.d})
    if (int32_t e = p.putReal(v, 0)) return e;
  if (int32_t e = p.putReal(m.e, m.places)) return e;
  if (int32_t e = p.putReal(m.f, m.places)) return e;
  return p.putToken("]", 'r');
}

// Lists a pattern once in the current content's resources, so painting with it repeatedly adds no
// duplicates. Without a content there is nothing to list it in.
void notePattern(C_Pdf& p, int32_t number) {
  if (!p.currentTarget) return;
  std::vector<int32_t>& list = p.currentTarget->resources.patterns;
  if (std::find(list.begin(), list.end(), number) == list.end()) list.push_back(number);
}

// Equal requests share one pattern: the same shading with the same matrix gives back the number
// handed out before. The object body is not written here but by pdfw_writeShadingPatterns, and
// only if usePattern has marked the entry used by then.
int32_t createShadingPattern(C_Pdf& p, const PL_Pattern2TD& in, int32_t* number) {
  PatternEntry entry;
  entry.shading = in.shading;
  entry.matrix = matrixFrom(in.matrixGiven, in.matrix, p.decimalPlaces);
  // Tested before markShadingUsed, so a refused matrix leaves the shading's mark untouched.
  if (!finiteMatrix(entry.matrix)) return p.fail(kErrRange, 24);
  if (int32_t e = p.markShadingUsed(in.shading, 2)) return e;
  std::vector<PatternEntry>& list = p.colour().patterns;
  auto same = [&](const PatternEntry& o) {
    return o.shading == entry.shading && sameValues(o.matrix, entry.matrix);
  };
  if (p.currentTarget) {
    // A match already in this content returns at once, which is why the push further down needs no
    // duplicate check. Numbers count from 1, so pattern 3 sits at list[2].
    for (int32_t k : p.currentTarget->resources.patterns) {
      if (same(list[static_cast<size_t>(k - 1)])) {
        *number = k;
        return 0;
      }
    }
  }
  int32_t found = 0;
  for (size_t i = 0; i < list.size() && !found; ++i)
    if (same(list[i])) found = static_cast<int32_t>(i + 1);
  if (!found) {
    // The object number is reserved now so that resources can refer to the pattern before its
    // object exists. A nonzero ref.number is also what tells shading patterns from tiling patterns
    // later.
    entry.ref = ObjRef{p.newObjectNumber(), 0};
    list.push_back(entry);
    found = static_cast<int32_t>(list.size());
  }
  if (p.currentTarget) p.currentTarget->resources.patterns.push_back(found);
  *number = found;
  return 0;
}

// Puts the routing back as it was before the cell began; cells begun inside it go with it.
void restoreCellRouting(C_Pdf& p, PatternCell& cell) {
  auto& open = p.colour().openCells;
  auto at = std::find(open.begin(), open.end(), &cell);
  if (at == open.end()) return;  // restored before
  // Cells opened after this one lie inside it, and their routing is cut away with it. The mark
  // makes a later pl_EndPattern1 for them fail instead of ending content that is no longer routed.
  for (auto it = at; it != open.end(); ++it) (*it)->dropped = true;
  open.erase(at, open.end());
  cell.dropped = false;
  auto& stack = p.targetStack;
  // Removes the cell's target together with the targets pushed above it, so the content that was
  // current before the cell becomes current again, or none if the stack is empty.
  auto it = std::find(stack.begin(), stack.end(), &cell.target);
  if (it != stack.end()) stack.erase(it, stack.end());
  p.currentTarget = stack.empty() ? nullptr : stack.back();
  // captureDepth is the stack size just after the cell's buffer was pushed, so the buffer sits at
  // captureDepth - 1. The pointer is compared first, so a stack that has already been cut is left
  // alone.
  if (p.captureStack.size() >= cell.captureDepth && p.captureStack[cell.captureDepth - 1] == &cell.bytes)
    p.captureStack.resize(cell.captureDepth - 1);
  constexpr uint32_t kCell = kFlagCapture | kFlagPattern;
  // The capture and pattern bits come from the saved flags and the rest stay as they are now. A
  // cell begun inside another cell thus leaves both bits set.
  p.stateFlags = (p.stateFlags & ~kCell) | (cell.savedFlags & kCell);
  p.current.column = cell.savedColumn;
}

// Puts the routing back as it was before the cell began, whichever way the end goes.
class CellRouting {
public:
  CellRouting(C_Pdf& p, PatternCell& cell) : p_(p), cell_(cell) {}
  ~CellRouting() { restore(); }
  CellRouting(const CellRouting&) = delete;
  CellRouting& operator=(const CellRouting&) = delete;
  // May be called early and again by the destructor; the flag makes the second call do nothing.
  void restore() {
    if (done_) return;
    done_ = true;
    restoreCellRouting(p_, cell_);
  }

private:
  C_Pdf& p_;
  PatternCell& cell_;
  bool done_ = false;
};

// Ends what is open in the cell content: queued matrices, a text object or an inline image.
int32_t closeCellContent(C_Pdf& p) {
  if (int32_t e = p.flushQueuedMatrices()) return e;
  // Read after the flush, so the text state tested below is the one left once the queued matrices
  // are out. A path (state 2) has no closing operator and is just reset.
  ContentTarget* t = p.currentTarget;
  if (t->textState == 1) {
    if (int32_t e = p.putToken("ET", 'r')) return e;
  } else if (t->textState == 3) {
    if (int32_t e = p.putToken("EI", 'r')) return e;
  }
  t->textState = 0;
  return 0;
}

// Writes the dictionary's entries but not its end, since writeStreamData finishes the dictionary
// and adds the captured cell bytes. The caller must have opened the object.
int32_t writeTilingPattern(C_Pdf& p, const PL_Pattern1TD& in, const PatternCell& cell) {
  if (int32_t e = p.putRaw("<</Type /Pattern\n/Resources")) return e;
  if (int32_t e = p.writeResourceDict(cell.target.resources)) return e;
  if (int32_t e = p.putRaw("/PatternType 1\n")) return e;
  if (int32_t e = p.putFormat("/PaintType %i\n", static_cast<int>(in.paintType))) return e;
  if (int32_t e = p.putFormat("/TilingType %i\n", static_cast<int>(in.tilingType))) return e;
  if (int32_t e = p.putName("BBox")) return e;
  if (int32_t e = p.putRect(BoxValue{p.decimalPlaces, in.bbox[0], in.bbox[1], in.bbox[2], in.bbox[3]}))
    return e;
  if (int32_t e = p.putName("XStep")) return e;
  if (int32_t e = p.putReal(in.xStep)) return e;
  if (int32_t e = p.putName("YStep")) return e;
  if (int32_t e = p.putReal(in.yStep)) return e;
  if (int32_t e = p.putNewLine()) return e;
  if (int32_t e = putMatrixEntry(p, matrixFrom(in.matrixGiven, in.matrix, p.decimalPlaces))) return e;
  return p.writeStreamData(cell.bytes, p.documentFilters());
}

// Turns a captured cell into a pattern object and gives it a number. The closing operators must go
// into the cell, so they come before the routing is restored; the object must go to the outer
// output, so it comes after.
int32_t endTilingPattern(C_Pdf& p, const PL_Pattern1TD& in, PatternCell& cell, int32_t* number) {
  // Cells end in the order they began, and not after their page.
  if (cell.dropped) return p.fail(kErrEmptyPointer, 52, 38);
  CellRouting routing(p, cell);
  // Fails while another content is open inside the cell. With cell B begun inside A, ending A
  // first fails here, the CellRouting destructor then drops B, and ending B later fails at the
  // check above.
  if (p.currentTarget != &cell.target) return p.fail(kErrEmptyPointer, 52, 38);
  if (int32_t e = closeCellContent(p)) return e;
  routing.restore();
  // A cell that no reader could tile is refused.
  if ((in.paintType != 1 && in.paintType != 2) || in.tilingType < 1 || in.tilingType > 3)
    return p.fail(kErrRange, 24);
  // Must come before the comparisons below, because pdfw_nearlyEqual is false for NaN and a NaN
  // step would pass them.
  for (float v : {in.bbox[0], in.bbox[1], in.bbox[2], in.bbox[3], in.xStep, in.yStep})
    if (!std::isfinite(v)) return p.fail(kErrRange, 24);
  // Zero is judged at the document's decimal places: at 2 places a step of 0.005 is within 0.01 of
  // zero and is refused. Negative steps such as -10 pass.
  if (pdfw_nearlyEqual(in.xStep, 0, p.decimalPlaces) || pdfw_nearlyEqual(in.yStep, 0, p.decimalPlaces) ||
      pdfw_nearlyEqual(in.bbox[0], in.bbox[2], p.decimalPlaces) ||
      pdfw_nearlyEqual(in.bbox[1], in.bbox[3], p.decimalPlaces))
    return p.fail(kErrRange, 24);
  if (!finiteMatrix(matrixFrom(in.matrixGiven, in.matrix, p.decimalPlaces)))
    return p.fail(kErrRange, 24);
  int32_t t = p.newObjectNumber();
  {
    // A failure before end() leaves this scope, which drops the partly written object and restores
    // the output routing.
    ObjectScope obj(p, 20, t);
    if (int32_t e = writeTilingPattern(p, in, cell)) return e;
    if (int32_t e = obj.end()) return e;
  }
  std::vector<PatternEntry>& list = p.colour().patterns;
  // Tiling and shading patterns share one numbering. The entry is an empty placeholder without an
  // object number; the real reference is kept in tilings under the same number.
  list.push_back(PatternEntry{});
  int32_t n = static_cast<int32_t>(list.size());
  ResourceRecord::TilingUse use{ObjRef{t, 0}, in.paintType == 2, false};
  p.colour().tilings[n] = use;
  // The routing is restored by now, so this is the content around the cell, not the cell itself.
  if (p.currentTarget) {
    p.currentTarget->resources.patterns.push_back(n);
    p.currentTarget->resources.tilings[n] = use;
  }
  *number = n;
  return 0;
}

// Checks the number, marks a shading pattern for writing at close, and lists the pattern in the
// current content. For a tiling pattern *shading stays false and the caller goes on to
// addPatternResource.
int32_t usePattern(C_Pdf& p, int32_t number, bool* shading) {
  *shading = false;
  if (number < 1 || static_cast<size_t>(number) > p.colour().patterns.size())
    return p.fail(kErrEmptyPattern, 41);
  PatternEntry& entry = p.colour().patterns[static_cast<size_t>(number - 1)];
  if (entry.ref.number) {
    entry.used = true;
    *shading = true;
  }
  notePattern(p, number);
  return 0;
}

// Needs a current content. A tiling pattern defined in another content is looked up in the
// document's table and copied here, after its used mark is set so that the copy carries it too.
void addPatternResource(C_Pdf& p, int32_t number, bool* uncoloured) {
  *uncoloured = false;
  auto& local = p.currentTarget->resources.tilings;
  if (auto it = local.find(number); it != local.end()) {
    it->second.used = true;
    *uncoloured = it->second.uncoloured;
    return;
  }
  auto& all = p.colour().tilings;
  auto it = all.find(number);
  if (it == all.end()) return;
  it->second.used = true;
  *uncoloured = it->second.uncoloured;
  local[number] = it->second;
}

// The Pattern space a pattern is painted in: the current one of that side when it is a Pattern
// space of the right kind, else one found or made over the current space.
int32_t patternSpaceFor(C_Pdf& p, bool fill, bool uncoloured, const PL_ColorTD* color,
                        int32_t* space) {
  GraphicsState* gs = p.currentState();
  int32_t current = fill ? gs->fillSpace : gs->strokeSpace;
  auto& spaces = p.colour().spaces;
  const ColorSpaceRecord* cur =
      (current >= 1 && static_cast<size_t>(current) <= spaces.size()) ? &spaces[current - 1] : nullptr;
  if (cur && cur->family == kCsPattern) {
    // A numbered base space takes precedence over a base family. An uncoloured cell needs a base
    // equal to color->model, and a coloured one or a shading needs a Pattern space without any
    // base.
    bool hasBase = cur->baseNumber > 0 || pdfw_familyName(cur->baseFamily) != nullptr;
    bool fits = uncoloured ? hasBase && (cur->baseNumber > 0 ? cur->baseNumber : cur->baseFamily) == color->model
                           : !hasBase;
    if (fits) {
      *space = current;
      return 0;
    }
  }
  PL_ColorSpaceTD td{};
  td.family = kCsPattern;
  if (uncoloured) {
    // The colour of an uncoloured cell is given in the space its record names, which becomes the
    // underlying space (the current one may be of another size).
    int32_t under = color->model;
    if (under >= 1) {
      if (int32_t e = p.findColorSpace(under)) return e;
      // A Pattern space cannot itself lie under a Pattern space.
      if (spaces[static_cast<size_t>(under - 1)].family == kCsPattern)
        return p.fail(kErrSpaceNotAllowed, 20, 3);
      td.baseNumber = under;
    } else {
      if (under != kCsRGB && under != kCsGray && under != kCsCMYK)
        return p.fail(kErrColorMode, 18);
      td.baseFamily = under;
    }
  }
  ColorSpaceRecord r;
  r.family = r.requested = kCsPattern;
  r.baseFamily = td.baseFamily;
  r.baseNumber = td.baseNumber;
  // An equal space made earlier is reused, so repeated calls add no further records or object
  // numbers.
  for (size_t i = 0; i < spaces.size(); ++i) {
    if (spaces[i].sameAs(r)) {
      *space = static_cast<int32_t>(i + 1);
      return 0;
    }
  }
  r.ref = ObjRef{p.newObjectNumber(), 0};
  // Growing the vector can move its records, so cur must not be used after this.
  spaces.push_back(r);
  *space = static_cast<int32_t>(spaces.size());
  return 0;
}

// Checks the pattern, finds its Pattern space, and writes operators only if space, pattern or
// colour differ from the current state. The colour may be null unless the cell is uncoloured.
int32_t setPattern(C_Pdf& p, int32_t number, int op, const PL_ColorTD* color) {
  if (!p.currentTarget || !p.currentState()) return 0;
  if (op != PL_OP_scn && op != PL_OP_SCN) return p.fail(kErrColorMode, 18);
  bool fill = op == PL_OP_scn;
  bool shading = false, uncoloured = false;
  if (int32_t e = usePattern(p, number, &shading)) return e;
  if (!shading) addPatternResource(p, number, &uncoloured);
  if (uncoloured && !color) return p.fail(kErrEmptyColor, 33);
  int32_t space = 0;
  if (int32_t e = patternSpaceFor(p, fill, uncoloured, color, &space)) return e;
  p.addColorSpaceResource(space);
  // Colour components belong to uncoloured cells alone; ColorValue has room for four.
  int32_t count = uncoloured ? std::min(p.colorSpaceComponents(space), 4) : 0;
  GraphicsState* gs = p.currentState();
  int32_t curSpace = fill ? gs->fillSpace : gs->strokeSpace;
  int32_t curPattern = fill ? gs->fillPattern : gs->strokePattern;
  ColorValue& cur = fill ? gs->fillColor : gs->strokeColor;
  bool same = curSpace == space && curPattern == number;
  for (int32_t i = 0; same && i < count; ++i)
    same = pdfw_nearlyEqual(color->c[i], cur.c[i], p.decimalPlaces);
  if (same) return 0;
  if (int32_t e = fill ? p.writeFillColorSpace(space) : p.writeStrokeColorSpace(space)) return e;
  const char* text;
  if (int32_t e = p.beginOperator(op, &text)) return e;
  // Fetched again because currentState points into a vector, and the pointer would dangle if the
  // calls above had grown it.
  gs = p.currentState();
  ColorValue& v = fill ? gs->fillColor : gs->strokeColor;
  v.model = space;
  // Unused components are cleared so no values of an earlier colour remain in the state.
  for (int32_t i = 0; i < 4; ++i) v.c[i] = i < count ? color->c[i] : 0.0f;
  (fill ? gs->fillPattern : gs->strokePattern) = number;
  // Components come before the name: pattern 3 in red over RGB gives the operands 1 0 0 /PAT3,
  // then scn.
  for (int32_t i = 0; i < count; ++i)
    if (int32_t e = p.putReal(color->c[i])) return e;
  char name[24];
  std::snprintf(name, sizeof name, "PAT%d", static_cast<int>(number));
  if (int32_t e = p.putName(name)) return e;
  return p.writeOperatorToken(text);
}

}  // namespace

void C_Pdf::dropOpenPatternCells() {
  if (!colourTables || colourTables->openCells.empty()) return;
  PatternCell* outermost = colourTables->openCells.front();
  restoreCellRouting(*this, *outermost);
  // restoreCellRouting clears the mark on the cell it is given, as a normal end needs. Here the
  // cell is given up, so it is set again and a later pl_EndPattern1 fails.
  outermost->dropped = true;
}

int32_t C_Pdf::findPattern(int32_t number) {
  if (number < 1 || static_cast<size_t>(number) > colour().patterns.size())
    return fail(kErrEmptyPattern, 41);
  return 0;
}

int32_t pdfw_writeShadingPatterns(C_Pdf& p) {
  for (const PatternEntry& entry : p.colour().patterns) {
    // Skips shading patterns that were never selected, and tiling placeholders, whose objects were
    // written when their cells ended.
    if (!entry.used || !entry.ref.number) continue;
    ObjectScope obj(p, 1701, entry.ref.number);
    if (int32_t e = p.putRaw("<</Type /Pattern\n/PatternType 2\n")) return e;
    if (int32_t e = p.findShading(entry.shading)) return e;
    if (int32_t e = p.putName("Shading")) return e;
    if (int32_t e = p.putRef(p.colour().shadings[static_cast<size_t>(entry.shading - 1)].ref)) return e;
    if (int32_t e = putMatrixEntry(p, entry.matrix)) return e;
    if (int32_t e = p.putToken(">>", 'r')) return e;
    if (int32_t e = obj.end()) return e;
  }
  return 0;
}

extern "C" {

PL_ERROR pl_CreatePattern2(C_Pdf* pdf, const PL_Pattern2TD* pattern, int32_t* number) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!pattern || !number) return p.fail(kErrEmptyPointer, 52, 40);
    return createShadingPattern(p, *pattern, number);
  });
}

PL_ERROR pl_BgnPattern1(C_Pdf* pdf, PL_Pattern1TD* pattern) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    // A record that still holds a cell is refused, since overwriting the pointer would lose that
    // cell.
    if (!pattern || pattern->cell) return p.fail(kErrEmptyPointer, 52, 37);
    if (!p.outputStream) return p.fail(kErrEmptyPointer, 52, 37);
    // Owned here until the end of the setup, so a failure of endTextObject frees it before
    // anything points to it.
    auto cell = std::make_unique<PatternCell>();
    // The outer content's pending text and matrices belong before the cell's bytes.
    if (p.currentTarget)
      if (int32_t e = p.endTextObject()) return e;
    // A cell starts from the initial graphics state: nothing is inherited from the outer content.
    C_Pdf::openContentState(cell->target);
    p.captureStack.push_back(&cell->bytes);
    cell->captureDepth = p.captureStack.size();
    cell->savedFlags = p.stateFlags;
    cell->savedColumn = p.current.column;
    p.current.column = 0;
    p.stateFlags |= kFlagCapture | kFlagPattern;
    p.pushContentTarget(&cell->target);
    p.colour().openCells.push_back(cell.get());
    // The pattern record owns the cell from here on, while the stacks and openCells hold plain
    // pointers into it. The caller must keep the record until pl_EndPattern1.
    pattern->cell = cell.release();
    return 0;
  });
}

PL_ERROR pl_EndPattern1(C_Pdf* pdf, PL_Pattern1TD* pattern, int32_t* number) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!pattern || !pattern->cell) return p.fail(kErrEmptyPointer, 52, 38);
    // Takes the cell back and clears the record first, so the cell is freed whether or not the end
    // succeeds, and the record can begin a new one. Freeing happens after endTilingPattern has
    // removed the pointers to it.
    std::unique_ptr<PatternCell> cell(static_cast<PatternCell*>(pattern->cell));
    pattern->cell = nullptr;
    int32_t unused = 0;
    return endTilingPattern(p, *pattern, *cell, number ? number : &unused);
  });
}

PL_ERROR pl_SetPattern(C_Pdf* pdf, int32_t number, PL_OperatorE op, const PL_ColorTD* color) {
  return pdfw_door(pdf, [&](C_Pdf& p) { return setPattern(p, number, op, color); });
}

}  // extern "C"
