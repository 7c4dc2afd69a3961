#include <cstdint>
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

// The atoms by the hash of their names, with linear probing: the table is filled
// while the library loads, before any caller can run.
constexpr uint32_t kSlots = 8192;
static_assert(kSlots >= 2 * static_cast<uint32_t>(QXPDFName::COUNT), "the table stays half empty");

uint32_t hashOf(std::string_view text) {
  uint32_t h = 2166136261u;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

struct Lookup {
  Lookup() {
    for (int32_t i = 0; i < QXPDFName::COUNT; ++i) {
      lengths[i] = static_cast<uint16_t>(std::strlen(kNames[i]));
      uint32_t s = hashOf(std::string_view(kNames[i], lengths[i])) & (kSlots - 1);
      while (slots[s] != 0) s = (s + 1) & (kSlots - 1);
      // 0 marks a free slot: the stored number is one more than the atom's.
      slots[s] = static_cast<uint16_t>(i + 1);
    }
  }
  uint16_t lengths[QXPDFName::COUNT];
  uint16_t slots[kSlots] = {};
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
  for (uint32_t s = hashOf(text) & (kSlots - 1);; s = (s + 1) & (kSlots - 1)) {
    const uint32_t n = l.slots[s];
    if (n == 0) return QXPDFN_empty;
    const uint32_t i = n - 1;
    if (l.lengths[i] != text.size()) continue;
    // Most names looked up are short (operators): compared in place.
    const char* const name = kNames[i];
    size_t k = 0;
    while (k < text.size() && name[k] == text[k]) ++k;
    if (k == text.size()) return static_cast<QXPDFNameEnum>(i);
  }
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

QXPDFName QXPDFName::ofBytes(std::string_view bytes) { return QXPDFName(find(bytes)); }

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
