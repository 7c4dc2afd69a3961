#include "eudc.h"

#include <climits>
#include <memory>

#include "corelib/qxlang.h"
#include "corelib/qxvalue.h"
#include "font_base.h"
#include "font_folders.h"
#include "font_registry.h"

#if FORMPEN_HAVE_PLATFORM_WIN32
#include "win32/shell_folders.h"
#endif

namespace QXFontService_NS {

void FS_EudcData::markRange(int32_t first, int32_t last) {
  if (first < 0) first = 0;
  if (last > 0xFFFF) last = 0xFFFF;
  for (int32_t c = first; c <= last; ++c) eudcBitmap[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
}

UnicodeString findSystemFontsFolder() {
#if FORMPEN_HAVE_PLATFORM_WIN32
  char16_t path[MAX_PATH];
  if (SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_DEFAULT, path) != S_OK) return UnicodeString();
  UnicodeString folder(path);
  if (folder.isEmpty()) return folder;
  if (!folder.endsWith(UnicodeString(u'/'))) folder.append(u'/');
  return folder;
#else
  return UnicodeString();
#endif
}

namespace {

// A hexadecimal number as the C library's wide strtol with base 16 reads
// it: white space, a sign, an optional 0x. pos moves past what was read
// (stays when nothing was).
long readHex(const UnicodeString& s, int32_t& pos) {
  int32_t i = pos;
  while (i < s.length() && (s.charAt(i) == u' ' || s.charAt(i) == u'\t')) ++i;
  bool negative = false;
  if (i < s.length() && (s.charAt(i) == u'+' || s.charAt(i) == u'-')) negative = s.charAt(i++) == u'-';
  if (i + 1 < s.length() && s.charAt(i) == u'0' && (s.charAt(i + 1) == u'x' || s.charAt(i + 1) == u'X') &&
      i + 2 < s.length() && u_isxdigit(s.charAt(i + 2)))
    i += 2;
  int32_t start = i;
  long long v = 0;
  for (; i < s.length(); ++i) {
    char16_t c = s.charAt(i);
    int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    if (d < 0) break;
    if (v <= INT32_MAX) v = v * 16 + d;
  }
  if (i == start) return 0;
  pos = i;
  if (v > INT32_MAX) v = negative ? static_cast<long long>(INT32_MAX) + 1 : INT32_MAX;
  return static_cast<long>(negative ? -v : v);
}

}  // namespace

bool markEudcRangeText(FS_EudcData& eudc, const UnicodeString& text) {
  bool marked = false;
  QXCommonNS::QXTokenizer tok(text, 0);
  for (;;) {
    UnicodeString piece = tok.nextSeparatedValue(u',');
    if (piece.isEmpty()) break;
    int32_t pos = 0;
    long first = readHex(piece, pos);
    if (pos >= piece.length() || piece.charAt(pos) != u'-') continue;
    ++pos;
    long last = readHex(piece, pos);
    if (last < first) last = first;
    // Only code points of the bitmap are marked; a negative start marks nothing.
    if (first >= 0 && first <= 0xFFFF) {
      eudc.markRange(static_cast<int32_t>(first), static_cast<int32_t>(last > 0xFFFF ? 0xFFFF : last));
    }
    eudc.eudcRangesGiven = true;
    marked = true;
  }
  return marked;
}

void readRegistryEudcRanges(FS_EudcData& eudc) {
  UnicodeString text;
  if (FS_QueryRegistryString(FS_RegistryRoot::LocalMachine,
                             u"System\\CurrentControlSet\\Control\\NLS\\CodePage\\EUDCCodeRange", u"Unicode", text))
    markEudcRangeText(eudc, text);
}

UnicodeString eudcCodePage(const icu::Locale& locale) {
  if (locale == icu::Locale::getTaiwan()) return u"950";
  if (locale == icu::Locale::getKorean()) return u"949";
  if (locale == icu::Locale::getChina()) return u"936";
  return u"932";
}

UnicodeString eudcCodePage() { return eudcCodePage(QXCommonNS::QXLang::getDefaultLocale().getLocale()); }

namespace {

QXUri resolveInFontsFolder(const UnicodeString& fontsFolder, const UnicodeString& text) {
  QXUri folder(fontsFolder, QXUri::FILE_PATH);
  folder.toDirectory();
  return QXUri(folder, text);
}

}  // namespace

void readRegistryEudcFont(FS_EudcData& eudc, const UnicodeString& fontsFolder) {
  UnicodeString text;
  if (!FS_QueryRegistryString(FS_RegistryRoot::CurrentUser, UnicodeString(u"EUDC\\") + eudcCodePage(),
                              u"SystemDefaultEUDCFont", text))
    return;
  QXUri file = resolveInFontsFolder(fontsFolder, text);
  if (file.isAbsolute() && file.isFile() && file.isFileExists()) eudc.eudcFontUri = file;
}

void readRegistryEudcFamilies(FS_EudcData& eudc, const UnicodeString& fontsFolder) {
  static const char16_t* const kCodePages[] = {u"932", u"936", u"949", u"950"};
  for (const char16_t* cp : kCodePages) {
    std::vector<FS_RegistryValue> values;
    if (!FS_ReadRegistryValues(FS_RegistryRoot::CurrentUser, UnicodeString(u"EUDC\\") + cp, values)) continue;
    for (const FS_RegistryValue& v : values) {
      if (v.type != FS_REG_SZ || v.text.empty()) continue;
      if (v.name.caseCompare(u"SystemDefaultEUDCFont", -1, U_FOLD_CASE_DEFAULT) == 0) continue;
      eudc.eudcFontsByFamily.emplace(v.name, resolveInFontsFolder(fontsFolder, UnicodeString(v.text.data())));
    }
  }
}

void FS_ReadEudcSettings(FS_EudcData& eudc, bool useWindowsRegistry) {
  if (useWindowsRegistry) {
    UnicodeString fonts = findSystemFontsFolder();
    if (eudc.eudcFontUri.isEmpty()) readRegistryEudcFont(eudc, fonts);
    if (!eudc.eudcRangesGiven) readRegistryEudcRanges(eudc);
    readRegistryEudcFamilies(eudc, fonts);
  }
  if (!eudc.eudcRangesGiven) eudc.markRange(0xE000, 0xF8FF);
}

FS_FontFolder* FS_PrepareEudcFontFolder(FS_FontFolderList& folders, const QXUri& file) {
  QXUri base(file.getBaseString(), QXUri::FILE_PATH);
  FS_FontFolder* folder = folders.findFontFolder(base);
  if (!folder) {
    auto owned = std::make_unique<FS_FontFolder>(base, false);
    FS_FontFolder* f = owned.get();
    if (folders.addFontFolder(owned)) folder = f;
  }
  FS_FontNameKey key = FS_FontNameKey::fromFileName(file.getFileName());
  FS_FontFileType type = FS_DetectFontFileType(key.getExtension(), 13, nullptr);
  if (type != FS_FILE_TRUETYPE && type != FS_FILE_OPENTYPE) return nullptr;
  if (!folder || folder->isExcluded(key)) return nullptr;
  return folder;
}

FS_FontRef FS_FindEudcGlyph(const FS_EudcData& eudc, const FS_FontRef& face, int32_t code, uint16_t& glyph) {
  glyph = 0xFFFF;
  if (face.isEmpty() || !eudc.isEudcCode(code)) return FS_FontRef();
  FS_FontRef own = face.font->getEudcFont(face.face);
  if (!own.isEmpty()) {
    uint16_t g = own.font->getEudcGlyphID(code, own.face);
    if (g != 0xFFFF) {
      glyph = g;
      return own;
    }
  }
  FS_FontRef system = eudc.getSystemEudcFont(face.font->hasVerticalGlyph(face.face));
  if (!system.isEmpty()) {
    uint16_t g = system.font->getEudcGlyphID(code, system.face);
    if (g != 0xFFFF) {
      glyph = g;
      return system;
    }
  }
  return FS_FontRef();
}

}  // namespace QXFontService_NS
