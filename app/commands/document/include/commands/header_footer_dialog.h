// The header and footer settings dialog, as the document command sees it.
#pragma once

class CPWHeaderFooterSettings;

class CPWHeaderFooterDialog {
public:
  virtual ~CPWHeaderFooterDialog() = default;
  // Runs modally over the settings; true for OK (the settings then hold the
  // user's changes).
  virtual bool DoModal(CPWHeaderFooterSettings& settings) = 0;
};
