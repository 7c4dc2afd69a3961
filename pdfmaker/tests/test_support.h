// Helpers of the writer's tests: temporary folders, outside tools, reproducible environment.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "fpbase/environment.h"
#include "pdfmaker/pl_api.h"

struct ToolResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Runs a program found on PATH with the arguments given (no shell).
ToolResult RunTool(const std::vector<std::string>& args);
bool HaveTool(const char* name);

std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// A fresh folder removed at the end of the test.
class TempDir {
public:
  TempDir();
  ~TempDir();
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
  std::string dir_;
};

// A fixed clock (2024-03-05 07:08:09 UTC, offset +09:00 unless changed) and counting UUIDs,
// installed as the process defaults while it lives.
class FixedEnvironment {
public:
  explicit FixedEnvironment(int offsetMinutes = 540);
  ~FixedEnvironment();
  fpbase::FixedClock clock;

private:
  class Uuids : public fpbase::UuidSource {
  public:
    fpbase::Uuid next() override;
    uint8_t counter = 0;
  } uuids_;
  fpbase::Environment saved_;
};

// The decompressed content stream of page `page` (1-based) as qpdf shows it.
std::string PageContent(const std::string& pdf, int page);

// Writes a document to a string stream through the interface: `pages` pages, each drawn by `draw`
// (given the 0-based page index). `setup` runs after pl_Initial, before the output is opened.
struct DocOptions {
  int places = 5;
  PL_CoordTypeE coord = PL_COORD_PDF;
  float width = 595, height = 842;
  bool innerNode = true;
};
std::string WriteToString(int pages, const std::function<void(C_Pdf*, int)>& draw,
                          const DocOptions& options = DocOptions(),
                          const std::function<void(C_Pdf*)>& setup = nullptr);

// Ends a run that imports pages: the import is finished, then the document is closed and
// finished when all went well so far, abandoned otherwise. The first error, or the finish's.
int EndImportRun(C_Pdf*& pdf, C_ImpPdf*& imp, int err);

// The data of the n-th stream (0-based) of an uncompressed file.
std::string NthStreamData(const std::string& pdf, int n);
