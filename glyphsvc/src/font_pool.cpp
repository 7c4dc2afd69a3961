/*
 * Maps names to font faces and picks the face that answers a requested weight and italic flag.
 * Registration fills two maps through insertStyle, one keyed by file name and one by font name. A
 * lookup goes through findName and then selectStyle, which may add missing styles to the stored
 * map, so even a lookup can write and needs the pool lock. The font list is separate from the name
 * maps: enumeration without a family walks the list, while enumeration with one walks the style
 * map of that name.
 */
#include "font_pool.h"

#include <algorithm>

#include "glyphsvc/font_description.h"
#include "glyphsvc/text_metric.h"

namespace QXFontService_NS {

using QXCommonNS::QXMutex;
using QXCommonNS::QXPtr;

// Built on the first call, so a pool used during the static initialisation of another source file
// still finds a working lock. The language makes that first call thread-safe.
QXCommonNS::QXLock& FS_GetPoolLock() {
  // Never destroyed, so that fonts released late can still take it.
  static QXCommonNS::QXLock* lock = new QXCommonNS::QXLock();
  return *lock;
}

// The order of the tests matters, because they look for parts of words. "UltraLight" also contains
// "light" and must be caught before the plain test gives 300; likewise "SemiBold" must give 600
// before the plain "bold" test gives 700. "demi" or "extra" alone decides nothing and ends at 400.
int FS_GetWeightFromName(const UnicodeString& name) {
  UnicodeString n(name);
  n.toLower();
  auto has = [&n](const char16_t* s) { return n.indexOf(UnicodeString(s)) >= 0; };
  if (has(u"thin")) return 100;
  if (has(u"light") && (has(u"extra") || has(u"ultra"))) return 200;
  if (has(u"light")) return 300;
  if (has(u"medium")) return 500;
  if (has(u"bold") && (has(u"demi") || has(u"semi"))) return 600;
  if (has(u"bold") && (has(u"extra") || has(u"ultra"))) return 800;
  if (has(u"bold")) return 700;
  if (has(u"black") || has(u"heavy")) return 900;
  return 400;
}

FS_FontPool::~FS_FontPool() { clear(); }

void FS_FontPool::addFont(FS_BaseFont* font) {
  if (!font) return;
  const QXUri& uri = font->getUri();
  font->registerFontFile(*this, uri);
  QXUri bare(uri);
  if (!bare.setExtension().isEmpty()) font->registerFontFile(*this, bare);
  font->registerFontNames(*this);
}

void FS_FontPool::addUniqueFont(FS_BaseFont* font, const UnicodeString& prefix) {
  if (!font) return;
  UnicodeString base = font->getPostScriptName(0, 0);
  if (base == UnicodeString(u"00")) base = font->getFamilyName(0, 0);
  if (!prefix.isEmpty()) base = prefix + base;
  // Held from the search to the registration, so that no other thread can take the chosen name in
  // between.
  QXMutex guard(FS_GetPoolLock());
  UnicodeString candidate = base;
  // With base "AB" free, the loop body does not run. With "AB" and "AB0" taken, the candidates are
  // "AB", "AB0", "AB1" and the last is used. findName looks at file names too, so the result also
  // differs from those.
  for (int32_t counter = 0; findName(candidate); ++counter) {
    candidate = base;
    candidate.append(UnicodeString::fromUTF8(std::to_string(counter)));
  }
  font->setUniqueName(candidate, 0);
  registerFontName(FS_FontNameKey::fromFontName(candidate), FS_FontRef(font, 0),
                   FS_RegistrationStyle(font->getWeight(0), font->isItalic(0)));
}

void FS_FontPool::appendFontObject(FS_BaseFont* font) {
  if (font) fonts.emplace_back(font);
}

void FS_FontPool::registerFontFile(const QXUri& uri, const FS_FontRef& ref, const FS_FontStyle& style) {
  if (uri.isDataScheme()) return;
  insertStyle(fileNames, FS_FontNameKey::fromFileName(uri.getFileName()), style, ref);
}

void FS_FontPool::registerFontName(const FS_FontNameKey& name, const FS_FontRef& ref,
                                   const FS_FontStyle& style) {
  // Callers may pass a name that a face does not have in some language; it is dropped here instead
  // of becoming an entry under the empty key.
  if (name.isEmpty()) return;
  insertStyle(familyNames, name, style, ref);
}

void FS_FontPool::registerFontNames(const std::set<UnicodeString>& names, const FS_FontRef& ref,
                                    const FS_FontStyle& style) {
  for (const UnicodeString& n : names) registerFontName(FS_FontNameKey::fromFontName(n), ref, style);
}

void FS_FontPool::insertStyle(FS_FontNameMap& map, const FS_FontNameKey& key, const FS_FontStyle& style,
                              const FS_FontRef& ref) {
  if (key.isEmpty() || ref.isEmpty()) return;
  FS_StyleMap& styles = map[key.getKey()];
  // emplace leaves an existing entry alone, so the first face keeps the style until one of width
  // class 5 comes. Among several of width class 5, the last one registered stays.
  auto [it, inserted] = styles.emplace(style, ref);
  // Of two faces with one style, a face of normal width wins over the first.
  if (!inserted && ref.font->getWidthClass(0) == 5) it->second = ref;
}

// Family names hide file names. Each map has its own key function, so the name is turned into a
// key twice. The answer points into the map and is valid until the pool is cleared.
FS_StyleMap* FS_FontPool::findName(const UnicodeString& name) {
  auto fam = familyNames.find(FS_FontNameKey::fromFontName(name).getKey());
  if (fam != familyNames.end()) return &fam->second;
  return findFileName(name);
}

FS_StyleMap* FS_FontPool::findFileName(const UnicodeString& fileName) {
  auto file = fileNames.find(FS_FontNameKey::fromFileName(fileName).getKey());
  return file == fileNames.end() ? nullptr : &file->second;
}

FS_FontRef FS_FontPool::findFont(const UnicodeString& name, const FS_FontStyle& style) {
  QXMutex guard(FS_GetPoolLock());
  try {
    FS_StyleMap* styles = findName(name);
    if (!styles) return FS_FontRef();
    // May extend the stored style map. The reference is returned by value, so the caller can use
    // it after the lock is released.
    return selectStyle(*styles, style.weight, style.italic);
  } catch (...) {
    return FS_FontRef();
  }
}

namespace {

// In 64 bits: a weight from a file or a caller may be any 32-bit value.
int32_t roundUp(int32_t w) {
  // 350 gives 400, 400 stays 400, 0 gives 100 and 950 gives 900.
  return static_cast<int32_t>(std::clamp<int64_t>((int64_t{w} + 99) / 100 * 100, 100, 900));
}

// Adds every weight 100 ... 900 of both italic values that the map lacks,
// from the nearest face: lighter for requests up to 500, heavier from 600.
void completeStyles(FS_StyleMap& m) {
  struct Slot {
    FS_FontRef ref;
    bool filled = false;
  };
  Slot tables[2][10];  // [italic][weight / 100]
  // The map is walked in rising weight. An uneven weight fills the slot above it and, if still
  // empty, the one below: 350 goes to 400 and 300. A true 400 comes later and takes slot 400 back,
  // while an earlier 300 keeps its slot.
  for (const auto& [style, ref] : m) {
    const int32_t e = style.weight;
    const int32_t c = roundUp(e);
    const int32_t f = std::max(e / 100 * 100, 100);
    Slot* t = tables[style.italic ? 1 : 0];
    t[c / 100] = {ref, true};
    // The upper bound keeps the index inside the table: weight 1050 has c = 900 but f = 1000,
    // which would be slot 10.
    if (f != c && f >= 100 && f <= 900 && !t[f / 100].filled) t[f / 100] = {ref, true};
  }
  // emplace does not replace, so registered styles keep their faces. The map is changed only after
  // the walk above has ended.
  auto add = [&m](int32_t w, bool italic, const FS_FontRef& ref) { m.emplace(FS_FontStyle(w, italic), ref); };
  bool any[2] = {false, false};
  for (int b = 0; b < 2; ++b) {
    Slot* t = tables[b];
    const bool italic = b == 1;
    Slot lastLight, lastHeavy;
    // With faces at 300 and 500 only, 100 and 200 take the 300 face, and so does 400, because a
    // gap is filled from the lighter side.
    for (int32_t k = 100; k <= 500; k += 100) {
      const Slot& s = t[k / 100];
      if (s.filled) {
        if (!lastLight.filled) {
          for (int32_t j = k - 100; j >= 100; j -= 100) add(j, italic, s.ref);
        }
        add(k, italic, s.ref);
        lastLight = s;
      } else if (lastLight.filled) {
        add(k, italic, lastLight.ref);
      }
    }
    // The mirror of the loop above: with 600 and 900 only, 800 and 700 take the 900 face. With 700
    // alone, it serves 600 to 900.
    for (int32_t k = 900; k >= 600; k -= 100) {
      const Slot& s = t[k / 100];
      if (s.filled) {
        if (!lastHeavy.filled) {
          for (int32_t j = k + 100; j <= 900; j += 100) add(j, italic, s.ref);
        }
        add(k, italic, s.ref);
        lastHeavy = s;
      } else if (lastHeavy.filled) {
        add(k, italic, lastHeavy.ref);
      }
    }
    any[b] = lastLight.filled || lastHeavy.filled;
    if (!any[b]) continue;
    // lastLight now holds the heaviest filled slot up to 500 and lastHeavy the lightest from 600,
    // so an empty half is filled from the face closest to it.
    if (!lastLight.filled) {
      for (int32_t k = 100; k <= 500; k += 100) add(k, italic, lastHeavy.ref);
    }
    if (!lastHeavy.filled) {
      for (int32_t k = 900; k >= 600; k -= 100) add(k, italic, lastLight.ref);
    }
  }
  // Runs after both italic values are done, since it copies finished rows: a family without an
  // italic face answers italic requests with its upright faces, and the other way round.
  for (int b = 0; b < 2; ++b) {
    if (any[b] || !any[1 - b]) continue;
    for (int32_t k = 100; k <= 900; k += 100) {
      auto other = m.find(FS_FontStyle(k, b == 0));
      if (other != m.end()) add(k, b == 1, other->second);
    }
  }
}

}  // namespace

// Tries the exact style, then for italic the upright face of the same weight, then the rounded
// weight, and completes the map only when these fail. With upright 400 and 700 registered, a
// request for 450 rounds to 500, completes the map and gets the 400 face; 650 rounds to 700 and is
// found without completion.
FS_FontRef FS_FontPool::selectStyle(FS_StyleMap& m, int32_t w, bool i) {
  auto it = m.find(FS_FontStyle(w, i));
  if (it != m.end()) return it->second;
  if (i) {
    it = m.find(FS_FontStyle(w == 0 ? 400 : w, false));
    if (it != m.end()) return it->second;
  }
  const int32_t r = roundUp(w);
  it = m.find(FS_FontStyle(r, i));
  if (it != m.end()) return it->second;
  completeStyles(m);
  it = m.find(FS_FontStyle(r, i));
  return it == m.end() ? FS_FontRef() : it->second;
}

namespace {

// Fills the two records of one face; false when the font cannot describe it.
bool describeFace(FS_BaseFont& font, int face, FS_EnumLogFontEx& elf, FS_NewTextMetricEx& ntm) {
  if (!font.getEnumLogFontEx(elf, face) || !font.getNewTextMetricEx(ntm, face)) return false;
  elf.fileType = font.getFontFileType();
  elf.embedStatus = font.getEmbedStatus(face);
  return true;
}

}  // namespace

int FS_FontPool::enumFontFamilies(const UnicodeString& family, FS_EnumFontFamProc callback, void* userData,
                                  FS_FontResourceType type) {
  if (!callback) return 0;
  // The lock is recursive, so the callback may call findFont on the same thread.
  QXMutex guard(FS_GetPoolLock());
  if (family.isEmpty()) {
    // Index-based: a callback that adds fonts must not invalidate the walk.
    for (size_t n = 0; n < fonts.size(); ++n) {
      // Holds its own reference, so the font outlives a change of the list made by the callback.
      QXPtr<FS_BaseFont> font = fonts[n];
      for (int face = 0; face < font->getFaceCount(); ++face) {
        FS_EnumLogFontEx elf;
        FS_NewTextMetricEx ntm;
        if (!describeFace(*font, face, elf, ntm)) continue;
        if (int rc = callback(type, &elf, &ntm, userData)) return rc;
      }
    }
    return 0;
  }
  UnicodeString name(family);
  bool vertical = false;
  if (name.startsWith(UnicodeString(u'@'))) {
    name.remove(0, 1);
    vertical = true;
  }
  FS_StyleMap* styles = findName(name);
  if (!styles) return 0;
  // A copy, so that lookups from the callback may complete the map.
  const std::vector<FS_FontRef> faces = [styles] {
    std::vector<FS_FontRef> v;
    for (const auto& [style, ref] : *styles) v.push_back(ref);
    return v;
  }();
  for (const FS_FontRef& ref : faces) {
    FS_EnumLogFontEx elf;
    FS_NewTextMetricEx ntm;
    if (!describeFace(*ref.font, ref.face, elf, ntm)) continue;
    if (vertical) {
      QXError error;
      // Loaded before the question about vertical glyphs. The load error is not passed on;
      // hasVerticalGlyph alone decides whether the face is reported.
      ref.font->loadFont(error, ref.face, nullptr);
      if (!ref.font->hasVerticalGlyph(ref.face)) continue;
    }
    if (int rc = callback(type, &elf, &ntm, userData)) return rc;
  }
  return 0;
}

void FS_FontPool::clear() {
  // Held until the fonts are released as well. The name maps are emptied first, so a lookup made
  // on this thread during the release finds no names.
  QXMutex guard(FS_GetPoolLock());
  fileNames.clear();
  familyNames.clear();
  uriIndex.clear();
  // Released outside the vector, so that a font's destructor never sees a
  // half-changed list.
  std::vector<QXPtr<FS_BaseFont>> old;
  old.swap(fonts);
  old.clear();
}

}  // namespace QXFontService_NS
