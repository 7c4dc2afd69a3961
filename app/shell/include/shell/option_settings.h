// The tool options as their sheet edits them: the general, save and
// colour-profile pages' fields, loaded from the settings and stored back
// after OK, and what the change asks of the open documents.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <unicode/unistr.h>

class CPenwickDoc;
class CPWSettings;

namespace pwshell {

// Bits of "option-settings" that the general page's boxes stand for.
inline constexpr int32_t kOptionAlwaysRecalc = 1 << 2;
inline constexpr int32_t kOptionKeepInsert = 1 << 4;
inline constexpr int32_t kOptionTextGuide = 1 << 5;
inline constexpr int32_t kOptionFieldGuide = 1 << 6;
inline constexpr int32_t kOptionMovablePanes = 1 << 7;
inline constexpr int32_t kOptionOverflowMark = 1 << 8;
inline constexpr int32_t kOptionShowAnnotations = 1 << 9;

struct OptionPages {
  // General page.
  icu::UnicodeString locale;
  int32_t unit = -1;
  bool keepInsert = false;
  bool movablePanes = false;
  bool alwaysRecalc = false;
  bool textGuide = false;
  bool fieldGuide = false;
  bool overflowMark = false;
  bool showAnnotations = false;
  int32_t textGuideColor = 255;
  int32_t fieldGuideColor = 255;
  // Save page.
  int32_t saveType = -1;
  // Profile page: the three names and whether a choice was made.
  icu::UnicodeString rgbProfile;
  icu::UnicodeString cmykProfile;
  icu::UnicodeString grayProfile;
  bool profilesChanged = false;
};

// What storing the pages changed.
struct OptionChanges {
  bool movablePanesChanged = false;
  bool keepInsertTurnedOff = false;
  bool unitChanged = false;
  bool alwaysRecalc = false;
  // A guide, its colour or the overflow mark changed: the pages look different.
  bool pagesLookChanged = false;
};

OptionPages LoadOptionPages(const CPWSettings& settings);
// Bits 2 to 9 follow the boxes (bit 3 cleared), bits 13 and 14 are cleared,
// the others kept; a guide colour is kept only while its guide is on; the
// profile names only when a profile was chosen.
OptionChanges StoreOptionPages(CPWSettings& settings, const OptionPages& pages);
// The change applied to an open document: its save type, the insert mode
// back to 0 when keeping it was turned off, a forced recalculation, its views
// redrawn when the pages look different.
void ApplyOptionChanges(CPenwickDoc& doc, const CPWSettings& settings, const OptionChanges& changes);
// The profile page's entries: an empty one, then every file of the folder
// (no folders) in the order the listing gives them.
std::vector<icu::UnicodeString> ListProfileEntries(const icu::UnicodeString& folder);

}  // namespace pwshell
