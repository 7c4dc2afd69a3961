/*
 * Holds the analyser's document-wide tables: fonts, colours, external files and clips. Items
 * arrive with engine font numbers, raw colours and clip ids, and the methods replace these with
 * small indices into the tables, reusing an entry when the same thing comes again. Fonts and
 * colours are gathered first; buildFontTable and buildColorTable then turn the maps into lists for
 * output, so anything bound later is absent from a list already built.
 */
#include "tables.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "page.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

// Reads little-endian 16-bit units up to the first zero unit, or all 64 if there is none.
std::u16string stateName16(const char (&bytes)[128]) {
  std::u16string s;
  for (int i = 0; i + 1 < 128; i += 2) {
    const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (!u) break;
    s.push_back(u);
  }
  return s;
}

void putName16(char (&out)[128], std::u16string_view s) {
  std::memset(out, 0, sizeof out);
  // At most 63 units, so the last of the 64 stays zero as terminator.
  const size_t n = std::min<size_t>(s.size(), 63);
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = static_cast<char>(s[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(s[i] >> 8);
  }
}

std::u16string wide(const std::string& bytes) {
  std::u16string s;
  // If the conversion fails, each byte becomes one unit, and assign discards whatever was
  // converted before.
  if (!ToUtf16(s, bytes)) s.assign(bytes.begin(), bytes.end());
  return s;
}

}  // namespace

// fontMap owns its fonts, so a font may be filed there under one index only; engineFontMap holds
// plain numbers.
AnalyserTables::~AnalyserTables() {
  for (auto& [k, f] : fontMap) delete f;
}

// Replaces the engine's font number in the item with the analyser's own index. Run it once per
// item, since a second run would read that index as an engine number. A nonzero result is an error
// and leaves the number unconverted, though the names may already have been changed to Symbol.
int32_t AnalyserTables::bindItemFont(PdfItemTD& item) {
  PdfTextStateTD& st = item.body.text.state;
  int32_t f = st.fontIndex;
  const std::u16string itemName = stateName16(st.fontName);
  if (itemName.find(u"ZapfDingbats") != std::u16string::npos) {
    putName16(st.fontName, u"Symbol");
    putName16(st.baseFontName, u"Symbol");
    for (int32_t i = 0; i < engineFonts.count && engineFonts.records; ++i) {
      if (recordName(engineFonts.records[i]) == "Symbol") {
        f = i;
        st.fontIndex = i;
        break;
      }
    }
  }
  // The number may belong to a font the engine met after the table was last fetched, so the table
  // is fetched again before the number is given up.
  if (f >= engineFonts.count) {
    if (!makeFontTable) return 5001;
    const int32_t rc = makeFontTable(engine, &engineFonts);
    if (rc != 0) return rc;
  }
  // An index the refreshed table still does not hold is taken as no font.
  if (f < -1 || f >= engineFonts.count || !engineFonts.records) f = -1;
  const std::u16string fontName = stateName16(st.fontName);
  const std::string encodingName(st.encodingName, strnlen(st.encodingName, sizeof st.encodingName));

  if (f >= 0) {
    const PdfFontRecordTD& rec = engineFonts.records[f];
    if (rec.flags > 0) {
      const std::string sub(rec.subtype, strnlen(rec.subtype, sizeof rec.subtype));
      // The style bits and the capitals belong to the item, not the font, so they are applied
      // before any return for a font already known.
      if (rec.flags & 0x40) st.styleFlags |= 2;
      if ((rec.flags & 0x30000) && sub != "Type0" && item.body.text.text.data) {
        unsigned char* t = item.body.text.text.data;
        // Text is in two-byte units, low byte first. Only a to z are raised, as 98 (b) to 66 (B);
        // accented letters stay.
        for (int32_t i = 0; i + 1 < item.body.text.text.length; i += 2)
          if (t[i + 1] == 0 && t[i] >= 'a' && t[i] <= 'z') t[i] = static_cast<unsigned char>(t[i] - 32);
      }
      if (rec.flags & 0x40000) st.styleFlags |= 1;
    }
  }

  // Builds a font under the next free index without using it up; the counter moves only once the
  // font is filed. The item's bold and italic bits count only when deriveEntry returns false.
  auto makeFont = [&](const PdfFontRecordTD* rec, const std::u16string& name) {
    auto* font = new CPDFFont(f, nextFontIndex, name, encodingName, rec);
    font->entry.index = nextFontIndex;
    font->setEntryName(name);
    if (!font->deriveEntry()) {
      font->bold = (st.styleFlags & 1) ? 1 : font->bold;
      font->italic = (st.styleFlags & 2) ? 1 : font->italic;
      font->matchFontDatabase(installedFonts, fontDatabase, font->record);
    }
    return font;
  };

  // Without an engine record the name is the only identity, so items with the same name share a
  // font.
  if (f < 0) {
    for (auto& [idx, font] : fontMap) {
      if (font->name == fontName) {
        st.fontIndex = idx;
        return 0;
      }
    }
    PdfFontRecordTD empty;
    CPDFFont* font = makeFont(&empty, fontName);
    font->createServiceFont();
    fontMap[nextFontIndex] = font;
    // emplace keeps an existing entry, so -1 stays tied to the first font made this way.
    engineFontMap.emplace(-1, nextFontIndex);
    st.fontIndex = nextFontIndex++;
    return 0;
  }
  auto mapped = engineFontMap.find(f);
  if (mapped != engineFontMap.end()) {
    st.fontIndex = mapped->second;
    return 0;
  }
  const PdfFontRecordTD& rec = engineFonts.records[f];
  CPDFFont* font = makeFont(&rec, wide(recordName(rec)));
  // Engine fonts of the same name share one analyser font. If 2 and 7 have equal names, the font
  // built for 7 is deleted and 7 is mapped to the index of 2, which lets the next item with 7
  // return early.
  for (auto& [idx, other] : fontMap) {
    if (other->name == font->name) {
      delete font;
      engineFontMap[f] = idx;
      st.fontIndex = idx;
      return 0;
    }
  }
  font->createServiceFont();
  fontMap[nextFontIndex] = font;
  engineFontMap[f] = nextFontIndex;
  st.fontIndex = nextFontIndex++;
  return 0;
}

// Components are truncated, not rounded: 0.5 * 255 = 127.5 gives 127, and 0.501 gives 127 too, so
// such close colours share an index. Both maps must be filled together, as buildColorTable looks
// up every number below nextColourIndex.
int32_t AnalyserTables::colourIndexOf(const float rgb[3]) {
  const ColourKey key{truncToInt(static_cast<double>(finiteOr0(rgb[0])) * 255),
                      truncToInt(static_cast<double>(finiteOr0(rgb[1])) * 255),
                      truncToInt(static_cast<double>(finiteOr0(rgb[2])) * 255)};
  auto it = colourMap.find(key);
  if (it != colourMap.end()) return it->second;
  colourList[nextColourIndex] = key;
  colourMap[key] = nextColourIndex;
  return nextColourIndex++;
}

// Appends to the member table without emptying it, so a second call would list the fonts twice.
// The two default fonts are added only if no entry has exactly that name.
const FontTableTD& AnalyserTables::buildFontTable() {
  bool mincho = false, times = false;
  auto add = [&](const FontTableEntryTD& e) {
    if (fontTable.count >= fontTable.capacity) fontTable.capacity += 10;
    fontTable.entries.push_back(e);
    ++fontTable.count;
  };
  for (auto& [idx, font] : fontMap) {
    add(font->entry);
    const std::u16string n = font->entryName();
    mincho = mincho || n == u"ＭＳ 明朝";
    times = times || n == u"Times New Roman";
  }
  auto named = [&](int32_t family, int32_t charset, int32_t pitch, std::u16string_view name) {
    FontTableEntryTD e;
    // Read before add raises the count, so the index equals the entry's position: after five fonts
    // the first default gets 5.
    e.index = fontTable.count;
    e.family = family;
    e.charset = charset;
    e.pitch = pitch;
    std::copy(name.begin(), name.end(), e.name);
    e.finalWord = 0x8000;
    add(e);
  };
  if (!mincho) named(30, 128, 1, u"ＭＳ 明朝");
  if (!times) named(24, 0, 2, u"Times New Roman");
  fontTable.built = 1;
  return fontTable;
}

// Row i is colour i, followed by a closing row of -1. A gap in the numbering gives an empty table,
// which differs from a document without colours, where the closing row is still there.
std::vector<std::array<int32_t, 3>> AnalyserTables::buildColorTable() const {
  std::vector<std::array<int32_t, 3>> table;
  for (int32_t i = 0; i < nextColourIndex; ++i) {
    auto it = colourList.find(i);
    if (it == colourList.end()) return {};
    table.push_back({it->second.r, it->second.g, it->second.b});
  }
  table.push_back({-1, -1, -1});
  return table;
}

bool AnalyserTables::outputLine(CPDFPage& page, int32_t line, int32_t mode) {
  // Queued lines are written with the page's other output items; writing one at once
  // needs the analyser's drawing output.
  if (mode != 1) return false;
  page.outputItems.emplace_back(3, line);
  return true;
}

void FreeExtFileTable(ExtFileRecordTD* head) {
  while (head) {
    // next has to be read before the record is freed. FreeAndNull clears the local p, not the
    // list.
    ExtFileRecordTD* next = head->next;
    void* p = head;
    FreeAndNull(&p);
    head = next;
  }
}

// The length test leaves room for a terminating zero, and a zero inside the path is refused
// because readers stop at the first one. Both checks come before any write, so a refused path
// leaves the entry as it was.
bool ExtFileEntryTD::set(const std::string& path, int32_t objectNumber) {
  if (path.size() >= sizeof fileName || path.find('\0') != std::string::npos) return false;
  std::memset(fileName, 0, sizeof fileName);
  std::memcpy(fileName, path.data(), path.size());
  objectId = objectNumber;
  return true;
}

// The caller owns the list and releases it with FreeExtFileTable. Null stands both for no files
// and for failed allocation.
ExtFileRecordTD* AnalyserTables::buildExtFileTable() const {
  if (externalFileMap.empty()) return nullptr;
  ExtFileRecordTD* head = nullptr;
  ExtFileRecordTD** link = &head;
  for (const auto& [key, entry] : externalFileMap) {
    void* p = nullptr;
    if (AllocZeroed(&p, static_cast<int32_t>(sizeof(ExtFileRecordTD))) != 0 || !p) {
      // Nothing half built is handed out or left behind.
      FreeExtFileTable(head);
      return nullptr;
    }
    auto* r = new (p) ExtFileRecordTD;
    *link = r;
    // Each record is linked before it is filled, so that a later failure can free everything from
    // head.
    link = &r->next;
    r->key = key;
    r->used = 1;
    std::u16string name;
    const size_t n = ::strnlen(entry.fileName, sizeof entry.fileName);
    // A name that can't be converted is left empty, but its record stays in the list.
    if (!ToUtf16(name, std::string_view(entry.fileName, n))) name.clear();
    const size_t units = std::min(name.size(), std::size(r->fileName) - 1);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(units), r->fileName);
  }
  return head;
}

int32_t AnalyserTables::clipIndex(int32_t page, int32_t clipId) const {
  auto it = clipIndexMap.find({page, clipId});
  return it == clipIndexMap.end() ? -1 : it->second;
}

// The segments are copied, so the entry doesn't depend on the item's array. Adding the same page
// and item number again points clipIndex at the new entry, while the old one keeps its place and
// its index.
int32_t AnalyserTables::addClip(int32_t page, const PdfItemTD& item) {
  ClipEntryTD e;
  e.position = static_cast<int32_t>(clips.size());
  e.fillRule = item.fillRule;
  const PdfGraphicTD& g = item.body.path;
  if (g.segments && g.segmentCount > 0) e.segments.assign(g.segments, g.segments + g.segmentCount);
  clips.push_back(std::move(e));
  const int32_t idx = static_cast<int32_t>(clips.size()) - 1;
  clipIndexMap[{page, g.itemNumber}] = idx;
  return idx;
}

}  // namespace LAYOUTSCAN
