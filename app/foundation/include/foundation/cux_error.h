// The program's own error: a message resource id and a detail text, thrown by
// value wherever a failure is to reach the user.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

// Loads the resource string of an id; an id without a string gives an empty text.
using CUXStringLoader = icu::UnicodeString (*)(unsigned int id);
// Shows a text in an application message box with an OK button and no icon.
using CUXMessageBoxPresenter = void (*)(const icu::UnicodeString& text);

class CUXError {
public:
  CUXError(int32_t code, const icu::UnicodeString& detail = icu::UnicodeString());

  int32_t GetCode() const { return m_code; }
  // A copy of the detail text.
  icu::UnicodeString GetText() const { return m_detail; }

  // The resource string of the code (or "システムエラー" when it has none), the
  // detail after it, and the leading text in front. No separators: the resource
  // strings used as codes end in ": " themselves.
  icu::UnicodeString GetMessageText(const icu::UnicodeString& leading = icu::UnicodeString()) const;

  // Shows GetMessageText(leading) through the installed presenter; without one
  // (no window layer, as in batch runs) the text goes to the error stream.
  void ShowMessageBox(const icu::UnicodeString& leading = icu::UnicodeString()) const;

  // The program installs its string table and its window layer at start. Until
  // then every code reads as having no resource string.
  static void SetStringLoader(CUXStringLoader loader);
  static void SetMessageBoxPresenter(CUXMessageBoxPresenter presenter);

private:
  int32_t m_code;
  icu::UnicodeString m_detail;
};
