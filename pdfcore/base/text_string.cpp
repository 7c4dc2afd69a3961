/*
 * Decodes the bytes of a PDF text string into a list of text runs, each with a language, and
 * encodes such a list back. setData replaces the whole list: a byte order mark selects UTF-16 with
 * language escapes, and anything else is read one character per byte. toPDFString writes single
 * bytes when a sole untagged run allows it, and big-endian UTF-16 otherwise.
 */
#include "pdfcore/qxpdftextstring.h"

#include "pdfcore/qxpdfencoding.h"

namespace QXPDFNS {

// The constructors here each allocate the list, which is why the methods dereference entries_
// without a check.
QXPDFTextString::QXPDFTextString() : entries_(new std::vector<LangStr>()) {}
QXPDFTextString::QXPDFTextString(const UnicodeString& text, const QXCommonNS::QXLang& lang)
    : entries_(new std::vector<LangStr>{LangStr(text, lang)}) {}
QXPDFTextString::QXPDFTextString(const QXPDFTextString& other)
    : entries_(new std::vector<LangStr>(*other.entries_)) {}
QXPDFTextString& QXPDFTextString::operator=(const QXPDFTextString& other) {
  if (this != &other) *entries_ = *other.entries_;
  return *this;
}
QXPDFTextString::~QXPDFTextString() = default;

const QXPDFTextString::LangStr* QXPDFTextString::get(int index) const {
  if (index < 0 || index >= size()) return nullptr;
  return &(*entries_)[index];
}

// False reports malformed input, yet whatever could be decoded is kept. Null or empty input
// succeeds with no entries.
bool QXPDFTextString::setData(const unsigned char* bytes, int length) {
  entries_->clear();
  bool ok = true;
  if (!bytes || length <= 0) return true;
  const bool be = length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
  const bool le = length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  if (be || le) {
    if (length % 2) {
      ok = false;
      --length;
    }
    auto unit = [&](int i) -> UChar {
      return be ? static_cast<UChar>((bytes[i] << 8) | bytes[i + 1])
                : static_cast<UChar>((bytes[i + 1] << 8) | bytes[i]);
    };
    LangStr current;
    int i = 2;
    while (i + 1 < length) {
      const UChar u = unit(i);
      if (u != 0x1B) {
        current.text += u;
        i += 2;
        continue;
      }
      // Text gathered so far belongs to the previous language, so it is stored before the new tag
      // is read. Two escapes in a row store nothing between them.
      if (!current.text.isEmpty()) {
        entries_->push_back(current);
        current = LangStr();
      }
      // Six bytes cover the escape, the language and one more unit, which keeps the reads below in
      // range. With fewer, only the escape is skipped and the rest is read as text.
      if (length - i < 6) {
        ok = false;
        i += 2;
        continue;
      }
      std::string tag;
      const unsigned char l1 = bytes[i + 2], l2 = bytes[i + 3];
      if ((l1 | l2) & 0x80) ok = false;
      tag += static_cast<char>(l1);
      tag += static_cast<char>(l2);
      int next = i + 4;
      // The unit after the language is either the closing escape or a country. The bytes 00 1B 'e'
      // 'n' 'U' 'S' 00 1B give "en-US" and advance by 8. Letters are taken byte by byte, so their
      // order is the same under either byte order mark.
      if (unit(next) != 0x1B) {
        const unsigned char c1 = bytes[next], c2 = bytes[next + 1];
        if ((c1 | c2) & 0x80) ok = false;
        tag += '-';
        tag += static_cast<char>(c1);
        tag += static_cast<char>(c2);
        next += 2;
      }
      if (next + 1 < length && unit(next) == 0x1B) {
        next += 2;
      } else {
        // Without a closing escape the tag still applies, and text resumes straight after it.
        ok = false;
      }
      current.lang = QXCommonNS::QXLang(tag.c_str());
      i = next;
    }
    if (!current.text.isEmpty()) entries_->push_back(current);
    return ok;
  }
  LangStr entry;
  for (int i = 0; i < length; ++i) {
    const unsigned char b = bytes[i];
    // Three codes become U+0000 instead of being dropped, so characters and bytes stay one to one.
    entry.text += (b == 0x7F || b == 0x9F || b == 0xAD) ? UChar(0) : UChar(b);
  }
  entries_->push_back(entry);
  return true;
}

UnicodeString QXPDFTextString::getConnectedString() const {
  UnicodeString out;
  for (const LangStr& e : *entries_) out += e.text;
  return out;
}

std::string QXPDFTextString::toPDFString() const {
  std::string out;
  if (entries_->empty()) return out;
  const QXCommonNS::QXLang none;
  if (entries_->size() == 1 && (*entries_)[0].lang == none) {
    const UnicodeString& t = (*entries_)[0].text;
    bool narrow = true;
    for (int32_t i = 0; i < t.length(); ++i) narrow = narrow && t.charAt(i) < 0x100;
    if (narrow) {
      for (int32_t i = 0; i < t.length(); ++i) out += static_cast<char>(t.charAt(i));
      return out;
    }
  }
  out += "\xFE\xFF";
  for (const LangStr& e : *entries_) {
    if (e.lang != none && e.lang.getLanguage().length() == 2) {
      // The explicit length is needed because the first byte is zero and would end a plain C
      // string.
      out += std::string("\x00\x1B", 2);
      for (int32_t i = 0; i < 2; ++i) out += static_cast<char>(e.lang.getLanguage().charAt(i));
      for (int32_t i = 0; i < e.lang.getCountry().length(); ++i) {
        out += static_cast<char>(e.lang.getCountry().charAt(i));
      }
      out += std::string("\x00\x1B", 2);
    }
    for (int32_t i = 0; i < e.text.length(); ++i) {
      out += static_cast<char>(e.text.charAt(i) >> 8);
      out += static_cast<char>(e.text.charAt(i) & 0xFF);
    }
  }
  return out;
}

}  // namespace QXPDFNS
