// Runs a shell command line for a test and collects what it printed on standard output. Tests
// call outside tools (qpdf, pdftotext, python3 ...) as oracles through this one helper; a caller
// that wants the errors too appends "2>&1" to the command.
#pragma once

#include <string>

namespace fptest {

struct CommandOutput {
  std::string text;  // everything the command wrote on standard output
  int status = -1;   // its exit status; -1 when it could not be started or ended by a signal
  bool ok() const { return status == 0; }
};

CommandOutput RunCommand(const std::string& command);

// True when `tool` is found on PATH.
bool HaveCommand(const std::string& tool);

// `text` as one word of a shell command line (single-quoted), so paths with spaces or quotes
// reach the tool whole.
std::string ShellQuote(const std::string& text);

}  // namespace fptest
