// PDF functions (sampled, exponential, stitching, calculator): records, de-duplication and objects.
#include <algorithm>
#include <cmath>

#include "colour_data.h"
#include "doors.h"
#include "pdfmaker/pl_api.h"

namespace {

// More inputs or outputs than any reader takes; also bounds what pl_InitFunction allocates.
constexpr int32_t kMaxDimension = 32;

template <class T>
T* newArray(int64_t count) {
  return count > 0 ? new T[static_cast<size_t>(count)]() : nullptr;
}

template <class T>
bool copyValues(const T* from, int64_t count, std::vector<T>& to) {
  to.clear();
  if (count <= 0) return true;
  if (!from) return false;
  to.assign(from, from + count);
  return true;
}

bool copyBytes(const uint8_t* from, int32_t count, std::string& to) {
  to.clear();
  if (count <= 0) return true;
  if (!from) return false;
  to.assign(reinterpret_cast<const char*>(from), static_cast<size_t>(count));
  return true;
}

bool sameFunction(const FunctionRecord& a, const FunctionRecord& b) {
  if (a.type != b.type || a.domain != b.domain || a.m != b.m || a.n != b.n) return false;
  // Range clips the result, so functions that differ in it are different functions.
  if (a.range != b.range) return false;
  switch (a.type) {
    case 0:
      return a.size == b.size && a.bitsPerSample == b.bitsPerSample && a.order == b.order &&
             a.encode == b.encode && a.decode == b.decode && a.data == b.data;
    case 4: return a.data == b.data;
    case 2: return a.c0 == b.c0 && a.c1 == b.c1 && a.exponent == b.exponent;
    case 3: return a.functions == b.functions && a.bounds == b.bounds && a.encode == b.encode;
    default: return false;
  }
}

// Bytes that a sampled function's sizes call for; -1 when beyond any sensible stream.
int64_t sampleBytes(const std::vector<int32_t>& size, int32_t n, int32_t bits) {
  int64_t count = n;
  for (int32_t s : size) {
    count *= s;
    if (count > (int64_t{1} << 40)) return -1;
  }
  return (count * bits + 7) / 8;
}

int32_t createFunction(C_Pdf& p, const PL_FunctionTD& in, int32_t* number) {
  auto bad = [&](int detail) { return p.fail(kErrFunctionParams, 37, detail); };
  if (in.type != 0 && in.type != 2 && in.type != 3 && in.type != 4) return bad(5);
  if (in.m < 1 || in.n < 1 || in.m > kMaxDimension || in.n > kMaxDimension) return bad(5);
  FunctionRecord r;
  r.type = in.type;
  r.m = in.m;
  r.n = in.n;
  bool ok = copyValues(in.domain, in.type == 3 ? 2 : 2 * in.m, r.domain);
  if (in.type == 0 || in.type == 4 || (in.flags & 0x20)) ok = ok && copyValues(in.range, 2 * in.n, r.range);
  if (!ok) return p.fail(kErrEmptyPointer, 52, 36);
  switch (in.type) {
    case 0: {
      if (!copyValues(in.size, in.m, r.size)) return p.fail(kErrEmptyPointer, 52, 36);
      for (int32_t s : r.size)
        if (s <= 0) return bad(1);
      static const int32_t kBits[] = {1, 2, 4, 8, 12, 16, 24, 32};
      if (std::find(std::begin(kBits), std::end(kBits), in.bitsPerSample) == std::end(kBits))
        return bad(2);
      r.bitsPerSample = in.bitsPerSample;
      if (in.flags & 0x01) {
        if (in.order != 1 && in.order != 3) return bad(3);
        r.order = in.order;
      }
      if ((in.flags & 0x02) && !copyValues(in.encode, 2 * in.m, r.encode))
        return p.fail(kErrEmptyPointer, 52, 36);
      if ((in.flags & 0x04) && !copyValues(in.decode, 2 * in.n, r.decode))
        return p.fail(kErrEmptyPointer, 52, 36);
      // A sampled function is a stream; too few samples make it unreadable.
      int64_t need = sampleBytes(r.size, r.n, r.bitsPerSample);
      if (need < 0 || in.dataLength < need) return bad(4);
      if (!copyBytes(in.data, in.dataLength, r.data))
        return p.fail(kErrEmptyPointer, 52, 36);
      break;
    }
    case 2:
      r.exponent = in.exponent;
      if ((in.flags & 0x08) && !copyValues(in.c0, in.n, r.c0)) return p.fail(kErrEmptyPointer, 52, 36);
      if ((in.flags & 0x10) && !copyValues(in.c1, in.n, r.c1)) return p.fail(kErrEmptyPointer, 52, 36);
      break;
    case 3: {
      if (!copyValues(in.encode, 2 * in.m, r.encode) || !copyValues(in.functions, in.m, r.functions) ||
          !copyValues(in.bounds, in.m - 1, r.bounds))
        return p.fail(kErrEmptyPointer, 52, 36);
      for (int32_t f : r.functions)
        if (int32_t e = p.findFunction(f)) return e;
      break;
    }
    case 4:
      if (in.dataLength <= 0) return bad(4);
      if (!copyBytes(in.data, in.dataLength, r.data))
        return p.fail(kErrEmptyPointer, 52, 36);
      break;
  }
  for (const std::vector<float>* v : {&r.domain, &r.range, &r.encode, &r.decode, &r.c0, &r.c1, &r.bounds})
    if (!finite(*v) || !std::isfinite(r.exponent)) return p.fail(kErrRange, 24);
  // Nothing changes before the record is known to be good.
  for (int32_t f : r.functions) p.markFunctionUsed(f);
  std::vector<FunctionRecord>& list = p.colour().functions;
  for (size_t i = 0; i < list.size(); ++i) {
    if (sameFunction(list[i], r)) {
      *number = static_cast<int32_t>(i + 1);
      return 0;
    }
  }
  r.ref = ObjRef{p.newObjectNumber(), 0};
  list.push_back(std::move(r));
  *number = static_cast<int32_t>(list.size());
  return 0;
}

int32_t putValues(C_Pdf& p, const char* key, const std::vector<float>& v) {
  if (int32_t e = p.putRaw(key)) return e;
  for (float x : v)
    if (int32_t e = p.putReal(x)) return e;
  return p.putRaw("]\n");
}

int32_t writeFunction(C_Pdf& p, const FunctionRecord& f) {
  if (int32_t e = p.putFormat("<</FunctionType %i\n", static_cast<int>(f.type))) return e;
  if (int32_t e = putValues(p, "/Domain [", f.domain)) return e;
  if (!f.range.empty())
    if (int32_t e = putValues(p, "/Range [", f.range)) return e;
  switch (f.type) {
    case 0:
      if (int32_t e = p.putRaw("/Size [")) return e;
      for (int32_t s : f.size)
        if (int32_t e = p.putFormat(" %i", static_cast<int>(s))) return e;
      if (int32_t e = p.putRaw("]\n")) return e;
      if (int32_t e = p.putFormat("/BitsPerSample %i\n", static_cast<int>(f.bitsPerSample))) return e;
      if (f.order != 1)
        if (int32_t e = p.putFormat("/Order %i\n", static_cast<int>(f.order))) return e;
      if (!f.encode.empty())
        if (int32_t e = putValues(p, "/Encode [", f.encode)) return e;
      if (!f.decode.empty())
        if (int32_t e = putValues(p, "/Decode [", f.decode)) return e;
      break;
    case 2:
      if (int32_t e = p.putRaw("/N")) return e;
      if (int32_t e = p.putReal(f.exponent)) return e;
      if (!f.c0.empty()) {
        if (int32_t e = p.putRaw("\n/C0 [")) return e;
        for (float x : f.c0)
          if (int32_t e = p.putReal(x)) return e;
        if (int32_t e = p.putRaw("]")) return e;
      }
      if (!f.c1.empty()) {
        if (int32_t e = p.putRaw("\n/C1 [")) return e;
        for (float x : f.c1)
          if (int32_t e = p.putReal(x)) return e;
        if (int32_t e = p.putRaw("]")) return e;
      }
      return p.putToken(">>", 'r');
    case 3: {
      if (int32_t e = putValues(p, "/Encode [", f.encode)) return e;
      if (int32_t e = p.putRaw("/Functions [")) return e;
      for (int32_t n : f.functions) {
        if (int32_t e = p.findFunction(n)) return e;
        if (int32_t e = p.putRef(p.colour().functions[static_cast<size_t>(n - 1)].ref)) return e;
      }
      if (int32_t e = p.putRaw("]\n")) return e;
      if (int32_t e = p.putRaw("/Bounds [")) return e;
      for (float x : f.bounds)
        if (int32_t e = p.putReal(x)) return e;
      return p.putRaw("] >>\n");
    }
    default: break;
  }
  if (f.data.empty()) return p.putToken(">>", 'r');
  return p.writeStreamData(f.data, p.documentFilters());
}

void freeArrays(PL_FunctionTD* f) {
  delete[] f->domain;
  delete[] f->range;
  delete[] f->size;
  delete[] f->encode;
  delete[] f->decode;
  delete[] f->c0;
  delete[] f->c1;
  delete[] f->functions;
  delete[] f->bounds;
}

}  // namespace

int32_t C_Pdf::findFunction(int32_t number) {
  if (number < 1 || static_cast<size_t>(number) > colour().functions.size())
    return fail(kErrEmptyFunction, 38);
  return 0;
}

void C_Pdf::markFunctionUsed(int32_t number) {
  if (number < 1 || static_cast<size_t>(number) > colour().functions.size()) return;
  FunctionRecord& f = colour().functions[static_cast<size_t>(number - 1)];
  if (f.used) return;
  f.used = true;
  // Sub-functions are earlier entries, so this ends.
  for (int32_t n : f.functions) markFunctionUsed(n);
}

int32_t pdfw_writeFunctions(C_Pdf& p) {
  std::vector<FunctionRecord>& list = p.colour().functions;
  for (const FunctionRecord& f : list) {
    if (!f.used) continue;
    bool stream = (f.type == 0 || f.type == 4) && !f.data.empty();
    ObjectScope obj(p, stream ? 19 : 1702, f.ref.number);
    if (int32_t e = writeFunction(p, f)) return e;
    if (int32_t e = obj.end()) return e;
  }
  return 0;
}

extern "C" {

PL_ERROR pl_InitFunction(C_Pdf* pdf, PL_FunTypeE type, int32_t m, int32_t n,
                         PL_FunctionTD** function) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!function) return p.fail(kErrEmptyPointer, 52, 36);
    *function = nullptr;
    if ((type != 0 && type != 2 && type != 3 && type != 4) || m < 1 || n < 1 ||
        m > kMaxDimension || n > kMaxDimension)
      return p.fail(kErrFunctionParams, 37, 5);
    auto* f = new PL_FunctionTD{};
    f->type = type;
    f->m = m;
    f->n = n;
    try {
      f->domain = newArray<float>(type == 3 ? 2 : 2 * m);
      f->range = newArray<float>(2 * n);
      switch (type) {
        case 0:
          f->size = newArray<int32_t>(m);
          f->decode = newArray<float>(2 * n);
          f->encode = newArray<float>(2 * m);
          break;
        case 2:
          f->c0 = newArray<float>(2 * n);
          f->c1 = newArray<float>(2 * n);
          break;
        case 3:
          f->functions = newArray<int32_t>(m);
          f->bounds = newArray<float>(m - 1);
          f->encode = newArray<float>(2 * m);
          break;
        default: break;
      }
    } catch (...) {
      freeArrays(f);
      delete f;
      throw;
    }
    *function = f;
    return 0;
  });
}

PL_ERROR pl_FreeFunction(C_Pdf*, PL_FunctionTD** function) {
  if (function && *function) {
    freeArrays(*function);
    delete *function;
    *function = nullptr;
  }
  return 0;
}

PL_ERROR pl_CreateFunction(C_Pdf* pdf, const PL_FunctionTD* function, int32_t* number) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!function || !number) return p.fail(kErrEmptyPointer, 52, 36);
    return createFunction(p, *function, number);
  });
}

}  // extern "C"
