// Block roots: locating an object through the index, out of an object stream
// or at the stream position, and the small readers every block shares.
#include <sstream>
#include <vector>

#include "fpbase/checked.h"
#include "source_file.h"

namespace PDF_Linearizer {

std::unique_ptr<MemStream> NewMemStream(size_t sizeHint) {
  unsigned hint = sizeHint > (1u << 20) ? (1u << 20) : static_cast<unsigned>(sizeHint);
  return std::make_unique<MemStream>(nullptr, memstream::BlockSizeForHint(hint), false);
}

namespace {

// The data length of a stream whose /Length cannot be had, as readers recover
// it: from the end of line after "stream" (the stream position) to the end of
// line before "endstream". The position is kept; false when no "endstream" follows.
bool LengthToEndstream(std::istream& in, int32_t& length) {
  const int64_t at = Tell(in);
  std::string seen;
  char buf[1 << 16];
  size_t found = std::string::npos;
  while (found == std::string::npos && (in.read(buf, sizeof buf) || in.gcount() > 0)) {
    const size_t from = seen.size() >= 8 ? seen.size() - 8 : 0;
    seen.append(buf, static_cast<size_t>(in.gcount()));
    found = seen.find("endstream", from);
  }
  in.clear();
  SeekTo(in, at);
  if (found == std::string::npos) return false;
  size_t start = 0;
  if (start < seen.size() && seen[start] == '\r') ++start;
  if (start < seen.size() && seen[start] == '\n') ++start;
  size_t end = found;
  if (end > start && seen[end - 1] == '\n') --end;
  if (end > start && seen[end - 1] == '\r') --end;
  if (end < start) end = start;
  return fpbase::fitsIn(end - start, length);
}

}  // namespace

CSourFile* CObj::GetSource() const {
  if (!source) Fail(PDFLINEARIZE_ERR_NO_SOURCE);
  return source;
}

std::unique_ptr<MemStream> WrapObjectFromStream(CObj& block, const XrefEntry& e) {
  CSourFile* src = block.GetSource();
  CStreamType objStm(ObjRef{e.offset, 0, 0});
  objStm.source = src;
  block.blockFlags |= kBlockFromObjStm;
  XrefEntry se = block.LookupEntryOf(e.offset, 0);
  if (se.offset == 0 || se.type() != 1 || !SeekTo(*src, se.offset) || !objStm.ReadObjectHeader(*src) ||
      !OpenContainer(*src)) {
    src->clear();
    return nullptr;
  }
  int32_t n = block.ExtractFromObjectStream(*src, objStm, e);
  if (n <= 0) {
    src->clear();
    return nullptr;
  }
  auto mem = NewMemStream(static_cast<size_t>(n));
  block.WriteWrappedObject(*mem, objStm.data);
  mem->seekg(0);
  return mem;
}

XrefEntry CObj::LookupEntryOf(uint32_t num, uint32_t gen) const {
  const XrefEntry* e = GetSource()->FindXref(num, gen);
  return e ? *e : XrefEntry{};
}

bool CObj::ReadObjectHeader(std::istream& in) {
  SkipWsGuard g(in, true);
  uint32_t n, gen;
  std::string t;
  if (ReadU32(in, n) && ReadU32(in, gen)) {
    ReadToken(in, t);
    if (t == "obj") {
      hdrObjNum = n;
      hdrGenNum = gen;
      return true;
    }
  }
  hdrObjNum = 0;
  hdrGenNum = 0;
  return false;
}

void CObj::ReadObject(std::istream& in, bool force) {
  if (!(blockFlags & kBlockIndirect) && !force) {
    ReadBody(in);
    return;
  }
  XrefEntry e = LookupEntry();
  if (e.offset == 0) return;
  CSourFile* src = GetSource();
  if (e.type() == 2) {
    auto mem = WrapObjectFromStream(*this, e);
    if (!mem) return;
    if (!ReadObjectHeader(*mem) || !OpenContainer(*mem) || !ReadBody(*mem)) {
      src->clear();
      return;
    }
    mem->clear();
    mem->seekg(0);
    if (refFlags & (kRefOutline | kRefOutlineTarget)) {
      CSourFile::Keep(src->keptObjectTexts, objNum, std::move(mem));
    } else if (refFlags & kRefInfo) {
      CSourFile::Keep(src->keptInfoTexts, objNum, std::move(mem));
    }
    return;
  }
  // Objects in the file are read from the file's own stream, also when the
  // caller reads from an object's in-memory text.
  std::istream& file = *src;
  if (!SeekTo(file, e.offset)) return;
  if (ReadObjectHeader(file) && OpenContainer(file)) ReadBody(file);
}

bool CObj::ReadLength(std::istream& in, int32_t& value, uint32_t& refNum, uint32_t& refGen, int depth) {
  int64_t p0 = Tell(in);
  uint32_t v;
  if (!ReadU32(in, v)) {
    in.clear();
    return false;
  }
  int64_t p1 = Tell(in);
  uint32_t g;
  if (!ReadU32(in, g)) {
    in.clear();
    SeekTo(in, p1);
    if (!fpbase::fitsIn(v, value)) return false;
    return true;
  }
  char c;
  if (!NextNonWhite(in, c) || c != 'R') {
    in.clear();
    SeekTo(in, p0);
    return false;
  }
  int64_t p2 = Tell(in);
  // A chain of references that does not end in a number (a cycle) is refused.
  if (depth >= kMaxLengthDepth) return false;
  XrefEntry e = LookupEntryOf(v, g);
  if (e.offset == 0 || e.type() != 1) return false;
  CObj holder(ObjRef{v, g, 0}, 0);
  holder.source = source;
  if (!SeekTo(in, e.offset) || !holder.ReadObjectHeader(in)) {
    in.clear();
    SeekTo(in, p2);
    return false;
  }
  uint32_t innerNum = 0, innerGen = 0;
  bool ok = ReadLength(in, value, innerNum, innerGen, depth + 1);
  refNum = v;
  refGen = g;
  in.clear();
  SeekTo(in, p2);
  return ok && in.good();
}

int32_t CObj::ExtractFromObjectStream(std::istream& in, CStreamType& block, const XrefEntry& entry) {
  block.source = source;
  uint32_t first = 0, count = 0;
  bool lengthKnown = false;
  std::string t;
  for (;;) {
    ReadToken(in, t);
    if (t == "endobj") return 0;
    if (t == "/Type") {
      ReadToken(in, t);
      if (t != "/ObjStm") return 0;
    } else if (t == "/Length") {
      int64_t p = Tell(in);
      // One that leads nowhere readable (an object kept in this very stream,
      // say) is recovered at "stream".
      lengthKnown = block.ReadLength(in, block.length, block.lengthRefNum, block.lengthRefGen);
      in.clear();
      SeekTo(in, p);
    } else if (t == "/Filter") {
      if (!block.ReadFilter(in)) return 0;
    } else if (t == "/First") {
      if (!ReadU32(in, first)) return 0;
    } else if (t == "/N") {
      if (!ReadU32(in, count)) return 0;
    } else if (t == "stream") {
      if (!lengthKnown && !LengthToEndstream(in, block.length)) return 0;
      block.ReadObject(in);
      if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
      int32_t len = block.length;
      if (block.Decode(block.data, len) != 0) return 0;
      block.length = len;
      block.data.resize(static_cast<size_t>(len));
      break;
    }
  }
  // The header's pairs. The object is the one at the entry's index; when
  // that pair names another number (a stream that lists itself, an index
  // past /N), the first pair with the object's number, as readers find it.
  std::istringstream pairs(block.data.substr(0, std::min<size_t>(first, block.data.size())));
  std::vector<std::pair<uint32_t, uint32_t>> heads;
  uint32_t num, off;
  const size_t limit = count ? count : SIZE_MAX;  // without /N, every pair the header holds
  while (heads.size() < limit && ReadU32(pairs, num) && ReadU32(pairs, off)) heads.emplace_back(num, off);
  size_t at = entry.index;
  if (at >= heads.size() || heads[at].first != objNum) {
    at = heads.size();
    for (size_t i = 0; i < heads.size() && at == heads.size(); ++i)
      if (heads[i].first == objNum && heads[i].first != block.objNum) at = i;
  }
  if (at >= heads.size()) return 0;
  off = heads[at].second;
  uint64_t end;
  if (at + 1 == heads.size()) {
    if (static_cast<uint32_t>(block.length) < first) return 0;
    end = static_cast<uint32_t>(block.length) - first;
  } else {
    end = heads[at + 1].second;
  }
  uint64_t from = uint64_t{first} + off;
  uint64_t to = uint64_t{first} + end;
  if (end < off || to > block.data.size()) return 0;
  // Comments may stand before an object inside the stream (qpdf's QDF form writes them).
  const std::string& d = block.data;
  while (from < to && (d[from] == '%' || IsPdfSpace(static_cast<unsigned char>(d[from])))) {
    if (d[from] != '%') {
      ++from;
      continue;
    }
    while (from < to && d[from] != '\r' && d[from] != '\n') ++from;
  }
  block.data = block.data.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  block.length = static_cast<int32_t>(block.data.size());
  return end != off ? static_cast<int32_t>(block.data.size() + 50) : 0;
}

bool CObj::WriteWrappedObject(std::ostream& out, const std::string& text) const {
  out << objNum << " " << genNum << " " << "obj" << "\n" << text << "\n" << "endobj" << "\r\n";
  out.flush();
  return true;
}

int32_t CObj::BoxCode(const std::string& n) {
  if (n == "/CropBox") return 0;
  if (n == "/MediaBox") return 1;
  if (n == "/ArtBox") return 2;
  if (n == "/TrimBox") return 3;
  if (n == "/BleedBox") return 4;
  return 0;
}

int32_t CObj::NoneCode(const std::string& n) { return n == "/None" ? 1 : 0; }

int32_t CObj::DuplexCode(const std::string& n) {
  if (n == "/none") return 0;
  if (n == "/Simplex") return 1;
  if (n == "/DuplexFlipShortEdge") return 2;
  return 3;
}

int32_t CObj::TrayCode(const std::string& n) {
  if (n == "false") return 1;
  if (n == "true") return 2;
  return 0;
}

bool CObjRef::ReadBody(std::istream& in) {
  int64_t p = Tell(in);
  uint32_t n, g;
  char c;
  if (p >= 0 && ReadU32(in, n) && ReadU32(in, g) && NextNonWhite(in, c) && c == 'R') {
    refNum = n;
    refGen = g;
    isRef = true;
    return true;
  }
  in.clear();
  SeekTo(in, p);
  isRef = false;
  return false;
}

std::istream& LoadFrom(std::istream& in, CFileBlock& block) {
  block.ReadObject(in, false);
  return in;
}

bool TryReference(std::istream& in, ObjRef& out) {
  CObjRef r;
  if (!r.ReadBody(in)) return false;
  out = ObjRef{r.refNum, r.refGen, 0};
  return true;
}

}  // namespace PDF_Linearizer
