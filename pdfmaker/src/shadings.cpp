// Shadings: records, checks, de-duplication, the sh operator and the objects written at close.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "colour_data.h"
#include "doors.h"
#include "pdfmaker/pl_api.h"

namespace {

int32_t deviceComponents(int32_t family) {
  switch (family) {
    case kCsRGB: return 3;
    case kCsGray: return 1;
    case kCsCMYK: return 4;
    default: return 0;
  }
}

bool oneOf(int32_t v, std::initializer_list<int32_t> allowed) {
  return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

bool sameShading(const ShadingRecord& a, const ShadingRecord& b) {
  if (a.type != b.type || a.colorSpace != b.colorSpace || a.background != b.background ||
      a.bbox.places != b.bbox.places || a.bbox.x1 != b.bbox.x1 || a.bbox.y1 != b.bbox.y1 ||
      a.bbox.x2 != b.bbox.x2 || a.bbox.y2 != b.bbox.y2 || a.antiAlias != b.antiAlias ||
      a.functions != b.functions)
    return false;
  if (a.colorSpace == 0 && a.deviceFamily != b.deviceFamily) return false;
  const MatrixRecord &m = a.matrix, &n = b.matrix;
  switch (a.type) {
    case 1:
      return a.domain == b.domain && m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d &&
             m.e == n.e && m.f == n.f;
    case 2:
    case 3:
      return a.domain == b.domain && a.coords == b.coords && a.extendStart == b.extendStart &&
             a.extendEnd == b.extendEnd;
    default:
      // Meshes that differ only in their data are different pictures.
      return a.bitsPerComponent == b.bitsPerComponent &&
             a.bitsPerCoordinate == b.bitsPerCoordinate && a.decode == b.decode &&
             a.bitsPerFlag == b.bitsPerFlag && a.verticesPerRow == b.verticesPerRow &&
             a.data == b.data;
  }
}

int32_t checkShading(C_Pdf& p, const ShadingRecord& r, int32_t components) {
  auto bad = [&] { return p.fail(kErrShadingParams, 40); };
  float step = pdfw_roundingStep(p.decimalPlaces);
  if (r.type < 1 || r.type > 7 || (r.type >= 4 && r.type <= 6)) return bad();
  // Types 1 to 3 are defined by their functions only.
  if (r.type <= 3 && r.functions.empty()) return bad();
  if (r.type == 2 && r.coords.size() < 4) return bad();
  if (r.type == 3 && (r.coords.size() < 6 || r.coords[2] < -step || r.coords[5] < -step))
    return bad();
  if (r.type == 7) {
    // A mesh must be readable: the sizes of its fields and one Decode pair per value.
    size_t values = r.functions.empty() ? static_cast<size_t>(components) : 1;
    if (!oneOf(r.bitsPerCoordinate, {1, 2, 4, 8, 12, 16, 24, 32}) ||
        !oneOf(r.bitsPerComponent, {1, 2, 4, 8, 12, 16}) || !oneOf(r.bitsPerFlag, {2, 4, 8}) ||
        r.decode.size() != 4 + 2 * values || r.data.empty())
      return bad();
  }
  for (const std::vector<float>* v : {&r.background, &r.domain, &r.coords, &r.decode})
    if (!finite(*v)) return p.fail(kErrRange, 24);
  return 0;
}

int32_t createShading(C_Pdf& p, const PL_ShadingTD& in, int32_t* number) {
  ShadingRecord r;
  r.type = in.type;
  int32_t components = 0;
  if (in.colorSpace >= 1) {
    if (int32_t e = p.findColorSpace(in.colorSpace)) return e;
    r.colorSpace = in.colorSpace;
    components = p.colorSpaceComponents(in.colorSpace);
  } else {
    // Only the device families stand without a loaded colour space.
    components = deviceComponents(in.deviceFamily);
    if (!components) return p.fail(kErrUnsupportedSpace, 36);
    r.deviceFamily = in.deviceFamily;
  }
  int32_t n = std::min(components, 4);
  bool zero = true;
  for (int32_t i = 0; i < n; ++i) zero = zero && in.background[i] == 0.0f;
  if (!zero) r.background.assign(in.background, in.background + n);
  r.bbox = BoxValue{p.decimalPlaces, in.bbox[0], in.bbox[1], in.bbox[2], in.bbox[3]};
  for (float v : in.bbox)
    if (!std::isfinite(v)) return p.fail(kErrRange, 24);
  r.antiAlias = in.antiAlias != 0;
  r.coords.assign(in.coords, in.coords + std::clamp(in.coordsCount, 0, 6));
  if (in.decodeCount > 0) {
    if (!in.decode || in.decodeCount > 64) return p.fail(kErrEmptyPointer, 52, 39);
    r.decode.assign(in.decode, in.decode + in.decodeCount);
  }
  r.domain.assign(in.domain, in.domain + std::clamp(in.domainCount, 0, 4));
  r.extendStart = in.extendStart != 0;
  r.extendEnd = in.extendEnd != 0;
  r.bitsPerFlag = in.bitsPerFlag;
  r.verticesPerRow = in.verticesPerRow;
  r.bitsPerCoordinate = in.bitsPerCoordinate;
  r.bitsPerComponent = in.bitsPerComponent;
  if (in.functionCount > 0) {
    if (!in.functions) return p.fail(kErrEmptyPointer, 52, 39);
    for (int32_t i = 0; i < in.functionCount; ++i) {
      if (int32_t e = p.findFunction(in.functions[i])) return e;
      r.functions.push_back(in.functions[i]);
    }
  }
  if (in.matrixGiven) {
    r.matrix = MatrixRecord{p.decimalPlaces, in.matrix[0], in.matrix[1], in.matrix[2],
                            in.matrix[3],    in.matrix[4], in.matrix[5]};
    for (float v : in.matrix)
      if (!std::isfinite(v)) return p.fail(kErrRange, 24);
  }
  if (r.type > 3 && in.dataLength > 0) {
    if (!in.data) return p.fail(kErrEmptyPointer, 52, 39);
    r.data.assign(reinterpret_cast<const char*>(in.data), static_cast<size_t>(in.dataLength));
  }
  if (int32_t e = checkShading(p, r, components)) return e;

  // Only a good shading touches the resources and the function marks.
  if (r.colorSpace) p.addColorSpaceResource(r.colorSpace);
  for (int32_t f : r.functions) p.markFunctionUsed(f);
  std::vector<ShadingRecord>& list = p.colour().shadings;
  if (p.currentTarget) {
    for (int32_t k : p.currentTarget->resources.shadings) {
      if (sameShading(list[static_cast<size_t>(k - 1)], r)) {
        *number = k;
        return 0;
      }
    }
  }
  int32_t found = 0;
  for (size_t i = 0; i < list.size() && !found; ++i)
    if (sameShading(list[i], r)) found = static_cast<int32_t>(i + 1);
  if (!found) {
    r.ref = ObjRef{p.newObjectNumber(), 0};
    list.push_back(std::move(r));
    found = static_cast<int32_t>(list.size());
  }
  if (p.currentTarget) p.currentTarget->resources.shadings.push_back(found);
  *number = found;
  return 0;
}

int32_t putArray(C_Pdf& p, const char* key, const std::vector<float>& v) {
  if (int32_t e = p.putName(key)) return e;
  if (int32_t e = p.putToken("[")) return e;
  for (float x : v)
    if (int32_t e = p.putReal(x)) return e;
  return p.putToken("]", 'r');
}

int32_t putFunctionRef(C_Pdf& p, int32_t n) {
  if (int32_t e = p.findFunction(n)) return e;
  return p.putRef(p.colour().functions[static_cast<size_t>(n - 1)].ref);
}

int32_t writeShading(C_Pdf& p, const ShadingRecord& s) {
  if (int32_t e = p.putToken("<<")) return e;
  if (int32_t e = p.putName("ShadingType")) return e;
  if (int32_t e = p.putInt(s.type)) return e;
  if (int32_t e = p.putName("ColorSpace")) return e;
  if (s.colorSpace) {
    if (int32_t e = p.putColorSpaceOperand(s.colorSpace)) return e;
  } else {
    if (int32_t e = p.putName(pdfw_familyName(s.deviceFamily))) return e;
  }
  if (!s.background.empty())
    if (int32_t e = putArray(p, "Background", s.background)) return e;
  if (!s.bbox.isEmpty()) {
    if (int32_t e = p.putName("BBox")) return e;
    if (int32_t e = p.putRect(s.bbox)) return e;
  }
  if (s.antiAlias) {
    if (int32_t e = p.putName("AntiAlias")) return e;
    if (int32_t e = p.putBool(true)) return e;
  }
  if ((s.type == 2 || s.type == 3) && !s.coords.empty())
    if (int32_t e = putArray(p, "Coords", s.coords)) return e;
  if (s.type <= 3 && !s.domain.empty())
    if (int32_t e = putArray(p, "Domain", s.domain)) return e;
  const MatrixRecord& m = s.matrix;
  if (s.type == 1 && !(m.a == 0 && m.b == 0 && m.c == 0 && m.d == 0 && m.e == 0)) {
    if (int32_t e = p.putName("Matrix")) return e;
    if (int32_t e = p.putToken("[")) return e;
    for (float v : {m.a, m.b, m.c, m.d})
      if (int32_t e = p.putReal(v, 0)) return e;
    if (int32_t e = p.putReal(m.e, m.places)) return e;
    if (int32_t e = p.putReal(m.f, m.places)) return e;
    if (int32_t e = p.putToken("]", 'r')) return e;
  }
  if (s.extendStart || s.extendEnd) {
    if (int32_t e = p.putName("Extend")) return e;
    if (int32_t e = p.putToken("[")) return e;
    if (int32_t e = p.putBool(s.extendStart)) return e;
    if (int32_t e = p.putBool(s.extendEnd)) return e;
    if (int32_t e = p.putToken("]", 'r')) return e;
  }
  if (!s.functions.empty()) {
    if (int32_t e = p.putName("Function")) return e;
    if (s.functions.size() == 1) {
      if (int32_t e = putFunctionRef(p, s.functions[0])) return e;
    } else {
      if (int32_t e = p.putToken("[")) return e;
      for (int32_t f : s.functions)
        if (int32_t e = putFunctionRef(p, f)) return e;
      if (int32_t e = p.putToken("]", 'r')) return e;
    }
  }
  if (s.type <= 3) return p.putToken(">>", 'r');
  if (int32_t e = p.putName("BitsPerCoordinate")) return e;
  if (int32_t e = p.putInt(s.bitsPerCoordinate)) return e;
  if (int32_t e = p.putName("BitsPerComponent")) return e;
  if (int32_t e = p.putInt(s.bitsPerComponent)) return e;
  if (int32_t e = p.putName("BitsPerFlag")) return e;
  if (int32_t e = p.putInt(s.bitsPerFlag)) return e;
  if (int32_t e = p.putName("VerticesPerRow")) return e;
  if (int32_t e = p.putInt(s.verticesPerRow)) return e;
  if (!s.decode.empty())
    if (int32_t e = putArray(p, "Decode", s.decode)) return e;
  return p.writeStreamData(s.data, p.documentFilters());
}

}  // namespace

int32_t C_Pdf::findShading(int32_t number) {
  if (number < 1 || static_cast<size_t>(number) > colour().shadings.size())
    return fail(kErrEmptyShading, 39);
  return 0;
}

int32_t C_Pdf::markShadingUsed(int32_t number, int32_t mark) {
  if (int32_t e = findShading(number)) return e;
  ShadingRecord& s = colour().shadings[static_cast<size_t>(number - 1)];
  if (s.used == 0) s.used = mark;
  return 0;
}

int32_t C_Pdf::writeShadingOperator(int32_t number) {
  if (!currentState()) return 0;
  const char* text;
  if (int32_t e = beginOperator(PL_OP_sh, &text)) return e;
  char name[24];
  std::snprintf(name, sizeof name, "SH%d", static_cast<int>(number));
  if (int32_t e = putName(name)) return e;
  return writeOperatorToken(text);
}

int32_t pdfw_writeShadings(C_Pdf& p) {
  for (const ShadingRecord& s : p.colour().shadings) {
    if (!s.used) continue;
    ObjectScope obj(p, s.type <= 3 ? 1303 : 9, s.ref.number);
    if (int32_t e = writeShading(p, s)) return e;
    if (int32_t e = obj.end()) return e;
  }
  return 0;
}

extern "C" {

PL_ERROR pl_CreateShading(C_Pdf* pdf, const PL_ShadingTD* shading, int32_t* number) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!shading || !number) return p.fail(kErrEmptyPointer, 52, 39);
    return createShading(p, *shading, number);
  });
}

PL_ERROR pl_Shading(C_Pdf* pdf, int32_t number) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (int32_t e = p.markShadingUsed(number, 1)) return e;
    // A shading made while another content was current is named in this one's resources too.
    if (p.currentTarget) {
      std::vector<int32_t>& list = p.currentTarget->resources.shadings;
      if (std::find(list.begin(), list.end(), number) == list.end()) list.push_back(number);
    }
    return p.writeShadingOperator(number);
  });
}

}  // extern "C"
