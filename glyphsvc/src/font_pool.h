// Font pools: names to font faces. A pool holds its font objects through
// counted references and maps family, full, PostScript, alias and file names
// to the faces registered under them, each name with a map of styles. A
// lookup whose weight or italic form is missing picks a substitute by fixed
// rules and remembers it.
//
// Locking: every pool shares the one recursive pool lock (FS_GetPoolLock).
// findFont, enumFontFamilies and addUniqueFont take it themselves; the
// registration operations (addFont, registerFontFile, registerFontName,
// registerFontNames, insertStyle, appendFontObject) take none and must be
// called with it held (the manager's build, a run-time pool's appendFont,
// a folder added at run time all hold it).
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxlock.h"
#include "corelib/qxobject.h"
#include "corelib/qxuri.h"
#include "font_base.h"
#include "font_folders.h"
#include "glyphsvc/font_enum.h"
#include "glyphsvc/font_types.h"

namespace QXFontService_NS {

// The one process-wide recursive lock of every font pool and of the font
// manager's build. Never destroyed.
QXCommonNS::QXLock& FS_GetPoolLock();

// A weight class (100 ... 900) and the italic flag; ordered by weight, then
// upright before italic.
struct FS_FontStyle {
  FS_FontStyle() = default;
  FS_FontStyle(int32_t w, bool i) : weight(w), italic(i) {}
  int32_t weight = 400;
  bool italic = false;
  bool operator<(const FS_FontStyle& o) const {
    return weight != o.weight ? weight < o.weight : (!italic && o.italic);
  }
  bool operator==(const FS_FontStyle& o) const { return weight == o.weight && italic == o.italic; }
};

// The style under which a face is registered: weight 0 counts as 400.
inline FS_FontStyle FS_RegistrationStyle(int32_t weight, bool italic) {
  return FS_FontStyle(weight == 0 ? 400 : weight, italic);
}

using FS_StyleMap = std::map<FS_FontStyle, FS_FontRef>;
struct FS_NameKeyHash {
  size_t operator()(const UnicodeString& key) const { return static_cast<size_t>(key.hashCode()); }
};
// Comparison keys (FS_FontNameKey::getKey) to styles; looked up only, never walked.
using FS_FontNameMap = std::unordered_map<UnicodeString, FS_StyleMap, FS_NameKeyHash>;

// The weight class of a weight word ("SemiBold" 600, "UltraLight" 200,
// "Black" 900; 400 when none is recognised).
int FS_GetWeightFromName(const UnicodeString& name);

class FS_FontPool {
public:
  FS_FontPool() = default;
  FS_FontPool(const FS_FontPool&) = delete;
  FS_FontPool& operator=(const FS_FontPool&) = delete;
  virtual ~FS_FontPool();

  // Registers the font under its file name (with and without the
  // extension) and its names, through the font's registerFontFile and
  // registerFontNames. Does not put it into the font list.
  virtual void addFont(FS_BaseFont* font);
  // Registers face 0 under prefix + its PostScript name (its family name
  // when that is "00"), followed by 0, 1, ... until the name is new. Takes
  // the pool lock.
  virtual void addUniqueFont(FS_BaseFont* font, const UnicodeString& prefix);

  // Appends a font to the font list; the pool takes a reference.
  void appendFontObject(FS_BaseFont* font);

  // The registration callbacks of the font classes.
  void registerFontFile(const QXUri& uri, const FS_FontRef& ref, const FS_FontStyle& style);
  void registerFontName(const FS_FontNameKey& name, const FS_FontRef& ref, const FS_FontStyle& style);
  void registerFontName(const UnicodeString& name, const FS_FontRef& ref, const FS_FontStyle& style) {
    registerFontName(FS_FontNameKey::fromFontName(name), ref, style);
  }
  void registerFontNames(const std::set<UnicodeString>& names, const FS_FontRef& ref,
                         const FS_FontStyle& style);
  // Adds the style to the name (a new name gets an empty map first). An
  // existing style is replaced only by a face of normal width (5).
  static void insertStyle(FS_FontNameMap& map, const FS_FontNameKey& key, const FS_FontStyle& style,
                          const FS_FontRef& ref);

  // The style map of a family (font-name key), else of a file name
  // (file-name key); none when neither is registered. Hold the pool lock
  // while using the answer.
  FS_StyleMap* findName(const UnicodeString& name);
  // The style map of a file name only.
  FS_StyleMap* findFileName(const UnicodeString& fileName);
  // The face for a name and style by the style rules; the empty reference
  // when the name is not registered. Takes the pool lock.
  FS_FontRef findFont(const UnicodeString& name, const FS_FontStyle& style);

  // Every face (empty family) or the faces of one family ("@family": only
  // those with vertical glyphs), with the callback called under the pool
  // lock. The first non-zero callback answer, else 0.
  int enumFontFamilies(const UnicodeString& family, FS_EnumFontFamProc callback, void* userData,
                       FS_FontResourceType type);

  // Empties the name maps and releases every font.
  void clear();

  // The fonts in the order added (hold the pool lock while using them).
  const std::vector<QXCommonNS::QXPtr<FS_BaseFont>>& getFonts() const { return fonts; }
  size_t getFontCount() const { return fonts.size(); }

  // The style rule: the face M gives for weight w and italic i, completing
  // M with every weight 100 ... 900 of both italic values when needed.
  static FS_FontRef selectStyle(FS_StyleMap& map, int32_t weight, bool italic);

protected:
  std::vector<QXCommonNS::QXPtr<FS_BaseFont>> fonts;
  FS_FontNameMap fileNames;    // file-name keys, with and without extension
  FS_FontNameMap familyNames;  // font-name keys
  std::map<QXUri, int32_t> uriIndex;  // run-time pools only
};

}  // namespace QXFontService_NS
