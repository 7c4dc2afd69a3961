#include "glyph_name_list.h"

#include <atomic>
#include <map>

#include <corelib/qxlock.h>

#include "font_folders.h"

namespace QXFontService_NS {

namespace {

struct GlyphListEntry {
  uint16_t value;
  const char* name;
};
struct GlyphListAlias {
  uint16_t second;
  uint16_t used;
};

#include "glyph_name_data.inc"

const FS_StandardFontMetrics kStandardFonts[] = {
    {"Courier", 805, 250, 805, -250, -23, 623, 0.0f},
    {"Courier-Bold", 801, 250, 801, -250, -113, 749, 0.0f},
    {"Courier-BoldOblique", 801, 250, 801, -250, -113, 749, -12.0f},
    {"Courier-Oblique", 805, 250, 805, -250, -23, 623, -12.0f},
    {"Helvetica", 905, 212, 1037, -325, -665, 2028, 0.0f},
    {"Helvetica-Bold", 905, 212, 1048, -376, -628, 2034, 0.0f},
    {"Helvetica-BoldOblique", 905, 212, 1031, -376, -560, 1157, -12.0f},
    {"Helvetica-Oblique", 905, 212, 1025, -325, -517, 1082, -12.0f},
    {"Times-Roman", 891, 216, 1007, -307, -568, 2028, 0.0f},
    {"Times-Bold", 891, 216, 1026, -307, -558, 2034, 0.0f},
    {"Times-Italic", 891, 216, 1023, -307, -498, 1120, -15.5f},
    {"Times-BoldItalic", 891, 216, 1032, -307, -546, 1206, -15.0f},
    {"Symbol", 1010, 293, 1010, -293, -180, 1090, 0.0f},
    {"ZapfDingbats", 857, 143, 820, -143, -1, 981, 0.0f},
};

struct Lists {
  std::map<UnicodeString, const FS_StandardFontMetrics*>* standardFonts = nullptr;
  std::map<uint16_t, const char*>* unicodeToName = nullptr;
  std::map<std::string, uint16_t>* nameToUnicode = nullptr;
  std::map<uint16_t, uint16_t>* aliases = nullptr;
};

Lists& lists() {
  static Lists l;
  return l;
}

// Set once the maps are built; lookups read them without the lock after seeing it.
std::atomic<bool>& listsBuilt() {
  static std::atomic<bool> built{false};
  return built;
}

const Lists& builtLists() {
  if (!listsBuilt().load(std::memory_order_acquire)) FS_InitGlyphLists();
  return lists();
}

QXCommonNS::QXLock& listLock() {
  static QXCommonNS::QXLock* lock = new QXCommonNS::QXLock;
  return *lock;
}

template <size_t N>
void insertAll(const GlyphListEntry (&table)[N], Lists& l) {
  for (const GlyphListEntry& e : table) {
    l.unicodeToName->emplace(e.value, e.name);
    l.nameToUnicode->emplace(e.name, e.value);
  }
}

}  // namespace

int FS_InitGlyphLists() {
  QXCommonNS::QXMutex guard(listLock());
  Lists& l = lists();
  if (!l.standardFonts) {
    auto* m = new std::map<UnicodeString, const FS_StandardFontMetrics*>;
    for (const FS_StandardFontMetrics& f : kStandardFonts)
      m->emplace(FS_FontNameKey::fromFontName(UnicodeString::fromUTF8(f.fontName)).getKey(), &f);
    l.standardFonts = m;
  }
  if (!l.unicodeToName) {
    l.unicodeToName = new std::map<uint16_t, const char*>;
    l.nameToUnicode = new std::map<std::string, uint16_t>;
    insertAll(kGlyphListByName, l);
    insertAll(kGlyphListByValue, l);
    l.aliases = new std::map<uint16_t, uint16_t>;
    for (const GlyphListAlias& a : kGlyphListAliases) l.aliases->emplace(a.second, a.used);
  }
  listsBuilt().store(true, std::memory_order_release);
  return 0;
}

void FS_FreeGlyphLists() {
  QXCommonNS::QXMutex guard(listLock());
  listsBuilt().store(false, std::memory_order_release);
  Lists& l = lists();
  delete l.standardFonts;
  delete l.unicodeToName;
  delete l.nameToUnicode;
  delete l.aliases;
  l = Lists();
}

const FS_StandardFontMetrics* FS_FindStandardFont(const UnicodeString& key) {
  FS_InitGlyphLists();
  auto it = lists().standardFonts->find(key);
  return it == lists().standardFonts->end() ? nullptr : it->second;
}

const char* FS_GlyphList::unicodeToName(uint16_t value) {
  const auto* m = builtLists().unicodeToName;
  if (!m) return nullptr;
  auto it = m->find(value);
  return it == m->end() ? nullptr : it->second;
}

uint16_t FS_GlyphList::nameToUnicode(const std::string& name) {
  const auto* m = builtLists().nameToUnicode;
  if (!m) return 0;
  auto it = m->find(name);
  return it == m->end() ? 0 : it->second;
}

uint16_t FS_UnicodeAliases(uint16_t value) {
  const auto* m = builtLists().aliases;
  if (!m) return value;
  auto it = m->find(value);
  return it == m->end() ? value : it->second;
}

}  // namespace QXFontService_NS
