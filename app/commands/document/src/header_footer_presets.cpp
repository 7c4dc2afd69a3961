/*
 * Keeps the header and footer presets a dialog offers and matches them with the texts in use. Load
 * fills the two lists, 0 for headers and 1 for footers, from the settings' ini file or from
 * built-in tables when there is none. PartsOf relies on those lists: it splits a given text at its
 * bars and looks for the preset it equals, or falls back on the chosen preset when the text is
 * empty. OnHeaderFooterSetting runs the dialog on a copy of the document's settings and stores it
 * after confirmation.
 */
#include "commands/header_footer_presets.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "commands/header_footer_dialog.h"
#include "document/penwick_doc.h"
#include "document/print_settings.h"

namespace {

struct BuiltInPreset {
  const char* display;
  const char* parts[3];
};

const BuiltInPreset kBuiltInHeaders[] = {
    {"　　　　　　　　　　｜　　　　　　　　　　｜　　　　　　　　　　", {"", "", ""}},
    {"【タイトル】　　　　｜　　　　　　　　　　｜　　　　　　　　　　", {"&t", "", ""}},
    {"【タイトル】　　　　｜　　　　　　　　　　｜　　【日付】【時間】", {"&t", "", "&d &m"}},
    {"　　　　　　　　　　｜　　　　　　　　　　｜　　　　【ファイル】", {"", "", "&f"}},
    {"　　　　　　　　　　｜　　　　　　　　　　｜　　　　　【ページ】", {"", "", "&p"}},
};
const BuiltInPreset kBuiltInFooters[] = {
    {"　　　　　　　　　　｜　　　　　　　　　　｜　　　　　　　　　　", {"", "", ""}},
    {"　　　　　　　　　　｜　　　　　　　　　　｜　　　　【ユーザー名】", {"", "", "&w"}},
    {"　　　　　　　　　　｜　 -【ページ】- 　　｜　　　　　　　　　　", {"", "- &p -", ""}},
    {"　　　　　　　　　　｜　　　　　　　　　　｜【ページ】/【ページ数】", {"", "", "&p / &P"}},
};

icu::UnicodeString PresetText(const char* utf8) { return icu::UnicodeString::fromUTF8(utf8); }

// Text that does not begin with a number gives 0, and what follows the digits is ignored, so "12x"
// is 12.
long PresetNumber(const icu::UnicodeString& text) {
  std::string s;
  text.toUTF8String(s);
  return s.empty() ? 0 : std::strtol(s.c_str(), nullptr, 10);
}

}  // namespace

icu::UnicodeString CPWHeaderFooterPreset::Joined() const { return parts[0] + u"|" + parts[1] + u"|" + parts[2]; }

// Everything is reset first, so a second call does not add to the lists. With the built-in presets
// no choice is made and both selections stay at -1.
void CPWHeaderFooterPresets::Load(CPWHeaderFooterSettings& settings) {
  for (auto& l : lists) l.clear();
  selected[0] = selected[1] = -1;
  side = 0;
  if (!settings.HasIniFile()) {
    for (const BuiltInPreset& p : kBuiltInHeaders)
      lists[0].push_back({PresetText(p.display), {PresetText(p.parts[0]), PresetText(p.parts[1]), PresetText(p.parts[2])}});
    for (const BuiltInPreset& p : kBuiltInFooters)
      lists[1].push_back({PresetText(p.display), {PresetText(p.parts[0]), PresetText(p.parts[1]), PresetText(p.parts[2])}});
    return;
  }
  side = PresetNumber(settings.GetIniString("HeaderFooter", "SelectSwitch")) == 1 ? 1 : 0;
  const char* const sections[2] = {"Header", "Footer"};
  for (int i = 0; i < 2; ++i) {
    // The limits keep a damaged count from driving the loop: a negative one reads no entries, and
    // a huge one stops at 1000.
    const long count = std::clamp<long>(PresetNumber(settings.GetIniString(sections[i], "ListCount")), 0, 1000);
    for (long n = 1; n <= count; ++n) {
      const std::string list = "List" + std::to_string(n), sub = "Sub" + std::to_string(n);
      CPWHeaderFooterPreset preset;
      preset.display = settings.GetIniString(sections[i], list.c_str());
      // The first entry without a display text ends the list, even if the count promises more.
      if (preset.display.isEmpty()) break;
      // The parts, separated by ","; the last one given fills the rest.
      const icu::UnicodeString value = settings.GetIniString(sections[i], sub.c_str());
      int32_t k = 0, start = 0;
      while (k < 3) {
        const int32_t comma = value.indexOf(u',', start);
        // "a,b" gives the parts a, b and b, and an empty value gives three empty parts. Of
        // "a,b,c,d" the fourth is dropped.
        preset.parts[k++] = icu::UnicodeString(value, start, comma < 0 ? INT32_MAX : comma - start);
        if (comma < 0) break;
        start = comma + 1;
      }
      for (; k < 3; ++k) preset.parts[k] = preset.parts[k - 1];
      lists[i].push_back(preset);
    }
    const long choice = PresetNumber(settings.GetIniString(sections[i], "SelectList"));
    // The stored choice counts from 1, the lists from 0: a 3 selects index 2 if the list has at
    // least three entries. A stored 1, or a number past the end, leaves the selection at -1.
    if (choice >= 2 && choice - 1 < static_cast<long>(lists[i].size())) selected[i] = static_cast<int32_t>(choice - 1);
  }
}

// Compares with the three parts joined by bars, so the text must match exactly. With equal presets
// the first one is found, and -1 means none.
int32_t CPWHeaderFooterPresets::Match(int32_t s, const icu::UnicodeString& text) const {
  if (s < 0 || s > 1) return -1;
  for (size_t i = 0; i < lists[s].size(); ++i)
    if (lists[s][i].Joined() == text) return static_cast<int32_t>(i);
  return -1;
}

// A text that is not empty also updates the selection, which becomes -1 if no preset matches. An
// empty text leaves the selection alone and takes its parts.
void CPWHeaderFooterPresets::PartsOf(int32_t s, const icu::UnicodeString& text, icu::UnicodeString parts[3]) {
  for (int k = 0; k < 3; ++k) parts[k].remove();
  if (s < 0 || s > 1) return;
  if (!text.isEmpty()) {
    std::vector<icu::UnicodeString> split;
    SplitByBar(text, split);
    for (size_t k = 0; k < 3 && k < split.size(); ++k) parts[k] = split[k];
    selected[s] = Match(s, text);
    return;
  }
  if (selected[s] >= 0 && selected[s] < static_cast<int32_t>(lists[s].size()))
    for (int k = 0; k < 3; ++k) parts[k] = lists[s][selected[s]].parts[k];
}

namespace {
CPWHeaderFooterDialog* g_headerFooterDialog = nullptr;
}

void SetHeaderFooterDialog(CPWHeaderFooterDialog* dialog) { g_headerFooterDialog = dialog; }
CPWHeaderFooterDialog* GetHeaderFooterDialog() { return g_headerFooterDialog; }

bool OnHeaderFooterSetting(CPenwickDoc& doc, CPWHeaderFooterDialog& dialog) {
  // The time is taken before the dialog opens and stays set even if the user cancels.
  doc.m_hfTime = static_cast<int64_t>(std::time(nullptr));
  CPWHeaderFooterSettings copy;
  // The dialog works on this copy, so cancelling leaves the document's settings and its modified
  // flag as they were.
  copy = doc.m_hfSettings;
  if (!dialog.DoModal(copy)) return false;
  doc.m_hfSettings = copy;
  doc.SetModifiedFlag(true);
  return true;
}
