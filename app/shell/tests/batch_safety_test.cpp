// The built program as a careful user and an attacker would run it: whatever
// paths, signals, environments and packages it is given, it keeps every input
// and an old output byte for byte, says why it stopped, ends with the status of
// its cause and leaves no file behind. Every case runs in a sandbox of its own
// (home, XDG folders, runtime folder and TMPDIR).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "fptest/cpu_time.h"
#include "fptest/run_command.h"
#include "fpbase/lazy_library.h"
#include "hostile_project.h"
#include "protected_project.h"
#include "shell_test_util.h"
#include "shell/command_line.h"
#include "foundation/resource_strings.h"

namespace batch_safety_test {

namespace fs = std::filesystem;

namespace {

std::string Utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}
std::string Text(unsigned id) { return Utf8(FormpenLoadString(id)); }
std::string Leader() { return Text(21900); }

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
  return names;
}

const std::string kSample = FORMPEN_SOURCE_DIR "/examples/order_form.fpjx";
const std::string kSampleData = FORMPEN_SOURCE_DIR "/examples/order_form.csv";

// A sandbox: in/ holds the inputs (a project and its data), out/ the output
// folder with an old output, tmp/ the TMPDIR, run/ the runtime folder.
struct Sandbox {
  Sandbox() {
    char tmpl[] = "/tmp/batch_safetyXXXXXX";
    root = ::mkdtemp(tmpl);
    for (const char* sub : {"home", "config", "data", "state", "cache", "run", "tmp", "in", "out"})
      fs::create_directory(root + "/" + sub);
    fs::permissions(root + "/run", fs::perms::owner_all);
    fs::copy_file(kSample, project());
    fs::copy_file(kSampleData, data());
    Put(oldOutput(), "old output");
    env = {{"HOME", root + "/home"},          {"XDG_CONFIG_HOME", root + "/config"},
           {"XDG_DATA_HOME", root + "/data"}, {"XDG_STATE_HOME", root + "/state"},
           {"XDG_CACHE_HOME", root + "/cache"},
           {"XDG_RUNTIME_DIR", root + "/run"}, {"TMPDIR", root + "/tmp"},
           {"PATH", "/usr/bin:/bin"},         {"LANG", "C.UTF-8"}};
    if (const char* lsan = std::getenv("LSAN_OPTIONS")) env["LSAN_OPTIONS"] = lsan;
    inputs = {{project(), Slurp(project())}, {data(), Slurp(data())}};
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string project() const { return root + "/in/p.fpjx"; }
  std::string data() const { return root + "/in/d.csv"; }
  std::string out(const std::string& name = "") const { return root + "/out" + (name.empty() ? "" : "/" + name); }
  std::string oldOutput() const { return out("old.pdf"); }
  std::string tmp() const { return root + "/tmp"; }

  // Every input as it was, the output folder holding only what it held
  // (plus the names given), TMPDIR empty.
  void ExpectUntouched(const std::set<std::string>& added = {}) const {
    for (const auto& [path, bytes] : inputs) EXPECT_TRUE(Slurp(path) == bytes) << path;
    EXPECT_TRUE(Slurp(oldOutput()) == "old output");
    std::set<std::string> expected = outNames;
    expected.insert(added.begin(), added.end());
    EXPECT_EQ(Names(out()), expected);
    EXPECT_EQ(Names(tmp()), std::set<std::string>());
  }
  void Remember() { outNames = Names(out()); }

  std::string root;
  std::map<std::string, std::optional<std::string>> env;
  std::map<std::string, std::string> inputs;
  std::set<std::string> outNames{"old.pdf"};
};

struct Result {
  int status = -1;
  std::string out, err;
  double seconds = 0;  // processor time
  long peakKiB = 0;     // peak resident memory
};

struct Options {
  std::map<std::string, std::optional<std::string>> env;  // changes; nullopt unsets
  std::string cwd;
  std::string input;            // standard input (none: /dev/null)
  bool closeStandard = false;   // descriptors 0-2 closed
  bool closeStdout = false;     // descriptor 1 closed
  std::string stdoutPath;       // standard output to this file
  rlim_t fileSizeLimit = 0;
  std::string hiddenFile;       // a file the run sees as /dev/null (a mount namespace of its own)
  bool refuseGetrandom = false;  // a system call filter answers getrandom with ENOSYS
};

// A filter on the process and whatever it runs: getrandom answered with ENOSYS, as a sandbox
// of an older kernel's calls does; everything else allowed. False when it cannot be set.
bool RefuseGetrandom() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

std::vector<char*> Pointers(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (std::string& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

std::vector<std::string> Environment(const Sandbox& box, const Options& o) {
  auto env = box.env;
  for (const auto& [k, v] : o.env) env[k] = v;
  std::vector<std::string> list;
  for (const auto& [k, v] : env)
    if (v) list.push_back(k + "=" + *v);
  return list;
}

// Starts the program with the arguments and the sandbox's environment;
// inChild sets up the child's descriptors before the program runs.
pid_t Start(const Sandbox& box, std::vector<std::string> args, const Options& o,
            const std::function<void()>& inChild) {
  args.insert(args.begin(), FORMPEN_EXE);
  std::vector<std::string> env = Environment(box, o);
  pid_t pid = ::fork();
  if (pid == 0) {
    inChild();
    auto argv = Pointers(args);
    auto envp = Pointers(env);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 1000 + WTERMSIG(raw);  // never a status of the program
  return -1;
}

Result RunFormpen(const Sandbox& box, std::vector<std::string> args, const Options& o = {}) {
  const std::string outFile = box.root + "/stdout", errFile = box.root + "/stderr", inFile = box.root + "/stdin";
  Put(inFile, o.input);
  pid_t pid = Start(box, std::move(args), o, [&] {
    if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(127);
    if (!o.hiddenFile.empty() &&
        (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         ::mount("/dev/null", o.hiddenFile.c_str(), nullptr, MS_BIND, nullptr) != 0))
      ::_exit(127);
    if (o.refuseGetrandom && !RefuseGetrandom()) ::_exit(127);
    if (o.fileSizeLimit) {
      rlimit r{o.fileSizeLimit, o.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &r);
    }
    if (o.closeStandard) {
      ::close(0);
      ::close(1);
      ::close(2);
    } else {
      int in = ::open(o.input.empty() ? "/dev/null" : inFile.c_str(), O_RDONLY);
      int out = ::open(o.stdoutPath.empty() ? outFile.c_str() : o.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      if (o.closeStdout) ::close(1);
    }
  });
  Result r;
  int raw = 0;
  rusage usage {};
  ::wait4(pid, &raw, 0, &usage);
  // The processor time the run took: what a loaded machine does not stretch.
  r.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.peakKiB = usage.ru_maxrss;
  r.status = StatusOf(raw);
  r.out = o.stdoutPath.empty() ? Slurp(outFile) : std::string();
  r.err = Slurp(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  fs::remove(inFile);
  return r;
}

std::string Message(unsigned id, const std::string& detail = "") { return Leader() + Text(id) + detail + "\n"; }

// Whether the process holds a file without a name in the folder (what the
// kernel shows as "FOLDER/#INODE (deleted)").
bool WritesUnnamedIn(pid_t pid, const std::string& folder) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string to = fs::read_symlink(e.path(), ec).string();
    if (!ec && to.rfind(folder + "/#", 0) == 0 && to.find('/', folder.size() + 1) == std::string::npos) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------

TEST(BatchSafety, AnOutputThatIsAnInputAFolderOrASpecialFileIsNeverWritten) {
  Sandbox box;
  fs::create_hard_link(box.project(), box.root + "/in/hard.fpjx");
  fs::create_symlink(box.data(), box.out("to-data.csv"));
  ASSERT_EQ(::mkfifo(box.out("fifo").c_str(), 0600), 0);
  fs::create_symlink(box.out("fifo"), box.out("to-fifo"));
  fs::create_directory(box.out("folder"));
  // A socket and (as root) a character device of /dev/null's numbers, both in the sandbox only.
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = box.out("sock");
  std::strncpy(addr.sun_path, sockPath.c_str(), sizeof addr.sun_path - 1);
  const bool haveSocket = sockPath.size() < sizeof addr.sun_path &&
                          ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  const bool haveDevice = ::mknod(box.out("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  box.Remember();
  box.inputs[box.root + "/in/hard.fpjx"] = Slurp(box.project());

  struct Case {
    std::string output, cwd;
    unsigned message;
    std::string shown;  // the path as the message gives it
    bool run = true;
  };
  const Case cases[] = {
      {box.project(), "", 21911, box.project()},
      {"./p.fpjx", box.root + "/in", 21911, "./p.fpjx"},
      {"../in/./p.fpjx", box.out(), 21911, "../in/./p.fpjx"},
      {box.root + "/in/hard.fpjx", "", 21911, box.root + "/in/hard.fpjx"},
      {box.data(), "", 21911, box.data()},
      {box.out("to-data.csv"), "", 21911, box.out("to-data.csv")},
      {box.out("folder"), "", 21912, box.out("folder")},
      {box.out(), "", 21912, box.out()},
      {box.out("fifo"), "", 21913, box.out("fifo")},
      {box.out("to-fifo"), "", 21913, box.out("to-fifo")},
      {sockPath, "", 21913, sockPath, haveSocket},
      {box.out("device"), "", 21913, box.out("device"), haveDevice},
  };
  for (const Case& c : cases) {
    if (!c.run) continue;
    SCOPED_TRACE(c.output);
    Options o;
    o.cwd = c.cwd;
    Result r = RunFormpen(box, {"-d", box.project(), "-f", box.data(), "-o", c.output}, o);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, Message(c.message, c.shown));
    box.ExpectUntouched();
  }
  struct stat st {};
  ASSERT_EQ(::lstat(box.out("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  if (haveDevice) {
    ASSERT_EQ(::lstat(box.out("device").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  ::close(sock);
}

TEST(BatchSafety, ALinkAtTheOutputLeadsToTheFileReplacedAndAnyValidNameFits) {
  Sandbox box;
  fs::create_directory(box.out("real"));
  Put(box.out("real/target.pdf"), "old target");
  fs::create_symlink("real/target.pdf", box.out("link.pdf"));
  fs::create_symlink("real/new.pdf", box.out("dangling.pdf"));
  box.Remember();
  std::string japanese;
  for (int i = 0; i < 80; ++i) japanese += "帳";  // 240 bytes, 244 with ".pdf"
  const std::string longest(251, 'n');            // 255 bytes with ".pdf"
  struct Case {
    std::string output;   // as given
    std::string written;  // the file that holds the PDF afterwards
    std::set<std::string> added;
  };
  const Case cases[] = {
      {box.out("link.pdf"), box.out("real/target.pdf"), {}},
      {box.out("dangling.pdf"), box.out("real/new.pdf"), {}},
      {box.out(japanese + ".pdf"), box.out(japanese + ".pdf"), {japanese + ".pdf"}},
      {box.out(longest + ".pdf"), box.out(longest + ".pdf"), {longest + ".pdf"}},
  };
  std::set<std::string> added;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Result r = RunFormpen(box, {"-d", box.project(), "-o", c.output});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Slurp(c.written).rfind("%PDF-", 0), 0u);
    added.insert(c.added.begin(), c.added.end());
    box.ExpectUntouched(added);
    for (const std::string& name : Names(box.out("real"))) EXPECT_TRUE(name == "target.pdf" || name == "new.pdf") << name;
  }
  // The links are still links.
  EXPECT_TRUE(fs::is_symlink(box.out("link.pdf")));
  EXPECT_TRUE(fs::is_symlink(box.out("dangling.pdf")));
  // One byte more than a name may hold is the system's refusal, said as such.
  const std::string tooLong = box.out(std::string(252, 'n') + ".pdf");
  Result r = RunFormpen(box, {"-d", box.project(), "-o", tooLong});
  EXPECT_EQ(r.status, 104);
  EXPECT_EQ(r.err, Message(22004, tooLong + " (" + Text(21936) + ")"));
}

// A name that is no UTF-8 is refused with its bytes shown, and no file of
// another name (its bytes replaced) is written or read.
TEST(BatchSafety, ANameThatIsNoUtf8IsRefusedAndNamedAsGiven) {
  Sandbox box;
  const std::string bad = "x\xffy";
  const std::string shown = "x\\xFFy";
  Put(box.out("x\xef\xbf\xbdy.csv"), "a,b\n");
  box.Remember();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"-d", box.project(), "-o", box.out(bad + ".pdf")}, 104, Message(22004, box.out(shown + ".pdf"))},
      {{"-d", box.out(bad + ".fpjx"), "-o", box.out("o.pdf")}, 106, Message(22006, box.out(shown + ".fpjx"))},
      {{"-d", box.project(), "-f", box.out(bad + ".csv"), "-o", box.out("o.pdf")}, 101,
       Message(22001, box.out(shown + ".csv"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    Result r = RunFormpen(box, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message.substr(0, c.message.size() - 1) + " (" + Text(21947) + ")\n");
    box.ExpectUntouched();
  }
}

TEST(BatchSafety, EachCauseEndsWithItsOwnStatusAndMessage) {
  Sandbox box;
  const std::string root = box.root;
  fs::create_directory(root + "/open");
  fs::permissions(root + "/open", fs::perms::all);
  Put(root + "/in/d.xlsx", "PK\x03\x04");
  // A data file whose path is 300 characters long.
  std::string deep = root + "/in";
  while (deep.size() + 41 < 250) deep += "/" + std::string(40, 'd');
  fs::create_directories(deep);
  const std::string longData = deep + "/" + std::string(300 - deep.size() - 1 - 4, 'x') + ".csv";
  ASSERT_EQ(longData.size(), 300u);
  fs::copy_file(kSampleData, longData);
  // The sample with one byte of its first entry's compressed data changed:
  // the entry no longer inflates to what its CRC says.
  std::string crc = Slurp(kSample);
  ASSERT_EQ(crc.compare(0, 4, "PK\x03\x04"), 0);
  auto u16 = [&crc](size_t at) { return size_t(uint8_t(crc[at])) | size_t(uint8_t(crc[at + 1])) << 8; };
  const size_t dataStart = 30 + u16(26) + u16(28);
  const size_t packed = u16(18) | u16(20) << 16;
  crc[dataStart + packed / 2] = static_cast<char>(crc[dataStart + packed / 2] ^ 0x10);
  Put(root + "/in/crc.fpjx", crc);
  box.Remember();

  const std::string p = box.project(), o = box.out("new.pdf");
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;
    int status;
    std::string err;
  };
  const std::string runtime = Text(21910);
  const Case cases[] = {
      {{"-d", p, "-o", ""}, {}, 4, Message(21904)},
      {{"-d", p, "-p", ""}, {}, 4, Message(21904)},
      {{"-d", p, "-p", "SomeQueue", "-o", o}, {}, 3, Message(21903)},
      {{"-d", p, "-f", box.out(), "-o", o}, {}, 101, Message(22001, box.out() + " (" + Text(21941) + ")")},
      // Any other extension goes to the converter as text; zip bytes are none.
      {{"-d", p, "-f", root + "/in/d.xlsx", "-o", o}, {}, 101,
       "データファイルを変換できません（1）。\n" + root + "/in/d.xlsx\n" + Message(22001, root + "/in/d.xlsx")},
      {{"-d", p, "-f", root + "/in/none.csv", "-o", o}, {}, 101, Message(22001, root + "/in/none.csv (" + Text(21930) + ")")},
      {{"-d", root + "/in/crc.fpjx", "-o", o}, {}, 103, Leader() + Text(21901) + Text(22003) + root + "/in/crc.fpjx\n"},
      {{"-d", p, "-o", o}, {{"XDG_RUNTIME_DIR", root + "/none"}}, 1,
       Leader() + runtime + root + "/none (" + Text(21930) + ")\n"},
      {{"-d", p, "-o", o}, {{"XDG_RUNTIME_DIR", box.data()}}, 1,
       Leader() + runtime + box.data() + " (" + Text(21931) + ")\n"},
      {{"-d", p, "-o", o}, {{"XDG_RUNTIME_DIR", root + "/open"}}, 1,
       Leader() + runtime + root + "/open (" + Text(21934) + ")\n"},
      {{"-d", p, "-o", o}, {{"TMPDIR", root + "/none"}}, 104,
       Leader() + Text(21914) + root + "/none (" + Text(21930) + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + (c.env.empty() ? "" : c.env.begin()->first));
    Options opts;
    opts.env = c.env;
    Result r = RunFormpen(box, c.args, opts);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    box.ExpectUntouched();
  }
  // A long data path is a data path like any other.
  Result r = RunFormpen(box, {"-d", p, "-f", longData, "-o", o});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Slurp(o).find("%%EOF"), std::string::npos);
}

TEST(BatchSafety, AnotherInstanceRefusesOnlyTheJob) {
  Sandbox box;
  int lock = ::open((box.root + "/run/FormpenApplication.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  Result help = RunFormpen(box, {"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, Text(23000) + "\n");
  Result wrong = RunFormpen(box, {"-z"});
  EXPECT_EQ(wrong.status, 3);
  EXPECT_EQ(wrong.err, Message(21903));
  Result job = RunFormpen(box, {"-d", box.project(), "-o", box.out("new.pdf")});
  EXPECT_EQ(job.status, 2);
  EXPECT_EQ(job.err, Leader() + "アプリケーションは既に起動中です。二重起動はできません。\n");
  box.ExpectUntouched();
  ::close(lock);
}

TEST(BatchSafety, APasswordEntryAbandonedAtTheEndOfInput) {
  Sandbox box;
  const std::string locked = box.root + "/in/locked.fpjx";
  shelltest::SaveProtectedCopy(locked, u"s3cret");
  box.inputs[locked] = Slurp(locked);
  Result r = RunFormpen(box, {"-q", "-d", locked, "-o", box.out("new.pdf")});
  EXPECT_EQ(r.status, 106);
  EXPECT_EQ(r.err, Leader() + Text(21901) + Text(21918) + locked + "\n");
  box.ExpectUntouched();
}

TEST(BatchSafety, FullDisksSayWhichFolderIsFull) {
  Sandbox box;
  // A file size limit makes every write past it fail: the run's own
  // temporaries are the first to meet it.
  Options limited;
  limited.fileSizeLimit = 8 * 1024;
  Result r = RunFormpen(box, {"-d", box.project(), "-o", box.oldOutput()}, limited);
  EXPECT_EQ(r.status, 104);
  EXPECT_EQ(r.err.rfind(Leader(), 0), 0u) << r.err;
  EXPECT_NE(r.err.find(box.tmp()), std::string::npos) << r.err;
  box.ExpectUntouched();

  // A small file system of its own for the output folder (root only): two
  // pages of 4 KiB, the old output in one, too few for the new output.
  const std::string small = box.out("small");
  fs::create_directory(small);
  if (::mount("formpen-test", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8k") != 0)
    GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
  Put(small + "/old.pdf", "old output");
  Result full = RunFormpen(box, {"-d", box.project(), "-o", small + "/old.pdf"});
  EXPECT_EQ(Slurp(small + "/old.pdf"), "old output");
  EXPECT_EQ(Names(small), std::set<std::string>{"old.pdf"});
  ::umount2(small.c_str(), MNT_DETACH);
  EXPECT_EQ(full.status, 104);
  EXPECT_EQ(full.err, Message(22004, small + "/old.pdf (" + Text(21935) + ")"));
  // A read-only TMPDIR is the temporary folder's fault, not the project's.
  ASSERT_EQ(::mount("formpen-test", small.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=16k"), 0);
  Options readOnly;
  readOnly.env = {{"TMPDIR", small}};
  Result ro = RunFormpen(box, {"-d", box.project(), "-o", box.oldOutput()}, readOnly);
  ::umount2(small.c_str(), MNT_DETACH);
  EXPECT_EQ(ro.status, 104);
  EXPECT_EQ(ro.err, Leader() + Text(21914) + small + " (" + Text(21937) + ")\n");
  fs::remove(small);
  box.ExpectUntouched();
}

// A package bigger unpacked than the limit, and one of more entries than a package may hold
// (100,000 empty files: 13 MB unpacking to nothing), each refused with the limit it meets.
TEST(BatchSafety, AZipBombIsRefusedBeforeItIsUnpacked) {
  Sandbox box;
  const std::string bomb = box.root + "/in/bomb.fpjx", many = box.root + "/in/many.fpjx";
  // 5 GiB of zeros as the paper, in a package of about 5 MB.
  const std::string make = "python3 '" FORMPEN_SOURCE_DIR "/tools/fixtures/make_zip_bomb.py' '" + kSample + "' '" +
                           bomb + "' 5120";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ASSERT_LT(fs::file_size(bomb), 6u << 20);
  const std::string entries = "python3 -c \"import shutil, sys, zipfile\n"
                              "shutil.copy(sys.argv[1], sys.argv[2])\n"
                              "z = zipfile.ZipFile(sys.argv[2], 'a')\n"
                              "for i in range(100000): z.writestr('Formpen/Doc000/e%d' % i, '')\n"
                              "z.close()\" '" + kSample + "' '" + many + "'";
  ASSERT_EQ(std::system(entries.c_str()), 0);
  const struct {
    std::string path;
    int limit;
  } cases[] = {{bomb, 21915}, {many, 21923}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    box.inputs[c.path] = Slurp(c.path);
    Result r = RunFormpen(box, {"-d", c.path, "-o", box.oldOutput()});
    EXPECT_EQ(r.status, 103);
    EXPECT_EQ(r.err, Leader() + Text(21901) + Text(c.limit) + c.path + "\n");
    EXPECT_LT(r.seconds, 2.0 * fptest::kSanitizerSlowdown);
  }
  box.ExpectUntouched();
}

// Without libcrypto (its file hidden from the run) no PDF can be had: the job and the print end
// 104 with the library and why it cannot be loaded, never the writer's "Memory Not Enough Error".
TEST(BatchSafety, WithoutLibcryptoThePdfsFailureNamesTheLibrary) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hide the library in a mount namespace";
  Sandbox box;
  Options hidden;
  hidden.hiddenFile = fpbase::cryptoLibrary().file();
  std::vector<std::vector<std::string>> jobs = {{"-d", box.project(), "-f", box.data(), "-o", box.out("new.pdf")}};
  if (std::system("lpstat -p FormpenPDF >/dev/null 2>&1") == 0)
    jobs.push_back({"-d", box.project(), "-f", box.data(), "-p", "FormpenPDF"});
  for (const std::vector<std::string>& job : jobs) {
    SCOPED_TRACE(job.back());
    Result r = RunFormpen(box, job, hidden);
    EXPECT_EQ(r.status, 104);
    // The loader's line first, then the failure with the same reason.
    const std::string lead = hidden.hiddenFile + " could not be loaded: ";
    ASSERT_EQ(r.err.rfind(lead, 0), 0u) << r.err;
    const std::string reason = r.err.substr(lead.size(), r.err.find('\n') - lead.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(r.err, lead + reason + "\n" + Leader() + Text(21902) + Text(21924) + hidden.hiddenFile + " (" + reason +
                         ")\n");
  }
  box.ExpectUntouched();
}

// With the kernel's random bytes refused (getrandom answered with ENOSYS by a filter), no key,
// vector or file identifier can be had: an output with passwords, linearized or not, ends 104
// with why, never a bare "PDF output failed"; the old output stays. One without passwords needs
// none and is written.
TEST(BatchSafety, WithoutRandomBytesAProtectedPdfsFailureSaysWhy) {
  Sandbox box;
  Options refused;
  refused.refuseGetrandom = true;
  struct Case {
    const char* what;
    bool passwords, linearize;
  };
  const Case cases[] = {{"passwords", true, false}, {"passwords, linearized", true, true}, {"none", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string project = box.project();
    if (c.passwords) {
      project = box.root + "/in/" + (c.linearize ? "linearized" : "plain") + ".fpjx";
      shelltest::SaveCopyWithPdfPasswords(project, u"s3cret", c.linearize);
      box.inputs[project] = Slurp(project);
    }
    Result r = RunFormpen(
        box, {"-d", project, "-k", "s3cret", "-f", box.data(), "-o", c.passwords ? box.oldOutput() : box.out("new.pdf")},
        refused);
    if (!c.passwords) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 104);
    EXPECT_EQ(r.err, Message(21902, Text(21926) + "getrandom (" + std::strerror(ENOSYS) + ")"));
  }
  box.ExpectUntouched({"new.pdf"});
}

// More records than the objects a PDF may hold can take (2,200,000 rows for the sample, whose
// records take four objects each) are refused as soon as the second record is written, with the
// limit and the records that fit: carried on from what qpdf counts in outputs of 10 and 20
// records, that many fit and not 1,100 more would (some objects are kept for the end).
TEST(BatchSafety, MoreRecordsThanAPdfCanHoldAreRefusedAtOnce) {
  if (!fptest::HaveCommand("qpdf")) GTEST_SKIP() << "needs qpdf to count a PDF's objects";
  Sandbox box;
  auto writeRows = [&](long rows) {
    std::ofstream csv(box.data(), std::ios::binary);
    for (long i = 0; i < rows; ++i) csv << "N" << i << ",45296," << i % 10 << ",1\n";
  };
  auto objects = [&](long rows) {
    writeRows(rows);
    const std::string pdf = box.out("n" + std::to_string(rows) + ".pdf");
    EXPECT_EQ(RunFormpen(box, {"-d", box.project(), "-f", box.data(), "-o", pdf}).status, 0);
    const fptest::CommandOutput listed = fptest::RunCommand("qpdf --show-xref " + fptest::ShellQuote(pdf));
    fs::remove(pdf);
    return static_cast<long>(std::count(listed.text.begin(), listed.text.end(), '\n'));
  };
  const long ten = objects(10), twenty = objects(20);
  const long each = (twenty - ten) / 10;
  ASSERT_GT(each, 0);
  writeRows(2200000);
  box.inputs.erase(box.data());
  Result r = RunFormpen(box, {"-d", box.project(), "-f", box.data(), "-o", box.out("new.pdf")});
  EXPECT_EQ(r.status, 104);
  const std::string lead = Leader() + Text(21902);
  ASSERT_EQ(r.err.rfind(lead, 0), 0u) << r.err;
  const std::string limit = r.err.substr(lead.size());
  const std::string text = Text(21925);
  const std::string before = text.substr(0, text.find("%d")), between = text.substr(text.find("%d") + 2, text.rfind("%d") - text.find("%d") - 2);
  EXPECT_EQ(limit.rfind(before + "8388607" + between, 0), 0u) << r.err;
  const long fit = std::atol(limit.substr(before.size() + 7 + between.size()).c_str());
  // Object 0 is the table's first entry: 8,388,606 numbered objects at most.
  EXPECT_LE(ten + (fit - 10) * each, 8388606L) << fit;
  EXPECT_GT(ten + (fit + 1100 - 10) * each, 8388606L) << fit;
  EXPECT_EQ(limit, before + "8388607" + between + std::to_string(fit) + "\n");
  // The data is read, two records written, and no more (the whole run took a minute).
  EXPECT_LT(r.seconds, 20.0 * fptest::kSanitizerSlowdown);
  box.ExpectUntouched();
}

// A million attributes on the document element (a project of 2.4 MB) are
// refused as an unreadable project before the XML parser compares any two.
TEST(BatchSafety, AMillionAttributesOnOneElementAreRefusedAtOnce) {
  Sandbox box;
  const std::string crowded = box.root + "/in/crowded.fpjx";
  std::string attributes;
  for (int i = 0; i < 1000000; ++i) attributes += " a" + std::to_string(i) + "=\"v\"";
  shelltest::RewriteSampleProject(crowded, {{"<pw:document ", "<pw:document" + attributes + " "}});
  box.inputs[crowded] = Slurp(crowded);
  Result r = RunFormpen(box, {"-d", crowded, "-o", box.oldOutput()});
  EXPECT_EQ(r.status, 103);
  EXPECT_EQ(r.err.rfind(Leader() + Text(21901) + Text(22003) + crowded + "\n" +
                            "XML parse error: too many attributes on one element", 0),
            0u)
      << r.err;
  EXPECT_LT(r.seconds, 2.0 * fptest::kSanitizerSlowdown);
  box.ExpectUntouched();
}

// The same project in encodings libxml2 would read past the attribute scan: after
// UTF-8's byte order mark with the declaration naming UTF-7 (its markup in UTF-7's
// base64), and in EBCDIC labelled with a name ICU does not know; and a DTD giving
// an element 1,024 attributes by default, written 20,000 times. Each is refused
// as an unreadable project with its reason, at once.
TEST(BatchSafety, ProjectsPastTheAttributeScanAreRefusedAtOnce) {
  std::string attributes;
  for (int i = 0; i < 100000; ++i) attributes += " a" + std::to_string(i) + "=\"v\"";
  const shelltest::TextPairs crowd = {{"<pw:document ", "<pw:document" + attributes + " "}};
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // UTF-7 of every character but letters, digits, spaces and line ends in base64.
  auto utf7 = [declaration](const std::string& xml) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(xml.substr(declaration.size()));
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto direct = [](char16_t c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '\n';
    };
    std::string out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-7\"?>";
    for (int32_t i = 0; i < text.length();) {
      if (direct(text.charAt(i))) {
        out += static_cast<char>(text.charAt(i++));
        continue;
      }
      uint32_t bits = 0;
      int count = 0;
      out += '+';
      for (; i < text.length() && !direct(text.charAt(i)); ++i) {
        bits = (bits << 16) | text.charAt(i);
        for (count += 16; count >= 6; count -= 6) out += kDigits[(bits >> (count - 6)) & 63];
      }
      if (count) out += kDigits[(bits << (6 - count)) & 63];
      out += '-';
    }
    return out;
  };
  auto ebcdic = [declaration](const std::string& xml) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8("<?xml version=\"1.0\" encoding=\"EBCDIC-US\"?>" + xml.substr(declaration.size()));
    std::string out(static_cast<size_t>(text.length()) * 2, '\0');
    out.resize(static_cast<size_t>(text.extract(0, text.length(), out.data(), static_cast<uint32_t>(out.size()), "ibm-37")));
    return out;
  };
  std::string dtd = "<!DOCTYPE pw:root [<!ATTLIST e";
  for (int i = 0; i < 1024; ++i) dtd += " d" + std::to_string(i) + " CDATA \"v\"";
  dtd += ">]>";
  std::string elements;
  for (int i = 0; i < 20000; ++i) elements += "<e/>";
  struct Case {
    const char* name;
    shelltest::TextPairs replacements;
    std::function<std::string(const std::string&)> recode;
    std::string reason;
  };
  const Case cases[] = {
      {"utf7.fpjx", crowd, utf7, "XML parse error: too many attributes on one element"},
      {"utf7-plain.fpjx", {}, utf7, ""},
      {"ebcdic-us.fpjx", crowd, ebcdic, "XML parse error: unsupported encoding EBCDIC-US"},
      {"defaults.fpjx", {{declaration, declaration + dtd}, {"</pw:root>", elements + "</pw:root>"}}, nullptr,
       "XML parse error: too many attributes with defaults on element e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    const std::string project = box.root + "/in/" + c.name;
    shelltest::RewriteSampleProject(project, c.replacements, {}, c.recode);
    box.inputs[project] = Slurp(project);
    Result r = RunFormpen(box, {"-d", project, "-o", box.oldOutput()});
    if (c.reason.empty()) {
      // The sample itself in UTF-7 is read as written.
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 103);
    EXPECT_EQ(r.err.rfind(Leader() + Text(21901) + Text(22003) + project + "\n" + c.reason, 0), 0u) << r.err;
    EXPECT_LT(r.seconds, 1.0 * fptest::kSanitizerSlowdown);
    box.ExpectUntouched();
  }
}

// A DTD giving 16 namespace declarations by default to each of 1,000 element names, then
// 100,000 such elements in the project (the project fuzz entry's seed, a package after the byte
// that picks its form): the job runs in a fraction of a second and within 200 MB.
TEST(BatchSafety, DefaultedNamespacesOfManyNamesRunInTime) {
  Sandbox box;
  const std::string project = box.root + "/in/hoisted.fpjx";
  const std::string seed = Slurp(FORMPEN_SOURCE_DIR "/app/document/fuzz/slow/project/xmlns_hoisted_1000names_x100000");
  ASSERT_GT(seed.size(), 1u);
  Put(project, seed.substr(1));
  box.inputs[project] = Slurp(project);
  Result r = RunFormpen(box, {"-d", project, "-o", box.oldOutput()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_LT(r.seconds, 2.0 * fptest::kSanitizerSlowdown);
  if (!fptest::kAddressSanitizer) {
    EXPECT_LT(r.peakKiB, 200L * 1024);
  }
}

// A link another user (nobody) left on the way to the output, as a folder of
// its path or at its name, in a folder others may write (sticky or not), is not
// followed: the job ends naming it, and the file it leads to, or the file a
// dangling one would make, stays as it was. The user's own links there write
// through as before. A data file is not read through such a link either.
TEST(BatchSafety, ALinkOfAnotherUserInASharedFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user (nobody)";
  Sandbox box;
  const std::string shared = box.out("shared"), plain = box.out("plain"), mine = box.root + "/mine";
  // A folder of nobody's own (0755) in the sticky one: nobody may put anything there.
  const std::string theirs = shared + "/nb";
  fs::create_directory(shared);
  fs::create_directory(plain);
  fs::create_directory(mine);
  fs::create_directory(theirs);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(plain.c_str(), 0777), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  Put(box.out("victim"), "precious");
  Put(mine + "/out.pdf", "precious too");
  struct Link {
    std::string link, to;
    uid_t owner;
  };
  for (const Link& l : {Link{shared + "/out.pdf", box.out("victim"), 65534},
                        Link{shared + "/dangling.pdf", box.out("made.pdf"), 65534},
                        Link{shared + "/mine.pdf", box.out("mine.pdf"), 0},
                        Link{shared + "/sub", mine, 65534},
                        Link{shared + "/mysub", mine, 0},
                        Link{plain + "/out.pdf", box.out("victim"), 65534},
                        Link{plain + "/sub", mine, 65534},
                        Link{shared + "/d.csv", box.data(), 65534},
                        Link{theirs + "/out.pdf", box.out("victim"), 65534},
                        Link{theirs + "/sub", mine, 65534},
                        Link{theirs + "/d.csv", box.data(), 65534},
                        Link{theirs + "/mine.pdf", box.out("mine.pdf"), 0},
                        Link{shared + "/p.fpjx", box.project(), 65534}}) {
    fs::create_symlink(l.to, l.link);
    ASSERT_EQ(::lchown(l.link.c_str(), l.owner, l.owner), 0);
  }
  ASSERT_EQ(::chmod(box.data().c_str(), 0600), 0);
  box.inputs[box.out("victim")] = "precious";
  box.inputs[mine + "/out.pdf"] = "precious too";
  box.Remember();
  struct Case {
    std::string output;   // -o
    std::string refused;  // the link named; empty: written through to written
    std::string written;
  };
  const Case cases[] = {{shared + "/out.pdf", shared + "/out.pdf", ""},
                        {shared + "/dangling.pdf", shared + "/dangling.pdf", ""},
                        {shared + "/sub/out.pdf", shared + "/sub", ""},
                        {plain + "/out.pdf", plain + "/out.pdf", ""},
                        {plain + "/sub/out.pdf", plain + "/sub", ""},
                        {theirs + "/out.pdf", theirs + "/out.pdf", ""},
                        {theirs + "/sub/out.pdf", theirs + "/sub", ""},
                        {shared + "/mine.pdf", "", box.out("mine.pdf")},
                        {theirs + "/mine.pdf", "", box.out("mine.pdf")},
                        {shared + "/mysub/new.pdf", "", mine + "/new.pdf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Result r = RunFormpen(box, {"-d", box.project(), "-o", c.output});
    if (!c.refused.empty()) {
      EXPECT_EQ(r.status, 104);
      EXPECT_EQ(r.err, Message(22004, c.output + " (" + Text(21942) + c.refused + ")"));
      box.ExpectUntouched();
      EXPECT_EQ(Names(mine), (std::set<std::string>{"out.pdf"}));
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Slurp(c.written).rfind("%PDF-", 0), 0u);
      fs::remove(c.written);
    }
  }
  EXPECT_EQ(Names(shared), (std::set<std::string>{"out.pdf", "dangling.pdf", "mine.pdf", "sub", "mysub", "d.csv", "nb",
                                                 "p.fpjx"}));
  EXPECT_EQ(Names(plain), (std::set<std::string>{"out.pdf", "sub"}));
  EXPECT_EQ(Names(theirs), (std::set<std::string>{"out.pdf", "sub", "d.csv", "mine.pdf"}));
  // The data through nobody's link: refused, nothing of it in any PDF.
  for (const std::string& data : {shared + "/d.csv", theirs + "/d.csv"}) {
    SCOPED_TRACE(data);
    Result r = RunFormpen(box, {"-d", box.project(), "-f", data, "-o", box.out("o.pdf")});
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.err, Message(22001, data + " (" + Text(21942) + data + ")"));
    box.ExpectUntouched();
  }
  // The caches and settings in nobody's folder, where nobody's links lead to
  // folders of the user's: nothing made or written there, the run as without.
  const std::string myCache = box.root + "/mycache", mySettings = box.root + "/mysettings";
  fs::create_directory(myCache);
  fs::create_directory(mySettings);
  Put(myCache + "/font-index", "the user's");
  for (const Link& l : {Link{theirs + "/Formpen", myCache, 65534}, Link{theirs + "/Corvane", mySettings, 65534}}) {
    fs::create_symlink(l.to, l.link);
    ASSERT_EQ(::lchown(l.link.c_str(), l.owner, l.owner), 0);
  }
  Options o;
  o.env["XDG_CACHE_HOME"] = theirs;
  o.env["XDG_CONFIG_HOME"] = theirs;
  Result r = RunFormpen(box, {"-d", box.project(), "-o", box.out("o.pdf")}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(box.out("o.pdf")).rfind("%PDF-", 0), 0u);
  EXPECT_EQ(Names(myCache), std::set<std::string>{"font-index"});
  EXPECT_EQ(Slurp(myCache + "/font-index"), "the user's");
  EXPECT_EQ(Names(mySettings), std::set<std::string>());
  fs::remove(box.out("o.pdf"));
  // The project through nobody's link, named or in a link file: not opened, nothing written.
  ASSERT_EQ(::chmod(box.project().c_str(), 0600), 0);
  const std::string ridura = box.root + "/in/p.ridura";
  Put(ridura, shared + "/p.fpjx\n");
  box.inputs[ridura] = Slurp(ridura);
  for (const std::string& project : {shared + "/p.fpjx", ridura}) {
    SCOPED_TRACE(project);
    r = RunFormpen(box, {"-d", project, "-o", box.out("o.pdf")});
    EXPECT_EQ(r.status, 106);
    EXPECT_EQ(r.err, Leader() + Text(21901) + " " + shared + "/p.fpjx (" + Text(21942) + shared + "/p.fpjx)\n");
    box.ExpectUntouched();
  }
}

// A link file naming a FIFO that no one writes, or one that is itself a FIFO,
// ends the job at once as a project that cannot be opened.
TEST(BatchSafety, ALinkFileNamingAFifoIsRefusedAtOnce) {
  Sandbox box;
  const std::string fifo = box.root + "/in/fifo.fpjx", fifoLink = box.root + "/in/fifo.ridura";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(fifoLink.c_str(), 0600), 0);
  const std::string ridura = box.root + "/in/x.ridura";
  Put(ridura, fifo + "\n");
  struct Case {
    std::string project, named;
  };
  for (const Case& c : {Case{ridura, fifo}, Case{fifoLink, fifoLink}, Case{fifo, fifo}}) {
    SCOPED_TRACE(c.project);
    pid_t pid = Start(box, {"-d", c.project, "-o", box.out("x.pdf")}, {}, [&] {
      int null = ::open("/dev/null", O_RDWR);
      int err = ::open((box.root + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(err, 2);
    });
    // The run ends by itself within a second, or is ended once it plainly waits.
    int raw = 0;
    const auto start = std::chrono::steady_clock::now();
    while (::waitpid(pid, &raw, WNOHANG) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
      ::usleep(10 * 1000);
    // A run that waits for a writer never ends by itself: a generous bound holds on a loaded machine.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), 30.0);
    if (::waitpid(pid, &raw, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &raw, 0);
    }
    EXPECT_EQ(StatusOf(raw), 106);
    EXPECT_EQ(Slurp(box.root + "/stderr"), Leader() + Text(21901) + " " + c.named + "\n");
    fs::remove(box.root + "/stderr");
    box.ExpectUntouched();
  }
}

// A link file of another user (nobody) in a sticky folder gets no line of the
// user's; and a link put at the link file's name while the run waits for its
// data (nobody's, to the user's 0600 file) leads nowhere: the line goes only
// into the user's own link file as it was read.
TEST(BatchSafety, TheLinkFilesLineGoesOnlyToTheUsersOwnFileAsItWasRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave files of another user (nobody)";
  Sandbox box;
  const std::string shared = box.root + "/shared", victim = box.root + "/in/victim";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  Put(victim, "precious");
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  box.inputs[victim] = "precious";
  const std::string fifo = box.root + "/in/late.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string data = Slurp(box.data());
  for (bool theirs : {true, false}) {
    SCOPED_TRACE(theirs ? "their link file" : "the user's own link file");
    const std::string ridura = shared + "/job.ridura", read = shared + "/read.ridura";
    Put(ridura, box.project() + "\n");
    if (theirs) {
      ASSERT_EQ(::chown(ridura.c_str(), 65534, 65534), 0);
    }
    pid_t pid = Start(box, {"-d", ridura, "-f", fifo, "-o", box.out("o.pdf")}, {}, [] {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    });
    // Once the output's temporary is made the link file was read; then the swap.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!WritesUnnamedIn(pid, box.out()) && Names(box.out()) == box.outNames &&
           std::chrono::steady_clock::now() < deadline)
      ::usleep(20 * 1000);
    fs::rename(ridura, read);
    fs::create_symlink(victim, ridura);
    ASSERT_EQ(::lchown(ridura.c_str(), 65534, 65534), 0);
    {
      std::ofstream feed(fifo, std::ios::binary);
      feed << data;
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    EXPECT_EQ(StatusOf(raw), 0);
    EXPECT_EQ(Slurp(box.out("o.pdf")).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(Slurp(read), box.project() + "\n" + (theirs ? "" : box.out("o.pdf") + "\n"));
    fs::remove(box.out("o.pdf"));
    fs::remove(ridura);
    fs::remove(read);
    box.ExpectUntouched();
  }
}

// The user's own 0600 output whose access-control list lets one other user
// (nobody) in, written again: the new file has the same list (getfacl), so its
// group is kept out as before.
TEST(BatchSafety, AnOutputKeepsItsAccessList) {
  Sandbox box;
  const std::string output = box.out("acl.pdf");
  Put(output, "old");
  ASSERT_EQ(::chmod(output.c_str(), 0600), 0);
  if (std::system(("setfacl -m u:nobody:rw,g::- '" + output + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no access-control lists here";
  auto list = [&] {
    fptest::CommandOutput r = fptest::RunCommand("getfacl -cp '" + output + "' 2>/dev/null");
    return r.text;
  };
  const std::string before = list();
  ASSERT_NE(before.find("user:nobody:rw-"), std::string::npos) << before;
  Result r = RunFormpen(box, {"-d", box.project(), "-o", output});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(output).rfind("%PDF-", 0), 0u);
  EXPECT_EQ(list(), before);
  fs::remove(output);
  box.ExpectUntouched();
}

// The sample zipped again with zip64 records (zip -fz) writes the PDF the
// sample writes: its pages, each as the sample's.
// Two outputs of the sandbox alike by what probe reads of them and by their text; both removed.
void ExpectAlikeAndRemove(const Sandbox& box, const std::string& one, const std::string& other,
                          const std::function<std::string(const std::string&)>& probe) {
  EXPECT_NE(probe(box.out(one)), "");
  EXPECT_EQ(probe(box.out(one)), probe(box.out(other)));
  EXPECT_EQ(fptest::RunCommand("pdftotext '" + box.out(one) + "' -").text,
            fptest::RunCommand("pdftotext '" + box.out(other) + "' -").text);
  fs::remove(box.out(one));
  fs::remove(box.out(other));
}

TEST(BatchSafety, TheSampleZippedWithZip64RecordsWritesItsPages) {
  if (std::system("zip -v >/dev/null 2>&1") != 0 || std::system("pdfinfo -v >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "zip or pdfinfo is not installed";
  Sandbox box;
  const std::string unpacked = box.root + "/unpacked", zipped = box.root + "/in/fz.fpjx";
  fs::create_directory(unpacked);
  ASSERT_EQ(std::system(("cd '" + unpacked + "' && unzip -q '" + box.project() + "' && zip -q -r -fz '" + zipped +
                         "' Formpen").c_str()),
            0);
  ASSERT_NE(Slurp(zipped).find("PK\x06\x06"), std::string::npos);
  Result plain = RunFormpen(box, {"-d", box.project(), "-o", box.out("plain.pdf")});
  Result fz = RunFormpen(box, {"-d", zipped, "-o", box.out("fz.pdf")});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(fz.status, 0) << fz.err;
  auto pages = [](const std::string& pdf) {
    return fptest::RunCommand("pdfinfo '" + pdf + "' | grep ^Pages:").text;
  };
  ExpectAlikeAndRemove(box, "fz.pdf", "plain.pdf", pages);
  fs::remove(zipped);
  box.ExpectUntouched();
}

// A face in the user's own fonts folder named as the sample's text face, whose maxp counts
// more glyphs than its widths and outlines hold, is passed over: the job writes its pages
// with the faces it takes when no such face is there.
TEST(BatchSafety, AFaceWhoseGlyphCountPassesItsTablesIsPassedOver) {
  const std::string ipa = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
  if (!fs::exists(ipa) || std::system("/usr/bin/python3 -c 'import fontTools' 2>/dev/null") != 0 ||
      std::system("pdffonts -v >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "IPAMincho, fontTools or pdffonts is not installed";
  Sandbox box;
  Result plain = RunFormpen(box, {"-d", box.project(), "-o", box.out("plain.pdf")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string fonts = box.root + "/data/fonts";
  fs::create_directory(fonts);
  const fptest::CommandOutput made = fptest::RunCommand(
      "/usr/bin/python3 '" FORMPEN_SOURCE_DIR "/tools/fixtures/shell/broken_face.py' '" + ipa + "' '" + fonts +
      "/broken.ttf' 'ＭＳ 明朝' 2>&1");
  ASSERT_EQ(made.status, 0) << made.text;
  // The font configuration of the run sees the face under that family.
  std::string seen = "XDG_DATA_HOME='" + box.root + "/data' HOME='" + box.root + "/home' XDG_CACHE_HOME='" +
                     box.root + "/cache' fc-list :family='ＭＳ 明朝' file";
  ASSERT_NE(fptest::RunCommand(seen).text.find("broken.ttf"), std::string::npos);
  Result r = RunFormpen(box, {"-d", box.project(), "-o", box.out("broken.pdf")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // pdffonts' lines without their subset tags and object numbers.
  auto faces = [](const std::string& pdf) {
    return fptest::RunCommand("pdffonts '" + pdf + "' | tail -n +3 | sed -e 's/^[A-Z]\\{6\\}+//' -e 's/ *[0-9]* *0$//'")
        .text;
  };
  ExpectAlikeAndRemove(box, "broken.pdf", "plain.pdf", faces);
  box.ExpectUntouched();
}

// A face in the user's own fonts folder named as the sample's text face that cannot give the
// glyphs its cmap maps (a glyph count below them, CharStrings holding one outline, loca offsets
// running backwards or past glyf, composites whose component lies past the count, names itself
// or its partner in a ring, or nests deeper than the subset embeds) lacks those characters:
// another face draws the merged text, with a variation selector in it too. One whose .notdef
// cannot be had still embeds, and so does one nesting as deep as the subset takes. The same on
// a file system that refuses to map the fonts folder's files.
TEST(BatchSafety, GlyphsAFaceCannotGiveComeFromAnotherFace) {
  const std::string ipa = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
  const std::string cff = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  if (!fs::exists(ipa) || !fs::exists(cff) || std::system("/usr/bin/python3 -c 'import fontTools' 2>/dev/null") != 0 ||
      std::system("pdftoppm -v >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "IPAMincho, Noto Sans CJK, fontTools or pdftoppm is not installed";
  // Whether the face's own glyphs draw the text (and so it is embedded), where every glyph its
  // cmap maps tells.
  enum Draws { kOtherFaces, kItself, kEither };
  struct Case {
    const std::string& source;
    const char* lie;
    Draws draws = kEither;
  };
  const Case cases[] = {{ipa, "nest-32", kItself},
                        {ipa, "nest-33", kOtherFaces},
                        {ipa, "nest-34", kOtherFaces},
                        {ipa, "1"},
                        {ipa, "20"},
                        {cff, "charstrings-1"},
                        {ipa, "loca-backwards"},
                        {ipa, "loca-past-glyf"},
                        {ipa, "composite-past"},
                        {ipa, "composite-self"},
                        {ipa, "composite-ring"},
                        {ipa, "glyph0-past"}};
  // The dark pixels inside the Customer box of the first page, clear of its frame.
  const auto customer = [](const std::string& pdf) {
    int dark = 0;
    for (int n : shelltest::DarkPixelsByRow(pdf, 1, 3680 + 80, 2520 + 80, 10080 - 80, 2960 - 80)) dark += n;
    return dark;
  };
  const std::string records = Slurp(kSampleData), name = records.substr(0, records.find(','));
  ASSERT_EQ(name, "Aoki Trading");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lie);
    Sandbox box;
    Result plain = RunFormpen(box, {"-d", box.project(), "-f", box.data(), "-o", box.out("plain.pdf")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const int sound = customer(box.out("plain.pdf"));
    ASSERT_GT(sound, 0);
    const std::string fonts = box.root + "/data/fonts";
    fs::create_directory(fonts);
    const fptest::CommandOutput made = fptest::RunCommand(
        "/usr/bin/python3 '" FORMPEN_SOURCE_DIR "/tools/fixtures/shell/broken_face.py' '" + c.source + "' '" +
        fonts + "/lying.ttf' 'ＭＳ 明朝' " + c.lie + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.text;
    const std::string seen = "XDG_DATA_HOME='" + box.root + "/data' HOME='" + box.root + "/home' XDG_CACHE_HOME='" +
                             box.root + "/cache' fc-list :family='ＭＳ 明朝' file";
    ASSERT_NE(fptest::RunCommand(seen).text.find("lying.ttf"), std::string::npos);
    // The name followed by a character with a variation selector (葛 and VS17).
    const std::string selector = box.root + "/in/selector.csv";
    Put(selector, name + " 葛\xF3\xA0\x84\x80" + records.substr(name.size()));
    const std::string refusal = box.root + "/refused";
    for (const bool refused : {false, true}) {
      SCOPED_TRACE(refused ? "mapping refused" : "mapped");
      Options o;
      if (refused) {
        std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        o.env = {{"LD_PRELOAD", REFUSE_MMAP_SHIM},
                 {"FORMPEN_REFUSE_MMAP_UNDER", fonts + "/"},
                 {"FORMPEN_REFUSE_MMAP_MARK", refusal},
                 {"ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0"}};
      }
      Result r = RunFormpen(box, {"-d", box.project(), "-f", box.data(), "-o", box.out("lying.pdf")}, o);
      EXPECT_EQ(fs::exists(refusal), refused);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_NE(fptest::RunCommand("pdftotext -f 1 -l 1 '" + box.out("lying.pdf") + "' -").text.find(name),
                std::string::npos);
      const bool ownFace =
          fptest::RunCommand("pdffonts '" + box.out("lying.pdf") + "'").text.find("BrokenFace") != std::string::npos;
      if (c.draws != kEither) {
        EXPECT_EQ(ownFace, c.draws == kItself);
      }
      // Drawn whole by another face: about as much ink as the sound face gives.
      if (c.draws != kItself) {
        EXPECT_GT(customer(box.out("lying.pdf")), sound / 2);
      }
      Result withSelector = RunFormpen(box, {"-d", box.project(), "-f", selector, "-o", box.out("selector.pdf")}, o);
      EXPECT_EQ(withSelector.status, 0) << withSelector.err;
      EXPECT_EQ(withSelector.err, "");
      EXPECT_NE(fptest::RunCommand("pdftotext -f 1 -l 1 '" + box.out("selector.pdf") + "' -").text.find(name + " 葛"),
                std::string::npos);
      fs::remove(box.out("selector.pdf"));
      fs::remove(box.out("lying.pdf"));
      fs::remove(refusal);
    }
    fs::remove(selector);
    fs::remove(box.out("plain.pdf"));
    box.ExpectUntouched();
  }
}

// The output replacing a file of another user (nobody) has the mode the umask
// gives, never the old file's set-id bits; over the user's own file it keeps
// that file's mode.
TEST(BatchSafety, TheOutputTakesNoModeFromAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave a file of another user (nobody)";
  Sandbox box;
  const std::string open = box.out("open");
  fs::create_directory(open);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  struct Case {
    mode_t old;
    uid_t owner;
    mode_t expected;
  };
  const mode_t mask = ::umask(027);
  for (const Case& c : {Case{0666, 65534, 0640}, Case{06777, 65534, 0640}, Case{0600, 0, 0600}}) {
    SCOPED_TRACE(std::to_string(c.old));
    const std::string pdf = open + "/o.pdf";
    Put(pdf, "old");
    ASSERT_EQ(::chown(pdf.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(pdf.c_str(), c.old), 0);
    Result r = RunFormpen(box, {"-d", box.project(), "-o", pdf});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(Slurp(pdf).rfind("%PDF-", 0), 0u);
  }
  ::umask(mask);
}

// What a file in a cache folder was: its bytes, owner, mode and times (taken before
// the bytes are read).
struct CacheEntry {
  std::string bytes;
  uid_t owner = 0;
  mode_t mode = 0;
  int64_t accessed = 0, modified = 0;
  bool operator==(const CacheEntry& o) const {
    return bytes == o.bytes && owner == o.owner && mode == o.mode && accessed == o.accessed &&
           modified == o.modified;
  }
};

std::map<std::string, CacheEntry> CacheEntries(const std::string& folder) {
  std::map<std::string, CacheEntry> out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    CacheEntry c;
    c.owner = st.st_uid, c.mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode)) {  // a folder's access time is its listing's, this one's too
      c.accessed = int64_t(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec;
      c.bytes = Slurp(e.path());
      const timespec times[2] = {st.st_atim, st.st_mtim};  // as it was before this read
      ::utimensat(AT_FDCWD, e.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    c.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out[e.path().string()] = c;
  }
  return out;
}

// Gives a file an access time before its modification time, so that a read of it is seen.
void AgeAccessTime(const std::string& path) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  timespec times[2] = {st.st_mtim, st.st_mtim};
  times[0].tv_sec -= 100;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Runs the job with o and expects a PDF, no message, and every entry under folder as
// it was (access times too where reads show in them).
void ExpectJobLeavesUnchanged(Sandbox& box, const std::string& folder, const Options& o, const std::string& out,
                              bool readsShow) {
  const auto before = CacheEntries(folder);
  Result r = RunFormpen(box, {"-d", box.project(), "-o", out}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Slurp(out).rfind("%PDF-", 0), 0u);
  const auto now = CacheEntries(folder);
  ASSERT_EQ(now.size(), before.size());
  for (const auto& [path, entry] : before) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(now.count(path));
    CacheEntry e = now.at(path);
    if (!readsShow) e.accessed = entry.accessed;
    EXPECT_TRUE(e == entry);
  }
}

// A cache folder of another user's (nobody's, 0755, with a valid font index and font
// folders of their own) is neither read nor written: the job runs as without it and
// nothing there changes. The user's own cache folder that others may read is made 0700.
TEST(BatchSafety, AnotherUsersCacheFolderIsNeitherReadNorWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave a cache folder of another user (nobody)";
  Sandbox box;
  const std::string cache = box.root + "/cache/Formpen";
  Result r = RunFormpen(box, {"-d", box.project(), "-o", box.out("a.pdf")});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(fs::exists(cache + "/font-index"));
  ASSERT_TRUE(fs::exists(cache + "/font-folders"));
  ASSERT_EQ(::chmod(cache.c_str(), 0755), 0);
  r = RunFormpen(box, {"-d", box.project(), "-o", box.out("b.pdf")});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(cache.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // The same folder and files, now nobody's, as if they had made them.
  std::vector<std::string> paths{cache};
  for (const auto& e : fs::recursive_directory_iterator(cache)) paths.push_back(e.path().string());
  for (const std::string& p : paths) {
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(p.c_str(), fs::is_directory(p) ? 0755 : 0644), 0);
    if (!fs::is_directory(p)) AgeAccessTime(p);
  }
  // Whether a read shows in the access time here (relatime).
  const std::string probe = box.root + "/probe";
  Put(probe, "x");
  AgeAccessTime(probe);
  const struct stat before = [&] {
    struct stat s {};
    ::stat(probe.c_str(), &s);
    return s;
  }();
  Slurp(probe);
  struct stat after {};
  ::stat(probe.c_str(), &after);
  const bool readsShow = after.st_atim.tv_sec != before.st_atim.tv_sec;

  ExpectJobLeavesUnchanged(box, cache, Options(), box.out("c.pdf"), readsShow);
  ASSERT_EQ(::stat(cache.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_uid, 65534u);
}

// Settings folders that another user (nobody) made first in a shared XDG_CONFIG_HOME,
// with their settings file and registry store: neither read nor written, the job runs
// as on a first start and says nothing. The user's own settings folders are made 0700,
// the user's own store in them is read and another user's settings file there is not.
TEST(BatchSafety, AnotherUsersSettingsFoldersAreNeitherReadNorWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave settings folders of another user (nobody)";
  Sandbox box;
  Result r = RunFormpen(box, {"-d", box.project(), "-o", box.out("a.pdf")});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  for (const char* f : {"/Corvane", "/Corvane/Formpen", "/Corvane/Formpen/5.0"}) {
    ASSERT_EQ(::stat((box.root + "/config" + f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << f;
  }
  const auto accessed = [](const std::string& path) {
    struct stat s {};
    ::stat(path.c_str(), &s);
    return int64_t(s.st_atim.tv_sec) * 1000000000 + s.st_atim.tv_nsec;
  };
  // Whether a read shows in the access time here (relatime).
  const std::string probe = box.root + "/probe";
  Put(probe, "x");
  AgeAccessTime(probe);
  const int64_t probeBefore = accessed(probe);
  Slurp(probe);
  const bool readsShow = accessed(probe) != probeBefore;

  const std::string shared = box.root + "/shared";
  fs::create_directories(shared + "/Corvane/Formpen/5.0");
  fs::create_directories(shared + "/Formpen");
  Put(shared + "/Corvane/Formpen/5.0/PWSettings.xml", "nobody's settings");
  Put(shared + "/Formpen/registry.xml", "<registry>nobody's store");
  for (const auto& e : fs::recursive_directory_iterator(shared)) {
    const std::string p = e.path().string();
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(p.c_str(), fs::is_directory(p) ? 0755 : 0644), 0);
    if (!fs::is_directory(p)) AgeAccessTime(p);
  }
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  Options o;
  o.env["XDG_CONFIG_HOME"] = shared;
  ExpectJobLeavesUnchanged(box, shared, o, box.out("b.pdf"), readsShow);

  if (!readsShow) GTEST_SKIP() << "reads do not show in the access times here";
  const std::string mine = box.root + "/config/Formpen/registry.xml",
                    nobodys = box.root + "/config/Corvane/Formpen/5.0/PWSettings.xml";
  fs::create_directory(box.root + "/config/Formpen");
  Put(mine, "<registry/>\n");
  Put(nobodys, "nobody's settings");
  ASSERT_EQ(::chown(nobodys.c_str(), 65534, 65534), 0);
  AgeAccessTime(mine);
  AgeAccessTime(nobodys);
  const int64_t mineBefore = accessed(mine), nobodysBefore = accessed(nobodys);
  r = RunFormpen(box, {"-d", box.project(), "-o", box.out("c.pdf")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(accessed(mine), mineBefore);
  EXPECT_EQ(accessed(nobodys), nobodysBefore);
  EXPECT_EQ(Slurp(nobodys), "nobody's settings");
}

// The images of a PDF, as pdfimages lists them.
int ImageCount(const std::string& pdf) {
  FILE* p = ::popen(("pdfimages -list '" + pdf + "' 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  int lines = 0;
  for (int c; (c = std::fgetc(p)) != EOF;)
    if (c == '\n') ++lines;
  return ::pclose(p) == 0 ? lines - 2 : -1;
}

// A project's own data path widens no picture folder: naming a missing file
// at the root, a way up to it, or a real file the user never loaded, its
// stored values put no outside picture into the PDF. The picture's folder is
// trusted once the user gives that data file with -f.
TEST(BatchSafety, AProjectsDataPathWidensNoPictureFolder) {
  if (std::system("pdfimages -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdfimages is not installed";
  Sandbox box;
  fs::create_directory(box.root + "/secret");
  const std::string picture = box.root + "/secret/picture.png";
  fs::copy_file(FORMPEN_SOURCE_DIR "/app/pageobjects/tests/data/golden/images_96.png", picture);
  const std::string data = box.root + "/secret/data.csv";
  Put(data, "picture.png,A\r\n");
  struct Case {
    std::string dataPath, value;
  };
  const Case cases[] = {
      {"/x.csv", picture.substr(1)},
      {"/x.csv", picture},
      {"../../../../../../../../x.csv", picture.substr(1)},
      {data, "picture.png"},
      {data, picture},
  };
  const std::string hostile = box.root + "/in/hostile.fpjx";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataPath + " " + c.value);
    shelltest::MakeHostileProject(hostile, c.dataPath, c.value);
    const std::string pdf = box.out("o.pdf");
    Result r = RunFormpen(box, {"-d", hostile, "-o", pdf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ImageCount(pdf), 0);
  }
  // The data file the user gives lends its folder.
  shelltest::MakeHostileProject(hostile, "", "");
  Result r = RunFormpen(box, {"-d", hostile, "-f", data, "-o", box.out("o.pdf")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ImageCount(box.out("o.pdf")), 1);
}

// A project's own source path lends no trust either: absolute, relative or up
// and out of the package's folder, a picture beside the file it names stays out
// of the PDF. The package the user opened lends its folder, also when it is
// named relative to the working folder.
TEST(BatchSafety, AProjectsSourcePathWidensNoPictureFolder) {
  if (std::system("pdfimages -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdfimages is not installed";
  Sandbox box;
  const std::string png = FORMPEN_SOURCE_DIR "/app/pageobjects/tests/data/golden/images_96.png";
  const std::string outside = box.root + "/outside";
  fs::create_directories(outside);
  fs::create_directories(box.root + "/in/sub");
  fs::copy_file(png, outside + "/secret.png");
  fs::copy_file(png, box.root + "/in/sub/secret.png");
  struct Case {
    std::string sourcePath, value;
  };
  const Case cases[] = {
      {outside + "/x.pdf", "secret.png"},
      {outside + "/x.pdf", outside + "/secret.png"},
      {"sub/x.pdf", "secret.png"},
      {"../outside/x.pdf", "secret.png"},
      {"../outside/x.pdf", outside + "/secret.png"},
  };
  const std::string hostile = box.root + "/in/hostile.fpjx";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sourcePath + " " + c.value);
    shelltest::MakeHostileProject(hostile, "", c.value, c.sourcePath);
    Result r = RunFormpen(box, {"-d", hostile, "-o", box.out("o.pdf")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ImageCount(box.out("o.pdf")), 0);
  }
  // The same picture beside the package goes in, by either name.
  fs::copy_file(png, box.root + "/in/secret.png");
  for (const std::string& value : {std::string("secret.png"), box.root + "/in/secret.png"}) {
    SCOPED_TRACE(value);
    shelltest::MakeHostileProject(hostile, "", value, outside + "/x.pdf");
    Options inPackageFolder;
    inPackageFolder.cwd = box.root + "/in";
    for (const std::string& project : {hostile, std::string("hostile.fpjx")}) {
      Result r = RunFormpen(box, {"-d", project, "-o", box.out("o.pdf")}, inPackageFolder);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ImageCount(box.out("o.pdf")), 1) << project;
    }
  }
}

// Runs the program on a terminal; waits until it has written `until`, then
// sends the signal. Answers the status and whether the terminal echoes again.
struct TerminalRun {
  int status = -1;
  bool echoBefore = true, echoAfter = false;
  std::string shown;
};
TerminalRun RunOnTerminal(const Sandbox& box, std::vector<std::string> args, const std::string& until, int signal) {
  TerminalRun t;
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return t;
  const std::string slaveName = ::ptsname(master);
  int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  pid_t pid = Start(box, std::move(args), {}, [&] {
    ::setsid();
    int tty = ::open(slaveName.c_str(), O_RDWR);
    ::ioctl(tty, TIOCSCTTY, 0);
    ::dup2(tty, 0);
    ::dup2(tty, 1);
    ::dup2(tty, 2);
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (t.shown.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{master, POLLIN, 0};
    if (::poll(&pfd, 1, 200) > 0) {
      char buf[512];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      t.shown.append(buf, static_cast<size_t>(n));
    }
  }
  ::usleep(100 * 1000);
  termios mode {};
  ::tcgetattr(slave, &mode);
  t.echoBefore = (mode.c_lflag & ECHO) != 0;
  ::kill(pid, signal);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  t.status = StatusOf(raw);
  ::tcgetattr(slave, &mode);
  t.echoAfter = (mode.c_lflag & ECHO) != 0;
  ::close(slave);
  ::close(master);
  return t;
}

TEST(BatchSafety, SignalsRestoreTheTerminalRemoveTheRunsFilesAndKeepTheOldOutput) {
  Sandbox box;
  const std::string locked = box.root + "/in/locked.fpjx";
  shelltest::SaveProtectedCopy(locked, u"s3cret");
  box.inputs[locked] = Slurp(locked);
  // The prompt's last line (the terminal turns its line ends into CR LF).
  const std::string prompt = Text(22500);
  const std::string lastLine = prompt.substr(prompt.rfind('\n') + 1);
  for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    // At the password prompt, the echo off.
    TerminalRun t = RunOnTerminal(box, {"-q", "-d", locked, "-o", box.oldOutput()}, lastLine, signal);
    EXPECT_NE(t.shown.find(lastLine), std::string::npos) << t.shown;
    EXPECT_FALSE(t.echoBefore);
    EXPECT_TRUE(t.echoAfter);
    EXPECT_EQ(t.status, 128 + signal);
    box.ExpectUntouched();
  }
  // In the middle of the job: the project unpacked, the output's temporary
  // made, the data still to come from a FIFO that nobody writes.
  const std::string fifo = box.root + "/in/late.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (int signal : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(signal);
    pid_t pid = Start(box, {"-d", box.project(), "-f", fifo, "-o", box.oldOutput()}, {}, [] {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    });
    // Waits for the output's temporary: without a name beside the output, or
    // with one where the file system keeps no unnamed files.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto unnamed = [&] { return WritesUnnamedIn(pid, box.out()); };
    while (!unnamed() && Names(box.out()) == box.outNames && std::chrono::steady_clock::now() < deadline)
      ::usleep(20 * 1000);
    const bool noName = unnamed();
    EXPECT_TRUE(noName || Names(box.out()).size() == box.outNames.size() + 1);
    if (noName) {
      EXPECT_EQ(Names(box.out()), box.outNames);
    }
    EXPECT_FALSE(Names(box.tmp()).empty());
    ::kill(pid, signal);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    if (signal == SIGKILL) {
      // No handler runs: the old output stays, and an unnamed temporary went with the process.
      EXPECT_EQ(StatusOf(raw), 1000 + SIGKILL);
      if (noName) {
        EXPECT_EQ(Names(box.out()), box.outNames);
      }
      EXPECT_EQ(Slurp(box.oldOutput()), "old output");
      continue;
    }
    EXPECT_EQ(StatusOf(raw), 128 + signal);
    box.ExpectUntouched();
  }
}

// A run killed outright (SIGKILL) in the middle of a protected project's PDF
// leaves its folder with the project in the clear; the next start removes it,
// and only it: not the folder of a run still going, one whose lock is held, nor
// another user's.
TEST(BatchSafety, TheNextStartRemovesTheFolderOfARunKilledOutright) {
  Sandbox box;
  const std::string locked = box.root + "/in/locked.fpjx";
  shelltest::SaveProtectedCopy(locked, u"s3cret");
  const std::string fifo = box.root + "/in/late.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto startWaiting = [&] {
    return Start(box, {"-d", locked, "-k", "s3cret", "-f", fifo, "-o", box.out("x.pdf")}, {}, [] {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    });
  };
  // What lies below TMPDIR, folders with what they hold.
  auto files = [&] {
    std::set<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator i(box.tmp(), ec), end; !ec && i != end; i.increment(ec))
      if (i->is_regular_file(ec)) found.insert(fs::relative(i->path(), box.tmp()).string());
    return found;
  };
  // Waits for a run's unpacked project (files in a folder other than those
  // given) and for the run to wait on its data: the output's temporary is
  // there (a named one), or a thread of the run sits in an open (of the FIFO,
  // whose writer never comes) at two looks in a row.
  auto waitForWork = [&](pid_t pid, const std::set<std::string>& others) {
    auto inOpen = [&] {
      std::error_code ec;
      for (fs::directory_iterator t("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && t != end;
           t.increment(ec)) {
        std::ifstream in(t->path() / "syscall");
        long number = -1;
        if (in >> number && number == SYS_openat) return true;
      }
      return false;
    };
    int seen = 0;
    auto ready = [&] {
      size_t n = 0;
      for (const std::string& f : files())
        if (!others.count(fs::path(f).begin()->string())) ++n;
      seen = inOpen() ? seen + 1 : 0;
      return n > 0 && (Names(box.out()).size() >= 2 || seen >= 2);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready() && std::chrono::steady_clock::now() < deadline) ::usleep(20 * 1000);
  };
  const pid_t killed = startWaiting();
  waitForWork(killed, {});
  const std::set<std::string> left = files();
  ASSERT_FALSE(left.empty());
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);
  EXPECT_EQ(files(), left);
  const std::string killedFolder = *Names(box.tmp()).begin();
  for (const std::string& f : Names(box.out()))
    if (f != "old.pdf") fs::remove(box.out(f));  // the output's temporary, not the run folder's business

  // Folders that stay: a dead run's whose lock someone holds, another user's, a live run's.
  const std::string heldFolder = box.tmp() + "/formpen-run-999999-1-Abc123";
  fs::create_directory(heldFolder);
  Put(heldFolder + "/kept", "x");
  const int held = ::open(heldFolder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::set<std::string> staying{fs::path(heldFolder).filename().string()};
  if (::geteuid() == 0) {
    const std::string theirs = box.tmp() + "/formpen-run-999998-1-Abc123";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    staying.insert(fs::path(theirs).filename().string());
  }
  std::set<std::string> others = staying;
  others.insert(killedFolder);
  const pid_t live = startWaiting();
  waitForWork(live, others);
  std::set<std::string> folders = Names(box.tmp());
  EXPECT_EQ(folders.count(killedFolder), 0u) << "the killed run's folder is still there";
  for (const std::string& f : staying) EXPECT_EQ(folders.count(f), 1u) << f;
  EXPECT_EQ(folders.size(), staying.size() + 1);  // and the live run's own
  for (const std::string& f : files()) EXPECT_NE(f.rfind(killedFolder, 0), 0u) << f;

  // A run of another session (its own runtime folder) beside the live one
  // leaves the live one's folder alone.
  Options otherSession;
  otherSession.env["XDG_RUNTIME_DIR"] = box.root + "/run2";
  fs::create_directory(box.root + "/run2");
  fs::permissions(box.root + "/run2", fs::perms::owner_all);
  Result r = RunFormpen(box, {"-d", box.project(), "-o", box.out("o.pdf")}, otherSession);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Names(box.tmp()), folders);
  ::kill(live, SIGTERM);
  ::waitpid(live, nullptr, 0);
  ::close(held);
  for (const std::string& f : staying) fs::remove_all(box.tmp() + "/" + f);
  fs::remove(box.out("o.pdf"));
  box.ExpectUntouched();
}

// Without XDG_RUNTIME_DIR, what another user (nobody) put at formpen-UID in a
// shared sticky TMPDIR (their folder open to all, their link to a folder of
// theirs, their file) stops neither a job nor the window: the lock lives in the
// user's own cache folder, where a second job is refused while the window runs
// and a second window start hands its file over; nothing reaches the plant.
TEST(BatchSafety, APlantedRuntimeFolderStopsNoRunAndGetsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave files of another user (nobody)";
  Sandbox box;
  const std::string shared = box.root + "/shared", theirs = box.root + "/theirs";
  const std::string planted = shared + "/formpen-" + std::to_string(::getuid());
  const std::string socket = box.root + "/cache/Formpen/run/FormpenApplication.sock";
  fs::create_directory(shared);
  fs::create_directory(theirs);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  Options o;
  o.env = {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", shared}, {"QT_QPA_PLATFORM", "offscreen"}};
  const std::function<void()> plants[] = {
      [&] { fs::create_directory(planted); ::chmod(planted.c_str(), 0777); },
      [&] { fs::create_symlink(theirs, planted); },
      [&] { Put(planted, ""); },
  };
  for (const auto& plant : plants) {
    plant();
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    SCOPED_TRACE(fs::is_symlink(fs::symlink_status(planted)) ? "link" : fs::is_directory(planted) ? "folder" : "file");
    Result job = RunFormpen(box, {"-d", box.project(), "-o", box.out("new.pdf")}, o);
    EXPECT_EQ(job.status, 0) << job.err;
    EXPECT_EQ(Slurp(box.out("new.pdf")).rfind("%PDF-", 0), 0u);
    fs::remove(box.out("new.pdf"));
    // The window holds the lock: its socket appears in the user's folder (one
    // a window ended by a signal left is no sign).
    fs::remove(socket);
    pid_t window = Start(box, {box.project()}, o, [] {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(fs::symlink_status(socket)) && std::chrono::steady_clock::now() < deadline) ::usleep(20 * 1000);
    ASSERT_TRUE(fs::is_socket(socket));
    Result second = RunFormpen(box, {"-d", box.project(), "-o", box.out("new.pdf")}, o);
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, Leader() + "アプリケーションは既に起動中です。二重起動はできません。\n");
    Result handed = RunFormpen(box, {box.project()}, o);
    EXPECT_EQ(handed.status, 0) << handed.err;
    ::kill(window, SIGTERM);
    int raw = 0;
    ::waitpid(window, &raw, 0);
    EXPECT_EQ(StatusOf(raw), 128 + SIGTERM);
    EXPECT_TRUE(fs::is_empty(theirs));
    if (fs::is_directory(fs::symlink_status(planted))) { EXPECT_TRUE(fs::is_empty(planted)); }
    struct stat st {};
    ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    fs::remove_all(planted);
    box.ExpectUntouched();
  }
}

// A new output in a folder whose default access-control list closes others
// out (as `setfacl -d -m u::rwx,g::rwx,o::---` makes it) is closed to them as
// every other program's new file there is: the umask does not open it.
TEST(BatchSafety, ANewOutputTakesItsFoldersDefaultList) {
  Sandbox box;
  const std::string folder = box.out("closed");
  fs::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
  if (std::system(("setfacl -d -m u::rwx,g::rwx,o::--- '" + folder + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no access-control lists here";
  const mode_t mask = ::umask(022);
  Result r = RunFormpen(box, {"-d", box.project(), "-o", folder + "/out.pdf"});
  ::umask(mask);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string list = fptest::RunCommand("getfacl -cp '" + folder + "/out.pdf' 2>/dev/null").text;
  EXPECT_NE(list.find("other::---"), std::string::npos) << list;
  EXPECT_NE(list.find("group::rw-"), std::string::npos) << list;
  struct stat st {};
  ASSERT_EQ(::stat((folder + "/out.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  fs::remove_all(folder);
  box.ExpectUntouched();
}

// The window ended by a signal leaves no copy of its documents' paper behind.
TEST(BatchSafety, ASignalEndingTheWindowRemovesItsTemporaryFiles) {
  Sandbox box;
  Options o;
  o.env["QT_QPA_PLATFORM"] = "offscreen";
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    pid_t pid = Start(box, {box.project()}, o, [] {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    });
    // The opened project's paper copy appears below TMPDIR.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto holdsAFile = [&] {
      std::error_code ec;
      for (fs::recursive_directory_iterator i(box.tmp(), ec), end; !ec && i != end; i.increment(ec))
        if (i->is_regular_file(ec)) return true;
      return false;
    };
    while (!holdsAFile() && std::chrono::steady_clock::now() < deadline) ::usleep(20 * 1000);
    EXPECT_TRUE(holdsAFile());
    ::kill(pid, signal);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    EXPECT_EQ(StatusOf(raw), 128 + signal);
    box.ExpectUntouched();
  }
}

TEST(BatchSafety, StandardStreams) {
  Sandbox box;
  const std::string lock = box.root + "/run/FormpenApplication.lock";
  // Closed streams: the texts go nowhere, never into a file the run opens;
  // the usage that reached no one is a failure, a job's own status stays.
  Options closed;
  closed.closeStandard = true;
  EXPECT_EQ(RunFormpen(box, {"-h"}, closed).status, 104);
  EXPECT_EQ(RunFormpen(box, {"-d", box.project(), "-o", box.project()}, closed).status, 5);
  EXPECT_EQ(RunFormpen(box, {"-d", box.root + "/in/none.fpjx", "-o", box.out("new.pdf")}, closed).status, 106);
  EXPECT_EQ(Slurp(lock), "");
  box.ExpectUntouched();
  // Standard output alone closed: said on the error stream; a job that
  // writes nothing there succeeds.
  Options noOut;
  noOut.closeStdout = true;
  Result help = RunFormpen(box, {"-h"}, noOut);
  EXPECT_EQ(help.status, 104);
  EXPECT_EQ(help.err, Message(21917));
  Result job = RunFormpen(box, {"-d", box.project(), "-o", box.out("closed.pdf")}, noOut);
  EXPECT_EQ(job.status, 0) << job.err;
  EXPECT_TRUE(fs::exists(box.out("closed.pdf")));
  // A text that cannot be written is a failure.
  Options full;
  full.stdoutPath = "/dev/full";
  Result r = RunFormpen(box, {"-h"}, full);
  EXPECT_EQ(r.status, 104);
  EXPECT_EQ(r.err, Message(21917));
}

TEST(BatchSafety, ABatchJobWritesNoSettingsItDidNotChange) {
  Sandbox box;
  const std::string pdfSettings = box.root + "/data/Formpen/PDFSettings.ini";
  const std::string settings = box.root + "/config/Corvane/Formpen/5.0/PWSettings.xml";
  for (int round = 0; round < 2; ++round) {
    Result r = RunFormpen(box, {"-d", box.project(), "-o", box.out("new.pdf")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(pdfSettings));
    EXPECT_FALSE(fs::exists(settings));
  }
  // Files that exist keep their bytes and their time.
  Put(pdfSettings, "[General]\r\nVersion=4\r\n");
  ASSERT_EQ(::chmod(pdfSettings.c_str(), 0444), 0);
  struct stat before {};
  ::stat(pdfSettings.c_str(), &before);
  ::usleep(20 * 1000);
  Result r = RunFormpen(box, {"-d", box.project(), "-o", box.out("new.pdf")});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat after {};
  ::stat(pdfSettings.c_str(), &after);
  EXPECT_EQ(Slurp(pdfSettings), "[General]\r\nVersion=4\r\n");
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);
  // HOME unset or relative: nothing lands at the root or in the working folder.
  fs::create_directory(box.root + "/work");
  for (std::optional<std::string> home : {std::optional<std::string>(), std::optional<std::string>("rel")}) {
    Options o;
    o.env = {{"HOME", home}};
    o.cwd = box.root + "/work";
    Result h = RunFormpen(box, {"-d", box.project(), "-o", box.out("new.pdf")}, o);
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(Names(box.root + "/work"), std::set<std::string>());
  }
  box.ExpectUntouched({"new.pdf"});
}

// The read-me's exit statuses and switches are the program's.
TEST(BatchSafety, TheReadmeAgreesWithTheProgramsTables) {
  std::istringstream readme(Slurp(FORMPEN_SOURCE_DIR "/README.md"));
  std::map<int, std::string> rows;  // status -> its text in the read-me
  std::set<std::string> switches;
  bool statuses = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == "| status | meaning |") statuses = true;
    if (line.empty()) statuses = false;
    if (statuses && line.size() > 2 && std::isdigit(static_cast<unsigned char>(line[2])))
      rows[std::stoi(line.substr(2))] = line;
    if (line.rfind("| `-", 0) == 0)
      for (size_t at = line.find("`-"); at != std::string::npos && at < line.find(" |", 2); at = line.find("`-", at + 1))
        switches.insert(line.substr(at + 1, 2));
  }
  // Every status of the program's table has its row, with the message the program gives.
  std::set<int> program{0, kExitWindowMode, kExitAlreadyRunning};
  for (const ExitStatusEntry& e : ExitStatusTable()) {
    program.insert(e.status);
    ASSERT_TRUE(rows.count(e.status)) << "status " << e.status << " missing from the read-me";
  }
  for (const auto& [status, line] : rows) {
    SCOPED_TRACE(line);
    if (status >= 128) continue;  // the signals' row
    EXPECT_TRUE(program.count(status));
    // A quoted message is the resource text of a code with that status.
    const size_t open = line.find("(\"");
    if (open == std::string::npos) continue;
    const size_t close = line.find('"', open + 2);
    const std::string quoted = line.substr(open + 2, close - open - 2);
    bool found = quoted == "アプリケーションは既に起動中です。二重起動はできません。" && status == kExitAlreadyRunning;
    for (const ExitStatusEntry& e : ExitStatusTable())
      if (e.status == status && Text(static_cast<unsigned>(e.code)) == quoted) found = true;
    EXPECT_TRUE(found) << quoted;
  }
  EXPECT_TRUE(rows.count(128 + SIGINT) || rows.count(128)) << "the signals' row";
  // Every switch of the read-me is taken by the parser (and "-h"/"-?" give help).
  for (const std::string& s : switches) {
    SCOPED_TRACE(s);
    CPWCommandLineInfo info;
    info.ParseCommandLine({s});
    EXPECT_NE(info.m_nFirstError, static_cast<unsigned>(pwcmd::kWrongOption));
  }
  for (const char* s : {"-d", "-o", "-f", "-p", "-k", "-q", "-h", "-?"}) EXPECT_TRUE(switches.count(s)) << s;
}

}  // namespace

}  // namespace batch_safety_test
