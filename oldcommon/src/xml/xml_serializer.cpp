// The XML writer: a state machine over the calls, one escaping text writer (UTF-8 by hand, or
// Shift_JIS through the cp932 converter with references for what it lacks) and the namespace
// scopes of the open elements, whose declarations are written when a start tag closes.
#include <cstdio>
#include <memory>
#include <string>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include "fpbase/atomic_stream.h"
#include "oldcommon/namespacemanager.h"
#include "oldcommon/qlerror.h"
#include "oldcommon/qlutil.h"
#include "oldcommon/qlxmlserializer.h"
#include "oldcommon/qlxmlutil.h"
#include "xml_names.h"

namespace QelCommon {

namespace {

// These go as the second argument of the throw helpers and tell which operation failed.
// kCheckStream is shared by checkOutput and closeOutput, so an error raised there does not name
// the calling method.
constexpr int32_t kSetOutput = 19, kStartDocument = 20, kAttribute = 21, kEndTag = 22, kDocdecl = 23,
                  kCheckStream = 24;

// The states are compared only for equality, so their order carries no meaning. In kPrefixes a
// scope has been pushed for an element that has not started yet; in kTagOpen and kTagOpenAttr the
// closing ">" is still owed.
enum State {
  kNoOutput = 0,
  kOutputSet = 1,
  kDeclared = 2,
  kEnded = 3,
  kClosed = 4,
  kPrefixes = 5,
  kTagOpen = 6,
  kTagOpenAttr = 7,
  kTagClosed = 8,
  kAfterEndTag = 9,
  kAfterEmpty = 10,
  kAfterText = 11,
};

// The mode also decides what happens to a character cp932 lacks: kRaw makes it an error, the other
// two write a reference.
enum Escape { kRaw = 0, kCharData = 1, kAttrValue = 3 };

// A file written beside its path and put in place only by commit, so that a failed or abandoned
// save never replaces the file that was there.
using fpbase::AtomicFileStream;

void appendReference(std::string& out, uint32_t c) {
  out += "&#";
  out += std::to_string(c);
  out += ';';
}

// Each call builds its piece in m_pending and emit hands it to the stream. Attributes go out at
// once, while namespace declarations gather in the scope in m_ns until closeStartTag writes them
// after the attributes.
class XmlSerializerImpl : public QLXmlSerializer {
 public:
  static constexpr uint32_t kTypeID = 0x5695E1FBu;
  XmlSerializerImpl() : m_generator(u"QelCommon XML serializer 402") { reset(); }
  // Without a completed endDocument an owned file is still open here and is dropped, not
  // committed. Nothing may escape, because an exception leaving a destructor ends the program.
  ~XmlSerializerImpl() override {
    try {
      closeOutput(false);
    } catch (...) {
    }
    if (m_sjis) ucnv_close(m_sjis);
  }
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLXmlSerializer::isA(id); }
  const char* getTypeName() const override { return "XmlSerializerImpl"; }

  // The previous output is abandoned before the new path is tried. If opening fails, m_out stays
  // null and m_state stays kNoOutput, so later writes throw 4101.
  void setOutput(const UnicodeString& path, const UnicodeString& encoding) override {
    abandonOutput();
    reset();
    std::string p;
    path.toUTF8String(p);
    auto file = std::make_unique<AtomicFileStream>(p);
    if (p.empty() || !file->open()) throwIOError(4099, kSetOutput, path);
    m_file = std::move(file);
    m_out = m_file.get();
    m_encoding = encoding;
    m_state = kOutputSet;
  }

  // The stream is borrowed. It must outlive this object unless endDocument or another setOutput
  // comes first, since the destructor still synchronises whatever m_out points to.
  void setOutput(std::ostream& out, const UnicodeString& encoding) override {
    abandonOutput();
    reset();
    m_out = &out;
    checkOutput();
    m_encoding = encoding;
    m_state = kOutputSet;
  }

  void startDocument(const UnicodeString& encoding, const UnicodeString& standalone) override {
    if (m_state != kOutputSet) throwLibraryError(2060, kStartDocument, UnicodeString(), UnicodeString());
    checkOutput();
    // An empty argument keeps the encoding given to setOutput.
    if (!encoding.isEmpty()) m_encoding = encoding;
    m_encoding.trim();
    m_encoding.toUpper();
    const xmlnames::Names& n = xmlnames::get();
    // An encoding that is neither of the two known ones is cleared: the declaration then names
    // none and append writes UTF-8, which is what a reader assumes in that case.
    UnicodeString declared;
    if (QLName(m_encoding) == n.shiftJis) declared = u"Shift_JIS";
    else if (QLName(m_encoding) == n.utf8) declared = u"UTF-8";
    else m_encoding.remove();
    write(u"<?xml version=\"1.0\"", kRaw);
    if (!declared.isEmpty()) write(UnicodeString(u" encoding=\"").append(declared).append(u"\""), kRaw);
    if (!standalone.isEmpty()) write(UnicodeString(u" standalone=\"").append(standalone).append(u"\""), kRaw);
    write(u"?>", kRaw);
    if (!m_generator.isEmpty()) write(UnicodeString(u"<!-- ").append(m_generator).append(u" -->"), kRaw);
    m_state = kDeclared;
  }

  // Elements still open are ended with their own current names, so endTag's match check holds.
  // This is the only caller that commits, so a document given up earlier leaves the target path as
  // it was.
  void endDocument() override {
    checkOutput();
    while (getDepth() > 0) endTag(getNamespace(), getName());
    flush();
    closeOutput(true);
    m_state = kEnded;
  }

  // Several calls before one startTag share a single scope: the first pushes it and kPrefixes
  // keeps the next call, and openElement, from pushing another. A second push would be left over,
  // as endTag pops once. The parent's start tag is closed first, while its own scope is still the
  // current one.
  void setPrefix(const QLName& prefix, const QLName& uri) override {
    closeStartTag(false);
    if (m_state != kPrefixes) m_ns->pushScope();
    m_ns->declarePrefix(prefix, uri);
    m_state = kPrefixes;
  }

  // An empty result means that the namespace is empty, that the default namespace already names
  // it, or that no usable prefix exists and generate is false.
  QLName getPrefix(const QLName& uri, bool generate) override {
    if (uri.isEmpty()) return QLName();
    QLName prefix = m_ns->getPrefix(uri);
    // A prefix bound again further in names another namespace there.
    if (!prefix.isEmpty() && m_ns->getNamespace(prefix) == uri) return prefix;
    if (!generate || m_ns->getDefaultNamespace() == uri) return QLName();
    return generatePrefix(uri);
  }

  int32_t getDepth() override { return m_ns->getDepth(); }
  QLName getNamespace() override { return m_ns->getCurrentNamespace(); }
  QLName getName() override { return m_ns->getCurrentLocalName(); }

  QLXmlSerializer& startTag(const QLName& uri, const QLName& prefix, const QLName& localName) override {
    openElement(uri, localName, &prefix);
    return *this;
  }

  QLXmlSerializer& startTag(const QLName& uri, const QLName& localName) override {
    openElement(uri, localName, nullptr);
    return *this;
  }

  // Needs a start tag that is still open. A namespace declaration passed as an attribute is only
  // recorded in the scope and appears when the tag closes; other attributes are written
  // immediately.
  QLXmlSerializer& attribute(const QLName& uri, const QLName& prefix, const QLName& name,
                             const UnicodeString& value) override {
    if (m_state != kTagOpen && m_state != kTagOpenAttr) throwLibraryError(2061, kAttribute, UnicodeString(), UnicodeString());
    const xmlnames::Names& n = xmlnames::get();
    if (uri == n.xmlnsUri || name == n.xmlns || prefix == n.xmlns) {
      m_ns->declarePrefix(name == n.xmlns ? QLName() : name, QLName(value));
      return *this;
    }
    // With an empty uri the given prefix is written as it stands, with no lookup.
    QLName p = prefix;
    if (!uri.isEmpty()) {
      // A prefix bound to another namespace in force (the element's own, say) keeps that binding:
      // declaring it again here would move the element or the attributes written before. An
      // attribute without a prefix is in no namespace. Either way the attribute takes a prefix
      // that names its namespace.
      if (!p.isEmpty() && m_ns->getNamespace(p).isEmpty()) m_ns->declarePrefix(p, uri);
      // Example: with a bound to u1, an attribute asking for a in u2 finds a taken, so
      // attributePrefix finds or makes another prefix for u2.
      if (p.isEmpty() || m_ns->getNamespace(p) != uri) p = attributePrefix(uri);
    }
    checkOutput();
    // This is the same buffer append writes to, so direct additions and append calls stay in
    // order.
    std::string& out = m_pending;
    out += ' ';
    if (!p.isEmpty()) {
      append(p.toString(), kRaw);
      out += ':';
    }
    append(name.toString(), kRaw);
    out += "=\"";
    append(value, kAttrValue);
    out += '"';
    emit();
    m_state = kTagOpenAttr;
    return *this;
  }

  QLXmlSerializer& attribute(const QLName& uri, const QLName& name, const UnicodeString& value) override {
    // Checked here as well because attributePrefix may declare a new prefix, which must not happen
    // when the call is going to be refused.
    if (m_state != kTagOpen && m_state != kTagOpenAttr) throwLibraryError(2061, kAttribute, UnicodeString(), UnicodeString());
    return attribute(uri, uri.isEmpty() ? QLName() : attributePrefix(uri), name, value);
  }

  QLXmlSerializer& endTag(const QLName& uri, const QLName& localName) override {
    if (getDepth() <= 0) throwLibraryError(2062, kEndTag, UnicodeString(), UnicodeString());
    // Copies are taken because the names are needed for the check and the end tag, while popScope
    // below drops the element.
    const QLName openLocal = m_ns->getCurrentLocalName();
    const QLName openUri = m_ns->getCurrentNamespace();
    const QLName openPrefix = m_ns->getCurrentPrefix();
    if (openLocal != localName || openUri != uri) {
      UnicodeString given = openLocal != localName ? QLXmlUtil::makeNSQNameStr(uri, localName)
                                                   : QLXmlUtil::makeQNameStr(openPrefix, localName);
      throwLibraryError(2063, kEndTag, given, QLXmlUtil::makeQNameStr(openPrefix, openLocal));
    }
    // If nothing came after the start tag, it becomes an empty-element tag: startTag and endTag
    // give <a/>, but an empty text call in between closes the tag and gives <a></a>.
    if (m_state == kTagOpen || m_state == kTagOpenAttr) {
      closeStartTag(true);
    } else {
      checkOutput();
      m_pending += "</";
      if (!openPrefix.isEmpty()) {
        append(openPrefix.toString(), kRaw);
        m_pending += ':';
      }
      append(openLocal.toString(), kRaw);
      m_pending += '>';
      emit();
      m_state = kAfterEndTag;
    }
    // Must come last: closeStartTag reads the declarations of this scope.
    m_ns->popScope();
    return *this;
  }

  // A null buffer or a length of zero or less writes no characters, yet still closes the start
  // tag.
  QLXmlSerializer& text(const char16_t* buffer, int32_t start, int32_t length) override {
    closeStartTag(false);
    if (buffer && length > 0) write(UnicodeString(buffer + start, length), kCharData);
    m_state = kAfterText;
    return *this;
  }

  QLXmlSerializer& text(const UnicodeString& text) override {
    closeStartTag(false);
    write(text, kCharData);
    m_state = kAfterText;
    return *this;
  }

  void cdsect(const UnicodeString& text) override { wrapped(u"<![CDATA[", text, u"]]>"); }
  void entityRef(const UnicodeString& name) override { wrapped(u"&", name, u";"); }
  void processingInstruction(const UnicodeString& text) override { wrapped(u"<?", text, u"?>"); }
  void comment(const UnicodeString& text) override { wrapped(u"<!--", text, u"-->"); }

  // Allowed only after startDocument and before the first element or text. Comments and processing
  // instructions leave the state at kDeclared, so they may come first.
  void docdecl(const UnicodeString& text) override {
    if (m_state != kDeclared) throwLibraryError(2064, kDocdecl, UnicodeString(), UnicodeString());
    checkOutput();
    UnicodeString s(u"<!DOCTYPE");
    // Adds the separating space only when the text lacks one: "html" and " html" both give
    // <!DOCTYPE html>.
    if (text.isEmpty() || !u_isspace(text.char32At(0))) s.append(u' ');
    s.append(text).append(u'>');
    write(s, kRaw);
  }

  // Unlike text, this writes unescaped, so a carriage return stays a plain character, and it
  // leaves the state without kAfterText.
  void ignorableWhitespace(const UnicodeString& text) override {
    closeStartTag(false);
    write(text, kRaw);
  }

  // Closes an open start tag, so no attribute can follow. A failed sync is kept as badbit, which
  // makes the next checkOutput throw and closeOutput refuse to commit.
  void flush() override {
    closeStartTag(false);
    if (m_out->good() && m_out->rdbuf()->pubsync() != 0) m_out->setstate(std::ios_base::badbit);
  }

  // Takes effect at the next startDocument; empty text leaves the comment out. reset does not
  // touch it, so it carries over to later outputs.
  void setGenerator(const UnicodeString& text) override { m_generator = text; }

 private:
  // Empties the scopes left by an unfinished document, so its prefixes and elements cannot leak
  // into the next one. The constructor relies on it to create m_ns.
  void reset() {
    if (!m_ns) m_ns = new NamespaceManager;
    else
      while (m_ns->popScope()) {
      }
    m_out = nullptr;
    m_file.reset();
    m_state = kNoOutput;
  }

  // 4101 means no output is set or it has ended, 4103 that the stream has failed. Callers count on
  // m_out being non-null afterwards.
  void checkOutput() {
    if (!m_out) throwIOError(4101, kCheckStream, UnicodeString());
    if (m_out->fail()) throwIOError(4103, kCheckStream, UnicodeString());
  }

  // Ends the output. An owned file replaces its path only when asked to and all of it was
  // written; otherwise it is dropped and the old file stays.
  void closeOutput(bool commit) {
    // Makes a second close harmless, as when the destructor runs after endDocument.
    if (!m_out) return;
    // The members are cleared before anything can fail, so even if this throws the object is
    // already closed and the local pointer frees the file.
    std::unique_ptr<AtomicFileStream> file = std::move(m_file);
    std::ostream* out = m_out;
    m_out = nullptr;
    m_state = kClosed;
    bool failed = false;
    // Synchronising first brings out errors from buffered bytes before the commit decision below.
    if (out->good() && out->rdbuf()->pubsync() != 0) out->setstate(std::ios_base::badbit);
    if (file) {
      if (commit && file->good() && file->commit()) return;
      file->abandon();
      failed = commit;
    } else {
      failed = commit && out->fail();
    }
    if (failed) throwIOError(4103, kCheckStream, UnicodeString());
  }

  // Trouble with the old output must not stop a new one from being set.
  void abandonOutput() {
    try {
      closeOutput(false);
    } catch (...) {
    }
  }

  // A null givenPrefix asks for a prefix to be looked up or made; a pointer to an empty one binds
  // uri as the default namespace.
  void openElement(const QLName& uri, const QLName& localName, const QLName* givenPrefix) {
    closeStartTag(false);
    if (m_state != kPrefixes) m_ns->pushScope();
    QLName prefix;
    if (uri.isEmpty()) {
      // An element in no namespace would fall into the default namespace in force, so that is
      // undone with xmlns="".
      if (!m_ns->getDefaultNamespace().isEmpty()) m_ns->declarePrefix(QLName(), QLName());
    } else if (givenPrefix) {
      prefix = *givenPrefix;
      m_ns->declarePrefix(prefix, uri);
    } else {
      prefix = getPrefix(uri, true);
    }
    m_ns->setCurrentElement(uri, prefix, localName);
    checkOutput();
    m_pending += '<';
    if (!prefix.isEmpty()) {
      append(prefix.toString(), kRaw);
      m_pending += ':';
    }
    append(localName.toString(), kRaw);
    emit();
    m_state = kTagOpen;
  }

  // The new binding reaches the document only through closeStartTag, so the callers here use it
  // before the start tag is closed.
  QLName generatePrefix(const QLName& uri) {
    QLName prefix = QLName::generateID(UnicodeString());
    m_ns->declarePrefix(prefix, uri);
    return prefix;
  }

  // A non-empty prefix bound to the namespace in this scope, made when there is none.
  QLName attributePrefix(const QLName& uri) {
    // Differs from getPrefix in never settling for the default namespace, which does not apply to
    // attributes.
    QLName prefix = m_ns->getPrefix(uri);
    if (!prefix.isEmpty() && m_ns->getNamespace(prefix) == uri) return prefix;
    return generatePrefix(uri);
  }

  // The content-writing methods call this first. With no tag open it only checks the stream.
  void closeStartTag(bool empty) {
    checkOutput();
    if (m_state != kTagOpen && m_state != kTagOpenAttr) return;
    // The pointer is null when there are no declarations to write. A default binding gives
    // xmlns="u", a prefix a gives xmlns:a="u".
    if (const NamespaceMap* decls = m_ns->getScopeDeclarations(m_ns->getDepth())) {
      for (int32_t i = 0; i < decls->getPrefixCount(); ++i) {
        const QLName prefix = decls->getPrefixAt(i);
        m_pending += " xmlns";
        if (!prefix.isEmpty()) {
          m_pending += ':';
          append(prefix.toString(), kRaw);
        }
        m_pending += "=\"";
        append(decls->getNamespaceUriAt(i).toString(), kAttrValue);
        m_pending += '"';
      }
    }
    m_pending += empty ? "/>" : ">";
    emit();
    m_state = empty ? kAfterEmpty : kTagClosed;
  }

  // All three parts are gathered before emit, so if append refuses a character no part of the
  // construct reaches the stream. The state is left as closeStartTag set it.
  void wrapped(const char16_t* open, const UnicodeString& text, const char16_t* close) {
    closeStartTag(false);
    append(UnicodeString(open), kRaw);
    append(text, kRaw);
    append(UnicodeString(close), kRaw);
    emit();
  }

  void write(const UnicodeString& text, Escape mode) {
    checkOutput();
    append(text, mode);
    emit();
  }

  // The result of the write is not looked at here; a failure shows at the next checkOutput or on
  // closing.
  void emit() {
    if (!m_pending.empty()) m_out->write(m_pending.data(), static_cast<std::streamsize>(m_pending.size()));
    m_pending.clear();
  }

  void append(const UnicodeString& text, Escape mode) {
    std::string& out = m_pending;
    const bool sjis = m_encoding == UnicodeString(u"SHIFT_JIS");
    const int32_t length = text.length();
    for (int32_t i = 0; i < length; ++i) {
      const char16_t c = text.charAt(i);
      if (mode != kRaw) {
        if (c == u'&') { out += "&amp;"; continue; }
        if (c == u'<') { out += "&lt;"; continue; }
        if (c == u'>') { out += "&gt;"; continue; }
        if (c == u'"' && mode == kAttrValue) { out += "&quot;"; continue; }
        // A reader turns white space in an attribute value into spaces, and a carriage return
        // anywhere into a line feed: written as references they come back as they were.
        if (c == u'\r' || (mode == kAttrValue && (c == u'\n' || c == u'\t'))) {
          appendReference(out, c);
          continue;
        }
      }
      // ASCII is the same byte in both encodings and skips the converter. Control characters other
      // than tab, line feed and carriage return are dropped, since XML 1.0 does not allow them.
      if (c < 0x80) {
        if (c >= 0x20 || c == 0x09 || c == 0x0A || c == 0x0D) out += char(c);
        continue;
      }
      uint32_t cp = c;
      int32_t units = 1;
      // Example: D83D followed by DE00 gives cp 1F600 and units 2.
      if (U16_IS_LEAD(c) && i + 1 < length && U16_IS_TRAIL(text.charAt(i + 1))) {
        cp = U16_GET_SUPPLEMENTARY(c, text.charAt(i + 1));
        units = 2;
      }
      // A lone surrogate is no character: the replacement character keeps the text readable.
      if (U16_IS_SURROGATE(cp)) cp = 0xFFFD;
      if (sjis) {
        appendShiftJis(out, cp, units, mode);
      } else {
        char bytes[U8_MAX_LENGTH];
        // The macro advances n by the bytes it writes: U+3042 gives E3 81 82 and n 3.
        int32_t n = 0;
        U8_APPEND_UNSAFE(bytes, n, cp);
        out.append(bytes, static_cast<size_t>(n));
      }
      // The loop itself steps over one unit, so only the second half of a pair is added here.
      i += units - 1;
    }
  }

  // Characters of one unit are tried in cp932; surrogate pairs go straight to the fallback, so
  // U+1F600 in text becomes &#128512;.
  void appendShiftJis(std::string& out, uint32_t cp, int32_t units, Escape mode) {
    if (units == 1 && !U16_IS_SURROGATE(cp)) {
      // Opened at the first character that needs it and kept until the destructor. If opening
      // fails, m_sjis stays null, the character takes the fallback below and the next one tries
      // again.
      if (!m_sjis) {
        UErrorCode status = U_ZERO_ERROR;
        m_sjis = ucnv_open("cp932", &status);
        // A character the code page lacks is an error here, not its substitute (U+FFFD would
        // become the bytes FC FC, which no reader takes).
        if (U_SUCCESS(status)) {
          ucnv_setFromUCallBack(m_sjis, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
          ucnv_setToUCallBack(m_sjis, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        }
        if (U_FAILURE(status)) {
          if (m_sjis) ucnv_close(m_sjis);
          m_sjis = nullptr;
        }
      }
      if (m_sjis) {
        const UChar in = static_cast<UChar>(cp);
        char bytes[8];
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(m_sjis);
        const int32_t n = ucnv_fromUChars(m_sjis, bytes, sizeof bytes, &in, 1, &status);
        if (U_SUCCESS(status) && n > 0) {
          // The bytes are decoded again and used only if they give the same character. A one-way
          // mapping would otherwise silently change the text.
          UChar back[4];
          status = U_ZERO_ERROR;
          ucnv_resetToUnicode(m_sjis);
          const int32_t m = ucnv_toUChars(m_sjis, back, 4, bytes, n, &status);
          if (U_SUCCESS(status) && m == 1 && back[0] == in) {
            out.append(bytes, static_cast<size_t>(n));
            return;
          }
        }
      }
    }
    // A reference stands for the character only in text and attribute values; in a name, a
    // comment, a processing instruction or a CDATA section it would change the document.
    if (mode == kRaw) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
      // Drops the half-built piece, which would otherwise go out in front of whatever is written
      // next.
      m_pending.clear();
      throwLibraryError(2065, -1, UnicodeString(hex, -1, US_INV), UnicodeString());
    }
    appendReference(out, cp);
  }

  int32_t m_state = kNoOutput;
  QLPtr<NamespaceManager> m_ns;
  // Points either into m_file or at the caller's stream; null means there is no output.
  std::ostream* m_out = nullptr;
  std::unique_ptr<AtomicFileStream> m_file;
  UnicodeString m_encoding;
  UnicodeString m_generator;
  // Bytes of the piece being built, in the output encoding; emit leaves it empty.
  std::string m_pending;
  UConverter* m_sjis = nullptr;
};

}  // namespace

QLXmlSerializer* createXmlSerializerImpl() { return new XmlSerializerImpl; }

}  // namespace QelCommon
