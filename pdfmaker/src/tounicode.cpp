// ToUnicode CMap text: bfchar and bfrange blocks of at most 100 entries.
#include "tounicode.h"

#include <cstdio>
#include <iterator>
#include <vector>

namespace {

constexpr size_t kBlock = 100;

struct CharEntry {
  uint16_t code;
  std::u16string text;
};

// Both ends are included. With more than one text there is exactly one for each code from first to
// last.
struct RangeEntry {
  uint16_t first, last;
  std::vector<std::u16string> texts;  // one: consecutive units from its first
};

// The format must take exactly one unsigned value. snprintf returns the full length even when it
// had to cut the text, so the count is limited to the 15 characters that fit beside the
// terminator.
void appendf(std::string& out, const char* format, unsigned a) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, format, a);
  if (n > 0) out.append(buf, static_cast<size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}

// The digits are a minimum, not a limit, so oneByte needs codes up to 255.
void appendCode(std::string& out, uint16_t code, bool oneByte) {
  appendf(out, oneByte ? "<%02X>" : "<%04X>", code);
}

// A character outside the basic plane appears as its two surrogates: U+1F600 gives d83dde00.
void appendUnits(std::string& out, const std::u16string& s) {
  for (char16_t u : s) appendf(out, "%04x", u);
}

// Writes one list as blocks of beginX ... endX.
template <class T, class F>
void appendBlocks(std::string& out, const std::vector<T>& entries, const char* begin,
                  const char* end, F&& line) {
  for (size_t i = 0; i < entries.size(); i += kBlock) {
    // The last block takes what is left: 250 entries give blocks of 100, 100 and 50. An empty list
    // writes no block at all.
    const size_t count = entries.size() - i >= kBlock ? kBlock : entries.size() - i;
    appendf(out, "%u ", static_cast<unsigned>(count));
    out += begin;
    out += '\n';
    for (size_t k = i; k < i + count; ++k) line(entries[k]);
    out += end;
    out += '\n';
  }
}

// Both lists must be in ascending order of code, as the code space is read from their first and
// last entries. The strings flag selects full texts and arrays rather than one unit for each
// entry.
std::string writeCMap(const std::vector<CharEntry>& chars, const std::vector<RangeEntry>& ranges,
                      bool oneByte, uint32_t n, bool strings) {
  std::string out;
  pdfw_appendCMapHeader(out, n);
  // These starting values suit a minimum and maximum search but would be written as they are if
  // both lists were empty, so the builders return early when there are no codes. Single codes 5
  // and 40 with a range from 10 to 20 give 5 to 40.
  unsigned low = 0xFFFFFFFFu, high = 0;
  if (!chars.empty()) {
    low = chars.front().code;
    high = chars.back().code;
  }
  if (!ranges.empty()) {
    if (ranges.front().first < low) low = ranges.front().first;
    if (ranges.back().last > high) high = ranges.back().last;
  }
  const char* codeForm = oneByte ? "<%02X> " : "<%04X> ";
  out += "1 begincodespacerange ";
  appendf(out, codeForm, low);
  appendf(out, codeForm, high);
  out += " endcodespacerange\n";

  appendBlocks(out, chars, "beginbfchar", "endbfchar", [&](const CharEntry& c) {
    appendCode(out, c.code, oneByte);
    if (strings) {
      out += " < ";
      appendUnits(out, c.text);
      out += " >\n";
    } else {
      appendf(out, " <%04X>\n", c.text.empty() ? 0 : c.text[0]);
    }
  });
  appendBlocks(out, ranges, "beginbfrange", "endbfrange", [&](const RangeEntry& r) {
    appendCode(out, r.first, oneByte);
    out += ' ';
    appendCode(out, r.last, oneByte);
    if (!strings) {
      // Only the first unit is written; the reader counts up from it for the other codes of the
      // range.
      appendf(out, " <%04X>\n", r.texts.front().empty() ? 0 : r.texts.front()[0]);
      return;
    }
    out += " [";
    if (r.texts.size() == 1) {
      const unsigned first = r.texts.front().empty() ? 0 : r.texts.front()[0];
      // A single text is spelled out for each code: codes 3 to 5 starting at 0041 give 0041, 0042
      // and 0043.
      for (unsigned i = 0; i <= static_cast<unsigned>(r.last - r.first); ++i)
        appendf(out, " <%04X>", (first + i) & 0xFFFF);
    } else {
      for (const std::u16string& s : r.texts) {
        out += " <";
        appendUnits(out, s);
        out += '>';
      }
    }
    out += " ]\n";
  });
  // The two closing end operators match the two begin operators in the header.
  out += "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  return out;
}

// The next code carries on a run: consecutive code that does not start a new 256-code row.
bool follows(uint16_t previous, uint16_t code) {
  // Within a bfrange only the low byte of the code may change, so 0x00FF and 0x0100 are never
  // joined. The sum is wider than 16 bits, so 0xFFFF doesn't wrap round to 0.
  return static_cast<unsigned>(code) == previous + 1u && (code & 0xFF) != 0;
}

}  // namespace

void pdfw_appendCMapHeader(std::string& text, uint32_t n) {
  char buf[256];
  text += "/CIDInit /ProcSet findresource begin 12 dict begin begincmap \n";
  std::snprintf(buf, sizeof buf, "%s%u%s%u%s%u%s\n", "/CIDSystemInfo <</Registry (F", n,
                "+0) /Ordering (F", n, ") /Supplement ", 0u, ">> def");
  text += buf;
  std::snprintf(buf, sizeof buf, "%s%u%s\n", "/CMapName /F", n, "+0 def");
  text += buf;
  std::snprintf(buf, sizeof buf, "%s%u%s\n", "/CMapType ", 2u, " def");
  text += buf;
}

// Joins neighbouring codes whose units also rise by one. With 0x20 to 0x41, 0x21 to 0x42 and 0x22
// to 0x50, the first two form a range and the third becomes a single entry. An empty map gives an
// empty string.
std::string pdfw_buildToUnicodeByCode(const CodeToUnicodeMap& codes, bool oneByte, uint32_t n) {
  if (codes.empty()) return std::string();
  std::vector<CharEntry> chars;
  std::vector<RangeEntry> ranges;
  auto it = codes.begin();
  while (it != codes.end()) {
    const uint16_t first = it->first, unit = it->second;
    uint16_t last = first, lastUnit = unit;
    auto next = std::next(it);
    while (next != codes.end() && follows(last, next->first) &&
           static_cast<unsigned>(next->second) == lastUnit + 1u) {
      last = next->first;
      lastUnit = next->second;
      ++next;
    }
    if (last == first) chars.push_back({first, std::u16string(1, static_cast<char16_t>(unit))});
    else ranges.push_back({first, last, {std::u16string(1, static_cast<char16_t>(unit))}});
    it = next;
  }
  return writeCMap(chars, ranges, oneByte, n, false);
}

// Changes both maps of the caller: codes whose glyph has no string are removed, and an entry for
// code 0 is added.
std::string pdfw_buildToUnicodeByGlyph(CodeToUnicodeMap& codes, GlyphStringMap& strings,
                                       bool oneByte, uint32_t n) {
  for (auto it = codes.begin(); it != codes.end();)
    it = strings.count(it->second) ? std::next(it) : codes.erase(it);
  if (codes.empty()) return std::string();
  // Added only after the empty test, so that code 0 alone never produces a CMap. emplace keeps an
  // entry that is already there.
  codes.emplace(0, 0);
  strings.emplace(0, std::u16string(1, u'\0'));

  std::vector<CharEntry> chars;
  std::vector<RangeEntry> ranges;
  auto it = codes.begin();
  while (it != codes.end()) {
    const uint16_t first = it->first;
    // The operator would insert a missing key, but every glyph still in codes has a string by now.
    const std::u16string& firstText = strings[it->second];
    const bool single = firstText.size() == 1;
    std::vector<std::u16string> texts{firstText};
    uint16_t last = first;
    auto next = std::next(it);
    while (next != codes.end() && follows(last, next->first)) {
      const std::u16string& t = strings[next->second];
      // A run of one-unit texts goes on only while the units rise by one. In other runs the texts
      // needn't be related, and a one-unit text ends them: codes 7 and 8 with "fi" and "fl" form
      // one range with two texts.
      if (single) {
        if (t.size() != 1 || static_cast<unsigned>(t[0]) != texts.back()[0] + 1u) break;
      } else if (t.size() == 1) {
        break;
      }
      texts.push_back(t);
      last = next->first;
      ++next;
    }
    if (last == first) chars.push_back({first, firstText});
    else if (single) ranges.push_back({first, last, {firstText}});
    else ranges.push_back({first, last, std::move(texts)});
    it = next;
  }
  return writeCMap(chars, ranges, oneByte, n, true);
}
