// The path builder: construction operators, the state changes between them and the
// painting operator become one record of the page's graphics list, in page space.
#include <cmath>
#include <cstring>

#include "content.h"

namespace {

bool pbIsNumber(const std::string& t) { return !t.empty() && Pdf_IsNumberToken(t); }

// Colour operators inside a path: numbers set the colour, none names the space.
void pbColour(PdfPageContentTD& page, const std::string& op, PdfOperandsTD& ops) {
  // The operator's case picks the side: stroking operators change the stroke colour and space
  // name, the others the fill pair.
  PdfGStateTD& s = page.state();
  const bool stroke = Pdf_IsStrokeColorOperator(op);
  PdfColorStateTD& colour = stroke ? s.stroke : s.fill;
  std::string& space = stroke ? s.strokeSpace : s.fillSpace;
  // v holds eight values, so further operands are ignored.
  const int32_t n = std::min(ops.count, 8);
  if (n > 0) {
    float v[8] = {};
    // Negative components are raised to 0; nothing limits them from above here.
    for (int32_t i = 0; i < n; ++i) v[i] = std::max(0.0f, Pdf_OperandFloat(ops.slots[static_cast<size_t>(i)]));
    Pdf_SetColorValues(colour, v, n);
    // Only the device operators imply a space. After sc or scn with numbers the name set earlier
    // stays in force.
    if (op == "rg" || op == "RG") space = "DeviceRGB";
    else if (op == "g" || op == "G") space = "DeviceGray";
    else if (op == "k" || op == "K") space = "DeviceCMYK";
  } else if (!ops.name().empty()) {
    space = ops.name();
  }
  // Named colour spaces and patterns are left to the colour-space reader.
}

// Takes a snapshot of the graphics state into the record. Pdf_FinishPath calls it at the painting
// operator, so a gs or colour change made after the first segment still counts for the whole path.
void pbCopyState(const PdfGStateTD& s, PdfPathRecordTD& path) {
  path.lineCap = s.lineCap;
  path.lineJoin = s.lineJoin;
  path.flatness = s.flatness;
  path.miterLimit = s.miterLimit;
  // Space names are cut to 15 characters in the record.
  path.fillSpace = s.fillSpace.substr(0, 15);
  path.strokeSpace = s.strokeSpace.substr(0, 15);
  path.strokeAlpha = s.strokeAlpha;
  path.fillAlpha = s.fillAlpha;
  path.softMask = s.ext.softMask;
  // blendModes may be null, which counts as an empty list. Of several modes only the first is kept
  // as blendMode, with the count beside it.
  path.blendModeCount = s.ext.blendModes ? static_cast<int32_t>(s.ext.blendModes->size()) : 0;
  path.blendMode = path.blendModeCount > 0 ? s.ext.blendModes->front() : 0;
  path.alphaIsShape = s.ext.alphaIsShape;
  path.textKnockout = s.ext.textKnockout;
  path.leading = s.leading;
  path.stroke = s.stroke;
  path.fill = s.fill;
  path.dashCount = s.dashCount;
  path.dashPhase = s.dashPhase;
  std::copy(s.dash, s.dash + 6, path.dash);
  // The width along the page's x axis: the length the matrix gives a unit of x (a rotated
  // or mirrored drawing keeps its width).
  path.lineWidth = s.lineWidth * std::hypot(s.ctm[0], s.ctm[1]);
}

}  // namespace

// The length test matters because only the first character is looked up: without it "cs" or "cm"
// would pass as the curve operator c.
bool Pdf_IsPathConstructionOperator(const std::string& t) {
  return t == "re" || (t.size() == 1 && std::strchr("chlmvy", t[0]));
}

// Accepts the construction operators as well as the state, colour, clipping and painting ones. q,
// Q, BT, ET and Do are absent, and Pdf_BuildPath ends a path at them.
bool Pdf_IsPathOperator(const std::string& t) {
  if (t.size() == 1) return std::strchr("bcdfghijklmnBFGJKMSWsvwy", t[0]) != nullptr;
  static const char* const kOps[] = {"re", "f*", "b*", "B*", "sh", "W*", "cs", "CS", "gs",
                                     "rg", "RG", "sc", "SC", "scn", "SCN", "ri"};
  for (const char* o : kOps)
    if (t == o) return true;
  return false;
}

// Turns one construction operator into segments in page space. The current ctm is applied at once,
// so a later matrix change does not move segments already stored.
void Pdf_AddPathSegment(PdfPageContentTD& page, PdfPathRecordTD& path, const std::string& op,
                        PdfOperandsTD& ops) {
  // Each row gives the operator, the segment kind, the points it stores and the operands it must
  // have. v and y carry two points because one control point coincides with an end of the curve.
  static const struct { char op; int32_t kind, points, needed; } kKinds[] = {
      {'l', 1, 1, 2}, {'c', 3, 3, 6}, {'v', 4, 2, 4}, {'y', 5, 2, 4}, {'m', 6, 1, 2}, {'h', 7, 0, 0}};
  int32_t kind = 0, points = 0, needed = 0;
  if (op == "re") {
    kind = 2, points = 2, needed = 4;
  } else {
    for (const auto& k : kKinds)
      if (op[0] == k.op) kind = k.kind, points = k.points, needed = k.needed;
  }
  // An operator with too few or too many operands adds nothing and reports nothing; h therefore
  // needs an empty operand list.
  if (kind == 0 || ops.count != needed) return;
  float v[6] = {};
  for (int32_t i = 0; i < needed; ++i) v[i] = Pdf_OperandFloat(ops.slots[static_cast<size_t>(i)]);
  PdfPathSegmentTD seg;
  seg.kind = kind;
  seg.flags = points;
  const float* ctm = page.state().ctm;
  float xy[6] = {};
  if (kind == 2 && (std::fabs(ctm[1]) > 1e-6f || std::fabs(ctm[2]) > 1e-6f)) {
    // Under a rotation or skew a rectangle is no longer upright: its four corners.
    const float corners[4][2] = {{v[0], v[1]}, {v[0] + v[2], v[1]}, {v[0] + v[2], v[1] + v[3]}, {v[0], v[1] + v[3]}};
    // One re becomes five segments: a move, three lines and a close. For "0 0 10 20 re" the
    // corners before the transform are (0,0), (10,0), (10,20) and (0,20).
    for (int i = 0; i < 4; ++i) {
      PdfPathSegmentTD corner;
      corner.kind = i == 0 ? 6 : 1;
      corner.flags = 1;
      corner.x1 = corners[i][0], corner.y1 = corners[i][1];
      Pdf_TransformPoint(ctm, corner.x1, corner.y1);
      path.segments.push_back(corner);
    }
    PdfPathSegmentTD close;
    close.kind = 7;
    path.segments.push_back(close);
    return;
  }
  if (kind == 2) {
    // Width and height become the opposite corner: "10 20 30 40 re" gives (10,20) and (40,60)
    // before the transform. A mirroring ctm can put the second corner left of or below the first,
    // and the two are not reordered.
    xy[0] = v[0], xy[1] = v[1], xy[2] = v[0] + v[2], xy[3] = v[1] + v[3];
  } else {
    std::copy(v, v + needed, xy);
  }
  // Only the points in use are transformed, so the unused coordinates stay 0.
  for (int32_t i = 0; i < points; ++i) Pdf_TransformPoint(ctm, xy[2 * i], xy[2 * i + 1]);
  seg.x1 = xy[0], seg.y1 = xy[1], seg.x2 = xy[2], seg.y2 = xy[3], seg.x3 = xy[4], seg.y3 = xy[5];
  path.segments.push_back(seg);
}

// Returns the paint code, or 0 when the token does not finish a path. It fills in the record but
// does not store it; Pdf_BuildPath appends it.
int Pdf_FinishPath(const std::string& op, PdfDocTD* doc, PdfPathRecordTD& path) {
  PdfPageContentTD& page = Pdf_PageContent(doc);
  static const struct { const char* op; int32_t code, rule; } kPaint[] = {
      {"n", 8, -1},  {"S", 9, -1},   {"s", 10, -1}, {"W", 11, -1}, {"W*", 12, -1}, {"f", 13, 1},
      {"F", 13, 1},  {"f*", 14, 2},  {"B", 15, 1},  {"b", 16, 1},  {"B*", 17, 2},  {"b*", 18, 2},
      {"sh", 19, -1}};
  int32_t code = 0, rule = -1;
  for (const auto& p : kPaint)
    if (op == p.op) code = p.code, rule = p.rule;
  // n with no segments answers 0, so that Pdf_BuildPath reaches its own branch for n and makes no
  // record.
  if (code == 0 || (code == 8 && path.segments.empty())) return 0;
  // A rule of -1 leaves the fill rule of the record as it was.
  if (rule >= 0) path.fillRule = rule;
  if ((code == 11 || code == 12) && !path.segments.empty()) {
    PdfGStateTD& s = page.state();
    s.clipMode = code == 11 ? 5 : 6;
    s.clipMode |= 0x4;
    // This is the index the path gets once Pdf_BuildPath appends it, so nothing else may be added
    // to page.graphics in between.
    s.clipPath = static_cast<int32_t>(page.graphics.size());
    s.clipIndices.push_back(s.clipPath);
  }
  pbCopyState(page.state(), path);
  path.paintCode = code;
  return code;
}

int Pdf_BuildPath(PdfDocTD* doc, PdfBufferTD* buffer, const std::string& first, int32_t& pos,
                  PdfOperandsTD& ops) {
  PdfPageContentTD& page = Pdf_PageContent(doc);
  PdfPathRecordTD path;
  // The caller has already read the first token, and ops already holds its operands, as for "10 20
  // m".
  std::string token = first;
  bool haveToken = true;
  for (;;) {
    if (!haveToken) {
      // Content that ends inside a path drops the segments gathered so far and is no error.
      if (pos >= buffer->length && !page.hasPending) return 0;
      if (int rc = Pdf_ContentToken(doc, page, buffer, pos, token)) return rc;
      if (token.empty()) return 0;
    }
    haveToken = false;
    if (token.size() >= kPdfMaxContentToken) {
      ops.clear();
      continue;
    }
    if (pbIsNumber(token)) {
      if (ops.count >= 8) return 1002;
      ops.slots[static_cast<size_t>(ops.count++)] = token;
      continue;
    }
    if (token[0] == '/') {
      // Names are not counted in ops.count, so pbColour can tell "/Name cs" from a colour given in
      // numbers. A lone slash is kept as "/" because an empty name means that none was given.
      ops.name() = token.substr(1, 255);
      if (ops.name().empty()) ops.name() = "/";
      page.currentName = ops.name();
      continue;
    }
    if (token == "[") {
      ops.clear();
      int32_t n = 0;
      for (;;) {
        if (int rc = Pdf_ContentToken(doc, page, buffer, pos, token)) return rc;
        if (token.empty() || !pbIsNumber(token)) break;
        if (n < 8) ops.slots[static_cast<size_t>(n)] = token;
        ++n;
      }
      // The token after the closing bracket is read too, to catch a dash phase: "[3 2] 0" leaves
      // 3, 2 and 0 in the slots and a count of 3. Any other token goes back through pendingToken.
      if (int rc = Pdf_ContentToken(doc, page, buffer, pos, token)) return rc;
      if (pbIsNumber(token) && n < 8) ops.slots[static_cast<size_t>(n++)] = token;
      else if (!token.empty()) page.pendingToken = token, page.hasPending = true;
      ops.count = std::min(n, 8);
      continue;
    }
    if (token == "gs") {
      Pdf_ApplyExtGState(doc, ops.name());
      ops.slots[0].clear();
    } else if (Pdf_IsPathConstructionOperator(token)) {
      Pdf_AddPathSegment(page, path, token, ops);
      ops.slots[0].clear();
    } else if (const int code = Pdf_FinishPath(token, doc, path)) {
      if (page.current > 0 && code != 11 && code != 12) Pdf_GatherClipIndices(page, path.clipIndices);
      if (code == 11 || code == 12) {
        std::string next;
        // Looks one token ahead. In "W n" the n is used up here and fill rule 4 marks the record;
        // any other token is handed back for the next read.
        if (int rc = Pdf_ContentToken(doc, page, buffer, pos, next)) return rc;
        if (next == "n") path.fillRule = 4;
        else if (!next.empty()) page.pendingToken = next, page.hasPending = true;
      }
      // Comes before the test for an empty path, since sh normally has no segments. A name that is
      // not found gives shading 0, and the record is still added.
      if (code == 19) {
        // sh paints the named shading over the clip in force: a record with no segments.
        path.shading = std::min<int32_t>(Pdf_LookupShading(doc, page, ops.name()), 65534);
        path.name = ops.name().substr(0, 63);
        page.graphics.push_back(std::move(path));
        ops.name().clear();
        ops.count = 0;
        return 0;
      }
      // A painting operator with no path paints nothing: no record.
      if (path.segments.empty()) {
        ops.count = 0;
        return 0;
      }
      page.graphics.push_back(std::move(path));
      ops.name().clear();
      ops.count = 0;
      return 0;
    } else if (token == "n") {
      ops.count = 0;
      return 0;
    } else if (token == "q" || token == "Q" || token == "BT" || token == "ET" || token == "Do") {
      // These tokens end the path without a record and go back to the caller. The operands are
      // left alone, so the name in front of Do is still there for it.
      page.pendingToken = token;
      page.hasPending = true;
      return 0;
    } else if (Pdf_IsFillColorOperator(token) || Pdf_IsStrokeColorOperator(token)) {
      pbColour(page, token, ops);
    } else {
      ops.name() = token.substr(0, 255);
      ops.slots[0].clear();
    }
    // Reached after operators only; numbers, names and arrays use continue to keep their operands
    // for the operator that follows.
    ops.count = 0;
  }
}
