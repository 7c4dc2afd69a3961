// The library's own pull parser: decoding and positions, tokens and events, namespace scopes.
#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "external_access.h"
#include "oldcommon/namespacemanager.h"
#include "oldcommon/qluri.h"
#include "oldcommon/qlvkrstream.h"
#include "oldcommon/qlxmlparser.h"

namespace QelCommon {

namespace {

// Turns a byte stream into XML events that the caller pulls one at a time with nextToken(), or
// with next(), which merges text. Bytes go from refill() through decode() to readChar(), and the
// token readers fill one shared text buffer and the attribute list from those characters.
// Characters put back and entity texts wait in front of the stream, and external entities stack
// whole streams. setInput() must come before the first event, since it resets the state and finds
// the stream. The namespace manager holds the open elements, so depth, prefixes and end tag checks
// come from it.
constexpr int32_t kEnd = 0xFFFF;
constexpr int32_t kCheckStreamSource = 10;
constexpr int32_t kPushStreamSource = 11;
constexpr int32_t kSetInputSource = 12;
constexpr int32_t kIsWhitespaceSource = 13;
constexpr int32_t kIsEmptySource = 14;
constexpr int32_t kAttrNamespaceSource = 15;
constexpr int32_t kAttrNameSource = 16;
constexpr int32_t kAttrPrefixSource = 17;
constexpr int32_t kAttrValueSource = 18;
// Entity expansion stops beyond these, each grown by what the input itself holds: the characters
// pushed by all expansions of one input (a fixed allowance and ten per character read), and the
// number of expansions (one per character read, so references written out never reach it).
constexpr int64_t kExpandedCharsAllowance = 1 << 22;
// With 1000 characters read, an input may make 262144 + 1000 = 263144 expansions, and these may
// push 4194304 + 10 * 1000 = 4204304 characters; spend() does the sums.
constexpr int64_t kExpansionsAllowance = 1 << 18;
constexpr uint16_t kExpansionLimitCode = 6198;
// External entities open inside each other at most this deep.
constexpr size_t kMaxEntityStreams = 16;

// Indexed by m_event in getPositionDescription(), so the order must stay that of the EventType
// values.
const char16_t* const kEventNames[] = {u"START_DOCUMENT", u"END_DOCUMENT", u"START_TAG", u"END_TAG",
                                       u"TEXT", u"CDSECT", u"ENTITY_REF", u"IGNORABLE_WHITESPACE",
                                       u"PROCESSING_INSTRUCTION", u"COMMENT", u"DOCDECL"};

// Names the readers compare with, interned once per parser (the shared table may be cleaned up
// between parsers, so they are not kept process-wide).
struct Names {
  QLName xmlns{UnicodeString(u"xmlns")};
  QLName xmlnsUri{UnicodeString(u"http://www.w3.org/2000/xmlns/")};
  QLName xml{UnicodeString(u"xml")};
  QLName xmlUri{UnicodeString(u"http://www.w3.org/XML/1998/namespace")};
  QLName xlink{UnicodeString(u"xlink")};
  QLName xlinkUri{UnicodeString(u"http://www.w3.org/1999/xlink")};
  QLName svg{UnicodeString(u"svg")};
  QLName svgUri{UnicodeString(u"http://www.w3.org/2000/svg")};
  QLName chart{UnicodeString(u"chart")};
  QLName chartUri{UnicodeString(u"http://www.corvane.co.jp/names/chart")};
  QLName math{UnicodeString(u"math")};
  QLName mathmlUri{UnicodeString(u"http://www.w3.org/1998/Math/MathML")};
};

// The MathML 2.0 character entity set, pairs of name and text ended by an empty name.
const char16_t* const kMathMLEntities[] = {
#include "mathml_entities.inc"
};

// The set as a map by name text (not by name number: the shared name table may be made again
// with other numbers while the map lives). The empty name maps to the empty text.
using EntityTextMap = std::map<UnicodeString, UnicodeString>;

// The map starts empty and getMathMLEntity() fills it on its first call. Code that copies the
// whole map therefore calls getMathMLEntity() with an empty name first.
EntityTextMap& mathMLMap() {
  static EntityTextMap map;
  return map;
}

// The ASCII characters that go on a name.
constexpr auto kAsciiNameChars = [] {
  // The colon is left out, so a name stops at it and readQName() can split prefix from local part.
  // Digits, '-' and '.' are in, so the table says nothing about which characters may start a name.
  // Indexes must be below 128.
  std::array<bool, 128> t{};
  for (int c = 0; c < 128; ++c)
    t[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  return t;
}();

// These four are the white space of XML. kEnd is none of them, so loops that skip white space stop
// at the end of the input.
bool isSpace(int32_t c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

// The first line settles ASCII without walking the ranges. kEnd lies inside the last range and is
// taken out by hand; otherwise the end of the input would read as part of a name and name loops
// would not stop.
bool isNameStart(int32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xEFFFF && c != kEnd);
}

bool isNameChar(int32_t c) {
  return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A code point above U+FFFF gives a text of two units, so the length of the result can be 1 or 2.
UnicodeString charText(int32_t c) { return UnicodeString(static_cast<UChar32>(c)); }

UnicodeString qname(const QLName& prefix, const QLName& local) {
  if (prefix.isEmpty()) return local.toString();
  UnicodeString s(prefix.toString());
  return s.append(u':').append(local.toString());
}

// A range with no characters counts as white, so an empty text is reported as white space.
bool allWhite(const UnicodeString& s, int32_t from) {
  for (int32_t i = from; i < s.length(); ++i)
    if (!isSpace(s.charAt(i))) return false;
  return true;
}

// Two overloads with one name let Gather write to a UnicodeString or to a std::u16string without
// knowing which it has.
void appendUnits(UnicodeString& to, const char16_t* units, int32_t n) { to.append(units, 0, n); }
void appendUnits(std::u16string& to, const char16_t* units, int32_t n) { to.append(units, static_cast<size_t>(n)); }

// Characters gathered on their way into a text: appended one by one they cost more than their
// reading. What is gathered joins the text at `flush` and when it goes out of scope.
template <class Text>
class Gather {
 public:
  // The target is held by reference and is written to as late as the destructor, so it must
  // outlive this object. Until flush() it lacks what was gathered last.
  explicit Gather(Text& to) : m_to(to) {}
  Gather(const Gather&) = delete;
  Gather& operator=(const Gather&) = delete;
  ~Gather() { flush(); }
  void add(int32_t c) {
    // Room for two units is asked for even when one will do, so a surrogate pair never has to be
    // split or written past the end. With 511 units held, the next character flushes first.
    if (m_count + 2 > kSize) flush();
    if (c > 0xFFFF) {
      m_units[m_count++] = static_cast<char16_t>(U16_LEAD(c));
      m_units[m_count++] = static_cast<char16_t>(U16_TRAIL(c));
    } else {
      m_units[m_count++] = static_cast<char16_t>(c);
    }
  }
  // A run of ASCII bytes, each a character; with `blanks`, tabs and line feeds as spaces.
  void addAscii(const unsigned char* bytes, size_t n, bool blanks = false) {
    while (n > 0) {
      if (m_count == kSize) flush();
      // Long runs are cut to the room left. With 500 units held, a run of 600 bytes goes in as 12,
      // then 512, then 76, with a flush between the parts.
      const size_t part = std::min(n, static_cast<size_t>(kSize - m_count));
      char16_t* to = m_units + m_count;
      if (blanks) {
        // takePlain() lets no control through but tab and line feed, so the test for less than
        // 0x20 catches just those two.
        for (size_t i = 0; i < part; ++i) to[i] = bytes[i] < 0x20 ? u' ' : bytes[i];
      } else {
        for (size_t i = 0; i < part; ++i) to[i] = bytes[i];
      }
      m_count += static_cast<int32_t>(part);
      bytes += part;
      n -= part;
    }
  }
  // Setting the count to zero makes a second call harmless, which matters because the destructor
  // calls this again after an explicit flush.
  void flush() {
    if (m_count) appendUnits(m_to, m_units, m_count);
    m_count = 0;
  }

 private:
  static constexpr int32_t kSize = 512;
  Text& m_to;
  char16_t m_units[kSize];
  int32_t m_count = 0;
};

// The bytes the parser read ahead of a stream and the rest of that stream, as one stream: what a
// converter set up part way through an input reads. A read reaching into the rest is the
// stream's own read (a fault there loses the whole read, as it would from the stream).
class AheadBuf final : public std::streambuf {
 public:
  AheadBuf(const unsigned char* from, const unsigned char* to, std::istream* rest)
      : m_bytes(reinterpret_cast<const char*>(from), reinterpret_cast<const char*>(to)), m_rest(rest), m_ahead(m_bytes.size()) {
    // The read area covers a copy of the bytes, not the parser's own buffer, since the parser
    // drops or refills that buffer while this object is still in use.
    setg(m_bytes.data(), m_bytes.data(), m_bytes.data() + m_bytes.size());
  }
  // How many of the bytes read ahead were taken.
  size_t aheadTaken() const { return m_past ? m_ahead : static_cast<size_t>(gptr() - eback()); }

 protected:
  // A request is served from the copied bytes first and then from the stream. With 3 bytes left
  // and 10 wanted, it copies 3, marks the copy as used up and reads 7 from the stream.
  std::streamsize xsgetn(char* to, std::streamsize n) override {
    std::streamsize got = std::min<std::streamsize>(n, egptr() - gptr());
    std::memcpy(to, gptr(), static_cast<size_t>(got));
    gbump(static_cast<int>(got));
    if (got < n) {
      m_past = true;
      m_rest->read(to + got, n - got);
      got += m_rest->gcount();
      // The exception reaches the istream that called this buffer, which turns it into its bad
      // state. Returning the bytes copied so far instead would look like a short but sound read.
      if (m_rest->bad()) throw std::ios_base::failure("stream failed");
    }
    return got;
  }
  // Past the copied bytes this hands out one byte at a time, reusing m_bytes as a buffer of one.
  // By then m_past is set, so aheadTaken() answers from m_ahead and is not misled by the new read
  // area.
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    char c;
    if (xsgetn(&c, 1) != 1) return traits_type::eof();
    m_bytes.assign(1, c);
    setg(m_bytes.data(), m_bytes.data(), m_bytes.data() + 1);
    return traits_type::to_int_type(c);
  }

 private:
  std::string m_bytes;
  std::istream* m_rest;
  size_t m_ahead;
  bool m_past = false;  // the bytes read ahead all taken, the stream's own being read
};

class AheadStream final : public std::istream {
 public:
  AheadStream(const unsigned char* from, const unsigned char* to, std::istream* rest)
      : std::istream(nullptr), m_buf(from, to, rest) {
    // The base is built with a null buffer because m_buf does not exist yet at that point, which
    // leaves the stream bad. Setting the buffer here also clears that state.
    rdbuf(&m_buf);
    // Takes over the exception mask of the stream behind it, so faults are reported in the same
    // way through either one.
    exceptions(rest->exceptions());
  }
  size_t aheadTaken() const { return m_buf.aheadTaken(); }

 private:
  AheadBuf m_buf;
};

// A stream's bytes as the parser reads them: taken in blocks of what the stream holds at hand,
// the last few before the read position kept for stepping back.
struct Bytes {
  // refill() carries up to this many bytes over to the front of the next block, so unreadByte()
  // still works when the byte just read was the last of the old block.
  static constexpr size_t kBehind = 4;
  static constexpr size_t kBlock = 64 * 1024;
  Bytes() = default;
  // The pointers of the source are set to null, so a moved-from object reads as having nothing at
  // hand instead of pointing into memory that now belongs to another.
  Bytes(Bytes&& o) noexcept
      : data(std::move(o.data)), at(std::exchange(o.at, nullptr)), end(std::exchange(o.end, nullptr)) {}
  Bytes& operator=(Bytes&& o) noexcept {
    data = std::move(o.data);
    at = std::exchange(o.at, nullptr);
    end = std::exchange(o.end, nullptr);
    return *this;
  }
  // Forgets what was read, keeping the memory.
  void drop() { at = end = nullptr; }
  // Holds kBehind + kBlock bytes, allocated by the first refill(). Fresh bytes start at offset
  // kBehind; the places before it are for the bytes carried over.
  std::unique_ptr<unsigned char[]> data;
  // The unread bytes are those from `at` up to `end`. Equal pointers, both null included, mean
  // that nothing is at hand.
  const unsigned char* at = nullptr;
  const unsigned char* end = nullptr;
};

// Whether an entity's replacement text holds whole markup only: each tag, comment, CDATA section
// and processing instruction it opens ends inside it, and each element it starts closes in it.
bool balancedContent(const UnicodeString& t) {
  if (t.indexOf(u'<') < 0) return true;
  const int32_t n = t.length();
  // Counts elements open at this point. "<a><b/></a>" goes 1, 1, 0 and passes, while "</a><a>"
  // falls to -1 at once and fails. Names are not compared here; readEndTag() does that when the
  // pushed text is parsed.
  int32_t depth = 0;
  // Gives the index of the last character of the terminator, or -1 if there is none, so the loop
  // can go on right behind it.
  auto endOf = [&](int32_t from, const char16_t* close) {
    const int32_t at = t.indexOf(UnicodeString(close), from);
    return at < 0 ? -1 : at + UnicodeString(close).length() - 1;
  };
  for (int32_t i = 0; i < n; ++i) {
    if (t[i] != u'<') continue;
    int32_t end = -1;
    // Comments, CDATA sections and processing instructions are tried before tags, because a quote
    // or '>' inside them has no meaning and must not reach the tag scan.
    if (t.compare(i, 4, u"<!--", 0, 4) == 0) {
      end = endOf(i + 4, u"-->");
    } else if (t.compare(i, 9, u"<![CDATA[", 0, 9) == 0) {
      end = endOf(i + 9, u"]]>");
    } else if (i + 1 < n && t[i + 1] == u'?') {
      end = endOf(i + 2, u"?>");
    } else {
      // Inside quotes a '>' does not end the tag, so <a b="x>y"> is one tag that ends at the
      // second '>'.
      char16_t quote = 0;
      for (int32_t j = i + 1; j < n && end < 0; ++j) {
        const char16_t c = t[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == u'"' || c == u'\'') {
          quote = c;
        } else if (c == u'>') {
          end = j;
        }
      }
      if (end < 0) return false;
      if (i + 1 < n && t[i + 1] == u'/') {
        if (--depth < 0) return false;
      } else if (t[end - 1] != u'/') {
        ++depth;
      }
    }
    if (end < 0) return false;
    // Jumps to the end of the markup just checked, so that a '<' inside a comment or a quoted
    // value is not taken for a new tag.
    i = end;
  }
  return depth == 0;
}

// The characters that XML 1.0 allows: tab, line feed and carriage return among the controls, no
// surrogates, neither U+FFFE nor U+FFFF, nothing past U+10FFFF.
bool isXmlChar(uint32_t v) {
  return !((v < 0x20 && v != 9 && v != 10 && v != 13) || (v >= 0xD800 && v <= 0xDFFF) || v == 0xFFFE || v == 0xFFFF ||
           v > 0x10FFFF);
}

// The character of a text that is one well-formed character reference ("&#60;", "&#x3C;"); -1
// for any other text.
int32_t soleCharRef(const UnicodeString& t) {
  const int32_t n = t.length();
  // The shortest text that can pass has four units, such as "&#9;". The length test comes first,
  // so the index reads after it stay inside the text.
  if (n < 4 || t[0] != u'&' || t[1] != u'#' || t[n - 1] != u';') return -1;
  const bool hex = t[2] == u'x';
  int32_t i = hex ? 3 : 2;
  if (i >= n - 1) return -1;
  uint32_t v = 0;
  for (; i < n - 1; ++i) {
    const char16_t c = t[i];
    uint32_t d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return -1;
    v = v * (hex ? 16 : 10) + d;
    // Leaving as soon as the value passes U+10FFFF keeps it from overflowing, however many digits
    // follow. "&#60;" goes 6, 60 and "&#x3C;" goes 3, 60, so both give '<'.
    if (v > 0x10FFFF) return -1;
  }
  return isXmlChar(v) ? static_cast<int32_t>(v) : -1;
}

// Some errors have two codes with one text, such as 6174 and 7710. The higher code is what a
// callback sees, and throwError() folds it to the lower one before it throws.
UnicodeString message(uint16_t code, const UnicodeString& t1, const UnicodeString& t2) {
  UnicodeString m;
  switch (code) {
    case 6145: return u"Missing end tag.";
    case 6146: return u"Only one top level element is allowed.";
    case 6147: return u"Invalid root tag name after '<!DOCTYPE'.";
    case 6148: return u"Invalid start tag name.";
    case 6149: return u"Invalid end tag name.";
    case 6150:
    case 7686: return m.append(u"End tag '").append(t1).append(u"' does not match the start tag '").append(t2).append(u"'.");
    case 6151: return m.append(u"Undeclared namespace prefix: ").append(t1);
    case 6152: return m.append(u"Duplicate attribute: ").append(t1);
    case 6153: return u"Invalid attribute name.";
    case 6154: return u"Missing '=' after attribute name.";
    case 6155: return u"Missing whitespace between attributes.";
    case 6156: return m.append(u"Unexpected character: ").append(t1);
    case 6157: return m.append(u"Unexpected whitespace after '").append(t1).append(u"'.");
    case 6158: return m.append(u"Unexpected text at top level of the document: ").append(t1);
    case 6159: return m.append(u"Unexpected '<![").append(t1).append(u"'.");
    case 6160: return u"Unexpected ']]>'.";
    case 6161: return u"Unexpected end of input while looking for CDATA section terminator ']]>'.";
    case 6162: return u"Unexpected end of input while looking for comment terminator '-->'.";
    case 6163: return u"Unexpected character after -- in comment";
    case 6164: return u"Unexpected DOCTYPE declaration outside of prolog.";
    case 6165: return u"Cannot have multiple DOCTYPE declarations.";
    case 6166: return m.append(u"Missing whitespace after '").append(t1).append(u"'.");
    case 6167: return m.append(u"ExternalID is expected after '").append(t1).append(u"'.");
    case 6168: return m.append(u"PubidLiteral is expected after '").append(t1).append(u"'.");
    case 6169: return m.append(u"SystemLiteral is expected after '").append(t1).append(u"'.");
    case 6170: return m.append(u"Unexpected end of input in ").append(t1).append(u" declaration.");
    case 6171: return u"Empty entity name.";
    case 6172: return m.append(u"Invalid character in entity reference: %").append(t1).append(u";");
    case 6173:
    case 7709: return m.append(u"Reference to undefined entity: %").append(t1).append(u";");
    case 6174:
    case 7710: return m.append(u"Reference to undefined entity: &").append(t1).append(u";");
    case 6175: return m.append(u"Entity name is expected after '").append(t1).append(u"'.");
    case 6176: return m.append(u"NDATA is expected after '").append(t1).append(u"'.");
    case 6177: return u"Unexpected XML declaration.";
    case 6178: return u"Missing 'version=' after '<?xml ' in XML declaration.";
    case 6179: return m.append(u"Missing '=' after '").append(t1).append(u"' in XML declaration.");
    case 6180: return m.append(u"Missing whitespace after '").append(t1).append(u"' in XML declaration.");
    case 6181: return m.append(u"Missing whitespace before '").append(t1).append(u"' in XML declaration.");
    case 6182: return m.append(u"Unsupported XML version: ").append(t1);
    case 6183: return u"Invalid standalone declaration in XML declaration.";
    case 6184: return u"Invalid syntax in CDATA section.";
    case 6185: return u"Invalid syntax in comment.";
    case 6186: return m.append(u"Unexpected '<!").append(t1).append(u"'.");
    case 6187: return m.append(u"The name 'xml' must be lower case: <?").append(t1);
    case 6188: return m.append(u"Missing whitespace after PI target: <?").append(t1);
    case 6189: return u"Unexpected end of input while looking for PI terminator '?>'.";
    case 6190: return u"Missing quotation character (\" or ').";
    case 6191: return m.append(u"Unexpected end of input while looking for literal terminator (").append(t1).append(u").");
    case 6192: return u"Unexpected '<' in attribute value.";
    case 6193: return m.append(u"Unexpected whitespace in character reference: &#").append(t1).append(u";");
    case 6194: return m.append(u"Invalid character in character reference: &#").append(t1).append(u";");
    case 6195: return m.append(u"Invalid unicode character: &#").append(t1).append(u";");
    case 6196: return u"Invalid character.";
    case 6197: return m.append(u"Unknown or unsupported encoding: ").append(t1).append(u".");
    case kExpansionLimitCode: return u"Entity expansion limit exceeded.";
    case 6199: return m.append(u"Markup in the entity does not end inside it: &").append(t1).append(u";");
    case 6200: return m.append(u"Reference to unparsed entity: &").append(t1).append(u";");
    case 6201: return m.append(u"Conflict encoding: ").append(t1).append(u".");
    case 6202: return m.append(u"Reference to external entity in attribute value: &").append(t1).append(u";");
    case 6203: return m.append(u"Reserved namespace prefix or name: ").append(t1);
    case 6204: return m.append(u"Empty namespace name for prefix: ").append(t1);
    default: return u"XML parser error.";
  }
}

class XmlParserImpl final : public QLXmlParser {
 public:
  static constexpr uint32_t kImplTypeID = 0x5C58F35Au;
  // The namespace manager has to exist before reset() runs, since reset() pops its scopes.
  XmlParserImpl() : m_namespaces(new NamespaceManager) { reset(); }
  ~XmlParserImpl() override { closeStream(); }

  uint32_t getTypeID() const override { return kImplTypeID; }
  bool isA(uint32_t id) const override { return id == kImplTypeID || QLXmlParser::isA(id); }
  const char* getTypeName() const override { return "XmlParserImpl"; }

  void setFeature(Feature f, bool v) override {
    // A feature number outside the array is ignored here and reads as false in getFeature().
    if (f >= 0 && f < 6) m_features[f] = v;
  }
  bool getFeature(Feature f) override { return f >= 0 && f < 6 && m_features[f]; }
  void setCallbackError(ErrorCallback cb, void* user) override {
    m_callback = cb;
    m_user = user;
  }

  void setInput(std::istream& in, const UnicodeString& encoding, const UnicodeString& baseUri) override {
    closeStream();
    reset();
    // Kept apart from m_base, which closeStream() clears, so that rewind() still has the stream
    // after the document has ended. The caller keeps ownership.
    m_callerStream = &in;
    m_base = &in;
    // The stream must be in place before the encoding is set: setInputEncoding() compares
    // m_current with m_base and may put a converter between them. Both calls come after reset(),
    // which would wipe them.
    setCurrent(&in);
    setInputEncoding(encoding);
    m_baseUri = baseUri;
    checkStream();
  }

  void setInput(const UnicodeString& uriText, const UnicodeString& encoding, const UnicodeString& baseUri) override {
    closeStream();
    reset();
    // There is no caller's stream in this case, and rewind() goes back to a caller's stream only.
    m_callerStream = nullptr;
    QLUri uri(uriText, QLUri::URISTR_AUTO);
    std::istream* in = uri.getStream();
    if (!in) throwIOError(4099, kSetInputSource, uriText);
    m_base = in;
    setCurrent(in);
    // Marks the stream as the parser's own, so closeStream() deletes it. It is set after the null
    // check, when there is something to own.
    m_owns = true;
    m_location = uriText;
    m_baseUri = baseUri;
    // Without a base from the caller, an absolute address of the document serves as the base
    // against which system ids are resolved.
    if (m_baseUri.isEmpty() && uri.isAbsolute()) m_baseUri = uri.getBaseString();
    setInputEncoding(encoding);
    checkStream();
  }

  void closeStream() override {
    while (!m_stack.empty()) popStream();
    // A differing pair means a converter sits on top of the base stream. It goes before its
    // source, and both go before the base is deleted, because each reads from the one below.
    if (m_current != m_base) {
      m_converter.reset();
      m_converterSource.reset();
    }
    // By now the entity streams are popped, so m_base is the outermost input again, the one that
    // m_owns speaks of.
    if (m_owns) delete m_base;
    m_owns = false;
    m_base = nullptr;
    setCurrent(nullptr);
  }

  void rewind() override {
    closeStream();
    std::istream* in = m_callerStream;
    // Taken after closeStream(), which has brought back the outermost input's values, and before
    // reset(), which clears them.
    UnicodeString encoding = m_encoding, baseUri = m_baseUri;
    int32_t mode = m_mode;
    if (in) {
      // A stream read to its end carries end and fail marks, and seeking back would fail while
      // they are set.
      in->clear();
      if (in->good()) in->seekg(0);
    }
    reset();
    m_encoding = encoding;
    setMode(mode);
    m_baseUri = baseUri;
    m_base = in;
    setCurrent(in);
    checkStream();
  }

  UnicodeString getInputEncoding() override { return m_encoding; }
  UnicodeString getBaseUri() override { return m_baseUri; }

  void defineEntityReplacementText(const QLName& name, const UnicodeString& text) override {
    // Replaces an earlier text, and a later ENTITY declaration of the same name in the document is
    // then passed over. Names added here are dropped by reset(), so they have to be defined after
    // setInput().
    m_general[name] = text;
  }

  void addMathMLEntityMap() override {
    getMathMLEntity(QLName());
    // The empty name is asked for just to have the set built before it is copied.
    QLMutex guard;
    addEntityMap(mathMLMap());
  }

  // The text of a MathML entity; the empty text for a name outside the set. Builds the set first.
  static const UnicodeString& getMathMLEntity(const QLName& name) {
    QLMutex guard;
    EntityTextMap& map = mathMLMap();
    if (map.empty()) {
      // The table is read in steps of two, name then text, until a name that starts with zero.
      // emplace() keeps the first text if a name comes twice.
      for (size_t i = 0; kMathMLEntities[i][0] != 0; i += 2) map.emplace(kMathMLEntities[i], kMathMLEntities[i + 1]);
      // This entry is the answer for unknown names, so the lookup below can hand out a reference
      // in either case. It also leaves the map non-empty, which is how a later call knows that it
      // is built.
      map.emplace(UnicodeString(), UnicodeString());
    }
    auto it = map.find(name.toString());
    return it == map.end() ? map.find(UnicodeString())->second : it->second;
  }

  int32_t getNamespaceCount(int32_t depth) const override {
    // A depth for which the manager has no declarations gives a null map, which counts as zero
    // prefixes.
    NamespaceMap* map = m_namespaces->getScopeDeclarations(depth);
    return map ? map->getPrefixCount() : 0;
  }
  QLName getNamespacePrefix(int32_t position) override { return m_namespaces->getDeclaredPrefix(position); }
  QLName getNamespaceUri(int32_t position) override { return m_namespaces->getDeclaredUri(position); }
  QLName getNamespace() override { return isTag() ? m_namespaces->getCurrentNamespace() : QLName(); }
  QLName getNamespace(const QLName& prefix) override { return m_namespaces->getNamespace(prefix); }
  int32_t getDepth() const override { return m_namespaces->getDepth(); }

  UnicodeString getPositionDescription() override {
    UnicodeString s(kEventNames[m_event]);
    const UnicodeString& where = !m_location.isEmpty() ? m_location : m_baseUri;
    if (!where.isEmpty()) s.append(u", '").append(where).append(u"'");
    if (m_line != -1) s.append(u", Line ").append(number(m_line));
    if (m_column != -1) s.append(u", Col ").append(number(m_column));
    return s.append(u".");
  }
  int32_t getLineNumber() const override { return m_line; }
  int32_t getColumnNumber() const override { return m_column; }

  bool isWhitespace() const override {
    if (m_event == IGNORABLE_WHITESPACE) return true;
    // Asking at any other event is a misuse of the interface and raises a library error, not a
    // parse error, so it does not go to the error callback.
    if (m_event != TEXT && m_event != CDSECT) throwLibraryError(2059, kIsWhitespaceSource, UnicodeString(), UnicodeString());
    return allWhite(m_buffer, m_start);
  }

  UnicodeString getText() override {
    // A named reference is looked up when its text is asked for, then kept in m_cached until
    // nextToken() makes that bogus again. For an undefined entity the result is itself bogus.
    if (m_event == ENTITY_REF && !m_charRef) {
      if (m_cached.isBogus()) m_cached = getEntity(m_entityName);
      return m_cached;
    }
    if (m_event == START_TAG || m_event == END_TAG) return UnicodeString();
    // The text of the event starts at m_start; what lies before it was gathered by next() from
    // earlier tokens.
    return UnicodeString(m_buffer, m_start);
  }

  QLName getName() override {
    if (isTag()) return m_namespaces->getCurrentLocalName();
    if (m_event == ENTITY_REF) return m_charRef ? charRefName() : m_entityName;
    return QLName();
  }
  QLName getPrefix() override { return isTag() ? m_namespaces->getCurrentPrefix() : QLName(); }

  bool isEmptyElementTag() const override {
    if (m_event != START_TAG) throwLibraryError(2059, kIsEmptySource, UnicodeString(), UnicodeString());
    // The value 2 is left by readStartTag() when it met "/>", and it stays until nextToken() turns
    // it into the end tag.
    return m_lookahead == 2;
  }

  int32_t getAttributeCount() const override {
    // The -1 outside a start tag also makes attribute() refuse each index there, so stale entries
    // of an earlier tag are not handed out.
    return m_event == START_TAG ? static_cast<int32_t>(m_attributeCount) : -1;
  }
  QLName getAttributeNamespace(int32_t i) override { return attribute(i, kAttrNamespaceSource).uri; }
  QLName getAttributeName(int32_t i) override { return attribute(i, kAttrNameSource).local; }
  QLName getAttributePrefix(int32_t i) override { return attribute(i, kAttrPrefixSource).prefix; }
  UnicodeString getAttributeValue(int32_t i) override { return valueText(attribute(i, kAttrValueSource)); }
  UnicodeString getAttributeValue(const QLName& uri, const QLName& local) override {
    if (m_event != START_TAG) throwLibraryError(2052, kAttrValueSource, UnicodeString(), UnicodeString());
    for (size_t i = 0; i < m_attributeCount; ++i) {
      const Attribute& a = m_attributes[i];
      if (a.local == local && m_namespaces->getNamespace(a.prefix) == uri) return valueText(a);
    }
    // A missing attribute gives the bogus string, which a caller can tell from an attribute whose
    // value is empty.
    return QLBogusString::BOGUS_VALUE;
  }

  EventType getEventType() override { return static_cast<EventType>(m_event); }

  EventType nextToken() override {
    if (m_buffer.isBogus()) m_buffer.remove();
    // Cuts back to the text that next() has gathered. When the caller uses nextToken() directly,
    // m_start is 0 and this empties the buffer.
    m_buffer.truncate(m_start);
    if (!m_cached.isBogus()) m_cached.setToBogus();
    m_entityName = QLName();
    m_charRef = false;
    switch (m_event) {
      case START_DOCUMENT:
        // True means that a processing instruction other than the XML declaration was read, and
        // that is the event. Otherwise the kind of the first token stays in m_lookahead and is
        // read below.
        if (startDocument()) return getEventType();
        break;
      case END_DOCUMENT:
        endDocument();
        return END_DOCUMENT;
      case START_TAG:
        // An empty element gives two events from one tag: <a/> is a START_TAG, and the next call
        // makes the END_TAG here without reading input.
        if (m_lookahead == 2) {
          m_lookahead = 0;
          m_event = END_TAG;
          return END_TAG;
        }
        break;
      case END_TAG:
        // The scope is closed on the step after the end tag, so that name, prefix, namespaces and
        // depth can still be asked for while END_TAG is the current event.
        m_namespaces->popScope();
        break;
      default:
        break;
    }
    readToken(peekTokenKind());
    return getEventType();
  }

  // Joins neighbouring text, CDATA, character references and entity texts into one TEXT and drops
  // comments, processing instructions and the DOCTYPE. "a&amp;b<!-- c -->d" comes out as the
  // single text "a&bd", since the comment is cut off again and the run goes on behind it.
  EventType next() override {
    m_buffer.truncate(0);
    m_start = 0;
    nextToken();
    for (;;) {
      int32_t e = m_event;
      bool keep = false;
      // Tags and the two document events are passed on as they are.
      if (e < TEXT || e > DOCDECL) return getEventType();
      if (e == TEXT || e == CDSECT || (e == ENTITY_REF && m_charRef)) {
        keep = true;
      } else if (e == ENTITY_REF && !m_general.count(m_entityName) && m_externalGeneral.count(m_entityName)) {
        // An external parsed entity is read in its place where the process allows it.
        if (m_unparsed.count(m_entityName)) throwError(6200, m_entityName.toString());
        else pushStream(m_externalGeneral[m_entityName]);
      } else if (e == ENTITY_REF) {
        UnicodeString text = getEntity(m_entityName);
        if (text.isBogus()) {
          throwError(7710, m_entityName.toString());
          // When a callback lets parsing go on, the unknown entity stands for an empty text.
          text.remove();
        } else if (!balancedContent(text)) {
          throwError(6199, m_entityName.toString());
        }
        // A text that is one character reference (as those of lt and amp) is that character.
        const int32_t ch = soleCharRef(text);
        // The other texts are pushed in front of the input and parsed from there, so markup in
        // them gives events of its own.
        if (ch < 0) {
          expand(text);
        } else if (spend(text)) {
          m_buffer.append(static_cast<UChar32>(ch));
          keep = true;
        }
      }
      if (!keep) {
        // Removes what the dropped token wrote, and keeps the text gathered before it.
        m_buffer.truncate(m_start);
        // With no text gathered yet there is nothing to return, so the loop simply reads on.
        // Otherwise it falls through to see whether the run continues.
        if (m_start == 0) {
          m_start = m_buffer.length();
          nextToken();
          continue;
        }
      }
      m_event = TEXT;
      int32_t kind = peekTokenKind();
      // Kinds 5 to 8 are text, reference, processing instruction and markup declaration, any of
      // which may carry the run on. A tag or the end of the input closes it; the kind stays in
      // m_lookahead for the next call.
      if (kind < 5 || kind > 8) {
        // Back to 0, so that getText() gives the whole run and not just its last piece.
        m_start = 0;
        return TEXT;
      }
      // Moves the start behind the gathered text; without this, the truncate in nextToken() would
      // delete it.
      m_start = m_buffer.length();
      nextToken();
    }
  }

 private:
  // The start tag's attributes are the first m_attributeCount; the places after them are kept
  // for the next tags.
  struct Attribute {
    QLName prefix, local, uri;
    // A std::u16string that is cleared and refilled keeps its memory, so later tags can reuse the
    // space of earlier ones.
    std::u16string value;
  };
  static UnicodeString valueText(const Attribute& a) {
    return UnicodeString(a.value.data(), static_cast<int32_t>(a.value.size()));
  }
  // One suspended input. pushStream() fills it by position and popStream() copies it back, so a
  // new field needs its place in both. Members are destroyed from last to first, which takes the
  // converter down before the source it reads.
  struct Saved {
    std::istream* current;
    std::istream* base;
    bool endOfLiteral, bom;
    int32_t mode;
    UnicodeString encoding, location, baseUri;
    int32_t line, column, putback;
    std::u16string pending;
    size_t floor;
    int32_t decoderPutback;
    std::unique_ptr<std::istream> converterSource;  // the outer input's, with its converter
    std::unique_ptr<QLVKRStream> converter;
    std::unique_ptr<std::istream> stream;  // the entity's own, closed when it is left
    Bytes bytes;                           // the outer stream's, read ahead
  };

  static UnicodeString number(int32_t n) {
    UnicodeString s;
    s.append(UnicodeString::fromUTF8(std::to_string(n)));
    return s;
  }

  bool isTag() const { return m_event == START_TAG || m_event == END_TAG; }

  const Attribute& attribute(int32_t i, int32_t source) const {
    // getAttributeCount() is -1 outside a start tag, so this single range test also covers calls
    // made at the wrong event.
    if (i < 0 || i >= getAttributeCount()) throwLibraryError(2052, source, UnicodeString(), UnicodeString());
    return m_attributes[static_cast<size_t>(i)];
  }

  // Brings the document state back to its start. Features, callback and the caller's stream are
  // left alone, so they carry over from one input to the next.
  void reset() {
    m_event = START_DOCUMENT;
    m_lookahead = 0;
    m_xmlDecl = m_docDecl = m_rootSeen = false;
    m_version11 = false;
    m_base = nullptr;
    setCurrent(nullptr);
    m_owns = m_endOfLiteral = false;
    setMode(0);
    m_encoding.remove();
    m_bom = false;
    m_line = m_column = -1;
    m_location.remove();
    m_baseUri.remove();
    m_putback = m_decoderPutback = kEnd;
    m_pending.clear();
    m_floor = 0;
    refreshPlain();
    m_buffer.remove();
    m_start = 0;
    m_entityName = QLName();
    m_attributes.clear();
    m_attributeCount = 0;
    m_expandedChars = m_expansions = m_streamChars = 0;
    m_parameter.clear();
    m_externalGeneral.clear();
    m_externalParameter.clear();
    m_unparsed.clear();
    while (m_namespaces->popScope()) {
    }
    // Five entries are taken to be the predefined ones, which saves interning their names again
    // for each document. Any other count means that entities were added, and the table is made
    // anew.
    if (m_general.size() != 5) {
      m_general.clear();
      // The texts of lt and amp are character references, not the bare characters. Pushed in front
      // of the input as '<' or '&', they would be read as the start of markup.
      m_general[QLName(UnicodeString(u"lt"))] = u"&#60;";
      m_general[QLName(UnicodeString(u"gt"))] = u">";
      m_general[QLName(UnicodeString(u"amp"))] = u"&#38;";
      m_general[QLName(UnicodeString(u"apos"))] = u"'";
      m_general[QLName(UnicodeString(u"quot"))] = u"\"";
    }
  }

  void checkStream() {
    if (!m_current) throwLibraryError(2059, kCheckStreamSource, UnicodeString(), UnicodeString());
    // Bytes already read ahead prove that there is input, whatever state the stream is in: it may
    // have met its end while filling the buffer.
    if (bytesAtHand()) return;
    m_current->peek();
    if (m_current->fail() || m_current->bad())
      throwIOError(m_current->eof() ? 4100 : 4102, kCheckStreamSource, UnicodeString());
  }

  // With a callback this returns, so a caller has to leave itself in a state from which it can go
  // on, or return after the call. Without one it throws, with the position added to the message.
  void throwError(uint16_t code, const UnicodeString& t1 = UnicodeString(), const UnicodeString& t2 = UnicodeString()) {
    UnicodeString m = message(code, t1, t2);
    int32_t saved = m_lookahead;
    // The mark 1 holds while the callback runs. If the callback throws, it stays, and
    // peekTokenKind() then gives 1 without reading on, which readToken() treats as the end.
    m_lookahead = 1;
    if (m_callback) {
      m_callback(QLError(code, m, u"QelCommon::XmlParserImpl", -1, -1, UnicodeString()), m_user);
      m_lookahead = saved;
      return;
    }
    m_lookahead = saved;
    UnicodeString where = getPositionDescription();
    if (!where.isEmpty()) m.append(u'\n').append(where);
    // The mask takes out the bits 0x0700, so the higher codes are thrown as their lower twins:
    // 7710 is 0x1E1E and becomes 0x181E, which is 6174. Codes such as 6145 (0x1801) pass
    // unchanged.
    throw QLError(static_cast<uint16_t>(code & 0xF8FF), m, u"QelCommon::XmlParserImpl", -1, -1, UnicodeString());
  }

  // Input.

  // The next byte of the current stream, from the parser's own buffer of its bytes.
  int32_t readByte(bool& ended) {
    // At the end the result is 0, which is also a valid byte, so callers have to look at `ended`
    // before they use it.
    if (m_bytes.at == m_bytes.end && !refill()) {
      ended = true;
      return 0;
    }
    ended = false;
    return *m_bytes.at++;
  }

  // Takes what the stream holds at hand (at least one byte, waiting for it if need be) into the
  // buffer; false at the stream's end or failure, which is marked on the stream as its get would.
  [[gnu::noinline]] bool refill() {
    std::streambuf* source = m_current->rdbuf();
    if (m_current->rdstate() != std::ios_base::goodbit || !source) {
      // A read from a stream that is no longer good sets the fail mark, and the end tests
      // elsewhere in the parser rely on finding it.
      m_current->setstate(std::ios_base::failbit);
      return false;
    }
    if (!m_bytes.data) m_bytes.data.reset(new unsigned char[Bytes::kBehind + Bytes::kBlock]);
    unsigned char* const start = m_bytes.data.get() + Bytes::kBehind;
    if (m_bytes.at) {
      // Example: when 64 KB have been used up, the last 4 bytes move to just before `start`, and
      // stepping back from the first new byte lands on the right one.
      const size_t keep = std::min(Bytes::kBehind, static_cast<size_t>(m_bytes.at - m_bytes.data.get()));
      std::memmove(start - keep, m_bytes.at - keep, keep);
    }
    m_bytes.at = m_bytes.end = start;
    try {
      // Asks what can be had without waiting, so a slow source is not made to fill a whole block
      // before the first character is parsed.
      std::streamsize n = source->in_avail();
      if (n <= 0) {
        if (std::char_traits<char>::eq_int_type(source->sgetc(), std::char_traits<char>::eof())) {
          m_current->setstate(std::ios_base::eofbit | std::ios_base::failbit);
          return false;
        }
        // sgetc() has shown that a byte is there, yet in_avail() may still answer 0 or -1, so at
        // least one is asked for.
        n = std::max<std::streamsize>(source->in_avail(), 1);
      }
      n = source->sgetn(reinterpret_cast<char*>(start), std::min<std::streamsize>(n, Bytes::kBlock));
      if (n <= 0) {
        m_current->setstate(std::ios_base::eofbit | std::ios_base::failbit);
        return false;
      }
      m_bytes.end = start + n;
    } catch (...) {
      // An exception from the buffer becomes the bad state, as it would in the stream's own reads.
      m_current->setstate(std::ios_base::badbit);
      return false;
    }
    return true;
  }

  // Steps back over the byte just read.
  void unreadByte() { --m_bytes.at; }

  bool bytesAtHand() const { return m_bytes.at != m_bytes.end; }

  // Gives the next code point of the current stream in the current mode, or kEnd. Line ends and
  // forbidden characters are not its concern; readDecodedChar() sees to them.
  int32_t decode() {
    if (m_decoderPutback != kEnd) {
      int32_t c = m_decoderPutback;
      m_decoderPutback = kEnd;
      return c;
    }
    bool ended = false;
    int32_t b0 = readByte(ended);
    if (ended) {
      // In the outermost input the end is the end. Inside an external entity it closes that
      // entity, and reading goes on in the input that referred to it.
      if (m_endOfLiteral || m_stack.empty()) return kEnd;
      popStream();
      // Uses readChar() and not decode(), because the outer input may have put-back or pending
      // characters that come before its next byte.
      return readChar();
    }
    switch (m_mode) {
      case 1: {
        // Example: the bytes E3 81 82 give 0x3000 | 0x40 | 0x02 = U+3042. A sequence that is
        // broken or cut off gives U+FFFD, which the reader takes as an ordinary character.
        if (b0 < 0x80) return b0;
        int32_t b1 = readByte(ended);
        if (ended || (b1 & 0xC0) != 0x80) return 0xFFFD;
        if ((b0 & 0xE0) == 0xC0) return ((b0 & 0x1F) << 6) | (b1 & 0x3F);
        int32_t b2 = readByte(ended);
        if (ended || (b2 & 0xC0) != 0x80) return 0xFFFD;
        if ((b0 & 0xF0) == 0xE0) {
          // An encoded surrogate is no character of its own in UTF-8.
          const int32_t c = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
          return c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c;
        }
        int32_t b3 = readByte(ended);
        if (ended || (b3 & 0xC0) != 0x80) return 0xFFFD;
        if ((b0 & 0xF8) == 0xF0) return ((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
        return 0xFFFD;
      }
      case 3:
      case 4: {
        int32_t b1 = readByte(ended);
        if (ended) return 0xFFFD;
        int32_t u = m_mode == 3 ? (b1 << 8 | b0) : (b0 << 8 | b1);
        // A byte sequence the converting stream could not read is no character.
        if (u == 0xFFFD && m_current != m_base && m_converter && m_converter->takeSubstitution()) throwError(6196);
        // A trail surrogate without its lead is returned as it stands, and readDecodedChar() then
        // reports it as an invalid character.
        if (u < 0xD800 || u > 0xDBFF) return u;
        int32_t c0 = readByte(ended);
        int32_t c1 = ended ? 0 : readByte(ended);
        if (ended) return 0xFFFD;
        int32_t l = m_mode == 3 ? (c1 << 8 | c0) : (c0 << 8 | c1);
        if (l < 0xDC00 || l > 0xDFFF) return 0xFFFD;
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        return 0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00);
      }
      case 6:
      case 7: {
        int32_t b[4] = {b0, 0, 0, 0};
        for (int i = 1; i < 4 && !ended; ++i) b[i] = readByte(ended);
        if (ended) return 0xFFFD;
        // The bytes are widened to uint32_t first, since a byte of 0x80 or more shifted by 24 does
        // not fit a signed 32-bit value.
        uint32_t v = m_mode == 6 ? (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | uint32_t(b[0]))
                                 : (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]));
        // Values outside Unicode cannot be characters.
        return v > 0x10FFFF ? 0xFFFD : static_cast<int32_t>(v);
      }
      // In the remaining modes each byte is one character with that code, which holds for ASCII
      // and ISO-8859-1 and also serves while no encoding is settled.
      default:
        return b0;
    }
  }

  // Whether the next characters may be taken from the byte buffer byte by byte: nothing pending
  // or put back by the decoder, an input whose ASCII bytes are characters. A character put back
  // by the parser (m_putback) comes before them.
  [[gnu::always_inline]] bool plainInput() const { return m_plain; }
  // Made again wherever one of its parts may have changed.
  void refreshPlain() {
    // One flag stands for four conditions, so readChar() has little to test per character. Whoever
    // changes the decoder's put-back, the pending text, its floor, m_textOnly or the mode has to
    // call this afterwards.
    m_plain = m_decoderPutback == kEnd && m_pending.size() <= m_floor && !m_textOnly && asciiBytes();
  }
  void setMode(int32_t mode) {
    m_mode = mode;
    refreshPlain();
  }

  // Whether an ASCII byte is a character of its own in the decoding mode (0, 1, 2, 5, 8, 9).
  bool asciiBytes() const { return (0x327u >> m_mode) & 1u; }

  // The current stream; its bytes read ahead go with it (swapped by the entity stack, handed to a
  // converter).
  void setCurrent(std::istream* in) {
    // The bytes read ahead are dropped with the old stream. Callers that still need them save them
    // first: pushStream() moves them into the stack entry and setInputEncoding() copies them for
    // the converter.
    m_current = in;
    m_bytes.drop();
  }

  // Takes the characters that `take` accepts straight from the byte buffer, as readChar would
  // give them: printable ASCII, tab and line feed, and three-byte UTF-8 (most of CJK) of a UTF-8
  // input; anything unusual is left to the character reader. Runs of ASCII bytes go to `run`
  // whole, other characters to `one`. Stops before the first byte not taken.
  template <class Take, class Run, class One>
  [[gnu::always_inline]] void takePlain(Take take, Run run, One one) {
    if (m_putback != kEnd || !plainInput()) return;
    const unsigned char* const begin = m_bytes.at;
    const unsigned char* const end = m_bytes.end;
    const unsigned char* p = begin;
    const unsigned char* from = p;
    // The counters are kept in locals during the loop and written back once at the end, so nothing
    // in `run` or `one` may rely on the members being up to date.
    int32_t line = m_line, column = m_column;
    int64_t trail = 0;  // the bytes after the first of each multi-byte character
    const bool utf8 = m_mode == 1;
    while (p < end) {
      const uint32_t c = *p;
      if (c >= 0x20 && c < 0x80) {
        if (!take(c)) break;
        ++column;
        ++p;
        continue;
      }
      // Carriage return is missing here on purpose: it has to be folded with a line feed behind
      // it, which readDecodedChar() does.
      if (c == 0x0A || c == 0x09) {
        if (!take(c)) break;
        if (c == 0x0A) {
          ++line;
          column = 0;
        } else {
          ++column;
        }
        ++p;
        continue;
      }
      // E0 and ED are left out because some of their sequences are overlong forms or surrogates
      // that need checking. A character whose three bytes are not all in the buffer is also left,
      // since refill() has to run first.
      if (!utf8 || c < 0xE1 || c > 0xEF || c == 0xED || end - p < 3) break;
      const uint32_t c1 = p[1], c2 = p[2];
      const int32_t cp = static_cast<int32_t>(((c & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F));
      if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80 || cp >= 0xFFFE || cp == 0x2028 || !take(cp)) break;
      // Hands over the ASCII run before the wide character, which keeps the characters in their
      // order.
      if (p > from) run(from, static_cast<size_t>(p - from));
      one(cp);
      p += 3;
      from = p;
      trail += 2;
      ++column;
    }
    if (p > from) run(from, static_cast<size_t>(p - from));
    // Counts characters, not bytes. Two letters and one three-byte character take 5 bytes with a
    // trail of 2, so 3 is added.
    m_streamChars += (p - begin) - trail;
    m_bytes.at = p;
    m_line = line;
    m_column = column;
  }

  // Most characters are printable ASCII bytes of an ASCII-compatible input: one byte, one
  // column, nothing to check. Kept small enough to go inline into its callers; the rest of the
  // reader is a call of its own.
  [[gnu::always_inline]] int32_t readChar() {
    // The put-back character is ahead of all other sources. It was counted when it was first read,
    // so line and column stay as they are.
    if (m_putback != kEnd) {
      const int32_t c = m_putback;
      m_putback = kEnd;
      return c;
    }
    if (bytesAtHand() && plainInput()) {
      const int32_t c = *m_bytes.at;
      if (c >= 0x20 && c < 0x80) {
        ++m_bytes.at;
        ++m_streamChars;
        ++m_column;
        return c;
      }
    }
    return readOtherChar();
  }

  [[gnu::noinline]] int32_t readOtherChar() {
    const int32_t c = readDecodedChar();
    // Decoding can use up pending text, set the decoder's put-back or leave an entity stream, each
    // of which can change the answer of plainInput().
    refreshPlain();
    return c;
  }

  int32_t readDecodedChar() {
    // Pending text comes before the stream, down to m_floor. It does not move the line or column,
    // so positions inside an expanded entity stay at the place of the reference.
    if (m_pending.size() > m_floor) {
      int32_t c = m_pending.back();
      m_pending.pop_back();
      // The text is stored back to front, so the lead unit comes off first and its trail is next.
      // Joining them here gives the callers one code point.
      if (U16_IS_LEAD(c) && m_pending.size() > m_floor && U16_IS_TRAIL(m_pending.back())) {
        c = U16_GET_SUPPLEMENTARY(c, m_pending.back());
        m_pending.pop_back();
      }
      return c;
    }
    // While a literal is being expanded its own text is the whole input, so the stream must not be
    // touched when that text runs out.
    if (m_textOnly) return kEnd;
    if (!m_current) return kEnd;
    if (!bytesAtHand() && (m_current->fail() || m_current->bad()) && (m_endOfLiteral || m_stack.empty())) return kEnd;
    int32_t c = decode();
    if (c == kEnd) return kEnd;
    ++m_streamChars;
    // "\r\n" gives one line feed. In "\r\r" the second one is put back to the decoder and gives a
    // line feed of its own on the next call.
    if (c == 0x0D) {
      int32_t n = decode();
      if (n != 0x0A && n != 0x85) m_decoderPutback = n;
      c = 0x0A;
    } else if (c == 0x85 || c == 0x2028) {
      c = 0x0A;
    }
    if (c == 0x0A) {
      ++m_line;
      m_column = 0;
    } else {
      ++m_column;
      // Controls other than the white space, surrogates and U+FFFE are no characters.
      if (c < 0x20 ? c != 0x09 : (c >= 0xD800 && (c <= 0xDFFF || c == 0xFFFE))) throwError(6196);
    }
    return c;
  }

  void unreadChar(int32_t c) {
    // One slot covers the usual look-ahead by one character. If it is taken, both characters go to
    // the pending text, the one given now in front. Putting back kEnd into the empty slot changes
    // nothing.
    if (m_putback == kEnd) {
      m_putback = c;
      return;
    }
    unreadBehind(c);
  }
  [[gnu::noinline]] void unreadBehind(int32_t c) { pushText(charText(c)); }

  // The pending text is kept reversed, so that pushing in front of it costs only the text's length.
  void pushText(const UnicodeString& text) {
    // The character in the slot would be read before any pending text, so it is moved down first;
    // the new text then stands in front of it.
    if (m_putback != kEnd) {
      pushReversed(charText(m_putback));
      m_putback = kEnd;
    }
    pushReversed(text);
  }

  void pushReversed(const UnicodeString& text) {
    // For "ab" this stores b, then a, and pop_back() gives a first.
    for (int32_t i = text.length(); i-- > 0;) m_pending.push_back(text.charAt(i));
    refreshPlain();
  }

  bool pendingEmpty() const { return m_pending.size() <= m_floor; }

  // Pushes an entity's replacement text, within the expansion budget.
  void expand(const UnicodeString& text) {
    if (spend(text)) pushText(text);
  }

  // Counts an expansion against the budget; false beyond it (a callback that returns gets the
  // rest of the input without further expansion).
  bool spend(const UnicodeString& text) {
    // Two limits work together: the count stops chains of tiny or empty entities, the length stops
    // a few large ones. Both grow with the characters really read from streams, not with those
    // that came from expansions.
    m_expandedChars += text.length();
    if (++m_expansions > kExpansionsAllowance + m_streamChars ||
        m_expandedChars > kExpandedCharsAllowance + 10 * m_streamChars) {
      throwError(kExpansionLimitCode);
      return false;
    }
    return true;
  }

  void popStream() {
    if (m_stack.empty()) return;
    Saved& s = m_stack.back();
    // Has to come before the saved bytes are moved back further down, since setCurrent() drops the
    // bytes at hand.
    setCurrent(s.current);
    m_base = s.base;
    m_endOfLiteral = s.endOfLiteral;
    m_bom = s.bom;
    setMode(s.mode);
    m_encoding = s.encoding;
    m_location = s.location;
    m_baseUri = s.baseUri;
    m_line = s.line;
    m_column = s.column;
    m_putback = s.putback;
    m_pending = s.pending;
    m_floor = s.floor;
    m_decoderPutback = s.decoderPutback;
    refreshPlain();
    // Assigning here destroys the entity's converter while the source it reads still exists; the
    // source goes on the next line and the entity's own stream with pop_back().
    m_converter = std::move(s.converter);
    m_converterSource = std::move(s.converterSource);
    m_bytes = std::move(s.bytes);
    m_stack.pop_back();
  }

  bool skipWhitespace() {
    bool any = false;
    int32_t c;
    while (isSpace(c = readChar())) any = true;
    // The first character that is no white space is put back, so the caller reads it next. The
    // result tells whether white space was there, which several rules require.
    unreadChar(c);
    return any;
  }

  int32_t peekChar() {
    int32_t c = readChar();
    unreadChar(c);
    return c;
  }

  QLName readName() {
    // A short ASCII name of a plain input, ended by a printable byte, a tab or a line feed: read
    // from the byte buffer (after a character put back) as the character reader reads it, the
    // character after it read and put back.
    if ((m_putback == kEnd || m_putback < 0x80) && plainInput()) {
      char16_t units[64];
      size_t n = 0;
      if (m_putback != kEnd) {
        // An empty name means that no name starts here, and the character stays unread. Which
        // error that is depends on the caller.
        if (!isNameStart(m_putback)) return QLName();
        units[n++] = static_cast<char16_t>(m_putback);
        m_putback = kEnd;
      }
      const unsigned char* p = m_bytes.at;
      const unsigned char* const end = m_bytes.end;
      if (n > 0 || (p < end && *p < 0x80 && isNameStart(*p))) {
        // The run ends at the end of the buffer or when `units` is full, whichever is nearer, so a
        // name longer than 64 units takes the general way below.
        const unsigned char* const stop = p + std::min(static_cast<size_t>(end - p), sizeof units / sizeof units[0] - n);
        const unsigned char* const first = p;
        while (p < stop && *p < 0x80 && kAsciiNameChars[*p]) units[n++] = *p++;
        m_column += static_cast<int32_t>(p - first);
        m_streamChars += p - first;
        m_bytes.at = p;
      }
      const int32_t c = p < end ? *p : -1;
      // The name is known to be complete only if the byte after it is at hand and plain. At the
      // end of the buffer, or before a byte of 0x80 or more, it could go on.
      if (n > 0 && ((c >= 0x20 && c < 0x80 && !kAsciiNameChars[c]) || c == 0x0A || c == 0x09)) {
        m_bytes.at = p + 1;
        ++m_streamChars;
        if (c == 0x0A) {
          ++m_line;
          m_column = 0;
        } else {
          ++m_column;
        }
        // The character after the name is counted as read and then put back, which leaves line,
        // column and count just as the general way does.
        m_putback = c;
        return cachedName(units, n);
      }
      if (n > 0) {
        // What was read so far is handed on, and the rest is read one character at a time, with
        // the buffer refilled or other scripts decoded as needed.
        m_nameText.assign(units, n);
        return readNameRest();
      }
    }
    int32_t c = readChar();
    if (!isNameStart(c)) {
      unreadChar(c);
      return QLName();
    }
    m_nameText.clear();
    appendNameChar(c);
    takeNameChars();
    return readNameRest();
  }

  // The ASCII name characters that follow, straight from the byte buffer.
  void takeNameChars() {
    std::u16string& s = m_nameText;
    // Bytes of 0x80 and above are refused by the first function, so the last one, for wide
    // characters, has nothing to do.
    takePlain([](int32_t b) { return b < 0x80 && kAsciiNameChars[b]; },
              [&s](const unsigned char* bytes, size_t n) {
                for (size_t i = 0; i < n; ++i) s += static_cast<char16_t>(bytes[i]);
              },
              [](int32_t) {});
  }

  void appendNameChar(int32_t c) {
    if (c > 0xFFFF) {
      m_nameText += static_cast<char16_t>(U16_LEAD(c));
      m_nameText += static_cast<char16_t>(U16_TRAIL(c));
    } else {
      m_nameText += static_cast<char16_t>(c);
    }
  }

  // The name's characters after those in m_nameText, then the name.
  QLName readNameRest() {
    std::u16string& s = m_nameText;
    int32_t c = readChar();
    while (isNameChar(c)) {
      appendNameChar(c);
      takeNameChars();
      c = readChar();
    }
    if (c != kEnd) unreadChar(c);
    return cachedName(s.data(), s.size());
  }

  // Names read before are found here without the shared table; it keeps every name anyway.
  // The slot from the length and a few of the units: a clash only sends a name to the table.
  QLName cachedName(const char16_t* s, size_t length) {
    uint32_t hash = static_cast<uint32_t>(length) * 0x9E3779B1u;
    // Reads the first and last unit, so the name must not be empty; the callers come here with at
    // least one character.
    hash ^= s[0] | static_cast<uint32_t>(s[length - 1]) << 16;
    hash = (hash ^ s[length / 2] ^ static_cast<uint32_t>(s[length > 1 ? 1 : 0]) << 8) * 0x85EBCA6Bu;
    // The mask works because the number of slots is a power of two.
    NameSlot& slot = m_nameCache[(hash >> 16) & (kNameSlots - 1)];
    // The text is compared in full, so two names that share a slot cannot be taken for each other.
    if (slot.used && slot.text.size() == length && std::char_traits<char16_t>::compare(slot.text.data(), s, length) == 0)
      return QLName(slot.name);
    QLName name(UnicodeString(s, static_cast<int32_t>(length)));
    // A miss takes the slot over, and the name that was there is looked up in the shared table
    // when it comes again.
    slot.text.assign(s, length);
    slot.name = name;
    slot.used = true;
    return name;
  }

  // "a:b" gives prefix a and local b, and "b" gives an empty prefix. False means that a name is
  // missing, at the start or after the colon; "a:" returns false with the prefix set.
  bool readQName(QLName& prefix, QLName& local) {
    QLName first = readName();
    if (first.isEmpty()) {
      prefix = local = QLName();
      return false;
    }
    int32_t c = readChar();
    if (c != ':') {
      unreadChar(c);
      prefix = QLName();
      local = first;
      return true;
    }
    prefix = first;
    local = readName();
    return !local.isEmpty();
  }

  // Encodings.

  void setEncodingMode(int32_t mode, bool bom) {
    // With a byte order mark the plain name "UTF-16" or "UTF-32" is reported, since the mark gives
    // the order. Without one the name says which order was found. Modes outside the list change
    // nothing.
    const char16_t* name = nullptr;
    switch (mode) {
      case 1: name = u"UTF-8"; break;
      case 3: name = bom ? u"UTF-16" : u"UTF-16LE"; break;
      case 4: name = bom ? u"UTF-16" : u"UTF-16BE"; break;
      case 6: name = bom ? u"UTF-32" : u"UTF-32LE"; break;
      case 7: name = bom ? u"UTF-32" : u"UTF-32BE"; break;
      default: return;
    }
    setMode(mode);
    m_bom = bom;
    m_encoding = name;
  }

  int32_t builtinMode(const UnicodeString& given) const {
    UnicodeString n(given);
    // Trimmed and put in upper case, so " utf-8 " matches the last entry and gives 1. An unknown
    // name gives -1, which sends the caller to a converter.
    n.trim().toUpper();
    static const std::pair<const char16_t*, int32_t> table[] = {
        {u"ANSI_X3.4", 8}, {u"ANSI_X3.4-1968", 8}, {u"ANSI_X3.4-1986", 8}, {u"ASCII", 8}, {u"ISO646-US", 8},
        {u"ISO_646.IRV", 8}, {u"ISO_646.IRV:1991", 8}, {u"US-ASCII", 8}, {u"ISO-10646-UCS-2", 2}, {u"UCS-2", 2},
        {u"UNICODE", 2}, {u"UTF-16", 2}, {u"ISO-10646-UCS-4", 5}, {u"UCS-4", 5}, {u"UTF-32", 5},
        {u"ISO_8859-1", 9}, {u"ISO-8859-1", 9}, {u"ISO_8859-1:1987", 9}, {u"LATIN1", 9}, {u"UTF-16BE", 4},
        {u"UTF-16LE", 3}, {u"UTF-32BE", 7}, {u"UTF-32LE", 6}, {u"UTF-8", 1}};
    for (const auto& [name, mode] : table)
      if (n == UnicodeString(name)) return mode;
    return -1;
  }

  void setInputEncoding(const UnicodeString& name) {
    m_encoding = name;
    // The name is taken over in any case, but once a converter feeds the parser its output is
    // fixed, and a later declaration must not change how it is decoded.
    if (name.isEmpty() || m_current != m_base) return;
    int32_t mode = builtinMode(name);
    // 2 and 5 are names without a byte order. If the first bytes have already shown the order,
    // modes 3 and 4 or 6 and 7, that finer mode is kept.
    if (mode == 2 || mode == 5) {
      if (!(m_mode == mode + 1 || m_mode == mode + 2)) setMode(mode);
      return;
    }
    if (mode > 0) {
      setMode(mode);
      return;
    }
    if (m_features[BUILTIN_ENCODINGS_ONLY]) throwError(6197, name);
    std::string narrow;
    name.toUTF8String(narrow);
    // The converter reads the bytes taken ahead of the stream before the rest of it.
    std::unique_ptr<std::istream> source;
    // Without this the converter would start at the stream's own position and miss the bytes that
    // the parser already holds.
    if (bytesAtHand()) source = std::make_unique<AheadStream>(m_bytes.at, m_bytes.end, m_base);
    auto converter = std::make_unique<QLVKRStream>(source ? source.get() : m_base, narrow.c_str());
    if (converter->is_open()) {
      m_converter = std::move(converter);
      m_converterSource = std::move(source);
      setCurrent(m_converter.get());
      // The converter's output is read as 16-bit units with the low byte first, whatever encoding
      // the input has.
      setMode(3);
      return;
    }
    if (m_features[IGNORE_UNSUPPORTED_ENCODING]) {
      // What a converter that could not go on took stays taken, as from the stream itself.
      if (source) m_bytes.at += static_cast<AheadStream*>(source.get())->aheadTaken();
      return;
    }
    // The converter stays in place when a callback lets parsing go on: it reads nothing.
    m_converter = std::move(converter);
    m_converterSource = std::move(source);
    setCurrent(m_converter.get());
    throwError(6197, name);
  }

  void detectEncoding() {
    checkStream();
    std::istream& in = *m_current;  // its state only: the bytes come from the buffer
    bool ended = false;
    // Tells the encoding from up to four bytes, either a byte order mark or the way '<' is stored.
    // Marks are swallowed, and characters read on the way are put back with unreadFirst().
    int32_t b0 = readByte(ended);
    if (ended) return;
    auto bad = [this] { throwError(6196); };
    if (b0 >= 0xF0 && b0 <= 0xFD) {
      unreadByte();
    } else if (b0 == 0xFE) {
      if (readByte(ended) == 0xFF && !ended) setEncodingMode(4, true);
      else bad();
    } else if (b0 == 0xFF) {
      if (readByte(ended) != 0xFE || ended) return bad();
      int32_t b2 = readByte(ended);
      int32_t b3 = ended ? 0 : readByte(ended);
      // FF FE opens both UTF-16 and UTF-32 in low-byte-first order, and two zero bytes behind it
      // decide for UTF-32. Otherwise those two bytes are the first character: for FF FE 3C 00 it
      // is 0x3C.
      if (!ended && b2 == 0 && b3 == 0) {
        setEncodingMode(6, true);
      } else {
        setEncodingMode(3, true);
        if (!ended) unreadFirst(b3 * 256 + b2);
      }
    } else if (b0 == 0xEF) {
      if (readByte(ended) == 0xBB && !ended && readByte(ended) == 0xBF && !ended) setEncodingMode(1, true);
      else bad();
    } else if (b0 == 0x00) {
      int32_t b1 = readByte(ended);
      if (ended) return;
      // A zero byte first means the high byte comes first. 00 3C is UTF-16, 00 00 FE FF is the
      // UTF-32 mark, and 00 00 00 3C is UTF-32 without a mark.
      if (b1 != 0) {
        unreadFirst(b1);
        setEncodingMode(4, false);
        return;
      }
      int32_t b2 = readByte(ended);
      int32_t b3 = ended ? 0 : readByte(ended);
      if (ended) return;
      if (b2 == 0xFE && b3 == 0xFF) {
        setEncodingMode(7, true);
      } else {
        unreadFirst(b2 * 256 + b3);
        setEncodingMode(7, false);
      }
    } else if (b0 == 0x3C) {
      // The caller has already named a definite encoding, so the '<' is left to be read in it.
      // Modes 0, 2 and 5 still leave something to find out.
      if (m_mode != 0 && m_mode != 2 && m_mode != 5) {
        unreadByte();
        return;
      }
      int32_t b1 = readByte(ended);
      if (ended || b1 != 0) {
        if (!ended) unreadByte();
        else in.clear();
        setEncodingMode(1, false);
      } else {
        int32_t b2 = readByte(ended);
        if (ended || b2 != 0) {
          if (!ended) unreadByte();
          else in.clear();
          setEncodingMode(3, false);
        } else {
          int32_t b3 = readByte(ended);
          if (!ended && b3 != 0) {
            // 3C 00 00 followed by a nonzero byte is '<' and then a UTF-16 character whose low
            // byte is zero. It is put back first, and '<' is put back later in front of it.
            unreadFirst(b3 * 256);
            setEncodingMode(3, false);
          } else {
            if (ended) in.clear();
            setEncodingMode(6, false);
          }
        }
      }
      unreadFirst('<');
    } else {
      unreadByte();
    }
  }

  // The document's first characters, decoded while the encoding was found, count as read.
  void unreadFirst(int32_t c) {
    // These characters do not pass through readDecodedChar(), so line and column are moved here
    // instead.
    unreadChar(c);
    if (c == 0x0A) {
      ++m_line;
      m_column = 0;
    } else {
      ++m_column;
    }
  }

  // Tokens.

  bool startDocument() {
    m_lookahead = 0;
    if (m_current) {
      m_line = 1;
      m_column = 0;
      detectEncoding();
    }
    // The XML declaration leaves m_event at START_DOCUMENT and is not reported. Any other
    // instruction sets its own event, which the caller then returns.
    if (peekTokenKind() == 7) {
      readProcessingInstruction();
      if (m_event != START_DOCUMENT) return true;
    }
    return false;
  }

  void endDocument() {
    // Open elements at the end of the input mean that an end tag is missing.
    if (getDepth() > 0) throwError(6145);
    m_lookahead = 0;
    m_event = END_DOCUMENT;
    // The input is closed as soon as its end is reported, not when the parser goes away.
    closeStream();
  }

  bool streamEnded() const { return !m_current || (!bytesAtHand() && (m_current->fail() || m_current->bad())); }

  // Takes the opening of the next token and keeps its kind: 3 start tag, 4 end tag, 5 text, 6
  // reference, 7 processing instruction, 8 markup declaration, 9 end. The characters "<", "</",
  // "<?", "<!" and "&" are then used up, so each reader starts behind them. The kind is given
  // again without reading until a reader sets m_lookahead to 0.
  int32_t peekTokenKind() {
    if (m_lookahead == 1 || (m_lookahead >= 3 && m_lookahead <= 9)) return m_lookahead;
    int32_t c = readChar();
    int32_t kind;
    if (c == '&') {
      kind = 6;
    } else if (c == '<') {
      int32_t n = readChar();
      if (n == '!') kind = 8;
      else if (n == '/') kind = 4;
      else if (n == '?') kind = 7;
      else {
        unreadChar(n);
        kind = 3;
      }
    } else if (c == kEnd) {
      // kEnd has the code of U+FFFF, so it can also be a character in the input. Only with the
      // stream ended and nothing pending is it the real end; otherwise it is an invalid character.
      if (streamEnded() && pendingEmpty()) {
        kind = 9;
      } else {
        m_lookahead = 5;
        throwError(6196);
        kind = 5;
      }
    } else {
      unreadChar(c);
      kind = 5;
    }
    m_lookahead = kind;
    return kind;
  }

  void readToken(int32_t kind) {
    switch (kind) {
      case 3: readStartTag(); break;
      case 4: readEndTag(); break;
      case 5: readText(); break;
      case 6: readEntityRef(); break;
      case 7: readProcessingInstruction(); break;
      case 8: readMarkupDecl(); break;
      default: endDocument(); break;
    }
  }

  void readStartTag() {
    m_lookahead = 0;
    m_event = START_TAG;
    if (getDepth() == 0 && m_rootSeen) throwError(6146);
    if (isSpace(peekChar())) throwError(6157, u"<");
    QLName prefix, local;
    if (!readQName(prefix, local)) throwError(6148);
    // The scope is opened before the attributes are read, so the xmlns attributes below are
    // declared for this element and go away with it.
    m_namespaces->pushScope();
    m_attributeCount = 0;
    const QLName& xmlns = m_names.xmlns;
    const QLName& xmlnsUri = m_names.xmlnsUri;
    // Each round needs white space in front of an attribute. In a="1"b="2" the loop ends at b, and
    // the test for '>' below then reports the missing white space.
    while (skipWhitespace()) {
      int32_t c = peekChar();
      if (c == '>' || c == '/') break;
      // Entries of earlier tags are reused, so the list grows only when a tag has more attributes
      // than any before it. The old names must be cleared, because readQName() may fail before it
      // fills both.
      if (m_attributeCount == m_attributes.size()) m_attributes.emplace_back();
      Attribute& a = m_attributes[m_attributeCount];
      a.prefix = a.local = a.uri = QLName();
      if (!readQName(a.prefix, a.local)) throwError(6153);
      skipWhitespace();
      if (readChar() != '=') throwError(6154);
      skipWhitespace();
      readAttributeValue(a.value);
      if (a.prefix == xmlns) {
        const QLName uri(valueText(a));
        checkDeclaration(a.local, uri);
        m_namespaces->declarePrefix(a.local, uri);
        a.uri = xmlnsUri;
      } else if (a.prefix.isEmpty() && a.local == xmlns) {
        const QLName uri = a.value.empty() ? QLName() : QLName(valueText(a));
        if (uri == m_names.xmlUri || uri == xmlnsUri) throwError(6203, u"xmlns");
        m_namespaces->declarePrefix(QLName(), uri);
        a.uri = xmlnsUri;
      }
      if (++m_attributeCount > 0x100000) break;
    }
    int32_t c = readChar();
    if (c == '/') {
      int32_t n = readChar();
      if (n != '>') {
        if (isSpace(n)) throwError(6157, u"/");
        else throwError(6156, charText(n));
      }
      // Remembered for isEmptyElementTag() and for nextToken(), which makes the END_TAG from it.
      m_lookahead = 2;
    } else if (c != '>') {
      if (isNameStart(c)) throwError(6155);
      else throwError(6156, charText(c));
    }
    // At depth 1, the root, a bare svg or chart element gets its usual default namespace and the
    // xlink prefix if the document declares none. It must happen before the element's own
    // namespace is looked up.
    if (getDepth() == 1 && (local == m_names.svg || local == m_names.chart)) {
      if (m_namespaces->getNamespace(QLName()).isEmpty())
        m_namespaces->declarePrefix(QLName(), local == m_names.svg ? m_names.svgUri : m_names.chartUri);
      if (m_namespaces->getNamespace(m_names.xlink).isEmpty()) m_namespaces->declarePrefix(m_names.xlink, m_names.xlinkUri);
    }
    // Looked up only now, because the declaration may be one of the element's own attributes, as
    // in <p:a xmlns:p="u">.
    QLName uri = m_namespaces->getNamespace(prefix);
    if (!prefix.isEmpty() && uri.isEmpty()) throwError(6151, prefix.toString());
    m_namespaces->setCurrentElement(uri, prefix, local);
    if (!m_rootSeen) {
      m_rootSeen = true;
      // A MathML document without a DTD gets the MathML entities.
      if (!m_features[IGNORE_EXTERNAL_DTD] && uri == m_names.mathmlUri && local == m_names.math && !m_docDecl) {
        getMathMLEntity(QLName());
        addEntityMap(mathMLMap());
      }
    }
    // Attribute prefixes are resolved after all attributes are known, since a prefix may be used
    // before its declaration in the same tag. An attribute without a prefix keeps an empty
    // namespace.
    for (size_t i = 0; i < m_attributeCount; ++i) {
      Attribute& a = m_attributes[i];
      if (!a.prefix.isEmpty() && a.uri.isEmpty()) {
        a.uri = m_namespaces->getNamespace(a.prefix);
        if (a.uri.isEmpty()) {
          // The prefix stands in for the missing namespace, so the test for duplicates still has
          // something to compare.
          if (m_features[ALLOW_UNDECLARED_ATTRIBUTE_PREFIX]) a.uri = a.prefix;
          else throwError(6151, a.prefix.toString());
        }
      }
      // Compares resolved names: p:x and q:x are duplicates when both prefixes stand for the same
      // namespace, though they are written differently.
      for (size_t j = 0; j < i; ++j)
        if (m_attributes[j].local == a.local && m_attributes[j].uri == a.uri) {
          throwError(6152, qname(a.prefix, a.local));
          break;
        }
    }
  }

  // The prefixes xml and xmlns keep their own names; no other prefix takes either name, and
  // before XML 1.1 a prefix cannot be undeclared.
  void checkDeclaration(const QLName& prefix, const QLName& uri) {
    const bool xmlPrefix = prefix == m_names.xml;
    // The last test fails when exactly one of prefix and namespace is the xml one. Declaring xml
    // with its own namespace is therefore accepted, while giving either half another partner is
    // not.
    if (prefix == m_names.xmlns || uri == m_names.xmlnsUri || xmlPrefix != (uri == m_names.xmlUri))
      throwError(6203, qname(m_names.xmlns, prefix));
    else if (uri.isEmpty() && !m_version11)
      throwError(6204, prefix.toString());
  }

  void readEndTag() {
    m_lookahead = 0;
    m_event = END_TAG;
    if (isSpace(peekChar())) throwError(6157, u"</");
    QLName prefix, local;
    if (!readQName(prefix, local)) throwError(6149);
    // The manager's current element is the start tag still open. Prefix and local name are
    // compared as written, so two prefixes for one namespace do not match each other.
    if (prefix != m_namespaces->getCurrentPrefix() || local != m_namespaces->getCurrentLocalName())
      throwError(6150, qname(prefix, local),
                 qname(m_namespaces->getCurrentPrefix(), m_namespaces->getCurrentLocalName()));
    skipWhitespace();
    int32_t c = readChar();
    if (c != '>') throwError(6156, charText(c));
  }

  static UnicodeString uPlus(int32_t c) {
    char hex[16];
    // For 0x41 the result is "U+0041 (A)".
    snprintf(hex, sizeof hex, "U+%04X (", static_cast<unsigned>(c));
    UnicodeString s(hex, -1, US_INV);
    return s.append(static_cast<UChar32>(c)).append(u')');
  }

  void readText() {
    m_lookahead = 0;
    m_event = TEXT;
    int32_t c = kEnd;
    // Outside the root only white space is allowed, so there each character goes through the slow
    // path and is tested one by one.
    const bool topLevel = getDepth() == 0;
    Gather<UnicodeString> text(m_buffer);
    for (;;) {
      if (!topLevel)
        takePlain([](int32_t b) { return b != '<' && b != '&' && b != ']'; },
                  [&text](const unsigned char* bytes, size_t n) { text.addAscii(bytes, n); }, [&text](int32_t b) { text.add(b); });
      c = readChar();
      if (c == '&' || c == '<') {
        unreadChar(c);
        break;
      }
      if (c == kEnd) break;
      // "]]>" is not allowed in text, so two characters are looked at ahead. They are put back
      // last one first, which gives them again in their order.
      if (c == ']') {
        int32_t c2 = readChar();
        if (c2 == ']') {
          int32_t c3 = readChar();
          if (c3 == '>') throwError(6160);
          unreadChar(c3);
        }
        unreadChar(c2);
      } else if (topLevel && !isSpace(c)) {
        throwError(6158, uPlus(c));
      }
      text.add(c);
    }
    // The test below reads m_buffer, which lacks the last characters until they are flushed.
    text.flush();
    if (topLevel) {
      if (allWhite(m_buffer, m_start)) m_event = IGNORABLE_WHITESPACE;
      else throwError(6158, uPlus(c));
    }
  }

  void readCData() {
    m_lookahead = 0;
    m_event = CDSECT;
    Gather<UnicodeString> text(m_buffer);
    for (;;) {
      takePlain([](int32_t b) { return b != ']'; }, [&text](const unsigned char* bytes, size_t n) { text.addAscii(bytes, n); },
                [&text](int32_t b) { text.add(b); });
      int32_t c = readChar();
      if (c == kEnd) {
        throwError(6161);
        return;
      }
      // In "a]]]>" the first ']' is followed by "]]", not "]>", so it is text and the other two
      // are read again. They close the section, and the text is "a]".
      if (c == ']') {
        int32_t c2 = readChar();
        if (c2 == ']') {
          int32_t c3 = readChar();
          if (c3 == '>') return;
          unreadChar(c3);
        }
        unreadChar(c2);
      }
      text.add(c);
    }
  }

  void readComment() {
    m_lookahead = 0;
    m_event = COMMENT;
    Gather<UnicodeString> text(m_buffer);
    for (;;) {
      takePlain([](int32_t b) { return b != '-'; }, [&text](const unsigned char* bytes, size_t n) { text.addAscii(bytes, n); },
                [&text](int32_t b) { text.add(b); });
      int32_t c = readChar();
      if (c == kEnd) {
        throwError(6162);
        return;
      }
      if (c == '-') {
        int32_t c2 = readChar();
        if (c2 == '-') {
          int32_t c3 = readChar();
          // The closing "-->" is not stored, nor is the opening "<!--", so the event's text is the
          // content alone.
          if (c3 == '>') return;
          throwError(6163);
          text.add('-');
          unreadChar('-');
          continue;
        }
        unreadChar(c2);
      }
      text.add(c);
    }
  }

  void readMarkupDecl() {
    m_lookahead = 0;
    int32_t c = readChar();
    // Starts behind "<!". A '[' leads to a CDATA section, a '-' to a comment, and anything else
    // has to be the word DOCTYPE.
    if (c == '[') {
      QLName name = readName();
      if (name.toString() == u"CDATA") {
        int32_t n = readChar();
        if (n == '[') {
          if (getDepth() == 0) throwError(6158, u"<![CDATA[");
          return readCData();
        }
        throwError(6184);
      }
      throwError(6159, name.toString());
      return;
    }
    if (c == '-') {
      if (readChar() != '-') throwError(6185);
      return readComment();
    }
    unreadChar(c);
    QLName name = readName();
    if (name.toString() == u"DOCTYPE") return readDoctype();
    throwError(6186, name.toString());
  }

  bool bufferEndsWith(const char16_t* tail) const {
    UnicodeString t(tail);
    // Looks at the text of the current token only, so characters that next() gathered before it
    // cannot complete a match.
    return m_buffer.length() - m_start >= t.length() && m_buffer.endsWith(t);
  }

  // The DOCTYPE declaration: the root name and external id, then the internal subset scanned to
  // the closing ">", ENTITY declarations entered and parameter-entity references expanded. An
  // external DTD is never fetched here.
  void readDoctype() {
    m_lookahead = 0;
    m_event = DOCDECL;
    if (m_rootSeen) throwError(6164);
    if (m_docDecl) throwError(6165);
    int32_t c = readChar();
    if (!isSpace(c)) throwError(6166, u"<!DOCTYPE");
    else appendWhite(c);
    QLName prefix, local;
    if (!readQName(prefix, local)) throwError(6147);
    // Built for the error messages, which quote the declaration up to the point where something is
    // missing.
    const UnicodeString root = UnicodeString(u"<!DOCTYPE ").append(qname(prefix, local));
    UnicodeString publicId, systemId;
    c = readChar();
    if (c != '[' && c != '>') {
      if (!isSpace(c)) throwError(6166, root);
      else appendWhite(c);
      c = readChar();
      if (c != '[' && c != '>') {
        unreadChar(c);
        QLName keyword = readName();
        const UnicodeString& k = keyword.toString();
        if (k != u"SYSTEM" && k != u"PUBLIC") throwError(6167, root);
        c = readChar();
        if (!isSpace(c)) throwError(6166, UnicodeString(root).append(u' ').append(k));
        else appendWhite(c);
        bool system = k == u"SYSTEM";
        if (k == u"PUBLIC") {
          c = peekChar();
          if (c != '"' && c != '\'') throwError(6168, UnicodeString(root).append(u" PUBLIC"));
          publicId = readLiteral(0);
          c = readChar();
          if (c != '>') {
            if (!isSpace(c))
              throwError(6166, UnicodeString(root).append(u" PUBLIC \"").append(publicId).append(u'"'));
            else appendWhite(c);
            c = peekChar();
            // After PUBLIC the system id may be missing, as in <!DOCTYPE a PUBLIC "x" >, so it is
            // read only if a quote follows. After SYSTEM it is required.
            system = c == '"' || c == '\'';
          } else {
            unreadChar(c);
          }
        }
        if (system) {
          c = peekChar();
          if (c != '"' && c != '\'') throwError(6169, UnicodeString(root).append(u" SYSTEM|PUBLIC"));
          else systemId = readLiteral(0);
        }
        c = readChar();
      }
    }
    // `c` is the first character not yet handled, a '[', a '>' or something between them, and the
    // scan must begin with it.
    scanSubset(c);
    if (publicId.startsWith(UnicodeString(u"-//W3C//DTD SVG"))) {
      // Declared before the root element opens its scope, so these hold for the whole document
      // unless an element declares otherwise.
      m_namespaces->declarePrefix(QLName(), QLName(UnicodeString(u"http://www.w3.org/2000/svg")));
      m_namespaces->declarePrefix(QLName(UnicodeString(u"xlink")), QLName(UnicodeString(u"http://www.w3.org/1999/xlink")));
    }
    if (!m_features[IGNORE_EXTERNAL_DTD] && !systemId.isEmpty()) {
      const QLUri resolved(QLUri(m_baseUri, QLUri::URISTR_AUTO), systemId, QLUri::URISTR_AUTO);
      // The id is resolved against the base first, so a relative id that leads to the same place
      // is recognised too.
      if (resolved.toString().startsWith(UnicodeString(u"http://www.w3.org/Math/DTD/mathml2/"))) {
        // The MathML 2.0 DTD is known: its entities are built in, nothing is fetched.
        getMathMLEntity(QLName());
        addEntityMap(mathMLMap());
      } else {
        // Read after the internal subset, so the entities declared in the document are already
        // there and win over those of the DTD.
        readExternalDtd(resolved);
      }
    }
    // Set at the end, also when no DTD was read. It makes a second DOCTYPE an error and keeps
    // readStartTag() from adding the MathML entities on its own.
    m_docDecl = true;
  }

  // An external DTD, read only from where the process allows (QLXmlExternalAccess) and once per
  // process; its entities join this document's unless the internal subset declared them.
  void readExternalDtd(const QLUri& uri) {
    if (!QLXmlExternalAccess::isAllowed(uri)) return;
    struct CallbackAside {
      XmlParserImpl* p;
      ErrorCallback callback;
      void* user;
      // Puts the callback back on each way out, including when an exception leaves the function.
      ~CallbackAside() {
        p->m_callback = callback;
        p->m_user = user;
      }
    } aside{this, m_callback, m_user};
    // Without a callback, errors throw and reach the catch below, where the feature decides
    // whether they matter.
    m_callback = nullptr;
    try {
      std::shared_ptr<const DtdEntities> dtd = findCachedDtd(uri.toString());
      if (!dtd) {
        QLPtr<XmlParserImpl> reader(new XmlParserImpl);
        // A reader of its own parses the DTD, so this parser's buffer, position and entity tables
        // are not disturbed.
        reader->setInput(uri.toString(), UnicodeString(), uri.isAbsolute() ? UnicodeString() : m_baseUri);
        reader->parseExternalSubset();
        auto entities = std::make_shared<DtdEntities>();
        auto copyOut = [](const std::map<QLNameEnum, UnicodeString>& from, std::map<UnicodeString, UnicodeString>& to) {
          // Names are stored as text, since the cached tables outlive this parser while a name's
          // number may not stay the same.
          for (const auto& [n, text] : from) to.emplace(QLName(n).toString(), text);
        };
        copyOut(reader->m_general, entities->general);
        copyOut(reader->m_parameter, entities->parameter);
        copyOut(reader->m_externalGeneral, entities->externalGeneral);
        copyOut(reader->m_externalParameter, entities->externalParameter);
        // Stored after the DTD has been read to its end, so one that fails half way does not enter
        // the cache.
        cacheDtd(uri.toString(), entities);
        dtd = entities;
      }
      auto copyIn = [](const std::map<UnicodeString, UnicodeString>& from, std::map<QLNameEnum, UnicodeString>& to,
                       const std::map<QLNameEnum, UnicodeString>& other) {
        for (const auto& [text, value] : from) {
          const QLName n(text);
          // Looks at both tables of a pair: a name that the document declares as external must not
          // also get an internal text from the DTD, or the other way round.
          if (!to.count(n) && !other.count(n)) to.emplace(n, value);
        }
      };
      copyIn(dtd->general, m_general, m_externalGeneral);
      copyIn(dtd->externalGeneral, m_externalGeneral, m_general);
      copyIn(dtd->parameter, m_parameter, m_externalParameter);
      copyIn(dtd->externalParameter, m_externalParameter, m_parameter);
    } catch (const QLError&) {
      if (!m_features[IGNORE_EXTERNAL_DTD_ERROR]) throw;
    }
  }

  // Reads an external DTD to its end, keeping its entity declarations.
  void parseExternalSubset() {
    // Changes the scan in three ways: the end of the input closes a declaration quietly, IGNORE
    // sections are skipped, and an undefined parameter entity is no error.
    m_inExternalSubset = true;
    startDocument();
    for (;;) {
      const int32_t kind = peekTokenKind();
      if (kind == 5) {
        m_lookahead = 0;
        // Between declarations only a parameter reference matters. Other characters are taken one
        // per round and dropped.
        if (readChar() == '%') readParameterReference();
      } else if (kind == 7) {
        m_buffer.remove();
        readProcessingInstruction();
      } else if (kind == 8) {
        m_lookahead = 0;
        // peekTokenKind() has used up "<!", but scanSubset() finds ENTITY and comments by looking
        // back in the buffer, so the two characters are written there again.
        m_buffer.setTo(u"<!");
        scanSubset(readChar());
      } else {
        endDocument();
        return;
      }
      m_buffer.remove();
    }
  }

  // Opens an external entity in front of the input, where the process allows; a reference to
  // anything else gives nothing.
  void pushStream(const UnicodeString& systemId) {
    const QLUri uri(QLUri(m_baseUri, QLUri::URISTR_AUTO), systemId, QLUri::URISTR_AUTO);
    if (!QLXmlExternalAccess::isAllowed(uri)) return;
    // Each opening also counts as an expansion. An entity that refers to itself stops at 16
    // streams inside each other, and one opened again and again side by side stops at the count.
    if (m_stack.size() >= kMaxEntityStreams || ++m_expansions > kExpansionsAllowance + m_streamChars) {
      throwError(kExpansionLimitCode);
      return;
    }
    std::unique_ptr<std::istream> in(uri.getStream());
    if (!in) {
      if (uri.isFile()) throwIOError(4099, kPushStreamSource, uri.toString());
      return;
    }
    // Decided before anything is saved, so an empty entity leaves the current input as it was.
    if (in->peek() == std::char_traits<char>::eof()) return;  // an empty entity
    Saved s{m_current,   m_base,          m_endOfLiteral,
            m_bom,       m_mode,          m_encoding,
            m_location,  m_baseUri,       m_line,
            m_column,    m_putback,       m_pending,
            m_floor,     m_decoderPutback, std::move(m_converterSource),
            std::move(m_converter), std::move(in), std::move(m_bytes)};
    m_stack.push_back(std::move(s));
    // The entity's stream becomes the base, so setInputEncoding() can put a converter on it as it
    // does for the document. The stack entry owns the stream.
    m_base = m_stack.back().stream.get();
    setCurrent(m_base);
    m_endOfLiteral = false;
    m_location = uri.getLocalPath();
    if (uri.isAbsolute()) m_baseUri = uri.getBaseString();
    m_line = 1;
    m_column = 0;
    m_putback = m_decoderPutback = kEnd;
    // The outer pending text and its floor are in the saved entry. The entity starts with none, so
    // its own characters are read first.
    m_pending.clear();
    m_floor = 0;
    setMode(0);
    m_encoding.remove();
    m_bom = false;
    detectEncoding();
    UnicodeString head;
    for (int i = 0; i < 6; ++i) {
      const int32_t c = readChar();
      if (c == kEnd) break;
      head.append(static_cast<UChar32>(c));
      // Six characters are enough to know "<?xml" and a space. "<?xml-stylesheet" gives "<?xml-",
      // which ends in no space, so it is pushed back and read as an ordinary instruction.
      if (isSpace(c)) break;
    }
    if (head.length() == 6 && head.startsWith(UnicodeString(u"<?xml")) && isSpace(head.char32At(5))) {
      readTextDeclaration();
    } else {
      pushText(head);
    }
  }

  void readTextDeclaration() {
    skipWhitespace();
    QLName name = readName();
    // Unlike in the document's own declaration, the version may be left out here.
    if (name.toString() == u"version") {
      skipWhitespace();
      if (readChar() != '=') throwError(6179, u"<?xml version");
      skipWhitespace();
      readLiteral(0);
      skipWhitespace();
      name = readName();
    }
    if (name.toString() == u"encoding") {
      skipWhitespace();
      if (readChar() != '=') throwError(6179, u"encoding");
      skipWhitespace();
      const UnicodeString declared = readLiteral(0);
      const int32_t oldMode = m_mode;
      const UnicodeString oldName = m_encoding;
      std::istream* before = m_current;
      setInputEncoding(declared);
      // The declaration has just been read in the 16-bit or 32-bit form that was found, so a
      // different built-in name in it cannot be right and the found mode is kept.
      if (m_current == before && m_mode != oldMode && (oldMode == 3 || oldMode == 4 || oldMode == 6 || oldMode == 7)) {
        setMode(oldMode);
        m_encoding = oldName;
      }
    }
    skipWhitespace();
    int32_t c = readChar();
    if (c == '?') c = readChar();
    if (c != '>') throwError(6156, charText(c));
  }

  void appendWhite(int32_t c) {
    // Takes a character already read as white space, stores it with all that follow, and leaves
    // the next other character unread.
    m_buffer.append(static_cast<UChar32>(c));
    int32_t n;
    while (isSpace(n = readChar())) m_buffer.append(static_cast<UChar32>(n));
    unreadChar(n);
  }

  // Step through the subset from the code point `c`, up to the ">" that closes the DOCTYPE.
  void scanSubset(int32_t c) {
    enum { kMarkup, kLiteral, kComment, kPi, kIgnore } state = kMarkup;
    // The depth starts at 1 for the open declaration itself. With "<!ELEMENT a ANY>]>" it goes to
    // 2, back to 1 and at the last '>' to 0, which ends the scan.
    int32_t quote = 0, depth = 1, brackets = 0;
    for (bool first = true;; first = false) {
      if (!first) c = readChar();
      // Tells the real end from the character that has the same code; that one is skipped on the
      // next line.
      if (c == kEnd && pendingEmpty() && streamEnded()) {
        // In an external DTD the end of the input ends the declaration.
        if (!m_inExternalSubset) throwError(6170, u"DOCTYPE");
        return;
      }
      if (c == kEnd) continue;
      if (state == kIgnore) {
        if (c == ']' && ++brackets == 2) state = kMarkup;
        continue;
      }
      if (m_inExternalSubset && state == kMarkup && c == '[' && bufferEndsWith(u"<![IGNORE")) {
        // The content of the section is passed over without being stored or looked at, so
        // declarations in it have no effect.
        state = kIgnore;
        brackets = 0;
        continue;
      }
      if (state == kLiteral) {
        // Inside quotes, '<', '>' and '%' are plain text and must not change the depth or start a
        // reference.
        if (c == quote) state = kMarkup;
      } else if (state == kComment) {
        if (c == '>' && bufferEndsWith(u"--")) {
          state = kMarkup;
          --depth;
        }
      } else if (state == kPi) {
        if (c == '>' && bufferEndsWith(u"?")) {
          state = kMarkup;
          --depth;
        }
      } else if (c == '<') {
        ++depth;
      } else if (c == '>') {
        if (--depth == 0) return;
      } else if (c == '"' || c == '\'') {
        state = kLiteral;
        quote = c;
      } else if (c == '-' && bufferEndsWith(u"<!-")) {
        state = kComment;
      } else if (c == '?' && bufferEndsWith(u"<")) {
        state = kPi;
      } else if (c == 'Y' && bufferEndsWith(u"<!ENTIT")) {
        // readEntityDecl() goes on writing to the buffer behind the full word, so the last letter
        // is added before the call.
        m_buffer.append(u'Y');
        readEntityDecl();
        // readEntityDecl() takes the '>' itself, so the depth that its '<' added is taken off
        // here. The buffer does not end in '>' if the declaration was broken off by an error.
        if (bufferEndsWith(u">") && --depth == 0) return;
        continue;
      } else if (c == '%') {
        // The entity's text is pushed in front of the input and then scanned as part of the
        // subset, so declarations inside it take effect.
        readParameterReference();
        continue;
      }
      m_buffer.append(static_cast<UChar32>(c));
    }
  }

  void readParameterReference() {
    QLName name = readName();
    if (name.isEmpty()) throwError(6171);
    int32_t c = readChar();
    if (c != ';') {
      throwError(6172, UnicodeString(name.toString()).append(charText(c)));
      return;
    }
    // Internal parameter entities are tried first, then external ones.
    auto it = m_parameter.find(name);
    if (it != m_parameter.end()) {
      expand(it->second);
      return;
    }
    auto ext = m_externalParameter.find(name);
    if (ext != m_externalParameter.end()) {
      // Read only from where the process allows; otherwise the reference gives nothing.
      if (!m_features[IGNORE_EXTERNAL_DTD]) pushStream(ext->second);
    } else if (!m_inExternalSubset) {
      throwError(7709, name.toString());
    }
  }

  void readEntityDecl() {
    int32_t c = readChar();
    if (!isSpace(c)) throwError(6166, u"<!ENTITY");
    else appendWhite(c);
    bool parameter = false;
    // A '%' here marks the declaration of a parameter entity. It is taken before scanSubset()
    // could see it as the start of a reference.
    if (peekChar() == '%') {
      readChar();
      parameter = true;
      m_buffer.append(u'%');
      c = readChar();
      if (!isSpace(c)) throwError(6166, u"<!ENTITY %");
      else appendWhite(c);
    }
    QLName name = readName();
    if (name.isEmpty()) throwError(6175, u"!ENTITY ");
    m_buffer.append(name.toString());
    const UnicodeString head = UnicodeString(u"<!ENTITY ").append(name.toString());
    c = readChar();
    if (!isSpace(c)) throwError(6166, head);
    else appendWhite(c);
    bool external = false;
    UnicodeString value;
    c = peekChar();
    if (c == '"' || c == '\'') {
      // Mode 2 replaces character references and leaves entity references as they are: the literal
      // "&#60;&x;" is stored as "<&x;", and x is looked up when the entity is used.
      value = readLiteral(2);
      m_buffer.append(static_cast<UChar32>(c)).append(value).append(static_cast<UChar32>(c));
    } else {
      QLName keyword = readName();
      const UnicodeString& k = keyword.toString();
      if (k != u"SYSTEM" && k != u"PUBLIC") throwError(6167, head);
      c = readChar();
      if (!isSpace(c)) throwError(6166, UnicodeString(head).append(u' ').append(k));
      skipWhitespace();
      if (k == u"PUBLIC") {
        c = peekChar();
        if (c != '"' && c != '\'') throwError(6168, UnicodeString(head).append(u" PUBLIC"));
        UnicodeString publicId = readLiteral(2);
        if (!skipWhitespace())
          throwError(6166, UnicodeString(head).append(u' ').append(k).append(u'"').append(publicId).append(u'"'));
      }
      c = peekChar();
      if (c != '"' && c != '\'') throwError(6169, UnicodeString(head).append(u" SYSTEM|PUBLIC"));
      value = readLiteral(0);
      external = true;
    }
    auto& internalTable = parameter ? m_parameter : m_general;
    auto& externalTable = parameter ? m_externalParameter : m_externalGeneral;
    // The first declaration of a name holds and later ones are passed over, whether internal or
    // external. General and parameter entities have tables of their own, so the same name may be
    // in both.
    if (!internalTable.count(name) && !externalTable.count(name)) (external ? externalTable : internalTable)[name] = value;
    if (external && !parameter) {
      skipWhitespace();
      if (peekChar() != '>') {
        const UnicodeString tail = UnicodeString(head).append(u" ...\"").append(value).append(u'"');
        if (readName().toString() != u"NDATA") throwError(6176, tail);
        if (!skipWhitespace()) throwError(6166, UnicodeString(tail).append(u" NDATA"));
        readName();
        // Remembered so that a reference to it is an error: its content is not XML and must not be
        // opened as a stream.
        m_unparsed.insert(name);
      }
    }
    int32_t n;
    while (isSpace(n = readChar())) m_buffer.append(static_cast<UChar32>(n));
    if (n != '>') {
      throwError(6156, charText(n));
      return;
    }
    // Stored as the sign for scanSubset() that the declaration is complete.
    m_buffer.append(u'>');
  }

  void readProcessingInstruction() {
    m_lookahead = 0;
    QLName target = readName();
    const UnicodeString& t = target.toString();
    // Only the exact lower-case word leads to the XML declaration. Other spellings, such as "XML",
    // are reported below as a wrong target.
    if (t == u"xml") return readXmlDeclaration();
    m_event = PROCESSING_INSTRUCTION;
    if (UnicodeString(t).toLower() == u"xml") throwError(6187, t);
    int32_t c = readChar();
    if (!isSpace(c)) throwError(6188, t);
    // The text of the event starts with the target and the white space after it, followed by the
    // data.
    m_buffer.append(t);
    if (c != kEnd) m_buffer.append(static_cast<UChar32>(c));
    if (c == '?' && peekChar() == '>') {
      readChar();
      m_buffer.truncate(m_buffer.length() - 1);
      return;
    }
    for (;;) {
      c = readChar();
      if (c == kEnd) {
        throwError(6189);
        return;
      }
      // A '?' ends the instruction only when '>' follows; otherwise it is data, and the character
      // behind it is read again.
      if (c == '?') {
        int32_t n = readChar();
        if (n == '>') return;
        unreadChar(n);
      }
      m_buffer.append(static_cast<UChar32>(c));
    }
  }

  void readXmlDeclaration() {
    // The declaration leaves m_event as it is, so anything but START_DOCUMENT here means that
    // another token came first.
    if (m_event != START_DOCUMENT) throwError(6177);
    m_lookahead = 0;
    if (!skipWhitespace()) throwError(6180, u"<?xml");
    if (readName().toString() != u"version") throwError(6178);
    skipWhitespace();
    if (readChar() != '=') throwError(6179, u"<?xml version");
    skipWhitespace();
    UnicodeString version = readLiteral(0);
    if (version != u"1.0" && version != u"1.1") throwError(6182, version);
    // checkDeclaration() uses this: XML 1.1 allows a prefix to be undeclared with an empty name.
    m_version11 = version == u"1.1";
    bool white = skipWhitespace();
    QLName name = readName();
    if (name.toString() == u"encoding") {
      if (!white) throwError(6181, u"encoding=");
      skipWhitespace();
      if (readChar() != '=') throwError(6179, u"encoding");
      skipWhitespace();
      UnicodeString declared = readLiteral(0);
      int32_t oldMode = m_mode;
      UnicodeString oldName = m_encoding;
      std::istream* before = m_current;
      setInputEncoding(declared);
      // Skipped when a converter has taken over the stream, as its mode has nothing to do with the
      // one found from the bytes.
      if (m_current == before && m_mode != oldMode) {
        if (m_bom && !((oldMode == 3 || oldMode == 4) && m_mode == 2) && !((oldMode == 6 || oldMode == 7) && m_mode == 5))
          throwError(6201, declared);
        // The declaration itself was read in the old mode, so a 16-bit or 32-bit form stays:
        // UTF-16 without a mark that declares "UTF-8" goes from mode 3 to 1 and back to 3. From
        // UTF-8 a change to ISO-8859-1 does hold.
        if (oldMode >= 2 && oldMode <= 7) {
          setMode(oldMode);
          m_encoding = oldName;
        }
      }
      white = skipWhitespace();
      name = readName();
    }
    if (name.toString() == u"standalone") {
      if (!white) throwError(6181, u"standalone=");
      skipWhitespace();
      if (readChar() != '=') throwError(6179, u"standalone");
      skipWhitespace();
      UnicodeString value = readLiteral(0);
      if (value != u"yes" && value != u"no") throwError(6183);
      skipWhitespace();
    }
    int32_t c = readChar();
    if (c == '?') c = readChar();
    if (c != '>') throwError(6156, charText(c));
    m_xmlDecl = true;
  }

  void readEntityRef() {
    m_lookahead = 0;
    m_event = ENTITY_REF;
    QLName name;
    // The name is not looked up at this point, so an undefined entity is no error for a caller of
    // nextToken(); next() and getText() do the lookup.
    UnicodeString text = readReference(false, name);
    m_entityName = name;
    m_charRef = name.isEmpty();
    if (m_charRef) {
      // A character reference puts its character in the buffer, so next() can treat it like text.
      m_buffer.append(text);
      // Its name ("#x" and the hex value) is made when asked for.
      m_charRefValue = text.isEmpty() ? -1 : text.char32At(0);
    }
  }

  QLName charRefName() const {
    if (m_charRefValue < 0) return QLName();
    char hex[16];
    // For '<' this gives the name "#x3C".
    snprintf(hex, sizeof hex, "#x%X", static_cast<unsigned>(m_charRefValue));
    return QLName(UnicodeString(hex, -1, US_INV));
  }

  // Adds every entry that the document defines neither as an internal nor as an external entity.
  void addEntityMap(const EntityTextMap& map) {
    for (const auto& [name, text] : map) {
      // The empty name is the map's entry for unknown names and no entity.
      if (name.isEmpty()) continue;
      const QLName n(name);
      // Entries already defined are kept, so the document's own declarations win over the built-in
      // set.
      if (!m_general.count(n) && !m_externalGeneral.count(n)) m_general.emplace(n, text);
    }
  }

  UnicodeString getEntity(const QLName& name) {
    auto it = m_general.find(name);
    if (it != m_general.end()) return it->second;
    // An external entity is known but its content is not read: it expands to nothing.
    if (m_externalGeneral.count(name)) return UnicodeString();
    // With this feature an unknown entity is empty and raises no error. Without it the bogus
    // string tells the caller that there is no such entity.
    if (m_features[EXPAND_UNDEFINED_ENTITY_EMPTY]) return UnicodeString();
    return QLBogusString::BOGUS_VALUE;
  }

  UnicodeString readReference(bool lookUp, QLName& name) {
    // Left empty for a character reference, which is how the callers tell the two forms apart.
    name = QLName();
    int32_t c = readChar();
    if (c != '#') {
      unreadChar(c);
      name = readName();
      if (name.isEmpty()) throwError(6171);
      int32_t end = readChar();
      if (end != ';') throwError(6172, charText(end));
      // Without a lookup the bogus string is returned, which says that the text has not been asked
      // for.
      return lookUp ? getEntity(name) : UnicodeString(QLBogusString::BOGUS_VALUE);
    }
    UnicodeString seen;  // for the messages
    Gather<UnicodeString> seenText(seen);
    c = readChar();
    bool hex = c == 'x';
    if (hex) {
      seenText.add('x');
      c = readChar();
    }
    uint32_t value = 0;
    int digits = 0;
    for (;; c = readChar()) {
      int32_t d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) break;
      seenText.add(c);
      // Saturates: any value this large is not a character.
      value = value > 0x10FFFFu ? value : value * (hex ? 16u : 10u) + static_cast<uint32_t>(d);
      ++digits;
    }
    if (c != kEnd) seenText.add(c);
    seenText.flush();
    // Covers "&#;", a digit that does not fit the base, and a missing semicolon. Of these, white
    // space gets its own code.
    if (digits == 0 || c != ';') {
      throwError(isSpace(c) ? 6193 : 6194, seen);
      return UnicodeString();
    }
    // The digits were well formed but name no XML character, as in "&#0;" or a value that ran past
    // U+10FFFF.
    if (!isXmlChar(value)) {
      throwError(6195, seen);
      return UnicodeString();
    }
    return charText(static_cast<int32_t>(value));
  }

  UnicodeString readLiteral(int32_t mode) {
    UnicodeString raw;
    // Most literals have no reference and no '<', and their raw text is the value. Otherwise the
    // mode decides: 0 keeps references as text, 1 expands them for an attribute, 2 replaces only
    // character references, for an entity's value.
    if (readRawLiteral(raw)) return raw;
    return expandLiteral(raw, mode);
  }

  // An attribute's value.
  void readAttributeValue(std::u16string& value) {
    value.clear();
    if (readRawLiteral(value)) return;
    const UnicodeString expanded = expandLiteral(UnicodeString(value.data(), static_cast<int32_t>(value.size())), 1);
    // Assigns into the caller's string, so the memory it already has can be used again.
    value.assign(expanded.getBuffer(), static_cast<size_t>(expanded.length()));
  }

  // A literal's text as written into `raw`; true when it holds no reference and no "<": then
  // the value is the raw text with its white space as blanks.
  template <class Text>
  bool readRawLiteral(Text& raw) {
    int32_t quote = readChar();
    if (quote != '"' && quote != '\'') {
      unreadChar(quote);
      throwError(6190);
    }
    // Stays true until a '&' or '<' is met, which are the two characters that need a second look
    // by expandLiteral().
    bool plain = true;
    {
      // The block ends before the return, so the last gathered characters are in `raw` when the
      // caller reads it.
      Gather<Text> text(raw);
      for (;;) {
        // White space in the value reads as blanks.
        takePlain([quote](int32_t b) { return b != quote && b != '&' && b != '<'; },
                  [&text](const unsigned char* bytes, size_t n) { text.addAscii(bytes, n, true); },
                  [&text](int32_t b) { text.add(b); });
        int32_t c = readChar();
        if (c == quote) break;
        if (c == kEnd) {
          throwError(6191, charText(quote));
          break;
        }
        if (c == '&' || c == '<') plain = false;
        else if (isSpace(c)) c = ' ';
        text.add(c);
      }
    }
    return plain;
  }

  UnicodeString expandLiteral(const UnicodeString& raw, int32_t mode) {
    // The raw text is read again on its own, so references inside it expand in place.
    // The literal's own text sits above a floor in the pending text; below it is what follows.
    const size_t savedFloor = m_floor;
    // This character stands behind the literal in the input. It is set aside so that it is not
    // read as part of the text, and given back at the end.
    const int32_t savedPutback = m_putback;
    const bool savedTextOnly = m_textOnly;
    m_putback = kEnd;
    // Everything pending so far belongs behind the literal. Raising the floor hides it, so that
    // readChar() reports the end when the literal's text and its expansions are used up.
    m_floor = m_pending.size();
    m_textOnly = true;
    pushReversed(raw);
    UnicodeString value;
    for (;;) {
      int32_t c = readChar();
      if (c == kEnd && pendingEmpty()) break;
      if (c == '<') {
        // A '<' is an error in an attribute, whether written there or brought in by an entity's
        // text. One made by a character reference is added below and does not come past here.
        if (mode == 1) throwError(6192);
        value.append(u'<');
      } else if (c == '&' && mode != 0) {
        QLName name;
        UnicodeString text = readReference(true, name);
        if (text.isBogus()) {
          throwError(7710, name.toString());
        } else if (mode == 1 && !name.isEmpty() && !m_general.count(name) && m_externalGeneral.count(name)) {
          // Attribute values take internal entities only.
          throwError(m_unparsed.count(name) ? 6200 : 6202, name.toString());
        } else if (name.isEmpty()) {
          // Added as it is, without turning white space into blanks, so "&#10;" keeps a real line
          // feed while a written one becomes a space.
          value.append(text);
        } else if (mode == 2) {
          value.append(u'&').append(name.toString()).append(u';');
        } else {
          // The text goes back in front and is read by this same loop. For a&lt;b the text "&#60;"
          // is pushed, read as a character reference and added, which gives a<b with no error.
          expand(text);
        }
      } else if (isSpace(c)) {
        value.append(u' ');
      } else {
        value.append(static_cast<UChar32>(c));
      }
    }
    m_pending.resize(m_floor);
    m_floor = savedFloor;
    m_putback = savedPutback;
    m_textOnly = savedTextOnly;
    // The floor and m_textOnly have been put back by hand, so the flag for plain input is worked
    // out again before the stream is read.
    refreshPlain();
    return value;
  }

  bool m_features[6] = {};
  int32_t m_event = START_DOCUMENT;
  // 0 means nothing is looked ahead, 1 that an error is being reported, 2 that an empty element
  // still owes its end tag, and 3 to 9 are the kinds from peekTokenKind().
  int32_t m_lookahead = 0;
  bool m_xmlDecl = false, m_docDecl = false, m_rootSeen = false;
  bool m_version11 = false;
  UnicodeString m_buffer;
  // Where the current token's text begins in m_buffer. It is above 0 only while next() joins
  // several tokens.
  int32_t m_start = 0;
  // Bogus means not looked up yet, so an empty entity text can be cached as well.
  UnicodeString m_cached;
  QLPtr<NamespaceManager> m_namespaces;
  std::vector<Attribute> m_attributes;
  size_t m_attributeCount = 0;
  QLName m_entityName;
  bool m_charRef = false;
  int32_t m_charRefValue = -1;
  const Names m_names;
  // Names read lately, by a hash of their text; a name whose slot another took goes to the table.
  struct NameSlot {
    std::u16string text;
    // Holds the name's number; the text beside it is what a lookup is checked against.
    QLNameEnum name{};
    bool used = false;
  };
  static constexpr uint32_t kNameSlots = 1024;
  std::vector<NameSlot> m_nameCache = std::vector<NameSlot>(kNameSlots);
  std::u16string m_nameText;
  // Keyed by name number. The copies that outlive a parser are keyed by text instead, as in
  // readExternalDtd().
  std::map<QLNameEnum, UnicodeString> m_general, m_parameter, m_externalGeneral, m_externalParameter;
  // What bytes are read from: the same as m_base, or the converter that stands on top of it.
  std::istream* m_current = nullptr;
  Bytes m_bytes;  // the current stream's
  std::istream* m_base = nullptr;
  std::istream* m_callerStream = nullptr;
  // Declared before the converter, so it is destroyed after it; the converter reads from this
  // stream.
  std::unique_ptr<std::istream> m_converterSource;  // what the converter reads, when not m_base
  std::unique_ptr<QLVKRStream> m_converter;
  bool m_owns = false, m_endOfLiteral = false, m_textOnly = false;
  int32_t m_line = -1, m_column = -1;
  UnicodeString m_location, m_baseUri;
  int32_t m_putback = kEnd;
  // Stored back to front, with the next unit to read at the end. Units below m_floor are out of
  // reach until the floor is lowered again.
  std::u16string m_pending;
  size_t m_floor = 0;
  int32_t m_decoderPutback = kEnd;
  // 0 undecided, 1 UTF-8, 2 to 4 the 16-bit forms, 5 to 7 the 32-bit forms, 8 ASCII, 9 ISO-8859-1.
  // In both groups the first has no byte order yet, the second is low byte first and the third
  // high byte first.
  int32_t m_mode = 0;
  bool m_plain = false;  // plainInput()
  UnicodeString m_encoding;
  bool m_bom = false;
  std::vector<Saved> m_stack;
  std::set<QLNameEnum> m_unparsed;  // external general entities with a notation
  bool m_inExternalSubset = false;
  // Shared by the document and the entity streams opened from it: popStream() does not put them
  // back, so the budget covers the whole input.
  int64_t m_expandedChars = 0, m_expansions = 0, m_streamChars = 0;
  ErrorCallback m_callback = nullptr;
  void* m_user = nullptr;
};

}  // namespace

QLXmlParser* createXmlParserImpl() { return new XmlParserImpl; }

}  // namespace QelCommon
