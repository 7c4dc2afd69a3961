// Where the formpen program takes its modules and its libraries' files from: only folders of the
// user's or root's that no one else may write, and a window module only once its file is whole;
// and where a run keeps its temporary files: in a folder no one else can move away.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "foundation/resource_strings.h"
#include "fptest/run_command.h"
#include "shell_test_util.h"

namespace program_folders_test {

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kUser = 1000;     // the user who runs the program
constexpr uid_t kOther = 65534;   // nobody: another user who may write a shared folder

void Give(const std::string& path, uid_t uid, mode_t mode) {
  ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A new folder of root's under /tmp that everyone may read.
std::string RootOpenToAll(const std::string& name) {
  std::string tmpl = "/tmp/" + name + "XXXXXX";
  const std::string root = ::mkdtemp(tmpl.data());
  Give(root, 0, 0755);
  return root;
}

// A copy of the program in the folder that the user can run wherever the build tree lies.
std::string ProgramIn(const std::string& folder) {
  const std::string program = folder + "/formpen";
  fs::copy_file(FORMPEN_EXE, program);
  Give(program, 0, 0755);
  return program;
}

void MakeFolder(const std::string& path, uid_t uid, mode_t mode) {
  fs::create_directories(path);
  Give(path, uid, mode);
}

// A folder of root's under /tmp holding shared/, open to all and sticky as a shared temporary
// folder is, with the other user's lib/formpen/ in it, where a copy's program looks: its path.
std::string MakeSharedTree(const std::string& name) {
  std::string pattern = "/tmp/" + name + "XXXXXX";
  const std::string root = ::mkdtemp(pattern.data());
  Give(root, 0, 0755);
  MakeFolder(root + "/shared", 0, 01777);
  MakeFolder(root + "/shared/lib/formpen", kOther, 0755);
  Give(root + "/shared/lib", kOther, 0755);
  return root;
}

// A home of the user's own for a run: its settings, caches and temporary files.
struct UserHome {
  explicit UserHome(const std::string& folder, uid_t uid) : root(folder) {
    MakeFolder(root, uid, 0700);
    for (const char* sub : {"config", "cache", "data", "state", "run", "tmp"}) MakeFolder(root + "/" + sub, uid, 0700);
  }
  // The environment of a run below it (the window system's variables unset).
  std::string Environment() const {
    return "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u FORMPEN_PASSWORD HOME='" + root +
           "' XDG_CONFIG_HOME='" + root + "/config' XDG_CACHE_HOME='" + root + "/cache' XDG_DATA_HOME='" + root +
           "/data' XDG_STATE_HOME='" + root + "/state' XDG_RUNTIME_DIR='" + root + "/run' TMPDIR='" + root +
           "/tmp' FORMPEN_REGISTRY='" + root + "/registry.xml' FORMPEN_PLANTED_MARK='" + root + "/mark' ";
  }
  std::string root;
};

struct Outcome {
  int status;
  std::string err;
};

// The program run as uid (through setpriv when that is not the test's own), with settings given
// before it; under strace into trace when given.
Outcome RunAs(const UserHome& home, uid_t uid, const std::string& program, const std::string& args,
            const std::string& settings = "", const std::string& trace = "") {
  const std::string err = home.root + "/stderr";
  std::string command;
  if (!trace.empty()) command += "strace -f -qq -e trace=open,openat,openat2 -o " + fptest::ShellQuote(trace) + " ";
  if (uid != ::geteuid())
    command += "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(uid) + " --clear-groups ";
  // The leak checker of a sanitized program cannot work under ptrace.
  if (!trace.empty()) command += "env ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ";
  command += home.Environment() + settings + " timeout 300 " + fptest::ShellQuote(program) + " " + args + " >/dev/null 2>" +
             fptest::ShellQuote(err) + " </dev/null";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(err)};
}

// The sample's files copied into a folder of the user's own, so that the user reads them
// wherever the checkout lies (below a folder closed to others, as mktemp -d makes one): its path.
std::string CopyExamples(const std::string& folder, uid_t uid) {
  MakeFolder(folder, uid, 0755);
  for (const char* name : {"order_form.fpjx", "order_form.csv", "order_form_paper.pdf"}) {
    fs::copy_file(std::string(FORMPEN_SOURCE_DIR "/examples/") + name, folder + "/" + name);
    Give(folder + "/" + name, uid, 0644);
  }
  return folder;
}

std::string MainJob(const std::string& examples, const std::string& out) {
  return "-d " + fptest::ShellQuote(examples + "/order_form.fpjx") + " -f " +
         fptest::ShellQuote(examples + "/order_form.csv") + " -o " + fptest::ShellQuote(out);
}

const std::string& ModuleFailure() {
  static const std::string text = utf8(FormpenLoadString(21900)) + "ウィンドウのモジュールを使用できません。: ";
  return text;
}

}  // namespace

// A copy of the program in a folder of the user's own below one that all may write (sticky, as
// a shared temporary folder is), and another user's module, library and font configuration where
// a program there would look (lib/formpen above it, its own folder): the window start without a
// display ends with 6 and opens nothing, the window start refuses that folder, and the main job
// reads none of their files (strace) and writes its PDF, as the page renderer's copy draws its
// page. A copy straight in the shared folder takes nothing from it either.
TEST(ProgramFolders, ACopyBelowASharedFolderTakesNothingOfAnotherUsers) {
  if (::geteuid() != 0 || !fptest::HaveCommand("setpriv"))
    GTEST_SKIP() << "needs root and setpriv to leave another user's files and run as a plain user";
  const std::string root = MakeSharedTree("program_folders"), shared = root + "/shared";
  // The other user's: a module that leaves a mark when loaded, a library of any bytes, and a font
  // configuration naming a folder of theirs without a font.
  fs::copy_file(PLANTED_MODULE, shared + "/lib/formpen/FormpenWindow.so");
  fs::copy_file(PLANTED_MODULE, shared + "/lib/formpen/InkDrawTool.so");
  WriteFile(shared + "/lib/formpen/libfpbase.so", "any bytes");
  MakeFolder(shared + "/fonts", kOther, 0755);
  const std::string config = "<?xml version=\"1.0\"?>\n<font-config><font-folder>" + shared +
                             "/fonts</font-folder></font-config>\n";
  WriteFile(shared + "/lib/formpen/font-config.xml", config);
  WriteFile(shared + "/font-config.xml", config);
  for (const char* f : {"/lib/formpen/FormpenWindow.so", "/lib/formpen/InkDrawTool.so", "/lib/formpen/libfpbase.so",
                        "/lib/formpen/font-config.xml", "/font-config.xml"})
    Give(shared + f, kOther, 0755);
  // The user's copies.
  MakeFolder(shared + "/me", kUser, 0755);
  const UserHome home(shared + "/me/home", kUser);
  const std::string examples = CopyExamples(home.root + "/examples", kUser);
  const std::string below = shared + "/me/formpen", inside = shared + "/formpen";
  for (const std::string& copy : {below, inside}) {
    fs::copy_file(FORMPEN_EXE, copy);
    Give(copy, kUser, 0755);
  }
  const bool traced = fptest::HaveCommand("strace");
  const std::string trace = home.root + "/trace";
  // A file the run opened in the shared folder but the user's own (strace's lines name the paths
  // opened); empty when there is none.
  auto openedTheirs = [&] {
    if (!traced) return std::string();
    const std::string lines = ReadFile(trace);
    for (size_t at = lines.find("\"" + shared + "/"); at != std::string::npos;
         at = lines.find("\"" + shared + "/", at + 1)) {
      const std::string path = lines.substr(at + 1, lines.find('"', at + 1) - at - 1);
      if (path.rfind(shared + "/me/", 0) != 0 && path != inside && path != shared + "/pdfrender")
        return lines.substr(lines.rfind('\n', at) + 1, 200);
    }
    return std::string();
  };

  // The window mode without a display: 6, nothing of theirs opened.
  Outcome noDisplay = RunAs(home, kUser, below, "", "", traced ? trace : "");
  EXPECT_EQ(noDisplay.status, 6) << noDisplay.err;
  EXPECT_EQ(noDisplay.err, utf8(FormpenLoadString(21900)) + utf8(FormpenLoadString(21920)) + "\n");
  EXPECT_EQ(openedTheirs(), "");
  // With a window platform: their folder is refused by name.
  Outcome window = RunAs(home, kUser, below, "", "QT_QPA_PLATFORM=offscreen");
  EXPECT_EQ(window.status, 1) << window.err;
  EXPECT_EQ(window.err.rfind(ModuleFailure() + shared + "/lib/formpen/ (" + shared + "/lib/formpen: 別のユーザーのフォルダーです（uid 65534）)", 0), 0u)
      << window.err;
  EXPECT_FALSE(fs::exists(home.root + "/mark"));
  // The main job, from either copy; and the page renderer's copies, drawing a page into a PNG.
  struct Job {
    std::string program, args, out, magic;
  };
  std::vector<Job> jobs;
  for (const std::string& copy : {below, inside})
    jobs.push_back({copy, MainJob(examples, home.root + "/out.pdf"), home.root + "/out.pdf", "%PDF-"});
#ifdef PDFRENDER_EXE
  for (const std::string& copy : {shared + "/me/pdfrender", shared + "/pdfrender"}) {
    fs::copy_file(PDFRENDER_EXE, copy);
    Give(copy, kUser, 0755);
    jobs.push_back({copy, fptest::ShellQuote(examples + "/order_form_paper.pdf") + " 1 36 " +
                              fptest::ShellQuote(home.root + "/page.png"),
                    home.root + "/page.png", "\x89PNG"});
  }
#endif
  for (const Job& j : jobs) {
    SCOPED_TRACE(j.program);
    Outcome job = RunAs(home, kUser, j.program, j.args, "", traced ? trace : "");
    EXPECT_EQ(job.status, 0) << job.err;
    EXPECT_EQ(ReadFile(j.out).rfind(j.magic, 0), 0u);
    EXPECT_EQ(openedTheirs(), "");
    fs::remove(j.out);
  }
  EXPECT_FALSE(fs::exists(home.root + "/mark"));
  fs::remove_all(root);
}

#ifdef PROGRAM_ROADS
// Every other road of the program's own files (data files beside the program, its name for
// files beside it, the help folder, the folder of a library linked into it) from a copy below a
// shared folder and one straight inside it, with another user's files where they would look:
// each answers the user's own folder or the install's, never one the other user can fill.
TEST(ProgramFolders, EveryRoadOfTheProgramsFilesShunsAFolderOthersMayWrite) {
  if (::geteuid() != 0 || !fptest::HaveCommand("setpriv"))
    GTEST_SKIP() << "needs root and setpriv to leave another user's files and run as a plain user";
  const std::string root = MakeSharedTree("program_roads"), shared = root + "/shared";
  for (const char* f : {"/lib/formpen/libfpbase.so", "/lib/formpen/MIDF2.FDB", "/lib/formpen/font-config.xml", "/MIDF2.FDB",
                        "/font-config.xml"}) {
    WriteFile(shared + f, "theirs");
    Give(shared + f, kOther, 0644);
  }
  MakeFolder(shared + "/me", kUser, 0755);
  const UserHome home(shared + "/me/home", kUser);
  // The build's shared libraries it links, copied where the user can read them (the build tree
  // may lie below a folder closed to others), outside the shared folder.
  const std::string libraries = root + "/libraries";
  MakeFolder(libraries, kUser, 0755);
  const std::string listing = root + "/ldd";
  ASSERT_EQ(std::system(("ldd " + fptest::ShellQuote(PROGRAM_ROADS) + " >" + fptest::ShellQuote(listing)).c_str()), 0);
  const std::string linked = ReadFile(listing);
  for (size_t at = linked.find("=> /"); at != std::string::npos; at = linked.find("=> /", at + 1)) {
    const std::string path = linked.substr(at + 3, linked.find(' ', at + 3) - at - 3);
    if (path.rfind("/lib/", 0) == 0 || path.rfind("/usr/", 0) == 0) continue;
    const std::string copy = libraries + "/" + fs::path(path).filename().string();
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    Give(copy, kUser, 0755);
  }
  const std::vector<std::string> roads = {"hostProgramFolder",       "searchmyself",        "fontDatabasePath",
                                          "qxm_GetModuleFolderPath", "QXUri::getModuleUri", "QLUri::getModuleUri"};
  for (const std::string& copy : {shared + "/me/program_roads", shared + "/program_roads"}) {
    SCOPED_TRACE(copy);
    fs::copy_file(PROGRAM_ROADS, copy);
    Give(copy, kUser, 0755);
    const std::string out = home.root + "/roads";
    const std::string command = "setpriv --reuid=" + std::to_string(kUser) + " --regid=" + std::to_string(kUser) +
                                " --clear-groups " + home.Environment() + "LD_LIBRARY_PATH=" +
                                fptest::ShellQuote(libraries) + " " + fptest::ShellQuote(copy) + " >" +
                                fptest::ShellQuote(out) + " </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string lines = ReadFile(out);
    for (const std::string& road : roads) {
      SCOPED_TRACE(road);
      const size_t at = lines.find(road + "\t");
      ASSERT_NE(at, std::string::npos) << lines;
      const std::string answer = lines.substr(at + road.size() + 1, lines.find('\n', at) - at - road.size() - 1);
      EXPECT_FALSE(answer.empty());
      EXPECT_TRUE(answer.rfind(shared + "/", 0) != 0 || answer.rfind(shared + "/me/", 0) == 0) << answer;
    }
  }
  fs::remove_all(root);
}
#endif

namespace {

// Another user's process, forked: body runs in it with the log's descriptor and the one to say
// "1" on once its watches stand (anything else: they could not be set); killed at the end.
class AnotherUsersWatch {
public:
  AnotherUsersWatch(const AnotherUsersWatch&) = delete;
  AnotherUsersWatch& operator=(const AnotherUsersWatch&) = delete;
  bool watching() const { return watching_; }

protected:
  AnotherUsersWatch() = default;
  ~AnotherUsersWatch() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // The child: nothing but system calls and buffers of its own after the fork.
  void start(const std::string& log, const std::function<void(int out, int ready)>& body) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      body(out, ready[1]);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(out);
    char c = 0;
    watching_ = ::read(ready[0], &c, 1) == 1 && c == '1';
    ::close(ready[0]);
  }
  // Each event with a name read from in, handed to on, until in ends (the child then ends).
  template <class On>
  static void eachEvent(int in, On on) {
    alignas(inotify_event) char events[16384];
    for (;;) {
      const ssize_t n = ::read(in, events, sizeof events);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        ::_exit(0);
      }
      for (const char* p = events; p < events + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        p += sizeof(inotify_event) + e->len;
        if (e->len != 0) on(e);
      }
    }
  }
  static void say(int out, const char* what, const char* name, const char* file = nullptr) {
    char line[3 * NAME_MAX + 64];
    const int n = std::snprintf(line, sizeof line, "%s%s%s%s\n", what, name, file ? "/" : "", file ? file : "");
    if (n > 0 && ::write(out, line, static_cast<size_t>(n)) < 0) ::_exit(2);
  }

private:
  pid_t pid_ = -1;
  bool watching_ = false;
};

// Another user (uid, with gid among their groups) who watches folder and, as each run folder
// appears in it, puts a folder of their own, open to all, under its name: the run folder renamed
// away, or where they may not, the watched folder itself (when the folder above lets them). A
// line of the log for each: "moved NAME", "moved the folder for NAME", "kept NAME" (neither
// could be moved), and "made NAME/FILE" for every file then made in a folder of theirs.
class FolderSwapper : public AnotherUsersWatch {
public:
  FolderSwapper(const std::string& folder, uid_t uid, gid_t gid, const std::string& log)
      : folder_(folder), away_(folder + ".away") {
    start(log, [&](int out, int ready) { watch(uid, gid, out, ready); });
  }

private:
  void watch(uid_t uid, gid_t gid, int out, int ready) {
    const gid_t groups[] = {gid};
    const int in = ::setgroups(1, groups) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0
                       ? ::inotify_init1(IN_CLOEXEC)
                       : -1;
    const int top = in < 0 ? -1 : ::inotify_add_watch(in, folder_.c_str(), IN_CREATE);
    if (::write(ready, top >= 0 ? "1" : "0", 1) != 1 || top < 0) ::_exit(0);
    ::close(ready);
    struct Theirs {
      int wd;
      char name[NAME_MAX + 1];
    } theirs[64];
    int count = 0;
    eachEvent(in, [&](const inotify_event* e) {
      if (e->wd != top) {
        for (int i = 0; i < count; ++i)
          if (theirs[i].wd == e->wd) say(out, "made ", theirs[i].name, e->name);
        return;
      }
      if (!(e->mask & IN_ISDIR) || std::strncmp(e->name, "formpen-run-", 12) != 0) return;
      bool own = false;  // the folder they made themselves
      for (int i = 0; i < count; ++i) own = own || std::strcmp(theirs[i].name, e->name) == 0;
      if (own || count == 64) return;
      char run[PATH_MAX], moved[PATH_MAX + 8];
      std::snprintf(run, sizeof run, "%s/%s", folder_.c_str(), e->name);
      std::snprintf(moved, sizeof moved, "%s.away", run);
      if (::rename(run, moved) == 0) {
        say(out, "moved ", e->name);
      } else if (::rename(folder_.c_str(), away_.c_str()) == 0) {
        ::mkdir(folder_.c_str(), 0777);
        ::chmod(folder_.c_str(), 0777);
        say(out, "moved the folder for ", e->name);
      } else {
        say(out, "kept ", e->name);
        return;
      }
      std::snprintf(theirs[count].name, sizeof theirs[count].name, "%s", e->name);
      ::mkdir(run, 0777);
      ::chmod(run, 0777);
      theirs[count].wd = ::inotify_add_watch(in, run, IN_CREATE | IN_MOVED_TO);
      ++count;
    });
  }

  std::string folder_, away_;
};

// The text of a PDF (pdftotext), empty when it cannot be read.
std::string PdfText(const std::string& pdf, const std::string& scratch) {
  if (std::system(("pdftotext " + fptest::ShellQuote(pdf) + " " + fptest::ShellQuote(scratch) + " 2>/dev/null").c_str()) != 0)
    return std::string();
  return ReadFile(scratch);
}

// What pdfinfo says of the file cups-pdf made of a job whose title holds stem, once it reads
// it whole (the file then removed); empty when none comes.
std::string WaitForPrinted(const std::string& folder, const std::string& stem, const std::string& scratch) {
  for (int i = 0; i < 300; ++i) {
    std::error_code ec;
    for (fs::directory_iterator e(folder, ec), end; !ec && e != end; e.increment(ec)) {
      if (e->path().filename().string().find(stem) == std::string::npos) continue;
      const std::string command = "pdfinfo " + fptest::ShellQuote(e->path()) + " >" + fptest::ShellQuote(scratch) + " 2>/dev/null";
      if (std::system(command.c_str()) == 0) {
        fs::remove(e->path());
        return ReadFile(scratch);
      }
    }
    ::usleep(200 * 1000);
  }
  return std::string();
}

}  // namespace

// TMPDIR in each form another user could take the run's folder over in (open to all without the
// sticky bit, theirs, a group's they share, the user's own below a folder open to all), and two
// they cannot (sticky and root's, as /tmp; the user's own, closed): another user (nobody)
// watching it renames each new run folder away (or the folder holding it) and puts an open
// folder of theirs under its name. The job and the print, run as a plain user, are the user's
// own (the merged values), and no file of the run is made in a folder of theirs; where they
// could move it, no run folder is made below TMPDIR at all.
TEST(RunFolder, AnotherUserSwappingItInTmpdirReachesNothing) {
  if (::geteuid() != 0 || !fptest::HaveCommand("setpriv") || !fptest::HaveCommand("pdftotext") ||
      !fptest::HaveCommand("pdfinfo"))
    GTEST_SKIP() << "needs root, setpriv and poppler-utils to play another user and run as a plain user";
  constexpr gid_t kShared = 4242;  // a group of the user and the other user
  const char* const kQueueFolder = "/var/spool/cups-pdf/formpen";
  const bool print = std::system("lpstat -p FormpenPDF >/dev/null 2>&1") == 0 && fs::is_directory(kQueueFolder);
  const std::string root = RootOpenToAll("run_folder"), program = ProgramIn(root);
  struct Case {
    const char* what;
    std::string above;  // a folder between the case's and TMPDIR, when there is one
    uid_t owner;
    gid_t group;
    mode_t mode, aboveMode;
    bool theyMayMoveIt;
  };
  const std::vector<Case> cases = {
      {"open to all, not sticky", "", 0, 0, 0777, 0, true},
      {"another user's, sticky", "", kOther, kOther, 01777, 0, true},
      {"the user's, open to a group shared with another", "", kUser, kShared, 0775, 0, true},
      {"the user's own below a folder open to all", "/open", kUser, kUser, 0755, 0777, true},
      {"sticky and root's", "", 0, 0, 01777, 0, false},
      {"the user's own, closed", "", kUser, kUser, 0700, 0, false},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = root + "/case" + std::to_string(++number);
    MakeFolder(folder, 0, 0755);
    if (!c.above.empty()) MakeFolder(folder + c.above, 0, c.aboveMode);
    const std::string tmp = folder + c.above + "/tmp";
    fs::create_directory(tmp);
    ASSERT_EQ(::chown(tmp.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(tmp.c_str(), c.mode), 0);
    const UserHome home(folder + "/home", kUser);
    const std::string examples = CopyExamples(home.root + "/examples", kUser);
    const std::string stem = "swapped" + std::to_string(::getpid()) + "case" + std::to_string(number);
    fs::copy_file(examples + "/order_form.fpjx", examples + "/" + stem + ".fpjx");
    Give(examples + "/" + stem + ".fpjx", kUser, 0644);
    const std::string log = folder + "/swaps", out = home.root + "/out.pdf", text = folder + "/text";
    std::vector<std::string> jobs = {MainJob(examples, out)};
    if (print)
      jobs.push_back("-d " + fptest::ShellQuote(examples + "/" + stem + ".fpjx") + " -f " +
                     fptest::ShellQuote(examples + "/order_form.csv") + " -p FormpenPDF");
    for (const std::string& job : jobs) {
      const FolderSwapper swapper(tmp, kOther, kShared, log);
      EXPECT_EQ(swapper.watching(), c.mode != 0700);
      const Outcome run = RunAs(home, kUser, program, job, "TMPDIR=" + fptest::ShellQuote(tmp));
      EXPECT_EQ(run.status, 0) << run.err;
      const std::string swaps = ReadFile(log);
      EXPECT_EQ(swaps.find("moved"), std::string::npos) << swaps;
      EXPECT_EQ(swaps.find("made"), std::string::npos) << swaps;
      // Where they could move it, the run's folder is not made there to begin with.
      if (c.theyMayMoveIt) {
        EXPECT_EQ(swaps, "");
      } else if (swapper.watching()) {
        EXPECT_EQ(swaps.rfind("kept formpen-run-", 0), 0u) << swaps;
      }
    }
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_NE(PdfText(out, text).find("Aoki Trading"), std::string::npos);
    if (print) {
      // A page a record, as the job's own PDF has.
      EXPECT_NE(WaitForPrinted(kQueueFolder, stem, text).find("Pages:           5\n"), std::string::npos);
    }
    // Nothing of the run is left anywhere below TMPDIR.
    for (fs::recursive_directory_iterator i(folder + c.above), end; i != end; ++i)
      EXPECT_EQ(i->path().string().find("formpen-run-"), std::string::npos) << i->path();
  }
  fs::remove_all(root);
}

namespace {

// Another user (uid) who, once something named with prefix is made or opened in watched (a folder
// the user's link leads to), turns the user's link to a folder of theirs, open to all, holding
// a folder of that name: what the run then makes through the link's name lands in theirs. Lines
// of the log: "turned for NAME" once, then "made NAME/FILE" for everything made in their folders
// (those given, and the one of the name).
class LinkTurner : public AnotherUsersWatch {
public:
  LinkTurner(const std::string& watched, const char* prefix, const std::string& link, const std::string& theirs,
             const std::vector<std::string>& theirFolders, uid_t uid, const std::string& log) {
    // Made before the fork: the child makes no allocation of its own.
    const std::string turned = link + ".new";
    std::vector<std::string> paths;
    for (const std::string& f : theirFolders) paths.push_back(theirs + "/" + f);
    start(log, [&](int out, int ready) {
      watch(watched, prefix, link, turned, theirs, theirFolders, paths, uid, out, ready);
    });
  }

private:
  static void watch(const std::string& watched, const char* prefix, const std::string& link, const std::string& turned,
                    const std::string& theirs, const std::vector<std::string>& theirFolders,
                    const std::vector<std::string>& paths, uid_t uid, int out, int ready) {
    const int in = ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0 ? ::inotify_init1(IN_CLOEXEC) : -1;
    const int top = in < 0 ? -1 : ::inotify_add_watch(in, watched.c_str(), IN_CREATE | IN_OPEN);
    struct Theirs {
      int wd;
      char name[PATH_MAX];
    } folders[16];
    int count = 0;
    for (size_t i = 0; i < paths.size() && count < 16; ++i, ++count) {
      folders[count].wd = in < 0 ? -1 : ::inotify_add_watch(in, paths[i].c_str(), IN_CREATE | IN_MOVED_TO);
      std::snprintf(folders[count].name, sizeof folders[count].name, "%s", theirFolders[i].c_str());
    }
    if (::write(ready, top >= 0 ? "1" : "0", 1) != 1 || top < 0) ::_exit(0);
    ::close(ready);
    bool done = false;
    eachEvent(in, [&](const inotify_event* e) {
      if (e->wd != top) {
        for (int i = 0; i < count; ++i)
          if (folders[i].wd == e->wd) say(out, "made ", folders[i].name, e->name);
        return;
      }
      if (done || std::strncmp(e->name, prefix, std::strlen(prefix)) != 0 || count == 16) return;
      done = true;
      char mine[PATH_MAX];
      std::snprintf(mine, sizeof mine, "%s/%s", theirs.c_str(), e->name);
      ::mkdir(mine, 0777);
      ::chmod(mine, 0777);
      folders[count].wd = ::inotify_add_watch(in, mine, IN_CREATE | IN_MOVED_TO);
      std::snprintf(folders[count].name, sizeof folders[count].name, "%s", e->name);
      ++count;
      if (::symlink(theirs.c_str(), turned.c_str()) == 0 && ::rename(turned.c_str(), link.c_str()) == 0)
        say(out, "turned for ", e->name);
    });
  }
};

}  // namespace

// TMPDIR, the cache folder, and the instance lock's folder below TMPDIR, each named through the
// user's own link in a folder open to all without the sticky bit and leading to a folder of the
// user's own: another user (nobody) who turns the link to a folder of theirs as soon as the run
// makes or opens its folder there reaches nothing. The job, run as a plain user, ends 0 with the
// merged values (or, where the link was turned before the cache folder was checked, 104 naming
// it), and nothing of the run is made in their folder.
TEST(RunFolder, ALinkTurnedAfterTheCheckLeadsNothingElsewhere) {
  if (::geteuid() != 0 || !fptest::HaveCommand("setpriv") || !fptest::HaveCommand("pdftotext"))
    GTEST_SKIP() << "needs root, setpriv and poppler-utils to play another user and run as a plain user";
  const std::string root = RootOpenToAll("run_link"), program = ProgramIn(root);
  struct Case {
    const char* what;
    const char* linked;   // the folder of the home the link leads to
    const char* prefix;   // what, made or opened there, has the link turned
    const char* settings; // the run's variables, @ for the link, ^ for the folder open to all
    std::vector<std::string> theirFolders;  // made in theirs beforehand, as the user's are
  };
  const std::vector<Case> cases = {
      {"TMPDIR", "tmp", "formpen-run-", "TMPDIR=@", {}},
      {"the cache folder", "cache", "Formpen", "TMPDIR=^ XDG_CACHE_HOME=@", {"Formpen", "Formpen/run"}},
      {"the lock's folder below TMPDIR", "tmp", "formpen-", "TMPDIR=@ XDG_RUNTIME_DIR=", {}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = root + "/case" + std::to_string(++number);
    MakeFolder(folder, 0, 0755);
    MakeFolder(folder + "/open", 0, 0777);
    MakeFolder(folder + "/theirs", kOther, 0777);
    for (const std::string& f : c.theirFolders) MakeFolder(folder + "/theirs/" + f, kOther, 0777);
    const UserHome home(folder + "/home", kUser);
    Give(home.root, kUser, 0755);
    const std::string linked = home.root + "/" + c.linked;
    Give(linked, kUser, 0755);
    const std::string link = folder + "/open/link";
    fs::create_symlink(linked, link);
    ASSERT_EQ(::lchown(link.c_str(), kUser, kUser), 0);
    const std::string examples = CopyExamples(home.root + "/examples", kUser);
    const std::string log = folder + "/turns", out = home.root + "/out.pdf", text = folder + "/text";
    std::string settings = c.settings;
    for (size_t at; (at = settings.find('@')) != std::string::npos;) settings.replace(at, 1, fptest::ShellQuote(link));
    for (size_t at; (at = settings.find('^')) != std::string::npos;) settings.replace(at, 1, fptest::ShellQuote(folder + "/open"));
    Outcome run{};
    {
      const LinkTurner turner(linked, c.prefix, link, folder + "/theirs", c.theirFolders, kOther, log);
      ASSERT_TRUE(turner.watching());
      run = RunAs(home, kUser, program, MainJob(examples, out), settings);
    }
    const std::string turns = ReadFile(log);
    EXPECT_EQ(turns.rfind("turned for ", 0), 0u) << turns;
    EXPECT_EQ(turns.find("made"), std::string::npos) << turns;
    if (run.status == 0) {
      EXPECT_NE(PdfText(out, text).find("Aoki Trading"), std::string::npos);
    } else {
      // Turned before the cache's folder was checked: refused by its real path, another user's.
      EXPECT_EQ(c.linked, std::string("cache"));
      EXPECT_EQ(run.status, 104) << run.err;
      EXPECT_NE(run.err.find(link + "/Formpen/run (" + utf8(FormpenLoadString(21934)) + ")"), std::string::npos) << run.err;
    }
    // Nothing of the run is left in the user's folders either.
    for (fs::recursive_directory_iterator i(linked), end; i != end; ++i)
      EXPECT_EQ(i->path().filename().string().rfind("formpen-run-", 0), std::string::npos) << i->path();
  }
  fs::remove_all(root);
}

// The program installed (bin/ beside lib/formpen) with a window module that cannot be used: each
// start of the window ends with 1 and a line naming the module and why, never a signal, the
// module's bytes checked before the loader maps them (a file cut short would fault the process).
TEST(ProgramFolders, EachBrokenWindowModuleGivesAMessageAndAStatus) {
  char tmpl[] = "/tmp/window_moduleXXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  Give(root, ::geteuid(), 0755);
  fs::create_directories(root + "/bin");
  fs::create_directories(root + "/lib/formpen");
  const std::string program = root + "/bin/formpen", module = root + "/lib/formpen/FormpenWindow.so";
  fs::copy_file(FORMPEN_EXE, program);
  const std::string whole = ReadFile(FORMPEN_WINDOW_MODULE);
  ASSERT_GT(whole.size(), 8192u);
  // Another machine's module: the same bytes, another e_machine.
  std::string foreign = whole;
  foreign[offsetof(Elf64_Ehdr, e_machine)] ^= 0x7f;
  const bool asUser = ::geteuid() == 0 && fptest::HaveCommand("setpriv");
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string reason;  // what the line says after the module's path
    bool asPlainUser = false;
  };
  const std::vector<Case> cases = {
      {"missing", [] {}, " (No such file or directory)"},
      {"cut short at 4 KiB", [&] { WriteFile(module, whole.substr(0, 4096)); }, " (途中で切れています（4096 バイト、必要なのは "},
      {"its last byte lost", [&] { WriteFile(module, whole.substr(0, whole.size() - 1)); },
       " (途中で切れています（" + std::to_string(whole.size() - 1) + " バイト、必要なのは "},
      {"empty", [&] { WriteFile(module, ""); }, " (共有ライブラリではありません（ELF ヘッダーがありません）)"},
      {"text", [&] { WriteFile(module, "#!/bin/sh\necho not a module\n"); }, " (共有ライブラリではありません（ELF ヘッダーがありません）)"},
      {"another machine's", [&] { WriteFile(module, foreign); }, " (このマシンの共有ライブラリではありません)"},
      {"a library without the window", [&] { fs::copy_file(PLANTED_MODULE, module); },
       " (undefined symbol: FormpenWindowShell)"},
      {"writable by others", [&] { fs::copy_file(FORMPEN_WINDOW_MODULE, module); ::chmod(module.c_str(), 0666); },
       " (他のユーザーが書き込めるファイルです)"},
      {"a link", [&] { fs::create_symlink(FORMPEN_WINDOW_MODULE, module); }, " (リンクです)"},
      {"unreadable", [&] { fs::copy_file(FORMPEN_WINDOW_MODULE, module); Give(module, kUser, 0200); },
       " (Permission denied)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asPlainUser && !asUser) continue;  // root reads any file: the user's own run is needed
    fs::remove(module);
    c.make();
    const UserHome home(root + "/home", c.asPlainUser ? kUser : ::geteuid());
    Outcome r = RunAs(home, c.asPlainUser ? kUser : ::geteuid(), program, "", "QT_QPA_PLATFORM=offscreen");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind(ModuleFailure() + module + c.reason, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    fs::remove_all(home.root);
  }
  fs::remove_all(root);
}

namespace {

// An X server of the test's own (Xvfb), its display number read once it listens.
class XServer {
public:
  XServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char buf[32] = {};
    ssize_t n = 0;
    for (ssize_t r; n < static_cast<ssize_t>(sizeof buf - 1) && (r = ::read(fds[0], buf + n, sizeof buf - 1 - n)) > 0;) {
      n += r;
      if (buf[n - 1] == '\n') break;
    }
    ::close(fds[0]);
    if (n > 0) name_ = ":" + std::string(buf, static_cast<size_t>(n - (buf[n - 1] == '\n')));
  }
  ~XServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

private:
  pid_t pid_ = -1;
  std::string name_;
};

// The top-level window of that name once it is mapped; 0 when the process behind pidfd ends first.
Window WaitForWindow(Display* x, const char* title, int pidfd) {
  const Window root = DefaultRootWindow(x);
  XSelectInput(x, root, SubstructureNotifyMask);
  XSync(x, False);
  auto find = [&]() -> Window {
    Window r, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(x, root, &r, &parent, &children, &n)) {
      for (unsigned i = 0; i < n && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes a{};
        if (XFetchName(x, children[i], &name) && name && std::string(name) == title &&
            XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable)
          found = children[i];
        if (name) XFree(name);
      }
      if (children) XFree(children);
    }
    return found;
  };
  for (Window w = find();; w = find()) {
    if (w) return w;
    // The next window made or mapped, or the program's end.
    while (!XPending(x)) {
      pollfd fds[2] = {{ConnectionNumber(x), POLLIN, 0}, {pidfd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return 0;
      if (fds[1].revents) return 0;
    }
    XEvent e;
    XNextEvent(x, &e);
  }
}

// Dark pixels of the window's image: its text once drawn.
int DarkPixels(Display* x, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(x, w, &a)) return 0;
  XImage* image = XGetImage(x, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (!image) return 0;
  int dark = 0;
  for (int y = 0; y < a.height; ++y)
    for (int xx = 0; xx < a.width; ++xx) {
      const unsigned long p = XGetPixel(image, xx, y);
      if (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 200) ++dark;
    }
  XDestroyImage(image);
  return dark;
}

// Closes the window as its close button would.
void CloseWindow(Display* x, Window w) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = w;
  close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  XSendEvent(x, w, False, NoEventMask, &close);
  XFlush(x);
}

}  // namespace

// Started on a display with a module cut short, the program shows why in a window of its own
// (titled Formpen, its text drawn), and ends with 1 once the person closes it.
TEST(ProgramFolders, ABrokenWindowModuleIsShownOnTheDisplay) {
  if (!fptest::HaveCommand("Xvfb")) GTEST_SKIP() << "no Xvfb";
  XServer server;
  ASSERT_FALSE(server.name().empty());
  char tmpl[] = "/tmp/window_moduleXXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  Give(root, ::geteuid(), 0755);
  fs::create_directories(root + "/bin");
  fs::create_directories(root + "/lib/formpen");
  const std::string program = root + "/bin/formpen";
  fs::copy_file(FORMPEN_EXE, program);
  WriteFile(root + "/lib/formpen/FormpenWindow.so", ReadFile(FORMPEN_WINDOW_MODULE).substr(0, 4096));
  const UserHome home(root + "/home", ::geteuid());
  Display* x = XOpenDisplay(server.name().c_str());
  ASSERT_NE(x, nullptr);
  // A window gone between two requests is no reason to end the test (Xlib's default would).
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string command = home.Environment() + "DISPLAY=" + server.name() + " " + fptest::ShellQuote(program) +
                                " 2>" + fptest::ShellQuote(home.root + "/stderr") + " </dev/null";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  ASSERT_GE(pidfd, 0);
  const Window box = WaitForWindow(x, "Formpen", pidfd);
  EXPECT_NE(box, 0u) << "the program ended without a window";
  // Drawn at its first exposure: looked at until its text is there, while the program runs.
  int dark = 0;
  for (int tries = 0; box && tries < 100000 && (dark = DarkPixels(x, box)) < 100; ++tries) {
    pollfd ended{pidfd, POLLIN, 0};
    if (::poll(&ended, 1, 0) > 0) break;
    XSync(x, False);
  }
  ::close(pidfd);
  EXPECT_GE(dark, 100);
  CloseWindow(x, box);
  int raw = 0;
  ASSERT_EQ(::waitpid(child, &raw, 0), child);
  EXPECT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(ReadFile(home.root + "/stderr").rfind(ModuleFailure() + root + "/lib/formpen/FormpenWindow.so (途中で切れています（4096", 0), 0u)
      << ReadFile(home.root + "/stderr");
  XCloseDisplay(x);
  fs::remove_all(root);
}

// The window started where it can have no folder of its own for its temporaries (TMPDIR open to
// all without the sticky bit, the cache folder a file): a message box says why, and once it is
// closed the program ends with 104, the same line on its error stream, nothing made in TMPDIR.
TEST(RunFolder, AWindowWithoutOneSaysSoOnTheDisplay) {
  if (!fptest::HaveCommand("Xvfb")) GTEST_SKIP() << "no Xvfb";
  XServer server;
  ASSERT_FALSE(server.name().empty());
  char tmpl[] = "/tmp/window_tmpXXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  Give(root, ::geteuid(), 0755);
  const UserHome home(root + "/home", ::geteuid());
  const std::string open = root + "/open", file = root + "/cache-file";
  MakeFolder(open, ::geteuid(), 0777);
  WriteFile(file, "");
  Display* x = XOpenDisplay(server.name().c_str());
  ASSERT_NE(x, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string command = home.Environment() + "TMPDIR=" + fptest::ShellQuote(open) +
                                " XDG_CACHE_HOME=" + fptest::ShellQuote(file) + " DISPLAY=" + server.name() + " " +
                                fptest::ShellQuote(FORMPEN_EXE) + " 2>" + fptest::ShellQuote(home.root + "/stderr") +
                                " </dev/null";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  ASSERT_GE(pidfd, 0);
  const Window box = WaitForWindow(x, "Formpen", pidfd);
  ::close(pidfd);
  EXPECT_NE(box, 0u) << "the program ended without a window";
  if (box) CloseWindow(x, box);
  int raw = 0;
  ASSERT_EQ(::waitpid(child, &raw, 0), child);
  EXPECT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 104);
  EXPECT_EQ(ReadFile(home.root + "/stderr"),
            utf8(FormpenLoadString(21900) + FormpenLoadString(21914)) + open + " (" + utf8(FormpenLoadString(21934)) +
                ")、" + file + "/Formpen/run (" + utf8(FormpenLoadString(21931)) + ")\n");
  EXPECT_TRUE(fs::is_empty(open));
  XCloseDisplay(x);
  fs::remove_all(root);
}

}  // namespace program_folders_test
