#include "fpbase/module_folder.h"

#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Folders that may hold the program's modules and files: the user's or root's, written by no one
// else, all the way up; one above may be open to all when it is sticky. Links are followed and
// the folders they lead to are what counts; the answer names the folder and why. What a folder
// holds is safe from others (HolderPath) by the same rule, the folder itself may be sticky.
TEST(ModuleFolder, OnlyFoldersNoOneElseMayWriteAreTaken) {
  char tmpl[] = "/tmp/module_trustXXXXXX";
  const std::string dir = fs::canonical(::mkdtemp(tmpl)).string();
  ::chmod(dir.c_str(), 0755);
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::string folder;  // made below dir, with mode (0: a link to "to")
    mode_t mode;
    std::string to;
    std::string refusal;  // what the answer says after the folder's name; empty: taken
    bool needsRoot = false;
    bool holds = false;  // HolderPath takes it all the same: no one else can move what it holds
  };
  const std::vector<Case> cases = {
      {"the user's own", "own", 0755, "", ""},
      {"closed", "own/closed", 0700, "", ""},
      {"open to all", "open", 0777, "", " (" + dir + "/open: 他のユーザーが書き込めるフォルダーです)"},
      {"open to the group", "group", 0775, "", " (" + dir + "/group: 他のユーザーが書き込めるフォルダーです)"},
      {"sticky and open to all", "sticky", 01777, "", " (" + dir + "/sticky: 他のユーザーが書き込めるフォルダーです)", false, true},
      {"the user's below a sticky one", "sticky/mine", 0755, "", ""},
      {"the user's below one open to all", "open/mine", 0755, "", " (" + dir + "/open: 他のユーザーが書き込めるフォルダーです)"},
      {"a link to the user's", "link", 0, dir + "/own", ""},
      {"a link to one open to all", "link-open", 0, dir + "/open", " (" + dir + "/open: 他のユーザーが書き込めるフォルダーです)"},
      {"missing", "missing/lib", 0, "", " (No such file or directory)"},
      {"another user's", "theirs", 0755, "", " (" + dir + "/theirs: 別のユーザーのフォルダーです（uid 65534）)", true},
      {"the user's below another user's sticky one", "theirs-sticky/mine", 0755, "",
       " (" + dir + "/theirs-sticky: 別のユーザーのフォルダーです（uid 65534）)", true},
      {"another user's sticky one", "theirs-sticky", 01777, "",
       " (" + dir + "/theirs-sticky: 別のユーザーのフォルダーです（uid 65534）)", true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    const std::string path = dir + "/" + c.folder;
    if (!c.to.empty()) {
      fs::create_symlink(c.to, path);
    } else if (c.mode) {
      fs::create_directories(path);
      ::chmod(path.c_str(), c.mode);
    }
  }
  if (root) {
    ASSERT_EQ(::chown((dir + "/theirs").c_str(), 65534, 65534), 0);
    ::chmod((dir + "/theirs-sticky").c_str(), 01777);
    ASSERT_EQ(::chown((dir + "/theirs-sticky").c_str(), 65534, 65534), 0);
  }
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/" + c.folder;
    EXPECT_EQ(fpbase::FolderRefusal(path), c.refusal.empty() ? std::string() : path + c.refusal);
    // The holder's answer names the folder the rule was held to, links resolved: the one to use.
    std::string why;
    const std::string real = fpbase::HolderPath(path, why);
    EXPECT_EQ(why, c.refusal.empty() || c.holds ? std::string() : path + c.refusal);
    EXPECT_EQ(real, c.mode == 0 && c.to.empty() ? std::string() : (c.to.empty() ? path : c.to));
  }
  if (!root) std::puts("another user's folders (nobody) need root; the user's own were tried");

  // Files in a folder that is taken: a regular file of the user's or root's that no one else may
  // write, never through a link.
  const std::string own = dir + "/own";
  std::ofstream(own + "/plain") << "x";
  std::ofstream(own + "/shared") << "x";
  ::chmod((own + "/shared").c_str(), 0666);
  fs::create_symlink(own + "/plain", own + "/link");
  fs::create_directory(own + "/folder");
  ASSERT_EQ(::mkfifo((own + "/fifo").c_str(), 0600), 0);
  struct File {
    const char* name;
    std::string reason;  // empty: opened
  };
  std::vector<File> files = {{"plain", ""},
                             {"shared", " (他のユーザーが書き込めるファイルです)"},
                             {"link", " (リンクです)"},
                             {"folder", " (通常のファイルではありません)"},
                             {"fifo", " (通常のファイルではありません)"},
                             {"missing", " (No such file or directory)"}};
  if (root) {
    std::ofstream(own + "/theirs") << "x";
    ASSERT_EQ(::chown((own + "/theirs").c_str(), 65534, 65534), 0);
    files.push_back({"theirs", " (別のユーザーのファイルです（uid 65534）)"});
  }
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    std::string reason;
    const int fd = fpbase::OpenTrustedFile(own, f.name, reason);
    EXPECT_EQ(fd >= 0, f.reason.empty()) << reason;
    if (fd >= 0) ::close(fd);
    if (!f.reason.empty()) {
      EXPECT_EQ(reason, own + "/" + f.name + f.reason);
    }
  }
  std::string reason;
  EXPECT_LT(fpbase::OpenTrustedFile(dir + "/open", "plain", reason), 0);
  EXPECT_EQ(reason, dir + "/open (" + dir + "/open: 他のユーザーが書き込めるフォルダーです)");
  fs::remove_all(dir);
}
