// Character codes, glyph ids and widths of the characters shown in a font.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include <unicode/unistr.h>

using icu::UnicodeString;

// One registered character of a font: what it shows, its code, its width in thousandths of the
// font size and its vertical origin (0 in horizontal text).
struct CodeEntry {
  uint16_t unicode = 0;
  uint16_t code = 0;
  int32_t width = 0;
  int32_t verticalOrigin = 0;
};
using CodeEntryMap = std::map<uint16_t, CodeEntry>;

// Values kept by 16-bit key in pages of 256 made on first use.
template <class V>
class KeyMemoOf {
public:
  KeyMemoOf() = default;
  KeyMemoOf(const KeyMemoOf& o) { *this = o; }
  KeyMemoOf& operator=(const KeyMemoOf& o) {
    if (this == &o) return *this;
    pages_.reset();
    if (!o.pages_) return *this;
    pages_ = std::make_unique<Pages>();
    for (size_t i = 0; i < pages_->size(); ++i) {
      if (!(*o.pages_)[i]) continue;
      (*pages_)[i] = std::make_unique<Slot[]>(256);
      std::copy((*o.pages_)[i].get(), (*o.pages_)[i].get() + 256, (*pages_)[i].get());
    }
    return *this;
  }
  KeyMemoOf(KeyMemoOf&&) = default;
  KeyMemoOf& operator=(KeyMemoOf&&) = default;

  bool find(uint16_t key, V* value) const {
    const Slot* s = slot(key);
    if (!s) return false;
    *value = s->value;
    return true;
  }
  bool has(uint16_t key) const { return slot(key) != nullptr; }
  void keep(uint16_t key, V value = V{}) {
    if (!pages_) pages_ = std::make_unique<Pages>();
    auto& page = (*pages_)[key >> 8];
    if (!page) page = std::make_unique<Slot[]>(256);
    page[key & 0xFF] = Slot{value, true};
  }

private:
  struct Slot {
    V value{};
    bool kept = false;
  };
  using Pages = std::array<std::unique_ptr<Slot[]>, 256>;
  const Slot* slot(uint16_t key) const {
    if (!pages_) return nullptr;
    const auto& page = (*pages_)[key >> 8];
    if (!page || !page[key & 0xFF].kept) return nullptr;
    return &page[key & 0xFF];
  }
  std::unique_ptr<Pages> pages_;
};
// For answers that stay true once given (a map that only grows).
using KeyMemo = KeyMemoOf<int32_t>;

// Vertical origin of a glyph for which the font gives none.
constexpr int32_t kDefaultVerticalOrigin = 880;

// The missing-glyph option, and the last character that a font lacked with the face asked.
struct MissingGlyphState {
  bool option = false;
  uint16_t lastCharacter = 0;
  UnicodeString lastFace;
};

// The font a record or request was opened with.
struct FaceIdentity {
  UnicodeString face;
  int32_t style = 0;  // 2 italic
  int32_t weight = 0;
};

// Glyph modes of the embedding decision: their records keep their widths by character only.
bool pdfw_isGlyphEmbeddingMode(int32_t mode);
// The WinAnsi (code page 1252) code of a character; 0 when it has none.
uint8_t pdfw_winAnsiCode(uint16_t unicode);
// The character of a WinAnsi code; 0 for a code without one.
uint16_t pdfw_winAnsiUnicode(uint8_t code);
// A width from the font service rounded to an integer, halves away from zero.
int32_t pdfw_roundWidth(float v);
