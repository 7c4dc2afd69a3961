/*
 * Finds list marks at the start of text lines, flags lines that end a sentence or carry a page
 * number, and keeps the analyser's table of lists. detectListMark drives the work: it checks the
 * line's end, picks the first usable text object, then tries symbol fonts, numbers before a space,
 * bullets and closed marks in that order. Each form ends in applyListMark, which extends the last
 * list or appends a new one. Because a mark is compared with the last list and the previous line's
 * flags, lines must be passed in reading order.
 */
#include "listmark.h"

#include <algorithm>
#include <cmath>

#include "line.h"
#include "page.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

struct Range {
  char16_t lo, hi;
  int value;  // the class, or a style's value (-1: the distance from lo)
  int style;
};

bool inRanges(char16_t c, std::initializer_list<std::pair<char16_t, char16_t>> ranges) {
  for (const auto& [lo, hi] : ranges)
    if (c >= lo && c <= hi) return true;
  return false;
}

const char16_t kKatakana[] = {0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
                              0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8,
                              0x30DE, 0x30DF, 0x30E4, 0x30E6, 0x30EF};
const char16_t kKanjiNumerals[] = {0x4E00, 0x4E8C, 0x4E09, 0x56DB, 0x4E94, 0x516D, 0x4E03, 0x516B, 0x4E5D, 0x5341};

// The numbering-style table, in its search order.
const Range kStyles[] = {
    {u'0', u'9', -1, 0},        {0xFF10, 0xFF19, -1, 1},   {u'a', u'z', -1, 2},     {u'A', u'Z', -1, 3},
    {0xFF41, 0xFF5A, -1, 4},    {0xFF21, 0xFF3A, -1, 5},   {u'i', u'i', 1, 6},      {u'v', u'v', 5, 6},
    {u'x', u'x', 10, 6},        {u'I', u'I', 1, 7},        {u'V', u'V', 5, 7},      {u'X', u'X', 10, 7},
    {0xFF49, 0xFF49, 1, 8},     {0xFF56, 0xFF56, 5, 8},    {0xFF58, 0xFF58, 10, 8}, {0xFF29, 0xFF29, 1, 9},
    {0xFF36, 0xFF36, 5, 9},     {0xFF38, 0xFF38, 10, 9},   {0x2160, 0x2169, -1, 10},
    {0x4E00, 0x4E00, 1, 11},    {0x4E8C, 0x4E8C, 2, 11},   {0x4E09, 0x4E09, 3, 11}, {0x56DB, 0x56DB, 4, 11},
    {0x4E94, 0x4E94, 5, 11},    {0x516D, 0x516D, 6, 11},   {0x4E03, 0x4E03, 7, 11}, {0x516B, 0x516B, 8, 11},
    {0x4E5D, 0x4E5D, 9, 11},    {0x5341, 0x5341, 10, 11},  {0x767E, 0x767E, 100, 11},
    {0x5341, 0x5341, 1, 12},    {0x767E, 0x767E, 2, 12},   {0x5343, 0x5343, 3, 12}, {0x4E07, 0x4E07, 4, 12},
    {0x4EBF, 0x4EBF, 5, 12},
    {0x58F1, 0x58F1, 1, 13},    {0x5F10, 0x5F10, 2, 13},   {0x53C2, 0x53C2, 3, 13}, {0x56DB, 0x56DB, 4, 13},
    {0x4F0D, 0x4F0D, 5, 13},    {0x516D, 0x516D, 6, 13},   {0x4E03, 0x4E03, 7, 13}, {0x516B, 0x516B, 8, 13},
    {0x4E5D, 0x4E5D, 9, 13},    {0x62FE, 0x62FE, 10, 13},
    {0x2460, 0x2469, -1, 14},   {0xFF71, 0xFF90, -1, 15},  {0x30A2, 0x30DB, -1, 16},
    {0xFF9B, 0xFF9B, 1, 17},    {0xFF8A, 0xFF8A, 2, 17},   {0x30A4, 0x30A4, 1, 18}, {0x30ED, 0x30ED, 2, 18},
    {0x30CF, 0x30CF, 3, 18},    {0x03B1, 0x03D0, -1, 30},  {0x0391, 0x03B0, -1, 31},
};

struct StyleHit {
  int index = -1;
  int style = -1;
  int value = 0;
};

// The same letter can be a Roman numeral or a plain letter, and lastStyle settles it. After a list
// in style 2, 'i' is the ninth letter and yields 9; otherwise it is style 6 with value 1.
StyleHit styleOf(char16_t c, int lastStyle) {
  // Roman letters are Roman unless the last list counts in letters of that kind.
  auto roman = [&](char16_t ch, int letterStyle, int romanStyle) -> StyleHit {
    for (int i = 0; i < static_cast<int>(std::size(kStyles)); ++i)
      if (kStyles[i].style == romanStyle && kStyles[i].lo == ch) return {i, romanStyle, kStyles[i].value};
    (void)letterStyle;
    return {};
  };
  if ((c == u'I' || c == u'V' || c == u'X') && lastStyle != 3) return roman(c, 3, 7);
  if ((c == u'i' || c == u'v' || c == u'x') && lastStyle != 2) return roman(c, 2, 6);
  if ((c == 0xFF49 || c == 0xFF56 || c == 0xFF58) && lastStyle != 4) return roman(c, 4, 8);
  if ((c == 0xFF29 || c == 0xFF36 || c == 0xFF38) && lastStyle != 5) return roman(c, 5, 9);
  for (int i = 0; i < static_cast<int>(std::size(kStyles)); ++i) {
    const Range& r = kStyles[i];
    // The first matching row wins, so table order matters for characters listed under several
    // styles: 0x5341 comes out as style 11 with value 10, not as style 12 with value 1.
    if (c < r.lo || c > r.hi) continue;
    int v = r.value >= 0 ? r.value : c - r.lo;
    // Letters count from one, so 'c' is 3, while digits keep their distance from the start of the
    // range, so '0' is 0.
    if (r.value < 0 && r.style >= 2 && r.style <= 5) ++v;
    return {i, r.style, v};
  }
  return {};
}

bool isOpening(char16_t c) { return c == 0x0028 || c == 0xFF08; }
bool isCloser(char16_t c) { return c == 0x0029 || c == 0xFF09 || isSeparator(c); }

// A mark split into its opening, its number characters and what closes it.
struct Mark {
  std::u16string prefix, body, suffix;
  int length() const { return static_cast<int>(prefix.size() + body.size() + suffix.size()); }
};

// Cuts the mark from the front of the text and ignores the rest: "(12). Text" gives "(", "12" and
// ")." with length 5. The body is empty when no numbering character follows the opening.
Mark splitMark(const std::u16string& t) {
  Mark m;
  size_t i = 0;
  while (i < t.size() && isOpening(t[i]) && m.prefix.size() < 1) m.prefix.push_back(t[i++]);
  // A separator stays in the body when an ASCII digit follows it, so "3.2." has the body "3.2" and
  // the suffix ".".
  while (i < t.size() && (markClassOf(t[i]) > 0 ||
                          (isSeparator(t[i]) && i + 1 < t.size() && t[i + 1] >= u'0' && t[i + 1] <= u'9' &&
                           !m.body.empty())))
    m.body.push_back(t[i++]);
  while (i < t.size() && isCloser(t[i]) && m.suffix.size() < 2) m.suffix.push_back(t[i++]);
  return m;
}

// The value of a mark's number in its style; -1 when it has none.
int valueOf(const std::u16string& body, int style, int lastStyle) {
  if (body.empty()) return -1;
  if (style == 0 || style == 1) {
    long v = 0;
    for (char16_t c : body) {
      if (isSeparator(c)) { v = 0; continue; }  // multi-level: the last level counts
      const int d = c >= 0xFF10 ? c - 0xFF10 : c - u'0';
      if (d < 0 || d > 9) return -1;
      v = v * 10 + d;
      // The cap stops long digit strings from overflowing. Its value is far above the 99 that
      // applyListMark accepts, so such marks are refused.
      if (v > 100000) return 100000;
    }
    return static_cast<int>(v);
  }
  const StyleHit first = styleOf(body[0], lastStyle);
  long v = first.value;
  bool multiplied = false;
  for (size_t i = 1; i < body.size(); ++i) {
    const char16_t c = body[i];
    const StyleHit h = styleOf(c, lastStyle);
    // One character without a style spoils the whole number, and the caller then drops the mark.
    if (h.style < 0) return -1;
    if (c == u'v' || c == u'V' || c == 0xFF56 || c == 0xFF36) v += 5;
    else if (c == u'x' || c == u'X' || c == 0xFF58 || c == 0xFF38) v += 10;
    else if ((c == 0x5341 || c == 0x62FE) && (style == 11 || style == 13)) { v *= 10; multiplied = true; }
    else if (style == 11 && !multiplied) v = v * 10 + h.value;
    else v += h.value;
    if (v > 100000) return 100000;
  }
  return static_cast<int>(v);
}

CPDFText* textAt(CPDFPage* page, int32_t idx) {
  // Looks up with find, since indexing the map would insert an empty entry for an unknown index.
  auto it = page->runMap.find(idx);
  return it == page->runMap.end() ? nullptr : it->second;
}

}  // namespace

bool isSeparator(char16_t ch) { return ch == 0x002E || ch == 0x2022 || ch == 0xFF0E; }

int markClassOf(char16_t c) {
  if ((c >= u'0' && c <= u'9') || (c >= 0xFF10 && c <= 0xFF19)) return 1;
  if (c >= 0xFF71 && c <= 0xFF9D) return 2;
  if (c >= u'a' && c <= u'z') return 3;
  if (c >= u'A' && c <= u'Z') return 4;
  if ((c >= 0x2160 && c <= 0x216B) || (c >= 0x2170 && c <= 0x217B)) return 5;
  // Zero is kept apart from -1 because callers differ: splitMark wants a class above 0 for the
  // body, while detectListMark rejects a closed mark at classes below 0.
  if (isSeparator(c)) return 0;
  if (std::find(std::begin(kKanjiNumerals), std::end(kKanjiNumerals), c) != std::end(kKanjiNumerals)) return 6;
  if (std::find(std::begin(kKatakana), std::end(kKatakana), c) != std::end(kKatakana) ||
      (c >= 0x30CA && c <= 0x30CF) || c == 0x30D2 || c == 0x30D5 || c == 0x30D8 || c == 0x30DB ||
      (c >= 0x30E0 && c <= 0x30E2) || (c >= 0x30E8 && c <= 0x30ED) || c == 0x30F2 || c == 0x30F3)
    return 7;
  if (c == 0x58F1 || c == 0x5F10 || c == 0x53C2 || c == 0x4F0D) return 8;
  return -1;
}

// The enclosed numbers and letters from 0x2460 to 0x24E9 are bullets here too, so a line that
// opens with one gets a style built from that character instead of a counted value.
bool isBullet(char16_t c) {
  return inRanges(c, {{0x002E, 0x002E}, {0xFF0E, 0xFF0E}, {0x2022, 0x2022}, {0x25CB, 0x25CB}, {0x25CF, 0x25CF},
                      {0x25A0, 0x25A1}, {0x25B2, 0x25B3}, {0x25BC, 0x25BD}, {0xFF00, 0xFF00}, {0x25C6, 0x25C7},
                      {0x3220, 0x3229}, {0x3280, 0x3289}, {0x32D0, 0x32FE}, {0x2460, 0x2473}, {0x2474, 0x2487},
                      {0x2488, 0x249B}, {0x249C, 0x24B5}, {0x24B6, 0x24CF}, {0x24D0, 0x24E9}, {0x2605, 0x2606},
                      {0x30FB, 0x30FB}});
}

bool isNumberingChar(CPDFLine& line, char16_t ch, int& charClass) {
  if ((ch >= u'0' && ch <= u'9') || (ch >= 0xFF10 && ch <= 0xFF19)) {
    charClass = 1;
    return true;
  }
  const int c = markClassOf(ch);
  // Separators and kanji numerals set the list bit at once, before the rest of the mark is known.
  // A caller that may still reject the mark has to save listFlags first and put them back.
  if (c == 0 || c == 6) {
    charClass = c;
    line.listFlags |= 1;
    return true;
  }
  return false;
}

void detectLineEnd(CPDFLine& line, CPDFPage* page) {
  if (line.textIndices.empty()) return;
  const std::u16string& t = line.lineText;
  int i = static_cast<int>(t.size()) - 1;
  int trailing = 0;
  while (i >= 0 && isSpaceUnit(t[static_cast<size_t>(i)])) {
    --i;
    ++trailing;
  }
  // A line of nothing but spaces keeps its flags.
  if (i < 0) return;
  const char16_t last = t[static_cast<size_t>(i)];
  if (last == 0x002E || last == 0x003F || last == 0x3002 || last == 0xFF1F) {
    // Bit 1 stops the paragraph after this line: continuesParagraph refuses to join another line
    // to one that has it.
    line.listFlags |= 2;
    if (trailing > 0 && page) {
      if (CPDFText* lt = textAt(page, line.textIndices.back())) {
        int r = 0, s = 0;
        lt->trimSpaces(r, s, false);
      }
    }
    return;
  }
  const bool narrow = line.height > 0 && line.count1 > 0 &&
                      (line.end - line.start) / line.height / static_cast<float>(line.count1) < 0.5f;
  auto pageNumberChar = [](char16_t c) {
    return inRanges(c, {{0x30, 0x39}, {0x63, 0x64}, {0x69, 0x69}, {0x6C, 0x6D}, {0x76, 0x76}, {0x78, 0x78},
                        {0x43, 0x44}, {0x49, 0x49}, {0x4C, 0x4D}, {0x56, 0x56}, {0x58, 0x58}, {0x2160, 0x217F},
                        {0xFF10, 0xFF19}, {0xFF0D, 0xFF0D}, {0x2D, 0x2D}});
  };
  auto leader = [](char16_t c) {
    return inRanges(c, {{0x2500, 0x2501}, {0x2504, 0x2505}, {0x2508, 0x2509}, {0x254C, 0x254D}, {0x2E, 0x2E},
                        {0xFF65, 0xFF65}, {0x30FB, 0x30FB}, {0x2024, 0x2027}, {0x2010, 0x2015}, {0x22EF, 0x22EF}});
  };
  auto asciiLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  bool counted = false, allCounted = true, pageChar = false;
  int examined = 0;
  // Reads at most six characters backwards from the last one that is not a space. A line ending in
  // "12" is flagged at the second step; a lone "5" is not, as two characters must be examined. One
  // character that does not count rules out the flag for good.
  for (int k = i; k >= 0 && examined < 6; --k) {
    const char16_t c = t[static_cast<size_t>(k)];
    ++examined;
    bool counts = false;
    if (isSpaceUnit(c)) {
      counts = counted;
    } else if (pageNumberChar(c)) {
      counts = true;
      // In narrow text a Roman letter beside a different letter is taken as part of a word, so the
      // "l" of "civil" does not count, while the "i" of "ii" does.
      if (asciiLetter(c) && narrow && k > 0 && asciiLetter(t[static_cast<size_t>(k - 1)]) &&
          t[static_cast<size_t>(k - 1)] != c)
        counts = false;
      if (counts) pageChar = true;
    } else if (leader(c)) {
      counts = true;
    }
    if (counts) counted = true;
    else allCounted = false;
    if (pageChar && allCounted && examined >= 2) {
      line.listFlags |= 2;
      return;
    }
  }
}

// A positive markLength announces a bullet of that many characters; zero asks for a number to be
// parsed from markText. Nothing is returned, so callers read line.listId to learn whether the mark
// was accepted. The first text object and the shared list table can change as well.
void applyListMark(CPDFLine& line, CPDFPage* page, CPDFText* text, std::u16string& markText, int markLength) {
  if (!page || !page->owner || (page->owner->options & kOptNoLists) || !text) return;
  AnalyserTables& tables = *page->owner;
  if (unitCount(text->text) > 0 && unitAt(text->text, 0) == 0xF06C) {
    // Text and mark must both change before the style is formed, because a bullet's style is
    // derived from its character code.
    setUnit(text->text, 0, 0x25CF);
    if (!markText.empty()) markText[0] = 0x25CF;
    text->prop.fontIndex = 2;
  }
  const bool verticalPage = page->directionBalance < 0;
  const float w = static_cast<float>(page->pageWidth / 20), h = static_cast<float>(page->pageHeight / 20);
  // Marks near the page edges are not lists. A page height of 16000 gives h = 800, and y must lie
  // between 40 and 748.
  const bool inside = verticalPage ? (text->prop.x >= w * 0.05f && text->prop.x <= w * 0.9f)
                                   : (text->prop.y >= h * 0.05f && text->prop.y <= h * 0.935f);
  auto notAList = [&] {
    line.markCount = 0;
    line.listId = 0;
    line.listFlags &= ~1u;
  };
  if (!inside) {
    line.listFlags &= ~1u;
    return;
  }
  const int lastStyle = tables.lists.empty() ? -1 : tables.lists.back().style;
  Mark mark;
  int style = -1, value = 1, length = markLength;
  if (markLength > 0) {
    mark.body = markText.substr(0, static_cast<size_t>(std::min<int>(markLength, static_cast<int>(markText.size()))));
    // Adding 100 keeps bullet styles clear of the table's styles, which end at 31.
    style = 100 + (mark.body.empty() ? 0 : mark.body[0]);  // a bullet is its own style
  } else {
    mark = splitMark(markText);
    length = mark.length();
    if (mark.body.empty()) {
      notAList();
      return;
    }
    style = styleOf(mark.body[0], lastStyle).style;
    value = valueOf(mark.body, style, lastStyle);
    int fontChars = 0;
    // Counts the characters at the start of the line that share the font of the mark's text
    // object. A mark longer than this stretch changes font midway and is refused.
    for (int32_t idx : line.textIndices) {
      CPDFText* t = textAt(page, idx);
      if (!t || t->prop.fontIndex != text->prop.fontIndex) break;
      fontChars += t->count1;
    }
    const bool leadingZero = mark.body[0] == u'0' || mark.body[0] == 0xFF10;
    // Filters out ordinary numbers: "2023." is over 99 and "0.5" begins with a zero.
    if (style < 0 || length > 9 || value < 0 || value > 99 || leadingZero || fontChars < length) {
      notAList();
      return;
    }
  }
  const int n = static_cast<int>(tables.lists.size());
  if (n > 0) {
    ListEntryTD& last = tables.lists.back();
    const bool sameShape = last.prefix == mark.prefix && last.suffix == mark.suffix;
    // A number continues the last list when style, prefix and suffix match and it is the next
    // value: after "(2)", "(3)" continues and "(5)" opens a new list. Bullets have no value to
    // compare.
    if (last.style == style && sameShape && (markLength > 0 || value == last.lastValue + 1)) {
      // This gives the same id as the list received when it was created: the second list was made
      // with n = 1 as 21, and with n = 2 the formula is 10 + 11 = 21.
      line.listId = (n - 1) * 10 + 11;
      last.lastMark = markText.substr(0, static_cast<size_t>(std::min<int>(length, static_cast<int>(markText.size()))));
      last.lastValue = value;
      line.markCount = length;
      line.listFlags |= 1;
    }
  }
  // A nonzero id means that the line joined the last list above or had an id before the call;
  // neither case may add a table entry.
  if (line.listId == 0) {
    ListEntryTD e;
    e.style = style;
    e.prefix = mark.prefix;
    e.suffix = mark.suffix;
    // The number is replaced by a placeholder while its surroundings stay: "(3)" becomes "(\lvlno1
    // )", stored with the value 3.
    e.levels.push_back(ListLevelTD{mark.prefix + u"\\lvlno1 " + mark.suffix, value});
    e.lastMark = markText.substr(0, static_cast<size_t>(std::min<int>(length, static_cast<int>(markText.size()))));
    e.lastValue = value;
    // List numbers are one-based, and n was taken before the new list is appended, so n + 1 refers
    // to the entry pushed next.
    tables.listOverrides.push_back({static_cast<int32_t>(tables.listOverrides.size()) + 1, n + 1});
    tables.lists.push_back(std::move(e));
    line.listId = (n + 1) * 10 + 1;
    line.markCount = length;
    line.listFlags |= 1;
  }
  // The spaces that follow the mark leave the text object.
  const int units = unitCount(text->text);
  if (text->count1 > length && text->count2 > 0 && length <= units) {
    int k = length;
    while (k < units && isSpaceUnit(unitAt(text->text, k))) ++k;
    const int removed = k - length;
    if (removed > 0) {
      // The text holds two bytes per character, so offsets and lengths are doubled. For "1.  Text"
      // the mark is 2 long and 2 spaces go: 4 bytes are erased from byte 4. The counts of object
      // and line are lowered to match.
      text->text.erase(static_cast<size_t>(length) * 2, static_cast<size_t>(removed) * 2);
      text->reduceCharCount(removed);
      text->reduceSpaceCount(removed);
      line.count1 = std::max(0, line.count1 - removed);
    }
  }
}

bool symbolBullet(CPDFLine& line, CPDFPage* page, CPDFText* text) {
  if (!text) return false;
  std::u16string& font = text->prop.fontName;
  if (font.find(u"ZapfDingbats") != std::u16string::npos) {
    // Every character becomes a middle dot, and the new font name lets the test below succeed. The
    // mark is read after this change, so it sees the dot.
    for (int i = 0; i < unitCount(text->text); ++i) setUnit(text->text, i, 0x00B7);
    font = u"Symbol";
  }
  if (font.find(u"Symbol") == std::u16string::npos && font.find(u"Wingdings") == std::u16string::npos) return false;
  std::u16string mark = toUnits(text->text);
  applyListMark(line, page, text, mark, 1);
  // Sets the bit again even if applyListMark cleared it, for example for text near the page edge.
  line.listFlags |= 1;
  return true;
}

void compareWithPrevious(CPDFLine& line, CPDFPage* page, const CPDFLine* prev, CPDFText* text) {
  // A close, unflagged previous line with the same start and a similar end suggests running text,
  // so the mark is dropped. The test relies on the previous line having had its own flags set
  // already.
  if (prev && std::fabs(prev->start - line.start) < 3 && prev->listFlags == 0 && line.base - prev->base < 15 &&
      (std::fabs(prev->end - line.end) < 15 || line.lineText.size() <= 6)) {
    line.listFlags &= ~1u;
    return;
  }
  line.listFlags |= 1;
  // Works on a copy, because applyListMark may replace the first character and lineText must stay
  // as it is.
  std::u16string mark = line.lineText;
  applyListMark(line, page, text, mark, 0);
}

void detectListMark(CPDFLine& line, CPDFPage* page, const CPDFLine* previous, bool force) {
  if (!page || line.textIndices.empty()) return;
  detectLineEnd(line, page);
  CPDFText* first = nullptr;
  for (int32_t idx : line.textIndices) {
    CPDFText* t = textAt(page, idx);
    // Objects with flag 0x200 are passed over in any case, those with 0x100 unless force is set.
    if (!t || (t->flags & 0x200) || (!force && (t->flags & 0x100))) continue;
    first = t;
    break;
  }
  if (!first) return;
  if (symbolBullet(line, page, first)) return;
  const std::u16string& t = line.lineText;
  // A mark of numbering characters followed by a space.
  size_t k = 0;
  while (k < t.size() && !isSpaceUnit(t[k])) ++k;
  if (k >= 1) {
    bool all = true;
    // Bit 1 may already have been set by detectLineEnd, so a rejected mark restores the old flags
    // instead of clearing them.
    const uint32_t before = line.listFlags;
    for (size_t i = 0; i < k && all; ++i) {
      int cls = 0;
      all = isNumberingChar(line, t[i], cls);
    }
    if (all) {
      if (t.size() < 3) {
        line.listFlags = before;
        return;
      }
      if (t.size() > 5 && (t[4] == 0x5E74 || t[5] == 0x5E74)) {
        line.listFlags = before;  // a year, not a list
        return;
      }
      line.listFlags |= 1;
      std::u16string mark = t.substr(0, k);
      applyListMark(line, page, first, mark, 0);
      // A refused number leaves the id at zero and falls through to the bullet and closed forms.
      if (line.listId != 0) return;
    }
    // Not a number after all (a bullet, say): the other forms are tried.
    line.listFlags = before;
  }
  // A bullet.
  if (!t.empty() && isBullet(t[0])) {
    line.listFlags |= 1;
    std::u16string mark = t.substr(0, 2);
    // A separator directly after the bullet belongs to the mark, which is then two characters
    // long.
    applyListMark(line, page, first, mark, t.size() > 1 && isSeparator(t[1]) ? 2 : 1);
    return;
  }
  // A mark closed by a bracket or a full stop within the first nine characters.
  const size_t limit = std::min<size_t>(t.size(), 9);
  // Searches from the right, and the last closing character among the first nine decides; no
  // earlier one is tried.
  for (size_t c = limit; c-- > 0;) {
    if (!(t[c] == 0x0029 || t[c] == 0x002E || t[c] == 0xFF09 || t[c] == 0xFF0E)) continue;
    bool ok = c > 0;
    char16_t letter = 0;
    bool romanOnly = true;
    size_t j = c;
    while (ok && j-- > 0) {
      const char16_t ch = t[j];
      if (j == 0 && isOpening(ch)) break;
      if (markClassOf(ch) < 0) {
        ok = false;
        break;
      }
      if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z')) {
        const bool roman = ch == u'I' || ch == u'V' || ch == u'X' || ch == u'i' || ch == u'v' || ch == u'x';
        romanOnly = romanOnly && roman;
        if (!letter) letter = ch;
        else if (ch != letter && !romanOnly) ok = false;
      }
    }
    if (ok) {
      if (!t.empty() && isOpening(t[0])) line.listFlags |= 1;
      compareWithPrevious(line, page, previous, first);
      return;
    }
    break;
  }
  // The number may stand in a line object of its own, one character long and on the same base. It
  // then supports a mark for this line.
  if (previous && previous->count1 == 1 && CPDFObj::NearlyEqual(previous->base, line.base) &&
      !previous->textIndices.empty()) {
    CPDFText* pt = textAt(page, previous->textIndices.front());
    int cls = 0;
    if (pt && unitCount(pt->text) > 0 && isNumberingChar(line, unitAt(pt->text, 0), cls))
      compareWithPrevious(line, page, previous, first);
  }
}

}  // namespace LAYOUTSCAN
