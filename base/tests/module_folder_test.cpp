#include "fpbase/module_folder.h"

#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fpbase/lazy_library.h"
#include "fptest/run_command.h"

namespace fs = std::filesystem;

namespace {

void programCode() {}

std::string self() { return fs::read_symlink("/proc/self/exe").string(); }

// The file of the mapped libfpbase, by the loader's list.
std::string mappedFpbase() {
  std::string found;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("/libfpbase.so") == std::string::npos) return 0;
        *static_cast<std::string*>(data) = fs::canonical(name).string();
        return 1;
      },
      &found);
  return found;
}

}  // namespace

// Started by another name (argv[0] "formpen") from a folder holding a file of that name, the
// program's code still lies in the program's folder; called by the test below.
TEST(ModuleFolder, PrintsTheProgramsFolder) {
  const char* out = std::getenv("FPBASE_MODULE_FOLDER_OUT");
  if (!out) GTEST_SKIP() << "run by ItIsNeverTheNameTheProgramWasStartedBy";
  std::ofstream(out) << fpbase::ModuleFolder(reinterpret_cast<const void*>(&programCode)) << '\n'
                     << fpbase::ModuleFile(reinterpret_cast<const void*>(&programCode)) << '\n';
}

TEST(ModuleFolder, ItIsNeverTheNameTheProgramWasStartedBy) {
  char tmpl[] = "/tmp/module_folderXXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  std::ofstream(dir + "/formpen") << "planted";
  const std::string out = dir + "/out.txt";
  // bash's exec -a names the program as the caller likes.
  const std::string start = "cd " + fptest::ShellQuote(dir) + " && FPBASE_MODULE_FOLDER_OUT=" + fptest::ShellQuote(out) +
                            " exec -a formpen " + fptest::ShellQuote(self()) +
                            " --gtest_filter=ModuleFolder.PrintsTheProgramsFolder";
  const fptest::CommandOutput run = fptest::RunCommand("bash -c " + fptest::ShellQuote(start) + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.text;
  std::ifstream in(out);
  std::string folder, file;
  std::getline(in, folder);
  std::getline(in, file);
  EXPECT_EQ(file, fs::canonical(self()).string());
  EXPECT_EQ(folder, fs::canonical(self()).parent_path().string() + "/");
  fs::remove_all(dir);
}

// Code of a shared library: the library's own file and folder.
TEST(ModuleFolder, ASharedLibrarysOwnFolder) {
  const std::string library = mappedFpbase();
  ASSERT_FALSE(library.empty());
  const void* code = reinterpret_cast<const void*>(&fpbase::ModuleFolder);
  EXPECT_EQ(fpbase::ModuleFile(code), library);
  EXPECT_EQ(fpbase::ModuleFolder(code), fs::path(library).parent_path().string() + "/");
}
