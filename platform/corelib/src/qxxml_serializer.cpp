// The XML serializer.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "corelib/qxerror.h"
#include "corelib/qxxml.h"
#include "fpbase/atomic_file.h"

namespace QXCommonNS {

namespace {

// How far the output has got, which decides the calls allowed next. setOutput() leads to
// kOutputSet, the one state startDocument() accepts, and that leads to kDeclared, which docdecl()
// needs. kTagOpen means a start tag is written up to its last attribute but its ">" is still owed.
// attribute() works only in that state, and the calls that write something after the tag first go
// through closeStartTag().
enum State {
  kNoOutput = 0,
  kOutputSet = 1,
  kDeclared = 2,
  kEnded = 3,
  kPrefixes = 5,
  kTagOpen = 6,
  kInContent = 8,
};

// kRaw only drops characters XML forbids, kText also replaces &, <, > and carriage return, and
// kAttr further replaces the double quote, tab and newline, which an XML reader would otherwise
// take as the end of the value or normalise to spaces.
enum Escape { kRaw, kText, kAttr };

[[noreturn]] void fail(uint16_t code, const char* where, const UnicodeString& message) {
  throw QXError(code, message, UnicodeString(where, -1, US_INV));
}

// Tests a whole code point, so a supplementary character must be joined from its surrogate pair
// before it gets here. A surrogate seen alone is refused.
bool isXmlChar(UChar32 c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (c >= 0xD800 && c <= 0xDFFF) return false;  // lone surrogate
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

bool isWhite(const UnicodeString& s) {
  for (int32_t i = 0; i < s.length(); ++i) {
    UChar c = s.charAt(i);
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// Built on first use, so it does not depend on the order in which static objects of different
// source files are initialised.
const QXName& xmlnsPrefix() {
  static const QXName n(UnicodeString(u"xmlns"));
  return n;
}
const QXName& xmlPrefix() {
  static const QXName n(UnicodeString(u"xml"));
  return n;
}

}  // namespace

// Holds the output, its encoding and the namespace bookkeeping, while the stack of open element
// names is open_ in the outer class. scopes and open_ grow in startTag() and shrink in endTag()
// together, so scopes.back() belongs to the element at open_.back().
struct QXXmlSerializer::Impl {
  struct Binding {
    QXName prefix;
    QXName uri;
  };
  using Scope = std::vector<Binding>;

  int state = kNoOutput;
  std::ostream* out = nullptr;
  // Either this or out is set during output, not both: setOutput() clears the two through reset()
  // before it sets one. endDocument() commits the file, and until then it counts as uncommitted.
  std::unique_ptr<fpbase::AtomicFile> file;
  UnicodeString encoding;  // as declared; empty means UTF-8
  // Null means UTF-8, which is written without ICU's converter. Otherwise it is owned here and
  // released by closeConverter().
  UConverter* conv = nullptr;
  // Bytes already in the output encoding, waiting for drain(). They leave once 65536 have gathered
  // or on flush(), so a write error may surface in a later call than the one that produced the
  // text.
  std::string buf;
  std::vector<Scope> scopes;  // one per open element
  Scope pending;              // from setPrefix, for the next start tag
  // The bindings of scopes by prefix, innermost last, with the scope each is in: a prefix is
  // looked up at once however many declarations an element makes.
  std::unordered_map<int32_t, std::vector<std::pair<size_t, QXName>>> inForce;

  // Makes the pending prefixes the scope of the element now starting. The index stored is that of
  // the scope just pushed, so it must be taken after push_back. The clear() is needed because a
  // moved-from vector has no guaranteed content.
  void openScope() {
    scopes.push_back(std::move(pending));
    pending.clear();
    for (const Binding& b : scopes.back()) inForce[b.prefix.getNameEnum()].emplace_back(scopes.size() - 1, b.uri);
  }
  // Undoes the inForce entries of the innermost scope, which uncovers any outer binding of the
  // same prefix. It has to read scopes.back() before popping it. inForce stays right only if each
  // binding added to a scope is also added there, as openScope() and declare() do.
  void closeScope() {
    for (const Binding& b : scopes.back()) {
      auto it = inForce.find(b.prefix.getNameEnum());
      if (it == inForce.end()) continue;
      it->second.pop_back();
      if (it->second.empty()) inForce.erase(it);
    }
    scopes.pop_back();
  }
  // The binding of a prefix in force, null when there is none.
  const std::pair<size_t, QXName>* inForceFor(const QXName& prefix) const {
    auto it = inForce.find(prefix.getNameEnum());
    return it == inForce.end() || it->second.empty() ? nullptr : &it->second.back();
  }
  std::vector<std::pair<QXName, QXName>> tagAttrs;  // (namespace, local) of the open tag
  // The same as keys, once the tag has many (each attribute then checked in constant time).
  std::unordered_set<uint64_t> tagAttrKeys;
  // Packs two 32-bit name numbers into one key, the namespace in the upper half. The cast to
  // uint32_t comes first so that a negative number is not sign-extended over the other half.
  static uint64_t keyOf(const QXName& ns, const QXName& local) {
    return (uint64_t(static_cast<uint32_t>(ns.getNameEnum())) << 32) | static_cast<uint32_t>(local.getNameEnum());
  }
  // Whether the open tag has an attribute of that name already.
  bool hasTagAttr(const QXName& ns, const QXName& local) {
    constexpr size_t kSearched = 32;
    if (tagAttrs.size() < kSearched) {
      for (const auto& a : tagAttrs)
        if (a.first == ns && a.second == local) return true;
      return false;
    }
    // Filled once, at the first check that finds 32 attributes. From then on it is non-empty and
    // addTagAttr() keeps it in step with the list, until clearTagAttrs() empties both.
    if (tagAttrKeys.empty())
      for (const auto& a : tagAttrs) tagAttrKeys.insert(keyOf(a.first, a.second));
    return tagAttrKeys.count(keyOf(ns, local)) != 0;
  }
  void addTagAttr(const QXName& ns, const QXName& local) {
    tagAttrs.emplace_back(ns, local);
    if (!tagAttrKeys.empty()) tagAttrKeys.insert(keyOf(ns, local));
  }
  void clearTagAttrs() {
    tagAttrs.clear();
    tagAttrKeys.clear();
  }
  // Set when the outermost element closes. startTag() then refuses a second document element, and
  // docdecl() is refused too.
  bool rootDone = false;
  // Last number used for a made-up prefix. It runs on through the whole output and goes back to 0
  // only in reset().
  int generated = 0;

  ~Impl() { closeConverter(); }

  void closeConverter() {
    if (conv) ucnv_close(conv);
    conv = nullptr;
  }

  // Drops everything of the previous output, including bytes still in buf and a file not yet
  // committed. A caller who wants them must call endDocument() before the next setOutput().
  void reset() {
    closeConverter();
    out = nullptr;
    file.reset();
    encoding.remove();
    buf.clear();
    scopes.clear();
    inForce.clear();
    pending.clear();
    clearTagAttrs();
    rootDone = false;
    generated = 0;
    state = kNoOutput;
  }

  // Chooses the output encoding; a name ICU does not know falls back to UTF-8.
  void setEncoding(const UnicodeString& name) {
    closeConverter();
    UnicodeString n(name);
    n.trim();
    std::string cname;
    n.toUTF8String(cname);
    if (n.isEmpty() || n.caseCompare(u"UTF-8", 0) == 0 || n.caseCompare(u"UTF8", 0) == 0) {
      encoding = UnicodeString(u"UTF-8");
      return;
    }
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open(cname.c_str(), &err);
    if (U_FAILURE(err) || !c) {
      if (c) ucnv_close(c);
      // The name is replaced as well as the converter, so that startDocument() declares the
      // encoding that is really written.
      encoding = UnicodeString(u"UTF-8");
      return;
    }
    err = U_ZERO_ERROR;
    // A character the target encoding lacks is written as a decimal reference instead of a
    // substitute: the euro sign U+20AC in ISO-8859-1 becomes &#8364;.
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_XML_DEC, nullptr, nullptr, &err);
    conv = c;
    encoding = n;
  }

  void checkOutput() const {
    if (!out && !file) fail(QXXML_ERR_NO_OUTPUT, "QXXmlSerializer", UnicodeString(u"Output stream is not set."));
    if (out && !out->good()) fail(QXXML_ERR_OUTPUT, "QXXmlSerializer", UnicodeString(u"Output stream error."));
  }

  // Hands the buffered bytes to the file or stream. The buffer is cleared only after a successful
  // write, since fail() throws before that line.
  void drain() {
    if (buf.empty()) return;
    if (file) {
      if (!file->write(buf)) fail(QXXML_ERR_OUTPUT, "QXXmlSerializer", UnicodeString(u"Output stream error."));
    } else if (out) {
      out->write(buf.data(), static_cast<std::streamsize>(buf.size()));
      if (!out->good()) fail(QXXML_ERR_OUTPUT, "QXXmlSerializer", UnicodeString(u"Output stream error."));
    }
    buf.clear();
  }

  void emitEncoded(const UnicodeString& s) {
    if (!conv) {
      s.toUTF8String(buf);
    } else {
      UErrorCode err = U_ZERO_ERROR;
      // The first call only measures: with no room it returns the length needed and sets a buffer
      // overflow error, which is why err is reset before the real conversion.
      int32_t need = ucnv_fromUChars(conv, nullptr, 0, s.getBuffer(), s.length(), &err);
      if (need > 0) {
        size_t at = buf.size();
        // The extra byte gives ICU room for its terminating zero. The resize below cuts it off
        // again, or takes the buffer back to its former length if the conversion failed.
        buf.resize(at + static_cast<size_t>(need) + 1);
        err = U_ZERO_ERROR;
        int32_t n = ucnv_fromUChars(conv, &buf[at], need + 1, s.getBuffer(), s.length(), &err);
        buf.resize(at + (U_SUCCESS(err) ? static_cast<size_t>(n) : 0));
      }
    }
    if (buf.size() >= 65536) drain();
  }

  // For literals of plain ASCII, where one UTF-16 unit is one UTF-8 byte. With a converter set
  // they must go through it as well, because an encoding such as UTF-16 does not use those bytes.
  void emit(const char16_t* ascii) {
    if (conv) return emitEncoded(UnicodeString(ascii));
    for (; *ascii; ++ascii) buf += static_cast<char>(*ascii);
    if (buf.size() >= 65536) drain();
  }

  // UTF-8 output straight into the buffer: the same bytes as escaping into
  // a string and converting it, without either copy.
  void emitUtf8(const UnicodeString& s, Escape mode) {
    const char16_t* p = s.getBuffer();
    // getBuffer() gives null for a bogus string, which is then written as nothing.
    const int32_t n = p ? s.length() : 0;
    for (int32_t i = 0; i < n;) {
      // A run of printable ASCII that no mode escapes goes in at once.
      int32_t j = i;
      while (j < n && p[j] >= 0x20 && p[j] < 0x7F && p[j] != '&' && p[j] != '<' && p[j] != '>' && p[j] != '"') ++j;
      if (j > i) {
        const size_t at = buf.size();
        buf.resize(at + static_cast<size_t>(j - i));
        for (int32_t k = i; k < j; ++k) buf[at + static_cast<size_t>(k - i)] = static_cast<char>(p[k]);
        i = j;
        continue;
      }
      UChar32 c;
      // Joins a surrogate pair into one code point and moves i past it, so the loop advances even
      // when the character is dropped below.
      U16_NEXT(p, i, n, c);
      if (!isXmlChar(c) || (U_IS_SURROGATE(c))) continue;
      if (mode != kRaw) {
        const char* e = nullptr;
        switch (c) {
          case '&': e = "&amp;"; break;
          case '<': e = "&lt;"; break;
          case '>': e = "&gt;"; break;
          // A literal carriage return would be turned into a newline by an XML reader, so it goes
          // out as a reference in text and attributes alike.
          case '\r': e = "&#13;"; break;
          default:
            if (mode == kAttr) e = c == '"' ? "&quot;" : c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : nullptr;
            break;
        }
        if (e) {
          buf += e;
          continue;
        }
      }
      if (c < 0x80) {
        buf += static_cast<char>(c);
      } else {
        char bytes[4];
        int32_t len = 0;
        U8_APPEND_UNSAFE(bytes, len, c);
        buf.append(bytes, static_cast<size_t>(len));
      }
    }
    if (buf.size() >= 65536) drain();
  }

  // Characters XML cannot carry are dropped; the rest escaped by mode.
  void emit(const UnicodeString& s, Escape mode) {
    // The two paths must keep the same escaping rules: a change to the switch in emitUtf8() has to
    // be made below too, or the output would differ by encoding.
    if (!conv) return emitUtf8(s, mode);
    UnicodeString o;
    for (int32_t i = 0; i < s.length();) {
      UChar32 c = s.char32At(i);
      i += U16_LENGTH(c);
      if (!isXmlChar(c) || (U_IS_SURROGATE(c))) continue;
      if (mode != kRaw) {
        switch (c) {
          case '&': o += u"&amp;"; continue;
          case '<': o += u"&lt;"; continue;
          case '>': o += u"&gt;"; continue;
          case '\r': o += u"&#13;"; continue;
          default: break;
        }
        if (mode == kAttr) {
          if (c == '"') { o += u"&quot;"; continue; }
          if (c == '\t') { o += u"&#9;"; continue; }
          if (c == '\n') { o += u"&#10;"; continue; }
        }
      }
      o.append(c);
    }
    emitEncoded(o);
  }

  void emitQName(const QXName& prefix, const QXName& local) {
    if (!prefix.isEmpty()) {
      emit(prefix.toString(), kRaw);
      emit(u":");
    }
    emit(local.toString(), kRaw);
  }

  // Gives an empty name when the prefix is unbound, and also when the default namespace has been
  // undeclared. Callers pass true for includePending when the element is not yet open, because
  // setPrefix() bindings reach inForce only in openScope().
  QXName lookup(const QXName& prefix, bool includePending) const {
    if (prefix == xmlPrefix()) return QXXmlUtil::getXmlNamespace();
    if (includePending) {
      for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        if (it->prefix == prefix) return it->uri;
    }
    const auto* b = inForceFor(prefix);
    return b ? b->second : QXName();
  }

  // A non-empty prefix bound to the namespace, or empty.
  QXName boundPrefix(const QXName& uri) const {
    for (auto s = scopes.rbegin(); s != scopes.rend(); ++s)
      for (auto it = s->rbegin(); it != s->rend(); ++it)
        if (it->uri == uri && !it->prefix.isEmpty() && lookup(it->prefix, false) == uri) return it->prefix;
    return QXName();
  }

  // Adds a binding to the innermost scope unless it is already in force.
  void declare(const QXName& prefix, const QXName& uri) {
    Scope& top = scopes.back();
    // One tag can bind a prefix only once. The same URI again is a no-op, while another URI is an
    // error. A binding from an outer scope does not count here and may be overridden.
    if (const auto* b = inForceFor(prefix); b && b->first == scopes.size() - 1) {
      if (b->second != uri) {
        fail(QXXML_ERR_BAD_NAME, "QXXmlSerializer::attribute",
             UnicodeString(u"Conflicting namespace declarations for prefix: ") + prefix.toString());
      }
      return;
    }
    if (lookup(prefix, false) == uri && !(prefix.isEmpty() && uri.isEmpty())) {
      // Already in force from an ancestor.
      return;
    }
    // With no default namespace in force there is nothing to undo. Inside an element with
    // xmlns="urn:x", though, a child in no namespace gets past this test and receives xmlns="",
    // without which it would fall into urn:x.
    if (prefix.isEmpty() && uri.isEmpty() && lookup(prefix, false).isEmpty()) return;
    top.push_back(Binding{prefix, uri});
    inForce[prefix.getNameEnum()].emplace_back(scopes.size() - 1, uri);
  }

  // Tries ns1, ns2 and so on until one is unbound, then binds it on the open tag. If the document
  // already uses ns1 and generated is 0, the result is ns2.
  QXName generatePrefix(const QXName& uri) {
    for (;;) {
      UnicodeString p(u"ns");
      p += UnicodeString::fromUTF8(std::to_string(++generated));
      QXName name(p);
      if (lookup(name, false).isEmpty()) {
        declare(name, uri);
        return name;
      }
    }
  }

  // Completes a start tag, and does nothing in other states, so callers need not test first. The
  // declarations come after the attributes because attribute() may add bindings until this point;
  // XML gives attribute order no meaning, so <p:a p:b="1" xmlns:p="urn:x"> is well formed.
  void closeStartTag(bool empty) {
    if (state != kTagOpen) return;
    for (const Binding& b : scopes.back()) {
      emit(u" xmlns");
      if (!b.prefix.isEmpty()) {
        emit(u":");
        emit(b.prefix.toString(), kRaw);
      }
      emit(u"=\"");
      emit(b.uri.toString(), kAttr);
      emit(u"\"");
    }
    emit(empty ? u"/>" : u">");
    clearTagAttrs();
    state = kInContent;
  }
};

QXXmlSerializer::QXXmlSerializer() : impl_(std::make_unique<Impl>()) {}

QXXmlSerializer::~QXXmlSerializer() = default;  // an uncommitted file is discarded

// The file is opened before it is stored, so after a failure the serializer has no output and
// later calls are refused by checkOutput().
void QXXmlSerializer::setOutput(const UnicodeString& path, const UnicodeString& encoding) {
  impl_->reset();
  open_.clear();
  std::string p;
  path.toUTF8String(p);
  auto file = std::make_unique<fpbase::AtomicFile>(p);
  if (p.empty() || !file->open()) {
    fail(QXXML_ERR_OPEN, "QXXmlSerializer::setOutput", UnicodeString(u"Cannot open file: ") + path);
  }
  impl_->file = std::move(file);
  impl_->setEncoding(encoding);
  impl_->state = kOutputSet;
}

// The stream is borrowed, not owned: it must outlive the output, up to endDocument() or the next
// setOutput().
void QXXmlSerializer::setOutput(std::ostream& out, const UnicodeString& encoding) {
  impl_->reset();
  open_.clear();
  impl_->out = &out;
  impl_->checkOutput();
  impl_->setEncoding(encoding);
  impl_->state = kOutputSet;
}

// Optional, since startTag() does not ask for it. A non-empty encoding here replaces the one given
// to setOutput(), which works because the converter is changed before the declaration is written.
void QXXmlSerializer::startDocument(const UnicodeString& encoding, const UnicodeString& standalone) {
  if (impl_->state != kOutputSet) {
    fail(QXXML_ERR_START_DOCUMENT, "QXXmlSerializer::startDocument",
         UnicodeString(u"startDocument() must be called just after setOutput()."));
  }
  impl_->checkOutput();
  if (!encoding.isEmpty()) impl_->setEncoding(encoding);
  impl_->emit(u"<?xml version=\"1.0\" encoding=\"");
  impl_->emit(impl_->encoding, kAttr);
  impl_->emit(u"\"");
  if (!standalone.isEmpty()) {
    impl_->emit(u" standalone=\"");
    impl_->emit(standalone, kAttr);
    impl_->emit(u"\"");
  }
  impl_->emit(u"?>\n");
  impl_->state = kDeclared;
}

// Closes whatever elements are still open, innermost first, then writes out the buffer before
// committing the file. Afterwards neither output is set, so a further call that writes fails until
// setOutput() is called again.
void QXXmlSerializer::endDocument() {
  impl_->checkOutput();
  while (!open_.empty()) endTag(open_.back().ns, open_.back().local);
  flush();
  if (impl_->file) {
    if (!impl_->file->commit()) {
      fail(QXXML_ERR_OUTPUT, "QXXmlSerializer::endDocument", UnicodeString(u"Output stream error."));
    }
    impl_->file.reset();
  }
  impl_->out = nullptr;
  impl_->state = kEnded;
}

void QXXmlSerializer::setPrefix(const QXName& prefix, const QXName& namespaceUri) {
  impl_->checkOutput();
  // The binding is meant for the next element, so a tag still open is finished first. attribute()
  // can therefore not follow setPrefix() until another startTag().
  impl_->closeStartTag(false);
  // The empty prefix stands for the default namespace and may have an empty URI, which undeclares
  // it. A named prefix needs a URI, as Namespaces in XML 1.0 has no way to undeclare one.
  if ((!prefix.isEmpty() && !QXXmlUtil::isNCName(prefix.toString())) || prefix == xmlnsPrefix() ||
      prefix == xmlPrefix() || (!prefix.isEmpty() && namespaceUri.isEmpty())) {
    fail(QXXML_ERR_BAD_NAME, "QXXmlSerializer::setPrefix",
         UnicodeString(u"Invalid namespace prefix: ") + prefix.toString());
  }
  // Setting a prefix again replaces its URI, so pending holds each prefix once and the tag does
  // not get the same xmlns attribute twice.
  for (auto& b : impl_->pending) {
    if (b.prefix == prefix) {
      b.uri = namespaceUri;
      return;
    }
  }
  impl_->pending.push_back(Impl::Binding{prefix, namespaceUri});
  impl_->state = kPrefixes;
}

// Sees only the bindings of open elements: a prefix given to setPrefix() is not found until the
// next startTag(). The default namespace is not reported, as boundPrefix() passes over empty
// prefixes.
QXName QXXmlSerializer::getPrefix(const QXName& namespaceUri) const {
  if (namespaceUri.isEmpty()) return QXName();
  return impl_->boundPrefix(namespaceUri);
}

QXXmlSerializer& QXXmlSerializer::startTag(const QXName& namespaceUri, const QXName& prefix,
                                           const QXName& localName) {
  Impl& m = *impl_;
  m.checkOutput();
  m.closeStartTag(false);
  if (open_.empty() && m.rootDone) {
    fail(QXXML_ERR_NODE_TYPE, "QXXmlSerializer::startTag",
         UnicodeString(u"A document has one document element."));
  }
  if (!QXXmlUtil::isNCName(localName.toString()) ||
      (!prefix.isEmpty() && (!QXXmlUtil::isNCName(prefix.toString()) || prefix == xmlnsPrefix()))) {
    fail(QXXML_ERR_BAD_NAME, "QXXmlSerializer::startTag",
         UnicodeString(u"Invalid element name: ") + QXXmlUtil::makeQName(prefix, localName).toString());
  }
  QXName ns = namespaceUri;
  if (ns.isEmpty() && !prefix.isEmpty()) {
    // Pending bindings count, so setPrefix("p", "urn:x") followed by a start tag with prefix p and
    // no namespace resolves to urn:x.
    ns = m.lookup(prefix, true);
    if (ns.isEmpty()) {
      fail(QXXML_ERR_BAD_NAME, "QXXmlSerializer::startTag",
           UnicodeString(u"Undeclared namespace prefix: ") + prefix.toString());
    }
  }
  // The scope must exist before declare(), which adds to scopes.back(). As the pending prefixes
  // are then already in force, declare() sees them and does not add the element's own prefix a
  // second time.
  m.openScope();
  // The xml prefix is bound by definition and needs no declaration.
  if (prefix != xmlPrefix()) m.declare(prefix, ns);
  open_.push_back(Open{ns, prefix, localName});
  m.emit(u"<");
  m.emitQName(prefix, localName);
  m.state = kTagOpen;
  return *this;
}

// Picks the prefix itself: none if the default namespace already fits, else one bound by an open
// element, else one pending from setPrefix(), and failing all these the default namespace is
// declared on this element.
QXXmlSerializer& QXXmlSerializer::startTag(const QXName& namespaceUri, const QXName& localName) {
  QXName prefix;
  if (!namespaceUri.isEmpty() && impl_->lookup(QXName(), true) != namespaceUri) {
    prefix = impl_->boundPrefix(namespaceUri);
    if (prefix.isEmpty()) {
      for (auto& b : impl_->pending)
        if (b.uri == namespaceUri && !b.prefix.isEmpty()) prefix = b.prefix;
    }
    if (prefix.isEmpty()) {
      // Bind the default namespace for this element.
      return startTag(namespaceUri, QXName(), localName);
    }
  }
  return startTag(namespaceUri, prefix, localName);
}

QXXmlSerializer& QXXmlSerializer::attribute(const QXName& namespaceUri, const QXName& prefix,
                                            const QXName& name, const UnicodeString& value) {
  Impl& m = *impl_;
  if (m.state != kTagOpen) {
    fail(QXXML_ERR_ATTRIBUTE, "QXXmlSerializer::attribute",
         UnicodeString(u"attribute() must be called just after startTag()."));
  }
  m.checkOutput();
  const QXName xmlnsNs = QXXmlUtil::getXmlnsNamespace();
  // Namespace declarations may arrive as attributes. They are recognised by the xmlns namespace,
  // by the prefix xmlns or by the bare name xmlns, and become bindings rather than being written
  // here, so they cannot appear twice beside those the serializer adds.
  if (namespaceUri == xmlnsNs || prefix == xmlnsPrefix() || (prefix.isEmpty() && name == xmlnsPrefix())) {
    QXName declared = (prefix.isEmpty() && name == xmlnsPrefix()) ? QXName() : name;
    QXName uri(value);
    // These two prefixes are fixed by the namespace standard, so a declaration of either is
    // dropped without an error.
    if (declared == xmlPrefix() || declared == xmlnsPrefix()) return *this;
    if (!declared.isEmpty() && (uri.isEmpty() || !QXXmlUtil::isNCName(declared.toString()))) {
      fail(QXXML_ERR_BAD_NAME, "QXXmlSerializer::attribute",
           UnicodeString(u"Invalid namespace declaration: ") + declared.toString());
    }
    const Open& e = open_.back();
    // The element's name is already written with this prefix, so binding it to another URI now
    // would move the element itself into that namespace.
    if (declared == e.prefix && uri != e.ns) {
      fail(QXXML_ERR_BAD_NAME, "QXXmlSerializer::attribute",
           UnicodeString(u"Namespace declaration conflicts with the element's own: ") + declared.toString());
    }
    m.declare(declared, uri);
    return *this;
  }
  if (!QXXmlUtil::isNCName(name.toString()) || (!prefix.isEmpty() && !QXXmlUtil::isNCName(prefix.toString()))) {
    fail(QXXML_ERR_BAD_NAME, "QXXmlSerializer::attribute",
         UnicodeString(u"Invalid attribute name: ") + QXXmlUtil::makeQName(prefix, name).toString());
  }
  QXName ns = namespaceUri;
  QXName p = prefix;
  if (p == xmlPrefix()) {
    ns = QXXmlUtil::getXmlNamespace();
  } else if (!ns.isEmpty()) {
    // An attribute without a prefix is in no namespace, even where a default one is in force, so a
    // namespaced attribute must get a prefix.
    if (p.isEmpty() || m.lookup(p, false) != ns) {
      if (!p.isEmpty() && m.lookup(p, false).isEmpty()) {
        m.declare(p, ns);  // the caller's prefix, free here
      } else {
        // The caller's prefix is missing or means another namespace here. The attribute keeps its
        // namespace and takes another prefix, one already bound to it or a generated one.
        QXName bound = m.boundPrefix(ns);
        p = bound.isEmpty() ? m.generatePrefix(ns) : bound;
      }
    }
  } else if (!p.isEmpty()) {
    ns = m.lookup(p, false);
    if (ns.isEmpty()) {
      fail(QXXML_ERR_BAD_NAME, "QXXmlSerializer::attribute",
           UnicodeString(u"Undeclared namespace prefix: ") + p.toString());
    }
  }
  // Compares namespace and local name, not the prefix: a:x and b:x are duplicates when a and b are
  // bound to the same URI, as XML namespaces forbid that.
  if (m.hasTagAttr(ns, name)) {
    fail(QXXML_ERR_BAD_NAME, "QXXmlSerializer::attribute",
         UnicodeString(u"Duplicate attribute: ") + QXXmlUtil::makeQName(p, name).toString());
  }
  m.addTagAttr(ns, name);
  m.emit(u" ");
  m.emitQName(p, name);
  m.emit(u"=\"");
  m.emit(value, kAttr);
  m.emit(u"\"");
  return *this;
}

QXXmlSerializer& QXXmlSerializer::attribute(const QXName& namespaceUri, const QXName& name,
                                            const UnicodeString& value) {
  return attribute(namespaceUri, QXName(), name, value);
}

QXXmlSerializer& QXXmlSerializer::endTag(const QXName& namespaceUri, const QXName& localName) {
  Impl& m = *impl_;
  m.checkOutput();
  if (open_.empty()) fail(QXXML_ERR_END_TAG, "QXXmlSerializer::endTag", UnicodeString(u"Unexpected endTag()."));
  const Open e = open_.back();
  // An empty namespace argument matches any element of that local name; a given one must equal the
  // namespace resolved at the start tag.
  if (e.local != localName || (!namespaceUri.isEmpty() && namespaceUri != e.ns)) {
    fail(QXXML_ERR_END_TAG_MISMATCH, "QXXmlSerializer::endTag",
         UnicodeString(u"End tag '") + localName.toString() + u"' does not match the start tag '" +
             QXXmlUtil::makeQName(e.prefix, e.local).toString() + u"'.");
  }
  // Nothing came after the start tag, so it ends as <a/>. Even an empty text() call in between
  // closes the tag first and gives <a></a>.
  if (m.state == kTagOpen) {
    m.closeStartTag(true);
  } else {
    m.emit(u"</");
    m.emitQName(e.prefix, e.local);
    m.emit(u">");
  }
  open_.pop_back();
  // Comes after the end tag is written, since a tag closed as empty still takes its xmlns
  // attributes from this scope.
  m.closeScope();
  if (open_.empty()) m.rootDone = true;
  m.state = kInContent;
  return *this;
}

QXXmlSerializer& QXXmlSerializer::text(const UnicodeString& t) {
  Impl& m = *impl_;
  m.checkOutput();
  m.closeStartTag(false);
  if (open_.empty()) {
    // Outside the document element XML allows only white space, which is written as it stands.
    if (!isWhite(t)) {
      fail(QXXML_ERR_NODE_TYPE, "QXXmlSerializer::text",
           UnicodeString(u"Character data outside the document element."));
    }
    m.emit(t, kRaw);
    return *this;
  }
  m.emit(t, kText);
  m.state = kInContent;
  return *this;
}

void QXXmlSerializer::comment(const UnicodeString& t) {
  Impl& m = *impl_;
  m.checkOutput();
  m.closeStartTag(false);
  // "--" may not stand inside a comment, nor "-" at its end.
  UnicodeString s(t);
  while (s.indexOf(u"--") >= 0) s.findAndReplace(u"--", u"- -");
  // After the loop "---" has become "- - -": the first pass gives "- --" and the second splits the
  // pair that is left. This adds the space that keeps the last hyphen apart from the closing mark.
  if (s.endsWith(u"-")) s += u' ';
  m.emit(u"<!--");
  m.emit(s, kRaw);
  m.emit(u"-->");
  // A comment after the document element gets its own line; one straight after the XML declaration
  // gets no line break.
  if (open_.empty() && m.state != kDeclared && m.state != kOutputSet) m.emit(u"\n");
}

void QXXmlSerializer::processingInstruction(const UnicodeString& target, const UnicodeString& data) {
  Impl& m = *impl_;
  m.checkOutput();
  m.closeStartTag(false);
  // The name xml is reserved in any letter case, and the XML declaration itself comes from
  // startDocument().
  if (!QXXmlUtil::isNCName(target) || target.caseCompare(u"xml", 0) == 0) {
    fail(QXXML_ERR_BAD_NAME, "QXXmlSerializer::processingInstruction",
         UnicodeString(u"Invalid processing instruction target: ") + target);
  }
  UnicodeString d(data);
  while (d.indexOf(u"?>") >= 0) d.findAndReplace(u"?>", u"? >");
  m.emit(u"<?");
  m.emit(target, kRaw);
  if (!d.isEmpty()) {
    m.emit(u" ");
    m.emit(d, kRaw);
  }
  m.emit(u"?>");
}

// The text is written without escaping, so the caller supplies the root name and any identifiers
// or internal subset in finished form.
void QXXmlSerializer::docdecl(const UnicodeString& t) {
  Impl& m = *impl_;
  if (m.state != kDeclared || !open_.empty() || m.rootDone) {
    fail(QXXML_ERR_DOCDECL, "QXXmlSerializer::docdecl", UnicodeString(u"Unexpected docdecl()."));
  }
  m.checkOutput();
  m.emit(u"<!DOCTYPE ");
  m.emit(t, kRaw);
  m.emit(u">\n");
}

// Also finishes an open start tag, so attribute() is refused afterwards and an element left
// without content ends with a separate end tag. For a file this only writes the bytes; the commit
// is left to endDocument().
void QXXmlSerializer::flush() {
  Impl& m = *impl_;
  m.checkOutput();
  m.closeStartTag(false);
  m.drain();
  if (m.out) {
    m.out->flush();
    if (!m.out->good()) fail(QXXML_ERR_OUTPUT, "QXXmlSerializer::flush", UnicodeString(u"Output stream error."));
  }
}

QXPtr<QXXmlSerializer> QXXmlUtil::createXmlSerializer() { return QXPtr<QXXmlSerializer>(new QXXmlSerializer); }

}  // namespace QXCommonNS
