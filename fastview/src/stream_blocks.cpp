// Filter chains over the shared stream filters, stream data and string bodies.
#include <algorithm>

#include "filters/filters.h"
#include "filters/memblock.h"
#include "fpbase/checked.h"
#include "fpbase/scope_guard.h"
#include "source_file.h"

namespace PDF_Linearizer {

namespace {

constexpr int kMaxChain = 32;

bool ReadRecordKey(std::istream& in, const std::string& key, FilterRecord& record, bool& known) {
  known = true;
  int32_t* field = nullptr;
  if (key == "/Columns") field = &record.f[1];
  else if (key == "/Predictor") field = &record.f[7];
  else if (key == "/Colors") field = &record.f[4];
  else if (key == "/BitsPerComponent") field = &record.f[8];
  if (!field) {
    known = false;
    return true;
  }
  return ReadI32(in, *field);
}

// The token reader's end-of-data failure inside decode parameters is reported as such.
void ReadParmsToken(std::istream& in, std::string& t) {
  try {
    ReadToken(in, t);
  } catch (PDFLinearizeErr) {
    Fail(PDFLINEARIZE_ERR_DECODE_PARMS);
  }
}

}  // namespace

int32_t CFilter::FilterKind(const std::string& n) {
  if (n == "/FlateDecode" || n == "/Fl") return FT_FLATE;
  if (n == "/LZWDecode" || n == "/LZW") return FT_LZW;
  if (n == "/ASCIIHexDecode" || n == "/AHx") return FT_ASCIIHEX;
  if (n == "/ASCII85Decode" || n == "/A85") return FT_ASCII85;
  if (n == "/RunLengthDecode" || n == "/RL") return FT_RUNLENGTH;
  if (n == "/CCITTFaxDecode" || n == "/CCF") return FT_CCITTFAX;
  if (n == "/DCTDecode" || n == "/DCT") return FT_DCT;
  return FT_UNKNOWN;
}

bool CFilter::ReadFilter(std::istream& in) {
  FilterRecord work;
  work.f[6] = 1;
  std::string t;
  ReadToken(in, t);
  // A null filter is no filter.
  if (t == "null") return true;
  if (t == "[") {
    ReadToken(in, t);
    if (t == "]") return true;
    int pos = 0;
    for (;;) {
      int32_t kind = FilterKind(t);
      if (kind < 1 || kind > 7 || pos >= kMaxChain) return false;
      work.f[0] = kind;
      ReadToken(in, t);
      if (t == "/DecodeParms") {
        if (!ReadParmsDict(in, work)) return false;
        chain[pos++] = work;
        return false;
      }
      chain[pos++] = work;
      if (t == "]") return true;
    }
  }
  int32_t kind = FilterKind(t);
  if (kind < 1 || kind > 7) return false;
  work.f[0] = kind;
  int64_t p = Tell(in);
  ReadToken(in, t);
  if (t == "/DecodeParms") {
    if (!ReadParmsDict(in, work)) return false;
  } else {
    SeekTo(in, p);
  }
  chain[0] = work;
  return true;
}

bool CFilter::ReadParmsDict(std::istream& in, FilterRecord& record) {
  std::string t;
  ReadToken(in, t);
  if (t != "<<") return false;
  for (;;) {
    if (!in.good()) Fail(PDFLINEARIZE_ERR_DECODE_PARMS);
    ReadParmsToken(in, t);
    if (t == ">>") return true;
    bool known;
    if (!ReadRecordKey(in, t, record, known)) return false;
  }
}

bool CFilter::ReadDecodeParms(std::istream& in) {
  std::string t;
  ReadToken(in, t);
  if (t == "null") return true;
  if (t != "<<" || chain.empty()) return false;
  FilterRecord& record = chain.begin()->second;
  int depth = 1;
  for (;;) {
    if (!in.good()) Fail(PDFLINEARIZE_ERR_DECODE_PARMS);
    ReadParmsToken(in, t);
    // Nested dictionaries are passed over whole.
    if (t == "<<") {
      ++depth;
      continue;
    }
    if (t == ">>") {
      if (--depth == 0) return true;
      continue;
    }
    if (depth == 1) {
      bool known;
      if (!ReadRecordKey(in, t, record, known)) return false;
    }
  }
}

FilterPropTD CFilter::ToLibrary(const FilterRecord& r, bool complete) {
  FilterRecord c = r;
  if (complete) {
    if (c.f[4] <= 0) c.f[4] = 1;
    if (c.f[1] <= 0) c.f[1] = 1;
    c.f[2] = 0;
    if (c.f[3] <= 0) c.f[3] = 100;
    if (c.f[8] <= 0) c.f[8] = 8;
    for (int i : {5, 6, 10, 11, 13}) {
      if (c.f[i] < 0) c.f[i] = 0;
    }
  }
  FilterPropTD p{};
  p.kind = c.f[0];
  p.para.Columns = c.f[1];
  p.para.Rows = c.f[2];
  p.para.BlackIs1 = c.f[3];
  p.para.Colors = c.f[4];
  p.para.K = c.f[5];
  p.para.EncodedByteAlign = c.f[6];
  p.para.Predictor = c.f[7];
  p.para.BitsPerComponent = c.f[8];
  p.para.GifMode = c.f[11];
  p.para.EarlyChange = 1;  // the PDF default; the parameter is not read
  p.para.GifInterlaced = c.f[13];
  p.para.DctWriterOption = c.f[14];
  p.para.JpxWriterOption1 = c.f[15];
  p.para.JpxWriterOption2 = c.f[16];
  p.para.Flags = c.f[17];
  return p;
}

int CFilter::ReserveBuffer(FtCMemBlockTD& block, int32_t count) {
  int32_t want;
  if (count < 0 || !fpbase::checkedAdd(count, int32_t{10}, want)) return 5000;
  if (!block.data || block.capacity < count) {
    MemClear(&block);
    if (Ft_InitMemBlock(&block, want) != 0) return 5000;
  }
  block.position = 0;
  block.length = 0;
  return 0;
}

int CFilter::Decode(std::string& data, int32_t& length) const {
  if (chain.empty()) return 0;
  int32_t n = std::clamp<int32_t>(length, 0, static_cast<int32_t>(std::min<size_t>(data.size(), INT32_MAX)));
  FtCMemBlockTD a, b;
  MemInit(&a);
  MemInit(&b);
  fpbase::ScopeGuard release([&] {
    MemClear(&a);
    MemClear(&b);
  });
  if (ReserveBuffer(a, n) != 0) return 5000;
  if (n > 0 && MemWriteData(&a, data.data(), n) != 0) return 5000;
  int result = 0;
  for (const auto& [pos, record] : chain) {
    (void)pos;
    MemRewind(&a, FT_REWIND_READ);
    MemRewind(&b, FT_REWIND_WRITE);
    int32_t kind = record.kind();
    if (kind < 1 || kind > 6) {
      result = 2000;
      continue;
    }
    FilterPropTD prop = ToLibrary(record, kind == FT_FLATE);
    int r = InflateStream(&a, &b, prop);
    if (r != 0) return r;
    MemExchange(&a, &b);
  }
  if (result != 0) return result;
  data.assign(reinterpret_cast<const char*>(a.data), static_cast<size_t>(a.length));
  length = a.length;
  return 0;
}

int CFilter::Encode(std::string& data, int32_t& length) const {
  int32_t n = std::clamp<int32_t>(length, 0, static_cast<int32_t>(std::min<size_t>(data.size(), INT32_MAX)));
  FtCMemBlockTD a, b;
  MemInit(&a);
  MemInit(&b);
  fpbase::ScopeGuard release([&] {
    MemClear(&a);
    MemClear(&b);
  });
  if (ReserveBuffer(a, n) != 0) return 5000;
  if (n > 0 && MemWriteData(&a, data.data(), n) != 0) return 5000;
  for (const auto& [pos, record] : chain) {
    (void)pos;
    MemRewind(&a, FT_REWIND_READ);
    MemRewind(&b, FT_REWIND_WRITE);
    FilterPropTD prop = ToLibrary(record, false);
    int r = DeflateStream(&a, &b, prop, FT_BUF_LAST);
    if (r != 0) return r;
    MemExchange(&a, &b);
  }
  // The output grows with the encoded data; the caller's bytes change only on success.
  data.assign(reinterpret_cast<const char*>(a.data), static_cast<size_t>(a.length));
  length = a.length;
  return 0;
}

// ---- Stream data --------------------------------------------------------------------

bool CStreamType::ReadStreamData(std::istream& in) {
  {
    SkipWsGuard g(in, false);
    int c = in.get();
    if (c == '\r') {
      if (in.peek() == '\n') in.get();
      else in.clear(in.rdstate() & ~std::ios::eofbit);
    } else if (c != '\n') {
      if (in.good()) in.unget();
      return false;
    }
    if (length < 0) return false;
    // Read in pieces, so that a /Length beyond the data costs no more memory than the data.
    data.clear();
    size_t want = static_cast<size_t>(length);
    constexpr size_t kPiece = 1 << 16;
    while (data.size() < want && in.good()) {
      size_t take = std::min(kPiece, want - data.size());
      size_t at = data.size();
      data.resize(at + take);
      in.read(data.data() + at, static_cast<std::streamsize>(take));
      data.resize(at + static_cast<size_t>(in.gcount()));
    }
  }
  CSourFile* src = GetSource();
  if (in.good() && length > 0 && cryptFlag && src->fileInfo.encrypt.AllowsCrypt()) {
    if (DecryptForSource(*src, objNum, genNum, data)) length = static_cast<int32_t>(data.size());
  }
  return in.good();
}

// ---- Strings --------------------------------------------------------------------------

void CStringType::Decrypt() {
  CSourFile* src = GetSource();
  if (DecryptForSource(*src, objNum, genNum, decodedBytes))
    decodedLength = static_cast<int32_t>(decodedBytes.size());
}

namespace {

// The escape after a backslash; utf16 keeps other escapes as their two bytes.
// next() answers the next byte or -1; peek() looks at it.
template <class Next, class Peek>
bool Unescape(int d, bool utf16, std::string& out, Next next, Peek peek) {
  if (d == '\r') {
    if (peek() == '\n') next();
    return true;
  }
  if (d == '\n') return true;
  if (d >= '0' && d <= '7') {
    int v = d - '0';
    for (int k = 1; k < 3; ++k) {
      int e = peek();
      if (e < '0' || e > '7') break;
      next();
      v = v * 8 + (e - '0');
    }
    out.push_back(static_cast<char>(v & 0xff));
    return true;
  }
  if (utf16) {
    out.push_back('\\');
    out.push_back(static_cast<char>(d));
    return true;
  }
  switch (d) {
    case 'n': out.push_back('\n'); break;
    case 'r': out.push_back('\r'); break;
    case 't': out.push_back('\t'); break;
    case 'b': out.push_back('\b'); break;
    case 'f': out.push_back('\f'); break;
    default: out.push_back(static_cast<char>(d)); break;
  }
  return true;
}

bool IsUtf16Mark(unsigned char a, unsigned char b) {
  return (a == 0xFE && b == 0xFF) || (a == 0xFF && b == 0xFE);
}

// The bytes of a hex string: two digits a byte, other characters passed over, an odd
// last digit read as followed by 0.
struct HexBytes {
  std::string& out;
  int hi = -1;
  void add(int c) {
    int v = HexValue(c);
    if (v < 0) return;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<char>(hi * 16 + v));
      hi = -1;
    }
  }
  void end() {
    if (hi >= 0) out.push_back(static_cast<char>(hi * 16));
  }
};

}  // namespace

bool CStringType::ReadBody(std::istream& in) {
  decodedBytes.clear();
  {
    SkipWsGuard g(in, false);
    if (isHex) {
      HexBytes hex{decodedBytes};
      for (;;) {
        int c = in.get();
        if (!in.good() || c == '>') break;
        hex.add(c);
      }
      hex.end();
    } else {
      int depth = 1;
      bool utf16 = false;
      size_t raw = 0;
      auto next = [&] { return in.get(); };
      auto peek = [&] {
        int p = in.peek();
        return p == std::char_traits<char>::eof() ? -1 : p;
      };
      for (;;) {
        int c = in.get();
        if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
        ++raw;
        if (raw == 2 && decodedBytes.size() == 1 &&
            IsUtf16Mark(static_cast<unsigned char>(decodedBytes[0]), static_cast<unsigned char>(c))) {
          utf16 = true;
          decodedBytes.push_back(static_cast<char>(c));
          continue;
        }
        if (c == '(') {
          ++depth;
          decodedBytes.push_back('(');
        } else if (c == ')') {
          if (--depth == 0) break;
          decodedBytes.push_back(')');
        } else if (c == '\\') {
          int d = in.get();
          if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
          Unescape(d, utf16, decodedBytes, next, peek);
          in.clear(in.rdstate() & ~std::ios::eofbit);
        } else {
          decodedBytes.push_back(static_cast<char>(c));
        }
      }
    }
  }
  decodedLength = static_cast<int32_t>(decodedBytes.size());
  CSourFile* src = GetSource();
  const CEncrypt& enc = src->fileInfo.encrypt;
  if (enc.AllowsCrypt() && decodedLength > 0 && objNum != 0 && !enc.embeddedFilesOnly &&
      (&in == static_cast<std::istream*>(src) || !cryptEnabled)) {
    Decrypt();
  }
  return in.good() || (isHex && in.eof() && !in.bad());
}

bool CStringType::ParseText(const std::string& text, bool skipDecrypt) {
  if (text.empty()) return true;
  decodedBytes.clear();
  size_t i = 0;
  if (isHex) {
    HexBytes hex{decodedBytes};
    for (; i < text.size() && text[i] != '>'; ++i) hex.add(static_cast<unsigned char>(text[i]));
    hex.end();
  } else {
    int depth = 1;
    auto next = [&] { return i < text.size() ? static_cast<unsigned char>(text[i++]) : -1; };
    auto peek = [&] { return i < text.size() ? static_cast<unsigned char>(text[i]) : -1; };
    while (i < text.size()) {
      int c = static_cast<unsigned char>(text[i++]);
      if (c == '(') {
        ++depth;
        decodedBytes.push_back('(');
      } else if (c == ')') {
        if (--depth == 0) break;
        decodedBytes.push_back(')');
      } else if (c == '\\') {
        if (i >= text.size()) break;
        int d = next();
        Unescape(d, false, decodedBytes, next, peek);
      } else {
        decodedBytes.push_back(static_cast<char>(c));
      }
    }
  }
  decodedLength = static_cast<int32_t>(decodedBytes.size());
  parseEnd = decodedBytes.empty() ? 0 : static_cast<int32_t>(i);
  CSourFile* src = GetSource();
  const CEncrypt& enc = src->fileInfo.encrypt;
  if (enc.AllowsCrypt() && decodedLength != 0 && !skipDecrypt && !enc.embeddedFilesOnly) Decrypt();
  return true;
}

}  // namespace PDF_Linearizer
