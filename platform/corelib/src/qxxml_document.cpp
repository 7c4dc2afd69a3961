// Loading (libxml2 underneath), the pull parser and saving of documents.
#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <istream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "corelib/qxerror.h"
#include "corelib/qxuri.h"
#include "corelib/qxxml.h"

namespace QXCommonNS {

namespace {

// Deeper nesting than libxml2 itself accepts cannot occur; this bounds our
// own recursion should that limit ever change.
constexpr int kMaxDepth = 4096;

UnicodeString fromXml(const xmlChar* s) {
  return s ? UnicodeString::fromUTF8(reinterpret_cast<const char*>(s)) : UnicodeString();
}

QXName nameOf(const xmlChar* s) { return s ? QXName(reinterpret_cast<const char*>(s)) : QXName(); }

[[noreturn]] void parseError(const UnicodeString& message, const UnicodeString& uri, int line, int column) {
  throw QXError(QXXML_ERR_PARSE, message, UnicodeString(u"QXXmlParser"), line, column, uri);
}

// More attributes on one element than any document of ours holds (namespace
// declarations counted) refuse the document: libxml2 compares each attribute of
// a start tag with every earlier one, so such a tag is found before libxml2 sees
// it, by a scan of the characters in the order they come. The scan follows the
// markup as far as counting needs: start tags with their quoted values, end tags,
// comments, CDATA sections, processing instructions and declarations, whose
// quoted literals (entity values among them) it passes over; an entity's text is
// counted apart when it is declared. The encoding is found as the parser finds it
// (the one it is told, a byte order mark or the first characters, then the
// declaration): 8-bit encodings whose markup is ASCII are scanned as bytes and
// decoded by libxml2; every other input (UTF-16, UCS-4, EBCDIC, UTF-7, ISO-2022 ...)
// is decoded by the scan's converter and libxml2 is handed the UTF-8 it makes, so
// that both read the same characters whatever libxml2 would switch to on its own.
// An encoding the converter cannot open refuses the document.
constexpr int kMaxAttributes = 1024;

class AttributeCounter {
public:
  // forced: the encoding the parser is told to read in (empty: none). raw: whether
  // the input scanned as bytes is passed on as it came (to a parser reading in steps).
  explicit AttributeCounter(std::string forced = std::string(), bool raw = false)
      : forced_(std::move(forced)), raw_(raw) {}
  ~AttributeCounter() {
    if (converter_) ucnv_close(converter_);
  }
  AttributeCounter(const AttributeCounter&) = delete;
  AttributeCounter& operator=(const AttributeCounter&) = delete;

  // Scans the next bytes and appends to out (when given) what the parser reads of
  // them: the converter's UTF-8, or with raw the bytes themselves. False from the
  // first start tag with more than kMaxAttributes on, or input the scan cannot read.
  bool feed(const char* data, size_t size, std::string* out = nullptr) {
    if (failed_) return false;
    if (mode_ == kUndecided) {
      head_.append(data, size);
      return decide(false) ? takeHead(out) : true;
    }
    return take(reinterpret_cast<const unsigned char*>(data), size, false, out);
  }
  // The end of the input: a head too short to decide by, the converter's last characters.
  bool finish(std::string* out = nullptr) {
    if (failed_) return false;
    if (mode_ == kUndecided && (!decide(true) || !takeHead(out))) return false;
    if (mode_ != kConverted) return true;
    if (!converted(nullptr, 0, true, out)) return false;
    if (lead_ && out) append(*out, 0xFFFD);
    return true;
  }
  bool decided() const { return mode_ != kUndecided; }
  // Whether the parser is to read the converter's UTF-8 rather than the input.
  bool decodes() const { return mode_ == kConverted; }
  // The line of the start tag refused.
  int line() const { return overLine_; }
  // Why the input was refused.
  const UnicodeString& reason() const { return reason_; }

private:
  enum State { kText, kOpen, kBang, kComment, kCData, kPI, kDecl, kDeclQuote, kEndTag, kTag, kTagQuote };
  // How the input is read: bytes whose markup is ASCII, or through a converter.
  enum Mode { kUndecided, kBytes, kConverted };

  bool takeHead(std::string* out) {
    if (failed_) return false;
    std::string head;
    head.swap(head_);
    const size_t skip = mode_ == kConverted ? skip_ : 0;
    return take(reinterpret_cast<const unsigned char*>(head.data()) + skip, head.size() - skip, false, out);
  }

  bool take(const unsigned char* p, size_t size, bool flush, std::string* out) {
    if (mode_ == kConverted) return converted(p, size, flush, out);
    if (raw_ && out) out->append(reinterpret_cast<const char*>(p), size);
    return bytes(p, size);
  }

  bool refuse(const UnicodeString& reason, int line) {
    failed_ = true;
    reason_ = reason;
    overLine_ = line;
    return false;
  }

  // The encoding as the parser finds it: the one it is told, a byte order mark
  // or the first characters, then the declaration. False while the head is too
  // short to tell (at the end: never).
  bool decide(bool atEnd) {
    if (!forced_.empty()) {
      if (isUtf8(forced_) || asciiMarkup(forced_)) return mode_ = kBytes, true;
      return useConverter(forced_, 0);
    }
    if (head_.size() < 4 && !atEnd) return false;
    const auto* h = reinterpret_cast<const unsigned char*>(head_.data());
    auto is = [this, h](unsigned a, unsigned b, unsigned c, unsigned d) {
      return head_.size() >= 4 && h[0] == a && h[1] == b && h[2] == c && h[3] == d;
    };
    auto starts = [this, h](unsigned a, unsigned b) { return head_.size() >= 2 && h[0] == a && h[1] == b; };
    if (is(0, 0, 0xFE, 0xFF)) return useConverter("UTF-32BE", 4);
    if (is(0, 0, 0, 0x3C)) return useConverter("UTF-32BE", 0);
    if (is(0xFF, 0xFE, 0, 0)) return useConverter("UTF-32LE", 4);
    if (is(0x3C, 0, 0, 0)) return useConverter("UTF-32LE", 0);
    if (starts(0xFE, 0xFF)) return useConverter("UTF-16BE", 2);
    if (is(0, 0x3C, 0, 0x3F)) return useConverter("UTF-16BE", 0);
    if (starts(0xFF, 0xFE)) return useConverter("UTF-16LE", 2);
    if (is(0x3C, 0, 0x3F, 0)) return useConverter("UTF-16LE", 0);
    // After UTF-8's byte order mark the parser still reads the declaration and switches to it.
    const size_t skip = head_.size() >= 3 && h[0] == 0xEF && h[1] == 0xBB && h[2] == 0xBF ? 3 : 0;
    const bool ebcdic = is(0x4C, 0x6F, 0xA7, 0x94);
    if (head_.size() < skip + 5 && !atEnd) return false;
    mode_ = kBytes;
    if (!ebcdic && head_.compare(skip, 5, "<?xml") != 0) return true;
    // The declaration, up to its end (in EBCDIC, '>' is 0x6E).
    const size_t end = head_.find(ebcdic ? '\x6E' : '>', skip);
    if (end == std::string::npos && head_.size() < skip + 512 && !atEnd) {
      mode_ = kUndecided;
      return false;
    }
    std::string declaration = head_.substr(skip, std::min(end, head_.size()) - skip);
    if (ebcdic) {
      const UnicodeString text(declaration.data(), static_cast<int32_t>(declaration.size()), "ibm-37");
      declaration.clear();
      text.toUTF8String(declaration);
    }
    std::string name = declaredEncoding(declaration);
    if (ebcdic) return useConverter(name.empty() ? std::string("ibm-37") : name, 0);
    // A document in bytes labelled "UTF-16" is one the parser refuses, reading on in bytes.
    if (name.empty() || isUtf8(name) || asciiMarkup(name) || equalsFolded(name, "utf-16") ||
        equalsFolded(name, "utf16"))
      return true;
    return useConverter(name, skip);
  }

  static bool startsWithFolded(const std::string& s, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
      if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
  }
  static bool equalsFolded(const std::string& s, const char* other) {
    return s.size() == std::strlen(other) && startsWithFolded(s, other);
  }
  static bool isUtf8(const std::string& name) { return equalsFolded(name, "utf-8") || equalsFolded(name, "utf8"); }
  // Encodings whose bytes below 0x80 are always ASCII characters: their markup is read as bytes.
  static bool asciiMarkup(const std::string& name) {
    for (const char* prefix : {"us-ascii", "ascii", "iso-8859-", "iso8859", "latin", "windows-125", "cp125",
                               "shift_jis", "shift-jis", "sjis", "windows-31j", "cp932", "ms932", "euc-", "euc_",
                               "gb2312", "gbk", "gb18030", "big5", "koi8"})
      if (startsWithFolded(name, prefix)) return true;
    return false;
  }
  // The value of the declaration's encoding pseudo-attribute.
  static std::string declaredEncoding(const std::string& declaration) {
    const size_t at = declaration.find("encoding");
    if (at == std::string::npos) return std::string();
    size_t i = declaration.find_first_not_of(" \t\r\n", at + 8);
    if (i == std::string::npos || declaration[i] != '=') return std::string();
    i = declaration.find_first_not_of(" \t\r\n", i + 1);
    if (i == std::string::npos || (declaration[i] != '"' && declaration[i] != '\'')) return std::string();
    const size_t close = declaration.find(declaration[i], i + 1);
    return close == std::string::npos ? std::string() : declaration.substr(i + 1, close - i - 1);
  }
  // Decodes the input after its first skip bytes through the named converter,
  // which stops at bytes not in its encoding; one that cannot be opened refuses.
  bool useConverter(const std::string& name, size_t skip) {
    mode_ = kConverted;
    skip_ = skip;
    name_ = name;
    UErrorCode status = U_ZERO_ERROR;
    converter_ = ucnv_open(name.c_str(), &status);
    if (U_SUCCESS(status) && converter_)
      ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status) || !converter_)
      refuse(UnicodeString(u"XML parse error: unsupported encoding ") + UnicodeString::fromUTF8(name), 1);
    return true;
  }

  // 8-bit input: the states nearly every byte is in (text, a start tag and its
  // values) are walked in place, the others one byte at a time. Lines are
  // counted once a chunk is done, and where a tag starts only when it is refused
  // or still open at the chunk's end.
  bool bytes(const unsigned char* p, size_t size) {
    tagAt_ = SIZE_MAX;
    State state = state_;
    int count = count_;
    size_t i = 0;
    while (i < size) {
      if (state == kText) {
        i = skipTo(p, i, size, '<');
        if (i == size) break;
        state = kOpen;
        ++i;
      } else if (state == kOpen && p[i] != '!' && p[i] != '?' && p[i] != '/') {
        tagAt_ = i - (i > 0);  // the '<', in this chunk or just before it
        state = kTag;
        count = 0;
      } else if (state == kTag) {
        while (i < size && !kTagMarks[p[i]]) ++i;
        if (i == size) break;
        const unsigned char c = p[i++];
        if (c == '>') {
          state = kText;
        } else if (c != '=') {
          state = kTagQuote;
          quote_ = c;
        } else if (++count > kMaxAttributes) {
          return refuse(UnicodeString(u"XML parse error: too many attributes on one element"),
                        tagAt_ == SIZE_MAX ? tagLine_ : line_ + lines(p, tagAt_));
        }
      } else if (state == kTagQuote) {
        i = skipTo(p, i, size, static_cast<unsigned char>(quote_));
        if (i == size) break;
        state = kTag;
        ++i;
      } else if (state == kEndTag) {
        i = skipTo(p, i, size, '>');
        if (i == size) break;
        state = kText;
        ++i;
      } else {
        state_ = state;
        step(p[i++]);
        state = state_;
      }
    }
    state_ = state;
    count_ = count;
    if ((state == kTag || state == kTagQuote) && tagAt_ != SIZE_MAX)
      tagLine_ = line_ + lines(p, tagAt_);
    line_ += lines(p, size);
    return true;
  }

  // The index of the first c at i or after; size when there is none.
  static size_t skipTo(const unsigned char* p, size_t i, size_t size, unsigned char c) {
    const void* at = i < size ? std::memchr(p + i, c, size - i) : nullptr;
    return at ? static_cast<size_t>(static_cast<const unsigned char*>(at) - p) : size;
  }

  static int lines(const unsigned char* p, size_t size) {
    int n = 0;
    for (const void* at = std::memchr(p, '\n', size); at; ++n) {
      const size_t next = static_cast<size_t>(static_cast<const unsigned char*>(at) - p) + 1;
      at = next < size ? std::memchr(p + next, '\n', size - next) : nullptr;
    }
    return n;
  }

  static constexpr std::array<bool, 256> kTagMarks = [] {
    std::array<bool, 256> marks{};
    for (unsigned char c : {'=', '"', '\'', '>'}) marks[c] = true;
    return marks;
  }();

  // Decoded input: the characters the converter makes of it, passed on in UTF-8.
  bool converted(const unsigned char* p, size_t size, bool flush, std::string* out) {
    const char* source = reinterpret_cast<const char*>(p);
    const char* const end = source + size;
    UChar buffer[4096];
    for (;;) {
      UChar* target = buffer;
      UErrorCode status = U_ZERO_ERROR;
      ucnv_toUnicode(converter_, &target, buffer + 4096, &source, end, nullptr, flush, &status);
      for (const UChar* u = buffer; u < target; ++u)
        if (!character(*u, out)) return false;
      if (status == U_BUFFER_OVERFLOW_ERROR) continue;
      if (U_FAILURE(status))
        return refuse(UnicodeString(u"XML parse error: input conversion failed: bytes not in ") +
                          UnicodeString::fromUTF8(name_),
                      line_);
      return true;
    }
  }

  // One character, what is not ASCII as a byte of its own.
  bool character(UChar u, std::string* out) {
    if (out) {
      // A pair may come in two pieces of the converter's output.
      if (U16_IS_LEAD(u)) {
        if (lead_) append(*out, 0xFFFD);
        lead_ = u;
      } else if (U16_IS_TRAIL(u) && lead_) {
        append(*out, U16_GET_SUPPLEMENTARY(lead_, u));
        lead_ = 0;
      } else {
        if (lead_) append(*out, 0xFFFD), lead_ = 0;
        append(*out, U16_IS_SURROGATE(u) ? 0xFFFD : u);
      }
    }
    if (u == '\n') ++line_;
    if (state_ == kOpen) tagLine_ = line_;
    if (step(u > 0x7F ? 0x80 : u)) return true;
    overLine_ = tagLine_;
    failed_ = true;
    reason_ = UnicodeString(u"XML parse error: too many attributes on one element");
    return false;
  }

  static void append(std::string& out, UChar32 c) {
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    out.append(bytes, static_cast<size_t>(length));
  }

  bool step(uint32_t c) {
    switch (state_) {
      case kText:
        if (c == '<') state_ = kOpen;
        break;
      case kOpen:
        if (c == '!') state_ = kBang, bang_ = 0;
        else if (c == '?') state_ = kPI, last2_ = 0;
        else if (c == '/') state_ = kEndTag;
        else state_ = kTag, count_ = 0;
        break;
      case kBang: {
        // "<!--", "<![CDATA[" or a declaration.
        static constexpr char kCommentOpen[] = "--", kCDataOpen[] = "[CDATA[";
        const bool comment = bang_ < 2 && c == static_cast<unsigned char>(kCommentOpen[bang_]) && (bang_ == 0 || bangKind_ == 1);
        const bool cdata = bang_ < 7 && c == static_cast<unsigned char>(kCDataOpen[bang_]) && (bang_ == 0 || bangKind_ == 2);
        if (comment || cdata) {
          bangKind_ = comment ? 1 : 2;
          ++bang_;
          if (comment && bang_ == 2) state_ = kComment, last2_ = 0;
          if (cdata && bang_ == 7) state_ = kCData, last2_ = 0;
          break;
        }
        state_ = kDecl;
        return step(c);
      }
      case kComment:
      case kCData:
      case kPI: {
        const uint32_t end = state_ == kComment ? '-' : state_ == kCData ? ']' : '?';
        const bool two = state_ != kPI;
        if (c == '>' && (last2_ & 0xFF) == end && (!two || (last2_ >> 8) == end)) state_ = kText;
        last2_ = ((last2_ << 8) | (c & 0xFF)) & 0xFFFF;
        break;
      }
      case kDecl:
        if (c == '"' || c == '\'') state_ = kDeclQuote, quote_ = static_cast<int>(c);
        else if (c == '>') state_ = kText;
        else if (c == '<') state_ = kOpen;  // a declaration of the internal subset
        break;
      case kDeclQuote:
        if (c == static_cast<uint32_t>(quote_)) state_ = kDecl;
        break;
      case kEndTag:
        if (c == '>') state_ = kText;
        break;
      case kTag:
        if (c == '"' || c == '\'') {
          state_ = kTagQuote, quote_ = static_cast<int>(c);
        } else if (c == '=') {
          if (++count_ > kMaxAttributes) return false;
        } else if (c == '>') {
          state_ = kText;
        }
        break;
      case kTagQuote:
        if (c == static_cast<uint32_t>(quote_)) state_ = kTag;
        break;
    }
    return true;
  }

  State state_ = kText;
  Mode mode_ = kUndecided;
  std::string forced_;
  std::string head_;  // the first bytes, until the encoding is known
  UConverter* converter_ = nullptr;
  size_t skip_ = 0;    // bytes before what the converter reads (a byte order mark)
  std::string name_;  // the converter's encoding
  UChar lead_ = 0;    // the first half of a pair not yet passed on
  int quote_ = 0;
  int bang_ = 0, bangKind_ = 0;
  uint32_t last2_ = 0;
  int count_ = 0;
  int line_ = 1;      // where the input read so far ends (8-bit: where the chunk begins)
  int tagLine_ = 1;   // where the open start tag begins
  size_t tagAt_ = 0;  // 8-bit: its offset in the chunk, SIZE_MAX when it began before
  int overLine_ = -1;
  bool failed_ = false;
  bool raw_;
  UnicodeString reason_;
};

[[noreturn]] void tooManyAttributes(const UnicodeString& uri, int line) {
  parseError(UnicodeString(u"XML parse error: too many attributes on one element"), uri, line, -1);
}

// Warnings are never shown nor kept, so libxml2 need not format them (one for every
// element that declares a relative namespace name, say): off for this thread while it parses.
class WarningsOff {
public:
  WarningsOff() : saved_(xmlGetWarningsDefaultValue) { xmlGetWarningsDefaultValue = 0; }
  ~WarningsOff() { xmlGetWarningsDefaultValue = saved_; }
  WarningsOff(const WarningsOff&) = delete;
  WarningsOff& operator=(const WarningsOff&) = delete;

private:
  int saved_;
};

xmlParserInputPtr refuseEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }
void ignoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

std::string readAll(std::istream& in) {
  std::string bytes;
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    bytes.append(buf, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    throw QXError(QXXML_ERR_OPEN, UnicodeString(u"Cannot read the input stream."), UnicodeString(u"QXDocument::load"));
  }
  return bytes;
}

// Builds our nodes from a libxml2 tree: the parsed contents of internal
// entities, expanded within a budget wherever they are referenced. External
// entities give nothing.
class TreeBuilder {
public:
  TreeBuilder(xmlDocPtr doc, size_t budget, const UnicodeString& uri) : doc_(doc), budget_(budget), uri_(uri) {}

  void children(xmlNodePtr first, QXNode& parent, int depth) {
    if (depth > kMaxDepth) parseError(UnicodeString(u"XML nesting is too deep."), uri_, -1, -1);
    for (xmlNodePtr n = first; n; n = n->next) node(n, parent, depth);
  }

  void spend(size_t amount) {
    if (amount > budget_) parseError(UnicodeString(u"Entity expansion is too large."), uri_, -1, -1);
    budget_ -= amount;
  }

  // The element with its attributes, without children; parent is where it goes.
  QXPtr<QXElement> element(xmlNodePtr n, const QXNode& parent) {
    const xmlNs* ns = n->ns;
    QXPtr<QXElement> e(new QXElement(namespaceOf(ns, nullptr, parent, n->name), ns ? nameOf(ns->prefix) : QXName(),
                                     nameOf(n->name)));
    e->setSourceLineNumber(static_cast<int32_t>(xmlGetLineNo(n)));
    Seen seen;
    const QXName xmlnsNs = QXXmlUtil::getXmlnsNamespace();
    static const QXName xmlns(UnicodeString(u"xmlns"));
    for (xmlNsPtr d = n->nsDef; d; d = d->next) {
      if (!d->href) continue;  // libxml2's stand-in for a binding outside the entity (namespaceOf)
      QXValue value(fromXml(d->href));
      spend(textLength(value) + 1);  // as an attribute is
      if (d->prefix) put(*e, seen, xmlnsNs, xmlns, nameOf(d->prefix), std::move(value));
      else put(*e, seen, xmlnsNs, QXName(), xmlns, std::move(value));
    }
    int32_t count = 0;
    for (xmlAttrPtr a = n->properties; a; a = a->next) ++count;
    e->reserveAttributes(e->getAttributeCount() + count);
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
      const QXValue value = valueOf(a->children);
      spend(textLength(value) + 1);
      put(*e, seen, namespaceOf(a->ns, e.get(), parent, n->name), a->ns ? nameOf(a->ns->prefix) : QXName(),
          nameOf(a->name), value);
    }
    e->indexAttributes();
    return e;
  }

  // The namespace of a copied name. libxml2 builds an entity's content apart from the
  // document: a prefix (or the default namespace) bound outside the entity is given a
  // namespace of no name there (StreamBuilder::entityElementStarted). Such a name takes the
  // binding in scope where the copy goes (the element's own declarations, then the parent's),
  // as a name of the document does; where there is none the document is refused, as a
  // document with an undeclared prefix is.
  QXName namespaceOf(const xmlNs* ns, const QXElement* own, const QXNode& parent, const xmlChar* element) const {
    if (!ns) return QXName();
    if (ns->href) return nameOf(ns->href);
    const QXName prefix = nameOf(ns->prefix);
    QXName uri = own ? own->lookupNamespaceUri(prefix) : QXName();
    if (uri.isEmpty() && parent.isElementNode()) uri = static_cast<const QXElement&>(parent).lookupNamespaceUri(prefix);
    if (uri.isEmpty() && !prefix.isEmpty()) {
      parseError(UnicodeString(u"XML parse error: Namespace prefix ") + prefix.toString() + u" on " +
                     fromXml(element) + u" is not defined",
                 uri_, -1, -1);
    }
    return uri;
  }

  // setAttributeNS; seen holds a bit for each local name set so far, so that a name not seen
  // before is appended without a search. An element with many attributes keeps the set of its
  // names instead, so that each is found once however many came before: an open-addressed
  // table of the names' keys, on the stack for the attributes of an ordinary element.
  class Seen {
  public:
    uint64_t bits[4] = {0, 0, 0, 0};
    bool searching() const { return slots_ != nullptr; }
    // False when the key was there already.
    bool insert(uint64_t key) {
      if ((used_ + 1) * 2 > mask_ + 1) grow();
      const uint64_t stored = key + 1;
      if (stored == 0) return !std::exchange(top_, true);  // the one key that wraps to the free mark
      for (uint32_t i = slotOf(key);; i = (i + 1) & mask_) {
        if (slots_[i] == stored) return false;
        if (slots_[i] == 0) {
          slots_[i] = stored;
          ++used_;
          return true;
        }
      }
    }

  private:
    static constexpr uint32_t kLocalSlots = 128;
    uint32_t slotOf(uint64_t key) const {
      return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }
    void grow() {
      const uint32_t size = slots_ ? (mask_ + 1) * 2 : kLocalSlots;
      uint64_t* old = slots_;
      const uint32_t oldSize = slots_ ? mask_ + 1 : 0;
      std::unique_ptr<uint64_t[]> heap;
      uint64_t* fresh = local_;
      if (size > kLocalSlots) {
        heap = std::make_unique<uint64_t[]>(size);
        fresh = heap.get();
      }
      std::fill(fresh, fresh + size, uint64_t(0));
      slots_ = fresh;
      mask_ = size - 1;
      for (uint32_t i = 0; i < oldSize; ++i) {
        if (old[i] == 0) continue;
        uint32_t j = slotOf(old[i] - 1);
        while (slots_[j] != 0) j = (j + 1) & mask_;
        slots_[j] = old[i];
      }
      heap_ = std::move(heap);
    }
    uint64_t* slots_ = nullptr;
    uint32_t mask_ = 0;
    uint32_t used_ = 0;
    bool top_ = false;
    std::unique_ptr<uint64_t[]> heap_;
    uint64_t local_[kLocalSlots];
  };
  static constexpr int32_t kSearchedAttributes = 32;
  static uint64_t keyOf(const QXName& ns, const QXName& local) {
    return (uint64_t(static_cast<uint32_t>(ns.getNameEnum())) << 32) | static_cast<uint32_t>(local.getNameEnum());
  }
  static void put(QXElement& e, Seen& seen, const QXName& ns, const QXName& prefix, const QXName& local,
                  QXValue value) {
    bool again;
    if (!seen.searching() && e.getAttributeCount() >= kSearchedAttributes) {
      for (int32_t i = 0; i < e.getAttributeCount(); ++i) {
        const QXElement::Attribute* a = e.getAttributeAt(i);
        seen.insert(keyOf(a->namespaceUri, a->localName));
      }
    }
    if (seen.searching()) {
      again = !seen.insert(keyOf(ns, local));
    } else {
      const uint32_t n = static_cast<uint32_t>(local.getNameEnum());
      uint64_t& word = seen.bits[(n >> 6) & 3u];
      const uint64_t bit = uint64_t(1) << (n & 63u);
      again = (word & bit) && e.hasAttributeNS(ns, local);
      word |= bit;
    }
    if (again) e.setAttributeNS(ns, prefix, local, value);
    else e.appendAttributeNS(ns, prefix, local, std::move(value));
  }

  static size_t textLength(const QXValue& value) {
    const UnicodeString* text = value.peekText();
    return static_cast<size_t>(text ? text->length() : value.getStringValue().length());
  }

  // The value of an attribute's children in libxml2's tree, references expanded.
  QXValue valueOf(const xmlNode* children) {
    const bool plain = children && !children->next && children->type == XML_TEXT_NODE;
    if (plain) return valueOf(children->content);
    xmlChar* v = xmlNodeListGetString(doc_, children, 1);
    const QXValue value = valueOf(v);
    if (v) xmlFree(v);
    return value;
  }

  // An attribute's string value; short ones, which repeat, are made once and shared.
  QXValue valueOf(const xmlChar* text) {
    const char* s = text ? reinterpret_cast<const char*>(text) : "";
    return valueOf(s, std::strlen(s));
  }
  QXValue valueOf(const char* s, size_t length) {
    if (length > kShortValue) return longValueOf(s, length);
    uint64_t words[3] = {0, 0, 0};
    std::memcpy(words, s, length);
    const uint64_t mixed = (words[0] * 0x9E3779B97F4A7C15ull) ^ (words[1] * 0xC2B2AE3D27D4EB4Full) ^
                           (words[2] * 0x165667B19E3779F9ull) ^ length;
    if (!values_) values_ = std::make_unique<ShortValue[]>(kShortValues);
    ShortValue& slot = values_[(mixed * 0x9E3779B97F4A7C15ull) >> (64 - kShortValueBits)];
    if (slot.length == length && slot.words[0] == words[0] && slot.words[1] == words[1] && slot.words[2] == words[2])
      return slot.value;
    QXValue v(UnicodeString::fromUTF8(icu::StringPiece(s, static_cast<int32_t>(length))));
    slot.length = length;
    std::memcpy(slot.words, words, sizeof words);
    slot.value = v;
    return v;
  }

  // Longer values repeat too (a style written out in every box): a few are kept by hash.
  QXValue longValueOf(const char* s, size_t length) {
    const std::string_view text(s, length);
    if (length > kLongValue) return QXValue(UnicodeString::fromUTF8(icu::StringPiece(s, static_cast<int32_t>(length))));
    LongValue& slot = longValues_[std::hash<std::string_view>()(text) % kLongValues];
    if (slot.bytes == text) return slot.value;
    QXValue v(UnicodeString::fromUTF8(icu::StringPiece(s, static_cast<int32_t>(length))));
    slot.bytes.assign(s, length);
    slot.value = v;
    return v;
  }

  void setDocument(xmlDocPtr doc) { doc_ = doc; }

  // An entity's content is copied at every reference: each node it copies is charged as the
  // text its own memory would hold (besides its text and attribute values), a node skipped
  // one unit, so that entities of elements are bounded as entities of text are.
  static constexpr size_t kElementCost = sizeof(QXElement) / sizeof(UChar);
  static constexpr size_t kLeafCost = sizeof(QXTextNode) / sizeof(UChar);

  void node(xmlNodePtr n, QXNode& parent, int depth) {
    switch (n->type) {
      case XML_ELEMENT_NODE: {
        spend(kElementCost);
        QXPtr<QXElement> e = element(n, parent);
        parent.appendChild(e);
        children(n->children, *e, depth + 1);
        break;
      }
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        spend(kLeafCost);
        text(n->content, parent);
        break;
      case XML_ENTITY_REF_NODE:
        spend(1);
        reference(n->name, parent, depth);
        break;
      case XML_PI_NODE: {
        QXPtr<QXPINode> pi(new QXPINode(fromXml(n->name), fromXml(n->content)));
        spend(kLeafCost + static_cast<size_t>(pi->getTarget().length() + pi->getText().length()));
        parent.appendChild(pi);
        break;
      }
      default:
        spend(1);
        break;  // comments, the DTD, declarations
    }
  }

  void text(const xmlChar* content, QXNode& parent) {
    UnicodeString t = fromXml(content);
    if (t.isEmpty()) return;  // an empty entity's text: no node, as a save would give none
    spend(static_cast<size_t>(t.length()));
    parent.appendChildText(t);
  }

  // An entity reference: an internal entity's parsed content, or its text.
  void reference(const xmlChar* name, QXNode& parent, int depth) {
    xmlEntityPtr ent = xmlGetDocEntity(doc_, name);
    if (!ent || ent->etype != XML_INTERNAL_GENERAL_ENTITY) return;  // external: nothing
    if (ent->children) children(ent->children, parent, depth + 1);
    else if (ent->content) text(ent->content, parent);
  }

private:
  xmlDocPtr doc_;
  size_t budget_;
  UnicodeString uri_;
  static constexpr size_t kShortValue = 24;
  // Values made before, by their bytes (one a slot).
  static constexpr int kShortValueBits = 9;
  static constexpr size_t kShortValues = size_t(1) << kShortValueBits;
  struct ShortValue {
    size_t length = SIZE_MAX;
    uint64_t words[3] = {0, 0, 0};  // the bytes, zeros after them
    QXValue value;
  };
  std::unique_ptr<ShortValue[]> values_;
  static constexpr size_t kLongValue = 512;
  static constexpr size_t kLongValues = 61;
  struct LongValue {
    std::string bytes;
    QXValue value;
  };
  LongValue longValues_[kLongValues];
};

// Builds our nodes straight from the parser's events: libxml2 builds no tree
// of the document, only its DTD (for the entity declarations) and the parsed
// contents of internal entities, which it parses in contexts of their own
// with its own tree builder.
class StreamBuilder {
public:
  StreamBuilder(xmlParserCtxtPtr ctxt, QXNode& target, size_t budget, const UnicodeString& uri,
                const QXDocument::ElementHandler* handler)
      : ctxt_(ctxt), tree_(nullptr, budget, uri), uri_(uri), handler_(handler) {
    open_.push_back(&target);
    xmlSAXHandler* sax = ctxt->sax;
    sax->startElementNs = onStart;
    sax->endElementNs = onEnd;
    // One callback for both keeps all white space, as libxml2's own builder does.
    sax->characters = onText;
    sax->ignorableWhitespace = onText;
    sax->reference = onReference;
    sax->processingInstruction = onPI;
    sax->comment = onComment;
    sax->entityDecl = onEntityDecl;
    sax->attributeDecl = onAttributeDecl;
    sax->serror = onError;
    ctxt->_private = this;  // the context is freed before the builder
  }
  StreamBuilder(const StreamBuilder&) = delete;
  StreamBuilder& operator=(const StreamBuilder&) = delete;

  // A failure inside a callback, raised again once libxml2 has returned.
  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

private:
  // The builder of the context; none for an entity's content, which libxml2
  // parses in a context of its own (that may carry our pointer) and keeps as its tree.
  // The callbacks' argument is always a context: nobody sets another user data.
  static StreamBuilder* of(void* ctx) {
    StreamBuilder* self = ctx ? static_cast<StreamBuilder*>(static_cast<xmlParserCtxtPtr>(ctx)->_private) : nullptr;
    return self && static_cast<void*>(self->ctxt_) == ctx ? self : nullptr;
  }
  // The builder while it takes the document's content (not a failed one, nor the DTD's).
  static StreamBuilder* building(void* ctx) {
    StreamBuilder* self = of(ctx);
    return self && !self->failure_ && self->ctxt_->inSubset == 0 ? self : nullptr;
  }

  static void onStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                      int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                      const xmlChar** attributes) {
    StreamBuilder* self = of(ctx);
    if (!self) {
      xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                            attributes);
      entityElementStarted(static_cast<xmlParserCtxtPtr>(ctx), localname, prefix, uri, nbAttributes, attributes);
      return;
    }
    if (self->failure_) return;
    try {
      // Attributes defaulted by a DTD are left out, as libxml2's builder does.
      self->started(localname, prefix, uri, nbNamespaces, namespaces, nbAttributes - nbDefaulted, attributes);
    } catch (...) {
      self->fail();
    }
  }

  // An element of an entity's content, just built by libxml2 under a stand-in root: a name
  // whose prefix (or default namespace) is bound outside the entity comes without its
  // namespace; libxml2 declares the element's own prefix with no namespace name, an
  // attribute's it drops. Each such name is given a namespace of no name with its prefix, for
  // TreeBuilder to bind where the content is copied.
  static void entityElementStarted(xmlParserCtxtPtr ctxt, const xmlChar* localname, const xmlChar* prefix,
                                   const xmlChar* uri, int nbAttributes, const xmlChar** attributes) {
    xmlNodePtr e = ctxt ? ctxt->node : nullptr;
    if (!e || e->type != XML_ELEMENT_NODE || !xmlStrEqual(e->name, localname)) return;
    auto unbound = [e](const xmlChar* p) {
      for (xmlNsPtr d = e->nsDef; d; d = d->next)
        if (!d->href && xmlStrEqual(d->prefix, p)) return d;
      return xmlNewNs(e, nullptr, p);
    };
    if (uri && !e->ns) e->ns = unbound(prefix);
    xmlAttrPtr a = e->properties;
    for (int i = 0; i < nbAttributes && a; ++i, a = a->next) {
      const xmlChar** at = attributes + 5 * i;
      if (!xmlStrEqual(a->name, at[0]) && !(at[1] && !at[2])) return;  // not the list libxml2 made
      if (!at[1] || !at[2] || a->ns) continue;
      a->ns = unbound(at[1]);
    }
  }

  static void onEnd(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    StreamBuilder* self = of(ctx);
    if (!self) {
      xmlSAX2EndElementNs(ctx, localname, prefix, uri);
      return;
    }
    if (self->failure_) return;
    try {
      self->ended();
    } catch (...) {
      self->fail();
    }
  }

  static void onText(void* ctx, const xmlChar* text, int length) {
    StreamBuilder* self = building(ctx);
    if (!self) {
      if (!of(ctx)) xmlSAX2Characters(ctx, text, length);
      return;
    }
    // Outside the document element there is no text (libxml2 drops it too).
    if (self->open_.size() < 2 || length <= 0) return;
    try {
      UnicodeString t = UnicodeString::fromUTF8(icu::StringPiece(reinterpret_cast<const char*>(text), length));
      self->tree_.spend(static_cast<size_t>(t.length()));
      self->open_.back()->appendChildText(t);
    } catch (...) {
      self->fail();
    }
  }

  static void onReference(void* ctx, const xmlChar* name) {
    StreamBuilder* self = building(ctx);
    if (!self) {
      if (!of(ctx)) xmlSAX2Reference(ctx, name);
      return;
    }
    if (self->open_.size() < 2) return;
    try {
      self->tree_.setDocument(self->ctxt_->myDoc);
      self->tree_.reference(name, *self->open_.back(), static_cast<int>(self->open_.size()));
    } catch (...) {
      self->fail();
    }
  }

  static void onPI(void* ctx, const xmlChar* target, const xmlChar* data) {
    StreamBuilder* self = building(ctx);
    if (!self) {
      // Those of the DTD go to libxml2's DTD node, which is not copied.
      if (!of(ctx) || !of(ctx)->failure_) xmlSAX2ProcessingInstruction(ctx, target, data);
      return;
    }
    try {
      QXPtr<QXPINode> pi(new QXPINode(fromXml(target), fromXml(data)));
      self->open_.back()->appendChild(pi);
    } catch (...) {
      self->fail();
    }
  }

  // Errors are never printed. libxml2 parses an entity's content in a context of its own and
  // keeps a namespace error there, so the document's context still reads as namespace-well-formed:
  // such an error (the context is libxml2's, its private data ours, copied from the document's)
  // refuses the document at once, as the same element outside an entity is refused, before a
  // handler sees the element.
  static void onError(void*, xmlErrorPtr e) {
    if (!e || e->domain != XML_FROM_NAMESPACE || e->level < XML_ERR_ERROR || !e->ctxt) return;
    auto* ctxt = static_cast<xmlParserCtxtPtr>(e->ctxt);
    auto* self = static_cast<StreamBuilder*>(ctxt->_private);
    if (!self || ctxt == self->ctxt_ || self->failure_) return;
    UnicodeString message =
        e->message ? fromXml(reinterpret_cast<const xmlChar*>(e->message)) : UnicodeString(u"namespace error");
    message.trim();
    const int line = self->ctxt_->input ? self->ctxt_->input->line : -1;
    try {
      parseError(UnicodeString(u"XML parse error: ") + message, self->uri_, line, -1);
    } catch (const QXError&) {
      self->fail();
    }
  }

  // An internal entity's elements count as those of the document: its text is
  // scanned as it is declared, before any reference parses it.
  static void onEntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                           const xmlChar* systemId, xmlChar* content) {
    xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
    StreamBuilder* self = of(ctx);
    if (!self || self->failure_ || type != XML_INTERNAL_GENERAL_ENTITY || !content) return;
    AttributeCounter counter("UTF-8");  // libxml2 keeps an entity's text in UTF-8
    const char* text = reinterpret_cast<const char*>(content);
    if (counter.feed(text, std::strlen(text))) return;
    try {
      tooManyAttributes(self->uri_, self->ctxt_->input ? self->ctxt_->input->line : -1);
    } catch (const QXError&) {
      self->fail();
    }
  }

  // Attributes a DTD gives an element by default are added by libxml2 to every start tag
  // of it, each compared with all the tag's others, while the builder drops them: a few
  // for each element are allowed, so that a DTD costs no more than its own size.
  static constexpr size_t kMaxDefaulted = 16;
  static void onAttributeDecl(void* ctx, const xmlChar* element, const xmlChar* name, int type, int def,
                              const xmlChar* defaultValue, xmlEnumerationPtr tree) {
    StreamBuilder* self = of(ctx);
    if (self && !self->failure_ && element && name && defaultValue && def != XML_ATTRIBUTE_IMPLIED &&
        def != XML_ATTRIBUTE_REQUIRED) {
      std::unordered_set<std::string>& names = self->defaulted_[reinterpret_cast<const char*>(element)];
      const bool first = names.insert(reinterpret_cast<const char*>(name)).second;
      // A namespace declaration given by default (the first declaration of it counts).
      static const xmlChar kXmlns[] = "xmlns";
      const bool declaration = xmlStrEqual(name, kXmlns) || xmlStrncmp(name, BAD_CAST "xmlns:", 6) == 0;
      if (first && declaration) {
        self->defaultNs_[reinterpret_cast<const char*>(element)].push_back(
            {name[5] == ':' ? std::string(reinterpret_cast<const char*>(name) + 6) : std::string(),
             name[5] == ':', reinterpret_cast<const char*>(defaultValue)});
        self->lastDefaults_ = {};
        // libxml2 does not check a declaration it adds by default as it checks a written one:
        // the element that gets it is refused as it would be with the declaration written.
        if (name[5] == ':' && !QXXmlUtil::isNCName(fromXml(name + 6)))
          self->badDefaultNs_.emplace(reinterpret_cast<const char*>(element),
                                      UnicodeString(u"Failed to parse QName '") + fromXml(name) + u"'");
        else if (name[5] == ':' && !*defaultValue)
          self->badDefaultNs_.emplace(reinterpret_cast<const char*>(element),
                                      fromXml(name) + u": Empty XML namespace is not allowed");
      }
      if (names.size() > kMaxDefaulted) {
        if (tree) xmlFreeEnumeration(tree);
        try {
          parseError(UnicodeString(u"XML parse error: too many attributes with defaults on element ") +
                         fromXml(element),
                     self->uri_, self->ctxt_->input ? self->ctxt_->input->line : -1, -1);
        } catch (const QXError&) {
          self->fail();
        }
        return;
      }
    }
    xmlSAX2AttributeDecl(ctx, element, name, type, def, defaultValue, tree);
  }

  static void onComment(void* ctx, const xmlChar* text) {
    // The document's comments are passed over.
    if (!of(ctx)) xmlSAX2Comment(ctx, text);
  }

  void fail() {
    failure_ = std::current_exception();
    xmlStopParser(ctxt_);
  }

  // An interned name for a string of libxml2's dictionary, which lives as long as the
  // parser: each spelling is looked up once by its address.
  QXName name(const xmlChar* s) {
    if (!s) return QXName();
    const uint64_t at = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(s));
    const size_t i = static_cast<size_t>((at * 0x9E3779B97F4A7C15ull) >> (64 - kNameBits)) & ~size_t(1);
    // Two ways: a spelling goes to the first slot of its pair, the one there moves to the second.
    if (names_[i].at == s) return names_[i].name;
    if (names_[i + 1].at == s) return names_[i + 1].name;
    const QXName n(reinterpret_cast<const char*>(s));
    if (ctxt_->dict && xmlDictOwns(ctxt_->dict, s) == 1) {
      names_[i + 1] = names_[i];
      names_[i] = Name{s, n};
    }
    return n;
  }
  // A name with an undeclared prefix: "prefix:local" in no namespace, as libxml2's builder
  // makes it (the document is refused for it).
  QXName qualified(const xmlChar* prefix, const xmlChar* local) {
    return QXXmlUtil::makeQName(name(prefix), name(local));
  }

  void started(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
               const xmlChar** namespaces, int nbAttributes, const xmlChar** attributes) {
    if (static_cast<int>(open_.size()) > kMaxDepth) parseError(UnicodeString(u"XML nesting is too deep."), uri_, -1, -1);
    QXPtr<QXElement> e = prefix && !uri ? QXPtr<QXElement>(new QXElement(QXName(), QXName(), qualified(prefix, localname)))
                                        : QXPtr<QXElement>(new QXElement(name(uri), uri ? name(prefix) : QXName(), name(localname)));
    // libxml2 keeps lines of up to 16 bits in its nodes.
    const int line = ctxt_->linenumbers && ctxt_->input ? std::min(ctxt_->input->line, 65535) : 0;
    e->setSourceLineNumber(line);
    const std::vector<DefaultNs>* defaults = defaultNs_.empty() ? nullptr : defaultNamespaces(localname, prefix);
    if (defaults && !badDefaultNs_.empty()) refuseBadDefaults(localname, prefix);
    // Room for the declarations too, unless the DTD's defaults are among them (kept once).
    e->reserveAttributes((defaults ? 0 : std::max(nbNamespaces, 0)) + std::max(nbAttributes, 0));
    TreeBuilder::Seen seen;
    static const QXName xmlnsNs = QXXmlUtil::getXmlnsNamespace();
    static const QXName xmlns(UnicodeString(u"xmlns"));
    static const xmlChar kXml[] = "xml";
    scopeMarks_.push_back(scope_.size());
    // The same declarations as the last element's, all of them dropped there, under the same
    // bindings: dropped again without a look (a DTD's defaults on a run of siblings).
    const bool again = defaults && nbNamespaces > 0 && dropped_.stamp == scopeStamp_ && dropped_.defaults == defaults &&
                       dropped_.list.size() == 2 * static_cast<size_t>(nbNamespaces) &&
                       std::equal(dropped_.list.begin(), dropped_.list.end(), namespaces);
    bool allDropped = defaults && open_.size() >= 2;
    for (int i = 0; i < nbNamespaces && !again; ++i) {
      const xmlChar* p = namespaces[2 * i];
      const xmlChar* href = namespaces[2 * i + 1];
      if (p && xmlStrEqual(p, kXml)) continue;  // predefined: libxml2 declares nothing
      // A declaration the DTD gives every such element is kept once: not again where it is in
      // force already, and (a prefix bound nowhere above) on the document element, where it is
      // in force for all that follows.
      if (defaults && open_.size() >= 2 && isDefault(*defaults, p, href)) {
        const xmlChar* now = nullptr;
        const bool bound = inForce(p, now);
        if (bound && xmlStrEqual(now, href)) continue;
        QXNode* root = open_[0]->isElementNode() ? nullptr : open_[1];
        if (!bound && p && root) {
          QXValue value(fromXml(href));
          tree_.spend(TreeBuilder::textLength(value) + 1);
          // Bound nowhere in force, so declared nowhere on the document element yet.
          static_cast<QXElement*>(root)->appendAttributeNS(xmlnsNs, xmlns, name(p), std::move(value));
          hoisted_.emplace(key(p), href);
          ++scopeStamp_;
          allDropped = false;
          continue;
        }
      }
      allDropped = false;
      // Counted as the attributes are.
      QXValue value(fromXml(href));
      tree_.spend(TreeBuilder::textLength(value) + 1);
      if (p) TreeBuilder::put(*e, seen, xmlnsNs, xmlns, name(p), std::move(value));
      else TreeBuilder::put(*e, seen, xmlnsNs, QXName(), xmlns, std::move(value));
      bind(p, href);
      ++scopeStamp_;
    }
    if (allDropped && !again && nbNamespaces > 0) {
      dropped_.stamp = scopeStamp_;
      dropped_.defaults = defaults;
      dropped_.list.assign(namespaces, namespaces + 2 * nbNamespaces);
    }
    for (int i = 0; i < nbAttributes; ++i) {
      const xmlChar** a = attributes + 5 * i;
      QXValue value = attributeValue(a[3], a[4]);
      tree_.spend(TreeBuilder::textLength(value) + 1);
      if (a[1] && !a[2]) TreeBuilder::put(*e, seen, QXName(), QXName(), qualified(a[1], a[0]), std::move(value));
      else TreeBuilder::put(*e, seen, name(a[2]), a[2] ? name(a[1]) : QXName(), name(a[0]), std::move(value));
    }
    e->indexAttributes();
    open_.back()->appendChild(e);
    open_.push_back(e.get());
  }

  // An attribute's value from the parser. One with references comes as libxml2 leaves it
  // for its tree ("&#38;" for an ampersand, entity references as written, the text ended
  // by a 0); it is resolved as libxml2's builder and tree do.
  QXValue attributeValue(const xmlChar* value, const xmlChar* end) {
    if (!value || !end || end < value) return tree_.valueOf(static_cast<const xmlChar*>(nullptr));
    const size_t length = static_cast<size_t>(end - value);
    if (!std::memchr(value, '&', length) || *end != 0)
      return tree_.valueOf(reinterpret_cast<const char*>(value), length);
    tree_.setDocument(ctxt_->myDoc);
    xmlNodePtr list = xmlStringLenGetNodeList(ctxt_->myDoc, value, static_cast<int>(length));
    try {
      const QXValue v = tree_.valueOf(list);
      xmlFreeNodeList(list);
      return v;
    } catch (...) {
      xmlFreeNodeList(list);
      throw;
    }
  }

  void ended() {
    if (open_.size() < 2) return;
    QXElement* e = static_cast<QXElement*>(open_.back());
    open_.pop_back();
    if (scope_.size() != scopeMarks_.back()) unbindTo(scopeMarks_.back()), ++scopeStamp_;
    scopeMarks_.pop_back();
    if (handler_ && *handler_ && (*handler_)(*e, static_cast<int32_t>(open_.size()) - 1)) {
      QXPtr<QXNode> keep(e);
      open_.back()->removeChild(e);
    }
  }

  xmlParserCtxtPtr ctxt_;
  TreeBuilder tree_;
  UnicodeString uri_;
  const QXDocument::ElementHandler* handler_;
  // The open elements (the target first).
  std::vector<QXNode*> open_;
  std::exception_ptr failure_;
  // The names of the attributes with defaults, by element.
  std::unordered_map<std::string, std::unordered_set<std::string>> defaulted_;
  // The namespace declarations among them, by element: prefix (none for the default
  // namespace) and namespace name.
  struct DefaultNs {
    std::string prefix;
    bool prefixed;
    std::string uri;
    // libxml2's dictionary strings found equal to them (it hands the same ones on each time).
    mutable const xmlChar* prefixAt = nullptr;
    mutable const xmlChar* uriAt = nullptr;
  };
  std::unordered_map<std::string, std::vector<DefaultNs>> defaultNs_;
  // The elements whose defaults hold a declaration the namespace rules refuse, with the reason.
  std::unordered_map<std::string, UnicodeString> badDefaultNs_;
  void refuseBadDefaults(const xmlChar* local, const xmlChar* prefix) const {
    std::string key;
    if (prefix) key.append(reinterpret_cast<const char*>(prefix)).push_back(':');
    key.append(reinterpret_cast<const char*>(local));
    const auto it = badDefaultNs_.find(key);
    if (it != badDefaultNs_.end())
      parseError(UnicodeString(u"XML parse error: ") + it->second, uri_,
                 ctxt_->input ? ctxt_->input->line : -1, -1);
  }
  // The last element name looked up there (libxml2's dictionary strings) and its answer.
  struct LastDefaults {
    const xmlChar* local = nullptr;
    const xmlChar* prefix = nullptr;
    const std::vector<DefaultNs>* found = nullptr;
  } lastDefaults_;
  // The declarations the built tree holds on the open elements, in order (scopeMarks_: where
  // each element's begin), each with the one of its prefix it hides; the innermost of each
  // prefix by its text; those moved to the document element, by prefix. libxml2's strings
  // (its dictionary's, which live as long as the parser); the default namespace's prefix "".
  static constexpr size_t kNoBinding = SIZE_MAX;
  struct Binding {
    const xmlChar* prefix;
    const xmlChar* uri;
    size_t hidden;
  };
  std::vector<Binding> scope_;
  std::unordered_map<std::string_view, size_t> innermost_;
  std::unordered_map<std::string_view, const xmlChar*> hoisted_;
  std::vector<size_t> scopeMarks_;
  // Changes with scope_ and hoisted_; the last element's declarations when all were dropped.
  uint64_t scopeStamp_ = 0;
  struct Dropped {
    uint64_t stamp = ~uint64_t(0);
    const std::vector<DefaultNs>* defaults = nullptr;  // the element's, by name
    std::vector<const xmlChar*> list;
  } dropped_;

  const std::vector<DefaultNs>* defaultNamespaces(const xmlChar* local, const xmlChar* prefix) {
    if (lastDefaults_.local == local && lastDefaults_.prefix == prefix && local) return lastDefaults_.found;
    std::string key;
    if (prefix) key.append(reinterpret_cast<const char*>(prefix)).push_back(':');
    key.append(reinterpret_cast<const char*>(local));
    const auto it = defaultNs_.find(key);
    const std::vector<DefaultNs>* found = it == defaultNs_.end() ? nullptr : &it->second;
    const bool interned = ctxt_->dict && xmlDictOwns(ctxt_->dict, local) == 1 &&
                          (!prefix || xmlDictOwns(ctxt_->dict, prefix) == 1);
    if (interned) lastDefaults_ = LastDefaults{local, prefix, found};
    return found;
  }
  bool isDefault(const std::vector<DefaultNs>& defaults, const xmlChar* prefix, const xmlChar* uri) const {
    if (!uri) return false;
    for (const DefaultNs& d : defaults)
      if (d.uriAt == uri && d.prefixAt == prefix && (prefix || !d.prefixed)) return true;
    for (const DefaultNs& d : defaults) {
      if (d.prefixed != (prefix != nullptr) || (prefix && !xmlStrEqual(BAD_CAST d.prefix.c_str(), prefix)) || !xmlStrEqual(BAD_CAST d.uri.c_str(), uri))
        continue;
      if (ctxt_->dict && (!prefix || xmlDictOwns(ctxt_->dict, prefix) == 1) && xmlDictOwns(ctxt_->dict, uri) == 1)
        d.prefixAt = prefix, d.uriAt = uri;
      return true;
    }
    return false;
  }
  static std::string_view key(const xmlChar* prefix) {
    return prefix ? std::string_view(reinterpret_cast<const char*>(prefix)) : std::string_view();
  }
  void bind(const xmlChar* prefix, const xmlChar* uri) {
    const auto [it, added] = innermost_.try_emplace(key(prefix), scope_.size());
    scope_.push_back(Binding{prefix, uri, added ? kNoBinding : it->second});
    if (!added) it->second = scope_.size() - 1;
  }
  // Closes the declarations from the mark on, innermost first.
  void unbindTo(size_t mark) {
    while (scope_.size() > mark) {
      const Binding& b = scope_.back();
      if (b.hidden == kNoBinding) innermost_.erase(key(b.prefix));
      else innermost_[key(b.prefix)] = b.hidden;
      scope_.pop_back();
    }
  }
  // The namespace the tree binds the prefix to at the open element; false when none.
  bool inForce(const xmlChar* prefix, const xmlChar*& uri) const {
    const std::string_view k = key(prefix);
    if (const auto it = innermost_.find(k); it != innermost_.end()) return uri = scope_[it->second].uri, true;
    if (const auto it = hoisted_.find(k); it != hoisted_.end()) return uri = it->second, true;
    return false;
  }
  struct Name {
    const xmlChar* at = nullptr;
    QXName name;
  };
  static constexpr int kNameBits = 9;
  Name names_[size_t(1) << kNameBits];
};


// The input of a parser reading in steps: read from the stream, scanned, and handed
// on as the scan passes it (decoded where it decodes).
struct StreamReader {
  std::istream* in = nullptr;
  uint64_t* read = nullptr;
  bool failed = false;   // the stream could not be read
  bool refused = false;  // the scan refused what came
  bool ended = false;
  std::optional<AttributeCounter> attributes;
  std::string pending;  // what the parser has still to read of the bytes scanned
  size_t at = 0;

  // Reads on until something can be handed on or the input ends; false once it cannot go on.
  bool fill() {
    char chunk[16384];
    while (at == pending.size() && !ended && !failed && !refused) {
      pending.clear();
      at = 0;
      in->read(chunk, sizeof chunk);
      if (in->bad()) {
        failed = true;
        break;
      }
      const size_t n = static_cast<size_t>(in->gcount());
      *read += n;
      bool ok = attributes->feed(chunk, n, &pending);
      if (ok && !*in) {
        ended = true;
        ok = attributes->finish(&pending);
      }
      refused = !ok;
    }
    return !failed && !refused;
  }
};

int readInput(void* context, char* buffer, int length) {
  auto* r = static_cast<StreamReader*>(context);
  if (length <= 0) return 0;
  // A start tag with too many attributes ends the input before libxml2 reads it.
  if (!r->fill()) return -1;
  const size_t n = std::min(static_cast<size_t>(length), r->pending.size() - r->at);
  std::memcpy(buffer, r->pending.data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

int closeInput(void*) { return 0; }

}  // namespace

// ---- QXXmlParser ----

QXXmlParser::QXXmlParser() = default;
QXXmlParser::~QXXmlParser() = default;

void QXXmlParser::setFeature(int feature, bool on) {
  if (feature < 0 || feature > 31) return;
  if (on) features_ |= 1u << feature;
  else features_ &= ~(1u << feature);
}

bool QXXmlParser::getFeature(int feature) const {
  return feature >= 0 && feature <= 31 && (features_ & (1u << feature)) != 0;
}

void QXXmlParser::parseInto(const std::string& bytes, const UnicodeString& uri, QXNode& target) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) parseError(UnicodeString(u"XML input is too large."), uri, -1, -1);
  parse(&bytes, nullptr, bytes.size(), uri, target, nullptr);
}

void QXXmlParser::parseStream(std::istream& in, uint64_t size, const UnicodeString& uri, QXNode& target,
                              const QXDocument::ElementHandler& handler) {
  parse(nullptr, &in, size, uri, target, &handler);
}

void QXXmlParser::parse(const std::string* bytes, std::istream* in, uint64_t size, const UnicodeString& uri,
                        QXNode& target, const QXDocument::ElementHandler* handler) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) throw std::bad_alloc();
  // Errors are read back from the context, never printed (the builder's handler); nothing
  // outside the input is ever loaded.
  ctxt->sax->resolveEntity = refuseEntity;
  ctxt->sax->externalSubset = ignoreExternalSubset;
  std::string url;
  uri.toUTF8String(url);
  std::string enc;
  encoding_.toUTF8String(enc);
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  const size_t budget = static_cast<size_t>(std::min<uint64_t>(size, SIZE_MAX / 8)) * 4 + (size_t(1) << 20);
  StreamBuilder builder(ctxt, target, budget, uri, handler);
  streamRead_ = 0;
  streamSize_ = in ? size : 0;
  auto refused = [&](const AttributeCounter& attributes) {
    xmlFreeParserCtxt(ctxt);
    parseError(attributes.reason(), uri, attributes.line(), -1);
  };
  // What libxml2 reads: the input, or the UTF-8 the scan decoded it into.
  std::string decoded;
  const std::string* input = bytes;
  bool decodes = false;
  StreamReader reader;
  if (bytes) {
    AttributeCounter attributes(enc);
    if (!attributes.feed(bytes->data(), bytes->size(), &decoded) || !attributes.finish(&decoded))
      refused(attributes);
    decodes = attributes.decodes();
    if (decodes) input = &decoded;
  } else {
    reader.in = in;
    reader.read = &streamRead_;
    reader.attributes.emplace(enc, true);
    // The encoding is known once the first bytes are handed on.
    if (!reader.fill() && reader.refused) refused(*reader.attributes);
    decodes = reader.attributes->decodes();
  }
  // Told the encoding, or given UTF-8, libxml2 keeps to it whatever the declaration says.
  if (decodes) enc = "UTF-8";
  if (!enc.empty()) options |= XML_PARSE_IGNORE_ENC;
  if (input && input->size() > static_cast<size_t>(INT_MAX)) {
    xmlFreeParserCtxt(ctxt);
    parseError(UnicodeString(u"XML input is too large."), uri, -1, -1);
  }
  const WarningsOff quiet;
  xmlDocPtr doc = bytes ? xmlCtxtReadMemory(ctxt, input->data(), static_cast<int>(input->size()),
                                            url.empty() ? nullptr : url.c_str(), enc.empty() ? nullptr : enc.c_str(),
                                            options)
                        : xmlCtxtReadIO(ctxt, readInput, closeInput, &reader, url.empty() ? nullptr : url.c_str(),
                                        enc.empty() ? nullptr : enc.c_str(), options);
  if (reader.refused) {
    if (doc) xmlFreeDoc(doc);
    refused(*reader.attributes);
  }
  try {
    builder.rethrow();
  } catch (...) {
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    throw;
  }
  if (reader.failed) {
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    throw QXError(QXXML_ERR_OPEN, UnicodeString(u"Cannot read the input stream."), UnicodeString(u"QXDocument::load"));
  }
  bool ok = doc && ctxt->wellFormed && ctxt->nsWellFormed;
  if (!ok) {
    xmlErrorPtr e = xmlCtxtGetLastError(ctxt);
    UnicodeString msg(u"XML parse error");
    int line = -1, col = -1;
    if (e && e->message) {
      UnicodeString m = fromXml(reinterpret_cast<const xmlChar*>(e->message));
      m.trim();
      msg += u": ";
      msg += m;
      line = e->line;
      col = e->int2;
    }
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    parseError(msg, uri, line, col);
  }
  xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
}

void QXXmlParser::setInput(const UnicodeString& uri, const UnicodeString& encoding, const UnicodeString& baseUri) {
  closeStream();
  QXUri u = baseUri.isEmpty() ? QXUri(uri, QXUri::AUTO_STRING) : QXUri(QXUri(baseUri, QXUri::AUTO_STRING), uri, QXUri::AUTO_STRING);
  UnicodeString why;
  std::unique_ptr<std::istream> in(u.getIStream(nullptr, &why));
  if (!in) {
    throw QXError(QXXML_ERR_OPEN, UnicodeString(u"Cannot open file: ") + u.toString() + u"\n" + why,
                  UnicodeString(u"QXXmlParser::setInput"), -1, -1, u.toString());
  }
  encoding_ = encoding;
  QXPtr<QXDocument> doc(new QXDocument);
  parseInto(readAll(*in), u.toString(), *doc);
  doc_ = doc;
  walk_ = QXTreeIterator(doc_, nullptr, false, QXTreeIterator::PRE_POST_ORDER);
  event_ = START_DOCUMENT;
}

void QXXmlParser::setInput(std::istream& in, const UnicodeString& encoding, const UnicodeString& baseUri) {
  closeStream();
  encoding_ = encoding;
  QXPtr<QXDocument> doc(new QXDocument);
  parseInto(readAll(in), baseUri, *doc);
  doc_ = doc;
  walk_ = QXTreeIterator(doc_, nullptr, false, QXTreeIterator::PRE_POST_ORDER);
  event_ = START_DOCUMENT;
}

void QXXmlParser::closeStream() {
  doc_ = nullptr;
  walk_ = QXTreeIterator();
  event_ = END_DOCUMENT;
  depth_ = 0;
  attrIndex_.clear();
}

QXXmlParser::EventType QXXmlParser::next() {
  if (!doc_) return event_ = END_DOCUMENT;
  if (event_ == END_TAG) --depth_;
  attrIndex_.clear();
  for (;;) {
    QXNode* n = walk_.nextNode();
    if (!n || n == doc_.get()) {
      if (n && !walk_.atPostVisit()) continue;  // entering the document
      doc_ = nullptr;
      depth_ = 0;
      return event_ = END_DOCUMENT;
    }
    switch (n->getNodeType()) {
      case QXNode::ELEMENT_NODE:
        if (walk_.atPostVisit()) return event_ = END_TAG;
        ++depth_;
        {
          const QXElement* e = static_cast<const QXElement*>(n);
          const QXName xmlnsNs = QXXmlUtil::getXmlnsNamespace();
          for (int32_t i = 0; i < e->getAttributeCount(); ++i)
            if (e->getAttributeAt(i)->namespaceUri != xmlnsNs) attrIndex_.push_back(i);
        }
        return event_ = START_TAG;
      case QXNode::TEXT_NODE:
        if (!walk_.atPostVisit()) return event_ = TEXT;
        break;
      case QXNode::PROCESSING_INSTRUCTION_NODE:
        if (!walk_.atPostVisit()) return event_ = PROCESSING_INSTRUCTION;
        break;
      default:
        break;
    }
  }
}

const QXElement* QXXmlParser::currentElement() const {
  if (!doc_ || (event_ != START_TAG && event_ != END_TAG)) return nullptr;
  return static_cast<const QXElement*>(walk_.getCurrentNode());
}

QXName QXXmlParser::getName() const {
  if (const QXElement* e = currentElement()) return e->getLocalName();
  if (doc_ && event_ == PROCESSING_INSTRUCTION) return walk_.getCurrentNode()->getLocalName();
  return QXName();
}

QXName QXXmlParser::getPrefix() const {
  const QXElement* e = currentElement();
  return e ? e->getPrefix() : QXName();
}

QXName QXXmlParser::getNamespace() const {
  const QXElement* e = currentElement();
  return e ? e->getNamespaceUri() : QXName();
}

bool QXXmlParser::isEmptyElementTag() const {
  const QXElement* e = currentElement();
  return e && event_ == START_TAG && !e->hasChildNodes();
}

int32_t QXXmlParser::getAttributeCount() const {
  return event_ == START_TAG && doc_ ? static_cast<int32_t>(attrIndex_.size()) : -1;
}

QXName QXXmlParser::getAttributeName(int32_t index) const {
  const QXElement* e = currentElement();
  if (!e || index < 0 || index >= static_cast<int32_t>(attrIndex_.size())) return QXName();
  return e->getAttributeAt(attrIndex_[static_cast<size_t>(index)])->localName;
}

QXName QXXmlParser::getAttributePrefix(int32_t index) const {
  const QXElement* e = currentElement();
  if (!e || index < 0 || index >= static_cast<int32_t>(attrIndex_.size())) return QXName();
  return e->getAttributeAt(attrIndex_[static_cast<size_t>(index)])->prefix;
}

QXName QXXmlParser::getAttributeNamespace(int32_t index) const {
  const QXElement* e = currentElement();
  if (!e || index < 0 || index >= static_cast<int32_t>(attrIndex_.size())) return QXName();
  return e->getAttributeAt(attrIndex_[static_cast<size_t>(index)])->namespaceUri;
}

UnicodeString QXXmlParser::getAttributeValue(int32_t index) const {
  const QXElement* e = currentElement();
  if (!e || index < 0 || index >= static_cast<int32_t>(attrIndex_.size())) return UnicodeString();
  return e->getAttributeAt(attrIndex_[static_cast<size_t>(index)])->value.getStringValue();
}

UnicodeString QXXmlParser::getAttributeValue(const QXName& namespaceUri, const QXName& localName) const {
  const QXElement* e = currentElement();
  if (!e || event_ != START_TAG) return UnicodeString();
  return e->getAttributeNS(namespaceUri, localName).getStringValue();
}

UnicodeString QXXmlParser::getText() const {
  if (!doc_ || (event_ != TEXT && event_ != PROCESSING_INSTRUCTION)) return UnicodeString();
  return walk_.getCurrentNode()->getText();
}

bool QXXmlParser::isWhitespace() const {
  if (event_ != TEXT) return false;
  UnicodeString t = getText();
  for (int32_t i = 0; i < t.length(); ++i) {
    UChar c = t.charAt(i);
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

int32_t QXXmlParser::getLineNumber() const {
  const QXElement* e = currentElement();
  return e ? e->getSourceLineNumber() : -1;
}

UnicodeString QXXmlParser::getPositionDescription() const {
  static const char16_t* kNames[] = {u"START_DOCUMENT", u"END_DOCUMENT", u"START_TAG", u"END_TAG",
                                     u"TEXT", u"CDSECT", u"ENTITY_REF", u"IGNORABLE_WHITESPACE",
                                     u"PROCESSING_INSTRUCTION", u"COMMENT", u"DOCDECL"};
  UnicodeString s(kNames[event_]);
  if (const QXElement* e = currentElement()) {
    s += u" ";
    s += e->getNodeName().toString();
    if (e->getSourceLineNumber() > 0) {
      s += u" @";
      s += UnicodeString::fromUTF8(std::to_string(e->getSourceLineNumber()));
    }
  }
  return s;
}

QXPtr<QXXmlParser> QXXmlUtil::createXmlParser() { return QXPtr<QXXmlParser>(new QXXmlParser); }

// ---- QXDocument loading ----

QXDocument::QXDocument() { QXNameTable::addRefSharedNameTable(); }

QXDocument::~QXDocument() {
  removeAllChildNodes();
  QXNameTable::releaseSharedNameTable();
}

QXXmlParser* QXDocument::getParser() {
  if (!parser_) parser_ = QXXmlUtil::createXmlParser();
  return parser_;
}

void QXDocument::loadBytes(const std::string& bytes, const UnicodeString& uri, QXNode* parent) {
  QXPtr<QXDocument> parsed(new QXDocument);
  getParser()->parseInto(bytes, uri, *parsed);
  QXNode* target = parent ? parent : this;
  if (!parent) {
    removeAllChildNodes();
    uri_ = uri;
  }
  while (QXNode* c = parsed->getFirstChild()) target->appendChild(c);
}

void QXDocument::load(const UnicodeString& path, QXNode* parent) { load(QXUri(path, QXUri::AUTO_STRING), parent); }

void QXDocument::load(const QXUri& uri, QXNode* parent) {
  UnicodeString why;
  std::unique_ptr<std::istream> in(uri.getIStream(nullptr, &why));
  if (!in) {
    throw QXError(QXXML_ERR_OPEN, UnicodeString(u"Cannot open file: ") + uri.toString() + u"\n" + why,
                  UnicodeString(u"QXDocument::load"), -1, -1, uri.toString());
  }
  loadBytes(readAll(*in), uri.toString(), parent);
}

void QXDocument::load(std::istream& in, QXNode* parent) { loadBytes(readAll(in), UnicodeString(), parent); }

void QXDocument::loadEach(const UnicodeString& path, const ElementHandler& handler) {
  const QXUri uri(path, QXUri::AUTO_STRING);
  UnicodeString why;
  std::unique_ptr<std::istream> in(uri.getIStream(nullptr, &why));
  if (!in) {
    throw QXError(QXXML_ERR_OPEN, UnicodeString(u"Cannot open file: ") + uri.toString() + u"\n" + why,
                  UnicodeString(u"QXDocument::load"), -1, -1, uri.toString());
  }
  // The size bounds what entities may expand to, as for a file read whole.
  in->seekg(0, std::ios::end);
  const std::streamoff end = in->tellg();
  in->clear();
  in->seekg(0, std::ios::beg);
  if (end < 0 || !*in) {
    in->clear();
    const std::string bytes = readAll(*in);
    if (bytes.size() > static_cast<size_t>(INT_MAX))
      parseError(UnicodeString(u"XML input is too large."), uri.toString(), -1, -1);
    QXPtr<QXDocument> parsed(new QXDocument);
    getParser()->parse(&bytes, nullptr, bytes.size(), uri.toString(), *parsed, &handler);
    removeAllChildNodes();
    uri_ = uri.toString();
    while (QXNode* c = parsed->getFirstChild()) appendChild(c);
    return;
  }
  QXPtr<QXDocument> parsed(new QXDocument);
  getParser()->parseStream(*in, static_cast<uint64_t>(end), uri.toString(), *parsed, handler);
  removeAllChildNodes();
  uri_ = uri.toString();
  while (QXNode* c = parsed->getFirstChild()) appendChild(c);
}

void QXDocument::loadXml(const UnicodeString& text, QXNode* parent) {
  std::string bytes;
  text.toUTF8String(bytes);
  QXXmlParser* p = getParser();
  // The text is handed over as UTF-8, whatever its declaration says.
  QXPtr<QXXmlParser> keep(p);
  UnicodeString saved = p->encoding_;
  p->encoding_ = UnicodeString(u"UTF-8");
  try {
    loadBytes(bytes, UnicodeString(), parent);
  } catch (...) {
    p->encoding_ = saved;
    throw;
  }
  p->encoding_ = saved;
}

// ---- QXDocument saving ----

QXXmlSerializer* QXDocument::getSerializer() {
  if (!serializer_) serializer_ = QXXmlUtil::createXmlSerializer();
  return serializer_;
}

void QXDocument::setSerializer(QXXmlSerializer* serializer) { serializer_ = serializer; }

void QXDocument::writeTo(QXXmlSerializer& s, QXNode* node, const UnicodeString& comment,
                         const UnicodeString& doctype, const UnicodeString& encoding, bool declaration) {
  if (declaration) s.startDocument(encoding);
  if (!comment.isEmpty()) s.comment(comment);
  if (!doctype.isEmpty()) s.docdecl(doctype);
  const QXName xmlnsNs = QXXmlUtil::getXmlnsNamespace();
  QXTreeIterator it(node, nullptr, false, QXTreeIterator::PRE_POST_ORDER);
  for (QXNode* n = it.nextNode(); n; n = it.nextNode()) {
    switch (n->getNodeType()) {
      case ELEMENT_NODE: {
        if (!n->isA(QXElement::getStaticTypeID())) {
          throw QXError(QXXML_ERR_NODE_TYPE, UnicodeString(u"Unsupported node type."),
                        UnicodeString(u"QXDocument::save"));
        }
        QXElement* e = static_cast<QXElement*>(n);
        if (it.atPostVisit()) {
          s.endTag(e->getNamespaceUri(), e->getLocalName());
          break;
        }
        s.startTag(e->getNamespaceUri(), e->getPrefix(), e->getLocalName());
        for (int32_t i = 0; i < e->getAttributeCount(); ++i) {
          const QXElement::Attribute* a = e->getAttributeAt(i);
          const QXValue& v = a->value;
          if (v.isNull()) continue;
          UnicodeString text = (v.isString() || v.isName()) ? v.getStringValue() : v.toString();
          if (a->namespaceUri == xmlnsNs) s.attribute(xmlnsNs, a->prefix, a->localName, text);
          else s.attribute(a->namespaceUri, a->prefix, a->localName, text);
        }
        break;
      }
      case TEXT_NODE:
        s.text(n->getText());
        break;
      case PROCESSING_INSTRUCTION_NODE:
        if (n->isA(QXPINode::getStaticTypeID()))
          s.processingInstruction(static_cast<QXPINode*>(n)->getTarget(), n->getText());
        break;
      case DOCUMENT_NODE:
      case DOCUMENT_FRAGMENT_NODE:
        break;
      default:
        throw QXError(QXXML_ERR_NODE_TYPE, UnicodeString(u"Unsupported node type."), UnicodeString(u"QXDocument::save"));
    }
  }
  s.endDocument();
}

void QXDocument::save(const UnicodeString& path, QXNode* node, const UnicodeString& encoding) {
  QXPtr<QXXmlSerializer> s(getSerializer());
  s->setOutput(path, encoding);
  try {
    writeTo(*s, node ? node : this, UnicodeString(), UnicodeString(), encoding, true);
  } catch (...) {
    setSerializer(nullptr);
    throw;
  }
}

void QXDocument::save(std::ostream& out, QXNode* node, const UnicodeString& encoding) {
  save(UnicodeString(), UnicodeString(), out, node, encoding);
}

void QXDocument::save(const UnicodeString& comment, const UnicodeString& doctype, std::ostream& out,
                      QXNode* node, const UnicodeString& encoding) {
  QXPtr<QXXmlSerializer> s(getSerializer());
  s->setOutput(out, encoding);
  try {
    writeTo(*s, node ? node : this, comment, doctype, encoding, true);
  } catch (...) {
    setSerializer(nullptr);
    throw;
  }
}

UnicodeString QXDocument::saveXml(QXNode* node) {
  std::ostringstream out(std::ios::binary);
  QXPtr<QXXmlSerializer> s(getSerializer());
  s->setOutput(out, UnicodeString(u"UTF-8"));
  bool whole = !node || node == this;
  try {
    writeTo(*s, whole ? this : node, UnicodeString(), UnicodeString(), UnicodeString(), whole);
  } catch (...) {
    setSerializer(nullptr);
    throw;
  }
  return UnicodeString::fromUTF8(out.str());
}

}  // namespace QXCommonNS
