#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

#include "corelib/qxstring.h"
#include "pdfcore/qxpdfname.h"

namespace QXPDFNS {
namespace {

const char* const kNames[QXPDFName::COUNT] = {
#include "name_table.inc"
};

// The atoms' numbers in the byte order of their names, for a search without a tree
// built at load.
struct Lookup {
  Lookup() {
    for (int32_t i = 0; i < QXPDFName::COUNT; ++i) order[i] = static_cast<QXPDFNameEnum>(i);
    std::sort(order, order + QXPDFName::COUNT,
              [](QXPDFNameEnum a, QXPDFNameEnum b) { return std::strcmp(kNames[a], kNames[b]) < 0; });
  }
  QXPDFNameEnum order[QXPDFName::COUNT];
  std::atomic<bool> emptied{false};
};

Lookup& lookup() {
  static Lookup table;
  return table;
}
// Built while the library loads, before any caller can run.
const Lookup& kLoaded = lookup();

QXPDFNameEnum find(std::string_view text) {
  const Lookup& l = lookup();
  if (l.emptied.load(std::memory_order_relaxed)) return QXPDFN_empty;
  const QXPDFNameEnum* end = l.order + QXPDFName::COUNT;
  const QXPDFNameEnum* it = std::lower_bound(
      l.order, end, text, [](QXPDFNameEnum a, std::string_view t) { return std::string_view(kNames[a]) < t; });
  return it != end && std::string_view(kNames[*it]) == text ? *it : QXPDFN_empty;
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
  // Interned once per atom, when first asked for: readers ask for their constant keys all
  // the time, and most atoms never.
  static std::atomic<int32_t> numbers[COUNT];
  if (value < 0 || value >= COUNT) return QXCommonNS::QXName();
  int32_t n = numbers[value].load(std::memory_order_acquire);
  if (n == 0) {
    n = static_cast<int32_t>(QXCommonNS::QXName(ascii(kNames[value])).getNameEnum());
    numbers[value].store(n, std::memory_order_release);
  }
  return QXCommonNS::QXName(static_cast<QXCommonNS::QXNameEnum>(n));
}

void QXPDFName::cleanup() { lookup().emptied.store(true); }

}  // namespace QXPDFNS
