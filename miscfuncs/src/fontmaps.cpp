// Font maps, style maps, style properties and the installed font families.
#include "miscfuncs/fontmaps.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backend.h"
#include "cp932.h"
#include "fpbase/atomic_file.h"
#include "fpbase/module_folder.h"
#include "glyphsvc/font_description.h"
#include "glyphsvc/font_info.h"
#include "glyphsvc/text_metric.h"
#include "miscfuncs/dos.h"
#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"
#include "win32/profile.h"

namespace miscfuncs {
namespace {

// Loads and saves binary maps, and reads font and style records from ini files into structs owned
// by C callers. Both map kinds share loadMap and saveMap, differing in header size, count offsets
// and record size; a loaded map or style record holds malloc'ed lists until the matching Ci_Term
// call frees them. Ini lookups keep just the base name of the caller's path and resolve it under
// hostProgramFolder, so setHostProgramFolder must run before them to have effect. The font
// database is a process-wide snapshot with a single cursor, filled by Ci_InitWindowsFontDB and
// walked by Ci_NextWindowsFontDB.
std::string g_programFolder;

// A map file: the header, then lists of fixed records whose counts the header gives.
int32_t loadMap(const char* file, uint8_t* header, size_t headerSize, uint8_t** lists, size_t listCount,
                const size_t* countAt, size_t record) {
  // Header and list pointers are cleared before the file is opened, so even a return of 21 leaves
  // a map that the Ci_Term functions can take.
  std::memset(header, 0, headerSize);
  for (size_t i = 0; i < listCount; ++i) lists[i] = nullptr;
  int h = file ? dos_open(file, 0) : -1;
  if (h < 0) return 21;
  // A failure frees the lists read so far but leaves the header as it was read. Its counts may
  // then be nonzero beside null lists, a state that saveMap answers with 23.
  auto fail = [&](int32_t rc) {
    for (size_t i = 0; i < listCount; ++i) {
      std::free(lists[i]);
      lists[i] = nullptr;
    }
    dos_close(h);
    return rc;
  };
  if (dos_read(h, header, static_cast<int>(headerSize)) != static_cast<int>(headerSize)) return fail(24);
  for (size_t i = 0; i < listCount; ++i) {
    int32_t count;
    std::memcpy(&count, header + countAt[i], 4);
    // The negative test must come first, as the cast would turn a negative count into a huge one.
    // Multiplying in 64 bits keeps the product from wrapping before it is held against the 2 GB
    // limit.
    if (count < 0 || static_cast<uint64_t>(count) * record > 0x7FFFFFFF) return fail(24);
    if (count == 0) continue;
    size_t bytes = static_cast<size_t>(count) * record;
    // Read in pieces so that a count past the file's end costs no more than the file.
    std::vector<uint8_t> data;
    uint8_t block[16384];
    while (data.size() < bytes) {
      // A list of 40000 bytes is asked for as 16384, 16384 and 7232. A short read merely leads to
      // another round; zero or an error before the list is full gives 24.
      int want = static_cast<int>(std::min(bytes - data.size(), sizeof block));
      int n = dos_read(h, block, want);
      if (n <= 0) return fail(24);
      data.insert(data.end(), block, block + n);
    }
    // The lists must come from malloc, since freeLists and the failure path release them with
    // free.
    lists[i] = static_cast<uint8_t*>(std::malloc(bytes));
    if (!lists[i]) return fail(2);
    std::memcpy(lists[i], data.data(), bytes);
  }
  dos_close(h);
  return 0;
}

// The header's counts decide how many records are written, so a caller that resizes a list must
// update its count too. Everything is checked and gathered in memory before the file is touched: a
// negative count, or a count without a list, returns 23 with the old file intact.
int32_t saveMap(const char* file, const uint8_t* header, size_t headerSize, uint8_t* const* lists, size_t listCount,
                const size_t* countAt, size_t record) {
  if (!file) return 21;
  std::vector<uint8_t> bytes(header, header + headerSize);
  for (size_t i = 0; i < listCount; ++i) {
    int32_t count;
    std::memcpy(&count, header + countAt[i], 4);
    if (count < 0) return 23;
    if (count && !lists[i]) return 23;
    if (count) bytes.insert(bytes.end(), lists[i], lists[i] + static_cast<size_t>(count) * record);
  }
  if (auto native = nativePath(file)) {
    // A native file is replaced whole: a failed save keeps the old one.
    fpbase::AtomicFile out(*native);
    if (!out.open()) return 21;
    if (!out.write(bytes.data(), bytes.size()) || !out.commit()) return 23;
    return 0;
  }
  // Paths without a native form are written through the DOS calls instead. Here the old file is
  // deleted first, and an incomplete new one is removed again before 23 is returned.
  dos_delete(file);
  int h = dos_create(file, 0);
  if (h < 0) return 21;
  bool ok = dos_write(h, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
  dos_close(h);
  if (!ok) {
    dos_delete(file);
    return 23;
  }
  return 0;
}

// Byte offsets in the header of each list's 32-bit count, in list order; the lists follow the
// header in the file in that same order.
const size_t kFontCounts[4] = {404, 412, 420, 428};
const size_t kStyleCounts[2] = {524, 532};

std::u16string wide(const std::string& sjis) { return cp932ToUtf16(sjis).value_or(std::u16string()); }

std::u16string utf8ToUtf16(const std::string& s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<size_t>(u.length()));
}

// Text that cannot be converted comes back empty, which callers test together with a missing file
// name.
std::string utf8From(const std::string& sjis) { return cp932ToUtf8(sjis).value_or(std::string()); }

// A value of an ini file as Shift_JIS; none when the key is missing.
std::optional<std::string> iniValue(const std::string& nativeFile, const char* section, const std::string& key) {
  // The profile call returns this default when the key is absent. Its control characters make it
  // unlike an ordinary value, so a key that is present but empty still yields an empty string
  // rather than none.
  static const char16_t kMissing[] = u"\x1F\x1Fmissing\x1F";
  std::u16string file = utf8ToUtf16(nativeFile);
  std::u16string sec = wide(section), k = wide(key);
  std::vector<char16_t> out(4096);
  GetPrivateProfileStringW(reinterpret_cast<LPCWSTR>(sec.c_str()), reinterpret_cast<LPCWSTR>(k.c_str()),
                           reinterpret_cast<LPCWSTR>(kMissing), reinterpret_cast<LPWSTR>(out.data()),
                           static_cast<DWORD>(out.size()), reinterpret_cast<LPCWSTR>(file.c_str()));
  std::u16string v(out.data());
  if (v == kMissing) return std::nullopt;
  return utf16ToCp932Lossy(v);
}

// The part after the last separator: "C:\X\a.ini" gives "a.ini", and null or a trailing separator
// gives an empty string. Stepping by whole characters matters because the second byte of a
// Shift_JIS character can be 0x5C, the code of the backslash.
std::string baseOf(const char* file) {
  std::string s = file ? file : "";
  size_t cut = 0;
  for (size_t i = 0; i < s.size(); i += charLen(s.c_str() + i))
    if (s[i] == '\\' || s[i] == '/' || s[i] == ':') cut = i + 1;
  return s.substr(cut);
}

// Copies as many whole characters as fit with the terminator, never half of a two-byte one. With
// size 4 and two two-byte characters, the first is copied and the second dropped, as 2 + 2 is not
// below 4. The size must be at least 1.
void copyText(char* out, size_t size, const std::string& s) {
  size_t n = 0;
  while (n < s.size() && n + charLen(s.c_str() + n) < size) n += charLen(s.c_str() + n);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}

// The installed families of the font service, each once, with their first face's metrics.
struct Family {
  std::string name;  // Shift_JIS
  LwFontMetrics metrics;
  int32_t family, charSet, pitch;
};

// The first matching bit wins, so a font covering both Japanese and Latin 1 (0x00020001) reports
// 128. A font with none of the three gives -1.
int charSetOf(const QXFontService_NS::FS_NewTextMetricEx& m) {
  uint32_t bits = m.getCodePageBits0();
  if (bits & 0x00020000) return 128;  // Japanese
  if (bits & 0x80000000) return 2;    // symbol
  if (bits & 0x00000001) return 0;    // Latin 1
  return -1;
}

// Maps the high four bits to a small number and ignores the pitch bits below: 0x11 gives 1. The
// values collectFamily builds carry 0x10, 0x40 or nothing there, so its results are 1, 4 or 0.
int familyKind(uint32_t pitchAndFamily) {
  switch (pitchAndFamily & 0xF0) {
    case 0x10: return 1;
    case 0x20: return 2;
    case 0x30: return 3;
    case 0x40: return 4;
    case 0x50: return 5;
    default: return 0;
  }
}

// Enumeration callback; `data` is the vector being filled. It returns 0 on every path, so a
// skipped face looks no different to the enumerator from an added one. Names beginning with "@",
// the vertical variants, are left out.
int collectFamily(QXFontService_NS::FS_FontResourceType, const QXFontService_NS::FS_EnumLogFontEx* font,
                  const QXFontService_NS::FS_NewTextMetricEx* m, void* data) {
  auto& out = *static_cast<std::vector<Family>*>(data);
  if (!font || !m) return 0;
  const icu::UnicodeString& face = font->logFont.getFaceName();
  if (face.isEmpty() || face.startsWith(u"@")) return 0;
  std::u16string u(reinterpret_cast<const char16_t*>(face.getBuffer()), static_cast<size_t>(face.length()));
  auto name = utf16ToCp932(u);
  if (!name) return 0;  // no Shift_JIS name
  // Duplicates are judged by the converted name, so the first face met supplies the metrics for
  // its family.
  for (const auto& f : out)
    if (f.name == *name) return 0;
  Family f{};
  f.name = *name;
  const float em = 1000.0f;  // metrics as the font service gives them, in thousandths of the em
  LwFontMetrics& t = f.metrics;
  t.ascent = static_cast<int32_t>(m->getAscent() * em);
  t.descent = static_cast<int32_t>(m->getDescent() * em);
  // Summed from the truncated parts, so that height equals ascent plus descent exactly: 0.8596 and
  // 0.1404 give 859 + 140 = 999, not 1000.
  t.height = t.ascent + t.descent;
  t.internalLeading = static_cast<int32_t>((m->getInternalLeadingA() + m->getInternalLeadingD()) * em);
  t.externalLeading = static_cast<int32_t>(m->getExternalLeading() * em);
  t.aveCharWidth = static_cast<int32_t>(m->getAveCharWidth() * em);
  t.maxCharWidth = static_cast<int32_t>(m->getMaxCharWidth() * em);
  t.weight = font->logFont.getWeight();
  t.italic = font->logFont.isItalic() ? 1 : 0;
  // The low bit follows the Windows text metric convention, where it is set for variable pitch,
  // not fixed. A proportional serif font becomes 0x11, hence family 1 and pitch 2; serif takes
  // precedence over script.
  uint32_t pf = (m->isFixedPitch() ? 0 : 1) | (m->isSerifLike() ? 0x10 : m->isScriptLike() ? 0x40 : 0);
  t.pitchAndFamily = static_cast<uint8_t>(pf);
  f.charSet = charSetOf(*m);
  // The unsigned byte cannot hold -1, so an unknown character set is stored as 1, the Windows
  // default charset. The family entry itself keeps -1.
  t.charSet = static_cast<uint8_t>(f.charSet < 0 ? 1 : f.charSet);
  t.sizeEM = 1000;
  f.family = familyKind(pf);
  f.pitch = m->isFixedPitch() ? 1 : 2;
  out.push_back(std::move(f));
  return 0;
}

// Enumerates afresh on each call and caches nothing; the font database is what keeps a lasting
// copy.
std::vector<Family> installedFamilies() {
  std::vector<Family> out;
  QXFontService_NS::FS_EnumFontFamilies(icu::UnicodeString(), collectFamily, &out);
  return out;
}

// The snapshot and the index of the entry to hand out next. Whatever replaces or clears the vector
// also resets the index.
std::vector<LwFontMetrics> g_fontDB;
size_t g_fontDBNext = 0;

// Frees the lists of a map and leaves them empty.
template <size_t N>
void freeLists(uint8_t* (&lists)[N]) {
  for (uint8_t*& l : lists) {
    std::free(l);
    l = nullptr;
  }
}

}  // namespace

void setHostProgramFolder(const std::string& folder) { g_programFolder = folder; }

// A folder that was set gets a trailing slash if it lacks one, because callers append file names
// directly. While none is set, the library folder is returned as it comes.
std::string hostProgramFolder() {
  if (!g_programFolder.empty()) return g_programFolder.back() == '/' ? g_programFolder : g_programFolder + "/";
  return fpbase::ProgramLibraryFolder();
}

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

// The map may be uninitialised on entry, as its old contents are overwritten unread. For the same
// reason a map already loaded must go through Ci_TermFontMap first, or its lists leak.
int32_t Ci_InitFontMap(const char* file, LwFontMap* map) {
  if (!map) return 2;
  return loadMap(file, map->header, sizeof map->header, map->lists, 4, kFontCounts, LW_FONTMAP_RECORD);
}
int32_t Ci_SaveFontMap(const char* file, const LwFontMap* map) {
  if (!map) return 23;
  return saveMap(file, map->header, sizeof map->header, map->lists, 4, kFontCounts, LW_FONTMAP_RECORD);
}
// Releases the lists but not the counts in the header, so saving the map afterwards gives 23 if
// any count was above zero.
void Ci_TermFontMap(LwFontMap* map) {
  if (map) freeLists(map->lists);
}
int32_t Ci_InitStyleMap(const char* file, LwStyleMap* map) {
  if (!map) return 2;
  return loadMap(file, map->header, sizeof map->header, map->lists, 2, kStyleCounts, LW_STYLEMAP_RECORD);
}
int32_t Ci_SaveStyleMap(const char* file, const LwStyleMap* map) {
  if (!map) return 23;
  return saveMap(file, map->header, sizeof map->header, map->lists, 2, kStyleCounts, LW_STYLEMAP_RECORD);
}
void Ci_TermStyleMap(LwStyleMap* map) {
  if (map) freeLists(map->lists);
}

// The font name is the key in section FontInf, and its value holds four numbers followed by a
// text, read in that order through the advancing pointer. Returns 0 when found and 1 otherwise,
// with a given record then left all zero.
int32_t Ci_GetFontRec(const char* iniFile, const char* fontName, LwFontRec* record) {
  if (!record) return 1;
  std::memset(record, 0, sizeof *record);
  auto base = utf8From(baseOf(iniFile));
  if (!fontName || base.empty()) return 1;
  auto v = iniValue(hostProgramFolder() + base, "FontInf", fontName);
  if (!v) return 1;
  std::string text = *v;
  char* p = text.data();
  for (int i = 0; i < 4; ++i) record->values[i] = fscanprofint(p, &p);
  if (char* t = fscanprofstring(p, &p, 0x8020)) copyText(record->text, sizeof record->text, t);
  return 0;
}

// The name must match an installed family byte for byte in Shift_JIS, case included. The second
// value can be -1 for an unknown character set; the fourth value and the text stay zero.
int32_t Ci_GetWindowsFontRec(const char* faceName, LwFontRec* record) {
  if (!record) return 1;
  std::memset(record, 0, sizeof *record);
  if (!faceName || !faceName[0] || faceName[0] == '@') return 1;
  for (const auto& f : installedFamilies())
    if (f.name == faceName) {
      record->values[0] = f.family;
      record->values[1] = f.charSet;
      record->values[2] = f.pitch;
      return 0;
    }
  return 1;
}

int32_t Ci_InitStyleProperty(const char* file, LwStyleProperty* record) {
  if (!record) return 2;
  std::memset(record, 0, sizeof *record);
  auto base = utf8From(baseOf(file));
  if (base.empty()) return 1;
  std::string ini = hostProgramFolder() + "SPROP/" + base;
  // The presence of this key is what marks a usable property file; its value is not looked at.
  if (!iniValue(ini, "EngineCode", "EngineCode")) return 1;
  std::vector<LwStyleEntry> styles[2];
  std::vector<std::array<char, 257>> reserved[2];
  char key[32];
  // Style lists: a missing key 0000 is passed over; otherwise the first missing key ends.
  for (int side = 0; side < 2; ++side) {
    for (int n = 0; n < 10000; ++n) {
      std::snprintf(key, sizeof key, side ? "CStyle_%04d" : "PStyle_%04d", n);
      auto v = iniValue(ini, side ? "SystemStyleC" : "SystemStyleP", key);
      if (!v) {
        if (n == 0) continue;
        break;
      }
      LwStyleEntry e{};
      std::string text = *v;
      char* p = text.data();
      char* name = fscanprofstring(p, &p, 0x8000);
      copyText(e.name, sizeof e.name, name ? name : "");
      p = text.data() + (p - text.data());
      // INT32_MIN stands for "no number given". Such an entry gets number -1 with flag 0x01 clear,
      // so an explicit -1 in the file can still be told apart by its flag.
      e.number = fscanprofintdef(p, &p, INT32_MIN);
      if (e.number == INT32_MIN) e.number = -1;
      else e.flags |= 0x01;
      if (n == 0) e.flags |= 0x02;
      styles[side].push_back(e);
    }
    for (int n = 0; n < 10000; ++n) {
      std::snprintf(key, sizeof key, side ? "CReserve_%04d" : "PReserve_%04d", n);
      auto v = iniValue(ini, side ? "ReserveC" : "ReserveP", key);
      // Unlike the style lists, a missing 0000 already ends this one.
      if (!v) break;
      std::string text = *v;
      char* p = text.data();
      char* name = fscanprofstring(p, &p, 0x8000);
      std::array<char, 257> r{};
      copyText(r.data(), r.size(), name ? name : "");
      reserved[side].push_back(r);
    }
  }
  auto number = [&](const char* k, int32_t def) {
    auto v = iniValue(ini, "StyleProperty", k);
    if (!v) return def;
    std::string t = *v;
    return fscanprofintdef(t.data(), nullptr, def);
  };
  // Any non-empty value that does not begin with N or n counts as yes, even "0"; a missing or
  // empty one counts as no.
  auto yes = [&](const char* k) {
    auto v = iniValue(ini, "StyleProperty", k);
    return v && !v->empty() && (*v)[0] != 'N' && (*v)[0] != 'n';
  };
  auto text = [&](const char* k, char* out, size_t size) {
    if (auto v = iniValue(ini, "StyleProperty", k)) {
      std::string t = *v;
      char* p = t.data();
      char* s = fscanprofstring(p, &p, 0x8020);
      copyText(out, size, s ? s : "");
    }
  };
  // Packs each listed character into 16 bits, lead byte high: bytes 0x81 0x41 become 0x8141, and
  // "A" becomes 0x0041. Empty items take no slot, and unused slots keep the zero from the memset.
  auto inhibited = [&](const char* k, uint16_t* out) {
    auto v = iniValue(ini, "StyleProperty", k);
    if (!v) return;
    std::string t = *v;
    char* p = t.data();
    // The limit of 256 keeps the paragraph characters out of the second half of the array, where
    // the character-style set begins.
    for (int i = 0; i < 256 && p && *p;) {
      char* c = fscanprofstring(p, &p, 0x8000);
      if (!c) break;
      if (!*c) continue;
      uint8_t lead = static_cast<uint8_t>(c[0]);
      out[i++] = charLen(c) == 2 && c[1] ? static_cast<uint16_t>(lead << 8 | static_cast<uint8_t>(c[1])) : lead;
    }
  };
  record->minLengthP = number("Min_LengthP", 0);
  record->maxLengthP = number("Max_LengthP", 0);
  record->minLengthC = number("Min_LengthC", 0);
  record->maxLengthC = number("Max_LengthC", 0);
  if (yes("NonStyleP")) record->flags |= 0x01;
  if (yes("NonStyleC")) record->flags |= 0x02;
  if (yes("PCNumConflict")) record->flags |= 0x04;
  inhibited("InihibitCharactersP", record->inhibited);
  inhibited("InihibitCharactersC", record->inhibited + 256);
  record->userDefStyleStartP = number("UserDefStyleStartP", 0);
  record->userDefStyleStartC = number("UserDefStyleStartC", 0);
  text("StyleNamePrefixP", record->styleNamePrefixP, sizeof record->styleNamePrefixP);
  text("StyleNamePrefixC", record->styleNamePrefixC, sizeof record->styleNamePrefixC);
  // Copies a vector into a malloc'ed array that the record then owns. An empty vector succeeds
  // with a null pointer and count 0. The bytes are copied raw, so the element type must remain
  // trivially copyable.
  auto give = [](auto& v, auto*& out, int32_t& count) {
    using T = std::remove_reference_t<decltype(v[0])>;
    count = static_cast<int32_t>(v.size());
    if (v.empty()) return true;
    out = static_cast<std::remove_reference_t<decltype(out)>>(std::malloc(v.size() * sizeof(T)));
    if (!out) return false;
    std::memcpy(static_cast<void*>(out), v.data(), v.size() * sizeof(T));
    return true;
  };
  // The chain stops at the first failed allocation. Pointers not yet filled are still null from
  // the memset, so the term call can free all four, and it also resets the count already set for
  // the failed list.
  if (!give(styles[0], record->paragraphs, record->paragraphCount) ||
      !give(styles[1], record->characters, record->characterCount) ||
      !give(reserved[0], record->reservedParagraphs, record->reservedParagraphCount) ||
      !give(reserved[1], record->reservedCharacters, record->reservedCharacterCount)) {
    Ci_TermStyleProperty(record);
    return 2;
  }
  return 0;
}

// Clears the four lists and their counts, leaving the other fields alone. With the pointers
// nulled, a second call does nothing more.
void Ci_TermStyleProperty(LwStyleProperty* record) {
  if (!record) return;
  std::free(record->paragraphs);
  std::free(record->characters);
  std::free(record->reservedParagraphs);
  std::free(record->reservedCharacters);
  record->paragraphs = record->characters = nullptr;
  record->reservedParagraphs = record->reservedCharacters = nullptr;
  record->paragraphCount = record->characterCount = record->reservedParagraphCount = record->reservedCharacterCount = 0;
}

// The new list is built aside and moved in when complete, so running out of memory returns 0 with
// the previous database and cursor unchanged. Catching the exception here keeps it from crossing
// the C interface. Success is 1 even when no family was found.
int32_t Ci_InitWindowsFontDB(void) {
  try {
    std::vector<LwFontMetrics> db;
    for (const auto& f : installedFamilies()) db.push_back(f.metrics);
    g_fontDB = std::move(db);
    g_fontDBNext = 0;
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
void Ci_TermWindowsFontDB(void) {
  g_fontDB.clear();
  g_fontDBNext = 0;
}
// Rewinds the cursor and tells whether there is anything to walk. Straight after
// Ci_InitWindowsFontDB the cursor is already at the start.
int32_t Ci_EnumWindowsFontDB(void) {
  g_fontDBNext = 0;
  return g_fontDB.empty() ? 0 : 1;
}
// Returns 0 at the end and leaves `out` untouched. All callers share the one cursor, so two
// interleaved walks would each miss entries.
int32_t Ci_NextWindowsFontDB(LwFontMetrics* out) {
  if (!out || g_fontDBNext >= g_fontDB.size()) return 0;
  *out = g_fontDB[g_fontDBNext++];
  return 1;
}

}  // extern "C"
