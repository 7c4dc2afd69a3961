// Runs the linearizer once over a finished PDF and turns every failure into
// the user's error text.
#pragma once
#include <unicode/unistr.h>

class CPWPdfLinearizer {
public:
  CPWPdfLinearizer() = default;
  virtual ~CPWPdfLinearizer() = default;

  // Writes the fast-web-view copy of source at dest; false with m_strError set.
  bool Linearize(const icu::UnicodeString& source, const icu::UnicodeString& dest,
                 const icu::UnicodeString& password);

  // Makes the PDF writer gateway linearize through this class.
  static void Install();

  icu::UnicodeString m_strError;
};
