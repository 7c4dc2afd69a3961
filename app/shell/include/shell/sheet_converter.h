// The spreadsheet converter behind merge data's non-CSV files: installed at start-up.
#pragma once
#include <string>

namespace pwshell {

// What a window shows while a data file converts: Begin before the converter
// runs, End after it. Cancelled tells the user's own stop (no message then)
// from a failure.
class SheetConversionProgress {
public:
  virtual ~SheetConversionProgress() = default;
  virtual void Begin(const std::string& input) = 0;
  virtual void End() = 0;
  virtual bool Cancelled() const = 0;
};
// Not owned; null: none (batch mode).
void SetSheetConversionProgress(SheetConversionProgress* progress);
SheetConversionProgress* GetSheetConversionProgress();

// Installs ConvertDataFile as the merge-data loader's converter, and the
// loader's messages as the application's message box (the error stream
// without one).
void InstallSheetConverter();
// A workbook (kind 1) or another data file (kind 0) to a temporary CSV file read as
// CP932 (input read, shown named in the messages); 0 and its path, or the
// converter's code with its reason shown.
int ConvertDataFile(const std::string& input, const std::string& shown, int kind, std::string& output);

}  // namespace pwshell
