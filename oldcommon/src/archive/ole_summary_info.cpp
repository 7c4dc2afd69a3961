// Property-set streams: sections, properties and dictionaries, read in the stream's own byte
// order. Every count and length is bounded by the bytes the stream still holds, and reading stops
// at the first read that fails.
#include "oldcommon/olesummaryinfo.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>

namespace QelCommon {

namespace {

// A flag in the property type: when set, a count precedes the elements, and the remaining bits
// give the type they share.
constexpr uint32_t kVector = 0x1000;

// The ids getProperty will look up. Those from 10 to 13 and 17 are refused even when the stream
// holds them.
bool isSummaryProperty(uint32_t id) {
  return (id >= 1 && id <= 9) || id == 14 || id == 15 || id == 16 || id == 18 || id == 19;
}

UnicodeString decode(const std::string& bytes, const QLCStr& codePage) {
  std::string narrow;
  UnicodeString(codePage).toUTF8String(narrow);
  // The text ends at the first zero byte. Without one, find returns npos, the largest value, and
  // the minimum is the full length.
  const size_t end = std::min(bytes.find('\0'), bytes.size());
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(narrow.c_str(), &status);
  // A code page that ICU does not know yields an empty text, which the caller stores like any
  // other.
  if (U_FAILURE(status)) return UnicodeString();
  UnicodeString text(bytes.data(), static_cast<int32_t>(end), cnv, status);
  ucnv_close(cnv);
  return U_FAILURE(status) ? UnicodeString() : text;
}

}  // namespace

// The stream is handed back through the file that opened it, so the OleCompFile must outlive this
// object.
OleSummaryInformation::~OleSummaryInformation() {
  if (m_file && m_stream) m_file->OLEcloseStream(m_stream);
}

int64_t OleSummaryInformation::remaining() const {
  return m_stream ? std::max<int64_t>(0, m_stream->GetStreamSize() - std::max<long>(0, m_stream->OLEtell())) : 0;
}

// OLEseek moves positions beyond the stream to its end, so the range is tested first and the
// result compared: position 5000 in a stream of 4000 bytes fails here.
bool OleSummaryInformation::seek(int64_t position) {
  return m_stream && position >= 0 && position <= m_stream->GetStreamSize() &&
         m_stream->OLEseek(static_cast<long>(position), 0) == position;
}

bool OleSummaryInformation::getBytes(unsigned char* buffer, uint32_t count) {
  return m_stream && m_stream->OLEread(buffer, count) == count;
}

// Fills the buffer from its last byte down, so that getWORD and getDWORD can assemble both byte
// orders alike: 12 34 in the stream is stored as 34 12 and gives 0x1234.
bool OleSummaryInformation::getReverse(unsigned char* buffer, int count) {
  for (int i = count - 1; i >= 0; --i) {
    if (!getBytes(buffer + i, 1)) return false;
  }
  return true;
}

bool OleSummaryInformation::getWORD(uint16_t& value) {
  unsigned char b[2];
  if (!(m_reverse ? getReverse(b, 2) : getBytes(b, 2))) return false;
  value = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool OleSummaryInformation::getDWORD(uint32_t& value) {
  unsigned char b[4];
  if (!(m_reverse ? getReverse(b, 4) : getBytes(b, 4))) return false;
  value = b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
  return true;
}

bool OleSummaryInformation::getWSTR(std::u16string& text, uint32_t units) {
  // The size is worked out in 64 bits, since doubling a large count would wrap in 32, and is
  // checked before any character is added.
  if (int64_t(units) * 2 > remaining()) return false;
  text.clear();
  for (uint32_t i = 0; i < units; ++i) {
    uint16_t c;
    if (!getWORD(c)) return false;
    text += static_cast<char16_t>(c);
  }
  return true;
}

bool OleSummaryInformation::getCLSID(OLE_CLSID& id) { return getBytes(id.bytes, 16); }

// Must run before any other number is read, as it sets the order for them. The mark itself is read
// unswapped: FE FF leaves the order alone, FF FE turns reversal on.
bool OleSummaryInformation::checkEndian() {
  unsigned char b[2];
  if (!getBytes(b, 2)) return false;
  m_byteOrder = static_cast<uint16_t>(b[0] | (b[1] << 8));
  m_reverse = m_byteOrder == 0xFEFF;
  return true;
}

bool OleSummaryInformation::getPropHeader() {
  return checkEndian() && getWORD(m_format) && getDWORD(m_osVersion) && getCLSID(m_classId) &&
         getDWORD(m_sectionCount);
}

// Returns 1 only when the whole set was read without damage. On -1 the stream may still be open
// with the sections that could be read, and a second open is then refused.
int OleSummaryInformation::open(OleCompFile* file, const char* name, int kind) {
  if (!file || m_stream) return -1;
  OleDirPath path;
  path.count = 1;
  path.names[0] = name;
  m_stream = file->OLEopenStream(&path);
  if (!m_stream) return -1;
  m_file = file;
  m_kind = kind;
  return getSummaryInformation() > 0 ? 1 : -1;
}

int OleSummaryInformation::initSummaryInformation(OleCompFile* file) {
  const int result = open(file, "\x05SummaryInformation", 0);
  // Tests the stream and not the result, so that a partly damaged set still gets its code page for
  // the texts that remain readable.
  if (!m_stream) return -1;
  QLValue codePage;
  // This default holds when property 1 is missing or not an integer. A value of 1252 becomes
  // "cp1252"; 65001 has its own name.
  m_codePage = u"cp932";
  if (getProperty(1, codePage) > 0 && codePage.getValueType() == VT_INTEGER) {
    const int32_t cp = codePage.getIntegerValue();
    if (cp == 65001) m_codePage = u"UTF-8";
    else m_codePage = UnicodeString(u"cp").append(UnicodeString::fromUTF8(std::to_string(cp)));
  }
  return result;
}

int OleSummaryInformation::initDocumentSummaryInformation(OleCompFile* file) {
  // The literal is in two parts because D is a hexadecimal digit and would otherwise be taken into
  // the escape.
  return open(file, "\x05" "DocumentSummaryInformation", 1);
}

// Loads the section and property lists but not the values, whose positions are only noted. A
// damaged section turns the result to -1 while the others are still read.
int OleSummaryInformation::getSummaryInformation() {
  if (!m_stream) return -1;
  m_sections.clear();
  const int64_t base = std::max<long>(0, m_stream->OLEtell());
  if (!getPropHeader()) return -1;
  // Each section takes 20 bytes of the list.
  if (int64_t(m_sectionCount) * 20 > remaining()) return -1;
  int result = 1;
  m_sections.resize(m_sectionCount);
  for (Section& section : m_sections) {
    if (!getCLSID(section.formatId) || !getDWORD(section.offset)) return -1;
    // Reading a section jumps elsewhere in the stream, so the place of the next list entry is kept
    // and returned to on each path that goes on.
    const int64_t next = m_stream->OLEtell();
    section.start = base + section.offset;
    if (!seek(section.start) || !getDWORD(section.size) || !getDWORD(section.count) ||
        int64_t(section.count) * 8 > remaining()) {
      result = -1;
      section.count = 0;
      if (!seek(next)) return -1;
      continue;
    }
    section.properties.resize(section.count);
    bool listRead = true;
    for (Property& p : section.properties) {
      if (!getDWORD(p.id) || !getDWORD(p.offset)) {
        listRead = false;
        break;
      }
    }
    if (!listRead) {
      result = -1;
      section.properties.clear();
      if (!seek(next)) return -1;
      continue;
    }
    for (Property& p : section.properties) {
      // Property offsets count from the start of their section, not of the stream: a section at 48
      // with an offset of 24 puts the type at 72 and the value at 76.
      if (!seek(section.start + p.offset) || !getDWORD(p.type)) {
        result = -1;
        continue;
      }
      p.valuePosition = m_stream->OLEtell();
      if (p.id != 0) continue;
      // The dictionary: its count stands where a type would.
      const uint32_t entries = p.type;
      section.hasDictionary = true;
      // An entry takes at least 8 bytes, its id and its length, which bounds the count before the
      // loop starts.
      if (int64_t(entries) * 8 > remaining()) {
        result = -1;
        continue;
      }
      for (uint32_t i = 0; i < entries; ++i) {
        DictionaryEntry d;
        uint32_t length;
        if (!getDWORD(d.id) || !getDWORD(length) || length > remaining()) {
          result = -1;
          break;
        }
        d.name.resize(length);
        if (!getBytes(reinterpret_cast<unsigned char*>(d.name.data()), length)) {
          result = -1;
          break;
        }
        section.dictionary.push_back(std::move(d));
      }
    }
    if (!seek(next)) return -1;
  }
  return result;
}

// Reads the value from the stream on each call, moving its position. Sections with a dictionary
// are passed over, and the first other section with a readable match decides the result.
int OleSummaryInformation::getProperty(uint32_t id, QLValue& value) {
  if (m_kind != 0 || !isSummaryProperty(id)) return -1;
  for (const Section& section : m_sections) {
    if (section.hasDictionary) continue;
    const auto p = std::find_if(section.properties.begin(), section.properties.end(),
                                [id](const Property& q) { return q.id == id; });
    if (p == section.properties.end() || p->valuePosition < 0 || !seek(p->valuePosition)) continue;
    uint32_t type = p->type, count = 1;
    if (type & kVector) {
      if (!getDWORD(count) || int64_t(count) * 4 > remaining()) continue;
      type &= ~kVector;
    }
    bool stored = false;
    // Each element of a vector overwrites the value, so the last one read is what the caller gets.
    // A count of zero stores nothing and gives -1.
    for (uint32_t i = 0; i < count; ++i) {
      if (type == 2 || type == 3) {
        uint32_t n;
        if (!getDWORD(n)) break;
        value = QLValue(static_cast<int>(n));
        stored = true;
      } else if (type == 30) {
        uint32_t length;
        if (!getDWORD(length) || length > remaining()) break;
        std::string bytes(length, '\0');
        if (!getBytes(reinterpret_cast<unsigned char*>(bytes.data()), length)) break;
        value = QLValue(decode(bytes, m_codePage), UNIT_NONE);
        stored = true;
      } else if (type != 0 && type != 1) {
        break;
      }
    }
    return stored ? 1 : -1;
  }
  return -1;
}

// Adds to the caller's list without clearing it, and links found before a failure stay there even
// when -1 is returned.
int OleSummaryInformation::getHyperLinks(std::vector<UnicodeString>& links) {
  int result = -1;
  bool found = false;
  for (const Section& section : m_sections) {
    if (!section.hasDictionary) continue;
    for (const Property& p : section.properties) {
      if (p.id < 2 || p.type != 65 || p.valuePosition < 0) continue;
      const auto d = std::find_if(section.dictionary.begin(), section.dictionary.end(), [&p](const DictionaryEntry& e) {
        // Going through c_str() cuts the stored name at its first zero byte; the dictionary length
        // may include a terminator that would spoil the comparison.
        return e.id == p.id && std::string(e.name.c_str()) == "_PID_HLINKS";
      });
      if (d == section.dictionary.end()) continue;
      uint32_t blobSize, count;
      if (!seek(p.valuePosition) || !getDWORD(blobSize) || !getDWORD(count)) continue;
      found = true;
      result = 1;
      if (int64_t(count) * 4 > remaining()) return -1;
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t type;
        if (!getDWORD(type)) return -1;
        if (type == 3) {
          uint32_t skipped;
          if (!getDWORD(skipped)) result = -1;
        } else if (type == 31) {
          uint32_t units;
          std::u16string text;
          // Strings are padded to an even number of units, that is to four bytes. One of 5 units
          // is read as 6, which leaves the stream at the next type.
          if (!getDWORD(units) || !getWSTR(text, (units + 1) & ~1u)) {
            result = -1;
            continue;
          }
          const size_t end = std::min(text.find(u'\0'), text.size());
          // Empty strings are not added, so the list can be shorter than the number of text
          // elements.
          if (end) links.emplace_back(text.data(), static_cast<int32_t>(end));
        }
      }
    }
  }
  return found ? result : -1;
}

void OlePropertySet::init(OleCompFile* file) {
  auto info = std::make_unique<OleSummaryInformation>();
  // Any damage in the set ends here with the fields unchanged, even if some properties could have
  // been read.
  if (info->initSummaryInformation(file) <= 0) return;
  UnicodeString* fields[] = {&m_title, &m_subject, &m_author, &m_keywords};
  for (uint32_t id = 2; id <= 5; ++id) {
    QLValue value;
    // Ids 2 to 5 follow the order of the array, so id 4 sets fields[2], the author. A property
    // that cannot be read leaves its field as it was.
    if (info->getProperty(id, value) > 0) *fields[id - 2] = value.toString();
  }
}

}  // namespace QelCommon
