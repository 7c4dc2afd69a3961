#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "corelib/qxstring.h"
#include "pdfcore/qxpdfname.h"

namespace QXPDFNS {
namespace {

const char* const kNames[QXPDFName::COUNT] = {
#include "name_table.inc"
};

struct Lookup {
  Lookup() {
    for (int32_t i = 0; i < QXPDFName::COUNT; ++i) map.emplace(kNames[i], static_cast<QXPDFNameEnum>(i));
  }
  std::map<std::string_view, QXPDFNameEnum> map;
};

Lookup& lookup() {
  static Lookup table;
  return table;
}
// Built while the library loads, before any caller can run.
const Lookup& kLoaded = lookup();

QXPDFNameEnum find(std::string_view text) {
  const auto& m = lookup().map;
  auto it = m.find(text);
  return it == m.end() ? QXPDFN_empty : it->second;
}

UnicodeString ascii(const char* text) {
  UnicodeString out;
  for (const char* p = text; *p; ++p) out += static_cast<UChar>(static_cast<unsigned char>(*p));
  return out;
}

}  // namespace

QXPDFName::QXPDFName(const QXCommonNS::QXName& name) {
  // Every table entry is ASCII: a name with any other character is no atom, and ASCII
  // text is its own bytes in the default code page.
  const UnicodeString& text = name.toString();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.length()));
  for (int32_t i = 0; i < text.length(); ++i) {
    const UChar c = text.charAt(i);
    if (c > 0x7E) return;
    bytes += static_cast<char>(c);
  }
  value_ = find(bytes);
}

QXPDFName::QXPDFName(const std::string& bytes) : value_(find(bytes)) {}

const char* QXPDFName::toString(QXPDFNameEnum value) {
  if (value < 0 || value >= COUNT) return "";
  return kNames[value];
}

UnicodeString QXPDFName::toQXString() const { return ascii(toString()); }

QXCommonNS::QXName QXPDFName::toQXName(QXPDFNameEnum value) {
  // Interned once per atom: readers ask for their constant keys all the time.
  static std::once_flag once;
  static QXCommonNS::QXName* names = nullptr;
  std::call_once(once, [] {
    names = new QXCommonNS::QXName[COUNT];
    for (int32_t i = 0; i < COUNT; ++i) names[i] = QXCommonNS::QXName(ascii(kNames[i]));
  });
  if (value < 0 || value >= COUNT) return QXCommonNS::QXName();
  return names[value];
}

void QXPDFName::cleanup() { lookup().map.clear(); }

}  // namespace QXPDFNS
