// How the sfnt font classes register their faces in a font pool: each face
// under the file name and under its family, full, PostScript and (when the
// manager's settings want it) typographic family names in every language,
// then under the font's extra names, with the face's weight and italic flag.
#include "sfnt_face_list.h"
#include "font_pool.h"
#include "font_settings.h"
#include "truetype_font.h"

namespace QXFontService_NS {

namespace {

FS_FontStyle faceStyle(const FS_SfntFace& f) {
  return FS_RegistrationStyle(sfnt_answers::weight(f), sfnt_answers::italic(f));
}

void registerFaceFile(FS_FontPool& pool, const FS_SfntFace& f, const FS_FontRef& ref, const QXUri& uri) {
  pool.registerFontFile(uri, ref, faceStyle(f));
}

void registerFaceNames(FS_FontPool& pool, const FS_SfntFace& f, const FS_FontRef& ref,
                       const std::set<UnicodeString>& aliasNames) {
  const FS_FontStyle style = faceStyle(f);
  const bool preferred = FS_GetFontSettings().usePreferredFamily;
  for (const auto& [language, set] : f.names) {
    pool.registerFontName(set.get(FS_SfntNameSet::FAMILY), ref, style);
    pool.registerFontName(set.get(FS_SfntNameSet::FULL_NAME), ref, style);
    pool.registerFontName(set.get(FS_SfntNameSet::POSTSCRIPT_NAME), ref, style);
    if (preferred) pool.registerFontName(set.get(FS_SfntNameSet::PREFERRED_FAMILY), ref, style);
  }
  pool.registerFontNames(aliasNames, ref, style);
}

}  // namespace

void FS_TrueType::registerFontFile(FS_FontPool& pool, const QXUri& uri) {
  registerFaceFile(pool, face_, FS_FontRef(this, 0), uri);
}

void FS_TrueType::registerFontNames(FS_FontPool& pool) {
  registerFaceNames(pool, face_, FS_FontRef(this, 0), aliasNames);
}

void FS_SfntFaceList::registerFontFile(FS_FontPool& pool, const QXUri& uri) {
  for (int i = 0; i < getFaceCount(); ++i) {
    if (const FS_SfntFace* f = getFace(i)) registerFaceFile(pool, *f, FS_FontRef(this, i), uri);
  }
}

void FS_SfntFaceList::registerFontNames(FS_FontPool& pool) {
  for (int i = 0; i < getFaceCount(); ++i) {
    if (const FS_SfntFace* f = getFace(i)) registerFaceNames(pool, *f, FS_FontRef(this, i), aliasNames);
  }
}

}  // namespace QXFontService_NS
