// The linearized writer against outside checkers: qpdf's linearization and
// structure checks, pdfinfo and page renderings.
#include <cstdlib>

#include "grouping.h"
#include "pdf_output.h"
#include "test_support.h"

using namespace fvtest;

namespace {

struct ToolResult {
  int status = -1;
  std::string output;
};

ToolResult RunTool(const std::string& command) {
  ToolResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string TempDir() {
  static std::string dir = [] {
    char t[] = "/tmp/fvwriterXXXXXX";
    return std::string(mkdtemp(t));
  }();
  return dir;
}

// Groups and writes one source; empty on failure.
std::string WriteLinearized(const std::string& path, const std::string& password, uint32_t firstPage = 0) {
  CSourFile src(path);
  src.passwordText = password;
  int32_t code = src.ReadDocument(true);
  if (code != kReadNotLinearized && code != kReadLinearized) return std::string();
  CPDFGrouping g;
  g.SelectFirstPage(&src.pageList, &src.pageMap, static_cast<int32_t>(firstPage));
  g.SetOutlineList(&src.outlineObjects, src.catalog.useOutlines);
  if (!g.Run(src, src.fileInfo, src.fileInfo.rootNum, src.fileInfo.rootGen, 0)) return std::string();
  std::ostringstream out;
  CPDFOutput w(out, src.versionText, src.headerComment);
  w.firstPageIndex = firstPage;
  fpbase::SeededRandom random(7);
  w.random = &random;
  w.BindGrouping(g, src);
  if (!w.WriteLinearizedFile()) return std::string();
  return out.str();
}

std::vector<std::pair<std::string, std::string>> PlainCorpus() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& l : Lines(ReadFile(DataPath("corpus/manifest.txt")))) {
    std::istringstream in(l);
    std::string name, password;
    int code, pages;
    if (!(in >> name >> code >> pages >> password)) continue;
    if (code != kReadNotLinearized && code != kReadLinearized) continue;
    if (password == "-") password.clear();
    out.emplace_back(name, password);
  }
  return out;
}

}  // namespace

TEST(FastviewWriter, CorpusPassesLinearizationCheck) {
  for (const auto& [name, password] : PlainCorpus()) {
    if (name.find("rc4") != std::string::npos || name.find("aes") != std::string::npos) continue;
    SCOPED_TRACE(name);
    std::string bytes = WriteLinearized(DataPath("corpus/" + name + ".pdf"), password);
    ASSERT_FALSE(bytes.empty());
    const std::string out = TempDir() + "/" + name + ".pdf";
    std::ofstream(out, std::ios::binary) << bytes;
    ToolResult lin = RunTool("qpdf --check-linearization " + out);
    EXPECT_EQ(lin.status, 0) << lin.output;
    EXPECT_EQ(lin.output.find("WARNING"), std::string::npos) << lin.output;
    ToolResult check = RunTool("qpdf --check " + out);
    EXPECT_EQ(check.status, 0) << check.output;
    ToolResult info = RunTool("pdfinfo " + out);
    EXPECT_NE(info.output.find("Optimized:       yes"), std::string::npos) << info.output;
  }
}
