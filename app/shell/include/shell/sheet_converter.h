// The spreadsheet converter behind merge data's non-CSV files: installed at start-up.
#pragma once
#include <string>

namespace pwshell {

// Installs ConvertDataFile as the merge-data loader's converter.
void InstallSheetConverter();
// A workbook (kind 1) or another data file (kind 0) to a temporary CSV file read as
// CP932; 0 and its path, or the converter's code with its reason shown.
int ConvertDataFile(const std::string& input, int kind, std::string& output);

}  // namespace pwshell
