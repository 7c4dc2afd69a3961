// The user's settings that change how objects look: the option switches, the frames' colours
// of text and field boxes, and the name given to new objects.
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
};
