// The text flow of a page: reading order of the runs, lines from runs, line merging
// and the band order of lines beside centre rules.
#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <set>
#include <vector>

#include "font.h"
#include "fpbase/environment.h"
#include "line.h"
#include "listmark.h"
#include "page.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

// Ties of the sorted order are broken by nudges from a generator seeded the same way
// on every call, so one page always reads in one order.
constexpr uint64_t kOrderSeed = 0x6c7973636e31ULL;
// A key that keeps meeting equivalent ones after this many nudges goes in after the
// one it met (the nudges of a tolerance that went negative always succeed long before).
constexpr int kMaxNudges = 64;

bool latinCodeSet(const CPDFText& t) {
  const std::string& e = t.prop.encoding;
  if (e == "MacRomanEncoding" || e == "WinAnsiEncoding") return true;
  return e.empty() && isStandardLatinFont(t.prop.fontName);
}

// The low byte of the text's last unit is below 0x80 (an empty text counts as below).
bool endsInLowByte(const CPDFText& t) {
  const int n = unitCount(t.text);
  return n == 0 || (unitAt(t.text, n - 1) & 0xFF) < 0x80;
}

bool heavyFace(const CPDFText& t) { return t.prop.fontName.find(u"Black") != std::u16string::npos; }

bool endsInBlank(const std::string& text) {
  const int n = unitCount(text);
  return n > 0 && isSpaceUnit(unitAt(text, n - 1));
}

// The removable trailing blank: U+0020 or U+3000 after a unit outside U+0020-U+00FF.
bool removableTrailingBlank(const std::string& text) {
  std::string copy = text;
  return EndsWithSeparatorSpace(copy, false);
}

bool isDigitUnit(char16_t u) { return u >= u'0' && u <= u'9'; }

bool asciiOnly(const CPDFText& t) {
  if (t.count1 <= 0) return true;
  const int n = std::min(unitCount(t.text), t.count1);
  for (int i = 0; i < n; ++i)
    if (unitAt(t.text, i) > 0x7F) return false;
  return true;
}

// Inserts a space after each ',' and '.' that separates words (not in 3.14 or 1,000);
// prev is the unit before the run's text, next the one after it.
void spacePunctuation(CPDFText& t, char16_t prev, char16_t next) {
  const std::u16string u = toUnits(t.text);
  std::u16string out;
  out.reserve(u.size() + 4);
  int added = 0;
  for (size_t i = 0; i < u.size(); ++i) {
    const char16_t c = u[i];
    const char16_t p = i > 0 ? u[i - 1] : prev;
    const char16_t n = i + 1 < u.size() ? u[i + 1] : next;
    out.push_back(c);
    if (c != u',' && c != u'.') continue;
    // A digit before and a digit or nothing after counts as a number, so "3.14" and a closing "3."
    // stay, while "a,b" becomes "a, b". The tests below leave existing spaces and rows of stops
    // alone.
    const bool number = isDigitUnit(p) && (n == 0 || isDigitUnit(n));
    if (!number && p != u' ' && n != u' ' && n != u'.' && p != u'.') {
      out.push_back(u' ');
      ++added;
    }
  }
  if (added == 0) return;
  t.text = toBytes(out);
  t.count2 += added;
}

}  // namespace

// Gives the runs new numbers from 0 in reading order. With option 0x1 the whole page is sorted by
// position; otherwise the stored order stays and just neighbouring runs at about one height are
// sorted along the line. Runs without characters are deleted.
void CPDFPage::orderRuns(bool horizontalPage, bool rerun) {
  const uint32_t opts = owner ? owner->options : 0;
  std::map<int32_t, CPDFText*> ordered;
  int32_t counter = 0;
  auto place = [&](CPDFText* t) {
    if (t->count1 > 0) {
      t->index = counter;
      ordered[counter++] = t;
    } else {
      delete t;
    }
  };

  if (opts & 0x1) {
    fpbase::SeededRandom rng(kOrderSeed);
    auto nudge = [&] { return static_cast<float>(rng.nextU32() % 32768u) / 32767.0f; };
    SizedLineMap keys;
    float h = 0;
    for (auto it = runMap.begin(); it != runMap.end();) {
      CPDFText* t = it->second;
      if (!t) {
        it = runMap.erase(it);
        continue;
      }
      CPDFTxtProp& p = t->prop;
      SizedLineKey k;
      k.payload = it->first;
      if (horizontalPage) {
        // A horizontal page drops 0x200 runs unless 0x400 is set too; those get their flags
        // cleared, or buildLines would skip them.
        if (t->flags & 0x200) {
          if (!(t->flags & 0x400)) {
            delete t;
            it = runMap.erase(it);
            continue;
          }
          t->flags = 0;
        }
        if (rerun) {
          t->flags &= ~1u;
          // propFlags 1 is the mark mergeLines leaves on runs it turned to their neighbours'
          // direction; a rerun flips the direction of such runs.
          if (p.propFlags & 1) p.vertical ^= 1;
        }
        k.b = p.x;
        k.t = p.size / 3;
        // On a rerun the height of a run smaller than 2.5 is remembered in h. Later runs within a
        // third of their own size of it keep their exact y, where others are rounded: after a
        // small run at 100, a run of size 12 at 101.5 is within 4 and keeps 101.5.
        if (rerun && p.size < 2.5f) {
          h = p.y;
          k.t = 0.1f;
          k.a = p.y;
        } else if (h > 1 && std::fabs(p.y - h) < k.t) {
          k.t = 0.1f;
          k.a = p.y;
        } else {
          k.a = std::floor(p.y + 0.5f);
        }
      } else {
        if (t->flags & 0x200) {
          delete t;
          it = runMap.erase(it);
          continue;
        }
        // The negated x puts the rightmost column first.
        k.a = std::floor(-p.x + 0.5f);
        k.b = p.y;
        k.t = (p.size + 0.5f) * 0.5f;
      }
      if (tightOrder) k.t = 0.1f;
      std::pair<size_t, bool> r = keys.insert(k);
      for (int fails = 1; !r.second; ++fails) {
        if (fails > kMaxNudges) {
          keys.insertAt(r.first + 1, k);
          break;
        }
        // A key equivalent to a stored one is shifted and tried again; the run itself does not
        // move. From the third failure on k.a shifts as well, and k.t shrinks while it exceeds a
        // fifth of the size: 4, 3, 2 for a size of 12 on a horizontal page.
        k.b += horizontalPage ? nudge() : -nudge();
        if (fails >= 3) k.a += nudge();
        if (p.size / 5 < k.t) k.t -= 1;
        r = keys.insert(k);
      }
      ++it;
    }
    positionMap.clear();
    readingOrder.clear();
    for (const SizedLineKey& k : keys) {
      auto it = runMap.find(k.payload);
      if (it == runMap.end() || !it->second) continue;
      CPDFText* t = it->second;
      it->second = nullptr;
      place(t);
    }
  } else {
    std::vector<CPDFText*> runs;
    runs.reserve(runMap.size());
    for (auto& kv : runMap)
      if (kv.second) runs.push_back(kv.second);
    auto across = [&](const CPDFText* t) { return horizontalPage ? t->prop.y : t->prop.x; };
    auto along = [&](const CPDFText* t) { return horizontalPage ? t->prop.x : t->prop.y; };
    size_t i = 0;
    while (i < runs.size()) {
      // The distance is measured from the band's first run, not from the previous one, so a slowly
      // sloping row cannot drift into one long band.
      const float start = across(runs[i]);
      std::map<int32_t, CPDFText*> band;
      size_t j = i;
      for (; j < runs.size() && std::fabs(across(runs[j]) - start) < 5; ++j) {
        float v = along(runs[j]);
        int32_t key = truncToInt(v);
        // A taken key moves on to the next whole position; key + 1 steps in when truncation yields
        // no larger number, so the loop ends.
        while (band.count(key)) {
          v += 1;
          const int32_t next = truncToInt(v);
          key = next > key ? next : key + 1;
        }
        band[key] = runs[j];
      }
      for (auto& kv : band) place(kv.second);
      i = j;
    }
  }
  // Runs left in the old map were placed or destroyed above.
  runMap.swap(ordered);
}

// Decides whether the run leaves the open line, but has effects too: a run that stays moves the
// line's edge and may cause a space to be appended to lastText, so a second call for the same run
// would not be harmless.
bool CPDFPage::startsNewLine(CPDFText& run) {
  const uint32_t opts = owner ? owner->options : 0;
  const float rs = run.prop.size;
  float tol = lineSize * 0.5f + 0.01f;
  // A larger run below 20 sets the tolerance by its own size: in a line of size 10, a run of 14
  // gets 6.3 in place of 5.01. The tolerance limits both the baseline and the size difference.
  if (lineSize < rs && rs < 20) tol = rs * 0.45f;
  if (lastText) {
    float cross = 0, along = 0;
    run.crossAndAlong(cross, along, false);
    CPDFText& p = *lastText;
    const bool breaks = (run.prop.vertical & 1) != (lineVertical & 1) || std::fabs(startCoord - cross) > tol ||
                        std::fabs(p.prop.size - rs) > tol || run.prop.angle != p.prop.angle ||
                        ((opts & 0x10) && std::fabs(along - farEdge) > 3.2f * lineSize);
    if (breaks) {
      // A run that breaks the line is still offered to joinStackedPair unless it is plain ASCII;
      // if the pair joins, the line goes on.
      if (asciiOnly(run)) return true;
      return !joinStackedPair(run);
    }
    // Joining spaces between Latin runs of a horizontal line.
    if (!(lineVertical & 1)) {
      const bool pLatin = latinCodeSet(p) || endsInLowByte(p);
      const bool rLatin = latinCodeSet(run) || endsInLowByte(p);
      if (p.prop.forcedLatin || (pLatin && rLatin)) {
        float g = run.prop.x - (p.prop.x + p.prop.width);
        if (p.count1 > 1) g += p.prop.charSpacing;
        const bool wide = g > p.prop.size * 0.125f || heavyFace(p) != heavyFace(run);
        const bool rLeads = unitCount(run.text) > 0 && unitAt(run.text, 0) == u' ';
        if (wide && !removableTrailingBlank(p.text) && !rLeads) {
          // The gap is measured in units of half the font size plus spacing. With size 12 and no
          // spacing, a gap of 7 gives m = 1 and a space; a gap of 3 gives 0 but exceeds 2.16 and
          // gets one unless a blank already ends the text; a gap of 2 gets none. However large m
          // is, one space is added.
          const float unit = p.prop.wordSpacing + p.prop.charSpacing + p.prop.size * 0.5f;
          int m = unit > 0 ? truncToInt(g / unit) : 0;
          if (m > 0) {
            p.appendSpace();
          } else if (!endsInBlank(p.text)) {
            if ((p.prop.wordSpacing + p.prop.charSpacing + p.prop.size) * 0.18f < g) ++m;
            if (m > 0) p.appendSpace();
          }
        }
      }
    }
    extendLineEdge(run);
  }
  // A large initial inside a line begins a line of its own.
  return run.count1 == 1 && rs > lineSize + 8 && run.index > lastTextIndex + 4;
}

// Called run after run while possible is true. count adds up the mark's units across runs: "1"
// followed by ")" gives 2, and a text run after them clears possible but keeps the count.
void CPDFPage::listMarkTest(const CPDFText* previous, const CPDFText& run, bool& possible, int& count) const {
  const std::u16string u = toUnits(run.text);
  size_t at = 0;
  while (at < u.size() && isSpaceUnit(u[at])) ++at;
  const size_t from = at;
  auto numbering = [](char16_t c) {
    const int k = markClassOf(c);
    return k == 1 || k == 6;
  };
  auto closer = [](char16_t c) { return c == u')' || c == 0xFF09 || c == u'.' || c == 0xFF0E || c == 0x3001; };
  auto opening = [](char16_t c) { return c == u'(' || c == 0xFF08; };
  bool mark = false;
  // A full stop alone is no bullet.
  if (at < u.size() && isBullet(u[at]) && u[at] != u'.' && u[at] != 0xFF0E) {
    ++at;
    mark = true;
  } else if (count > 0 && previous && at == 0 && at < u.size() && closer(u[at])) {
    // The closing bracket or stop of a mark begun in the run before.
    ++at;
    mark = true;
  } else {
    const bool open = at < u.size() && opening(u[at]);
    if (open) ++at;
    const size_t body = at;
    bool digits = true;
    while (at < u.size() && at - body < 4 && markClassOf(u[at]) > 0 && !closer(u[at])) {
      digits = digits && numbering(u[at]);
      ++at;
    }
    const bool closed = at < u.size() && at > body && closer(u[at]);
    if (closed) ++at;
    // A bare number is a mark only when it stands alone; letters need their closer.
    mark = at > body && (closed || (digits && !open && (at == u.size() || isSpaceUnit(u[at]))));
  }
  // A mark has to be followed by a blank or the run's end, so "3.14" is none although it begins
  // like "3.".
  const bool ends = at == u.size() || isSpaceUnit(u[at]);
  if (!mark || !ends) {
    possible = false;
    return;
  }
  count += static_cast<int>(at - from);
  // A mark longer than a label is none.
  if (count > 9) {
    count = 0;
    possible = false;
    return;
  }
  if (at < u.size()) possible = false;  // the text after the mark begins in this run
}

// Turns the runs from lastTextIndex, which holds the open line's first run, up to but not
// including endRun into a line. It returns false and files nothing when that first index is
// outside 0 to 65535 or the runs hold no characters; the open-line state is cleared just on
// success.
bool CPDFPage::closeLine(int32_t& counter, int32_t endRun) {
  if (lastTextIndex >= endRun) endRun = static_cast<int32_t>(runMap.size());
  LineDescriptorTD d{startCoord, lineSize, std::min(nearEdge, farEdge), std::max(nearEdge, farEdge), lastTextIndex,
                     lineVertical};
  const int32_t first = lastTextIndex;
  // The line's run list is rewritten from the along index below; the range may be long.
  const int32_t last = std::max(first, endRun);
  CPDFLine* line = new (std::nothrow) CPDFLine(&counter, &first, d);
  if (!line) throw LAYOUTSCAN_Error{5001, "lyscn_page", 2173};
  if (first < 0 || first > 65535) {
    delete line;
    return false;
  }
  auto firstRun = runMap.find(first);
  if (firstRun != runMap.end() && firstRun->second) {
    line->angle = firstRun->second->prop.angle;
    line->fontIndex = firstRun->second->prop.fontIndex;
  } else {
    line->angle = 0;
    line->fontIndex = -1;
  }

  CPDFLine* previous = nullptr;
  if (auto it = lineMap.find(counter - 1); it != lineMap.end()) previous = static_cast<CPDFLine*>(it->second);
  // A line on the same base as the one before counts as its continuation: it is not tested for a
  // list mark, and the earlier line keeps its trailing blanks.
  bool listPossible = !previous || !NearlyEqual(previous->base, line->base);
  if (previous && listPossible) trimLineEndBlanks(*previous);
  int listMarks = 0;

  // The runs of the line, in run order, up to the first missing one.
  std::vector<CPDFText*> runs;
  for (auto it = runMap.lower_bound(first); it != runMap.end() && it->first < last; ++it) {
    if (!it->second) break;
    if (it->second->flags & 0x300) continue;
    runs.push_back(it->second);
  }
  int chars = 0, narrow = 0;
  std::map<float, int32_t> alongIndex;
  std::map<float, int> acrossHist, alongHist;
  char16_t prevUnit = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    CPDFText& t = *runs[i];
    chars += t.count1;
    narrow += t.count3;
    if (listPossible) {
      listMarkTest(i > 0 ? runs[i - 1] : nullptr, t, listPossible, listMarks);
      if (listMarks > 0 && t.index == first) line->start = line->isVertical() ? t.prop.box.y1 : t.prop.box.x1;
    }
    float cross = 0, along = 0;
    t.crossAndAlong(cross, along, false);
    alongIndex.emplace(line->isVertical() ? t.prop.y : t.prop.x, t.index);
    const std::u16string units = toUnits(t.text);
    line->lineText += units;
    if (t.prop.size > 200) t.crossAndAlong(cross, along, true);
    acrossHist[cross] += t.count1;
    alongHist[along] += t.count1;
    const std::u16string& lt = line->lineText;
    const bool addressy = lt.find(u"www.") != std::u16string::npos || lt.find(u'@') != std::u16string::npos ||
                          lt.find(u"http:") != std::u16string::npos;
    const char16_t nextUnit = i + 1 < runs.size() && !runs[i + 1]->text.empty() ? unitAt(runs[i + 1]->text, 0) : 0;
    if (!addressy && asciiOnly(t)) spacePunctuation(t, prevUnit, nextUnit);
    if (!units.empty()) prevUnit = units.back();
    if (line->angle == 0) {
      const RectTD& b = t.prop.box;
      if (line->isVertical()) {
        line->start = std::min(line->start, b.y1);
        line->end = std::max(line->end, b.y2);
      } else {
        line->start = std::min(line->start, b.x1);
        line->end = std::max(line->end, b.x2);
      }
    }
  }
  if (listMarks > 0 && line->end < line->start) line->end = line->start;
  line->count1 = chars;
  line->count3 = narrow;

  // Picks the position carrying the most characters; on a tie the smallest one wins, as the map
  // ascends and the comparison is strict.
  auto heaviest = [](const std::map<float, int>& h) {
    float key = 0;
    int best = -1;
    for (const auto& [k, v] : h)
      if (v > best) {
        best = v;
        key = k;
      }
    return key;
  };
  if (!acrossHist.empty()) {
    // When runs turned by 90 degrees share fewer along positions than across ones, the text runs
    // down the page, so the along position becomes the base and the line is vertical.
    if (line->angle == 90 && !alongHist.empty() && alongHist.size() < acrossHist.size()) {
      line->base = heaviest(alongHist);
      line->start = acrossHist.begin()->first;
      line->vertical = 1;
    } else {
      line->base = heaviest(acrossHist);
    }
  }
  if (!line->isVertical() && line->angle == 90) {
    line->vertical = 1;
    line->angle = 0;
  }
  if (chars <= 0) {
    delete line;
    return false;
  }
  // The sum over the lines decides the page: a negative balance, more vertical than horizontal
  // characters, makes orderLinesByBands and the area steps treat it as a vertical page.
  directionBalance += line->isVertical() ? -chars : chars;
  line->textIndices.clear();
  for (const auto& kv : alongIndex) line->textIndices.push_back(kv.second);
  // The line end works on the last run in run order.
  if (!runs.empty()) {
    // finishLineEnd edits the run at the back of textIndices. The sorted list is set aside so that
    // this is the last run in run order, and is put back afterwards.
    std::vector<int32_t> byAlong;
    byAlong.swap(line->textIndices);
    line->textIndices.push_back(runs.back()->index);
    finishLineEnd(*line);
    line->textIndices.swap(byAlong);
  }
  detectListMark(*line, this, previous, false);
  if (line->start > line->end) std::swap(line->start, line->end);
  startCoord = lineSize = nearEdge = farEdge = 0;
  lastTextIndex = 0;
  lineVertical = 0;
  lastText = nullptr;
  line->lineTag = counter;
  line->rect = MakeRunRect(*line);
  lineMap[counter++] = line;
  return true;
}

// Prepares the line to be followed by the next: a word hyphen is removed, Latin text gets a space,
// and other text loses a removable trailing blank.
void CPDFPage::finishLineEnd(CPDFLine& line) {
  std::u16string& lt = line.lineText;
  if (lt.empty() || line.textIndices.empty()) return;
  auto it = runMap.find(line.textIndices.back());
  if (it == runMap.end() || !it->second) return;
  CPDFText& r = *it->second;
  const char16_t b = lt.back();
  char16_t before = 0;
  for (size_t i = lt.size() - 1; i-- > 0;) {
    if (!isSpaceUnit(lt[i])) {
      before = lt[i];
      break;
    }
  }
  const bool latin = latinCodeSet(r) || (b != 0 && b < 0x100 && before != 0 && before < 0x100);
  bool hyphenGone = false;
  // A hyphen or en dash goes unless a numbering character stands before it. "exam-" becomes
  // "exam"; b still holds the hyphen, so the switch reaches default, where hyphenGone keeps a
  // space from being added.
  if ((b == u'-' || b == 0x2013) && unitCount(r.text) >= 1 && before != 0 && !IsNumberingChar(before)) {
    r.text.resize(r.text.size() - 2);
    lt.pop_back();
    r.reduceCharCount(1);
    hyphenGone = true;
  }
  if (latin) {
    switch (b) {
      case u' ': case u'\'': case u',': case u'.': case u':': case u';': case u'?': case 0x3000:
        return;
      default:
        if (!hyphenGone) r.appendSpace();
        return;
    }
  }
  if (EndsWithSeparatorSpace(r.text, true)) {
    r.reduceCharCount(1);
    r.reduceSpaceCount(1);
  }
}

// Walks back from the line's end. A single trailing blank is left in place; two or more, also when
// spread over runs, are removed together and the line's end is drawn back.
void CPDFPage::trimLineEndBlanks(CPDFLine& line) {
  int removed = 0;
  CPDFText* heldOne = nullptr;  // a one-blank run set aside until the run before it shows
  for (auto ri = line.textIndices.rbegin(); ri != line.textIndices.rend(); ++ri) {
    auto it = runMap.find(*ri);
    if (it == runMap.end() || !it->second) continue;
    CPDFText& t = *it->second;
    if (t.flags & 0x300) continue;
    if (!endsInBlank(t.text)) break;
    if (heldOne) {
      heldOne->text.resize(heldOne->text.size() - 2);
      heldOne->clearText();
      ++removed;
      heldOne = nullptr;
    } else if (removed == 0) {
      if (t.count1 == 1) {
        heldOne = &t;
        continue;
      }
      const int n = unitCount(t.text);
      if (n < 2 || !isSpaceUnit(unitAt(t.text, n - 2))) break;
    }
    int here = 0;
    while (endsInBlank(t.text)) {
      t.text.resize(t.text.size() - 2);
      ++here;
    }
    removed += here;
    if (here >= t.count1) {
      t.clearText();
      continue;
    }
    t.dropChars(here, false);
    break;
  }
  if (removed > 0) {
    // Two blanks removed at a height of 10 draw the end back by 6. The end is not allowed to pass
    // the start.
    line.end -= 0.3f * static_cast<float>(removed) * line.height;
    if (line.end < line.start) line.end = line.start;
  }
}

// Cuts the ordered runs into lines, then merges and orders them. The open line lives in members
// shared with startsNewLine and closeLine, such as startCoord, lineSize, lastTextIndex and
// lastText. A null run stops it with false; lines closed before that stay in lineMap, unmerged.
bool CPDFPage::buildLines() {
  // closeLine builds a new balance up from zero, so the former one is saved for crossesCentreRule.
  const int balance = directionBalance;
  directionBalance = 0;
  startCoord = lineSize = nearEdge = farEdge = 0;
  lastTextIndex = 0;
  lineVertical = 0;
  lastText = nullptr;
  int32_t counter = lineMap.empty() ? 0 : lineMap.rbegin()->first + 1;
  size_t bytes = 0;
  auto startFrom = [&](CPDFText& t) {
    t.crossAndAlong(startCoord, nearEdge, false);
    farEdge = nearEdge;
    lineSize = t.prop.size;
    lineVertical = t.prop.vertical & 1;
    extendLineEdge(t);
  };
  bool ok = true;
  for (auto& [n, t] : runMap) {
    if (!t) {
      ok = false;
      break;
    }
    if (t->flags & 0x200) continue;
    // A 0x100 run separates: the line before it is closed, and the next can begin at n + 1 at the
    // earliest.
    if (t->flags & 0x100) {
      if (lastText && bytes > 0) closeLine(counter, n);
      bytes = 0;
      startCoord = lineSize = nearEdge = farEdge = 0;
      lineVertical = 0;
      lastText = nullptr;
      lastTextIndex = n + 1;
      continue;
    }
    // crossesCentreRule comes first: when it is true, startsNewLine is not run and cannot append a
    // space to a line that has ended.
    if (crossesCentreRule(*t, balance) || startsNewLine(*t)) {
      if (lastText && bytes > 0) {
        closeLine(counter, n);
        lastTextIndex = n;
        bytes = 0;
      } else if (bytes == 0) {
        lastTextIndex = n;
      }
      startFrom(*t);
    }
    // A startCoord near zero stands for no line begun. This sets the line up for a first run for
    // which startsNewLine returned false.
    if (std::fabs(startCoord) < 0.01f) startFrom(*t);
    lineSize = std::max(lineSize, t->prop.size);
    bytes += t->text.size();
    lastText = t;
  }
  if (ok && lastText && bytes > 0) {
    // endRun is exclusive, so the last key plus one is needed where the numbers have gaps and the
    // map's size falls short.
    const int32_t end = runMap.empty() ? 0 : std::max<int32_t>(static_cast<int32_t>(runMap.size()), runMap.rbegin()->first + 1);
    closeLine(counter, end);
  }
  if (!ok) return false;
  mergeLines();
  orderLinesByBands();
  return true;
}

// Rebuilds the target's run list by position along the line, a run at a taken place moving on to
// the next whole number. The target's start and end stay as they are and the source is not
// deleted; mergeLines sees to both.
void CPDFPage::mergeLineInto(CPDFLine& source, CPDFLine& target) {
  std::map<int32_t, int32_t> byPosition;
  for (CPDFLine* l : {&source, &target}) {
    for (int32_t n : l->textIndices) {
      auto it = runMap.find(n);
      if (it == runMap.end() || !it->second) continue;
      int32_t pos = truncToInt(l->isVertical() ? it->second->prop.y : it->second->prop.x);
      for (int attempt = 0; attempt < 5; ++attempt, ++pos)
        if (byPosition.emplace(pos, n).second) break;
    }
  }
  target.textIndices.clear();
  for (const auto& kv : byPosition) target.textIndices.push_back(kv.second);
  target.count1 += source.count1;
  target.count2 += source.count2;
}

// Joins lines that hold one another or continue end to end. Absorbed lines are marked and deleted
// after the loops, because the loops still go through their pointers. When lines were absorbed,
// the survivors are renumbered from 0.
void CPDFPage::mergeLines() {
  if (lineMap.empty()) return;
  std::vector<CPDFLine*> lines;
  lines.reserve(lineMap.size());
  for (auto& kv : lineMap) lines.push_back(static_cast<CPDFLine*>(kv.second));
  const size_t n = lines.size();
  std::vector<char> merged(n, 0);
  std::map<int32_t, CPDFObj*> result;
  int32_t counter = 0;
  auto rectOf = [](const CPDFLine& l) { return MakeRunRect(l); };
  auto contains = [](const RectTD& outer, const RectTD& inner) {
    return CPDFObj::RectContainsNear(&inner, outer.x1, outer.y1, outer.x2, outer.y2);
  };
  auto nextLive = [&](size_t j) {
    for (size_t k = j + 1; k < n; ++k)
      if (!merged[k] && lines[k]) return k;
    return n;
  };
  for (size_t i = 0; i < n; ++i) {
    if (merged[i] || !lines[i]) continue;
    CPDFLine& A = *lines[i];
    RectTD ra = rectOf(A);
    bool aGone = false;
    size_t p = i;
    for (size_t j = nextLive(i); j < n; j = nextLive(j)) {
      CPDFLine& B = *lines[j];
      CPDFLine& P = *lines[p];
      const size_t nk = nextLive(j);
      if (nk < n) {
        CPDFLine& N = *lines[nk];
        // A line of numbering characters set crosswise between two lines on one base, such as
        // upright digits in a vertical column, takes its neighbours' direction and the space
        // between them, so that the tests below can join it.
        if ((P.vertical & 1) == (N.vertical & 1) && (B.vertical & 1) != (P.vertical & 1) && N.base == P.base &&
            B.start < N.base && N.base < B.end && !B.lineText.empty() &&
            std::all_of(B.lineText.begin(), B.lineText.end(), [](char16_t c) { return IsNumberingChar(c); })) {
          B.vertical = P.vertical;
          B.base = P.base;
          B.start = P.end;
          B.end = N.start;
          for (int32_t r : B.textIndices) {
            auto it = runMap.find(r);
            if (it == runMap.end() || !it->second) continue;
            it->second->prop.vertical = P.vertical;
            it->second->prop.propFlags |= 1;
          }
        }
      }
      p = j;
      const RectTD rb = rectOf(B);
      const bool same = (A.vertical & 1) == (B.vertical & 1);
      if (same && contains(ra, rb)) {
        mergeLineInto(B, A);
        merged[j] = 1;
      } else if (same && contains(rb, ra)) {
        // The larger later line takes A over and gets its own turn when i reaches it, so the walk
        // for A ends here.
        mergeLineInto(A, B);
        merged[i] = 1;
        aGone = true;
        break;
      } else if (same && !B.isVertical() && std::fabs(rb.y1 - ra.y1) < kNear && std::fabs(rb.y2 - ra.y2) < kNear &&
                 std::fabs(rb.x1 - ra.x2) < kNear) {
        mergeLineInto(B, A);
        A.end = B.end;
        merged[j] = 1;
        // The longer rect lets a third line that starts at B's end join in the same walk.
        ra = rectOf(A);
      } else if (A.isVertical() && B.isVertical() && std::fabs(rb.x1 - ra.x1) < kNear &&
                 std::fabs(rb.x2 - ra.x2) < kNear && std::fabs(rb.y1 - ra.y2) < kNear) {
        mergeLineInto(B, A);
        A.end = B.end;
        merged[j] = 1;
        ra = rectOf(A);
      } else {
        break;
      }
    }
    if (aGone) continue;
    // The walk above stops at the first line that does not fit; this one goes through the later
    // lines for pieces within A's span on the same base.
    for (size_t k = nextLive(i); k < n; k = nextLive(k)) {
      CPDFLine& B = *lines[k];
      if (std::fabs(A.base - B.base) < kNear && A.height > 6 && B.start > A.start && B.end < A.end &&
          (A.vertical & 1) == (B.vertical & 1)) {
        mergeLineInto(B, A);
        merged[k] = 1;
      }
    }
    A.rect = rectOf(A);
    result[counter++] = &A;
  }
  if (result.size() == lineMap.size()) return;
  for (size_t i = 0; i < n; ++i)
    if (merged[i]) delete lines[i];
  lineMap.swap(result);
}

void CPDFPage::orderLinesByBands() {
  if (columnMode < 2 || centreRules.empty() || lineMap.empty()) return;
  const bool vertical = directionBalance < 0;
  std::vector<RectTD> bands;
  // One band per rule ends at that rule, and tail runs from the last rule to the content edge:
  // rules at 200 and 400 in a box from 50 to 550 give 50 to 200, 200 to 400 and 400 to 550,
  // widened by about kNear. The rules must be stored in ascending order.
  for (size_t i = 0; i < centreRules.size(); ++i) {
    const RectTD& r = centreRules[i];
    RectTD b;
    if (!vertical) {
      b.y1 = r.y1 - kNear;
      b.y2 = r.y2 + kNear;
      b.x1 = i == 0 ? contentBox.x1 - kNear : bands.back().x2 - kNear;
      b.x2 = r.x2;
    } else {
      b.x1 = r.x1 - kNear;
      b.x2 = r.x2 + kNear;
      b.y1 = i == 0 ? 0 : bands.back().y2 - kNear;
      b.y2 = r.y2;
    }
    bands.push_back(b);
  }
  const RectTD& last = centreRules.back();
  RectTD tail = bands.back();
  if (!vertical) {
    tail.x1 = last.x2;
    tail.x2 = contentBox.x2 + kNear;
  } else {
    tail.y1 = last.y2;
    tail.y2 = contentBox.y2 + kNear;
  }
  bands.push_back(tail);

  std::vector<LineOrderMap> inBand(bands.size());
  std::vector<int> bandOf;
  std::vector<std::pair<int32_t, CPDFObj*>> entries(lineMap.begin(), lineMap.end());
  for (auto& [number, obj] : entries) {
    auto* l = static_cast<CPDFLine*>(obj);
    int which = -1;
    if (l) {
      const RectTD r = MakeRunRect(*l);
      // The first band that holds the line takes it; a line reaching across a rule fits no band
      // and keeps -1.
      for (size_t b = 0; b < bands.size() && which < 0; ++b)
        if (CPDFObj::RectContainsNear(&r, bands[b].x1, bands[b].y1, bands[b].x2, bands[b].y2))
          which = static_cast<int>(b);
      if (which >= 0) {
        LineOrderEntry e = !vertical ? LineOrderEntry{r.y1, r.x1, truncToInt(l->height), number}
                                     : LineOrderEntry{-r.x1, r.y1, truncToInt(l->height), number};
        LineOrderMap& m = inBand[static_cast<size_t>(which)];
        const std::pair<size_t, bool> res = m.insert(e);
        // Two lines at one place keep their line order.
        if (!res.second) {
          size_t at = res.first + 1;
          while (at < m.size() && !m.order()(e, m[at]) && !m.order()(m[at], e)) ++at;
          m.insertAt(at, e);
        }
      }
    }
    bandOf.push_back(which);
  }
  std::map<int32_t, CPDFObj*> result;
  int32_t counter = 0;
  bool bandsOut = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (bandOf[i] < 0) {
      result[counter++] = entries[i].second;
      continue;
    }
    // The first banded line brings out the bands in full, one after another, and the other banded
    // lines are then skipped. Title, left 1, right 1, left 2, footer becomes title, left 1, left
    // 2, right 1, footer.
    if (bandsOut) continue;
    bandsOut = true;
    for (const LineOrderMap& m : inBand)
      for (const LineOrderEntry& e : m) result[counter++] = lineMap[e.payload];
  }
  // The payloads are old line numbers, so lineMap has to stay unchanged until result is complete.
  lineMap.swap(result);
}

}  // namespace LAYOUTSCAN
