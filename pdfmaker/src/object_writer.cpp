// Token writers, byte routing, Flate compression and streams.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "encoders.h"
#include "filters/filters.h"
#include "pdf_context.h"
#include "short_deflate.h"

namespace {

bool keepsInName(unsigned char c) {
  if (c < 0x21 || c > 0x7E) return false;
  return std::strchr("()<>[]{}/%#", c) == nullptr;
}

}  // namespace

namespace {

template <int P>
size_t fixedDigitsAt(char* out, uint32_t bits) {
  constexpr uint64_t kScale = P == 1 ? 10 : P == 2 ? 100 : P == 3 ? 1000 : P == 4 ? 10000
                              : P == 5 ? 100000 : 1000000;
  uint32_t field = (bits >> 23) & 0xFF;
  // value = mant * 2^e2 exactly.
  uint64_t mant = bits & 0x7FFFFF;
  int e2;
  if (field == 0) {
    e2 = -149;
  } else {
    mant |= 0x800000;
    e2 = static_cast<int>(field) - 150;
  }
  if (e2 > 16) return 0;  // 2^40 and above: left to printf
  uint64_t n = mant * kScale;  // below 2^44
  uint64_t q;
  if (e2 >= 0) {
    q = n << e2;
  } else if (e2 <= -64) {
    q = 0;  // far below half a unit of the last place
  } else {
    int shift = -e2;
    q = n >> shift;
    uint64_t rem = n & ((uint64_t{1} << shift) - 1);
    uint64_t half = uint64_t{1} << (shift - 1);
    if (rem > half || (rem == half && (q & 1))) ++q;
  }
  char* o = out;
  if (bits >> 31) *o++ = '-';
  uint64_t ip = q / kScale;
  uint32_t fp = static_cast<uint32_t>(q - ip * kScale);
  if (ip < 10000) {
    // The common case without the general conversion.
    uint32_t i = static_cast<uint32_t>(ip);
    if (i >= 1000) *o++ = static_cast<char>('0' + i / 1000);
    if (i >= 100) *o++ = static_cast<char>('0' + i / 100 % 10);
    if (i >= 10) *o++ = static_cast<char>('0' + i / 10 % 10);
    *o++ = static_cast<char>('0' + i % 10);
  } else {
    o = std::to_chars(o, o + 24, ip).ptr;
  }
  // Trailing zeros of the fraction, and then its point, are left out.
  if (fp == 0) return static_cast<size_t>(o - out);
  int digits = P;
  while (fp % 10 == 0) {
    fp /= 10;
    --digits;
  }
  *o++ = '.';
  for (int i = digits - 1; i >= 0; --i) {
    o[i] = static_cast<char>('0' + fp % 10);
    fp /= 10;
  }
  return static_cast<size_t>(o + digits - out);
}

// Fixed-point text of a float with p decimals (1 to 6), correctly rounded (ties to even) from its
// exact binary value, as printf does, without trailing zeros or point. Returns 0 when the value is
// too large for this path.
size_t fixedDigits(char* out, float value, int p) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  switch (p) {
    case 1: return fixedDigitsAt<1>(out, bits);
    case 2: return fixedDigitsAt<2>(out, bits);
    case 3: return fixedDigitsAt<3>(out, bits);
    case 4: return fixedDigitsAt<4>(out, bits);
    case 5: return fixedDigitsAt<5>(out, bits);
    default: return fixedDigitsAt<6>(out, bits);
  }
}

// Reals: p places (0 means six), tiny magnitudes written as 0, trailing zeros and point dropped.
size_t formatNumber(char* buf, float value, int places) {
  size_t n;
  if (places <= 0 || places > 5) {
    n = fixedDigits(buf, value, 6);
    if (n != 0) return n;
    n = static_cast<size_t>(std::snprintf(buf, 100, "%f", static_cast<double>(value)));
  } else if (std::fabs(value) <= kPdfwRoundingSteps[places]) {
    buf[0] = '0';
    return 1;
  } else {
    n = fixedDigits(buf, value, places);
    if (n != 0) return n;
    n = static_cast<size_t>(std::snprintf(buf, 100, "%1.*f", places, static_cast<double>(value)));
  }
  while (n > 1 && buf[n - 1] == '0') --n;
  if (n > 0 && buf[n - 1] == '.') --n;
  return n;
}

}  // namespace

size_t pdfw_formatNumberTo(char* out, float value, int places) {
  return formatNumber(out, value, places);
}

std::string pdfw_formatNumber(float value, int places) {
  char buf[100];
  return std::string(buf, formatNumber(buf, value, places));
}

// --- Routing ---

int32_t C_Pdf::writeOutput(const char* data, size_t n) {
  if (n == 0) return 0;
  if (!outputStream) return fail(kErrEmptyPointer, 52, 16);
  if (outputStream->write(data, n)) return 0;
  if (fileStream && outputStream == fileStream.get()) return fail(kErrFileWrite, 13, 3);
  return fail(kErrStreamWrite, 14);
}

int32_t C_Pdf::emit(const char* data, size_t n) {
  if (n == 0) return 0;
  if (stateFlags & kFlagCapture) {
    // Bytes meant for a form, pattern or appearance with nowhere to go would be lost.
    if (captureStack.empty() || !captureStack.back()) return fail(kErrEmptyPointer, 52);
    captureStack.back()->append(data, n);
    return 0;
  }
  if ((stateFlags & kFlagObjectStream) && current.group != 9) {
    objectStreamBuffer().append(current.number, current.group, data, n);
    return 0;
  }
  if (stateFlags & kFlagDeflate) return deflateBytes(data, n);
  if (pending.empty() && !(stateFlags & kFlagEncryptCapture)) return writeOutput(data, n);
  if (stateFlags & kFlagEncryptCapture) {
    encryptBuffer.append(data, n);
    return 0;
  }
  pending.back().body.append(data, n);
  return 0;
}

// --- Token writers ---

int32_t C_Pdf::putSeparator() {
  if (current.column >= 80) {
    current.column = 0;
    return emit("\n", 1);
  }
  if (current.column > 0) {
    current.column += 1;
    return emit(" ", 1);
  }
  return 0;
}

// The separator and a token in one write.
int32_t C_Pdf::putSeparated(const char* data, size_t n, bool endLine) {
  char buf[128];
  size_t k = 0;
  if (current.column >= 80) {
    buf[k++] = '\n';
    current.column = 0;
  } else if (current.column > 0) {
    buf[k++] = ' ';
    current.column += 1;
  }
  if (n + k + 1 > sizeof buf) {
    if (k)
      if (int32_t e = emit(buf, k)) return e;
    current.column = endLine ? 0 : current.column + static_cast<int32_t>(n);
    if (int32_t e = emit(data, n)) return e;
    return endLine ? emit("\n", 1) : 0;
  }
  std::memcpy(buf + k, data, n);
  k += n;
  if (endLine) {
    buf[k++] = '\n';
    current.column = 0;
  } else {
    current.column += static_cast<int32_t>(n);
  }
  return emit(buf, k);
}

int32_t C_Pdf::putNewLine() {
  current.column = 0;
  return emit("\n", 1);
}

int32_t C_Pdf::putRaw(const char* data, size_t n) {
  if (n == 0) return 0;
  char last = data[n - 1];
  if (last == '\r' || last == '\n')
    current.column = 0;
  else
    current.column += static_cast<int32_t>(n);
  return emit(data, n);
}

int32_t C_Pdf::putRaw(const char* text) { return putRaw(text, std::strlen(text)); }

int32_t C_Pdf::putFormat(const char* format, ...) {
  // Formatted to its full length, whatever the arguments.
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  int len = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string s;
  if (len > 0) {
    s.resize(static_cast<size_t>(len) + 1);
    std::vsnprintf(s.data(), s.size(), format, ap);
    s.resize(static_cast<size_t>(len));
  }
  va_end(ap);
  if (s.size() <= 1) {
    current.column += static_cast<int32_t>(s.size());
  } else if (s.back() == '\r' || s.back() == '\n') {
    current.column = 0;
  } else {
    current.column += static_cast<int32_t>(s.size());
  }
  if (s.empty()) return 0;
  // Structural text never goes into a capture, the compressor or the encryption buffer.
  if ((stateFlags & kFlagObjectStream) && current.group != 9) {
    objectStreamBuffer().append(current.number, current.group, s.data(), s.size());
    return 0;
  }
  if (pending.empty()) return writeOutput(s.data(), s.size());
  pending.back().body += s;
  return 0;
}

int32_t C_Pdf::putToken(const char* text, char mode) {
  return putSeparated(text, std::strlen(text), mode == 'r');
}

int32_t C_Pdf::putInt(int32_t v) {
  char buf[16];
  size_t n = static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
  return putSeparated(buf, n, false);
}

int32_t C_Pdf::putUInt(uint32_t v) {
  char buf[16];
  size_t n = static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
  return putSeparated(buf, n, false);
}

int32_t C_Pdf::putReal(float v, int places) {
  // An infinite or undefined number would make the file unreadable.
  if (!std::isfinite(v)) return fail(kErrRange, 24);
  char buf[100];
  size_t n = formatNumber(buf, v, places);
  return putSeparated(buf, n, false);
}

int32_t C_Pdf::putBool(bool v) { return putToken(v ? "true" : "false"); }

int32_t C_Pdf::putName(const std::string& name) {
  if (int32_t e = putSeparator()) return e;
  std::string s = "/";
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (keepsInName(c)) {
      s.push_back(ch);
    } else {
      s.push_back('#');
      s.push_back(kHex[c >> 4]);
      s.push_back(kHex[c & 15]);
    }
  }
  // Each escape counts as one character of the name.
  if (name.size() + 1 > 127) return fail(kErrNameTooLong, 75);
  current.column += static_cast<int32_t>(s.size());
  return emit(s);
}

int32_t C_Pdf::putRef(int32_t number, int32_t generation) {
  if (int32_t e = putInt(number)) return e;
  if (int32_t e = putInt(generation)) return e;
  return putToken("R");
}

int32_t C_Pdf::putRefArray(const std::vector<ObjRef>& refs) {
  if (int32_t e = putFormat("[")) return e;
  for (const ObjRef& r : refs)
    if (int32_t e = putRef(r)) return e;
  return putFormat("] ");
}

int32_t C_Pdf::putLiteral(const std::string& bytes) {
  std::string s = "(" + pdfw_literalBody(bytes) + ")";
  current.column += static_cast<int32_t>(s.size());
  return emit(s);
}

int32_t C_Pdf::putEncryptedLiteral(const std::string& bytes) {
  if (!encryptsHere()) return putLiteral(bytes);
  std::string data = bytes;
  if (int32_t e = encryptObjectData(current.number, current.generation, data)) return e;
  pdfw_escapeLiteral(data, false);
  data.insert(data.begin(), '(');
  data.push_back(')');
  current.column += static_cast<int32_t>(data.size());
  return emit(data);
}

int32_t C_Pdf::putString(const std::string& bytes) {
  if (int32_t e = putSeparator()) return e;
  return putEncryptedLiteral(bytes);
}

int32_t C_Pdf::putText(const UnicodeString& swapped) {
  if (int32_t e = putSeparator()) return e;
  if (encryptsHere()) {
    std::string bytes;
    pdfw_appendUtf16Bytes(swapped, bytes);
    return putEncryptedLiteral(bytes);
  }
  if (asciiFilter) {
    UnicodeString units(swapped);
    pdfw_swapUtf16Bytes(units);
    return putHexText(units, true);
  }
  std::string bytes;
  pdfw_appendUtf16Bytes(swapped, bytes);
  return putLiteral(bytes);
}

int32_t C_Pdf::putTextEntry(const UnicodeString& text, const char* key, char mode) {
  if (text.isEmpty()) return 0;
  if (key && *key)
    if (int32_t e = putName(key)) return e;
  int32_t e;
  std::string doc;
  if (pdfw_toPdfDoc(text, doc)) {
    e = putString(doc);
  } else {
    UnicodeString be;
    pdfw_makeUtf16BE(text, be);
    e = putText(be);
  }
  if (e) return e;
  return mode == 'r' ? putNewLine() : 0;
}

int32_t C_Pdf::putHexString(const std::string& bytes) {
  std::string s = "<";
  static const char kHex[] = "0123456789abcdef";
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    s.push_back(kHex[c >> 4]);
    s.push_back(kHex[c & 15]);
  }
  s.push_back('>');
  current.column += static_cast<int32_t>(s.size());
  return emit(s);
}

int32_t C_Pdf::putUtf16Bytes(const UnicodeString& text) {
  std::string s;
  pdfw_appendUtf16Bytes(text, s);
  current.column += static_cast<int32_t>(s.size());
  return emit(s);
}

int32_t C_Pdf::putHexText(const UnicodeString& text, bool brackets) {
  std::string s;
  if (brackets) s.push_back('<');
  pdfw_hexUtf16(text, s);
  if (brackets) s.push_back('>');
  current.column += static_cast<int32_t>(s.size());
  return emit(s);
}

int32_t C_Pdf::putRect(const BoxValue& b) {
  if (int32_t e = putToken("[")) return e;
  for (float v : {b.x1, b.y1, b.x2, b.y2})
    if (int32_t e = putReal(v)) return e;
  return putToken("]");
}

// --- Flate ---

// libdeflate's level by the stream's length, each the cheapest that writes no more than zlib's
// level 9 did on the streams measured. Up to 64 KB (a merged page's contents, text pages, font
// subsets, small drawings) level 7: a merged page's contents under 1 KB written at level 1 are
// 1.035 of zlib 9's size and at 7 0.99, for about 2 microseconds more a stream; text content at level
// 6 is 1.06 of zlib 9's size, at 7 1.02. Longer streams (drawings, pictures, whole fonts) compress
// worse and gain little from a deeper search: level 6 is within zlib 9's size there at 0.74 of
// level 7's time. Shorter than either, streams of up to 48 varied bytes (an imported page's own
// contents) go in the fixed codes (short_deflate.h): level 7 sets up its tables in about 3
// microseconds whatever the length, the fixed codes take 0.2 and write 34 bytes of that page
// stream where level 7 writes 37.
constexpr size_t kLongStream = 65536;
constexpr int kDeflateLevels[2] = {7, 6};

int C_Pdf::deflateTier(size_t n) { return n < kLongStream ? 0 : 1; }

int32_t C_Pdf::beginDeflate(size_t expected) {
  deflateInput.clear();
  if (expected != SIZE_MAX) deflateInput.reserve(expected);
  deflateOpen = true;
  stateFlags |= kFlagDeflate;
  return 0;
}

int32_t C_Pdf::deflateBytes(const char* data, size_t n) {
  if (!deflateOpen) return fail(kErrFlate, 3, 2);
  deflateInput.append(data, n);
  return 0;
}

int32_t C_Pdf::endDeflate() {
  if (!deflateOpen) return fail(kErrFlate, 3, 2);
  deflateOpen = false;
  stateFlags &= ~kFlagDeflate;
  // A short stream (an imported page's own contents) in the fixed codes, without the
  // compressor's set-up of its tables, which costs more than the stream. The output buffer is
  // sized once, for the coder that runs: a long stream's bound grown from another size would
  // take a copy and double the capacity.
  const auto* input = reinterpret_cast<const unsigned char*>(deflateInput.data());
  size_t n = 0;
  if (deflateInput.size() <= kPdfwShortDeflateMax) {
    deflateOutput.resize(pdfw_shortZlibBound(deflateInput.size()));
    n = pdfw_shortZlibCompress(input, deflateInput.size(), deflateOutput.data());
  }
  if (n == 0) {
    const int tier = deflateTier(deflateInput.size());
    libdeflate_compressor*& c = deflaters[tier];
    if (!c) c = libdeflate_alloc_compressor(kDeflateLevels[tier]);
    if (!c) return fail(kErrFlate, 3, 1);
    deflateOutput.resize(libdeflate_zlib_compress_bound(c, deflateInput.size()));
    n = libdeflate_zlib_compress(c, input, deflateInput.size(), deflateOutput.data(), deflateOutput.size());
  }
  deflateInput.clear();
  if (n == 0) return fail(kErrFlate, 3, 2);
  // Stored in pieces of 4096 bytes, the last one shorter (empty when the others fill it).
  constexpr size_t kPiece = 4096;
  size_t at = 0;
  for (; n - at >= kPiece; at += kPiece)
    if (int32_t e = putCompressedChunk(deflateOutput.data() + at, kPiece, false)) return e;
  return putCompressedChunk(deflateOutput.data() + at, n - at, true);
}

int32_t C_Pdf::putCompressedChunk(const unsigned char* data, size_t n, bool last) {
  std::string encoded;
  const char* out = reinterpret_cast<const char*>(data);
  size_t outLen = n;
  if (deflateAscii) {
    FtCMemBlockTD in{static_cast<int32_t>(n), 0, static_cast<int32_t>(n),
                     const_cast<unsigned char*>(data)};
    FtCMemBlockTD res;
    MemInit(&res);
    FilterPropTD prop{};
    prop.kind = FT_ASCII85;
    int r = DeflateStream(&in, &res, prop, last ? FT_BUF_LAST : 0);
    if (r != 0) {
      MemClear(&res);
      return r == FT_ERR_MEMORY ? kErrMemory : fail(kErrFlate, 3, 4);
    }
    encoded.assign(reinterpret_cast<const char*>(res.data), static_cast<size_t>(res.length));
    MemClear(&res);
    out = encoded.data();
    outLen = encoded.size();
  }
  if (outLen == 0) return 0;
  if (stateFlags & kFlagEncryptCapture) {
    encryptBuffer.append(out, outLen);
    return 0;
  }
  if (pending.empty()) return writeOutput(out, outLen);
  pending.back().body.append(out, outLen);
  return 0;
}

// --- Streams ---

std::vector<int> C_Pdf::documentFilters() const {
  std::vector<int> f;
  if (compressText) {
    f.push_back(6);
    if (asciiFilter) f.push_back(7);
  }
  return f;
}

int32_t C_Pdf::beginStream(const std::vector<int>& filters) {
  streamLengthObject = newObjectNumber();
  if (int32_t e = putName("Length")) return e;
  if (int32_t e = putRef(streamLengthObject, 0)) return e;
  if (int32_t e = putNewLine()) return e;
  if (!filters.empty()) {
    if (int32_t e = putName("Filter")) return e;
    if (filters.size() >= 2)
      if (int32_t e = putToken("[")) return e;
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
      const char* name = filterName(*it);
      if (name)
        if (int32_t e = putName(name)) return e;
    }
    if (filters.size() >= 2)
      if (int32_t e = putToken("]")) return e;
  }
  if (int32_t e = putToken(">>", 'r')) return e;
  if (int32_t e = putToken("stream", 'r')) return e;
  streamDataStart = pending.empty() ? 0 : static_cast<int64_t>(pending.back().body.size());
  return 0;
}

int32_t C_Pdf::writeStreamData(const std::string& data, const std::vector<int>& filters) {
  if (int32_t e = beginStream(filters)) return e;
  bool flate = false, ascii = false;
  for (int f : filters) {
    flate = flate || f == 6;
    ascii = ascii || f == 7;
  }
  const bool encrypt = encryptsHere();
  if (encrypt) beginEncryptedBytes();
  if (flate) {
    if (int32_t e = beginDeflate(data.size())) {
      stateFlags &= ~kFlagEncryptCapture;
      return e;
    }
    deflateAscii = ascii;
  }
  current.column += static_cast<int32_t>(data.size());
  int32_t e = emit(data);
  if (flate) {
    int32_t e2 = endDeflate();
    deflateAscii = false;
    if (!e) e = e2;
  }
  if (encrypt) {
    if (e) stateFlags &= ~kFlagEncryptCapture;
    else e = endEncryptedBytes(false);
  }
  if (e) return e;
  return endStream();
}

int32_t C_Pdf::endStream() {
  int64_t length = pending.empty() ? 0 : static_cast<int64_t>(pending.back().body.size()) - streamDataStart;
  if (int32_t e = putRaw("\nendstream\n")) return e;
  ObjectScope lengthObject(*this, 13, streamLengthObject);
  if (int32_t e = putInt(static_cast<int32_t>(length))) return e;
  if (int32_t e = putNewLine()) return e;
  return lengthObject.end();
}
