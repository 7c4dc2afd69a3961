// Where the formpen program takes its modules and its libraries' files from: only folders of the
// user's or root's that no one else may write, and a window module only once its file is whole.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

const std::string kExample = FORMPEN_SOURCE_DIR "/examples/order_form.fpjx";
const std::string kData = FORMPEN_SOURCE_DIR "/examples/order_form.csv";

void Give(const std::string& path, uid_t uid, mode_t mode) {
  ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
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

std::string MainJob(const std::string& out) {
  return "-d " + fptest::ShellQuote(kExample) + " -f " + fptest::ShellQuote(kData) + " -o " + fptest::ShellQuote(out);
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
    jobs.push_back({copy, MainJob(home.root + "/out.pdf"), home.root + "/out.pdf", "%PDF-"});
#ifdef PDFRENDER_EXE
  for (const std::string& copy : {shared + "/me/pdfrender", shared + "/pdfrender"}) {
    fs::copy_file(PDFRENDER_EXE, copy);
    Give(copy, kUser, 0755);
    jobs.push_back({copy, fptest::ShellQuote(FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf") + " 1 36 " +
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
  const std::vector<std::string> roads = {"hostProgramFolder",       "searchmyself",        "fontDatabasePath",
                                          "qxm_GetModuleFolderPath", "QXUri::getModuleUri", "QLUri::getModuleUri"};
  for (const std::string& copy : {shared + "/me/program_roads", shared + "/program_roads"}) {
    SCOPED_TRACE(copy);
    fs::copy_file(PROGRAM_ROADS, copy);
    Give(copy, kUser, 0755);
    const std::string out = home.root + "/roads";
    const std::string command = "setpriv --reuid=" + std::to_string(kUser) + " --regid=" + std::to_string(kUser) +
                                " --clear-groups " + home.Environment() + fptest::ShellQuote(copy) + " >" +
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
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = box;
  close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  XSendEvent(x, box, False, NoEventMask, &close);
  XFlush(x);
  int raw = 0;
  ASSERT_EQ(::waitpid(child, &raw, 0), child);
  EXPECT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(ReadFile(home.root + "/stderr").rfind(ModuleFailure() + root + "/lib/formpen/FormpenWindow.so (途中で切れています（4096", 0), 0u)
      << ReadFile(home.root + "/stderr");
  XCloseDisplay(x);
  fs::remove_all(root);
}

}  // namespace program_folders_test
