#include "win32/instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using fpwin32::InstanceListener;
using fpwin32::InstanceLock;

namespace {

class Env {
public:
  Env(const char* name, const std::string* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~Env() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

class InstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/instance_testXXXXXX";
    dir_ = ::mkdtemp(tmpl);
    runtime_ = std::make_unique<Env>("XDG_RUNTIME_DIR", &dir_);
  }
  void TearDown() override {
    runtime_.reset();
    fs::remove_all(dir_);
  }
  std::string dir_;
  std::unique_ptr<Env> runtime_;
};

TEST_F(InstanceTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  InstanceLock first("FormpenApplication");
  ASSERT_EQ(first.Acquire(), InstanceLock::kOwned);
  EXPECT_EQ(first.LockPath(), dir_ + "/FormpenApplication.lock");
  InstanceLock second("FormpenApplication");
  EXPECT_EQ(second.Acquire(), InstanceLock::kHeldByOther);
  EXPECT_FALSE(second.IsOwned());
  first.Release();
  EXPECT_EQ(second.Acquire(), InstanceLock::kOwned);
  EXPECT_EQ(fs::status(second.LockPath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(InstanceTest, ALockDiesWithItsProcess) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    InstanceLock lock("FormpenApplication");
    char c = lock.Acquire() == InstanceLock::kOwned ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  InstanceLock lock("FormpenApplication");
  EXPECT_EQ(lock.Acquire(), InstanceLock::kHeldByOther);
  ::kill(child, SIGKILL);  // a crash: nothing is released on purpose
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(lock.Acquire(), InstanceLock::kOwned);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(InstanceTest, MessagesReachTheRunningInstance) {
  InstanceLock lock("FormpenApplication");
  ASSERT_EQ(lock.Acquire(), InstanceLock::kOwned);
  // Nobody listens yet: the message is not delivered, and quickly.
  EXPECT_FALSE(fpwin32::SendInstanceMessage(lock.SocketPath(), fpwin32::kInstanceOpenTempFile, 2000));

  // A socket file left by a dead owner is taken over.
  { std::FILE* f = std::fopen(lock.SocketPath().c_str(), "w"); std::fclose(f); }
  fs::remove(lock.SocketPath());
  InstanceListener listener;
  ASSERT_TRUE(listener.Listen(lock.SocketPath()));
  EXPECT_EQ(fs::status(lock.SocketPath()).type(), fs::file_type::socket);

  std::atomic<uint32_t> got{1};
  std::thread server([&] { listener.Serve(5000, [&](uint32_t m) { got = m; }); });
  EXPECT_TRUE(fpwin32::SendInstanceMessage(lock.SocketPath(), fpwin32::kInstanceOpenTempFile));
  server.join();
  EXPECT_EQ(got.load(), 32769u);
  EXPECT_FALSE(listener.Serve(50, nullptr));
  listener.Close();
  EXPECT_FALSE(fs::exists(lock.SocketPath()));
}

TEST(InstanceFolder, FallsBackToAPrivateFolderOfTheUser) {
  char tmpl[] = "/tmp/instance_tmpXXXXXX";
  std::string tmp = ::mkdtemp(tmpl);
  {
    Env runtime("XDG_RUNTIME_DIR", nullptr);
    Env tmpdir("TMPDIR", &tmp);
    const std::string cache = tmp + "/cache";
    Env cacheHome("XDG_CACHE_HOME", &cache);
    std::string expected = tmp + "/formpen-" + std::to_string(::getuid()) + "/";
    EXPECT_EQ(fpwin32::GetRuntimeFolder(), expected);
    struct stat st {};
    ASSERT_EQ(::stat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Opened to others, the folder is no longer used: the user's own in the cache folder is.
    ::chmod(expected.c_str(), 0755);
    EXPECT_EQ(fpwin32::GetRuntimeFolder(), cache + "/Formpen/run/");
    InstanceLock lock("FormpenApplication");
    EXPECT_EQ(lock.Acquire(), InstanceLock::kOwned);
  }
  fs::remove_all(tmp);
}

// The lock's folder named through a link (XDG_RUNTIME_DIR, TMPDIR, the cache folder) is the
// folder the link led to when it was checked, by its real path: the lock and the socket stay
// there when the link is turned to another folder afterwards.
TEST(InstanceFolder, AFolderNamedThroughALinkIsUsedByItsRealPath) {
  char tmpl[] = "/tmp/instance_linkXXXXXX";
  const std::string root = fs::canonical(::mkdtemp(tmpl)).string();
  const std::string uid = std::to_string(::getuid());
  struct Case {
    const char* what;
    const char* runtime;  // XDG_RUNTIME_DIR (null: unset), "@" for the link
    const char* tmpdir;
    const char* cache;    // XDG_CACHE_HOME
    std::string folder;   // what the lock's folder is, below the link's first target
  };
  const std::vector<Case> cases = {
      {"XDG_RUNTIME_DIR", "@", "", "", "/"},
      {"TMPDIR", nullptr, "@", "", "/formpen-" + uid + "/"},
      // A folder open to all at formpen-UID sends the lock to the cache folder.
      {"the cache folder", nullptr, "%", "@", "/Formpen/run/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string at = root + "/" + c.what, first = at + "/first", second = at + "/second", link = at + "/link";
    for (const std::string& f : {first, second}) {
      fs::create_directories(f);
      ::chmod(f.c_str(), 0700);
    }
    fs::create_directory_symlink(first, link);
    const std::string planted = at + "/planted";
    fs::create_directories(planted + "/formpen-" + uid);
    ::chmod((planted + "/formpen-" + uid).c_str(), 0777);
    auto value = [&](const char* v) { return std::string(v) == "@" ? link : std::string(v) == "%" ? planted : root; };
    const std::string runtime = c.runtime ? value(c.runtime) : "", tmpdir = value(c.tmpdir), cache = value(c.cache);
    Env runtimeEnv("XDG_RUNTIME_DIR", c.runtime ? &runtime : nullptr);
    Env tmpEnv("TMPDIR", &tmpdir);
    Env cacheEnv("XDG_CACHE_HOME", &cache);
    InstanceLock lock("FormpenApplication");
    ASSERT_EQ(lock.Acquire(), InstanceLock::kOwned);
    fs::remove(link);
    fs::create_directory_symlink(second, link);
    EXPECT_EQ(lock.LockPath(), first + c.folder + "FormpenApplication.lock");
    EXPECT_EQ(lock.SocketPath(), first + c.folder + "FormpenApplication.sock");
    EXPECT_TRUE(fs::exists(first + c.folder + "FormpenApplication.lock"));
    EXPECT_TRUE(fs::is_empty(second));
  }
  fs::remove_all(root);
}

// What someone else put at formpen-UID in a shared sticky TMPDIR (a folder of
// theirs open to all, a link to a folder of theirs, a file) stops no run: the
// lock and the socket live in the user's own folder of the cache folder
// (0700), one run at a time, and nothing is made where the plant leads. A run
// that finds the TMPDIR folder free again still sees the lock held there.
TEST(InstanceFolder, APlantUnderTmpdirStopsNoRunAndGetsNothing) {
  char tmpl[] = "/tmp/instance_tmpXXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  const std::string shared = root + "/shared", theirs = root + "/theirs", cache = root + "/cache";
  fs::create_directory(shared);
  fs::create_directory(theirs);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
  const bool asRoot = ::geteuid() == 0;
  const std::string planted = shared + "/formpen-" + std::to_string(::getuid());
  struct Plant {
    const char* what;
    std::function<void()> make;
  };
  auto give = [&](const std::string& path) {
    if (asRoot) { ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0); }
  };
  const Plant plants[] = {
      {"a folder open to all", [&] { fs::create_directory(planted); ::chmod(planted.c_str(), 0777); give(planted); }},
      {"a link", [&] { fs::create_symlink(theirs, planted); give(planted); }},
      {"a file", [&] { std::FILE* f = std::fopen(planted.c_str(), "w"); std::fclose(f); give(planted); }},
  };
  Env runtime("XDG_RUNTIME_DIR", nullptr);
  Env tmpdir("TMPDIR", &shared);
  Env cacheHome("XDG_CACHE_HOME", &cache);
  const std::string own = cache + "/Formpen/run/";
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.what);
    p.make();
    InstanceLock first("FormpenApplication");
    ASSERT_EQ(first.Acquire(), InstanceLock::kOwned);
    EXPECT_EQ(first.LockPath(), own + "FormpenApplication.lock");
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    InstanceLock second("FormpenApplication");
    EXPECT_EQ(second.Acquire(), InstanceLock::kHeldByOther);
    EXPECT_EQ(second.SocketPath(), own + "FormpenApplication.sock");
    InstanceListener listener;
    ASSERT_TRUE(listener.Listen(first.SocketPath()));
    EXPECT_TRUE(fs::is_empty(theirs));
    if (fs::is_directory(fs::symlink_status(planted))) { EXPECT_TRUE(fs::is_empty(planted)); }
    // The plant goes while the first runs: the next run makes the TMPDIR folder, and is refused.
    listener.Close();
    fs::remove(planted);
    InstanceLock third("FormpenApplication");
    EXPECT_EQ(third.Acquire(), InstanceLock::kHeldByOther);
    EXPECT_EQ(third.SocketPath(), own + "FormpenApplication.sock");
    first.Release();
    EXPECT_EQ(third.Acquire(), InstanceLock::kOwned);
    EXPECT_EQ(third.LockPath(), planted + "/FormpenApplication.lock");
    third.Release();
    fs::remove_all(planted);
  }
  fs::remove_all(root);
  if (!asRoot) GTEST_SKIP() << "the plants were the user's own; another user's (nobody's) need root";
}

// The window run points TMPDIR at a folder of its own after taking the lock:
// its socket stays beside the lock, where a second start looks for it.
TEST(InstanceFolder, TheSocketStaysWithTheLockWhenTmpdirChanges) {
  char tmplA[] = "/tmp/instance_tmpXXXXXX";
  char tmplB[] = "/tmp/instance_tmpXXXXXX";
  std::string a = ::mkdtemp(tmplA), b = ::mkdtemp(tmplB);
  {
    Env runtime("XDG_RUNTIME_DIR", nullptr);
    Env tmpdir("TMPDIR", &a);
    const std::string cache = a + "/cache";
    Env cacheHome("XDG_CACHE_HOME", &cache);
    const std::string folder = a + "/formpen-" + std::to_string(::getuid()) + "/";
    InstanceLock running("FormpenApplication");
    ASSERT_EQ(running.Acquire(), InstanceLock::kOwned);
    Env moved("TMPDIR", &b);
    EXPECT_EQ(running.LockPath(), folder + "FormpenApplication.lock");
    EXPECT_EQ(running.SocketPath(), folder + "FormpenApplication.sock");
  }
  fs::remove_all(a);
  fs::remove_all(b);
}

// TMPDIR a shared folder without the sticky bit: another user renames the
// running user's locked formpen-UID away (and may make one of their own in
// its place). The next run is refused all the same, and runs once the first
// has ended.
TEST(InstanceFolder, ARenamedLockFolderStillRefusesASecondRun) {
  char tmpl[] = "/tmp/instance_tmpXXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  const std::string shared = root + "/shared", cache = root + "/cache";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  const std::string folder = shared + "/formpen-" + std::to_string(::getuid());
  struct InItsPlace {
    const char* what;
    std::function<void()> make;
  };
  const InItsPlace places[] = {
      {"nothing", [] {}},
      {"a folder open to all",
       [&] {
         fs::create_directory(folder);
         ::chmod(folder.c_str(), 0777);
         if (::geteuid() == 0) { ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0); }
       }},
  };
  Env runtime("XDG_RUNTIME_DIR", nullptr);
  Env tmpdir("TMPDIR", &shared);
  Env cacheHome("XDG_CACHE_HOME", &cache);
  for (const InItsPlace& p : places) {
    SCOPED_TRACE(p.what);
    InstanceLock first("FormpenApplication");
    ASSERT_EQ(first.Acquire(), InstanceLock::kOwned);
    ASSERT_EQ(first.LockPath(), folder + "/FormpenApplication.lock");
    const std::string moved = shared + "/moved";
    ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
    p.make();
    InstanceLock second("FormpenApplication");
    EXPECT_EQ(second.Acquire(), InstanceLock::kHeldByOther);
    EXPECT_FALSE(second.IsOwned());
    first.Release();
    EXPECT_EQ(second.Acquire(), InstanceLock::kOwned);
    second.Release();
    fs::remove_all(folder);
    fs::remove_all(moved);
  }
  fs::remove_all(root);
}

// TMPDIR a folder others may move what it holds out of (open to all without the
// sticky bit, or another user's), and no folder of the user's own to hold the
// lock beside the one below it (the cache home a file): the run is refused, as
// a second one beside a first whose folder was renamed away would run. A
// sticky TMPDIR keeps the user's folder where it is: the one lock does.
TEST(InstanceFolder, WithoutTheCacheLockAFolderOthersMayMoveIsRefused) {
  char tmpl[] = "/tmp/instance_tmpXXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  const std::string shared = root + "/shared", cache = root + "/cache-file";
  fs::create_directory(shared);
  std::ofstream(cache) << "not a folder";
  Env runtime("XDG_RUNTIME_DIR", nullptr);
  Env tmpdir("TMPDIR", &shared);
  Env cacheHome("XDG_CACHE_HOME", &cache);
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
    InstanceLock::Result result;
  };
  std::vector<Case> cases = {{"open to all", 0777, ::getuid(), InstanceLock::kFailed},
                             {"open to the group", 0775, ::getuid(), InstanceLock::kFailed},
                             {"open to all, sticky", 01777, ::getuid(), InstanceLock::kOwned},
                             {"the user's own", 0755, ::getuid(), InstanceLock::kOwned}};
  if (::geteuid() == 0) cases.push_back({"another user's", 0755, 65534, InstanceLock::kFailed});
  const std::string folder = shared + "/formpen-" + std::to_string(::getuid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::chown(shared.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
    InstanceLock lock("FormpenApplication");
    EXPECT_EQ(lock.Acquire(), c.result);
    EXPECT_EQ(lock.IsOwned(), c.result == InstanceLock::kOwned);
    if (c.result == InstanceLock::kFailed) {
      EXPECT_EQ(lock.FailedFolder(), cache + "/Formpen/run");
      EXPECT_NE(lock.Error(), 0);
    }
    lock.Release();
    fs::remove_all(folder);
  }
  ASSERT_EQ(::chown(shared.c_str(), ::getuid(), static_cast<gid_t>(-1)), 0);
  fs::remove_all(root);
}

// A runtime folder whose socket path is longer than a socket address holds
// (XDG_RUNTIME_DIR that long, or TMPDIR deep enough without it): the socket
// is made there all the same and a message reaches the listener.
TEST(InstanceFolder, TheSocketWorksWhateverTheFoldersLength) {
  char tmpl[] = "/tmp/instance_tmpXXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  std::string deep = root;
  while (deep.size() < 140) deep += "/a_rather_long_folder_name";
  fs::create_directories(deep);
  ASSERT_EQ(::chmod(deep.c_str(), 0700), 0);
  const std::string cache = root + "/cache";
  Env cacheHome("XDG_CACHE_HOME", &cache);
  for (const bool runtimeSet : {true, false}) {
    SCOPED_TRACE(runtimeSet ? "XDG_RUNTIME_DIR" : "TMPDIR");
    Env runtime("XDG_RUNTIME_DIR", runtimeSet ? &deep : nullptr);
    Env tmpdir("TMPDIR", &deep);
    InstanceLock lock("FormpenApplication");
    ASSERT_EQ(lock.Acquire(), InstanceLock::kOwned);
    const std::string socket = lock.SocketPath();
    ASSERT_GE(socket.size(), 108u);
    ASSERT_EQ(socket.compare(0, deep.size(), deep), 0);
    InstanceListener listener;
    ASSERT_TRUE(listener.Listen(socket));
    EXPECT_EQ(fs::status(socket).type(), fs::file_type::socket);
    std::atomic<uint32_t> got{1};
    std::thread server([&] { listener.Serve(5000, [&](uint32_t m) { got = m; }); });
    EXPECT_TRUE(fpwin32::SendInstanceMessage(socket, fpwin32::kInstanceOpenTempFile));
    server.join();
    EXPECT_EQ(got.load(), fpwin32::kInstanceOpenTempFile);
    listener.Close();
    EXPECT_FALSE(fs::exists(socket));
    // Nobody listens: refused at once.
    EXPECT_FALSE(fpwin32::SendInstanceMessage(socket, fpwin32::kInstanceShowWindow, 2000));
  }
  fs::remove_all(root);
}

}  // namespace
