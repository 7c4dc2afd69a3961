// AtomicFile: nothing replaces the final path before commit, also across close and reopen.
#include "fpbase/atomic_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <set>
#include <sstream>

#include "fptest/run_command.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class AtomicFileReopen : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/atomic_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    fpbase::SetAtomicFileTestHooks({});
    std::filesystem::remove_all(dir_);
  }
  // Unnamed temporaries where the file system makes them; named ones as where it does not.
  static void NamedOnly(bool named) {
    fpbase::AtomicFileTestHooks hooks;
    hooks.namedOnly = named;
    fpbase::SetAtomicFileTestHooks(hooks);
  }
  std::set<std::string> Names(const std::string& folder) const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }
  std::string dir_;
};

TEST_F(AtomicFileReopen, CloseKeepsTheTemporaryAndReopenAppends) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named);
    NamedOnly(named);
    const std::string target = dir_ + "/out.txt";
    std::ofstream(target) << "old";
    fpbase::AtomicFile f(target);
    EXPECT_FALSE(f.close());  // nothing open yet
    EXPECT_FALSE(f.reopen());
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write("one "));
    ASSERT_TRUE(f.close());
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(f.write("lost"));
    EXPECT_EQ(Slurp(f.tempPath()), "one ");
    EXPECT_EQ(Slurp(target), "old");
    ASSERT_TRUE(f.reopen());
    ASSERT_TRUE(f.reopen());  // already open
    ASSERT_TRUE(f.write("two"));
    ASSERT_TRUE(f.close());
    // Commit from the closed state.
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(Slurp(target), "one two");
    EXPECT_FALSE(f.reopen());
    EXPECT_EQ(Names(dir_), std::set<std::string>{"out.txt"});
  }
}

TEST_F(AtomicFileReopen, AbandonAfterCloseRemovesTheTemporary) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named);
    NamedOnly(named);
    const std::string target = dir_ + "/gone.txt";
    {
      fpbase::AtomicFile f(target);
      ASSERT_TRUE(f.open());
      ASSERT_TRUE(f.write("x"));
      ASSERT_TRUE(f.close());
      EXPECT_EQ(Slurp(f.tempPath()), "x");
      if (named) {
        EXPECT_EQ(Names(dir_).size(), 1u);
      }
    }
    EXPECT_EQ(Names(dir_), std::set<std::string>());
  }
}

// Unnamed, the temporary cannot be removed under the writer; named, it can.
TEST_F(AtomicFileReopen, ReopenFailsWhenTheTemporaryWentAway) {
  NamedOnly(true);
  fpbase::AtomicFile f(dir_ + "/r.txt");
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.close());
  std::filesystem::remove(f.tempPath());
  EXPECT_FALSE(f.reopen());
  EXPECT_FALSE(f.commit());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/r.txt"));
}

}  // namespace

namespace {

class AtomicFileTargets : public AtomicFileReopen {};

// Links are followed to the file replaced; what is no regular file is refused.
TEST_F(AtomicFileTargets, LinksLeadToTheFileReplacedAndSpecialFilesAreRefused) {
  std::filesystem::create_directory(dir_ + "/real");
  std::ofstream(dir_ + "/real/t.txt") << "old";
  std::filesystem::create_symlink("real/t.txt", dir_ + "/link");
  std::filesystem::create_symlink("real/new.txt", dir_ + "/dangling");
  for (const char* name : {"/link", "/dangling"}) {
    SCOPED_TRACE(name);
    fpbase::AtomicFile f(dir_ + name);
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write("new"));
    ASSERT_TRUE(f.commit());
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ + name));
  }
  EXPECT_EQ(Slurp(dir_ + "/real/t.txt"), "new");
  EXPECT_EQ(Slurp(dir_ + "/real/new.txt"), "new");

  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", dir_ + "/to-fifo");
  std::filesystem::create_symlink("loop", dir_ + "/loop");
  struct Case {
    const char* name;
    int error;
  };
  for (const Case& c : {Case{"/fifo", ENODEV}, Case{"/to-fifo", ENODEV}, Case{"/real", EISDIR}, Case{"/loop", ELOOP},
                        Case{"/none/x", ENOENT}}) {
    SCOPED_TRACE(c.name);
    fpbase::AtomicFile f(dir_ + c.name);
    EXPECT_FALSE(f.open());
    EXPECT_EQ(f.error(), c.error);
    EXPECT_EQ(fpbase::LastWriteFailure().error, c.error);
  }
  EXPECT_EQ(fpbase::ResolveOutputTarget(dir_ + "/to-fifo").kind, fpbase::OutputTarget::kSpecial);

  // A pipe reached through /proc ("pipe:[N]" is no path) is a pipe, not a
  // file to be made in /proc.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string viaProc = "/proc/self/fd/" + std::to_string(ends[1]);
  EXPECT_EQ(fpbase::ResolveOutputTarget(viaProc).kind, fpbase::OutputTarget::kSpecial);
  fpbase::AtomicFile f(viaProc);
  EXPECT_FALSE(f.open());
  EXPECT_EQ(f.error(), ENODEV);
  ::close(ends[0]);
  ::close(ends[1]);
}

// A file reached through /proc (/dev/stdout redirected to it) whose name is longer
// than the 64 bytes /proc gives as its links' size: read and replaced like any.
TEST_F(AtomicFileTargets, AFileOfALongNameIsReachedThroughProc) {
  const std::string folder = dir_ + "/" + std::string(100, 'a');
  std::filesystem::create_directory(folder);
  const std::string file = folder + "/out.txt";
  std::ofstream(file) << "old";
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string viaProc = "/proc/self/fd/" + std::to_string(fd);
  const fpbase::OutputTarget t = fpbase::ResolveOutputTarget(viaProc);
  EXPECT_EQ(t.kind, fpbase::OutputTarget::kRegular);
  EXPECT_EQ(t.path, file);
  const int read = fpbase::OpenForReading(viaProc);
  EXPECT_GE(read, 0);
  if (read >= 0) ::close(read);
  fpbase::AtomicFile f(viaProc);
  ASSERT_TRUE(f.open()) << f.error();
  ASSERT_TRUE(f.write("new"));
  ASSERT_TRUE(f.commit());
  ::close(fd);
  EXPECT_EQ(Slurp(file), "new");
}

// A link of another user (nobody) is refused wherever it is on the path, as a
// folder or at the final name, in any folder others may write (sticky or not,
// theirs or not, or theirs alone): it names itself, and nothing is written
// anywhere. Their links in a folder only root may write, and the user's own
// (root's, here) anywhere, lead to the file replaced.
TEST_F(AtomicFileTargets, LinksOfOtherUsersInSharedFoldersAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user (nobody)";
  const uid_t nobody = 65534;
  const std::string shared = dir_ + "/shared", theirs = dir_ + "/theirs", plain = dir_ + "/plain",
                    group = dir_ + "/group", closed = shared + "/closed", rooted = dir_ + "/rooted",
                    mine = dir_ + "/mine";
  struct Folder {
    std::string path;
    mode_t mode;
    uid_t owner;
  };
  for (const Folder& d :
       {Folder{shared, 01777, 0}, Folder{theirs, 01777, nobody}, Folder{plain, 0777, 0}, Folder{group, 0770, 0},
        Folder{closed, 0755, nobody}, Folder{rooted, 0755, 0}, Folder{mine, 0700, 0}}) {
    std::filesystem::create_directory(d.path);
    ASSERT_EQ(::chmod(d.path.c_str(), d.mode), 0);
    ASSERT_EQ(::chown(d.path.c_str(), d.owner, d.owner), 0);
  }
  const std::string victim = mine + "/victim.txt";
  auto plant = [&](const std::string& link, const std::string& to, uid_t owner) {
    std::filesystem::create_symlink(to, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
  };
  struct Case {
    std::string path;     // written
    std::string refused;  // the link named, empty when it is followed
  };
  plant(shared + "/out", victim, nobody);
  plant(shared + "/dangling", mine + "/made.txt", nobody);
  plant(shared + "/mine", victim, 0);
  plant(shared + "/sub", mine, nobody);
  plant(shared + "/mysub", mine, 0);
  plant(shared + "/up", "..", nobody);
  plant(theirs + "/out", victim, nobody);
  plant(plain + "/out", victim, nobody);
  plant(plain + "/sub", mine, nobody);
  plant(group + "/out", victim, nobody);
  plant(closed + "/out", victim, nobody);
  plant(closed + "/sub", mine, nobody);
  plant(closed + "/mine", victim, 0);
  plant(rooted + "/out", victim, nobody);
  plant(dir_ + "/chain", shared + "/out", 0);
  plant(dir_ + "/tosub", "shared/sub/victim.txt", 0);
  const Case cases[] = {
      {shared + "/out", shared + "/out"},
      {shared + "/dangling", shared + "/dangling"},
      {dir_ + "/chain", shared + "/out"},
      {shared + "/sub/victim.txt", shared + "/sub"},
      {dir_ + "/tosub", shared + "/sub"},
      {shared + "/up/mine/victim.txt", shared + "/up"},
      {theirs + "/out", theirs + "/out"},
      {plain + "/out", plain + "/out"},
      {plain + "/sub/victim.txt", plain + "/sub"},
      {group + "/out", group + "/out"},
      {shared + "/mine", ""},
      {shared + "/mysub/victim.txt", ""},
      {closed + "/out", closed + "/out"},
      {closed + "/sub/victim.txt", closed + "/sub"},
      {closed + "/mine", ""},
      {rooted + "/out", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::ofstream(victim) << "precious";
    fpbase::AtomicFile f(c.path);
    if (!c.refused.empty()) {
      EXPECT_EQ(fpbase::ResolveOutputTarget(c.path).kind, fpbase::OutputTarget::kForeignLink);
      EXPECT_EQ(fpbase::ResolveOutputTarget(c.path).path, c.refused);
      EXPECT_FALSE(f.open());
      EXPECT_EQ(f.error(), EACCES);
      EXPECT_EQ(f.refusedLink(), c.refused);
      EXPECT_EQ(fpbase::LastWriteFailure().refusedLink, c.refused);
      EXPECT_TRUE(f.tempPath().empty());
      std::string refused;
      errno = 0;
      EXPECT_EQ(fpbase::OpenForReading(c.path, &refused), -1);
      EXPECT_EQ(errno, EACCES);
      EXPECT_EQ(refused, c.refused);
    } else {
      const int fd = fpbase::OpenForReading(c.path);
      ASSERT_GE(fd, 0);
      char buf[16] = {};
      EXPECT_EQ(::read(fd, buf, sizeof buf), 8);
      EXPECT_STREQ(buf, "precious");
      ::close(fd);
      EXPECT_EQ(fpbase::ResolveOutputTarget(c.path).path, victim);
      ASSERT_TRUE(f.open());
      ASSERT_TRUE(f.write("written"));
      ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(Slurp(victim), c.refused.empty() ? "written" : "precious");
  }
  EXPECT_FALSE(std::filesystem::exists(mine + "/made.txt"));
  // Folders are made through the same walk: not through nobody's link.
  for (const Case& c : {Case{shared + "/sub/a/b", shared + "/sub"}, Case{closed + "/sub/a", closed + "/sub"},
                        Case{shared + "/mysub/a/b", ""}}) {
    SCOPED_TRACE(c.path);
    std::string refused;
    EXPECT_EQ(fpbase::MakeFolders(c.path, 0700, &refused), c.refused.empty());
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(std::filesystem::is_directory(mine + "/a"), c.refused.empty());
  }
  std::filesystem::remove_all(mine + "/a");
  // Nothing of a refused write is left in any folder.
  for (const std::string& d : {dir_, shared, theirs, plain, group, closed, rooted, mine})
    for (const auto& e : std::filesystem::directory_iterator(d))
      EXPECT_NE(e.path().filename().string().rfind(".fp", 0), 0u) << e.path();
}

// Names are walked as the kernel walks them: ".." of a followed link is the
// folder above its target, "." and doubled slashes name nothing, a file is no
// folder.
TEST_F(AtomicFileTargets, EveryNameOfThePathIsWalked) {
  std::filesystem::create_directories(dir_ + "/a/b");
  std::ofstream(dir_ + "/a/f") << "x";
  std::filesystem::create_symlink(dir_ + "/a/b", dir_ + "/tob");
  struct Case {
    std::string path;
    fpbase::OutputTarget::Kind kind;
    std::string target;
  };
  const Case cases[] = {
      {dir_ + "/tob/../f", fpbase::OutputTarget::kRegular, dir_ + "/a/f"},
      {dir_ + "//a/./b/../new", fpbase::OutputTarget::kMissing, dir_ + "/a/new"},
      {dir_ + "/tob/", fpbase::OutputTarget::kDirectory, dir_ + "/a/b"},
      {dir_ + "/a/f/x", fpbase::OutputTarget::kUnreachable, ""},
      {dir_ + "/a/f/", fpbase::OutputTarget::kUnreachable, ""},
      {dir_ + "/none/x", fpbase::OutputTarget::kUnreachable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const fpbase::OutputTarget t = fpbase::ResolveOutputTarget(c.path);
    EXPECT_EQ(t.kind, c.kind);
    if (!c.target.empty()) { EXPECT_EQ(t.path, c.target); }
  }
  EXPECT_EQ(fpbase::ResolveOutputTarget(dir_ + "/a/f/x").error, ENOTDIR);
  EXPECT_EQ(fpbase::ResolveOutputTarget(dir_ + "/none/x").error, ENOENT);
}

// The file replaced gives its permissions only when it is the user's own, and
// never its set-id bits; another user's gives none (the umask's then).
TEST_F(AtomicFileTargets, TheModeKeptIsOnlyTheUsersOwn) {
  const mode_t mask = ::umask(022);
  struct Case {
    mode_t old;
    uid_t owner;
    mode_t expected;
  };
  const bool root = ::geteuid() == 0;
  std::vector<Case> cases = {{0600, ::geteuid(), 0600}, {06755, ::geteuid(), 0755}, {0640, ::geteuid(), 0640}};
  if (root) {
    cases.push_back({0666, 65534, 0644});
    cases.push_back({06777, 65534, 0644});
    cases.push_back({0600, 65534, 0644});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.old) + " " + std::to_string(c.owner));
    const std::string target = dir_ + "/m.txt";
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), c.old), 0);
    if (root) { ASSERT_EQ(::chown(target.c_str(), c.owner, c.owner), 0); }
    fpbase::AtomicFile f(target);
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write("new"));
    ASSERT_TRUE(f.commit());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    EXPECT_EQ(st.st_uid, ::geteuid());
    std::filesystem::remove(target);
  }
  // A copy that keeps its source's mode says so.
  fpbase::AtomicFile f(dir_ + "/copy.txt");
  f.setMode(04600);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.commit());
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/copy.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ::umask(mask);
  if (!root) GTEST_SKIP() << "another user's files (nobody) need root; the user's own were tried";
}

// The user's own file with an access-control list keeps the list when it is
// replaced and in a copy that keeps its source's permissions (getfacl reads
// them); the group bits never come from the list's mask. Another user's list
// passes on nothing but the group's own bits, as the umask allows.
TEST_F(AtomicFileTargets, AnAccessListIsKeptOnlyFromTheUsersOwnFile) {
  if (!fptest::HaveCommand("setfacl") || !fptest::HaveCommand("getfacl")) GTEST_SKIP() << "no setfacl/getfacl";
  const std::string old = dir_ + "/acl.txt", copy = dir_ + "/copy.txt";
  auto acl = [](const std::string& path) {
    return fptest::RunCommand("getfacl -cp " + fptest::ShellQuote(path) + " 2>/dev/null").text;
  };
  auto modeOf = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  const mode_t mask = ::umask(022);
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    NamedOnly(named);
    std::ofstream(old) << "old";
    ASSERT_EQ(::chmod(old.c_str(), 0600), 0);
    if (!fptest::RunCommand("setfacl -m u:nobody:rw,g::- " + fptest::ShellQuote(old) + " 2>&1").ok()) {
      ::umask(mask);
      GTEST_SKIP() << "no access-control lists on this file system";
    }
    const std::string list = acl(old);
    ASSERT_NE(list.find("user:nobody:rw-"), std::string::npos) << list;
    ASSERT_NE(list.find("group::---"), std::string::npos) << list;
    {
      fpbase::AtomicFile f(old);
      ASSERT_TRUE(f.open() && f.write("new") && f.commit());
    }
    EXPECT_EQ(Slurp(old), "new");
    EXPECT_EQ(acl(old), list);
    {
      const int fd = ::open(old.c_str(), O_RDONLY);
      fpbase::AtomicFile f(copy);
      f.keepAccessOf(fd);
      ::close(fd);
      ASSERT_TRUE(f.open() && f.write("copy") && f.commit());
    }
    EXPECT_EQ(acl(copy), list);
    std::filesystem::remove(old);
    std::filesystem::remove(copy);
  }
  if (::geteuid() == 0) {
    // nobody's 0600 file, their list open to the group through its mask.
    std::ofstream(old) << "theirs";
    ASSERT_EQ(::chown(old.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(old.c_str(), 0600), 0);
    ASSERT_TRUE(fptest::RunCommand("setfacl -m u:root:rw,g::- " + fptest::ShellQuote(old)).ok());
    {
      const int fd = ::open(old.c_str(), O_RDONLY);
      fpbase::AtomicFile f(copy);
      f.keepAccessOf(fd);
      ::close(fd);
      ASSERT_TRUE(f.open() && f.commit());
    }
    EXPECT_EQ(modeOf(copy), 0600u);
    EXPECT_EQ(acl(copy).find("user:root"), std::string::npos);
    {
      fpbase::AtomicFile f(old);
      ASSERT_TRUE(f.open() && f.commit());
    }
    EXPECT_EQ(modeOf(old), 0644u);
    EXPECT_EQ(acl(old).find("user:root"), std::string::npos);
  }
  ::umask(mask);
}

// Replaces the file FPBASE_REPLACE_FILE names (and makes a read-only copy of it beside it); run
// by the test below in a process that cannot load libacl.
TEST(AtomicFileChild, ReplacesTheFileNamed) {
  const char* path = std::getenv("FPBASE_REPLACE_FILE");
  if (!path) GTEST_SKIP() << "run by AnAccessListIsKeptWhereLibaclIsMissing";
  {
    fpbase::AtomicFile f(path);
    ASSERT_TRUE(f.open() && f.write("new") && f.commit());
  }
  const int fd = ::open(path, O_RDONLY);
  fpbase::AtomicFile copy(std::string(path) + ".ro");
  copy.keepAccessOf(fd);
  copy.setReadOnly();
  ::close(fd);
  ASSERT_TRUE(copy.open() && copy.write("copy") && copy.commit());
}

// The user's file whose list closes it to the uid nobody, replaced by a process whose libacl is
// hidden (a private mount namespace puts /dev/null over its files, as where another layout keeps
// it elsewhere): the new file has the list, so nobody still cannot read it; a read-only copy has
// the list less its write permissions.
TEST_F(AtomicFileTargets, AnAccessListIsKeptWhereLibaclIsMissing) {
  if (::geteuid() != 0 || !fptest::HaveCommand("unshare") || !fptest::HaveCommand("setfacl"))
    GTEST_SKIP() << "needs root, unshare and setfacl";
  const std::string file = dir_ + "/kept.txt";
  std::ofstream(file) << "old";
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  if (!fptest::RunCommand("setfacl -m u:nobody:---,u:daemon:rw " + fptest::ShellQuote(file) + " 2>&1").ok())
    GTEST_SKIP() << "no access-control lists on this file system";
  auto acl = [](const std::string& path) {
    return fptest::RunCommand("getfacl -cp " + fptest::ShellQuote(path) + " 2>/dev/null").text;
  };
  const std::string list = acl(file);
  ASSERT_NE(list.find("user:nobody:---"), std::string::npos) << list;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string hide =
      "mount --make-rprivate / && for f in $(readlink -f /usr/lib/*/libacl.so* /lib/*/libacl.so* | sort -u); do "
      "[ -f \"$f\" ] || continue; mount --bind /dev/null \"$f\" || exit 99; hidden=1; done; [ -n \"$hidden\" ] || exit 98; "
      "FPBASE_REPLACE_FILE=" + fptest::ShellQuote(file) + " exec " + fptest::ShellQuote(self) +
      " --gtest_filter=AtomicFileChild.ReplacesTheFileNamed";
  const fptest::CommandOutput run = fptest::RunCommand("unshare -m sh -c " + fptest::ShellQuote(hide) + " 2>&1");
  if (run.status == 98) GTEST_SKIP() << "no libacl here to hide";
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(Slurp(file), "new");
  EXPECT_EQ(acl(file), list);
  const std::string readOnly = acl(file + ".ro");
  EXPECT_NE(readOnly.find("user:nobody:---"), std::string::npos) << readOnly;
  EXPECT_NE(readOnly.find("user:daemon:r--"), std::string::npos) << readOnly;
  EXPECT_NE(readOnly.find("user::r--"), std::string::npos) << readOnly;
  // nobody cannot read it.
  EXPECT_NE(fptest::RunCommand("setpriv --reuid=65534 --regid=65534 --clear-groups cat " + fptest::ShellQuote(file) +
                               " 2>/dev/null").status, 0);
}

// A folder whose default access-control list closes others out: a new file
// there gets what any program's new file gets (touch's, read by getfacl), the
// umask aside; a replaced file of the user's keeps its own access and takes
// nothing from the folder's list; another user's file replaced, or copied with
// its mode, gets no more than a new file; read-only takes the write bits away.
TEST_F(AtomicFileTargets, ANewFileTakesItsFoldersDefaultList) {
  if (!fptest::HaveCommand("setfacl") || !fptest::HaveCommand("getfacl")) GTEST_SKIP() << "no setfacl/getfacl";
  const std::string folder = dir_ + "/listed";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
  if (!fptest::RunCommand("setfacl -d -m u::rwx,g::rwx,o::---,u:nobody:r-x " + fptest::ShellQuote(folder) + " 2>&1")
           .ok())
    GTEST_SKIP() << "no access-control lists on this file system";
  auto acl = [](const std::string& path) {
    return fptest::RunCommand("getfacl -cp " + fptest::ShellQuote(path) + " 2>/dev/null").text;
  };
  auto modeOf = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  auto write = [](const std::string& path, bool readOnly, int keepFrom = -1) {
    fpbase::AtomicFile f(path);
    if (keepFrom >= 0) f.keepAccessOf(keepFrom);
    if (readOnly) f.setReadOnly();
    return f.open() && f.write("new") && f.commit();
  };
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(fptest::RunCommand("touch " + fptest::ShellQuote(folder + "/touched")).ok());
  const std::string fresh = acl(folder + "/touched");
  ASSERT_NE(fresh.find("other::---"), std::string::npos) << fresh;
  ASSERT_NE(fresh.find("user:nobody:r-x"), std::string::npos) << fresh;
  ASSERT_EQ(modeOf(folder + "/touched"), 0660u);
  const bool root = ::geteuid() == 0;
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    NamedOnly(named);
    const std::string target = folder + "/out.txt";
    // A new file.
    ASSERT_TRUE(write(target, false));
    EXPECT_EQ(acl(target), fresh);
    EXPECT_EQ(modeOf(target), 0660u);
    // Read-only: the same less the write bits (the named entry is under the mask).
    std::filesystem::remove(target);
    ASSERT_TRUE(write(target, true));
    EXPECT_EQ(modeOf(target), 0440u);
    EXPECT_NE(acl(target).find("other::---"), std::string::npos) << acl(target);
    // The user's own 0644 file without a list keeps its mode and gains no entry.
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ASSERT_TRUE(fptest::RunCommand("setfacl -b " + fptest::ShellQuote(target)).ok());
    ASSERT_TRUE(write(target, false));
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_EQ(acl(target).find("nobody"), std::string::npos) << acl(target);
    // The user's own list, read-only: every entry without its write bit.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(fptest::RunCommand("setfacl -m u:nobody:rw " + fptest::ShellQuote(target)).ok());
    ASSERT_TRUE(write(target, true));
    const std::string kept = acl(target);
    for (const char* line : {"user::r--", "user:nobody:r--", "group::r--", "mask::r--", "other::---"})
      EXPECT_NE(kept.find(line), std::string::npos) << line << "\n" << kept;
    std::filesystem::remove(target);
    if (root) {
      // nobody's 0646 file: replaced, and copied with its mode, never more open than a new file.
      const std::string theirs = dir_ + "/theirs.txt";
      std::ofstream(theirs) << "theirs";
      ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chmod(theirs.c_str(), 0646), 0);
      const int fd = ::open(theirs.c_str(), O_RDONLY);
      ASSERT_TRUE(write(target, false, fd));
      ::close(fd);
      EXPECT_EQ(modeOf(target), 0640u);
      EXPECT_NE(acl(target).find("other::---"), std::string::npos) << acl(target);
      std::ofstream(target) << "old";
      ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chmod(target.c_str(), 0646), 0);
      ASSERT_TRUE(write(target, false));
      EXPECT_EQ(acl(target), fresh);
      std::filesystem::remove(target);
      std::filesystem::remove(theirs);
    }
  }
  ::umask(mask);
  if (!root) GTEST_SKIP() << "another user's files (nobody) need root; the user's own were tried";
}

// A name of 255 bytes leaves no room for a longer temporary name.
TEST_F(AtomicFileTargets, TheTemporaryNameFitsBesideTheLongestName) {
  NamedOnly(true);
  const std::string target = dir_ + "/" + std::string(255, 'x');
  fpbase::AtomicFile f(target);
  ASSERT_TRUE(f.open());
  EXPECT_LE(f.tempPath().size() - f.tempPath().rfind('/') - 1, 9u);
  ASSERT_TRUE(f.write("x"));
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(Slurp(target), "x");
}

// The folder reached by the walk is the one written, whatever is renamed or
// swapped for a link after it: never the folder the link leads to, and no
// temporary is left in either.
std::string gWalked, gSwap;
void SwapWalkedFolderForLink() {
  ASSERT_EQ(::renameat2(AT_FDCWD, gWalked.c_str(), AT_FDCWD, gSwap.c_str(), RENAME_EXCHANGE), 0);
}

TEST_F(AtomicFileTargets, AFolderSwappedForALinkAfterTheWalkIsNotFollowed) {
  const std::string victim = dir_ + "/victim";
  gWalked = dir_ + "/out";
  gSwap = dir_ + "/swap";
  std::filesystem::create_directory(victim);
  for (bool named : {false, true})
    for (bool commit : {true, false}) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") + (commit ? " commit" : " abandon"));
      std::filesystem::create_directory(gWalked);
      std::filesystem::create_symlink(victim, gSwap);
      std::ofstream(victim + "/t.txt") << "victim's";
      fpbase::AtomicFileTestHooks hooks;
      hooks.namedOnly = named;
      hooks.beforeCreate = SwapWalkedFolderForLink;
      fpbase::SetAtomicFileTestHooks(hooks);
      {
        fpbase::AtomicFile f(gWalked + "/t.txt");
        ASSERT_TRUE(f.open());
        fpbase::SetAtomicFileTestHooks({});
        ASSERT_TRUE(f.write("written"));
        if (commit) {
          ASSERT_TRUE(f.commit());
        } else {
          ASSERT_TRUE(f.close());
        }
      }
      // The names swapped: out is the link now, swap the folder walked.
      ASSERT_TRUE(std::filesystem::is_symlink(gWalked));
      EXPECT_EQ(Names(victim), std::set<std::string>{"t.txt"});
      EXPECT_EQ(Slurp(victim + "/t.txt"), "victim's");
      EXPECT_EQ(Names(gSwap), commit ? std::set<std::string>{"t.txt"} : std::set<std::string>());
      if (commit) {
        EXPECT_EQ(Slurp(gSwap + "/t.txt"), "written");
      }
      std::filesystem::remove(gWalked);
      std::filesystem::remove_all(gSwap);
    }
}

// Another AtomicFile's temporary, named by its tempPath() (a writer that takes
// a path), is written in place and put in place by its owner's commit, whether
// it has a name or none.
// What each commit syncs, by inode, and whether it is a folder.
std::vector<std::pair<ino_t, bool>> g_synced;
void RecordSync(int fd) {
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  g_synced.emplace_back(st.st_ino, S_ISDIR(st.st_mode));
}

// The owner's commit puts the inner writer's bytes in place and syncs that file and its
// folder, once each; the writer of an unnamed temporary syncs nothing.
TEST_F(AtomicFileTargets, AWriterGivenAnotherWritersTemporaryWritesItAndItsOwnerSyncsIt) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named);
    fpbase::AtomicFileTestHooks hooks;
    hooks.namedOnly = named;
    hooks.beforeSync = RecordSync;
    fpbase::SetAtomicFileTestHooks(hooks);
    g_synced.clear();
    const std::string target = dir_ + "/out.pdf";
    std::ofstream(target) << "old";
    fpbase::AtomicFile outer(target);
    ASSERT_TRUE(outer.open());
    ASSERT_TRUE(outer.close());
    {
      fpbase::AtomicFile inner(outer.tempPath());
      ASSERT_TRUE(inner.open());
      ASSERT_TRUE(inner.write("inner"));
      ASSERT_TRUE(inner.commit());
    }
    EXPECT_EQ(Slurp(target), "old");
    if (!named) {
      EXPECT_TRUE(g_synced.empty());
    }
    g_synced.clear();
    ASSERT_TRUE(outer.commit());
    EXPECT_EQ(Slurp(target), "inner");
    EXPECT_EQ(Names(dir_), std::set<std::string>{"out.pdf"});
    struct stat file {}, folder {};
    ASSERT_EQ(::stat(target.c_str(), &file), 0);
    ASSERT_EQ(::stat(dir_.c_str(), &folder), 0);
    const std::vector<std::pair<ino_t, bool>> expected{{file.st_ino, false}, {folder.st_ino, true}};
    EXPECT_EQ(g_synced, expected);
  }
}

// A file put in place in the scratch folder is not synced, nor is that folder; a file beside it
// in another folder, or in it once it is no longer the scratch folder, is.
TEST_F(AtomicFileTargets, FilesOfTheScratchFolderAreNotSynced) {
  fpbase::AtomicFileTestHooks hooks;
  hooks.beforeSync = RecordSync;
  fpbase::SetAtomicFileTestHooks(hooks);
  const std::string scratch = dir_ + "/scratch", kept = dir_ + "/kept";
  ASSERT_EQ(::mkdir(scratch.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(kept.c_str(), 0700), 0);
  fpbase::SetScratchFolder(scratch);
  const auto put = [](const std::string& path) {
    g_synced.clear();
    fpbase::AtomicFile f(path);
    EXPECT_TRUE(f.open() && f.write("bytes") && f.commit());
    EXPECT_EQ(Slurp(path), "bytes");
    return g_synced.size();
  };
  EXPECT_EQ(put(scratch + "/a.pdf"), 0u);
  EXPECT_EQ(put(scratch + "/a.pdf"), 0u);  // replacing one too
  EXPECT_EQ(put(kept + "/a.pdf"), 2u);
  fpbase::SetScratchFolder(std::string());
  EXPECT_EQ(put(scratch + "/b.pdf"), 2u);
  fpbase::SetAtomicFileTestHooks({});
}

// A file that its commit syncs is handed to the writing-back as it grows, each megabyte, also
// when another writer fills it in place; a file of the scratch folder, or one written in place
// into a scratch file's temporary, never is.
std::vector<ino_t> g_writtenBack;
void RecordWriteback(int fd) {
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  g_writtenBack.push_back(st.st_ino);
}

TEST_F(AtomicFileTargets, FilesASyncKeepsAreWrittenBackAsTheyGrow) {
  fpbase::AtomicFileTestHooks hooks;
  hooks.beforeWriteback = RecordWriteback;
  const std::string scratch = dir_ + "/scratch", kept = dir_ + "/kept";
  ASSERT_EQ(::mkdir(scratch.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(kept.c_str(), 0700), 0);
  fpbase::SetScratchFolder(scratch);
  const std::string block(256 * 1024, 'x');
  struct Case {
    std::string folder;
    bool named, inPlace;
    size_t blocks, handed;  // blocks of 256 KiB written, writing-backs started
  };
  const Case kCases[] = {
      {kept, false, false, 9, 2},   {kept, true, false, 9, 2},    {kept, false, true, 9, 2},
      {kept, true, true, 9, 2},     {kept, false, false, 3, 0},   {scratch, false, false, 9, 0},
      {scratch, true, false, 9, 0}, {scratch, false, true, 9, 0}, {scratch, true, true, 9, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.folder + (c.named ? " named" : " unnamed") + (c.inPlace ? " in place" : ""));
    hooks.namedOnly = c.named;
    fpbase::SetAtomicFileTestHooks(hooks);
    g_writtenBack.clear();
    const std::string target = c.folder + "/out.pdf";
    fpbase::AtomicFile outer(target);
    ASSERT_TRUE(outer.open());
    fpbase::AtomicFile inner(outer.tempPath());
    if (c.inPlace) {
      ASSERT_TRUE(outer.close() && inner.open());
    }
    fpbase::AtomicFile& writer = c.inPlace ? inner : outer;
    for (size_t i = 0; i < c.blocks; ++i) ASSERT_TRUE(writer.write(block));
    if (c.inPlace) {
      ASSERT_TRUE(inner.commit());
    }
    ASSERT_TRUE(outer.commit());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), c.blocks * block.size());
    EXPECT_EQ(g_writtenBack, std::vector<ino_t>(c.handed, st.st_ino));
  }
  fpbase::SetScratchFolder(std::string());
  fpbase::SetAtomicFileTestHooks({});
}

// A writer killed before its commit leaves nothing beside the file: its
// temporary never had a name.
TEST_F(AtomicFileTargets, AWriterKilledLeavesNoTemporary) {
  {
    fpbase::AtomicFile probe(dir_ + "/probe");
    ASSERT_TRUE(probe.open());
    if (!Names(dir_).empty()) GTEST_SKIP() << dir_ << " has no unnamed files (O_TMPFILE): the temporary is named";
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    fpbase::AtomicFile f(dir_ + "/out.pdf");
    if (f.open() && f.write(std::string(1 << 20, 'x'))) ::raise(SIGKILL);
    ::_exit(1);
  }
  int raw = 0;
  ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(raw));
  EXPECT_EQ(Names(dir_), std::set<std::string>());
}

// Missing folders are made on the way, a link leads where it leads, and what
// is no folder stays as it is.
TEST_F(AtomicFileTargets, MakeFoldersMakesWhatIsMissing) {
  std::filesystem::create_directory(dir_ + "/a");
  std::filesystem::create_symlink("a", dir_ + "/toa");
  std::ofstream(dir_ + "/f") << "x";
  EXPECT_TRUE(fpbase::MakeFolders(dir_ + "/toa/b/c/", 0700));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/a/b/c"));
  EXPECT_TRUE(fpbase::MakeFolders(dir_ + "/a/b/c", 0700));  // there already
  errno = 0;
  EXPECT_FALSE(fpbase::MakeFolders(dir_ + "/f/g", 0700));
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_FALSE(fpbase::MakeFolders(dir_ + "/f", 0700));
  EXPECT_EQ(errno, ENOTDIR);
}

// Reading walks as writing does, and never waits on a FIFO.
TEST_F(AtomicFileTargets, ReadingOpensOnlyARegularFile) {
  std::filesystem::create_directory(dir_ + "/a");
  std::ofstream(dir_ + "/a/f") << "text";
  std::filesystem::create_symlink("a/f", dir_ + "/link");
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir_ + "/fifo", dir_ + "/tofifo");
  struct Case {
    std::string path;
    int error;  // 0: reads "text"
  };
  const Case cases[] = {{dir_ + "/a/f", 0},         {dir_ + "/link", 0},           {dir_ + "/a/../link", 0},
                        {dir_ + "/a", EISDIR},      {dir_ + "/fifo", ENODEV},      {dir_ + "/tofifo", ENODEV},
                        {"/dev/null", ENODEV},      {dir_ + "/none", ENOENT},      {dir_ + "/a/f/x", ENOTDIR},
                        {"/proc/self/fd/0/x", ENOTDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    // Nothing waits, not even a FIFO that no one writes.
    const auto start = std::chrono::steady_clock::now();
    const int fd = fpbase::OpenForReading(c.path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    if (c.error) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error);
      continue;
    }
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    EXPECT_EQ(::read(fd, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "text");
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
  }
}

}  // namespace
