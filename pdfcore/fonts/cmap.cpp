// CMap lookups and the cache of the predefined CMaps.
#include "pdfcore/qxpdfcmap.h"

#include <corelib/qxlock.h>
#include <corelib/qxutil.h>

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "fpbase/cache_file.h"
#include "fpbase/module_folder.h"
#include "fpbase/reader.h"
#include "fpbase/writer.h"
#include "pdfcore/qxpdflexer.h"
#include "pdfcore/qxpdfparser.h"

namespace QXPDFNS {

using QXCommonNS::QXMutex;
using QXCommonNS::QXUtil;

namespace {

// Cuts character codes out of strings and turns them into CIDs or Unicode through CMaps, and loads
// and caches the predefined CMaps. A lookup takes one code with matchCodespace, moves position
// past it and searches sorted lists, with the useCMap chain as a second source. getPredefined is
// the way in by name: it asks the process-wide map, then a folder file, then loadBuiltIn, which
// reads an earlier parse from disk or inflates and parses the embedded program. What a load gives,
// even null, stays in that map, which threads share under QXMutex.
struct CMapResource {
  const char* name;
  const unsigned char* data;
  size_t size;
};

#include "cmap_resources.inc"

const QXPDFName kNone;

// Collections by PDF 1.2, 1.3, 1.4, 1.5 and later.
struct CollectionRow {
  const char* names;  // CMap names, blank-separated
  const char* by[4];
};

// An empty string means no collection at that version, so lookupCIDForVersion gives 0 there:
// UniJIS-UTF16-H has one only from the fourth column on. collectionsOf takes the first row holding
// a name, so a name belongs in one row.
const CollectionRow kCollectionRows[] = {
    {"83pv-RKSJ-H 90pv-RKSJ-H Add-RKSJ-H Add-RKSJ-V H V",
     {"Adobe-Japan1-1", "Adobe-Japan1-1", "Adobe-Japan1-1", "Adobe-Japan1-1"}},
    {"90ms-RKSJ-H 90ms-RKSJ-V Ext-RKSJ-H Ext-RKSJ-V",
     {"Adobe-Japan1-2", "Adobe-Japan1-2", "Adobe-Japan1-2", "Adobe-Japan1-2"}},
    {"90msp-RKSJ-H 90msp-RKSJ-V", {"", "Adobe-Japan1-2", "Adobe-Japan1-2", "Adobe-Japan1-2"}},
    {"EUC-H EUC-V", {"", "Adobe-Japan1-1", "Adobe-Japan1-1", "Adobe-Japan1-1"}},
    {"UniJIS-UCS2-H UniJIS-UCS2-V UniJIS-UCS2-HW-H UniJIS-UCS2-HW-V",
     {"", "Adobe-Japan1-2", "Adobe-Japan1-4", "Adobe-Japan1-4"}},
    {"UniJIS-UTF16-H UniJIS-UTF16-V", {"", "", "", "Adobe-Japan1-5"}},
    {"B5pc-H B5pc-V CNS-EUC-H CNS-EUC-V ETen-B5-H ETen-B5-V",
     {"Adobe-CNS1-0", "Adobe-CNS1-0", "Adobe-CNS1-0", "Adobe-CNS1-0"}},
    {"ETenms-B5-H ETenms-B5-V", {"", "Adobe-CNS1-0", "Adobe-CNS1-0", "Adobe-CNS1-0"}},
    {"HKscs-B5-H HKscs-B5-V", {"", "", "Adobe-CNS1-3", "Adobe-CNS1-3"}},
    {"UniCNS-UCS2-H UniCNS-UCS2-V", {"", "Adobe-CNS1-0", "Adobe-CNS1-3", "Adobe-CNS1-3"}},
    {"UniCNS-UTF16-H UniCNS-UTF16-V", {"", "", "", "Adobe-CNS1-4"}},
    {"GB-EUC-H GB-EUC-V GBpc-EUC-H", {"Adobe-GB1-0", "Adobe-GB1-0", "Adobe-GB1-0", "Adobe-GB1-0"}},
    {"GBpc-EUC-V", {"", "Adobe-GB1-0", "Adobe-GB1-0", "Adobe-GB1-0"}},
    {"GBK-EUC-H GBK-EUC-V", {"", "Adobe-GB1-2", "Adobe-GB1-2", "Adobe-GB1-2"}},
    {"GBKp-EUC-H GBKp-EUC-V", {"", "", "Adobe-GB1-2", "Adobe-GB1-2"}},
    {"GBK2K-H GBK2K-V", {"", "", "Adobe-GB1-4", "Adobe-GB1-4"}},
    {"UniGB-UCS2-H UniGB-UCS2-V", {"", "Adobe-GB1-2", "Adobe-GB1-4", "Adobe-GB1-4"}},
    {"UniGB-UTF16-H UniGB-UTF16-V", {"", "", "", "Adobe-GB1-4"}},
    {"KSC-EUC-H KSC-EUC-V KSCpc-EUC-H",
     {"Adobe-Korea1-0", "Adobe-Korea1-0", "Adobe-Korea1-0", "Adobe-Korea1-0"}},
    {"KSCms-UHC-H KSCms-UHC-V", {"Adobe-Korea1-1", "Adobe-Korea1-1", "Adobe-Korea1-1", "Adobe-Korea1-1"}},
    {"KSCms-UHC-HW-H KSCms-UHC-HW-V UniKS-UCS2-H UniKS-UCS2-V",
     {"", "Adobe-Korea1-1", "Adobe-Korea1-1", "Adobe-Korea1-1"}},
    {"UniKS-UTF16-H UniKS-UTF16-V", {"", "", "", "Adobe-Korea1-2"}},
};
constexpr size_t kCollectionRowCount = sizeof kCollectionRows / sizeof kCollectionRows[0];

// The four names of each row, built once.
const QXPDFName* collectionsOf(QXPDFName name) {
  // The vector never changes once built, so the row pointers handed out, which CMaps keep in
  // collections, stay valid.
  static const std::vector<std::array<QXPDFName, 4>> tables = [] {
    std::vector<std::array<QXPDFName, 4>> t(kCollectionRowCount);
    for (size_t r = 0; r < kCollectionRowCount; ++r)
      for (int v = 0; v < 4; ++v) t[r][v] = QXPDFName(std::string(kCollectionRows[r].by[v]));
    return t;
  }();
  const std::string text = name.toString();
  if (text.empty()) return nullptr;
  for (size_t r = 0; r < kCollectionRowCount; ++r) {
    // Split into words so that only whole names match: "H" must not be found at the end of
    // "EUC-H".
    std::istringstream words(kCollectionRows[r].names);
    std::string w;
    while (words >> w)
      if (w == text) return tables[r].data();
  }
  return nullptr;
}

// counts is indexed by the supplement digit and gives the number of CIDs up to that supplement; 0
// stands for a supplement that the table does not have.
struct SupplementCount {
  const char* ordering;
  int32_t counts[7];
};
const SupplementCount kSupplementCounts[] = {
    {"Adobe-CNS1", {14099, 17408, 17601, 18846, 18965, 19088, 19156}},
    {"Adobe-GB1", {7717, 9897, 22127, 22353, 29064, 30284, 0}},
    {"Adobe-Japan1", {8284, 8359, 8720, 9354, 15444, 20317, 23058}},
    {"Adobe-Japan2", {6068, 0, 0, 0, 0, 0, 0}},
    {"Adobe-Korea1", {9333, 18155, 18352, 0, 0, 0, 0}},
};

// Halving search over a list sorted by low code: the index of a range holding the code.
template <class Range>
const Range* findRange(const std::vector<Range>& list, const QXPDFCodeBytes& code) {
  size_t lo = 0, hi = list.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const Range& r = list[mid];
    if (QXPDFCodeBytes::compare(code, r.low) < 0) {
      hi = mid;
    } else if (QXPDFCodeBytes::compare(r.high, code) < 0) {
      lo = mid + 1;
    } else {
      // compare pads the shorter code with zeros, so <00> also falls into a range from <00 00>.
      // The length test keeps a code from taking the CID of a longer or shorter one.
      return code.size() == r.low.size() ? &r : nullptr;
    }
  }
  return nullptr;
}

// The list must be sorted by compare. The result points into it and is null if no entry has both
// the same bytes and the same length.
template <class Char>
const Char* findChar(const std::vector<Char>& list, const QXPDFCodeBytes& code) {
  size_t lo = 0, hi = list.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int c = QXPDFCodeBytes::compare(code, list[mid].code);
    if (c < 0) {
      hi = mid;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      // Codes equal in order may differ in length: look around for the equal one.
      for (size_t i = mid; i < list.size() && QXPDFCodeBytes::compare(code, list[i].code) == 0; ++i)
        if (list[i].code == code) return &list[i];
      for (size_t i = mid; i-- > 0 && QXPDFCodeBytes::compare(code, list[i].code) == 0;)
        if (list[i].code == code) return &list[i];
      return nullptr;
    }
  }
  return nullptr;
}

UnicodeString unitFFFF() { return UnicodeString(static_cast<UChar>(0xFFFF)); }

// A value past the last Unicode code point becomes the same lone 0xFFFF that lookupUnicode gives
// for "no mapping". Values above 0xFFFF take two UTF-16 units.
UnicodeString codePoint(uint32_t cp) {
  UnicodeString s;
  if (cp > 0x10FFFF) return unitFFFF();
  s.append(static_cast<UChar32>(cp));
  return s;
}

}  // namespace

// Byte order with the shorter code padded by zeros. A result of 0 does not mean identical codes:
// <20> and <20 00> compare equal, so callers check the length or use == as well.
int QXPDFCodeBytes::compare(const QXPDFCodeBytes& a, const QXPDFCodeBytes& b) {
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = i < a.size() ? a.at(i) : 0;
    const int y = i < b.size() ? b.at(i) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The distance between two codes read as big-endian numbers: from <81 40> to <81 FC> it is 188,
// and to <82 40> it is 256. A code below low gives 0.
uint64_t QXPDFCodeBytes::offsetFrom(const QXPDFCodeBytes& low) const {
  // Codes longer than 8 bytes: only the difference matters, so leading equal bytes go.
  size_t start = 0;
  while (start < size() && start < low.size() && at(start) == low.at(start)) ++start;
  uint64_t hi = 0, lo = 0;
  for (size_t i = start; i < size(); ++i) {
    // More than eight differing bytes do not fit, so the answer is a huge number that the limits
    // on range offsets turn down.
    if (i - start >= 8) return UINT64_C(1) << 63;
    hi = (hi << 8) | at(i);
    lo = (lo << 8) | (i < low.size() ? low.at(i) : 0);
  }
  return hi >= lo ? hi - lo : 0;
}

// Adds n to the code as a big-endian number of fixed length: <81 FF> plus 1 is <82 00>. If the sum
// needs another byte, as with <FF FF> plus 1, the result is false and out is untouched.
bool QXPDFCodeBytes::advanced(uint64_t n, QXPDFCodeBytes& out) const {
  std::string b = bytes_;
  uint64_t carry = n;
  for (size_t i = b.size(); i-- > 0 && carry;) {
    const uint64_t v = static_cast<uint8_t>(b[i]) + (carry & 0xFF);
    // The carry holds both the part of n not yet added and the overflow of this byte, so one loop
    // serves for any n.
    carry = (carry >> 8) + (v >> 8);
    b[i] = static_cast<char>(v & 0xFF);
  }
  if (carry) return false;
  out = QXPDFCodeBytes(std::move(b));
  return true;
}

// The nearest CMap in the chain with a fitting range decides, even if a parent has a shorter one.
// With <00> to <80> and <81 40> to <FE FE>, the byte 41 is a code by itself and 81 40 is one code
// of two bytes. On false, code keeps its old value.
bool QXPDFCMap::matchCodespace(const std::string& codes, int32_t position, QXPDFCodeBytes& code) const {
  if (position < 0 || static_cast<size_t>(position) >= codes.size()) return false;
  const size_t left = codes.size() - position;
  // Every byte of the code within the range's bytes at its place, the shortest code
  // first: ranges of several lengths share first bytes (one- to four-byte encodings),
  // so a search by first byte alone could take a two-byte code as a four-byte one.
  for (const QXPDFCMap* m = this; m; m = m->useCMap) {
    const CodespaceRange* best = nullptr;
    for (const CodespaceRange& r : m->codespaceRanges) {
      const size_t n = r.low.size();
      // Passes over empty ranges, ends of unequal length, codes longer than the rest of the
      // string, and ranges no shorter than the best so far; of two equally short ones the first
      // listed stays.
      if (n == 0 || r.high.size() != n || n > left || (best && best->low.size() <= n)) continue;
      bool inside = true;
      for (size_t i = 0; i < n && inside; ++i) {
        const uint8_t b = static_cast<uint8_t>(codes[position + i]);
        inside = r.low.at(i) <= b && b <= r.high.at(i);
      }
      if (inside) best = &r;
    }
    if (best) {
      code.assign(codes, position, best->low.size());
      return true;
    }
  }
  return false;
}

// Searches only this CMap's own lists, although the code may have been cut by a parent's
// codespace. Real mappings come before notdef ones, and 0 means nothing was found.
uint16_t QXPDFCMap::lookupCID(const std::string& codes, int32_t& position) const {
  if (position < 0 || static_cast<size_t>(position) >= codes.size()) return 0;
  QXPDFCodeBytes code;
  if (!matchCodespace(codes, position, code)) {
    // One byte is skipped when no codespace fits, so a caller looping over a string still moves
    // forward.
    ++position;
    return 0;
  }
  position += static_cast<int32_t>(code.size());
  if (const CIDRange* r = findRange(cidRanges, code))
    return static_cast<uint16_t>(r->cid + code.offsetFrom(r->low));
  if (const CIDChar* c = findChar(cidChars, code)) return static_cast<uint16_t>(c->cid);
  // A notdef range gives its one CID to each code in it, so no offset is added as for cidRanges.
  if (const CIDRange* r = findRange(notdefRanges, code)) return static_cast<uint16_t>(r->cid);
  if (const CIDChar* c = findChar(notdefChars, code)) return static_cast<uint16_t>(c->cid);
  return 0;
}

uint16_t QXPDFCMap::lookupCIDChain(const std::string& codes, int32_t& position) const {
  const int32_t start = position;
  for (const QXPDFCMap* m = this; m; m = m->useCMap) {
    // Each lookupCID moves position, so the next CMap in the chain has to start again from the
    // same code. CID 0 counts as not found and sends the search on to the parent.
    position = start;
    if (const uint16_t cid = m->lookupCID(codes, position)) return cid;
  }
  return 0;
}

// The version is written as major times 100 plus minor, so 103 is PDF 1.3. CMaps without a
// collection row, and versions outside 102 to 107, give the empty name.
QXPDFName QXPDFCMap::getCollection(int32_t version) const {
  if (!collections) return kNone;
  if (version == 102) return collections[0];
  if (version == 103) return collections[1];
  if (version == 104) return collections[2];
  if (version >= 105 && version <= 107) return collections[3];
  return kNone;
}

uint16_t QXPDFCMap::lookupCIDForVersion(const std::string& codes, int32_t& position,
                                        int32_t version) const {
  const QXPDFName collection = getCollection(version);
  // Looked up before the collection is tested, so that position passes the code even when the
  // answer is 0. For Adobe-Japan1-1, with 8359 CIDs, CID 8358 is kept and 8359 becomes 0.
  const uint16_t cid = lookupCIDChain(codes, position);
  if (collection == kNone) return 0;
  return cid < getCollectionCIDCount(collection) ? cid : 0;
}

UnicodeString QXPDFCMap::lookupUnicode(const std::string& codes, int32_t& position,
                                       bool singleByte) const {
  // Unlike lookupCIDChain, the parent is asked first and its answer wins. Only its lone 0xFFFF
  // leads to this CMap's own lists, with position set back to the start of the code.
  if (useCMap) {
    const int32_t start = position;
    UnicodeString parent = useCMap->lookupUnicode(codes, position, singleByte);
    if (!(parent.length() == 1 && parent.charAt(0) == 0xFFFF)) return parent;
    position = start;
  }
  if (position < 0 || static_cast<size_t>(position) >= codes.size()) return unitFFFF();
  QXPDFCodeBytes code;
  if (singleByte) {
    // In this mode the codespace is ignored and each byte is a code.
    code = QXPDFCodeBytes(std::string(1, codes[static_cast<size_t>(position)]));
  } else if (!matchCodespace(codes, position, code)) {
    ++position;
    return unitFFFF();
  }
  position += static_cast<int32_t>(code.size());
  if (const UnicodeChar* c = findChar(unicodeChars, code))
    if (!c->text.isEmpty()) return c->text;
  // Among overlapping ranges the last one in list order that holds the code.
  size_t lo = 0, hi = unicodeRanges.size();
  const UnicodeRange* hit = nullptr;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const UnicodeRange& r = unicodeRanges[mid];
    if (QXPDFCodeBytes::compare(code, r.low) < 0) {
      hi = mid;
    } else if (QXPDFCodeBytes::compare(r.high, code) < 0) {
      lo = mid + 1;
    } else {
      if (code.size() == r.low.size()) hit = &r;
      // The next range starts within this one, so a later one may hold the code too: with <00> to
      // <40>, <10> to <30> and <20> to <25>, code <22> first hits the second and then the third,
      // which replaces it.
      if (mid + 1 < unicodeRanges.size() &&
          QXPDFCodeBytes::compare(unicodeRanges[mid + 1].low, r.high) <= 0)
        lo = mid + 1;
      else
        break;
    }
  }
  if (hit) {
    const uint64_t k = code.offsetFrom(hit->low);
    if (hit->strings) {
      // The offset picks the text from the list. An offset past its end, or an empty text, gives
      // 0xFFFF.
      if (k < hit->strings->size() && !(*hit->strings)[k].isEmpty()) return (*hit->strings)[k];
    } else if (k <= 0x10FFFF) {
      // The limit on k was tested at full width; without it the cast could turn a huge offset into
      // a small, valid-looking one.
      return codePoint(hit->firstCode + static_cast<uint32_t>(k));
    }
  }
  return unitFFFF();
}

// Expects a name ending in a dash and a single digit from 0 to 6: "Adobe-Korea1-1" splits into
// "Adobe-Korea1" and 1, which gives 18155. Other names give 0, so no CID passes the test in
// lookupCIDForVersion.
int32_t QXPDFCMap::getCollectionCIDCount(QXPDFName collection) {
  const std::string text = collection.toString();
  const size_t dash = text.rfind('-');
  if (dash == std::string::npos || dash + 2 != text.size()) return 0;
  const char s = text[dash + 1];
  if (s < '0' || s > '6') return 0;
  for (const SupplementCount& row : kSupplementCounts)
    if (text.compare(0, dash, row.ordering) == 0 && std::strlen(row.ordering) == dash)
      return row.counts[s - '0'];
  return 0;
}

// A resource is deflated data followed by eight bytes, of which the last four hold the text's
// length, lowest byte first: 10 27 00 00 is 10000. text is already overwritten when that length
// does not match, so use it only on true.
bool QXPDFCMap::getBuiltInText(QXPDFName name, std::string& text) {
  const std::string want = name.toString();
  if (want.empty()) return false;
  for (const CMapResource& r : kCMapResources) {
    if (want != r.name) continue;
    if (r.size < 8) return false;
    std::ostringstream out;
    if (!QXUtil::inflate2(out, r.data, r.size - 8)) return false;
    text = out.str();
    const unsigned char* tail = r.data + r.size - 8;
    // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
    const uint32_t length = tail[4] | (tail[5] << 8) | (tail[6] << 16) | (uint32_t(tail[7]) << 24);
    return text.size() == length;
  }
  return false;
}

// Null if the parser gives no object. A parent named by usecmap is linked by getPredefined, not
// here.
QXPtr<QXPDFCMap> QXPDFCMap::parseProgram(const std::string& program, bool toUnicode) {
  QXPDFLexer lexer(program);
  QXPDFParser parser(nullptr, &lexer);
  QXPtr<QXPDFObjectCMap> object = parser.parseCMapProgram(0, toUnicode);
  if (!object) return nullptr;
  return QXPtr<QXPDFCMap>(object->cmap);
}

namespace {

// A built-in CMap as parsed is kept in the user's cache folder for later processes,
// under its name, the CRC-32 and length of its text and the stamp of this library,
// which parsed it. The file is outside input: what does not read back whole and
// within bounds is parsed again from the program.

std::string libraryStamp() {
  // Device, inode, size and modification time change when the library is replaced, so parses kept
  // by another build no longer match the key. The address of this function serves to find the
  // library's file. An empty stamp turns the disk cache off in loadBuiltIn.
  static const std::string stamp = [] {
    const std::string file = fpbase::ModuleFile(reinterpret_cast<const void*>(&libraryStamp));
    struct stat st {};
    if (file.empty() || ::stat(file.c_str(), &st) != 0) return std::string();
    return std::to_string(st.st_dev) + '.' + std::to_string(st.st_ino) + '.' + std::to_string(st.st_size) + '.' +
           std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
  }();
  return stamp;
}

void putText(fpbase::Writer& w, const UnicodeString& t) { w.sized16(t.getBuffer(), static_cast<size_t>(t.length())); }
bool getCode(fpbase::Reader& r, QXPDFCodeBytes& c) {
  std::string b;
  if (!r.sized(b)) return false;
  c = QXPDFCodeBytes(std::move(b));
  return true;
}
bool getText(fpbase::Reader& r, UnicodeString& t) {
  std::u16string units;
  if (!r.sized16(units)) return false;
  t.setTo(units.data(), static_cast<int32_t>(units.size()));
  return true;
}

// decodeCMap reads the same fields in the same order, so the two must change together, and
// kKeptVersion with them. collections and the useCMap link are not written, only the parent's
// name; they are set again after loading.
std::string encodeCMap(const QXPDFCMap& c, const std::string& key) {
  std::string s;
  s.reserve(4096);
  fpbase::Writer w(s);
  w.sized(key);
  putText(w, c.cmapName.toString());
  w.u8(c.wmode);
  w.sized(c.useCMapName.toString());
  w.u32le(static_cast<uint32_t>(c.codespaceRanges.size()));
  for (const auto& e : c.codespaceRanges) w.sized(e.low.bytes()), w.sized(e.high.bytes());
  for (const auto* list : {&c.notdefRanges, &c.cidRanges}) {
    w.u32le(static_cast<uint32_t>(list->size()));
    for (const auto& e : *list) w.sized(e.low.bytes()), w.sized(e.high.bytes()), w.u32le(e.cid);
  }
  for (const auto* list : {&c.notdefChars, &c.cidChars}) {
    w.u32le(static_cast<uint32_t>(list->size()));
    for (const auto& e : *list) w.sized(e.code.bytes()), w.u32le(e.cid);
  }
  w.u32le(static_cast<uint32_t>(c.unicodeRanges.size()));
  for (const auto& e : c.unicodeRanges) {
    w.sized(e.low.bytes()), w.sized(e.high.bytes()), w.u32le(e.firstCode);
    w.flag(e.strings != nullptr);
    if (e.strings) {
      w.u32le(static_cast<uint32_t>(e.strings->size()));
      for (const UnicodeString& t : *e.strings) putText(w, t);
    }
  }
  w.u32le(static_cast<uint32_t>(c.unicodeChars.size()));
  for (const auto& e : c.unicodeChars) w.sized(e.code.bytes()), putText(w, e.text);
  return s;
}

// What a parse of a program gives: CIDs of 16 bits, ranges of codes of one length no
// longer than the parse cuts them to, Unicode code points, text lists that are not empty,
// and the Unicode tables in code order.
constexpr uint64_t kMaxRangeCodes = uint64_t(1) << 24;

// The limit is exclusive: <00 00 00> to <FF FF FF> is an offset of 16777215, one below 2^24, and
// passes. Ends of unequal length are let through without this test.
template <class Range>
bool parsedRange(const Range& e) {
  return e.low.size() != e.high.size() || e.high.offsetFrom(e.low) < kMaxRangeCodes;
}

// Equal neighbours are allowed. The requires test chooses at compile time between ranges, ordered
// by low, and single codes. lookupUnicode searches both lists by halving and would miss entries in
// a list out of order.
template <class T>
bool inCodeOrder(const std::vector<T>& list) {
  for (size_t i = 1; i < list.size(); ++i) {
    const auto& a = list[i - 1];
    const auto& b = list[i];
    if constexpr (requires { b.low; }) {
      if (QXPDFCodeBytes::compare(b.low, a.low) < 0) return false;
    } else {
      if (QXPDFCodeBytes::compare(b.code, a.code) < 0) return false;
    }
  }
  return true;
}

// With a null key the stored key is read but not compared. On false, c may be partly filled and
// has to be thrown away.
bool decodeCMap(const std::string& payload, const std::string* key, QXPDFCMap& c) {
  fpbase::Reader r(payload.data(), payload.size());
  std::string kept, use;
  UnicodeString name;
  uint8_t wmode = 0;
  uint32_t n = 0;
  if (!r.sized(kept) || (key && kept != *key) || !getText(r, name) || !r.u8(wmode) || wmode > 1 || !r.sized(use))
    return false;
  c.cmapName = name.isEmpty() ? QXCommonNS::QXName() : QXCommonNS::QXName(name);
  c.wmode = wmode;
  c.useCMapName = QXPDFName(use);
  if (!r.count32le(n, 8)) return false;
  c.codespaceRanges.resize(n);
  for (auto& e : c.codespaceRanges)
    if (!getCode(r, e.low) || !getCode(r, e.high)) return false;
  for (auto* list : {&c.notdefRanges, &c.cidRanges}) {
    if (!r.count32le(n, 12)) return false;
    list->resize(n);
    for (auto& e : *list)
      if (!getCode(r, e.low) || !getCode(r, e.high) || !r.u32le(e.cid) || e.cid > 0xFFFF || !parsedRange(e))
        return false;
  }
  for (auto* list : {&c.notdefChars, &c.cidChars}) {
    if (!r.count32le(n, 8)) return false;
    list->resize(n);
    for (auto& e : *list)
      if (!getCode(r, e.code) || !r.u32le(e.cid) || e.cid > 0xFFFF) return false;
  }
  if (!r.count32le(n, 13)) return false;
  c.unicodeRanges.resize(n);
  for (auto& e : c.unicodeRanges) {
    bool has = false;
    if (!getCode(r, e.low) || !getCode(r, e.high) || !r.u32le(e.firstCode) || e.firstCode > 0x10FFFF ||
        !r.flag(has) || !parsedRange(e))
      return false;
    if (has) {
      uint32_t m = 0;
      if (!r.count32le(m, 4) || m == 0) return false;
      e.strings = std::make_shared<std::vector<UnicodeString>>(m);
      for (UnicodeString& t : *e.strings)
        if (!getText(r, t)) return false;
    }
  }
  if (!r.count32le(n, 8)) return false;
  c.unicodeChars.resize(n);
  for (auto& e : c.unicodeChars)
    if (!getCode(r, e.code) || !getText(r, e.text)) return false;
  // Bytes left over mean that the payload was not written in this layout, so it is refused even
  // though each field could be read.
  return r.atEnd() && inCodeOrder(c.unicodeRanges) && inCodeOrder(c.unicodeChars);
}

const CMapResource* findResource(QXPDFName name) {
  const std::string want = name.toString();
  if (want.empty()) return nullptr;
  for (const CMapResource& r : kCMapResources)
    if (want == r.name) return &r;
  return nullptr;
}

}  // namespace

const char QXPDFCMap::kKeptMagic[8] = {'F', 'P', 'C', 'M', 'A', 'P', 'S', 0};

std::string QXPDFCMap::keptPayload(const std::string& key) const { return encodeCMap(*this, key); }

bool QXPDFCMap::readKept(const std::string& payload, const std::string* key, QXPDFCMap& out) {
  return decodeCMap(payload, key, out);
}

size_t QXPDFCMap::keptBound(size_t programLength) {
  // An entry of a program takes a few bytes of text ("<00><00>0" for an empty range)
  // and about as many kept; twice the program, and room for the key and names.
  return 2 * programLength + 4096;
}

// Null if the name has no resource or its program cannot be unpacked or parsed. The disk cache
// only saves time: a failed read, a wrong key or a refused payload all lead on to the parse below.
QXPtr<QXPDFCMap> QXPDFCMap::loadBuiltIn(QXPDFName name) {
  const CMapResource* resource = findResource(name);
  if (!resource || resource->size < 8) return nullptr;
  const std::string stamp = libraryStamp();
  const unsigned char* tail = resource->data + resource->size - 8;
  const size_t textLength = tail[4] | (tail[5] << 8) | (tail[6] << 16) | (size_t(tail[7]) << 24);
  std::string key, path;
  if (!stamp.empty()) {
    // The name, the resource's eight tail bytes and the library stamp, parted by zeros: a change
    // in the text's checksum or length, or in the library, makes the kept file miss.
    key = std::string(name.toString()) + '\0' + std::string(reinterpret_cast<const char*>(tail), 8) + '\0' + stamp;
    path = fpbase::CacheFilePath(std::string("cmaps/") + name.toString());
  }
  std::string payload;
  if (!path.empty() && fpbase::ReadCacheFile(path, kKeptMagic, kKeptVersion, payload, keptBound(textLength))) {
    QXPtr<QXPDFCMap> kept(new QXPDFCMap());
    if (decodeCMap(payload, &key, *kept)) {
      kept->collections = collectionsOf(name);
      return kept;
    }
  }
  std::string text;
  if (!getBuiltInText(name, text)) return nullptr;
  QXPtr<QXPDFCMap> cmap = parseProgram(text);
  if (cmap) {
    cmap->collections = collectionsOf(name);
    if (!path.empty()) {
      payload = encodeCMap(*cmap, key);
      // The same bound is applied on reading, so a larger payload would be written and then never
      // accepted.
      if (payload.size() <= keptBound(text.size()))
        fpbase::WriteCacheFile(path, kKeptMagic, kKeptVersion, payload);
    }
  }
  return cmap;
}

// QXPDF10_CMAP lists folders parted by ';' or ':', and the first that has a file of this name
// wins. An unset variable, one of 1024 bytes or more, or no match gives an empty QXUri.
QXUri QXPDFCMap::findFile(QXPDFName name) {
  const std::string file = name.toString();
  const char* env = std::getenv("QXPDF10_CMAP");
  if (file.empty() || !env || std::strlen(env) >= 1024) return QXUri();
  UnicodeString list(env, "");  // the system code page
  for (;;) {
    list.trim();
    if (list.isEmpty()) break;
    // Cuts off the first folder and leaves the rest for the next round: "/a:/b" gives "/a" and
    // then "/b". Empty parts are skipped.
    int32_t cut = -1;
    for (int32_t i = 0; i < list.length(); ++i)
      if (list.charAt(i) == ';' || list.charAt(i) == ':') {
        cut = i;
        break;
      }
    UnicodeString folder = cut < 0 ? list : UnicodeString(list, 0, cut);
    list = cut < 0 ? UnicodeString() : UnicodeString(list, cut + 1);
    folder.trim();
    if (folder.isEmpty()) continue;
    QXUri::toDirectory(folder, u'/');
    const UnicodeString path = folder + UnicodeString::fromUTF8(file);
    if (QXUri::isFileExists(path)) return QXUri(path, QXUri::FILE_PATH);
  }
  return QXUri();
}

namespace {

// Created under the lock so that two threads cannot make two maps. It is never deleted, so CMaps
// in it last as long as the process.
std::map<int32_t, QXPtr<QXPDFCMap>>* cacheMap() {
  static std::map<int32_t, QXPtr<QXPDFCMap>>* map = nullptr;
  QXMutex guard;
  if (!map) map = new std::map<int32_t, QXPtr<QXPDFCMap>>();
  return map;
}

// Names being loaded further up this thread's usecmap chain.
thread_local std::set<int32_t> tLoading;

QXPtr<QXPDFCMap> loadFromFile(const QXUri& uri) {
  std::unique_ptr<std::istream> in(uri.getIStream());
  if (!in) return nullptr;
  std::ostringstream text;
  text << in->rdbuf();
  return QXPDFCMap::parseProgram(text.str());
}

}  // namespace

// Null stands for the two Identity CMaps, a name with no loadable CMap, or a usecmap loop, so
// callers must handle Identity themselves.
QXPtr<QXPDFCMap> QXPDFCMap::getPredefined(QXPDFName name) {
  if (name == kNone || name == QXPDFName(QXPDFN_Identity_2DH) || name == QXPDFName(QXPDFN_Identity_2DV))
    return nullptr;
  const int32_t key = static_cast<int32_t>(static_cast<QXPDFNameEnum>(name));
  std::map<int32_t, QXPtr<QXPDFCMap>>* map = cacheMap();
  {
    // Held only for the search. Loading runs unlocked, since it can be slow and may call this
    // method again for the parent.
    QXMutex guard;
    auto it = map->find(key);
    if (it != map->end()) return it->second;
  }
  // The set is per thread, so another thread loading the same name is not taken for a loop. If A
  // uses B and B uses A, B gets no parent and the chain ends there.
  if (tLoading.count(key)) return nullptr;  // a usecmap loop
  tLoading.insert(key);
  QXPtr<QXPDFCMap> cmap;
  const QXUri file = findFile(name);
  if (!file.isEmpty()) cmap = loadFromFile(file);
  // A folder file replaces the built-in CMap of its name, collections included; one that
  // gives no CMap falls back to the built-in one.
  if (cmap) cmap->collections = collectionsOf(name);
  if (!cmap) cmap = loadBuiltIn(name);
  if (cmap && cmap->useCMapName != kNone) {
    QXPtr<QXPDFCMap> parent = getPredefined(cmap->useCMapName);
    // The recursive call also put the parent into the map, from which nothing is removed.
    cmap->useCMap = parent.get();
  }
  tLoading.erase(key);
  QXMutex guard;
  // If another thread was faster, emplace keeps its entry and this result is dropped, so callers
  // share one object per name. A null is stored too, so a failed name is not searched for again.
  auto inserted = map->emplace(key, cmap);
  return inserted.first->second;
}

}  // namespace QXPDFNS
