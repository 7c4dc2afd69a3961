// The user's settings that change how objects look: the option switches, the frames' colours
// of text and field boxes, the name given to new objects and the unit lengths are shown in.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

class CPWObjectSettings {
public:
  virtual ~CPWObjectSettings() = default;

  int32_t m_optionFlags = 110;
  int32_t m_textBoxColor = 255;
  int32_t m_fieldBoxColor = 12609585;
  icu::UnicodeString m_userName;
  // 0 millimetres, 1 inches.
  int32_t m_unitType = 1;
};
