// Runs a shell command line for a test and collects what it printed on standard output. Tests
// call outside tools (qpdf, pdftotext, python3 ...) as oracles through this one helper; a caller
// that wants the errors too appends "2>&1" to the command.
#pragma once

#include <cstdlib>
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

// ImageMagick's PSNR of two image files of one size (compare -metric PSNR), in dB: `identical`
// where it says inf, 0 where it gives no figure. Its words go to *words when asked (a failure's
// message).
inline double ComparePsnr(const std::string& a, const std::string& b, std::string* words = nullptr,
                          double identical = 100) {
  const std::string text =
      RunCommand("compare -metric PSNR " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1").text;
  if (words) *words = text;
  return text.find("inf") != std::string::npos ? identical : std::atof(text.c_str());
}

}  // namespace fptest
