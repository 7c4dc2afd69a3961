// The source's structure: startxref, cross-reference tables and streams along
// the /Prev chain, the trailer values, the password check and /Info.
#include <cstring>
#include <sstream>

#include "fpbase/checked.h"
#include "fpbase/reader.h"
#include "pdfsecurity/handler.h"
#include "source_file.h"

namespace PDF_Linearizer {

namespace {

// Builds the object index and the trailer values of an open PDF and unlocks it. ReadBody is the
// way in: ReadSections finds a startxref near the end and follows the /Prev chain from the newest
// section back, ReadXrefTable and ReadXrefStream fill the index, and RebuildByScan replaces the
// result when it cannot be used. Because newer sections are read first, an index entry or a root,
// size, encryption or information value stays as first set. Null objects are then dropped, and
// FinishRead checks the password before it reads the information dictionary. All this shares one
// input stream, whose error state must be cleared before a seek after a failed read.
constexpr char kKeyword[] = "startxref";
constexpr size_t kKeywordLength = 9;
// Bounds the raw text that ReadIdString keeps of an identifier; the decoded bytes have their own
// limit of 256.
constexpr size_t kMaxRawId = 1024;

// The first keyword at or after from whose neighbours are white space; the
// position behind the white space that follows it, or npos.
size_t FindKeyword(const std::string& buf, size_t from, bool firstPrecededByNul) {
  for (size_t i = buf.find('s', from); i != std::string::npos; i = buf.find('s', i + 1)) {
    if (buf.compare(i, kKeywordLength, kKeyword) != 0) continue;
    // A keyword that ends the buffer is refused too, since a white-space byte must follow it. The
    // returned position therefore stays at or below buf.size(), and callers can take a substr from
    // it.
    if (i + kKeywordLength >= buf.size() || !IsPdfSpace(static_cast<unsigned char>(buf[i + kKeywordLength])))
      continue;
    // At from itself the byte before is not looked at: it may not exist or may lie outside the
    // caller's window, so the caller says whether it counts. For "startxref 1234" with from 0 and
    // true the result is 10, the place of the digit 1.
    bool before = i == from ? firstPrecededByNul : IsPdfSpace(static_cast<unsigned char>(buf[i - 1]));
    if (!before) continue;
    return i + kKeywordLength + 1;
  }
  return std::string::npos;
}

// Reads from the current position to the end. A last, short block fails the read but still has a
// gcount, so it is appended as well. The stream is left with its end and fail bits set, and
// callers must clear it before they seek.
std::string ReadRest(std::istream& in) {
  std::string s;
  char buf[1 << 16];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) s.append(buf, static_cast<size_t>(in.gcount()));
  return s;
}

// Accepts 0 to 0xFFFFFFFF, because an index entry keeps its offset in 32 bits. On failure out is
// left as it was.
bool ToOffset(int64_t value, int64_t& out) {
  if (value < 0 || value > 0xFFFFFFFFll) return false;
  out = value;
  return true;
}

}  // namespace

// Number and generation must both match. The pointer leads into the map, so it is good until that
// entry is erased or the index is replaced.
const XrefEntry* CFileInfo::FindXref(uint32_t num, uint32_t gen) const {
  auto it = index.find(RefKey{num, gen});
  return it == index.end() ? nullptr : &it->second;
}

// emplace leaves an existing entry alone, so the first one inserted for a key wins. The order in
// which sections are read thus decides which version of an object counts: newest first, and a
// table before its hybrid stream.
void CFileInfo::Insert(const XrefEntry& e) { index.emplace(RefKey{e.objNum, e.genNum}, e); }

// Searches from the current position and leaves the stream behind the keyword found. Repeated
// calls therefore move forward through the file, which is what ends the loop in ReadSections.
bool CFileInfo::FindStartXref(std::istream& in) {
  int64_t start = Tell(in);
  if (start < 0) return false;
  std::string rest = ReadRest(in);
  in.clear();
  size_t at = FindKeyword(rest, 0, true);
  if (at == std::string::npos) {
    in.setstate(std::ios::eofbit);
    return false;
  }
  return SeekTo(in, start + static_cast<int64_t>(at));
}

// False means that no usable index could be built or that FinishRead refused the encryption or the
// password. A refusal by FinishRead does not lead to a rebuild.
bool CFileInfo::ReadBody(std::istream& in) {
  owner = source;
  // Cross-reference data that gives no root, fails to read, points beside
  // its objects or names older sections by a /Prev that is no number is
  // rebuilt from the file, as other readers recover such files.
  if (!ReadSections(in) || rootNum == 0 || prevUnreadable || !EntriesFindTheirObjects(in)) {
    if (!RebuildByScan(in)) return false;
  }
  DropNullObjects(in);
  return FinishRead(in);
}

// Takes objects whose whole value is null out of the index, so that a later FindXref treats a
// reference to them like one to a missing object. It needs the final index and therefore runs
// after a possible rebuild.
void CFileInfo::DropNullObjects(std::istream& in) {
  for (auto it = index.begin(); it != index.end();) {
    const XrefEntry& e = it->second;
    bool isNull = false;
    // Only objects with a file position of their own are probed. The root and the encryption
    // dictionary stay, because FinishRead and the later walk look them up by number.
    if (e.type() == 1 && e.objNum != 0 && e.objNum != rootNum && e.objNum != encryptNum) {
      in.clear();
      CObj probe(ObjRef{e.objNum, e.genNum, 0}, 0);
      std::string t;
      if (SeekTo(in, e.offset) && probe.ReadObjectHeader(in)) {
        ReadToken(in, t);
        isNull = t == "null";
      }
    }
    it = isNull ? index.erase(it) : std::next(it);
  }
  in.clear();
}

// One entry that does not lead to a header with its own number and generation condemns the whole
// index. Free entries and objects kept in object streams have no header in the file to compare and
// are passed over.
bool CFileInfo::EntriesFindTheirObjects(std::istream& in) {
  for (const auto& [key, e] : index) {
    if (e.type() != 1 || e.objNum == 0) continue;
    in.clear();
    CObj probe(ObjRef{e.objNum, e.genNum, 0}, 0);
    if (!SeekTo(in, e.offset) || !probe.ReadObjectHeader(in) || probe.hdrObjNum != e.objNum ||
        probe.hdrGenNum != e.genNum) {
      in.clear();
      return false;
    }
  }
  in.clear();
  return true;
}

namespace {

bool RegularAt(const std::string& buf, size_t i) {
  if (i >= buf.size()) return false;
  const int c = static_cast<unsigned char>(buf[i]);
  return !IsPdfSpace(c) && !IsPdfDelimiter(c);
}

bool DigitAt(const std::string& buf, size_t i) { return i < buf.size() && buf[i] >= '0' && buf[i] <= '9'; }

}  // namespace

// Throws away what the sections gave and collects objects from the file's bytes. The seen flags
// are reset as well, since otherwise the trailer values read below would be ignored in favour of
// the discarded ones.
bool CFileInfo::RebuildByScan(std::istream& in) {
  in.clear();
  if (!SeekTo(in, 0)) return false;
  const std::string all = ReadRest(in);
  in.clear();
  index.clear();
  rootNum = rootGen = 0;
  rootSeen = sizeSeen = infoSeen = encryptSeen = false;
  encryptNum = encryptGen = 0;
  info.objNum = info.genNum = 0;
  // Every "N G obj" that stands as tokens of its own: the last one of a number wins.
  std::map<RefKey, XrefEntry> found;
  std::vector<std::pair<uint32_t, int64_t>> xrefStreams;
  for (size_t at = all.find("obj"); at != std::string::npos; at = all.find("obj", at + 3)) {
    // "object" is no match, and at least four bytes such as "1 0 " must stand before the keyword.
    // An "endobj" falls out further down, because no white space precedes its "obj".
    if (RegularAt(all, at + 3) || at < 4) continue;
    size_t i = at;
    auto skipSpace = [&] {
      size_t n = 0;
      while (i > 0 && IsPdfSpace(static_cast<unsigned char>(all[i - 1]))) --i, ++n;
      return n;
    };
    // Reads a number backwards from i. At most ten digits are taken, so stoull cannot overflow; an
    // eleventh digit or a letter in front is a regular character and refuses the number.
    auto digits = [&](uint64_t& v) {
      size_t end = i;
      while (i > 0 && DigitAt(all, i - 1) && end - i < 10) --i;
      if (i == end || (i > 0 && RegularAt(all, i - 1))) return false;
      v = std::stoull(all.substr(i, end - i));
      return v <= 0xFFFFFFFFull;
    };
    uint64_t gen, num;
    // The order of the calls matters, as each moves i further left. In "12 0 obj" the keyword is
    // at 5: the space gives 4, the generation 0 gives 3, the space gives 2 and the number 12 gives
    // 0. That last i is the object's offset.
    if (!skipSpace() || !digits(gen) || !skipSpace() || !digits(num) || num == 0) continue;
    XrefEntry e;
    e.objNum = static_cast<uint32_t>(num);
    e.genNum = static_cast<uint32_t>(gen);
    e.offset = static_cast<uint32_t>(i);
    e.flags[1] = 1;
    e.flags[2] = 'n';
    // The generation is part of the key, so 5 0 and 5 1 are kept as two entries.
    found[RefKey{e.objNum, e.genNum}] = e;
    // A cross-reference stream among them gives the trailer values and the
    // entries of objects kept in object streams.
    const size_t dict = all.find("<<", at + 3);
    // The dictionary must open within a few bytes of the keyword; otherwise the << of a later
    // object would be taken for this one's.
    if (dict != std::string::npos && dict < at + 16) {
      const size_t end = all.find("stream", dict);
      const size_t type = all.find("/XRef", dict);
      // The type has to stand before the stream's data, and the check behind it keeps the longer
      // name /XRefStm from matching.
      if (type != std::string::npos && end != std::string::npos && type < end && !RegularAt(all, type + 5))
        xrefStreams.emplace_back(e.objNum, static_cast<int64_t>(i));
    }
  }
  if (found.empty()) return false;
  index = found;
  // The last trailer dictionary of the file, else the last cross-reference stream.
  size_t trailer = std::string::npos;
  // Searches backwards for a trailer keyword that is a token of its own. The test of at avoids at
  // - 1 wrapping round when the match is at position 0.
  for (size_t at = all.rfind("trailer"); at != std::string::npos; at = at ? all.rfind("trailer", at - 1) : std::string::npos) {
    if (RegularAt(all, at + 7) || (at > 0 && RegularAt(all, at - 1))) continue;
    trailer = at;
    break;
  }
  // The /Prev that ReadTrailer returns is not followed, because the scan has already covered the
  // whole file.
  if (trailer != std::string::npos && SeekTo(in, static_cast<int64_t>(trailer))) ReadTrailer(in);
  in.clear();
  for (auto it = xrefStreams.rbegin(); it != xrefStreams.rend(); ++it) {
    // Entries of its own for objects the scan found stay as found.
    if (!SeekTo(in, it->second)) break;
    std::string t;
    // The object number is read away here, since ReadXrefStream expects the stream to stand at the
    // generation.
    ReadToken(in, t);
    int64_t number = it->first;
    const bool wasRooted = rootNum != 0;
    ReadXrefStream(in, number);
    in.clear();
    // If the trailer gave a root, just the last stream is read, for its entries. Otherwise streams
    // are tried from the end of the file backwards until one names a root.
    if (wasRooted || rootNum != 0) break;
  }
  // Entries that the scan's objects contradict are dropped: an object kept
  // in a stream that is not one of the found objects is not there.
  for (auto it = index.begin(); it != index.end();) {
    const XrefEntry& e = it->second;
    // For an entry of type 2, offset holds the number of the object stream that contains it, not a
    // file position.
    if (e.type() == 2 && !found.count(RefKey{e.offset, 0})) {
      it = index.erase(it);
    } else {
      ++it;
    }
  }
  return rootNum != 0;
}

// Leaves the index and trailer values filled from the newest section to the oldest. Offsets
// written in the file count from its header, so headerOffset is added before each section is
// sought.
bool CFileInfo::ReadSections(std::istream& in) {
  CSourFile* src = GetSource();
  const int64_t hdr = src->headerOffset;
  in.clear();
  in.seekg(0, std::ios::end);
  const int64_t fileLength = static_cast<int64_t>(in.tellg());
  if (fileLength <= 0) return false;
  bool fromScan = false;
  // The limit of ten digits keeps stoll within range.
  auto usable = [&](const std::string& s) {
    return !s.empty() && s.size() <= 10 && IsAllDigits(s) && std::stoll(s) >= 10;
  };
  bool found = false;
  if (fileLength >= 1024 && SeekTo(in, fileLength - 1024)) {
    // The last keyword of the tail whose number is usable, as readers take
    // it: an update shorter than the window leaves the older keyword in it too.
    const std::string tail = ReadRest(in);
    in.clear();
    // The window starts at an arbitrary byte, so a keyword right at its start is accepted without
    // knowing what precedes it.
    size_t first = FindKeyword(tail, 0, true), pick = std::string::npos;
    for (size_t at = first; at != std::string::npos; at = FindKeyword(tail, at, false)) {
      std::istringstream number(tail.substr(at, 24));
      std::string t;
      if (number >> t && usable(t)) pick = at;
    }
    // Without a usable number the first keyword is taken all the same; its bad number then starts
    // the search for a later one below.
    if (pick == std::string::npos) pick = first;
    // The pick counts from the start of the window: in a file of 5000 bytes a pick of 1000 means
    // position 3976 + 1000 = 4976.
    found = pick != std::string::npos && SeekTo(in, fileLength - 1024 + static_cast<int64_t>(pick));
  }
  if (!found) {
    // The whole file, the last keyword found.
    in.clear();
    if (!SeekTo(in, 0)) Fail(PDFLINEARIZE_ERR_STRUCTURE);
    std::string all = ReadRest(in);
    in.clear();
    size_t last = std::string::npos;
    for (size_t at = FindKeyword(all, 0, true); at != std::string::npos; at = FindKeyword(all, at, false))
      last = at;
    if (last == std::string::npos) return false;
    if (!SeekTo(in, static_cast<int64_t>(last))) Fail(PDFLINEARIZE_ERR_STRUCTURE);
    fromScan = true;
  }
  if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  std::string t;
  ReadToken(in, t);
  int64_t offset = -1;
  if (usable(t)) {
    offset = std::stoll(t);
  } else {
    // The scan of the whole file already took the last keyword, so there is no later one to try.
    if (fromScan) return false;
    // The number in the tail is not usable: look for a later keyword with one.
    for (;;) {
      if (!FindStartXref(in)) return false;
      ReadToken(in, t);
      if (usable(t) && std::stoll(t) > 10) {
        offset = std::stoll(t);
        break;
      }
    }
  }
  int64_t section;
  if (!ToOffset(offset + hdr, section)) return false;
  for (;;) {
    // A /Prev back to a section already read ends the chain.
    if (!visitedSections.insert(section).second) break;
    in.clear();
    if (!SeekTo(in, section)) return false;
    ReadToken(in, t);
    int64_t prev = -1;
    if (t == "xref") {
      if (!ReadXrefTable(in)) return false;
      // Reset for each table, or a section without /XRefStm would use the value of the newer
      // section before it.
      xrefStmOffset = -1;
      prev = ReadTrailer(in);
      if (prev == -2) return false;
      // A hybrid file: the stream holds the entries that the table leaves out.
      int64_t stm;
      // The stream is read after its table, so the table's entries win. Its own /Prev is dropped;
      // the chain goes on with the one from the trailer.
      if (xrefStmOffset >= 0 && ToOffset(xrefStmOffset + hdr, stm) && visitedSections.insert(stm).second) {
        in.clear();
        if (!SeekTo(in, stm)) return false;
        ReadToken(in, t);
        if (t.empty() || t.size() > 10 || !IsAllDigits(t)) return false;
        int64_t number = std::stoll(t);
        if (number > 0xFFFFFFFFll || !ReadXrefStream(in, number)) return false;
        src->xrefStreamSeen = true;
      }
    } else {
      if (t.empty() || t.size() > 10 || !IsAllDigits(t)) return false;
      int64_t number = std::stoll(t);
      if (number > 0xFFFFFFFFll) return false;
      // number goes in as the object number and comes back as the section's /Prev, or -1 when it
      // has none.
      if (!ReadXrefStream(in, number)) return false;
      src->xrefStreamSeen = true;
      prev = number;
    }
    if (prev < 0) break;
    if (!ToOffset(prev + hdr, section)) return false;
  }
  return true;
}

bool CFileInfo::ReadXrefTable(std::istream& in) {
  const int64_t hdr = GetSource()->headerOffset;
  std::string t;
  for (;;) {
    // Where a subsection's first number might stand there may be the trailer keyword instead. The
    // mark allows going back, and the keyword is left unread for ReadTrailer.
    int64_t mark = Tell(in);
    int32_t first;
    if (!ReadI32(in, first)) {
      in.clear();
      SeekTo(in, mark);
      ReadToken(in, t);
      if (t != "trailer") return false;
      SeekTo(in, mark);
      return true;
    }
    int32_t count;
    if (!ReadI32(in, count) || first < 0 || count < 0) return false;
    for (int32_t i = 0; i < count; ++i) {
      uint32_t off, gen;
      char letter;
      if (!ReadU32(in, off) || !ReadU32(in, gen) || !NextNonWhite(in, letter)) return false;
      if (off == 0) continue;
      // Numbers run on from the subsection's first: with first 3, the entry at i = 2 describes
      // object 5.
      int64_t num = int64_t{first} + i;
      int64_t at;
      // An offset out of range costs this one entry, not the table.
      if (num > 0xFFFFFFFFll || !ToOffset(int64_t{off} + hdr, at)) continue;
      XrefEntry e;
      e.objNum = static_cast<uint32_t>(num);
      e.genNum = gen;
      e.offset = static_cast<uint32_t>(at);
      e.flags[1] = letter == 'f' ? 0 : 1;
      e.flags[2] = static_cast<uint8_t>(letter);
      Insert(e);
    }
  }
}

// Sets num and gen only when a full reference was read. On failure the error state is cleared, but
// the position is not put back; a caller that needs it must save it.
bool CFileInfo::ReadTrailerRef(std::istream& in, uint32_t& num, uint32_t& gen) {
  uint32_t n, g;
  char c;
  if (!ReadU32(in, n) || !ReadU32(in, g) || !NextNonWhite(in, c) || c != 'R') {
    in.clear();
    return false;
  }
  num = n;
  gen = g;
  return true;
}

// Returns the /Prev value, -1 when there is none or no trailer stands here, and -2 when /ID is a
// reference that cannot be followed. If the data ends inside the dictionary, the values read so
// far stand.
int64_t CFileInfo::ReadTrailer(std::istream& in) {
  std::string t;
  ReadToken(in, t);
  if (t != "trailer" || !OpenContainer(in)) return -1;
  int64_t prev = -1;
  int depth = 0;
  for (;;) {
    if (!in.good()) return prev;
    ReadToken(in, t);
    if (t == "<<") {
      ++depth;
    } else if (t == ">>") {
      if (depth == 0) return prev;
      --depth;
    } else if (depth > 0) {
      // Keys inside nested dictionaries are passed over, so a /Size in there is not taken for the
      // trailer's own.
      continue;
    } else if (t == "/Size") {
      uint32_t v;
      if (ReadU32(in, v) && !sizeSeen) {
        size = v;
        sizeSeen = true;
      }
      in.clear();
    } else if (t == "/Prev") {
      uint32_t v;
      if (ReadU32(in, v)) prev = v;
      else prevUnreadable = true;  // the older sections cannot be found
      in.clear();
    } else if (t == "/Root") {
      uint32_t n, g;
      if (ReadTrailerRef(in, n, g) && !rootSeen) {
        rootNum = n;
        rootGen = g;
        rootSeen = true;
      }
    } else if (t == "/Encrypt") {
      int64_t p = Tell(in);
      uint32_t n, g;
      if (ReadTrailerRef(in, n, g)) {
        if (!encryptSeen) {
          encryptNum = n;
          encryptGen = g;
          encryptSeen = true;
        }
      } else {
        // A value such as null may have been partly read as a reference. Going back and taking one
        // token keeps the loop in step with the keys.
        SeekTo(in, p);
        ReadToken(in, t);  // null, or a value not taken
      }
    } else if (t == "/Info") {
      // The newest section's /Info is the document's information.
      uint32_t n, g;
      if (ReadTrailerRef(in, n, g) && !infoSeen) {
        info.objNum = n;
        info.genNum = g;
        infoSeen = true;
      }
    } else if (t == "/ID") {
      if (!ReadFileId(in, true)) return -2;
    } else if (t == "/XRefStm") {
      uint32_t v;
      if (ReadU32(in, v)) xrefStmOffset = v;
      in.clear();
    }
  }
}

// Reads a string twice: decoded into buffer, which must have room for 256 bytes, and as written,
// without white space, into raw. From <41 42> come two bytes and the raw text 4142. The stream
// ends where the decoding ended, whatever the raw pass reached.
bool CFileInfo::ReadIdString(std::istream& in, uint8_t* buffer, int32_t& length, std::string& raw) {
  std::string t;
  ReadToken(in, t);
  if (t != "<" && t != "(") return false;
  int64_t body = Tell(in);
  CStringType s;
  s.source = source;
  s.isHex = t == "<";
  s.ReadBody(in);
  if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  // Identifiers longer than the buffer are cut to it.
  size_t n = std::min(s.decodedBytes.size(), size_t{256});
  std::memset(buffer, 0, 256);
  std::memcpy(buffer, s.decodedBytes.data(), n);
  length = static_cast<int32_t>(n);
  int64_t end = Tell(in);
  SeekTo(in, body);
  raw.clear();
  char c;
  while (raw.size() < kMaxRawId && NextNonWhite(in, c) && c != ')' && c != '>') raw.push_back(c);
  if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  SeekTo(in, end);
  return true;
}

// Follows /ID when it is a reference and returns to the place behind that reference. False is
// returned just for a reference that leads nowhere; a malformed value is recorded in fileIdInvalid
// instead.
bool CFileInfo::ReadFileId(std::istream& in, bool inTrailer) {
  int64_t back = -1;
  ObjRef r;
  if (TryReference(in, r)) {
    const XrefEntry* e = FindXref(r.num, r.gen);
    if (!e || e->type() != 1) return false;
    back = Tell(in);
    CObj holder(r, 0);
    holder.source = source;
    if (!SeekTo(in, e->offset) || !holder.ReadObjectHeader(in)) return false;
  }
  // An identifier from a newer section stays. The value is then left unread, and the caller's loop
  // passes over its tokens.
  bool stored = firstIdLength > 0 || (inTrailer && !firstIdRaw.empty());
  if (!stored) {
    const int64_t value = Tell(in);
    std::string t;
    ReadToken(in, t);
    bool valid = t == "[" && ReadIdString(in, firstId, firstIdLength, firstIdRaw) &&
                 ReadIdString(in, secondId, secondIdLength, secondIdRaw);
    if (valid) {
      ReadToken(in, t);
      valid = t == "]";
    }
    if (!valid) {
      // Anything but an array of two strings identifies nothing: it is
      // skipped, and the output gets an identifier of its own.
      firstIdRaw.clear();
      secondIdRaw.clear();
      firstIdLength = secondIdLength = 0;
      std::memset(firstId, 0, sizeof firstId);
      std::memset(secondId, 0, sizeof secondId);
      fileIdInvalid = true;
      in.clear();
      SeekTo(in, value);
      SkipValue(in);
    }
  }
  if (back >= 0) {
    in.clear();
    SeekTo(in, back);
  }
  return true;
}

// The stream must stand at the generation, behind the object number passed in number. Returns true
// with number set to /Prev or -1.
bool CFileInfo::ReadXrefStream(std::istream& in, int64_t& number) {
  const int64_t hdr = GetSource()->headerOffset;
  objNum = static_cast<uint32_t>(number);
  uint32_t gen;
  std::string t;
  if (!ReadU32(in, gen)) return false;
  genNum = gen;
  ReadToken(in, t);
  if (t != "obj") return false;
  const int64_t start = Tell(in);
  CStreamType blk(ObjRef{objNum, genNum, 0});
  blk.source = source;
  blk.cryptFlag = false;  // cross-reference streams are never encrypted
  if (!OpenContainer(in)) return false;
  // A first pass looks for /Filter alone, so that the filter is known before the second pass reads
  // the decoding parameters or the data, wherever the dictionary places it.
  for (;;) {
    ReadToken(in, t);
    if (t == "/Filter") {
      if (!blk.ReadFilter(in)) return false;
    } else if (t == "stream") {
      break;
    } else if (t == "endobj") {
      return false;
    }
  }
  SeekTo(in, start);
  OpenContainer(in);
  int32_t w[3] = {0, 0, 0};
  bool haveW = false;
  std::map<int, XrefSubsection> subsections;
  uint32_t ownSize = 0;
  int64_t prev = -1;
  for (;;) {
    ReadToken(in, t);
    if (t == "endobj" || t == "endstream") {
      if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
      number = prev;
      return true;
    }
    if (t == "/Type") {
      ReadToken(in, t);
      if (t != "/XRef") return false;
    } else if (t == "/Size") {
      uint32_t v;
      if (!ReadU32(in, v)) return false;
      if (!sizeSeen) {
        size = v;
        sizeSeen = true;
      }
      ownSize = v;
    } else if (t == "/Length") {
      int64_t p = Tell(in);
      if (!blk.ReadLength(in, blk.length, blk.lengthRefNum, blk.lengthRefGen)) return false;
      // The position goes back to the value, and the loop passes over its tokens.
      SeekTo(in, p);
    } else if (t == "/DecodeParms") {
      if (!blk.ReadDecodeParms(in)) return false;
    } else if (t == "/W") {
      ReadToken(in, t);
      if (t != "[") return false;
      for (int32_t& v : w) {
        // Widths beyond eight bytes cannot hold a field of the index.
        if (!ReadI32(in, v) || v < 0 || v > 8) return false;
      }
      ReadToken(in, t);
      if (t != "]") return false;
      haveW = true;
    } else if (t == "/Index") {
      ReadToken(in, t);
      if (t != "[") return false;
      int seq = 0;
      for (;;) {
        ReadToken(in, t);
        if (t == "]") break;
        if (t.empty() || t.size() > 10 || !IsAllDigits(t)) return false;
        int64_t first = std::stoll(t);
        uint32_t count;
        if (first > 0xFFFFFFFFll || !ReadU32(in, count)) return false;
        // The running key keeps the subsections in written order, which the data follows; sorted
        // by first number they would be matched with the wrong entries.
        subsections[seq++] = XrefSubsection{static_cast<uint32_t>(first), count, 0};
      }
    } else if (t == "/Prev") {
      int32_t v;
      if (!ReadI32(in, v)) return false;
      prev = v;
    } else if (t == "/Root") {
      uint32_t n, g;
      if (ReadTrailerRef(in, n, g) && !rootSeen) {
        rootNum = n;
        rootGen = g;
        rootSeen = true;
      }
    } else if (t == "/Encrypt") {
      uint32_t n, g;
      if (!ReadTrailerRef(in, n, g)) return false;
      if (!encryptSeen) {
        encryptNum = n;
        encryptGen = g;
        encryptSeen = true;
      }
    } else if (t == "/Info") {
      uint32_t n, g;
      if (ReadTrailerRef(in, n, g) && !infoSeen) {
        info.objNum = n;
        info.genNum = g;
        infoSeen = true;
      }
    } else if (t == "/ID") {
      if (!ReadFileId(in, false)) return false;
    } else if (t == "stream") {
      if (!haveW) return false;
      blk.ReadObject(in);
      if (!in.good()) return false;
      int32_t len = static_cast<int32_t>(blk.data.size());
      if (blk.Decode(blk.data, len) != 0) return false;
      // Without /Index there is one subsection from object 0. It uses this stream's own /Size,
      // because size may come from a newer section.
      if (subsections.empty()) subsections[0] = XrefSubsection{0, ownSize, 0};
      const size_t entrySize = static_cast<size_t>(w[0]) + w[1] + w[2];
      // With no width the data would set no limit, and the loop would run for the announced count
      // alone.
      if (entrySize == 0) continue;
      fpbase::Reader r(blk.data.data(), static_cast<size_t>(len));
      for (const auto& [seq, sub] : subsections) {
        (void)seq;
        for (uint32_t i = 0; i < sub.count; ++i) {
          // Entries announced beyond the decoded data are not read.
          if (!r.has(entrySize)) break;
          size_t pos = r.pos();
          // A first width of 0 means that all entries are of type 1. With widths 1, 2 and 1 the
          // bytes 01 01 F4 00 give type 1, offset 0x01F4 = 500 and generation 0.
          uint64_t type = 1, f2 = 0, f3 = 0;
          if (w[0] > 0) ReadBigEndian(r.data(), pos, w[0], type);
          ReadBigEndian(r.data(), pos, w[1], f2);
          if (w[2] > 0) ReadBigEndian(r.data(), pos, w[2], f3);
          if (!r.skip(entrySize)) break;
          uint64_t num = uint64_t{sub.first} + i;
          if (num > 0xFFFFFFFFull) break;
          XrefEntry e;
          e.objNum = static_cast<uint32_t>(num);
          if (type == 0 || type == 1) {
            int64_t at;
            if (f2 > 0xFFFFFFFFull || !ToOffset(static_cast<int64_t>(f2) + hdr, at)) continue;
            e.offset = static_cast<uint32_t>(at);
            // An object in use is keyed with its generation.
            if (type == 1) e.genNum = static_cast<uint32_t>(f3);
            e.index = static_cast<uint32_t>(f3);
          } else if (type == 2) {
            // An object stream that lists itself holds nothing of itself.
            if (f2 > 0xFFFFFFFFull || f2 == num) continue;
            e.offset = static_cast<uint32_t>(f2);
            e.index = static_cast<uint32_t>(f3);
          }
          e.flags[1] = static_cast<uint8_t>(type & 0xff);
          Insert(e);
        }
      }
    }
  }
}

// Unlocks the document and reads /Info. A false with errorWord set means an unusable encryption
// dictionary; a false with passwordAccepted cleared means that the password was refused.
bool CFileInfo::FinishRead(std::istream& in) {
  if (encryptNum != 0 && encrypt.encryptState != 3) {
    encrypt.encryptState = 2;
    encrypt.source = source;
    encrypt.objNum = encryptNum;
    encrypt.genNum = encryptGen;
    const XrefEntry* e = FindXref(encryptNum, encryptGen);
    bool read = false;
    if (e && e->type() == 1 && e->offset != 0) {
      in.clear();
      if (SeekTo(in, e->offset)) read = encrypt.ReadBody(in);
    }
    if (!read || (encrypt.keyLength == 0 && encrypt.optionWord == 0)) {
      encrypt.errorWord = kReadNoKeyLength;
      return false;
    }
    // The identifier must be in place before the check, because the standard password algorithms
    // mix it into the key.
    std::memcpy(encrypt.fileId, firstId, sizeof encrypt.fileId);
    encrypt.fileIdLength = firstIdLength;
    if (encrypt.optionWord == 0) {
      pcrypt::HandlerState state;
      pcrypt::copyHandlerStateOut(encrypt, state);
      pcrypt::SecurityContext context = pcrypt::returnThis();
      passwordState = pcrypt::checkPassword(context, state, encrypt.passwordText);
      // The handler's state is copied back before the result is looked at, so encrypt also has it
      // after a refusal.
      pcrypt::copyHandlerStateIn(encrypt, state);
      if (passwordState == PWOU_CANNOT_HANDLE || passwordState == PWOU_WRONG) {
        passwordAccepted = false;
        return false;
      }
    }
    passwordAccepted = true;
  }
  if (encryptNum == 0 || encrypt.encryptState == 3) passwordState = PWOU_NOT_ENCRYPTED;
  // This has to follow the password check, since the strings of /Info may be encrypted. An /Info
  // that the index does not know is left out without an error.
  if (info.objNum != 0 && FindXref(info.objNum, info.genNum)) {
    infoRefs.push_back(ObjRef{info.objNum, info.genNum, kRefInfo});
    info.refFlags = kRefInfo;
    info.blockFlags |= kBlockIndirect;
    info.source = source;
    in.clear();
    info.ReadObject(in);
    in.clear();
    infoAsRead.Assign(info);
  }
  return true;
}

}  // namespace PDF_Linearizer
