// The ready-made header and footer arrangements the header and footer
// dialog offers: from DefaultSettings.ini when it exists, else built in.
#pragma once
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

class CPWHeaderFooterSettings;

struct CPWHeaderFooterPreset {
  icu::UnicodeString display;
  icu::UnicodeString parts[3];  // left, centre, right
  // The parts as a side's text: "left|centre|right".
  icu::UnicodeString Joined() const;
};

struct CPWHeaderFooterPresets {
  std::vector<CPWHeaderFooterPreset> lists[2];  // header, footer
  int32_t selected[2] = {-1, -1};
  int32_t side = 0;  // the side shown first

  // Reads the file through the settings' reader, or takes the built-in lists.
  void Load(CPWHeaderFooterSettings& settings);
  // The preset whose parts joined equal the text; -1 when none does.
  int32_t Match(int32_t side, const icu::UnicodeString& text) const;
  // The three parts a side shows: its text split at "|" (the matching preset
  // becomes the selected one), or, for an empty text, the selected preset's.
  void PartsOf(int32_t side, const icu::UnicodeString& text, icu::UnicodeString parts[3]);
};

// The window's header and footer dialog for command kHeaderFooterSetting (null: none, the
// command does nothing). Not owned.
class CPWHeaderFooterDialog;
void SetHeaderFooterDialog(CPWHeaderFooterDialog* dialog);
CPWHeaderFooterDialog* GetHeaderFooterDialog();
