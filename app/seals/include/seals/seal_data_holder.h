// The seal designer's view of a seal description: sizes in whole hundredths
// of a millimetre and the texts and fonts of its lines.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

class CSealData;

class CSealDataHolder {
public:
  explicit CSealDataHolder(CSealData* data = nullptr) : m_pSealData(data) {}

  int32_t GetLineWidth() const;
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  // The line's text for a line type (negative: the line's own stored type):
  // type 0 the line's own text; other types give what the seal data makes of
  // them. An index outside the lines throws std::out_of_range.
  icu::UnicodeString GetLineText(int32_t type, int32_t index) const;
  icu::UnicodeString GetLineFontName(int32_t index) const;
  icu::UnicodeString GetLineFontSize(int32_t index) const;

  // Not owned.
  CSealData* m_pSealData;
  // The previews draw the guide frame around the seal.
  bool m_bShowGuide = false;
};
