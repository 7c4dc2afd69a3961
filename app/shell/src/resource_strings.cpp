#include "shell/resource_strings.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

struct StringEntry {
  unsigned int id;
  const char* text;  // UTF-8
};

// Entries may stand in any order, grouped by the part of the program that uses
// them; the table is sorted once on first use. An identifier must appear once.
const StringEntry kStrings[] = {
    // Application messages
    {21900, "エラー:"},
    {21901, "ファイルオープンに失敗しました。\n"},
};

const std::vector<StringEntry>& sortedTable() {
  static const std::vector<StringEntry> table = [] {
    std::vector<StringEntry> t(std::begin(kStrings), std::end(kStrings));
    std::stable_sort(t.begin(), t.end(),
                     [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
    return t;
  }();
  return table;
}

const StringEntry* find(unsigned int id) {
  const auto& t = sortedTable();
  auto it = std::lower_bound(t.begin(), t.end(), id,
                             [](const StringEntry& e, unsigned int v) { return e.id < v; });
  return it != t.end() && it->id == id ? &*it : nullptr;
}

}  // namespace

icu::UnicodeString FormpenLoadString(unsigned int id) {
  const StringEntry* e = find(id);
  return e ? icu::UnicodeString::fromUTF8(e->text) : icu::UnicodeString();
}

bool FormpenHasString(unsigned int id) { return find(id) != nullptr; }
