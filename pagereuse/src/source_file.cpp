// The source reader: header, structure, and positioning at objects by number.
#include "source_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <list>
#include <vector>

#include "fpbase/scope_guard.h"
#include "pdftool_errors.h"
#include "token_reader.h"

namespace PDF_TOOL {

namespace {

// A read buffer over the caller's stream buffer that keeps the last few blocks read, each at a
// multiple of the block size, so that the many short seeks of the token readers, and the jumps
// between a page, its contents and its resources, stay inside memory.
class SourceBuffer : public std::streambuf {
public:
  explicit SourceBuffer(std::streambuf* under) : under_(under) { setg(nullptr, nullptr, nullptr); }

protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!show(current())) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
  }
  int_type pbackfail(int_type c) override {
    const int64_t cur = current();
    if (cur <= 0 || !show(cur - 1)) return traits_type::eof();
    return c == traits_type::eof() ? traits_type::not_eof(c) : c;
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    int64_t target;
    if (dir == std::ios_base::beg) {
      target = off;
    } else if (dir == std::ios_base::cur) {
      target = current() + off;
    } else {
      const pos_type end = under_->pubseekoff(0, std::ios_base::end, std::ios_base::in);
      if (end == pos_type(off_type(-1))) return end;
      target = static_cast<int64_t>(end) + off;
    }
    return seekpos(pos_type(target), which);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
    const int64_t t = static_cast<int64_t>(pos);
    if (t < 0) return pos_type(off_type(-1));
    if (eback() && t >= blockStart_ && t <= blockStart_ + (egptr() - eback())) {
      setg(eback(), eback() + (t - blockStart_), egptr());
    } else {
      // Shown when it is read.
      blockStart_ = t;
      setg(nullptr, nullptr, nullptr);
    }
    return pos;
  }
  std::streamsize showmanyc() override { return egptr() - gptr(); }

private:
  static constexpr int64_t kBlock = 65536;
  static constexpr size_t kBlocks = 16;
  struct Block {
    int64_t start = 0;
    std::vector<char> data;
  };

  int64_t current() const { return blockStart_ + (gptr() - eback()); }
  // Makes the block holding at the get area, positioned at at; false past the end.
  bool show(int64_t at) {
    const int64_t start = at - at % kBlock;
    auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.start == start; });
    if (it == blocks_.end()) {
      Block b;
      b.start = start;
      b.data.resize(static_cast<size_t>(kBlock));
      if (under_->pubseekpos(start, std::ios_base::in) == pos_type(off_type(-1))) return false;
      const std::streamsize n = under_->sgetn(b.data.data(), kBlock);
      b.data.resize(static_cast<size_t>(std::max<std::streamsize>(n, 0)));
      if (blocks_.size() >= kBlocks) blocks_.pop_back();
      blocks_.push_front(std::move(b));
      it = blocks_.begin();
    } else if (it != blocks_.begin()) {
      blocks_.splice(blocks_.begin(), blocks_, it);
      it = blocks_.begin();
    }
    const int64_t size = static_cast<int64_t>(it->data.size());
    blockStart_ = start;
    char* base = it->data.data();
    if (at - start >= size) {
      setg(base, base + size, base + size);
      return false;
    }
    setg(base, base + (at - start), base + size);
    return true;
  }

  std::streambuf* under_;
  int64_t blockStart_ = 0;
  std::list<Block> blocks_;
};

bool isRegular(int c) { return c != EOF && byteClass(static_cast<unsigned char>(c)) == 0; }

}  // namespace

// ---- ObjectCursor / PositionKeeper ------------------------------------------------------

ObjectCursor::~ObjectCursor() = default;

PositionKeeper::PositionKeeper(CSourFile& s)
    : s_(s), pos_(tell(s)), state_(s.rdstate()), mainPos_(tell(s.main())),
      mainState_(s.main().rdstate()) {}

PositionKeeper::~PositionKeeper() {
  CSourFile& m = s_.main();
  if (&m != &s_) {
    m.clear();
    if (mainPos_ >= 0) m.seekg(mainPos_);
    m.clear(mainState_);
  }
  s_.clear();
  if (pos_ >= 0) s_.seekg(pos_);
  s_.clear(state_);
}

// ---- CSourFile ----------------------------------------------------------------------------

CSourFile::CSourFile(std::istream& in) : std::istream(nullptr), main_(this) {
  if (in.rdbuf()) {
    buffer_ = std::make_unique<SourceBuffer>(in.rdbuf());
    rdbuf(buffer_.get());
  } else {
    setstate(std::ios::badbit);
  }
}

CSourFile::CSourFile(std::istream& in, CSourFile& owner) : std::istream(in.rdbuf()), main_(&owner.main()) {
  inObjectStream = true;
}

CSourFile::~CSourFile() = default;

int64_t CSourFile::fileSize() {
  if (fileSize_ >= 0) return fileSize_;
  std::streambuf* b = rdbuf();
  if (!b) return 0;
  const auto here = b->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  const auto end = b->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  if (here != pos_type(off_type(-1))) b->pubseekpos(here, std::ios_base::in);
  fileSize_ = end == pos_type(off_type(-1)) ? 0 : static_cast<int64_t>(end);
  return fileSize_;
}

bool CSourFile::securityActive() const { return main_->fileInfo.encryption.encrypted(); }

bool CSourFile::enter() {
  CSourFile& m = main();
  if (m.depth_ >= kMaxNesting) return false;
  ++m.depth_;
  return true;
}

void CSourFile::leave() {
  CSourFile& m = main();
  if (m.depth_ > 0) --m.depth_;
}

XrefEntry CSourFile::findXrefEntry(int32_t num, int32_t gen) const {
  const auto& map = main_->fileInfo.xrefMap;
  auto it = map.find({num, gen});
  return it == map.end() ? XrefEntry{} : it->second;
}

bool CSourFile::isPage(const ObjId& id) const { return pageIndex(id) > 0; }

int32_t CSourFile::pageIndex(const ObjId& id) const {
  const CSourFile& m = *main_;
  // A page the tree lists twice keeps its first number.
  if (m.pageIndexFor_ != m.pageList.size() || (m.pageList.empty() && !m.pageIndex_.empty())) {
    m.pageIndexFor_ = m.pageList.size();
    m.pageIndex_.clear();
    for (size_t i = 0; i < m.pageList.size(); ++i)
      m.pageIndex_.emplace(m.pageList[i], static_cast<int32_t>(i + 1));
  }
  auto it = m.pageIndex_.find(id);
  return it == m.pageIndex_.end() ? 0 : it->second;
}

bool CSourFile::readHeader() {
  clear();
  seekg(0);
  for (int line = 0; line < 12; ++line) {
    const int64_t start = tell(*this);
    std::string text;
    int c;
    while (text.size() < 1023 && (c = get()) != EOF) {
      text.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    if (text.empty()) return false;
    const size_t at = text.find("%PDF-");
    if (at != std::string::npos) {
      headerOffset = start + static_cast<int64_t>(at);
      // "%PDF-" and a version "M.N" of any digits (1.0 to 1.7, and newer ones
      // such as 2.0, which the version queries take as the newest they know).
      size_t p = at + 5;
      const auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
      if (!digit(p) || text[p + 1] != '.' || !digit(p + 2)) return false;
      p += 3;
      while (digit(p) && p < at + 12) ++p;
      versionText = text.substr(at, p - at);
      clear();
      return true;
    }
    clear();
  }
  return false;
}

int CSourFile::readStructure() {
  if (!rdbuf() || bad()) return 1000;
  clear();
  objStmCache_.clear();
  fileSize_ = -1;
  if (!readHeader()) return 1000;
  fileInfo.load(*this);
  if (bad()) return 1001;
  clear();
  if (fileInfo.rootNo <= 0) return 1000;
  catalog.setId(ObjId{fileInfo.rootNo, fileInfo.rootGen, 0});
  {
    ObjectCursor cursor;
    if (!locateObject(cursor, catalog.id())) return 1000;
    CSourFile& r = cursor.reader();
    if (!expectDictStart(r)) return 1000;
    catalog.namesPending = false;
    catalog.parse(r);
    if (r.bad()) return 1000;
  }
  clear();
  currentPage = 0;
  return walkPageTree(*this);
}

bool CSourFile::positionAtStored(const ObjId& id, int64_t pos) {
  if (!seekTo(*this, pos)) return false;
  int32_t n, g;
  if (!readObjectHeader(*this, n, g)) return false;
  return n == id.num && g == id.gen;
}

bool CSourFile::findByScan(const ObjId& id, int64_t& pos) {
  if (!scanned_) {
    scanned_ = true;
    // One pass over the file for every "N G obj"; the last one of a number wins,
    // as an incremental update puts its objects after the old ones.
    const int64_t size = fileSize();
    const size_t kChunk = 1 << 20, kOverlap = 64;
    std::string buf;
    for (int64_t base = 0; base < size; base += kChunk) {
      const int64_t from = std::max<int64_t>(0, base - static_cast<int64_t>(kOverlap));
      const int64_t to = std::min<int64_t>(size, base + static_cast<int64_t>(kChunk));
      if (!readRange(*this, from, to, buf)) break;
      size_t at = 0;
      while ((at = buf.find("obj", at)) != std::string::npos) {
        const size_t kw = at;
        at += 3;
        if (from + static_cast<int64_t>(kw) < base && base > 0) continue;  // seen in the last chunk
        if (kw + 3 < buf.size() && isRegular(static_cast<unsigned char>(buf[kw + 3]))) continue;
        size_t p = kw;
        auto blanks = [&]() {
          size_t n = 0;
          while (p > 0 && isBlank(static_cast<unsigned char>(buf[p - 1]))) --p, ++n;
          return n;
        };
        // Digits however many, as the object's header is read: leading zeros count for nothing.
        auto digits = [&](int64_t& v) {
          const size_t end = p;
          while (p > 0 && buf[p - 1] >= '0' && buf[p - 1] <= '9') --p;
          if (p == end) return false;
          size_t first = p;
          while (first + 1 < end && buf[first] == '0') ++first;
          if (end - first > 10) return false;
          v = std::stoll(buf.substr(first, end - first));
          return true;
        };
        int64_t g, n;
        if (blanks() == 0 || !digits(g) || blanks() == 0 || !digits(n)) continue;
        if (p > 0 && isRegular(static_cast<unsigned char>(buf[p - 1]))) continue;
        if (n > std::numeric_limits<int32_t>::max() || g > std::numeric_limits<int32_t>::max())
          continue;
        scannedObjects_[{static_cast<int32_t>(n), static_cast<int32_t>(g)}] =
            from + static_cast<int64_t>(p);
      }
    }
    clear();
  }
  auto it = scannedObjects_.find({id.num, id.gen});
  if (it == scannedObjects_.end()) return false;
  pos = it->second;
  return true;
}

bool CSourFile::locateObject(ObjectCursor& cursor, const ObjId& id) {
  CSourFile& m = main();
  cursor = ObjectCursor();
  const XrefEntry e = m.findXrefEntry(id.num, id.gen);
  if (e.type() == 2) {
    std::string text;
    if (e.position > std::numeric_limits<int32_t>::max() ||
        !m.extractFromObjectStream(text, static_cast<int32_t>(e.position), e.aux, id)) {
      m.clear();
      return false;
    }
    cursor.text_ = std::make_unique<std::istringstream>(std::move(text));
    cursor.temp_ = std::make_unique<CSourFile>(*cursor.text_, m);
    cursor.reader_ = cursor.temp_.get();
    if (!readObjectHeader(*cursor.temp_)) {
      cursor = ObjectCursor();
      return false;
    }
    return true;
  }
  if (e.type() != 1 || e.position < 1) return false;
  if (!m.positionAtStored(id, e.position)) {
    // The offset points elsewhere: take the object where a scan finds it.
    int64_t pos;
    if (!m.findByScan(id, pos) || !m.positionAtStored(id, pos)) {
      m.clear();
      return false;
    }
    m.fileInfo.xrefMap[{id.num, id.gen}].position = pos;
  }
  cursor.reader_ = &m;
  return true;
}

const CSourFile::ObjStm* CSourFile::loadObjectStream(int32_t objStmNo) {
  for (auto it = objStmCache_.begin(); it != objStmCache_.end(); ++it) {
    if (it->number == objStmNo) {
      objStmCache_.splice(objStmCache_.begin(), objStmCache_, it);
      return &objStmCache_.front();
    }
  }
  if (objStmsLoading_.count(objStmNo) || !enter()) return nullptr;
  objStmsLoading_.insert(objStmNo);
  auto loaded = fpbase::onScopeExit([&] { objStmsLoading_.erase(objStmNo); });
  ObjStm result;
  bool ok = false;
  {
    PositionKeeper keep(*this);
    ObjectCursor cursor;
    const ObjId id{objStmNo, 0, 0};
    if (locateObject(cursor, id) && !cursor.temporary() && expectDictStart(cursor.reader())) {
      CSourFile& r = cursor.reader();
      CStreamType st(objStmNo, 0, 0);
      bool typeOk = false, haveData = false;
      int32_t first = -1, n = -1;
      int64_t dpPos = 0;
      std::string t;
      ok = true;
      while (ok && r) {
        const int64_t tokStart = tell(r);
        readToken(r, t);
        if (!r || t == "endobj"sv) break;
        if (t == "/Type"sv) {
          readToken(r, t);
          typeOk = t == "/ObjStm"sv;
        } else if (t == "/Length"sv) {
          // One that cannot be had (an object this very stream holds, say) is
          // found again from "endstream", as readers find it.
          if (!r.readIndirectInt(st.length)) st.length = -1;
        } else if (t == "/DecodeParms"sv) {
          dpPos = tokStart;
        } else if (t == "/Filter"sv) {
          ok = st.parseFilter(r, dpPos);
        } else if (t == "/First"sv) {
          ok = r.readIndirectInt(first);
        } else if (t == "/N"sv) {
          ok = r.readIndirectInt(n);
        } else if (t == "("sv || t == "<"sv) {
          CStringType skip(objStmNo, 0, 0);
          skip.isHex = t == "<"sv;
          skip.parseStream(r);
        } else if (t == "stream"sv) {
          ok = r.readStreamData(st);
          haveData = ok;
          break;
        }
      }
      if (ok && haveData && typeOk && first >= 0 && n >= 0) {
        if (st.hasFilters()) ok = st.decodeData(st.data, st.length) == 0;
        // Each pair takes at least four bytes.
        if (ok && static_cast<size_t>(first) <= st.data.size() &&
            static_cast<size_t>(n) <= st.data.size() / 4 + 1) {
          std::istringstream pairs(st.data.substr(0, static_cast<size_t>(first)));
          result.number = objStmNo;
          result.first = first;
          result.n = n;
          for (int32_t i = 0; i < n; ++i) {
            int32_t num;
            int64_t off;
            if (!readInt(pairs, num) || !readInt64(pairs, off)) break;
            result.offsets.emplace_back(num, off);
          }
          result.data = std::move(st.data);
        } else {
          ok = false;
        }
      } else {
        ok = false;
      }
    }
  }
  leave();
  if (!ok) return nullptr;
  objStmCache_.push_front(std::move(result));
  while (static_cast<int>(objStmCache_.size()) > kObjStmCacheEntries) objStmCache_.pop_back();
  return &objStmCache_.front();
}

bool CSourFile::extractFromObjectStream(std::string& out, int32_t objStmNo, int32_t index,
                                        const ObjId& id) {
  const ObjStm* os = main().loadObjectStream(objStmNo);
  if (!os) return false;
  const auto& offs = os->offsets;
  size_t i = static_cast<size_t>(index);
  if (index < 0 || i >= offs.size() || offs[i].first != id.num) {
    // A wrong index: the pair of the wanted number, when there is one.
    auto it = std::find_if(offs.begin(), offs.end(), [&](auto& p) { return p.first == id.num; });
    if (it == offs.end()) return false;
    i = static_cast<size_t>(it - offs.begin());
  }
  const int64_t size = static_cast<int64_t>(os->data.size());
  const int64_t start = os->first + offs[i].second;
  int64_t end = size;
  if (i + 1 < offs.size() && static_cast<int32_t>(i + 1) < os->n) end = os->first + offs[i + 1].second;
  if (start < os->first || start > size) return false;
  if (end < start || end > size) end = size;
  out = intToText(id.num) + " 0 obj\n";
  out.append(os->data, static_cast<size_t>(start), static_cast<size_t>(end - start));
  out += "\nendobj\r\n";
  return true;
}

bool CSourFile::readIndirectInt(int32_t& value) {
  CObjRef ref;
  if (ref.parseStream(*this)) return readReferenced(ref.ref(), [&](CSourFile& r) { return r.readIndirectInt(value); });
  return readInt(*this, value);
}

bool CSourFile::readIndirectNumbers(std::vector<float>& values) {
  CObjRef ref;
  if (ref.parseStream(*this)) return readReferenced(ref.ref(), [&](CSourFile& r) { return r.readIndirectNumbers(values); });
  const int64_t start = tell(*this);
  values.clear();
  if (nextNonBlank(*this) != '[') {
    seekTo(*this, start);
    return false;
  }
  while (true) {
    int c = nextNonBlank(*this);
    if (c == ']') return true;
    if (c == EOF) break;
    unget();
    float v;
    if (!readFloat(*this, v)) break;
    values.push_back(v);
  }
  seekTo(*this, start);
  return false;
}

bool CSourFile::readIndirectRefs(std::vector<ObjId>& refs) {
  CObjRef ref;
  const int64_t start = tell(*this);
  if (ref.parseStream(*this)) return readReferenced(ref.ref(), [&](CSourFile& r) { return r.readIndirectRefs(refs); });
  refs.clear();
  if (nextNonBlank(*this) != '[') {
    seekTo(*this, start);
    return false;
  }
  while (true) {
    CObjRef r;
    if (!r.parseStream(*this)) break;
    refs.push_back(r.ref());
  }
  if (nextNonBlank(*this) == ']') return true;
  seekTo(*this, start);
  return false;
}

bool CSourFile::readStreamData(CStreamType& stream) {
  CSourFile& m = main();
  int c = get();
  while (c == ' ' || c == '\t') c = get();
  if (c == '\r') {
    if (peek() == '\n') get();
  } else if (c != '\n') {
    if (c == EOF) return false;
    unget();  // lenient: the data starts right here
  }
  const int64_t start = tell(*this);
  const int64_t size = fileSize();
  stream.data.clear();
  static const std::string kEnd = "endstream";
  auto cutLineEnd = [](std::string& d) {
    if (!d.empty() && d.back() == '\n') d.pop_back();
    if (!d.empty() && d.back() == '\r') d.pop_back();
  };
  bool needScan = stream.length < 0 || start + static_cast<int64_t>(stream.length) > size;
  if (!needScan) {
    stream.data.resize(static_cast<size_t>(stream.length));
    read(stream.data.data(), stream.length);
    if (gcount() != stream.length) {
      needScan = true;
    } else {
      const int64_t p = tell(*this);
      std::string t;
      readToken(*this, t);
      if (*this && t == kEnd) {
        seekTo(*this, p);
      } else {
        const size_t at = stream.data.find(kEnd);
        if (at != std::string::npos) {
          // /Length was too long: the data ends before the keyword.
          stream.data.resize(at);
          cutLineEnd(stream.data);
          seekTo(*this, start + static_cast<int64_t>(stream.data.size()));
        } else {
          needScan = true;
        }
      }
    }
  }
  if (needScan) {
    // /Length was wrong: the data runs up to "endstream".
    clear();
    std::string buf;
    int64_t at = start;
    int64_t found = -1;
    while (at < size) {
      const int64_t to = std::min<int64_t>(size, at + 1024 + static_cast<int64_t>(kEnd.size()));
      if (!readRange(*this, at, to, buf)) break;
      const size_t k = buf.find(kEnd);
      if (k != std::string::npos) {
        found = at + static_cast<int64_t>(k);
        break;
      }
      at += 1024;
    }
    if (found < 0) {
      setstate(std::ios::failbit);
      return false;
    }
    if (!readRange(*this, start, found, stream.data)) return false;
    cutLineEnd(stream.data);
    seekTo(*this, start + static_cast<int64_t>(stream.data.size()));
  }
  stream.length = static_cast<int32_t>(stream.data.size());
  const ObjId sid{stream.objNo, stream.genNo, 0};
  if (!inObjectStream && m.securityActive() && stream.length != 0 && !stream.clearInSource &&
      !m.fileInfo.encryption.streamsClear && !m.xrefStreams.count(sid)) {
    if (pcrypt::decryptStringForObject(m.fileInfo.encryption, stream.objNo, stream.genNo,
                                       stream.data) != 0) {
      setstate(std::ios::failbit);
      return false;
    }
    stream.length = static_cast<int32_t>(stream.data.size());
  }
  return good() || (eof() && !fail());
}

}  // namespace PDF_TOOL
