// The header and footer settings dialog, as the document command sees it.
#pragma once

class CPenwickDoc;
class CPWHeaderFooterSettings;

class CPWHeaderFooterDialog {
public:
  virtual ~CPWHeaderFooterDialog() = default;
  // Runs modally over the settings; true for OK (the settings then hold the
  // user's changes).
  virtual bool DoModal(CPWHeaderFooterSettings& settings) = 0;
};

// The header and footer command: the dialog edits a copy of the settings;
// true (and the document marked modified) when it was confirmed.
bool OnHeaderFooterSetting(CPenwickDoc& doc, CPWHeaderFooterDialog& dialog);
