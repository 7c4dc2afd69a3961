// The workbook's tables: sheets, number formats, fonts and extended formats.
#include "model.h"
#include "sheet2csv/biff_stream.h"
#include "sheet2csv/biff_strings.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace sheet2csv {
namespace {

// The index is the number that XF records use, not the place in the table. The table's order
// decides the positions in BookModel::formats: index 14 lands at position 22.
struct Builtin {
  uint16_t index;
  const char* text;  // UTF-8 here; entered in Shift_JIS
};

// Byte 0x5C stands for the yen sign of Shift_JIS.
const Builtin kBuiltins[] = {
    {5, "\"\\\"#,##0;\"\\\"\\-#,##0"},
    {6, "\"\\\"#,##0;[Red]\"\\\"\\-#,##0"},
    {7, "\"\\\"#,##0.00;\"\\\"\\-#,##0.00"},
    {8, "\"\\\"#,##0.00;[Red]\"\\\"\\-#,##0.00"},
    {42, "_ \"\\\"* #,##0_ ;_ \"\\\"* \\-#,##0_ ;_ \"\\\"* \"-\"_ ;_ @_ "},
    {41, "_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ "},
    {44, "_ \"\\\"* #,##0.00_ ;_ \"\\\"* \\-#,##0.00_ ;_ \"\\\"* \"-\"??_ ;_ @_ "},
    {43, "_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ "},
    {23, "\\$#,##0_);\\(\\$#,##0\\)"},
    {24, "\\$#,##0_);[Red]\\(\\$#,##0\\)"},
    {25, "\\$#,##0.00_);\\(\\$#,##0.00\\)"},
    {26, "\\$#,##0.00_);[Red]\\(\\$#,##0.00\\)"},
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "#\\ ?/?"},
    {13, "#\\ ??" "/??"},
    {14, "yyyy/m/d"},
    {15, "d\\-mmm\\-yy"},
    {16, "d\\-mmm"},
    {17, "mmm\\-yy"},
    {18, "h:mm\\ AM/PM"},
    {19, "h:mm:ss\\ AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "yyyy/m/d\\ h:mm"},
    {30, "m/d/yy"},
    {31, "yyyy\"年\"m\"月\"d\"日\""},
    {32, "h\"時\"mm\"分\""},
    {33, "h\"時\"mm\"分\"ss\"秒\""},
    {37, "#,##0;\\-#,##0"},
    {38, "#,##0;[Red]\\-#,##0"},
    {39, "#,##0.00;\\-#,##0.00"},
    {40, "#,##0.00;[Red]\\-#,##0.00"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mm:ss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
    {55, "yyyy\"年\"m\"月\""},
    {56, "m\"月\"d\"日\""},
    {57, "ge\\.m\\.d"},
    {58, "ggge\"年\"m\"月\"d\"日\""},
};

// UTF-8 to Shift_JIS for the built-in texts (all of them have codes).
std::string sjisOf(const char* utf8) {
  std::string out;
  const auto* p = reinterpret_cast<const uint8_t*>(utf8);
  while (*p) {
    uint32_t cp;
    // ASCII bypasses the code lookup, so byte 0x5C passes through unchanged and can serve as the
    // yen sign.
    if (*p < 0x80) {
      cp = *p++;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
      p += 2;
    } else {
      // The last branch takes three-byte sequences without checking them, which the fixed texts
      // here allow. E5 B9 B4 gives 0x5000 | 0x0E40 | 0x34 = 0x5E74.
      cp = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
      p += 3;
    }
    uint16_t code = cp < 0x80 ? static_cast<uint16_t>(cp) : wc_to_mb_code(static_cast<uint16_t>(cp));
    if (code >= 0x100) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  }
  return out;
}

// Palette numbers 8 to 63 become 0 to 55, so 10 gives 2. The system colours 64 and 65 become 0 and
// 1, and other numbers fall back to 0. Since 8 and 64 both give 0, callers keep a separate flag
// where the difference matters.
uint8_t mapColour(uint16_t c) {
  if (c == 64) return 0;
  if (c == 65) return 1;
  if (c >= 8 && c <= 63) return static_cast<uint8_t>(c - 8);
  return 0;
}

// Looks up a border style from 0 to 13: 1 gives 8 and 13 gives 33. A larger style gives 0, the
// same as no line.
uint8_t mapLine(uint8_t style) {
  static const uint8_t kStyles[] = {0, 8, 9, 56, 24, 11, 16, 10, 57, 32, 33, 40, 41, 33};
  return style < sizeof kStyles ? kStyles[style] : 0;
}

bool hasDoubleByte(const std::string& s) {
  // Written as i + 1 < size() because size() - 1 would wrap around for an empty text.
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (isSjisLead(static_cast<uint8_t>(s[i])) && isSjisTrail(static_cast<uint8_t>(s[i + 1]))) return true;
  return false;
}

// "ＭＳ 明朝" and "ＭＳ ゴシック" in Shift_JIS.
const std::string& mincho() {
  static const std::string s = sjisOf("ＭＳ 明朝");
  return s;
}
const std::string& gothic() {
  static const std::string s = sjisOf("ＭＳ ゴシック");
  return s;
}

// A copy of font f named for Japanese text; its index, or f when it cannot be made.
uint16_t substituteFont(BookModel* m, uint16_t f) {
  // The new index must fit in 16 bits, hence the upper limit. Callers recognise failure by getting
  // f back.
  if (f >= m->fonts.size() || m->fonts.size() >= 0xFFFF) return f;
  FontEntry copy = m->fonts[f];
  copy.name = copy.family == 0x10 ? mincho() : gothic();
  copy.nameLength = static_cast<uint8_t>(copy.name.size());
  copy.charset = 128;
  // The position is taken before the push, so it equals the index the copy is about to get.
  copy.position = static_cast<uint16_t>(m->fonts.size());
  try {
    m->fonts.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
    return f;
  }
  return static_cast<uint16_t>(m->fonts.size() - 1);
}

// The workbook's own text for an index wins over the built-in one (writers other
// than the Japanese spreadsheet number their formats from 50 in any order), but for
// the currency and accounting formats, which keep the built-in yen texts.
bool builtinWins(uint16_t index) { return (index >= 5 && index <= 8) || (index >= 41 && index <= 44); }

// Relies on load_builtin_formats having filled the first 48 positions before any workbook format
// is added. The built-in match is only remembered while the search goes on, and the first workbook
// entry from position 48 on replaces it. For the indexes of builtinWins the built-in entry returns
// at once. Gives -1 when nothing matches.
int formatPosition(const BookModel* m, uint16_t index) {
  const size_t builtins = std::size(kBuiltins);
  int builtin = -1;
  for (size_t i = 0; i < m->formats.size(); ++i) {
    if (m->formats[i].index != index) continue;
    if (i >= builtins || builtinWins(index)) return static_cast<int>(i);
    if (builtin < 0) builtin = static_cast<int>(i);
  }
  return builtin;
}

// Gives a cell format a Japanese font when its number format needs one, judged by bit 0 of
// formatBits or by double-byte text. A font already in charset 128, the Shift_JIS one, stays. The
// lookup takes x.format as a format index, so this must run before map_format_positions.
void formatDrivenSubstitution(BookModel* m, XfEntry& x) {
  if (x.font < m->fonts.size() && m->fonts[x.font].charset == 128) return;
  int at = formatPosition(m, x.format);
  if (at < 0) return;
  if ((m->formatBits[at] & 1) || hasDoubleByte(m->formats[at].text)) x.font = substituteFont(m, x.font);
}

// Reads a FORMAT record from the current record buffer, whether it came from the workbook or was
// put there by load_builtin_formats. One push to formats goes with one to formatBits, because both
// are read with the same position.
int addFormat(BookModel* m) {
  FormatEntry e;
  e.index = biff_get_word(0);
  if (m->biff8) {
    e.text = decode_biff8(biff_get_word(2), 4);
  } else {
    e.text = record_bytes(3, biff_get_byte(2));
    // The text ends at its first zero byte even if the length byte counts more, so the stored
    // length agrees with what analyse_format sees.
    e.text.resize(std::strlen(e.text.c_str()));
  }
  e.length = static_cast<uint8_t>(e.text.size());
  uint16_t bits = analyse_format(e.text.c_str(), m->biff8);
  if (format_shows_date(e.text.c_str())) bits |= kShowsDate;
  m->formats.push_back(std::move(e));
  m->formatBits.push_back(bits);
  return 0;
}

// Keeps a sheet only if its offset is among those the stream knows as sheets; other entries are
// passed over without an error. Positions in m->sheets therefore count kept sheets, not BOUNDSHEET
// records.
int addSheet(BookModel* m) {
  uint32_t offset = biff_get_long(0);
  bool listed = false;
  for (uint16_t i = 0; i < biff_sheet_count(); ++i)
    if (biff_sheet_offset(i) == offset) listed = true;
  if (!listed) return 0;
  SheetEntry e;
  e.bofOffset = offset;
  e.options = biff_get_word(4);
  e.name = m->biff8 ? decode_biff8(biff_get_byte(6), 7) : record_bytes(7, biff_get_byte(6));
  // Counts Shift_JIS bytes, which for double-byte names is more than the character count in the
  // record.
  e.nameLength = static_cast<uint8_t>(e.name.size());
  m->sheets.push_back(std::move(e));
  return 0;
}

// Keeps m->fonts indexed by the numbers XF records use. After the fourth FONT record a copy of
// font 0 fills slot 4, so the fifth record lands at 5; without it later font numbers would be off
// by one. The copy also keeps position 0.
int addFont(BookModel* m) {
  FontEntry f;
  f.height = biff_get_word(0);
  f.attributes = biff_get_word(2) & 0x003B;
  uint16_t colour = biff_get_word(4);
  // 0x7FFF is the automatic colour. It is stored as 0, like palette colour 8, and colourGiven
  // tells the two apart.
  f.colour = colour == 0x7FFF ? 0 : mapColour(colour);
  f.colourGiven = colour == 0x7FFF ? 0 : 1;
  f.weight = biff_get_word(6);
  f.escapement = biff_get_word(8);
  f.underline = biff_get_byte(10);
  f.family = biff_get_byte(11);
  f.charset = biff_get_byte(12);
  f.name = m->biff8 ? decode_biff8(biff_get_byte(14), 15) : record_bytes(15, biff_get_byte(14));
  f.nameLength = static_cast<uint8_t>(f.name.size());
  f.position = static_cast<uint16_t>(m->fonts.size());
  m->fonts.push_back(f);
  ReaderState& r = reader();
  if (m->fonts.size() == 1 && r.book) {
    r.book->font0 = m->fonts[0];
    r.book->hasFont0 = true;
  }
  // Font index 4 is never written: it stands for a copy of font 0.
  if (m->fonts.size() == 4) m->fonts.push_back(m->fonts[0]);
  return 0;
}

// Unpacks the BIFF8 or the older bit layout into common locals, then stores them raw for a style
// entry or mapped for a cell entry. Fonts and formats must already be loaded, because the last
// step looks both up.
int addXf(BookModel* m) {
  XfEntry x;
  x.font = biff_get_word(0);
  x.format = biff_get_word(2);
  x.attributes = static_cast<uint8_t>(biff_get_word(4) & 7);
  uint8_t a = biff_get_byte(6);
  uint16_t patternColour, patternBack;
  uint8_t bottomColour, topColour, leftColour, rightColour;
  if (m->biff8) {
    // Vertical alignment 4 (distributed) is turned into 3 (justified): 0x42 becomes 0x32, with the
    // other bits kept.
    if (((a >> 4) & 7) == 4) a = static_cast<uint8_t>((a & 0x8F) | 0x30);
    uint8_t rot = biff_get_byte(7);
    // BIFF8 angles are reduced to four directions: 255 is stacked text, 45 to 90 turns upwards,
    // 135 to 180 downwards. Smaller tilts such as 30 count as horizontal.
    x.orientation = rot == 255 ? 1 : (rot >= 45 && rot <= 90) ? 2 : (rot >= 135 && rot <= 180) ? 3 : 0;
    uint16_t styles = biff_get_word(10);
    x.leftStyle = styles & 0xF;
    x.rightStyle = (styles >> 4) & 0xF;
    x.topStyle = (styles >> 8) & 0xF;
    x.bottomStyle = (styles >> 12) & 0xF;
    uint16_t w12 = biff_get_word(12), w14 = biff_get_word(14);
    leftColour = w12 & 0x7F;
    rightColour = (w12 >> 7) & 0x7F;
    topColour = w14 & 0x7F;
    bottomColour = (w14 >> 7) & 0x7F;
    // The fill pattern is in the top six bits of byte 17, above the border colours.
    x.pattern = biff_get_byte(17) >> 2;
    uint16_t w18 = biff_get_word(18);
    patternColour = w18 & 0x7F;
    patternBack = (w18 >> 7) & 0x7F;
  } else {
    x.orientation = biff_get_byte(7) & 3;
    uint16_t w8 = biff_get_word(8), w10 = biff_get_word(10), w12 = biff_get_word(12), w14 = biff_get_word(14);
    patternColour = w8 & 0x7F;
    patternBack = (w8 >> 7) & 0x7F;
    x.pattern = w10 & 0x3F;
    x.bottomStyle = (w10 >> 6) & 7;
    bottomColour = static_cast<uint8_t>((w10 >> 9) & 0x7F);
    x.topStyle = w12 & 7;
    x.leftStyle = (w12 >> 3) & 7;
    x.rightStyle = (w12 >> 6) & 7;
    topColour = static_cast<uint8_t>((w12 >> 9) & 0x7F);
    leftColour = w14 & 0x7F;
    rightColour = (w14 >> 7) & 0x7F;
  }
  // Bits 3 to 7 move up by one and leave bit 3 clear, so the result needs 16 bits: 0x1A gives 2 |
  // 0x30 = 0x32.
  x.alignment = static_cast<uint16_t>((a & 7) | ((a & 0xF8) << 1));
  if (x.attributes & 4) {
    // A style entry keeps the raw values.
    x.patternColour = static_cast<uint8_t>(patternColour);
    x.patternBackground = static_cast<uint8_t>(patternBack);
    x.bottomColour = bottomColour;
    x.topColour = topColour;
    x.leftColour = leftColour;
    x.rightColour = rightColour;
  } else {
    if (x.pattern != 0) {
      // Colours from 64 up are system colours. They get 0 without a flag, so a reader of the entry
      // can tell them from a given colour that maps to 0.
      if (patternColour >= 64) {
        x.patternColour = 0;
      } else {
        x.patternColour = mapColour(patternColour);
        x.flags |= 0x04;
      }
      if (patternBack >= 64) {
        x.patternBackground = 0;
      } else {
        x.patternBackground = mapColour(patternBack);
        x.flags |= 0x08;
      }
    } else {
      x.pattern = 0xFF;
      x.patternColour = x.patternBackground = 0;
    }
    x.bottomStyle = mapLine(x.bottomStyle);
    x.topStyle = mapLine(x.topStyle);
    x.leftStyle = mapLine(x.leftStyle);
    x.rightStyle = mapLine(x.rightStyle);
    x.bottomColour = mapColour(bottomColour);
    x.topColour = mapColour(topColour);
    x.leftColour = mapColour(leftColour);
    x.rightColour = mapColour(rightColour);
    // A line colour counts as given unless it is 64, the automatic one. The flag is needed because
    // mapColour turns both 8 and 64 into 0.
    if (bottomColour != 64) x.flags |= 0x10;
    if (topColour != 64) x.flags |= 0x20;
    if (leftColour != 64) x.flags |= 0x40;
    if (rightColour != 64) x.flags |= 0x80;
    formatDrivenSubstitution(m, x);
  }
  m->xfs.push_back(x);
  return 0;
}

}  // namespace

// Returns 0, the store's own error code, or 2 for lack of memory. If the second store fails, the
// first stays in m for model_free to release.
int model_create(BookModel* m) {
  try {
    m->sheets.reserve(20);
    m->formats.reserve(70);
    m->fonts.reserve(20);
    m->xfs.reserve(20);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  m->deferredStore = store_create("/T", 2084);
  // Falls back to 2 when the store reports no code, so a failure is not returned as 0.
  if (!m->deferredStore) return store_status() ? store_status() : 2;
  m->sharedStore = store_create("/T", 2084);
  if (!m->sharedStore) return store_status() ? store_status() : 2;
  return 0;
}

void model_free(BookModel* m) {
  if (!m) return;
  // The stores are raw pointers, so they must be released before the model is overwritten with an
  // empty one. The BookModel object itself is not deleted.
  store_free(m->deferredStore);
  store_free(m->sharedStore);
  m->deferredStore = m->sharedStore = nullptr;
  *m = BookModel();
}

// Writes each built-in text into the record buffer as a FORMAT record and lets addFormat read it
// back, so built-in and workbook formats are analysed alike. It overwrites the current record, and
// m->biff8 must already be set, since it selects the layout.
int load_builtin_formats(BookModel* m) {
  try {
    for (const Builtin& b : kBuiltins) {
      std::string text = sjisOf(b.text);
      biff_set_record_type(0x041E);
      biff_set_word(0, b.index);
      if (m->biff8) {
        uint8_t body[256];
        bool wide = false;
        size_t n = mb_to_biff_string(body, sizeof body, text.size(), text.c_str(), &wide);
        // The count is in characters, while n is in bytes, two for each wide character.
        biff_set_word(2, static_cast<uint16_t>(wide ? n / 2 : n));
        biff_set_byte(4, wide ? 1 : 0);
        biff_set_bytes(5, body, n);
        biff_set_record_length(static_cast<uint16_t>(5 + n));
      } else {
        biff_set_byte(2, static_cast<uint8_t>(text.size()));
        biff_set_bytes(3, text.data(), text.size());
        // Three bytes come before the text, so "0.00" makes a record of 7 bytes.
        biff_set_record_length(static_cast<uint16_t>(3 + text.size()));
      }
      addFormat(m);
    }
  } catch (const std::bad_alloc&) {
    return 2;
  }
  return 0;
}

// Returns -1 for a record that belongs to another handler, 0 when it is dealt with and 2 when
// memory runs out. Type 0x0443 is accepted but has no effect.
int handle_table_record(BookModel* m, uint16_t type) {
  try {
    switch (type) {
      case 0x0085: return addSheet(m);
      case 0x041E: return addFormat(m);
      case 0x0031:
      case 0x0231: return addFont(m);
      case 0x00E0: return addXf(m);
      case 0x0443: return 0;
      default: return -1;
    }
  } catch (const std::bad_alloc&) {
    return 2;
  }
}

// Turns each XF's format from a format index into a position in m->formats. This may happen only
// once: index 14 becomes 22, and a second run would take 22 for an index and make it 30. The
// formatsMapped flag prevents that and tells is_date_format which meaning applies.
void map_format_positions(BookModel* m) {
  if (m->formatsMapped) return;
  for (XfEntry& x : m->xfs) {
    int at = formatPosition(m, x.format);
    x.format = static_cast<uint16_t>(at < 0 ? 0 : at);
  }
  m->formatsMapped = true;
}

// Returns the number of a copied XF whose font is a Japanese substitute, or xf itself when the
// font is already Japanese or no copy can be made. The original entry is left alone because other
// cells may share it. Successful calls append a new font and a new XF, so a caller should keep the
// result rather than ask again.
uint16_t substitute_xf(BookModel* m, uint16_t xf) {
  if (xf >= m->xfs.size() || m->xfs.size() >= 0xFFFF) return xf;
  XfEntry copy = m->xfs[xf];
  if (copy.font < m->fonts.size() && m->fonts[copy.font].charset == 128) return xf;
  uint16_t font = substituteFont(m, copy.font);
  if (font == copy.font) return xf;
  copy.font = font;
  try {
    m->xfs.push_back(copy);
  } catch (const std::bad_alloc&) {
    return xf;
  }
  return static_cast<uint16_t>(m->xfs.size() - 1);
}

// Works before and after map_format_positions: until then the stored number is an index and has to
// be looked up first. An unknown XF or format counts as no date.
bool is_date_format(const BookModel* m, uint16_t xf) {
  if (xf >= m->xfs.size()) return false;
  uint16_t pos = m->xfs[xf].format;
  if (!m->formatsMapped) {
    int at = formatPosition(m, pos);
    if (at < 0) return false;
    pos = static_cast<uint16_t>(at);
  }
  return pos < m->formatBits.size() && (m->formatBits[pos] & kShowsDate);
}

}  // namespace sheet2csv
