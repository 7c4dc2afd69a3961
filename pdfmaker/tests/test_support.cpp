/*
 * Gives the tests their outside tools, scratch folders, a repeatable clock and UUID source, and
 * short ways to produce a document and look inside it. WriteToString drives the writer into
 * memory, and NthStreamData cuts raw stream bytes out of such a string. PageContent works on a
 * file on disk instead and gets its answer from qpdf through RunTool. FixedEnvironment changes
 * process-wide defaults, so it must be alive before the code that reads them runs.
 */
#include "test_support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

// A result of -1 with no output means the pipe or the start failed; a program killed by a signal
// also gives -1, but keeps what it printed.
ToolResult RunTool(const std::vector<std::string>& args) {
  ToolResult r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end has to go before the loop below, or read would never report end of
  // file.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return r;
  }
  char buf[4096];
  // Reading to the end comes before waitpid, because a child that fills the pipe blocks until
  // someone drains it.
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool HaveTool(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pdfmaker_test_XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place and needs a terminated, writable buffer.
  buf.push_back(0);
  dir_ = mkdtemp(buf.data()) ? buf.data() : "/tmp";
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

fpbase::Uuid FixedEnvironment::Uuids::next() {
  fpbase::Uuid u{};
  // The first UUID is 00 01 02 up to 0F, the next 01 02 03 up to 10; bytes wrap at 256.
  for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<uint8_t>(counter + i);
  ++counter;
  return u;
}

FixedEnvironment::FixedEnvironment(int offsetMinutes)
    : clock(1709622489, offsetMinutes), saved_(fpbase::defaultEnvironment()) {
  // saved_ already holds the previous environment here, so nested instances must end in reverse
  // order.
  fpbase::defaultEnvironment().clock = &clock;
  fpbase::defaultEnvironment().uuids = &uuids_;
}

FixedEnvironment::~FixedEnvironment() { fpbase::defaultEnvironment() = saved_; }

std::string PageContent(const std::string& pdf, int page) {
  ToolResult r = RunTool({"qpdf", "--show-npages", pdf});
  (void)r;
  // qpdf --show-pages lists page objects and their content stream numbers.
  ToolResult pages = RunTool({"qpdf", "--show-pages", pdf});
  std::stringstream ss(pages.output);
  std::string line;
  int current = 0;
  while (std::getline(ss, line)) {
    // A line starting "page 2:" sets current to 2; the object number is then taken from the line
    // after "content:", so "  6 0 R" gives "6".
    if (line.rfind("page ", 0) == 0) {
      current = std::atoi(line.c_str() + 5);
      continue;
    }
    if (current == page) {
      auto pos = line.find("content:");
      if (pos != std::string::npos) {
        std::getline(ss, line);
        std::string obj = line.substr(line.find_first_not_of(' '));
        obj = obj.substr(0, obj.find(' '));
        return RunTool({"qpdf", "--show-object=" + obj, "--filtered-stream-data", pdf}).output;
      }
    }
  }
  return std::string();
}

std::string WriteToString(int pages, const std::function<void(C_Pdf*, int)>& draw,
                          const DocOptions& options, const std::function<void(C_Pdf*)>& setup) {
  std::ostringstream out;
  C_Pdf* pdf = nullptr;
  if (pl_Initial(&pdf, options.places) != 0) return std::string();
  if (setup) setup(pdf);
  pl_OpenPdf_Stream(pdf, &out, options.coord, options.width, options.height);
  if (options.innerNode) pl_CreatePages(pdf);
  for (int i = 0; i < pages; ++i) {
    pl_CreatePage(pdf);
    if (draw) draw(pdf, i);
    pl_ClosePage(pdf, false, false);
  }
  if (options.innerNode) pl_ClosePages(pdf);
  pl_ClosePdf(pdf);
  pl_Finish(&pdf);
  return out.str();
}

std::string NthStreamData(const std::string& pdf, int n) {
  size_t pos = 0;
  for (int i = 0;; ++i) {
    pos = pdf.find("\nstream\n", pos);
    if (pos == std::string::npos) return std::string();
    // Skips the 8 characters of the marker, to the first data byte.
    pos += 8;
    if (i == n) {
      size_t end = pdf.find("\nendstream", pos);
      return end == std::string::npos ? std::string() : pdf.substr(pos, end - pos);
    }
  }
}

int EndImportRun(C_Pdf*& pdf, C_ImpPdf*& imp, int err) {
  // The import is finished even after an error, and before the document is closed or abandoned.
  pl_ImpPdf_Finish(pdf, &imp);
  if (!err) err = pl_ClosePages(pdf);
  if (!err) err = pl_ClosePdf(pdf);
  if (err) {
    pl_Abort(&pdf);
    return err;
  }
  return pl_Finish(&pdf);
}
