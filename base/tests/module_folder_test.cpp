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

// The file of the mapped libfpbase, as the loader's list names it.
std::string mappedFpbase() {
  std::string found;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("/libfpbase.so") == std::string::npos) return 0;
        *static_cast<std::string*>(data) = name;
        return 1;
      },
      &found);
  return found;
}

}  // namespace

// Writes where the program's code lies; run by the test below.
TEST(ModuleFolder, PrintsTheProgramsFolder) {
  const char* out = std::getenv("FPBASE_MODULE_FOLDER_OUT");
  if (!out) GTEST_SKIP() << "run by ItIsNeverTheNameTheProgramWasStartedBy";
  std::ofstream(out) << fpbase::ModuleFolder(reinterpret_cast<const void*>(&programCode)) << '\n'
                     << fpbase::ModuleFile(reinterpret_cast<const void*>(&programCode)) << '\n';
}

// The program's code lies in the program's folder, or installed (bin/ beside lib/formpen that
// holds the libraries) in the libraries' folder, whatever name it was started by.
TEST(ModuleFolder, ItIsNeverTheNameTheProgramWasStartedBy) {
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "installed" : "in the build");
    char tmpl[] = "/tmp/module_folderXXXXXX";
    const std::string dir = fs::canonical(::mkdtemp(tmpl)).string();
    std::ofstream(dir + "/formpen") << "planted";
    std::string program = fs::canonical(self()).string();
    std::string folder = fs::path(program).parent_path().string() + "/";
    if (installed) {
      fs::create_directories(dir + "/prefix/bin");
      fs::create_directories(dir + "/prefix/lib/formpen");
      fs::copy_file(program, dir + "/prefix/bin/formpen");
      fs::copy_file(mappedFpbase(), dir + "/prefix/lib/formpen/libfpbase.so");
      program = dir + "/prefix/bin/formpen";
      folder = dir + "/prefix/lib/formpen/";
    }
    const std::string out = dir + "/out.txt";
    // bash's exec -a names the program as the caller likes.
    const std::string start = "cd " + fptest::ShellQuote(dir) + " && FPBASE_MODULE_FOLDER_OUT=" +
                              fptest::ShellQuote(out) + " exec -a formpen " + fptest::ShellQuote(program) +
                              " --gtest_filter=ModuleFolder.PrintsTheProgramsFolder";
    const fptest::CommandOutput run = fptest::RunCommand("bash -c " + fptest::ShellQuote(start) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.text;
    std::ifstream in(out);
    std::string gotFolder, gotFile;
    std::getline(in, gotFolder);
    std::getline(in, gotFile);
    EXPECT_EQ(gotFile, program);
    EXPECT_EQ(gotFolder, folder);
    fs::remove_all(dir);
  }
}

// Code of a shared library: the library's own file and folder, as the loader opened it.
TEST(ModuleFolder, ASharedLibrarysOwnFolder) {
  const std::string library = mappedFpbase();
  ASSERT_FALSE(library.empty());
  const void* code = reinterpret_cast<const void*>(&fpbase::ModuleFolder);
  EXPECT_EQ(fpbase::ModuleFile(code), library);
  EXPECT_EQ(fpbase::ModuleFolder(code), fs::path(library).parent_path().string() + "/");
}
