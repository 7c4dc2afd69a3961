/*
 * Builds and converts PDF objects: null, reals, strings, keywords, names and numbered indirect
 * objects. Names take most of the work: raw bytes become a stored form, hex-escaped when some byte
 * needs it, and that form goes through the default code page into an interned name. Reading goes
 * back from the name to its stored bytes, undoes the escapes and then picks an encoding for the
 * text, while escapedKeysOfText searches the other way, from text to the stored keys that could
 * show it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "corelib/qxstring.h"
#include "pdfcore/qxpdfencoding.h"
#include "pdfcore/qxpdfobjectimpl.h"
#include "pdfcore/qxpdftextutil.h"

namespace QXPDFNS {
namespace {

// strchr also matches the terminator of its list, so a zero byte has to be ruled out separately.
bool isDelimiter(unsigned char c) {
  return std::strchr("()<>[]{}/%", c) != nullptr && c != 0;
}

// -1 marks a character that is no hex digit; getRawBytes uses the same value for a digit that is
// missing.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Printable ASCII is the same characters in the code pages names are usually kept in (the
// default cp932, UTF-8): a stored name, escaped to such bytes, is converted without opening a
// converter (whose tables are most of a page's code-page work and memory).
bool plainCodePage() {
  // The spellings are compared exactly. Another spelling of these pages only means that the
  // converter is used.
  const char* cp = getDefaultCodePage();
  return std::strcmp(cp, "cp932") == 0 || std::strcmp(cp, "UTF-8") == 0 || std::strcmp(cp, "utf-8") == 0;
}

bool isPrintableAscii(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) < 0x20 || static_cast<unsigned char>(p[i]) > 0x7E) return false;
  return true;
}

bool isPrintableAscii(const UnicodeString& text) {
  for (int32_t i = 0; i < text.length(); ++i)
    if (text.charAt(i) < 0x20 || text.charAt(i) > 0x7E) return false;
  return true;
}

UnicodeString fromCodePageText(const char* bytes, size_t length) {
  if (isPrintableAscii(bytes, length) && plainCodePage())
    return UnicodeString::fromUTF8(icu::StringPiece(bytes, static_cast<int32_t>(length)));
  return QXCommonNS::QXCStr::fromBytes(bytes, length, getDefaultCodePage());
}

std::string toCodePage(const QXName& name) {
  const UnicodeString& text = name.toString();
  if (isPrintableAscii(text) && plainCodePage()) {
    std::string out(static_cast<size_t>(text.length()), '\0');
    for (int32_t i = 0; i < text.length(); ++i) out[static_cast<size_t>(i)] = static_cast<char>(text.charAt(i));
    return out;
  }
  return QXCommonNS::QXCStr::toBytes(text, getDefaultCodePage());
}

QXName fromCodePage(const std::string& bytes) { return QXName(fromCodePageText(bytes.data(), bytes.size())); }

// The loop variable is unsigned, so byte E9 becomes U+00E9 and is not sign-extended.
UnicodeString latin1Text(const std::string& bytes) {
  UnicodeString text;
  for (unsigned char c : bytes) text.append(static_cast<UChar>(c));
  return text;
}

// Text of 8-bit bytes up to the first zero byte: UTF-8 when they are well-formed
// UTF-8 with at least one byte above 0x7F, else the default code page when it reads them
// back to the same bytes, else one character per byte. Each way is one to one, so a
// dictionary can find a key by the text (escapedKeysOfText).
UnicodeString decodeNameBytes(const std::string& raw) {
  const std::string bytes = raw.substr(0, raw.find('\0'));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const int32_t n = static_cast<int32_t>(bytes.size());
  // UTF-8 is tried first because its bytes may also be readable in the code page: C3 A9 gives the
  // one character U+00E9 here, while cp932 would read two.
  if (!isSevenBit(p, n) && isUTF8(p, n)) return UnicodeString::fromUTF8(bytes);
  if (isPrintableAscii(bytes.data(), bytes.size()) && plainCodePage()) return fromCodePageText(bytes.data(), bytes.size());
  UnicodeString text = QXCommonNS::QXCStr::fromBytes(bytes.data(), bytes.size(), getDefaultCodePage());
  // Converting back exposes bytes that the code page could only replace or merge; such names fall
  // through to one character per byte.
  if (QXCommonNS::QXCStr::toBytes(text, getDefaultCodePage()) == bytes) return text;
  return latin1Text(bytes);
}

}  // namespace

// The extra reference keeps the count above zero however many holders come and go, so the one
// instance is never deleted.
QXPDFObjectNull* QXPDFObjectNull::getShared() {
  static QXPDFObjectNull* shared = [] {
    auto* n = new QXPDFObjectNull();
    n->addRef();  // never released
    return n;
  }();
  return shared;
}

QXPDFObjectPtr QXPDFObjectNull::clone() const { return getShared(); }

int32_t QXPDFObjectReal::getInteger() const {
  // Truncation toward zero, within the range of the result.
  if (std::isnan(value)) return 0;
  // As a float this constant rounds up to 2147483648. The largest float below it is 2147483520, so
  // whatever passes both range tests fits the cast.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Stores one byte per character when the whole text has codes in encoding 3, else UTF-16 with the
// high byte first after the marker FE FF. The choice is made for the whole text before any byte is
// written, since the two forms cannot be mixed.
QXPDFObjectString::QXPDFObjectString(const UnicodeString& text, uint32_t pos) : QXPDFObjectImpl(pos) {
  bool narrow = true;
  for (int32_t i = 0; i < text.length() && narrow; ++i) {
    const UChar c = text.charAt(i);
    // A result of 0 means that the character has no code, so U+0000 itself must be let through by
    // hand.
    if (c != 0 && unicodeToEncodingCode(c, 3) == 0) narrow = false;
  }
  if (narrow) {
    for (int32_t i = 0; i < text.length(); ++i) {
      const UChar c = text.charAt(i);
      value += static_cast<char>(c == 0 ? 0 : unicodeToEncodingCode(c, 3));
    }
    return;
  }
  value = "\xFE\xFF";
  for (int32_t i = 0; i < text.length(); ++i) {
    // U+3042 is written as 30 42; a surrogate pair is simply written as its two units.
    value += static_cast<char>(text.charAt(i) >> 8);
    value += static_cast<char>(text.charAt(i) & 0xFF);
  }
}

UnicodeString QXPDFObjectString::getQXString() const {
  QXPDFTextString text;
  if (text.setData(value)) return text.getConnectedString();
  return QXCommonNS::QXCStr::fromBytes(value.data(), value.size(), getDefaultCodePage());
}

QXPDFObjectKeyword::QXPDFObjectKeyword(const QXName& n, uint32_t pos)
    : QXPDFObjectImpl(pos), name(n), atom(n) {}

QXPDFObjectKeyword::QXPDFObjectKeyword(QXPDFName a, uint32_t pos)
    : QXPDFObjectImpl(pos), name(a.toQXName()), atom(a) {}

// The atom is looked up from the bytes first, so a known operator needs no code-page conversion;
// other words are converted and have an empty atom.
QXPDFObjectKeyword::QXPDFObjectKeyword(const std::string& bytes, uint32_t pos)
    : QXPDFObjectImpl(pos), atom(bytes) {
  name = atom.isEmpty() ? fromCodePage(bytes) : atom.toQXName();
}

std::string QXPDFObjectKeyword::getString() const { return toCodePage(name); }

// Escapes all bytes or none: "A B" becomes "#41#20#42", not "A#20B". The result is therefore
// either as long as the input or three times as long, and callers compare the sizes to learn
// whether it was escaped.
std::string QXPDFObjectName::escapedForm(const std::string& bytes) {
  // '#' is escaped too: a stored name holding one is always the escaped form of its bytes.
  bool escape = false;
  for (unsigned char c : bytes) {
    if (c < 0x21 || c > 0x7E || c == '#' || isDelimiter(c)) {
      escape = true;
      break;
    }
  }
  if (!escape) return bytes;
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    out += '#';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

QXPDFObjectName::QXPDFObjectName(const std::string& bytes, uint32_t pos) : QXPDFObjectKeyword(pos) {
  atom = QXPDFName(bytes);
  const std::string stored = escapedForm(bytes);
  // The atom's own name is used only if nothing was escaped; otherwise name must hold the escaped
  // form, although atom still identifies the raw bytes.
  name = !atom.isEmpty() && stored.size() == bytes.size() ? atom.toQXName() : fromCodePage(stored);
}

// Undoes escapedForm: "#41#20#42" gives back "A B". A '#' without two hex digits after it makes
// the call fail with out empty, so no partial result is left behind.
bool QXPDFObjectName::getRawBytes(std::string& out) const {
  const std::string stored = toCodePage(name);
  out.clear();
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] != '#') {
      out += stored[i];
      continue;
    }
    const int hi = i + 1 < stored.size() ? hexValue(stored[i + 1]) : -1;
    const int lo = i + 2 < stored.size() ? hexValue(stored[i + 2]) : -1;
    if (hi < 0 || lo < 0) {
      out.clear();
      return false;
    }
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// Without a '#' the stored form is already the text's bytes. An escaped one is decoded to raw
// bytes first, and a malformed escape gives empty text.
UnicodeString QXPDFObjectName::getQXString() const {
  const std::string stored = toCodePage(name);
  if (stored.find('#') == std::string::npos) return fromCodePageText(stored.data(), stored.size());
  std::string raw;
  if (!getRawBytes(raw)) return UnicodeString();
  return decodeNameBytes(raw);
}

QXName QXPDFObjectName::getQXName() const { return QXName(getQXString()); }

// Tries the text as UTF-8, in the default code page and as one byte per character, and keeps the
// distinct escaped keys. For U+00E9 the UTF-8 bytes C3 A9 read back as the same text and give the
// key "#C3#A9".
std::vector<QXName> QXPDFObjectName::escapedKeysOfText(const UnicodeString& text) {
  std::vector<QXName> out;
  auto consider = [&](const std::string& bytes) {
    // Bytes that decodeNameBytes would show as some other text belong to a different name and must
    // not match.
    if (bytes.empty() || decodeNameBytes(bytes) != text) return;
    const std::string stored = escapedForm(bytes);
    // Equal sizes mean that nothing was escaped, so this is no escaped key.
    if (stored.size() == bytes.size()) return;
    const QXName key = fromCodePage(stored);
    if (std::find(out.begin(), out.end(), key) == out.end()) out.push_back(key);
  };
  std::string utf8;
  consider(text.toUTF8String(utf8));
  consider(QXCommonNS::QXCStr::toBytes(text, getDefaultCodePage()));
  std::string latin1;
  for (int32_t i = 0; i < text.length(); ++i) {
    // A character above 0xFF has no single-byte form, so only the first two candidates count.
    if (text.charAt(i) > 0xFF) return out;
    latin1 += static_cast<char>(text.charAt(i));
  }
  consider(latin1);
  return out;
}

// The number is copied to the wrapped object and, for a stream, to its dictionary too, so code
// holding just one of them can still tell which indirect object it belongs to.
QXPDFObjectObj::QXPDFObjectObj(const QXPDFObjectIdPair& id, const QXPDFObjectPtr& inner, uint32_t pos)
    : QXPDFObjectImpl(pos), id_(id), inner_(inner) {
  objectId = id;
  if (inner_) {
    inner_->objectId = id;
    if (inner_->isStream()) {
      auto* s = static_cast<QXPDFObjectStream*>(inner_.get());
      if (s->getDictionary()) s->getDictionary()->objectId = id;
    }
  }
}

// The constructor stamps the number on the cloned inner object again; an empty wrapper stays
// empty.
QXPDFObjectPtr QXPDFObjectObj::clone() const {
  return new QXPDFObjectObj(id_, inner_ ? inner_->clone() : QXPDFObjectPtr());
}

}  // namespace QXPDFNS
