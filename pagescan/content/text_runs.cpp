// A page's text runs after interpretation: their codes converted into the working code
// set, ordered and fake-bold copies merged, made into items; the public font table.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "charconv/charconv.h"
#include "content.h"
#include "fonts.h"

namespace {

// Converts the codes of a page's runs into the document's target code set, tidies the list of
// runs, and fills the public items and font table from it. Pdf_FinishTextRuns converts first,
// because merging compares converted text, and then sorts and merges as the page flags ask.
// Pdf_MakeTextItem later builds an item from one run; its buffers point into the run's own
// strings, so the run must stay in place and unchanged while the item is in use.
// Pdf_ConvertRunText may also change the shared font entry, such as its code tables.
void trPutUnit(std::string& out, uint32_t u) {
  out.push_back(static_cast<char>(u >> 8 & 0xFF));
  out.push_back(static_cast<char>(u & 0xFF));
}

// Big-endian UCS-2 of a value (two units above 0xFFFF).
void trPutValue(std::string& out, uint32_t v) {
  // A value above 0xFFFF holds two ready units, not a code point: 0xD83DDE00 is written as D8 3D
  // DE 00.
  if (v > 0xFFFF) trPutUnit(out, v >> 16);
  trPutUnit(out, v & 0xFFFF);
}

// Two look-ups per byte: the font's code table first, then codeToUnicode, which Pdf_ConvertRunText
// has to set beforehand. It fails only on empty input.
bool trSimpleToUcs2(const PdfFontEntryTD& f, const std::string& in, std::string& out) {
  for (unsigned char b : in) trPutValue(out, f.codeToUnicode[f.codeTable[b]]);
  return !in.empty();
}

bool trSymbolToUcs2(const std::string& in, std::string& out) {
  for (unsigned char b : in) {
    const uint16_t u = Pdf_SymbolToUnicode[b];
    // A byte without a table entry is kept if it is printable ASCII and dropped otherwise. When
    // nothing is left the function returns false and the caller keeps the original codes.
    if (u) trPutUnit(out, u);
    else if (b >= 0x20 && b <= 0x7E) trPutUnit(out, b);
  }
  return !out.empty();
}

// Tries each position as a one-byte code and then as a two-byte code. If the map holds only
// two-byte codes, 00 41 finds nothing for 00, then finds 0x0041 and uses both bytes.
bool trToUnicodeToUcs2(const PdfFontEntryTD& f, const std::string& in, std::string& out) {
  const auto* b = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  for (size_t i = 0; i < n;) {
    uint16_t fallback = 0;
    uint32_t c = Pdf_LookupToUnicode(f, b[i], 1, fallback);
    size_t used = 1;
    if (c == 0 && i + 1 < n) {
      // A pair of zero bytes reads as one space without asking the map for the pair.
      if (b[i] == 0 && b[i + 1] == 0) {
        c = 0x20;
        used = 2;
      } else {
        uint16_t fb2 = 0;
        c = Pdf_LookupToUnicode(f, static_cast<uint32_t>(b[i] << 8 | b[i + 1]), 2, fb2);
        if (c) used = 2;
        else c = fallback;
      }
    }
    i += used;
    if (c > 0xFFFF) {
      trPutUnit(out, c >> 16);
      c &= 0xFFFF;
    }
    if (c == 10) continue;
    // Codes with no value become a question mark, so they stay visible in the text.
    trPutUnit(out, c == 0 ? 0x3F : c);
  }
  return !out.empty();
}

// The collection number decides; the language is used only for a number outside 1 to 5, and
// Japanese is the default.
const char* trCollectionFor(int32_t collection, const std::string& language) {
  switch (collection) {
    case 1: return "ADOBE-JAPAN-1";
    case 2: return "ADOBE-JAPAN-2";
    case 3: return "ADOBE-GB-1";
    case 4: return "ADOBE-KS-1";
    case 5: return "ADOBE-CNS-1";
    default: break;
  }
  if (language == "Chinese") return "ADOBE-GB-1";
  if (language == "ChineseT") return "ADOBE-CNS-1";
  if (language == "Korean") return "ADOBE-KS-1";
  return "ADOBE-JAPAN-1";
}

const char* trCMapForLanguage(const std::string& language) {
  if (language == "Chinese") return "GBK-EUC-H";
  if (language == "ChineseT") return "ETen-B5-H";
  if (language == "Korean") return "KSC-EUC-H";
  if (language == "English") return "WinAnsiEncoding";
  return "90MS-RKSJ-H";
}

bool trIsLatinName(const std::string& n) {
  return n == "MacRomanEncoding" || n == "MacExpertEncoding" || n == "WinAnsiEncoding";
}

// Line height, middle and top of a run (page space, y up).
float trHeight(const PdfTextRunRecTD& r) {
  return r.state.fontSize * std::max(std::fabs(r.state.textMatrix[2]), std::fabs(r.state.textMatrix[3]));
}

// Whether v comes before the candidate u in reading order.
bool trComesFirst(const PdfTextRunRecTD& v, const PdfTextRunRecTD& u) {
  const float ux = u.state.x, uy = u.state.y, vx = v.state.x, vy = v.state.y;
  const float h = trHeight(u);
  if (vy == uy) return vx < ux;
  // Baselines closer than 0.4 of the height count as one line, so at height 10 a difference of 3
  // is ordered by x. A run less than half as wide, starting within 0.2 of the height, also goes
  // first.
  if (std::fabs(uy - vy) < 0.4f * h)
    return vx < ux || (std::fabs(ux - vx) < 0.2f * h && 2 * v.state.width < u.state.width);
  const float mv = vy + 0.5f * trHeight(v), mu = uy + 0.5f * h, tu = uy + h;
  // v is on an earlier line when its middle lies above the top of u. With both heights 12, u at
  // 700 has its top at 712, and v at 707 has its middle at 713.
  if (vy > uy && mv > tu) return true;
  if ((vy > uy && mv < mu) || (vy < uy && mv > mu)) return vx > ux || ux - vx > 0.6f * h;
  return false;
}

// The later copy's state replaces the whole record, so the bold bit already found is saved and put
// back.
void trTakeState(PdfTextRunRecTD& p, const PdfTextRunRecTD& r) {
  const uint8_t bold = p.state.styleFlags & 1;
  p.state = r.state;
  p.state.styleFlags |= bold;
}

}  // namespace

// Picks a source code set from the font's text method, first turning the codes into UCS-2 where a
// table allows it, then runs the converter. Returns 1 when the text was converted and 0 when it
// was not.
int Pdf_ConvertRunText(PdfDocTD* doc, PdfTextRunRecTD& run) {
  if (run.codes.empty()) return 0;
  PdfFontEntryTD* f = Pdf_FontAt(doc, run.state.fontIndex);
  if (!f) return 0;
  PdfFontListTD& list = Pdf_Fonts(doc);
  // Set before the branches below, since trSimpleToUcs2 reads through this pointer.
  f->codeToUnicode = f->encodingName == "WinAnsiEncoding" && f->encodingType != "Encoding" ? Pdf_WinAnsiCodeToUnicode
                                                                                          : Pdf_StdCodeToUnicode;
  const std::string cmapName = run.state.encodingName;
  const std::string language = run.state.languageName;
  std::string source = trIsLatinName(cmapName) ? "90MS-RKSJ-H" : cmapName;
  std::string bytes = run.codes;
  std::string ucs;
  const int32_t method = f->textMethod;
  if (method == 3) {
    if (trSimpleToUcs2(*f, bytes, ucs)) source = "ISO-10646-UCS-2", bytes.swap(ucs);
  } else if (method == 1) {
    if (trToUnicodeToUcs2(*f, bytes, ucs)) source = "ISO-10646-UCS-2", bytes.swap(ucs);
  } else if (method == 2) {
    // The Symbol table serves Symbol alone; the Latin standard fonts read WinAnsi codes.
    const bool symbol = f->baseFont == "Symbol";
    if (!symbol) {
      f->codeToUnicode = Pdf_WinAnsiCodeToUnicode;
      // Written into the font entry itself, so later runs in this font see the same table.
      std::memcpy(f->codeTable, Pdf_BuiltinEncoding(1), 256);
    }
    if (symbol ? trSymbolToUcs2(bytes, ucs) : trSimpleToUcs2(*f, bytes, ucs)) source = "ISO-10646-UCS-2", bytes.swap(ucs);
  } else if (f->encodingName.find("Identity") != std::string::npos) {
    // With an Identity encoding the codes are CIDs, so the source is the character collection and
    // not a CMap.
    source = trCollectionFor(f->collection, language);
  } else if (method == 0) {
    source = trCMapForLanguage(language);
    uint8_t v = 0;
    if (Pdf_IsVerticalCMap(source.c_str(), v)) f->vertical = v;
    // Only the English choice yields this name; its bytes go through the font's tables and not
    // through a CMap.
    if (source == "WinAnsiEncoding" && trSimpleToUcs2(*f, bytes, ucs)) source = "ISO-10646-UCS-2", bytes.swap(ucs);
  } else {
    if (source.size() < 2) source = f->encodingName;
    if (source == "UNKNOWN-CMAP" || source.empty()) {
      // With an unknown CMap, bytes outside 0x20 to 0x7F become question marks one for one, so the
      // length does not change.
      for (char& c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7F) c = '?';
      source = f->encodingName == "ISO-8859-1" ? "ISO-8859-1" : "90MS-RKSJ-H";
    }
  }
  // Control units a ToUnicode map gives for blanks read as spaces.
  if (!f->toUnicode.empty() && !bytes.empty() && bytes.size() % 2 == 0)
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      if (bytes[i] == 0 && (bytes[i + 1] == 2 || bytes[i + 1] == 7 || bytes[i + 1] == 8 || bytes[i + 1] == 0x19))
        bytes[i + 1] = 0x20;
  const std::string target = doc->codeSetName.empty() ? "UTF-16" : doc->codeSetName;
  // Opened once and kept in the font list; later runs only prepare it for their own source set.
  if (!list.converterOpen) {
    charconv::Params p;
    p.byteOrder = doc->options.byteOrder;
    p.replacement = u' ';
    list.converter = charconv::Charconv_Open(target.c_str(), p);
    if (list.converter) list.converterOpen = 1;
  }
  // Stored before the conversion is tried: a run that fails keeps these bytes as its text, and the
  // flag keeps Pdf_FinishTextRuns from trying it again.
  run.text = bytes;
  run.converted = true;
  if (!list.converterOpen) return 0;
  // The UCS-2 text built above has the high byte first, which has to be stated here.
  const int32_t order = source == "ISO-10646-UCS-2" ? 1 : charconv::kDefaultOrder;
  std::string out;
  if (!charconv::Charconv_Prepare(list.converter, source.c_str(), order) ||
      !charconv::Charconv_Convert(list.converter, bytes, out))
    return 0;
  if (target == "UTF-16") {
    const bool big = doc->options.byteOrder > 0;
    // U+FFFD, the replacement character, becomes a space in the output's byte order: FD FF turns
    // into 20 00 in little-endian text.
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
      const unsigned char a = static_cast<unsigned char>(out[i]), b = static_cast<unsigned char>(out[i + 1]);
      if ((!big && a == 0xFD && b == 0xFF) || (big && a == 0xFF && b == 0xFD)) {
        out[i] = big ? 0 : 0x20;
        out[i + 1] = big ? 0x20 : 0;
      }
    }
  }
  run.text.swap(out);
  return 1;
}

int Pdf_SortTextRuns(PdfDocTD* doc) {
  auto& runs = Pdf_PageContent(doc).textRuns;
  // A selection sort by the reading-order rules (they are not a strict order).
  const size_t n = runs.size();
  // The work grows with the square of the count, about 200 million comparisons at 20000 runs;
  // longer lists keep their content order.
  for (size_t i = 0; i < n && n <= 20000; ++i) {
    size_t best = i;
    for (size_t j = i + 1; j < n; ++j)
      if (trComesFirst(runs[j], runs[best])) best = j;
    if (best != i) std::swap(runs[i], runs[best]);
  }
  return 0;
}

// Compares each run with a reference run p. No run is removed from the list: a duplicate only
// loses its text and codes, so indices into the list stay valid.
int Pdf_MergeDuplicateRuns(PdfDocTD* doc) {
  auto& runs = Pdf_PageContent(doc).textRuns;
  if (runs.empty()) return 0;
  size_t p = 0;
  for (size_t k = 1; k < runs.size(); ++k) {
    PdfTextRunRecTD& P = runs[p];
    PdfTextRunRecTD& R = runs[k];
    const float* m = R.state.textMatrix;
    const float s = R.state.fontSize;
    // The tolerance is 15 percent of the glyph size on each axis, 1.8 for size 12 and a unit
    // matrix. When the main matrix entry is near zero the text is turned, and the other entry of
    // the row is used.
    const float H = 0.15f * std::fabs(std::fabs(m[0]) <= 0.01f ? m[1] : m[0]) * s;
    const float V = 0.15f * std::fabs(std::fabs(m[3]) <= 0.01f ? m[2] : m[3]) * s;
    const float dx = std::fabs(P.state.x - R.state.x), dy = std::fabs(P.state.y - R.state.y);
    const std::string& pt = P.text;
    const std::string& rt = R.text;
    // Blanks and empty strings: a lone zero is folded into the reference.
    if (!rt.empty() && rt[0] == 0 && rt.size() < 2) {
      trTakeState(P, R);
      R.text.clear();
      R.codes.clear();
      continue;
    }
    // The reference does not move past a lone space, so the run after it is still compared with
    // the run before it.
    if (!rt.empty() && rt[0] == ' ' && rt.size() < 2) continue;
    // The same text in nearly the same place is a copy drawn to look bold. P is marked bold and
    // stays the reference, so a third copy is caught as well.
    if (dx < H && dy < V && pt == rt) {
      if (!rt.empty()) {
        trTakeState(P, R);
        P.state.styleFlags |= 1;
        R.text.clear();
        R.codes.clear();
        R.glyphCount = 0;
      } else {
        P.codes.clear();
        R.state.styleFlags |= 1;
        p = k;
      }
      continue;
    }
    const float hsP = P.state.hScale, csP = P.state.charSpacing, csR = R.state.charSpacing;
    // R repeats P and goes on. For "AB" and "ABCD", P keeps "AB" and turns bold, while R is cut to
    // "CD" and moved right by the width of the shared part.
    if (dx < H && dy < V && pt.size() < rt.size() && !pt.empty() && rt.compare(0, pt.size(), pt) == 0) {
      const float np = static_cast<float>(P.glyphCount);
      // P's width with its own character spacing taken out and R's put in. For width 20, two
      // glyphs, scale 100 and spacings 1 and 0, this is 20 - 2 + 0 = 18.
      const float adv = P.state.width - np * hsP * csP / 100 + np * hsP * csR / 100;
      R.state.x += adv;
      R.state.width -= adv;
      R.glyphCount -= P.glyphCount;
      R.state.y = P.state.y;
      R.text.erase(0, pt.size());
      P.state.styleFlags |= 1;
      p = k;
      continue;
    }
    // The mirrored case: R repeats the end of P and their right edges meet. For "ABCD" and "CD", P
    // is cut to "AB" and R is marked bold.
    if (std::fabs(P.state.x + P.state.width - (R.state.x + R.state.width)) < H && dy < V && pt.size() > rt.size() &&
        !rt.empty() && pt.compare(pt.size() - rt.size(), rt.size(), rt) == 0) {
      const float nr = static_cast<float>(R.glyphCount);
      const float adv = R.state.width - nr * hsP * csR / 100 + nr * hsP * csP / 100;
      P.state.width -= adv;
      P.glyphCount -= R.glyphCount;
      P.text.resize(pt.size() - rt.size());
      R.state.styleFlags |= 1;
      p = k;
      continue;
    }
    p = k;
  }
  return 0;
}

int Pdf_FinishTextRuns(PdfDocTD* doc) {
  PdfPageContentTD& page = Pdf_PageContent(doc);
  for (PdfTextRunRecTD& r : page.textRuns)
    if (!r.codes.empty() && !r.converted) Pdf_ConvertRunText(doc, r);
  // Merging looks at neighbours in the list, so it follows the sort. Flag 8 merges in content
  // order and counts only when flag 2 is not set.
  if (page.pageFlags & 2) {
    Pdf_SortTextRuns(doc);
    Pdf_MergeDuplicateRuns(doc);
  } else if (page.pageFlags & 8) {
    Pdf_MergeDuplicateRuns(doc);
  }
  return 0;
}

void Pdf_FillItemFont(PdfDocTD* doc, PdfTextStateTD& item, PdfTextRunRecTD& run) {
  const PdfFontEntryTD* f = Pdf_FontAt(doc, run.state.fontIndex);
  const std::string encoding = f ? f->encodingName.substr(0, 63) : std::string();
  const bool slanted = f && f->italicAngle < 0;
  // Italic: a negative angle, or a skewed text matrix.
  const float a = std::fabs(run.state.textMatrix[0]), b = std::fabs(run.state.textMatrix[1]);
  const float c = std::fabs(run.state.textMatrix[2]), d = std::fabs(run.state.textMatrix[3]);
  constexpr float kSkew = 0.01f;
  if (slanted) {
    item.styleFlags |= 2;
  } else if (a > kSkew && d > kSkew) {
    if (b > kSkew || c > kSkew) item.styleFlags |= 2;
  } else if (b > kSkew && c > kSkew && (a > kSkew || d > kSkew)) {
    item.styleFlags |= 2;
  }
  // Language: the CMap's, or for an Identity encoding the run's written out in full.
  // The look-up ends the name within the buffer, so the whole buffer is the item's.
  char language[sizeof item.languageName] = {};
  uint8_t vertical = 0;
  if (!encoding.empty() && Pdf_LookupCMapLanguage(encoding.c_str(), language, sizeof language, vertical)) {
    std::memcpy(item.languageName, language, sizeof item.languageName);
  } else if (!encoding.empty() && Pdf_StrNCaseDiffer(encoding.c_str(), "Identity", 8) == 0) {
    Pdf_NormalizeLanguage(run.state.languageName);
    Pdf_NormalizeLanguage(item.languageName);
  }
  // Bold and italic from the font's name.
  const std::string& name = f ? f->baseFont : std::string();
  if (name.find("Bold") != std::string::npos || name.find("Heavy") != std::string::npos) item.styleFlags |= 1;
  if (name.find("Italic") != std::string::npos || name.find("Oblique") != std::string::npos || slanted)
    item.styleFlags |= 2;
  // From here on the run's own values win: a language set above is replaced when the run has one,
  // and a run without one first receives the document's.
  std::memcpy(item.fontName, run.state.fontName, sizeof item.fontName);
  // The run's language, else the document's, is the item's.
  if (!run.state.languageName[0])
    std::strncpy(run.state.languageName, doc->languageName.c_str(), sizeof run.state.languageName - 1);
  if (run.state.languageName[0]) std::memcpy(item.languageName, run.state.languageName, sizeof item.languageName);
}

int Pdf_MakeTextItem(PdfDocTD* doc, PdfTextRunTD& target, PdfTextRunRecTD& run) {
  target.itemNumber = run.orderNumber;
  target.charCount = run.glyphCount;
  target.spaceCount = run.spaceCount;
  target.state = run.state;
  PdfTextStateTD& st = target.state;
  const float a = st.textMatrix[0], b = st.textMatrix[1], c = st.textMatrix[2], d = st.textMatrix[3];
  // The larger product tells upright text from text turned by a quarter, and so which entries hold
  // the scale. Size 1 with 12 0 0 12 becomes size 12.
  if (std::fabs(b * c) < std::fabs(a * d)) {
    st.fontSize = std::fabs(run.state.fontSize * d);
    // A matrix of 9 0 0 12 gives a scale of 75. A scale of 101 or more is kept, and a zero divisor
    // leaves the value alone.
    if (st.hScale < 101 && d != 0) st.hScale = 100 * std::fabs(a / d);
  } else {
    st.fontSize = std::fabs(run.state.fontSize * c);
    if (st.hScale < 101 && c != 0) st.hScale = 100 * std::fabs(b / c);
  }
  const PdfFontEntryTD* f = Pdf_FontAt(doc, run.state.fontIndex);
  Pdf_FillItemFont(doc, st, run);
  // A render mode other than plain fill is shown as bold.
  if (run.renderMode != 0) st.styleFlags |= 1;
  // Page coordinates; a large rise moves the start.
  float x = run.state.x, y = run.state.y;
  if (!doc->pageContent || !doc->pageContent->transformMode) Pdf_ToPageCoordinates(doc, x, y);
  // At size 10 a rise of 9 passes the limit of 8 and shifts the start by 9, while a rise of 3
  // leaves it on the line.
  if (std::fabs(run.rise) > 0.8f * st.fontSize && st.fontSize > 8) {
    if (st.vertical) x -= run.rise;
    else y -= run.rise;
  }
  st.x = x;
  st.y = y;
  st.textMatrix[4] = x;
  st.textMatrix[5] = y;
  // Components of 0.01 or less become exactly 0, so 0.008 counts as black.
  for (int i = 0; i < 3; ++i)
    if (st.fillColour[i] <= 0.01f) st.fillColour[i] = 0;
  // No bytes are copied: the item borrows the run's string, and changing that string would leave
  // this pointer stale.
  target.text = PdfBufferTD{static_cast<int32_t>(run.text.size()), static_cast<int32_t>(run.text.size()), 0,
                            reinterpret_cast<unsigned char*>(run.text.data())};
  target.work = PdfBufferTD{};
  // The raw codes are handed over too when the font has a ToUnicode map and the run has no CMap
  // name, when it has glyphs, or when its kind is 3. Otherwise work stays empty.
  if (f && ((!f->toUnicode.empty() && !run.state.encodingName[0]) || !f->glyphs.empty() || f->kind == 3)) {
    target.work = PdfBufferTD{static_cast<int32_t>(run.codes.size()), static_cast<int32_t>(run.codes.size()), 0,
                              reinterpret_cast<unsigned char*>(run.codes.data())};
    if (!f->toUnicode.empty() && !run.state.encodingName[0])
      std::strncpy(st.encodingName, "Adobe-Identity-UCS", sizeof st.encodingName - 1);
  }
  target.textSet = 1;
  target.advances = run.positions.empty() ? nullptr : run.positions.data();
  return 0;
}

extern "C" PDF_API int32_t Pdf_MakeFontTblData(PdfDocTD* doc, PdfFontTableTD* table) {
  if (!doc || !table) return PDF_ERR_ARGUMENT;
  try {
    PdfFontListTD& list = Pdf_Fonts(doc);
    const int32_t n = static_cast<int32_t>(list.fonts.size());
    // The count is the only sign of change, so a table already filled for this many fonts is
    // returned as it is.
    if (table->count == n && table->records) return 0;
    const size_t have = list.publicTable.size();
    if (list.publicTable.capacity() < list.fonts.size()) {
      // Grown in steps; records copied before stay as they are.
      list.publicTable.reserve((list.fonts.size() / 16 + 1) * 16);
    }
    // Only fonts added since the last call are copied.
    for (size_t i = have; i < list.fonts.size(); ++i) list.publicTable.push_back(list.fonts[i]->pub);
    table->count = n;
    table->capacity = static_cast<int32_t>(list.publicTable.capacity());
    // Read after the growth, which can move the records and leave a pointer from an earlier call
    // stale.
    table->records = list.publicTable.data();
    return 0;
  } catch (const std::bad_alloc&) {
    // The exception is turned into a code here, since it must not pass through the C interface.
    return PDF_ERR_MEMORY;
  }
}
